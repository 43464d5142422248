// The kernel debug print: text to stderr and to the program's log file under the device root.
#include "platform/core/debug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/core/utf.h"
#include "platform/core/wstr.h"

namespace {

struct Logger {
    std::mutex mu;
    bool opened = false;
    int fd = -1;
    bool atLineStart = true;
};

// Never destroyed: programs may print from threads still running at exit.
Logger& Log() {
    static Logger* log = new Logger;
    return *log;
}

thread_local bool t_inLog = false;
std::atomic<bool> g_toStderr{true};

std::string ProgramName() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string name = n > 0 ? std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).filename().string()
                             : std::string();
    // A program started from a private image: named by the device path it was started as, its first
    // word.
    if (name.rfind("memfd:", 0) == 0) {
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        std::string first;
        std::getline(cmdline, first, '\0');
        name = first.substr(first.find_last_of('\\') == std::string::npos ? 0 : first.find_last_of('\\') + 1);
    }
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name.empty() ? "program" : name;
}

void WriteAll(int fd, const std::string& s) {
    std::size_t off = 0;
    while (off < s.size()) {
        ssize_t n = write(fd, s.data() + off, s.size() - off);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        off += static_cast<std::size_t>(n);
    }
}

// Removes ANSI escape sequences (CSI "ESC [ ... final" and two-byte "ESC x").
std::string StripEscapes(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\x1b') {
            out += s[i];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < s.size() && (static_cast<unsigned char>(s[j]) < 0x40 || static_cast<unsigned char>(s[j]) > 0x7E))
                ++j;
            i = j;  // skips the final byte too (or runs off the end)
        } else if (i + 1 < s.size()) {
            ++i;
        }
    }
    return out;
}

std::string Stamp() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u ", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return buf;
}

void Emit(std::u16string_view text) {
    if (text.empty()) return;
    std::string utf8 = wce::ToUtf8(text);
    std::string s;
    s.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;  // CR LF -> LF
        s += utf8[i];
    }
    const bool toStderr = g_toStderr.load(std::memory_order_relaxed);
    if (t_inLog) {  // printing from inside the logger (the clock's own code): stderr only
        if (toStderr) WriteAll(2, s);
        return;
    }
    t_inLog = true;
    Logger& log = Log();
    std::lock_guard<std::mutex> lock(log.mu);
    if (toStderr) WriteAll(2, s);
    if (!log.opened) {
        log.opened = true;
        // Only the log's own folder is made: a root removed meanwhile is not made again for a line.
        if (!wce::RootRemoved()) ::mkdir((wce::SystemDir() + "/log").c_str(), 0755);
        log.fd = open(wce::DebugLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (log.fd >= 0) {
        std::string plain = StripEscapes(s);
        std::string line;
        std::string stamp = Stamp();
        for (char c : plain) {
            if (log.atLineStart) line += stamp;
            line += c;
            log.atLineStart = (c == '\n');
        }
        WriteAll(log.fd, line);
    }
    t_inLog = false;
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) { Emit(wce::U16View(text)); }

void NKDbgPrintfW(LPCWSTR fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::u16string s = wce::FormatV(fmt, ap);
    va_end(ap);
    Emit(s);
}

namespace wce {

void SetDebugToStderr(bool on) { g_toStderr.store(on, std::memory_order_relaxed); }

const std::string& DebugLogPath() {
    static const std::string path = SystemDir() + "/log/" + ProgramName() + ".log";
    return path;
}

}  // namespace wce
