// Version texts compared by their numbers, and the SHA-256 of a text read whole.
#include "update/app/UpdateVersion.h"

#include <string>
#include <vector>

#include "platform/core/lazy_crypto.h"

namespace hu::update {
namespace {

// The runs of digits of the first line, each without its leading zeros (kept as text: a number of
// any length compares by its length, then its digits).
std::vector<std::string_view> Numbers(std::string_view text) {
    text = text.substr(0, std::min(text.find('\n'), text.find('\0')));
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        std::size_t first = i;
        while (first + 1 < end && text[first] == '0') ++first;
        out.push_back(text.substr(first, end - first));
        i = end;
    }
    return out;
}

int CompareNumber(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

int CompareVersionTexts(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> x = Numbers(a), y = Numbers(b);
    if (x.empty() || y.empty()) return x.empty() == y.empty() ? 0 : x.empty() ? -1 : 1;
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const std::string_view p = i < x.size() ? x[i] : std::string_view("0");
        const std::string_view q = i < y.size() ? y[i] : std::string_view("0");
        if (const int c = CompareNumber(p, q)) return c;
    }
    return 0;
}

bool PackageVersionAllowed(std::string_view package, std::string_view installed) {
    if (Numbers(installed).empty()) return true;
    return CompareVersionTexts(package, installed) >= 0;
}

std::array<std::uint8_t, 32> Sha256Of(std::string_view bytes) {
    std::array<std::uint8_t, 32> out{};
    unsigned int len = 0;
    using wce::trust_crypto::Ossl;
    Ossl::EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, Ossl::EVP_sha256(), nullptr);
    return out;
}

}  // namespace hu::update
