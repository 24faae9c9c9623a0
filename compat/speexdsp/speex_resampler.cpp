// speexdsp's resampler over one mono stream per channel (speexdsp keeps the
// channels apart too: each may be processed on its own, with strides).  The
// streams run floats in latency mode, so the output starts at once
// with the filter's delay, as speexdsp's does, and the latency calls report
// that delay exactly; skip_zeros switches to aligned mode.  Samples go
// through a stage of kStage floats: speexdsp's float calls hand theirs to
// the stream as they are, its int16 calls pass through the floats exactly.
#include <climits>
#include <cmath>

#include "compat_ratio.h"
#include "compat_samples.h"
#include "speex_resampler.h"
#include "zu_platform.h"
#include "zu_stream.h"

namespace {

// Implements the speex_resampler_* calls on top of zu_stream. Init validates its arguments,
// allocates the state and has make_streams open the streams from the rates, quality and mode held
// there; a change of preset or mode goes through make_streams again. Both sample types and both
// layouts end in one process template, which copies input to a stage, runs the channel's stream
// and copies the result out. The two stage buffers and the strides belong to the state, not to a
// channel, so calls on one state must not run at the same time, even for different channels.
constexpr spx_uint32_t kStage = 1024;
constexpr int kMaxQuality = SPEEX_RESAMPLER_QUALITY_MAX;

}  // namespace

struct SpeexResamplerState_ {
    spx_uint32_t channels;
    // Kept only to be reported by speex_resampler_get_rate; the streams run at the pair in rates,
    // which comes from the ratio.
    spx_uint32_t in_rate;
    spx_uint32_t out_rate;
    spx_uint32_t num;  // input : output, reduced
    spx_uint32_t den;
    // The caller's number, not the preset, so that get_quality returns what was asked even where
    // several numbers share a preset.
    int quality;
    spx_uint32_t in_stride;
    spx_uint32_t out_stride;
    // Read by make_streams at each rebuild, so aligned mode, once chosen, outlives a later change
    // of quality.
    int32_t mode;
    // Whether samples have moved since the streams were made or reset; while it is set, skip_zeros
    // leaves the streams alone.
    bool started;
    // The rates handed to the streams. They must change together with num and den, since
    // make_streams and the input latency both read them.
    zu::compat::RatePair rates;
    zu_stream **streams;
    // Each holds kStage floats and is overwritten on every pass; nothing in them carries over from
    // one call to the next.
    float *stage_in;
    float *stage_out;
};

