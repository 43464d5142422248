// The skin catalogue: every image file the programs load, with its size, format and what it shows.
#pragma once

#include <string>
#include <vector>

namespace skin {

struct Entry {
    std::string path;    // device path, "\ResidentFlash\Common\Btn_focus.png"
    int width = 0;
    int height = 0;      // whole file: frames x frame height
    std::string format;  // png or bmp
    std::string kind;    // button, frame, pressed, focus, icon, label, digits, glare, ...
    int frames = 1;      // frames stacked vertically
    std::string label;   // text drawn in the image (UTF-8), may be empty
};

// Parses the tab-separated catalogue; '#' lines are comments. On a bad line returns false and
// says which line in *error. Paths are compared case-folded: a name listed twice is an error.
bool ParseCatalogue(const std::string& text, std::vector<Entry>* out, std::string* error);
bool LoadCatalogue(const std::string& file, std::vector<Entry>* out, std::string* error);

// The host path of a device path under root ("\A\b.png" -> root/A/b.png). Empty when the path
// is not a plain absolute device path (no "..", ".", empty parts or forward slashes).
std::string HostPath(const std::string& root, const std::string& devicePath);

std::string Fold(std::string s);  // ASCII lower case

}  // namespace skin
