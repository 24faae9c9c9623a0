// soxr's interface over the library, as its documentation states it: the
// datatypes interleaved and split, flush on a null input, clear, the io
// ratio, channels set late, the input function, one-shot, delay, clips and
// errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compat_tone.h"
#include "float_rule.h"
#include "soxr.h"

namespace {

// unique_ptr skips its deleter for a null pointer, so a soxr_create that failed leaves nothing to
// release; deleting null is tried directly in the Errors test.
struct Deleter {
    void operator()(soxr *p) const { soxr_delete(p); }
};
using Soxr = std::unique_ptr<soxr, Deleter>;

Soxr make(double in_rate, double out_rate, unsigned channels, soxr_datatype_t it, soxr_datatype_t ot,
          unsigned long recipe = SOXR_HQ)
{
    const soxr_io_spec_t io = soxr_io_spec(it, ot);
    const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
    // Starts non-null so that the check below proves soxr_create wrote null itself on success, not
    // that nobody touched the variable.
    soxr_error_t err = "unset";
    Soxr p(soxr_create(in_rate, out_rate, channels, &err, &io, &q, nullptr));
    // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function that
    // returns a value. After a failed create the caller therefore still gets p, possibly null.
    EXPECT_EQ(err, nullptr) << soxr_strerror(err);
    return p;
}

// Samples of one type, interleaved or split, and the pointers soxr takes.
struct Buffer {
    soxr_datatype_t type;
    unsigned channels;
    size_t frames;
    std::vector<unsigned char> bytes;
    // These point into bytes. Moving a Buffer keeps the vector's storage and so keeps them valid,
    // which is why functions can return one by value; a copy would still point into the source's
    // samples.
    std::vector<void *> planes;

