// The loops processing uses.  Until SIMD twins exist for a target, the fast
// table is the reference table.
#include "poly_loops.h"

namespace zu {

const PolyLoops kPolyLoopsFast = kPolyLoopsRef;

}  // namespace zu
