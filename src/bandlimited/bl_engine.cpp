// The band-limited engine: state, create, and the walk that feeds the inner
// loop (bl_kernel.h) with coefficient rows (bl_coefs.h) on exact rational time
// (bl_time.h).
#include "bl_engine.h"

#include <cstdio>
#include <cstring>

#include "bl_coefs.h"
#include "bl_kernel.h"
#include "bl_kernel_sets.h"
#include "bl_stages.h"
#include "bl_time.h"
#include "sample_kernels.h"
#include "zu_fixed.h"
#include "zu_platform.h"

namespace zu::bl {

namespace {

// An exact polyphase set is built when it holds at most this many
// coefficients (2 MB); other ratios, and instants off its grid after a ratio
// change, get their rows made per output.
constexpr int64_t kMaxSetCoefs = int64_t{1} << 19;
// Ratio changes that can wait for the clock at once; more collapse into the
// last (a caller trims far more rarely than the filter's look-ahead).
constexpr int32_t kMaxPending = 8;

// Where there is no exact set, a bank of rows at phases k / 2^bits serves
// every instant from the sums of the rows around it.  Two shapes:
//  - the line between the two rows around the instant (2^bits + 1 rows, the
//    last just short of the next frame): two dot products an output, off by
//    at most w^2 / (8 * 4^bits) of full scale for a tone at w radians per
//    input frame;
//  - the parabola through the nearest row and its two neighbours (2^bits + 3
//    rows, from phase -1 / 2^bits to 1 + 1 / 2^bits): three dot products,
//    off by at most w^3 / (16 * 8^bits), so far fewer rows reach a stopband.
// With w = pi (the top of the band) and these bits either bound lies 10 dB
// or more under each preset's stopband (line: -107 / -119 / -131 dB;
// parabola: -103 / -121 / -139 / -157 dB).  A downsampler's band ends at
// the output's Nyquist frequency, so w <= pi * out / in and the bank can
// lose floor(log2(in / out)) bits at the same bound: its rows shrink as its
// taps grow.  The line is taken where it fits the size limit (2 MB, as an
// exact set's), else the parabola; where neither fits, rows are made per
// output: only downsamplers past about 270 : 1 (very_high) or 760 : 1
// (high).  A stream's set and bank together stay within 4 MB.
constexpr int32_t kLineBits[4] = {9, 10, 11, 0};
constexpr int32_t kParabolaBits[4] = {6, 7, 8, 9};
// The line's sums lose this many bits before the mix (a 24-bit output keeps
// 14 more), the parabola's this many, with weights of as many bits.
constexpr int32_t kBankDrop = 16;
constexpr int32_t kParabolaQ = 20;

// A downsampler's band ends at the output's Nyquist frequency, which a trim
// moves: the rows off the exact set (the bank's, and those made per output)
// are made for an output this much slower than the created one, so that
// trims down to -1000 ppm keep the stopband (the passband edge moves by as
// much).  Only where there is an exact set: a pair without one runs off it
// untrimmed as well, at the preset's own edge.
constexpr int64_t kTrimSlackPpm = 1000;

// Input frames taken per refill beyond the filter's span.
constexpr int32_t kMinBlock = 1024;

// set_ratio keeps the filter made at create: it serves ratios within the
// drift trim's +-10% of the created one (and any higher ratio when the
// filter was made for upsampling), compared in Q32.
constexpr int64_t kTrimLowPermille = 899;
constexpr int64_t kTrimHighPermille = 1101;

}  // namespace

struct Engine {
    const Prototype *proto;
    int32_t channels;
    int32_t form;                          // kS16, kWords
    const stream::SampleKernels *samples;  // the set in use at create
    bool aligned;
    CoefPlan plan;
    CoefPlan off_plan;  // the rows off the exact set: plan, or a downsampler's made with kTrimSlackPpm
    Ratio created;
    Ratio ratio;
    Ratio latest;  // the last ratio asked for: what reset starts from
    Clock clock;
    int32_t *set;      // phases rows of plan.taps, or null
    int64_t phases;    // rows of the set: created.out / created.grain, times 2^k / set_group with stages
    int64_t set_step;  // rows per output, modulo phases
    int64_t set_row;   // the clock's row of the set, -1 when off it (another ratio, or off its grid)
    // Ratios waiting for the clock to reach the input frame at which each was
    // asked for, oldest first.
    int32_t pending;
    Ratio next[kMaxPending];
    int64_t switch_frame[kMaxPending];
    int32_t *bank;  // bank_rows(bank_bits, bank_points) rows of plan.taps, or null
    int32_t bank_bits;
    int32_t bank_points;  // rows an output mixes: 2 (the line) or 3 (the parabola)
    int32_t *scratch;     // kBatch rows made per output
    // The sums of one batch: in the record rather than on the stack, which
    // a call may use only 2 KB of.
    int64_t acc[kBatch * kMaxChannels];
    int32_t *points;  // the plan's point table, or null
    int32_t *buf;     // cap frames, the first at input frame `base`
    int32_t cap;
    int32_t fill;
    int64_t base;
    // A steep fall's halvings in front of the filter (bl_stages.h): then the
    // clock still counts input frames, the buffer holds the last stage's
    // output (one frame per 2^k input frames), and latency mode lags by
    // `lag` input frames, a multiple of 2^k that covers the stages' reach.
    Stages stages;
    int32_t lag;
    int64_t set_group;  // the exact set's instants per row on the clock's grid (1 without stages)
    char name[80];
};

namespace {

uint64_t ratio_q32(const Ratio &r)
{
    const auto in = static_cast<uint64_t>(r.in);
    const auto out = static_cast<uint64_t>(r.out);
    return ((out / in) << 32) + mul_div_floor(out % in, uint64_t{1} << 32, in);
}

bool serves(const Engine &e, const Ratio &r)
{
    const auto want = static_cast<int64_t>(ratio_q32(r));
    const auto made = static_cast<int64_t>(ratio_q32(e.created));
    const bool upsampler = e.created.out >= e.created.in;
    return want * 1000 >= made * kTrimLowPermille && (upsampler || want * 1000 <= made * kTrimHighPermille);
}

// The buffer frame an instant falls in: an input frame, or with stages
// the last stage's frame (2^k input frames each).
inline int64_t buffer_frame(const Engine &e, int64_t frame) { return frame >> e.stages.count; }
inline int64_t buffer_frame(const Engine &e, const Clock &clock) { return buffer_frame(e, clock.frame); }

// The instant's place past its buffer frame, Q32, floored.
inline uint32_t buffer_phase(const Engine &e, const Clock &clock)
{
    const int32_t k = e.stages.count;
    if (k == 0) {
        return clock.phi;
    }
    const auto below = static_cast<uint32_t>(clock.frame & ((int64_t{1} << k) - 1));
    return (below << (32 - k)) + (clock.phi >> k);
}

// The first buffer frame the output at the clock needs.
int64_t first_needed(const Engine &e) { return buffer_frame(e, e.clock) - e.plan.half + 1; }

// The input frames taken so far (the next one's index).
int64_t taken_frames(const Engine &e) { return e.stages.count > 0 ? stages_taken(e.stages) : e.base + e.fill; }

// Where the buffer ends, as an input frame limit for outputs_before: the
// instants whose rows end inside the buffer lie before it.
int64_t buffer_limit(const Engine &e, int64_t end) { return (end - e.plan.half) * (int64_t{1} << e.stages.count); }

int64_t set_row_of(const Engine &e)
{
    const Clock &clock = e.clock;
    const bool on = e.set != nullptr && e.ratio.in == e.created.in && e.ratio.out == e.created.out &&
                    clock.num % e.created.grain == 0;
    if (!on) {
        return -1;
    }
    // With stages the instant's place in its buffer frame, in units of the
    // reduced ratio's out over 2^k, on the set's grid or off it.
    const int32_t k = e.stages.count;
    const int64_t units = e.created.out / e.created.grain;
    const int64_t place = (clock.frame & ((int64_t{1} << k) - 1)) * units + clock.num / e.created.grain;
    return place % e.set_group == 0 ? place / e.set_group : -1;
}

// The ratio from the clock on, its place in the exact set kept.
void use_ratio(Engine &e, const Ratio &r)
{
    e.clock = rescale(e.clock, e.ratio, r);
    e.ratio = r;
    e.set_row = set_row_of(e);
}

// The ratio from input frame `at` on, the clock at or past it: the output
// distance from `at` is kept, so that the outputs before and after add up
// to each ratio's exact share of the input.  The clock lies less than one
// old step past `at`, so d < ratio.in and no product below overflows.
void switch_ratio(Engine &e, const Ratio &r, int64_t at)
{
    const auto d = static_cast<uint64_t>((e.clock.frame - at) * e.ratio.out + e.clock.num);
    const uint64_t x = d * static_cast<uint64_t>(r.in);
    const uint64_t den = static_cast<uint64_t>(e.ratio.in) * static_cast<uint64_t>(r.out);
    const uint64_t whole = x / den;
    const uint64_t num = (x - whole * den) / static_cast<uint64_t>(e.ratio.in);
    e.clock = make_clock(at + static_cast<int64_t>(whole), static_cast<int64_t>(num), r);
    e.ratio = r;
    e.set_row = set_row_of(e);
}

// The one rounding of an output: to 16-bit samples, or to 24-bit samples in
// the top bits of a 32-bit word; saturating.
inline void round_out(int64_t acc, int32_t shift, int16_t *out)
{
    *out = static_cast<int16_t>(round_shift_sat(acc, shift, 16));
}
inline void round_out(int64_t acc, int32_t shift, int32_t *out)
{
    *out = static_cast<int32_t>(static_cast<uint32_t>(round_shift_sat(acc, shift, 24)) << 8);
}

// An output between two rows of the bank, from their sums: kBankDrop bits
// dropped (the sums are below 2^62, so their difference times a 16-bit
// weight fits 64 bits), then the line at the instant's place w16 / 2^16
// between the rows, floored.
inline int64_t between_rows(int64_t a0, int64_t a1, int64_t w16)
{
    const int64_t lo = a0 >> kBankDrop;
    return lo + ((((a1 >> kBankDrop) - lo) * w16) >> 16);
}

// The parabola's Lagrange weights in Q`q` of the rows before, at and after
// an instant u / 2^q of a row past the middle one (|u| <= 2^(q - 1)): they
// add up to exactly 1, and none passes 1 in magnitude.
struct ParabolaWeights {
    int64_t before, at, after;
};

inline ParabolaWeights parabola_weights(int64_t u, int32_t q)
{
    const int64_t u2 = (u * u) >> q;
    const int64_t before = (u2 - u) >> 1;
    const int64_t after = (u2 + u) >> 1;
    return {before, (int64_t{1} << q) - before - after, after};
}

// The parabola through the sums at the rows before, at and after the
// instant, u / 2^20 of a row past the middle one: weights in Q20, and sums
// below 2^61 lose kParabolaQ bits, so that no product or total passes
// 2^62.  The result is on the sums' own scale.
inline int64_t through_rows(int64_t am, int64_t a0, int64_t ap, int64_t u)
{
    const ParabolaWeights w = parabola_weights(u, kParabolaQ);
    return (am >> kParabolaQ) * w.before + (a0 >> kParabolaQ) * w.at + (ap >> kParabolaQ) * w.after;
}

int64_t bank_rows(int32_t bits, int32_t points) { return (int64_t{1} << bits) + (points == 3 ? 3 : 1); }

struct BankShape {
    int32_t bits;
    int32_t points;  // 0: no bank
};

// The bank for the engine's preset and filter: the line at its bits where
// it fits the size limit, else the parabola, each losing at most the bits a
// downsampler's narrower band allows; none where neither fits.
BankShape bank_shape_of(const Engine &e)
{
    int32_t spare = 0;
    // (with stages, the fall the filter takes: from the last stage's rate)
    while (spare < 30 && (e.created.out << (spare + 1 + e.stages.count)) <= e.created.in) {
        ++spare;
    }
    const auto p = e.proto - kPrototypes;
    const auto fits = [&](int32_t bits, int32_t points) {
        return bank_rows(bits, points) * e.plan.taps <= kMaxSetCoefs;
    };
    for (int32_t b = kLineBits[p]; b > 0 && b >= kLineBits[p] - spare; --b) {
        if (fits(b, 2)) {
            return {b, 2};
        }
    }
    for (int32_t b = kParabolaBits[p]; b >= 2 && b >= kParabolaBits[p] - spare; --b) {
        if (fits(b, 3)) {
            return {b, 3};
        }
    }
    return {0, 0};
}

// The line's rows: the row below phi, and phi's place past it in 16 bits.
inline int32_t bank_row(const Engine &e, uint32_t phi) { return static_cast<int32_t>(phi >> (32 - e.bank_bits)); }
inline int64_t bank_weight(const Engine &e, uint32_t phi) { return (phi >> (16 - e.bank_bits)) & 0xffff; }

// The parabola's rows: the first of the three around phi (the bank's row k
// stands for phase (k - 1) / 2^bits), and phi's place from the middle one in
// Q`q` of a row, within +-1/2.
inline int32_t parabola_row(const Engine &e, uint32_t phi)
{
    const int32_t frac = 32 - e.bank_bits;
    return static_cast<int32_t>((uint64_t{phi} + (uint64_t{1} << (frac - 1))) >> frac);
}
inline int64_t parabola_place(const Engine &e, uint32_t phi, int32_t q)
{
    const int32_t frac = 32 - e.bank_bits;
    const int64_t from_middle = int64_t{phi} - (int64_t{parabola_row(e, phi)} << frac);
    return q >= frac ? from_middle * (int64_t{1} << (q - frac)) : from_middle >> (frac - q);
}

// From this many channels on, an output mixes the bank's rows into one row
// (taps products, once for all channels) and takes one dot product, in
// place of mixing the sums of two or three (each taps times channels
// products).  The rows are mixed by the row maker's kernel, rounded to the
// rows' own Q30.
constexpr int32_t kMixRowsFrom = 3;

void mix_bank_row(const Engine &e, uint32_t phi, int32_t *row)
{
    const int32_t taps = e.plan.taps;
    const int32_t *r = nullptr;
    int32_t w[4] = {};
    if (e.bank_points == 2) {
        r = e.bank + int64_t{bank_row(e, phi)} * taps;
        const auto t = static_cast<int32_t>(static_cast<uint32_t>(phi << e.bank_bits) >> 2);
        w[0] = static_cast<int32_t>(kQ30) - t;
        w[1] = t;
    } else {
        r = e.bank + int64_t{parabola_row(e, phi)} * taps;
        const ParabolaWeights pw = parabola_weights(parabola_place(e, phi, 30), 30);
        w[0] = static_cast<int32_t>(pw.before);
        w[1] = static_cast<int32_t>(pw.at);
        w[2] = static_cast<int32_t>(pw.after);
    }
    const int32_t last = e.bank_points - 1;
    const int32_t *const cols[4] = {r, r + taps, r + int64_t{last} * taps, r + int64_t{last} * taps};
    isa_pick(kKernelSets).combine(cols, w, taps, kUnitGain, row);
}

// The plan of the rows off the exact set: a downsampler's filter stretched
// for an output kTrimSlackPpm slower, in the taps made at create (the
// stretch reaches past them by at most that share of the window's far
// edge, under 10^-8 of its peak).
CoefPlan off_set_plan(const Engine &e)
{
    // Without an exact set every output runs off it, the untrimmed ones
    // too, and those keep the preset's passband edge (very_high's has no
    // room for the slack).
    if (e.created.out >= e.created.in || e.set == nullptr) {
        return e.plan;
    }
    const int32_t k = e.stages.count;
    // With stages the filter falls from the last stage's rate, in : out * 2^k.
    const int64_t in = k == 0 ? e.created.in : e.created.in / e.created.grain;
    const int64_t out = k == 0 ? e.created.out : (e.created.out / e.created.grain) << k;
    CoefPlan p = make_plan(*e.proto, in * 1000000, out * (1000000 - kTrimSlackPpm));
    p.half = e.plan.half;
    p.taps = e.plan.taps;
    p.shift += k > 0 ? kStageExtraBits : 0;
    return p;
}

bool unit_ratio_on_grid(const Engine &e) { return e.ratio.whole == 1 && e.ratio.rem == 0 && e.clock.num == 0; }

// A held sample as output: 16-bit as it is, 24-bit back into the top bits.
inline void pass_sample(int32_t held, int16_t *out) { *out = static_cast<int16_t>(held); }
inline void pass_sample(int32_t held, int32_t *out)
{
    *out = static_cast<int32_t>(static_cast<uint32_t>(held) << 8);
}

// Frames of the caller's form into the buffer's samples, converted once.
void convert_in(const Engine &e, const int16_t *src, int32_t *dst, size_t n)
{
    e.samples->s16_to_s24(src, dst, n);
}
void convert_in(const Engine &e, const int32_t *src, int32_t *dst, size_t n)
{
    e.samples->words_to_s24(src, dst, n);
}

// Up to b.count outputs from the bank by mixing the sums of kPoints rows
// (the line or the parabola), as many as a batch holds; returns how many.
template <int32_t kPoints, typename Sample>
int32_t mix_sums(Engine &e, Batch &b, DotFn dot, Sample *dst)
{
    constexpr int32_t most = kBatch / kPoints;
    const int32_t n = b.count < most ? b.count : most;
    int64_t place[most];
    Clock clock = e.clock;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t phi = buffer_phase(e, clock);
        const int32_t first = kPoints == 2 ? bank_row(e, phi) : parabola_row(e, phi);
        place[i] = kPoints == 2 ? bank_weight(e, phi) : parabola_place(e, phi, kParabolaQ);
        const int32_t *x = e.buf + (buffer_frame(e, clock) - e.plan.half + 1 - e.base) * e.channels;
        for (int32_t k = 0; k < kPoints; ++k) {
            b.frames[kPoints * i + k] = x;
            b.rows[kPoints * i + k] = e.bank + int64_t{first + k} * e.plan.taps;
        }
        advance(clock, e.ratio);
    }
    e.clock = clock;
    b.count = kPoints * n;
    b.group = kPoints;
    dot(b, e.acc);
    const int32_t ch = e.channels;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t *a = e.acc + kPoints * i * ch;
        for (int32_t c = 0; c < ch; ++c) {
            if constexpr (kPoints == 2) {
                round_out(between_rows(a[c], a[ch + c], place[i]), e.off_plan.shift - kBankDrop, dst + i * ch + c);
            } else {
                round_out(through_rows(a[c], a[ch + c], a[2 * ch + c], place[i]), e.off_plan.shift,
                          dst + i * ch + c);
            }
        }
    }
    return n;
}

