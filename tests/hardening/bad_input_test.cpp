// Every kind of bad input a host can send, call by call, with the answer the
// README's "Bad input" table gives: one test per row group of that table.
// Each refused call leaves its object as it was and usable.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine_calls.h"
#include "host_alloc.h"
#include "random_stream.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"
#include "zu_resampler2x.h"

namespace {

constexpr uint32_t kNoState = 0xFFFFFFFFu;

struct Obj {
    RES_ResamplerState *p;
    explicit Obj(RES_ResamplerState *s) : p(s) {}
    ~Obj() { ZU_Resampler_Free(p); }  // frees an object of either engine
    Obj(const Obj &) = delete;
    Obj &operator=(const Obj &) = delete;
};

struct Lin {
    RES_LinearSRC_State *p = nullptr;
    Lin(int32_t in, int32_t out, int32_t bits, int32_t ch) { RES_LinearSRC_Create(&p, in, out, bits, ch); }
    ~Lin() { RES_LinearSRC_Destroy(p); }
    Lin(const Lin &) = delete;
    Lin &operator=(const Lin &) = delete;
};

bool same(const RES_ResamplerState &a, const RES_ResamplerState &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same(const RES_LinearSRC_State &a, const RES_LinearSRC_State &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A block through the object answers as a working one does.
void still_works(RES_ResamplerState *s)
{
    const auto in = zt::random_s32(2 * 64, 11);
    std::vector<int32_t> out(2 * 4096);
    if (zu::is_int_ratio(*s)) {
        EXPECT_GT(RES_Resampler2X_Process(s, reinterpret_cast<const int16_t *>(in.data()), 64,
                                          reinterpret_cast<int16_t *>(out.data())),
                  0);
    } else {
        EXPECT_GT(zt::process_own_rates(s, in.data(), out.data(), 64), 0);
    }
}

TEST(BadInput, NullPointers)
{
    const int live = zt::alloc_live();
    std::vector<int16_t> in(4096), out(8192, 7);
    // Public calls: 0 for any null pointer, whatever the engine would answer.
    for (auto [a, b] : {std::pair{48000, 48000}, {44100, 48000}, {48000, 44100}}) {
        Obj h(ZU_Resampler_Create(a, b, 2));
        EXPECT_EQ(ZU_Resampler_Process(nullptr, in.data(), 2, out.data()), 0);
        EXPECT_EQ(ZU_Resampler_Process(h.p, nullptr, 2, out.data()), 0);
        EXPECT_EQ(ZU_Resampler_Process(h.p, in.data(), 2, nullptr), 0);
    }
    ZU_Resampler_Free(nullptr);
    // Integer-ratio calls: 0, nothing done.
    Obj r(RES_Resampler2X_Create(8000, 16000, 1, 1));
    const RES_ResamplerState r0 = *r.p;
    EXPECT_EQ(RES_Resampler2X_Process(nullptr, in.data(), 2, out.data()), 0);
    EXPECT_EQ(RES_Resampler2X_Process(r.p, nullptr, 2, out.data()), 0);
    EXPECT_EQ(RES_Resampler2X_Process(r.p, in.data(), 2, nullptr), 0);
    EXPECT_TRUE(same(r0, *r.p));
    EXPECT_EQ(RES_Resampler2X_GetMaxOutputNum(nullptr, 100), 0);
    EXPECT_EQ(RES_Resampler2X_GetMinInputNum(nullptr, 100), 0);
    RES_Resample2X_Flush(nullptr);
    RES_Resampler2X_Free(nullptr);
    // Polyphase calls: their codes, a wrapper's null buffers included.
    Obj poly(RES_NEW_ResamplerCreate(44100, 48000, 2, 16, 0));
    Obj wrap(RES_NEW_ResamplerCreate(48000, 44100, 2, 16, 0));
    const RES_ResamplerState p0 = *poly.p;
    const RES_LinearSRC_State w0 = *wrap.p->pstLinear;
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(nullptr, in.data(), out.data(), 2, 44100, 48000, 1),
              RES_NEW_ERR_NULL_OBJECT);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(poly.p, nullptr, out.data(), 4097, 44100, 48000, 1),
              RES_NEW_ERR_NULL_BUFFER);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(poly.p, in.data(), nullptr, 2, 44100, 48000, 1),
              RES_NEW_ERR_NULL_BUFFER);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(poly.p, in.data(), nullptr, 4097, 44100, 48000, 1),
              RES_NEW_ERR_FRAMES);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(wrap.p, nullptr, out.data(), 2, 0, 0, 1), RES_NEW_ERR_NULL_BUFFER);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(wrap.p, in.data(), nullptr, 2, 0, 0, 1), RES_NEW_ERR_NULL_BUFFER);
    EXPECT_TRUE(same(p0, *poly.p));
    EXPECT_TRUE(same(w0, *wrap.p->pstLinear));
    EXPECT_EQ(RES_NEW_ResamplerCheck(nullptr, 44100, 48000, 2, 16), RES_NEW_ERR_NULL_OBJECT);
    EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(nullptr, 2), RES_NEW_ERR_NULL_OBJECT);
    EXPECT_EQ(RES_ResampleConfig(nullptr, 8000, 12000), -1);
    RES_NEW_ResampleFlush(nullptr);
    RES_NEW_ResamplerFree(nullptr);
    // Linear calls: nothing done, 0 (0xFFFFFFFF from the bound).
    zt::alloc_reset();
    RES_LinearSRC_Create(nullptr, 44100, 48000, 16, 2);
    EXPECT_EQ(zt::alloc_requests(), 0);
    RES_LinearSRC_Destroy(nullptr);
    EXPECT_EQ(RES_LinearSRC_GetMaxOutputNum(nullptr, 100), kNoState);
    EXPECT_EQ(RES_LinearSRC_CheckUpdate(nullptr, 44100, 48000, 16, 2), 0);
    EXPECT_EQ(RES_LinearSRC_CheckDoSRC(nullptr), 0);
    RES_LinearSRC_UpdateChange(nullptr, 44100, 48000, 16, 2);
    RES_LinearSRC_SetSpeedAdjust(nullptr, 10);
    Lin lin(44100, 48000, 16, 2);
    const RES_LinearSRC_State l0 = *lin.p;
    EXPECT_EQ(RES_LinearSRC_ProcessFrame(nullptr, in.data(), out.data(), 2), 0);
    EXPECT_EQ(RES_LinearSRC_ProcessFrame(lin.p, nullptr, out.data(), 2), 0);
    EXPECT_EQ(RES_LinearSRC_ProcessFrame(lin.p, in.data(), nullptr, 2), 0);
    EXPECT_TRUE(same(l0, *lin.p));
    RES_Volume_ProcessFrame(nullptr, 100, 16, 2, 16384);
    EXPECT_EQ(out[0], 7);
    still_works(r.p);
    still_works(poly.p);
    still_works(wrap.p);
    (void)live;
}

