// Short English names of the system error codes, for debug lines and tool messages that would
// otherwise show a bare number ("error 5" reads "error 5: access denied").
#pragma once

#include <string>

#include "platform/core/types.h"

namespace wce {

// The name of a system error code (ERROR_*), or of an HRESULT that wraps one (0x8007xxxx) or is
// one of the common COM results; nullptr for a code it does not know.
const char* ErrorText(DWORD code);

// "N" (an HRESULT as "0x8XXXXXXX") followed by ": name" when the code is known; the number always
// stays, for searching.
std::u16string ErrorWithText(DWORD code);

}  // namespace wce
