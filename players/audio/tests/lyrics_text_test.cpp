// Line ends of the lyrics text: LF becomes CR LF, a text without LF gets LF after each lone CR, and a
// text that has LFs keeps its lone CRs.
#include <gtest/gtest.h>

#include "players/audio/LyricsText.h"

namespace {

TEST(NormalizeLineEnds, Cases) {
    struct Case {
        std::u16string in, want;
    } cases[] = {
        {u"a\nb", u"a\r\nb"},
        {u"a\r\nb", u"a\r\nb"},
        {u"\r\nb", u"\r\nb"},
        {u"a\rb", u"a\r\nb"},
        {u"a\r", u"a\r\n"},
        {u"\n", u"\r\n"},
        {u"a\n\nb\n", u"a\r\n\r\nb\r\n"},
        {u"a\r\rb", u"a\r\n\r\nb"},
        {u"a\rb\nc", u"a\rb\r\nc"},  // an LF somewhere: the lone CR stays
        {u"", u""},
        {u"no breaks", u"no breaks"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeLineEnds(c.in), c.want);
}

}  // namespace
