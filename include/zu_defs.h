/* Export and linkage macros shared by every public header of zuresample. */
#ifndef ZU_DEFS_H
#define ZU_DEFS_H

#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define ZU_API __attribute__((visibility("default")))
#else
#define ZU_API
#endif

#ifdef __cplusplus
#define ZU_BEGIN_DECLS extern "C" {
#define ZU_END_DECLS }
#else
#define ZU_BEGIN_DECLS
#define ZU_END_DECLS
#endif

#endif /* ZU_DEFS_H */
