// Fuzzer of the polyphase calls: create with any rates, channel count, bit
// width and bWide16 (and failing allocations), then processing of 16-bit and
// wide samples, interleaved and planar, with reconfiguration to any rates in
// the middle of the stream, direct reconfiguration, flush, check and the
// output bound, with any arguments, null pointers included.  Linear wrappers
// take the same calls.
//
// Checked on every call: each refusal returns its code and changes neither
// the record nor the history; an accepted block writes no more frames than
// the bound of the configuration that served it promised (the buffer is the
// larger of the bounds before and after a reconfiguration, exactly), exactly
// ceil((n U - P) / D) frames on a polyphase object, and nothing past them;
// check and the bound answer from the record.  The sequence run twice gives
// the same bits.  The accepted blocks of each stretch between flushes and
// reconfigurations, cut into other even blocks and fed interleaved, give the
// same output, except after a reconfiguration that lengthens the history,
// whose older part is then left over from the buffer's earlier use.
#include <algorithm>
#include <array>
#include <cstring>

#include "fuzz_common.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"

namespace {

using zf::Buffer;
using zf::Reader;
using zf::Trace;

// The largest count a polyphase object takes in one block; above it the call must answer
// RES_NEW_ERR_FRAMES.
constexpr int32_t kMaxFrames = ZU_MAX_BLOCK_FRAMES;
// Frames a linear wrapper is given at most, and its output cap.
constexpr int32_t kLinearFrames = 6000;
// Wrapper blocks promising more are skipped, and the room reserved for a requested polyphase
// reconfiguration is cut to this.
constexpr int64_t kMaxOutFrames = 65536;

constexpr auto kRates = zf::standard_rates_and(
    std::array<int32_t, 11>{48000, 44100, 8000, 0, -44100, 1, 1280, 192003, 2000, 5512, INT32_MAX});
// Only 1 and 2 can be served by a polyphase object, so they fill half the table. 3 and 10 can only
// lead to a linear wrapper, and 0 and -1 are bad counts.
constexpr std::array<int32_t, 8> kChannels = {1, 2, 1, 2, 0, 3, 10, -1};
// 16, 18, 20 and 24 suit a polyphase object. The others, 0 and -16 included, do not make create
// fail but must give a linear wrapper.
constexpr std::array<int32_t, 10> kBits = {16, 18, 20, 24, 16, 24, 32, 0, 17, -16};
constexpr std::array<int32_t, 10> kOddFrames = {1, 2047, 2049, 2050, -2, -1, 4096, INT32_MIN, INT32_MAX, 4097};

struct Create {
    int32_t in, out, channels, bits, wide;
    uint8_t fail;
};

enum class Kind : uint8_t { Process, SetRates, Flush, Check, Config, Bound, NullCalls };

// One decoded call. SetRates uses only a and b, and calls nothing itself: it changes the rates
// that later blocks ask for.
struct Op {
    Kind kind;
    int32_t frames;
    int32_t a, b, c, d;  // rates, channels, bit width as the call takes them
    uint8_t nulls;       // bit 0 object, bit 1 input, bit 2 output
    uint8_t signal;
    int32_t interleaved;
};

struct Program {
    Create c;
    uint32_t seed;
    std::vector<Op> ops;
};

// Turns the input bytes into a create call and at most 48 operations. The order of the reads is
// the input format, so moving one changes what saved inputs mean.
Program decode(Reader &r)
{
    Program p{};
    p.c.in = r.pick(kRates);
    p.c.out = r.pick(kRates);
    p.c.channels = r.pick(kChannels);
    p.c.bits = r.pick(kBits);
    const uint8_t w = r.u8();
    // The last six byte values give -50 to -45: non-zero flags other than 1, which must act as set
    // and be stored unchanged.
    p.c.wide = w < 128 ? 0 : w < 250 ? 1 : static_cast<int32_t>(w) - 300;
    const uint8_t fail = r.u8();
    // Values from 0xE0 up take their low three bits as the failure plan, 0 to 7, where 0 plans
    // none.
    p.c.fail = (fail & 0xE0) == 0xE0 ? fail & 7 : 0;
    p.seed = r.u32();
    while (!r.empty() && p.ops.size() < 48) {
        Op op{};
        const uint8_t k = r.u8() % 32;
        // Of the 32 values, 20 give a block, 3 new rates, 1 the null calls, and the four other
        // kinds get 2 each.
        op.kind = k < 20   ? Kind::Process
                  : k < 23 ? Kind::SetRates
                  : k < 25 ? Kind::Flush
                  : k < 27 ? Kind::Check
                  : k < 29 ? Kind::Config
                  : k < 31 ? Kind::Bound
                           : Kind::NullCalls;
        const uint8_t sel = r.u8();
        const uint16_t v = r.u16();
        if (sel < 200) {
            // Doubling gives even counts, the only ones a polyphase object accepts, so most blocks
            // get past its count check.
            op.frames = 2 * (v % (kMaxFrames / 2 + 1));
        } else if (sel < 235) {
            op.frames = kOddFrames[sel % kOddFrames.size()];
        } else {
            // Counts of either parity up to 5999, which a linear wrapper takes in full while a
            // polyphase object refuses the odd and the too long ones.
            op.frames = v % kLinearFrames;
        }
        if (op.kind != Kind::Process && op.kind != Kind::Bound) {
            op.a = r.pick(kRates);
            op.b = r.pick(kRates);
            op.c = r.pick(kChannels);
            op.d = r.pick(kBits);
        }
        const uint8_t nulls = r.u8();
        op.nulls = (nulls & 0xF0) == 0xF0 ? nulls & 7 : 0;
        op.signal = r.u8();
        const uint8_t il = r.u8();
        // Only 0 means planar. The values 250 to 255 are passed through to show that any other
        // non-zero flag is taken as interleaved.
        op.interleaved = il < 120 ? 1 : il < 250 ? 0 : static_cast<int32_t>(il);
        p.ops.push_back(op);
    }
    return p;
}

// Owns one resampler and frees it at scope end, also when create returned null. A copy would free
// it twice.
struct Object {
    RES_ResamplerState *p = nullptr;
    ~Object() { RES_NEW_ResamplerFree(p); }
};

using zf::linear_params_ok;

bool polyphase_bits(int32_t bits) { return bits == 16 || bits == 18 || bits == 20 || bits == 24; }

// Sample sizes of the object's input and output.
size_t in_size(const RES_ResamplerState &s)
{
    const int32_t bits = zu::is_linear_wrapper(s) ? s.pstLinear->s32BitWidth : s.s32BitWidth;
    return bits == 16 ? 2 : 4;
}
// A polyphase object of 16 bits with bWide16 set reads two-byte samples and writes four-byte ones,
// so the two sizes can differ. A wrapper's output always has the size of its input.
size_t out_size(const RES_ResamplerState &s)
{
    if (zu::is_linear_wrapper(s)) {
        return s.pstLinear->s32BitWidth == 16 ? 2 : 4;
    }
    return s.s32BitWidth == 16 && s.bWide16 == 0 ? 2 : 4;
}
int32_t channels_of(const RES_ResamplerState &s)
{
    return zu::is_linear_wrapper(s) ? s.pstLinear->s32Channels : s.s32Channels;
}

// The bound a polyphase object reports for n frames at these rates.
int64_t bound_at(int32_t in, int32_t out, int32_t channels, int32_t n)
{
    if (in <= 0 || out <= 0) {
        return 0;
    }
    return int64_t{out} * (n + channels - 1) / in + 1;
}

// A numerator of 0 or less means that no output is due, and gives 0 rather than a negative count.
int64_t ceil_div(int64_t a, int64_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }

// What starts a stretch of stream.
enum class Opener : uint8_t { Create, Rates, Flush, Config };

// The bytes of a stretch of stream and of its output.
struct Stretch {
    Opener opener = Opener::Create;
    std::array<int32_t, 2> config{};  // the rates of an opening config
    // Always in interleaved order, also when the call was given the samples planar, so that the
    // replay needs one layout only.
    std::vector<uint8_t> in, out;
    int64_t frames = 0;
    int32_t largest = 0;             // largest accepted block
    bool any = false;                // at least one accepted block
    bool compare = true;             // the output does not depend on where blocks were cut
    std::array<int32_t, 2> rates{};  // requested rates of its blocks
};

class Runner {
public:
    Runner(const Program &p, Trace &trace) : p_(p), t_(trace) {}

