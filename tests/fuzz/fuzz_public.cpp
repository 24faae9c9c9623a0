// Fuzzer of the three public calls: create with any rates and channel count
// (and failing allocations), then blocks of any frame count, null pointers
// included, and free.
//
// Checked on every call: create returns null, without allocating, for rates
// outside the thirteen and channel counts other than 1 and 2, and otherwise
// the engine its rate pair gets; a refusal writes nothing and changes
// nothing; an accepted block writes no more than the ceil(frames x out / in)
// + 1 frames the header promises, and nothing past the frames it reports.
// The sequence run twice gives the same bits, and the accepted stream cut
// into other blocks the engine accepts gives the same output.
#include <algorithm>
#include <array>
#include <cstring>

#include "fuzz_common.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"

namespace {

using zf::Buffer;
using zf::Reader;
using zf::Trace;

constexpr auto kRates = zf::standard_rates_and(std::array<int32_t, 7>{48000, 44100, 0, -8000, 64000, 7999, 44101});
constexpr std::array<int32_t, 8> kChannels = {1, 2, 1, 2, 0, 3, -1, 2};
constexpr std::array<int32_t, 10> kOddFrames = {1, 2047, 2049, 2050, -2, -1, 4096, INT32_MIN, INT32_MAX, 8191};
// Frames a linear wrapper is given at most.
constexpr int32_t kLinearFrames = 8192;

using zu::is_standard_rate;

enum class Engine { IntRatio, Polyphase, Linear };

struct Op {
    int32_t frames;
    uint8_t nulls;  // bit 0 handle, bit 1 input, bit 2 output
    uint8_t signal;
};

struct Program {
    int32_t in, out, channels;
    uint8_t fail;
    uint32_t seed;
    std::vector<Op> ops;
};

Program decode(Reader &r)
{
    Program p{};
    p.in = r.pick(kRates);
    p.out = r.pick(kRates);
    p.channels = r.pick(kChannels);
    const uint8_t fail = r.u8();
    p.fail = (fail & 0xE0) == 0xE0 ? fail & 7 : 0;
    p.seed = r.u32();
    while (!r.empty() && p.ops.size() < 48) {
        Op op{};
        const uint8_t sel = r.u8();
        const uint16_t v = r.u16();
        if (sel < 120) {
            op.frames = 2 * (v % 1025);
        } else if (sel < 200) {
            op.frames = v % 2049;
        } else if (sel < 235) {
            op.frames = kOddFrames[sel % kOddFrames.size()];
        } else {
            op.frames = v % kLinearFrames;
        }
        const uint8_t nulls = r.u8();
        op.nulls = (nulls & 0xF0) == 0xF0 ? nulls & 7 : 0;
        op.signal = r.u8();
        p.ops.push_back(op);
    }
    return p;
}

struct Handle {
    RES_ResamplerState *p = nullptr;
    ~Handle() { ZU_Resampler_Free(p); }
};

Engine engine(const RES_ResamplerState &s)
{
    if (zu::is_int_ratio(s)) {
        return Engine::IntRatio;
    }
    return zu::is_linear_wrapper(s) ? Engine::Linear : Engine::Polyphase;
}

// Whether the engine converts a block of n frames, and what it answers if not.
bool accepts(Engine e, int32_t n, int32_t &refusal)
{
    refusal = 0;
    switch (e) {
    case Engine::IntRatio: return n >= 0 && n <= ZU_MAX_BLOCK_FRAMES;
    case Engine::Polyphase:
        refusal = RES_NEW_ERR_FRAMES;
        return n >= 0 && n <= ZU_MAX_BLOCK_FRAMES && (n & 1) == 0;
    case Engine::Linear: return n > 0 && n <= kLinearFrames;
    }
    return false;
}

int64_t promise(int32_t in, int32_t out, int32_t n) { return (int64_t{n} * out + in - 1) / in + 1; }

class Runner {
public:
    Runner(const Program &p, Trace &trace) : p_(p), t_(trace) {}

