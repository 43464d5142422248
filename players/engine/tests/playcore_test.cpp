// Playcore.dll bound as its user binds it (LoadLibraryW, GetProcAddressW, calls through the table):
// the interface's defaults and file names, volume levels and words, sections and skips, a file
// played to its end, failures while playing, forged kit messages from another program, binding by
// bare name from the user's folder, and a kit that cannot start.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <map>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"
#include "platform/media/published.h"
#include "platform/media/tests/media_support.h"
#include "players/engine/CSBaseMediaPlayer.h"
#include "tests/support/child.h"

namespace fs = std::filesystem;
using namespace mediatest;

namespace {

// Drives the built Playcore.dll through its exports and virtual table with generated sound files,
// and checks both the player's answers and what its owner window receives. The suite shares one
// binding, while each test gets its own player and owner window. Kit events, notices and timer
// ticks arrive as window messages, so waits must pump messages on the test's thread; a plain sleep
// would deliver none. Cases that need another process (a foreign sender, a bare-name load, a kit
// without plugins) run as child programs that report through their exit code.
constexpr UINT kKitMessage = 32868;

// 1.5 s of tone, and a text file that opens but cannot play.
std::u16string Tone() { return Make("Music/tone.m4a", "-f lavfi -i sine=frequency=660:duration=1.5 -c:a aac -b:a 64k -f ipod"); }
// Six seconds leave room for the section and skip cases, which seek as far as 4000 ms and half a
// second before the end.
std::u16string Long() { return Make("Music/long.m4a", "-f lavfi -i sine=frequency=500:duration=6 -c:a aac -b:a 64k -f ipod"); }
// A file that still plays when a test's slow steps on a loaded machine are done.
std::u16string Minute() { return Make("Music/minute.m4a", "-f lavfi -i sine=frequency=500:duration=60 -c:a aac -b:a 64k -f ipod"); }
// The name says mp3 but the content is plain text, so Open succeeds and the failure follows later
// as an error event.
std::u16string NotMedia() {
    std::string host = CardDir() + "/Music/notes.mp3";
    if (!fs::exists(host)) {
        FILE* f = std::fopen(host.c_str(), "w");
        std::fputs("nothing to hear\n", f);
        std::fclose(f);
    }
    return Dev("Music/notes.mp3");
}

// The root is a host directory, so the test without a kit can install a second copy under a root
// of its own.
std::string InstallPlaycore(const std::string& root) {
    std::string dir = root + "/ResidentFlash/Sonelle";
    fs::create_directories(dir);
    // Never over a copy this process has loaded.
    fs::copy_file(HU_PLAYCORE, dir + "/Playcore.dll", fs::copy_options::skip_existing);
    return dir;
}

// Bind succeeds only when both exports are found. Nothing here frees the module; a caller that
// does must destroy its players first, because their code lives in the DLL.
struct Binding {
    HMODULE module = nullptr;
    PFN_CreateMediaPlayer create = nullptr;
    PFN_DeleteMediaPlayer destroy = nullptr;
    bool Bind(const char16_t* name) {
        module = LoadLibraryW(name);
        if (!module) return false;
        create = reinterpret_cast<PFN_CreateMediaPlayer>(GetProcAddressW(module, u"CreateMediaPlayer"));
        destroy = reinterpret_cast<PFN_DeleteMediaPlayer>(GetProcAddressW(module, u"DeleteMediaPlayer"));
        return create && destroy;
    }
};

// The owner window: keeps WM_PLAYER_NOTIFY notices and counts the progress timer.
class Owner {
public:
    Owner() {
        static bool reg = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &Owner::Proc;
            wc.lpszClassName = u"PlaycoreTestOwner";
            return RegisterClassW(&wc) != 0;
        }();
        (void)reg;
        hwnd = CreateWindowExW(0, u"PlaycoreTestOwner", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // The entry is added after creation, so messages sent while the window is being created
        // find no owner and get default handling only.
        Map()[hwnd] = this;
    }
    ~Owner() {
        // Removed before the window goes, so messages sent during destruction cannot reach an
        // object that is being torn down.
        Map().erase(hwnd);
        DestroyWindow(hwnd);
    }
    HWND hwnd;
    std::vector<std::pair<WPARAM, LPARAM>> notices;
    int ticks = 0;
    bool Until(const std::function<bool()>& pred, int ms = wmtest::kWaitLimitMs) { return wmtest::PumpUntil(pred, ms); }
    // The second message parameter must be 0 too, as both notices are defined that way.
    bool Noticed(WPARAM w) const {
        for (auto& n : notices)
            if (n.first == w && n.second == 0) return true;
        return false;
    }

private:
    static std::map<HWND, Owner*>& Map() {
        static std::map<HWND, Owner*> m;
        return m;
    }
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto it = Map().find(h);
        if (it != Map().end()) {
            if (m == WM_PLAYER_NOTIFY) it->second->notices.push_back({w, l});
            if (m == WM_TIMER && w == PLAYER_PROGRESS_TIMER) ++it->second->ticks;
        }
        return DefWindowProcW(h, m, w, l);
    }
};

