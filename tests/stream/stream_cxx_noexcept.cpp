// zu::Stream compiled without exceptions or RTTI: it needs neither.
#include <vector>

#include "zuresample.hpp"

int zu_stream_cxx_noexcept_use()
{
    zu::Stream st(44100, 48000, 2, ZU_STREAM_S32);
    std::vector<int32_t> in(2 * 64), out(2 * 128);
    const zu::StreamResult r = st.process<int32_t>(in, out);
    return r ? static_cast<int>(r.frames_out) : r.error;
}
