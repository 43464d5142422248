// CUListCtrl: items and columns, selection and paging, drawing, animations, long texts and input.
#include "common/ui/UListCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"

namespace {
// Keeps a scrolling list of items as an off-screen picture without the selection bar, plus a
// separate overlay that holds the bar and the selected row's contents. Nearly all changes pass
// through SetCurSel, which stops running text, corrects the index and the first visible row, has
// UpdateList recompose the picture, animates a scroll and notifies the parent. The bar is drawn on
// the window after the picture, so copying the picture again removes it. Texts too wide for their
// cell get a strip of their own, moved by two timers. The information block must be set before the
// window is created, since OnCreate builds the surfaces from it.
constexpr UINT_PTR kTimerLongDelay = 4200;
constexpr UINT_PTR kTimerLongStep = 4201;

// Copies the terminator too (n + 1 characters). The text must not be null, and the result is
// released with delete[].
WCHAR* DupText(LPCWSTR s) {
    size_t n = 0;
    while (s[n]) ++n;
    auto* p = new WCHAR[n + 1];
    std::memcpy(p, s, (n + 1) * sizeof(WCHAR));
    return p;
}
// Stands in for null texts; it is static, so items that use it are marked as not owned.
const WCHAR kEmpty[] = u"";
}  // namespace

// ---- CULCItem ----
BOOL CULCItem::SetSubItems(const LCSUBITEM* items, int count) {
    if (!items || count < 1) return FALSE;
    // The old sub-items are freed before the new ones are read, so the input must not be this
    // item's own array.
    RemoveAll();
    m_pSubItems = new LCSUBITEM[count];
    m_nCount = count;
    for (int i = 0; i < count; ++i) {
        // On input bOwned asks for a private copy; in the stored item it means RemoveAll must free
        // the text. Texts without it, and empty ones, keep the caller's pointer, which must stay
        // valid as long as the item.
        LCSUBITEM s = items[i];
        if (!s.pszText) {
            s.pszText = kEmpty;
            s.bOwned = FALSE;
        } else if (s.bOwned && s.pszText[0]) {
            s.pszText = DupText(s.pszText);
        } else {
            s.bOwned = FALSE;
        }
        m_pSubItems[i] = s;
    }
    return TRUE;
}

// Leaves an empty item behind, so it can be called again or followed by SetSubItems.
void CULCItem::RemoveAll() {
    for (int i = 0; i < m_nCount; ++i)
        if (m_pSubItems[i].bOwned) delete[] const_cast<WCHAR*>(m_pSubItems[i].pszText);
    delete[] m_pSubItems;
    m_pSubItems = nullptr;
    m_nCount = 0;
}

// ---- CUListCtrl ----
BEGIN_MESSAGE_MAP(CUListCtrl, CListBox)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CUListCtrl::~CUListCtrl() {
    // DestroyWindow leads to OnDestroy and a second ReleaseList, which then finds empty lists and
    // does nothing harmful.
    ReleaseList();
    if (m_hWnd) CWnd::DestroyWindow();
}

BOOL CUListCtrl::Create(DWORD style, const RECT* rect, CWnd* parent, UINT id, HDC background) {
    if (!rect || !parent) return FALSE;
    // Stored before the window is created, because OnCreate takes the size of its surfaces from
    // it.
    m_rcList.CopyRect(rect);
    if (background) m_hBackDC = background;
    // The window gets a class of its own rather than the system list box; CS_DBLCLKS is needed for
    // WM_LBUTTONDBLCLK to arrive.
    return CWnd::Create(AfxRegisterWndClass(CS_DBLCLKS), u"", style | WS_CHILD, *rect, parent, id);
}

BOOL CUListCtrl::SetListCtrlInfo(const LISTCTRLINFO* plci) {
    if (!plci) {
        NKDbgPrintfW(u"CUListCtrl::SetListCtrlInfo( plci == NULL ) Error!!!\r\n");
        return FALSE;
    }
    // Copies the structure but not the skins it points to, so those must live as long as the list
    // draws with them.
    m_info = *plci;
    m_info.nRows = std::clamp(m_info.nRows, 0, LC_MAX_ROWS);
    return TRUE;
}

// Slot 0 is the normal font, 1 the selected row's and 2 the marked row's. A null normal font
// changes nothing; the other two fall back to it. The list doesn't delete the fonts.
void CUListCtrl::SetListFont(HFONT normal, HFONT selected, HFONT marked) {
    if (!normal) return;
    m_hFont[0] = normal;
    m_hFont[1] = selected ? selected : normal;
    m_hFont[2] = marked ? marked : normal;
}

// Returns the position that a sub-item's nImage refers to. A file image added before the window
// exists keeps a copied path for OnCreate to load; afterwards it is loaded at once. So bFromFile
// in a stored entry means that the path is still waiting.
int CUListCtrl::AddImage(const BTNIMAGEITEM* item) {
    if (!item) return -1;
    auto* it = new BTNIMAGEITEM(*item);
    if (it->bFromFile) {
        it->pEDC = nullptr;
        it->pszPath = item->pszPath ? DupText(item->pszPath) : nullptr;
        if (m_hWnd) {
            HDC dc = ::GetDC(m_hWnd);
            it->pEDC = LoadImageEDC(dc, it->pszPath);
            ::ReleaseDC(m_hWnd, dc);
            delete[] const_cast<WCHAR*>(it->pszPath);
            it->pszPath = nullptr;
            it->bFromFile = FALSE;
        }
    } else if (it->pEDC) {
        // Marks the surface as the caller's, so ReleaseList leaves it alone; the caller must keep
        // it alive.
        it->pEDC->m_nOwner = 0;
    }
    m_images.AddTail(it);
    return m_images.GetCount() - 1;
}

