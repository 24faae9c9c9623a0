// Every SIMD set of polyphase loops the machine offers against the reference
// loops, bit for bit, through the whole processing path: two objects built
// alike, one driven by each loop table over the same blocks, must give the same output, the same
// return values and the same state (phase, rows, carry, buffer).  The input
// is full-scale random, all extremes, and blocks whose samples follow the
// signs of the coefficients of chosen outputs, which take the 16-tap sums
// past 2^31.  Also the coefficient bounds the SIMD loops rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "../resample_rom/rom_catalog.h"
#include "kernel_sets.h"
#include "poly_layout.h"
#include "poly_loops.h"
#include "poly_object.h"
#include "poly_process.h"
#include "random_stream.h"
#include "res_config_table.h"
#include "zu_resample_v2.h"

namespace {

// The sets of the target: the reference first, a set for each ISA the
// target builds, each a table of its own.
TEST(PolyFastTable, EverySetOfTheTargetIsItsOwn)
{
    const zu::PolyLoops &r = zu::kPolyLoopsRef;
    EXPECT_EQ(zu::kPolyLoopSets[0], &r);
#if defined(__x86_64__) || defined(__arm__) || defined(__aarch64__)
    EXPECT_TRUE(zt::builds_fast_set(zu::kPolyLoopSets));
#endif
    for (int i = 1; i < zu::kIsaCount; ++i) {
        const zu::PolyLoops *f = zu::kPolyLoopSets[i];
        if (f == nullptr) {
            continue;
        }
        for (int t = 0; t < 2; ++t) {
            EXPECT_NE(f->mono16[t], r.mono16[t]);
            EXPECT_NE(f->stereo16[t], r.stereo16[t]);
            EXPECT_NE(f->stereo_wide[t], r.stereo_wide[t]);
            for (int w = 0; w < 4; ++w) {
                EXPECT_NE(f->mono_wide[w][t], r.mono_wide[w][t]);
            }
        }
    }
    if (zt::fast_sets(zu::kPolyLoopSets).empty()) {
        GTEST_SKIP() << "this machine offers none of the target's fast sets";
    }
}

int32_t magnitude(const int16_t *row, int taps)
{
    int32_t m = 0;
    for (int k = 0; k < taps; ++k) {
        m += row[k] < 0 ? -row[k] : row[k];
    }
    return m;
}

// The SIMD loops sum each wing in int32 lanes (wrapping) and add the two wing
// sums exactly; that is exact as long as one wing's value fits in int32.
// Every product is at most 2^15 * |c| in magnitude, 16-bit (|x| <= 2^15) and
// wide (|floor(x * c / 2^16)| <= 2^15 * |c|) alike.
TEST(PolyFastTable, EveryRowKeepsOneWingInsideInt32)
{
    for (const auto &t : zt::kCoefTables) {
        SCOPED_TRACE(t.name);
        int32_t worst_row = 0;
        for (int p = 0; p < t.phases; ++p) {
            worst_row = std::max(worst_row, magnitude(t.data.data() + p * t.taps, t.taps));
        }
        EXPECT_LT(worst_row, 65536);
        EXPECT_LT(int64_t{worst_row} * 32768, int64_t{1} << 31);
        // -32768 never occurs, so no 16 x 16-bit product reaches 2^30 and a
        // pmaddwd pair never wraps.
        EXPECT_EQ(std::count(t.data.begin(), t.data.end(), int16_t{-32768}), 0);
    }
}

// The two wings of a phase (rows p and U - 1 - p): within int32 for the
// 8-tap tables, beyond it for the 16-tap ones, so a whole 16-tap sum must
// not be formed in int32.  The first output after a start pairs row 0 with
// row s32UpFactor - 1, which for the 1:1 configuration is row 0 itself: the
// 8-tap bound does not hold there, which is why the loops keep the wings apart.
TEST(PolyFastTable, TwoWingSumsOfTheTables)
{
    int32_t worst8 = 0;
    int32_t worst16 = 0;
    for (const auto &t : zt::kCoefTables) {
        for (int p = 0; p < t.phases; ++p) {
            const int32_t m = magnitude(t.data.data() + p * t.taps, t.taps) +
                              magnitude(t.data.data() + (t.phases - 1 - p) * t.taps, t.taps);
            (t.taps == 8 ? worst8 : worst16) = std::max(t.taps == 8 ? worst8 : worst16, m);
        }
    }
    EXPECT_EQ(worst8, 65381);
    EXPECT_LT(int64_t{worst8} * 32768 + 0x4000, int64_t{1} << 31);
    EXPECT_EQ(worst16, 68306);
    EXPECT_GT(int64_t{worst16} * 32767, int64_t{1} << 31);
    EXPECT_GT(int64_t{2} * magnitude(RES_res_48_48_good_filttab, 8) * 32767, int64_t{1} << 31);
}

struct Poly {
    RES_ResamplerState *p;
    Poly(int32_t in, int32_t out, int32_t ch, int32_t bits, int32_t wide)
        : p(RES_NEW_ResamplerCreate(in, out, ch, bits, wide))
    {
    }
    ~Poly() { RES_NEW_ResamplerFree(p); }
    Poly(const Poly &) = delete;
    Poly &operator=(const Poly &) = delete;
};

size_t buffer_samples(const RES_ResamplerState *s)
{
    return zu::poly_uses_wide_buffer(s)
               ? static_cast<size_t>(zu::kPolyWideBufWords)
               : static_cast<size_t>(2 * zu::kPolyMaxTaps * s->s32Channels + zu::kPolyInputRoom);
}

::testing::AssertionResult same_state(const RES_ResamplerState *a, const RES_ResamplerState *b)
{
    if (a->s32Phase != b->s32Phase || a->s32InOffset != b->s32InOffset || a->ps16CoefPhase != b->ps16CoefPhase ||
        a->ps16CoefMirror != b->ps16CoefMirror || a->ps16CoefTab != b->ps16CoefTab || a->s32Taps != b->s32Taps ||
        a->s32HistLen != b->s32HistLen || a->s32UpFactor != b->s32UpFactor) {
        return ::testing::AssertionFailure() << "phase " << a->s32Phase << "/" << b->s32Phase << ", carry "
                                             << a->s32InOffset << "/" << b->s32InOffset;
    }
    const size_t n = buffer_samples(a);
    const bool same = zu::poly_uses_wide_buffer(a)
                          ? a->ps32In - a->ps32Buf == b->ps32In - b->ps32Buf &&
                                std::memcmp(a->ps32Buf, b->ps32Buf, n * sizeof(int32_t)) == 0
                          : a->ps16In - a->ps16Buf == b->ps16In - b->ps16Buf &&
                                std::memcmp(a->ps16Buf, b->ps16Buf, n * sizeof(int16_t)) == 0;
    return same ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "buffers differ";
}

// One output the next block will produce: its read position in the block
// and its two rows.  Used only to build inputs that aim at chosen outputs.
struct Aim {
    int32_t r;
    const int16_t *left, *right;
};

std::vector<Aim> upcoming(const RES_ResamplerState *s, int32_t frames)
{
    const int32_t T = s->s32Taps;
    std::vector<Aim> v;
    const int16_t *left = s->ps16CoefPhase;
    const int16_t *right = s->ps16CoefMirror;
    uint32_t phase = static_cast<uint32_t>(s->s32Phase);
    for (int32_t r = -(T - 1) + s->s32InOffset / s->s32Channels; r < frames - (T - 1);) {
        v.push_back({r, left, right});
        const uint32_t w = s->pu32PhaseTab[phase];
        r += static_cast<int32_t>((w & 0xFFu) >> 1);
        right = s->ps16CoefTab + ((w >> 8) & 0xFFFu) * T;
        phase = w >> 20;
        left = s->ps16CoefTab + phase * T;
    }
    return v;
}

enum class Kind { random, below_top, at_top, extremes, signs };

// A block of n frames (channel-major when planar).  below_top, at_top:
// random with no word above 2^31 - 2^15 - 1 or 2^31 - 2^15, runs of that
// word included (the wide group loops split words below 2^31 - 2^15
// differently from larger ones); signs:
// extremes, then
// windows of non-overlapping outputs of the largest coefficient magnitude
// set to the signs of their coefficients, channel 1 and every second window
// with the opposite sign; returns the largest two-wing magnitude aimed at.
template <class Sample>
int32_t make_block(std::vector<Sample> &x, const RES_ResamplerState *s, int32_t n, int32_t interleaved, Kind kind,
                   uint32_t seed)
{
    constexpr Sample hi = std::numeric_limits<Sample>::max();
    constexpr Sample lo = std::numeric_limits<Sample>::min();
    const int32_t C = s->s32Channels;
    const size_t len = static_cast<size_t>(n) * C;
    if (kind == Kind::random) {
        if constexpr (sizeof(Sample) == 2) {
            x = zt::random_s16(len, seed);
        } else {
            x = zt::random_s32(len, seed);
        }
        return 0;
    }
    if (kind == Kind::below_top || kind == Kind::at_top) {
        const int32_t top = INT32_MAX - (kind == Kind::below_top ? 0x8000 : 0x7FFF);
        x = zt::random_with_extreme_runs<Sample>(len, seed, 37);
        for (auto &v : x) {
            v = static_cast<Sample>(std::min<int32_t>(v, top));
        }
        return 0;
    }
    std::mt19937 g(seed);
    x.resize(len);
    for (auto &v : x) {
        v = (g() & 1u) != 0 ? hi : lo;
    }
    if (kind != Kind::signs) {
        return 0;
    }
    const int32_t T = s->s32Taps;
    auto at = [&](int32_t frame, int32_t c) -> Sample & {
        return x[static_cast<size_t>(C == 2 && interleaved == 0 ? c * n + frame : frame * C + c)];
    };
    auto weight = [&](const Aim &a) { return magnitude(a.left, T) + magnitude(a.right, T); };
    std::vector<Aim> aims = upcoming(s, n);
    std::stable_sort(aims.begin(), aims.end(), [&](const Aim &a, const Aim &b) { return weight(a) > weight(b); });
    std::vector<int32_t> taken;  // read positions of the chosen windows
    int32_t best = 0;
    for (const Aim &a : aims) {
        if (a.r - T < 0 || a.r + T > n || taken.size() == 8) {
            continue;
        }
        if (std::any_of(taken.begin(), taken.end(), [&](int32_t r) { return std::abs(r - a.r) < 2 * T; })) {
            continue;
        }
        const bool up = taken.size() % 2 == 0;
        for (int32_t c = 0; c < C; ++c) {
            const bool pos = up == (c == 0);
            for (int k = 0; k < T; ++k) {
                at(a.r - 1 - k, c) = (a.left[k] >= 0) == pos ? hi : lo;
                at(a.r + k, c) = (a.right[k] >= 0) == pos ? hi : lo;
            }
        }
        taken.push_back(a.r);
        best = std::max(best, weight(a));
    }
    return best;
}

// Block lengths, each run with every kind of block in turn.
const struct Block {
    int32_t frames;
} kBlocks[] = {
    {0},     // no output: nothing may change
    {2},     // shorter than either history: outputs read mostly history
    {6},     // odd multiple of 2, still inside one 8-tap history
    {16},    // replaces the whole 8-tap history at once
    {18},    // odd multiple of 2 just past it
    {30},    // just short of the 16-tap history
    {32},    // replaces the whole 16-tap history
    {2046},  // odd multiple of 2 near the limit
    {2048},  // the largest block
    {34},    // odd multiple of 2 past the 16-tap history
    {254},   // odd multiple of 2
    {1000},
};

struct Config {
    int32_t in, out;        // created with these rates
    int32_t re_in, re_out;  // then reconfigured to these, unless 0
    int32_t taps, phases;   // what the object then runs
    bool past_2_31;         // aimed blocks take some sum past 2^31
} const kConfigs[] = {
    {44100, 48000, 0, 0, 8, 160, false},          // quartered rates
    {8000, 11025, 0, 0, 8, 441, false},           //
    {11025, 32000, 0, 0, 8, 1280, false},         // the largest table
    {8000, 12000, 0, 0, 16, 3, true},             //
    {8000, 16000, 0, 0, 16, 2, false},            // two-wing sums below 65536
    {16000, 48000, 0, 0, 16, 3, true},            // 3:1
    {12000, 32000, 0, 0, 16, 8, true},            //
    {176400, 192000, 0, 0, 16, 160, true},        //
    {128000, 176400, 0, 0, 16, 441, true},        // the largest two-wing sums (quartered rates)
    {44100, 48000, 44100, 48000, 8, 160, false},  // the 44.1-48 table only reconfiguration selects
    {8000, 12000, 32000, 48000, 8, 3, false},     // 16 to 8 taps in the same buffer
    {44100, 48000, 48000, 48000, 8, 1, false},    // the 1:1 table: one phase, 64 rows
    {8000, 16000, 48000, 48000, 8, 1, false},     // 1:1 from a 16-tap configuration
};

struct Form {
    int32_t bits, wide;
} const kForms[] = {{16, 0}, {16, 1}, {18, 0}, {20, 0}, {24, 0}};

// lent: where the loops are a lent set, the room lent to them, filled with
// a pattern before every call (what a room holds means nothing to the next).
template <class Sample, class Out>
void compare_stream(const zu::PolyLoops &loops, const Config &cfg, int32_t C, const Form &form,
                    int32_t interleaved, zu::PolyRoom *lent = nullptr)
{
    Poly ref(cfg.in, cfg.out, C, form.bits, form.wide);
    Poly fast(cfg.in, cfg.out, C, form.bits, form.wide);
    ASSERT_EQ(ref.p->bLinear, 0);
    if (cfg.re_in != 0) {
        ASSERT_EQ(RES_ResampleConfig(ref.p, cfg.re_in, cfg.re_out), 0);
        ASSERT_EQ(RES_ResampleConfig(fast.p, cfg.re_in, cfg.re_out), 0);
    }
    ASSERT_EQ(ref.p->s32Taps, cfg.taps);
    ASSERT_EQ(ref.p->s32UpFactor, cfg.phases);
    constexpr Out kCanary = static_cast<Out>(0x5A5A5A5A);
    constexpr size_t kTail = 16;
    std::vector<Sample> x;
    int32_t aimed = 0;
    uint32_t seed = static_cast<uint32_t>(cfg.in * 7 + cfg.re_out + C * 131 + form.bits * 3 + form.wide);
    for (Kind kind : {Kind::random, Kind::below_top, Kind::at_top, Kind::extremes, Kind::signs}) {
        for (const Block &b : kBlocks) {
            SCOPED_TRACE(::testing::Message() << "block " << b.frames << " kind " << static_cast<int>(kind));
            aimed = std::max(aimed, make_block(x, ref.p, b.frames, interleaved, kind, ++seed));
            const int32_t bound = RES_NEW_ResamplerGetMaxOutputNum(ref.p, b.frames);
            ASSERT_GE(bound, 0);
            const size_t room = static_cast<size_t>(bound) * C;
            std::vector<Out> y_ref(room + kTail, kCanary), y_fast(room + kTail, kCanary);
            const Sample none{};
            const Sample *in = x.empty() ? &none : x.data();
            const int32_t n_ref = zu::poly_process(zu::kPolyLoopsRef, ref.p, in, y_ref.data(), b.frames,
                                                   ref.p->s32InRate, ref.p->s32OutRate, interleaved);
            int32_t n_fast = 0;
            if (lent != nullptr) {
                std::memset(lent, static_cast<int>(seed & 0xFF), sizeof *lent);
                n_fast = zu::poly_process_in_room(loops, *lent, fast.p, in, y_fast.data(), b.frames,
                                                  fast.p->s32InRate, fast.p->s32OutRate, interleaved);
            } else {
                n_fast = zu::poly_process(loops, fast.p, in, y_fast.data(), b.frames, fast.p->s32InRate,
                                          fast.p->s32OutRate, interleaved);
            }
            ASSERT_EQ(n_fast, n_ref);
            ASSERT_GE(n_ref, 0);
            ASSERT_LE(n_ref, bound);
            ASSERT_EQ(y_fast, y_ref);
            ASSERT_TRUE(std::all_of(y_fast.begin() + static_cast<long>(n_fast) * C, y_fast.end(),
                                    [&](Out v) { return v == kCanary; }));
            ASSERT_TRUE(same_state(fast.p, ref.p));
        }
    }
    // An aimed output's sum is at least 32767 times its two-wing magnitude.
    EXPECT_EQ(int64_t{aimed} * 32767 > int64_t{1} << 31, cfg.past_2_31) << "aimed magnitude " << aimed;
}

TEST(PolyFastVsRef, EveryConfigurationChannelCountAndOutputForm)
{
    for (const zt::KernelSet &set : zt::fast_sets(zu::kPolyLoopSets)) {
        SCOPED_TRACE(set.name);
        const zu::PolyLoops &loops = *zu::kPolyLoopSets[static_cast<int>(set.isa)];
        for (const Config &cfg : kConfigs) {
            for (int32_t C : {1, 2}) {
                for (const Form &form : kForms) {
                    for (int32_t interleaved : {1, 0}) {
                        if (C == 1 && interleaved == 0) {
                            continue;
                        }
                        SCOPED_TRACE(::testing::Message()
                                     << cfg.in << "->" << cfg.out << " then " << cfg.re_in << "->" << cfg.re_out
                                     << " C" << C << " bits " << form.bits << " wide " << form.wide
                                     << " interleaved " << interleaved);
                        if (form.bits == 16 && form.wide == 0) {
                            compare_stream<int16_t, int16_t>(loops, cfg, C, form, interleaved);
                        } else if (form.bits == 16) {
                            compare_stream<int16_t, int32_t>(loops, cfg, C, form, interleaved);
                        } else {
                            compare_stream<int32_t, int32_t>(loops, cfg, C, form, interleaved);
                        }
                    }
                }
            }
        }
    }
}

// The lent sets (the stream's): the same bits as the reference, whatever
// the lent room held before the call.
TEST(PolyFastVsRef, LentSetsInARoomOfAnyContent)
{
    EXPECT_EQ(zu::kPolyLoopSetsLent[0], &zu::kPolyLoopsRef);
    zu::PolyRoom room;
    for (const zt::KernelSet &set : zt::fast_sets(zu::kPolyLoopSetsLent)) {
        SCOPED_TRACE(set.name);
        const zu::PolyLoops &loops = *zu::kPolyLoopSetsLent[static_cast<int>(set.isa)];
        for (const Config &cfg : kConfigs) {
            for (int32_t C : {1, 2}) {
                SCOPED_TRACE(::testing::Message() << cfg.in << "->" << cfg.out << " then " << cfg.re_in << "->"
                                                  << cfg.re_out << " C" << C);
                compare_stream<int16_t, int16_t>(loops, cfg, C, kForms[0], 1, &room);
                compare_stream<int16_t, int32_t>(loops, cfg, C, kForms[1], 1, &room);
                compare_stream<int32_t, int32_t>(loops, cfg, C, kForms[3], 1, &room);
                compare_stream<int32_t, int32_t>(loops, cfg, C, kForms[4], 1, &room);
            }
        }
    }
}

// The first output of the 1:1 configuration pairs row 0 with itself, a
// two-wing magnitude of 66848: history that follows the signs of row 0
// takes an 8-tap sum past 2^31.  Both tables saturate it alike.
template <class Sample, class Out>
void one_to_one_first_output(const zu::PolyLoops &loops, int32_t C, const Form &form)
{
    constexpr Sample hi = std::numeric_limits<Sample>::max();
    constexpr Sample lo = std::numeric_limits<Sample>::min();
    Poly ref(44100, 48000, C, form.bits, form.wide);
    Poly fast(44100, 48000, C, form.bits, form.wide);
    // Frames -16 .. -1 become the history; after the switch the first output
    // reads frames -8 .. -15 with the left wing and -7 .. 0 with the right
    // wing, both on row 0.  Channel 1 takes the opposite signs.
    const int16_t *row0 = RES_res_48_48_good_filttab;
    std::vector<Sample> x(static_cast<size_t>(18 * C), Sample{0});
    auto at = [&](int32_t frame, int32_t c) -> Sample & { return x[static_cast<size_t>((frame + 16) * C + c)]; };
    for (int32_t c = 0; c < C; ++c) {
        for (int k = 0; k < 8; ++k) {
            at(-8 - k, c) = (row0[k] >= 0) == (c == 0) ? hi : lo;
            at(-7 + k, c) = (row0[k] >= 0) == (c == 0) ? hi : lo;
        }
    }
    std::vector<Out> y_ref(64), y_fast(64);
    ASSERT_GE(zu::poly_process(zu::kPolyLoopsRef, ref.p, x.data(), y_ref.data(), 16, 44100, 48000, 1), 0);
    ASSERT_GE(zu::poly_process(loops, fast.p, x.data(), y_fast.data(), 16, 44100, 48000, 1), 0);
    const Sample *next = x.data() + 16 * C;  // frames 0 and 1, with the switch to 48000 -> 48000
    const int32_t n_ref = zu::poly_process(zu::kPolyLoopsRef, ref.p, next, y_ref.data(), 2, 48000, 48000, 1);
    const int32_t n_fast = zu::poly_process(loops, fast.p, next, y_fast.data(), 2, 48000, 48000, 1);
    ASSERT_EQ(ref.p->s32UpFactor, 1);
    ASSERT_EQ(n_fast, n_ref);
    ASSERT_GT(n_ref, 0);
    EXPECT_EQ(y_fast, y_ref);
    EXPECT_TRUE(same_state(fast.p, ref.p));
    // The positive limit of the form (channel 1 the negative one), not a
    // wrapped value.
    if constexpr (sizeof(Out) == 2) {
        EXPECT_EQ(y_ref[0], 32767);
        if (C == 2) {
            EXPECT_EQ(y_ref[1], -32768);
        }
    } else if (C == 2) {
        EXPECT_EQ(y_ref[0], 0x7FFFFF00);
        EXPECT_EQ(y_ref[1], INT32_MIN);
    } else {
        EXPECT_EQ(y_ref[0], (1 << (form.bits - 1)) - 1);
    }
}

// Every table the engine can select has its group layout (AVX2, NEON):
// exact sums split to fit, in the constant data.
TEST(PolyFastTable, EveryConfigurationHasItsGroups)
{
    const auto has_groups = [](const RES_ResamplerState *st) {
        return zu::poly_layout_of(st->ps16CoefTab, st->pu32PhaseTab, st->s32Taps) != nullptr;
    };
    for (const Config &cfg : kConfigs) {
        Poly p(cfg.in, cfg.out, 1, 16, 0);
        if (cfg.re_in != 0) {
            ASSERT_EQ(RES_ResampleConfig(p.p, cfg.re_in, cfg.re_out), 0);
        }
        EXPECT_TRUE(has_groups(p.p)) << cfg.in << "->" << cfg.out << " then " << cfg.re_out;
    }
    for (const auto &row : RES_resampler_info) {
        Poly p(44100, 48000, 1, 16, 0);
        ASSERT_EQ(RES_ResampleConfig(p.p, row.s32InRate, row.s32OutRate), 0);
        if (p.p->ps16CoefTab == row.ps16CoefTab) {
            EXPECT_TRUE(has_groups(p.p)) << row.s32InRate << "->" << row.s32OutRate;
        }
    }
}

// The wide stereo groups stage a block in chunks, each in the rounded split
// unless one of its words is at least 2^31 - 2^15; a chunk goes on from the
// pairs its predecessor staged, so one large word after small ones makes
// the loop stage the pairs it carried again in the plain split.  One such
// word at chosen frames of a block of small words, for every configuration:
// the block's first frame, inside the first chunks, at the end.
TEST(PolyFastVsRef, OneLargeWordAnywhereInAWideStereoBlock)
{
    constexpr int32_t kFrames = 2048;
    for (const zt::KernelSet &set : zt::fast_sets(zu::kPolyLoopSets)) {
        SCOPED_TRACE(set.name);
        const zu::PolyLoops &loops = *zu::kPolyLoopSets[static_cast<int>(set.isa)];
        for (const Config &cfg : kConfigs) {
            for (int32_t at : {0, 1, 17, 40, 63, 100, 513, 2000, 2047}) {
                SCOPED_TRACE(::testing::Message() << cfg.in << "->" << cfg.out << " large word at " << at);
                Poly ref(cfg.in, cfg.out, 2, 24, 0);
                Poly fast(cfg.in, cfg.out, 2, 24, 0);
                if (cfg.re_in != 0) {
                    ASSERT_EQ(RES_ResampleConfig(ref.p, cfg.re_in, cfg.re_out), 0);
                    ASSERT_EQ(RES_ResampleConfig(fast.p, cfg.re_in, cfg.re_out), 0);
                }
                std::vector<int32_t> x = zt::random_s32(2 * kFrames, static_cast<uint32_t>(at + cfg.out));
                for (int32_t &v : x) {
                    v /= 4;
                }
                x[static_cast<size_t>(2 * at + at % 2)] = INT32_MAX - 0x7FFF + at % 3;
                const int32_t bound = RES_NEW_ResamplerGetMaxOutputNum(ref.p, kFrames);
                ASSERT_GT(bound, 0);
                std::vector<int32_t> y_ref(static_cast<size_t>(bound) * 2), y_fast(y_ref.size());
                for (int pass = 0; pass < 2; ++pass) {  // the second block starts with the first's history
                    const int32_t n_ref = zu::poly_process(zu::kPolyLoopsRef, ref.p, x.data(), y_ref.data(),
                                                           kFrames, ref.p->s32InRate, ref.p->s32OutRate, 1);
                    const int32_t n_fast = zu::poly_process(loops, fast.p, x.data(), y_fast.data(), kFrames,
                                                            fast.p->s32InRate, fast.p->s32OutRate, 1);
                    ASSERT_EQ(n_fast, n_ref);
                    ASSERT_EQ(y_fast, y_ref);
                    ASSERT_TRUE(same_state(fast.p, ref.p));
                }
            }
        }
    }
}

TEST(PolyFastVsRef, OneToOneFirstOutputPastInt32)
{
    for (const zt::KernelSet &set : zt::fast_sets(zu::kPolyLoopSets)) {
        SCOPED_TRACE(set.name);
        const zu::PolyLoops &loops = *zu::kPolyLoopSets[static_cast<int>(set.isa)];
        for (int32_t C : {1, 2}) {
            for (const Form &form : kForms) {
                SCOPED_TRACE(::testing::Message() << "C" << C << " bits " << form.bits << " wide " << form.wide);
                if (form.bits == 16 && form.wide == 0) {
                    one_to_one_first_output<int16_t, int16_t>(loops, C, form);
                } else if (form.bits == 16) {
                    one_to_one_first_output<int16_t, int32_t>(loops, C, form);
                } else {
                    one_to_one_first_output<int32_t, int32_t>(loops, C, form);
                }
            }
        }
    }
}

}  // namespace
