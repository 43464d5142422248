// devicectl reg: read, write and list the device registry from the host's shell.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "tools/devicectl/command.h"

namespace {

// Reads and writes registry values as text. Each subcommand splits the key into root and path,
// opens it through Key, and converts between raw data bytes and printable text. Strings are stored
// as 16-bit units with their terminators, so the readers cut these off and Set adds them.
// Subcommands return 0, 1 after printing an error through this function, or 2, which makes the
// dispatcher at the end print the usage.
int Fail(const std::string& msg) {
    std::fprintf(stderr, "devicectl reg: %s\n", msg.c_str());
    return 1;
}

std::string ErrorText(LONG err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
            return "not found";
        case ERROR_INVALID_PARAMETER:
            return "invalid name or data";
        case ERROR_ACCESS_DENIED:
            return "access denied";
        case ERROR_KEY_DELETED:
            return "key was deleted";
        case ERROR_REGISTRY_CORRUPT:
            return "registry database is damaged";
        default:
            return "error " + std::to_string(err);
    }
}

// "HKLM\Software\X" → root and the path below it; false for an unknown root.
bool ParseKey(const std::string& text, HKEY* root, std::u16string* path) {
    // Short and long names lead to the same root, and case does not matter: "hklm" works as well.
    static const struct {
        const char* name;
        HKEY root;
    } roots[] = {{"HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                 {"HKCU", HKEY_CURRENT_USER},  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                 {"HKCR", HKEY_CLASSES_ROOT},  {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}};
    size_t sep = text.find('\\');
    // Without a backslash sep is npos and the whole text is the head; "HKLM" alone gives an empty
    // path, the root itself.
    std::string head = text.substr(0, sep);
    for (auto& r : roots) {
        if (strcasecmp(head.c_str(), r.name) != 0) continue;
        *root = r.root;
        *path = sep == std::string::npos ? std::u16string() : wce::FromUtf8(text.substr(sep + 1));
        return true;
    }
    return false;
}

// Bytes as pairs with spaces between: "0a ff 10".
std::string Hex(const std::string& data) {
    std::string out;
    char buf[4];
    // Unsigned, because a signed 0xff would be widened and print as ffffffff.
    for (unsigned char c : data) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02x" : " %02x", c);
        out += buf;
    }
    return out;
}

// Whole 16-bit units only; an odd last byte is dropped, so 5 bytes give 2 units.
std::u16string Units(const std::string& data) {
    std::u16string s(data.size() / 2, u'\0');
    if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
    return s;
}

// Splits at the NULs. For A,0,B,C,0,0 it takes "A" (0 to 1), then "BC" (2 to 4), and at 5 finds an
// empty string and stops.
std::vector<std::string> MultiStrings(const std::string& data) {
    std::vector<std::string> out;
    std::u16string all = Units(data);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find(u'\0', pos);
        // Data may lack its last terminator; the rest then counts as one string.
        if (end == std::u16string::npos) end = all.size();
        if (end == pos) break;  // the empty string ends the list
        out.push_back(wce::ToUtf8(std::u16string_view(all).substr(pos, end - pos)));
        pos = end + 1;
    }
    return out;
}

// Ends at the first NUL, if there is one; text stored without a terminator is shown whole.
std::string Text(const std::string& data) {
    std::u16string s = Units(data);
    auto end = s.find(u'\0');
    if (end != std::u16string::npos) s.resize(end);
    return wce::ToUtf8(s);
}

// Reads 4 bytes without checking, so callers must test the size first. The value 16 gives "16
// (0x00000010)".
std::string Dword(const std::string& data) {
    DWORD v;
    std::memcpy(&v, data.data(), 4);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%u (0x%08x)", v, v);
    return buf;
}

const char* TypeName(DWORD type) {
    switch (type) {
        case REG_NONE: return "REG_NONE";
        case REG_SZ: return "REG_SZ";
        case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
        case REG_BINARY: return "REG_BINARY";
        case REG_DWORD: return "REG_DWORD";
        case REG_MULTI_SZ: return "REG_MULTI_SZ";
        default: return "REG_OTHER";
    }
}

// The value alone, as `reg get KEY VALUE` prints it (one or more lines).
std::string Plain(DWORD type, const std::string& data) {
    // A REG_DWORD of another size fails this test and is shown as hex at the end.
    if (type == REG_DWORD && data.size() == 4) return Dword(data) + "\n";
    if (type == REG_SZ || type == REG_EXPAND_SZ) return Text(data) + "\n";
    if (type == REG_MULTI_SZ) {
        std::string out;
        for (auto& s : MultiStrings(data)) out += s + "\n";
        return out;
    }
    return Hex(data) + "\n";
}

