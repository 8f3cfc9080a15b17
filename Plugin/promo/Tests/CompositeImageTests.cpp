/*
 * Checks how an image is put together from colour channels that a JSON description takes from
 * separate files. The fixture starts a client whose package holds small PNG files, a broken one
 * and a description, and the tests use its promotion context to open them. Some tests go through
 * Load in one step, others call Parse and Compose separately, and the last one reaches the
 * composite through an image resource. The small pixel values differ from each other, so a swapped
 * channel or row shows up in the result.
 */
#include "Plugin/promo/UI/CompositeImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/promo/Tests/DrawingTestsSupport.h"
#include "Plugin/promo/Tests/StartedClientTestsSupport.h"
#include "Plugin/promo/UI/GfxContext.h"
#include "Plugin/promo/UI/GfxObject.h"

namespace
{
std::string AsString(const nbtest::Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::shared_ptr<nbprv::IStream> TextStream(const std::string& text)
{
    return nbtest::StreamOf(nbtest::Bytes(text.begin(), text.end()));
}

// Both parts are inserted as raw text, which lets the failure rows pass wrong types and sizes.
// Without a second argument the size is 2x2, matching rgb.png and grey.png.
std::string Description(const std::string& channels, const std::string& size = R"("width":2,"height":2)")
{
    return "{" + size + R"(,"channels":)" + channels + "}";
}

// The result starts with a brace, so callers add an alpha channel with insert(1, ...), directly
// after that brace and with a trailing comma.
std::string Rgb(const std::string& r, const std::string& g, const std::string& b)
{
    return R"({"r":{"source":")" + r + R"("},"g":{"source":")" + g + R"("},"b":{"source":")" + b + "\"}}";
}

// 2x2 pixels, rows from the top.
const nbtest::Bytes kRgbPixels = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
// One byte per pixel; 0 and 255 sit next to each other in the top row, which the hit test at the
// end relies on.
const nbtest::Bytes kGreyPixels = {0, 255, 3, 4};

// A started client whose package holds the source images and one composite image resource.
class CompositeImageTest : public nbtest::StartedClientTest
{
protected:
    // wide.png is one pixel wider than the composites and bad.png can't be decoded; both serve the
    // failure rows. image.composite names a JSON description instead of a picture, and
    // image.broken names the undecodable file.
    void SetUp() override
    {
        Start(
            {{"rgb.png", AsString(nbtest::MakePng(2, 2, 3, kRgbPixels))},
             {"grey.png", AsString(nbtest::MakePng(2, 2, 1, kGreyPixels))},
             {"wide.png", AsString(nbtest::MakePng(3, 2, 3, nbtest::SolidPixels(3, 2, 3, {1, 2, 3})))},
             {"bad.png", "not an image"},
             {"composite.json",
              Description(Rgb("rgb.png", "rgb.png", "rgb.png").insert(1, R"("a":{"source":"grey.png"},)"))}},
            {R"({"type":"image","id":"image.composite","version":1,"content":"composite.json"})",
             R"({"type":"image","id":"image.broken","version":1,"content":"bad.png"})"});
        context = client->GetPromoClient()->GetContext();
        ASSERT_TRUE(context);
    }