    // Creates the object, checks it, plays the operations and moves the stretches out, so a Runner
    // is good for one run.
    std::vector<Stretch> run()
    {
        zf::plan_failures(p_.c.fail);
        obj_.p = RES_NEW_ResamplerCreate(p_.c.in, p_.c.out, p_.c.channels, p_.c.bits, p_.c.wide);
        const int requests = zt::alloc_requests();
        zt::alloc_reset();
        // Traces the presence of the object and not its address, which may differ between the two
        // runs.
        t_.value(obj_.p != nullptr);
        check_create(requests);
        // From here on these are the rates each block asks for, whatever the object currently runs
        // at.
        rates_ = {p_.c.in, p_.c.out};
        stretches_.emplace_back();
        stretches_.back().rates = rates_;
        for (const Op &op : p_.ops) {
            switch (op.kind) {
            case Kind::Process: process(op); break;
            case Kind::SetRates:
                // Asking for the same pair again starts no new stretch. For a new pair rates_ must
                // be set before cut, which copies it into the stretch.
                if (std::array<int32_t, 2>{op.a, op.b} != rates_) {
                    rates_ = {op.a, op.b};
                    cut(Opener::Rates);
                }
                break;
            case Kind::Flush: flush(); break;
            case Kind::Check: check(op); break;
            case Kind::Config: config(op); break;
            case Kind::Bound: bound(op.frames); break;
            case Kind::NullCalls: null_calls(); break;
            }
        }
        return std::move(stretches_);
    }

private:
    bool polyphase() const { return obj_.p != nullptr && zu::is_polyphase(*obj_.p); }

