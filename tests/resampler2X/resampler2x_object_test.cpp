// The integer-ratio object: creation and its refusals, allocation failures,
// the process call's refusals, pass-through, flush and the size queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host_alloc.h"
#include "random_stream.h"
#include "res2x_kernels.h"
#include "zu_platform.h"
#include "zu_rate_pairs.h"
#include "zu_resampler2x.h"

namespace {

// Drives the RES_Resampler2X calls directly and reads the fields of the state record, so layout,
// refusals and sizes are checked as well as output. Most tests hold their object in a Handle,
// which frees it on scope exit even when an ASSERT leaves early. The refusal test primes an
// object, takes a Snapshot and compares it after the refused calls. Output buffers are filled with
// a marker value so that stray writes show. Allocation tests read the zt counters, either
// resetting them or comparing with a count taken first.
struct Handle {
    RES_ResamplerState *p;
    explicit Handle(RES_ResamplerState *s) : p(s) {}
    ~Handle() { RES_Resampler2X_Free(p); }
    // Two handles on one state would free it twice.
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
};

// Copies of the record and its whole work buffer, to show a call changed nothing.
struct Snapshot {
    // Compared byte for byte, so the buffer pointers inside the record must stay the same too, not
    // only the counts.
    RES_ResamplerState rec;
    std::vector<int16_t> buf;
    // Copies as many samples as create requests for the buffer: the history, then 8192 per
    // channel. For kernel 1 in stereo that is 64 + 16384.
    explicit Snapshot(const RES_ResamplerState *s)
        : rec(*s), buf(s->ps16Buf, s->ps16Buf + s->s32HistLen + s->s32Channels * 8192)
    {
    }
    bool same_as(const RES_ResamplerState *s) const
    {
        return std::memcmp(&rec, s, sizeof rec) == 0 && std::equal(buf.begin(), buf.end(), s->ps16Buf);
    }
};

TEST(Resampler2XCreate, RefusesBadChannelsAndKernelIndexWithoutAllocating)
{
    const struct {
        int32_t index, channels;
    } cases[] = {
        {0, 0},  {1, 3}, {2, -1},        {0, INT32_MIN},  // channel counts
        {-1, 1}, {9, 2}, {INT32_MAX, 1},                  // kernel indices outside 0..8
    };
    for (const auto &c : cases) {
        // Reset for each case, so that the zero below counts this create alone.
        zt::alloc_reset();
        EXPECT_EQ(RES_Resampler2X_Create(8000, 16000, c.index, c.channels), nullptr)
            << "index " << c.index << " channels " << c.channels;
        EXPECT_EQ(zt::alloc_requests(), 0);
    }
}

TEST(Resampler2XCreate, SetsFieldsAndSizesTheBufferPerKernel)
{
    // Taps by kernel index. Slot 0 is the pass-through and slots 7 and 8 are empty, so these three
    // have no history.
    const int32_t taps[9] = {0, 16, 16, 4, 15, 4, 24, 0, 0};
    for (int32_t channels = 1; channels <= 2; ++channels) {
        for (int32_t index = 0; index <= 8; ++index) {
            zt::alloc_reset();
            // The rates stay the same for all nine indices: create takes the kernel from the index
            // and does not refuse one that disagrees with the rates.
            Handle h(RES_Resampler2X_Create(44100, 22050, index, channels));
            ASSERT_NE(h.p, nullptr);
            const RES_ResamplerState *s = h.p;
            EXPECT_EQ(s->s32InRate, 44100);
            EXPECT_EQ(s->s32OutRate, 22050);
            EXPECT_EQ(s->s32ProcIndex, index);
            EXPECT_EQ(s->s32Channels, channels);
            EXPECT_EQ(s->s32Taps, taps[index]);
            // Index 6 in stereo gives 2 * 24 * 2 = 96 history samples, hence a buffer of 96 +
            // 16384 = 16480.
            EXPECT_EQ(s->s32HistLen, 2 * taps[index] * channels);
            EXPECT_EQ(s->ps16In, s->ps16Buf + s->s32HistLen);
            EXPECT_EQ(s->bIntRatio, 1);
            const auto log = zt::alloc_log();
            // An ASSERT, because log[1] is read next. That second request is the sample buffer;
            // being zeroed memory, it makes a new stream start from a silent history.
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(log[1].kind, zt::AllocKind::Calloc);
            EXPECT_EQ(log[1].count, static_cast<uint32_t>(s->s32HistLen + channels * 8192));
            EXPECT_EQ(log[1].size, 2u);
        }
    }
}

TEST(Resampler2XCreate, EachAllocationFailingReturnsNullAndLeaksNothing)
{
    const int live = zt::alloc_live();
    const int total = zt::for_each_alloc_failure([](int failing) {
        RES_ResamplerState *s = RES_Resampler2X_Create(48000, 8000, 6, 2);
        // A negative number marks the run in which create must succeed; without it the null
        // results would prove little.
        if (failing < 0) {
            EXPECT_NE(s, nullptr);
        } else {
            EXPECT_EQ(s, nullptr) << "allocation " << failing << " failed";
        }
        // Also reached with the null of a failed create. A record left behind when the buffer
        // request failed would show in the live count below.
        RES_Resampler2X_Free(s);
    });
    EXPECT_EQ(total, 2);
    EXPECT_EQ(zt::alloc_live(), live);
    EXPECT_EQ(zt::alloc_errors(), 0);
}

TEST(Resampler2XFree, NullIsIgnoredAndBufferGoesBeforeRecord)
{
    // Both calls must accept null, so a caller can clean up after a failed create without a check
    // of its own.
    RES_Resampler2X_Free(nullptr);
    RES_Resample2X_Flush(nullptr);
    const int live = zt::alloc_live();
    RES_ResamplerState *s = RES_Resampler2X_Create(8000, 16000, 1, 1);
    ASSERT_NE(s, nullptr);
    // Two live blocks, the record and its buffer; the single free call must release both.
    EXPECT_EQ(zt::alloc_live(), live + 2);
    RES_Resampler2X_Free(s);
    EXPECT_EQ(zt::alloc_live(), live);
}

TEST(Resampler2XProcess, RefusalsReturnZeroAndChangeNothing)
{
    Handle h(RES_Resampler2X_Create(8000, 16000, 1, 2));
    ASSERT_NE(h.p, nullptr);
    // 2049 stereo frames, one more than the longest block taken, so the oversized count still
    // describes real samples.
    std::vector<int16_t> in = zt::random_s16(2 * 2049, 7);
    // Room for two output frames per input frame at two channels, plus 8 spare samples.
    std::vector<int16_t> out(2 * 2 * 2049 + 8, 0x5A5A);
    // Prime the history so that "unchanged" means something.
    ASSERT_EQ(RES_Resampler2X_Process(h.p, in.data(), 100, out.data()), 200);
    std::fill(out.begin(), out.end(), int16_t{0x5A5A});
    // Must come after the priming call, which itself changes the history.
    const Snapshot before(h.p);

    // One frame over the limit; the last call of this test shows that 2048 is still taken.
    EXPECT_EQ(RES_Resampler2X_Process(h.p, in.data(), 2049, out.data()), 0);
    EXPECT_EQ(RES_Resampler2X_Process(h.p, in.data(), -1, out.data()), 0);
    EXPECT_EQ(RES_Resampler2X_Process(h.p, in.data(), INT32_MIN, out.data()), 0);
    EXPECT_EQ(RES_Resampler2X_Process(h.p, nullptr, 10, out.data()), 0);
    EXPECT_EQ(RES_Resampler2X_Process(h.p, in.data(), 10, nullptr), 0);
    EXPECT_EQ(RES_Resampler2X_Process(nullptr, in.data(), 10, out.data()), 0);
    EXPECT_TRUE(before.same_as(h.p));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0x5A5A; }));

    // A record whose channel count or kernel index was overwritten is refused.
    h.p->s32Channels = 3;
    EXPECT_EQ(RES_Resampler2X_Process(h.p, in.data(), 10, out.data()), 0);
    // Put back before the kernel index is spoiled, so that each refusal has a single cause.
    h.p->s32Channels = 2;
    for (int32_t bad : {9, -1, INT32_MAX}) {
        h.p->s32ProcIndex = bad;
        EXPECT_EQ(RES_Resampler2X_Process(h.p, in.data(), 10, out.data()), 0);
    }
    // The snapshot covers the whole record, so both fields must hold their old values again before
    // the comparison.
    h.p->s32ProcIndex = 1;
    EXPECT_TRUE(before.same_as(h.p));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 0x5A5A; }));

    // The longest block taken gives 2 * 2048 frames, which also shows that the refusals left the
    // object usable.
    EXPECT_EQ(RES_Resampler2X_Process(h.p, in.data(), 2048, out.data()), 4096);
}

