// Seeded random call sequences on the real engines, every quality, format
// and 1, 2 or 6 channels: process, drain, reset, set_rates, set_drift,
// set_speed and set_ratio in any order.  The same sequence cut into other
// blocks and capacities gives the same bits and codes; no call stalls given
// zu_stream_max_output's room; only the documented calls allocate; a
// refused allocation anywhere gives ZU_STREAM_E_NOMEM and leaves the stream
// as if the call had not been made; a reset stream repeats itself and, with
// nothing changed since create, is a fresh one.  Trims and ratio changes in
// place keep the aligned total at the rounded sum of the segments' exact
// shares, without a click.
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>

#include "host_alloc.h"
#include "stream_driver.h"

namespace {

using zt::Samples;

enum class Kind { process, drain, reset, rates, drift, speed, ratio };

struct Op {
    Kind kind;
    int32_t a = 0, b = 0, c = 0;
};

struct Plan {
    zu_stream_config config;
    std::vector<Op> ops;
};

constexpr int32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};
// Pairs at the band-limited presets' extremes: 1 Hz-scale, MHz-scale and
// factors near the largest, taken by those presets in place of kRates' half
// the time.
constexpr int32_t kWidePairs[][2] = {
    {101, 99}, {1, 3}, {3, 1}, {1000, 1}, {9600000, 10000000}, {10000000, 9766}, {10000000, 44100}, {7, 700}};
constexpr int32_t kQualities[] = {ZU_STREAM_QUALITY_EXACT, ZU_STREAM_QUALITY_LOW, ZU_STREAM_QUALITY_MEDIUM,
                                  ZU_STREAM_QUALITY_HIGH, ZU_STREAM_QUALITY_VERY_HIGH};
constexpr int32_t kFormats[] = {ZU_STREAM_S16, ZU_STREAM_S32, ZU_STREAM_F32};
constexpr int32_t kChannels[] = {1, 2, 6};

int32_t pick(std::mt19937 &g, int32_t lo, int32_t hi)
{
    return lo + static_cast<int32_t>(g() % static_cast<uint32_t>(hi - lo + 1));
}

Plan random_plan(uint32_t seed, int32_t quality, int32_t format, int32_t channels)
{
    std::mt19937 g(seed);
    const bool wide = quality != ZU_STREAM_QUALITY_EXACT && g() % 2 == 0;
    const auto rates = [&] {
        if (wide) {
            const auto &w = kWidePairs[g() % 8];
            return std::pair{w[0], w[1]};
        }
        const int32_t in = kRates[g() % 8];
        return std::pair{in, kRates[g() % 8]};
    };
    Plan p;
    const auto [in, out] = rates();
    p.config = zt::quality_config(in, out, channels, format, static_cast<int32_t>(g() % 2), quality);
    const int n = pick(g, 4, 10);
    for (int i = 0; i < n; ++i) {
        const uint32_t r = g() % 100;
        Op op{Kind::process, pick(g, 0, 2500)};
        if (r < 8) {
            op = {Kind::drain};
        } else if (r < 16) {
            op = {Kind::reset};
        } else if (r < 28) {
            const auto [to_in, to_out] = rates();
            op = {Kind::rates, to_in, to_out};
        } else if (r < 38) {
            op = {Kind::drift, (g() & 1) != 0 ? pick(g, -300, 300) : pick(g, -100000, 100000)};
        } else if (r < 42) {
            op = {Kind::speed, pick(g, -100, 100)};
        } else if (r < 48) {
            op = {Kind::ratio, pick(g, -120, 120), pick(g, 0, 1) * pick(g, 0, 3000)};
        }
        p.ops.push_back(op);
    }
    return p;
}

struct Outcome {
    bool made = false;
    std::vector<int32_t> codes;  // one per op
    std::vector<Samples> lives;  // output between resets
    std::vector<bool> drained;   // whether each life was drained
    int64_t stalls = 0;
    int stray_allocs = 0;  // made by calls that must not allocate
    int failed_op = -1;    // the op during which the planned failure fell
};

