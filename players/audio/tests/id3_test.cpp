// The ID3v2 reader on crafted tags: frame sizes by version, the data-length indicator, padding,
// resynchronisation, the four text encodings, the lyrics' descriptor, the picture's header, and
// damaged or oversized frames, which are bounded and capped, never read past their end.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "players/audio/ID3Tag.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void Put32(Bytes& out, std::uint32_t v, bool synchsafe) {
    if (synchsafe)
        out.insert(out.end(), {std::uint8_t(v >> 21 & 0x7F), std::uint8_t(v >> 14 & 0x7F), std::uint8_t(v >> 7 & 0x7F),
                               std::uint8_t(v & 0x7F)});
    else
        out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

// One frame: id, size field (the content's length unless given), flags, content.
Bytes Frame(int version, const char* id, const Bytes& content, std::uint8_t flags2 = 0, long sizeField = -1) {
    Bytes f = B(std::string(id, 4));
    Put32(f, sizeField < 0 ? static_cast<std::uint32_t>(content.size()) : static_cast<std::uint32_t>(sizeField),
          version == 4);
    f.push_back(0);
    f.push_back(flags2);
    return f + content;
}

// A whole tag around the frames, with zero padding; the size field counts frames and padding unless
// given.
Bytes Tag(int version, const Bytes& frames, std::size_t padding = 0, long sizeField = -1) {
    Bytes t = B("ID3");
    t.push_back(static_cast<std::uint8_t>(version));
    t.push_back(0);
    t.push_back(0);
    Put32(t, sizeField < 0 ? static_cast<std::uint32_t>(frames.size() + padding) : static_cast<std::uint32_t>(sizeField),
          true);
    t = t + frames;
    t.resize(t.size() + padding, 0);
    return t;
}

int Parse(CID3Tag& tag, const Bytes& bytes) {
    tag.m_bTrace = FALSE;
    ID3MemorySource src(bytes.data(), bytes.size());
    return tag.Parse(src);
}

std::u16string Text(const std::optional<std::u16string>& f) { return f ? *f : u"<none>"; }

Bytes Utf16(const std::u16string& s, bool bigEndian, bool bom, bool terminator) {
    Bytes out;
    if (bom) out = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (char16_t c : s) {
        if (bigEndian) out.insert(out.end(), {std::uint8_t(c >> 8), std::uint8_t(c)});
        else out.insert(out.end(), {std::uint8_t(c), std::uint8_t(c >> 8)});
    }
    if (terminator) out.insert(out.end(), {0, 0});
    return out;
}

// "노래" in KS X 1001 (and code page 949) bytes.
const Bytes kNoraeKsc = {0xB3, 0xEB, 0xB7, 0xA1};

TEST(ID3Frames, SizeFieldByVersion) {
    // A 200-byte title: v2.3 reads the size as 200; v2.4 reads the same bytes (00 00 00 C8) as a
    // synchsafe 72 and finds the artist after it by resynchronising over the rest of the title.
    Bytes title = Bytes{0} + Bytes(199, 'a');
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        Bytes frames = Frame(3, "TIT2", title) + Frame(3, "TPE1", Bytes{0} + B("Singer"));
        CID3Tag tag;
        Parse(tag, Tag(version, frames));
        EXPECT_EQ(tag.m_nVersion, version);
        EXPECT_EQ(tag.m_title->size(), version == 3 ? 199u : 71u);
        EXPECT_EQ(Text(tag.m_artist), u"Singer");
    }
    // Below 128 both versions agree.
    for (int version : {3, 4}) {
        CID3Tag tag;
        Parse(tag, Tag(version, Frame(3, "TALB", Bytes{0} + B("Album"))));
        EXPECT_EQ(Text(tag.m_album), u"Album") << version;
    }
}