    void check_create(int requests)
    {
        const Create &c = p_.c;
        if (!linear_params_ok(c.in, c.out, c.channels)) {
            ZF_CHECK(obj_.p == nullptr && requests == 0,
                     "what the linear engine refuses is null, nothing allocated");
            return;
        }
        // With failures planned null is a valid result, and so is a wrapper in place of a
        // polyphase object; whichever came back is checked below.
        if (c.fail == 0) {
            ZF_CHECK(obj_.p != nullptr, "create succeeds with memory");
        }
        if (obj_.p == nullptr) {
            return;
        }
        const RES_ResamplerState &s = *obj_.p;
        ZF_CHECK(s.bIntRatio == 0, "never an integer-ratio object");
        // The test goes one way: 48000 to 44100 must be a wrapper because it lowers the rate, but
        // a servable request may still end as one, for example after a failed allocation.
        const bool servable = c.in < c.out && (c.channels == 1 || c.channels == 2) && polyphase_bits(c.bits);
        if (!servable) {
            ZF_CHECK(s.bLinear == 1, "what the tables cannot serve is a linear wrapper");
        }
        if (zu::is_linear_wrapper(s)) {
            ZF_CHECK(s.pstLinear != nullptr &&
                         RES_LinearSRC_CheckUpdate(s.pstLinear, c.in, c.out, c.bits, c.channels) == 0,
                     "the wrapper's linear engine holds the create arguments");
            return;
        }
        ZF_CHECK(s.s32InRate == c.in && s.s32OutRate == c.out && s.s32Channels == c.channels &&
                     s.s32BitWidth == c.bits && s.bWide16 == c.wide,
                 "the object holds its arguments");
        // The history is counted in samples over all channels: 16 taps in stereo, for example,
        // make 2 * 16 * 2 = 64.
        ZF_CHECK(s.s32Phase == 0 && s.s32InOffset == 0 && s.s32HistLen == 2 * s.s32Taps * s.s32Channels,
                 "a new object starts at phase 0");
        // The 16-bit buffer is used only for 16-bit input without wide output. With bWide16 set,
        // two-byte input still goes through the 32-bit buffer.
        const bool wide_buf = !(c.bits == 16 && c.wide == 0);
        ZF_CHECK(wide_buf ? s.ps32In == s.ps32Buf + s.s32HistLen : s.ps16In == s.ps16Buf + s.s32HistLen,
                 "input position behind the history");
    }