// Outputs whose last input frame is held, up to `room`.
template <typename Sample>
int32_t produce(Engine &e, Sample *out, int32_t room)
{
    const DotFn dot = isa_pick(kKernelSets).dot;
    int64_t *const acc = e.acc;
    constexpr int32_t most = kBatch;
    int32_t done = 0;
    // The buffer does not change here: the outputs it holds are counted once
    // (a division) and then counted down, unless a ratio change waits.
    int32_t held = -1;
    while (done < room) {
        if (held < 0 || e.pending > 0) {
            held = outputs_before(e.clock, e.ratio, buffer_limit(e, e.base + e.fill));
            if (e.stages.count > 0 && !e.aligned) {
                // The stages' reach rounds the lag up: no output before its
                // input time has passed, so that n frames give ceil(n * out / in).
                const int32_t due = outputs_before(e.clock, e.ratio, taken_frames(e) - e.lag);
                held = held < due ? held : due;
            }
        }
        int32_t ready = held;
        if (e.pending > 0) {
            const int32_t before = outputs_before(e.clock, e.ratio, e.switch_frame[0]);
            if (before == 0) {
                switch_ratio(e, e.next[0], e.switch_frame[0]);
                held = -1;  // counted at the old ratio
                --e.pending;
                for (int32_t i = 0; i < e.pending; ++i) {
                    e.next[i] = e.next[i + 1];
                    e.switch_frame[i] = e.switch_frame[i + 1];
                }
                continue;
            }
            ready = ready < before ? ready : before;
        }
        Batch b;
        b.count = ready < room - done ? ready : room - done;
        if (b.count > most) {
            b.count = most;
        }
        if (b.count == 0) {
            break;
        }
        if (unit_ratio_on_grid(e)) {
            // Equal rates on the input's own grid: the phase-0 row would only
            // take the top of the band off, so the frames pass as they are.
            const int32_t *src = e.buf + (e.clock.frame - e.base) * e.channels;
            Sample *dst = out + static_cast<int64_t>(done) * e.channels;
            for (int32_t i = 0; i < b.count * e.channels; ++i) {
                pass_sample(src[i], dst + i);
            }
            for (int32_t i = 0; i < b.count; ++i) {
                advance(e.clock, e.ratio);
            }
            done += b.count;
            held -= b.count;
            continue;
        }
        b.taps = e.plan.taps;
        b.channels = e.channels;
        // The clock and the set's row stepped in locals: the rows and
        // frames written below cannot alias them.
        Clock clock = e.clock;
        int64_t row = e.set_row;
        if (row < 0 && e.bank != nullptr && e.channels < kMixRowsFrom) {
            Sample *dst = out + static_cast<int64_t>(done) * e.channels;
            const int32_t made = e.bank_points == 2 ? mix_sums<2>(e, b, dot, dst) : mix_sums<3>(e, b, dot, dst);
            done += made;
            held -= made;
            continue;
        }
        if (row >= 0) {
            // On the set the row stands for the instant's phase, so only the
            // frame and its fraction are stepped; the Q32 phase is made again
            // from them once the batch is laid out.
            const int64_t first = e.base + e.plan.half - 1;
            int64_t frame = clock.frame;
            int64_t num = clock.num;
            for (int32_t i = 0; i < b.count; ++i) {
                b.frames[i] = e.buf + (buffer_frame(e, frame) - first) * e.channels;
                b.rows[i] = e.set + row * e.plan.taps;
                row += e.set_step;
                row -= row >= e.phases ? e.phases : 0;
                advance_place(frame, num, e.ratio);
            }
            clock = make_clock(frame, num, e.ratio);
        } else {
            for (int32_t i = 0; i < b.count; ++i) {
                b.frames[i] = e.buf + (buffer_frame(e, clock) - e.plan.half + 1 - e.base) * e.channels;
                int32_t *r = e.scratch + static_cast<int64_t>(i) * e.plan.taps;
                if (e.bank != nullptr) {
                    mix_bank_row(e, buffer_phase(e, clock), r);
                } else {
                    make_row(e.off_plan, buffer_phase(e, clock), r);
                }
                b.rows[i] = r;
                advance(clock, e.ratio);
            }
        }
        e.clock = clock;
        e.set_row = row;
        dot(b, acc);
        Sample *dst = out + static_cast<int64_t>(done) * e.channels;
        const int32_t shift = e.set_row >= 0 ? e.plan.shift : e.off_plan.shift;
        for (int32_t i = 0; i < b.count * e.channels; ++i) {
            round_out(acc[i], shift, dst + i);
        }
        done += b.count;
        held -= b.count;
    }
    return done;
}

