#include "Runtime/WindowsPlayer/Display/HardwareCursor.h"

#include "Platform/Win32/Display.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace
{
constexpr float kCursorHotspotTolerance = 0.000001f;

// A cached cursor with the hot spot it was asked for: the entry's own hot spot is scaled to
// the cursor size, so a repeated request is compared with the request it came from.
struct CachedCursor
{
    CursorEntry entry;
    float requestedX = 0.0f;
    float requestedY = 0.0f;
};

struct HardwareCursorState
{
    CursorEntry defaultCursor;
    CursorEntry currentCursor;
    bool defaultIsSystemCursor = false;
    std::map<TextureID, CachedCursor> cursorCache;
};
std::unique_ptr<HardwareCursorState> gHardwareCursorState;
int gCursorApplyCount = 0;

HardwareCursorState& CursorState()
{
    if (gHardwareCursorState == nullptr)
        gHardwareCursorState = std::make_unique<HardwareCursorState>();
    return *gHardwareCursorState;
}

Texture2D* SoftwareTextureOf(const CursorEntry& entry)
{
    if (entry.softwareTexture == 0)
        return nullptr;
    PPtr<Texture2D> texture;
    texture.SetInstanceID(entry.softwareTexture);
    return texture;
}

bool IsCachedCursorValid(const CursorEntry& entry, int mode)
{
    if (mode == kCursorModeAuto)
        return entry.handle != nullptr;
    if (mode == kCursorModeSoftware)
        return SoftwareTextureOf(entry) != nullptr;
    return true;
}
} // namespace

win32::HCURSOR CreateCursorFromPixels(const uint8_t* pixels, int width, int height, float hotspotX,
                                      float hotspotY)
{
    win32::BitmapV5Header header;
    header.width = width;
    header.height = height; // positive: the first row is the bottom row
    header.planes = 1;
    header.bitCount = 32;
    header.compression = win32::BI_BITFIELDS;
    header.redMask = 0x00FF0000u;
    header.greenMask = 0x0000FF00u;
    header.blueMask = 0x000000FFu;
    header.alphaMask = 0xFF000000u;
    void* bits = nullptr;
    win32::HBITMAP color = win32::CreateDIBSection(nullptr, &header, win32::DIB_RGB_COLORS, &bits);
    if (color == nullptr)
        return nullptr;
    win32::HBITMAP mask = win32::CreateBitmap(width, height, 1, 1, nullptr);
    if (mask == nullptr)
    {
        win32::DeleteObject(color);
        return nullptr;
    }
    // RGBA in memory becomes BGRA: red and blue swap, green and alpha stay.
    uint32_t* target = static_cast<uint32_t*>(bits);
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t value;
        std::memcpy(&value, pixels + i * 4, 4);
        target[i] = (value & 0xFF00FF00u) | ((value & 0xFFu) << 16) | ((value >> 16) & 0xFFu);
    }
    win32::IconInfo info;
    info.icon = false;
    info.xHotspot = static_cast<uint32_t>(hotspotX);
    info.yHotspot = static_cast<uint32_t>(hotspotY);
    info.mask = mask;
    info.color = color;
    win32::HCURSOR cursor = win32::CreateIconIndirect(&info);
    win32::DeleteObject(mask);
    win32::DeleteObject(color);
    return cursor;
}

CursorEntry CreateCursorEntry(Texture2D* texture, float hotspotX, float hotspotY, int mode)
{
    if (mode == kCursorModeSoftware)
        return CursorEntry{nullptr, texture != nullptr ? texture->GetInstanceID() : 0, hotspotX, hotspotY};
    const int width = win32::GetSystemMetrics(win32::SM_CXCURSOR);
    const int height = win32::GetSystemMetrics(win32::SM_CYCURSOR);
    Image image(width, height, kTexFormatRGBA32);
    if (image.GetImageData() == nullptr)
        return CursorEntry{nullptr, 0, hotspotX, hotspotY};
    // A texture without readable pixels gives a transparent cursor, never stale memory.
    ClearImage(image, ColorRGBA32(0, 0, 0, 0), 3);
    ImageReference source;
    if (texture != nullptr && texture->GetImageReferenceInternal(&source, 0, 0))
        BlitImage(image, source, 2);
    const int textureWidth = texture != nullptr ? texture->GetGLWidth() : 0;
    const int textureHeight = texture != nullptr ? texture->GetGLHeight() : 0;
    const float scaledX = textureWidth > 0 ? float(width) / float(textureWidth) * hotspotX : 0.0f;
    const float scaledY = textureHeight > 0 ? float(height) / float(textureHeight) * hotspotY : 0.0f;
    win32::HCURSOR handle = CreateCursorFromPixels(image.GetImageData(), width, height, scaledX, scaledY);
    return CursorEntry{handle, 0, scaledX, scaledY};
}

