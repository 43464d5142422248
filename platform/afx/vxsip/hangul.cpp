// Two-set Hangul composition: initial, medial and final jamo, double finals, compound vowels and
// the final consonant moving on to the next syllable when a vowel follows.
#include "platform/afx/vxsip/hangul.h"

#include <algorithm>
#include <utility>

namespace vxsip {

namespace {

// The 19 initial consonants and 27 final consonants in the order of the syllable block.
constexpr char16_t kCho[] = u"ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ";
constexpr char16_t kJong[] = u"ㄱㄲㄳㄴㄵㄶㄷㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅄㅅㅆㅇㅈㅊㅋㅌㅍㅎ";
constexpr char16_t kFirstVowel = u'ㅏ';
constexpr int kVowels = 21, kFinals = 28;

int Index(const char16_t* table, char16_t ch) {
    for (int i = 0; table[i]; ++i)
        if (table[i] == ch) return i;
    return -1;
}
int ChoIndex(char16_t ch) { return Index(kCho, ch); }
int JongIndex(char16_t ch) { return ch ? Index(kJong, ch) + 1 : 0; }  // 0: none or not a final

struct Pair {
    char16_t a, b, both;
};
constexpr Pair kDoubleFinals[] = {
    {u'ㄱ', u'ㅅ', u'ㄳ'}, {u'ㄴ', u'ㅈ', u'ㄵ'}, {u'ㄴ', u'ㅎ', u'ㄶ'}, {u'ㄹ', u'ㄱ', u'ㄺ'},
    {u'ㄹ', u'ㅁ', u'ㄻ'}, {u'ㄹ', u'ㅂ', u'ㄼ'}, {u'ㄹ', u'ㅅ', u'ㄽ'}, {u'ㄹ', u'ㅌ', u'ㄾ'},
    {u'ㄹ', u'ㅍ', u'ㄿ'}, {u'ㄹ', u'ㅎ', u'ㅀ'}, {u'ㅂ', u'ㅅ', u'ㅄ'},
};
constexpr Pair kCompoundVowels[] = {
    {u'ㅗ', u'ㅏ', u'ㅘ'}, {u'ㅗ', u'ㅐ', u'ㅙ'}, {u'ㅗ', u'ㅣ', u'ㅚ'}, {u'ㅜ', u'ㅓ', u'ㅝ'},
    {u'ㅜ', u'ㅔ', u'ㅞ'}, {u'ㅜ', u'ㅣ', u'ㅟ'}, {u'ㅡ', u'ㅣ', u'ㅢ'},
};

char16_t Join(const Pair* table, std::size_t n, char16_t a, char16_t b) {
    for (std::size_t i = 0; i < n; ++i)
        if (table[i].a == a && table[i].b == b) return table[i].both;
    return 0;
}
char16_t DoubleFinal(char16_t a, char16_t b) { return Join(kDoubleFinals, std::size(kDoubleFinals), a, b); }
char16_t Compound(char16_t a, char16_t b) { return Join(kCompoundVowels, std::size(kCompoundVowels), a, b); }

// A final consonant before a vowel: what stays as the final, and what becomes the next initial.
std::pair<char16_t, char16_t> SplitFinal(char16_t jong) {
    for (const Pair& p : kDoubleFinals)
        if (p.both == jong) return {p.a, p.b};
    return {0, jong};
}

}  // namespace

std::u16string HangulComposer::Show(const State& s) {
    if (s.cho && s.jung) {
        int syllable = 0xAC00 + (ChoIndex(s.cho) * kVowels + (s.jung - kFirstVowel)) * kFinals + JongIndex(s.jong);
        return std::u16string(1, static_cast<char16_t>(syllable));
    }
    if (s.cho) return std::u16string(1, s.cho);
    if (s.jung) return std::u16string(1, s.jung);
    return {};
}

std::u16string HangulComposer::Shown() const { return Show(Cur()); }

TextEdit HangulComposer::Replace(const std::u16string& before, const std::u16string& after) const {
    std::size_t same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same]) ++same;
    return {static_cast<int>(before.size() - same), after.substr(same)};
}

void HangulComposer::Commit() { history_.clear(); }

TextEdit HangulComposer::Feed(char16_t ch) {
    const State prev = Cur();
    const std::u16string before = Show(prev);
    if (IsConsonant(ch)) {
        if (prev.cho && prev.jung && !prev.jong && JongIndex(ch)) {
            history_.push_back({prev.cho, prev.jung, ch});
        } else if (prev.cho && prev.jung && prev.jong && DoubleFinal(prev.jong, ch)) {
            history_.push_back({prev.cho, prev.jung, DoubleFinal(prev.jong, ch)});
        } else {
            Commit();
            if (ChoIndex(ch) < 0) return {0, std::u16string(1, ch)};  // a double final typed on its own
            history_.push_back({ch, 0, 0});
            return {0, Show(Cur())};
        }
        return Replace(before, Show(Cur()));
    }
    if (IsVowel(ch)) {
        if (prev.cho && !prev.jung) {
            history_.push_back({prev.cho, ch, 0});
        } else if (prev.jung && !prev.jong && Compound(prev.jung, ch)) {
            history_.push_back({prev.cho, Compound(prev.jung, ch), 0});
        } else if (prev.cho && prev.jung && prev.jong) {
            // 간 + ㅏ → 가나, 값 + ㅏ → 갑사: the (last part of the) final opens the new syllable.
            auto [keep, moved] = SplitFinal(prev.jong);
            State left{prev.cho, prev.jung, keep};
            history_ = {State{moved, 0, 0}, State{moved, ch, 0}};
            return Replace(before, Show(left) + Show(Cur()));
        } else {
            Commit();
            history_.push_back({0, ch, 0});
            return {0, Show(Cur())};
        }
        return Replace(before, Show(Cur()));
    }
    Commit();
    return {0, std::u16string(1, ch)};
}

TextEdit HangulComposer::Back() {
    if (history_.empty()) return {1, {}};
    const std::u16string before = Show(Cur());
    history_.pop_back();
    return Replace(before, Show(Cur()));
}

}  // namespace vxsip
