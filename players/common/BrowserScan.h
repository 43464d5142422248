// The file browser's rules as plain functions: which folders and files a scan keeps and as what
// kind, the folder path and title of a folder stack, the information line of an entry and the counter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/ui/FileEnum.h"
#include "platform/core/cstring.h"
#include "platform/gdi/gdi.h"
#include "players/common/BrowserConfig.h"

namespace fb {

// The kind of a file with this (lower-case) extension under the filter mode, or -1 when the scan
// does not show it.
int ClassifyFile(int filterMode, std::u16string_view extLower);
// A name's extension by the rule: the text after the last "." (empty without one), or its last
// three characters (empty for shorter names).
std::u16string FileExt(std::u16string_view name, FileExtRule rule);
// Whether a folder entry stays: under \SDMMC the hidden names go, at the root only the admitted
// prefixes come (names compared in lower case).
bool AdmitFolder(const FileBrowserConfig& cfg, bool atRoot, bool inCardRoot, std::u16string_view name);
// "\" followed by each stack entry after the first and a "\" ("\" for a stack of one or none).
CString CurrentPath(const std::vector<CString>& stack);
// U+FF3C alone for the root, else U+FF3C before each entry after the first.
CString Title(const std::vector<CString>& stack);
// The scan of one folder into the entry list (emptied first): folders with kind 0, shown files
// with their kind, sorted by name, folders first. Returns the number of entries.
int ScanFolder(const FileBrowserConfig& cfg, const CString& path, CEFileList* list);
// The information line of an entry: size (or " / FOLDER / "), extension and the last-write time in
// local time, upper-cased: "1.5 MB / AVI / 2010/05/01 12:00:00".
CString InfoLine(const WIN32_FIND_DATA& fd, bool folder);
// The counter text "%03d/%03d" of a list with `count` rows and `sel` selected (-1: none).
CString Counter(int sel, int count);
// A font for drawing `text` in a box `width` pixels wide on `dc`: null when `font` fits it (draw with
// `font`), else a new font of the same face made just small enough, which the caller deletes. A
// list of thousands of rows keeps its whole counter ("0001/10000") in the box sized for "001/012".
HFONT FontToFit(HDC dc, HFONT font, const CString& text, int width);

}  // namespace fb