    // Ends the current stretch: what follows starts from a state that a
    // re-cut run reaches only at the same point of the stream.
    void cut(Opener opener, std::array<int32_t, 2> config = {})
    {
        stretches_.emplace_back();
        stretches_.back().opener = opener;
        stretches_.back().config = config;
        stretches_.back().rates = rates_;
        // A stretch that begins while old history is still left over cannot be compared, even if
        // its own blocks lengthen nothing.
        stretches_.back().compare = !stale_;
    }

    // Copies the record and the stream state behind it: the history samples of a polyphase object,
    // or the whole linear record of a wrapper. Needs an object, so callers deal with null first.
    void snapshot(RES_ResamplerState &rec, std::vector<uint8_t> &hist) const
    {
        rec = *obj_.p;
        hist.clear();
        if (polyphase()) {
            const auto *h = obj_.p->ps16Buf != nullptr ? reinterpret_cast<const uint8_t *>(obj_.p->ps16Buf)
                                                       : reinterpret_cast<const uint8_t *>(obj_.p->ps32Buf);
            const size_t bytes = static_cast<size_t>(obj_.p->s32HistLen) * (obj_.p->ps16Buf != nullptr ? 2 : 4);
            hist.assign(h, h + bytes);
        } else {
            const auto *l = reinterpret_cast<const uint8_t *>(obj_.p->pstLinear);
            hist.assign(l, l + sizeof(RES_LinearSRC_State));
        }
    }
    // Takes a second snapshot and compares both parts. The record includes its buffer pointers, so
    // a reallocation would count as a change too.
    bool unchanged(const RES_ResamplerState &rec, const std::vector<uint8_t> &hist) const
    {
        RES_ResamplerState now{};
        std::vector<uint8_t> h;
        snapshot(now, h);
        return std::memcmp(&rec, &now, sizeof rec) == 0 && h == hist;
    }

