// The audio driver's line input, through which the AV input's sound reaches the loudspeaker: on, off
// and its level 0-7 (waveOutMessage on device 0).
#pragma once

#include "platform/core/types.h"

// Switches the line input on or off; a refusal is logged with GetLastError.
void SetLineIn(BOOL on);
// The line input's level (0-7); the result is not looked at.
void SetLineInVolume(int level);
