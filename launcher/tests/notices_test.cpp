// The launcher's notices: the message texts, the pop-up record of each code, code 191's sentence,
// the answer while the rear camera covers the screen, and ShowNotice's pop-ups on the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "common/ipc/names.h"
#include "launcher/LaunFunctionIo.h"
#include "launcher/MessageTexts.h"
#include "launcher/tests/screens_support.h"
#include "platform/core/clock.h"

namespace {

std::u16string Text(int code) {
    const WCHAR* t = LauncherMessageText(code);
    return t ? std::u16string(t) : std::u16string();
}

TEST(MessageTexts, TableByCode) {
    EXPECT_EQ(LauncherMessageText(-1), nullptr);
    EXPECT_EQ(LauncherMessageText(190), nullptr);
    EXPECT_EQ(LauncherMessageText(191), nullptr);  // built from the refused pair, not a slot
    EXPECT_EQ(Text(137), u"");
    struct Case {
        int code;
        const char16_t* text;
    } cases[] = {
        {0, u"배터리가 부족하여 시스템이 종료됩니다.\r\n충전시켜 주시기 바랍니다."},
        {22, u"음소거 상태로 변경되었습니다."},
        {23, u"음소거 상태가 해제되었습니다."},
        {61, u"비디오는 환경설정과 실행할 수 없습니다."},
        {100, u"게임은 노래방과 함께 실행할 수 없습니다."},
        {136, u"오도라인+는 후방카메라와 함께 실행할 수 없습니다."},
        {138, u"Infocask는 게임과 함께 실행할 수 없습니다."},
        {187, u"외부입력은 블랙박스 LiveViewer와 함께 실행할 수 없습니다."},
        {188, u"업그레이드 파일이 발견되었습니다.\r업그레이드를 진행 하시겠습니까? "},
        {189, u"업그레이드 진행을 위해 외부 전원이 필요합니다.\r외부 전원 연결 후 확인을 누르시면\r업그레이드가 진행됩니다."},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.code), c.text) << c.code;
    for (int code = 0; code < kMessageTextCount; ++code) {
        const std::u16string t = Text(code);
        EXPECT_LT(t.size(), static_cast<size_t>(kMessageTextLength)) << code;
        // Shown as they are: no format characters.
        EXPECT_EQ(t.find(u'%'), std::u16string::npos) << code;
        if (code != 137) {
            EXPECT_FALSE(t.empty()) << code;
        }
        // The missing-program notices end with a line of their own: where to download.
        const bool web = code >= 12 && code <= 19;
        EXPECT_EQ(t.find(u"\r\nwww.") != std::u16string::npos, web) << code;
        // The pairs that cannot run together (62 is the multitasking advice among them).
        if (code >= 24 && code <= 187 && code != 137 && code != 62) {
            EXPECT_NE(t.find(u" 수 없습니다."), std::u16string::npos) << code;
        }
    }
    EXPECT_EQ(Text(12).rfind(u"노래방 실행 프로그램이 없습니다.\r\n아래 홈페이지에서 다운받아 이용하여 주십시오.\r\n", 0), 0u);

    // The frame's copy.
    screens::TestFrame frame;
    for (int code : {0, 22, 137, 188, 189})
        EXPECT_EQ(std::u16string(frame.m_szMsgText[code]), Text(code)) << code;
}

