// The band-limited presets against the peer resamplers from Debian at equal
// measured quality.  Every converter, ours included, is measured the same
// way on its float path (one tone per channel, 32 channels a run):
//   edge      the -0.1 dB point, fraction of the lower Nyquist frequency (the
//             first tone of the sweep below it; 0.005 steps near the edge);
//   stopband  the worst image or alias of the sweep outside the transition
//             band of each preset's edge (0.80 / 0.90 / 0.95 / 0.97), dB;
// then timed on every row (pair, +0 or +100 ppm trim, channel count, s16 or
// float), interleaved rounds, the median kept.  For each row the table
// gives each preset's speed over the fastest peer whose measured edge and
// stopband meet the preset's on that pair.  Our presets run through the
// stream layer (zu_stream_*, latency mode), the trim through
// zu_stream_set_drift; the peers' trims are their rates or ratio scaled by
// 1.0001.
//
// Last, the work each preset's exact-set path does per output: its taps (a
// 32 x 32-bit product per tap and channel) and a steep fall's stages,
// against the core's ceiling of such products (AVX2 vpmuldq, four per
// instruction, many chains), and for each row under 3x the share of that
// ceiling which 3x would need.
//
// Usage: bench_bandlimited [quick|full|bank] [rounds] [readme]   (default quick, 3 rounds)
// bank: our presets only, each pair untrimmed and at +100 ppm on 1, 2, 8
// and 32 channels: what a trim (the bank of rows) costs against the exact
// set.  readme: the detailed speed table to standard error.
#include <fftw3.h>
#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>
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
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bl_engine.h"
#include "least_squares.h"
#include "zu_stream.h"

