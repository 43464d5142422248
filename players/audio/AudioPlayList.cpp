// CAudioPlayList: the shared play list configured for the audio player, saved on every track change.
#include "players/audio/AudioPlayList.h"

#include "platform/core/clock.h"
#include "platform/core/crt.h"
#include "platform/core/process.h"
#include "players/audio/SonelleDefs.h"

// Sets up the shared play list with a file beside the running program, a clock-seeded shuffle and
// a save after each successful track change.
CAudioPlayList::CAudioPlayList() : m_file(ProgramFolderFile(kPlayListName)) {
    SetLogTag(u"[Audio] ");
    SetKeepCurrentOnSave(TRUE);
    SetShuffleSeeder(&CAudioPlayList::SeedFromClock);
}

BOOL CAudioPlayList::SetCurrent(BOOL shuffle, UINT index) {
    // A refused change leaves the file untouched; the result of the save itself is not reported.
    if (!CPlayList::SetCurrent(shuffle, index)) return FALSE;
    Save();
    return TRUE;
}

void CAudioPlayList::SeedFromClock() {
    SYSTEMTIME st{};
    GetSystemTime(&st);
    // The sum stays within 0 to 141, so times can share a seed: 10:20:30 and 10:30:20 both give
    // 60.
    wce::CrtSrand(static_cast<unsigned>(st.wHour + st.wMinute + st.wSecond));
}

std::u16string CAudioPlayList::ProgramFolderFile(const char16_t* name) {
    WCHAR path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means a truncated path; it is dropped, and the folder becomes the root.
    std::u16string folder(path, n < MAX_PATH ? n : 0);
    std::size_t slash = folder.rfind(u'\\');
    folder = slash == std::u16string::npos ? std::u16string(u"\\") : folder.substr(0, slash + 1);
    return folder + name;
}
