// Reading the ID3v2 tag: the header, the frames by their sizes with a byte-by-byte resynchronisation
// over damage, the text encodings, the lyrics' descriptor and the picture's header.
#include "players/audio/ID3Tag.h"

#include <algorithm>
#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/codepage.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/ksx1001.h"

namespace {

constexpr char16_t kBomLittle = 1, kBomBig = 2;

bool IdIs(const char id[4], const char* want) { return std::memcmp(id, want, 4) == 0; }

bool IsFrameIdChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::uint32_t BigEndian32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

std::uint32_t Synchsafe32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0] & 0x7F) << 21 | static_cast<std::uint32_t>(b[1] & 0x7F) << 14 |
           static_cast<std::uint32_t>(b[2] & 0x7F) << 7 | (b[3] & 0x7F);
}

// The text up to its first NUL.
std::u16string CutAtNul(std::u16string s) {
    std::size_t z = s.find(u'\0');
    if (z != std::u16string::npos) s.resize(z);
    return s;
}

std::u16string FromCodePage(UINT cp, const std::uint8_t* p, std::size_t n) {
    if (n == 0) return {};
    const auto* mb = reinterpret_cast<LPCSTR>(p);
    int need = MultiByteToWideChar(cp, 0, mb, static_cast<int>(n), nullptr, 0);
    if (need <= 0) return {};
    std::u16string out(static_cast<std::size_t>(need), u'\0');
    MultiByteToWideChar(cp, 0, mb, static_cast<int>(n), out.data(), need);
    return CutAtNul(std::move(out));
}

std::u16string FromUtf16(const std::uint8_t* p, std::size_t n, bool bigEndian) {
    std::u16string out;
    out.reserve(n / 2);
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        char16_t u = bigEndian ? static_cast<char16_t>(p[i] << 8 | p[i + 1]) : static_cast<char16_t>(p[i] | p[i + 1] << 8);
        if (u == 0) break;
        out += u;
    }
    return out;
}

// A byte-order mark at the start of UTF-16 text: its length (0 none, 2, or the three-byte forms
// FF 00 FE / FE 00 FF) and the order it gives.
std::size_t ByteOrderMark(const std::uint8_t* p, std::size_t n, char16_t* order) {
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return *order = kBomLittle, 2;
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return *order = kBomBig, 2;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0x00 && p[2] == 0xFE) return *order = kBomLittle, 3;
    if (n >= 3 && p[0] == 0xFE && p[1] == 0x00 && p[2] == 0xFF) return *order = kBomBig, 3;
    return 0;
}

// The length of a string in the encoding with its terminator: a zero byte (encodings 0 and 3) or a
// zero pair at an even offset (1 and 2). 0 when no terminator lies within n bytes.
std::size_t TerminatedLength(int encoding, const std::uint8_t* p, std::size_t n) {
    if (encoding == 1 || encoding == 2) {
        for (std::size_t i = 0; i + 1 < n; i += 2)
            if (p[i] == 0 && p[i + 1] == 0) return i + 2;
        return 0;
    }
    const void* z = std::memchr(p, 0, n);
    return z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - p) + 1 : 0;
}

}  // namespace

// ---- sources ----

std::size_t ID3MemorySource::ReadAt(std::uint64_t pos, void* buffer, std::size_t n) {
    if (pos >= m_size || n == 0) return 0;
    std::size_t k = std::min<std::size_t>(n, m_size - static_cast<std::size_t>(pos));
    std::memcpy(buffer, m_data + pos, k);
    return k;
}

ID3FileSource::~ID3FileSource() {
    if (m_hFile && m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
}

BOOL ID3FileSource::Open(LPCWSTR path) {
    m_hFile = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE || !m_hFile) {
        m_hFile = nullptr;
        return FALSE;
    }
    DWORD high = 0;
    DWORD low = GetFileSize(m_hFile, &high);
    m_length = low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS ? 0 : (std::uint64_t{high} << 32 | low);
    return TRUE;
}

