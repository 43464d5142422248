// devicectl event NAME: whether a named event of the device is set, reset or absent, and its data
// word. Looking leaves the event as it was (an automatic-reset event seen set is set again at once).
#include <cstdio>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "tools/devicectl/command.h"

DEVICECTL_COMMAND(event, "event", "event NAME                whether a named event is set, reset or absent, and its data") {
    if (args.size() != 1 || args[0].empty()) {
        std::fprintf(stderr, "usage: devicectl event NAME\n");
        return 2;
    }
    const std::u16string name = wce::FromUtf8(args[0]);
    HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
    if (!h) {
        std::printf("event %s: absent\n", args[0].c_str());
        return 1;
    }
    const bool set = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    if (set) SetEvent(h);
    std::printf("event %s: %s, data %u\n", args[0].c_str(), set ? "set" : "reset", static_cast<unsigned>(GetEventData(h)));
    CloseHandle(h);
    return 0;
}
