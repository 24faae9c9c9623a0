// Many independent converters of every engine on more threads than there are
// cores, all at once: each stream's output must equal the same stream
// converted alone.  The suite also runs this test under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include "host_alloc.h"
#include "random_stream.h"
#include "zu_handle_kind.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"
#include "zu_resampler2x.h"
#include "zu_stream.h"

namespace {

// Frames per channel in each stream. It must stay even, because the polyphase runs draw kFrames /
// 2 random counts and double them, and 2 * 6000 gives back 12000.
constexpr size_t kFrames = 12000;

// The job loop casts `i % Count` to this type, so the values must run from 0 without gaps and
// Count must stay last. A new engine also needs its case in run(); without one it yields an empty
// result, which the test rejects.
enum class Engine {
    PublicPolyphase,
    PublicIntRatioDown,
    PublicIntRatioUp,
    PublicLinear,
    IntRatioDirect,
    PolyphaseWideMono,
    PolyphaseWide16PlanarReconfig,
    Polyphase16Reconfig,
    LinearSpeed,
    LinearDown,
    StreamBandLimited,
    StreamBandLimitedOffGrid,
    Count
};

// The seed picks the samples, and seed + 1 the random block sizes where an engine uses them, so
// running the same job twice feeds identical input in identical blocks.
struct Job {
    Engine engine;
    uint32_t seed;
};

// Outputs are kept as raw bytes so that 16-bit and 32-bit engines share one result type and
// compare bit for bit. `n` counts elements of T, which means bytes when T is uint8_t.
template <typename T>
void append(std::vector<uint8_t> &out, const T *p, size_t n)
{
    const auto *b = reinterpret_cast<const uint8_t *>(p);
    out.insert(out.end(), b, b + n * sizeof(T));
}

std::vector<uint8_t> run_public(int32_t in, int32_t out, int32_t ch, uint32_t seed)
{
    RES_ResamplerState *h = ZU_Resampler_Create(in, out, ch);
    if (h == nullptr) {
        return {};
    }
    const auto x = zt::random_s16(kFrames * ch, seed);
    // The polyphase engine refuses odd counts, so blocks are drawn in units of two frames there:
    // up to 1024 units, or 2048 frames.
    const int32_t unit = zu::is_polyphase(*h) ? 2 : 1;
    std::vector<uint8_t> res;
    // Room for the longest block, rounded down and then padded by two frames: 44100 to 48000 gives
    // 2048 * 48000 / 44100 = 2229, plus 2 = 2231 frames. Multiplying before dividing keeps the
    // fraction.
    std::vector<int16_t> y(static_cast<size_t>(2048 * out / in + 2) * ch);
    size_t at = 0;
    for (int32_t n : zt::random_blocks(kFrames / unit, 0, 1024, seed + 1)) {
        n *= unit;
        const int32_t w = ZU_Resampler_Process(h, x.data() + at * ch, n, y.data());
        // A negative return is taken as no output; cast straight to size_t it would become an
        // enormous length.
        append(res, y.data(), static_cast<size_t>(std::max(w, 0)) * ch);
        at += static_cast<size_t>(n);
    }
    ZU_Resampler_Free(h);
    return res;
}

std::vector<uint8_t> run_int_ratio(uint32_t seed)
{
    RES_ResamplerState *h = RES_Resampler2X_Create(16000, 8000, 2, 2);
    const auto x = zt::random_s16(kFrames * 2, seed);
    std::vector<uint8_t> res;
    std::vector<int16_t> y(2 * 2048);
    size_t at = 0;
    for (int32_t n : zt::random_blocks(kFrames, 0, 2048, seed + 1)) {
        const int32_t w = RES_Resampler2X_Process(h, x.data() + at * 2, n, y.data());
        append(res, y.data(), static_cast<size_t>(w) * 2);
        at += static_cast<size_t>(n);
        // Flushes mid-stream whenever the position is a multiple of 8 frames. The position follows
        // from the seed alone, so the concurrent and the solitary run flush at the same places.
        if ((at & 7) == 0) {
            RES_Resample2X_Flush(h);
        }
    }
    RES_Resampler2X_Free(h);
    return res;
}

// A polyphase stream; `reconfig` moves it to another pair half way through.
std::vector<uint8_t> run_polyphase(int32_t in, int32_t out, int32_t ch, int32_t bits, int32_t wide,
                                   int32_t interleaved, bool reconfig, uint32_t seed)
{
    RES_ResamplerState *h = RES_NEW_ResamplerCreate(in, out, ch, bits, wide);
    const bool words = bits != 16;
    const auto x16 = zt::random_s16(kFrames * ch, seed);
    const auto x32 = zt::random_s32(kFrames * ch, seed);
    std::vector<uint8_t> res;
    // 32-bit elements give enough room and alignment for either output width; 16-bit results
    // simply fill less of the buffer.
    std::vector<int32_t> y(2 * 2048 * 6);
    std::vector<uint8_t> planar(2048 * 2 * 4);
    size_t at = 0;
    int32_t rin = in, rout = out;
    for (int32_t half : zt::random_blocks(kFrames / 2, 0, 1024, seed + 1)) {
        const int32_t n = 2 * half;
        // The rates go in with every call, so the change needs no call of its own. It takes effect
        // at the first block starting at frame 6000 or later; one starting at 5990 still runs
        // wholly at the old pair.
        if (reconfig && at >= kFrames / 2) {
            rin = 32000;
            rout = 48000;
        }
        const void *src = words ? static_cast<const void *>(x32.data() + at * ch)
                                : static_cast<const void *>(x16.data() + at * ch);
        if (ch == 2 && interleaved == 0) {
            // Planar: all channel-0 samples, then all channel-1 samples.
            const size_t sz = words ? 4 : 2;
            const auto *s = static_cast<const uint8_t *>(src);
            for (int32_t f = 0; f < n; ++f) {
                // With n = 4 and 16-bit samples, frame 1 has its channels at source bytes 4 and 6;
                // they go to bytes 2 and 10, the second channel starting at byte n * sz = 8.
                std::memcpy(&planar[static_cast<size_t>(f) * sz], s + 2 * static_cast<size_t>(f) * sz, sz);
                std::memcpy(&planar[static_cast<size_t>(n + f) * sz], s + (2 * static_cast<size_t>(f) + 1) * sz,
                            sz);
            }
            src = planar.data();
        }
        const int32_t w = RES_NEW_ResamplerProcessFrame(h, src, y.data(), n, rin, rout, interleaved);
        // Output samples take 2 bytes only for 16-bit data with `wide` 0. Setting `wide` makes
        // them 4 bytes although the input stays 16-bit, so 100 stereo frames are 400 or 800 bytes.
        const size_t bytes = static_cast<size_t>(std::max(w, 0)) * ch * (bits == 16 && wide == 0 ? 2 : 4);
        append(res, reinterpret_cast<const uint8_t *>(y.data()), bytes);
        at += static_cast<size_t>(n);
    }
    RES_NEW_ResamplerFree(h);
    return res;
}

std::vector<uint8_t> run_linear(int32_t in, int32_t out, int32_t ch, int32_t bits, bool speed, uint32_t seed)
{
    RES_LinearSRC_State *st = nullptr;
    RES_LinearSRC_Create(&st, in, out, bits, ch);
    const auto x16 = zt::random_s16(kFrames * ch, seed);
    const auto x32 = zt::random_s32(kFrames * ch, seed);
    std::vector<uint8_t> res;
    size_t at = 0;
    int32_t step = 0;
    for (int32_t n : zt::random_blocks(kFrames, 1, 3000, seed + 1)) {
        if (speed) {
            // Cycles through -80, -40, 0, 40 and 80, one value per block, so the stream keeps
            // moving between adjusted and nominal speed.
            RES_LinearSRC_SetSpeedAdjust(st, (step++ % 5 - 2) * 40);
        }
        // The bound must be asked for after the speed is set, since slowing down yields more
        // output: at 44100 to 48000, 1024 frames need room for 1115 at nominal speed but 1213 at
        // -80.
        std::vector<int32_t> y(size_t{RES_LinearSRC_GetMaxOutputNum(st, static_cast<uint32_t>(n))} * ch);
        const void *src = bits == 16 ? static_cast<const void *>(x16.data() + at * ch)
                                     : static_cast<const void *>(x32.data() + at * ch);
        const int32_t w = RES_LinearSRC_ProcessFrame(st, src, y.data(), n);
        // The volume routine on the result: it keeps no state either.
        RES_Volume_ProcessFrame(y.data(), w, bits, ch, static_cast<int16_t>(20000 - step));
        append(res, reinterpret_cast<const uint8_t *>(y.data()),
               static_cast<size_t>(w) * ch * (bits == 16 ? 2 : 4));
        at += static_cast<size_t>(n);
    }
    RES_LinearSRC_Destroy(st);
    return res;
}

// A stream of the band-limited engine in blocks of varied sizes; off its
// exact coefficient set, it makes each output's row itself.
std::vector<uint8_t> run_stream(int32_t in, int32_t out, int32_t ch, int32_t quality, uint32_t seed)
{
    zu_stream_config c;
    zu_stream_config_init(&c);
    c.in_rate = in;
    c.out_rate = out;
    c.channels = ch;
    c.quality = quality;
    c.mode = ZU_STREAM_ALIGNED;
    zu_stream *st = zu_stream_create(&c, nullptr);
    if (st == nullptr) {
        return {};
    }
    const auto x = zt::random_s16(kFrames * ch, seed);
    std::vector<uint8_t> res;
    std::vector<int16_t> y;
    size_t at = 0;
    int32_t n = 1;
    // Captures `y` by reference, so it reads the current buffer even after a resize has moved it.
    auto take = [&](int32_t written) { append(res, y.data(), static_cast<size_t>(written) * ch); };
    while (at < kFrames) {
        // Block sizes follow a fixed sequence independent of the seed: 8, 57, 400, 2801, 1602 and
        // so on, between 1 and 3001 and cut to what is left.
        n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(n * 7 % 3001 + 1), kFrames - at));
        y.resize(static_cast<size_t>(zu_stream_max_output(st, n)) * ch);
        int32_t used = 0;
        int32_t written = 0;
        zu_stream_process(st, x.data() + at * ch, n, &used, y.data(), static_cast<int32_t>(y.size()) / ch,
                          &written);
        take(written);
        // Advances by what was consumed, not by what was offered, so frames the engine did not
        // take are offered again.
        at += static_cast<size_t>(used);
    }
    y.resize(4096 * static_cast<size_t>(ch));
    int32_t written = 0;
    // A full buffer may mean more is waiting, so draining goes on until a call writes fewer than
    // 4096 frames.
    do {
        zu_stream_drain(st, y.data(), 4096, &written);
        take(written);
    } while (written == 4096);
    zu_stream_free(st);
    return res;
}

