// Base types of the device API with their fixed widths, UTF-16 text and the common constants.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- integer and character types (widths as on the device: LONG is 32-bit) ----
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = int;
using UINT = unsigned int;
using BOOL = int;
using BOOLEAN = std::uint8_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = char16_t;
using TCHAR = char16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORD64 = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = LONG;
using ATOM = WORD;
using COLORREF = DWORD;
using ACCESS_MASK = DWORD;
using REGSAM = ACCESS_MASK;

using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using PBYTE = BYTE*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using LPLONG = LONG*;
using PLONG = LONG*;
using LPBOOL = BOOL*;
using LPWORD = WORD*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPTSTR = TCHAR*;
using LPCTSTR = const TCHAR*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;

#ifndef TEXT
// The ## operator pastes the u prefix onto the argument before any macro in it is expanded, so the
// argument must be a string or character literal itself. TEXT("a") gives u"a", while TEXT(NAME)
// gives the identifier uNAME.
#define TEXT(s) u##s
#endif
#ifndef _T
#define _T(s) u##s
#endif
#ifndef L_
#define L_(s) u##s
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif
#ifndef APIENTRY
#define APIENTRY
#endif
#ifndef IN
#define IN
#endif
#ifndef OUT
#define OUT
#endif
#ifndef OPTIONAL
#define OPTIONAL
#endif

// ---- handles ----
// Every handle is an opaque pointer-sized value; its numeric value always fits in 32 bits so it can
// travel in a 32-bit message field as on the device.
struct HANDLE__;
using HANDLE = HANDLE__*;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;
// Gives each handle kind its own incomplete struct, so the compiler rejects passing, say, an HDC
// where an HWND is expected, and nothing can dereference a handle. The macro leaves out the last
// semicolon; the place of use supplies it.
#define DECLARE_WCE_HANDLE(name) \
    struct name##__;             \
    using name = name##__*
DECLARE_WCE_HANDLE(HWND);
DECLARE_WCE_HANDLE(HINSTANCE);
DECLARE_WCE_HANDLE(HKEY);
DECLARE_WCE_HANDLE(HDC);
DECLARE_WCE_HANDLE(HGDIOBJ);
DECLARE_WCE_HANDLE(HMENU);
DECLARE_WCE_HANDLE(HICON);
DECLARE_WCE_HANDLE(HRSRC);
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HLOCAL = HANDLE;
using HGLOBAL = HANDLE;
using PHKEY = HKEY*;

// The -1 is widened to pointer size first, so all bits are set on a 64-bit host too. It is not
// null, so a plain null test does not catch it. The reinterpret_cast also keeps it out of constant
// expressions.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// ---- geometry and time records (layouts as on the device) ----
struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
// By the usual Win32 convention right and bottom lie just outside the area, so the width is right
// - left with no + 1.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;
using LPSIZE = SIZE*;
using PPOINT = POINT*;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    // The day of the week stands between month and day, so a positional initialiser must give a
    // value for it or the later fields shift by one place.
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// Two 32-bit halves of one 64-bit count, with only 4-byte alignment. Join them by shifting the
// high half left by 32 rather than casting the pointer to a 64-bit type, which may need stricter
// alignment.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

// The halves overlay QuadPart, with LowPart first because the low bytes come first on a
// little-endian host. Only HighPart carries the sign: QuadPart = -2 reads back as LowPart
// 0xFFFFFFFE and HighPart -1.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;
using PLARGE_INTEGER = LARGE_INTEGER*;

// Holds a pointer, so its size follows the host's pointer width, unlike the records whose sizes
// are asserted below.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Stops the build if a type changes width, since record layouts and the word macros below depend
// on these sizes.
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(WORD) == 2 && sizeof(WCHAR) == 2);
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(SIZE) == 8);
static_assert(sizeof(SYSTEMTIME) == 16 && sizeof(FILETIME) == 8);

// ---- helpers of the C headers programs use ----
#define MAKEWORD(a, b) ((WORD)(((BYTE)((a)&0xff)) | ((WORD)((BYTE)((b)&0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)((a)&0xffff)) | ((DWORD)((WORD)((b)&0xffff))) << 16))
// The result is unsigned. A signed coordinate packed into a word needs a cast back to SHORT:
// MAKELONG(0xFFFB, 3) is 0x0003FFFB, its LOWORD is 65531, and as a SHORT that is -5.
#define LOWORD(l) ((WORD)((DWORD)(l)&0xffff))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((w)&0xff))
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xff))
// Red takes the lowest byte, then green, then blue: RGB(255, 128, 0) is 0x000080FF. Each part is
// cut to 8 bits and not clamped, so 256 becomes 0.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// The cut to WORD drops blue before the shift: 0x000080FF gives 0x80FF, then 0x80.
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
#define MAX_PATH 260


