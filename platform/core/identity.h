// The identity of a running program: what the device knows it as when it checks who sent a message
// or who runs a program, taken from the executable as the host system knows it, never from anything
// the program says about itself.
#pragma once

#include <string>
#include <string_view>

namespace wce {

// The mark before the path of a program that runs from a file any program could have written
// ("unchecked:\SDMMC\Tools\Tool.exe"): no device path holds a ':', so no check of a sender or a
// process against a program's path ever takes it for that program.
inline constexpr std::u16string_view kUncheckedMark = u"unchecked:";

// The identity of the program behind `procExeLink` ("/proc/<pid>/exe" or "/proc/self/exe"):
// - started from its file on the installed volume (\ResidentFlash): that file's device path;
// - started from a sealed private image of a signed program (the trust check's start, also for a
//   copy relocated elsewhere): the path the program was signed for, in its signed form
//   ("\sdmmc\deviceupdate.exe"), when its image is sealed against every change and a trusted key
//   signed exactly its bytes for that path (checked once per image and cached);
// - a program outside the device root (a host tool, a test): "\" and its file name;
// - anything else (a file on a removable volume or in the object store, which any program may
//   write; an image that is not sealed or whose signature does not hold): kUncheckedMark followed
//   by the path it was started as.
// Empty when the link cannot be read (the process is gone).
std::u16string ProgramIdentityOf(const std::string& procExeLink);

// Whether the device path lies on the installed volume (\ResidentFlash) and names a file there.
bool IsInstalledProgramPath(std::u16string_view devicePath);

// Whether an identity (as above) is that of the program at `devicePath`: the same path, compared in
// its one normalized form, without regard to ASCII case. An unchecked identity is no program's.
bool IdentityIsProgram(std::u16string_view identity, std::u16string_view devicePath);

}  // namespace wce
