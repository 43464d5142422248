// The image table, the font selector, the skin font and the text helpers.
#include "vehiclelog/app/Resources.h"

#include "platform/core/wstr.h"
#include "platform/windowing/winuser.h"

namespace {

// Maps picture numbers to files, keeps one font per size, and turns numbered texts, amounts and
// dates into drawn or formatted strings. A picture's number is its position in this table, so
// inserting or removing an entry shifts the numbers after it, and a missing entry would leave a
// null pointer that FileName cannot turn into a string. Coloured text goes from DrawTextAt through
// DrawStr, which may ask FittingSize for a smaller size. Both use the shared g_FontSelector, which
// holds one selection at a time, so each Select needs a Restore on the same DC.
const char16_t* const kImageNames[kImageCount] = {
    u"00\\bg1_1", u"00\\bg3", u"00\\bg3_1", u"00\\bg4_right1", u"00\\bg1_2", u"00\\bg3_2", u"00\\bg4_right2",
    u"00\\bg5_1", u"00\\bg5_right", u"01\\title_img", u"01\\Top_Close_BT_Normal", u"01\\Top_Close_BT_Press",
    u"01\\Top_Close_BT_Focus", u"01\\Top_Close_BT_Dimmed", u"01\\menu1_on", u"01\\menu1_press", u"01\\menu1_focus",
    u"01\\menu1_release_focus", u"01\\menu1_release", u"01\\config_icon", u"01\\config_icon_release", u"01\\menu_on",
    u"01\\menu_press", u"01\\menu_focus", u"01\\menu_release_focus", u"01\\menu_release", u"00\\tab2_left",
    u"00\\tab_press_left", u"00\\tab_focus_left", u"00\\tab1_left", u"00\\tab2_middle", u"00\\tab_press_middle",
    u"00\\tab_focus_middle", u"00\\tab1_middle", u"00\\tab2_right", u"00\\tab_press_right", u"00\\tab_focus_right",
    u"00\\tab1_right", u"02\\calendar_bg1", u"07\\calendar_bg2", u"02\\month_won", u"03\\add_normal",
    u"03\\add_press", u"03\\add_focus", u"02\\arrow_back", u"02\\arrow_back_press", u"02\\arrow_back_focus",
    u"02\\arrow_next", u"02\\arrow_next_press", u"02\\arrow_next_focus", u"03\\Control_Pageup_BT_Normal",
    u"03\\Control_Pageup_BT_Press", u"03\\Control_Pageup_BT_Focus", u"03\\Control_Pageup_BT_Dimmed",
    u"03\\Control_Pagedown_BT_Normal", u"03\\Control_Pagedown_BT_Press", u"03\\Control_Pagedown_BT_Focus",
    u"03\\Control_Pagedown_BT_Dimmed", u"03\\list_won", u"03\\bar_left", u"03\\bar_center", u"03\\bar_right",
    u"03\\list_nomal_left", u"03\\list_nomal_center", u"03\\right_middle", u"03\\right_below", u"04\\scroll_bg2",
    u"04\\scroll_bar2", u"04\\btn_bg1", u"04\\btn_bg1_press", u"04\\btn_bg1_focus", u"04\\btn_bg2",
    u"04\\btn_bg2_press", u"04\\btn_bg2_focus", u"04\\list_bg1", u"04\\ball1", u"04\\dot_line", u"04\\circle1",
    u"07\\size_l_btnl", u"07\\size_l_btn_press", u"07\\size_l_btn_focus", u"07\\guide_circle",
    u"07\\guide_circle_01", u"07\\check_bg", u"07\\Icon_check", u"07\\check_focus", u"07\\check_press",
    u"08\\bg_img", u"08\\car1", u"08\\icon_left", u"08\\icon_right", u"08\\icon_arrow", u"08\\0", u"08\\1", u"08\\2",
    u"08\\3", u"08\\4", u"08\\5", u"08\\6", u"08\\7", u"08\\8", u"08\\9", u"08\\sbtn", u"08\\sbtn_press",
    u"08\\sbtn_focus", u"08\\left_full", u"08\\right_full", u"08\\left_line_07", u"08\\left_line_06",
    u"08\\left_line_05", u"08\\left_line_04", u"08\\left_line_03", u"08\\left_yellow", u"08\\left_line_02",
    u"08\\left_line_01", u"08\\right_line_07", u"08\\right_line_06", u"08\\right_line_05", u"08\\right_line_04",
    u"08\\right_line_03", u"08\\right_yellow", u"08\\right_line_02", u"08\\right_line_01", u"02\\1", u"02\\2",
    u"02\\3", u"02\\4", u"02\\5", u"02\\6", u"02\\7", u"02\\8", u"02\\9", u"02\\10", u"02\\11", u"02\\12", u"02\\13",
    u"02\\14", u"02\\15", u"02\\16", u"02\\17", u"02\\18", u"02\\19", u"02\\20", u"02\\21", u"02\\22", u"02\\23",
    u"02\\24", u"02\\25", u"02\\26", u"02\\27", u"02\\28", u"02\\29", u"02\\30", u"02\\31", u"07\\m_01", u"07\\m_02",
    u"07\\m_03", u"07\\m_04", u"07\\m_05", u"07\\m_06", u"07\\m_07", u"07\\m_08", u"07\\m_09", u"07\\m_10",
    u"07\\m_11", u"07\\m_12", u"07\\m_13", u"07\\m_14", u"07\\m_15", u"07\\m_16", u"07\\m_17", u"07\\m_18",
    u"07\\m_19", u"07\\m_20", u"07\\m_21", u"07\\m_22", u"07\\m_23", u"07\\m_24", u"07\\m_25", u"07\\m_26",
    u"07\\m_27", u"07\\m_28", u"07\\m_29", u"07\\m_30", u"07\\m_31", u"02\\today", u"02\\month_focus",
    u"02\\month_focus_left", u"02\\month_focus_right", u"02\\month_press", u"02\\month_press_left",
    u"02\\month_press_right", u"02\\month_selected", u"02\\month_selected_left", u"02\\month_selected_right",
    u"07\\month_focus2", u"07\\month_focus2_left", u"07\\month_focus2_right", u"07\\month_press2",
    u"07\\month_press2_left", u"07\\month_press2_right", u"10\\edit_input_center", u"10\\edit_input_left",
    u"10\\edit_focus_center", u"10\\edit_focus_left", u"10\\edit_normal_center", u"10\\edit_normal_left",
    u"11\\radio4", u"11\\radio5", u"11\\check01_press", u"11\\check01_focus", u"11\\btn_bg5_nomal",
    u"11\\btn_bg5_press", u"11\\btn_bg5_focus", u"11\\line_01", u"07\\radio2", u"07\\radio1", u"07\\radio3",
    u"07\\gray_line", u"07\\m_btn1", u"07\\m_btn_press", u"07\\m_btn1_focus", u"07\\Check_press_02",
    u"07\\Check_focus_02", u"07\\Check_press_01", u"07\\Check_focus_01", u"07\\arrow_back2",
    u"07\\arrow_back2_press", u"07\\arrow_back2_focus", u"07\\arrow_next2", u"07\\arrow_next2_press",
    u"07\\arrow_next2_focus", u"03\\list_press1", u"03\\list_press2", u"03\\list_focus1", u"03\\list_focus2",
    u"05\\bar2_left", u"05\\bar2_center", u"05\\bar2_right", u"05\\sheet2", u"03\\left_01_below",
    u"03\\middle_01_below", u"03\\right_01_middle", u"03\\right_01_below", u"04\\icon6", u"04\\icon5", u"04\\icon4",
    u"04\\icon1", u"04\\icon2", u"04\\icon3", u"07\\btn2_nomal", u"07\\btn2_press", u"07\\btn2_focus", u"11\\icon7",
    u"04\\btn_bg6", u"04\\btn_bg6_press", u"04\\btn_bg6_focus", u"06\\btn_bg4", u"06\\btn_bg4_press",
    u"06\\btn_bg4_focus", u"06\\dot_line2", u"06\\gauge_bg_left", u"06\\gauge_bg_center", u"06\\gauge_bg_right",
    u"06\\gauge_blue_left", u"06\\gauge_blue_center", u"06\\gauge_blue_right", u"06\\gauge_red_left",
    u"06\\gauge_red_center", u"06\\gauge_red_right", u"06\\gauge_yellow_left", u"06\\gauge_yellow_center",
    u"06\\gauge_yellow_right", u"09\\3_1", u"09\\2_1", u"09\\6_1", u"09\\4_1", u"09\\5_1", u"09\\1_1", u"09\\7_1",
    u"00\\indi_sound_icon", u"00\\indi_sound_onoff", u"00\\indi_divisionline", u"00\\indi_am_pm",
    u"00\\indi_time_number", u"06\\box_left", u"06\\box_center", u"06\\box_right", u"04\\btn_bg7",
    u"04\\btn_bg7_press", u"04\\btn_bg7_focus", u"04\\btn_bg5", u"06\\gauge_dot", u"06\\gauge_bg", u"09\\2",
    u"09\\3", u"09\\4", u"09\\6", u"09\\7", u"09\\1", u"09\\5", u"06\\gauge0", u"06\\gauge5", u"06\\gauge10",
    u"06\\gauge15", u"06\\gauge20", u"06\\gauge25", u"06\\gauge30", u"06\\gauge35", u"06\\gauge40", u"06\\gauge45",
    u"06\\gauge50", u"06\\gauge55", u"06\\gauge60", u"06\\gauge65", u"06\\gauge70", u"06\\gauge75", u"06\\gauge80",
    u"06\\gauge85", u"06\\gauge90", u"06\\gauge95", u"06\\gauge100", u"06\\bar5_left", u"06\\bar5_center",
    u"06\\bar5_right", u"06\\box_press", u"06\\box_focus", u"06\\box_bg_left", u"06\\box_bg_center",
    u"06\\box_bg_center_01", u"06\\box_bg_right_01", u"06\\box_bg_line", u"09\\3_2", u"09\\2_2", u"09\\6_2",
    u"09\\4_2", u"09\\5_2", u"09\\1_2", u"09\\7_2", u"06\\scroll_01_bg", u"13\\keypad02_nomal",
    u"13\\keypad02_invret", u"13\\keypad01_nomal", u"13\\keypad01_invret", u"13\\keypad01_dim",
    u"13\\keypad03_nomal", u"13\\keypad03_invret", u"13\\keypad_icon_01", u"13\\keypad_icon_01_release",
    u"13\\keypad_icon_02", u"13\\keypad_icon_02_release", u"01\\menu2_bg_left", u"01\\menu2_bg_center",
    u"01\\menu2_bg_right", u"04\\btn_bg5_press", u"04\\btn_bg5_focus",
};

}  // namespace