void SetCursorImage(Texture2D* texture, float hotspotX, float hotspotY, int mode)
{
    HardwareCursorState& state = CursorState();
    if (texture == nullptr)
    {
        state.currentCursor = state.defaultCursor;
        ApplyCurrentCursor();
        return;
    }
    const TextureID id = texture->GetTextureID();
    const auto found = state.cursorCache.find(id);
    if (found != state.cursorCache.end())
    {
        const CursorEntry& cached = found->second.entry;
        if (IsCachedCursorValid(cached, mode) &&
            std::fabs(found->second.requestedX - hotspotX) <= kCursorHotspotTolerance &&
            std::fabs(found->second.requestedY - hotspotY) <= kCursorHotspotTolerance)
        {
            state.currentCursor = cached;
            ApplyCurrentCursor();
            return;
        }
        if (cached.handle != nullptr)
        {
            if (state.currentCursor.handle == cached.handle)
                state.currentCursor = CursorEntry{};
            win32::DestroyCursor(cached.handle);
        }
        state.cursorCache.erase(found);
    }
    const CursorEntry entry = CreateCursorEntry(texture, hotspotX, hotspotY, mode);
    state.cursorCache[id] = CachedCursor{entry, hotspotX, hotspotY};
    state.currentCursor = entry;
    ApplyCurrentCursor();
}

void SetDefaultCursor(Texture2D* texture, float hotspotX, float hotspotY)
{
    HardwareCursorState& state = CursorState();
    if (state.defaultCursor.handle != nullptr && !state.defaultIsSystemCursor)
    {
        // The replaced default is no longer reachable; one the current cursor still shows is
        // replaced by the new default below.
        win32::DestroyCursor(state.defaultCursor.handle);
    }
    if (texture != nullptr)
    {
        state.defaultCursor = CreateCursorEntry(texture, hotspotX, hotspotY, kCursorModeAuto);
        state.defaultIsSystemCursor = false;
    }
    else
    {
        state.defaultCursor.handle = win32::LoadCursorA(nullptr, win32::IDC_ARROW);
        state.defaultCursor.softwareTexture = 0;
        state.defaultIsSystemCursor = true;
    }
    state.currentCursor = state.defaultCursor;
    ApplyCurrentCursor();
}

void SetDefaultCursorFromSettings(int32_t textureInstanceID, const Vector2f& hotspot)
{
    PPtr<Texture2D> texture;
    texture.SetInstanceID(textureInstanceID);
    SetDefaultCursor(texture, hotspot.x, hotspot.y);
}

const CursorEntry& GetCurrentCursor()
{
    return CursorState().currentCursor;
}

void ApplyCurrentCursor()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr || !screen->GetCursorInsideWindow())
        return;
    win32::SetCursor(CursorState().currentCursor.handle);
    ++gCursorApplyCount;
}

int GetCursorApplyCount()
{
    return gCursorApplyCount;
}

bool HandleCursorMessage(unsigned message)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr || !screen->GetCursorInsideWindow())
        return false;
    if (message != win32::WM_SETCURSOR && message != win32::WM_MOUSEMOVE)
        return false;
    ApplyCurrentCursor();
    return message == win32::WM_SETCURSOR;
}

bool UsesCustomCursor()
{
    const HardwareCursorState& state = CursorState();
    const CursorEntry& current = state.currentCursor;
    if (current.softwareTexture != 0)
        return true;
    const bool systemArrow = state.defaultIsSystemCursor && current.handle == state.defaultCursor.handle;
    return current.handle != nullptr && !systemArrow;
}

Texture2D* GetSoftwareCursorTexture()
{
    return SoftwareTextureOf(CursorState().currentCursor);
}

void GetCursorHotspot(float& x, float& y)
{
    const CursorEntry& current = CursorState().currentCursor;
    x = current.hotspotX;
    y = current.hotspotY;
}

void DestroyCursors()
{
    if (gHardwareCursorState == nullptr)
        return;
    HardwareCursorState& state = *gHardwareCursorState;
    if (state.defaultCursor.handle != nullptr && !state.defaultIsSystemCursor)
        win32::DestroyCursor(state.defaultCursor.handle);
    for (const auto& cached : state.cursorCache)
        if (cached.second.entry.handle != nullptr)
            win32::DestroyCursor(cached.second.entry.handle);
    gHardwareCursorState.reset();
}