// Runs the plan.  cut 0: each process in one call into max_output's room;
// else random blocks and capacities from that seed.  skip: an op left out;
// fail: the allocation (counted from create) refused.
Outcome run(const Plan &p, uint32_t cut, int skip = -1, int fail = -1)
{
    Outcome o;
    zt::alloc_reset();
    zt::alloc_fail_at(fail);
    zu_stream *st = zu_stream_create(&p.config, nullptr);
    o.made = st != nullptr;
    if (st == nullptr) {
        zt::alloc_reset();
        return o;
    }
    std::mt19937 g(cut);
    zt::Tone tone{997, 0.5};
    int32_t in_rate = p.config.in_rate;
    int32_t out_rate = p.config.out_rate;
    const size_t fb = (p.config.format == ZU_STREAM_S16 ? 2u : 4u) * static_cast<size_t>(p.config.channels);
    o.lives.push_back(Samples{p.config.format, p.config.channels, {}});
    o.drained.push_back(false);
    std::vector<unsigned char> buf;
    auto keep = [&](int32_t written) {
        Samples &life = o.lives.back();
        life.bytes.insert(life.bytes.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(written * fb));
    };
    for (size_t i = 0; i < p.ops.size(); ++i) {
        const Op &op = p.ops[i];
        const int before = zt::alloc_requests();
        int32_t code = ZU_STREAM_OK;
        if (static_cast<int>(i) == skip) {
            o.codes.push_back(0);
            continue;
        }
        switch (op.kind) {
        case Kind::process: {
            const Samples in = tone.frames(in_rate, p.config.channels, p.config.format, op.a);
            int64_t pos = 0;
            int idle = 0;
            do {
                const auto left = static_cast<int32_t>(in.frames() - pos);
                const int32_t n = cut == 0 ? left : std::min(left, pick(g, 0, 700));
                const int32_t room = cut == 0 ? zu_stream_max_output(st, n) : pick(g, 0, 900);
                buf.assign(static_cast<size_t>(room) * fb + 1, 0);
                int32_t used = 0;
                int32_t written = 0;
                code = zu_stream_process(st, n == 0 ? nullptr : in.bytes.data() + static_cast<size_t>(pos) * fb, n,
                                         &used, room == 0 ? nullptr : buf.data(), room, &written);
                keep(written);
                pos += used;
                idle = used == 0 && written == 0 && n > 0 ? idle + 1 : 0;
                if (cut == 0 && used < n && code == ZU_STREAM_OK) {
                    ++o.stalls;  // max_output's room must take the whole call
                }
            } while (code == ZU_STREAM_OK && pos < in.frames() && idle < 100);
            o.stalls += idle >= 100 ? 1 : 0;
            break;
        }
        case Kind::drain: {
            int32_t written = 0;
            int32_t room = 0;
            do {
                room = cut == 0 ? 4096 : pick(g, 1, 900);
                buf.assign(static_cast<size_t>(room) * fb, 0);
                code = zu_stream_drain(st, buf.data(), room, &written);
                keep(written);
            } while (code == ZU_STREAM_OK && written == room);
            o.drained.back() = true;
            break;
        }
        case Kind::reset:
            code = zu_stream_reset(st);
            tone = zt::Tone{997, 0.5};  // each life hears the same signal from its start
            o.lives.push_back(Samples{p.config.format, p.config.channels, {}});
            o.drained.push_back(false);
            break;
        case Kind::rates:
            code = zu_stream_set_rates(st, op.a, op.b);
            in_rate = code == ZU_STREAM_OK ? op.a : in_rate;
            out_rate = code == ZU_STREAM_OK ? op.b : out_rate;
            break;
        case Kind::drift: code = zu_stream_set_drift(st, op.a); break;
        case Kind::speed: code = zu_stream_set_speed(st, op.a); break;
        case Kind::ratio:
            code = zu_stream_set_ratio(st, int64_t{in_rate} * 1000, int64_t{out_rate} * (1000 + op.a), op.b);
            break;
        }
        o.codes.push_back(code);
        const bool may_allocate = op.kind == Kind::rates || op.kind == Kind::drift || op.kind == Kind::speed;
        const int made = zt::alloc_requests() - before;
        o.stray_allocs += may_allocate ? 0 : made;
        if (fail >= before && fail < before + made) {
            o.failed_op = static_cast<int>(i);
        }
    }
    zu_stream_free(st);
    zt::alloc_reset();  // a planned failure never met must not fall on the next test
    return o;
}

