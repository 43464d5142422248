// Device notifications: the volumes present are announced on request, a card going in and out in
// another process reaches the queue, the class filter and the end of a request hold.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/devices/msgqueue.h"
#include "platform/devices/pnp.h"
#include "tests/support/child.h"

namespace {

constexpr GUID kAnyClass = {};

HANDLE NotificationQueue(DWORD size = 96) {
    MSGQUEUEOPTIONS o{sizeof o, 0, 0, size, TRUE};
    return CreateMsgQueue(nullptr, &o);
}

struct Notice {
    bool ok = false;
    bool attached = false;
    std::u16string name;
    GUID cls{};
    int cbName = -1;
    DWORD size = 0;
};

Notice Next(HANDLE q, DWORD timeoutMs) {
    alignas(8) std::uint8_t buf[96];
    DWORD n = 0, flags = 0;
    Notice out;
    if (!ReadMsgQueue(q, buf, sizeof buf, &n, timeoutMs, &flags)) return out;
    auto* d = reinterpret_cast<DEVDETAIL*>(buf);
    out.ok = n >= offsetof(DEVDETAIL, szName);
    out.size = n;
    out.attached = d->fAttached != FALSE;
    out.cls = d->guidDevClass;
    out.cbName = d->cbName;
    if (out.ok && d->cbName >= 0 && offsetof(DEVDETAIL, szName) + static_cast<DWORD>(d->cbName) <= n)
        out.name.assign(d->szName, static_cast<std::size_t>(d->cbName) / 2);
    return out;
}

std::string CardFolder() {
    std::string f = wce::SystemDir() + "/cards/test";
    std::filesystem::create_directories(f);
    return f;
}

class Notifications : public ::testing::Test {
protected:
    void TearDown() override { wce::UnmountVolume(u"SDMMC"); }
};

TEST_F(Notifications, PresentVolumesAreAnnouncedOnRequest) {
    ASSERT_EQ(wce::MountVolume(u"SDMMC", CardFolder()), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE q = NotificationQueue();
    HANDLE all = RequestDeviceNotifications(&kAnyClass, q, TRUE);
    ASSERT_NE(all, nullptr);
    Notice n = Next(q, 0);
    ASSERT_TRUE(n.ok);
    EXPECT_TRUE(n.attached);
    EXPECT_EQ(n.name, u"SDMMC");
    EXPECT_EQ(n.cbName, 10);
    EXPECT_EQ(n.size, 28u + 10u + 2u);  // the name's terminator travels with it
    EXPECT_TRUE(IsEqualGUID(n.cls, FATFS_MOUNT_GUID));
    EXPECT_FALSE(Next(q, 0).ok);

    // Without fAll nothing is announced at the request.
    HANDLE q2 = NotificationQueue();
    HANDLE later = RequestDeviceNotifications(&kAnyClass, q2, FALSE);
    ASSERT_NE(later, nullptr);
    EXPECT_FALSE(Next(q2, 0).ok);
    for (HANDLE h : {all, later}) StopDeviceNotifications(h);
    for (HANDLE h : {q, q2}) CloseMsgQueue(h);
}

// Another process inserts and removes the card, announcing each change as `devicectl card` does.
HU_CHILD(card_in_out) {
    if (wce::MountVolume(u"SDMMC", args.at(0)) != ERROR_SUCCESS) return 1;
    wce::dev::AnnounceVolume(u"SDMMC", true);
    if (wce::UnmountVolume(u"SDMMC") != ERROR_SUCCESS) return 2;
    wce::dev::AnnounceVolume(u"SDMMC", false);
    return 0;
}

TEST_F(Notifications, CardInAndOutInAnotherProcessReachTheQueue) {
    HANDLE q = NotificationQueue();
    HANDLE req = RequestDeviceNotifications(nullptr, q, TRUE);
    ASSERT_NE(req, nullptr);
    EXPECT_FALSE(Next(q, 0).ok);  // no card yet
    auto child = hu::StartChild("card_in_out", {CardFolder()});
    // A child process's start takes its time on a loaded machine: a limit it cannot reach.
    Notice in = Next(q, 60000);
    Notice out = Next(q, 60000);
    EXPECT_EQ(child.Wait(), 0);
    ASSERT_TRUE(in.ok && out.ok);
    EXPECT_TRUE(in.attached);
    EXPECT_FALSE(out.attached);
    EXPECT_EQ(in.name, u"SDMMC");
    EXPECT_EQ(out.name, u"SDMMC");
    StopDeviceNotifications(req);
    CloseMsgQueue(q);
}

TEST_F(Notifications, ClassFilterSmallQueuesAndTheEndOfARequest) {
    const GUID other = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    HANDLE q = NotificationQueue();
    HANDLE otherReq = RequestDeviceNotifications(&other, q, TRUE);
    HANDLE tiny = NotificationQueue(16);  // too small for any notification
    HANDLE tinyReq = RequestDeviceNotifications(&FATFS_MOUNT_GUID, tiny, FALSE);
    ASSERT_TRUE(otherReq && tinyReq);
    wce::dev::AnnounceVolume(u"USB Disk", true);
    EXPECT_FALSE(Next(q, 0).ok);
    EXPECT_FALSE(Next(tiny, 0).ok);

    // A request counts as a writer: once it ends, the empty queue has none.
    EXPECT_TRUE(StopDeviceNotifications(otherReq));
    char buf[96];
    DWORD n;
    EXPECT_FALSE(ReadMsgQueue(q, buf, sizeof buf, &n, 100, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED));
    EXPECT_FALSE(StopDeviceNotifications(q));  // a queue is no request
    EXPECT_EQ(RequestDeviceNotifications(nullptr, otherReq, FALSE), nullptr);  // nor a stopped request a queue
    StopDeviceNotifications(tinyReq);
    CloseMsgQueue(tiny);
    CloseMsgQueue(q);
}

}  // namespace
