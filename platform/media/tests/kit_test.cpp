// The kit's factory and event records (a record pointer comes back in a message anyone could post:
// FreeEvent takes only what the kit handed out), and the players' shared record, which forgets the
// players of processes that died.
#include <unistd.h>

#include "platform/media/event_pool.h"
#include "platform/media/published.h"
#include "platform/media/tests/media_support.h"
#include "tests/support/child.h"

using namespace mediatest;

namespace {

class Kit : public MediaSuite {
protected:
    mediatest::Kit kit;
};

TEST_F(Kit, FreeEventTakesBackOnlyTheKitsOwnRecordsOnce) {
    int before = wce::media::EventsOut();
    CSRMediaEvent* rec = wce::media::TakeEvent(CSR_EVENT_END, 0);
    EXPECT_EQ(wce::media::EventsOut(), before + 1);
    CSRMediaEvent forged{CSR_EVENT_END, 0};
    auto* inside = reinterpret_cast<char*>(rec) + 2;  // inside the pool, not a record's start
    struct Case {
        void* record;
        HRESULT hr;
    } cases[] = {
        {&forged, S_FALSE}, {nullptr, S_FALSE}, {inside, S_FALSE}, {reinterpret_cast<void*>(0x10), S_FALSE},
        {rec, S_OK},        {rec, S_FALSE},  // handed back already
    };
    for (const Case& c : cases) EXPECT_EQ(kit.factory->FreeEvent(c.record), c.hr) << c.record;
    EXPECT_EQ(wce::media::EventsOut(), before);
}

TEST_F(Kit, RecordsNeverHandedBackAreReusedOldestFirst) {
    // Messages to windows that were destroyed never come back: the pool does not run dry.
    std::vector<CSRMediaEvent*> taken;
    for (int i = 0; i < 1100; ++i) taken.push_back(wce::media::TakeEvent(CSR_EVENT_DURATION, static_cast<std::uint32_t>(i)));
    EXPECT_EQ(taken[1024], taken[0]);
    EXPECT_EQ(taken[1025], taken[1]);
    EXPECT_EQ(taken[1099]->value, 1099u);
    for (int i = 76; i < 1100; ++i) EXPECT_TRUE(wce::media::GiveBackEvent(taken[i])) << i;
    EXPECT_EQ(wce::media::EventsOut(), 0);
}

TEST_F(Kit, FactoryInterfaces) {
    EXPECT_EQ(CSRCreateMedia(nullptr), E_POINTER);
    void* out = nullptr;
    EXPECT_EQ(kit.factory->QueryInterface(IID_ICSRMediaFactory, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(kit.factory->QueryInterface(IID_ICSRPlayer, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ICSRPlayer* p = nullptr;
    ASSERT_EQ(kit.factory->CreatePlayer(&p), S_OK);
    for (const IID* iid : {&IID_ICSREvents, &IID_ICSRVideo, &IID_ICSRAudio, &IID_IUnknown}) {
        EXPECT_EQ(p->QueryInterface(*iid, &out), S_OK);
        static_cast<IUnknown*>(out)->Release();
    }
    EXPECT_EQ(p->QueryInterface(IID_ICSRStream, &out), E_NOINTERFACE);
    ICSRVideo* v = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_ICSRVideo, reinterpret_cast<void**>(&v)), S_OK);
    EXPECT_EQ(v->Reserved4(), E_NOTIMPL);
    EXPECT_EQ(v->SetWindow(reinterpret_cast<HWND>(0x7FFFFF01)), E_INVALIDARG);
    LONG w = -1, h = -1;
    EXPECT_EQ(v->GetVideoSize(&w, &h), E_FAIL);
    EXPECT_EQ(w, 0);
    v->Release();
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(kit.factory->CreatePlayer(nullptr), E_POINTER);
    EXPECT_EQ(kit.factory->CreateInspector(nullptr), E_POINTER);
}

HU_CHILD(publish_and_die) {
    int slot = wce::media::AcquirePublished();
    wce::media::PublishPath(slot, u"\\SDMMC\\Video\\left behind.mp4");
    _exit(slot >= 0 ? 0 : 1);  // no release: the process is gone with its slot taken
}

TEST_F(Kit, PlayersOfDeadProcessesLeaveTheList) {
    ICSRPlayer* p = nullptr;
    ASSERT_EQ(kit.factory->CreatePlayer(&p), S_OK);
    EXPECT_EQ(hu::StartChild("publish_and_die").Wait(), 0);
    auto list = wce::media::ListPublished();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].pid, static_cast<int>(::getpid()));
    EXPECT_EQ(list[0].report.state, 1u);
    EXPECT_EQ(list[0].report.posMs, -1);
    p->Release();
    EXPECT_TRUE(wce::media::ListPublished().empty());
}

}  // namespace
