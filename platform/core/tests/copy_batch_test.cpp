// Copies in a batch: each destination keeps what it held until the batch ends, then every copy lands
// whole and no temporary is left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/copy_batch.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"

namespace fs = std::filesystem;

namespace {

std::string Host(const std::string& rel) { return wce::DeviceRoot() + rel; }

std::string ReadHost(const std::string& rel) {
    std::ifstream f(Host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteHost(const std::string& rel, const std::string& data) {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << data;
}

// The names in a host folder, hidden temporaries included.
std::vector<std::string> Names(const std::string& rel) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Host(rel))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(CopyBatch, DestinationsKeepTheirOldContentUntilTheOutermostBatchEnds) {
    WriteHost("/src/a.dat", "new a");
    WriteHost("/src/sub/b.dat", std::string(200000, 'b'));
    chmod(Host("/src/sub/b.dat").c_str(), 0600);
    WriteHost("/dst/a.dat", "old a");
    fs::create_directories(Host("/dst/sub"));
    {
        wce::CopyBatch outer;
        ASSERT_TRUE(CopyFileW(u"\\src\\a.dat", u"\\dst\\a.dat", FALSE));
        {
            wce::CopyBatch inner;  // joins the outer batch, as a folder copy's nested call does
            ASSERT_TRUE(CopyFileW(u"\\src\\sub\\b.dat", u"\\dst\\sub\\b.dat", FALSE));
            EXPECT_EQ(inner.Commit(), ERROR_SUCCESS);
        }
        EXPECT_EQ(ReadHost("/dst/a.dat"), "old a");
        EXPECT_FALSE(fs::exists(Host("/dst/sub/b.dat")));
        // A failed copy in the batch fails at once, as outside one.
        EXPECT_FALSE(CopyFileW(u"\\src\\none.dat", u"\\dst\\none.dat", FALSE));
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(outer.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(ReadHost("/dst/a.dat"), "new a");
    EXPECT_EQ(ReadHost("/dst/sub/b.dat"), std::string(200000, 'b'));
    struct stat st;
    ASSERT_EQ(stat(Host("/dst/sub/b.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Names("/dst"), (std::vector<std::string>{"a.dat", "sub"}));
    EXPECT_EQ(Names("/dst/sub"), (std::vector<std::string>{"b.dat"}));

    // Outside a batch a copy lands at once; a batch left without Commit still lands its copies.
    WriteHost("/src/a.dat", "newer a");
    ASSERT_TRUE(CopyFileW(u"\\src\\a.dat", u"\\dst\\c.dat", FALSE));
    EXPECT_EQ(ReadHost("/dst/c.dat"), "newer a");
    {
        wce::CopyBatch batch;
        ASSERT_TRUE(CopyFileW(u"\\src\\a.dat", u"\\dst\\a.dat", FALSE));
    }
    EXPECT_EQ(ReadHost("/dst/a.dat"), "newer a");
    EXPECT_EQ(Names("/dst"), (std::vector<std::string>{"a.dat", "c.dat", "sub"}));
}

// A copy whose temporary is gone by the batch's end is reported; the batch's other copies land.
TEST(CopyBatch, ACopyThatCannotLandIsReported) {
    WriteHost("/lost/src/a.dat", "A");
    WriteHost("/lost/src/b.dat", "B");
    fs::create_directories(Host("/lost/dst"));
    wce::CopyBatch batch;
    ASSERT_TRUE(CopyFileW(u"\\lost\\src\\a.dat", u"\\lost\\dst\\a.dat", FALSE));
    ASSERT_TRUE(CopyFileW(u"\\lost\\src\\b.dat", u"\\lost\\dst\\b.dat", FALSE));
    for (const auto& name : Names("/lost/dst"))
        if (name.find("a.dat") != std::string::npos) fs::remove(Host("/lost/dst/" + name));
    EXPECT_EQ(batch.Commit(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Names("/lost/dst"), (std::vector<std::string>{"b.dat"}));
    EXPECT_EQ(ReadHost("/lost/dst/b.dat"), "B");
}
