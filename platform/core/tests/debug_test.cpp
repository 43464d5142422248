// Debug output: stderr gets the text as written, the program's log gets stamped lines without colours.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/debug.h"
#include "platform/core/devroot.h"

namespace {

std::string ReadLog() {
    std::ifstream in(wce::DebugLogPath());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(DebugOutput, LogLinesAreStampedAndPlain) {
    int x = 7;
    ::testing::internal::CaptureStderr();
    RETAILMSG(1, (TEXT("\033[1;31m[LAUNCHER] x=%d\r\n\033[0m"), x));
    RETAILMSG(0, (TEXT("[LAUNCHER] never\r\n")));
    NKDbgPrintfW(u"[TDMB] %s ", u"채널");
    NKDbgPrintfW(u"part two\r\n");
    OutputDebugStringW(u"[AVIN] plain\r\n");
    OutputDebugStringW(nullptr);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "\033[1;31m[LAUNCHER] x=7\n\033[0m[TDMB] 채널 part two\n[AVIN] plain\n");

    EXPECT_NE(wce::DebugLogPath().find("/.system/log/core_debug_test.log"), std::string::npos);
    std::string log = ReadLog();
    std::regex expected(
        "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[LAUNCHER\\] x=7\n"
        "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[TDMB\\] 채널 part two\n"
        "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[AVIN\\] plain\n");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
    EXPECT_EQ(log.find('\033'), std::string::npos);
    EXPECT_EQ(log.find('\r'), std::string::npos);
}

TEST(DebugOutput, ConcurrentLinesStayWhole) {
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) RETAILMSG(1, (TEXT("[WORKER%d] line %d\r\n"), t, i));
        });
    for (auto& th : threads) th.join();
    ::testing::internal::GetCapturedStderr();
    std::istringstream log(ReadLog());
    std::string line;
    int count = 0;
    std::regex shape("\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[WORKER\\d\\] line \\d+");
    while (std::getline(log, line)) {
        if (line.find("[WORKER") == std::string::npos) continue;
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        ++count;
    }
    EXPECT_EQ(count, 200);
}

// A program whose first line comes after its device root was removed writes it to stderr alone: the
// log does not make the root's folders again (the device's host and watchdog end with their root).
// In a child started afresh, so that its log is not open yet and its root is one of its own.
TEST(DebugOutput, AFirstLineAfterTheRootsRemovalMakesNoRoot) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string before = std::getenv("DEVICE_ROOT") ? std::getenv("DEVICE_ROOT") : "";
    std::string root = (std::filesystem::temp_directory_path() / "hu-debug-root-XXXXXX").string();
    ASSERT_NE(::mkdtemp(root.data()), nullptr);
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    EXPECT_EXIT(
        {
            const bool made = std::filesystem::is_directory(wce::SystemDir());
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
            OutputDebugStringW(u"[HOST] a line after the removal\r\n");
            std::_Exit(made && !std::filesystem::exists(root) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "a line after the removal");
    ::setenv("DEVICE_ROOT", before.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

#ifndef DEBUG
TEST(DebugOutput, DebugMsgIsCompiledOut) {
    int calls = 0;
    [[maybe_unused]] auto count = [&calls] { return ++calls; };
    DEBUGMSG(1, (TEXT("%d"), count()));
    EXPECT_EQ(calls, 0);
}
#endif

}  // namespace