TEST(Resampler2XProcess, EmptyKernelSlotsProcessNothing)
{
    // Create accepts these slots, so it is the process call that has to report zero frames and
    // leave the output alone.
    for (int32_t index : {7, 8}) {
        for (int32_t channels : {1, 2}) {
            Handle h(RES_Resampler2X_Create(8000, 8000, index, channels));
            ASSERT_NE(h.p, nullptr);
            EXPECT_EQ(h.p->s32Taps, 0);
            std::vector<int16_t> in(2 * 64, 1000), out(2 * 64, 77);
            EXPECT_EQ(RES_Resampler2X_Process(h.p, in.data(), 64, out.data()), 0);
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 77; }));
        }
    }
}

TEST(Resampler2XProcess, PassThroughCopiesTheBlock)
{
    for (int32_t channels : {1, 2}) {
        Handle h(RES_Resampler2X_Create(48000, 48000, 0, channels));
        ASSERT_NE(h.p, nullptr);
        const auto in = zt::random_s16(100 * channels, 3);
        // Four spare samples hold 9; the first of them, at index 200 in stereo, must survive the
        // copy.
        std::vector<int16_t> out(100 * channels + 4, 9);
        // The count returned is in frames, 100 for mono and stereo alike.
        EXPECT_EQ(RES_Resampler2X_Process(h.p, in.data(), 100, out.data()), 100);
        EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
        EXPECT_EQ(out[100 * channels], 9);
        EXPECT_EQ(RES_Resampler2X_Process(h.p, in.data(), 0, out.data()), 0);
    }
}

