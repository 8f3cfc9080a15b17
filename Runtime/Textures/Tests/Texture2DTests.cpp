// Texture2D over a device that records uploads: GL sizes and creation checks, the serialized
// layout and its bad-data handling, the upload's copies, mip skipping and substitute, the
// non-readable life cycle, and pixel access on the CPU copy.

#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/Image.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Named (not anonymous) so that the fixture's tests may derive from it in a batch.
namespace texture2d_tests
{
// Runs Texture2D against a device that records uploads, deletions and native registrations in
// lists. The fixture installs that device with fixed capabilities for each test and puts the
// previous ones back. Tests build a pixel block with InitTexture, upload it and compare the
// recorded sizes, flags and bytes; others write a texture to bytes, edit single fields and read
// the result into a second texture. Capabilities, the mip limit and the log lines are shared by
// the process, so they are set or cleared before the step that depends on them.
struct Texture2DUploadCall
{
    TextureID texture;
    std::vector<uint8_t> bytes;
    int width, height;
    TextureFormat format;
    int mipCount;
    uint32_t flags;
};

// Keeps its records until a test clears them. Tests that count calls after some set-up work
// therefore empty the list first.
class Texture2DRecordingDevice : public GfxDevice
{
public:
    Texture2DRecordingDevice() : GfxDevice(kGfxRendererNull) {}
    // Copies all dataSize bytes, so a test can still inspect them after the texture has dropped or
    // changed its block. Dimension, usage mode and colour space are not recorded.
    void UploadTexture2D(TextureID texture, TextureDimension, const uint8_t* data, int dataSize, int width,
                         int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                         TextureUsageMode, TextureColorSpace) override
    {
        uploads.push_back({texture, std::vector<uint8_t>(data, data + dataSize), width, height, format,
                           mipCount, uploadFlags});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension) override
    {
        natives.push_back({texture, nativeTexture});
    }
    void UnregisterNativeTexture(TextureID texture) override { unregistered.push_back(texture); }
    // Writes three bytes per pixel, so it suits RGB24 targets only, and it trusts the caller to
    // have clipped the rectangle to the image. Coordinates are cut to a byte, so values repeat
    // from 256 on.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override
    {
        // Recorded before any pixel is written; an empty list thus means that the device was not
        // asked at all.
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
    std::vector<std::pair<TextureID, intptr_t>> natives;
    std::vector<TextureID> unregistered;
    // Left, bottom, width, height, destination x and destination y of the last readback.
    std::vector<int> readback;
};

// Owns the recording device and the list of textures made by Make. The device is a member, so it
// is new for each test and must be uninstalled before the fixture goes.
class Texture2DTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        // Registered ahead of the two class-initialization calls, because Make later produces
        // textures by this class ID.
        RegisterInitializeClassCallback(
            Texture2D::GetClassIDStatic(), [] { Texture2D::RegisterClass(); }, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void SetUp() override
    {
        ASSERT_TRUE(InitializeGfxDevice(true));
        // The regular device made just before stays alive in m_Previous, since TearDown needs it
        // to shut down properly.
        m_Previous = SetGfxDevice(&m_Device);
        // Saved before the overwrites below; the capabilities are global and would otherwise leak
        // into later tests.
        m_SavedCaps = CapsSnapshot{GetGraphicsCaps().npotSupport, GetGraphicsCaps().maxTextureSize,
                                   GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1]};
        // Level 2 is full support for sizes that are no power of two. Tests lower it to 1 for
        // restricted support or 0 for none.
        GetGraphicsCaps().npotSupport = 2;
        GetGraphicsCaps().maxTextureSize = 8192;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = true;
        // Some messages are logged once per process. Forgetting them here lets each test see its
        // own.
        ClearLogOnceSet();
        logcapture::Lines().clear();
    }
    // The textures go first, while the recording device can still take their deletions. The
    // regular device is then put back, so that DestroyGfxDevice ends that one and not the
    // fixture's member.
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
    // The fixture destroys the texture at the end. A test that destroys one itself has to take it
    // off the list, or it would be destroyed twice.
    Texture2D* Make()
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        return texture;
    }
    // Counts lines that contain the text anywhere, so tests may pass just the start of a message.
    // A line counts once even if the text occurs in it twice.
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

namespace
{
// A failed write marks the test as failed but still returns the bytes written so far.
std::vector<uint8_t> WriteTexture2DBytes(Texture2D& texture)
{
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(streamtest::WriteStreamed(texture, bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void ReadTexture2DBytes(Texture2D& texture, const std::vector<uint8_t>& bytes)
{
    streamtest::ReadStreamed(texture, bytes);
}

// Offset of a header field in the written layout of a texture named "t": the name (4 + 1,
// aligned to 8), then the int fields in order.
size_t Texture2DHeaderFieldOffset(int field)
{
    // The offsets hold for names of one to four characters, which all end at byte 8 after
    // alignment. The index must be 0 to 4 and is not checked.
    const size_t fields[] = {8, 12, 16, 20, 24}; // width, height, image size, format, mip count
    return fields[field];
}

// Overwrites four bytes in place in the machine's own byte order, so the length of the stream and
// the other fields stay as they were.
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
    // Block formats round up to whole 4 x 4 blocks, so 6 becomes 8. With restricted support,
    // mipmaps push 100 up to 128, while a texture without mips keeps 100 but has its wrapping
    // changed to 1. With no support, 100 x 60 becomes 128 x 64.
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
        // Has to be set before InitTexture, which works out the device size from it.
        GetGraphicsCaps().npotSupport = c.npot;
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, c.format, c.flags, 1, -1, 0));
        EXPECT_EQ(texture->GetGLWidth(), c.glWidth);
        EXPECT_EQ(texture->GetGLHeight(), c.glHeight);
        EXPECT_EQ(texture->GetWrapMode(), c.wrap);
        EXPECT_EQ(texture->GetDimension(), kTexDim2D);
        // The texel size follows the device size and not the stored one: a 100-wide texture that
        // goes up as 128 reports 1 / 128.
        EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / float(c.glWidth));
        ASSERT_NE(texture->GetTextureData(), nullptr);
        EXPECT_EQ(texture->GetTextureData()->GetImageCount(), 1);
    }
}

