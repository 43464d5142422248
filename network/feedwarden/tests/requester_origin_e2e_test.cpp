// The requester started by other programs than the content daemon, and a server that never answers.
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "network/feedwarden/tests/e2e_fixture.h"
#include "platform/core/kernel.h"
#include "platform/core/utf.h"
#include "tests/support/child.h"

using namespace e2e;

namespace {

constexpr int kChannel = 9;

// Writes a record into a channel block and starts the requester itself, as any program could.
// args: channel, client window (hex, or "own" for a window of its own), message base, and
// "forge" to enter itself in the process table as the content daemon's program first, or "broker"
// to own a window titled as the daemon's ("VxWibro").
// Exit code: 0 when the requester ended and the own window heard nothing, 1 when it was told
// something, 10 and up when the attack could not be staged.
HU_CHILD(start_requester) {
    int channel = std::stoi(args.at(0));
    std::uint32_t base = static_cast<std::uint32_t>(std::stoul(args.at(2), nullptr, 0));
    if (args.size() > 3 && args[3] == "forge") wce::kernel::RegisterSelf(kFeedwardenProgram);
    if (args.size() > 3 && args[3] == "broker") {
        RegisterRecorder(u"Impostor");
        if (!MakeWindow(u"Impostor", kFeedwardenWindow, WS_POPUP, RECT{0, 0, 5, 5})) return 14;
    }
    HWND own = nullptr;
    std::uint32_t client = 0;
    if (args.at(1) == "own") {
        RegisterRecorder(u"Starter");
        own = MakeWindow(u"Starter", u"Starter", WS_POPUP, RECT{0, 0, 5, 5});
        client = U32(own);
    } else {
        client = static_cast<std::uint32_t>(std::stoul(args[1], nullptr, 16));
    }
    {
        hu::net::SharedBlock block;
        if (!block.Open(hu::net::ChannelBlockName(channel), kChannelBlockSize)) return 10;
        HANDLE m = CreateMutexW(nullptr, FALSE, hu::net::ChannelMutexName(channel).c_str());
        if (!m || !hu::net::AcquireMutex(m, 5000)) return 11;
        HttpRequestRecord r{};
        r.clientWindow = client;
        r.messageBase = base;
        r.download = 1;
        std::strcpy(r.url, "http://127.0.0.1:1/x");
        r.timeoutMs = 300;
        r.expectedSize = 4;
        std::memcpy(block.Data(), &r, sizeof r);
        ReleaseMutex(m);
        CloseHandle(m);
    }
    std::u16string cmd = wce::FromUtf8(std::to_string(channel));
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(kRequesterProgram, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        return 12;
    CloseHandle(pi.hThread);
    bool ended = PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 20000);
    if (!ended) TerminateProcess(pi.hProcess, 9);
    CloseHandle(pi.hProcess);
    if (!ended) return 13;
    auto told = [&] {
        int n = 0;
        for (auto& s : Log())
            if (own && s.hwnd == own && s.msg >= base && s.msg <= base + 2) ++n;
        return n;
    };
    // What the requester posted before it ended is on its way: a while longer for an answer to
    // its own window (a refused one has none).
    Pump(200);
    for (int i = 0; own && i < 20 && told() == 0; ++i) Pump(100);
    return told() ? 1 : 0;
}

class RequesterOrigin : public Daemons {
protected:
    // Runs the starter while this process serves its messages; its exit code.
    int RunStarter(const std::vector<std::string>& args) {
        hu::ChildProcess child = hu::StartChild("start_requester", args);
        int status = -1;
        bool ended = PumpUntil([&] { return ::waitpid(child.pid, &status, WNOHANG) == child.pid; }, 30000);
        if (!ended) {
            child.Kill();
            child.Wait();
            return -1;
        }
        Pump(300);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The requesters' refusal lines so far.
    static std::vector<std::string> Refusals() {
        std::ifstream f(wce::SystemDir() + "/log/HTTP.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(f, line);)
            if (line.find("refused") != std::string::npos) out.push_back(line);
        return out;
    }
    static std::string Hex(HWND w) {
        std::ostringstream s;
        s << std::hex << U32(w);
        return s.str();
    }
};

TEST_F(RequesterOrigin, OnlyTheDaemonOrTheWindowsOwnerIsAnswered) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int want;             // the starter's exit code
        const char* refusal;  // in the requester's log line, or nullptr when it is answered
    } cases[] = {
        {"a client window of another process, the starter forging the daemon's program in the process table",
         {std::to_string(kChannel), Hex(client_), "0x4100", "forge"}, 0, "not the content daemon"},
        {"message base 0x10 on the starter's own window (M would be WM_CLOSE)",
         {std::to_string(kChannel), "own", "0x10"}, 0, "message"},
        {"a starter that owns a window titled as the daemon's, but is not the daemon's program",
         {std::to_string(kChannel), Hex(client_), "0x4100", "broker"}, 0, "not the content daemon"},
        {"a starter that owns neither the daemon's window nor the client window",
         {std::to_string(kChannel), Hex(client_), "0x4100"}, 0, "not the content daemon"},
        // The harness sees an answer when there is one: the starter's own window, a usable base.
        {"the starter's own window", {std::to_string(kChannel), "own", "0x4200"}, 1, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        std::size_t before = Refusals().size();
        EXPECT_EQ(RunStarter(c.args), c.want);
        // The victim, a window of this process, heard nothing and still exists.
        for (auto& s : Log()) EXPECT_NE(s.hwnd, client_) << "message " << s.msg;
        EXPECT_TRUE(IsWindow(client_));
        auto lines = Refusals();
        if (c.refusal) {
            EXPECT_EQ(lines.size(), before + 1);
            if (lines.size() > before) {
                EXPECT_NE(lines.back().find(c.refusal), std::string::npos) << lines.back();
            }
        } else {
            EXPECT_EQ(lines.size(), before);
        }
    }

    // The way through the content daemon still works for a client of another process.
    nettest::TestServer srv([](const nettest::HttpRequest&, nettest::Conn& c) {
        c.Send(nettest::Response(200, "fine"));
    });
    auto r = Record("http://127.0.0.1:" + std::to_string(srv.Port()) + "/ok");
    r.expectedSize = 4;
    ASSERT_EQ(Send(r), 1);
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (auto& s : ToClient(kBase))
                if ((s.msg == kBase && s.lp == 0) || s.msg == kBase + 2) return true;
            return false;
        },
        15000));
    auto msgs = ToClient(kBase);
    EXPECT_EQ(msgs.front().lp, 1);  // started
    EXPECT_EQ(msgs.back().msg, kBase);
    EXPECT_EQ(msgs.back().lp, 0);  // finished
}

