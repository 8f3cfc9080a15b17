// Images: clipping, blits through the blitter, owning storage and its limits, edge padding
// and mip-chain generation.

#include "Runtime/Textures/Image.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
// Clipping clamps the corner into the image first and then cuts the size to what remains, without
// copying pixels: the result points into the same buffer and keeps its 16-byte rows, even when it
// comes out empty.
TEST(ImageClip, RectanglesAreClampedToTheImage)
{
    std::vector<uint8_t> pixels(4 * 4 * 4 + 16);
    const ImageReference image(4, 4, 16, kTexFormatRGBA32, pixels.data());
    struct Case
    {
        int x, y, width, height;
        int expectedWidth, expectedHeight;
        ptrdiff_t offset; // -1: no data
    };
    // The row {3, 3, 10, 10} leaves one pixel at byte 3 * 16 + 3 * 4 = 60. With x = INT_MIN, a
    // plain intersection would end at INT_MIN + INT_MAX = -1 and be empty, but the corner moves to
    // 0 before the width is applied, so 4 columns remain. The INT_MAX rows would overflow an int
    // if corner and size were simply added.
    const Case cases[] = {
        {-5, -5, 10, 10, 4, 4, 0},
        {3, 3, 10, 10, 1, 1, 3 * 16 + 3 * 4},
        {4, 0, 1, 1, 0, 1, -1},
        {1, 2, 2, 1, 2, 1, 2 * 16 + 4},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0, -1},
        {INT_MIN, 0, INT_MAX, 4, 4, 4, 0}, // the width counts from the clamped corner
        {0, 0, INT_MAX, INT_MAX, 4, 4, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << test.x << "," << test.y << " " << test.width << "x" << test.height);
        const ImageReference clipped = ClipImage(image, test.x, test.y, test.width, test.height);
        EXPECT_EQ(clipped.GetWidth(), test.expectedWidth);
        EXPECT_EQ(clipped.GetHeight(), test.expectedHeight);
        EXPECT_EQ(clipped.GetRowBytes(), 16);
        // When either side is empty the view must carry a null pointer, not an address just past
        // the row. The row {4, 0, 1, 1} checks this: its height stays 1 but its width is 0.
        if (test.offset < 0)
            EXPECT_EQ(clipped.GetImageData(), nullptr);
        else
            EXPECT_EQ(clipped.GetImageData(), pixels.data() + test.offset);
    }
    // An image without data can be clipped too, and the result still has none.
    EXPECT_EQ(ClipImage(ImageReference(), 0, 0, 1, 1).GetImageData(), nullptr);
}

TEST(ImageBlit, ModesCopyOrScaleAndFormatsConvert)
{
    std::vector<uint8_t> source(8 * 8);
    // Each source byte equals y * 8 + x, so a destination value tells which pixel it came from: 9
    // is (1, 1) and 63 is (7, 7).
    std::iota(source.begin(), source.end(), 0);
    std::vector<uint8_t> destination(4 * 4, 0xEE);
    const ImageReference from(8, 8, 8, kTexFormatAlpha8, source.data());
    const ImageReference to(4, 4, 4, kTexFormatAlpha8, destination.data());
    BlitImage(to, from, Blitter::kBlitCopy);
    EXPECT_EQ(destination[5], 9) << "the top-left 4 x 4 pixels";
    // Point mode fits the whole 8 x 8 source into 4 x 4, taking source pixel 2 * i + 1 on each
    // axis. Destination (3, 3) therefore reads (7, 7) = 63, where the plain copy before it had
    // left 3 * 8 + 3 = 27.
    BlitImage(to, from, Blitter::kBlitPoint);
    EXPECT_EQ(destination[0], 9) << "scaled: every second pixel from (1, 1)";
    EXPECT_EQ(destination[15], 63);

    // A compressed view has no pixels for the blitter.
    std::vector<uint8_t> block(8, 0x55);
    // The refill wipes the previous blit's pixels, so finding 0xEE afterwards shows that the
    // refused blit wrote nothing there.
    std::fill(destination.begin(), destination.end(), 0xEE);
    BlitImage(to, ImageReference(4, 4, 8, kTexFormatDXT1, block.data()), Blitter::kBlitCopy);
    EXPECT_EQ(destination[0], 0xEE);

    // RGB24 into BGRA32 at an offset, clipped.
    std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60};
    Image canvas(2, 2, kTexFormatBGRA32);
    ClearImage(canvas, ColorRGBA32(0, 0, 0, 0), 3);
    // The source is two pixels wide but only one column is left from x = 1, so just 10, 20, 30
    // lands, in bytes 4 to 7 of row 1. BGRA order puts blue 30 first and red 10 third, and alpha
    // becomes 255 because RGB24 has none to copy.
    BlitImageAt(canvas, 1, 1, ImageReference(2, 1, 6, kTexFormatRGB24, rgb.data()));
    const uint8_t* row1 = canvas.GetRowPtr(1);
    EXPECT_EQ(row1[4 + 0], 30);
    EXPECT_EQ(row1[4 + 2], 10);
    EXPECT_EQ(row1[4 + 3], 255);
    // Byte 7 of row 0 is the alpha of the pixel right above the written one. It keeps the cleared
    // 0, so the blit stayed in its row.
    EXPECT_EQ(canvas.GetRowPtr(0)[7], 0);
}