TEST_F(Texture2DTest, InitTextureChecksSizesFormatsAndMipCounts)
{
    Texture2D* texture = Make();
    // 16385 is one more than the largest side that InitTexture takes, and -1 is below any. Each
    // value is tried as width and as height, hence two messages.
    for (int bad : {16385, -1})
    {
        logcapture::Lines().clear();
        EXPECT_FALSE(texture->InitTexture(bad, 4, kTexFormatARGB32, 0, 1, -1, 0));
        EXPECT_FALSE(texture->InitTexture(4, bad, kTexFormatARGB32, 0, 1, -1, 0));
        EXPECT_EQ(CountLines("Texture has out of range width / height"), 2) << bad;
    }
    EXPECT_FALSE(texture->InitTexture(4, 4, 24, 0, 1, -1, 0));
    EXPECT_EQ(CountLines("TextureFormat is invalid!"), 1);
    // None of the refused calls may leave a half-made block behind.
    EXPECT_EQ(texture->GetTextureData(), nullptr);

    // 16384 RGBAFloat with mips across six images does not fit 32 bits: false, silently.
    logcapture::Lines().clear();
    // The first level alone has 2^28 texels of 16 bytes, which is 2^32 bytes and already one more
    // than an unsigned 32-bit size can hold.
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatRGBAFloat, kTexture2DMipmap, 6, -1, 0));
    EXPECT_TRUE(logcapture::Lines().empty());

    struct MipCase
    {
        int flags, mipCount, expected;
    };
    // A 64 x 32 texture has seven levels: 64, 32, 16, 8, 4, 2 and 1 wide. A count of -1 asks for
    // the full chain if the mipmap flag is set; a count of 3 is kept, while 8 and 0 lie outside 1
    // to 7 and fall back to one level.
    const MipCase mips[] = {{kTexture2DMipmap, -1, 7},
                            {0, -1, 1},
                            {kTexture2DMipmap, 3, 3},
                            {kTexture2DMipmap, 8, 1},
                            {kTexture2DMipmap, 0, 1}};
    for (const MipCase& m : mips)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&m - mips));
        ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatARGB32, m.flags, 1, m.mipCount, 0));
        EXPECT_EQ(texture->CountMipmaps(), m.expected) << m.flags << " " << m.mipCount;
    }
    // A new block is filled with 0xCD unless option 0x10 says not to.
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1, 0));
    EXPECT_EQ(texture->GetImageData(0)[15], 0xCD);
    // The raw size covers the image only, 2 x 2 x 4 = 16. Code that copies pixels has to use it
    // and not the block's size, which includes the padding.
    EXPECT_EQ(texture->GetRawImageDataSize(), 16);
    EXPECT_EQ(texture->GetTextureData()->GetDataSize(), 20u) << "one pixel of padding";
}

