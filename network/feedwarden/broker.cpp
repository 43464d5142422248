// CHttpBroker: hands each accepted request to a requester process on the lowest free channel.
#include "network/feedwarden/broker.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "network/common/peer_check.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/windowing/winuser.h"

namespace hu::net {

using namespace hu::ipc;

CHttpBroker::CHttpBroker() {
    if (const char* v = std::getenv(kReleaseDelayTestVariable)) {
        char* end = nullptr;
        unsigned long ms = std::strtoul(v, &end, 10);
        // The whole string must parse as a number: "500" gives 500 ms, while "500ms" leaves end at
        // the 'm' and the full 20000 stays.
        if (end != v && *end == 0 && ms <= kReleaseDelayMs) releaseDelayMs_ = static_cast<DWORD>(ms);
    }
}

// Detached request threads use this object, so destruction blocks until the last one has finished,
// its delay included.
CHttpBroker::~CHttpBroker() { WaitIdle(); }

bool CHttpBroker::CreateChannels() {
    bool ok = true;
    // Create stands before && ok, so the remaining blocks are still created after one fails.
    for (int i = 0; i < kHttpChannels; ++i) ok = blocks_[i].Create(ChannelBlockName(i), kChannelBlockSize) && ok;
    return ok;
}

bool CHttpBroker::Busy(int channel) {
    std::lock_guard<std::mutex> g(mu_);
    return slots_[channel] != 0;
}

void CHttpBroker::WaitIdle() {
    std::unique_lock<std::mutex> lk(mu_);
    idle_.wait(lk, [&] { return running_ == 0; });
}

bool CHttpBroker::Idle() {
    std::lock_guard<std::mutex> g(mu_);
    return running_ == 0;
}

void CHttpBroker::Submit(const HttpRequestRecord& rec) {
    int channel = -1;
    {
        // Finding and claiming the slot under one lock keeps two callers from taking the same
        // channel. The count goes up here and not in the thread, so a WaitIdle right after Submit
        // already sees the request.
        std::lock_guard<std::mutex> g(mu_);
        for (int i = 0; i < kHttpChannels; ++i) {
            if (slots_[i] == 0) {
                slots_[i] = 1;
                channel = i;
                ++running_;
                break;
            }
        }
    }
    if (channel < 0) {
        Post(rec.clientWindow, rec.messageBase + 2, kErrAllChannelsBusy, 0);
        return;
    }
    std::thread([this, channel, rec] { RunRequest(channel, rec); }).detach();
}

bool CHttpBroker::WriteChannel(int channel, const HttpRequestRecord& rec) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, ChannelMutexName(channel).c_str());
    if (!mutex) return false;
    bool ok = false;
    // The channel's mutex is held only while the record is copied; it is released before
    // StartRequester runs.
    if (AcquireMutex(mutex, INFINITE)) {
        SharedBlock block;
        if (block.Open(ChannelBlockName(channel), kChannelBlockSize)) {
            std::memcpy(block.Data(), &rec, sizeof rec);
            ok = true;
        }
        ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
    return ok;
}

void CHttpBroker::RunRequest(int channel, HttpRequestRecord rec) {
    // A failed write or start skips the delay and frees the channel at once. After a normal run
    // the channel stays claimed for releaseDelayMs_ more, 20 seconds by default.
    if (WriteChannel(channel, rec)) {
        if (HANDLE process = StartRequester(channel)) {
            WaitRequester(process);
            Delay(releaseDelayMs_);
        }
    }
    std::lock_guard<std::mutex> g(mu_);
    slots_[channel] = 0;
    --running_;
    // Notifying with mu_ still held keeps a waiting destructor from going on to destroy idle_
    // while notify_all is using it.
    idle_.notify_all();
}

HANDLE CHttpBroker::StartRequester(int channel) {
    // CreateProcessW may write to its command line, so it gets a modifiable string. The text is
    // just the channel number, such as "3".
    std::u16string cmd = wce::FromUtf8(std::to_string(channel));
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(kRequesterProgram, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
        NKDbgPrintfW(u"Feedwarden: requester not started (%u)\r\n", GetLastError());
        return nullptr;
    }
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

void CHttpBroker::WaitRequester(HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
}

void CHttpBroker::Delay(DWORD ms) { Sleep(ms); }

void CHttpBroker::Post(std::uint32_t window, UINT msg, WPARAM wp, LPARAM lp) {
    PostMessageW(WindowFromU32(window), msg, wp, lp);
}

}  // namespace hu::net
