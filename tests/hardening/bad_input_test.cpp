// Every kind of bad input a host can send, as tables over the engines, with
// the answers the README's "Bad input" table gives: refused blocks, refused
// creates, ignored settings, and the answers of the other calls to null
// handles and edge values.  A refused call leaves its object as it was: the
// next block comes out as from a twin that never saw the refusal.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine_calls.h"
#include "host_alloc.h"
#include "random_stream.h"
#include "zu_handle_kind.h"
#include "zu_limits.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"
#include "zu_resampler2x.h"

namespace {

constexpr int32_t kErrFrames = RES_NEW_ERR_FRAMES;
constexpr int32_t kGoodFrames = 64;
// At two channels this is room for 49152 frames. The refusal test compares the whole buffer with
// its fill pattern, so a stray write shows up anywhere in these 98304 samples.
constexpr size_t kRoom = 2 * 8192 * 6;  // output samples: more than any call here writes

// One family of process calls: a working object, one block through it, and
// the bytes a refused call must leave as they were.
struct Engine {
    std::string name;
    std::function<void *()> create;
    std::function<void(void *)> release;
    std::function<int32_t(void *, const void *, int32_t, void *)> process;
    // Returns a copy of the object's bytes, so a snapshot taken before a call stays usable after
    // it. The argument is dereferenced and must not be null.
    std::function<std::vector<uint8_t>(const void *)> state;
    int32_t null_object, null_buffer;                     // answers to a null object / input / output
    // The answer is listed per count because some engines refuse with 0 and others with
    // kErrFrames.
    std::vector<std::pair<int32_t, int32_t>> bad_frames;  // frame count, answer
};

// Appends the object representation of x: pointer members go in as addresses, and padding is
// included. Two snapshots of one object differ as soon as a byte of the object itself changes, but
// a change inside a buffer behind a pointer stays unseen.
template <typename T>
void append(std::vector<uint8_t> &v, const T &x)
{
    const auto *b = reinterpret_cast<const uint8_t *>(&x);
    v.insert(v.end(), b, b + sizeof x);
}

// The record, and a wrapper's linear state.
std::vector<uint8_t> handle_state(const void *p)
{
    // A wrapper's engine state lies behind pstLinear, where the record alone would show just the
    // pointer, so the pointed-to state is appended too. For other handles the snapshot ends at the
    // record; what they reach through pointers is covered by the twin's block instead.
    const auto *s = static_cast<const RES_ResamplerState *>(p);
    std::vector<uint8_t> v;
    append(v, *s);
    if (zu::is_linear_wrapper(*s)) {
        append(v, *s->pstLinear);
    }
    return v;
}

std::vector<uint8_t> linear_state(const void *p)
{
    std::vector<uint8_t> v;
    append(v, *static_cast<const RES_LinearSRC_State *>(p));
    return v;
}

RES_ResamplerState *handle(void *p) { return static_cast<RES_ResamplerState *>(p); }
RES_LinearSRC_State *lin_state(void *p) { return static_cast<RES_LinearSRC_State *>(p); }

// Two channels are fixed here because the test compares 2 * n samples. The list of bad counts has
// to suit the engine that the rate pair selects: a single frame is refused for 44100 -> 48000 but
// is not among the refusals for 48000 -> 8000.
Engine public_engine(const std::string &what, int32_t in, int32_t out,
                     std::vector<std::pair<int32_t, int32_t>> bad)
{
    return {"ZU_Resampler_Process, " + what,
            [=] { return static_cast<void *>(ZU_Resampler_Create(in, out, 2)); },
            [](void *p) { ZU_Resampler_Free(handle(p)); },
            [](void *p, const void *x, int32_t n, void *y) {
                return ZU_Resampler_Process(handle(p), static_cast<const int16_t *>(x), n,
                                            static_cast<int16_t *>(y));
            },
            handle_state,
            0,
            0,
            std::move(bad)};
}

// A null object and a null buffer have their own answers here instead of the public call's 0. The
// objects use 16-bit samples with the wide flag at 0, so the test's int16_t buffers fit on both
// sides.
Engine polyphase_engine(const std::string &what, int32_t in, int32_t out,
                        std::vector<std::pair<int32_t, int32_t>> bad)
{
    return {"RES_NEW_ResamplerProcessFrame, " + what,
            [=] { return static_cast<void *>(RES_NEW_ResamplerCreate(in, out, 2, 16, 0)); },
            [](void *p) { RES_NEW_ResamplerFree(handle(p)); },
            [](void *p, const void *x, int32_t n, void *y) {
                // A null object goes straight to the process call with rates 0 and 0, so the
                // null-object answer also has to win over unusable rates. This call takes the
                // output pointer before the frame count, unlike the public one.
                return p == nullptr ? RES_NEW_ResamplerProcessFrame(nullptr, x, y, n, 0, 0, 1)
                                    : zt::process_own_rates(handle(p), x, y, n);
            },
            handle_state,
            RES_NEW_ERR_NULL_OBJECT,
            RES_NEW_ERR_NULL_BUFFER,
            std::move(bad)};
}

constexpr int32_t kMax = ZU_MAX_BLOCK_FRAMES;
// kMax + 1 sits directly past the limit, and the two INT32 extremes would expose a check that
// overflows while scaling the count.
const std::vector<std::pair<int32_t, int32_t>> kOverLong = {
    {-1, 0}, {kMax + 1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
// The rows keep the reasons for refusal apart. With an even kMax, kMax - 1 is within the length
// limit and fails for being odd, kMax + 2 is even and fails for its length, and -2 is even and
// fails for its sign.
const std::vector<std::pair<int32_t, int32_t>> kOddOrOverLong = {{1, kErrFrames},         {kMax - 1, kErrFrames},
                                                                 {-2, kErrFrames},        {kMax + 2, kErrFrames},
                                                                 {INT32_MIN, kErrFrames}, {INT32_MAX, kErrFrames}};
// For the linear engines 0 frames is a refusal as well. A large positive count does not belong
// here: if the engine accepted it, it would read far past the 8192 frames of input the test holds.
const std::vector<std::pair<int32_t, int32_t>> kNotPositive = {{0, 0}, {-1, 0}, {INT32_MIN, 0}};

// All seven objects take two channels of 16-bit samples, which lets one input buffer, one output
// buffer and one 2 * n comparison serve the whole table. A new row has to keep to that, and its
// release has to match its create.
std::vector<Engine> engines()
{
    return {
        public_engine("integer-ratio", 48000, 8000, kOverLong),
        public_engine("polyphase", 44100, 48000, kOddOrOverLong),
        public_engine("linear", 48000, 44100, kNotPositive),
        {"RES_Resampler2X_Process, down by 2",
         [] { return static_cast<void *>(RES_Resampler2X_Create(16000, 8000, 2, 2)); },
         [](void *p) { RES_Resampler2X_Free(handle(p)); },
         [](void *p, const void *x, int32_t n, void *y) {
             return RES_Resampler2X_Process(handle(p), static_cast<const int16_t *>(x), n,
                                            static_cast<int16_t *>(y));
         },
         handle_state, 0, 0, kOverLong},
        polyphase_engine("polyphase", 44100, 48000, kOddOrOverLong),
        polyphase_engine("linear wrapper", 48000, 44100, kNotPositive),
        {"RES_LinearSRC_ProcessFrame, hand-over pending",
         [] {
             // Setting an adjustment before any block leaves a change waiting in the state, which
             // a refused call must not use up. st starts as null, so a create that stores nothing
             // is caught by the test's ASSERT_NE.
             RES_LinearSRC_State *st = nullptr;
             RES_LinearSRC_Create(&st, 48000, 48000, 16, 2);
             RES_LinearSRC_SetSpeedAdjust(st, 10);
             return static_cast<void *>(st);
         },
         [](void *p) { RES_LinearSRC_Destroy(lin_state(p)); },
         [](void *p, const void *x, int32_t n, void *y) {
             return RES_LinearSRC_ProcessFrame(lin_state(p), x, y, n);
         },
         linear_state, 0, 0, kNotPositive},
    };
}

// Null object, null input, null output and each bad frame count: the answer,
// no byte of the object or the output changed, and the next block as from a
// twin that never saw the refusal.
TEST(BadInput, RefusedBlocksChangeNothing)
{
    // This holds 8192 stereo frames. The refused counts go up to INT32_MAX, so a refusal has to
    // come before the samples are read.
    const auto in = zt::random_s16(2 * 8192, 11);
    for (const Engine &e : engines()) {
        SCOPED_TRACE(e.name);
        void *obj = e.create();
        // The twin comes from the same create and is left alone until the end. Its record may hold
        // different pointers, so the two objects are compared by their output and not byte by
        // byte.
        void *twin = e.create();
        ASSERT_NE(obj, nullptr);
        struct Call {
            std::string what;
            bool null_obj, null_in, null_out;
            int32_t frames, answer;
        };
        // Two frames is an even, short count that suits every engine in the table, so the null
        // pointer is the one reason left for a refusal.
        std::vector<Call> calls = {{"null object", true, false, false, 2, e.null_object},
                                   {"null input", false, true, false, 2, e.null_buffer},
                                   {"null output", false, false, true, 2, e.null_buffer}};
        for (auto [n, answer] : e.bad_frames) {
            calls.push_back({"frames " + std::to_string(n), false, false, false, n, answer});
        }
        std::vector<int16_t> out(kRoom, 0x5A5A);
        for (const Call &c : calls) {
            SCOPED_TRACE(c.what);
            // Taken again for each call, so that a change is reported under the call that made it
            // and not under the ones after it.
            const std::vector<uint8_t> before = e.state(obj);
            EXPECT_EQ(e.process(c.null_obj ? nullptr : obj, c.null_in ? nullptr : in.data(), c.frames,
                                c.null_out ? nullptr : out.data()),
                      c.answer);
            EXPECT_EQ(e.state(obj), before);
            EXPECT_EQ(out, std::vector<int16_t>(kRoom, 0x5A5A));
        }
        std::vector<int16_t> want(kRoom);
        // 64 frames is even and within the limits, so each engine accepts it. A refusal that had
        // moved a position or altered samples held outside the snapshot would show here as another
        // frame count or other output.
        const int32_t n = e.process(obj, in.data(), kGoodFrames, out.data());
        EXPECT_GT(n, 0);
        EXPECT_EQ(e.process(twin, in.data(), kGoodFrames, want.data()), n);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * n, want.begin()));
        e.release(obj);
        e.release(twin);
    }
}

// Created asks for a non-null handle and no more; Wrapper also asks for a linear wrapper that
// holds the requested channels and width.
enum class Got { Null, Created, Wrapper };

struct CreateCase {
    std::string what;
    std::function<void *()> create;  // null or a handle, or a linear state when `linear`
    Got want;
    bool linear = false;
    int32_t channels = 0, bits = 0;  // a wrapper's linear state holds these
};

std::vector<CreateCase> create_cases()
{
    std::vector<CreateCase> v;
    // These helpers return a create call to be run later, with its arguments copied in. The test
    // can then reset the allocation counter directly before the call.
    auto pub = [](int32_t a, int32_t b, int32_t ch) {
        return [=] { return static_cast<void *>(ZU_Resampler_Create(a, b, ch)); };
    };
    auto poly = [](int32_t a, int32_t b, int32_t ch, int32_t bits) {
        return [=] { return static_cast<void *>(RES_NEW_ResamplerCreate(a, b, ch, bits, 0)); };
    };
    auto lin = [](int32_t a, int32_t b, int32_t ch) {
        return [=] {
            RES_LinearSRC_State *st = nullptr;
            RES_LinearSRC_Create(&st, a, b, 16, ch);
            return static_cast<void *>(st);
        };
    };
    // Labels with one argument of interest are filled up with zeros, so "channels(3, 0, 0)" means
    // three channels.
    auto name = [](const char *call, int64_t a, int64_t b, int64_t c) {
        return std::string(call) + "(" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) +
               ")";
    };
    // Public create: only the 13 rates and 1 or 2 channels.
    for (int32_t bad : {0, -1, 7999, 64000, 44101, INT32_MIN, INT32_MAX}) {
        // The bad rate is tried as input and then as output, with an accepted rate on the other
        // side, so neither check can hide behind the other.
        v.push_back({name("ZU_Resampler_Create", bad, 48000, 2), pub(bad, 48000, 2), Got::Null});
        v.push_back({name("ZU_Resampler_Create", 44100, bad, 1), pub(44100, bad, 1), Got::Null});
    }
    for (int32_t ch : {0, 3, -1, INT32_MIN}) {
        v.push_back({name("ZU_Resampler_Create", 48000, 48000, ch), pub(48000, 48000, ch), Got::Null});
        v.push_back({name("ZU_Resampler_Create", 44100, 48000, ch), pub(44100, 48000, ch), Got::Null});
    }
    // Integer-ratio create: channels 1 or 2, kernel index 0..8; any rates.
    for (int32_t ch : {0, 3, -1, INT32_MIN}) {
        // Index 1 with 8000 -> 16000 is a working combination, which leaves the channel count as
        // the reason for the refusal.
        v.push_back({name("RES_Resampler2X_Create channels", ch, 0, 0),
                     [=] { return static_cast<void *>(RES_Resampler2X_Create(8000, 16000, 1, ch)); }, Got::Null});
    }
    for (int32_t index : {-1, 9, INT32_MIN, INT32_MAX}) {
        v.push_back({name("RES_Resampler2X_Create index", index, 0, 0),
                     [=] { return static_cast<void *>(RES_Resampler2X_Create(8000, 16000, index, 1)); },
                     Got::Null});
    }
    // Unlike the linear create, this one returns a handle even for zero and negative rates. The
    // Answers test pins down what a handle with input rate 0 does: its size queries answer 0.
    for (int32_t rate : {0, -8000, INT32_MIN}) {
        v.push_back({name("RES_Resampler2X_Create rate", rate, 0, 0),
                     [=] { return static_cast<void *>(RES_Resampler2X_Create(rate, 16000, 1, 1)); },
                     Got::Created});
    }
    // Polyphase create: what the linear engine refuses is null; what the
    // tables cannot serve is a wrapper of the asked channels and width.
    for (auto [a, b] :
         {std::pair{0, 48000}, {-8000, 48000}, {44100, 0}, {44100, ZU_LINEAR_MAX_RATE + 1}, {INT32_MAX, 8000}}) {
        v.push_back({name("RES_NEW_ResamplerCreate", a, b, 1), poly(a, b, 1, 16), Got::Null});
    }
    for (int32_t ch : {0, 11, -2, INT32_MAX}) {
        v.push_back({name("RES_NEW_ResamplerCreate channels", ch, 0, 0), poly(44100, 48000, ch, 16), Got::Null});
    }
    for (auto [a, b] : {std::pair{48000, 8000}, {48000, 48000}, {11025, 192000}, {7, ZU_LINEAR_MAX_RATE}}) {
        v.push_back({name("RES_NEW_ResamplerCreate", a, b, 1), poly(a, b, 1, 16), Got::Wrapper, false, 1, 16});
    }
    for (int32_t ch : {3, 10}) {
        // The polyphase tables do serve 44100 -> 48000, so it is the channel count that leads to
        // the wrapper. Asking for 24 bits instead of 16 shows that the width is handed on too.
        v.push_back({name("RES_NEW_ResamplerCreate channels", ch, 0, 0), poly(44100, 48000, ch, 24), Got::Wrapper,
                     false, ch, 24});
    }
    for (int32_t bits : {0, 8, 17, 32, -16}) {
        // The width is not validated on this path: even 0, 17 and -16 give a handle, and the
        // linear state holds the number as asked.
        v.push_back({name("RES_NEW_ResamplerCreate bits", bits, 0, 0), poly(44100, 48000, 2, bits), Got::Wrapper,
                     false, 2, bits});
    }
    // Linear create: rates 1..ZU_LINEAR_MAX_RATE Hz, 1 to 10 channels; a null slot.
    for (auto [a, b] : {std::pair{0, 48000}, {44100, -1}, {ZU_LINEAR_MAX_RATE + 1, 8000}, {8000, INT32_MAX}}) {
        v.push_back({name("RES_LinearSRC_Create", a, b, 1), lin(a, b, 1), Got::Null, true});
    }
    for (int32_t ch : {0, 11, -2, INT32_MAX}) {
        v.push_back({name("RES_LinearSRC_Create channels", ch, 0, 0), lin(44100, 48000, ch), Got::Null, true});
    }
    v.push_back({"RES_LinearSRC_Create(null slot)",
                 [] {
                     // The lambda returns null whatever the call does, so this row tests that the
                     // call comes back and that it requests no memory.
                     RES_LinearSRC_Create(nullptr, 44100, 48000, 16, 2);
                     return static_cast<void *>(nullptr);
                 },
                 Got::Null, true});
    return v;
}

