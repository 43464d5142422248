// The flash store's staging slot and its journaled switch (see flash_slot.h).
#include "platform/devices/flash_slot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/core/atomic_file.h"
#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/devices/flash_store.h"

namespace fs = std::filesystem;

namespace wce::dev {
namespace {

// The items a slot holds, each replacing its active counterpart at the switch.
struct Item {
    // The same name is used in the slot, at the active place and in old/, so one entry gives all
    // three paths.
    const char* name;
    bool volume;  // a volume folder at the root; else a file in FlashDir()
};
// OpenFlashSlot fills the slot from this list and RollForward moves by it; an item missing here
// would be neither staged nor switched.
constexpr Item kItems[] = {
    {"ResidentFlash", true}, {"DataFlash", true}, {"boot.img", false}, {"partitions", false}, {"fat-damaged", false},
};

// A slot is built under this name, so a half-made one is not taken for an open slot.
std::string NewSlotDir() { return FlashDir() + "/slot.new"; }
std::string DropDir() { return FlashDir() + "/slot.drop"; }
std::string OldDir() { return FlashDir() + "/old"; }
// The file's presence alone marks a decided switch; its text is not read back here.
std::string JournalPath() { return FlashDir() + "/switch"; }
std::string ActivePath(const Item& it) { return (it.volume ? DeviceRoot() : FlashDir()) + "/" + it.name; }

int g_stopAfter = 0;
int g_steps = 0;

// One step of the switch done; a test's power cut may fall here.
void Step() {
    // Steps count only while a stop is set. _exit ends the process at once without the normal
    // cleanup, much as a power cut would.
    if (g_stopAfter > 0 && ++g_steps >= g_stopAfter) ::_exit(9);
}

bool Exists(const std::string& p) {
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as present.
    return ::lstat(p.c_str(), &st) == 0;
}

DWORD FromEc(const std::error_code& ec) { return ec ? ErrorFromErrno(ec.value()) : ERROR_SUCCESS; }

DWORD SyncFolder(const std::string& p) {
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ErrorFromErrno(errno);
    DWORD err = ::fsync(fd) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
    ::close(fd);
    return err;
}

// Everything written into the slot reaches the medium before the journal does.
DWORD SyncFileSystem() {
    int fd = ::open(FlashDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ErrorFromErrno(errno);
    DWORD err = ::syncfs(fd) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
    ::close(fd);
    return err;
}

void UnbindVolumes() {
    for (const auto& it : kItems)
        if (it.volume) UnmountVolume(FromUtf8(it.name));
}

DWORD RemoveTree(const std::string& p) {
    std::error_code ec;
    // A path that does not exist is no error for remove_all, so callers need not check first.
    fs::remove_all(p, ec);
    return FromEc(ec);
}

// Drops an uncommitted slot: the volumes return to the root, the slot is renamed away (one step) and
// removed.
DWORD DropSlot() {
    UnbindVolumes();
    if (Exists(FlashSlotDir())) {
        // A leftover slot.drop has to go first, since a folder cannot be renamed onto one that is
        // not empty.
        RemoveTree(DropDir());
        if (::rename(FlashSlotDir().c_str(), DropDir().c_str()) != 0) return ErrorFromErrno(errno);
    }
    RemoveTree(NewSlotDir());
    return RemoveTree(DropDir());
}

// Carries a decided switch through; every step can be repeated after a power cut.
DWORD RollForward() {
    std::error_code ec;
    fs::create_directories(OldDir(), ec);
    if (ec) return FromEc(ec);
    for (const auto& it : kItems) {
        const std::string from = FlashSlotDir() + "/" + it.name, active = ActivePath(it),
                          old = OldDir() + "/" + it.name;
        // An item gone from the slot was moved by an earlier run. If the cut came between the two
        // renames, the item is still here but has no active counterpart, so just the second rename
        // is left to do.
        if (!Exists(from)) continue;  // already in place
        if (Exists(active)) {
            // Moved aside once; an active item found beside an old one is a half-made leftover.
            if (!Exists(old)) {
                if (::rename(active.c_str(), old.c_str()) != 0) return ErrorFromErrno(errno);
            } else if (DWORD err = RemoveTree(active)) {
                return err;
            }
            Step();
        }
        if (::rename(from.c_str(), active.c_str()) != 0) return ErrorFromErrno(errno);
        Step();
    }
    // The renames must be on the medium before the journal goes. Otherwise a power cut could keep
    // the removal but lose a rename, and nothing would finish the switch.
    if (DWORD err = SyncFolder(DeviceRoot())) return err;
    if (DWORD err = SyncFolder(FlashDir())) return err;
    UnbindVolumes();
    if (::unlink(JournalPath().c_str()) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
    // The result can be ignored: if the journal reappears after a cut, the next run finds nothing
    // left in the slot to move and removes it again.
    SyncFolder(FlashDir());
    Step();
    RemoveTree(OldDir());
    RemoveTree(FlashSlotDir());
    return ERROR_SUCCESS;
}

}  // namespace

std::string FlashSlotDir() { return FlashDir() + "/slot"; }

bool FlashSlotOpen() {
    struct stat st;
    return ::stat(FlashSlotDir().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FlashTxn FlashTransaction() {
    // The journal is tested first because the slot folder is still there during most of a switch.
    // The state is read from disk on each call, not remembered.
    if (Exists(JournalPath())) return FlashTxn::Commit;
    return FlashSlotOpen() ? FlashTxn::Staging : FlashTxn::None;
}

const char* FlashTxnName(FlashTxn t) {
    switch (t) {
        case FlashTxn::Staging: return "staging";
        case FlashTxn::Commit: return "commit";
        default: return "none";
    }
}

std::string FlashStateDir() { return FlashSlotOpen() ? FlashSlotDir() : FlashDir(); }

std::string FlashVolumeFolder(const std::string& volume) {
    return (FlashSlotOpen() ? FlashSlotDir() : DeviceRoot()) + "/" + volume;
}

DWORD OpenFlashSlot() {
    if (FlashTransaction() == FlashTxn::Commit) return ERROR_NOT_READY;  // a switch still to be finished
    // An open slot keeps its contents; just the volume bindings below are made again.
    if (!FlashSlotOpen()) {
        const std::string made = NewSlotDir();
        RemoveTree(made);
        std::error_code ec;
        fs::create_directories(made, ec);
        for (const auto& it : kItems) {
            const std::string from = ActivePath(it), to = made + "/" + it.name;
            // Volume folders start empty; the active volume's files are not copied.
            if (it.volume) fs::create_directory(to, ec);
            else if (Exists(from)) fs::copy_file(from, to, ec);
            else if (std::string(it.name) == "fat-damaged") ReplaceFileAtomically(to, "", 0);  // none damaged
            if (ec) break;
        }
        // The rename makes the finished slot visible in one step, under the name FlashSlotOpen
        // looks for.
        if (ec || ::rename(made.c_str(), FlashSlotDir().c_str()) != 0) {
            // The error is saved before RemoveTree runs, as that may change errno.
            DWORD err = ec ? FromEc(ec) : ErrorFromErrno(errno);
            RemoveTree(made);
            return err;
        }
    }
    for (const auto& it : kItems) {
        if (!it.volume) continue;
        if (DWORD err = MountFlashVolume(FromUtf8(it.name), FlashSlotDir() + "/" + it.name)) {
            // A failed binding drops the whole slot, even one that was open before this call.
            DropSlot();
            return err;
        }
    }
    return ERROR_SUCCESS;
}

DWORD CommitFlashSlot() {
    // With all five items present on both sides there are 13 steps: flush, journal, two for each
    // item, and the journal's removal. Stopping after step 1 leaves no journal, so the next boot
    // drops the slot; from step 2 until the removal, the next boot finishes the switch.
    g_steps = 0;
    if (FlashTransaction() == FlashTxn::None) return ERROR_SUCCESS;
    if (FlashTransaction() == FlashTxn::Staging) {
        // Without this flush the journal could survive a power cut that the slot's data did not.
        if (DWORD err = SyncFileSystem()) return err;
        Step();
        const char text[] = "switch to slot\n";
        // This is the point of no return: before it the slot is dropped, after it the switch is
        // carried through.
        if (DWORD err = ReplaceFileAtomically(JournalPath(), text, sizeof text - 1)) return err;
        Step();
    }
    return RollForward();
}

DWORD EndFlashTransaction() {
    switch (FlashTransaction()) {
        case FlashTxn::Commit: return RollForward();
        case FlashTxn::Staging: NKDbgPrintfW(u"[FLASH] uncommitted slot dropped\r\n"); return DropSlot();
        default: return ERROR_SUCCESS;
    }
}

void FinishFlashSwitchAtBoot() {
    if (!Exists(FlashDir())) return;
    if (FlashTransaction() == FlashTxn::Commit) {
        // RollForward reports errors only while the journal is still in place, so the next boot
        // tries again.
        if (DWORD err = RollForward()) NKDbgPrintfW(u"[FLASH] the switch to the new system stopped: error %u\r\n", err);
        return;
    }
    // Runs even when no slot is open, to clear a leftover slot.new or slot.drop.
    DropSlot();
    RemoveTree(OldDir());
}

void SetFlashSwitchStopForTest(int steps) { g_stopAfter = steps; }

}  // namespace wce::dev
