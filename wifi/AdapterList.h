// The adapter-name list: "\ResidentFlash\NETWISP\AdapterList.ini", one name a line (ANSI code page,
// at most 259 characters); its first name is the preferred adapter.
#pragma once

#include <string>
#include <vector>

#include "platform/core/types.h"

inline constexpr const WCHAR* kAdapterListPath = u"\\ResidentFlash\\NETWISP\\AdapterList.ini";

// The names, read by LoadAdapterList (the two defaults until then).
extern std::vector<std::u16string> g_adapterNames;

// Fills the list from the file: each line's name with leading and trailing white space removed.
// Without the file, or when it holds no usable name, the list is "NETRTWLANU1", "RTL8192CU1".
// Lines longer than 259 characters and lines holding NUL or other control bytes are left out.
void LoadAdapterList();
// The same from a file's bytes (for tests).
std::vector<std::u16string> ParseAdapterList(const std::string& bytes);
// The first name ("" when none).
std::u16string FirstAdapterName();
