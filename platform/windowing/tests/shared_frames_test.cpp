// Shared overlay frame buffers: a frame written into one is shown in place once handed over, the
// release word frees each buffer as soon as the server reads it no more, only the plane's owner is
// shown, a buffer let go while shown leaves its picture on the screen, and spares are reused.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/windowing/control.h"
#include "platform/windowing/overlay.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;
using wce::wm::SharedFrameBuffer;

namespace {

constexpr int kW = 40, kH = 24, kStride = kW * 2;
constexpr std::uint16_t kGreen = 0x07E0, kBlue = 0x001F, kRed = 0xF800;

std::shared_ptr<SharedFrameBuffer> Filled(std::uint16_t colour) {
    auto b = SharedFrameBuffer::Create(static_cast<std::size_t>(kStride) * kH);
    if (b) std::fill_n(reinterpret_cast<std::uint16_t*>(b->Data()), kW * kH, colour);
    return b;
}

// What the screen shows at (x, y); the read is a request of its own, answered after every frame
// handed over before it was taken.
std::uint16_t At(int x, int y) {
    std::vector<std::uint16_t> s;
    return wce::wm::ReadScreen(true, &s) ? s[static_cast<std::size_t>(y) * 800 + x] : 0xDEAD;
}

// Not the plane's owner: its frame is taken but not shown, and its buffer is free at once.
HU_CHILD(shared_intruder) {
    auto b = Filled(0xFFFF);
    if (!b) return 1;
    const std::uint64_t seq = wce::wm::ShowSharedFrame(*b, kW, kH, kStride);
    if (!seq) return 2;
    if (At(200, 100) == 0xFFFF) return 3;
    return wce::wm::SharedFramesReleased() == seq + 1 ? 0 : 4;
}

class SharedFrames : public ServerSuite {
protected:
    void SetUp() override { ASSERT_TRUE(wce::wm::SetOverlayPlane(true, RECT{0, 0, 400, 240}, 0x0000)); }
    void TearDown() override { wce::wm::SetOverlayPlane(false, RECT{0, 0, 0, 0}, 0); }
};

TEST_F(SharedFrames, ShownInPlaceAndFreedOnceALaterOneIsShown) {
    auto a = Filled(kGreen), b = Filled(kBlue);
    ASSERT_TRUE(a && b);
    const std::uint64_t first = wce::wm::ShowSharedFrame(*a, kW, kH, kStride);
    ASSERT_GT(first, 0u);
    EXPECT_EQ(At(200, 100), kGreen);
    EXPECT_EQ(wce::wm::SharedFramesReleased(), first);  // shown: not free yet
    const std::uint64_t second = wce::wm::ShowSharedFrame(*b, kW, kH, kStride);
    ASSERT_GT(second, first);
    EXPECT_EQ(At(200, 100), kBlue);
    EXPECT_EQ(wce::wm::SharedFramesReleased(), second);  // the first buffer is free again
    // The server reads the buffer itself: what is written into it is what the next frame shows.
    std::fill_n(reinterpret_cast<std::uint16_t*>(a->Data()), kW * kH, kRed);
    const std::uint64_t third = wce::wm::ShowSharedFrame(*a, kW, kH, kStride);
    EXPECT_EQ(At(200, 100), kRed);
    // Let go of while shown: the picture stays.
    a.reset();
    EXPECT_EQ(At(200, 100), kRed);
    EXPECT_GT(wce::wm::SharedFramesReleased(), third);
    const std::uint64_t fourth = wce::wm::ShowSharedFrame(*b, kW, kH, kStride);
    EXPECT_EQ(At(200, 100), kBlue);
    // The plane switched off: nothing of this program is read any more.
    ASSERT_TRUE(wce::wm::SetOverlayPlane(false, RECT{0, 0, 400, 240}, 0x0000));
    EXPECT_EQ(wce::wm::SharedFramesReleased(), fourth + 1);
}

TEST_F(SharedFrames, OnlyTheOwnersFramesAreShownAndBadGeometryIsRefused) {
    auto a = Filled(kGreen);
    ASSERT_TRUE(a);
    ASSERT_GT(wce::wm::ShowSharedFrame(*a, kW, kH, kStride), 0u);
    EXPECT_EQ(hu::StartChild("shared_intruder").Wait(), 0);
    EXPECT_EQ(At(200, 100), kGreen);
    const int tooTall = static_cast<int>(a->Size() / kStride) + 1;  // rows past the buffer's end (it may be a spare)
    struct Case {
        int w, h, stride;
    } bad[] = {{0, kH, kStride}, {kW, 0, kStride}, {kW, kH, kStride - 2}, {kW, kH, kStride + 1}, {kW, tooTall, kStride}};
    for (const Case& c : bad) {
        SetLastError(0);
        EXPECT_EQ(wce::wm::ShowSharedFrame(*a, c.w, c.h, c.stride), 0u) << c.w << "x" << c.h << " / " << c.stride;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST_F(SharedFrames, AProgramHoldsSixteenAtATime) {
    std::vector<std::shared_ptr<SharedFrameBuffer>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(SharedFrameBuffer::Create(4096));
        ASSERT_TRUE(held.back()) << i;
        EXPECT_GT(wce::wm::ShowSharedFrame(*held.back(), 32, 32, 64), 0u);
    }
    EXPECT_FALSE(SharedFrameBuffer::Create(4096));
    // One let go of once the server shows a later one (the screen read waits for the frames before
    // it): kept as a spare and handed out again.
    At(0, 0);
    SharedFrameBuffer* fourth = held[3].get();
    held.erase(held.begin() + 3);
    auto again = SharedFrameBuffer::Create(4096);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.get(), fourth);
    std::fill_n(reinterpret_cast<std::uint16_t*>(again->Data()), 32 * 32, kBlue);
    EXPECT_GT(wce::wm::ShowSharedFrame(*again, 32, 32, 64), 0u);
    EXPECT_EQ(At(200, 100), kBlue);
    // Every slot taken, one of them by a spare too small for what is asked: it gives its slot up.
    held.erase(held.begin());
    auto large = SharedFrameBuffer::Create(8192);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->Size(), 8192u);
}

TEST_F(SharedFrames, ASpareIsNeverOneTheServerStillShows) {
    auto a = Filled(kGreen);
    ASSERT_TRUE(a);
    ASSERT_GT(wce::wm::ShowSharedFrame(*a, kW, kH, kStride), 0u);
    a.reset();  // shown: let go of for good, its picture kept by the server
    EXPECT_EQ(At(200, 100), kGreen);
    auto b = SharedFrameBuffer::Create(static_cast<std::size_t>(kStride) * kH);
    ASSERT_TRUE(b);
    std::fill_n(reinterpret_cast<std::uint16_t*>(b->Data()), kW * kH, kBlue);
    EXPECT_EQ(At(200, 100), kGreen);  // whatever b is, the screen did not change under the server
}

}  // namespace
