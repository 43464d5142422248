// Change notifications: signalling on changes, staying signalled until re-armed, the record
// layout of CeGetFileNotificationInfo, the root watch seeing cards come and go.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/notify.h"
#include "platform/core/pathmap.h"
#include "platform/core/sync.h"

namespace fs = std::filesystem;

namespace {

// Watches folders, makes changes through the device calls or directly on the host file system, and
// checks both the signal on the handle and the records behind it. A wait shows whether a change
// passed the filter; Take then drains the pending bytes and Parse turns them into Rec values,
// whose memberwise equality lets whole sequences be compared. Waits that expect a change to arrive
// allow two seconds, while those that expect silence are short or zero. A watch has to be re-armed
// before a further wait can prove a new change.
struct Rec {
    DWORD action;
    std::u16string name;
    bool operator==(const Rec&) const = default;
};

// Parses a buffer of records, checking offsets and alignment.
std::vector<Rec> Parse(const std::vector<unsigned char>& buf, DWORD n) {
    std::vector<Rec> out;
    DWORD at = 0;
    for (;;) {
        EXPECT_EQ(at % 4, 0u);
        // The header is three 4-byte fields. An EXPECT would carry on and read past the buffer, so
        // this check leaves the loop.
        if (at + 12 > n) {
            ADD_FAILURE() << "record header beyond the bytes returned";
            break;
        }
        DWORD next, action, len;
        std::memcpy(&next, &buf[at], 4);
        std::memcpy(&action, &buf[at + 4], 4);
        std::memcpy(&len, &buf[at + 8], 4);
        EXPECT_LE(at + 12 + len, n);
        // The length counts bytes, not characters: "tpeg2.dat" has 9 units and 18 bytes, so its
        // record ends at 30 and a following one can start at 32 at the earliest.
        std::u16string name(len / 2, u'\0');
        std::memcpy(name.data(), &buf[at + 12], len);
        out.push_back({action, name});
        if (!next) break;
        // The offset is relative to the current record, and zero marks the last one.
        at += next;
    }
    return out;
}

std::vector<Rec> Take(HANDLE h) {
    // Starting at 99 proves that the call itself writes the zero.
    DWORD read = 99, avail = 0;
    // A null buffer only asks how many bytes are pending and consumes nothing.
    EXPECT_TRUE(CeGetFileNotificationInfo(h, 0, nullptr, 0, &read, &avail));
    EXPECT_EQ(read, 0u);
    if (!avail) return {};
    std::vector<unsigned char> buf(avail);
    EXPECT_TRUE(CeGetFileNotificationInfo(h, 0, buf.data(), avail, &read, &avail));
    EXPECT_EQ(avail, 0u);
    return Parse(buf, read);
}

}  // namespace

TEST(Notify, FolderCreatedUnderWatchedFolderSignalsUntilRearmed) {
    fs::create_directories(wce::DeviceRoot() + "/w1");
    HANDLE h = FindFirstChangeNotificationW(u"\\W1", FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    // A file is not a folder: no signal for the dir-name filter.
    std::ofstream(wce::DeviceRoot() + "/w1/file.txt") << "x";
    // The 100 ms give a wrong signal time to arrive; a zero wait could pass too early.
    EXPECT_EQ(WaitForSingleObject(h, 100), WAIT_TIMEOUT);
    ASSERT_TRUE(CreateDirectoryW(u"\\w1\\sub", nullptr));
    EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(FindNextChangeNotification(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    // SetEvent forces the handle signalled.
    EXPECT_TRUE(SetEvent(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(FindCloseChangeNotification(h));
    EXPECT_FALSE(FindNextChangeNotification(h));
}

TEST(Notify, RecordsNameEachChangeRelativeToTheWatchedFolder) {
    fs::create_directories(wce::DeviceRoot() + "/w2/Backup");
    HANDLE h = FindFirstChangeNotificationW(u"\\w2\\Backup", FALSE, 0x80000019);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    HANDLE f = CreateFileW(u"\\w2\\Backup\\tpeg.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n;
    WriteFile(f, "abc", 3, &n, nullptr);
    WriteFile(f, "def", 3, &n, nullptr);
    CloseHandle(f);
    ASSERT_TRUE(MoveFileW(u"\\w2\\Backup\\tpeg.dat", u"\\w2\\Backup\\tpeg2.dat"));
    ASSERT_TRUE(DeleteFileW(u"\\w2\\Backup\\tpeg2.dat"));
    EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_OBJECT_0);
    // The two writes give a single modified record, and the rename gives a pair, old name first.
    std::vector<Rec> expect = {{FILE_ACTION_ADDED, u"tpeg.dat"},
                               {FILE_ACTION_MODIFIED, u"tpeg.dat"},
                               {FILE_ACTION_RENAMED_OLD_NAME, u"tpeg.dat"},
                               {FILE_ACTION_RENAMED_NEW_NAME, u"tpeg2.dat"},
                               {FILE_ACTION_REMOVED, u"tpeg2.dat"}};
    EXPECT_EQ(Take(h), expect);
    // Reading consumes the records, so a second take finds none.
    EXPECT_TRUE(Take(h).empty());

    // A buffer too small for the first record is refused and loses nothing.
    std::ofstream(wce::DeviceRoot() + "/w2/Backup/a-long-name.dat") << "x";
    EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_OBJECT_0);
    // Eight bytes cannot hold even the 12-byte header.
    unsigned char small[8];
    DWORD read = 0, avail = 0;
    EXPECT_FALSE(CeGetFileNotificationInfo(h, 0, small, sizeof small, &read, &avail));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_GT(avail, sizeof small);
    auto recs = Take(h);
    ASSERT_FALSE(recs.empty());
    // Only the first record is compared, since writing the file's contents may add modified
    // records after it.
    EXPECT_EQ(recs[0], (Rec{FILE_ACTION_ADDED, u"a-long-name.dat"}));
    FindCloseChangeNotification(h);
}

TEST(Notify, SubtreeWatchSeesNestedChanges) {
    fs::create_directories(wce::DeviceRoot() + "/w3/a");
    HANDLE h = FindFirstChangeNotificationW(u"\\w3", TRUE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_CEGETINFO);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::ofstream(wce::DeviceRoot() + "/w3/a/deep.txt") << "x";
    EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_OBJECT_0);
    auto recs = Take(h);
    ASSERT_EQ(recs.size(), 1u);
    // The name uses device separators although the file was made through a host path.
    EXPECT_EQ(recs[0], (Rec{FILE_ACTION_ADDED, u"a\\deep.txt"}));
    FindCloseChangeNotification(h);
}

TEST(Notify, RootWatchSignalsWhenACardGoesInOrOut) {
    std::string card = wce::DeviceRoot() + "/.system/cards/n";
    fs::create_directories(card);
    HANDLE h = FindFirstChangeNotificationW(u"\\", FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    ASSERT_EQ(wce::MountVolume(u"SDMMC", card), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_OBJECT_0);
    // Without re-arming, the mount's signal would still satisfy the wait after the unmount.
    FindNextChangeNotification(h);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    ASSERT_EQ(wce::UnmountVolume(u"SDMMC"), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_OBJECT_0);
    FindCloseChangeNotification(h);
}

TEST(Notify, BadArguments) {
    EXPECT_EQ(FindFirstChangeNotificationW(u"\\nowhere", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // The root exists, so this error can only come from the empty filter.
    EXPECT_EQ(FindFirstChangeNotificationW(u"\\", FALSE, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