int CUListCtrl::InsertColumn(const LCCOLUMN* col, BOOL redraw) {
    if (!col) return -1;
    m_columns.AddTail(new LCCOLUMN(*col));
    int index = m_columns.GetCount() - 1;
    // One check column is remembered; a later one takes over from an earlier one.
    if (col->nType == LCT_CHECK || col->nType == LCT_CHECK2) m_nCheckCol = index;
    // Selecting the current index again is the usual way here to redraw. It also sends the parent
    // LBN_SELCHANGE although the selection hasn't changed.
    if (redraw) SetCurSel(m_nCurSel, 0, 0, TRUE);
    return index;
}

void CUListCtrl::DeleteAllColumns(BOOL redraw) {
    while (m_columns.GetCount() > 0) delete static_cast<LCCOLUMN*>(m_columns.RemoveHead());
    // Without a check column the check methods answer -1.
    m_nCheckCol = -1;
    if (redraw) SetCurSel(m_nCurSel, 0, 0, TRUE);
}

// Sub-item i is shown in column i. When adding many items, pass FALSE for redraw until the last,
// or the whole list is composed for each one.
int CUListCtrl::AddItem(const LCSUBITEM* items, int count, BOOL redraw) {
    if (!items || count < 1) return -1;
    auto* item = new CULCItem;
    item->SetSubItems(items, count);
    m_items.AddTail(item);
    if (redraw) SetCurSel(m_nCurSel, 0, 0, TRUE);
    return m_items.GetCount() - 1;
}

int CUListCtrl::DeleteItem(int index, BOOL redraw) {
    auto* item = static_cast<CULCItem*>(m_items.RemoveAt(index));
    if (!item) return -1;
    delete item;
    const int count = m_items.GetCount();
    // The mark belongs to an item, not a position: it goes with its item, or moves up by one when
    // an earlier item is deleted.
    if (m_nMark == index) m_nMark = -1;
    else if (m_nMark > index) --m_nMark;
    // The selection keeps its number, so deleting the selected item selects the one that follows.
    // Deleting the last of 5 items moves it from 4 to 3, and an emptied list ends at -1.
    if (m_nCurSel >= count) m_nCurSel = count - 1;
    // Avoids blank rows at the end: with 4 visible rows and first row 6, going from 10 items to 9
    // moves the first row to 5.
    m_nTop = std::max(0, std::min(m_nTop, count - VisibleRows()));
    if (redraw) SetCurSel(m_nCurSel, 0, 0, TRUE);
    return index;
}

void CUListCtrl::DeleteAllItems(BOOL redraw) {
    // The long-text slots point into the sub-items, so they are cleared before the items are
    // deleted.
    ClearLongText();
    while (m_items.GetCount() > 0) delete static_cast<CULCItem*>(m_items.RemoveHead());
    m_nTop = 0;
    m_nCurSel = -1;
    m_nMark = -1;
    if (redraw) SetCurSel(-1, 0, 0, TRUE);
}

// The returned text still belongs to the item or its supplier; don't free it or keep it past the
// item's deletion.
LPCWSTR CUListCtrl::GetItemText(int index, int sub) const {
    CULCItem* item = GetItem(index);
    if (!item || sub < 0 || sub >= item->m_nCount) return nullptr;
    return item->m_pSubItems[sub].pszText;
}

// Posted, not sent: the parent handles it after the current method has returned and must read the
// list's state at that time.
void CUListCtrl::Notify(UINT code) {
    HWND parent = ::GetParent(m_hWnd);
    if (parent && m_hWnd)
        ::PostMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

int CUListCtrl::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    HDC dc = ::GetDC(m_hWnd);
    // m_edcList holds the current picture, m_edcPrev the one before a scroll; the animations need
    // both at the same size.
    m_edcList.CreateEDC(dc, m_rcList.Width(), m_rcList.Height(), 16);
    m_edcPrev.CreateEDC(dc, m_rcList.Width(), m_rcList.Height(), 16);
    for (int i = 0; i < m_images.GetCount(); ++i) {
        auto* it = static_cast<BTNIMAGEITEM*>(m_images.GetDataAt(i));
        // Loads the images whose paths AddImage could only store, then clears the flag so
        // ReleaseList treats them as surfaces.
        if (!it->bFromFile) continue;
        it->pEDC = LoadImageEDC(dc, it->pszPath);
        delete[] const_cast<WCHAR*>(it->pszPath);
        it->pszPath = nullptr;
        it->bFromFile = FALSE;
    }
    // Without a selection skin there is no overlay, and the methods that draw the bar return
    // early. Draw mode 4 gets 32 bits per pixel, the other modes 16.
    if (m_info.pSelEDC)
        m_edcSel.CreateEDC(dc, m_info.rcSel.Width(), m_info.rcSel.Height(), m_info.nSelDrawMode == 4 ? 32 : 16);
    ::ReleaseDC(m_hWnd, dc);
    return 0;
}

void CUListCtrl::OnDestroy() {
    ReleaseList();
    CWnd::OnDestroy();
}

// Reached from both OnDestroy and the destructor, so it must bear repeated calls. Text strips go
// before the items they point into.
void CUListCtrl::ReleaseList() {
    if (m_hWnd) {
        KillTimer(kTimerLongDelay);
        KillTimer(kTimerLongStep);
    }
    ClearLongText();
    DeleteAllColumns(FALSE);
    DeleteAllItems(FALSE);
    while (m_images.GetCount() > 0) {
        auto* it = static_cast<BTNIMAGEITEM*>(m_images.RemoveHead());
        // An entry still waiting to load owns a path; a loaded one owns its surface only if
        // m_nOwner is 1.
        if (it->bFromFile) delete[] const_cast<WCHAR*>(it->pszPath);
        else if (it->pEDC && it->pEDC->m_nOwner == 1) ::DeleteEDC(it->pEDC);
        delete it;
    }
    m_edcList.DeleteEDC();
    m_edcSel.DeleteEDC();
    m_edcPrev.DeleteEDC();
}