    // Predicts from the arguments the refusal code, or else the output room, then makes the call
    // and checks result, record and buffer against that. Only accepted blocks advance the stream
    // and go into the open stretch.
    void process(const Op &op)
    {
        const bool null_obj = (op.nulls & 1) != 0 || obj_.p == nullptr;
        const bool null_in = (op.nulls & 2) != 0;
        const bool null_out = (op.nulls & 4) != 0;
        const int32_t n = op.frames;
        if (null_obj) {
            int32_t x[8] = {};
            const int32_t got = RES_NEW_ResamplerProcessFrame(nullptr, x, x, 2, rates_[0], rates_[1], 1);
            ZF_CHECK(got == RES_NEW_ERR_NULL_OBJECT, "null object");
            return;
        }
        // A reference to the live record, so after the call s shows the new configuration.
        // Whatever is needed from before is copied out first, into rec, hist_before and
        // phase_before.
        const RES_ResamplerState &s = *obj_.p;
        const bool wrapper = zu::is_linear_wrapper(s);
        const int32_t ch = channels_of(s);
        int32_t refusal = 0;
        bool accepted = false;
        int64_t room = 0;
        if (wrapper) {
            // The order of these tests is the order in which errors win. A wrapper looks at both
            // pointers first and answers 0 for a count of 0 or less. A polyphase object tests the
            // input pointer, then the count, then the output pointer, so an odd count with null
            // output gives RES_NEW_ERR_FRAMES.
            if (null_in || null_out) {
                refusal = RES_NEW_ERR_NULL_BUFFER;
            } else if (n > 0) {
                const int32_t bound = RES_NEW_ResamplerGetMaxOutputNum(obj_.p, n);
                // The cast turns a negative answer into a large number, so it is skipped along
                // with bounds that are too high.
                if (static_cast<uint32_t>(bound) > kMaxOutFrames || n > kLinearFrames) {
                    t_.value(-1);  // more input or output than the fuzzer holds: skipped
                    return;
                }
                accepted = true;
                room = bound;
            }
        } else if (null_in) {
            refusal = RES_NEW_ERR_NULL_BUFFER;
        } else if (n < 0 || n > kMaxFrames || (n & 1) != 0) {
            refusal = RES_NEW_ERR_FRAMES;
        } else if (null_out) {
            refusal = RES_NEW_ERR_NULL_BUFFER;
        } else {
            accepted = true;
            const int32_t before = RES_NEW_ResamplerGetMaxOutputNum(obj_.p, n);
            // Holds for a block of 0 frames as well, which is accepted and can carry out a
            // reconfiguration: the formula adds 1 to the quotient.
            ZF_CHECK(before > 0, "the bound of an accepted count");
            room = before;
            if (rates_[0] != s.s32InRate || rates_[1] != s.s32OutRate) {
                // The call may change to the requested rates or stay as it is, so the buffer has
                // to fit either. The cap matters for extreme requests: 2000 mono frames from 8000
                // to INT32_MAX would reserve 536870912 frames.
                room = std::max(room, std::min(bound_at(rates_[0], rates_[1], ch, n), kMaxOutFrames));
            }
        }
        const size_t isz = in_size(s);
        const size_t osz = out_size(s);
        const size_t in_samples = accepted ? static_cast<size_t>(n) * ch : 0;
        Buffer<uint8_t> in(in_samples * isz);
        Buffer<uint8_t> out(static_cast<size_t>(room) * ch * osz);
        // The stream in interleaved order; the call may get it planar.
        std::vector<uint8_t> frames(in.size());
        for (size_t i = 0; i < in_samples; ++i) {
            const int32_t word = zf::signal_word(p_.seed, op.signal, pos_ + i);
            if (isz == 2) {
                const int16_t v = zf::to_sample<int16_t>(word);
                std::memcpy(&frames[2 * i], &v, 2);
            } else {
                std::memcpy(&frames[4 * i], &word, 4);
            }
        }
        // A wrapper is given interleaved data whatever the flag says, and in mono both layouts are
        // the same.
        const bool planar = accepted && !wrapper && ch == 2 && op.interleaved == 0;
        if (planar) {
            const size_t nf = static_cast<size_t>(n);
            for (size_t f = 0; f < nf; ++f) {
                // The first half of the buffer takes the first channel and the second half the
                // other: L0 R0 L1 R1 becomes L0 L1 R0 R1.
                std::memcpy(&in[f * isz], &frames[2 * f * isz], isz);
                std::memcpy(&in[(nf + f) * isz], &frames[(2 * f + 1) * isz], isz);
            }
        } else if (!frames.empty()) {
            std::memcpy(in.data(), frames.data(), frames.size());
        }

        RES_ResamplerState rec{};
        std::vector<uint8_t> hist;
        // Taken right before the call, so that any difference found afterwards comes from the call
        // alone.
        snapshot(rec, hist);
        const int32_t hist_before = s.s32HistLen;
        const bool reconfig = !wrapper && (rates_[0] != s.s32InRate || rates_[1] != s.s32OutRate);
        const int32_t phase_before = s.s32Phase;
        const int32_t got = RES_NEW_ResamplerProcessFrame(obj_.p, null_in ? nullptr : in.data(),
                                                          null_out ? nullptr : out.data(), n, rates_[0], rates_[1],
                                                          op.interleaved);
        t_.value(got);
        if (!accepted) {
            ZF_CHECK(got == refusal, "each refusal has its code");
            ZF_CHECK(unchanged(rec, hist), "a refusal changes nothing");
            return;
        }
        ZF_CHECK(got >= 0, "an accepted block gives a count");
        if (wrapper) {
            ZF_CHECK(got <= room, "no more frames than the linear bound promised");
        } else {
            const bool moved = s.s32InRate != rec.s32InRate || s.s32OutRate != rec.s32OutRate;
            // Unchanged rates are allowed even when others were requested, since a request may not
            // be servable. What must not happen is a change to a third pair.
            ZF_CHECK(!moved || (reconfig && s.s32InRate == rates_[0] && s.s32OutRate == rates_[1]),
                     "rates change only to the requested ones");
            const int32_t after = RES_NEW_ResamplerGetMaxOutputNum(obj_.p, n);
            // Asked after the call, so this is the bound of the configuration that produced the
            // output. It must also fit the room worked out beforehand.
            ZF_CHECK(got <= after && after <= room, "no more frames than the bound of the serving configuration");
            // A reconfiguration restarts at phase 0, so the old phase counts only when the rates
            // stayed.
            const int64_t phase = moved ? 0 : phase_before;
            // With U = 160 and D = 147, 2 frames at phase 0 owe ceil(320 / 147) = 3 and end at 441
            // mod 160 = 121. The next 2 owe ceil(199 / 147) = 2 and end at 415 mod 160 = 95.
            // Together that is the 5 frames that one block of 4 would give.
            const int64_t owed = ceil_div(int64_t{n} * s.s32UpFactor - phase, s.s32DownFactor);
            ZF_CHECK(got == owed, "ceil((n U - P) / D) frames");
            ZF_CHECK(s.s32Phase == (phase + owed * s.s32DownFactor) % s.s32UpFactor, "ends at (P + N D) mod U");
            ZF_CHECK(s.s32InOffset == 0, "the read position carries nothing");
            if (s.s32HistLen > hist_before) {
                // The mark outlives this stretch: later ones stay out of the comparison until a
                // flush clears it.
                stale_ = true;
                stretches_.back().compare = false;
            }
        }
        const size_t used = static_cast<size_t>(got) * ch * osz;
        ZF_CHECK(out.untouched_from(used), "nothing written past the frames reported");
        t_.bytes(out.data(), used);
        pos_ += in_samples;
        Stretch &st = stretches_.back();
        st.in.insert(st.in.end(), frames.begin(), frames.end());
        st.out.insert(st.out.end(), out.data(), out.data() + used);
        st.frames += n;
        st.largest = std::max(st.largest, n);
        // Set for a block of 0 frames too. It adds no bytes, but may have changed the
        // configuration, so recut has to know of it.
        st.any = true;
    }

