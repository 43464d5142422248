// The verbose-log switch: off at start, on for the rest of the run once DoSDProc has found
// "\SDMMC\ShowLaunRetail.txt".
#include <atomic>

#include "launcher/LauncherDefs.h"

namespace {
std::atomic<bool> g_verbose{false};
}

bool LaunVerboseLog() { return g_verbose.load(std::memory_order_relaxed); }

void SetLaunVerboseLog(bool on) { g_verbose.store(on, std::memory_order_relaxed); }