// The volume word the kit player of this process last got, as published for devicectl.
std::uint32_t PublishedWord() {
    for (auto& e : wce::media::ListPublished())
        if (e.pid == static_cast<int>(::getpid())) return e.report.volume;
    // This word is not in the volume table, so a missing report cannot pass for a real level, not
    // even for silence.
    return 0xDEADBEEF;
}
// Counts only this process's kit players, which shows whether opening a new file released the
// previous one.
int PublishedPlayers() {
    int n = 0;
    for (auto& e : wce::media::ListPublished()) n += e.pid == static_cast<int>(::getpid());
    return n;
}

class Playcore : public MediaSuite {
protected:
    static void SetUpTestSuite() {
        MediaSuite::SetUpTestSuite();
        InstallPlaycore(wce::DeviceRoot());
        // Bound once by full path and kept loaded for the whole suite; the search by bare name is
        // left to the bind child.
        ASSERT_TRUE(lib.Bind(u"\\ResidentFlash\\Sonelle\\Playcore.dll"));
    }
    void SetUp() override {
        player = lib.create();
        ASSERT_TRUE(player);
        // The owner is set before any Open, or the timer and notices of the first file would not
        // reach this window.
        player->SetOwnerWindow(owner.hwnd);
    }
    // Runs before the fixture's members are destroyed, so the player is gone before its owner
    // window is.
    void TearDown() override {
        if (player && player->GetPlayState() != PLAYSTATE_STOPPED) player->Close();
        EXPECT_EQ(lib.destroy(player), 1);
    }
    // Opens, pauses and waits until the kit has the file (the position is known).
    void OpenPaused(const std::u16string& f) {
        // Playback is paused so that the position holds still and later checks can compare it
        // exactly. A duration above 0 shows that the kit has read the file.
        ASSERT_EQ(player->Open(CString(f.c_str())), 1);
        ASSERT_EQ(player->PlayPause(), 1);
        ASSERT_TRUE(owner.Until([&] { return player->GetTotalTime() > 0; }));
    }
    // The kit may finish a seek after the call returns, so the position is polled. A failed
    // assertion leaves only this helper, not the test that called it.
    void SeekTo(LONG ms) {
        player->Seek(ms);
        ASSERT_TRUE(owner.Until([&] { return player->GetCurTime() == ms; })) << player->GetCurTime();
    }
    static Binding lib;
    Owner owner;
    CSBaseMediaPlayer* player = nullptr;
};
Binding Playcore::lib;

