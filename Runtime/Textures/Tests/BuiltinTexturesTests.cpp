// The built-in textures: generated contents (attenuation curve, halo, dither masks, specular
// lookup, plain colours), sampler settings, the getters and the one-time creation.

#include "Runtime/Textures/LightAttenuation.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Textures are created once for the whole suite and shared, so the tests only read them.
class BuiltinTexturesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        // Class callbacks have to be registered before InitializeAllClasses runs, and the classes
        // have to exist before any texture is produced.
        RegisterInitializeClassCallback(
            Texture2D::GetClassIDStatic(), [] { Texture2D::RegisterClass(); }, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(
            Cubemap::GetClassIDStatic(), [] { Cubemap::RegisterClass(); }, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(
            Texture3D::GetClassIDStatic(), [] { Texture3D::RegisterClass(); }, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        ASSERT_TRUE(InitializeGfxDevice(true));
        // The capabilities are set before the textures are created, because the tests read 16-bit
        // R16 texels and expect the 3D dither mask to exist.
        GetGraphicsCaps().supportsTextureFormat[kTexFormatR16] = true;
        GetGraphicsCaps().supports3DTextures = true;
        InitializeBuiltinTextures();
    }
    // The other texture tests of this program count the live textures' settings calls.
    static void TearDownTestSuite()
    {
        // The textures go before the device they were created with.
        CleanupBuiltinTextures();
        EXPECT_EQ(GetWhiteTexture(), nullptr);
        DestroyGfxDevice();
    }
    // The cast gives null for a texture of another class as well, so callers check the result
    // before using it.
    static Texture2D* Find2D(const char* name) { return dynamic_cast<Texture2D*>(FindBuiltinTexture(name)); }
    // The index counts 16-bit texels over the whole image, row * width + column.
    static uint16_t Word(const Texture2D* texture, int index)
    {
        uint16_t word;
        std::memcpy(&word, texture->GetImageData(0) + index * 2, 2);
        return word;
    }
};

TEST_F(BuiltinTexturesTest, AttenuationFollowsTheLightCurve)
{
    Texture2D* attenuation = GetAttenuationTexture();
    ASSERT_NE(attenuation, nullptr);
    EXPECT_EQ(attenuation->GetTextureFormat(), kTexFormatR16);
    EXPECT_EQ(attenuation->GetDataWidth(), 1024);
    EXPECT_EQ(Word(attenuation, 0), 65535);
    // Texel 655 (t below 0.64) is the plain curve, texel 656 (t = 0.640625) is faded.
    const float unscaled = 1.0f / (25.0f * (655.0f / 1024.0f) + 1.0f);
    // The curve is 1 / (25t + 1) with t = texel / 1024. Adding 0.5 before the cast rounds to the
    // nearest of the 65535 steps.
    EXPECT_EQ(Word(attenuation, 655), uint16_t(unscaled * 65535.0f + 0.5f));
    const float t = 656.0f / 1024.0f;
    // From t = 0.64 on, a linear fade is multiplied in that reaches 0 at t = 1.
    const float faded = 1.0f / (25.0f * t + 1.0f) * (1.0f - (t - 0.64f) / 0.36f);
    EXPECT_EQ(Word(attenuation, 656), uint16_t(faded * 65535.0f + 0.5f));
    // Guards the test itself: at texel 656 the fade is about 0.9983, enough to tell the faded
    // curve from the plain one.
    EXPECT_LT(faded, 1.0f / (25.0f * t + 1.0f) * 0.999f);
    // Past t = 1 the fade formula would turn negative, so the curve has to be held at 0.
    EXPECT_EQ(LightAttenuationCurve(1.5f), 0.0f);
    EXPECT_EQ(LightAttenuationCurve(0.0f), 1.0f);
    EXPECT_EQ(attenuation->GetWrapMode(), 1);
}

TEST_F(BuiltinTexturesTest, HaloAndSpecularLookup)
{
    Texture2D* halo = GetHaloTexture();
    ASSERT_NE(halo, nullptr);
    const uint8_t* texels = halo->GetImageData(0);
    // With 64 texels a side the centre falls between 31 and 32, so four texels share the peak.
    for (int y : {31, 32})
        for (int x : {31, 32})
            EXPECT_EQ(texels[y * 64 + x], 255) << x << "," << y;
    for (int corner : {0, 63, 63 * 64, 63 * 64 + 63})
        EXPECT_EQ(texels[corner], 0) << corner;

    Texture2D* specular = Find2D("ZelvaNHxRoughness");
    ASSERT_NE(specular, nullptr);
    EXPECT_EQ(specular->GetDataWidth(), 256);
    EXPECT_EQ(specular->GetDataHeight(), 64);
    EXPECT_EQ(Word(specular, 255), 0);            // roughness 0 fades the last column away
    EXPECT_GT(Word(specular, 63 * 256 + 255), 0); // the roughest row keeps its highlight
    for (int y = 0; y < 64; ++y)
        EXPECT_EQ(Word(specular, y * 256), 0) << y; // 0 raised to a positive power
}

TEST_F(BuiltinTexturesTest, DitherMasksHoldSixteenLevels)
{
    Texture2D* mask = Find2D("ZelvaDitherMask2D");
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->GetDataHeight(), 64);
    const uint8_t* bytes = mask->GetImageData(0);
    // Each of the values 0 to 7 occurs once and 9 fills the other eight places, so comparing with
    // a level below 8 lights exactly that many texels.
    const uint8_t pattern[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int block = 0; block < 16; ++block)
    {
        int lit = 0;
        for (int p = 0; p < 16; ++p)
            lit += bytes[block * 16 + p] == 255;
        // A count of 8 does not occur: blocks 0 to 7 light 0 to 7 texels, and blocks 8 to 15 light
        // 9 to 16.
        EXPECT_EQ(lit, block < 8 ? block : block + 1) << block;
    }
    for (int p = 0; p < 16; ++p)
    {
        // Blocks 7 and 8 are complements: seven texels lit in one, the other nine in the next.
        EXPECT_EQ(bytes[7 * 16 + p] == 255, pattern[p] < 7) << p;
        EXPECT_EQ(bytes[8 * 16 + p] == 255, pattern[p] >= 7) << p;
    }
    EXPECT_EQ(mask->GetFilterMode(), 0);
    Texture3D* volume = dynamic_cast<Texture3D*>(FindBuiltinTexture("ZelvaDitherMask3D"));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetDepth(), 16);
    // The volume's 16 slices of 4 x 4 hold the same 256 bytes as the tall 2D mask.
    EXPECT_EQ(std::memcmp(volume->GetImageData(), bytes, 256), 0);
}

