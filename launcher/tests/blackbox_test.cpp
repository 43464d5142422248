// The black-box link on "MTK1:": the frames as bytes, the reply rule, the "MUTEX_BBOX_ACCESS"
// marker, the GPS feed's spacing, the clock's date rule and the failure count that drops the link,
// against a recorder played by a stream device of the test.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ipc/gps_record.h"
#include "common/ipc/names.h"
#include "launcher/BBoxStream.h"
#include "launcher/LaunFunction.h"
#include "launcher/tests/func_fakes.h"
#include "launcher/tests/func_util.h"
#include "platform/core/clock.h"
#include "platform/core/devices_hook.h"
#include "platform/core/sync.h"

namespace {

using functest::FakeFrameSide;
using functest::FakeSystemIo;
using Bytes = std::vector<std::uint8_t>;

// Lays the three fields out byte by byte, least significant first, so the expected frames don't
// depend on the launcher's own structs or on the host's byte order. Header(97, 0, 28) gives 61 00
// 00 00, then 00 00 00 00, then 1C 00 00 00.
Bytes Header(std::uint32_t command, std::uint32_t status, std::uint32_t length) {
    Bytes b(12);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<std::uint8_t>(command >> (8 * i));
        b[4 + i] = static_cast<std::uint8_t>(status >> (8 * i));
        b[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    return b;
}

// What the recorder does with the next request.
enum class Act { Accept, Refuse, ShortReply, WriteFails };

// The recorder: every write is kept; each whole request is answered by the next act (Accept when
// none is queued).
struct Recorder {
    std::mutex mu;
    bool present = true;
    std::vector<Bytes> writes;
    // One act serves one whole request, not one write: a frame sent as header and then payload
    // uses up a single entry.
    std::deque<Act> acts;
    Bytes pending;       // request bytes not answered yet
    Bytes replies;       // bytes to read
    // Kept between writes, so that the payload of a two-write request is handled by the act its
    // header drew.
    Act current = Act::Accept;

    // The current act needs no reset: with pending empty, the next write picks a new one.
    void Reset() {
        std::lock_guard<std::mutex> g(mu);
        present = true;
        writes.clear();
        acts.clear();
        pending.clear();
        replies.clear();
    }
};
Recorder gRecorder;

// Holds no state of its own; everything is in gRecorder, so the tests can still read the writes
// after the link is closed, and a new link continues on the same script.
class RecorderDevice : public wce::StreamDevice {
public:
    BOOL Write(const void* buffer, DWORD toWrite, DWORD* written) override {
        std::lock_guard<std::mutex> g(gRecorder.mu);
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        // Empty pending bytes mean that this write begins a request. A failed write adds nothing
        // to them, so the write after it draws the next act.
        if (gRecorder.pending.empty()) {
            gRecorder.current = gRecorder.acts.empty() ? Act::Accept : gRecorder.acts.front();
            if (!gRecorder.acts.empty()) gRecorder.acts.pop_front();
        }
        // A failed write is left out of the kept writes, so the tests count just those that went
        // through.
        if (gRecorder.current == Act::WriteFails) {
            *written = 0;
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        // One entry per call keeps the split visible: a GPS frame is one entry of 40 bytes, a
        // clock frame one of 12 and one of 32.
        gRecorder.writes.emplace_back(p, p + toWrite);
        gRecorder.pending.insert(gRecorder.pending.end(), p, p + toWrite);
        *written = toWrite;
        // A request is whole once its announced payload has come.
        if (gRecorder.pending.size() >= 12) {
            std::uint32_t cmd, len;
            std::memcpy(&cmd, gRecorder.pending.data(), 4);
            std::memcpy(&len, gRecorder.pending.data() + 8, 4);
            // The length field decides when to answer. A ping (length 0) is whole at 12 bytes; a
            // clock header announcing 32 gets no reply until 44 bytes are in.
            if (gRecorder.pending.size() >= 12 + len) {
                Bytes reply = Header(cmd, gRecorder.current == Act::Refuse ? 1 : 0, 0);
                // Seven of the twelve header bytes: the read succeeds but brings too few to make a
                // reply.
                if (gRecorder.current == Act::ShortReply) reply.resize(7);
                gRecorder.replies.insert(gRecorder.replies.end(), reply.begin(), reply.end());
                gRecorder.pending.clear();
            }
        }
        return TRUE;
    }
    BOOL Read(void* buffer, DWORD toRead, DWORD* read) override {
        std::lock_guard<std::mutex> g(gRecorder.mu);
        // Hands over at most what is queued and removes it; bytes left unread would be met by the
        // next exchange's read.
        DWORD n = static_cast<DWORD>(std::min<std::size_t>(toRead, gRecorder.replies.size()));
        std::memcpy(buffer, gRecorder.replies.data(), n);
        gRecorder.replies.erase(gRecorder.replies.begin(), gRecorder.replies.begin() + n);
        *read = n;
        return TRUE;  // nothing more said: a short read
    }
};

void RegisterRecorder() {
    wce::RegisterDeviceOpener(u"MTK1:", [](std::u16string_view name, DWORD, DWORD share, DWORD, DWORD) -> HANDLE {
        std::lock_guard<std::mutex> g(gRecorder.mu);
        // The share mode must be 0, so a link that asked for shared access would fail to open here
        // just as with an absent recorder.
        if (name != u"MTK1:" || !gRecorder.present || share != 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        return wce::AddHandle(std::make_shared<RecorderDevice>());
    });
}

bool MutexExists() {
    // Opening, unlike creating, succeeds only if the named mutex already exists. The handle is
    // closed at once, because a probe that kept it would hold the marker alive after the launcher
    // dropped its own.
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, hu::ipc::kMutexBlackBoxAccess);
    if (h) CloseHandle(h);
    return h != nullptr;
}

GpsDataToMem SampleRecord() {
    GpsDataToMem r{};
    r.present = 1;
    // The fractions used here are exact in binary floating point, so no rounding enters the byte
    // comparisons.
    r.latitude = 37.5f;
    r.south = 0;
    r.west = 1;
    r.longitude = -127.25f;
    r.course = 45.5f;
    r.speed = 72.0f;
    r.date = 20130807;
    r.valid = 1;
    return r;
}

TEST(BlackBoxFrames, GpsMessageIsTheHeaderAndTheRecordWithoutItsValidFlag) {
    GpsDataToMem r = SampleRecord();
    BBoxGpsMessage m;
    BuildBBoxGpsMessage(r, &m);
    Bytes bytes(reinterpret_cast<const std::uint8_t*>(&m), reinterpret_cast<const std::uint8_t*>(&m) + sizeof m);
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), Header(97, 0, 28));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 12, &r, 28));
    // Little-endian fields at their places: the date at 12 + 24.
    EXPECT_EQ(bytes[36], 0xF7);  // 20130807 = 0x01332BF7
    EXPECT_EQ(bytes[39], 0x01);
}

