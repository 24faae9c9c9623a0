// soxr's calls over one stream in aligned mode (soxr's output starts with
// no leading delay too).  The stream is made once the ratio and the channel
// count are known (at create, or after soxr_set_io_ratio and
// soxr_set_num_channels when create had 0).  Buffers in the stream's own
// form go straight through; others through a stage of kStage frames.
#include <climits>
#include <cstring>

#include "compat_ratio.h"
#include "soxr.h"
#include "soxr_samples.h"
#include "zu_platform.h"
#include "zu_stream.h"

using zu::compat::RatePair;

namespace {

constexpr size_t kStage = 1024;            // frames per staged engine call
constexpr size_t kMaxInputRequest = 8192;  // frames asked of an input function at a time

// These are string literals, so a message stays valid after the resampler is deleted, which
// soxr_oneshot relies on. Success is a null pointer, not a text.
constexpr soxr_error_t kErrNull = "null pointer";
constexpr soxr_error_t kErrNoMem = "out of memory";
constexpr soxr_error_t kErrRate = "invalid io ratio (beyond what the presets serve)";
constexpr soxr_error_t kErrChannels = "invalid number of channels";
constexpr soxr_error_t kErrType = "invalid io datatype";
constexpr soxr_error_t kErrUnset = "io ratio or number of channels not set";
constexpr soxr_error_t kErrAfterEnd = "input after the end of input (soxr_clear first)";
constexpr soxr_error_t kErrChange = "number of channels changed after the start";
constexpr soxr_error_t kErrInputFn = "input function reported failure";
constexpr soxr_error_t kErrNoInputFn = "no input function set";
constexpr soxr_error_t kErrStream = "stream refused the request";

}  // namespace

// soxr_create zeroes the record, so whatever it does not set starts as null, 0 or false. Once
// error is set, soxr_process and soxr_output refuse to run until soxr_clear.
struct soxr {
    double ratio;  // output samples per input sample; 0 until known
    unsigned channels;
    soxr_io_spec_t io;
    soxr_quality_spec_t quality;
    int32_t format;
    bool staged_in;
    bool staged_out;

    zu_stream *stream;
    RatePair rates;
    soxr_error_t error;
    size_t clips;
    bool ended;
    bool drained;
    // Both totals are in frames. soxr_delay takes their difference, and set_channels uses them to
    // tell whether conversion has started.
    long long consumed;
    long long produced;

    void *stage_in;  // kStage frames, or kMaxInputRequest with an input function
    void *stage_out;

    soxr_input_fn_t input_fn;
    void *input_state;
    size_t max_ilen;
    size_t pending_pos;  // frames of stage_in not yet taken
    size_t pending_len;
};

