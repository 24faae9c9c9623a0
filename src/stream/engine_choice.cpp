// Which exact engine serves a stream: the public calls' choice for 16-bit
// mono and stereo between the standard rates, else the polyphase engine
// where its tables serve the pair (its 24-bit path for S32 and F32), else
// the linear engine.  A drift trim always runs the linear engine.
#include "poly_object.h"
#include "stream_record.h"
#include "zu_handle_kind.h"
#include "zu_limits.h"
#include "zu_resample_v2.h"
#include "zu_resampler.h"

namespace zu::stream {

namespace {

bool standard_rate(int32_t rate)
{
#define ZU_STANDARD_CASE(r) case r:
    switch (rate) {
        ZU_STANDARD_RATES(ZU_STANDARD_CASE)
        return true;
    default: return false;
    }
#undef ZU_STANDARD_CASE
}

void attach_linear(zu_stream &s, RES_LinearSRC_State *lin, RES_ResamplerState *wrapper)
{
    s.ops = &kLinearOps;
    s.handle = wrapper;
    s.linear = lin;
    s.linear_fresh = *lin;
    s.even_blocks = 0;
    s.out_form = s.engine_bytes == 2 ? OutForm::same : OutForm::round24;
    name_linear(s);
}

void attach_handle(zu_stream &s, RES_ResamplerState *h)
{
    if (is_int_ratio(*h)) {
        s.ops = &kIntRatioOps;
        s.handle = h;
        s.even_blocks = 0;
        s.out_form = OutForm::same;
        name_int_ratio(s);
    } else if (is_linear_wrapper(*h)) {
        attach_linear(s, h->pstLinear, h);
    } else {
        s.ops = &kPolyphaseOps;
        s.handle = h;
        s.even_blocks = 1;
        s.out_form = s.engine_bytes == 4 && s.channels == 1 ? OutForm::wide_mono : OutForm::same;
        name_polyphase(s);
    }
}

}  // namespace

bool exact_prefers_int_ratio(const zu_stream &s, int32_t in, int32_t out)
{
    if (s.config.format != ZU_STREAM_S16 || s.channels > 2 || !standard_rate(in) || !standard_rate(out)) {
        return false;
    }
    const int32_t hi = in > out ? in : out;
    const int32_t lo = in > out ? out : in;
    const int32_t f = hi % lo == 0 ? hi / lo : 0;
    return f == 1 || f == 2 || f == 4 || f == 6;
}

// A refused create is the host's memory: the rates, channels and formats
// were checked, and the polyphase create falls back to its linear wrapper
// itself where its tables do not serve the pair.
int32_t make_exact_engine(zu_stream &s)
{
    const bool s16 = s.config.format == ZU_STREAM_S16;
    const int32_t ch = s.channels;
    s.engine_bytes = s16 ? 2 : 4;
    s.handle = nullptr;
    s.linear = nullptr;
    s.bl = nullptr;
    s.poly_room = nullptr;
    if (s.drift_ppm == 0 && s.speed_permille == 0 && ch <= 2) {
        RES_ResamplerState *h = nullptr;
        if (s16 && standard_rate(s.eng_in) && standard_rate(s.eng_out)) {
            h = ZU_Resampler_Create(s.eng_in, s.eng_out, ch);
        } else {
            h = RES_NEW_ResamplerCreate(s.eng_in, s.eng_out, ch, s16 ? 16 : 24, 0);
            if (h == nullptr) {
                return ZU_STREAM_E_NOMEM;
            }
        }
        // The polyphase create answers a refused record with its linear
        // wrapper, as it does for a pair its tables do not serve; only the
        // second is a choice of engine, the first is the host's memory.
        if (h != nullptr && is_linear_wrapper(*h) &&
            poly_serving_row(s.eng_in, s.eng_out, ch, s16 ? 16 : 24) != nullptr) {
            RES_NEW_ResamplerFree(h);
            return ZU_STREAM_E_NOMEM;
        }
        // The wide path only where the tables serve the pair: a wrapper
        // would carry 24-bit words through the linear engine's 32-bit path,
        // which the stream runs directly.
        if (h != nullptr && !s16 && is_linear_wrapper(*h)) {
            RES_NEW_ResamplerFree(h);
            h = nullptr;
        }
        if (h != nullptr) {
            attach_handle(s, h);
            if (s.ops == &kPolyphaseOps && !add_polyphase_room(s)) {
                return ZU_STREAM_E_NOMEM;
            }
            s.block = block_frames(s.eng_in, s.eng_out, s.even_blocks != 0);
            return ZU_STREAM_OK;
        }
        if (s16) {
            return ZU_STREAM_E_NOMEM;
        }
    }
    RES_LinearSRC_State *lin = nullptr;
    RES_LinearSRC_Create(&lin, s.eng_in, s.eng_out, s16 ? 16 : 32, ch);
    if (lin == nullptr) {
        return ZU_STREAM_E_NOMEM;
    }
    if (s.speed_permille != 0) {
        // The engine's own adjustment: its step is the rate it consumes.
        RES_LinearSRC_SetSpeedAdjust(lin, s.speed_permille);
        s.eng_in = lin->s32Step;
    }
    attach_linear(s, lin, nullptr);
    s.block = block_frames(s.eng_in, s.eng_out, false);
    return ZU_STREAM_OK;
}

void engine_units(const zu_stream &s, int32_t in, int32_t out, int32_t ppm, int64_t *unit_in, int64_t *unit_out)
{
    if (s.config.quality != ZU_STREAM_QUALITY_EXACT) {
        bandlimited_units(in, out, ppm, unit_in, unit_out);
        return;
    }
    int32_t eng_in = in;
    int32_t eng_out = out;
    if (ppm != 0) {
        drift_rates(in, out, ppm, &eng_in, &eng_out);
    }
    *unit_in = eng_in;
    *unit_out = eng_out;
}

int32_t make_engine(zu_stream &s, int32_t in, int32_t out, int32_t ppm, int32_t speed)
{
    s.drift_ppm = ppm;
    s.speed_permille = speed;
    if (s.config.quality != ZU_STREAM_QUALITY_EXACT) {
        return speed != 0 ? ZU_STREAM_E_UNSUPPORTED : make_bandlimited_engine(s, in, out, ppm);
    }
    s.eng_in = in;
    s.eng_out = out;
    if (ppm != 0) {
        drift_rates(in, out, ppm, &s.eng_in, &s.eng_out);
    }
    const int32_t err = make_exact_engine(s);
    s.unit_in = s.eng_in;
    s.unit_out = s.eng_out;
    return err;
}

}  // namespace zu::stream
