// The micro-controller's firmware: IsUpdateModule compares a firmware file's version with the
// running one, ModuleUpdate sends the file to the boot loader on "COM3:", ResetDevice starts the
// new firmware or resets the unit.
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/codepage.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/devices/comm.h"
#include "platform/devices/ioctl.h"
#include "update/lib/MicomReplies.h"
#include "update/lib/VxDevice.h"
#include "update/lib/VxUpdate.h"

using namespace vxupdate;
using hu::update::LoaderReplyAccepted;
using hu::update::LoaderStep;
using hu::update::PrintableReply;

namespace {

// The wait for the end of the erase ends after this much silence.
constexpr DWORD kEraseSilenceMs = 60000;
// This value is both the port's read timeout during the erase and the silence EraseWatch counts
// for each empty read, so with 60000 ms allowed the wait ends at the 40th empty read in a row.
constexpr DWORD kEraseReadMs = 1500;

// Sends the driver one byte, 1 for normal and 2 for the boot loader conversation. The device is
// opened and closed on each call, so no handle outlives it. False covers both a missing device and
// a refused request.
bool SetSvdPortMode(int normal) {
    HANDLE svd = OpenDevice(u"SVD1:");
    if (svd == INVALID_HANDLE_VALUE) return false;
    BYTE mode = normal ? 1 : 2;
    DWORD ret = 0;
    BOOL ok = DeviceIoControl(svd, IOCTL_SVD_PORT_MODE, &mode, 1, nullptr, 0, &ret, nullptr);
    CloseHandle(svd);
    return ok;
}

// Opens the port at 4800 baud, 8 data bits, no parity, one stop bit. A port that opens but can't
// be configured is closed here, so callers test for INVALID_HANDLE_VALUE alone and close what they
// get.
HANDLE OpenMicomPort() {
    HANDLE port = OpenDevice(u"COM3:");
    if (port == INVALID_HANDLE_VALUE) return port;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Reads and writes each get 100 ms in total, with no limit on the gap between bytes. A read
    // therefore returns when its buffer is full or the time is up, not at the first pause.
    COMMTIMEOUTS to{0, 0, 100, 0, 100};
    // The current state is read first so that the fields not set below keep the driver's values.
    bool ok = GetCommState(port, &dcb);
    if (ok) {
        dcb.BaudRate = CBR_4800;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fParity = 0;
        dcb.fNull = 0;
        ok = SetCommState(port, &dcb) && SetCommTimeouts(port, &to);
    }
    if (!ok) {
        CloseHandle(port);
        return INVALID_HANDLE_VALUE;
    }
    return port;
}

// Changes only the total read time. The other timeouts are read back first, so the 100 ms write
// limit from OpenMicomPort stays in force.
bool SetReadTimeout(HANDLE port, DWORD ms) {
    COMMTIMEOUTS to{};
    if (!GetCommTimeouts(port, &to)) return false;
    to.ReadTotalTimeoutConstant = ms;
    return SetCommTimeouts(port, &to);
}

bool WriteByte(HANDLE port, BYTE b) {
    DWORD n = 0;
    // A write that times out can still report success with no byte sent, so the count is checked
    // too.
    return WriteFile(port, &b, 1, &n, nullptr) && n == 1;
}

// Reads up to 256 bytes; false when the read fails or brings nothing.
bool ReadReply(HANDLE port, std::string* out) {
    char buf[256];
    DWORD n = 0;
    // A timed-out read succeeds with n at 0, which is why the count decides here. At 4800 baud
    // about 240 bytes fit into 500 ms, so a 500 ms read for 256 bytes lasts its full time and
    // gathers the whole reply.
    if (!ReadFile(port, buf, sizeof buf, &n, nullptr) || n == 0) return false;
    out->assign(buf, n);
    return true;
}

// Runs the loader's dialogue in fixed order: a space for the prompt, 'e' to erase, 'u' to start
// the download, then the file's bytes. Each command must be answered as LoaderReplyAccepted
// expects before the next is sent. Returns 0 or an UPDATE_E_ code; the caller owns the port and
// restores its mode.
DWORD Download(HANDLE port, const std::vector<BYTE>& data, int* progress) {
    std::string reply;
    SetReadTimeout(port, 500);
    if (!WriteByte(port, ' ')) return UPDATE_E_WRITE;
    if (!ReadReply(port, &reply)) return UPDATE_E_COMM;
    Trace("Boot loader: %s", PrintableReply(reply).c_str());
    if (!LoaderReplyAccepted(LoaderStep::Prompt, reply)) return UPDATE_E_WRITE;

    // Must equal the first argument of EraseWatch, which measures no time itself but adds that
    // amount for every empty read.
    SetReadTimeout(port, kEraseReadMs);
    if (!WriteByte(port, 'e')) return UPDATE_E_WRITE;
    hu::update::EraseWatch erase(kEraseReadMs, kEraseSilenceMs);
    for (;;) {
        BYTE b = 0;
        DWORD n = 0;
        if (!ReadFile(port, &b, 1, &n, nullptr)) return UPDATE_E_COMM;
        const int before = erase.Progress();
        // An empty read is passed on as 0 so that the watch can count silence; a failed read has
        // already ended the download above.
        const auto state = erase.Feed(n == 1 ? 1 : 0, b);
        if (state == hu::update::EraseWatch::State::Silent) {
            VX_ERROR("No erase end from the micro-controller");
            return UPDATE_E_COMM;
        }
        if (erase.Progress() != before) *progress = erase.Progress();
        if (state == hu::update::EraseWatch::State::Done) break;
    }
    // The erase's final count is the base for the file's progress.
    const int counter = erase.Progress();
    Trace("Erase OK!");
    // The 'F' that ended the loop is already consumed, so this collects the text after it, still
    // under the 1500 ms timeout.
    if (!ReadReply(port, &reply)) return UPDATE_E_COMM;
    if (!LoaderReplyAccepted(LoaderStep::Erase, reply)) return UPDATE_E_WRITE;

    SetReadTimeout(port, 500);
    if (!WriteByte(port, 'u')) return UPDATE_E_WRITE;
    if (!ReadReply(port, &reply)) return UPDATE_E_COMM;
    if (!LoaderReplyAccepted(LoaderStep::Download, reply)) return UPDATE_E_WRITE;

    // A short timeout keeps the pause after each line small when no echo comes.
    SetReadTimeout(port, 10);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (!WriteByte(port, data[i])) return UPDATE_E_WRITE;
        // After each line feed one byte is read back, but neither its value nor its absence stops
        // the transfer. Progress moves only here: with an erase count of 20, a line feed halfway
        // through the file gives 20 + 40 = 60. The added part stays at or below 79, because i is
        // less than the size.
        if (data[i] == 0x0A) {
            BYTE echo = 0;
            DWORD n = 0;
            if (!ReadFile(port, &echo, 1, &n, nullptr)) return UPDATE_E_COMM;
            *progress = counter + static_cast<int>((i * 80) / data.size());
        }
    }
    SetReadTimeout(port, 100);
    char buf[256];
    DWORD n = 0;
    // The closing reply is optional. An empty read gives an empty view, which is traced as no end,
    // and the function still returns 0.
    if (!ReadFile(port, buf, sizeof buf, &n, nullptr)) return UPDATE_E_COMM;
    if (LoaderReplyAccepted(LoaderStep::End, std::string_view(buf, n)))
        Trace("Receive Download end!");
    else
        Trace("No receive Download end!");
    // Opens an event that must already exist; ResetDevice looks at the same one to choose between
    // starting the firmware and a plain reset. A missing event is only logged, and the download
    // still counts as done.
    HANDLE ev = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVENT_NAME_MICOM_UPDATE");
    if (ev) {
        SetEvent(ev);
        CloseHandle(ev);
    } else {
        VX_ERROR("CreateEvent EVENT_NAME_MICOM_UPDATE");
    }
    return 0;
}

}  // namespace