TEST_F(Texture2DTest, SerializedLayoutRoundTripsAndRejectsBadImageData)
{
    Texture2D* texture = Make();
    texture->SetName("t");
    // With mips the levels are 4 x 2, 2 x 1 and 1 x 1, or 32, 8 and 4 bytes.
    ASSERT_TRUE(texture->InitTexture(4, 2, kTexFormatRGBA32, kTexture2DMipmap, 1, -1, 0));
    uint8_t* pixels = texture->GetWritableImageData(0);
    // Every byte gets its own value, so a shifted or missing byte shows up in the comparison
    // below.
    for (int i = 0; i < texture->GetRawImageDataSize(); ++i)
        pixels[i] = uint8_t(i);
    texture->SetFilterMode(2);
    const std::vector<uint8_t> bytes = WriteTexture2DBytes(*texture);
    // name 8, six ints 24 (width .. mip count), two bools and padding 4, image count and
    // dimension 8, settings 16, usage and colour space 8, count 4, image bytes 32 + 8 + 4.
    const int imageSize = 32 + 8 + 4;
    // The parts add up to 112 bytes, of which the last 44 are pixels; the byte count sits just
    // before them, at offset 64.
    ASSERT_EQ(bytes.size(), size_t(8 + 20 + 4 + 8 + 16 + 8 + 4 + imageSize));
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + 8 + 20 + 4 + 8 + 16 + 8, 4);
    EXPECT_EQ(count, imageSize);

    Texture2D* back = Make();
    // The name, header and pixels all come from the stream; the second texture was never
    // initialized.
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
    // Each row spoils one field of a good stream. For example, an image size of 48 disagrees with
    // the 44 bytes that follow, and a width of 64 needs more than 44 bytes.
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
        // A refused read leaves no size either, so later code cannot combine a plausible width
        // with missing pixels.
        EXPECT_EQ(target->GetDataWidth(), 0) << c.what;
        // Uploading after a refused read has to end in a message, without touching pixels that do
        // not exist.
        target->UploadTexture(false);
        EXPECT_EQ(CountLines("No texture data available to upload"), 1) << c.what;
    }

    // A texture without a block writes an empty header and reads back as an empty block
    // that the upload skips.
    Texture2D* empty = Make();
    Texture2D* emptyBack = Make();
    ReadTexture2DBytes(*emptyBack, WriteTexture2DBytes(*empty));
    // The block exists but describes nothing: no width, no format and no images. Code that tests
    // only for a null block would go on with it, so the image count matters too.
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
    // Adds a reference, so the count is 2: the texture's and this one. The caller has to give it
    // back with Release.
    TextureDataBlock* held = texture->AcquireSharedTextureData();
    ASSERT_EQ(held->GetRefCount(), 2);
    std::vector<uint8_t> bytes = WriteTexture2DBytes(*texture);
    // The pixels end the stream, so its last byte is byte 15 of the 16 pixel bytes.
    bytes[bytes.size() - 1] = 0x99;
    // Reading gives the texture another block instead of writing into the shared one, which would
    // have changed the pixels under the other holder.
    ReadTexture2DBytes(*texture, bytes);
    EXPECT_EQ(held->GetData()[15], 0x11) << "the other holder's pixels stay";
    EXPECT_EQ(texture->GetImageData(0)[15], 0x99);
    // The texture has let go of the old block, and only the reference taken above remains.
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
    // RGB24 with mipmaps on restricted support is a combination that cannot go up at 100 x 100, so
    // both kinds of copy are made.
    ASSERT_TRUE(scaled->InitTexture(100, 100, kTexFormatRGB24, kTexture2DMipmap, 1, -1, 0));
    uint8_t* pixels = scaled->GetWritableImageData(0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
        {
            uint8_t* p = pixels + (y * 100 + x) * 3;
            // Red holds twice the column and green twice the row, at most 198, so a texel tells
            // where it came from. Blue is constant and must survive scaling unchanged.
            p[0] = uint8_t(x * 2), p[1] = uint8_t(y * 2), p[2] = 50;
        }
    scaled->UploadTexture(false);
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    const Texture2DUploadCall& main = m_Device.uploads[0];
    const Texture2DUploadCall& padded = m_Device.uploads[1];
    EXPECT_EQ(main.texture, scaled->GetTextureID());
    EXPECT_EQ(main.width, 128);
    // 128 gives eight levels, from 128 down to 1.
    EXPECT_EQ(main.mipCount, 8);
    EXPECT_EQ(padded.texture, scaled->GetUnscaledTextureID());
    // The copies live under separate IDs, so the unscaled one does not overwrite the main texture
    // on the device.
    EXPECT_NE(padded.texture, scaled->GetTextureID());
    EXPECT_EQ(padded.width, 128);
    EXPECT_EQ(padded.flags, 3u) << "no readable flag for the padded copy";
    // The padded copy keeps the stored texels and repeats the last column and row.
    auto at = [](const Texture2DUploadCall& call, int x, int y)
    { return call.bytes.data() + (y * 128 + x) * 3; };
    // Column 99 is the last stored one and holds 198. Columns 100 to 127 repeat it, as rows 100 to
    // 127 repeat row 99.
    EXPECT_EQ(at(padded, 99, 10)[0], 198);
    EXPECT_EQ(at(padded, 127, 10)[0], 198);
    EXPECT_EQ(at(padded, 5, 127)[1], 198);
    // Texel 40 still reads 2 x 40 = 80, so nothing was stretched; in the scaled copy the same
    // texel would come from about column 31.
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
    // Two uploads again: 12 x 12 is scaled to 16 x 16 for the main texture and padded for the
    // unscaled one. Only scaling needs decoded texels, so the padded copy stays DXT5.
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    EXPECT_EQ(m_Device.uploads[0].format, kTexFormatRGBA32);
    EXPECT_EQ(m_Device.uploads[0].width, 16);
    EXPECT_EQ(m_Device.uploads[1].format, kTexFormatDXT5);

    // Unload deletes both device textures.
    const std::vector<TextureID> both = {scaled->GetTextureID(), scaled->GetUnscaledTextureID()};
    scaled->UnloadFromGfxDevice(false);
    EXPECT_EQ(m_Device.deleted, both);
    // The uploaded state is cleared together with the device textures.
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
    // A limit of 1 drops one level, so 4096 goes up as 2048 with twelve levels. A device maximum
    // does the same by size: 64 under a maximum of 16 drops two levels and leaves five. Without
    // mips there is nothing to drop to, and a single ARGB32 texel goes up instead.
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
        // Both limits are in place before the texture is made and uploaded, and the fixture resets
        // them afterwards.
        Texture::SetMasterTextureLimit(c.limit, false);
        GetGraphicsCaps().maxTextureSize = c.maxSize;
        m_Device.uploads.clear();
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->InitTexture(c.width, c.width, kTexFormatAlpha8, c.flags, 1, -1, 0));
        // Marks the first pixel, so that the check below can tell whether the substitute was
        // written into the block.
        texture->GetWritableImageData(0)[0] = 0x42;
        texture->UploadTexture(false);
        ASSERT_EQ(m_Device.uploads.size(), 1u);
        EXPECT_EQ(m_Device.uploads[0].width, c.uploadedWidth);
        EXPECT_EQ(m_Device.uploads[0].mipCount, c.uploadedMips);
        EXPECT_EQ(m_Device.uploads[0].format, c.format);
        if (c.format == kTexFormatARGB32)
        {
            // In ARGB order this is opaque with red and green at 128 and blue at 255.
            EXPECT_EQ(m_Device.uploads[0].bytes, (std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}));
            EXPECT_EQ(texture->GetImageData(0)[0], 0x42) << "the block is unchanged";
        }
        // Frees the block before the next row, since a 4096 x 4096 texture with mips takes more
        // than 20 MB. Taking it off the list keeps the fixture from destroying it again.
        Object::DestroyObjectLocked(texture);
        m_Textures.pop_back();
    }
}

