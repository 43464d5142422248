// The audio player's playback decisions over a recording player: the next file by repeat mode,
// shuffle and what asked for it; the A-B section and the seeks it refuses; the fades; the music
// lowered to 4 during announcements and brought back one level per 50 ms; the volume's range; and
// Open's failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/registry/registry.h"
#include "players/audio/SonelleDefs.h"
#include "players/audio/tests/fakes.h"

namespace {

// Drives a CPlayControl by direct calls and checks what it did through two recorders: the player
// keeps opened paths, volumes and seeks, and the host keeps log lines, notices and pauses. Nothing
// runs on its own here. A timer or posted message is only logged, so a test calls OnSectionWatch
// or ApplyVolume itself where the program would react to it. The records pile up until cleared, so
// a test clears them just before the step it measures. Settings and playlist are shared with the
// control, and tests change them directly to set up a case.
class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        list.SetFile(u"\\playlist");
        for (int i = 0; i < kItems; ++i) {
            // Names come out as t0.mp3 to t3.mp3. The single digit is made by adding i to the
            // character 0, so this works for at most ten items.
            WIN32_FIND_DATA fd{};
            std::u16string name = u"t" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".mp3";
            std::copy(name.begin(), name.end(), fd.cFileName);
            list.AddItem(u"\\Music\\", &fd, FALSE);
        }
        // Comes after the last AddItem so that the plain and the shuffled order both cover all
        // four items.
        list.RebuildOrder();
        // Settings live in the registry and would outlast a test, so the key is deleted before
        // Load reads it. Swapping the two lines would let one test's volume or repeat mode leak
        // into the next.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kRegSonelle);
        settings.Load();
        control.SetPlayer(&player);
    }
    static constexpr int kItems = 4;
    // Takes a position in the chosen order, not a fixed item: with shuffle on, position 2 can be
    // any of the four files. The result is UTF-8 to compare with the player's opened list.
    std::string Path(BOOL shuffle, int pos) { return wce::ToUtf8(list.GetItem(shuffle, pos)->m_strPath); }
    FakePlayer player;
    RecordingHost host;
    CPlayerSettings settings;
    CAudioPlayList list;
    // Declared last because it holds pointers to the members above: they are constructed before it
    // and destroyed after it.
    CPlayControl control{&host, &settings, &list};
};

// With four items the last position is 3. The repeat mode matters only when a file ends by itself:
// from 3, mode 0 stops, mode 1 wraps to 0 and mode 2 plays 3 again. Next and Prev ignore the mode
// and wrap at both ends, so Next from 3 gives 0 even in mode 0.
TEST_F(Playback, NextFileByRepeatModeEventAndShuffle) {
    enum Event { End, Next, Prev };
    struct Case {
        int repeat;
        Event event;
        int cur;     // position in the chosen order
        int target;  // -1: playback stops where it is
    } cases[] = {
        {0, End, 1, 2}, {0, End, 3, -1}, {0, Next, 3, 0}, {0, Next, 1, 2}, {0, Prev, 0, 3}, {0, Prev, 2, 1},
        {1, End, 3, 0}, {1, End, 0, 1}, {1, Next, 3, 0}, {1, Prev, 0, 3},
        {2, End, 2, 2}, {2, End, 3, 3}, {2, Next, 2, 3}, {2, Next, 3, 0}, {2, Prev, 0, 3},
    };
    for (BOOL shuffle : {FALSE, TRUE}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "repeat " << c.repeat << " event " << c.event << " from " << c.cur
                                            << (shuffle ? " shuffled" : ""));
            settings.SetRepeatMode(c.repeat);
            settings.SetShuffle(shuffle);
            ASSERT_TRUE(list.SetCurrent(shuffle, c.cur));
            // Set again for each case, because a case that ends playback leaves the player stopped
            // for the one after it.
            player.SetPlayState(PLAYSTATE_PLAYING);
            player.opened.clear();
            if (c.event == End) control.OnPlayerNotify(1);
            else if (c.event == Next) EXPECT_EQ(control.PlayNext(TRUE), 1);
            else EXPECT_EQ(control.PlayPrev(), 1);
            // Stopping at the end of the list keeps the last item current; it does not rewind to
            // the first.
            if (c.target < 0) {
                EXPECT_TRUE(player.opened.empty());
                EXPECT_EQ(list.GetCurrentIndex(shuffle), c.cur);
                EXPECT_EQ(player.GetPlayState(), PLAYSTATE_STOPPED);
                continue;
            }
            ASSERT_EQ(player.opened.size(), 1u);
            EXPECT_EQ(player.opened[0], Path(shuffle, c.target));
            // The same item is current in both orders.
            EXPECT_EQ(list.GetCurrentIndex(shuffle), c.target);
            // GetItem returns pointers, so this compares identity: moving in one order must also
            // move the other order's current position to the same item.
            EXPECT_EQ(list.GetItem(FALSE, list.GetCurrentIndex(FALSE)), list.GetItem(shuffle, c.target));
        }
    }
}

