// Rate change and drift trim.  The engine goes on where it can (the
// polyphase reconfiguration between pairs its tables serve, the linear
// engine's step under a drift trim); otherwise a new engine takes over,
// started from the last input frames so that its filter holds the signal,
// and its first output kept is the one that stands for the input time the
// old engine would have given next.  Either way the segment that begins
// counts on from the output time the old one still owed.
//
// The time arithmetic is in double, built without contraction (see
// CMakeLists.txt), so it rounds alike on every target.
#include <cmath>
#include <cstring>

#include "bl_time.h"
#include "stream_record.h"
#include "zu_limits.h"
#include "zu_platform.h"
#include "zu_resample_v2.h"

namespace zu::stream {

namespace {

constexpr int64_t kMillion = 1000000;

size_t frame_bytes(const zu_stream &s)
{
    return static_cast<size_t>(s.channels) * static_cast<size_t>(s.engine_bytes);
}

unsigned char *at(void *base, const zu_stream &s, int64_t frames)
{
    return static_cast<unsigned char *>(base) + static_cast<size_t>(frames) * frame_bytes(s);
}

// Input frames the engine has taken and not yet turned into output.
double pending_input(const zu_stream &s)
{
    return s.tau0 + static_cast<double>(s.fed) -
           static_cast<double>(s.made) * static_cast<double>(s.unit_in) / static_cast<double>(s.unit_out);
}

// A FIFO of at least `frames` frames holding the current one's content, or
// null (nothing changed) when memory runs out.
void *grown_fifo(const zu_stream &s, int64_t frames, int32_t *cap)
{
    const int64_t want = max_of<int64_t>(frames, s.fifo_cap);
    // Beyond what a 32-bit size can ask for: refused as the host would.
    if (want > INT32_MAX || want * s.channels * s.engine_bytes > int64_t{UINT32_MAX}) {
        return nullptr;
    }
    void *f = ZU_CALLOC(RES_MODULE_ID, static_cast<uint32_t>(want) * static_cast<uint32_t>(s.channels),
                        static_cast<uint32_t>(s.engine_bytes));
    if (f != nullptr) {
        std::memcpy(f, at(s.fifo, s, s.fifo_pos), static_cast<size_t>(s.fifo_len) * frame_bytes(s));
        *cap = static_cast<int32_t>(want);
    }
    return f;
}

void take_fifo(zu_stream &s, void *fifo, int32_t cap)
{
    ZU_FREE(RES_MODULE_ID, s.fifo);
    s.fifo = fifo;
    s.fifo_cap = cap;
    s.fifo_pos = 0;
}

// The segment so far closes: its fraction joins the carry (exactly while
// the denominators stay below 2^31, else rounded down to 2^-31 of a frame).
void close_segment(zu_stream &s)
{
    uint64_t num = 0;
    uint64_t den = 1;
    int64_t whole = 0;
    owed_output(s, &whole, &num, &den);
    const auto g = static_cast<uint64_t>(bl::gcd(static_cast<int64_t>(num), static_cast<int64_t>(den)));
    num /= g;
    den /= g;
    if (den > static_cast<uint64_t>(bl::kMaxUnits)) {
        num = bl::mul_div_floor(num, static_cast<uint64_t>(bl::kMaxUnits), den);
        den = static_cast<uint64_t>(bl::kMaxUnits);
    }
    s.out_base = whole;
    s.out_floor = 0;
    s.out_rem = 0;
    s.in_frames = 0;
    s.carry_num = static_cast<int64_t>(num);
    s.carry_den = static_cast<int64_t>(den);
}

// The new segment's time after a hand-over: output frames so far plus,
// counted from `first` (the new engine's output index that stands for the
// next output time), the output time c owed at its start; the staged frames
// are its first input.
void begin_segment(zu_stream &s, double c, int64_t first)
{
    s.out_base = s.emitted + s.fifo_len - first;
    s.carry_num = 0;
    s.carry_den = 1;
    const double units = max_of(c, 0.0) * static_cast<double>(s.unit_in);
    const int64_t u = std::llround(units);
    s.out_floor = u / s.unit_in;
    s.out_rem = u % s.unit_in;
    s.in_frames = 0;
    add_input(s, s.staged);
    s.in_frames = s.staged;
    // Never behind what has been made: the FIFO would hold it back for good.
    s.out_base = max_of(s.out_base, s.emitted + s.fifo_len - s.out_floor);
}

// The block at the engine's ratio now, made smaller where the FIFO would
// not hold its output; false when not even the smallest fits.
bool fit_fifo(zu_stream &s)
{
    const int32_t least = s.even_blocks != 0 ? 2 : 1;
    s.block = block_frames(s.unit_in, s.unit_out, s.even_blocks != 0);
    while (s.block > least && int64_t{s.fifo_len} + block_bound(s) + kFifoSlack > s.fifo_cap) {
        s.block = s.even_blocks != 0 ? max_of(2, (s.block / 2) & ~1) : s.block / 2;
    }
    return int64_t{s.fifo_len} + block_bound(s) + kFifoSlack <= s.fifo_cap;
}

// The running engine moves to in_units : out_units in place; the layer's
// time goes on from the input taken so far.  The band-limited engine sends
// the input it holds at the old ratio, so the segments' shares add up
// exactly; the exact engines send it at the new one, which the segment then
// owes for it.
// ZU_STREAM_OK, ZU_STREAM_E_UNSUPPORTED where the engine cannot move so,
// ZU_STREAM_E_NOMEM where its FIFO could not grow (nothing changed).
int32_t retune(zu_stream &s, int64_t in_units, int64_t out_units, int32_t ppm, bool may_allocate)
{
    const int64_t old_in = s.unit_in;
    const int64_t old_out = s.unit_out;
    const int32_t old_eng_in = s.eng_in;
    const int32_t old_eng_out = s.eng_out;
    const int32_t old_block = s.block;
    const double owed = pending_input(s);
    if (may_allocate) {
        // Room for a block at the new ratio before anything moves, so that a
        // refusal leaves the engine as it was.
        const int64_t block = block_frames(in_units, out_units, s.even_blocks != 0);
        const int64_t most = (block + s.ops->reach(s)) * out_units / in_units + 64;
        const int64_t need = int64_t{s.fifo_len} + most + kFifoSlack;
        if (need > s.fifo_cap) {
            int32_t cap = 0;
            void *fifo = grown_fifo(s, need, &cap);
            if (fifo == nullptr) {
                return ZU_STREAM_E_NOMEM;
            }
            take_fifo(s, fifo, cap);
        }
        if (s.ops->prepare != nullptr && !s.ops->prepare(s, in_units, out_units)) {
            return ZU_STREAM_E_NOMEM;
        }
    }
    if (!s.ops->retune(s, in_units, out_units, ppm)) {
        return ZU_STREAM_E_UNSUPPORTED;
    }
    s.unit_in = in_units;
    s.unit_out = out_units;
    if (!fit_fifo(s)) {
        s.ops->retune(s, old_in, old_out, s.drift_ppm);
        s.unit_in = old_in;
        s.unit_out = old_out;
        s.eng_in = old_eng_in;
        s.eng_out = old_eng_out;
        s.block = old_block;
        return ZU_STREAM_E_UNSUPPORTED;
    }
    const bool exact_share = s.ops->held_at_old_ratio;
    if (exact_share) {
        s.unit_in = old_in;
        s.unit_out = old_out;
        close_segment(s);
        s.unit_in = in_units;
        s.unit_out = out_units;
    }
    s.tau0 = owed;
    s.fed = 0;
    s.made = 0;
    s.to_drop = 0;
    if (!exact_share) {
        begin_segment(s, owed * static_cast<double>(out_units) / static_cast<double>(in_units), 0);
    }
    s.drift_ppm = ppm;
    return ZU_STREAM_OK;
}

// Sample i of an engine buffer, as the 24-bit or 16-bit value, and back.
int32_t sample_at(const zu_stream &s, const void *buf, size_t i)
{
    if (s.engine_bytes == 2) {
        int16_t v;
        std::memcpy(&v, static_cast<const unsigned char *>(buf) + 2 * i, 2);
        return v;
    }
    int32_t w;
    std::memcpy(&w, static_cast<const unsigned char *>(buf) + 4 * i, 4);
    return w >> 8;
}

void store_sample(const zu_stream &s, void *buf, size_t i, int32_t v)
{
    if (s.engine_bytes == 2) {
        const auto x = static_cast<int16_t>(v);
        std::memcpy(static_cast<unsigned char *>(buf) + 2 * i, &x, 2);
    } else {
        const auto w = static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
        std::memcpy(static_cast<unsigned char *>(buf) + 4 * i, &w, 4);
    }
}

// The newest `frames` frames of the recent input as they would have come at
// the new input rate: the newest stays, the next input frame follows it by
// one frame at the new rate, and the history reaches back from it at
// in_old / in_new old frames per new one, between frames by the cubic through the four nearest
// (Catmull-Rom), saturated.  Before the oldest: silence.  The staged frames
// count as the newest.
void history_at_rate(const zu_stream &s, void *dst, int32_t frames, int32_t in_old, int32_t in_new)
{
    // The recent input, then the frames staged and not yet given to the engine.
    const int32_t cap = s.recent_cap + s.staged;
    const double step = static_cast<double>(in_old) / static_cast<double>(in_new);
    const auto ch = static_cast<size_t>(s.channels);
    const int32_t hi = s.engine_bytes == 2 ? 32767 : (1 << 23) - 1;
    const auto old_at = [&](int64_t i, size_t c) {
        i = i < cap ? i : cap - 1;
        if (i < 0) {
            return 0.0;
        }
        const bool staged = i >= s.recent_cap;
        const auto k = static_cast<size_t>(staged ? i - s.recent_cap : i) * ch + c;
        return static_cast<double>(sample_at(s, staged ? s.stage : s.recent, k));
    };
    for (int32_t j = 0; j < frames; ++j) {
        const double x = (cap - 1) - (frames - 1 - j) * step;
        const auto i = static_cast<int64_t>(std::floor(x));
        const double f = x - static_cast<double>(i);
        for (size_t c = 0; c < ch; ++c) {
            const double p0 = old_at(i - 1, c);
            const double p1 = old_at(i, c);
            const double p2 = old_at(i + 1, c);
            const double p3 = old_at(i + 2, c);
            const double v = p1 +
                             0.5 * f *
                                 (p2 - p0 +
                                  f * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + f * (3.0 * (p1 - p2) + p3 - p0)));
            const double q = static_cast<double>(std::llround(v));
            store_sample(s, dst, static_cast<size_t>(j) * ch + c,
                         static_cast<int32_t>(q > hi ? hi : (q < -hi - 1 ? -hi - 1 : q)));
        }
    }
}

// `next` holds a new engine (for input at in_new Hz, the old one's at
// in_old); it takes over, started from the recent input (at the new input
// rate) so that its filter holds the signal, and keeps its output from the
// one that stands for the time the old engine would have given next.
int32_t hand_over(zu_stream &s, zu_stream &next, int32_t in_old, int32_t in_new)
{
    const int32_t want_recent = recent_frames(next);
    const int32_t prime = want_recent;
    // The old engine's next output stands (1 - owed) old frames after the
    // newest frame it was given, that is (1 - owed - staged) after the
    // newest of the history: in new frames, q times that.
    const double q = static_cast<double>(in_new) / static_cast<double>(in_old);
    const double next_at = (1.0 - pending_input(s) - s.staged) * q;
    // The history goes in block by block and what stands before the next
    // output time is dropped as it comes, so the FIFO holds what is kept
    // (the output owed from there to the newest frame) and one block.
    const double rate = static_cast<double>(next.unit_out) / static_cast<double>(next.unit_in);
    const int64_t kept_most = std::llround(max_of(1.0 - next_at, 0.0) * rate) + 2;
    const int32_t most = block_bound(next);
    const int32_t pre_bound = static_cast<int32_t>(min_of<int64_t>(kept_most + most, INT32_MAX / 4));
    const auto frame_count = [&](int32_t frames) {
        return static_cast<uint32_t>(frames) * static_cast<uint32_t>(s.channels);
    };
    int32_t cap = 0;
    void *fifo = pre_bound >= 0 && most >= 0
                     ? grown_fifo(s, int64_t{s.fifo_len} + pre_bound + most + kFifoSlack, &cap)
                     : nullptr;
    void *recent = fifo != nullptr
                       ? ZU_CALLOC(RES_MODULE_ID, frame_count(want_recent), static_cast<uint32_t>(s.engine_bytes))
                       : nullptr;
    void *history = recent != nullptr
                        ? ZU_CALLOC(RES_MODULE_ID, frame_count(prime), static_cast<uint32_t>(s.engine_bytes))
                        : nullptr;
    if (history == nullptr) {
        void *const got[] = {fifo, recent};
        for (void *g : got) {
            if (g != nullptr) {
                ZU_FREE(RES_MODULE_ID, g);
            }
        }
        next.ops->destroy(next);
        return ZU_STREAM_E_NOMEM;
    }
    history_at_rate(s, history, prime, in_old, in_new);
    // The old segment's exact share closes; the new one counts its own input.
    close_segment(s);
    s.staged = 0;  // in the history now
    s.ops->destroy(s);
    take_fifo(s, fifo, cap);
    ZU_FREE(RES_MODULE_ID, s.recent);
    s.recent = recent;
    s.recent_cap = want_recent;
    s.ops = next.ops;
    s.handle = next.handle;
    s.linear = next.linear;
    s.linear_fresh = next.linear_fresh;
    s.bl = next.bl;
    s.poly_room = next.poly_room;
    s.even_blocks = next.even_blocks;
    s.block = next.block;
    s.out_form = next.out_form;
    s.eng_in = next.eng_in;
    s.eng_out = next.eng_out;
    s.unit_in = next.unit_in;
    s.unit_out = next.unit_out;
    s.drift_ppm = next.drift_ppm;
    std::memcpy(s.name, next.name, sizeof s.name);

    const double d = lag_out(s);
    const double r = static_cast<double>(s.unit_out) / static_cast<double>(s.unit_in);
    s.fed = 0;
    s.made = 0;
    s.tau0 = d / r;
    int64_t drop = max_of<int64_t>(std::llround((prime - 1 + next_at) * r + d), 0);
    for (int32_t off = 0; off < prime;) {
        const int32_t len = min_of(s.block, prime - off);
        if (int64_t{s.fifo_len} + s.ops->bound(s, len) > s.fifo_cap) {
            break;  // not reached: the FIFO was sized for it
        }
        unsigned char *dst = at(s.fifo, s, s.fifo_len);
        const int32_t made = engine_process(s, at(history, s, off), len, dst);
        const auto gone = static_cast<int32_t>(min_of<int64_t>(drop, made));
        if (gone > 0 && gone < made) {
            std::memmove(dst, dst + static_cast<size_t>(gone) * frame_bytes(s),
                         static_cast<size_t>(made - gone) * frame_bytes(s));
        }
        drop -= gone;
        s.fifo_len += made - gone;
        off += len;
    }
    ZU_FREE(RES_MODULE_ID, history);
    s.to_drop = drop;
    return ZU_STREAM_OK;
}

int32_t check(const zu_stream *stream)
{
    if (stream == nullptr) {
        return ZU_STREAM_E_NULL;
    }
    return stream->draining != 0 ? ZU_STREAM_E_DRAINED : ZU_STREAM_OK;
}

bool untouched(const zu_stream &s)
{
    return s.fed == 0 && s.staged == 0 && s.emitted == 0 && s.fifo_len == 0 && s.out_base == 0 && s.in_frames == 0;
}

// A copy of the record without its engine, for the engine a change makes:
// on the heap, because the record on the stack would take a good part of
// the 2 KB a call may use, and these calls may allocate anyway.
zu_stream *engine_record(const zu_stream &s)
{
    auto *next = static_cast<zu_stream *>(ZU_MALLOC(RES_MODULE_ID, sizeof(zu_stream)));
    if (next != nullptr) {
        *next = s;
        next->ops = nullptr;
        next->handle = nullptr;
        next->linear = nullptr;
        next->bl = nullptr;
        next->poly_room = nullptr;
    }
    return next;
}

// Before any input a change is a new start: the engine and its buffers made
// anew, exactly as create makes them at those rates.
int32_t restart(zu_stream &s, int32_t in, int32_t out, int32_t ppm, int32_t speed)
{
    zu_stream *next = engine_record(s);
    if (next == nullptr) {
        return ZU_STREAM_E_NOMEM;
    }
    next->stage = nullptr;
    next->recent = nullptr;
    next->fifo = nullptr;
    int32_t err = make_engine(*next, in, out, ppm, speed);
    if (err == ZU_STREAM_OK && !alloc_buffers(*next)) {
        err = ZU_STREAM_E_NOMEM;
    }
    if (err != ZU_STREAM_OK) {
        if (next->ops != nullptr) {
            next->ops->destroy(*next);
        }
        free_buffers(*next);
        ZU_FREE(RES_MODULE_ID, next);
        return err;
    }
    s.ops->destroy(s);
    free_buffers(s);
    s = *next;
    ZU_FREE(RES_MODULE_ID, next);
    s.emitted = 0;
    start_segment(s);
    return ZU_STREAM_OK;
}

// The rates (nominal, drift, speed) through the engine running or a new one.
int32_t change(zu_stream &s, int32_t in, int32_t out, int32_t ppm, int32_t speed)
{
    if (untouched(s)) {
        return restart(s, in, out, ppm, speed);
    }
    if (speed != s.speed_permille) {
        return ZU_STREAM_E_UNSUPPORTED;  // the engine's adjustment only from the start
    }
    int64_t unit_in = 0;
    int64_t unit_out = 0;
    engine_units(s, in, out, ppm, &unit_in, &unit_out);
    const int32_t moved = retune(s, unit_in, unit_out, ppm, true);
    if (moved != ZU_STREAM_E_UNSUPPORTED) {
        return moved;
    }
    zu_stream *next = engine_record(s);
    if (next == nullptr) {
        return ZU_STREAM_E_NOMEM;
    }
    int32_t err = make_engine(*next, in, out, ppm, speed);
    if (err != ZU_STREAM_OK) {
        if (next->ops != nullptr) {
            next->ops->destroy(*next);
        }
    } else {
        err = hand_over(s, *next, s.config.in_rate, in);
    }
    ZU_FREE(RES_MODULE_ID, next);
    return err;
}

// Output frames per input frame of a ratio, and a ratio near it in units.
double ratio_of(int64_t in, int64_t out) { return static_cast<double>(out) / static_cast<double>(in); }

constexpr int64_t kRampUnit = int64_t{1} << 30;

int32_t set_ratio(zu_stream &s, int64_t in_units, int64_t out_units, int32_t ramp_frames)
{
    bl::Ratio r{};
    bl::make_ratio(in_units, out_units, &r);
    const int64_t ui = r.in / r.grain;
    const int64_t uo = r.out / r.grain;
    const int64_t was_in = s.unit_in;
    const int64_t was_out = s.unit_out;
    if (retune(s, ui, uo, s.drift_ppm, false) != ZU_STREAM_OK) {
        return ZU_STREAM_E_UNSUPPORTED;
    }
    s.ramp_len = 0;
    if (ramp_frames == 0) {
        return ZU_STREAM_OK;
    }
    // Served at the end: the ramp starts from where it was.
    retune(s, was_in, was_out, s.drift_ppm, false);
    const double from = ratio_of(was_in, was_out);
    const double to = ratio_of(ui, uo);
    s.ramp_in = ui;
    s.ramp_to_out = uo;
    s.ramp_from = from;
    s.ramp_len = max_of<int64_t>(std::llround(2.0 * ramp_frames / (from + to)), 1);
    s.ramp_pos = 0;
    s.ramp_next = 0;
    return ZU_STREAM_OK;
}

}  // namespace