// Room for `want` frames at the buffer's end, dropping what no output needs
// any more when short of it.
int32_t buffer_room(Engine &e, int32_t want)
{
    if (e.cap - e.fill < want) {
        const auto drop = static_cast<int32_t>(first_needed(e) - e.base);
        if (drop > 0) {
            std::memmove(e.buf, e.buf + static_cast<int64_t>(drop) * e.channels,
                         sizeof(int32_t) * static_cast<size_t>(e.fill - drop) * static_cast<size_t>(e.channels));
            e.fill -= drop;
            e.base += drop;
        }
    }
    return e.cap - e.fill;
}

// Takes input frames into the buffer (dropping what no output needs any
// more, skipping input that none will need); returns how many it consumed.
template <typename Sample>
int32_t take(Engine &e, const Sample *in, int32_t frames)
{
    int32_t used = 0;
    const int64_t first = first_needed(e);
    if (first > e.base + e.fill) {
        const int64_t gap = first - (e.base + e.fill);
        const int32_t skip = gap < frames ? static_cast<int32_t>(gap) : frames;
        e.base += e.fill + skip;
        e.fill = 0;
        used = skip;
    } else {
        buffer_room(e, frames > 1 ? frames : 1);
    }
    const int32_t n = frames - used < e.cap - e.fill ? frames - used : e.cap - e.fill;
    const Sample *src = in + static_cast<int64_t>(used) * e.channels;
    int32_t *dst = e.buf + static_cast<int64_t>(e.fill) * e.channels;
    convert_in(e, src, dst, static_cast<size_t>(n) * static_cast<size_t>(e.channels));
    e.fill += n;
    return used + n;
}

