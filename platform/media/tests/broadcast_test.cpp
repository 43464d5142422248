// The broadcast play graph on its own: a television stream plays through the small decoders and
// leaves neither the large codec library nor the plugins of file playback mapped in the process.
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/broadcast.h"
#include "platform/media/runtime.h"
#include "platform/media/tests/media_support.h"
#include "tests/support/mapped_library.h"

using namespace mediatest;

namespace {

bool Mapped(const char* library) { return testsupport::LibraryMapped(library); }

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
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(600);  // a hang guard only
    while (!(video && audio) && !failed && std::chrono::steady_clock::now() < guard) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (graph->GetEvent(&code, &p1, &p2, 0) != S_OK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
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
    // The large codec library, and the demuxers the playback warm-up would have loaded.
    for (const char* library : {"libgstlibav", "libavcodec", "libgstmatroska", "libgstisomp4"}) {
        SCOPED_TRACE(library);
        EXPECT_FALSE(Mapped(library));
    }
    EXPECT_EQ(graph->Stop(), S_OK);
    graph.reset();
    wce::media::WaitWarmUp();  // none was started: returns at once
}
