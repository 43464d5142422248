// The touch-screen calibration routine, numbered entry point 877 of the core library. Touches reach
// the programs in screen coordinates already, so there is nothing to calibrate: it says so and
// succeeds.
#include "platform/core/debug.h"
#include "platform/core/process.h"

namespace {

BOOL TouchCalibrate() {
    NKDbgPrintfW(u"[TOUCH] calibration requested: touches are in screen coordinates already\r\n");
    return TRUE;
}

const bool g_ordinal = (wce::RegisterCoreOrdinal(877, reinterpret_cast<FARPROC>(&TouchCalibrate)), true);

}  // namespace
