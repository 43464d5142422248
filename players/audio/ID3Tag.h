// CID3Tag: reads the ID3v2 tag at the start of a music file (title, artist, album, genre, track,
// year, lyrics and the attached picture) into UTF-16 texts and the picture's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/types.h"

// Where the tag's bytes come from: a file on the device, or memory (tests, fuzzing).
class ID3Source {
public:
    virtual ~ID3Source() = default;
    virtual std::uint64_t Length() = 0;
    // Copies up to n bytes from pos; the number copied (short at the end).
    virtual std::size_t ReadAt(std::uint64_t pos, void* buffer, std::size_t n) = 0;
};

class ID3MemorySource : public ID3Source {
public:
    ID3MemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint64_t Length() override { return m_size; }
    std::size_t ReadAt(std::uint64_t pos, void* buffer, std::size_t n) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// A device file read through a window of a few kilobytes, so that stepping from frame header to
// frame header does not go to the file each time.
class ID3FileSource : public ID3Source {
public:
    ~ID3FileSource() override;
    // FALSE when the file cannot be opened (GetLastError says why).
    BOOL Open(LPCWSTR path);
    std::uint64_t Length() override { return m_length; }
    std::size_t ReadAt(std::uint64_t pos, void* buffer, std::size_t n) override;

private:
    std::size_t ReadFileAt(std::uint64_t pos, void* buffer, std::size_t n);
    static constexpr std::size_t kWindow = 8192;
    HANDLE m_hFile = nullptr;
    std::uint64_t m_length = 0;
    std::uint64_t m_filePos = 0;  // where the next ReadFile reads
    std::uint64_t m_winPos = 0;
    std::size_t m_winLen = 0;
    std::uint8_t m_win[kWindow];
};

class CID3Tag {
public:
    // Text frames (lyrics included) are read up to this many bytes; pictures larger than this are
    // left out.
    static constexpr std::size_t kMaxTextBytes = 64 * 1024;
    static constexpr std::size_t kMaxPictureBytes = 8 * 1024 * 1024;
    // The picture's header fields (MIME type, type, description, zeros after it) are read up to
    // this many bytes in all; a longer header leaves the rest in front of the picture.
    static constexpr int kPictureHeaderLimit = 250;

    // Reads the tag of the file: 1 when it holds a picture or lyrics, else 0 (also for a missing
    // file, a file without a tag, and a NULL path). Texts found are kept either way.
    int ParseID3Tag(LPCWSTR path);
    // The same over any source of the file's bytes.
    int Parse(ID3Source& source);
    void Clear();

    // One KS X 1001 character (U+FFFF outside the table or at a position without a character).
    static char16_t KscToUnicode(unsigned char lead, unsigned char trail);
    // Decodes bytes[start .. end) as KS X 1001 text: a byte below 0x80 is itself, a byte from 0x80 up
    // takes the next as its trail byte (a lead byte with no trail left gives U+FFFF).
    static void KscToUnicodeString(const std::uint8_t* bytes, std::u16string* out, std::size_t end,
                                   std::size_t start);

    std::optional<std::u16string> m_title;   // TIT2
    std::optional<std::u16string> m_artist;  // TPE1
    std::optional<std::u16string> m_album;   // TALB
    std::optional<std::u16string> m_genre;   // TCON, as written (no genre-number lookup)
    std::optional<std::u16string> m_track;   // TRCK
    std::optional<std::u16string> m_year;    // TYER
    std::optional<std::u16string> m_lyrics;  // USLT
    std::vector<std::uint8_t> m_picture;     // APIC's image bytes, unconverted; empty: none
    BYTE m_nVersion = 0;                     // the tag's major version
    // The debug lines of each tag and frame (off in benchmarks and fuzzing).
    BOOL m_bTrace = TRUE;

private:
    struct Frame {
        char id[4];
        std::uint64_t pos;   // of the frame header
        std::uint32_t size;  // as declared, data-length indicator included
    };
    void ReadFrames(ID3Source& src, std::uint64_t end, std::uint64_t length);
    // Reads the content of the frame (after its header and data-length indicator), bounded by the
    // tag's end, the file's length and `cap`; FALSE when the frame is too small for its kind.
    bool ReadContent(ID3Source& src, const Frame& f, std::uint64_t bound, std::size_t minSize, std::size_t cap,
                     std::vector<std::uint8_t>* out, std::uint32_t* contentSize);
    void ReadTextFrame(ID3Source& src, const Frame& f, std::uint64_t bound);
    void ReadLyricsFrame(ID3Source& src, const Frame& f, std::uint64_t bound);
    void ReadPictureFrame(ID3Source& src, const Frame& f, std::uint64_t bound);
    std::optional<std::u16string>* Field(const char id[4]);
    void TraceEncoding(const Frame& f, int encoding, const char16_t* suffix);
};
