// The capture input's shared state (see capture_input.h).
#include "platform/devices/capture_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"
#include "platform/devices/device_block.h"

namespace wce::dev {
namespace {

// Keeps one fixed-size record in a file that is mapped shared, so a source chosen in one process
// is seen by another using the same system directory. Map() sets the mapping up on first use, and
// the functions that need the record call it before they take the kernel lock. SetCaptureSource
// fills the source fields, PublishCapturePort the port fields, and CaptureStateText prints a copy
// of both. CaptureSignal stands apart and reads the driver block instead.
constexpr std::uint32_t kMagic = 0x50414356u;  // "VCAP"
constexpr std::uint32_t kVersion = 1;
constexpr int kPathMax = 260;

// This is the byte layout of the file: 16 + 520 + 40 = 576 bytes. A changed layout needs a new
// kVersion, so that Map() clears records written with the old one.
struct CaptureBlock {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t sourceKind;
    std::uint32_t sourceChanges;
    char16_t file[kPathMax];
    std::int32_t portPid;
    std::uint32_t portRunning;
    // Start time of the process in portPid. The pair tells the publisher from a later process that
    // was given the same pid.
    std::uint64_t portStart;
    std::int32_t overlay[4];  // x, y, width, height
    std::uint32_t frames;
    std::uint32_t reserved;
};
static_assert(sizeof(CaptureBlock) == 16 + kPathMax * 2 + 40);

CaptureBlock* g_block = nullptr;
CaptureBlock g_fallback{};  // when the file cannot be mapped: this process alone
std::once_flag g_once;

// Call it without the kernel lock held: the first call takes that lock inside call_once, so a
// thread that waited here with the lock would block the one doing the setup.
CaptureBlock* Map() {
    std::call_once(g_once, [] {
        const std::string path = SystemDir() + "/capture.state";
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            struct stat st {};
            ::fstat(fd, &st);
            // A new file has size 0 and must grow before use, since touching a mapped page beyond
            // the end of the file raises SIGBUS.
            if (static_cast<std::size_t>(st.st_size) == sizeof(CaptureBlock) || ::ftruncate(fd, sizeof(CaptureBlock)) == 0) {
                void* p = ::mmap(nullptr, sizeof(CaptureBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (p != MAP_FAILED) g_block = static_cast<CaptureBlock*>(p);
            }
            ::close(fd);
        }
        if (!g_block) {
            std::fprintf(stderr, "[CAPTURE] %s cannot be mapped; the state stays in this process\n", path.c_str());
            g_block = &g_fallback;
        }
        kernel::Lock lock;
        // A new file reads as zeros and fails this test. Under the lock only the first process
        // clears it; the next finds the magic and keeps the state.
        if (g_block->magic != kMagic || g_block->version != kVersion) {
            std::memset(static_cast<void*>(g_block), 0, sizeof(CaptureBlock));
            g_block->version = kVersion;
            g_block->magic = kMagic;
        }
    });
    return g_block;
}

}  // namespace

std::uint32_t CaptureSignal() {
    kernel::Lock lock;
    return Block()->avSignal;
}

CaptureSource GetCaptureSource() {
    CaptureBlock* b = Map();
    kernel::Lock lock;
    CaptureSource s;
    // Values other than 1 count as the test pattern, which is also what a cleared record gives.
    s.kind = b->sourceKind == 1 ? CaptureSourceKind::File : CaptureSourceKind::Test;
    if (s.kind == CaptureSourceKind::File) {
        std::size_t n = 0;
        while (n < kPathMax && b->file[n]) ++n;
        s.file.assign(b->file, n);
    }
    return s;
}

// The limit of 259 characters leaves room for the terminating zero in the record. An embedded zero
// is refused because GetCaptureSource would read the name back cut short there.
static bool PlainName(const std::u16string& name) {
    return !name.empty() && name.size() < kPathMax && name != u"." && name != u".." &&
           name.find_first_of(u"/\\") == std::u16string::npos && name.find(u'\0') == std::u16string::npos;
}

std::string CaptureFileHostPath(const std::u16string& name) {
    if (!PlainName(name)) return {};
    return SystemDir() + "/capture/" + wce::ToUtf8(name);
}

BOOL SetCaptureSource(const CaptureSource& source) {
    if (source.kind == CaptureSourceKind::File && !PlainName(source.file)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CaptureBlock* b = Map();
    kernel::Lock lock;
    b->sourceKind = static_cast<std::uint32_t>(source.kind);
    // Clearing the whole array ends the new name with a zero and leaves no tail of a longer old
    // one.
    std::memset(b->file, 0, sizeof b->file);
    if (source.kind == CaptureSourceKind::File) std::memcpy(b->file, source.file.data(), source.file.size() * 2);
    ++b->sourceChanges;
    return TRUE;
}

void PublishCapturePort(bool running, const RECT& overlay, std::uint32_t frames) {
    CaptureBlock* b = Map();
    const int pid = static_cast<int>(GetCurrentProcessId());
    kernel::Lock lock;
    b->portPid = pid;
    b->portStart = kernel::SelfStartTime();
    b->portRunning = running ? 1 : 0;
    b->overlay[0] = overlay.left;
    b->overlay[1] = overlay.top;
    // The record holds sizes, not edges: left 10 and right 330 are stored as width 320.
    b->overlay[2] = overlay.right - overlay.left;
    b->overlay[3] = overlay.bottom - overlay.top;
    b->frames = frames;
}

std::string CaptureStateText() {
    CaptureBlock* b = Map();
    // Works on a copy, so the lock is not held during the process check and the formatting.
    CaptureBlock c;
    {
        kernel::Lock lock;
        std::memcpy(static_cast<void*>(&c), b, sizeof c);
    }
    c.file[kPathMax - 1] = 0;
    // A process that died without publishing a stop leaves portRunning at 1, hence the check. A
    // live process with a stopped port still shows its frame count.
    const bool alive = c.portPid > 0 && kernel::ProcessAlive(c.portPid, c.portStart);
    char line[600];
    std::string s;
    std::snprintf(line, sizeof line, "capture source: %s%s (720x480 at 29.97/s)\n", c.sourceKind == 1 ? "file " : "test pattern",
                  c.sourceKind == 1 ? wce::ToUtf8(c.file).c_str() : "");
    s += line;
    const bool running = alive && c.portRunning;
    std::snprintf(line, sizeof line, "video port: %s, overlay %d,%d,%d,%d, frames shown %u\n", running ? "running" : "stopped",
                  running ? c.overlay[0] : 0, running ? c.overlay[1] : 0, running ? c.overlay[2] : 0,
                  running ? c.overlay[3] : 0, alive ? c.frames : 0u);
    s += line;
    return s;
}

}  // namespace wce::dev
