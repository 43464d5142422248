// Hangul composition: jamo sequences typed into a text become the syllables a two-set keyboard
// gives, and backspace takes them apart again.
#include <gtest/gtest.h>

#include <string>

#include "platform/afx/vxsip/hangul.h"
#include "platform/core/utf.h"

namespace {

using vxsip::HangulComposer;
using vxsip::TextEdit;

// Types `keys` (u'\b' is backspace) into an empty text the way the panel does: every step erases
// the characters it says and types the rest. Erasing more than the text holds is a fault.
std::u16string Type(HangulComposer& c, std::u16string_view keys, std::u16string text = {}) {
    for (char16_t k : keys) {
        TextEdit e = k == u'\b' ? c.Back() : c.Feed(k);
        EXPECT_LE(static_cast<std::size_t>(e.erase), text.size()) << wce::ToUtf8(std::u16string(keys));
        text.resize(text.size() - std::min(text.size(), static_cast<std::size_t>(e.erase)));
        text += e.insert;
    }
    return text;
}

struct Case {
    const char16_t* keys;
    const char16_t* text;
};

TEST(HangulComposer, ComposesSyllables) {
    const Case cases[] = {
        {u"ㄱㅏ", u"가"},
        {u"ㄱㅏㅂㅅ", u"값"},         // double final ㅄ
        {u"ㄷㅏㄹㄱ", u"닭"},         // double final ㄺ
        {u"ㅂㅜㅔㄹㄱ", u"뷁"},       // compound vowel ㅞ and double final ㄺ
        {u"ㅇㅗㅏ", u"와"},
        {u"ㅇㅡㅣ", u"의"},
        {u"ㄱㅏㄴㅏ", u"가나"},       // the final moves to the next syllable
        {u"ㄱㅏㅂㅅㅏ", u"갑사"},     // the last part of a double final moves
        {u"ㄷㅏㄹㄱㅇㅣ", u"닭이"},   // a final that cannot pair with ㄱ starts a new syllable
        {u"ㄱㅏㅆㅏ", u"가싸"},       // ㅆ moves whole
        {u"ㄸㅏㄸ", u"따ㄸ"},         // ㄸ is never a final
        {u"ㄱㄱ", u"ㄱㄱ"},
        {u"ㅏㅏ", u"ㅏㅏ"},
        {u"ㅗㅏ", u"ㅘ"},             // compound vowel on its own
        {u"ㅎㅏㄴㄱㅡㄹ", u"한글"},
        {u"ㅇㅏㄴㄴㅕㅇ", u"안녕"},
        {u"12ㄱㅏ 3456", u"12가 3456"},
        {u"ㄱㅏa", u"가a"},            // a Latin letter ends the syllable
        {u"ㄳ", u"ㄳ"},               // a double final typed alone stays a plain character
    };
    for (const Case& c : cases) {
        HangulComposer h;
        EXPECT_EQ(Type(h, c.keys), std::u16string(c.text)) << wce::ToUtf8(c.keys);
    }
}

TEST(HangulComposer, SyllableCodesFollowTheBlockFormula) {
    HangulComposer h;
    EXPECT_EQ(Type(h, u"ㄱㅏ"), std::u16string(1, char16_t{0xAC00}));  // the first syllable
    HangulComposer last;
    EXPECT_EQ(Type(last, u"ㅎㅣㅎ"), std::u16string(1, char16_t{0xD7A3}));  // the last one
}

TEST(HangulComposer, BackspaceTakesBackOneJamoAtATime) {
    const Case cases[] = {
        {u"ㄱㅏㅂㅅ\b", u"갑"},
        {u"ㄱㅏㅂㅅ\b\b", u"가"},
        {u"ㄱㅏㅂㅅ\b\b\b", u"ㄱ"},
        {u"ㄱㅏㅂㅅ\b\b\b\b", u""},
        {u"ㅂㅜㅔㄹㄱ\b\b", u"붸"},     // ㄺ → ㄹ → none, then ㅞ → ㅜ
        {u"ㅂㅜㅔㄹㄱ\b\b\b", u"부"},
        {u"ㄱㅏㄴㅏ\b", u"가ㄴ"},       // after the split only the new syllable is in progress
        {u"ㄱㅏㄴㅏ\b\b", u"가"},
        {u"ㄱㅏㄴㅏ\b\b\b", u""},       // then an ordinary backspace removes the whole 가
        {u"ab\b", u"a"},
        {u"ㄱㅏㅂ\bㄴ", u"간"},         // typing on after a backspace composes again
        {u"ㄱㅏ\bㅗ", u"고"},
    };
    for (const Case& c : cases) {
        HangulComposer h;
        EXPECT_EQ(Type(h, c.keys), std::u16string(c.text)) << wce::ToUtf8(c.keys);
    }
    HangulComposer empty;
    EXPECT_EQ(empty.Back(), (TextEdit{1, u""}));  // nothing composed: a plain backspace
}

TEST(HangulComposer, StepsReplaceOnlyTheSyllableInProgress) {
    HangulComposer h;
    EXPECT_EQ(h.Feed(u'ㄱ'), (TextEdit{0, u"ㄱ"}));
    EXPECT_EQ(h.Feed(u'ㅏ'), (TextEdit{1, u"가"}));
    EXPECT_EQ(h.Feed(u'ㄴ'), (TextEdit{1, u"간"}));
    EXPECT_EQ(h.Feed(u'ㅏ'), (TextEdit{1, u"가나"}));
    EXPECT_EQ(h.Feed(u'ㄸ'), (TextEdit{0, u"ㄸ"}));  // 나 is finished as it stands
    EXPECT_EQ(h.Feed(u'1'), (TextEdit{0, u"1"}));
    EXPECT_FALSE(h.Composing());
}

TEST(HangulComposer, CommitLeavesTheSyllableAndStartsAfresh) {
    HangulComposer h;
    std::u16string text = Type(h, u"ㄱㅏㄴ");
    h.Commit();
    EXPECT_EQ(h.Shown(), u"");
    EXPECT_EQ(Type(h, u"ㅏ", text), u"간ㅏ");  // no split into a committed syllable
    h.Commit();
    EXPECT_EQ(h.Back(), (TextEdit{1, u""}));
}

}  // namespace
