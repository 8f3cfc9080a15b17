/*
 * Checks how images are loaded from a stream into a display texture: their layout size, their hit
 * testing, the ways a load can fail and the limit on pixels. Most tests build a PNG in memory,
 * load it through the fixture and look at the image and at the textures alive on the recording
 * display. Failed loads are compared with the number of textures that existed before, so a texture
 * left behind shows as a higher count.
 */
#include "Plugin/promo/UI/GfxObject.h"

#include <gtest/gtest.h>

#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/promo/Tests/DrawingTestsSupport.h"

namespace
{
using nbtest::RecordedCall;

// Holds a context and its display, declared in this order so that the context is destroyed first.
class GfxImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = nbx::GfxContext::Create(&display);
        ASSERT_TRUE(context);
        // The context owns textures of its own, so leaks are measured against this count and not
        // against 0.
        baseline = display.LiveTextures();
    }

    // Loads with a token that is not cancelled and the default deleter; the result is null when
    // loading fails.
    std::shared_ptr<nbx::GfxImage> Load(const nbtest::Bytes& bytes)
    {
        return nbx::GfxImage::CreateFromStream(context.get(), nbtest::StreamOf(bytes),
                                               nbx::CancellationToken());
    }

    nbtest::RecordingDisplay display;
    std::shared_ptr<nbx::GfxContext> context;
    size_t baseline = 0;
};

