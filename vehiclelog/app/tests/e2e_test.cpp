// The vehicle log on a booted device, end to end through devicectl: started from the home screen
// with a fresh card, the first-start pop-up, the vehicle and mileage typed on the number pad, the
// bottom bar, the close key; the refuelling window of "-F:"; the toll of "-M:" with and without a
// running copy; a forged hand-over; the card taken out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "vehiclelog/app/CalendarGrid.h"
#include "vehiclelog/data/records.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// devicectl's standard output, through a file (programs it starts keep a pipe open).
std::string Ctl(const std::string& args, int* rc = nullptr) {
    const std::string file = wce::SystemDir() + "/devicectl.out";
    const std::string cmd = std::string(HU_DEVICECTL) + " " + args + " > " + Quote(file) + " 2>&1 </dev/null";
    int st = std::system(cmd.c_str());
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Until(const std::function<bool()>& pred, int timeoutMs = 20000) {
    // The wait ends when pred() holds; its limit (a minute at least) no load may reach.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 60000));
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

std::vector<wce::wm::WindowRecord> Windows() {
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    return all;
}

// A visible top-level window of the class, or null.
const wce::wm::WindowRecord* Top(const std::vector<wce::wm::WindowRecord>& all, const char16_t* cls) {
    for (const auto& w : all)
        if (w.depth == 0 && w.cls == cls && (w.style & WS_VISIBLE)) return &w;
    return nullptr;
}

bool Shown(const char16_t* cls) {
    auto all = Windows();
    return Top(all, cls) != nullptr;
}

// The text of the child window with that control id (an edit box's title follows its text).
std::u16string ChildText(std::uint32_t id) {
    for (const auto& w : Windows())
        if (w.depth > 0 && w.id == id && (w.style & WS_VISIBLE)) return w.title;
    return u"?";
}

unsigned Pixel(int x, int y) {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(false, &px) || px.size() < 800u * 480u) return 0xFFFFFFFF;
    const std::uint16_t p = px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
    const unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

bool Near(unsigned a, unsigned b, int t = 12) {
    for (int s : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > t) return false;
    return true;
}

bool PixelIs(int x, int y, unsigned colour) { return Until([&] { return Near(Pixel(x, y), colour); }, 10000); }

// The program's log as `devicectl log` prints it, read from its file (waits look at it often).
std::string Log() { return wmtest::ProgramLog("OdolinePlus"); }

bool LogHas(const std::string& text, int timeoutMs = 20000) {
    return Until([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
}

int CountIn(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void Shot(const std::string& name) {
    const std::string path = wce::DeviceRoot() + "/" + name + ".png";
    Ctl("screenshot " + Quote(path));
    if (const char* dir = std::getenv("ODOLINE_SHOTS")) {
        std::error_code ec;
        fs::copy_file(path, std::string(dir) + "/odoline-e2e-" + name + ".png", fs::copy_options::overwrite_existing, ec);
    }
}

// A tap through devicectl; one that did not reach the device says why.
void Tap(int x, int y) {
    int rc = -1;
    const std::string out = Ctl("tap " + std::to_string(x) + " " + std::to_string(y), &rc);
    EXPECT_EQ(rc, 0) << "tap " << x << "," << y << ": " << out;
}

// Digit keys of the number pad.
void PadDigits(const std::string& digits) {
    for (char c : digits) {
        if (c == '0') {
            Tap(603, 450);
            continue;
        }
        const int d = c - '0';
        Tap(135 + 117 * ((d - 1) % 5), 395 + 55 * ((d - 1) / 5));
    }
}

template <typename T>
std::vector<T> Records(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

std::uint32_t Mileage() {
    auto m = Records<std::uint32_t>(wce::DeviceRoot() + "/ResidentFlash/VxRestore/OdolinePlusData/MILE.DAT");
    return m.empty() ? 0xFFFFFFFFu : m[0];
}

int Luma(unsigned c) { return static_cast<int>(((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF)) / 10; }

// Pixels of the rectangle that stand out from `bg` (text or marks drawn over it).
int InkIn(const std::vector<std::uint16_t>& px, const RECT& rc, unsigned bg) {
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            const std::uint16_t p = px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
            const unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
            const unsigned c = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
            if (std::abs(Luma(c) - Luma(bg)) > 40) ++n;
        }
    return n;
}

unsigned At(const std::vector<std::uint16_t>& px, int x, int y) {
    const std::uint16_t p = px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
    const unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

std::vector<std::uint16_t> Screen() {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(false, &px) || px.size() < 800u * 480u) px.assign(800u * 480u, 0);
    return px;
}

// A text drawn in rc fits it: there is ink in the rectangle and none in its last two columns
// (a text cut at the box's edge leaves a glyph's strokes there). blank is a pixel of the box the
// text leaves bare, read from the same screen as the text.
bool FitsAt(const RECT& rc, POINT blank) {
    return Until([&] {
        const auto px = Screen();
        const unsigned bg = At(px, blank.x, blank.y);
        return InkIn(px, rc, bg) > 20 && InkIn(px, RECT{rc.right - 2, rc.top, rc.right, rc.bottom}, bg) == 0;
    }, 10000);
}

// The edit window of a box (its rectangle on the screen).
bool ChildRect(std::uint32_t id, RECT* rc) {
    for (const auto& w : Windows())
        if (w.depth > 0 && w.id == id && (w.style & WS_VISIBLE)) {
            *rc = w.rect;
            return true;
        }
    return false;
}

// The dialog of the daemon's maintenance reminder, 576x352 at (112,64), untitled. Asked through
// devicectl: it is shown after a restart, and this process's own connection ended with the window
// server it was made to.
bool ReminderShown() {
    static const std::regex row(R"(^0x[0-9a-fA-F]+ +\d+ +\d+ +\d+ +#32770 +"" +112,64,688,416 +(\S+))");
    const std::string all = Ctl("windows");
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        at = end + 1;
        std::smatch m;
        if (std::regex_search(line, m, row) && ("," + m[1].str() + ",").find(",visible,") != std::string::npos)
            return true;
    }
    return false;
}

constexpr unsigned kAccent = 0xFF6A1A;  // the skin's focus mark

bool Running() {
    return Ctl("ps").find("OdolinePlus.exe") != std::string::npos;
}

class Device : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int rc = -1;
        std::string out = Ctl("init", &rc);
        ASSERT_EQ(rc, 0) << out;
        card = wce::SystemDir() + "/cards/odoline";
        fs::remove_all(card);
        fs::create_directories(card + "/Infocask");
        Ctl("card out");
        out = Ctl("card in " + Quote(card), &rc);
        ASSERT_EQ(rc, 0) << out;
        out = Ctl("boot --display headless", &rc);
        ASSERT_EQ(rc, 0) << out;
        // The launcher takes input once its auto-run step has run.
        ASSERT_TRUE(Until([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }, 60000));
    }
    static void TearDownTestSuite() { Ctl("stop"); }
    static std::string DataFile(const char* name) { return card + "/OdolinePlusData/" + name; }
    static std::uint32_t Today() {
        SYSTEMTIME st;
        GetLocalTime(&st);
        return st.wYear * 10000u + st.wMonth * 100u + st.wDay;
    }
    // A record's date made since `before` (the day then): that day or the one it is now, as the
    // device's midnight may pass while the program runs.
    static bool MadeToday(std::uint32_t date, std::uint32_t before) { return date == before || date == Today(); }
    static std::string card;
};
std::string Device::card;

TEST_F(Device, Scenario) {
    // ---- the first start from the home screen ----
    Tap(82, 371);
    ASSERT_TRUE(Until([] { return Shown(u"INFOPOPUP"); })) << "home icon 2 did not start the vehicle log";
    EXPECT_TRUE(PixelIs(2, 2, 0xFF4100));  // the pop-up's frame
    Shot("info");
    Tap(400, 410);  // OK
    ASSERT_TRUE(Until([] { return !Shown(u"INFOPOPUP"); }));
    EXPECT_TRUE(PixelIs(600, 110, 0xC4C1BB)) << "page 2's title bar";
    Shot("vehicle");
    // The rated efficiency's hint fits its narrow box.
    RECT hint{};
    ASSERT_TRUE(Until([&] { return ChildRect(208, &hint); }));
    EXPECT_TRUE(FitsAt(hint, POINT{hint.right - 1, hint.bottom - 1})) << "the hint in box 208";

    // The mileage on the pad: its OK moves on to the save button.
    Tap(320, 346);
    ASSERT_TRUE(Until([] { return Shown(u"NUMPAD"); }));
    PadDigits("12345");
    EXPECT_TRUE(Until([] { return ChildText(211) == u"12345"; })) << "mileage box";
    Tap(730, 450);
    EXPECT_TRUE(Until([] { return !Shown(u"NUMPAD"); }));
    // The focus on the save button (or, after a key, its neighbour): the button keeps its face under
    // the focus mark, so its light caption stays on the dark face.
    const RECT buttons[2] = {{627, 376, 718, 413}, {526, 376, 617, 413}};
    auto focusedFace = [&] {
        for (const RECT& b : buttons) {
            const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
            if (Near(Pixel(cx, b.top), kAccent, 40) && Luma(Pixel(b.left + 6, cy)) < 110) return true;
        }
        return false;
    };
    bool faced = Until(focusedFace, 5000);
    for (int k = 0; k < 3 && !faced; ++k) {
        Ctl("key left");  // a key brings a timed-out focus mark back
        faced = Until(focusedFace, 5000);
    }
    Shot("focused-button");
    EXPECT_TRUE(faced) << "a focused button without its face";
    // Down to the bottom bar, down to the close button, left to the strip's last tab: the focused
    // tab keeps its own middle (no stretched ends of the mark) and shows the mark along its top.
    Ctl("key down");
    Ctl("key down");
    Ctl("key left");
    EXPECT_TRUE(Until([] { return Near(Pixel(345, 39), kAccent, 40) && !Near(Pixel(256, 58), kAccent, 60); }, 10000))
        << "the focused tab";
    Shot("focused-tab");
    // The rated efficiency, then the pad's hide key.
    Tap(255, 252);
    ASSERT_TRUE(Until([] { return Shown(u"NUMPAD"); }));
    PadDigits("12");
    Tap(40, 395);
    EXPECT_TRUE(Until([] { return !Shown(u"NUMPAD"); }));
    // The fuel type.
    Tap(662, 251);
    ASSERT_TRUE(Until([] { return Shown(u"OILPOPUP"); }));
    Tap(400, 122);  // the second kind
    Tap(767, 37);   // confirm
    ASSERT_TRUE(Until([] { return !Shown(u"OILPOPUP"); }));
    // Save and yes.
    Tap(672, 394);
    ASSERT_TRUE(Until([] { return Shown(u"YESNOPOPUP"); }));
    Tap(532, 367);
    ASSERT_TRUE(Until([] { return fs::exists(DataFile("I.DAT")); }));
    EXPECT_TRUE(Until([] { return Mileage() == 12345u; })) << Mileage();
    auto info = Records<IDataItem>(DataFile("I.DAT"));
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].fuelType, 1);
    EXPECT_NEAR(info[0].efficiency, 12.0f, 1e-3);

    // ---- the bottom bar ----
    struct Section {
        int x;
        int px, py;
        unsigned colour;
        const char* name;
    } sections[] = {{147, 300, 250, 0xFFFFFFFF, "dashboard"}, {437, 640, 250, 0xDCDAD6, "fuel-calendar"},
                    {582, 300, 300, 0x999999, "status"},      {727, 640, 250, 0xDCDAD6, "expense-calendar"}};
    for (auto& s : sections) {
        Tap(s.x, 448);
        if (s.colour != 0xFFFFFFFF) EXPECT_TRUE(PixelIs(s.px, s.py, s.colour)) << s.name;
        else EXPECT_TRUE(Until([&] { return (Pixel(s.px, s.py) & 0xC0C0C0) == 0; })) << s.name;
        Shot(s.name);
    }

    // ---- key 209: the program ends and the launcher is in front ----
    Ctl("key 209");
    ASSERT_TRUE(LogHas("WM_APP_STATE (7, 2)"));
    EXPECT_TRUE(Until([] { return !Running(); }));
    EXPECT_TRUE(Until([] { return GetForegroundWindow() == FindWindowW(nullptr, u"Launcher"); }));

    // ---- "-F:1850": the refuelling window on its own ----
    int rc = -1;
    std::uint32_t dayBefore = Today();
    Ctl("run '\\ResidentFlash\\OdolinePlus\\OdolinePlus.exe' -F:1850", &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(Until([] { return Shown(u"INPUTFDATAPOPUP"); }));
    EXPECT_TRUE(Until([] { return ChildText(1905) == u"1850"; })) << "the unit price has the cursor";
    // The pad lies above the window.
    auto padOnForm = [] {
        auto all = Windows();
        auto* pad = Top(all, u"NUMPAD");
        auto* form = Top(all, u"INPUTFDATAPOPUP");
        return pad && form && pad->z < form->z;
    };
    ASSERT_TRUE(Until(padOnForm));
    Shot("quick-entry");
    Tap(320, 205);  // the amount
    PadDigits("50000");
    EXPECT_TRUE(Until([] { return ChildText(1906) == u"50000"; }));
    Tap(730, 450);  // OK: the odometer next
    EXPECT_TRUE(Until([] { return ChildText(1908) == u"12345"; }));
    // The amount's box hid the pad as it lost the focus, the odometer's shows it again after its
    // text: a tap before that reaches the window beneath.
    EXPECT_TRUE(Until(padOnForm));
    for (int i = 0; i < 5; ++i) Tap(730, 395);  // backspace
    EXPECT_TRUE(Until([] { return ChildText(1908).empty(); }));
    PadDigits("13000");
    Tap(730, 450);
    EXPECT_TRUE(Until([] { return !Shown(u"NUMPAD"); }));
    Tap(727, 448);  // save
    EXPECT_TRUE(Until([] { return !Running(); })) << "the window stays after saving";
    auto fuel = Records<FDataItem>(DataFile("F.DAT"));
    ASSERT_EQ(fuel.size(), 1u);
    EXPECT_EQ(fuel[0].id, 1u);
    EXPECT_EQ(fuel[0].reserved, 0u);
    EXPECT_TRUE(MadeToday(fuel[0].date, dayBefore)) << fuel[0].date;
    EXPECT_EQ(fuel[0].amount, 50000);
    EXPECT_EQ(fuel[0].odometer, 13000u);
    EXPECT_EQ(fuel[0].unitPrice, 1850);
    EXPECT_NEAR(fuel[0].litres, 27.0f, 1e-3);
    EXPECT_EQ(Mileage(), 13000u);

    // ---- "-M:1500" without a running copy: stored, no window ----
    dayBefore = Today();
    Ctl("run '\\ResidentFlash\\OdolinePlus\\OdolinePlus.exe' -M:1500", &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(Until([] { return Records<MDataItem>(DataFile("M.DAT")).size() == 1u; }));
    auto toll = Records<MDataItem>(DataFile("M.DAT"))[0];
    EXPECT_EQ(toll.amount, 1500);
    EXPECT_TRUE(MadeToday(toll.date, dayBefore)) << toll.date;
    EXPECT_EQ(std::u16string(toll.category), u"통행료");
    EXPECT_TRUE(Until([] { return !Running(); }));

    // ---- with a running copy on the expense list: the second copy hands the fee over ----
    Ctl("run '\\ResidentFlash\\OdolinePlus\\OdolinePlus.exe'", &rc);
    ASSERT_TRUE(Until([] { return Shown(u"ODOLINEPLUS"); }));
    Tap(727, 448);  // expenses
    Tap(345, 58);   // the list tab
    EXPECT_TRUE(PixelIs(390, 150, 0xC4C1BB)) << "the expense list's header";
    const int handed = CountIn(Log(), "OdolinePlus");
    (void)handed;
    Ctl("run '\\ResidentFlash\\OdolinePlus\\OdolinePlus.exe' -M:2500", &rc);
    ASSERT_TRUE(Until([] { return Records<MDataItem>(DataFile("M.DAT")).size() == 2u; }));
    EXPECT_TRUE(PixelIs(300, 258, 0xF6F5F2));  // the list's background under the rows
    Shot("expense-list");

    // ---- a forged hand-over changes nothing ----
    Ctl("post ODOLINEPLUS 2845 1850 0");
    Ctl("post ODOLINEPLUS 2844 777 0");
    EXPECT_TRUE(LogHas("2845 not from another copy"));
    EXPECT_TRUE(LogHas("2844 not from another copy"));
    EXPECT_FALSE(Shown(u"INPUTFDATAPOPUP"));
    EXPECT_EQ(Records<MDataItem>(DataFile("M.DAT")).size(), 2u);

    // ---- the card taken out: the notice, then the end ----
    Ctl("card out");
    ASSERT_TRUE(Until([] { return Shown(u"SDCARDPOPUP"); }));
    Shot("card-out");
    Tap(400, 421);
    EXPECT_TRUE(Until([] { return !Running(); }));
    EXPECT_GE(CountIn(Log(), "WM_APP_STATE (7, 2)"), 2);
}

// The screens where values met the edge of their boxes and marks hid their words, and the chain
// from the editing pages to the maintenance reminder at the next boot: the interval and the
// replacement saved through the pages, the daemon's reminder file rebuilt from the card's files,
// the reminder over the home screen after a restart once the mileage reaches the item's due.
TEST_F(Device, RecordScreensAndTheReminderAtTheNextBoot) {
    int rc = -1;
    Ctl("card in " + Quote(card), &rc);
    ASSERT_EQ(rc, 0);
    Ctl("reg set 'HKLM\\Software\\Vantelric\\OdolinePlus' SHOW_ALARM dword 1", &rc);
    ASSERT_EQ(rc, 0);
    Ctl("run '\\ResidentFlash\\OdolinePlus\\OdolinePlus.exe'", &rc);
    ASSERT_TRUE(Until([] { return Shown(u"ODOLINEPLUS"); }));
    const std::uint32_t km = Mileage();
    ASSERT_NE(km, 0xFFFFFFFFu);

    // ---- a refuelling through the record page: its date, the date pop-up, the record pop-up ----
    Tap(437, 448);  // refuelling: the month calendar
    Tap(711, 106);  // add: a record of today
    ASSERT_TRUE(Until([] { return ChildText(1606) != u"?"; })) << "the refuelling record page";
    const std::uint32_t today = Today();
    const RECT dateBox{220, 323, 400, 369};
    EXPECT_TRUE(FitsAt(dateBox, POINT{dateBox.right - 1, dateBox.top + 2})) << "the record's date";
    Shot("fuel-record-page");
    Tap(662, 345);  // the date pop-up, on today
    ASSERT_TRUE(Until([] { return Shown(u"DATEPOPUP"); }));
    {
        const int y = static_cast<int>(today / 10000), m = static_cast<int>(today % 10000 / 100),
                  d = static_cast<int>(today % 100);
        const int i = d - 1 + CCalendarGrid::FirstWeekday(y, m), cx = 60 + 97 * (i % 7), cy = 175 + 42 * (i / 7);
        // Today's number in dark digits on the light mark, the mark inside its cell.
        EXPECT_TRUE(Until([&] { return InkIn(Screen(), RECT{cx + 2, cy + 2, cx + 30, cy + 22}, Pixel(cx + 60, cy + 30)) > 10; }, 10000))
            << "today's number";
        EXPECT_GT(Luma(Pixel(cx + 60, cy + 30)), 150) << "today's mark";
        EXPECT_LT(Luma(Pixel(cx + 60, cy + 42 + 4)), 150) << "the mark runs into the next week";
    }
    Shot("date-popup-today");
    Tap(767, 37);  // confirm
    ASSERT_TRUE(Until([] { return !Shown(u"DATEPOPUP"); }));
    Tap(320, 205);  // the amount
    ASSERT_TRUE(Until([] { return Shown(u"NUMPAD"); }));
    PadDigits("45000");
    EXPECT_TRUE(Until([] { return ChildText(1607) == u"45000"; }));
    Tap(40, 395);  // the pad's hide key
    EXPECT_TRUE(Until([] { return !Shown(u"NUMPAD"); }));
    Tap(672, 394);  // save: the record pop-up
    ASSERT_TRUE(Until([] { return Shown(u"FDATAPOPUP"); }));
    {
        // The month's efficiency label ends before its value: none of its colour from x 130 on.
        const RECT value{111 + 130, 66 + 228, 111 + 300, 66 + 256};
        EXPECT_TRUE(Until([&] { return InkIn(Screen(), value, 0x293039) > 20; }, 10000)) << "the month's efficiency";
        // A pixel of the label's colour at the edge of a brighter stroke is the white value's
        // smoothing (white over the fill passes through that grey), not the label.
        const auto px = Screen();
        int labelInk = 0;
        for (int y = value.top; y < value.bottom; ++y)
            for (int x = value.left; x < value.left + 31; ++x) {
                if (!Near(At(px, x, y), 0xA9ACB0, 10)) continue;
                bool valueEdge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (Luma(At(px, x + dx, y + dy)) > Luma(0xA9ACB0) + 24) valueEdge = true;
                if (!valueEdge) ++labelInk;
            }
        EXPECT_EQ(labelInk, 0) << "the label runs over the value";
        EXPECT_GT(InkIn(px, RECT{111 + 31, 66 + 228, 111 + 128, 66 + 256}, 0x293039), 20) << "the label";
    }
    Shot("fuel-popup");
    Tap(400, 367);
    ASSERT_TRUE(Until([] { return !Shown(u"FDATAPOPUP"); }));

    // ---- the timing belt's interval through the item list, then its replacement ----
    const std::string spareInfo = wce::DeviceRoot() + "/ResidentFlash/VxRestore/OdolinePlusData/SpareInfo.dat";
    auto reminders = [&] {
        std::vector<std::array<std::int32_t, 5>> out;
        for (const auto& r : Records<std::array<std::uint8_t, 54>>(spareInfo)) {
            std::array<std::int32_t, 5> v{};
            std::memcpy(v.data(), r.data(), sizeof v);
            out.push_back(v);  // code, distance, distance, interval, due
        }
        return out;
    };
    Tap(292, 448);  // vehicle
    Tap(345, 58);   // the intervals tab
    Tap(662, 298);  // 등록 on the fourth item (the timing belt)
    ASSERT_TRUE(Until([] { return ChildText(1506) != u"?"; })) << "the interval page";
    // An interval short enough for the replacement to fall due within the dashboard's 5000 km.
    constexpr std::int32_t interval = 4000;
    Tap(320, 205);
    ASSERT_TRUE(Until([] { return Shown(u"NUMPAD"); }));
    for (int i = 0; i < 6; ++i) Tap(730, 395);  // backspace
    EXPECT_TRUE(Until([] { return ChildText(1506).empty(); }));
    PadDigits(std::to_string(interval));
    EXPECT_TRUE(Until([] { return ChildText(1506) == u"4000"; }));
    Tap(40, 395);
    EXPECT_TRUE(Until([] { return !Shown(u"NUMPAD"); }));
    Tap(672, 394);  // save
    ASSERT_TRUE(Until([&] {
        for (const auto& c : Records<CDataItem>(DataFile("C.DAT")))
            if (c.code == 3 && c.interval == interval) return true;
        return false;
    })) << "C.DAT";
    EXPECT_TRUE(Until([&] {
        auto r = reminders();
        return r.size() == 1 && r[0][0] == 3 && r[0][3] == interval && r[0][4] == interval;
    })) << "the daemon's reminders after the interval";
    Tap(582, 448);  // maintenance: the items set
    Tap(652, 136);  // 교체 of the first item
    ASSERT_TRUE(Until([] { return ChildText(1709) != u"?"; })) << "the replacement record page";
    Tap(320, 346);  // the cost
    ASSERT_TRUE(Until([] { return Shown(u"NUMPAD"); }));
    PadDigits("0");
    Tap(40, 395);
    EXPECT_TRUE(Until([] { return !Shown(u"NUMPAD"); }));
    Tap(672, 394);  // save: the record pop-up
    ASSERT_TRUE(Until([] { return Shown(u"RDATAPOPUP"); }));
    Tap(400, 367);
    ASSERT_TRUE(Until([] { return Records<RDataItem>(DataFile("R.DAT")).size() == 1u; })) << "R.DAT";
    const RDataItem repl = Records<RDataItem>(DataFile("R.DAT"))[0];
    EXPECT_EQ(repl.code, 3);
    EXPECT_EQ(repl.odometer, km);
    EXPECT_EQ(repl.nextDue, km + interval);
    EXPECT_TRUE(Until([&] {
        auto r = reminders();
        return r.size() == 1 && r[0][0] == 3 && r[0][4] == static_cast<std::int32_t>(km) + interval;
    })) << "the daemon's reminders after the replacement";

    // ---- the replacement list's date and the dashboard's due reading fit their boxes ----
    Tap(571, 58);  // the list tab
    // The list drawn: its header and the rows' background.
    EXPECT_TRUE(Until([] {
        const auto px = Screen();
        return Near(At(px, 390, 155), 0xC6C3BD) && Near(At(px, 300, 300), 0xF7F7F7);
    }, 10000)) << "the replacement list";
    EXPECT_TRUE(FitsAt(RECT{49, 172, 134, 229}, POINT{133, 174})) << "the replacement list's date";
    Shot("replacement-list");
    Tap(147, 448);  // the dashboard
    EXPECT_TRUE(Until([] {
        const auto px = Screen();
        auto grey = [&](int x0, int x1) {
            int n = 0;
            for (int y = 297; y < 321; ++y)
                for (int x = x0; x < x1; ++x)
                    if (Near(At(px, x, y), 0x808080, 16)) ++n;
            return n;
        };
        return grey(364, 433) > 10 && grey(362, 364) == 0 && grey(433, 435) == 0;
    }, 10000)) << "the due reading";
    Shot("dashboard-due");

    // ---- the next boot, driven up to the item's due: the reminder over the home screen ----
    Ctl("key 209");
    ASSERT_TRUE(Until([] { return !Running(); }));
    Ctl("stop");
    const std::uint32_t due = km + interval;
    {
        std::ofstream mile(wce::DeviceRoot() + "/ResidentFlash/VxRestore/OdolinePlusData/MILE.DAT",
                           std::ios::binary | std::ios::trunc);
        mile.write(reinterpret_cast<const char*>(&due), sizeof due);
    }
    std::string out = Ctl("boot --display headless", &rc);
    ASSERT_EQ(rc, 0) << out;
    ASSERT_TRUE(Until(ReminderShown, 120000)) << wmtest::ProgramLog("OdolinePlus_Deamon");
    EXPECT_TRUE(Until([] { return wmtest::ProgramLog("OdolinePlus_Deamon").find("reminder 0: code 3 distance 0 kind 1") != std::string::npos; }));
    Shot("reminder-at-boot");
    Tap(112 + 576 - 157, 64 + 297);  // 닫기
    EXPECT_TRUE(Until([] { return !ReminderShown(); }));
}

}  // namespace
