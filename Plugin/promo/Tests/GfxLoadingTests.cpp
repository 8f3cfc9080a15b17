/*
 * Loads images and fonts by resource identifier through a GfxContext and checks how results are
 * shared, refused and released. The fixture writes a configuration and a package into the test
 * host's application folder, starts the client on them and creates a context over a recording
 * display. Tests judge the context by the pointers it returns and by the live textures and calls
 * the display counts. Files and service address have to be in place before the client is created,
 * and the context goes before the client does.
 */
#include "Plugin/promo/UI/GfxContext.h"

#include <gtest/gtest.h>

#include <string>

#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/Tests/DrawingTestsSupport.h"
#include "Plugin/promo/Tests/PromoDocumentTestsSupport.h"
#include "Plugin/promo/Tests/PromoTestsSupport.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"
#include "Plugin/promo/UI/DebugFontData.h"
#include "Plugin/promo/UI/GfxObject.h"

namespace
{
std::string AsString(const nbtest::Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A started client whose shipped package holds two images, a font file and resources naming
// them; its update checks go to a port where nothing listens.
class GfxLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string app = host.folder + "/app";
        host.SetApplicationFolder(app);
        nbtest::WriteBytes(app + "/xpromo-game.json", nbtest::WrapDocument(nbtest::ConfigContent(
                                                          "game", "http://127.0.0.1:9/nbpromo/json/1")));
        const std::string png =
            AsString(nbtest::MakePng(200, 100, 4, nbtest::SolidPixels(200, 100, 4, {1, 2, 3, 200}), 7874));
        const std::string font(reinterpret_cast<const char*>(nbx::kDebugFontData), nbx::kDebugFontDataSize);
        // The broken resources differ in where they fail: bad.png is packed but holds plain text,
        // none.png and none.ttf are named but not packed, and text.title exists under another
        // type.
        nbtest::PackageZip(
            "game", 1, {{"a.png", png}, {"bad.png", "not an image"}, {"mono.ttf", font}},
            {R"({"type":"image","id":"image.a","version":1,"content":"a.png"})",
             R"({"type":"image","id":"image.bad","version":1,"content":"bad.png"})",
             R"({"type":"image","id":"image.missing","version":1,"content":"none.png"})",
             R"({"type":"font","id":"font.mono","version":1,"content":["mono.ttf"]})",
             R"({"type":"font","id":"font.again","version":1,"content":["mono.ttf", "font.debug"]})",
             R"({"type":"font","id":"font.missing","version":1,"content":["none.ttf"]})",
             nbtest::TextResourceJson("text.title", 1, "Title")})
            .Write(app + "/xpromo-game.zip");
        // Set before Create, because the client begins its update checks on its own. The address
        // outlives the test, so TearDown reads the environment's again.
        nbx::PromoClient::SetServiceAddress("http://127.0.0.1:9/");
        client = nbx::Client::Create("game", "en");
        ASSERT_NE(client, nullptr);
        context = nbx::GfxContext::Create(&display);
        ASSERT_TRUE(context);
        // Textures that exist before a test loads anything. Tests compare with this count, so they
        // do not depend on how many the context makes for itself.
        baseline = display.LiveTextures();
    }
    void TearDown() override
    {
        context.reset();
        nbx::Client::Destroy();
        nbx::PromoClient::ReadServiceAddressFromEnvironment();
    }

    nbtest::PromoTestHost host;
    // Takes the address of host and is therefore declared after it: members are destroyed in
    // reverse order, so the registration ends first.
    nbtest::ScopedHost registered{&host};
    nbtest::RecordingDisplay display;
    nbx::Client* client = nullptr;
    std::shared_ptr<nbx::GfxContext> context;
    size_t baseline = 0;
};

