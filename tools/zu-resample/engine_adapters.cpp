/*
 * Puts three library converters behind Engine::process, which takes a block of full-scale words,
 * brings it into the converter's sample form, converts it, applies the gain and appends full-scale
 * words to the output. The make_ functions create the library object and hand it to its adapter,
 * which owns it from then on; they return null when the library refuses, leaving the next choice
 * to the caller. Rates and engine details are recorded once, at construction, so settings such as
 * the speed must be made before that.
 */
#include "engine_adapters.h"

#include <algorithm>

#include "sample_forms.h"
#include "zu_resample_v2.h"
#include "zuresample.hpp"

namespace zr {

namespace {

void to_s16(std::span<const int32_t> in, std::vector<int16_t> &out)
{
    out.resize(in.size());
    std::transform(in.begin(), in.end(), out.begin(), word_to_s16);
}

// Adds behind what out already holds, as Engine::process promises its callers.
void append_s16(std::span<const int16_t> in, std::vector<int32_t> &out)
{
    for (int16_t s : in) {
        out.push_back(s16_to_word(s));
    }
}

// The routine wants frames per channel: 4080 stereo samples are 2040 frames. Without a gain, or
// with no output, the samples stay untouched.
void apply_gain(std::span<int16_t> s, int32_t channels, std::optional<int16_t> gain)
{
    if (gain && !s.empty()) {
        RES_Volume_ProcessFrame(s.data(), static_cast<int32_t>(s.size()) / channels, 16, channels, *gain);
    }
}

// 32 is the width of the word, not the precision: the wide path calls this after its samples have
// been brought to full scale.
void apply_gain(std::span<int32_t> s, int32_t channels, std::optional<int16_t> gain)
{
    if (gain && !s.empty()) {
        RES_Volume_ProcessFrame(s.data(), static_cast<int32_t>(s.size()) / channels, 32, channels, *gain);
    }
}

class PublicEngine final : public Engine {
public:
    PublicEngine(zu::Resampler rs, const Request &r) : rs_(std::move(rs))
    {
        // Reads from the member, because the parameter has been moved from by now.
        info_ = describe(*rs_.native());
        channels_ = r.channels;
        out_rate_ = r.out_rate;
        step_rate_ = r.in_rate;
        gain_ = r.gain;
    }

    bool process(std::span<const int32_t> in, std::vector<int32_t> &out) override
    {
        to_s16(in, in16_);
        // Room for the most frames this block can give. The block may give fewer, so the gain and
        // the append below work on r.output and not on the whole buffer.
        out16_.resize(rs_.max_output_frames(in.size() / channels_) * channels_);
        const auto r = rs_.process(in16_, out16_);
        if (!r) {
            return false;
        }
        apply_gain(r.output, channels_, gain_);
        append_s16(r.output, out);
        return true;
    }

private:
    zu::Resampler rs_;
    std::vector<int16_t> in16_, out16_;
};

// Serves both widths with one state object; bits_ chooses the branch in process and must match the
// bits the state was created with.
class PolyphaseEngine final : public Engine {
public:
    PolyphaseEngine(RES_ResamplerState *st, const Request &r, int bits) : st_(st), bits_(bits)
    {
        info_ = describe(*st_);
        channels_ = r.channels;
        out_rate_ = r.out_rate;
        step_rate_ = r.in_rate;
        precision_bits_ = bits;
        gain_ = r.gain;
    }
    // Copying is deleted below because each adapter frees its state.
    ~PolyphaseEngine() override { RES_NEW_ResamplerFree(st_); }
    PolyphaseEngine(const PolyphaseEngine &) = delete;
    PolyphaseEngine &operator=(const PolyphaseEngine &) = delete;

