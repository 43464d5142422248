// The drivers' shared block made from what the root holds: a block file of another size (an older
// layout, or damage) is cleared to the factory state; nothing of its old bytes survives. Its own
// process: the block is mapped once per process, before any other test could map it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/devices/device_block.h"

TEST(DeviceBlock, BlockOfAnotherSizeIsClearedToTheFactoryState) {
    {
        std::ofstream out(wce::SystemDir() + "/devices.state", std::ios::binary | std::ios::trunc);
        std::vector<char> junk(sizeof(wce::dev::DeviceBlock) / 2, '\xA5');
        out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const wce::dev::DeviceBlock* b = wce::dev::Block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->magic, wce::dev::kBlockMagic);
    EXPECT_EQ(b->size, sizeof(wce::dev::DeviceBlock));
    EXPECT_EQ(b->backlight, 10u);
    EXPECT_EQ(b->deviceNumber, 12345678u);
    EXPECT_EQ(b->picItems[0], 0xFF);
    EXPECT_EQ(b->picItems[1], 0);
    // No byte of the old file is left before the tuner's table (the last part, which the factory
    // state fills with its frequencies).
    const auto* bytes = reinterpret_cast<const unsigned char*>(b);
    const std::size_t end = std::min(sizeof(wce::dev::DeviceBlock) / 2, offsetof(wce::dev::DeviceBlock, dmb));
    ASSERT_GT(end, 1000u);
    std::size_t leftovers = 0;
    for (std::size_t i = 0; i < end; ++i) leftovers += bytes[i] == 0xA5;
    EXPECT_EQ(leftovers, 0u);
}