TEST_F(RequesterOrigin, AServerThatNeverAnswersFreesTheChannelWithinTheRequestsTimeOut) {
    nettest::TestServer silent([](const nettest::HttpRequest&, nettest::Conn& c) { c.Sleep(600000); });
    constexpr DWORD kTimeoutMs = 300;
    struct Case {
        const char* name;
        std::uint32_t expectedSize;
        std::uint32_t sizeQueries;  // tries of the size query before the download
    } cases[] = {
        {"size asked first", 0, 3},
        {"size given", 100, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        auto r = Record("http://127.0.0.1:" + std::to_string(silent.Port()) + "/never");
        r.timeoutMs = kTimeoutMs;
        r.retries = 0;  // two attempts
        r.expectedSize = c.expectedSize;
        {
            hu::net::SharedBlock block;
            ASSERT_TRUE(block.Open(hu::net::ChannelBlockName(kChannel), kChannelBlockSize));
            std::memcpy(block.Data(), &r, sizeof r);
        }
        // The documented worst case: (size queries + attempts) x 5 sends x the time-out.
        const DWORD bound = (c.sizeQueries + 2) * 5 * kTimeoutMs;
        std::u16string cmd = wce::FromUtf8(std::to_string(kChannel));
        PROCESS_INFORMATION pi{};
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(CreateProcessW(kRequesterProgram, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                                   &pi));
        CloseHandle(pi.hThread);
        bool ended = PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; },
                               static_cast<int>(2 * bound + 5000));
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        if (!ended) TerminateProcess(pi.hProcess, 9);
        CloseHandle(pi.hProcess);
        EXPECT_TRUE(ended) << "the requester still held the channel after " << ms << " ms (bound " << bound << " ms)";
        PumpUntil([&] {
            auto m = ToClient(kBase);
            return !m.empty() && m.back().msg == kBase + 2;
        });
        auto msgs = ToClient(kBase);
        ASSERT_FALSE(msgs.empty());
        EXPECT_EQ(msgs.back().msg, kBase + 2);
        EXPECT_EQ(msgs.back().wp, kErrOpenOrSize);
        // The channel is free for the next request.
        HANDLE m = CreateMutexW(nullptr, FALSE, hu::net::ChannelMutexName(kChannel).c_str());
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        ReleaseMutex(m);
        CloseHandle(m);
    }
}

}  // namespace
