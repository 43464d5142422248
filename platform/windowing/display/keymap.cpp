// The SDL display's key map: PC keys to the unit's key codes (the table in README.md).
#include "platform/windowing/display/keymap.h"

#include <SDL2/SDL_keycode.h>

namespace wce::display {
namespace {

constexpr KeyMapEntry kKeyMap[] = {
    {SDLK_RETURN, kModNone, 13},      {SDLK_KP_ENTER, kModNone, 13},   {SDLK_ESCAPE, kModNone, 27},
    {SDLK_BACKSPACE, kModNone, 8},    {SDLK_LEFT, kModNone, 37},       {SDLK_UP, kModNone, 38},
    {SDLK_RIGHT, kModNone, 39},       {SDLK_DOWN, kModNone, 40},
    {SDLK_EQUALS, kModNone, 175},     {SDLK_PLUS, kModNone, 175},      {SDLK_KP_PLUS, kModNone, 175},
    {SDLK_EQUALS, kModShift, 175},    {SDLK_MINUS, kModNone, 174},     {SDLK_KP_MINUS, kModNone, 174},
    {SDLK_F1, kModNone, 0xC0},        // navigation
    {SDLK_F2, kModNone, 0xC3},        // TV player
    {SDLK_F3, kModNone, 0xC4},        // audio player
    {SDLK_F4, kModNone, 0x83},        // video player
    {SDLK_F5, kModNone, 0xC5},        // menu (quick panel)
    {SDLK_F6, kModNone, 0xC1},        // mute
    {SDLK_F7, kModNone, 0xF3},        // game pack
    {SDLK_F8, kModNone, 0xC2},        // open / browse
    {SDLK_F9, kModNone, 209},         // close / back
    {SDLK_F10, kModNone, 214},        // close twin / confirm
    {SDLK_F11, kModNone, 0xCD},       // LCD
    {SDLK_F12, kModNone, 0xD9},       // screen change
    {SDLK_PAGEUP, kModNone, 198},     {SDLK_PAGEDOWN, kModNone, 199},  {SDLK_HOME, kModNone, 200},
    {SDLK_INSERT, kModNone, 201},     {SDLK_SEMICOLON, kModNone, 202}, {SDLK_END, kModNone, 203},
    {SDLK_DELETE, kModNone, 204},     {SDLK_COMMA, kModNone, 210},     {SDLK_PERIOD, kModNone, 211},
    {SDLK_LEFTBRACKET, kModNone, 215}, {SDLK_RIGHTBRACKET, kModNone, 216},
    // Remote control: F keys, their long presses, NAVI, MULTI; the Bluetooth key.
    {SDLK_F1, kModShift, 0x9A},       {SDLK_F2, kModShift, 0x9B},      {SDLK_F3, kModShift, 0x9C},
    {SDLK_F4, kModShift, 0x9D},       {SDLK_F1, kModCtrl, 0x8C},       {SDLK_F2, kModCtrl, 0x8D},
    {SDLK_F3, kModCtrl, 0x8E},        {SDLK_F4, kModCtrl, 0x8F},       {SDLK_F5, kModShift, 0x97},
    {SDLK_F6, kModShift, 0x99},       {SDLK_F7, kModShift, 0x84},
};

}  // namespace

std::uint32_t UnitKeyFor(std::int32_t sdlKey, unsigned mods) {
    for (const KeyMapEntry& e : kKeyMap)
        if (e.sdlKey == sdlKey && e.mods == mods) return e.unitKey;
    return 0;
}

}  // namespace wce::display
