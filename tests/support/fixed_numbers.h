// A table of a program's fixed numbers (message numbers, commands, timers, control codes) as the
// code's headers have them beside the numbers written out as the system defines them: one row per
// name, each checked, so that a wrong constant in a header shows in the one test that writes the
// number itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace hu::test {

struct FixedNumber {
    const char* name;
    std::int64_t code;   // as the code has it
    std::int64_t fixed;  // as the system defines it
};

inline void CheckFixedNumbers(std::initializer_list<FixedNumber> rows) {
    for (const FixedNumber& r : rows) EXPECT_EQ(r.code, r.fixed) << r.name;
}

}  // namespace hu::test

// A row: the constant's name, its value in the code, and the number written out.
#define HU_FIXED(name, number) \
    ::hu::test::FixedNumber { #name, static_cast<std::int64_t>(name), number }
