// The boot area a fresh device holds: both TOC copies, the boot images and the chain information,
// built in memory (devicectl init writes it to the flash store; the update tests start from it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hu::update {

struct BootAreaImage {
    std::uint32_t start;  // first 2048-byte sector
    std::vector<std::uint8_t> data;
};

inline constexpr std::uint32_t kSeedEbootVersion = 0x00010203;

// The images in sector order, the TOC (sectors 2561-2562) among them; version is the OS version
// text (at most 253 characters are kept).
std::vector<BootAreaImage> MakeBootArea(const std::string& version, std::uint32_t ebootVersion = kSeedEbootVersion);

}  // namespace hu::update
