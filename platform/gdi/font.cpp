// Fonts: the face table, font resources, FreeType faces and the glyph cache; CreateFont, GetTextMetrics.
#include "platform/gdi/font.h"

#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_IDS_H
#include FT_SIZES_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace wce::gdi {
namespace {

const char* const kFontDir = "/usr/share/fonts/truetype/nanum/";
const char* const kRegular = "NanumGothic.ttf";
const char* const kBold = "NanumGothicBold.ttf";
// Faces tried, in order, for characters the chosen face lacks.
const char* const kFallbacks[] = {"/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
                                  "/usr/share/fonts/truetype/nanum/NanumBarunGothic.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

// The faces the programs name, all drawn with the Korean gothic face (bold from weight 600 up).
const char16_t* const kGothicNames[] = {u"윤고딕 550", u"굴림", u"굴림체", u"돋움", u"돋움체", u"바탕",
                                        u"MS Shell Dlg", u"MS Shell Dlg 2", u"Tahoma", u"Arial", u"System",
                                        u"Nanum Gothic", u"NanumGothic", u"나눔고딕", u""};

struct Engine {
    std::mutex lock;
    FT_Library lib = nullptr;
    // Font resources added by programs: family name (lower-case) -> host file, and file -> count.
    std::map<std::u16string, std::string> families;
    std::map<std::string, std::pair<int, std::vector<std::u16string>>> files;
    std::map<std::string, std::weak_ptr<FontFace>> faces;
    // Each font file opened once while fonts use it (its outlines mapped once), whatever sizes use
    // it; closed when the last font using it goes, so an idle program keeps no font file mapped.
    struct Loaded {
        FT_Face face = nullptr;
        int users = 0;
    };
    std::map<std::string, Loaded> loaded;
    Engine() { FT_Init_FreeType(&lib); }
};
Engine& E() {
    static Engine* e = new Engine;
    return *e;
}

// Guards every use of the shared FreeType faces (sizes made active, glyphs loaded, sizes made and
// freed). Taken after the engine's lock or a font's own lock, never before them.
std::mutex& GlyphLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// A font file read through its descriptor instead of mapped: FreeType keeps the tables it needs
// (character map, metrics, glyph locations) and reads each glyph's outline when it draws it, so a
// program holds no pages of a large face it draws a few characters of.
struct FileStream {
    FT_StreamRec rec{};
    int fd = -1;
};

unsigned long ReadStream(FT_Stream s, unsigned long offset, unsigned char* buffer, unsigned long count) {
    // A count of 0 is a seek: 0 when the offset is inside the file.
    if (count == 0) return offset > s->size ? 1 : 0;
    const int fd = static_cast<FileStream*>(s->descriptor.pointer)->fd;
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

void CloseStream(FT_Stream s) {
    auto* fs = static_cast<FileStream*>(s->descriptor.pointer);
    if (fs->fd >= 0) ::close(fs->fd);
    delete fs;
}

// Opens face 0 of the file; FreeType closes the file (CloseStream) when the face goes or the open fails.
bool OpenFace(FT_Library lib, const std::string& path, FT_Face* face) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    auto* fs = new FileStream;
    fs->fd = fd;
    fs->rec.size = static_cast<unsigned long>(st.st_size);
    fs->rec.descriptor.pointer = fs;
    fs->rec.read = ReadStream;
    fs->rec.close = CloseStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &fs->rec;
    return FT_Open_Face(lib, &args, 0, face) == 0;
}

// The process's face of a font file for one more user, opened when no font uses it yet; null when
// it cannot be opened. The caller holds the engine's lock.
FT_Face UseFace(Engine& e, const std::string& path) {
    if (auto it = e.loaded.find(path); it != e.loaded.end()) {
        ++it->second.users;
        return it->second.face;
    }
    FT_Face f = nullptr;
    std::lock_guard<std::mutex> g(GlyphLock());
    if (!OpenFace(e.lib, path, &f)) return nullptr;
    e.loaded[path] = Engine::Loaded{f, 1};
    return f;
}

// One user of a font file fewer: the last closes it. The caller holds the engine's lock.
void LeaveFace(Engine& e, const std::string& path) {
    auto it = e.loaded.find(path);
    if (it == e.loaded.end() || --it->second.users > 0) return;
    std::lock_guard<std::mutex> g(GlyphLock());
    FT_Done_Face(it->second.face);
    e.loaded.erase(it);
}

// Opens a font file as ff's next face with a size of its own (set to em pixels when em is not 0);
// false when it cannot be opened. The caller holds the engine's lock.
bool AddFace(Engine& e, FontFace& ff, const std::string& path, int em) {
    FT_Face f = UseFace(e, path);
    if (!f) return false;
    FT_Size size = nullptr;
    {
        std::lock_guard<std::mutex> glyphs(GlyphLock());
        if (FT_New_Size(f, &size) != 0) {
            size = nullptr;
        } else if (em > 0) {
            FT_Activate_Size(size);
            FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(em));
        }
    }
    if (!size) {
        LeaveFace(e, path);
        return false;
    }
    ff.faces.push_back(f);
    ff.sizes.push_back(size);
    ff.files.push_back(path);
    return true;
}

// Opens ff's pending fallbacks at its size. The caller holds the engine's lock (and ff's own, or
// ff is not shared yet).
void OpenFallbacks(Engine& e, FontFace& ff) {
    for (const std::string& path : ff.pending) AddFace(e, ff, path, ff.em);
    ff.pending.clear();
}

std::u16string Lower(std::u16string_view s) {
    std::u16string r(s);
    for (auto& c : r)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return r;
}

// Family names of a face file: the FreeType family and every Windows-platform name record 1.
std::vector<std::u16string> FamilyNames(FT_Face f) {
    std::vector<std::u16string> names;
    if (f->family_name) names.push_back(Lower(FromUtf8(f->family_name)));
    FT_UInt n = FT_Get_Sfnt_Name_Count(f);
    for (FT_UInt i = 0; i < n; ++i) {
        FT_SfntName nm;
        if (FT_Get_Sfnt_Name(f, i, &nm) || nm.name_id != TT_NAME_ID_FONT_FAMILY || nm.platform_id != TT_PLATFORM_MICROSOFT)
            continue;
        std::u16string s;
        for (FT_UInt k = 0; k + 1 < nm.string_len; k += 2)
            s.push_back(static_cast<char16_t>(nm.string[k] << 8 | nm.string[k + 1]));
        if (!s.empty()) names.push_back(Lower(s));
    }
    return names;
}

}  // namespace

