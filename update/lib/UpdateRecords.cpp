// Sums, TOC helpers and checked parsing of the update records.
#include "update/lib/UpdateRecords.h"

#include <algorithm>
#include <cstring>

namespace hu::update {

// Works in three stages: complete a group left by the previous call, add whole words, then keep
// the remainder. Bytes 01 02 03 04 05 give 0x04030201; the 05 then replaces the 01 in word_, and
// Finish adds 0x04030205, making 0x08060406.
void WordSum::Add(const void* data, std::size_t n) {
    auto p = static_cast<const std::uint8_t*>(data);
    while (n > 0 && fill_ != 0) {
        word_[fill_++] = *p++;
        --n;
        if (fill_ == 4) {
            sum_ += Get32(word_);
            fill_ = 0;
        }
    }
    if (n >= 4) {
        std::uint32_t s = sum_;
        const std::size_t words = n / 4;
        for (std::size_t i = 0; i < words; ++i) {
            std::uint32_t w;
            // Copied because p may not be aligned for a 32-bit read.
            std::memcpy(&w, p + 4 * i, 4);
            s += w;
        }
        sum_ = s;
        // The last whole word must be kept, since a short final group overwrites only its front.
        std::memcpy(word_, p + 4 * (words - 1), 4);
        p += 4 * words;
        n -= 4 * words;
    }
    // At most three bytes remain, so word_ can't overflow and fill_ stays below 4.
    while (n > 0) {
        word_[fill_++] = *p++;
        --n;
    }
}

// Changes no state, so more data may be added afterwards and the pending group is still completed
// correctly.
std::uint32_t WordSum::Finish() const { return fill_ ? sum_ + Get32(word_) : sum_; }

std::uint32_t WordSumOf(const void* data, std::size_t n) {
    WordSum s;
    s.Add(data, n);
    return s.Finish();
}

// Stops before the sum's own field, so storing the result there doesn't change it.
std::uint32_t TocByteSum(const std::uint8_t* copy) {
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < toc::kByteSum; ++i) s += copy[i];
    return s;
}

bool TocSumMatches(const std::uint8_t* copy) { return Get32(copy + toc::kByteSum) == TocByteSum(copy); }

// A copy of all zeros has a matching sum of 0; the signature test is what refuses it.
bool TocCopyValid(const std::uint8_t* copy) { return TocSumMatches(copy) && Get32(copy + toc::kSignature) != 0; }

void TocSeal(std::uint8_t* copy) { Put32(copy + toc::kByteSum, TocByteSum(copy)); }

int TocChosenCopy(const std::uint8_t* toc4096) {
    return Get32(toc4096 + toc::kSequence) < Get32(toc4096 + kSectorBytes + toc::kSequence) ? 1 : 0;
}

std::uint32_t TocEbootVersion(const std::uint8_t* t, std::size_t n) {
    // The length is tested first so that a short image is never read past its end. Copy 1 needs
    // 3072 bytes: one sector plus its own 1024.
    if (n >= kTocCopyBytes && TocSumMatches(t)) return Get32(t + toc::kEbootVersion);
    if (n >= kSectorBytes + kTocCopyBytes && TocSumMatches(t + kSectorBytes))
        return Get32(t + kSectorBytes + toc::kEbootVersion);
    return 0;
}

bool TocWriteVersion(std::uint8_t* t, std::string_view version) {
    std::uint8_t* c0 = t;
    std::uint8_t* c1 = t + kSectorBytes;
    // All refusals come before the first write, which leaves the sectors untouched on false.
    if (!TocSumMatches(c0) || !TocSumMatches(c1)) return false;
    if (version.size() > toc::kMaxVersionChars || version.find('\0') != std::string_view::npos) return false;
    const std::uint32_t seq1 = Get32(c1 + toc::kSequence);
    // Puts copy 0 ahead so that TocChosenCopy picks it: sequences 5 and 7 become 8 and 7, while 9
    // and 7 stay.
    if (Get32(c0 + toc::kSequence) <= seq1) Put32(c0 + toc::kSequence, seq1 + 1);
    // Clears only the new text and its NUL; bytes of a longer old text remain behind it. At 253
    // characters this ends at byte 1019, just before the sum.
    std::memset(c0 + toc::kOSVersion, 0, version.size() + 1);
    std::memcpy(c0 + toc::kOSVersion, version.data(), version.size());
    Put32(c0 + toc::kMark, toc::kVersionMark);
    TocSeal(c0);
    TocSeal(c1);
    return true;
}

bool MagicIs(const char (&field)[5], std::string_view magic) {
    // A field without a NUL has length 5 and so never equals a four-letter magic.
    std::size_t n = FieldLength(field, 5);
    return n == magic.size() && std::memcmp(field, magic.data(), n) == 0;
}

std::size_t FieldLength(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, 0, size);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size;
}

RecordError ParseFileHeader(const std::uint8_t* p, std::size_t n, std::string_view magic, UpdateFileHeader* out) {
    if (n < kFileHeaderSize) return RecordError::Short;
    // The record is copied before it is checked, so out holds refused data on every error except
    // Short; use it only after Ok.
    std::memcpy(out, p, kFileHeaderSize);
    if (!MagicIs(out->szMagic, magic)) return RecordError::Magic;
    if (out->dwHeaderSize < kFileHeaderSize) return RecordError::HeaderSize;
    // Guarantees that szPath can be used as a C string.
    if (FieldLength(out->szPath, kTextField) == kTextField) return RecordError::PathNotTerminated;
    return RecordError::Ok;
}

RecordError ParseMainHeader(const std::uint8_t* p, std::size_t n, UpdateMainHeader* out) {
    if (n < kMainHeaderSize) return RecordError::Short;
    std::memcpy(out, p, kMainHeaderSize);
    return MagicIs(out->szMagic, "upmh") ? RecordError::Ok : RecordError::Magic;
}

RecordError ParseBackupHeader(const std::uint8_t* p, std::size_t n, BackupMainHeader* out) {
    if (n < kBackupHeaderSize) return RecordError::Short;
    std::memcpy(out, p, kBackupHeaderSize);
    return MagicIs(out->szMagic, "bdmh") ? RecordError::Ok : RecordError::Magic;
}

UpdateMainHeader ProvisionalMainHeader() {
    UpdateMainHeader h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.szMagic, "upmh", 5);
    h.dwHeaderSize = kMainHeaderSize;
    return h;
}

BackupMainHeader ProvisionalBackupHeader() {
    BackupMainHeader h;
    std::memset(&h, 0, sizeof h);
    // The magic of an unfinished backup, which ParseBackupHeader refuses until it is replaced by
    // "bdmh".
    std::memcpy(h.szMagic, "upmh", 5);
    h.dwHeaderSize = kBackupHeaderSize;
    return h;
}

bool MakeFileHeader(std::string_view magic, std::uint8_t type, std::uint32_t dataSize, std::string_view path,
                    UpdateFileHeader* out) {
    // Zeroing first supplies the NUL after both magic and path, and leaves an empty record when
    // the arguments are refused.
    std::memset(out, 0, sizeof *out);
    if (magic.size() != 4 || path.size() >= kTextField || path.find('\0') != std::string_view::npos) return false;
    std::memcpy(out->szMagic, magic.data(), 4);
    out->dwHeaderSize = kFileHeaderSize;
    out->dwDataSize = dataSize;
    out->byType = type;
    std::memcpy(out->szPath, path.data(), path.size());
    return true;
}

}  // namespace hu::update
