// Error codes read with their names: plain codes, HRESULTs wrapping them, unknown codes bare.
#include <gtest/gtest.h>

#include "platform/core/errtext.h"

TEST(ErrorText, CodesAndWrappedCodes) {
    struct Case {
        DWORD code;
        const char16_t* text;
    } cases[] = {
        {5, u"5: access denied"},
        {2, u"2: file not found"},
        {193, u"193: not a program"},
        {0x80070002u, u"0x80070002: file not found"},
        {0x80004005u, u"0x80004005: unspecified failure"},
        {4242, u"4242"},
        {0x8007FFFFu, u"0x8007FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(wce::ErrorWithText(c.code), c.text);
    }
}