namespace {

using zu::compat::RatePair;

// Qualities by passband and cleanness: speexdsp's 0..5 lose more than 2 dB
// at 0.9 of Nyquist and stay near 81 dB SINAD, which the low preset
// (0.80 flat, 96 dB) passes; 6..8 are flat to 0.9, 9 to about 0.95, 10
// beyond.
int32_t preset_for(int quality)
{
    // Expects 0 to kMaxQuality, which the callers check first. For example 5 gives the low preset,
    // 6 and 8 both give medium, and 10 falls through to very high.
    if (quality <= 5) {
        return ZU_STREAM_QUALITY_LOW;
    }
    if (quality <= 8) {
        return ZU_STREAM_QUALITY_MEDIUM;
    }
    return quality == 9 ? ZU_STREAM_QUALITY_HIGH : ZU_STREAM_QUALITY_VERY_HIGH;
}

int from_stream(int32_t rc)
{
    // Out of memory keeps its own code; each other stream failure is reported as an invalid
    // argument.
    switch (rc) {
    case ZU_STREAM_OK: return RESAMPLER_ERR_SUCCESS;
    case ZU_STREAM_E_NOMEM: return RESAMPLER_ERR_ALLOC_FAILED;
    default: return RESAMPLER_ERR_INVALID_ARG;
    }
}

void free_streams(SpeexResamplerState *st)
{
    // The array itself is missing when destroy runs after a failed allocation in init.
    if (st->streams == nullptr) {
        return;
    }
    for (spx_uint32_t c = 0; c < st->channels; ++c) {
        zu_stream_free(st->streams[c]);
        // The array outlives its streams: null slots let make_streams fill it again, and keep a
        // second pass from freeing the same stream twice.
        st->streams[c] = nullptr;
    }
}

// One stream per channel at the state's rates, quality and mode; all or none.
int make_streams(SpeexResamplerState *st)
{
    // Fills the slots without looking at what they hold, so the caller must have emptied them with
    // free_streams first. One config serves each channel, which is what keeps their sample counts
    // equal.
    zu_stream_config config;
    zu_stream_config_init(&config);
    config.in_rate = st->rates.in;
    config.out_rate = st->rates.out;
    config.channels = 1;
    config.format = ZU_STREAM_F32;
    config.mode = st->mode;
    config.quality = preset_for(st->quality);
    for (spx_uint32_t c = 0; c < st->channels; ++c) {
        int32_t rc = ZU_STREAM_OK;
        st->streams[c] = zu_stream_create(&config, &rc);
        if (st->streams[c] == nullptr) {
            // Also drops the channels already made, so that no state is left with only some of its
            // streams.
            free_streams(st);
            return from_stream(rc);
        }
    }
    return RESAMPLER_ERR_SUCCESS;
}

void destroy(SpeexResamplerState *st)
{
    // The streams go before the array that holds their handles, and the state goes last because
    // the other pointers are read from it. The null checks let init call this with only part of
    // the buffers allocated.
    free_streams(st);
    if (st->streams != nullptr) {
        ZU_FREE(RES_MODULE_ID, st->streams);
    }
    if (st->stage_in != nullptr) {
        ZU_FREE(RES_MODULE_ID, st->stage_in);
    }
    if (st->stage_out != nullptr) {
        ZU_FREE(RES_MODULE_ID, st->stage_out);
    }
    ZU_FREE(RES_MODULE_ID, st);
}

void reduce(spx_uint32_t *num, spx_uint32_t *den)
{
    // Euclid's algorithm: 48000 and 44100 leave 3900, 1200, 300, then 0, so both are divided by
    // 300 to give 160 : 147. At least one value must be nonzero, or the final divisions would be
    // by zero.
    spx_uint32_t a = *num;
    spx_uint32_t b = *den;
    while (b != 0) {
        const spx_uint32_t t = a % b;
        a = b;
        b = t;
    }
    *num /= a;
    *den /= a;
}

// The overloads of stage_from and store are the only part of process that depends on the sample
// type.
float stage_from(spx_int16_t x) { return zu::compat::float_from_int16(x); }
float stage_from(float x) { return x; }
void store(spx_int16_t *out, float x) { *out = zu::compat::int16_from_float(x); }
void store(float *out, float x) { *out = x; }

template <typename Sample>
int process(SpeexResamplerState *st, spx_uint32_t channel, const Sample *in, spx_uint32_t *in_len, Sample *out,
            spx_uint32_t *out_len)
{
    // With no state or no counts there is nowhere to report to, so the counts stay untouched here;
    // the refusals below set them to 0.
    if (st == nullptr || in_len == nullptr || out_len == nullptr) {
        return RESAMPLER_ERR_BAD_STATE;
    }
    // A null output is accepted when no room is offered, which lets a caller feed input without
    // taking any output.
    if (channel >= st->channels || (out == nullptr && *out_len > 0)) {
        *in_len = 0;
        *out_len = 0;
        return RESAMPLER_ERR_INVALID_ARG;
    }
    // Tested only for a real input, so that a null input with a null output counts as silence and
    // not as an overlap.
    if (in != nullptr && static_cast<const void *>(in) == static_cast<const void *>(out)) {
        *in_len = 0;
        *out_len = 0;
        return RESAMPLER_ERR_PTR_OVERLAP;
    }
    // From here in_len and out_len turn from capacities into results, so the capacities are kept
    // in locals.
    zu_stream *s = st->streams[channel];
    const spx_uint32_t ilen = *in_len;
    const spx_uint32_t olen = *out_len;
    spx_uint32_t taken = 0;
    spx_uint32_t made = 0;
    // Each pass offers at most kStage samples each way. With 2500 input samples, all of them
    // taken, n runs 1024, 1024, 452 and then 0; passes with n at 0 still let the stream hand out
    // output it has ready.
    for (;;) {
        const spx_uint32_t n = ilen - taken < kStage ? ilen - taken : kStage;
        const spx_uint32_t room = olen - made < kStage ? olen - made : kStage;
        // The index is widened to size_t before the multiplication, so that where size_t has 64
        // bits a long buffer with a large stride does not wrap at 32 bits.
        for (spx_uint32_t i = 0; i < n; ++i) {
            // A null input stands for silence (speexdsp's way to flush).
            st->stage_in[i] = in == nullptr ? 0.0f
                                            : stage_from(in[static_cast<size_t>(taken + i) * st->in_stride]);
        }
        int32_t used = 0;
        int32_t written = 0;
        const int32_t rc = zu_stream_process(s, st->stage_in, static_cast<int32_t>(n), &used, st->stage_out,
                                             static_cast<int32_t>(room), &written);
        // The counts cover the passes completed before the failing one, whose output is not
        // copied.
        if (rc != ZU_STREAM_OK) {
            *in_len = taken;
            *out_len = made;
            return from_stream(rc);
        }
        for (int32_t j = 0; j < written; ++j) {
            store(&out[static_cast<size_t>(made + static_cast<spx_uint32_t>(j)) * st->out_stride],
                  st->stage_out[j]);
        }
        // Advances by what the stream took, not by what was staged; samples it left are staged
        // again on the next pass.
        taken += static_cast<spx_uint32_t>(used);
        made += static_cast<spx_uint32_t>(written);
        // The only successful way out: the stream neither took nor gave anything, because input
        // and room are used up or one of them holds up the other.
        if (used == 0 && written == 0) {
            break;
        }
    }
    st->started = st->started || taken > 0 || made > 0;
    *in_len = taken;
    *out_len = made;
    return RESAMPLER_ERR_SUCCESS;
}

// Every channel with the interleaved strides; the counts are the same for
// each, as every channel's stream runs the same clock.
template <typename Sample>
int process_interleaved(SpeexResamplerState *st, const Sample *in, spx_uint32_t *in_len, Sample *out,
                        spx_uint32_t *out_len)
{
    if (st == nullptr || in_len == nullptr || out_len == nullptr) {
        return RESAMPLER_ERR_BAD_STATE;
    }
    const spx_uint32_t in_stride = st->in_stride;
    const spx_uint32_t out_stride = st->out_stride;
    const spx_uint32_t ilen = *in_len;
    const spx_uint32_t olen = *out_len;
    // Borrows the caller's stride settings so that process can step over whole frames. In stereo,
    // channel 1 starts at in + 1 and reads in[1], in[3], in[5].
    st->in_stride = st->channels;
    st->out_stride = st->channels;
    int rc = RESAMPLER_ERR_SUCCESS;
    // process overwrites both counts with its results, so the capacities are put back before each
    // channel. The loop stops at the first failure, leaving that channel's counts and code for the
    // caller.
    for (spx_uint32_t c = 0; c < st->channels && rc == RESAMPLER_ERR_SUCCESS; ++c) {
        *in_len = ilen;
        *out_len = olen;
        rc = process(st, c, in == nullptr ? nullptr : in + c, in_len, out == nullptr ? nullptr : out + c, out_len);
    }
    // Reached after a failure too, so the strides set by the caller still hold for later
    // single-channel calls.
    st->in_stride = in_stride;
    st->out_stride = out_stride;
    return rc;
}

}  // namespace