// Takes input frames into the first stage and moves every stage's outputs
// on as far as the next stage, and the buffer, have room; *moved says
// whether anything moved.  Returns the frames consumed.  (The fractional
// filter's step is under 4 buffer frames, so it never skips one.)
template <typename Sample>
int32_t take_staged(Engine &e, const Sample *in, int32_t frames, bool *moved)
{
    const int32_t ch = e.channels;
    const int32_t k = e.stages.count;
    int32_t used = 0;
    for (bool step = true; step;) {
        step = false;
        Stage &first = e.stages.stage[0];
        const int32_t room = stage_room(first, ch, frames - used);
        const int32_t n = frames - used < room ? frames - used : room;
        if (n > 0) {
            convert_in(e, in + static_cast<int64_t>(used) * ch, first.buf + static_cast<int64_t>(first.fill) * ch,
                       static_cast<size_t>(n) * static_cast<size_t>(ch));
            first.fill += n;
            used += n;
            step = true;
        }
        for (int32_t i = 0; i < k; ++i) {
            Stage &st = e.stages.stage[i];
            const int32_t ready = stage_ready(st);
            if (ready == 0) {
                continue;
            }
            const bool last = i + 1 == k;
            Stage *to = last ? nullptr : &e.stages.stage[i + 1];
            const int32_t space = last ? buffer_room(e, ready) : stage_room(*to, ch, ready);
            const int32_t made = ready < space ? ready : space;
            if (made == 0) {
                continue;
            }
            int32_t *const end = last ? e.buf + static_cast<int64_t>(e.fill) * ch
                                      : to->buf + static_cast<int64_t>(to->fill) * ch;
            stage_run(st, ch, made, end);
            (last ? e.fill : to->fill) += made;
            step = true;
        }
        *moved = *moved || step;
    }
    return used;
}

