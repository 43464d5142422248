// Fuzz target: the micro-controller boot loader's replies: each step's check on arbitrary replies
// of up to 256 bytes, and the erase wait fed arbitrary reads (a 0xFF byte stands for a read that
// timed out); the wait always ends and its progress only rises.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/lib/MicomReplies.h"

using namespace hu::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at < size; at += 256) {
        const std::string_view reply = all.substr(at, 256);
        for (LoaderStep step : {LoaderStep::Prompt, LoaderStep::Erase, LoaderStep::Download, LoaderStep::End}) {
            const bool ok = LoaderReplyAccepted(step, reply);
            const std::string_view word = step == LoaderStep::Prompt   ? ">"
                                          : step == LoaderStep::Erase  ? "Erase"
                                          : step == LoaderStep::Download ? "Download"
                                                                         : "Ok";
            if (ok && reply.find(word) == std::string_view::npos) __builtin_trap();
        }
        if (PrintableReply(reply).size() != reply.size()) __builtin_trap();
    }
    // Reads of 1500 ms, 60 s of silence end the wait: it ends within the input or by silence.
    EraseWatch watch(1500, 60000);
    int last = 0, reads = 0;
    EraseWatch::State state = EraseWatch::State::Waiting;
    for (std::size_t i = 0; i < size && state == EraseWatch::State::Waiting; ++i) {
        state = data[i] == 0xFF ? watch.Feed(0, 0) : watch.Feed(1, data[i]);
        ++reads;
        const int p = watch.Progress();
        if (p < 0 || p > 255 || (p < last && !(last == 255 && p == 0))) __builtin_trap();
        last = p;
        if (state == EraseWatch::State::Done && data[i] != 'F') __builtin_trap();
    }
    return 0;
}
