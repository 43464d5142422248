// The system's input panel call: shows or hides the on-screen keyboard, which then types into the
// window that has the keyboard focus.
#pragma once

#include "platform/core/types.h"

#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001

// SIPF_ON shows the panel for the focused edit box, SIPF_OFF hides the panel (whoever opened it).
// Any other flag: FALSE with ERROR_INVALID_PARAMETER.
BOOL SipShowIM(DWORD flags);
