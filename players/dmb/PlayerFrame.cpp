// The player frame's factory and the stand-in frame that records the hidden window's calls.
#include "players/dmb/PlayerFrame.h"

#include <cstdio>
#include <mutex>

#include "platform/core/utf.h"
#include "platform/windowing/winuser.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/TelvistoUtil.h"

ITDmbPlayerFrame* g_pTDmbMainFrame = nullptr;

namespace {
PlayerFrameFactory g_Factory = nullptr;
ITDmbPlayerFrame* StandIn() { return new CTDmbStandInFrame; }
constexpr const WCHAR* kStandInClass = u"TelvistoStandInFrame";
}  // namespace

void SetPlayerFrameFactory(PlayerFrameFactory factory) { g_Factory = factory; }

ITDmbPlayerFrame* CreatePlayerFrame() { return (g_Factory ? g_Factory : &StandIn)(); }

// The object may outlive its window or not have opened it yet, so both are checked before callers
// use the frame.
bool PlayerFrameWindowExists() {
    return g_pTDmbMainFrame && g_pTDmbMainFrame->FrameWindow() && IsWindow(g_pTDmbMainFrame->FrameWindow());
}

// Static, so the list is shared between frames and still holds "destroyed" after a frame is gone.
std::vector<std::string>& CTDmbStandInFrame::Calls() {
    static std::vector<std::string> calls;
    return calls;
}

CTDmbStandInFrame::CTDmbStandInFrame() = default;

CTDmbStandInFrame::~CTDmbStandInFrame() {
    Record("destroyed");
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    // Cleared only if it still points here, so deleting an old frame does not drop a newer one.
    if (g_pTDmbMainFrame == this) g_pTDmbMainFrame = nullptr;
}

void CTDmbStandInFrame::Record(const std::string& call) {
    Calls().push_back(call);
    TDmbLog("[TDMB] frame: %s", call.c_str());
}

LRESULT CALLBACK CTDmbStandInFrame::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TDMB_QUERY_SCREEN_MODE) return 0;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void CTDmbStandInFrame::StartPlayer(int screenSize) {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &CTDmbStandInFrame::WndProc;
        wc.lpszClassName = kStandInClass;
        RegisterClassW(&wc);
    });
    // Created once per frame and, without WS_VISIBLE, hidden. The title is the one OnSignalTimer
    // compares with the foreground window's.
    if (!m_hWnd) m_hWnd = CreateWindowExW(0, kStandInClass, kWndTelvisto, WS_POPUP, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
    Record("StartPlayer " + std::to_string(screenSize));
}

namespace {
// Gives frequency/subchannel, such as "205280/1", or "-" for null, so a call without data reads
// "StartAirplayThread 205280/1 -".
std::string Describe(const CHANNELDATA* ch) {
    if (!ch) return "-";
    char b[48];
    std::snprintf(b, sizeof b, "%u/%u", static_cast<unsigned>(ch->frequency), static_cast<unsigned>(ch->subChId));
    return b;
}
// Null and empty texts look the same in the record.
std::string Text(const WCHAR* s) { return s ? wce::ToUtf8(s) : std::string(); }
}  // namespace

void CTDmbStandInFrame::StartAirplayThread(const CHANNELDATA* channel, const CHANNELDATA* data) {
    Record("StartAirplayThread " + Describe(channel) + " " + Describe(data));
}

void CTDmbStandInFrame::StopAirplayThread() { Record("StopAirplayThread"); }

void CTDmbStandInFrame::StartChnlScan(BYTE mask, BOOL showPopUp) {
    // to_string takes the mask as an integer, so 3 is recorded as "3" and not as a character.
    Record("StartChnlScan " + std::to_string(mask) + " " + std::to_string(showPopUp));
}

void CTDmbStandInFrame::SetScreenTexts(const WCHAR* noSignal, const WCHAR* scan, const WCHAR* status) {
    Record("SetScreenTexts " + Text(noSignal) + "|" + Text(scan) + "|" + Text(status));
}

void CTDmbStandInFrame::SetDrawColorKey(BOOL on) {
    // Kept as state because OnSignalTimer relies on the colour key to set its no-signal texts once
    // per loss.
    m_bDrawColorKey = on;
    Record("SetDrawColorKey " + std::to_string(on));
}

void CTDmbStandInFrame::RedrawScreen() { Record("RedrawScreen"); }

void CTDmbStandInFrame::SetAntennaLevel(int level) { Record("SetAntennaLevel " + std::to_string(level)); }
