// The simulated drivers answer the control codes the programs send, refuse unknown codes and short
// buffers without touching their state, and share one state among the processes of a root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/devices/comm.h"
#include "platform/devices/state_text.h"
#include "tests/support/child.h"

namespace {

// The control codes as the programs send them, written out here rather than taken from the
// drivers' header, so that a wrong number there shows.
constexpr DWORD kPicInit = 0xD0000010u;
// Takes two input bytes, the EEPROM item and its new value, and returns no data; kPicEepromRead
// takes the item alone and returns one byte.
constexpr DWORD kPicEepromWrite = 0xD000001Cu;
constexpr DWORD kPicEepromRead = 0xD0000020u;
// Less strict about its output than kPicEepromRead: the rows expect one byte back even when the
// claimed output size is 0, as long as a buffer is passed.
constexpr DWORD kPicRegRead = 0xD000003Cu;
constexpr DWORD kPicReset = 0xD0000018u;
constexpr DWORD kBklGetLevel = 0x00220008u;
constexpr DWORD kAvStop = 0xB0000198u;
// One code serves both "TVP1:" and "VxV1:"; the channel is a four-byte number, and each device
// keeps its own channel and count.
constexpr DWORD kAvSetChannel = 0xA0010010u;
constexpr DWORD kUidGetNumber = 0xA00100CCu;
constexpr DWORD kSvdUpdateLock = 0xA000280Cu;
constexpr DWORD kSvdPortMode = 0xA0002810u;
constexpr DWORD kSvdEbootAccess = 0xA0002828u;
// Answers one byte, 1 after kSvdSetBitData and 0 after kSvdClearBitData. Those two carry no data:
// the programs send them with length 1 and a null buffer.
constexpr DWORD kSvdBitDataQuery = 0xA0002850u;
constexpr DWORD kSvdClearBitData = 0xA0002854u;
constexpr DWORD kSvdSetBitData = 0xA0002858u;

HANDLE Open(const char16_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// One control call and its expected result. Buffers and claimed sizes are separate fields so that
// a row can make them disagree, as {5, 0xFF} sent with inSize 1 does.
struct Call {
    const char* what;
    const char16_t* device;
    DWORD code;
    std::vector<std::uint8_t> in;  // empty: no input buffer
    DWORD inSize;                  // passed as given (may differ from in.size())
    DWORD outSize;                 // the output buffer is 8 bytes; outSize is what the caller claims
    bool outBuffer;                // pass an output buffer at all
    bool ok;
    // Its length is also the byte count the driver must report, so a call that returns no data
    // leaves it empty.
    std::vector<std::uint8_t> out;  // expected first bytes of the output on success
};

// Copies the number in the machine's own byte order, as the drivers read and write it: on a
// little-endian machine 7 becomes 07 00 00 00.
std::vector<std::uint8_t> U32(std::uint32_t v) {
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// Every row runs in order on a fresh root, so earlier writes show in later reads.
const Call kCalls[] = {
    // micro-controller
    {"start-up call", u"PIC1:", kPicInit, {}, 0, 0, false, true, {}},
    {"boot mode is automatic at first", u"PIC1:", kPicEepromRead, {0}, 1, 1, true, true, {0xFF}},
    {"boot mode manual", u"PIC1:", kPicEepromWrite, {0, 0x00}, 2, 0, false, true, {}},
    {"reads back manual", u"PIC1:", kPicEepromRead, {0}, 1, 1, true, true, {0x00}},
    {"guide line off", u"PIC1:", kPicEepromWrite, {5, 0x00}, 2, 0, false, true, {}},
    {"AV auto-start off", u"PIC1:", kPicEepromWrite, {16, 0x00}, 2, 0, false, true, {}},
    {"EEPROM write of one byte", u"PIC1:", kPicEepromWrite, {5, 0xFF}, 1, 0, false, false, {}},
    {"EEPROM write without input", u"PIC1:", kPicEepromWrite, {}, 2, 0, false, false, {}},
    {"guide line stayed off", u"PIC1:", kPicEepromRead, {5}, 1, 1, true, true, {0x00}},
    {"EEPROM read without output", u"PIC1:", kPicEepromRead, {0}, 1, 0, false, false, {}},
    {"EEPROM read with output size 0", u"PIC1:", kPicEepromRead, {0}, 1, 0, true, false, {}},
    {"version register 2, output size 0", u"PIC1:", kPicRegRead, {2}, 1, 0, true, true, {1}},
    {"version register 4", u"PIC1:", kPicRegRead, {4}, 1, 1, true, true, {2}},
    {"version register 6", u"PIC1:", kPicRegRead, {6}, 1, 0, true, true, {3}},
    {"no register 3", u"PIC1:", kPicRegRead, {3}, 1, 1, true, false, {}},
    {"register read without output", u"PIC1:", kPicRegRead, {2}, 1, 1, false, false, {}},
    {"register read without input", u"PIC1:", kPicRegRead, {}, 0, 1, true, false, {}},
    {"unknown micro-controller code", u"PIC1:", 0xD0000099u, {0, 0}, 2, 1, true, false, {}},
    // backlight
    {"backlight level", u"BKL1:", kBklGetLevel, {}, 0, 4, true, true, U32(10)},
    {"backlight with a 2-byte output", u"BKL1:", kBklGetLevel, {}, 0, 2, true, false, {}},
    {"backlight code of another driver", u"BKL1:", kUidGetNumber, {}, 0, 4, true, false, {}},
    // AV
    {"AV out stop", u"AVO1:", kAvStop, {}, 0, 0, false, true, {}},
    {"tuner channel 7", u"TVP1:", kAvSetChannel, U32(7), 4, 0, false, true, {}},
    {"capture input 0", u"VxV1:", kAvSetChannel, U32(0), 4, 0, false, true, {}},
    {"channel of 3 bytes", u"TVP1:", kAvSetChannel, U32(9), 3, 0, false, false, {}},
    {"unknown AV code", u"VxV1:", 0xB0000199u, {}, 0, 0, false, false, {}},
    // device number
    {"device number", u"UID1:", kUidGetNumber, {}, 0, 4, true, true, U32(12345678)},
    {"device number into 3 bytes", u"UID1:", kUidGetNumber, {}, 0, 3, true, false, {}},
    // storage control
    {"update lock", u"SVD1:", kSvdUpdateLock, {1}, 1, 0, false, true, {}},
    {"update lock byte 3", u"SVD1:", kSvdUpdateLock, {3}, 1, 0, false, false, {}},
    {"update lock without input", u"SVD1:", kSvdUpdateLock, {}, 0, 0, false, false, {}},
    {"port mode 2", u"SVD1:", kSvdPortMode, {2}, 1, 0, false, true, {}},
    {"port mode 0", u"SVD1:", kSvdPortMode, {0}, 1, 0, false, false, {}},
    {"boot-area access", u"SVD1:", kSvdEbootAccess, {}, 0, 0, false, true, {}},
    {"set bit data: length 1, no buffer", u"SVD1:", kSvdSetBitData, {}, 1, 0, false, true, {}},
    {"bit data is set", u"SVD1:", kSvdBitDataQuery, {}, 0, 1, true, true, {1}},
    {"clear bit data: length 1, no buffer", u"SVD1:", kSvdClearBitData, {}, 1, 0, false, true, {}},
    {"bit data is clear", u"SVD1:", kSvdBitDataQuery, {}, 0, 1, true, true, {0}},
    {"bit data query without output", u"SVD1:", kSvdBitDataQuery, {}, 0, 0, true, false, {}},
    {"unknown storage code", u"SVD1:", 0xA0002860u, {}, 0, 0, false, false, {}},
};

// Each row opens and closes its own handle, so a value that a later row reads back must live in
// the driver's state and not in the handle.
TEST(Drivers, AnswerAndRefuseControlCodes) {
    for (const Call& c : kCalls) {
        SCOPED_TRACE(c.what);
        HANDLE h = Open(c.device);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::vector<std::uint8_t> in = c.in;
        std::uint8_t out[8];
        // No expected answer holds 0xEE, so a byte that still has this value was not written by
        // the driver.
        std::memset(out, 0xEE, sizeof out);
        // Neither an accepted nor a refused row expects 99, so a driver that leaves the count
        // unset fails the checks below.
        DWORD returned = 99;
        // Clears what an earlier refused row left, so that ERROR_INVALID_PARAMETER below can only
        // come from this row.
        SetLastError(ERROR_SUCCESS);
        // An empty `in` goes as a null pointer while inSize is still passed on. Null with length 1
        // must succeed for setting the bit data, and null with length 2 must fail for the EEPROM
        // write.
        BOOL ok = DeviceIoControl(h, c.code, in.empty() ? nullptr : in.data(), c.inSize, c.outBuffer ? out : nullptr,
                                  c.outSize, &returned, nullptr);
        EXPECT_EQ(ok != FALSE, c.ok);
        if (c.ok) {
            EXPECT_EQ(returned, c.out.size());
            EXPECT_EQ(std::vector<std::uint8_t>(out, out + c.out.size()), c.out);
            // Nothing beyond the answer is written.
            if (c.out.size() < sizeof out) {
                // Compares the first byte after the answer: out[1] for a one-byte answer, out[4]
                // for a number, out[0] when nothing is returned.
                EXPECT_EQ(out[c.out.size()], 0xEE);
            }
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
            EXPECT_EQ(returned, 0u);
            EXPECT_EQ(out[0], 0xEE);
        }
        CloseHandle(h);
    }
    std::string state = wce::dev::DriverStateText();
    // Items 0, 5 and 16 were each written 0x00, giving the first three words; the refused one-byte
    // write of 0xFF to item 5 must not show. Firmware 1.2.3 matches registers 2, 4 and 6.
    EXPECT_NE(state.find("boot manual, guide line off, AV auto-start off, firmware 1.2.3, start-up calls 1"),
              std::string::npos)
        << state;
    // The later call with channel 9 in three bytes was refused, so it changes neither the channel
    // nor the count.
    EXPECT_NE(state.find("TVP1: channel 7 (set 1 times)"), std::string::npos) << state;
    EXPECT_NE(state.find("VxV1: channel 0 (set 1 times)"), std::string::npos) << state;
    EXPECT_NE(state.find("AVO1: channel not set, stops 1"), std::string::npos) << state;
    EXPECT_NE(state.find("SVD1: locked, port mode 2, bit data clear, boot-area accesses 1"), std::string::npos) << state;
    // Accepted calls in order: lock, port mode, boot-area access, set, query, clear, query. The
    // second query is therefore the seventh.
    EXPECT_NE(state.find("SVD1 call 7: bit-data-query 0xA0002850"), std::string::npos) << state;
    EXPECT_EQ(state.find("SVD1 call 8"), std::string::npos) << state;  // refused calls are not recorded
}

TEST(Drivers, StreamCallsAndForeignHandlesAreRefused) {
    HANDLE pic = Open(u"pic1:");  // names ignore case
    ASSERT_NE(pic, INVALID_HANDLE_VALUE);
    char buf[4] = {};
    DWORD n = 5;
    EXPECT_FALSE(ReadFile(pic, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(WriteFile(pic, buf, sizeof buf, &n, nullptr));
    CloseHandle(pic);

    // A valid handle that is no device. The code and buffer would suit "BKL1:", so the handle
    // alone is the reason for the refusal, and the error differs from that of a device refusing a
    // code.
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD level = 0, got = 7;
    EXPECT_FALSE(DeviceIoControl(ev, kBklGetLevel, nullptr, 0, &level, 4, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(got, 0u);
    CloseHandle(ev);

    // This handle comes from CreateFileW as a device's does, so the call must tell the two apart
    // by what was opened.
    HANDLE file = CreateFileW(u"\\plain.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeviceIoControl(file, kBklGetLevel, nullptr, 0, &level, 4, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(file);

    for (const char16_t* absent : {u"PIC2:", u"QRS0:"})
        EXPECT_EQ(Open(absent), INVALID_HANDLE_VALUE);
}

// Requests and restarts done are counted apart: with no host to act, the request succeeds and only
// the requested count rises.
TEST(Drivers, RestartIsAcceptedAndCountedWithoutAHost) {
    HANDLE pic = Open(u"PIC1:");
    ASSERT_NE(pic, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(DeviceIoControl(pic, kPicReset, nullptr, 0, nullptr, 0, nullptr, nullptr));
    CloseHandle(pic);
    EXPECT_NE(wce::dev::DriverStateText().find("restarts: 0 (requested 1)"), std::string::npos);
}

// Runs in a process of its own, started by name below. The exit code tells which step failed: 1
// for the open, 2 for the lock call.
HU_CHILD(lock_update) {
    HANDLE svd = Open(u"SVD1:");
    if (svd == INVALID_HANDLE_VALUE) return 1;
    std::uint8_t lock = 1;
    BOOL ok = DeviceIoControl(svd, kSvdUpdateLock, &lock, 1, nullptr, 0, nullptr, nullptr);
    CloseHandle(svd);
    return ok ? 0 : 2;
}

TEST(Drivers, OneStateForEveryProcessOfTheRoot) {
    auto child = hu::StartChild("lock_update");
    // Waiting for the child's end puts its write before the read below, and shows that the lock
    // outlives both the handle and the process that took it.
    ASSERT_EQ(child.Wait(), 0);
    EXPECT_NE(wce::dev::DriverStateText().find("SVD1: locked"), std::string::npos);
}

}  // namespace

namespace {

// The micro-controller's boot loader port is a serial port like the GPS receiver's: the update talks
// to a peer on a pseudo-terminal named in the root's port table.
TEST(Drivers, BootLoaderPortReachesItsPeer) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Raw mode passes bytes on as they come. A terminal's usual line mode holds input until a
    // newline, and the lone ">" sent below has none.
    struct termios t;
    ASSERT_EQ(::tcgetattr(master, &t), 0);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
    // Must precede the open of "COM3:", which finds its peer through this table entry.
    ASSERT_EQ(wce::SetComHostDevice(3, ::ptsname(master)), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE port = CreateFileW(u"COM3:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // A read has no limit between bytes but ends after 500 ms in total; a write ends after 100 ms.
    // The eight-byte read below gets one byte, so it returns through this limit with n at 1.
    COMMTIMEOUTS to{0, 0, 500, 0, 100};
    SetCommTimeouts(port, &to);
    DWORD n = 0;
    char space = ' ';
    ASSERT_TRUE(WriteFile(port, &space, 1, &n, nullptr));
    char got = 0;
    // This read blocks, so it comes after the port's write has succeeded.
    ASSERT_EQ(::read(master, &got, 1), 1);
    EXPECT_EQ(got, ' ');
    ASSERT_EQ(::write(master, ">", 1), 1);
    char prompt[8] = {};
    ASSERT_TRUE(ReadFile(port, prompt, sizeof prompt, &n, nullptr));
    EXPECT_EQ(std::string(prompt, n), ">");
    CloseHandle(port);
    ::close(master);
    wce::SetComHostDevice(3, "");
}

}  // namespace
