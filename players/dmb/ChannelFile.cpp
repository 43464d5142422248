// Reading FicData.dat and the "[DMBCHA]" import file into the ensemble table and the channel lists.
#include "players/dmb/ChannelFile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/core/codepage.h"

namespace {

constexpr std::size_t kEnsembleHeadBytes = offsetof(EnsembleDesc, services);
constexpr char16_t kImportMark[8] = {u'[', u'D', u'M', u'B', u'C', u'H', u'A', u']'};

// The list of a service type: 2 (video) → TV, 1 (audio) → radio, 3 (data) → data; null otherwise.
std::vector<CHANNELDATA>* ListOf(ChannelFileContents* c, std::uint32_t type) {
    switch (type) {
        case DMB_SC_VIDEO: return &c->lists[0];
        case DMB_SC_AUDIO: return &c->lists[1];
        case DMB_SC_DATA: return &c->lists[2];
        default: return nullptr;
    }
}

std::string ReadImport(const std::uint8_t* f, std::size_t size, ChannelFileContents* out) {
    const std::size_t n = size - 16;
    if (n == 0 || n % sizeof(CHANNELITEM) != 0)
        return "channel import file of " + std::to_string(size) + " bytes refused";
    int counts[4] = {};
    for (std::size_t off = 16; off < size; off += sizeof(CHANNELITEM)) {
        CHANNELITEM it;
        std::memcpy(&it, f + off, sizeof it);
        auto* list = ListOf(out, it.serviceType);
        if (!list) continue;
        CHANNELDATA ch{};
        ch.frequency = it.frequency;
        ch.ensembleId = it.ensembleId;
        ch.serviceId = it.serviceId;
        ch.subChId = it.subChId & 0xFF;
        ch.serviceType = it.serviceType;
        ch.number = static_cast<std::uint32_t>(++counts[it.serviceType]);
        // At most 32 units of the label, terminated.
        for (int i = 0; i < 32 && it.label[i]; ++i) ch.label[i] = it.label[i];
        list->push_back(ch);
    }
    return {};
}

std::string ReadEnsembles(const std::uint8_t* f, std::size_t size, ChannelFileContents* out) {
    if (size < 4) return "ensemble file too short";
    std::uint32_t count = 0;
    std::memcpy(&count, f, 4);
    if (count > kMaxEnsembles) return "ensemble file with " + std::to_string(count) + " ensembles refused";
    // A file cut short loads the bytes it holds: a record written in part keeps its head and the
    // services written whole; the rest stays zero (type 0: skipped), a service cut short included.
    std::size_t present = std::min<std::size_t>(count * sizeof(EnsembleDesc), size - 4);
    const std::size_t records = (present + sizeof(EnsembleDesc) - 1) / sizeof(EnsembleDesc);
    if (const std::size_t part = present % sizeof(EnsembleDesc); part > kEnsembleHeadBytes)
        present -= (part - kEnsembleHeadBytes) % sizeof(ServiceDesc);
    DMBChInfo& t = out->table;
    std::memcpy(static_cast<void*>(t.ensembles), f + 4, present);
    t.ChannelCount = static_cast<std::uint32_t>(records);
    for (std::size_t k = 0; k < records; ++k)
        if (t.ensembles[k].serviceCount > kMaxServices) {
            const std::string why = "ensemble " + std::to_string(k) + " with " + std::to_string(t.ensembles[k].serviceCount) +
                                    " services refused";
            std::memset(static_cast<void*>(&t), 0, sizeof t);
            return why;
        }
    int counts[4] = {};
    for (std::uint32_t k = 0; k < t.ChannelCount; ++k) {
        const EnsembleDesc& e = t.ensembles[k];
        for (std::uint32_t j = 0; j < e.serviceCount; ++j) {
            const ServiceDesc& s = e.services[j];
            auto* list = ListOf(out, s.type);
            if (!list) continue;
            CHANNELDATA ch{};
            ch.frequency = e.frequency;
            ch.ensembleId = e.eid;
            ch.serviceId = s.serviceId;
            ch.subChId = s.subChId;
            ch.serviceType = s.type;
            ch.ensembleIndex = k;
            ch.serviceIndex = j;
            ch.number = static_cast<std::uint32_t>(++counts[s.type]);
            // The label in the system code page, at most 32 characters.
            char label[33] = {};
            std::memcpy(label, s.label, 32);
            WCHAR wide[40] = {};
            const int n = MultiByteToWideChar(CP_ACP, 0, label, static_cast<int>(std::strlen(label)), wide, 32);
            for (int i = 0; i < n && i < 32; ++i) ch.label[i] = wide[i];
            list->push_back(ch);
        }
    }
    return {};
}

}  // namespace

std::string ReadChannelFile(const std::uint8_t* bytes, std::size_t n, ChannelFileContents* out) {
    if (n >= 16 && std::memcmp(bytes, kImportMark, 16) == 0) return ReadImport(bytes, n, out);
    return ReadEnsembles(bytes, n, out);
}
