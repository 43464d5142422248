// CMultiWnd: the quick panel's layout, buttons, level bars, keys, clock and indicators, and its
// showing and hiding.
#include "launcher/MultiWnd.h"

#include <algorithm>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "launcher/LauncherDefs.h"
#include "launcher/LauncherFrame.h"
#include "platform/core/debug.h"
#include "platform/core/wstr.h"

// Runs an 800 x 480 pop-up panel that starts programs, steps volume and brightness, requests mute,
// and shows the clock and sound state. Creation composes one off-screen surface, m_edcBackground;
// later updates draw into it and invalidate a rectangle, and OnPaint copies it to the window.
// Buttons and bars are child windows over that surface, addressed by index through the constant
// tables. Clicks and keys act through the frame's function manager, while hiding is mostly asked
// of the frame by posting WM_RUN_MULTI with 0. The create steps depend on each other's results,
// and the closing steps leave the button array alive until the destructor.
IMPLEMENT_DYNAMIC(CMultiWnd, CWnd)

BEGIN_MESSAGE_MAP(CMultiWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_MULTI_FIRST, IDC_MULTI_LAST, OnBtnClicked)
    ON_CONTROL_RANGE(BN_SETFOCUS, IDC_MULTI_FIRST, IDC_MULTI_LAST, OnBtnSetFocus)
    ON_CONTROL_RANGE(BN_KILLFOCUS, IDC_MULTI_FIRST, IDC_MULTI_LAST, OnBtnKillFocus)
    ON_WM_ERASEBKGND()
    ON_WM_ACTIVATE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kPanelGrey = RGB(161, 161, 161);
// Label text colour; the level digits themselves are drawn in black by DrawLevelNumber.
constexpr COLORREF kDarkText = RGB(29, 25, 22);
constexpr COLORREF kNumberGrey = RGB(66, 62, 60);
// The constant alpha is 255, so the blend is governed by the picture's own per-pixel alpha:
// transparent pixels leave the surface as it was. Redrawing over an old picture therefore needs
// the backup copied back first.
constexpr BLENDFUNCTION kOpaque{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
constexpr const WCHAR* kCommon = u"\\ResidentFlash\\Common\\";
constexpr const WCHAR* kRes = u"\\ResidentFlash\\Launcher\\Res\\";

CString Common(const WCHAR* file) { return CString(kCommon) + file; }
CString Res(const WCHAR* file) { return CString(kRes) + file; }

// Control id of each button index.
constexpr UINT kBtnIds[MBTN_COUNT] = {5010, 5011, 5012, 5013, 5014, 5015, 5016, 5017, 5018, 5019, 5020, 5021, 5022,
                                      5023, 5030, 5024, 5025, 5026, 5027, 5028, 5029, 5031, 5032, 5033, 5034};
// A table search, because ids do not run in step with indices: 5030 stands at index 14, so 5024 is
// index 15 and not 14. Callers must handle -1 for an id outside the table.
int IndexOfId(UINT id) {
    for (int i = 0; i < MBTN_COUNT; ++i)
        if (kBtnIds[i] == id) return i;
    return -1;
}

// Program-table row of program buttons 1-9.
constexpr int kProgramButtonRows[9] = {PROG_TARVO, PROG_GPS,     PROG_TELVISTO,   PROG_SONELLE,  PROG_MOVARA,
                                 PROG_PHOTINO, PROG_ODOLINEPLUS, PROG_SETTING, PROG_BBOX_LIVE};

// Labels of program buttons 1-9.
const WCHAR* const kProgramLabels[9] = {
    u"\uD0C0\uB974\uBCF4",                          // 타르보
    u"GPS\uBAA8\uB4DC",                             // GPS모드
    u"DMB",
    u"\uC624\uB514\uC624",                          // 오디오
    u"\uBE44\uB514\uC624",                          // 비디오
    u"\uC0AC\uC9C4\uC568\uBC94",                    // 사진앨범
    u"\uC624\uB3C4\uB77C\uC778+",                   // 오도라인+
    u"\uB124\uD2B8\uC6CC\uD06C\r\n\uC124\uC815",    // 네트워크\r\n설정
    u"\uBE14\uB799\uBC15\uC2A4\r\n\uB77C\uC774\uBE0C\uBDF0",  // 블랙박스\r\n라이브뷰
};

// The arrow-key map: the target index for left, right, up and down.
constexpr MultiKeyMapItem kKeyMap[MBTN_COUNT] = {
    {18, 1, 18, 7}, {0, 2, 0, 8},    {1, 3, 0, 9},    {2, 4, 0, 12},   {3, 5, 0, 10},  {4, 6, 0, 15},  {5, 7, 0, 15},
    {6, 8, 0, 16},  {7, 9, 1, 11},   {8, 11, 2, 11},  {14, 15, 4, 0},  {9, 12, 9, 13}, {11, 13, 3, 14}, {12, 14, 11, 0},
    {13, 10, 12, 0}, {10, 16, 6, 17}, {15, 17, 7, 18}, {16, 18, 15, 0}, {17, 0, 16, 0}, {10, 20, 6, 0},  {19, 0, 7, 0},
    {10, 22, 6, 23}, {21, 23, 7, 24}, {22, 24, 21, 0}, {23, 0, 22, 0},
};

// The level bars: id, place, level count, number place.
struct BarSpec {
    UINT id;
    RECT rc;
    // Number of positions including zero: 21 means levels 0-20, 11 means 0-10. UpdateStepButtons
    // holds the matching tops 20 and 10, so the two must change together.
    int levels;
    // Panel coordinates of the two digits. The right edge meets the left edge of the "/20" or
    // "/10" text, for example 217 for the volume bars.
    RECT number;
};
// Indexed by the MBAR_ values, so the order of rows matters. The day, hand and max bars share one
// place and the night and min bars another, which is why ShowBrightnessLayout hides the bars of
// the other layouts before it shows its own.
constexpr BarSpec kBars[MBAR_COUNT] = {
    {IDC_BAR_SPEAKER, {193, 362, 249, 370}, 21, {197, 340, 217, 356}},
    {IDC_BAR_EARPHONE, {193, 428, 249, 436}, 21, {197, 406, 217, 422}},
    {IDC_BAR_DAY, {620, 362, 676, 370}, 11, {624, 340, 644, 356}},
    {IDC_BAR_NIGHT, {620, 428, 676, 436}, 11, {624, 406, 644, 422}},
    {IDC_BAR_HAND, {620, 362, 676, 370}, 11, {624, 340, 644, 356}},
    {IDC_BAR_MAX, {620, 362, 676, 370}, 11, {624, 340, 644, 356}},
    {IDC_BAR_MIN, {620, 428, 676, 436}, 11, {624, 406, 644, 422}},
};
// Reverse lookup from a control id to the MBAR_ index; -1 makes DrawLevelNumber ignore an id that
// is not a bar.
int BarOfId(int id) {
    for (int i = 0; i < MBAR_COUNT; ++i)
        if (static_cast<int>(kBars[i].id) == id) return i;
    return -1;
}

// The decrease/increase buttons of each level item.
struct StepPair {
    int down, up;
};
// The item order here is the reverse of the bar order: item 0 is the earphone, while Bar() keeps
// the speaker in m_barVolume[0]. Do not use an MBAR_ index to look up this table.
constexpr StepPair kVolumeSteps[2] = {{MBTN_EAR_DOWN, MBTN_EAR_UP}, {MBTN_SPK_DOWN, MBTN_SPK_UP}};  // 0 earphone, 1 speaker
// Items 0-4 are day, night, hand, max and min, the same numbering as the levels array of
// ShowBrightnessLayout and the kStore table in OnBtnClicked.
constexpr StepPair kBrightSteps[5] = {{MBTN_DAY_DOWN, MBTN_DAY_UP},   {MBTN_NIGHT_DOWN, MBTN_NIGHT_UP},
                                      {MBTN_HAND_DOWN, MBTN_HAND_UP}, {MBTN_MAX_DOWN, MBTN_MAX_UP},
                                      {MBTN_MIN_DOWN, MBTN_MIN_UP}};

// Button rectangles of the fixed (non-tile) buttons.
constexpr RECT kCloseRect{741, 7, 791, 57};
constexpr RECT kMuteRect{322, 331, 436, 441};
// Entry n belongs to button 11 + n. Buttons 15, 19 and 21 have the same rectangle, as do 16, 20
// and 22, 17 and 23, and 18 and 24; the layout in use decides which of them is visible.
// CreateButtons also tells decrease from increase by the left edge, so moving a column means
// changing its test too.
constexpr RECT kStepRects[14] = {
    {137, 331, 187, 380}, {255, 331, 305, 380}, {137, 397, 187, 446}, {255, 397, 305, 446},  // 11-14
    {564, 331, 614, 380}, {682, 331, 732, 380}, {564, 397, 614, 446}, {682, 397, 732, 446},  // 15-18
    {564, 331, 614, 380}, {682, 331, 732, 380},                                              // 19-20
    {564, 331, 614, 380}, {682, 331, 732, 380}, {564, 397, 614, 446}, {682, 397, 732, 446},  // 21-24
};

// A null font leaves the DC's current font in use. The rectangle is taken by value because
// DrawTextW may write to it.
void DrawTextIn(HDC dc, HFONT font, const WCHAR* text, RECT rc, COLORREF colour, UINT format) {
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, text, -1, &rc, format);
    // The previous font must go back: DrawBackground deletes its fonts at its end, and a font
    // still selected into a DC must not be deleted.
    if (old) ::SelectObject(dc, old);
}

