// File helpers of the update program: paths, durable replacement, MakeCRC and GetSystemVer.
#include "update/app/UpdateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/pathmap.h"
#include "platform/core/stdio_dev.h"
#include "platform/core/utf.h"
#include "update/app/UpdateContext.h"
#include "update/lib/UpdateRecords.h"
#include "platform/core/sysinfo.h"
#include "platform/core/find.h"

namespace hu::update {

// Connects device paths in UTF-16 with the host's files and gives the update its small readers,
// its word sum and its log. CloseDurably followed by ReplaceDeviceFile puts a file's content on
// the medium before the final name points to it. Both leave out their own flush inside a staging
// slot. The functions keep no state between calls, so what ties them together is the order in
// which a caller uses them.
std::u16string Wide(std::string_view ansi) { return wce::FromAnsi(ansi); }
std::string Ansi(std::u16string_view wide) { return wce::ToAnsi(wide); }

long long RemainingBytes(std::FILE* fp) {
    off_t here = ftello(fp);
    if (here < 0 || fseeko(fp, 0, SEEK_END) != 0) return -1;
    off_t end = ftello(fp);
    // The old position is put back so that the caller can read on from where it was. If that fails
    // the stream stands elsewhere, and the result is -1 even though the end was found.
    if (fseeko(fp, here, SEEK_SET) != 0 || end < here) return -1;
    return static_cast<long long>(end - here);
}

namespace {

// Whether host path `host` lies in a flash volume bound to an update's staging slot. Nothing there
// needs a flush of its own: the slot's commit syncs the whole file system before it journals the
// switch, and a run that never commits drops the slot.
bool InStagingSlot(const std::string& host) {
    for (std::u16string_view volume : {std::u16string_view(u"ResidentFlash"), std::u16string_view(u"DataFlash")}) {
        std::string slot;
        // The '/' right after the slot's name keeps siblings out: with the slot /a/s1, the file
        // /a/s1/x matches and /a/s10/x does not.
        if (wce::FlashVolumeSlotFolder(volume, &slot) && !slot.empty() && host.size() > slot.size() &&
            host.compare(0, slot.size(), slot) == 0 && host[slot.size()] == '/')
            return true;
    }
    return false;
}

}  // namespace

bool CloseDurably(std::FILE* fp, std::u16string_view path) {
    bool ok = std::fflush(fp) == 0;
    // fclose stands first in the expression, so it runs even when the flush failed. The stream is
    // gone on every return and the caller must not use it again.
    ok = std::fclose(fp) == 0 && ok;
    // The device's streams carry no descriptor: the file is opened again to reach the medium.
    std::string host;
    if (!ok || wce::MapPath(path, wce::PathMust::Exist, &host) != ERROR_SUCCESS) return false;
    if (InStagingSlot(host)) return true;
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool ReplaceDeviceFile(std::u16string_view from, std::u16string_view to) {
    std::string src, dst;
    if (wce::MapPath(from, wce::PathMust::Exist, &src) != ERROR_SUCCESS) return false;
    if (wce::MapPath(to, wce::PathMust::ParentExist, &dst) != ERROR_SUCCESS) return false;
    if (std::rename(src.c_str(), dst.c_str()) != 0) return false;
    if (InStagingSlot(dst)) return true;
    // A rename is a change to the folder, so the folder is what gets flushed: /a/b.txt gives /a,
    // and a file directly under the root gives an empty text, which opens "/".
    std::string dir = dst.substr(0, dst.rfind('/'));
    int fd = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

void MarkRunnable(std::u16string_view path) {
    std::string host;
    if (wce::MapPath(path, wce::PathMust::Exist, &host) != ERROR_SUCCESS) return;
    struct stat st {};
    // The mask drops the file type and keeps the permission bits, to which execute is added for
    // everyone: 0644 becomes 0755.
    if (::stat(host.c_str(), &st) == 0) ::chmod(host.c_str(), (st.st_mode & 07777) | 0111);
}

DWORD MakeCRC(std::u16string_view path, std::uint32_t offset, std::uint32_t* sum) {
    UpdTrace("[VxUpdate] + MakeCRC %s", Ansi(path).c_str());
    std::FILE* fp = wce::DevFopen(path, "rb");
    if (!fp) {
        UpdTrace("[VxUpdate] MakeCRC File Open Err !");
        return 1;
    }
    *sum = 0;
    WordSum s;
    // Seeking past the end succeeds and the first read then returns nothing, so such an offset
    // sums no bytes. When the open failed above, *sum was not written, so the result has to be
    // looked at first.
    if (fseeko(fp, offset, SEEK_SET) == 0) {
        std::vector<std::uint8_t> buf(1 << 20);
        std::size_t n;
        // A file that shrinks while it is summed ends the sum at its end.
        while ((n = std::fread(buf.data(), 1, buf.size(), fp)) > 0) s.Add(buf.data(), n);
        *sum = s.Finish();
    }
    std::fclose(fp);
    return 0;
}

DWORD GetSystemVer(char* buffer) {
    if (!buffer) return 0;
    std::FILE* fp = wce::DevFopen(u"\\ResidentFlash\\VersionVx.txt", "rb");
    if (!fp) {
        UpdTrace("[VxUpdate] GetSystemVer File Open Err !");
        return 1;
    }
    // No terminator is added, and a short file leaves the rest of the buffer as it was. The caller
    // provides kTextField bytes and clears them beforehand.
    std::size_t n = std::fread(buffer, 1, kTextField, fp);
    (void)n;
    std::fclose(fp);
    return 0;
}

std::vector<std::u16string> ReadUpdateList(std::FILE* fp) {
    std::vector<std::u16string> out;
    char line[256];
    while (std::fgets(line, sizeof line, fp)) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (name.empty()) continue;
        const std::u16string wide = Wide(name);
        bool leaves = false;
        for (std::size_t start = 0;;) {
            const std::size_t end = wide.find_first_of(u"\\/", start);
            // Each part between separators is compared whole: "a\..\b" is passed over, while
            // "a..b" is an ordinary name. The last part runs to the end of the text.
            leaves = leaves || wide.compare(start, (end == std::u16string::npos ? wide.size() : end) - start, u"..") == 0;
            if (end == std::u16string::npos) break;
            start = end + 1;
        }
        if (leaves) {
            UpdTrace("[VxUpdate] update.lst [%s] leaves the card: passed over", name.c_str());
            continue;
        }
        out.push_back(u"\\SDMMC\\" + wide);
    }
    return out;
}

bool IsKeyFile(std::u16string_view path) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (std::u16string_view key : kKeyFiles) {
        // Equal lengths are required first, which keeps the index below valid for both texts.
        if (key.size() != path.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < key.size(); ++i) same = lower(key[i]) == lower(path[i]);
        if (same) return true;
    }
    return false;
}

void UpdTrace(const char* fmt, ...) {
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    // Longer text is cut to 1023 bytes and still terminated.
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::u16string w = Wide(line);
    w += u"\r\n";
    OutputDebugStringW(w.c_str());
}

std::u16string GetProductVersion() {
    // The system writes the text in UTF-16: 260 characters, 520 bytes.
    WCHAR buf[260] = {};
    if (SystemParametersInfoW(SPI_GETOEMINFO, sizeof buf, buf, 0)) {
        // Guarantees a terminator for the string constructor below, even when the text fills the
        // buffer.
        buf[259] = 0;
        std::u16string t(buf);
        if (!t.empty()) return t;
    }
    return u"Vx_VER 1.X.X";
}

BOOL FindMicomFirmware(char* name) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(u"\\ResidentFlash\\MicomFirmware*.hex", &fd);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    FindClose(h);
    std::string n = Ansi(fd.cFileName);
    // A name exactly kTextField long is refused too, so at least one of the zeros set below stays
    // behind the name as its end. On FALSE the caller's buffer is untouched.
    if (n.size() >= kTextField) return FALSE;
    std::memset(name, 0, kTextField);
    std::memcpy(name, n.data(), n.size());
    return TRUE;
}

}  // namespace hu::update
