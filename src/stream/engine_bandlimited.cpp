// The band-limited engine behind the stream (the presets other than exact).
// It takes any capacity and keeps its own time, aligned mode included, so
// the layer only converts samples, counts time and feeds silence to drain.
#include <algorithm>
#include <cstring>

#include "bl_engine.h"
#include "sample_formats.h"
#include "stream_record.h"

namespace zu::stream {

namespace {

int32_t bound(const zu_stream &s, int32_t frames)
{
    return bl::max_output(s.bl, frames);
}

void reset(zu_stream &s)
{
    bl::reset(s.bl);
}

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

// The engine's words into the caller's form, in place: the low byte
// cleared (S32) or the float (F32).
void convert_out(const zu_stream &s, void *buf, int32_t frames)
{
    if (s.config.format == ZU_STREAM_S16) {
        return;
    }
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(s.channels);
    for (size_t i = 0; i < n; ++i) {
        const int32_t w = word_clear_low(load_word(buf, i));
        if (s.config.format == ZU_STREAM_F32) {
            store_float(buf, i, word_to_float(w));
        } else {
            store_word(buf, i, w);
        }
    }
}

// One engine call of at most kBlockFrames frames: 16-bit input straight,
// the others converted into the stage (what the engine leaves is converted
// again next time; the caller still holds it).
void call(zu_stream &s, const void *in, int32_t frames, void *out, int32_t room, int32_t *used, int32_t *written,
          ConvertIn convert_in)
{
    const void *src = in;
    if (s.config.format != ZU_STREAM_S16 && frames > 0) {
        convert_in(s, in, s.stage, frames);
        src = s.stage;
    }
    *used = 0;
    *written = 0;
    bl::process(s.bl, src, frames, out, room, used, written);
    *used = std::clamp(*used, 0, frames);
    *written = std::clamp(*written, 0, room);
    convert_out(s, out, *written);
    s.fed += *used;
    s.made += *written;
}

}  // namespace

const Ops kBandLimitedOps = {ZU_STREAM_ENGINE_BANDLIMITED, nullptr, bound, reset, destroy, delay};

bool make_bandlimited_engine(zu_stream &s)
{
    s.engine_bytes = s.config.format == ZU_STREAM_S16 ? 2 : 4;
    s.bl = bl::create(s.config.in_rate, s.config.out_rate, s.channels, static_cast<bl::Preset>(s.config.quality),
                      s.config.format != ZU_STREAM_S16, s.config.mode == ZU_STREAM_ALIGNED);
    if (s.bl == nullptr) {
        return false;
    }
    s.ops = &kBandLimitedOps;
    s.block = kBlockFrames;
    s.out_form = OutForm::same;
    std::strncpy(s.name, bl::name(s.bl), sizeof s.name - 1);
    return true;
}

void bandlimited_process(zu_stream &s, const unsigned char *in, int32_t in_frames, unsigned char *out,
                         int32_t capacity, int32_t *in_used, int32_t *out_written,
                         ConvertIn convert_in)
{
    const size_t fb = frame_bytes(s);
    int32_t used = 0;
    int32_t written = 0;
    for (;;) {
        const int32_t take = std::min(in_frames - used, kBlockFrames);
        int32_t u = 0;
        int32_t w = 0;
        call(s, in == nullptr ? nullptr : in + static_cast<size_t>(used) * fb, take,
             out == nullptr ? nullptr : out + static_cast<size_t>(written) * fb, capacity - written, &u, &w,
             convert_in);
        used += u;
        written += w;
        add_input(s, u);
        if ((u == 0 && w == 0) || (used == in_frames && w == 0) || written == capacity) {
            break;
        }
    }
    s.emitted += written;
    *in_used = used;
    *out_written = written;
}

int32_t bandlimited_drain(zu_stream &s, unsigned char *out, int32_t capacity,
                          ConvertIn convert_in)
{
    const size_t fb = frame_bytes(s);
    const int64_t max_silence = 4 * (int64_t{kBlockFrames} + bl::latency_frames(s.bl) + s.eng_in / s.eng_out + 1);
    int32_t written = 0;
    // Silence, zero in every format, converted in place like input.
    std::memset(s.stage, 0, static_cast<size_t>(kBlockFrames) * fb);
    while (s.emitted < s.target && written < capacity && s.silence <= max_silence) {
        const int32_t room = static_cast<int32_t>(std::min<int64_t>(capacity - written, s.target - s.emitted));
        int32_t u = 0;
        int32_t w = 0;
        call(s, s.stage, kBlockFrames, out + static_cast<size_t>(written) * fb, room, &u, &w, convert_in);
        s.silence += std::max(u, 1);
        written += w;
        s.emitted += w;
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
    if (bl::set_ratio(s.bl, in_units, out_units)) {
        return true;
    }
    bl::Engine *next = bl::create(in_rate, out_rate, s.channels,
                                  static_cast<bl::Preset>(s.config.quality), s.config.format != ZU_STREAM_S16,
                                  s.config.mode == ZU_STREAM_ALIGNED);
    if (next == nullptr) {
        return false;
    }
    if ((in_units != in_rate || out_units != out_rate) && !bl::set_ratio(next, in_units, out_units)) {
        bl::destroy(next);
        return false;
    }
    bl::destroy(s.bl);
    s.bl = next;
    std::strncpy(s.name, bl::name(s.bl), sizeof s.name - 1);
    return true;
}

}  // namespace zu::stream
