// GUIText: where its text lands on the screen (pixel correct and scaled), which font and
// material it draws with, and what an empty text or a missing default font do.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
class FixedSizeScreen : public ScreenManager
{
public:
    FixedSizeScreen(int width, int height) : m_Width(width), m_Height(height) {}
    int GetWidth() override { return m_Width; }
    int GetHeight() override { return m_Height; }

private:
    int m_Width;
    int m_Height;
};

// Keeps every view matrix it is given.
class ViewRecordingDevice : public NullGfxDevice
{
public:
    std::vector<Matrix4x4f> views;
    void SetViewMatrix(const Matrix4x4f& matrix) override { views.push_back(matrix); }
};

void EnsureGUITextClass()
{
    texttest::EnsureTextClasses();
    classtest::RegisterAbsent<Behaviour, GUIElement>();
    texttest::EnsureClass<GUIText>();
}

// A GUI text on a game object whose transform sits at (0.5, 0.5), on a 320 x 240 screen, with
// a character-table font (10 pixels per letter, lines 12 high) and its own material.
class GUITextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGUITextClass();
        FlushTextMeshCache();
        GUIText::CleanupClass();
        SetScreenManager(new FixedSizeScreen(320, 240));
        font = texttest::NewTableFont({{u'a', 10.0f}, {u'b', 10.0f}});
        material = texttest::New<Zelva::Material>();
        font->m_DefaultMaterial = PPtr<Zelva::Material>(material);
        go = gotest::NewGameObject("gui text");
        transform = gotest::NewTransformOf<Transform>(go);
        transform->SetLocalPosition(Vector3f(0.5f, 0.5f, 0.0f));
        text = texttest::New<GUIText>();
        text->Reset();
        go->AddComponentInternal(text);
        text->m_Font = PPtr<Font>(font);
        text->m_Text = "ab";
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        gotest::DestroyWithComponents(go);
        FlushTextMeshCache();
        font->m_DefaultMaterial = PPtr<Zelva::Material>();
        Object::DestroySingleObject(material);
        texttest::DestroyFont(font);
        ReleaseScreenManager();
        GUIText::CleanupClass();
    }
    static int Count(const std::string& message)
    {
        const std::vector<std::string>& lines = logcapture::Lines();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& line)
                                 { return line.find(message) != std::string::npos; }));
    }

    Font* font = nullptr;
    Zelva::Material* material = nullptr;
    Zelva::GameObject* go = nullptr;
    Transform* transform = nullptr;
    GUIText* text = nullptr;
    const Rectf camera = Rectf(0.0f, 0.0f, 320.0f, 240.0f);
};

