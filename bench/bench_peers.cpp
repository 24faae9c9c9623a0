// zuresample against the resamplers an audio team would otherwise pick, in
// one run on one machine: the same signal, the same 2048-frame blocks, each
// converter at its own native sample form (float converters pay for their
// conversions).  Prints one markdown table per case:
//   speed    output frames per second, the median of interleaved repetitions
//            (every converter once per round), and the spread (max - min) /
//            median over them;
//   ratio    to the fastest peer of the case, and to the fastest peer whose
//            SINAD is at least zuresample's (speed read at equal quality);
//   quality  SINAD of a 1 kHz tone at -6 dBFS, and the worst spectral line
//            above the lower of the two Nyquist frequencies, in dB below
//            the tone ("-" when the output has no such band);
// then N independent case-A streams on N threads, and the multiply-
// accumulate ceiling of one core for case A.
//
// zuresample runs with its best kernel set and with each set the machine
// offers forced (scalar included).  Usage: bench_peers [rounds] (default 7).
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>
#include <zita-resampler/resampler.h>
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "least_squares.h"
#include "zu_isa.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"

namespace {

// Wraps every library behind one Converter interface, so that a single loop can measure and time
// them alike. entries() lists the factories, and run_case() builds converters from them, scores
// them with measure(), times them through run_once(), prints a table and leaves a row in g_summary
// for print_summary(). The multiply rate in g_madd_per_s has to be set before the cases run,
// because their rows are computed from it. kBlock is the input frames per call; staging and output
// buffers are sized from it with room for eight output frames per input frame, while the steepest
// case, D, needs three.
constexpr int32_t kBlock = 2048;

// One benchmark setting. The wide flag picks the sample form for every wrapper and for Buffer,
// while linear is read in make_zu() alone and has an effect there only above two channels.
struct Case {
    const char *name;
    int32_t in, out, channels;
    bool wide;    // 24-bit samples in the top of 32-bit words
    bool linear;  // zuresample's linear engine
};

// Case A must stay first: run_threads() takes kCases[0] with stereo 16-bit buffers, and main()
// prints its ceiling under that name. A new case must not raise the rate more than eightfold, or
// the output buffers become the limit.
const Case kCases[] = {
    {"A 44100 -> 48000 stereo 16-bit", 44100, 48000, 2, false, false},
    {"B 8000 -> 16000 mono", 8000, 16000, 1, false, false},
    {"C 48000 -> 8000 mono", 48000, 8000, 1, false, false},
    {"D 16000 -> 48000 stereo", 16000, 48000, 2, false, false},
    {"E 48000 -> 44100 stereo (linear engine)", 48000, 44100, 2, false, true},
    {"F 44100 -> 48000 stereo, 24 bits in 32", 44100, 48000, 2, true, false},
    {"G 48000 -> 44100, 6 channels (linear engine)", 48000, 44100, 6, false, true},
};

// A converter of one case: processes one block of interleaved input (int16
// or int32 words as the case says) and returns the output frames.
struct Converter {
    // Converters are destroyed through unique_ptr<Converter>, so the destructor has to be virtual
    // for the library handles to be released.
    virtual ~Converter() = default;
    // State carries over from call to call, so successive blocks form one continuous stream and
    // the count returned can vary between calls. Frames are per channel: a stereo block of 2048
    // frames holds 4096 samples.
    virtual int64_t process(const void *in, int32_t frames, void *out) = 0;
    // zuresample's FIR engines: coefficient pairs per phase (taps per wing);
    // 0 for the others.
    virtual int32_t taps() const { return 0; }
};

// The record's taps, unless it wraps the linear engine (whose record holds
// nothing else).
int32_t fir_taps(const RES_ResamplerState *rs)
{
    // A null record gives 0 as well, and ceiling() turns a 0 into dashes instead of dividing by
    // it.
    return rs == nullptr || (rs->bIntRatio == 0 && rs->bLinear != 0) ? 0 : rs->s32Taps;
}

// A recipe for a converter, not the converter itself: make can be called repeatedly, and
// run_case() calls it twice per case to keep the quality run apart from the timed one. For peers,
// isa and forced are placeholders that nothing acts on, since ours is tested first.
struct Entry {
    std::string name;
    bool ours;
    zu::Isa isa;  // for ours: the set forced, or the best one
    bool forced;
    std::function<std::unique_ptr<Converter>(const Case &)> make;
};

// ---- zuresample ---------------------------------------------------------

struct ZuPublic : Converter {
    // Owned by this wrapper: created in the constructor, freed in the destructor.
    RES_ResamplerState *rs;
    explicit ZuPublic(const Case &c) : rs(ZU_Resampler_Create(c.in, c.out, c.channels)) {}
    ~ZuPublic() override { ZU_Resampler_Free(rs); }
    int32_t taps() const override { return fir_taps(rs); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        return ZU_Resampler_Process(rs, static_cast<const int16_t *>(in), frames, static_cast<int16_t *>(out));
    }
};

struct ZuWide : Converter {
    RES_ResamplerState *rs;
    const Case c;
    // The arguments come from cs rather than c because members are initialised in declaration
    // order, and rs is declared before c, which is still unset at this point.
    explicit ZuWide(const Case &cs) : rs(RES_NEW_ResamplerCreate(cs.in, cs.out, cs.channels, 24, 0)), c(cs) {}
    ~ZuWide() override { RES_NEW_ResamplerFree(rs); }
    int32_t taps() const override { return fir_taps(rs); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        // The rates are passed again with every block, which is why this wrapper keeps its own
        // copy of the case.
        return RES_NEW_ResamplerProcessFrame(rs, in, out, frames, c.in, c.out, 1);
    }
};

// Drives the linear engine directly, without the record the other two wrappers hold. It leaves
// taps() at the base value of 0, so its summary row shows no products and no ceiling.
struct ZuLinear : Converter {
    RES_LinearSRC_State *st = nullptr;
    explicit ZuLinear(const Case &c) { RES_LinearSRC_Create(&st, c.in, c.out, 16, c.channels); }
    ~ZuLinear() override { RES_LinearSRC_Destroy(st); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        return RES_LinearSRC_ProcessFrame(st, in, out, frames);
    }
};

std::unique_ptr<Converter> make_zu(const Case &c)
{
    // The order of the tests matters: a wide case goes to the 24-bit interface whatever its linear
    // flag says. Case E is marked linear but has two channels, so it falls through to ZuPublic;
    // case G, with six, reaches ZuLinear.
    if (c.wide) {
        return std::make_unique<ZuWide>(c);
    }
    if (c.linear && c.channels > 2) {
        return std::make_unique<ZuLinear>(c);
    }
    return std::make_unique<ZuPublic>(c);
}

// ---- peers ----------------------------------------------------------------

struct Speex : Converter {
    SpeexResamplerState *st;
    bool wide;
    int channels;
    // Staging for the wide path. The vectors are sized once here, so the timed calls allocate
    // nothing for them.
    std::vector<float> fin, fout;
    Speex(const Case &c, int quality) : wide(c.wide), channels(c.channels)
    {
        int err = 0;
        st = speex_resampler_init(static_cast<spx_uint32_t>(c.channels), static_cast<spx_uint32_t>(c.in),
                                  static_cast<spx_uint32_t>(c.out), quality, &err);
        fin.resize(static_cast<size_t>(kBlock) * c.channels);
        fout.resize(static_cast<size_t>(kBlock) * c.channels * 8);
    }
    ~Speex() override { speex_resampler_destroy(st); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        // Both lengths count frames per channel and work in two directions: they go in as the
        // space available and come back as what was consumed and produced. The returned out_len is
        // therefore the frame count process() has to report.
        spx_uint32_t in_len = static_cast<spx_uint32_t>(frames);
        spx_uint32_t out_len = static_cast<spx_uint32_t>(kBlock * 8);
        if (!wide) {
            speex_resampler_process_interleaved_int(st, static_cast<const int16_t *>(in), &in_len,
                                                    static_cast<int16_t *>(out), &out_len);
            return out_len;
        }
        const auto *x = static_cast<const int32_t *>(in);
        for (size_t i = 0; i < static_cast<size_t>(frames) * channels; ++i) {
            // Scales full range to [-1, 1). A float has 24 significant bits, so a 24-bit sample in
            // the top of a 32-bit word converts without rounding.
            fin[i] = static_cast<float>(x[i]) * (1.0f / 2147483648.0f);
        }
        speex_resampler_process_interleaved_float(st, fin.data(), &in_len, fout.data(), &out_len);
        auto *y = static_cast<int32_t *>(out);
        for (size_t i = 0; i < static_cast<size_t>(out_len) * channels; ++i) {
            // The upper clamp is the largest float below 1. Times 2^31 it gives 2147483520, which
            // fits an int32, whereas 1.0 would give 2147483648, one past the maximum.
            y[i] = static_cast<int32_t>(std::lrintf(std::clamp(fout[i], -1.0f, 0.99999994f) * 2147483648.0f));
        }
        return out_len;
    }
};

struct Soxr : Converter {
    soxr_t s;
    Soxr(const Case &c, unsigned long recipe)
    {
        // The same interleaved type is used for input and output, so soxr does its own conversion
        // to and from its internal form and that cost falls inside the timed call.
        const soxr_datatype_t t = c.wide ? SOXR_INT32_I : SOXR_INT16_I;
        const soxr_io_spec_t io = soxr_io_spec(t, t);
        const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
        // One thread, so that the rate compares with the other converters on a single core.
        const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
        soxr_error_t err = nullptr;
        s = soxr_create(c.in, c.out, static_cast<unsigned>(c.channels), &err, &io, &q, &rt);
    }
    ~Soxr() override { soxr_delete(s); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        size_t done_in = 0, done_out = 0;
        // The capacity is in frames per channel, eight times the block. done_out may be 0 for
        // early blocks while the filter fills, which simply adds nothing to the frame count.
        soxr_process(s, in, static_cast<size_t>(frames), &done_in, out, static_cast<size_t>(kBlock) * 8,
                     &done_out);
        return static_cast<int64_t>(done_out);
    }
};

struct Src : Converter {
    SRC_STATE *src;
    const Case c;
    std::vector<float> fin, fout;
    Src(const Case &cs, int converter) : c(cs)
    {
        int err = 0;
        src = src_new(converter, c.channels, &err);
        fin.resize(static_cast<size_t>(kBlock) * c.channels);
        fout.resize(static_cast<size_t>(kBlock) * c.channels * 8);
    }
    ~Src() override { src_delete(src); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        // The array helpers count samples, not frames, hence the factor of channels; the SRC_DATA
        // fields below count frames.
        const int n = frames * c.channels;
        if (c.wide) {
            src_int_to_float_array(static_cast<const int *>(in), fin.data(), n);
        } else {
            src_short_to_float_array(static_cast<const short *>(in), fin.data(), n);
        }
        // Value initialisation leaves end_of_input at 0, which tells the library that more blocks
        // follow, so it keeps its filter history instead of flushing.
        SRC_DATA d{};
        d.data_in = fin.data();
        d.data_out = fout.data();
        d.input_frames = frames;
        d.output_frames = kBlock * 8;
        // Output rate over input rate, for case C 8000 / 48000 = 0.1667. The reverse would turn a
        // downsampling case into an upsampling one.
        d.src_ratio = static_cast<double>(c.out) / c.in;
        src_process(src, &d);
        const int m = static_cast<int>(d.output_frames_gen) * c.channels;
        if (c.wide) {
            src_float_to_int_array(fout.data(), static_cast<int *>(out), m);
        } else {
            src_float_to_short_array(fout.data(), static_cast<short *>(out), m);
        }
        return d.output_frames_gen;
    }
};

struct Zita : Converter {
    Resampler r;
    const Case c;
    std::vector<float> fin, fout;
    bool ok;
    Zita(const Case &cs, unsigned hlen) : c(cs)
    {
        // Zita reports success as 0. The last argument is the half length of the filter, so a
        // larger hlen costs more per output frame and gives a steeper filter.
        ok = r.setup(static_cast<unsigned>(c.in), static_cast<unsigned>(c.out), static_cast<unsigned>(c.channels),
                     hlen) == 0;
        fin.resize(static_cast<size_t>(kBlock) * c.channels);
        fout.resize(static_cast<size_t>(kBlock) * c.channels * 8);
    }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        const size_t n = static_cast<size_t>(frames) * c.channels;
        // Both sample forms map to the same [-1, 1) range, so the filter sees equal levels in
        // either case.
        const float scale = c.wide ? 1.0f / 2147483648.0f : 1.0f / 32768.0f;
        for (size_t i = 0; i < n; ++i) {
            fin[i] = static_cast<float>(c.wide ? static_cast<const int32_t *>(in)[i]
                                               : static_cast<const int16_t *>(in)[i]) *
                     scale;
        }
        // Zita takes its buffers through public members and advances them as it runs, so the
        // counts and pointers must be set again for each block.
        r.inp_count = static_cast<unsigned>(frames);
        r.inp_data = fin.data();
        r.out_count = static_cast<unsigned>(kBlock * 8);
        r.out_data = fout.data();
        r.process();
        // out_count comes back as the space left over. If 14155 of the 16384 frames remain, 2229
        // were made.
        const int64_t made = kBlock * 8 - static_cast<int64_t>(r.out_count);
        for (size_t i = 0; i < static_cast<size_t>(made) * c.channels; ++i) {
            const float v = std::clamp(fout[i], -1.0f, 0.99999994f);
            if (c.wide) {
                static_cast<int32_t *>(out)[i] = static_cast<int32_t>(std::lrintf(v * 2147483648.0f));
            } else {
                static_cast<int16_t *>(out)[i] = static_cast<int16_t>(std::lrintf(v * 32768.0f));
            }
        }
        return made;
    }
};

