// The player's cursor over the window layer's cursors: textures scaled to the system cursor
// size with their hot spots, the per-texture cache, software mode, the default cursor and
// the window's cursor messages.

#include "Runtime/WindowsPlayer/Display/HardwareCursor.h"

#include "Platform/Win32/Display.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class CursorTestDevice : public GfxDevice
{
public:
    CursorTestDevice() : GfxDevice(kGfxRendererNull) {}
};

class HardwareCursorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        classtest::EnsureRegistered<Texture, Texture2D>();
    }
    void SetUp() override
    {
        m_Previous = SetGfxDevice(&m_Device);
        InitScreenManager();
        GetScreenManager().SetCursorInsideWindow(true);
        win32::SetSystemCursorSizeForTests(32, 32);
        m_LiveAtStart = win32::GetLiveCursorCount();
    }
    void TearDown() override
    {
        DestroyCursors();
        EXPECT_EQ(win32::GetLiveCursorCount(), m_LiveAtStart) << "cursors left behind";
        for (Texture2D* texture : m_Textures)
            if (texture != nullptr)
                Object::DestroyObjectLocked(texture);
        win32::SetSystemCursorSizeForTests(0, 0);
        ReleaseScreenManager();
        SetGfxDevice(m_Previous);
    }
    Texture2D* Make(int width, int height, const std::vector<ColorRGBA32>& pixels = {})
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        if (!pixels.empty())
            texture->SetPixels32(0, pixels.data(), static_cast<int>(pixels.size()));
        return texture;
    }
    void Destroy(Texture2D* texture)
    {
        for (Texture2D*& kept : m_Textures)
            if (kept == texture)
                kept = nullptr;
        Object::DestroyObjectLocked(texture);
    }
    static win32::CursorImage Shown()
    {
        win32::CursorImage image;
        EXPECT_TRUE(win32::GetCursorImage(win32::GetCursor(), &image)) << "no live cursor is set";
        return image;
    }

    CursorTestDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<Texture2D*> m_Textures;
    int m_LiveAtStart = 0;
};
} // namespace