std::string FaceFile(std::u16string_view face, LONG weight) {
    std::u16string key = Lower(face);
    {
        Engine& e = E();
        std::lock_guard<std::mutex> g(e.lock);
        auto it = e.families.find(key);
        if (it != e.families.end()) return it->second;
    }
    // Every other face, named in the table or not, maps to the gothic face as the font mapper would.
    (void)kGothicNames;
    return std::string(kFontDir) + (weight >= FW_SEMIBOLD ? kBold : kRegular);
}

FontFace::~FontFace() {
    if (files.empty()) return;
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    {
        std::lock_guard<std::mutex> glyphs(GlyphLock());
        for (FT_Size s : sizes) FT_Done_Size(s);
    }
    for (const std::string& f : files) LeaveFace(e, f);
}

const Glyph& FontFace::Get(char32_t c) {
    auto it = cache.find(c);
    if (it != cache.end()) return it->second;
    if (!faces.empty() && !pending.empty()) {
        bool missing;
        {
            std::lock_guard<std::mutex> g(GlyphLock());
            missing = FT_Get_Char_Index(faces[0], c) == 0;
        }
        if (missing) {
            Engine& e = E();
            std::lock_guard<std::mutex> g(e.lock);
            OpenFallbacks(e, *this);
        }
    }
    Glyph& gl = cache[c];
    if (faces.empty()) return gl;
    std::lock_guard<std::mutex> g(GlyphLock());
    std::size_t at = 0;
    FT_UInt idx = FT_Get_Char_Index(faces[0], c);
    for (std::size_t i = 1; idx == 0 && i < faces.size(); ++i) {
        FT_UInt j = FT_Get_Char_Index(faces[i], c);
        if (j) {
            at = i;
            idx = j;
        }
    }
    FT_Face f = faces[at];
    FT_Activate_Size(sizes[at]);
    FT_Matrix shear{0x10000, italic ? 0x3800 : 0, 0, 0x10000};
    FT_Set_Transform(f, &shear, nullptr);
    FT_Int32 flags = FT_LOAD_DEFAULT | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(f, idx, flags)) return gl;
    if (embolden) FT_GlyphSlot_Embolden(f->glyph);
    if (FT_Render_Glyph(f->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL)) return gl;
    const FT_Bitmap& bm = f->glyph->bitmap;
    gl.advance = static_cast<int>((f->glyph->advance.x + 32) >> 6);
    gl.left = f->glyph->bitmap_left;
    gl.top = f->glyph->bitmap_top;
    gl.width = static_cast<int>(bm.width);
    gl.rows = static_cast<int>(bm.rows);
    gl.coverage.assign(static_cast<std::size_t>(gl.width) * gl.rows, 0);
    for (int y = 0; y < gl.rows; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < gl.width; ++x) {
            std::uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x];
            gl.coverage[static_cast<std::size_t>(y) * gl.width + x] = v;
        }
    }
    return gl;
}

