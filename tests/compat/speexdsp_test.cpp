// speexdsp's resampler interface over the library, as its documentation
// states it: counts per call, channels apart and interleaved, strides,
// latency that matches the output's real lag, skip_zeros, rate and quality
// changes, reset and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "compat_tone.h"
#include "float_rule.h"
#include "speex_resampler.h"

namespace {

// Runs for non-null states alone, so a failed init needs no care here; destroying null is tried at
// the end of the Errors test.
struct Deleter {
    void operator()(SpeexResamplerState *s) const { speex_resampler_destroy(s); }
};
using Resampler = std::unique_ptr<SpeexResamplerState, Deleter>;

// num / den is the real ratio, input over output, and the two rates stay nominal at 44100 and
// 48000 even for another fraction such as 5512 / 6000.
Resampler make(spx_uint32_t channels, spx_uint32_t num, spx_uint32_t den, int quality)
{
    // Starts at a value other than success, so the check below shows that init wrote it.
    int err = -1;
    Resampler r(speex_resampler_init_frac(channels, num, den, 44100, 48000, quality, &err));
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(err, RESAMPLER_ERR_SUCCESS);
    return r;
}

std::vector<int16_t> to_int16(const std::vector<float> &v)
{
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // Scaling by 32767 keeps 1.0 within int16. 0.5 gives 16383.5, which lrint in the default
        // rounding mode takes to the even 16384.
        out[i] = static_cast<int16_t>(std::lrint(v[i] * 32767.0f));
    }
    return out;
}

// Interleaved 16-bit in blocks of block frames into room for out_block
// frames each, every input frame consumed, then what the output room held
// back; the frames out.
std::vector<int16_t> run_int(SpeexResamplerState *r, const std::vector<int16_t> &in, spx_uint32_t channels,
                             spx_uint32_t block, spx_uint32_t out_block)
{
    std::vector<int16_t> out;
    std::vector<int16_t> room(out_block * channels);
    const size_t frames = in.size() / channels;
    size_t pos = 0;
    while (pos < frames) {
        // Both counts go in as what is offered and come back as what was used, so they are set
        // anew before each call. Input that was not taken is offered again from pos.
        spx_uint32_t il = static_cast<spx_uint32_t>(std::min<size_t>(block, frames - pos));
        spx_uint32_t ol = out_block;
        EXPECT_EQ(speex_resampler_process_interleaved_int(r, in.data() + pos * channels, &il, room.data(), &ol),
                  0);
        pos += il;
        out.insert(out.end(), room.begin(), room.begin() + ol * channels);
        // Neither count moved, so another round would change nothing and the loop would not end.
        if (il == 0 && ol == 0) {
            break;
        }
    }
    // Offers no input but a non-null pointer: this collects finished output without feeding
    // silence, so the frames of the latency stay inside, as the expected counts require.
    for (;;) {
        spx_uint32_t il = 0;
        spx_uint32_t ol = out_block;
        EXPECT_EQ(speex_resampler_process_interleaved_int(r, in.data(), &il, room.data(), &ol), 0);
        out.insert(out.end(), room.begin(), room.begin() + ol * channels);
        if (ol == 0) {
            break;
        }
    }
    return out;
}

// Latency mode: after n input frames the output holds ceil(n * out / in)
// frames, whatever the blocks, and one period in gives one period out at
// a period ratio.
TEST(Speexdsp, CountsAndCuts)
{
    const auto in = to_int16(zt::tone(22050, 2, 44100.0, 997.0, 0.5));
    for (int q : {0, 3, 6, 9, 10}) {
        SCOPED_TRACE(testing::Message() << "quality " << q);
        Resampler a = make(2, 44100, 48000, q);
        const auto whole = run_int(a.get(), in, 2, 22050, 30000);
        // 22050 * 160 / 147 is exactly 24000, so rounding up adds nothing.
        EXPECT_EQ(whole.size() / 2, 24000u);
        Resampler b = make(2, 44100, 48000, q);
        // 317 frames in are worth about 345 out against room for 50, so calls keep stopping for
        // lack of room. The samples must still match the single large call.
        EXPECT_EQ(run_int(b.get(), in, 2, 317, 50), whole);

        // 5512:6000 reduces to 689:750, so each call spans eight whole periods of the ratio and
        // must give exactly 6000 frames. The input is simply repeated, as the counts are all that
        // is checked.
        Resampler p = make(2, 5512, 6000, q);
        std::vector<int16_t> room(6000 * 2);
        for (int k = 0; k < 4; ++k) {
            spx_uint32_t il = 5512;
            spx_uint32_t ol = 6000;
            ASSERT_EQ(speex_resampler_process_interleaved_int(p.get(), in.data(), &il, room.data(), &ol), 0);
            EXPECT_EQ(il, 5512u);
            EXPECT_EQ(ol, 6000u);
        }
    }
}

