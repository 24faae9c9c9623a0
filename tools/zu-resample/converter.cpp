#include "converter.h"

#include "conversion.h"
#include "engine.h"
#include "text.h"

namespace zr {

namespace {

class ExactConverter final : public Converter {
public:
    ExactConverter(std::unique_ptr<Engine> engine, const std::string &fallback)
        : engine_obj_(std::move(engine)), conversion_(*engine_obj_)
    {
        engine_ = summary(engine_obj_->info());
        precision_bits_ = engine_obj_->precision_bits();
        quality_note_ = fallback;
        precision_note_ = engine_obj_->precision_note();
        pass_through_ = engine_obj_->info().filter == "pass-through";
    }
    bool push(std::span<const int32_t> frames, std::vector<int32_t> &out) override
    {
        return conversion_.push(frames, out);
    }
    bool finish(std::vector<int32_t> &out) override { return conversion_.finish(out); }
    int64_t frames_in() const override { return conversion_.frames_in(); }
    int64_t frames_out() const override { return conversion_.frames_out(); }

private:
    std::unique_ptr<Engine> engine_obj_;
    Conversion conversion_;
};

}  // namespace

MadeConverter make_converter(const ConverterRequest &request)
{
    MadeConverter made;
    std::string fallback;
    if (request.quality != Quality::exact) {
        // The band-limited engine is not in this build: the exact quality serves.
        fallback = cat(quality_name(request.quality), " needs the band-limited engine, not in this build");
    }
    Request r;
    r.in_rate = request.in_rate;
    r.out_rate = request.out_rate;
    r.channels = request.channels;
    r.wide_input = request.wide_input;
    r.speed = request.speed;
    r.gain = request.gain;
    MadeEngine engine = make_engine(r);
    if (!engine.engine) {
        made.error = engine.error;
        if (!fallback.empty() && request.channels > kMaxChannels) {
            made.error += " (the band-limited engine, which takes 32, is not in this build)";
        }
        return made;
    }
    made.converter = std::make_unique<ExactConverter>(std::move(engine.engine), fallback);
    return made;
}

}  // namespace zr