TEST(Resampler2XFlush, KeepsHistorySoTheStreamContinues)
{
    for (int32_t index = 1; index <= 6; ++index) {
        Handle a(RES_Resampler2X_Create(1, 1, index, 2));
        Handle b(RES_Resampler2X_Create(1, 1, index, 2));
        const auto in = zt::random_s16(2 * 300, 11);
        // Sized for six output frames per input frame. The part not written stays zero in both, so
        // the whole vectors can be compared.
        std::vector<int16_t> oa(2 * 6 * 300), ob(2 * 6 * 300);
        // 137 is no multiple of 2 or 3, so a decimator can be left in mid-phase when the flush
        // comes.
        const int32_t na = RES_Resampler2X_Process(a.p, in.data(), 137, oa.data());
        const int32_t nb = RES_Resampler2X_Process(b.p, in.data(), 137, ob.data());
        // Only b is flushed; a is the control. Had the flush cleared the history, the first
        // outputs after the split would differ.
        RES_Resample2X_Flush(b.p);
        EXPECT_EQ(b.p->ps16In, b.p->ps16Buf + b.p->s32HistLen);
        const int32_t ma = RES_Resampler2X_Process(a.p, in.data() + 2 * 137, 163, oa.data() + 2 * na);
        const int32_t mb = RES_Resampler2X_Process(b.p, in.data() + 2 * 137, 163, ob.data() + 2 * nb);
        EXPECT_EQ(na + ma, nb + mb);
        EXPECT_EQ(oa, ob) << "kernel index " << index;
    }
}