// A picture file blended by its alpha at (x, y), or stretched into (x, y, w, h).
void BlendFile(HDC into, const CString& path, int x, int y) {
    CEDC pic;
    // A picture that cannot be loaded is skipped, and the rest of the panel is still composed.
    if (!pic.LoadFromFile(path, 32)) return;
    ::AlphaBlend(into, x, y, pic.Width(), pic.Height(), pic.m_hDC, 0, 0, pic.Width(), pic.Height(), kOpaque);
}
// Used for the plates and lines whose file size differs from the place they fill; type and border
// are handed on to EGDILib::StretchBlt to choose how the picture is stretched.
void StretchFile(HDC into, const CString& path, int x, int y, int w, int h, int type, int border) {
    CEDC pic;
    if (!pic.LoadFromFile(path, 32)) return;
    EGDILib::StretchBlt(into, x, y, w, h, pic.m_hDC, 0, 0, pic.Width(), pic.Height(), SRCCOPY, type, border, TRUE);
}

}  // namespace

// Creates no window and no GDI object, so the frame can hold the panel as a plain member until it
// is first asked for. m_rcClock and m_rcSound are the areas invalidated after a redraw and are
// wider than what is drawn there: the clock's last glyph ends at 706, the rectangle at 708.
CMultiWnd::CMultiWnd()
    : m_rcGrid{},
      m_rcIcon{},
      m_rcLabel{},
      m_rcWnd{0, 0, 800, 480},
      m_rcClock{606, 0, 708, 30},
      m_rcSound{537, 0, 657, 30},
      m_hLabelFont(nullptr),
      m_hNumberFont(nullptr),
      m_rcLevelNumber{},
      m_pBtn(nullptr),
      m_pKeyMap(nullptr),
      m_nBtnCount(0),
      m_nFocusedIdx(0),
      m_nAutoBright(0),
      m_bBusy(FALSE),
      m_bProgramStarted(FALSE),
      m_bHideRequested(FALSE),
      m_nUseLSensor(0),
      m_pFrame(nullptr) {}

CMultiWnd::~CMultiWnd() {
    // The buttons go first: they draw from the skins and sound icons below until they are gone.
    delete[] m_pBtn;
    m_pBtn = nullptr;
    delete[] m_pKeyMap;
    m_pKeyMap = nullptr;
    // ReleaseButtons may have deleted the fonts already; it nulls the handles, so these tests
    // prevent a second delete. The key map pointer is nulled there for the same reason.
    if (m_hLabelFont) ::DeleteObject(m_hLabelFont);
    if (m_hNumberFont) ::DeleteObject(m_hNumberFont);
    m_hLabelFont = m_hNumberFont = nullptr;
    if (m_hWnd) DestroyWindow();
}

// The window is a pop-up without WS_VISIBLE, so it starts hidden. The frame pointer is stored
// before CreateEx because messages reach the handlers during that call; the panel does not own the
// frame.
BOOL CMultiWnd::Create(CLauncherFrame* frame) {
    m_pFrame = frame;
    LPCTSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    return CreateEx(0, cls, hu::ipc::kWndQuickPanel, WS_POPUP, m_rcWnd, nullptr, 0);
}

// Translates a tile button to its row in the program table: button 1 gives PROG_TARVO, button 9
// gives PROG_BBOX_LIVE. Close, mute and the step buttons give -1.
int CMultiWnd::GetProgramIndex(int button) {
    if (button < MBTN_PROG_FIRST || button > MBTN_PROG_LAST) return -1;
    return kProgramButtonRows[button - 1];
}

// ---------------------------------------------------------------- creation and drawing

int CMultiWnd::OnCreate(LPCREATESTRUCT cs) {
    // Returning -1 from WM_CREATE makes the window creation fail, which Create reports to its
    // caller.
    if (CWnd::OnCreate(cs) == -1) return -1;
    SetWindowText(hu::ipc::kWndQuickPanel);
    m_hLabelFont = hu::ui::MakeFont(20, FW_NORMAL);
    m_hNumberFont = hu::ui::MakeFont(18, FW_NORMAL);
    // The order is fixed. CreateLayout allocates the buttons and sets the tile rectangles,
    // DrawBackground needs those rectangles and makes the surface, CreateButtons uses that
    // surface's DC and the two fonts made above, and CreateIndicators copies parts of the finished
    // background.
    CreateLayout();
    DrawBackground();
    CreateButtons();
    CreateIndicators();
    for (int i = 0; i < 5; ++i) m_rcLevelNumber[i] = kBars[std::min<int>(i, MBAR_HAND)].number;
    return 0;
}