std::string ops_text(const Plan &p)
{
    static const char *names[] = {"process", "drain", "reset", "rates", "drift", "speed", "ratio"};
    std::string t;
    for (const Op &op : p.ops) {
        t += std::string(" ") + names[static_cast<int>(op.kind)] + "(" + std::to_string(op.a) + "," +
             std::to_string(op.b) + ")";
    }
    return t;
}

std::string describe(const Plan &p, uint32_t seed)
{
    return ops_text(p) + " seed " + std::to_string(seed) + ": " + std::to_string(p.config.in_rate) + "->" +
           std::to_string(p.config.out_rate) + " q" + std::to_string(p.config.quality) + " " +
           zt::format_name(p.config.format) + " x" + std::to_string(p.config.channels) + " mode " +
           std::to_string(p.config.mode);
}

// A life left undrained may hold output inside, more or less depending on
// the last capacities: there one is a prefix of the other.
bool same_output(const Outcome &a, const Outcome &b)
{
    if (a.lives.size() != b.lives.size()) {
        return false;
    }
    for (size_t i = 0; i < a.lives.size(); ++i) {
        std::vector<unsigned char> x = a.lives[i].bytes;
        std::vector<unsigned char> y = b.lives[i].bytes;
        if (!a.drained[i]) {
            const size_t n = std::min(x.size(), y.size());
            x.resize(n);
            y.resize(n);
        }
        if (x != y) {
            size_t k = 0;
            const size_t n = std::min(a.lives[i].bytes.size(), b.lives[i].bytes.size());
            while (k < n && a.lives[i].bytes[k] == b.lives[i].bytes[k]) {
                ++k;
            }
            std::printf("life %zu: %lld vs %lld frames, first difference at frame %lld\n", i,
                        static_cast<long long>(a.lives[i].frames()), static_cast<long long>(b.lives[i].frames()),
                        static_cast<long long>(k / a.lives[i].frame_bytes()));
            return false;
        }
    }
    return a.codes == b.codes;
}

template <typename Fn>
void for_each_plan(int seeds, Fn &&fn)
{
    uint32_t seed = 1;
    for (int32_t q : kQualities) {
        for (int32_t f : kFormats) {
            for (int32_t ch : kChannels) {
                for (int k = 0; k < seeds; ++k, ++seed) {
                    fn(random_plan(seed * 7919u, q, f, ch), seed);
                }
            }
        }
    }
}

TEST(StreamProperty, AnyCutGivesTheSameBitsWithoutStallOrStrayAllocation)
{
    for_each_plan(3, [](const Plan &p, uint32_t seed) {
        const Outcome whole = run(p, 0);
        ASSERT_TRUE(whole.made) << describe(p, seed);
        EXPECT_EQ(whole.stalls, 0) << describe(p, seed);
        EXPECT_EQ(whole.stray_allocs, 0) << describe(p, seed);
        for (uint32_t cut : {seed + 1, seed + 2}) {
            const Outcome other = run(p, cut);
            EXPECT_TRUE(same_output(whole, other)) << describe(p, seed) << " cut " << cut;
            EXPECT_EQ(other.stray_allocs, 0) << describe(p, seed);
        }
    });
}

