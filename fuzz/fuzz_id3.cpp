// Fuzz target: the ID3v2 tag reader on arbitrary bytes, then the lyrics' line-end normalisation of
// whatever it read.
#include <cstddef>
#include <cstdint>

#include "players/audio/ID3Tag.h"
#include "players/audio/LyricsText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CID3Tag tag;
    tag.m_bTrace = FALSE;
    ID3MemorySource src(data, size);
    int found = tag.Parse(src);
    if (found && tag.m_lyrics) {
        std::u16string lines = NormalizeLineEnds(*tag.m_lyrics);
        if (lines.size() < tag.m_lyrics->size()) __builtin_trap();
    }
    if (tag.m_picture.size() > CID3Tag::kMaxPictureBytes) __builtin_trap();
    return 0;
}