SpeexResamplerState *speex_resampler_init(spx_uint32_t nb_channels, spx_uint32_t in_rate, spx_uint32_t out_rate,
                                          int quality, int *err)
{
    // Plain rates are their own ratio: 48000 to 44100 is passed as the fraction 48000 / 44100.
    return speex_resampler_init_frac(nb_channels, in_rate, out_rate, in_rate, out_rate, quality, err);
}

SpeexResamplerState *speex_resampler_init_frac(spx_uint32_t nb_channels, spx_uint32_t ratio_num,
                                               spx_uint32_t ratio_den, spx_uint32_t in_rate, spx_uint32_t out_rate,
                                               int quality, int *err)
{
    int rc = RESAMPLER_ERR_SUCCESS;
    SpeexResamplerState *st = nullptr;
    RatePair pair{};
    // Everything is checked before the first allocation, so a refused call has nothing to release.
    if (nb_channels == 0 || nb_channels > ZU_BANDLIMITED_MAX_CHANNELS || quality < 0 || quality > kMaxQuality ||
        in_rate == 0 || out_rate == 0 || !zu::compat::rates_for_fraction(ratio_num, ratio_den, &pair)) {
        rc = RESAMPLER_ERR_INVALID_ARG;
    } else {
        // Zeroed memory is what makes started begin as false; it is not assigned below.
        st = static_cast<SpeexResamplerState *>(ZU_CALLOC(RES_MODULE_ID, 1, sizeof(SpeexResamplerState)));
        if (st == nullptr) {
            rc = RESAMPLER_ERR_ALLOC_FAILED;
        }
    }
    if (st != nullptr) {
        st->channels = nb_channels;
        st->in_rate = in_rate;
        st->out_rate = out_rate;
        st->num = ratio_num;
        st->den = ratio_den;
        // Stored in lowest terms, so that set_rate_frac can recognise an equal ratio by comparing
        // the two numbers.
        reduce(&st->num, &st->den);
        st->quality = quality;
        st->in_stride = 1;
        st->out_stride = 1;
        st->mode = ZU_STREAM_LATENCY;
        st->rates = pair;
        // Zeroed because free_streams walks all the slots, including those make_streams did not
        // reach.
        st->streams = static_cast<zu_stream **>(ZU_CALLOC(RES_MODULE_ID, nb_channels, sizeof(zu_stream *)));
        st->stage_in = static_cast<float *>(ZU_MALLOC(RES_MODULE_ID, kStage * sizeof(float)));
        st->stage_out = static_cast<float *>(ZU_MALLOC(RES_MODULE_ID, kStage * sizeof(float)));
        // The streams are made only once all three buffers exist; any failure among these steps is
        // undone by the one destroy below.
        rc = st->streams == nullptr || st->stage_in == nullptr || st->stage_out == nullptr
                 ? RESAMPLER_ERR_ALLOC_FAILED
                 : make_streams(st);
        if (rc != RESAMPLER_ERR_SUCCESS) {
            destroy(st);
            st = nullptr;
        }
    }
    // Written on success as well, so the caller need not preset it.
    if (err != nullptr) {
        *err = rc;
    }
    return st;
}

