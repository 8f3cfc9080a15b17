// Internal calls of ZelvaEngine.GL, ZelvaEngine.Graphics and ZelvaEngine.RenderBufferHelper:
// immediate-mode primitives, the device matrices and their push/pop stacks, device state,
// clears and plug-in events; meshes queued for the cameras or drawn at once with the pass
// state of the last Material.SetPass; procedural draws, blits, command buffers run at once,
// render-target and random-write-target selection, vertex lights; the pending load and store
// actions of a render buffer.

#include "Runtime/Text/TextScriptBindings.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/ScriptRenderTarget.h"
#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/MatrixStack.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Rendering/RenderingScriptBindings.h"
#include "Runtime/Shaders/ShadersScriptBindings.h"
#include "Runtime/Textures/TexturesScriptBindings.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// The managed draw-mesh records, passed by pointer.
struct DrawMeshTRArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    Vector3f position;
    Quaternionf rotation;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t probeAnchorInstanceID;
};
struct DrawMeshMatrixArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t probeAnchorInstanceID;
};

void QueueScriptMesh(const Matrix4x4f& matrix, int32_t layer, int32_t subMesh, int32_t castShadows,
                     int32_t receiveShadows, int32_t probeAnchor, MonoObject* block, MonoObject* material,
                     MonoObject* mesh, MonoObject* camera)
{
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
        matrix, ScriptingObjectOf<Mesh>(mesh),
        PPtr<Material>::FromInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(material)), layer,
        static_cast<ShadowCastingMode>(castShadows), receiveShadows != 0, subMesh,
        ScriptingObjectOf<Camera>(camera));
    if (renderer == nullptr)
        return;
    if (probeAnchor != 0)
    {
        renderer->SetReflectionProbeUsage(static_cast<ReflectionProbeUsage>(3));
        renderer->SetProbeAnchor(PPtr<Transform>::FromInstanceID(probeAnchor));
    }
    if (const MaterialPropertyBlock* properties = GetScriptPropertyBlock(block))
        renderer->SetPropertyBlock(*properties);
}
void Graphics_Internal_DrawMeshTR(const DrawMeshTRArguments* arguments, MonoObject* block,
                                  MonoObject* material, MonoObject* mesh, MonoObject* camera)
{
    Matrix4x4f matrix;
    matrix.SetTR(arguments->position, arguments->rotation);
    QueueScriptMesh(matrix, arguments->layer, arguments->subMeshIndex, arguments->castShadows,
                    arguments->receiveShadows, arguments->probeAnchorInstanceID, block, material, mesh,
                    camera);
}
void Graphics_Internal_DrawMeshMatrix(const DrawMeshMatrixArguments* arguments, MonoObject* block,
                                      MonoObject* material, MonoObject* mesh, MonoObject* camera)
{
    QueueScriptMesh(arguments->matrix, arguments->layer, arguments->subMeshIndex, arguments->castShadows,
                    arguments->receiveShadows, arguments->probeAnchorInstanceID, block, material, mesh,
                    camera);
}
// The managed draw-texture record, passed by pointer.
struct DrawTextureArguments
{
    Rectf screenRect;
    MonoObject* texture;
    Rectf sourceRect;
    int32_t leftBorder, rightBorder, topBorder, bottomBorder;
    ColorRGBA32 color;
    MonoObject* material;
};
void Graphics_DrawTexture(const DrawTextureArguments* arguments)
{
    DrawGUITexture(arguments->screenRect, ScriptingObjectOf<Texture>(arguments->texture),
                   arguments->sourceRect, arguments->leftBorder, arguments->rightBorder, arguments->topBorder,
                   arguments->bottomBorder, arguments->color,
                   ScriptingObjectOf<Zelva::Material>(arguments->material));
}
// The channels of the last SetPass, null (logged) when its shader is gone or there was none.
const ChannelAssigns* ImmediatePassChannels()
{
    const ChannelAssigns* channels = Shader::GetRememberedImmediateChannels();
    const int32_t shader = Shader::GetRememberedImmediateShaderID();
    if (channels == nullptr || shader == 0 ||
        static_cast<Shader*>(PPtr<Shader>::FromInstanceID(shader)) == nullptr)
    {
        ErrorString("DrawMesh requires material.SetPass before!");
        return nullptr;
    }
    return channels;
}
void Graphics_DrawMeshNow1(MonoObject* mesh, const Vector3f* position, const Quaternionf* rotation)
{
    const ChannelAssigns* channels = ImmediatePassChannels();
    if (channels == nullptr)
        return;
    DrawUtil::DrawMesh(*channels, ScriptingSelf<Mesh>(mesh), *position, *rotation, -1);
}
void Graphics_DrawMeshNow2(MonoObject* mesh, const Matrix4x4f* matrix, int32_t subMesh)
{
    const ChannelAssigns* channels = ImmediatePassChannels();
    if (channels == nullptr)
        return;
    DrawUtil::DrawMesh(*channels, ScriptingSelf<Mesh>(mesh), *matrix, subMesh);
}

