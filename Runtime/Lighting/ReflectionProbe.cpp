/*
 * Holds a reflection probe's settings, picks the texture it shows and queues its rendering with
 * the ReflectionProbes manager. Changes to the mode, refresh mode or textures go through SetDirty,
 * which queues a complete render only for realtime probes. ScheduleRender is the explicit way in
 * and can split the work into face and filter requests. The realtime texture is kept as a pointer
 * with its instance ID, so the probe can tell when that texture has been destroyed elsewhere.
 * Calls that need the manager check for it first, because it may be absent.
 */
#include "Runtime/Lighting/ReflectionProbe.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureDecodeValues.h"

#include <cmath>

Vector4f GetProbeTextureDecodeValues(Texture* texture, float intensity)
{
    // Without a texture there is no usage mode to read, so plain default values are returned and
    // the intensity is not applied.
    if (texture == nullptr)
        return GetTextureDecodeValues(TextureUsageMode(0), false);
    // The sRGB decode needs both the project's active colour space and the texture's own stored
    // colour space to ask for it.
    const bool sRGB = GetActiveColorSpace() == 1 && texture->GetStoredColorSpace() != 0;
    return GetTextureDecodeValuesWithIntensity(texture->GetUsageMode(), sRGB, intensity);
}

// The mask and background colour repeat the values in Reset; change both places together.
ReflectionProbe::ReflectionProbe(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_CullingMask(0xFFFFFFFFu),
      m_BackGroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f)
{
}

ReflectionProbe::~ReflectionProbe() = default;

// Restores the settings and the render ID, but leaves the realtime texture and the manager index
// alone, so a registered probe stays registered.
void ReflectionProbe::Reset()
{
    Behaviour::Reset();
    m_Type = kReflectionProbeTypeCube;
    m_Mode = kReflectionProbeModeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnAwake;
    m_TimeSlicingMode = kReflectionProbeTimeSlicingAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_Importance = 1;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_BakedTexture = PPtr<Texture>();
    m_CustomBakedTexture = PPtr<Texture>();
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    // No render has been scheduled yet; ScheduleRender replaces this with a frame count.
    m_RenderId = -1;
}

void ReflectionProbe::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Resolution <= 2)
        m_Resolution = 2;
    if (m_UpdateFrequency < 0)
        m_UpdateFrequency = 0;
    // Written as a negated comparison so that NaN, which fails every comparison, is also replaced
    // by the minimum.
    if (!(m_NearClip > 0.01f))
        m_NearClip = 0.01f;
    if (!(m_ShadowDistance > 0.0f))
        m_ShadowDistance = 0.0f;
    // Must follow the near clip's own clamp, since the far limit is derived from it. A near clip
    // of 0.3 with a far clip of 0.1 gives a far clip of 0.30001, which keeps the depth range from
    // being empty or inverted.
    const float minimumFar = m_NearClip + 0.00001f;
    if (!(m_FarClip > minimumFar))
        m_FarClip = minimumFar;
    if (m_IntensityMultiplier < 0.0f)
        m_IntensityMultiplier = 0.0f;
    if (m_BlendDistance < 0.0f)
        m_BlendDistance = 0.0f;
}

// The order of these calls is the field order in streamed data, and the strings are the stored
// field names. Changing either affects existing data, so it needs a version step like the one at
// the end.
template <class TransferFunction> void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    // The bools before this take single bytes, so the stream is padded before the texture
    // references.
    transfer.Align();
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    // Version 1 stored the intensity in linear space.
    if (transfer.IsVersionSmallerOrEqual(1))
        m_IntensityMultiplier = LinearToGammaSpace(m_IntensityMultiplier);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

void ReflectionProbe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The player's loader does not run the consistency step itself.
    if ((mode & kDidLoadFromDisk) != 0)
        CheckConsistency();
    Behaviour::AwakeFromLoad(mode);
    // A probe refreshed by script waits for an explicit request; the others are marked for update
    // as soon as they awake.
    if (m_RefreshMode != kReflectionProbeRefreshViaScripting)
        SetDirty();
    if (m_Mode == kReflectionProbeModeRealtime && m_HDR && IsGfxDevice())
    {
        const int format = GetGfxDevice().GetDefaultHDRRTFormat();
        const GraphicsCaps& caps = GetGraphicsCaps();
        // The range test comes first because the format is used as an index into the caps array.
        if (format < 0 || format >= kGraphicsCapsRenderTextureFormatCount ||
            !caps.supportsRenderTextureFormat[format])
        {
            WarningStringObject("HDR Render Texture not supported, disabling HDR on reflection probe.",
                                GetInstanceID());
            // Changes the probe's own setting, not just this render, so later reads of m_HDR see
            // it off.
            m_HDR = false;
        }
    }
}

void ReflectionProbe::AddToManager()
{
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->AddProbe(*this);
}

void ReflectionProbe::RemoveFromManager()
{
    // With a manager present, resetting the index is left to RemoveProbe; without one it is
    // cleared here so that no old slot number remains.
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->RemoveProbe(*this);
    else
        m_ManagerIndex = -1;
    // Done after the probe has left the manager, so the manager no longer lists a probe whose
    // texture is gone.
    DestroyRealtimeTexture();
    m_CacheEntry = nullptr;
}

// Pointer, ID and valid flag are set together because GetTexture checks all three. The previous
// texture is not destroyed here; DestroyRealtimeTexture does that before it clears the fields.
void ReflectionProbe::SetRealtimeTexture(RenderTexture* texture, bool valid)
{
    m_RealtimeTexture = texture;
    m_RealtimeTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
    m_RealtimeTextureValid = valid;
}

