// CSettingPageDlg: the frame every page dialog of the settings program shares: the 800 x 480 back
// buffer and its top bar, the status strip with the mute mark, the fonts, the pressed and focus
// skins of the buttons, and the page pop-up for questions and notices.
#pragma once

#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "common/ui/UIndicator.h"
#include "platform/afx/afxwin.h"
#include "setting/SettingManager.h"

// Text item colours of a button: normal, pressed, disabled, focus.
struct BtnColours {
    COLORREF normal, pressed, disabled, focus;
};

class CSettingPageDlg : public CDialog {
public:
    explicit CSettingPageDlg(UINT templateId);
    ~CSettingPageDlg() override;

    // The page pop-up (550 x 200, margins 30): type 0 a notice with one button, 1 a question with
    // two; TRUE when it ended with 1.
    BOOL ShowPagePopup(LPCWSTR text, int type);
    // The mute flag the status strip shows.
    int MuteFlag() const { return m_nMute; }

    // ---- button building ----
    static void AddImage(CUBtn& btn, LPCWSTR path, RECT rc, int frames = 1, int mode = 4);
    static void AddText(CUBtn& btn, LPCWSTR text, RECT rc, UINT format, BtnColours colours);
    // The shared pressed and focus backgrounds ("Btn_select.png", "Btn_focus.png") on the button.
    void ApplyStateSkins(CUBtn& btn);
    // Gives the button the key focus and its focus mark; the page gives it back to the same button
    // when it is active again.
    void FocusBtn(CUBtn& btn);
    // The top bar's close button (741,7)-(791,57) with "Top_Close_BT.png".
    void CreateCloseButton(CUBtn& btn, UINT id);

protected:
    // ---- drawing into the back buffer ----
    void CreateBackBuffer(COLORREF fill, int width = 800, int height = 480);
    // The common top bar with the page title in the given font.
    void DrawTopBar(LPCWSTR title, HFONT font);
    void DrawImage(LPCWSTR path, int x, int y);
    void DrawImageStretched(LPCWSTR path, RECT rc);
    void DrawTextIn(RECT rc, HFONT font, COLORREF colour, LPCWSTR text, UINT format);
    // Two lines from x 30 to 770 at y (dark) and y + 1 (light).
    void DrawSeparator(int y, COLORREF dark, COLORREF light);
    void CopyToWindow(RECT rc);

    // A font of the program's face at this pixel height, deleted with the page.
    HFONT Font(int pixels);
    // A font made elsewhere, deleted with the page.
    HFONT AdoptFont(HFONT font);
    void LoadStateSkins();
    // The status strip at (494,0)-(738,30), showing "Mute" as read now.
    void CreateIndicator(UINT id);
    // WM_LAUN_MUTE_CHANGED: wParam 1 or 0 sets the flag, other values keep it; the strip follows.
    // TRUE when the message was that one.
    BOOL FollowMute(const MSG* msg);
    // Places the window at (0, 0), 800 x 480, with the window text "Setting" when asked.
    void PlaceFullScreen(bool title, bool show);
    // Releases the strip, the skins, the back buffer and the fonts (the destructor does, once the
    // page's windows are gone).
    void ReleasePage();

    CEDC m_edcBack;
    CEDC m_edcSelect;
    CEDC m_edcFocus;
    CUIndicator m_indicator;
    CSettingManager m_mgr;
    int m_nMute = 0;

    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    afx_msg void OnSetFocus(CWnd* old);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    std::vector<HFONT> m_fonts;
    // The button that last took the key focus: it gets it back when the page is active again.
    HWND m_hLastFocus = nullptr;
};

// Registers an empty full-screen pop-up template under the id (once).
void EnsurePageTemplate(UINT id);
