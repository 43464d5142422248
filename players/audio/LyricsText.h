// Lyrics text for the full view's lyrics list: line ends made CR LF so that the multi-line text box
// breaks where the text does.
#pragma once

#include <string>

// Every LF gets a CR in front unless it has one; a text without any LF gets an LF after each lone CR
// (a text that has LFs keeps its lone CRs).
std::u16string NormalizeLineEnds(std::u16string text);
