/* Export and linkage macros shared by every public header of zuresample, and
 * the library's version. */
#ifndef ZU_DEFS_H
#define ZU_DEFS_H

#include <stdint.h>

/* The version, written only here: CMakeLists.txt reads these three lines for
 * the project version, the shared library's VERSION and SOVERSION (the major)
 * and zuresample.pc. */
#define ZU_VERSION_MAJOR 0
#define ZU_VERSION_MINOR 1
#define ZU_VERSION_PATCH 0

#define ZU_VERSION_STR_(x) #x
#define ZU_VERSION_STR(x)  ZU_VERSION_STR_(x)
/* "0.1.0" */
#define ZU_VERSION_STRING \
    ZU_VERSION_STR(ZU_VERSION_MAJOR) "." ZU_VERSION_STR(ZU_VERSION_MINOR) "." ZU_VERSION_STR(ZU_VERSION_PATCH)

#if defined(__GNUC__) || defined(__clang__)
#define ZU_API __attribute__((visibility("default")))
#else
#define ZU_API
#endif

#ifdef __cplusplus
#define ZU_BEGIN_DECLS extern "C" {
#define ZU_END_DECLS   }
#else
#define ZU_BEGIN_DECLS
#define ZU_END_DECLS
#endif

#endif /* ZU_DEFS_H */
