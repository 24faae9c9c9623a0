// The kernel layer as a host meets it: detection, the forcing hook, and the
// same streams through the public calls whichever set is in use (each
// engine's own tests prove every set bit for bit on its kernels).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "random_stream.h"
#include "zu_isa.h"
#include "zu_linear_src.h"
#include "zu_resampler.h"

namespace {

TEST(Isa, DetectsTheTargetsSets)
{
    EXPECT_TRUE(zu::isa_offered(zu::Isa::scalar));
#if defined(__x86_64__)
    EXPECT_TRUE(zu::isa_offered(zu::Isa::sse2));
    EXPECT_FALSE(zu::isa_offered(zu::Isa::neon));
    EXPECT_FALSE(zu::isa_force(zu::Isa::neon));
#elif defined(__aarch64__)
    EXPECT_TRUE(zu::isa_offered(zu::Isa::neon));
#endif
#if defined(__arm__) || defined(__aarch64__)
    EXPECT_FALSE(zu::isa_offered(zu::Isa::sse2));
    EXPECT_FALSE(zu::isa_force(zu::Isa::avx2));
#endif
    EXPECT_TRUE(zu::isa_offered(zu::isa_active()));
}

// Output of every public engine over the same seeded blocks, then the
// volume routine over it.
std::vector<int16_t> streams()
{
    struct Pair {
        int32_t in, out, ch;
    } const pairs[] = {{44100, 48000, 2}, {8000, 16000, 1},  {48000, 8000, 1}, {16000, 48000, 2},
                       {48000, 44100, 2}, {48000, 44100, 1}, {11025, 32000, 1}};
    std::vector<int16_t> all;
    uint32_t seed = 5;
    for (const Pair &p : pairs) {
        RES_ResamplerState *rs = ZU_Resampler_Create(p.in, p.out, p.ch);
        EXPECT_NE(rs, nullptr);
        for (int32_t n : {2048, 30, 2, 1000}) {
            const auto in = zt::random_s16(static_cast<size_t>(n) * p.ch, ++seed);
            std::vector<int16_t> out(static_cast<size_t>(n) * p.ch * 8);
            const int32_t got = ZU_Resampler_Process(rs, in.data(), n, out.data());
            out.resize(static_cast<size_t>(got > 0 ? got : 0) * p.ch);
            all.insert(all.end(), out.begin(), out.end());
        }
        ZU_Resampler_Free(rs);
    }
    RES_LinearSRC_State *st = nullptr;
    RES_LinearSRC_Create(&st, 48000, 44100, 16, 6);
    const auto in = zt::random_s16(2048 * 6, 99);
    std::vector<int16_t> out(4096 * 6);
    out.resize(static_cast<size_t>(RES_LinearSRC_ProcessFrame(st, in.data(), out.data(), 2048)) * 6);
    RES_LinearSRC_Destroy(st);
    all.insert(all.end(), out.begin(), out.end());
    RES_Volume_ProcessFrame(all.data(), static_cast<int32_t>(all.size()), 16, 1, 23456);
    return all;
}

TEST(Isa, EveryForcedSetGivesTheSameStreams)
{
    ASSERT_TRUE(zu::isa_force(zu::Isa::scalar));
    EXPECT_EQ(zu::isa_active(), zu::Isa::scalar);
    const std::vector<int16_t> ref = streams();
    for (int i = 1; i < zu::kIsaCount; ++i) {
        const auto isa = static_cast<zu::Isa>(i);
        if (!zu::isa_force(isa)) {
            continue;
        }
        SCOPED_TRACE(zu::isa_name(isa));
        EXPECT_EQ(zu::isa_active(), isa);
        // Twice: the first calls of a process give what the warm ones do.
        EXPECT_EQ(streams(), ref);
        EXPECT_EQ(streams(), ref);
    }
    zu::isa_force_best();
}

}  // namespace