TEST_F(Playcore, ANewPlayerAndItsDefaults) {
    EXPECT_EQ(player->GetPlayState(), PLAYSTATE_STOPPED);
    EXPECT_EQ(player->GetVolumeLevel(), 16);
    EXPECT_EQ(player->GetSectionRepeat(), SECTION_NONE);
    EXPECT_EQ(player->GetTotalTime(), 0);
    EXPECT_FALSE(player->IsMute());
    EXPECT_TRUE(player->GetCurFile().IsEmpty());
    EXPECT_TRUE(player->GetCurFileFull().IsEmpty());
    EXPECT_TRUE(player->GetCurFolder().IsEmpty());
    EXPECT_EQ(player->SetNotifyProgress(0), 1);
    EXPECT_EQ(player->ExtSetVolume(0.5), 1);
    EXPECT_EQ(player->ExtGetVolume(), 0.0);
    EXPECT_EQ(player->ExtGetData(nullptr), 1);
    EXPECT_EQ(player->ExtSetData(nullptr), 1);
    EXPECT_EQ(lib.destroy(nullptr), 0);
    // Nothing open: the controls fail.
    EXPECT_EQ(player->PlayPause(), 0);
    EXPECT_EQ(player->Seek(1000), 0);
    EXPECT_EQ(player->SkipForward(1000), 0);
    EXPECT_EQ(player->SkipBackward(1000), 0);
    EXPECT_EQ(player->GetCurTime(), 0);
    // With no audio interface the call reports failure, yet the level is stored, as the next check
    // shows.
    EXPECT_EQ(player->SetVolume(5), 0);
    EXPECT_EQ(player->GetVolumeLevel(), 5);
}