    Buffer(soxr_datatype_t t, unsigned ch, size_t n)
        : type(t), channels(ch), frames(n), bytes(n * ch * soxr_datatype_size(t))
    {
        for (unsigned c = 0; c < ch; ++c) {
            // Plane c starts after c whole planes: with 22050 frames of int16, plane 1 begins at
            // byte 44100. The pointers are filled in for interleaved types too, but in_at and
            // out_at use them for split types alone.
            planes.push_back(bytes.data() + c * n * soxr_datatype_size(t));
        }
    }
    // Counts samples, not bytes. With 10 frames and 2 channels, frame 3 of channel 1 is sample 13
    // when split and sample 7 when interleaved.
    size_t index(size_t f, unsigned c) const { return type & SOXR_SPLIT ? c * frames + f : f * channels + c; }
    void set(size_t f, unsigned c, double x)
    {
        const size_t i = index(f, c);
        // The low two bits hold the sample type without the split flag, so both layouts share a
        // case. Int16 is what remains for the default.
        switch (type & 3) {
        case SOXR_FLOAT32: reinterpret_cast<float *>(bytes.data())[i] = static_cast<float>(x); break;
        case SOXR_FLOAT64: reinterpret_cast<double *>(bytes.data())[i] = x; break;
        case SOXR_INT32:
            // Full scale is 2^31, so 0.5 becomes 1073741824. There is no saturation here: x has to
            // stay below 1.0, which would give 2147483648, one past the int32 range.
            reinterpret_cast<int32_t *>(bytes.data())[i] = static_cast<int32_t>(std::lrint(x * 2147483648.0));
            break;
        default:
            reinterpret_cast<int16_t *>(bytes.data())[i] = static_cast<int16_t>(std::lrint(x * 32768.0));
            break;
        }
    }
    // Undoes set with the same scales, so samples of different types can be compared as doubles:
    // int16 16384 and float 0.5 both read as 0.5. Each of the four types fits a double exactly,
    // which lets the tests ask for equality.
    double get(size_t f, unsigned c) const
    {
        const size_t i = index(f, c);
        switch (type & 3) {
        case SOXR_FLOAT32: return reinterpret_cast<const float *>(bytes.data())[i];
        case SOXR_FLOAT64: return reinterpret_cast<const double *>(bytes.data())[i];
        case SOXR_INT32: return reinterpret_cast<const int32_t *>(bytes.data())[i] / 2147483648.0;
        default: return reinterpret_cast<const int16_t *>(bytes.data())[i] / 32768.0;
        }
    }
    // What soxr_process takes for this buffer from frame f on.
    const void *in_at(size_t f, std::vector<const void *> &scratch) const
    {
        // A split stream takes an array of channel pointers, rebuilt here for frame f. The result
        // points into scratch, so scratch must outlive the soxr call and is overwritten by the
        // next in_at that uses it.
        if (type & SOXR_SPLIT) {
            scratch.clear();
            for (unsigned c = 0; c < channels; ++c) {
                scratch.push_back(static_cast<const unsigned char *>(planes[c]) + f * soxr_datatype_size(type));
            }
            return scratch.data();
        }
        // Interleaved data needs one pointer and leaves scratch alone: frame 1000 of two float
        // channels is at byte 8000.
        return bytes.data() + f * channels * soxr_datatype_size(type);
    }
    // The writable twin of in_at. It needs a scratch vector of its own, since run holds both
    // pointer arrays during a single soxr_process call.
    void *out_at(size_t f, std::vector<void *> &scratch)
    {
        if (type & SOXR_SPLIT) {
            scratch.clear();
            for (unsigned c = 0; c < channels; ++c) {
                scratch.push_back(static_cast<unsigned char *>(planes[c]) + f * soxr_datatype_size(type));
            }
            return scratch.data();
        }
        return bytes.data() + f * channels * soxr_datatype_size(type);
    }
};

// Channel c carries a tone of (c + 1) kHz, so swapped or mixed channels fail the comparison in
// sinad. The amplitude of 0.5 leaves headroom for the integer types.
Buffer tone_buffer(soxr_datatype_t type, unsigned channels, size_t frames, double rate)
{
    Buffer b(type, channels, frames);
    for (size_t f = 0; f < frames; ++f) {
        for (unsigned c = 0; c < channels; ++c) {
            b.set(f, c, 0.5 * std::sin(2.0 * zt::kPi * 1000.0 * (c + 1) * static_cast<double>(f) / rate));
        }
    }
    return b;
}

// Everything through soxr_process in blocks, then flushed; the frames out.
size_t run(soxr *p, const Buffer &in, Buffer &out, size_t in_block, size_t out_block)
{
    std::vector<const void *> is;
    std::vector<void *> os;
    size_t pos = 0;
    size_t got = 0;
    while (pos < in.frames) {
        size_t idone = 0;
        size_t odone = 0;
        // Offers at most one block and moves on by what was really consumed, so input refused for
        // lack of output room is offered again. With blocks of 333 in and 100 out, 333 frames are
        // worth about 362 at 48000/44100, more than one call has room for.
        const size_t n = std::min(in_block, in.frames - pos);
        const size_t room = std::min(out_block, out.frames - got);
        EXPECT_EQ(soxr_process(p, in.in_at(pos, is), n, &idone, out.out_at(got, os), room, &odone), nullptr);
        pos += idone;
        got += odone;
        // No progress on either side, as after an error or with out full, would repeat forever.
        if (idone == 0 && odone == 0) {
            break;
        }
    }
    // Null input marks the end of the stream. The tail may be longer than out_block, so it is
    // drained until a call gives nothing, which also ends the loop once out is full and room is 0.
    for (;;) {
        size_t odone = 0;
        const size_t room = std::min(out_block, out.frames - got);
        EXPECT_EQ(soxr_process(p, nullptr, 0, nullptr, out.out_at(got, os), room, &odone), nullptr);
        got += odone;
        if (odone == 0) {
            break;
        }
    }
    return got;
}

// Compares the output with the ideal tone of channel c, with nothing fitted: a delay, a wrong gain
// or a wrong channel all count as error. The input rate is taken to be 44100, and ratio is output
// over input.
double sinad(const Buffer &out, size_t frames, unsigned c, double ratio)
{
    std::vector<float> v(frames);
    for (size_t f = 0; f < frames; ++f) {
        v[f] = static_cast<float>(out.get(f, c));
    }
    std::vector<double> dv(v.begin(), v.end());
    double sig = 0.0;
    double err = 0.0;
    // Leaves out 2000 frames at each end, where the tone starts and stops abruptly. The sum on the
    // left avoids unsigned wrap for short outputs, but frames must exceed 4000 or both sums stay
    // 0; 4800 frames leave 800 to measure.
    for (size_t k = 2000; k + 2000 < frames; ++k) {
        // Output frame k stands for input position k / ratio: at 48000/44100, frame 480 is input
        // frame 441, or 0.01 s, ten periods of channel 0's tone.
        const double ref = 0.5 *
                           std::sin(2.0 * zt::kPi * 1000.0 * (c + 1) * (static_cast<double>(k) / ratio) / 44100.0);
        const double e = out.get(k, c) - ref;
        sig += ref * ref;
        err += e * e;
    }
    return 10.0 * std::log10(sig / err);
}

// Every datatype in and out, interleaved and split: round(n * ratio)
// frames with no leading delay, the tone clean to the resolution of the
// narrower side, the same frames however the input is cut.
TEST(Soxr, DatatypesCountsAndTone)
{
    struct Case {
        soxr_datatype_t in;
        soxr_datatype_t out;
        double min_sinad_db;
    };
    // Rounding to 16 bits puts noise roughly 92 dB below a tone of amplitude 0.5, and rounding on
    // both sides roughly 89 dB, so cases with an int16 side ask for 85. The others ask for 125.
    const Case cases[] = {
        {SOXR_FLOAT32_I, SOXR_FLOAT32_I, 125}, {SOXR_FLOAT32_S, SOXR_FLOAT32_S, 125},
        {SOXR_FLOAT64_I, SOXR_FLOAT64_S, 125}, {SOXR_INT32_I, SOXR_INT32_I, 125},
        {SOXR_INT32_S, SOXR_FLOAT32_I, 125},   {SOXR_FLOAT32_I, SOXR_INT32_S, 125},
        {SOXR_INT16_I, SOXR_INT16_I, 85},      {SOXR_INT16_S, SOXR_INT16_S, 85},
        {SOXR_FLOAT32_S, SOXR_INT16_I, 85},    {SOXR_INT16_I, SOXR_FLOAT64_I, 85},
    };
    const size_t n = 22050;
    const double ratio = 48000.0 / 44100.0;
    // 22050 frames are half a second, so 24000 come out. lround absorbs the error of the ratio in
    // double.
    const auto want = static_cast<size_t>(std::lround(n * ratio));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "types " << c.in << " -> " << c.out);
        const Buffer in = tone_buffer(c.in, 2, n, 44100.0);
        Soxr whole = make(44100, 48000, 2, c.in, c.out);
        // Room for 100 frames more than expected, so that surplus output shows up in the count
        // instead of being cut off.
        Buffer a(c.out, 2, want + 100);
        ASSERT_EQ(run(whole.get(), in, a, n, want + 100), want);
        for (unsigned ch = 0; ch < 2; ++ch) {
            EXPECT_GE(sinad(a, want, ch, ratio), c.min_sinad_db) << "channel " << ch;
        }
        Soxr cut = make(44100, 48000, 2, c.in, c.out);
        Buffer b(c.out, 2, want + 100);
        // Small, uneven blocks on both sides make the stream stop and resume in the middle of its
        // output. The samples must then equal those of the single large block exactly, so neither
        // filtering nor rounding may depend on where the calls fall.
        ASSERT_EQ(run(cut.get(), in, b, 333, 100), want);
        for (size_t f = 0; f < want; ++f) {
            ASSERT_EQ(a.get(f, 0), b.get(f, 0)) << f;
            ASSERT_EQ(a.get(f, 1), b.get(f, 1)) << f;
        }
    }
}