TEST_F(Texture2DTest, NonReadableTexturesDropTheirPixelsAfterUpload)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatARGB32, 0, 1, -1, 0));
    // Set before the upload, because it is the upload that decides whether the CPU copy is
    // dropped.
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
    // A read without pixels gives a usable colour instead of failing; callers that must know the
    // difference have to ask CheckHasPixelData.
    const ColorRGBAf white = texture->GetPixel(0, 1, 1);
    EXPECT_FLOAT_EQ(white.r, 1.0f);
    EXPECT_FLOAT_EQ(white.g, 1.0f);
    EXPECT_FLOAT_EQ(white.b, 1.0f);
    EXPECT_FLOAT_EQ(white.a, 1.0f);
    EXPECT_FALSE(texture->CheckHasPixelData());
    // Both the pixel read and the check above run into the missing pixels, yet the message appears
    // once.
    EXPECT_EQ(CountLines(message), 1);

    // Re-creating the device copy goes back to the file; with no file loaded nothing is
    // uploaded, and the sampler settings set at run time stay.
    texture->SetFilterMode(0);
    texture->UploadToGfxDevice();
    EXPECT_EQ(texture->GetFilterMode(), 0);
    // Still the single upload from the start: without pixels and without a file there is nothing
    // to send.
    EXPECT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(texture->GetTextureData(), nullptr);

    // Unreloadable textures are unloaded only when forced.
    texture->SetIsUnreloadable(true);
    // The pixels are gone from the CPU, so the device copy is the only one left; an unforced
    // unload has to leave it alone.
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(m_Device.deleted.empty());
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(m_Device.deleted.size(), 1u);
}

TEST_F(Texture2DTest, SinglePixelsAndRectanglesCheckTheirArguments)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DMipmap, 1, -1, 0));

    // Colours are clamped and rounded into the stored bytes; a shared block is copied first.
    TextureDataBlock* held = texture->AcquireSharedTextureData();
    // 1.2 is held to 1 and stored as 255, -0.5 becomes 0, and 0.5 x 255 = 127.5 rounds up to 128.
    texture->SetPixel(0, 1, 2, ColorRGBAf(1.2f, -0.5f, 0.5f, 1.0f));
    // Row 2, column 1 of a 4-wide level with 4 bytes per pixel is byte 36.
    const uint8_t* p = texture->GetImageData(0) + (2 * 4 + 1) * 4;
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{255, 0, 128, 255}));
    // The write gave the texture its own copy first, so the shared block still holds the fill
    // value.
    EXPECT_EQ(held->GetData()[(2 * 4 + 1) * 4], 0xCD) << "the other holder keeps its pixels";
    held->Release();
    // Column 5 wraps to 1 and row -2 wraps to 2, which is the pixel written above.
    const ColorRGBAf read = texture->GetPixel(0, 1 + 4, 2 - 4); // repeat wrap
    EXPECT_FLOAT_EQ(read.r, 1.0f);
    EXPECT_FLOAT_EQ(read.b, 128.0f / 255.0f);

    // Rectangle reads: empty is true and touches nothing; mip and image out of range.
    ColorRGBAf colors[16];
    colors[0] = ColorRGBAf(9, 9, 9, 9);
    // A rectangle of width 0 succeeds. The 9 placed in the output lies outside any value a pixel
    // of this format can give, so a write would be seen.
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, 4, 0, colors, 0));
    EXPECT_FLOAT_EQ(colors[0].r, 9.0f);
    logcapture::Lines().clear();
    // The level count is one past the last valid level: three levels are numbered 0 to 2.
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, texture->CountMipmaps(), colors, 0));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, colors, 1));
    EXPECT_EQ(CountLines("Invalid mip level"), 1);
    EXPECT_EQ(CountLines("GetPixels called on an undefined image (valid values are 0 - 0"), 1);
    // The single-pixel read reports a bad image under its own name and then returns white, as it
    // does for missing pixels.
    const ColorRGBAf white = texture->GetPixel(3, 0, 0);
    EXPECT_EQ(CountLines("GetPixel called on an undefined image (valid values are 0 - 0"), 1);
    EXPECT_FLOAT_EQ(white.g, 1.0f);
    EXPECT_FLOAT_EQ(white.a, 1.0f);

    // Rectangles beyond the level are refused by the image helpers.
    logcapture::Lines().clear();
    // Starts at column 2 and is 3 wide, so it ends at 5 in a level that is 4 wide.
    EXPECT_FALSE(texture->GetPixels(2, 0, 3, 1, 0, colors, 0));
    EXPECT_EQ(CountLines("Texture rectangle is out of bounds (2 + 3 > 4)"), 1);
    texture->SetPixels(2, 0, 3, 1, 3, colors, 0, 0);
    // The count is 2 because the lines were not cleared after the refused read above.
    EXPECT_EQ(CountLines("Texture rectangle is out of bounds"), 2);
    // The first colour is still the 9 from above, which is clamped to 255. Level 0 takes 4 x 4 x 4
    // = 64 bytes, so level 1 begins right after it.
    texture->SetPixels(0, 0, 2, 1, 2, colors, 1, 0); // level 1 is 2 x 2
    EXPECT_FLOAT_EQ(texture->GetImageData(0)[64], 255) << "level 1 starts at byte 64";

    // 32-bit colours: whole levels need exactly the level's count; rectangles stay inside.
    std::vector<ColorRGBA32> level(16, ColorRGBA32(1, 2, 3, 4));
    logcapture::Lines().clear();
    // One colour short of the 16 that level 0 needs: nothing is written, and nothing is logged
    // either.
    texture->SetPixels32(0, level.data(), 15);
    EXPECT_NE(texture->GetImageData(0)[0], 1);
    EXPECT_TRUE(logcapture::Lines().empty());
    texture->SetPixels32(0, level.data(), 16);
    EXPECT_EQ(texture->GetImageData(0)[0], 1);
    const ColorRGBA32 patch[2] = {ColorRGBA32(50, 60, 70, 80), ColorRGBA32(51, 61, 71, 81)};
    texture->SetPixels32(3, 0, 2, 1, 0, patch); // reaches beyond: nothing
    // Byte 12 is the red of column 3 in row 0, where the refused rectangle would have begun. It
    // still has the value of the whole-level write, so the part that would fit was not written.
    EXPECT_EQ(texture->GetImageData(0)[12], 1);
    texture->SetPixels32(2, 3, 2, 1, 0, patch);
    // Columns 2 and 3 of row 3 are just inside; the last byte of the level is the alpha of the
    // second patch colour.
    EXPECT_EQ(texture->GetImageData(0)[(3 * 4 + 3) * 4 + 3], 81);
    std::vector<ColorRGBA32> out(16);
    // Unlike the silent write above, a read into a buffer that is too small does log, with the
    // size it was given.
    EXPECT_FALSE(texture->GetPixels32(0, out.data(), 15));
    EXPECT_EQ(CountLines("GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"),
              1);
    ASSERT_TRUE(texture->GetPixels32(0, out.data(), 16));
    // Index 14 is column 2 of row 3, the first colour of the patch.
    EXPECT_EQ(out[14].r, 50);
    EXPECT_EQ(out[0].a, 4);
}

