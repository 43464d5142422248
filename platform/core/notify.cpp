// Folder change notifications over inotify: a waitable handle that polls its events, with the
// records CeGetFileNotificationInfo returns; a watch on "\" also sees volumes come and go.
#include "platform/core/notify.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"

namespace wce {
namespace {

constexpr DWORD kErrorDirectory = 267;
constexpr DWORD kFilterMask = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES |
                              FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
// Cap on the packed size of the records waiting in one watch, measured as RecordBytes counts them.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Record {
    DWORD action;
    std::u16string name;
    std::uint32_t cookie;  // pairs a rename's old and new names
};

// Space one record takes in the caller's buffer: a 12-byte header and two bytes per UTF-16 unit,
// rounded up to 4 so the next record starts aligned. For "a.txt" that is 12 + 10 = 22, rounded to
// 24.
std::size_t RecordBytes(const Record& r) { return (12 + r.name.size() * 2 + 3) & ~std::size_t(3); }

// One watched folder, with its subfolders if asked. Nothing runs in the background: events stay
// queued in the inotify descriptor until TryAcquire, Rearm or Take drains them under m_. Draining
// turns them into two separate results, the pending_ signal and, when keep_ is set, the records_
// list. Rearm clears only the signal and Take removes only records.
class ChangeWatch : public Waitable {
public:
    ~ChangeWatch() override {
        // Closing the inotify descriptor also drops every watch added to it.
        if (fd_ >= 0) close(fd_);
    }
    ObjKind Kind() const override { return ObjKind::ChangeNotify; }
    // Polls for new events and reports the signal without consuming it, so every wait succeeds
    // until Rearm clears it.
    bool TryAcquire(bool* abandoned) override {
        if (abandoned) *abandoned = false;
        std::lock_guard<std::mutex> g(m_);
        DrainLocked();
        return pending_;
    }
    DWORD PollIntervalMs() override { return 50; }

    DWORD Open(const MappedPath& m, bool subtree, DWORD filter) {
        // IN_NONBLOCK is essential: DrainLocked reads until nothing is left while holding m_, and
        // a blocking read would hang there.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return ErrorFromErrno(errno);
        subtree_ = subtree;
        filter_ = filter;
        keep_ = (filter & FILE_NOTIFY_CHANGE_CEGETINFO) != 0;
        isRoot_ = m.isRoot;
        // The empty relative path marks the watched folder itself; Handle tests for it. Only a
        // failure on this top folder fails the call.
        DWORD err = AddWatch(m.host, "");
        if (err != ERROR_SUCCESS) return err;
        if (isRoot_) {
            // Mounts show up as a rewritten or replaced "volumes" file in the system folder. The
            // watch is added before the list is read, so a change between the two steps still
            // raises an event.
            sysWd_ = inotify_add_watch(fd_, SystemDir().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ONLYDIR);
            lastVols_ = MountedVolumes();
        }
        return ERROR_SUCCESS;
    }

