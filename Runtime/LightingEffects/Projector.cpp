/*
 * Draws a projector's material over the renderers inside its frustum. While registered, the
 * projector has a hook in the render manager at a queue taken from its material; RenderAtQueue
 * then builds the matrices, picks receivers from the camera's culling results and draws each one
 * again with the projector's passes. CheckConsistency keeps the clip planes and extents usable for
 * the divisions in ComputeRenderData, so it must run before rendering with changed values.
 */
#include "Runtime/LightingEffects/Projector.h"

#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabObjects.h"

#include <cmath>

namespace
{
// The built-in matrix slots named "_Projector", "_ProjectorDistance" and "_ProjectorClip".
const int kShaderMatProjector = 10;
const int kShaderMatProjectorDistance = 11;
const int kShaderMatProjectorClip = 12;
// Used when there is no material or its queue is kGeometryQueue, so that the projector runs after
// the geometry it is drawn on.
const int kDefaultProjectorQueue = 2501;
const int kGeometryQueue = 2000;
const float kMinimumExtent = 0.00000001f;

void RegisterProjectorOnly()
{
    Projector::RegisterClass();
}

// Values closer to 0 than the minimum become the minimum with their sign (+ for 0).
float AwayFromZero(float value)
{
    // For example, -0.000000001 becomes -0.00000001, and 0 becomes +0.00000001. The sign is kept
    // so that a mirrored extent stays mirrored.
    if (std::fabs(value) < kMinimumExtent)
        return value < 0.0f ? -kMinimumExtent : kMinimumExtent;
    return value;
}

// Identity with its first row (0, 0, 1, 0): the first row yields the local depth.
Matrix4x4f DepthRowMatrix()
{
    Matrix4x4f m;
    m.SetIdentity();
    // A local point (2, 3, 5) comes out as (5, 3, 5), so a shader can read the depth from the
    // first component.
    m.Get(0, 0) = 0.0f;
    m.Get(0, 2) = 1.0f;
    return m;
}

bool ShaderIgnoresProjectors(Zelva::Material* material)
{
    if (material == nullptr)
        return false;
    Shader* shader = static_cast<Shader*>(material->GetShader());
    ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    // A missing material, shader or parsed shader counts as "does not ignore", so such a receiver
    // is still drawn.
    return parsed != nullptr && parsed->GetIgnoreProjector();
}
} // namespace

// The callback object refers back to this projector, and its address identifies the hook in the
// render manager, so the hook must be gone before the projector is.
Projector::Projector(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_Callback(*this) {}

// A projector destroyed while registered leaves the render manager's callbacks.
// The render manager belongs to the main thread: the hook was taken out in MainThreadCleanup.
Projector::~Projector() = default;

void Projector::MainThreadCleanup()
{
    // The manager may already be destroyed at shutdown, hence the check before it is fetched.
    if (RenderManagerExists())
        GetRenderManager().RemoveRenderQueueHook(&m_Callback);
    Behaviour::MainThreadCleanup();
}

void Projector::Reset()
{
    Behaviour::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers.m_Bits = 0;
}

void Projector::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Repairs the loaded values first, so that whatever the base class sets off sees usable ones.
    CheckConsistency();
    Behaviour::AwakeFromLoad(mode);
}

void Projector::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Orthographic)
    {
        const float range = m_FarClipPlane - m_NearClipPlane;
        // An orthographic range may be negative or reversed, but not near zero, because the clip
        // matrix divides by it. Near 5 and far 5.004 give far 5.01; near 5 and far 4.996 give far
        // 4.99.
        if (std::fabs(range) < 0.01f)
            m_FarClipPlane = m_NearClipPlane + (range < 0.0f ? -0.01f : 0.01f);
    }
    else
    {
        // A perspective near plane must be positive. It is fixed before the far plane, which is
        // measured from it: near -1 and far 0 become 0.01 and 0.02.
        if (m_NearClipPlane < 0.01f)
            m_NearClipPlane = 0.01f;
        if (m_NearClipPlane + 0.01f > m_FarClipPlane)
            m_FarClipPlane = m_NearClipPlane + 0.01f;
    }
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