TEST_F(Playcore, FileAndFolderNamesOfTheCurrentFile) {
    std::string tone = HostOf(Tone());
    fs::copy_file(tone, CardDir() + "/Music/Song.mp3", fs::copy_options::overwrite_existing);
    fs::copy_file(tone, wce::DeviceRoot() + "/Song.mp3", fs::copy_options::overwrite_existing);
    // The folder is what follows the last backslash once the file name is cut off:
    // \SDMMC\Music\Song.mp3 leaves \SDMMC\Music, hence Music. For \Song.mp3 nothing is left, which
    // gives a single backslash. The bare name opens as well, but without a backslash both parts
    // are empty.
    struct Case {
        const char16_t* path;
        const char16_t* file;
        const char16_t* folder;
    } cases[] = {
        {u"\\SDMMC\\Music\\Song.mp3", u"Song.mp3", u"Music"},
        {u"\\Song.mp3", u"Song.mp3", u"\\"},
        {u"Song.mp3", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wce::ToUtf8(c.path));
        ASSERT_EQ(player->Open(CString(c.path)), 1);
        EXPECT_EQ(player->GetCurFile().Str(), c.file);
        EXPECT_EQ(player->GetCurFolder().Str(), c.folder);
        EXPECT_EQ(player->GetCurFileFull().Str(), c.path);
    }
    // A refused file leaves the current file as it was, and Open gives the kit's negative result.
    EXPECT_EQ(player->Open(CString(u"\\SDMMC\\Music\\missing.mp3")), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(player->GetCurFileFull().Str(), u"Song.mp3");
}

TEST_F(Playcore, VolumeLevelsBecomeTheTablesWords) {
    ASSERT_EQ(player->Open(CString(Minute().c_str())), 1);
    EXPECT_EQ(PublishedWord(), 0u) << "every file starts silent";
    // The order matters, because a refused level keeps the one before it: 25 is stored as 20, so
    // -1 must still show 20 and its word. Level 1 comes last and supplies the word that the mute
    // check expects.
    struct Case {
        int level;
        int result;
        int stored;
        std::uint32_t word;
    } cases[] = {
        {4, 1, 4, 0xA3B3A3B3}, {16, 1, 16, 0xE8ECE8EC}, {25, 1, 20, 0xFFFFFFFF},
        {-1, 0, 20, 0xFFFFFFFF}, {0, 1, 0, 0x00000000}, {1, 1, 1, 0x92659265},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(player->SetVolume(c.level), c.result);
        EXPECT_EQ(player->GetVolumeLevel(), c.stored);
        EXPECT_TRUE(owner.Until([&] { return PublishedWord() == c.word; })) << std::hex << PublishedWord();
    }
    // Mute is only recorded: the word stays the level's.
    EXPECT_EQ(player->SetMute(TRUE), 1);
    EXPECT_TRUE(player->IsMute());
    EXPECT_EQ(PublishedWord(), 0x92659265u);
}

TEST_F(Playcore, AFileThatEndsClosesAndTellsTheOwnerOnce) {
    ASSERT_EQ(player->Open(CString(Tone().c_str())), 1);
    EXPECT_EQ(player->GetPlayState(), PLAYSTATE_PLAYING);
    // The tone lasts 1.5 s and the timer fires every 400 ms, so two ticks fit in before the end.
    EXPECT_TRUE(owner.Until([&] { return owner.ticks >= 2; })) << "the progress timer runs while playing";
    ASSERT_TRUE(owner.Until([&] { return owner.Noticed(1); }));
    EXPECT_EQ(player->GetPlayState(), PLAYSTATE_STOPPED);
    // Neither Close nor the end stops the owner's timer.
    const int ticks = owner.ticks;
    EXPECT_TRUE(owner.Until([&] { return owner.ticks > ticks; }));
    // Checked after a further tick has been pumped, so a second notice posted along with the first
    // would have been counted.
    EXPECT_EQ(owner.notices.size(), 1u);
    // The timer survives the end of the file, so the test stops it itself.
    player->SetNotifyProgress(0);
}

TEST_F(Playcore, PauseStopsTheTimerAndPlayRestartsIt) {
    ASSERT_EQ(player->Open(CString(Minute().c_str())), 1);
    ASSERT_TRUE(owner.Until([&] { return owner.ticks >= 1; }));
    ASSERT_EQ(player->PlayPause(), 1);
    EXPECT_EQ(player->GetPlayState(), PLAYSTATE_PAUSED);
    // A tick already queued when the timer was killed can still arrive; this pump lets it through
    // before the count is taken. The 900 ms that follow span two periods of 400 ms, so a timer
    // still running would show.
    wmtest::Pump(200);
    int ticks = owner.ticks;
    wmtest::Pump(900);
    EXPECT_EQ(owner.ticks, ticks);
    ASSERT_EQ(player->PlayPause(), 1);
    EXPECT_EQ(player->GetPlayState(), PLAYSTATE_PLAYING);
    EXPECT_TRUE(owner.Until([&] { return owner.ticks > ticks; }));
}

TEST_F(Playcore, SectionMarks) {
    OpenPaused(Long());
    const LONG total = player->GetTotalTime();
    // The encoded length may differ a little from six seconds, so the cases near the end use the
    // measured total.
    ASSERT_NEAR(total, 6000, 60);
    // Marking A again overwrites the previous section, so the rounds need no SECTION_NONE between
    // them. In the last row, with a total of 6000, the start is 5500 and 5500 + 1000 is not below
    // 6000, so the end falls back to the start.
    struct Case {
        LONG a, b;
        LONG wantA, wantB;
    } cases[] = {
        {1000, 3000, 1000, 3000},
        {3000, 1000, 1000, 3000},                   // B before A: swapped
        {2000, 2000, 2000, 3000},                   // B at A: a second later
        {total - 500, total - 500, total - 500, total - 500},  // ... unless that reaches the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "-" << c.b);
        SeekTo(c.a);
        EXPECT_EQ(player->SetSectionRepeat(SECTION_A_MARKED), 1);
        EXPECT_EQ(player->GetSectionRepeat(), SECTION_A_MARKED);
        SeekTo(c.b);
        EXPECT_EQ(player->SetSectionRepeat(SECTION_REPEAT), 1);
        EXPECT_EQ(player->GetSectionRepeat(), SECTION_REPEAT);
        EXPECT_EQ(player->GetSectionStart(), c.wantA);
        EXPECT_EQ(player->GetSectionEnd(), c.wantB);
    }
    // 7 is no enumerator: the call still returns 1, but the section and its state stay as they
    // were.
    EXPECT_EQ(player->SetSectionRepeat(static_cast<SECTIONREPEAT>(7)), 1);
    EXPECT_EQ(player->GetSectionRepeat(), SECTION_REPEAT);
    EXPECT_EQ(player->SetSectionRepeat(SECTION_NONE), 1);
    EXPECT_EQ(player->GetSectionStart(), 0);
    EXPECT_EQ(player->GetSectionEnd(), 0);
}

TEST_F(Playcore, SkipsStayInsideTheFile) {
    OpenPaused(Long());
    const LONG total = player->GetTotalTime();
    // Both ends are covered: 1000 - 5000 is -4000 and becomes 0, while 4000 + 10000 is 14000 and
    // becomes the total. The other two rows land inside the file and are not clamped.
    struct Case {
        LONG from;
        bool forward;
        LONG by, to;
    } cases[] = {
        {1000, false, 5000, 0}, {1000, true, 2000, 3000}, {4000, true, 10000, total}, {3000, false, 500, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.forward ? "+" : "-") << c.by);
        SeekTo(c.from);
        EXPECT_EQ(c.forward ? player->SkipForward(c.by) : player->SkipBackward(c.by), 1);
        EXPECT_TRUE(owner.Until([&] { return player->GetCurTime() == c.to; })) << player->GetCurTime();
    }
    // Closing sets the stopped state, in which skips are refused before any position is read.
    player->Close();
    EXPECT_EQ(player->SkipForward(1000), 0);
    EXPECT_EQ(player->SkipBackward(1000), 0);
}

