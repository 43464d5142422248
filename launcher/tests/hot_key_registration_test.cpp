// The frame's hot keys against the window server: the first nine form a chain that stops at the
// first key another window holds; later failures are recorded and registration goes on; the close
// gives every key back.
#include <gtest/gtest.h>

#include "launcher/LauncherFrame.h"
#include "platform/windowing/tests/support.h"

namespace {

class HotKeyRegistration : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        wmtest::RegisterRecorder(u"HotKeyRec");
    }
    void SetUp() override {
        frameWnd_ = wmtest::MakeWindow(u"HotKeyRec", u"frame", WS_POPUP, RECT{0, 0, 10, 10});
        other_ = wmtest::MakeWindow(u"HotKeyRec", u"other", WS_POPUP, RECT{0, 0, 10, 10});
    }
    void TearDown() override {
        frame_.UnregisterHotKeys(frameWnd_);
        for (int id = 1; id <= 3; ++id) ::UnregisterHotKey(other_, id);
        ::DestroyWindow(frameWnd_);
        ::DestroyWindow(other_);
    }
    // Whether the frame holds the key: another window cannot take it then.
    bool FrameHolds(LaunHotKey key) {
        const LaunHotKeyDef& def = kLaunHotKeys[key];
        if (::RegisterHotKey(other_, 99, def.modifiers, def.vk)) {
            ::UnregisterHotKey(other_, 99);
            return false;
        }
        return true;
    }

    CLauncherFrame frame_;
    HWND frameWnd_ = nullptr;
    HWND other_ = nullptr;
};

TEST_F(HotKeyRegistration, AllTwentyWithTheirAtoms) {
    EXPECT_EQ(frame_.RegisterHotKeys(frameWnd_), 0u);
    for (int k = 0; k < HK_COUNT; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NE(frame_.m_atomHotKey[k], 0);
        EXPECT_EQ(frame_.m_atomHotKey[k], ::GlobalFindAtomW(kLaunHotKeys[k].atomName));
        EXPECT_TRUE(FrameHolds(static_cast<LaunHotKey>(k)));
    }
    EXPECT_EQ(frame_.UnregisterHotKeys(frameWnd_), 1);
    for (int k = 0; k < HK_COUNT; ++k) {
        EXPECT_EQ(frame_.m_atomHotKey[k], 0) << k;
        EXPECT_FALSE(FrameHolds(static_cast<LaunHotKey>(k))) << k;
    }
}

TEST_F(HotKeyRegistration, AFailureInTheChainLeavesTheRestUnregistered) {
    // Another window holds the audio key (the third of the chain).
    ASSERT_TRUE(::RegisterHotKey(other_, 1, MOD_KEYUP, 0xC4));
    EXPECT_EQ(frame_.RegisterHotKeys(frameWnd_), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    EXPECT_TRUE(FrameHolds(HK_TARVO));
    EXPECT_TRUE(FrameHolds(HK_DMB));
    for (LaunHotKey k : {HK_MENU, HK_VIDEO, HK_MUTE, HK_GAMEPACK, HK_F1, HK_MULTI}) EXPECT_FALSE(FrameHolds(k)) << k;
}

TEST_F(HotKeyRegistration, AFailureAfterTheChainIsRecordedAndTheRestRegistered) {
    ASSERT_TRUE(::RegisterHotKey(other_, 2, MOD_KEYUP, 0x9B));  // F2
    EXPECT_EQ(frame_.RegisterHotKeys(frameWnd_), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    for (LaunHotKey k : {HK_TARVO, HK_GAMEPACK, HK_F1, HK_F3, HK_F4_LONG, HK_SCREEN_CHANGE, HK_MULTI})
        EXPECT_TRUE(FrameHolds(k)) << k;
}

}  // namespace
