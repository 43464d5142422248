// CRegFile: reading the registry import file line by line and applying each line.
#include "common/ui/RegImport.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"

namespace {

// Imports a text file of comma-separated lines (root, key path, value name, type, data) into the
// registry, or deletes the keys it names. ImportFile drives the work: ReadLine fetches a line,
// which is converted to UTF-16 and handed to ApplyLine, and that goes on to CreateKey and SetValue
// when installing or to DeleteKey otherwise. Two things carry over between lines: m_bSystemCore,
// which makes SetValue keep existing values, and the firstValue and stop flags, through which
// ApplyLine can end the whole import. The program folder and default file name must be set before
// an ImportFile call that relies on them.
constexpr int kLineBuffer = 1024;
constexpr std::size_t kMaxRootName = 15;
constexpr std::size_t kMaxValueName = 127;
constexpr std::size_t kMaxString = 255;
constexpr int kDeleteDepth = 5;
constexpr REGSAM kLastComponentAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;  // 0x2001F
// Compared as text with the type field, so another spelling of the same number, or a trailing
// space, makes the data a string.
constexpr std::u16string_view kDwordType = u"0x00010001";
constexpr std::u16string_view kSystemCoreMark = u"DirectShow System Core";

// Case-sensitive; an unknown name gives null, which callers treat as failure.
HKEY RootOf(std::u16string_view name) {
    if (name == u"HKCR") return HKEY_CLASSES_ROOT;
    if (name == u"HKCU") return HKEY_CURRENT_USER;
    if (name == u"HKLM") return HKEY_LOCAL_MACHINE;
    return nullptr;
}

// These handles are not opened by this class, so CloseKey must leave them alone.
bool IsPredefined(HKEY k) {
    return k == HKEY_CLASSES_ROOT || k == HKEY_CURRENT_USER || k == HKEY_LOCAL_MACHINE || k == HKEY_USERS;
}

// One comma-separated field: leading spaces skipped, trailing spaces kept. Advances pos past the
// comma; returns false when the field ended at the end of the line (no comma followed).
bool NextField(std::u16string_view line, std::size_t* pos, std::u16string_view* field) {
    // Calling again at the end of the line is harmless: it gives an empty field and false.
    std::size_t p = *pos;
    while (p < line.size() && (line[p] == u' ' || line[p] == u'\t')) ++p;
    std::size_t comma = line.find(u',', p);
    if (comma == std::u16string_view::npos) {
        *field = line.substr(p);
        *pos = line.size();
        return false;
    }
    *field = line.substr(p, comma - p);
    *pos = comma + 1;
    return true;
}

// DWORD data: hexadecimal when the second character is x or X, else decimal; digits up to the first
// other character. False when there is no digit or the number does not fit 32 bits.
bool ParseNumber(std::u16string_view s, DWORD* out) {
    std::size_t p = 0;
    while (p < s.size() && (s[p] == u' ' || s[p] == u'\t')) ++p;
    s = s.substr(p);
    unsigned base = 10;
    // Only the second character is tested, and two characters are then dropped: "0x1F" gives 31,
    // "12abc" gives 12, and "0x" alone fails for lack of digits.
    if (s.size() >= 2 && (s[1] == u'x' || s[1] == u'X')) {
        base = 16;
        s = s.substr(2);
    }
    unsigned long long v = 0;
    std::size_t digits = 0;
    for (char16_t c : s) {
        unsigned d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            break;
        v = v * base + d;
        // Checked after every digit, so v is at most 32 bits wide before the next multiplication
        // and the 64-bit sum cannot wrap.
        if (v > 0xFFFFFFFFull) return false;
        ++digits;
    }
    if (!digits) return false;
    *out = static_cast<DWORD>(v);
    return true;
}

// String data: after any leading double quotes, up to the next double quote or the end.
std::u16string_view StringData(std::u16string_view s) {
    // Skips a whole run of quotes, so "" yields an empty string and ""abc"" yields abc.
    std::size_t p = 0;
    while (p < s.size() && s[p] == u'"') ++p;
    s = s.substr(p);
    std::size_t q = s.find(u'"');
    return q == std::u16string_view::npos ? s : s.substr(0, q);
}

}  // namespace

// Reads up to CR LF and returns the text length plus 1, so an empty line gives 1 and stays
// distinct from -1 for end of file, a read error or bad arguments. "abc" returns 4. A lone LF is
// kept as text, and a final line without CR LF is not delivered.
int CRegFile::ReadLine(char* buffer, int size, HANDLE file) {
    if (!buffer || size < 2) return -1;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    int len = 0;
    bool overlong = false;
    char last = 0;
    for (;;) {
        char c = 0;
        DWORD got = 0;
        if (!ReadFile(file, &c, 1, &got, nullptr) || got != 1) return -1;
        if (c == '\n' && last == '\r') {
            // An overlong line is consumed to its end but reported as empty, so the import resumes
            // at the next line. With 1024 bytes the limit is 1022 characters, since the CR also
            // takes a place.
            if (overlong) {
                buffer[0] = 0;
                return 1;
            }
            buffer[len - 1] = 0;  // the CR
            return len;           // line length + 1
        }
        last = c;
        if (len < size - 1)
            buffer[len++] = c;
        else
            overlong = true;
    }
}