// Takes the new version from the path text and never opens the file. TRUE needs the name mark, a
// non-zero version, the micro-controller bit in module and a running version that is lower.
extern "C" BOOL IsUpdateModule(unsigned module, const WCHAR* file) {
    Trace("IsModuleUpdate");
    if (!file) return FALSE;
    std::string path = wce::ToAnsi(std::u16string_view(file));
    if (path.size() > 260) path.resize(260);
    Trace("IsModuleUpdate[%s]", path.c_str());
    static const char kMark[] = "MicomFirmware0";
    std::size_t p = 0;
    bool found = false;
    // The 14-character mark may stand anywhere in the path, and the first match wins. A match
    // starting at 240 or later is refused below.
    for (; p < 246 && p + 14 <= path.size(); ++p)
        if (path.compare(p, 14, kMark) == 0) {
            found = true;
            break;
        }
    Trace("Start Name Pos: %d", found ? static_cast<int>(p) : -1);
    if (!found || p >= 240) return FALSE;
    // A missing or non-digit character counts as 0, and the digits are taken from the left:
    // "MicomFirmware0123" gives 123, but "MicomFirmware07.bin" gives 700.
    auto digit = [&](std::size_t at) { return at < path.size() && path[at] >= '0' && path[at] <= '9' ? path[at] - '0' : 0; };
    const int newVersion = digit(p + 14) * 100 + digit(p + 15) * 10 + digit(p + 16);
    if (newVersion == 0) {
        Trace("New Micom Version: %d", newVersion);
        return FALSE;
    }
    if (!(module & UPDATE_MODULE_MICOM)) return FALSE;
    // Stays 0 when the device can't be opened, so any non-zero file version then counts as newer.
    int running = 0;
    HANDLE pic = OpenDevice(u"PIC1:");
    if (pic != INVALID_HANDLE_VALUE) {
        int digits[3] = {0, 0, 0};
        const BYTE regs[3] = {2, 4, 6};
        for (int i = 0; i < 3; ++i) {
            // Each register is read twice and the last successful value is kept; a digit whose
            // reads both fail stays 0. With the pauses, the six reads take at least 1.2 seconds.
            for (int k = 0; k < 2; ++k) {
                BYTE reg = regs[i], value = 0;
                DWORD ret = 0;
                if (DeviceIoControl(pic, IOCTL_PIC_REG_READ, &reg, 1, &value, 1, &ret, nullptr)) digits[i] = value;
                Sleep(200);
            }
        }
        CloseHandle(pic);
        running = digits[0] * 100 + digits[1] * 10 + digits[2];
    }
    Trace("Micom Version: %d [New: %d]", running, newVersion);
    return running < newVersion;
}

