// CHttpBroker: hands each accepted request to a requester process on the lowest free channel.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <mutex>

#include "common/ipc/http_record.h"
#include "network/common/channel.h"

namespace hu::net {

class CHttpBroker {
public:
    CHttpBroker();
    virtual ~CHttpBroker();
    // Creates the ten channel blocks, kept for the broker's life.
    bool CreateChannels();
    // Claims a channel and runs the request on its own thread; posts (M+2, 3003, 0) when all
    // channels are busy.
    void Submit(const hu::ipc::HttpRequestRecord& rec);
    bool Busy(int channel);
    // Waits until no request thread runs (for an orderly end and for tests).
    void WaitIdle();
    bool Idle();

    static constexpr DWORD kReleaseDelayMs = 20000;
    // The end-to-end tests shorten the hold through this environment variable (milliseconds,
    // at most kReleaseDelayMs; anything else keeps the full hold).
    static constexpr const char* kReleaseDelayTestVariable = "HU_TEST_HTTP_RELEASE_MS";
    DWORD ReleaseDelay() const { return releaseDelayMs_; }

protected:
    // The parts a test replaces: starting the requester, waiting for it, the delay, posting.
    virtual HANDLE StartRequester(int channel);
    virtual void WaitRequester(HANDLE process);
    virtual void Delay(DWORD ms);
    virtual void Post(std::uint32_t window, UINT msg, WPARAM wp, LPARAM lp);

private:
    void RunRequest(int channel, hu::ipc::HttpRequestRecord rec);
    bool WriteChannel(int channel, const hu::ipc::HttpRequestRecord& rec);
    std::mutex mu_;
    std::uint32_t slots_[hu::ipc::kHttpChannels] = {};
    int running_ = 0;
    std::condition_variable idle_;
    SharedBlock blocks_[hu::ipc::kHttpChannels];
    DWORD releaseDelayMs_ = kReleaseDelayMs;
};

}  // namespace hu::net
