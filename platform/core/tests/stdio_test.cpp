// Device-path streams: text mode translation both ways, binary untouched, the root's fences.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/stdio_dev.h"

namespace fs = std::filesystem;

namespace {

// Reads through the host path in binary, so the test sees the stored bytes without the stream's
// translation. A file that cannot be opened reads as an empty string.
std::string HostRead(const std::string& rel) {
    std::ifstream f(wce::DeviceRoot() + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The temporary stream closes at the end of its statement, so the data is written out before the
// caller opens the file by its device path.
void HostWrite(const std::string& rel, const std::string& data) {
    fs::create_directories(fs::path(wce::DeviceRoot() + rel).parent_path());
    std::ofstream(wce::DeviceRoot() + rel, std::ios::binary) << data;
}

std::string ReadAll(FILE* f) {
    std::string s;
    char buf[7];  // small reads cross CR LF pairs at every position
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

}  // namespace

TEST(Stdio, ReadModesTranslateOnlyInTextMode) {
    // Only a CR directly before an LF may vanish in text mode. The lone CR, the bare LF and the
    // final CR, which has no byte after it to decide by, must all come through.
    const std::string raw = "line1\r\nline2\r\n\r\nlone\rcr\nend\r";
    HostWrite("/s/t.txt", raw);
    struct Case {
        const char16_t* mode;
        std::string expect;
    } cases[] = {
        {u"rt", "line1\nline2\n\nlone\rcr\nend\r"},
        {u"r", "line1\nline2\n\nlone\rcr\nend\r"},
        {u"rb", raw},
        {u"r+b", raw},
    };
    for (const auto& c : cases) {
        // The host file is /s/t.txt, so this spelling also checks that lookup ignores case.
        FILE* f = _wfopen(u"\\S\\T.TXT", c.mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ReadAll(f), c.expect);
        fclose(f);
    }
    FILE* f = _wfopen(u"\\s\\t.txt", u"rt");
    char line[64];
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "line1\n");
    fclose(f);
}

TEST(Stdio, WriteModes) {
    fs::create_directories(wce::DeviceRoot() + "/s");
    struct Case {
        const char16_t* mode;
        std::string expect;
    } cases[] = {
        {u"wt", "a\r\nb\r\n"},
        {u"w", "a\r\nb\r\n"},
        {u"wb", "a\nb\n"},
        {u"w+b", "a\nb\n"},
    };
    // The rows share one file, so each open must truncate what the row before wrote. The last row
    // leaves "a\nb\n" for the appends below.
    for (const auto& c : cases) {
        FILE* f = _wfopen(u"\\s\\w.txt", c.mode);
        ASSERT_NE(f, nullptr);
        fputs("a\nb\n", f);
        // Closing flushes the buffered text, which must happen before the host file is compared.
        fclose(f);
        EXPECT_EQ(HostRead("/s/w.txt"), c.expect);
    }
    FILE* f = _wfopen(u"\\s\\w.txt", u"ab");
    fputs("c\n", f);
    fclose(f);
    EXPECT_EQ(HostRead("/s/w.txt"), "a\nb\nc\n");
    // Without a "b" the append is in text mode: "d\n" is stored as "d\r\n", while the bare LFs
    // already in the file stay as they are.
    f = _wfopen(u"\\s\\w.txt", u"a+");
    fputs("d\n", f);
    fclose(f);
    EXPECT_EQ(HostRead("/s/w.txt"), "a\nb\nc\nd\r\n");
    // Binary read-write: seek back and overwrite in place.
    f = _wfopen(u"\\s\\w.txt", u"r+b");
    // Offset 2 is the "b" of "a\nb\n"; overwriting that one byte leaves the position at 3 and the
    // length unchanged.
    ASSERT_EQ(fseek(f, 2, SEEK_SET), 0);
    fputc('X', f);
    EXPECT_EQ(ftell(f), 3);
    fclose(f);
    EXPECT_EQ(HostRead("/s/w.txt"), "a\nX\nc\nd\r\n");
}

TEST(Stdio, RefusedPathsAndShares) {
    errno = 0;
    EXPECT_EQ(_wfopen(u"\\..\\etc\\passwd", u"rb"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(_wfopen(u"\\.system\\volumes", u"rb"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(_wfopen(u"\\s\\missing.txt", u"rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_wfopen(u"\\s\\x.txt", u"q"), nullptr);
    EXPECT_EQ(errno, EINVAL);

    HostWrite("/s/held.dat", "keep");
    // Share mode 0 admits no other opener, so the stream below must be refused until this handle
    // is closed.
    HANDLE h = CreateFileW(u"\\s\\held.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(_wfopen(u"\\s\\held.dat", u"wb"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(HostRead("/s/held.dat"), "keep");  // the refused "w" truncated nothing
    CloseHandle(h);
    FILE* f = _wfopen(u"\\s\\held.dat", u"rb");
    ASSERT_NE(f, nullptr);
    // While the stream is open an exclusive CreateFileW is refused.
    EXPECT_EQ(CreateFileW(u"\\s\\held.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    fclose(f);
}

TEST(Stdio, RemoveAndRename) {
    HostWrite("/s/r.txt", "x");
    EXPECT_EQ(_wrename(u"\\s\\R.txt", u"\\s\\r2.txt"), 0);
    EXPECT_TRUE(fs::exists(wce::DeviceRoot() + "/s/r2.txt"));
    EXPECT_EQ(_wremove(u"\\s\\r2.txt"), 0);
    // The first call already removed the file, so this one must fail with ENOENT.
    EXPECT_EQ(_wremove(u"\\s\\r2.txt"), -1);
    EXPECT_EQ(errno, ENOENT);
}
