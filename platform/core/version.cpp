// Reading version resources: the ".hu_version" record located through the ELF64 section headers
// (every offset checked against the file), and the queries on the block handed to the caller.
#include "platform/core/version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "platform/core/files.h"
#include "platform/core/host_open.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace wce::version {
namespace {

// The array includes the terminating NUL, 12 bytes in all. Comparing all of them makes the match
// exact, so a longer name that merely begins this way is refused.
constexpr char kSectionName[] = ".hu_version";
// Magic, block size and translation, 4 bytes each, stand before the record in the caller's block.
constexpr std::size_t kBlockHeader = 12;
// The ELF type of a section that occupies no bytes in the file, so its offset and size must not be
// used for reading.
constexpr std::uint32_t kShtNobits = 8;
constexpr std::size_t kMaxSections = 65535;

using ReadAt = std::function<bool(std::uint64_t off, void* dst, std::size_t n)>;

// Builds the value byte by byte, so p needs no alignment and the host's byte order does not
// matter. The caller makes sure that the bytes exist.
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const unsigned char* p) { return U16(p) | (static_cast<std::uint32_t>(U16(p + 2)) << 16); }
std::uint64_t U64(const unsigned char* p) { return U32(p) | (static_cast<std::uint64_t>(U32(p + 4)) << 32); }

// Compares by subtraction because off + len could wrap. With size 100, off 90 and len 2^64 - 1 the
// sum would wrap to 89 and pass, while size - off = 10 refuses it.
bool InFile(std::uint64_t off, std::uint64_t len, std::uint64_t size) { return off <= size && len <= size - off; }