// Floats are rounded to 24 bits by the stream's rule (ties to even,
// saturated, NaN as 0) and kept at 24 bits; 16-bit samples give the float
// path's output rounded to 16 bits, halves up.
TEST(Speexdsp, FloatsTakeTheStreamsRule)
{
    constexpr spx_uint32_t kFrames = 6000;
    constexpr spx_uint32_t kRoom = 7000;
    // One interleaved call of the whole input, with room for all it gives.
    const auto once = [&](int quality, const auto &in) {
        // The output has the sample type of the input, and that type picks the float or the int
        // call below. The 7000 frames of room exceed the 6531 due, so one call is enough.
        std::vector<std::decay_t<decltype(in[0])>> out(kRoom * 2);
        Resampler r = make(2, 44100, 48000, quality);
        spx_uint32_t il = kFrames;
        spx_uint32_t ol = kRoom;
        if constexpr (std::is_same_v<decltype(out[0]), float &>) {
            EXPECT_EQ(speex_resampler_process_interleaved_float(r.get(), in.data(), &il, out.data(), &ol), 0);
        } else {
            EXPECT_EQ(speex_resampler_process_interleaved_int(r.get(), in.data(), &il, out.data(), &ol), 0);
        }
        EXPECT_EQ(il, kFrames);
        EXPECT_GT(ol, kFrames);
        out.resize(ol * 2);
        return out;
    };
    const auto x = zt::deciding_floats(2 * kFrames);
    const auto r = zt::rounded_to_24_bits(x);
    std::vector<int16_t> s(x.size());
    std::vector<float> sf(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        s[i] = static_cast<int16_t>(std::lrint(r[i] * 32767.0f));
        // The value the 16-bit sample stands for, taken from s rather than r, since s is already
        // rounded: 16384 becomes 0.5. Sixteen bits fit a float exactly, so the two inputs are
        // equal.
        sf[i] = s[i] / 32768.0f;
    }
    for (int q : {3, 10}) {
        SCOPED_TRACE(testing::Message() << "quality " << q);
        const auto want = once(q, r);
        EXPECT_EQ(once(q, x), want);
        // Guards the equality above: if changed input gave the same output, it would say nothing
        // about rounding.
        EXPECT_NE(once(q, zt::nudged(r)), want);

        const auto f = once(q, sf);
        std::vector<int16_t> rounded(f.size());
        for (size_t i = 0; i < f.size(); ++i) {
            // Adding 0.5 before floor takes halves upward on both sides of zero: 2.5 becomes 3 and
            // -2.5 becomes -2. A result of 32768 is then cut to 32767, while -1.0 gives -32768,
            // which fits.
            const double v = std::floor(static_cast<double>(f[i]) * 32768.0 + 0.5);
            rounded[i] = static_cast<int16_t>(v > 32767.0 ? 32767.0 : v);
        }
        EXPECT_EQ(once(q, s), rounded);
    }
}

// The output lags the input by the latency reported (latency mode), or not
// at all after skip_zeros; measured on the tone's phase.
TEST(Speexdsp, LatencyIsTheOutputsLag)
{
    const double ratio = 48000.0 / 44100.0;
    const auto in = zt::tone(44100, 1, 44100.0, 1000.0, 0.5);
    for (int q : {0, 4, 7, 9, 10}) {
        for (bool skip : {false, true}) {
            SCOPED_TRACE(testing::Message() << "quality " << q << (skip ? " skip_zeros" : ""));
            Resampler r = make(1, 44100, 48000, q);
            if (skip) {
                ASSERT_EQ(speex_resampler_skip_zeros(r.get()), 0);
            }
            const int lat_out = speex_resampler_get_output_latency(r.get());
            const int lat_in = speex_resampler_get_input_latency(r.get());
            EXPECT_GT(lat_out, 0);
            // The same delay in two units, each a whole number of frames, hence the tolerance of
            // one.
            EXPECT_NEAR(lat_in * ratio, lat_out, 1.0);
            std::vector<float> out(50000);
            spx_uint32_t il = 44100;
            spx_uint32_t ol = 50000;
            ASSERT_EQ(speex_resampler_process_float(r.get(), 0, in.data(), &il, out.data(), &ol), 0);
            out.resize(ol);
            // Latency mode: output k stands for input time k / ratio - lag.
            const double lag = skip ? 0.0 : lat_in;
            // With a lag of 40 input frames, output 480 would stand for input 441 - 40 = 401. A
            // latency reported wrongly shifts the phase and fails the bound.
            const auto time = [&](long k) { return static_cast<double>(k) / ratio - lag; };
            EXPECT_GE(zt::sinad_db(out, 1, 0, 44100.0, 1000.0, 0.5, time, 3000), q >= 9 ? 120.0 : 90.0);
        }
    }
}

