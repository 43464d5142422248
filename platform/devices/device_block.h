// The simulated drivers' state shared by every process of one device root (internal to
// platform/devices and devicectl): one block mapped from <root>/.system/devices.state, read and
// changed only under the kernel lock (wce::kernel::Lock), so that every program and devicectl see
// one device. The block keeps its contents across boots and restarts, as the unit's EEPROM and
// drivers do; a block of another layout is started afresh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

namespace wce::dev {

constexpr std::uint32_t kBlockMagic = 0x42564544u;  // "DEVB"
constexpr std::uint32_t kBlockVersion = 3;
constexpr int kMaxQueues = 32;
constexpr int kQueueRing = 32768;   // bytes of messages one queue holds
constexpr int kQueueHolders = 16;   // processes that hold ends of one queue
constexpr int kQueueNameMax = 260;  // characters
constexpr int kMaxRegistrations = 64;
constexpr int kSvdRecords = 16;

// Indexes of the three AV drivers.
enum AvDevice : int { kAvOut = 0, kAvTuner = 1, kAvCapture = 2, kAvDevices = 3 };
// The capture input's signal as devicectl last set it.
enum AvSignal : std::uint32_t { kSignalNone = 0, kSignalRearCam = 1, kSignalAvIn = 2 };

struct SvdRecord {
    std::uint32_t seq;   // 1, 2, ... in call order
    std::uint32_t code;  // the control code
    std::uint32_t arg;   // the input byte, or 0 when the code takes none
    std::int32_t pid;    // the caller
};
static_assert(sizeof(SvdRecord) == 16);

// One process's ends of a queue.
struct QueueHolder {
    std::int32_t pid;
    std::uint32_t readers;
    std::uint32_t writers;
    std::uint32_t reserved;
    std::uint64_t start;
};
static_assert(sizeof(QueueHolder) == 24);

// A message queue: messages are kept in the ring as {u32 length, u32 flags, data padded to 4}.
struct QueueSlot {
    std::uint32_t inUse;
    std::uint32_t serial;
    std::uint32_t flags;        // MSGQUEUE_ALLOW_BROKEN ...
    std::uint32_t maxMessages;  // 0: as many as the ring holds
    std::uint32_t cbMaxMessage;
    std::uint32_t count;  // messages waiting
    std::uint32_t head;   // ring offset of the oldest message
    std::uint32_t used;   // ring bytes in use
    std::uint32_t nameLen;
    std::uint32_t reserved;
    char16_t name[kQueueNameMax];
    QueueHolder holders[kQueueHolders];
    std::uint8_t ring[kQueueRing];
};
static_assert(sizeof(QueueSlot) % 8 == 0);

// A process's request for device notifications into a queue.
struct NotifyRegistration {
    std::uint32_t inUse;
    std::uint32_t id;
    std::uint32_t queue;        // slot index
    std::uint32_t queueSerial;  // the slot's serial when registered
    std::int32_t pid;
    std::uint32_t reserved;
    std::uint64_t start;
    std::uint8_t deviceClass[16];  // all zero: every class
};
static_assert(sizeof(NotifyRegistration) == 48);

// The T-DMB tuner "DMB1:": its 21 band frequencies with what devicectl fed them, the tuning, and
// the four streams (0 FIC, 1 video, 2 audio, 3 data). Recordings are <SystemDir>/dmb/<kHz>.eti.
constexpr int kDmbFreqs = 21;
constexpr int kDmbStreams = 4;
struct DmbFeedRow {
    std::uint32_t khz;
    std::uint32_t fed;     // a recording is there
    std::uint32_t frames;  // its 6144-byte frames
    std::uint32_t feedGen; // raised by every feed and clear
    std::uint32_t errors;  // register 0x21C
    std::uint32_t bits;    // register 0x218
};
static_assert(sizeof(DmbFeedRow) == 24);
struct DmbStreamRow {
    std::uint32_t selected;
    std::uint32_t subChId;
    std::uint64_t bytes;  // read since the select
};
static_assert(sizeof(DmbStreamRow) == 16);
struct DmbTuner {
    std::uint32_t power;
    std::uint32_t initialised;
    std::int32_t ownerPid;  // the process that powered it (the power is off when it died)
    std::uint32_t tunedKhz;
    std::uint64_t ownerStart;
    std::uint64_t tunedAtNs;  // CLOCK_MONOTONIC of the last tuning: frame 0 of the recording
    std::uint32_t tuneGen;
    std::uint32_t control;    // register 0x220
    DmbFeedRow feeds[kDmbFreqs];
    DmbStreamRow streams[kDmbStreams];
};

struct DeviceBlock {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint64_t size;

