// Messages whose parameters are addresses, from hostile programs: posted and data-less WM_COPYDATA,
// WM_SETTEXT/WM_GETTEXT with a foreign address, forged WM_TIMER and device changes, raw frames and a
// direct channel. The receiver (this test) must survive and never touch or call a foreign address;
// the copies the server makes (WM_COPYDATA, WM_SETTEXT, WM_GETTEXT) still work.
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/windowing/marshal.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;
using namespace wce::wm;

namespace {

constexpr UINT kDone = WM_USER + 70;     // the attacker's last message: wParam = its case number
constexpr UINT kPlain = WM_USER + 71;    // a harmless message, to show a channel still works
constexpr std::int64_t kForeign = 0x41414141;
constexpr WPARAM kUnintroduced = 99;     // kPlain's wParam from a sender the server never introduced

HWND Victim() { return FindWindowW(nullptr, u"Victim"); }

Writer Msg(std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wp, std::int64_t lp) {
    Writer w;
    w.U32(hwnd);
    w.U32(msg);
    w.U64(wp);
    w.I64(lp);
    return w;
}

// A raw Post's payload: the message and no quota entry of the poster's.
Writer PostMsg(std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wp, std::int64_t lp) {
    Writer w = Msg(hwnd, msg, wp, lp);
    w.U32(0);
    return w;
}

// A raw Send; returns the reply's ok field (-1: no reply).
int RawSend(RawClient& c, std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wp, std::int64_t lp,
            std::uint32_t dataKind, const std::vector<std::uint8_t>& blob = {}) {
    Writer w = Msg(hwnd, msg, wp, lp);
    w.U32(dataKind);
    if (dataKind == DataCopy) w.U64(1);
    if (dataKind == DataOut) w.U32(64);
    else if (dataKind != DataNone) w.Blob(blob.data(), blob.size());
    std::vector<std::uint8_t> reply;
    std::uint32_t ok = 0;
    if (!c.Reply(c.Write(Op::Send, w), &reply) || !Reader(reply.data(), reply.size()).U32(&ok)) return -1;
    return static_cast<int>(ok);
}

// A ChanSend frame's payload from thread `tid`.
Writer ChanMsg(std::uint32_t tid, std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wp, std::int64_t lp) {
    Writer w;
    w.U32(tid);
    w.U32(hwnd);
    w.U32(msg);
    w.U64(wp);
    w.I64(lp);
    return w;
}

// A send written to the receiver's inbox (`to`) from thread `tid`; returns the ChanReply status
// that came to the sender's own inbox (`replies`), -1 for none.
int ChanSendRaw(int to, int replies, std::uint32_t tid, std::uint32_t id, std::uint32_t hwnd, std::uint32_t msg,
                std::uint64_t wp, std::int64_t lp) {
    if (!WriteFrame(to, Op::ChanSend, id, ChanMsg(tid, hwnd, msg, wp, lp).buf)) return -1;
    FrameHeader h;
    std::vector<std::uint8_t> payload;
    std::uint32_t status = 0;
    if (!ReadFrame(replies, &h, &payload) || h.type != Op::ChanReply || h.seq != id ||
        !Reader(payload.data(), payload.size()).U32(&status))
        return -1;
    return static_cast<int>(status);
}

// The attacker: one case per run (args[0]); exits 0 when every answer it got was the refusal (or
// the copy) it should be. Its last act is a raw post of kDone on the same connection, so the
// victim knows every frame before it was dealt with.
HU_CHILD(attacker) {
    int which = std::stoi(args.at(0));
    HWND victim = Victim();
    if (!victim) return 10;
    std::uint32_t v = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(victim));
    RawClient raw;
    if (!raw.Open()) return 11;
    bool ok = true;
    switch (which) {
        case 0:  // WM_COPYDATA posted, through the layer and as a raw frame
            SetLastError(0);
            ok = !PostMessageW(victim, WM_COPYDATA, 0, kForeign) && GetLastError() == ERROR_INVALID_PARAMETER;
            raw.Write(Op::Post, PostMsg(v, WM_COPYDATA, 0, kForeign));
            break;
        case 1:  // WM_COPYDATA sent without data
            ok = RawSend(raw, v, WM_COPYDATA, 0, kForeign, DataNone) == 0;
            break;
        case 2:  // WM_SETTEXT and WM_GETTEXT naming an address of the attacker
            ok = RawSend(raw, v, WM_SETTEXT, 0, kForeign, DataNone) == 0 &&
                 RawSend(raw, v, WM_GETTEXT, 64, kForeign, DataNone) == 0;
            raw.Write(Op::Post, PostMsg(v, WM_SETTEXT, 0, kForeign));
            break;
        case 3:  // a WM_TIMER whose lParam is a "callback" of the attacker's choosing, and a plain one
            SetLastError(0);
            ok = !PostMessageW(victim, WM_TIMER, 7, kForeign) && GetLastError() == ERROR_INVALID_PARAMETER;
            raw.Write(Op::Post, PostMsg(v, WM_TIMER, 7, kForeign));
            raw.Write(Op::Post, PostMsg(v, WM_TIMER, 8, 0));
            break;
        case 4:  // data only the server may attach, a forged device arrival, other structure messages
            ok = RawSend(raw, v, kPlain, 0, 0, DataPointer, std::vector<std::uint8_t>(532, 0)) == 0 &&
                 RawSend(raw, v, WM_DEVICECHANGE, 0x8000, kForeign, DataNone) == 0 &&
                 RawSend(raw, v, WM_DEVICECHANGE, 0x8000, 0, DataNone) == 0 &&
                 RawSend(raw, v, WM_NOTIFY, 1, kForeign, DataNone) == 0 &&
                 RawSend(raw, v, WM_COPYDATA, 0, kForeign, DataText, {'a', 0}) == 0 &&
                 RawSend(raw, v, WM_SETTEXT, 0, kForeign, DataCopy, {}) == 0;
            break;
        case 5: {  // a direct channel to the victim's thread: this thread's inbox for the replies
            int inbox[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, inbox) != 0) return 12;
            const auto tid = static_cast<std::uint32_t>(GetCurrentThreadId());
            Writer w;
            w.U32(v);
            w.U32(tid);
            std::vector<std::uint8_t> reply;
            int chan = -1;
            if (!raw.Reply(raw.Write(Op::Channel, w, inbox[1]), &reply, &chan) || chan < 0) return 12;
            // The victim's program takes this thread in before it is sent anything.
            FrameHeader hello;
            std::vector<std::uint8_t> took;
            if (!ReadFrame(inbox[0], &hello, &took) || hello.type != Op::ChanHello) return 13;
            ok = ChanSendRaw(chan, inbox[0], tid, 1, v, WM_COPYDATA, 0, kForeign) == ChanRefused &&
                 ChanSendRaw(chan, inbox[0], tid, 2, v, WM_SETTEXT, 0, kForeign) == ChanRefused &&
                 ChanSendRaw(chan, inbox[0], tid, 3, v, WM_GETTEXT, 64, kForeign) == ChanRefused &&
                 ChanSendRaw(chan, inbox[0], tid, 4, v, WM_TIMER, 7, kForeign) == ChanRefused;
            // Sends the server never introduced are not handled: from another thread of this program,
            // and from another program that got hold of the inbox.
            ok = ok && WriteFrame(chan, Op::ChanSend, 6, ChanMsg(tid + 1, v, kPlain, kUnintroduced, 0).buf);
            if (pid_t child = ::fork(); child == 0) {
                _exit(WriteFrame(chan, Op::ChanSend, 7, ChanMsg(tid, v, kPlain, kUnintroduced, 0).buf) ? 0 : 1);
            } else {
                int status = -1;
                ok = ok && child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0;
            }
            ok = ok && ChanSendRaw(chan, inbox[0], tid, 8, v, kPlain, 5, 0) == ChanDone;
            // A sender whose inbox is full gets no reply, and the victim does not wait for room.
            const FrameHeader filler{0, Op::ChanWake, 0, 0};
            while (::send(inbox[1], &filler, sizeof filler, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                   static_cast<ssize_t>(sizeof filler)) {
            }
            ok = ok && WriteFrame(chan, Op::ChanSend, 9, ChanMsg(tid, v, kPlain, 9, 0).buf);
            // Once the victim has read it (nothing written to its inbox is left unread), it answers
            // a send through the server: it is not stuck writing that reply.
            for (int k = 0; k < 100000; ++k) {
                int queued = 0;
                if (::ioctl(chan, SIOCOUTQ, &queued) != 0 || queued == 0) break;
                ::usleep(200);
            }
            ok = ok && RawSend(raw, v, kPlain, 10, 0, DataNone) == 1;
            ::close(chan);
            ::close(inbox[0]);
            ::close(inbox[1]);
            break;
        }
        case 6: {  // what the server copies still works: text both ways and WM_COPYDATA with data
            ok = SendMessageW(victim, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Victim Renamed")) == TRUE;
            WCHAR buf[64] = {};
            ok = ok && SendMessageW(victim, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buf)) == 14 &&
                 std::u16string(buf) == u"Victim Renamed";
            WCHAR small[4] = {u'x', u'x', u'x', u'x'};
            ok = ok && SendMessageW(victim, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(small)) == 3 &&
                 std::u16string(small) == u"Vic";  // cut to the buffer and terminated
            char bytes[] = "record";
            COPYDATASTRUCT cds{201000, sizeof bytes, bytes};
            ok = ok && SendMessageW(victim, WM_COPYDATA, 201000, reinterpret_cast<LPARAM>(&cds)) == 6;
            SendMessageW(victim, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Victim"));
            // The caller's own checks: these never leave it.
            SetLastError(0);
            ok = ok && SendMessageW(victim, WM_NOTIFY, 0, kForeign) == 0 && GetLastError() == ERROR_INVALID_PARAMETER;
            break;
        }
        default:
            return 13;
    }
    raw.Write(Op::Post, PostMsg(v, kDone, static_cast<std::uint64_t>(which), 0));
    std::vector<std::uint8_t> reply;
    Writer none;
    raw.Reply(raw.Write(Op::GetState, none), &reply);  // the post above was handled before this answer
    return ok ? 0 : 1;
}

std::atomic<int> gCallbacks{0};
void CALLBACK OwnTimer(HWND, UINT, UINT_PTR, DWORD) { ++gCallbacks; }
std::atomic<int> gCanary{0};
void CALLBACK Canary(HWND, UINT, UINT_PTR, DWORD) { ++gCanary; }

// The receiving side: reads every record it is given, as real programs do, and logs every message
// through the recorder (which hands WM_SETTEXT / WM_GETTEXT to the default procedure).
LRESULT CALLBACK VictimProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    static WNDPROC recorder = [] {
        WNDCLASSW wc{};
        GetClassInfoW(nullptr, u"Rec", &wc);
        return wc.lpfnWndProc;
    }();
    LRESULT read = 0;
    if (m == WM_COPYDATA) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        std::size_t sum = 0;
        for (DWORD i = 0; i < cds->cbData; ++i) sum += static_cast<const std::uint8_t*>(cds->lpData)[i];
        read = sum ? static_cast<LRESULT>(std::strlen(static_cast<const char*>(cds->lpData))) : 0;
    } else if (m == WM_DEVICECHANGE && l) {
        read = reinterpret_cast<const DEV_BROADCAST_HDR*>(l)->dbch_size;
    } else if (m == WM_NOTIFY && l) {
        read = *reinterpret_cast<const UINT*>(l);  // a notification header's first field
    }
    LRESULT r = recorder(h, m, w, l);
    return m == WM_COPYDATA || m == WM_DEVICECHANGE || m == WM_NOTIFY ? read : r;
}