TEST_F(Playback, TrackStartTellsTheViewsAndSavesTheList) {
    ASSERT_EQ(control.PlayIndex(2), 1);
    EXPECT_EQ(host.log.back(), "started 2");
    EXPECT_EQ(host.Count("tag 0"), 1);
    EXPECT_EQ(host.Count("timer+1001 3000"), 1);
    // A second list reading the same file proves that starting a track wrote the playlist to disk,
    // not just to memory.
    CAudioPlayList reread;
    reread.SetFile(u"\\playlist");
    // The file exists check drops items whose files are missing: make them.
    for (int i = 0; i < kItems; ++i) {
        // Repeated for every item; after the first turn the directory exists and the call's
        // failure does not matter. The files stay empty, as only their existence counts.
        CreateDirectoryW(u"\\Music", nullptr);
        std::u16string p = list.GetItem(FALSE, i)->m_strPath;
        HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(h);
    }
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GetSavedIndex(), 2);
    EXPECT_EQ(reread.GetCurrentIndex(FALSE), 2);  // found again by its flag
}

TEST_F(Playback, IndexesFromMessagesAreChecked) {
    // Covers one below the range, the first index past the end (4), a far one and the smallest
    // int, which is written as a subtraction because 2147483648 does not fit an int literal.
    for (int index : {-1, kItems, 1000, -2147483647 - 1}) {
        host.Clear();
        EXPECT_EQ(control.PlayIndex(index), 0) << index;
        ASSERT_EQ(host.notices.size(), 1u) << index;
        EXPECT_EQ(host.notices[0], "재생할 파일이 없습니다.");
        EXPECT_TRUE(player.opened.empty());
    }
    // Play/pause from stop plays the remembered index; a stale one gives the same notice.
    control.SetSelectedIndex(7);
    host.Clear();
    control.OnPlayPauseKey();
    EXPECT_EQ(host.notices.size(), 1u);
    control.SetSelectedIndex(1);
    // The first press opens item 1, the next pauses it and the third resumes.
    control.OnPlayPauseKey();
    ASSERT_EQ(player.opened.size(), 1u);
    EXPECT_EQ(player.opened[0], Path(FALSE, 1));
    control.OnPlayPauseKey();
    EXPECT_EQ(player.GetPlayState(), PLAYSTATE_PAUSED);
    EXPECT_EQ(host.log.back(), "play button");
    control.OnPlayPauseKey();
    EXPECT_EQ(player.GetPlayState(), PLAYSTATE_PLAYING);
}

