// src_process for every converter: the checks libsamplerate makes, then the
// band-limited presets through the stream layer (aligned mode, so the output
// starts with no leading delay) or the zero-order hold and linear loops.
#include <climits>
#include <cmath>
#include <cstring>

#include "src_state.h"

namespace zu::compat {

namespace {

// The presets behind the three sinc converters: each at least as wide and as
// clean as the converter it stands for (see the README).
int32_t preset_for(int converter)
{
    // The zero-order hold and linear converters never get here, since src_run sends them to
    // src_run_simple; the default case serves the remaining sinc converter.
    switch (converter) {
    case SRC_SINC_BEST_QUALITY: return ZU_STREAM_QUALITY_VERY_HIGH;
    case SRC_SINC_MEDIUM_QUALITY: return ZU_STREAM_QUALITY_HIGH;
    default: return ZU_STREAM_QUALITY_MEDIUM;
    }
}

int error_from_stream(int32_t code)
{
    // An unsupported ratio reads as a bad one because src_move_ratio has by then already tried
    // zu_stream_set_rates as its fallback. Codes without a counterpart here become kSrcBadState.
    switch (code) {
    case ZU_STREAM_OK: return kSrcOk;
    case ZU_STREAM_E_NOMEM: return kSrcNoMemory;
    case ZU_STREAM_E_RATE:
    case ZU_STREAM_E_UNSUPPORTED: return kSrcBadRatio;
    case ZU_STREAM_E_CHANNELS: return kSrcBadChannels;
    default: return kSrcBadState;
    }
}

int32_t open_stream(SRC_STATE *s, double ratio)
{
    // The stream is configured with a pair of rates, so a ratio for which no pair is found is
    // refused before anything is created.
    RatePair pair{};
    if (!rates_for_ratio(ratio, &pair)) {
        return ZU_STREAM_E_RATE;
    }
    zu_stream_config config;
    zu_stream_config_init(&config);
    config.in_rate = pair.in;
    config.out_rate = pair.out;
    config.channels = s->channels;
    config.format = ZU_STREAM_F32;
    config.mode = ZU_STREAM_ALIGNED;
    config.quality = preset_for(s->converter);
    int32_t rc = ZU_STREAM_OK;
    s->stream = zu_stream_create(&config, &rc);
    // The pair is recorded only for a stream that exists, because src_move_ratio compares against
    // it. After a failure s->stream is null, so the next call tries to open one again.
    if (s->stream != nullptr) {
        s->rates = pair;
    }
    return rc;
}

// The caller counts in long, the stream in int32_t. A negative count becomes 0, and one of
// 3000000000, where long can hold it, becomes 2147483647.
int32_t clamp_count(long n) { return n <= 0 ? 0 : n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }

// Floats straight in; out through the stage, so that the stream's scratch
// never lands in the caller's buffer past the frames it is given.
int32_t feed(SRC_STATE *s, const float *in, int32_t frames, float *out, int32_t capacity, int32_t *used,
             int32_t *written)
{
    const int ch = s->channels;
    int32_t taken = 0;
    int32_t made = 0;
    for (;;) {
        // Each round moves at most one stage each way: 2500 frames, if taken whole, go in as 1024,
        // 1024 and 452. With the output full, room is 0 but input is still offered, so the stream
        // may take what it can hold.
        const int32_t n = frames - taken < kSrcStage ? frames - taken : kSrcStage;
        const int32_t room = capacity - made < kSrcStage ? capacity - made : kSrcStage;
        const float *src = in + static_cast<long>(taken) * ch;
        int32_t u = 0;
        int32_t w = 0;
        const int32_t rc = zu_stream_process(s->stream, src, n, &u, s->stage_out, room, &w);
        // Leaves *used and *written unset, so the caller must not read them after an error;
        // run_bandlimited returns at once, with the counts src_run zeroed.
        if (rc != ZU_STREAM_OK) {
            return rc;
        }
        std::memcpy(out + static_cast<long>(made) * ch, s->stage_out, static_cast<size_t>(w) * ch * sizeof(float));
        taken += u;
        made += w;
        // Taking input without giving output, or the reverse, is still progress; only a round that
        // does neither ends the loop.
        if (u == 0 && w == 0) {
            break;
        }
    }
    *used = taken;
    *written = made;
    return ZU_STREAM_OK;
}

// The tail into out, at most want frames; *finished once the stream has no more.
int32_t drain(SRC_STATE *s, float *out, int32_t want, int32_t *written, bool *finished)
{
    int32_t made = 0;
    *finished = false;
    while (made < want) {
        const int32_t room = want - made < kSrcStage ? want - made : kSrcStage;
        int32_t w = 0;
        const int32_t rc = zu_stream_drain(s->stream, s->stage_out, room, &w);
        if (rc != ZU_STREAM_OK) {
            return rc;
        }
        std::memcpy(out + static_cast<long>(made) * s->channels, s->stage_out,
                    static_cast<size_t>(w) * s->channels * sizeof(float));
        made += w;
        // A short answer marks the end of the tail. If the tail fills the room exactly, *finished
        // stays false and a later drain that gets 0 frames reports it.
        if (w < room) {
            *finished = true;
            break;
        }
    }
    *written = made;
    return ZU_STREAM_OK;
}

// After the last input, the drain hands out the tail, no more in all than
// libsamplerate's count: floor of the input frames times their ratios.
int run_bandlimited(SRC_STATE *s, SRC_DATA *d, double ratio)
{
    // Calls after the end succeed and report 0 frames both ways.
    if (s->done) {
        return kSrcOk;
    }
    if (s->stream == nullptr) {
        const int32_t rc = open_stream(s, ratio);
        if (rc != ZU_STREAM_OK) {
            return error_from_stream(rc);
        }
    } else if (!s->draining && ratio != s->last_ratio) {
        // The ramp spans this call's output capacity. Once draining has begun the stream's ratio
        // stays put, since no further input will be taken.
        const int32_t rc = src_move_ratio(s, ratio, clamp_count(d->output_frames));
        if (rc != ZU_STREAM_OK) {
            return error_from_stream(rc);
        }
    }
    const int32_t in_frames = clamp_count(d->input_frames);
    const int32_t capacity = clamp_count(d->output_frames);
    int32_t used = 0;
    int32_t written = 0;
    if (!s->draining) {
        const int32_t rc = feed(s, d->data_in, in_frames, d->data_out, capacity, &used, &written);
        if (rc != ZU_STREAM_OK) {
            return error_from_stream(rc);
        }
        // Input is counted at the ratio of the call that took it, so a varying ratio adds up: 1000
        // frames at 2.0 and 1000 at 0.5 owe 2000 + 500 = 2500.
        s->owed += static_cast<double>(used) * ratio;
        s->produced += written;
        // The drain waits until the final block is taken whole. If a full output left some of it
        // over, the caller must pass the rest again with end_of_input still set.
        s->draining = d->end_of_input != 0 && used == in_frames;
    }
    if (s->draining && written < capacity) {
        // The small addition absorbs rounding in the running sum: a total meant to be 480 but held
        // as 479.9999999 would otherwise give 479 and lose a frame.
        const auto limit = static_cast<long long>(std::floor(s->owed + 1e-6));
        const long long left = limit - s->produced;
        // When feed has already reached or passed the limit, left is 0 or negative, the drain is
        // skipped and the state is done. Otherwise the smaller of the two bounds holds.
        const int32_t room = static_cast<int32_t>(left < capacity - written ? left : capacity - written);
        int32_t tail = 0;
        bool finished = false;
        if (room > 0) {
            const int32_t rc = drain(s, d->data_out + static_cast<long>(written) * s->channels, room, &tail,
                                     &finished);
            if (rc != ZU_STREAM_OK) {
                return error_from_stream(rc);
            }
        }
        written += tail;
        s->produced += tail;
        // If only the caller's buffer ran out, neither condition holds and the next call goes on
        // draining.
        s->done = finished || s->produced >= limit;
    }
    d->input_frames_used = used;
    d->output_frames_gen = written;
    return kSrcOk;
}

bool overlaps(const SRC_DATA *d, int channels)
{
    // An empty side cannot overlap, and its pointer may be null, so this comes before the pointer
    // arithmetic.
    if (d->input_frames <= 0 || d->output_frames <= 0) {
        return false;
    }
    const auto *in_begin = d->data_in;
    const auto *in_end = d->data_in + d->input_frames * channels;
    const auto *out_begin = d->data_out;
    const auto *out_end = d->data_out + d->output_frames * channels;
    // The ranges are half-open, so buffers that merely touch pass: for 100 stereo input frames,
    // data_out may be data_in + 200 but not data_in + 199.
    return in_begin < out_end && out_begin < in_end;
}

}  // namespace

int32_t src_move_ratio(SRC_STATE *s, double ratio, int32_t ramp_frames)
{
    RatePair pair{};
    if (!rates_for_ratio(ratio, &pair)) {
        return ZU_STREAM_E_RATE;
    }
    // A ratio that gives the pair already in use leaves the stream undisturbed.
    if (pair.in == s->rates.in && pair.out == s->rates.out) {
        return ZU_STREAM_OK;
    }
    // The stream moves the ratio in place, ramped, where its filter serves
    // the new one; otherwise the ratio steps to a filter made for it.
    int32_t rc = zu_stream_set_ratio(s->stream, pair.in, pair.out, ramp_frames);
    if (rc == ZU_STREAM_E_UNSUPPORTED) {
        rc = zu_stream_set_rates(s->stream, pair.in, pair.out);
    }
    // A refused move is not recorded, so a later call with the same ratio tries it again.
    if (rc == ZU_STREAM_OK) {
        s->rates = pair;
    }
    return rc;
}

bool src_is_simple(int converter) { return converter == SRC_ZERO_ORDER_HOLD || converter == SRC_LINEAR; }

int src_run(SRC_STATE *s, SRC_DATA *d)
{
    // Cleared ahead of the checks, so that a refused call reports nothing taken and nothing made.
    d->input_frames_used = 0;
    d->output_frames_gen = 0;
    if ((d->data_in == nullptr && d->input_frames > 0) || (d->data_out == nullptr && d->output_frames > 0)) {
        return kSrcBadDataPtr;
    }
    if (src_is_valid_ratio(d->src_ratio) == 0) {
        return kSrcBadRatio;
    }
    // This looks at the whole capacity given, not at the frames that would really be written.
    if (overlaps(d, s->channels)) {
        return kSrcDataOverlap;
    }
    const double ratio = d->src_ratio;
    int rc = kSrcOk;
    if (src_is_simple(s->converter)) {
        src_run_simple(s, d, ratio);
    } else {
        rc = run_bandlimited(s, d, ratio);
    }
    if (rc == kSrcOk) {
        // Set only after the converter has run, since both paths compare the new ratio with the
        // previous one to decide whether to move. A failed call keeps the old value.
        s->last_ratio = ratio;
    }
    return rc;
}

}  // namespace zu::compat