// ---- drawing ----
void CUListCtrl::DrawSelBarSkin() {
    if (!m_edcSel.IsValid()) return;
    // The skin without focus is optional; if it is missing, the normal one serves both states.
    EDC* skin = (m_bFocus || !m_info.pSelEDCNoFocus) ? m_info.pSelEDC : m_info.pSelEDCNoFocus;
    if (!skin) return;
    // Wipes the texts and images of the previously selected row; DrawCell has to add the new ones
    // afterwards.
    m_edcSel.FillSolidRect(0);
    EGDILib::StretchBlt(m_edcSel.m_pEDC, 0, 0, m_edcSel.Width(), m_edcSel.Height(), skin, 0, 0, skin->rc.right,
                        skin->rc.bottom, SRCCOPY, m_info.nSkinStretch, m_info.nSkinBorder);
}

// The target is the window's DC, never m_edcList, so the stored picture stays free of the bar.
void CUListCtrl::DrawSelBar(HDC dc, int row) {
    if (!m_edcSel.IsValid() || row < 0 || row >= VisibleRows()) return;
    const int x = m_info.nSelX, y = m_info.rcRows[row].top;
    const int w = m_edcSel.Width(), h = m_edcSel.Height();
    const DWORD rop = SRCCOPY;
    const COLORREF key = kKeyColour;
    const BLENDFUNCTION blend = kLibBlend;
    switch (m_info.nSelDrawMode) {
    case DRAWMODE_BITBLT: DrawImage(dc, x, y, w, h, m_edcSel.m_hDC, 0, 0, w, h, 1, &rop); break;
    case DRAWMODE_STRETCH: DrawImage(dc, x, y, m_info.rcSel.Width(), m_info.rcSel.Height(), m_edcSel.m_hDC, 0, 0, w, h, 2, &rop); break;
    case DRAWMODE_TRANSPARENT: DrawImage(dc, x, y, w, h, m_edcSel.m_hDC, 0, 0, w, h, 3, &key); break;
    case DRAWMODE_ALPHA: DrawImage(dc, x, y, w, h, m_edcSel.m_hDC, 0, 0, w, h, 4, &blend); break;
    default: break;
    }
}

void CUListCtrl::DrawPosBar(int sel, int count, BOOL show) {
    if (m_info.rcPosBar.dwTag != 1 || !m_edcList.IsValid()) return;
    const RECT bar = *m_info.rcPosBar.GetRect();
    m_edcList.FillSolidRect(&bar, m_info.crTrack);
    // With no selection the bar shows just its track.
    if (sel >= 0 && count > 0) {
        const int listH = m_rcList.Height();
        // The last item fills the whole height: at 200 pixels and 5 items, index 2 gives 200 * 2 /
        // 4 = 100 and index 4 gives 200. A single item avoids the division by zero and gives 0.
        int h = count < 2 ? listH * sel : listH * sel / (count - 1);
        RECT filled{bar.left, bar.top, bar.right, std::min<LONG>(bar.bottom, bar.top + h)};
        if (h > 0) m_edcList.FillSolidRect(&filled, m_info.crBar);
    }
    if (show && m_hWnd) {
        HDC dc = ::GetDC(m_hWnd);
        ::BitBlt(dc, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, m_edcList.m_hDC, bar.left, bar.top,
                 SRCCOPY);
        ::ReleaseDC(m_hWnd, dc);
    }
}

