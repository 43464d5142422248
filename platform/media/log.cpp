// Debug lines of the media kit.
#include "platform/media/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/utf.h"

namespace wce::media {

// Formats into a fixed buffer, so text beyond 1023 bytes is cut, then adds prefix and line end and
// sends it as a wide debug string.
void Log(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string line = std::string("[MEDIA] ") + buf + "\r\n";
    OutputDebugStringW(FromUtf8(line).c_str());
}

}  // namespace wce::media
