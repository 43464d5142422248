// The boot area of a fresh device.
#include "update/lib/BootAreaImage.h"

#include <algorithm>

#include "update/lib/UpdateRecords.h"

namespace hu::update {
namespace {

// Builds a consistent boot area in memory from fixed places and generated contents. The same
// constants fill both TOC copies, the chain information and the start sectors of the returned
// images, so a reader that follows the TOC, as BackupOS does, finds each image where it is listed.
constexpr std::uint32_t kBootLogoStart = 64, kBootLogoCount = 32;
constexpr std::uint32_t kEbootStart = 128, kEbootCount = 64;
constexpr std::uint32_t kChainStart = 2600, kChainCount = 1;
constexpr std::uint32_t kTinyNkStart = 2700, kTinyNkCount = 16;
constexpr std::uint32_t kNkCount = 64;

// The same arguments give the same bytes. i * 31 repeats every 256 bytes, so i >> 11 adds the
// sector number to keep neighbouring sectors different: with seed 1, byte 0 is 7 and byte 2048 is
// 8.
std::vector<std::uint8_t> Pattern(std::uint32_t sectors, unsigned seed) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(sectors) * kSectorBytes);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 31 + seed * 7 + (i >> 11));
    return v;
}

}  // namespace

std::vector<BootAreaImage> MakeBootArea(const std::string& versionText, std::uint32_t ebootVersion) {
    std::string version = versionText.substr(0, std::min(versionText.size(), toc::kMaxVersionChars));
    std::vector<BootAreaImage> out;
    out.push_back({kBootLogoStart, Pattern(kBootLogoCount, 1)});
    out.push_back({kEbootStart, Pattern(kEbootCount, 2)});
    std::vector<std::uint8_t> t(kTocBytes, 0);
    for (int c = 0; c < 2; ++c) {
        std::uint8_t* p = t.data() + c * kSectorBytes;
        Put32(p + toc::kSignature, 0x434F5400);
        Put32(p + toc::kEbootVersion, ebootVersion);
        Put32(p + toc::kEbootStart, kEbootStart);
        Put32(p + toc::kEbootCount, kEbootCount);
        Put32(p + toc::kTinyNkStart, kTinyNkStart);
        Put32(p + toc::kChainStart, kChainStart);
        Put32(p + toc::kChainCount, kChainCount);
        // The only field in which the two copies are given different values.
        Put32(p + toc::kSequence, c == 0 ? 2 : 1);
        Put32(p + toc::kBootLogoStart, kBootLogoStart);
        Put32(p + toc::kBootLogoCount, kBootLogoCount);
        std::copy(version.begin(), version.end(), p + toc::kOSVersion);
        // Sealed last, once all fields of the copy are in place.
        TocSeal(p);
    }
    out.push_back({kTocSector, t});
    auto chain = Pattern(kChainCount, 3);
    // Stored in bytes: 16 sectors become 32768, which BackupOS divides back into 16.
    Put32(chain.data() + kChainTinyNkSize, kTinyNkCount * kSectorBytes);
    Put32(chain.data() + kChainNkSize, kNkCount * kSectorBytes);
    out.push_back({kChainStart, chain});
    out.push_back({kTinyNkStart, Pattern(kTinyNkCount, 4)});
    out.push_back({kTinyNkStart + kTinyNkCount, Pattern(kNkCount, 5)});
    return out;
}

}  // namespace hu::update