namespace {

using namespace zu::compat;

size_t frame_bytes(const soxr *p)
{
    // This is the size in the stream's format, which may differ from the caller's type: 4 bytes
    // for 16-bit stereo, 8 for the wider samples. Use it on a caller's buffer only when that side
    // is not staged.
    return static_cast<size_t>(p->channels) * (p->format == ZU_STREAM_S16 ? 2 : 4);
}

// Presets by the precision asked: each at least as clean as the bits it
// stands for, up to very_high's 140 dB (23 bits).
int32_t preset_for(double precision)
{
    // The bounds are inclusive: a precision of 20 gives the high preset, 20.5 the very high one.
    if (precision <= 13.0) {
        return ZU_STREAM_QUALITY_LOW;
    }
    if (precision <= 16.0) {
        return ZU_STREAM_QUALITY_MEDIUM;
    }
    if (precision <= 20.0) {
        return ZU_STREAM_QUALITY_HIGH;
    }
    return ZU_STREAM_QUALITY_VERY_HIGH;
}

soxr_error_t from_stream(int32_t rc)
{
    // A ratio the stream cannot serve is reported like an invalid one, and codes not listed share
    // a general message.
    switch (rc) {
    case ZU_STREAM_OK: return nullptr;
    case ZU_STREAM_E_NOMEM: return kErrNoMem;
    case ZU_STREAM_E_RATE:
    case ZU_STREAM_E_UNSUPPORTED: return kErrRate;
    case ZU_STREAM_E_CHANNELS: return kErrChannels;
    default: return kErrStream;
    }
}

void free_stream(soxr *p)
{
    // The pointers are cleared as well as freed, so that make_stream can build everything anew on
    // the same record.
    zu_stream_free(p->stream);
    p->stream = nullptr;
    if (p->stage_in != nullptr) {
        ZU_FREE(RES_MODULE_ID, p->stage_in);
    }
    if (p->stage_out != nullptr) {
        ZU_FREE(RES_MODULE_ID, p->stage_out);
    }
    p->stage_in = nullptr;
    p->stage_out = nullptr;
}

void *alloc_frames(const soxr *p, size_t frames)
{
    // The size depends on the channel count and the stream's format, so a stage must not outlive a
    // change of channels.
    return ZU_MALLOC(RES_MODULE_ID, static_cast<uint32_t>(frames * frame_bytes(p)));
}

// The stage for input: kStage frames, or what an input function may hand.
size_t stage_in_frames(const soxr *p) { return p->input_fn != nullptr ? p->max_ilen : kStage; }

// The input stage at the size the current input mode needs.
soxr_error_t remake_stage_in(soxr *p)
{
    // The old stage goes first, with any frames still waiting in it, so soxr_set_input_fn zeroes
    // the pending counts before calling this.
    if (p->stage_in != nullptr) {
        ZU_FREE(RES_MODULE_ID, p->stage_in);
        p->stage_in = nullptr;
    }
    // An input function's samples are staged even when they are in the stream's own form, so that
    // frames left over by a full output survive until the next soxr_output.
    if (p->staged_in || p->input_fn != nullptr) {
        p->stage_in = alloc_frames(p, stage_in_frames(p));
        if (p->stage_in == nullptr) {
            return kErrNoMem;
        }
    }
    return nullptr;
}

soxr_error_t make_stream(soxr *p)
{
    // Cheap to repeat: soxr_process and soxr_output call this every time, and only the first
    // success does the work.
    if (p->stream != nullptr) {
        return nullptr;
    }
    // Written as a negation so that a NaN ratio is refused too.
    if (!(p->ratio > 0.0) || p->channels == 0) {
        return kErrUnset;
    }
    RatePair pair{};
    if (!rates_for_ratio(p->ratio, &pair)) {
        return kErrRate;
    }
    zu_stream_config config;
    zu_stream_config_init(&config);
    config.in_rate = pair.in;
    config.out_rate = pair.out;
    config.channels = static_cast<int32_t>(p->channels);
    config.format = p->format;
    config.mode = ZU_STREAM_ALIGNED;
    config.quality = preset_for(p->quality.precision);
    int32_t rc = ZU_STREAM_OK;
    p->stream = zu_stream_create(&config, &rc);
    if (p->stream == nullptr) {
        return from_stream(rc);
    }
    p->rates = pair;
    p->stage_out = p->staged_out ? alloc_frames(p, kStage) : nullptr;
    // If a stage cannot be had, the stream goes with it; otherwise the next call would find a
    // stream and go on without its stage.
    if (remake_stage_in(p) != nullptr || (p->staged_out && p->stage_out == nullptr)) {
        free_stream(p);
        return kErrNoMem;
    }
    return nullptr;
}

// A larger length is cut to what one engine call can count; feed offers the remainder in later
// rounds.
int32_t clamp32(size_t n) { return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n); }

