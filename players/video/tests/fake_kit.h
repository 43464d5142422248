// A media kit for the player's tests: the kit's interfaces over a table of made-up files, recording
// the calls the play manager makes and posting end-of-file events on request.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/media/csrmedia.h"

namespace fakekit {

struct File {
    std::u16string mime = u"video/mpeg";
    int mpegVersion = 4;
    int width = 640, height = 360;
    LONG durationMs = 120000;
    bool openFails = false;   // the player's Open fails
    bool neverReady = false;  // the state never reaches 3
    bool noCaps = false;      // GetCaps fails
    bool bigFields = false;   // integers in 8-byte fields
};

struct State {
    std::map<std::u16string, File> files;  // by device path
    std::vector<std::string> calls;        // "Open path", "Play", "Pause", "Seek 12000", "Volume 0x..."
    std::vector<DWORD> volumes;
    LONG position = 0;                     // ms
    int invalidPositions = 0;              // GetPosition answers -1 this many times first
    LONG kitState = CSR_STATE_IDLE;
    HWND notify = nullptr;
    UINT notifyMsg = 0;
    HWND videoWindow = nullptr;
    int players = 0;                       // live player objects
    int freedEvents = 0, foreignEvents = 0;
    bool createFails = false;
    void Reset();
    int Count(const std::string& prefix) const;
};

State& Kit();
// The entry the play manager calls in place of CSRCreateMedia.
HRESULT CreateMedia(ICSRMediaFactory** factory);
// Posts an event record of `type` to the window the player notifies, as the kit would.
void PostEvent(std::uint32_t type, std::uint32_t value = 0);

}  // namespace fakekit
