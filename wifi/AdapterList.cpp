// The adapter-name list from AdapterList.ini.
#include "wifi/AdapterList.h"

#include "platform/core/codepage.h"
#include "platform/core/handles.h"
#include "platform/core/files.h"
#include "wifi/NetwispLog.h"

// Supplies the adapter names in order of preference. LoadAdapterList reads the bytes, has
// ParseAdapterList turn them into names, and replaces this shared list in one assignment;
// FirstAdapterName then reads its front. Until that call the two defaults stand.
std::vector<std::u16string> g_adapterNames = {u"NETRTWLANU1", u"RTL8192CU1"};

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<std::u16string> ParseAdapterList(const std::string& bytes) {
    std::vector<std::u16string> names;
    std::size_t at = 0;
    // The position passes the size only after a last line without a newline: in "A\nB" it goes 0,
    // 2, 4. Reading stops at 64 names.
    while (at <= bytes.size() && names.size() < 64) {
        std::size_t nl = bytes.find('\n', at);
        std::string line = bytes.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? bytes.size() + 1 : nl + 1;
        std::size_t b = 0, e = line.size();
        while (b < e && IsSpace(line[b])) ++b;
        while (e > b && IsSpace(line[e - 1])) --e;
        line = line.substr(b, e - b);
        if (line.empty()) continue;
        if (line.size() > 259) {
            NetwispLog(u"LoadAdapterList() a line of %d characters left out\r\n", static_cast<int>(line.size()));
            continue;
        }
        bool control = false;
        // unsigned char keeps bytes from 0x80 up from comparing as negative and being refused. A
        // tab inside a name drops the line; at the ends it was already trimmed.
        for (unsigned char c : line) control = control || c < 0x20 || c == 0x7F;
        if (control) {
            NetwispLog(u"LoadAdapterList() a line with control bytes left out\r\n");
            continue;
        }
        names.push_back(wce::FromAnsi(line));
    }
    return names;
}

void LoadAdapterList() {
    std::vector<std::u16string> names;
    HANDLE h = CreateFileW(kAdapterListPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        // Reading stops once 64 KiB are held, and a line cut there is parsed as it stands.
        std::string bytes;
        char buf[4096];
        DWORD read = 0;
        while (bytes.size() < 64 * 1024 && ReadFile(h, buf, sizeof buf, &read, nullptr) && read > 0) bytes.append(buf, read);
        CloseHandle(h);
        names = ParseAdapterList(bytes);
    }
    // Covers a missing file and one without a usable line alike.
    if (names.empty()) names = {u"NETRTWLANU1", u"RTL8192CU1"};
    g_adapterNames = names;
    for (const auto& n : g_adapterNames) NetwispLog(u"LoadAdapterList() %s\r\n", n.c_str());
}

std::u16string FirstAdapterName() { return g_adapterNames.empty() ? std::u16string() : g_adapterNames.front(); }
