// Texture2D over a device that records uploads: GL sizes and creation checks, the serialized
// layout and its bad-data handling, the upload's copies, mip skipping and substitute, the
// non-readable life cycle, and pixel access on the CPU copy.

#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Textures/Image.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Texture2DUploadCall
{
    TextureID texture;
    std::vector<uint8_t> bytes;
    int width, height;
    TextureFormat format;
    int mipCount;
    uint32_t flags;
};

class Texture2DRecordingDevice : public GfxDevice
{
public:
    Texture2DRecordingDevice() : GfxDevice(kGfxRendererNull) {}
    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, int dataSize, int width,
                         int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                         TextureUsageMode, TextureColorSpace) override
    {
        uploads.push_back({texture, std::vector<uint8_t>(data, data + dataSize), width, height, format,
                           mipCount, uploadFlags});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override
    {
        readback = {left, bottom, width, height, destX, destY};
        // The render target's pixel (x, y) reads as x in red and y in green.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = image.GetRowPtr(destY + y) + size_t(destX + x) * 3;
                p[0] = uint8_t(left + x);
                p[1] = uint8_t(bottom + y);
                p[2] = 7;
            }
        return true;
    }
    std::vector<Texture2DUploadCall> uploads;
    std::vector<TextureID> deleted;
    std::vector<int> readback;
};

class Texture2DTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        RegisterInitializeClassCallback(
            Texture2D::GetClassIDStatic(), [] { Texture2D::RegisterClass(); }, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void SetUp() override
    {
        ASSERT_TRUE(InitializeGfxDevice(true));
        m_Previous = SetGfxDevice(&m_Device);
        m_SavedCaps = CapsSnapshot{GetGraphicsCaps().npotSupport, GetGraphicsCaps().maxTextureSize,
                                   GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1]};
        GetGraphicsCaps().npotSupport = 2;
        GetGraphicsCaps().maxTextureSize = 8192;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = true;
        ClearLogOnceSet();
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            Object::DestroyObjectLocked(texture);
        Texture::SetMasterTextureLimit(0, false);
        GetGraphicsCaps().npotSupport = m_SavedCaps.npot;
        GetGraphicsCaps().maxTextureSize = m_SavedCaps.maxSize;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = m_SavedCaps.dxt;
        SetGfxDevice(m_Previous);
        DestroyGfxDevice();
    }
    Texture2D* Make()
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        return texture;
    }
    static int CountLines(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : logcapture::Lines())
            count += line.find(text) != std::string::npos;
        return count;
    }
    struct CapsSnapshot
    {
        int npot;
        int maxSize;
        bool dxt;
    };
    Texture2DRecordingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    CapsSnapshot m_SavedCaps{};
    std::vector<Texture2D*> m_Textures;
};

std::vector<uint8_t> WriteTexture2DBytes(Texture2D& texture)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    texture.VirtualRedirectTransfer(writer);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadTexture2DBytes(Texture2D& texture, const std::vector<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(cacher, 0, bytes.size());
    texture.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// Offset of a header field in the written layout of a texture named "t": the name (4 + 1,
// aligned to 8), then the int fields in order.
size_t Texture2DHeaderFieldOffset(int field)
{
    const size_t fields[] = {8, 12, 16, 20, 24}; // width, height, image size, format, mip count
    return fields[field];
}

void PokeTexture2DInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}
} // namespace

TEST_F(Texture2DTest, DeviceSizesFollowBlocksAndNonPowerOfTwoSupport)
{
    struct Case
    {
        int npot, width, height;
        TextureFormat format;
        int flags;
        int glWidth, glHeight, wrap;
    };
    const Case cases[] = {
        {2, 6, 6, kTexFormatDXT1, 0, 8, 8, 0},
        {2, 100, 100, kTexFormatARGB32, 0, 100, 100, 0},
        {1, 100, 100, kTexFormatARGB32, kTexture2DMipmap, 128, 128, 0},
        {1, 100, 100, kTexFormatARGB32, 0, 100, 100, 1},
        {0, 100, 60, kTexFormatRGB24, 0, 128, 64, 0},
        {1, 64, 32, kTexFormatARGB32, 0, 64, 32, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "npot " << c.npot << " " << c.width << "x" << c.height
                                          << " format " << c.format << " flags " << c.flags);
        GetGraphicsCaps().npotSupport = c.npot;
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, c.format, c.flags, 1, -1, 0));
        EXPECT_EQ(texture->GetGLWidth(), c.glWidth);
        EXPECT_EQ(texture->GetGLHeight(), c.glHeight);
        EXPECT_EQ(texture->GetWrapMode(), c.wrap);
        EXPECT_EQ(texture->GetDimension(), kTexDim2D);
        EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / float(c.glWidth));
        ASSERT_NE(texture->GetTextureData(), nullptr);
        EXPECT_EQ(texture->GetTextureData()->GetImageCount(), 1);
    }
}

