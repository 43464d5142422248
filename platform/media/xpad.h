// Programme-associated data of DAB audio (EN 300 401 §7.4): the X-PAD at the end of each MPEG
// Layer II frame, carrying the dynamic label (DLS) and, in MSC data groups, MOT objects (EN 301 234)
// of which the slideshow's pictures are the bodies. A pure decoder over bytes, fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wce::media {

// A Layer II frame header at p (4 bytes): its length in bytes, bit rate (kbit/s), sample rate and
// channel mode; 0 when p holds no Layer II header.
struct Mp2Header {
    int length = 0;
    int bitrate = 0;
    int sampleRate = 0;
    bool mono = false;
};
Mp2Header ParseMp2Header(const std::uint8_t* p, std::size_t n);
// ScF-CRC bytes at the end of a DAB Layer II frame: 4 at 48 kHz from 56 kbit/s per channel on, else 2.
int ScfCrcLength(const Mp2Header& h);

class XPadDecoder {
public:
    enum Result { kNone = 0, kNewLabel = 1, kNewSlide = 2 };
    // Reads the X-PAD of one whole Layer II frame; a bit mask of Result.
    int FeedFrame(const std::uint8_t* frame, std::size_t length);
    // Reads X-PAD bytes given in transmission order (already un-reversed) with the F-PAD's two bytes.
    int FeedXPad(const std::uint8_t* xpad, std::size_t n, std::uint8_t fpad0, std::uint8_t fpad1);

    const std::u16string& Label() const { return label_; }
    const std::vector<std::uint8_t>& Slide() const { return slide_; }
    static constexpr std::size_t kMaxSlide = 235512;

private:
    struct Ci {
        int length;
        int type;
    };
    int Subfield(int type, const std::uint8_t* d, std::size_t n);
    int DlsBytes(const std::uint8_t* d, std::size_t n, bool start);
    int DlsGroup();
    int MotBytes(const std::uint8_t* d, std::size_t n, bool start);
    int MotGroup();

    std::vector<Ci> lastCis_;
    // Dynamic label: the data group being gathered and the segments of the current label.
    std::vector<std::uint8_t> dls_;
    std::map<int, std::vector<std::uint8_t>> segments_;
    int labelToggle_ = -1;
    int labelCharset_ = 0;
    std::u16string label_;
    // MOT: the announced length of the next data group, the group being gathered, and the body
    // segments per transport id.
    int dgLength_ = -1;
    std::vector<std::uint8_t> mot_;
    bool motOn_ = false;
    struct Object {
        std::map<int, std::vector<std::uint8_t>> segs;
        int last = -1;
        std::size_t total = 0;
        long bodySize = -1;  // from the header, when seen
    };
    std::map<int, Object> objects_;
    std::vector<std::uint8_t> slide_;
};

}  // namespace wce::media