TEST(BadInput, Rates)
{
    zt::alloc_reset();
    // Public create: only the thirteen rates, refused before any allocation.
    for (int32_t bad : {0, -1, 7999, 64000, 44101, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(ZU_Resampler_Create(bad, 48000, 2), nullptr) << bad;
        EXPECT_EQ(ZU_Resampler_Create(44100, bad, 1), nullptr) << bad;
    }
    EXPECT_EQ(zt::alloc_requests(), 0);
    // Integer-ratio create stores any rates; the size queries of a zero rate are 0.
    Obj zero(RES_Resampler2X_Create(0, 16000, 1, 1));
    ASSERT_NE(zero.p, nullptr);
    EXPECT_EQ(RES_Resampler2X_GetMaxOutputNum(zero.p, 100), 0);
    EXPECT_EQ(RES_Resampler2X_GetMinInputNum(zero.p, 100), 0);
    Obj huge(RES_Resampler2X_Create(1, INT32_MAX, 1, 2));
    EXPECT_EQ(RES_Resampler2X_GetMaxOutputNum(huge.p, 2048), INT32_MAX);
    EXPECT_EQ(RES_Resampler2X_GetMinInputNum(huge.p, INT32_MIN), -1);  // the formula, without overflow
    still_works(zero.p);
    // Polyphase create: rates of 0 or below or above 1952257 Hz give null (the
    // linear engine refuses them); valid pairs the tables do not serve give a wrapper.
    zt::alloc_reset();
    for (auto [a, b] : {std::pair{0, 48000}, {-8000, 48000}, {44100, 0}, {44100, 1952258}, {INT32_MAX, 8000}}) {
        EXPECT_EQ(RES_NEW_ResamplerCreate(a, b, 1, 16, 0), nullptr) << a << " -> " << b;
    }
    EXPECT_EQ(zt::alloc_requests(), 0);
    for (auto [a, b] : {std::pair{48000, 8000}, {48000, 48000}, {11025, 192000}, {7, 1952257}}) {
        Obj w(RES_NEW_ResamplerCreate(a, b, 1, 16, 0));
        ASSERT_NE(w.p, nullptr);
        EXPECT_EQ(w.p->bLinear, 1) << a << " -> " << b;
    }
    // Reconfiguration: -1 and nothing changed for rates it cannot serve; a
    // processing call asked for them goes on with its old configuration.
    Obj poly(RES_NEW_ResamplerCreate(8000, 12000, 1, 16, 0));
    const RES_ResamplerState before = *poly.p;
    for (auto [a, b] : {std::pair{0, 48000}, {-1, -1}, {48000, 8000}, {11025, 192000}, {1, 1952257}}) {
        EXPECT_EQ(RES_ResampleConfig(poly.p, a, b), -1) << a << " -> " << b;
        EXPECT_TRUE(same(before, *poly.p));
    }
    std::vector<int16_t> in(2048), out(4096);
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(poly.p, in.data(), out.data(), 2048, 48000, 8000, 1), 3072);
    EXPECT_EQ(poly.p->s32InRate, 8000);
    Obj wrap(RES_NEW_ResamplerCreate(48000, 44100, 1, 16, 0));
    EXPECT_EQ(RES_ResampleConfig(wrap.p, 8000, 12000), -1);
    // Linear engine: rates outside 1..1952257 Hz are refused at create and
    // ignored by an update; an output rate outside its table gets its own
    // reciprocal.
    for (auto [a, b] : {std::pair{0, 48000}, {44100, -1}, {1952258, 8000}, {8000, INT32_MAX}}) {
        Lin bad(a, b, 16, 1);
        EXPECT_EQ(bad.p, nullptr) << a << " -> " << b;
    }
    Lin lin(44100, 48000, 16, 1);
    const RES_LinearSRC_State l0 = *lin.p;
    RES_LinearSRC_UpdateChange(lin.p, 0, 48000, 16, 1);
    RES_LinearSRC_UpdateChange(lin.p, 44100, 1952258, 16, 1);
    EXPECT_TRUE(same(l0, *lin.p));
    Lin odd(44100, 176400, 16, 1);
    EXPECT_EQ(odd.p->s32IvtSf, (1 << 30) / 176400);
}

