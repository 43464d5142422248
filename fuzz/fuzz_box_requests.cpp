// Fuzz target: the recorder's reading of what a program writes on "MTK1:" / "UBH1:". Whatever the
// bytes and however they are cut into reads, the same requests come out, each whole and bounded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/devices/blackbox.h"

using wce::dev::BoxLink;
using wce::dev::BoxRequestReader;

namespace {

// Feeds the bytes in pieces of `piece` and collects every item up to the first Bad.
std::vector<BoxRequestReader::Item> ReadAll(BoxLink link, const std::uint8_t* data, std::size_t size, std::size_t piece) {
    BoxRequestReader r(link);
    std::vector<BoxRequestReader::Item> items;
    for (std::size_t at = 0; at < size; at += piece) {
        r.Feed(data + at, std::min(piece, size - at));
        for (;;) {
            auto it = r.Next();
            if (it.kind == BoxRequestReader::Kind::None) break;
            items.push_back(it);
            if (it.kind == BoxRequestReader::Kind::Bad) return items;
        }
    }
    return items;
}

bool Same(const BoxRequestReader::Item& a, const BoxRequestReader::Item& b) {
    return a.kind == b.kind && a.header.command == b.header.command && a.header.status == b.header.status &&
           a.header.length == b.header.length && a.payload == b.payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    BoxLink link = (data[0] & 1) ? BoxLink::Ubh : BoxLink::Mtk;
    std::size_t piece = (data[0] >> 1) + 1;
    auto whole = ReadAll(link, data + 1, size - 1, size);
    auto cut = ReadAll(link, data + 1, size - 1, piece);
    if (whole.size() != cut.size()) __builtin_trap();
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (!Same(whole[i], cut[i])) __builtin_trap();
        const auto& it = whole[i];
        if (it.kind == BoxRequestReader::Kind::Request) {
            if (it.header.length > wce::dev::kBoxMaxPayload) __builtin_trap();
            bool carries = link == BoxLink::Mtk || (BoxRequestReader::UbhAccepts(it.header) && it.header.length > 0);
            if (it.payload.size() != (carries ? it.header.length : 0)) __builtin_trap();
        }
        if (it.kind == BoxRequestReader::Kind::Bad && i + 1 != whole.size()) __builtin_trap();
    }
    return 0;
}
