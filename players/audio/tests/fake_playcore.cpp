// A stand-in Playcore.dll for the audio player's tests: a player that plays nothing but keeps the
// state, time and notices a real one gives (progress timer while playing, 2124 at the end of a
// file), and writes every call to the debug log ("[FakePlaycore] ...") for the tests to read.
// A file whose name holds "bad" is refused; one holding "short" lasts two seconds, others three
// minutes.
#include <algorithm>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "players/engine/CSBaseMediaPlayer.h"

namespace {

// Keeps a play position without a thread: while playing it is m_elapsed plus the ticks since
// m_started, otherwise m_elapsed alone. Open, resume and Seek restart that count, and pausing
// folds it into m_elapsed. The end of a file is noticed only inside GetCurTime, which the skips
// and SetSectionRepeat also call. Repeat bounds are recorded, but the position does not loop
// between them.
class CFakePlayer : public CSBaseMediaPlayer {
public:
    CFakePlayer() {
        m_ePlayState = PLAYSTATE_STOPPED;
        NKDbgPrintfW(u"[FakePlaycore] Create\r\n");
    }
    ~CFakePlayer() override { NKDbgPrintfW(u"[FakePlaycore] Delete\r\n"); }

    int Open(CString path) override {
        std::u16string p(static_cast<LPCWSTR>(path));
        NKDbgPrintfW(u"[FakePlaycore] Open %s\r\n", p.c_str());
        // Both refusals return before any field changes, so the previous file and its state stay
        // as they were. The codes are negative as int; success is 1.
        if (p.find(u"bad") != std::u16string::npos) return static_cast<int>(0x80004005);
        if (GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES) return static_cast<int>(0x80070002);
        m_strCurFile = path;
        m_lTotalTime = p.find(u"short") != std::u16string::npos ? 2000 : 180000;
        m_elapsed = 0;
        m_ended = false;
        Start();
        return 1;
    }
    int Close() override {
        NKDbgPrintfW(u"[FakePlaycore] Close\r\n");
        m_ePlayState = PLAYSTATE_STOPPED;
        return 1;
    }
    int PlayPause() override {
        if (m_ePlayState == PLAYSTATE_STOPPED) return 0;
        if (m_ePlayState == PLAYSTATE_PLAYING) {
            // Must be read before the state changes: Position adds the running ticks only while
            // playing.
            m_elapsed = Position();
            m_ePlayState = PLAYSTATE_PAUSED;
            SetNotifyProgress(0);
            NKDbgPrintfW(u"[FakePlaycore] Pause\r\n");
        } else {
            Start();
            NKDbgPrintfW(u"[FakePlaycore] Resume\r\n");
        }
        return 1;
    }
    int SkipForward(LONG ms) override { return Seek(GetCurTime() + ms); }
    // At 1500 ms, going back 5000 logs and seeks to 0; SkipForward leaves the upper end to the
    // clamp in Seek.
    int SkipBackward(LONG ms) override { return Seek(std::max<LONG>(0, GetCurTime() - ms)); }
    int Seek(LONG ms) override {
        NKDbgPrintfW(u"[FakePlaycore] Seek %d\r\n", static_cast<int>(ms));
        m_elapsed = std::clamp<LONG>(ms, 0, m_lTotalTime);
        m_started = GetTickCount();
        return 1;
    }
    LONG GetCurTime() override {
        const LONG pos = Position();
        // m_ended lets the notice out once per Open. pos is read before Close because Position
        // then gives m_elapsed alone, which is 0 for a file played straight through.
        if (m_ePlayState == PLAYSTATE_PLAYING && pos >= m_lTotalTime && !m_ended) {
            m_ended = true;
            Close();
            ::PostMessageW(m_hOwner, WM_PLAYER_NOTIFY, 1, 0);
        }
        return std::min(pos, m_lTotalTime);
    }
    int SetMute(BOOL mute) override {
        m_bSoundOn = !mute;
        return 1;
    }
    int SetVolume(int level) override {
        if (level < 0) return 0;
        // A level of 25 is stored as 20, while the log keeps the 25 asked for.
        m_nVolLevel = std::min(level, 20);
        NKDbgPrintfW(u"[FakePlaycore] SetVolume %d\r\n", level);
        return 1;
    }
    int SetSectionRepeat(SECTIONREPEAT step) override {
        const LONG cur = GetCurTime();
        if (step == SECTION_A_MARKED) {
            m_lSectionStart = cur;
        } else if (step == SECTION_REPEAT) {
            m_lSectionEnd = cur;
            if (m_lSectionStart > m_lSectionEnd) std::swap(m_lSectionStart, m_lSectionEnd);
            // Two marks at 5000 give 5000 to 6000; at 179500 of 180000 the extra second does not
            // fit and both stay equal.
            if (m_lSectionStart == m_lSectionEnd)
                m_lSectionEnd = m_lSectionStart + 1000 < m_lTotalTime ? m_lSectionStart + 1000 : m_lSectionStart;
        } else if (step == SECTION_NONE) {
            m_lSectionStart = m_lSectionEnd = 0;
        } else {
            return 1;
        }
        m_eSectionRepeat = step;
        return 1;
    }
    int SetPlayState(PLAYSTATE state) override {
        m_ePlayState = state;
        return 1;
    }

private:
    void Start() {
        m_started = GetTickCount();
        m_ePlayState = PLAYSTATE_PLAYING;
        SetNotifyProgress(400);
    }
    LONG Position() const {
        if (m_ePlayState != PLAYSTATE_PLAYING) return m_elapsed;
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 is 512
        // ms.
        return m_elapsed + static_cast<LONG>(GetTickCount() - m_started);
    }
    DWORD m_started = 0;
    LONG m_elapsed = 0;
    bool m_ended = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) CSBaseMediaPlayer* CreateMediaPlayer() { return new CFakePlayer; }

// Takes back what CreateMediaPlayer made, so new and delete stay in the same library; null gives
// 0.
extern "C" __attribute__((visibility("default"))) int DeleteMediaPlayer(CSBaseMediaPlayer* player) {
    if (!player) return 0;
    delete player;
    return 1;
}