// A reset stream gives what it gave after the reset before, and with no
// change since create what a fresh stream gives.
TEST(StreamProperty, ResetRepeatsItselfAndIsFreshWithoutChanges)
{
    for_each_plan(2, [](const Plan &p, uint32_t seed) {
        Plan twice = p;
        twice.ops.push_back({Kind::reset});
        twice.ops.push_back({Kind::process, 1500});
        twice.ops.push_back({Kind::drain});
        twice.ops.push_back({Kind::reset});
        twice.ops.push_back({Kind::process, 1500});
        twice.ops.push_back({Kind::drain});
        const Outcome o = run(twice, 0);
        ASSERT_GE(o.lives.size(), 3u);
        EXPECT_EQ(o.lives[o.lives.size() - 1].bytes, o.lives[o.lives.size() - 2].bytes) << describe(p, seed);
        Plan fresh{p.config, {{Kind::process, 1500}, {Kind::drain}}};
        Plan plain{p.config,
                   {{Kind::process, 700}, {Kind::drain}, {Kind::reset}, {Kind::process, 1500}, {Kind::drain}}};
        EXPECT_EQ(run(plain, 0).lives.back().bytes, run(fresh, 0).lives.back().bytes) << describe(p, seed);
    });
}

// A refused allocation at each index: the call that met it says
// ZU_STREAM_E_NOMEM, and the stream goes on as if it had not been made (no
// engine runs in place of the one refused).
TEST(StreamProperty, EveryRefusedAllocationIsNoMemoryAndChangesNothing)
{
    for_each_plan(1, [&](const Plan &p, uint32_t seed) {
        const Outcome ok = run(p, 0);
        for (int k = 0;; ++k) {
            const Outcome o = run(p, 0, -1, k);
            if (!o.made) {
                continue;  // create refused (its code is checked in the allocation tests)
            }
            if (o.failed_op < 0) {
                ASSERT_TRUE(same_output(o, ok)) << describe(p, seed) << " alloc " << k << " refused inside create";
                break;  // past the last allocation
            }
            const auto i = static_cast<size_t>(o.failed_op);
            EXPECT_EQ(o.codes[i], ZU_STREAM_E_NOMEM) << describe(p, seed) << " op " << i << " alloc " << k;
            Outcome without = run(p, 0, o.failed_op);
            without.codes[i] = o.codes[i];
            EXPECT_TRUE(same_output(o, without)) << describe(p, seed) << " op " << i << " alloc " << k;
        }
    });
}

// Band-limited trims and ratio changes, each in place: the aligned total is
// round(sum of n_i * out_i / in_i), and no output near a change steps more
// than twice the tone's own largest step.
TEST(StreamProperty, InPlaceChangesKeepTheTotalAndMakeNoClick)
{
    std::mt19937 g(5);
    for (int32_t q : kQualities) {
        if (q == ZU_STREAM_QUALITY_EXACT) {
            continue;
        }
        for (int32_t f : kFormats) {
            for (int32_t ch : kChannels) {
                const bool wide = g() % 2 == 0;
                const auto &pair = kWidePairs[g() % 8];
                const int32_t in = wide ? pair[0] : kRates[g() % 8];
                const int32_t out = wide ? pair[1] : kRates[g() % 8];
                const zu_stream_config c = zt::quality_config(in, out, ch, f, ZU_STREAM_ALIGNED, q);
                zt::Driver d(c);
                ASSERT_NE(d.st, nullptr);
                zt::Tone tone{in / 40.0, 0.5};
                // The exact total in units of 1 / (in * 10^6) output frames.
                int64_t share = 0;
                int64_t scale = 1000000;  // out * scale / 10^6 per input frame
                std::vector<int64_t> changes;
                for (int seg = 0; seg < 6; ++seg) {
                    const auto n = static_cast<int32_t>(g() % 3000);
                    d.feed(tone.frames(in, ch, f, n), static_cast<int32_t>(g() % 600) + 1);
                    share += int64_t{n} * out * scale;
                    changes.push_back(d.frames());
                    const int32_t k = static_cast<int32_t>(g() % 161) - 80;
                    if (g() & 1) {
                        ASSERT_EQ(zu_stream_set_drift(d.st, k * 1000), ZU_STREAM_OK);
                        scale = 1000000 + k * 1000;
                    } else {
                        ASSERT_EQ(zu_stream_set_ratio(d.st, int64_t{in} * 1000, int64_t{out} * (1000 + k), 0),
                                  ZU_STREAM_OK)
                            << in << "->" << out << " q" << q << " " << k;
                        scale = 1000000 + k * 1000;
                    }
                }
                d.feed(tone.frames(in, ch, f, 2000), 512);
                share += int64_t{2000} * out * scale;
                d.drain();
                const int64_t den = int64_t{in} * 1000000;
                EXPECT_EQ(d.frames(), (2 * share + den) / (2 * den)) << in << "->" << out << " q" << q;
                // The tone's steps away from the changes and the ends, then at them.
                const auto value = [&](int64_t k) { return zt::unit_value(d.out, static_cast<size_t>(k * ch)); };
                double normal = 0;
                for (int64_t k = 200; k < std::min<int64_t>(d.frames() - 200, 4000); ++k) {
                    normal = std::max(normal, std::fabs(value(k) - value(k - 1)));
                }
                for (int64_t at : changes) {
                    for (int64_t k = std::max<int64_t>(at, 200); k < at + 64 && k + 200 < d.frames(); ++k) {
                        EXPECT_LE(std::fabs(value(k) - value(k - 1)), 2 * normal + 1e-4)
                            << in << "->" << out << " q" << q << " at " << at;
                    }
                }
            }
        }
    }
}