// Each step holds the ratio the ramp reaches at the step's end; the last is
// the exact target.
void ramp_step(zu_stream &s)
{
    if (s.ramp_pos < s.ramp_next) {
        return;
    }
    s.ramp_next = min_of<int64_t>(s.ramp_pos + kRampStep, s.ramp_len);
    bool ok = false;
    if (s.ramp_next >= s.ramp_len) {
        ok = retune(s, s.ramp_in, s.ramp_to_out, s.drift_ppm, false) == ZU_STREAM_OK;
        s.ramp_len = 0;
    } else {
        const double f = static_cast<double>(s.ramp_next) / static_cast<double>(s.ramp_len);
        const double to = ratio_of(s.ramp_in, s.ramp_to_out);
        const double ratio = s.ramp_from + (to - s.ramp_from) * f;
        bl::Ratio r{};
        bl::make_ratio(kRampUnit, std::llround(ratio * static_cast<double>(kRampUnit)), &r);
        ok = retune(s, r.in / r.grain, r.out / r.grain, s.drift_ppm, false) == ZU_STREAM_OK;
    }
    if (!ok) {
        s.ramp_len = 0;
    }
}

int32_t ramp_room(const zu_stream &s)
{
    return s.ramp_len > 0 ? static_cast<int32_t>(max_of<int64_t>(s.ramp_next - s.ramp_pos, 1)) : INT32_MAX;
}