    // A polyphase object starts its stream anew, which opens a stretch. A wrapper is unaffected,
    // so its open stretch simply goes on.
    void flush()
    {
        if (obj_.p == nullptr) {
            RES_NEW_ResampleFlush(nullptr);
            return;
        }
        RES_ResamplerState rec{};
        std::vector<uint8_t> hist;
        snapshot(rec, hist);
        RES_NEW_ResampleFlush(obj_.p);
        if (!polyphase()) {
            ZF_CHECK(unchanged(rec, hist), "flush leaves a linear wrapper");
            return;
        }
        const RES_ResamplerState &s = *obj_.p;
        ZF_CHECK(s.s32Phase == 0 && s.s32InOffset == 0 && s.ps16CoefPhase == s.ps16CoefTab &&
                     s.s32InRate == rec.s32InRate && s.s32OutRate == rec.s32OutRate && s.s32Taps == rec.s32Taps,
                 "flush restarts the stream in the same configuration");
        // Has to come before cut, which reads it to decide whether the new stretch is compared.
        stale_ = false;
        cut(Opener::Flush);
    }

    void check(const Op &op)
    {
        const int32_t got = RES_NEW_ResamplerCheck(obj_.p, op.a, op.b, op.c, op.d);
        t_.value(got);
        if (obj_.p == nullptr) {
            ZF_CHECK(got == RES_NEW_ERR_NULL_OBJECT, "check of a null object");
            return;
        }
        const RES_ResamplerState &s = *obj_.p;
        if (zu::is_linear_wrapper(s)) {
            // Channels and bit width change places here, as the linear call takes them in the
            // other order.
            ZF_CHECK(got == RES_LinearSRC_CheckUpdate(s.pstLinear, op.a, op.b, op.d, op.c), "check forwards");
            return;
        }
        const bool differs = op.a != s.s32InRate || op.b != s.s32OutRate || op.c != s.s32Channels ||
                             op.d != s.s32BitWidth;
        ZF_CHECK(got == (differs ? 1 : 0), "check compares the four parameters");
        // Random arguments seldom match all four values, so the equal case is also asked for
        // directly.
        const int32_t same = RES_NEW_ResamplerCheck(obj_.p, s.s32InRate, s.s32OutRate, s.s32Channels,
                                                    s.s32BitWidth);
        ZF_CHECK(same == 0, "check of the object's own parameters");
    }