struct Swr : Converter {
    SwrContext *ctx = nullptr;
    Swr(const Case &c, AVSampleFormat core, int filter_size)
    {
        // One layout serves both sides, so swresample changes the rate without mixing channels.
        AVChannelLayout layout;
        av_channel_layout_default(&layout, c.channels);
        const AVSampleFormat f = c.wide ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
        // ctx must start as null so that this call allocates a fresh context; the options below
        // are then set on it before swr_init(), which builds the resampler from them.
        swr_alloc_set_opts2(&ctx, &layout, f, c.out, &layout, f, c.in, 0, nullptr);
        // Fixes the format the filter runs in. It is a planar type while the data outside is
        // packed, so the packing and unpacking are part of the measured cost.
        av_opt_set_sample_fmt(ctx, "internal_sample_fmt", core, 0);
        av_opt_set_int(ctx, "filter_size", filter_size, 0);
        swr_init(ctx);
    }
    ~Swr() override { swr_free(&ctx); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        // Packed formats keep all channels in one plane, so one pointer per side is enough
        // whatever the channel count.
        const uint8_t *ip[1] = {static_cast<const uint8_t *>(in)};
        uint8_t *op[1] = {static_cast<uint8_t *>(out)};
        return swr_convert(ctx, op, kBlock * 8, ip, frames);
    }
};

