// Fuzz target: the window server's frame parser and requests. The input is what one program writes
// after its Hello and its first window: it is split into frames, each checked and carried out, then
// the program is dropped. The server (kept across inputs, as building one costs more than most
// inputs) also serves a second program with a window, so posts, sends and channels have somewhere
// to go.
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/windowing/display/display.h"
#include "platform/windowing/server/state.h"

namespace {

std::string gRoot;

void Init() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hu-fuzz-wm-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) ::abort();
    gRoot = tmpl;
    ::setenv("DEVICE_ROOT", gRoot.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(gRoot, ec);
    });
}

std::vector<std::uint8_t> Frame(std::uint16_t type, std::uint32_t seq, const wce::wm::Writer& w) {
    wce::wm::FrameHeader h{static_cast<std::uint32_t>(w.buf.size()), type, 0, seq};
    std::vector<std::uint8_t> out(sizeof h + w.buf.size());
    std::memcpy(out.data(), &h, sizeof h);
    if (!w.buf.empty()) std::memcpy(out.data() + sizeof h, w.buf.data(), w.buf.size());
    return out;
}

// Hello and one visible top-level window of thread 1.
void Greet(wce::wm::server::Server& s, int client) {
    using namespace wce::wm;
    Writer hello;
    hello.U32(static_cast<std::uint32_t>(::getpid()));
    hello.U64(0);
    auto f = Frame(Hello, 1, hello);
    s.Feed(client, f.data(), f.size());
    Writer create;
    for (std::uint32_t v : {0u, 0u, 0x90000000u /* WS_POPUP | WS_VISIBLE */, 0u}) create.U32(v);
    create.Rect(RECT{0, 0, 100, 100});
    for (std::uint32_t v : {1u, 0u, 1u}) create.U32(v);
    create.Text(u"Class");
    create.Text(u"Title");
    f = Frame(Create, 2, create);
    s.Feed(client, f.data(), f.size());
}

struct World {
    wce::wm::server::Server server{wce::display::CreateDisplay("headless")};
    int other = 0;
    int otherEnd = -1;  // the second program's side, read out after each input
};

World& TheWorld() {
    static World* w = [] {
        Init();
        auto* world = new World;
        int b[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, b) != 0) ::abort();
        world->other = world->server.Adopt(b[0], static_cast<std::uint32_t>(::getpid()));
        world->otherEnd = b[1];
        Greet(world->server, world->other);
        return world;
    }();
    return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = TheWorld();
    int a[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, a) != 0) return 0;
    int fuzzed = w.server.Adopt(a[0], static_cast<std::uint32_t>(::getpid()));
    Greet(w.server, fuzzed);
    w.server.Feed(fuzzed, data, size);
    w.server.Disconnect(fuzzed);
    w.server.EndRound();
    ::close(a[1]);
    char buf[65536];
    while (::read(w.otherEnd, buf, sizeof buf) > 0) {
    }
    return 0;
}
