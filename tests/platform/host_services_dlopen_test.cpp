#include <dlfcn.h>
#include <gtest/gtest.h>

#include "host_alloc.h"
#include "zu_resampler2x.h"

// An executable built with -rdynamic dlopen()s the library: the services it
// exports are the ones the library calls.
TEST(HostServicesDlopen, LibraryCallsTheExportedServices)
{
    void *lib = dlopen(ZU_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto create = reinterpret_cast<decltype(&RES_Resampler2X_Create)>(dlsym(lib, "RES_Resampler2X_Create"));
    auto release = reinterpret_cast<decltype(&RES_Resampler2X_Free)>(dlsym(lib, "RES_Resampler2X_Free"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(release, nullptr);

    zt::alloc_reset();
    const int live = zt::alloc_live();
    RES_ResamplerState *rs = create(16000, 8000, 2, 2);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(zt::alloc_requests(), 2);
    EXPECT_EQ(zt::alloc_live(), live + 2);
    release(rs);
    EXPECT_EQ(zt::alloc_live(), live);
    dlclose(lib);
}