template <typename Sample>
void run_staged(Engine &e, const Sample *in, int32_t in_frames, Sample *out, int32_t out_capacity,
                int32_t *consumed, int32_t *written)
{
    int32_t got = 0;
    int32_t made = 0;
    for (bool moved = true; moved;) {
        made += produce(e, out + static_cast<int64_t>(made) * e.channels, out_capacity - made);
        moved = false;
        got += take_staged(e, in + static_cast<int64_t>(got) * e.channels, in_frames - got, &moved);
    }
    *consumed = got;
    *written = made;
}

template <typename Sample>
void run(Engine &e, const Sample *in, int32_t in_frames, Sample *out, int32_t out_capacity, int32_t *consumed,
         int32_t *written)
{
    if (e.stages.count > 0) {
        run_staged(e, in, in_frames, out, out_capacity, consumed, written);
        return;
    }
    int32_t got = 0;
    int32_t made = 0;
    // Input is taken even when the output room is used up, as far as the
    // buffer holds it: a caller may feed first and pull later.
    while (got < in_frames) {
        made += produce(e, out + static_cast<int64_t>(made) * e.channels, out_capacity - made);
        const int32_t n = take(e, in + static_cast<int64_t>(got) * e.channels, in_frames - got);
        if (n == 0) {
            break;  // the buffer holds only frames that pending outputs need
        }
        got += n;
    }
    made += produce(e, out + static_cast<int64_t>(made) * e.channels, out_capacity - made);
    *consumed = got;
    *written = made;
}