// One engine call into out from frame first on, staged where needed;
// returns the frames written.
int32_t step(soxr *p, const void *src, int32_t frames, int32_t *used, void *out, size_t first, size_t room)
{
    // A null src chooses the drain, and used is then not touched, which is why drain may pass null
    // for it.
    int32_t written = 0;
    int32_t rc = ZU_STREAM_OK;
    if (p->staged_out) {
        const int32_t cap = clamp32(room < kStage ? room : kStage);
        rc = src == nullptr ? zu_stream_drain(p->stream, p->stage_out, cap, &written)
                            : zu_stream_process(p->stream, src, frames, used, p->stage_out, cap, &written);
        // Conversion to the caller's type happens only after a good call. Here first is passed on
        // as a frame index, because a caller's frame may differ in size from the stream's.
        if (rc == ZU_STREAM_OK) {
            store_frames(p->stage_out, p->format, p->channels, static_cast<size_t>(written), out, p->io.otype,
                         first, &p->clips);
        }
    } else {
        // Without a stage the caller's buffer is in the stream's format, so the offset is plain
        // bytes: frame 100 of 16-bit stereo starts at byte 400.
        auto *dst = static_cast<unsigned char *>(out) + first * frame_bytes(p);
        rc = src == nullptr ? zu_stream_drain(p->stream, dst, clamp32(room), &written)
                            : zu_stream_process(p->stream, src, frames, used, dst, clamp32(room), &written);
    }
    if (rc != ZU_STREAM_OK) {
        // A return of 0 can also be a normal result, so the loops around this test p->error to see
        // a failure.
        p->error = from_stream(rc);
        return 0;
    }
    p->produced += written;
    return written;
}

// The tail, after the end of the input, into out from frame first on (at
// most up to olen); returns the frames written.
size_t drain(soxr *p, void *out, size_t first, size_t olen)
{
    size_t at = first;
    while (!p->drained && at < olen && p->error == nullptr) {
        const size_t room = olen - at;
        // The cap must be what one step can really give. With a stage and room for 3000 frames, a
        // full answer is 1024; measured against 3000 it would look like the end of the tail.
        const size_t cap = p->staged_out && room > kStage ? kStage : room;
        const int32_t w = step(p, nullptr, 0, nullptr, out, at, cap);
        at += static_cast<size_t>(w);
        // Asked for 1024, an answer of 1024 means there may be more and 600 means the tail is out.
        // A tail that ends exactly at olen leaves drained false until a later call gets nothing.
        p->drained = static_cast<size_t>(w) < cap;
    }
    return at - first;
}

// Input from the caller's buffer until it is all taken or the output is full.
void feed(soxr *p, const void *in, size_t ilen, size_t *idone, void *out, size_t olen, size_t *odone)
{
    const size_t fb = frame_bytes(p);
    size_t taken = 0;
    size_t done = 0;
    while (p->error == nullptr) {
        const size_t left = ilen - taken;
        const size_t n = p->staged_in && left > kStage ? kStage : left;
        const void *src = nullptr;
        if (p->staged_in) {
            // The stage is filled from taken onwards in each round, because the stream may take
            // fewer than n frames. The gain is applied here, on the way in.
            load_frames(in, p->io.itype, p->channels, taken, n, p->io.scale, p->stage_in, p->format, &p->clips);
            src = p->stage_in;
        } else {
            src = static_cast<const unsigned char *>(in) + taken * fb;
        }
        int32_t used = 0;
        const int32_t w = step(p, src, clamp32(n), &used, out, done, olen - done);
        taken += static_cast<size_t>(used);
        done += static_cast<size_t>(w);
        p->consumed += used;
        // A full output does not stop the loop by itself, since the stream may still accept input;
        // it stops when nothing moves either way.
        if (used == 0 && w == 0) {
            break;
        }
    }
    *idone = taken;
    *odone = done;
}

// As unsigned, a negative value turns into a huge one, so a single comparison covers both ends: 0
// to 7 pass, -1 does not.
bool valid_type(soxr_datatype_t t) { return static_cast<unsigned>(t) <= SOXR_INT16_S; }

soxr_error_t set_channels(soxr *p, unsigned channels)
{
    // Naming the current count again is accepted at any time, even after the start.
    if (channels == p->channels) {
        return nullptr;
    }
    if (channels < 1 || channels > ZU_BANDLIMITED_MAX_CHANNELS) {
        return kErrChannels;
    }
    // soxr_clear zeroes all three, so the count may be changed again after it.
    if (p->consumed > 0 || p->produced > 0 || p->ended) {
        return kErrChange;
    }
    // The stream and stages were made for the old count; make_stream rebuilds them at the next
    // soxr_process or soxr_output.
    free_stream(p);
    p->channels = channels;
    return nullptr;
}

}  // namespace

