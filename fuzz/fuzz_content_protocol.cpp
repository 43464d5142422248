// Fuzz target: the content daemon's reply parser (header, bodies, inflate, traffic stream, pictures).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "network/feedwarden/content_protocol.h"

namespace {
// Serves the fuzz input to the reply parser as if it came from a connection, and gives it a sink
// that discards what it is handed. The first byte picks the job number and the rest is the reply.
// Source keeps a pointer into the input, not a copy, so it must not outlive the call.
class Source : public hu::net::ByteSource {
public:
    Source(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    bool WaitReadable(DWORD) override { return true; }
    int Recv(std::uint8_t* buf, int n) override {
        // A read past the end gives 0 bytes.
        std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), n_ - pos_);
        std::memcpy(buf, d_ + pos_, k);
        pos_ += k;
        return static_cast<int>(k);
    }

private:
    const std::uint8_t* d_;
    std::size_t n_, pos_ = 0;
};

class Sink : public hu::net::ContentSink {
public:
    void Event(std::uint32_t, std::uint32_t) override {}
    // Refusing a block over 102400 bytes also exercises the parser's handling of a failed write.
    bool WriteMemory(int, const std::uint8_t*, std::size_t n) override { return n <= 102400; }
    bool WriteFile(int, const std::uint8_t*, std::size_t) override { return true; }
    bool BeginPicture(int) override { return true; }
    bool WritePicture(const std::uint8_t*, std::size_t) override { return true; }
    void EndPicture() override {}
    void Pause() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const std::uint32_t jobs[] = {1021, 1022, 1030, 1040, 1050};
    std::uint32_t job = jobs[data[0] % 5];
    Source src(data + 1, size - 1);
    Sink sink;
    hu::net::ReceiveReply(src, sink, job);
    return 0;
}