TEST_F(Texture2DTest, CompressedTexturesReadThroughDecodingAndRefuseWrites)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(6, 6, kTexFormatDXT1, 0, 1, -1, 0));
    // 6 x 6 needs 2 x 2 blocks, and a DXT1 block has 8 bytes.
    ASSERT_EQ(texture->GetRawImageDataSize(), 32);
    uint8_t* blocks = texture->GetWritableImageData(0);
    // Fills the blocks with varied bytes, so that the four decode differently. The first byte is
    // 3, which the refused write is checked against below.
    for (int i = 0; i < 32; ++i)
        blocks[i] = uint8_t(i * 29 + 3);
    // Decoding works in whole blocks, so the 6 x 6 image needs room for 8 x 8 pixels of four
    // bytes.
    std::vector<uint8_t> decoded(8 * 8 * 4);
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT1, 6, 6, blocks, 8, decoded.data()));

    std::vector<ColorRGBA32> colors(36);
    ASSERT_TRUE(texture->GetPixels32(0, colors.data(), 36));
    // The texture returns rows of 6 while the decoded image has rows of 8, so the two are indexed
    // with different strides.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(0, std::memcmp(&colors[y * 6 + x], &decoded[(y * 8 + x) * 4], 4)) << x << "," << y;
    // Pixel (5, 4) lies in the last block, at the cut edge, where a wrong stride would show.
    const ColorRGBAf pixel = texture->GetPixel(0, 5, 4);
    EXPECT_FLOAT_EQ(pixel.g, decoded[(4 * 8 + 5) * 4 + 1] / 255.0f);

    logcapture::Lines().clear();
    texture->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(
        CountLines("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
                   "formats"),
        1);
    // The refused write left the block's first byte as it was.
    EXPECT_EQ(texture->GetImageData(0)[0], 3);
    texture->RebuildMipMap();
    EXPECT_EQ(CountLines("Rebuilding mipmaps of compressed textures is not supported"), 0) << "no mips";
    // Resizing would need new compressed blocks, so the target format is refused, whatever the
    // texture itself holds.
    EXPECT_FALSE(texture->ResizeWithFormat(8, 8, kTexFormatDXT5, false));
    EXPECT_EQ(CountLines("Can't resize to a compressed texture format"), 1);
}

TEST_F(Texture2DTest, CompressResizeAndRawData)
{
    struct Case
    {
        TextureFormat from, to;
    };
    // A format without alpha becomes DXT1 and one with alpha DXT5; a texture that is compressed
    // already keeps its format.
    const Case cases[] = {{kTexFormatRGB24, kTexFormatDXT1},
                          {kTexFormatARGB32, kTexFormatDXT5},
                          {kTexFormatDXT5, kTexFormatDXT5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->InitTexture(8, 8, c.from, kTexture2DMipmap, 1, -1, 0));
        // Single pixels of a compressed texture cannot be written, so that row keeps its fill
        // bytes and its colours are not checked.
        if (!IsCompressedTextureFormat(c.from))
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    texture->SetPixel(0, x, y, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
        texture->Compress(false);
        EXPECT_EQ(texture->GetTextureFormat(), c.to) << c.from;
        // The mip chain survives compression: 8 x 8 has four levels.
        EXPECT_EQ(texture->CountMipmaps(), 4) << c.from;
        if (!IsCompressedTextureFormat(c.from))
        {
            const ColorRGBAf red = texture->GetPixel(0, 3, 3);
            // Pure red has an exact representation in the block's colour endpoints, so the lossy
            // format gives it back unchanged and exact comparison is fair.
            EXPECT_FLOAT_EQ(red.r, 1.0f) << c.from;
            EXPECT_FLOAT_EQ(red.g, 0.0f) << c.from;
            ASSERT_FALSE(m_Device.uploads.empty());
            // Compress also uploads: the test makes no upload call of its own.
            EXPECT_EQ(m_Device.uploads.back().format, c.to);
        }
    }
    Texture2D* locked = Make();
    ASSERT_TRUE(locked->InitTexture(4, 4, kTexFormatRGB24, 0, 1, -1, 0));
    // Never uploaded, so the pixels still exist; it is the flag that makes Compress and Resize
    // refuse.
    locked->SetIsReadable(false);
    logcapture::Lines().clear();
    locked->Compress(true);
    EXPECT_EQ(CountLines("Compress will not work"), 1);
    EXPECT_EQ(locked->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_FALSE(locked->Resize(2, 2));
    EXPECT_EQ(CountLines("Texture is not readable."), 1);

    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatAlpha8, kTexture2DMipmap, 1, -1, 0));
    ASSERT_TRUE(texture->Resize(8, 2));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_TRUE(texture->HasMipMap());
    const int imageSize = texture->GetRawImageDataSize();
    // Resize keeps format and mipmaps. 8 x 2 in one-byte texels has levels of 16, 4, 2 and 1
    // bytes, 23 in all.
    ASSERT_EQ(imageSize, 16 + 4 + 2 + 1);
    // Five bytes more than the image needs, with a different value right after the image, to
    // detect a copy that goes too far.
    std::vector<uint8_t> raw(size_t(imageSize) + 5, 0x61);
    raw[size_t(imageSize)] = 0x62;
    // One byte too few refuses the whole load, and the fill value checked next shows that no part
    // was copied.
    EXPECT_FALSE(texture->LoadRawTextureData(raw.data(), size_t(imageSize) - 1));
    EXPECT_EQ(texture->GetImageData(0)[0], 0xCD);
    EXPECT_TRUE(texture->LoadRawTextureData(raw.data(), raw.size()));
    EXPECT_EQ(texture->GetImageData(0)[imageSize - 1], 0x61);
    // This byte is in the block's padding, just behind the image.
    EXPECT_NE(texture->GetTextureData()->GetData()[imageSize], 0x62) << "only the image size is copied";
}

