// Programs, window titles, classes and mutexes the vehicle-log services start, find or create.
#pragma once

#include "platform/core/types.h"

namespace vlogsvc {

// The daemon: its window title, class and single-instance mutex.
inline constexpr const WCHAR* kDeamonName = u"OdolinePlus_Deamon";
// The refuelling question: its window title and single-instance mutex.
inline constexpr const WCHAR* kGasPopupName = u"OdolinePlus_Deamon_GasPopup";
inline constexpr const WCHAR* kGasPopupProgram = u"\\ResidentFlash\\OdolinePlus\\OdolinePlus_GasPopup.exe";
inline constexpr const WCHAR* kOdolinePlusProgram = u"\\ResidentFlash\\OdolinePlus\\OdolinePlus.exe";
// The vehicle log's refuelling input window: while one exists no question is asked.
inline constexpr const WCHAR* kInputFuelClass = u"INPUTFDATAPOPUP";
// The gas-station service lives on the storage card, below the card's folder.
inline constexpr const WCHAR* kFuelLocatorTail = u"\\TARVO\\RES\\FuelLocator.exe";
// Where the storage card's folder name is kept.
inline constexpr const WCHAR* kCardProfileKey = u"System\\StorageManager\\Profiles\\SDMemory";
// The skin's shared pop-up button images.
inline constexpr const WCHAR* kPopupBtnBg = u"\\ResidentFlash\\Common\\Popup_Btn_Bg.png";
inline constexpr const WCHAR* kPopupBtnSelect = u"\\ResidentFlash\\Common\\Popup_Btn_Select.png";
inline constexpr const WCHAR* kPopupBtnFocus = u"\\ResidentFlash\\Common\\Popup_Btn_Focus.png";

}  // namespace vlogsvc
