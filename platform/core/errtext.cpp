// Short English names of the system error codes (see errtext.h).
#include "platform/core/errtext.h"

#include <cstdio>
#include <string>

namespace wce {

const char* ErrorText(DWORD code) {
    // An HRESULT of the Win32 facility carries the error code in its low word.
    if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFFu;
    switch (code) {
    case 0: return "success";
    case 1: return "invalid function";
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 6: return "invalid handle";
    case 8: return "not enough memory";
    case 11: return "bad format";
    case 13: return "invalid data";
    case 14: return "out of memory";
    case 21: return "device not ready";
    case 32: return "sharing violation";
    case 50: return "not supported";
    case 80: return "file exists";
    case 87: return "invalid parameter";
    case 112: return "disk full";
    case 120: return "not implemented";
    case 122: return "buffer too small";
    case 123: return "invalid name";
    case 126: return "module not found";
    case 127: return "procedure not found";
    case 183: return "already exists";
    case 193: return "not a program";
    case 1155: return "no program for this file type";
    case 1168: return "not found";
    case 1400: return "invalid window";
    case 1460: return "timed out";
    case 0x80004001u: return "not implemented";
    case 0x80004005u: return "unspecified failure";
    case 0x8000FFFFu: return "unexpected failure";
    default: return nullptr;
    }
}

std::u16string ErrorWithText(DWORD code) {
    // HRESULTs (high bit set) read in hexadecimal, as they are written everywhere.
    char num[16];
    std::snprintf(num, sizeof num, code & 0x80000000u ? "0x%08X" : "%u", static_cast<unsigned>(code));
    std::string s = num;
    if (const char* text = ErrorText(code)) s += std::string(": ") + text;
    return std::u16string(s.begin(), s.end());
}

}  // namespace wce
