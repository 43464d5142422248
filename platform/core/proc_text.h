// Reading a small text file of /proc whose process may end meanwhile, without exceptions.
#pragma once

#include <string>

namespace wce {

// The whole file at `path` (a /proc entry of another process, which can vanish while it is read:
// the stream library throws from such a read, this does not). Empty when it cannot be read.
std::string ReadProcText(const std::string& path);

}  // namespace wce
