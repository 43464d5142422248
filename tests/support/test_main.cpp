// Test main: each test process runs against a fresh device root and temporary folder of its own
// (::testing::TempDir()), both removed at the end: suites of two builds run side by side never share
// a file. Whatever the tests started and left running is ended with them, also when they crash.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/process_guard.h"

namespace wce {
void ShutdownDeviceRootForTests();
}

int main(int argc, char** argv) {
    // A re-executed copy of this binary acting as a helper process keeps its parent's root (and may
    // start helpers of its own).
    hu::SetSelfPath(argv[0]);
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return hu::RunChild(argc, argv);
    // Started through the device's CreateProcessW, the child gets its words as one command line.
    if (argc == 2 && std::strncmp(argv[1], "--child ", 8) == 0) {
        std::vector<std::string> words;
        std::string line = argv[1], w;
        for (char c : line) {
            if (c == ' ') {
                if (!w.empty()) words.push_back(w);
                w.clear();
            } else {
                w += c;
            }
        }
        if (!w.empty()) words.push_back(w);
        std::vector<char*> args = {argv[0]};
        for (auto& x : words) args.push_back(x.data());
        args.push_back(nullptr);
        return hu::RunChild(static_cast<int>(args.size()) - 1, args.data());
    }

    std::string tmpl = (std::filesystem::temp_directory_path() / "hu-root-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 99;
    setenv("DEVICE_ROOT", tmpl.c_str(), 1);
    std::string tmp = (std::filesystem::temp_directory_path() / "hu-tmp-XXXXXX").string();
    if (!mkdtemp(tmp.data())) return 99;
    setenv("TEST_TMPDIR", (tmp + "/").c_str(), 1);
    hu::test::StartProcessGuard({tmpl, tmp});
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    hu::test::EndLeftovers("left running by the tests");
    wce::ShutdownDeviceRootForTests();
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    std::filesystem::remove_all(tmp, ec);
    return rc;
}
