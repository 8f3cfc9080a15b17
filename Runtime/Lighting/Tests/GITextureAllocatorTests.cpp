/*
 * Creates a GI cubemap through the allocator's kit interface and checks the engine object behind
 * it: format, mip chain, face addresses, zeroed texels and tag. The handle leads to a
 * GICubemapTexture, whose instance ID leads to the Cubemap, and releasing the handle must destroy
 * that object. The second test covers a failed creation, which returns null and logs an error.
 */
#include "Runtime/Lighting/GITextureAllocator.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"

#include <gtest/gtest.h>

TEST(GITextureAllocator, ACubemapOfSize16HasSixFacesOneFaceApartAndIsDestroyedOnRelease)
{
    lighttest::EnsureLightingClasses();
    GITextureAllocator allocator;
    Enlighten::ICubemapHandle* handle = allocator.CreateCubemap(16, 77);
    ASSERT_NE(handle, nullptr);
    GICubemapTexture* texture = static_cast<GICubemapTexture*>(handle->GetTexture());
    Cubemap* cubemap = dynamic_cast<Cubemap*>(Object::IDToPointer(texture->GetCubemapInstanceID()));
    ASSERT_NE(cubemap, nullptr);
    EXPECT_EQ(cubemap->GetName(), std::string("Zelva GI cubemap"));
    EXPECT_EQ(cubemap->GetHideFlags(), 61u);
    EXPECT_EQ(cubemap->GetDataWidth(), 16);
    EXPECT_EQ(cubemap->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(texture->GetRowSize(), 16 * 4);
    // Sizes 16, 8, 4, 2 and 1 make the five mips.
    EXPECT_EQ(texture->GetMipCount(), 5);
    // One face with its mip chain: 16^2 + 8^2 + 4^2 + 2^2 + 1 texels of 4 bytes.
    const std::ptrdiff_t faceSize = (256 + 64 + 16 + 4 + 1) * 4;
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(static_cast<std::uint8_t*>(texture->GetFaceAddress(face)) -
                      static_cast<std::uint8_t*>(texture->GetFaceAddress(0)),
                  face * faceSize);
    // Valid faces are 0 to 5; one past the end gives null instead of an address behind the data.
    EXPECT_EQ(texture->GetFaceAddress(6), nullptr);
    // The faces lie in the cubemap's own image data, so writes through these addresses need no
    // copy back.
    EXPECT_EQ(texture->GetFaceAddress(0), cubemap->GetImageData(0));
    const std::uint8_t* texels = static_cast<std::uint8_t*>(texture->GetFaceAddress(5));
    for (int i = 0; i < faceSize; ++i)
        ASSERT_EQ(texels[i], 0) << i;
    EXPECT_TRUE(texture->HasTag(77));
    EXPECT_FALSE(texture->HasTag(78));

    // The ID is read before Release, because the texture must not be touched afterwards.
    const int id = texture->GetCubemapInstanceID();
    handle->Release();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);

    // Every other request of the kit gives nothing.
    EXPECT_EQ(allocator.CreateTexture(), nullptr);
    EXPECT_EQ(allocator.CreateTextureArray(), nullptr);
    EXPECT_EQ(allocator.GetTextureCount(), 0);
}

TEST(GITextureAllocator, AFailedCubemapIsReported)
{
    lighttest::EnsureLightingClasses();
    // The log outlives a single test, so it is emptied first; otherwise back() could find a
    // message from an earlier one.
    objtest::LoggedMessages().clear();
    GITextureAllocator allocator;
    EXPECT_EQ(allocator.CreateCubemap(0, 1), nullptr);
    ASSERT_FALSE(objtest::LoggedMessages().empty());
    EXPECT_NE(objtest::LoggedMessages().back().find("Error allocating texture for dynamic cubemap."),
              std::string::npos);
}