TEST(ImageStorage, AllocationResizingAndLimits)
{
    Image image(4, 3, kTexFormatRGBA32);
    ASSERT_NE(image.GetImageData(), nullptr);
    EXPECT_EQ(image.GetRowBytes(), 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetImageData()) % 16, 0u);
    // This pointer is compared only after the shrinking call below that passes false. Later calls
    // may move the storage, so it must not be read through after them.
    uint8_t* storage = image.GetImageData();
    image.ResizeStorage(2, 2, kTexFormatRGBA32, false);
    EXPECT_EQ(image.GetImageData(), storage) << "a smaller geometry keeps the storage";
    image.ResizeStorage(2, 2, kTexFormatRGBA32, true);
    EXPECT_EQ(image.GetWidth(), 2);
    image.ReformatImage(2, 2, kTexFormatRGBA32, 0);
    EXPECT_EQ(image.GetWidth(), 2) << "the same geometry is left alone";

    // Reformatting converts the pixels.
    ClearImage(image, ColorRGBA32(255, 255, 255, 255), 3);
    // Going to Alpha8 keeps just the alpha channel at one byte per pixel, so rows shrink from 8
    // bytes to 2 and index 3 is pixel (1, 1).
    image.ReformatImage(2, 2, kTexFormatAlpha8, 0);
    EXPECT_EQ(image.GetFormat(), kTexFormatAlpha8);
    EXPECT_EQ(image.GetRowBytes(), 2);
    EXPECT_EQ(image.GetImageData()[3], 255);

    Image copy;
    copy.SetImage(image, false);
    EXPECT_EQ(copy.GetWidth(), 2);
    EXPECT_EQ(copy.GetImageData()[0], 255);

    // Sizes from files that cannot be stored: no data rather than a wrapped allocation.
    struct Case
    {
        int width, height, format;
    };
    // The first three rows are too large: 65536 * 65536 * 4 is 2^34, which wraps to 0 in 32 bits;
    // INT_MAX * 2 exceeds an int; and 46341 squared is 2147488281, just 4634 above INT_MAX. The
    // others have a zero or negative side or a format that owning images do not take.
    const Case refused[] = {
        {65536, 65536, kTexFormatRGBA32}, {INT_MAX, 2, kTexFormatAlpha8}, {46341, 46341, kTexFormatAlpha8},
        {0, 4, kTexFormatRGBA32},         {4, 4, kTexFormatDXT1},         {4, 4, kTexFormatR16},
        {-4, 4, kTexFormatRGBA32},
    };
    for (const Case& test : refused)
    {
        Image big(test.width, test.height, test.format);
        EXPECT_EQ(big.GetImageData(), nullptr) << test.width << "x" << test.height << " " << test.format;
    }
}

TEST(ImageEdges, PaddingRepeatsTheLastUsedColumnAndRow)
{
    std::vector<uint8_t> pixels = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
    // The used area is 2 x 2 inside a 4 x 3 image. Row 0 repeats its last used pixel, 2, and row 1
    // repeats 4. Row 2 equals the padded row 1, so the corner beyond both edges also holds 4.
    PadImageEdges(ImageReference(4, 3, 4, kTexFormatAlpha8, pixels.data()), 2, 2);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4}));
}

