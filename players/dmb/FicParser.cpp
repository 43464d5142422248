// The FIC parser: FIB CRC, FIG 0 and FIG 1 decoding into the one database of the tuned ensemble.
#include "players/dmb/FicParser.h"

#include <array>
#include <cstring>

namespace {

// Decodes buffers of 32-byte FIBs into one global database. ParseFic drops FIBs with a bad CRC,
// ParseFib walks the FIGs in each good one, and the type and extension bits pick the parser that
// writes into g_fic through the find-or-add lookups. Entries from successive calls add up until
// ResetFicDatabase clears them. Arrival order matters in packet mode: FIG 0/3 links a sub-channel
// only to services that FIG 0/2 has already given the same SCId. The getters return pointers into
// the live tables, so callers must keep reading and parsing from overlapping.
struct FicDatabase {
    FIC_ENSEMBLE ensemble;
    FIC_SUBCHANNEL subChannels[kFicSubChannels];
    FIC_SERVICE services[kFicServices];
    FIC_PACKETCOMP packetComps[kFicPacketComps];
};

FicDatabase g_fic = [] {
    FicDatabase d{};
    // Zero is a possible SCId, so it can't stand for "none". A received SCId has 12 bits, at most
    // 0x0FFF, and so never equals 0xFFFF.
    for (auto& s : d.services) s.scid = 0xFFFF;
    for (auto& p : d.packetComps) p.scid = 0xFFFF;
    return d;
}();

// A FIG's data: reads never pass its end.
struct Reader {
    const std::uint8_t* p;
    int n;
    int pos = 0;
    int Left() const { return n - pos; }
    bool Has(int k) const { return Left() >= k; }
    // Does no bounds check itself: a parser must first test Left or Has for the highest index it
    // reads.
    std::uint8_t At(int k) const { return p[pos + k]; }
};

// Reads a big-endian SId, 4 bytes with pd set and 2 without, and moves past it: E1 23 becomes
// 0xE123. The caller must have checked the length.
std::uint32_t ReadSid(Reader& r, bool pd) {
    std::uint32_t sid = 0;
    const int k = pd ? 4 : 2;
    for (int i = 0; i < k; ++i) sid = sid << 8 | r.At(i);
    r.pos += k;
    return sid;
}

// FIG 0/1 and 0/15: sub-channel organisation.
int ParseSubChannels(Reader& r, bool cn, bool variant) {
    while (r.Left() > 0) {
        // 0xFF where an entry would start ends the list and counts as success.
        if (r.At(0) == 0xFF) return 0;
        if (!r.Has(3)) return 0;  // an entry cut by the FIG's end ends the FIG
        // The form bit sits in the third byte, hence the Has(3) test before it. FIG 0/15 entries
        // have no such bit and always take 4 bytes.
        const bool longForm = variant || (r.At(2) & 0x80);
        const int len = longForm ? 4 : 3;
        if (!r.Has(len)) return 0;
        // The first byte packs a six-bit id and the top two bits of the start address: 05 20 is
        // sub-channel 1 at address 1 << 8 | 0x20 = 288.
        FIC_SUBCHANNEL* sc = FindFicSubChannel(r.At(0) >> 2);
        if (!sc) return 1;
        sc->inUse = kFicInUse;
        sc->origin = variant ? 1 : 0;
        sc->startAddress = static_cast<std::uint16_t>((r.At(0) & 3) << 8 | r.At(1));
        const std::uint8_t b2 = r.At(2);
        if (variant) {
            sc->fig15[0] = (b2 >> 6) & 3;
            sc->fig15[1] = (b2 >> 5) & 1;
            sc->fig15[2] = (b2 >> 3) & 3;
            sc->fig15[3] = (b2 >> 2) & 1;
            sc->size = static_cast<std::uint16_t>((b2 & 3) << 8 | r.At(3));
        } else if (longForm) {
            sc->longForm = 1;
            sc->option = (b2 >> 4) & 7;
            sc->protectionLevel = (b2 >> 2) & 3;
            sc->size = static_cast<std::uint16_t>((b2 & 3) << 8 | r.At(3));
        } else {
            // The short form carries a table index instead of a size and leaves size untouched, so
            // readers must look at longForm before choosing which fields to use.
            sc->longForm = 0;
            sc->tableSwitch = (b2 >> 6) & 1;
            sc->tableIndex = b2 & 63;
        }
        if (cn && !variant) sc->nextConfig = 1;
        r.pos += len;
    }
    return 0;
}

// FIG 0/2: basic service and service component definition.
int ParseServices(Reader& r, bool pd) {
    const int sidLen = pd ? 4 : 2;
    while (r.Left() > 0) {
        if (!r.Has(sidLen + 1)) return 0;
        const int count = r.At(sidLen) & 15;
        // Checks the whole entry at once, so the component loop can read freely. A 16-bit SId with
        // two components needs 2 + 1 + 4 = 7 bytes; a shorter rest is dropped before a slot is
        // taken.
        if (!r.Has(sidLen + 1 + 2 * count)) return 0;
        const std::uint32_t sid = ReadSid(r, pd);
        FIC_SERVICE* s = FindFicService(sid);
        if (!s) return 1;
        s->sid = sid;
        s->pd = pd ? 1 : 0;
        // A new slot comes back from FindFicService with flags 0, which still means free. Setting
        // a bit claims it; otherwise the next unknown SId would get the same slot.
        s->flags |= kFicBasicKnown;
        s->componentCount = static_cast<std::uint8_t>(count);
        r.pos += 1;
        for (int c = 0; c < count; ++c) {
            const std::uint8_t b0 = r.At(0), b1 = r.At(1);
            r.pos += 2;
            const int tmid = b0 >> 6, v = b0 & 63;
            // Marks the primary component. Only a primary one sets tmid, so the service keeps that
            // type whatever secondary components follow.
            const bool ps = b1 & 2;
            if (tmid == 0 || tmid == 1) {
                if (tmid == 0) s->ascty = static_cast<std::uint8_t>(v);
                else s->dsctyOrFidcId = static_cast<std::uint8_t>(v);
                if (ps) {
                    s->subChId = b1 >> 2;
                    s->tmid = static_cast<std::uint8_t>(tmid);
                }
                FIC_SUBCHANNEL* sc = FindFicSubChannel(s->subChId);
                if (!sc) return 1;
                sc->serviceId = s->sid;
            } else if (tmid == 3) {
                s->scid = static_cast<std::uint16_t>(v << 6);
                if (ps) {
                    // Completes the 12-bit SCId from two six-bit halves: v = 1 and b1 >> 2 = 5
                    // give 1 << 6 | 5 = 69.
                    s->scid |= b1 >> 2;
                    s->tmid = 3;
                }
            } else {
                s->dsctyOrFidcId = static_cast<std::uint8_t>(v);
                if (ps) {
                    s->fidcSubId = b1 >> 2;
                    s->tmid = 2;
                }
            }
            s->flags |= kFicComponentKnown;
        }
    }
    return 0;
}

// FIG 0/3: service components in packet mode.
int ParsePacketComponents(Reader& r) {
    while (r.Left() > 0) {
        if (!r.Has(5)) return 0;
        const bool ca = r.At(1) & 1;
        // The CA flag adds two bytes for caOrg, so the length is tested again once the flag is
        // known.
        if (!r.Has(ca ? 7 : 5)) return 0;
        // Twelve bits across two bytes: 04 50 gives 0x045 = 69, comparable with the SCId stored by
        // ParseServices.
        const std::uint16_t scid = static_cast<std::uint16_t>(r.At(0) << 4 | r.At(1) >> 4);
        FIC_PACKETCOMP* pc = FindFicPacketComponent(scid);
        if (!pc) return 1;
        pc->inUse = kFicInUse;
        pc->caFlag = ca ? 1 : 0;
        pc->dgFlag = r.At(2) >> 7;
        pc->dscty = r.At(2) & 63;
        pc->subChId = r.At(3) >> 2;
        pc->packetAddress = static_cast<std::uint16_t>((r.At(3) & 3) << 8 | r.At(4));
        if (ca) pc->caOrg = static_cast<std::uint16_t>(r.At(5) << 8 | r.At(6));
        r.pos += ca ? 7 : 5;
        // FIG 0/2 gives a packet-mode service only an SCId; its sub-channel is filled in here. A
        // service that appears later stays unlinked until FIG 0/3 is received again. When several
        // services share the SCId, the last one in table order ends up in sc->serviceId.
        for (auto& s : g_fic.services) {
            if (s.flags == 0 || s.scid != scid || s.tmid != 3) continue;
            s.subChId = pc->subChId;
            FIC_SUBCHANNEL* sc = FindFicSubChannel(pc->subChId);
            if (!sc) return 1;
            sc->serviceId = s.sid;
        }
    }
    return 0;
}

// FIG 0/13: user application information.
int ParseUserApps(Reader& r, bool pd) {
    const int sidLen = pd ? 4 : 2;
    while (r.Left() > 0) {
        if (!r.Has(sidLen + 1)) return 0;
        const std::uint32_t sid = ReadSid(r, pd);
        FIC_SERVICE* s = FindFicService(sid);
        if (!s) return 1;
        s->flags |= kFicComponentKnown;
        const int apps = r.At(0) & 15;
        r.pos += 1;
        s->userAppCount = static_cast<std::uint8_t>(apps < kFicUserApps ? apps : kFicUserApps);
        for (int a = 0; a < apps; ++a) {
            if (!r.Has(2)) return 0;
            // Eleven bits of type, then five of length: 01 44 gives type 1 << 3 | 2 = 10 and
            // length 4.
            const std::uint16_t type = static_cast<std::uint16_t>(r.At(0) << 3 | r.At(1) >> 5);
            const int len = r.At(1) & 31;
            r.pos += 2;
            if (!r.Has(len)) return 0;
            if (a < kFicUserApps) {
                s->userAppType[a] = type;
                // Holds the length as sent, up to 31, while at most kFicUserAppData (24) bytes are
                // stored. Readers of userAppData must cap it.
                s->userAppLength[a] = static_cast<std::uint8_t>(len);
                const int keep = len < kFicUserAppData ? len : kFicUserAppData;  // the rest is not kept
                std::memcpy(s->userAppData[a], r.p + r.pos, static_cast<std::size_t>(keep));
            }
            // Skips the full sent length, not the kept part, so the next application starts at the
            // right byte.
            r.pos += len;
        }
    }
    return 0;
}

// FIG 0/14: FEC sub-channel organisation.
int ParseFec(Reader& r) {
    while (r.Left() > 0) {
        // One byte per entry, id above scheme: 05 means sub-channel 1, scheme 1. The lookup adds
        // the sub-channel if FIG 0/1 has not described it yet.
        FIC_SUBCHANNEL* sc = FindFicSubChannel(r.At(0) >> 2);
        if (!sc) return 1;
        sc->fecScheme = r.At(0) & 3;
        r.pos += 1;
    }
    return 0;
}

int ParseFig0(const std::uint8_t* data, int n) {
    if (n < 1) return 0;
    const std::uint8_t b = data[0];
    Reader r{data + 1, n - 1};
    // Flags share the header byte with the extension: 0x22 has pd set and extension 2, so
    // ParseServices reads 4-byte SIds.
    const bool cn = b & 0x80, pd = b & 0x20;
    switch (b & 31) {
        case 1: return ParseSubChannels(r, cn, false);
        case 2: return ParseServices(r, pd);
        case 3: return ParsePacketComponents(r);
        case 13: return ParseUserApps(r, pd);
        case 14: return ParseFec(r);
        case 15: return ParseSubChannels(r, cn, true);
        default: return 1;
    }
}

// Copies the 16 bytes without converting their character set. The caller must have checked that
// they are there, and dst needs room for 17.
void CopyLabel(char* dst, const std::uint8_t* src) {
    std::memcpy(dst, src, 16);
    dst[16] = 0;
}

int ParseFig1(const std::uint8_t* data, int n) {
    if (n < 1) return 0;
    const int ext = data[0] & 7;
    const std::uint8_t* d = data + 1;
    const int left = n - 1;
    switch (ext) {
        case 0:
            // Lengths are tested before anything is written or looked up, here and in the other
            // cases, so a cut label neither overwrites an old one nor takes a slot.
            if (left < 2 + 16) return 0;
            g_fic.ensemble.eid = static_cast<std::uint16_t>(d[0] << 8 | d[1]);
            CopyLabel(g_fic.ensemble.label, d + 2);
            g_fic.ensemble.valid = kFicInUse;
            return 0;
        case 1:
        case 5: {
            const int sidLen = ext == 1 ? 2 : 4;
            if (left < sidLen + 16) return 0;
            std::uint32_t sid = 0;
            for (int i = 0; i < sidLen; ++i) sid = sid << 8 | d[i];
            FIC_SERVICE* s = FindFicService(sid);
            if (!s) return 1;
            s->flags |= kFicLabelKnown;
            CopyLabel(s->label, d + sidLen);
            return 0;
        }
        case 4: {
            if (left < 1) return 0;
            // The label follows the first byte and an SId, which the top bit makes 4 or 2 bytes
            // long: 1 + 4 = 5 or 1 + 2 = 3.
            const int start = (d[0] & 0x80) ? 5 : 3;
            if (left < start + 16) return 0;
            FIC_PACKETCOMP* pc = FindFicPacketComponent(d[0] & 15);
            if (!pc) return 1;
            pc->inUse = kFicInUse;
            CopyLabel(pc->label, d + start);
            return 0;
        }
        default:
            return 1;
    }
}

int ParseFib(const std::uint8_t* fib) {
    int result = 0;
    int p = 0;
    while (p < 30) {
        const std::uint8_t h = fib[p];
        // 0xFF is the end marker; a header with length 0 also ends the walk. The last two bytes of
        // the FIB are its CRC, so the FIGs end at byte 29.
        if (h == 0xFF || (h & 31) == 0) break;
        const int type = h >> 5, length = h & 31;
        // With p = 20 a length of 9 just fits (20 + 1 + 9 = 30), while 10 gives 31 and stops the
        // walk.
        if (p + 1 + length > 30) break;  // a FIG running past byte 29 ends the FIB
        const std::uint8_t* data = fib + p + 1;
        if (type == 0) result = ParseFig0(data, length);
        else if (type == 1) result = ParseFig1(data, length);
        else result = 1;
        p += length + 1;
    }
    return result;
}

}  // namespace