void *allocate(int64_t bytes)
{
    if (bytes <= 0 || bytes > int64_t{UINT32_MAX}) {
        return nullptr;
    }
    return ZU_MALLOC(RES_MODULE_ID, static_cast<uint32_t>(bytes));
}

}  // namespace

Engine *create(int32_t in_rate, int32_t out_rate, int32_t channels, Preset preset, int32_t form, bool aligned)
{
    const auto p = static_cast<int32_t>(preset);
    if (!pair_ok(in_rate, out_rate) || channels < 1 || channels > kMaxChannels || p < 1 || p > 4 || form < kS16 ||
        form > kWords) {
        return nullptr;
    }
    auto *e = static_cast<Engine *>(allocate(sizeof(Engine)));
    if (e == nullptr) {
        return nullptr;
    }
    *e = Engine{};
    e->proto = &kPrototypes[p - 1];
    e->channels = channels;
    e->form = form;
    e->samples = &isa_pick(stream::kSampleKernels);
    e->aligned = aligned;
    make_ratio(in_rate, out_rate, &e->created);
    e->latest = e->created;
    // A steep fall halves the rate k times first; the filter then falls by
    // in : out * 2^k, from 2 to 4 (or, below the stages, by up to 8).
    const int32_t k = stage_count(in_rate, out_rate, p - 1);
    plan_stages(e->stages, p - 1, k);
    const int64_t units_in = e->created.in / e->created.grain;
    const int64_t units_out = e->created.out / e->created.grain;
    e->plan = k == 0 ? make_plan(*e->proto, e->created.in, e->created.out)
                     : make_plan(*e->proto, units_in, units_out << k);
    if (k > 0) {
        e->plan.shift += kStageExtraBits;  // the stages' samples carry more fraction bits
    }
    const int64_t over = int64_t{1} << k;
    e->lag = static_cast<int32_t>(over * (e->plan.half + (e->stages.reach + over - 1) / over));
    const int32_t taps = e->plan.taps;
    const int32_t block = taps > kMinBlock ? taps : kMinBlock;
    e->cap = taps + block;
    e->buf = static_cast<int32_t *>(allocate(int64_t{4} * e->cap * channels));
    e->scratch = static_cast<int32_t *>(allocate(int64_t{4} * kBatch * taps));
    bool ok = e->buf != nullptr && e->scratch != nullptr;
    for (int32_t i = 0; ok && i < k; ++i) {
        Stage &st = e->stages.stage[i];
        st.buf = static_cast<int32_t *>(allocate(int64_t{4} * (st.cap + kStageSlack) * channels));
        ok = st.buf != nullptr;
    }
    const int64_t table = point_table_size(e->plan);
    if (ok && table > 0) {
        e->points = static_cast<int32_t *>(allocate(int64_t{4} * table));
        ok = e->points != nullptr;
        if (ok) {
            make_point_table(e->plan, e->points);
        }
    }
    // The instants on the set's grid: phases of an input frame, or with
    // stages of a last-stage frame (the 2^k input frames' phases, merged
    // where the ratio's grid meets them alike).
    e->set_group = k == 0 ? 1 : gcd(units_in, over);
    const int64_t phases = (units_out << k) / e->set_group;
    e->phases = phases;
    e->set_step = units_in / e->set_group % phases;
    if (ok && phases * taps <= kMaxSetCoefs) {
        e->set = static_cast<int32_t *>(allocate(int64_t{4} * phases * taps));
        ok = e->set != nullptr;
        for (int64_t r = 0; ok && r < phases; ++r) {
            const auto phi = static_cast<uint32_t>(
                mul_div_floor(static_cast<uint64_t>(r), uint64_t{1} << 32, static_cast<uint64_t>(phases)));
            make_row(e->plan, phi, e->set + r * taps);
        }
    }
    e->off_plan = off_set_plan(*e);
    if (ok && e->set == nullptr) {
        ok = make_bank(e);
    }
    if (!ok) {
        destroy(e);
        return nullptr;
    }
    std::snprintf(e->name, sizeof e->name, "band-limited, %s: passband %d.%02d, stopband %d dB", e->proto->name,
                  e->proto->pass_permille / 1000, e->proto->pass_permille % 1000 / 10, e->proto->stop_db);
    reset(e);
    return e;
}

