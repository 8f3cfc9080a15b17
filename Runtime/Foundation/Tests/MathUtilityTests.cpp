// Scalar helpers of the math library.

#include "Runtime/Foundation/Math/MathUtility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

// Values read from outside data convert without the undefined out-of-range conversion.
TEST(MathUtility, SaturatedFloatToIntHoldsOutOfRangeValues)
{
    // In-range values are cut toward zero, values beyond the range stop at these limits, and NaN
    // becomes 0.
    const int32_t lowest = std::numeric_limits<int32_t>::min();
    const int32_t highest = std::numeric_limits<int32_t>::max();
    struct Case
    {
        // Near 2^31 floats are 128 apart, so 2147483520 is the largest one that fits. The next,
        // 2147483648, is one past the int maximum and must saturate.
        float in;
        int32_t out;
    } cases[] = {{0.0f, 0},
                 {16.9f, 16},
                 {-16.9f, -16},
                 {2147483520.0f, 2147483520},
                 {2147483648.0f, highest},
                 {7.10848e+26f, highest},
                 {-2147483648.0f, lowest},
                 {-3e30f, lowest},
                 {std::numeric_limits<float>::infinity(), highest},
                 {-std::numeric_limits<float>::infinity(), lowest},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SaturatedFloatToInt(c.in), c.out) << c.in;
}
