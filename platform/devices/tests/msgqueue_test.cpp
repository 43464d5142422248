// Message queues: messages keep their bounds and order, reads and writes wait and time out, short
// buffers and wrong ends are refused without losing a message, and named queues join processes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/devices/msgqueue.h"
#include "tests/support/child.h"

namespace {

// Each call yields one end of a queue, chosen by read; a second call with the same name joins the
// existing queue. The defaults pass 0 for the message count and 64 bytes for the message size.
HANDLE Queue(const char16_t* name, bool read, DWORD maxMessages = 0, DWORD maxSize = 64, DWORD flags = 0) {
    MSGQUEUEOPTIONS o{sizeof o, flags, maxMessages, maxSize, read ? TRUE : FALSE};
    return CreateMsgQueue(name, &o);
}

// The timeout is 0, so a full queue fails at once instead of blocking the test. The cast only
// satisfies the non-const parameter.
bool Put(HANDLE q, const std::string& s, DWORD flags = 0) {
    return WriteMsgQueue(q, const_cast<char*>(s.data()), static_cast<DWORD>(s.size()), 0, flags) != FALSE;
}

// A failure comes back as text with the error number, so one comparison checks either a message or
// an error. The 256 byte buffer exceeds the largest message used in these tests, and flags is left
// untouched on failure.
std::string Take(HANDLE q, DWORD timeoutMs = 0, DWORD* flags = nullptr) {
    char buf[256];
    DWORD n = 0, f = 0;
    if (!ReadMsgQueue(q, buf, sizeof buf, &n, timeoutMs, &f)) return "<error " + std::to_string(GetLastError()) + ">";
    if (flags) *flags = f;
    return std::string(buf, n);
}

TEST(MsgQueue, MessagesKeepBoundsOrderAndAlertMark) {
    HANDLE r = Queue(u"bounds", true);
    HANDLE w = Queue(u"bounds", false);
    ASSERT_TRUE(r && w);
    // The writer's create succeeded and still set this code, which is how a caller learns that it
    // joined an existing queue.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(Put(w, "a"));
    // Exactly 64 bytes, the largest message that Queue's default size admits.
    ASSERT_TRUE(Put(w, std::string(64, 'x'), MSGQUEUE_MSGALERT));
    ASSERT_TRUE(Put(w, "tail"));
    // Starts at a value no read should leave, so the 0 below must have been written by the read.
    DWORD f = 9;
    EXPECT_EQ(Take(r, 0, &f), "a");
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(Take(r, 0, &f), std::string(64, 'x'));
    EXPECT_EQ(f, static_cast<DWORD>(MSGQUEUE_MSGALERT));
    EXPECT_EQ(Take(r), "tail");
    EXPECT_EQ(Take(r), "<error " + std::to_string(ERROR_TIMEOUT) + ">");
    CloseMsgQueue(w);
    CloseMsgQueue(r);
}

TEST(MsgQueue, ShortBufferLeavesTheMessageQueued) {
    HANDLE w = Queue(u"short", false);
    HANDLE r2 = Queue(u"short", true);
    ASSERT_TRUE(w && r2);
    ASSERT_TRUE(Put(w, "0123456789"));
    char small[4];
    DWORD n = 0;
    EXPECT_FALSE(ReadMsgQueue(r2, small, sizeof small, &n, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The failed read reports the 10 bytes the message needs, so a caller can retry with a large
    // enough buffer.
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(Take(r2), "0123456789");
    for (HANDLE h : {w, r2}) CloseMsgQueue(h);
}

TEST(MsgQueue, FullQueueAndOversizeMessages) {
    HANDLE r = Queue(u"full", true, 2, 8);
    // The writer asks for the defaults, yet the limits of 2 messages and 8 bytes set by the
    // creating reader stay in force.
    HANDLE w = Queue(u"full", false);
    ASSERT_TRUE(r && w);
    EXPECT_TRUE(Put(w, "1"));
    EXPECT_TRUE(Put(w, "2"));
    EXPECT_FALSE(Put(w, "3"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    // Nine bytes exceed the limit of 8. The queue is also full at this point, so the size error
    // must win over the timeout.
    EXPECT_FALSE(Put(w, "123456789"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A write handle is signaled while the queue has room: not with two messages queued, but again
    // after one is taken.
    EXPECT_EQ(WaitForSingleObject(w, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(Take(r), "1");
    EXPECT_EQ(WaitForSingleObject(w, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(Put(w, "3"));
    EXPECT_EQ(Take(r), "2");
    EXPECT_EQ(Take(r), "3");
    CloseMsgQueue(w);
    CloseMsgQueue(r);
}

TEST(MsgQueue, BrokenQueuesAndWrongEnds) {
    HANDLE lonelyReader = Queue(u"lonely", true);
    // With no writer the read reports a broken queue, although it was given a second to wait.
    EXPECT_EQ(Take(lonelyReader, 1000), "<error " + std::to_string(ERROR_PIPE_NOT_CONNECTED) + ">");
    HANDLE lonelyWriter = Queue(u"nobody reads", false);
    EXPECT_FALSE(Put(lonelyWriter, "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED));
    HANDLE tolerant = Queue(u"tolerant", true, 0, 64, MSGQUEUE_ALLOW_BROKEN);
    // MSGQUEUE_ALLOW_BROKEN turns the missing writer into an ordinary wait, which ends in a
    // timeout after 20 ms.
    EXPECT_EQ(Take(tolerant, 20), "<error " + std::to_string(ERROR_TIMEOUT) + ">");

    char buf[8];
    DWORD n;
    // Both queues are broken as well, so ERROR_ACCESS_DENIED shows that using the wrong end is
    // detected first.
    EXPECT_FALSE(ReadMsgQueue(lonelyWriter, buf, sizeof buf, &n, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(WriteMsgQueue(lonelyReader, buf, 1, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A valid handle of another kind must be refused as well, and CloseMsgQueue must leave it for
    // CloseHandle.
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_FALSE(ReadMsgQueue(ev, buf, sizeof buf, &n, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseMsgQueue(ev));
    CloseHandle(ev);
    for (HANDLE h : {lonelyReader, lonelyWriter, tolerant}) CloseMsgQueue(h);
}

TEST(MsgQueue, BadOptionsAreRefused) {
    // The options record is five 4-byte fields, so 20 is the accepted size, and the rows that use
    // it fail on their message size alone.
    struct Case {
        const char* what;
        MSGQUEUEOPTIONS o;
        bool null;
    } cases[] = {
        {"no options", {}, true},
        {"record size 0", {0, 0, 0, 64, TRUE}, false},
        {"record size 24", {24, 0, 0, 64, TRUE}, false},
        {"message size 0", {20, 0, 0, 0, TRUE}, false},
        {"message larger than the queue", {20, 0, 0, 40000, TRUE}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CreateMsgQueue(u"bad", c.null ? nullptr : &c.o), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(MsgQueue, ReadWaitsForAWriterThread) {
    HANDLE r = Queue(u"wait", true);
    HANDLE w = Queue(u"wait", false);
    EXPECT_EQ(WaitForSingleObject(r, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Put(w, "late");
    });
    // The writer end is already open, so the endless read waits for the message instead of
    // reporting a broken queue.
    EXPECT_EQ(Take(r, INFINITE), "late");
    t.join();
    ASSERT_TRUE(Put(w, "ready"));
    EXPECT_EQ(WaitForSingleObject(r, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(r, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // a wait does not take the message
    EXPECT_EQ(Take(r), "ready");
    CloseMsgQueue(w);
    CloseMsgQueue(r);
}

// A writer of its own process: opens the named queue and writes count messages "<tag><i>".
HU_CHILD(queue_writer) {
    HANDLE w = Queue(u"many writers", false);
    // Creating the queue anew would also succeed, but nobody would read it; the code proves that
    // this process joined the parent's queue.
    if (!w || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
    int count = std::stoi(args.at(1));
    for (int i = 0; i < count; ++i) {
        std::string m = args.at(0) + std::to_string(i);
        // Called directly rather than through Put, whose zero timeout would fail as soon as the
        // queue holds its 4 messages.
        if (!WriteMsgQueue(w, m.data(), static_cast<DWORD>(m.size()), 5000, 0)) return 2;
    }
    CloseMsgQueue(w);
    return 0;
}

TEST(MsgQueue, NamedQueueWithWritersInOtherProcesses) {
    // Room for 4: the writers must wait for the reader. The reader starts before any writer, so it
    // takes an empty queue without writers as no error.
    HANDLE r = Queue(u"many writers", true, 4, 16, MSGQUEUE_ALLOW_BROKEN);
    ASSERT_NE(r, nullptr);
    auto a = hu::StartChild("queue_writer", {"A", "6"});
    auto b = hu::StartChild("queue_writer", {"B", "6"});
    int nextA = 0, nextB = 0;
    // Two writers send 6 messages each. They may interleave freely, but each writer's own numbers
    // must rise by one: after A0 and A1, the next A message has to be A2, whatever came from B
    // between them.
    for (int i = 0; i < 12; ++i) {
        std::string m = Take(r, 60000);  // the writers are processes yet to start: a limit no load reaches
        ASSERT_GE(m.size(), 2u) << m;
        int& next = m[0] == 'A' ? nextA : nextB;
        EXPECT_EQ(m.substr(1), std::to_string(next)) << "order of " << m[0];
        ++next;
    }
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    // Both writers have ended, so this checks that nothing extra was queued and that the reader's
    // flag still makes the empty queue time out.
    EXPECT_EQ(Take(r, 100), "<error " + std::to_string(ERROR_TIMEOUT) + ">");
    CloseMsgQueue(r);
}

}  // namespace
