// The main frame's command tables: every player-control code (2134) and browser notice (2224) with
// the operation and argument it reaches, whatever values another program puts in the message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "players/audio/FrameCommands.h"
#include "players/audio/SonelleDefs.h"

namespace {

// Checks two dispatch functions by running each table row against a frame that only writes down
// what it is asked. Operations become short texts in calls, in the order they arrive, and the
// whole list must equal the row's. The questions a dispatcher asks (stored volume, browser open,
// current view) are answered from plain fields and leave no entry. No operation has an effect, so
// a posted command shows as a post and is not carried out.
class RecordingFrame : public IFrameCommands {
public:
    std::vector<std::string> calls;
    // Volume steps are relative to this value: code 12 must ask for 17 and code 13 for 15.
    int stored = 16;
    BOOL browserOpen = FALSE;
    // No row changes this, so the browser notice that switches the view is tried from this view
    // only.
    int view = VIEW_MINI;
    void Log(const std::string& s) { calls.push_back(s); }
    void Stop() override { Log("stop"); }
    void OpenBrowser() override { Log("browser"); }
    void PlayPauseKey() override { Log("playpause"); }
    void PlayIndex(int i) override { Log("play " + std::to_string(i)); }
    void Pause() override { Log("pause"); }
    void Prev() override { Log("prev"); }
    void Next() override { Log("next"); }
    void Seek(long ms) override { Log("seek " + std::to_string(ms)); }
    void SetVolume(int level) override { Log("volume " + std::to_string(level)); }
    int StoredVolume() override { return stored; }
    void ToggleVolumeWindow() override { Log("volume window"); }
    void RequestMuteToggle() override { Log("mute"); }
    void ShowNavigation() override { Log("navigation"); }
    void SectionRepeat() override { Log("section"); }
    void ToggleShuffle() override { Log("shuffle"); }
    void CycleRepeatMode() override { Log("repeat"); }
    void ChangeView(int v) override { Log("view " + std::to_string(v)); }
    // Both numbers come from one packed argument, as signed 16-bit halves: dx low, dy high.
    // 0x0007FFFB gives -5 and 7; 0x80008000 gives -32768 twice.
    void MoveMini(int dx, int dy) override { Log("move " + std::to_string(dx) + " " + std::to_string(dy)); }
    void SetSeekTime(DWORD ms) override { Log("seek time " + std::to_string(ms)); }
    void PostClose() override { Log("close"); }
    void MoveItem(int i, bool up) override { Log(std::string(up ? "up " : "down ") + std::to_string(i)); }
    void SelectIndex(int i) override { Log("select " + std::to_string(i)); }
    void RunMulti() override { Log("multi"); }
    void RestartFocusTimer() override { Log("activity"); }
    void SetFocusHidden(BOOL h) override { Log("focus hidden " + std::to_string(h)); }
    // Keeps code and argument as numbers, so "post 23 4" is command 23 of the player-control
    // table, which that table shows as "up 4".
    void PostPlayerCtrl(WPARAM c, LPARAM a) override { Log("post " + std::to_string(c) + " " + std::to_string(a)); }
    BOOL IsBrowserOpen() override { return browserOpen; }
    void CloseBrowser() override { Log("close browser"); }
    void ShowKeyFocus() override { Log("focus"); }
    void ClearTagAndAnimation() override { Log("clear tag"); }
    void ReloadLists() override { Log("reload"); }
    int CurrentView() override { return view; }
    void SavePlayList() override { Log("save"); }
};

using Calls = std::vector<std::string>;

// An empty want list means the code must reach no operation at all. Out-of-range arguments are
// expected to pass through unchanged, since the dispatcher does not check ranges.
TEST(FrameCommands, PlayerControlTable) {
    struct Case {
        WPARAM code;
        LPARAM arg;
        Calls want;
    } cases[] = {
        {0, 0, {"stop"}},
        {1, 0, {"browser"}},
        {2, 5, {"playpause"}},
        {3, 4, {"play 4"}},
        {3, -7, {"play -7"}},
        {3, 0x7FFFFFFF, {"play 2147483647"}},
        {4, 0, {"pause"}},
        {7, 0, {"prev"}},
        {8, 0, {"next"}},
        {9, 61000, {"seek 61000"}},
        {10, 20, {"volume 20"}},
        {10, -1, {"volume -1"}},  // the range is checked where the volume is set
        {11, 0, {"volume window"}},
        {12, 0, {"volume 17"}},
        {13, 0, {"volume 15"}},
        {14, 0, {"mute"}},
        {15, 0, {"navigation"}},
        {16, 0, {"section"}},
        {17, 0, {"shuffle"}},
        {18, 0, {"repeat"}},
        {19, 2, {"view 2"}},
        {19, 9, {"view 9"}},  // ChangeView refuses a view it does not have
        {20, (static_cast<LPARAM>(7) << 16) | 0xFFFB, {"move -5 7"}},
        {20, static_cast<LPARAM>(0x80008000u), {"move -32768 -32768"}},
        {21, 3000, {"seek time 3000"}},
        {22, 0, {"close"}},
        {23, 3, {"up 3"}},
        {24, 3, {"down 3"}},
        {26, 2, {"select 2"}},
        {27, 0, {"multi"}},
        {28, 0, {"activity"}},
        {29, 1, {"focus hidden 1"}},
        {29, 0, {"focus hidden 0"}},
        {5, 1, {}},
        {6, 1, {}},
        {25, 1, {}},
        {30, 1, {}},
        {static_cast<WPARAM>(-1), 1, {}},
    };
    for (const auto& c : cases) {
        // A new frame for each row keeps calls of earlier rows out of the comparison, and a failed
        // row does not stop the later ones.
        RecordingFrame f;
        DispatchPlayerCtrl(f, c.code, c.arg);
        EXPECT_EQ(f.calls, c.want) << "code " << c.code << " arg " << c.arg;
    }
}

// Every row ends in "save", even for codes without an action of their own, such as 6 and -3. Order
// matters: the save has to follow the other requests.
TEST(FrameCommands, BrowserNoticeTable) {
    struct Case {
        WPARAM code;
        LPARAM arg;
        // Makes a difference for code 2, which closes the browser only if it is open; the two rows
        // for that code differ in nothing else.
        BOOL browserOpen;
        Calls want;
    } cases[] = {
        {0, 4, FALSE, {"post 23 4", "save"}},
        {1, 4, FALSE, {"post 24 4", "save"}},
        {2, 6, TRUE, {"post 3 6", "close browser", "focus", "save"}},
        {2, 6, FALSE, {"post 3 6", "focus", "save"}},
        {3, 0, TRUE, {"stop", "clear tag", "save"}},
        {4, 0, TRUE, {"reload", "save"}},
        {5, 0, TRUE, {"view 2", "post 28 0", "focus", "save"}},
        {6, 0, TRUE, {"save"}},
        {static_cast<WPARAM>(-3), 9, TRUE, {"save"}},
    };
    for (const auto& c : cases) {
        RecordingFrame f;
        // Must be set before the dispatch, which asks for it while handling the notice.
        f.browserOpen = c.browserOpen;
        DispatchBrowserNotify(f, c.code, c.arg);
        EXPECT_EQ(f.calls, c.want) << "code " << c.code;
    }
}

}  // namespace