TEST(Resampler2XSizeQueries, WorkedValues)
{
    struct Case {
        int32_t in_rate, out_rate, index, channels, n;
        int32_t max_out, min_in;
    };
    // The values follow max_out = floor((n + channels - 1) * out / in) + 1 and min_in = floor((n +
    // channels - 1) * in / out). Stereo from 8000 to 16000 with n = 2048: 2049 * 2 + 1 = 4099, and
    // 2049 / 2 rounds down to 1024.
    const Case cases[] = {
        {8000, 16000, 1, 1, 2048, 4097, 1024}, {8000, 16000, 1, 2, 2048, 4099, 1024},
        {8000, 16000, 1, 1, 4096, 8193, 2048}, {48000, 48000, 0, 1, 100, 101, 100},  // equal rates: n + 1 in mono
        {48000, 48000, 0, 2, 100, 102, 101},  //              n + 2 in stereo
        {48000, 8000, 6, 1, 2048, 342, 12288},
    };
    for (const auto &c : cases) {
        Handle h(RES_Resampler2X_Create(c.in_rate, c.out_rate, c.index, c.channels));
        ASSERT_NE(h.p, nullptr);
        EXPECT_EQ(RES_Resampler2X_GetMaxOutputNum(h.p, c.n), c.max_out) << c.in_rate << "->" << c.out_rate;
        EXPECT_EQ(RES_Resampler2X_GetMinInputNum(h.p, c.n), c.min_in) << c.in_rate << "->" << c.out_rate;
    }
    Handle mono(RES_Resampler2X_Create(8000, 16000, 1, 1));
    Handle stereo(RES_Resampler2X_Create(8000, 16000, 1, 2));
    EXPECT_EQ(RES_Resampler2X_GetMinInputNum(mono.p, 4096), 2048);
    // 4097 / 2 rounds down to 2048, so the second channel makes no difference here, as it does at
    // equal rates.
    EXPECT_EQ(RES_Resampler2X_GetMinInputNum(stereo.p, 4096), 2048);
}

TEST(Resampler2XSizeQueries, NullObjectZeroRateAndHugeCountsAreSafe)
{
    EXPECT_EQ(RES_Resampler2X_GetMaxOutputNum(nullptr, 100), 0);
    EXPECT_EQ(RES_Resampler2X_GetMinInputNum(nullptr, 100), 0);
    // Create takes a zero rate, so the queries themselves must answer 0 instead of dividing by it.
    for (auto [in_rate, out_rate] : {std::pair{0, 16000}, std::pair{8000, 0}}) {
        Handle h(RES_Resampler2X_Create(in_rate, out_rate, 1, 1));
        ASSERT_NE(h.p, nullptr);
        EXPECT_EQ(RES_Resampler2X_GetMaxOutputNum(h.p, 100), 0);
        EXPECT_EQ(RES_Resampler2X_GetMinInputNum(h.p, 100), 0);
    }
    Handle h(RES_Resampler2X_Create(8000, 48000, 5, 2));
    // Six times INT32_MAX does not fit in 32 bits, so the answer stops at INT32_MAX.
    EXPECT_EQ(RES_Resampler2X_GetMaxOutputNum(h.p, INT32_MAX), INT32_MAX);
    // A negative count is scaled, not raised to zero: (INT32_MIN + 1) / 6 is about -357913941.2,
    // cut toward zero.
    EXPECT_EQ(RES_Resampler2X_GetMinInputNum(h.p, INT32_MIN), -357913941);
}

// The output bound asked before a call covers what the call writes, for every
// kernel and any block sizes (the decimators' carried phase included).
TEST(Resampler2XSizeQueries, MaxOutputBoundsEveryCall)
{
    for (const zu::RES_SRCFracEntry &k : zu::kIntRatioPairs) {
        for (int32_t channels : {1, 2}) {
            // One object takes the whole list of blocks, so the phase left by one block is in
            // place when the next bound is asked.
            Handle h(RES_Resampler2X_Create(k.s32InRate, k.s32OutRate, k.s32ProcIndex, channels));
            const auto blocks = zt::random_blocks(40000, 0, 2048, 5);
            const auto in = zt::random_s16(2 * 2048, 1);
            std::vector<int16_t> out(2 * 6 * 2048 + 64);
            for (int32_t n : blocks) {
                const int32_t bound = RES_Resampler2X_GetMaxOutputNum(h.p, n);
                // Refilled for each block, otherwise the output of a longer earlier block would
                // look like an overrun.
                std::fill(out.begin(), out.end(), int16_t{0x7E7E});
                const int32_t got = RES_Resampler2X_Process(h.p, in.data(), n, out.data());
                ASSERT_LE(got, bound) << k.s32ProcIndex << " n=" << n;
                // Nothing is written past the frames reported.
                for (size_t i = static_cast<size_t>(got) * channels; i < out.size(); ++i) {
                    ASSERT_EQ(out[i], 0x7E7E) << "kernel " << k.s32ProcIndex << " n=" << n;
                }
            }
        }
    }
}

}  // namespace
