// The "EDIT" class: single- and multi-line text boxes (multi-line text wraps at the box's width
// unless ES_AUTOHSCROLL), password and number boxes, a text limit, and the notifications
// EN_SETFOCUS, EN_KILLFOCUS, EN_UPDATE, EN_CHANGE and EN_MAXTEXT. The control's own buffer holds
// the text; the window's title follows it for other programs, except a password box's: its text
// never leaves this program (no title at the server, and WM_GETTEXT, WM_GETTEXTLENGTH and EM_GETLINE
// from another program answer nothing).
#include <string>
#include <vector>

#include "platform/afx/afxctl.h"
#include "platform/afx/ctlcommon.h"
#include "platform/core/threads.h"
#include "platform/windowing/system.h"

namespace {
// Edits one UTF-16 string per window, with the selection kept as two indices into it. Typing,
// deleting and EM_REPLACESEL go through Replace, which filters the new text, applies the limit,
// moves the caret and calls Changed to update the title, repaint and notify the parent. Display
// lines are not stored: Lines works them out from the text, font and box width each time painting,
// hit-testing, keys or the EM_ line messages need them. Code that shortens the text must also
// bring anchor and caret back within it, because they are used as indices without a check.
constexpr int kMargin = 2;
constexpr UINT kDefaultLimit = 30000;

// A slice of Edit::text. Line breaks, and the space at which a line was wrapped, belong to no
// line: "ab\r\ncd" gives {0, 2} and {4, 2}.
struct Line {
    int start, len;
};

struct Edit {
    std::u16string text;
    // Either one may be the larger, so code that needs a range takes their min and max. Equal
    // values mean no selection.
    int anchor = 0, caret = 0;  // the selection runs between them
    // Counted in UTF-16 units and applied by Replace alone; WM_SETTEXT and the creation text may
    // exceed it.
    UINT limit = kDefaultLimit;
    bool modified = false, focused = false;
    TCHAR password = 0;
    HFONT font = nullptr;
    // First display line shown in a multi-line box. Paint moves it to keep the caret in view, and
    // HitTest adds it back.
    int topLine = 0;
    // Pixels by which a single-line box is scrolled to the left; Paint and HitTest must both apply
    // it.
    int scrollX = 0;
};
afx_ctl::StateMap<Edit> gEdits;

DWORD Style(HWND h) { return static_cast<DWORD>(::GetWindowLongW(h, GWL_STYLE)); }
bool Multi(HWND h) { return (Style(h) & ES_MULTILINE) != 0; }

// A DC for measuring with the control's font; released by the destructor.
struct Measure {
    HDC dc;
    HGDIOBJ old = nullptr;
    // Uses a memory DC of its own, so text can be measured outside WM_PAINT too. Without a font
    // from WM_SETFONT the DC's default font is measured.
    explicit Measure(Edit* e) : dc(::CreateCompatibleDC(nullptr)) {
        if (dc && e->font) old = ::SelectObject(dc, e->font);
    }
    ~Measure() {
        if (!dc) return;
        // The font belongs to whoever sent WM_SETFONT, so it is taken out of the DC before the DC
        // goes.
        if (old) ::SelectObject(dc, old);
        ::DeleteDC(dc);
    }
    int Width(const char16_t* s, int n) const {
        SIZE sz{0, 0};
        if (dc && n > 0) ::GetTextExtentPoint32W(dc, s, n, &sz);
        return sz.cx;
    }
    int Height() const {
        TEXTMETRICW tm{};
        // The fallback of 16 also keeps the height above zero, since Paint and HitTest divide by
        // it.
        return dc && ::GetTextMetricsW(dc, &tm) && tm.tmHeight > 0 ? tm.tmHeight : 16;
    }
    // Gives how many leading characters of s fit in width pixels. If measuring fails it answers n,
    // so Lines does not wrap.
    int Fit(const char16_t* s, int n, int width) const {
        int fit = 0;
        SIZE sz{};
        if (!dc || !::GetTextExtentExPointW(dc, s, n, width, &fit, nullptr, &sz)) return n;
        return fit;
    }
};

// Either the style or a character set later with EM_SETPASSWORDCHAR is enough, so clearing the
// character does not reveal the text of an ES_PASSWORD box.
bool Secret(HWND h, const Edit* e) { return (Style(h) & ES_PASSWORD) || e->password; }

// A password box's text is asked for by another program.
bool AskedFromOutside(HWND h, const Edit* e) {
    return Secret(h, e) && wce::GetMessageSenderProcessId() != ::GetCurrentProcessId();
}

// The result has the same length as the text, so indices from Lines and the caret fit both
// strings.
std::u16string Shown(HWND h, const Edit* e) {
    if (!Secret(h, e)) return e->text;
    return std::u16string(e->text.size(), e->password ? e->password : u'*');
}

// The display lines: hard lines split at CR LF (or LF), wrapped at the width unless ES_AUTOHSCROLL.
std::vector<Line> Lines(HWND h, Edit* e) {
    std::vector<Line> out;
    const std::u16string& t = e->text;
    // A single-line box is one line holding the whole text, with no search for breaks.
    if (!Multi(h)) {
        out.push_back({0, static_cast<int>(t.size())});
        return out;
    }
    RECT rc;
    ::GetClientRect(h, &rc);
    int width = rc.right - rc.left - 2 * kMargin;
    // A box no wider than its margins leaves no room to wrap in, so its hard lines stay whole.
    bool wrap = !(Style(h) & ES_AUTOHSCROLL) && width > 0;
    Measure m(e);
    int n = static_cast<int>(t.size());
    int pos = 0;
    for (;;) {
        int end = pos;
        while (end < n && t[end] != u'\n' && t[end] != u'\r') ++end;
        // Wrap the hard line [pos, end).
        int p = pos;
        // The body runs at least once, so an empty hard line still gives a display line.
        do {
            int rest = end - p;
            // At least one character is taken even when none fits; otherwise p would not advance
            // and the loop would not end.
            int fit = wrap ? std::max(1, m.Fit(t.data() + p, rest, width)) : rest;
            if (fit >= rest) {
                out.push_back({p, rest});
                p = end;
                break;
            }
            int brk = -1;
            // Starts at the first character that does not fit, as a space there needs no room. For
            // "hello world" with 7 characters fitting, k goes 7, 6, 5 and finds the space at 5:
            // the line is {0, 5} and the next starts at 6. Since fit < rest, p + fit is a valid
            // index.
            for (int k = p + fit; k > p; --k)
                if (t[k] == u' ') {
                    brk = k;
                    break;
                }
            if (brk > p) {
                out.push_back({p, brk - p});
                p = brk + 1;
            } else {
                // A word longer than the line is cut where the room ends, and no character is
                // dropped.
                out.push_back({p, fit});
                p += fit;
            }
        } while (p < end);
        if (end >= n) break;
        // CR LF counts as one break, as does a CR or LF alone.
        pos = end + ((t[end] == u'\r' && end + 1 < n && t[end + 1] == u'\n') ? 2 : 1);
        // Text that ends in a break gets an empty last line for the caret to stand on: "ab\r\n"
        // gives {0, 2} and {4, 0}.
        if (pos >= n) {
            out.push_back({n, 0});
            break;
        }
    }
    if (out.empty()) out.push_back({0, 0});
    return out;
}

int LineOf(const std::vector<Line>& lines, int index) {
    for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i)
        if (index >= lines[i].start) return i;
    return 0;
}

