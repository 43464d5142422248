// Files and folders: creation modes, share modes across processes, reads, writes, seeks, sizes,
// folder operations and attributes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/core/atomic_file.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/stdio_dev.h"
#include "platform/core/utf.h"
#include "tests/support/child.h"

namespace fs = std::filesystem;

namespace {

// Calls the Windows-style file functions on device paths and checks each outcome from two sides:
// the return value with the last error, and the real files beneath the device root. Device paths
// use backslashes and match without regard to case, while the helpers here take slash paths
// relative to the root. Sharing between processes is tested with the two HU_CHILD bodies, which
// hu::StartChild runs by name and which report through an exit code or a flag file. The tests that
// mount a card all use the name SDMMC in one volume table, so each unmounts it before ending.
std::string Host(const std::string& rel) { return wce::DeviceRoot() + rel; }

// A file that cannot be opened reads as an empty string, so an empty result does not tell a
// missing file from an empty one. Tests that care check existence separately.
std::string ReadHost(const std::string& rel) {
    std::ifstream f(Host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Parent folders are made first because a stream does not create them, and existing contents are
// replaced. The temporary stream closes at the end of its statement, so the data is written out
// before the next device call looks at the file.
void WriteHost(const std::string& rel, const std::string& data) {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << data;
}

HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Holds an exclusive open of the file named in args[0] until killed; "ready" file announces it.
HU_CHILD(hold_exclusive) {
    std::u16string path = wce::FromUtf8(args[0]);
    HANDLE h = Open(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return 1;
    // The flag is written only after the open succeeded, so a parent that sees it knows the file
    // is already held.
    std::ofstream(wce::DeviceRoot() + "/held.flag") << "1";
    // pause returns after a handled signal, hence the loop. The handle is never closed here: only
    // the end of the process releases the file.
    for (;;) pause();
}

// Tries to open the file named in args[0] for reading with full sharing; exit code = last error.
HU_CHILD(try_open) {
    std::u16string path = wce::FromUtf8(args[0]);
    HANDLE h = Open(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    // An exit status carries eight bits, so the error is masked to fit. ERROR_SHARING_VIOLATION is
    // 32 and passes through unchanged.
    if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError() & 0xFF);
    CloseHandle(h);
    return 0;
}

TEST(Files, CreationDispositions) {
    WriteHost("/disp/existing.dat", "old contents");
    struct Case {
        const char16_t* path;
        DWORD disposition;
        bool ok;
        // Checked on success as well: opening an existing file with CREATE_ALWAYS returns a valid
        // handle and still reports ERROR_ALREADY_EXISTS, while a plain success has to leave
        // ERROR_SUCCESS.
        DWORD err;  // last error after the call
        const char* contents;  // what the file holds afterwards, nullptr = must not exist
    } cases[] = {
        {u"\\disp\\new1.dat", CREATE_NEW, true, ERROR_SUCCESS, ""},
        {u"\\disp\\EXISTING.dat", CREATE_NEW, false, ERROR_FILE_EXISTS, "old contents"},
        {u"\\disp\\new2.dat", CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        {u"\\disp\\existing.DAT", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {u"\\disp\\new3.dat", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {u"\\disp\\new4.dat", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {u"\\disp\\new5.dat", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {u"\\nodir\\x.dat", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wce::ToUtf8(c.path));
        // The row that overwrites gets its old text back first, so the empty file found afterwards
        // is the work of this open and not of an earlier row.
        if (c.disposition == CREATE_ALWAYS && c.err == ERROR_ALREADY_EXISTS) WriteHost("/disp/existing.dat", "old contents");
        HANDLE h = Open(c.path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
        // The last error is read before CloseHandle, which could replace it.
        EXPECT_EQ(GetLastError(), c.err);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        std::string host;
        if (c.contents) {
            // The row's spelling may differ in case from the name on disk, as \disp\EXISTING.dat
            // does from existing.dat. MapPath finds the real host file, which a case-sensitive
            // host would not do for the raw spelling.
            ASSERT_EQ(wce::MapPath(c.path, wce::PathMust::Exist, &host), ERROR_SUCCESS);
            std::ifstream f(host, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), c.contents);
        } else {
            // A refused open must not leave a file behind, so resolving the path as an existing
            // one has to fail.
            EXPECT_NE(wce::MapPath(c.path, wce::PathMust::Exist, &host), ERROR_SUCCESS);
        }
    }
    // OPEN_ALWAYS of an existing file keeps it and says so; TRUNCATE_EXISTING empties it.
    WriteHost("/disp/keep.dat", "abc");
    HANDLE h = Open(u"\\disp\\keep.dat", GENERIC_READ, 0, OPEN_ALWAYS);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    CloseHandle(h);
    h = Open(u"\\disp\\keep.dat", GENERIC_WRITE, 0, TRUNCATE_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);
}

// An existing folder and the root refuse to open as files with ERROR_ACCESS_DENIED, not with a
// not-found code, so a caller can tell a wrong kind of path from a missing one.
TEST(Files, FoldersAndTheRootAreNotFiles) {
    fs::create_directories(Host("/dir/sub"));
    for (const char16_t* p : {u"\\dir\\sub", u"\\", u"\\.system\\volumes"}) {
        EXPECT_EQ(Open(p, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
}

TEST(Files, ReadWriteSeekSizeAndTruncate) {
    fs::create_directories(Host("/io"));
    HANDLE h = Open(u"\\io\\rec.dat", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // The position is followed through the next calls: from 2, reading three bytes gives "234" and
    // ends at 5, one back is 4, and four before the end of ten bytes is 6.
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "234");
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 4u);
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
    // The file is cut at the current position, 6, which leaves "012345".
    EXPECT_TRUE(SetEndOfFile(h));
    // Starts at a value that is not the answer, so the 0 checked below proves that the call wrote
    // the high half.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 6u);
    EXPECT_EQ(high, 0u);
    // Reading at the end gives zero bytes and success.
    SetFilePointer(h, 0, nullptr, FILE_END);
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    // Seeking before the start fails without moving.
    EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the last error is
    // what settles that the seek failed.
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // Moving by zero from the current position reads the position without changing it.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 6u);
    // A 64-bit position through the high part.
    LONG hi = 1;
    // The high part 1 and low part 16 make 4294967312. The low half comes back as the result and
    // the high half through hi. Seeking past the end alone does not lengthen the file, which still
    // holds six bytes when it is read below.
    EXPECT_EQ(SetFilePointer(h, 16, &hi, FILE_BEGIN), 16u);
    EXPECT_EQ(hi, 1);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    SetFilePointer(h, 6, nullptr, FILE_BEGIN);
    // The read below is refused because an OVERLAPPED is given at all; buf only supplies a
    // non-null address.
    OVERLAPPED* ov = reinterpret_cast<OVERLAPPED*>(buf);
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, ov));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(FlushFileBuffers(h));
    FILETIME c{}, a{}, w{};
    EXPECT_TRUE(GetFileTime(h, &c, &a, &w));
    // File times count 100-nanosecond steps from 1601, so one step of the high half is about 429
    // seconds and comparing that half alone is precise enough.
    EXPECT_GT(w.dwHighDateTime, 0x01D00000u);  // after 2015
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadHost("/io/rec.dat"), "012345");
    // The first close ended the handle, so a second one fails instead of succeeding quietly.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Access rights of the handle are enforced.
    h = Open(u"\\io\\rec.dat", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // The handle was opened with GENERIC_READ alone, so the write is refused although the file
    // itself is writable.
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
}

TEST(Files, ShareModesWithinOneProcess) {
    WriteHost("/share/a.dat", "data");
    HANDLE ex = Open(u"\\share\\a.dat", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(ex, INVALID_HANDLE_VALUE);
    // The other spelling must reach the same file and so the same share state. The sharing offered
    // by the second open does not help, because the first one shares nothing.
    EXPECT_EQ(Open(u"\\SHARE\\A.DAT", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Deleting counts as a use of the file, so an open handle that does not share blocks it too.
    EXPECT_FALSE(DeleteFileW(u"\\share\\a.dat"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(ex);
    // Two readers that share reading coexist; a writer is then refused.
    HANDLE r1 = Open(u"\\share\\a.dat", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    HANDLE r2 = Open(u"\\share\\a.dat", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(r1, INVALID_HANDLE_VALUE);
    EXPECT_NE(r2, INVALID_HANDLE_VALUE);
    // The writer offers read sharing, which suits the readers' access, but r1 and r2 do not allow
    // writing. The conflict is in what the existing handles permit.
    EXPECT_EQ(Open(u"\\share\\a.dat", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    CloseHandle(r1);
    CloseHandle(r2);
    // The same request succeeds once both readers are closed, which shows that nothing but their
    // handles stood in its way.
    HANDLE w = Open(u"\\share\\a.dat", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(w, INVALID_HANDLE_VALUE);
    CloseHandle(w);
}

TEST(Files, ExclusiveOpenBlocksOtherProcessesUntilClosedOrKilled) {
    WriteHost("/share/b.dat", "data");
    HANDLE ex = Open(u"\\share\\b.dat", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(ex, INVALID_HANDLE_VALUE);
    // The child exits with its last error, so the code returned by Wait compares directly with the
    // expected error.
    EXPECT_EQ(hu::StartChild("try_open", {"\\share\\b.dat"}).Wait(), static_cast<int>(ERROR_SHARING_VIOLATION));
    CloseHandle(ex);
    // Running the same child again after the close shows that its first failure came from the
    // handle held here.
    EXPECT_EQ(hu::StartChild("try_open", {"\\share\\b.dat"}).Wait(), 0);

    // Held by another process: refused here until that process is killed.
    fs::remove(Host("/held.flag"));
    auto holder = hu::StartChild("hold_exclusive", {"\\share\\b.dat"});
    // Polls for at most 6000 times 10 milliseconds, about a minute, so a slow start is tolerated
    // and a child that never gets the file ends the test.
    for (int i = 0; i < 6000 && !fs::exists(Host("/held.flag")); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(Host("/held.flag")));
    EXPECT_EQ(Open(u"\\share\\b.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    holder.Kill();
    // A kill takes effect asynchronously. Waiting makes sure that the process is gone, and its
    // hold with it, before the file is opened again.
    holder.Wait();
    HANDLE h = Open(u"\\share\\b.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST(Files, DeleteMoveCopy) {
    WriteHost("/ops/a.txt", "A");
    WriteHost("/ops/b.txt", "B");
    // B.TXT names the existing b.txt in another case, so the move must be refused even where the
    // host would see two different names.
    EXPECT_FALSE(MoveFileW(u"\\ops\\a.txt", u"\\ops\\B.TXT"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileW(u"\\ops\\A.txt", u"\\ops\\c.txt"));
    EXPECT_EQ(ReadHost("/ops/c.txt"), "A");
    EXPECT_FALSE(fs::exists(Host("/ops/a.txt")));
    // A change of case only renames.
    EXPECT_TRUE(MoveFileW(u"\\ops\\c.txt", u"\\ops\\C.txt"));
    // The target resolves to the source file itself, which must not count as an existing target.
    // The host name has to end up in the new case.
    EXPECT_TRUE(fs::exists(Host("/ops/C.txt")));

    // TRUE forbids overwriting. The copy reports ERROR_FILE_EXISTS where the move above reports
    // ERROR_ALREADY_EXISTS, and callers can depend on the difference.
    EXPECT_FALSE(CopyFileW(u"\\ops\\C.txt", u"\\ops\\b.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadHost("/ops/b.txt"), "B");
    EXPECT_TRUE(CopyFileW(u"\\ops\\C.txt", u"\\ops\\b.txt", FALSE));
    EXPECT_EQ(ReadHost("/ops/b.txt"), "A");
    EXPECT_TRUE(CopyFileW(u"\\ops\\C.txt", u"\\ops\\d.txt", TRUE));
    EXPECT_EQ(ReadHost("/ops/d.txt"), "A");
    EXPECT_FALSE(CopyFileW(u"\\ops\\none.txt", u"\\ops\\e.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(DeleteFileW(u"\\OPS\\D.TXT"));
    EXPECT_FALSE(DeleteFileW(u"\\ops\\d.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // DeleteFileW refuses a folder with ERROR_ACCESS_DENIED, and a path that exists is not
    // reported as missing.
    EXPECT_FALSE(DeleteFileW(u"\\ops"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// The copy reads its source with read sharing: a source held without sharing refuses it, one held
// for reading with read sharing does not.
TEST(Files, CopyRespectsTheSourcesSharing) {
    WriteHost("/share/src.txt", "S");
    HANDLE held = CreateFileW(u"\\share\\src.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CopyFileW(u"\\share\\src.txt", u"\\share\\dst.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The refusal must come before the destination is created, or a failed copy would leave an
    // empty file.
    EXPECT_FALSE(fs::exists(Host("/share/dst.txt")));
    CloseHandle(held);
    held = CreateFileW(u"\\share\\src.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CopyFileW(u"\\share\\src.txt", u"\\share\\dst.txt", FALSE));
    CloseHandle(held);
    EXPECT_EQ(ReadHost("/share/dst.txt"), "S");
}

TEST(Files, FoldersAndAttributes) {
    EXPECT_TRUE(CreateDirectoryW(u"\\attr", nullptr));
    // Folder names match without regard to case too, so this is the folder just made.
    EXPECT_FALSE(CreateDirectoryW(u"\\ATTR", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(u"\\missing\\x", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    WriteHost("/attr/f.txt", "x");
    EXPECT_FALSE(RemoveDirectoryW(u"\\attr"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);

    // Compared for equality, so an extra attribute bit would fail the test as well.
    EXPECT_EQ(GetFileAttributesW(u"\\attr"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(u"\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(u"\\attr\\f.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesW(u"\\attr\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing parent gives ERROR_PATH_NOT_FOUND, whereas a missing last part under an existing
    // folder gives ERROR_FILE_NOT_FOUND, as just above.
    EXPECT_EQ(GetFileAttributesW(u"\\none\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // A read-only file refuses writes and deletion until made normal again.
    EXPECT_TRUE(SetFileAttributesW(u"\\attr\\f.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributesW(u"\\attr\\f.txt") & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Open(u"\\attr\\f.txt", GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(u"\\attr\\f.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Removing the read-only bit is what lets the file be deleted below, and the folder can be
    // removed only after that.
    EXPECT_TRUE(SetFileAttributesW(u"\\attr\\f.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(GetFileAttributesW(u"\\attr\\f.txt") & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(DeleteFileW(u"\\attr\\f.txt"));
    EXPECT_TRUE(RemoveDirectoryW(u"\\attr"));

    ULARGE_INTEGER avail{}, total{}, freeBytes{};
    // The folder need not exist beneath the test root, so a failure is accepted provided that it
    // says not found.
    EXPECT_TRUE(GetDiskFreeSpaceExW(u"\\ResidentFlash", &avail, &total, &freeBytes) || GetLastError() == ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(GetDiskFreeSpaceExW(u"\\", &avail, &total, &freeBytes));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(avail.QuadPart, total.QuadPart);
}

TEST(Files, VolumeRootsShowAsTemporaryFolders) {
    std::string card = wce::DeviceRoot() + "/.system/cards/t";
    fs::create_directories(card);
    // The card's folder already exists on the host, but its device name appears only once it is
    // mounted.
    EXPECT_EQ(GetFileAttributesW(u"\\SDMMC"), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(wce::MountVolume(u"SDMMC", card), ERROR_SUCCESS);
    // The temporary bit sets a mounted volume's root apart from an ordinary folder, which has the
    // directory bit alone.
    EXPECT_EQ(GetFileAttributesW(u"\\SDMMC"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY));
    HANDLE h = Open(u"\\SDMMC\\new.dat", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // Finding the file in the card's own folder proves that the device path was redirected there.
    EXPECT_TRUE(fs::exists(card + "/new.dat"));
    // A mounted volume's root cannot be removed as a folder; it goes away by unmounting.
    EXPECT_FALSE(RemoveDirectoryW(u"\\SDMMC"));
    ASSERT_EQ(wce::UnmountVolume(u"SDMMC"), ERROR_SUCCESS);
    EXPECT_EQ(Open(u"\\SDMMC\\new.dat", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    // With the volume gone its root is a missing parent, hence ERROR_PATH_NOT_FOUND although the
    // file is still in the card's folder.
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A card that reports a free space of its own: the figure, on any path beneath it, kept with the
// lock switch in the volume table; the root's own free space stays the host's; mounted again
// without it, the host's again.
TEST(Files, ACardReportsItsOwnFreeFigure) {
    std::string card = wce::DeviceRoot() + "/.system/cards/small";
    fs::create_directories(card + "/Sub");
    ULARGE_INTEGER rootFree{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &rootFree, nullptr, nullptr));
    // The fourth argument sets the lock switch and the last is the free space to report: 10485760
    // bytes, or 10 times 1024 times 1024.
    ASSERT_EQ(wce::MountVolume(u"SDMMC", card, nullptr, true, 10485760), ERROR_SUCCESS);
    for (const char16_t* path : {u"\\SDMMC", u"\\SDMMC\\Sub"}) {
        ULARGE_INTEGER avail{}, total{}, free{};
        ASSERT_TRUE(GetDiskFreeSpaceExW(path, &avail, &total, &free));
        EXPECT_EQ(avail.QuadPart, 10485760u);
        EXPECT_EQ(free.QuadPart, 10485760u);
        // The total may not fall below the reported free space, or the card would seem to have
        // more room than its size.
        EXPECT_GE(total.QuadPart, 10485760u);
    }
    auto vols = wce::MountedVolumes();
    // Expects SDMMC to be the only entry, so a volume left mounted by an earlier test would fail
    // here.
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_TRUE(vols[0].readOnly);
    EXPECT_EQ(vols[0].freeBytes, 10485760u);
    ULARGE_INTEGER again{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &again, nullptr, nullptr));
    EXPECT_NE(again.QuadPart, 10485760u);
    // Mounting over a name still in use replaces its entry. The omitted arguments bring back a
    // writable card with no free figure of its own.
    ASSERT_EQ(wce::MountVolume(u"SDMMC", card), ERROR_SUCCESS);
    ULARGE_INTEGER host{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\SDMMC", &host, nullptr, nullptr));
    EXPECT_EQ(wce::MountedVolumes()[0].freeBytes, wce::kNoFreeFigure);
    EXPECT_FALSE(wce::MountedVolumes()[0].readOnly);
    ASSERT_EQ(wce::UnmountVolume(u"SDMMC"), ERROR_SUCCESS);
}

// A card with its lock switch set: everything on it reads as before, every change fails with
// ERROR_WRITE_PROTECT and leaves the card as it was; mounted writable again, the same calls work.
TEST(Files, ALockedCardRefusesEveryChange) {
    std::string card = wce::DeviceRoot() + "/.system/cards/locked";
    fs::create_directories(card + "/Sub");
    std::ofstream(card + "/a.txt") << "kept";
    ASSERT_EQ(wce::MountVolume(u"SDMMC", card, nullptr, true), ERROR_SUCCESS);
    HANDLE h = Open(u"\\SDMMC\\a.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    FILE* rf = _wfopen(u"\\SDMMC\\a.txt", u"rb");
    ASSERT_NE(rf, nullptr);
    std::fclose(rf);
    // Each call returns true if the change went through, so every row must return false. Two rows
    // ask only for GENERIC_READ: creating or truncating a file changes the card whatever access is
    // requested.
    const struct Change {
        const char* what;
        std::function<bool()> call;
    } changes[] = {
        {"open for writing", [] { return Open(u"\\SDMMC\\a.txt", GENERIC_WRITE, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE; }},
        {"create", [] { return Open(u"\\SDMMC\\b.txt", GENERIC_READ, 0, OPEN_ALWAYS) != INVALID_HANDLE_VALUE; }},
        {"truncate", [] { return Open(u"\\SDMMC\\a.txt", GENERIC_READ, 0, TRUNCATE_EXISTING) != INVALID_HANDLE_VALUE; }},
        {"delete", [] { return DeleteFileW(u"\\SDMMC\\a.txt") != FALSE; }},
        {"move within", [] { return MoveFileW(u"\\SDMMC\\a.txt", u"\\SDMMC\\c.txt") != FALSE; }},
        {"move off", [] { return MoveFileW(u"\\SDMMC\\a.txt", u"\\off.txt") != FALSE; }},
        {"copy onto", [] { return CopyFileW(u"\\SDMMC\\a.txt", u"\\SDMMC\\d.txt", FALSE) != FALSE; }},
        {"make a folder", [] { return CreateDirectoryW(u"\\SDMMC\\New", nullptr) != FALSE; }},
        {"remove a folder", [] { return RemoveDirectoryW(u"\\SDMMC\\Sub") != FALSE; }},
        {"attributes", [] { return SetFileAttributesW(u"\\SDMMC\\a.txt", FILE_ATTRIBUTE_HIDDEN) != FALSE; }},
        {"whole-file replace", [] {
             // This function returns its error code, so the row copies it into the last error and
             // the shared check below works for it too.
             const DWORD err = wce::ReplaceDeviceFileAtomically(u"\\SDMMC\\a.txt", "x", 1);
             SetLastError(err);
             return err == ERROR_SUCCESS;
         }},
        {"stdio write", [] {
             // An open through stdio must set the last error as well. The stream is closed if it
             // did open, so a failing row leaves nothing open.
             FILE* f = _wfopen(u"\\SDMMC\\e.txt", u"wb");
             if (f) std::fclose(f);
             return f != nullptr;
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Cleared before each row; otherwise the ERROR_WRITE_PROTECT left by the previous one
        // could hide a call that sets no error.
        SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
    }
    EXPECT_EQ(ReadHost("/.system/cards/locked/a.txt"), "kept");
    EXPECT_TRUE(fs::is_directory(card + "/Sub"));
    EXPECT_FALSE(fs::exists(Host("/off.txt")));
    // Looks for traces on the host, since a call could report failure after having already created
    // its target.
    for (const char* made : {"b.txt", "c.txt", "d.txt", "e.txt", "New"}) EXPECT_FALSE(fs::exists(card + "/" + made)) << made;
    // A copy off the card only reads it.
    EXPECT_TRUE(CopyFileW(u"\\SDMMC\\a.txt", u"\\copied.txt", FALSE));
    // The same folder is mounted again without the lock, so the changes that now succeed show that
    // the switch alone had refused them.
    ASSERT_EQ(wce::MountVolume(u"SDMMC", card), ERROR_SUCCESS);
    EXPECT_TRUE(DeleteFileW(u"\\SDMMC\\a.txt"));
    EXPECT_TRUE(CreateDirectoryW(u"\\SDMMC\\New", nullptr));
    ASSERT_EQ(wce::UnmountVolume(u"SDMMC"), ERROR_SUCCESS);
}

TEST(Files, DataPartitionRootIsEmptiedNeverRemoved) {
    // An earlier run or test may have left the folder, so ERROR_ALREADY_EXISTS is as good as
    // creating it.
    ASSERT_TRUE(CreateDirectoryW(u"\\DataFlash", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CreateDirectoryW(u"\\DataFlash\\sub", nullptr));
    // Only the root is protected: a folder beneath it is removed as usual, which also takes sub
    // out of the way before the root is tried.
    EXPECT_TRUE(RemoveDirectoryW(u"\\DataFlash\\sub"));
    // Upper and lower case, a trailing backslash, no leading backslash and a doubled one all name
    // the same folder. A plain comparison of the text would miss some of them.
    for (const char16_t* spelling : {u"\\DataFlash", u"\\dataflash\\", u"DATAFLASH", u"\\\\DataFlash"}) {
        SetLastError(0);
        EXPECT_FALSE(RemoveDirectoryW(spelling));
        // ERROR_ACCESS_DENIED rather than ERROR_DIR_NOT_EMPTY: the refusal rests on which folder
        // it is and not on what it holds.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_NE(GetFileAttributesW(u"\\DataFlash"), INVALID_FILE_ATTRIBUTES);
}
