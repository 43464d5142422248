// CSettingFrm: the settings program's main window: two menu pages of six buttons, the status strip,
// the focus grid of the unit's keys, the start of the pages and of the Wi-Fi manager, and the
// factory reset the update program asks for.
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "common/ui/UIndicator.h"
#include "platform/afx/afxwin.h"
#include "setting/FocusGrid.h"
#include "setting/SettingManager.h"

// The menu buttons' ids: slot i of the button array holds id 1009 + i.
enum : UINT {
    IDC_MENU_CLOSE = 1009,
    IDC_MENU_START = 1010,
    IDC_MENU_SCREEN = 1011,
    IDC_MENU_SOUND = 1012,
    IDC_MENU_NETWORK = 1013,
    IDC_MENU_REMOCON = 1014,
    IDC_MENU_NEXT = 1015,
    IDC_MENU_PREV = 1016,
    IDC_MENU_CUSTOMER = 1018,
    IDC_MENU_DEVICEINFO = 1019,
    IDC_MENU_INITIALIZE = 1020,
    IDC_MENU_UPGRADE = 1021,
    IDC_MENU_VOICETIME = 1022,
    IDC_MENU_INDICATOR = 1113,
};

// The focus grids of the menu (part of the frame's key handling, shared with its tests).
enum class MenuGrid { Start, Page1, Page2 };
void FillMenuGrid(CFocusGrid& grid, MenuGrid which);

// Whether a factory-reset request comes from the update program: the sender owns the top-level
// window "VxUpdate" and runs the checked update program (wce::MessageSenderRunsProgram of
// "\SDMMC\DeviceUpdate.exe" or "\VxUpdate.exe": the bytes the trust check verified, wherever they
// were relocated).
bool IsUpdaterRequest(DWORD senderPid, bool senderRunsUpdater, DWORD updaterWindowPid);

// Starts the Wi-Fi manager "\ResidentFlash\netwisp\Netwisp.EXE"; a failure is only logged.
BOOL StartWifiManager();

class CSettingFrm : public CFrameWnd {
    DECLARE_DYNCREATE(CSettingFrm)
public:
    CSettingFrm();
    ~CSettingFrm() override;

    BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // A one- (type 0) or two-button pop-up with the text; TRUE when it ended with 1.
    BOOL ShowMessage(LPCWSTR text, int type);
    void ShowMenuPage(int page);
    void SetFocusGrid(MenuGrid which);
    // Moves the focus grid by the key and returns the slot it lands on.
    int MoveFocus(UINT key);
    void FocusButton(UINT id);

    static constexpr int kSlots = 14;
    CUBtn m_btn[kSlots];
    CFocusGrid m_grid;
    int m_nMute = 0;
    BOOL m_bWifiStarted = FALSE;
    int m_nMenuPage = 1;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnClose();
    afx_msg void OnMenuCommand(UINT id);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg LRESULT OnFactoryReset(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSetFocus(CWnd* old);
    DECLARE_MESSAGE_MAP()

private:
    void DrawBackground();
    void CreateMenuButtons();
    void ReleaseImages();
    void RunPage(CDialog& page, UINT id);

    CEDC m_edcBack;
    CEDC m_edcSelect;       // "Btn_select.png", pressed background
    CEDC m_edcBottomPress;  // "Bottom_Press_Bg.png"
    CEDC m_edcFocus;        // "Btn_focus.png", focus background
    CEDC m_edcBottomFocus;  // "Bottom_focus.png"
    HFONT m_hFont = nullptr;
    CSettingManager m_mgr;
    CUIndicator m_indicator;
    // A close key's press seen by this window: its release closes the program.
    UINT m_closeKeyDown = 0;
};
