// Fuzzer of the integer-ratio calls: create with any rates, kernel index and
// channel count (and failing allocations), then process, flush and the size
// queries with any arguments, null pointers included.
//
// Checked on every call: a refusal returns 0 and changes neither the object
// nor its history; an accepted block writes exactly the frames its kernel
// owes (factor x frames up, the carried decimation grid down), never more
// than RES_Resampler2X_GetMaxOutputNum promised when the rates are those of
// the kernel's ratio, and nothing past them.  The whole sequence run twice
// gives the same bits, and the accepted stream cut into other blocks (with
// flushes anywhere) gives the same output.
#include <algorithm>
#include <array>
#include <cstring>

#include "fuzz_common.h"
#include "zu_resampler2x.h"

namespace {

using zf::Buffer;
using zf::Reader;
using zf::Trace;

constexpr int32_t kMaxFrames = ZU_MAX_BLOCK_FRAMES;

// Indices 7 and 8 pass create but are refused by process, while -1, 9 and 1000 already fail at
// create. The list holds both kinds so that each layer of checks is reached.
constexpr std::array<int32_t, 13> kIndices = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 9, 1000, 1};
constexpr std::array<int32_t, 8> kChannels = {1, 2, 1, 2, 0, 3, -1, 2};
constexpr std::array<int32_t, 8> kBaseRates = {8000, 11025, 16000, 22050, 44100, 48000, 1, 7};
constexpr std::array<int32_t, 10> kAnyRates = {8000, 16000, 48000, 0, -8000, 1, INT32_MAX, INT32_MIN, 44100, 3};
constexpr std::array<int32_t, 10> kOddFrames = {0, 1, 2048, 2049, -1, -2048, INT32_MIN, INT32_MAX, 4096, 2047};

// Factor of a filtering kernel, 1 for pass-through and the empty slots;
// odd indices raise the rate.
int32_t factor(int32_t index)
{
    switch (index) {
    case 1:
    case 2: return 2;
    case 3:
    case 4: return 4;
    case 5:
    case 6: return 6;
    default: return 1;
    }
}
bool upward(int32_t index) { return index == 1 || index == 3 || index == 5; }
bool downward(int32_t index) { return index == 2 || index == 4 || index == 6; }

struct Create {
    int32_t in, out, index, channels;
    bool matched;  // the rates are those of the kernel's ratio
    uint8_t fail;
};

enum class Kind : uint8_t { Process, Flush, Bounds, NullCalls };

struct Op {
    Kind kind;
    int32_t frames;
    uint8_t nulls;  // bit 0 object, bit 1 input, bit 2 output
    uint8_t signal;
};

struct Program {
    Create c;
    uint32_t seed;
    std::vector<Op> ops;
};