// ---- error codes (GetLastError) ----
enum : DWORD {
    ERROR_SUCCESS = 0,
    NO_ERROR = 0,
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_BAD_FORMAT = 11,
    ERROR_INVALID_DATA = 13,
    ERROR_OUTOFMEMORY = 14,
    ERROR_NOT_READY = 21,
    ERROR_NO_MORE_FILES = 18,
    ERROR_WRITE_PROTECT = 19,
    ERROR_WRITE_FAULT = 29,
    ERROR_READ_FAULT = 30,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_LOCK_VIOLATION = 33,
    ERROR_HANDLE_EOF = 38,
    ERROR_NOT_SUPPORTED = 50,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BROKEN_PIPE = 109,
    ERROR_PIPE_NOT_CONNECTED = 233,
    ERROR_DISK_FULL = 112,
    ERROR_CALL_NOT_IMPLEMENTED = 120,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_INVALID_NAME = 123,
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_PROC_NOT_FOUND = 127,
    ERROR_NEGATIVE_SEEK = 131,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_BAD_PATHNAME = 161,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_BAD_EXE_FORMAT = 193,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_MORE_DATA = 234,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_NOT_OWNER = 288,
    ERROR_TOO_MANY_POSTS = 298,
    ERROR_INVALID_ADDRESS = 487,
    ERROR_ARITHMETIC_OVERFLOW = 534,
    ERROR_TIMEOUT = 1460,
    ERROR_OPERATION_ABORTED = 995,
    ERROR_NOACCESS = 998,
    ERROR_CANTOPEN = 1011,
    ERROR_CANTREAD = 1012,
    ERROR_CANTWRITE = 1013,
    ERROR_REGISTRY_CORRUPT = 1015,
    ERROR_KEY_DELETED = 1018,
    ERROR_CHILD_MUST_BE_VOLATILE = 1021,
    ERROR_NO_MORE_USER_HANDLES = 1158,
    ERROR_INVALID_WINDOW_HANDLE = 1400,
    ERROR_CLASS_ALREADY_EXISTS = 1410,
    ERROR_CLASS_DOES_NOT_EXIST = 1411,
    ERROR_RESOURCE_DATA_NOT_FOUND = 1812,
    ERROR_RESOURCE_TYPE_NOT_FOUND = 1813,
    ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
    ERROR_NOT_ENOUGH_QUOTA = 1816,
    ERROR_DEVICE_NOT_AVAILABLE = 4319,
    ERROR_DEVICE_REMOVED = 1617,
    ERROR_DEVICE_NOT_CONNECTED = 1167,
    ERROR_NOT_FOUND = 1168,
};

// ---- HRESULTs ----
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
// Where long is 64 bits wide, 0x80004005L is a positive number. The cast to the 32-bit HRESULT
// makes it negative, and FAILED depends on that sign.
#define E_FAIL ((HRESULT)0x80004005L)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
// Tests only the sign, so S_FALSE counts as success; compare with S_OK where the difference
// matters.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// Zero and values already negative as an HRESULT pass through unchanged; others keep their low 16
// bits under 0x80070000. So 5 becomes 0x80070005, and ERROR_INVALID_PARAMETER (87) becomes
// 0x80070057, which equals E_INVALIDARG. The argument is evaluated more than once, so it must have
// no side effects.
#define HRESULT_FROM_WIN32(x) \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x)&0x0000FFFF) | (7 << 16) | 0x80000000)))

// ---- waits ----
#define INFINITE 0xFFFFFFFFu
// By Win32 convention a wait on several objects adds the object's index to this base. With at most
// 64 objects the results are 0 to 63, which stay below WAIT_ABANDONED_0 (128), whose own range
// ends at 191, below WAIT_TIMEOUT (258).
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
// Shares the number space of real exit codes: a thread that ends with 259 looks as if it were
// still running to code that tests only for this value.
#define STILL_ACTIVE 0x00000103u
#define MAXIMUM_WAIT_OBJECTS 64

// ---- access rights ----
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define EVENT_MODIFY_STATE 0x0002
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1)
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define PROCESS_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFF)
#define PROCESS_TERMINATE 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
