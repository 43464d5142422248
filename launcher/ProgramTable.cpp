// The program table, the code and icon maps, and program start (ExcuteProgram).
#include "launcher/ProgramTable.h"

#include "launcher/LauncherFrame.h"
#include "platform/core/debug.h"

const ProgramRow kProgramTable[kProgramRows] = {
    {u"SDMMC\\TARVO\\Tarvo.exe", u"Tarvo", 12000000, 0, 0},
    {u"SDMMC\\GPS\\GPS.exe", u"GPS", 3500000, 1, 3},
    {u"\\ResidentFlash\\Telvisto\\Telvisto.exe", u"Telvisto", 10000000, 2, 1},
    {u"\\ResidentFlash\\Infocask\\Infocask.exe", u"Infocask", 3500000, 8, 7},
    {u"\\ResidentFlash\\Gamedeck\\Gamedeck.exe", u"Gamedeck", 10000000, 9, -1},
    {u"\\ResidentFlash\\Sonelle\\Sonelle.exe", u"Sonelle", 11000000, 4, 5},
    {u"\\ResidentFlash\\Movara\\Movara.exe", u"Movara", 12000000, 3, 4},
    {u"\\ResidentFlash\\Setting\\Setting.exe", u"Setting", 1000000, 10, 8},
    {u"\\ResidentFlash\\OdolinePlus\\OdolinePlus.exe", u"OdolinePlus", 1500000, 7, 2},
    {u"\\ResidentFlash\\Camvista\\Camvista.exe", u"Camvista", 3500000, 15, -1},
    {u"\\ResidentFlash\\Photino\\Photino.exe", u"Photino", 3500000, 5, 6},
    {u"\\ResidentFlash\\TarvoKaraoke\\Karaplay.exe", u"Karaplay", 1000000, 21, -1},
    {u"SDMMC\\제품 사용 설명서\\Guidebook.exe", u"Guidebook", 3500000, 22, -1},
    {u"SDMMC\\사용자 매뉴얼\\Guidebook.exe", u"Guidebook", 3500000, 23, -1},
    {u"SDMMC\\INFOCASK\\Dashlive\\Dashlive.exe", u"Dashlive", 10000000, 31, -1},
    {u"SDMMC\\INFOCASK\\Dashplay\\Dashplay.exe", u"Dashplay", 12000000, 32, -1},
    {u"SDMMC\\Infocask\\TRIP\\TRIP.exe", u"TRIP", 3500000, 30, -1},
    {u"SDMMC\\Infocask\\CARDBOX\\CARDBOX.exe", u"CARDBOX", 3500000, 100, -1},
    {u"SDMMC\\알기쉬운 자동차 상식\\Guidebook.exe", u"Guidebook", 3500000, 60, -1},
    {u"SDMMC\\CONTIVOPLUS\\Zephine\\Zephine.exe", u"Zephine", 10000000, -1, -1},
    {u"SDMMC\\CONTIVOPLUS\\CONTIVOPLUS\\CONTIVOPLUS.exe", u"CONTIVO", 3500000, -1, -1},
    {u"SDMMC\\SYNCORIA\\Syncoria.exe", u"Manager", 3500000, 64, -1},
    {u"SDMMC\\TTS\\Speakplay.exe", u"Speakplay", 3500000, -1, -1},
};

// TODO(frame): the content service's host (only the path "/vantelric/main.jsp" is fixed).
const WCHAR* const kContivoStartPage = u"/vantelric/main.jsp";

int CLauncherFrame::IconToProgram(int icon) {
    // TODO(frame): 0->0, 1->2, 2->8, 3->1, 4->6, 5->5, 6->10, 7->3, 8->7; other icons -1.
    (void)icon;
    return -1;
}

int CLauncherFrame::ProgramCodeToIndex(int code) {
    // TODO(frame): the code map of WM_RUN_INFOCASK; other codes -1.
    (void)code;
    return -1;
}

int CLauncherFrame::ExcuteProgram(int row, const WCHAR* path, const WCHAR* cmdLine) {
    // TODO(frame): the update-running refusal; path form; row form (network for 19-21, the content
    // daemon for 20-21, GPS port for 0-1, black box for 14-15, 1315/1825 for row 0, ShellExecuteEx,
    // the slide show for row 1, the launcher-active event, T-DMB started for row 2).
    (void)row;
    (void)path;
    (void)cmdLine;
    return 0;
}