soxr_t soxr_create(double input_rate, double output_rate, unsigned num_channels, soxr_error_t *error,
                   soxr_io_spec_t const *io_spec, soxr_quality_spec_t const *quality_spec,
                   soxr_runtime_spec_t const *runtime_spec)
{
    (void)runtime_spec;  // one thread, no DFT sizes: nothing to tune
    soxr_error_t err = nullptr;
    const soxr_io_spec_t io = io_spec != nullptr ? *io_spec : soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // Either both rates are positive or both are 0, to be supplied later as a ratio; 44100 with 0
    // is refused.
    if (input_rate < 0.0 || output_rate < 0.0 || (input_rate > 0.0) != (output_rate > 0.0)) {
        err = kErrRate;
    } else if (num_channels > ZU_BANDLIMITED_MAX_CHANNELS) {
        err = kErrChannels;
    } else if (!valid_type(io.itype) || !valid_type(io.otype)) {
        err = kErrType;
    }
    soxr *p = nullptr;
    if (err == nullptr) {
        p = static_cast<soxr *>(ZU_CALLOC(RES_MODULE_ID, 1, sizeof(soxr)));
        if (p == nullptr) {
            err = kErrNoMem;
        }
    }
    if (p != nullptr) {
        p->ratio = input_rate > 0.0 ? output_rate / input_rate : 0.0;
        p->channels = num_channels;
        p->io = io;
        p->quality = quality_spec != nullptr ? *quality_spec : soxr_quality_spec(SOXR_HQ, 0);
        p->format = stream_format_for(io.itype, io.otype, io.scale);
        // A gain other than 1 needs the input stage even for native samples, since load_frames
        // applies it. Output has no gain, so its type alone decides.
        p->staged_in = !is_native(io.itype, p->format) || io.scale != 1.0;
        p->staged_out = !is_native(io.otype, p->format);
        // With both known, the stream is made now, so that a ratio it cannot serve fails here and
        // not at the first soxr_process.
        if (p->ratio > 0.0 && p->channels > 0) {
            err = make_stream(p);
            if (err != nullptr) {
                // A failed create leaves the caller nothing to delete: the result is null and only
                // the message comes back.
                soxr_delete(p);
                p = nullptr;
            }
        }
    }
    if (error != nullptr) {
        *error = err;
    }
    return p;
}

void soxr_delete(soxr_t p)
{
    if (p != nullptr) {
        free_stream(p);
        ZU_FREE(RES_MODULE_ID, p);
    }
}

soxr_error_t soxr_process(soxr_t p, soxr_in_t in, size_t ilen, size_t *idone, soxr_out_t out, size_t olen,
                          size_t *odone)
{
    size_t in_done = 0;
    size_t out_done = 0;
    // Cleared before the checks below, so an early return reports no progress.
    if (idone != nullptr) {
        *idone = 0;
    }
    if (odone != nullptr) {
        *odone = 0;
    }
    if (p == nullptr) {
        return kErrNull;
    }
    // An earlier failure is returned again, without touching the stream, until soxr_clear.
    if (p->error != nullptr) {
        return p->error;
    }
    // With no output buffer the call can still take input, just with no room for results.
    if (out == nullptr) {
        olen = 0;
    }
    // After the end of the input every call drains, whatever in says, as
    // long as it brings no samples.
    if (in != nullptr && ilen > 0 && p->ended) {
        // Returned without being stored in p->error, so the caller can go on draining afterwards.
        return kErrAfterEnd;
    }
    const soxr_error_t made = make_stream(p);
    if (made != nullptr) {
        return p->error = made;
    }
    // A null in sets ended for good, until soxr_clear. An empty block with a non-null pointer does
    // not: before the end it goes through feed like any other.
    if (in == nullptr || p->ended) {
        p->ended = true;
        out_done = drain(p, out, 0, olen);
    } else {
        feed(p, in, ilen, &in_done, out, olen, &out_done);
    }
    if (idone != nullptr) {
        *idone = in_done;
    }
    if (odone != nullptr) {
        *odone = out_done;
    }
    return p->error;
}

