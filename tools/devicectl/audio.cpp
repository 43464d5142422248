// devicectl audio: the mixer's state; `audio capture DIR|off` records the mixed output as WAV
// files; `audio sink sdl|null` chooses where the device's sound goes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/devices/sound/mixer_state.h"
#include "platform/devices/sound/state_text.h"
#include "tools/devicectl/command.h"

namespace {

// Handles one mixer request per run: no words prints the state lines, two words change one
// setting, and everything else gets the usage text. The exit code is 0 when done, 1 when the
// capture folder is refused and 2 for wrong words.
int Usage() {
    std::fprintf(stderr, "usage: devicectl audio [capture DIR|off] [sink sdl|null]\n");
    return 2;
}

}  // namespace

DEVICECTL_COMMAND(audio, "audio", "audio [capture DIR|off | sink sdl|null]  the mixer's state and settings") {
    if (args.empty()) {
        for (auto& line : wce::sound::MixerStateLines()) std::printf("%s\n", line.c_str());
        return 0;
    }
    if (args.size() != 2) return Usage();
    if (args[0] == "capture") {
        std::string dir;
        if (args[1] != "off") {
            std::error_code ec;
            // A relative DIR is resolved against this command's working directory.
            // weakly_canonical accepts a path whose last parts do not exist, so a missing folder
            // is left for SetCaptureDir to report; if resolving fails, the word goes on as typed.
            auto abs = std::filesystem::weakly_canonical(std::filesystem::absolute(args[1], ec), ec);
            dir = ec ? args[1] : abs.string();
        }
        DWORD err = wce::sound::SetCaptureDir(dir);
        if (err != ERROR_SUCCESS) {
            std::fprintf(stderr, "devicectl: cannot capture into %s: %s\n", args[1].c_str(),
                         err == ERROR_PATH_NOT_FOUND ? "no such folder" : "path too long");
            return 1;
        }
        std::printf(dir.empty() ? "audio capture: off\n" : "audio capture: %s\n", dir.c_str());
        return 0;
    }
    if (args[0] == "sink") {
        if (args[1] != "sdl" && args[1] != "null") return Usage();
        wce::sound::SetSink(args[1] == "sdl" ? wce::sound::SinkKind::Sdl : wce::sound::SinkKind::Null);
        std::printf("audio sink: %s\n", args[1].c_str());
        return 0;
    }
    return Usage();
}