TEST(ImageMipMaps, PlaneAndVolumeChains)
{
    // 4 x 4 x 2 volume of Alpha8: slice 0 all 100, slice 1 all 50.
    std::vector<uint8_t> volume(4 * 4 * 2 + 2 * 2 * 1 + 1 + 16, 0xEE);
    std::fill(volume.begin(), volume.begin() + 16, 100);
    std::fill(volume.begin() + 16, volume.begin() + 32, 50);
    CreateMipMap(volume.data(), 4, 4, 2, kTexFormatAlpha8);
    for (int i = 32; i < 36; ++i)
        EXPECT_EQ(volume[size_t(i)], 75) << "halved sum of the two filtered slices";
    EXPECT_EQ(volume[36], 75) << "then 1 x 1 x 1";
    EXPECT_EQ(volume[37], 0xEE) << "nothing past the chain";

    // A 2D chain filters each level from the one before.
    std::vector<uint8_t> plane(4 * 4 + 2 * 2 + 1 + 16, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            plane[size_t(y * 4 + x)] = x < 2 ? 0 : 200;
    CreateMipMap(plane.data(), 4, 4, 1, kTexFormatAlpha8);
    // Level 1 starts at byte 16, and its first two pixels come from the dark left half and the
    // bright right half. Only their order is checked, so the test does not depend on exact filter
    // weights.
    EXPECT_LT(plane[16], plane[17]);
    EXPECT_EQ(CalculateImageFullMipMapSize(4, 4, kTexFormatAlpha8), 21);

    // Nothing for one level or no data.
    std::vector<uint8_t> single = {9, 0xEE};
    CreateMipMap(single.data(), 1, 1, 1, kTexFormatAlpha8);
    EXPECT_EQ(single[1], 0xEE);
    CreateMipMap(nullptr, 4, 4, 1, kTexFormatAlpha8);
}
} // namespace

namespace
{
TEST(ImageResample, IntermediateFormatsAndResampledBlits)
{
    struct Case
    {
        int source, destination, intermediate;
    };
    // A 4444 destination is widened to the 32-bit format with the same channel order; for the
    // other pairs with a result, the intermediate is the destination format itself. RHalf to RHalf
    // yields 0.
    const Case cases[] = {
        {kTexFormatARGB4444, kTexFormatARGB4444, kTexFormatARGB32},
        {kTexFormatRGBA4444, kTexFormatRGB24, kTexFormatRGB24},
        {kTexFormatRGBA4444, kTexFormatRGBA4444, kTexFormatRGBA32},
        {kTexFormatBGRA32, kTexFormatRGBA32, kTexFormatRGBA32},
        {kTexFormatRGB565, kTexFormatRGB565, kTexFormatRGB565},
        {kTexFormatRHalf, kTexFormatRHalf, 0},
        {kTexFormatRGBAFloat, kTexFormatAlpha8, kTexFormatAlpha8},
    };
    for (const Case& test : cases)
        EXPECT_EQ(GetResampleIntermediateFormat(test.source, test.destination), test.intermediate)
            << test.source << " " << test.destination;

    // Mode 3 from an 8 x 8 ARGB4444 image into 4 x 4 goes through ARGB32 temporaries; a
    // uniform colour survives the filter.
    Image source(8, 8, kTexFormatARGB4444);
    ClearImage(source, ColorRGBA32(255, 136, 0, 255), 3);
    Image destination(4, 4, kTexFormatARGB4444);
    // Clearing the destination first means a blit that did nothing would leave 0 and fail the loop
    // below.
    ClearImage(destination, ColorRGBA32(0, 0, 0, 0), 3);
    BlitImage(destination, source, 3);
    for (int i = 0; i < 16; ++i)
    {
        uint16_t pixel;
        std::memcpy(&pixel, destination.GetImageData() + i * 2, 2);
        // Each channel keeps four bits in the order A, R, G, B: 255 gives F, 136 (0x88) gives 8
        // and 0 gives 0, hence 0xFF80. Rounding on the way through the 32-bit temporaries must not
        // shift any of them.
        ASSERT_EQ(pixel, 0xFF80) << i;
    }

    // A gradient shrinks to values between its ends; upscaling a single-channel image works
    // in place of the blitter.
    Image ramp(4, 1, kTexFormatAlpha8);
    const uint8_t rampBytes[4] = {0, 80, 160, 240};
    std::memcpy(ramp.GetImageData(), rampBytes, 4);
    Image half(2, 1, kTexFormatAlpha8);
    EXPECT_TRUE(ResampleImage(ramp, half, false));
    EXPECT_LT(half.GetImageData()[0], half.GetImageData()[1]);

    // 565 has no resampler layout: the destination stays as it was.
    Image from565(4, 4, kTexFormatRGB565);
    Image to565(2, 2, kTexFormatRGB565);
    ClearImage(from565, ColorRGBA32(255, 255, 255, 255), 1);
    ClearImage(to565, ColorRGBA32(0, 0, 0, 0), 1);
    // RGB565 is its own intermediate in the table above, yet this blit must write nothing. White
    // would have made the first byte nonzero.
    BlitImage(to565, from565, 4);
    EXPECT_EQ(to565.GetImageData()[0], 0);
}
} // namespace