    // Reconfigures the object outside a block. Failure must leave everything as it was, success
    // must keep channels and bit width, and a wrapper must always fail.
    void config(const Op &op)
    {
        if (obj_.p == nullptr) {
            ZF_CHECK(RES_ResampleConfig(nullptr, op.a, op.b) == -1, "config of a null object");
            return;
        }
        RES_ResamplerState rec{};
        std::vector<uint8_t> hist;
        snapshot(rec, hist);
        const int32_t got = RES_ResampleConfig(obj_.p, op.a, op.b);
        t_.value(got);
        ZF_CHECK(got == 0 || got == -1, "config answers 0 or -1");
        if (got != 0) {
            ZF_CHECK(unchanged(rec, hist), "a failed config changes nothing");
            return;
        }
        const RES_ResamplerState &s = *obj_.p;
        ZF_CHECK(polyphase(), "a linear wrapper is never reconfigured");
        ZF_CHECK(s.s32InRate == op.a && s.s32OutRate == op.b && s.s32Phase == 0 && s.s32InOffset == 0 &&
                     s.s32HistLen == 2 * s.s32Taps * s.s32Channels && s.s32Channels == rec.s32Channels &&
                     s.s32BitWidth == rec.s32BitWidth,
                 "config takes the new rates and keeps the stream's form");
        ZF_CHECK(s.ps16Buf != nullptr ? s.ps16In == s.ps16Buf + s.s32HistLen
                                      : s.ps32In == s.ps32Buf + s.s32HistLen,
                 "the input position follows the history");
        if (s.s32HistLen > rec.s32HistLen) {
            stale_ = true;
        }
        // rates_ is not changed, so the next block still asks for the earlier pair and may move
        // the object back. The stretch stores both: config for the opening call and rates for its
        // blocks.
        cut(Opener::Config, {op.a, op.b});
    }

    void bound(int32_t n)
    {
        const int32_t got = RES_NEW_ResamplerGetMaxOutputNum(obj_.p, n);
        t_.value(got);
        if (obj_.p == nullptr) {
            ZF_CHECK(got == RES_NEW_ERR_NULL_OBJECT, "bound of a null object");
            return;
        }
        const RES_ResamplerState &s = *obj_.p;
        if (zu::is_linear_wrapper(s)) {
            // The linear engine's bound, saturated at INT32_MAX (never an error code).
            const uint32_t linear = RES_LinearSRC_GetMaxOutputNum(s.pstLinear, static_cast<uint32_t>(n));
            ZF_CHECK(static_cast<uint32_t>(got) == (linear > uint32_t{INT32_MAX} ? uint32_t{INT32_MAX} : linear),
                     "the bound forwards");
            return;
        }
        // The same count rule as for a block, so a count refused here is refused there.
        if (n < 0 || n > kMaxFrames || (n & 1) != 0) {
            ZF_CHECK(got == RES_NEW_ERR_FRAMES, "the bound refuses bad counts");
            return;
        }
        ZF_CHECK(got == bound_at(s.s32InRate, s.s32OutRate, s.s32Channels, n), "out (n + C - 1) / in + 1");
    }

