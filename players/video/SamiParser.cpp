// CSamiParser: cutting a caption file into SYNC blocks and picking each block apart.
#include "players/video/SamiParser.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"

namespace {

constexpr std::string_view kSync = "<SYNC";
constexpr std::string_view kBodyEnd = "</BODY>";
constexpr std::size_t npos = std::string_view::npos;

// The C library's _atoi64 over the text: leading blanks, an optional sign, then digits up to the
// first non-digit; no digit gives 0. Wraps silently like the library.
long long Atoi64(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    unsigned long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + static_cast<unsigned>(s[i] - '0');
    return static_cast<long long>(negative ? 0 - v : v);
}

// Every "&nbsp;" becomes one space (a text that is exactly "&nbsp;" is handled by the caller).
std::string ReplaceNbsp(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s.compare(i, 6, "&nbsp;") == 0) {
            out += ' ';
            i += 6;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// Drops tags, except that a "<" followed by "B" or "b" stays (line breaks and bold tags survive).
std::string DropTags(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<' && !(i + 1 < s.size() && (s[i + 1] == 'B' || s[i + 1] == 'b'))) {
            std::size_t close = s.find('>', i + 1);
            if (close == npos) break;
            i = close;
            continue;
        }
        out += s[i];
    }
    return out;
}

// A caption line: carriage returns, line feeds, ">" and every "<...>" dropped, cut to the line's
// capacity.
void CleanLine(std::u16string_view in, WCHAR* out) {
    int n = 0;
    for (std::size_t i = 0; i < in.size() && n < kSamiLineChars - 1; ++i) {
        char16_t c = in[i];
        if (c == u'<') {
            std::size_t close = in.find(u'>', i + 1);
            if (close == std::u16string_view::npos) break;
            i = close;
            continue;
        }
        if (c == u'\r' || c == u'\n' || c == u'>') continue;
        out[n++] = c;
    }
    out[n] = 0;
}

std::u16string ToWide(std::string_view s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

void CopyLine(const WCHAR* src, WCHAR* dst) {
    int i = 0;
    for (; i < kSamiLineChars - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
}

}  // namespace

int CSamiParser::Load(const CString& path) {
    m_captions.clear();
    m_bKrcc = false;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD high = 0;
    const DWORD low = GetFileSize(h, &high);
    if (low == 0xFFFFFFFFu || high != 0 || low > kMaxFileBytes) {
        NKDbgPrintfW(u"[CSamiParser::Load] caption file too large or unreadable, no captions (%s)\r\n",
                     static_cast<LPCWSTR>(path));
        CloseHandle(h);
        return 0;
    }
    std::vector<char> data(low);
    DWORD got = 0;
    const BOOL ok = low == 0 || ReadFile(h, data.data(), low, &got, nullptr);
    CloseHandle(h);
    if (!ok) return 0;
    return LoadBuffer(data.data(), got);
}

int CSamiParser::LoadBuffer(const char* data, std::size_t size) {
    m_captions.clear();
    m_bKrcc = false;
    if (!data || size > kMaxFileBytes) return 0;
    std::string_view text(data, size);
    // The text is a C string: it ends at its first NUL byte.
    if (std::size_t nul = text.find('\0'); nul != npos) text = text.substr(0, nul);
    if (text.find(".KRCC") != npos) m_bKrcc = true;
    std::size_t at = text.find(kSync);
    if (at == npos) return 0;
    for (;;) {
        std::size_t next = text.find(kSync, at + kSync.size());
        if (next == npos) {
            std::size_t end = text.find(kBodyEnd, at);
            if (end != npos) ParseSyncBlock(text.substr(at, end - at));
            break;
        }
        ParseSyncBlock(text.substr(at, next - at));
        at = next;
    }
    return 1;
}

void CSamiParser::ParseSyncBlock(std::string_view block) {
    const std::size_t eq = block.find('=');
    if (eq == npos) return;
    const std::size_t gt = block.find('>', eq + 1);
    if (gt == npos) return;
    const DWORD start = static_cast<DWORD>(static_cast<unsigned long long>(Atoi64(block.substr(eq + 1, gt - eq - 1))));
    if (m_bKrcc && block.find("KRCC", gt + 1) == npos) return;
    const std::size_t tag = block.find('>', gt + 1);
    if (tag == npos) return;

    // The text after the caption tag (and its line end), less the line end before the next block.
    // Line ends are taken as they are (CR LF, LF or CR): counting two characters for each, as for
    // CR LF, cut the last character of every caption of a file written with LF alone (half of a
    // Korean character, which then showed as a broken one).
    std::size_t from = tag + 1;
    if (from < block.size() && block[from] == '\r') ++from;
    if (from < block.size() && block[from] == '\n') ++from;
    std::size_t to = block.size();
    if (to > from && block[to - 1] == '\n') --to;
    if (to > from && block[to - 1] == '\r') --to;
    std::string_view raw;
    if (from < to) raw = block.substr(from, to - from);

    std::string text = raw == "&nbsp;" ? std::string() : ReplaceNbsp(raw);
    text = DropTags(text);
    const std::u16string wide = ToWide(text);

    SamiCaption cap{};
    cap.dwStart = start;
    std::size_t brk = std::u16string::npos;
    for (const char16_t* form : {u"<BR>", u"<Br>", u"<bR>", u"<br>"}) {
        brk = wide.find(form);
        if (brk != std::u16string::npos) break;
    }
    std::u16string_view w(wide);
    if (brk != std::u16string::npos) {
        cap.bTwoLine = 1;
        CleanLine(w.substr(0, brk), cap.szLine1);
        CleanLine(w.substr(brk + 4), cap.szLine2);
    } else {
        CleanLine(w, cap.szLine1);
    }
    m_captions[start] = cap;
}

int CSamiParser::GetCurrentSamiCaption(DWORD t, WCHAR* line1, WCHAR* line2, int window) const {
    if (line1) line1[0] = 0;
    if (window <= 0 || m_captions.empty()) return 0;
    const DWORD span = static_cast<DWORD>(window - 1);
    // The latest start time in [low, high], or none.
    auto latest = [&](DWORD low, DWORD high) -> const SamiCaption* {
        auto it = m_captions.upper_bound(high);
        if (it == m_captions.begin()) return nullptr;
        --it;
        return it->first >= low ? &it->second : nullptr;
    };
    // t, t - 1, ..., t - span, counted with wrap-around: [t - span, t], or [0, t] then the top of the
    // range when the window reaches below 0.
    const SamiCaption* found =
        t >= span ? latest(t - span, t) : latest(0, t);
    if (!found && t < span) found = latest(t - span, 0xFFFFFFFFu);
    if (found) {
        if (line1) CopyLine(found->szLine1, line1);
        if (line2) CopyLine(found->szLine2, line2);
    }
    return 0;
}
