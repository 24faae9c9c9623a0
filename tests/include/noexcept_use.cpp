// zuresample.hpp in a build without exceptions or RTTI, as the library's own.
#include "zuresample.hpp"

int zu_hpp_noexcept_frames(const int16_t *in, int16_t *out)
{
    zu::Resampler rs(44100, 48000, 1);
    const auto r = rs.process(std::span<const int16_t>(in, 2048), std::span<int16_t>(out, 2231));
    return r ? static_cast<int>(r.frames) : -1;
}
