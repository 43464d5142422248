// Helper processes for cross-process tests: the test binary re-executes itself as a named child.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hu {

using ChildFn = std::function<int(const std::vector<std::string>& args)>;

// Registers a child entry point under a name (use at namespace scope through HU_CHILD).
bool RegisterChild(const std::string& name, ChildFn fn);

struct ChildProcess {
    int pid = -1;
    // Waits for the child and returns its exit status (exit code, or 128 + signal).
    int Wait();
    void Kill();  // SIGKILL
};

// Starts this test binary as the named child with extra arguments; the device root is inherited.
ChildProcess StartChild(const std::string& name, const std::vector<std::string>& args = {});

int RunChild(int argc, char** argv);
void SetSelfPath(const char* argv0);

}  // namespace hu

#define HU_CHILD(name)                                                         \
    static int hu_child_##name(const std::vector<std::string>& args);         \
    static const bool hu_child_reg_##name = hu::RegisterChild(#name, hu_child_##name); \
    static int hu_child_##name([[maybe_unused]] const std::vector<std::string>& args)
