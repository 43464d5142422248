// The TPEG decoder stand-in's files, shared by `devicectl tpeg` and the stand-in program it puts on
// the card: what the stand-in is to do (written by devicectl before the player starts it) and what
// it received (written by the stand-in line by line, read by devicectl as it grows).
#pragma once

#include <string>

namespace tpegstandin {

// "case N\nscan 0|1\nstart 0|1\nseconds S\nsave PATH\n" (save may be absent).
inline std::string ArgsFile(const std::string& systemDir) { return systemDir + "/tpeg/standin.args"; }
// "tpeg: ..." lines as they happen, then "end RC".
inline std::string OutFile(const std::string& systemDir) { return systemDir + "/tpeg/standin.out"; }

}  // namespace tpegstandin