std::size_t ID3FileSource::ReadFileAt(std::uint64_t pos, void* buffer, std::size_t n) {
    if (pos != m_filePos) {
        LONG high = static_cast<LONG>(pos >> 32);
        m_filePos = ~std::uint64_t{0};
        if (SetFilePointer(m_hFile, static_cast<LONG>(pos & 0xFFFFFFFFu), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
            GetLastError() != ERROR_SUCCESS)
            return 0;
        m_filePos = pos;
    }
    std::size_t done = 0;
    while (done < n) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
        if (!ReadFile(m_hFile, static_cast<std::uint8_t*>(buffer) + done, want, &got, nullptr) || got == 0) break;
        done += got;
    }
    m_filePos += done;
    return done;
}

std::size_t ID3FileSource::ReadAt(std::uint64_t pos, void* buffer, std::size_t n) {
    if (!m_hFile || pos >= m_length || n == 0) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_length - pos));
    if (n >= kWindow) return ReadFileAt(pos, buffer, n);
    if (pos < m_winPos || pos + n > m_winPos + m_winLen) {
        m_winPos = pos;
        // Never past the known end: a read there would only find the end again.
        m_winLen = ReadFileAt(pos, m_win, static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, m_length - pos)));
    }
    std::size_t k = pos >= m_winPos + m_winLen ? 0 : std::min<std::size_t>(n, m_winPos + m_winLen - pos);
    std::memcpy(buffer, m_win + (pos - m_winPos), k);
    return k;
}

// ---- the tag ----

void CID3Tag::Clear() {
    for (auto* f : {&m_title, &m_artist, &m_album, &m_genre, &m_track, &m_year, &m_lyrics}) f->reset();
    m_picture.clear();
    m_picture.shrink_to_fit();
}

char16_t CID3Tag::KscToUnicode(unsigned char lead, unsigned char trail) { return wce::KscToUnicode(lead, trail); }

void CID3Tag::KscToUnicodeString(const std::uint8_t* bytes, std::u16string* out, std::size_t end, std::size_t start) {
    out->clear();
    for (std::size_t i = start; i < end;) {
        std::uint8_t b = bytes[i];
        if (b < 0x80) {
            *out += static_cast<char16_t>(b);
            ++i;
        } else if (i + 1 < end) {
            *out += KscToUnicode(b, bytes[i + 1]);
            i += 2;
        } else {
            *out += wce::kKsxUnmapped;
            ++i;
        }
    }
}

int CID3Tag::ParseID3Tag(LPCWSTR path) {
    if (!path) return 0;
    ID3FileSource file;
    DWORD start = GetTickCount();
    if (!file.Open(path)) {
        if (m_bTrace) NKDbgPrintfW(u"[%s] file open error =%d\r\n", path, static_cast<int>(GetLastError()));
        return 0;
    }
    int found = Parse(file);
    if (m_bTrace) NKDbgPrintfW(u"ID3 Parse Tick =%d\r\n", static_cast<int>(GetTickCount() - start));
    return found;
}

int CID3Tag::Parse(ID3Source& src) {
    Clear();
    m_nVersion = 0;
    std::uint8_t head[10];
    if (src.ReadAt(0, head, 10) != 10 || std::memcmp(head, "ID3", 3) != 0) return 0;
    m_nVersion = head[3];
    const std::uint32_t tagSize = Synchsafe32(head + 6);
    if (m_bTrace) NKDbgPrintfW(u"ParseID3Tag mID3Size =%d\r\n", static_cast<int>(tagSize));
    ReadFrames(src, std::uint64_t{tagSize} + 10, src.Length());
    return (!m_picture.empty() || m_lyrics) ? 1 : 0;
}

std::optional<std::u16string>* CID3Tag::Field(const char id[4]) {
    if (IdIs(id, "TIT2")) return &m_title;
    if (IdIs(id, "TPE1")) return &m_artist;
    if (IdIs(id, "TALB")) return &m_album;
    if (IdIs(id, "TRCK")) return &m_track;
    if (IdIs(id, "TCON")) return &m_genre;
    if (IdIs(id, "TYER")) return &m_year;
    return nullptr;
}

