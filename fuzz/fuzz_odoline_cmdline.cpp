// libFuzzer target: any command line of the vehicle log is read as a normal start, a toll or fuel
// number within its range, or nothing, and never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vehiclelog/app/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string line(size / 2, u'\0');
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const StartCommand cmd = ParseCommandLine(line);
    if (cmd.kind == StartKind::Toll && !IsTollFee(cmd.number)) __builtin_trap();
    if (cmd.kind == StartKind::Fuel && !IsFuelPrice(cmd.number)) __builtin_trap();
    if (cmd.kind == StartKind::Normal && line.size() >= 4) __builtin_trap();
    int v = 0;
    if (ParseStrictNumber(line, &v) && v < 0) __builtin_trap();
    return 0;
}