TEST(BlackBoxFrames, ClockText) {
    // SYSTEMTIME puts the day of the week between month and day: {2013, 8, 3, 7, ...} is Wednesday
    // the 7th of August, not the 3rd.
    struct {
        SYSTEMTIME t;
        const char* text;
    } cases[] = {
        {{2013, 8, 3, 7, 9, 5, 3, 0}, "2013/08/07 - 09:05:03"},
        {{2024, 12, 2, 31, 23, 59, 59, 999}, "2024/12/31 - 23:59:59"},
        {{1, 1, 0, 1, 0, 0, 0, 0}, "0001/01/01 - 00:00:00"},
    };
    for (auto& c : cases) {
        BBoxClockPayload p;
        // The fill makes leftover bytes show: the text is 21 characters long, and everything from
        // index 21 on must have been zeroed by the builder itself.
        std::memset(&p, 0x55, sizeof p);
        BuildBBoxClockPayload(c.t, &p);
        EXPECT_STREQ(p.text, c.text);
        for (std::size_t i = std::strlen(c.text); i < sizeof p.text; ++i) EXPECT_EQ(p.text[i], 0) << i;
    }
}

TEST(BlackBoxFrames, ReplyAcceptance) {
    // Acceptance takes exactly 12 bytes read, the command that was sent and status 0. The reply's
    // length field plays no part, as {101, 0, 5} is accepted, while 13 bytes are refused as much
    // as 11.
    struct {
        BBoxHeader reply;
        DWORD got;
        std::uint32_t command;
        bool accepted;
    } cases[] = {
        {{97, 0, 0}, 12, 97, true},   {{97, 0, 0}, 11, 97, false}, {{97, 0, 0}, 0, 97, false},
        {{34, 0, 0}, 12, 97, false},  {{97, 1, 0}, 12, 97, false}, {{101, 0, 5}, 12, 101, true},
        {{97, 0, 0}, 13, 97, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(IsBBoxReplyAccepted(c.reply, c.got, c.command), c.accepted) << c.reply.command << " " << c.got;
}

class BlackBox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterRecorder(); }
    void SetUp() override {
        gRecorder.Reset();
        fm.SetSystemIo(&io);
        fm.SetFrameSide(&side);
        fm.LoadProgramTable();
    }
    // Closes the link after each test, so that neither the open device nor the marker is carried
    // into the next one, whose first connect has to return 1.
    void TearDown() override { fm.DisconnectBlackBox(); }
    static std::vector<Bytes> Writes() {
        std::lock_guard<std::mutex> g(gRecorder.mu);
        return gRecorder.writes;
    }
    // Also forgets the earlier writes, so Writes() afterwards shows just what followed this call.
    // An empty list makes the recorder accept everything.
    static void Script(std::initializer_list<Act> acts) {
        std::lock_guard<std::mutex> g(gRecorder.mu);
        gRecorder.acts.assign(acts.begin(), acts.end());
        gRecorder.writes.clear();
    }
    // Sends the GPS record 900 ms after the last one.
    BOOL SendGps(const GpsDataToMem& r) {
        // The fake clock moves before the call, so spacing can't be the reason for a 0 from here;
        // 900 is the smallest step that passes.
        io.tick += 900;
        return fm.SendGpsToBlackBox(r);
    }

    // Both fakes are declared before the launcher object that is given their addresses: members
    // are destroyed in reverse order, so they outlive it.
    FakeSystemIo io;
    FakeFrameSide side;
    CLaunFunction fm;
};