namespace {
// CRC-16 with generator x^16 + x^12 + x^5 + 1: kCrcTable[b] is the register after byte b from zero.
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
    std::array<std::uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        std::uint16_t c = static_cast<std::uint16_t>(i << 8);
        // Shifts the byte through the top of the register. For i = 1, seven shifts give 0x8000 and
        // the eighth drops that bit and leaves 0x1021.
        for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? static_cast<std::uint16_t>(c << 1 ^ 0x1021) : static_cast<std::uint16_t>(c << 1);
        t[static_cast<std::size_t>(i)] = c;
    }
    return t;
}();
// The register after byte b and a zero byte: with it two bytes take two independent lookups
// (the CRC is linear: the second byte's share comes from kCrcTable alone).
constexpr std::array<std::uint16_t, 256> kCrcPairTable = [] {
    std::array<std::uint16_t, 256> t{};
    // Feeds a zero byte to each kCrcTable entry. For entry 1, 0x1021 gives 0x2100 ^
    // kCrcTable[0x10] = 0x2100 ^ 0x1231 = 0x3331.
    for (std::size_t i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint16_t>((kCrcTable[i] & 0xFF) << 8 ^ kCrcTable[kCrcTable[i] >> 8]);
    return t;
}();

// The complemented register after n bytes from all ones, two bytes a step.
inline std::uint16_t Crc(const std::uint8_t* bytes, std::size_t n) {
    std::uint16_t crc = 0xFFFF;
    std::size_t i = 0;
    // The first byte meets the register's high half and has another byte to pass through, hence
    // the pair table; the second meets the low half. A FIB's 30 bytes take 15 steps.
    for (; i + 2 <= n; i += 2)
        crc = static_cast<std::uint16_t>(kCrcPairTable[(crc >> 8 ^ bytes[i]) & 0xFF] ^ kCrcTable[(crc ^ bytes[i + 1]) & 0xFF]);
    // Reached with a last unpaired byte, when n is odd.
    if (i < n) crc = static_cast<std::uint16_t>(crc << 8 ^ kCrcTable[(crc >> 8 ^ bytes[i]) & 0xFF]);
    return static_cast<std::uint16_t>(~crc);
}
}  // namespace

