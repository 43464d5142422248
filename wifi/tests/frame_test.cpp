// The main window in this test process over a window server and the simulated adapter, with a test
// clock: the available list's order, a secured network joined with the key typed in the password
// pop-up, a wrong key's failure pop-up and retry, the device-number network, the adapter going out
// and in, request 3443, no announcements while a Bluetooth network holds the network, hiding, and the
// end by 3634 or WM_DESTROY saving the saved list's order; the user's Wi-Fi switch, a WZC failure
// turning Wi-Fi off (3473), the words of the status line and the title-bar signal icon; the list's
// debug lines of this build; and the message pop-up's layout and words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "common/ipc/messages.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "platform/wifi/backend.h"
#include "platform/wifi/sim_adapter.h"
#include "common/ui/UiConfig.h"
#include "common/ui/UListCtrl.h"
#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "tests/support/drawn_text.h"
#include "wifi/MainFrame.h"
#include "wifi/NetwispApp.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispTexts.h"
#include "wifi/PopUpDlg.h"
#include "wifi/WifiRegistry.h"
#include "skin/canvas.h"
#include "skin/catalogue.h"
#include "skin/draw.h"

namespace {

using namespace wce::wifi;

class FakeClock : public CWifiClock {
public:
    DWORD Now() override { return now_.load(); }
    void Pause(DWORD ms) override { now_ += ms; }
    DWORD Wait(DWORD count, const HANDLE* handles, DWORD) override {
        // The scan interval never passes by itself here: scans come when the test asks for them.
        return WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    }
    void Advance(DWORD ms) { now_ += ms; }

private:
    std::atomic<DWORD> now_{500000};
};

// A visible dialog of this process that has a child with this id.
HWND FindDialogWith(int childId, int notChildId = 0) {
    std::vector<wce::wm::WindowRecord> all;
    if (!wce::wm::ListWindows(&all)) return nullptr;
    for (const auto& w : all) {
        if (w.depth != 0 || w.pid != static_cast<std::uint32_t>(::getpid()) || !(w.style & WS_VISIBLE) || w.cls != u"#32770")
            continue;
        HWND h = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w.hwnd));
        if (!::GetDlgItem(h, childId)) continue;
        if (notChildId && ::GetDlgItem(h, notChildId)) continue;
        return h;
    }
    return nullptr;
}

// A helper thread that answers a pop-up once it shows (the test thread is inside its modal loop).
class Answer {
public:
    explicit Answer(std::function<void()> fn) : thread_([fn] { fn(); }) {}
    ~Answer() { thread_.join(); }

private:
    std::thread thread_;
};

HWND WaitDialogWith(int childId, int notChildId = 0) {
    HWND h = nullptr;
    wmtest::WaitUntil([&] { return (h = FindDialogWith(childId, notChildId)) != nullptr; }, 600000);
    return h;
}

void Click(HWND dialog, int id) { ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Types the key into the password pop-up and presses "connect".
void TypePassword(const char16_t* key) {
    HWND h = WaitDialogWith(4002);
    ASSERT_NE(h, nullptr) << "no password pop-up";
    ::SetWindowTextW(::GetDlgItem(h, 4002), key);
    Click(h, 4001);
}

int Reg(const char16_t* name) { return static_cast<int>(wce::reg::GetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, name, 99)); }

std::u16string PublishedSsid() {
    WCHAR s[33] = {};
    GetNetworkName(s);
    return s;
}

constexpr RECT kStatusRect{123, 129, 567, 156};
constexpr RECT kTitleIconRect{494, 0, 524, 30};
constexpr UINT kStatusFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;

// The status line shows these words (drawn in the list font, dark).
int StatusInkDifference(CMainFrame* frame, const char16_t* text) {
    HFONT font = hu::ui::MakeFont(18, FW_NORMAL);
    const int d = hu::test::InkDifference(frame->BackDC(), kStatusRect, text, font, kStatusFormat, RGB(29, 25, 22));
    ::DeleteObject(font);
    return d;
}