TEST_F(BlackBox, LinkedExactlyWhileTheMarkerExists) {
    gRecorder.present = false;
    EXPECT_EQ(fm.ConnectBlackBox(), 0);
    EXPECT_FALSE(MutexExists());
    gRecorder.present = true;
    EXPECT_EQ(fm.ConnectBlackBox(), 1);
    EXPECT_TRUE(MutexExists());
    EXPECT_TRUE(fm.IsBlackBoxLinked());
    // A return of 1 means that this call made the link; 0 covers both a failed open and a link
    // that already stands.
    EXPECT_EQ(fm.ConnectBlackBox(), 0);  // already linked
    EXPECT_TRUE(fm.DisconnectBlackBox());
    EXPECT_FALSE(MutexExists());
    EXPECT_FALSE(fm.IsBlackBoxLinked());
    EXPECT_FALSE(fm.DisconnectBlackBox());  // nothing to close
}

TEST_F(BlackBox, GpsFeedAtMostEvery900Ms) {
    ASSERT_EQ(fm.ConnectBlackBox(), 1);
    const GpsDataToMem r = SampleRecord();
    EXPECT_TRUE(fm.SendGpsToBlackBox(r));
    // The turned-down call at 899 ms must not restart the interval, or the one a millisecond later
    // would be turned down too.
    io.tick += 899;
    EXPECT_FALSE(fm.SendGpsToBlackBox(r));
    io.tick += 1;
    EXPECT_TRUE(fm.SendGpsToBlackBox(r));
    auto w = Writes();
    ASSERT_EQ(w.size(), 2u);  // one 40-byte write each
    BBoxGpsMessage m;
    BuildBBoxGpsMessage(r, &m);
    EXPECT_EQ(w[0], Bytes(reinterpret_cast<std::uint8_t*>(&m), reinterpret_cast<std::uint8_t*>(&m) + 40));

    // While a dash-cam program runs it talks to the recorder itself.
    Script({});
    for (const char16_t* p : {u"Dashlive.exe", u"Dashplay.exe"}) {
        io.processes = {p};
        EXPECT_FALSE(SendGps(r));
    }
    EXPECT_TRUE(Writes().empty());
    io.processes.clear();
    // A refusal is only a 0; it is no failure.
    Script({Act::Refuse});
    EXPECT_FALSE(SendGps(r));
    EXPECT_EQ(fm.m_nBBoxFailCount, 0);
    // Not linked: nothing goes out.
    fm.DisconnectBlackBox();
    Script({});
    EXPECT_FALSE(SendGps(r));
    EXPECT_TRUE(Writes().empty());
}

