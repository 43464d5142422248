// The GPS log thread and the two diagnostic records (signal strength and time to first fix),
// with their one-record-per-day keep rule.
#include "launcher/GpsDiagRecords.h"
#include "launcher/LaunFunction.h"
#include "launcher/LauncherFrame.h"

#include "platform/core/debug.h"

DiagWrite DecideCnWrite(const GpsDiagCnRecord* last, const GpsDiagCnRecord& next) {
    // TODO(functions): same calendar day: Keep when the stored average SNR is higher, else
    // Overwrite; otherwise Append.
    (void)last;
    (void)next;
    return DiagWrite::Append;
}

DiagWrite DecideTtffWrite(const GpsDiagTtffRecord* last, const GpsDiagTtffRecord& next) {
    // TODO(functions): same calendar day: Keep when the stored TTFF is shorter, else Overwrite.
    (void)last;
    (void)next;
    return DiagWrite::Append;
}

int CLaunFunction::StartGPSLog() {
    // TODO(functions): the GPS log thread, created suspended.
    return 0;
}

void CLaunFunction::ResumeGPSLog() {
    // TODO(functions): resume unless both records are written or it runs.
}

void CLaunFunction::SuspendGPSLog() {
    // TODO(functions): suspend unless both records are written or it is suspended.
}

void CLaunFunction::EndGPSLog() {
    // TODO(functions): exit flag, resume, wait.
}

UINT CLaunFunction::ThreadGPSLogProc(LPVOID frame) {
    // TODO(functions): baseCN0, first-signal tick, TTFF and timer 80, the signal record after 5 min.
    (void)frame;
    return 0;
}

int CLaunFunction::WriteGPSLog(int average, int maximum) {
    // TODO(functions): "DIAG_GPS_CN.vxr" by the keep rule (the folder must exist).
    (void)average;
    (void)maximum;
    return 0;
}

int CLaunFunction::WriteTTFFTime(DWORD ms) {
    // TODO(functions): "DIAG_GPS_TTFF.vxr" by the keep rule.
    (void)ms;
    return 0;
}
