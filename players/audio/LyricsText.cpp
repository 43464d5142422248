// NormalizeLineEnds: CR LF line ends for the lyrics text box.
#include "players/audio/LyricsText.h"

// Inserts the missing half of each line end, then steps past the pair so it is not found again: in
// "a\nb" p goes from 1 to 3. The CR pass runs only when no LF was found.
std::u16string NormalizeLineEnds(std::u16string text) {
    bool anyLf = false;
    for (std::size_t p = text.find(u'\n'); p != std::u16string::npos; p = text.find(u'\n', p)) {
        anyLf = true;
        if (p >= 1 && text[p - 1] == u'\r') {
            p += 1;
        } else {
            text.insert(p, 1, u'\r');
            p += 2;
        }
    }
    if (anyLf) return text;
    for (std::size_t p = text.find(u'\r'); p != std::u16string::npos; p = text.find(u'\r', p)) {
        if (p + 1 >= text.size() || text[p + 1] != u'\n') {
            text.insert(p + 1, 1, u'\n');
            p += 2;
        } else {
            p += 1;
        }
    }
    return text;
}