// One factor for every trim of the pair, fixed by the widest (-100000 ppm
// makes the input step 10/9 of the rate), so that trims at the same
// scale only move the step.  The step has a resolution of 10^6 / step ppm:
// under 1 ppm wherever the input rate dominates the scaled pair.
void drift_rates(int32_t in, int32_t out, int32_t ppm, int32_t *eng_in, int32_t *eng_out)
{
    const int64_t widest_in = (int64_t{in} * 10 + 8) / 9;
    const int64_t k = max_of<int64_t>(ZU_LINEAR_MAX_RATE / max_of<int64_t>(widest_in, out), 1);
    // Output frames per input frame times (1 + ppm / 10^6): the step is the
    // scaled input rate divided by it, to nearest.
    const int64_t num = int64_t{in} * k * kMillion;
    const int64_t den = kMillion + ppm;
    int64_t step = (2 * num + den) / (2 * den);
    const int64_t scaled_out = int64_t{out} * k;
    // A step equal to the output rate would switch the engine to its
    // pass-through: half a step's resolution off instead.
    if (step == scaled_out) {
        step += ppm > 0 ? -1 : 1;
    }
    *eng_in = static_cast<int32_t>(clamp_to<int64_t>(step, 1, ZU_LINEAR_MAX_RATE));
    *eng_out = static_cast<int32_t>(scaled_out);
}

}  // namespace zu::stream