// One line of a listing: name, type and data.
std::string Line(const std::u16string& name, DWORD type, const std::string& data) {
    // The key's unnamed value has an empty name, so it gets a visible one.
    std::string out = (name.empty() ? std::string("(default)") : wce::ToUtf8(name)) + " = " + TypeName(type) + " ";
    if (type == REG_DWORD && data.size() == 4) {
        out += Dword(data);
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        out.append(1, '"').append(Text(data)).append(1, '"');
    } else if (type == REG_MULTI_SZ) {
        bool first = true;
        for (auto& s : MultiStrings(data)) {
            // Each string has its own quotes, which keeps "A B" apart from "A" "B".
            out.append(first ? "\"" : " \"").append(s).append(1, '"');
            first = false;
        }
    } else {
        out += Hex(data);
    }
    return out + "\n";
}

// Owns one open handle and closes it on every way out of a function. Open or Create is to be
// called once per object, since a second call would overwrite the handle without closing it; a
// copy would close it twice.
class Key {
public:
    ~Key() {
        if (h_) RegCloseKey(h_);
    }
    // Read access only, and a missing key is an error; Create below makes the key when it is not
    // there.
    LONG Open(HKEY root, const std::u16string& path) { return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &h_); }
    LONG Create(HKEY root, const std::u16string& path) {
        return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h_,
                               nullptr);
    }
    HKEY h() const { return h_; }

private:
    HKEY h_ = nullptr;
};

LONG ReadValue(HKEY key, const std::u16string& name, DWORD* type, std::string* data) {
    // Asks for the size, then for the data. Another program may enlarge the value between the two
    // calls, and then both are done again.
    for (;;) {
        DWORD size = 0;
        LONG err = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
        if (err != ERROR_SUCCESS) return err;
        data->assign(size, '\0');
        err = RegQueryValueExW(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size);
        if (err == ERROR_MORE_DATA) continue;  // grew meanwhile
        // The value may also have shrunk; size now holds what was really read.
        data->resize(size);
        return err;
    }
}

