/*
 * Memory services that the host platform provides and the library imports.
 *
 * The library takes every block it needs through these three calls, always
 * passing RES_MODULE_ID.  A host that defines them gets its own called (linked
 * statically, linked dynamically, or when it dlopen()s the library from an
 * executable that exports them); a host that defines none gets a default over
 * the C runtime's malloc, calloc and free.
 *
 * What the library relies on: null on exhaustion, blocks aligned for 32-bit
 * words, and zeroed contents from ZU_CALLOC.  It never passes null to ZU_FREE
 * and calls the services only from its create and free calls (never while
 * processing), at most two blocks a converter; a create that meets null
 * releases what it took and reports the failure as its header says.
 *
 * Threads: the services are called from whichever thread creates or frees;
 * a host that does that on several threads at once provides thread-safe ones
 * (the default is, as the C runtime's are).
 */
#ifndef ZU_PLATFORM_H
#define ZU_PLATFORM_H

#include "zu_defs.h"

#define RES_MODULE_ID 23

ZU_BEGIN_DECLS

ZU_API void *ZU_MALLOC(int32_t module, uint32_t size);
ZU_API void *ZU_CALLOC(int32_t module, uint32_t count, uint32_t size);
ZU_API void ZU_FREE(int32_t module, void *p);

ZU_END_DECLS

#endif /* ZU_PLATFORM_H */