TEST_F(GfxLoadingTest, ImagesAreSharedWhileHeldAndDecodedAgainAfterwards)
{
    std::shared_ptr<nbx::GfxImage> first = context->GetImage("image.a");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 200);
    EXPECT_NEAR(first->GetRect().width, 100.0f, 0.01f);
    std::shared_ptr<nbx::GfxImage> second = context->GetImage("image.a");
    EXPECT_EQ(first, second);
    EXPECT_EQ(display.LiveTextures(), baseline + 1);
    EXPECT_EQ(context->GetLiveObjectCount(), 1u);
    // These two were the last owners. A live count of 0 afterwards shows that the context itself
    // does not keep a finished image alive.
    first.reset();
    second.reset();
    EXPECT_EQ(context->GetLiveObjectCount(), 0u);
    EXPECT_EQ(display.LiveTextures(), baseline);
    // Recorded calls add up over the test, so the next load must raise this number by exactly one;
    // an unchanged number would mean a texture was reused.
    const size_t created = display.Count(nbtest::RecordedCall::kCreateTexture);
    std::shared_ptr<nbx::GfxImage> again = context->GetImage("image.a");
    ASSERT_TRUE(again);
    EXPECT_EQ(display.Count(nbtest::RecordedCall::kCreateTexture), created + 1);
}

TEST_F(GfxLoadingTest, BackgroundLoadsShareOneTask)
{
    // Both loads are requested before a result is taken, so the second request can meet the first
    // one still under way.
    nbx::Task<std::shared_ptr<nbx::GfxImage>> one = context->LoadImage("image.a");
    nbx::Task<std::shared_ptr<nbx::GfxImage>> two = context->LoadImage("image.a");
    std::shared_ptr<nbx::GfxImage> a = one.GetResult();
    std::shared_ptr<nbx::GfxImage> b = two.GetResult();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(display.LiveTextures(), baseline + 1);
    EXPECT_EQ(context->GetImage("image.a"), a);
}

TEST_F(GfxLoadingTest, MissingWrongOrBadResourcesGiveNothing)
{
    EXPECT_FALSE(context->GetImage("image.none"));
    EXPECT_FALSE(context->GetImage("image.bad"));
    EXPECT_FALSE(context->GetImage("image.missing"));
    EXPECT_FALSE(context->GetImage("text.title"));
    EXPECT_FALSE(context->GetFont("image.a"));
    EXPECT_FALSE(context->GetFont("font.missing"));
    EXPECT_FALSE(context->LoadImage("image.bad").GetResult());
    EXPECT_FALSE(context->LoadFont("text.title").GetResult());
    EXPECT_EQ(display.LiveTextures(), baseline);
    EXPECT_EQ(context->GetLiveObjectCount(), 0u);
}

TEST_F(GfxLoadingTest, FontsRegisterTheirFilesOnce)
{
    std::shared_ptr<nbx::GfxFont> mono = context->GetFont("font.mono");
    ASSERT_TRUE(mono);
    // A file name the atlas does not hold is read from the package: "font.debug" is no file.
    EXPECT_FALSE(context->GetFont("font.again"));
    // Asking for the debug font puts "font.debug" into the atlas. That is what lets the load below
    // succeed where the same resource was refused above, and it shows that the earlier failure is
    // not remembered.
    ASSERT_TRUE(context->GetDebugFont());
    std::shared_ptr<nbx::GfxFont> again = context->LoadFont("font.again").GetResult();
    ASSERT_TRUE(again);
    // Two font objects, yet the identifier of mono.ttf is the same in both: sharing happens per
    // file as well as per resource.
    EXPECT_NE(mono, again);
    ASSERT_EQ(again->GetFontIds().size(), 2u);
    EXPECT_EQ(again->GetFontIds()[0], mono->GetFontIds()[0]);
    EXPECT_EQ(again->GetFontIds()[1], context->GetDebugFont()->GetFontIds()[0]);
    EXPECT_EQ(context->GetFont("font.mono"), mono);
    // The font draws.
    context->BeginFrame();
    context->DrawText(mono, "ok", nbx::TextStyle());
    context->EndFrame();
    EXPECT_EQ(display.Count(nbtest::RecordedCall::kDrawTriangles), 1u);
}
} // namespace