void speex_resampler_destroy(SpeexResamplerState *st)
{
    if (st != nullptr) {
        destroy(st);
    }
}

int speex_resampler_process_float(SpeexResamplerState *st, spx_uint32_t channel_index, const float *in,
                                  spx_uint32_t *in_len, float *out, spx_uint32_t *out_len)
{
    return process(st, channel_index, in, in_len, out, out_len);
}

int speex_resampler_process_int(SpeexResamplerState *st, spx_uint32_t channel_index, const spx_int16_t *in,
                                spx_uint32_t *in_len, spx_int16_t *out, spx_uint32_t *out_len)
{
    return process(st, channel_index, in, in_len, out, out_len);
}

int speex_resampler_process_interleaved_float(SpeexResamplerState *st, const float *in, spx_uint32_t *in_len,
                                              float *out, spx_uint32_t *out_len)
{
    return process_interleaved(st, in, in_len, out, out_len);
}

int speex_resampler_process_interleaved_int(SpeexResamplerState *st, const spx_int16_t *in, spx_uint32_t *in_len,
                                            spx_int16_t *out, spx_uint32_t *out_len)
{
    return process_interleaved(st, in, in_len, out, out_len);
}

int speex_resampler_set_rate(SpeexResamplerState *st, spx_uint32_t in_rate, spx_uint32_t out_rate)
{
    return speex_resampler_set_rate_frac(st, in_rate, out_rate, in_rate, out_rate);
}

