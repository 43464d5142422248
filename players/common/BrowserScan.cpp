// The file browser's scan, path, title and information-line rules.
#include "players/common/BrowserScan.h"

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/wstr.h"

namespace fb {
namespace {

// Maps one UTF-16 unit at a time, so the length stays the same. The rules below compare exactly,
// and callers bring names and extensions into lower case here first.
std::u16string Lower(std::u16string_view s) {
    std::u16string out(s);
    for (auto& c : out) c = towlower(c);
    return out;
}

bool IsOneOf(std::u16string_view ext, std::initializer_list<std::u16string_view> list) {
    for (auto e : list)
        if (ext == e) return true;
    return false;
}

}  // namespace

// The extension must already be lower case, because each comparison is exact: "MP3" would match no
// list. An unknown filter mode shows nothing.
int ClassifyFile(int filterMode, std::u16string_view ext) {
    const bool video = IsOneOf(ext, {u"avi", u"wmv"});
    const bool audio = IsOneOf(ext, {u"mp3", u"wma", u"ogg"});
    const bool picture = IsOneOf(ext, {u"jpg", u"bmp", u"png", u"gif"});
    const bool text = ext == u"txt";
    switch (filterMode) {
    case FB_FILTER_ALL:
        if (video) return FB_KIND_VIDEO;
        if (audio) return FB_KIND_AUDIO;
        if (picture) return FB_KIND_PICTURE;
        if (text) return FB_KIND_TEXT;
        if (IsOneOf(ext, {u"exe", u"com"})) return FB_KIND_PROGRAM;
        // Shortcuts are the one extension the unfiltered mode leaves out; other unknown
        // extensions, and names without one, are kept as FB_KIND_OTHER.
        if (ext == u"lnk") return -1;
        return FB_KIND_OTHER;
    case FB_FILTER_VIDEO:
        return IsOneOf(ext, {u"mp4", u"avi", u"mkv", u"mpg"}) ? static_cast<int>(FB_KIND_VIDEO) : -1;
    case FB_FILTER_AUDIO: return audio ? static_cast<int>(FB_KIND_AUDIO) : -1;
    case FB_FILTER_PICTURE: return picture ? static_cast<int>(FB_KIND_PICTURE) : -1;
    case FB_FILTER_TEXT: return text ? static_cast<int>(FB_KIND_TEXT) : -1;
    default: return -1;
    }
}

std::u16string FileExt(std::u16string_view name, FileExtRule rule) {
    // The last three characters count with or without a dot: "song.mp3" gives "mp3", but
    // "photo.jpeg" gives "peg", which no list holds.
    if (rule == FileExtRule::LastThree)
        return name.size() < 3 ? std::u16string() : std::u16string(name.substr(name.size() - 3));
    std::size_t dot = name.rfind(u'.');
    // Only the last dot counts, so "a.b.avi" gives "avi", and a name ending in a dot gives an
    // empty extension.
    return dot == std::u16string_view::npos ? std::u16string() : std::u16string(name.substr(dot + 1));
}

bool AdmitFolder(const FileBrowserConfig& cfg, bool atRoot, bool inCardRoot, std::u16string_view name) {
    const std::u16string lower = Lower(name);
    // Hidden names must match in full: with "mapdata" in the list, "MapData" goes but "mapdata2"
    // stays.
    if (inCardRoot)
        for (const auto& hidden : cfg.hiddenCardFolders)
            if (lower == hidden) return false;
    if (!atRoot) return true;
    for (const RootPrefix& p : cfg.rootAdmission) {
        std::u16string_view prefix(p.text);
        // The count is capped at the length of the text, so a larger count is harmless. {"usb
        // disk", 7} compares only "usb dis", which admits "USB Disk" as well as "USB Disk2".
        prefix = prefix.substr(0, std::min<std::size_t>(prefix.size(), static_cast<std::size_t>(p.count)));
        if (lower.size() >= prefix.size() && std::u16string_view(lower).substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

CString CurrentPath(const std::vector<CString>& stack) {
    CString path(u"\\");
    // Entry 0 stands for the root and is skipped, since the leading backslash is already there:
    // {"\", "SDMMC", "Films"} gives "\SDMMC\Films\". Callers append a name or a pattern directly
    // to the closing backslash.
    for (std::size_t i = 1; i < stack.size(); ++i) {
        path += stack[i];
        path += u'\\';
    }
    return path;
}

CString Title(const std::vector<CString>& stack) {
    // CFileBrowser::OnTimer compares the title with this single character to learn whether the
    // root is shown, so the two must change together.
    if (stack.size() <= 1) return CString(u'\uFF3C');
    CString title;
    for (std::size_t i = 1; i < stack.size(); ++i) {
        title += u'\uFF3C';
        title += stack[i];
    }
    return title;
}

int ScanFolder(const FileBrowserConfig& cfg, const CString& path, CEFileList* list) {
    if (!list) return 0;
    // Emptied before the search, so a folder that cannot be read leaves an empty list and not the
    // rows of the previous one.
    list->RemoveAll();
    CString pattern = path;
    if (pattern.IsEmpty() || pattern[pattern.GetLength() - 1] != u'\\') pattern += u'\\';
    pattern += u"*.*";
    // The root test needs no lower-casing as its pattern has no letters; the card test does, so
    // "\SDMMC\" and "\sdmmc\" are both recognised. Only the card's top level matches, not folders
    // below it.
    const bool atRoot = pattern == CString(u"\\*.*");
    pattern.MakeLower();
    const bool inCardRoot = pattern == CString(u"\\sdmmc\\*.*");

    CEFindFolder finder;
    if (finder.FindFile(pattern)) {
        BOOL more;
        do {
            // The loop advances first and reads afterwards, so the last entry is still handled
            // when more is already FALSE. A continue goes to this loop's test and therefore cannot
            // skip the end.
            more = finder.FindNextFile();
            WIN32_FIND_DATA fd;
            if (!finder.GetFindData(&fd)) continue;
            std::u16string_view name(fd.cFileName);
            if (name == u"." || name == u"..") continue;
            const DWORD a = fd.dwFileAttributes;
            // Either the directory or the temporary bit makes a folder. The system bit overrides
            // both and sends the entry to the file branch.
            const bool folder =
                (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY)) && !(a & FILE_ATTRIBUTE_SYSTEM);
            if (folder) {
                if (!AdmitFolder(cfg, atRoot, inCardRoot, name)) continue;
                // The attribute word is reused for the kind from here on, so readers of the list
                // must not test it for file attribute bits.
                fd.dwFileAttributes = FB_KIND_FOLDER;
                list->AddItem(CEFileList::ITEM_FOLDER, &fd);
            } else {
                if (name == u"Recycled") continue;
                int kind = ClassifyFile(cfg.nFilterMode, Lower(FileExt(name, cfg.extRule)));
                if (kind < 0) continue;
                fd.dwFileAttributes = static_cast<DWORD>(kind);
                list->AddItem(CEFileList::ITEM_FILE, &fd);
            }
        } while (more);
    }
    if (list->GetFolderCount() + list->GetFileCount() > 0) list->Sort(CEFileList::SORT_NAME, 0, TRUE);
    return list->GetCount();
}

CString InfoLine(const WIN32_FIND_DATA& fd, bool folder) {
    CString line;
    if (folder) {
        line = u"\uD3F4\uB354";  // "폴더": a folder has no size or type to show, only the word
    } else {
        // The whole 64-bit size: a file past 4 GiB is described by its real size.
        const unsigned long long size = (static_cast<unsigned long long>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        // The limits are exclusive: exactly 1024 bytes is still written in bytes and 1536 becomes
        // "1.5 KB". The last branch therefore holds at most 1024, which fits the int.
        if (size > 1073741824ull)
            line.Format(u"%.1f GB / ", static_cast<double>(size) / 1073741824.0);
        else if (size > 1048576ull)
            line.Format(u"%.1f MB / ", static_cast<double>(size) / 1048576.0);
        else if (size > 1024ull)
            line.Format(u"%.1f KB / ", static_cast<double>(size) / 1024.0);
        else
            line.Format(u"%d Byte / ", static_cast<int>(size));
        std::u16string_view name(fd.cFileName);
        // The extension shown is always the text after the last dot, whatever rule the scan used;
        // a name without a dot appears whole.
        std::size_t dot = name.rfind(u'.');
        line += CString(dot == std::u16string_view::npos ? name : name.substr(dot + 1));
        line += u" / ";
    }
    // The time on a line of its own: the box holds two lines, and wrapping where the words end
    // split the date from its time.
    FILETIME local{};
    SYSTEMTIME st{};
    // If either conversion fails, the line simply ends without a time.
    if (FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &st))
        line.AppendFormat(u"\r\n%02d/%02d/%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                          st.wSecond);
    line.MakeUpper();
    return line;
}

CString Counter(int sel, int count) {
    CString text;
    // Rows count from zero but are shown from one: row 0 of 12 gives "001/012", no selection
    // "000/012". Three digits are a minimum, so longer lists widen the text.
    text.Format(u"%03d/%03d", sel >= 0 && count > 0 ? sel + 1 : 0, count);
    return text;
}

HFONT FontToFit(HDC dc, HFONT font, const CString& text, int width) {
    // Null also means that nothing could be measured or made, so the caller then keeps drawing
    // with its own font.
    if (!dc || !font || text.IsEmpty() || width <= 0) return nullptr;
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    BOOL measured = ::GetTextExtentPoint32W(dc, text, text.GetLength(), &size);
    LOGFONTW lf{};
    bool described = ::GetObjectW(font, sizeof lf, &lf) == sizeof lf;
    HFONT fitted = nullptr;
    if (measured && described && size.cx > width && lf.lfHeight != 0) {
        // Text width scales with the height; a step or two more for rounding of the glyphs.
        LONG height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
        // The first guess is proportional: height 20, text 100 wide and a box of 74 give 1480 /
        // 100 = 14, then 13 and so on. Below 6 the search gives up and the result is null.
        for (LONG h = height * width / size.cx; h >= 6 && !fitted; --h) {
            LOGFONTW small = lf;
            // The sign is kept because GDI reads a negative height as character height and a
            // positive one as cell height.
            small.lfHeight = lf.lfHeight < 0 ? -h : h;
            // Width 0 lets GDI choose the width that suits the new height; the old value would
            // keep the glyphs wide.
            small.lfWidth = 0;
            HFONT f = ::CreateFontIndirectW(&small);
            if (!f) break;
            ::SelectObject(dc, f);
            SIZE s{};
            if (::GetTextExtentPoint32W(dc, text, text.GetLength(), &s) && s.cx <= width) fitted = f;
            else ::DeleteObject(f);
        }
    }
    ::SelectObject(dc, old);
    return fitted;
}

}  // namespace fb