    // Raises the signal without adding a record.
    void Force() {
        std::lock_guard<std::mutex> g(m_);
        pending_ = true;
    }
    void Rearm() {
        std::lock_guard<std::mutex> g(m_);
        // Draining first folds in the changes that have already happened, so only later ones
        // signal again. Their records stay for Take.
        DrainLocked();
        pending_ = false;
    }
    // Copies records into buf; see CeGetFileNotificationInfo.
    DWORD Take(BYTE* buf, DWORD len, DWORD* returned, DWORD* available) {
        std::lock_guard<std::mutex> g(m_);
        DrainLocked();
        DWORD used = 0;
        // Counts the records copied; with no buffer it stays 0 and nothing is removed.
        std::size_t n = 0;
        if (buf && len) {
            DWORD prev = 0;
            bool any = false;
            for (; n < records_.size(); ++n) {
                const Record& r = records_[n];
                std::size_t size = RecordBytes(r);
                // Records are never split: copying stops at the first that does not fit whole, and
                // the rest wait for the next call.
                if (used + size > len) break;
                BYTE* p = buf + used;
                std::memset(p, 0, size);
                DWORD nameBytes = static_cast<DWORD>(r.name.size() * 2);
                // Offsets 4, 8 and 12 are Action, FileNameLength and FileName of
                // FILE_NOTIFY_INFORMATION; offset 0 keeps the zero from memset until another
                // record follows.
                PutU32(p + 4, r.action);
                PutU32(p + 8, nameBytes);
                for (std::size_t i = 0; i < r.name.size(); ++i) {
                    p[12 + 2 * i] = static_cast<BYTE>(r.name[i]);
                    p[13 + 2 * i] = static_cast<BYTE>(r.name[i] >> 8);
                }
                // Links the previous record to this one only now that this one is known to fit, so
                // the last keeps 0. With "a.txt" (24 bytes) then "b" (16 bytes), the first gets 24
                // and used ends at 40.
                if (any) PutU32(buf + prev, used - prev);
                prev = used;
                any = true;
                used += static_cast<DWORD>(size);
            }
            if (n == 0 && !records_.empty()) {
                *available = static_cast<DWORD>(bytes_);
                *returned = 0;
                return ERROR_INSUFFICIENT_BUFFER;
            }
            // Must run before the erase, while the sizes can still be computed, to keep bytes_
            // equal to the total of records_.
            for (std::size_t i = 0; i < n; ++i) bytes_ -= RecordBytes(records_[i]);
            records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(n));
        }
        *returned = used;
        *available = static_cast<DWORD>(bytes_);
        return ERROR_SUCCESS;
    }

private:
    static void PutU32(BYTE* p, DWORD v) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
    }

    // Watches one folder and, with subtree_, everything below it. inotify returns the same
    // descriptor for a folder it already watches, so calling this again after a rename replaces
    // the old prefix with the new path.
    DWORD AddWatch(const std::string& host, const std::string& rel) {
        int wd = inotify_add_watch(fd_, host.c_str(), kWatchMask);
        if (wd < 0) return ErrorFromErrno(errno);
        prefix_[wd] = rel;
        if (!subtree_) return ERROR_SUCCESS;
        DIR* d = opendir(host.c_str());
        if (!d) return ERROR_SUCCESS;
        std::vector<std::string> subdirs;
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // The system folder has its own watch with a different mask and stays out of the
            // tree's events.
            if (n == "." || n == ".." || (rel.empty() && isRoot_ && n == ".system")) continue;
            struct stat st;
            std::string p = host + "/" + n;
            // lstat does not follow links, so a link to a folder is not descended into and cannot
            // cause a loop.
            if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) subdirs.push_back(n);
        }
        closedir(d);
        // Recursing after closedir keeps only one directory stream open at a time, however deep
        // the tree.
        for (auto& n : subdirs) AddWatch(host + "/" + n, rel.empty() ? n : rel + "/" + n);
        return ERROR_SUCCESS;
    }

    // Queues a record if the watch keeps them. Setting pending_ is left to the callers, so the
    // signal does not depend on a record being stored.
    void Push(DWORD action, const std::string& relUtf8, std::uint32_t cookie) {
        if (!keep_) return;
        std::u16string name = FromUtf8(relUtf8);
        for (auto& c : name)
            if (c == u'/') c = u'\\';
        // Several writes to one file in a row make one record.
        if (action == FILE_ACTION_MODIFIED && !records_.empty() && records_.back().action == action &&
            records_.back().name == name)
            return;
        Record r{action, std::move(name), cookie};
        std::size_t size = RecordBytes(r);
        if (bytes_ + size > kMaxRecordBytes) return;
        bytes_ += size;
        records_.push_back(std::move(r));
    }

    // Compares the current volumes with the last known list. Name and host folder must both match,
    // so a volume remounted from another folder counts as one added and one removed.
    void VolumesChanged() {
        auto now = MountedVolumes();
        bool changed = false;
        for (auto& v : now) {
            bool was = false;
            for (auto& o : lastVols_) was = was || (o.name == v.name && o.hostFolder == v.hostFolder);
            if (!was) {
                changed = true;
                if (filter_ & FILE_NOTIFY_CHANGE_DIR_NAME) Push(FILE_ACTION_ADDED, ToUtf8(v.name), 0);
            }
        }
        for (auto& o : lastVols_) {
            bool still = false;
            for (auto& v : now) still = still || (o.name == v.name && o.hostFolder == v.hostFolder);
            if (!still) {
                changed = true;
                if (filter_ & FILE_NOTIFY_CHANGE_DIR_NAME) Push(FILE_ACTION_REMOVED, ToUtf8(o.name), 0);
            }
        }
        lastVols_ = std::move(now);
        if (changed && (filter_ & FILE_NOTIFY_CHANGE_DIR_NAME)) pending_ = true;
    }

    void Handle(const inotify_event* ev) {
        // An overflow event carries descriptor -1, which is also sysWd_ when there is no system
        // watch, so it must be tested first. Events were lost, so the watch signals without a
        // record.
        if (ev->mask & IN_Q_OVERFLOW) {
            pending_ = true;
            return;
        }
        if (ev->wd == sysWd_) {
            if (ev->len && std::strcmp(ev->name, "volumes") == 0) VolumesChanged();
            return;
        }
        auto it = prefix_.find(ev->wd);
        if (it == prefix_.end()) return;
        // The kernel's last event for a watch, sent once it is gone; its descriptor is dropped
        // from the map.
        if (ev->mask & IN_IGNORED) {
            prefix_.erase(it);
            return;
        }
        // A subfolder's own removal or move needs nothing here, since its parent's watch reports
        // it by name. For the top folder the signal ignores the filter.
        if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (it->second.empty()) pending_ = true;  // the watched folder itself went away
            return;
        }
        // Events without a name concern the watched folder itself, not an entry in it.
        if (!ev->len) return;
        std::string name = ev->name;
        if (isRoot_ && it->second.empty() && name == ".system") return;
        std::string rel = it->second.empty() ? name : it->second + "/" + name;
        bool isDir = ev->mask & IN_ISDIR;
        DWORD nameFilter = isDir ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME;
        DWORD action = 0;
        if (ev->mask & IN_CREATE) {
            action = FILE_ACTION_ADDED;
        } else if (ev->mask & IN_DELETE) {
            action = FILE_ACTION_REMOVED;
        } else if (ev->mask & IN_MOVED_FROM) {
            action = FILE_ACTION_RENAMED_OLD_NAME;
        } else if (ev->mask & IN_MOVED_TO) {
            action = FILE_ACTION_ADDED;
            // Both halves of a rename share a cookie. If the last record is the matching old name
            // this is the new name; otherwise the entry came from outside the watch and counts as
            // added.
            if (!records_.empty() && records_.back().action == FILE_ACTION_RENAMED_OLD_NAME &&
                records_.back().cookie == ev->cookie)
                action = FILE_ACTION_RENAMED_NEW_NAME;
        }
        if (action) {
            // Done before the filter check: a new folder must be watched even when folder names
            // are filtered out, because changes to files inside it may still match.
            if (subtree_ && isDir && (ev->mask & (IN_CREATE | IN_MOVED_TO))) {
                AddWatch(HostOf(rel), rel);
            }
            if (!(filter_ & nameFilter)) return;
            pending_ = true;
            Push(action, rel, ev->cookie);
            return;
        }
        if (isDir) return;
        // IN_MODIFY does not tell a size change from a write, so either filter bit accepts it.
        if ((ev->mask & IN_MODIFY) && (filter_ & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE))) {
            pending_ = true;
            Push(FILE_ACTION_MODIFIED, rel, 0);
        } else if ((ev->mask & IN_ATTRIB) && (filter_ & FILE_NOTIFY_CHANGE_ATTRIBUTES)) {
            pending_ = true;
            Push(FILE_ACTION_MODIFIED, rel, 0);
        }
    }

    std::string HostOf(const std::string& rel) const { return top_ + "/" + rel; }

    // Reads all queued events; the caller must hold m_.
    void DrainLocked() {
        alignas(inotify_event) char buf[8192];
        bool got = false;
        for (;;) {
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            got = true;
            for (char* p = buf; p < buf + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                Handle(ev);
                // Events vary in length: ev->len counts the name with its padding and is 0 when
                // there is none.
                p += sizeof(inotify_event) + ev->len;
            }
        }
        if (!got) return;
        // A name moved out of the folder (no new name followed) was removed from it.
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (records_[i].action != FILE_ACTION_RENAMED_OLD_NAME) continue;
            bool paired = i + 1 < records_.size() && records_[i + 1].action == FILE_ACTION_RENAMED_NEW_NAME &&
                          records_[i + 1].cookie == records_[i].cookie;
            if (!paired) records_[i].action = FILE_ACTION_REMOVED;
        }
    }

