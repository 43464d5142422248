// Build tool: assembles timesig.dat from 17 raw IMA ADPCM clips (16 kHz mono): the clip count, the
// 17 (offset, length) pairs, a 44-byte 16-bit PCM WAV header, then the clips.
// Usage: MakeTimesig OUT CLIP0 ... CLIP16
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
void U32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
void U16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v);
    s += static_cast<char>(v >> 8);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 19) {
        std::fprintf(stderr, "usage: MakeTimesig OUT CLIP0 ... CLIP16\n");
        return 2;
    }
    std::vector<std::string> clips;
    for (int i = 2; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "MakeTimesig: cannot read %s\n", argv[i]);
            return 1;
        }
        clips.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::string out;
    out += static_cast<char>(17);
    std::uint32_t at = 1 + 17 * 8 + 44;
    for (const auto& c : clips) {
        U32(out, at);
        U32(out, static_cast<std::uint32_t>(c.size()));
        at += static_cast<std::uint32_t>(c.size());
    }
    out += "RIFF";
    U32(out, 36);
    out += "WAVEfmt ";
    U32(out, 16);
    U16(out, 1);
    U16(out, 1);
    U32(out, 16000);
    U32(out, 32000);
    U16(out, 2);
    U16(out, 16);
    out += "data";
    U32(out, 0);
    for (const auto& c : clips) out += c;
    std::ofstream f(argv[1], std::ios::binary);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    return f ? 0 : 1;
}