// A refused create is null with nothing allocated; a create the polyphase
// tables cannot serve is a linear wrapper.
TEST(BadInput, RefusedCreatesAllocateNothing)
{
    for (const CreateCase &c : create_cases()) {
        SCOPED_TRACE(c.what);
        // Placed after the table and the trace have been built, so the count starts with this
        // create.
        zt::alloc_reset();
        void *p = c.create();
        if (c.want == Got::Null) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(zt::alloc_requests(), 0);
            continue;
        }
        ASSERT_NE(p, nullptr);
        // The cast holds because the linear creates in the table all expect null and have left the
        // loop by now. A linear row that succeeds would need its own check and its own release.
        RES_ResamplerState *s = handle(p);
        if (c.want == Got::Wrapper) {
            ASSERT_TRUE(zu::is_linear_wrapper(*s));
            EXPECT_EQ(s->pstLinear->s32Channels, c.channels);
            EXPECT_EQ(s->pstLinear->s32BitWidth, c.bits);
        }
        // The public free serves both kinds that arrive here, integer-ratio handles and wrappers,
        // whichever create made them.
        ZU_Resampler_Free(s);
    }
}

struct SettingCase {
    std::string what;
    std::function<void *()> create;
    std::function<void(void *)> release;
    std::function<std::vector<uint8_t>(const void *)> state;
    // Setters without a result are wrapped to return 0 and have 0 as their answer; for those, the
    // state comparison carries the whole check.
    std::function<int32_t(void *)> call;  // the refused setting and its answer
    int32_t answer;
};

