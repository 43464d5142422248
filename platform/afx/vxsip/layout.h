// The keys of the input panel: where each one sits and what it does, for each keyboard mode.
#pragma once

#include <string>
#include <vector>

#include "platform/core/types.h"

namespace vxsip {

// The panel: the full screen width, docked at the bottom of the 800 x 480 screen.
constexpr int kPanelWidth = 800;
constexpr int kPanelHeight = 250;
constexpr int kRows = 5;
constexpr int kRowHeight = kPanelHeight / kRows;  // 50 pixels: a fingertip

enum class KeyKind { Char, Back, Shift, Language, Symbols, Done };

struct Key {
    RECT rc{};  // panel coordinates
    KeyKind kind = KeyKind::Char;
    char16_t ch = 0;         // what a Char key types
    std::u16string label;
};

// The keyboard state the layout depends on.
struct Mode {
    bool hangul = true;    // Hangul jamo or Latin letters on the letter rows
    bool shift = false;    // capitals, or the double consonants and ㅒ ㅖ
    bool symbols = false;  // punctuation instead of letters
};

std::vector<Key> Layout(const Mode& mode);
// The key at a panel point, or null.
const Key* KeyAt(const std::vector<Key>& keys, POINT pt);

}  // namespace vxsip
