// A stream's life: the config record, validation, create with its buffers,
// reset and free.
#include <cstring>

#include "bl_engine.h"
#include "stream_record.h"
#include "zu_limits.h"
#include "zu_platform.h"

namespace zu::stream {

namespace {

// Both ends are inclusive, so a range whose lower end is 1 refuses 0 and negative values.
bool known(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The first check that fails decides the error, so a config with several bad fields reports just
// the earliest one tested here.
int32_t check_config(const zu_stream_config *c)
{
    if (c == nullptr) {
        return ZU_STREAM_E_NULL;
    }
    // The size must match exactly and is tested before the fields after it are relied on;
    // zu_stream_config_init fills it in.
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
    // The channel and rate limits depend on the quality, which is why it is validated first.
    if (!known(c->channels, 1, exact ? ZU_LINEAR_MAX_CHANNELS : zu::bl::kMaxChannels)) {
        return ZU_STREAM_E_CHANNELS;
    }
    if (!rate_ok(c->quality, c->in_rate) || !rate_ok(c->quality, c->out_rate)) {
        return ZU_STREAM_E_RATE;
    }
    return ZU_STREAM_OK;
}

void *alloc_zeroed(int32_t frames, int32_t channels, int32_t bytes)
{
    return ZU_CALLOC(RES_MODULE_ID, static_cast<uint32_t>(frames) * static_cast<uint32_t>(channels),
                     static_cast<uint32_t>(bytes));
}

void release(zu_stream *s)
{
    // ops stays null in the zeroed record until an engine attaches, so a stream whose engine
    // creation failed can be released too.
    if (s->ops != nullptr) {
        s->ops->destroy(*s);
    }
    free_buffers(*s);
    ZU_FREE(RES_MODULE_ID, s);
}

}  // namespace

bool rate_ok(int32_t quality, int32_t rate)
{
    return quality == ZU_STREAM_QUALITY_EXACT ? known(rate, 1, ZU_LINEAR_MAX_RATE)
                                              : known(rate, zu::bl::kMinRate, zu::bl::kMaxRate);
}

// Needs an attached engine with s.block set, since the FIFO is sized from that engine's bound. On
// false, buffers already obtained stay in the record for free_buffers to release.
bool alloc_buffers(zu_stream &s)
{
    const int32_t bound = s.ops->bound(s, s.block);
    if (bound <= 0) {
        return false;
    }
    s.stage = alloc_zeroed(kBlockFrames, s.channels, s.engine_bytes);
    s.recent = alloc_zeroed(kPrerollFrames, s.channels, s.engine_bytes);
    // Room for the largest output of one block plus slack, so can_run still accepts a full block
    // while up to kFifoSlack frames wait.
    s.fifo_cap = bound + kFifoSlack;
    s.fifo = alloc_zeroed(s.fifo_cap, s.channels, s.engine_bytes);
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
    s.stage = nullptr;
    s.recent = nullptr;
    s.fifo = nullptr;
}

// Restarts the counters and the delay to drop, but leaves the engine's own history alone. It needs
// the engine and the buffers in place, and emitted already holding its starting value, because
// out_base is taken from it.
void start_segment(zu_stream &s)
{
    s.staged = 0;
    s.fifo_pos = 0;
    s.fifo_len = 0;
    s.in_frames = 0;
    s.out_floor = 0;
    s.out_rem = 0;
    s.out_base = s.emitted;
    s.to_drop = 0;
    // The band-limited engine aligns by itself.
    const bool engine_aligns = s.bl != nullptr && s.config.mode == ZU_STREAM_ALIGNED;
    if (s.config.mode == ZU_STREAM_ALIGNED && s.bl == nullptr) {
        int64_t num = 0;
        int64_t den = 1;
        s.ops->delay(s, &num, &den);
        // With num = 7 and den = 2 (3.5 frames) this gives 16 / 4 = 4 frames to drop.
        s.to_drop = (2 * num + den) / (2 * den);  // to nearest, halves up
    }
    s.drop_total = s.to_drop;
    s.target = 0;
    s.silence = 0;
    s.draining = 0;
    s.fed = 0;
    s.made = 0;
    // The delay is in output frames; times in / out it becomes input frames: 3.5 at 24000 to 48000
    // gives 1.75.
    s.tau0 = engine_aligns ? 0.0 : delay_out(s) * s.eng_in / s.eng_out;
    std::memset(s.recent, 0,
                static_cast<size_t>(kPrerollFrames) * static_cast<size_t>(s.channels) *
                    static_cast<size_t>(s.engine_bytes));
}

double delay_out(const zu_stream &s)
{
    int64_t num = 0;
    int64_t den = 1;
    s.ops->delay(s, &num, &den);
    return static_cast<double>(num) / static_cast<double>(den);
}

}  // namespace zu::stream

using namespace zu::stream;

extern "C" {

void zu_stream_config_init(zu_stream_config *config)
{
    if (config == nullptr) {
        return;
    }
    // Zero channels fail check_config, so the caller has to fill in the record before create
    // accepts it.
    std::memset(config, 0, sizeof *config);
    config->size = sizeof *config;
}

zu_stream *zu_stream_create(const zu_stream_config *config, int32_t *error)
{
    int32_t err = check_config(config);
    zu_stream *s = nullptr;
    if (err == ZU_STREAM_OK) {
        s = static_cast<zu_stream *>(ZU_CALLOC(RES_MODULE_ID, 1, sizeof(zu_stream)));
        if (s == nullptr) {
            err = ZU_STREAM_E_NOMEM;
        }
    }
    if (s != nullptr) {
        // Both engine makers read these fields, so they are set before either runs.
        s->config = *config;
        s->channels = config->channels;
        s->eng_in = config->in_rate;
        s->eng_out = config->out_rate;
        const bool exact = config->quality == ZU_STREAM_QUALITY_EXACT;
        if (exact ? !make_exact_engine(*s) : !make_bandlimited_engine(*s)) {
            // The band-limited engine refuses what it cannot serve.
            err = exact ? ZU_STREAM_E_NOMEM : ZU_STREAM_E_UNSUPPORTED;
        } else if (!alloc_buffers(*s)) {
            err = ZU_STREAM_E_NOMEM;
        }
        if (err != ZU_STREAM_OK) {
            release(s);
            s = nullptr;
        } else {
            start_segment(*s);
        }
    }
    // Written on success as well, with ZU_STREAM_OK.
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

int32_t zu_stream_reset(zu_stream *stream)
{
    if (stream == nullptr) {
        return ZU_STREAM_E_NULL;
    }
    stream->ops->reset(*stream);
    // Cleared before start_segment, which copies it into out_base; otherwise aligned output would
    // be counted on from the old position.
    stream->emitted = 0;
    start_segment(*stream);
    return ZU_STREAM_OK;
}

}  // extern "C"
