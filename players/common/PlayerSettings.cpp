// Registry readers and the shaped-window helper the two players share.
#include "players/common/PlayerSettings.h"

#include "common/ui/RegHelpers.h"

// Reads two machine-wide settings through one registry helper, turning away a null pointer first,
// and builds up a window region from the pixels of a device context.
BOOL ReadMuteSetting(DWORD* value) {
    if (!value) return FALSE;
    return ReadRegDWORD(HKEY_LOCAL_MACHINE, value, u"Software\\Vantelric", u"Mute");
}

BOOL ReadMultiVolumeSetting(DWORD* value) {
    if (!value) return FALSE;
    return ReadRegDWORD(HKEY_LOCAL_MACHINE, value, u"Software\\Vantelric\\Setting", u"MultiVolume");
}

int CreateRegionFromDC(HRGN region, int x, int y, int size, HDC dc, COLORREF key) {
    if (!region || !dc) return 1;
    for (int py = y; py < y + size; ++py) {
        for (int px = x; px < x + size; ++px) {
            if (::GetPixel(dc, px, py) == key) continue;
            // Each dot is freed once merged, since a 100 x 100 square can need 10,000 of them; the
            // caller keeps ownership of the region.
            HRGN dot = ::CreateRectRgn(px, py, px + 1, py + 1);
            ::CombineRgn(region, region, dot, RGN_OR);
            ::DeleteObject(dot);
        }
    }
    return 1;
}
