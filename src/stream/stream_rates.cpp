// Rate change and drift trim.
#include "stream_record.h"

extern "C" {

int32_t zu_stream_set_rates(zu_stream *stream, int32_t in_rate, int32_t out_rate)
{
    if (stream == nullptr) {
        return ZU_STREAM_E_NULL;
    }
    if (in_rate <= 0 || out_rate <= 0) {
        return ZU_STREAM_E_RATE;
    }
    return ZU_STREAM_E_UNSUPPORTED;
}

int32_t zu_stream_set_drift(zu_stream *stream, int32_t ppm)
{
    if (stream == nullptr) {
        return ZU_STREAM_E_NULL;
    }
    if (ppm < -ZU_STREAM_MAX_DRIFT_PPM || ppm > ZU_STREAM_MAX_DRIFT_PPM) {
        return ZU_STREAM_E_DRIFT;
    }
    return ppm == 0 ? ZU_STREAM_OK : ZU_STREAM_E_UNSUPPORTED;
}

}  // extern "C"