namespace {

constexpr int32_t kBlock = 2048;
constexpr int32_t kMaxChannels = 32;
constexpr int32_t kOutRoom = kBlock * 8;
constexpr int kPresets = 4;
const char *const kPresetNames[kPresets] = {"low", "medium", "high", "very_high"};
constexpr double kPresetEdges[kPresets] = {0.80, 0.90, 0.95, 0.97};

struct Pair {
    int32_t in, out;
};
const Pair kPairs[] = {{44100, 48000}, {48000, 44100}, {96000, 48000}, {192000, 44100},
                       {48000, 8000},  {8000, 44100},  {44100, 96000}, {44100, 30011}};

// What a converter is made for.
struct Job {
    Pair pair;
    int32_t channels;
    bool f32;      // float samples, else int16
    int32_t trim;  // ppm: output frames per input frame scaled by 1 + trim / 10^6
};

double trimmed_out(const Job &j) { return j.pair.out * (1.0 + j.trim * 1e-6); }

// One block of interleaved input (int16 or float as the job says) in,
// output frames out.
struct Converter {
    virtual ~Converter() = default;
    virtual int64_t process(const void *in, int32_t frames, void *out) = 0;
};

using Maker = std::function<std::unique_ptr<Converter>(const Job &)>;

struct Entry {
    std::string name;
    int preset;  // ours: 0..3; a peer: -1
    Maker make;
};

// ---- ours ----------------------------------------------------------------------

struct Zu : Converter {
    zu_stream *s = nullptr;
    Zu(const Job &j, int preset)
    {
        zu_stream_config c;
        zu_stream_config_init(&c);
        c.in_rate = j.pair.in;
        c.out_rate = j.pair.out;
        c.channels = j.channels;
        c.format = j.f32 ? ZU_STREAM_F32 : ZU_STREAM_S16;
        c.quality = ZU_STREAM_QUALITY_LOW + preset;
        s = zu_stream_create(&c, nullptr);
        if (s != nullptr && j.trim != 0) {
            zu_stream_set_drift(s, j.trim);
        }
    }
    ~Zu() override { zu_stream_free(s); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        int32_t used = 0, wrote = 0;
        zu_stream_process(s, in, frames, &used, out, kOutRoom, &wrote);
        return wrote;
    }
};

// ---- peers ---------------------------------------------------------------------

struct Soxr : Converter {
    soxr_t s = nullptr;
    Soxr(const Job &j, unsigned long recipe, double passband_end, double precision)
    {
        const soxr_datatype_t t = j.f32 ? SOXR_FLOAT32_I : SOXR_INT16_I;
        const soxr_io_spec_t io = soxr_io_spec(t, t);
        soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
        if (passband_end > 0) {
            q.passband_end = passband_end;
            q.precision = precision;
        }
        const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
        soxr_error_t err = nullptr;
        s = soxr_create(j.pair.in, trimmed_out(j), static_cast<unsigned>(j.channels), &err, &io, &q, &rt);
    }
    ~Soxr() override { soxr_delete(s); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        size_t done_in = 0, done_out = 0;
        if (s == nullptr) {
            return 0;
        }
        soxr_process(s, in, static_cast<size_t>(frames), &done_in, out, kOutRoom, &done_out);
        return static_cast<int64_t>(done_out);
    }
};

struct Src : Converter {
    SRC_STATE *src;
    Job j;
    std::vector<float> fin, fout;
    Src(const Job &job, int converter) : j(job)
    {
        int err = 0;
        src = src_new(converter, j.channels, &err);
        fin.resize(static_cast<size_t>(kBlock) * j.channels);
        fout.resize(static_cast<size_t>(kOutRoom) * j.channels);
    }
    ~Src() override { src_delete(src); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        const int n = frames * j.channels;
        SRC_DATA d{};
        if (!j.f32) {
            src_short_to_float_array(static_cast<const short *>(in), fin.data(), n);
        }
        d.data_in = j.f32 ? static_cast<const float *>(in) : fin.data();
        d.data_out = j.f32 ? static_cast<float *>(out) : fout.data();
        d.input_frames = frames;
        d.output_frames = kOutRoom;
        d.src_ratio = trimmed_out(j) / j.pair.in;
        src_process(src, &d);
        if (!j.f32) {
            src_float_to_short_array(fout.data(), static_cast<short *>(out),
                                     static_cast<int>(d.output_frames_gen) * j.channels);
        }
        return d.output_frames_gen;
    }
};

struct Speex : Converter {
    SpeexResamplerState *st;
    bool f32;
    Speex(const Job &j, int quality) : f32(j.f32)
    {
        int err = 0;
        const auto ch = static_cast<spx_uint32_t>(j.channels);
        const auto in = static_cast<spx_uint32_t>(j.pair.in);
        const auto out = static_cast<spx_uint32_t>(j.pair.out);
        st = j.trim == 0 ? speex_resampler_init(ch, in, out, quality, &err)
                         : speex_resampler_init_frac(ch, in * 10000u, out * (10000u + j.trim / 100), in, out,
                                                     quality, &err);
    }
    ~Speex() override
    {
        if (st != nullptr) {
            speex_resampler_destroy(st);
        }
    }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        if (st == nullptr) {
            return 0;  // a ratio it cannot make: never the fastest
        }
        auto in_len = static_cast<spx_uint32_t>(frames);
        auto out_len = static_cast<spx_uint32_t>(kOutRoom);
        if (f32) {
            speex_resampler_process_interleaved_float(st, static_cast<const float *>(in), &in_len,
                                                      static_cast<float *>(out), &out_len);
        } else {
            speex_resampler_process_interleaved_int(st, static_cast<const int16_t *>(in), &in_len,
                                                    static_cast<int16_t *>(out), &out_len);
        }
        return out_len;
    }
};

// Float core at both formats, so that the filter timed is the one measured.
struct Swr : Converter {
    SwrContext *ctx = nullptr;
    Swr(const Job &j, int filter_size, double cutoff)
    {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, j.channels);
        const AVSampleFormat f = j.f32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
        const int64_t scale = j.trim == 0 ? 1 : 10000;
        const int64_t out_scale = j.trim == 0 ? 1 : 10000 + j.trim / 100;
        swr_alloc_set_opts2(&ctx, &layout, f, static_cast<int>(j.pair.out * out_scale), &layout, f,
                            static_cast<int>(j.pair.in * scale), 0, nullptr);
        av_opt_set_sample_fmt(ctx, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
        av_opt_set_int(ctx, "filter_size", filter_size, 0);
        av_opt_set_double(ctx, "cutoff", cutoff, 0);
        if (swr_init(ctx) < 0) {
            swr_free(&ctx);
        }
    }
    ~Swr() override { swr_free(&ctx); }
    int64_t process(const void *in, int32_t frames, void *out) override
    {
        const uint8_t *ip[1] = {static_cast<const uint8_t *>(in)};
        uint8_t *op[1] = {static_cast<uint8_t *>(out)};
        return ctx == nullptr ? 0 : std::max(0, swr_convert(ctx, op, kOutRoom, ip, frames));
    }
};