// Interleaved calls give what each channel gives on its own, at strides.
TEST(Speexdsp, ChannelsApartAndStrides)
{
    const auto in = zt::tone(8000, 3, 44100.0, 997.0, 0.5);
    Resampler inter = make(3, 44100, 48000, 5);
    std::vector<float> io(9000 * 3);
    spx_uint32_t il = 8000;
    spx_uint32_t ol = 9000;
    ASSERT_EQ(speex_resampler_process_interleaved_float(inter.get(), in.data(), &il, io.data(), &ol), 0);
    const spx_uint32_t frames = ol;

    Resampler apart = make(3, 44100, 48000, 5);
    // Strides count samples: channel c is read from in[c], in[c + 3] and so on, and written
    // without gaps into its plane.
    speex_resampler_set_input_stride(apart.get(), 3);
    speex_resampler_set_output_stride(apart.get(), 1);
    spx_uint32_t stride = 0;
    speex_resampler_get_input_stride(apart.get(), &stride);
    EXPECT_EQ(stride, 3u);
    // One resampler is fed one channel after the other, so each channel must keep its own position
    // and history for the results to equal the interleaved call.
    for (spx_uint32_t c = 0; c < 3; ++c) {
        std::vector<float> plane(9000);
        spx_uint32_t cl = 8000;
        spx_uint32_t co = 9000;
        ASSERT_EQ(speex_resampler_process_float(apart.get(), c, in.data() + c, &cl, plane.data(), &co), 0);
        ASSERT_EQ(co, frames);
        for (spx_uint32_t k = 0; k < frames; ++k) {
            ASSERT_EQ(plane[k], io[k * 3 + c]) << "channel " << c << " frame " << k;
        }
    }
    speex_resampler_get_output_stride(apart.get(), &stride);
    EXPECT_EQ(stride, 1u);
}

// A null input is silence: it flushes what the filter holds.
TEST(Speexdsp, NullInputFlushes)
{
    const auto in = to_int16(zt::tone(4410, 1, 44100.0, 997.0, 0.5));
    Resampler r = make(1, 44100, 48000, 3);
    std::vector<int16_t> out(6000);
    spx_uint32_t il = 4410;
    spx_uint32_t ol = 6000;
    ASSERT_EQ(speex_resampler_process_int(r.get(), 0, in.data(), &il, out.data(), &ol), 0);
    EXPECT_EQ(ol, 4800u);
    // As many frames of silence as the input latency, enough to push the last real input through
    // the filter.
    spx_uint32_t zl = static_cast<spx_uint32_t>(speex_resampler_get_input_latency(r.get()));
    spx_uint32_t zo = 1000;
    ASSERT_EQ(speex_resampler_process_int(r.get(), 0, nullptr, &zl, out.data(), &zo), 0);
    EXPECT_GT(zo, 0u);
    int peak = 0;
    for (spx_uint32_t k = 0; k < zo; ++k) {
        peak = std::max(peak, std::abs(static_cast<int>(out[k])));
    }
    EXPECT_GT(peak, 1000);  // the tone's tail, not silence
}

// A new ratio holds from the next input frame: the tone stays continuous.
TEST(Speexdsp, RateChange)
{
    const long n1 = 22050;
    const long n2 = 22050;
    const double r1 = 48000.0 / 44100.0;
    const auto in = zt::tone(n1 + n2, 1, 44100.0, 500.0, 0.5);
    Resampler r = make(1, 44100, 48000, 10);
    // Removes the lag, so the time map below needs no latency term.
    ASSERT_EQ(speex_resampler_skip_zeros(r.get()), 0);
    std::vector<float> out(60000);
    spx_uint32_t il = n1;
    spx_uint32_t ol = 60000;
    ASSERT_EQ(speex_resampler_process_float(r.get(), 0, in.data(), &il, out.data(), &ol), 0);
    const spx_uint32_t first = ol;
    // 44100 -> 46305 (1.05): in place.
    ASSERT_EQ(speex_resampler_set_rate_frac(r.get(), 20, 21, 44100, 46305), 0);
    spx_uint32_t num = 0;
    spx_uint32_t den = 0;
    speex_resampler_get_ratio(r.get(), &num, &den);
    EXPECT_EQ(num, 20u);
    EXPECT_EQ(den, 21u);
    spx_uint32_t in_rate = 0;
    spx_uint32_t out_rate = 0;
    speex_resampler_get_rate(r.get(), &in_rate, &out_rate);
    EXPECT_EQ(out_rate, 46305u);
    il = n2;
    ol = 60000 - first;
    // Continues in the same buffers right where the first call stopped, so the two outputs form
    // one signal to be measured across the switch.
    ASSERT_EQ(speex_resampler_process_float(r.get(), 0, in.data() + n1, &il, out.data() + first, &ol), 0);
    out.resize(first + ol);
    const double switch_out = n1 * r1;
    // Up to output 24000 the old ratio holds, after it the new one: frame 24105 stands for input
    // 22050 + 105 / 1.05 = 22150.
    const auto time = [&](long k) { return k < switch_out ? k / r1 : n1 + (k - switch_out) / 1.05; };
    EXPECT_GE(zt::sinad_db(out, 1, 0, 44100.0, 500.0, 0.5, time, 3000), 120.0);
}

