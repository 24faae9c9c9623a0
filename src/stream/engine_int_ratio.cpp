// The integer-ratio engine behind the stream: 16-bit mono or stereo by a
// fixed factor, or passed through.
#include <cstring>

#include "stream_record.h"
#include "zu_handle_copy.h"
#include "zu_resampler2x.h"

namespace zu::stream {

namespace {

// Kernel index -> factor (> 0 up, < 0 down, 0 pass-through).
constexpr int32_t kFactors[] = {0, 2, -2, 4, -4, 6, -6};

int32_t factor(const RES_ResamplerState &st)
{
    const int32_t i = st.s32ProcIndex;
    return i >= 0 && i < static_cast<int32_t>(sizeof kFactors / sizeof kFactors[0]) ? kFactors[i] : 0;
}

int32_t process(zu_stream &s, const void *in, int32_t frames, void *out)
{
    return RES_Resampler2X_Process(s.handle, static_cast<const int16_t *>(in), frames,
                                   static_cast<int16_t *>(out));
}

int32_t bound(const zu_stream &s, int32_t frames) { return RES_Resampler2X_GetMaxOutputNum(s.handle, frames); }

// The engine's flush keeps history and decimation phase (a flushed stream
// goes on); a fresh one starts from silence at phase 0.
void reset(zu_stream &s)
{
    RES_ResamplerState &st = *s.handle;
    std::memset(st.ps16Buf, 0, sizeof(int16_t) * static_cast<size_t>(st.s32HistLen));
    st.ps16In = st.ps16Buf + st.s32HistLen;
    st.s32Phase = 0;
}

void destroy(zu_stream &s)
{
    RES_Resampler2X_Free(s.handle);
    s.handle = nullptr;
}

// Up by F: output j stands for input time j / F - (T + 1 - 1 / 2F), T taps
// per wing; down by F: a symmetric FIR of 2T taps, T + 1/2 input frames.
void delay(const zu_stream &s, int64_t *num, int64_t *den)
{
    const int64_t f = factor(*s.handle);
    const int64_t t = s.handle->s32Taps;
    if (f > 0) {
        *num = 2 * f * (t + 1) - 1;
        *den = 2;
    } else if (f < 0) {
        *num = 2 * t + 1;
        *den = -2 * f;
    } else {
        *num = 0;
        *den = 1;
    }
}

int32_t held(const zu_stream &) { return 0; }

int32_t reach(const zu_stream &s) { return 2 * s.handle->s32Taps + 2; }

// A fixed factor has no other ratio.
bool retune(zu_stream &, int64_t, int64_t, int32_t) { return false; }

bool copy(const zu_stream &from, zu_stream &to)
{
    to.handle = zu::copy_int_ratio(*from.handle);
    return to.handle != nullptr;
}

}  // namespace

const Ops kIntRatioOps = {
    ZU_STREAM_ENGINE_INT_RATIO, process, bound, reset, destroy, delay, delay, held, reach, retune, copy};

void name_int_ratio(zu_stream &s)
{
    static constexpr const char *kNames[] = {
        "integer-ratio, pass-through",
        "integer-ratio, up by 2, RES_coef1x2",
        "integer-ratio, down by 2, RES_coef2x1_mid",
        "integer-ratio, up by 4, RES_coef1x4",
        "integer-ratio, down by 4, RES_coef4x1",
        "integer-ratio, up by 6, RES_coef1x6",
        "integer-ratio, down by 6, RES_coef6x1",
    };
    const int32_t i = s.handle->s32ProcIndex;
    const char *n = i >= 0 && i < 7 ? kNames[i] : "integer-ratio";
    std::strncpy(s.name, n, sizeof s.name - 1);
}

}  // namespace zu::stream