TEST(BadInput, ChannelCounts)
{
    zt::alloc_reset();
    for (int32_t ch : {0, 3, -1, INT32_MIN}) {
        EXPECT_EQ(ZU_Resampler_Create(48000, 48000, ch), nullptr) << ch;
        EXPECT_EQ(ZU_Resampler_Create(44100, 48000, ch), nullptr) << ch;
        EXPECT_EQ(RES_Resampler2X_Create(8000, 16000, 1, ch), nullptr) << ch;
    }
    for (int32_t ch : {0, 11, -2, INT32_MAX}) {
        EXPECT_EQ(RES_NEW_ResamplerCreate(44100, 48000, ch, 16, 0), nullptr) << ch;
        Lin bad(44100, 48000, 16, ch);
        EXPECT_EQ(bad.p, nullptr) << ch;
    }
    EXPECT_EQ(zt::alloc_requests(), 0);
    // 3 to 10 channels: the polyphase create hands them to the linear engine.
    for (int32_t ch : {3, 10}) {
        Obj w(RES_NEW_ResamplerCreate(44100, 48000, ch, 24, 0));
        ASSERT_NE(w.p, nullptr);
        EXPECT_EQ(w.p->bLinear, 1);
        EXPECT_EQ(w.p->pstLinear->s32Channels, ch);
    }
    // A linear update to a bad count changes nothing.
    Lin lin(44100, 48000, 16, 2);
    const RES_LinearSRC_State l0 = *lin.p;
    RES_LinearSRC_UpdateChange(lin.p, 44100, 48000, 16, 11);
    RES_LinearSRC_UpdateChange(lin.p, 44100, 48000, 16, 0);
    EXPECT_TRUE(same(l0, *lin.p));
    // The polyphase check reports any other count as a difference.
    Obj poly(RES_NEW_ResamplerCreate(44100, 48000, 2, 16, 0));
    EXPECT_EQ(RES_NEW_ResamplerCheck(poly.p, 44100, 48000, 3, 16), 1);
    // Volume: a count of 0 or below in either argument touches nothing, also
    // when both are negative.
    std::vector<int16_t> buf(8, 1000);
    RES_Volume_ProcessFrame(buf.data(), 4, 16, 0, 16384);
    RES_Volume_ProcessFrame(buf.data(), -4, 16, -2, 16384);
    RES_Volume_ProcessFrame(buf.data(), INT32_MIN, 16, INT32_MIN, 16384);
    EXPECT_EQ(buf, std::vector<int16_t>(8, 1000));
}