Program decode(Reader &r)
{
    Program p{};
    p.c.index = r.pick(kIndices);
    p.c.channels = r.pick(kChannels);
    const uint8_t mode = r.u8();
    // Three of four mode values give rates that fit the kernel. With base 8000, index 4 yields
    // 32000 in and 8000 out, and index 3 yields 8000 in and 32000 out. The mask leaves the listed
    // base rates unchanged and keeps base times 6 inside int32_t.
    if ((mode & 3) != 0) {
        const int32_t base = r.pick(kBaseRates) & 0xFFFFF;
        const int32_t f = factor(p.c.index);
        p.c.in = upward(p.c.index) ? base : base * f;
        p.c.out = downward(p.c.index) ? base : base * f;
        p.c.matched = base > 0;
    } else {
        // Here matched stays false from the zeroed Program, even if the two rates happen to fit
        // the kernel, so process() does not compare the block with the output bound.
        p.c.in = r.pick(kAnyRates);
        p.c.out = r.pick(kAnyRates);
    }
    const uint8_t fail = r.u8();
    // Failures are planned only when the top three bits are set: 0xE5 gives 1, while 0x65 and 0xE4
    // both give 0. Zero means create has to succeed for valid arguments.
    p.c.fail = (fail & 0xE0) == 0xE0 ? fail & 3 : 0;
    p.seed = r.u32();
    while (!r.empty() && p.ops.size() < 64) {
        Op op{};
        const uint8_t k = r.u8();
        op.kind = k % 16 < 12   ? Kind::Process
                  : k % 16 < 14 ? Kind::Flush
                  : k % 16 < 15 ? Kind::Bounds
                                : Kind::NullCalls;
        const uint8_t sel = r.u8();
        const uint16_t v = r.u16();
        // The first branch stays within 0 to kMaxFrames, so its counts are never the reason for a
        // refusal. The second picks edge and negative counts, and the last passes the raw 16-bit
        // value, up to 65535.
        op.frames = sel < 200   ? v % (kMaxFrames + 1)
                    : sel < 230 ? kOddFrames[sel % kOddFrames.size()]
                                : static_cast<int32_t>(v);
        const uint8_t nulls = r.u8();
        // A null pointer needs all four high bits set, so most blocks run with real pointers: 0xF3
        // drops the object and the input, 0x73 drops nothing.
        op.nulls = (nulls & 0xF0) == 0xF0 ? nulls & 7 : 0;
        op.signal = r.u8();
        p.ops.push_back(op);
    }
    return p;
}

// Owns the object for the length of one run. The pointer may still be null at destruction, after a
// refused or failed create, so the free call has to take null.
struct Object {
    RES_ResamplerState *p = nullptr;
    ~Object() { RES_Resampler2X_Free(p); }
};

// The rates play no part: create is expected to take any pair, even zero or negative ones. Indices
// 7 and 8 are not refused here, although process() expects no output from them.
bool create_refused(const Create &c) { return (c.channels != 1 && c.channels != 2) || c.index < 0 || c.index > 8; }

// The frames an accepted block of n frames owes from decimation phase `phase`,
// and the phase after it.
int32_t owed(int32_t index, int32_t n, int32_t &phase)
{
    const int32_t f = factor(index);
    if (upward(index)) {
        return f * n;
    }
    if (!downward(index)) {
        return n;
    }
    // The phase is the number of input frames to skip before the next output frame. With factor 4,
    // phase 0 and 10 frames, frames 0, 4 and 8 give 3 outputs and the phase becomes 12 - 10 = 2. A
    // following block of 1 frame writes nothing and leaves phase 1.
    const int32_t written = phase < n ? (n - phase + f - 1) / f : 0;
    phase += written * f - n;
    return written;
}

class Runner {
public:
    Runner(const Program &p, Trace &trace) : p_(p), t_(trace) {}