    // micro-controller ("PIC1:")
    std::uint8_t picItems[256];  // EEPROM items
    std::uint8_t picRegs[16];    // registers (2, 4, 6: firmware version)
    std::uint32_t picInits;      // PIC_INIT calls
    std::uint32_t restartRequests;
    std::uint32_t restarts;  // restarts the device host carried out
    std::uint32_t reserved0;

    // backlight ("BKL1:")
    std::uint32_t backlight;
    std::uint32_t backlightChanges;

    // AV output, tuner input and capture ("AVO1:", "TVP1:", "VxV1:")
    std::uint32_t avValue[kAvDevices];     // last AV_SET_CHANNEL value
    std::uint32_t avValueSets[kAvDevices];  // AV_SET_CHANNEL calls
    std::uint32_t avStops[kAvDevices];      // AV_STOP calls
    std::uint32_t avSignal;                 // AvSignal

    // device number ("UID1:")
    std::uint32_t deviceNumber;

    // storage control ("SVD1:")
    std::uint32_t svdLocked;
    std::uint32_t svdPortMode;
    std::uint32_t svdBitData;
    std::uint32_t svdEbootAccesses;
    std::uint32_t svdSeq;
    SvdRecord svd[kSvdRecords];  // the last calls, svdSeq % kSvdRecords next
    // The process that took the update lock last (an update program), kept after its unlock until it
    // ends or the unit boots: the host restarts the unit when it ends without a launcher running.
    std::int32_t svdHolderPid;
    std::uint32_t reserved4;
    std::uint64_t svdHolderStart;

    // power
    std::uint32_t acLine;          // 1 external power, 0 battery
    std::uint32_t batteryFlag;     // BATTERY_FLAG_*
    std::uint32_t batteryPercent;  // 0-100
    std::uint32_t suspended;
    std::uint32_t wakeGen;   // raised by every wake
    std::uint32_t suspends;  // suspends so far

    // what devicectl last signalled
    std::uint32_t lightStep;
    std::uint32_t touchLock;
    std::uint32_t earJack;
    std::uint32_t reserved1;

    // the device host (named events, backlight, restarts) and the black-box peer
    std::int32_t hostPid;
    std::uint32_t hostReady;
    std::uint64_t hostStart;
    char display[16];  // the window server's display, for restarts
    std::int32_t peerPid;
    std::uint32_t reserved2;
    std::uint64_t peerStart;

    // supervision of the resident programs (see supervisor.h)
    std::int32_t watchdogPid;    // the watchdog that reboots the unit when the device host dies
    std::uint32_t stopping;      // set by `devicectl stop`: ends are not deaths
    std::uint64_t watchdogStart;
    std::uint32_t bootGen;       // raised by every boot: the host looks again at what runs
    std::uint32_t launcherStarts;  // launchers started again after they died
    std::uint32_t supervisedBoots;  // reboots after the window server or the host died
    std::uint32_t residentStarts;   // resident programs (other than the launcher) started again after they died

    // message queues and device notifications
    std::uint32_t nextQueueSerial;
    std::uint32_t nextRegistration;
    NotifyRegistration registrations[kMaxRegistrations];
    QueueSlot queues[kMaxQueues];

    // the T-DMB tuner ("DMB1:")
    DmbTuner dmb;
};
static_assert(offsetof(DeviceBlock, picItems) == 16 && offsetof(DeviceBlock, registrations) % 8 == 0);

// The block of this device root (mapped on first use; aborts when it cannot be mapped, as the
// kernel region does). Read and change it only while holding wce::kernel::Lock.
DeviceBlock* Block();

// True while the process (pid, start time) lives.
bool Alive(std::int32_t pid, std::uint64_t start);

}  // namespace wce::dev
