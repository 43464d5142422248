// The program's command line ("-M:" toll fee, "-F:" fuel price) and the toll entry.
#pragma once

#include <cstdint>
#include <string>

enum class StartKind { Normal, Toll, Fuel, Nothing };

struct StartCommand {
    StartKind kind = StartKind::Normal;
    int number = 0;  // the fee or price; 0 when the number is not usable
};

// The strict reading of a decimal number: digits only (at least one), no sign, no overflow of a
// 32-bit int; false otherwise.
bool ParseStrictNumber(const std::u16string& text, int* value);
// A toll fee the program stores: 1 .. 999,999 won.
bool IsTollFee(long long fee);
// A fuel price the refuelling window takes: 1 .. 9,999,999 won a litre.
bool IsFuelPrice(long long price);
// Fewer than 4 characters: the normal start. "-M:" / "-F:" (case-sensitive) with a usable number:
// toll or fuel; any other line, or a number outside its range, does nothing (as n = 0 does).
StartCommand ParseCommandLine(const std::u16string& line);
// Adds the toll expense (date, fee, text 59's toll label "통행료") to the store, sorts and saves
// M.DAT; false when the file could not be written (the store is then read again from the file).
bool AddTollExpense(int fee, std::uint32_t date);