TEST(MessageTexts, NoticeRecordByCode) {
    struct Case {
        int code, width, height, type, placement;
        DWORD timeout;
    } cases[] = {
        {0, 516, 234, -1, 1, 1000},  {1, 516, 234, -1, 1, 1000},  {4, 516, 234, -1, 1, 1000},
        {5, 516, 234, -1, 1, 1000},  {22, 516, 234, -1, 1, 1000}, {23, 516, 234, -1, 1, 1000},
        {6, 516, 234, -1, 1, 3000},  {12, 0, 0, 0, 0, 3000},      {13, 0, 0, 0, 0, 3000},
        {14, 0, 0, 0, 0, 3000},      {188, 0, 0, 1, 0, 0},        {2, 0, 0, 0, 0, 0},
        {10, 0, 0, 0, 0, 0},         {15, 0, 0, 0, 0, 0},         {137, 0, 0, 0, 0, 0},
        {189, 0, 0, 0, 0, 0},        {191, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const POPUPINFO r = LauncherNoticeRecord(c.code);
        EXPECT_EQ(r.nWidth, c.width) << c.code;
        EXPECT_EQ(r.nHeight, c.height) << c.code;
        EXPECT_EQ(r.nType, c.type) << c.code;
        EXPECT_EQ(r.nTextPlacement, c.placement) << c.code;
        EXPECT_EQ(r.dwTimeout, c.timeout) << c.code;
    }
}

TEST(MessageTexts, ConflictSentenceAndTheAnswerBehindTheCamera) {
    WCHAR out[kMessageTextLength];
    FormatConflictText(u"비디오는", u"DMB와", out, kMessageTextLength);
    EXPECT_EQ(std::u16string(out), u"비디오는 DMB와 함께 실행할 수 없습니다.");
    FormatConflictText(nullptr, u"DMB와", out, kMessageTextLength);
    EXPECT_EQ(std::u16string(out), u" DMB와 함께 실행할 수 없습니다.");
    WCHAR tiny[6];
    FormatConflictText(u"비디오는", u"DMB와", tiny, 6);
    EXPECT_EQ(std::u16string(tiny), u"비디오는 ");

    // A question that cannot be put counts as "no"; a notice as seen.
    EXPECT_FALSE(NoticeAnswerWhenCovered(MSG_UPDATE_FOUND));
    for (int code : {0, 10, 22, 189, 191}) EXPECT_TRUE(NoticeAnswerWhenCovered(code)) << code;
}

class Notices : public screens::Suite {
protected:
    void SetUp() override { ASSERT_TRUE(frame.Open()); }

    // Runs ShowNotice while a helper acts on the pop-up once it shows; what the pop-up was.
    struct Seen {
        RECT rc{};
        std::u16string text;
        std::vector<std::uint16_t> screen;
    };
    BOOL Show(int code, std::function<void()> act, Seen* seen = nullptr) {
        std::atomic<bool> stop{false};
        std::thread helper([&] {
            HWND w = nullptr;
            wmtest::WaitUntil([&] { return stop || ((w = ::FindWindowW(nullptr, hu::ipc::kWndLauncherPopup)) && ::IsWindowVisible(w)); });
            if (!w || stop) return;
            if (seen) {
                ::GetWindowRect(w, &seen->rc);
                if (auto* dlg = dynamic_cast<CPopUpDlg*>(CWnd::FromHandlePermanent(w))) seen->text = dlg->m_szText;
            }
            // Drawn and composed: the pop-up's corner is on the screen. Its back buffer goes out in
            // one copy, so the look that finds the corner holds all of it (a short notice closes
            // itself a second after it shows: that look is the one kept).
            RECT wr{};
            ::GetWindowRect(w, &wr);
            std::vector<std::uint16_t> px;
            wmtest::WaitUntil([&] {
                if (stop) return true;
                px = screens::Screen();
                return screens::At(px, wr.left + 2, wr.top + 2) != 0;
            });
            if (stop) return;
            if (seen) {
                seen->screen = std::move(px);
                screens::SaveScreenshot("notice_" + std::to_string(code));
            }
            if (act) act();
        });
        const BOOL r = frame.ShowNotice(code);
        stop = true;
        helper.join();
        screens::Pump([] { return ::FindWindowW(nullptr, hu::ipc::kWndLauncherPopup) == nullptr; }, 1000);
        return r;
    }

    screens::TestFrame frame;
};

TEST_F(Notices, ShortNoticeIsSmallCentredAndClosesItselfAfterASecond) {
    Seen seen;
    const DWORD start = ::GetTickCount();
    EXPECT_TRUE(Show(MSG_MUTE_ON, nullptr, &seen));
    const DWORD took = ::GetTickCount() - start;
    EXPECT_GE(took, 900u);
    EXPECT_LT(took, 2500u);
    EXPECT_EQ(seen.rc.left, 142);
    EXPECT_EQ(seen.rc.top, 123);
    EXPECT_EQ(seen.rc.right, 658);
    EXPECT_EQ(seen.rc.bottom, 357);
    EXPECT_EQ(seen.text, u"음소거 상태로 변경되었습니다.");
    // A 4-pixel orange frame, the dark inside, and one line of text in the middle rows only.
    const auto& px = seen.screen;
    ASSERT_EQ(px.size(), 800u * 480u) << "the notice was never seen on the screen";
    const std::uint16_t frameColour = screens::Rgb565(255, 65, 0), inside = screens::Rgb565(41, 48, 57);
    EXPECT_EQ(screens::At(px, 143, 124), frameColour);
    EXPECT_EQ(screens::At(px, 655, 354), frameColour);
    EXPECT_EQ(screens::At(px, 150, 131), inside);
    EXPECT_GT(screens::CountNotIn(px, RECT{150, 225, 650, 255}, inside), 50);
    EXPECT_EQ(screens::CountNotIn(px, RECT{150, 131, 650, 205}, inside), 0);
    EXPECT_EQ(screens::CountNotIn(px, RECT{150, 275, 650, 349}, inside), 0);
}

TEST_F(Notices, UpdateQuestionAnswersByTheButtonTapped) {
    Seen seen;
    // 취소 on the left: "no".
    EXPECT_FALSE(Show(MSG_UPDATE_FOUND, [] { screens::Tap(138 + 131, 330 + 31); }, &seen));
    EXPECT_EQ(seen.rc.left, 112);
    EXPECT_EQ(seen.rc.right, 688);
    EXPECT_EQ(seen.text, std::u16string(LauncherMessageText(MSG_UPDATE_FOUND)));
    // 확인 on the right: "yes".
    EXPECT_TRUE(Show(MSG_UPDATE_FOUND, [] { screens::Tap(400 + 131, 330 + 31); }));
}

TEST_F(Notices, EmptyConflictAndUnknownCodes) {
    Seen seen;
    EXPECT_TRUE(Show(MSG_EMPTY, [] { screens::Tap(400, 361); }, &seen));
    EXPECT_EQ(seen.text, u"");
    EXPECT_EQ(seen.rc.left, 112);

    // A refused start: the video player over the T-DMB player.
    CLaunFunction& fm = frame.m_cFuncMgr;
    std::u16string topic = u"비디오는", with = u"DMB와";
    std::copy(topic.begin(), topic.end(), fm.m_szProgNameTopic[PROG_MOVARA]);
    std::copy(with.begin(), with.end(), fm.m_szProgNameWith[PROG_TELVISTO]);
    fm.m_nRefusedRequested = PROG_MOVARA;
    fm.m_nRefusedRunning = PROG_TELVISTO;
    EXPECT_TRUE(Show(MSG_CONFLICT_PAIR, [] { screens::Tap(400, 361); }, &seen));
    EXPECT_EQ(seen.text, u"비디오는 DMB와 함께 실행할 수 없습니다.");

    // A code outside the table shows nothing.
    EXPECT_FALSE(frame.ShowNotice(190));
    EXPECT_FALSE(frame.ShowNotice(-5));
    EXPECT_EQ(::FindWindowW(nullptr, hu::ipc::kWndLauncherPopup), nullptr);
}

// The platform's calls, with the camera viewer's process added to the running ones.
class CameraRunning final : public ILaunSystemIo {
public:
    explicit CameraRunning(const char16_t* process) : process_(process) {}
    BOOL DeviceControl(LPCWSTR device, DWORD access, DWORD share, DWORD creation, DWORD code, const void* in,
                       DWORD inSize, void* out, DWORD outSize, bool* opened) override {
        return real_.DeviceControl(device, access, share, creation, code, in, inSize, out, outSize, opened);
    }
    bool RunningProcesses(std::vector<std::u16string>* names) override {
        if (!real_.RunningProcesses(names)) return false;
        names->push_back(process_);
        return true;
    }
    bool WindowExists(LPCWSTR title) override { return real_.WindowExists(title); }
    bool TopLevelTitles(std::vector<std::u16string>* titles) override { return real_.TopLevelTitles(titles); }
    DWORD AvailablePhysicalMemory() override { return real_.AvailablePhysicalMemory(); }
    DWORD TickCount() override { return real_.TickCount(); }
    void Sleep(DWORD ms) override { real_.Sleep(ms); }
    bool ReadNotification(HANDLE q, void* b, DWORD size, DWORD* read) override { return real_.ReadNotification(q, b, size, read); }

private:
    CLaunSystemIo real_;
    std::u16string process_;
};

TEST_F(Notices, BehindTheRearCameraNothingShowsAndTheUpdateQuestionIsNo) {
    CLaunFunction& fm = frame.m_cFuncMgr;
    fm.LoadProgramTable();
    CameraRunning io(fm.m_Programs[PROG_CAMVISTA].szProcessName);
    fm.SetSystemIo(&io);
    ASSERT_EQ(fm.CheckProgStatus(PROG_CAMVISTA), 1);
    frame.m_bRearCamTopmost = TRUE;
    std::atomic<bool> popupSeen{false}, stop{false};
    std::thread watch([&] {
        while (!stop) {
            if (::FindWindowW(nullptr, hu::ipc::kWndLauncherPopup)) popupSeen = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const DWORD start = ::GetTickCount();
    EXPECT_FALSE(frame.ShowNotice(MSG_UPDATE_FOUND));  // the update does not start without a yes
    EXPECT_TRUE(frame.ShowNotice(MSG_NO_TARVO));
    EXPECT_TRUE(frame.ShowNotice(MSG_MUTE_ON));
    EXPECT_LT(::GetTickCount() - start, 500u);
    stop = true;
    watch.join();
    EXPECT_FALSE(popupSeen.load());

    // The camera on top but its viewer gone: the question is put again.
    fm.SetSystemIo(nullptr);
    EXPECT_TRUE(Show(MSG_UPDATE_FOUND, [] { screens::Tap(400 + 131, 330 + 31); }));
}

}  // namespace
