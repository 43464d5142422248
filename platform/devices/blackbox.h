// The dashboard-camera recorder (the black box) and its two links: "MTK1:" (the launcher's) and
// "UBH1:" (the recorder program's). Programs open them by name and talk by WriteFile and ReadFile;
// the recorder's side is played by a peer (`devicectl blackbox attach`, or a test) that listens on
// one host socket per link. Without a peer the links cannot be opened, as when no recorder is fitted.
//
// Frames, all fields little-endian u32:
//   request (program -> recorder): {command, 0, length} and `length` payload bytes
//   reply (recorder -> program):   {command echoed, status, length} and `length` payload bytes
//
// | link  | command | request payload              | reply                                         |
// |-------|---------|------------------------------|-----------------------------------------------|
// | MTK1: | 101     | none (ping)                  | after the request: status 0 (accepted)        |
// | MTK1: | 34      | 32 bytes: the clock text     | after the payload: status 0                   |
// | MTK1: | 97      | 28 bytes of the GPS record   | after the payload: status 0                   |
// | UBH1: | 97      | 128 bytes: an RMC sentence   | right after the header: status 1 (accepted); then the payload comes |
// | UBH1: | 34      | 32 bytes: the clock text     | right after the header: status 1; then the payload |
// | UBH1: | 82      | none (event counts)          | status 1, length 8: u32 motion, u32 impact recordings |
// Any other command, or a known one with another length, is refused (MTK1: status 1; UBH1: status 0,
// and no payload is expected). A frame announcing more than 4096 payload bytes is garbage: the side
// that reads it drops it (the driver fails the read with ERROR_INVALID_DATA, the peer closes the link).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wce::dev {

struct BoxHeader {
    std::uint32_t command;
    std::uint32_t status;
    std::uint32_t length;
};
static_assert(sizeof(BoxHeader) == 12);

constexpr std::uint32_t kBoxMaxPayload = 4096;
constexpr std::uint32_t kBoxPing = 101, kBoxClock = 34, kBoxGps = 97, kBoxEventCounts = 82;

enum class BoxLink { Mtk, Ubh };
const char* BoxLinkName(BoxLink link);  // "MTK1", "UBH1"

// The host socket of a link for this device root (an abstract Unix socket name).
std::string BoxSocketName(BoxLink link);

// A request the peer received whole.
struct BoxFrame {
    BoxLink link;
    std::uint32_t command;
    std::vector<std::uint8_t> payload;
    bool accepted;
};

// Splits what a program writes on a link into its requests, as the recorder reads them: on "MTK1:"
// a request is whole with its payload; on "UBH1:" the header is answered first, and a payload
// follows only when the recorder accepts the header (UbhAccepts). Pure: bytes in, items out.
class BoxRequestReader {
public:
    enum class Kind {
        None,     // more bytes are needed
        Header,   // a UBH1 header to answer now (its request follows)
        Request,  // a whole request (payload empty when the UBH1 header was refused)
        Bad,      // a header announcing more than kBoxMaxPayload: the link is to be closed
    };
    struct Item {
        Kind kind = Kind::None;
        BoxHeader header{};
        std::vector<std::uint8_t> payload;
    };
    explicit BoxRequestReader(BoxLink link) : link_(link) {}
    // Whether the recorder takes a UBH1 request with this header (and then its payload).
    static bool UbhAccepts(const BoxHeader& h);
    void Feed(const std::uint8_t* data, std::size_t size);
    // The next item; after Bad only Bad comes.
    Item Next();

private:
    enum class Stage { WantHeader, WantPayload, Whole };
    BoxLink link_;
    std::vector<std::uint8_t> in_;
    Stage stage_ = Stage::WantHeader;
    bool bad_ = false;
    BoxHeader header_{};
};

struct BoxPeerOptions {
    std::uint32_t motionEvents = 0;  // the answer to command 82
    std::uint32_t impactEvents = 0;
    std::string logPath;  // a line per frame; none when empty
};

// Plays the recorder on both links of this device root.
class BoxPeer {
public:
    explicit BoxPeer(BoxPeerOptions options);
    ~BoxPeer();
    BoxPeer(const BoxPeer&) = delete;
    BoxPeer& operator=(const BoxPeer&) = delete;

    // Listens on both sockets; false (with *error) when a peer already serves this root.
    bool Listen(std::string* error);
    // Serves in a thread of its own until Stop (or serves in the calling thread with Run).
    void Start();
    void Run();
    // Ends the serving (safe from a signal handler).
    void Stop();

    std::vector<BoxFrame> Frames() const;
    int BadFrames() const;

private:
    struct Client;
    void Serve(Client& c);
    void Handle(Client& c, const BoxHeader& h, const std::vector<std::uint8_t>& payload);
    void Log(const std::string& line);

    BoxPeerOptions options_;
    int listen_[2] = {-1, -1};
    int wake_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mu_;
    std::vector<BoxFrame> frames_;
    int bad_ = 0;
    int logFd_ = -1;
};

}  // namespace wce::dev
