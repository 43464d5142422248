// Message maps: each class keeps a plain table of entries, from a message (or a command id range
// and notification code) to a small typed thunk that calls the handler with MFC's signature.
// Tables are walked from the most derived class to the base; an unhandled message goes to the
// default window procedure.
//
// Handlers are named bare, as in ON_COMMAND(ID_APP_ABOUT, OnAppAbout) and
// ON_MESSAGE(WM_MYMSG, OnMyMsg); the compiler checks each call against the handler's signature.
#pragma once

#include <type_traits>

#include "platform/core/types.h"

// Builds the static tables that turn a window message into a typed member call. BEGIN_MESSAGE_MAP
// and END_MESSAGE_MAP define a class's map and link it to its base's map; the ON_ macros between
// them each add an entry holding a small function. That function gets the target and an
// AFX_MSGCALL, unpacks wParam and lParam, calls the handler and, where the message has an answer,
// stores it in the call. The code that walks the tables must have filled the call before then.
class CCmdTarget;

#define afx_msg

// One message on its way to a handler.
struct AFX_MSGCALL {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT nID;    // commands: the id; WM_CTLCOLOR*: the CTLCOLOR_* kind
    UINT nCode;  // commands: the notification code
    // Written only by thunks that use AFX_RESULT; the others leave the value the caller put there.
    LRESULT result;
};
using AFX_PMSG = void (*)(CCmdTarget* target, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;          // the message; WM_COMMAND for command and control entries
    UINT nCode;             // notification code of WM_COMMAND entries (0: command / BN_CLICKED)
    UINT nID;               // first id of WM_COMMAND entries
    UINT nLastID;           // last id (inclusive)
    const UINT* pnRegMsg;   // registered messages: where the message number is kept
    AFX_PMSG pfn;           // NULL ends the table
};

struct AFX_MSGMAP {
    // A function and not a table address, so the base's map is built when first asked for and no
    // map depends on the initialisation order of source files.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// The pseudo message of ON_WM_CTLCOLOR: matches every WM_CTLCOLOR* message.
#define AFX_WM_CTLCOLOR 0x0019
// Same value as BN_CLICKED, so ON_COMMAND and ON_BN_CLICKED make equal entries for one id, and a
// single handler can serve a menu item and a button.
#define CN_COMMAND 0

namespace afx_detail {
template <class R>
LRESULT ToResult(R r) {
    // This has to be `if constexpr`: static_cast rejects a pointer such as an HBRUSH and
    // reinterpret_cast rejects an integer of another type, so only the fitting branch may be
    // compiled. An int result of -1 stays -1 in LRESULT.
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<LRESULT>(r);
    else
        return static_cast<LRESULT>(r);
}
template <class F>
LRESULT CallResult(F&& f) {
    // decltype looks only at the type without calling, so the handler runs once. A void handler
    // answers 0.
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        return 0;
    } else {
        return ToResult(f());
    }
}
}  // namespace afx_detail

// Leaves the class in a protected section, so members after it need their own access label.
// GetThisMessageMap is static so that a derived map can refer to it without an object;
// GetMessageMap is virtual so that a walk starts at the object's real class.
#define DECLARE_MESSAGE_MAP()                             \
protected:                                                \
    static const AFX_MSGMAP* GetThisMessageMap();         \
    const AFX_MSGMAP* GetMessageMap() const override;

// Leaves the function and its array open for the ON_ entries, which bring their own commas. Name
// the direct base: a higher one would drop the handlers of the classes between. Thunks are lambdas
// inside a member function, which is why they may call protected and private handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                   \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }             \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                            \
        using ThisClass [[maybe_unused]] = theClass;                                              \
        using TheBaseClass = baseClass;                                                           \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// The entry with the null function marks the end and must stay last. Entries and map are static,
// built on first use and shared by all objects of the class.
#define END_MESSAGE_MAP()                                                              \
    {0, 0, 0, 0, nullptr, nullptr}};                                                   \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, _messageEntries}; \
    return &messageMap;                                                                \
    }

// An entry whose thunk runs `body` with _p (this class) and _c (the call).
#define AFX_ENTRY(msg, code, id, last, reg, body)                                  \
    {msg, code, id, last, reg, [](CCmdTarget* _t, AFX_MSGCALL& _c) {               \
         auto* _p = static_cast<ThisClass*>(_t);                                   \
         (void)_p;                                                                 \
         (void)_c;                                                                 \
         body;                                                                     \
     }},
