// SetAutoRunForMICOM: the micro-controller's automatic start of the AV input, switched on or off
// (the settings program's resets and the camera viewer use it).
#pragma once

#include "platform/core/types.h"

// Writes item 16 of the micro-controller's EEPROM on `device` ("PIC1:"): 0xFF for on, 0x00 for off.
// What the micro-controller then does is its own. Logs ON or OFF and any failure; returns 0.
int SetAutoRunForMICOM(BOOL on, LPCWSTR device);