std::vector<Entry> entries()
{
    std::vector<Entry> v;
    for (int p = 0; p < kPresets; ++p) {
        v.push_back({std::string("zuresample ") + kPresetNames[p], p,
                     [p](const Job &j) { return std::make_unique<Zu>(j, p); }});
    }
    auto peer = [&](std::string name, Maker m) { v.push_back({std::move(name), -1, std::move(m)}); };
    for (auto [name, recipe] :
         {std::pair{"low", SOXR_LQ}, {"medium", SOXR_MQ}, {"high", SOXR_HQ}, {"very high", SOXR_VHQ}}) {
        const unsigned long r = recipe;
        peer(std::string("soxr ") + name, [r](const Job &j) { return std::make_unique<Soxr>(j, r, 0, 0); });
    }
    // soxr set to each preset's edge and stopband: passband_end is its 0 dB
    // point, a little inside the -0.1 dB one; precision in bits of stopband.
    struct Tuned {
        const char *name;
        unsigned long recipe;
        double passband_end, precision;
    };
    for (const Tuned t : {Tuned{"soxr passband 0.82, 16 bits", SOXR_LQ, 0.82, 16},
                          Tuned{"soxr passband 0.91, 20 bits", SOXR_MQ, 0.91, 20},
                          Tuned{"soxr passband 0.955, 22 bits", SOXR_HQ, 0.955, 22},
                          Tuned{"soxr passband 0.975, 25 bits", SOXR_VHQ, 0.975, 25}}) {
        peer(t.name,
             [t](const Job &j) { return std::make_unique<Soxr>(j, t.recipe, t.passband_end, t.precision); });
    }
    for (auto [name, c] : {std::pair{"libsamplerate sinc fastest", SRC_SINC_FASTEST},
                           {"libsamplerate sinc medium", SRC_SINC_MEDIUM_QUALITY},
                           {"libsamplerate sinc best", SRC_SINC_BEST_QUALITY}}) {
        const int k = c;
        peer(name, [k](const Job &j) { return std::make_unique<Src>(j, k); });
    }
    for (int q : {3, 5, 7, 9, 10}) {
        peer("speexdsp q" + std::to_string(q), [q](const Job &j) { return std::make_unique<Speex>(j, q); });
    }
    for (auto [fs, cutoff] : {std::pair{32, 0.97}, {64, 0.97}, {128, 0.985}}) {
        const int f = fs;
        const double c = cutoff;
        char name[64];
        std::snprintf(name, sizeof name, "swresample %d taps, cutoff %.3f", f, c);
        peer(name, [f, c](const Job &j) { return std::make_unique<Swr>(j, f, c); });
    }
    return v;
}

// ---- quality ---------------------------------------------------------------------

constexpr int32_t kSpan = 16384;  // output frames analysed
constexpr double kAmp = 0.5;
constexpr int32_t kLobe = 10;  // main-lobe half width of the analysis window, bins

struct Quality {
    double edge = 0;
    double stop[kPresets] = {};  // outside the transition band of each preset's edge
};