    bool process(std::span<const int32_t> in, std::vector<int32_t> &out) override
    {
        const int32_t frames = static_cast<int32_t>(in.size()) / channels_;
        const int32_t bound = RES_NEW_ResamplerGetMaxOutputNum(st_, frames);
        // Tested before the cast to size_t, which would turn a negative refusal into an enormous
        // buffer size.
        if (bound < 0) {
            return false;
        }
        const size_t samples = static_cast<size_t>(bound) * channels_;
        if (bits_ == 16) {
            to_s16(in, in16_);
            out16_.resize(samples);
            const int32_t n = process_frame(in16_.data(), out16_.data(), frames);
            // Negative means refused; zero is a valid result and appends nothing.
            if (n < 0) {
                return false;
            }
            const std::span<int16_t> got(out16_.data(), static_cast<size_t>(n) * channels_);
            apply_gain(got, channels_, gain_);
            append_s16(got, out);
            return true;
        }
        // The 24-bit path takes full-scale words as they are: the sample
        // stands in the top bits of each word.
        out32_.resize(samples);
        const int32_t n = process_frame(in.data(), out32_.data(), frames);
        if (n < 0) {
            return false;
        }
        const std::span<int32_t> got(out32_.data(), static_cast<size_t>(n) * channels_);
        // Widened in place and before the gain, so that the volume routine sees full-scale words.
        // Mono output needs bits_ for this and stereo does not, hence the two helpers.
        for (int32_t &w : got) {
            w = channels_ == 1 ? wide_mono_to_word(w, bits_) : wide_stereo_to_word(w);
        }
        apply_gain(got, channels_, gain_);
        out.insert(out.end(), got.begin(), got.end());
        return true;
    }

private:
    // Returns the output frames per channel, or a negative value on refusal. The buffers are
    // untyped because both widths come through here.
    int32_t process_frame(const void *in, void *out, int32_t frames)
    {
        // The object's own rates: no reconfiguration.  A linear wrapper holds none.
        const int32_t in_rate = st_->bLinear != 0 ? 0 : st_->s32InRate;
        const int32_t out_rate = st_->bLinear != 0 ? 0 : st_->s32OutRate;
        return RES_NEW_ResamplerProcessFrame(st_, in, out, frames, in_rate, out_rate, 1);
    }

    RES_ResamplerState *st_;
    int bits_;
    std::vector<int16_t> in16_, out16_;
    std::vector<int32_t> out32_;
};

class LinearEngine final : public Engine {
public:
    LinearEngine(zu::LinearResampler<int16_t> lin, const Request &r) : lin_(std::move(lin))
    {
        info_ = describe(*lin_.native());
        channels_ = r.channels;
        out_rate_ = r.out_rate;
        // The step the engine really uses, including any speed adjustment, and not r.in_rate.
        // Conversion derives the stream's length from it: at an output rate of 48000 and a step of
        // 52800, 1000 input frames give 909 output frames.
        step_rate_ = lin_.native()->s32Step;
        gain_ = r.gain;
    }

    bool process(std::span<const int32_t> in, std::vector<int32_t> &out) override
    {
        to_s16(in, in16_);
        out16_.resize(lin_.max_output_frames(in.size() / channels_) * channels_);
        const auto r = lin_.process(in16_, out16_);
        if (!r) {
            return false;
        }
        apply_gain(r.output, channels_, gain_);
        append_s16(r.output, out);
        return true;
    }

private:
    zu::LinearResampler<int16_t> lin_;
    std::vector<int16_t> in16_, out16_;
};

}  // namespace

std::unique_ptr<Engine> make_public_engine(const Request &request)
{
    zu::Resampler rs(request.in_rate, request.out_rate, request.channels);
    if (!rs) {
        return nullptr;
    }
    return std::make_unique<PublicEngine>(std::move(rs), request);
}

std::unique_ptr<Engine> make_polyphase_engine(const Request &request, int bits)
{
    RES_ResamplerState *st = RES_NEW_ResamplerCreate(request.in_rate, request.out_rate, request.channels, bits, 0);
    if (st == nullptr) {
        return nullptr;
    }
    // The create call can hand back a linear wrapper. At 16 bits that is kept and process_frame
    // allows for it; at other widths it is freed and refused, so the wide branch of process runs
    // on polyphase states alone.
    if (bits != 16 && st->bLinear != 0) {
        RES_NEW_ResamplerFree(st);
        return nullptr;
    }
    return std::make_unique<PolyphaseEngine>(st, request, bits);
}

std::unique_ptr<Engine> make_linear_engine(const Request &request)
{
    zu::LinearResampler<int16_t> lin(request.in_rate, request.out_rate, request.channels);
    // The speed is tried only on a resampler that was created, and before the move below, since
    // the adapter's constructor reads the resulting step. A refused speed gives null, just as a
    // failed creation does.
    if (!lin || (request.speed && !lin.set_speed(*request.speed))) {
        return nullptr;
    }
    return std::make_unique<LinearEngine>(std::move(lin), request);
}

}  // namespace zr