void Graphics_DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    DrawUtil::DrawProcedural(static_cast<GfxPrimitiveType>(topology), vertexCount, instanceCount);
}
void Graphics_DrawProceduralIndirect(int32_t topology, MonoObject* buffer, int32_t argsOffset)
{
    const ComputeBuffer* record = GetScriptComputeBuffer(buffer);
    if (record == nullptr)
    {
        ErrorString("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    DrawUtil::DrawProceduralIndirect(static_cast<GfxPrimitiveType>(topology), record->GetBufferID(),
                                     static_cast<uint32_t>(argsOffset));
}
// The recorded commands run now with the global properties; the temporaries they took go back.
void Graphics_ExecuteCommandBuffer(MonoObject* buffer)
{
    FlushHeldDraws();
    RenderingCommandBuffer* commands = GetScriptCommandBuffer(buffer);
    if (commands == nullptr)
        Scripting::RaiseNullException("GetRef");
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    CameraManagerInterface* cameras = GetCameraManagerInterface();
    commands->Execute(context, cameras != nullptr ? cameras->GetCurrentCamera() : nullptr);
    commands->ReleaseTemporaryTextures();
}
void Graphics_Blit(MonoObject* source, MonoObject* destination)
{
    CameraManagerInterface* cameras = GetCameraManagerInterface();
    BlitOrGrab(ScriptingObjectOf<Texture>(source), ScriptingObjectOf<RenderTexture>(destination),
               cameras != nullptr ? cameras->GetCurrentCamera() : nullptr);
}
void Graphics_Internal_BlitMaterial(MonoObject* source, MonoObject* destination, MonoObject* material,
                                    int32_t pass, ManagedBool setRT)
{
    Zelva::Material* native = ScriptingObjectOf<Zelva::Material>(material);
    if (native == nullptr)
    {
        ErrorString("Graphics.Blit: material is null");
        return;
    }
    ImageFilters::Blit(ScriptingObjectOf<Texture>(source), ScriptingObjectOf<RenderTexture>(destination),
                       native, pass, setRT != 0, -1);
}
// The offsets are Vector2 pairs of floats, one tap each.
void Graphics_Internal_BlitMultiTap(MonoObject* source, MonoObject* destination, MonoObject* material,
                                    MonoArray* offsets)
{
    Zelva::Material* native = ScriptingObjectOf<Zelva::Material>(material);
    if (native == nullptr)
    {
        ErrorString("Graphics.BlitMultiTap: material is null");
        return;
    }
    if (offsets == nullptr)
    {
        ErrorString("Graphics.BlitMultiTap: offsets is null");
        return;
    }
    const uint32_t count = scripting_array_length_safe(offsets);
    ImageFilters::BlitMultiTap(
        ScriptingObjectOf<Texture>(source), ScriptingObjectOf<RenderTexture>(destination), native,
        static_cast<int>(count),
        count > 0 ? static_cast<const float*>(scripting_array_element_ptr(offsets, 0, 2 * sizeof(float)))
                  : nullptr,
        -1);
}

ScriptingRenderBuffer ToScriptingRenderBuffer(const ManagedRenderBuffer& buffer)
{
    ScriptingRenderBuffer result;
    result.m_RenderTextureInstanceID = buffer.renderTextureInstanceID;
    result.m_BufferPtr = buffer.surface;
    return result;
}
// Colour and depth both from render textures or both from the screen; false (logged) otherwise.
bool RenderTargetsMix(int32_t colorInstanceID, int32_t depthInstanceID)
{
    const bool colorTexture =
        static_cast<RenderTexture*>(PPtr<RenderTexture>::FromInstanceID(colorInstanceID)) != nullptr;
    const bool depthTexture =
        static_cast<RenderTexture*>(PPtr<RenderTexture>::FromInstanceID(depthInstanceID)) != nullptr;
    if (colorTexture && !depthTexture)
    {
        ErrorString(
            "SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to "
            "set depth buffer from the screen.");
        return false;
    }
    if (!colorTexture && depthTexture)
    {
        ErrorString(
            "SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to "
            "set color buffer from the screen.");
        return false;
    }
    return true;
}
void Graphics_Internal_SetNullRT()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}
void Graphics_Internal_SetRTSimple(const ManagedRenderBuffer* color, const ManagedRenderBuffer* depth,
                                   int32_t mip, int32_t face)
{
    if (RenderTargetsMix(color->renderTextureInstanceID, depth->renderTextureInstanceID))
        SetRenderTargetSimple(ToScriptingRenderBuffer(*color), ToScriptingRenderBuffer(*depth), mip, face);
}
void Graphics_Internal_SetRTFullSetup(const ManagedRenderBuffer* color, const ManagedRenderBuffer* depth,
                                      int32_t mip, int32_t face, int32_t colorLoad, int32_t colorStore,
                                      int32_t depthLoad, int32_t depthStore)
{
    if (RenderTargetsMix(color->renderTextureInstanceID, depth->renderTextureInstanceID))
        SetRenderTargetFullSetup(ToScriptingRenderBuffer(*color), ToScriptingRenderBuffer(*depth), mip, face,
                                 colorLoad, colorStore, depthLoad, depthStore);
}
// At most eight colour buffers of the array; its first element takes part in the mixing test.
int CollectScriptColorBuffers(MonoArray* colors, ScriptingRenderBuffer* out)
{
    const int count =
        static_cast<int>(std::min<uint32_t>(scripting_array_length_safe(colors), kMaxSupportedRenderTargets));
    for (int i = 0; i < count; ++i)
        out[i] = ToScriptingRenderBuffer(*static_cast<const ManagedRenderBuffer*>(
            scripting_array_element_ptr(colors, static_cast<uint32_t>(i), sizeof(ManagedRenderBuffer))));
    return count;
}
// The action arrays give one entry per colour buffer; a shorter or missing array gives 0.
void CollectScriptActions(MonoArray* actions, int count, int32_t* out)
{
    const int given = static_cast<int>(scripting_array_length_safe(actions));
    for (int i = 0; i < count; ++i)
        out[i] = i < given ? *static_cast<const int32_t*>(scripting_array_element_ptr(
                                 actions, static_cast<uint32_t>(i), sizeof(int32_t)))
                           : 0;
}
void Graphics_Internal_SetMRTSimple(MonoArray* colors, const ManagedRenderBuffer* depth, int32_t mip,
                                    int32_t face)
{
    ScriptingRenderBuffer buffers[kMaxSupportedRenderTargets];
    const int count = CollectScriptColorBuffers(colors, buffers);
    if (RenderTargetsMix(count > 0 ? buffers[0].m_RenderTextureInstanceID : 0,
                         depth->renderTextureInstanceID))
        SetMultipleRenderTargetsSimple(buffers, count, ToScriptingRenderBuffer(*depth), mip, face);
}
void Graphics_Internal_SetMRTFullSetup(MonoArray* colors, const ManagedRenderBuffer* depth, int32_t mip,
                                       int32_t face, MonoArray* colorLoads, MonoArray* colorStores,
                                       int32_t depthLoad, int32_t depthStore)
{
    ScriptingRenderBuffer buffers[kMaxSupportedRenderTargets];
    const int count = CollectScriptColorBuffers(colors, buffers);
    if (!RenderTargetsMix(count > 0 ? buffers[0].m_RenderTextureInstanceID : 0,
                          depth->renderTextureInstanceID))
        return;
    int32_t loads[kMaxSupportedRenderTargets], stores[kMaxSupportedRenderTargets];
    CollectScriptActions(colorLoads, count, loads);
    CollectScriptActions(colorStores, count, stores);
    SetMultipleRenderTargetsFullSetup(buffers, count, ToScriptingRenderBuffer(*depth), mip, face, loads,
                                      stores, depthLoad, depthStore);
}
int32_t ActiveRenderTextureID()
{
    const RenderTexture* active = RenderTexture::GetActive();
    return active != nullptr ? active->GetInstanceID() : 0;
}
void Graphics_GetActiveColorBuffer(ManagedRenderBuffer* out)
{
    out->renderTextureInstanceID = ActiveRenderTextureID();
    out->surface = GetGfxDevice().GetActiveRenderColorSurface(0).object;
}
void Graphics_GetActiveDepthBuffer(ManagedRenderBuffer* out)
{
    out->renderTextureInstanceID = ActiveRenderTextureID();
    out->surface = GetGfxDevice().GetActiveRenderDepthSurface().object;
}
void Graphics_Internal_SetRandomWriteTargetRT(int32_t index, MonoObject* texture)
{
    RenderTexture* native = ScriptingObjectOf<RenderTexture>(texture);
    GetGfxDevice().SetRandomWriteTargetTexture(index, native != nullptr ? native->GetTextureID() : 0);
}
void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, MonoObject* buffer)
{
    const ComputeBuffer* record = GetScriptComputeBuffer(buffer);
    if (record == nullptr)
        Scripting::RaiseNullException("GetRef");
    GetGfxDevice().SetRandomWriteTargetBuffer(index, record->GetBufferID());
}
// Null or destroyed elements stay in the list as null lights.
void Graphics_SetupVertexLights(MonoArray* lights)
{
    const uint32_t count = scripting_array_length_safe(lights);
    std::vector<const LightRenderData*> records(count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
        if (Light* light = ScriptingObjectOf<Light>(scripting_array_get_object(lights, i)))
            records[i] = &light->GetRenderData();
    ColorRGBAf ambient(0.0f, 0.0f, 0.0f, 0.0f);
    if (const RenderSettings* settings = GetRenderSettings())
        ambient = settings->GetFFAmbientDeviceColor();
    SetupVertexLights(ambient, records.data(), int(count));
}

// GL
void GL_Vertex3(float x, float y, float z)
{
    GetGfxDevice().ImmediateVertex(x, y, z);
}
void GL_Vertex(const Vector3f* v)
{
    GetGfxDevice().ImmediateVertex(v->x, v->y, v->z);
}
void GL_Color(const ColorRGBAf* c)
{
    GetGfxDevice().ImmediateColor(c->r, c->g, c->b, c->a);
}
void GL_TexCoord(const Vector3f* v)
{
    GetGfxDevice().ImmediateTexCoordAll(v->x, v->y, v->z);
}
void GL_TexCoord2(float x, float y)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, 0.0f);
}
void GL_TexCoord3(float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, z);
}
void GL_MultiTexCoord2(int32_t unit, float x, float y)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, 0.0f);
}
void GL_MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, z);
}
void GL_MultiTexCoord(int32_t unit, const Vector3f* v)
{
    GetGfxDevice().ImmediateTexCoord(unit, v->x, v->y, v->z);
}
// Script modes: 1 lines, 4 triangles, 5 triangle strip, 7 quads.
// Every GL call that draws, clears or changes the device state draws the GUI draws held back
// first (HeldDraws.h).
void GL_Begin(int32_t mode)
{
    FlushHeldDraws();
    GfxPrimitiveType type;
    switch (mode)
    {
    case 1:
        type = kPrimitiveLines;
        break;
    case 4:
        type = kPrimitiveTriangles;
        break;
    case 5:
        type = kPrimitiveTriangleStrip;
        break;
    case 7:
        type = kPrimitiveQuads;
        break;
    default:
        Scripting::RaiseZelvaException("Invalid mode for GL.Begin");
    }
    GetGfxDevice().ImmediateBegin(type, Shader::GetRememberedImmediateChannels());
}
void GL_End()
{
    GetGfxDevice().ImmediateEnd();
}
void GL_LoadOrtho()
{
    FlushHeldDraws();
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, GetGfxDevice());
}
// The current camera's pixel rectangle; nothing while no camera renders.
void GL_LoadPixelMatrix()
{
    FlushHeldDraws();
    CameraManagerInterface* cameras = GetCameraManagerInterface();
    const Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera != nullptr)
        LoadPixelMatrix(camera->GetScreenViewportRect(), GetGfxDevice(), true, false);
}
void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    FlushHeldDraws();
    LoadPixelMatrix(Rectf(left, bottom, right - left, top - bottom), GetGfxDevice(), true, false);
}
void GL_Viewport(const Rectf* rect)
{
    FlushHeldDraws();
    SetViewportFromRect(*rect, GetGfxDevice());
}
void GL_LoadProjectionMatrix(const Matrix4x4f* matrix)
{
    FlushHeldDraws();
    GetGfxDevice().SetProjectionMatrix(*matrix);
}
void GL_LoadIdentity()
{
    FlushHeldDraws();
    GetGfxDevice().SetViewMatrix(Matrix4x4f::identity);
}
void GL_INTERNAL_get_modelview(Matrix4x4f* out)
{
    *out = GetGfxDevice().GetWorldViewMatrix();
}
void GL_INTERNAL_set_modelview(const Matrix4x4f* matrix)
{
    FlushHeldDraws();
    GetGfxDevice().SetViewMatrix(*matrix);
}
// Replaces the world matrix; it does not multiply.
void GL_MultMatrix(const Matrix4x4f* matrix)
{
    FlushHeldDraws();
    GetGfxDevice().SetWorldMatrix(*matrix);
}
void GL_PushMatrix()
{
    FlushHeldDraws();
    GfxDevice& device = GetGfxDevice();
    GetViewMatrixStack().Push(device.GetViewMatrix());
    GetWorldMatrixStack().Push(device.GetWorldMatrix());
    GetProjectionMatrixStack().Push(device.GetProjectionMatrix());
}
void GL_PopMatrix()
{
    FlushHeldDraws();
    GetWorldMatrixStack().Pop();
    GetViewMatrixStack().Pop();
    GetProjectionMatrixStack().Pop();
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(GetViewMatrixStack().GetMatrix());
    device.SetWorldMatrix(GetWorldMatrixStack().GetMatrix());
    device.SetProjectionMatrix(GetProjectionMatrixStack().GetMatrix());
}
// The real device converts the matrix to its clip space. Devices with OpenGL texture
// coordinates never flip; the others flip vertically when rendering into a texture.
void GL_GetGPUProjectionMatrix(const Matrix4x4f* projection, ManagedBool renderIntoTexture, Matrix4x4f* out)
{
    GfxDevice& device = GetRealGfxDevice();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    const bool openGLTextureCoords = renderer == kGfxRendererOpenGL || renderer == kGfxRendererOpenGLES20 ||
                                     renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    Matrix4x4f matrix = *projection;
    device.CalculateDeviceProjectionMatrix(matrix, openGLTextureCoords,
                                           !openGLTextureCoords && renderIntoTexture != 0);
    *out = matrix;
}
ManagedBool GL_get_wireframe()
{
    return GetGfxDevice().GetWireframe() ? 1 : 0;
}
void GL_set_wireframe(ManagedBool wireframe)
{
    FlushHeldDraws();
    GetGfxDevice().SetWireframe(wireframe != 0);
}
ManagedBool GL_get_sRGBWrite()
{
    return GetGfxDevice().GetSRGBWrite() ? 1 : 0;
}
void GL_set_sRGBWrite(ManagedBool enable)
{
    FlushHeldDraws();
    GetGfxDevice().SetSRGBWrite(enable != 0);
}
ManagedBool GL_get_invertCulling()
{
    return GetGfxDevice().GetUserBackfaceMode() ? 1 : 0;
}
void GL_set_invertCulling(ManagedBool invert)
{
    FlushHeldDraws();
    GetGfxDevice().SetUserBackfaceMode(invert != 0);
}
// Colour adds 1, depth adds depth and stencil (6).
void GL_Internal_Clear(ManagedBool clearDepth, ManagedBool clearColor, const ColorRGBAf* color, float depth)
{
    FlushHeldDraws();
    uint32_t flags = 0;
    if (clearColor != 0)
        flags |= 1;
    if (clearDepth != 0)
        flags |= 6;
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    ClearRenderTargetInViewport(flags, *color, depth, 0, context);
}
// The camera's sky (its Skybox component's material, else the scene's) over the current
// target, after clearing depth and stencil when asked.
void GL_ClearWithSkybox(ManagedBool clearDepth, MonoObject* camera)
{
    FlushHeldDraws();
    const Camera* native = ScriptingObjectOf<Camera>(camera);
    if (native == nullptr)
        return;
    Zelva::Material* material = native->GetSkyboxMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    native->GetSkyboxProjectionMatrix(native->GetNear(), projection);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(native->GetWorldToCameraMatrix());
    if (clearDepth != 0)
    {
        ShaderLab::ShaderPassContext context;
        context.properties = ShaderLab::GetGlobalPropertySheet();
        ClearRenderTargetInViewport(6, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, context);
    }
    DrawSkybox(material, *native);
}
// The device's state cache is reset; the three matrices survive it.
void GL_InvalidateState()
{
    FlushHeldDraws();
    GL_PushMatrix();
    GetGfxDevice().InvalidateState();
    GL_PopMatrix();
}
void GL_IssuePluginEvent(int32_t eventID)
{
    FlushHeldDraws();
    GetGfxDevice().IssuePluginEvent(eventID);
}
void GL_IssuePluginEventInternal(void* callback, int32_t eventID)
{
    FlushHeldDraws();
    GetGfxDevice().IssuePluginEventCallback(reinterpret_cast<GfxPluginRenderEventFunc>(callback), eventID);
}
void GL_RenderTargetBarrier()
{
    FlushHeldDraws();
    GetGfxDevice().RenderTargetBarrier();
}
void Graphics_ClearRandomWriteTargets()
{
    FlushHeldDraws();
    GetGfxDevice().ClearRandomWriteTargets();
}

