// BOXINFO and BOXENTRY: the pack information block and the program box's 976-byte row record in its
// program and game layouts, with the readers of their code-page text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/types.h"

// The information block a pack (infocask.tgc) or a game (info.tgc) supplies.
struct BOXINFO {
    char reserved[40];
    char szName[20];  // may fill all 20 bytes without a NUL and run on into szFile
    char szFile[60];
    char szSize[40];
    char szDate[40];
    char szDesc[256];
};
static_assert(sizeof(BOXINFO) == 456);
static_assert(offsetof(BOXINFO, szName) == 40 && offsetof(BOXINFO, szFile) == 60 &&
              offsetof(BOXINFO, szSize) == 120 && offsetof(BOXINFO, szDate) == 160 &&
              offsetof(BOXINFO, szDesc) == 200);

// Default-programs and user-programs tabs (Default.cfg, User.cfg).
struct BOXENTRY_PROGRAM {
    char szPicture[260];
    char szExe[260];
    BOXINFO info;
};
// Games tab (Game.cfg).
struct BOXENTRY_GAME {
    BOXINFO info;
    char szPicture[260];
    char szExe[260];
};
static_assert(sizeof(BOXENTRY_PROGRAM) == 976 && sizeof(BOXENTRY_GAME) == 976);
static_assert(offsetof(BOXENTRY_PROGRAM, szExe) == 260 && offsetof(BOXENTRY_PROGRAM, info) == 520);
static_assert(offsetof(BOXENTRY_GAME, szPicture) == 456 && offsetof(BOXENTRY_GAME, szExe) == 716);

union BOXENTRY {
    BOXENTRY_PROGRAM prog;
    BOXENTRY_GAME game;
    BYTE raw[976];
};
static_assert(sizeof(BOXENTRY) == 976);

namespace box {

inline constexpr std::size_t kEntrySize = sizeof(BOXENTRY);
inline constexpr std::size_t kInfoSize = sizeof(BOXINFO);

enum class Layout { Program, Game };

// A zero-filled record.
BOXENTRY ZeroEntry();

// Code-page text of a record read up to its NUL from byte `offset` on; the read never passes the
// record's end (a display name without NUL runs on into the fields behind it).
std::string TextAt(const BOXENTRY& e, std::size_t offset);
// Code-page text of a field read up to its NUL within its own `size` bytes.
std::string FieldText(const char* field, std::size_t size);
// Stores UTF-16 text into a field in the system code page, at most size - 1 bytes and a NUL.
void StoreText(char* field, std::size_t size, const std::u16string& text);

// The offsets each layout reads.
std::size_t NameOffset(Layout l);     // 560 / 40
std::size_t FileOffset(Layout l);     // 580 / 60
std::size_t SizeOffset(Layout l);     // 640 / 120
std::size_t DateOffset(Layout l);     // 680 / 160
std::size_t DescOffset(Layout l);     // 720 / 200
std::size_t PictureOffset(Layout l);  // 0 / 456
std::size_t ExeOffset(Layout l);      // 260 / 716

// The name shown in a row: the 20 bytes of the name field up to a NUL, as UTF-16.
std::u16string DisplayName(const BOXENTRY& e, Layout l);
// UTF-16 of the text at an offset (read up to its NUL, as TextAt).
std::u16string WideAt(const BOXENTRY& e, std::size_t offset);
// A path "begins with \ResidentFlash\" at its first character (case as stored).
bool IsResidentPath(const std::string& path);
// The row's residency: the picture path (program layout) or the executable path (game layout).
bool RowIsResident(const BOXENTRY& e, Layout l);
// Delete is allowed: the picture path does not begin with \ResidentFlash\.
bool CanDelete(const BOXENTRY& e, Layout l);

}  // namespace box