// Band-limited rate changes (in place or through a new engine) and trims in
// any order: the aligned total is the rounded sum of the segments' exact
// shares, n_i * out_i * (10^6 + ppm_i) / (in_i * 10^6), summed here over
// the common denominator of the rate list times 10^6.
TEST(StreamProperty, BandLimitedTotalsAreTheRoundedSumOfShares)
{
    constexpr int64_t kCommon = 14112000;  // lcm of kRates
    std::mt19937 g(11);
    for (int32_t q : kQualities) {
        if (q == ZU_STREAM_QUALITY_EXACT) {
            continue;
        }
        for (int32_t f : kFormats) {
            for (int32_t ch : kChannels) {
                int32_t in = kRates[g() % 8];
                int32_t out = kRates[g() % 8];
                int32_t ppm = 0;
                zt::Driver d(zt::quality_config(in, out, ch, f, ZU_STREAM_ALIGNED, q));
                ASSERT_NE(d.st, nullptr);
                int64_t share = 0;  // in units of 1 / (kCommon * 10^6) output frames
                std::string steps;
                for (int seg = 0; seg < 6; ++seg) {
                    const auto n = static_cast<int32_t>(g() % 2500);
                    d.feed(zt::random_input(f, ch, n, g()), static_cast<int32_t>(g() % 900) + 1,
                           static_cast<int32_t>(g() % 700));
                    share += int64_t{n} * out * (1000000 + ppm) * (kCommon / in);
                    if (g() % 3 == 0) {
                        ppm = static_cast<int32_t>(g() % 200001) - 100000;
                        ASSERT_EQ(zu_stream_set_drift(d.st, ppm), ZU_STREAM_OK);
                    } else {
                        in = kRates[g() % 8];
                        out = kRates[g() % 8];
                        ASSERT_EQ(zu_stream_set_rates(d.st, in, out), ZU_STREAM_OK);
                    }
                    // snprintf, not a chain of string +: g++ 12 at -O3 sees a false
                    // overlap in the chain's memcpy (-Werror=restrict).
                    char step[64];
                    std::snprintf(step, sizeof step, " %d@%d>%d/%d", static_cast<int>(n), static_cast<int>(in),
                                  static_cast<int>(out), static_cast<int>(ppm));
                    steps += step;
                }
                d.drain();
                const int64_t den = kCommon * 1000000;
                EXPECT_EQ(d.frames(), (2 * share + den) / (2 * den)) << "q" << q << steps;
                EXPECT_EQ(d.stalls, 0) << "q" << q << steps;
            }
        }
    }
}

}  // namespace