// Draws one cell into the list picture and, for the selected item, a second time into the overlay,
// which will cover that row on the window. With overlayOnly the picture is left untouched and dc
// may be null.
void CUListCtrl::DrawCell(const LCCOLUMN& col, const LCSUBITEM& sub, int item, int row, HDC dc, bool overlayOnly) {
    const CERect& rr = m_info.rcRows[row];
    RECT cell{col.nLeft, rr.top, col.nRight, rr.bottom};
    const bool selected = item == m_nCurSel && m_edcSel.IsValid();
    const bool marked = item == m_nMark;
    // The overlay starts at nSelX, so with a column at 60 and nSelX 10 the cell begins at 50
    // inside it.
    const int ox = col.nLeft - m_info.nSelX;  // the cell's left inside the overlay
    HDC sel = m_edcSel.m_hDC;
    switch (col.nType) {
    case LCT_TEXT:
    case LCT_NUMBER: {
        WCHAR num[16];
        LPCWSTR text = sub.pszText ? sub.pszText : kEmpty;
        if (col.nType == LCT_NUMBER) {
            // Writes the one-based position with a dot. Digits come out last first and are then
            // reversed: item 11 gives v = 12, rev "21" and finally "12.".
            int n = 0, v = item + 1;
            WCHAR rev[12];
            do rev[n++] = static_cast<WCHAR>(u'0' + v % 10), v /= 10;
            while (v);
            for (int i = 0; i < n; ++i) num[i] = rev[n - 1 - i];
            num[n] = u'.';
            num[n + 1] = 0;
            text = num;
        }
        // The tag of rcSel decides whether the bar carries text, drawn in the selected font and
        // colour.
        if (selected && m_info.rcSel.dwTag == 1) {
            RECT rc{ox, 0, ox + m_edcSel.Width(), rr.Height()};
            rc.right = std::min<LONG>(rc.right, ox + (col.nRight - col.nLeft));
            HGDIOBJ old = m_hFont[1] ? ::SelectObject(sel, m_hFont[1]) : nullptr;
            ::SetBkMode(sel, TRANSPARENT);
            ::SetTextColor(sel, sub.crSelected);
            ::DrawTextW(sel, text, -1, &rc, sub.uFormat);
            if (old) ::SelectObject(sel, old);
        }
        if (overlayOnly) return;
        HFONT font = m_hFont[marked ? 2 : 0];
        // A sub-item's own font counts only for rows that are neither marked nor selected; the
        // marked font wins over both.
        if (!marked && item != m_nCurSel && sub.hFont) font = sub.hFont;
        HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, marked ? sub.crMarked : sub.crNormal);
        ::DrawTextW(dc, text, -1, &cell, sub.uFormat);
        if (old) ::SelectObject(dc, old);
        return;
    }
    case LCT_IMAGE:
    case LCT_CHECK:
    case LCT_CHECK2: {
        const bool check = col.nType != LCT_IMAGE;
        // A disabled check cell stays blank, so the row shows no box at all.
        if (check && sub.bDisabled) return;
        const char* what = check ? "DrawChk" : "DrawImg";
        if (m_images.GetCount() <= 0) {
            NKDbgPrintfW(u"CUListCtrl::%hs() ImageData Count <= 0 Error!!!\r\n", what);
            return;
        }
        // A negative image or frame number draws nothing; the option only decides whether that is
        // logged.
        if (sub.nImage < 0) {
            if (!hu::ui::UiOptions().listQuietNegativeImage) NKDbgPrintfW(u"CUListCtrl::%hs() nImage < 0 Error!!!\r\n", what);
            return;
        }
        if (sub.nValue < 0) {
            if (!hu::ui::UiOptions().listQuietNegativeImage) NKDbgPrintfW(u"CUListCtrl::%hs() nIndex < 0 Error!!!\r\n", what);
            return;
        }
        auto* it = static_cast<BTNIMAGEITEM*>(m_images.GetDataAt(sub.nImage));
        if (!it || !it->pEDC || !it->pEDC->m_hDC) return;
        // At least one frame, so the division below can't be by zero.
        const int frames = std::max(1, it->nFrames);
        const int iw = it->pEDC->rc.right, fh = it->pEDC->rc.bottom / frames;
        // Image cells carry no text, so their uFormat holds the draw mode instead; check cells
        // take the mode from the image entry.
        const int mode = check ? it->nDrawMode : static_cast<int>(sub.uFormat);
        RECT dst = cell;
        if (check && (mode == DRAWMODE_BITBLT || mode == DRAWMODE_ALPHA)) {
            // Centres the box at its natural size: a frame 26 wide in a cell 40 wide starts (40 -
            // 26) / 2 = 7 pixels in.
            dst.left = cell.left + ((cell.right - cell.left) - iw) / 2;
            dst.top = cell.top + ((cell.bottom - cell.top) - fh) / 2;
            dst.right = dst.left + iw;
            dst.bottom = dst.top + fh;
        } else if (!check && mode != DRAWMODE_STRETCH && mode != DRAWMODE_TRANSPARENT) {
            // Other image cells start at the top left and are cut to the frame's size; the stretch
            // and transparent modes fill the whole cell.
            dst.right = std::min<LONG>(dst.right, dst.left + iw);
            dst.bottom = std::min<LONG>(dst.bottom, dst.top + fh);
        }
        const DWORD rop = SRCCOPY;
        const COLORREF key = kKeyColour;
        const BLENDFUNCTION blend = kLibBlend;
        const void* param = mode == DRAWMODE_TRANSPARENT ? static_cast<const void*>(&key)
                            : mode == DRAWMODE_ALPHA     ? static_cast<const void*>(&blend)
                                                         : static_cast<const void*>(&rop);
        // Frames are stacked, so nValue picks one by its height: value 1 with frames 24 high
        // starts at 24. For check cells 0 is clear and 1 is checked.
        const int sy = sub.nValue * fh;
        auto draw = [&](HDC target, int dx, int dy) {
            DrawImage(target, dx, dy, dst.right - dst.left, dst.bottom - dst.top, it->pEDC->m_hDC, 0, sy, iw, fh, mode,
                      param);
        };
        if (!overlayOnly) draw(dc, dst.left, dst.top);
        // Moves the place from list to overlay coordinates, whose origin is nSelX and the row's
        // top.
        if (selected) draw(sel, dst.left - m_info.nSelX, dst.top - rr.top);
        return;
    }
    default:
        return;
    }
}

void CUListCtrl::DrawSubItems(int row, HDC dc) {
    const int index = m_nTop + row;
    CULCItem* item = GetItem(index);
    if (!item || row < 0 || row >= VisibleRows()) return;
    // An item may have fewer or more sub-items than there are columns; the surplus on either side
    // is ignored.
    for (int i = 0; i < item->m_nCount && i < m_columns.GetCount(); ++i)
        DrawCell(*Column(i), item->m_pSubItems[i], index, row, dc, false);
}

// Refreshes the bar without composing the other rows, for a new selection in view or a changed
// check mark.
void CUListCtrl::RedrawSelectedOverlay(BOOL toWindow) {
    const int row = m_nCurSel - m_nTop;
    if (!m_edcSel.IsValid() || row < 0 || row >= VisibleRows()) return;
    DrawSelBarSkin();
    if (CULCItem* item = GetItem(m_nCurSel))
        for (int i = 0; i < item->m_nCount && i < m_columns.GetCount(); ++i)
            DrawCell(*Column(i), item->m_pSubItems[i], m_nCurSel, row, nullptr, true);
    if (toWindow && m_hWnd) {
        HDC dc = ::GetDC(m_hWnd);
        ::BitBlt(dc, 0, m_info.rcRows[row].top, m_edcList.Width(), m_info.rcRows[row].Height(), m_edcList.m_hDC, 0,
                 m_info.rcRows[row].top, SRCCOPY);
        // The row was first restored from the clean picture; otherwise a translucent bar would be
        // blended over the former one and darken or mix with it.
        DrawSelBar(dc, row);
        ::ReleaseDC(m_hWnd, dc);
    }
}

