// CVolIndicatorWnd: the frame's small shaped pop-up (152 x 124) with the volume level and a speaker,
// shown after each volume key or mute change and hidden two seconds after the last one.
#pragma once

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"

class CVolIndicatorWnd : public CWnd {
public:
    ~CVolIndicatorWnd() override;
    BOOL Create(CWnd* parent, UINT id);
    // The level (clamped to 0-20) in white with the frame's font 7; restarts the hide timer.
    int SetVolumeLevel(int level);
    int SetMute(BOOL muted);
    void ResetHideTimer();
    int Level() const { return m_nLevel; }
    BOOL Muted() const { return m_bMuted; }
    // The frame's font 7 (NULL: the library's own bold face).
    HFONT m_hFont = nullptr;

    static constexpr int kWidth = 152, kHeight = 124;
    static constexpr UINT kHideMs = 2000;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    CEDC m_edc;
    CEDC m_edcNumberBack;
    CEDC m_edcSoundOn, m_edcSoundOff;
    UINT_PTR m_nTimer = 0;
    int m_nLevel = 0;
    BOOL m_bMuted = FALSE;
    HFONT m_hOwnFont = nullptr;
};
