// How the function manager reads one registry DWORD: present, absent, or present but unusable
// (another program wrote something that is no DWORD), so that a getter writes its default only
// where nothing is stored.
#pragma once

#include "platform/core/types.h"
#include "platform/registry/registry.h"

namespace laun {

enum class RegRead { Ok, Absent, Bad };

// Bad is reported with a debug line naming the value.
RegRead ReadRegDword(HKEY root, LPCWSTR key, LPCWSTR name, DWORD* value);

}  // namespace laun
