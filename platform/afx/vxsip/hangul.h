// Two-set (dubeolsik) Hangul composition: jamo typed one by one become precomposed syllables.
#pragma once

#include <string>
#include <vector>

namespace vxsip {

// What the text before the caret must undergo: delete `erase` characters, then type `insert`.
struct TextEdit {
    int erase = 0;
    std::u16string insert;
    bool operator==(const TextEdit&) const = default;
};

// Composes compatibility jamo (U+3131..U+3163) into syllables (U+AC00..U+D7A3). The syllable being
// composed is already shown in the text; every step says how to replace it. Characters that are
// not jamo end the composition and are typed as they are.
class HangulComposer {
public:
    // Feeds one typed character.
    TextEdit Feed(char16_t ch);
    // Backspace: takes back the last jamo of the syllable being composed (값 → 갑 → 가 → ㄱ → nothing);
    // without one it is an ordinary backspace (erase 1, insert nothing).
    TextEdit Back();
    // Ends the composition: the shown syllable stays as it is.
    void Commit();
    // The character shown for the syllable being composed (empty when none).
    std::u16string Shown() const;
    bool Composing() const { return !history_.empty(); }

    static bool IsConsonant(char16_t ch) { return ch >= 0x3131 && ch <= 0x314E; }
    static bool IsVowel(char16_t ch) { return ch >= 0x314F && ch <= 0x3163; }

private:
    struct State {
        char16_t cho = 0;   // initial consonant (compatibility jamo), 0 none
        char16_t jung = 0;  // vowel, 0 none
        char16_t jong = 0;  // final consonant, single or double, 0 none
    };
    static std::u16string Show(const State& s);
    TextEdit Replace(const std::u16string& before, const std::u16string& after) const;
    State Cur() const { return history_.empty() ? State{} : history_.back(); }

    // Every state the current syllable went through, the shown one last.
    std::vector<State> history_;
};

}  // namespace vxsip
