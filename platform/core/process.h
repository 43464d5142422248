// Processes, program start, process snapshots, modules (shared objects) and the COM runtime.
#pragma once

#include <string>

#include "platform/core/types.h"

#define CREATE_NEW_CONSOLE 0x00000010
#define TH32CS_SNAPPROCESS 0x00000002
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define ERROR_NO_ASSOCIATION 1155

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts the program at a device path with a command line (the program reads it with
// GetCommandLineW). A program that is not installed fails with ERROR_FILE_NOT_FOUND, a file that is
// no program with ERROR_BAD_EXE_FORMAT. The started program is not a child that must be waited for.
// With DETACHED_PROCESS among the creation flags it leaves the starter's terminal: it runs in a
// process group of its own (see detach.h) with its standard input from /dev/null (its output goes
// where the starter's goes), so that it outlives a terminal that closes; the device's tool starts
// the device's programs so.
#define DETACHED_PROCESS 0x00000008u
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);

struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};
using LPSHELLEXECUTEINFOW = SHELLEXECUTEINFOW*;
// Opens (starts) a program with the verb "Open" (or none); other verbs and documents without an
// associated program fail with ERROR_NO_ASSOCIATION.
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);

HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
DWORD GetProcessId(HANDLE process);
[[noreturn]] void ExitProcess(UINT exitCode);

// Process snapshot records as on the device (564 bytes, szExeFile is the executable's file name).
struct PROCESSENTRY32W {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    DWORD th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];
    DWORD th32MemoryBase;
    DWORD th32AccessKey;
};
static_assert(sizeof(PROCESSENTRY32W) == 564);
using PROCESSENTRY32 = PROCESSENTRY32W;
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL CloseToolhelp32Snapshot(HANDLE snapshot);

// The device path of the running program (module NULL) or of a loaded library.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
HMODULE GetModuleHandleW(LPCWSTR moduleName);
LPWSTR GetCommandLineW();

// Libraries are shared objects at device paths; a bare name is looked for in the program's folder,
// then \Windows. "coredll.dll" is the layer itself, whose numbered entry points later layers register.
HMODULE LoadLibraryW(LPCWSTR fileName);
BOOL FreeLibrary(HMODULE module);
using FARPROC = void (*)();
// The name may be an ordinal (a value below 0x10000).
FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName);
FARPROC GetProcAddress(HMODULE module, const char* procName);

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();

namespace wce {
// Enters the running program in the device's process table and reads its command line; programs
// call it first thing (the layer also calls it on first use of the process calls).
void ProcessStartup();
// Registers an entry point of "coredll.dll" by ordinal (drawing, sound and the touch panel add theirs).
void RegisterCoreOrdinal(WORD ordinal, FARPROC fn);
// The device path a program started by this layer was started as (also for programs outside the root).
std::u16string SelfDevicePath();

// Starts a program from a private image of its file rather than from the file: `image` is a read-only
// descriptor of a sealed memory file (writing, growing and shrinking sealed), so what runs is byte
// for byte what the caller put there and checked, whatever happens to the file afterwards. The
// program knows itself by `devicePath` (the process table, GetModuleFileNameW, the folder its
// libraries are looked for in), a file's path off the flash volumes (on a removable volume or in the
// object store). The path gives the program no identity: receivers know it by its image, as the
// path a trusted key signed exactly those bytes for (see identity.h), or as unchecked. The trust
// check starts programs from removable media this way. The caller keeps `image`.
// ERROR_ACCESS_DENIED for an image that is not sealed or not read-only or a path on a flash volume,
// ERROR_BAD_EXE_FORMAT for one that is no program.
DWORD StartProgramImage(int image, std::u16string_view devicePath, std::u16string_view cmdLine, HANDLE* process,
                        DWORD* pid);
// Loads a library from a private image (a read-only descriptor of a sealed memory file, as
// StartProgramImage takes), known by `devicePath` (GetModuleFileNameW); freed with FreeLibrary. NULL
// with ERROR_ACCESS_DENIED for an image that is not sealed and read-only, ERROR_BAD_EXE_FORMAT for one
// that is no library.
HMODULE LoadLibraryImage(int image, std::u16string_view devicePath);
}  // namespace wce
