// The band-limited engine behind the stream (the presets other than exact).
// It takes any capacity and keeps its own time, aligned mode included, so
// the layer only converts samples, counts time and feeds silence to drain.
#include <cstring>

#include "bl_engine.h"
#include "stream_record.h"

namespace zu::stream {

namespace {

int32_t bound(const zu_stream &s, int32_t frames) { return bl::max_output(s.bl, frames); }

void reset(zu_stream &s) { bl::reset(s.bl); }

void destroy(zu_stream &s)
{
    bl::destroy(s.bl);
    s.bl = nullptr;
}

// Latency mode lags by latency_frames input frames: out / in of them in
// output frames.
void delay(const zu_stream &s, int64_t *num, int64_t *den)
{
    *num = int64_t{bl::latency_frames(s.bl)} * s.eng_out;
    *den = s.eng_in;
}

size_t frame_bytes(const zu_stream &s)
{
    return static_cast<size_t>(s.channels) * static_cast<size_t>(s.engine_bytes);
}

// Input into the engine (output room 0), at most kBlockFrames frames, in
// the caller's format: the engine converts the frames it takes, once.
int32_t feed(zu_stream &s, const void *in, int32_t frames)
{
    int32_t used = 0;
    int32_t written = 0;
    bl::process(s.bl, in, frames, s.stage, 0, &used, &written);
    used = clamp_to(used, 0, frames);
    s.fed += used;
    return used;
}

// Output the engine has ready, at most room frames.
int32_t pull(zu_stream &s, void *out, int32_t room)
{
    int32_t used = 0;
    int32_t written = 0;
    bl::process(s.bl, s.stage, 0, out, room, &used, &written);
    written = clamp_to(written, 0, room);
    s.made += written;
    s.emitted += written;
    return written;
}

// What the engine has ready goes into the FIFO (as far as it holds), so
// that handing over to a new engine loses none of it, however much of it
// the caller had already taken.
void keep_made_output(zu_stream &s)
{
    const size_t fb = frame_bytes(s);
    auto *fifo = static_cast<unsigned char *>(s.fifo);
    if (s.fifo_pos > 0) {
        std::memmove(fifo, fifo + static_cast<size_t>(s.fifo_pos) * fb, static_cast<size_t>(s.fifo_len) * fb);
        s.fifo_pos = 0;
    }
    int32_t used = 0;
    int32_t written = 0;
    unsigned char *dst = fifo + static_cast<size_t>(s.fifo_len) * fb;
    bl::process(s.bl, s.stage, 0, dst, s.fifo_cap - s.fifo_len, &used, &written);
    written = clamp_to(written, 0, s.fifo_cap - s.fifo_len);
    s.made += written;
    s.fifo_len += written;
}

}  // namespace

const Ops kBandLimitedOps = {ZU_STREAM_ENGINE_BANDLIMITED, nullptr, bound, reset, destroy, delay};

// The engine takes the stream's formats as they are.
static_assert(bl::kS16 == ZU_STREAM_S16 && bl::kWords == ZU_STREAM_S32 && bl::kFloat == ZU_STREAM_F32);

bool make_bandlimited_engine(zu_stream &s)
{
    s.engine_bytes = s.config.format == ZU_STREAM_S16 ? 2 : 4;
    s.bl = bl::create(s.config.in_rate, s.config.out_rate, s.channels, static_cast<bl::Preset>(s.config.quality),
                      s.config.format, s.config.mode == ZU_STREAM_ALIGNED);
    if (s.bl == nullptr) {
        return false;
    }
    s.ops = &kBandLimitedOps;
    s.block = kBlockFrames;
    s.out_form = OutForm::same;
    std::strncpy(s.name, bl::name(s.bl), sizeof s.name - 1);
    return true;
}

// Output first (in aligned mode nothing past the input time seen, as the
// exact engines), then input, until the caller's buffers end.
void bandlimited_process(zu_stream &s, const unsigned char *in, int32_t in_frames, unsigned char *out,
                         int32_t capacity, int32_t *in_used, int32_t *out_written, ConvertIn)
{
    const size_t fb = frame_bytes(s);
    const bool aligned = s.config.mode == ZU_STREAM_ALIGNED;
    int32_t used = 0;
    int32_t written = 0;
    for (;;) {
        const int64_t allowed = aligned ? s.out_base + s.out_floor - s.emitted : INT64_MAX;
        const int32_t room = static_cast<int32_t>(clamp_to<int64_t>(allowed, 0, capacity - written));
        const int32_t w = room > 0 ? pull(s, out + static_cast<size_t>(written) * fb, room) : 0;
        written += w;
        // A full output still takes input the engine can hold (a look-ahead
        // that gives no output yet must not stall the caller).
        if (used == in_frames) {
            break;
        }
        const int32_t u = feed(s, in + static_cast<size_t>(used) * fb, min_of(in_frames - used, kBlockFrames));
        used += u;
        add_input(s, u);
        if (u == 0 && w == 0) {
            break;
        }
    }
    *in_used = used;
    *out_written = written;
}

// The rest up to the drain's total: what the engine has, then silence.
int32_t bandlimited_drain(zu_stream &s, unsigned char *out, int32_t capacity, ConvertIn)
{
    const size_t fb = frame_bytes(s);
    const int64_t max_silence = 4 * (int64_t{kBlockFrames} + bl::latency_frames(s.bl) + s.eng_in / s.eng_out + 1);
    int32_t written = 0;
    while (s.emitted < s.target && written < capacity) {
        const int32_t room = static_cast<int32_t>(min_of<int64_t>(capacity - written, s.target - s.emitted));
        const int32_t w = pull(s, out + static_cast<size_t>(written) * fb, room);
        written += w;
        if (w > 0) {
            continue;
        }
        if (s.silence > max_silence) {
            break;  // an engine that stopped producing
        }
        // Silence, zero in every format, fed from the stage itself.
        std::memset(s.stage, 0, static_cast<size_t>(kBlockFrames) * fb);
        s.silence += max_of(feed(s, s.stage, kBlockFrames), 1);
    }
    if (s.emitted >= s.target || s.silence > max_silence) {
        s.target = s.emitted;
    }
    return written;
}

// New units for the engine's ratio, or a new engine for the rates; false
// (nothing changed) when neither can be had.
bool bandlimited_ratio(zu_stream &s, int32_t in_rate, int32_t out_rate, int64_t in_units, int64_t out_units)
{
    // A trim runs off the exact set: the bank serves it at two dot products
    // an output (without memory for it, rows are made per output).
    const bool trimmed = in_units != in_rate || out_units != out_rate;
    if (trimmed) {
        bl::make_bank(s.bl);
    }
    if (bl::set_ratio_after_input(s.bl, in_units, out_units)) {
        return true;
    }
    bl::Engine *next = bl::create(in_rate, out_rate, s.channels, static_cast<bl::Preset>(s.config.quality),
                                  s.config.format, s.config.mode == ZU_STREAM_ALIGNED);
    if (next == nullptr) {
        return false;
    }
    if (trimmed && !bl::set_ratio(next, in_units, out_units)) {
        bl::destroy(next);
        return false;
    }
    if (trimmed) {
        bl::make_bank(next);
    }
    keep_made_output(s);
    bl::destroy(s.bl);
    s.bl = next;
    std::strncpy(s.name, bl::name(s.bl), sizeof s.name - 1);
    return true;
}

}  // namespace zu::stream
