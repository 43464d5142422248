// CMuteWnd: the one-second mute notice, a small framed box with one centred line of text.
#pragma once

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"

class CMuteWnd : public CWnd {
    DECLARE_DYNAMIC(CMuteWnd)
public:
    CMuteWnd();
    ~CMuteWnd() override;

    // The pop-up "MuteWnd" at (142, 123, 658, 357); the frame hides it after creation.
    BOOL Create(CWnd* frame);
    BOOL IsCreated() const { return m_bCreated; }
    // Stops a running notice; stores kind (22 or 23), duration and text.
    void SetMessage(int kind, int durationMs, const WCHAR* text);
    // Repaints the box (its surface made for the showing), invalidates it and starts timer 19.
    void ShowMessage();
    // Frees the surface, clears the kind and posts WM_CLOSE.
    void Close();

    WCHAR m_szText[512];
    CEDC m_edc;             // 516 x 234 at the screen's depth, only while a notice is up
    UINT m_uFormat;         // DT_CENTER | DT_VCENTER
    int m_nKind;            // -1 none
    int m_nDurationMs;
    RECT m_rcWnd;           // (142, 123)-(658, 357)
    BOOL m_bCreated;        // made and not closed

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()
};
