// Procedural textures: the placeholder, baked pixels, generation formats, generated mip
// chains, the serialized form and what scripts read.

#include "Runtime/TexturesProcedural/Tests/ProceduralTestSupport.h"

#include <gtest/gtest.h>

using proctest::CountLines;
using proctest::ProceduralTest;

TEST_F(ProceduralTest, TextureWithoutBakedDataShowsAOnePixelRedPlaceholder)
{
    ProceduralTexture* texture = MakeTexture(21);
    texture->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    const proctest::UploadCall& call = m_Device.uploads[0];
    EXPECT_EQ(call.width, 1);
    EXPECT_EQ(call.height, 1);
    EXPECT_EQ(call.format, kTexFormatARGB32);
    EXPECT_EQ(call.bytes, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
    // In these tests the state is 1 while the placeholder is shown and 3 once baked pixels have
    // gone up.
    EXPECT_EQ(texture->GetOutputDescription().contentState, 1);
    EXPECT_FALSE(texture->HasBeenGenerated());
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
}

TEST_F(ProceduralTest, GenerationFormatFollowsTheOutputFormatAndUsage)
{
    struct Case
    {
        int format, usage;
        TextureFormat expected;
    };
    // Format 2 is the one whose result depends on usage here: DXT1 for usage 0, but DXT5 for 3 and
    // 4. Formats 1 and 3 give RGBA32 and format 0 gives DXT5.
    const Case cases[] = {{0, 0, kTexFormatDXT5}, {1, 0, kTexFormatRGBA32}, {2, 0, kTexFormatDXT1},
                          {2, 3, kTexFormatDXT5}, {2, 4, kTexFormatDXT5},   {3, 4, kTexFormatRGBA32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        ProceduralTexture* texture = MakeTexture(21, c.format);
        // Usage has to be set first, because UpdateTextureFormat derives the generation format
        // from it.
        texture->GetOutputDescription().usageMode = c.usage;
        texture->UpdateTextureFormat();
        EXPECT_EQ(texture->GetOutputDescription().generationFormat, c.expected) << c.format << "/" << c.usage;
        // Alpha follows the output format, not the generation format: row {2, 3} is generated as
        // DXT5 and still reports no alpha.
        EXPECT_EQ(texture->GetHasAlpha(), c.format <= 1);
    }
}

TEST_F(ProceduralTest, GeneratedChainOfMipCountZeroUploadsEveryLevel)
{
    ProceduralTexture* texture = MakeTexture(21, 1);
    texture->UpdateTextureFormat();
    const int width = 256, height = 128;
    // Halving 256 x 128 down to 1 x 1 takes nine levels (256, 128, 64, 32, 16, 8, 4, 2, 1 wide),
    // together 43691 pixels of four bytes.
    std::vector<uint8_t> pixels(size_t(CalculateImageMipMapSize(width, height, kTexFormatRGBA32, 9)), 7);
    SubstanceTextureResult result{};
    // The vector keeps ownership of the pixels; the result merely points at them for the length of
    // the upload.
    result.buffer = pixels.data();
    result.width = width;
    result.height = height;
    // Zero asks for the full chain, so the texture has to work out the nine levels from the size.
    result.mipCount = 0;
    texture->UploadSubstanceTexture(result);
    ASSERT_FALSE(m_Device.uploads.empty());
    EXPECT_EQ(m_Device.uploads.back().mipCount, 9);
    EXPECT_EQ(m_Device.uploads.back().bytes.size(), pixels.size());
    EXPECT_EQ(texture->CountMipmaps(), 9);
    EXPECT_EQ(texture->GetDataWidth(), 256);
    EXPECT_TRUE(texture->HasBeenGenerated());
}

TEST_F(ProceduralTest, SerializedTextureKeepsItsOutputAndReadsUnknownFormatsAsZero)
{
    // Format 7 is outside the known values on purpose; writing keeps it and the conversion to 0
    // shows up in the copy.
    ProceduralTexture* source = MakeTexture(33, 7);
    source->GetOutputDescription().alphaSource = 2;
    // The UID sits in the upper half alone, which is enough for AlphaPackageUID() to return 44.
    source->GetOutputDescription().alphaSourceUID = uint64_t(44) << 32;
    source->GetBakedParameters() = TextureParameters{2, 2, 1, kTexFormatRGBA32};
    // 2 x 2 pixels of four bytes are exactly the 16 bytes that the parameters call for.
    source->GetBakedData().assign(16, 0x40);
    ProceduralTexture* copy = Make<ProceduralTexture>();
    proctest::ReadObject(*copy, proctest::WriteObject(*source));
    EXPECT_EQ(copy->GetOutputDescription().format, 0) << "\"Format\" 7 reads as 0";
    EXPECT_EQ(copy->GetOutputDescription().PackageUID(), 33u);
    EXPECT_EQ(copy->GetOutputDescription().AlphaPackageUID(), 44u);
    EXPECT_EQ(copy->GetOutputDescription().alphaSource, 2);
    EXPECT_EQ(copy->GetBakedData().size(), 16u);

    copy->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(copy->GetOutputDescription().contentState, 3) << "baked pixels go up at once";
    // The CPU copy is released once uploaded, so the pixels are compared through the device's
    // record below.
    EXPECT_TRUE(copy->GetBakedData().empty());
    EXPECT_EQ(copy->GetDataWidth(), 2);
    EXPECT_EQ(m_Device.uploads.back().bytes, std::vector<uint8_t>(16, 0x40));
}

TEST_F(ProceduralTest, BakedDataShorterThanItsParametersIsNeverUploaded)
{
    ProceduralTexture* source = MakeTexture(33, 1);
    source->GetBakedParameters() = TextureParameters{64, 64, 1, kTexFormatRGBA32};
    // 64 x 64 pixels of four bytes need 16384 bytes, far more than the 100 given.
    source->GetBakedData().assign(100, 1);
    ProceduralTexture* copy = Make<ProceduralTexture>();
    proctest::ReadObject(*copy, proctest::WriteObject(*source));
    // The shortage is reported while reading, before the texture awakes; awakening then finds
    // nothing usable and falls back to the placeholder.
    EXPECT_EQ(CountLines("the baked data (100 bytes) is shorter than its size needs"), 1);
    copy->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(copy->GetOutputDescription().contentState, 1) << "the placeholder instead";
    EXPECT_EQ(m_Device.uploads.back().width, 1);
}

TEST_F(ProceduralTest, PixelsNeedARawOutput)
{
    // Format 0 generates DXT5, which is not raw; format 1, the default of MakeTexture, would be.
    ProceduralTexture* texture = MakeTexture(21, 0);
    std::vector<uint8_t> pixels;
    EXPECT_FALSE(texture->GetPixels32(pixels));
    EXPECT_EQ(CountLines("should be set to RAW in order to use GetPixels32"), 1);
    Image image(2, 2, kTexFormatRGBA32);
    EXPECT_FALSE(texture->ExtractImage(&image, 0));
    EXPECT_EQ(CountLines("Texture data not accessible."), 1);
}
