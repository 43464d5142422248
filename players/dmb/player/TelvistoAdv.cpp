// CTelvistoAdv: listing and drawing the card's pictures, the overlays and the search animation.
#include "players/dmb/player/TelvistoAdv.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/threads.h"
#include "platform/registry/registry.h"
#include "platform/windowing/winuser.h"
#include "players/dmb/TelvistoDoc.h"

namespace {
// Lists the PNG pictures on the storage card, chooses one and draws it, or the caller's idle
// picture, under an overlay picked by screen mode. Reload fills the path list and the overlay
// surfaces, SetNextAdvImageInx moves the index, and Draw decodes the chosen file afresh on each
// call. A separate thread plays the search animation straight onto the screen window. It reads the
// object's drag and option flags and its frame surfaces, so it is joined before those surfaces are
// freed.
const WCHAR kImages[] = u"\\ResidentFlash\\Telvisto\\Images\\";
const WCHAR* const kOverlays[6] = {u"DMB_ad_info_PIP.png", u"DMB_ad_info_NIP.png", u"DMB_ad_info_normal.png",
                                   u"DMB_ad_info_43.png",  u"DMB_ad_info_Full.png", u"DMB_ad_info_trip_NIP.png"};

// The card's folder name as the storage manager gives it (empty when none).
CString CardFolderName() {
    WCHAR folder[MAX_PATH] = {};
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        // One WCHAR is held back from the size, so the zeroed buffer still ends in a null when the
        // stored string has no terminator.
        DWORD type = 0, size = sizeof folder - sizeof(WCHAR);
        if (RegQueryValueExW(key, u"Folder", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            folder[0] = 0;
        RegCloseKey(key);
    }
    return CString(folder);
}

// The trip computer's view type 2 (HKCU SOFTWARE\Tripdial\ VIEW_TYPE).
BOOL TripViewType2() {
    HKEY key = nullptr;
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Tripdial\\", 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
    // Another value type counts as not set, whatever its bytes hold.
    const bool ok = RegQueryValueExW(key, u"VIEW_TYPE", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                        ERROR_SUCCESS && type == REG_DWORD;
    RegCloseKey(key);
    return ok && value == 2;
}

void StretchInto(HDC dc, const RECT& r, CEDC* src) {
    if (!dc || !src || !src->IsValid()) return;
    ::StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, src->m_hDC, 0, 0, src->Width(), src->Height(),
                 SRCCOPY);
}
}  // namespace

AdvLayout AdvLayoutFor(int screenSize, BOOL tripView) {
    switch (screenSize) {
    // Only mode 1 looks at tripView; it then takes the smaller picture and overlay 5.
    case 1:
        return tripView ? AdvLayout{{0, 87, 404, 302}, 5} : AdvLayout{{0, 87, 457, 342}, 1};
    case 2: return AdvLayout{{0, 61, 320, 240}, 0};
    case 3: return AdvLayout{{0, 121, 640, 480}, 3};
    case 4: return AdvLayout{{0, 121, 800, 480}, 4};
    // Mode 0 and unknown modes end here.
    default: return AdvLayout{{0, 82, 432, 324}, 2};
    }
}

bool AdvAniSquare(int screenSize, RECT* square) {
    // Each row is x, y and side length: mode 0 gives the rectangle 17, 56, 38, 77.
    static const int kSquares[5][3] = {{17, 56, 21}, {18, 59, 24}, {13, 42, 15}, {26, 84, 33}, {37, 84, 33}};
    // The rectangle stays untouched for an unknown mode; the animation thread relies on this to
    // keep its last square.
    if (screenSize < 0 || screenSize > 4) return false;
    const int* s = kSquares[screenSize];
    *square = RECT{s[0], s[1], s[0] + s[2], s[1] + s[2]};
    return true;
}

void InsertAdvPathSorted(std::vector<CString>* list, const CString& path) {
    for (auto it = list->begin(); it != list->end(); ++it) {
        // The strict comparison puts a path after entries that compare equal. With A.png and C.png
        // listed, b.png goes in before C.png.
        if (it->CompareNoCase(path) > 0) {
            list->insert(it, path);
            return;
        }
    }
    list->push_back(path);
}

CTelvistoAdv::CTelvistoAdv() = default;

CTelvistoAdv::~CTelvistoAdv() {
    Clear();
    // A std::thread destroyed while still joinable ends the program, so the join has to happen
    // here.
    StopThread(false);
}

CTelvistoAdv& CTelvistoAdv::operator=(const CTelvistoAdv& other) {
    if (this == &other) return *this;
    // The animation thread reads the window handle and the flags copied below, so it is joined
    // first.
    StopThread(false);
    m_bOptionOpen = other.m_bOptionOpen;
    m_bExistAdv = other.m_bExistAdv;
    m_bCardInserted = other.m_bCardInserted;
    m_arrAdv = other.m_arrAdv;
    m_nDrawAdvCount = other.m_nDrawAdvCount;
    m_hScreenWnd = other.m_hScreenWnd;
    m_bDragging = other.m_bDragging;
    m_nAdvInx = other.m_nAdvInx;
    m_bKeepFirst = other.m_bKeepFirst;
    m_strCardFolder = other.m_strCardFolder;
    return *this;
}

void CTelvistoAdv::Reload(HWND wnd) {
    m_bExistAdv = FALSE;
    const CString card = m_strCardFolder.GetLength() ? m_strCardFolder : CardFolderName();
    CString folder;
    folder.Format(u"%s\\mapdata\\waydata", card.GetString());
    // Also puts the index back to 0, which the kept first pick at the end of Reload depends on.
    Clear();
    if (m_bCardInserted) {
        ::Sleep(1000);  // the card's file system settles first
        // The wait is paid once per insertion; later reloads skip it until the flag is set again.
        m_bCardInserted = FALSE;
    }
    // Without a card there is no folder to look in.
    if (card.GetLength()) {
        WIN32_FIND_DATAW fd{};
        CString pattern = folder + u"\\*.png";
        HANDLE h = ::FindFirstFileW(pattern.GetString(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                // In a do-while, continue still evaluates the condition, so the search moves on to
                // the next file.
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
                CString path;
                path.Format(u"%s\\%s", folder.GetString(), fd.cFileName);
                InsertAdvPathSorted(&m_arrAdv, path);
            } while (::FindNextFileW(h, &fd));
            ::FindClose(h);
        }
    }
    m_nDrawAdvCount = static_cast<int>(m_arrAdv.size());
    m_bExistAdv = m_nDrawAdvCount > 0;
    HDC dc = ::GetDC(wnd);
    for (int i = 0; i < 6; ++i) {
        // Surfaces that are already loaded are kept, so a repeated Reload decodes only those still
        // absent.
        if (m_edcOverlay[i].IsValid()) continue;
        CString path = CString(kImages) + kOverlays[i];
        CEImage image;
        if (!image.Load(path.GetString())) continue;
        const int w = static_cast<int>(image.m_ImageInfo.Width), hgt = static_cast<int>(image.m_ImageInfo.Height);
        if (!m_edcOverlay[i].CreateEDC(dc, w, hgt, 16)) continue;
        RECT r{0, 0, w, hgt};
        image.Draw(m_edcOverlay[i].m_hDC, &r);
    }
    if (dc) ::ReleaseDC(wnd, dc);
    m_bKeepFirst = TRUE;
}

void CTelvistoAdv::LoadAniImage(HWND wnd) {
    HDC dc = ::GetDC(wnd);
    for (int n = 1; n <= 10; ++n) {
        // File numbers run from 01 to 10 and slots from 0 to 9, so ani_01 lands in slot 0.
        if (m_edcAni[n - 1].IsValid()) continue;
        CString path;
        path.Format(u"\\ResidentFlash\\Telvisto\\Images\\DMB_ad_info_ani_%02d.png", n);
        CEImage image;
        if (!image.Load(path.GetString())) continue;
        const int w = static_cast<int>(image.m_ImageInfo.Width), hgt = static_cast<int>(image.m_ImageInfo.Height);
        if (!m_edcAni[n - 1].CreateEDC(dc, w, hgt, 16)) continue;
        RECT r{0, 0, w, hgt};
        image.Draw(m_edcAni[n - 1].m_hDC, &r);
    }
    if (dc) ::ReleaseDC(wnd, dc);
}

void CTelvistoAdv::SetNextAdvImageInx() {
    // Uses up the flag set by Reload, so the first picture in sorted order is shown before random
    // picks begin.
    if (m_bKeepFirst) {
        m_bKeepFirst = FALSE;
        return;
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // With no picture or just one the index is 0, which also keeps the remainder from dividing by
    // zero.
    m_nAdvInx = m_nDrawAdvCount >= 2 ? std::rand() % m_nDrawAdvCount : 0;
}

BOOL CTelvistoAdv::Draw(HDC dc, CEDC* idle) {
    if (!dc) return FALSE;
    // The registry is read on each draw in mode 1 and not at all in other modes, as the && stops
    // early.
    const AdvLayout layout = AdvLayoutFor(g_Doc.m_eScreenSize, g_Doc.m_eScreenSize == 1 && TripViewType2());
    BOOL drawn = FALSE;
    const int count = static_cast<int>(m_arrAdv.size());
    if (g_Doc.m_Config.m_bAdvUse == 1 && count > 0) {
        // A picture of the card is outside input: one that does not decode shows the idle picture.
        const int index = m_nAdvInx >= 0 && m_nAdvInx < count ? m_nAdvInx : 0;
        CEImage image;
        if (image.Load(m_arrAdv[static_cast<std::size_t>(index)].GetString()) && image.Draw(dc, &layout.rcPicture))
            drawn = TRUE;
        else
            StretchInto(dc, layout.rcPicture, idle);
    } else {
        StretchInto(dc, layout.rcPicture, idle);
    }
    CEDC& overlay = m_edcOverlay[layout.nOverlay];
    if (overlay.IsValid()) {
        ::BitBlt(dc, 0, 0, overlay.Width(), overlay.Height(), overlay.m_hDC, 0, 0, SRCCOPY);
        // The thread does not draw during a drag, so the first frame is painted here as a still,
        // in the same place as mode 2's square.
        if (m_bDragging) StretchInto(dc, RECT{13, 42, 28, 57}, &m_edcAni[0]);
    }
    return drawn;
}

BOOL CTelvistoAdv::DrawSearchChnlThread() {
    StopDrawSearchChnl();
    // Must be set before the thread starts, or its loop could end at once. m_bThreadFlag then goes
    // FALSE to mark a thread that StopDrawSearchChnl may stop.
    m_bDrawAni = TRUE;
    m_pThread = std::make_unique<std::thread>([this] { ThreadSearchChnlAnimation(); });
    m_bThreadFlag = FALSE;
    return 1;
}

void CTelvistoAdv::ThreadSearchChnlAnimation() {
    m_bThreadRun = TRUE;
    HWND wnd = m_hScreenWnd;
    HDC dc = wnd ? ::GetDC(wnd) : nullptr;
    int frame = 0;
    RECT square{};
    AdvAniSquare(0, &square);
    while (m_bDrawAni) {
        AdvAniSquare(g_Doc.m_eScreenSize, &square);  // an unknown mode keeps the last square
        if (dc && !m_bDragging && g_Doc.m_bTDmbActivated == 1 && !m_bOptionOpen)
            StretchInto(dc, square, &m_edcAni[frame]);
        ::Sleep(100);
        // Ten frames at 100 ms each make a round of about one second.
        frame = (frame + 1) % 10;
    }
    if (dc) ::ReleaseDC(wnd, dc);
    m_bThreadRun = FALSE;
}

void CTelvistoAdv::ReleaseImages() {
    // The thread copies from m_edcAni, so it has to be finished before the frames are deleted.
    StopThread(false);
    for (CEDC& e : m_edcOverlay) e.DeleteEDC();
    for (CEDC& e : m_edcAni) e.DeleteEDC();
}

void CTelvistoAdv::StopDrawSearchChnl() {
    if (m_bDrawAni && !m_bThreadFlag) StopThread(true);
}

// Clears the run flag and waits for the loop to notice it, which can take the rest of a 100 ms
// sleep. It must not be called from the animation thread, which cannot join itself. Without a
// thread it only clears the flag, so repeated calls do no harm.
void CTelvistoAdv::StopThread(bool sleepFirst) {
    m_bDrawAni = FALSE;
    if (!m_pThread) return;
    if (sleepFirst) ::Sleep(100);
    if (m_pThread->joinable()) m_pThread->join();
    m_pThread.reset();
    m_bThreadFlag = TRUE;
}

void CTelvistoAdv::Clear() {
    m_arrAdv.clear();
    m_nDrawAdvCount = 0;
    m_bExistAdv = FALSE;
    m_nAdvInx = 0;
}