TEST(ID3Frames, DataLengthIndicatorPaddingAndResync) {
    // The indicator's 4 bytes belong to the frame's size but not to the text.
    CID3Tag dli;
    Parse(dli, Tag(4, Frame(4, "TIT2", Bytes{0, 0, 0, 6} + Bytes{3} + B("Title"), 0x01)));
    EXPECT_EQ(Text(dli.m_title), u"Title");

    // Padding ends the scan: a frame after it is not read.
    Bytes afterPadding = Frame(3, "TIT2", Bytes{0} + B("One")) + Bytes(8, 0) + Frame(3, "TPE1", Bytes{0} + B("Hidden"));
    CID3Tag pad;
    Parse(pad, Tag(3, afterPadding));
    EXPECT_EQ(Text(pad.m_title), u"One");
    EXPECT_FALSE(pad.m_artist);

    // Garbage between frames is stepped over byte by byte; an unknown frame by its size; a later
    // frame of the same kind replaces the earlier one.
    Bytes damaged = Frame(3, "TIT2", Bytes{0} + B("First")) + B("\x01\x02zz") + Frame(3, "PRIV", B("owner\0data")) +
                    Frame(3, "TIT2", Bytes{0} + B("Second"));
    CID3Tag resync;
    Parse(resync, Tag(3, damaged));
    EXPECT_EQ(Text(resync.m_title), u"Second");
}

TEST(ID3Frames, TextEncodings) {
    struct Case {
        const char* what;
        Bytes content;
        std::u16string want;
    } cases[] = {
        {"0: code page 949", Bytes{0} + kNoraeKsc, u"노래"},
        {"0: a code page 949 extension", Bytes{0, 0x8C, 0x63}, u"똠"},
        {"1: little-endian mark", Bytes{1} + Utf16(u"가나", false, true, false), u"가나"},
        {"1: big-endian mark", Bytes{1} + Utf16(u"가나", true, true, false), u"가나"},
        {"1: three-byte mark", Bytes{1, 0xFE, 0x00, 0xFF, 0xAC, 0x00}, u"가"},
        {"2: big-endian without mark", Bytes{2} + Utf16(u"다라", true, false, false), u"다라"},
        {"3: UTF-8", Bytes{3} + B("\xEB\xA7\x88 ok"), u"마 ok"},
        {"text ends at the first NUL", Bytes{3} + B(std::string("one\0two", 7)), u"one"},
        {"an unknown encoding leaves the field empty", Bytes{7} + B("xyz"), u""},
    };
    for (const auto& c : cases) {
        CID3Tag tag;
        EXPECT_EQ(Parse(tag, Tag(3, Frame(3, "TIT2", c.content))), 0) << c.what;
        EXPECT_EQ(Text(tag.m_title), c.want) << c.what;
    }
}

TEST(ID3Frames, AllFieldsAndTheResult) {
    Bytes frames = Frame(3, "TIT2", Bytes{0} + B("T")) + Frame(3, "TPE1", Bytes{0} + B("A")) +
                   Frame(3, "TALB", Bytes{0} + B("L")) + Frame(3, "TCON", Bytes{0} + B("(13)")) +
                   Frame(3, "TRCK", Bytes{0} + B("3/12")) + Frame(3, "TYER", Bytes{0} + B("2009"));
    CID3Tag tag;
    // Only texts: 0, but every field is filled; the genre stays as written.
    EXPECT_EQ(Parse(tag, Tag(3, frames, 64)), 0);
    EXPECT_EQ(Text(tag.m_title) + Text(tag.m_artist) + Text(tag.m_album), u"TAL");
    EXPECT_EQ(Text(tag.m_genre), u"(13)");
    EXPECT_EQ(Text(tag.m_track), u"3/12");
    EXPECT_EQ(Text(tag.m_year), u"2009");
    // Lyrics alone, or a picture alone, give 1.
    CID3Tag lyrics;
    EXPECT_EQ(Parse(lyrics, Tag(3, Frame(3, "USLT", Bytes{3} + B("kor") + Bytes{0} + B("la")))), 1);
    CID3Tag picture;
    EXPECT_EQ(Parse(picture, Tag(3, Frame(3, "APIC", Bytes{0} + B("image/png") + Bytes{0, 3, 0} + B("\x89PNG")))), 1);
    EXPECT_EQ(picture.m_picture, B("\x89PNG"));
    // No tag at all: nothing, 0; the next parse forgets the last file's fields.
    CID3Tag none;
    Parse(none, Tag(3, frames));
    EXPECT_EQ(Parse(none, B("\xFF\xFB\x90\x00 not a tag")), 0);
    EXPECT_FALSE(none.m_title || none.m_artist || none.m_lyrics);
    EXPECT_EQ(Parse(none, Bytes{}), 0);
}

