// What the lighting module asks of the camera layer, installed by the player: the real-time
// reflection probes' face and card renders with one hidden probe camera, their convolution and
// copy passes, and the skybox draw of the ambient probe.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStandaloneRender.h"
#include "Runtime/Rendering/CubemapConvolution.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/SkyboxAmbientProbe.h"
#include "Runtime/Objects/BaseClasses/DestroyObject.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <climits>
#include <string>

namespace
{
// The probe camera and its game object by instance ID: scene unloads and the last clean-up
// may destroy them before the hooks go.
int32_t s_ProbeCameraID = 0;
int32_t s_ProbeCameraObjectID = 0;

// The hidden camera every real-time probe renders with, made on first use and disabled, so
// only the probes make it render.
Camera* GetProbeCamera()
{
    if (Camera* camera = dynamic_zelva_object_cast<Camera>(Object::IDToPointer(s_ProbeCameraID)))
        return camera;
    Zelva::GameObject& owner =
        CreateGameObjectWithHideFlags("Reflection Probes Camera", true, 61, "Transform", "Camera", nullptr);
    Camera* camera = owner.QueryComponent<Camera>();
    if (camera == nullptr || owner.QueryComponentTransform() == nullptr)
    {
        Zelva::DestroyObjectHighLevelImpl(&owner, false);
        return nullptr;
    }
    camera->SetEnabled(false);
    s_ProbeCameraID = camera->GetInstanceID();
    s_ProbeCameraObjectID = owner.GetInstanceID();
    return camera;
}

// The probe's background, quantised to bytes as stored textures would hold it, opaque.
ColorRGBAf QuantisedBackground(const ReflectionProbe& probe)
{
    const ColorRGBAf& c = probe.GetBackgroundColor();
    return ColorRGBAf(NormalizedFloatToByte(c.r) / 255.0f, NormalizedFloatToByte(c.g) / 255.0f,
                      NormalizedFloatToByte(c.b) / 255.0f, 1.0f);
}

void ApplyProbeSettings(Camera& camera, const ReflectionProbe& probe, bool occlusionCulling)
{
    camera.SetNear(probe.GetNearClip());
    camera.SetFar(probe.GetFarClip());
    camera.SetClearFlags(static_cast<int>(probe.GetClearFlags()));
    camera.SetBackgroundColor(QuantisedBackground(probe));
    camera.SetCullingMask(probe.GetCullingMask());
    camera.SetUseOcclusionCulling(occlusionCulling);
}

void RenderCubeProbe(ReflectionProbe& probe, RenderTexture& cube, int faceMask, bool occlusionCulling)
{
    Camera* camera = GetProbeCamera();
    if (camera == nullptr)
        return;
    Transform* transform = camera->GetGameObjectPtr()->QueryComponentTransform();
    transform->SetRotation(Quaternionf::identity());
    transform->SetPosition(probe.GetPosition());
    camera->SetOrthographic(false);
    ApplyProbeSettings(*camera, probe, occlusionCulling);
    camera->SetAspect(1.0f);
    camera->StandaloneRenderToCubemap(&cube, faceMask);
}

void RenderCardProbe(ReflectionProbe& probe, RenderTexture& texture, bool occlusionCulling)
{
    Camera* camera = GetProbeCamera();
    Zelva::GameObject* probeObject = probe.GetGameObjectPtr();
    if (camera == nullptr || probeObject == nullptr)
        return;
    const Transform* probeTransform = probeObject->QueryComponentTransform();
    const Matrix4x4f frame = probeTransform->GetLocalToWorldMatrixNoScale();
    const Vector3f scale = probeTransform->GetWorldScaleLossy();
    const float sx = std::max(scale.x, 0.01f);
    const float sy = std::max(scale.y, 0.01f);
    const Vector3f zAxis = frame.GetAxisZ();
    Quaternionf rotation = Quaternionf::identity();
    LookRotationToQuaternion(-zAxis, -frame.GetAxisY(), &rotation);
    Transform* transform = camera->GetGameObjectPtr()->QueryComponentTransform();
    transform->SetPosition(frame.GetPosition() + zAxis * probe.GetNearClip());
    transform->SetRotation(rotation);
    ApplyProbeSettings(*camera, probe, occlusionCulling);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(sy);
    camera->SetAspect(sx / sy);
    camera->SetTargetTexture(RenderTextureRef::FromInstanceID(texture.GetInstanceID()));
    camera->StandaloneRender(kRenderFlagSetRenderTarget, nullptr, std::string());
    camera->SetTargetTexture(RenderTextureRef());
}

// One filtering step; the final step leaves the whole chain in the source texture.
bool ConvolveProbeCubemap(RenderTexture& source, RenderTexture& scratch, int faceMask, int firstMip,
                          int lastMip, bool final)
{
    const unsigned last = lastMip < 0 ? UINT_MAX : static_cast<unsigned>(lastMip);
    const int result = ConvolveCubemap(&source, &scratch, false, static_cast<unsigned>(faceMask),
                                       static_cast<unsigned>(std::max(firstMip, 0)), last, final);
    if (result < 0)
        return false;
    // The convolution's finish gathers the filtered levels in the scratch texture.
    if (final && result == 1)
        BlendCubemap(&scratch, &scratch, 1.0f, &source);
    return true;
}

int BlendProbeCubemap(RenderTexture& first, RenderTexture& second, float factor, Texture& destination)
{
    return BlendCubemap(&first, &second, factor, &destination) ? 1 : -1;
}

// A six-pass sky draws one face's pass; any other sky draws the whole material.
void DrawAmbientSkybox(Zelva::Material& material, int pass)
{
    if (pass >= 0)
        DrawSkyboxCubeFace(material, pass);
    else
        DrawSkyboxSphere(material);
}
} // namespace

void InstallCameraLightingHooks()
{
    ReflectionProbeRenderHooks hooks;
    hooks.renderCubeProbe = &RenderCubeProbe;
    hooks.renderCardProbe = &RenderCardProbe;
    hooks.convolveCubemap = &ConvolveProbeCubemap;
    hooks.blendCubemap = &BlendProbeCubemap;
    SetReflectionProbeRenderHooks(hooks);
    SetSkyboxAmbientDrawFunction(&DrawAmbientSkybox);
}

void RemoveCameraLightingHooks()
{
    SetReflectionProbeRenderHooks(ReflectionProbeRenderHooks());
    SetSkyboxAmbientDrawFunction(nullptr);
    if (Object* owner = Object::IDToPointer(s_ProbeCameraObjectID))
        Zelva::DestroyObjectHighLevelImpl(owner, false);
    s_ProbeCameraID = s_ProbeCameraObjectID = 0;
}