// Prints every value of the key; false with the error when enumeration fails.
LONG PrintValues(HKEY key) {
    for (DWORD i = 0;; ++i) {
        std::vector<WCHAR> name(WCE_REG_MAX_VALUE_NAME + 1);
        // cch is the room on the way in and the name's length on the way out, so it must be set
        // again for each value.
        DWORD cch = static_cast<DWORD>(name.size()), type = 0, size = 0;
        LONG err = RegEnumValueW(key, i, name.data(), &cch, nullptr, &type, nullptr, &size);
        if (err == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (err != ERROR_SUCCESS) return err;
        std::u16string n(name.data(), cch);
        std::string data;
        // The enumeration gave only name and type; the data is read by name, with the retry for
        // values that grow.
        if ((err = ReadValue(key, n, &type, &data)) != ERROR_SUCCESS) return err;
        std::fputs(Line(n, type, data).c_str(), stdout);
    }
}

int Get(const devicectl::Args& a) {
    // a[0] is the subcommand itself, so this allows KEY with or without VALUE.
    if (a.size() < 2 || a.size() > 3) return 2;
    HKEY root;
    std::u16string path;
    if (!ParseKey(a[1], &root, &path)) return Fail("unknown root in '" + a[1] + "' (use HKLM, HKCU or HKCR)");
    Key key;
    // Success is 0, so the body runs only on an error.
    if (LONG err = key.Open(root, path)) return Fail("key '" + a[1] + "': " + ErrorText(err));
    if (a.size() == 2) {
        if (LONG err = PrintValues(key.h())) return Fail(ErrorText(err));
        return 0;
    }
    DWORD type = 0;
    std::string data;
    // An empty VALUE argument reads the key's unnamed value, the one listed as "(default)".
    if (LONG err = ReadValue(key.h(), wce::FromUtf8(a[2]), &type, &data))
        return Fail("value '" + a[2] + "': " + ErrorText(err));
    std::fputs(Plain(type, data).c_str(), stdout);
    return 0;
}

int List(const devicectl::Args& a) {
    if (a.size() != 2) return 2;
    HKEY root;
    std::u16string path;
    if (!ParseKey(a[1], &root, &path)) return Fail("unknown root in '" + a[1] + "' (use HKLM, HKCU or HKCR)");
    Key key;
    if (LONG err = key.Open(root, path)) return Fail("key '" + a[1] + "': " + ErrorText(err));
    // Subkeys come first, each with a trailing backslash to tell them from the values printed
    // after them.
    for (DWORD i = 0;; ++i) {
        WCHAR name[WCE_REG_MAX_KEY_NAME + 1];
        DWORD cch = WCE_REG_MAX_KEY_NAME + 1;
        LONG err = RegEnumKeyExW(key.h(), i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (err == ERROR_NO_MORE_ITEMS) break;
        if (err != ERROR_SUCCESS) return Fail(ErrorText(err));
        std::printf("%s\\\n", wce::ToUtf8(std::u16string_view(name, cch)).c_str());
    }
    if (LONG err = PrintValues(key.h())) return Fail(ErrorText(err));
    return 0;
}

bool ParseDword(const std::string& s, DWORD* out) {
    // strtoull would skip leading blanks and take a sign, turning a negative number into a large
    // positive one, so these are refused beforehand.
    if (s.empty() || s[0] == '-' || s[0] == '+' || std::isspace(static_cast<unsigned char>(s[0]))) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    // errno catches numbers too big even for 64 bits, *end catches trailing text, and the last
    // test what does not fit a DWORD. "0x10" is accepted as 16.
    if (errno || *end || v > 0xFFFFFFFFull) return false;
    *out = static_cast<DWORD>(v);
    return true;
}

// Appends to out, so the caller passes an empty string. "0aff10" gives three bytes; an odd number
// of digits fails, and empty text is valid and gives no bytes.
bool ParseHex(const std::string& s, std::string* out) {
    if (s.size() % 2) return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = nibble(s[i]), lo = nibble(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // For "ff" this is 15 * 16 + 15 = 255.
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// Adds no terminator; the callers append it first, so that it becomes part of the stored data.
std::string Utf16Bytes(const std::u16string& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t));
}

int Set(const devicectl::Args& a) {
    // Only multi_sz can do with four arguments, which makes an empty list; the other types check
    // for exactly five.
    if (a.size() < 4) return 2;
    HKEY root;
    std::u16string path;
    if (!ParseKey(a[1], &root, &path)) return Fail("unknown root in '" + a[1] + "' (use HKLM, HKCU or HKCR)");
    const std::string& kind = a[3];
    DWORD type;
    std::string data;
    if (kind == "dword") {
        DWORD v;
        if (a.size() != 5) return 2;
        if (!ParseDword(a[4], &v)) return Fail("'" + a[4] + "' is not a 32-bit number");
        type = REG_DWORD;
        data.assign(reinterpret_cast<const char*>(&v), sizeof v);
    } else if (kind == "sz") {
        if (a.size() != 5) return 2;
        type = REG_SZ;
        data = Utf16Bytes(wce::FromUtf8(a[4]) + u'\0');
    } else if (kind == "multi_sz") {
        type = REG_MULTI_SZ;
        std::u16string all;
        for (size_t i = 4; i < a.size(); ++i) {
            // Readers take an empty string as the end of the list, so what follows it would be
            // lost.
            if (a[i].empty()) return Fail("a REG_MULTI_SZ cannot hold an empty string");
            all += wce::FromUtf8(a[i]) + u'\0';
        }
        all += u'\0';  // the list's end (alone, an empty list)
        data = Utf16Bytes(all);
    } else if (kind == "binary") {
        if (a.size() != 5) return 2;
        type = REG_BINARY;
        if (!ParseHex(a[4], &data)) return Fail("'" + a[4] + "' is not hex bytes (like 0aff10)");
    } else {
        return Fail("unknown type '" + kind + "' (use dword, sz, multi_sz or binary)");
    }
    // All checks on the data come before Create, so a refused value does not leave a new, empty
    // key behind.
    if (data.size() > WCE_REG_MAX_DATA) return Fail("data too large");
    Key key;
    if (LONG err = key.Create(root, path)) return Fail("key '" + a[1] + "': " + ErrorText(err));
    std::u16string name = wce::FromUtf8(a[2]);
    if (LONG err = RegSetValueExW(key.h(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                  static_cast<DWORD>(data.size())))
        return Fail("value '" + a[2] + "': " + ErrorText(err));
    // Reports success only after the flush, so a failed write to the store is not missed.
    if (LONG err = RegFlushKey(key.h())) return Fail("flush: " + ErrorText(err));
    return 0;
}

}  // namespace

DEVICECTL_COMMAND(reg, "reg",
                  "reg get KEY [VALUE] | reg set KEY VALUE (dword N | sz TEXT | multi_sz A B ... | binary HEX) | "
                  "reg list KEY   (KEY: HKLM\\..., HKCU\\..., HKCR\\...)") {
    // Starts as wrong usage, so no subcommand or an unknown one needs no case of its own.
    int rc = 2;
    if (!args.empty()) {
        if (args[0] == "get") rc = Get(args);
        else if (args[0] == "set") rc = Set(args);
        else if (args[0] == "list") rc = List(args);
    }
    if (rc == 2) {
        std::fprintf(stderr,
                     "usage: devicectl reg get KEY [VALUE]\n"
                     "       devicectl reg set KEY VALUE (dword N | sz TEXT | multi_sz A B ... | binary HEX)\n"
                     "       devicectl reg list KEY\n");
    }
    return rc;
}
