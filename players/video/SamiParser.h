// CSamiParser: reads a SAMI caption file (.smi) into captions keyed by start time and answers which
// caption is current at a playback time. The file is cut at its "<SYNC" tags and each block picked
// apart by a few fixed characters; it is not parsed as markup.
#pragma once

#include <cstddef>
#include <map>
#include <string_view>

#include "platform/core/cstring.h"
#include "platform/core/types.h"

// Characters a caption line holds, terminator included.
inline constexpr int kSamiLineChars = 150;

struct SamiCaption {
    DWORD bTwoLine;                 // 1 when the caption had a line break
    DWORD dwStart;                  // start time in ms (the map key)
    WCHAR szLine1[kSamiLineChars];
    WCHAR szLine2[kSamiLineChars];  // empty without a line break
};
static_assert(sizeof(SamiCaption) == 8 + 2 * 2 * kSamiLineChars);

class CSamiParser {
public:
    // Files larger than this give no captions.
    static constexpr std::size_t kMaxFileBytes = 2u << 20;

    CSamiParser() = default;
    virtual ~CSamiParser() { m_captions.clear(); }

    // Replaces the captions with those of the file: 1 when it held at least one "<SYNC", else 0
    // (also for a file that cannot be read or is too large).
    int Load(const CString& path);
    // The same over bytes already in memory (the text ends at the first NUL byte).
    int LoadBuffer(const char* data, std::size_t size);
    // Copies into the two buffers (each of kSamiLineChars) the caption whose start time is the latest
    // in (t - window, t], counting in 32-bit unsigned arithmetic. The first buffer is emptied first,
    // the second is left as given when nothing is found. Returns 0.
    int GetCurrentSamiCaption(DWORD t, WCHAR* line1, WCHAR* line2, int window) const;

    const std::map<DWORD, SamiCaption>& Captions() const { return m_captions; }
    bool KrccFilter() const { return m_bKrcc; }

private:
    void ParseSyncBlock(std::string_view block);

    bool m_bKrcc = false;
    std::map<DWORD, SamiCaption> m_captions;
};
