// The masked name CRC of animated material properties.

#include "Runtime/GfxDevice/FastPropertyName.h"

#include <gtest/gtest.h>

TEST(PropertyNameHash, Low28BitsOfTheNameCRC)
{
    EXPECT_EQ(CRC32OfString("123456789"), 0xCBF43926u);
    EXPECT_EQ(CRC32OfStringLow28Bits("123456789"), 0x0BF43926u);
    EXPECT_EQ(CRC32OfStringLow28Bits(""), 0u);
    EXPECT_EQ(CRC32OfStringLow28Bits(nullptr), 0u);
}
