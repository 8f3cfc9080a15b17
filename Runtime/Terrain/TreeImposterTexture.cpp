/*
 * Lays out and renders the strip of tree pictures that far trees are drawn with. The constructor
 * sizes the texture and each prototype's slice from the aspect ratios, then makes a disabled
 * orthographic camera that targets it. UpdateImposters compares the viewing camera's pitch and yaw
 * with those of the last render; after a large enough turn, or without created surfaces, it
 * rotates the hidden camera, clears the texture once and draws the prototypes in turn, changing
 * only position and framing between them. The stored pitch also feeds the billboard factors, so
 * those belong after the update.
 */
#include "Runtime/Terrain/TreeImposterTexture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Navigation/NavMeshMath.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
const int kImposterHideFlags = 61;
const float kRadToDeg = 57.2957763671875f;
// 0.1 degree: smaller turns keep the pictures.
const float kRerenderAngle = 0.0017453292f;

// Returns null when the object cannot be allocated. The settings go in between Reset and
// AwakeFromLoad, so the texture wakes with its final size and formats. The caller owns the result.
RenderTexture* CreateImposterRenderTexture(int width, int height, bool mipMaps)
{
    auto* texture = static_cast<RenderTexture*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kImposterHideFlags);
    texture->SetName("Tree Imposter Texture");
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(kRTFormatARGB32);
    texture->SetDepthFormat(kDepthFormat16);
    texture->SetMipMap(mipMaps);
    texture->SetMipMapBias(-1.0f);
    texture->SetSRGBReadWrite(false);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}

ShaderLab::ShaderPassContext SharedContext()
{
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    return context;
}

// Caps the width share at 1: a tree twice as wide as it is high gets a square slice. Layout and
// camera both use this cap, so the picture's shape matches its slice.
float AspectOf(float aspectRatio)
{
    return aspectRatio < 1.0f ? aspectRatio : 1.0f;
}
} // namespace

int TreeImposterTexture::ComputeLayout(const std::vector<float>& aspectRatios, std::vector<Rectf>& areas)
{
    // Each prototype asks for its picture width plus one texel. Two trees of aspect 0.5 give 2 x
    // (128 + 1) = 258.
    float sum = 0.0f;
    for (float aspect : aspectRatios)
        sum += AspectOf(aspect) * float(kTextureHeight) + 1.0f;
    const int64_t e = int64_t(sum + 0.5f);
    int64_t g = 1;
    while (g < e)
        g *= 2;
    // Takes the nearer of the two powers of two around the sum, the larger on a tie. 258 gets 256;
    // 771, from three square slices, is 259 above 512 but 253 below 1024 and gets 1024.
    const int64_t h = g / 2;
    int64_t width = e - h < g - e ? h : g;
    // No prototypes sum to nothing: keep a texture of one texel column.
    width = std::clamp<int64_t>(width, 1, kMaxTextureWidth);

    areas.clear();
    areas.reserve(aspectRatios.size());
    const float texel = 1.0f / float(width);
    float x = 0.0f;
    for (float aspect : aspectRatios)
    {
        // Shares are fractions of the sum, not of the width, so they fit in 0..1 even when the
        // width was rounded down or clamped. For the two trees above, a is 128 / 258 = 0.496, and
        // a texel of 1/256 off either side leaves 0.488.
        const float a = float(kTextureHeight) * AspectOf(aspect) / sum;
        areas.emplace_back(x + texel, 0.0f, a - 2.0f * texel, 1.0f);
        x += a;
    }
    return int(width);
}

void TreeImposterTexture::ComputeBillboardFactors(float pitch, float& angleFactor, float& offsetFactor)
{
    // A pitch of 350 degrees becomes -10: a small tilt, not nearly a full turn.
    float a = pitch * 0.5f / 3.1415927f * 360.0f;
    if (a > 90.0f)
        a -= 360.0f;
    // 0 for a level view, 0.5 at 60 degrees, 1 at 90.
    angleFactor = 1.0f - std::cos(a / 360.0f * 2.0f * 3.1415927f);
    float b = 0.0f;
    // Smooth step over 40..90 degrees: at 65, c and b are both 0.5. At 45, b is only 0.028, so the
    // floor of 0.1 takes over.
    if (std::fabs(a) >= 40.0f)
    {
        const float c = std::clamp((std::fabs(a) - 40.0f) / 50.0f, 0.0f, 1.0f);
        b = 3.0f * c * c - 2.0f * c * c * c;
    }
    offsetFactor = b > 0.1f ? b : 0.1f;
}

// The infinite angles mark that nothing has been rendered yet. IsSupported reports only that
// render textures were enabled here; the texture or the camera can still be null.
TreeImposterTexture::TreeImposterTexture(TreeDatabase& database)
    : m_Database(&database), m_LastPitch(std::numeric_limits<float>::infinity()),
      m_LastYaw(std::numeric_limits<float>::infinity())
{
    m_CameraMatrix.SetIdentity();
    if (!RenderTexture::IsEnabled())
        return;
    m_Supported = true;

    std::vector<float> aspects;
    for (const TreeDatabase::Prototype& prototype : database.GetPrototypes())
        aspects.push_back(prototype.treeAspectRatio);
    const int width = ComputeLayout(aspects, m_Areas);
    m_Texture = CreateImposterRenderTexture(width, kTextureHeight, true);

    Zelva::GameObject& owner = CreateGameObjectWithHideFlags("Imposter Camera", true, kImposterHideFlags,
                                                             "Transform", "Camera", nullptr);
    m_CameraObjectID = owner.GetInstanceID();
    Camera* camera = owner.QueryComponent<Camera>();
    if (camera == nullptr || owner.QueryComponentTransform() == nullptr)
    {
        ErrorString("The tree imposter camera could not be made; far trees have no pictures.");
        return;
    }
    m_Camera = camera;
    m_Camera->SetTargetTexture(
        RenderTextureRef::FromInstanceID(m_Texture != nullptr ? m_Texture->GetInstanceID() : 0));
    m_Camera->SetClearFlags(2);
    m_Camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    m_Camera->SetOrthographic(true);
    // The trees are drawn directly by RenderPrototype and the camera is driven by hand, so it
    // neither selects layers nor stays enabled.
    m_Camera->SetCullingMask(0);
    m_Camera->SetEnabled(false);
}