public:
    // Host path of the watched folder, which HostOf builds on; it must be set before the first
    // drain.
    std::string top_;

private:
    std::mutex m_;
    int fd_ = -1;
    int sysWd_ = -1;
    bool subtree_ = false;
    bool keep_ = false;
    bool isRoot_ = false;
    DWORD filter_ = 0;
    bool pending_ = false;
    // Watch descriptor to folder path relative to top_, with "/" separators; empty for the top
    // folder.
    std::map<int, std::string> prefix_;
    std::vector<Record> records_;
    // Sum of RecordBytes over records_, reported to callers as the bytes available.
    std::size_t bytes_ = 0;
    std::vector<VolumeInfo> lastVols_;
};

std::shared_ptr<ChangeWatch> LookupWatch(HANDLE h) {
    auto w = LookupHandleAs<ChangeWatch>(h, ObjKind::ChangeNotify);
    if (!w) SetLastError(ERROR_INVALID_HANDLE);
    return w;
}

}  // namespace

bool ForceChangeSignal(HANDLE h) {
    auto w = LookupWatch(h);
    if (!w) return false;
    w->Force();
    // Waiters are woken after the signal is set, so that they find it when they check again.
    kernel::WakeAll();
    return true;
}

}  // namespace wce

using namespace wce;