// RenderBufferHelper: a buffer's surface is used only while it is a surface of the render
// texture its ID names (the back buffer's for ID 0), so a stale pointer is never followed.
RenderSurfaceBase* CheckedRenderBufferSurface(const ManagedRenderBuffer* buffer)
{
    RenderSurfaceBase* surface = buffer->surface;
    if (surface == nullptr)
        return nullptr;
    if (buffer->renderTextureInstanceID == 0)
    {
        GfxDevice& device = GetGfxDevice();
        return surface == device.GetBackBufferColorSurface().object ||
                       surface == device.GetBackBufferDepthSurface().object
                   ? surface
                   : nullptr;
    }
    RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(buffer->renderTextureInstanceID);
    if (texture == nullptr)
        return nullptr;
    return surface == texture->GetColorSurfaceHandle().object ||
                   surface == texture->GetDepthSurfaceHandle().object
               ? surface
               : nullptr;
}
// One pending action byte of the buffer's surface: 0 without a checked surface.
int32_t RenderBufferAction(const ManagedRenderBuffer* buffer, uint8_t RenderSurfaceBase::*action)
{
    const RenderSurfaceBase* surface = CheckedRenderBufferSurface(buffer);
    return surface != nullptr ? surface->*action : 0;
}
void SetRenderBufferAction(const ManagedRenderBuffer* buffer, uint8_t RenderSurfaceBase::*action,
                           int32_t value)
{
    if (RenderSurfaceBase* surface = CheckedRenderBufferSurface(buffer))
        surface->*action = static_cast<uint8_t>(value);
}
int32_t RenderBufferHelper_GetLoadAction(const ManagedRenderBuffer* buffer)
{
    return RenderBufferAction(buffer, &RenderSurfaceBase::loadAction);
}
void RenderBufferHelper_SetLoadAction(const ManagedRenderBuffer* buffer, int32_t action)
{
    SetRenderBufferAction(buffer, &RenderSurfaceBase::loadAction, action);
}
int32_t RenderBufferHelper_GetStoreAction(const ManagedRenderBuffer* buffer)
{
    return RenderBufferAction(buffer, &RenderSurfaceBase::storeAction);
}
void RenderBufferHelper_SetStoreAction(const ManagedRenderBuffer* buffer, int32_t action)
{
    SetRenderBufferAction(buffer, &RenderSurfaceBase::storeAction, action);
}

