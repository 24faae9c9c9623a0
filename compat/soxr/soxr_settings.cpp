// soxr's settings constructors (quality, io, runtime) and version.  A recipe sets the precision that
// chooses the preset (soxr_api.cpp) and reports the passband that preset
// keeps; the phase response is linear whatever is asked.
#include "soxr.h"

namespace {

struct Recipe {
    double precision;
    double passband_end;
};

// By recipe number: QQ, LQ, MQ, 16-, 20-, 24-, 28- and 32-bit, then the
// three libsamplerate-like ones (best, medium, fast).
constexpr Recipe kRecipes[] = {
    {0, 0.80},   {16, 0.90},  {16, 0.90},  {16, 0.90}, {20, 0.95}, {24, 0.975},
    {28, 0.975}, {32, 0.975}, {28, 0.975}, {20, 0.95}, {16, 0.90},
};

}  // namespace

soxr_quality_spec_t soxr_quality_spec(unsigned long recipe, unsigned long flags)
{
    soxr_quality_spec_t q{};
    const unsigned long index = recipe & 0xf;
    const Recipe r = index < sizeof kRecipes / sizeof kRecipes[0] ? kRecipes[index] : kRecipes[SOXR_HQ];
    q.precision = r.precision;
    q.phase_response = 50;
    q.passband_end = r.passband_end;
    q.stopband_begin = 1;
    q.flags = flags;
    return q;
}

soxr_io_spec_t soxr_io_spec(soxr_datatype_t itype, soxr_datatype_t otype)
{
    soxr_io_spec_t io{};
    io.itype = itype;
    io.otype = otype;
    io.scale = 1;
    return io;
}

soxr_runtime_spec_t soxr_runtime_spec(unsigned num_threads)
{
    soxr_runtime_spec_t rt{};
    rt.log2_min_dft_size = 10;
    rt.log2_large_dft_size = 17;
    rt.coef_size_kbytes = 400;
    rt.num_threads = num_threads;
    return rt;
}

char const *soxr_version(void) { return "libsoxr-" SOXR_THIS_VERSION_STR; }