TEST_F(Texture2DTest, InitTextureChecksSizesFormatsAndMipCounts)
{
    Texture2D* texture = Make();
    for (int bad : {16385, -1})
    {
        logcapture::Lines().clear();
        EXPECT_FALSE(texture->InitTexture(bad, 4, kTexFormatARGB32, 0, 1, -1, 0));
        EXPECT_FALSE(texture->InitTexture(4, bad, kTexFormatARGB32, 0, 1, -1, 0));
        EXPECT_EQ(CountLines("Texture has out of range width / height"), 2) << bad;
    }
    EXPECT_FALSE(texture->InitTexture(4, 4, 24, 0, 1, -1, 0));
    EXPECT_EQ(CountLines("TextureFormat is invalid!"), 1);
    EXPECT_EQ(texture->GetTextureData(), nullptr);

    // 16384 RGBAFloat with mips across six images does not fit 32 bits: false, silently.
    logcapture::Lines().clear();
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatRGBAFloat, kTexture2DMipmap, 6, -1, 0));
    EXPECT_TRUE(logcapture::Lines().empty());

    struct MipCase
    {
        int flags, mipCount, expected;
    };
    const MipCase mips[] = {{kTexture2DMipmap, -1, 7},
                            {0, -1, 1},
                            {kTexture2DMipmap, 3, 3},
                            {kTexture2DMipmap, 8, 1},
                            {kTexture2DMipmap, 0, 1}};
    for (const MipCase& m : mips)
    {
        ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatARGB32, m.flags, 1, m.mipCount, 0));
        EXPECT_EQ(texture->CountMipmaps(), m.expected) << m.flags << " " << m.mipCount;
    }
    // A new block is filled with 0xCD unless option 0x10 says not to.
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, 0));
    EXPECT_EQ(texture->GetImageData(0)[15], 0xCD);
    EXPECT_EQ(texture->GetRawImageDataSize(), 16);
    EXPECT_EQ(texture->GetTextureData()->GetDataSize(), 20u) << "one pixel of padding";
}

TEST_F(Texture2DTest, SerializedLayoutRoundTripsAndRejectsBadImageData)
{
    Texture2D* texture = Make();
    texture->SetName("t");
    ASSERT_TRUE(texture->InitTexture(4, 2, kTexFormatRGBA32, kTexture2DMipmap, 1, -1, 0));
    uint8_t* pixels = texture->GetWritableImageData(0);
    for (int i = 0; i < texture->GetRawImageDataSize(); ++i)
        pixels[i] = uint8_t(i);
    texture->SetFilterMode(2);
    const std::vector<uint8_t> bytes = WriteTexture2DBytes(*texture);
    // name 8, six ints 24 (width .. mip count), two bools and padding 4, image count and
    // dimension 8, settings 16, usage and colour space 8, count 4, image bytes 32 + 8 + 4.
    const int imageSize = 32 + 8 + 4;
    ASSERT_EQ(bytes.size(), size_t(8 + 20 + 4 + 8 + 16 + 8 + 4 + imageSize));
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + 8 + 20 + 4 + 8 + 16 + 8, 4);
    EXPECT_EQ(count, imageSize);

    Texture2D* back = Make();
    ReadTexture2DBytes(*back, bytes);
    ASSERT_NE(back->GetTextureData(), nullptr);
    EXPECT_EQ(back->GetDataWidth(), 4);
    EXPECT_EQ(back->GetDataHeight(), 2);
    EXPECT_EQ(back->CountMipmaps(), 3);
    EXPECT_EQ(back->GetFilterMode(), 2);
    EXPECT_EQ(0, std::memcmp(back->GetImageData(0), texture->GetImageData(0), imageSize));

    // Header sizes that disagree with the image bytes, or a count beyond the data: an error,
    // no block.
    struct BadCase
    {
        const char* what;
        size_t offset;
        int32_t value;
    };
    const size_t countOffset = 8 + 20 + 4 + 8 + 16 + 8;
    const BadCase cases[] = {
        {"image size", Texture2DHeaderFieldOffset(2), imageSize + 4},
        {"width beyond the image size", Texture2DHeaderFieldOffset(0), 64},
        {"negative height", Texture2DHeaderFieldOffset(1), -2},
        {"format", Texture2DHeaderFieldOffset(3), 99},
        {"mip count beyond the image", Texture2DHeaderFieldOffset(4), 30},
        {"image count", 8 + 20 + 4, 3},
        {"byte count beyond the data", countOffset, 4000},
        {"negative byte count", countOffset, -1},
    };
    for (const BadCase& c : cases)
    {
        std::vector<uint8_t> bad = bytes;
        PokeTexture2DInt(bad, c.offset, c.value);
        logcapture::Lines().clear();
        Texture2D* target = Make();
        ReadTexture2DBytes(*target, bad);
        EXPECT_EQ(target->GetTextureData(), nullptr) << c.what;
        EXPECT_FALSE(logcapture::Lines().empty()) << c.what;
        EXPECT_EQ(target->GetDataWidth(), 0) << c.what;
        target->UploadTexture(false);
        EXPECT_EQ(CountLines("No texture data available to upload"), 1) << c.what;
    }

    // A texture without a block writes an empty header and reads back as an empty block
    // that the upload skips.
    Texture2D* empty = Make();
    Texture2D* emptyBack = Make();
    ReadTexture2DBytes(*emptyBack, WriteTexture2DBytes(*empty));
    ASSERT_NE(emptyBack->GetTextureData(), nullptr);
    EXPECT_EQ(emptyBack->GetTextureData()->GetWidth(), 0);
    EXPECT_EQ(emptyBack->GetTextureData()->GetFormat(), 0);
    EXPECT_EQ(emptyBack->GetTextureData()->GetMipCount(), 1);
    EXPECT_EQ(emptyBack->GetTextureData()->GetImageCount(), 0);
    m_Device.uploads.clear();
    emptyBack->UploadTexture(false);
    EXPECT_TRUE(m_Device.uploads.empty());
}

