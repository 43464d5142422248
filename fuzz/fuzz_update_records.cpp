// Fuzz target: the update records from arbitrary bytes: headers, TOC rules and the word sum.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "update/lib/UpdateRecords.h"

using namespace hu::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    UpdateMainHeader m;
    UpdateFileHeader f;
    BackupMainHeader b;
    ParseMainHeader(data, size, &m);
    ParseBackupHeader(data, size, &b);
    if (ParseFileHeader(data, size, "upfh", &f) == RecordError::Ok) {
        if (f.dwHeaderSize < kFileHeaderSize || std::memchr(f.szPath, 0, sizeof f.szPath) == nullptr) __builtin_trap();
    }
    TocEbootVersion(data, size);
    if (size >= kTocBytes) {
        std::vector<std::uint8_t> toc(data, data + kTocBytes);
        std::string_view text(reinterpret_cast<const char*>(data + kTocBytes), size - kTocBytes);
        if (TocWriteVersion(toc.data(), text)) {
            if (!TocSumMatches(toc.data()) || !TocSumMatches(toc.data() + kSectorBytes)) __builtin_trap();
            if (toc[toc::kByteSum - 1] != 0 && text.size() == toc::kMaxVersionChars) __builtin_trap();
        }
    }
    // The sum over pieces equals the sum over the whole.
    WordSum s;
    std::size_t half = size / 3;
    s.Add(data, half);
    s.Add(data + half, size - half);
    if (s.Finish() != WordSumOf(data, size)) __builtin_trap();
    return 0;
}
