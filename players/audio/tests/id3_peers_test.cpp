// The ID3v2 reader against mutagen on real files (the TagLib and mutagen test corpora) and on tags
// mutagen writes in this test: title, artist, album, genre, track, year, lyrics and picture bytes
// agree, except where a file uses what this reader does not do (v2.2 frames, unsynchronisation,
// compression), each listed with its reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/utf.h"
#include "players/audio/ID3Tag.h"

namespace fs = std::filesystem;

namespace {

using Fields = std::map<std::string, std::string>;  // field -> hex of UTF-8 ("-" none, "=" empty)

// Writes two digits per byte, high half first, so "A" becomes "41". Hex keeps line breaks and zero
// bytes in lyrics or pictures from upsetting the line-based exchange with the script.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Unsigned matters: a byte such as 0xC3 in a signed char would be negative and index outside
    // the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Keeps a missing text apart from an empty one. Neither mark is a hex digit, so neither can be
// mistaken for a value.
std::string TextField(const std::optional<std::u16string>& v) {
    if (!v) return "-";
    std::string h = Hex(wce::ToUtf8(*v));
    return h.empty() ? "=" : h;
}

// Parses the file from memory and returns all eight fields, whether found or not. The keys must be
// spelled as the script prints them. An empty picture counts as none; there is no "=" for it.
Fields Ours(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    CID3Tag tag;
    tag.m_bTrace = FALSE;
    ID3MemorySource src(bytes.data(), bytes.size());
    tag.Parse(src);
    return {{"title", TextField(tag.m_title)},   {"artist", TextField(tag.m_artist)},
            {"album", TextField(tag.m_album)},   {"genre", TextField(tag.m_genre)},
            {"track", TextField(tag.m_track)},   {"year", TextField(tag.m_year)},
            {"lyrics", TextField(tag.m_lyrics)},
            {"picture", tag.m_picture.empty() ? "-" : Hex(std::string(tag.m_picture.begin(), tag.m_picture.end()))}};
}

// What mutagen reads of each file (peers/id3_dump.py), by path.
std::map<std::string, Fields> Mutagen(const std::vector<std::string>& files) {
    std::string cmd = "/usr/bin/python3 " SONELLE_PEERS "/id3_dump.py";
    // All files go into one command, so Python starts once; the quotes keep a path with spaces as
    // one argument.
    for (const auto& f : files) cmd += " '" + f + "'";
    std::map<std::string, Fields> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::string all;
    char buf[65536];
    // Output is collected whole before it is split, because a picture's line can be longer than
    // the buffer.
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
    pclose(p);
    std::istringstream lines(all);
    std::string line, current;
    while (std::getline(lines, line)) {
        // Splits at the first space only, so a path containing spaces stays whole in the value.
        std::size_t sp = line.find(' ');
        if (sp == std::string::npos) continue;
        std::string key = line.substr(0, sp), value = line.substr(sp + 1);
        // A FILE line only names the file for the lines after it. Its entry appears with the first
        // field line, so a file without any is missing from the result, which the caller's size
        // check notices.
        if (key == "FILE") current = value;
        else out[current][key] = value;
    }
    return out;
}

// Fields where this reader and mutagen differ on purpose, per corpus file.
struct Expected {
    // Only these fields may differ; the file's other fields are still compared normally.
    std::set<std::string> fields;
    const char* why;
};
// Looked up by bare file name, so files of the same name in both corpora would share an entry.
const std::map<std::string, Expected>& ExpectedDifferences() {
    const char* truncated =
        "the tag claims more bytes than the file holds: mutagen refuses the whole tag, this reader keeps "
        "the frames that are there";
    const char* v22 = "ID3v2.2 (three-letter frame ids): not read, the scan steps over it byte by byte";
    const char* unsynch =
        "unsynchronised tag: each UTF-16 text's mark reads FE FF 00 00, so the text is empty; mutagen "
        "undoes the unsynchronisation";
    static const std::map<std::string, Expected> table = {
        {"005411.id3",
         {{"album", "artist", "genre", "picture", "title", "track"},
          "v2.4 frame sizes written as plain numbers: read as synchsafe (as v2.4 says), the picture's size "
          "falls inside the picture (which is cut there) and the frames after it are lost; mutagen tries "
          "both readings"}},
        {"compressed_id3_frame.mp3", {{"album", "artist", "genre", "picture", "title"}, truncated}},
        {"compressed_id3_frame_invalid.mp3",
         {{"album", "artist", "genre", "picture", "title", "track", "year"}, truncated}},
        {"excessive_alloc.mp3", {{"album", "artist", "genre", "title", "track"}, truncated}},
        {"extended-header.mp3", {{"album", "artist", "genre", "title", "track"}, truncated}},
        {"id3v24_extended_header.id3", {{"album", "artist", "genre", "title", "track"}, truncated}},
        {"w000.mp3", {{"album", "artist", "genre", "title", "track"}, truncated}},
        {"id3v22-tda.mp3", {{"track", "year"}, v22}},
        {"id3v22-test.mp3", {{"album", "artist", "title", "track", "year"}, v22}},
        {"itunes10.mp3", {{"album", "artist", "genre", "lyrics", "picture", "title", "track", "year"}, v22}},
        {"too-short.mp3", {{"album", "artist", "title", "track"}, v22}},
        {"id3v23_unsynch.id3", {{"album", "artist", "title", "track"}, unsynch}},
        {"unsynch.id3", {{"album", "artist", "title", "track"}, unsynch}},
        {"silence-44-s.mp3",
         {{"artist"}, "two TPE1 frames: the later replaces the earlier; mutagen keeps both and the first is compared"}},
    };
    return table;
}

// Generates tagged files, adds them to the corpus, reads everything with both readers and compares
// field by field. The exception table is checked in both directions: a listed field must really
// differ, and each listed file must turn up.
TEST(ID3AgainstMutagen, CorpusAndGeneratedFiles) {
    const fs::path gen = fs::path(wce::DeviceRoot()) / "id3gen";
    fs::create_directories(gen);
    const std::string make = "/usr/bin/python3 " SONELLE_PEERS "/id3_make.py '" + gen.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << "python3-mutagen and ffmpeg are needed";

    std::vector<std::string> files;
    for (const char* dir : {SONELLE_ID3_CORPUS "/mutagen", SONELLE_ID3_CORPUS "/taglib"})
        for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().string());
    // Taken before the generated files are added, so each group has its own minimum below and an
    // empty directory cannot pass unnoticed.
    std::size_t corpus = files.size();
    for (const auto& e : fs::directory_iterator(gen)) files.push_back(e.path().string());
    ASSERT_GT(corpus, 40u);
    ASSERT_GT(files.size() - corpus, 20u);

