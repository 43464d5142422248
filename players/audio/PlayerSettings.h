// CPlayerSettings: the audio player's stored settings (volume, shuffle, repeat mode, seek time) under
// HKLM Software\Vantelric\Sonelle, and the mute state it mirrors from the system.
#pragma once

#include "platform/core/types.h"

class CPlayerSettings {
public:
    enum RepeatMode : int { REPEAT_NONE = 0, REPEAT_ALL = 1, REPEAT_ONE = 2 };
    static constexpr int kDefaultVolume = 16;
    static constexpr DWORD kDefaultSeekTime = 5000;

    // Reads the four values; each one that cannot be read takes its default, written back, so that
    // the key always holds all four afterwards. Values are used as read (a stored volume of 25
    // stays 25 until the next change).
    void Load();
    // Writes the four values (the key is created when missing).
    void Save() const;

    // Each stores at once. The volume is clamped to 0-20.
    void SetVolume(int level);
    void SetShuffle(BOOL shuffle);
    void SetRepeatMode(int mode);
    void SetSeekTime(DWORD ms);
    // Not stored: mirrors the system mute.
    void SetMute(BOOL mute) { m_bMute = mute; }

    int GetVolume() const { return m_nVolume; }
    BOOL GetShuffle() const { return m_bShuffle; }
    int GetRepeatMode() const { return m_nRepeatMode; }
    DWORD GetSeekTime() const { return m_dwSeekTime; }
    BOOL GetMute() const { return m_bMute; }

private:
    int m_nVolume = kDefaultVolume;
    BOOL m_bShuffle = FALSE;
    int m_nRepeatMode = REPEAT_NONE;
    DWORD m_dwSeekTime = kDefaultSeekTime;
    BOOL m_bMute = FALSE;
};
