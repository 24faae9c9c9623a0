// Each preset's figures, measured on the output of the 24-bit path: the
// passband edge's gain, the worst image or alias of a tone sweep outside the
// transition band, and the SINAD of 1 kHz at -6 dBFS (a lower tone at
// rates under 8 kHz).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "bl_measure.h"
#include "bl_prototypes.h"

namespace {

using zt::Preset;

constexpr int64_t kSpan = 8192;  // output frames analysed

struct Pair {
    int32_t in;
    int32_t out;
    int32_t trim_ppm = 0;          // a drift trim after create, served by the bank
    bool rows_per_output = false;  // the trim served without a bank, for comparison
    int32_t channels = 1;          // the tone in each; the first measured
};

// Output frames of a tone at `hz` after the engine's transient, the first
// channel.
template <typename Sample>
std::vector<double> tone_out(const Pair &p, Preset preset, double hz, double amp)
{
    zu::bl::Engine *e = zu::bl::create(p.in, p.out, p.channels, preset, sizeof(Sample) == 4, true);
    EXPECT_NE(e, nullptr);
    if (p.trim_ppm != 0) {
        EXPECT_TRUE(p.rows_per_output || zu::bl::make_bank(e));
        EXPECT_TRUE(zu::bl::set_ratio(e, int64_t{p.in} * 1000000, int64_t{p.out} * (1000000 + p.trim_ppm)));
    }
    const int64_t settle = int64_t{zu::bl::latency_frames(e)} * p.out / p.in + 16;
    const int64_t total = kSpan + 2 * settle;
    // Input for every output at the trimmed ratio: a slower output takes more.
    const auto n_in = static_cast<int64_t>(static_cast<double>(total) * p.in / (p.out * (1 + p.trim_ppm * 1e-6))) +
                      2;
    std::vector<Sample> in;
    if constexpr (sizeof(Sample) == 4) {
        in = zt::tone_s32(n_in, hz, p.in, amp);
    } else {
        in = zt::tone_s16(n_in, hz, p.in, amp);
    }
    std::vector<Sample> frames(in.size() * static_cast<size_t>(p.channels));
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i] = in[i / static_cast<size_t>(p.channels)];
    }
    const auto out = zt::convert(e, frames, p.channels, total);
    zu::bl::destroy(e);
    std::vector<Sample> first(static_cast<size_t>(total));
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = out[i * static_cast<size_t>(p.channels)];
    }
    return zt::as_double(first, settle, kSpan);
}

struct Figures {
    double pass_db;   // gain at the preset's passband edge
    double stop_db;   // worst image or alias, relative to the tone
    double sinad_db;  // 1 kHz (or less), -6 dBFS
};

Figures measure(const Pair &p, Preset preset)
{
    const zu::bl::Prototype &proto = zu::bl::kPrototypes[static_cast<int>(preset) - 1];
    const double edge = proto.pass_permille / 1000.0;
    const double nyq_low = std::min(p.in, p.out) / 2.0;
    const double nyq_in = p.in / 2.0;
    const double out_rate = p.out * (1 + p.trim_ppm * 1e-6);  // the tone's rate at the output
    const double nyq_out = out_rate / 2.0;
    const double amp = 0.5;
    Figures f{};

    auto fit = [&](double hz) {
        const auto y = tone_out<int32_t>(p, preset, hz, amp);
        return zt::fit_tone(y, hz / out_rate);
    };
    f.pass_db = zt::db(fit(edge * nyq_low).amp / amp);
    // 1 kHz, scaled down with pairs below 8 kHz (to 12.4 Hz at 101 -> 99).
    const zt::ToneFit s = fit(1000.0 * std::min(1.0, 2 * nyq_low / 8000.0));
    f.sinad_db = 10 * std::log10(s.power / s.residual);

    // The tones whose image (up) or alias (down) lands on the stopband's
    // near edge, a mid-band tone and one near the input's Nyquist frequency.
    std::vector<double> tones = {edge * nyq_low, 0.5 * nyq_low, 0.95 * nyq_in};
    if (p.in > p.out) {
        tones.push_back((2 - edge) * nyq_out);
    }
    f.stop_db = -300;
    for (const double hz : tones) {
        const auto mag = zt::spectrum(tone_out<int32_t>(p, preset, hz, amp));
        const double bin_hz = out_rate / static_cast<double>(kSpan);
        for (size_t k = 0; k < mag.size(); ++k) {
            const double fk = static_cast<double>(k) * bin_hz;
            const bool transition = fk > edge * nyq_low && fk < (2 - edge) * nyq_low;
            const bool the_tone = hz < nyq_out && std::abs(fk - hz) <= zt::kLobeBins * bin_hz;
            if (!transition && !the_tone) {
                f.stop_db = std::max(f.stop_db, zt::db(mag[k] / amp));
            }
        }
    }
    return f;
}