void CUListCtrl::UpdateList(BOOL show, BOOL showSelection) {
    if (hu::ui::UiOptions().listUpdateAdjustsTop) {
        const int count = m_items.GetCount(), p = VisibleRows();
        // Optional correction of the first row. With 10 items and 4 rows, a first row of 8 goes
        // back to 6; and a selection exactly one row below the view, 6 with first row 2, moves the
        // first row to 3.
        if (p > 0 && count >= p) {
            if (count - m_nTop < p) m_nTop = count - p;
            if (m_nCurSel == m_nTop + std::min(p, count - m_nTop)) m_nTop = m_nCurSel - p + 1;
        }
    }
    if (!m_edcList.IsValid()) return;
    HDC dc = m_edcList.m_hDC;
    // The owner's background, taken at the list's place, wipes the previous rows before the new
    // ones are drawn.
    if (m_hBackDC)
        ::BitBlt(dc, 0, 0, m_edcList.Width(), m_edcList.Height(), m_hBackDC, m_rcList.left, m_rcList.top, SRCCOPY);
    const int count = m_items.GetCount();
    if (count > 0) {
        // Must come before the rows: DrawCell adds the selected row's contents to the overlay, and
        // the skin would paint over them.
        DrawSelBarSkin();
        const int rows = std::min(VisibleRows(), count - m_nTop);
        for (int r = 0; r < rows; ++r) DrawSubItems(r, dc);
    }
    DrawPosBar(m_nCurSel, count, FALSE);
    if (!m_hWnd) return;
    if (show) CopyToWindow();
    const int row = m_nCurSel - m_nTop;
    // Last step, since copying the picture to the window has just removed the old bar.
    if (showSelection && m_nCurSel >= 0 && row >= 0 && row < VisibleRows()) {
        HDC wdc = ::GetDC(m_hWnd);
        DrawSelBar(wdc, row);
        ::ReleaseDC(m_hWnd, wdc);
    }
}

void CUListCtrl::CopyToWindow() {
    HDC dc = ::GetDC(m_hWnd);
    ::BitBlt(dc, 0, 0, m_edcList.Width(), m_edcList.Height(), m_edcList.m_hDC, 0, 0, SRCCOPY);
    ::ReleaseDC(m_hWnd, dc);
}

