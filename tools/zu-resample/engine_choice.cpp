// Which converter serves a stream, and the refusals that name the problem.
#include <initializer_list>
#include <string>
#include <utility>

#include "engine.h"
#include "engine_adapters.h"
#include "text.h"

namespace zr {

namespace {

// Once the linear and 24-bit cases are ruled out, a pair needs both rates in this list to go
// through the public calls: 44100 -> 48000 does, 44100 -> 37800 goes to the 16-bit polyphase
// engine.
constexpr int32_t kStandardRates[] = {8000,  11025, 12000, 16000, 22050,  24000, 32000,
                                      44100, 48000, 88200, 96000, 176400, 192000};

bool standard(int32_t rate)
{
    for (int32_t r : kStandardRates) {
        if (r == rate) {
            return true;
        }
    }
    return false;
}

// Returns the first refusal as text, or an empty string when the request may go on to choose().
std::string check(const Request &r)
{
    if (r.channels < 1) {
        return "the input has no channels";
    }
    if (r.channels > kMaxChannels) {
        return cat("the input has ", std::to_string(r.channels), " channels; at most ",
                   std::to_string(kMaxChannels), " are supported");
    }
    for (auto [what, rate] : {std::pair{"input rate", r.in_rate}, std::pair{"output rate", r.out_rate}}) {
        if (rate <= 0) {
            return cat(what, " ", std::to_string(rate), " Hz: a rate must be above 0 Hz");
        }
        if (rate > kMaxRate) {
            return cat(what, " ", std::to_string(rate), " Hz: rates above ", std::to_string(kMaxRate),
                       " Hz are not supported");
        }
    }
    if (r.speed && (*r.speed < -100 || *r.speed > 100)) {
        return cat("speed ", std::to_string(*r.speed), " per mille: the adjustment must be from -100 to 100");
    }
    return {};
}

// The order of the tests sets the priority: a speed setting, even an explicit 0, or more than two
// channels goes to the linear engine before the width of the input is looked at.
std::unique_ptr<Engine> choose(const Request &r, std::string &note)
{
    if (r.speed || r.channels > 2) {
        note = "the linear engine carries 16 bits";
        return make_linear_engine(r);
    }
    if (r.wide_input) {
        if (auto wide = make_polyphase_engine(r, 24)) {
            return wide;
        }
        // A null from the 24-bit attempt is not a failure: the note records the reason and the
        // pair goes on to the 16-bit choices below.
        note = cat("the polyphase wide path does not serve ", std::to_string(r.in_rate), " -> ",
                   std::to_string(r.out_rate), " Hz");
    }
    if (standard(r.in_rate) && standard(r.out_rate)) {
        return make_public_engine(r);
    }
    return make_polyphase_engine(r, 16);
}

}  // namespace

MadeEngine make_engine(const Request &request)
{
    MadeEngine made;
    made.error = check(request);
    if (!made.error.empty()) {
        return made;
    }
    std::string note;
    made.engine = choose(request, note);
    // choose() may fill the note for 16-bit input too, where no precision is lost, so it is passed
    // on for wide input alone.
    if (made.engine && request.wide_input) {
        made.engine->set_precision_note(note);
    }
    if (!made.engine) {
        made.error = cat("the library could not create a converter for ", std::to_string(request.in_rate), " -> ",
                         std::to_string(request.out_rate), " Hz, ", std::to_string(request.channels), " channels");
    }
    return made;
}

}  // namespace zr
