// The requester's record check: which records and which starters it answers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "network/http/request_check.h"

using namespace hu::ipc;
using hu::net::RecordVerdict;
using hu::net::RequestOrigin;

namespace {

// Records and starters are checked here without any server or shared memory. ReadChannelRecord
// copies a record out of raw bytes and judges the block's size and the message base, CheckOrigin
// judges who started the requester, and RecordText reads a fixed-size text field. Block supplies
// the raw bytes: a zeroed record with a window and a base, cut off when the size is smaller than a
// record and padded with 0xAB when it is larger.
std::vector<BYTE> Block(std::uint32_t base, std::size_t size = kChannelBlockSize) {
    HttpRequestRecord r{};
    r.clientWindow = 0x2222;
    r.messageBase = base;
    std::vector<BYTE> b(size, 0xAB);
    std::memcpy(b.data(), &r, std::min(size, sizeof r));
    return b;
}

TEST(RequestCheck, RecordFields) {
    struct Case {
        const char* name;
        std::vector<BYTE> block;
        // The base M must be at least 0x400, and M+2 must not wrap: 0xFFFFFFFD + 2 is 0xFFFFFFFF
        // and passes, 0xFFFFFFFE + 2 is 0 and fails.
        RecordVerdict want;
    } cases[] = {
        {"a block one byte short of a record", Block(0x4000, sizeof(HttpRequestRecord) - 1), RecordVerdict::ShortBlock},
        {"exactly one record", Block(0x4000, sizeof(HttpRequestRecord)), RecordVerdict::Accepted},
        {"base 0x10: M is WM_CLOSE", Block(0x10), RecordVerdict::MessageBase},
        {"base 0: M+2 is WM_MOVE", Block(0), RecordVerdict::MessageBase},
        {"base just below WM_USER", Block(0x3FF), RecordVerdict::MessageBase},
        {"base WM_USER", Block(0x400), RecordVerdict::Accepted},
        {"base whose M+2 is the last message", Block(0xFFFFFFFDu), RecordVerdict::Accepted},
        {"base whose M+2 wraps to WM_NULL", Block(0xFFFFFFFEu), RecordVerdict::MessageBase},
        {"base whose M+1 wraps to WM_NULL", Block(0xFFFFFFFFu), RecordVerdict::MessageBase},
    };
    for (auto& c : cases) {
        HttpRequestRecord rec;
        EXPECT_EQ(hu::net::ReadChannelRecord(c.block.data(), c.block.size(), &rec), c.want) << c.name;
        // The record is not initialised before the call, so its fields are read only after an
        // accepted verdict.
        if (c.want == RecordVerdict::Accepted) {
            EXPECT_EQ(rec.clientWindow, 0x2222u) << c.name;
        }
    }
    HttpRequestRecord rec;
    // The size given is a full block, so the null pointer alone causes the refusal.
    EXPECT_EQ(hu::net::ReadChannelRecord(nullptr, kChannelBlockSize, &rec), RecordVerdict::ShortBlock);
}

TEST(RequestCheck, Starters) {
    struct Case {
        const char* name;
        // The flag accepts a starter whatever window it names. Without it the first and third
        // numbers must be equal and not zero, so {10, false, 10} passes and {0, false, 0} fails.
        RequestOrigin origin;
        RecordVerdict want;
    } cases[] = {
        {"the content daemon, for a client of another process", {10, true, 20}, RecordVerdict::Accepted},
        {"a program for its own window", {10, false, 10}, RecordVerdict::Accepted},
        {"a program for another process's window", {10, false, 20}, RecordVerdict::Origin},
        {"a program naming no existing window", {10, false, 0}, RecordVerdict::Origin},
        {"no known parent and no window (0 is nobody)", {0, false, 0}, RecordVerdict::Origin},
    };
    for (auto& c : cases) EXPECT_EQ(hu::net::CheckOrigin(c.origin), c.want) << c.name;
}

TEST(RequestCheck, TextFieldsStopAtTheirEnd) {
    // The array has no terminating zero, so the size passed in is what ends the text.
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(hu::net::RecordText(full, sizeof full), "abcd");
    // A zero before the end stops the text, and the bytes after it are not returned.
    char shorter[4] = {'a', 0, 'c', 'd'};
    EXPECT_EQ(hu::net::RecordText(shorter, sizeof shorter), "a");
}

}  // namespace
