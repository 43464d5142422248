// CSettingWnd: the full-screen options page: subtitles on or off, caption size, caption delay,
// bold captions and repeat. Every change is stored at once; closing tells the frame.
#pragma once

#include <memory>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"

class CMainFrame;

class CSettingWnd : public CWnd {
public:
    explicit CSettingWnd(CMainFrame* frame) : m_pFrame(frame) {}
    ~CSettingWnd() override;

    // A visible child of the frame covering it, identifier 59751.
    BOOL Create(CWnd* parent);
    // Key-down and key-up messages while the window is open; always 1.
    int ProcessKey(const MSG* msg);
    void LoadSettings();
    void SaveSettings();
    void DrawValues();
    void OnButton(UINT id);

    int m_nFocusIndex = 0;
    // What the value fields show (tests read them).
    CString m_strFontText, m_strSyncText;
    CUBtn m_btn[9];

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnClose();
    afx_msg void OnButtonClicked(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    void CreateBackground();
    void CreateButtons();
    void MoveFocus(int index);
    void Release();

    CMainFrame* m_pFrame;
    CEDC m_edcBack, m_edcSelect, m_edcFocus, m_edcRadio, m_edcCheck;
    std::vector<std::unique_ptr<CEDC>> m_btnImages;
    HFONT m_hLabelFont = nullptr, m_hBtnFont = nullptr, m_hValueFont = nullptr;
};
