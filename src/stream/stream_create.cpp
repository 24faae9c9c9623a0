// A stream's life: the config record, validation, create with its buffers,
// reset and free.
#include <cstring>

#include "bl_engine.h"
#include "stream_record.h"
#include "zu_limits.h"
#include "zu_platform.h"

namespace zu::stream {

namespace {

bool known(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Each check guards the ones after it: the pointer before any read, the size before the other
// fields, and the quality before the channel and rate limits that depend on it. The first failure
// decides the code returned.
int32_t check_config(const zu_stream_config *c)
{
    if (c == nullptr) {
        return ZU_STREAM_E_NULL;
    }
    if (c->size != sizeof(zu_stream_config)) {
        return ZU_STREAM_E_CONFIG;
    }
    if (!known(c->format, ZU_STREAM_S16, ZU_STREAM_F32)) {
        return ZU_STREAM_E_FORMAT;
    }
    if (!known(c->mode, ZU_STREAM_LATENCY, ZU_STREAM_ALIGNED)) {
        return ZU_STREAM_E_MODE;
    }
    if (!known(c->quality, ZU_STREAM_QUALITY_EXACT, ZU_STREAM_QUALITY_VERY_HIGH)) {
        return ZU_STREAM_E_QUALITY;
    }
    const bool exact = c->quality == ZU_STREAM_QUALITY_EXACT;
    if (!known(c->channels, 1, exact ? ZU_LINEAR_MAX_CHANNELS : zu::bl::kMaxChannels)) {
        return ZU_STREAM_E_CHANNELS;
    }
    if (!rate_ok(c->quality, c->in_rate) || !rate_ok(c->quality, c->out_rate)) {
        return ZU_STREAM_E_RATE;
    }
    return ZU_STREAM_OK;
}

// Frames times channels is multiplied in 32 bits and passed as the element count, so the product
// must fit uint32_t. Null means the allocation failed.
void *alloc_zeroed(int32_t frames, int32_t channels, int32_t bytes)
{
    return ZU_CALLOC(RES_MODULE_ID, static_cast<uint32_t>(frames) * static_cast<uint32_t>(channels),
                     static_cast<uint32_t>(bytes));
}

// Sized by s, the new stream, so its channels and engine_bytes must be set before the call.
void *copy_of(const void *from, int32_t frames, const zu_stream &s)
{
    void *to = alloc_zeroed(frames, s.channels, s.engine_bytes);
    if (to != nullptr) {
        std::memcpy(to, from,
                    static_cast<size_t>(frames) * static_cast<size_t>(s.channels) *
                        static_cast<size_t>(s.engine_bytes));
    }
    return to;
}

// Also takes a half-built stream: ops may still be null, and buffers never allocated are skipped.
// The record goes last because both earlier steps read it.
void release(zu_stream *s)
{
    if (s->ops != nullptr) {
        s->ops->destroy(*s);
    }
    free_buffers(*s);
    ZU_FREE(RES_MODULE_ID, s);
}

}  // namespace

// Both ends of each range are accepted.
bool rate_ok(int32_t quality, int32_t rate)
{
    return quality == ZU_STREAM_QUALITY_EXACT ? known(rate, 1, ZU_LINEAR_MAX_RATE)
                                              : known(rate, zu::bl::kMinRate, zu::bl::kMaxRate);
}

int32_t block_bound(const zu_stream &s)
{
    // The engine's reach in input frames, turned into output frames and rounded up, plus one. A
    // reach of 34 with unit_in 2 and unit_out 1 gives (34 + 1) / 2 + 1 = 18.
    const int64_t history = (int64_t{s.ops->reach(s)} * s.unit_out + s.unit_in - 1) / s.unit_in + 1;
    // A negative bound from the engine counts as 0. The cap at half of INT32_MAX lets
    // alloc_buffers add an eighth without overflow.
    return static_cast<int32_t>(min_of<int64_t>(max_of(s.ops->bound(s, s.block), 0) + history, INT32_MAX / 2));
}

// At most one block: the hand-over primes the new engine in one call.
int32_t recent_frames(const zu_stream &s)
{
    // A reach of 1, as the linear engine has, asks for 4 frames before the limits apply.
    return clamp_to(2 * s.ops->reach(s) + 2, kPrerollFrames, kBlockFrames);
}

// A steep fall may make nothing of a whole block: the FIFO then holds
// only the slack.
bool alloc_buffers(zu_stream &s)
{
    const int32_t bound = block_bound(s);
    s.stage = alloc_zeroed(kBlockFrames, s.channels, s.engine_bytes);
    s.recent_cap = recent_frames(s);
    s.recent = alloc_zeroed(s.recent_cap, s.channels, s.engine_bytes);
    // An eighth more, so that an in-place ratio move (up to +10.1%), which
    // may not allocate, still finds room for its history at a steep fall,
    // where the block's own output is too small to shrink.
    s.fifo_cap = bound + bound / 8 + kFifoSlack;
    s.fifo = alloc_zeroed(s.fifo_cap, s.channels, s.engine_bytes);
    // On failure the buffers already obtained stay in the record, for the caller to release.
    return s.stage != nullptr && s.recent != nullptr && s.fifo != nullptr;
}

void free_buffers(zu_stream &s)
{
    if (s.stage != nullptr) {
        ZU_FREE(RES_MODULE_ID, s.stage);
    }
    if (s.recent != nullptr) {
        ZU_FREE(RES_MODULE_ID, s.recent);
    }
    if (s.fifo != nullptr) {
        ZU_FREE(RES_MODULE_ID, s.fifo);
    }
    // Cleared so that a second call frees nothing twice.
    s.stage = nullptr;
    s.recent = nullptr;
    s.fifo = nullptr;
}

// Needs the engine, its units and the recent buffer in place, so it runs after make_engine and
// alloc_buffers. Staged input and queued output are dropped by zeroing their counts; only the
// recent frames are cleared.
void start_segment(zu_stream &s)
{
    s.staged = 0;
    s.fifo_pos = 0;
    s.fifo_len = 0;
    s.in_frames = 0;
    s.out_floor = 0;
    s.out_rem = 0;
    // The segment counts on from what was already emitted, so a caller wanting a start at zero
    // must clear emitted first.
    s.out_base = s.emitted;
    s.carry_num = 0;
    s.carry_den = 1;
    s.to_drop = 0;
    int64_t num = 0;
    int64_t den = 1;
    s.ops->lag(s, &num, &den);
    if (s.config.mode == ZU_STREAM_ALIGNED) {
        // A lag of 67/2 output frames gives (134 + 2) / 4 = 34 frames to drop.
        s.to_drop = (2 * num + den) / (2 * den);  // to nearest, halves up
    }
    s.target = 0;
    s.silence = 0;
    s.draining = 0;
    s.fed = 0;
    s.made = 0;
    s.ramp_len = 0;
    // The lag in output frames, times in over out, becomes input frames and keeps its fraction,
    // unlike to_drop.
    s.tau0 = lag_out(s) * static_cast<double>(s.unit_in) / static_cast<double>(s.unit_out);
    std::memset(s.recent, 0,
                static_cast<size_t>(s.recent_cap) * static_cast<size_t>(s.channels) *
                    static_cast<size_t>(s.engine_bytes));
}

double lag_out(const zu_stream &s)
{
    int64_t num = 0;
    int64_t den = 1;
    s.ops->lag(s, &num, &den);
    return static_cast<double>(num) / static_cast<double>(den);
}

}  // namespace zu::stream

using namespace zu::stream;

extern "C" {

// Channels stay 0, which check_config refuses, so the caller must still fill them in.
void zu_stream_config_init(zu_stream_config *config)
{
    if (config == nullptr) {
        return;
    }
    std::memset(config, 0, sizeof *config);
    config->size = sizeof *config;
}

zu_stream *zu_stream_create(const zu_stream_config *config, int32_t *error)
{
    int32_t err = check_config(config);
    zu_stream *s = nullptr;
    if (err == ZU_STREAM_OK) {
        // Zeroed memory leaves ops and the buffer pointers null, which release relies on if
        // make_engine or alloc_buffers fails.
        s = static_cast<zu_stream *>(ZU_CALLOC(RES_MODULE_ID, 1, sizeof(zu_stream)));
        if (s == nullptr) {
            err = ZU_STREAM_E_NOMEM;
        }
    }
    if (s != nullptr) {
        s->config = *config;
        s->channels = config->channels;
        err = make_engine(*s, config->in_rate, config->out_rate, 0, 0);
        if (err == ZU_STREAM_OK && !alloc_buffers(*s)) {
            err = ZU_STREAM_E_NOMEM;
        }
        if (err != ZU_STREAM_OK) {
            release(s);
            s = nullptr;
        } else {
            start_segment(*s);
        }
    }
    // Written on success too, with ZU_STREAM_OK.
    if (error != nullptr) {
        *error = err;
    }
    return s;
}

void zu_stream_free(zu_stream *stream)
{
    if (stream != nullptr) {
        release(stream);
    }
}

zu_stream *zu_stream_clone(const zu_stream *stream, int32_t *error)
{
    int32_t err = stream == nullptr ? ZU_STREAM_E_NULL : ZU_STREAM_OK;
    zu_stream *s = nullptr;
    if (err == ZU_STREAM_OK) {
        // Needs no zeroing, since the whole record is overwritten next.
        s = static_cast<zu_stream *>(ZU_MALLOC(RES_MODULE_ID, sizeof(zu_stream)));
        err = s == nullptr ? ZU_STREAM_E_NOMEM : ZU_STREAM_OK;
    }
    if (s != nullptr) {
        *s = *stream;
        // The record copy brought over the source's pointers. They are cleared before anything can
        // fail, or release would free memory the source still owns.
        s->handle = nullptr;
        s->linear = nullptr;
        s->bl = nullptr;
        s->poly_room = nullptr;
        s->stage = s->recent = s->fifo = nullptr;
        bool ok = stream->ops->copy(*stream, *s);
        // Each copy is tried only if the one before succeeded, so a null fifo at the end stands
        // for a failure at any step, the engine's included.
        s->stage = ok ? copy_of(stream->stage, kBlockFrames, *s) : nullptr;
        s->recent = s->stage != nullptr ? copy_of(stream->recent, s->recent_cap, *s) : nullptr;
        s->fifo = s->recent != nullptr ? copy_of(stream->fifo, s->fifo_cap, *s) : nullptr;
        if (s->fifo == nullptr) {
            release(s);
            s = nullptr;
            err = ZU_STREAM_E_NOMEM;
        }
    }
    if (error != nullptr) {
        *error = err;
    }
    return s;
}

int32_t zu_stream_reset(zu_stream *stream)
{
    if (stream == nullptr) {
        return ZU_STREAM_E_NULL;
    }
    stream->ops->reset(*stream);
    // Must come before start_segment, which takes out_base from it.
    stream->emitted = 0;
    start_segment(*stream);
    return ZU_STREAM_OK;
}

}  // extern "C"