TEST(BadInput, BitWidths)
{
    // The polyphase create serves 16, 18, 20 and 24 bits; any other width goes
    // to the linear engine, which takes it as 32-bit words.
    for (int32_t bits : {0, 8, 17, 32, -16}) {
        Obj w(RES_NEW_ResamplerCreate(44100, 48000, 2, bits, 0));
        ASSERT_NE(w.p, nullptr) << bits;
        EXPECT_EQ(w.p->bLinear, 1) << bits;
        EXPECT_EQ(w.p->pstLinear->s32BitWidth, bits);
        const std::vector<int32_t> in = {0x12345678, -5};
        std::vector<int32_t> out(4, 0);
        Lin eq(48000, 48000, bits, 2);
        EXPECT_EQ(RES_LinearSRC_ProcessFrame(eq.p, in.data(), out.data(), 1), 1);
        EXPECT_EQ(out[0], 0x12345678);
        EXPECT_EQ(out[1], -5);
    }
    // The polyphase check reports any other width as a difference; bWide16
    // takes any non-zero value as set.
    Obj poly(RES_NEW_ResamplerCreate(8000, 12000, 1, 16, 77));
    EXPECT_EQ(RES_NEW_ResamplerCheck(poly.p, 8000, 12000, 1, 24), 1);
    EXPECT_EQ(RES_NEW_ResamplerCheck(poly.p, 8000, 12000, 1, 16), 0);
    EXPECT_NE(poly.p->ps32Buf, nullptr);
    // Volume: any width but 16 is 32-bit words.
    std::vector<int32_t> words = {0x12345678, -5};
    RES_Volume_ProcessFrame(words.data(), 1, 7, 2, 32767);
    EXPECT_EQ(words[0], 0x1234320E);
    EXPECT_EQ(words[1], -6);
}

