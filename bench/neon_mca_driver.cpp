// The cases of the ARM estimate (bench/neon_mca.py): each runs one kernel
// family on 2048-frame blocks of noise through the public calls, with the
// library's best kernel set or the scalar reference forced.
//   neon_mca_driver CASE scalar|best BLOCKS         prints the output frames
//   neon_mca_driver CASE scalar|best time           prints ns per output frame
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zu_isa.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"
#include "zu_stream.h"

namespace {

constexpr int32_t kBlock = 2048;

struct Case {
    const char *name;
    int32_t in, out, channels;
    int kind;  // 0 public call, 1 24-bit polyphase, 2 linear engine, 3 volume, 4 band-limited stream
};

const Case kCases[] = {
    {"A", 44100, 48000, 2, 0}, {"B", 8000, 16000, 1, 0},  {"C", 48000, 8000, 1, 0},
    {"D", 16000, 48000, 2, 0}, {"E", 48000, 44100, 2, 0}, {"F", 44100, 48000, 2, 1},
    {"G", 48000, 44100, 6, 2}, {"V", 48000, 48000, 2, 3}, {"H", 44100, 48000, 2, 4},
};

// Only the handle that the case's kind needs is created; the others stay null, and kind 3 needs
// none because the volume call works on in16 alone. The case is held by reference, so it must
// outlive the Runner, as the entries of kCases do.
struct Runner {
    const Case &c;
    RES_ResamplerState *rs = nullptr;
    RES_LinearSRC_State *lin = nullptr;
    zu_stream *st = nullptr;
    std::vector<int16_t> in16, out16;
    std::vector<int32_t> in32, out32;

    explicit Runner(const Case &cs) : c(cs)
    {
        const size_t n = static_cast<size_t>(kBlock) * c.channels;
        in16.resize(n);
        in32.resize(n);
        // Room for 8 output frames per input frame. The steepest rise in kCases is D at 3 : 1,
        // about 6144 frames from 2048, well inside the 16384 held here. block() passes the same
        // kBlock * 8 to the stream as its limit, so change both together.
        out16.resize(n * 8);
        out32.resize(n * 8);
        uint32_t s = 12345;
        for (size_t i = 0; i < n; ++i) {
            // A linear congruential generator that wraps modulo 2^32, with a fixed seed so that
            // each run gets the same noise. The 16-bit samples take the upper half because the low
            // bits of such a generator repeat quickly. Clearing the low byte leaves 24-bit samples
            // at the top of the 32-bit word.
            s = s * 1664525u + 1013904223u;
            in16[i] = static_cast<int16_t>(s >> 16);
            in32[i] = static_cast<int32_t>(s & 0xFFFFFF00u);
        }
        if (c.kind == 0) {
            rs = ZU_Resampler_Create(c.in, c.out, c.channels);
        } else if (c.kind == 1) {
            rs = RES_NEW_ResamplerCreate(c.in, c.out, c.channels, 24, 0);
        } else if (c.kind == 2) {
            RES_LinearSRC_Create(&lin, c.in, c.out, 16, c.channels);
        } else if (c.kind == 4) {
            zu_stream_config cfg;
            zu_stream_config_init(&cfg);
            cfg.in_rate = c.in;
            cfg.out_rate = c.out;
            cfg.channels = c.channels;
            cfg.quality = ZU_STREAM_QUALITY_MEDIUM;
            int32_t err = 0;
            st = zu_stream_create(&cfg, &err);
        }
    }

    // Feeds the same input block each time and overwrites the output, while the engine keeps its
    // state between calls. Returns the output frames, which main sums.
    int64_t block()
    {
        switch (c.kind) {
        case 0: return ZU_Resampler_Process(rs, in16.data(), kBlock, out16.data());
        case 1: return RES_NEW_ResamplerProcessFrame(rs, in32.data(), out32.data(), kBlock, c.in, c.out, 1);
        case 2: return RES_LinearSRC_ProcessFrame(lin, in16.data(), out16.data(), kBlock);
        case 3:
            // In place, block after block: the cost does not depend on the values.
            RES_Volume_ProcessFrame(in16.data(), kBlock, 16, c.channels, 23170);
            return kBlock;
        default: {
            int32_t used = 0, written = 0;
            zu_stream_process(st, in16.data(), kBlock, &used, out16.data(), kBlock * 8, &written);
            return written;
        }
        }
    }
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s CASE scalar|best BLOCKS|time\n", argv[0]);
        return 2;
    }
    const Case *c = nullptr;
    for (const Case &k : kCases) {
        if (std::strcmp(k.name, argv[1]) == 0) {
            c = &k;
        }
    }
    if (c == nullptr) {
        std::fprintf(stderr, "unknown case %s\n", argv[1]);
        return 2;
    }
    // Forced before the Runner creates its engine, so that creation and all blocks run under one
    // kernel set. Any other word leaves the library's own choice in place.
    if (std::strcmp(argv[2], "scalar") == 0) {
        zu::isa_force(zu::Isa::scalar);
    }
    Runner r(*c);
    if (std::strcmp(argv[3], "time") == 0) {
        double best = 1e30;
        for (int round = 0; round < 7; ++round) {
            int64_t frames = 0;
            const auto t0 = std::chrono::steady_clock::now();
            for (int b = 0; b < 2000; ++b) {
                frames += r.block();
            }
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // Keeps the fastest of seven rounds, since interruptions only add time. For case A a
            // round is 4,096,000 input frames, about 4,458,000 output frames; 8.9 ms for them
            // would give about 2.0 ns.
            best = s * 1e9 / static_cast<double>(frames) < best ? s * 1e9 / static_cast<double>(frames) : best;
        }
        std::printf("%.4f\n", best);
        return 0;
    }
    int64_t frames = 0;
    // An argument that is not a number reads as 0, so no block runs and 0 is printed.
    for (int b = 0; b < std::atoi(argv[3]); ++b) {
        frames += r.block();
    }
    std::printf("%lld\n", static_cast<long long>(frames));
    return 0;
}