// The ASCII digits 1 to 9 give 0xD64E, a handy check after changing the tables.
std::uint16_t FibCrc(const std::uint8_t* bytes, std::size_t n) { return Crc(bytes, n); }

bool FibCrcOk(const std::uint8_t* fib) { return Crc(fib, 30) == (fib[30] << 8 | fib[31]); }

int ParseFic(const std::uint8_t* bytes, std::size_t length) {
    // Without whole FIBs the boundaries are unknown, so the entire buffer is dropped. The 0
    // returned is the same as for a successful parse.
    if (!bytes || length % 32 != 0) return 0;
    int result = 0;
    for (std::size_t off = 0; off < length; off += 32) {
        // A damaged FIB is skipped alone; its neighbours are still parsed and result keeps its
        // earlier value.
        if (!FibCrcOk(bytes + off)) continue;
        result = ParseFib(bytes + off);
    }
    return result;
}

// Zeroed flags and inUse free every slot. Without a reset before another ensemble is received, its
// entries would join the old ones. Pointers handed out earlier stay valid but now show cleared
// records.
void ResetFicDatabase() {
    std::memset(static_cast<void*>(&g_fic), 0, sizeof g_fic);
    for (auto& s : g_fic.services) s.scid = 0xFFFF;
    for (auto& p : g_fic.packetComps) p.scid = 0xFFFF;
}

