// Content protocol: replies from memory through the receive path, with every length checked.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>

#include "common/ipc/content_record.h"
#include "network/feedwarden/content_protocol.h"

using namespace hu::ipc;
using namespace hu::net;

namespace {

// Builds whole replies in memory, runs them through ReceiveReply and checks which events and bytes
// come out. Feed joins the parts: a MemSource hands out the reply, ReceiveReply parses it for the
// given job, and the RecSink that took the calls is returned for comparison. Header, Compress and
// the two Traffic helpers make the replies, good and broken. Event 12 marks a stored reply, 32 a
// broken one. The request encoders and ConvertTrafficStream are also called directly.
class MemSource : public ByteSource {
public:
    explicit MemSource(std::string d) : d_(std::move(d)) {}
    bool WaitReadable(DWORD) override { return true; }
    int Recv(std::uint8_t* buf, int n) override {
        // Capped at what is left, so at the end of d_ the result is 0, as recv gives for a closed
        // connection; a reply cut short ends that way.
        int k = static_cast<int>(std::min<std::size_t>(n, d_.size() - pos_));
        std::memcpy(buf, d_.data() + pos_, k);
        pos_ += k;
        return k;
    }

private:
    std::string d_;
    std::size_t pos_ = 0;
};

struct RecSink : ContentSink {
    std::vector<std::uint32_t> events;
    std::map<int, std::string> memory, files, pictures;
    int current = -1;
    void Event(std::uint32_t e, std::uint32_t) override {
        // Progress events are dropped, so the expected lists do not depend on how many chunks a
        // body arrives in.
        if (e != kEvProgress) events.push_back(e);
    }
    bool WriteMemory(int i, const std::uint8_t* d, std::size_t n) override {
        memory[i].assign(reinterpret_cast<const char*>(d), n);
        return true;
    }
    bool WriteFile(int w, const std::uint8_t* d, std::size_t n) override {
        files[w].assign(reinterpret_cast<const char*>(d), n);
        return true;
    }
    bool BeginPicture(int i) override {
        current = i;
        pictures[i];
        return true;
    }
    bool WritePicture(const std::uint8_t* d, std::size_t n) override {
        // Appends, where WriteMemory and WriteFile replace: a picture may come in several calls.
        pictures[current].append(reinterpret_cast<const char*>(d), n);
        return true;
    }
    void EndPicture() override {}
    void Pause() override {}
};

std::string Be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string Header(std::uint32_t status, std::uint32_t len, std::uint32_t clen = 0) {
    std::string h;
    // Ten words make the 40 bytes: status is word 6 at byte 24, len word 8 at byte 32, clen word 9
    // at byte 36. A clen of 0 announces a plain body.
    for (int i = 0; i < 10; ++i) h += Be32(i == 6 ? status : i == 8 ? len : i == 9 ? clen : 0);
    return h;
}
std::string Compress(const std::string& s) {
    uLongf n = compressBound(s.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size());
    out.resize(n);
    return out;
}
std::string TrafficRecord(std::uint16_t extra, std::uint8_t k) {
    // Two fields give a record its size: bytes 484 and 485 hold extra, high byte first, and byte 4
    // of the next part holds k. TrafficRecord(3, 2) is 489 + 13 + 12 = 514 bytes, TrafficRecord(0,
    // 0) is 486 + 5 + 12 = 503.
    std::string a(486 + extra, 'a');
    a[484] = char(extra >> 8);
    a[485] = char(extra);
    std::string b(5 + 4 * k, 'b');
    b[4] = char(k);
    return a + b + std::string(12, 'c');
}
std::string TrafficStream(std::uint32_t n, const std::string& records) {
    // 7 magic bytes and 25 zeros put the count at byte 32 and the first record at byte 36. n is
    // written as given, so a test can announce more records than it supplies.
    return "VxSTPEG" + std::string(25, '\0') + Be32(n) + records;
}

RecSink Feed(std::uint32_t job, const std::string& reply) {
    MemSource src(reply);
    RecSink sink;
    ReceiveReply(src, sink, job);
    return sink;
}

TEST(ContentProtocol, RequestEncoding) {
    auto h = EncodeRequestHeader(1, 2, 1030, 0x11223344);
    EXPECT_EQ(std::string(h.begin(), h.end()), Be32(1) + Be32(2) + Be32(1030) + Be32(0x11223344) + Be32(0));
    auto b = EncodeRequestBody(1030, 0x11223344);
    // The low half 0x3344 goes out as a full word, then a zero byte, 0x22 (bits 16 to 23), 0x11
    // (bits 24 to 31) and 5. The literal needs its length 4 because it begins with a zero byte.
    EXPECT_EQ(std::string(b.begin(), b.end()), Be32(0x3344) + std::string("\x00\x22\x11\x05", 4));
    auto c = EncodeRequestBody(1050, 7);
    EXPECT_EQ(std::string(c.begin(), c.end()), Be32(7));
    EXPECT_TRUE(EncodeRequestBody(1021, 7).empty());
}

TEST(ContentProtocol, StatusEndsTheRunWithItsEvent) {
    struct Case {
        const char* name;
        std::uint32_t status, event;
    } cases[] = {
        {"200 has an event of its own", 200, 34},
        {"300 is the first of four redirect events", 300, 37},
        {"303 is the last of them", 303, 40},
        {"400 shares its event with 500", 400, 35},
        {"500", 500, 35},
        {"401 and 402 share one event", 401, 41},
        {"402", 402, 41},
        {"700 to 702 share one event", 700, 42},
        {"702", 702, 42},
        {"any other status", 999, 33},
    };
    for (auto& c : cases) {
        // The ten body bytes match the announced length, so the status alone keeps them from being
        // stored.
        auto s = Feed(kJobContent, Header(c.status, 10) + "0123456789");
        EXPECT_EQ(s.events, std::vector<std::uint32_t>{c.event}) << c.name;
        EXPECT_TRUE(s.memory.empty()) << c.name;
    }
}

TEST(ContentProtocol, GenericBodies) {
    static const char raw[] = "\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x03tail of the content text";
    std::string text(raw, sizeof raw - 1);
    auto plain = Feed(kJobContent, Header(0, text.size()) + text);
    EXPECT_EQ(plain.events, (std::vector<std::uint32_t>{12}));
    // The first three words turn from big-endian to little-endian in the stored block; from byte
    // 12 on the text stays as sent.
    std::string want = std::string("\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00", 12) + text.substr(12);
    EXPECT_EQ(plain.memory[0], want);

    std::string big(50000, 'z');
    auto packed = Compress(big);
    // The length field is the inflated size, 50000; the compressed length is what is really on the
    // wire.
    auto z = Feed(kJobFile1, Header(0, big.size(), packed.size()) + packed);
    EXPECT_EQ(z.events, (std::vector<std::uint32_t>{12}));
    EXPECT_EQ(z.files[1], big);
    auto z3 = Feed(kJobFile3, Header(0, 5) + "hello");
    EXPECT_EQ(z3.files[3], "hello");
}

TEST(ContentProtocol, BadLengthsAndStreamsFailWith32) {
    // Each row breaks one check; without that check the reply would be stored (event 12).
    const std::string packed10 = Compress(std::string(10, 'y'));
    const std::string packed200 = Compress(std::string(200, 'y'));
    // One more than 102400 bytes can compress to. The row pads packed10 with zeros up to this
    // size, so the reply cannot fail for being short.
    const std::size_t overBound = compressBound(kContentMemorySize) + 1;
    struct Case {
        const char* name;
        std::uint32_t job;
        std::string reply;
    } cases[] = {
        {"a body length of 0", kJobContent, Header(0, 0)},
        {"a content body one byte over its 102400-byte block", kJobContent,
         Header(0, kContentMemorySize + 1) + std::string(kContentMemorySize + 1, 'x')},
        {"a file body one byte over its 4 MiB cap", kJobFile1,
         Header(0, kContentFileCap + 1) + std::string(kContentFileCap + 1, 'x')},
        {"a compressed length past what the largest body compresses to", kJobContent,
         Header(0, 10, overBound) + packed10 + std::string(overBound - packed10.size(), '\0')},
        {"a body that ends before its length", kJobContent, Header(0, 100) + std::string(60, 'x')},
        {"a header that ends after 30 of its 40 bytes", kJobContent, Header(0, 100).substr(0, 30)},
        {"a compressed body that is not zlib", kJobContent, Header(0, 100, 20) + std::string(20, 'q')},
        {"a compressed body that inflates past its length", kJobContent,
         Header(0, 10, packed200.size()) + packed200},
        {"a traffic stream without its magic", kJobTraffic, Header(0, 36) + std::string(36, 'v')},
    };
    for (auto& c : cases) {
        auto s = Feed(c.job, c.reply);
        ASSERT_FALSE(s.events.empty()) << c.name;
        EXPECT_EQ(s.events.back(), 32u) << c.name;
        EXPECT_TRUE(s.memory.empty() && s.files.empty()) << c.name;
    }
}

TEST(ContentProtocol, TrafficStreamBounds) {
    std::string empty = TrafficStream(0, "");
    auto s = Feed(kJobTraffic, Header(0, empty.size()) + empty);
    EXPECT_EQ(s.events, (std::vector<std::uint32_t>{12}));
    ASSERT_EQ(s.memory[1].size(), 36u);

    std::string two = TrafficStream(2, TrafficRecord(3, 2) + TrafficRecord(0, 0));
    // Conversion works in place, so it gets a copy; two stays in wire order for the spoiled
    // versions below.
    std::string copy = two;
    ASSERT_TRUE(ConvertTrafficStream(reinterpret_cast<std::uint8_t*>(copy.data()), copy.size()));
    std::uint32_t count;
    std::memcpy(&count, copy.data() + 32, 4);
    EXPECT_EQ(count, 2u);
    // One byte too many or too few, or a count past the body: refused.
    for (const std::string& bad : {two + "!", two.substr(0, two.size() - 1), TrafficStream(3, TrafficRecord(3, 2))}) {
        std::string b = bad;
        EXPECT_FALSE(ConvertTrafficStream(reinterpret_cast<std::uint8_t*>(b.data()), b.size()));
    }
    // As a signed number this count is -1, and a loop running up to that would read no record and
    // accept the stream.
    std::string huge = TrafficStream(0xFFFFFFFFu, "");
    EXPECT_FALSE(ConvertTrafficStream(reinterpret_cast<std::uint8_t*>(huge.data()), huge.size()));
}

TEST(ContentProtocol, Pictures) {
    // The 16-byte head: picture count 2 in two bytes, high byte first, ten zeros, four digits. The
    // reply header's length is 0 here, which a content job refuses.
    std::string head = std::string("\x00\x02", 2) + std::string(10, '\0') + "0745";
    std::string p0(5000, 'A'), p1(10, 'B');
    std::string reply = Header(0, 0) + head + "Vx" + Be32(p0.size()) + p0 + "Vx" + Be32(p1.size()) + p1;
    auto s = Feed(kJobPictures, reply);
    EXPECT_EQ(s.events, (std::vector<std::uint32_t>{13, 12}));
    EXPECT_EQ(s.pictures[0], p0);
    EXPECT_EQ(s.pictures[1], p1);

    std::string badMark = Header(0, 0) + head + "Vx" + Be32(p0.size()) + p0 + "XX" + Be32(1) + "B";
    auto b = Feed(kJobPictures, badMark);
    EXPECT_EQ(b.events, (std::vector<std::uint32_t>{13, 32}));
    // BeginPicture creates an entry even before any bytes come, so a size of 1 shows that the
    // second mark was refused before its picture was begun.
    EXPECT_EQ(b.pictures.size(), 1u);
    auto huge = Feed(kJobPictures, Header(0, 0) + head + "Vx" + Be32(0xFFFFFFFFu));
    EXPECT_EQ(huge.events.back(), 32u);
    auto noDigits = Feed(kJobPictures, Header(0, 0) + std::string(12, '\0') + "ab12");
    // 32 stands alone: a refused head ends the run before event 13.
    EXPECT_EQ(noDigits.events, (std::vector<std::uint32_t>{32}));
}

}  // namespace