// Computes 14 tiles in two rows of seven, 110 apart and 104 wide, which leaves a gap of 6. Tile 8
// gives row 1, column 1, so its rectangle is 128, 171 to 232, 251. The icon and label rectangles
// are relative to the tile.
void CMultiWnd::CreateLayout() {
    m_nBtnCount = MBTN_COUNT;
    delete[] m_pBtn;
    m_pBtn = new CUBtn[MBTN_COUNT];
    for (int i = 0; i < 14; ++i) {
        const int row = i / 7, col = i % 7, x = 18 + 110 * col, top = row == 0 ? 81 : 171;
        m_rcGrid[i] = RECT{x, top, x + 104, top + 80};
        m_rcIcon[i] = RECT{42, 4, 61, 23};  // inside the tile
        // The first five tiles of the second row get a label box 42 high starting at 25; tiles 7
        // and 8, whose labels have two lines, fall among them.
        if (row == 0) m_rcLabel[i] = RECT{5, 35, 99, 56};
        else if (col < 5) m_rcLabel[i] = RECT{5, 25, 99, 67};
        else m_rcLabel[i] = RECT{5, 35, 99, 77};
    }
    delete[] m_pKeyMap;
    // A private copy of the constant map. PreTranslateMessage reads this copy and takes a null
    // pointer as the sign that keys are no longer handled here.
    m_pKeyMap = new MultiKeyMapItem[MBTN_COUNT];
    std::copy(std::begin(kKeyMap), std::end(kKeyMap), m_pKeyMap);
}

// Composes the fixed picture from back to front, so later pieces blend over earlier ones. Values
// that change, such as digits, clock, sound state and brightness labels, are put on the same
// surface later by other methods.
void CMultiWnd::DrawBackground() {
    HDC wdc = ::GetDC(m_hWnd);
    // The window DC serves just to create a matching surface and is released at once; the
    // composing below uses the surface's own DC.
    m_edcBackground.CreateEDC(wdc, 800, 480);
    ::ReleaseDC(m_hWnd, wdc);
    if (!m_edcBackground.IsValid()) return;
    HDC dc = m_edcBackground.m_hDC;
    m_edcBackground.FillSolidRect(kPanelGrey);

    // Top bar.
    StretchFile(dc, Common(u"Top_leftBg.png"), 0, 0, 704, 31, STRETCH_HORZ, 0);
    BlendFile(dc, Res(u"Title_MultiLuncher.png"), 0, 0);
    BlendFile(dc, Common(u"indi_divisionline.png"), 596, 0);
    BlendFile(dc, Common(u"Top_rightBg.png"), 704, 0);
    // Lines, tiles, the mute plate and the two dots.
    StretchFile(dc, Res(u"M_Width_Line.png"), 38, 267, 724, 2, STRETCH_PLAIN, 0);
    StretchFile(dc, Res(u"M_Height_Line.png"), 462, 268, 2, 157, STRETCH_PLAIN, 0);
    {
        // Loaded once and stretched into the 14 tile rectangles. Nine tiles get a button on top;
        // the other five stay as plain background.
        CEDC tile;
        if (tile.LoadFromFile(Res(u"M_Menu_Bg_Btn.png"), 32))
            for (const RECT& r : m_rcGrid)
                EGDILib::StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, tile.m_hDC, 0, 0,
                                    tile.Width(), tile.Height(), SRCCOPY, STRETCH_HORZ, 9, TRUE);
    }
    StretchFile(dc, Res(u"BTN_normal.png"), 322, 331, 114, 110, STRETCH_HORZ, 10);
    BlendFile(dc, Res(u"Text_front_dot.png"), 65, 287);
    BlendFile(dc, Res(u"Text_front_dot.png"), 492, 287);

    // Texts.
    HFONT f18 = hu::ui::MakeFont(18, FW_NORMAL), f22 = hu::ui::MakeFont(22, FW_NORMAL);
    const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    DrawTextIn(dc, f18, u"\uC2A4\uD53C\uCEE4", RECT{80, 343, 124, 360}, kDarkText, centred);  // 스피커
    DrawTextIn(dc, f18, u"\uC774\uC5B4\uD3F0", RECT{80, 409, 124, 426}, kDarkText, centred);  // 이어폰
    DrawTextIn(dc, f22, u"\uBCFC\uB968 \uC870\uC808", RECT{89, 284, 179, 305}, kDarkText, DT_VCENTER | DT_SINGLELINE);
    DrawTextIn(dc, f22, u"\uD654\uBA74\uBC1D\uAE30\uC870\uC808", RECT{516, 284, 626, 305}, kDarkText,
               DT_VCENTER | DT_SINGLELINE);
    DrawTextIn(dc, f18, u"/20", RECT{217, 340, 251, 356}, kNumberGrey, DT_VCENTER | DT_SINGLELINE);
    DrawTextIn(dc, f18, u"/20", RECT{217, 406, 251, 422}, kNumberGrey, DT_VCENTER | DT_SINGLELINE);

    // The brightness labels, drawn once and copied in place by the layout.
    static const WCHAR* const kBright[5] = {u"\uC8FC\uAC04", u"\uC57C\uAC04", u"\uD654\uBA74", u"\uCD5C\uB300",
                                            u"\uCD5C\uC18C"};  // 주간 야간 화면 최대 최소
    // Each label sits on its own small surface already filled with the panel grey.
    // ShowBrightnessLayout can then switch labels with a plain copy that also covers the old text,
    // with no clearing step.
    for (int i = 0; i < 5; ++i) {
        if (m_edcBrightLabel[i].CreateEDC(dc, 44, 17)) {
            m_edcBrightLabel[i].FillSolidRect(kPanelGrey);
            DrawTextIn(m_edcBrightLabel[i].m_hDC, f18, kBright[i], RECT{0, 0, 44, 17}, kDarkText, centred);
        }
        if (m_edcPerTenLabel[i].CreateEDC(dc, 34, 16)) {
            m_edcPerTenLabel[i].FillSolidRect(kPanelGrey);
            DrawTextIn(m_edcPerTenLabel[i].m_hDC, f18, u"/10", RECT{0, 0, 34, 16}, kNumberGrey,
                       DT_VCENTER | DT_SINGLELINE);
        }
    }
    // Grey patches of the same sizes as the labels, used to erase the lower row when the layout
    // has a single brightness bar.
    if (m_edcBlankLabel.CreateEDC(dc, 44, 17)) m_edcBlankLabel.FillSolidRect(kPanelGrey);
    if (m_edcBlankPerTen.CreateEDC(dc, 34, 16)) m_edcBlankPerTen.FillSolidRect(kPanelGrey);
    ::DeleteObject(f18);
    ::DeleteObject(f22);
}

