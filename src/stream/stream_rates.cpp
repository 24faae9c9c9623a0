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
    return s.tau0 + static_cast<double>(s.fed) - static_cast<double>(s.made) * s.eng_in / s.eng_out;
}

// A FIFO of at least `frames` frames holding the current one's content, or
// null (nothing changed) when memory runs out.
void *grown_fifo(const zu_stream &s, int64_t frames, int32_t *cap)
{
    const int64_t want = max_of<int64_t>(frames, s.fifo_cap);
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

// The new segment's time: output frames so far plus, counted from `first`
// (the new engine's output index that stands for the next output time), the
// output time c owed at its start; the staged frames are its first input.
void begin_segment(zu_stream &s, double c, int64_t first)
{
    s.out_base = s.emitted + s.fifo_len - first;
    const double units = max_of(c, 0.0) * s.eng_in;
    const int64_t u = std::llround(units);
    s.out_floor = u / s.eng_in;
    s.out_rem = u % s.eng_in;
    s.in_frames = 0;
    add_input(s, s.staged);
    s.in_frames = s.staged;
    // Never behind what has been made: the FIFO would hold it back for good.
    s.out_base = max_of(s.out_base, s.emitted + s.fifo_len - s.out_floor);
}

// The engine goes on at new rates (set in s): what it owed stays owed,
// owed_out output frames for the owed_in input frames it holds.
void go_on(zu_stream &s, double owed_in, double owed_out)
{
    s.tau0 = owed_in;
    s.fed = 0;
    s.made = 0;
    s.to_drop = 0;
    begin_segment(s, owed_out, 0);
}

// The same, the held input going out at the new rates.
void go_on(zu_stream &s, double owed_in) { go_on(s, owed_in, owed_in * s.eng_out / s.eng_in); }

// `next` holds a new engine (and the rates it runs at); it takes over.
int32_t hand_over(zu_stream &s, zu_stream &next)
{
    const int32_t pre_bound = next.ops->bound(next, kPrerollFrames);
    const int32_t block_bound = next.ops->bound(next, next.block);
    int32_t cap = 0;
    void *fifo = pre_bound > 0 && block_bound > 0
                     ? grown_fifo(s, int64_t{s.fifo_len} + pre_bound + block_bound + kFifoSlack, &cap)
                     : nullptr;
    if (fifo == nullptr) {
        next.ops->destroy(next);
        return ZU_STREAM_E_NOMEM;
    }
    const double owed = pending_input(s);
    s.ops->destroy(s);
    take_fifo(s, fifo, cap);
    s.ops = next.ops;
    s.handle = next.handle;
    s.linear = next.linear;
    s.linear_fresh = next.linear_fresh;
    s.even_blocks = next.even_blocks;
    s.block = next.block;
    s.out_form = next.out_form;
    s.eng_in = next.eng_in;
    s.eng_out = next.eng_out;
    s.drift_ppm = next.drift_ppm;
    std::memcpy(s.name, next.name, sizeof s.name);

    // Start the new engine from the recent input, then keep its output from
    // the one that stands for the time the old engine would have given next.
    const double d = delay_out(s);
    const double r = static_cast<double>(s.eng_out) / s.eng_in;
    s.fed = 0;
    s.made = 0;
    s.tau0 = d / r;
    unsigned char *dst = at(s.fifo, s, s.fifo_len);
    const int32_t made = engine_process(s, s.recent, kPrerollFrames, dst);
    const int64_t first = max_of<int64_t>(std::llround((kPrerollFrames - owed) * r + d), 0);
    const int64_t keep = max_of<int64_t>(made - first, 0);
    if (keep > 0 && first > 0) {
        std::memmove(dst, dst + static_cast<size_t>(first) * frame_bytes(s),
                     static_cast<size_t>(keep) * frame_bytes(s));
    }
    begin_segment(s, kPrerollFrames * r + d, first);
    s.fifo_len += static_cast<int32_t>(keep);
    s.to_drop = max_of<int64_t>(first - made, 0);
    return ZU_STREAM_OK;
}

// A stream record to build a new engine in, sharing nothing that `s` frees.
zu_stream candidate(const zu_stream &s, int32_t eng_in, int32_t eng_out, int32_t ppm)
{
    zu_stream next = s;
    next.eng_in = eng_in;
    next.eng_out = eng_out;
    next.drift_ppm = ppm;
    return next;
}

int32_t check(const zu_stream *stream)
{
    if (stream == nullptr) {
        return ZU_STREAM_E_NULL;
    }
    return stream->draining != 0 ? ZU_STREAM_E_DRAINED : ZU_STREAM_OK;
}

// The band-limited engine moves its ratio in place (or is made anew); the
// layer's time goes on with the scaled rates of a drift trim.
int32_t change_bandlimited(zu_stream &s, int32_t in, int32_t out, int32_t ppm)
{
    const int64_t in_units = ppm == 0 ? in : int64_t{in} * kMillion;
    const int64_t out_units = ppm == 0 ? out : int64_t{out} * (kMillion + ppm);
    const double owed = pending_input(s);
    // The engine sends the input it holds at the old ratio (the change
    // holds from the input taken so far on, which keeps the output the same
    // however the stream is cut), and the aligned total owes that much for it.
    const double owed_old = owed * s.eng_out / s.eng_in;
    if (!bandlimited_ratio(s, in, out, in_units, out_units)) {
        return ZU_STREAM_E_UNSUPPORTED;
    }
    s.eng_in = in;
    s.eng_out = out;
    if (ppm != 0) {
        drift_rates(in, out, ppm, &s.eng_in, &s.eng_out);
    }
    s.drift_ppm = ppm;
    go_on(s, owed, owed_old);
    return ZU_STREAM_OK;
}

// Before any input a change is a new start: the engine made anew, as at create.
int32_t restart(zu_stream &s, zu_stream &next)
{
    int32_t cap = 0;
    const int32_t bound = next.ops->bound(next, next.block);
    void *fifo = bound > 0 ? grown_fifo(s, int64_t{bound} + kFifoSlack, &cap) : nullptr;
    if (fifo == nullptr) {
        next.ops->destroy(next);
        return ZU_STREAM_E_NOMEM;
    }
    s.ops->destroy(s);
    take_fifo(s, fifo, cap);
    const zu_stream_config config = s.config;
    void *stage = s.stage;
    void *recent = s.recent;
    s = next;
    s.config = config;
    s.stage = stage;
    s.recent = recent;
    s.fifo = fifo;
    s.fifo_cap = cap;
    s.emitted = 0;
    start_segment(s);
    return ZU_STREAM_OK;
}

// The rates (nominal, drift, speed) through a new engine or the one running.
int32_t change(zu_stream &s, int32_t in, int32_t out, int32_t ppm, int32_t speed)
{
    if (s.bl != nullptr) {
        if (speed != 0) {
            return ZU_STREAM_E_UNSUPPORTED;
        }
        return change_bandlimited(s, in, out, ppm);
    }
    if (s.fed == 0 && s.staged == 0 && s.emitted == 0 && s.fifo_len == 0 && s.out_base == 0) {
        zu_stream next = candidate(s, in, out, ppm);
        next.speed_permille = speed;
        if (ppm != 0) {
            drift_rates(in, out, ppm, &next.eng_in, &next.eng_out);
        }
        if (!make_exact_engine(next)) {
            return ZU_STREAM_E_NOMEM;
        }
        return restart(s, next);
    }
    if (speed != s.speed_permille) {
        return ZU_STREAM_E_UNSUPPORTED;  // the engine's adjustment only from the start
    }
    int32_t eng_in = in;
    int32_t eng_out = out;
    if (ppm != 0) {
        drift_rates(in, out, ppm, &eng_in, &eng_out);
    }
    // The linear engine under a drift trim at the same scale: a new step.
    if (ppm != 0 && s.drift_ppm != 0 && s.ops == &kLinearOps && s.linear->s32OutRate == eng_out) {
        RES_LinearSRC_State probe = *s.linear;
        probe.s32Step = probe.s32InRate = eng_in;
        const int32_t block = block_frames(eng_in, eng_out, false);
        const int32_t bound = static_cast<int32_t>(
            min_of<uint32_t>(RES_LinearSRC_GetMaxOutputNum(&probe, static_cast<uint32_t>(block)), INT32_MAX));
        if (int64_t{s.fifo_len} + bound + kFifoSlack > s.fifo_cap) {
            int32_t cap = 0;
            void *fifo = grown_fifo(s, int64_t{s.fifo_len} + bound + kFifoSlack, &cap);
            if (fifo == nullptr) {
                return ZU_STREAM_E_NOMEM;
            }
            take_fifo(s, fifo, cap);
        }
        const double owed = pending_input(s);
        s.linear->s32Step = s.linear->s32InRate = eng_in;
        s.linear_fresh.s32Step = s.linear_fresh.s32InRate = eng_in;
        s.eng_in = eng_in;
        s.block = block;
        s.drift_ppm = ppm;
        go_on(s, owed);
        return ZU_STREAM_OK;
    }
    zu_stream next = candidate(s, eng_in, eng_out, ppm);
    if (!make_exact_engine(next)) {
        return ZU_STREAM_E_NOMEM;
    }
    // The polyphase engine between two pairs its tables serve on the same path.
    if (s.ops == &kPolyphaseOps && next.ops == &kPolyphaseOps &&
        s.handle->s32BitWidth == next.handle->s32BitWidth) {
        const int32_t bound = next.ops->bound(next, next.block);
        next.ops->destroy(next);
        void *fifo = nullptr;
        int32_t cap = 0;
        if (int64_t{s.fifo_len} + bound + kFifoSlack > s.fifo_cap) {
            fifo = grown_fifo(s, int64_t{s.fifo_len} + bound + kFifoSlack, &cap);
            if (fifo == nullptr) {
                return ZU_STREAM_E_NOMEM;
            }
        }
        const double owed = pending_input(s);
        if (RES_ResampleConfig(s.handle, eng_in, eng_out) == 0) {
            if (fifo != nullptr) {
                take_fifo(s, fifo, cap);
            }
            s.eng_in = eng_in;
            s.eng_out = eng_out;
            s.block = next.block;
            s.drift_ppm = ppm;
            name_polyphase(s);
            go_on(s, owed);
            return ZU_STREAM_OK;
        }
        if (fifo != nullptr) {
            ZU_FREE(RES_MODULE_ID, fifo);
        }
        next = candidate(s, eng_in, eng_out, ppm);
        if (!make_exact_engine(next)) {
            return ZU_STREAM_E_NOMEM;
        }
    }
    return hand_over(s, next);
}

}  // namespace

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
    return ZU_STREAM_E_UNSUPPORTED;
}

}  // extern "C"
