// The benchmarks' shared helpers (see bench_support.h).
#include "bench/bench_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

std::vector<double> InChild(const std::function<std::vector<double>()>& fn) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::vector<double> out = fn();
        // The doubles cross as raw bytes. A short write gives exit status 1, and _exit skips the
        // exit handlers and stdio buffers inherited from the parent.
        const ssize_t n = ::write(fds[1], out.data(), out.size() * sizeof(double));
        ::_exit(n == static_cast<ssize_t>(out.size() * sizeof(double)) ? 0 : 1);
    }
    ::close(fds[1]);
    // Read to end of file before waiting: a child whose results overfill the pipe would block in
    // write while the parent waited for it.
    std::vector<double> out;
    double v;
    while (::read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) out.push_back(v);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::vector<double>{};
}

double UssMb(pid_t pid, bool dirtyOnly) {
    std::ifstream f(pid == 0 ? std::string("/proc/self/smaps_rollup") : "/proc/" + std::to_string(pid) + "/smaps_rollup");
    double kb = 0;
    // With 512 kB clean and 1536 kB dirty the result is 2 MB, or 1.5 MB with dirtyOnly.
    for (std::string line; std::getline(f, line);)
        if ((!dirtyOnly && line.rfind("Private_Clean:", 0) == 0) || line.rfind("Private_Dirty:", 0) == 0)
            kb += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    return kb / 1024.0;
}

long StatusKb(pid_t pid, const char* field) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    const std::size_t n = std::strlen(field);
    // The colon must follow the name directly, so VmRSS matches but a mere prefix such as VmR does
    // not.
    for (std::string line; std::getline(f, line);)
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

double LoadAverage() {
    double load[1];
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

void CountLoad(benchmark::State& state) {
    const double now = LoadAverage();
    auto it = state.counters.find("load");
    // The first call stores even a -1; later calls can only raise it.
    if (it == state.counters.end() || it->second.value < now) state.counters["load"] = now;
}

double Median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    // An even count takes the upper middle: {4, 1, 3, 2} gives index 2, so 3 rather than 2.5.
    const auto mid = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), mid, samples.end());
    return *mid;
}

std::string MakeDeviceRoot(const char* pattern) {
    std::string root = (std::filesystem::temp_directory_path() / pattern).string();
    // mkdtemp replaces the trailing XXXXXX inside root itself, so the path exported next is the
    // created folder.
    if (!::mkdtemp(root.data())) return {};
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    return root;
}

std::filesystem::path ExecutableDir() {
    char self[4096] = {};
    // readlink adds no terminator, so its count sets the length; on failure the path is empty.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return std::filesystem::path(std::string(self, n > 0 ? static_cast<std::size_t>(n) : 0)).parent_path();
}

}  // namespace bench
