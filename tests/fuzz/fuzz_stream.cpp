// The stream layer under random calls and sizes: no write past a capacity,
// counts within their bounds, failures that change nothing, the same bits
// twice, and the same output when each stretch of input between two other
// calls is cut into other blocks and capacities.
//
// Input: in rate, out rate (table picks), channels, format, mode, quality,
// drift step, seed (4 bytes), then 6-byte calls: kind, a, b (u16 each), signal.
#include <algorithm>

#include "fuzz_common.h"
#include "zu_stream.h"

namespace {

using zf::Reader;
using zf::Trace;

constexpr auto kRates = zf::standard_rates_and(std::array<int32_t, 5>{7000, 1, ZU_LINEAR_MAX_RATE, 0, -5});

enum class Kind : uint8_t { process, drain, reset, rates, drift, speed, ratio, count };

struct Call {
    Kind kind;
    int32_t a, b;
    uint8_t signal;
};

struct Program {
    zu_stream_config c;
    uint32_t seed;
    std::vector<Call> calls;
};

Program decode(Reader &r)
{
    Program p;
    zu_stream_config_init(&p.c);
    p.c.in_rate = r.pick(kRates);
    p.c.out_rate = r.pick(kRates);
    const uint8_t ch = r.u8();
    p.c.channels = ch == 0xFF ? 11 : ch % 10 + 1;
    const uint8_t f = r.u8();
    p.c.format = f == 0xFF ? 3 : f % 3;
    p.c.mode = r.u8() % 2;
    const uint8_t q = r.u8();
    p.c.quality = q >= 0xF0 ? q - 0xF0 : 0;
    p.seed = r.u32();
    while (!r.empty() && p.calls.size() < 64) {
        Call c;
        c.kind = static_cast<Kind>(r.u8() % static_cast<uint8_t>(Kind::count));
        c.a = r.u16();
        c.b = r.u16();
        c.signal = r.u8();
        p.calls.push_back(c);
    }
    return p;
}

size_t width(const zu_stream_config &c) { return c.format == ZU_STREAM_S16 ? 2 : 4; }

// The speed adjustment, or a variable ratio near the created one (within
// -12.8 % .. +12.7 %, so both served and refused ones come up) ramped over
// up to 1020 frames.
int32_t other_change(zu_stream *st, const zu_stream_config &pc, const Call &c)
{
    if (c.kind == Kind::speed) {
        return zu_stream_set_speed(st, static_cast<int8_t>(c.a) % 128);
    }
    const int64_t in = pc.in_rate > 0 ? pc.in_rate : 1;
    const int64_t out = pc.out_rate > 0 ? pc.out_rate : 1;
    return zu_stream_set_ratio(st, in * 1000, out * (1000 + static_cast<int8_t>(c.b)), c.signal * 4);
}

// Input frames at a stream position in the config's format.
std::vector<uint8_t> input(const Program &p, uint8_t signal, int64_t pos, int32_t frames)
{
    const size_t ch = static_cast<size_t>(p.c.channels);
    std::vector<uint8_t> b(static_cast<size_t>(frames) * ch * width(p.c));
    for (size_t i = 0; i < static_cast<size_t>(frames) * ch; ++i) {
        const int32_t w = zf::signal_word(p.seed, signal, static_cast<uint64_t>(pos) * ch + i);
        if (p.c.format == ZU_STREAM_S16) {
            const int16_t s = static_cast<int16_t>(w >> 16);
            std::memcpy(&b[2 * i], &s, 2);
        } else if (p.c.format == ZU_STREAM_S32) {
            std::memcpy(&b[4 * i], &w, 4);
        } else {
            // Over [-2, 2), with NaN and infinities from the extremes' bit patterns now and then.
            float v = static_cast<float>(w) / 1073741824.0f;
            if ((w & 0x3FF) == 0x3FF) {
                std::memcpy(&v, &w, 4);
            }
            std::memcpy(&b[4 * i], &v, 4);
        }
    }
    return b;
}

// One stretch: the input frames taken between two other calls, as one
// signal kind each call (the positions say which frames).
struct Piece {
    int64_t pos;
    int32_t frames;
    uint8_t signal;
};

class Runner {
public:
    Runner(const Program &p, Trace &t) : p_(p), t_(t) {}