template <class TransferFunction> void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", 0x800);
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", 0x800);
    transfer.Transfer(m_FieldOfView, "m_FieldOfView", 0x800);
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material", 0x800);
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Projector)

void Projector::InitializeClass()
{
    // Data saved under the older spellings of these two fields still loads into the current ones.
    RegisterAllowNameConversion(Projector::GetClassStringStatic(), "m_IsOrthoGraphic", "m_Orthographic");
    RegisterAllowNameConversion(Projector::GetClassStringStatic(), "m_OrthoGraphicSize",
                                "m_OrthographicSize");
}

int Projector::GetCallbackQueue()
{
    Zelva::Material* material = m_Material;
    if (material == nullptr)
        return kDefaultProjectorQueue;
    const int queue = material->GetActualRenderQueue();
    // Queue 2000 becomes 2501, while any other queue, such as 3000, is kept.
    return queue == kGeometryQueue ? kDefaultProjectorQueue : queue;
}

void Projector::AddToManager()
{
    RenderManager& manager = GetRenderManager();
    // Removing first prevents a double entry and lets a repeated call move the hook to the
    // material's current queue.
    manager.RemoveRenderQueueHook(&m_Callback);
    manager.AddRenderQueueHook(&m_Callback, GetCallbackQueue());
}

void Projector::RemoveFromManager()
{
    if (RenderManagerExists())
        GetRenderManager().RemoveRenderQueueHook(&m_Callback);
}

void Projector::ComputeRenderData(const Matrix4x4f& worldToLocal, ProjectorRenderData& data) const
{
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        const float s = m_OrthographicSize;
        const float a = m_AspectRatio;
        // The size is half the height: size 10 with aspect 2 spans -20 to 20 across and -10 to 10
        // up.
        projection.SetOrtho(-a * s, a * s, -s, s, m_NearClipPlane, m_FarClipPlane);
    }
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);

    // Each step multiplies on the right, so a point meets them in reverse: world to local,
    // halving, depth flip, projection, then the shift by 0.5. The result covers 0 to 1 across the
    // projection. With orthographic size 10 and aspect 1, local x = 10 is halved to 5, projects to
    // 0.5 and ends at 1; x = -10 ends at 0.
    data.projectorMatrix.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    data.projectorMatrix *= projection;
    data.projectorMatrix.Scale(Vector3f(1.0f, 1.0f, -1.0f));
    data.projectorMatrix.Scale(Vector3f(0.5f, 0.5f, 1.0f));
    data.projectorMatrix *= worldToLocal;

    // Depth as a fraction of the far plane: with far 100, a local depth of 50 gives 0.5.
    const float invFar = 1.0f / m_FarClipPlane;
    data.distanceMatrix = DepthRowMatrix();
    data.distanceMatrix.Scale(Vector3f(invFar, invFar, invFar));
    data.distanceMatrix *= worldToLocal;

    // Depth as a fraction of the clip range, 0 at near and 1 at far. With near 10 and far 110,
    // depth 60 gives (60 - 10) / 100 = 0.5.
    const float invRange = 1.0f / (m_FarClipPlane - m_NearClipPlane);
    data.clipMatrix = DepthRowMatrix();
    data.clipMatrix.Scale(Vector3f(invRange, invRange, invRange));
    data.clipMatrix.Translate(Vector3f(-m_NearClipPlane, -m_NearClipPlane, -m_NearClipPlane));
    data.clipMatrix *= worldToLocal;

    // Leaves out the halving and shift of the projector matrix, since frustum planes are taken
    // from the plain projection.
    data.viewProjectionMatrix = projection;
    data.viewProjectionMatrix.Scale(Vector3f(1.0f, 1.0f, -1.0f));
    data.viewProjectionMatrix *= worldToLocal;
}

