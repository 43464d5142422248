// The black-box recorder's link on "MTK1:": the stream, the "MUTEX_BBOX_ACCESS" marker, the ping,
// clock and GPS messages and the failure count.
#include "launcher/BBoxStream.h"
#include "launcher/LaunFunction.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ipc/names.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/errtext.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"

namespace {

// Drives the recorder over one exclusive stream, with a named mutex as the sign that the link is
// taken. ConnectBlackBox opens the stream, then creates the mutex; the ping, clock and GPS senders
// give up unless both exist. An exchange writes its request, passes the write's outcome to
// CountBlackBoxResult, then reads a 12-byte reply and checks it. The senders share that failure
// count, and reaching its limit closes the link from inside a send.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t GetU32(const std::uint8_t* p) {
    // The bytes are widened to unsigned before the shift; a plain p[3] << 24 would be done in
    // signed int and could reach the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A header as the 12 bytes that go on the link.
void PutHeader(std::uint8_t* p, std::uint32_t command, std::uint32_t length) {
    PutU32(p, command);
    PutU32(p + 4, 0);
    PutU32(p + 8, length);
}

// Reads a 12-byte reply into a header; the bytes that arrived in *got.
void ReadReply(CBBoxStream& stream, BBoxHeader* reply, DWORD* got) {
    // Zeroed first, so fields that a short reply doesn't reach read as 0; *got is what tells them
    // from real zeros.
    std::uint8_t bytes[sizeof(BBoxHeader)] = {};
    DWORD n = sizeof bytes;
    // Read leaves the length at 12 when it refuses its arguments or a closed stream, so without
    // this a failure could pass for a full reply.
    if (!stream.Read(bytes, &n)) n = 0;
    *got = n;
    reply->command = GetU32(bytes);
    reply->status = GetU32(bytes + 4);
    reply->length = GetU32(bytes + 8);
}

}  // namespace

void BuildBBoxGpsMessage(const GpsDataToMem& record, BBoxGpsMessage* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    std::uint8_t bytes[sizeof(BBoxGpsMessage)];
    PutHeader(bytes, BBOX_CMD_GPS, sizeof out->gps);
    // The record's own bytes are little-endian already (GpsDataToMem); all but the valid flag go.
    std::memcpy(bytes + sizeof(BBoxHeader), &record, sizeof out->gps);
    std::memcpy(out, bytes, sizeof bytes);
}

void BuildBBoxClockPayload(const SYSTEMTIME& local, BBoxClockPayload* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    // The remainders cap the field widths: "2024/05/09 - 14:03:07" is 21 characters, so text and
    // terminator fit in 32 bytes and the rest keeps the zeros set above.
    std::snprintf(out->text, sizeof out->text, "%04d/%02d/%02d - %02d:%02d:%02d", local.wYear % 10000, local.wMonth % 100,
                  local.wDay % 100, local.wHour % 100, local.wMinute % 100, local.wSecond % 100);
}

bool IsBBoxReplyAccepted(const BBoxHeader& reply, DWORD bytesRead, std::uint32_t command) {
    return bytesRead == sizeof(BBoxHeader) && reply.command == command && reply.status == 0;
}

// ---- the stream ----

CBBoxStream::CBBoxStream() : m_hStream(INVALID_HANDLE_VALUE) {}

CBBoxStream::~CBBoxStream() { Close(); }

BOOL CBBoxStream::Open() {
    if (IsOpen()) return TRUE;
    m_hStream = CreateFileW(kDevBlackBox, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_hStream == INVALID_HANDLE_VALUE || m_hStream == nullptr) {
        // A null handle is folded into INVALID_HANDLE_VALUE, leaving one value for "closed".
        m_hStream = INVALID_HANDLE_VALUE;
        const std::u16string why = wce::ErrorWithText(GetLastError());
        RETAILMSG(1, (u"[LaunFunction] %s cannot be opened (error %s)\r\n", kDevBlackBox, why.c_str()));
        return FALSE;
    }
    return TRUE;
}

BOOL CBBoxStream::Close() {
    if (!IsOpen()) return FALSE;
    BOOL ok = CloseHandle(m_hStream);
    m_hStream = INVALID_HANDLE_VALUE;
    return ok;
}

BOOL CBBoxStream::Read(void* buffer, DWORD* length) {
    if (!IsOpen() || !buffer || !length || *length == 0) return FALSE;
    DWORD want = *length;
    *length = 0;
    return ReadFile(m_hStream, buffer, want, length, nullptr);
}

BOOL CBBoxStream::Write(const void* buffer, DWORD* length) {
    if (!IsOpen() || !buffer || !length || *length == 0) return FALSE;
    DWORD want = *length;
    *length = 0;
    BOOL ok = WriteFile(m_hStream, buffer, want, length, nullptr);
    // A partial write counts as failure, since the recorder would hold only part of a message.
    return ok && *length == want;
}

// ---- the link ----

BOOL CLaunFunction::IsBlackBoxLinked() {
    // Creating the mutex is the probe: ERROR_ALREADY_EXISTS means somebody, this object included,
    // holds the marker. The error is read before CloseHandle can change it, and closing at once
    // keeps the probe from leaving a marker itself.
    HANDLE h = CreateMutexW(nullptr, FALSE, hu::ipc::kMutexBlackBoxAccess);
    const bool existed = h && GetLastError() == ERROR_ALREADY_EXISTS;
    if (h) CloseHandle(h);
    return existed;
}