std::shared_ptr<FontFace> FaceFor(const LOGFONTW& lf) {
    std::u16string name(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, u'\0'));
    std::string file = FaceFile(name, lf.lfWeight);
    bool mono = lf.lfQuality == NONANTIALIASED_QUALITY;
    bool italic = lf.lfItalic != 0;
    std::string key = file + '|' + std::to_string(lf.lfHeight) + '|' + std::to_string(lf.lfWeight) + '|' +
                      (mono ? 'm' : 'a') + (italic ? 'i' : 'r');
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    if (auto it = e.faces.find(key); it != e.faces.end())
        if (auto sp = it->second.lock()) return sp;
    auto ff = std::make_shared<FontFace>();
    std::vector<std::string> files{file};
    for (const char* fb : kFallbacks)
        if (fb != file) files.push_back(fb);
    // The first file that opens is the font's face; the rest wait until a character needs them.
    std::size_t next = 0;
    while (next < files.size() && ff->faces.empty()) AddFace(e, *ff, files[next++], 0);
    if (ff->faces.empty()) return nullptr;
    ff->pending.assign(files.begin() + static_cast<std::ptrdiff_t>(next), files.end());
    FT_Face f = ff->faces[0];
    // GDI cell metrics: ascent and descent from the OS/2 table, else the horizontal header.
    double up = f->units_per_EM ? f->units_per_EM : 1000;
    double asc = f->ascender, desc = -f->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
        asc = os2->usWinAscent;
        desc = os2->usWinDescent;
    }
    // Negative heights give the character (em) height, positive ones the cell height.
    int em;
    if (lf.lfHeight < 0) em = -lf.lfHeight;
    else if (lf.lfHeight > 0) em = static_cast<int>(std::lround(lf.lfHeight * up / (asc + desc)));
    else em = 12;
    em = std::clamp(em, 1, 1000);
    ff->em = em;
    ff->ascent = static_cast<int>(std::lround(asc * em / up));
    ff->descent = static_cast<int>(std::lround(desc * em / up));
    if (lf.lfHeight > 0) ff->descent = std::max(0, lf.lfHeight - ff->ascent);
    ff->mono = mono;
    ff->italic = italic;
    ff->weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    ff->embolden = lf.lfWeight >= FW_SEMIBOLD && !(f->style_flags & FT_STYLE_FLAG_BOLD);
    ff->charset = lf.lfCharSet;
    ff->pitch = lf.lfPitchAndFamily;
    FT_Fixed xScale = 0;
    {
        std::lock_guard<std::mutex> glyphs(GlyphLock());
        for (std::size_t i = 0; i < ff->faces.size(); ++i) {
            FT_Activate_Size(ff->sizes[i]);
            FT_Set_Pixel_Sizes(ff->faces[i], 0, static_cast<FT_UInt>(em));
        }
        FT_Activate_Size(ff->sizes[0]);
        xScale = f->size->metrics.x_scale;
    }
    // The characters measured below are looked up with the engine's lock held: when the face lacks
    // one, the fallbacks are opened here instead of by the lookup.
    bool lacks;
    {
        std::lock_guard<std::mutex> glyphs(GlyphLock());
        lacks = FT_Get_Char_Index(f, U'x') == 0 || FT_Get_Char_Index(f, U'가') == 0;
    }
    if (lacks) {
        OpenFallbacks(e, *ff);
        std::lock_guard<std::mutex> glyphs(GlyphLock());
        FT_Activate_Size(ff->sizes[0]);
    }
    ff->aveWidth = ff->Get(U'x').advance;
    ff->maxWidth =
        std::max<int>(ff->Get(U'가').advance, static_cast<int>((FT_MulFix(f->max_advance_width, xScale) + 63) >> 6));
    e.faces[key] = ff;
    return ff;
}

