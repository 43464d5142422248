// The picture viewer's frame in the test process over a window server: the build's skin, a card of
// pictures made with ImageMagick, a message pump through the frame's key routing that counts the
// slide show's stop requests, and a helper that answers the viewer's pop-ups.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ui/PopUpDlg.h"
#include "players/picture/ImgViewFrame.h"

// A point in a mouse message's lParam.
inline LPARAM PointParam(int x, int y) { return static_cast<LPARAM>((y & 0xFFFF) << 16 | (x & 0xFFFF)); }

namespace phototest {

// Installs the skin images the viewer loads into this test's device root (once).
void InstallSkin();
// Makes pictures with ImageMagick: each entry "name=convert arguments" (the output path is added,
// right after arguments ending in a format prefix such as "BMP3:"); an entry "name" with no
// arguments writes a file of junk bytes.
void MakeFiles(const std::string& folder, const std::vector<std::string>& entries);
// Mounts a card folder as the volume (replacing one mounted before).
void Mount(const std::u16string& volume, const std::string& folder);
void Unmount(const std::u16string& volume);
// Dispatches messages through the windows' PreTranslateMessage chain until pred() or the time.
// Pumps until pred() holds; the limit (a minute at least) only ends a wait for what never comes.
bool Pump(const std::function<bool()>& pred, int timeoutMs = 60000);
void PumpFor(int ms);
// Pumps until everything posted to the window so far has been handled.
void Settle(HWND wnd);
// WM_SLIDESHOW_STOP messages seen by Pump since the last reset.
extern std::atomic<int> g_stopRequests;

// Answers every "PhotinoPopUp" while it lives (with the button given), counts them and keeps the
// words each one holds.
class PopUpAnswerer {
public:
    explicit PopUpAnswerer(UINT answer = 5001);
    ~PopUpAnswerer();
    void SetAnswer(UINT answer) { m_answer = answer; }
    int Seen() const { return m_seen; }
    std::vector<std::u16string> Words() const {
        std::lock_guard<std::mutex> lock(m_wordsLock);
        return m_words;
    }

private:
    std::atomic<bool> m_run{true};
    std::atomic<UINT> m_answer;
    std::atomic<int> m_seen{0};
    mutable std::mutex m_wordsLock;
    std::vector<std::u16string> m_words;
    std::thread m_thread;
};

class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    // Creates the frame for the folder and picture given (the tips not shown).
    CImgViewFrame* Open(const std::u16string& folder, const std::u16string& file);
    // Closes it through WM_CLOSE and waits until it is gone.
    void Close();
    void Key(UINT vk);
    void Tap(int x, int y);
    // Waits until the thumbnail thread has ended.
    bool ThumbnailsDone(int timeoutMs = 60000);
    // The back buffer's colour at (x, y) as 0xRRGGBB.
    unsigned BackPixel(int x, int y);
    CImgViewFrame* frame = nullptr;
    std::unique_ptr<PopUpAnswerer> answers;
};

}  // namespace phototest