TEST_F(Texture2DTest, ReadPixelsClipsTheSourceAndChecksTheTarget)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(128, 4, kTexFormatRGB24, 0, 1, -1, 0));
    logcapture::Lines().clear();
    // The rectangle starts ten pixels left of the target, so it is cut to begin at 0 with 90 of
    // its 100 columns. The destination column is not moved along and stays 0.
    texture->ReadPixels(0, -10, 0, 100, 2, 0, 1, false, false);
    ASSERT_EQ(m_Device.readback, (std::vector<int>{0, 0, 90, 2, 0, 1}));
    EXPECT_EQ(
        CountLines("ReadPixels was called to read pixels from system frame buffer, while not inside drawing "
                   "frame."),
        1);
    const uint8_t* row1 = texture->GetImageData(0) + 128 * 3;
    // The last copied column holds its source x, 89, and column 90 still has the fill value, so
    // only the clipped width was written.
    EXPECT_EQ(row1[89 * 3], 89);
    EXPECT_EQ(row1[90 * 3], 0xCD);

    // Flipped: the rectangle's rows are swapped in place.
    texture->ReadPixels(0, 0, 5, 4, 2, 10, 2, true, false);
    // Source rows 5 and 6 would land in rows 2 and 3 in that order. After the flip row 2 holds 6
    // and row 3 holds 5, read from the green channel.
    EXPECT_EQ(texture->GetImageData(0)[(2 * 128 + 10) * 3 + 1], 6);
    EXPECT_EQ(texture->GetImageData(0)[(3 * 128 + 10) * 3 + 1], 5);

    struct Refusal
    {
        TextureFormat format;
        int destX, width, image;
        const char* message;
    };
    // Each row breaks one rule. A destination column of 128 is just outside a texture 128 wide,
    // and image 1 does not exist in a texture with one image.
    const Refusal refusals[] = {
        {kTexFormatRGBA32, 0, 4, 0,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf"},
        {kTexFormatAlpha8, 0, 4, 0,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf"},
        {kTexFormatRGB24, 128, 4, 0, "Trying to read pixels out of bounds"},
        {kTexFormatRGB24, 0, -1, 0, "Negative read pixels rectangle width|height"},
        {kTexFormatRGB24, 0, 4, 1, "ReadPixels called on undefined image 1 (valid values are 0 - 0"},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&r - refusals));
        Texture2D* target = Make();
        ASSERT_TRUE(target->InitTexture(128, 4, r.format, 0, 1, -1, 0));
        // Emptied so that the final check proves the refusal came before the device was asked.
        m_Device.readback.clear();
        logcapture::Lines().clear();
        target->ReadPixels(r.image, 0, 0, r.width, 1, r.destX, 0, false, false);
        EXPECT_EQ(CountLines(r.message), 1) << r.message;
        EXPECT_TRUE(m_Device.readback.empty()) << r.message;
    }
}

namespace
{
// The serialized layout of version 1, which stored a mip flag instead of a mip count.
struct Texture2DVersion1Layout
{
    // The defaults describe an 8 x 4 Alpha8 texture. The image size and the pixels are left to the
    // test, which has to set them to match each other.
    std::string name = "old";
    int width = 8, height = 4, imageSize = 0, format = kTexFormatAlpha8;
    bool mipMap = true, readable = true, readAllowed = true;
    int imageCount = 1, dimension = 2;
    TextureSettings settings;
    int lightmapFormat = 0, colorSpace = 0;
    std::vector<uint8_t> pixels;
    // Reports the type name of the real class, so that the tree built from this struct describes a
    // Texture2D.
    static const char* GetTypeString() { return "Texture2D"; }
    // One function serves both uses: a proxy walks it to build the type tree, and the writer walks
    // it to produce the bytes. The order and the alignment of the calls are the layout, so tree
    // and bytes agree only as long as both go through here.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name", 1);
        transfer.Align();
        transfer.Transfer(width, "m_Width", 16);
        transfer.Transfer(height, "m_Height", 16);
        transfer.Transfer(imageSize, "m_CompleteImageSize", 16);
        transfer.Transfer(format, "m_TextureFormat", 1);
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Transfer(readAllowed, "m_ReadAllowed", 16);
        // The three bools take three bytes, and the next int has to start on a multiple of four.
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount", 16);
        transfer.Transfer(dimension, "m_TextureDimension", 1);
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(lightmapFormat, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        // The count goes in front of the bytes and is taken from the vector, so it is right even
        // where the image size field is meant to disagree.
        uint32_t count = uint32_t(pixels.size());
        transfer.TransferTypeless(&count, "image data", 1);
        transfer.TransferTypelessData(count, pixels.data());
    }
};
} // namespace

