// The mixer's shared record: mapping, lock, levels, output slots, history and capture setting.
#include "platform/devices/sound/mixer_state.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/registry/registry.h"

namespace wce::sound {
namespace {

// The mutex lives in 64 raw bytes inside the record, so a larger pthread_mutex_t must fail the
// build rather than overwrite the levels stored after it.
static_assert(sizeof(pthread_mutex_t) <= sizeof(MixerShared::lock));

MixerShared* g_state = nullptr;
std::once_flag g_once;

pthread_mutex_t* Mutex(MixerShared* s) { return reinterpret_cast<pthread_mutex_t*>(s->lock); }

// A value out of range gives the default, not the nearest limit: a stored headset level of 25
// becomes 14, not 20.
DWORD ClampLevel(DWORD v, DWORD max, DWORD def) { return v <= max ? v : def; }

// The levels and mute the settings keep (read with no lock held: the registry has its own).
struct StoredLevels {
    DWORD speaker, headset, mute;
};
StoredLevels ReadStoredLevels() {
    StoredLevels v;
    v.speaker = ClampLevel(reg::GetDword(HKEY_LOCAL_MACHINE, u"ControlPanel\\Volume", u"Volume", 20), kMaxLevel, 20);
    v.headset = ClampLevel(reg::GetDword(HKEY_LOCAL_MACHINE, u"ControlPanel\\Volume", u"HeadsetVolume", 14), kMaxLevel, 14);
    v.mute = reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"Mute", 0) == 1 ? 1 : 0;
    return v;
}

// The external speaker has no stored level of its own and takes the speaker's. The caller holds
// StateLock, or the file lock while the record is being set up.
void PutStoredLevels(MixerShared* s, const StoredLevels& v) {
    s->speakerLevel = v.speaker;
    s->headsetLevel = v.headset;
    s->extLevel = v.speaker;
    s->mute = v.mute;
}

// Called only from OpenState under the file lock, before this process publishes the pointer.
// Zeroing the record frees the output slots, empties the history and turns capture off, so only
// fields with other starting values are set below.
void InitState(MixerShared* s) {
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    // Without the robust attribute, a process that died holding the lock would leave the others
    // waiting for good; with it the next locker gets EOWNERDEAD, which StateLock handles.
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(Mutex(s), &attr);
    pthread_mutexattr_destroy(&attr);
    // The driver starts with the levels the settings keep; the launcher applies them again at boot.
    PutStoredLevels(s, ReadStoredLevels());
    s->deviceVolume = 0xFFFFFFFFu;
    s->sink = static_cast<std::uint32_t>(SinkKind::Null);
    s->size = sizeof *s;
    s->version = kStateVersion;
    std::atomic_thread_fence(std::memory_order_release);
    // The magic goes in last. A process that dies partway leaves it 0, so the next one to open the
    // file sets the record up again.
    s->magic = kStateMagic;
}

// The file lock spans the size check, the mapping and InitState, so of two processes starting
// together one sets the record up and the other waits, then finds it valid. Failing to open, size
// or map the file ends the process.
void OpenState() {
    std::string dir = SystemDir() + "/sound";
    ::mkdir(dir.c_str(), 0700);
    int fd = ::open(StatePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "[AUDIO] cannot open the mixer state %s: %s\n", StatePath().c_str(), std::strerror(errno));
        std::abort();
    }
    ::flock(fd, LOCK_EX);
    struct stat st {};
    ::fstat(fd, &st);
    // A newly created file has size 0, so it counts as fresh, as does a record of another size.
    bool fresh = static_cast<std::uint64_t>(st.st_size) != sizeof(MixerShared);
    if (fresh && ::ftruncate(fd, sizeof(MixerShared)) != 0) {
        std::fprintf(stderr, "[AUDIO] cannot size the mixer state: %s\n", std::strerror(errno));
        std::abort();
    }
    void* p = ::mmap(nullptr, sizeof(MixerShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "[AUDIO] cannot map the mixer state: %s\n", std::strerror(errno));
        std::abort();
    }
    auto* s = static_cast<MixerShared*>(p);
    if (fresh || s->magic != kStateMagic || s->version != kStateVersion || s->size != sizeof(MixerShared)) InitState(s);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    // The mapping outlasts the descriptor closed above, so the pointer stays usable.
    g_state = s;
}

