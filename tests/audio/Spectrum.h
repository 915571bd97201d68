#pragma once
// Measuring captured sound: the power spectrum of a window (Hann, radix-2 FFT), energy in a band,
// the strongest peak in a band (with parabolic interpolation), and channel loudness.

#include <cmath>
#include <complex>
#include <vector>

namespace vqtest {

// Power per bin of `mono[at, at + n)`, n a power of two; bin k is k * rate / n Hz.
inline std::vector<double> PowerSpectrum(const std::vector<float>& mono, size_t at, size_t n) {
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
        a[i] = at + i < mono.size() ? mono[at + i] * w : 0.0;
    }
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> wl = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k, w *= wl) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> p(n / 2);
    for (size_t k = 0; k < n / 2; ++k) p[k] = std::norm(a[k]);
    return p;
}

inline double BandEnergy(const std::vector<double>& power, double rate, size_t n, double lo, double hi) {
    double e = 0;
    for (size_t k = 0; k < power.size(); ++k) {
        const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
        if (hz >= lo && hz <= hi) e += power[k];
    }
    return e;
}

// The frequency of the strongest bin in [lo, hi], refined between its neighbours. [Units: Hz]
inline double PeakHz(const std::vector<double>& power, double rate, size_t n, double lo, double hi) {
    const double binHz = rate / static_cast<double>(n);
    size_t best = 0;
    for (size_t k = 1; k + 1 < power.size(); ++k) {
        const double hz = static_cast<double>(k) * binHz;
        if (hz >= lo && hz <= hi && (best == 0 || power[k] > power[best])) best = k;
    }
    if (best == 0) return 0;
    const double a = std::log(power[best - 1] + 1e-30), b = std::log(power[best] + 1e-30), c = std::log(power[best + 1] + 1e-30);
    const double d = a - 2 * b + c;
    const double shift = d != 0 ? 0.5 * (a - c) / d : 0.0;
    return (static_cast<double>(best) + shift) * binHz;
}

inline std::vector<float> Channel(const std::vector<float>& stereo, int channel) {
    std::vector<float> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + static_cast<size_t>(channel)];
    return out;
}

inline std::vector<float> Mono(const std::vector<float>& stereo) {
    std::vector<float> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    return out;
}

inline double Rms(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

inline double Db(double ratio) { return 10.0 * std::log10(ratio); }

}  // namespace vqtest