// reset_mem and set_quality: the output of a fresh resampler.
TEST(Speexdsp, ResetAndQuality)
{
    const auto in = to_int16(zt::tone(6000, 2, 44100.0, 997.0, 0.5));
    Resampler fresh = make(2, 44100, 48000, 9);
    const auto want = run_int(fresh.get(), in, 2, 512, 600);
    Resampler r = make(2, 44100, 48000, 2);
    // A loud tone of another frequency fills the history at quality 2, so that anything left of it
    // would show in the comparison.
    run_int(r.get(), to_int16(zt::tone(3000, 2, 44100.0, 5000.0, 0.9)), 2, 100, 200);
    ASSERT_EQ(speex_resampler_set_quality(r.get(), 9), 0);
    int q = -1;
    speex_resampler_get_quality(r.get(), &q);
    EXPECT_EQ(q, 9);
    // Equality with the fresh output means that the change of quality also dropped the old input
    // and the position within the ratio.
    EXPECT_EQ(run_int(r.get(), in, 2, 512, 600), want);
    ASSERT_EQ(speex_resampler_reset_mem(r.get()), 0);
    EXPECT_EQ(run_int(r.get(), in, 2, 512, 600), want);
}

TEST(Speexdsp, Errors)
{
    struct Case {
        const char *what;
        spx_uint32_t channels;
        spx_uint32_t in_rate;
        spx_uint32_t out_rate;
        int quality;
    };
    const Case cases[] = {
        {"no channels", 0, 44100, 48000, 3}, {"33 channels", 33, 44100, 48000, 3},
        {"quality 11", 1, 44100, 48000, 11}, {"quality -1", 1, 44100, 48000, -1},
        {"rate 0", 1, 0, 48000, 3},
    };
    for (const Case &c : cases) {
        // Starts as success, so the error code checked below must come from init.
        int err = 0;
        EXPECT_EQ(speex_resampler_init(c.channels, c.in_rate, c.out_rate, c.quality, &err), nullptr) << c.what;
        EXPECT_EQ(err, RESAMPLER_ERR_INVALID_ARG) << c.what;
    }
    Resampler r = make(2, 44100, 48000, 3);
    int16_t buf[64] = {};
    spx_uint32_t il = 8;
    spx_uint32_t ol = 8;
    // With two channels the valid indexes are 0 and 1. Input and output lie in separate halves of
    // buf, so the refusal is not about overlap, and il comes back as 0 because nothing was
    // consumed.
    EXPECT_EQ(speex_resampler_process_int(r.get(), 2, buf, &il, buf + 32, &ol), RESAMPLER_ERR_INVALID_ARG);
    EXPECT_EQ(il, 0u);
    // The failed call has changed the counts, so they are set again.
    il = 8;
    ol = 8;
    // The same pointer for input and output is refused with its own error code.
    EXPECT_EQ(speex_resampler_process_int(r.get(), 0, buf, &il, buf, &ol), RESAMPLER_ERR_PTR_OVERLAP);
    EXPECT_EQ(speex_resampler_set_quality(r.get(), 11), RESAMPLER_ERR_INVALID_ARG);
    EXPECT_EQ(speex_resampler_set_rate(r.get(), 0, 48000), RESAMPLER_ERR_INVALID_ARG);
    EXPECT_EQ(speex_resampler_set_rate_frac(r.get(), 44100, 0, 44100, 48000), RESAMPLER_ERR_INVALID_ARG);
    spx_uint32_t num = 0;
    spx_uint32_t den = 0;
    // The refused changes above must leave the old ratio in place. It is reported in lowest terms:
    // 44100 / 48000 divided by 300 is 147 / 160.
    speex_resampler_get_ratio(r.get(), &num, &den);
    EXPECT_EQ(num, 147u);
    EXPECT_EQ(den, 160u);
    // Includes RESAMPLER_ERR_MAX_ERROR itself, so that value needs a text too.
    for (int e = 0; e <= RESAMPLER_ERR_MAX_ERROR; ++e) {
        EXPECT_NE(speex_resampler_strerror(e), nullptr);
    }
    speex_resampler_destroy(nullptr);
}

}  // namespace