int src_process(SRC_STATE *state, SRC_DATA *data)
{
    if (state == nullptr) {
        return zu::compat::kSrcBadState;
    }
    if (data == nullptr) {
        return state->error = zu::compat::kSrcBadData;
    }
    // A state made for the callback form gets its input through src_callback_read only.
    if (state->callback != nullptr) {
        return state->error = zu::compat::kSrcBadMode;
    }
    return state->error = zu::compat::src_run(state, data);
}

int src_simple(SRC_DATA *data, int converter_type, int channels)
{
    int error = zu::compat::kSrcOk;
    // Creating the state first means a bad converter or channel count is reported ahead of a null
    // data pointer.
    SRC_STATE *state = src_new(converter_type, channels, &error);
    if (state == nullptr) {
        return error;
    }
    if (data == nullptr) {
        src_delete(state);
        return zu::compat::kSrcBadData;
    }
    // This is written into the caller's own record. There is just one call, so output beyond
    // output_frames is not delivered.
    data->end_of_input = 1;
    error = src_process(state, data);
    src_delete(state);
    return error;
}

long src_callback_read(SRC_STATE *state, double src_ratio, long frames, float *data)
{
    if (state == nullptr || frames <= 0) {
        return 0;
    }
    if (state->callback == nullptr) {
        state->error = zu::compat::kSrcBadMode;
        return 0;
    }
    if (data == nullptr) {
        state->error = zu::compat::kSrcBadDataPtr;
        return 0;
    }
    long got = 0;
    while (got < frames) {
        // The callback is asked again only when its last block is used up; what a read leaves over
        // waits in cb_in and cb_left for the next one. After the end it is not asked again.
        if (state->cb_left == 0 && !state->cb_ended) {
            float *in = nullptr;
            const long n = state->callback(state->cb_data, &in);
            if (n <= 0 || in == nullptr) {
                state->cb_ended = true;
            } else {
                state->cb_in = in;
                state->cb_left = n;
            }
        }
        SRC_DATA d{};
        d.data_in = state->cb_in;
        d.input_frames = state->cb_left;
        d.data_out = data + got * state->channels;
        d.output_frames = frames - got;
        // cb_ended is set only while cb_left is 0, so the end is announced with an empty block.
        d.end_of_input = state->cb_ended ? 1 : 0;
        // The first successful round stores this ratio as last_ratio, so a change ramps once, over
        // the whole of frames, and later rounds run at a constant ratio.
        d.src_ratio = src_ratio;
        const int rc = zu::compat::src_run(state, &d);
        // Frames made in earlier rounds are still returned; the error is left in the state.
        if (rc != zu::compat::kSrcOk) {
            state->error = rc;
            break;
        }
        state->cb_in += d.input_frames_used * state->channels;
        state->cb_left -= d.input_frames_used;
        got += d.output_frames_gen;
        // A round that took input but made no output goes on to ask for more, unless the callback
        // has ended.
        if (d.output_frames_gen == 0 && (state->cb_ended || d.input_frames_used == 0)) {
            break;
        }
    }
    return got;
}