// Gives the buttons their pictures and texts before Create is called on them. The skins and sound
// icons are members rather than locals because the buttons hold pointers to them and go on drawing
// from them.
void CMultiWnd::CreateButtons() {
    HDC dc = m_edcBackground.m_hDC;
    m_edcSkinPressed.LoadFromFile(Common(u"Btn_select.png"), 32);
    m_edcSkinFocus.LoadFromFile(Res(u"Btn_focus.png"), 32);
    m_edcSoundOffIcon.LoadFromFile(Res(u"Bottom_SoundOff_Icon.png"), 32);
    m_edcSoundOnIcon.LoadFromFile(Res(u"Bottom_SoundOn_Icon.png"), 32);
    auto skins = [&](CUBtn& b) {
        // A skin that failed to load is left out, so the button exists without that state's
        // picture.
        if (m_edcSkinPressed.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcSkinPressed, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        if (m_edcSkinFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcSkinFocus, DRAWMODE_ALPHA, STRETCH_NINE, 10);
    };
    auto fileImage = [](CUBtn& b, const CString& path, RECT rc, int kind) {
        BTNIMAGEITEM it{};
        it.nFrames = 4;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.bFromFile = TRUE;
        // The item takes a pointer into the caller's string. The temporaries made by Common and
        // Res live until the end of the calling statement, long enough for AddBtnImage.
        it.pszPath = path;
        it.rc = rc;
        it.nKind = kind;
        b.AddBtnImage(&it);
    };
    auto text = [](CUBtn& b, const WCHAR* label, RECT rc, UINT format) {
        BTNTEXTITEM t{};
        t.pszText = label;
        t.rc = rc;
        t.uFormat = format;
        t.crText[0] = RGB(255, 255, 255);
        t.crText[1] = RGB(0, 0, 0);
        t.crText[2] = RGB(128, 128, 128);
        t.crText[3] = RGB(255, 255, 255);
        t.bOwned = TRUE;
        b.AddBtnText(&t);
    };

    // 0: close.
    fileImage(m_pBtn[MBTN_CLOSE], Common(u"Top_Close_BT.png"), RECT{0, 0, 50, 50}, 0);
    m_pBtn[MBTN_CLOSE].Create(0, &kCloseRect, this, kBtnIds[MBTN_CLOSE], dc);

    // 1-9: the program tiles.
    for (int b = MBTN_PROG_FIRST; b <= MBTN_PROG_LAST; ++b) {
        CUBtn& btn = m_pBtn[b];
        const int tile = b - 1;
        skins(btn);
        fileImage(btn, Res(u"M_Activity.png"), m_rcIcon[tile], 1);
        // These two labels contain a line break. DT_SINGLELINE would ignore the break, and
        // DT_VCENTER works only together with DT_SINGLELINE, so they use DT_CENTER alone.
        const bool twoLines = b == 8 || b == 9;
        text(btn, kProgramLabels[tile], m_rcLabel[tile], twoLines ? DT_CENTER : DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        btn.SetBtnFont(m_hLabelFont);
        btn.Create(1, &m_rcGrid[tile], this, kBtnIds[b], dc);
    }

    // 10: mute, the sound-off and sound-on pictures with their label.
    {
        CUBtn& btn = m_pBtn[MBTN_MUTE];
        skins(btn);
        // The order sets the picture numbers: sound-off becomes 0 and sound-on 1, which
        // UpdateMuteButton passes to SelectImg. The label is added once per picture, in step with
        // it.
        for (CEDC* icon : {&m_edcSoundOffIcon, &m_edcSoundOnIcon}) {
            BTNIMAGEITEM it{};
            it.pEDC = icon->m_pEDC;
            it.nFrames = 4;
            it.nDrawMode = DRAWMODE_ALPHA;
            it.rc = RECT{37, 20, 76, 58};
            btn.AddBtnImage(&it);
            text(btn, u"\uC804\uCCB4\uC74C\uC18C\uAC70", RECT{16, 72, 98, 89}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        btn.SetBtnFont(m_hNumberFont);
        btn.Create(5, &kMuteRect, this, kBtnIds[MBTN_MUTE], dc);
    }

    // 11-24: the step buttons (decrease on the left, increase on the right).
    for (int b = MBTN_SPK_DOWN; b <= MBTN_MIN_UP; ++b) {
        CUBtn& btn = m_pBtn[b];
        skins(btn);
        const RECT& rc = kStepRects[b - MBTN_SPK_DOWN];
        // The left edge tells the direction. Button 19 uses entry 8, whose left edge is 564, so it
        // gets the minus picture; button 20 starts at 682 and gets the plus picture.
        const bool down = rc.left == 137 || rc.left == 564;
        fileImage(btn, Res(down ? u"M_Vol_Minus_Btn.png" : u"M_Vol_Plus_Btn.png"), RECT{0, 0, 50, 49}, 0);
        btn.Create(0, &rc, this, kBtnIds[b], dc);
    }

    // The level bars (shown by the layout; the volume bars always).
    for (int i = 0; i < MBAR_COUNT; ++i) {
        CUBar* bar = Bar(i);
        bar->Create(&kBars[i].rc, this, static_cast<int>(kBars[i].id), dc, dc, Res(u"M_Progressbar.png"));
        bar->SetLevelCount(kBars[i].levels);
        bar->Draw();
    }
    // The volume bars belong to every layout, so they are shown here once; ShowBrightnessLayout
    // touches just the five brightness bars.
    Bar(MBAR_SPEAKER)->ShowWindow(SW_SHOW);
    Bar(MBAR_EARPHONE)->ShowWindow(SW_SHOW);
}

// Prepares the glyph strips and saves the bare top bar under the clock and the sound icon. It must
// run after DrawBackground and before the first DrawClock or DrawSoundIndicator, or the saved
// pieces would already contain old glyphs.
void CMultiWnd::CreateIndicators() {
    if (m_edcSoundIndicator.CreateEDC(m_edcBackground.m_hDC, 49, 60, 32)) {
        CEImage icon;
        if (icon.Load(Common(u"indi_sound_icon.png"))) {
            RECT rc{0, 0, static_cast<LONG>(icon.m_ImageInfo.Width), static_cast<LONG>(icon.m_ImageInfo.Height)};
            icon.Draw(m_edcSoundIndicator.m_hDC, &rc);
        }
        if (icon.Load(Common(u"indi_sound_onoff.png"))) {
            // The on/off picture starts at x 23, beside the icon. If either file is missing, the
            // other is still drawn.
            RECT rc{23, 0, 23 + static_cast<LONG>(icon.m_ImageInfo.Width), static_cast<LONG>(icon.m_ImageInfo.Height)};
            icon.Draw(m_edcSoundIndicator.m_hDC, &rc);
        }
        m_edcSoundIndicator.SetRect(0, 0, 49, 30);  // one frame: the upper half sound on, the lower muted
    }
    // The strip holds 11 glyphs one above the other: the digits 0-9 and, at position 10, the
    // separator. DrawClock relies on Height() giving the height of one glyph after this call.
    if (m_edcClockGlyphs.LoadFromFile(Common(u"indi_time_number.png"), 32))
        m_edcClockGlyphs.SetRect(0, 0, m_edcClockGlyphs.Width(), m_edcClockGlyphs.Height() / 11);
    // Two frames, AM above PM; DrawClock moves down by one frame height for PM.
    if (m_edcAmPmGlyphs.LoadFromFile(Common(u"indi_am_pm.png"), 32))
        m_edcAmPmGlyphs.SetRect(0, 0, m_edcAmPmGlyphs.Width(), m_edcAmPmGlyphs.Height() / 2);
    if (m_edcClockBackup.CreateEDC(m_edcBackground.m_hDC, 100, 30))
        m_edcClockBackup.BitBlt(0, 0, 100, 30, &m_edcBackground, 606, 0, SRCCOPY);
    if (m_edcSoundBackup.CreateEDC(m_edcBackground.m_hDC, 49, 30))
        m_edcSoundBackup.BitBlt(0, 0, 49, 30, &m_edcBackground, 537, 0, SRCCOPY);
}

// Copies the whole surface whatever part is invalid. BeginPaint and EndPaint run even without a
// surface, because without them the area would stay invalid and WM_PAINT would keep coming.
void CMultiWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBackground.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBackground.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased. OnPaint covers the full window, so an erase before it would
// just flicker.
BOOL CMultiWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// Maps an MBAR_ index onto the two bar arrays: the speaker and earphone in m_barVolume, the rest
// counted from MBAR_DAY in m_barBright. An index outside the table gives null, which callers using
// constant indices do not test for.
CUBar* CMultiWnd::Bar(int index) {
    if (index == MBAR_SPEAKER) return &m_barVolume[0];
    if (index == MBAR_EARPHONE) return &m_barVolume[1];
    if (index >= MBAR_DAY && index < MBAR_COUNT) return &m_barBright[index - MBAR_DAY];
    return nullptr;
}

// ---------------------------------------------------------------- indicators, clock, levels

void CMultiWnd::DrawSoundIndicator() {
    if (!IsCreated() || !m_pFrame) return;
    ::EnterCriticalSection(&m_pFrame->m_csStartup);
    // m_mi is shared with other threads, so it is read under the frame's start-up lock. The value
    // is copied out and the drawing is done after the lock is released, which keeps the lock
    // short.
    const int muted = m_pFrame->m_mi.nSound ? 1 : 0;
    ::LeaveCriticalSection(&m_pFrame->m_csStartup);
    // Puts the bare background back first; the indicator is blended, so the previous state would
    // otherwise show through. When muted, the source starts at y 30, the lower frame.
    m_edcBackground.BitBlt(537, 0, 49, 30, &m_edcSoundBackup, 0, 0, SRCCOPY);
    if (m_edcSoundIndicator.IsValid())
        ::AlphaBlend(m_edcBackground.m_hDC, 537, 0, 49, 30, m_edcSoundIndicator.m_hDC, 0, muted * 30, 49, 30, kOpaque);
    if (m_hWnd) InvalidateRect(&m_rcSound, FALSE);
}

// Turns a 24-hour time into glyph positions for a 12-hour display. 13:07 gives 0, 1, 10, 0, 7 with
// pm set; 0:05 gives 1, 2, 10, 0, 5 with pm clear, since hour 0 is shown as 12. Values out of
// range are clamped, so the positions stay within the 11 glyphs.
void CMultiWnd::ClockGlyphs(int hour, int minute, int glyphs[5], BOOL* pm) {
    hour = std::clamp(hour, 0, 23);
    minute = std::clamp(minute, 0, 59);
    int hour12 = hour >= 13 ? hour - 12 : hour;
    if (hour12 == 0) hour12 = 12;
    glyphs[0] = hour12 / 10;
    glyphs[1] = hour12 % 10;
    glyphs[2] = 10;
    glyphs[3] = minute / 10;
    glyphs[4] = minute % 10;
    if (pm) *pm = hour >= 12;
}

void CMultiWnd::DrawClock() {
    if (!IsCreated() || !m_pFrame) return;
    ::EnterCriticalSection(&m_pFrame->m_csStartup);
    // Hour and minute are taken under one lock, so they belong to the same stored time.
    const int h = m_pFrame->m_mi.time.wHour, m = m_pFrame->m_mi.time.wMinute;
    ::LeaveCriticalSection(&m_pFrame->m_csStartup);
    // Restores the bare top bar from 606 to 706, which is just the span of the AM/PM mark and the
    // five glyphs, before they are blended again.
    m_edcBackground.BitBlt(606, 0, 100, 30, &m_edcClockBackup, 0, 0, SRCCOPY);
    int glyphs[5];
    BOOL pm = FALSE;
    ClockGlyphs(h, m, glyphs, &pm);
    HDC dc = m_edcBackground.m_hDC;
    if (m_edcAmPmGlyphs.IsValid()) {
        const int gh = m_edcAmPmGlyphs.Height();
        ::AlphaBlend(dc, 606, 0, 26, gh, m_edcAmPmGlyphs.m_hDC, 0, pm ? gh : 0, 26, gh, kOpaque);
    }
    if (m_edcClockGlyphs.IsValid()) {
        const int gh = m_edcClockGlyphs.Height();
        // Left edges of the glyphs, each 16 wide. The step after the separator is 8 rather than
        // 16, so the minute digits sit close to it.
        const int xs[5] = {634, 650, 666, 674, 690};
        for (int i = 0; i < 5; ++i)
            ::AlphaBlend(dc, xs[i], 0, 16, gh, m_edcClockGlyphs.m_hDC, 0, glyphs[i] * gh, 16, gh, kOpaque);
    }
    if (m_hWnd) InvalidateRect(&m_rcClock, FALSE);
}

// Draws a bar's level as two digits, for example 07, on the panel surface. The day, night and hand
// numbers are drawn only while m_nAutoBright matches their layout, because the bars share number
// places and a refused one would overwrite the visible one. The max and min numbers are not
// filtered.
void CMultiWnd::DrawLevelNumber(int id, int level) {
    const int bar = BarOfId(id);
    if (bar < 0 || !IsCreated()) return;
    if ((bar == MBAR_DAY || bar == MBAR_NIGHT) && m_nAutoBright != 1) return;
    if (bar == MBAR_HAND && m_nAutoBright != 0) return;
    WCHAR text[16];
    swprintf(text, u"%02d", level);
    const RECT& place = kBars[bar].number;
    // The text is drawn transparent, so the old digits must be filled over first.
    m_edcBackground.FillSolidRect(&place, kPanelGrey);
    DrawTextIn(m_edcBackground.m_hDC, m_hNumberFont, text, place, RGB(0, 0, 0), DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    if (m_hWnd) InvalidateRect(&place, FALSE);
}

void CMultiWnd::RefreshVolume() {
    if (!IsCreated() || !m_pFrame) return;
    // The array is indexed with MBAR_SPEAKER and MBAR_EARPHONE, so its order must follow those two
    // values.
    const int levels[2] = {m_pFrame->m_cFuncMgr.GetSpeakerVolume(), m_pFrame->m_cFuncMgr.GetHeadsetVolume()};
    for (int i : {MBAR_SPEAKER, MBAR_EARPHONE}) {
        Bar(i)->SetLevel(levels[i]);
        Bar(i)->Draw();
        // The number is read back from the bar rather than taken from the function manager, so
        // digits and bar show the same level.
        DrawLevelNumber(static_cast<int>(kBars[i].id), Bar(i)->GetLevel());
    }
}

void CMultiWnd::RefreshBrightness() {
    if (!IsCreated() || !m_pFrame) return;
    CLaunFunction& fm = m_pFrame->m_cFuncMgr;
    const int sensor = fm.GetUseLightSensor();
    // With a light sensor in use the previous automatic mode is passed along unchanged;
    // ShowBrightnessLayout does not read it in that case.
    const int automatic = sensor != 0 ? m_nAutoBright : fm.GetUseAutoBright();
    // Slots are day, night, hand, max and min. Just those of the active layout are fetched; the
    // others stay 0 and are not read.
    int levels[5] = {0, 0, 0, 0, 0};
    if (sensor != 0) {
        levels[3] = fm.GetMaxBright();
        levels[4] = fm.GetMinBright();
    } else if (automatic == 1) {
        levels[0] = fm.GetDayBright();
        levels[1] = fm.GetNightBright();
    } else {
        levels[2] = fm.GetHandChangeBright();
    }
    ShowBrightnessLayout(sensor, automatic, levels);
}

// Switches between three layouts: max and min with a light sensor, day and night for automatic
// mode 1, and a single hand bar otherwise. In each case the controls of the other layouts are
// hidden first, since they occupy the same places, then the levels are set and the labels copied
// over. The surface is changed without a full repaint, which RefreshAll adds.
void CMultiWnd::ShowBrightnessLayout(int useLightSensor, int autoBright, const int levels[5]) {
    if (!IsCreated()) return;
    auto show = [&](std::initializer_list<int> bars, std::initializer_list<int> buttons, int cmd) {
        for (int b : bars) Bar(b)->ShowWindow(cmd);
        for (int b : buttons) m_pBtn[b].ShowWindow(cmd);
    };
    auto level = [&](int bar, int value) {
        Bar(bar)->SetLevel(value);
        Bar(bar)->Draw();
        DrawLevelNumber(static_cast<int>(kBars[bar].id), Bar(bar)->GetLevel());
    };
    auto copy = [&](CEDC& label, int x, int y) { m_edcBackground.BitBlt(x, y, label.Width(), label.Height(), &label, 0, 0, SRCCOPY); };

    m_nUseLSensor = useLightSensor;
    if (m_nUseLSensor != 0) {
        show({MBAR_DAY, MBAR_NIGHT, MBAR_HAND}, {15, 16, 17, 18, 19, 20}, SW_HIDE);
        show({MBAR_MAX, MBAR_MIN}, {21, 22, 23, 24}, SW_SHOW);
        level(MBAR_MAX, levels[3]);
        level(MBAR_MIN, levels[4]);
        copy(m_edcBrightLabel[3], 507, 343);
        copy(m_edcBrightLabel[4], 507, 409);
        copy(m_edcPerTenLabel[0], 644, 340);
        copy(m_edcPerTenLabel[1], 644, 406);
    } else {
        // Must be set before level() is called below, because DrawLevelNumber compares it to
        // decide whether the day, night or hand number may be drawn.
        m_nAutoBright = autoBright;
        if (m_nAutoBright != 1) {
            show({MBAR_MAX, MBAR_MIN, MBAR_DAY, MBAR_NIGHT}, {15, 16, 17, 18, 21, 22, 23, 24}, SW_HIDE);
            show({MBAR_HAND}, {19, 20}, SW_SHOW);
            level(MBAR_HAND, levels[2]);
            copy(m_edcBrightLabel[2], 507, 343);
            copy(m_edcPerTenLabel[0], 644, 340);
            copy(m_edcBlankLabel, 507, 409);
            copy(m_edcBlankPerTen, 644, 406);
            // A second patch, further left. The one at 644 covers the "/10" text, while this one
            // covers 624 to 658 and so wipes the number the night or min bar left there.
            copy(m_edcBlankPerTen, 624, 406);
        } else {
            show({MBAR_HAND, MBAR_MAX, MBAR_MIN}, {19, 20, 21, 22, 23, 24}, SW_HIDE);
            show({MBAR_DAY, MBAR_NIGHT}, {15, 16, 17, 18}, SW_SHOW);
            level(MBAR_DAY, levels[0]);
            level(MBAR_NIGHT, levels[1]);
            copy(m_edcBrightLabel[0], 507, 343);
            copy(m_edcBrightLabel[1], 507, 409);
            copy(m_edcPerTenLabel[0], 644, 340);
            copy(m_edcPerTenLabel[1], 644, 406);
        }
    }
}

// Brings the panel in line with the current state before it is seen. The clock is not included;
// DrawClock has to be called for it. The single full invalidate at the end also shows the labels,
// which ShowBrightnessLayout copies without invalidating.
void CMultiWnd::RefreshAll() {
    DrawSoundIndicator();
    RefreshVolume();
    UpdateMuteButton();
    RefreshBrightness();
    if (m_hWnd) Invalidate(TRUE);
}

void CMultiWnd::UpdateMuteButton() {
    if (!m_pBtn || !m_pFrame || !m_pBtn[MBTN_MUTE].m_hWnd) return;
    const BOOL muted = m_pFrame->m_cFuncMgr.GetVolumeMute(FALSE) == 1;
    m_pBtn[MBTN_MUTE].SelectImg(muted ? 0 : 1, TRUE);
}

// ---------------------------------------------------------------- program buttons

BOOL CMultiWnd::UpdateProgramButtons() {
    // Set before the checks, so even a refusal leaves the focus index at the close button.
    m_nFocusedIdx = 0;
    if (!m_pFrame || !m_pBtn) return FALSE;
    // Reads the running and can-start flags as they stand; this method does not refresh them.
    // FALSE tells the caller that a program on the screen keeps the panel from being used now.
    const LaunProgramEntry* p = m_pFrame->m_cFuncMgr.m_Programs;
    // The games and the camera cover the panel; the speech player (table index 22) has no entry of
    // the function manager and counts as not running.
    if (p[PROG_GAMEDECK].bRunning || p[PROG_CAMVISTA].bRunning) return FALSE;
    if (p[PROG_INFOCASK].bRunning) {
        WCHAR title[261] = {};
        if (HWND front = ::GetForegroundWindow()) ::GetWindowTextW(front, title, 260);
        // This program blocks the panel only while the title of the foreground window contains its
        // name; when it merely runs in the background the buttons are updated as usual.
        if (CString(title).Find(hu::ipc::kWndInfocask) >= 0) return FALSE;
    }
    for (int b = MBTN_PROG_FIRST; b <= MBTN_PROG_LAST; ++b) {
        const LaunProgramEntry& e = p[GetProgramIndex(b)];
        if (!e.bCanStart) {
            m_pBtn[b].EnableBtn(FALSE);
            if (m_nFocusedIdx == b) m_nFocusedIdx = b + 1;
        } else {
            m_pBtn[b].EnableBtn(TRUE);
        }
        // The check mark shows that the program is running, independently of whether it can be
        // started.
        m_pBtn[b].SetCheck(e.bRunning ? 1 : 0);
    }
    m_pBtn[m_nFocusedIdx].SetBtnFocus(TRUE);
    return TRUE;
}

void CMultiWnd::StartProgram(int button) {
    // Two different guards: m_bBusy covers the time this call is still working, notice included,
    // and m_bProgramStarted ignores presses after a successful start until OnTimer or
    // StopHideTimer clears it.
    if (m_bBusy || m_bProgramStarted || !m_pFrame) return;
    m_bBusy = TRUE;
    CLaunFunction& fm = m_pFrame->m_cFuncMgr;
    fm.PlayLauncherSound(0);
    const int row = GetProgramIndex(button);
    // -1 means the program may start; other answers are message codes, passed straight to
    // ShowNotice as the reason for the refusal.
    const int answer = fm.CheckExcutableApp(row);
    if (answer == -1) {
        const WCHAR* cmd = button == 3 ? laun::kArgDmbRunning : button == 8 ? laun::kArgNetwork : nullptr;
        // Set only on success, so a failed start leaves the buttons usable. OnActivate reads the
        // flag to hide the panel when it becomes active again.
        if (m_pFrame->ExcuteProgram(row, nullptr, cmd)) m_bProgramStarted = TRUE;
    } else {
        m_pFrame->ShowNotice(answer);
    }
    m_bBusy = FALSE;
}

void CMultiWnd::SetLiveViewButton(BOOL show, BOOL enable) {
    // The button array exists before its windows do, hence the check of the window handle as well.
    if (!m_pBtn || !m_pBtn[MBTN_PROG_LIVEVIEW].m_hWnd) return;
    m_pBtn[MBTN_PROG_LIVEVIEW].EnableBtn(enable);
    m_pBtn[MBTN_PROG_LIVEVIEW].ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Disables the button that would step past an end. A speaker level of 20 (item 1) leaves decrease
// enabled and increase disabled; level 0 does the opposite. An unknown item changes nothing.
void CMultiWnd::UpdateStepButtons(BOOL volume, int item, int level) {
    if (!m_pBtn) return;
    StepPair pair{};
    int top = 0;
    if (volume && item >= 0 && item < 2) {
        pair = kVolumeSteps[item];
        top = 20;
    } else if (!volume && item >= 0 && item < 5) {
        pair = kBrightSteps[item];
        top = 10;
    } else {
        return;
    }
    m_pBtn[pair.down].EnableBtn(level > 0);
    m_pBtn[pair.up].EnableBtn(level < top);
}

// ---------------------------------------------------------------- buttons, keys, activation

void CMultiWnd::OnBtnClicked(UINT id) {
    const int index = IndexOfId(id);
    if (index < 0 || !m_pFrame) return;
    CLaunFunction& fm = m_pFrame->m_cFuncMgr;
    if (index == MBTN_CLOSE) {
        fm.PlayLauncherSound(0);
        // The frame does the hiding when it handles the posted message. The flag set below is in
        // place by then, so the deactivation that follows does not start the hide timer in
        // OnActivate.
        m_pFrame->PostMessage(WM_RUN_MULTI, 0, 0);
        m_nFocusedIdx = 0;
        m_bHideRequested = TRUE;
        return;
    }
    if (index >= MBTN_PROG_FIRST && index <= MBTN_PROG_LAST) {
        m_pBtn[index].SetCheck(0);
        m_nFocusedIdx = index;
        StartProgram(index);
        return;
    }
    if (index == MBTN_MUTE) {
        DWORD stored = 0;
        // The request is the opposite of the stored value: 1 stored sends 0, anything else sends
        // 1. A value that cannot be read counts as not muted.
        const BOOL read = CLaunFunction::GetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyVantelric, u"Mute", &stored);
        ::PostMessageW(HWND_BROADCAST, WM_APP_REQ_MUTE, read && stored == 1 ? 0 : 1, 0);
        UpdateMuteButton();
        m_nFocusedIdx = MBTN_MUTE;
        return;
    }
    // A volume or brightness step: click, move the bar, store the level, show its number.
    struct Step {
        int down, up, bar;
    };
    static constexpr Step kSteps[] = {
        {MBTN_SPK_DOWN, MBTN_SPK_UP, MBAR_SPEAKER},  {MBTN_EAR_DOWN, MBTN_EAR_UP, MBAR_EARPHONE},
        {MBTN_DAY_DOWN, MBTN_DAY_UP, MBAR_DAY},      {MBTN_NIGHT_DOWN, MBTN_NIGHT_UP, MBAR_NIGHT},
        {MBTN_HAND_DOWN, MBTN_HAND_UP, MBAR_HAND},   {MBTN_MAX_DOWN, MBTN_MAX_UP, MBAR_MAX},
        {MBTN_MIN_DOWN, MBTN_MIN_UP, MBAR_MIN},
    };
    for (const Step& s : kSteps) {
        if (index != s.down && index != s.up) continue;
        // Remembered before the battery check, so the arrow keys go on from this button even when
        // the step is refused.
        m_nFocusedIdx = index;
        // The manual brightness is left alone in battery mode.
        if (s.bar == MBAR_HAND && fm.m_bBatteryMode) return;
        fm.PlayLauncherSound(0);
        CUBar* bar = Bar(s.bar);
        if (index == s.down) bar->StepDown();
        else bar->StepUp();
        // The level is read after the step, so what is stored, applied and shown is the position
        // the bar accepted.
        const int level = bar->GetLevel();
        switch (s.bar) {
        case MBAR_SPEAKER: fm.SetSpeakerVolume(level, TRUE); break;
        case MBAR_EARPHONE: fm.SetHeadsetVolume(level); break;
        default: {
            static const struct {
                int item;
                const WCHAR* name;
            } kStore[] = {{0, u"DayBright"}, {1, u"NightBright"}, {2, u"HandChangeBright"}, {3, u"MaxBright"},
                          {4, u"MinBright"}};
            // Works because the brightness bars follow each other in the order of kStore: the max
            // bar is three after MBAR_DAY and selects item 3, "MaxBright".
            const auto& st = kStore[s.bar - MBAR_DAY];
            CLaunFunction::StoreBrightness(st.item, static_cast<DWORD>(level), HKEY_LOCAL_MACHINE, laun::kKeySetting,
                                           st.name);
            // The new level goes to the backlight for whichever brightness item was stepped,
            // night, max and min included, so the user sees the level being set.
            CLaunFunction::SetBacklightLevel(level, TRUE);
            break;
        }
        }
        DrawLevelNumber(static_cast<int>(kBars[s.bar].id), level);
        return;
    }
}

// Logs only. The panel's focus is kept in m_nFocusedIdx, which the click and key handlers set
// themselves, so these notifications change nothing.
void CMultiWnd::OnBtnSetFocus(UINT id) { RETAILMSG(LaunVerboseLog(), (u"CMultiWnd::OnBtnSetFocus(%d)\r\n", static_cast<int>(id))); }

void CMultiWnd::OnBtnKillFocus(UINT id) { RETAILMSG(LaunVerboseLog(), (u"CMultiWnd::OnBtnKillFocus(%d)\r\n", static_cast<int>(id))); }

// Handles keys before they are dispatched to whichever child window has the input focus, then
// passes the message on to the base class. Once ReleaseButtons has dropped the key map, the first
// test sends messages straight to the base class.
BOOL CMultiWnd::PreTranslateMessage(MSG* msg) {
    if (!m_pBtn || !m_pKeyMap || !m_pFrame) return CWnd::PreTranslateMessage(msg);
    CLaunFunction& fm = m_pFrame->m_cFuncMgr;
    if (msg->message == WM_KEYUP && msg->wParam == VK_LAUN_PANEL_CLOSE) {
        fm.PlayLauncherSound(0);
        m_pFrame->PostMessage(WM_RUN_MULTI, 0, 0);
    } else if (msg->message == WM_MULTI_SETFOCUS) {
        if (m_nFocusedIdx >= 0 && m_nFocusedIdx < MBTN_COUNT) m_pBtn[m_nFocusedIdx].SetBtnFocus(TRUE);
    } else if (msg->message == WM_KEYDOWN) {
        const UINT key = static_cast<UINT>(msg->wParam);
        int dir = -1;  // 0 left, 1 right, 2 up, 3 down
        if (key == VK_LEFT || key == VK_LAUN_LEFT2) dir = 0;
        else if (key == VK_RIGHT || key == VK_LAUN_RIGHT2) dir = 1;
        else if (key == VK_UP) dir = 2;
        else if (key == VK_DOWN) dir = 3;
        if (dir >= 0) {
            // Keeps the array access valid whatever index was stored before.
            const int from = std::clamp(m_nFocusedIdx, 0, MBTN_COUNT - 1);
            m_pBtn[from].SetBtnFocus(FALSE);
            // Takes the index as an argument because the loop below uses it again to pass over
            // disabled buttons in the same direction.
            auto next = [&](int i) {
                const MultiKeyMapItem& k = m_pKeyMap[i];
                return dir == 0 ? k.left : dir == 1 ? k.right : dir == 2 ? k.up : k.down;
            };
            int target = next(from);
            // Into the brightness column of the layout in use.
            const bool towardsStart = (from == MBTN_CLOSE && (dir == 0 || dir == 2));
            // The map names one fixed target, while the brightness column has three layouts. Right
            // from mute maps to 15, the day decrease button; with the hand layout it becomes 19
            // and with the light sensor 21. Left or up from close is redirected the same way to
            // the layout's last button.
            const bool towardsFirst = (from == MBTN_MUTE && dir == 1) || (from == 6 && dir == 3);
            if (towardsStart || towardsFirst) {
                if (m_nUseLSensor == 1) target = towardsStart ? MBTN_MIN_UP : MBTN_MAX_DOWN;
                else if (fm.m_nLCDBKLChangeMode == 0) target = towardsStart ? MBTN_HAND_UP : MBTN_HAND_DOWN;
                else if (fm.m_nLCDBKLChangeMode == 1) target = towardsStart ? MBTN_NIGHT_UP : MBTN_DAY_DOWN;
            }
            // Disabled buttons are passed over in the same direction.
            for (int guard = 0; guard < MBTN_COUNT && !m_pBtn[target].IsBtnEnabled(); ++guard) target = next(target);
            // The loop above takes at most MBTN_COUNT steps, so a circle of disabled buttons
            // cannot hang the panel; the focus then goes to wherever it stopped.
            m_pBtn[target].SetBtnFocus(TRUE);
            m_nFocusedIdx = target;
            fm.PlayLauncherSound(0);
        } else if (key == VK_LAUN_VOLUME_DOWN || key == VK_LAUN_VOLUME_UP) {
            const bool up = key == VK_LAUN_VOLUME_UP;
            auto step = [&](int bar) {
                CUBar* b = Bar(bar);
                if (up) b->StepUp();
                else b->StepDown();
                const int level = b->GetLevel();
                if (bar == MBAR_EARPHONE) fm.SetHeadsetVolume(level);
                else fm.SetSpeakerVolume(level, TRUE);
                DrawLevelNumber(static_cast<int>(kBars[bar].id), level);
            };
            // With dual output both levels move on one key press; otherwise the earphone jack
            // decides which one does.
            if (fm.GetDualSndOut() == 1) {
                step(MBAR_EARPHONE);
                step(MBAR_SPEAKER);
            } else {
                step(fm.GetEarJack() ? MBAR_EARPHONE : MBAR_SPEAKER);
            }
        }
    }
    return CWnd::PreTranslateMessage(msg);
}

void CMultiWnd::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CWnd::OnActivate(state, other, minimized);
    if (!m_pFrame) return;
    // A launcher pop-up coming or going in front of the panel is not the panel being left.
    auto popupInFront = [&] {
        // Falls back to the foreground window when the message names no other window.
        HWND h = other && other->m_hWnd ? other->m_hWnd : ::GetForegroundWindow();
        WCHAR title[64] = {};
        if (h) ::GetWindowTextW(h, title, 64);
        return CString(title) == hu::ipc::kWndLauncherPopup;
    };
    if (state == WA_INACTIVE) {
        if (popupInFront()) return;
        ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, 1, STATE_INACTIVE);
        // Left for another window, the panel stays for 3 s before OnTimer asks the frame to hide
        // it. After a requested close no timer is needed.
        if (!m_bHideRequested) SetTimer(TIMER_MULTI_HIDE, 3000);
    } else if (state == WA_ACTIVE) {
        if (m_bProgramStarted) {
            // Back after a program started from here: the panel goes away as when it is closed.
            m_bHideRequested = TRUE;
            // Hiding deactivates the window, which can bring OnActivate back with WA_INACTIVE;
            // m_bHideRequested, set just before, keeps that call from starting the hide timer.
            ShowWindow(SW_HIDE);
            m_pFrame->m_bMultiShown = FALSE;
            m_pFrame->m_cFuncMgr.m_nBrightDecision = -1;
            return;
        }
        if (popupInFront()) return;
        ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, 1, STATE_ACTIVE);
        // Must be posted, not sent: PreTranslateMessage handles it and sees only messages taken
        // from the queue. It also puts the focus change after the activation has finished.
        PostMessage(WM_MULTI_SETFOCUS, 0, 0);
    }
}

void CMultiWnd::OnTimer(UINT_PTR id) {
    if (id == TIMER_MULTI_HIDE) {
        // Makes the repeating window timer fire once. Clearing the started flag next lets the
        // program buttons work when the panel is shown again.
        KillTimer(TIMER_MULTI_HIDE);
        m_bProgramStarted = FALSE;
        if (m_pFrame) m_pFrame->PostMessage(WM_RUN_MULTI, 0, 0);
    }
    CWnd::OnTimer(id);
}

// Cancels a pending hide and accepts program starts again; without a window there is no timer to
// stop, but the flag is still cleared.
void CMultiWnd::StopHideTimer() {
    if (m_hWnd) KillTimer(TIMER_MULTI_HIDE);
    m_bProgramStarted = FALSE;
}

// ---------------------------------------------------------------- closing

void CMultiWnd::ReleaseButtons() {
    // The windows are closed by posted messages, so the button objects must outlive this call; the
    // array is deleted in the destructor.
    if (m_pBtn)
        for (int i = 0; i < MBTN_COUNT; ++i)
            if (m_pBtn[i].m_hWnd) m_pBtn[i].PostMessage(WM_CLOSE);
    for (int i = 0; i < MBAR_COUNT; ++i)
        if (Bar(i)->m_hWnd) Bar(i)->PostMessage(WM_CLOSE);
    if (m_hLabelFont) ::DeleteObject(m_hLabelFont);
    if (m_hNumberFont) ::DeleteObject(m_hNumberFont);
    m_hLabelFont = m_hNumberFont = nullptr;
    delete[] m_pKeyMap;
    m_pKeyMap = nullptr;
}

// Frees the surfaces and closes the panel. The panel's own WM_CLOSE is posted after those of its
// buttons and bars, so theirs come out of the queue first. A paint arriving in between finds the
// background invalid, and OnPaint then copies nothing.
void CMultiWnd::ClosePanel() {
    m_edcSoundIndicator.DeleteEDC();
    m_edcClockGlyphs.DeleteEDC();
    m_edcAmPmGlyphs.DeleteEDC();
    ReleaseButtons();
    // The skins and sound pictures stay until the buttons are deleted with the panel object.
    m_edcClockBackup.DeleteEDC();
    m_edcSoundBackup.DeleteEDC();
    for (CEDC& e : m_edcBrightLabel) e.DeleteEDC();
    for (CEDC& e : m_edcPerTenLabel) e.DeleteEDC();
    m_edcBlankLabel.DeleteEDC();
    m_edcBlankPerTen.DeleteEDC();
    m_edcBackground.DeleteEDC();
    if (m_hWnd) PostMessage(WM_CLOSE);
}