// The search shared by files and memory images; the reader must deliver all n bytes or return
// false. *record is assigned only on success. The first section with the right name decides: if
// its content is invalid, the search ends there.
DWORD ExtractWith(const ReadAt& read, std::uint64_t size, std::vector<unsigned char>* record) {
    unsigned char eh[64];
    if (size < sizeof eh || !read(0, eh, sizeof eh)) return ERROR_BAD_FORMAT;
    if (std::memcmp(eh, "\x7f" "ELF", 4) != 0 || eh[4] != 2 /*64-bit*/ || eh[5] != 1 /*little-endian*/)
        return ERROR_BAD_FORMAT;
    std::uint64_t shoff = U64(eh + 40);
    std::uint16_t shentsize = U16(eh + 58);
    std::uint16_t shnum = U16(eh + 60);
    std::uint32_t shstrndx = U16(eh + 62);
    // A file without section headers is reported as having no record, not as malformed.
    if (shnum == 0) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    // The code below steps through the table in units of 64, so another entry size cannot be
    // accepted. Checking the table against the file size first also keeps the allocation below
    // from exceeding the file.
    if (shentsize != 64 || shnum > kMaxSections || !InFile(shoff, std::uint64_t(shnum) * 64, size)) return ERROR_BAD_FORMAT;
    std::vector<unsigned char> sh(std::size_t(shnum) * 64);
    if (!read(shoff, sh.data(), sh.size())) return ERROR_BAD_FORMAT;
    // Section 0 exists here because shnum is not 0. The range check that follows covers the index
    // from either source.
    if (shstrndx == 0xFFFF) shstrndx = U32(sh.data() + 40);  // the index lives in section 0's link field
    if (shstrndx >= shnum) return ERROR_BAD_FORMAT;
    const unsigned char* strh = sh.data() + std::size_t(shstrndx) * 64;
    std::uint64_t stroff = U64(strh + 24), strsize = U64(strh + 32);
    if (U32(strh + 4) == kShtNobits || !InFile(stroff, strsize, size)) return ERROR_BAD_FORMAT;
    for (std::size_t i = 0; i < shnum; ++i) {
        const unsigned char* h = sh.data() + i * 64;
        std::uint32_t name = U32(h);
        // Skips names too close to the end of the string table to hold the 12 bytes. In a table of
        // 20 bytes, offset 8 is still read and offset 9 is skipped. It also keeps the read below
        // inside the table.
        if (name >= strsize || strsize - name < sizeof kSectionName) continue;
        char buf[sizeof kSectionName];
        if (!read(stroff + name, buf, sizeof buf)) return ERROR_BAD_FORMAT;
        if (std::memcmp(buf, kSectionName, sizeof buf) != 0) continue;
        std::uint64_t off = U64(h + 24), len = U64(h + 32);
        // The size limit is applied before the buffer is allocated, so a section header cannot ask
        // for more than kMaxRecordBytes.
        if (U32(h + 4) == kShtNobits || !InFile(off, len, size) || len > kMaxRecordBytes) return ERROR_RESOURCE_TYPE_NOT_FOUND;
        std::vector<unsigned char> sec(static_cast<std::size_t>(len));
        if (!read(off, sec.data(), sec.size())) return ERROR_BAD_FORMAT;
        std::size_t n = ValidateRecord(sec.data(), sec.size());
        if (!n) return ERROR_RESOURCE_TYPE_NOT_FOUND;
        // The section may be longer than the record it holds; bytes after the record's stated size
        // are dropped.
        sec.resize(n);
        *record = std::move(sec);
        return ERROR_SUCCESS;
    }
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

DWORD ExtractFromFile(LPCWSTR fileName, std::vector<unsigned char>* record) {
    if (!fileName) return ERROR_INVALID_PARAMETER;
    std::string host;
    DWORD err = MapPath(U16View(fileName), PathMust::Exist, &host);
    if (err != ERROR_SUCCESS) return err;
    DWORD openErr = ERROR_SUCCESS;
    struct stat st;
    // Also fills st, whose size becomes the limit for the offset checks in ExtractWith.
    int fd = OpenRegularHostFile(host, O_RDONLY | O_CLOEXEC, 0, &openErr, &st);
    if (fd < 0) return openErr;
    ReadAt read = [fd](std::uint64_t off, void* dst, std::size_t n) {
        auto* p = static_cast<char*>(dst);
        while (n) {
            // pread takes the offset as an argument and may return fewer bytes than asked, so the
            // loop advances pointer, count and offset until n reaches 0.
            ssize_t r = pread(fd, p, n, static_cast<off_t>(off));
            if (r < 0 && errno == EINTR) continue;
            // Zero means the file ended before n bytes were read, for example because it shrank
            // after its size was taken; that counts as failure.
            if (r <= 0) return false;
            p += r;
            n -= static_cast<std::size_t>(r);
            off += static_cast<std::uint64_t>(r);
        }
        return true;
    };
    err = ExtractWith(read, static_cast<std::uint64_t>(st.st_size), record);
    close(fd);
    return err;
}

// Finds a key in a validated record; returns the offset of its value and the value's length.
bool FindKey(const unsigned char* rec, std::size_t n, std::u16string_view key, std::size_t* valueOff, std::size_t* valueLen) {
    std::size_t count = U16(rec + 8);
    std::size_t at = 12;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t kl = U16(rec + at), vl = U16(rec + at + 2);
        // Both strings are followed by a 0 unit, hence the + 1. For the key "Comments" with value
        // "x" in the first entry, at = 12, k = 16, v = 16 + 18 = 34, and the next entry starts at
        // 38.
        std::size_t k = at + 4, v = k + 2 * (kl + 1);
        if (v + 2 * (vl + 1) > n) return false;
        // Equal lengths are required first, which keeps key[j] in range in the loop.
        bool eq = kl == key.size();
        for (std::size_t j = 0; eq && j < kl; ++j) {
            char16_t a = U16(rec + k + 2 * j), b = key[j];
            // Folds only A to Z; other letters must match exactly.
            if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
            if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
            eq = a == b;
        }
        if (eq) {
            *valueOff = v;
            *valueLen = vl;
            // With duplicate keys the first entry wins. The offset returned counts from the start
            // of the record, not of the block.
            return true;
        }
        at = v + 2 * (vl + 1);
    }
    return false;
}