std::vector<SettingCase> setting_cases()
{
    std::vector<SettingCase> v;
    auto poly = [](int32_t a, int32_t b) {
        return [=] { return static_cast<void *>(RES_NEW_ResamplerCreate(a, b, 1, 16, 0)); };
    };
    auto free_poly = [](void *p) { RES_NEW_ResamplerFree(handle(p)); };
    auto lin = [](int32_t a, int32_t b, int32_t adjust) {
        return [=] {
            RES_LinearSRC_State *st = nullptr;
            RES_LinearSRC_Create(&st, a, b, 16, 2);
            // This becomes the current value, which one of the speed rows then sets a second time.
            RES_LinearSRC_SetSpeedAdjust(st, adjust);
            return static_cast<void *>(st);
        };
    };
    auto free_lin = [](void *p) { RES_LinearSRC_Destroy(lin_state(p)); };
    // Reconfiguration: -1 for rates it cannot serve, and for a wrapper.
    for (auto [a, b] : {std::pair{0, 48000}, {-1, -1}, {48000, 8000}, {11025, 192000}, {1, ZU_LINEAR_MAX_RATE}}) {
        // The object's own 8000 -> 12000 is a pair the tables serve, so the -1 is due to the
        // requested pair. The captures a = a and b = b copy the structured bindings, which a C++17
        // lambda cannot capture by plain name.
        v.push_back({"RES_ResampleConfig(" + std::to_string(a) + ", " + std::to_string(b) + ")", poly(8000, 12000),
                     free_poly, handle_state,
                     [a = a, b = b](void *p) { return RES_ResampleConfig(handle(p), a, b); }, -1});
    }
    // Here the requested pair is one the tables serve, so the refusal is due to the object: a
    // wrapper is not turned into a polyphase engine.
    v.push_back({"RES_ResampleConfig on a wrapper", poly(48000, 44100), free_poly, handle_state,
                 [](void *p) { return RES_ResampleConfig(handle(p), 8000, 12000); }, -1});
    // A process call asked for rates it cannot serve keeps the old configuration.
    v.push_back({"RES_NEW_ResamplerProcessFrame(48000 -> 8000)", poly(8000, 12000), free_poly,
                 [](const void *p) {
                     std::vector<uint8_t> r;
                     // This call does process a block, so other parts of the record may change.
                     // The table pointer and the input rate are enough to tell that the old
                     // configuration is still in place.
                     append(r, static_cast<const RES_ResamplerState *>(p)->ps16CoefTab);
                     append(r, static_cast<const RES_ResamplerState *>(p)->s32InRate);
                     return r;
                 },
                 [](void *p) {
                     std::vector<int16_t> in(2048), out(4096);
                     // At the kept 8000 -> 12000, 2048 frames give 2048 * 12000 / 8000 = 3072, the
                     // expected answer; at 48000 -> 8000 there would be about 341. The object is
                     // mono, so 4096 output samples are enough.
                     return RES_NEW_ResamplerProcessFrame(handle(p), in.data(), out.data(), 2048, 48000, 8000, 1);
                 },
                 3072});
    // Linear update: rates or channels create refuses change nothing.
    for (auto [a, b, ch] :
         {std::tuple{0, 48000, 2}, {44100, ZU_LINEAR_MAX_RATE + 1, 2}, {44100, 48000, 11}, {44100, 48000, 0}}) {
        v.push_back({"RES_LinearSRC_UpdateChange(" + std::to_string(a) + ", " + std::to_string(b) + ", ch " +
                         std::to_string(ch) + ")",
                     lin(44100, 48000, 0), free_lin, linear_state,
                     [a = a, b = b, ch = ch](void *p) {
                         RES_LinearSRC_UpdateChange(lin_state(p), a, b, 16, ch);
                         return 0;
                     },
                     0});
    }
    // Speed adjustment: outside -100..100, the current value, or one that
    // would stop the position (1 Hz input, any slowing): ignored.
    const struct {
        // The 1 Hz row rests on integer division: scaled as in the long-stream test, 1 * (1000 -
        // 1) / 1000 is 0, a step that does not advance. In the first row 101 and -101 lie one past
        // the limits, and 30 is already current.
        int32_t in, out, current;
        std::vector<int32_t> refused;
    } speeds[] = {{44100, 48000, 30, {101, -101, 1000, INT32_MIN, INT32_MAX, 30}}, {1, 8000, 0, {-1, -100}}};
    for (const auto &sp : speeds) {
        for (int32_t adjust : sp.refused) {
            v.push_back({"RES_LinearSRC_SetSpeedAdjust(" + std::to_string(adjust) + ") at " +
                             std::to_string(sp.in) + " Hz",
                         lin(sp.in, sp.out, sp.current), free_lin, linear_state,
                         [=](void *p) {
                             RES_LinearSRC_SetSpeedAdjust(lin_state(p), adjust);
                             return 0;
                         },
                         0});
        }
    }
    // Volume: a null buffer or a count of 0 or below in either argument
    // touches nothing, also when both are negative.
    for (auto [frames, ch] : {std::pair{4, 0}, {0, 2}, {-1, 2}, {-4, -2}, {INT32_MIN, INT32_MIN}}) {
        // -4 x -2 multiplies to 8, exactly the size of the buffer, so a check of the product alone
        // would let all eight samples change. INT32_MIN x INT32_MIN is 2 to the power 62, whose
        // low 32 bits are 0. The two counts have to be tested one by one.
        v.push_back({"RES_Volume_ProcessFrame(" + std::to_string(frames) + " x " + std::to_string(ch) + ")",
                     [] { return static_cast<void *>(new std::vector<int16_t>(8, 1000)); },
                     [](void *p) { delete static_cast<std::vector<int16_t> *>(p); },
                     [](const void *p) {
                         // Volume has no object of its own, so the sample buffer takes that place
                         // and its contents are the state.
                         const auto &b = *static_cast<const std::vector<int16_t> *>(p);
                         return std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(b.data()),
                                                     reinterpret_cast<const uint8_t *>(b.data() + b.size()));
                     },
                     [frames = frames, ch = ch](void *p) {
                         RES_Volume_ProcessFrame(static_cast<std::vector<int16_t> *>(p)->data(), frames, 16, ch,
                                                 16384);
                         // The counts are valid and the buffer is null, so coming back from the
                         // call is the whole check.
                         RES_Volume_ProcessFrame(nullptr, 100, 16, 2, 16384);
                         return 0;
                     },
                     0});
    }
    return v;
}

