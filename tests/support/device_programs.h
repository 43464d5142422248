// The device's running programs as its process table lists them, for end-to-end tests.
#pragma once

#include <string>

#include "platform/core/kernel.h"

namespace hu::test {

// How many live processes of the device run the program whose device path ends with `fileName`
// ("Infocask.exe"). A process on its way out counts until it has ended: what it holds (a named
// mutex, say) is given back only then.
inline int RunningCopies(const std::u16string& fileName) {
    int n = 0;
    for (const auto& p : wce::kernel::ListProcesses()) {
        const std::u16string& e = p.exePath;
        if (p.exited || e.size() < fileName.size() ||
            e.compare(e.size() - fileName.size(), fileName.size(), fileName) != 0)
            continue;
        if (e.size() > fileName.size() && e[e.size() - fileName.size() - 1] != u'\\') continue;
        n += wce::kernel::ProcessAlive(p.pid, p.startTime) ? 1 : 0;
    }
    return n;
}

}  // namespace hu::test
