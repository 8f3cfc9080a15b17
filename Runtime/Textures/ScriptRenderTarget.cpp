/*
 * Turns the colour and depth buffers held by scripts into a render target bind. Each buffer is
 * first checked against the texture its ID resolves to, and one that fails stands for the screen.
 * BindScriptTargets then has the load and store actions written on the surfaces, passes the setup
 * to RenderTexture::SetActive and clears the actions again. The full entry points get these
 * actions from the caller; the simple ones take those pending on the surfaces, which has to happen
 * before the setup is filled.
 */
#include "Runtime/Textures/ScriptRenderTarget.h"

#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace
{
// A script buffer checked against the texture its ID resolves to.
struct CheckedScriptBuffer
{
    RenderTexture* texture = nullptr;     // null: the screen
    RenderSurfaceBase* surface = nullptr; // the back buffer's for the screen
};

CheckedScriptBuffer CheckScriptBuffer(const ScriptingRenderBuffer& buffer, bool depth)
{
    GfxDevice& device = GetGfxDevice();
    CheckedScriptBuffer checked;
    // The screen is the answer prepared for every early return: a null texture with the back
    // buffer's surface.
    checked.surface =
        depth ? device.GetBackBufferDepthSurface().object : device.GetBackBufferColorSurface().object;
    if (buffer.m_RenderTextureInstanceID == 0 || !RenderTexture::IsEnabled())
        return checked;
    RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(buffer.m_RenderTextureInstanceID);
    if (texture == nullptr)
        return checked;
    // Read before Create, because afterwards the texture would count as created and a buffer that
    // has no pointer yet would be rejected.
    const bool hadSurfaces = texture->IsCreated();
    if (!hadSurfaces && !texture->Create())
        return checked;
    RenderSurfaceBase* own =
        depth ? texture->GetDepthSurfaceHandle().object : texture->GetColorSurfaceHandle().object;
    // A pointer that is not this texture's surface is stale or foreign: never bound. A texture
    // created just now cannot have given its surfaces to the script yet: its own are used.
    if (own == nullptr || (hadSurfaces && buffer.m_BufferPtr != own))
        return checked;
    checked.texture = texture;
    checked.surface = own;
    return checked;
}

int ClampScriptTargetCount(int count)
{
    return std::clamp(count, 0, int(kMaxSupportedRenderTargets));
}

// Binds the checked buffers; the screen when the first has no texture.
void BindScriptTargets(const CheckedScriptBuffer* colors, int count, const CheckedScriptBuffer& depth,
                       int mipLevel, int face, const int32_t* colorLoads, const int32_t* colorStores,
                       int depthLoad, int depthStore)
{
    // The first colour alone decides. On this path the mip, the face, the depth buffer and the
    // given actions are all dropped.
    if (count < 1 || colors[0].texture == nullptr || colors[0].surface == nullptr ||
        colors[0].surface->backBuffer)
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        return;
    }
    // Both arrays keep the slot order of colors, since SetActive records textures[i] for the
    // surface in slot i. Callers have already limited count to the array size.
    RenderTexture* textures[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* surfaces[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < count; ++i)
    {
        textures[i] = colors[i].texture;
        surfaces[i] = colors[i].surface;
    }
    GfxRenderTargetSetup setup;
    FillRenderTargetSetup(setup, count, surfaces, depth.surface, mipLevel, face, colorLoads, colorStores,
                          depthLoad, depthStore);
    RenderTexture::SetActive(setup, textures, 0);
    // The actions held for this bind only.
    for (int i = 0; i < setup.colorCount; ++i)
        if (setup.color[i] != nullptr)
            setup.color[i]->loadAction = setup.color[i]->storeAction = 0;
    if (setup.depth != nullptr)
        setup.depth->loadAction = setup.depth->storeAction = 0;
}

// Reading also clears, so the actions are used once. A surface taken a second time gives zeros,
// and so does a null one.
void TakePendingScriptActions(RenderSurfaceBase* surface, int32_t& load, int32_t& store)
{
    load = store = 0;
    if (surface == nullptr)
        return;
    load = surface->loadAction;
    store = surface->storeAction;
    surface->loadAction = surface->storeAction = 0;
}
} // namespace