// Joins the table entry and the extension, so 0 gives "00\bg1_1.png". The range check comes before
// the array access, and numbers outside the table give an empty string.
std::u16string CImageTable::FileName(int n) {
    if (n < 0 || n >= kImageCount) return {};
    return std::u16string(kImageNames[n]) + u".png";
}

// Only hands each holder its path, and returns 1 without checking that the files exist. The name
// is appended directly to the folder, so the folder has to end with a separator, as kResFolder
// does.
int CImageTable::Load(const char16_t* folder) {
    for (int n = 0; n < kImageCount; ++n) m_images[n].SetSource(std::u16string(folder) + FileName(n));
    return 1;
}

void CImageTable::Unload(int n) {
    if (n >= 0 && n < kImageCount) m_images[n].Unload();
}

std::size_t CImageTable::RenderingBytes() const {
    std::size_t bytes = 0;
    for (const auto& i : m_images) bytes += i.RenderingBytes();
    return bytes;
}

int CImageTable::DecodedCount() const {
    int n = 0;
    for (const auto& i : m_images) n += i.Decoded() ? 1 : 0;
    return n;
}

void CImageTable::Release() {
    for (auto& i : m_images) i.Free();
}

// Returns a reference in every case: a number outside the table gets one shared empty picture,
// which lives until the program ends, so the caller needs no null check.
const CPngImage& CImageTable::Get(int n) const {
    static const CPngImage empty;
    return n >= 0 && n < kImageCount ? m_images[n] : empty;
}

