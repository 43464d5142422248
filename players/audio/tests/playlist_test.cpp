// The audio player's play list: the current item keeps its flag through a save, a track change is on
// disk before anything else can happen (even a kill), and the shuffle is seeded from the UTC clock's
// hour + minute + second, so that two starts in the same second shuffle alike.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/crt.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "players/audio/AudioPlayList.h"
#include "tests/support/child.h"

namespace {

constexpr int kItems = 12;

// Makes the music files and a play list file naming them all.
void MakeMusic() {
    CreateDirectoryW(u"\\Music", nullptr);
    CAudioPlayList list;
    list.SetFile(u"\\playlist");
    for (int i = 0; i < kItems; ++i) {
        std::u16string name = u"song" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".mp3";
        HANDLE h = CreateFileW((u"\\Music\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(h);
        WIN32_FIND_DATA fd{};
        std::copy(name.begin(), name.end(), fd.cFileName);
        list.AddItem(u"\\Music\\", &fd, FALSE);
    }
    list.RebuildOrder();
    ASSERT_TRUE(list.Save());
}

std::vector<std::u16string> ShuffleOrder(const CPlayList& list) {
    std::vector<std::u16string> order;
    for (int i = 0; i < list.GetCount(); ++i) order.push_back(list.GetItem(TRUE, i)->m_strPath);
    return order;
}

void SetUtc(WORD h, WORD m, WORD s) {
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 5;
    st.wDay = 17;
    st.wHour = h;
    st.wMinute = m;
    st.wSecond = s;
    ASSERT_TRUE(SetSystemTime(&st));
}

TEST(AudioPlayList, CurrentFlagSurvivesASave) {
    MakeMusic();
    CAudioPlayList list;
    list.SetFile(u"\\playlist");
    ASSERT_TRUE(list.Load());
    ASSERT_TRUE(list.SetCurrent(FALSE, 3));
    ASSERT_TRUE(list.Save());
    EXPECT_TRUE(list.GetItem(FALSE, 3)->IsCurrent());  // not cleared in memory
    EXPECT_EQ(list.GetCurrentIndex(FALSE), 3);
    CAudioPlayList again;
    again.SetFile(u"\\playlist");
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.GetSavedIndex(), 3);
    EXPECT_EQ(again.GetCurrentIndex(FALSE), 3);  // found by its flag, in both orders
    EXPECT_EQ(again.GetItem(TRUE, again.GetCurrentIndex(TRUE)), again.GetItem(FALSE, 3));
}

// A player that changes track and is killed at once.
HU_CHILD(change_track_and_die) {
    CAudioPlayList list;
    list.SetFile(u"\\playlist");
    if (!list.Load()) return 1;
    list.SetCurrent(FALSE, 1);
    list.SetCurrent(FALSE, static_cast<UINT>(std::stoi(args.at(0))));
    raise(SIGKILL);
    return 2;
}

TEST(AudioPlayList, KilledRightAfterATrackChangeTheFileNamesThatTrack) {
    MakeMusic();
    hu::ChildProcess child = hu::StartChild("change_track_and_die", {"7"});
    EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    CAudioPlayList list;
    list.SetFile(u"\\playlist");
    ASSERT_TRUE(list.Load());
    EXPECT_EQ(list.GetCount(), kItems);
    EXPECT_EQ(list.GetSavedIndex(), 7);
    EXPECT_EQ(list.GetCurrentIndex(FALSE), 7);
}

TEST(AudioPlayList, StartsInTheSameSecondShuffleAlike) {
    MakeMusic();
    auto start = [] {
        CAudioPlayList list;
        list.SetFile(u"\\playlist");
        EXPECT_TRUE(list.Load());
        return ShuffleOrder(list);
    };
    SetUtc(3, 4, 5);
    const auto first = start();
    SetUtc(3, 4, 5);
    EXPECT_EQ(start(), first);
    // The seed is the UTC hour + minute + second (12 here; the local time would give 21).
    CPlayList plain;
    plain.LoadFile(u"\\playlist");
    wce::CrtSrand(3 + 4 + 5);
    plain.RebuildOrder();
    EXPECT_EQ(ShuffleOrder(plain), first);
    // Another moment, another order; one with the same sum, the same order.
    SetUtc(10, 20, 31);
    EXPECT_NE(start(), first);
    SetUtc(0, 0, 12);
    EXPECT_EQ(start(), first);
}

}  // namespace