struct Case {
    Pair pair;
    Preset preset;
};

class Quality : public testing::TestWithParam<Case> {};

TEST_P(Quality, MeetsItsFigures)
{
    const Case &c = GetParam();
    const zu::bl::Prototype &proto = zu::bl::kPrototypes[static_cast<int>(c.preset) - 1];
    const Figures f = measure(c.pair, c.preset);
    std::printf("%8d -> %8d %+5d ppm x%-2d %-9s  edge %.4f dB  stopband %.1f dB  SINAD %.1f dB\n", c.pair.in,
                c.pair.out, c.pair.trim_ppm, c.pair.channels, proto.name, f.pass_db, -f.stop_db, f.sinad_db);
    EXPECT_GE(f.pass_db, -0.1);
    EXPECT_LE(f.stop_db, -proto.stop_db);
    const double sinad_min[] = {0, 0, 120, 135};
    EXPECT_GE(f.sinad_db, sinad_min[static_cast<int>(c.preset) - 1]);
    if (c.pair.trim_ppm != 0) {
        // The bank's error lies far under the stopband: the figures of rows
        // made for each output, or a stopband still 20 dB past the preset's.
        Pair rows = c.pair;
        rows.rows_per_output = true;
        const Figures r = measure(rows, c.preset);
        std::printf("%27s rows per output: edge %.4f dB  stopband %.1f dB  SINAD %.1f dB\n", "", r.pass_db,
                    -r.stop_db, r.sinad_db);
        EXPECT_NEAR(f.pass_db, r.pass_db, 0.001);
        EXPECT_LE(f.stop_db, std::max(r.stop_db + 0.5, -proto.stop_db - 20.0));
        EXPECT_NEAR(f.sinad_db, r.sinad_db, 0.5);
    }
}

std::vector<Case> cases()
{
    // The trims run through the bank: its line (low to high) or its
    // parabola (very_high), mixing the sums (one or two channels) or the
    // rows (more); a trim of a fall through stages makes its rows per output.
    const Pair pairs[] = {{44100, 48000},
                          {48000, 44100},
                          {44100, 30011},
                          {192000, 8000},
                          {44100, 48000, 100},
                          {48000, 44100, -250},
                          {192000, 44100, 100},
                          {48000, 8000, -1000},
                          {44100, 48000, -10000},
                          {44100, 48000, 100, false, 4},
                          {48000, 44100, -250, false, 3},
                          {101, 99},
                          {1, 3},
                          {3, 1},
                          {10000000, 44100},
                          {9600000, 10000000}};
    std::vector<Case> v;
    for (const Pair &p : pairs) {
        for (const Preset q : {Preset::low, Preset::medium, Preset::high, Preset::very_high}) {
            v.push_back({p, q});
        }
    }
    return v;
}

// Written out: g++ 12 at -O3 takes a char * + string here for an
// overlapping copy (-Wrestrict) that cannot happen.
std::string ppm_name(int32_t ppm)
{
    char name[16];
    std::snprintf(name, sizeof name, "%c%d", ppm < 0 ? 'm' : 'p', ppm < 0 ? -ppm : ppm);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Presets, Quality, testing::ValuesIn(cases()), [](const auto &info) {
    const Case &c = info.param;
    return std::string(zu::bl::kPrototypes[static_cast<int>(c.preset) - 1].name) + "_" +
           std::to_string(c.pair.in) + "_" + std::to_string(c.pair.out) +
           (c.pair.trim_ppm != 0 ? "_trim_" + ppm_name(c.pair.trim_ppm) : "") +
           (c.pair.channels > 1 ? "_x" + std::to_string(c.pair.channels) : "");
});

}  // namespace