    // Runs the program; the stretches of process calls and the output of
    // each life of the stream (create or reset to the next reset or end).
    void run(std::vector<std::vector<Piece>> *stretches, std::vector<std::vector<uint8_t>> *lives)
    {
        int32_t err = 1;
        zu_stream *st = zu_stream_create(&p_.c, &err);
        t_.value(err);
        if (st == nullptr) {
            ZF_CHECK(err < 0, "a refused create names why");
            return;
        }
        const size_t fb = width(p_.c) * static_cast<size_t>(p_.c.channels);
        std::vector<Piece> stretch;
        std::vector<uint8_t> life;
        int64_t pos = 0;
        auto end_stretch = [&] {
            if (stretches != nullptr) {
                stretches->push_back(stretch);
            }
            stretch.clear();
        };
        for (const Call &c : p_.calls) {
            if (c.kind == Kind::process) {
                const int32_t frames = c.a % 6000;
                const int32_t cap = c.b % 6000;
                const int32_t bound = zu_stream_max_output(st, frames);
                const std::vector<uint8_t> in = input(p_, c.signal, pos, frames);
                zf::Buffer<uint8_t> out(static_cast<size_t>(cap) * fb);
                int32_t used = -1;
                int32_t written = -1;
                const int32_t r = zu_stream_process(st, frames == 0 ? nullptr : in.data(), frames, &used,
                                                    cap == 0 ? nullptr : out.data(), cap, &written);
                t_.value(r);
                ZF_CHECK(used >= 0 && used <= frames, "frames taken within the input");
                ZF_CHECK(written >= 0 && written <= cap, "frames written within the capacity");
                ZF_CHECK(written <= bound, "no more than max_output");
                // Past the frames written the capacity may serve as scratch
                // (AddressSanitizer watches the end); a failure touches none.
                ZF_CHECK(r == ZU_STREAM_OK || (used == 0 && written == 0 && out.untouched_from(0)),
                         "a failure takes and writes nothing");
                t_.value(used);
                t_.bytes(out.data(), static_cast<size_t>(written) * fb);
                life.insert(life.end(), out.data(), out.data() + static_cast<size_t>(written) * fb);
                if (used > 0) {
                    stretch.push_back({pos, used, c.signal});
                }
                pos += used;
            } else if (c.kind == Kind::drain) {
                end_stretch();
                const int32_t cap = c.a % 6000;
                zf::Buffer<uint8_t> out(static_cast<size_t>(cap) * fb);
                int32_t written = -1;
                const int32_t r = zu_stream_drain(st, cap == 0 ? nullptr : out.data(), cap, &written);
                t_.value(r);
                ZF_CHECK(written >= 0 && written <= cap, "drain within the capacity");
                ZF_CHECK(r == ZU_STREAM_OK || (written == 0 && out.untouched_from(0)),
                         "a failed drain writes nothing");
                t_.bytes(out.data(), static_cast<size_t>(written) * fb);
                life.insert(life.end(), out.data(), out.data() + static_cast<size_t>(written) * fb);
            } else if (c.kind == Kind::reset) {
                end_stretch();
                t_.value(zu_stream_reset(st));
                if (lives != nullptr) {
                    lives->push_back(life);
                }
                life.clear();
            } else if (c.kind == Kind::rates) {
                end_stretch();
                const int32_t r = zu_stream_set_rates(st, kRates[c.a % ZU_STANDARD_RATE_COUNT],
                                                      kRates[c.b % ZU_STANDARD_RATE_COUNT]);
                t_.value(r);
            } else if (c.kind == Kind::drift) {
                end_stretch();
                const int32_t ppm = static_cast<int16_t>(c.a) * 4;
                t_.value(zu_stream_set_drift(st, ppm));
            } else {
                end_stretch();
                t_.value(other_change(st, p_.c, c));
            }
            int64_t num = 0;
            int64_t den = 0;
            int32_t held = -1;
            ZF_CHECK(zu_stream_delay(st, &num, &den, &held) == ZU_STREAM_OK, "delay of a stream");
            ZF_CHECK(den > 0 && num >= 0 && held >= 0, "a delay is a fraction and a count");
            t_.value(num);
            t_.value(den);
            t_.value(held);
            t_.value(zu_stream_engine(st));
        }
        end_stretch();
        if (lives != nullptr) {
            lives->push_back(life);
        }
        zu_stream_free(st);
    }

private:
    const Program &p_;
    Trace &t_;
};

// The program again, each stretch's input fed in other blocks and
// capacities (and every call's input taken whole): each life's output is
// the same.
void recut(const Program &p, const std::vector<std::vector<Piece>> &stretches,
           const std::vector<std::vector<uint8_t>> &lives)
{
    zu_stream *st = zu_stream_create(&p.c, nullptr);
    ZF_CHECK(st != nullptr, "the same create succeeds again");
    const size_t fb = width(p.c) * static_cast<size_t>(p.c.channels);
    std::vector<std::vector<uint8_t>> got(1);
    size_t si = 0;
    uint64_t s = p.seed;
    auto take = [&](zu_stream *stream, const uint8_t *in, int32_t frames) {
        while (frames > 0) {
            s = zf::mix(s);
            const int32_t n = std::min<int32_t>(frames, static_cast<int32_t>(s % 3000));
            s = zf::mix(s);
            const int32_t cap = static_cast<int32_t>(s % 2000) + 1;
            std::vector<uint8_t> out(static_cast<size_t>(cap) * fb);
            int32_t used = 0;
            int32_t written = 0;
            ZF_CHECK(zu_stream_process(stream, in, n, &used, out.data(), cap, &written) == ZU_STREAM_OK,
                     "the recut calls succeed");
            got.back().insert(got.back().end(), out.begin(),
                              out.begin() + static_cast<std::ptrdiff_t>(written * fb));
            in += static_cast<size_t>(used) * fb;
            frames -= used;
        }
    };
    auto feed = [&] {
        if (si < stretches.size()) {
            for (const Piece &pc : stretches[si]) {
                const std::vector<uint8_t> in = input(p, pc.signal, pc.pos, pc.frames);
                take(st, in.data(), pc.frames);
            }
        }
        ++si;
    };
    bool drained = false;
    for (const Call &c : p.calls) {
        if (c.kind == Kind::process) {
            continue;
        }
        if (!drained) {
            feed();
        } else {
            ++si;
        }
        if (c.kind == Kind::drain) {
            if (!drained) {
                // All of the rest, in capacities of its own.
                for (;;) {
                    s = zf::mix(s);
                    const int32_t cap = static_cast<int32_t>(s % 2000) + 1;
                    std::vector<uint8_t> out(static_cast<size_t>(cap) * fb);
                    int32_t written = 0;
                    zu_stream_drain(st, out.data(), cap, &written);
                    got.back().insert(got.back().end(), out.begin(),
                                      out.begin() + static_cast<std::ptrdiff_t>(written * fb));
                    if (written < cap) {
                        break;
                    }
                }
            }
            drained = true;
        } else if (c.kind == Kind::reset) {
            zu_stream_reset(st);
            got.emplace_back();
            drained = false;
        } else if (!drained && c.kind == Kind::rates) {
            zu_stream_set_rates(st, kRates[c.a % ZU_STANDARD_RATE_COUNT], kRates[c.b % ZU_STANDARD_RATE_COUNT]);
        } else if (!drained && c.kind == Kind::drift) {
            zu_stream_set_drift(st, static_cast<int16_t>(c.a) * 4);
        } else if (!drained) {
            other_change(st, p.c, c);
        }
    }
    if (!drained) {
        feed();
    }
    zu_stream_free(st);
    ZF_CHECK(got.size() == lives.size(), "as many lives");
    for (size_t i = 0; i < got.size(); ++i) {
        // A life the program left undrained has output waiting inside: the
        // recut one may be ahead of it, never different.
        const size_t n = std::min(got[i].size(), lives[i].size());
        ZF_CHECK(std::equal(got[i].begin(), got[i].begin() + static_cast<std::ptrdiff_t>(n), lives[i].begin()),
                 "cutting the stream otherwise changes no bit");
    }
}

// What the first run leaves for the re-cut check.
struct Record {
    std::vector<std::vector<Piece>> stretches;
    std::vector<std::vector<uint8_t>> lives;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return zf::drive(
        data, size, decode,
        [](const Program &p, Trace &t) {
            Record rec;
            Runner(p, t).run(&rec.stretches, &rec.lives);
            return rec;
        },
        [](const Program &p, const Record &rec) {
            zu_stream *st = zu_stream_create(&p.c, nullptr);
            const bool made = st != nullptr;
            zu_stream_free(st);
            if (made) {
                recut(p, rec.stretches, rec.lives);
            }
        });
}