struct Gst : Converter {
    GstAudioResampler *r;
    Gst(const Case &c, GstAudioResamplerMethod method)
    {
        r = gst_audio_resampler_new(method, GST_AUDIO_RESAMPLER_FLAG_NONE,
                                    c.wide ? GST_AUDIO_FORMAT_S32 : GST_AUDIO_FORMAT_S16, c.channels, c.in, c.out,
                                    nullptr);
    }
    ~Gst() override { gst_audio_resampler_free(r); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        // GStreamer has to be told how many frames to produce, so the count is asked for first. It
        // depends on the resampler's current phase and history and must be taken anew for each
        // block.
        const gsize n = gst_audio_resampler_get_out_frames(r, static_cast<gsize>(frames));
        // The interface takes non-const pointers; interleaved data needs one entry for all
        // channels.
        gpointer ip[1] = {const_cast<void *>(in)};
        gpointer op[1] = {out};
        gst_audio_resampler_resample(r, ip, static_cast<gsize>(frames), op, n);
        return static_cast<int64_t>(n);
    }
};

std::vector<Entry> entries()
{
    std::vector<Entry> v;
    // The best set has to be the first entry: run_case() reads ts[0] as zuresample's reference for
    // the SINAD comparison and for the summary row.
    v.push_back({"zuresample (best: " + std::string(zu::isa_name(zu::isa_active())) + ")", true, zu::isa_active(),
                 false, make_zu});
    for (int i = 0; i < zu::kIsaCount; ++i) {
        const auto isa = static_cast<zu::Isa>(i);
        // Sets this machine does not offer are left out, so no later step forces one of them. The
        // best set appears a second time here, as a forced entry, and the summary filters it out.
        if (zu::isa_offered(isa)) {
            v.push_back({std::string("zuresample ") + zu::isa_name(isa), true, isa, true, make_zu});
        }
    }
    auto peer = [&](std::string name, std::function<std::unique_ptr<Converter>(const Case &)> f) {
        v.push_back({std::move(name), false, zu::Isa::scalar, false, std::move(f)});
    };
    for (int q : {1, 3, 4}) {
        peer("speexdsp q" + std::to_string(q) + (q == 4 ? " (default)" : ""),
             [q](const Case &c) { return std::make_unique<Speex>(c, q); });
    }
    for (auto [name, recipe] :
         {std::pair{"quick", SOXR_QQ}, {"low", SOXR_LQ}, {"medium", SOXR_MQ}, {"high (default)", SOXR_HQ}}) {
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        const unsigned long r = recipe;
        peer(std::string("soxr ") + name, [r](const Case &c) { return std::make_unique<Soxr>(c, r); });
    }
    peer("libsamplerate sinc fastest", [](const Case &c) { return std::make_unique<Src>(c, SRC_SINC_FASTEST); });
    peer("libsamplerate linear", [](const Case &c) { return std::make_unique<Src>(c, SRC_LINEAR); });
    for (unsigned h : {16u, 32u}) {
        peer("zita-resampler hlen " + std::to_string(h),
             [h](const Case &c) { return std::make_unique<Zita>(c, h); });
    }
    for (int fs : {16, 32}) {
        peer("swresample s16 core, " + std::to_string(fs) + " taps" + (fs == 32 ? " (default)" : ""),
             [fs](const Case &c) { return std::make_unique<Swr>(c, AV_SAMPLE_FMT_S16P, fs); });
        peer("swresample float core, " + std::to_string(fs) + " taps",
             [fs](const Case &c) { return std::make_unique<Swr>(c, AV_SAMPLE_FMT_FLTP, fs); });
    }
    peer("GStreamer kaiser (default)",
         [](const Case &c) { return std::make_unique<Gst>(c, GST_AUDIO_RESAMPLER_METHOD_KAISER); });
    peer("GStreamer linear",
         [](const Case &c) { return std::make_unique<Gst>(c, GST_AUDIO_RESAMPLER_METHOD_LINEAR); });
    return v;
}