// The title other programs read: the text, or nothing at all for a password box.
void SyncTitle(HWND h, Edit* e) {
    // Privacy is set before the text is handed over. The text goes straight to DefWindowProcW,
    // because a WM_SETTEXT sent to the box would reset the caret and come back here.
    wce::wm::KeepWindowTextPrivate(h, Secret(h, e));
    ::DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e->text.c_str()));
}

void Changed(HWND h, Edit* e, bool user) {
    if (user) e->modified = true;
    SyncTitle(h, e);
    ::InvalidateRect(h, nullptr, TRUE);
    afx_ctl::Notify(h, EN_UPDATE);
    afx_ctl::Notify(h, EN_CHANGE);
}

// Replaces the selection with s (as typed or pasted); false when nothing could be inserted.
bool Replace(HWND h, Edit* e, std::u16string s, bool user) {
    DWORD style = Style(h);
    // Line breaks are dropped before the limit is applied, so they use up no room: "a\r\nb" is
    // inserted as "ab".
    if (!Multi(h)) std::erase_if(s, [](char16_t c) { return c == u'\r' || c == u'\n'; });
    for (auto& c : s) {
        if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    int a = std::min(e->anchor, e->caret), b = std::max(e->anchor, e->caret);
    // keep counts the characters outside the selection. With 9 characters, 2 selected and a limit
    // of 10, keep is 7 and room is 3, so only the first 3 of 5 new characters go in.
    std::size_t keep = e->text.size() - static_cast<std::size_t>(b - a);
    // The text can already be longer than the limit, and an unsigned subtraction would then wrap
    // to a huge room.
    std::size_t room = e->limit > keep ? e->limit - keep : 0;
    bool truncated = s.size() > room;
    if (truncated) s.resize(room);
    // An empty s with a selection goes on, as that is how Backspace and Delete remove text.
    // Without a selection nothing would change, so no change is reported.
    if (s.empty() && a == b) {
        if (truncated) afx_ctl::Notify(h, EN_MAXTEXT);
        return false;
    }
    e->text.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), s);
    // Text and caret are final before Changed runs, because the parent may read them back while it
    // handles the notifications.
    e->anchor = e->caret = a + static_cast<int>(s.size());
    Changed(h, e, user);
    if (truncated) afx_ctl::Notify(h, EN_MAXTEXT);
    return true;
}

