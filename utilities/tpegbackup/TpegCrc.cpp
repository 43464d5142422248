// The word sums of the traffic-data files and folders, Config.dat and the checksum files.
#include "utilities/tpegbackup/TpegCrc.h"

#include <cstring>
#include <vector>

#include "platform/core/atomic_file.h"
#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/handles.h"
#include "utilities/tpegbackup/TpegBackupDefs.h"

namespace tpegbackup {
namespace {

HANDLE OpenForReading(const std::u16string& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads up to n bytes; the count read (0 at the end or on an error).
DWORD ReadSome(HANDLE h, void* buffer, DWORD n) {
    DWORD got = 0;
    if (!ReadFile(h, buffer, n, &got, nullptr)) return 0;
    return got;
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Looks at the text after the last dot only, case-sensitively: "a.ss" matches, while "a.ss.bak",
// "a.SS" and a plain "ss" do not.
bool EndsWithSs(const std::u16string& name) {
    const auto dot = name.rfind(u'.');
    return dot != std::u16string::npos && name.compare(dot + 1, std::u16string::npos, u"ss") == 0;
}

std::u16string SumFilePath(const WCHAR* name) { return std::u16string(kDataFlash) + u"\\" + name; }

}  // namespace

// Sums into a local copy and stores it at the end, so both failure returns leave *total as it was.
// Bytes 1 to 6 give 0x04030201, then 5 and 6 overlay the first two bytes of that word to give
// 0x04030605; the sum is 0x08060806. A file of 9, 8, 7 has no earlier word, so the zeros in word
// fill the gap and it adds 0x00070809.
int GetFileSum(const std::u16string& path, std::uint32_t offset, std::uint32_t* total) {
    HANDLE h = OpenForReading(path);
    if (h == INVALID_HANDLE_VALUE) return 1;
    if (offset && SetFilePointer(h, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        CloseHandle(h);
        return 1;
    }
    // Read in large blocks; the 4-byte pieces are taken from them as the file gives them.
    std::uint8_t word[4] = {0, 0, 0, 0};
    std::vector<std::uint8_t> block(1u << 16);
    std::uint32_t sum = *total;
    // Carries an unfinished piece from one read to the next, so the sum does not depend on how
    // many bytes each read returns.
    std::size_t have = 0;  // bytes of the current piece already in word
    for (;;) {
        const DWORD got = ReadSome(h, block.data(), static_cast<DWORD>(block.size()));
        if (got == 0) break;
        std::size_t i = 0;
        // Finish a piece the block before began.
        while (have && i < got) {
            word[have++] = block[i++];
            if (have == 4) {
                sum += Le32(word);
                have = 0;
            }
        }
        const std::size_t full = (got - i) / 4 * 4;
        for (std::size_t j = i; j < i + full; j += 4) sum += Le32(&block[j]);
        // Keeps the last whole word, since a short tail overlays it. Whole words are present only
        // when have is 0, so no open piece is overwritten here.
        if (full) std::memcpy(word, &block[i + full - 4], 4);
        // A piece left open: its bytes replace the first bytes of the last piece.
        for (i += full; i < got; ++i) word[have++] = block[i];
    }
    // Nonzero only when the byte count is not a multiple of 4; otherwise the last word has already
    // been added and must not count twice.
    if (have) sum += Le32(word);
    CloseHandle(h);
    *total = sum;
    return 0;
}

// The files' sums are simply added, and each file starts with its own empty piece, so the order in
// which the folder lists them does not matter. A folder that cannot be listed gives 0, the same as
// an empty one.
std::uint32_t GetFolderSum(const std::u16string& folder, std::initializer_list<const WCHAR*> skip, bool skipSsFiles) {
    std::uint32_t total = 0;
    WIN32_FIND_DATAW fd{};
    HANDLE f = FindFirstFileW((folder + u"\\*.*").c_str(), &fd);
    if (f == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::u16string name = fd.cFileName;
        if (name == u"." || name == u"..") continue;
        // The system attribute overrides the other two: a temporary file is left out, but one
        // marked both temporary and system is counted.
        if ((fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY)) &&
            !(fd.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM))
            continue;
        bool skipped = skipSsFiles && EndsWithSs(name);
        for (const WCHAR* s : skip) skipped = skipped || name == s;
        if (skipped) continue;
        // The result is ignored on purpose of the total: a file that cannot be opened adds nothing
        // and the walk goes on.
        GetFileSum(folder + u"\\" + name, 0, &total);
    } while (FindNextFileW(f, &fd));
    FindClose(f);
    return total;
}

bool ReadCrcConfig(CrcConfig* out) {
    HANDLE h = OpenForReading(kConfigFile);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::uint8_t bytes[3];
    const DWORD got = ReadSome(h, bytes, 3);
    CloseHandle(h);
    // A short file (cut by hand) keeps the bytes it lacks as they were.
    for (DWORD i = 0; i < got; ++i) (*out)[i] = bytes[i];
    // True means the file could be opened, even if it held fewer than three bytes, so callers
    // should pass an array that already holds sensible defaults.
    return true;
}

bool WriteCrcConfig(const CrcConfig& config) {
    // The result is not needed: the call also fails when the folder already exists, and a folder
    // that is really absent shows up as a failed write below.
    CreateDirectoryW(u"\\ResidentFlash\\DFCRC", nullptr);
    return wce::ReplaceDeviceFileAtomically(kConfigFile, config.data(), config.size()) == ERROR_SUCCESS;
}

bool ReadSumFile(const WCHAR* name, std::uint32_t* out) {
    HANDLE h = OpenForReading(SumFilePath(name));
    if (h == INVALID_HANDLE_VALUE) return false;
    // Preset to zero so that a file shorter than 4 bytes reads as if its missing high bytes were
    // 0.
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    ReadSome(h, bytes, 4);
    CloseHandle(h);
    *out = Le32(bytes);
    return true;
}

bool WriteSumFile(const WCHAR* name, std::uint32_t sum) {
    // Lowest byte first, the order Le32 expects when ReadSumFile reads it back; 0x08060806 is
    // stored as 06 08 06 08.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8),
                                   static_cast<std::uint8_t>(sum >> 16), static_cast<std::uint8_t>(sum >> 24)};
    return wce::ReplaceDeviceFileAtomically(SumFilePath(name), bytes, 4) == ERROR_SUCCESS;
}

void AppendChangedNames(const std::uint8_t* records, std::size_t n, std::vector<std::u16string>* names) {
    std::size_t at = 0;
    // The n >= 12 test comes first because n - 12 is unsigned and would wrap to a huge value for a
    // shorter buffer. It also makes n - at - 12 below safe from wrapping.
    while (n >= 12 && at <= n - 12) {
        const std::uint32_t next = Le32(records + at), length = Le32(records + at + 8);
        // An odd length cannot be whole UTF-16 units. With n = 46 and a record at 24, a name may
        // take at most 10 bytes, five characters.
        if (length % 2 || length > n - at - 12) break;
        std::u16string name(length / 2, u'\0');
        for (std::size_t i = 0; i < name.size(); ++i)
            name[i] = static_cast<char16_t>(records[at + 12 + 2 * i] | records[at + 13 + 2 * i] << 8);
        bool known = false;
        for (const auto& have : *names) known = known || have == name;
        if (!known && !name.empty()) names->push_back(name);
        // Checked after the name is stored, so the last record counts too. Stopping on 0 also
        // prevents an endless loop on the same record, and the bound keeps at from passing n.
        if (next == 0 || next > n - at) break;
        at += next;
    }
}

}  // namespace tpegbackup
