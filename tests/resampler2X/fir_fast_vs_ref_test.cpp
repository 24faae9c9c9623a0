// Every fast set of FIR kernels the machine offers against the reference
// kernels, bit for bit: two
// objects fed the same full-scale streams in the same blocks must give the
// same outputs, the same results and the same carried state (history and
// decimation phase) after every call, and the fast kernel must write nothing
// beyond the frames it reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host_alloc.h"
#include "kernel_sets.h"
#include "random_stream.h"
#include "res2x_kernels.h"

namespace {

struct Kernel {
    int32_t index;
    int32_t in_rate;
    int32_t out_rate;
    int32_t up;    // output frames per input frame, 0 for a decimator
    int32_t down;  // input frames per output frame, 0 for an interpolator
    const char *name;
};

constexpr Kernel kKernels[] = {
    {1, 8000, 16000, 2, 0, "1X2"}, {2, 16000, 8000, 0, 2, "2X1"}, {3, 8000, 32000, 4, 0, "1X4"},
    {4, 32000, 8000, 0, 4, "4X1"}, {5, 8000, 48000, 6, 0, "1X6"}, {6, 48000, 8000, 0, 6, "6X1"},
};

// Vector passes: SSE2 interpolators take 8 / C input frames; NEON ones 16, 8
// or 4 (mono, by 2, 4, 6) and half that in stereo.  SSE2 decimators take 8
// (mono) or 4 (stereo) outputs, NEON ones 4 or 2; a decimator pass needs its
// last window, padded to whole vectors (30 taps read as 32), inside the block.
struct BlockRow {
    const char *what;
    std::vector<int32_t> blocks;
};

std::vector<BlockRow> block_rows()
{
    std::vector<BlockRow> rows = {
        // Empty calls: nothing written, nothing carried.
        {"empty", {0, 0, 0}},
        // Single frames: scalar tails only, the decimation phase through every value.
        {"single frames", std::vector<int32_t>(37, 1)},
        // Below every vector width, odd and even, phases shifting each call.
        {"tiny", {2, 3, 2, 3, 0, 3, 2, 5, 1, 3}},
        // Around the stereo SSE2 interpolator pass (4) and the NEON ones (2, 4).
        {"around 4", {3, 4, 5, 4, 3, 5}},
        // Around the mono SSE2 interpolator pass (8), NEON by 4 (8).
        {"around 8", {7, 8, 9, 8, 7, 9}},
        // Around NEON mono by 2 (16) and the mono SSE2 by-2 decimator pass
        // (windows 0..14 plus one).
        {"around 16", {15, 16, 17, 16, 15, 17}},
        // Around the by-4 decimator passes: the 30-tap padding slack.
        {"around 30", {29, 30, 31, 30, 29, 31}},
        // Around the mono SSE2 by-6 decimator pass (43) and 48.
        {"around 43 and 48", {42, 43, 44, 47, 48, 49}},
        // Long odd and even blocks: vector bodies, tails of every length.
        {"odd and long", {1023, 1025, 511, 2047, 63, 65, 97}},
        // Full blocks around the limit, the grid starting at each phase.
        {"2047 and 2048", {2047, 2048, 1, 2048, 2047, 2048}},
        // Many short random blocks, zeros and single frames among them.
        {"random short", zt::random_blocks(3000, 0, 40, 11)},
        // Random blocks up to the limit.
        {"random long", zt::random_blocks(20000, 0, 2048, 12)},
    };
    return rows;
}

enum class Input { Random, AllMin, AllMax };

std::vector<int16_t> make_stream(Input kind, size_t samples, uint32_t seed)
{
    switch (kind) {
    case Input::AllMin: return std::vector<int16_t>(samples, INT16_MIN);
    case Input::AllMax: return std::vector<int16_t>(samples, INT16_MAX);
    case Input::Random: break;
    }
    return zt::random_s16(samples, seed);
}

const char *input_name(Input kind)
{
    switch (kind) {
    case Input::AllMin: return "all -32768";
    case Input::AllMax: return "all 32767";
    case Input::Random: break;
    }
    return "random";
}

constexpr int16_t kCanary = 0x5A5A;
constexpr int32_t kCanarySamples = 32;

// Output frames a call of n frames can write.
int32_t max_output(const Kernel &k, int32_t n)
{
    return k.up != 0 ? k.up * n : (n + k.down - 1) / k.down;
}

::testing::AssertionResult same_state(const RES_ResamplerState &fast, const RES_ResamplerState &ref)
{
    if (fast.s32Phase != ref.s32Phase) {
        return ::testing::AssertionFailure() << "phase " << fast.s32Phase << " vs " << ref.s32Phase;
    }
    if (fast.s32HistLen != ref.s32HistLen || fast.s32Taps != ref.s32Taps ||
        fast.s32Channels != ref.s32Channels || fast.s32ProcIndex != ref.s32ProcIndex) {
        return ::testing::AssertionFailure() << "record fields differ";
    }
    if (fast.ps16In - fast.ps16Buf != ref.ps16In - ref.ps16Buf) {
        return ::testing::AssertionFailure() << "input position differs";
    }
    if (std::memcmp(fast.ps16Buf, ref.ps16Buf, sizeof(int16_t) * static_cast<size_t>(ref.s32HistLen)) != 0) {
        return ::testing::AssertionFailure() << "history differs";
    }
    return ::testing::AssertionSuccess();
}

// Feeds `stream` in `blocks` to a fresh object per list and compares after
// every call.
::testing::AssertionResult fast_matches_ref(const zu::Res2xKernelSet &set, const Kernel &k, int32_t channels,
                                            const std::vector<int32_t> &blocks, const std::vector<int16_t> &stream)
{
    const RES_KernelFn fast_fn = (channels == 1 ? set.mono : set.stereo)[k.index];
    const RES_KernelFn ref_fn = (channels == 1 ? RES_resample_mono_proc_list : RES_resample_stero_proc_list)[k.index];
    RES_ResamplerState *fast = RES_Resampler2X_Create(k.in_rate, k.out_rate, k.index, channels);
    RES_ResamplerState *ref = RES_Resampler2X_Create(k.in_rate, k.out_rate, k.index, channels);
    if (fast == nullptr || ref == nullptr) {
        RES_Resampler2X_Free(fast);
        RES_Resampler2X_Free(ref);
        return ::testing::AssertionFailure() << "create failed";
    }
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    size_t pos = 0;
    for (size_t call = 0; call < blocks.size() && result; ++call) {
        const int32_t n = blocks[call];
        const size_t out_samples = static_cast<size_t>(max_output(k, n) * channels);
        std::vector<int16_t> out_fast(out_samples + kCanarySamples, kCanary);
        std::vector<int16_t> out_ref(out_samples + kCanarySamples, kCanary);
        const int16_t *in = stream.data() + pos;
        const int32_t got_fast = fast_fn(fast, in, n, out_fast.data());
        const int32_t got_ref = ref_fn(ref, in, n, out_ref.data());
        pos += static_cast<size_t>(n * channels);

        if (got_fast != got_ref) {
            result = ::testing::AssertionFailure() << "returns " << got_fast << " vs " << got_ref;
        } else if (out_fast != out_ref) {
            size_t i = 0;
            while (out_fast[i] == out_ref[i]) {
                ++i;
            }
            result = ::testing::AssertionFailure()
                     << "sample " << i << ": " << out_fast[i] << " vs " << out_ref[i];
        } else {
            for (size_t i = static_cast<size_t>(got_fast * channels); i < out_fast.size(); ++i) {
                if (out_fast[i] != kCanary) {
                    result = ::testing::AssertionFailure() << "wrote sample " << i << " beyond the result";
                    break;
                }
            }
        }
        if (result) {
            result = same_state(*fast, *ref);
        }
        if (!result) {
            result << " (call " << call << ", " << n << " frames)";
        }
    }
    RES_Resampler2X_Free(fast);
    RES_Resampler2X_Free(ref);
    return result;
}

struct Param {
    const Kernel *kernel;
    int32_t channels;
    zt::KernelSet set;
};

std::string name_of(const Param &p)
{
    return std::string(p.set.name) + (p.channels == 1 ? "Mono" : "Stereo") + p.kernel->name;
}

void PrintTo(const Param &p, std::ostream *os) { *os << name_of(p); }

class FirFastVsRef : public ::testing::TestWithParam<Param> {};

TEST_P(FirFastVsRef, BitExactOverBlockSequences)
{
    const Kernel &k = *GetParam().kernel;
    const int32_t channels = GetParam().channels;
    const zu::Res2xKernelSet &set = *zu::kRes2xKernelSets[static_cast<int>(GetParam().set.isa)];
    const int live = zt::alloc_live();
    uint32_t seed = 1000u * static_cast<uint32_t>(k.index) + static_cast<uint32_t>(channels);
    for (const BlockRow &row : block_rows()) {
        size_t frames = 0;
        for (int32_t n : row.blocks) {
            frames += static_cast<size_t>(n);
        }
        for (Input kind : {Input::Random, Input::AllMin, Input::AllMax}) {
            // One spare sample keeps the input pointer valid for empty rows:
            // kernels are only ever handed non-null pointers.
            const auto stream = make_stream(kind, frames * static_cast<size_t>(channels) + 1, ++seed);
            EXPECT_TRUE(fast_matches_ref(set, k, channels, row.blocks, stream))
                << row.what << ", " << input_name(kind);
        }
    }
    EXPECT_EQ(zt::alloc_live(), live);
}

std::vector<Param> all_params()
{
    std::vector<Param> v;
    for (const zt::KernelSet &set : zt::fast_sets(zu::kRes2xKernelSets)) {
        for (const Kernel &k : kKernels) {
            v.push_back({&k, 1, set});
            v.push_back({&k, 2, set});
        }
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(AllKernels, FirFastVsRef, ::testing::ValuesIn(all_params()),
                         [](const ::testing::TestParamInfo<Param> &info) { return name_of(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FirFastVsRef);

// Each fast set of the target holds its own twins in the filter slots and
// shares pass-through and the empty slots with the reference.
TEST(FirFastLists, EverySetOfTheTargetHoldsItsTwins)
{
    const zu::Res2xKernelSet &ref = *zu::kRes2xKernelSets[0];
    EXPECT_EQ(ref.mono, RES_resample_mono_proc_list);
    EXPECT_EQ(ref.stereo, RES_resample_stero_proc_list);
#if defined(__x86_64__) || defined(__arm__) || defined(__aarch64__)
    EXPECT_TRUE(zt::builds_fast_set(zu::kRes2xKernelSets));
#endif
    for (int s = 1; s < zu::kIsaCount; ++s) {
        const zu::Res2xKernelSet *set = zu::kRes2xKernelSets[s];
        if (set == nullptr) {
            continue;
        }
        for (int32_t i : {0, 7, 8}) {
            EXPECT_EQ(set->mono[i], ref.mono[i]) << i;
            EXPECT_EQ(set->stereo[i], ref.stereo[i]) << i;
        }
        for (int32_t i = 1; i <= 6; ++i) {
            EXPECT_NE(set->mono[i], ref.mono[i]) << i;
            EXPECT_NE(set->stereo[i], ref.stereo[i]) << i;
        }
    }
}

}  // namespace