namespace {

// The parabola's rows past the ends of a frame, from the rows of the frame
// before or after: a row shifted by one tap, the tap that falls off at the
// far edge of the window (under 10^-8 of the filter's peak for very_high)
// dropped, the one shifted in past the filter's reach zero.
void shift_row(int32_t *row, int32_t taps, bool later)
{
    const auto moved = sizeof(int32_t) * static_cast<size_t>(taps - 1);
    if (later) {
        std::memmove(row + 1, row, moved);
        row[0] = 0;
    } else {
        std::memmove(row, row + 1, moved);
        row[taps - 1] = 0;
    }
}

void fill_bank(const CoefPlan &plan, BankShape shape, int32_t *bank)
{
    const int32_t taps = plan.taps;
    const int64_t steps = int64_t{1} << shape.bits;
    const int32_t frac = 32 - shape.bits;
    if (shape.points == 2) {
        for (int64_t k = 0; k <= steps; ++k) {
            const uint32_t phi = k < steps ? static_cast<uint32_t>(k << frac) : UINT32_MAX;
            make_row(plan, phi, bank + k * taps);
        }
        return;
    }
    // Row k + 1 stands for phase k / 2^bits, k = -1 .. 2^bits + 1.
    for (int64_t k = -1; k <= steps + 1; ++k) {
        const int64_t wrapped = k < 0 ? k + steps : k >= steps ? k - steps : k;
        int32_t *row = bank + (k + 1) * taps;
        make_row(plan, static_cast<uint32_t>(wrapped << frac), row);
        if (wrapped != k) {
            shift_row(row, taps, k >= steps);
        }
    }
}

}  // namespace

bool make_bank(Engine *e)
{
    const BankShape shape = bank_shape_of(*e);
    const int32_t taps = e->plan.taps;
    // An engine already off its set keeps making its rows: outputs still
    // owed would otherwise come out of the bank or not depending on how the
    // caller cut the stream.
    const bool off_set = e->set_row < 0 || e->pending > 0;
    if (e->bank != nullptr || shape.points == 0 || (e->set != nullptr && off_set)) {
        return true;
    }
    auto *bank = static_cast<int32_t *>(allocate(int64_t{4} * bank_rows(shape.bits, shape.points) * taps));
    if (bank == nullptr) {
        return false;
    }
    fill_bank(e->off_plan, shape, bank);
    e->bank = bank;
    e->bank_bits = shape.bits;
    e->bank_points = shape.points;
    return true;
}

namespace {

// A copy of one of the engine's blocks, of bytes (null stays null); false
// when memory runs out.
bool copy_block(const int32_t *from, int64_t bytes, int32_t **to)
{
    *to = nullptr;
    if (from == nullptr) {
        return true;
    }
    *to = static_cast<int32_t *>(allocate(bytes));
    if (*to != nullptr) {
        std::memcpy(*to, from, static_cast<size_t>(bytes));
    }
    return *to != nullptr;
}

}  // namespace

Engine *copy(const Engine &from)
{
    auto *e = static_cast<Engine *>(allocate(sizeof(Engine)));
    if (e == nullptr) {
        return nullptr;
    }
    *e = from;
    const int64_t taps = from.plan.taps;
    const int64_t rows = bank_rows(from.bank_bits, from.bank_points);
    bool ok = copy_block(from.buf, int64_t{4} * from.cap * from.channels, &e->buf);
    ok = copy_block(ok ? from.scratch : nullptr, int64_t{4} * kBatch * taps, &e->scratch) && ok;
    ok = copy_block(ok ? from.points : nullptr, int64_t{4} * point_table_size(from.plan), &e->points) && ok;
    ok = copy_block(ok ? from.set : nullptr, int64_t{4} * from.phases * taps, &e->set) && ok;
    ok = copy_block(ok ? from.bank : nullptr, int64_t{4} * rows * taps, &e->bank) && ok;
    for (int32_t i = 0; i < from.stages.count; ++i) {
        const Stage &st = from.stages.stage[i];
        ok = copy_block(ok ? st.buf : nullptr, int64_t{4} * (st.cap + kStageSlack) * from.channels,
                        &e->stages.stage[i].buf) &&
             ok;
    }
    if (!ok) {
        destroy(e);
        return nullptr;
    }
    // The plan reads its columns from the point table.
    if (from.plan.cols == from.points) {
        e->plan.cols = e->points;
    }
    if (from.off_plan.cols == from.points) {
        e->off_plan.cols = e->points;
    }
    return e;
}