// Checks only the form of the language and code page part, such as 040904B0. The digits are not
// compared with kTranslation, so any eight hex digits reach the same strings.
bool IsHex8(std::u16string_view s) {
    if (s.size() != 8) return false;
    for (char16_t c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

bool EqNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Walks the entries by their stated lengths. n may be larger than the record, as with a padded
// section, so the result is the record's own size.
std::size_t ValidateRecord(const unsigned char* data, std::size_t n) {
    if (!data || n < 12 || std::memcmp(data, "HUV1", 4) != 0) return 0;
    std::size_t total = U32(data + 4);
    if (total < 12 || total > n || total > kMaxRecordBytes) return 0;
    std::size_t count = U16(data + 8);
    std::size_t at = 12;
    for (std::size_t i = 0; i < count; ++i) {
        // at does not pass total, because each step is checked before it is taken; the subtraction
        // therefore cannot wrap.
        if (total - at < 4) return 0;
        std::size_t kl = U16(data + at), vl = U16(data + at + 2);
        // Lengths are 16-bit, so this is at most 4 + 131072 + 131072 and cannot overflow.
        std::size_t need = 4 + 2 * (kl + 1) + 2 * (vl + 1);
        if (total - at < need) return 0;
        std::size_t k = at + 4, v = k + 2 * (kl + 1);
        if (U16(data + k + 2 * kl) != 0 || U16(data + v + 2 * vl) != 0) return 0;
        at += need;
    }
    // The entries must end exactly at the stated size; a gap after the last one makes the record
    // invalid.
    return at == total ? total : 0;
}

DWORD ExtractRecordFromElf(const void* image, std::size_t n, std::vector<unsigned char>* record) {
    // A null image with n = 0 passes here and ends as ERROR_BAD_FORMAT, being shorter than an ELF
    // header.
    if (!image && n) return ERROR_INVALID_PARAMETER;
    auto* base = static_cast<const unsigned char*>(image);
    ReadAt read = [base, n](std::uint64_t off, void* dst, std::size_t len) {
        if (!InFile(off, len, n)) return false;
        if (len) std::memcpy(dst, base + off, len);
        return true;
    };
    return ExtractWith(read, n, record);
}

}  // namespace wce::version

using namespace wce::version;

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
    // Cleared before anything can fail, so the caller finds 0 there in either case.
    if (handle) *handle = 0;
    std::vector<unsigned char> rec;
    DWORD err = ExtractFromFile(fileName, &rec);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return 0;
    }
    // The size of the whole block, not of the record alone: a record of 38 bytes gives 50. Since 0
    // signals failure, the header makes success distinguishable.
    return static_cast<DWORD>(kBlockHeader + rec.size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD len, LPVOID data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The file is read again rather than kept from the size query, so the record may have changed
    // in between. The length is compared with the fresh size before the first byte is written.
    std::vector<unsigned char> rec;
    DWORD err = ExtractFromFile(fileName, &rec);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return FALSE;
    }
    std::size_t total = kBlockHeader + rec.size();
    if (len < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* out = static_cast<unsigned char*>(data);
    auto put32 = [](unsigned char* p, std::uint32_t v) {
        // Writes the low byte first, in the order U32 reads back: 50 becomes 32 00 00 00 in hex.
        for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
    };
    std::memcpy(out, "HUVB", 4);
    put32(out + 4, static_cast<std::uint32_t>(total));
    put32(out + 8, kTranslation);
    std::memcpy(out + kBlockHeader, rec.data(), rec.size());
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* len) {
    if (!block || !subBlock || !buffer || !len) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* b = static_cast<const unsigned char*>(block);
    if (std::memcmp(b, "HUVB", 4) != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // No length is passed in, so the size stored in the block is the only bound. The caller must
    // keep the whole block in memory while using a returned pointer, which points into it.
    std::size_t total = U32(b + 4);
    if (total < kBlockHeader || ValidateRecord(b + kBlockHeader, total - kBlockHeader) != total - kBlockHeader) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::vector<std::u16string_view> parts;
    std::u16string_view sub = wce::U16View(subBlock);
    // Empty pieces are dropped, so the leading backslash is optional and a doubled one does no
    // harm. When no separator is left, j is the text's size and i moves one past it, which ends
    // the loop.
    for (std::size_t i = 0; i <= sub.size();) {
        std::size_t j = sub.find(u'\\', i);
        if (j == std::u16string_view::npos) j = sub.size();
        if (j > i) parts.push_back(sub.substr(i, j - i));
        i = j + 1;
    }
    // Answered from the block header at offset 8, without looking at the record; the length here
    // is in bytes, unlike for strings.
    if (parts.size() == 2 && EqNoCase(parts[0], u"VarFileInfo") && EqNoCase(parts[1], u"Translation")) {
        *buffer = const_cast<unsigned char*>(b + 8);
        *len = 4;
        return TRUE;
    }
    std::size_t off = 0, vlen = 0;
    if (parts.size() == 3 && EqNoCase(parts[0], u"StringFileInfo") && IsHex8(parts[1]) &&
        FindKey(b + kBlockHeader, total - kBlockHeader, parts[2], &off, &vlen)) {
        *buffer = const_cast<unsigned char*>(b + kBlockHeader + off);
        *len = static_cast<UINT>(vlen + 1);
        return TRUE;
    }
    *buffer = nullptr;
    *len = 0;
    // A query that finds nothing clears both outputs, whereas the earlier error returns leave them
    // as they were.
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}
