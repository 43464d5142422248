// CAntennaIcon: the signal indicator (levels 0..5 and no signal) drawn from a strip of seven frames
// pre-rendered over its owner's background; used by the frame, the compact bar and the control bar.
#pragma once

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"

class CAntennaIcon {
public:
    virtual ~CAntennaIcon() = default;
    // style 1: tall frames (21x65) for the compact bar; any other: wide frames (44x28).
    void Create(int x, int y, CWnd* owner, HDC source, int style);
    // -1 selects the no-signal frame (6).
    void SetLevel(int level);
    int Level() const { return m_nLevel; }
    void Draw(HDC dc = nullptr);
    void Release() { m_edcStrip.DeleteEDC(); }
    int FrameWidth() const { return m_nStyle == 1 ? 21 : 44; }
    int FrameHeight() const { return m_nStyle == 1 ? 65 : 28; }

private:
    CEDC m_edcStrip;
    int m_x = 0, m_y = 0;
    CWnd* m_pOwner = nullptr;
    int m_nLevel = 0;
    int m_nStyle = 0;
};
