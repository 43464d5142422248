// Input calls: hot keys, synthesised keys, key state, cursors, and the global atom table.
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/process.h"
#include "platform/core/utf.h"
#include "platform/windowing/client.h"

using namespace wce::wm;
using namespace wce::wm::client;

namespace {

// Most calls here pack their arguments into a Writer in a fixed order and make one request;
// CallU32 reads a single number back and yields the caller's fallback when no reply comes. Cursor
// handles are plain numbers, not pointers: LoadAnimatedCursor files the frames in gAnimated under
// the handle it returns, and SetCursor looks them up there to send them along. gCursorMu guards
// both that map and gCursor.
std::uint32_t CallU32(std::uint16_t op, const Writer& w, std::uint32_t fallback = 0) {
    auto r = Call(op, w);
    std::uint32_t v = fallback;
    if (r) Reader(r->data(), r->size()).U32(&v);
    return v;
}

// Cursor handles: the standard ids (32512 arrow, 32514 wait), and animated cursors 0x20000 + n.
struct Animated {
    int frames = 0;
    int frameMs = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // every frame, ARGB, rows top first
};
std::mutex gCursorMu;
std::map<std::uintptr_t, Animated> gAnimated;
HCURSOR gCursor = nullptr;

}  // namespace

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
    Writer w;
    w.U32(H32(hwnd));
    w.I32(id);
    w.U32(modifiers);
    w.U32(vk);
    w.U32(1);
    // Zero means success, so the fallback must be an error code: without it a missing reply would
    // pass for a registered key.
    std::uint32_t err = CallU32(Op::HotKey, w, ERROR_NOT_READY);
    if (err) {
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    Writer w;
    w.U32(H32(hwnd));
    w.I32(id);
    w.U32(0);
    w.U32(0);
    // RegisterHotKey sends 1 in this last field; the 0 here is what marks the same request as a
    // removal.
    w.U32(0);
    std::uint32_t err = CallU32(Op::HotKey, w, ERROR_NOT_READY);
    if (err) {
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

// Synthesised keys take the same path as the unit's keys: through the server's input routing.
void keybd_event(BYTE vk, BYTE, DWORD flags, ULONG_PTR) {
    Writer w;
    w.U32((flags & KEYEVENTF_KEYUP) ? KeyUp : KeyDown);
    w.I32(0);
    w.I32(0);
    w.U32(vk);
    Call(Op::Input, w);
}


HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
    // Only integer ids packed into the pointer are accepted; a real string name gives null.
    if (!IS_INTRESOURCE(name)) return nullptr;
    auto id = reinterpret_cast<std::uintptr_t>(name);
    if (id != 32512 && id != 32514) return nullptr;
    return reinterpret_cast<HCURSOR>(id);
}

// The cursor's frames come from the resource module (a module without them gives no cursor).
HCURSOR LoadAnimatedCursor(HINSTANCE module, DWORD resourceId, int frames, int frameMs) {
    if (frames <= 0 || frames > 64 || frameMs <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    using FrameFn = const std::uint32_t* (*)(DWORD, int, int*, int*);
    auto frameFn = module ? reinterpret_cast<FrameFn>(GetProcAddress(module, "SpinresCursorFrame")) : nullptr;
    if (!frameFn) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    Animated a{frames, frameMs, 0, 0, {}};
    for (int i = 0; i < frames; ++i) {
        int w = 0, h = 0;
        const std::uint32_t* px = frameFn(resourceId, i, &w, &h);
        // Every frame must match the first one's size, because SetCursor sends one width and
        // height for the whole set. The limits cap a cursor at 64 frames of 64 x 64, or 262144
        // pixels.
        if (!px || w <= 0 || h <= 0 || w > 64 || h > 64 || (i > 0 && (w != a.width || h != a.height))) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        a.width = w;
        a.height = h;
        a.pixels.insert(a.pixels.end(), px, px + static_cast<std::size_t>(w) * h);
    }
    // The map is touched only once all frames are copied, so a load that fails midway leaves an
    // earlier cursor under this handle intact.
    std::lock_guard lk(gCursorMu);
    // Resource 101 (0x65) becomes handle 0x20065; loading it again replaces the stored frames
    // under the same handle.
    auto h = static_cast<std::uintptr_t>(0x20000 + (resourceId & 0xFFFF));
    gAnimated[h] = std::move(a);
    return reinterpret_cast<HCURSOR>(h);
}

HCURSOR SetCursor(HCURSOR cursor) {
    std::uint32_t frames = 0, ms = 0;
    HCURSOR old;
    Writer w;
    {
        // The lock lasts until the pixels are in the Writer, since anim points into the map and a
        // reload could replace them. The request itself goes out after it is released.
        std::lock_guard lk(gCursorMu);
        const Animated* anim = nullptr;
        auto it = gAnimated.find(reinterpret_cast<std::uintptr_t>(cursor));
        // Null and the standard ids are not in the map, so they go out with zero frames and no
        // pixel data.
        if (it != gAnimated.end()) {
            anim = &it->second;
            frames = static_cast<std::uint32_t>(anim->frames);
            ms = static_cast<std::uint32_t>(anim->frameMs);
        }
        old = gCursor;
        gCursor = cursor;
        w.U32(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(cursor)));
        w.U32(frames);
        w.U32(ms);
        if (anim) {
            // The frames travel with the cursor: width, height, then every frame's pixels.
            w.U32(static_cast<std::uint32_t>(anim->width));
            w.U32(static_cast<std::uint32_t>(anim->height));
            for (std::uint32_t p : anim->pixels) w.U32(p);
        }
    }
    Call(Op::SetCursor, w);
    return old;
}

HCURSOR GetCursor() {
    std::lock_guard lk(gCursorMu);
    return gCursor;
}

BOOL SetCursorPos(int, int) { return TRUE; }

BOOL GetCursorPos(LPPOINT pt) {
    if (!pt) return FALSE;
    DWORD p = GetMessagePos();
    // Each half is sign-extended, so 0xFFFB comes back as -5 rather than 65531.
    pt->x = static_cast<SHORT>(LOWORD(p));
    pt->y = static_cast<SHORT>(HIWORD(p));
    return TRUE;
}

int ShowCursor(BOOL show) { return show ? 0 : -1; }

BOOL MessageBeep(UINT) { return TRUE; }

// The op is 0 to add, 1 to delete and 2 to find. Failure reads differently for each: add and find
// return 0, while delete returns the atom itself, which is why both the length check and the
// fallback depend on op.
static ATOM AtomOp(std::uint32_t op, ATOM atom, LPCWSTR name) {
    Writer w;
    w.U32(op);
    w.U32(atom);
    std::u16string n = name ? std::u16string(name, wce::U16Len(name)) : std::u16string();
    if (n.size() > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return op == 1 ? atom : 0;
    }
    w.Text(n);
    return static_cast<ATOM>(CallU32(Op::Atom, w, op == 1 ? atom : 0));
}

ATOM GlobalAddAtomW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return AtomOp(0, 0, name);
}

ATOM GlobalDeleteAtom(ATOM atom) { return AtomOp(1, atom, nullptr); }

ATOM GlobalFindAtomW(LPCWSTR name) { return name ? AtomOp(2, 0, name) : 0; }