// Runs the tones (one per channel, at most kMaxChannels) and returns the
// last kSpan output frames of each once the start-up is past: input goes on
// until that many have come out (some peers give their output in chunks of
// thousands of frames).
std::vector<std::vector<double>> run_tones(const Entry &e, const Pair &p, const std::vector<double> &hz)
{
    const Job j{p, kMaxChannels, true, 0};
    auto conv = e.make(j);
    const int32_t settle = static_cast<int32_t>(400 * std::max(1.0, static_cast<double>(p.out) / p.in)) + 2048;
    const auto most_in = static_cast<int64_t>(20.0 * (kSpan + settle) * p.in / p.out);
    std::vector<float> in(static_cast<size_t>(kBlock) * kMaxChannels);
    std::vector<float> out(static_cast<size_t>(kOutRoom) * kMaxChannels);
    std::vector<std::vector<double>> y(hz.size());
    for (int64_t t0 = 0; t0 < most_in && y[0].size() < static_cast<size_t>(kSpan + settle); t0 += kBlock) {
        for (int32_t i = 0; i < kBlock; ++i) {
            for (int32_t c = 0; c < kMaxChannels; ++c) {
                const double f = c < static_cast<int32_t>(hz.size()) ? hz[static_cast<size_t>(c)] : 0;
                in[static_cast<size_t>(i * kMaxChannels + c)] = static_cast<float>(
                    kAmp * std::sin(2 * M_PI * f * static_cast<double>(t0 + i) / p.in));
            }
        }
        const int64_t n = conv->process(in.data(), kBlock, out.data());
        for (size_t c = 0; c < hz.size(); ++c) {
            for (int64_t i = 0; i < n; ++i) {
                y[c].push_back(out[static_cast<size_t>(i) * kMaxChannels + c]);
            }
        }
    }
    for (auto &v : y) {
        v.resize(std::max<size_t>(v.size(), kSpan));
        v.erase(v.begin(), v.end() - kSpan);
    }
    return y;
}

// Amplitude of the sine at `cycles` per frame (least squares with an offset).
double fit_amplitude(const std::vector<double> &y, double cycles)
{
    double a[3][4] = {};
    for (size_t n = 0; n < y.size(); ++n) {
        const double b[3] = {std::cos(2 * M_PI * cycles * static_cast<double>(n)),
                             std::sin(2 * M_PI * cycles * static_cast<double>(n)), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                a[r][c] += b[r] * b[c];
            }
            a[r][3] += b[r] * y[n];
        }
    }
    double x[3];
    solve_normal3(a, x);
    return std::hypot(x[0], x[1]);
}