    // Runs the program as given; `stream` and `output` collect the accepted
    // input and its output for the re-cut run.
    void run(std::vector<int16_t> &stream, std::vector<int16_t> &output)
    {
        zf::plan_failures(p_.c.fail);
        obj_.p = RES_Resampler2X_Create(p_.c.in, p_.c.out, p_.c.index, p_.c.channels);
        // The request count is read before the reset, and the reset comes before the first
        // operation, so the failure plan is meant for create alone.
        const int requests = zt::alloc_requests();
        zt::alloc_reset();
        t_.value(obj_.p != nullptr);
        if (create_refused(p_.c)) {
            ZF_CHECK(obj_.p == nullptr && requests == 0, "bad channels or kernel index: null, nothing allocated");
        } else if (p_.c.fail == 0) {
            ZF_CHECK(obj_.p != nullptr, "create succeeds with memory");
        }
        if (obj_.p != nullptr) {
            const RES_ResamplerState &s = *obj_.p;
            ZF_CHECK(zu::is_int_ratio(s) && s.s32ProcIndex == p_.c.index && s.s32Channels == p_.c.channels,
                     "the object holds its arguments");
            ZF_CHECK(s.ps16In == s.ps16Buf + s.s32HistLen, "input position behind the history");
        }
        // The operations run even without an object. Process then expects a refusal, the size
        // queries expect 0 and flush returns early.
        for (const Op &op : p_.ops) {
            switch (op.kind) {
            case Kind::Process: process(op, stream, output); break;
            case Kind::Flush: flush(); break;
            case Kind::Bounds: bounds(op.frames); break;
            case Kind::NullCalls: null_calls(); break;
            }
        }
    }

private:
    void process(const Op &op, std::vector<int16_t> &stream, std::vector<int16_t> &output)
    {
        const bool null_obj = (op.nulls & 1) != 0 || obj_.p == nullptr;
        const int32_t n = op.frames;
        const int32_t ch = p_.c.channels;
        // This predicts the answer independently of the call. Zero frames count as accepted and
        // owe no output on a fresh grid, while indices 7 and 8 are refused for any count.
        const bool accepted = !null_obj && (op.nulls & 6) == 0 && n >= 0 && n <= kMaxFrames && p_.c.index >= 0 &&
                              p_.c.index <= 6;
        // Refused calls get empty buffers: any access shows.
        Buffer<int16_t> in(accepted ? static_cast<size_t>(n) * ch : 0);
        // Samples depend on the position in the accepted stream, not on the block, so a refused
        // block between two accepted ones leaves no gap in the signal.
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = zf::to_sample<int16_t>(zf::signal_word(p_.seed, op.signal, pos_ + i));
        }
        // The phase is advanced in a local copy and stored only once the block has passed its
        // checks, so phase_ keeps step with the object's own grid.
        int32_t phase = phase_;
        const int32_t expect = accepted ? owed(p_.c.index, n, phase) : 0;
        size_t room = 0;
        if (accepted) {
            room = static_cast<size_t>(expect);
            // With fitting rates the buffer gets the full promised bound, which may exceed what is
            // owed. Otherwise it gets exactly the owed frames, since the bound is not held to
            // cover them.
            if (p_.c.matched) {
                const int32_t bound = RES_Resampler2X_GetMaxOutputNum(obj_.p, n);
                ZF_CHECK(bound >= expect, "the output bound covers the block");
                room = static_cast<size_t>(bound);
            }
        }
        Buffer<int16_t> out(room * static_cast<size_t>(accepted ? ch : 0));

        RES_ResamplerState before{};
        std::vector<int16_t> hist;
        if (obj_.p != nullptr) {
            before = *obj_.p;
            // The history lies behind a pointer, so copying the record alone would miss a change
            // to its samples.
            hist.assign(obj_.p->ps16Buf, obj_.p->ps16Buf + obj_.p->s32HistLen);
        }
        const int32_t got = RES_Resampler2X_Process(null_obj ? nullptr : obj_.p,
                                                    (op.nulls & 2) != 0 ? nullptr : in.data(), n,
                                                    (op.nulls & 4) != 0 ? nullptr : out.data());
        t_.value(got);
        if (!accepted) {
            ZF_CHECK(got == 0, "a refused block returns 0");
            if (obj_.p != nullptr) {
                ZF_CHECK(std::memcmp(&before, obj_.p, sizeof before) == 0, "a refusal leaves the record");
                ZF_CHECK(std::equal(hist.begin(), hist.end(), obj_.p->ps16Buf), "a refusal leaves the history");
            }
            return;
        }
        ZF_CHECK(got == expect, "an accepted block writes the frames its kernel owes");
        const size_t used = static_cast<size_t>(got) * ch;
        ZF_CHECK(out.untouched_from(used), "nothing written past the frames reported");
        t_.bytes(out.data(), used * sizeof(int16_t));
        phase_ = phase;
        pos_ += in.size();
        stream.insert(stream.end(), in.data(), in.data() + in.size());
        output.insert(output.end(), out.data(), out.data() + used);
    }

    void flush()
    {
        if (obj_.p == nullptr) {
            return;
        }
        const RES_ResamplerState before = *obj_.p;
        RES_Resample2X_Flush(obj_.p);
        // Only the record is compared here. That flushing leaves the output alone is shown by
        // recut(), which flushes between blocks and still expects the same samples.
        ZF_CHECK(std::memcmp(&before, obj_.p, sizeof before) == 0, "flush keeps history and grid");
    }

    void bounds(int32_t n)
    {
        // For a live object no value is asserted. Both answers go into the trace, so a result that
        // differs between runs shows up there.
        const int32_t most = RES_Resampler2X_GetMaxOutputNum(obj_.p, n);
        const int32_t least = RES_Resampler2X_GetMinInputNum(obj_.p, n);
        t_.value(most);
        t_.value(least);
        if (obj_.p == nullptr) {
            ZF_CHECK(most == 0 && least == 0, "size queries of a null object are 0");
        }
    }

    void null_calls()
    {
        int16_t x[4] = {1, 2, 3, 4};
        int16_t y[4] = {};
        ZF_CHECK(RES_Resampler2X_Process(nullptr, x, 2, y) == 0, "null object refused");
        ZF_CHECK(y[0] == 0 && y[3] == 0, "null object: nothing written");
        RES_Resample2X_Flush(nullptr);
        RES_Resampler2X_Free(nullptr);
        ZF_CHECK(RES_Resampler2X_GetMaxOutputNum(nullptr, 2) == 0, "null object bound 0");
        ZF_CHECK(RES_Resampler2X_GetMinInputNum(nullptr, 2) == 0, "null object input 0");
    }

    const Program &p_;
    Trace &t_;
    Object obj_;
    int32_t phase_ = 0;
    size_t pos_ = 0;
};

