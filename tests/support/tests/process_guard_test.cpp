// The test support's process guard: what a test binary left running, a booted device among it, is
// ended when the binary ends, normally or by a crash or a kill, and its root is removed; what others
// started is left alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Whether pid is a live process (a zombie counts as ended).
bool Alive(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(f, stat)) return false;
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Processes whose DEVICE_ROOT is root.
std::vector<int> OnRoot(const std::string& root) {
    std::vector<int> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream f(e.path() / "environ", std::ios::binary);
        const std::string env((std::istreambuf_iterator<char>(f)), {});
        if (env.find(std::string("DEVICE_ROOT=") + root + '\0') != std::string::npos && Alive(std::stoi(name)))
            out.push_back(std::stoi(name));
    }
    return out;
}

struct Ended {
    int status = -1;
    std::string output;  // standard output and error, read to their end
};

// Runs the victim binary in the given mode and reads its output to the end: the end comes only
// once its guard, which holds the same output, has finished.
Ended RunVictim(const std::string& mode, const std::string& outFile) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("HU_GUARD_VICTIM=" + mode);
    env.push_back("HU_GUARD_OUT=" + outFile);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    const char* argv[] = {HU_GUARD_VICTIM, nullptr};
    pid_t pid = 0;
    Ended r;
    const int rc = ::posix_spawn(&pid, HU_GUARD_VICTIM, &fa, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) != 0)
            if (n > 0) r.output.append(buf, static_cast<std::size_t>(n));
        ::waitpid(pid, &r.status, 0);
    }
    ::close(fds[0]);
    return r;
}

TEST(ProcessGuard, EndsWhatATestLeftHoweverItEnds) {
    // A process of this test's own, which the victim's guard must leave alone.
    pid_t bystander = 0;
    const char* sleepArgs[] = {"sleep", "600", nullptr};
    ASSERT_EQ(::posix_spawnp(&bystander, "sleep", nullptr, nullptr, const_cast<char**>(sleepArgs), environ), 0);

    struct Row {
        const char* mode;
        bool normalEnd;  // its own clean-up ran
    } rows[] = {
        {"exit", true},
        {"abort", false},
        {"kill", false},
        {"device-kill", false},  // a booted device, and no `devicectl stop`
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        const std::string out = ::testing::TempDir() + "victim-" + row.mode;
        const Ended end = RunVictim(row.mode, out);
        int left = 0;
        std::string root;
        std::ifstream(out) >> left >> root;
        ASSERT_GT(left, 0) << end.output;
        EXPECT_FALSE(Alive(left)) << end.output;
        EXPECT_TRUE(OnRoot(root).empty()) << end.output;
        EXPECT_FALSE(std::filesystem::exists(root)) << end.output;
        EXPECT_NE(end.output.find(row.normalEnd ? "left running by the tests: pid" : "still running when the test binary ended: pid"),
                  std::string::npos)
            << end.output;
        if (!row.normalEnd) {
            EXPECT_TRUE(WIFSIGNALED(end.status)) << end.output;
        }
    }
    EXPECT_TRUE(Alive(bystander));
    ::kill(bystander, SIGKILL);
    ::waitpid(bystander, nullptr, 0);
}

}  // namespace
