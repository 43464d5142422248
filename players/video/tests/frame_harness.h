// The video player's frame in the test process: the skin, a card with made-up movie files, the
// test kit in place of the media kit, a message pump that goes through the frame's key and
// message routing, and a helper that answers the player's pop-ups.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "players/video/MainFrame.h"
#include "players/video/tests/fake_kit.h"

namespace frametest {

// Installs the skin images the player loads into this test's device root (once).
void InstallSkin();
// A card folder mounted as \SDMMC (or another volume) holding empty files of these names.
std::string MakeCard(const std::u16string& volume, const std::vector<std::string>& files);
// Dispatches messages through the windows' PreTranslateMessage chain until pred() or the time.
// Pumps until pred() holds; the limit (a minute at least) only ends a wait for what never comes.
bool Pump(const std::function<bool()>& pred, int timeoutMs = 60000);
void PumpFor(int ms);

// Answers every pop-up of the player ("popup": the given button; "SizeWarningPopup": OK) while it
// lives, and counts them.
class PopUpAnswerer {
public:
    explicit PopUpAnswerer(UINT answer = 5001);
    ~PopUpAnswerer();
    void SetAnswer(UINT answer) { m_answer = answer; }
    int SizeWarnings() const { return m_sizeWarnings; }
    // Size warnings whose message was on the screen, word for word, before they were answered.
    int SizeWarningsWorded() const { return m_sizeWarningsWorded; }

private:
    std::atomic<bool> m_run{true};
    std::atomic<UINT> m_answer;
    std::atomic<int> m_sizeWarnings{0};
    std::atomic<int> m_sizeWarningsWorded{0};
    std::thread m_thread;
};

class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    // Creates the frame (the registry and play list as the test left them).
    CMainFrame* Open();
    // Closes it through WM_CLOSE and waits until it is gone.
    void Close();
    // Puts these card files into the play list and the list view (play order as given).
    void Fill(const std::vector<std::u16string>& paths);
    // Makes the kit know a file (default: 640 x 360 MPEG-4, two minutes).
    fakekit::File& Known(const std::u16string& path);
    CMainFrame* frame = nullptr;
    std::unique_ptr<PopUpAnswerer> answers;
};

}  // namespace frametest