void Projector::RenderAtQueue(const CullResults& cullResults, ShaderLab::ShaderPassContext& context)
{
    Zelva::Material* material = m_Material;
    // Draws nothing while the camera renders with a replacement shader.
    if (material == nullptr || cullResults.replacementShader != nullptr || !IsGfxDevice())
        return;
    Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    // A projector on a layer the camera does not show projects nothing either.
    if (camera == nullptr || gameObject == nullptr ||
        (camera->GetCullingMask() & gameObject->GetLayerMask()) == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    // Copies, because drawing each receiver sets its own object matrix; both are put back at the
    // end.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();

    ProjectorRenderData data;
    Transform* transform = gameObject->QueryComponentTransform();
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    // Leaves scale out, so scaling the game object does not stretch the projection.
    if (transform != nullptr)
        worldToLocal = transform->GetWorldToLocalMatrixNoScale();
    ComputeRenderData(worldToLocal, data);
    data.material = material;
    data.subShaderIndex = 0;
    Shader* shader = static_cast<Shader*>(material->GetShader());
    ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    // Only sub-shader 0 is used. Without one the pass count is 0, and DrawReceiver then draws
    // nothing.
    data.passCount = parsed != nullptr && parsed->GetSubShaderCount() > 0
                         ? static_cast<int>(parsed->GetSubShader(0).GetPassCount())
                         : 0;

    Plane planes[6];
    // The matrix starts from world space, so the planes do too and can be tested against world
    // bounds.
    ExtractProjectionPlanes(data.viewProjectionMatrix, planes);
    // These records come from the camera's own culling, so a renderer that it dropped receives no
    // projection.
    for (const VisibleRendererRecord& record : cullResults.visibleRecords)
    {
        BaseRenderer* renderer = record.renderer;
        if (renderer == nullptr || (m_IgnoreLayers.m_Bits & renderer->GetLayerMask()) != 0)
            continue;
        if (IntersectAABBFrustumFull(record.transformInfo.worldAABB, planes))
            DrawReceiver(*renderer, data, context);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void Projector::DrawReceiver(BaseRenderer& renderer, const ProjectorRenderData& data,
                             ShaderLab::ShaderPassContext& context)
{
    const TransformInfo& info = renderer.GetTransformInfo();
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    Matrix4x4f m = data.projectorMatrix;
    // Adds the receiver's object-to-world step, so shaders can apply the three matrices to
    // object-space vertices. They differ per receiver and are set before its passes.
    m *= info.worldMatrix;
    params.SetMatrixParam(kShaderMatProjector, m);
    m = data.distanceMatrix;
    m *= info.worldMatrix;
    params.SetMatrixParam(kShaderMatProjectorDistance, m);
    m = data.clipMatrix;
    m *= info.worldMatrix;
    params.SetMatrixParam(kShaderMatProjectorClip, m);
    SetupObjectMatrix(info.worldMatrix, static_cast<int>(info.transformType));

    for (int pass = 0; pass < data.passCount; ++pass)
    {
        const ChannelAssigns* channels =
            data.material->SetPassSlow(pass, context, ShaderKeywordSet(), data.subShaderIndex, true);
        // No channels means the pass could not be set up for drawing, so it is skipped and the
        // next one tried.
        if (channels == nullptr)
            continue;
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        {
            Zelva::Material* receiverMaterial =
                PPtr<Zelva::Material>::FromInstanceID(renderer.GetMaterial(i).GetInstanceID());
            // The receiver's material is asked only whether it ignores projectors; the draw uses
            // the state of the projector's pass.
            if (ShaderIgnoresProjectors(receiverMaterial))
                continue;
            // Material slot i is translated to the subset it covers, as the two numbers may
            // differ.
            renderer.Render(renderer.GetSubsetIndex(i), *channels);
        }
    }
}

void RegisterProjectorClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    // Passes InitializeClass along as well, which registers the old field names.
    RegisterInitializeClassCallback(Projector::GetClassIDStatic(), &RegisterProjectorOnly,
                                    &Projector::InitializeClass, nullptr, nullptr);
}