// Entries form a ring indexed by sequence number: 1 and 17 share index 1, so once 17 is given out,
// a lookup of 1 yields nullptr. Callers must allow for that, and must hold the lock.
HistoryEntry* EntryLocked(MixerShared* s, std::uint32_t seq) {
    if (seq == 0) return nullptr;
    HistoryEntry* e = &s->history[seq % kHistorySize];
    return e->seq == seq ? e : nullptr;
}

}  // namespace

std::string StatePath() { return SystemDir() + "/sound/mixer"; }

// Nothing that OpenState calls may call State() or take a StateLock, since re-entering the same
// call_once would deadlock.
MixerShared* State() {
    std::call_once(g_once, OpenState);
    return g_state;
}

StateLock::StateLock() {
    int rc = pthread_mutex_lock(Mutex(State()));
    // EOWNERDEAD still means the lock was obtained. Unlocking without marking the mutex consistent
    // would make it unusable for every process.
    if (rc == EOWNERDEAD) pthread_mutex_consistent(Mutex(State()));
}

StateLock::~StateLock() { pthread_mutex_unlock(Mutex(State())); }

// Device volume, line input, sink and capture settings keep their present values.
void ReloadStoredLevels() {
    const StoredLevels v = ReadStoredLevels();
    MixerShared* s = State();
    StateLock lock;
    PutStoredLevels(s, v);
}

// The first switch rejects bad codes and values before the lock is taken, so a refused message
// changes nothing and the second switch needs no default. The on and off codes ignore `value`.
MMRESULT ApplyDriverMessage(UINT msg, DWORD value, bool dual) {
    switch (msg) {
    case WODM_SET_SPEAKER_VOLUME:
    case WODM_SET_HEADSET_VOLUME:
    case WODM_SET_EXT_VOLUME:
        if (value > kMaxLevel) return MMSYSERR_INVALPARAM;
        break;
    case WODM_SET_LINEIN_VOLUME:
        if (value > kMaxLineInLevel) return MMSYSERR_INVALPARAM;
        break;
    case WODM_SET_MUTE_OFF:
    case WODM_SET_MUTE_ON:
    case WODM_SET_LINEIN_ON:
    case WODM_SET_LINEIN_OFF:
        break;
    default:
        return MMSYSERR_NOTSUPPORTED;
    }
    MixerShared* s = State();
    StateLock lock;
    switch (msg) {
    case WODM_SET_SPEAKER_VOLUME:
        s->speakerLevel = value;
        if (dual) s->headsetLevel = value;
        break;
    case WODM_SET_HEADSET_VOLUME:
        s->headsetLevel = value;
        if (dual) s->speakerLevel = value;
        break;
    case WODM_SET_EXT_VOLUME: s->extLevel = value; break;
    case WODM_SET_LINEIN_VOLUME: s->lineInLevel = value; break;
    case WODM_SET_MUTE_OFF: s->mute = 0; break;
    case WODM_SET_MUTE_ON: s->mute = 1; break;
    case WODM_SET_LINEIN_ON: s->lineIn = 1; break;
    case WODM_SET_LINEIN_OFF: s->lineIn = 0; break;
    }
    return MMSYSERR_NOERROR;
}

// `dual` reports the DualSndOut setting even with the earphone unplugged: EarJack 0 and DualSndOut
// 1 give Route::Speaker with *dual true.
Route ReadRoute(bool* dual) {
    bool jack = reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"EarJack", 0) == 1;
    bool both = reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"DualSndOut", 0) == 1;
    if (dual) *dual = both;
    if (!jack) return Route::Speaker;
    return both ? Route::Both : Route::Headset;
}

DWORD LevelInForce(const MixerShared& s, Route route) {
    return route == Route::Speaker ? s.speakerLevel : s.headsetLevel;
}

double LevelGain(DWORD level) {
    // Level 0 needs its own case, as the formula would still give about 0.03. Each step is 1.5 dB:
    // level 20 gives 1.0 and level 10 gives 10^-0.75, about 0.18.
    if (level == 0) return 0.0;
    if (level > kMaxLevel) level = kMaxLevel;
    return std::pow(10.0, (static_cast<double>(level) - 20.0) * 1.5 / 20.0);
}

void PruneDeadLocked(MixerShared* s) {
    for (auto& o : s->outputs) {
        if (!o.inUse) continue;
        // The start time is checked with the pid because the system can give a dead process's pid
        // to a new one.
        if (kernel::ProcessAlive(o.pid, o.start)) continue;
        if (HistoryEntry* e = EntryLocked(s, o.history); e && e->state == static_cast<std::uint32_t>(PlayState::Playing))
            e->state = static_cast<std::uint32_t>(PlayState::Stopped);
        o = OutputSlot{};
    }
}

