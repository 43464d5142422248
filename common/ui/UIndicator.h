// CUIndicator: the status strip at the top edge of the settings and Wi-Fi screens (loudspeaker and
// sound on/off marks, division line, AM/PM mark and a 12-hour clock), in one of two layouts.
#pragma once

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"

// Where a build of the strip finds its images and places its elements (x from the strip's left).
struct INDICATORLAYOUT {
    const char16_t* pszFolder;  // image folder, without the trailing separator
    int xSpeaker;               // loudspeaker icon
    int xSoundOnOff;            // sound on/off mark
    int xDivision;              // division line
    int xAmPm, cxAmPm;          // AM/PM mark
    int xClock[5];              // hour tens, hour units, colon, minute tens, minute units
    int cxClock[5];
};

// The Wi-Fi manager's strip (171 pixels wide), the settings program's (244 pixels wide) and the
// program box's (the Wi-Fi manager's places, the shared images).
extern const INDICATORLAYOUT kIndicatorLayoutWifi;
extern const INDICATORLAYOUT kIndicatorLayoutSetting;
extern const INDICATORLAYOUT kIndicatorLayoutBox;

struct INDICATORINFO {
    INDICATORINFO() : st{} {}
    SYSTEMTIME st;   // local time last read
    CERect rc;       // the strip in the owner's client coordinates
};

#define INDICATOR_CLOCK_TIMER 1

class CUIndicator : public CWnd {
    DECLARE_DYNAMIC(CUIndicator)
public:
    explicit CUIndicator(const INDICATORLAYOUT* layout = &kIndicatorLayoutSetting);
    ~CUIndicator() override;

    using CWnd::Create;
    virtual BOOL Create(DWORD style, const RECT* rect, CWnd* parent, UINT id, HDC background);
    // 0: sound on; any other value: muted. Redraws at once.
    void SetMute(int mute);
    // Stores the strip's status word (the mute state), reloads the images and redraws.
    void SetParentEDC(int status) { SetMute(status); }
    void LoadImages();
    void DrawIndicator();
    // Stops the clock and frees the images (the owner calls it before its windows go).
    void ReleaseIndicator();
    void ReleaseImages();

    INDICATORINFO m_info;
    CEDC m_edcTime;      // digits 0-9 and the colon, stacked
    CEDC m_edcAmPm;
    CEDC m_edcCanvas;    // the composed strip
    CEDC m_edcSpeaker;
    CEDC m_edcOnOff;
    CEDC m_edcLine;
    HDC m_hBackDC = nullptr;
    int m_bMute = 0;
    const INDICATORLAYOUT* m_pLayout;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};
