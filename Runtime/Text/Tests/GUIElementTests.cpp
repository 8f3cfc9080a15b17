// The GUI element registry's queue and the GUI texture's nine-slice grid.

#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUITexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(GUIElementRegistry, QueuedChangesApplyInOrder)
{
    GUIElementRegistry registry;
    registry.elements = {5};
    // 7 disabled and enabled again stays; 9 enabled and disabled again goes; 5 leaves; an
    // absent removal is ignored.
    registry.pending = {{false, 7}, {true, 7}, {true, 9}, {false, 9}, {false, 5}, {false, 11}, {true, 7}};
    registry.ApplyPendingChanges();
    EXPECT_EQ(registry.elements, (std::set<int32_t>{7}));
    EXPECT_TRUE(registry.pending.empty());
}

TEST(GUITextureNineSlice, EdgesSnapHalvesUpwardAndBordersKeepTheirPixels)
{
    GUITextureVertex v[16];
    const ColorRGBA32 white(255, 255, 255, 255);
    // Edges at 10.5 and 40.5 go to 11 and 41; -0.5 to 0 and -1.5 to -1.
    BuildGUITextureNineSlice(Rectf(10.5f, -0.5f, 30.0f, -1.0f), 64, 32, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 8, 16,
                             4, 2, white, v);
    EXPECT_EQ(v[0].x, 11.0f);
    EXPECT_EQ(v[3].x, 41.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_EQ(v[12].y, -1.0f);
    // Columns at the left and right borders, rows at the bottom and top ones.
    EXPECT_EQ(v[1].x, 19.0f);
    EXPECT_EQ(v[2].x, 25.0f);
    EXPECT_EQ(v[4].y, 2.0f);
    EXPECT_EQ(v[8].y, -5.0f) << "borders wider than the rectangle cross";
    // Texture coordinates in texels of the source rectangle.
    EXPECT_EQ(v[1].u, 8.0f / 64.0f);
    EXPECT_EQ(v[2].u, 1.0f - 16.0f / 64.0f);
    EXPECT_EQ(v[4].v, 2.0f / 32.0f);
    EXPECT_EQ(v[8].v, 1.0f - 4.0f / 32.0f);
    EXPECT_EQ(v[15].u, 1.0f);
    EXPECT_EQ(v[15].v, 1.0f);
    EXPECT_EQ(v[5].z, 0.0f);
    EXPECT_EQ(v[5].color.a, 255);
}

TEST(GUITextureNineSlice, WithoutBordersTheInnerLinesMeetTheOuterOnes)
{
    GUITextureVertex v[16];
    BuildGUITextureNineSlice(Rectf(0.0f, 0.0f, 100.0f, 50.0f), 128, 64, Rectf(0.25f, 0.5f, 0.5f, 0.25f), 0, 0,
                             0, 0, ColorRGBA32(1, 2, 3, 4), v);
    EXPECT_EQ(v[1].x, v[0].x);
    EXPECT_EQ(v[2].x, v[3].x);
    EXPECT_EQ(v[0].u, 0.25f);
    EXPECT_EQ(v[3].u, 0.75f);
    EXPECT_EQ(v[12].v, 0.75f);
}
TEST(GUITextureNPOTScale, APaddedCopyIsSampledOnlyWhereTheDataLies)
{
    const struct
    {
        int dataWidth, dataHeight, deviceWidth, deviceHeight, mipSkip;
        float x, y;
    } cases[] = {
        {100, 60, 128, 64, 0, 0.78125f, 0.9375f}, // padded to powers of two
        {128, 64, 128, 64, 0, 1.0f, 1.0f},
        {100, 60, 128, 64, 1, 50.0f / 64.0f, 30.0f / 32.0f}, // both sizes at the skipped level
        {3, 3, 0, 0, 0, 1.0f, 1.0f},                         // no device copy
    };
    for (const auto& c : cases)
    {
        const Vector2f scale =
            GUITextureNPOTScale(c.dataWidth, c.dataHeight, c.deviceWidth, c.deviceHeight, c.mipSkip);
        EXPECT_EQ(scale.x, c.x) << c.dataWidth << "x" << c.dataHeight << " skip " << c.mipSkip;
        EXPECT_EQ(scale.y, c.y) << c.dataWidth << "x" << c.dataHeight << " skip " << c.mipSkip;
    }
}
} // namespace