TreeImposterTexture::~TreeImposterTexture()
{
    // A scene unload may have destroyed the camera's object already.
    if (Object* owner = Object::IDToPointer(m_CameraObjectID))
        Zelva::DestroyObjectHighLevel(owner);
    if (m_Texture != nullptr)
        Object::DestroySingleObject(m_Texture);
}

void TreeImposterTexture::GetBillboardFactors(float& angleFactor, float& offsetFactor) const
{
    ComputeBillboardFactors(m_LastPitch, angleFactor, offsetFactor);
}

void TreeImposterTexture::UpdateImposters(const Camera& camera)
{
    if (m_Camera == nullptr || m_Texture == nullptr)
        return;
    const Transform* view = camera.GetGameObject().QueryComponentTransform();
    if (view == nullptr)
        return;
    // Roll is not compared, so a camera that only rolls keeps the pictures.
    const Vector3f euler = QuaternionToEuler(view->GetRotation());
    const float pitch = euler.x, yaw = euler.y;
    const bool turned = std::isinf(m_LastPitch) ||
                        std::fabs(DeltaAngleRad(m_LastPitch, pitch)) >= kRerenderAngle ||
                        std::fabs(DeltaAngleRad(m_LastYaw, yaw)) >= kRerenderAngle;
    if (m_Texture->IsCreated() && !turned)
        return;

    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    // Stored only when a render follows, so slow turns add up: steps of 0.02 degrees cause a
    // render about every fifth step.
    m_LastPitch = pitch;
    m_LastYaw = yaw;
    Transform* transform = m_Camera->GetGameObject().QueryComponentTransform();
    transform->SetLocalEulerAngles(Vector3f(pitch * kRadToDeg, yaw * kRadToDeg, 0.0f));
    m_CameraMatrix = m_Camera->GetCameraToWorldMatrix();

    RenderManager& manager = GetRenderManager();
    Camera* previous = manager.GetCurrentCamera();
    ShaderLab::ShaderPassContext context = SharedContext();
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // RenderPrototype leaves the flags at 4, so they are put back before the one clear that covers
    // the whole texture.
    m_Camera->SetClearFlags(2);
    manager.SetCurrentCamera(m_Camera);
    m_Camera->SetupRender(context, kRenderFlagSetRenderTarget);
    m_Camera->ClearNoSkybox(false);
    // The ambient reaches the imposters' passes the one way it reaches a camera's render:
    // from the camera's record.
    m_Camera->BuildRenderRecord();
    SetupRecordAmbient(m_Camera->GetRenderLoop().record);
    // The areas date from construction while the prototype list may have changed since, so the
    // loop stops at the shorter of the two.
    for (size_t i = 0; i < m_Areas.size() && i < m_Database->GetPrototypes().size(); ++i)
        RenderPrototype(int(i), m_Areas[i]);
    if (previous != nullptr)
        previous->StandaloneSetup(context);
    else
        manager.SetCurrentCamera(nullptr);
}

void TreeImposterTexture::RenderPrototype(int index, const Rectf& area)
{
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(index)];
    Mesh* mesh = prototype.mesh;
    if (prototype.imposterMaterials.empty() || mesh == nullptr)
        return;
    Transform* transform = m_Camera->GetGameObject().QueryComponentTransform();
    // Aims at the middle of the visible part: height 10 with 8 visible gives y = 6. A width of 4
    // then puts the camera 24 units back along its view axis.
    const Vector3f centre(0.0f, prototype.treeHeight - prototype.treeVisibleHeight * 0.5f, 0.0f);
    const Vector3f back = transform->TransformDirection(
        Vector3f(0.0f, 0.0f, -2.0f * (prototype.treeWidth + prototype.treeVisibleHeight)));
    transform->SetPosition(centre + back);

    m_Camera->SetClearFlags(4);
    m_Camera->SetNormalizedViewportRect(area);
    m_Camera->SetAspect(AspectOf(prototype.treeAspectRatio));
    // Half the larger side. Width 8 and visible height 4 cap the aspect at 1, so a half height of
    // 4 also gives a half width of 4 and the sides are not cut off.
    m_Camera->SetOrthographicSize(std::max(prototype.treeWidth, prototype.treeVisibleHeight) * 0.5f);
    ShaderLab::ShaderPassContext context = SharedContext();
    m_Camera->SetupRender(context, kRenderFlagSetRenderTarget);
    // The material's index is also passed to the draw, so a null entry is skipped without shifting
    // the others.
    for (size_t k = 0; k < prototype.imposterMaterials.size(); ++k)
    {
        Zelva::Material* material = prototype.imposterMaterials[k];
        if (material == nullptr)
            continue;
        // Every pass of the active sub-shader is drawn; the pass set-up refuses one the device
        // cannot draw.
        const int passes = material->GetPassCount();
        for (int p = 0; p < passes; ++p)
            if (const ChannelAssigns* channels =
                    material->SetPassSlow(p, context, GetGlobalPassKeywords(), 0, true))
                DrawUtil::DrawMesh(*channels, *mesh, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(),
                                   int(k));
    }
}
