// Serial ports ("COM7:", "\\.\COM10:") over a host tty or pseudo-terminal: the communication calls
// and the per-root table that says which host device stands behind each port.
//
// The host device of port N is the text of the file <root>/.system/comm/COM<N> (one host path,
// e.g. "/dev/ttyUSB0" or "/dev/pts/5", no line end needed). `devicectl gps port PATH` writes it
// for the GPS port; `devicectl gps replay` publishes its pseudo-terminal there while it runs.
// Only character devices are opened.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/files.h"
#include "platform/core/types.h"

#ifndef MAXDWORD
#define MAXDWORD 0xFFFFFFFFu
#endif

// ---- DCB values ----
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_57600 57600
#define CBR_115200 115200
#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

// ---- communication events ----
#define EV_RXCHAR 0x0001
#define EV_RXFLAG 0x0002
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_BREAK 0x0040
#define EV_ERR 0x0080
#define EV_RING 0x0100

// ---- PurgeComm ----
#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);
using LPDCB = DCB*;

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
static_assert(sizeof(COMMTIMEOUTS) == 20);
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

struct COMSTAT {
    DWORD fFlags;  // hold reasons; always 0 here
    DWORD cbInQue;
    DWORD cbOutQue;
};
using LPCOMSTAT = COMSTAT*;

// The calls fail with ERROR_INVALID_HANDLE for a handle that is not a serial port.
BOOL GetCommState(HANDLE h, LPDCB dcb);
// Baud rate, byte size (5..8), parity (none, odd, even) and stop bits (one, two) reach the host
// device; the other fields are kept as given and read back. ERROR_INVALID_PARAMETER for values
// the port cannot take.
BOOL SetCommState(HANDLE h, const DCB* dcb);
BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE h, const COMMTIMEOUTS* timeouts);
// Setting the mask (to anything, 0 included) ends a WaitCommEvent in progress: it returns TRUE with
// an event mask of 0.
BOOL SetCommMask(HANDLE h, DWORD mask);
BOOL GetCommMask(HANDLE h, LPDWORD mask);
// Waits until an event of the mask happens (EV_RXCHAR: bytes are waiting). The overlapped argument
// must be NULL. With a mask of 0 it fails at once with ERROR_INVALID_PARAMETER.
BOOL WaitCommEvent(HANDLE h, LPDWORD eventMask, LPOVERLAPPED overlapped);
BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat);
BOOL PurgeComm(HANDLE h, DWORD flags);

namespace wce {

// Opens a serial port by its device name ("COM7:", "\\.\COM10:", any case) as CreateFileW does:
// OPEN_EXISTING only, no sharing (a second open fails with ERROR_SHARING_VIOLATION), the host
// device from the port table put in raw mode. ERROR_FILE_NOT_FOUND when the port is not configured
// or its host device is missing, ERROR_INVALID_NAME for a malformed name.
HANDLE OpenComPort(std::u16string_view name, DWORD access, DWORD share, DWORD disposition, DWORD flags);

// The port number of a device name ("COM7:" -> 7, "\\.\COM12:" -> 12); 0 when malformed.
int ComPortNumber(std::u16string_view name);

// The port table of this device root. SetComHostDevice with an empty path removes the entry.
std::string ComHostDevice(int port);
DWORD SetComHostDevice(int port, const std::string& hostPath);
std::string ComTablePath(int port);

}  // namespace wce
