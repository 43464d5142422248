// The launcher's program table: the programs it can start, by row, with their paths, window names,
// memory needs, program codes and home icons.
#pragma once

#include "platform/core/types.h"

// Rows 0-22; the row number is the program's index everywhere in the launcher.
enum ProgramRowIndex : int {
    PROG_NONE = -1,
    PROG_TARVO = 0,          // navigation program (card)
    PROG_GPS = 1,            // outside GPS program (card)
    PROG_TELVISTO = 2,       // T-DMB player
    PROG_INFOCASK = 3,       // program box
    PROG_GAMEDECK = 4,       // games
    PROG_SONELLE = 5,        // audio player
    PROG_MOVARA = 6,         // video player
    PROG_SETTING = 7,        // settings
    PROG_ODOLINEPLUS = 8,    // vehicle log
    PROG_CAMVISTA = 9,       // camera and AV-input viewer
    PROG_PHOTINO = 10,       // picture viewer
    PROG_KARAOKE = 11,
    PROG_MANUAL_HW = 12,     // manual viewer, product manual (card)
    PROG_MANUAL_SW = 13,     // manual viewer, user manual (card)
    PROG_BBOX_LIVE = 14,     // black-box live view (card)
    PROG_BBOX_PLAY = 15,     // black-box playback (card)
    PROG_TRIP = 16,          // trip program (card)
    PROG_CARDBOX = 17,       // the program box's card program
    PROG_MANUAL_CAR = 18,    // manual viewer, car knowledge (card)
    PROG_CONTIVO = 19,       // content-service program (card)
    PROG_CONTIVO_START = 20, // content-service start page (card)
    PROG_SYNCORIA = 21,      // PC-side manager (card)
    PROG_SPEAKPLAY = 22,     // text-to-speech player (card); never started by row
};

inline constexpr int kProgramRows = 23;
// Rows 0-21 are loaded into the function manager's program entries; row 22 is not.
inline constexpr int kProgramEntries = 22;
inline constexpr int kHomeIcons = 9;

struct ProgramRow {
    const WCHAR* path;        // "SDMMC\..." paths lie on the storage card
    const WCHAR* windowName;  // main window title; process name = window name + ".exe"
    DWORD memory;             // bytes of free physical memory needed
    int code;                 // program code (-1 none); rows 2-10, 14, 15: also the application number
    int homeIcon;             // home icon that starts the row, -1 none
};

extern const ProgramRow kProgramTable[kProgramRows];

// The code and icon maps are CLauncherFrame::ProgramCodeToIndex and CLauncherFrame::IconToProgram.

// The content service's start page, row 20's command line (only its path is fixed).
extern const WCHAR* const kContivoStartPage;