TEST(BadInput, RefusedSettingsChangeNothing)
{
    for (const SettingCase &c : setting_cases()) {
        SCOPED_TRACE(c.what);
        void *p = c.create();
        ASSERT_NE(p, nullptr);
        // Full snapshots contain pointers, so a call that swapped a buffer for another at a new
        // address would fail here even with equal contents.
        const std::vector<uint8_t> before = c.state(p);
        EXPECT_EQ(c.call(p), c.answer);
        EXPECT_EQ(c.state(p), before);
        c.release(p);
    }
}

// The other calls' answers to null handles and edge values.
TEST(BadInput, Answers)
{
    // Both size queries have to answer 0 for this handle instead of dividing by its input rate.
    RES_ResamplerState *zero = RES_Resampler2X_Create(0, 16000, 1, 1);
    // This ratio drives the size arithmetic to its limits. 2048 input frames would make 2048 *
    // 2147483647 output frames, so the bound stops at INT32_MAX. The reverse query for INT32_MIN
    // is -2147483648 / 2147483647, which truncates to -1.
    RES_ResamplerState *huge = RES_Resampler2X_Create(1, INT32_MAX, 1, 2);
    // Half of 2147483647 truncates to 1073741823, so the expected bound of 1073741825 lies two
    // frames above it. Seven frames halved are 3.5, and the block answers 4.
    RES_ResamplerState *down = RES_Resampler2X_Create(16000, 8000, 2, 2);
    // Index 7 is within the range create accepts but has no kernel behind it: the handle exists,
    // and its process calls answer 0 frames.
    RES_ResamplerState *empty = RES_Resampler2X_Create(8000, 8000, 7, 2);
    // The check rows use this object: the answer is 1 when the asked channels or width differ from
    // its own, and 0 when all match.
    RES_ResamplerState *poly = RES_NEW_ResamplerCreate(8000, 12000, 1, 16, 77);  // bWide16 taken as set
    RES_ResamplerState *wrap = RES_NEW_ResamplerCreate(48000, 44100, 2, 16, 0);
    RES_LinearSRC_State *lin = nullptr;
    // A null object answers 0xFFFFFFFF to the bound query, so for this live one the bound stops
    // one lower, at 0xFFFFFFFE, and the two stay distinct.
    RES_LinearSRC_Create(&lin, 44100, 48000, 16, 2);
    std::vector<int16_t> in(2 * 4096), out(2 * 8192, 3);
    const struct {
        const char *what;
        // 64 bits hold both signed and unsigned answers, so 0xFFFFFFFF is compared as 4294967295
        // and not mixed up with -1.
        int64_t got, want;
    } answers[] = {
        {"RES_NEW_ResamplerCheck(null)", RES_NEW_ResamplerCheck(nullptr, 44100, 48000, 2, 16),
         RES_NEW_ERR_NULL_OBJECT},
        {"RES_NEW_ResamplerGetMaxOutputNum(null)", RES_NEW_ResamplerGetMaxOutputNum(nullptr, 2),
         RES_NEW_ERR_NULL_OBJECT},
        {"RES_ResampleConfig(null)", RES_ResampleConfig(nullptr, 8000, 12000), -1},
        {"RES_Resampler2X_GetMaxOutputNum(null)", RES_Resampler2X_GetMaxOutputNum(nullptr, 100), 0},
        {"RES_Resampler2X_GetMinInputNum(null)", RES_Resampler2X_GetMinInputNum(nullptr, 100), 0},
        {"RES_LinearSRC_GetMaxOutputNum(null)", RES_LinearSRC_GetMaxOutputNum(nullptr, 100), 0xFFFFFFFFu},
        {"RES_LinearSRC_CheckUpdate(null)", RES_LinearSRC_CheckUpdate(nullptr, 44100, 48000, 16, 2), 0},
        {"RES_LinearSRC_CheckDoSRC(null)", RES_LinearSRC_CheckDoSRC(nullptr), 0},
        {"integer-ratio bound, zero rate", RES_Resampler2X_GetMaxOutputNum(zero, 100), 0},
        {"integer-ratio input count, zero rate", RES_Resampler2X_GetMinInputNum(zero, 100), 0},
        {"integer-ratio bound, saturated", RES_Resampler2X_GetMaxOutputNum(huge, 2048), INT32_MAX},
        {"integer-ratio input count, without overflow", RES_Resampler2X_GetMinInputNum(huge, INT32_MIN), -1},
        {"integer-ratio bound of INT32_MAX frames", RES_Resampler2X_GetMaxOutputNum(down, INT32_MAX), 1073741825},
        {"integer-ratio stereo, 7 frames down by 2", RES_Resampler2X_Process(down, in.data(), 7, out.data()), 4},
        {"empty kernel slot", RES_Resampler2X_Process(empty, in.data(), 64, out.data()), 0},
        {"empty kernel slot, public process", ZU_Resampler_Process(empty, in.data(), 64, out.data()), 0},
        {"polyphase check, other bit width", RES_NEW_ResamplerCheck(poly, 8000, 12000, 1, 24), 1},
        {"polyphase check, other channels", RES_NEW_ResamplerCheck(poly, 8000, 12000, 3, 16), 1},
        {"polyphase check, same", RES_NEW_ResamplerCheck(poly, 8000, 12000, 1, 16), 0},
        {"bWide16 77: the 32-bit path", poly->ps32Buf != nullptr, 1},
        {"polyphase bound of an odd count", RES_NEW_ResamplerGetMaxOutputNum(poly, 7), kErrFrames},
        {"wrapper bound of a huge count", RES_NEW_ResamplerGetMaxOutputNum(wrap, -1), INT32_MAX},
        {"linear bound of a huge count", RES_LinearSRC_GetMaxOutputNum(lin, 0xFFFFFFFFu), 0xFFFFFFFEu},
    };
    for (const auto &a : answers) {
        EXPECT_EQ(a.got, a.want) << a.what;
    }
    // Of the process calls above, the 7-frame block is the one that writes: 4 frames x 2 channels
    // = 8 samples. The rest must still hold the fill value 3.
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 8, out.end()), std::vector<int16_t>(out.size() - 8, 3));
    // Null handles: nothing done.
    ZU_Resampler_Free(nullptr);
    RES_Resample2X_Flush(nullptr);
    RES_Resampler2X_Free(nullptr);
    RES_NEW_ResampleFlush(nullptr);
    RES_NEW_ResamplerFree(nullptr);
    RES_LinearSRC_Destroy(nullptr);
    RES_LinearSRC_UpdateChange(nullptr, 44100, 48000, 16, 2);
    RES_LinearSRC_SetSpeedAdjust(nullptr, 10);
    for (RES_ResamplerState *s : {zero, huge, down, empty}) {
        RES_Resampler2X_Free(s);
    }
    RES_NEW_ResamplerFree(poly);
    RES_NEW_ResamplerFree(wrap);
    RES_LinearSRC_Destroy(lin);
}

}  // namespace