TEST(ID3Lyrics, DescriptorSkippedInEveryEncoding) {
    struct Case {
        const char* what;
        Bytes content;  // after the encoding byte and the language
        int encoding;
        std::u16string want;
    } cases[] = {
        {"0: empty descriptor", Bytes{0} + kNoraeKsc, 0, u"노래"},
        {"0: descriptor", B("desc") + Bytes{0} + kNoraeKsc, 0, u"노래"},
        {"0: the last byte is decoded", Bytes{0} + B("ab"), 0, u"ab"},
        {"0: an unmapped pair", Bytes{0, 0xA2, 0xE9, 'x'}, 0, u"\uFFFFx"},
        {"0: a code page 949 extension is not KS X 1001", Bytes{0, 0x8C, 0x63}, 0, u"\uFFFF"},
        {"0: a lone lead byte at the end", Bytes{0, 'a', 0xB3}, 0, u"a\uFFFF"},
        {"1: little-endian", Utf16(u"d", false, true, true) + Utf16(u"가사", false, true, false), 1, u"가사"},
        {"1: big-endian marks", Utf16(u"d", true, true, true) + Utf16(u"가사", true, true, false), 1, u"가사"},
        {"1: a descriptor holding 0xFE", Utf16(u"\u00FE\u00FE", false, true, true) + Utf16(u"Yes", false, true, false),
         1, u"Yes"},
        {"1: lyrics without a mark take the descriptor's order", Utf16(u"d", true, true, true) +
                                                                      Utf16(u"No mark", true, false, false), 1, u"No mark"},
        {"2: descriptor", Utf16(u"desc", true, false, true) + Utf16(u"Lyrics", true, false, false), 2, u"Lyrics"},
        {"3: descriptor", B("desc") + Bytes{0} + B("\xEA\xB0\x80 line"), 3, u"가 line"},
        {"3: empty descriptor", Bytes{0} + B("Only"), 3, u"Only"},
    };
    for (const auto& c : cases) {
        CID3Tag tag;
        Bytes content = Bytes{static_cast<std::uint8_t>(c.encoding)} + B("kor") + c.content;
        EXPECT_EQ(Parse(tag, Tag(3, Frame(3, "USLT", content))), 1) << c.what;
        EXPECT_EQ(Text(tag.m_lyrics), c.want) << c.what;
    }
    // A descriptor without its terminator drops the frame in encodings 0 and 1; in 2 and 3 the
    // whole content is the lyrics.
    struct NoEnd {
        int encoding;
        Bytes content;
        int result;
        std::optional<std::u16string> want;
    } noEnd[] = {
        {0, B("no end!"), 0, std::nullopt},
        {1, Utf16(u"no end!", false, true, false), 0, std::nullopt},
        {2, Utf16(u"Whole", true, false, false), 1, u"Whole"},
        {3, B("Whole \xEA\xB0\x80"), 1, u"Whole 가"},
    };
    for (const auto& c : noEnd) {
        CID3Tag tag;
        Bytes content = Bytes{static_cast<std::uint8_t>(c.encoding)} + B("kor") + c.content;
        EXPECT_EQ(Parse(tag, Tag(3, Frame(3, "USLT", content))), c.result) << c.encoding;
        EXPECT_EQ(tag.m_lyrics, c.want) << c.encoding;
    }
}

