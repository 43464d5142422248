// The font engine shared by measuring and drawing: face table, FreeType faces at a size, glyph cache.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/objects.h"

namespace wce::gdi {

struct Glyph {
    int advance = 0;       // pixels
    int left = 0, top = 0; // bitmap offset from the pen position on the baseline
    int width = 0, rows = 0;
    std::vector<std::uint8_t> coverage;  // rows x width, 0..255
};

// One face file at one pixel size and style, with its fallbacks for characters it lacks.
// A font at a size. The FreeType faces are the process's one face per font file (shared by every
// size while any uses it); each size is an FT_Size of its own, made active under the glyph lock.
struct FontFace {
    std::mutex lock;
    std::vector<FT_Face> faces;  // [0] is the primary face, then fallbacks
    std::vector<FT_Size> sizes;  // this font's size on each face
    std::vector<std::string> files;  // the font file of each face
    // Fallback files not opened yet: opened (all, in order) when a character the primary face lacks is
    // first asked for, so a program that never needs them holds none of their tables.
    std::vector<std::string> pending;
    int ascent = 0, descent = 0, em = 0;
    int aveWidth = 0, maxWidth = 0;
    LONG weight = FW_NORMAL;
    bool italic = false, mono = false, embolden = false;
    BYTE charset = DEFAULT_CHARSET, pitch = 0;
    std::unordered_map<char32_t, Glyph> cache;
    ~FontFace();
    const Glyph& Get(char32_t c);
};

// The face for a LOGFONT (never null unless no font file at all can be opened).
std::shared_ptr<FontFace> FaceFor(const LOGFONTW& lf);
// The host font file a face name maps to (the face table), for the given weight.
std::string FaceFile(std::u16string_view face, LONG weight);
// The face of a DC's selected font (the system font when none or deleted).
std::shared_ptr<FontFace> DCFace(const DC& dc);

}  // namespace wce::gdi
