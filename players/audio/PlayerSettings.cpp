// CPlayerSettings: reading with defaults written back, and saving after every change.
#include "players/audio/PlayerSettings.h"

#include <algorithm>

#include "common/ui/RegHelpers.h"
#include "players/audio/SonelleDefs.h"

namespace {

// Only a failed read writes the default, so a stored value is kept even when out of range. The
// write's result is ignored.
DWORD ReadOrWriteBack(LPCWSTR name, DWORD def) {
    DWORD v = def;
    if (ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegSonelle, name, &v, def) != ERROR_SUCCESS)
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, name, def);
    return v;
}

}  // namespace

// The casts keep the bits: a stored 0xFFFFFFFF becomes a volume of -1, which PlayFile checks for
// before its fade.
void CPlayerSettings::Load() {
    m_nVolume = static_cast<int>(ReadOrWriteBack(kRegVolume, kDefaultVolume));
    m_bShuffle = static_cast<BOOL>(ReadOrWriteBack(kRegShuffle, 0));
    m_nRepeatMode = static_cast<int>(ReadOrWriteBack(kRegRepeatMode, REPEAT_NONE));
    m_dwSeekTime = ReadOrWriteBack(kRegSeekTime, kDefaultSeekTime);
}

// All four values are written at each change. Load must therefore run before the first setter, or
// the members' defaults would overwrite the other stored values.
void CPlayerSettings::Save() const {
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegVolume, static_cast<DWORD>(m_nVolume));
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegShuffle, static_cast<DWORD>(m_bShuffle));
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegRepeatMode, static_cast<DWORD>(m_nRepeatMode));
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegSeekTime, m_dwSeekTime);
}

void CPlayerSettings::SetVolume(int level) {
    m_nVolume = std::clamp(level, 0, 20);
    Save();
}

void CPlayerSettings::SetShuffle(BOOL shuffle) {
    m_bShuffle = shuffle;
    Save();
}

// The mode is not checked; PlayNext treats an unknown one as no repeat.
void CPlayerSettings::SetRepeatMode(int mode) {
    m_nRepeatMode = mode;
    Save();
}

void CPlayerSettings::SetSeekTime(DWORD ms) {
    m_dwSeekTime = ms;
    Save();
}
