// Debug lines of the media kit: printf-style UTF-8 text, sent as one "[MEDIA] ..." line.
#pragma once

namespace wce::media {

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace wce::media