soxr_error_t soxr_set_input_fn(soxr_t p, soxr_input_fn_t fn, void *input_fn_state, size_t max_ilen)
{
    if (p == nullptr) {
        return kErrNull;
    }
    p->input_fn = fn;
    p->input_state = input_fn_state;
    // A length of 0 asks for the default, which is also the ceiling; 20000 becomes 8192. This must
    // come before the stage is remade, as it sets the stage's size.
    p->max_ilen = max_ilen == 0 || max_ilen > kMaxInputRequest ? kMaxInputRequest : max_ilen;
    p->pending_pos = 0;
    p->pending_len = 0;
    if (p->stream != nullptr) {
        // With no stream yet there is nothing to resize; make_stream will create the stage at the
        // size set above.
        const soxr_error_t err = remake_stage_in(p);
        if (err != nullptr) {
            return p->error = err;
        }
    }
    return nullptr;
}

size_t soxr_output(soxr_t p, soxr_out_t data, size_t olen)
{
    if (p == nullptr || data == nullptr) {
        return 0;
    }
    if (p->input_fn == nullptr) {
        p->error = kErrNoInputFn;
        return 0;
    }
    if (p->error != nullptr || make_stream(p) != nullptr) {
        return 0;
    }
    const size_t fb = frame_bytes(p);
    size_t done = 0;
    while (done < olen && p->error == nullptr) {
        if (p->pending_len == 0 && !p->ended) {
            // Any non-null value would serve here: if the function returns 0 and leaves it alone,
            // the test below reads that as the end and not as a failure.
            soxr_in_t got = p;  // left as it is: the end of the input
            size_t n = p->input_fn(p->input_state, &got, p->max_ilen);
            if (n == 0) {
                if (got == nullptr) {
                    p->error = kErrInputFn;
                    break;
                }
                p->ended = true;
            } else {
                // The stage holds max_ilen frames, so a larger answer from the function is cut to
                // that before the copy.
                n = n > p->max_ilen ? p->max_ilen : n;
                load_frames(got, p->io.itype, p->channels, 0, n, p->io.scale, p->stage_in, p->format, &p->clips);
                p->pending_pos = 0;
                p->pending_len = n;
            }
        }
        // Frames waiting in the stage go first. If the output fills up, the position and length
        // keep what is left for the next call, and the function is not asked until it is gone.
        if (p->pending_len > 0) {
            int32_t used = 0;
            const void *src = static_cast<const unsigned char *>(p->stage_in) + p->pending_pos * fb;
            const int32_t w = step(p, src, clamp32(p->pending_len), &used, data, done, olen - done);
            p->pending_pos += static_cast<size_t>(used);
            p->pending_len -= static_cast<size_t>(used);
            p->consumed += used;
            done += static_cast<size_t>(w);
        } else if (p->ended) {
            // This is reached only when the function has ended and the stage is empty, so the tail
            // follows the last input frame.
            done += drain(p, data, done, olen);
            break;
        }
    }
    return done;
}

soxr_error_t soxr_error(soxr_t p) { return p == nullptr ? kErrNull : p->error; }

// The pointer is to the live counter inside the resampler: it goes on counting, soxr_clear zeroes
// it, and it must not be used after soxr_delete.
size_t *soxr_num_clips(soxr_t p) { return p == nullptr ? nullptr : &p->clips; }

// The output the input taken so far still owes.
double soxr_delay(soxr_t p)
{
    if (p == nullptr || p->stream == nullptr || p->drained) {
        return 0.0;
    }
    // For a pair of 44100 to 48000, 441 frames taken stand for 480; with 400 handed out, 80 are
    // still owed. A negative difference is reported as 0.
    const double owed = static_cast<double>(p->consumed) * p->rates.out / p->rates.in -
                        static_cast<double>(p->produced);
    return owed > 0.0 ? owed : 0.0;
}

