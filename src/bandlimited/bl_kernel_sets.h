// The inner loop's kernel sets by instruction set (zu_isa.h picks one).
#ifndef ZU_BL_KERNEL_SETS_H
#define ZU_BL_KERNEL_SETS_H

#include "bl_kernel.h"
#include "zu_isa.h"

namespace zu::bl {

struct KernelSet {
    DotFn dot;
    CombineFn combine;
    SideFn side;
};

extern const KernelSet *const kKernelSets[kIsaCount];

}  // namespace zu::bl

#endif  // ZU_BL_KERNEL_SETS_H
