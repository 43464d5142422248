// The INI reader (a character-driven state machine) and the text table built on it.
#include "vehiclelog/data/texttable.h"

#include <cstdio>
#include <string>

#include "platform/core/stdio_dev.h"
#include "platform/core/utf.h"
#include "platform/core/wstr.h"

namespace {

// Longest name, key or value kept, in characters; longer ones are cut.
constexpr int kFieldChars = 63;
// Bytes held while collecting one field (a UTF-8 character takes at most 4).
constexpr std::size_t kFieldBytes = kFieldChars * 4;

// Reads one value per call by feeding the file byte by byte through a state machine, and fills the
// text table with one such call per number. Bytes collect in a single buffer that is cleared
// whenever a section name, key or value begins. Put drops bytes beyond the limit while the machine
// reads on, so an overlong field still ends at its proper delimiter. Field then converts the bytes
// to UTF-16 for comparison or output, and CopyOut fits the result to the caller's buffer.
void Put(std::string& buf, char c) {
    if (buf.size() < kFieldBytes) buf.push_back(c);
}

// The field as UTF-16, cut to the field limit.
std::u16string Field(const std::string& buf) {
    // Converted only once the field is complete, since a single byte may be part of a character.
    // The 252 bytes kept hold at least 63 whole characters, so one split at the byte limit lies
    // beyond the cut.
    std::u16string s = wce::FromUtf8(buf);
    if (s.size() > static_cast<std::size_t>(kFieldChars)) s.resize(kFieldChars);
    return s;
}

// With capacity 4, a 100-character string gives three characters, a terminator and the result 3. A
// null buffer or a capacity below 1 is left untouched and gives 0.
int CopyOut(const std::u16string& s, char16_t* buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    std::size_t n = s.size() < static_cast<std::size_t>(capacity - 1) ? s.size() : static_cast<std::size_t>(capacity - 1);
    s.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

}  // namespace

int ReadIniString(const char16_t* section, const char16_t* key, const char16_t* def, char16_t* buffer, int capacity,
                  const char16_t* path) {
    std::u16string wantSection(wce::U16View(section)), wantKey(wce::U16View(key));
    std::u16string fallback(wce::U16View(def));
    FILE* f = path ? _wfopen(path, u"rt") : nullptr;
    if (!f) return CopyOut(fallback, buffer, capacity);
    int state = 0;
    std::string buf;
    bool found = false, stop = false;
    char c;
    while (!stop && std::fscanf(f, "%c", &c) == 1) {
        switch (state) {
        // Looks for a section: any "[" counts, even in the middle of a line, while ";" skips the
        // rest of its line.
        case 0:
            if (c == ';') state = 10;
            else if (c == '[') { buf.clear(); state = 20; }
            break;
        case 10:
            if (c == '\n') state = 0;
            break;
        case 20:
            if (c == ']') {
                // Assumes another section and skips to the line end; a match replaces this with
                // state 30.
                state = 10;
                if (buf.size() <= kFieldBytes && Field(buf) == wantSection) { buf.clear(); state = 30; }
            } else {
                Put(buf, c);
            }
            break;
        case 30:
            if (c == '\n') state = 31;
            break;
        case 31:
            // The next section header ends the search, so a later section of the same name is not
            // read.
            if (c == '[') stop = true;
            else if (c == ';') state = 30;
            else if (c != '\n') { buf.clear(); Put(buf, c); state = 32; }
            break;
        case 32:
            // Only "=" ends a key. Spaces before it belong to the key, and so does a line feed.
            if (c == '=') {
                state = 30;
                if (Field(buf) == wantKey) { buf.clear(); state = 40; }
            } else {
                Put(buf, c);
            }
            break;
        case 40:
            // The value counts only once its line feed arrives; a last line without one yields the
            // default.
            if (c == '\n') { found = true; stop = true; }
            else Put(buf, c);
            break;
        }
    }
    std::fclose(f);
    return CopyOut(found ? Field(buf) : fallback, buffer, capacity);
}

int CTextTable::Load(const char16_t* path) {
    for (int n = 0; n < kTextCount; ++n) {
        char16_t key[16], value[64];
        wsprintfW(key, u"%d", n);
        // The file is opened and searched anew for each number. A missing key gives length 0,
        // which replaces any text from an earlier load.
        int len = ReadIniString(u"TXT", key, u"", value, 64, path);
        m_texts[n].Assign(len, value);
    }
    return 1;
}

void CTextTable::Clear() {
    for (auto& t : m_texts) t.Empty();
}

const CRefString& CTextTable::GetText(int n) const {
    // One shared object, so the returned reference stays valid for numbers outside the table too.
    static const CRefString empty;
    if (n < 0 || n >= kTextCount) return empty;
    return m_texts[n];
}