void CID3Tag::ReadFrames(ID3Source& src, std::uint64_t end, std::uint64_t length) {
    // Nothing of a frame is read past the tag or the file.
    const std::uint64_t bound = std::min(end, length);
    std::uint64_t pos = 10;
    while (pos <= end && pos <= length) {
        Frame f{};
        if (src.ReadAt(pos, f.id, 4) != 4) break;
        const bool wanted = Field(f.id) || IdIs(f.id, "APIC") || IdIs(f.id, "USLT");
        const bool padding = f.id[0] == 0 && f.id[1] == 0 && f.id[2] == 0 && f.id[3] == 0;
        if (padding) break;
        if (!wanted && !std::all_of(f.id, f.id + 4, IsFrameIdChar)) {
            ++pos;  // not a frame: look again one byte further
            continue;
        }
        std::uint8_t size[4];
        if (src.ReadAt(pos + 4, size, 4) != 4) break;
        const std::uint32_t raw = BigEndian32(size);
        f.size = (m_nVersion == 4 && raw >= 128) ? Synchsafe32(size) : raw;
        f.pos = pos;
        if (Field(f.id)) ReadTextFrame(src, f, bound);
        else if (IdIs(f.id, "USLT")) ReadLyricsFrame(src, f, bound);
        else if (IdIs(f.id, "APIC")) ReadPictureFrame(src, f, bound);
        pos += 10 + std::uint64_t{f.size};
    }
}

bool CID3Tag::ReadContent(ID3Source& src, const Frame& f, std::uint64_t bound, std::size_t minSize, std::size_t cap,
                          std::vector<std::uint8_t>* out, std::uint32_t* contentSize) {
    std::uint8_t flags[2];
    if (src.ReadAt(f.pos + 8, flags, 2) != 2) return false;
    std::uint64_t start = f.pos + 10;
    std::uint32_t size = f.size;
    if (flags[1] & 0x01) {  // a data-length indicator: 4 more bytes, counted in the frame's size
        if (size < 4) return false;
        start += 4;
        size -= 4;
    }
    if (size < minSize) return false;
    *contentSize = size;
    std::uint64_t avail = start >= bound ? 0 : std::min<std::uint64_t>(size, bound - start);
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(avail, cap));
    out->assign(n, 0);
    out->resize(src.ReadAt(start, out->data(), n));
    return true;
}

void CID3Tag::TraceEncoding(const Frame& f, int encoding, const char16_t* suffix) {
    if (!m_bTrace) return;
    static const char16_t* const names[] = {u"ISO-8859-1", u"UTF-16", u"UTF-16BE", u"UTF-8"};
    const char16_t* name = encoding >= 0 && encoding <= 3 ? names[encoding] : u"";
    NKDbgPrintfW(u"ID3Tag[%c%c%c%c]%s size=%d%s\r\n", f.id[0], f.id[1], f.id[2], f.id[3], name,
                 static_cast<int>(10 + f.size), suffix);
}

void CID3Tag::ReadTextFrame(ID3Source& src, const Frame& f, std::uint64_t bound) {
    std::vector<std::uint8_t> c;
    std::uint32_t size = 0;
    if (!ReadContent(src, f, bound, 1, kMaxTextBytes, &c, &size) || c.empty()) return;
    const int enc = c[0];
    const std::uint8_t* text = c.data() + 1;
    const std::size_t n = c.size() - 1;
    std::u16string value;
    switch (enc) {
    case 0: value = FromCodePage(CP_ACP, text, n); break;
    case 1: {
        char16_t order = kBomLittle;
        std::size_t skip = ByteOrderMark(text, n, &order);
        value = FromUtf16(text + skip, n - skip, order == kBomBig);
        break;
    }
    case 2: value = FromUtf16(text, n, true); break;
    case 3: value = FromCodePage(CP_UTF8, text, n); break;
    default: break;
    }
    *Field(f.id) = std::move(value);
    TraceEncoding(f, enc, u"");
}

