// The loops processing uses, chosen when the library is built: the SIMD
// twins of the target where they exist, else the reference.
#include "poly_loops.h"

namespace zu {

#if defined(__x86_64__) && defined(__SSE2__)
const PolyLoops &kPolyLoopsFast = kPolyLoopsSse2;
#elif defined(ZU_HAVE_NEON)
const PolyLoops &kPolyLoopsFast = kPolyLoopsNeon;
#else
const PolyLoops &kPolyLoopsFast = kPolyLoopsRef;
#endif

}  // namespace zu
