// The mixer's state shared by every process of the device root and devicectl: levels, mute, the
// device volume, line input, the sink setting, the capture folder, the open outputs and the last
// sounds played. One record in the file <root>/.system/sound/mixer, mapped by every process, under
// a robust process-shared lock (a process that dies holding it blocks no one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/mmsystem.h"

namespace wce::sound {

constexpr std::uint32_t kStateMagic = 0x58494D53u;  // "SMIX"
constexpr std::uint32_t kStateVersion = 1;
constexpr int kMaxOutputs = 10;
constexpr int kHistorySize = 16;
constexpr int kNameChars = 128;
constexpr int kCaptureDirBytes = 1024;
constexpr DWORD kMaxLevel = 20;
constexpr DWORD kMaxLineInLevel = 7;

enum class OutputKind : std::uint32_t { WaveOut = 1, PlaySound = 2, Stream = 3 };
enum class SinkKind : std::uint32_t { Null = 0, Sdl = 1 };
enum class PlayState : std::uint32_t { Playing = 1, Ended = 2, Stopped = 3 };
// Where the sound goes: the speaker, the earphone (plugged in), or both (plugged in with DualSndOut).
enum class Route : std::uint32_t { Speaker = 0, Headset = 1, Both = 2 };

// One open output of some process.
struct OutputSlot {
    std::int32_t pid;
    std::uint32_t inUse;
    std::uint64_t start;     // the process's start time (liveness check)
    std::uint32_t history;   // sequence number of its history entry
    std::uint32_t kind;      // OutputKind
    std::uint32_t reserved[2];
};
static_assert(sizeof(OutputSlot) == 32);

// One sound played (or playing): what, how long so far, and the level and mute it started with.
struct HistoryEntry {
    std::uint32_t seq;       // 0: empty
    std::int32_t pid;
    std::uint32_t kind;      // OutputKind
    std::uint32_t state;     // PlayState
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint16_t bits;
    std::uint32_t level;     // level in force when it started (0-20)
    std::uint32_t mute;      // 1 when it started muted
    std::uint32_t route;     // Route when it started
    std::uint32_t reserved;
    std::int64_t started100ns;   // device clock, UTC, 100 ns since 1601
    std::uint64_t playedFrames;  // source frames played so far
    char16_t name[kNameChars];   // file's device path, "(memory)", the program's name or the stream's name
};
static_assert(sizeof(HistoryEntry) == 312);

struct MixerShared {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t size;
    std::uint32_t reserved0;
    alignas(8) unsigned char lock[64];  // pthread_mutex_t, robust and process-shared
    std::uint32_t speakerLevel;
    std::uint32_t headsetLevel;
    std::uint32_t extLevel;
    std::uint32_t mute;
    std::uint32_t lineIn;
    std::uint32_t lineInLevel;
    std::uint32_t deviceVolume;  // waveOutSetVolume on device 0
    std::uint32_t sink;          // SinkKind chosen by `devicectl audio sink`
    std::uint32_t earJack;       // as last read from the registry by a mixer
    std::uint32_t dualSndOut;
    std::uint32_t captureGen;    // changes whenever the capture setting changes
    std::uint32_t captureSeq;    // numbers the capture files
    std::uint32_t historySeq;    // last history sequence number given
    std::uint32_t reserved1;
    char captureDir[kCaptureDirBytes];  // host folder (UTF-8); empty: capture off
    OutputSlot outputs[kMaxOutputs];
    HistoryEntry history[kHistorySize];
};
static_assert(sizeof(MixerShared) == 6472);

// Holds the shared record's lock for its lifetime.
class StateLock {
public:
    StateLock();
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
};

// The mapped record of this device root (created on first use; a fresh one takes the levels and
// mute stored in the registry, 20, 14 and 0 by default). Read and write it under StateLock.
MixerShared* State();
std::string StatePath();

// The audio driver's power-up: the speaker, headset and external-speaker levels and mute taken again
// from the stored settings, as at a fresh start (the power-off mutes the driver and sets the
// external speaker to 0; the settings keep what the user chose). Called when the unit wakes.
void ReloadStoredLevels();

// Sets a level or switch by the driver's message code (WODM_*); MMSYSERR_INVALPARAM for a value out
// of range, MMSYSERR_NOTSUPPORTED for an unknown code. `dual` ties the speaker and headset levels.
MMRESULT ApplyDriverMessage(UINT msg, DWORD value, bool dual);

// The route from HKLM "Software\Vantelric" EarJack and DualSndOut (read now from the registry).
Route ReadRoute(bool* dual = nullptr);
// The level in force for a route: the headset level while the earphone is plugged in.
DWORD LevelInForce(const MixerShared& s, Route route);
// Linear amplitude gain of a level: 0 for level 0, else 10^((level - 20) * 1.5 / 20).
double LevelGain(DWORD level);

// Takes an output slot for the calling process and opens its history entry (state Playing).
// Returns the slot index, or -1 when kMaxOutputs outputs are open (slots of dead processes are
// freed first). *seq receives the history sequence number.
int AcquireOutput(OutputKind kind, std::u16string_view name, const WAVEFORMATEX& fmt, Route route,
                  std::uint32_t* seq);
// Frees the slot and closes its history entry with the final state.
void ReleaseOutput(int slot, std::uint32_t seq, PlayState end);
// Adds played frames to a history entry (ignored when the entry has been reused).
void AddPlayed(std::uint32_t seq, std::uint64_t frames);
// Frees the slots of processes that died and marks their sounds stopped (lock held by the caller).
void PruneDeadLocked(MixerShared* s);

// Capture folder: empty turns capture off. The folder must exist; ERROR_PATH_NOT_FOUND otherwise,
// ERROR_FILENAME_EXCED_RANGE when its path is too long.
DWORD SetCaptureDir(const std::string& hostFolder);
DWORD SetSink(SinkKind sink);

// A copy of the record taken under the lock (after pruning dead processes).
MixerShared Snapshot();

}  // namespace wce::sound