TEST_F(Texture2DTest, TheSafeReaderTakesVersionOneMipFlags)
{
    TypeTree tree;
    {
        Texture2DVersion1Layout shape;
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        // Only the shape is needed for the tree, so default values are enough and no pixels are
        // set.
        proxy.Transfer(shape, "Base");
    }
    struct Case
    {
        bool mipMap;
        int imageSize;
        // 0 marks a row whose data must be refused.
        int expectedMips;
        int width = 8;
    };
    // 8 x 4 Alpha8: the full chain is 32 + 8 + 2 + 1 bytes; the GL size as if mipmapped is
    // 8 x 4, four levels. A stored width no texture can have is refused before the flag's
    // mip count is worked out from it (that once overflowed).
    const Case cases[] = {{true, 43, 4}, {false, 32, 1}, {true, 32, 0}, {true, 32, 0, 2147483647}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Texture2DVersion1Layout old;
        old.width = c.width;
        old.mipMap = c.mipMap;
        old.imageSize = c.imageSize;
        old.pixels.assign(size_t(c.imageSize), 0x3C);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(streamtest::WriteStreamed(old, bytes));
        Texture2D* texture = Make();
        logcapture::Lines().clear();
        // Reads by the version 1 tree and not by the current layout, so fields are found by name
        // and the old mip flag can be turned into a count.
        streamtest::ReadSafeBinary(*texture, tree.Root(), bytes);
        if (c.expectedMips == 0)
        {
            // The flag claims four levels that 32 bytes cannot hold.
            EXPECT_EQ(texture->GetTextureData(), nullptr);
            EXPECT_FALSE(logcapture::Lines().empty());
            continue;
        }
        ASSERT_NE(texture->GetTextureData(), nullptr) << c.mipMap;
        EXPECT_EQ(texture->CountMipmaps(), c.expectedMips);
        EXPECT_EQ(texture->GetDataWidth(), 8);
        EXPECT_STREQ(texture->GetName(), "old");
        // The last stored byte has arrived, so the complete image was copied and not just its
        // first level.
        EXPECT_EQ(texture->GetImageData(0)[c.imageSize - 1], 0x3C);
    }
}

TEST_F(Texture2DTest, EncodingTakesUncompressedLevelZero)
{
    Texture2D* texture = Make();
    // The pixels are left at their fill value, since only the encoders' file signatures are
    // checked.
    ASSERT_TRUE(texture->InitTexture(3, 2, kTexFormatRGB24, 0, 1, -1, 0));
    std::vector<uint8_t> png, jpg;
    ASSERT_TRUE(texture->EncodeToPNG(png));
    // Checked fatally before the bytes are indexed: a PNG signature is eight bytes, with the
    // letters of its name from the second on.
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[2], 'N');
    ASSERT_TRUE(texture->EncodeToJPG(jpg, 75));
    ASSERT_GE(jpg.size(), 2u);
    // FF D8 is the marker that begins a JPEG stream.
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);

    Texture2D* compressed = Make();
    ASSERT_TRUE(compressed->InitTexture(4, 4, kTexFormatDXT1, 0, 1, -1, 0));
    Texture2D* empty = Make();
    logcapture::Lines().clear();
    std::vector<uint8_t> none;
    // The two refusals have different causes and different messages: the compressed texture has
    // pixels in a format the encoder cannot take, the empty one has no pixels at all.
    EXPECT_FALSE(compressed->EncodeToPNG(none));
    EXPECT_FALSE(empty->EncodeToJPG(none, 75));
    EXPECT_EQ(
        CountLines("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
                   "formats"),
        1);
    EXPECT_EQ(CountLines("Unable to retrieve image reference"), 1);
    // Neither failure may leave partial output behind.
    EXPECT_TRUE(none.empty());
}

TEST_F(Texture2DTest, ANonReadableTextureReloadsItsPixelsFromItsFile)
{
    // A writable array is needed because mkdtemp replaces the X characters in place; the returned
    // folder points into this same array.
    char pattern[] = "/tmp/zelva-texture2d-XXXXXX";
    const char* folder = mkdtemp(pattern);
    ASSERT_NE(folder, nullptr);
    const std::string path = std::string(folder) + "/textures.assets";
    auto manager = std::make_unique<PersistentManager>();
    manager->GetRemapper().SetHighestInstanceID(7000000);
    // The manager is reached through a global, so the earlier one is kept for putting back at the
    // end.
    PersistentManager* previousManager = SetPersistentManager(manager.get());

    // A non-readable 4 x 4 texture stored in a file.
    Texture2D* source = Make();
    ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    std::memset(source->GetWritableImageData(0), 0x42, 64);
    // Set after the pixels are written and without any upload, so the CPU copy is still there to
    // be saved to the file.
    source->SetIsReadable(false);
    // Stored under local ID 1, the ID by which the load below looks it up.
    ASSERT_TRUE(sfwriter::WriteSerializedFileToPath(path, sfwriter::DescribeSingleObject(*source, 1)));

    // Loading uploads it and drops the CPU copy.
    m_Device.uploads.clear();
    Texture2D* loaded = dynamic_zelva_object_cast<Texture2D>(
        ReadObjectFromPersistentManager(manager->InstanceIDFromPathAndLocalID(path, 1)));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    // 4 x 4 texels of four bytes make 64, all with the value saved in the file.
    EXPECT_EQ(m_Device.uploads[0].bytes, std::vector<uint8_t>(64, 0x42));
    EXPECT_EQ(loaded->GetTextureData(), nullptr);

    // Re-creating the device copy reads the file again and keeps the run-time sampler settings.
    loaded->SetFilterMode(0);
    // The CPU copy is gone, so these pixels can only come from the file. Reading it again would
    // also bring back the saved sampler settings, which is why the filter mode is changed first.
    loaded->UploadToGfxDevice();
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    EXPECT_EQ(m_Device.uploads[1].texture, loaded->GetTextureID());
    EXPECT_EQ(m_Device.uploads[1].bytes, std::vector<uint8_t>(64, 0x42));
    EXPECT_EQ(loaded->GetFilterMode(), 0);
    // The reloaded pixels are dropped again after the upload, as after the first load.
    EXPECT_EQ(loaded->GetTextureData(), nullptr);

    // The manager produced this texture, not Make, so the fixture does not know it and the test
    // has to destroy it, while the manager still exists.
    Object::DestroyObjectLocked(loaded);
    // The global pointer is changed before the manager is destroyed, so it never refers to a dead
    // object.
    SetPersistentManager(previousManager);
    manager.reset();
    std::error_code ignored;
    // The overload with an error code does not throw, so trouble with the cleanup cannot fail the
    // test.
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(Texture2DTest, TheSwappingReaderSwapsSixteenAndThirtyTwoBitTexels)
{
    struct Case
    {
        TextureFormat format;
        int width;
        std::vector<uint8_t> stored, read;
    };
    // Swapping goes by the size of the stored unit: 12 34 becomes 34 12 in the 16-bit formats,
    // each group of four bytes is reversed for float channels, and RGBA32 stays as it is because
    // its channels are single bytes.
    const Case cases[] = {
        {kTexFormatRGB565, 2, {0x12, 0x34, 0x56, 0x78}, {0x34, 0x12, 0x78, 0x56}},
        {kTexFormatARGB4444, 2, {0x12, 0x34, 0x56, 0x78}, {0x34, 0x12, 0x78, 0x56}},
        {kTexFormatARGBFloat,
         1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}},
        {kTexFormatRGBA32, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->InitTexture(c.width, 1, c.format, 0, 1, -1, 0));
        // Guards the memcpy below: the row's bytes must fill the image exactly.
        ASSERT_EQ(size_t(texture->GetRawImageDataSize()), c.stored.size());
        std::memcpy(texture->GetWritableImageData(0), c.stored.data(), c.stored.size());
        // Big-endian header, image bytes as stored.
        dynamic_array<uint8_t> bytes;
        // The template argument selects the swapped byte order for writer and reader. The writer
        // leaves the pixels alone and only the reader swaps them, so the result differs from what
        // was stored.
        ASSERT_TRUE(streamtest::WriteStreamed<true>(*texture, bytes));
        Texture2D* back = Make();
        streamtest::ReadStreamed<true>(*back, bytes);
        ASSERT_NE(back->GetTextureData(), nullptr) << c.format;
        EXPECT_EQ(std::vector<uint8_t>(back->GetImageData(0), back->GetImageData(0) + c.read.size()), c.read)
            << c.format;
    }
}

