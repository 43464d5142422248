// The micro-controller boot loader's replies, read apart from the port: what each step's reply must
// hold, and the byte-by-byte wait for the end of the erase.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hu::update {

// The steps of the conversation that wait for a text reply.
enum class LoaderStep {
    Prompt,    // after ' ': the reply holds '>'
    Erase,     // after the erase's 'F': the text from the last 'E' starts with "Erase"
    Download,  // after 'u': the text from the last 'D' starts with "Download"
    End,       // after the file: the text from the last 'O' starts with "Ok" (only traced)
};

// The reply's text from the last occurrence of c starts with word.
bool TailStartsWith(std::string_view reply, char c, std::string_view word);
// Whether the reply is the one the step waits for.
bool LoaderReplyAccepted(LoaderStep step, std::string_view reply);
// The reply as a trace shows it: bytes outside printable ASCII as '.'.
std::string PrintableReply(std::string_view reply);

// The wait for the erase's end ('F'), one read at a time. The progress counter (8 bits) rises by one
// whenever the count of received bytes (8 bits) is a multiple of 4 after a read, also after a read
// that brought nothing; silence of `silenceLimitMs` in a row ends the wait.
class EraseWatch {
public:
    enum class State { Waiting, Done, Silent };
    EraseWatch(std::uint32_t readMs, std::uint32_t silenceLimitMs) : readMs_(readMs), limitMs_(silenceLimitMs) {}
    // One read's outcome: got 1 with the byte, or 0 when the read timed out.
    State Feed(int got, std::uint8_t byte);
    int Progress() const { return counter_; }

private:
    std::uint32_t readMs_, limitMs_;
    std::uint32_t silentMs_ = 0;
    std::uint8_t received_ = 0, counter_ = 0;
};

}  // namespace hu::update
