// CWindowBase: creation, the handlers the base dispatches to, owners, and the main object's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "network/common/window_base.h"
#include "platform/windowing/tests/support.h"

using namespace wmtest;

namespace {

constexpr const char16_t* kClass = u"NetSkeletonTest";

class Recording : public CWindowBase {
public:
    int refuse = 0;
    std::vector<std::string> calls;
    HWND copySender = nullptr;
    std::string copied;
    int OnCreate(CREATESTRUCTW* cs) override {
        calls.push_back("create " + std::to_string(cs != nullptr));
        return refuse;
    }
    void OnDestroy() override { calls.push_back("destroy"); }
    LRESULT OnCopyData(HWND sender, const COPYDATASTRUCT* cds) override {
        copySender = sender;
        copied.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        return static_cast<LRESULT>(cds->dwData) + 1;
    }
    void OnTimer(UINT_PTR id) override {
        calls.push_back("timer " + std::to_string(id));
        KillTimer(GetWindow(), id);
    }
};

const RECT kDefault{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};

class WindowBase : public ServerSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(CWindowBase::RegisterClass(nullptr, kClass, u"12 words"));
        // Registering again keeps the one class.
        ASSERT_TRUE(CWindowBase::RegisterClass(nullptr, kClass, u"12 words"));
    }
};

TEST_F(WindowBase, CreateDispatchAndOwner) {
    EXPECT_EQ(CWindowBase::CommandLine(), u"12 words");
    Recording a;
    ASSERT_TRUE(a.Create(0, u"Skeleton A", 0, kDefault, nullptr, nullptr));
    ASSERT_NE(a.GetWindow(), nullptr);
    EXPECT_EQ(FindWindowW(kClass, u"Skeleton A"), a.GetWindow());
    EXPECT_EQ(a.Owner(), nullptr);
    EXPECT_EQ(a.calls, std::vector<std::string>{"create 1"});

    // WM_COPYDATA goes to OnCopyData with the sender, and its result comes back.
    char data[] = "record";
    COPYDATASTRUCT cds{41, 6, data};
    HWND sender = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(SendMessageW(a.GetWindow(), WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                           reinterpret_cast<LPARAM>(&cds)),
              42);
    EXPECT_EQ(a.copied, "record");
    EXPECT_EQ(a.copySender, sender);

    ASSERT_NE(SetTimer(a.GetWindow(), 7, 10, nullptr), 0u);
    ASSERT_TRUE(PumpUntil([&] { return a.calls.size() == 2; }));
    EXPECT_EQ(a.calls.back(), "timer 7");

    // A child's owner is the object of its parent; an unknown parent gives none.
    Recording b, c;
    ASSERT_TRUE(b.Create(0, u"Skeleton B", WS_CHILD, RECT{0, 0, 5, 5}, a.GetWindow(), nullptr));
    EXPECT_EQ(b.Owner(), &a);
    RegisterRecorder(u"NetStranger");
    HWND stranger = MakeWindow(u"NetStranger", u"Stranger", WS_POPUP, RECT{0, 0, 5, 5});
    ASSERT_TRUE(c.Create(0, u"Skeleton C", WS_CHILD, RECT{0, 0, 5, 5}, stranger, nullptr));
    EXPECT_EQ(c.Owner(), nullptr);

    // Refused creation.
    Recording d;
    d.refuse = 1;
    EXPECT_FALSE(d.Create(0, u"Skeleton D", 0, kDefault, nullptr, nullptr));
    EXPECT_EQ(FindWindowW(kClass, u"Skeleton D"), nullptr);
    DestroyWindow(stranger);
    DestroyWindow(a.GetWindow());
}

TEST_F(WindowBase, DestroyingTheMainWindowEndsTheLoop) {
    Recording main, other;
    ASSERT_TRUE(main.Create(0, u"Skeleton Main", 0, kDefault, nullptr, nullptr));
    ASSERT_TRUE(other.Create(0, u"Skeleton Other", 0, kDefault, nullptr, nullptr));
    CWindowBase::SetMainObject(&main);
    EXPECT_EQ(CWindowBase::MainObject(), &main);
    // Another window's end does not quit; a posted WM_DESTROY to the main window does.
    DestroyWindow(other.GetWindow());
    EXPECT_EQ(other.calls.back(), "destroy");
    PostMessageW(main.GetWindow(), WM_USER, 0, 0);
    PostMessageW(main.GetWindow(), WM_DESTROY, 0, 0);
    EXPECT_EQ(CWindowBase::RunMessageLoop(), 0);
    EXPECT_EQ(main.calls.back(), "destroy");
    CWindowBase::SetMainObject(nullptr);
    DestroyWindow(main.GetWindow());
    // The object left the map with the WM_DESTROY: the real destruction reaches it no more.
    EXPECT_EQ(std::count(main.calls.begin(), main.calls.end(), std::string("destroy")), 1);
}

}  // namespace