using namespace zu::stream;

extern "C" {

int32_t zu_stream_set_rates(zu_stream *stream, int32_t in_rate, int32_t out_rate)
{
    const int32_t err = check(stream);
    if (err != ZU_STREAM_OK) {
        return err;
    }
    if (!rate_ok(stream->config.quality, in_rate) || !rate_ok(stream->config.quality, out_rate)) {
        return ZU_STREAM_E_RATE;
    }
    zu_stream &s = *stream;
    if (in_rate == s.config.in_rate && out_rate == s.config.out_rate) {
        return ZU_STREAM_OK;
    }
    const int32_t r = change(s, in_rate, out_rate, s.drift_ppm, s.speed_permille);
    if (r == ZU_STREAM_OK) {
        s.config.in_rate = in_rate;
        s.config.out_rate = out_rate;
    }
    return r;
}

int32_t zu_stream_set_drift(zu_stream *stream, int32_t ppm)
{
    const int32_t err = check(stream);
    if (err != ZU_STREAM_OK) {
        return err;
    }
    if (ppm < -ZU_STREAM_MAX_DRIFT_PPM || ppm > ZU_STREAM_MAX_DRIFT_PPM) {
        return ZU_STREAM_E_DRIFT;
    }
    zu_stream &s = *stream;
    if (ppm == s.drift_ppm) {
        return ZU_STREAM_OK;
    }
    if (s.speed_permille != 0) {
        return ZU_STREAM_E_UNSUPPORTED;
    }
    return change(s, s.config.in_rate, s.config.out_rate, ppm, 0);
}

int32_t zu_stream_set_speed(zu_stream *stream, int32_t permille)
{
    const int32_t err = check(stream);
    if (err != ZU_STREAM_OK) {
        return err;
    }
    if (permille < -100 || permille > 100) {
        return ZU_STREAM_E_DRIFT;
    }
    zu_stream &s = *stream;
    if (permille == s.speed_permille) {
        return ZU_STREAM_OK;
    }
    if (s.drift_ppm != 0) {
        return ZU_STREAM_E_UNSUPPORTED;
    }
    return change(s, s.config.in_rate, s.config.out_rate, 0, permille);
}

int32_t zu_stream_set_ratio(zu_stream *stream, int64_t in_units, int64_t out_units, int32_t ramp_frames)
{
    const int32_t err = check(stream);
    if (err != ZU_STREAM_OK) {
        return err;
    }
    if (in_units <= 0 || out_units <= 0 || ramp_frames < 0) {
        return ZU_STREAM_E_RATE;
    }
    return set_ratio(*stream, in_units, out_units, ramp_frames);
}

}  // extern "C"