// ---- signals and quality ----------------------------------------------------

std::vector<int32_t> noise_words(size_t n, bool wide)
{
    // A fixed seed and a linear congruential step give identical noise for every converter and
    // every run. Unsigned arithmetic makes the wrap at 2^32 well defined.
    uint32_t s = 12345;
    std::vector<int32_t> v(n);
    for (auto &x : v) {
        s = s * 1664525u + 1013904223u;
        // The wide form clears the low 8 bits, leaving a 24-bit sample in the top of the word. The
        // narrow form keeps the high half, whose bits are the more random ones in such a
        // generator, as a value from -32768 to 32767.
        x = wide ? static_cast<int32_t>(s & 0xFFFFFF00u) : static_cast<int32_t>(s) >> 16;
    }
    return v;
}

// Interleaved buffer of the case's sample form.
struct Buffer {
    bool wide;
    std::vector<int16_t> s16;
    std::vector<int32_t> s32;
    Buffer(bool w, size_t n) : wide(w) { (wide ? s32.resize(n) : s16.resize(n)); }
    void *data() { return wide ? static_cast<void *>(s32.data()) : s16.data(); }
    double at(size_t i) const { return wide ? s32[i] / 2147483648.0 : s16[i] / 32768.0; }
    void set(size_t i, double v)
    {
        if (wide) {
            // Rounds to 24 bits first and then moves the result up by 8 bits, so the low byte
            // stays zero. A value of 0.5 becomes 4194304, then 1073741824. The input must stay
            // below 1.0, which the half-scale tone does.
            s32[i] = static_cast<int32_t>(std::lrint(v * 8388608.0)) * 256;
        } else {
            s16[i] = static_cast<int16_t>(std::lrint(v * 32768.0));
        }
    }
};

