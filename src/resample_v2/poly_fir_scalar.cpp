// The reference loops of the polyphase engine, one instance per output form,
// channel count and taps.
#include "poly_fir.h"
#include "poly_loops.h"

namespace zu {

const PolyLoops kPolyLoopsRef = {
    {poly_loop_ref<Tap16, EmitQ15, 8, 1>, poly_loop_ref<Tap16, EmitQ15, 16, 1>},
    {poly_loop_ref<Tap16, EmitQ15, 8, 2>, poly_loop_ref<Tap16, EmitQ15, 16, 2>},
    {
        {poly_loop_ref<TapWide, EmitMonoWide<16>, 8, 1>, poly_loop_ref<TapWide, EmitMonoWide<16>, 16, 1>},
        {poly_loop_ref<TapWide, EmitMonoWide<18>, 8, 1>, poly_loop_ref<TapWide, EmitMonoWide<18>, 16, 1>},
        {poly_loop_ref<TapWide, EmitMonoWide<20>, 8, 1>, poly_loop_ref<TapWide, EmitMonoWide<20>, 16, 1>},
        {poly_loop_ref<TapWide, EmitMonoWide<24>, 8, 1>, poly_loop_ref<TapWide, EmitMonoWide<24>, 16, 1>},
    },
    {poly_loop_ref<TapWide, EmitStereoWide, 8, 2>, poly_loop_ref<TapWide, EmitStereoWide, 16, 2>},
};

}  // namespace zu