void Backspace(HWND h, Edit* e) {
    if (e->anchor == e->caret) {
        if (e->caret == 0) return;
        int from = e->caret - 1;
        // A CR LF goes as a pair. In "ab\r\n" with the caret at 4, from is first 3, the LF, and
        // then 2, so both are selected for Replace to remove.
        if (from > 0 && e->text[from] == u'\n' && e->text[from - 1] == u'\r') --from;
        e->anchor = from;
    }
    Replace(h, e, u"", true);
}

void Delete(HWND h, Edit* e) {
    if (e->anchor == e->caret) {
        int n = static_cast<int>(e->text.size());
        if (e->caret >= n) return;
        int to = e->caret + 1;
        // Forward deletion also takes CR LF as a pair, so no half of a break stays behind.
        if (e->text[e->caret] == u'\r' && to < n && e->text[to] == u'\n') ++to;
        e->anchor = to;
    }
    Replace(h, e, u"", true);
}

void Char(HWND h, Edit* e, WPARAM ch) {
    DWORD style = Style(h);
    if (ch == VK_BACK) {
        if (!(style & ES_READONLY)) Backspace(h, e);
        return;
    }
    if (style & ES_READONLY) return;
    if (ch == u'\r' || ch == u'\n') {
        if (Multi(h)) Replace(h, e, u"\r\n", true);
        return;
    }
    // Control characters, such as the 0x03 that Ctrl+C produces, arrive as WM_CHAR too and must
    // not enter the text.
    if (ch < 0x20 || ch == 0x7F) return;
    if ((style & ES_NUMBER) && (ch < u'0' || ch > u'9')) {
        ::MessageBeep(0);
        return;
    }
    Replace(h, e, std::u16string(1, static_cast<char16_t>(ch)), true);
}

void Key(HWND h, Edit* e, WPARAM vk) {
    int n = static_cast<int>(e->text.size());
    auto lines = Lines(h, e);
    int li = LineOf(lines, e->caret);
    int col = e->caret - lines[li].start;
    switch (vk) {
        case VK_LEFT:
            if (e->caret > 0) --e->caret;
            // The caret must not rest between CR and LF. In "ab\r\ncd", Left from 4 goes to 3 and
            // on to 2, and Right from 2 goes to 3 and on to 4.
            if (e->caret > 0 && e->text[e->caret] == u'\n' && e->text[e->caret - 1] == u'\r') --e->caret;
            break;
        case VK_RIGHT:
            if (e->caret < n) ++e->caret;
            if (e->caret < n && e->text[e->caret] == u'\n' && e->text[e->caret - 1] == u'\r') ++e->caret;
            break;
        case VK_HOME: e->caret = lines[li].start; break;
        case VK_END: e->caret = lines[li].start + lines[li].len; break;
        case VK_UP:
            // The column counts characters, not pixels, and is cut to the target line: column 7
            // above a line of 3 characters lands at its end.
            if (li > 0) e->caret = lines[li - 1].start + std::min(col, lines[li - 1].len);
            break;
        case VK_DOWN:
            if (li + 1 < static_cast<int>(lines.size())) e->caret = lines[li + 1].start + std::min(col, lines[li + 1].len);
            break;
        case VK_DELETE:
            if (!(Style(h) & ES_READONLY)) Delete(h, e);
            // Returns here because Replace has already placed the caret and asked for a repaint.
            return;
        default: return;
    }
    // Moving the caret drops the selection.
    e->anchor = e->caret;
    ::InvalidateRect(h, nullptr, TRUE);
}