struct Quality {
    double sinad_db;
    double worst_image_db;  // NaN: no band above the lower Nyquist
};

// Feeds a tone to a converter and scores what comes out. The converter should be new, since its
// history would otherwise mix into the start of the output. NaN in both fields means too little
// output to judge.
Quality measure(const Case &c, Converter &conv)
{
    // Enough blocks for 48000 output frames.
    const int kBlocks = static_cast<int>(48000.0 * c.in / c.out / kBlock) + 2;
    const size_t ch = static_cast<size_t>(c.channels);
    Buffer in(c.wide, kBlock * ch);
    Buffer out(c.wide, static_cast<size_t>(kBlock) * 8 * ch);
    std::vector<double> y;  // channel 0
    int64_t t = 0;
    for (int b = 0; b < kBlocks; ++b) {
        // t runs on across blocks, so the tone has no phase jump at a block edge; a jump would
        // spread energy over the spectrum and spoil both figures.
        for (int32_t i = 0; i < kBlock; ++i, ++t) {
            const double v = 0.5 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(t) / c.in);
            for (size_t k = 0; k < ch; ++k) {
                in.set(i * ch + k, v);
            }
        }
        const int64_t n = conv.process(in.data(), kBlock, out.data());
        for (int64_t i = 0; i < n; ++i) {
            // One channel is enough, as every channel carries the same tone.
            y.push_back(out.at(static_cast<size_t>(i) * ch));
        }
    }
    // Skip the start-up; fit a 1 kHz sine (amplitude, phase, offset) by least squares.
    const size_t skip = y.size() / 4;
    // At most 32768 frames are fitted, and the check below requires at least 8192, which also
    // guarantees the 4096 that the spectrum reads.
    const size_t n = std::min<size_t>(y.size() - skip, 32768);
    if (y.size() < skip + 8192) {
        return {NAN, NAN};
    }
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0, s1 = 0, c1 = 0, y1 = 0;
    // The tone keeps its frequency in hertz, so its step per sample follows the output rate. The
    // sine and cosine terms together absorb any phase, so neither the converter's delay nor the
    // skipped part needs to be known.
    const double w = 2 * M_PI * 1000.0 / c.out;
    for (size_t i = 0; i < n; ++i) {
        const double s = std::sin(w * static_cast<double>(i)), co = std::cos(w * static_cast<double>(i));
        const double v = y[skip + i];
        ss += s * s, sc += s * co, cc += co * co, ys += v * s, yc += v * co, s1 += s, c1 += co, y1 += v;
    }
    // Normal equations of [s c 1].
    const double m[3][4] = {{ss, sc, s1, ys}, {sc, cc, c1, yc}, {s1, c1, static_cast<double>(n), y1}};
    double a[3][4];
    std::copy(&m[0][0], &m[0][0] + 12, &a[0][0]);
    double x[3];
    solve_normal3(a, x);
    double sig = 0, res = 0;
    for (size_t i = 0; i < n; ++i) {
        const double fit = x[0] * std::sin(w * static_cast<double>(i)) +
                           x[1] * std::cos(w * static_cast<double>(i));
        // The constant term is taken out of the residual and not added to the signal, so a DC
        // offset does not lower the SINAD.
        const double e = y[skip + i] - fit - x[2];
        sig += fit * fit;
        res += e * e;
    }
    // Everything that is not the fitted tone counts as noise, including gain that varies over
    // time. For scale, a half-scale tone has a mean square of 0.125, and rounding error spread
    // evenly over one 16-bit step has 7.8e-11, a ratio of about 92 dB. The floor of 1e-300 avoids
    // a division by zero on a perfect fit.
    Quality q{10 * std::log10(sig / std::max(res, 1e-300)), NAN};
    // Worst line above the lower Nyquist: Hann-windowed DFT of 4096 outputs.
    const double lower = std::min(c.in, c.out) / 2.0;
    // Holds when the output has room above the input's band, as in cases A, B, D and F. When
    // downsampling, the output ends at the lower Nyquist itself and the image figure stays NaN.
    // The 2 % margin skips the edge next to the filter's transition.
    if (c.out / 2.0 > lower * 1.02) {
        constexpr size_t kN = 4096;
        std::vector<double> win(kN), cs(kN), sn(kN);
        for (size_t i = 0; i < kN; ++i) {
            win[i] = y[skip + i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / kN));
            cs[i] = std::cos(2 * M_PI * static_cast<double>(i) / kN);
            sn[i] = std::sin(2 * M_PI * static_cast<double>(i) / kN);
        }
        auto power = [&](size_t k) {
            double re = 0, im = 0;
            for (size_t i = 0; i < kN; ++i) {
                // Reducing k * i modulo kN lets one period of the tables serve every bin, because
                // sine and cosine repeat after kN steps.
                re += win[i] * cs[(k * i) % kN];
                im += win[i] * sn[(k * i) % kN];
            }
            return re * re + im * im;
        };
        // The tone need not fall on a bin: at 48000 it lies at 85.33, rounded to 85. The Hann
        // window spreads it over neighbouring bins, so the peak is taken from 83 to 87.
        const size_t tone = static_cast<size_t>(std::lround(1000.0 * kN / c.out));
        double tone_p = 0;
        for (size_t k = tone - 2; k <= tone + 2; ++k) {
            tone_p = std::max(tone_p, power(k));
        }
        double worst = 1e-300;
        // For case A this starts at 22491 * 4096 / 48000, bin 1919, and runs up to bin 2047, just
        // under the output's Nyquist.
        for (size_t k = static_cast<size_t>(lower * 1.02 * kN / c.out); k < kN / 2; ++k) {
            worst = std::max(worst, power(k));
        }
        // A ratio of powers, hence 10 * log10. Images weaker than the tone give a negative number,
        // and a lower one is better.
        q.worst_image_db = 10 * std::log10(worst / tone_p);
    }
    return q;
}

