// The broadcast play graph's own process. A player's graph runs in `broadcast-host`, a helper the
// player's process starts from beside the media library, one per graph: GStreamer, the decoders,
// their threads and heaps live there and go when the graph closes, so that a resident player keeps
// none of them between its uses. This is what the two sides speak over their socket pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/media/broadcast.h"

namespace wce::media {

// The graph itself, in the calling process; `onEvent` hears every event as it is queued.
std::unique_ptr<BroadcastGraph> CreateBroadcastGraphHere(int mode, std::function<void(long)> onEvent);

// The helper's work: builds a graph of `mode`, answers with kReady, then serves the requests read
// from `fd` until the other side closes it. 0 when the other side closed, 1 when the graph could not
// be built, 2 on a malformed request.
int RunBroadcastHost(int fd, int mode);

// The helper's file: `broadcast-host` in the folder of the media library.
std::string BroadcastHostPath();

namespace broadcastwire {

// Every frame is a header and `bytes` of payload, in this machine's byte order (both ends are
// processes of one host).
enum class Op : std::uint32_t {
    // helper -> player
    kReady = 1,  // i32 HRESULT: the graph was built (S_OK) or not
    kReply,      // i32 HRESULT, then what the request asked for
    kEvent,      // i32 event code, queued by the graph
    // player -> helper; each but kDeliver is answered with one kReply, in order
    kDeliver = 16,     // the bytes to deliver (no reply)
    kEnableVideo,      // u32 on
    kGetDls,           // -> 256 bytes
    kGetSls,           // u32 size -> the buffer's first bytes, at most size
    kSetVolumeFactor,  // i32 gain
    kPutVolume,        // i32 hundredths of a dB
    kPrepareVideo,
    kShowVideo,
    kHideVideo,
    kIsVideoShown,    // -> u32
    kSetDestination,  // i32 left, top, right, bottom
    kRun,
    kStop,
    kGetState,     // u32 timeout ms -> i32 state
    kFramesShown,  // -> u32
    kVideoSize,    // -> i32 width, height
};

struct FrameHeader {
    std::uint32_t op;
    std::uint32_t bytes;
};
static_assert(sizeof(FrameHeader) == 8);

// The largest payload either side accepts: a slideshow picture's buffer fits, and deliveries are
// sent in pieces of at most kDeliverPiece.
constexpr std::uint32_t kMaxPayload = 512 * 1024;
constexpr std::uint32_t kDeliverPiece = 64 * 1024;

// Writes one whole frame (retrying short writes and interruptions). False when the other side is gone.
bool WriteFrame(int fd, Op op, const void* payload, std::size_t bytes);
// Reads one whole frame. False at the other side's end, on a read error or on a payload over
// kMaxPayload (the stream cannot be trusted after it).
bool ReadFrame(int fd, FrameHeader* header, std::vector<std::uint8_t>* payload);

}  // namespace broadcastwire
}  // namespace wce::media
