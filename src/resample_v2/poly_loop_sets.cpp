// The polyphase loop sets by instruction set; processing takes the one in use.
#include "poly_loops.h"

namespace zu {

constinit const PolyLoops *const kPolyLoopSets[kIsaCount] = {
    &kPolyLoopsRef,                 // scalar
    ZU_ON_X86_64(&kPolyLoopsSse2),  // sse2
    ZU_ON_X86_64(&kPolyLoopsAvx2),  // avx2
    ZU_ON_ARM(&kPolyLoopsNeon),     // neon
};

constinit const PolyLoops *const kPolyLoopSetsLent[kIsaCount] = {
    &kPolyLoopsRef,
    ZU_ON_X86_64(&kPolyLoopsSse2),
    ZU_ON_X86_64(&kPolyLoopsAvx2Lent),
    ZU_ON_ARM(&kPolyLoopsNeon),
};

}  // namespace zu
