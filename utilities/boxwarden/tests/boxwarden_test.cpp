// Boxwarden: the RMC sentence's fields by table, the clock's date rule, and the link to a recorder
// played in this process: the RMC and clock payloads as the recorder receives them, the event
// counts, a refused command, and eleven failed writes closing the link where ten do not.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/devices/blackbox.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "utilities/boxwarden/BoxLink.h"

using namespace boxwarden;

namespace {
// Checks the link code at three levels. The text builders and the date rule are compared with
// fixed results, using times made by Local. CBoxLink then runs real exchanges over a local socket,
// first with the BoxPeer device model and later with a small scripted recorder that can announce
// any length. The device test drives a booted device through its control program and watches
// windows and logs, so it depends on each step having taken effect before the next. Waiting is
// done by polling with a time limit.
SYSTEMTIME Local(int y, int mo, int d, int h = 9, int mi = 7, int s = 3, int ms = 45) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    st.wMilliseconds = static_cast<WORD>(ms);
    return st;
}

// The comma-separated fields of a sentence.
std::vector<std::string> Fields(const std::string& s) {
    // Starts with one empty field, so neighbouring commas give empty strings and n commas always
    // give n + 1 fields.
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == ',')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

bool WaitFor(const std::function<bool()>& pred) {
    // Up to 3000 sleeps of 10 ms, about 30 seconds. The condition is tested once more at the end,
    // so a success during the last sleep still counts.
    for (int i = 0; i < 3000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pred();
}
}  // namespace

TEST(Boxwarden, RmcFields) {
    const struct {
        float lat, lon, speed, course;
        std::uint8_t south, west;
        const char *latText, *ns, *lonText, *ew, *knots, *courseText;
    } rows[] = {
        {37.5f, 127.25f, 100.0f, 90.0f, 0, 0, "3730.0000", "N", "12715.0000", "E", "54.00", "90.00"},
        {35.75f, 126.5f, 0.0f, 359.5f, 1, 1, "3545.0000", "S", "12630.0000", "W", "0.00", "359.50"},
        // The fraction is formed in single precision, as the recorder has always been fed.
        {33.1f, 126.1f, 0.0f, 0.0f, 0, 0, "3305.9999", "N", "12605.9999", "E", "0.00", "0.00"},
        {0.0f, 0.0f, 1.852f, 0.0f, 0, 0, "0.0000", "N", "0.0000", "E", "1.00", "0.00"},
    };
    for (const auto& r : rows) {
        GpsDataToMem rec{};
        rec.latitude = r.lat;
        rec.longitude = r.lon;
        rec.speed = r.speed;
        rec.course = r.course;
        rec.south = r.south;
        rec.west = r.west;
        const auto f = Fields(BuildRmc(rec, Local(2024, 3, 5)));
        // Twelve commas make 13 fields; 10 and 11 are the empty ones before the closing field. The
        // assertion stops the test before an index could go past the end.
        ASSERT_EQ(f.size(), 13u) << BuildRmc(rec, Local(2024, 3, 5));
        EXPECT_EQ(f[0], "$GPRMC");
        // 9:07:03 and 45 ms, each part padded with zeros.
        EXPECT_EQ(f[1], "090703.045");
        EXPECT_EQ(f[2], "A");
        EXPECT_EQ(f[3], r.latText);
        EXPECT_EQ(f[4], r.ns);
        EXPECT_EQ(f[5], r.lonText);
        EXPECT_EQ(f[6], r.ew);
        EXPECT_EQ(f[7], r.knots);
        EXPECT_EQ(f[8], r.courseText);
        // Day, month and two-digit year of 5 March 2024.
        EXPECT_EQ(f[9], "050324");
        EXPECT_EQ(f[12], "A*56");
    }
    EXPECT_EQ(ClockText(Local(2024, 3, 5, 9, 7, 3)), "2024/03/05 - 09:07:03");
}

TEST(Boxwarden, ClockDateRule) {
    // One below, equal and one above are the whole accepted range.
    EXPECT_TRUE(ClockDateAgrees(20240304, Local(2024, 3, 5)));
    EXPECT_TRUE(ClockDateAgrees(20240305, Local(2024, 3, 5)));
    EXPECT_TRUE(ClockDateAgrees(20240306, Local(2024, 3, 5)));
    EXPECT_FALSE(ClockDateAgrees(20240229, Local(2024, 3, 1)));  // 76 apart as numbers
    // A date of 0, as in a zeroed record, is far from every real date.
    EXPECT_FALSE(ClockDateAgrees(0, Local(2024, 3, 5)));
}