    std::shared_ptr<const nbx::PromoContext> context;
};

TEST_F(CompositeImageTest, ChannelsComeFromTheirSourcesAndAlphaDefaultsToOpaque)
{
    struct Case
    {
        const char* name;
        std::string channels;
        nbtest::Bytes expected; // RGBA
    };
    // In the last row the bottom left pixel is 70, 80, 90 in rgb.png and 3 in grey.png, so with
    // green from the grey file it becomes 70, 3, 90, and 255 for the absent alpha.
    const std::vector<Case> cases = {
        {"one RGB file",
         Rgb("rgb.png", "rgb.png", "rgb.png"),
         {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}},
        {"grey alpha",
         Rgb("rgb.png", "rgb.png", "rgb.png").insert(1, R"("a":{"source":"grey.png"},)"),
         {10, 20, 30, 0, 40, 50, 60, 255, 70, 80, 90, 3, 100, 110, 120, 4}},
        {"RGB alpha gives its red",
         Rgb("rgb.png", "rgb.png", "rgb.png").insert(1, R"("a":{"source":"rgb.png"},)"),
         {10, 20, 30, 10, 40, 50, 60, 40, 70, 80, 90, 70, 100, 110, 120, 100}},
        {"grey serves green",
         Rgb("rgb.png", "grey.png", "rgb.png"),
         {10, 0, 30, 255, 40, 255, 60, 255, 70, 3, 90, 255, 100, 4, 120, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        nbx::CompositeImage composite;
        std::vector<unsigned char> pixels;
        const nbx::CompositeImage::Result result =
            composite.Load(TextStream(Description(c.channels)), context, pixels);
        // On failure the second part of the result is the message, so it is printed here; on
        // success it has to be empty.
        ASSERT_TRUE(result.first) << result.second;
        EXPECT_EQ(result.second, "");
        EXPECT_EQ(nbtest::Bytes(pixels.begin(), pixels.end()), c.expected);
        const nbprv::Util::ImageInfo& info = composite.GetInfo();
        EXPECT_EQ(info.format, 0);
        EXPECT_EQ(info.width, 2);
        EXPECT_EQ(info.height, 2);
        // The output has four components even when the description names no alpha, hence 2 * 2 * 4
        // = 16 bytes.
        EXPECT_EQ(info.components, 4);
        EXPECT_EQ(info.horizontalDensity, 0);
        EXPECT_EQ(info.verticalDensity, 0);
        EXPECT_EQ(info.pixelCount, 4);
        EXPECT_EQ(info.byteSize, 16);
    }
}

TEST_F(CompositeImageTest, SourcesAreListedPerChannelAndOnceEach)
{
    nbx::CompositeImage composite;
    ASSERT_TRUE(
        composite.Parse(Description(Rgb("b.png", "a.png", "b.png").insert(1, R"("a":{"source":"a.png"},)")))
            .first);
    EXPECT_TRUE(composite.IsParsed());
    // The channel list runs red, green, blue, alpha, although "a" comes first in the text. The
    // distinct list below is sorted and free of duplicates.
    EXPECT_EQ(composite.GetChannelSources(), (std::vector<nb::string>{"b.png", "a.png", "b.png", "a.png"}));
    EXPECT_EQ(composite.GetDistinctSources(), (std::vector<nb::string>{"a.png", "b.png"}));
    // A fractional size is truncated.
    ASSERT_TRUE(composite.Parse(Description(Rgb("a", "a", "a"), R"("width":3.9,"height":1.2)")).first);
    EXPECT_EQ(composite.GetInfo().width, 3);
    EXPECT_EQ(composite.GetInfo().height, 1);
}

TEST_F(CompositeImageTest, BadDescriptionsAndSourcesFailWithTheirMessageAndLeaveThePixels)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string message; // the whole message, or its start when it ends in "..."
    };
    const std::string rgb = Rgb("rgb.png", "rgb.png", "rgb.png");
    // Among the sizes, 1e300 fits no integer type, and 65536 * 8192 * 4 is 2147483648 bytes, one
    // more than a signed 32-bit integer can hold. An array at the top level gives the same message
    // as an object without "width".
    const std::vector<Case> cases = {
        {"empty file", "", "CompositeImage: Failed to read image content."},
        {"no JSON", "{width", "CompositeImage: Failed to parse json file: ..."},
        {"no object", "[1,2]", "CompositeImage: Value does not contain key \"width\""},
        {"width of the wrong type", R"({"width":"2","height":2,"channels":{}})",
         "CompositeImage: Value is expected to be number but is ..."},
        {"channels no object", Description("[]"), "CompositeImage: Value does not contain key \"r\""},
        {"channel no object", Description(R"({"r":"rgb.png"})"),
         "CompositeImage: Value does not contain key \"source\""},
        {"no blue", Description(R"({"r":{"source":"rgb.png"},"g":{"source":"rgb.png"}})"),
         "CompositeImage: Value does not contain key \"b\""},
        {"alpha without source", Description(std::string(rgb).insert(1, R"("a":{},)")),
         "CompositeImage: Value does not contain key \"source\""},
        {"zero width", Description(rgb, R"("width":0,"height":2)"),
         "CompositeImage: Invalid composite size..."},
        {"negative height", Description(rgb, R"("width":2,"height":-3)"),
         "CompositeImage: Invalid composite size..."},
        {"huge width", Description(rgb, R"("width":1e300,"height":2)"),
         "CompositeImage: Invalid composite size..."},
        {"over the byte limit", Description(rgb, R"("width":65536,"height":8192)"),
         "CompositeImage: Invalid composite size..."},
        {"missing file", Description(Rgb("rgb.png", "none.png", "rgb.png")),
         "CompositeImage: Failed to open image file: none.png"},
        {"undecodable file", Description(Rgb("rgb.png", "rgb.png", "bad.png")),
         "CompositeImage: Failed to load image: bad.png"},
        {"wider file", Description(Rgb("rgb.png", "wide.png", "rgb.png")),
         "CompositeImage: Image size do not match composite size: wide.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        nbx::CompositeImage composite;
        // The vector starts with two marker bytes, so the check at the end of the loop shows that
        // a failed Load did not touch the caller's pixels.
        std::vector<unsigned char> pixels = {7, 7};
        const nbx::CompositeImage::Result result = composite.Load(TextStream(c.text), context, pixels);
        EXPECT_FALSE(result.first);
        // An expected text ending in "..." is compared without those three characters and as a
        // prefix, for messages that go on with further detail.
        if (c.message.size() > 3 && c.message.compare(c.message.size() - 3, 3, "...") == 0)
            EXPECT_EQ(result.second.substr(0, c.message.size() - 3),
                      c.message.substr(0, c.message.size() - 3));
        else
            EXPECT_EQ(result.second, c.message);
        EXPECT_EQ(pixels, (std::vector<unsigned char>{7, 7}));
    }
}

TEST_F(CompositeImageTest, ComposingNeedsAParseAndAPackage)
{
    nbx::CompositeImage composite;
    std::vector<unsigned char> pixels;
    // Compose without an earlier Parse is refused with its own message.
    EXPECT_EQ(composite.Compose(context, pixels).second,
              "CompositeImage: Parse image first before reading it's content.");
    ASSERT_TRUE(composite.Parse(Description(Rgb("rgb.png", "rgb.png", "rgb.png"))).first);
    // A null context is reported as a file that can't be opened, the same message as for a name
    // missing from the package, and the pixels stay empty.
    EXPECT_EQ(composite.Compose(nullptr, pixels).second,
              "CompositeImage: Failed to open image file: rgb.png");
    EXPECT_TRUE(pixels.empty());
    // A failed parse leaves the composite unparsed.
    EXPECT_FALSE(composite.Parse("{}").first);
    // The composite was parsed successfully above, so this also shows that the failed parse did
    // not keep the earlier state.
    EXPECT_FALSE(composite.IsParsed());
}

TEST_F(CompositeImageTest, CopyChannelStepsBothSidesByTheirStride)
{
    std::vector<unsigned char> target(8, 0);
    const std::vector<unsigned char> source = {1, 2, 3, 4, 5, 6};
    // The arguments are offset and stride for the target, then for the source, then the count:
    // target[1] gets source[2], which is 3, and target[5] gets source[5], which is 6.
    nbx::CompositeImage::CopyChannel(target, 1, 4, source, 2, 3, 2);
    EXPECT_EQ(target, (std::vector<unsigned char>{0, 3, 0, 0, 0, 6, 0, 0}));
    // A copy that would run past either vector copies nothing.
    nbx::CompositeImage::CopyChannel(target, 2, 4, source, 0, 3, 3);
    // The third step would reach target index 10 of 8 and source index 6 of 6. Even the steps that
    // would fit are not made, so the target stays as the first call left it.
    EXPECT_EQ(target, (std::vector<unsigned char>{0, 3, 0, 0, 0, 6, 0, 0}));
}

TEST_F(CompositeImageTest, AnImageResourceNamingADescriptionDrawsTheComposite)
{
    // The display is handed to the context as a raw pointer, so it must outlive the context.
    nbtest::RecordingDisplay display;
    std::shared_ptr<nbx::GfxContext> gfx = nbx::GfxContext::Create(&display);
    ASSERT_TRUE(gfx);
    std::shared_ptr<nbx::GfxImage> image = gfx->GetImage("image.composite");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 2);
    EXPECT_EQ(image->GetHeight(), 2);
    // The grey alpha decides the hit test: 0 at the top left, 255 at the top right.
    EXPECT_FALSE(image->HitTest(0, 0));
    EXPECT_TRUE(image->HitTest(1, 0));
    // A resource whose file can't be decoded gives a null image.
    EXPECT_FALSE(gfx->GetImage("image.broken"));
    // The image is released first and its context second, both while the display and the client
    // still exist.
    image.reset();
    gfx.reset();
}
} // namespace