TEST_F(BlackBox, FailureCountDropsTheLinkAtFour) {
    // A write that goes through zeroes the count, and a failed write or a short reply adds one.
    // Four short replies therefore end at 1, each being preceded by its own good write. The fourth
    // failure in a row closes the link and sets the count back to 0.
    struct Case {
        const char* name;
        std::vector<Act> acts;
        int count;
        bool linked;
    } cases[] = {
        {"three failed writes", {Act::WriteFails, Act::WriteFails, Act::WriteFails}, 3, true},
        {"four failed writes", {Act::WriteFails, Act::WriteFails, Act::WriteFails, Act::WriteFails}, 0, false},
        {"a good exchange clears the count", {Act::WriteFails, Act::WriteFails, Act::WriteFails, Act::Accept}, 0, true},
        {"a short reply counts after the write cleared it",
         {Act::WriteFails, Act::WriteFails, Act::WriteFails, Act::ShortReply},
         1,
         true},
        {"short replies alone", {Act::ShortReply, Act::ShortReply, Act::ShortReply, Act::ShortReply}, 1, true},
        {"a refusal is no failure (its write clears)", {Act::WriteFails, Act::Refuse}, 0, true},
    };
    const GpsDataToMem r = SampleRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the link up, and connecting while linked returns 0, which
        // would fail the next assertion.
        fm.DisconnectBlackBox();
        ASSERT_EQ(fm.ConnectBlackBox(), 1);
        {
            std::lock_guard<std::mutex> g(gRecorder.mu);
            gRecorder.acts.assign(c.acts.begin(), c.acts.end());
        }
        for (std::size_t i = 0; i < c.acts.size(); ++i) SendGps(r);
        EXPECT_EQ(fm.m_nBBoxFailCount, c.count);
        EXPECT_EQ(MutexExists(), c.linked);
        EXPECT_EQ(fm.m_cBBoxStream.IsOpen(), c.linked);
    }
}

class BlackBoxClock : public BlackBox {
protected:
    void SetUp() override {
        BlackBox::SetUp();
        // These tests move the machine's local time, so it is kept here and put back in TearDown
        // even when an assertion has failed.
        GetLocalTime(&saved);
    }
    void TearDown() override {
        SetLocalTime(&saved);
        BlackBox::TearDown();
    }
    // Puts a record of that date (no fix, so the publication sends no clock itself).
    void RecordDate(std::int32_t date) {
        unsigned char fix[136] = {};
        std::uint32_t tag = 201092;
        std::memcpy(fix, &tag, 4);
        std::memcpy(fix + 40, &date, 4);
        // Publishing may itself send a GPS frame when linked, so tests that count clock frames
        // call Script after this. A failed ASSERT leaves just this helper, not the calling test.
        ASSERT_TRUE(fm.SetNaviGpsData(fix, sizeof fix));
        ASSERT_EQ(fm.m_cGps.Record().date, static_cast<std::uint32_t>(date));
    }
    static void LocalDate(int y, int m, int d) {
        SYSTEMTIME t{};
        t.wYear = static_cast<WORD>(y);
        t.wMonth = static_cast<WORD>(m);
        t.wDay = static_cast<WORD>(d);
        t.wHour = 10;
        t.wMinute = 20;
        t.wSecond = 30;
        ASSERT_TRUE(SetLocalTime(&t));
    }
    SYSTEMTIME saved{};
};