#define GRAPHICS(name) "ZelvaEngine.Graphics::" name
#define GL(name) "ZelvaEngine.GL::" name
#define GRAPHICS_BINDINGS(X)                                                                                 \
    X(GRAPHICS("Internal_DrawMeshTR"), Graphics_Internal_DrawMeshTR)                                         \
    X(GRAPHICS("Internal_DrawMeshMatrix"), Graphics_Internal_DrawMeshMatrix)                                 \
    X(GRAPHICS("INTERNAL_CALL_Internal_DrawMeshNow1"), Graphics_DrawMeshNow1)                                \
    X(GRAPHICS("INTERNAL_CALL_Internal_DrawMeshNow2"), Graphics_DrawMeshNow2)                                \
    X(GRAPHICS("DrawProcedural"), Graphics_DrawProcedural)                                                   \
    X(GRAPHICS("DrawProceduralIndirect"), Graphics_DrawProceduralIndirect)                                   \
    X(GRAPHICS("DrawTexture"), Graphics_DrawTexture)                                                         \
    X(GRAPHICS("ExecuteCommandBuffer"), Graphics_ExecuteCommandBuffer)                                       \
    X(GRAPHICS("Blit"), Graphics_Blit)                                                                       \
    X(GRAPHICS("Internal_BlitMaterial"), Graphics_Internal_BlitMaterial)                                     \
    X(GRAPHICS("Internal_BlitMultiTap"), Graphics_Internal_BlitMultiTap)                                     \
    X(GRAPHICS("Internal_SetNullRT"), Graphics_Internal_SetNullRT)                                           \
    X(GRAPHICS("Internal_SetRTFullSetup"), Graphics_Internal_SetRTFullSetup)                                 \
    X(GRAPHICS("Internal_SetRTSimple"), Graphics_Internal_SetRTSimple)                                       \
    X(GRAPHICS("Internal_SetMRTFullSetup"), Graphics_Internal_SetMRTFullSetup)                               \
    X(GRAPHICS("Internal_SetMRTSimple"), Graphics_Internal_SetMRTSimple)                                     \
    X(GRAPHICS("GetActiveColorBuffer"), Graphics_GetActiveColorBuffer)                                       \
    X(GRAPHICS("GetActiveDepthBuffer"), Graphics_GetActiveDepthBuffer)                                       \
    X(GRAPHICS("ClearRandomWriteTargets"), Graphics_ClearRandomWriteTargets)                                 \
    X(GRAPHICS("Internal_SetRandomWriteTargetRT"), Graphics_Internal_SetRandomWriteTargetRT)                 \
    X(GRAPHICS("Internal_SetRandomWriteTargetBuffer"), Graphics_Internal_SetRandomWriteTargetBuffer)         \
    X(GRAPHICS("SetupVertexLights"), Graphics_SetupVertexLights)
