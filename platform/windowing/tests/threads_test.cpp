// Worker threads that meet windows and end: a thread that sent messages (to a window of its own
// program and to another program's) or showed a window gives back, as it ends, what the layer made
// for it (its wake-up descriptor, its channels to other programs).
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/core/process.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

constexpr UINT kPing = WM_USER + 90;

// Another program with the window "Threads Peer", answering sends until it is closed.
HU_CHILD(peer) {
    wce::ProcessStartup();
    RegisterRecorder(u"ThreadsPeer");
    HWND w = MakeWindow(u"ThreadsPeer", u"Threads Peer", WS_POPUP, RECT{0, 0, 10, 10});
    if (!w) return 10;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_CLOSE) break;
        DispatchMessageW(&m);
    }
    return 0;
}

int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

class Threads : public ServerSuite {
protected:
    static void SetUpTestSuite() {
        ServerSuite::SetUpTestSuite();
        RegisterRecorder(u"ThreadsHome");
    }
    // Runs `work` on a new thread while this one serves the messages sent to its windows.
    static void OnAThread(const std::function<void()>& work) {
        bool done = false;
        std::thread t([&] {
            work();
            done = true;
        });
        PumpUntil([&] { return done; });
        t.join();
    }
};

TEST_F(Threads, AThreadThatSentAndEndedGivesBackItsDescriptors) {
    HWND home = MakeWindow(u"ThreadsHome", u"Threads Home", WS_POPUP, RECT{0, 0, 10, 10});
    ASSERT_NE(home, nullptr);
    auto peerProgram = hu::StartChild("peer");
    HWND peer = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (peer = FindWindowW(nullptr, u"Threads Peer")) != nullptr; }));
    auto work = [&] {
        SendMessageW(home, kPing, 1, 0);   // a send within the program
        ShowWindow(home, SW_SHOW);         // a window call that waits for the owner
        SendMessageW(peer, kPing, 2, 0);   // a send to another program: its own channel
    };
    for (int i = 0; i < 2; ++i) OnAThread(work);
    const int before = OpenDescriptors();
    for (int i = 0; i < 10; ++i) OnAThread(work);
    // A thread gives its descriptors back as it leaves, after its join returned.
    EXPECT_TRUE(PumpUntil([&] { return OpenDescriptors() <= before; })) << OpenDescriptors() << " against " << before;
    EXPECT_EQ(Count(kPing, home), 12);

    PostMessageW(peer, WM_CLOSE, 0, 0);
    EXPECT_EQ(peerProgram.Wait(), 0);
    DestroyWindow(home);
}

}  // namespace
