// Internal calls of ZelvaEngine.GL and of the mesh-drawing part of ZelvaEngine.Graphics:
// immediate-mode primitives, the device matrices and their push/pop stacks, device state,
// clears and plug-in events; meshes queued for the cameras or drawn at once with the pass
// state of the last Material.SetPass.

#include "Runtime/Camera/GfxDeviceMatrices.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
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
#include "Runtime/WindowsPlayer/ScriptBindings/ScriptApiBindings.h"

#include <cstdint>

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
void GL_Begin(int32_t mode)
{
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
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, GetGfxDevice());
}
void GL_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    LoadPixelMatrix(Rectf(left, bottom, right - left, top - bottom), GetGfxDevice(), true, false);
}
void GL_Viewport(const Rectf* rect)
{
    SetViewportFromRect(*rect, GetGfxDevice());
}
void GL_LoadProjectionMatrix(const Matrix4x4f* matrix)
{
    GetGfxDevice().SetProjectionMatrix(*matrix);
}
void GL_LoadIdentity()
{
    GetGfxDevice().SetViewMatrix(Matrix4x4f::identity);
}
void GL_INTERNAL_get_modelview(Matrix4x4f* out)
{
    *out = GetGfxDevice().GetWorldViewMatrix();
}
void GL_INTERNAL_set_modelview(const Matrix4x4f* matrix)
{
    GetGfxDevice().SetViewMatrix(*matrix);
}
// Replaces the world matrix; it does not multiply.
void GL_MultMatrix(const Matrix4x4f* matrix)
{
    GetGfxDevice().SetWorldMatrix(*matrix);
}
void GL_PushMatrix()
{
    GfxDevice& device = GetGfxDevice();
    GetViewMatrixStack().Push(device.GetViewMatrix());
    GetWorldMatrixStack().Push(device.GetWorldMatrix());
    GetProjectionMatrixStack().Push(device.GetProjectionMatrix());
}
void GL_PopMatrix()
{
    GetWorldMatrixStack().Pop();
    GetViewMatrixStack().Pop();
    GetProjectionMatrixStack().Pop();
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(GetViewMatrixStack().GetMatrix());
    device.SetWorldMatrix(GetWorldMatrixStack().GetMatrix());
    device.SetProjectionMatrix(GetProjectionMatrixStack().GetMatrix());
}
ManagedBool GL_get_wireframe()
{
    return GetGfxDevice().GetWireframe() ? 1 : 0;
}
void GL_set_wireframe(ManagedBool wireframe)
{
    GetGfxDevice().SetWireframe(wireframe != 0);
}
ManagedBool GL_get_sRGBWrite()
{
    return GetGfxDevice().GetSRGBWrite() ? 1 : 0;
}
void GL_set_sRGBWrite(ManagedBool enable)
{
    GetGfxDevice().SetSRGBWrite(enable != 0);
}
ManagedBool GL_get_invertCulling()
{
    return GetGfxDevice().GetUserBackfaceMode() ? 1 : 0;
}
void GL_set_invertCulling(ManagedBool invert)
{
    GetGfxDevice().SetUserBackfaceMode(invert != 0);
}
// Colour adds 1, depth adds depth and stencil (6).
void GL_Internal_Clear(ManagedBool clearDepth, ManagedBool clearColor, const ColorRGBAf* color, float depth)
{
    uint32_t flags = 0;
    if (clearColor != 0)
        flags |= 1;
    if (clearDepth != 0)
        flags |= 6;
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    ClearRenderTargetInViewport(flags, *color, depth, 0, context);
}
// The device's state cache is reset; the three matrices survive it.
void GL_InvalidateState()
{
    GL_PushMatrix();
    GetGfxDevice().InvalidateState();
    GL_PopMatrix();
}
void GL_IssuePluginEvent(int32_t eventID)
{
    GetGfxDevice().IssuePluginEvent(eventID);
}
void GL_IssuePluginEventInternal(void* callback, int32_t eventID)
{
    GetGfxDevice().IssuePluginEventCallback(reinterpret_cast<GfxPluginRenderEventFunc>(callback), eventID);
}
void GL_RenderTargetBarrier()
{
    GetGfxDevice().RenderTargetBarrier();
}
void Graphics_ClearRandomWriteTargets()
{
    GetGfxDevice().ClearRandomWriteTargets();
}

#define GRAPHICS(name) "ZelvaEngine.Graphics::" name
#define GL(name) "ZelvaEngine.GL::" name
#define GRAPHICS_BINDINGS(X)                                                                                 \
    X(GRAPHICS("Internal_DrawMeshTR"), Graphics_Internal_DrawMeshTR)                                         \
    X(GRAPHICS("Internal_DrawMeshMatrix"), Graphics_Internal_DrawMeshMatrix)                                 \
    X(GRAPHICS("INTERNAL_CALL_Internal_DrawMeshNow1"), Graphics_DrawMeshNow1)                                \
    X(GRAPHICS("INTERNAL_CALL_Internal_DrawMeshNow2"), Graphics_DrawMeshNow2)                                \
    X(GRAPHICS("ClearRandomWriteTargets"), Graphics_ClearRandomWriteTargets)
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
    X(GL("LoadPixelMatrixArgs"), GL_LoadPixelMatrixArgs)                                                     \
    X(GL("INTERNAL_CALL_Viewport"), GL_Viewport)                                                             \
    X(GL("INTERNAL_CALL_LoadProjectionMatrix"), GL_LoadProjectionMatrix)                                     \
    X(GL("LoadIdentity"), GL_LoadIdentity)                                                                   \
    X(GL("INTERNAL_get_modelview"), GL_INTERNAL_get_modelview)                                               \
    X(GL("INTERNAL_set_modelview"), GL_INTERNAL_set_modelview)                                               \
    X(GL("INTERNAL_CALL_MultMatrix"), GL_MultMatrix)                                                         \
    X(GL("PushMatrix"), GL_PushMatrix)                                                                       \
    X(GL("PopMatrix"), GL_PopMatrix)                                                                         \
    X(GL("get_wireframe"), GL_get_wireframe)                                                                 \
    X(GL("set_wireframe"), GL_set_wireframe)                                                                 \
    X(GL("get_sRGBWrite"), GL_get_sRGBWrite)                                                                 \
    X(GL("set_sRGBWrite"), GL_set_sRGBWrite)                                                                 \
    X(GL("get_invertCulling"), GL_get_invertCulling)                                                         \
    X(GL("set_invertCulling"), GL_set_invertCulling)                                                         \
    X(GL("SetRevertBackfacing"), GL_set_invertCulling)                                                       \
    X(GL("INTERNAL_CALL_Internal_Clear"), GL_Internal_Clear)                                                 \
    X(GL("InvalidateState"), GL_InvalidateState)                                                             \
    X(GL("IssuePluginEvent"), GL_IssuePluginEvent)                                                           \
    X(GL("IssuePluginEventInternal"), GL_IssuePluginEventInternal)                                           \
    X(GL("RenderTargetBarrier"), GL_RenderTargetBarrier)

ZELVA_DEFINE_BINDING_TABLE(kGraphicsBindings, GRAPHICS_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kGLBindings, GL_BINDINGS)
} // namespace

const BindingTable& GetGraphicsBindingTable()
{
    return kGraphicsBindings;
}
const BindingTable& GetGLBindingTable()
{
    return kGLBindings;
}