// Every failure leaves the block through break, so the normal port mode is restored and the port
// closed on all paths. The whole file is in memory before the port mode changes, so a read error
// can't interrupt a started erase.
extern "C" DWORD ModuleUpdate(int* progress, unsigned module, const WCHAR* file) {
    Trace("ModuleUpdate");
    DWORD result = 0;
    HANDLE port = INVALID_HANDLE_VALUE;
    do {
        if (!file || !progress || !(module & UPDATE_MODULE_MICOM)) {
            result = UPDATE_E_PARAM;
            break;
        }
        HANDLE f = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            result = UPDATE_E_FILE;
            break;
        }
        const DWORD size = GetFileSize(f, nullptr);
        std::vector<BYTE> data;
        // A firmware file is small; one larger than 16 MiB is not one.
        if (size == 0 || size == INVALID_FILE_SIZE || size > (16u << 20)) {
            CloseHandle(f);
            result = UPDATE_E_FILE;
            break;
        }
        Trace("Firmware size %u", size);
        data.resize(size);
        DWORD got = 0;
        const bool read = ReadFile(f, data.data(), size, &got, nullptr) && got == size;
        CloseHandle(f);
        if (!read) {
            result = UPDATE_E_FILE;
            break;
        }
        if (!SetSvdPortMode(0)) {
            result = UPDATE_E_DEVICE;
            break;
        }
        port = OpenMicomPort();
        if (port == INVALID_HANDLE_VALUE) {
            result = UPDATE_E_DEVICE;
            break;
        }
        result = Download(port, data, progress);
    } while (false);
    if (result != 0) VX_ERROR("ModuleUpdate failed (0x%08X)", result);
    // Runs even when the mode was never switched, and its result doesn't alter the one returned.
    SetSvdPortMode(1);
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    return result;
}

extern "C" DWORD ResetDevice(void) {
    Trace("ResetDevice");
    DWORD result = UPDATE_E_FAIL;
    HANDLE ev = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVENT_NAME_MICOM_UPDATE");
    // The zero wait only tests the event. It is signalled when Download has finished, and then the
    // new firmware is started instead of resetting the unit.
    if (ev && WaitForSingleObject(ev, 0) == WAIT_OBJECT_0) {
        Trace("Micom jump");
        if (!SetSvdPortMode(0)) {
            result = UPDATE_E_DEVICE;
        } else {
            HANDLE port = OpenMicomPort();
            if (port == INVALID_HANDLE_VALUE) {
                result = UPDATE_E_DEVICE;
            } else {
                // No reply is awaited: the byte going out counts as success.
                result = WriteByte(port, 'g') ? 0 : UPDATE_E_WRITE;
                CloseHandle(port);
            }
        }
    } else {
        Trace("Micom reset");
        HANDLE pic = OpenDevice(u"PIC1:");
        if (pic != INVALID_HANDLE_VALUE) {
            DWORD ret = 0;
            result = DeviceIoControl(pic, IOCTL_PIC_RESET, nullptr, 0, nullptr, 0, &ret, nullptr) ? 0 : UPDATE_E_FAIL;
            CloseHandle(pic);
        }
    }
    if (ev) CloseHandle(ev);
    return result;
}