TEST_F(HardwareCursorTest, TheHotSpotScalesWithTheTextureToTheSystemCursorSize)
{
    const struct
    {
        int textureWidth, textureHeight, cursorWidth, cursorHeight;
        float x, y, scaledX, scaledY;
        unsigned pixelX, pixelY;
    } cases[] = {
        {64, 64, 32, 32, 32.0f, 32.0f, 16.0f, 16.0f, 16, 16},
        {16, 16, 32, 32, 3.0f, 5.0f, 6.0f, 10.0f, 6, 10},
        {128, 32, 32, 32, 64.0f, 8.0f, 16.0f, 8.0f, 16, 8},
        // Cursor pixels are whole: the system hot spot is truncated, the entry keeps the scale.
        {64, 64, 48, 48, 3.0f, 1.0f, 2.25f, 0.75f, 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        win32::SetSystemCursorSizeForTests(c.cursorWidth, c.cursorHeight);
        Texture2D* texture = Make(c.textureWidth, c.textureHeight);
        SetCursorImage(texture, c.x, c.y, kCursorModeAuto);
        const CursorEntry& entry = GetCurrentCursor();
        ASSERT_NE(entry.handle, nullptr);
        EXPECT_EQ(entry.softwareTexture, 0);
        EXPECT_FLOAT_EQ(entry.hotspotX, c.scaledX) << c.textureWidth << " x " << c.textureHeight;
        EXPECT_FLOAT_EQ(entry.hotspotY, c.scaledY) << c.textureWidth << " x " << c.textureHeight;
        const win32::CursorImage image = Shown();
        EXPECT_EQ(image.width, c.cursorWidth);
        EXPECT_EQ(image.height, c.cursorHeight);
        EXPECT_EQ(image.xHotspot, c.pixelX);
        EXPECT_EQ(image.yHotspot, c.pixelY);
    }
}

// The texture's rows run from the bottom; the cursor shows them the right way up, with red
// and blue swapped into the system's blue-first order and alpha kept.
TEST_F(HardwareCursorTest, PixelsKeepTheirColoursAlphaAndOrientation)
{
    win32::SetSystemCursorSizeForTests(2, 2);
    const ColorRGBA32 bottomLeft(255, 0, 0, 255), bottomRight(0, 255, 0, 128);
    const ColorRGBA32 topLeft(0, 0, 255, 64), topRight(10, 20, 30, 0);
    Texture2D* texture = Make(2, 2, {bottomLeft, bottomRight, topLeft, topRight});
    SetCursorImage(texture, 0.0f, 0.0f, kCursorModeAuto);
    const win32::CursorImage image = Shown();
    ASSERT_EQ(image.pixels.size(), 4u);
    const auto bgra = [](const ColorRGBA32& c)
    { return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; };
    EXPECT_EQ(image.pixels,
              (std::vector<uint32_t>{bgra(topLeft), bgra(topRight), bgra(bottomLeft), bgra(bottomRight)}));
}

TEST_F(HardwareCursorTest, TheCacheReusesACursorUntilTheHotSpotOrTheModeChanges)
{
    Texture2D* texture = Make(64, 64);
    SetCursorImage(texture, 2.0f, 1.0f, kCursorModeAuto);
    const win32::HCURSOR first = GetCurrentCursor().handle;
    ASSERT_NE(first, nullptr);
    const int live = win32::GetLiveCursorCount();

    // A repeated request is compared with the hot spot asked for (2, 1), not with the entry's
    // scaled one (1, 0.5).
    EXPECT_FLOAT_EQ(GetCurrentCursor().hotspotX, 1.0f);
    SetCursorImage(texture, 2.0f, 1.0f, kCursorModeAuto);
    EXPECT_EQ(GetCurrentCursor().handle, first);
    const float nearlyOne = 1.0000005f;
    ASSERT_NE(nearlyOne, 1.0f);
    SetCursorImage(texture, 2.0f, nearlyOne, kCursorModeAuto);
    EXPECT_EQ(GetCurrentCursor().handle, first);
    EXPECT_EQ(win32::GetLiveCursorCount(), live);

    SetCursorImage(texture, 2.0f, 1.01f, kCursorModeAuto);
    const win32::HCURSOR rebuilt = GetCurrentCursor().handle;
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, first);
    win32::CursorImage gone;
    EXPECT_FALSE(win32::GetCursorImage(first, &gone)) << "the replaced cursor was not destroyed";
    EXPECT_EQ(win32::GetLiveCursorCount(), live);
    EXPECT_EQ(win32::GetCursor(), rebuilt);

    // Another texture gets its own entry; the first stays cached.
    Texture2D* other = Make(32, 32);
    SetCursorImage(other, 1.0f, 1.0f, kCursorModeAuto);
    EXPECT_EQ(win32::GetLiveCursorCount(), live + 1);
    SetCursorImage(texture, 2.0f, 1.01f, kCursorModeAuto);
    EXPECT_EQ(GetCurrentCursor().handle, rebuilt);

    // The same texture in software mode: its cached system cursor is not valid for it and
    // goes with the entry.
    SetCursorImage(texture, 5.0f, 6.0f, kCursorModeSoftware);
    EXPECT_EQ(GetCurrentCursor().handle, nullptr);
    EXPECT_EQ(GetSoftwareCursorTexture(), texture);
    EXPECT_EQ(win32::GetLiveCursorCount(), live);
    // And back: the software entry has no system cursor, so one is made again.
    SetCursorImage(texture, 5.0f, 6.0f, kCursorModeAuto);
    EXPECT_NE(GetCurrentCursor().handle, nullptr);
    EXPECT_EQ(GetSoftwareCursorTexture(), nullptr);
    EXPECT_EQ(win32::GetLiveCursorCount(), live + 1);
}

TEST_F(HardwareCursorTest, SoftwareModeDrawsTheTextureWithItsUnscaledHotSpot)
{
    Texture2D* texture = Make(64, 64);
    const int live = win32::GetLiveCursorCount();
    SetCursorImage(texture, 32.0f, 20.0f, kCursorModeSoftware);
    EXPECT_EQ(win32::GetLiveCursorCount(), live) << "software mode made a system cursor";
    EXPECT_EQ(GetSoftwareCursorTexture(), texture);
    float x = 0.0f, y = 0.0f;
    GetCursorHotspot(x, y);
    EXPECT_EQ(x, 32.0f);
    EXPECT_EQ(y, 20.0f);
    EXPECT_TRUE(UsesCustomCursor());
    // No system cursor shows over the window while the engine draws its own.
    EXPECT_EQ(win32::GetCursor(), nullptr);

    // The same request again is served from the cache while the texture lives.
    SetCursorImage(texture, 32.0f, 20.0f, kCursorModeSoftware);
    EXPECT_EQ(GetSoftwareCursorTexture(), texture);

    // A texture destroyed since: nothing to draw.
    Destroy(texture);
    EXPECT_EQ(GetSoftwareCursorTexture(), nullptr);
}