// Slides the old picture out and the new row in, with m_edcPrev and m_edcList already holding the
// two states. It blocks the thread for about 120 ms, and the rightmost 4 pixels don't move.
void CUListCtrl::LineScroll(int direction) {
    const int rh = RowHeight(), V = VisibleRows(), W = m_edcList.Width() - 4, H = V * rh;
    if (rh <= 0 || !m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    for (int i = 1; i <= 8; ++i) {
        // The sine makes the slide slow down: with rows 40 high the offset is 6 after the first
        // step and 38 after the eighth. SetCurSel copies the full picture afterwards to close the
        // gap.
        int o = std::min(static_cast<int>(rh * std::sin(0.16 * i)), rh - 1);
        if (direction == LCD_LINEUP) {
            ::BitBlt(dc, 0, 0, W, o, m_edcList.m_hDC, 0, rh - o, SRCCOPY);
            ::BitBlt(dc, 0, o, W, H - o, m_edcPrev.m_hDC, 0, 0, SRCCOPY);
        } else {
            ::BitBlt(dc, 0, 0, W, H - o, m_edcPrev.m_hDC, 0, o, SRCCOPY);
            ::BitBlt(dc, 0, H - o, W, o, m_edcList.m_hDC, 0, (V - 1) * rh, SRCCOPY);
        }
        ::Sleep(15);
    }
    ::ReleaseDC(m_hWnd, dc);
}

// Like LineScroll but over the rows really moved, which can be fewer than a page near the ends of
// the list. Its 18 steps take about 450 ms.
void CUListCtrl::PageScroll(int direction, int rows) {
    const int rh = RowHeight(), V = VisibleRows(), W = m_edcList.Width() - 4, H = V * rh, P = rh * rows;
    if (P <= 0 || !m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    for (int i = 1; i <= 18; ++i) {
        // The last angle is about 1.516, close to a quarter turn, so the final offset almost
        // reaches P; for P = 160 it is 159.
        int o = std::min(static_cast<int>(P * std::sin(0.08421052631578947 * i)), P - 1);
        if (direction == LCD_PAGEUP) {
            ::BitBlt(dc, 0, 0, W, o, m_edcList.m_hDC, 0, P - o, SRCCOPY);
            ::BitBlt(dc, 0, o, W, H - o, m_edcPrev.m_hDC, 0, 0, SRCCOPY);
        } else {
            ::BitBlt(dc, 0, 0, W, H - o, m_edcPrev.m_hDC, 0, o, SRCCOPY);
            ::BitBlt(dc, 0, H - o, W, o, m_edcList.m_hDC, 0, (V - rows) * rh, SRCCOPY);
        }
        ::Sleep(25);
    }
    ::ReleaseDC(m_hWnd, dc);
}

// The one place where the selection changes. The index is cut to the range -1 to count - 1, and
// the value really used is returned. The direction chooses how far the view moves and which
// animation runs; 0 means a direct jump.
int CUListCtrl::SetCurSel(int index, int direction, BOOL partial, BOOL notify) {
    (void)partial;  // partial and full redraws compose the same picture
    if (m_hWnd) {
        // Timers and strips belong to the old selection and view; they are stopped before anything
        // is redrawn.
        KillTimer(kTimerLongDelay);
        KillTimer(kTimerLongStep);
    }
    ClearLongText();
    const int count = m_items.GetCount(), V = VisibleRows();
    if (index >= count) index = count - 1;
    if (index < -1) index = -1;
    if (count == 0) {
        m_nCurSel = -1;
        m_nTop = 0;
        UpdateList(TRUE, FALSE);
    } else if (index == m_nCurSel || index < 0) {
        // Same index or no selection: recompose everything, but leave the first row as it is.
        m_nCurSel = index;
        UpdateList(TRUE, TRUE);
    } else {
        const int oldTop = m_nTop;
        int top = m_nTop;
        if (V > 0 && (index < top || index >= top + V)) {
            switch (direction) {
            case LCD_LINEUP: top -= 1; break;
            case LCD_PAGEUP: top -= V; break;
            case LCD_PAGEDOWN: top += V; break;
            case LCD_LINEDOWN: top += 1; break;
            // A direct jump shows the page that contains the item: index 11 with 4 rows gives 11 /
            // 4 * 4 = 8.
            default: top = (index / V) * V; break;
            }
            // Limits the first row to a full last page, then makes sure the item is in view. With
            // 4 rows from 0, a line-down to index 6 first gives 1, which is not enough, and then 6
            // - 4 + 1 = 3.
            top = std::clamp(top, 0, std::max(0, count - V));
            if (index < top) top = index;
            if (index >= top + V) top = index - V + 1;
        }
        m_nCurSel = index;
        if (top == oldTop) {
            // Copies the picture without a bar, which removes the old one, before the new bar is
            // drawn.
            UpdateList(TRUE, FALSE);
            RedrawSelectedOverlay(TRUE);
        } else {
            // The old picture has to be saved here, before UpdateList composes the new one over
            // it.
            if (m_edcPrev.IsValid() && m_edcList.IsValid())
                ::BitBlt(m_edcPrev.m_hDC, 0, 0, m_edcPrev.Width(), m_edcPrev.Height(), m_edcList.m_hDC, 0, 0, SRCCOPY);
            m_nTop = top;
            UpdateList(FALSE, FALSE);
            m_nAnimDir = direction;
            // Runs with the new picture composed but not yet shown; other directions skip straight
            // to the copy below.
            if (direction == LCD_LINEUP || direction == LCD_LINEDOWN) LineScroll(direction);
            else if (direction == LCD_PAGEUP || direction == LCD_PAGEDOWN) PageScroll(direction, std::abs(top - oldTop));
            if (m_hWnd) {
                CopyToWindow();
                RedrawSelectedOverlay(TRUE);
            }
        }
    }
    // Needs the final selection and first row, because it stores the cells' places in the window.
    CheckSelScroll();
    if (notify) Notify(LBN_SELCHANGE);
    // Texts start to move half a second after the selection settles; each new call begins the wait
    // again.
    if (m_info.nLongText == 1 && m_nLongCount > 0 && m_hWnd) m_timerDelay = SetTimer(kTimerLongDelay, 500);
    return index;
}

// A step past either end is refused with -1 rather than shortened, unlike in PageUp and PageDown.
int CUListCtrl::MoveSelUp(int n) {
    if (m_nCurSel - n < 0 || m_nCurSel - n >= GetCount()) return -1;
    return SetCurSel(m_nCurSel - n, LCD_LINEUP, TRUE, TRUE);
}

int CUListCtrl::MoveSelDown(int n) {
    if (m_nCurSel + n < 0 || m_nCurSel + n >= GetCount()) return -1;
    return SetCurSel(m_nCurSel + n, LCD_LINEDOWN, TRUE, TRUE);
}

int CUListCtrl::PageUp(int n) {
    if (GetCount() == 0 || m_nCurSel <= 0) return -1;
    // 0 means one screenful. The target is cut at the first item, so index 2 with 4 rows goes to
    // 0.
    if (n == 0) n = VisibleRows();
    return SetCurSel(std::max(0, m_nCurSel - n), LCD_PAGEUP, FALSE, TRUE);
}

int CUListCtrl::PageDown(int n) {
    // Cut at the last item: from 7 with 4 rows and 10 items the target is 9, not 11. On the last
    // item it answers -1 and sends nothing.
    const int last = GetCount() - 1;
    if (last < 0 || m_nCurSel >= last) return -1;
    if (n == 0) n = VisibleRows();
    return SetCurSel(std::min(last, m_nCurSel + n), LCD_PAGEDOWN, FALSE, TRUE);
}

int CUListCtrl::MoveItemUp() {
    const int s = m_nCurSel;
    if (GetCount() < 2 || s < 1 || s >= GetCount()) return 0;
    // The mark travels with its item: whichever of the two neighbours carries it, its index
    // changes with the swap.
    if (m_nMark == s - 1) m_nMark = s;
    else if (m_nMark == s) m_nMark = s - 1;
    m_items.SwapAt(s - 1, s);
    m_nCurSel = -1;  // force a redraw of both rows
    SetCurSel(s - 1, LCD_LINEUP, TRUE, TRUE);
    return 1;
}

int CUListCtrl::MoveItemDown() {
    const int s = m_nCurSel;
    // Needs a following item to swap with, so the last one can't move; 0 reports that nothing
    // changed.
    if (GetCount() < 2 || s < 0 || s >= GetCount() - 1) return 0;
    if (m_nMark == s + 1) m_nMark = s;
    else if (m_nMark == s) m_nMark = s + 1;
    m_items.SwapAt(s, s + 1);
    m_nCurSel = -1;
    SetCurSel(s + 1, LCD_LINEDOWN, TRUE, TRUE);
    return 1;
}

int CUListCtrl::SetMarkItem(int index, BOOL show) {
    if (index < 0 || index >= GetCount()) {
        // An index out of range clears the mark but doesn't redraw; the old highlight stays until
        // the next update.
        m_nMark = -1;
        return -1;
    }
    m_nMark = index;
    // In view, the redraw goes through SetCurSel so that the strips for long texts are rebuilt
    // too, without notifying the parent.
    if (index >= m_nTop && index < m_nTop + VisibleRows()) SetCurSel(m_nCurSel, 0, 0, FALSE);
    else UpdateList(show, TRUE);
    return m_nMark;
}

int CUListCtrl::SetCheckState(int index, int mode, BOOL redraw) {
    if (m_nCheckCol < 0) return -1;
    CULCItem* item = GetItem(index);
    if (!item) return 0;
    if (m_nCheckCol >= item->m_nCount) return -1;
    LCSUBITEM& sub = item->m_pSubItems[m_nCheckCol];
    if (sub.bDisabled) return -1;
    // Mode 0 clears, 1 sets and any other value toggles.
    sub.nValue = mode == 0 ? 0 : mode == 1 ? 1 : (sub.nValue == 1 ? 0 : 1);
    // Refreshes the overlay alone. The list picture still shows the old box until UpdateList runs,
    // which SetCheck and OnLButtonDown see to.
    if (index == m_nCurSel) RedrawSelectedOverlay(redraw);
    return index;
}

int CUListCtrl::SetCheck(int index, int check, BOOL redraw) {
    // Tests the item here because SetCheckState answers 0 for a missing one, which can't be told
    // from index 0.
    if (m_nCheckCol < 0 || !GetItem(index) || (check != 0 && check != 1)) return -1;
    if (SetCheckState(index, check, FALSE) < 0) return -1;
    if (redraw == 1) UpdateList(TRUE, TRUE);
    return check;
}

// -1 means that there is no such check cell; any stored value other than 1 counts as unchecked.
int CUListCtrl::GetCheck(int index) const {
    CULCItem* item = GetItem(index);
    if (m_nCheckCol < 0 || !item || m_nCheckCol >= item->m_nCount) return -1;
    return item->m_pSubItems[m_nCheckCol].nValue == 1 ? 1 : 0;
}

// Appends a newly allocated int for each checked index, which the caller must delete. The result
// is the length of the list, including entries it held before the call.
int CUListCtrl::GetCheckedItems(CEPList* out) const {
    if (m_nCheckCol < 0 || !out || GetCount() == 0) return -1;
    for (int i = 0; i < GetCount(); ++i)
        if (GetCheck(i) == 1) out->AddTail(new int(i));
    return out->GetCount();
}

// ---- long texts ----
void CUListCtrl::ClearLongText() {
    // The slots point into items, so this must run before items are deleted.
    for (auto& lt : m_long) {
        lt.strip.DeleteEDC();
        lt.active = false;
        lt.sub = nullptr;
        lt.offset = lt.hold = 0;
    }
    m_nLongCount = 0;
}

// Renders the whole text into one wide strip that LongTextStep shows piece by piece. Kind 1 is the
// selected row, kind 2 the marked one; false means that nothing has to scroll or no strip could be
// made.
bool CUListCtrl::MakeLongTextImage(LongText& lt, int kind) {
    if (!lt.sub || !lt.sub->pszText || !m_edcList.IsValid()) return false;
    HDC dc = m_edcList.m_hDC;
    HFONT font = m_hFont[kind == 1 ? 1 : 2];
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    SIZE sz{};
    int len = 0;
    while (lt.sub->pszText[len]) ++len;
    ::GetTextExtentExPointW(dc, lt.sub->pszText, len, 0, nullptr, nullptr, &sz);
    if (old) ::SelectObject(dc, old);
    const int cw = lt.cell.Width(), ch = lt.cell.Height();
    // A text that fits needs no strip. One of 180 pixels in a cell of 120 gets a strip 180 wide,
    // with offsets up to 60.
    if (sz.cx <= cw || ch <= 0) return false;
    const bool a32 = kind == 1 && m_info.nSelDrawMode == 4;
    if (!lt.strip.CreateEDC(dc, sz.cx, ch, a32 ? 32 : 16)) return false;
    if (kind == 1 && m_info.pSelEDC) {
        // The strip replaces the cell on the window, so it needs the matching ground: the bar's
        // skin for the selected row, else the owner's background stretched to the strip's width.
        EDC* skin = (m_bFocus || !m_info.pSelEDCNoFocus) ? m_info.pSelEDC : m_info.pSelEDCNoFocus;
        EGDILib::StretchBlt(lt.strip.m_pEDC, 0, 0, sz.cx, ch, skin, 0, 0, skin->rc.right, skin->rc.bottom, SRCCOPY,
                            m_info.nSkinStretch, m_info.nSkinBorder);
    } else if (m_hBackDC) {
        ::StretchBlt(lt.strip.m_hDC, 0, 0, sz.cx, ch, m_hBackDC, m_rcList.left + lt.cell.left, m_rcList.top + lt.cell.top,
                     cw, ch, SRCCOPY);
    }
    HGDIOBJ o2 = font ? ::SelectObject(lt.strip.m_hDC, font) : nullptr;
    ::SetBkMode(lt.strip.m_hDC, TRANSPARENT);
    ::SetTextColor(lt.strip.m_hDC, kind == 1 ? lt.sub->crSelected : lt.sub->crMarked);
    // The text fills the strip exactly, so centring and right alignment are dropped and offset 0
    // shows its beginning.
    RECT rc{0, 0, sz.cx, ch};
    ::DrawTextW(lt.strip.m_hDC, lt.sub->pszText, -1, &rc, lt.sub->uFormat & ~static_cast<UINT>(DT_CENTER | DT_RIGHT));
    if (o2) ::SelectObject(lt.strip.m_hDC, o2);
    lt.active = true;
    return true;
}

void CUListCtrl::CheckSelScroll() {
    if (m_info.nLongText == 0) return;
    // Slot 0 serves the selection and slot 1 the mark, unless both are the same item, which then
    // scrolls as selected.
    const int targets[2] = {m_nCurSel, m_nMark != m_nCurSel ? m_nMark : -1};
    for (int k = 0; k < 2; ++k) {
        const int index = targets[k], row = index - m_nTop;
        CULCItem* item = GetItem(index);
        if (!item || row < 0 || row >= VisibleRows()) continue;
        for (int i = 0; i < item->m_nCount && i < m_columns.GetCount(); ++i) {
            const LCCOLUMN* col = Column(i);
            if (col->nType != LCT_TEXT || col->bLongText != 1) continue;
            LongText& lt = m_long[k];
            lt.cell.SetRect(col->nLeft, m_info.rcRows[row].top, col->nRight, m_info.rcRows[row].bottom);
            // Records the kind, so that LongTextStep can tell the marked row's strip from the
            // selected one's.
            lt.cell.dwTag = static_cast<DWORD>(k + 1);
            lt.sub = &item->m_pSubItems[i];
            lt.offset = lt.hold = 0;
            if (MakeLongTextImage(lt, k + 1)) ++m_nLongCount;
            // One text per row: the first long-text column is taken even if its text turns out to
            // fit.
            break;
        }
    }
}

// Moves each active strip by one pixel and draws straight to the window, so any redraw from
// m_edcList wipes it.
void CUListCtrl::LongTextStep() {
    if (!m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    for (auto& lt : m_long) {
        if (!lt.active) continue;
        const int end = lt.strip.Width() - lt.cell.Width();
        // Pauses at both ends. With end 60, offset 1 sets hold to 8: seven ticks are skipped and
        // the eighth moves on to 2. After the pause at 60 the offset goes through -1 to 0 and
        // starts over.
        if (lt.hold > 0) {
            if (--lt.hold > 0) continue;
            if (lt.offset >= end) lt.offset = -1;  // restart at 0 below
        }
        ++lt.offset;
        // The marked row's strip leaves out one pixel at the top and bottom, so whatever is drawn
        // there stays.
        const int inset = lt.cell.dwTag == 2 ? 1 : 0;
        ::BitBlt(dc, lt.cell.left, lt.cell.top + inset, lt.cell.Width(), lt.cell.Height() - 2 * inset, lt.strip.m_hDC,
                 lt.offset, inset, SRCCOPY);
        if (lt.offset == 1 || lt.offset >= end) lt.hold = 8;
    }
    ::ReleaseDC(m_hWnd, dc);
}

void CUListCtrl::OnTimer(UINT_PTR id) {
    if (id == kTimerLongDelay) {
        // The delay timer fires once and hands over to the repeating one, which moves the text
        // every 150 ms.
        KillTimer(kTimerLongDelay);
        m_timerStep = SetTimer(kTimerLongStep, 150);
    } else if (id == kTimerLongStep) {
        LongTextStep();
    } else {
        CWnd::OnTimer(id);
    }
}

// ---- window messages ----
void CUListCtrl::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcList.IsValid()) {
        ::BitBlt(dc, 0, 0, m_edcList.Width(), m_edcList.Height(), m_edcList.m_hDC, 0, 0, SRCCOPY);
        // The picture has no bar, so it is added again after each copy.
        const int row = m_nCurSel - m_nTop;
        if (m_nCurSel >= 0 && row >= 0 && row < VisibleRows()) DrawSelBar(dc, row);
    }
    ::EndPaint(m_hWnd, &ps);
}

BOOL CUListCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

int CUListCtrl::RowAt(CPoint pt) const {
    for (int r = 0; r < VisibleRows(); ++r) {
        const CERect& rc = m_info.rcRows[r];
        // The bottom edge belongs to the next row, and rows below the last item give -1. Only y is
        // tested.
        if (pt.y >= rc.top && pt.y < rc.bottom && m_nTop + r < GetCount()) return m_nTop + r;
    }
    return -1;
}

void CUListCtrl::OnLButtonDown(UINT, CPoint pt) {
    const int index = RowAt(pt);
    if (index >= 0) {
        // The row is selected first, so the check toggled below is on the selected item and its
        // overlay is refreshed as well.
        SetCurSel(index, 0, 0, TRUE);
        if (const LCCOLUMN* col = m_nCheckCol >= 0 ? Column(m_nCheckCol) : nullptr)
            if (pt.x >= col->nLeft && pt.x < col->nRight && SetCheckState(index, 2, TRUE) >= 0) UpdateList(TRUE, TRUE);
    }
    // If the focus arrives with this call, OnSetFocus selects the same row again and the parent
    // gets another LBN_SELCHANGE.
    SetFocus();
}

void CUListCtrl::OnMouseMove(UINT flags, CPoint pt) {
    if (!(flags & MK_LBUTTON)) return;
    const int index = RowAt(pt);
    // Dragging moves the selection; the comparison avoids a redraw and a message for movement
    // within one row.
    if (index >= 0 && index != m_nCurSel) SetCurSel(index, 0, 0, TRUE);
}

void CUListCtrl::OnLButtonDblClk(UINT, CPoint pt) {
    // Only remembered here; the parent is told when the button is released.
    if (RowAt(pt) >= 0) m_bDblClk = TRUE;
}

void CUListCtrl::OnLButtonUp(UINT, CPoint pt) {
    // Three ways to report a choice, all as LBN_DBLCLK: mode 2, if the option allows it, on any
    // release inside the window, even below the last item; mode 1 on a single click on a row;
    // other modes on a double click.
    if (m_info.nClickMode == 2 && hu::ui::UiOptions().listClickMode2) {
        m_bDblClk = FALSE;
        RECT rc;
        GetClientRect(&rc);
        if (pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom) Notify(LBN_DBLCLK);
        return;
    }
    if (RowAt(pt) < 0) return;
    if (m_bDblClk) {
        m_bDblClk = FALSE;
        if (m_info.nClickMode != 1) Notify(LBN_DBLCLK);
    } else if (m_info.nClickMode == 1) {
        Notify(LBN_DBLCLK);
    }
}

void CUListCtrl::OnSetFocus(CWnd* oldWnd) {
    CWnd::OnSetFocus(oldWnd);
    // Set before the redraw, because the bar's skin depends on it. The parent gets LBN_SELCHANGE
    // first, then LBN_SETFOCUS.
    m_bFocus = TRUE;
    SetCurSel(m_nCurSel, 0, 0, TRUE);
    Notify(LBN_SETFOCUS);
}

void CUListCtrl::OnKillFocus(CWnd* newWnd) {
    CWnd::OnKillFocus(newWnd);
    // Same order as on gaining focus: the flag first, so the redraw picks the skin for a list
    // without focus.
    m_bFocus = FALSE;
    SetCurSel(m_nCurSel, 0, 0, TRUE);
    Notify(LBN_KILLFOCUS);
}