TEST_F(GUITextTest, PixelCorrectTextIsPlacedInWholePixelsByItsAnchor)
{
    // "ab" is 20 x 12 pixels.
    struct Case
    {
        const char* name;
        int anchor;
        Vector2f viewport;
        Vector2f pixelOffset;
        Rectf expected;
    };
    const Case cases[] = {
        // Middle centre at the screen's centre pixel (160, 120).
        {"anchor 4 at the centre", 4, Vector2f(0.5f, 0.5f), Vector2f(0.0f, 0.0f),
         Rectf(150.0f, 114.0f, 20.0f, 12.0f)},
        // Upper left: the top edge on py, the left edge on px.
        {"anchor 0 at the centre", 0, Vector2f(0.5f, 0.5f), Vector2f(0.0f, 0.0f),
         Rectf(160.0f, 108.0f, 20.0f, 12.0f)},
        // 320 * 0.3 + 0.4 = 96.4 and 240 * 0.7 - 0.4 = 167.6 round to 96 and 168.
        {"anchor 0 rounded", 0, Vector2f(0.3f, 0.7f), Vector2f(0.4f, -0.4f),
         Rectf(96.0f, 156.0f, 20.0f, 12.0f)},
        // Lower right: the rectangle ends on (px, py).
        {"anchor 8 with an offset", 8, Vector2f(0.5f, 0.5f), Vector2f(5.0f, -3.0f),
         Rectf(145.0f, 117.0f, 20.0f, 12.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        text->m_Anchor = int16_t(c.anchor);
        text->m_PixelOffset = c.pixelOffset;
        transform->SetLocalPosition(Vector3f(c.viewport.x, c.viewport.y, 0.0f));
        const Rectf rect = text->GetScreenRect(camera);
        EXPECT_FLOAT_EQ(rect.x, c.expected.x);
        EXPECT_FLOAT_EQ(rect.y, c.expected.y);
        EXPECT_FLOAT_EQ(rect.width, c.expected.width);
        EXPECT_FLOAT_EQ(rect.height, c.expected.height);
    }
}

TEST_F(GUITextTest, DrawingCentresTheTextOnTheCentrePixel)
{
    ViewRecordingDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    text->m_Anchor = 4;
    text->RenderGUIElement(camera);
    SetGfxDevice(previous);
    // The pixel matrix's identity view, the text's view, then the saved view back.
    ASSERT_EQ(device.views.size(), 3u);
    const Matrix4x4f& view = device.views[1];
    // Layout point (0, 0) (the text's top left, y down) goes to (160 - 10, 120 + 6); y flips.
    EXPECT_FLOAT_EQ(view.Get(0, 3), 150.0f);
    EXPECT_FLOAT_EQ(view.Get(1, 3), 126.0f);
    EXPECT_FLOAT_EQ(view.Get(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(view.Get(1, 1), -1.0f);
}

TEST_F(GUITextTest, ScaledTextIsMeasuredInViewportUnitsTimesTheScreen)
{
    // A scale of 2 at the font's pixel scale 0.1: a font pixel is 0.01 of the viewport.
    text->m_PixelCorrect = false;
    text->m_Anchor = 0;
    transform->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    const Rectf rect = text->GetScreenRect(camera);
    EXPECT_NEAR(rect.x, 160.0f, 1e-3f);
    EXPECT_NEAR(rect.width, 0.2f * 320.0f, 1e-3f);
    EXPECT_NEAR(rect.height, 0.12f * 240.0f, 1e-3f);
    EXPECT_NEAR(rect.y + rect.height, 120.0f, 1e-3f) << "the top edge on the position";
}

TEST_F(GUITextTest, AnEmptyTextDrawsNothingAndHasAnEmptyRectangle)
{
    text->m_Text.clear();
    ViewRecordingDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    text->RenderGUIElement(camera);
    SetGfxDevice(previous);
    EXPECT_TRUE(device.views.empty());
    EXPECT_EQ(text->GetScreenRect(camera), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(logcapture::Lines().empty());
}

TEST_F(GUITextTest, OwnMaterialThenTheFontsMaterial)
{
    Zelva::Material* own = texttest::New<Zelva::Material>();
    Font* found = nullptr;
    Zelva::Material* drawnWith = nullptr;
    text->GetFontAndMaterial(found, drawnWith);
    EXPECT_EQ(found, font);
    EXPECT_EQ(drawnWith, material);
    text->m_Material = PPtr<Zelva::Material>(own);
    text->GetFontAndMaterial(found, drawnWith);
    EXPECT_EQ(drawnWith, own);
    EXPECT_EQ(text->GetMaterial(), own);
    text->m_Material = PPtr<Zelva::Material>();
    Object::DestroySingleObject(own);
    EXPECT_TRUE(logcapture::Lines().empty()) << "the default font was not needed";
}

TEST_F(GUITextTest, WithoutALoadableDefaultFontEveryDrawLogsAndDrawsNothing)
{
    // A font without material needs the default font's; no built-in font can be loaded here.
    font->m_DefaultMaterial = PPtr<Zelva::Material>();
    ViewRecordingDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    text->RenderGUIElement(camera);
    text->RenderGUIElement(camera);
    SetGfxDevice(previous);
    EXPECT_TRUE(device.views.empty());
    EXPECT_EQ(Count("Couldn't load default font!"), 2);
    Font* found = font;
    Zelva::Material* drawnWith = material;
    text->GetFontAndMaterial(found, drawnWith);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(drawnWith, nullptr);

    // Without a font of its own it has nothing to measure either.
    text->m_Font = PPtr<Font>();
    EXPECT_EQ(text->GetScreenRect(camera), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
}
// The built-in table's "Arial.ttf" made here as a character-table font, at the instance ID the
// table gives it (so the look-up finds it in memory); everything is undone at the end.
struct BuiltinFontScope
{
    bool ownsManager = GetPersistentManagerPtr() == nullptr;
    Font* font = nullptr;
    BuiltinFontScope()
    {
        if (ownsManager)
            InitPersistentManager();
        GetBuiltinResourceManager().InitializeResources();
        const int32_t id = GetBuiltinResourceManager().FindResourceID(Font::GetClassIDStatic(), "Arial.ttf");
        font = static_cast<Font*>(
            Object::Produce(Font::GetClassIDStatic(), id, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        font->m_FontSize = 10;
        font->m_LineSpacing = 12.0f;
        for (char16_t c : {u'a', u'b'})
        {
            CharacterInfo info;
            info.index = c;
            info.vert = Rectf(0.0f, 0.0f, 8.0f, -10.0f);
            info.width = 8.0f;
            font->m_CharacterRects.push_back(info);
        }
        font->RebuildCharacterLookup();
    }
    ~BuiltinFontScope()
    {
        FlushTextMeshCache();
        Object::DestroySingleObject(font);
        DestroyBuiltinResourceManager();
        if (ownsManager)
            CleanupPersistentManager();
    }
};

TEST_F(GUITextTest, WithoutFontOrMaterialTheDefaultFontAndItsMaterialAreUsed)
{
    BuiltinFontScope builtin;
    text->m_Font = PPtr<Font>();
    Font* found = nullptr;
    Zelva::Material* drawnWith = nullptr;

    // The call that finds the default font checks its material: missing, so nothing at all.
    text->GetFontAndMaterial(found, drawnWith);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(drawnWith, nullptr);
    EXPECT_EQ(Count("Couldn't load default font material!"), 1);
    // Later calls take the kept font as it is: measuring works, drawing still has no material.
    const Rectf rect = text->GetScreenRect(camera);
    EXPECT_FLOAT_EQ(rect.width, 16.0f) << "two letters of 8 pixels of the default font";
    ViewRecordingDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    text->RenderGUIElement(camera);
    SetGfxDevice(previous);
    EXPECT_TRUE(device.views.empty());
    EXPECT_EQ(Count("Couldn't load default font material!"), 1) << "checked only when the font was found";

    // With its material the default font gives both; an own material still wins.
    builtin.font->m_DefaultMaterial = PPtr<Zelva::Material>(material);
    text->GetFontAndMaterial(found, drawnWith);
    EXPECT_EQ(found, builtin.font);
    EXPECT_EQ(drawnWith, material);
    EXPECT_EQ(text->GetFont(), builtin.font);
    EXPECT_EQ(Count("Couldn't load default font!"), 0);
}
} // namespace
