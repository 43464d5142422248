// libFuzzer target: a T-DMB channel order file of any bytes is read into its whole records only,
// and every record's label is read within its field.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "players/dmb/player/ChannelOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<CHANNELDATA> order = tdmb::ParseChannelOrder(data, size);
    if (order.size() != size / sizeof(CHANNELDATA)) __builtin_trap();
    std::size_t chars = 0;
    for (const CHANNELDATA& ch : order)
        for (int i = 0; i < 36 && ch.label[i]; ++i) ++chars;
    return chars > order.size() * 36 ? 1 : 0;
}
