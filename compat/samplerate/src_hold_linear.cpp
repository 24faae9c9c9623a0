// The zero-order hold and linear converters, as their names say: output
// frame k stands for input time t_k (t_0 = 0, steps of 1 / ratio), and is
// the input frame at floor(t_k) or the straight line between the frames
// around t_k.  Outputs cover the input's span [0, n): ceil(n * ratio) frames
// at a constant ratio.  Past the last frame the line holds its value.  A
// ratio that changes between calls moves linearly across the call's output
// capacity, as libsamplerate's converters do; src_set_ratio steps.
//
// These two are not band-limited filters, so they are plain loops here
// rather than stream-layer engines; time is a double, as the ratio is, with
// a tolerance of 10^-9 frames so that a time meant to fall on a frame does.
#include <cmath>

#include "src_state.h"

namespace zu::compat {

namespace {

constexpr double kTimeTolerance = 1e-9;

}  // namespace

void src_run_simple(SRC_STATE *s, SRC_DATA *d, double ratio)
{
    const int channels = s->channels;
    const long n = d->input_frames > 0 ? d->input_frames : 0;
    const long capacity = d->output_frames > 0 ? d->output_frames : 0;
    const bool linear = s->converter == SRC_LINEAR;
    const bool end = d->end_of_input != 0;
    const float *in = d->data_in;
    // The ramp runs from the last call's ratio; a first call or a step
    // (src_set_ratio) starts a segment at the new ratio.
    const double from = s->last_ratio > 0.0 ? s->last_ratio : ratio;
    const bool ramp = from != ratio;
    if (!ramp && s->seg_ratio != ratio) {
        if (s->seg_ratio > 0.0) {
            s->origin += static_cast<double>(s->seg_k) / s->seg_ratio;
        }
        s->seg_k = 0;
        s->seg_ratio = ratio;
    }
    const double base = static_cast<double>(s->consumed);
    // Index -1 is the frame held from the last call.
    auto at = [&](long i, int c) { return i < 0 ? s->last[c] : in[i * channels + c]; };
    double ramp_time = s->seg_ratio > 0.0 ? s->origin + static_cast<double>(s->seg_k) / s->seg_ratio : s->origin;

    long gen = 0;
    double t = 0.0;  // of the next output, relative to this call's first frame
    while (!s->done) {
        const double abs_time = ramp ? ramp_time : s->origin + static_cast<double>(s->seg_k) / s->seg_ratio;
        t = abs_time - base;
        if (end && t >= static_cast<double>(n) - kTimeTolerance) {
            s->done = true;
            break;
        }
        const auto i = static_cast<long>(std::floor(t + kTimeTolerance));
        if (gen == capacity || (!end && (linear ? i + 1 : i) >= n)) {
            break;
        }
        float *out = d->data_out + gen * channels;
        const auto frac = static_cast<float>(t - static_cast<double>(i) > 0.0 ? t - static_cast<double>(i) : 0.0);
        for (int c = 0; c < channels; ++c) {
            const float a = at(i, c);
            if (linear) {
                const float b = i + 1 < n ? at(i + 1, c) : a;
                out[c] = a + frac * (b - a);
            } else {
                out[c] = a;
            }
        }
        ++gen;
        if (ramp) {
            ramp_time += 1.0 / (from + (ratio - from) * static_cast<double>(gen) / static_cast<double>(capacity));
        } else {
            ++s->seg_k;
        }
    }
    if (ramp) {
        s->origin = ramp_time;
        s->seg_k = 0;
        s->seg_ratio = ratio;
    }
    // Keep the frame the next output may need; the caller hands the rest again.
    long used = n;
    if (gen == capacity && !s->done) {
        const double whole = std::floor(t + kTimeTolerance);
        used = whole <= 0.0 ? 0 : whole >= static_cast<double>(n) ? n : static_cast<long>(whole);
    }
    if (used > 0) {
        for (int c = 0; c < channels; ++c) {
            s->last[c] = in[(used - 1) * channels + c];
        }
        s->have_last = true;
    }
    s->consumed += used;
    d->input_frames_used = used;
    d->output_frames_gen = gen;
}

}  // namespace zu::compat
