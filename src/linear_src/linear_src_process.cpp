// Frame processing of the linear engine: pass-through, interpolation (through
// the kernel set in use; linear_interp.h has the arithmetic) and the
// hand-over that a switch of the speed adjustment requests.
#include <cstddef>
#include <cstring>

#include "linear_interp.h"
#include "zu_linear_src.h"

namespace zu {

const LinearKernels kLinearScalar = linear_kernels<EmitLinearRef>();

constinit const LinearKernels *const kLinearSets[kIsaCount] = {
    &kLinearScalar,              // scalar
    ZU_ON_X86_64(&kLinearSse2),  // sse2
    ZU_ON_X86_64(&kLinearAvx2),  // avx2
    ZU_ON_ARM(&kLinearNeon),     // neon
};

}  // namespace zu

namespace {

// A frame count as the int32 result; only a call of about 2^31 frames could
// write more.
int32_t frames_result(size_t frames)
{
    return frames > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(frames);
}

template <typename Sample>
size_t interpolate(RES_LinearSRC_State &st, const Sample *in, int32_t first, int32_t n, Sample *out)
{
    const zu::LinearKernels &k = zu::isa_pick(zu::kLinearSets);
    const int32_t ch = st.s32Channels;
    const int slot = ch >= 1 && ch <= zu::kLinearMaxChannels ? ch - 1 : zu::kLinearMaxChannels;
    if constexpr (sizeof(Sample) == 2) {
        return k.s16[slot](st, in, first, n, out);
    } else {
        return k.s32[slot](st, in, first, n, out);
    }
}

template <typename Sample>
int32_t process(RES_LinearSRC_State &st, const Sample *in, Sample *out, int32_t n)
{
    const size_t ch = static_cast<size_t>(st.s32Channels);
    const size_t samples = static_cast<size_t>(n) * ch;
    const bool interpolating = st.s32Step != st.s32OutRate;

    if (st.bRefresh != 0) {
        st.bRefresh = 0;
        if (!interpolating) {
            // Back to pass-through: the stored frame is the last input frame
            // of the interpolation, which only its next interval would emit.
            for (size_t c = 0; c < ch; ++c) {
                out[c] = static_cast<Sample>(st.as32LastFrame[c]);
            }
            std::memcpy(out + ch, in, samples * sizeof(Sample));
            return frames_result(static_cast<size_t>(n) + 1);
        }
        // Interpolation starts (or goes on at a new step) from input frame 0;
        // the stored frame may be stale, as the pass-through never updates it.
        for (size_t c = 0; c < ch; ++c) {
            st.as32LastFrame[c] = in[c];
        }
        return frames_result(interpolate(st, in, 1, n, out));
    }
    if (!interpolating) {
        std::memcpy(out, in, samples * sizeof(Sample));
        return n;
    }
    return frames_result(interpolate(st, in, 0, n, out));
}

}  // namespace

extern "C" int32_t RES_LinearSRC_ProcessFrame(RES_LinearSRC_State *pstState, const void *pInput, void *pOutput,
                                              int32_t s32Frames)
{
    if (pstState == nullptr || pInput == nullptr || pOutput == nullptr || s32Frames <= 0) {
        return 0;
    }
    if (pstState->s32BitWidth == 16) {
        return process(*pstState, static_cast<const int16_t *>(pInput), static_cast<int16_t *>(pOutput),
                       s32Frames);
    }
    return process(*pstState, static_cast<const int32_t *>(pInput), static_cast<int32_t *>(pOutput), s32Frames);
}
