// Which exact engine serves a stream: the public calls' choice for 16-bit
// mono and stereo between the standard rates, else the polyphase engine
// where its tables serve the pair (its 24-bit path for S32 and F32), else
// the linear engine.  A drift trim always runs the linear engine.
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

bool make_exact_engine(zu_stream &s)
{
    const bool s16 = s.config.format == ZU_STREAM_S16;
    const int32_t ch = s.channels;
    s.engine_bytes = s16 ? 2 : 4;
    s.handle = nullptr;
    s.linear = nullptr;
    if (s.drift_ppm == 0 && ch <= 2) {
        RES_ResamplerState *h = nullptr;
        if (s16 && standard_rate(s.eng_in) && standard_rate(s.eng_out)) {
            h = ZU_Resampler_Create(s.eng_in, s.eng_out, ch);
        } else {
            h = RES_NEW_ResamplerCreate(s.eng_in, s.eng_out, ch, s16 ? 16 : 24, 0);
            // The wide path only where the tables serve the pair: a wrapper
            // would carry 24-bit words through the linear engine's 32-bit
            // path, which the stream runs directly.
            if (h != nullptr && !s16 && is_linear_wrapper(*h)) {
                RES_NEW_ResamplerFree(h);
                h = nullptr;
            }
        }
        if (h != nullptr) {
            attach_handle(s, h);
            s.block = block_frames(s.eng_in, s.eng_out, s.even_blocks != 0);
            return true;
        }
        if (s16) {
            return false;
        }
    }
    RES_LinearSRC_State *lin = nullptr;
    RES_LinearSRC_Create(&lin, s.eng_in, s.eng_out, s16 ? 16 : 32, ch);
    if (lin == nullptr) {
        return false;
    }
    attach_linear(s, lin, nullptr);
    s.block = block_frames(s.eng_in, s.eng_out, false);
    return true;
}

}  // namespace zu::stream
