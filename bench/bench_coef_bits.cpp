// How many coefficient bits each band-limited preset needs: every row of a
// pair's exact set rounded to B bits (of the row's unit gain), and the worst
// error that the rounding adds, over every row and frequency, as a level
// below the tone it rides on.  A row's rounding error acts as a filter of its
// own: a full-scale tone at w comes out with an extra component of |E(w)|
// that changes from row to row, landing as images and aliases, so its worst
// level bounds what the rounding adds to the stopband (and its mean power to
// the noise).  A preset can take B-bit products where that bound stays under
// its stopband with a margin.
//
// Usage: bench_coef_bits   (prints a markdown table)
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bl_coefs.h"
#include "bl_prototypes.h"
#include "bl_time.h"

namespace {

struct Pair {
    int32_t in, out;
};

constexpr Pair kPairs[] = {{44100, 48000}, {48000, 44100}, {96000, 48000}, {48000, 8000}};
constexpr int32_t kBits[] = {16, 18, 20, 22, 24, 26};
constexpr double kMargin = 10;  // dB under the stopband that a width must keep

// The worst level, dB below the tone, that rounding every row of the pair's
// exact set to `bits` adds.
double worst_rounding_db(const zu::bl::Prototype &proto, const Pair &p, int32_t bits)
{
    const int64_t g = zu::bl::gcd(p.in, p.out);
    const int64_t in = p.in / g;
    const int64_t out = p.out / g;
    const zu::bl::CoefPlan plan = zu::bl::make_plan(proto, in, out);
    int32_t n = 256;
    while (n < 4 * plan.taps) {
        n *= 2;
    }
    std::vector<double> e(static_cast<size_t>(n));
    std::vector<std::complex<double>> spectrum(static_cast<size_t>(n / 2 + 1));
    fftw_plan fft = fftw_plan_dft_r2c_1d(n, e.data(), reinterpret_cast<fftw_complex *>(spectrum.data()),
                                         FFTW_ESTIMATE);
    std::vector<int32_t> row(static_cast<size_t>(plan.taps));
    const int32_t drop = plan.shift - bits;
    const double unit = std::ldexp(1.0, plan.shift);
    double worst = 0;
    for (int64_t k = 0; k < out; ++k) {
        // The instant of output k: its place past the input frame, in Q32.
        const auto phi = static_cast<uint32_t>(((k * in) % out << 32) / out);
        zu::bl::make_row(plan, phi, row.data());
        std::fill(e.begin(), e.end(), 0.0);
        for (int32_t j = 0; j < plan.taps; ++j) {
            const int64_t v = row[static_cast<size_t>(j)];
            const int64_t q = drop > 0 ? ((v + (int64_t{1} << (drop - 1))) >> drop) << drop : v;
            e[static_cast<size_t>(j)] = static_cast<double>(q - v) / unit;
        }
        fftw_execute(fft);
        for (const auto &c : spectrum) {
            worst = std::max(worst, std::abs(c));
        }
    }
    fftw_destroy_plan(fft);
    return worst > 0 ? -20 * std::log10(worst) : INFINITY;
}

}  // namespace

int main()
{
    static const char *const kNames[] = {"low", "medium", "high", "very_high"};
    std::printf("| preset | its stopband (dB, as designed) |");
    for (const int32_t b : kBits) {
        std::printf(" %d bits |", b);
    }
    std::printf(" fewest bits %.0f dB under the stopband |\n|---|---:|", kMargin);
    for (size_t i = 0; i < std::size(kBits); ++i) {
        std::printf("---:|");
    }
    std::printf("---:|\n");
    for (int p = 0; p < 4; ++p) {
        const zu::bl::Prototype &proto = zu::bl::kPrototypes[p];
        std::printf("| %s | %d |", kNames[p], proto.stop_db);
        int32_t fewest = 0;
        for (int32_t bits = 14; bits <= proto.stop_db / 4 + 12 && fewest == 0; ++bits) {
            double db = INFINITY;
            for (const Pair &pair : kPairs) {
                db = std::min(db, worst_rounding_db(proto, pair, bits));
            }
            if (db >= proto.stop_db + kMargin) {
                fewest = bits;
            }
        }
        for (const int32_t b : kBits) {
            double db = INFINITY;
            for (const Pair &pair : kPairs) {
                db = std::min(db, worst_rounding_db(proto, pair, b));
            }
            std::printf(" %.0f |", db);
        }
        if (fewest > 0) {
            std::printf(" %d |\n", fewest);
        } else {
            std::printf(" over %d |\n", proto.stop_db / 4 + 12);
        }
    }
    std::printf(
        "\nThe worst level, dB below a full-scale tone, that rounding every coefficient row of the exact sets "
        "of");
    for (size_t i = 0; i < std::size(kPairs); ++i) {
        std::printf("%s %d -> %d", i == 0 ? "" : (i + 1 == std::size(kPairs) ? " and" : ","), kPairs[i].in,
                    kPairs[i].out);
    }
    std::printf(" to B bits of the row's unit gain adds (bench_coef_bits).\n");
    return 0;
}