    std::map<std::string, Fields> theirs = Mutagen(files);
    ASSERT_EQ(theirs.size(), files.size());
    std::set<std::string> expectedSeen;
    for (const auto& file : files) {
        const std::string name = fs::path(file).filename().string();
        const Fields ours = Ours(file);
        auto exp = ExpectedDifferences().find(name);
        for (const auto& [field, value] : ours) {
            // A field the script did not print becomes an empty string here. Our side always has
            // at least "-", so the comparison then fails instead of passing silently.
            const std::string& want = theirs[file][field];
            const bool expected = exp != ExpectedDifferences().end() && exp->second.fields.count(field);
            if (expected) {
                // Makes an outdated entry fail: once both readers agree, the field has to leave
                // the table.
                EXPECT_NE(value, want) << name << " " << field << ": listed as a difference but agrees";
                expectedSeen.insert(name);
                continue;
            }
            // Compares inside EXPECT_TRUE so that a mismatch does not print a whole picture.
            // Halving the length turns hex digits into bytes, and 64 digits show the first 32
            // bytes.
            EXPECT_TRUE(value == want) << name << " " << field << ": ours " << value.size() / 2 << " bytes "
                                       << value.substr(0, 64) << ", mutagen's " << want.size() / 2 << " bytes "
                                       << want.substr(0, 64);
        }
    }
    for (const auto& [name, e] : ExpectedDifferences()) EXPECT_TRUE(expectedSeen.count(name)) << name << " not in the corpus";
}

}  // namespace
