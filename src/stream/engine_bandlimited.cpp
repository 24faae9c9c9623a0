// The band-limited engine behind the stream (the presets other than exact):
// a block in, every output it makes out, as the exact engines.  In aligned
// mode the engine starts its own time at the first input frame, so it lags
// by nothing; its ratio moves in place within what its filter serves.
#include <cstring>

#include "bl_engine.h"
#include "bl_time.h"
#include "stream_record.h"

namespace zu::stream {

namespace {

constexpr int64_t kMillion = 1000000;

int32_t bound(const zu_stream &s, int32_t frames) { return bl::max_output(s.bl, frames); }

int32_t process(zu_stream &s, const void *in, int32_t frames, void *out)
{
    int32_t used = 0;
    int32_t written = 0;
    bl::process(s.bl, in, frames, out, bound(s, frames), &used, &written);
    return written;
}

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
    *num = int64_t{bl::latency_frames(s.bl)} * s.unit_out;
    *den = s.unit_in;
}

void lag(const zu_stream &s, int64_t *num, int64_t *den)
{
    delay(s, num, den);
    if (s.config.mode == ZU_STREAM_ALIGNED) {
        *num = 0;
    }
}

int32_t held(const zu_stream &s) { return bl::held_frames(s.bl); }

int32_t reach(const zu_stream &s) { return 2 * bl::latency_frames(s.bl); }

bool retune(zu_stream &s, int64_t in_units, int64_t out_units, int32_t)
{
    return bl::set_ratio_after_input(s.bl, in_units, out_units);
}

// A ratio other than the rates' (a drift trim) runs off the engine's exact
// set, where the bank of rows serves it at two or three dot products an
// output (one, of a row mixed from the bank, from three channels on).
bool prepare(zu_stream &s, int64_t in_units, int64_t out_units)
{
    return in_units * s.eng_out == out_units * s.eng_in || bl::make_bank(s.bl);
}

bool copy(const zu_stream &from, zu_stream &to)
{
    to.bl = bl::copy(*from.bl);
    return to.bl != nullptr;
}

}  // namespace

const Ops kBandLimitedOps = {.kind = ZU_STREAM_ENGINE_BANDLIMITED,
                             .process = process,
                             .bound = bound,
                             .reset = reset,
                             .destroy = destroy,
                             .delay = delay,
                             .lag = lag,
                             .held = held,
                             .reach = reach,
                             .retune = retune,
                             .copy = copy,
                             .held_at_old_ratio = true,
                             .prepare = prepare};

void bandlimited_units(int32_t in, int32_t out, int32_t ppm, int64_t *unit_in, int64_t *unit_out)
{
    bl::Ratio r{};
    bl::make_ratio(ppm == 0 ? in : int64_t{in} * kMillion, ppm == 0 ? out : int64_t{out} * (kMillion + ppm), &r);
    *unit_in = r.in / r.grain;
    *unit_out = r.out / r.grain;
}

// The engine is made for the nominal rates and moved to the trim at once,
// so that a trim keeps the filter the rates give.
int32_t make_bandlimited_engine(zu_stream &s, int32_t in, int32_t out, int32_t ppm)
{
    s.engine_bytes = s.config.format == ZU_STREAM_S16 ? 2 : 4;
    if (!bl::pair_ok(in, out)) {
        return ZU_STREAM_E_UNSUPPORTED;  // each rate in range, their ratio beyond the factor
    }
    // The config was checked: a refusal here is the host's memory.
    s.bl = bl::create(in, out, s.channels, static_cast<bl::Preset>(s.config.quality),
                      s.config.format != ZU_STREAM_S16, s.config.mode == ZU_STREAM_ALIGNED);
    if (s.bl == nullptr) {
        return ZU_STREAM_E_NOMEM;
    }
    bandlimited_units(in, out, ppm, &s.unit_in, &s.unit_out);
    if (ppm != 0 && !bl::make_bank(s.bl)) {
        bl::destroy(s.bl);
        s.bl = nullptr;
        return ZU_STREAM_E_NOMEM;
    }
    if (ppm != 0 && !bl::set_ratio(s.bl, s.unit_in, s.unit_out)) {
        bl::destroy(s.bl);
        s.bl = nullptr;
        return ZU_STREAM_E_UNSUPPORTED;
    }
    s.ops = &kBandLimitedOps;
    s.eng_in = in;
    s.eng_out = out;
    s.even_blocks = 0;
    s.block = block_frames(s.unit_in, s.unit_out, false);
    s.out_form = OutForm::same;
    std::memset(s.name, 0, sizeof s.name);
    std::strncpy(s.name, bl::name(s.bl), sizeof s.name - 1);
    return ZU_STREAM_OK;
}

}  // namespace zu::stream
