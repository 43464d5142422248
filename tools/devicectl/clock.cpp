// devicectl clock [set "YYYY-MM-DD HH:MM:SS"]: prints or sets the device's local time (every program
// of the device root sees it; the host's clock is not touched).
#include <cstdio>
#include <string>

#include "platform/core/clock.h"
#include "tools/devicectl/command.h"

DEVICECTL_COMMAND(clock, "clock", "clock [set \"YYYY-MM-DD HH:MM:SS\"]  print or set the local time") {
    if (args.empty()) {
        SYSTEMTIME st;
        ::GetLocalTime(&st);
        std::printf("%04u-%02u-%02u %02u:%02u:%02u\n", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
        return 0;
    }
    unsigned y, mo, d, h, mi, s;
    char tail = 0;
    if (args.size() != 2 || args[0] != "set" ||
        std::sscanf(args[1].c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) {
        std::fprintf(stderr, "usage: devicectl clock [set \"YYYY-MM-DD HH:MM:SS\"]\n");
        return 2;
    }
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    if (!::SetLocalTime(&st)) {
        std::fprintf(stderr, "devicectl: %s is not a valid time\n", args[1].c_str());
        return 1;
    }
    std::printf("clock: %s\n", args[1].c_str());
    return 0;
}
