// Framework pieces that need no window server: geometry, collections, the command line, run-time
// classes and message-map dispatch with synthetic calls.
#include <gtest/gtest.h>

#include "platform/afx/afxwin.h"
#include "platform/core/utf.h"

namespace {

TEST(AfxGeometry, RectOperations) {
    // The four numbers are left, top, right and bottom, so b is 15 wide, and the overlap runs from
    // the larger left and top to the smaller right and bottom: (5, 5) to (10, 10).
    CRect a(0, 0, 10, 10), b(5, 5, 20, 20), r;
    EXPECT_TRUE(r.IntersectRect(&a, &b));
    EXPECT_EQ(r, CRect(5, 5, 10, 10));
    EXPECT_FALSE(r.IntersectRect(&a, CRect(10, 0, 20, 10)));  // touching edges do not overlap
    // The failed intersection must also reset r, which still held (5, 5, 10, 10) from the first
    // call.
    EXPECT_TRUE(r.IsRectNull());
    r.UnionRect(&a, CRect(0, 0, 0, 0));  // an empty operand is ignored
    EXPECT_EQ(r, a);
    EXPECT_TRUE(a.PtInRect(CPoint(9, 9)));
    EXPECT_FALSE(a.PtInRect(CPoint(10, 5)));  // right and bottom are outside
    // Both axes are reversed here (left 10 > right 0, top 20 > bottom 5), so both pairs have to be
    // swapped.
    CRect n(10, 20, 0, 5);
    n.NormalizeRect();
    EXPECT_EQ(n, CRect(0, 5, 10, 20));
    CRect m(1, 2, 4, 6);
    // The offset gives (11, 12, 14, 16). Deflating by 1 then moves every edge inwards, which takes
    // 2 off the width and the height: (12, 13, 13, 15).
    m.OffsetRect(CPoint(10, 10));
    m.DeflateRect(1, 1);
    EXPECT_EQ(m, CRect(12, 13, 13, 15));
    // The low word 0x0003 is x. The high word 0xFFFE is y, and read as a signed 16-bit number it
    // is -2, not 65534.
    EXPECT_EQ(CPoint(static_cast<DWORD>(0xFFFE0003)), CPoint(3, -2));  // packed lParam, signed halves
}

TEST(AfxCollections, ArrayBoundsAreSafe) {
    CStringArray a;
    a.Add(u"one");
    // With one element present, inserting at 3 makes the size 4 and leaves blank strings at 1 and
    // 2.
    a.InsertAt(3, u"four");  // past the end: grows first
    ASSERT_EQ(a.GetSize(), 4);
    EXPECT_TRUE(a[1].IsEmpty());
    EXPECT_EQ(a[3], CString(u"four"));
    EXPECT_TRUE(a.GetAt(99).IsEmpty());  // out of range reads a blank value
    a.SetAt(-1, u"x");                   // and writes are ignored
    // Four elements less the two from index 2 onwards leaves two.
    a.RemoveAt(2, 100);                  // a count past the end is clamped
    EXPECT_EQ(a.GetSize(), 2);
    CPtrArray p;
    int v = 0;
    // Growing from empty to index 2 makes three slots; the two that were skipped must read as
    // null, not as leftover memory.
    p.SetAtGrow(2, &v);
    EXPECT_EQ(p.GetSize(), 3);
    EXPECT_EQ(p[2], &v);
    EXPECT_EQ(p[0], nullptr);
}

// A POSITION stays usable while other elements are added or removed; only removing its own element
// ends it. Here p2 is still used after p1 has gone.
TEST(AfxCollections, ListPositionsSurviveOtherRemovals) {
    CList<int, int> l;
    POSITION p1 = l.AddTail(1);
    POSITION p2 = l.AddTail(2);
    l.AddTail(3);
    l.AddHead(0);
    l.RemoveAt(p1);
    EXPECT_EQ(l.GetAt(p2), 2);
    std::vector<int> seen;
    // GetNext returns the element at p and moves p on, so p turns null after the tail and ends the
    // loop.
    for (POSITION p = l.GetHeadPosition(); p;) seen.push_back(l.GetNext(p));
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(l.Find(3), l.GetTailPosition());
    EXPECT_EQ(l.Find(7), nullptr);
    EXPECT_EQ(l.GetAt(l.FindIndex(1)), 2);
    // Three elements have the indexes 0 to 2, so 3 is the first that yields no position.
    EXPECT_EQ(l.FindIndex(3), nullptr);
    // The list is now 0, 1, 2, 3, so the two head removals return 0 and 1 and leave two elements.
    l.InsertBefore(p2, 1);
    EXPECT_EQ(l.RemoveHead(), 0);
    EXPECT_EQ(l.RemoveHead(), 1);
    EXPECT_EQ(l.GetCount(), 2);
}

TEST(AfxCollections, MapLookupAndIteration) {
    CMapStringToPtr m;
    int a = 1, b = 2;
    // "b" goes in before "a", yet the walk below expects "a" first: iteration follows key order,
    // not insertion order.
    m[u"b"] = &b;
    m.SetAt(u"a", &a);
    void* out = nullptr;
    EXPECT_TRUE(m.Lookup(u"a", out));
    EXPECT_EQ(out, &a);
    EXPECT_FALSE(m.Lookup(u"c", out));
    std::vector<CString> keys;
    POSITION pos = m.GetStartPosition();
    // GetNextAssoc fills k and v and advances pos, which becomes null after the last pair.
    while (pos) {
        CString k;
        void* v;
        m.GetNextAssoc(pos, k, v);
        keys.push_back(k);
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], CString(u"a"));
    EXPECT_TRUE(m.RemoveKey(u"a"));
    EXPECT_FALSE(m.RemoveKey(u"a"));
}

