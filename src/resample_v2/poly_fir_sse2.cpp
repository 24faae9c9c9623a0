// SSE2 twins of the polyphase loops: the shared walk over the SSE2 sums of
// poly_fir_sse2.h.
#include "poly_fir_sse2.h"
#include "poly_fir.h"
#include "poly_loops.h"

namespace zu {

const PolyLoops kPolyLoopsSse2 = {
    {poly_walk_loop<Dot16, EmitQ15, 8, 1>, poly_walk_loop<Dot16, EmitQ15, 16, 1>},
    {poly_walk_loop<Dot16, EmitQ15, 8, 2>, poly_walk_loop<Dot16, EmitQ15, 16, 2>},
    {
        {poly_walk_loop<DotWide, EmitMonoWide<16>, 8, 1>, poly_walk_loop<DotWide, EmitMonoWide<16>, 16, 1>},
        {poly_walk_loop<DotWide, EmitMonoWide<18>, 8, 1>, poly_walk_loop<DotWide, EmitMonoWide<18>, 16, 1>},
        {poly_walk_loop<DotWide, EmitMonoWide<20>, 8, 1>, poly_walk_loop<DotWide, EmitMonoWide<20>, 16, 1>},
        {poly_walk_loop<DotWide, EmitMonoWide<24>, 8, 1>, poly_walk_loop<DotWide, EmitMonoWide<24>, 16, 1>},
    },
    {poly_walk_loop<DotWide, EmitStereoWide, 8, 2>, poly_walk_loop<DotWide, EmitStereoWide, 16, 2>},
};

}  // namespace zu
