// Fuzzer of the linear calls: create with any rates, bit width and channel
// count (and a failing allocation), then processing of any frame count,
// speed adjustments, parameter checks and updates, the conversion query and
// the output bound, with any arguments, null pointers included.
//
// Checked on every call: create refuses exactly what the engine cannot serve,
// with nothing allocated; every refused or ignored call leaves the record as
// it was; an accepted adjustment or update sets the record as documented;
// a block writes no more frames than RES_LinearSRC_GetMaxOutputNum promised
// just before it, and nothing past them.  The sequence run twice gives the
// same bits, and the blocks between adjustments and updates, cut into other
// blocks, give the same output.
#include <algorithm>
#include <array>
#include <cstring>

#include "fuzz_common.h"
#include "zu_linear_src.h"

namespace {

using zf::Buffer;
using zf::Reader;
using zf::Trace;

constexpr int32_t kMaxRate = ZU_LINEAR_MAX_RATE;
// Sets the usual range of the decoder, which takes a 16-bit value modulo 5001 and so gets 0 to
// 5000 frames.
constexpr int32_t kMaxFrames = 5000;
// A block whose promised output is larger than this is skipped before any buffer is made, since
// extreme rate ratios would otherwise ask for huge buffers.
constexpr uint32_t kMaxOutFrames = 40000;
// Equals the largest entry of kOddFrames other than INT32_MAX, so a block of 70000 frames can
// still run while one of INT32_MAX is skipped.
constexpr int32_t kMaxInFrames = 70000;

constexpr auto kRates = zf::standard_rates_and(
    std::array<int32_t, 11>{48000, 44100, 1, 2, 0, -1, kMaxRate, kMaxRate + 1, 7350, 100000, 999});
// Only 16 means two-byte samples; every other value, 0 and -1 included, is processed as four-byte
// words. linear_params_ok is not given the bit width, so create must not refuse any of these.
constexpr std::array<int32_t, 8> kBits = {16, 32, 24, 16, 18, 0, -1, 20};
constexpr std::array<int32_t, 14> kChannels = {1, 2, 3, 6, 8, 10, 1, 2, 0, 11, -1, 5, 9, 4};
// The accepted range is -100 to 100, so 101 and -101 sit just outside it. Zero appears twice,
// which makes a return to normal speed more frequent.
constexpr std::array<int32_t, 16> kAdjust = {0, 5, -5, 100, -100, 101, -101, 10, -10, 50, -50, 1, -1, 0, 20, -99};
constexpr std::array<int32_t, 8> kOddFrames = {0, -1, INT32_MIN, INT32_MAX, 1, 2, 3, 70000};

using zf::linear_params_ok;

struct Params {
    int32_t in, out, bits, channels;
};

enum class Kind : uint8_t { Process, Speed, CheckUpdate, Update, DoSrc, Bound, NullCalls };

// One decoded call. The fields are shared between kinds, so the meaning of a field depends on
// kind, and a kind ignores the fields it has no use for.
struct Op {
    Kind kind;
    int32_t frames;  // also the adjustment, or the bound's argument
    Params q;
    uint8_t nulls;  // bit 0 state, bit 1 input, bit 2 output
    uint8_t signal;
};

struct Program {
    Params c;
    uint8_t fail;
    uint32_t seed;
    std::vector<Op> ops;
};

// The order of the picks is part of the input format: changing it makes saved inputs decode to
// other programs.
Params params(Reader &r)
{
    Params q{};
    q.in = r.pick(kRates);
    q.out = r.pick(kRates);
    q.bits = r.pick(kBits);
    q.channels = r.pick(kChannels);
    return q;
}

Program decode(Reader &r)
{
    Program p{};
    p.c = params(r);
    const uint8_t fail = r.u8();
    // Only the 16 byte values from 0xF0 up plan a failure, so the other 240 leave create with
    // memory and the rest of the program has an engine to work on.
    p.fail = (fail & 0xF0) == 0xF0 ? 1 : 0;
    p.seed = r.u32();
    // The limit of 48 calls keeps the time and memory of one input bounded however long the data
    // is.
    while (!r.empty() && p.ops.size() < 48) {
        Op op{};
        // Of the 32 values, 18 give a block, 5 a speed change, 1 the null calls, and the four
        // other kinds get 2 each. Blocks dominate so that stretches hold enough stream to be worth
        // cutting again.
        const uint8_t k = r.u8() % 32;
        op.kind = k < 18   ? Kind::Process
                  : k < 23 ? Kind::Speed
                  : k < 25 ? Kind::CheckUpdate
                  : k < 27 ? Kind::Update
                  : k < 29 ? Kind::DoSrc
                  : k < 31 ? Kind::Bound
                           : Kind::NullCalls;
        const uint8_t sel = r.u8();
        const uint16_t v = r.u16();
        switch (op.kind) {
        // Below 240 the table is used, and as 240 is 15 times 16 each entry is equally likely. The
        // other values take the raw 16 bits as a signed number, mostly far out of range.
        case Kind::Speed: op.frames = sel < 240 ? kAdjust[sel % kAdjust.size()] : static_cast<int16_t>(v); break;
        case Kind::Bound: op.frames = static_cast<int32_t>(r.u32()); break;
        default:
            // Values below 200 give ordinary blocks, 200 to 239 walk the eight odd counts evenly,
            // and the last 16 give tiny blocks of 0 to 7 frames.
            op.frames = sel < 200 ? v % (kMaxFrames + 1) : sel < 240 ? kOddFrames[sel % kOddFrames.size()] : v % 8;
            break;
        }
        if (op.kind == Kind::CheckUpdate || op.kind == Kind::Update) {
            op.q = params(r);
        }
        const uint8_t nulls = r.u8();
        op.nulls = (nulls & 0xF0) == 0xF0 ? nulls & 7 : 0;
        op.signal = r.u8();
        p.ops.push_back(op);
    }
    return p;
}

// Owns one engine record and destroys it at scope end, also when create left the pointer null. A
// copy would destroy the same record twice, so it is held in place and not passed by value.
struct Linear {
    RES_LinearSRC_State *p = nullptr;
    ~Linear() { RES_LinearSRC_Destroy(p); }
};

// Compares the whole record byte by byte, so a stray write to a field that no check names is found
// as well.
bool same(const RES_LinearSRC_State &a, const RES_LinearSRC_State &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool holds(const RES_LinearSRC_State &s, const Params &q)
{
    return s.s32InRate == q.in && s.s32OutRate == q.out && s.s32BitWidth == q.bits && s.s32Channels == q.channels;
}

// A new engine for these parameters (the record as create or a changing
// update leaves it), without the reciprocal, which has its own tests.
bool fresh(const RES_LinearSRC_State &s, const Params &q)
{
    // Only the first q.channels entries are required to be zero. Both callers have passed q
    // through linear_params_ok first, so the count is one the engine accepts.
    bool silent = true;
    for (int32_t c = 0; c < q.channels; ++c) {
        silent = silent && s.as32LastFrame[c] == 0;
    }
    return holds(s, q) && s.s32Step == q.in && s.s32Pos == 0 && s.bRefresh == 0 && s.s32SpeedAdjust == 0 &&
           s.s32IvtSf > 0 && silent;
}

// A stretch of stream between two calls that change the conversion.
struct Stretch {
    Op opener{};  // the adjustment or update that starts it (Process for the first)
    int32_t channels = 0;
    size_t sample = 0;  // bytes of a sample
    std::vector<uint8_t> in, out;
    // Frames taken in over all blocks of the stretch; the byte length of in is this times channels
    // times sample.
    int64_t frames = 0;
    int32_t largest = 0;
};

class Runner {
public:
    Runner(const Program &p, Trace &trace) : p_(p), t_(trace) {}

    // Creates the engine, plays the operations in order and hands out the recorded stretches by
    // moving them, so a Runner is good for one run.
    std::vector<Stretch> run()
    {
        zf::plan_failures(p_.fail);
        RES_LinearSRC_Create(&st_.p, p_.c.in, p_.c.out, p_.c.bits, p_.c.channels);
        const int requests = zt::alloc_requests();
        zt::alloc_reset();
        // Records only whether there is an engine, because the address itself may differ between
        // the two runs that must give the same trace.
        t_.value(st_.p != nullptr);
        if (!linear_params_ok(p_.c.in, p_.c.out, p_.c.channels)) {
            ZF_CHECK(st_.p == nullptr && requests == 0, "bad rates or channels: null, nothing allocated");
        } else if (p_.fail == 0) {
            // With a failure planned and good parameters neither branch applies: both a null and a
            // working engine are allowed then.
            ZF_CHECK(st_.p != nullptr && fresh(*st_.p, p_.c), "create makes a new engine");
        }
        // Opens the first stretch even without an engine, so that process can append to the last
        // one. Op{} has kind Process, which tells recut to make no opening call.
        cut(Op{});
        for (const Op &op : p_.ops) {
            switch (op.kind) {
            case Kind::Process: process(op); break;
            case Kind::Speed: speed(op); break;
            case Kind::CheckUpdate: check(op); break;
            case Kind::Update: update(op); break;
            case Kind::DoSrc: dosrc(); break;
            case Kind::Bound: bound(static_cast<uint32_t>(op.frames)); break;
            case Kind::NullCalls: null_calls(); break;
            }
        }
        return std::move(stretches_);
    }

private:
    // Starts a new stretch from the record as it is now, so it must run after the call that
    // changed the conversion. Called earlier, it would store the old channel count and sample
    // size. Without an engine both stay 0.
    void cut(const Op &opener)
    {
        stretches_.emplace_back();
        Stretch &s = stretches_.back();
        s.opener = opener;
        if (st_.p != nullptr) {
            s.channels = st_.p->s32Channels;
            s.sample = st_.p->s32BitWidth == 16 ? 2 : 4;
        }
    }

    // Works out from the arguments alone whether the block must be accepted, then compares the
    // call with that. Accepted blocks are appended to the open stretch, refused and skipped ones
    // leave the stream position alone.
    void process(const Op &op)
    {
        const int32_t n = op.frames;
        if ((op.nulls & 1) != 0 || st_.p == nullptr) {
            int32_t x[4] = {1, 2, 3, 4};
            int32_t y[4] = {};
            ZF_CHECK(RES_LinearSRC_ProcessFrame(nullptr, x, y, 1) == 0 && y[0] == 0,
                     "null state: 0, nothing written");
            return;
        }
        const RES_LinearSRC_State before = *st_.p;
        const size_t ch = static_cast<size_t>(before.s32Channels);
        const size_t sz = before.s32BitWidth == 16 ? 2 : 4;
        const bool nulls = (op.nulls & 6) != 0;
        uint32_t bound = 0;
        if (!nulls && n > 0) {
            bound = RES_LinearSRC_GetMaxOutputNum(st_.p, static_cast<uint32_t>(n));
            // From rate 1 to 48000, for instance, 2 frames promise 2 * 48000 / 1 + 1 = 96001
            // frames, over the limit. The skip comes before the engine is called, so neither the
            // record nor pos_ moves.
            if (bound > kMaxOutFrames || n > kMaxInFrames) {
                t_.value(-1);  // more output than the fuzzer holds: skipped
                return;
            }
        }
        const bool accepted = !nulls && n > 0;
        const size_t samples = accepted ? static_cast<size_t>(n) * ch : 0;
        Buffer<uint8_t> in(samples * sz);
        for (size_t i = 0; i < samples; ++i) {
            // The signal is indexed by samples accepted so far, so it runs on across block borders
            // instead of starting again in each block.
            const int32_t word = zf::signal_word(p_.seed, op.signal, pos_ + i);
            if (sz == 2) {
                const int16_t v = zf::to_sample<int16_t>(word);
                std::memcpy(&in[2 * i], &v, 2);
            } else {
                std::memcpy(&in[4 * i], &word, 4);
            }
        }
        // Sized to exactly the promised frames: a bound of 11 stereo frames of 16 bits gives 44
        // bytes. For a refused call bound is 0 and the buffer is empty.
        Buffer<uint8_t> out(size_t{bound} * ch * sz);
        const int32_t got = RES_LinearSRC_ProcessFrame(st_.p, (op.nulls & 2) != 0 ? nullptr : in.data(),
                                                       (op.nulls & 4) != 0 ? nullptr : out.data(), n);
        t_.value(got);
        if (!accepted) {
            ZF_CHECK(got == 0 && same(before, *st_.p), "an empty or null block: 0, nothing changes");
            return;
        }
        ZF_CHECK(got >= 0 && static_cast<uint32_t>(got) <= bound, "no more frames than the bound promised");
        const size_t used = static_cast<size_t>(got) * ch * sz;
        ZF_CHECK(out.untouched_from(used), "nothing written past the frames reported");
        ZF_CHECK(st_.p->bRefresh == 0, "a block consumes the hand-over");
        ZF_CHECK(st_.p->s32Pos >= 0, "the position stays non-negative");
        t_.bytes(out.data(), used);
        pos_ += samples;
        Stretch &s = stretches_.back();
        s.in.insert(s.in.end(), in.data(), in.data() + in.size());
        s.out.insert(s.out.end(), out.data(), out.data() + used);
        s.frames += n;
        s.largest = std::max(s.largest, n);
    }

    void speed(const Op &op)
    {
        const int32_t v = op.frames;
        if ((op.nulls & 1) != 0 || st_.p == nullptr) {
            RES_LinearSRC_SetSpeedAdjust(nullptr, v);
            return;
        }
        const RES_LinearSRC_State before = *st_.p;
        RES_LinearSRC_SetSpeedAdjust(st_.p, v);
        // Computed in 64 bits because the product with up to 1100 could pass 32 bits at high
        // rates. The division truncates: 44100 with an adjustment of 5 gives 44320500 / 1000 =
        // 44320.
        const int64_t step = int64_t{before.s32InRate} * (1000 + v) / 1000;
        // An adjustment is also ignored when it equals the current one or when the step would
        // vanish: at input rate 1, -1 gives 999 / 1000 = 0.
        const bool takes = v >= -100 && v <= 100 && v != before.s32SpeedAdjust && step > 0;
        if (!takes) {
            ZF_CHECK(same(before, *st_.p), "an ignored adjustment changes nothing");
            return;
        }
        const RES_LinearSRC_State &s = *st_.p;
        // The hand-over is due when the adjustment passes between zero and non-zero, and one
        // already pending stays. So 0 to 5 sets it, 5 to 10 leaves it as it was, and 10 to 0 sets
        // it.
        const bool refresh = before.bRefresh != 0 || ((before.s32SpeedAdjust == 0) != (v == 0));
        ZF_CHECK(s.s32SpeedAdjust == v && s.s32Step == step && (s.bRefresh != 0) == refresh &&
                     s.s32Pos == before.s32Pos &&
                     std::memcmp(s.as32LastFrame, before.as32LastFrame, sizeof s.as32LastFrame) == 0,
                 "an adjustment sets the step and the hand-over only");
        cut(op);
    }

    void check(const Op &op)
    {
        const int32_t got = RES_LinearSRC_CheckUpdate(st_.p, op.q.in, op.q.out, op.q.bits, op.q.channels);
        t_.value(got);
        if (st_.p == nullptr) {
            ZF_CHECK(got == 0, "check of a null state is 0");
            return;
        }
        ZF_CHECK(got == (holds(*st_.p, op.q) ? 0 : 1), "check compares the four parameters");
    }

    void update(const Op &op)
    {
        if ((op.nulls & 1) != 0 || st_.p == nullptr) {
            RES_LinearSRC_UpdateChange(nullptr, op.q.in, op.q.out, op.q.bits, op.q.channels);
            return;
        }
        const RES_LinearSRC_State before = *st_.p;
        RES_LinearSRC_UpdateChange(st_.p, op.q.in, op.q.out, op.q.bits, op.q.channels);
        // The speed adjustment is not among the compared parameters, so an update to the same four
        // values keeps the adjusted step, while a changing one puts the step back to the input
        // rate.
        if (!linear_params_ok(op.q.in, op.q.out, op.q.channels) || holds(before, op.q)) {
            ZF_CHECK(same(before, *st_.p), "a bad or unchanged update changes nothing");
            return;
        }
        ZF_CHECK(fresh(*st_.p, op.q), "a changing update resets the engine");
        cut(op);
    }

    void dosrc()
    {
        const int32_t got = RES_LinearSRC_CheckDoSRC(st_.p);
        t_.value(got);
        if (st_.p == nullptr) {
            ZF_CHECK(got == 0, "query of a null state is 0");
            return;
        }
        const RES_LinearSRC_State &s = *st_.p;
        // At 48000 to 48000 the answer is 0. An adjustment of 5 makes the step 48240 and the
        // answer 1. Back at 0 the step matches again, but the pending hand-over keeps the answer
        // at 1 until a block is processed.
        ZF_CHECK(got == ((s.s32Step != s.s32OutRate || s.bRefresh != 0) ? 1 : 0),
                 "interpolating or hand-over due");
    }

    void bound(uint32_t n)
    {
        const uint32_t got = RES_LinearSRC_GetMaxOutputNum(st_.p, n);
        t_.value(got);
        if (st_.p == nullptr) {
            ZF_CHECK(got == 0xFFFFFFFFu, "bound of a null state");
            return;
        }
        const RES_LinearSRC_State &s = *st_.p;
        const uint64_t scaled = uint64_t{n} * static_cast<uint32_t>(s.s32OutRate);
        const uint64_t div = static_cast<uint32_t>(std::min(s.s32Step, s.s32InRate));
        // Rounds up only when the stream is slowed. For 100 frames from 48000 to 44100: 4410000 /
        // 48000 gives 91, plus 1 is 92. At -100 the step is 43200, the quotient rounds up to 103
        // and the bound is 104. The cap keeps 0xFFFFFFFF for the null state.
        const uint64_t expect = std::min<uint64_t>((scaled + (s.s32Step < s.s32InRate ? div - 1 : 0)) / div + 1,
                                                   0xFFFFFFFEu);
        ZF_CHECK(got == expect, "the bound in 64 bits, saturated");
    }

    void null_calls()
    {
        RES_LinearSRC_State dummy{};
        // The slot starts non-null, so the check can tell that a refused create cleared it.
        RES_LinearSRC_State *slot = &dummy;
        const int requests = zt::alloc_requests();
        RES_LinearSRC_Create(nullptr, 48000, 44100, 16, 2);
        RES_LinearSRC_Create(&slot, 0, 44100, 16, 2);
        ZF_CHECK(slot == nullptr && zt::alloc_requests() == requests,
                 "refused create: null slot, nothing allocated");
        RES_LinearSRC_Destroy(nullptr);
        ZF_CHECK(RES_LinearSRC_GetMaxOutputNum(nullptr, 100) == 0xFFFFFFFFu, "null bound");
        ZF_CHECK(RES_LinearSRC_CheckUpdate(nullptr, 1, 2, 16, 1) == 0, "null check");
        ZF_CHECK(RES_LinearSRC_CheckDoSRC(nullptr) == 0, "null query");
        RES_LinearSRC_UpdateChange(nullptr, 8000, 16000, 16, 1);
        RES_LinearSRC_SetSpeedAdjust(nullptr, 5);
    }

    const Program &p_;
    Trace &t_;
    Linear st_;
    std::vector<Stretch> stretches_;
    // Samples, not frames, accepted since create; a new stretch does not reset it.
    size_t pos_ = 0;
};

// Each stretch again, cut at other places, opened by the same call.
void recut(const Program &p, const std::vector<Stretch> &expect)
{
    Linear st;
    RES_LinearSRC_Create(&st.p, p.c.in, p.c.out, p.c.bits, p.c.channels);
    ZF_CHECK(st.p != nullptr, "the same create succeeds again");
    uint64_t seed = p.seed;
    // The openers are replayed at the same points of the stream, so the engine enters each stretch
    // in the state it had in the first run. Only the cuts within a stretch differ.
    for (const Stretch &s : expect) {
        if (s.opener.kind == Kind::Speed) {
            RES_LinearSRC_SetSpeedAdjust(st.p, s.opener.frames);
        } else if (s.opener.kind == Kind::Update) {
            const Params &q = s.opener.q;
            RES_LinearSRC_UpdateChange(st.p, q.in, q.out, q.bits, q.channels);
        }
        const size_t frame = static_cast<size_t>(s.channels) * s.sample;
        seed = zf::mix(seed);
        std::vector<uint8_t> got;
        size_t at = 0;
        // An empty stretch has largest 0, so the block limit is raised to 1 to stay a usable size.
        for (int32_t n : zf::recut(seed, s.frames, 1, std::max<int32_t>(s.largest, 1), true)) {
            Buffer<uint8_t> in(static_cast<size_t>(n) * frame);
            if (in.size() != 0) {
                std::memcpy(in.data(), s.in.data() + at, in.size());
            }
            at += in.size();
            const uint32_t bound = RES_LinearSRC_GetMaxOutputNum(st.p, static_cast<uint32_t>(n));
            Buffer<uint8_t> out(size_t{bound} * frame);
            const int32_t w = RES_LinearSRC_ProcessFrame(st.p, in.data(), out.data(), n);
            ZF_CHECK(w >= 0 && static_cast<uint32_t>(w) <= bound, "re-cut block within its bound");
            got.insert(got.end(), out.data(), out.data() + static_cast<size_t>(w) * frame);
        }
        // The vectors are compared whole, so a differing frame count fails just as a differing
        // sample does.
        ZF_CHECK(got == s.out, "other block sizes give the same output");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return zf::drive(
        data, size, decode, [](const Program &p, Trace &t) { return Runner(p, t).run(); },
        [](const Program &p, const std::vector<Stretch> &stretches) {
            // The replay creates its engine without planned failures and insists on success, so
            // programs with a failure or refused parameters are left out.
            if (p.fail == 0 && linear_params_ok(p.c.in, p.c.out, p.c.channels)) {
                recut(p, stretches);
            }
        });
}
