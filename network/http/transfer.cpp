// One request channel's transfer: take the record, run the GET or POST engine, leave the result.
#include "network/http/transfer.h"

#include <cstring>
#include <string>

#include "network/common/channel.h"
#include "network/http/post_engine.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"

namespace hu::net {

namespace {
// A NUL-terminated text field of the record, never read past its end.
std::string Field(const char* p, std::size_t n) {
    std::size_t len = 0;
    while (len < n && p[len]) ++len;
    return std::string(p, len);
}
}  // namespace

TransferOutcome RunGet(HttpGetEngine& engine, const hu::ipc::HttpRequestRecord& rec, BYTE* block,
                       const ClientSink& client) {
    using namespace hu::ipc;
    TransferOutcome out;
    engine.Apply(rec);
    std::u16string url = wce::FromUtf8(Field(rec.url, sizeof rec.url));
    std::u16string path = wce::FromUtf8(Field(rec.localPath, sizeof rec.localPath));
    std::uint32_t size = rec.expectedSize;
    if (size == 0) {
        size = engine.QuerySize(url, rec.requestType);
        if (client) client(rec.messageBase, size, kSizeParam);
    }
    if (size == 0) {
        out.code = kErrOpenOrSize;
        out.status = engine.LastStatus();
        out.error = engine.LastError();
        return out;
    }
    std::uint32_t received = 0;
    std::uint32_t r = engine.Run(url, path, size, client, &received, rec.requestType, rec.resume, block);
    out.ok = r == 0;
    out.code = r;
    out.status = engine.LastStatus();
    out.error = engine.LastError();
    return out;
}

TransferOutcome RunPost(const hu::ipc::HttpRequestRecord& rec, BYTE* block) {
    using namespace hu::ipc;
    TransferOutcome out;
    HttpPostEngine engine;
    engine.Apply(rec);
    std::vector<BYTE> reply(kChannelReplyMax, 0);
    bool ok = engine.Run(Field(rec.body, sizeof rec.body), reply.data(), Field(rec.url, sizeof rec.url),
                         rec.jsonBody != 0);
    std::memset(block, 0, kChannelBlockSize);
    if (ok) {
        std::uint32_t len = engine.ReplyLength();
        std::memcpy(block, &len, 4);
        std::memcpy(block + 4, reply.data(), kChannelReplyMax);
        out.ok = true;
        return out;
    }
    out.code = engine.Result();
    out.status = engine.Status();
    out.error = engine.LastError();
    return out;
}

DWORD RunChannelTransfer(int channel, WPARAM requesterWindow, HttpGetEngine& engine, std::atomic<int>& mode,
                         const ClientSender& send) {
    using namespace hu::ipc;
    SharedBlock block;
    if (!block.Open(ChannelBlockName(channel), kChannelBlockSize)) {
        NKDbgPrintfW(u"HTTP: channel %d has no block (%u)\r\n", channel, GetLastError());
        return 1001;
    }
    HANDLE mutex = CreateMutexW(nullptr, FALSE, ChannelMutexName(channel).c_str());
    bool locked = mutex && AcquireMutex(mutex, INFINITE);

    HttpRequestRecord rec;
    std::memcpy(&rec, block.Data(), sizeof rec);
    send(rec.clientWindow, rec.messageBase, requesterWindow, kStartedParam);
    ClientSink client = [&](UINT msg, WPARAM wp, LPARAM lp) { send(rec.clientWindow, msg, wp, lp); };

    TransferOutcome out;
    if (rec.download) {
        mode = 2;
        out = RunGet(engine, rec, block.Data(), client);
        mode = 0;
    } else {
        out = RunPost(rec, block.Data());
    }
    block.Close();
    if (mutex) {
        if (locked) ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    if (out.ok) send(rec.clientWindow, rec.messageBase, static_cast<WPARAM>(channel), 0);
    else send(rec.clientWindow, rec.messageBase + 2, out.code, static_cast<LPARAM>(out.Detail()));
    return 1;
}

}  // namespace hu::net
