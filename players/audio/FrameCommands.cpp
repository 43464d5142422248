// The 2134 and 2224 tables.
#include "players/audio/FrameCommands.h"

#include <cstdint>

#include "players/audio/SonelleDefs.h"

namespace {
// lParam's low and high 16 bits as signed numbers.
int Low16(LPARAM v) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(v) & 0xFFFF); }
// The int16_t cast restores the sign of each half. For example, an lParam of 0xFFF6000A gives 10
// from Low16 and -10 from High16; without the cast the upper half would read as 65526.
int High16(LPARAM v) { return static_cast<std::int16_t>((static_cast<std::uint32_t>(v) >> 16) & 0xFFFF); }
// An argument as the 32-bit int the sender put there.
int Int32(LPARAM v) { return static_cast<int>(static_cast<std::int32_t>(v)); }
}  // namespace

// Maps one code to one direct call on f, and a code without a case is dropped. The argument is
// narrowed here, so the frame's operations never see a raw LPARAM.
void DispatchPlayerCtrl(IFrameCommands& f, WPARAM code, LPARAM arg) {
    switch (code) {
    case CMD_STOP: f.Stop(); break;
    case CMD_OPEN_BROWSER: f.OpenBrowser(); break;
    case CMD_PLAYPAUSE: f.PlayPauseKey(); break;
    case CMD_PLAY_INDEX: f.PlayIndex(Int32(arg)); break;
    case CMD_PAUSE: f.Pause(); break;
    case CMD_PREV: f.Prev(); break;
    case CMD_NEXT: f.Next(); break;
    case CMD_SEEK: f.Seek(Int32(arg)); break;
    case CMD_SET_VOLUME: f.SetVolume(Int32(arg)); break;
    case CMD_TOGGLE_VOLWND: f.ToggleVolumeWindow(); break;
    // Relative steps start from StoredVolume and are not clamped here: at level 0, volume down
    // passes -1, so SetVolume has to do the range check.
    case CMD_VOLUME_UP: f.SetVolume(f.StoredVolume() + 1); break;
    case CMD_VOLUME_DOWN: f.SetVolume(f.StoredVolume() - 1); break;
    case CMD_TOGGLE_MUTE: f.RequestMuteToggle(); break;
    case CMD_SHOW_NAVI: f.ShowNavigation(); break;
    case CMD_SECTION: f.SectionRepeat(); break;
    case CMD_SHUFFLE: f.ToggleShuffle(); break;
    case CMD_REPEAT: f.CycleRepeatMode(); break;
    case CMD_CHANGE_VIEW: f.ChangeView(Int32(arg)); break;
    case CMD_MOVE_MINI: f.MoveMini(Low16(arg), High16(arg)); break;
    // Stays unsigned, unlike the Int32 arguments, so a value with its top bit set does not turn
    // negative.
    case CMD_SEEK_TIME: f.SetSeekTime(static_cast<DWORD>(arg)); break;
    case CMD_CLOSE: f.PostClose(); break;
    case CMD_ITEM_UP: f.MoveItem(Int32(arg), true); break;
    case CMD_ITEM_DOWN: f.MoveItem(Int32(arg), false); break;
    case CMD_SELECT_INDEX: f.SelectIndex(Int32(arg)); break;
    case CMD_RUN_MULTI: f.RunMulti(); break;
    case CMD_USER_ACTIVITY: f.RestartFocusTimer(); break;
    case CMD_FOCUS_HIDDEN: f.SetFocusHidden(arg != 0); break;
    default: break;
    }
}

// Moves and plays go back through PostPlayerCtrl as CMD codes with arg unchanged, while the other
// notices call the frame's operations directly.
void DispatchBrowserNotify(IFrameCommands& f, WPARAM code, LPARAM arg) {
    switch (code) {
    case BRN_ITEM_UP: f.PostPlayerCtrl(CMD_ITEM_UP, arg); break;
    case BRN_ITEM_DOWN: f.PostPlayerCtrl(CMD_ITEM_DOWN, arg); break;
    case BRN_PLAY:
        f.PostPlayerCtrl(CMD_PLAY_INDEX, arg);
        if (f.IsBrowserOpen()) f.CloseBrowser();
        f.ShowKeyFocus();
        break;
    case BRN_PLAYING_DELETED:
        f.Stop();
        f.ClearTagAndAnimation();
        break;
    case BRN_LIST_CHANGED: f.ReloadLists(); break;
    case BRN_BROWSER_CLOSED:
        // Applies the current view again instead of switching to another one.
        f.ChangeView(f.CurrentView());
        f.PostPlayerCtrl(CMD_USER_ACTIVITY, 0);
        f.ShowKeyFocus();
        break;
    default: break;
    }
    // Each case, default included, leaves the switch by break to get here; a return inside a case
    // would skip the save.
    f.SavePlayList();
}
