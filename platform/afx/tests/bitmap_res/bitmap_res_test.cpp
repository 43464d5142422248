// Bitmaps compiled into a program: found by id before the resource folder, decoded as the file is.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/afx/afxwin.h"

namespace {

BITMAP Info(HBITMAP bmp) {
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
    return bm;
}

TEST(AfxBitmapResources, EmbeddedBitmapsLoadByIdAndMatchTheirFile) {
    const BYTE* bytes = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(AfxFindBitmap(132, &bytes, &size));
    std::ifstream in(BITMAP_132, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(size, file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), reinterpret_cast<const char*>(bytes)));

    // The skin draws the empty progress bar 618 x 12 and the background 800 x 480.
    for (auto [id, w, h] : {std::tuple{132u, 618, 12}, std::tuple{139u, 800, 480}}) {
        HBITMAP bmp = AfxLoadBitmap(nullptr, MAKEINTRESOURCEW(id));
        ASSERT_NE(bmp, nullptr) << id;
        BITMAP bm = Info(bmp);
        EXPECT_EQ(bm.bmWidth, w) << id;
        EXPECT_EQ(bm.bmHeight, h) << id;
        DeleteObject(bmp);
    }
    CBitmap viaClass;
    EXPECT_TRUE(viaClass.LoadBitmap(139));
}

TEST(AfxBitmapResources, RegistrationReplacesAndUnknownIdsFallBackToTheFolder) {
    const BYTE* bytes = nullptr;
    std::size_t size = 0;
    EXPECT_FALSE(AfxFindBitmap(4242, &bytes, &size));
    EXPECT_EQ(AfxLoadBitmap(nullptr, MAKEINTRESOURCEW(4242)), nullptr);  // no such file either

    // A damaged registration gives no bitmap, never a crash.
    static const BYTE junk[] = {'B', 'M', 1, 2, 3};
    AfxRegisterBitmap(4243, junk, sizeof junk);
    EXPECT_EQ(AfxLoadBitmap(nullptr, MAKEINTRESOURCEW(4243)), nullptr);
    ASSERT_TRUE(AfxFindBitmap(132, &bytes, &size));
    AfxRegisterBitmap(4243, bytes, size);
    HBITMAP bmp = AfxLoadBitmap(nullptr, MAKEINTRESOURCEW(4243));
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(Info(bmp).bmWidth, 618);
    DeleteObject(bmp);
}

}  // namespace