void Paint(HWND h, Edit* e) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(h, &ps);
    if (!dc) return;
    RECT rc;
    ::GetClientRect(h, &rc);
    DWORD style = Style(h);
    bool grey = (style & ES_READONLY) || !::IsWindowEnabled(h);
    ::SetTextColor(dc, ::IsWindowEnabled(h) ? RGB(0, 0, 0) : RGB(128, 128, 128));
    ::SetBkColor(dc, RGB(255, 255, 255));
    ::SetBkMode(dc, TRANSPARENT);
    // Asked after the default colours are set, so that colours the parent puts on the DC replace
    // them. A read-only or disabled box asks as a static control does.
    HBRUSH bg = afx_ctl::ParentBrush(h, dc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                     ::GetSysColorBrush(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    ::FillRect(dc, &rc, bg);
    if (e->font) ::SelectObject(dc, e->font);
    Measure m(e);
    int lh = m.Height();
    std::u16string shown = Shown(h, e);
    auto lines = Lines(h, e);
    int caretLine = LineOf(lines, e->caret);
    int width = rc.right - rc.left - 2 * kMargin;
    if (!Multi(h)) {
        int cx = m.Width(shown.data(), e->caret);
        // Scrolls just far enough to show the caret: with width 100 and the caret at 130, scrollX
        // becomes 31 and the caret is drawn 99 pixels in.
        if (cx - e->scrollX > width) e->scrollX = cx - width + 1;
        if (cx < e->scrollX) e->scrollX = cx;
    } else {
        int visible = std::max(1, static_cast<int>((rc.bottom - rc.top) / lh));
        if (caretLine < e->topLine) e->topLine = caretLine;
        if (caretLine >= e->topLine + visible) e->topLine = caretLine - visible + 1;
    }
    for (int i = Multi(h) ? e->topLine : 0; i < static_cast<int>(lines.size()); ++i) {
        int y = rc.top + kMargin / 2 + (i - (Multi(h) ? e->topLine : 0)) * lh;
        if (y >= rc.bottom) break;
        const char16_t* s = shown.data() + lines[i].start;
        int w = m.Width(s, lines[i].len);
        int x = rc.left + kMargin - (Multi(h) ? 0 : e->scrollX);
        // Alignment is a value in the two low bits, not separate flags, so it is masked and
        // compared.
        if ((style & 3) == ES_CENTER) x = rc.left + (rc.right - rc.left - w) / 2;
        if ((style & 3) == ES_RIGHT) x = rc.right - kMargin - w;
        ::ExtTextOutW(dc, x, y, 0, nullptr, s, static_cast<UINT>(lines[i].len), nullptr);
        // The caret is painted with the text, so code that moves it must invalidate the window.
        if (e->focused && i == caretLine) {
            int cx = x + m.Width(s, e->caret - lines[i].start);
            RECT caret{cx, y, cx + 1, y + lh};
            HBRUSH b = ::CreateSolidBrush(::GetTextColor(dc));
            ::FillRect(dc, &caret, b);
            ::DeleteObject(b);
        }
    }
    ::EndPaint(h, &ps);
}

// The text index under a point of the client area.
int HitTest(HWND h, Edit* e, int x, int y) {
    Measure m(e);
    auto lines = Lines(h, e);
    int li = Multi(h) ? e->topLine + std::max(0, y - kMargin / 2) / m.Height() : 0;
    // A click below the last line counts as one on the last line.
    li = std::min(li, static_cast<int>(lines.size()) - 1);
    std::u16string shown = Shown(h, e);
    const char16_t* s = shown.data() + lines[li].start;
    int px = x - kMargin + (Multi(h) ? 0 : e->scrollX);
    int best = 0;
    for (int k = 0; k <= lines[li].len; ++k) {
        // A position is taken once the point reaches the middle of the character before it. With
        // characters 10 pixels wide, px = 14 gives 1, because 20 - 5 = 15 is greater, and px = 15
        // gives 2.
        if (m.Width(s, k) - (k ? m.Width(s + k - 1, 1) / 2 : 0) > px) break;
        best = k;
    }
    return lines[li].start + best;
}
}  // namespace