void CRegFile::SetProgramFolder(LPCWSTR folder) {
    m_folder = folder ? folder : u"";
    // Set even for a null folder, which then counts as an empty folder rather than falling back to
    // the module's path.
    m_hasFolder = true;
}

void CRegFile::SetDefaultFileName(LPCWSTR name) { m_fileName = name ? name : u""; }

std::u16string CRegFile::ProgramFolder() const {
    if (m_hasFolder) return m_folder;
    WCHAR module[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // Clamped because a truncated path reports a length of MAX_PATH.
    std::u16string path(module, n < MAX_PATH ? n : MAX_PATH);
    std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// Walks the path one component at a time, opening or creating each. The result may be the
// predefined root itself, so callers must release it with CloseKey, not RegCloseKey.
HKEY CRegFile::CreateKey(LPCWSTR rootName, LPCWSTR keyPath) {
    HKEY root = rootName ? RootOf(rootName) : nullptr;
    if (!root) return nullptr;
    if (!keyPath || !*keyPath) return root;
    std::vector<std::u16string> parts;
    std::u16string_view path(keyPath);
    for (std::size_t p = 0; p <= path.size();) {
        std::size_t e = path.find(u'\\', p);
        if (e == std::u16string_view::npos) e = path.size();
        // Empty components from leading, doubled or trailing separators are dropped.
        if (e > p) parts.emplace_back(path.substr(p, e - p));
        p = e + 1;
    }
    if (parts.empty()) return root;
    HKEY cur = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Parents are opened for reading only; write access is requested just for the key that
        // receives values.
        REGSAM access = i + 1 == parts.size() ? kLastComponentAccess : KEY_READ;
        HKEY next = nullptr;
        if (RegOpenKeyExW(cur, parts[i].c_str(), 0, access, &next) != ERROR_SUCCESS) {
            DWORD disp = 0;
            next = nullptr;
            if (RegCreateKeyExW(cur, parts[i].c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &next,
                                &disp) != ERROR_SUCCESS)
                next = nullptr;
        }
        // The parent is released whether or not the step succeeded, so one handle at most is open
        // on return; CloseKey ignores the root on the first pass.
        CloseKey(cur);
        if (!next) return nullptr;
        cur = next;
    }
    return cur;
}

void CRegFile::CloseKey(HKEY key) {
    if (key && !IsPredefined(key)) RegCloseKey(key);
}

BOOL CRegFile::QueryDWORD(HKEY key, LPCWSTR name, DWORD* number) {
    DWORD v = 0, type = 0, size = sizeof(v);
    LONG rc = key ? RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&v), &size)
                  : static_cast<LONG>(ERROR_INVALID_HANDLE);
    bool ok = rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(v);
    if (number) *number = ok ? v : 0;
    return ok ? TRUE : FALSE;
}

