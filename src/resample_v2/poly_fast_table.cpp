// The loops processing uses, chosen when the library is built: the SIMD
// twins of the target where they exist, else the reference.
#include "poly_loops.h"

namespace zu {

#if defined(ZU_HAVE_SSE2_KERNELS)
const PolyLoops &kPolyLoopsFast = kPolyLoopsSse2;
#elif defined(ZU_HAVE_NEON)
const PolyLoops &kPolyLoopsFast = kPolyLoopsNeon;
#else
const PolyLoops &kPolyLoopsFast = kPolyLoopsRef;
#endif

}  // namespace zu