TEST(BadInput, FrameCounts)
{
    std::vector<int16_t> in(2 * 8192), out(2 * 8192 * 6);
    // Integer-ratio: 0 for a count below 0 or above 2048, nothing changed;
    // odd counts are blocks like any other, in stereo too.
    Obj r(RES_Resampler2X_Create(16000, 8000, 2, 2));
    const RES_ResamplerState r0 = *r.p;
    for (int32_t n : {-1, 2049, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(RES_Resampler2X_Process(r.p, in.data(), n, out.data()), 0) << n;
        EXPECT_EQ(ZU_Resampler_Process(r.p, in.data(), n, out.data()), 0) << n;
        EXPECT_TRUE(same(r0, *r.p));
    }
    EXPECT_EQ(RES_Resampler2X_Process(r.p, in.data(), 7, out.data()), 4);
    EXPECT_EQ(RES_Resampler2X_GetMaxOutputNum(r.p, INT32_MAX), 1073741825);  // no 32-bit overflow
    // Polyphase: 0x80000003 for an odd count, below 0 or above 2048, from the
    // bound and from processing, nothing changed.
    Obj poly(RES_NEW_ResamplerCreate(44100, 48000, 2, 16, 0));
    const RES_ResamplerState p0 = *poly.p;
    for (int32_t n : {1, 2047, -2, 2050, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(RES_NEW_ResamplerGetMaxOutputNum(poly.p, n), RES_NEW_ERR_FRAMES) << n;
        EXPECT_EQ(RES_NEW_ResamplerProcessFrame(poly.p, in.data(), out.data(), n, 44100, 48000, 1),
                  RES_NEW_ERR_FRAMES);
        EXPECT_EQ(ZU_Resampler_Process(poly.p, in.data(), n, out.data()), RES_NEW_ERR_FRAMES);
        EXPECT_TRUE(same(p0, *poly.p));
    }
    // Linear: 0 for a count of 0 or below, nothing changed (a pending
    // hand-over stays pending); any positive count is converted.
    Lin lin(48000, 48000, 16, 2);
    RES_LinearSRC_SetSpeedAdjust(lin.p, 10);
    const RES_LinearSRC_State l0 = *lin.p;
    for (int32_t n : {0, -1, INT32_MIN}) {
        EXPECT_EQ(RES_LinearSRC_ProcessFrame(lin.p, in.data(), out.data(), n), 0);
        EXPECT_TRUE(same(l0, *lin.p));
    }
    EXPECT_GT(RES_LinearSRC_ProcessFrame(lin.p, in.data(), out.data(), 8192), 8000);
    EXPECT_EQ(RES_LinearSRC_GetMaxOutputNum(lin.p, 0xFFFFFFFFu), 0xFFFFFFFEu);
    Obj wrap(RES_NEW_ResamplerCreate(48000, 44100, 2, 16, 0));
    EXPECT_EQ(RES_NEW_ResamplerProcessFrame(wrap.p, in.data(), out.data(), -2, 0, 0, 1), 0);
    const int32_t bound = RES_NEW_ResamplerGetMaxOutputNum(wrap.p, 4097);
    const int32_t got = RES_NEW_ResamplerProcessFrame(wrap.p, in.data(), out.data(), 4097, 0, 0, 1);
    EXPECT_GT(got, 3700);
    EXPECT_LE(got, bound);
    // Volume: a frame count of 0 or below touches nothing.
    std::vector<int16_t> buf(4, 1000);
    RES_Volume_ProcessFrame(buf.data(), 0, 16, 2, 16384);
    RES_Volume_ProcessFrame(buf.data(), -1, 16, 2, 16384);
    EXPECT_EQ(buf, std::vector<int16_t>(4, 1000));
    still_works(r.p);
    still_works(poly.p);
}

TEST(BadInput, KernelIndices)
{
    zt::alloc_reset();
    for (int32_t index : {-1, 9, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(RES_Resampler2X_Create(8000, 16000, index, 1), nullptr) << index;
    }
    EXPECT_EQ(zt::alloc_requests(), 0);
    // The empty slots 7 and 8: created, every block refused with 0.
    std::vector<int16_t> in(2 * 64), out(2 * 64, 3);
    for (int32_t index : {7, 8}) {
        Obj e(RES_Resampler2X_Create(8000, 8000, index, 2));
        ASSERT_NE(e.p, nullptr);
        EXPECT_EQ(RES_Resampler2X_Process(e.p, in.data(), 64, out.data()), 0);
        EXPECT_EQ(ZU_Resampler_Process(e.p, in.data(), 64, out.data()), 0);
        EXPECT_EQ(out, std::vector<int16_t>(2 * 64, 3));
    }
}

TEST(BadInput, SpeedAdjustments)
{
    Lin lin(44100, 48000, 16, 2);
    RES_LinearSRC_SetSpeedAdjust(lin.p, 30);
    const RES_LinearSRC_State l0 = *lin.p;
    // Outside -100..100, or the current value: ignored.
    for (int32_t v : {101, -101, 1000, INT32_MIN, INT32_MAX, 30}) {
        RES_LinearSRC_SetSpeedAdjust(lin.p, v);
        EXPECT_TRUE(same(l0, *lin.p)) << v;
    }
    // An adjustment that would stop the position (1 Hz input, any slowing): ignored.
    Lin slow(1, 8000, 16, 1);
    const RES_LinearSRC_State s0 = *slow.p;
    RES_LinearSRC_SetSpeedAdjust(slow.p, -1);
    RES_LinearSRC_SetSpeedAdjust(slow.p, -100);
    EXPECT_TRUE(same(s0, *slow.p));
    // The edges are taken.
    RES_LinearSRC_SetSpeedAdjust(lin.p, -100);
    EXPECT_EQ(lin.p->s32Step, 39690);
    RES_LinearSRC_SetSpeedAdjust(lin.p, 100);
    EXPECT_EQ(lin.p->s32Step, 48510);
}

}  // namespace