// A texture drawn into a screen rectangle whose y grows downward: without borders a quad whose
// source bottom sits on the rectangle's bottom edge; with any border the nine-slice grid with
// the bottom border next to that edge.
TEST(DrawTextureGeometry, AQuadWithoutBordersAndTheGridWithThemBothUpsideDown)
{
    GUITextureVertex v[16];
    uint16_t indices[54];
    int indexCount = 0;
    const Rectf source(0.25f, 0.5f, 0.5f, 0.25f);
    const ColorRGBA32 color(10, 20, 30, 40);
    struct Case
    {
        int left, right, top, bottom;
        int vertices, indices;
    } cases[] = {{0, 0, 0, 0, 4, 6}, {0, 0, 0, 1, 16, 54}, {4, 8, 2, 6, 16, 54}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        const int count = BuildDrawTextureGeometry(Rectf(10.4f, 20.5f, 30.0f, 10.0f), 64, 32, source, c.left,
                                                   c.right, c.top, c.bottom, color, v, indices, indexCount);
        ASSERT_EQ(count, c.vertices) << c.bottom;
        ASSERT_EQ(indexCount, c.indices);
        // Edges snap halves upward: x 10 to 40, y 21 to 31.
        EXPECT_EQ(v[0].x, 10.0f);
        EXPECT_EQ(v[0].y, 31.0f) << "the source's lower edge is on the screen rectangle's lower edge";
        EXPECT_EQ(v[0].u, 0.25f);
        EXPECT_EQ(v[0].v, 0.5f);
        EXPECT_EQ(v[count - 1].x, 40.0f);
        EXPECT_EQ(v[count - 1].y, 21.0f);
        EXPECT_EQ(v[count - 1].u, 0.75f);
        EXPECT_EQ(v[count - 1].v, 0.75f);
        EXPECT_EQ(v[count - 1].color.b, 30);
    }
    // The last case's inner rows: the bottom border (6) up from the lower edge, the top (2) down
    // from the upper one, in texels of the 32-texel height.
    EXPECT_EQ(v[4].y, 25.0f);
    EXPECT_EQ(v[8].y, 23.0f);
    EXPECT_EQ(v[4].v, 0.5f + 6.0f / 32.0f);
    EXPECT_EQ(v[8].v, 0.75f - 2.0f / 32.0f);
    EXPECT_EQ(v[1].x, 14.0f);
    EXPECT_EQ(v[2].x, 32.0f);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 4);
    EXPECT_EQ(indices[53], 15);

    BuildDrawTextureGeometry(Rectf(0.0f, 0.0f, 2.0f, 2.0f), 1, 1, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0,
                             color, v, indices, indexCount);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
}

namespace gui_texture_main_tex_tests
{
// A null device that takes uploads, so that a texture gets its device copies and IDs.
class UploadingDevice : public GfxDevice
{
public:
    UploadingDevice() : GfxDevice(kGfxRendererNull) {}
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t*, int, int, int, TextureFormat, int,
                         uint32_t, TextureUsageMode, TextureColorSpace) override
    {
    }
};

class GUIMainTexTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        RegisterInitializeClassCallback(
            Texture2D::GetClassIDStatic(), [] { Texture2D::RegisterClass(); }, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void SetUp() override
    {
        ASSERT_TRUE(InitializeGfxDevice(true));
        m_Previous = SetGfxDevice(&m_Device);
        m_SavedNPOT = GetGraphicsCaps().npotSupport;
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            Object::DestroyObjectLocked(texture);
        GetGraphicsCaps().npotSupport = m_SavedNPOT;
        SetGfxDevice(m_Previous);
        DestroyGfxDevice();
    }
    Texture2D* Upload(int width, int height)
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        texture->UploadTexture(false);
        return texture;
    }

    UploadingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    int m_SavedNPOT = 0;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(GUIMainTexTest, APaddedTextureIsDrawnThroughItsPaddedCopyAndOthersThroughTheirOwn)
{
    static const ShaderLab::FastPropertyName kMainTex("_MainTex");
    // Without non-power-of-two support a 100 x 60 texture has a 128 x 64 resized main copy and
    // a padded one; u = 0.78125 of the padded copy is the data's last column, of the resized
    // copy it would be column 77 of 100.
    GetGraphicsCaps().npotSupport = 0;
    Texture2D* padded = Upload(100, 60);
    ASSERT_EQ(padded->GetGLWidth(), 128);
    ASSERT_NE(padded->GetUnscaledTextureID(), padded->GetTextureID());
    ShaderLab::PropertySheet sheet;
    UpdateGUIMainTexScale(sheet, *padded, 100, 60);
    const ShaderLab::TexEnv* env = sheet.GetTexEnv(kMainTex.index);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetGivenTextureID(), padded->GetUnscaledTextureID());
    EXPECT_EQ(env->GetScaleX(), 0.78125f);
    EXPECT_EQ(env->GetScaleY(), 0.9375f);

    // A power-of-two texture, and a non-power-of-two one on a device that takes it, are drawn
    // through their own copy at scale 1.
    Texture2D* square = Upload(128, 64);
    UpdateGUIMainTexScale(sheet, *square, 128, 64);
    EXPECT_EQ(env->GetGivenTextureID(), square->GetTextureID());
    EXPECT_EQ(env->GetScaleX(), 1.0f);
    GetGraphicsCaps().npotSupport = 2;
    Texture2D* full = Upload(100, 60);
    UpdateGUIMainTexScale(sheet, *full, 100, 60);
    EXPECT_EQ(env->GetGivenTextureID(), full->GetTextureID());
    EXPECT_EQ(env->GetScaleY(), 1.0f);
}
} // namespace gui_texture_main_tex_tests
