#pragma once
// ReflectionProbe (class 215): a scene component that supplies an environment cube map to the
// renderers inside its axis-aligned box (never rotated or scaled with the transform). Its
// texture is a baked cube map, a custom one, or a real-time render of its own; while enabled
// on an active game object it is registered with the reflection-probe manager, which copies
// its box, texture and decode values once per frame and blends probes for every renderer.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Utilities/BitField.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>

class RenderTexture;

enum ReflectionProbeType
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeCard = 1
};

enum ReflectionProbeMode
{
    kReflectionProbeModeBaked = 0,
    kReflectionProbeModeRealtime = 1,
    kReflectionProbeModeCustom = 2
};

enum ReflectionProbeRefreshMode
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2
};

enum ReflectionProbeTimeSlicingMode
{
    kReflectionProbeTimeSlicingAllFacesAtOnce = 0,
    kReflectionProbeTimeSlicingIndividualFaces = 1,
    kReflectionProbeTimeSlicingNone = 2
};

class ReflectionProbe : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(ReflectionProbe, "ReflectionProbe", Behaviour, 215, false, true)
public:
    ReflectionProbe(MemLabelId label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    void Reset() override;
    // Clamps resolution, update frequency, clip distances, shadow distance, intensity and
    // blend distance into their ranges.
    void CheckConsistency() override;
    // Registers through the behaviour, marks the probe dirty unless scripts refresh it, and
    // turns HDR off when the device cannot render its HDR format.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    enum
    {
        kSerializedVersion = 2
    };

    // The texture the probe supplies now (null with a log for an unknown mode).
    PPtr<Texture> GetTexture() const;
    // Decode values of that texture with the intensity folded in.
    Vector4f GetHDRDecodeValues() const;
    AABB GetGlobalAABB() const;
    Vector3f GetBoxHalfExtent() const;
    // World position of the game object (without the box offset).
    Vector3f GetPosition() const;

    void SetMode(int mode);
    void SetRefreshMode(int mode);
    void SetBakedTexture(PPtr<Texture> texture);
    void SetCustomBakedTexture(PPtr<Texture> texture);
    // Marks the real-time texture stale; a registered real-time probe queues a complete
    // render.
    void SetDirty();
    // Schedules a real-time render in steps by the slicing mode (into a script's target when
    // it resolves) and returns the render ID, the frame it was scheduled in. A render already
    // in progress keeps its ID unless forced.
    int ScheduleRender(int timeSlicingMode, PPtr<Texture> target, bool force);
    void SetResolution(int resolution) { m_Resolution = resolution; }
    void SetTimeSlicingMode(int mode) { m_TimeSlicingMode = mode; }
    bool IsFinishedRendering(int renderId) const { return m_LastFinishedFrame >= renderId; }

    int GetType() const { return m_Type; }
    int GetMode() const { return m_Mode; }
    int GetRefreshMode() const { return m_RefreshMode; }
    int GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    int GetResolution() const { return m_Resolution; }
    int GetUpdateFrequency() const { return m_UpdateFrequency; }
    int GetImportance() const { return m_Importance; }
    const Vector3f& GetBoxSize() const { return m_BoxSize; }
    const Vector3f& GetBoxOffset() const { return m_BoxOffset; }
    float GetNearClip() const { return m_NearClip; }
    float GetFarClip() const { return m_FarClip; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    float GetIntensityMultiplier() const { return m_IntensityMultiplier; }
    float GetBlendDistance() const { return m_BlendDistance; }
    bool GetHDR() const { return m_HDR; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    PPtr<Texture> GetBakedTexture() const { return m_BakedTexture; }
    PPtr<Texture> GetCustomBakedTexture() const { return m_CustomBakedTexture; }

    // Direct setters (the script API): no dirtying, the manager rebuilds every frame.
    void SetType(int type) { m_Type = type; }
    void SetImportance(int importance) { m_Importance = importance; }
    void SetBoxSize(const Vector3f& size) { m_BoxSize = size; }
    void SetBoxOffset(const Vector3f& offset) { m_BoxOffset = offset; }
    void SetNearClip(float value) { m_NearClip = value; }
    void SetFarClip(float value) { m_FarClip = value; }
    void SetShadowDistance(float value) { m_ShadowDistance = value; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    void SetIntensityMultiplier(float value) { m_IntensityMultiplier = value; }
    void SetBlendDistance(float value) { m_BlendDistance = value; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    void SetBoxProjection(bool value) { m_BoxProjection = value; }

    // Run-time state the manager and real-time rendering keep.
    int GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int index) { m_ManagerIndex = index; }
    bool IsDirty() const { return m_Dirty; }
    void ClearDirty() { m_Dirty = false; }
    bool IsRenderInProgress() const { return m_RenderInProgress; }
    void SetRenderInProgress(bool value) { m_RenderInProgress = value; }
    int GetRenderId() const { return m_RenderId; }
    void SetRenderId(int id) { m_RenderId = id; }
    int GetLastFinishedFrame() const { return m_LastFinishedFrame; }
    void SetLastFinishedFrame(int frame) { m_LastFinishedFrame = frame; }
    RenderTexture* GetRealtimeTexture() const { return m_RealtimeTexture; }
    void SetRealtimeTexture(RenderTexture* texture, bool valid);
    int32_t GetRealtimeTextureID() const { return m_RealtimeTextureID; }
    // Destroys the probe's own real-time texture (when still alive) and forgets it.
    void DestroyRealtimeTexture();
    bool IsRealtimeTextureValid() const { return m_RealtimeTextureValid; }
    void* GetCacheEntry() const { return m_CacheEntry; }
    void SetCacheEntry(void* entry) { m_CacheEntry = entry; }
    PPtr<Texture> GetTargetTexture() const { return m_TargetTexture; }
    void SetTargetTexture(PPtr<Texture> texture) { m_TargetTexture = texture; }

private:
    int m_Type = 0;
    int m_Mode = 0;
    int m_RefreshMode = 0;
    int m_TimeSlicingMode = 0;
    int m_Resolution = 128;
    int m_UpdateFrequency = 0;
    int m_Importance = 1;
    Vector3f m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    Vector3f m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_ShadowDistance = 100.0f;
    BitField m_CullingMask;
    uint32_t m_ClearFlags = 1;
    ColorRGBAf m_BackGroundColor;
    PPtr<Texture> m_BakedTexture;
    PPtr<Texture> m_CustomBakedTexture;
    float m_IntensityMultiplier = 1.0f;
    float m_BlendDistance = 1.0f;
    bool m_HDR = true;
    bool m_BoxProjection = false;
    bool m_RenderDynamicObjects = false;
    bool m_UseOcclusionCulling = true;

    bool m_RenderInProgress = false;
    int m_LastFinishedFrame = -9999;
    int m_RenderId = -1;
    int m_ManagerIndex = -1;
    bool m_Dirty = true;
    RenderTexture* m_RealtimeTexture = nullptr;
    int32_t m_RealtimeTextureID = 0;
    void* m_CacheEntry = nullptr;
    PPtr<Texture> m_TargetTexture;
    bool m_RealtimeTextureValid = false;
};

// The decode values of a probe texture with an intensity (the texture's colour-space flag
// counts only in linear rendering); the default decode values without a texture.
Vector4f GetProbeTextureDecodeValues(Texture* texture, float intensity);

void RegisterReflectionProbeClass();
