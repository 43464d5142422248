// CGpsPort: opening and closing the GPS serial port, the reader thread and the byte ring.
#include "launcher/gps/gps_port.h"

#include <cstring>
#include <string>

#include "launcher/gps/port_io.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/core/wstr.h"
#include "platform/devices/comm.h"

using namespace launcher_gps;

namespace {

// How long the reader waits for room in a full ring before it tells the frame again.
constexpr DWORD kRoomWaitMs = 1000;

// The receiver's set-up sentences, each sent with one trailing zero byte.
const char* const kSetupSentences[] = {"$PPLMB,1,1\r\n", "$PPLMB,2,1\r\n", "$PPLMC,80,4\r\n", "$PPLMB,6,1\r\n"};

}  // namespace

CGpsPort::CGpsPort()
    : m_nPort(0), m_hComm(INVALID_HANDLE_VALUE), m_hThread(nullptr), m_bConnected(false), m_pOwner(nullptr),
      m_nHead(0), m_nTail(0), m_hRoom(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    std::memset(m_Ring, 0, sizeof m_Ring);
}

CGpsPort::~CGpsPort() {
    // The reader must have ended before the event it may be waiting on is closed.
    ClosePort();
    if (m_hRoom) CloseHandle(m_hRoom);
}

DWORD CGpsPort::Open(int port) {
    m_nPort = port;
    std::u16string name = port < 10 ? u"COM" : u"\\\\.\\COM";
    for (char c : std::to_string(port)) name += static_cast<char16_t>(c);
    name += u':';
    return OpenPort(name.c_str());
}

