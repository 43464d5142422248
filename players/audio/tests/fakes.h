// Test doubles of the audio player's playback: a Playcore player that records every call and keeps
// the state the real one would, and a frame that records what the playback asks of it.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/core/utf.h"
#include "players/audio/PlayControl.h"

// Stands in for the two things the playback talks to. FakePlayer applies commands to the base
// class's state members, so code under test reads back a believable play state, volume and
// section. RecordingHost writes display, timer and message requests as text into one ordered log.
// A test sets the plain fields first, runs the playback, then compares the recorded lists. Nothing
// here runs on its own: time stands still and no timer fires.
class FakePlayer : public CSBaseMediaPlayer {
public:
    FakePlayer() {
        m_ePlayState = PLAYSTATE_STOPPED;
        m_lTotalTime = 100000;
    }
    std::vector<std::string> calls;
    std::vector<int> volumes;      // every SetVolume argument, in order
    std::vector<std::string> opened;
    // Zero or less makes Open fail: the attempt still appears in calls, but opened, the current
    // file and the play state stay as they were.
    int openResult = 1;
    // Moves only through Seek or when a test sets it. Open and Close leave it alone, so a position
    // carries over to the next file.
    long cur = 0;

    int Open(CString path) override {
        std::string p = wce::ToUtf8(std::u16string(static_cast<LPCWSTR>(path)));
        calls.push_back("Open " + p);
        if (openResult <= 0) return openResult;
        opened.push_back(p);
        m_strCurFile = path;
        m_ePlayState = PLAYSTATE_PLAYING;
        return openResult;
    }
    int Close() override {
        calls.push_back("Close");
        m_ePlayState = PLAYSTATE_STOPPED;
        return 1;
    }
    int PlayPause() override {
        calls.push_back("PlayPause");
        // A stopped player has nothing to resume, so this returns 0 and stays stopped, with the
        // call already recorded.
        if (m_ePlayState == PLAYSTATE_STOPPED) return 0;
        m_ePlayState = m_ePlayState == PLAYSTATE_PLAYING ? PLAYSTATE_PAUSED : PLAYSTATE_PLAYING;
        return 1;
    }
    int SkipForward(LONG) override { return 1; }
    int SkipBackward(LONG) override { return 1; }
    int Seek(LONG ms) override {
        calls.push_back("Seek " + std::to_string(ms));
        cur = ms;
        return 1;
    }
    LONG GetCurTime() override { return cur; }
    int SetMute(BOOL mute) override {
        m_bSoundOn = !mute;
        return 1;
    }
    int SetVolume(int level) override {
        // The raw argument is kept before any check: -1 is recorded and refused with 0, while 25
        // is recorded and stored as 20.
        volumes.push_back(level);
        if (level < 0) return 0;
        m_nVolLevel = std::clamp(level, 0, 20);
        return 1;
    }
    // As the kit-backed player does it: A at the position, then B (swapped, or one second on).
    int SetSectionRepeat(SECTIONREPEAT step) override {
        calls.push_back("Section " + std::to_string(static_cast<int>(step)));
        if (step == SECTION_A_MARKED) {
            m_lSectionStart = cur;
        } else if (step == SECTION_REPEAT) {
            m_lSectionEnd = cur;
            // Swapping comes before the equality test. A at 5000 and B at 3000 give 3000 to 5000;
            // both at 4000 give 4000 to 5000, so a section is never empty.
            if (m_lSectionStart > m_lSectionEnd) std::swap(m_lSectionStart, m_lSectionEnd);
            if (m_lSectionStart == m_lSectionEnd) m_lSectionEnd = m_lSectionStart + 1000;
        } else if (step == SECTION_NONE) {
            m_lSectionStart = m_lSectionEnd = 0;
        } else {
            // Any other step reports success but leaves the stored step unchanged.
            return 1;
        }
        m_eSectionRepeat = step;
        return 1;
    }
    int SetPlayState(PLAYSTATE state) override {
        m_ePlayState = state;
        return 1;
    }
};

// Notices and pauses go to lists of their own, so their order relative to log entries is not kept.
class RecordingHost : public IPlayHost {
public:
    std::vector<std::string> log;
    std::vector<std::string> notices;
    std::vector<DWORD> pauses;
    std::set<std::u16string> missing;  // paths that do not exist
    int tagResult = 0;
    BOOL multiVolumeKnown = FALSE;
    DWORD multiVolume = 1;

    void Notice(LPCWSTR text) override { notices.push_back(wce::ToUtf8(std::u16string(text))); }
    void WaitCursor(BOOL on) override { log.push_back(on ? "wait on" : "wait off"); }
    // Returns at once; only the requested length is kept.
    void Pause(DWORD ms) override { pauses.push_back(ms); }
    void StartTimer(UINT_PTR id, UINT ms) override { log.push_back("timer+" + std::to_string(id) + " " + std::to_string(ms)); }
    void StopTimer(UINT_PTR id) override { log.push_back("timer-" + std::to_string(id)); }
    void PostSelf(UINT msg, WPARAM wp, LPARAM lp) override {
        log.push_back("post " + std::to_string(msg) + " " + std::to_string(wp) + " " + std::to_string(lp));
    }
    // Every path exists unless listed in missing, matched exactly, including case.
    BOOL PathExists(LPCWSTR path) override { return !missing.count(path); }
    int ReadTag(LPCWSTR) override { return tagResult; }
    // While the value is not known, the caller's variable is left untouched.
    BOOL ReadMultiVolume(DWORD* value) override {
        if (multiVolumeKnown) *value = multiVolume;
        return multiVolumeKnown;
    }
    void HideVolumeWindows() override { log.push_back("hide volume"); }
    void ShowTrackInfo() override { log.push_back("title"); }
    void ShowTime() override { log.push_back("time"); }
    void ShowPosition() override { log.push_back("position"); }
    void ShowPlayState() override { log.push_back("play button"); }
    void ShowVolume() override { log.push_back("volume"); }
    void ShowSection() override { log.push_back("section"); }
    void ShowShuffle() override { log.push_back("shuffle"); }
    void ShowRepeat() override { log.push_back("repeat"); }
    void ShowTrackStarted(int index) override { log.push_back("started " + std::to_string(index)); }
    void ShowStopped() override { log.push_back("stopped"); }
    void ShowTagInfo(int flag) override { log.push_back("tag " + std::to_string(flag)); }
    void UpdateAnimation() override { log.push_back("animation"); }

    // Matches whole entries: "timer+1" does not count "timer+1 500".
    int Count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }
    // Empties the recordings only; answers set by the test, such as missing and tagResult, stay.
    void Clear() {
        log.clear();
        notices.clear();
        pauses.clear();
    }
};
