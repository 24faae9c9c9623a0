// Processing and drain: input cut into engine blocks (odd frames kept back
// for the polyphase engine), output written straight into the caller's
// buffer when the block's bound fits there, else into the FIFO; aligned mode
// drops the delay at the start and stops at round(n * out / in).
#include <cstring>

#include "sample_formats.h"
#include "sample_kernels.h"
#include "stream_record.h"

namespace zu::stream {

namespace {

size_t frame_bytes(const zu_stream &s)
{
    return static_cast<size_t>(s.channels) * static_cast<size_t>(s.engine_bytes);
}

unsigned char *at(void *base, const zu_stream &s, int64_t frames)
{
    return static_cast<unsigned char *>(base) + static_cast<size_t>(frames) * frame_bytes(s);
}

const unsigned char *at(const void *base, const zu_stream &s, int64_t frames)
{
    return static_cast<const unsigned char *>(base) + static_cast<size_t>(frames) * frame_bytes(s);
}

// Caller samples into engine samples.
void convert_in(const zu_stream &s, const void *src, void *dst, int32_t frames)
{
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(s.channels);
    switch (s.config.format) {
    case ZU_STREAM_S32:
        for (size_t i = 0; i < n; ++i) {
            store_word(dst, i, word_clear_low(load_word(src, i)));
        }
        break;
    case ZU_STREAM_F32:
        isa_pick(kSampleKernels).f32_to_words(static_cast<const float *>(src), static_cast<int32_t *>(dst), n);
        break;
    default: std::memcpy(dst, src, n * sizeof(int16_t)); break;
    }
}

// Engine output into caller samples, in place (both have the same size).
void convert_out(const zu_stream &s, void *buf, int32_t frames)
{
    if (s.config.format == ZU_STREAM_S16) {
        return;
    }
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(s.channels);
    const bool to_float = s.config.format == ZU_STREAM_F32;
    if (s.out_form == OutForm::same) {
        if (to_float) {
            isa_pick(kSampleKernels).words_to_f32(buf, n);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        int32_t w = load_word(buf, i);
        if (s.out_form == OutForm::wide_mono) {
            w = wide_mono_to_word(w);
        } else if (s.out_form == OutForm::round24) {
            w = word_round24(w);
        }
        if (to_float) {
            store_float(buf, i, word_to_float(w));
        } else {
            store_word(buf, i, w);
        }
    }
}

}  // namespace

void add_input(zu_stream &s, int32_t frames)
{
    s.in_frames += frames;
    s.out_rem += int64_t{frames} * s.unit_out;
    s.out_floor += s.out_rem / s.unit_in;
    s.out_rem %= s.unit_in;
}

// carry + rem / in as whole + num / den: both fractions are below one, so
// whole is 0 or 1; den = carry_den * in stays below 2^62.
void owed_output(const zu_stream &s, int64_t *whole, uint64_t *num, uint64_t *den)
{
    const auto cd = static_cast<uint64_t>(s.carry_den);
    const auto in = static_cast<uint64_t>(s.unit_in);
    uint64_t n = static_cast<uint64_t>(s.carry_num) * in + static_cast<uint64_t>(s.out_rem) * cd;
    const uint64_t d = cd * in;
    int64_t w = s.out_base + s.out_floor;
    if (n >= d) {
        n -= d;
        ++w;
    }
    *whole = w;
    *num = n;
    *den = d;
}

namespace {

// The last output frame the caller may have now: in aligned mode nothing
// past the input time seen so far (a later end cannot make the total
// shorter than what has gone out); the drain's total once draining.
int64_t limit(const zu_stream &s)
{
    if (s.draining != 0) {
        return s.target;
    }
    if (s.config.mode == ZU_STREAM_ALIGNED) {
        int64_t whole = 0;
        uint64_t num = 0;
        uint64_t den = 1;
        owed_output(s, &whole, &num, &den);
        return whole;
    }
    return INT64_MAX;
}

int32_t emit(zu_stream &s, void *out, int32_t capacity)
{
    const int64_t n = min_of<int64_t>(min_of<int64_t>(s.fifo_len, capacity),
                                      max_of<int64_t>(limit(s) - s.emitted, 0));
    if (n > 0) {
        std::memcpy(out, at(s.fifo, s, s.fifo_pos), static_cast<size_t>(n) * frame_bytes(s));
        s.fifo_pos += static_cast<int32_t>(n);
        s.fifo_len -= static_cast<int32_t>(n);
        s.emitted += n;
    }
    if (s.fifo_len == 0) {
        s.fifo_pos = 0;
    }
    return static_cast<int32_t>(n);
}

bool direct(const zu_stream &s, int32_t bound, int32_t room)
{
    return s.fifo_len == 0 && s.to_drop == 0 && bound <= room;
}

// Whether a block of this many frames can run now, into the caller's room
// or into the FIFO's free part.
bool can_run(const zu_stream &s, int32_t frames, int32_t room)
{
    if (s.even_blocks != 0) {
        frames &= ~1;
    }
    if (frames == 0) {
        return true;
    }
    const int32_t b = s.ops->bound(s, frames);
    return b >= 0 && (direct(s, b, room) || s.fifo_len + b <= s.fifo_cap);
}

// Keeps the newest recent_cap frames given to the engine.
void remember(zu_stream &s, const void *in, int32_t frames)
{
    const int32_t keep = min_of(frames, s.recent_cap);
    const int32_t stay = s.recent_cap - keep;
    if (stay > 0) {
        std::memmove(s.recent, at(s.recent, s, keep), static_cast<size_t>(stay) * frame_bytes(s));
    }
    std::memcpy(at(s.recent, s, stay), at(in, s, frames - keep), static_cast<size_t>(keep) * frame_bytes(s));
}

}  // namespace

int32_t engine_process(zu_stream &s, const void *in, int32_t frames, void *out)
{
    const int32_t n = max_of(s.ops->process(s, in, frames, out), 0);
    convert_out(s, out, n);
    remember(s, in, frames);
    s.fed += frames;
    s.made += n;
    return n;
}

namespace {

// Runs one block; returns the frames written straight to the caller.
int32_t run(zu_stream &s, const void *in, int32_t frames, void *out, int32_t room)
{
    const int32_t b = s.ops->bound(s, frames);
    if (direct(s, b, room)) {
        const int32_t n = engine_process(s, in, frames, out);
        // What stands past the input time waits in the FIFO.
        const int32_t allowed = static_cast<int32_t>(clamp_to<int64_t>(limit(s) - s.emitted, 0, n));
        if (allowed < n) {
            std::memcpy(s.fifo, at(out, s, allowed), static_cast<size_t>(n - allowed) * frame_bytes(s));
            s.fifo_pos = 0;
            s.fifo_len = n - allowed;
        }
        s.emitted += allowed;
        return allowed;
    }
    if (s.fifo_pos > 0) {
        std::memmove(s.fifo, at(s.fifo, s, s.fifo_pos), static_cast<size_t>(s.fifo_len) * frame_bytes(s));
        s.fifo_pos = 0;
    }
    unsigned char *dst = at(s.fifo, s, s.fifo_len);
    const int32_t n = engine_process(s, in, frames, dst);
    const int32_t drop = static_cast<int32_t>(min_of<int64_t>(s.to_drop, n));
    s.to_drop -= drop;
    if (drop > 0 && drop < n) {
        std::memmove(dst, dst + static_cast<size_t>(drop) * frame_bytes(s),
                     static_cast<size_t>(n - drop) * frame_bytes(s));
    }
    s.fifo_len += n - drop;
    return 0;
}

// Runs the staged frames that make whole blocks; an odd frame stays.
int32_t run_stage(zu_stream &s, void *out, int32_t room)
{
    const int32_t frames = s.even_blocks != 0 ? s.staged & ~1 : s.staged;
    if (frames == 0) {
        return 0;
    }
    const int32_t written = run(s, s.stage, frames, out, room);
    s.staged -= frames;
    if (s.staged > 0) {
        std::memmove(s.stage, at(s.stage, s, frames), static_cast<size_t>(s.staged) * frame_bytes(s));
    }
    return written;
}

// The drain's total.  Aligned: round(n * out / in), halves up.  Latency:
// until the last input frame has left the filter, that is output frames up
// to input time (n - 1) + 2 * delay, and never less than already made.
int64_t drain_target(const zu_stream &s)
{
    int64_t whole = 0;
    uint64_t num = 0;
    uint64_t den = 1;
    owed_output(s, &whole, &num, &den);
    if (s.config.mode == ZU_STREAM_ALIGNED) {
        return whole + (num >= den - num ? 1 : 0);
    }
    const int64_t in = s.unit_in;
    int64_t t = s.out_base;
    if (s.in_frames > 0) {
        int64_t dn = 0;
        int64_t dd = 1;
        s.ops->delay(s, &dn, &dd);
        // floor(((n - 1) * out / in + 2 * dn / dd)) + 1, with n * out / in =
        // floor + rem / in: the two fractions floored apart, their parts
        // summed (each product below 2^62).
        const int64_t a = s.out_rem - s.unit_out;
        const int64_t fa = a >= 0 ? a / in : -((-a + in - 1) / in);
        const auto ra = static_cast<uint64_t>(a - fa * in);
        const int64_t fb = 2 * dn / dd;
        const auto rb = static_cast<uint64_t>(2 * dn - fb * dd);
        const auto both = ra * static_cast<uint64_t>(dd) + rb * static_cast<uint64_t>(in);
        const int64_t carry = both >= static_cast<uint64_t>(in) * static_cast<uint64_t>(dd) ? 1 : 0;
        t += s.out_floor + fa + fb + carry + 1;
    }
    return max_of(t, s.emitted + s.fifo_len);
}

}  // namespace

}  // namespace zu::stream

using namespace zu::stream;

extern "C" {

int32_t zu_stream_process(zu_stream *stream, const void *input, int32_t in_frames, int32_t *in_used, void *output,
                          int32_t out_capacity, int32_t *out_written)
{
    int32_t used = 0;
    int32_t written = 0;
    int32_t err = ZU_STREAM_OK;
    if (stream == nullptr) {
        err = ZU_STREAM_E_NULL;
    } else if (in_frames < 0 || out_capacity < 0) {
        err = ZU_STREAM_E_COUNT;
    } else if ((input == nullptr && in_frames > 0) || (output == nullptr && out_capacity > 0)) {
        err = ZU_STREAM_E_NULL;
    } else if (stream->draining != 0) {
        err = ZU_STREAM_E_DRAINED;
    }
    if (err == ZU_STREAM_OK) {
        zu_stream &s = *stream;
        const bool s16 = s.config.format == ZU_STREAM_S16;
        for (;;) {
            written += emit(s, at(output, s, written), out_capacity - written);
            if (used == in_frames || (s.fifo_len > 0 && written == out_capacity)) {
                break;
            }
            if (s.ramp_len > 0 && s.staged == 0) {
                ramp_step(s);
            }
            const int32_t room = out_capacity - written;
            const int32_t left = min_of(in_frames - used, ramp_room(s));
            if (s16 && s.staged == 0) {
                // Straight from the caller's buffer, whole blocks; an odd
                // last frame waits in the stage for its partner.
                int32_t take = min_of(left, s.block);
                if (s.even_blocks != 0) {
                    take &= ~1;
                }
                if (take == 0) {
                    std::memcpy(s.stage, at(input, s, used), frame_bytes(s));
                    s.staged = 1;
                    take = 1;
                    add_input(s, take);
                } else {
                    if (!can_run(s, take, room)) {
                        break;
                    }
                    // The block's input counts as seen before its output is let out.
                    add_input(s, take);
                    written += run(s, at(input, s, used), take, at(output, s, written), room);
                }
                used += take;
                s.ramp_pos += take;
                continue;
            }
            // Through the stage: converted samples, or the partner of an odd
            // 16-bit frame.
            const int32_t take = s16 ? 1 : min_of(left, s.block - s.staged);
            if (!can_run(s, s.staged + take, room)) {
                break;
            }
            convert_in(s, at(input, s, used), at(s.stage, s, s.staged), take);
            s.staged += take;
            used += take;
            s.ramp_pos += take;
            add_input(s, take);
            written += run_stage(s, at(output, s, written), room);
        }
    }
    if (in_used != nullptr) {
        *in_used = used;
    }
    if (out_written != nullptr) {
        *out_written = written;
    }
    return err;
}

int32_t zu_stream_drain(zu_stream *stream, void *output, int32_t out_capacity, int32_t *out_written)
{
    int32_t written = 0;
    int32_t err = ZU_STREAM_OK;
    if (stream == nullptr) {
        err = ZU_STREAM_E_NULL;
    } else if (out_capacity < 0) {
        err = ZU_STREAM_E_COUNT;
    } else if (output == nullptr && out_capacity > 0) {
        err = ZU_STREAM_E_NULL;
    }
    if (err == ZU_STREAM_OK) {
        zu_stream &s = *stream;
        if (s.draining == 0) {
            s.target = drain_target(s);
            s.draining = 1;
        }
        // The filters look ahead by less than their reach and a block;
        // silence beyond that is an engine that stopped producing.
        const int64_t interval = (s.unit_in + s.unit_out - 1) / s.unit_out;
        const int64_t max_silence = 4 * (s.block + interval + s.ops->reach(s));
        for (;;) {
            written += emit(s, at(output, s, written), out_capacity - written);
            if (s.emitted >= s.target || s.silence > max_silence) {
                s.target = s.emitted;
                s.fifo_len = 0;
                s.fifo_pos = 0;
                break;
            }
            if (written == out_capacity) {
                break;
            }
            if (!can_run(s, s.block, out_capacity - written)) {
                break;
            }
            // The rest of the stage, or a whole block, of silence.
            std::memset(at(s.stage, s, s.staged), 0, static_cast<size_t>(s.block - s.staged) * frame_bytes(s));
            s.silence += s.block - s.staged;
            s.staged = s.block;
            written += run_stage(s, at(output, s, written), out_capacity - written);
        }
    }
    if (out_written != nullptr) {
        *out_written = written;
    }
    return err;
}

}  // extern "C"
