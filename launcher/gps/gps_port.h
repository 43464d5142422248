// The launcher's GPS serial port: opening "COM7:" at 9600 8N1, the receiver's set-up sentences, the
// reader thread and the 4096-byte ring it fills for the frame window to drain. The reader takes from
// the port only what the ring has room for: while the frame has not drained a full ring, the bytes
// wait in the port (the serial driver's buffer), so a burst (a receiver's output queued before the
// port was opened, or a frame slowed down) loses nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "common/ipc/messages.h"
#include "platform/core/types.h"

// Message the reader thread posts (wParam 0, lParam 0) once per burst of received bytes.
// WM_LAUN_GPS_RECEIVED (1321) is in common/ipc/messages.h.

// Receives the reader thread's "bytes are waiting" notice. The launcher's frame implements it with
// PostMessage(frame, WM_LAUN_GPS_RECEIVED, 0, 0); it is called on the reader thread.
class IGpsReceivedSink {
public:
    virtual ~IGpsReceivedSink() = default;
    virtual void PostGpsReceived() = 0;
};

class CGpsPort {
public:
    static constexpr int kRingSize = 4096;
    static constexpr DWORD kReadChunk = 256;

    CGpsPort();
    ~CGpsPort();
    CGpsPort(const CGpsPort&) = delete;
    CGpsPort& operator=(const CGpsPort&) = delete;

    // "COM%d:" below 10, "\\.\COM%d:" from 10 on. 0 on success, else the system error code.
    DWORD Open(int port);
    DWORD OpenPort(LPCWSTR deviceName);
    // Non-zero when the handle was closed; 0 when the port was not open.
    BOOL ClosePort();

    int GetCount() const;
    // Pop wakes the reader when it makes room in a full ring.
    int Pop(unsigned char* byte);
    // 0 when the ring is full: the byte is dropped.
    int Push(unsigned char byte);
    void SetOwner(IGpsReceivedSink* owner) { m_pOwner.store(owner); }

    bool IsConnected() const { return m_bConnected.load(); }
    int PortNumber() const { return m_nPort; }
    HANDLE Handle() const { return m_hComm; }

private:
    static DWORD ReadThreadProc(void* param);
    void ReadLoop();

    int m_nPort;
    HANDLE m_hComm;
    HANDLE m_hThread;
    std::atomic<bool> m_bConnected;
    std::atomic<IGpsReceivedSink*> m_pOwner;
    std::atomic<int> m_nHead;
    std::atomic<int> m_nTail;
    HANDLE m_hRoom;  // auto-reset: the frame made room in a full ring (or the port closes)
    unsigned char m_Ring[kRingSize];
};