// The accepted stream again, cut at other places, flushed now and then.
void recut(const Program &p, const std::vector<int16_t> &stream, const std::vector<int16_t> &expect)
{
    Object obj;
    // No failures are planned here, so this create must succeed even if the first one failed. In
    // that case the stream and the expected output are both empty and the final comparison still
    // holds.
    obj.p = RES_Resampler2X_Create(p.c.in, p.c.out, p.c.index, p.c.channels);
    ZF_CHECK(obj.p != nullptr, "the same create succeeds again");
    const size_t ch = static_cast<size_t>(p.c.channels);
    const auto frames = static_cast<int64_t>(stream.size() / ch);
    std::vector<int16_t> got;
    size_t at = 0;
    uint64_t s = p.seed;
    for (int32_t n : zf::recut(p.seed ^ 0x5EED, frames, 1, kMaxFrames, true)) {
        Buffer<int16_t> in(static_cast<size_t>(n) * ch);
        std::memcpy(in.data(), stream.data() + at, in.size() * sizeof(int16_t));
        at += in.size();
        // The factor is applied in both directions. Upward this is the exact need; downward it is
        // ample, as 100 frames at factor 4 get room for 400 and write at most 25.
        Buffer<int16_t> out(static_cast<size_t>(n) * ch * static_cast<size_t>(factor(p.c.index)));
        const int32_t w = RES_Resampler2X_Process(obj.p, in.data(), n, out.data());
        ZF_CHECK(w >= 0 && static_cast<size_t>(w) * ch <= out.size(), "re-cut block within its room");
        got.insert(got.end(), out.data(), out.data() + static_cast<size_t>(w) * ch);
        s = zf::mix(s);
        // Flushes follow about a quarter of the blocks, chosen from the seed, so a failing input
        // repeats with the same cuts and flushes.
        if ((s & 3) == 0) {
            RES_Resample2X_Flush(obj.p);
        }
    }
    // The vectors must agree in length as well as content, so a decimation grid that restarted at
    // a block edge would fail here.
    ZF_CHECK(got == expect, "other block sizes give the same output");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return zf::drive(data, size, decode, zf::record<Runner, Program>,
                     [](const Program &p, const zf::Recorded &rec) {
                         // The test also keeps a channel count of 0 away from recut(), which
                         // divides the stream length by it.
                         if (!create_refused(p.c)) {
                             recut(p, rec.stream, rec.output);
                         }
                     });
}
