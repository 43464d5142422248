// The broadcast play graph on its own: a television stream plays in the graph's helper process
// through the small decoders, with neither the large codec library nor the plugins of file playback
// mapped there and no plugin at all in the caller's process; the helper ends with the graph, and a
// helper that ends on its own is told as an error, not a hang.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/broadcast.h"
#include "platform/media/broadcast_host.h"
#include "platform/media/tests/media_support.h"
#include "tests/support/mapped_library.h"

using namespace mediatest;

namespace {

// The graph processes this test process started.
std::vector<pid_t> Helpers() { return testsupport::ChildProcesses(::getpid(), "broadcast-host"); }

// Waits for the next event of `graph`, up to a hang guard; 0 when none came.
long NextEvent(wce::media::BroadcastGraph& graph) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(600);  // a hang guard only
    while (std::chrono::steady_clock::now() < guard) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (graph.GetEvent(&code, &p1, &p2, 0) == S_OK) return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

class BroadcastGraphTest : public MediaSuite {};

}  // namespace

TEST_F(BroadcastGraphTest, TelevisionPlaysWithTheDecodersItNeedsOnly) {
    // A T-DMB-like service: H.264 baseline and AAC in a transport stream.
    const std::u16string ts = Make("Broadcast/tv.ts",
                                   "-f lavfi -i testsrc2=size=320x240:rate=15:duration=2 -f lavfi -i "
                                   "sine=frequency=440:duration=2 -c:v libx264 -profile:v baseline -preset ultrafast "
                                   "-pix_fmt yuv420p -c:a aac -b:a 64k -ac 1 -ar 48000 -shortest -f mpegts");
    ASSERT_FALSE(ts.empty());
    std::ifstream in(HostOf(ts), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 188u);

    auto graph = wce::media::BroadcastGraph::Create(2);
    ASSERT_TRUE(graph);
    ASSERT_EQ(graph->Run(), S_OK);
    for (std::size_t at = 0; at < bytes.size(); at += 188 * 7) {
        const std::size_t n = std::min<std::size_t>(188 * 7, bytes.size() - at);
        ASSERT_EQ(graph->Deliver(reinterpret_cast<const BYTE*>(bytes.data() + at), static_cast<DWORD>(n)), S_OK);
    }
    bool video = false, audio = false, failed = false;
    while (!(video && audio) && !failed) {
        const long code = NextEvent(*graph);
        if (code == 0) break;
        video = video || code == wce::media::kEcVideoStarted;
        audio = audio || code == wce::media::kEcAudioStarted;
        failed = code == wce::media::kEcErrorAbort;
    }
    EXPECT_FALSE(failed);
    EXPECT_TRUE(video);
    EXPECT_TRUE(audio);
    int w = 0, h = 0;
    graph->VideoSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    const std::vector<pid_t> helpers = Helpers();
    ASSERT_EQ(helpers.size(), 1u);
    const std::string helper = std::to_string(helpers[0]);
    EXPECT_TRUE(testsupport::LibraryMappedIn(helper, "/libgstopenh264.so"));
    // The large codec library, and the demuxers the playback warm-up would have loaded.
    for (const char* library : {"libgstlibav", "libavcodec", "libgstmatroska", "libgstisomp4"}) {
        SCOPED_TRACE(library);
        EXPECT_FALSE(testsupport::LibraryMappedIn(helper, library));
    }
    // The caller's process loads no plugin at all.
    EXPECT_FALSE(testsupport::LibraryMapped("/gstreamer-1.0/"));
    EXPECT_EQ(graph->Stop(), S_OK);
    graph.reset();
    // The graph's process ended with it, and was waited for.
    EXPECT_TRUE(Helpers().empty());
    EXPECT_NE(::kill(helpers[0], 0), 0);
}

TEST_F(BroadcastGraphTest, AGraphWhoseProcessEndsReportsAnErrorAndFailsItsCalls) {
    auto graph = wce::media::BroadcastGraph::Create(1);
    ASSERT_TRUE(graph);
    const std::vector<pid_t> helpers = Helpers();
    ASSERT_EQ(helpers.size(), 1u);
    ASSERT_EQ(graph->Run(), S_OK);
    ASSERT_EQ(::kill(helpers[0], SIGKILL), 0);
    EXPECT_EQ(NextEvent(*graph), wce::media::kEcErrorAbort);
    int state = -1;
    EXPECT_EQ(graph->GetState(10, &state), E_FAIL);
    EXPECT_EQ(state, wce::media::kGraphStopped);
    EXPECT_EQ(graph->Stop(), E_FAIL);
    WCHAR label[128];
    EXPECT_EQ(graph->GetDLS(label), E_FAIL);
    EXPECT_EQ(graph->FramesShown(), 0u);
    const BYTE bytes[4] = {0xFF, 0xFD, 0x94, 0x04};
    EXPECT_EQ(graph->Deliver(bytes, sizeof bytes), E_FAIL);
    graph.reset();  // returns: the ended process is waited for
    EXPECT_TRUE(Helpers().empty());
}

// The helper itself against requests no player sends: it answers its graph's state, then ends at
// a malformed request, and ends when the player's side closes.
TEST_F(BroadcastGraphTest, TheGraphsProcessEndsAtAMalformedRequest) {
    using wce::media::broadcastwire::Op;
    const std::string path = wce::media::BroadcastHostPath();
    struct Case {
        const char* what;
        Op op;
        std::vector<std::uint8_t> payload;
        int status;
    };
    const Case cases[] = {
        {"an unknown request", static_cast<Op>(999), {}, 2},
        {"a request with too few bytes", Op::kGetState, {1, 0}, 2},
        {"a request with bytes too many", Op::kRun, {0}, 2},
        {"a slideshow asked larger than its buffer", Op::kGetSls, {0xFF, 0xFF, 0xFF, 0x7F}, 2},
        {"the player's side closed", Op::kReady, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
        const char* argv[] = {path.c_str(), "--fd", "3", "--mode", "1", nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, path.c_str(), &fa, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        wce::media::broadcastwire::FrameHeader h{};
        std::vector<std::uint8_t> payload;
        ASSERT_TRUE(wce::media::broadcastwire::ReadFrame(fds[0], &h, &payload));
        ASSERT_EQ(static_cast<Op>(h.op), Op::kReady);
        const std::uint32_t timeout = 0;
        ASSERT_TRUE(wce::media::broadcastwire::WriteFrame(fds[0], Op::kGetState, &timeout, sizeof timeout));
        ASSERT_TRUE(wce::media::broadcastwire::ReadFrame(fds[0], &h, &payload));
        EXPECT_EQ(static_cast<Op>(h.op), Op::kReply);
        EXPECT_EQ(payload.size(), 8u);  // S_OK and the state
        if (c.op == Op::kReady) ::shutdown(fds[0], SHUT_WR);
        else ASSERT_TRUE(wce::media::broadcastwire::WriteFrame(fds[0], c.op, c.payload.data(), c.payload.size()));
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        ::close(fds[0]);
    }
}
