// Version strings given by hu_version_info() in the build are read back from the built library.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/version.h"

namespace fs = std::filesystem;

TEST(VersionInfo, BuildWrittenStringsReadBack) {
    fs::create_directories(wce::DeviceRoot() + "/ResidentFlash");
    // The built library is copied under the device root so that the device path below finds it;
    // overwriting lets the test run again over an earlier copy.
    fs::copy_file(HU_VERSION_SAMPLE, wce::DeviceRoot() + "/ResidentFlash/Sample.dll", fs::copy_options::overwrite_existing);
    DWORD handle;
    DWORD size = GetFileVersionInfoSizeW(u"\\ResidentFlash\\Sample.dll", &handle);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(u"\\ResidentFlash\\Sample.dll", handle, size, block.data()));
    // The company name holds quotes, a backslash and Korean letters, so it shows that the build's
    // quoting and encoding leave a string unchanged.
    struct Case {
        const char16_t* sub;
        std::u16string value;
    } cases[] = {
        {u"\\StringFileInfo\\040904b0\\ProductVersion", u"2.1.0.7"},
        {u"\\StringFileInfo\\040904b0\\Comments", u"20120807"},
        {u"\\StringFileInfo\\040904b0\\CompanyName", u"Vantelric \"Test\" \\ 주식회사"},
        {u"\\StringFileInfo\\040904b0\\ProductName", u"Sample"},
    };
    for (const auto& c : cases) {
        void* p = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), c.sub, &p, &len));
        // The length counts characters including the terminator: "Sample" gives 7, and 6 are
        // compared. The pointer leads into the block, which must outlive it.
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(p), len - 1), c.value);
    }
}