// Only an Open result of exactly 1 counts as success, so a test for non-zero would wrongly accept
// the negative error codes. On failure the tag step is skipped, but the wait state is still ended
// once.
TEST_F(Playback, OpenFailuresAreNoticed) {
    struct Case {
        int result;
        bool plays;
    } cases[] = {{1, true}, {0, false}, {-2147467259, false}, {-5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        host.Clear();
        player.volumes.clear();
        player.openResult = c.result;
        EXPECT_EQ(control.PlayIndex(0), c.plays ? 1 : 0);
        EXPECT_EQ(host.notices.size(), c.plays ? 0u : 1u);
        if (!c.plays) {
            EXPECT_EQ(host.notices[0], "컨텐츠에 문제가 있거나 지원하지 않는 컨텐츠 입니다.");
            EXPECT_EQ(host.Count("tag 0"), 0);
            EXPECT_EQ(host.Count("wait off"), 1);
        }
    }
    // A path that no longer exists plays nothing, silently; an empty one gives its notice.
    host.Clear();
    host.missing.insert(list.GetItem(FALSE, 1)->m_strPath);
    // Back to success, so that the refusals below can come only from the path checks and not from
    // Open.
    player.openResult = 1;
    player.opened.clear();
    EXPECT_EQ(control.PlayFile(list.GetItem(FALSE, 1)->m_strPath.c_str()), 0);
    EXPECT_TRUE(host.notices.empty());
    EXPECT_EQ(control.PlayFile(u""), 0);
    EXPECT_EQ(host.notices, std::vector<std::string>{"재생할 파일이 선택되지 않았습니다."});
    EXPECT_TRUE(player.opened.empty());
}

// Both fades move by 2 and never step past their end. Level 5 goes out as 5, 3, 1 and comes in as
// 0, 2, 4, and the stored 5 is then set directly. An odd level therefore never plays 0 on the way
// out. While the music is lowered the fade in is left out and the stored level follows at once.
TEST_F(Playback, FadeSteps) {
    struct Case {
        int stored;
        DWORD lowered;
        std::vector<int> volumes;  // stop's fade out, start's fade in, then the stored level
    } cases[] = {
        {16, 0, {16, 14, 12, 10, 8, 6, 4, 2, 0, 0, 2, 4, 6, 8, 10, 12, 14, 16, 16}},
        {5, 0, {5, 3, 1, 0, 2, 4, 5}},
        {0, 0, {0, 0, 0}},
        {16, kLowerSilence, {16, 14, 12, 10, 8, 6, 4, 2, 0, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written to the settings rather than through control.SetVolume, which would also send the
        // level to the player.
        settings.SetVolume(c.stored);
        if (c.lowered) control.OnSilence(TRUE);
        player.volumes.clear();
        host.Clear();
        ASSERT_EQ(control.PlayIndex(0), 1);
        EXPECT_EQ(player.volumes, c.volumes);
        // Each fade step is followed by a pause, but the final stored level is not: level 5 gives
        // seven volumes and six pauses.
        EXPECT_EQ(host.pauses.size(), c.volumes.size() - 1);
        for (DWORD p : host.pauses) EXPECT_EQ(p, 10u);
        control.OnSilence(FALSE);
    }
    // Stopping fades out and clears the section.
    settings.SetVolume(6);
    player.volumes.clear();
    host.Clear();
    control.StopPlay(FALSE);
    EXPECT_EQ(player.volumes, (std::vector<int>{6, 4, 2, 0}));
    EXPECT_EQ(player.GetSectionRepeat(), SECTION_NONE);
    EXPECT_EQ(host.Count("title"), 1);
}

// One button goes through three states: the first press marks A, the second marks B and starts the
// watch timer, the third clears the section and stops the timer.
TEST_F(Playback, SectionRepeatRulesAndRefusedSeeks) {
    // Stopped: the button does nothing.
    control.OnSectionRepeat();
    EXPECT_EQ(player.GetSectionRepeat(), SECTION_NONE);
    ASSERT_EQ(control.PlayIndex(0), 1);
    player.cur = 5000;
    control.OnSectionRepeat();
    EXPECT_EQ(player.GetSectionRepeat(), SECTION_A_MARKED);
    EXPECT_EQ(player.GetSectionStart(), 5000);
    // B at or before A does nothing.
    for (long at : {5000L, 3000L}) {
        player.cur = at;
        control.OnSectionRepeat();
        EXPECT_EQ(player.GetSectionRepeat(), SECTION_A_MARKED) << at;
    }
    player.cur = 9000;
    host.Clear();
    control.OnSectionRepeat();
    EXPECT_EQ(player.GetSectionRepeat(), SECTION_REPEAT);
    EXPECT_EQ(player.GetSectionEnd(), 9000);
    EXPECT_EQ(host.Count("timer+1002 500"), 1);
    EXPECT_EQ(host.log.back(), "section");

    // Both ends belong to the section: with A at 5000 and B at 9000, 5000 and 9000 are accepted
    // while 4999 and 9001 are refused.
    struct Seek {
        long ms;
        int result;
    } seeks[] = {{4999, 0}, {5000, 1}, {7000, 1}, {9000, 1}, {9001, 0}};
    for (const auto& s : seeks) EXPECT_EQ(control.SeekTo(s.ms), s.result) << s.ms;

    // The watch jumps back to A once the position reached B.
    player.calls.clear();
    // One millisecond before B the watch must leave the position alone, so the two calls together
    // give a single seek.
    player.cur = 8999;
    control.OnSectionWatch();
    player.cur = 9000;
    control.OnSectionWatch();
    EXPECT_EQ(player.calls, std::vector<std::string>{"Seek 5000"});

    host.Clear();
    control.OnSectionRepeat();
    EXPECT_EQ(player.GetSectionRepeat(), SECTION_NONE);
    EXPECT_EQ(host.Count("timer-1002"), 1);
    // Position 100 lies before the old A, so it is accepted only because the section is gone.
    // After the stop the same seek is refused for lack of playback.
    EXPECT_EQ(control.SeekTo(100), 1);
    control.StopPlay(TRUE);
    EXPECT_EQ(control.SeekTo(100), 0);
}

TEST_F(Playback, AnnouncementsLowerToFourAndRestoreOneLevelPer50Ms) {
    settings.SetVolume(16);
    ASSERT_EQ(control.PlayIndex(0), 1);
    // Drops the fade volumes that PlayIndex just recorded, which would otherwise mix with the
    // announcement's levels.
    host.Clear();
    player.volumes.clear();
    control.OnMentStart(kMentNavi, 5000);
    // The repeated start still restarts the timer, so the announcement's time counts from the
    // latest start.
    control.OnMentStart(kMentNavi, 5000);  // the mask does not change again: one 2125
    EXPECT_EQ(host.Count("post 2125 0 0"), 1);
    EXPECT_EQ(host.Count("timer+1003 5000"), 2);
    control.ApplyVolume();
    EXPECT_EQ(player.volumes, std::vector<int>{4});

    host.Clear();
    player.volumes.clear();
    control.OnMentStop(kMentNavi);
    EXPECT_EQ(host.Count("post 2125 0 0"), 1);
    EXPECT_EQ(host.Count("timer-1003"), 1);
    control.ApplyVolume();
    // Going from 4 to 16 takes thirteen volumes with twelve pauses between them, 600 ms in all.
    // Lowering, in contrast, is a single jump.
    EXPECT_EQ(player.volumes, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(host.pauses, std::vector<DWORD>(12, 50));

    // Two sources: the music comes back only when both ended.
    host.Clear();
    control.OnMentStart(kMentNavi, 1000);
    control.OnMentStart(kMentB2B, 1000);
    // The other source's bit, 0x10, is still set in the announcement mask, so the lowering has to
    // stay.
    control.OnMentStop(kMentNavi);
    EXPECT_EQ(control.LowerMask(), kLowerMent);
    control.OnMentStop(kMentB2B);
    EXPECT_EQ(control.LowerMask(), 0u);
    EXPECT_EQ(host.Count("timer+1006 1000"), 1);

    // MultiVolume 0: announcements do not lower the music.
    host.multiVolumeKnown = TRUE;
    host.multiVolume = 0;
    player.volumes.clear();
    control.OnMentStart(kMentNavi, 1000);
    control.ApplyVolume();
    EXPECT_TRUE(player.volumes.empty());
    control.OnMentStop(kMentNavi);
    host.multiVolume = 1;

    // A user change during an announcement plays at once and clears the announcement mask only;
    // the next stop then clears the lowering.
    control.OnMentStart(kMentNavi, 1000);
    control.ApplyVolume();
    player.volumes.clear();
    EXPECT_EQ(control.SetVolume(10), 1);
    EXPECT_EQ(player.volumes, std::vector<int>{10});
    EXPECT_EQ(control.MentMask(), 0u);
    EXPECT_EQ(control.LowerMask(), kLowerMent);
    host.Clear();
    // The announcement mask is already empty here, so a stop that acted only on a mask change
    // would leave the music marked as lowered.
    control.OnMentStop(kMentNavi);
    EXPECT_EQ(control.LowerMask(), 0u);
    EXPECT_EQ(host.Count("post 2125 0 0"), 1);

    // Silence: level 0, then back.
    player.volumes.clear();
    control.OnSilence(TRUE);
    control.ApplyVolume();
    control.OnSilence(FALSE);
    control.ApplyVolume();
    EXPECT_EQ(player.volumes.front(), 0);
    EXPECT_EQ(player.volumes.back(), 10);
}

// The cases build on each other: a refused level returns 0 and keeps the one before it, so -1 and
// 21 still find 20. Settings and player are both checked because they must not drift apart.
TEST_F(Playback, VolumeRange) {
    struct Case {
        int level;
        int result;
        int stored;
    } cases[] = {{0, 1, 0}, {20, 1, 20}, {-1, 0, 20}, {21, 0, 20}, {7, 1, 7}, {-2147483647 - 1, 0, 7}, {1000, 0, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(control.SetVolume(c.level), c.result) << c.level;
        EXPECT_EQ(settings.GetVolume(), c.stored) << c.level;
        EXPECT_EQ(player.GetVolumeLevel(), c.stored) << c.level;
    }
    // Without a player each of these calls must return 0 instead of using the pointer.
    control.SetPlayer(nullptr);
    EXPECT_EQ(control.SetVolume(5), 0);
    EXPECT_EQ(control.PlayIndex(0), 0);
    EXPECT_EQ(control.StopPlay(FALSE), 0);
    EXPECT_EQ(control.OnPlayPauseKey(), 0);
}

TEST_F(Playback, ShuffleAndRepeatSettings) {
    settings.SetRepeatMode(0);
    for (int want : {1, 2, 0, 1}) {
        control.CycleRepeatMode();
        EXPECT_EQ(settings.GetRepeatMode(), want);
    }
    settings.SetRepeatMode(7);  // a value this player does not know goes back to none
    control.CycleRepeatMode();
    EXPECT_EQ(settings.GetRepeatMode(), 0);
    control.ToggleShuffle();
    EXPECT_TRUE(settings.GetShuffle());
    control.ToggleShuffle();
    EXPECT_FALSE(settings.GetShuffle());
    // Four turns of the loop and the one from mode 7 make five reports, so the views are told
    // about the reset as well.
    EXPECT_EQ(host.Count("repeat"), 5);
    EXPECT_EQ(host.Count("shuffle"), 2);
}

}  // namespace