TEST(AfxCommandLine, SplitsWordsAndQuotes) {
    // The cases cover a blank line giving no words, runs of spaces acting as one separator, quotes
    // that hold a path with spaces together and are then dropped, and an empty pair of quotes that
    // still counts as a word.
    struct Case {
        const char16_t* line;
        std::vector<std::u16string> words;
    } cases[] = {
        {u"", {}},
        {u"  a  b ", {u"a", u"b"}},
        {u"\"\\SDMMC\\My Video\\x.avi\" -play", {u"\\SDMMC\\My Video\\x.avi", u"-play"}},
        {u"\"\" x", {u"", u"x"}},
    };
    for (auto& c : cases) {
        auto w = AfxSplitCommandLine(c.line);
        // The sizes must match before the loop indexes c.words with a position taken from w.
        ASSERT_EQ(w.size(), c.words.size()) << wce::ToUtf8(c.line);
        for (std::size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].Str(), c.words[i]);
    }
}

class TestApp : public CWinApp {};

TEST(AfxCommandLine, FirstParameterIsTheFileName) {
    // Constructing the object is enough to make it the one AfxGetApp returns, as the last check
    // shows.
    TestApp app;
    char16_t line[] = u"/nologo \\SDMMC\\a.mp3 second";
    app.m_lpCmdLine = line;
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    // The switch before the name is not mistaken for a file, and the later word "second" does not
    // replace the first one.
    EXPECT_EQ(info.m_strFileName, CString(u"\\SDMMC\\a.mp3"));
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
    EXPECT_FALSE(info.m_bShowSplash);
    EXPECT_EQ(AfxGetApp(), &app);
}

// ---- run-time classes ----
class CShape : public CObject {
    DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)
class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
};
// Unlike the DYNAMIC pair above, this one also makes the class creatable, both by name and through
// its CRuntimeClass.
IMPLEMENT_DYNCREATE(CCircle, CShape)

TEST(AfxRuntimeClass, KindsAndCreation) {
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject("CCircle"));
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CObject)));
    // CWnd also descends from CObject but lies on another branch, so sharing a root is not enough.
    EXPECT_FALSE(o->IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, "CCircle");
    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);  // not creatable
    EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);
    EXPECT_NE(CRuntimeClass::FromName("CFrameWnd"), nullptr);
}

// ---- message maps ----
UINT gRegistered = 0;