LRESULT CALLBACK AfxEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Edit* e = msg == WM_CREATE ? gEdits.Make(h) : gEdits.Get(h);
    if (!e) return ::DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<LPCREATESTRUCT>(lp);
            if (cs && cs->lpszName) e->text = cs->lpszName;
            if (Style(h) & ES_PASSWORD) {
                e->password = u'*';
                wce::wm::KeepWindowTextPrivate(h, true);  // a title given at creation goes too
            }
            return 0;
        }
        case WM_DESTROY: gEdits.Drop(h); return 0;
        case WM_PAINT: Paint(h, e); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_SETFONT:
            e->font = reinterpret_cast<HFONT>(wp);
            if (lp) ::InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(e->font);
        case WM_SETTEXT: {
            auto* s = reinterpret_cast<LPCWSTR>(lp);
            e->text = s ? s : u"";
            // The old indices could lie beyond the new text, so selection and scrolling start
            // again from zero.
            e->anchor = e->caret = 0;
            e->topLine = e->scrollX = 0;
            e->modified = false;
            SyncTitle(h, e);
            ::InvalidateRect(h, nullptr, TRUE);
            // For text set by a program, only a single-line box notifies its parent.
            if (!Multi(h)) {
                afx_ctl::Notify(h, EN_UPDATE);
                afx_ctl::Notify(h, EN_CHANGE);
            }
            return TRUE;
        }
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<LPWSTR>(lp);
            int max = static_cast<int>(wp);
            if (!out || max <= 0) return 0;
            if (AskedFromOutside(h, e)) {
                out[0] = 0;
                return 0;
            }
            // The size includes the terminator: with max 4, "hello" gives "hel", a NUL and the
            // answer 3. copy writes no NUL itself.
            int n = std::min(static_cast<int>(e->text.size()), max - 1);
            e->text.copy(out, static_cast<std::size_t>(n));
            out[n] = 0;
            return n;
        }
        case WM_GETTEXTLENGTH: return AskedFromOutside(h, e) ? 0 : static_cast<LRESULT>(e->text.size());
        case WM_CHAR:
        case WM_IME_CHAR: Char(h, e, wp); return 0;
        case WM_KEYDOWN: Key(h, e, wp); return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Focus is taken first, so a selection the parent makes on EN_SETFOCUS gives way to
            // the clicked position.
            if (::GetFocus() != h) ::SetFocus(h);
            e->anchor = e->caret = HitTest(h, e, static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp)));
            ::InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_SETFOCUS:
            e->focused = true;
            ::InvalidateRect(h, nullptr, TRUE);
            afx_ctl::Notify(h, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            e->focused = false;
            ::InvalidateRect(h, nullptr, TRUE);
            afx_ctl::Notify(h, EN_KILLFOCUS);
            return 0;
        case WM_ENABLE: ::InvalidateRect(h, nullptr, TRUE); return 0;
        case EM_GETSEL: {
            DWORD a = static_cast<DWORD>(std::min(e->anchor, e->caret));
            DWORD b = static_cast<DWORD>(std::max(e->anchor, e->caret));
            if (wp) *reinterpret_cast<DWORD*>(wp) = a;
            if (lp) *reinterpret_cast<DWORD*>(lp) = b;
            // The returned halves hold 16 bits each; larger positions come through whole only in
            // the two pointers.
            return MAKELONG(a, b);
        }
        case EM_SETSEL: {
            int n = static_cast<int>(e->text.size());
            int a = static_cast<int>(static_cast<INT_PTR>(wp)), b = static_cast<int>(lp);
            if (a < 0) {
                e->anchor = e->caret;  // -1 removes the selection
            } else {
                // An end of -1 means the end of the text, so 0 and -1 select everything. Both ends
                // are held within the text, as Replace and Paint rely on it.
                if (b < 0 || b > n) b = n;
                e->anchor = std::min(a, n);
                e->caret = b;
            }
            ::InvalidateRect(h, nullptr, TRUE);
            return 0;
        }
        case EM_REPLACESEL: {
            auto* s = reinterpret_cast<LPCWSTR>(lp);
            // A null string counts as empty and so deletes the selection.
            Replace(h, e, s ? std::u16string(s) : std::u16string(), true);
            return 0;
        }
        case EM_GETLINECOUNT: return static_cast<LRESULT>(Lines(h, e).size());
        case EM_LINEINDEX: {
            auto lines = Lines(h, e);
            int line = static_cast<int>(static_cast<INT_PTR>(wp));
            if (line < 0) line = LineOf(lines, e->caret);
            // A line past the last one answers -1. The negative case above means the caret's line.
            return line < static_cast<int>(lines.size()) ? lines[line].start : -1;
        }
        case EM_LINEFROMCHAR: {
            auto lines = Lines(h, e);
            int idx = static_cast<int>(static_cast<INT_PTR>(wp));
            return LineOf(lines, idx < 0 ? e->caret : idx);
        }
        case EM_LINELENGTH: {
            auto lines = Lines(h, e);
            int idx = static_cast<int>(static_cast<INT_PTR>(wp));
            // The argument is a character index, not a line number; a negative one stands for the
            // caret.
            if (idx > static_cast<int>(e->text.size())) return 0;
            return lines[LineOf(lines, idx < 0 ? e->caret : idx)].len;
        }
        case EM_GETLINE: {
            // The buffer's first word holds its size in characters; the line is copied without a NUL.
            auto* out = reinterpret_cast<LPWSTR>(lp);
            if (!out || AskedFromOutside(h, e)) return 0;
            auto lines = Lines(h, e);
            int line = static_cast<int>(static_cast<INT_PTR>(wp));
            // Read before the copy, which overwrites this word.
            int max = static_cast<WORD>(out[0]);
            if (line < 0 || line >= static_cast<int>(lines.size())) return 0;
            int n = std::min(lines[line].len, max);
            e->text.copy(out, static_cast<std::size_t>(n), static_cast<std::size_t>(lines[line].start));
            return n;
        }
        case EM_LIMITTEXT:
            // Zero asks for the largest limit. Text already in the box is not cut; the limit
            // counts at the next insertion.
            e->limit = wp ? static_cast<UINT>(wp) : (Multi(h) ? 0xFFFFFFFFu : 0x7FFFFFFEu);
            return 0;
        case EM_GETLIMITTEXT: return static_cast<LRESULT>(e->limit);
        case EM_SETPASSWORDCHAR:
            e->password = static_cast<TCHAR>(wp);
            // Setting or clearing the character can change whether the text is secret, so the
            // title is brought into line.
            SyncTitle(h, e);
            ::InvalidateRect(h, nullptr, TRUE);
            return 0;
        case EM_GETPASSWORDCHAR: return e->password;
        case EM_SETREADONLY: {
            DWORD s = Style(h);
            ::SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(wp ? (s | ES_READONLY) : (s & ~static_cast<DWORD>(ES_READONLY))));
            ::InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        case EM_GETMODIFY: return e->modified;
        case EM_SETMODIFY: e->modified = wp != 0; return 0;
        case EM_GETFIRSTVISIBLELINE: return e->topLine;
        // Paint scrolls to the caret, so a repaint is enough.
        case EM_SCROLLCARET: ::InvalidateRect(h, nullptr, TRUE); return TRUE;
        case EM_CANUNDO: return FALSE;
        default: break;
    }
    return ::DefWindowProcW(h, msg, wp, lp);
}

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"EDIT", nullptr, style, rect, parent, id);
}

int CEdit::GetLine(int line, LPTSTR buffer, int max) const {
    if (!buffer || max <= 0) return 0;
    // EM_GETLINE reads the buffer size from its first word, which can hold no more than 0xFFFF.
    // The result is a count of characters, and no NUL is added.
    buffer[0] = static_cast<WCHAR>(std::min(max, 0xFFFF));
    return static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer)));
}

// The caller must already have put the buffer's size in characters into its first word.
int CEdit::GetLine(int line, LPTSTR buffer) const {
    return static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer)));
}

void CEdit::GetSel(int& start, int& end) const {
    // Read through pointers because the message's return value has only 16 bits for each end.
    DWORD a = 0, b = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    start = static_cast<int>(a);
    end = static_cast<int>(b);
}