struct Spectrum {
    std::vector<double> window;
    double window_sum = 0;
    double *in;
    fftw_complex *out;
    fftw_plan plan;
    Spectrum() : window(kSpan)
    {
        const double beta = 26.0;
        for (int32_t i = 0; i < kSpan; ++i) {
            const double r = 2.0 * i / (kSpan - 1) - 1.0;
            window[static_cast<size_t>(i)] = std::cyl_bessel_i(0.0, beta * std::sqrt(1 - r * r)) /
                                             std::cyl_bessel_i(0.0, beta);
            window_sum += window[static_cast<size_t>(i)];
        }
        in = fftw_alloc_real(kSpan);
        out = fftw_alloc_complex(kSpan / 2 + 1);
        plan = fftw_plan_dft_r2c_1d(kSpan, in, out, FFTW_ESTIMATE);
    }
    ~Spectrum()
    {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
    // Magnitudes as amplitudes of the bins 0 .. kSpan / 2.
    std::vector<double> of(const std::vector<double> &y)
    {
        for (int32_t i = 0; i < kSpan; ++i) {
            in[i] = y[static_cast<size_t>(i)] * window[static_cast<size_t>(i)];
        }
        fftw_execute(plan);
        std::vector<double> m(kSpan / 2 + 1);
        for (size_t k = 0; k < m.size(); ++k) {
            m[k] = 2 * std::hypot(out[k][0], out[k][1]) / window_sum;
        }
        return m;
    }
};

double db(double v) { return 20 * std::log10(std::max(v, 1e-15)); }

Quality measure(const Entry &e, const Pair &p, Spectrum &spectrum)
{
    const double low_nyq = std::min(p.in, p.out) / 2.0;
    std::vector<double> sweep;
    for (int i = 0; i < 98; ++i) {
        sweep.push_back((0.01 + 0.98 * i / 97) * p.in / 2);
    }
    for (int i = 0; i < 61; ++i) {
        sweep.push_back((0.70 + 0.30 * i / 60) * low_nyq);
    }
    for (auto &f : sweep) {
        f = std::round(f * 1000) / 1000;
    }
    std::sort(sweep.begin(), sweep.end());
    sweep.erase(std::unique(sweep.begin(), sweep.end()), sweep.end());
    sweep.erase(std::remove_if(sweep.begin(), sweep.end(), [&](double f) { return f >= 0.995 * p.in / 2; }),
                sweep.end());
    const double bin_hz = static_cast<double>(p.out) / kSpan;
    Quality q;
    double worst[kPresets];
    std::fill(worst, worst + kPresets, -300.0);
    double first_below = 1e300;
    for (size_t i = 0; i < sweep.size(); i += kMaxChannels) {
        const std::vector<double> hz(sweep.begin() + static_cast<std::ptrdiff_t>(i),
                                     sweep.begin() +
                                         static_cast<std::ptrdiff_t>(std::min(sweep.size(), i + kMaxChannels)));
        const auto ys = run_tones(e, p, hz);
        for (size_t t = 0; t < hz.size(); ++t) {
            const bool in_band = hz[t] < p.out / 2.0;
            if (in_band && db(fit_amplitude(ys[t], hz[t] / p.out) / kAmp) < -0.1) {
                first_below = std::min(first_below, hz[t]);
            }
            const auto mag = spectrum.of(ys[t]);
            for (size_t k = 0; k < mag.size(); ++k) {
                const double fk = static_cast<double>(k) * bin_hz;
                if (in_band && std::abs(fk - hz[t]) <= kLobe * bin_hz) {
                    continue;
                }
                for (int s = 0; s < kPresets; ++s) {
                    const double edge = kPresetEdges[s];
                    if (fk <= edge * low_nyq || fk >= (2 - edge) * low_nyq) {
                        worst[s] = std::max(worst[s], db(mag[k] / kAmp));
                    }
                }
            }
        }
    }
    double edge = 0;
    for (const double f : sweep) {
        if (f < first_below) {
            edge = f;
        }
    }
    q.edge = std::min(edge / low_nyq, 1.0);
    for (int s = 0; s < kPresets; ++s) {
        q.stop[s] = -worst[s];
    }
    return q;
}

// Whether a peer's measured figures meet a preset's on a pair (the stopband
// within 1 dB: the sweeps are the same, the spectra not quite).
bool meets(const Quality &peer, const Quality &preset, int p)
{
    return peer.edge >= preset.edge - 1e-9 && peer.stop[p] >= preset.stop[p] - 1.0;
}

// ---- timing ----------------------------------------------------------------------

using Clock = std::chrono::steady_clock;
constexpr double kRunSeconds = 0.03;

struct Timed {
    std::unique_ptr<Converter> conv;
    std::vector<double> rates;  // output frames per second
};

// Blocks until kRunSeconds have passed: some peers give their output in
// bursts many blocks apart, which a fixed count of blocks can miss.
double run_once(Timed &t, const void *in, void *out)
{
    int64_t frames = 0;
    const auto t0 = Clock::now();
    double s = 0;
    for (int b = 0; b < 2 || s < kRunSeconds; ++b) {
        frames += t.conv->process(in, kBlock, out);
        s = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    return static_cast<double>(frames) / s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Output frames per second of every entry on one job.
std::vector<double> time_job(const std::vector<Entry> &es, const Job &j, int rounds)
{
    const size_t n = static_cast<size_t>(kBlock) * j.channels;
    std::vector<int16_t> in16(n);
    std::vector<float> inf(n);
    uint32_t s = 12345;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        in16[i] = static_cast<int16_t>(static_cast<int32_t>(s) >> 18);  // -12 dBFS peaks
        inf[i] = static_cast<float>(in16[i]) / 32768.0f;
    }
    const void *in = j.f32 ? static_cast<const void *>(inf.data()) : in16.data();
    std::vector<float> out(static_cast<size_t>(kOutRoom) * j.channels);
    std::vector<Timed> ts;
    for (const Entry &e : es) {
        Timed t;
        t.conv = e.make(j);
        run_once(t, in, out.data());  // warm-up
        ts.push_back(std::move(t));
    }
    for (int r = 0; r < rounds; ++r) {
        for (Timed &t : ts) {
            t.rates.push_back(run_once(t, in, out.data()));
        }
    }
    std::vector<double> m;
    for (const Timed &t : ts) {
        m.push_back(median(t.rates));
    }
    return m;
}

std::string short_name(const std::string &n) { return n.rfind("zuresample ", 0) == 0 ? n.substr(11) : n; }

#if defined(__x86_64__)
// 32 x 32 -> 64-bit products per second on one core: twelve independent
// vpmuldq chains, enough to cover the latency at two per cycle.
[[gnu::target("avx2")]] double products_per_second()
{
    constexpr int kChains = 12;
    __m256i acc[kChains];
    for (int i = 0; i < kChains; ++i) {
        acc[i] = _mm256_set1_epi32(i + 1);
    }
    const __m256i k = _mm256_set1_epi32(3);
    constexpr int64_t kIters = 20'000'000;
    const auto t0 = Clock::now();
    for (int64_t n = 0; n < kIters; ++n) {
#pragma GCC unroll 12
        for (int i = 0; i < kChains; ++i) {
            acc[i] = _mm256_mul_epi32(acc[i], k);
        }
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    __m256i sum = acc[0];
    for (int i = 1; i < kChains; ++i) {
        sum = _mm256_xor_si256(sum, acc[i]);
    }
    volatile int sink = _mm256_extract_epi32(sum, 0);
    (void)sink;
    return 4.0 * kChains * kIters / s;
}
#endif

// Products per output frame and channel of a preset's exact-set path on a
// pair (its taps, and a steep fall's stages).
double exact_set_products(const Pair &p, int preset)
{
    zu::bl::Engine *e = zu::bl::create(p.in, p.out, 1, static_cast<zu::bl::Preset>(preset + 1), 0, false);
    const double products = zu::bl::products_per_output(e);
    zu::bl::destroy(e);
    return products;
}

double product_ceiling()
{
#if defined(__x86_64__)
    return products_per_second();
#else
    return 0;
#endif
}

void print_work(const std::vector<Pair> &pairs, double ceiling)
{
    if (ceiling > 0) {
        std::printf(
            "\n#### Work per output: products of the exact-set path per output frame and channel (the "
            "filter's taps and a steep fall's stages), and the frames/s at 1 channel that %.2f G products/s "
            "(this core's vpmuldq ceiling) allows\n\n| pair |",
            ceiling / 1e9);
    } else {
        std::printf(
            "\n#### Work per output: products of the exact-set path per output frame and channel\n\n| pair |");
    }
    for (const char *n : kPresetNames) {
        std::printf(" %s |", n);
    }
    std::printf("\n|---|---|---|---|---|\n");
    for (const Pair &p : pairs) {
        std::printf("| %d -> %d |", p.in, p.out);
        for (int k = 0; k < kPresets; ++k) {
            const double products = exact_set_products(p, k);
            std::printf(" %.0f: %.0f M |", products, ceiling / products / 1e6);
        }
        std::printf("\n");
    }
}

// Each preset's trimmed speed against its untrimmed one.
void print_bank(int rounds)
{
    std::vector<Entry> ours = entries();
    ours.resize(kPresets);
    std::printf("band-limited presets at +100 ppm against untrimmed (%d rounds, blocks of %d input frames)\n\n"
                "M output frames/s untrimmed / trimmed, and trimmed over untrimmed\n\n| pair | ch | format |",
                rounds, kBlock);
    for (const char *n : kPresetNames) {
        std::printf(" %s |", n);
    }
    std::printf("\n|---|---:|---|---|---|---|---|\n");
    for (const Pair &p : kPairs) {
        for (const int32_t ch : {1, 2, 8, 32}) {
            for (const bool f32 : {false, true}) {
                const auto plain = time_job(ours, Job{p, ch, f32, 0}, rounds);
                const auto trimmed = time_job(ours, Job{p, ch, f32, 100}, rounds);
                std::printf("| %d -> %d | %d | %s |", p.in, p.out, ch, f32 ? "f32" : "s16");
                for (size_t k = 0; k < plain.size(); ++k) {
                    std::printf(" %.2f / %.2f: %.2f |", plain[k] / 1e6, trimmed[k] / 1e6, trimmed[k] / plain[k]);
                }
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const bool full = argc > 1 && std::strcmp(argv[1], "full") == 0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // "readme": the detailed speed table to standard error, the rest (what
    // the README carries) to standard output.
    FILE *const detail = argc > 3 && std::strcmp(argv[3], "readme") == 0 ? stderr : stdout;
    if (argc > 1 && std::strcmp(argv[1], "bank") == 0) {
        print_bank(rounds);
        return 0;
    }
    const std::vector<Entry> es = entries();
    std::vector<Pair> pairs(std::begin(kPairs), std::end(kPairs));
    std::vector<int32_t> channel_counts = {1, 2, 8, 32};
    if (!full) {
        pairs = {{44100, 48000}, {44100, 30011}};
        channel_counts = {2, 8};
    }
    std::printf("band-limited presets against the peers (%s mode, %d rounds, blocks of %d input frames)\n",
                full ? "full" : "quick", rounds, kBlock);

    // Quality, measured once per pair on the float path, untrimmed.
    Spectrum spectrum;
    std::vector<std::vector<Quality>> quality(pairs.size());
    std::printf("\n#### Measured quality: -0.1 dB edge; stopband outside the transition band of 0.80 / 0.90 / "
                "0.95 / 0.97, dB\n\n| converter |");
    for (const Pair &p : pairs) {
        std::printf(" %d -> %d |", p.in, p.out);
    }
    std::printf("\n|---|");
    for (size_t i = 0; i < pairs.size(); ++i) {
        std::printf("---|");
    }
    std::printf("\n");
    for (size_t pi = 0; pi < pairs.size(); ++pi) {
        for (const Entry &e : es) {
            quality[pi].push_back(measure(e, pairs[pi], spectrum));
        }
    }
    for (size_t ei = 0; ei < es.size(); ++ei) {
        std::printf("| %s |", es[ei].name.c_str());
        for (size_t pi = 0; pi < pairs.size(); ++pi) {
            const Quality &q = quality[pi][ei];
            std::printf(" %.3f; %.0f / %.0f / %.0f / %.0f |", q.edge, q.stop[0], q.stop[1], q.stop[2], q.stop[3]);
        }
        std::printf("\n");
    }
    std::fflush(stdout);

    // Speed and the equal-quality ratios.
    std::fprintf(detail,
                 "\n#### Speed: M output frames/s of each preset, and its ratio to the fastest peer meeting its "
                 "measured edge and stopband (that peer's M frames/s)\n\n| pair | trim | ch | format |");
    for (const char *n : kPresetNames) {
        std::fprintf(detail, " %s |", n);
    }
    std::fprintf(detail, "\n|---|---|---:|---|---|---|---|---|\n");
    // The compact table: per row and format, each preset's ratio and the
    // peer it is set against, by its key.
    std::vector<std::string> compact;
    std::vector<std::string> reasons;  // per row: what 3x would need of the ceiling
    const double ceiling = product_ceiling();
    std::vector<std::vector<double>> taps(pairs.size());
    for (size_t pi = 0; pi < pairs.size(); ++pi) {
        for (int p = 0; p < kPresets; ++p) {
            taps[pi].push_back(exact_set_products(pairs[pi], p));
        }
    }
    std::vector<std::string> keys;  // peer names by key: a, b, ...
    auto key_of = [&](const std::string &name) {
        const auto it = std::find(keys.begin(), keys.end(), name);
        if (it == keys.end()) {
            keys.push_back(name);
            return static_cast<char>('a' + keys.size() - 1);
        }
        return static_cast<char>('a' + (it - keys.begin()));
    };
    for (size_t pi = 0; pi < pairs.size(); ++pi) {
        for (const int32_t trim : {0, 100}) {
            for (const int32_t ch : channel_counts) {
                char line[512];
                int len = std::snprintf(line, sizeof line, "| %d -> %d | %s | %d |", pairs[pi].in, pairs[pi].out,
                                        trim ? "+100 ppm" : "0", ch);
                char why[512];
                int why_len = std::snprintf(why, sizeof why, "| %d -> %d | %s | %d |", pairs[pi].in, pairs[pi].out,
                                            trim ? "+100 ppm" : "0", ch);
                for (const bool f32 : {false, true}) {
                    const Job j{pairs[pi], ch, f32, trim};
                    const auto speed = time_job(es, j, rounds);
                    std::fprintf(detail, "| %d -> %d | %s | %d | %s |", j.pair.in, j.pair.out,
                                 trim ? "+100 ppm" : "0", ch, f32 ? "f32" : "s16");
                    for (int p = 0; p < kPresets; ++p) {
                        double best = 0;
                        size_t best_i = 0;
                        for (size_t ei = 0; ei < es.size(); ++ei) {
                            if (es[ei].preset < 0 &&
                                meets(quality[pi][ei], quality[pi][static_cast<size_t>(p)], p) &&
                                speed[ei] > best) {
                                best = speed[ei];
                                best_i = ei;
                            }
                        }
                        const double ours = speed[static_cast<size_t>(p)];
                        if (best > 0) {
                            std::fprintf(detail, " %.2f: %.3g x (%s %.3g) |", ours / 1e6, ours / best,
                                         short_name(es[best_i].name).c_str(), best / 1e6);
                            len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), " %.2f %c |",
                                                 ours / best, key_of(es[best_i].name));
                            // Products per second: frames/s times taps times channels.
                            const double work = taps[pi][static_cast<size_t>(p)] * ch;
                            if (ceiling <= 0 || ours >= 3 * best) {
                                why_len += std::snprintf(why + why_len, sizeof why - static_cast<size_t>(why_len),
                                                         " - |");
                            } else {
                                why_len += std::snprintf(why + why_len, sizeof why - static_cast<size_t>(why_len),
                                                         " %.0f / %.0f |", 300 * best * work / ceiling,
                                                         100 * ours * work / ceiling);
                            }
                        } else {
                            std::fprintf(detail, " %.2f: no peer meets it |", ours / 1e6);
                            len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), " - |");
                            why_len += std::snprintf(why + why_len, sizeof why - static_cast<size_t>(why_len),
                                                     " - |");
                        }
                    }
                    std::fprintf(detail, "\n");
                    std::fflush(stdout);
                }
                compact.push_back(line);
                reasons.push_back(why);
            }
        }
    }
    std::printf("\n#### Each preset's speed over the fastest peer meeting its measured edge and stopband (the "
                "peer by key; -: none meets it)\n\n| pair | trim | ch | s16 low | s16 medium | s16 high | s16 "
                "very_high | f32 low | f32 medium | f32 high | f32 very_high |\n|---|---|---:|---:|---:|---:|---:|"
                "---:|---:|---:|---:|\n");
    for (const std::string &l : compact) {
        std::printf("%s\n", l.c_str());
    }
    std::printf("\nPeers: ");
    for (size_t i = 0; i < keys.size(); ++i) {
        std::printf("%s%c %s", i == 0 ? "" : "; ", static_cast<char>('a' + i), keys[i].c_str());
    }
    std::printf("\n");
    if (ceiling > 0) {
        std::printf(
            "\n#### Why a row is under 3x: the share of this core's product ceiling (%.2f G 32 x 32-bit "
            "products/s) that 3x the peer would need, and the share the preset uses, in %% (the exact-set path's "
            "products per output frame and channel times channels times frames/s, a trim's bank adding "
            "more; -: at 3x or no peer)\n\n| pair | trim | ch | "
            "s16 low | s16 medium | s16 high | s16 very_high | f32 low | f32 medium | f32 high | f32 "
            "very_high |\n|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
            ceiling / 1e9);
        for (const std::string &l : reasons) {
            std::printf("%s\n", l.c_str());
        }
    }
    print_work(pairs, ceiling);
    return 0;
}
