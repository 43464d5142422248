// The boot loader's replies and the erase wait, without the port.
#include "update/lib/MicomReplies.h"

namespace hu::update {

// Searching from the end skips earlier text, but a later c hides the word: "Erase END" fails for
// 'E', since its tail is "END". A tail shorter than word simply compares unequal.
bool TailStartsWith(std::string_view reply, char c, std::string_view word) {
    const auto at = reply.rfind(c);
    return at != std::string_view::npos && reply.substr(at).substr(0, word.size()) == word;
}

bool LoaderReplyAccepted(LoaderStep step, std::string_view reply) {
    switch (step) {
        case LoaderStep::Prompt: return reply.find('>') != std::string_view::npos;
        case LoaderStep::Erase: return TailStartsWith(reply, 'E', "Erase");
        case LoaderStep::Download: return TailStartsWith(reply, 'D', "Download");
        case LoaderStep::End: return TailStartsWith(reply, 'O', "Ok");
    }
    return false;
}

std::string PrintableReply(std::string_view reply) {
    std::string out;
    out.reserve(reply.size());
    // Bytes from 128 up become dots whether char is signed or not.
    for (char c : reply) out += (c >= 32 && c < 127) ? c : '.';
    return out;
}

EraseWatch::State EraseWatch::Feed(int got, std::uint8_t byte) {
    if (got == 1) {
        ++received_;
        silentMs_ = 0;
    } else if ((silentMs_ += readMs_) >= limitMs_) {
        return State::Silent;
    }
    // Four bytes followed by two empty reads raise the counter by three. The read that reaches the
    // silence limit returns before this step.
    if (received_ % 4 == 0) ++counter_;
    return got == 1 && byte == 'F' ? State::Done : State::Waiting;
}

}  // namespace hu::update