TEST_F(HardwareCursorTest, TheDefaultIsTheArrowOrTheSettingsTexture)
{
    SetDefaultCursor(nullptr, 0.0f, 0.0f);
    EXPECT_TRUE(Shown().systemArrow);
    EXPECT_FALSE(UsesCustomCursor());

    Texture2D* texture = Make(64, 64);
    SetCursorImage(texture, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_TRUE(UsesCustomCursor());
    EXPECT_FALSE(Shown().systemArrow);
    SetCursorImage(nullptr, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_TRUE(Shown().systemArrow);

    // The player settings name a texture (through the start-up hook, by instance ID).
    Texture2D* settingsCursor = Make(16, 16);
    SetDefaultCursorFromSettings(settingsCursor->GetInstanceID(), Vector2f(4.0f, 2.0f));
    const win32::CursorImage image = Shown();
    EXPECT_FALSE(image.systemArrow);
    EXPECT_EQ(image.xHotspot, 8u);
    EXPECT_EQ(image.yHotspot, 4u);
    EXPECT_TRUE(UsesCustomCursor());
    SetCursorImage(texture, 0.0f, 0.0f, kCursorModeAuto);
    SetCursorImage(nullptr, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(win32::GetCursor(), GetCurrentCursor().handle);
    EXPECT_EQ(Shown().xHotspot, 8u);

    // Without a texture the arrow comes back and the texture's default cursor is destroyed.
    const int live = win32::GetLiveCursorCount();
    SetDefaultCursorFromSettings(0, Vector2f(0.0f, 0.0f));
    EXPECT_TRUE(Shown().systemArrow);
    EXPECT_EQ(win32::GetLiveCursorCount(), live - 1);
}

TEST_F(HardwareCursorTest, CursorMessagesSetTheCursorOnlyInsideTheWindow)
{
    SetDefaultCursor(nullptr, 0.0f, 0.0f);
    Texture2D* texture = Make(32, 32);
    SetCursorImage(texture, 0.0f, 0.0f, kCursorModeAuto);
    const win32::HCURSOR own = GetCurrentCursor().handle;

    // Outside: the other window's cursor shows, nothing is consumed or set.
    GetScreenManager().SetCursorInsideWindow(false);
    win32::SetCursor(nullptr);
    EXPECT_FALSE(HandleCursorMessage(win32::WM_SETCURSOR));
    EXPECT_FALSE(HandleCursorMessage(win32::WM_MOUSEMOVE));
    EXPECT_EQ(win32::GetCursor(), nullptr);
    SetCursorImage(texture, 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(win32::GetCursor(), nullptr);

    GetScreenManager().SetCursorInsideWindow(true);
    EXPECT_FALSE(HandleCursorMessage(win32::WM_MOUSEMOVE));
    EXPECT_EQ(win32::GetCursor(), own);
    win32::SetCursor(nullptr);
    EXPECT_TRUE(HandleCursorMessage(win32::WM_SETCURSOR));
    EXPECT_EQ(win32::GetCursor(), own);
    win32::SetCursor(nullptr);
    EXPECT_FALSE(HandleCursorMessage(win32::WM_PAINT));
    EXPECT_EQ(win32::GetCursor(), nullptr);
}

TEST_F(HardwareCursorTest, CleanUpDestroysEveryCursorAndStartsAfresh)
{
    SetDefaultCursorFromSettings(Make(16, 16)->GetInstanceID(), Vector2f(0.0f, 0.0f));
    SetCursorImage(Make(32, 32), 0.0f, 0.0f, kCursorModeAuto);
    SetCursorImage(Make(64, 64), 0.0f, 0.0f, kCursorModeAuto);
    EXPECT_EQ(win32::GetLiveCursorCount(), m_LiveAtStart + 3);
    DestroyCursors();
    EXPECT_EQ(win32::GetLiveCursorCount(), m_LiveAtStart);
    EXPECT_EQ(GetCurrentCursor().handle, nullptr);
    EXPECT_FALSE(UsesCustomCursor());
}