std::vector<uint8_t> run(const Job &job)
{
    switch (job.engine) {
    case Engine::PublicPolyphase: return run_public(44100, 48000, 2, job.seed);
    case Engine::PublicIntRatioDown: return run_public(48000, 8000, 1, job.seed);
    case Engine::PublicIntRatioUp: return run_public(8000, 16000, 2, job.seed);
    case Engine::PublicLinear: return run_public(48000, 44100, 2, job.seed);
    case Engine::IntRatioDirect: return run_int_ratio(job.seed);
    case Engine::PolyphaseWideMono: return run_polyphase(8000, 12000, 1, 24, 0, 1, false, job.seed);
    case Engine::PolyphaseWide16PlanarReconfig: return run_polyphase(44100, 48000, 2, 16, 1, 0, true, job.seed);
    case Engine::Polyphase16Reconfig: return run_polyphase(44100, 48000, 2, 16, 0, 1, true, job.seed);
    case Engine::LinearSpeed: return run_linear(44100, 48000, 10, 32, true, job.seed);
    case Engine::LinearDown: return run_linear(96000, 44100, 6, 16, false, job.seed);
    case Engine::StreamBandLimited: return run_stream(44100, 48000, 2, ZU_STREAM_QUALITY_HIGH, job.seed);
    case Engine::StreamBandLimitedOffGrid: return run_stream(44100, 47999, 1, ZU_STREAM_QUALITY_MEDIUM, job.seed);
    case Engine::Count: break;
    }
    return {};
}