class PointerMessages : public ServerSuite {
protected:
    void SetUp() override {
        RegisterRecorder(u"Rec");
        WNDCLASSW wc{};
        wc.lpfnWndProc = VictimProc;
        wc.lpszClassName = u"VictimClass";
        RegisterClassW(&wc);
        ClearLog();
        ClearHandlers();
        victim_ = CreateWindowExW(0, u"VictimClass", u"Victim", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(victim_, nullptr);
    }
    void TearDown() override { DestroyWindow(victim_); }
    HWND victim_ = nullptr;
};

TEST_F(PointerMessages, ForeignAddressesNeverReachTheReceiver) {
    struct Case {
        const char* what;
        std::vector<UINT> mustNotArrive;
    } cases[] = {
        {"posted WM_COPYDATA", {WM_COPYDATA}},
        {"WM_COPYDATA sent without data", {WM_COPYDATA}},
        {"WM_SETTEXT / WM_GETTEXT with a foreign address", {WM_SETTEXT, WM_GETTEXT}},
        {"forged WM_TIMER callback", {}},
        {"server-only data, device changes, structures", {kPlain, WM_DEVICECHANGE, WM_NOTIFY, WM_COPYDATA, WM_SETTEXT}},
        {"direct channel", {WM_COPYDATA, WM_SETTEXT, WM_GETTEXT}},
    };
    ASSERT_NE(SetTimer(victim_, 3, 20, OwnTimer), 0u);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        ClearLog();
        int rc = -1;
        std::thread t([&] { rc = hu::StartChild("attacker", {std::to_string(i)}).Wait(); });
        bool done = PumpUntil([&] {
            for (auto& s : Log())
                if (s.msg == kDone && s.wp == static_cast<WPARAM>(i)) return true;
            return false;
        }, 10000);
        t.join();
        EXPECT_TRUE(done);
        EXPECT_EQ(rc, 0);  // every refusal (and the channel's ChanRefused) came back to the attacker
        if (i == 5) {  // the send whose reply found the sender's inbox full was handled all the same
            EXPECT_TRUE(PumpUntil([&] {
                for (auto& s : Log())
                    if (s.msg == kPlain && s.wp == 9) return true;
                return false;
            }));
        }
        Pump(30);
        for (UINT m : cases[i].mustNotArrive) EXPECT_FALSE(Has(m, victim_)) << std::hex << m;
        for (auto& s : Log()) {
            if (s.msg == WM_TIMER && s.wp == 7) ADD_FAILURE() << "a WM_TIMER with a foreign callback arrived";
            if (s.msg == kPlain && s.wp == kUnintroduced) ADD_FAILURE() << "a send the server never introduced arrived";
        }
    }
    // The plain WM_TIMER of case 3 arrived as a plain tick; the channel's plain message too.
    EXPECT_GT(gCallbacks.load(), 0);  // the victim's own timer callback still runs
    KillTimer(victim_, 3);
}