TEST_F(GfxImageTest, TheLayoutSizeFollowsThePhysicalResolution)
{
    struct Case
    {
        uint32_t pixelsPerMetre;
        float width, height;
    };
    // At 7874 pixels per metre there are 7874 * 0.0254 = 200 pixels per inch, and 200 pixels
    // become 100 layout units. 3937 is about 100 per inch and keeps the size, as does a PNG
    // without the chunk.
    const Case cases[] = {{7874, 100.0f, 50.0f}, {0, 200.0f, 100.0f}, {3937, 200.0f, 100.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        const nbtest::Bytes png =
            nbtest::MakePng(200, 100, 4, nbtest::SolidPixels(200, 100, 4, {1, 2, 3, 255}), c.pixelsPerMetre);
        std::shared_ptr<nbx::GfxImage> image = Load(png);
        ASSERT_TRUE(image) << c.pixelsPerMetre;
        EXPECT_EQ(image->GetPixelRect().x, 0);
        EXPECT_EQ(image->GetWidth(), 200);
        EXPECT_EQ(image->GetHeight(), 100);
        // The resolution is a whole number per metre, so the converted size is only nearly round
        // and needs a tolerance.
        EXPECT_NEAR(image->GetRect().width, c.width, 0.01f) << c.pixelsPerMetre;
        EXPECT_NEAR(image->GetRect().height, c.height, 0.01f) << c.pixelsPerMetre;
        // The texture holds the decoded RGBA pixels.
        const nbtest::RecordedTexture* texture =
            static_cast<const nbtest::RecordedTexture*>(image->GetTexture());
        EXPECT_EQ(texture->format, 0);
        EXPECT_EQ(texture->pixels.size(), 200u * 100u * 4u);
    }
}

TEST_F(GfxImageTest, HitTestsFollowTheAlphaMask)
{
    nbtest::Bytes pixels;
    // The left half gets alpha 127 and the right half 128, the two values on either side of the
    // hit threshold.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            pixels.insert(pixels.end(), {9, 9, 9, uint8_t(x < 20 ? 127 : 128)});
    std::shared_ptr<nbx::GfxImage> image = Load(nbtest::MakePng(40, 10, 4, pixels));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->HasAlpha());
    struct Case
    {
        int x, y;
        bool hit;
    };
    // The last point, (25, -1), lies above a solid column, so only the range check can reject it.
    const Case cases[] = {{0, 0, false},  {19, 9, false}, {20, 0, true},  {39, 9, true},
                          {-1, 0, false}, {40, 0, false}, {0, 10, false}, {25, -1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(image->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

    // Without alpha every pixel inside is solid.
    std::shared_ptr<nbx::GfxImage> rgb =
        Load(nbtest::MakePng(40, 10, 3, nbtest::SolidPixels(40, 10, 3, {1, 2, 3})));
    ASSERT_TRUE(rgb);
    EXPECT_FALSE(rgb->HasAlpha());
    EXPECT_TRUE(rgb->HitTest(0, 0));
    EXPECT_TRUE(rgb->HitTest(39, 9));
    EXPECT_FALSE(rgb->HitTest(40, 9));
}

TEST_F(GfxImageTest, FailedLoadsLeaveNoTexture)
{
    const nbtest::Bytes png = nbtest::MakePng(8, 8, 4, nbtest::SolidPixels(8, 8, 4, {1, 2, 3, 4}));
    // Signature and header take 33 bytes, so 40 bytes keep a readable size but end inside the next
    // chunk, before any pixels.
    nbtest::Bytes truncated(png.begin(), png.begin() + 40);
    const nbtest::Bytes text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    for (const nbtest::Bytes& bytes : {truncated, text, nbtest::Bytes()})
        EXPECT_FALSE(Load(bytes));
    EXPECT_FALSE(nbx::GfxImage::CreateFromStream(context.get(), nullptr, nbx::CancellationToken()));
    // A cancelled load and a display that refuses textures.
    nbx::CancellationToken cancelled;
    cancelled.Cancel();
    EXPECT_FALSE(nbx::GfxImage::CreateFromStream(context.get(), nbtest::StreamOf(png), cancelled));
    // Here the data is good and the display is what fails, so the load has to give up at the
    // texture.
    display.failTextures = true;
    EXPECT_FALSE(Load(png));
    display.failTextures = false;
    // Checked once for all the failures above: none may have added a texture.
    EXPECT_EQ(display.LiveTextures(), baseline);

    // A display without four-byte textures fails every image before decoding.
    display.capabilities[0] = 0;
    display.calls.clear();
    EXPECT_FALSE(Load(png));
    // The capability is checked first, so the display is not even asked for a texture.
    EXPECT_TRUE(display.calls.empty());
    display.capabilities[0] = nbx::IDisplay::kCanCreate;

    // A loaded image destroys its texture when released, through the given deleter.
    int deleted = 0;
    std::shared_ptr<nbx::GfxImage> image =
        nbx::GfxImage::CreateFromStream(context.get(), nbtest::StreamOf(png), nbx::CancellationToken(),
                                        [&deleted](nbx::GfxObject* object)
                                        {
                                            // The deleter takes over the whole destruction, so it
                                            // has to delete the object itself; this is also what
                                            // frees the texture.
                                            ++deleted;
                                            delete object;
                                        });
    ASSERT_TRUE(image);
    EXPECT_EQ(display.LiveTextures(), baseline + 1);
    image.reset();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(display.LiveTextures(), baseline);
}
// A package's image larger than the limit is refused before decoding, with one error line;
// a picture or composite within it loads as before.
TEST_F(GfxImageTest, ImagesPastThePixelLimitAreNotLoaded)
{
    // The limit is static and shared by all images, so the test starts from the default and puts
    // it back at the end.
    EXPECT_EQ(nbx::GfxImage::GetMaximumPixels(), nbx::GfxImage::kDefaultMaximumPixels);
    nbtest::LogCapture capture;
    // One pixel less than the 20000 the image has.
    nbx::GfxImage::SetMaximumPixels(200 * 100 - 1);
    const nbtest::Bytes png = nbtest::MakePng(200, 100, 4, nbtest::SolidPixels(200, 100, 4, {1, 2, 3, 255}));
    const std::string description =
        "{\"width\": 200, \"height\": 100, \"channels\": {\"r\": {\"source\": \"a.png\"}, "
        "\"g\": {\"source\": \"a.png\"}, \"b\": {\"source\": \"a.png\"}}}";
    // The second input is a JSON description instead of a picture; it states the same size, so it
    // has to meet the same limit and produce the same line.
    const nbtest::Bytes composite(description.begin(), description.end());
    const std::string line =
        "GfxImage: An image of 200 x 100 pixels is larger than the limit of 19999 pixels; it is not loaded.";
    for (const nbtest::Bytes* bytes : {&png, &composite})
    {
        SCOPED_TRACE(bytes == &png ? "picture" : "composite");
        // Cleared on each pass, so that the comparison proves exactly one line per load.
        capture.Clear();
        display.calls.clear();
        EXPECT_FALSE(Load(*bytes));
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{line});
        EXPECT_EQ(display.LiveTextures(), baseline);
    }
    // The limit itself is still allowed: 20000 pixels load when the maximum is 20000.
    nbx::GfxImage::SetMaximumPixels(200 * 100);
    capture.Clear();
    std::shared_ptr<nbx::GfxImage> image = Load(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 200);
    EXPECT_TRUE(capture.Messages().empty());
    nbx::GfxImage::SetMaximumPixels(nbx::GfxImage::kDefaultMaximumPixels);
}
} // namespace
