// The kit's factory and its C entry CSRCreateMedia (see csrmedia.h).
#include <atomic>

#include "platform/media/csrmedia.h"
#include "platform/media/event_pool.h"
#include "platform/media/heaps.h"
#include "platform/media/inspector.h"
#include "platform/media/player.h"
#include "platform/media/runtime.h"

namespace wce::media {
namespace {

class Factory final : public ICSRMediaFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_ICSRMediaFactory) return E_NOINTERFACE;
        *out = static_cast<ICSRMediaFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    // A record the kit never handed out, or one already handed back, is ignored (S_FALSE): the
    // pointer came in a message anyone could have posted.
    HRESULT FreeEvent(void* record) override { return GiveBackEvent(record) ? S_OK : S_FALSE; }
    HRESULT CreatePlayer(ICSRPlayer** player) override {
        if (!player) return E_POINTER;
        *player = new Player();
        return S_OK;
    }
    HRESULT CreateInspector(ICSRInspector** inspector) override {
        if (!inspector) return E_POINTER;
        *inspector = new Inspector();
        return S_OK;
    }

private:
    ~Factory() = default;
    std::atomic<ULONG> refs_{1};
};

}  // namespace
}  // namespace wce::media

extern "C" HRESULT CSRCreateMedia(ICSRMediaFactory** factory) {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    wce::media::KeepHeapsSmall();  // before GStreamer starts a thread
    if (!wce::media::StartRuntime()) return E_FAIL;
    *factory = new wce::media::Factory();
    return S_OK;
}