char const *soxr_engine(soxr_t p)
{
    return p == nullptr || p->stream == nullptr ? "zuresample" : zu_stream_engine_name(p->stream);
}

soxr_error_t soxr_clear(soxr_t p)
{
    if (p == nullptr) {
        return kErrNull;
    }
    if (p->stream != nullptr) {
        zu_stream_reset(p->stream);
    }
    // The ratio, channel count, quality, stages and input function are kept, so the next
    // conversion can start without a new setup.
    p->error = nullptr;
    p->clips = 0;
    p->ended = false;
    p->drained = false;
    p->consumed = 0;
    p->produced = 0;
    p->pending_pos = 0;
    p->pending_len = 0;
    return nullptr;
}

// The new ratio is reached over slew_len output samples (0: at once) where
// the stream's filter serves it, and steps otherwise.
soxr_error_t soxr_set_io_ratio(soxr_t p, double io_ratio, size_t slew_len)
{
    if (p == nullptr) {
        return kErrNull;
    }
    if (!(io_ratio > 0.0)) {
        return kErrRate;
    }
    // The caller gives input over output, while the record holds output over input: an io_ratio of
    // 2 is stored as 0.5.
    const double ratio = 1.0 / io_ratio;
    RatePair pair{};
    if (!rates_for_ratio(ratio, &pair)) {
        return kErrRate;
    }
    // Before the stream exists the ratio is only checked and stored, for make_stream to use. An
    // unchanged pair leaves a running stream alone.
    if (p->stream != nullptr && (pair.in != p->rates.in || pair.out != p->rates.out)) {
        int32_t rc = zu_stream_set_ratio(p->stream, pair.in, pair.out, clamp32(slew_len));
        if (rc == ZU_STREAM_E_UNSUPPORTED) {
            rc = zu_stream_set_rates(p->stream, pair.in, pair.out);
        }
        if (rc != ZU_STREAM_OK) {
            // The refusal goes to the caller without being stored in p->error, and the ratio and
            // rates recorded so far stay.
            return from_stream(rc);
        }
        p->rates = pair;
    }
    p->ratio = ratio;
    return nullptr;
}

soxr_error_t soxr_set_error(soxr_t p, soxr_error_t error)
{
    if (p == nullptr) {
        return kErrNull;
    }
    // The first error wins: a later one does not replace it, and passing null does not clear it.
    if (p->error == nullptr) {
        p->error = error;
    }
    return p->error;
}

soxr_error_t soxr_set_num_channels(soxr_t p, unsigned num_channels)
{
    return p == nullptr ? kErrNull : set_channels(p, num_channels);
}

soxr_error_t soxr_oneshot(double input_rate, double output_rate, unsigned num_channels, soxr_in_t in, size_t ilen,
                          size_t *idone, soxr_out_t out, size_t olen, size_t *odone, soxr_io_spec_t const *io_spec,
                          soxr_quality_spec_t const *quality_spec, soxr_runtime_spec_t const *runtime_spec)
{
    // The default here is the low quality recipe, unlike soxr_create, which falls back to SOXR_HQ;
    // so the choice is made before that call.
    const soxr_quality_spec_t q = quality_spec != nullptr ? *quality_spec : soxr_quality_spec(SOXR_LQ, 0);
    soxr_error_t err = nullptr;
    soxr_t p = soxr_create(input_rate, output_rate, num_channels, &err, io_spec, &q, runtime_spec);
    size_t in_done = 0;
    size_t out_done = 0;
    if (p != nullptr) {
        err = soxr_process(p, in, ilen, &in_done, out, olen, &out_done);
        if (err == nullptr) {
            // The input is complete by definition, so the tail is drained into the space after the
            // frames soxr_process wrote, up to olen in all.
            p->ended = true;
            out_done += drain(p, out, out_done, olen);
            err = p->error;
        }
        soxr_delete(p);
    }
    if (idone != nullptr) {
        *idone = in_done;
    }
    if (odone != nullptr) {
        *odone = out_done;
    }
    return err;
}
