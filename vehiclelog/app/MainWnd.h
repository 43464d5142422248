// CMainWnd ("ODOLINEPLUS"): the vehicle log's main window: title strip with the exit button and
// status bar, bottom menu bar, three tab strips and the page area with exactly one page.
#pragma once

#include <string>

#include "vehiclelog/app/CtrlGroup.h"
#include "vehiclelog/app/PageBase.h"
#include "vehiclelog/app/WndBase.h"

class CMainWnd : public CWndBase {
public:
    CMainWnd() = default;
    ~CMainWnd() override;
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Switches to page LOWORD(idAndArg) (nothing when it is shown); with repaint, invalidates all.
    void ShowPage(WPARAM idAndArg, LPARAM value, BOOL repaint);
    void SetFocusCtrl(int id);
    void ClearFocusCtrl(int id);
    // The first-start path: bottom button 2003 and the vehicle strip.
    void SelectFirstStart(int id);
    // The normal start: bottom button 2002 selected and focused.
    void SelectNormalStart();
    // Broadcasts WM_APP_STATE (7, 2) and destroys the window.
    void DestoryWindowFrame();

    CPageBase* Page() const { return m_pPage; }
    int PageId() const { return m_pPage ? m_pPage->Id() : -1; }
    int PrevPageId() const { return m_nPrevPage; }
    int FocusedCtrl() const { return m_nFocusCtrl; }
    int RememberedCtrl() const { return m_nRememberedCtrl; }
    int CurrentBottom() const { return m_nCurBottom; }
    int CurrentTab() const { return m_nCurTab; }
    int Mute() const { return m_nMute; }
    int FirstStart() const { return m_bFirstStart; }
    void SetFirstStart(int v) { m_bFirstStart = v; }
    const std::u16string& SdDeviceName() const { return m_strSdDevice; }
    bool StripVisible(int first) const;

    // The factory: the page object of LOWORD(idAndArg), created in (0,78)-(800,480).
    CPageBase* CreatePage(WPARAM idAndArg, LPARAM value);
    // The status strip (mute and clock) over a DC.
    static void DrawStatusBar(HDC hdc, int mute);
    // The 12-hour clock's cells: AM/PM cell, hour tens, hour units, minute tens, minute units.
    static void ClockCells(int hour, int minute, int cells[5]);

private:
    LRESULT OnCreate();
    void OnDestroy();
    void OnPaint();
    void BuildBackgrounds(HDC dc);
    void CreateControls();
    void OnKeyDown(UINT vk);
    void OnKeyUp(UINT vk);
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnCommand(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void OnDeviceChange(WPARAM wParam, LPARAM lParam);
    void OnInputMaint(WPARAM wParam);
    void OnInputFuel(WPARAM wParam);
    void ReleasePage();
    // Page 0's save-on-leave, the checks of pages 2 and 15: false to stay.
    bool LeaveCheck(bool withPage0, bool onlyPage15 = false);
    void ShowStrip(int strip, int select);
    CCtrlGroup* GroupOf(int id);
    CImageButton* CtrlOf(int id);
    void PressCtrl(int id);
    void ReleaseCtrl(int id);
    void FocusIntoPage(int from, int how);
    void RefreshShownList(bool fuel);
    void FindSdDevice();

    CCtrlGroup m_exit;
    HBITMAP m_hBgStrip = nullptr;
    HBITMAP m_hBgPlain = nullptr;
    CRadioGroup m_bottom;
    CRadioGroup m_stripMaint;  // 2007-2009
    CRadioGroup m_stripTwo;    // 2010-2011
    CRadioGroup m_stripCar;    // 2012-2013
    CPageBase* m_pPage = nullptr;
    int m_nPrevPage = -1;
    int m_nCurBottom = -1;
    int m_nCurTab = -1;
    int m_nMute = 0;
    std::u16string m_strSdDevice;
    int m_nFocusCtrl = -1;
    int m_nRememberedCtrl = -1;
    int m_bFirstStart = 0;
};

// The sender of a 2844 / 2845 must be another copy of this program.
bool SenderIsOdolinePlus();
// The pop-up classes whose window, while it exists, takes the main window's taps.
extern const char16_t* const kPopupClasses[11];
