// ETI(NI) frames (ETS 300 799) as the simulated T-DMB tuner reads its recordings: 6144-byte frames
// of 24 ms, alternating frame sync, a header CRC, the FIC (transmission mode I: three 32-byte FIBs)
// and the sub-channel streams named by the stream characterisation (STC). The reader checks every
// field before it gives anything out; the writer builds such frames (tests, stand-in recordings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wce::dev::eti {

constexpr std::size_t kFrameSize = 6144;
constexpr std::size_t kFicSize = 96;  // mode I
constexpr std::uint32_t kFsync0 = 0x073AB6;
constexpr std::uint32_t kFsync1 = 0xF8C549;
constexpr int kMaxStreams = 64;

struct Stream {
    std::uint8_t scid;   // sub-channel id
    std::uint16_t sad;   // start address (CU)
    std::uint8_t tpl;    // protection
    std::uint16_t stl;   // length in 64-bit words
    std::size_t offset;  // of its bytes in the frame
    std::size_t length;  // stl * 8
};

struct Frame {
    std::uint32_t fsync = 0;
    std::uint8_t fct = 0;
    int nst = 0;
    std::size_t ficOffset = 0;  // the 96 FIC bytes
    Stream streams[kMaxStreams];
};

// CRC-16 (x^16 + x^12 + x^5 + 1, preset ones, complemented), as the header, the FIBs and the MST use.
std::uint16_t Crc16(const std::uint8_t* p, std::size_t n);

// Reads one 6144-byte frame. Empty on success, else why it is refused.
std::string ParseFrame(const std::uint8_t* f, std::size_t n, Frame* out);
// Checks a whole recording: at least one frame, whole frames, every frame sound and the sync words
// alternating. Empty on success, else why (with the frame number).
std::string CheckRecording(const std::uint8_t* data, std::size_t n);
// The bytes of sub-channel scid in the frame (null, 0 when the frame lacks it).
const std::uint8_t* StreamBytes(const std::uint8_t* f, const Frame& fr, int scid, std::size_t* length);

// Builds one frame: FIC of 96 bytes, the streams' bytes (each a multiple of 8 bytes, at most 8184).
struct StreamIn {
    std::uint8_t scid;
    std::uint16_t sad;
    std::vector<std::uint8_t> bytes;
};
std::vector<std::uint8_t> BuildFrame(std::uint8_t fct, bool oddSync, const std::uint8_t* fic96,
                                     const std::vector<StreamIn>& streams);

}  // namespace wce::dev::eti