// Lit (white) pixels of the title-bar signal icon: 0 when it is cleared, most for five bars.
int LitSignalPixels(CMainFrame* frame) {
    int n = 0;
    for (std::uint32_t px : hu::test::PixelsOf(frame->BackDC(), kTitleIconRect)) n += hu::test::InkDistance(px, 0xFFFFFF) <= 16;
    return n;
}

// Waits until the screen shows `text` in white in the rectangle, in the pop-ups' 22-point font.
bool ScreenShows(RECT rc, const char16_t* text, UINT format, LONG height = 0) {
    HFONT font = hu::ui::MakeFont(height ? height : hu::ui::ScreenDpiY() * 22 / 72, FW_NORMAL);
    const bool ok = wmtest::WaitUntil(
        [&] { return hu::test::InkDifferenceOnScreen(rc, text, font, format, RGB(255, 255, 255)) == 0; }, 600000);
    ::DeleteObject(font);
    return ok;
}

int LogCount(const std::string& text) {
    std::ifstream in(wce::DebugLogPath());
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

int Broadcasts(UINT msg, WPARAM wp, LPARAM lp) {
    int n = 0;
    for (const auto& s : wmtest::Log()) n += s.msg == msg && s.wp == wp && s.lp == lp;
    return n;
}

class Frame : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        wmtest::RegisterRecorder(u"FrameRecorder");
        RegisterNetwispResources();
        RegisterNetwispMessages();
        InitNetwispUiOptions();
        CreateDirectoryW(u"\\ResidentFlash", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\VxRestore", nullptr);
        // The default skin's pictures of this program and the shared ones, as the device has them.
        std::vector<skin::Entry> list;
        std::string err;
        ASSERT_TRUE(skin::LoadCatalogue(SKIN_CATALOGUE, &list, &err)) << err;
        for (const auto& e : list) {
            const std::string fold = skin::Fold(e.path);
            if (fold.rfind("\\residentflash\\common\\", 0) != 0 && fold.rfind("\\residentflash\\netwisp\\", 0) != 0) continue;
            const std::string host = skin::HostPath(wce::DeviceRoot(), e.path);
            std::filesystem::create_directories(std::filesystem::path(host).parent_path());
            ASSERT_TRUE(skin::WritePng(skin::Draw(e), host));
        }
    }
    void SetUp() override {
        recorder = wmtest::MakeWindow(u"FrameRecorder", u"listener", WS_POPUP, RECT{0, 0, 10, 10});
        sim::SetAdapterPresent(false);  // plugged in afresh: present and bound
        sim::SetAdapterPresent(true);
        for (const char* s : {"Open1", "Lock5", "Open4", "1234", "A", "B"}) sim::RemoveAp(s);
        sim::SetDhcpMode(kDhcpOk);
        // Only the events a test causes: WZC's periodic "networks available" never comes here.
        sim::SetRescanPeriod(0xFFFFFFFFu);
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"Execution", 1);
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"WIFIPWR", 2);
        SetNetworkName(nullptr);
        DeleteFileW(kNetSetupPath);
        CMainFrame::UseClockForTests(&clock);
        wmtest::ClearLog();
    }
    void TearDown() override {
        if (frame && ::IsWindow(hwnd)) ::SendMessageW(hwnd, WM_UPDATE_REQ_APP_CLOSE, 0, 0);
        frame = nullptr;
        CMainFrame::UseClockForTests(nullptr);
        ::DestroyWindow(recorder);
        wmtest::Pump(50);
    }
    void Create() {
        frame = new CMainFrame;
        ASSERT_TRUE(frame->LoadFrame(IDR_NETWISP, 0x00CF8000));
        hwnd = frame->m_hWnd;
        frame->ShowWindow(SW_HIDE);
    }
    // Every message posted to the listener so far has arrived; the log starts empty.
    void FreshLog() {
        const UINT marker = WM_USER + 77;
        ::PostMessageW(recorder, marker, 0, 0);
        ASSERT_TRUE(Until([&] { return wmtest::Has(marker, recorder); }));
        wmtest::ClearLog();
    }
    // Every message posted to the listener so far has arrived (the log is kept).
    void FreshLogMarkerOnly() {
        const UINT marker = WM_USER + 78;
        ::PostMessageW(recorder, marker, 0, 0);
        ASSERT_TRUE(Until([&] { return wmtest::Has(marker, recorder); }));
    }
    void Show() {
        frame->ShowWindow(SW_SHOW);
        ASSERT_TRUE(Until([&] { return frame->IsShown() && frame->List() && frame->List()->GetCount() > 0; }));
    }
    bool Until(const std::function<bool()>& pred) { return wmtest::PumpUntil(pred, 600000); }  // a hang guard
    void Command(UINT id) { ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    int RowOf(const std::string& ssid) {
        const auto& rows = frame->CurrentTab() == 1 ? frame->SavedDisplayList() : frame->AvailableList();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (SsidBytes(&rows[i]) == ssid) return static_cast<int>(i);
        return -1;
    }
    void ConnectRow(const std::string& ssid) {
        const int row = RowOf(ssid);
        ASSERT_GE(row, 0) << ssid;
        frame->List()->SetCurSel(row, LCD_NONE, FALSE, FALSE);
        Command(IDC_CONNECT);
    }

    FakeClock clock;
    CMainFrame* frame = nullptr;
    HWND hwnd = nullptr;
    HWND recorder = nullptr;
};