    void null_calls()
    {
        int16_t x[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        int16_t y[8] = {};
        ZF_CHECK(RES_NEW_ResamplerProcessFrame(nullptr, x, y, 2, 8000, 12000, 1) == RES_NEW_ERR_NULL_OBJECT,
                 "null object");
        ZF_CHECK(y[0] == 0 && y[7] == 0, "null object: nothing written");
        ZF_CHECK(RES_NEW_ResamplerCheck(nullptr, 8000, 12000, 1, 16) == RES_NEW_ERR_NULL_OBJECT, "null check");
        ZF_CHECK(RES_NEW_ResamplerGetMaxOutputNum(nullptr, 2) == RES_NEW_ERR_NULL_OBJECT, "null bound");
        ZF_CHECK(RES_ResampleConfig(nullptr, 8000, 12000) == -1, "null config");
        RES_NEW_ResampleFlush(nullptr);
        RES_NEW_ResamplerFree(nullptr);
    }

    const Program &p_;
    Trace &t_;
    Object obj_;
    // Rates passed with each block; they can differ from the object's own after a config or a
    // request it did not take.
    std::array<int32_t, 2> rates_{};
    std::vector<Stretch> stretches_;
    // True from a reconfiguration that lengthens the history until the next flush.
    bool stale_ = false;
    size_t pos_ = 0;
};

// The program's stretches again, each cut at other places (even ones for a
// polyphase object) and fed interleaved, each opened as before.
void recut(const Program &p, const std::vector<Stretch> &expect)
{
    // The same failures make the same object (a wrapper where the record failed).
    zf::plan_failures(p.c.fail);
    Object obj;
    obj.p = RES_NEW_ResamplerCreate(p.c.in, p.c.out, p.c.channels, p.c.bits, p.c.wide);
    // Ends the planned failures after create, as in the first run, so that the reconfigurations
    // below meet the same conditions.
    zt::alloc_reset();
    if (obj.p == nullptr) {
        // Without an object no block can have been accepted, so there is nothing to replay.
        ZF_CHECK(std::none_of(expect.begin(), expect.end(), [](const Stretch &st) { return st.any; }),
                 "the same create fails again");
        return;
    }
    const RES_ResamplerState &s = *obj.p;
    const bool wrapper = zu::is_linear_wrapper(s);
    // The sizes and the channel count are read once for all stretches, because reconfiguration
    // keeps the bit width and the channels.
    const size_t isz = in_size(s);
    const size_t osz = out_size(s);
    const size_t ch = static_cast<size_t>(channels_of(s));
    uint64_t seed = p.seed;
    for (const Stretch &st : expect) {
        switch (st.opener) {
        case Opener::Create:
        // No call is due for either: the object has just been created, and new rates arrive with
        // the first block of the stretch.
        case Opener::Rates: break;
        case Opener::Flush: RES_NEW_ResampleFlush(obj.p); break;
        case Opener::Config:
            ZF_CHECK(RES_ResampleConfig(obj.p, st.config[0], st.config[1]) == 0, "the same config succeeds again");
            break;
        }
        seed = zf::mix(seed);
        // A wrapper is kept to block sizes already seen in this stretch, which stayed within the
        // output limit. A polyphase object may get its full block size.
        const int32_t most = wrapper ? std::max<int32_t>(st.largest, 1) : kMaxFrames;
        std::vector<int32_t> blocks = zf::recut(seed, st.frames, wrapper ? 1 : 2, most, true);
        if (blocks.empty() && st.any) {
            blocks.push_back(0);  // a reconfiguration happens at the stretch's first block
        }
        std::vector<uint8_t> got;
        size_t at = 0;
        for (int32_t n : blocks) {
            Buffer<uint8_t> in(static_cast<size_t>(n) * ch * isz);
            if (in.size() != 0) {
                std::memcpy(in.data(), st.in.data() + at, in.size());
            }
            at += in.size();
            // Room for the present and the requested configuration, by the same rule as in
            // process, since the first block of a stretch may reconfigure.
            int64_t room = static_cast<uint32_t>(RES_NEW_ResamplerGetMaxOutputNum(obj.p, n));
            if (!wrapper) {
                room = std::max(room, std::min(bound_at(st.rates[0], st.rates[1], static_cast<int32_t>(ch), n),
                                               kMaxOutFrames));
            }
            Buffer<uint8_t> out(static_cast<size_t>(room) * ch * osz);
            const int32_t w = RES_NEW_ResamplerProcessFrame(obj.p, in.data(), out.data(), n, st.rates[0],
                                                            st.rates[1], 1);
            ZF_CHECK(w >= 0 && w <= room, "re-cut block within its bound");
            got.insert(got.end(), out.data(), out.data() + static_cast<size_t>(w) * ch * osz);
        }
        // Stretches that are not compared are still played, because the state they leave is where
        // the next one starts.
        if (st.compare) {
            ZF_CHECK(got == st.out, "other block sizes give the same output");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return zf::drive(
        data, size, decode, [](const Program &p, Trace &t) { return Runner(p, t).run(); },
        [](const Program &p, const std::vector<Stretch> &stretches) {
            // Programs with planned failures are replayed as well, since recut repeats the plan.
            // Refused parameters leave nothing to replay.
            if (linear_params_ok(p.c.in, p.c.out, p.c.channels)) {
                recut(p, stretches);
            }
        });
}