TEST(Boxwarden, LinkToARecorder) {
    CBoxLink link;
    // Runs before the peer listens; the failed attempt must not stop the same object from opening
    // later.
    EXPECT_FALSE(link.Open());  // no recorder
    wce::dev::BoxPeerOptions opt;
    opt.motionEvents = 2;
    opt.impactEvents = 3;
    auto peer = std::make_unique<wce::dev::BoxPeer>(opt);
    std::string err;
    ASSERT_TRUE(peer->Listen(&err)) << err;
    peer->Start();
    ASSERT_TRUE(link.Open());
    // Start values that differ from the expected counts show that both were written.
    std::uint32_t motion = 9, impact = 9;
    ASSERT_TRUE(link.ReadEventCounts(&motion, &impact));
    EXPECT_EQ(motion, 2u);
    EXPECT_EQ(impact, 3u);
    GpsDataToMem rec{};
    rec.latitude = 37.5f;
    rec.longitude = 127.25f;
    rec.speed = 100.0f;
    rec.course = 90.0f;
    link.SetRecord(rec);
    ASSERT_TRUE(link.SendGpsSentence());
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    // Built from the current local date, since SendClock refuses a date more than 1 away from it.
    ASSERT_TRUE(link.SendClock(now.wYear * 10000u + now.wMonth * 100u + now.wDay));
    EXPECT_TRUE(link.ClockSent());
    // A command the recorder refuses (status 0 in its answer).
    EXPECT_FALSE(link.Send(55, 4, "abcd"));
    // The last write of a Send has no reply, so the peer may record the frames a little after the
    // calls return.
    ASSERT_TRUE(WaitFor([&] { return peer->Frames().size() >= 3; }));
    const auto frames = peer->Frames();
    bool sawGps = false, sawClock = false;
    for (const auto& f : frames) {
        const std::string text(f.payload.begin(), f.payload.end());
        if (f.command == 97) {
            sawGps = true;
            // The sentence is far shorter; the whole zero-padded buffer travels.
            EXPECT_EQ(f.payload.size(), 128u);
            EXPECT_NE(text.find(",3730.0000,N,12715.0000,E,54.00,90.00,"), std::string::npos) << text;
        }
        if (f.command == 34) {
            sawClock = true;
            // The text is 21 characters long, and the rest of the 32 bytes is zero.
            EXPECT_EQ(f.payload.size(), 32u);
            // Only the year is compared, because the time moves on between the calls.
            EXPECT_EQ(text.substr(0, 4), std::to_string(now.wYear));
        }
    }
    EXPECT_TRUE(sawGps);
    EXPECT_TRUE(sawClock);
    // The recorder goes: ten failed writes keep the link, the eleventh closes it.
    peer->Stop();
    peer.reset();
    int failures = 0;
    // Up to 40 tries, stopping as soon as the count reaches 10. The count and not the loop index
    // matters, because a header write that still succeeds sets it back to 0.
    for (int i = 0; i < 40 && failures < 10; ++i)
        if (!link.Send(97, 128, std::string(128, 'x').data()) && link.FailureCount() > 0) failures = link.FailureCount();
    ASSERT_EQ(link.FailureCount(), 10);
    EXPECT_TRUE(link.Connected());
    // The eleventh failure in a row passes the limit in Send, which closes the link.
    EXPECT_FALSE(link.Send(97, 128, std::string(128, 'x').data()));
    EXPECT_FALSE(link.Connected());
}

