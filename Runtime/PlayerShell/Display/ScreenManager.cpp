/*
 * Holds the platform-independent half of the screen state: requests are parked in members where -1
 * means "not asked for", and ApplyPendingResolution later merges them with the current state and
 * hands the result to the virtual SetResolutionImmediate. Here that function changes nothing, so a
 * platform subclass has to supply the real switch. One global pointer gives access to the manager,
 * and installed hooks create and size the texture standing for the screen.
 */
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <climits>
#include <cstdlib>

namespace
{
ScreenManager* gScreenManager = nullptr;
ScreenTextureHooks gScreenTextureHooks;
} // namespace

void SetScreenTextureHooks(const ScreenTextureHooks& hooks)
{
    gScreenTextureHooks = hooks;
}

ScreenManager::~ScreenManager()
{
    // The lookup by ID yields null when the engine has already destroyed the texture, which avoids
    // a second destruction.
    if (Object* texture = GetScreenTexture())
        Object::DestroySingleObject(texture);
}

Object* ScreenManager::GetScreenTexture() const
{
    return m_ScreenTextureID != 0 ? Object::IDToPointer(m_ScreenTextureID) : nullptr;
}

Object* ScreenManager::PrepareScreenBlit()
{
    Object* texture = GetScreenTexture();
    // Also true when the earlier texture was destroyed elsewhere: its old ID no longer resolves,
    // so a new texture replaces it. A failed creation stores 0, and the next call tries again.
    if (texture == nullptr && gScreenTextureHooks.create != nullptr)
    {
        texture = gScreenTextureHooks.create();
        m_ScreenTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
    }
    if (texture != nullptr && gScreenTextureHooks.setSize != nullptr)
        gScreenTextureHooks.setSize(texture, GetWidth(), GetHeight());
    return texture;
}

void ScreenManager::RequestResolution(int width, int height, bool fullscreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen ? 1 : 0;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::ApplyPendingResolution()
{
    // A single field that is set is enough to go on. After RequestFullscreen(true) alone on a
    // 1280x720 window, width, height and refresh rate come from the current state and full screen
    // from the request.
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullscreen == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    const int refresh =
        m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    const bool fullscreen = m_RequestedFullscreen != -1 ? m_RequestedFullscreen == 1 : IsFullScreen();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    SetResolutionImmediate(width, height, fullscreen, refresh);
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
    // Tells that a request was consumed, not that the switch worked: the result of
    // SetResolutionImmediate is dropped.
    return true;
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    return false;
}

std::vector<Resolution> ScreenManager::GetResolutions(int)
{
    return {};
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // Comes after the store so that an overriding SetShowCursor can read the new flag.
    SetShowCursor(GetShowCursor());
}

// The argument is a mask value, not a bit index: with mask 5, disabling 4 leaves 1.
void ScreenManager::SetIsOrientationEnabled(int bit, bool enabled)
{
    if (enabled)
        m_OrientationEnabledMask |= bit;
    else
        m_OrientationEnabledMask &= ~bit;
}

void ScreenManager::RequestFullscreen(bool fullscreen)
{
    // Going back to the current state before the frame ends overwrites the pending value with 0 or
    // 1 rather than with -1, so the request still gets applied.
    const bool current = m_RequestedFullscreen != -1 ? m_RequestedFullscreen == 1 : IsFullScreen();
    if (current != fullscreen)
        m_RequestedFullscreen = fullscreen ? 1 : 0;
}

void ScreenManager::SetIsFullscreen(bool fullscreen)
{
    if (fullscreen != IsFullScreen())
        SetResolutionImmediate(GetWidth(), GetHeight(), fullscreen, GetCurrentResolution().refreshRate);
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetCursorLockMode(0);
}

int FindClosestResolution(const std::vector<Resolution>& resolutions, int width, int height)
{
    int best = -1;
    long long bestDistance = INT_MAX;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        const long long distance = std::llabs(static_cast<long long>(width) - resolutions[i].width) +
                                   std::llabs(static_cast<long long>(height) - resolutions[i].height);
        // The first entry is taken whatever its distance, and the strict comparison keeps the
        // earlier one on ties: for 1000x700, both 800x600 (200 + 100) and 1280x720 (280 + 20) are
        // 300 away, so index 0 wins.
        if (best == -1 || distance < bestDistance)
        {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

ScreenManager& GetScreenManager()
{
    return *gScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return gScreenManager;
}

void SetScreenManager(ScreenManager* manager)
{
    // Ownership passes to this pointer, but an instance installed before is not deleted here.
    gScreenManager = manager;
}

void ReleaseScreenManager()
{
    delete gScreenManager;
    gScreenManager = nullptr;
}
