// Default memory services for a host that brings none.  They are weak, and
// alone in this file, so that a host's own ZU_MALLOC/ZU_CALLOC/ZU_FREE win in
// a static link (this member is then never pulled from the archive) and in a
// dynamic one (the executable's definitions come first in symbol lookup).
#include <cstdlib>

#include "zu_platform.h"

extern "C" {

__attribute__((weak)) void *ZU_MALLOC(int32_t module, uint32_t size)
{
    (void)module;
    return std::malloc(size == 0 ? 1 : size);
}

__attribute__((weak)) void *ZU_CALLOC(int32_t module, uint32_t count, uint32_t size)
{
    (void)module;
    if (count == 0 || size == 0) {
        return std::calloc(1, 1);
    }
    return std::calloc(count, size);
}

__attribute__((weak)) void ZU_FREE(int32_t module, void *p)
{
    (void)module;
    std::free(p);
}

}  // extern "C"
