#include <gtest/gtest.h>

#include "host_alloc.h"
#include "zu_resampler2x.h"

// Linked against the shared library: the executable's services, not the
// library's defaults, serve the library's requests.
TEST(HostServicesShared, LibraryCallsTheHostsServices)
{
    zt::alloc_reset();
    const int live = zt::alloc_live();
    RES_ResamplerState *rs = RES_Resampler2X_Create(48000, 48000, 0, 1);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(zt::alloc_requests(), 2);
    EXPECT_EQ(zt::alloc_live(), live + 2);
    RES_Resampler2X_Free(rs);
    EXPECT_EQ(zt::alloc_live(), live);

    zt::alloc_fail_at(0);
    EXPECT_EQ(RES_Resampler2X_Create(48000, 48000, 0, 1), nullptr);
    EXPECT_EQ(zt::alloc_live(), live);
}
