// Mangled media through the kit (which has no parser of its own): files cut short and files with
// bytes flipped, of every container the card may hold, inspected, opened and played. Each must end
// (an end, an error event with state 1, or a negative result) within a bounded time, never crash.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/media/runtime.h"
#include "platform/media/tests/media_support.h"

namespace fs = std::filesystem;
using namespace mediatest;

namespace {

struct Base {
    const char* name;
    const char* args;
};
const Base kBases[] = {
    {"m/base.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=0.6 -f lavfi -i sine=duration=0.6 "
                   "-c:v libx264 -preset ultrafast -g 5 -c:a aac -shortest -movflags +faststart"},
    {"m/base.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=0.6 -f lavfi -i sine=duration=0.6 "
                   "-c:v libx264 -preset ultrafast -g 5 -c:a libmp3lame -shortest -f matroska"},
    {"m/base.mpg", "-f lavfi -i testsrc2=size=352x240:rate=25:duration=0.6 -f lavfi -i sine=duration=0.6 "
                   "-c:v mpeg2video -c:a mp2 -shortest -f mpeg"},
    {"m/base.avi", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=0.6 -f lavfi -i sine=duration=0.6 "
                   "-c:v mpeg4 -vtag XVID -c:a libmp3lame -shortest -f avi"},
    {"m/base.m4a", "-f lavfi -i sine=duration=0.6 -c:a aac -f ipod"},
};

// The variants of one base file: cut to a half and to a tenth, and a copy with 24 bytes flipped
// (a fixed seed, so a failure can be repeated).
std::vector<std::u16string> Mangle(const Base& b, std::mt19937& rng) {
    std::u16string base = Make(b.name, b.args);
    std::string host = HostOf(base);
    std::ifstream in(host, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::u16string> out;
    auto write = [&](const std::string& suffix, const std::string& data) {
        std::string name = std::string(b.name) + suffix + fs::path(b.name).extension().string();
        std::ofstream(CardDir() + "/" + name, std::ios::binary) << data;
        out.push_back(Dev(name));
    };
    write(".half", bytes.substr(0, bytes.size() / 2));
    write(".tenth", bytes.substr(0, bytes.size() / 10));
    std::string flipped = bytes;
    for (int i = 0; i < 24; ++i) flipped[rng() % flipped.size()] ^= static_cast<char>(1u << (rng() % 8));
    write(".flip", flipped);
    return out;
}

class Mangled : public MediaSuite {
protected:
    Kit kit;
};

TEST_F(Mangled, CutAndFlippedFilesEndWithinBoundedTime) {
    LimitSetting deviceLimits(nullptr);  // this suite's processes otherwise get a minute
    std::mt19937 rng(20240611);
    std::vector<std::u16string> files;
    for (const Base& b : kBases) {
        auto v = Mangle(b, rng);
        files.insert(files.end(), v.begin(), v.end());
    }

    // Inspection, several at once: each answers within its time (8 s), and the stopping of a
    // discovery that ran out of it takes the loaded machine's time, not a stuck one's.
    wce::media::WaitWarmUp();  // the process's one-time start-up is no inspection's time
    {
        std::vector<std::thread> threads;
        std::vector<int> ok(files.size(), 0);
        for (std::size_t i = 0; i < files.size(); ++i)
            threads.emplace_back([&, i] {
                ICSRInspector* insp = nullptr;
                if (FAILED(kit.factory->CreateInspector(&insp))) return;
                auto t0 = std::chrono::steady_clock::now();
                HRESULT hr = insp->Open(files[i].c_str(), 1);
                if (SUCCEEDED(hr)) hr = insp->Wait(8000, nullptr);
                ICSRStream* stream = nullptr;
                ICSRCaps* caps = nullptr;
                if (SUCCEEDED(hr) && SUCCEEDED(insp->QueryInterface(IID_ICSRStream, reinterpret_cast<void**>(&stream)))) {
                    if (SUCCEEDED(stream->GetCaps(CSR_CAPS_VIDEO, &caps))) {
                        DWORD type, size = 0;
                        caps->GetField(u"width", &type, nullptr, &size);
                        caps->Release();
                    }
                    stream->Release();
                }
                insp->Release();
                ok[i] = std::chrono::steady_clock::now() - t0 < std::chrono::seconds(8 + 30) ? 1 : 0;
            });
        for (auto& t : threads) t.join();
        for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ok[i], 1) << wce::ToUtf8(files[i]);
    }

    // Playing, five at once, with a shown window so that video is decoded too. A file that prerolls
    // for ever ends by the device's limit of 8 s.
    EventSink screen(kit.factory, RECT{0, 0, 320, 240}, true);
    for (std::size_t first = 0; first < files.size(); first += 5) {
        std::vector<std::unique_ptr<EventSink>> sinks;
        std::vector<std::unique_ptr<TestPlayer>> players;
        std::vector<HRESULT> opened;
        for (std::size_t i = first; i < std::min(files.size(), first + 5); ++i) {
            sinks.push_back(std::make_unique<EventSink>(kit.factory));
            players.push_back(std::make_unique<TestPlayer>(kit.factory, *sinks.back(), screen.hwnd()));
            opened.push_back(players.back()->player->Open(files[i].c_str()));
            if (SUCCEEDED(opened.back())) players.back()->player->Play();
        }
        auto over = [&](std::size_t k) {
            return FAILED(opened[k]) || sinks[k]->HasType(CSR_EVENT_END) || sinks[k]->HasType(CSR_EVENT_ERROR);
        };
        screen.Until([&] {
            for (std::size_t k = 0; k < players.size(); ++k)
                if (!over(k)) return false;
            return true;
        });
        for (std::size_t k = 0; k < players.size(); ++k) {
            SCOPED_TRACE(wce::ToUtf8(files[first + k]));
            EXPECT_TRUE(over(k)) << sinks[k]->Text();
            if (sinks[k]->HasType(CSR_EVENT_ERROR)) {
                EXPECT_EQ(players[k]->player->GetState(), CSR_STATE_IDLE);
            }
        }
        players.clear();  // joins every bus thread
    }
}

}  // namespace