const FIC_ENSEMBLE* GetFicEnsemble() { return &g_fic.ensemble; }

const FIC_SERVICE* GetFicService(int index) {
    return index >= 0 && index < kFicServices ? &g_fic.services[index] : nullptr;
}

const FIC_SUBCHANNEL* GetFicSubChannelAt(int index) {
    return index >= 0 && index < kFicSubChannels ? &g_fic.subChannels[index] : nullptr;
}

const FIC_PACKETCOMP* GetFicPacketComponentAt(int index) {
    return index >= 0 && index < kFicPacketComps ? &g_fic.packetComps[index] : nullptr;
}

FIC_PACKETCOMP* FindFicPacketComponent(std::uint16_t scid) {
    // Searches the whole table for a match before taking a free slot, so an id can't get a second
    // slot while its first is in use. The other two lookups do the same.
    for (auto& p : g_fic.packetComps)
        if (p.inUse == kFicInUse && p.scid == scid) return &p;
    for (auto& p : g_fic.packetComps)
        if (p.inUse != kFicInUse) {
            // Does not claim the slot: the caller must set inUse, or the next unknown SCId is
            // given this one.
            p.scid = scid;
            return &p;
        }
    return nullptr;
}

FIC_SUBCHANNEL* FindFicSubChannel(std::uint8_t subChId) {
    for (auto& s : g_fic.subChannels)
        if (s.inUse == kFicInUse && s.subChId == subChId) return &s;
    for (auto& s : g_fic.subChannels)
        if (s.inUse != kFicInUse) {
            s.subChId = subChId;
            // Claims the slot at once, unlike the other lookups. The parsers pass six-bit ids, so
            // 64 slots are enough for all of them.
            s.inUse = kFicInUse;
            return &s;
        }
    return nullptr;
}

FIC_SERVICE* FindFicService(std::uint32_t sid) {
    // A slot is free while flags is 0, so an empty one never matches SId 0. The caller must set a
    // flag bit to keep a new slot.
    for (auto& s : g_fic.services)
        if (s.flags != 0 && s.sid == sid) return &s;
    for (auto& s : g_fic.services)
        if (s.flags == 0) {
            s.sid = sid;
            return &s;
        }
    return nullptr;
}