TEST_F(Playcore, ANewFileReleasesThePreviousOneAndAFailureStopsThePlayer) {
    ASSERT_EQ(player->Open(CString(Long().c_str())), 1);
    // The first file must have moved on from 0, or a repeated old position could not be told from
    // a fresh start.
    ASSERT_TRUE(owner.Until([&] { return player->GetCurTime() >= 500; }));
    LONG before = player->GetCurTime();
    EXPECT_EQ(PublishedPlayers(), 1);
    // The next file opens (the kit has it) but cannot play: while the kit knows no position the
    // previous one is repeated; the failure stops the player and tells the owner.
    ASSERT_EQ(player->Open(CString(NotMedia().c_str())), 1);
    EXPECT_EQ(PublishedPlayers(), 1) << "the first kit player was released";
    EXPECT_GE(player->GetCurTime(), before);
    ASSERT_TRUE(owner.Until([&] { return owner.Noticed(2); }));
    EXPECT_EQ(player->GetPlayState(), PLAYSTATE_STOPPED);
    // A failure gives notice 2 alone; notice 1 would make the owner think that the file had played
    // to its end.
    EXPECT_FALSE(owner.Noticed(1));
}

// The first argument is the target window's handle in decimal. The two small values stand where
// the handler expects a record's address, so without its process check it would read from them.
HU_CHILD(forge) {
    HWND target = reinterpret_cast<HWND>(std::strtoull(args.at(0).c_str(), nullptr, 10));
    // Records that point nowhere in the receiver: "end of file" if it were believed.
    BOOL posted = PostMessageW(target, kKitMessage, 0x10, 0);
    // Sending blocks until the target's window procedure has returned, so this child cannot exit
    // before its message was handled.
    SendMessageW(target, kKitMessage, 0x20, 0);
    return posted ? 0 : 1;
}

TEST_F(Playcore, KitMessagesFromAnotherProgramAreIgnored) {
    ASSERT_EQ(player->Open(CString(Minute().c_str())), 1);
    ASSERT_TRUE(owner.Until([&] { return owner.ticks >= 1; }));
    HWND handler = FindWindowW(u"CPlaycoreHandler", nullptr);
    ASSERT_TRUE(handler);
    hu::ChildProcess c = hu::StartChild("forge", {std::to_string(reinterpret_cast<std::uintptr_t>(handler))});
    // The child's send returns once this thread has handled it: pump until the child is done.
    std::atomic<int> status{-1};
    // The wait for the child runs on a second thread because this one must keep pumping. If it
    // blocked here, the child's send would never be answered and both would hang.
    std::thread waiter([&] { status = c.Wait(); });
    EXPECT_TRUE(owner.Until([&] { return status != -1; }, 20000));
    // Ending a stuck child lets the waiter's Wait return; otherwise the join below would block
    // forever.
    if (status == -1) c.Kill();
    waiter.join();
    EXPECT_EQ(status, 0);
    // An end event taken as real would post a notice to the owner; this pump gives it time to
    // arrive before the checks.
    wmtest::Pump(300);
    EXPECT_EQ(player->GetPlayState(), PLAYSTATE_PLAYING);
    EXPECT_TRUE(owner.notices.empty());
}