TEST_F(BlackBoxClock, DateRuleAndTheFramesOnTheWire) {
    // The dates are compared as yyyymmdd numbers and may differ by at most one. 20130806 passes
    // against 20130807, but 20130731 against 20130801 is 70 apart and fails, though the days are
    // neighbours.
    struct {
        int y, m, d;
        std::int32_t record;
        bool sent;
    } cases[] = {
        {2013, 8, 7, 20130806, true},  {2013, 8, 7, 20130807, true},  {2013, 8, 7, 20130808, true},
        {2013, 8, 1, 20130731, false}, {2013, 8, 7, 20130805, false}, {2013, 8, 7, 0, false},
    };
    ASSERT_EQ(fm.ConnectBlackBox(), 1);
    for (auto& c : cases) {
        SCOPED_TRACE(c.record);
        // A sent clock sets this flag and blocks further ones, so without clearing it the cases
        // after the first would send nothing.
        fm.m_bBBoxClockSent = FALSE;
        RecordDate(c.record);
        LocalDate(c.y, c.m, c.d);
        Script({});
        EXPECT_EQ(fm.SendClockToBlackBox() != FALSE, c.sent);
        auto w = Writes();
        if (!c.sent) {
            // The ping goes out before the date is judged, so a refused date still leaves one
            // write.
            ASSERT_EQ(w.size(), 1u);  // the ping only
            EXPECT_EQ(w[0], Header(101, 0, 0));
            continue;
        }
        ASSERT_EQ(w.size(), 3u);
        EXPECT_EQ(w[0], Header(101, 0, 0));
        EXPECT_EQ(w[1], Header(34, 0, 32));
        Bytes text(32, 0);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d - 10:20:", c.y, c.m, c.d);
        std::memcpy(text.data(), buf, std::strlen(buf));
        ASSERT_EQ(w[2].size(), 32u);
        // Seventeen characters reach "10:2", the tens of the minutes. What follows may have moved
        // on, since the clock keeps running after LocalDate.
        EXPECT_EQ(Bytes(w[2].begin(), w[2].begin() + 17), Bytes(text.begin(), text.begin() + 17));
        EXPECT_EQ(w[2][21], 0);
    }
}

TEST_F(BlackBoxClock, OnceARunAndOnlyAfterAnAcceptedPing) {
    ASSERT_EQ(fm.ConnectBlackBox(), 1);
    LocalDate(2013, 8, 7);
    RecordDate(20130807);
    // A refused ping must not use up the run's one clock: the next call still sends it. Once sent,
    // a further call stops before the ping, hence no writes at all.
    Script({Act::Refuse});
    EXPECT_FALSE(fm.SendClockToBlackBox());
    EXPECT_EQ(Writes().size(), 1u);  // the refused ping
    Script({});
    EXPECT_TRUE(fm.SendClockToBlackBox());
    Script({});
    EXPECT_FALSE(fm.SendClockToBlackBox());
    EXPECT_TRUE(Writes().empty());
}

// The publication feeds the recorder: without a fix only the record goes, about once a second.
TEST_F(BlackBoxClock, PublicationFeedsTheRecorder) {
    ASSERT_EQ(fm.ConnectBlackBox(), 1);
    LocalDate(2013, 8, 7);
    Script({});
    RecordDate(20130807);  // fix 0: valid 0
    auto w = Writes();
    // The dates agree here, so a clock sent by the publication would show up as extra writes
    // beside the record.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(Bytes(w[0].begin(), w[0].begin() + 12), Header(97, 0, 28));
    Script({});
    RecordDate(20130807);  // the same tick: too soon
    EXPECT_TRUE(Writes().empty());
}

}  // namespace