// The precision picks the preset (soxr_engine names it).
TEST(Soxr, RecipesChoosePresets)
{
    struct Case {
        unsigned long recipe;
        const char *preset;
    };
    const Case cases[] = {{SOXR_QQ, "low"},         {SOXR_LQ, "medium"},        {SOXR_MQ, "medium"},
                          {SOXR_16_BITQ, "medium"}, {SOXR_HQ, "high"},          {SOXR_24_BITQ, "very_high"},
                          {SOXR_VHQ, "very_high"},  {SOXR_32_BITQ, "very_high"}};
    for (const Case &c : cases) {
        Soxr p = make(44100, 48000, 1, SOXR_FLOAT32_I, SOXR_FLOAT32_I, c.recipe);
        const std::string name = soxr_engine(p.get());
        // The preset's name has to be followed directly by a colon in the engine string; the rest
        // of the string is left open.
        EXPECT_NE(name.find(std::string(c.preset) + ":"), std::string::npos) << c.recipe << ": " << name;
    }
}

// Flush, then nothing more; clear gives a fresh resampler's output; delay
// counts the output still owed.
TEST(Soxr, FlushClearAndDelay)
{
    // A tenth of a second: 4410 frames in, 4800 out. The 6000 frames of room never limit a call,
    // so what is missing after the first one is held by the resampler.
    const size_t n = 4410;
    const Buffer in = tone_buffer(SOXR_FLOAT32_I, 1, n, 44100.0);
    Soxr p = make(44100, 48000, 1, SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    std::vector<const void *> is;
    std::vector<float> out(6000);
    size_t idone = 0;
    size_t odone = 0;
    ASSERT_EQ(soxr_process(p.get(), in.in_at(0, is), n, &idone, out.data(), 6000, &odone), nullptr);
    EXPECT_EQ(idone, n);
    // All input is taken, but the last output frames wait for input that has not come yet.
    EXPECT_LT(odone, 4800u);
    // The delay is in output frames: if 4700 had come out, it would have to be 100.
    EXPECT_NEAR(soxr_delay(p.get()), 4800.0 - static_cast<double>(odone), 1e-6);
    size_t tail = 0;
    // The tail goes right behind the first part, so out holds the whole stream for the comparison
    // at the end of the test.
    ASSERT_EQ(soxr_process(p.get(), nullptr, 0, nullptr, out.data() + odone, 6000 - odone, &tail), nullptr);
    EXPECT_EQ(odone + tail, 4800u);
    EXPECT_EQ(soxr_delay(p.get()), 0.0);
    ASSERT_EQ(soxr_process(p.get(), nullptr, 0, nullptr, out.data(), 6000, &tail), nullptr);
    EXPECT_EQ(tail, 0u);
    // After a flush the stream is over, and new input is an error until soxr_clear. This call and
    // the one before it aim at the start of out, yet the saved samples must survive, as neither
    // may write output.
    EXPECT_NE(soxr_process(p.get(), in.in_at(0, is), n, &idone, out.data(), 6000, &odone), nullptr);
    out.resize(4800);

    ASSERT_EQ(soxr_clear(p.get()), nullptr);
    Buffer again(SOXR_FLOAT32_I, 1, 6000);
    ASSERT_EQ(run(p.get(), in, again, 1000, 1000), 4800u);
    // Byte equality covers two things at once: nothing of the old stream is left after soxr_clear,
    // and blocks of 1000 give what one large call gave.
    EXPECT_EQ(std::memcmp(again.bytes.data(), out.data(), 4800 * sizeof(float)), 0);
}

// Rates and channels given as 0 at create, set before the first call.
TEST(Soxr, RatioAndChannelsSetLate)
{
    soxr_error_t err = "unset";
    // The null specs leave the types at their defaults, which the float interleaved buffers below
    // rely on.
    Soxr p(soxr_create(0, 0, 0, &err, nullptr, nullptr, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(err, nullptr);
    float buf[16] = {};
    size_t idone = 0;
    size_t odone = 0;
    Soxr q(soxr_create(0, 0, 0, &err, nullptr, nullptr, nullptr));
    // q never gets a ratio or a channel count, so processing has to fail rather than guess them.
    EXPECT_NE(soxr_process(q.get(), buf, 4, &idone, buf + 8, 4, &odone), nullptr);
    // The ratio here is input over output, 0.91875, the inverse of the one sinad takes. Passing
    // the result through soxr_set_error also brings up an error already stored in p.
    ASSERT_EQ(soxr_set_error(p.get(), soxr_set_io_ratio(p.get(), 44100.0 / 48000.0, 0)), nullptr);
    ASSERT_EQ(soxr_set_error(p.get(), soxr_set_num_channels(p.get(), 2)), nullptr);
    const Buffer in = tone_buffer(SOXR_FLOAT32_I, 2, 4410, 44100.0);
    Buffer out(SOXR_FLOAT32_I, 2, 5000);
    EXPECT_EQ(run(p.get(), in, out, 4410, 5000), 4800u);
    // Channel 1 has the 2 kHz tone, so this fails if the late channel count did not lead to the
    // right interleaving.
    EXPECT_GE(sinad(out, 4800, 1, 48000.0 / 44100.0), 125.0);
    // The same count again is no change; another one after the start is refused.
    EXPECT_EQ(soxr_set_num_channels(p.get(), 2), nullptr);
    EXPECT_NE(soxr_set_num_channels(p.get(), 3), nullptr);
}

// soxr_set_io_ratio mid-stream: the input after it goes out at the new
// ratio, reached over the slew's output samples (half way: the mean).
TEST(Soxr, IoRatioChange)
{
    const size_t n1 = 22050;
    const size_t n2 = 22050;
    const double r1 = 48000.0 / 44100.0;
    // r1 and r2 are output over input, while soxr_set_io_ratio takes input over output, hence the
    // 1.0 / r2 below.
    const double r2 = 1.05;
    const Buffer in = tone_buffer(SOXR_FLOAT64_I, 1, n1 + n2, 44100.0);
    for (size_t slew : {size_t{0}, size_t{4000}}) {
        Soxr p = make(44100, 48000, 1, SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        std::vector<const void *> is;
        std::vector<double> out(60000);
        size_t idone = 0;
        size_t odone = 0;
        ASSERT_EQ(soxr_process(p.get(), in.in_at(0, is), n1, &idone, out.data(), out.size(), &odone), nullptr);
        size_t got = odone;
        ASSERT_EQ(soxr_set_io_ratio(p.get(), 1.0 / r2, slew), nullptr);
        ASSERT_EQ(soxr_process(p.get(), in.in_at(n1, is), n2, &idone, out.data() + got, out.size() - got, &odone),
                  nullptr);
        got += odone;
        ASSERT_EQ(soxr_process(p.get(), nullptr, 0, nullptr, out.data() + got, out.size() - got, &odone), nullptr);
        got += odone;
        // A slew ramps the ratio over its output samples, so only its end is known.
        const double total = n1 * r1 + n2 * r2;
        // The expected total is 24000 + 23152.5 frames. During a slew the ratio lies between r1
        // and r2, so the count can be off by at most 4000 * 0.0384, about 154 frames, plus one for
        // rounding.
        EXPECT_NEAR(static_cast<double>(got), total,
                    slew == 0 ? 1.0 : static_cast<double>(slew) * std::fabs(r2 - r1) + 1.0)
            << "slew " << slew;
        out.resize(got);
        std::vector<float> f(out.begin(), out.end());
        if (slew == 0) {
            // Maps an output frame to its input position, with the switch at output 24000: frame
            // 24105 is 105 / 1.05 = 100 input frames after it, at 22150. Both branches meet there,
            // so a jump in phase counts as error.
            const auto time = [&](long k) { return k < n1 * r1 ? k / r1 : n1 + (k - n1 * r1) / r2; };
            EXPECT_GE(zt::sinad_db(f, 1, 0, 44100.0, 1000.0, 0.5, time, 3000), 120.0);
        } else {
            const auto start = static_cast<long>(n1 * r1);
            const long end = start + static_cast<long>(slew);
            // Frequencies in cycles per output sample: about 0.02160 at the final ratio and
            // 0.02121 at the mean of the two.
            const double f2 = 1000.0 / 44100.0 / r2;
            const double mid = 1000.0 / 44100.0 / ((r1 + r2) / 2);
            // Starts 500 frames after the ramp and stops 2000 before the end, where the ratio is
            // constant and the tone's end is far away.
            EXPECT_GE(zt::sinad_fit_db(f, 1, 0, f2, end + 500, static_cast<long>(got) - 2000), 110.0);
            // The ratio keeps moving within these 300 samples around the middle of the ramp, so
            // the tone is not a pure one and the bound is just 30 dB.
            EXPECT_GE(zt::sinad_fit_db(f, 1, 0, mid, (start + end) / 2 - 150, (start + end) / 2 + 150), 30.0);
        }
    }
}

// The input function and one-shot give soxr_process's frames.
TEST(Soxr, InputFunctionAndOneshot)
{
    const size_t n = 9000;
    const Buffer in = tone_buffer(SOXR_INT16_I, 2, n, 44100.0);
    Soxr ref = make(44100, 48000, 2, SOXR_INT16_I, SOXR_FLOAT32_I, SOXR_LQ);
    Buffer want(SOXR_FLOAT32_I, 2, 10000);
    const size_t frames = run(ref.get(), in, want, n, 10000);
    ASSERT_EQ(frames, static_cast<size_t>(std::lround(n * 48000.0 / 44100.0)));

    // Reading position for the callback, handed over through its state pointer. src is declared
    // before p, so it is still there whenever p calls back.
    struct Source {
        const Buffer *in;
        size_t pos;
    } src{&in, 0};
    const auto fn = [](void *state, soxr_in_t *data, size_t requested) -> size_t {
        auto *s = static_cast<Source *>(state);
        // Gives at most 700 frames even if more are requested, so short deliveries are covered.
        // Once pos reaches the end this returns 0, which ends the input. If each request is for
        // 700 or more, 9000 frames take twelve full calls and one of 600.
        const size_t n = std::min<size_t>(std::min<size_t>(requested, 700), s->in->frames - s->pos);
        *data = s->in->bytes.data() + s->pos * 2 * sizeof(int16_t);
        s->pos += n;
        return n;
    };
    Soxr p = make(44100, 48000, 2, SOXR_INT16_I, SOXR_FLOAT32_I, SOXR_LQ);
    ASSERT_EQ(soxr_set_input_fn(p.get(), fn, &src, 1000), nullptr);
    std::vector<float> got;
    std::vector<float> room(2 * 512);
    size_t k = 0;
    // soxr_output returns 0 both at the end and on an error; the soxr_error check after the loop
    // tells them apart.
    while ((k = soxr_output(p.get(), room.data(), 512)) > 0) {
        got.insert(got.end(), room.begin(), room.begin() + 2 * k);
    }
    EXPECT_EQ(soxr_error(p.get()), nullptr);
    ASSERT_EQ(got.size(), 2 * frames);
    EXPECT_EQ(std::memcmp(got.data(), want.bytes.data(), got.size() * sizeof(float)), 0);

    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    std::vector<float> one(2 * 10000);
    size_t idone = 0;
    size_t odone = 0;
    // No quality spec is passed, yet the result must equal the reference byte for byte, so the
    // one-shot default has to match SOXR_LQ. That is why the other two resamplers here use this
    // recipe.
    ASSERT_EQ(soxr_oneshot(44100, 48000, 2, in.bytes.data(), n, &idone, one.data(), 10000, &odone, &io, nullptr,
                           nullptr),
              nullptr);
    EXPECT_EQ(idone, n);
    ASSERT_EQ(odone, frames);
    EXPECT_EQ(std::memcmp(one.data(), want.bytes.data(), 2 * frames * sizeof(float)), 0);
}

// Saturation on integer output counts as clips; the gain applies.
TEST(Soxr, ScaleAndClips)
{
    const Buffer in = tone_buffer(SOXR_FLOAT32_I, 1, 4410, 44100.0);
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    io.scale = 4.0;
    soxr_error_t err = nullptr;
    Soxr p(soxr_create(44100, 48000, 1, &err, &io, nullptr, nullptr));
    Buffer out(SOXR_INT16_I, 1, 5000);
    ASSERT_EQ(run(p.get(), in, out, 4410, 5000), 4800u);
    // At a gain of 4 the tone would peak at 2.0 and is beyond full scale while |sin| > 0.5, two
    // thirds of the time: about 3200 of 4800 frames.
    EXPECT_GT(*soxr_num_clips(p.get()), 1000u);
    io.scale = 0.5;
    Soxr q(soxr_create(44100, 48000, 1, &err, &io, nullptr, nullptr));
    Buffer half(SOXR_INT16_I, 1, 5000);
    ASSERT_EQ(run(q.get(), in, half, 4410, 5000), 4800u);
    EXPECT_EQ(*soxr_num_clips(q.get()), 0u);
    double peak = 0.0;
    // Keeps away from both ends of the tone. At 48000 Hz a period is 48 frames, so one frame in
    // each falls on the crest and the peak reads 0.5 * 0.5 = 0.25.
    for (size_t f = 1000; f < 3800; ++f) {
        peak = std::max(peak, std::fabs(half.get(f, 0)));
    }
    EXPECT_NEAR(peak, 0.25, 0.001);
}

// Floats are rounded to 24 bits by the stream's rule (ties to even,
// saturated, NaN as 0) at unit gain and after a gain, interleaved and
// split; every output type carries the same samples, and int32 input on
// the 24-bit grid gives what floats give.
TEST(Soxr, FloatsTakeTheStreamsRule)
{
    constexpr size_t kFrames = 6000;
    constexpr size_t kOut = 6600;
    const auto x = zt::deciding_floats(2 * kFrames);
    // Takes interleaved stereo values and lets set place them for the type. Int32 buffers must get
    // values already rounded, because set neither saturates integers nor handles NaN.
    const auto buffer = [&](soxr_datatype_t type, const std::vector<float> &v) {
        Buffer b(type, 2, kFrames);
        for (size_t f = 0; f < kFrames; ++f) {
            b.set(f, 0, v[2 * f]);
            b.set(f, 1, v[2 * f + 1]);
        }
        return b;
    };
    // The whole of in through a stream of io's types and gain, as doubles.
    const auto convert = [&](const Buffer &in, soxr_datatype_t otype, double scale) {
        soxr_io_spec_t io = soxr_io_spec(in.type, otype);
        io.scale = scale;
        soxr_error_t err = nullptr;
        Soxr p(soxr_create(44100, 48000, 2, &err, &io, nullptr, nullptr));
        EXPECT_EQ(err, nullptr);
        Buffer out(otype, 2, kOut);
        // 1000 frames in are worth about 1088 out, more than the 700 of room, so output is held
        // back between calls. The result is interleaved whatever otype is, which makes the vectors
        // comparable.
        const size_t n = run(p.get(), in, out, 1000, 700);
        std::vector<double> v;
        for (size_t f = 0; f < n; ++f) {
            v.push_back(out.get(f, 0));
            v.push_back(out.get(f, 1));
        }
        return v;
    };
    const auto r = zt::rounded_to_24_bits(x);
    const auto want = convert(buffer(SOXR_FLOAT32_I, r), SOXR_FLOAT32_I, 1.0);
    // Keeps the equalities below from passing on empty or cut-off output; 6531 frames per channel
    // are due.
    ASSERT_GT(want.size(), 2 * kFrames);
    // Slightly changed input must change the output, or the equalities would not show how the
    // input was rounded.
    EXPECT_NE(want, convert(buffer(SOXR_FLOAT32_I, zt::nudged(r)), SOXR_FLOAT32_I, 1.0));
    EXPECT_EQ(want, convert(buffer(SOXR_INT32_I, r), SOXR_FLOAT32_I, 1.0));

    struct Case {
        soxr_datatype_t in, out;
    };
    const Case cases[] = {
        {SOXR_FLOAT32_I, SOXR_FLOAT32_I}, {SOXR_FLOAT32_S, SOXR_FLOAT64_I}, {SOXR_FLOAT32_I, SOXR_INT32_S}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "types " << c.in << " -> " << c.out);
        // want was read from float output, so equality here means that float64 and int32 output
        // hold no bits beyond what a float carries.
        EXPECT_EQ(convert(buffer(c.in, x), c.out, 1.0), want);
    }
    // A gain of 1/2 is exact in float: the same rule after it.
    std::vector<float> half(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        half[i] = x[i] * 0.5f;
    }
    // The gain has to come before the rounding. A value of one 24-bit step becomes half a step,
    // which ties to 0; rounding first would leave half a step in the signal.
    EXPECT_EQ(convert(buffer(SOXR_FLOAT32_I, x), SOXR_FLOAT32_I, 0.5),
              convert(buffer(SOXR_FLOAT32_I, zt::rounded_to_24_bits(half)), SOXR_FLOAT32_I, 1.0));
}

TEST(Soxr, Errors)
{
    struct Case {
        const char *what;
        double in_rate;
        double out_rate;
        unsigned channels;
        // A plain int, so that the table can hold 9, which is no datatype.
        int itype;
    };
    const Case cases[] = {
        {"negative rate", -44100, 48000, 1, SOXR_FLOAT32_I},
        {"one rate 0", 44100, 0, 1, SOXR_FLOAT32_I},
        {"33 channels", 44100, 48000, 33, SOXR_FLOAT32_I},
        {"bad type", 44100, 48000, 1, 9},
        {"ratio beyond the presets", 1000, 2000000, 1, SOXR_FLOAT32_I},
    };
    for (const Case &c : cases) {
        soxr_io_spec_t io = soxr_io_spec(static_cast<soxr_datatype_t>(c.itype), SOXR_FLOAT32_I);
        soxr_error_t err = nullptr;
        EXPECT_EQ(soxr_create(c.in_rate, c.out_rate, c.channels, &err, &io, nullptr, nullptr), nullptr) << c.what;
        EXPECT_NE(err, nullptr) << c.what;
    }
    Soxr p = make(44100, 48000, 1, SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // A bad ratio is reported by the call itself and not stored: soxr_error is still null
    // afterwards.
    EXPECT_NE(soxr_set_io_ratio(p.get(), 0.0, 0), nullptr);
    EXPECT_NE(soxr_set_io_ratio(p.get(), -1.0, 0), nullptr);
    EXPECT_EQ(soxr_error(p.get()), nullptr);
    // An error set stays until the resampler is cleared; the first one wins.
    EXPECT_STREQ(soxr_set_error(p.get(), "first"), "first");
    EXPECT_STREQ(soxr_set_error(p.get(), "second"), "first");
    float buf[8] = {};
    size_t idone = 0;
    size_t odone = 0;
    // A stored error blocks processing and comes back from it unchanged until soxr_clear drops it.
    EXPECT_STREQ(soxr_process(p.get(), buf, 4, &idone, buf + 4, 4, &odone), "first");
    EXPECT_EQ(soxr_clear(p.get()), nullptr);
    EXPECT_EQ(soxr_process(p.get(), buf, 4, &idone, buf + 4, 4, &odone), nullptr);
    EXPECT_NE(soxr_process(nullptr, buf, 4, &idone, buf + 4, 4, &odone), nullptr);
    // p has no input function, so pulling output gives 0 frames and, unlike the refused ratios
    // above, leaves an error behind.
    EXPECT_EQ(soxr_output(p.get(), buf, 4), 0u);
    EXPECT_NE(soxr_error(p.get()), nullptr);
    soxr_delete(nullptr);
    EXPECT_STREQ(soxr_strerror(nullptr), "no error");
    // With a start position of 0, rfind can match at the beginning alone, so 0 means the version
    // string has this prefix.
    EXPECT_EQ(std::string(soxr_version()).rfind("libsoxr-", 0), 0u);
}

}  // namespace