// Overwrites the whole setup, but the actions go onto the surfaces themselves, so the caller has
// to bind and then clear them, as BindScriptTargets does. A null action array leaves what each
// colour surface already holds; the depth actions have no such choice and replace those of the
// depth surface.
void FillRenderTargetSetup(GfxRenderTargetSetup& setup, int count, RenderSurfaceBase* const* colors,
                           RenderSurfaceBase* depth, int mipLevel, int face, const int32_t* colorLoadActions,
                           const int32_t* colorStoreActions, int depthLoadAction, int depthStoreAction)
{
    setup = GfxRenderTargetSetup();
    GfxDevice& device = GetGfxDevice();
    const bool usable = RenderTexture::IsEnabled();
    count = ClampScriptTargetCount(count);
    if (!usable)
    {
        setup.colorCount = 1;
        setup.color[0] = device.GetBackBufferColorSurface().object;
        setup.depth = device.GetBackBufferDepthSurface().object;
    }
    else
    {
        setup.colorCount = count;
        for (int i = 0; i < count; ++i)
            setup.color[i] = colors != nullptr ? colors[i] : nullptr;
        setup.depth = depth;
    }
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.flags = 0;
    // With render textures off the back buffer keeps its own actions; the given ones are not
    // applied.
    if (!usable)
        return;
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = setup.color[i];
        if (surface == nullptr)
            continue;
        // Only the low byte is kept: 257 is stored as 1.
        if (colorLoadActions != nullptr)
            surface->loadAction = uint8_t(colorLoadActions[i] & 0xFF);
        if (colorStoreActions != nullptr)
            surface->storeAction = uint8_t(colorStoreActions[i] & 0xFF);
    }
    if (setup.depth != nullptr)
    {
        setup.depth->loadAction = uint8_t(depthLoadAction & 0xFF);
        setup.depth->storeAction = uint8_t(depthStoreAction & 0xFF);
    }
}

// Looks up textures by ID only, without the surface check or the creation done in
// CheckScriptBuffer. All slots are written, so those past count, with ID 0 or without a list are
// null.
void ResolveRenderBufferTextures(RenderTexture* textures[kMaxSupportedRenderTargets],
                                 const ScriptingRenderBuffer* colors, int count)
{
    count = ClampScriptTargetCount(count);
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        textures[i] = nullptr;
        if (i < count && colors != nullptr && colors[i].m_RenderTextureInstanceID != 0)
            textures[i] = PPtr<RenderTexture>::FromInstanceID(colors[i].m_RenderTextureInstanceID);
    }
}

void SetRenderTargetFullSetup(const ScriptingRenderBuffer& color, const ScriptingRenderBuffer& depth,
                              int mipLevel, int face, int colorLoadAction, int colorStoreAction,
                              int depthLoadAction, int depthStoreAction)
{
    const CheckedScriptBuffer colors[1] = {CheckScriptBuffer(color, false)};
    const int32_t load = colorLoadAction, store = colorStoreAction;
    BindScriptTargets(colors, 1, CheckScriptBuffer(depth, true), mipLevel, face, &load, &store,
                      depthLoadAction, depthStoreAction);
}

void SetRenderTargetSimple(const ScriptingRenderBuffer& color, const ScriptingRenderBuffer& depth,
                           int mipLevel, int face)
{
    const CheckedScriptBuffer colors[1] = {CheckScriptBuffer(color, false)};
    const CheckedScriptBuffer depthBuffer = CheckScriptBuffer(depth, true);
    int32_t load = 0, store = 0, depthLoad = 0, depthStore = 0;
    // Taken from the checked surface, which is the back buffer's if the check failed. Filling the
    // setup overwrites the actions, so they must be read first.
    TakePendingScriptActions(colors[0].surface, load, store);
    TakePendingScriptActions(depthBuffer.surface, depthLoad, depthStore);
    BindScriptTargets(colors, 1, depthBuffer, mipLevel, face, &load, &store, depthLoad, depthStore);
}

void SetMultipleRenderTargetsFullSetup(const ScriptingRenderBuffer* colors, int count,
                                       const ScriptingRenderBuffer& depth, int mipLevel, int face,
                                       const int32_t* colorLoadActions, const int32_t* colorStoreActions,
                                       int depthLoadAction, int depthStoreAction)
{
    // A null list counts as empty, which makes BindScriptTargets choose the screen.
    count = colors != nullptr ? ClampScriptTargetCount(count) : 0;
    CheckedScriptBuffer checked[kMaxSupportedRenderTargets];
    // Each check can create its texture on the device, even if the first colour later sends the
    // bind to the screen.
    for (int i = 0; i < count; ++i)
        checked[i] = CheckScriptBuffer(colors[i], false);
    BindScriptTargets(checked, count, CheckScriptBuffer(depth, true), mipLevel, face, colorLoadActions,
                      colorStoreActions, depthLoadAction, depthStoreAction);
}

void SetMultipleRenderTargetsSimple(const ScriptingRenderBuffer* colors, int count,
                                    const ScriptingRenderBuffer& depth, int mipLevel, int face)
{
    count = colors != nullptr ? ClampScriptTargetCount(count) : 0;
    CheckedScriptBuffer checked[kMaxSupportedRenderTargets];
    int32_t loads[kMaxSupportedRenderTargets] = {}, stores[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < count; ++i)
    {
        checked[i] = CheckScriptBuffer(colors[i], false);
        TakePendingScriptActions(checked[i].surface, loads[i], stores[i]);
    }
    const CheckedScriptBuffer depthBuffer = CheckScriptBuffer(depth, true);
    int32_t depthLoad = 0, depthStore = 0;
    // When a texture is bound, FillRenderTargetSetup writes the taken actions back for this one
    // bind; on the screen path they are lost.
    TakePendingScriptActions(depthBuffer.surface, depthLoad, depthStore);
    BindScriptTargets(checked, count, depthBuffer, mipLevel, face, loads, stores, depthLoad, depthStore);
}