TEST_F(Frame, ListOrderAndASecuredNetworkJoinedWithTheTypedKey) {
    ASSERT_EQ(sim::AddAp({"Open1", false, {}, -85, kSecOpen, "", false}), "");
    ASSERT_EQ(sim::AddAp({"Lock5", false, {}, -50, kSecWpa2, "secret123", false}), "");
    ASSERT_EQ(sim::AddAp({"Open4", false, {}, -60, kSecOpen, "", false}), "");
    Create();
    EXPECT_EQ(Reg(u"State"), 1);
    EXPECT_FALSE(frame->IsShown());
    Show();
    ASSERT_TRUE(Until([&] { return frame->AvailableList().size() == 3; }));
    // Unencrypted first, more bars first within each kind.
    EXPECT_EQ(RowOf("Open4"), 0);
    EXPECT_EQ(RowOf("Open1"), 1);
    EXPECT_EQ(RowOf("Lock5"), 2);
    {
        Answer answer([] { TypePassword(u"secret123"); });
        ConnectRow("Lock5");
    }
    ASSERT_TRUE(Until([&] { return frame->IsConnected(); }));
    EXPECT_EQ(Reg(u"State"), 5);
    EXPECT_EQ(Reg(u"Strength"), 5);
    EXPECT_EQ(PublishedSsid(), u"Lock5");
    EXPECT_GE(Broadcasts(WM_WIFI_STATE, 5, 0), 1);
    EXPECT_GE(Broadcasts(WM_WIFI_STATE, 6, 5), 1);
    // The new network is the first saved profile, with key material and no key text.
    CAccessPoint file;
    file.Load();
    ASSERT_EQ(file.GetCount(), 1);
    EXPECT_EQ(SsidBytes(file.GetAt(0)), "Lock5");
    EXPECT_EQ(file.GetAt(0)->userData.szKey[0], 0);
    EXPECT_EQ(file.GetAt(0)->wzcConfig.KeyLength, 32u);

    // Hiding announces (0, 4) and hands the network back to background auto-connect.
    wmtest::ClearLog();
    Command(IDC_CLOSE);
    ASSERT_TRUE(Until([] { return Broadcasts(WM_APP_STATE, APP_NETWISP, 4) == 1; }));
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(::IsWindowVisible(hwnd));
    EXPECT_FALSE(frame->WifiControl()->IsSuspended());
    EXPECT_EQ(frame->WifiControl()->GetMode(), static_cast<DWORD>(CM_AUTO));
}

