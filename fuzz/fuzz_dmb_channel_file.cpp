// libFuzzer target: FicData.dat and "[DMBCHA]" import files of any bytes are read into the ensemble
// table and the channel lists, or refused, without a crash; what is loaded stays within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "players/dmb/ChannelFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto c = std::make_unique<ChannelFileContents>();
    if (!ReadChannelFile(data, size, c.get()).empty()) return 0;
    if (c->table.ChannelCount > kMaxEnsembles) std::abort();
    for (std::uint32_t k = 0; k < c->table.ChannelCount; ++k)
        if (c->table.ensembles[k].serviceCount > kMaxServices) std::abort();
    for (const auto& list : c->lists)
        for (const auto& ch : list)
            if (ch.label[32] != 0 || ch.number == 0 || ch.number > list.size()) std::abort();
    return 0;
}