std::shared_ptr<FontFace> DCFace(const DC& dc) {
    auto font = GetAs<Font>(dc.font, Kind::Font);
    if (!font) font = GetAs<Font>(GetStockObject(SYSTEM_FONT), Kind::Font);
    if (!font) return nullptr;
    if (!font->face) font->face = FaceFor(font->lf);
    return font->face;
}

}  // namespace wce::gdi

using namespace wce::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
    if (!lf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<Font>();
    f->lf = *lf;
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(Add(std::move(f)));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    if (!tm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto ff = DCFace(*dc);
    if (!ff) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::lock_guard<std::mutex> g(ff->lock);
    *tm = TEXTMETRICW{};
    tm->tmAscent = ff->ascent;
    tm->tmDescent = ff->descent;
    tm->tmHeight = ff->ascent + ff->descent;
    tm->tmInternalLeading = tm->tmHeight - ff->em;
    tm->tmAveCharWidth = ff->aveWidth;
    tm->tmMaxCharWidth = ff->maxWidth;
    tm->tmWeight = ff->weight;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x20;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = ff->italic ? 1 : 0;
    tm->tmPitchAndFamily = ff->pitch;
    tm->tmCharSet = ff->charset;
    return TRUE;
}

int AddFontResourceW(LPCWSTR path) {
    std::string host;
    DWORD err = wce::MapPath(path, wce::PathMust::Exist, &host);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return 0;
    }
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    if (auto it = e.files.find(host); it != e.files.end()) {
        ++it->second.first;
        return 1;
    }
    // Opened for its names only (a font using it opens it when drawn).
    FT_Face f = UseFace(e, host);
    if (!f) {
        SetLastError(ERROR_BAD_FORMAT);
        return 0;
    }
    std::vector<std::u16string> names;
    {
        // The face may be one a font draws with: its file is read under the glyph lock.
        std::lock_guard<std::mutex> glyphs(GlyphLock());
        names = FamilyNames(f);
    }
    LeaveFace(e, host);
    for (const auto& n : names) e.families[n] = host;
    e.files[host] = {1, names};
    e.faces.clear();  // faces made before may now resolve to the new file
    return 1;
}

BOOL RemoveFontResourceW(LPCWSTR path) {
    std::string host;
    DWORD err = wce::MapPath(path, wce::PathMust::Exist, &host);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return FALSE;
    }
    Engine& e = E();
    std::lock_guard<std::mutex> g(e.lock);
    auto it = e.files.find(host);
    if (it == e.files.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (--it->second.first == 0) {
        for (const auto& n : it->second.second) {
            auto f = e.families.find(n);
            if (f != e.families.end() && f->second == host) e.families.erase(f);
        }
        e.files.erase(it);
        e.faces.clear();
    }
    return TRUE;
}
