// The window server's requests: each one parsed with every field checked, then carried out.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/post_quota.h"
#include "platform/windowing/marshal.h"
#include "platform/windowing/server/state.h"
#include "platform/windowing/winuser.h"

namespace wce::wm::server {

namespace {
// Carries out the window server's requests: Dispatch parses one request from a client's byte
// stream, changes the window tables and queues the answer. The functions above it are shared
// steps: Post, PostOne and Deliver bring messages to windows, SendState and Repaint keep the
// owning programs in step, and DestroyTree takes windows apart. Window rectangles are held in
// screen coordinates, so requests relative to a parent are converted on the way in and out. A
// request's fields must be read in order and to the end before anything is changed. A sent message
// is answered in two parts: Send records the waiting caller in sends_, and the receiver's Result
// completes it.
constexpr int kMaxSurfaceSide = 4096;
constexpr int kPopulateRead = 22;  // MADV_POPULATE_READ (Linux 5.14), named here for older headers

void OffsetRectBy(RECT& r, LONG dx, LONG dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// Bounds are strict, so each edge lies between -1048575 and 1048575, which leaves room to add
// parent offsets without overflowing a 32-bit LONG. An empty rectangle (right equal to left)
// passes; an inverted one such as left 10, right 5 does not.
bool SaneRect(const RECT& r) {
    const LONG lim = 1 << 20;
    return r.left > -lim && r.top > -lim && r.right < lim && r.bottom < lim && r.right >= r.left && r.bottom >= r.top;
}
}  // namespace

// The order of the fields is the wire format, shared by the single-window answer and the listing.
// Passing a known z saves a linear search of the sibling list; with kZUnknown the position is
// looked up, 0 being the front of the list. Texts longer than textMax are cut by UTF-16 units.
void Server::WriteInfo(Writer& w, const Window& win, std::uint32_t z, std::size_t textMax) {
    w.U32(win.hwnd);
    w.U32(win.parent);
    w.U32(win.owner);
    w.U32(win.style);
    w.U32(win.exStyle);
    w.Rect(win.rect);
    w.U32(win.pid);
    w.U32(win.tid);
    w.U32(win.id);
    w.U32(win.classStyle);
    if (z == kZUnknown) {
        auto& sib = const_cast<Server*>(this)->Siblings(win);
        z = static_cast<std::uint32_t>(std::find(sib.begin(), sib.end(), win.hwnd) - sib.begin());
    }
    w.U32(z);
    w.Text(win.cls.size() > textMax ? win.cls.substr(0, textMax) : win.cls);
    w.Text(win.title.size() > textMax ? win.title.substr(0, textMax) : win.title);
}

// Walks the tree depth first, each window before its children, and passes the loop index on as z
// so that WriteInfo needs no search. The count is raised through the pointer because the caller
// can't know the total until the recursion has ended. An unknown handle adds nothing to either the
// writer or the count.
void Server::ListInto(Writer& w, std::uint32_t hwnd, std::uint32_t z, std::uint32_t* count) {
    Window* win = Find(hwnd);
    if (!win) return;
    // Every window at once: the texts cut to a listing's length, so that the answer stays far
    // inside a client's output budget however many windows with long titles there are.
    WriteInfo(w, *win, z, kListText);
    ++*count;
    for (std::size_t i = 0; i < win->children.size(); ++i)
        ListInto(w, win->children[i], static_cast<std::uint32_t>(i), count);
}

// Builds one message record and hands it to the connection of the window's program. The sendId
// field has two meanings: for a send it is the key into sends_ that Result quotes back, for a post
// it is the quota entry plus one. An unknown window is dropped silently, so callers that hold a
// quota unit check the handle first.
void Server::Deliver(std::uint32_t hwnd, std::uint32_t kind, std::uint32_t msg, std::uint64_t wp, std::int64_t lp,
                     const Client* from, std::uint32_t sendId, std::uint32_t dataKind, std::uint64_t dwData,
                     const std::vector<std::uint8_t>* data) {
    Window* win = Find(hwnd);
    if (!win) return;
    static const std::u16string kNoPath;
    Writer w;
    w.U32(kind);
    w.U32(sendId);
    w.U32(hwnd);
    w.U32(msg);
    w.U64(wp);
    w.I64(dataKind == DataNone ? lp : 0);  // with data, lParam is rebuilt over the receiver's copy
    w.U32(from ? from->pid : 0);
    w.Text(from ? from->path : kNoPath);
    w.U32(dataKind);
    // What follows the kind depends on it: DataCopy writes dwData and then the bytes, DataOut
    // writes just the size of the sender's buffer, taken from dwData, and the other kinds with
    // data write the bytes alone. With DataNone nothing follows, and data may be null.
    if (dataKind == DataCopy) w.U64(dwData);
    if (dataKind == DataOut) w.U32(static_cast<std::uint32_t>(dwData));
    else if (dataKind != DataNone) w.Blob(data->data(), data->size());
    if (kind == DeliverPost) {
        // sendId carries the post-quota entry the message holds a unit of (+1; 0: none).
        const int charged = static_cast<int>(sendId) - 1;
        // When the post can't be queued, because the connection is gone or QueuePost turns it
        // down, the unit it holds is given back here. Without this the thread's quota would shrink
        // by one with each lost post until it took no more.
        auto it = clients_.find(win->client);
        if (it == clients_.end() || !QueuePost(*it->second, win->tid, w)) {
            if (charged >= 0) kernel::UnchargePost(charged);
        }
        return;
    }
    Queue(win->client, Op::Deliver, 0, w);
}

// A post holds a unit of its receiving thread's quota: the one its poster took when that is the
// thread's entry, else one the server takes now (for input, notices, broadcasts and posters that
// found no entry). Returns the entry (-1: the thread has none), or false when the queue is full.
bool Server::ChargeFor(Window& win, std::uint32_t claimed, int* charged) {
    *charged = -1;
    // The claim is the entry's index plus one, so that 0 can mean no claim and entry 0 arrives as
    // 1. It counts only if that entry belongs to this window's thread.
    if (claimed && kernel::PostQueueIs(static_cast<int>(claimed) - 1, win.pid, win.tid)) {
        *charged = static_cast<int>(claimed) - 1;
        return true;
    }
    // The entry is remembered in the window to save the search, but it is compared with the pid
    // and tid on each use, as an entry can have passed to another thread since. A mismatch leads
    // to a new search, whose result, -1 included, replaces the old one.
    if (win.quota < 0 || !kernel::PostQueueIs(win.quota, win.pid, win.tid))
        win.quota = kernel::FindPostQueue(win.pid, win.tid);
    // A thread without an entry has no limit to apply: the post goes ahead with charged left at
    // -1, and nothing is given back later.
    if (win.quota < 0) return true;
    if (!kernel::ChargePost(win.quota, kPostQuota)) return false;
    *charged = win.quota;
    return true;
}

// Charges the receiving thread first and delivers second, so that a full queue stops the post
// before a record is built. The handover to Deliver adds one to the entry: -1 (uncharged) becomes
// 0, and entry 0 becomes 1.
void Server::PostOne(Window& win, std::uint32_t msg, std::uint64_t wp, std::int64_t lp, const Client* from,
                     std::uint32_t claimed) {
    static std::uint64_t lastLog = 0;
    static std::uint32_t skipped = 0;
    int charged = -1;
    if (!ChargeFor(win, claimed, &charged)) {
        Log(&lastLog, &skipped, "winserver: post 0x%x from pid %u to window %x dropped: its thread's queue is full",
            msg, from ? from->pid : 0, win.hwnd);
        return;
    }
    Deliver(win.hwnd, DeliverPost, msg, wp, lp, from, static_cast<std::uint32_t>(charged + 1));
}

// A broadcast goes to the top-level windows alone, each charged on its own with no claim, since
// one claimed unit can't pay for several threads. The loop runs over a copy of top_, so a change
// to the list on the way can't invalidate the iteration.
void Server::Post(std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wp, std::int64_t lp, const Client* from,
                  std::uint32_t claimed) {
    if (hwnd == kBroadcast) {
        for (std::uint32_t h : std::vector<std::uint32_t>(top_))
            if (Window* w = Find(h)) PostOne(*w, msg, wp, lp, from, 0);
    } else if (Window* w = Find(hwnd)) {
        PostOne(*w, msg, wp, lp, from, claimed);
    } else {
        // The unit the poster took for the window's thread goes back.
        if (claimed) kernel::UnchargePost(static_cast<int>(claimed) - 1);
        static std::uint64_t lastLog = 0;
        static std::uint32_t skipped = 0;
        std::uint64_t now = NowMs();
        // At most one line is printed in 250 ms; drops in between are counted and the count goes
        // out with the next line. A program posting in a loop to a dead window therefore can't
        // flood the log.
        if (!lastLog || now - lastLog >= 250) {
            std::fprintf(stderr, "winserver: post 0x%x from pid %u to window %x dropped: no such window (%u more not shown)\n",
                         msg, from ? from->pid : 0, hwnd, skipped);
            lastLog = now;
            skipped = 0;
        } else {
            ++skipped;
        }
    }
}

// Final is asked before displayOn_ is tested, so it runs with the display off as well. The black
// frame is allocated at the first need and kept, so the pointer returned for it stays good from
// one call to the next.
const std::uint16_t* Server::ShownFrame(RECT* changed) {
    const std::uint16_t* frame = compositor_.Final(changed);
    if (displayOn_) return frame;
    if (black_.empty()) black_.assign(display::kScreenPixels, 0);  // the display is off: it shows black
    return black_.data();
}

// Tells the window's own program what the server now holds for it. The rectangle is in screen
// coordinates and the field order is the wire format.
void Server::SendState(const Window& win) {
    Writer w;
    w.U32(win.hwnd);
    w.U32(win.style);
    w.U32(win.exStyle);
    w.Rect(win.rect);
    w.U32(win.id);
    w.U32(win.parent);
    Queue(win.client, Op::State, 0, w);
}

// Descendants are included because their rectangles are in screen coordinates too: moving a parent
// by 10 moves each of them by 10. Each state goes to the connection of the window it describes,
// which for a child of another program isn't its parent's.
void Server::SendStateTree(const Window& w) {
    SendState(w);
    for (std::uint32_t c : w.children)
        if (Window* cw = Find(c)) SendStateTree(*cw);
}

// A null rc asks for the whole window. The record has a fixed layout, so the flag says 0 and an
// empty rectangle still fills the place. Callers give rc relative to the window, not to the
// screen.
void Server::Repaint(std::uint32_t hwnd, const RECT* rc) {
    Window* win = Find(hwnd);
    if (!win) return;
    Writer w;
    w.U32(hwnd);
    w.U32(rc ? 1 : 0);
    w.Rect(rc ? *rc : RECT{});
    w.U32(1);
    Queue(win->client, Op::Repaint, 0, w);
}

// Removes a window with its descendants and the windows it owns; returns every handle removed,
// parents before their children. Programs other than the window's own learn of theirs through Gone.
std::vector<std::uint32_t> Server::DestroyTree(std::uint32_t hwnd) {
    // The tree is gathered completely before anything is removed, with an explicit stack in place
    // of recursion. Children are pushed back to front so that they come off front to back, and
    // owned windows, pushed after them, come off first.
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> stack{hwnd};
    while (!stack.empty()) {
        std::uint32_t h = stack.back();
        stack.pop_back();
        Window* w = Find(h);
        // A window can be reached by two ways, as a descendant and as an owned window; the search
        // of order keeps it from being listed and freed twice.
        if (!w || std::find(order.begin(), order.end(), h) != order.end()) continue;
        order.push_back(h);
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
        for (auto& [oh, ow] : windows_)
            if (ow->owner == h) stack.push_back(oh);
    }
    Window* root = Find(hwnd);
    int rootClient = root ? root->client : 0;
    // What a visible child covered of its parent is painted again by the parent.
    std::uint32_t uncovered = 0;
    // Worked out now because both rectangles are needed and the root will be gone later. It is
    // relative to the parent: a child at left 50 in a parent at left 20 gives 30.
    RECT rel{};
    if (root && root->parent && Visible(*root))
        if (Window* p = Find(root->parent)) {
            uncovered = p->hwnd;
            rel = RECT{root->rect.left - p->rect.left, root->rect.top - p->rect.top, root->rect.right - p->rect.left,
                       root->rect.bottom - p->rect.top};
        }
    bool wasForeground = false;
    // The first pass damages the screen and unlinks while the windows still exist in the table;
    // the second pass frees them. Merging the two would let a parent disappear before its children
    // have been dealt with.
    for (std::uint32_t h : order) {
        Window* w = Find(h);
        if (!w) continue;
        if ((w->style & WS_VISIBLE)) DamageWindow(*w);
        auto& sib = Siblings(*w);
        sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
        if (foreground_ == h) wasForeground = true;
        Forget(h);
        if (w->client != rootClient) {
            Writer g;
            g.U32(h);
            Queue(w->client, Op::Gone, 0, g);
        }
    }
    for (std::uint32_t h : order) {
        auto it = windows_.find(h);
        if (it == windows_.end()) continue;
        // The mapping and the descriptor belong to the window and go with it. Windows that never
        // received a surface, children among them, have no pixels and skip this.
        if (it->second->surface.pixels) {
            ::munmap(it->second->surface.pixels, it->second->surface.bytes);
            ::close(it->second->surface.fd);
        }
        if (auto owner = clients_.find(it->second->client); owner != clients_.end() && owner->second->windows)
            --owner->second->windows;
        // Counted against its program also when its connection is already gone.
        if (auto g = windowsByGroup_.find(it->second->group); g != windowsByGroup_.end() && --g->second == 0)
            windowsByGroup_.erase(g);
        windows_.erase(it);
        ++freedWindows_;
    }
    // This waits until the removed windows are out of the table, so that none of them can be
    // picked as the next foreground window. The parent's repaint comes after that for the same
    // reason: the uncovered area is then really uncovered.
    if (wasForeground) ActivateNext(0);
    if (uncovered) Repaint(uncovered, &rel);
    return order;
}

// Returns false for a request that is malformed or not permitted in its form, and true for one
// that was handled, even if the answer reports a failure such as an unknown window. Each case
// checks AtEnd so that surplus bytes count as malformed. The order of out's fields in each case is
// the answer's wire format.
bool Server::Dispatch(Client& c, std::uint16_t type, std::uint32_t seq, Reader& r) {
    Writer out;
    // Queues out as it stands at that moment, tagged with the request's seq so that the caller can
    // match it. It must run once, after the last field is written; one-way requests don't call it.
    auto reply = [&]() { Queue(c.id, Op::Reply, seq, out); };
    switch (type) {
        case Op::Hello: {
            std::uint32_t pid;
            std::uint64_t start;
            // The hello flag makes a second greeting on the same connection a malformed request,
            // so the identity is settled once.
            if (!r.U32(&pid) || !r.U64(&start) || !r.AtEnd() || c.hello) return false;
            if (pid != c.pid) return false;  // a program claiming another's identity is dropped
            c.hello = true;
            out.U32(1);
            reply();
            return true;
        }
        case Op::Create: {
            std::uint32_t parent, owner, style, exStyle, id, classStyle, tid;
            RECT rc;
            std::u16string cls, title;
            if (!r.U32(&parent) || !r.U32(&owner) || !r.U32(&style) || !r.U32(&exStyle) || !r.Rect(&rc) ||
                !r.U32(&id) || !r.U32(&classStyle) || !r.U32(&tid) || !r.Text(&cls) || !r.Text(&title) || !r.AtEnd())
                return false;
            // A negative size is an empty window, as on the device.
            rc.right = std::max(rc.left, rc.right);
            // This has to come before SaneRect, which turns down inverted rectangles: left 10 with
            // right 5 becomes an empty window at 10 instead of a failed request.
            rc.bottom = std::max(rc.top, rc.bottom);
            Window* p = parent ? Find(parent) : nullptr;
            std::uint32_t hwnd = 0;
            // A program's windows (all its processes' together), and all windows together, are
            // bounded (each holds its title).
            std::uint32_t& programWindows = windowsByGroup_[c.group];
            const bool room = programWindows < kMaxWindowsPerProgram && windows_.size() < kMaxWindows;
            if (!room) {
                static std::uint64_t lastLog = 0;
                static std::uint32_t skipped = 0;
                Log(&lastLog, &skipped, "winserver: pid %u may make no more windows (%u of its program's, %zu in all)",
                    c.pid, programWindows, windows_.size());
            }
            // A named parent must exist, while a parent of 0 is fine. The rectangle is tested as
            // sent, before the parent's offset is added.
            if (room && (!parent || p) && nextHwnd_ < kWindowLimit && SaneRect(rc)) {
                auto w = std::make_unique<Window>();
                w->hwnd = hwnd = nextHwnd_;
                // Steps of 4 leave the low bits of a handle free; SetForeground uses bit 0 of its
                // argument as a flag.
                nextHwnd_ += 4;
                w->style = style;
                w->exStyle = exStyle;
                w->id = id;
                w->classStyle = classStyle;
                w->client = c.id;
                w->group = c.group;
                w->pid = c.pid;
                w->tid = tid;
                w->cls = std::move(cls);
                w->title = std::move(title);
                if (rc.right < rc.left) rc.right = rc.left;
                if (rc.bottom < rc.top) rc.bottom = rc.top;
                // A child's rectangle arrives relative to its parent and is stored in screen
                // coordinates: (5,5,25,15) in a parent at (100,50) becomes (105,55,125,65). It
                // goes to the front of the list, which makes it the topmost of its siblings.
                if ((style & WS_CHILD) && p) {
                    w->parent = parent;
                    OffsetRectBy(rc, p->rect.left, p->rect.top);
                    p->children.insert(p->children.begin(), hwnd);
                } else {
                    // A pop-up's "parent" is its owner: the top-level window above the one named.
                    Window* o = p ? TopOf(parent) : (owner ? TopOf(owner) : nullptr);
                    w->owner = o ? o->hwnd : 0;
                    // A window without a parent must not carry WS_CHILD, or its style and its
                    // place in top_ would disagree. This also covers a child style sent with
                    // parent 0.
                    w->style &= ~static_cast<std::uint32_t>(WS_CHILD);
                }
                w->rect = rc;
                // Taken before the move below, which leaves w empty; from there on the window is
                // reached through ref.
                Window& ref = *w;
                windows_[hwnd] = std::move(w);
                ++c.windows;
                ++programWindows;
                if (ref.parent) {
                    // The owner of a top-level window works out its paint clip itself while every
                    // child of it is its own: told when another program's window becomes one.
                    if (!p->parent && p->pid != c.pid) {
                        Writer notice;
                        notice.U32(p->hwnd);
                        Queue(p->client, Op::ForeignChild, 0, notice);
                    }
                } else {
                    // The window has to be in the list before Restack puts it in its place
                    // relative to the others.
                    top_.insert(top_.begin(), hwnd);
                    Restack(ref, 0);
                }
                out.U32(hwnd);
                out.U32(ref.parent);
                out.U32(ref.owner);
                out.Rect(ref.rect);
            } else {
                // A failed creation answers with the same four fields as a successful one, so the
                // caller parses one layout and recognises failure by the handle 0.
                out.U32(0);
                out.U32(room ? 0u : static_cast<std::uint32_t>(ERROR_NO_MORE_USER_HANDLES));  // why, in the parent's place
                out.U32(0);
                out.Rect(RECT{});
            }
            reply();
            return true;
        }
        case Op::Destroy: {
            std::uint32_t hwnd;
            if (!r.U32(&hwnd) || !r.AtEnd()) return false;
            Window* w = Find(hwnd);
            std::vector<std::uint32_t> gone;
            // A window of another program is left alone, and the answer is then an empty list, the
            // same as for an unknown handle. The handles come with parents before children,
            // including the owned windows that went along.
            if (w && w->client == c.id) gone = DestroyTree(hwnd);
            out.U32(static_cast<std::uint32_t>(gone.size()));
            for (auto h : gone) out.U32(h);
            reply();
            return true;
        }
        case Op::SetPos: {
            std::uint32_t hwnd, after, flags;
            std::int32_t x, y, cx, cy;
            if (!r.U32(&hwnd) || !r.U32(&after) || !r.I32(&x) || !r.I32(&y) || !r.I32(&cx) || !r.I32(&cy) ||
                !r.U32(&flags) || !r.AtEnd())
                return false;
            Window* w = Find(hwnd);
            // The values 0, 1, 0xFFFFFFFF and 0xFFFFFFFE are the special positions top, bottom,
            // topmost and not topmost; anything else must be an existing window. With SWP_NOZORDER
            // the field isn't looked at. The test stands before the first change, so a refused
            // request leaves the window as it was.
            if (!w || (!(flags & SWP_NOZORDER) && after > 1 && after < 0xFFFFFFFE && !Find(after))) {
                out.U32(0);
                reply();
                return true;
            }
            // The old rectangle and visibility are kept because the later steps compare with them:
            // what to damage, whether to repaint and which part of the parent was uncovered. The
            // window is damaged here at its old place and again further down at the new one.
            RECT oldRect = w->rect;
            bool wasVisible = Visible(*w);
            Window* top = TopOf(hwnd);
            if (wasVisible && top) DamageWindow(*w);
            if (!(flags & SWP_NOMOVE)) {
                Window* p = w->parent ? Find(w->parent) : nullptr;
                // The sum is made in 64 bits because x can be any 32-bit value. A target outside
                // plus or minus 1048576 skips the move, while the rest of the request is still
                // carried out. MoveBy takes a distance, hence the subtraction of the current
                // corner.
                const std::int64_t nx = std::int64_t{x} + (p ? p->rect.left : 0), ny = std::int64_t{y} + (p ? p->rect.top : 0);
                if (nx > -(1 << 20) && nx < (1 << 20) && ny > -(1 << 20) && ny < (1 << 20))
                    MoveBy(*w, static_cast<int>(nx - w->rect.left), static_cast<int>(ny - w->rect.top));
            }
            bool sized = false;
            // A negative or huge size is ignored and sized stays false. It also stays false when
            // the size is the one the window already has, so no WM_SIZE or repaint follows from
            // it.
            if (!(flags & SWP_NOSIZE) && cx >= 0 && cy >= 0 && cx < (1 << 20) && cy < (1 << 20)) {
                sized = cx != w->rect.right - w->rect.left || cy != w->rect.bottom - w->rect.top;
                w->rect.right = w->rect.left + cx;
                w->rect.bottom = w->rect.top + cy;
            }
            if (!(flags & SWP_NOZORDER)) {
                if (!w->parent && after == 0xFFFFFFFF) w->exStyle |= WS_EX_TOPMOST;
                if (!w->parent && after == 0xFFFFFFFE) w->exStyle &= ~static_cast<std::uint32_t>(WS_EX_TOPMOST);
                if (after == 1 && !w->parent) w->exStyle &= ~static_cast<std::uint32_t>(WS_EX_TOPMOST);
                // The topmost changes are done through exStyle above, so for Restack both special
                // values become 0. Placing a window after itself means nothing and is treated as 0
                // too; 1 is passed on.
                std::uint32_t a = after >= 0xFFFFFFFE ? 0 : after;
                if (a == hwnd) a = 0;
                Restack(*w, a);
            }
            bool shown = false;
            if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
                w->style |= WS_VISIBLE;
                shown = true;
            }
            if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) w->style &= ~static_cast<std::uint32_t>(WS_VISIBLE);
            bool nowVisible = Visible(*w);
            if (nowVisible) DamageWindow(*w);
            // The programs get the new geometry before the size notice and the repaint below, so
            // that they handle those with the state already up to date.
            SendStateTree(*w);
            if (sized) {
                // The lParam of WM_SIZE packs width in the low and height in the high 16 bits: 240
                // by 320 gives 0x014000F0. Going through an unsigned 32-bit value keeps a large
                // height from turning the result negative.
                std::int64_t size = static_cast<std::int64_t>(
                    static_cast<std::uint32_t>(((w->rect.right - w->rect.left) & 0xFFFF) |
                                               (((w->rect.bottom - w->rect.top) & 0xFFFF) << 16)));
                Notify(hwnd, WM_SIZE, SIZE_RESTORED, size);
            }
            // A top-level window that merely moved needs no repaint, since its surface moves with
            // it. A child has no surface of its own and draws into that of its top-level window,
            // so a move alone makes it paint again.
            if (nowVisible && (sized || shown || (w->parent && (oldRect.left != w->rect.left || oldRect.top != w->rect.top))))
                Repaint(hwnd, nullptr);
            // The parent repaints where the child was, from the old rectangle converted to the
            // parent's coordinates. It is needed when the child moved, changed size or is no
            // longer visible.
            if (w->parent && wasVisible && (oldRect.left != w->rect.left || oldRect.top != w->rect.top || sized || !nowVisible)) {
                Window* p = Find(w->parent);
                RECT rel = RECT{oldRect.left - p->rect.left, oldRect.top - p->rect.top, oldRect.right - p->rect.left,
                                oldRect.bottom - p->rect.top};
                Repaint(p->hwnd, &rel);
            }
            // Activation concerns top-level windows only. Hiding the foreground window passes the
            // activation on; a visible one is activated if its order was being set or it has just
            // been shown, unless SWP_NOACTIVATE is given.
            if (!w->parent) {
                if (!nowVisible && foreground_ == hwnd) ActivateNext(hwnd);
                else if (nowVisible && !(flags & SWP_NOACTIVATE) && (!(flags & SWP_NOZORDER) || shown) && CanActivate(*w))
                    Activate(hwnd, WA_ACTIVE, false);
            }
            out.U32(1);
            reply();
            return true;
        }
        case Op::Show: {
            std::uint32_t hwnd, show, activate;
            if (!r.U32(&hwnd) || !r.U32(&show) || !r.U32(&activate) || !r.AtEnd()) return false;
            Window* w = Find(hwnd);
            if (!w) {
                out.U32(0xFFFFFFFF);
                reply();
                return true;
            }
            bool was = (w->style & WS_VISIBLE) != 0;
            // The answer is the earlier visibility, so it is written before the style changes,
            // though it is queued after the notices. An unknown window gets 0xFFFFFFFF, which
            // can't be taken for either state.
            out.U32(was ? 1 : 0);
            if (was != (show != 0)) {
                // Visible is asked while the old style still holds, to damage the area a window
                // leaves, and asked again after the change for the area it takes up. Of the two
                // calls, hiding uses this one and showing the next.
                if (was && Visible(*w)) DamageWindow(*w);
                if (show) w->style |= WS_VISIBLE;
                else w->style &= ~static_cast<std::uint32_t>(WS_VISIBLE);
                if (Visible(*w)) DamageWindow(*w);
                SendState(*w);
                Notify(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
                if (show) Repaint(hwnd, nullptr);
                if (w->parent) {
                    Window* p = Find(w->parent);
                    RECT rel = RECT{w->rect.left - p->rect.left, w->rect.top - p->rect.top, w->rect.right - p->rect.left,
                                    w->rect.bottom - p->rect.top};
                    if (!show) Repaint(p->hwnd, &rel);
                } else if (!show && foreground_ == hwnd) {
                    ActivateNext(hwnd);
                }
            }
            // Outside the test for a change on purpose of effect: showing a window that is already
            // visible still brings it forward when activation is asked for.
            if (show && activate && !w->parent && CanActivate(*w)) Activate(hwnd, WA_ACTIVE);
            reply();
            return true;
        }
        case Op::SetLong: {
            std::uint32_t hwnd, value;
            std::int32_t index;
            if (!r.U32(&hwnd) || !r.I32(&index) || !r.U32(&value) || !r.AtEnd()) return false;
            Window* w = Find(hwnd);
            if (!w || (index != GWL_STYLE && index != GWL_EXSTYLE && index != GWL_ID)) {
                out.U32(0);
                out.U32(0);
                reply();
                return true;
            }
            std::uint32_t* field = index == GWL_STYLE ? &w->style : index == GWL_EXSTYLE ? &w->exStyle : &w->id;
            std::uint32_t old = *field;
            // WS_CHILD is kept as it was, whatever the caller sends, because it has to agree with
            // the window's place in the tree. The old value in the answer is the one before the
            // change.
            if (index == GWL_STYLE) value = (value & ~static_cast<std::uint32_t>(WS_CHILD)) | (old & WS_CHILD);
            *field = value;
            if (index == GWL_STYLE && ((old ^ value) & WS_VISIBLE)) DamageWindow(*w);
            SendState(*w);
            out.U32(1);
            out.U32(old);
            reply();
            return true;
        }
        case Op::SetText: {
            std::uint32_t hwnd;
            std::u16string text;
            if (!r.U32(&hwnd) || !r.Text(&text) || !r.AtEnd()) return false;
            Window* w = Find(hwnd);
            if (w) w->title = std::move(text);
            out.U32(w ? 1 : 0);
            reply();
            return true;
        }
        case Op::Info: {
            std::uint32_t hwnd;
            if (!r.U32(&hwnd) || !r.AtEnd()) return false;
            Window* w = Find(hwnd);
            out.U32(w ? 1 : 0);
            if (w) WriteInfo(out, *w);
            reply();
            return true;
        }
        case Op::Find: {
            std::uint32_t parent, after, hasClass, hasTitle;
            std::u16string cls, title;
            if (!r.U32(&parent) || !r.U32(&after) || !r.U32(&hasClass) || !r.Text(&cls) || !r.U32(&hasTitle) ||
                !r.Text(&title) || !r.AtEnd())
                return false;
            out.U32(FindWindowFn(parent, after, hasClass ? &cls : nullptr, hasTitle ? &title : nullptr));
            reply();
            return true;
        }
        case Op::Enum: {
            std::uint32_t parent;
            if (!r.U32(&parent) || !r.AtEnd()) return false;
            std::vector<std::uint32_t> list;
            // A parent of 0 lists the top-level windows, front first. An unknown parent gives a
            // count of 0, as does a window without children.
            if (!parent) list = top_;
            else if (Window* p = Find(parent)) list = p->children;
            out.U32(static_cast<std::uint32_t>(list.size()));
            for (auto h : list) out.U32(h);
            reply();
            return true;
        }
        case Op::Related: {
            std::uint32_t hwnd, cmd;
            if (!r.U32(&hwnd) || !r.U32(&cmd) || !r.AtEnd()) return false;
            out.U32(RelatedFn(hwnd, cmd));
            reply();
            return true;
        }
        case Op::FromPoint: {
            std::int32_t x, y;
            if (!r.I32(&x) || !r.I32(&y) || !r.AtEnd()) return false;
            out.U32(HitTest(x, y));
            reply();
            return true;
        }
        case Op::SetForeground: {
            std::uint32_t hwnd;
            if (!r.U32(&hwnd) || !r.AtEnd()) return false;
            // Bit 0 asks for the window's last active pop-up in place of the window itself. The
            // pop-up is taken only if it still exists, is still owned by this window, is visible
            // and can be activated; otherwise the window named is used.
            bool popup = hwnd & 1;
            Window* top = TopOf(hwnd & ~1u);
            if (top && popup && top->lastPopup) {
                Window* p = Find(top->lastPopup);
                if (p && p->owner == top->hwnd && (p->style & WS_VISIBLE) && CanActivate(*p)) top = p;
            }
            bool ok = top && CanActivate(*top);
            if (ok) Activate(top->hwnd, WA_ACTIVE);
            out.U32(ok ? 1 : 0);
            reply();
            return true;
        }
        case Op::GetState: {
            if (!r.AtEnd()) return false;
            out.U32(foreground_);
            out.U32(focus_);
            out.U32(capture_);
            out.I32(cursorPos_.x);
            out.I32(cursorPos_.y);
            reply();
            return true;
        }
        case Op::SetFocus: {
            std::uint32_t hwnd;
            if (!r.U32(&hwnd) || !r.AtEnd()) return false;
            std::uint32_t prev = focus_;
            bool ok = SetFocusTo(hwnd);
            out.U32(ok ? 1 : 0);
            out.U32(prev);
            reply();
            return true;
        }
        case Op::SetCapture: {
            std::uint32_t hwnd;
            if (!r.U32(&hwnd) || !r.AtEnd()) return false;
            std::uint32_t prev = capture_;
            // A handle of 0 releases the capture, and an unknown one leaves it where it is. The
            // former holder is told when it loses the capture, with the new holder in lParam;
            // setting the same window again tells no one.
            if (!hwnd || Find(hwnd)) capture_ = hwnd;
            if (prev && prev != capture_ && Find(prev)) Notify(prev, WM_CAPTURECHANGED, 0, capture_);
            out.U32(prev);
            reply();
            return true;
        }
        case Op::Enable: {
            std::uint32_t hwnd, enable;
            if (!r.U32(&hwnd) || !r.U32(&enable) || !r.AtEnd()) return false;
            Window* w = Find(hwnd);
            if (!w) {
                out.U32(0xFFFFFFFF);
            } else {
                bool wasDisabled = (w->style & WS_DISABLED) != 0;
                out.U32(wasDisabled ? 1 : 0);
                // True exactly when something changes: disabled and asked to enable, or enabled
                // and asked to disable. Repeating the present state therefore sends no WM_ENABLE.
                if (wasDisabled == (enable != 0)) {
                    if (enable) w->style &= ~static_cast<std::uint32_t>(WS_DISABLED);
                    else w->style |= WS_DISABLED;
                    SendState(*w);
                    Notify(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
                    // A window being disabled (an owner under a modal box) gives up the capture
                    // it or a child of it holds, as the cancel-mode handling does: the touches go
                    // to the window under them again.
                    if (!enable && capture_) {
                        // Climbs from the capture holder through its parents until it meets the
                        // window being disabled or runs out of parents. A holder outside that
                        // window's tree leaves c null and keeps the capture.
                        Window* c = Find(capture_);
                        while (c && c->hwnd != hwnd) c = c->parent ? Find(c->parent) : nullptr;
                        if (c) {
                            const std::uint32_t prev = capture_;
                            capture_ = 0;
                            Notify(prev, WM_CAPTURECHANGED, 0, 0);
                        }
                    }
                }
            }
            reply();
            return true;
        }
        case Op::SetRegion: {
            std::uint32_t hwnd, n;
            // The count is bounded before the vector is sized by it, so a large number in a short
            // request can't claim memory. Each rectangle must be sane, or the whole request is
            // malformed.
            if (!r.U32(&hwnd) || !r.U32(&n) || n > kMaxRegionRects) return false;
            std::vector<RECT> rects(n);
            for (auto& rc : rects)
                if (!r.Rect(&rc) || !SaneRect(rc)) return false;
            if (!r.AtEnd()) return false;
            Window* w = Find(hwnd);
            if (w) {
                // Damaged once with the old region and once with the new, since the region decides
                // which screen area the window covers; either one alone would leave pixels of the
                // other shape behind.
                if (Visible(*w)) DamageWindow(*w);
                w->hasRegion = n != 0 || false;
                w->region = std::move(rects);
                if (Visible(*w)) DamageWindow(*w);
            }
            out.U32(w ? 1 : 0);
            reply();
            return true;
        }
        case Op::SetSurface: {
            std::uint32_t hwnd;
            std::int32_t width, height;
            if (!r.U32(&hwnd) || !r.I32(&width) || !r.I32(&height) || !r.AtEnd() || c.fds.empty()) return false;
            // The descriptor is off the client's queue from here on, so each path must either
            // store it in the window's surface or close it, as the end of the case does when ok is
            // false.
            int fd = c.fds.front();
            c.fds.pop_front();
            Window* w = Find(hwnd);
            bool ok = false;
            // Two bytes per pixel: 240 by 320 gives 153600. Negative sides count as 0, and the
            // result is used only after the sides have been tested below.
            std::size_t bytes = static_cast<std::size_t>(std::max(0, width)) * static_cast<std::size_t>(std::max(0, height)) * 2;
            struct stat st {};
            // The shrink seal guarantees that the memory can't be cut short while it is mapped
            // here; reading past the end of a shortened file would end the server with SIGBUS. The
            // call gives -1 for a file without sealing, and -1 has every bit set, so the test for
            // seals >= 0 below is needed beside the mask.
            int seals = ::fcntl(fd, F_GET_SEALS);
            const int need = F_SEAL_SHRINK | F_SEAL_SEAL;
            // Surfaces belong to top-level windows of the calling program. The order matters: the
            // side limit of 4096 is tested before bytes is compared, so at most 32 MiB is mapped.
            // The file may be larger than the pixels need.
            if (w && w->client == c.id && !w->parent && width > 0 && height > 0 && width <= kMaxSurfaceSide &&
                height <= kMaxSurfaceSide && seals >= 0 && (seals & need) == need && ::fstat(fd, &st) == 0 &&
                static_cast<std::size_t>(st.st_size) >= bytes) {
                void* p = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
                if (p != MAP_FAILED) {
                    // The old surface is released only now that the new mapping has succeeded, so
                    // a failed request leaves the window showing what it had.
                    if (w->surface.pixels) {
                        ::munmap(w->surface.pixels, w->surface.bytes);
                        ::close(w->surface.fd);
                    }
                    w->surface = Surface{fd, static_cast<std::uint16_t*>(p), width, height, bytes};
                    ok = true;
                    // The rows the window covers on the screen are mapped now, while its program
                    // still draws: a page first read during a composition is the slow part of a
                    // window's first showing. Only a surface of the screen's width and only its
                    // rows on the screen (what a composition reads anyway); failures are ignored.
                    const LONG rows = std::clamp<LONG>(w->rect.bottom - w->rect.top, 0,
                                                       std::min<LONG>(height, display::kScreenHeight));
                    if (rows > 0 && width <= display::kScreenWidth)
                        ::madvise(p, static_cast<std::size_t>(rows) * static_cast<std::size_t>(width) * 2, kPopulateRead);
                    if (Visible(*w)) DamageWindow(*w);
                }
            }
            if (!ok) ::close(fd);
            out.U32(ok ? 1 : 0);
            reply();
            return true;
        }
        case Op::Damage: {
            std::uint32_t hwnd;
            RECT rc;
            if (!r.U32(&hwnd) || !r.Rect(&rc) || !r.AtEnd()) return false;
            Window* w = Find(hwnd);
            if (w && !w->parent && Visible(*w)) {
                // Damage outside the window is cut off anyway: the coordinates are bounded first.
                auto bound = [](LONG v) { return std::clamp<LONG>(v, -(1 << 24), 1 << 24); };
                // The sent rectangle is relative to the window and is moved to the screen here.
                // Limited to plus or minus 16777216 first, it can take the window's offset without
                // overflowing a 32-bit LONG.
                RECT s{bound(rc.left) + w->rect.left, bound(rc.top) + w->rect.top, bound(rc.right) + w->rect.left,
                       bound(rc.bottom) + w->rect.top};
                Damage(Intersect(s, w->rect));
                Flush();
            }
            out.U32(w ? 1 : 0);
            reply();
            return true;
        }
        case Op::PaintGeom: {
            std::uint32_t hwnd;
            if (!r.U32(&hwnd) || !r.AtEnd()) return false;
            Window* w = Find(hwnd);
            Window* top = TopOf(hwnd);
            out.U32(w ? 1 : 0);
            if (w) {
                // The answer is in the coordinates of the top-level window's surface, which is
                // where a child draws: a child at (10,60) under a top-level window at (0,24) gets
                // the offset (10,36), and each clip rectangle is shifted the same way.
                auto clip = PaintClip(*w);
                out.U32(top->hwnd);
                out.I32(w->rect.left - top->rect.left);
                out.I32(w->rect.top - top->rect.top);
                out.U32(static_cast<std::uint32_t>(clip.size()));
                for (RECT rc : clip) {
                    OffsetRectBy(rc, -top->rect.left, -top->rect.top);
                    out.Rect(rc);
                }
            }
            reply();
            return true;
        }
        case Op::Post: {  // one-way: no reply
            std::uint32_t hwnd, msg, claimed;
            std::uint64_t wp;
            std::int64_t lp;
            if (!r.U32(&hwnd) || !r.U32(&msg) || !r.U64(&wp) || !r.I64(&lp) || !r.U32(&claimed) || !r.AtEnd())
                return false;
            if (CrossCarry(msg, wp, lp) != Carry::Value) {
                // An address means nothing in another program: such a message is never posted.
                std::fprintf(stderr, "winserver: post 0x%x with an address from pid %u refused\n", msg, c.pid);
                return true;
            }
            Post(hwnd, msg, wp, lp, &c, claimed);
            return true;
        }
        case Op::Notice: {
            std::uint32_t hwnd, msg;
            std::uint64_t wp;
            std::int64_t lp;
            if (!r.U32(&hwnd) || !r.U32(&msg) || !r.U64(&wp) || !r.I64(&lp) || !r.AtEnd()) return false;
            std::uint32_t error = 0;
            // The first failing test decides the error: the caller's right to send notices, then a
            // message whose parameters hold an address, then the window. Posting comes last, and
            // the answer 0 says that it was handed to Post, not that a window has received it.
            if (!c.system) error = ERROR_ACCESS_DENIED;
            else if (CrossCarry(msg, wp, lp) != Carry::Value) error = ERROR_INVALID_PARAMETER;
            else if (hwnd != kBroadcast && !Find(hwnd)) error = ERROR_INVALID_WINDOW_HANDLE;
            else Post(hwnd, msg, wp, lp, nullptr);  // from the system: sender id 0
            out.U32(error);
            reply();
            return true;
        }
        case Op::DisplayPower: {
            std::uint32_t cmd;
            if (!r.U32(&cmd) || !r.AtEnd() || cmd > 2) return false;
            // Command 0 turns the display off, 1 turns it on and 2 just asks. A real change
            // damages the whole screen and flushes at once, so that the black or the windows
            // appear without waiting for other drawing.
            if (cmd < 2 && displayOn_ != (cmd == 1)) {
                displayOn_ = cmd == 1;
                Damage(RECT{0, 0, display::kScreenWidth, display::kScreenHeight});
                Flush();
            }
            out.U32(displayOn_ ? 1 : 0);
            reply();
            return true;
        }
        case Op::Send: {
            std::uint32_t hwnd, msg, dataKind, outUnits = 0;
            std::uint64_t wp, dwData = 0;
            std::int64_t lp;
            std::vector<std::uint8_t> data;
            // The common fields come first and the rest depends on dataKind, which is therefore
            // limited to the known kinds before it is used to choose what to read. DataNone has
            // nothing further.
            if (!r.U32(&hwnd) || !r.U32(&msg) || !r.U64(&wp) || !r.I64(&lp) || !r.U32(&dataKind) || dataKind > DataOut)
                return false;
            if (dataKind == DataCopy && !r.U64(&dwData)) return false;
            if (dataKind == DataOut && !r.U32(&outUnits)) return false;
            if ((dataKind == DataCopy || dataKind == DataPointer || dataKind == DataText) && !r.Blob(&data, kMaxCopyData))
                return false;
            if (!r.AtEnd()) return false;
            Window* w = Find(hwnd);
            // The data must be the copy the message needs: an address never crosses on its own.
            Carry carry = CrossCarry(msg, wp, lp);
            // Each kind of data must match what the message itself carries, so neither a plain
            // value sent as text nor an address sent as a value gets through. Text must have an
            // even byte count, as it is UTF-16. DataPointer can be parsed but matches none of
            // these pairs and gets the failure answer.
            bool ok = w && ((dataKind == DataNone && carry == Carry::Value) ||
                            (dataKind == DataCopy && carry == Carry::CopyData) ||
                            (dataKind == DataText && carry == Carry::Text && data.size() % 2 == 0 &&
                             data.size() <= kMaxCrossText * 2) ||
                            (dataKind == DataOut && carry == Carry::TextOut && outUnits <= kMaxCrossText));
            if (!ok) {
                out.U32(0);
                out.I64(0);
                reply();
                return true;
            }
            // Zero is skipped when the counter wraps, as Deliver's sendId uses 0 for no entry.
            std::uint32_t id = nextSend_++;
            if (nextSend_ == 0) nextSend_ = 1;
            // No answer is queued here: the caller waits until the receiver sends Result with this
            // id. The entry keeps the caller's connection and seq for that answer, the one
            // connection allowed to give it, and the buffer size that limits returned text.
            sends_[id] = PendingSend{c.id, seq, w->client, dataKind == DataOut, outUnits};
            Deliver(hwnd, DeliverSend, msg, wp, lp, &c, id, dataKind, dataKind == DataOut ? outUnits : dwData, &data);
            return true;
        }
        case Op::Channel:
        case Op::PostRing: {
            // A channel brings the sender's inbox, a post ring the ring: handed to the window's
            // owner with the sender's identity, the reply bringing the owner thread's inbox.
            std::uint32_t hwnd, senderTid;
            if (!r.U32(&hwnd) || !r.U32(&senderTid) || !r.AtEnd()) return false;
            int senderInbox = -1;  // comes with the request
            if (!c.fds.empty()) {
                senderInbox = c.fds.front();
                c.fds.pop_front();
            }
            Window* w = Find(hwnd);
            auto target = w ? clients_.find(w->client) : clients_.end();
            int inbox = -1;
            // There is no channel to a window of the caller's own program, to a connection marked
            // dead or to a thread that has registered no inbox. Without a descriptor from the
            // caller there is nothing to hand over either, so that fails as well.
            if (w && w->client != c.id && target != clients_.end() && !target->second->dead && senderInbox >= 0) {
                auto ib = target->second->inboxes.find(w->tid);
                // A duplicate goes out, so that the original stays in the table for the next
                // program that asks. If duplicating fails, inbox is -1 and the request fails like
                // the others.
                if (ib != target->second->inboxes.end()) inbox = ::fcntl(ib->second, F_DUPFD_CLOEXEC, 0);
            }
            const bool ok = inbox >= 0;
            out.U32(ok ? 1 : 0);
            out.U32(ok ? w->pid : 0);
            out.U32(ok ? w->tid : 0);
            if (!ok) {
                // On failure the caller's descriptor hasn't been passed on, so it is closed here.
                if (senderInbox >= 0) ::close(senderInbox);
                reply();
                return true;
            }
            Writer open;
            open.U32(c.pid);
            open.U32(w->tid);
            open.U32(senderTid);
            open.Text(c.path);
            // Both requests give the owner the same record, the operation code alone telling a
            // channel from a ring. The owner gets the caller's descriptor, and the caller gets the
            // owner thread's inbox with its answer below.
            Queue(w->client, type == static_cast<std::uint16_t>(Op::Channel) ? Op::ChannelOpen : Op::RingOpen, 0, open, senderInbox);
            target->second->introducedTo.insert(c.id);
            // A ring's writer learns when the reader ends, too: it stops writing.
            if (type == static_cast<std::uint16_t>(Op::PostRing)) c.introducedTo.insert(w->client);
            Queue(c.id, Op::Reply, seq, out, inbox);
            return true;
        }
        case Op::Inbox: {  // one-way
            std::uint32_t tid;
            if (!r.U32(&tid) || !r.AtEnd() || c.fds.empty()) return false;
            int fd = c.fds.front();
            c.fds.pop_front();
            KeepInbox(c, tid, fd);
            return true;
        }
        case Op::Result: {  // one-way
            std::uint32_t id;
            std::int64_t result;
            std::vector<std::uint8_t> answer;
            if (!r.U32(&id) || !r.I64(&result)) return false;
            // The text is optional and recognised by bytes being left after the result. It is
            // UTF-16, hence the even size, and is limited before the pending send is looked up.
            bool hasAnswer = !r.AtEnd();
            if (hasAnswer && (!r.Blob(&answer, kMaxCrossText * 2) || !r.AtEnd() || answer.size() % 2)) return false;
            auto it = sends_.find(id);
            // An id that is unknown, already answered or meant for another receiver is passed over
            // without an error. The entry is erased once answered, so a second Result for the same
            // id does nothing.
            if (it != sends_.end() && it->second.receiver == c.id) {
                // Only a WM_GETTEXT answers with text, and never more than the sender's buffer holds.
                if (hasAnswer && (!it->second.textOut || answer.size() > it->second.outUnits * 2ull)) return false;
                out.U32(1);
                out.I64(result);
                if (it->second.textOut) out.Blob(answer.data(), answer.size());
                Queue(it->second.sender, Op::Reply, it->second.seq, out);
                sends_.erase(it);
            }
            return true;
        }
        case Op::Invalidate: {
            std::uint32_t hwnd, hasRect, erase;
            RECT rc;
            if (!r.U32(&hwnd) || !r.U32(&hasRect) || !r.Rect(&rc) || !r.U32(&erase) || !r.AtEnd()) return false;
            Window* w = Find(hwnd);
            if (w) Repaint(hwnd, hasRect ? &rc : nullptr);
            out.U32(w ? 1 : 0);
            reply();
            return true;
        }
        case Op::HotKey: {
            std::uint32_t hwnd, mods, vk, reg;
            std::int32_t id;
            if (!r.U32(&hwnd) || !r.I32(&id) || !r.U32(&mods) || !r.U32(&vk) || !r.U32(&reg) || !r.AtEnd()) return false;
            DWORD err = 0;
            if (reg) {
                Window* w = Find(hwnd);
                // Handle 0 registers a key without a window; a handle other than 0 must be a
                // window of the caller.
                if (hwnd && (!w || w->client != c.id)) err = ERROR_INVALID_WINDOW_HANDLE;
                else if (vk == 0 || vk > 0xFF) err = ERROR_INVALID_PARAMETER;
                // Two things collide: the same key with the same modifiers, compared through
                // kHotKeyMatchMods, from whichever program, and the same id on the same window.
                // For handle 0 the id is compared within one program only, so two programs may
                // both use id 1. An error found earlier is kept.
                for (const auto& k : hotKeys_)
                    if (!err && ((k.vk == vk && (k.mods & kHotKeyMatchMods) == (mods & kHotKeyMatchMods)) ||
                                 (k.hwnd == hwnd && k.id == id && (hwnd || k.client == c.id))))
                        err = ERROR_HOTKEY_ALREADY_REGISTERED;
                if (!err) hotKeys_.push_back(HotKey{hwnd, id, mods, vk, c.id});
            } else {
                auto it = std::find_if(hotKeys_.begin(), hotKeys_.end(), [&](const auto& k) {
                    return k.hwnd == hwnd && k.id == id && k.client == c.id;
                });
                if (it == hotKeys_.end()) err = ERROR_HOTKEY_NOT_REGISTERED;
                else hotKeys_.erase(it);
            }
            out.U32(err);
            reply();
            return true;
        }
        case Op::Input: {
            std::uint32_t kind, vk;
            std::int32_t x, y;
            if (!r.U32(&kind) || !r.I32(&x) || !r.I32(&y) || !r.U32(&vk) || !r.AtEnd() || kind > KeyUp) return false;
            Input(kind, x, y, vk);
            out.U32(1);
            reply();
            return true;
        }
        case Op::Atom: {
            std::uint32_t op, atom;
            std::u16string name;
            if (!r.U32(&op) || !r.U32(&atom) || !r.Text(&name, 255) || !r.AtEnd() || op > 2) return false;
            std::uint32_t result = 0;
            std::u16string key = Lower(name);
            // Names compare without regard to case, but the spelling first added is the one
            // stored. Operation 0 adds, 1 deletes and 2 looks up; a lookup that finds nothing
            // answers 0.
            auto found = std::find_if(atoms_.begin(), atoms_.end(), [&](auto& a) { return Lower(a.second.first) == key; });
            if (op == 0 && !name.empty()) {
                if (found != atoms_.end()) {
                    // Adding a name that exists hands out the same atom and counts one more use,
                    // so it takes as many deletes as adds before the atom goes.
                    ++found->second.second;
                    result = found->first;
                } else if (atoms_.size() < 0x3FFF) {
                    while (atoms_.count(nextAtom_) || nextAtom_ < 0xC000) nextAtom_ = nextAtom_ == 0xFFFF ? 0xC000 : nextAtom_ + 1;
                    // The handles from 0xC000 to 0xFFFF are 0x4000 in number, and an atom is added
                    // only while fewer than 0x3FFF exist. One is therefore free, and the search
                    // above comes to an end after wrapping at 0xFFFF.
                    atoms_[nextAtom_] = {name, 1};
                    result = nextAtom_;
                }
            } else if (op == 1) {
                auto it = atoms_.find(static_cast<std::uint16_t>(atom));
                // The find above used the low 16 bits, so the full value is tested as well:
                // 0x1C000 would otherwise delete atom 0xC000.
                if (atom <= 0xFFFF && it != atoms_.end()) {
                    if (--it->second.second <= 0) atoms_.erase(it);
                } else {
                    result = atom;  // failure returns the atom
                }
            } else if (op == 2 && found != atoms_.end()) {
                result = found->first;
            }
            out.U32(result);
            reply();
            return true;
        }
        case Op::RegisterMessage: {
            std::u16string name;
            if (!r.Text(&name, 255) || !r.AtEnd()) return false;
            std::uint32_t id = 0;
            if (!name.empty()) {
                auto key = Lower(name);
                // The lower-case name is the key, so programs that spell it differently get the
                // same message number. Numbers aren't given back; after 0xFFFF has been used new
                // names get 0, while names already known still get theirs.
                auto it = messages_.find(key);
                if (it != messages_.end()) id = it->second;
                else if (nextMessage_ <= 0xFFFF) id = messages_[key] = nextMessage_++;
            }
            out.U32(id);
            reply();
            return true;
        }
        case Op::SetCursor: {
            std::uint32_t cursor, frames, frameMs;
            if (!r.U32(&cursor) || !r.U32(&frames) || !r.U32(&frameMs)) return false;
            // An animated cursor brings its frames: width, height, then frames x width x height ARGB.
            std::vector<std::uint32_t> images;
            std::uint32_t fw = 0, fh = 0;
            if (!r.AtEnd()) {
                // The limits come before the resize: at most 64 frames of 64 by 64, which is
                // 262144 values or 1 MiB. Here a bad size is malformed, not clamped, because the
                // number of values to read depends on it.
                if (!r.U32(&fw) || !r.U32(&fh) || fw == 0 || fh == 0 || fw > 64 || fh > 64 || frames == 0 ||
                    frames > 64)
                    return false;
                images.resize(static_cast<std::size_t>(frames) * fw * fh);
                for (auto& p : images)
                    if (!r.U32(&p)) return false;
                if (!r.AtEnd()) return false;
            }
            // The answer is the cursor that was set before, so it is written ahead of the change.
            out.U32(cursor_);
            // Setting the same cursor again is passed over, so the start time stays and a running
            // animation doesn't jump back to its first frame. The frame time is held between 10
            // and 1000 ms.
            if (cursor != cursor_ || frames != cursorFrames_ || images != cursorImages_) {
                cursor_ = cursor;
                cursorImages_ = std::move(images);
                cursorImageW_ = fw;
                cursorImageH_ = fh;
                cursorFrames_ = std::min<std::uint32_t>(frames, 64);
                cursorFrameMs_ = std::clamp<std::uint32_t>(frameMs, 10, 1000);
                cursorStartMs_ = NowMs();
                UpdateCursor();
            }
            reply();
            return true;
        }
        case Op::DeviceChange: {
            std::uint32_t event;
            std::u16string name;
            if (!r.U32(&event) || !r.Text(&name, 255) || !r.AtEnd()) return false;
            if (!c.system) {  // a system notice: only from the device's own tool
                out.U32(0xFFFFFFFF);
                reply();
                return true;
            }
            // The record is the 12-byte header and the NUL-terminated name; the buffer behind it is
            // zero-filled to 260 characters, as programs copy that many without looking at the size.
            std::vector<std::uint8_t> data(12 + 260 * 2, 0);
            // The size in the header counts the name's terminator: COM1 gives 12 + 5 * 2 = 22. The
            // name is at most 255 units, so the copy ends at byte 522 of 532 and the zeros behind
            // it terminate it.
            std::uint32_t hdr[3] = {static_cast<std::uint32_t>(12 + (name.size() + 1) * 2), DBT_DEVTYP_PORT, 0};
            std::memcpy(data.data(), hdr, 12);
            std::memcpy(data.data() + 12, name.data(), name.size() * 2);
            std::uint32_t n = 0;
            // These go out as notifications, not posts, so no quota unit is taken for them. The
            // event travels in wParam, and the answer is the number of top-level windows gone
            // through.
            for (std::uint32_t h : std::vector<std::uint32_t>(top_)) {
                Deliver(h, DeliverNotify, WM_DEVICECHANGE, event, 0, nullptr, 0, DataPointer, 0, &data);
                ++n;
            }
            out.U32(n);
            reply();
            return true;
        }
        case Op::List: {
            if (!r.AtEnd()) return false;
            // The count stands before the entries in the answer but is known only after the whole
            // tree has been walked, so the entries are collected in a writer of their own and
            // appended.
            Writer body;
            std::uint32_t n = 0;
            for (std::size_t i = 0; i < top_.size(); ++i) ListInto(body, top_[i], static_cast<std::uint32_t>(i), &n);
            out.U32(n);
            out.Raw(body.buf.data(), body.buf.size());
            reply();
            return true;
        }
        case Op::CloseAll: {
            if (!r.AtEnd()) return false;
            if (!c.system && !c.starter) {  // the device's own tool (or whoever started the server) only
                std::fprintf(stderr, "winserver: pid %u may not close every window\n", c.pid);
                out.U32(0xFFFFFFFF);
                reply();
                return true;
            }
            std::uint32_t n = 0;
            for (std::uint32_t h : std::vector<std::uint32_t>(top_)) {
                // WM_CLOSE is posted, so each program decides for itself what to do with it. The
                // number returned counts the windows gone through, including one whose full queue
                // dropped the post.
                if (Window* w = Find(h)) PostOne(*w, WM_CLOSE, 0, 0, &c);
                ++n;
            }
            out.U32(n);
            reply();
            return true;
        }
        case Op::Shutdown: {
            if (!r.AtEnd()) return false;
            const bool allowed = c.system || c.starter;
            if (!allowed) std::fprintf(stderr, "winserver: pid %u may not stop the server\n", c.pid);
            out.U32(allowed ? 1 : 0);
            // The answer is queued before running_ is cleared, so that it is already waiting when
            // the server starts to stop.
            reply();
            if (allowed) running_ = false;
            return true;
        }
        case Op::Frame: {
            std::uint32_t final;
            if (!r.U32(&final) || !r.AtEnd()) return false;
            // Pending damage is composed first, so the picture includes what was drawn before this
            // request. A final frame comes through ShownFrame and is black while the display is
            // off; the composed one doesn't depend on the display.
            Flush();
            QueueBlobReply(c.id, seq, final ? ShownFrame() : compositor_.Composed(), display::kScreenPixels * 2);
            return true;
        }
        case Op::ScreenName: {
            if (!r.AtEnd()) return false;
            std::u16string n(screenShmName_.begin(), screenShmName_.end());
            out.Text(n);
            reply();
            return true;
        }
        case Op::SetOverlay: {
            std::uint32_t enabled, key;
            RECT dest;
            if (!r.U32(&enabled) || !r.Rect(&dest) || !r.U32(&key) || !r.AtEnd() || key > 0xFFFF || !SaneRect(dest))
                return false;
            // Enabling takes the plane over (a new owner starts black); only its owner changes it
            // otherwise or lets it go, so that a program letting go of the plane after another
            // took it over does not blank the other's video.
            const bool mayChange = enabled || overlayOwner_ == 0 || overlayOwner_ == c.id;
            if (mayChange) {
                // The former owner's frames are dropped before the plane changes hands, and
                // likewise when the owner lets it go. An owner that enables again, for example to
                // move the rectangle, keeps its frames.
                if (enabled && overlayOwner_ != c.id) {
                    DropOverlayFrames();
                    overlayOwner_ = c.id;
                } else if (!enabled && overlayOwner_ == c.id) {
                    DropOverlayFrames();
                    overlayOwner_ = 0;
                }
                compositor_.SetOverlay(enabled != 0, dest, static_cast<std::uint16_t>(key));
                overlayDest_ = dest;
            }
            out.U32(mayChange ? 1 : 0);
            reply();
            return true;
        }
        case Op::OverlayFrame: {
            std::uint32_t slot, hasFd;
            std::int32_t width, height, stride;
            if (!r.U32(&slot) || !r.I32(&width) || !r.I32(&height) || !r.I32(&stride) || !r.U32(&hasFd) ||
                !r.AtEnd() || slot > 1 || hasFd > 1 || (hasFd && c.fds.empty()))
                return false;
            // A row must hold the width at two bytes a pixel, so 320 pixels need a stride of 640
            // or more. It must be even, as rows are addressed in 16-bit pixels. Only the present
            // owner of the plane gets past this.
            bool ok = c.id == overlayOwner_ && width > 0 && height > 0 && width <= 4096 && height <= 4096 &&
                      stride >= width * 2 && stride % 2 == 0 && stride <= 16384;
            std::size_t bytes = ok ? static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) : 0;
            Surface& buf = overlayBuf_[slot];
            if (hasFd) {
                // The descriptor is taken off the queue even when the frame is already refused;
                // left there, it would be taken for the one belonging to the next request.
                int fd = c.fds.front();
                c.fds.pop_front();
                struct stat st {};
                int seals = ::fcntl(fd, F_GET_SEALS);
                const int need = F_SEAL_SHRINK | F_SEAL_SEAL;
                void* p = MAP_FAILED;
                if (ok && seals >= 0 && (seals & need) == need && ::fstat(fd, &st) == 0 && st.st_size > 0 &&
                    st.st_size <= (64 << 20))
                    p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
                if (p == MAP_FAILED) {
                    ::close(fd);
                    ok = false;
                } else {
                    if (buf.pixels) {
                        ::munmap(buf.pixels, buf.bytes);
                        ::close(buf.fd);
                    }
                    // The buffer is kept for its slot, so later frames can name the slot without
                    // sending a descriptor. Width and height stay 0 because the shape comes with
                    // each frame; the size of the file is what counts.
                    buf = Surface{fd, static_cast<std::uint16_t*>(p), 0, 0, static_cast<std::size_t>(st.st_size)};
                }
            }
            // The slot has no memory yet or too little: a 320 by 240 frame with stride 640 needs
            // 153600 bytes. The answer 2 asks the program to send a buffer, while 0 means refused
            // and 1 accepted.
            bool needBuffer = ok && (!buf.pixels || buf.bytes < bytes);
            ok = ok && !needBuffer;
            if (ok) {
                // Only the key pixels inside the overlay change: the compositor redoes them at
                // the next Flush, the windows stay as they are.
                EndSharedView();
                compositor_.SetOverlayFrameView(display::OverlayFrame{buf.pixels, width, height, stride});
            }
            out.U32(needBuffer ? 2 : ok ? 1 : 0);
            reply();
            return true;
        }
        case Op::SharedFrameControl:
        case Op::SharedFrameShow:
        case Op::SharedFrameForget:
            return SharedFrameOp(c, type, r);  // one-way: no reply
        case Op::KeyState: {
            std::uint32_t vk;
            if (!r.U32(&vk) || !r.AtEnd()) return false;
            // The virtual key is cut to its low 8 bits before the lookup, and the answer is 1
            // while that key is among those held down.
            out.U32(keysDown_.count(vk & 0xFF) ? 1 : 0);
            reply();
            return true;
        }
        case Op::SetParent: {
            std::uint32_t hwnd, parent;
            if (!r.U32(&hwnd) || !r.U32(&parent) || !r.AtEnd()) return false;
            Window* w = Find(hwnd);
            Window* np = parent ? Find(parent) : nullptr;
            // Both the window and its new parent must belong to the caller. Parent 0 is allowed
            // and makes the window a top-level one.
            bool ok = w && w->client == c.id && (!parent || (np && np->client == c.id));
            // Climbs from the new parent to the root. Meeting the window on the way would close a
            // ring, and the walks that follow parents or children here would no longer end.
            for (Window* a = np; ok && a; a = a->parent ? Find(a->parent) : nullptr)
                if (a->hwnd == hwnd) ok = false;  // not under itself or its own descendants
            std::uint32_t old = w ? w->parent : 0;
            if (ok && old != parent) {
                RECT before = w->rect;
                Window* op = old ? Find(old) : nullptr;
                int ox = op ? op->rect.left : 0, oy = op ? op->rect.top : 0;
                int nx = np ? np->rect.left : 0, ny = np ? np->rect.top : 0;
                // Siblings goes by the window's present parent, so the handle is taken out of the
                // old list before the parent field changes and put into the new list after it.
                auto& sib = Siblings(*w);
                sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
                w->parent = parent;
                Siblings(*w).insert(Siblings(*w).begin(), hwnd);
                Restack(*w, 0);
                // The offset is the distance between the two parents: from one at (10,20) to one
                // at (50,60) the window moves by (40,40). For a top-level window the screen's
                // corner (0,0) stands for the parent.
                MoveBy(*w, nx - ox, ny - oy);  // the same place relative to the parent
                // MoveBy has changed the rectangle, so the place the window left is damaged from
                // the copy made before.
                Damage(before);
                if (Visible(*w)) DamageWindow(*w);
                SendStateTree(*w);
            }
            out.U32(ok ? 1 : 0);
            out.U32(old);
            reply();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace wce::wm::server