TEST_F(Texture2DTest, RecreationKeepsOrDropsTheDeviceTexturesAndNativeTexturesHaveNoPixels)
{
    struct Case
    {
        int flags;
        bool keepsDeviceTexture;
    };
    for (const Case& c : {Case{0, false}, Case{kTexture2DKeepDeviceTextures, true}})
    {
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        texture->UploadTexture(false);
        // Emptied after the first upload, so that only deletions caused by the second InitTexture
        // are counted.
        m_Device.deleted.clear();
        ASSERT_TRUE(
            texture->InitTexture(8, 8, kTexFormatRGBA32, c.flags | kTexture2DDontInitializeData, 1, -1, 0));
        EXPECT_EQ(texture->GetIsUploaded(), c.keepsDeviceTexture) << c.flags;
        // The two results go together: without the flag the device texture is deleted and no
        // longer counts as uploaded; with it, neither happens. The CPU block is replaced in both
        // cases.
        EXPECT_EQ(m_Device.deleted.empty(), c.keepsDeviceTexture) << c.flags;
        ASSERT_NE(texture->GetTextureData(), nullptr);
        EXPECT_EQ(texture->GetDataWidth(), 8);
    }

    Texture2D* native = Make();
    // A native object other than 0 as last argument changes what InitTexture does: the object is
    // registered under the texture's ID at once and no pixel block is made.
    ASSERT_TRUE(native->InitTexture(16, 16, kTexFormatARGB32, 0, 1, -1, 0x1234));
    ASSERT_EQ(m_Device.natives.size(), 1u);
    EXPECT_EQ(m_Device.natives[0].first, native->GetTextureID());
    EXPECT_EQ(m_Device.natives[0].second, 0x1234);
    EXPECT_EQ(native->GetTextureData(), nullptr);
    // InitTexture adds this option by itself, as the flags passed above were 0.
    EXPECT_NE(native->GetCreationOptions() & kTexture2DNoCPUData, 0);
    EXPECT_EQ(native->GetGLWidth(), 16);
}

// An external native object replaces what the device held for the texture: our uploaded
// texture is deleted, an earlier native one only unregistered (it is not ours to delete).
TEST_F(Texture2DTest, AnExternalNativeTextureReplacesTheDeviceTextureOfItsID)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    texture->UploadTexture(false);
    ASSERT_TRUE(texture->GetIsUploaded());
    m_Device.deleted.clear();
    const TextureID id = texture->GetTextureID();

    // The uploaded texture is deleted under the same ID that the native object is then registered
    // with, so users of the ID need not change.
    texture->UpdateExternalTexture(0x77);
    EXPECT_EQ(m_Device.deleted, std::vector<TextureID>{id});
    EXPECT_TRUE(m_Device.unregistered.empty());
    ASSERT_EQ(m_Device.natives.size(), 1u);
    EXPECT_EQ(m_Device.natives[0], std::make_pair(id, intptr_t(0x77)));
    // A native object does not count as an upload; this is what makes the next replacement
    // unregister instead of delete.
    EXPECT_FALSE(texture->GetIsUploaded());

    texture->UpdateExternalTexture(0x88);
    // Still the one deletion from the first replacement.
    EXPECT_EQ(m_Device.deleted.size(), 1u);
    EXPECT_EQ(m_Device.unregistered, std::vector<TextureID>{id});
    ASSERT_EQ(m_Device.natives.size(), 2u);
    EXPECT_EQ(m_Device.natives[1].second, 0x88);

    // A null object is no replacement: the device keeps the texture as it is.
    texture->UpdateExternalTexture(0);
    // Both counts are unchanged, so the null object neither registered anything nor removed the
    // current one.
    EXPECT_EQ(m_Device.natives.size(), 2u);
    EXPECT_EQ(m_Device.unregistered.size(), 1u);
    // The CPU copy is untouched.
    EXPECT_NE(texture->GetTextureData(), nullptr);
}
} // namespace texture2d_tests