#define RENDER_BUFFER_HELPER(name) "ZelvaEngine.RenderBufferHelper::" name
#define RENDER_BUFFER_HELPER_BINDINGS(X)                                                                     \
    X(RENDER_BUFFER_HELPER("GetLoadAction"), RenderBufferHelper_GetLoadAction)                               \
    X(RENDER_BUFFER_HELPER("SetLoadAction"), RenderBufferHelper_SetLoadAction)                               \
    X(RENDER_BUFFER_HELPER("GetStoreAction"), RenderBufferHelper_GetStoreAction)                             \
    X(RENDER_BUFFER_HELPER("SetStoreAction"), RenderBufferHelper_SetStoreAction)
#define GL_BINDINGS(X)                                                                                       \
    X(GL("Vertex3"), GL_Vertex3)                                                                             \
    X(GL("INTERNAL_CALL_Vertex"), GL_Vertex)                                                                 \
    X(GL("INTERNAL_CALL_Color"), GL_Color)                                                                   \
    X(GL("INTERNAL_CALL_TexCoord"), GL_TexCoord)                                                             \
    X(GL("TexCoord2"), GL_TexCoord2)                                                                         \
    X(GL("TexCoord3"), GL_TexCoord3)                                                                         \
    X(GL("MultiTexCoord2"), GL_MultiTexCoord2)                                                               \
    X(GL("MultiTexCoord3"), GL_MultiTexCoord3)                                                               \
    X(GL("INTERNAL_CALL_MultiTexCoord"), GL_MultiTexCoord)                                                   \
    X(GL("Begin"), GL_Begin)                                                                                 \
    X(GL("End"), GL_End)                                                                                     \
    X(GL("LoadOrtho"), GL_LoadOrtho)                                                                         \
    X(GL("LoadPixelMatrix"), GL_LoadPixelMatrix)                                                             \
    X(GL("LoadPixelMatrixArgs"), GL_LoadPixelMatrixArgs)                                                     \
    X(GL("INTERNAL_CALL_Viewport"), GL_Viewport)                                                             \
    X(GL("INTERNAL_CALL_LoadProjectionMatrix"), GL_LoadProjectionMatrix)                                     \
    X(GL("LoadIdentity"), GL_LoadIdentity)                                                                   \
    X(GL("INTERNAL_get_modelview"), GL_INTERNAL_get_modelview)                                               \
    X(GL("INTERNAL_set_modelview"), GL_INTERNAL_set_modelview)                                               \
    X(GL("INTERNAL_CALL_MultMatrix"), GL_MultMatrix)                                                         \
    X(GL("PushMatrix"), GL_PushMatrix)                                                                       \
    X(GL("PopMatrix"), GL_PopMatrix)                                                                         \
    X(GL("INTERNAL_CALL_GetGPUProjectionMatrix"), GL_GetGPUProjectionMatrix)                                 \
    X(GL("get_wireframe"), GL_get_wireframe)                                                                 \
    X(GL("set_wireframe"), GL_set_wireframe)                                                                 \
    X(GL("get_sRGBWrite"), GL_get_sRGBWrite)                                                                 \
    X(GL("set_sRGBWrite"), GL_set_sRGBWrite)                                                                 \
    X(GL("get_invertCulling"), GL_get_invertCulling)                                                         \
    X(GL("set_invertCulling"), GL_set_invertCulling)                                                         \
    X(GL("SetRevertBackfacing"), GL_set_invertCulling)                                                       \
    X(GL("INTERNAL_CALL_Internal_Clear"), GL_Internal_Clear)                                                 \
    X(GL("ClearWithSkybox"), GL_ClearWithSkybox)                                                             \
    X(GL("InvalidateState"), GL_InvalidateState)                                                             \
    X(GL("IssuePluginEvent"), GL_IssuePluginEvent)                                                           \
    X(GL("IssuePluginEventInternal"), GL_IssuePluginEventInternal)                                           \
    X(GL("RenderTargetBarrier"), GL_RenderTargetBarrier)

ZELVA_DEFINE_BINDING_TABLE(kGraphicsBindings, GRAPHICS_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kGLBindings, GL_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kRenderBufferHelperBindings, RENDER_BUFFER_HELPER_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGraphicsBindingTable, kGraphicsBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGLBindingTable, kGLBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetRenderBufferHelperBindingTable, kRenderBufferHelperBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddGraphicsBindingTables,
                                 {kCoreTableGraphics, kGraphicsPlaceGraphics, &GetGraphicsBindingTable},
                                 {kCoreTableGraphics, kGraphicsPlaceGL, &GetGLBindingTable},
                                 {kCoreTableGraphics, kGraphicsPlaceRenderBufferHelper,
                                  &GetRenderBufferHelperBindingTable})
