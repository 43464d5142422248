// The mixer's rate converter: the shared filter tables and one output frame.
#include "platform/devices/sound/resampler.h"

#include <cmath>
#include <map>
#include <mutex>
#include <numeric>
#include <utility>

namespace wce::sound {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Kaiser's beta: about 70 dB of stop-band rejection with kTaps taps.
constexpr double kBeta = 7.0;

// The modified Bessel function of the first kind, order 0.
double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// The low-pass for a ratio of in:out, centred at 96 % of the lower of the two Nyquist frequencies
// (in cycles per input frame): flat to about 89 % of it, images and aliases mostly gone at 103 %.
// Each phase is scaled to unit gain at DC.
std::shared_ptr<const Resampler::Table> MakeTable(std::uint32_t num, std::uint32_t den) {
    auto t = std::make_shared<Resampler::Table>();
    t->rows = static_cast<int>(std::min<std::uint32_t>(den, Resampler::kMaxPhases));
    t->coef.resize(static_cast<std::size_t>(t->rows) * Resampler::kTaps);
    const double fc = 0.48 * (num > den ? static_cast<double>(den) / num : 1.0);
    const double i0b = BesselI0(kBeta);
    const double half = Resampler::kHalfTaps;
    for (int r = 0; r < t->rows; ++r) {
        const double frac = static_cast<double>(r) / t->rows;
        float* row = &t->coef[static_cast<std::size_t>(r) * Resampler::kTaps];
        double sum = 0.0;
        double h[Resampler::kTaps];
        for (int i = 0; i < Resampler::kTaps; ++i) {
            const int k = i - Resampler::kHalfTaps + 1;
            const double x = frac - k;  // the output's distance from input frame k
            const double sinc = x == 0.0 ? 1.0 : std::sin(2.0 * kPi * fc * x) / (kPi * x);
            const double u = x / half;
            const double w = u * u >= 1.0 ? 0.0 : BesselI0(kBeta * std::sqrt(1.0 - u * u)) / i0b;
            h[i] = x == 0.0 ? 2.0 * fc : sinc * w;
            // At the input's own rate, whole positions are the input frames themselves.
            if (num == den && r == 0) h[i] = k == 0 ? 1.0 : 0.0;
            sum += h[i];
        }
        for (int i = 0; i < Resampler::kTaps; ++i) row[i] = static_cast<float>(h[i] / sum);
    }
    return t;
}

}  // namespace

void Resampler::Setup(int inRate, int outRate) {
    const std::uint32_t g = std::gcd(static_cast<std::uint32_t>(inRate), static_cast<std::uint32_t>(outRate));
    num_ = static_cast<std::uint32_t>(inRate) / g;
    den_ = static_cast<std::uint32_t>(outRate) / g;
    static std::mutex mu;
    static std::map<std::pair<std::uint32_t, std::uint32_t>, std::shared_ptr<const Table>> tables;
    std::lock_guard<std::mutex> lk(mu);
    auto& t = tables[{num_, den_}];
    if (!t) t = MakeTable(num_, den_);
    table_ = t;
    Reset();
}

void Resampler::Reset() {
    phase_ = 0;
    base_ = filled_ = real_ = 0;
    std::fill(std::begin(ring_), std::end(ring_), 0.0f);
}

void Resampler::Render(float* out) const {
    const int row = table_->rows == static_cast<int>(den_)
                        ? static_cast<int>(phase_)
                        : static_cast<int>(static_cast<std::uint64_t>(phase_) * table_->rows / den_);
    const float* c = &table_->coef[static_cast<std::size_t>(row) * kTaps];
    const float* x = &ring_[2 * ((base_ + kTaps - kHalfTaps + 1) % kTaps)];
    // Eight running sums (four taps of two channels), so that the loop can use vector registers.
    float acc[8] = {};
    for (int i = 0; i < kTaps; i += 4)
        for (int k = 0; k < 8; ++k) acc[k] += c[i + k / 2] * x[2 * i + k];
    out[0] = (acc[0] + acc[2]) + (acc[4] + acc[6]);
    out[1] = (acc[1] + acc[3]) + (acc[5] + acc[7]);
}

}  // namespace wce::sound
