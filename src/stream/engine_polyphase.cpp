// The polyphase engine behind the stream: 16-bit samples, or its 24-bit
// path for S32 and F32 (the wide mono form turned back into words by the
// layer, the wide stereo form already left-justified).
#include <cstdio>

#include "stream_record.h"
#include "zu_resample_rom.h"
#include "zu_resample_v2.h"

namespace zu::stream {

namespace {

int32_t process(zu_stream &s, const void *in, int32_t frames, void *out)
{
    // The object's own rates: no reconfiguration here.
    return RES_NEW_ResamplerProcessFrame(s.handle, in, out, frames, s.handle->s32InRate, s.handle->s32OutRate, 1);
}

int32_t bound(const zu_stream &s, int32_t frames)
{
    return RES_NEW_ResamplerGetMaxOutputNum(s.handle, frames);
}

void reset(zu_stream &s)
{
    RES_NEW_ResampleFlush(s.handle);
}

void destroy(zu_stream &s)
{
    RES_NEW_ResamplerFree(s.handle);
    s.handle = nullptr;
}

// Output j stands for input time j * D / U - T + 1 / 2U: in output frames
// (T - 1 / 2U) * U / D = (2TU - 1) / 2D.
void delay(const zu_stream &s, int64_t *num, int64_t *den)
{
    const int64_t t = s.handle->s32Taps;
    const int64_t u = s.handle->s32UpFactor;
    *num = 2 * t * u - 1;
    *den = 2 * int64_t{s.handle->s32DownFactor};
}

struct Named {
    const int16_t *table;
    const char *name;
};

#define ZU_TABLE(t) Named{t, #t}
constexpr Named kTables[] = {
    ZU_TABLE(RES_res_32_48_mid_filttab),  ZU_TABLE(RES_res_48_48_good_filttab), ZU_TABLE(RES_res_12_22_mid_filttab),
    ZU_TABLE(RES_res_12_44_mid_filttab),  ZU_TABLE(RES_res_11_12_mid_filttab),  ZU_TABLE(RES_res_44_48_mid_filttab),
    ZU_TABLE(RES_res_11_24_mid_filttab),  ZU_TABLE(RES_res_8_11_mid_filttab),   ZU_TABLE(RES_res_8_22_mid_filttab),
    ZU_TABLE(RES_res_8_44_mid_filttab),   ZU_TABLE(RES_res_11_16_mid_filttab),  ZU_TABLE(RES_res_11_48_mid_filttab),
    ZU_TABLE(RES_res_11_32_mid_filttab),  ZU_TABLE(RES_res_8_16_good_filttab),  ZU_TABLE(RES_res_8_12_good_filttab),
    ZU_TABLE(RES_res_8_24_good_filttab),  ZU_TABLE(RES_res_12_16_good_filttab), ZU_TABLE(RES_res_8_32_good_filttab),
    ZU_TABLE(RES_res_8_48_good_filttab),  ZU_TABLE(RES_res_12_32_good_filttab), ZU_TABLE(RES_res_11_12_good_filttab),
    ZU_TABLE(RES_res_8_11_good_filttab),
};
#undef ZU_TABLE

const char *table_name(const int16_t *table)
{
    for (const Named &t : kTables) {
        if (t.table == table) {
            return t.name;
        }
    }
    return "unnamed table";
}

}  // namespace

const Ops kPolyphaseOps = {ZU_STREAM_ENGINE_POLYPHASE, process, bound, reset, destroy, delay};

void name_polyphase(zu_stream &s)
{
    const RES_ResamplerState &st = *s.handle;
    std::snprintf(s.name, sizeof s.name, "polyphase, %d taps per wing, %s%s", static_cast<int>(st.s32Taps),
                  table_name(st.ps16CoefTab), st.s32BitWidth == 16 ? "" : ", 24-bit");
}

}  // namespace zu::stream
