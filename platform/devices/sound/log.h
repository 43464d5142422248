// Debug lines of the sound layer: printf-style UTF-8 text, sent as one "[AUDIO] ..." line.
#pragma once

namespace wce::sound {

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace wce::sound
