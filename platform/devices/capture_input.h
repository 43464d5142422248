// The simulated capture input behind "VxV1:" and the video port: what it shows (a test pattern or a
// video file played in a loop, picked by `devicectl signal source`), and what the port that shows it
// publishes (running, overlay rectangle, frames shown) for `devicectl state`. The signal itself is the
// drivers' block's (devicectl signal rearcam|avin). Kept in <root>/.system/capture.state, read and
// changed under the kernel lock.
//
// The input presents 720 x 480 at 29.97 frames a second (NTSC) whatever the source is, black while no
// signal is present; the test pattern is colour bars for the rear camera and a colour sweep for the
// AV input.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/types.h"

namespace wce::dev {

enum class CaptureSourceKind : std::uint32_t { Test = 0, File = 1 };

struct CaptureSource {
    CaptureSourceKind kind = CaptureSourceKind::Test;
    std::u16string file;  // for File: the file's name in <root>/.system/capture/
};

// What the input's signal is now: 0 none, 1 rear camera, 2 AV input (the drivers' AvSignal).
std::uint32_t CaptureSignal();

CaptureSource GetCaptureSource();
// The host path of a File source's name; empty for a name that is not a plain one.
std::string CaptureFileHostPath(const std::u16string& name);
// FALSE with ERROR_INVALID_PARAMETER for a File source whose name is empty, too long (259 characters)
// or not a plain name (a slash, a backslash, "." or "..").
BOOL SetCaptureSource(const CaptureSource& source);

// The port of this process: running or not, where its overlay shows, frames shown since it started.
void PublishCapturePort(bool running, const RECT& overlay, std::uint32_t frames);

// "capture: source ..., port ..." lines for devicectl state.
std::string CaptureStateText();

}  // namespace wce::dev
