// The panel's keys: a digit row, three letter rows (two-set Hangul or QWERTY) and a control row.
#include "platform/afx/vxsip/layout.h"

namespace vxsip {

namespace {

// 800 / 10 = 80 pixels, so ten keys fill a row exactly.
constexpr int kKeyWidth = kPanelWidth / 10;

// Letter rows by mode; the Hangul rows sit on the same keys as the Latin ones.
constexpr const char16_t* kLatin[3] = {u"qwertyuiop", u"asdfghjkl", u"zxcvbnm"};
constexpr const char16_t* kLatinShift[3] = {u"QWERTYUIOP", u"ASDFGHJKL", u"ZXCVBNM"};
constexpr const char16_t* kJamo[3] = {u"ㅂㅈㄷㄱㅅㅛㅕㅑㅐㅔ", u"ㅁㄴㅇㄹㅎㅗㅓㅏㅣ", u"ㅋㅌㅊㅍㅠㅜㅡ"};
// Only the top row differs from the unshifted one; the other two repeat it so that shift leaves
// those keys working.
constexpr const char16_t* kJamoShift[3] = {u"ㅃㅉㄸㄲㅆㅛㅕㅑㅒㅖ", u"ㅁㄴㅇㄹㅎㅗㅓㅏㅣ", u"ㅋㅌㅊㅍㅠㅜㅡ"};
// Every set must keep 10, 9 and 7 characters, because Layout puts fixed keys right after the
// second and third rows.
constexpr const char16_t* kSymbols[3] = {u"!@#$%^&*()", u"-_=+/\\:;'", u"\",.?~<>"};

// An empty label means that the key shows the character it types.
void Add(std::vector<Key>& keys, int x, int row, int width, KeyKind kind, char16_t ch, std::u16string label) {
    Key k;
    k.rc = RECT{x, row * kRowHeight, x + width, (row + 1) * kRowHeight};
    k.kind = kind;
    k.ch = ch;
    k.label = label.empty() ? std::u16string(1, ch) : std::move(label);
    keys.push_back(std::move(k));
}

void Chars(std::vector<Key>& keys, int x, int row, const char16_t* chars) {
    for (int i = 0; chars[i]; ++i) Add(keys, x + i * kKeyWidth, row, kKeyWidth, KeyKind::Char, chars[i], {});
}

}  // namespace

// Symbols take precedence over both language and shift.
std::vector<Key> Layout(const Mode& mode) {
    const char16_t* const* rows = mode.symbols ? kSymbols
                                  : mode.hangul ? (mode.shift ? kJamoShift : kJamo)
                                                : (mode.shift ? kLatinShift : kLatin);
    std::vector<Key> keys;
    Chars(keys, 0, 0, u"1234567890");
    Chars(keys, 0, 1, rows[0]);
    Chars(keys, 0, 2, rows[1]);
    Add(keys, 9 * kKeyWidth, 2, kKeyWidth, KeyKind::Back, 0, u"←");
    Add(keys, 0, 3, 120, KeyKind::Shift, 0, u"Shift");
    Chars(keys, 120, 3, rows[2]);
    // Seven letters after Shift end at 120 + 560 = 680, which leaves 120 pixels for this key.
    Add(keys, 120 + 7 * kKeyWidth, 3, kPanelWidth - (120 + 7 * kKeyWidth), KeyKind::Symbols, 0,
        mode.symbols ? u"가A" : u"!?#");
    Add(keys, 0, 4, 120, KeyKind::Language, 0, u"한/영");
    // The bottom row has its edges at 120, 560, 640, 720 and 800, without gaps.
    Add(keys, 120, 4, 440, KeyKind::Char, u' ', u"Space");
    Add(keys, 560, 4, kKeyWidth, KeyKind::Char, u'.', {});
    Add(keys, 640, 4, kKeyWidth, KeyKind::Char, u'-', {});
    Add(keys, 720, 4, kKeyWidth, KeyKind::Done, 0, u"확인");
    return keys;
}

const Key* KeyAt(const std::vector<Key>& keys, POINT pt) {
    // Right and bottom edges are excluded, so x = 80 in the digit row belongs to the second key
    // only.
    for (const Key& k : keys)
        if (pt.x >= k.rc.left && pt.x < k.rc.right && pt.y >= k.rc.top && pt.y < k.rc.bottom) return &k;
    return nullptr;
}

}  // namespace vxsip