// A wrong key: 30 s later the failure pop-up; "확인" retries 100 ms later, asking for the key again.
TEST_F(Frame, WrongKeyFailurePopupAndRetry) {
    ASSERT_EQ(sim::AddAp({"Lock5", false, {}, -50, kSecWpa2, "secret123", false}), "");
    Create();
    Show();
    {
        Answer answer([] { TypePassword(u"wrong-key-1"); });
        ConnectRow("Lock5");
    }
    ASSERT_TRUE(Until([&] { return frame->IsConnecting(); }));
    clock.Advance(31000);
    {
        Answer answer([] {
            HWND fail = WaitDialogWith(1001, 4002);
            ASSERT_NE(fail, nullptr) << "no failure pop-up";
            // Its words: the message with the SSID, and the two labels with nothing over them.
            EXPECT_TRUE(ScreenShows(RECT{21, 133, 778, 214}, u"'Lock5'에 연결할 수 없습니다\r\n다시 시도하시겠습니까?",
                                    DT_CENTER | DT_WORDBREAK));
            EXPECT_TRUE(ScreenShows(RECT{56, 410, 398, 438}, nwtext::kCancel, DT_CENTER | DT_VCENTER)) << "취소";
            EXPECT_TRUE(ScreenShows(RECT{400, 410, 742, 438}, nwtext::kOk, DT_CENTER | DT_VCENTER)) << "확인";
            Click(fail, 1001);
            TypePassword(u"secret123");
        });
        frame->WifiControl()->TriggerRefresh();  // the time-out is found by the next scan
        ASSERT_TRUE(Until([&] { return frame->IsConnected(); }));
    }
    EXPECT_EQ(Reg(u"State"), 5);
    EXPECT_GE(Broadcasts(WM_WIFI_STATE, 4, 0), 1);  // the failed attempt was announced
    EXPECT_EQ(PublishedSsid(), u"Lock5");
}

// The device-number network (the number's first four digits) is joined with the eight digits as key.
TEST_F(Frame, DeviceNumberNetworkJoinsByItself) {
    ASSERT_EQ(sim::AddAp({"1234", false, {}, -55, kSecWpa2, "12345678", false}), "");
    Create();
    EXPECT_EQ(frame->DeviceKey(), u"12345678");
    Show();
    ASSERT_TRUE(Until([&] { return frame->IsConnected(); }));
    EXPECT_EQ(PublishedSsid(), u"1234");
    EXPECT_EQ(Reg(u"State"), 5);
}

// The adapter out and in: State 2, then 1; request 3443 turns Wi-Fi off and unbinds.
TEST_F(Frame, AdapterOutAndInAndRequest3443) {
    Create();
    EXPECT_EQ(Reg(u"State"), 1);
    sim::SetAdapterPresent(false);
    ASSERT_TRUE(Until([] { return Reg(u"State") == 2; }));
    sim::SetAdapterPresent(true);
    ASSERT_TRUE(Until([] { return Reg(u"State") == 1; }));
    EXPECT_FALSE(frame->IsWifiOff());
    ::SendMessageW(hwnd, WM_BTNET_WIFI_OFF, 0, 0);
    EXPECT_TRUE(frame->IsWifiOff());
    EXPECT_EQ(Reg(u"Execution"), 0);
    EXPECT_TRUE(CurrentBackend()->Interfaces().empty());
}

// While a Bluetooth network holds the network, states are written but not broadcast.
TEST_F(Frame, NoAnnouncementsWhileBluetoothHoldsTheNetwork) {
    Create();
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"Execution", 2);
    FreshLog();
    ::SendMessageW(hwnd, WM_ADAPTER_NOTIFY, kNotifyTag, ADAPTER_UNBIND);
    EXPECT_EQ(Reg(u"State"), 2);
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, kRegWifiKey, u"Execution", 1);
    ::SendMessageW(hwnd, WM_ADAPTER_NOTIFY, kNotifyTag, ADAPTER_MEDIA_CONNECT);
    EXPECT_EQ(Reg(u"State"), 3);
    ASSERT_TRUE(Until([] { return Broadcasts(WM_WIFI_STATE, 3, 0) == 1; }));
    EXPECT_EQ(Broadcasts(WM_WIFI_STATE, 2, 0), 0);
}