void destroy(Engine *e)
{
    if (e == nullptr) {
        return;
    }
    void *const blocks[] = {e->set, e->bank, e->points, e->scratch, e->buf};
    for (void *p : blocks) {
        if (p != nullptr) {
            ZU_FREE(RES_MODULE_ID, p);
        }
    }
    for (int32_t i = 0; i < e->stages.count; ++i) {
        if (e->stages.stage[i].buf != nullptr) {
            ZU_FREE(RES_MODULE_ID, e->stages.stage[i].buf);
        }
    }
    ZU_FREE(RES_MODULE_ID, e);
}

void reset(Engine *e)
{
    e->ratio = e->latest;
    e->pending = 0;
    e->clock = make_clock(e->aligned ? 0 : -e->lag, 0, e->latest);
    e->set_row = set_row_of(*e);
    // The silent history: every frame before the stream's first that the
    // first output reads (with stages, before the last stage's first).
    e->base = first_needed(*e);
    const int32_t k = e->stages.count;
    if (k > 0) {
        reset_stages(e->stages, e->channels);
    }
    e->fill = static_cast<int32_t>((k > 0 ? e->stages.stage[k - 1].first : 0) - e->base);
    std::memset(e->buf, 0, sizeof(int32_t) * static_cast<size_t>(e->fill) * static_cast<size_t>(e->channels));
}

bool set_ratio(Engine *e, int64_t in_units, int64_t out_units)
{
    Ratio r{};
    if (!make_ratio(in_units, out_units, &r) || !serves(*e, r)) {
        return false;
    }
    if (e->pending > 0) {
        use_ratio(*e, e->next[e->pending - 1]);  // changes that had not yet taken hold: the last from now
        e->pending = 0;
    }
    use_ratio(*e, r);
    e->latest = r;
    return true;
}

bool set_ratio_after_input(Engine *e, int64_t in_units, int64_t out_units)
{
    Ratio r{};
    if (!make_ratio(in_units, out_units, &r) || !serves(*e, r)) {
        return false;
    }
    // Each change holds from the input taken when it was asked for, which
    // depends on the input alone, never on how much output was taken.
    const int64_t taken = taken_frames(*e);
    e->latest = r;
    if (e->pending == 0 && outputs_before(e->clock, e->ratio, taken) == 0) {
        switch_ratio(*e, r, taken);
    } else if (e->pending > 0 && e->switch_frame[e->pending - 1] == taken) {
        e->next[e->pending - 1] = r;  // no input between: the later one wins
    } else if (e->pending < kMaxPending) {
        e->next[e->pending] = r;
        e->switch_frame[e->pending] = taken;
        ++e->pending;
    } else {
        e->next[kMaxPending - 1] = r;  // a full queue: its last change takes the newest ratio
    }
    return true;
}

void process(Engine *e, const void *input, int32_t in_frames, void *output, int32_t out_capacity,
             int32_t *consumed, int32_t *written)
{
    switch (e->form) {
    case kWords:
        run(*e, static_cast<const int32_t *>(input), in_frames, static_cast<int32_t *>(output), out_capacity,
            consumed, written);
        break;
    default:
        run(*e, static_cast<const int16_t *>(input), in_frames, static_cast<int16_t *>(output), out_capacity,
            consumed, written);
        break;
    }
}

int32_t latency_frames(const Engine *e) { return e->lag; }

double products_per_output(const Engine *e)
{
    double products = e->plan.taps;
    const double in_per_out = static_cast<double>(e->created.in) / static_cast<double>(e->created.out);
    for (int32_t i = 0; i < e->stages.count; ++i) {
        // Stage i makes an output every 2^(i + 1) input frames.
        products += e->stages.stage[i].hb->m * in_per_out / static_cast<double>(int64_t{2} << i);
    }
    return products;
}

int32_t held_frames(const Engine *e)
{
    int64_t from = first_needed(*e);
    if (e->stages.count > 0) {
        // The input under the first buffer frame still needed, in the stages.
        from = from * (int64_t{1} << e->stages.count) - e->stages.reach;
    } else {
        from = from > e->base ? from : e->base;
    }
    from = from > 0 ? from : 0;
    const int64_t held = taken_frames(*e) - from;
    return held > 0 ? static_cast<int32_t>(held) : 0;
}

int32_t max_output(const Engine *e, int32_t in_frames)
{
    const int64_t taken = taken_frames(*e) + in_frames;
    const bool staged = e->stages.count > 0;
    const int64_t limit = buffer_limit(*e, staged ? stages_made_by(e->stages, taken) : taken);
    if (e->pending == 0) {
        const int32_t n = outputs_before(e->clock, e->ratio, limit);
        const int32_t due = staged && !e->aligned ? outputs_before(e->clock, e->ratio, taken - e->lag) : n;
        return n < due ? n : due;
    }
    // Across the switches: the fastest ratio over the whole span, and a
    // frame for the clock's rounding at each switch.
    const Ratio *fast = &e->ratio;
    for (int32_t i = 0; i < e->pending; ++i) {
        fast = ratio_q32(e->next[i]) > ratio_q32(*fast) ? &e->next[i] : fast;
    }
    const int64_t n = int64_t{outputs_before(e->clock, *fast, limit)} + e->pending;
    return n < INT32_MAX ? static_cast<int32_t>(n) : INT32_MAX;
}

const char *name(const Engine *e) { return e->name; }

}  // namespace zu::bl
