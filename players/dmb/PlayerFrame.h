// The player frame as the hidden window "TDMB_MW" and the engine use it: the calls the background
// window makes on the visible player (start, channel starts and stops, scans, the screen window's
// texts and colour key, the antenna level), and how it is made. The player frame registers its
// factory; until one is registered a stand-in that records the calls serves.
#pragma once

#include <string>
#include <vector>

#include "platform/core/types.h"
#include "players/dmb/DmbRecords.h"

class ITDmbPlayerFrame {
public:
    virtual ~ITDmbPlayerFrame() = default;
    // The frame's window (null before StartPlayer made it, or after it closed).
    virtual HWND FrameWindow() const = 0;
    // First start in a screen size (0..4); may end in the frame deleting itself.
    virtual void StartPlayer(int screenSize) = 0;
    // The on-air thread: plays the channel with the data service (either may be null).
    virtual void StartAirplayThread(const CHANNELDATA* channel, const CHANNELDATA* data) = 0;
    virtual void StopAirplayThread() = 0;
    // A scan of the region mask, with the progress pop-up when asked.
    virtual void StartChnlScan(BYTE mask, BOOL showPopUp) = 0;
    // The window of the frame's pop-up while it is open (the scan notice), else null.
    virtual HWND PopUpWindow() const = 0;
    // The screen window: corner text ("No Signal..."), scan text and status text; its colour key.
    virtual void SetScreenTexts(const WCHAR* noSignal, const WCHAR* scan, const WCHAR* status) = 0;
    virtual BOOL IsDrawColorKey() const = 0;
    virtual void SetDrawColorKey(BOOL on) = 0;
    virtual void RedrawScreen() = 0;
    // The antenna indicators' level (-1 no signal, 0..5).
    virtual void SetAntennaLevel(int level) = 0;
};

using PlayerFrameFactory = ITDmbPlayerFrame* (*)();
// The player frame's own factory replaces the stand-in.
void SetPlayerFrameFactory(PlayerFrameFactory factory);
ITDmbPlayerFrame* CreatePlayerFrame();
// The one player frame while it exists (set by ExecuteTelvisto, cleared by the frame's destructor).
extern ITDmbPlayerFrame* g_pTDmbMainFrame;
// True when the player frame exists and has its window.
bool PlayerFrameWindowExists();

// The stand-in: a window titled "Telvisto" that records every call (the calls also go to the
// debug output as "[TDMB] frame: ...").
class CTDmbStandInFrame : public ITDmbPlayerFrame {
public:
    CTDmbStandInFrame();
    ~CTDmbStandInFrame() override;
    HWND FrameWindow() const override { return m_hWnd; }
    void StartPlayer(int screenSize) override;
    void StartAirplayThread(const CHANNELDATA* channel, const CHANNELDATA* data) override;
    void StopAirplayThread() override;
    void StartChnlScan(BYTE mask, BOOL showPopUp) override;
    HWND PopUpWindow() const override { return nullptr; }
    void SetScreenTexts(const WCHAR* noSignal, const WCHAR* scan, const WCHAR* status) override;
    BOOL IsDrawColorKey() const override { return m_bDrawColorKey; }
    void SetDrawColorKey(BOOL on) override;
    void RedrawScreen() override;
    void SetAntennaLevel(int level) override;

    // What was called, in order.
    static std::vector<std::string>& Calls();

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void Record(const std::string& call);
    HWND m_hWnd = nullptr;
    BOOL m_bDrawColorKey = TRUE;
};