// Each handler appends a line to log, which shows the test which class's entry ran and how many
// did.
class CBaseWnd : public CWnd {
public:
    std::vector<std::string> log;
    afx_msg void OnTimer(UINT_PTR id) { log.push_back("base timer " + std::to_string(id)); }
    afx_msg void OnPaint() { log.push_back("base paint"); }
    afx_msg void OnRange(UINT id) { log.push_back("base range " + std::to_string(id)); }
    DECLARE_MESSAGE_MAP()
};
// The derived map overrides the timer entry, inherits the paint entry, and has an exact entry for
// 105 that falls inside this range.
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_COMMAND_RANGE(100, 117, OnRange)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
public:
    afx_msg void OnTimer(UINT_PTR id) { log.push_back("derived timer " + std::to_string(id)); }
    afx_msg void OnOne() { log.push_back("one"); }
    afx_msg void OnFocusRange(UINT id) { log.push_back("setfocus " + std::to_string(id)); }
    afx_msg LRESULT OnUser(WPARAM w, LPARAM l) {
        log.push_back("user " + std::to_string(w) + " " + std::to_string(l));
        return 77;
    }
    afx_msg LRESULT OnReg(WPARAM, LPARAM) {
        log.push_back("registered");
        return 5;
    }
    // For WM_CTLCOLORSTATIC, kind is CTLCOLOR_STATIC, which is 6. The brush is a made-up handle
    // that the test only compares as a number.
    afx_msg HBRUSH OnCtlColor(CDC*, CWnd*, UINT kind) {
        log.push_back("ctlcolor " + std::to_string(kind));
        return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(0x1234));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
    ON_WM_TIMER()
    ON_COMMAND(105, OnOne)
    ON_CONTROL_RANGE(BN_SETFOCUS, 5001, 5002, OnFocusRange)
    ON_MESSAGE(WM_USER + 7, OnUser)
    ON_REGISTERED_MESSAGE(gRegistered, OnReg)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(AfxMessageMap, DispatchOrderAndFallback) {
    // The map was built before this assignment, so the registered entry has to read the variable
    // at dispatch time.
    gRegistered = 0xC123;
    CDerivedWnd w;
    LRESULT r = 0;
    struct Case {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        bool handled;
        const char* logged;
        // Command handlers return nothing, so a handled command reports 1; OnUser, OnReg and
        // OnCtlColor supply their own value.
        LRESULT result;
    } cases[] = {
        {WM_TIMER, 3, 0, true, "derived timer 3", 0},                   // derived over base
        {WM_PAINT, 0, 0, true, "base paint", 0},                        // inherited entry
        {WM_COMMAND, 105, 0, true, "one", 1},                           // exact id before the base's range
        {WM_COMMAND, 117, 0, true, "base range 117", 1},                // range, last id inclusive
        {WM_COMMAND, 118, 0, false, nullptr, 0},                        // outside every entry
        {WM_COMMAND, MAKELONG(5002, BN_SETFOCUS), 0, true, "setfocus 5002", 1},
        {WM_COMMAND, MAKELONG(5002, BN_KILLFOCUS), 0, false, nullptr, 0},  // code must match
        {WM_USER + 7, 9, 11, true, "user 9 11", 77},
        {0xC123, 0, 0, true, "registered", 5},
        {WM_CTLCOLORSTATIC, 0, 0, true, "ctlcolor 6", 0x1234},
        {WM_SIZE, 0, 0, false, nullptr, 0},                             // falls to the default procedure
    };
    for (auto& c : cases) {
        w.log.clear();
        r = 0;
        // Going through DWORD keeps just the low 32 bits, so a MAKELONG value with its top bit set
        // would not arrive sign-extended.
        WPARAM wp = static_cast<WPARAM>(static_cast<DWORD>(c.wp));
        EXPECT_EQ(w.OnWndMsg(c.msg, wp, c.lp, &r), c.handled ? TRUE : FALSE) << c.msg;
        if (c.logged) {
            // Exactly one line: the base timer handler must not run after the derived one.
            ASSERT_EQ(w.log.size(), 1u) << c.msg;
            EXPECT_EQ(w.log[0], c.logged);
        } else {
            EXPECT_TRUE(w.log.empty()) << c.msg;
        }
        EXPECT_EQ(r, c.result) << c.msg;
    }
    // A registered entry whose number is not registered yet matches nothing.
    gRegistered = 0;
    w.log.clear();
    EXPECT_FALSE(w.OnWndMsg(0xC123, 0, 0, &r));
    EXPECT_TRUE(w.log.empty());
}

class CCmdApp : public CWinApp {
public:
    int about = 0;
    afx_msg void OnAppAbout() { ++about; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCmdApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

TEST(AfxMessageMap, ApplicationCommands) {
    CCmdApp app;
    EXPECT_TRUE(app.OnCmdMsg(ID_APP_ABOUT, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(app.about, 1);
    EXPECT_FALSE(app.OnCmdMsg(ID_APP_ABOUT + 1, CN_COMMAND, nullptr, nullptr));
    // A frame that does not handle a command hands it to the application.
    CFrameWnd* frame = new CFrameWnd;
    // The frame has no window at this point; routing a command needs only the objects.
    EXPECT_TRUE(frame->OnCmdMsg(ID_APP_ABOUT, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(app.about, 2);
    delete frame;
}

TEST(AfxResources, StringsAndTemplates) {
    AfxRegisterString(128, u"Launcher\n\nLauncher");
    CString s;
    EXPECT_TRUE(AfxLoadString(128, s));
    EXPECT_EQ(s, CString(u"Launcher\n\nLauncher"));
    // A failed load also clears the string, which still held the text of 128.
    EXPECT_FALSE(AfxLoadString(999, s));
    EXPECT_TRUE(s.IsEmpty());
    WCHAR buf[4];
    // Four units hold three characters and the terminator, and the returned count leaves the
    // terminator out.
    EXPECT_EQ(LoadStringW(nullptr, 128, buf, 4), 3);
    EXPECT_EQ(std::u16string(buf), u"Lau");
    AfxDlgTemplate t;
    t.cx = 186;
    t.cy = 95;
    AfxRegisterDialogTemplate(130, t);
    // The height is 95 * 13 / 8 = 154.375, which becomes 154 whole pixels.
    RECT rc = AfxDialogTemplateRect(*AfxFindDialogTemplate(130));
    EXPECT_EQ(rc.right - rc.left, 279);  // 186 units of a 6-pixel character / 4
    EXPECT_EQ(rc.bottom - rc.top, 154);  // 95 units of a 13-pixel line / 8
    EXPECT_EQ(AfxFindDialogTemplate(131), nullptr);
}

}  // namespace
