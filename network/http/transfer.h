// One request channel's transfer: take the record, run the GET or POST engine, leave the result.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "common/ipc/http_record.h"
#include "network/http/get_engine.h"
#include "network/http/request_check.h"

namespace hu::net {

struct TransferOutcome {
    bool ok = false;
    std::uint32_t code = 0;
    std::int32_t status = 0;
    DWORD error = 0;
    // The failure message's detail: the status when one was received, else the system error.
    std::uint32_t Detail() const { return status ? static_cast<std::uint32_t>(status) : error; }
};

// The GET engine's part: size query when asked, then the download (into the file or the block).
TransferOutcome RunGet(HttpGetEngine& engine, const hu::ipc::HttpRequestRecord& rec, BYTE* block,
                       const ClientSink& client);
// The POST engine's part: the whole block is zeroed, then the length and the reply on success.
TransferOutcome RunPost(const hu::ipc::HttpRequestRecord& rec, BYTE* block);

// Sends a message to the client window of the record (the real requester uses SendMessageTimeout).
using ClientSender = std::function<void(std::uint32_t clientWindow, UINT, WPARAM, LPARAM)>;

// Tells where a record came from (the real requester uses LookUpOrigin with the client window).
using OriginLookUp = std::function<RequestOrigin(std::uint32_t clientWindow)>;

// The requester's transfer thread body for one channel; returns the thread's exit code: 1, or
// 1001 when the channel block does not exist or its record is refused (CheckOrigin,
// ReadChannelRecord), in which case nothing is sent. mode is set to 2 while the GET engine runs.
DWORD RunChannelTransfer(int channel, WPARAM requesterWindow, HttpGetEngine& engine, std::atomic<int>& mode,
                         const ClientSender& send, const OriginLookUp& origin);

}  // namespace hu::net