void CImageTable::Draw(int n, HDC hdc, int x, int y, int width, int height) const {
    if (n >= 0 && n < kImageCount) m_images[n].Draw(hdc, x, y, width, height);
}

void CImageTable::DrawPart(int n, HDC hdc, const RECT& dst, const RECT& src) const {
    if (n >= 0 && n < kImageCount) m_images[n].DrawPart(hdc, dst, src);
}

// The positive lfHeight asks GDI for a cell height, which includes the internal leading, so size
// 18 asks for a cell of 22. The caller owns the returned font and has to delete it; CFontSelector
// does so in Clear.
HFONT CreateSkinFont(const char16_t* face, int size, int weight) {
    LOGFONTW lf{};
    lf.lfHeight = size + 4;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // Copies at most LF_FACESIZE - 1 characters. The structure was zeroed above, so a longer face
    // name is cut but still ends with a null.
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

CFontSelector::~CFontSelector() { Clear(); }

// Forgets the selection without putting the old font back into a DC, so Restore has to come first
// if a font is still selected. With the handles null, a later Restore does nothing, and a later
// Select makes its font again.
void CFontSelector::Clear() {
    for (auto& f : m_fonts)
        if (f.second) DeleteObject(f.second);
    m_fonts.clear();
    m_hFont = nullptr;
    m_hOld = nullptr;
}

// Undoes an earlier selection first; otherwise m_hOld would be overwritten with one of the skin
// fonts and the DC's own font would be lost. That Restore acts on the DC given here, so a
// selection still open has to belong to the same DC.
void CFontSelector::Select(HDC hdc, int size) {
    Restore(hdc);
    HFONT& font = m_fonts[size];
    // A size asked for the first time gets a null entry from the map and is filled here. If
    // creation fails the entry stays null, so the next Select of that size tries again.
    if (!font) font = CreateSkinFont(kSkinFace, size, FW_NORMAL);
    m_hFont = font;
    m_hOld = SelectObject(hdc, m_hFont);
}

// Does nothing when no font is selected, so a second call is harmless. After a failed font
// creation m_hFont is null as well, and there is nothing to put back.
void CFontSelector::Restore(HDC hdc) {
    if (!m_hFont) return;
    SelectObject(hdc, m_hOld);
    m_hFont = nullptr;
    m_hOld = nullptr;
}

// ---- text helpers ----

namespace {
// Sets neither font nor colour, so the caller has to prepare the DC. DT_VCENTER works only
// together with DT_SINGLELINE, which is why both are added for every alignment.
void DrawNumbered(int n, HDC hdc, int x, int y, int w, int h, UINT align) {
    const CRefString& s = Text(n);
    RECT rc{x, y, x + w, y + h};
    DrawTextW(hdc, s.c_str(), s.GetLength(), &rc, align | DT_VCENTER | DT_SINGLELINE);
}
}  // namespace

void DrawTextCentered(int n, HDC hdc, int x, int y, int w, int h) { DrawNumbered(n, hdc, x, y, w, h, DT_CENTER); }
void DrawTextLeft(int n, HDC hdc, int x, int y, int w, int h) { DrawNumbered(n, hdc, x, y, w, h, DT_LEFT); }
void DrawTextRight(int n, HDC hdc, int x, int y, int w, int h) { DrawNumbered(n, hdc, x, y, w, h, DT_RIGHT); }

// Measures s at each size from the requested one downwards and returns the first that fits. From
// 12 it tries 12 and 11, then returns 10 without measuring, so a result of 10 does not prove that
// the text fits. A failed measurement ends the search at the current size.
int FittingSize(HDC hdc, const std::u16string& s, int width, int size) {
    for (int n = size; n > kMinFittingSize; --n) {
        g_FontSelector.Select(hdc, n);
        // Each trial is closed before the function returns, so the selector is left with nothing
        // selected and the caller has to select the returned size itself.
        SIZE extent{};
        const BOOL measured = GetTextExtentPoint32W(hdc, s.c_str(), static_cast<int>(s.size()), &extent);
        g_FontSelector.Restore(hdc);
        if (!measured || extent.cx <= width) return n;
    }
    return kMinFittingSize;
}

// With size 0 the text is drawn in the DC's current font and colour, and the colour argument is
// ignored. Above 0, both are set for this one call and put back afterwards.
void DrawStr(HDC hdc, const std::u16string& s, const RECT& rc, UINT format, int size, COLORREF colour) {
    COLORREF old = 0;
    if (size > 0) {
        // Only plain single lines are shrunk. Text with an end ellipsis or word breaks already has
        // a way to deal with a narrow rectangle, and an empty string needs no measuring.
        if ((format & DT_SINGLELINE) && !(format & (DT_END_ELLIPSIS | DT_WORDBREAK)) && !s.empty())
            size = FittingSize(hdc, s, rc.right - rc.left, size);
        // Has to follow the fitting, because FittingSize uses the same selector and leaves it
        // restored.
        g_FontSelector.Select(hdc, size);
        old = SetTextColor(hdc, colour);
    }
    // DrawTextW takes a rectangle it may modify, so it gets a copy and the caller's stays as it
    // was.
    RECT r = rc;
    DrawTextW(hdc, s.c_str(), static_cast<int>(s.size()), &r, format);
    // Fitting never returns less than kMinFittingSize, so size is still above 0 here whenever a
    // font and colour were set above.
    if (size > 0) {
        SetTextColor(hdc, old);
        g_FontSelector.Restore(hdc);
    }
}

void DrawTextAt(HDC hdc, int n, const RECT& rc, UINT format, int size, COLORREF colour) {
    const CRefString& s = Text(n);
    DrawStr(hdc, std::u16string(s.c_str(), static_cast<std::size_t>(s.GetLength())), rc, format, size, colour);
}

// The value is formatted as an int, so v has to lie within the int range although the parameter is
// wider.
std::u16string Grouped(long long v) {
    char16_t buf[32];
    wsprintfW(buf, u"%d", static_cast<int>(v));
    CRefString s(buf);
    s.GroupDigits();
    return s.c_str();
}

// Splits the number by its decimal digits: 20240305 / 10000 is 2024, 20240305 % 10000 / 100 is 3,
// and 20240305 % 100 is 5, which gives "2024년 03월 05일". The date is not checked, so 0 gives "0년
// 00월 00일".
std::u16string LongDate(std::uint32_t date) {
    char16_t buf[48];
    wsprintfW(buf, u"%d년 %02d월 %02d일", static_cast<int>(date / 10000), static_cast<int>(date % 10000 / 100),
              static_cast<int>(date % 100));
    return buf;
}

// Splits the date as LongDate does, so 20240305 gives "2024.03.05". A year below 1000 is padded
// with spaces, not zeros.
std::u16string DottedDate(std::uint32_t date) {
    char16_t buf[32];
    wsprintfW(buf, u"%4d.%02d.%02d", static_cast<int>(date / 10000), static_cast<int>(date % 10000 / 100),
              static_cast<int>(date % 100));
    return buf;
}

// The offset drops by one from code 13 on, so codes 12 and 13 share text 102, and code 17 gives
// 106. Negative codes, 18 and above, and 99 all end at 107.
int ItemTextNumber(int code) {
    if (code >= 0 && code < 13) return code + 90;
    if (code >= 13 && code < 18) return code + 89;
    return 107;
}

std::u16string ShortItemName(int code) {
    int n = ItemTextNumber(code);
    const CRefString& s = Text(n);
    std::u16string name(s.c_str(), static_cast<std::size_t>(s.GetLength()));
    // The test is on the text number, so an unknown code keeps its full name just like 99. The
    // length is unsigned: without the comparison, a name of two characters would wrap to a huge
    // size instead of becoming empty.
    if (n != 107) name.resize(name.size() > 3 ? name.size() - 3 : 0);
    return name;
}
