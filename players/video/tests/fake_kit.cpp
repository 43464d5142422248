// The test kit: small reference-counted objects for each interface, all reading and writing one
// shared state.
#include "players/video/tests/fake_kit.h"

#include <cstring>
#include <mutex>
#include <set>

#include "platform/core/sync.h"
#include "platform/windowing/winuser.h"

namespace fakekit {
namespace {

// Plain global state, used without a lock except for the event counters in FreeEvent, so the
// player's calls and the test's own reads have to stay on one thread.
State g_state;
std::mutex g_mu;
// Records posted by PostEvent and not yet handed back. Membership is what tells the kit's own
// records from stray pointers.
std::set<CSRMediaEvent*> g_events;

bool Same(REFIID a, const IID& b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

// An object starts with one reference, which belongs to whoever receives it. The count is not
// atomic.
template <class I>
struct Obj : I {
    ULONG refs = 1;
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        // The new count is copied out first, because refs no longer exists after the delete.
        ULONG r = --refs;
        if (r == 0) delete this;
        return r;
    }
    // Virtual because Release deletes through Obj; without it ~Player would not run and the count
    // of live players would stay up.
    virtual ~Obj() = default;
};

struct Events : Obj<ICSREvents> {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The target is kept in the shared state, not in this object, so PostEvent can still reach it
    // after the Events object is released.
    HRESULT SetNotify(HWND hwnd, UINT message, LPARAM) override {
        g_state.notify = hwnd;
        g_state.notifyMsg = message;
        return S_OK;
    }
};

struct Video : Obj<ICSRVideo> {
    // Points at the owning Player's path, so a later Open is seen here too. The Player has to
    // outlive this object.
    std::u16string* path;
    explicit Video(std::u16string* p) : path(p) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT SetWindow(HWND hwnd) override {
        g_state.videoWindow = hwnd;
        return S_OK;
    }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT SetForceAspectRatio(BOOL on) override {
        g_state.calls.push_back(on ? "Aspect 1" : "Aspect 0");
        return S_OK;
    }
    // A path missing from the table gives 0 x 0 and still S_OK.
    HRESULT GetVideoSize(LONG* w, LONG* h) override {
        auto it = g_state.files.find(*path);
        *w = it == g_state.files.end() ? 0 : it->second.width;
        *h = it == g_state.files.end() ? 0 : it->second.height;
        return S_OK;
    }
    HRESULT Expose() override { return S_OK; }
};

struct Audio : Obj<ICSRAudio> {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT SetVolume(DWORD word) override {
        g_state.volumes.push_back(word);
        return S_OK;
    }
};

struct Player : Obj<ICSRPlayer> {
    std::u16string path;
    Player() { ++g_state.players; }
    // The kit state is shared by all players, so destroying one sets it to idle even when another
    // has a file open.
    ~Player() override {
        --g_state.players;
        g_state.kitState = CSR_STATE_IDLE;
    }
    // Each successful query makes a new object whose single reference the caller must release. On
    // E_NOINTERFACE, *out is left untouched.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        // The cast comes before the conversion to void*, so the stored address is that of the
        // interface the caller will cast back to.
        if (Same(iid, IID_ICSREvents)) *out = static_cast<ICSREvents*>(new Events);
        else if (Same(iid, IID_ICSRVideo)) *out = static_cast<ICSRVideo*>(new Video(&path));
        else if (Same(iid, IID_ICSRAudio)) *out = static_cast<ICSRAudio*>(new Audio);
        else return E_NOINTERFACE;
        return S_OK;
    }
    HRESULT Open(LPCWSTR p) override {
        // The path and the call are recorded before the checks, so Count("Open") includes failed
        // attempts. A failed Open leaves the kit state and position as they were.
        path = p;
        g_state.calls.push_back("Open");
        auto it = g_state.files.find(path);
        if (it == g_state.files.end() || it->second.openFails) return E_FAIL;
        // A neverReady file still opens with S_OK; the caller can notice it only by asking
        // GetState.
        g_state.kitState = it->second.neverReady ? CSR_STATE_IDLE : CSR_STATE_PAUSED;
        g_state.position = 0;
        return S_OK;
    }
    LONG GetState() override { return g_state.kitState; }
    HRESULT Play() override {
        g_state.calls.push_back("Play");
        g_state.kitState = CSR_STATE_PLAYING;
        return S_OK;
    }
    HRESULT Pause() override {
        g_state.calls.push_back("Pause");
        // Only a playing file becomes paused; an idle one stays idle, though the call is recorded
        // either way.
        if (g_state.kitState == CSR_STATE_PLAYING) g_state.kitState = CSR_STATE_PAUSED;
        return S_OK;
    }
    LONG GetDuration() override {
        auto it = g_state.files.find(path);
        return it == g_state.files.end() ? -1 : it->second.durationMs;
    }
    LONG GetPosition() override {
        // Counts down one per call: with 10, ten calls answer -1 and the eleventh gives the
        // position.
        if (g_state.invalidPositions > 0) {
            --g_state.invalidPositions;
            return -1;
        }
        return g_state.position;
    }
    // The position is taken as given, with no clamping to the duration, and the play state does
    // not change.
    HRESULT Seek(LONG ms, LONG) override {
        g_state.calls.push_back("Seek " + std::to_string(ms));
        g_state.position = ms;
        return S_OK;
    }
};

struct Caps : Obj<ICSRCaps> {
    // A copy, so later changes to the file table do not alter caps already handed out.
    File file;
    explicit Caps(const File& f) : file(f) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    // Works in two steps: a null buffer asks for the type and the size in bytes, and a second call
    // with a buffer of at least that size gets the value. A missing field leaves all outputs
    // untouched.
    HRESULT GetField(LPCWSTR name, DWORD* type, void* buffer, DWORD* size) override {
        std::u16string n(name);
        if (n == u"mimetype") {
            if (file.mime.empty()) return CSR_E_NOFIELD;
            // Bytes including the terminator: "video/mpeg" has 10 characters, so (10 + 1) * 2 =
            // 22.
            const DWORD need = static_cast<DWORD>((file.mime.size() + 1) * 2);
            *type = CSR_FIELD_STRING;
            if (!buffer) {
                *size = need;
                return S_OK;
            }
            if (*size < need) return CSR_E_BUFFER;
            std::memcpy(buffer, file.mime.c_str(), need);
            *size = need;
            return S_OK;
        }
        int v;
        if (n == u"mpegversion") v = file.mpegVersion;
        else if (n == u"width") v = file.width;
        else if (n == u"height") v = file.height;
        else return CSR_E_NOFIELD;
        *type = CSR_FIELD_INT;
        // With bigFields a caller offering a 4-byte buffer gets CSR_E_BUFFER and never sees the
        // number.
        const DWORD need = file.bigFields ? 8 : 4;
        if (!buffer) {
            *size = need;
            return S_OK;
        }
        if (*size < need) return CSR_E_BUFFER;
        // Clears the upper half of an 8-byte field, since only four bytes are copied next.
        std::memset(buffer, 0, need);
        std::memcpy(buffer, &v, 4);
        *size = need;
        return S_OK;
    }
};

struct Stream : Obj<ICSRStream> {
    std::u16string* path;
    explicit Stream(std::u16string* p) : path(p) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT GetCaps(DWORD, ICSRCaps** caps) override {
        auto it = g_state.files.find(*path);
        // An unknown path shows up here, not in Inspector::Open, which accepts any path.
        if (it == g_state.files.end() || it->second.noCaps) return E_FAIL;
        *caps = new Caps(it->second);
        return S_OK;
    }
};

struct Inspector : Obj<ICSRInspector> {
    std::u16string path;
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!Same(iid, IID_ICSRStream)) return E_NOINTERFACE;
        *out = static_cast<ICSRStream*>(new Stream(&path));
        return S_OK;
    }
    HRESULT Open(LPCWSTR p, DWORD) override {
        path = p;
        return S_OK;
    }
    HRESULT Wait(DWORD, HANDLE done) override {
        // The inspection counts as finished at once: the event is set before Wait returns, so a
        // caller waiting on it goes straight on.
        if (done) SetEvent(done);
        return S_OK;
    }
};