void speex_resampler_get_rate(SpeexResamplerState *st, spx_uint32_t *in_rate, spx_uint32_t *out_rate)
{
    if (st != nullptr) {
        *in_rate = st->in_rate;
        *out_rate = st->out_rate;
    }
}

// The new ratio from the next input sample on, every channel alike; a
// refusal leaves every channel as it was.
int speex_resampler_set_rate_frac(SpeexResamplerState *st, spx_uint32_t ratio_num, spx_uint32_t ratio_den,
                                  spx_uint32_t in_rate, spx_uint32_t out_rate)
{
    if (st == nullptr) {
        return RESAMPLER_ERR_BAD_STATE;
    }
    RatePair pair{};
    if (in_rate == 0 || out_rate == 0 || !zu::compat::rates_for_fraction(ratio_num, ratio_den, &pair)) {
        return RESAMPLER_ERR_INVALID_ARG;
    }
    // Reduced in locals, because the state must keep the old ratio until the streams have taken
    // the new one.
    spx_uint32_t num = ratio_num;
    spx_uint32_t den = ratio_den;
    reduce(&num, &den);
    // Going from 48000 : 44100 to 96000 : 88200 is 160 : 147 both times, so the streams are left
    // alone and only the reported rates change.
    if (num != st->num || den != st->den) {
        // The in-place move first; where a channel's filter cannot serve the
        // ratio, every channel steps to a filter made for it.
        bool in_place = true;
        for (spx_uint32_t c = 0; c < st->channels && in_place; ++c) {
            in_place = zu_stream_set_ratio(st->streams[c], num, den, 0) == ZU_STREAM_OK;
        }
        if (!in_place) {
            // Starts again at channel 0, including channels that already moved in place, so that
            // all of them end on the same kind of filter and keep equal counts.
            for (spx_uint32_t c = 0; c < st->channels; ++c) {
                const int32_t rc = zu_stream_set_rates(st->streams[c], pair.in, pair.out);
                if (rc != ZU_STREAM_OK) {
                    return from_stream(rc);
                }
            }
        }
        st->num = num;
        st->den = den;
        st->rates = pair;
    }
    st->in_rate = in_rate;
    st->out_rate = out_rate;
    return RESAMPLER_ERR_SUCCESS;
}

void speex_resampler_get_ratio(SpeexResamplerState *st, spx_uint32_t *ratio_num, spx_uint32_t *ratio_den)
{
    if (st != nullptr) {
        *ratio_num = st->num;
        *ratio_den = st->den;
    }
}

// A quality on another preset makes new filters: the channels start afresh.
int speex_resampler_set_quality(SpeexResamplerState *st, int quality)
{
    if (st == nullptr) {
        return RESAMPLER_ERR_BAD_STATE;
    }
    if (quality < 0 || quality > kMaxQuality) {
        return RESAMPLER_ERR_INVALID_ARG;
    }
    const int old = st->quality;
    // Set before the rebuild because make_streams picks the preset from it.
    st->quality = quality;
    // Going from 6 to 8, for instance, stays on the medium preset, so the streams and the signal
    // they hold carry on without a break.
    if (preset_for(old) == preset_for(quality)) {
        return RESAMPLER_ERR_SUCCESS;
    }
    free_streams(st);
    int rc = make_streams(st);
    if (rc != RESAMPLER_ERR_SUCCESS) {
        // Goes back to the old quality with new streams. The caller gets the first error if that
        // works, or the second one if it does not.
        st->quality = old;
        const int back = make_streams(st);
        rc = back == RESAMPLER_ERR_SUCCESS ? rc : back;
    }
    // The streams are new and empty, so skip_zeros may switch the mode again.
    st->started = false;
    return rc;
}

void speex_resampler_get_quality(SpeexResamplerState *st, int *quality)
{
    if (st != nullptr) {
        *quality = st->quality;
    }
}