HANDLE FindFirstChangeNotificationW(LPCWSTR pathName, BOOL watchSubtree, DWORD notifyFilter) {
    // At least one real change bit is needed; FILE_NOTIFY_CHANGE_CEGETINFO alone is refused.
    if (!pathName || !(notifyFilter & kFilterMask)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    MappedPath m;
    DWORD err = MapPathEx(U16View(pathName), PathMust::Exist, &m);
    if (err == ERROR_FILE_NOT_FOUND) err = ERROR_PATH_NOT_FOUND;
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    if (stat(m.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(kErrorDirectory);
        return INVALID_HANDLE_VALUE;
    }
    auto w = std::make_shared<ChangeWatch>();
    w->top_ = m.host;
    err = w->Open(m, watchSubtree != FALSE, notifyFilter);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = AddHandle(w);
    return h ? h : INVALID_HANDLE_VALUE;
}

BOOL FindNextChangeNotification(HANDLE h) {
    auto w = LookupWatch(h);
    if (!w) return FALSE;
    w->Rearm();
    return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE h) {
    // Checks the handle's kind first, so a handle to another type of object is not closed through
    // this call.
    if (!LookupWatch(h)) return FALSE;
    return RemoveHandle(h) ? TRUE : FALSE;
}

BOOL CeGetFileNotificationInfo(HANDLE h, DWORD, LPVOID buffer, DWORD bufferLength, LPDWORD bytesReturned,
                               LPDWORD bytesAvailable) {
    auto w = LookupWatch(h);
    if (!w) return FALSE;
    DWORD returned = 0, available = 0;
    DWORD err = w->Take(static_cast<BYTE*>(buffer), bufferLength, &returned, &available);
    // Both counts are written even on failure, so a caller with too small a buffer learns how much
    // is waiting.
    if (bytesReturned) *bytesReturned = returned;
    if (bytesAvailable) *bytesAvailable = available;
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}