TEST_F(PointerMessages, CopiesMadeByTheServerStillArrive) {
    ClearLog();
    int rc = -1;
    std::thread t([&] { rc = hu::StartChild("attacker", {"6"}).Wait(); });
    ASSERT_TRUE(PumpUntil([&] { return Has(kDone, victim_); }, 10000));
    t.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Count(WM_SETTEXT, victim_), 2);
    EXPECT_EQ(Count(WM_GETTEXT, victim_), 2);
    WCHAR title[32];
    GetWindowTextW(victim_, title, 32);
    EXPECT_EQ(std::u16string(title), u"Victim");
}

TEST_F(PointerMessages, DevicectlCannotSendAnAddressEither) {
    ClearLog();
    for (const char* verb : {"post", "send"})
        for (const char* msg : {"0x4A", "0x0C", "0x0D", "0x113"}) {
            SCOPED_TRACE(std::string(verb) + " " + msg);
            EXPECT_EQ(RunDevicectl({verb, "Victim", msg, "100", "0x41414141"}), 1);
        }
    EXPECT_EQ(RunDevicectl({"post", "Victim", "0x113", "9", "0"}), 0);  // a plain tick is fine
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_TIMER, victim_); }));
    for (UINT m : {WM_COPYDATA, WM_SETTEXT, WM_GETTEXT}) EXPECT_FALSE(Has(m, victim_));
}

TEST_F(PointerMessages, OnlyTheProgramsOwnTimerCallbacksAreCalled) {
    HWND own = MakeWindow(u"Rec", u"Own", WS_POPUP, RECT{0, 0, 5, 5});
    gCanary = 0;
    gCallbacks = 0;
    // A WM_TIMER posted inside the program with a function's address: dispatched without calling it.
    ASSERT_TRUE(PostMessageW(own, WM_TIMER, 5, reinterpret_cast<LPARAM>(&Canary)));
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_TIMER, own); }));
    EXPECT_EQ(gCanary.load(), 0);
    for (auto& s : Log()) {
        if (s.msg == WM_TIMER && s.hwnd == own) {
            EXPECT_EQ(s.lp, 0);
        }
    }
    // A timer set with a callback calls it.
    ASSERT_NE(SetTimer(own, 6, 10, OwnTimer), 0u);
    EXPECT_TRUE(PumpUntil([] { return gCallbacks.load() > 0; }));
    KillTimer(own, 6);
    // WM_COPYDATA is sent, never posted, even to one's own window.
    SetLastError(0);
    COPYDATASTRUCT cds{1, 0, nullptr};
    EXPECT_FALSE(PostMessageW(own, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DestroyWindow(own);
}

}  // namespace
