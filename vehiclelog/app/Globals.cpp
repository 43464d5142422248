// The program's global objects, in their construction order, and the shared GDI objects.
#include "platform/core/clock.h"
#include "vehiclelog/app/Resources.h"

// Holds the state that windows and pages share, and derives the packed date and the mileage from
// it; destruction runs in the reverse of the order below, so moving a line changes both start-up
// and shutdown.
CTextTable g_TextTable;
CImageTable g_ImageTable;
CFontSelector g_FontSelector;
CSettingData g_SettingData;
CMileData g_MileData;
CIData g_IData;
CCDataList g_CDataList;
CFDataList g_FDataList;
CRDataList g_RDataList;
CMDataList g_MDataList;
UINT g_uInputPanelMsg = 0;
HBRUSH g_hWhiteBrush = nullptr;
HBRUSH g_hGrayBrush = nullptr;
HFONT g_hDefaultFont = nullptr;
HINSTANCE g_hInstance = nullptr;
SYSTEMTIME g_stLocalTime{};
bool g_bClockAligned = false;

void ReleaseGdiGlobals() {
    if (g_hWhiteBrush) DeleteObject(g_hWhiteBrush);
    if (g_hGrayBrush) DeleteObject(g_hGrayBrush);
    if (g_hDefaultFont) DeleteObject(g_hDefaultFont);
    // Cleared so that a second call finds nothing to delete.
    g_hWhiteBrush = nullptr;
    g_hGrayBrush = nullptr;
    g_hDefaultFont = nullptr;
}

std::uint32_t TodayDate() {
    // Packs the date as yyyymmdd: 5 March 2024 gives 20240305, so numeric order is date order. It
    // uses the last stored time, not the clock.
    return static_cast<std::uint32_t>(g_stLocalTime.wYear) * 10000u + g_stLocalTime.wMonth * 100u + g_stLocalTime.wDay;
}

std::uint32_t CurrentMileage() {
    auto km = static_cast<std::int32_t>(g_MileData.Mileage());
    // A reading that is negative as a signed 32-bit number counts as 0.
    return km < 0 ? 0u : static_cast<std::uint32_t>(km);
}