// Bound by bare name from a program in \ResidentFlash\Sonelle\, a file plays to its end.
HU_CHILD(bind) {
    Binding b;
    if (!b.Bind(u"Playcore.dll")) return 10;
    std::u16string self = wce::SelfDevicePath();
    // Anything but 0 means that the program's path does not begin with this folder, and then the
    // bare-name load would prove nothing about it.
    if (self.find(u"\\ResidentFlash\\Sonelle\\") != 0) return 11;
    Owner owner;
    CSBaseMediaPlayer* p = b.create();
    if (!p) return 12;
    p->SetOwnerWindow(owner.hwnd);
    int rc = 0;
    if (p->Open(CString(wce::FromUtf8(args.at(0)).c_str())) != 1) rc = 13;
    // Comes after Open, which resets the kit's volume to silence for each file.
    if (!rc) p->SetVolume(16);
    if (!rc && !owner.Until([&] { return owner.Noticed(1); }, 20000)) rc = 14;
    if (!rc && p->GetPlayState() != PLAYSTATE_STOPPED) rc = 15;
    // The player's destructor is code in the DLL, so it has to run before the library is freed.
    b.destroy(p);
    FreeLibrary(b.module);
    return rc;
}

TEST_F(Playcore, BindsByBareNameFromItsUsersFolder) {
    std::string dir = wce::DeviceRoot() + "/ResidentFlash/Sonelle";
    // The running test program copies itself next to the DLL, so the child's own folder is the one
    // that holds Playcore.dll.
    fs::copy_file("/proc/self/exe", dir + "/PlaycoreHarness.exe", fs::copy_options::overwrite_existing);
    std::u16string cmd = u"--child bind " + Tone();
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(u"\\ResidentFlash\\Sonelle\\PlaycoreHarness.exe", cmd.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, nullptr, &pi));
    // Longer than the 20 s the child allows for playback, so a file that never ends shows up as
    // the child's code 14, not as a timeout here.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    // 99 is none of the child's codes, so a failed query cannot look like success.
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// GStreamer finds no plugins: the kit does not start.
HU_CHILD(nokit) {
    Binding b;
    if (!b.Bind(u"\\ResidentFlash\\Sonelle\\Playcore.dll")) return 10;
    // Creation succeeds even without a kit; the failure shows only in the play state and in what
    // the calls return.
    CSBaseMediaPlayer* p = b.create();
    if (!p) return 11;
    int rc = 0;
    if (p->GetPlayState() != PLAYSTATE_NOTREADY) rc = 12;
    else if (p->Open(CString(u"\\x.mp3")) != 0) rc = 13;
    else if (p->PlayPause() != 0 || p->Seek(0) != 0 || p->GetCurTime() != 0 || p->GetTotalTime() != 0) rc = 14;
    else if (p->SetVolume(10) != 0 || p->SkipForward(10) != 0 || p->SkipBackward(10) != 0) rc = 15;
    else if (FindWindowW(u"CPlaycoreHandler", nullptr)) rc = 16;
    // This player never obtained a factory, so its destructor leaves the global one alone.
    b.destroy(p);
    wce::kernel::DestroyAll();  // the nested root's objects: this program is their only user
    return rc;
}

TEST_F(Playcore, AKitThatCannotStartLeavesStateZeroAndEveryOperationFails) {
    std::string root = (fs::path(wce::SystemDir()) / "nokit-root").string();
    std::string plugins = root + "-plugins";
    fs::create_directories(root);
    fs::create_directories(plugins);
    InstallPlaycore(root);
    std::string savedRoot = wce::DeviceRoot();
    const char* savedPath = getenv("GST_PLUGIN_PATH");
    setenv("DEVICE_ROOT", root.c_str(), 1);
    // GStreamer searches this path in place of its default plugin folders, and the directory is
    // empty. GST_PLUGIN_PATH is removed as well, since it would add further places to look.
    setenv("GST_PLUGIN_SYSTEM_PATH_1_0", plugins.c_str(), 1);
    unsetenv("GST_PLUGIN_PATH");
    hu::ChildProcess c = hu::StartChild("nokit");
    // The child got its environment when it started, so the parent's root can be put back before
    // the wait.
    setenv("DEVICE_ROOT", savedRoot.c_str(), 1);
    unsetenv("GST_PLUGIN_SYSTEM_PATH_1_0");
    if (savedPath) setenv("GST_PLUGIN_PATH", savedPath, 1);
    EXPECT_EQ(c.Wait(), 0);
}

}  // namespace