BOOL CRegFile::SetValue(HKEY key, LPCWSTR name, LPCWSTR text, DWORD number) {
    if (!key) return FALSE;
    // Once the mark has been seen, a value that already holds data is left as it is and reported
    // as success.
    if (m_bSystemCore) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) return TRUE;
    }
    LONG rc;
    if (text) {
        std::u16string data;
        // A leading # stands for the Filters folder under the program folder: with C:\App,
        // "#a.dll" is stored as C:\App\Filters\a.dll.
        if (text[0] == u'#') {
            data = ProgramFolder();
            if (data.empty() || data.back() != u'\\') data += u'\\';
            data += u"Filters\\";
            data += text + 1;
        } else {
            data = text;
        }
        // The size includes the terminating zero: "abc" is stored as 8 bytes.
        rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>((data.size() + 1) * sizeof(WCHAR)));
    } else {
        rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    }
    return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CRegFile::DeleteKey(LPCWSTR rootName, LPCWSTR keyPath) {
    HKEY root = rootName ? RootOf(rootName) : nullptr;
    if (!root || !keyPath) return FALSE;
    std::u16string path(keyPath);
    int seps = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Paths deeper than five components are cut, so A\B\C\D\E\F targets A\B\C\D\E and not the
        // deeper key.
        if (path[i] == u'\\' && ++seps == kDeleteDepth) {
            path.resize(i + 1);  // keep the fifth separator
            break;
        }
    }
    // Never delete a top-level key (Software, CLSID...) or a root.
    int components = 0;
    for (std::size_t p = 0; p < path.size();) {
        std::size_t e = path.find(u'\\', p);
        if (e == std::u16string::npos) e = path.size();
        if (e > p) ++components;
        p = e + 1;
    }
    // Empty components were not counted, so "Software\" is still one component and is refused.
    if (components < 2) return FALSE;
    return RegDeleteKeyW(root, path.c_str()) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CRegFile::ApplyLine(const std::u16string& text, BOOL install, BOOL* firstValue, BOOL* stop) {
    std::u16string_view line(text);
    std::size_t pos = 0;
    std::u16string_view root, key, name, type;
    if (!NextField(line, &pos, &root)) return FALSE;  // no comma: not a data line
    bool more = NextField(line, &pos, &key);
    // An overlong root name becomes empty, which RootOf then rejects.
    std::u16string rootStr(root.size() > kMaxRootName ? std::u16string_view() : root);
    std::u16string keyStr(key);
    // Removal needs just root and key, so the rest of the line is not examined.
    if (!install) return DeleteKey(rootStr.c_str(), keyStr.c_str());
    // A line with root and key alone creates the key without a value, and leaves *firstValue set.
    if (!more) {
        CloseKey(CreateKey(rootStr.c_str(), keyStr.c_str()));
        return TRUE;
    }
    if (!NextField(line, &pos, &name) || !NextField(line, &pos, &type)) return FALSE;  // lacks type or data
    if (name.size() > kMaxValueName) return FALSE;
    // The data is everything after the fourth comma, so it may itself contain commas.
    std::u16string_view rest = line.substr(pos);
    bool isDword = type == kDwordType;
    DWORD number = 0;
    std::u16string str;
    if (isDword) {
        // Data is validated before CreateKey runs, so a malformed line does not leave a new key
        // behind.
        if (!ParseNumber(rest, &number)) return FALSE;
    } else {
        std::size_t p = 0;
        while (p < rest.size() && (rest[p] == u' ' || rest[p] == u'\t')) ++p;
        std::u16string_view s = StringData(rest.substr(p));
        if (s.size() > kMaxString) return FALSE;
        str.assign(s);
    }
    HKEY k = CreateKey(rootStr.c_str(), keyStr.c_str());
    if (!k) return FALSE;
    std::u16string nameStr(name);
    if (isDword) {
        DWORD stored = 0;
        // Tested on the first value line alone, and only if it is a DWORD: with 5 stored, a file
        // giving 4 or 5 stops the import before anything is overwritten, while 6 is written and
        // the import goes on.
        if (*firstValue && QueryDWORD(k, nameStr.c_str(), &stored) && number <= stored) {
            CloseKey(k);
            *stop = TRUE;
            return FALSE;
        }
        SetValue(k, nameStr.c_str(), nullptr, number);
    } else {
        SetValue(k, nameStr.c_str(), str.c_str(), 0);
    }
    CloseKey(k);
    *firstValue = FALSE;
    return TRUE;
}

BOOL CRegFile::ImportFile(LPCWSTR path, BOOL install) {
    // Reset so that a mark found in an earlier file does not affect this one.
    m_bSystemCore = FALSE;
    std::u16string file;
    if (path) {
        file = path;
    } else {
        file = ProgramFolder();
        if (file.empty() || file.back() != u'\\') file += u'\\';
        file += m_fileName;
    }
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        RETAILMSG(1, (u"[CRegFile] cannot open %s (%u)\r\n", file.c_str(), GetLastError()));
        return FALSE;
    }
    char buffer[kLineBuffer];
    BOOL firstValue = TRUE;
    BOOL stop = FALSE;
    while (ReadLine(buffer, kLineBuffer, h) > 0) {
        // The first call measures, including the terminator; the second converts, and the resize
        // drops the terminator again.
        int wlen = MultiByteToWideChar(CP_ACP, 0, buffer, -1, nullptr, 0);
        if (wlen <= 0) continue;
        std::u16string line(static_cast<std::size_t>(wlen), u'\0');
        MultiByteToWideChar(CP_ACP, 0, buffer, -1, line.data(), wlen);
        line.resize(static_cast<std::size_t>(wlen - 1));
        if (line.size() < 3) continue;
        // Tested before comments and section headers are skipped, so the mark also works inside
        // those lines; it affects this line and the ones after it.
        if (line.find(kSystemCoreMark) != std::u16string::npos) m_bSystemCore = TRUE;
        if (line[0] == u';' || line[0] == u'[') continue;
        // The result is ignored, so a line that fails is passed over; only stop ends the import
        // early.
        ApplyLine(line, install, &firstValue, &stop);
        if (stop) {
            CloseHandle(h);
            return FALSE;
        }
    }
    CloseHandle(h);
    return TRUE;
}
