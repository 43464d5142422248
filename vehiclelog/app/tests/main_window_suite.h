// A test suite around the program's main window and its number pad, made once for the suite.
#pragma once

#include <gtest/gtest.h>

#include "platform/windowing/tests/support.h"
#include "vehiclelog/app/MainWnd.h"
#include "vehiclelog/app/NumPad.h"
#include "vehiclelog/app/tests/fixture.h"

namespace odotest {

// Makes one number pad and one main window before a derived suite's first test and frees them
// after its last. Its tests reach both through the static pointers, so the page, focus and data
// one test leaves are what the next one finds.
class MainWindowSuite : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        InstallProgramFiles();
        LoadGlobals();
        pad = new CNumPad;
        ASSERT_TRUE(pad->CreatePad(g_hInstance));
        main = new CMainWnd;
        ASSERT_TRUE(main->CreateModeless(0, kOdolineClass, kOdolineClass, WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                                         g_hInstance));
        main->ShowPage(1, 0, FALSE);
        main->SelectNormalStart();
        ShowWindow(main->Handle(), SW_SHOWNORMAL);
        UpdateWindow(main->Handle());
    }
    // A failed ASSERT ends the set-up early and can leave main null; deleting a null pointer does
    // nothing.
    static void TearDownTestSuite() {
        delete main;
        delete pad;
        main = nullptr;
        pad = nullptr;
    }

    inline static CNumPad* pad = nullptr;
    inline static CMainWnd* main = nullptr;
};

}  // namespace odotest