unsigned thread_count()
{
    // hardware_concurrency() may return 0 when the count is unknown. One core then gives 4
    // threads, 8 cores give 24, and 16 or more give 48.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(3 * cores, 4u, 48u);
}

TEST(ManyStreams, EveryEngineOnMoreThreadsThanCoresMatchesItsStreamAlone)
{
    const int live = zt::alloc_live();
    const unsigned threads = thread_count();
    const size_t engines = static_cast<size_t>(Engine::Count);
    std::vector<Job> jobs;
    for (size_t i = 0; i < 2 * threads; ++i) {
        // Jobs that share an engine still differ in seed: jobs 0 and 12 both run PublicPolyphase,
        // with seeds 1000 and 1012.
        jobs.push_back({static_cast<Engine>(i % engines), static_cast<uint32_t>(1000 + i)});
    }
    // Together first, so that what the library makes on first use (the
    // kernel choice, the tables' layouts) is made under contention.
    std::vector<std::vector<uint8_t>> together(jobs.size());
    // Holds every thread until all have arrived. The count must equal the number of threads
    // started, or they would wait forever.
    std::latch start(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        // `t` is captured by value because the loop goes on changing it while the threads run.
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            // Thread t takes jobs t and t + threads. Each slot of `together` has a single writer
            // and the vector is never resized meanwhile, so no lock is needed; the joins come
            // before any slot is read.
            for (size_t i = t; i < jobs.size(); i += threads) {
                together[i] = run(jobs[i]);
            }
        });
    }
    for (std::thread &th : pool) {
        th.join();
    }
    std::vector<std::vector<uint8_t>> alone(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        alone[i] = run(jobs[i]);
        // Without this, an engine that failed to create in both runs would pass, as two empty
        // results compare equal.
        ASSERT_FALSE(alone[i].empty()) << "job " << i;
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_EQ(together[i], alone[i]) << "job " << i << " (engine " << static_cast<int>(jobs[i].engine) << ")";
    }
    EXPECT_EQ(zt::alloc_live(), live);
}

}  // namespace
