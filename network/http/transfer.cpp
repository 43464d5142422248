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

// Carries one channel's request from the shared block to its result. RunChannelTransfer opens the
// block, takes the channel's mutex, checks the record and its origin, and hands both record and
// block to RunGet or RunPost. Those report through a TransferOutcome, which decides the closing
// message to the client window. The mutex stays held from reading the record until the engine is
// done with the block.
TransferOutcome RunGet(HttpGetEngine& engine, const hu::ipc::HttpRequestRecord& rec, BYTE* block,
                       const ClientSink& client) {
    using namespace hu::ipc;
    TransferOutcome out;
    engine.Apply(rec);
    std::u16string url = wce::FromUtf8(RecordText(rec.url, sizeof rec.url));
    std::u16string path = wce::FromUtf8(RecordText(rec.localPath, sizeof rec.localPath));
    std::uint32_t size = rec.expectedSize;
    if (size == 0) {
        size = engine.QuerySize(url, rec.requestType);
        // Sent even when the query gave 0, so the client hears the size before the failure that
        // follows.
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
    // Zero-filled because the copy into the block has a fixed length: bytes the engine does not
    // write arrive as zeros.
    std::vector<BYTE> reply(kChannelReplyMax, 0);
    bool ok = engine.Run(RecordText(rec.body, sizeof rec.body), reply.data(), RecordText(rec.url, sizeof rec.url),
                         rec.jsonBody != 0);
    std::memset(block, 0, kChannelBlockSize);
    if (ok) {
        std::uint32_t len = engine.ReplyLength();
        // The length takes bytes 0 to 3 and the reply starts at byte 4, so a 10-byte reply fills
        // bytes 4 to 13. The block must have room for kChannelReplyMax + 4 bytes.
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
                         const ClientSender& send, const OriginLookUp& origin) {
    using namespace hu::ipc;
    SharedBlock block;
    if (!block.Open(ChannelBlockName(channel), kChannelBlockSize)) {
        NKDbgPrintfW(u"HTTP: channel %d has no block (%u)\r\n", channel, GetLastError());
        return 1001;
    }
    HANDLE mutex = CreateMutexW(nullptr, FALSE, ChannelMutexName(channel).c_str());
    bool locked = mutex && AcquireMutex(mutex, INFINITE);
    auto unlock = [&] {
        block.Close();
        if (mutex) {
            // A mutex may be released only by the thread that owns it, hence the flag from
            // AcquireMutex.
            if (locked) ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
    };

    // The record is checked before its client window hears anything.
    HttpRequestRecord rec;
    // The closing messages still need rec after RunPost has zeroed the block and unlock has closed
    // it, so the record is read into a local.
    RecordVerdict verdict = ReadChannelRecord(block.Data(), block.Size(), &rec);
    if (verdict == RecordVerdict::Accepted) verdict = CheckOrigin(origin(rec.clientWindow));
    if (verdict != RecordVerdict::Accepted) {
        NKDbgPrintfW(u"HTTP: channel %d request for window %x, message %u refused: %s\r\n", channel,
                     rec.clientWindow, rec.messageBase, VerdictText(verdict));
        unlock();
        return 1001;
    }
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
    // Done before the closing message: a client that answers it by taking the mutex for its next
    // request would otherwise wait on this thread.
    unlock();
    // With messageBase 3000, success goes out as 3000 with lParam 0 and failure as 3002 with the
    // code and detail.
    if (out.ok) send(rec.clientWindow, rec.messageBase, static_cast<WPARAM>(channel), 0);
    else send(rec.clientWindow, rec.messageBase + 2, out.code, static_cast<LPARAM>(out.Detail()));
    return 1;
}

}  // namespace hu::net
