// The flash store's staging slot: an update writes the new system (boot area, partition table and
// both volumes) beside the old one and switches to it in one journaled step, so that a power cut
// leaves the old system or the new one, never a mix.
//
// Files under <root>/.system/flash/:
//   slot.new/  a slot being made (dropped at boot)
//   slot/      the open slot: boot.img, partitions, fat-damaged, ResidentFlash/, DataFlash/
//   switch     the journal: present from the moment the switch is decided until it is complete
//   old/       the old system's items, moved aside during the switch
// While a slot is open, \ResidentFlash and \DataFlash are bound to its folders in the volume table
// (every process sees them there) and boot-area transfers and partition changes go to its files.
#pragma once

#include <string>

#include "platform/core/types.h"

namespace wce::dev {

enum class FlashTxn { None, Staging, Commit };
FlashTxn FlashTransaction();
const char* FlashTxnName(FlashTxn t);  // "none", "staging", "commit"
std::string FlashSlotDir();            // <root>/.system/flash/slot
bool FlashSlotOpen();

// Opens a slot: copies of the boot area, partition table and FAT states, empty volume folders
// (the update formats both partitions next), and the volumes bound to them. An open slot stays.
DWORD OpenFlashSlot();
// Switches to the slot's system: flushes it, writes the journal, moves the old items aside and the
// slot's into place, returns the volumes to the root and removes the journal and the old items.
// Without a slot nothing is done.
DWORD CommitFlashSlot();
// Ends a transaction at the unlock: a decided switch is finished, an uncommitted slot dropped.
DWORD EndFlashTransaction();
// At every boot, before anything runs: a journaled switch is finished, anything else undone.
void FinishFlashSwitchAtBoot();

// For tests of power cuts: the switch ends the process (_exit) after this many of its steps
// (0: never).
void SetFlashSwitchStopForTest(int steps);

}  // namespace wce::dev
