// The window toolkit: buttons and groups, the modal loop (a class used twice, WM_QUIT inside it).
#include <gtest/gtest.h>

#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/CtrlGroup.h"
#include "vehiclelog/app/tests/fixture.h"

namespace {

using odotest::WithUser;

class Toolkit : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        odotest::InstallProgramFiles();
        odotest::LoadGlobals();
        wmtest::RegisterRecorder(u"OdoOwner");
    }
    void SetUp() override {
        owner = wmtest::MakeWindow(u"OdoOwner", u"owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
        ASSERT_TRUE(owner);
        wmtest::ClearLog();
    }
    void TearDown() override { DestroyWindow(owner); }
    CImageButton* Button(int id, RECT rc) {
        auto* b = new CImageButton;
        const int images[4] = {41, 42, 43, -1};
        EXPECT_TRUE(b->Create(id, rc, owner, images, 9));
        return b;
    }
    CToggleButton* Toggle(int id, RECT rc) {
        auto* t = new CToggleButton;
        const int images[4] = {-1, 222, 223, -1};
        EXPECT_TRUE(t->Create(id, rc, owner, images, images, 90, 0xFFFFFF, 0xFFFFFF, 17));
        return t;
    }
    int Commands(int id) {
        wmtest::Pump(50);
        int n = 0;
        for (const auto& s : wmtest::Log())
            if (s.msg == WM_COMMAND && LOWORD(s.wp) == id) ++n;
        return n;
    }
    HWND owner = nullptr;
};

TEST_F(Toolkit, ButtonsPressAndRelease) {
    CCtrlGroup g;
    CImageButton* b = Button(7, RECT{10, 10, 110, 60});
    g.Add(b);
    // A press that ends anywhere fires the command.
    EXPECT_EQ(g.HitDown(20, 20), 7);
    EXPECT_EQ(b->State(), BS_PRESSED_STATE);
    EXPECT_EQ(g.HitUp(700, 400), 7);
    EXPECT_EQ(b->State(), BS_NORMAL_STATE);
    EXPECT_EQ(Commands(7), 1);
    // A disabled button does not press.
    b->SetState(BS_DISABLED_STATE, FALSE);
    EXPECT_EQ(g.HitDown(20, 20), -1);
    EXPECT_EQ(g.HitUp(20, 20), -1);
    b->SetState(BS_NORMAL_STATE, FALSE);
    // A hidden group does not hit, but still releases what was pressed before it was hidden.
    EXPECT_EQ(g.HitDown(20, 20), 7);
    g.Hide(FALSE);
    EXPECT_EQ(g.HitDown(20, 20), -1);
    EXPECT_EQ(g.HitUp(0, 0), 7);
    EXPECT_EQ(Commands(7), 2);
    // Outside: nothing.
    g.Show(FALSE);
    EXPECT_EQ(g.HitDown(300, 300), -1);
    // A button needs a window to belong to.
    CImageButton orphan;
    const int images[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(orphan.Create(1, RECT{0, 0, 1, 1}, nullptr, images));
}

TEST_F(Toolkit, RadioGroupKeepsOneChecked) {
    CRadioGroup g;
    CToggleButton* a = Toggle(1, RECT{0, 0, 100, 50});
    CToggleButton* b = Toggle(2, RECT{100, 0, 200, 50});
    g.Add(a);
    g.Add(b);
    EXPECT_EQ(g.GetSelected(), 1);
    EXPECT_TRUE(a->Checked());
    // Tapping the checked member keeps it checked and still returns its id.
    EXPECT_EQ(g.HitDown(10, 10), 1);
    EXPECT_TRUE(a->Checked());
    g.HitUp(10, 10);
    EXPECT_EQ(g.HitDown(110, 10), 2);
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    g.HitUp(110, 10);
    EXPECT_FALSE(g.Select(-1));
    EXPECT_FALSE(g.Select(2));
    EXPECT_FALSE(g.Select(99));
    EXPECT_TRUE(g.Select(1));
    EXPECT_EQ(g.GetSelected(), 1);
    EXPECT_FALSE(b->Checked());
    EXPECT_EQ(g.PrevId(2), 1);
    EXPECT_EQ(g.NextId(2), -1);
}

TEST_F(Toolkit, ModalLoopEndsWithItsResultAndAClassServesTwice) {
    for (int round = 0; round < 2; ++round) {
        int r = WithUser(u"CHECKPOPUP", [&] { return ShowCheckPopup(owner); },
                         [](HWND w) { PostMessageW(w, WM_COMMAND, kOkButtonId, 0); });
        EXPECT_EQ(r, 1) << "round " << round;
    }
    // A window that cannot be created ends the loop at once with 2.
    CCheckPopup p;
    EXPECT_EQ(p.DoModal(0, u"CHECKPOPUP", nullptr, kPopupStyle, 0, 0, 10, 10, reinterpret_cast<HWND>(0x7777), nullptr,
                        g_hInstance),
              2);
}

TEST_F(Toolkit, QuitInsideAModalLoopEndsItAndReachesTheOuterLoop) {
    // The pop-up ends the program's loop too: a timer procedure quits while the pop-up runs.
    SetTimer(nullptr, 77, 10, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); });
    CCheckPopup p;
    int result = p.DoModal(0, u"CHECKPOPUP", nullptr, kPopupStyle, kSmallPopupX, kSmallPopupY, kSmallPopupW,
                           kSmallPopupH, owner, nullptr, g_hInstance);
    EXPECT_EQ(result, 2);
    // The quit was posted again for the enclosing loop.
    MSG m{};
    bool quit = false;
    while (!quit && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) quit = m.message == WM_QUIT;
    EXPECT_TRUE(quit);
    KillTimer(nullptr, 77);
}

TEST_F(Toolkit, ModelessClassesAreNotRegisteredTwice) {
    CWndBase a, b;
    EXPECT_TRUE(a.CreateModeless(0, u"ODOTESTONCE", u"once", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, g_hInstance));
    EXPECT_FALSE(b.CreateModeless(0, u"ODOTESTONCE", u"twice", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, g_hInstance));
    EXPECT_FALSE(b.CreateModeless(0, u"", u"none", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, g_hInstance));
}

}  // namespace