TEST(ID3Picture, HeaderFields) {
    const Bytes png = B("\x89PNG\r\n\x1a\nIHDR");
    struct Case {
        const char* what;
        Bytes content;
        Bytes want;
    } cases[] = {
        {"Latin-1 description", Bytes{0} + B("image/png") + Bytes{0, 3} + B("Cover") + Bytes{0} + png, png},
        {"zeros after the description", Bytes{0} + B("image/png") + Bytes{0, 3, 0, 0, 0} + png, png},
        {"UTF-16 description", Bytes{1} + B("image/jpeg") + Bytes{0, 3} + Utf16(u"Front", false, true, true) + png, png},
        {"UTF-16 empty description", Bytes{1} + B("image/png") + Bytes{0, 3} + Utf16(u"", false, true, true) + png, png},
        {"UTF-8 description", Bytes{3} + B("image/png") + Bytes{0, 3} + B("\xEC\x95\xA8") + Bytes{0} + png, png},
    };
    for (const auto& c : cases) {
        CID3Tag tag;
        EXPECT_EQ(Parse(tag, Tag(3, Frame(3, "APIC", c.content))), 1) << c.what;
        EXPECT_EQ(tag.m_picture, c.want) << c.what;
    }
    // MIME type and description past 250 bytes: the description is not skipped completely and the
    // picture starts inside it.
    Bytes longHeader = Bytes{0} + B("image/png") + Bytes{0, 3} + B(std::string(300, 'd')) + Bytes{0} + png;
    CID3Tag capped;
    Parse(capped, Tag(3, Frame(3, "APIC", longHeader)));
    ASSERT_FALSE(capped.m_picture.empty());
    EXPECT_EQ(capped.m_picture[0], 'd');
    EXPECT_EQ(capped.m_picture.size(), 300u - (250 - 10) + 1 + png.size());

    // A later picture frame replaces the earlier picture, also when it has none to give.
    const Bytes first = Frame(3, "APIC", Bytes{0} + B("image/png") + Bytes{0, 3, 0} + png);
    struct Later {
        const char* what;
        Bytes frame;
    } later[] = {
        {"a header that fills the frame", Frame(3, "APIC", Bytes{0} + B("image/png") + Bytes{0, 3} + B("d") + Bytes{0})},
        {"a frame of one byte", Frame(3, "APIC", Bytes{0})},
        {"a picture over the limit",
         Frame(3, "APIC", Bytes{0} + B("image/png") + Bytes{0, 3, 0} + Bytes(CID3Tag::kMaxPictureBytes + 2048, 0x89))},
    };
    for (const auto& c : later) {
        CID3Tag tag;
        EXPECT_EQ(Parse(tag, Tag(3, first + c.frame)), 0) << c.what;
        EXPECT_TRUE(tag.m_picture.empty()) << c.what;
    }
}

TEST(ID3Damage, SizesAreBoundedByTheTagAndTheFile) {
    // A title declared longer than the file: what is there is read, nothing past the end.
    Bytes shortFile = Tag(3, Frame(3, "TIT2", Bytes{0} + B("Cut"), 0, 1000), 0, 2000);
    CID3Tag past;
    Parse(past, shortFile);
    EXPECT_EQ(Text(past.m_title), u"Cut");
    // A frame running over the tag's end stops at it; the audio after the tag is not text.
    Bytes overTag = Tag(3, Frame(3, "TIT2", Bytes{0} + B("Inside"), 0, 40), 0, 17) + B("AUDIOAUDIOAUDIOAUDIOAUDIOAUDIO");
    CID3Tag over;
    Parse(over, overTag);
    EXPECT_EQ(Text(over.m_title), u"Inside");
    // A picture declared past the end is cut there.
    Bytes pic = Tag(3, Frame(3, "APIC", Bytes{0} + B("image/png") + Bytes{0, 3, 0} + B("\x89PNG"), 0, 100000), 0, 200000);
    CID3Tag cut;
    EXPECT_EQ(Parse(cut, pic), 1);
    EXPECT_EQ(cut.m_picture, B("\x89PNG"));
    // A frame at the very end of the file with no room for its header ends the scan.
    CID3Tag stub;
    Parse(stub, Tag(3, B("TIT2\x00"), 0, 64));
    EXPECT_FALSE(stub.m_title);
    // A whole header and nothing after it.
    CID3Tag bare;
    Parse(bare, Tag(3, Frame(3, "TRCK", Bytes{}, 0, 12), 0, 38));
    EXPECT_FALSE(bare.m_track);
}