DWORD CGpsPort::OpenPort(LPCWSTR deviceName) {
    // Opening again first closes the old port, which also ends its reader and empties the ring.
    if (m_hComm != INVALID_HANDLE_VALUE) ClosePort();
    m_hComm = PortCreateFile(deviceName, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (m_hComm == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        RETAILMSG(1, (u"[CGpsPort] CreateFile %s failed (%u)\r\n", deviceName, err));
        return err;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS to{};
    bool ok = GetCommState(m_hComm, &dcb);
    if (ok) {
        dcb.BaudRate = CBR_9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        ok = SetCommState(m_hComm, &dcb);
    }
    if (ok) ok = GetCommTimeouts(m_hComm, &to);
    if (ok) {
        // With a multiplier of 0 the total limit is the constant, so a read of any size ends after
        // at most about 5 ms. This lets the reader notice a closing port quickly.
        to.ReadIntervalTimeout = MAXDWORD;
        to.ReadTotalTimeoutMultiplier = 0;
        to.ReadTotalTimeoutConstant = 5;
        ok = SetCommTimeouts(m_hComm, &to);
    }
    if (ok) ok = SetCommMask(m_hComm, EV_RXCHAR);
    if (!ok) {
        // The error code is saved before the log and CloseHandle can change it.
        DWORD err = GetLastError();
        RETAILMSG(1, (u"[CGpsPort] port set-up failed (%u)\r\n", err));
        CloseHandle(m_hComm);
        m_hComm = INVALID_HANDLE_VALUE;
        return err;
    }
    // Set before the thread starts, because ReadLoop leaves at once when it finds the flag false.
    m_bConnected = true;
    m_hThread = CreateThread(nullptr, 0, ReadThreadProc, this, 0, nullptr);
    if (!m_hThread) {
        DWORD err = GetLastError();
        m_bConnected = false;
        CloseHandle(m_hComm);
        m_hComm = INVALID_HANDLE_VALUE;
        return err;
    }
    for (const char* s : kSetupSentences) {
        DWORD written = 0;
        // The + 1 sends the string's own terminating zero: the first sentence has 12 characters
        // and goes out as 13 bytes. A failed write does not fail the open.
        PortWriteFile(m_hComm, s, static_cast<DWORD>(std::strlen(s) + 1), &written);
    }
    return 0;
}

BOOL CGpsPort::ClosePort() {
    if (!m_bConnected) return 0;
    // The order matters: the flag tells the reader to stop, clearing the mask ends a pending
    // WaitCommEvent, and the event ends a wait for room. Only then can the thread be joined.
    m_bConnected = false;
    SetCommMask(m_hComm, 0);
    if (m_hRoom) SetEvent(m_hRoom);  // a reader waiting for room ends too
    if (m_hThread) {
        // This wait has no limit, so PostGpsReceived must not block on the thread that closes the
        // port.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    BOOL closed = CloseHandle(m_hComm);
    if (!closed) RETAILMSG(1, (u"[CGpsPort] CloseHandle failed (%u)\r\n", GetLastError()));
    m_hComm = INVALID_HANDLE_VALUE;
    // The indices can be reset plainly because the reader, which moves the head, is gone.
    m_nHead = 0;
    m_nTail = 0;
    std::memset(m_Ring, 0, sizeof m_Ring);
    return closed;
}

int CGpsPort::GetCount() const {
    // Adding the ring size keeps the difference positive after the head wraps: head 5 and tail
    // 4090 give 11. The result runs from 0 to 4095.
    return (m_nHead.load(std::memory_order_acquire) - m_nTail.load(std::memory_order_acquire) + kRingSize) % kRingSize;
}

int CGpsPort::Push(unsigned char byte) {
    int head = m_nHead.load(std::memory_order_relaxed);
    int next = (head + 1) % kRingSize;
    // One slot stays unused so that equal indices can only mean empty. Only one thread may push,
    // as the head is read without synchronisation.
    if (next == m_nTail.load(std::memory_order_acquire)) return 0;  // full: the byte is dropped
    m_Ring[head] = byte;
    // The release store comes after the byte is written, so a Pop that sees the new head also sees
    // the byte.
    m_nHead.store(next, std::memory_order_release);
    return 1;
}

int CGpsPort::Pop(unsigned char* byte) {
    int tail = m_nTail.load(std::memory_order_relaxed);
    const int head = m_nHead.load(std::memory_order_acquire);
    if (tail == head) return 0;
    // Full means the head is one slot behind the tail: head 4095 and tail 0 give 4096 % 4096 = 0.
    const bool wasFull = (head + 1) % kRingSize == tail;
    *byte = m_Ring[tail];
    m_nTail.store((tail + 1) % kRingSize, std::memory_order_release);
    // Signalled after the tail has moved, so the woken reader finds the room. The event stays set
    // until a wait takes it, so a signal sent just before the reader waits is not lost.
    if (wasFull && m_hRoom) SetEvent(m_hRoom);
    return 1;
}

DWORD CGpsPort::ReadThreadProc(void* param) {
    static_cast<CGpsPort*>(param)->ReadLoop();
    return 0;
}

void CGpsPort::ReadLoop() {
    unsigned char buf[kReadChunk];
    while (m_bConnected) {
        DWORD events = 0;
        // A pending line error can block further transfers until it is cleared.
        ClearCommError(m_hComm, nullptr, nullptr);
        if (!WaitCommEvent(m_hComm, &events, nullptr)) {
            if (m_bConnected) wce::ThreadSleep(5);  // do not spin on a port that keeps failing
            continue;
        }
        if (events & EV_RXCHAR) {
            DWORD got = 0;
            do {
                if (!m_bConnected) break;
                // Only the frame's pops change the count meanwhile, and they lower it, so the
                // pushes below always fit.
                const DWORD room = static_cast<DWORD>(kRingSize - 1 - GetCount());
                if (room == 0) {
                    // The frame has not drained the ring yet: told, and waited for; the bytes stay in
                    // the port meanwhile. (The wait is bounded so that a frame gone quiet is told again.)
                    if (IGpsReceivedSink* owner = m_pOwner.load()) owner->PostGpsReceived();
                    WaitForSingleObject(m_hRoom, kRoomWaitMs);
                    // In a do loop, continue jumps to the condition, so a count of 0 would end the
                    // loop with bytes still in the port.
                    got = 1;  // look again
                    continue;
                }
                got = 0;
                if (!PortReadFile(m_hComm, buf, room < kReadChunk ? room : kReadChunk, &got))
                    got = 0;  // a failed read is ignored
                for (DWORD i = 0; i < got; ++i) Push(buf[i]);
            } while (got > 0 && m_bConnected);
        }
        if (!m_bConnected) break;
        // One notice follows the whole burst, after the port has been read empty.
        if (IGpsReceivedSink* owner = m_pOwner.load()) owner->PostGpsReceived();
    }
}