    void run(std::vector<int16_t> &stream, std::vector<int16_t> &output)
    {
        zf::plan_failures(p_.fail);
        h_.p = ZU_Resampler_Create(p_.in, p_.out, p_.channels);
        const int requests = zt::alloc_requests();
        zt::alloc_reset();
        t_.value(h_.p != nullptr);
        if (!is_standard_rate(p_.in) || !is_standard_rate(p_.out) || (p_.channels != 1 && p_.channels != 2)) {
            ZF_CHECK(h_.p == nullptr && requests == 0, "bad rates or channels: null, nothing allocated");
            return;
        }
        if (p_.fail == 0) {
            ZF_CHECK(h_.p != nullptr, "create succeeds with memory");
        }
        if (h_.p == nullptr) {
            return;
        }
        if (p_.in == p_.out) {
            ZF_CHECK(engine(*h_.p) == Engine::IntRatio && h_.p->s32ProcIndex == 0, "equal rates pass through");
        } else if (p_.in > p_.out && engine(*h_.p) != Engine::IntRatio) {
            ZF_CHECK(engine(*h_.p) == Engine::Linear, "downward pairs outside the table go to the linear engine");
        }
        for (const Op &op : p_.ops) {
            process(op, stream, output);
        }
    }

private:
    void process(const Op &op, std::vector<int16_t> &stream, std::vector<int16_t> &output)
    {
        const Engine e = engine(*h_.p);
        const int32_t n = op.frames;
        int32_t refusal = 0;
        const bool nulls = op.nulls != 0;
        const bool accepted = !nulls && accepts(e, n, refusal);
        if (!nulls && e == Engine::Linear && n > kLinearFrames) {
            return;  // the linear engine takes any count, but the fuzzer holds no more
        }
        const size_t ch = static_cast<size_t>(p_.channels);
        const size_t samples = accepted ? static_cast<size_t>(n) * ch : 0;
        Buffer<int16_t> in(samples);
        for (size_t i = 0; i < samples; ++i) {
            in[i] = zf::to_sample<int16_t>(zf::signal_word(p_.seed, op.signal, pos_ + i));
        }
        // Exactly the promised frames; a refusal gets an empty buffer.
        const size_t room = accepted ? static_cast<size_t>(promise(p_.in, p_.out, n)) : 0;
        Buffer<int16_t> out(room * ch);
        const RES_ResamplerState before = *h_.p;
        const int32_t got = ZU_Resampler_Process((op.nulls & 1) != 0 ? nullptr : h_.p,
                                                 (op.nulls & 2) != 0 ? nullptr : in.data(), n,
                                                 (op.nulls & 4) != 0 ? nullptr : out.data());
        t_.value(got);
        if (!accepted) {
            ZF_CHECK(got == (nulls ? 0 : refusal), "a refusal is 0 or the engine's code");
            ZF_CHECK(std::memcmp(&before, h_.p, sizeof before) == 0, "a refusal changes nothing");
            return;
        }
        ZF_CHECK(got >= 0 && static_cast<size_t>(got) <= room, "no more frames than promised");
        const size_t used = static_cast<size_t>(got) * ch;
        ZF_CHECK(out.untouched_from(used), "nothing written past the frames reported");
        t_.bytes(out.data(), used * sizeof(int16_t));
        pos_ += samples;
        stream.insert(stream.end(), in.data(), in.data() + samples);
        output.insert(output.end(), out.data(), out.data() + used);
    }

    const Program &p_;
    Trace &t_;
    Handle h_;
    size_t pos_ = 0;
};

void recut(const Program &p, const std::vector<int16_t> &stream, const std::vector<int16_t> &expect)
{
    zf::plan_failures(p.fail);
    Handle h;
    h.p = ZU_Resampler_Create(p.in, p.out, p.channels);
    zt::alloc_reset();
    if (h.p == nullptr) {
        ZF_CHECK(stream.empty(), "the same create fails again");
        return;
    }
    const Engine e = engine(*h.p);
    const size_t ch = static_cast<size_t>(p.channels);
    const int32_t unit = e == Engine::Polyphase ? 2 : 1;
    const int32_t most = e == Engine::Linear ? kLinearFrames : ZU_MAX_BLOCK_FRAMES;
    std::vector<int16_t> got;
    size_t at = 0;
    for (int32_t n : zf::recut(p.seed, static_cast<int64_t>(stream.size() / ch), unit, most, true)) {
        Buffer<int16_t> in(static_cast<size_t>(n) * ch);
        std::memcpy(in.data(), stream.data() + at, in.size() * sizeof(int16_t));
        at += in.size();
        const auto room = static_cast<size_t>(promise(p.in, p.out, n));
        Buffer<int16_t> out(room * ch);
        const int32_t w = ZU_Resampler_Process(h.p, in.data(), n, out.data());
        ZF_CHECK(w >= 0 && static_cast<size_t>(w) <= room, "re-cut block within the promise");
        got.insert(got.end(), out.data(), out.data() + static_cast<size_t>(w) * ch);
    }
    ZF_CHECK(got == expect, "other block sizes give the same output");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return zf::drive(
        data, size, decode, zf::record<Runner, Program>, [](const Program &p, const zf::Recorded &rec) {
            if (is_standard_rate(p.in) && is_standard_rate(p.out) && (p.channels == 1 || p.channels == 2)) {
                recut(p, rec.stream, rec.output);
            }
            ZU_Resampler_Free(nullptr);
        });
}