TEST_F(Texture2DTest, ReadingReplacesOnlyThisTexturesSharedPixels)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, 0));
    std::memset(texture->GetWritableImageData(0), 0x11, 16);
    TextureDataBlock* held = texture->AcquireSharedTextureData();
    ASSERT_EQ(held->GetRefCount(), 2);
    std::vector<uint8_t> bytes = WriteTexture2DBytes(*texture);
    bytes[bytes.size() - 1] = 0x99;
    ReadTexture2DBytes(*texture, bytes);
    EXPECT_EQ(held->GetData()[15], 0x11) << "the other holder's pixels stay";
    EXPECT_EQ(texture->GetImageData(0)[15], 0x99);
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}

TEST_F(Texture2DTest, UploadMakesScaledAndPaddedCopiesWhenTheDeviceNeedsThem)
{
    // Full support: uploaded as stored, one upload, flags 3 | 0x10 (first upload, readable).
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(100, 100, kTexFormatARGB32, 0, 1, -1, 0));
    texture->UploadTexture(false);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].width, 100);
    EXPECT_EQ(m_Device.uploads[0].flags, 0x13u);
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
    texture->UploadTexture(false);
    EXPECT_EQ(m_Device.uploads[1].flags, 0x11u) << "a later upload may use sub-images";

    // Restricted support and mips: a 128 x 128 scaled copy and a padded unscaled copy.
    GetGraphicsCaps().npotSupport = 1;
    m_Device.uploads.clear();
    Texture2D* scaled = Make();
    ASSERT_TRUE(scaled->InitTexture(100, 100, kTexFormatRGB24, kTexture2DMipmap, 1, -1, 0));
    uint8_t* pixels = scaled->GetWritableImageData(0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
        {
            uint8_t* p = pixels + (y * 100 + x) * 3;
            p[0] = uint8_t(x * 2), p[1] = uint8_t(y * 2), p[2] = 50;
        }
    scaled->UploadTexture(false);
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    const Texture2DUploadCall& main = m_Device.uploads[0];
    const Texture2DUploadCall& padded = m_Device.uploads[1];
    EXPECT_EQ(main.texture, scaled->GetTextureID());
    EXPECT_EQ(main.width, 128);
    EXPECT_EQ(main.mipCount, 8);
    EXPECT_EQ(padded.texture, scaled->GetUnscaledTextureID());
    EXPECT_NE(padded.texture, scaled->GetTextureID());
    EXPECT_EQ(padded.width, 128);
    EXPECT_EQ(padded.flags, 3u) << "no readable flag for the padded copy";
    // The padded copy keeps the stored texels and repeats the last column and row.
    auto at = [](const Texture2DUploadCall& call, int x, int y)
    { return call.bytes.data() + (y * 128 + x) * 3; };
    EXPECT_EQ(at(padded, 99, 10)[0], 198);
    EXPECT_EQ(at(padded, 127, 10)[0], 198);
    EXPECT_EQ(at(padded, 5, 127)[1], 198);
    EXPECT_EQ(at(padded, 40, 40)[0], 80);
    // The main copy is scaled: its last column reaches the source's last column.
    EXPECT_GT(at(main, 127, 10)[0], 190);
    EXPECT_EQ(at(main, 64, 64)[2], 50);

    // A DXT5 texture that must be scaled gets an RGBA32 main copy.
    m_Device.uploads.clear();
    GetGraphicsCaps().npotSupport = 0;
    Texture2D* dxt = Make();
    ASSERT_TRUE(dxt->InitTexture(12, 12, kTexFormatDXT5, 0, 1, -1, 0));
    dxt->UploadTexture(false);
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    EXPECT_EQ(m_Device.uploads[0].format, kTexFormatRGBA32);
    EXPECT_EQ(m_Device.uploads[0].width, 16);
    EXPECT_EQ(m_Device.uploads[1].format, kTexFormatDXT5);

    // Unload deletes both device textures.
    const std::vector<TextureID> both = {scaled->GetTextureID(), scaled->GetUnscaledTextureID()};
    scaled->UnloadFromGfxDevice(false);
    EXPECT_EQ(m_Device.deleted, both);
    EXPECT_FALSE(scaled->GetIsUploaded());
}

