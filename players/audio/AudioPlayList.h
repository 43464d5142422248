// CAudioPlayList: the audio player's play list: the shared CPlayList in this program's build (the
// current item keeps its flag in the file, a track change saves the file at once, each shuffle is
// seeded from the clock) and its file "playlist" in the program's folder.
#pragma once

#include <string>

#include "common/ui/PlayList.h"

class CAudioPlayList : public CPlayList {
public:
    CAudioPlayList();

    // Where the list is kept; by default "playlist" in the running program's folder.
    void SetFile(std::u16string path) { m_file = std::move(path); }
    const std::u16string& File() const { return m_file; }
    BOOL Load() { return LoadFile(m_file.c_str()); }
    BOOL Save() { return SaveFile(m_file.c_str()); }

    // Makes the item current (as CPlayList::SetCurrent) and saves the list, so that the file always
    // names the track that plays.
    BOOL SetCurrent(BOOL shuffle, UINT index);

    // srand with the sum of the hour, minute and second of the device's UTC time.
    static void SeedFromClock();
    // The file `name` in the running program's folder.
    static std::u16string ProgramFolderFile(const char16_t* name);

private:
    std::u16string m_file;
};