struct Factory : Obj<ICSRMediaFactory> {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT FreeEvent(void* record) override {
        std::lock_guard lk(g_mu);
        auto* e = static_cast<CSRMediaEvent*>(record);
        // The pointer is looked up before it is used, so a foreign one is counted but never
        // dereferenced. Freeing the same record twice counts as foreign the second time.
        if (!g_events.erase(e)) {
            ++g_state.foreignEvents;
            return S_FALSE;
        }
        delete e;
        ++g_state.freedEvents;
        return S_OK;
    }
    HRESULT CreatePlayer(ICSRPlayer** player) override {
        *player = new Player;
        return S_OK;
    }
    HRESULT CreateInspector(ICSRInspector** inspector) override {
        *inspector = new Inspector;
        return S_OK;
    }
};

}  // namespace

// Leaves the kit state, the notify target, the video window and the count of live players alone,
// as well as records still in g_events.
void State::Reset() {
    files.clear();
    calls.clear();
    volumes.clear();
    position = 0;
    invalidPositions = 0;
    freedEvents = foreignEvents = 0;
    createFails = false;
}

int State::Count(const std::string& prefix) const {
    int n = 0;
    // rfind from position 0 can match only at the start, so "Seek" counts every seek and "Seek
    // 95000" those to that position.
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
}

State& Kit() { return g_state; }

HRESULT CreateMedia(ICSRMediaFactory** factory) {
    if (g_state.createFails) return E_FAIL;
    *factory = new Factory;
    return S_OK;
}

void PostEvent(std::uint32_t type, std::uint32_t value) {
    auto* e = new CSRMediaEvent{type, value};
    {
        // The record is registered before it is posted, so FreeEvent knows it however soon it
        // comes back. The lock ends before the post; from then on the receiver owns the record
        // until it calls FreeEvent.
        std::lock_guard lk(g_mu);
        g_events.insert(e);
    }
    ::PostMessageW(g_state.notify, g_state.notifyMsg, reinterpret_cast<WPARAM>(e), 0);
}

}  // namespace fakekit