void speex_resampler_set_input_stride(SpeexResamplerState *st, spx_uint32_t stride)
{
    if (st != nullptr) {
        // Counted in samples and used by the single-channel calls from the next one on; the
        // interleaved calls put the channel count in its place while they run.
        st->in_stride = stride;
    }
}

void speex_resampler_get_input_stride(SpeexResamplerState *st, spx_uint32_t *stride)
{
    if (st != nullptr) {
        *stride = st->in_stride;
    }
}

void speex_resampler_set_output_stride(SpeexResamplerState *st, spx_uint32_t stride)
{
    if (st != nullptr) {
        st->out_stride = stride;
    }
}

void speex_resampler_get_output_stride(SpeexResamplerState *st, spx_uint32_t *stride)
{
    if (st != nullptr) {
        *stride = st->out_stride;
    }
}

// The filter's delay (the same for every channel), rounded to whole samples.
int speex_resampler_get_output_latency(SpeexResamplerState *st)
{
    if (st == nullptr) {
        return 0;
    }
    int64_t num = 0;
    int64_t den = 1;
    zu_stream_delay(st->streams[0], &num, &den, nullptr);
    // Adds half before dividing, in integers: a delay of 7/2 gives (14 + 2) / 4 = 4, and 7/3 gives
    // (14 + 3) / 6 = 2.
    return static_cast<int>((2 * num + den) / (2 * den));
}

int speex_resampler_get_input_latency(SpeexResamplerState *st)
{
    if (st == nullptr) {
        return 0;
    }
    // The delay stays an exact fraction until the single rounding at the end. A delay of 10 output
    // samples at 160 : 147 is 1600/147 input samples, and (3200 + 147) / 294 gives 11.
    int64_t num = 0;
    int64_t den = 1;
    zu_stream_delay(st->streams[0], &num, &den, nullptr);
    // Output samples times in / out.
    const int64_t n = num * st->rates.in;
    const int64_t d = den * st->rates.out;
    return static_cast<int>((2 * n + d) / (2 * d));
}

// Aligned mode from the start: made anew while nothing has gone through.
int speex_resampler_skip_zeros(SpeexResamplerState *st)
{
    if (st == nullptr) {
        return RESAMPLER_ERR_BAD_STATE;
    }
    // Changing mode means new streams, which would lose the signal held in the old ones, so once
    // samples have moved this does nothing and still reports success.
    if (st->mode == ZU_STREAM_ALIGNED || st->started) {
        return RESAMPLER_ERR_SUCCESS;
    }
    free_streams(st);
    // Must come before make_streams, which reads the mode from the state; a failure puts latency
    // mode back and rebuilds for it.
    st->mode = ZU_STREAM_ALIGNED;
    int rc = make_streams(st);
    if (rc != RESAMPLER_ERR_SUCCESS) {
        st->mode = ZU_STREAM_LATENCY;
        const int back = make_streams(st);
        rc = back == RESAMPLER_ERR_SUCCESS ? rc : back;
    }
    return rc;
}

int speex_resampler_reset_mem(SpeexResamplerState *st)
{
    if (st == nullptr) {
        return RESAMPLER_ERR_BAD_STATE;
    }
    for (spx_uint32_t c = 0; c < st->channels; ++c) {
        // The streams are kept, with their rates and preset. The mode stays as well: a state
        // switched by skip_zeros remains aligned after a reset.
        zu_stream_reset(st->streams[c]);
    }
    st->started = false;
    return RESAMPLER_ERR_SUCCESS;
}

const char *speex_resampler_strerror(int err)
{
    switch (err) {
    case RESAMPLER_ERR_SUCCESS: return "Success.";
    case RESAMPLER_ERR_ALLOC_FAILED: return "Memory allocation failed.";
    case RESAMPLER_ERR_BAD_STATE: return "Bad resampler state.";
    case RESAMPLER_ERR_INVALID_ARG: return "Invalid argument.";
    case RESAMPLER_ERR_PTR_OVERLAP: return "Input and output buffers overlap.";
    default: return "Unknown error. Bad error code or strange version mismatch.";
    }
}
