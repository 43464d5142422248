// CSettingManager's readers of the components' version marks: bounded reads of each file's first
// bytes, turned into display text by VersionText.h; the program files' version resources.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/version.h"
#include "platform/core/wstr.h"
#include "setting/SettingManager.h"
#include "setting/VersionText.h"

using namespace setting;

namespace {

// Reads version marks from files and hands them back as display text. The readers of plain files
// share LeadingBytes, pass the bytes to a text function and copy the result out, while
// GetFileProductVersion queries the version resource instead. Each reader returns FALSE without
// copying anything when its source cannot be read. Readers without a size parameter pass this
// constant to CopyOut, so their callers must supply a buffer of 260 characters.
constexpr int kOutChars = 260;

// Up to `limit` leading bytes of the file, opened for reading and shared; nothing when it cannot
// be opened or read.
std::optional<std::vector<std::uint8_t>> LeadingBytes(LPCWSTR path, std::size_t limit) {
    if (!path) return std::nullopt;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<std::uint8_t> bytes(limit);
    DWORD got = 0;
    // A file shorter than the limit is no failure. With a limit of 16 and a file of 5 bytes, got
    // is 5 and the vector is cut to 5. An empty file gives an empty vector, which still counts as
    // read.
    const BOOL ok = ReadFile(h, bytes.data(), static_cast<DWORD>(limit), &got, nullptr);
    CloseHandle(h);
    if (!ok) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

}  // namespace

BOOL CSettingManager::ReadAppVersion(LPCWSTR path, LPWSTR out) {
    auto bytes = LeadingBytes(path, kAppVersionBytes);
    if (!bytes) return FALSE;
    CopyOut(out, kOutChars, AppVersionText(bytes->data(), bytes->size()));
    return TRUE;
}

BOOL CSettingManager::ReadVersionText(LPCWSTR path, LPWSTR out, int outChars) {
    auto bytes = LeadingBytes(path, kVersionTextBytes);
    if (!bytes) return FALSE;
    CopyOut(out, outChars, AnsiText(bytes->data(), bytes->size()));
    return TRUE;
}

BOOL CSettingManager::ReadOilDataVersion(LPCWSTR path, LPWSTR out, int outChars) {
    auto bytes = LeadingBytes(path, kOilDataBytes);
    if (!bytes) return FALSE;
    CopyOut(out, outChars, AnsiText(bytes->data(), bytes->size()));
    return TRUE;
}

BOOL CSettingManager::ReadMapVersion(LPCWSTR path, LPWSTR out) {
    auto bytes = LeadingBytes(path, kMapVersionBytes);
    if (!bytes) return FALSE;
    CopyOut(out, kOutChars, MapVersionText(bytes->data(), bytes->size()));
    return TRUE;
}

BOOL CSettingManager::ReadSafetyPointVersion(LPCWSTR path, LPWSTR out) {
    auto bytes = LeadingBytes(path, kNumberBytes);
    if (!bytes) return FALSE;
    auto text = SafetyPointText(bytes->data(), bytes->size());
    // Bytes that were read but give no text also end in FALSE, and the caller's buffer is left as
    // it was.
    if (!text) return FALSE;
    CopyOut(out, kOutChars, *text);
    return TRUE;
}

BOOL CSettingManager::ReadAgpsDate(LPCWSTR path, LPWSTR out) {
    auto bytes = LeadingBytes(path, kNumberBytes);
    if (!bytes) return FALSE;
    auto text = AgpsDateText(bytes->data(), bytes->size());
    if (!text) return FALSE;
    CopyOut(out, kOutChars, *text);
    return TRUE;
}

BOOL CSettingManager::GetFileProductVersion(LPCWSTR path, LPWSTR out) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return FALSE;
    std::vector<std::uint8_t> block(size);
    if (!GetFileVersionInfoW(path, handle, size, block.data())) return FALSE;
    // The fallback block name means US English (0409) with Unicode (04b0). It is used when the
    // file has no usable translation table.
    std::u16string sub = u"\\StringFileInfo\\040904b0\\ProductVersion";
    void* data = nullptr;
    UINT len = 0;
    // The table is a list of pairs of 16-bit words, language then code page. Four bytes are the
    // least that hold one pair, and only the first pair is used.
    if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &data, &len) && data && len >= 4) {
        const auto* t = static_cast<const std::uint8_t*>(data);
        // The words are stored low byte first: the bytes 09 04 B0 04 give 0x0409 and 0x04b0, hence
        // the block name 040904b0.
        const unsigned language = t[0] | t[1] << 8, codePage = t[2] | t[3] << 8;
        sub = wce::Format(u"\\StringFileInfo\\%04x%04x\\ProductVersion", language, codePage);
    }
    if (!VerQueryValueW(block.data(), sub.c_str(), &data, &len) || !data) return FALSE;
    const auto* text = static_cast<const char16_t*>(data);
    // The pointer leads into block, so the text is copied while block lives. The reported length
    // can include the terminator, and the next line cuts the text at the first null.
    std::u16string value(text, len > 0 ? len : 0);
    value = value.substr(0, value.find(u'\0'));
    CopyOut(out, kOutChars, value);
    return TRUE;
}
