// CERect: the library's rectangle, a RECT followed by one free 32-bit tag word.
#pragma once

#include "platform/core/types.h"

struct tagERECT : RECT {
    DWORD dwTag = 0;  // free word: widgets keep a flag here (list overlay, position bar, strip kind)
};

class CERect : public tagERECT {
public:
    CERect() { left = top = right = bottom = 0; }
    CERect(int l, int t, int r, int b) { SetRect(l, t, r, b); }
    CERect(const CERect& o) = default;
    CERect& operator=(const CERect& o) = default;
    virtual ~CERect() = default;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    BOOL PtInRect(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    void CopyRect(const RECT* rc) {
        if (rc) SetRect(rc->left, rc->top, rc->right, rc->bottom);
    }
    void SetRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    RECT* GetRect() { return this; }
    const RECT* GetRect() const { return this; }
};
