#include <gtest/gtest.h>
TEST(Solver2DPlaceholder, Builds) { EXPECT_TRUE(true); }