TEST_F(Texture2DTest, MipSkippingAndTheOneTexelSubstitute)
{
    struct Case
    {
        int limit, maxSize, width, flags;
        int uploadedWidth, uploadedMips;
        TextureFormat format;
    };
    const Case cases[] = {
        {1, 8192, 4096, kTexture2DMipmap, 2048, 12, kTexFormatAlpha8},
        {0, 2048, 4096, kTexture2DMipmap, 2048, 12, kTexFormatAlpha8},
        {3, 8192, 16, kTexture2DMipmap, 8, 4, kTexFormatAlpha8}, // stops at 8 texels
        {0, 2048, 4096, 0, 1, 1, kTexFormatARGB32},              // no mips to reach the maximum
        {0, 16, 64, kTexture2DMipmap, 16, 5, kTexFormatAlpha8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "limit " << c.limit << " max " << c.maxSize << " width " << c.width);
        Texture::SetMasterTextureLimit(c.limit, false);
        GetGraphicsCaps().maxTextureSize = c.maxSize;
        m_Device.uploads.clear();
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->InitTexture(c.width, c.width, kTexFormatAlpha8, c.flags, 1, -1, 0));
        texture->GetWritableImageData(0)[0] = 0x42;
        texture->UploadTexture(false);
        ASSERT_EQ(m_Device.uploads.size(), 1u);
        EXPECT_EQ(m_Device.uploads[0].width, c.uploadedWidth);
        EXPECT_EQ(m_Device.uploads[0].mipCount, c.uploadedMips);
        EXPECT_EQ(m_Device.uploads[0].format, c.format);
        if (c.format == kTexFormatARGB32)
        {
            EXPECT_EQ(m_Device.uploads[0].bytes, (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}));
            EXPECT_EQ(texture->GetImageData(0)[0], 0x42) << "the block is unchanged";
        }
        Object::DestroyObjectLocked(texture);
        m_Textures.pop_back();
    }
}

TEST_F(Texture2DTest, NonReadableTexturesDropTheirPixelsAfterUpload)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatARGB32, 0, 1, -1, 0));
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].flags & 0x10u, 0u);
    EXPECT_EQ(texture->GetTextureData(), nullptr);

    // Pixel reads say so once and return white.
    logcapture::Lines().clear();
    const std::string message =
        "Texture '' is not readable, the texture memory can not be accessed from scripts. "
        "You can make the texture readable in the Texture Import Settings.";
    EXPECT_FALSE(texture->CheckHasPixelData());
    EXPECT_FALSE(texture->CheckHasPixelData());
    EXPECT_EQ(CountLines(message), 1);

    // Re-creating the device copy goes back to the file; with no file loaded nothing is
    // uploaded, and the sampler settings set at run time stay.
    texture->SetFilterMode(0);
    texture->UploadToGfxDevice();
    EXPECT_EQ(texture->GetFilterMode(), 0);
    EXPECT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(texture->GetTextureData(), nullptr);

    // Unreloadable textures are unloaded only when forced.
    texture->SetIsUnreloadable(true);
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(m_Device.deleted.empty());
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(m_Device.deleted.size(), 1u);
}