// Connecting a saved profile moves it to the front without writing the file; the end of the program
// (3634, or the launcher's WM_DESTROY) saves the order, and says nothing of it.
TEST_F(Frame, EndOfProgramSavesTheOrder) {
    for (UINT ending : {WM_UPDATE_REQ_APP_CLOSE, static_cast<UINT>(WM_DESTROY)}) {
        CAccessPoint saved;
        for (const char* s : {"A", "B"}) {
            APINFO r{};
            r.wzcConfig.Ssid.SsidLength = 1;
            r.wzcConfig.Ssid.Ssid[0] = static_cast<UCHAR>(s[0]);
            r.wzcConfig.Privacy = Ndis802_11WEPDisabled;
            r.wzcConfig.InfrastructureMode = Ndis802_11Infrastructure;
            saved.AddCopy(&r);
        }
        saved.Save(TRUE);
        for (const char* s : {"A", "B"}) ASSERT_EQ(sim::AddAp({s, false, {}, -60, kSecOpen, "", false}), "");
        Create();
        Show();
        Command(IDC_TAB_SAVED);
        ASSERT_EQ(frame->CurrentTab(), 1);
        ConnectRow("B");
        ASSERT_TRUE(Until([&] { return frame->IsConnected(); }));
        {
            CAccessPoint file;
            file.Load();
            EXPECT_EQ(SsidBytes(file.GetAt(0)), "A");  // not written yet
        }
        FreshLog();
        auto firstSaved = [] {
            CAccessPoint file;
            file.Load();
            return file.GetCount() == 2 ? SsidBytes(file.GetAt(0)) : std::string();
        };
        if (ending == WM_DESTROY) {
            // The framework takes WM_DESTROY as the window's last message: the program ends its work and
            // the frame object goes; the window itself goes with the process.
            ::PostMessageW(hwnd, WM_DESTROY, 0, 0);
            ASSERT_TRUE(Until([&] { return firstSaved() == "B"; }));
            ::DestroyWindow(hwnd);
        } else {
            ::SendMessageW(hwnd, WM_UPDATE_REQ_APP_CLOSE, 0, 0);
        }
        EXPECT_FALSE(::IsWindow(hwnd));
        frame = nullptr;
        CAccessPoint file;
        file.Load();
        ASSERT_EQ(file.GetCount(), 2);
        EXPECT_EQ(SsidBytes(file.GetAt(0)), "B") << ending;
        FreshLogMarkerOnly();
        EXPECT_EQ(Broadcasts(WM_APP_STATE, APP_NETWISP, 4), 0);
        MSG m;
        while (::PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        SetNetworkName(nullptr);
        for (const char* s : {"A", "B"}) sim::RemoveAp(s);
    }
}

// The message pop-up: the lines of the message place the caution line and the second text; the retry
// label; the time-out ends it with IDOK.
class ProbePopup : public netwisp::CPopUpDlg {
public:
    BOOL OnInitDialog() override {
        BOOL r = CPopUpDlg::OnInitDialog();
        lines = MessageLines();
        caution = CautionRect();
        second = SecondRect();
        box = BoxRect();
        width = Info().nWidth;
        height = Info().nHeight;
        focus = FocusIndex();
        label0 = ButtonLabel(0) ? ButtonLabel(0) : u"";
        if (answer) ::PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
        return r;
    }
    int answer = IDC_NWPOPUP_OK;
    int lines = 0, width = 0, height = 0, focus = -1;
    RECT caution{}, second{}, box{};
    std::u16string label0;
};

TEST_F(Frame, MessagePopupLayout) {
    struct Case {
        const char16_t* message;
        int style;
        int lines;
        int shift;
    } cases[] = {
        {u"one line", netwisp::NWPOPUP_CAUTION, 1, 0},
        {u"first\r\nsecond", netwisp::NWPOPUP_CAUTION, 2, 0},
        {u"first\r\nsecond\r\nthird", netwisp::NWPOPUP_CAUTION, 3, 30},
        {u"first\r\nsecond\r\nthird", netwisp::NWPOPUP_BOX, 3, 30},
    };
    for (const auto& c : cases) {
        netwisp::POPUPINFO info{};
        info.nWidth = 550;  // the caller's size is not used
        info.nHeight = 200;
        info.nType = netwisp::NWPOPUP_OKCANCEL;
        info.nSecondStyle = c.style;
        ProbePopup p;
        p.SetPopUpInfo(c.message, u"second text", nullptr, &info);
        EXPECT_EQ(p.DoModal(), IDOK);
        EXPECT_EQ(p.width, 576);
        EXPECT_EQ(p.height, 352);
        EXPECT_EQ(p.lines, c.lines) << wce::ToUtf8(c.message);
        EXPECT_EQ(p.second.top, 170 + c.shift);
        if (c.style == netwisp::NWPOPUP_CAUTION) EXPECT_EQ(p.caution.top, 120 + c.shift);
        else EXPECT_EQ(p.box.top, 163 + c.shift);
        EXPECT_EQ(p.focus, 1);
    }
    // The words as drawn: the message, and each answer's label in the middle of its button.
    {
        netwisp::POPUPINFO q{};
        q.nType = netwisp::NWPOPUP_OKCANCEL;
        ProbePopup p;
        p.answer = 0;
        const char16_t* message = u"'guestnet'\r\n네트워크를 삭제하시겠습니까?";
        p.SetPopUpInfo(message, nullptr, nullptr, &q);
        {
            Answer a([&] {
                constexpr UINT kLabel = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
                EXPECT_TRUE(ScreenShows(RECT{122, 117, 678, 180}, message, 0x2051, -22)) << "the message";
                EXPECT_TRUE(ScreenShows(RECT{138, 330, 400, 393}, nwtext::kCancel, kLabel)) << "취소";
                EXPECT_TRUE(ScreenShows(RECT{400, 330, 662, 393}, nwtext::kOk, kLabel)) << "확인";
                HWND d = WaitDialogWith(IDC_NWPOPUP_OK);
                ASSERT_NE(d, nullptr);
                Click(d, IDC_NWPOPUP_OK);
            });
            EXPECT_EQ(p.DoModal(), IDOK);
        }
    }
    // Type 1 with the label selector 2: "재시도", which answers IDCANCEL.
    netwisp::POPUPINFO retry{};
    retry.nType = netwisp::NWPOPUP_OKCANCEL;
    retry.nLabelSelector = 2;
    ProbePopup r;
    r.answer = IDC_NWPOPUP_CANCEL;
    r.SetPopUpInfo(u"x", nullptr, nullptr, &retry);
    EXPECT_EQ(r.DoModal(), IDCANCEL);
    EXPECT_EQ(r.label0, u"재시도");
    // Type 0 with a time-out of 3000 ms ends by itself with IDOK.
    netwisp::POPUPINFO timed{};
    timed.nType = netwisp::NWPOPUP_OK;
    timed.dwTimeout = 3000;
    ProbePopup t;
    t.answer = 0;
    t.SetPopUpInfo(u"x", nullptr, nullptr, &timed);
    EXPECT_EQ(t.DoModal(), IDOK);
    EXPECT_EQ(t.focus, 0);
}

// The user's switch: off unbinds the adapter, stores WIFIPWR 1 and Execution 0, empties the list,
// clears the connection and signal icons and says Wi-Fi is off; on binds it again, stores WIFIPWR 2
// and Execution 1, says so, and the next scan fills the list.
TEST_F(Frame, SwitchingWifiOffAndOn) {
    ASSERT_EQ(sim::AddAp({"Open4", false, {}, -50, kSecOpen, "", false}), "");
    Create();
    Show();
    ConnectRow("Open4");
    ASSERT_TRUE(Until([&] { return frame->IsConnected(); }));
    const int fullSignal = LitSignalPixels(frame);
    EXPECT_GT(fullSignal, 40) << "five bars show as lit bars";
    EXPECT_EQ(StatusInkDifference(frame, frame->StatusText().c_str()), 0);

    Command(IDC_WIFI_ONOFF);
    EXPECT_TRUE(frame->IsWifiOff());
    EXPECT_EQ(Reg(u"WIFIPWR"), 1);
    EXPECT_EQ(Reg(u"Execution"), 0);
    EXPECT_TRUE(CurrentBackend()->Interfaces().empty()) << "the adapter is still bound";
    EXPECT_EQ(frame->List()->GetCount(), 0);
    EXPECT_TRUE(frame->AvailableList().empty());
    EXPECT_EQ(LitSignalPixels(frame), 0) << "the signal icon stayed with Wi-Fi off";
    EXPECT_EQ(frame->StatusText(), nwtext::kIsOff);
    EXPECT_EQ(StatusInkDifference(frame, nwtext::kIsOff), 0) << "the status line does not say Wi-Fi is off";

    Command(IDC_WIFI_ONOFF);
    EXPECT_FALSE(frame->IsWifiOff());
    EXPECT_EQ(Reg(u"WIFIPWR"), 2);
    EXPECT_EQ(Reg(u"Execution"), 1);
    EXPECT_FALSE(CurrentBackend()->Interfaces().empty());
    EXPECT_EQ(StatusInkDifference(frame, nwtext::kTurningOn), 0);
    frame->WifiControl()->TriggerRefresh();
    ASSERT_TRUE(Until([&] { return RowOf("Open4") >= 0 && frame->List()->GetCount() == 1; }));
}

// A WZC failure while scanning turns Wi-Fi off: 3473 (0, 0) to all programs, Execution 0, the list
// emptied and the status line saying Wi-Fi is off.
TEST_F(Frame, WzcFailureTurnsWifiOffAndSaysSo) {
    ASSERT_EQ(sim::AddAp({"Open4", false, {}, -50, kSecOpen, "", false}), "");
    Create();
    Show();
    FreshLog();
    sim::SetAdapterPresent(false);  // WZC's next refresh fails
    frame->WifiControl()->TriggerRefresh();
    ASSERT_TRUE(Until([] { return Broadcasts(WM_WIFI_OFF, 0, 0) == 1; }));
    ASSERT_TRUE(Until([&] { return frame->IsWifiOff() != FALSE; }));
    EXPECT_EQ(Reg(u"Execution"), 0);
    EXPECT_TRUE(frame->AvailableList().empty());
    EXPECT_EQ(frame->List()->GetCount(), 0);
    EXPECT_EQ(StatusInkDifference(frame, nwtext::kIsOff), 0);
    EXPECT_EQ(LitSignalPixels(frame), 0);
}

// This build's list is quiet about image cells left empty on purpose (a row's open lock cell), and
// still says when a list has no images at all.
TEST_F(Frame, ListDebugLinesOfThisBuild) {
    ASSERT_EQ(sim::AddAp({"Open4", false, {}, -50, kSecOpen, "", false}), "");
    Create();
    const int quietBefore = LogCount("DrawImg() nIndex < 0") + LogCount("DrawImg() nImage < 0");
    Show();  // the open network's row leaves its lock cell empty
    wmtest::Pump(50);
    EXPECT_EQ(LogCount("DrawImg() nIndex < 0") + LogCount("DrawImg() nImage < 0"), quietBefore);

    const int countBefore = LogCount("CUListCtrl::DrawImg() ImageData Count <= 0 Error!!!");
    CUListCtrl bare;
    LISTCTRLINFO info;
    info.rcRows[0].SetRect(0, 0, 100, 45);
    info.nRows = 1;
    bare.SetListCtrlInfo(&info);
    const LCCOLUMN col{LCT_IMAGE, 0, 45, 0};
    bare.InsertColumn(&col);
    const RECT rc{0, 200, 100, 245};
    ASSERT_TRUE(bare.Create(WS_VISIBLE, &rc, frame, 1201, frame->BackDC()));
    LCSUBITEM sub[1];
    sub[0].nImage = 0;
    sub[0].nValue = 0;
    bare.AddItem(sub, 1);
    bare.UpdateList(TRUE, TRUE);
    ASSERT_TRUE(Until([&] { return LogCount("CUListCtrl::DrawImg() ImageData Count <= 0 Error!!!") > countBefore; }));
    bare.DestroyWindow();
}

}  // namespace