// The lambda delays the call so that CallResult can examine its type first; it captures by
// reference because `expr` uses _p and _c.
#define AFX_RESULT(expr) _c.result = afx_detail::CallResult([&]() { return expr; })
#define AFX_WND(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))
// The wrapper lasts only until the thread's next idle time, so a handler must not keep the
// pointer.
#define AFX_DC(h) CDC::FromHandle(reinterpret_cast<HDC>(h))

// ---- window messages ----
#define ON_WM_CREATE() AFX_ENTRY(WM_CREATE, 0, 0, 0, nullptr, AFX_RESULT(_p->OnCreate(reinterpret_cast<LPCREATESTRUCT>(_c.lParam))))
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, 0, 0, 0, nullptr, _p->OnDestroy())
#define ON_WM_CLOSE() AFX_ENTRY(WM_CLOSE, 0, 0, 0, nullptr, _p->OnClose())
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, 0, 0, 0, nullptr, _p->OnPaint())
#define ON_WM_ERASEBKGND() AFX_ENTRY(WM_ERASEBKGND, 0, 0, 0, nullptr, AFX_RESULT(_p->OnEraseBkgnd(AFX_DC(_c.wParam))))
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, 0, 0, 0, nullptr, _p->OnTimer(static_cast<UINT_PTR>(_c.wParam)))
#define ON_WM_SIZE() AFX_ENTRY(WM_SIZE, 0, 0, 0, nullptr, _p->OnSize(static_cast<UINT>(_c.wParam), static_cast<SHORT>(LOWORD(_c.lParam)), static_cast<SHORT>(HIWORD(_c.lParam))))
// The casts to SHORT keep negative positions: x = -5 arrives as 0xFFFB and would otherwise read as
// 65531.
#define ON_WM_MOVE() AFX_ENTRY(WM_MOVE, 0, 0, 0, nullptr, _p->OnMove(static_cast<SHORT>(LOWORD(_c.lParam)), static_cast<SHORT>(HIWORD(_c.lParam))))
// The DWORD cast picks CPoint's packed constructor, which keeps the sign; with the mouse captured,
// positions left of or above the window are negative.
#define AFX_MOUSE(msg, fn) AFX_ENTRY(msg, 0, 0, 0, nullptr, _p->fn(static_cast<UINT>(_c.wParam), CPoint(static_cast<DWORD>(_c.lParam))))
#define ON_WM_LBUTTONDOWN() AFX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_MOUSEMOVE() AFX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
// Splits lParam into repeat count and flags: 0xC01E0001 gives count 1 and flags 0xC01E, whose top
// bit marks a key being released.
#define AFX_KEY(msg, fn) AFX_ENTRY(msg, 0, 0, 0, nullptr, _p->fn(static_cast<UINT>(_c.wParam), LOWORD(_c.lParam), HIWORD(_c.lParam)))
#define ON_WM_KEYDOWN() AFX_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() AFX_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_KEY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_ACTIVATE() AFX_ENTRY(WM_ACTIVATE, 0, 0, 0, nullptr, _p->OnActivate(LOWORD(_c.wParam), AFX_WND(_c.lParam), HIWORD(_c.wParam)))
#define ON_WM_SETFOCUS() AFX_ENTRY(WM_SETFOCUS, 0, 0, 0, nullptr, _p->OnSetFocus(AFX_WND(_c.wParam)))
#define ON_WM_KILLFOCUS() AFX_ENTRY(WM_KILLFOCUS, 0, 0, 0, nullptr, _p->OnKillFocus(AFX_WND(_c.wParam)))
#define ON_WM_SHOWWINDOW() AFX_ENTRY(WM_SHOWWINDOW, 0, 0, 0, nullptr, _p->OnShowWindow(static_cast<BOOL>(_c.wParam), static_cast<UINT>(_c.lParam)))
#define ON_WM_ENABLE() AFX_ENTRY(WM_ENABLE, 0, 0, 0, nullptr, _p->OnEnable(static_cast<BOOL>(_c.wParam)))
// The entry carries the pseudo message, so the kind must already be in nID. The window API paints
// with the returned brush after the handler ends and does not delete it, so the brush has to
// outlive the call.
#define ON_WM_CTLCOLOR() AFX_ENTRY(AFX_WM_CTLCOLOR, 0, 0, 0, nullptr, AFX_RESULT(_p->OnCtlColor(AFX_DC(_c.wParam), AFX_WND(_c.lParam), _c.nID)))
#define ON_WM_DRAWITEM() AFX_ENTRY(WM_DRAWITEM, 0, 0, 0, nullptr, _p->OnDrawItem(static_cast<int>(_c.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(_c.lParam)))
#define ON_WM_MEASUREITEM() AFX_ENTRY(WM_MEASUREITEM, 0, 0, 0, nullptr, _p->OnMeasureItem(static_cast<int>(_c.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(_c.lParam)))
// lParam is null when the window's own scroll bar moved and names the control otherwise. The
// position is only 16 bits wide; GetScrollInfo gives larger ones.
#define ON_WM_HSCROLL() AFX_ENTRY(WM_HSCROLL, 0, 0, 0, nullptr, _p->OnHScroll(LOWORD(_c.wParam), HIWORD(_c.wParam), reinterpret_cast<CScrollBar*>(AFX_WND(_c.lParam))))
#define ON_WM_VSCROLL() AFX_ENTRY(WM_VSCROLL, 0, 0, 0, nullptr, _p->OnVScroll(LOWORD(_c.wParam), HIWORD(_c.wParam), reinterpret_cast<CScrollBar*>(AFX_WND(_c.lParam))))
// The sender's data is valid only during the call, so a handler that needs it later must copy it.
#define ON_WM_COPYDATA() AFX_ENTRY(WM_COPYDATA, 0, 0, 0, nullptr, AFX_RESULT(_p->OnCopyData(AFX_WND(_c.wParam), reinterpret_cast<COPYDATASTRUCT*>(_c.lParam))))
#define ON_WM_DEVICECHANGE() AFX_ENTRY(WM_DEVICECHANGE, 0, 0, 0, nullptr, AFX_RESULT(_p->OnDeviceChange(static_cast<UINT>(_c.wParam), static_cast<DWORD_PTR>(_c.lParam))))
#define ON_WM_SETCURSOR() AFX_ENTRY(WM_SETCURSOR, 0, 0, 0, nullptr, AFX_RESULT(_p->OnSetCursor(AFX_WND(_c.wParam), LOWORD(_c.lParam), HIWORD(_c.lParam))))
#define ON_WM_CAPTURECHANGED() AFX_ENTRY(WM_CAPTURECHANGED, 0, 0, 0, nullptr, _p->OnCaptureChanged(AFX_WND(_c.lParam)))
#define ON_WM_CANCELMODE() AFX_ENTRY(WM_CANCELMODE, 0, 0, 0, nullptr, _p->OnCancelMode())
#define ON_WM_SYSCOMMAND() AFX_ENTRY(WM_SYSCOMMAND, 0, 0, 0, nullptr, _p->OnSysCommand(static_cast<UINT>(_c.wParam), _c.lParam))
#define ON_WM_SETTINGCHANGE() AFX_ENTRY(WM_SETTINGCHANGE, 0, 0, 0, nullptr, _p->OnSettingChange(static_cast<UINT>(_c.wParam), reinterpret_cast<LPCTSTR>(_c.lParam)))
#define ON_WM_HOTKEY() AFX_ENTRY(WM_HOTKEY, 0, 0, 0, nullptr, _p->OnHotKey(static_cast<UINT>(_c.wParam), LOWORD(_c.lParam), HIWORD(_c.lParam)))

// ---- messages by number: handler LRESULT OnX(WPARAM, LPARAM) ----
#define ON_MESSAGE(message, memberFxn) AFX_ENTRY(message, 0, 0, 0, nullptr, AFX_RESULT(_p->memberFxn(_c.wParam, _c.lParam)))
// `nMessageVariable` is a UINT holding the number RegisterWindowMessage gave.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) AFX_ENTRY(0xC000, 0, 0, 0, &(nMessageVariable), AFX_RESULT(_p->memberFxn(_c.wParam, _c.lParam)))

// ---- commands and control notifications (WM_COMMAND) ----
#define ON_COMMAND(id, memberFxn) AFX_ENTRY(WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, _p->memberFxn())
// Both ends are included: 100 to 102 covers three ids. The handler is given the id to tell them
// apart.
#define ON_COMMAND_RANGE(id, idLast, memberFxn) AFX_ENTRY(WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, _p->memberFxn(_c.nID))
#define ON_CONTROL(code, id, memberFxn) AFX_ENTRY(WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, _p->memberFxn())
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) AFX_ENTRY(WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, _p->memberFxn(_c.nID))
// These shorthands expand only where they are used, so names such as EN_CHANGE must be defined in
// the source holding the map, not before this header.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
