// What a stream reports: its delay, its output bound, its engine, and the
// text of each error code.

#include "bl_engine.h"
#include "stream_record.h"

namespace {

// Not std::gcd: its instantiation has default visibility, and the library
// exports nothing but its own names.
int64_t gcd64(int64_t a, int64_t b)
{
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

}  // namespace

using namespace zu::stream;

extern "C" {

int32_t zu_stream_delay(const zu_stream *stream, int64_t *num, int64_t *den, int32_t *held_frames)
{
    if (stream == nullptr) {
        return ZU_STREAM_E_NULL;
    }
    int64_t n = 0;
    int64_t d = 1;
    stream->ops->delay(*stream, &n, &d);
    const int64_t g = gcd64(n, d);
    if (num != nullptr) {
        *num = n / g;
    }
    if (den != nullptr) {
        *den = d / g;
    }
    if (held_frames != nullptr) {
        *held_frames = stream->ops->held(*stream) + stream->staged;
    }
    return ZU_STREAM_OK;
}

int32_t zu_stream_max_output(const zu_stream *stream, int32_t in_frames)
{
    if (stream == nullptr || in_frames < 0) {
        return 0;
    }
    const zu_stream &s = *stream;
    const int64_t n = int64_t{in_frames} + s.staged;
    int64_t total = s.fifo_len;
    if (n > 0) {
        // Each block may write up to its share of n * out / in rounded up,
        // plus the engine's excess over that, counted at both ends of the
        // block sizes; there is one block more than whole blocks, two when
        // an odd frame splits off first.
        int64_t out = s.unit_out;
        int64_t in = s.unit_in;
        const int64_t excess = max_of<int64_t>(s.ops->bound(s, s.block) - s.block * out / in,
                                               s.ops->bound(s, 2) - 2 * out / in);
        int64_t blocks = n / s.block + 2;
        if (s.ramp_len > 0) {
            // A ramp moves the ratio within the call: count all of it at the
            // faster end, and blocks cut at every step.
            if (s.ramp_to_out * in > out * s.ramp_in) {
                out = s.ramp_to_out;
                in = s.ramp_in;
            }
            blocks += n / kRampStep + 1;
        }
        total += (n * out + in - 1) / in + blocks * max_of<int64_t>(excess, 1);
    }
    return static_cast<int32_t>(min_of<int64_t>(total, INT32_MAX));
}

int32_t zu_stream_engine(const zu_stream *stream) { return stream == nullptr ? 0 : stream->ops->kind; }

const char *zu_stream_engine_name(const zu_stream *stream)
{
    return stream == nullptr ? "no stream" : stream->name;
}

const char *zu_stream_strerror(int32_t code)
{
    switch (code) {
    case ZU_STREAM_OK: return "success";
    case ZU_STREAM_E_NULL: return "invalid argument: a required pointer is null";
    case ZU_STREAM_E_CONFIG: return "invalid argument: the config's size is not one this library knows";
    case ZU_STREAM_E_RATE: return "invalid argument: a rate is 0 or below, or beyond what the quality serves";
    case ZU_STREAM_E_CHANNELS: return "invalid argument: channels outside what the quality serves";
    case ZU_STREAM_E_FORMAT: return "invalid argument: unknown sample format";
    case ZU_STREAM_E_MODE: return "invalid argument: unknown mode";
    case ZU_STREAM_E_QUALITY: return "invalid argument: unknown quality";
    case ZU_STREAM_E_COUNT: return "invalid argument: a negative frame count or capacity";
    case ZU_STREAM_E_DRAINED: return "invalid state: the stream was drained; only reset or free";
    case ZU_STREAM_E_NOMEM: return "out of memory: the memory services refused";
    case ZU_STREAM_E_DRIFT: return "invalid argument: drift trim beyond the widest";
    case ZU_STREAM_E_UNSUPPORTED: return "unsupported: a valid request this stream cannot carry out";
    default: return "unknown error code";
    }
}

}  // extern "C"