namespace {
std::string Quote(const std::string& s) {
    std::string q = "'";
    // A quote inside single quotes has to close them, add an escaped quote and open them again:
    // it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the control program through the shell with every argument quoted and returns its output,
// errors included. The exit status is not looked at, so callers check the effect instead.
std::string Dc(const std::vector<std::string>& args) {
    std::string cmd = Quote(HU_DEVICECTL);
    for (const auto& a : args) cmd += " " + Quote(a);
    // One fixed file, overwritten by each call, so calls must not overlap.
    const std::string file = wce::SystemDir() + "/boxwarden-out";
    std::system((cmd + " >" + Quote(file) + " 2>&1 </dev/null").c_str());
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

bool Visible(const std::u16string& title) {
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    // Only top-level windows with the visible style count; a hidden window of the same title does
    // not.
    for (const auto& w : all)
        if (w.depth == 0 && w.title == title && (w.style & WS_VISIBLE)) return true;
    return false;
}

// Up to 600 sleeps of 100 ms, about a minute, for steps that involve whole programs starting.
bool WaitLong(const std::function<bool()>& pred) {
    for (int i = 0; i < 600 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return pred();
}
}  // namespace

// On a booted device: the recorder attached with parking events shows the pop-up, which closes by
// itself; the recorder then receives RMC sentences.
TEST(BoxwardenDevice, RecorderAttachedWithParkingEvents) {
    Dc({"init"});
    Dc({"boot", "--display", "headless"});
    ASSERT_TRUE(WaitLong([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }));
    // The program must be running before the recorder is attached, so that the pop-up results from
    // the arrival notification and not from the first open in OnCreate.
    ASSERT_TRUE(WaitLong([] { return ::FindWindowW(nullptr, u"Boxwarden") != nullptr; }));
    // Motion first, then impact, as the log line checked below shows.
    Dc({"blackbox", "attach", "--events", "2", "3"});
    ASSERT_TRUE(WaitLong([] { return Visible(u"BoxwardenPopUp"); })) << wmtest::ProgramLog("Boxwarden");
    const std::string png = wce::DeviceRoot() + "/boxwarden-popup.png";
    // Taken at once, while the five-second countdown is still running.
    Dc({"screenshot", png});
    if (const char* dir = std::getenv("BOXWARDEN_SHOTS")) Dc({"screenshot", std::string(dir) + "/boxwarden-popup.png"});
    EXPECT_NE(wmtest::ProgramLog("Boxwarden").find("parking events: motion 2 impact 3"), std::string::npos);
    // It closes by itself.
    EXPECT_TRUE(WaitLong([] { return !Visible(u"BoxwardenPopUp"); }));
    const std::string log = wce::SystemDir() + "/log/blackbox.log";
    // The log is reopened on each try to pick up what was written since.
    EXPECT_TRUE(WaitLong([&] {
        std::ifstream f(log);
        const std::string text((std::istreambuf_iterator<char>(f)), {});
        return text.find("UBH1 97 len 128 gps $GPRMC") != std::string::npos;
    }));
    Dc({"blackbox", "detach"});
    Dc({"stop"});
}

namespace {
// A recorder scripted here on the "UBH1:" socket: it answers the first request header with `reply`
// and then `payload`.
class ScriptedRecorder {
public:
    ScriptedRecorder(BOXLINKHEADER reply, std::vector<std::uint8_t> payload) {
        const std::string name = wce::dev::BoxSocketName(wce::dev::BoxLink::Ubh);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, name.data(), name.size());
        // The address length covers just the bytes of the name and not the whole sun_path array.
        const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        // The socket is listening before the constructor returns, so the link can connect even if
        // the thread has not reached accept yet.
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd_, 1) == 0;
        if (!ok_) return;
        // Reply and payload are captured by value, because the thread goes on after the
        // constructor's arguments are gone.
        thread_ = std::thread([this, reply, payload] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            BOXLINKHEADER req{};
            // MSG_WAITALL waits for the complete 12-byte header; a shorter read means the link
            // went away and gets no answer.
            if (::recv(c, &req, sizeof req, MSG_WAITALL) == static_cast<ssize_t>(sizeof req)) {
                ::send(c, &reply, sizeof reply, MSG_NOSIGNAL);
                // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE
                // would end the test program. That matters when the link gives up on the header
                // alone.
                if (!payload.empty()) ::send(c, payload.data(), payload.size(), MSG_NOSIGNAL);
            }
            char drain[64];
            // Holds the connection open until the link closes its end.
            while (::recv(c, drain, sizeof drain, 0) > 0) {
            }
            ::close(c);
        });
    }
    ~ScriptedRecorder() {
        // The shutdown wakes a thread still waiting in accept; without it the join below could
        // wait for ever.
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR), ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::thread thread_;
};
}  // namespace

TEST(Boxwarden, RecorderRepliesOfAnyLength) {
    // Each row is one reply header with the payload actually sent, then the expected result. 4097
    // is the first length above kMaxReplyPayload, and status 0 is refused although its payload is
    // complete.
    const struct {
        std::uint32_t status, length;
        std::vector<std::uint8_t> payload;
        bool ok;
        std::uint32_t motion, impact;
    } rows[] = {
        {1, 8, {4, 0, 0, 0, 9, 0, 0, 0}, true, 4, 9},
        {1, 0, {}, true, 0, 0},                       // nothing to count: both 0
        {1, 5, {7, 0, 0, 0, 2}, true, 7, 2},           // a short payload fills only its bytes
        {0, 8, {4, 0, 0, 0, 9, 0, 0, 0}, false, 0, 0},  // refused
        {1, 1u << 30, {1, 2, 3}, false, 0, 0},        // a gigabyte announced: refused before any allocation
        {1, 4097, {}, false, 0, 0},
    };
    for (const auto& r : rows) {
        // A new recorder for each row, since one serves a single connection and answers a single
        // request.
        ScriptedRecorder rec(BOXLINKHEADER{kCmdEventCounts, r.status, r.length}, r.payload);
        ASSERT_TRUE(rec.ok());
        CBoxLink link;
        ASSERT_TRUE(link.Open());
        std::uint32_t motion = 0, impact = 0;
        EXPECT_EQ(link.ReadEventCounts(&motion, &impact) == TRUE, r.ok) << r.length;
        // The counts are compared only on success, as a failed call leaves the variables alone.
        if (r.ok) {
            EXPECT_EQ(motion, r.motion);
            EXPECT_EQ(impact, r.impact);
        }
        // Ends the recorder's drain loop, so the join in its destructor can finish.
        link.Close();
    }
}