// ---- timing -----------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// A converter under test with its results. conv lives through calibration and all rounds, so the
// timed runs measure a stream in progress and not a cold start.
struct Timed {
    Entry entry;
    std::unique_ptr<Converter> conv;
    int blocks = 1;  // per timed run, about kRunSeconds
    std::vector<double> rates;
    Quality q{NAN, NAN};
};

// Kept short so that the rounds can alternate quickly between converters, and a slow spell of the
// machine touches many of them instead of one.
constexpr double kRunSeconds = 0.02;

// Times t.blocks calls and returns output frames per second. The kernel set is switched before the
// clock starts and restored after it stops, so neither step is counted and the next entry does not
// inherit a forced set.
double run_once(Timed &t, Buffer &in, Buffer &out)
{
    if (t.entry.ours) {
        zu::isa_force(t.entry.isa);
    }
    int64_t frames = 0;
    const auto t0 = Clock::now();
    for (int b = 0; b < t.blocks; ++b) {
        frames += t.conv->process(in.data(), kBlock, out.data());
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    zu::isa_force_best();
    return static_cast<double>(frames) / s;
}

// Takes a copy, because sorting in place would disturb the caller's list. The list must not be
// empty; main() ensures at least one round.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 != 0 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// NaN stands for a figure that could not be measured and prints as a dash; others are rounded to
// whole dB, so 91.6 shows as 92.
std::string fmt_db(double v) { return std::isnan(v) ? "-" : std::to_string(static_cast<int>(std::lround(v))); }

// One line per case for the closing table (bench/peers_readme.py copies it
// into the README).
std::vector<std::string> g_summary;

// 256-bit vpmaddwd per second on this core (0 where not measured).
double g_madd_per_s = 0;

// The format must consume exactly one double. Text beyond 63 characters would be cut off.
std::string fmt(const char *f, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// 16 x 16-bit products per output frame of zuresample's FIR engines (two
// wings of taps per channel; a 24-bit word takes two) and the frames per
// second at which this core's vpmaddwd rate would do them alone (sixteen a
// vpmaddwd), as "products | M frames/s"; "- | -" for the linear engine.
std::string ceiling(const Case &c, const Converter &ours)
{
    const int32_t taps = ours.taps();
    if (taps == 0 || g_madd_per_s == 0) {
        return "- | -";
    }
    // With 8 taps, case A gives 2 * 8 * 2 = 32 products. At 10e9 vpmaddwd per second the ceiling
    // is 10e9 * 16 / 32, or 5000 M frames/s.
    const int32_t products = 2 * taps * c.channels * (c.wide ? 2 : 1);
    return std::to_string(products) + " | " + fmt("%.0f", g_madd_per_s * 16 / products / 1e6);
}

void run_case(const Case &c, int rounds)
{
    const size_t ch = static_cast<size_t>(c.channels);
    std::vector<Timed> ts;
    for (Entry &e : entries()) {
        Timed t;
        t.entry = e;
        t.conv = e.make(c);
        if (e.ours) {
            zu::isa_force(e.isa);
        }
        // Quality is measured on a second converter, so the tone never enters the history of the
        // one that is timed. The set is forced before it is built, so construction and processing
        // both run under it.
        auto fresh = e.make(c);
        t.q = measure(c, *fresh);
        zu::isa_force_best();
        ts.push_back(std::move(t));
    }
    Buffer in(c.wide, kBlock * ch);
    const auto words = noise_words(kBlock * ch, c.wide);
    for (size_t i = 0; i < words.size(); ++i) {
        if (c.wide) {
            in.s32[i] = words[i];
        } else {
            in.s16[i] = static_cast<int16_t>(words[i]);
        }
    }
    // Shared by all converters of the case. The contents are overwritten on each call, and nothing
    // reads them after timing.
    Buffer out(c.wide, static_cast<size_t>(kBlock) * 8 * ch);
    // Calibrate: blocks for about kRunSeconds each, after a warm-up.
    for (Timed &t : ts) {
        // Four blocks give a first estimate of the rate, from which the real run length is
        // derived. At 100 M frames/s a case-A block of 2229 output frames takes 22 microseconds,
        // so 0.02 s needs 897 blocks. Slow converters still get at least 4.
        t.blocks = 4;
        const double rate = run_once(t, in, out);
        const double per_block = kBlock * static_cast<double>(c.out) / c.in / rate;
        t.blocks = std::max(4, static_cast<int>(kRunSeconds / per_block));
    }
    // Rounds are the outer loop, so each converter runs once before any runs again; slow drift in
    // clock speed or temperature then falls on all of them alike.
    for (int r = 0; r < rounds; ++r) {
        for (Timed &t : ts) {
            t.rates.push_back(run_once(t, in, out));
        }
    }
    double fastest = 0;
    std::string fastest_name;
    for (const Timed &t : ts) {
        if (!t.entry.ours && median(t.rates) > fastest) {
            fastest = median(t.rates);
            fastest_name = t.entry.name;
        }
    }
    const double our_sinad = ts[0].q.sinad_db;
    double fastest_eq = 0;
    std::string fastest_eq_name = "none";
    for (const Timed &t : ts) {
        // Peers within 0.5 dB below zuresample still count as equal, so a rounding-sized
        // difference does not exclude one. A NaN on either side makes the comparison false, and
        // with no match the name stays "none" and the ratio prints as a dash.
        if (!t.entry.ours && t.q.sinad_db >= our_sinad - 0.5 && median(t.rates) > fastest_eq) {
            fastest_eq = median(t.rates);
            fastest_eq_name = t.entry.name;
        }
    }
    std::printf("\n### %s\n\nfastest peer: %s; fastest peer at zuresample's SINAD or better: %s\n\n", c.name,
                fastest_name.c_str(), fastest_eq_name.c_str());
    std::printf("| converter | M frames/s | spread | x fastest peer | x fastest peer at equal SINAD | SINAD "
                "dB | worst image dB |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Timed &t : ts) {
        const double m = median(t.rates);
        const auto [lo, hi] = std::minmax_element(t.rates.begin(), t.rates.end());
        // The quality ratio is cut to four characters rather than rounded, so 1.237 shows as 1.23
        // and 12.34 as 12.3. The temporary strings live until printf returns, which keeps their
        // c_str() pointers valid.
        std::printf("| %s | %.0f | %.0f %% | %.2f | %s | %s | %s |\n", t.entry.name.c_str(), m / 1e6,
                    100 * (*hi - *lo) / m, m / fastest,
                    fastest_eq > 0 ? std::to_string(m / fastest_eq).substr(0, 4).c_str() : "-",
                    fmt_db(t.q.sinad_db).c_str(), fmt_db(t.q.worst_image_db).c_str());
    }
    // The summary row: zuresample's best set and each forced set, the
    // fastest peer, the ratios and the quality of both.
    const Timed &best = ts[0];
    const Timed *peer = nullptr;
    std::string forced;
    for (const Timed &t : ts) {
        // Exact comparison of doubles works here because both sides are the median of the same
        // unchanged rates.
        if (!t.entry.ours && median(t.rates) == fastest) {
            peer = &t;
        }
        // The column count must agree with the header in print_summary(), which applies the same
        // condition: offered sets in enumeration order, without the best one, already shown in its
        // own column.
        if (t.entry.ours && t.entry.forced && t.entry.isa != best.entry.isa) {
            forced += " | " + fmt("%.0f", median(t.rates) / 1e6);
        }
    }
    const auto [lo, hi] = std::minmax_element(best.rates.begin(), best.rates.end());
    g_summary.push_back(
        "| " + std::string(c.name) + " | " + fmt("%.0f", median(best.rates) / 1e6) + " | " +
        fmt("%.0f %%", 100 * (*hi - *lo) / median(best.rates)) + forced + " | " + fastest_name + ": " +
        fmt("%.0f", fastest / 1e6) + " | " + fmt("%.2f", median(best.rates) / fastest) + " | " +
        (fastest_eq > 0 ? fmt("%.2f", median(best.rates) / fastest_eq) : std::string("-")) + " | " +
        fmt_db(best.q.sinad_db) + " / " + fmt_db(peer->q.sinad_db) + " | " + fmt_db(best.q.worst_image_db) +
        " / " + fmt_db(peer->q.worst_image_db) + " | " + ceiling(c, *best.conv) + " |");
    std::fflush(stdout);
}

// Must run after the last case, since it prints the rows the cases have collected. The columns for
// the forced sets are built at run time, because they depend on the machine, and a heading and its
// alignment mark are added together to keep the table well formed.
void print_summary()
{
    std::string sets;
    std::string rule;
    for (int i = 0; i < zu::kIsaCount; ++i) {
        const auto isa = static_cast<zu::Isa>(i);
        if (zu::isa_offered(isa) && isa != zu::isa_active()) {
            sets += std::string(" | ") + zu::isa_name(isa);
            rule += "---:|";
        }
    }
    std::printf("\n### Summary\n\n| case | zuresample best (%s) | spread%s | fastest peer | x peer | x peer at "
                "\u2265 SINAD | SINAD zu / peer | image zu / peer | products per frame | multiply ceiling |\n"
                "|---|---:|---:|%s---|---:|---:|---|---|---:|---:|\n",
                zu::isa_name(zu::isa_active()), sets.c_str(), rule.c_str());
    for (const std::string &row : g_summary) {
        std::printf("%s\n", row.c_str());
    }
}

// N independent streams of case A, one per thread, zuresample's best set.
void run_threads()
{
    const Case &c = kCases[0];
    // hardware_concurrency() may return 0 when the count is unknown; the floor of 1 keeps the
    // single-thread row.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("\n### N streams of case A on N threads (best set)\n\n| threads | total M frames/s | per "
                "thread |\n|---:|---:|---:|\n");
    for (unsigned n : {1u, 2u, 4u, cores}) {
        // More threads than cores would measure the scheduler's sharing, not the converter.
        if (n > cores) {
            continue;
        }
        std::vector<double> rates(n);
        std::vector<std::thread> th;
        for (unsigned i = 0; i < n; ++i) {
            // i is captured by value because the loop changes it while threads start. Everything
            // else is by reference, which is sound since the threads are joined before rates goes
            // out of scope.
            th.emplace_back([&, i] {
                // Each thread builds its own converter and buffers, so the streams share no state
                // of that kind; results go to separate elements of rates and need no lock.
                auto conv = make_zu(c);
                const auto words = noise_words(kBlock * 2, false);
                std::vector<int16_t> in(words.begin(), words.end()), out(kBlock * 16);
                int64_t frames = 0;
                // Fifty untimed blocks fill the filter history and the caches before the clock
                // starts.
                for (int b = 0; b < 50; ++b) {
                    conv->process(in.data(), kBlock, out.data());
                }
                const auto t0 = Clock::now();
                for (int b = 0; b < 4000; ++b) {
                    frames += conv->process(in.data(), kBlock, out.data());
                }
                // Each thread times itself, and the total is the sum of these rates, so the cost
                // of starting and joining threads is left out.
                rates[i] = static_cast<double>(frames) / std::chrono::duration<double>(Clock::now() - t0).count();
            });
        }
        for (auto &t : th) {
            t.join();
        }
        double total = 0;
        for (double r : rates) {
            total += r;
        }
        std::printf("| %u | %.0f | %.0f |\n", n, total / 1e6, total / 1e6 / n);
    }
}

#if defined(__x86_64__)
// vpmaddwd per second on one core: twelve independent chains, enough to
// cover the latency at two per cycle, kept in registers by writing them out
// (a compiler spills an array of twelve accumulators, which halves the rate),
// over about a second (the rate of a short run is lower: the core speeds up
// under the load).
[[gnu::target("avx2")]] double madd_per_second()
{
    // The target attribute lets this function use AVX2 without building the rest of the program
    // for it, so the caller must first check that the machine offers the set.
    __m256i a0 = _mm256_set1_epi32(1), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
    __m256i a6 = a0, a7 = a0, a8 = a0, a9 = a0, a10 = a0, a11 = a0;
    const __m256i k = _mm256_set1_epi16(3);
    constexpr int kChains = 12;
    constexpr int64_t kIters = 400'000'000;
    const auto t0 = Clock::now();
    for (int64_t n = 0; n < kIters; ++n) {
        // Each register is both a source and the destination, so every chain waits for its own
        // previous result while the twelve run side by side. With a latency of 5 cycles, two per
        // cycle need 10 in flight, which twelve cover. The volatile keeps the compiler from
        // dropping the work, whose result is not used.
        __asm__ volatile("vpmaddwd %12, %0, %0\n\tvpmaddwd %12, %1, %1\n\tvpmaddwd %12, %2, %2\n\t"
                         "vpmaddwd %12, %3, %3\n\tvpmaddwd %12, %4, %4\n\tvpmaddwd %12, %5, %5\n\t"
                         "vpmaddwd %12, %6, %6\n\tvpmaddwd %12, %7, %7\n\tvpmaddwd %12, %8, %8\n\t"
                         "vpmaddwd %12, %9, %9\n\tvpmaddwd %12, %10, %10\n\tvpmaddwd %12, %11, %11"
                         : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(a4), "+x"(a5), "+x"(a6), "+x"(a7),
                           "+x"(a8), "+x"(a9), "+x"(a10), "+x"(a11)
                         : "x"(k));
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return static_cast<double>(kChains) * kIters / s;
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    // GStreamer requires this before its other functions are used, so it comes ahead of any
    // converter.
    gst_init(nullptr, nullptr);
    // Text that is not a number reads as 0 and is raised to 1, so at least one round is timed and
    // the medians have data.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::printf("zuresample against its peers: %d interleaved rounds, blocks of %d input frames, kernel set "
                "in use: %s\n",
                rounds, kBlock, zu::isa_name(zu::isa_active()));
#if defined(__x86_64__)
    if (zu::isa_offered(zu::Isa::avx2)) {
        // Case A runs 8 taps per wing: 32 products per stereo output frame,
        // two 256-bit vpmaddwd.
        g_madd_per_s = madd_per_second();
        std::printf("multiply-accumulate ceiling of one core for case A: %.0f M frames/s\n",
                    g_madd_per_s / 2 / 1e6);
    }
#endif
    for (const Case &c : kCases) {
        run_case(c, rounds);
    }
    print_summary();
    run_threads();
    return 0;
}