int CLaunFunction::ConnectBlackBox() {
    if (IsBlackBoxLinked()) return 0;
    if (!m_cBBoxStream.Open()) return 0;
    m_hBBoxMutex = CreateMutexW(nullptr, FALSE, hu::ipc::kMutexBlackBoxAccess);
    if (!m_hBBoxMutex) RETAILMSG(1, (u"[LaunFunction] MUTEX_BBOX_ACCESS: %u\r\n", GetLastError()));
    m_nBBoxFailCount = 0;
    return 1;
}

BOOL CLaunFunction::DisconnectBlackBox() {
    BOOL closed = m_cBBoxStream.Close();
    // The marker goes only after the stream is closed, so whoever finds it gone can open the
    // device.
    if (closed && m_hBBoxMutex) {
        ReleaseMutex(m_hBBoxMutex);  // never owned: the marker only has to go
        CloseHandle(m_hBBoxMutex);
        m_hBBoxMutex = nullptr;
    }
    return closed;
}

void CLaunFunction::CountBlackBoxResult(BOOL ok) {
    if (ok) {
        m_nBBoxFailCount = 0;
        return;
    }
    // With a limit of 4, failures one to three only raise the count; the fourth closes the stream
    // and starts the count afresh.
    if (++m_nBBoxFailCount >= kBBoxMaxFailures) {
        RETAILMSG(1, (u"[LaunFunction] black box: %d failures, link dropped\r\n", m_nBBoxFailCount));
        DisconnectBlackBox();
        m_nBBoxFailCount = 0;
    }
}

BOOL CLaunFunction::PingBlackBox() {
    if (!m_cBBoxStream.IsOpen() || !m_hBBoxMutex) return FALSE;
    std::uint8_t request[sizeof(BBoxHeader)];
    PutHeader(request, BBOX_CMD_PING, 0);
    DWORD n = sizeof request;
    BOOL wrote = m_cBBoxStream.Write(request, &n);
    CountBlackBoxResult(wrote);
    if (!wrote) return FALSE;
    BBoxHeader reply{};
    DWORD got = 0;
    ReadReply(m_cBBoxStream, &reply, &got);
    return IsBBoxReplyAccepted(reply, got, BBOX_CMD_PING);
}

BOOL CLaunFunction::SendClockToBlackBox() {
    if (m_bBBoxClockSent) return FALSE;  // once a run
    if (!PingBlackBox()) return FALSE;
    SYSTEMTIME local;
    GetLocalTime(&local);
    // Packs the date into decimal digits: 9 May 2024 becomes 20240509.
    const long long localDate = local.wYear * 10000LL + local.wMonth * 100 + local.wDay;
    const long long recordDate = m_cGps.Record().date;
    if (std::llabs(localDate - recordDate) > 1) return FALSE;

    std::uint8_t header[sizeof(BBoxHeader)];
    PutHeader(header, BBOX_CMD_CLOCK, sizeof(BBoxClockPayload));
    DWORD n = sizeof header;
    BOOL wrote = m_cBBoxStream.Write(header, &n);
    CountBlackBoxResult(wrote);
    if (!wrote) return FALSE;
    BBoxClockPayload payload;
    BuildBBoxClockPayload(local, &payload);
    n = sizeof payload;
    // Header and payload go out as two writes, 12 and then 32 bytes, each counted; the single
    // reply is read after both.
    wrote = m_cBBoxStream.Write(&payload, &n);
    CountBlackBoxResult(wrote);
    if (!wrote) return FALSE;
    BBoxHeader reply{};
    DWORD got = 0;
    ReadReply(m_cBBoxStream, &reply, &got);
    if (!IsBBoxReplyAccepted(reply, got, BBOX_CMD_CLOCK)) return FALSE;
    // Set only once the recorder has accepted the time, so an attempt that failed earlier can be
    // repeated.
    m_bBBoxClockSent = TRUE;
    return TRUE;
}

BOOL CLaunFunction::SendGpsToBlackBox(const GpsDataToMem& record) {
    const DWORD now = m_pSystemIo->TickCount();
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000100 gives
    // 512 ms, still under 900.
    if (m_dwBBoxLastGpsTick != 0 && now - m_dwBBoxLastGpsTick < kBBoxGpsIntervalMs) return FALSE;
    // 0 means no attempt yet, so a tick of 0 is stored as 1. Stored before the link checks, so an
    // attempt they turn away also uses up the interval.
    m_dwBBoxLastGpsTick = now ? now : 1;
    if (!m_cBBoxStream.IsOpen() || !m_hBBoxMutex) return FALSE;
    // The dash-cam programs talk to the recorder themselves.
    if (CheckProgStatus(PROG_BBOX_LIVE) == 1 || CheckProgStatus(PROG_BBOX_PLAY) == 1) return FALSE;

    BBoxGpsMessage message;
    BuildBBoxGpsMessage(record, &message);
    DWORD n = sizeof message;
    BOOL wrote = m_cBBoxStream.Write(&message, &n);
    CountBlackBoxResult(wrote);
    if (!wrote) return FALSE;
    BBoxHeader reply{};
    DWORD got = 0;
    ReadReply(m_cBBoxStream, &reply, &got);
    // A missing or short reply counts as a link failure; a complete reply that refuses the message
    // returns FALSE without being counted.
    if (got < sizeof(BBoxHeader)) {
        CountBlackBoxResult(FALSE);
        return FALSE;
    }
    const bool accepted = IsBBoxReplyAccepted(reply, got, BBOX_CMD_GPS);
    if (accepted) CountBlackBoxResult(TRUE);
    return accepted;
}