void ReflectionProbe::DestroyRealtimeTexture()
{
    DestroyProbeTextureIfAlive(m_RealtimeTexture, m_RealtimeTextureID);
    SetRealtimeTexture(nullptr, false);
}

PPtr<Texture> ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
    case kReflectionProbeModeBaked:
        return m_BakedTexture;
    case kReflectionProbeModeRealtime:
        // The pointer may outlive its texture, so it is compared with what the ID resolves to now
        // and is not dereferenced before that.
        if (m_RealtimeTexture != nullptr && m_RealtimeTextureValid &&
            Object::IDToPointer(m_RealtimeTextureID) == m_RealtimeTexture)
            return PPtr<Texture>(m_RealtimeTexture);
        // A realtime probe shows black until its texture exists and is marked valid.
        return PPtr<Texture>(GetBlackCubeTexture());
    case kReflectionProbeModeCustom:
        return m_CustomBakedTexture;
    default:
        ErrorStringObject(Format("Unknown probe mode: %d", m_Mode).c_str(), GetInstanceID());
        return PPtr<Texture>();
    }
}

Vector4f ReflectionProbe::GetHDRDecodeValues() const
{
    // May be null, for example for a baked probe with no texture assigned; the helper handles
    // that.
    Texture* texture = GetTexture();
    return GetProbeTextureDecodeValues(texture, m_IntensityMultiplier);
}

Vector3f ReflectionProbe::GetPosition() const
{
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

Vector3f ReflectionProbe::GetBoxHalfExtent() const
{
    // A negative size counts by its magnitude: (-10, 4, 2) gives (5, 2, 1), so the box never has a
    // negative extent.
    return Vector3f(std::fabs(m_BoxSize.x) * 0.5f, std::fabs(m_BoxSize.y) * 0.5f,
                    std::fabs(m_BoxSize.z) * 0.5f);
}

AABB ReflectionProbe::GetGlobalAABB() const
{
    // The offset is added in world axes, without the transform's rotation or scale. At (1, 2, 3)
    // with offset (0, 1, 0) and size 10, the box runs from (-4, -2, -2) to (6, 8, 8).
    return AABB(GetPosition() + m_BoxOffset, GetBoxHalfExtent());
}

void ReflectionProbe::SetMode(int mode)
{
    if (mode == m_Mode)
        return;
    // Stored before SetDirty, which reads the mode: switching to realtime queues a render at once,
    // while switching away only sets the flag.
    m_Mode = mode;
    SetDirty();
}

void ReflectionProbe::SetRefreshMode(int mode)
{
    if (mode == m_RefreshMode)
        return;
    m_RefreshMode = mode;
    SetDirty();
}

void ReflectionProbe::SetBakedTexture(PPtr<Texture> texture)
{
    if (texture == m_BakedTexture)
        return;
    m_BakedTexture = texture;
    SetDirty();
    // The manager is given the change directly, since SetDirty queues nothing for a baked or
    // custom probe.
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->UpdateProbeData(*this, m_ManagerIndex);
}

void ReflectionProbe::SetCustomBakedTexture(PPtr<Texture> texture)
{
    if (texture == m_CustomBakedTexture)
        return;
    m_CustomBakedTexture = texture;
    SetDirty();
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->UpdateProbeData(*this, m_ManagerIndex);
}

void ReflectionProbe::SetDirty()
{
    m_Dirty = true;
    // 63 is the mask of all six cube faces, 1 + 2 + 4 + 8 + 16 + 32.
    if (m_Mode == kReflectionProbeModeRealtime)
        if (ReflectionProbes* probes = GetReflectionProbes())
            probes->AddRequest(kProbeRequestComplete, *this, 63);
}

int ReflectionProbe::ScheduleRender(int timeSlicingMode, PPtr<Texture> target, bool force)
{
    // A running render is not restarted unless forced; the caller gets the ID of that earlier
    // render.
    if (m_RenderInProgress && !force)
        return m_RenderId;
    m_TargetTexture = target;
    m_RenderInProgress = false;
    m_CacheEntry = nullptr;
    if (timeSlicingMode == kReflectionProbeTimeSlicingNone)
    {
        // Without time slicing the work is one complete request, and only a realtime probe queues
        // it. The in-progress flag stays off, so a later call is not held back by this one.
        SetDirty();
    }
    else
    {
        if (ReflectionProbes* probes = GetReflectionProbes())
        {
            // Individual faces become six requests with masks 1, 2, 4, 8, 16 and 32; otherwise one
            // request covers all six. Both filter requests are added after the faces because they
            // work on the rendered result.
            if (timeSlicingMode == kReflectionProbeTimeSlicingIndividualFaces)
                for (int face = 0; face < 6; ++face)
                    probes->AddRequest(kProbeRequestRenderFaces, *this, 1 << face);
            else
                probes->AddRequest(kProbeRequestRenderFaces, *this, 63);
            probes->AddRequest(kProbeRequestFilterFirst, *this, 63);
            probes->AddRequest(kProbeRequestFilterSecondAndFinish, *this, 63);
        }
        m_RenderInProgress = true;
    }
    TimeManager* time = GetTimeManager();
    // The ID is the current frame count, so two renders scheduled in the same frame share it. It
    // is 0 without a time manager.
    m_RenderId = time != nullptr ? time->GetFrameCount() : 0;
    return m_RenderId;
}

namespace
{
void RegisterReflectionProbeClassOnly()
{
    ReflectionProbe::RegisterClass();
}
} // namespace

void RegisterReflectionProbeClass()
{
    // The class is registered directly below and also from this callback when the class callbacks
    // are run.
    RegisterInitializeClassCallback(ReflectionProbe::GetClassIDStatic(), &RegisterReflectionProbeClassOnly,
                                    nullptr, nullptr, nullptr);
    ReflectionProbe::RegisterClass();
}
