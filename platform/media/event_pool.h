// Event records the kit hands to the programs it notifies: taken from one static pool per process,
// so a record stays readable memory however late its message is handled, and a record handed back
// (FreeEvent) is recognised as the kit's own before it is reused.
#pragma once

#include "platform/media/csrmedia.h"

namespace wce::media {

// A record holding type and value, marked as handed out. When every record is out (messages lost
// to destroyed windows are never handed back), the one handed out longest ago is reused.
CSRMediaEvent* TakeEvent(std::uint32_t type, std::uint32_t value);
// Returns a record to the pool: true when it was the kit's and out, false (nothing done) otherwise.
bool GiveBackEvent(const void* record);
// How many records are out (tests).
int EventsOut();

}  // namespace wce::media