TEST(ID3Damage, FramesSmallerThanTheirFixedHeader) {
    struct Case {
        const char* what;
        Bytes frame;
    } cases[] = {
        {"text frame of size 0", Frame(3, "TIT2", Bytes{})},
        {"lyrics of size 3", Frame(3, "USLT", Bytes{0} + B("ko"))},
        {"lyrics of size 0", Frame(3, "USLT", Bytes{})},
        {"picture header without a picture", Frame(3, "APIC", Bytes{0} + B("image/png") + Bytes{0, 3} + B("desc") + Bytes{0})},
        {"picture of one byte", Frame(3, "APIC", Bytes{0})},
        {"data-length indicator in a 3-byte frame", Frame(4, "TIT2", Bytes{0, 0, 0}, 0x01)},
    };
    for (const auto& c : cases) {
        // The bad frame is skipped; the frame after it is still read.
        CID3Tag tag;
        EXPECT_EQ(Parse(tag, Tag(4, c.frame + Frame(4, "TPE1", Bytes{0} + B("Next")))), 0) << c.what;
        EXPECT_FALSE(tag.m_title || tag.m_lyrics || !tag.m_picture.empty()) << c.what;
        EXPECT_EQ(Text(tag.m_artist), u"Next") << c.what;
    }
}

TEST(ID3Damage, AllocationsAreCapped) {
    // A 100 KiB title keeps its first 64 KiB.
    Bytes big = Bytes{0} + Bytes(100 * 1024, 'x');
    CID3Tag text;
    Parse(text, Tag(4, Frame(4, "TIT2", big)));
    EXPECT_EQ(text.m_title->size(), CID3Tag::kMaxTextBytes - 1);
    // A 9 MiB picture is left out; the frame after it is read.
    Bytes huge = Bytes{0} + B("image/png") + Bytes{0, 3, 0} + Bytes(9 * 1024 * 1024, 0x89);
    CID3Tag pic;
    EXPECT_EQ(Parse(pic, Tag(4, Frame(4, "APIC", huge) + Frame(4, "TIT2", Bytes{0} + B("After")))), 0);
    EXPECT_TRUE(pic.m_picture.empty());
    EXPECT_EQ(Text(pic.m_title), u"After");
}

TEST(ID3Ksc, StringDecodesEveryByte) {
    std::u16string out;
    const Bytes b = {'x', 0xB3, 0xEB, 'y', 'z'};
    CID3Tag::KscToUnicodeString(b.data(), &out, b.size(), 1);
    EXPECT_EQ(out, u"노yz");
    CID3Tag::KscToUnicodeString(b.data(), &out, 1, 0);
    EXPECT_EQ(out, u"x");
    EXPECT_EQ(CID3Tag::KscToUnicode(0xB3, 0xEB), u'노');
    EXPECT_EQ(CID3Tag::KscToUnicode(0x41, 0x41), 0xFFFF);
}

// The file reader's window: a tag larger than the window read from a device file gives the same
// fields as the same bytes in memory, and a missing file gives 0.
TEST(ID3File, FileAndMemoryAgree) {
    Bytes frames;
    for (int i = 0; i < 40; ++i) frames = frames + Frame(3, "PRIV", Bytes(333 + i, 'p'));
    frames = frames + Frame(3, "TIT2", Bytes{0} + B("Far")) +
             Frame(3, "APIC", Bytes{0} + B("image/png") + Bytes{0, 3, 0} + Bytes(20000, 0x42)) +
             Frame(3, "USLT", Bytes{3} + B("eng") + Bytes{0} + B("words"));
    Bytes file = Tag(3, frames, 100) + Bytes(5000, 0xFF);
    HANDLE h = CreateFileW(u"\\tag.mp3", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    ASSERT_TRUE(WriteFile(h, file.data(), static_cast<DWORD>(file.size()), &wrote, nullptr));
    CloseHandle(h);

    CID3Tag fromFile, fromMemory;
    fromFile.m_bTrace = FALSE;
    EXPECT_EQ(fromFile.ParseID3Tag(u"\\tag.mp3"), 1);
    EXPECT_EQ(Parse(fromMemory, file), 1);
    EXPECT_EQ(Text(fromFile.m_title), u"Far");
    EXPECT_EQ(fromFile.m_picture, fromMemory.m_picture);
    EXPECT_EQ(fromFile.m_picture.size(), 20000u);
    EXPECT_EQ(Text(fromFile.m_lyrics), u"words");

    CID3Tag missing;
    EXPECT_EQ(missing.ParseID3Tag(u"\\nothing.mp3"), 0);
    EXPECT_EQ(missing.ParseID3Tag(nullptr), 0);
}

}  // namespace
