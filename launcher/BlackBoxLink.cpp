// The black-box recorder's link on "MTK1:": the stream, the "MUTEX_BBOX_ACCESS" marker, the ping,
// clock and GPS messages and the failure count.
#include "launcher/BBoxStream.h"
#include "launcher/LaunFunction.h"

#include <cstring>

#include "platform/core/debug.h"

void BuildBBoxGpsMessage(const GpsDataToMem& record, BBoxGpsMessage* out) {
    // TODO(functions): header {97, 0, 28} and bytes 0-27 of the record.
    (void)record;
    if (out) std::memset(out, 0, sizeof(*out));
}

void BuildBBoxClockPayload(const SYSTEMTIME& local, BBoxClockPayload* out) {
    // TODO(functions): "%04d/%02d/%02d - %02d:%02d:%02d", zero-filled.
    (void)local;
    if (out) std::memset(out, 0, sizeof(*out));
}

bool IsBBoxReplyAccepted(const BBoxHeader& reply, DWORD bytesRead, std::uint32_t command) {
    // TODO(functions): 12 bytes, the command echoed, status 0.
    (void)reply;
    (void)bytesRead;
    (void)command;
    return false;
}

CBBoxStream::CBBoxStream() : m_hStream(INVALID_HANDLE_VALUE) {}

CBBoxStream::~CBBoxStream() { Close(); }

BOOL CBBoxStream::Open() {
    // TODO(functions): "MTK1:" read/write, no sharing, existing; log the error code.
    return FALSE;
}

BOOL CBBoxStream::Close() {
    // TODO(functions): close the handle.
    m_hStream = INVALID_HANDLE_VALUE;
    return FALSE;
}

BOOL CBBoxStream::Read(void* buffer, DWORD* length) {
    // TODO(functions): ReadFile when the handle, buffer and length are valid.
    (void)buffer;
    (void)length;
    return FALSE;
}

BOOL CBBoxStream::Write(const void* buffer, DWORD* length) {
    // TODO(functions): WriteFile when the handle, buffer and length are valid.
    (void)buffer;
    (void)length;
    return FALSE;
}

BOOL CLaunFunction::IsBlackBoxLinked() {
    // TODO(functions): "MUTEX_BBOX_ACCESS" exists (created and closed again to find out).
    return FALSE;
}

int CLaunFunction::ConnectBlackBox() {
    // TODO(functions): open the stream, create the mutex.
    return 0;
}

BOOL CLaunFunction::DisconnectBlackBox() {
    // TODO(functions): close the stream; release and close the mutex.
    return FALSE;
}

BOOL CLaunFunction::PingBlackBox() {
    // TODO(functions): {101, 0, 0} and its reply.
    return FALSE;
}

BOOL CLaunFunction::SendClockToBlackBox() {
    // TODO(functions): ping, the date check against the record, {34, 0, 32} and the text.
    return FALSE;
}

BOOL CLaunFunction::SendGpsToBlackBox(const GpsDataToMem& record) {
    // TODO(functions): 900 ms spacing, not while entry 14 or 15 runs, the 40-byte message.
    (void)record;
    return FALSE;
}

void CLaunFunction::CountBlackBoxResult(BOOL ok) {
    // TODO(functions): consecutive failures; at 4 disconnect and reset.
    (void)ok;
}
