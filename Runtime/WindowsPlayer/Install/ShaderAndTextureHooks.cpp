/*
 * Fills three hook tables, for shader warm-up, the clearing quad and the software cursor, with
 * functions that reach into other parts of the engine. Each table is built as a local, filled and
 * then handed over whole to its setter. The tables share one way to change the device's matrices
 * for a draw: a save function returns an opaque pointer, and RestoreSavedMatrices must get that
 * pointer back afterwards. Nothing is captured at install time: managers, shader and cursor are
 * looked up on each call, so a missing one shows up as a null, false, zero or -1 answer.
 */
#include "Runtime/WindowsPlayer/Install/PlayerWiring.h"

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/QuadHelpers.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Textures/SoftwareCursor.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/WindowsPlayer/Display/HardwareCursor.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"

#include <cstdint>

namespace
{
// The shader warm-ups draw their invisible triangle with the mesh vertex-format cache's
// declaration and under a full-screen orthographic projection; both live above the shaders.
void* SaveMatricesAndLoadFullScreenOrtho(GfxDevice& device)
{
    // Made before the projection is loaded, because this object holds the matrices that the next
    // call replaces.
    DeviceMVPMatricesState* saved = new DeviceMVPMatricesState(device);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, device);
    return saved;
}

void RestoreSavedMatrices(void* state)
{
    // The delete is the whole restore: the object's destructor puts the matrices back. A void
    // pointer carries no type, so the cast must name the type both save functions allocate. Each
    // saved pointer has to come here exactly once: a skipped call leaks it and leaves the
    // temporary projection loaded, a second one deletes it twice.
    delete static_cast<DeviceMVPMatricesState*>(state);
}

void InstallShaderWarmupHooks()
{
    ShaderWarmupHooks hooks;
    hooks.declarationForChannels = [](const ChannelAssigns& channels) -> VertexDeclaration*
    {
        // The same channel mask picks the cached format and then the declaration within it, so the
        // two agree.
        const uint32_t wanted = channels.GetSourceMap();
        MeshVertexFormat* format = GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(wanted);
        return format != nullptr ? format->GetVertexDeclaration(wanted, nullptr) : nullptr;
    };
    hooks.saveMatricesAndLoadOrtho = &SaveMatricesAndLoadFullScreenOrtho;
    hooks.restoreMatrices = &RestoreSavedMatrices;
    SetShaderWarmupHooks(hooks);
}

// The clearing quad of the texture layer draws with the built-in clear shader's passes under
// the full-screen projection of the camera layer.
void InstallClearQuadHooks()
{
    ClearQuadHooks hooks;
    hooks.clearShaderPassCount = []()
    {
        Shader* shader = Shader::LoadClearShader();
        // -1 means there is no clear shader, which a caller can tell apart from a shader with 0
        // passes.
        return shader != nullptr ? shader->GetPassCount() : -1;
    };
    hooks.applyClearShaderPass = [](int passIndex, const ShaderLab::ShaderPassContext& context)
    {
        Shader* shader = Shader::LoadClearShader();
        ShaderLab::Pass* pass = shader != nullptr ? shader->GetPass(passIndex) : nullptr;
        ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        // Null tells the caller that no pass was applied. The cast is needed because the lambda's
        // return type is deduced: a bare nullptr would clash with the pointer returned below and
        // not compile.
        if (pass == nullptr || parsed == nullptr)
            return static_cast<const ChannelAssigns*>(nullptr);
        return ShaderLab::ApplyPass(*pass, 0, &parsed->GetDefaultProperties(), &context,
                                    GetGlobalPassKeywords(), shader);
    };
    hooks.saveMatricesAndLoadOrtho = &SaveMatricesAndLoadFullScreenOrtho;
    hooks.restoreMatrices = &RestoreSavedMatrices;
    SetClearQuadHooks(hooks);
}

// The software cursor reads the shell's cursor, screen and mouse, and draws the whole cursor
// texture with the GUI texture drawing (its built-in material) under the camera layer's pixel
// projection.
void* SaveMatricesAndSetupPixelMatrix(GfxDevice& device)
{
    DeviceMVPMatricesState* saved = new DeviceMVPMatricesState(device);
    SetupFullScreenViewportAndPixelMatrix(device);
    return saved;
}

void InstallSoftwareCursorHooks()
{
    SoftwareCursorHooks hooks;
    hooks.getCursorTexture = []() -> Texture* { return GetSoftwareCursorTexture(); };
    hooks.getCursorHotspot = [](float& x, float& y)
    {
        x = GetCurrentCursor().hotspotX;
        y = GetCurrentCursor().hotspotY;
    };
    hooks.isCursorVisible = []
    {
        ScreenManager* screen = GetScreenManagerPtr();
        // Without a screen manager the cursor counts as hidden.
        return screen != nullptr && screen->GetShowCursor();
    };
    hooks.getMousePosition = [](float& x, float& y)
    {
        // Zeroed first, so that without an input manager the caller reads (0, 0) and not
        // uninitialised values.
        x = y = 0.0f;
        if (InputManager* input = GetInputManager())
            input->GetMousePosition(x, y);
    };
    hooks.saveMatricesAndSetupPixelMatrix = &SaveMatricesAndSetupPixelMatrix;
    hooks.restoreMatrices = &RestoreSavedMatrices;
    hooks.drawGUITexture = [](const Rectf& screenRect, Texture* texture, const ColorRGBAf& color)
    { DrawGUITexture(screenRect, texture, ToColorRGBA32(color), nullptr); };
    SetSoftwareCursorHooks(hooks);
}
} // namespace

void InstallShaderAndTextureHooks()
{
    InstallShaderWarmupHooks();
    InstallClearQuadHooks();
    InstallSoftwareCursorHooks();
}

void UninstallShaderAndTextureHooks()
{
    // Default-constructed tables overwrite the installed ones, so all entries of a table go
    // together.
    SetShaderWarmupHooks(ShaderWarmupHooks());
    SetClearQuadHooks(ClearQuadHooks());
    SetSoftwareCursorHooks(SoftwareCursorHooks());
}