void CID3Tag::ReadLyricsFrame(ID3Source& src, const Frame& f, std::uint64_t bound) {
    std::vector<std::uint8_t> c;
    std::uint32_t size = 0;
    // Encoding byte and language.
    if (!ReadContent(src, f, bound, 4, kMaxTextBytes, &c, &size) || c.size() < 4) return;
    const int enc = c[0];
    const std::uint8_t* p = c.data() + 4;
    const std::size_t n = c.size() - 4;
    // Step over the content descriptor by its terminator.
    std::size_t skip = 0;
    char16_t descOrder = 0;
    if (enc == 0) {
        if (n == 0 || p[0] == 0) {
            skip = std::min<std::size_t>(1, n);
        } else {
            const std::size_t window = std::min<std::size_t>(n, 257);
            const void* z = window > 1 ? std::memchr(p + 1, 0, window - 1) : nullptr;
            if (!z) return TraceEncoding(f, enc, u" returned ");
            skip = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - p) + 1;
        }
    } else if (enc == 1) {
        skip = TerminatedLength(enc, p, n);
        if (skip == 0) return TraceEncoding(f, enc, u" returned ");
        ByteOrderMark(p, skip, &descOrder);
    } else if (enc == 2 || enc == 3) {
        // The descriptor is stepped over by its terminator here too: left in front, an empty one
        // (a lone zero) would end the lyrics before their first character. A content without a
        // terminator is all lyrics, read whole.
        skip = TerminatedLength(enc, p, n);
    }
    const std::uint8_t* text = p + skip;
    const std::size_t len = n - skip;
    std::u16string value;
    switch (enc) {
    case 0: KscToUnicodeString(text, &value, len, 0); value = CutAtNul(std::move(value)); break;
    case 1: {
        char16_t order = descOrder ? descOrder : kBomLittle;
        std::size_t bom = ByteOrderMark(text, len, &order);
        value = FromUtf16(text + bom, len - bom, order == kBomBig);
        break;
    }
    case 2: value = FromUtf16(text, len, true); break;
    case 3: value = FromCodePage(CP_UTF8, text, len); break;
    default: break;
    }
    m_lyrics = std::move(value);
    TraceEncoding(f, enc, u"");
}

void CID3Tag::ReadPictureFrame(ID3Source& src, const Frame& f, std::uint64_t bound) {
    std::vector<std::uint8_t> c;
    std::uint32_t size = 0;
    // Each picture frame replaces the one before, also when it holds no picture to show (a header
    // that fills the frame, a frame too small, or a picture over the limit).
    m_picture.clear();
    // A picture past the limit is not read at all (its header is a few hundred bytes at most).
    if (f.size > kMaxPictureBytes + 1024) return;
    if (!ReadContent(src, f, bound, 2, kMaxPictureBytes + 1024, &c, &size)) return;
    const std::size_t n = c.size();
    if (n < 2) return;
    const int enc = c[0];
    std::size_t i = 1;
    int count = 0;
    // MIME type up to its zero byte.
    while (i < n && c[i] != 0 && count < kPictureHeaderLimit) ++i, ++count;
    if (i < n && c[i] == 0 && count < kPictureHeaderLimit) ++i;
    // Picture type.
    if (i < n && count < kPictureHeaderLimit) ++i, ++count;
    // Description up to its terminator. In UTF-16 (encodings 1 and 2) that is a zero pair at an
    // even offset: stopping at the first zero byte, as for the 8-bit encodings, would end inside
    // the first character (every ASCII character has a zero byte) and start the picture in the
    // middle of the description. This is a fix of the device's reading, which stopped there.
    const bool wide = enc == 1 || enc == 2;
    while (count < kPictureHeaderLimit) {
        if (wide) {
            if (i + 1 >= n) break;
            if (c[i] == 0 && c[i + 1] == 0) {
                i += 2;
                break;
            }
            i += 2, count += 2;
        } else {
            if (i >= n) break;
            if (c[i] == 0) {
                ++i;
                break;
            }
            ++i, ++count;
        }
    }
    // Zeros after it (the picture starts at the first non-zero byte).
    while (i < n && c[i] == 0 && count < kPictureHeaderLimit) ++i, ++count;
    // A header that fills the frame leaves no picture.
    if (i >= n || n - i > kMaxPictureBytes) return;
    m_picture.assign(c.begin() + static_cast<std::ptrdiff_t>(i), c.end());
    if (m_bTrace)
        NKDbgPrintfW(u"ID3Tag[%c%c%c%c] size=%d\r\n", f.id[0], f.id[1], f.id[2], f.id[3],
                     static_cast<int>(m_picture.size()));
}