// When it returns -1, *seq is left unset and no history entry is used up. Keep the slot and the
// sequence number together, as ReleaseOutput needs both.
int AcquireOutput(OutputKind kind, std::u16string_view name, const WAVEFORMATEX& fmt, Route route, std::uint32_t* seq) {
    MixerShared* s = State();
    std::int64_t now = DeviceNow100ns();
    StateLock lock;
    PruneDeadLocked(s);
    int slot = -1;
    for (int i = 0; i < kMaxOutputs; ++i) {
        if (!s->outputs[i].inUse) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return -1;
    std::uint32_t n = ++s->historySeq;
    // 0 marks an empty entry, so it is skipped when the 32-bit counter wraps.
    if (n == 0) n = ++s->historySeq;
    HistoryEntry& e = s->history[n % kHistorySize];
    // This replaces the sound from 16 numbers earlier, even if it is still playing; its later
    // updates then find no entry and are dropped.
    e = HistoryEntry{};
    e.seq = n;
    e.pid = static_cast<std::int32_t>(::getpid());
    e.kind = static_cast<std::uint32_t>(kind);
    e.state = static_cast<std::uint32_t>(PlayState::Playing);
    e.rate = fmt.nSamplesPerSec;
    e.channels = fmt.nChannels;
    e.bits = fmt.wBitsPerSample;
    e.route = static_cast<std::uint32_t>(route);
    e.level = LevelInForce(*s, route);
    e.mute = s->mute;
    e.started100ns = now;
    // At most 127 characters are copied, so the cleared entry keeps a terminating zero; a
    // 200-character name keeps its last 127.
    std::size_t len = std::min<std::size_t>(name.size(), kNameChars - 1);
    // Keep the end of a long name (the file name is the useful part of a path).
    std::copy(name.end() - static_cast<std::ptrdiff_t>(len), name.end(), e.name);
    OutputSlot& o = s->outputs[slot];
    o.inUse = 1;
    o.pid = static_cast<std::int32_t>(::getpid());
    o.start = kernel::SelfStartTime();
    o.history = n;
    o.kind = static_cast<std::uint32_t>(kind);
    *seq = n;
    return slot;
}

void ReleaseOutput(int slot, std::uint32_t seq, PlayState end) {
    if (slot < 0 || slot >= kMaxOutputs) return;
    MixerShared* s = State();
    StateLock lock;
    OutputSlot& o = s->outputs[slot];
    // Slot, pid and sequence number must all match, so a late release cannot free a slot that has
    // since gone to another output.
    if (o.inUse && o.pid == static_cast<std::int32_t>(::getpid()) && o.history == seq) o = OutputSlot{};
    if (HistoryEntry* e = EntryLocked(s, seq)) e->state = static_cast<std::uint32_t>(end);
}

void AddPlayed(std::uint32_t seq, std::uint64_t frames) {
    MixerShared* s = State();
    StateLock lock;
    if (HistoryEntry* e = EntryLocked(s, seq)) e->playedFrames += frames;
}

DWORD SetCaptureDir(const std::string& hostFolder) {
    // The longest path taken is 1023 bytes, leaving room for the terminating zero.
    if (hostFolder.size() >= kCaptureDirBytes) return ERROR_FILENAME_EXCED_RANGE;
    if (!hostFolder.empty()) {
        struct stat st {};
        if (::stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    }
    MixerShared* s = State();
    StateLock lock;
    std::memset(s->captureDir, 0, sizeof s->captureDir);
    std::memcpy(s->captureDir, hostFolder.data(), hostFolder.size());
    // Counts up even when the same folder is set again.
    ++s->captureGen;
    return ERROR_SUCCESS;
}

DWORD SetSink(SinkKind sink) {
    MixerShared* s = State();
    StateLock lock;
    s->sink = static_cast<std::uint32_t>(sink);
    return ERROR_SUCCESS;
}

MixerShared Snapshot() {
    MixerShared* s = State();
    StateLock lock;
    PruneDeadLocked(s);
    MixerShared copy;
    // The mutex bytes are copied too, in their locked state, so the copy serves as data only and
    // must not be locked.
    std::memcpy(static_cast<void*>(&copy), s, sizeof copy);
    return copy;
}

}  // namespace wce::sound