TEST_F(BuiltinTexturesTest, ColoursDefaultsAndGetters)
{
    struct Case
    {
        const char* name;
        uint8_t rgba[4];
        int colorSpace;
    };
    const Case cases[] = {
        {"ZelvaNormalMap", {127, 127, 255, 127}, 0},
        {"ZelvaWhite", {255, 255, 255, 255}, 1},
        {"ZelvaBlack", {0, 0, 0, 0}, 1},
        {"ZelvaRed", {255, 0, 0, 0}, 1},
        {"ZelvaGrey", {127, 127, 127, 127}, 1},
        {"ZelvaDefault2D", {128, 128, 128, 128}, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Texture2D* texture = Find2D(test.name);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(std::memcmp(texture->GetImageData(0), test.rgba, 4), 0);
        EXPECT_EQ(texture->GetStoredColorSpace(), test.colorSpace);
        EXPECT_EQ(texture->GetHideFlags(), 61);
        EXPECT_EQ(texture->GetAnisoLevel(), 0);
    }
    EXPECT_TRUE(Find2D("ZelvaRed")->HasMipMap());
    Texture2D* ramp = Find2D("ZelvaGrayscaleRamp");
    ASSERT_NE(ramp, nullptr);
    // Row 1, column 200, third channel: the grey level equals the column.
    EXPECT_EQ(ramp->GetImageData(0)[(256 + 200) * 4 + 2], 200);

    EXPECT_EQ(GetWhiteTexture(), Find2D("ZelvaWhite"));
    ASSERT_NE(GetBlackCubeTexture(), nullptr);
    EXPECT_EQ(GetBlackCubeTexture()->GetImageCount(), 6);
    EXPECT_EQ(GetBlackCubeTexture()->GetWrapMode(), 1);
    // A null cubemap gives the ID of the plain black texture, not that of the black cube.
    EXPECT_EQ(GetCubemapTextureIDOrBlack(nullptr), GetBlackTextureID());
    EXPECT_EQ(GetCubemapTextureIDOrBlack(GetBlackCubeTexture()), GetBlackCubeTextureID());
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDimAny), GetDefaultTextureIDForDimension(kTexDim2D));
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDim2D), Find2D("ZelvaDefault2D")->GetTextureID());
    EXPECT_NE(GetDefaultTextureIDForDimension(kTexDim3D), TextureID());
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDimCube),
              FindBuiltinTexture("ZelvaDefaultCube")->GetTextureID());
    // A default-constructed TextureID stands for no texture.
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDimNone), TextureID());

    // A second call creates nothing.
    std::vector<int32_t> before;
    // Comparing the number of live textures before and after would reveal duplicates that the
    // getters hide.
    Object::FindInstanceIDsOfType(Texture::GetClassIDStatic(), before, true);
    InitializeBuiltinTextures();
    std::vector<int32_t> after;
    Object::FindInstanceIDsOfType(Texture::GetClassIDStatic(), after, true);
    EXPECT_EQ(after.size(), before.size());
}

TEST(BuiltinRandomFloat, LowBitsOverTheirMaximum)
{
    Rand rand(0);
    // The same seed gives the same sequence, so this generator repeats the draw made inside
    // GetRandomFloat.
    Rand copy(0);
    const float value = GetRandomFloat(rand);
    // The low 23 bits are divided by their own maximum, 8388607, so 1.0 itself can be returned.
    EXPECT_EQ(value, float(copy.Get() & 0x7FFFFF) / 8388607.0f);
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
}
} // namespace
