#include <gtest/gtest.h>

#include "host_alloc.h"
#include "zu_platform.h"
#include "zu_resampler2x.h"

// What the integer-ratio create asks for: one record from ZU_MALLOC, then the
// zeroed work buffer from ZU_CALLOC, both with module id 23; free returns both.
TEST(HostServicesStatic, CreateAsksForRecordThenZeroedBuffer)
{
    zt::alloc_reset();
    const int live = zt::alloc_live();
    const int errors = zt::alloc_errors();
    RES_ResamplerState *rs = RES_Resampler2X_Create(8000, 16000, 1, 2);
    ASSERT_NE(rs, nullptr);
    auto log = zt::alloc_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, zt::AllocKind::Malloc);
    EXPECT_EQ(log[0].module, RES_MODULE_ID);
    EXPECT_EQ(log[0].size, sizeof(RES_ResamplerState));
    EXPECT_EQ(log[1].kind, zt::AllocKind::Calloc);
    EXPECT_EQ(log[1].module, RES_MODULE_ID);
    EXPECT_EQ(log[1].count, 64u + 2u * 8192u);
    EXPECT_EQ(log[1].size, 2u);
    EXPECT_EQ(zt::alloc_live(), live + 2);
    RES_Resampler2X_Free(rs);
    EXPECT_EQ(zt::alloc_live(), live);
    EXPECT_EQ(zt::alloc_errors(), errors);
}
