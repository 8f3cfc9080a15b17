#pragma once
// Light (class 108): one light source of the scene. It keeps its serialized description
// (type, colour, intensity, range, spot angle, cookie, shadows, halo, flare, render mode,
// culling mask, lightmapping mode, bounce intensity) and the state derived from it: the final
// colour, the spot-angle terms, the attenuation texture with its projection kind and
// light-type keyword, and a vertex-light record. The render pipeline never reads the
// component: it reads the light's record (LightRenderData), which every setter and the
// transform-change message mark stale and GetRenderData fills again. The component writes no
// device state. While enabled on an active game object it is linked into the light manager's
// list and owns a halo and a flare entry.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Utilities/BitField.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightRenderData.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>
#include <vector>

// The flare asset a light references, by instance ID ("PPtr<Flare>"). The lens-flare asset
// class is not part of this build; a reference resolves when it names a live object of
// class 121.
struct LightFlareTag
{
    static const char* GetPPtrTypeString() { return "PPtr<Flare>"; }
};
typedef PPtr<LightFlareTag> FlareRef;

class Light : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(Light, "Light", Behaviour, 108, false, true)
public:
    Light(MemLabelId label, ObjectCreationMode mode);
    ~Light() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void CleanupClass() {}

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    enum
    {
        kSerializedVersion = 6
    };

    // Setters; see the class comment for what each refreshes.
    void SetType(LightType type);
    void SetColor(const ColorRGBAf& color);
    void SetIntensity(float intensity);
    void SetRange(float range);
    void SetSpotAngle(float angle);
    void SetCookieSize(float size);
    void SetCookie(Texture* cookie);
    void SetFlare(Object* flare);
    void SetRenderMode(int mode);
    void SetActuallyLightmapped(bool value);
    void SetShadows(int type) { m_Shadows.m_Type = type; MarkRenderDataStale(); }
    void SetShadowStrength(float value) { m_Shadows.m_Strength = value; MarkRenderDataStale(); }
    void SetShadowBias(float value) { m_Shadows.m_Bias = value; MarkRenderDataStale(); }
    void SetShadowNormalBias(float value) { m_Shadows.m_NormalBias = value; MarkRenderDataStale(); }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; MarkRenderDataStale(); }
    void SetBounceIntensity(float value) { m_BounceIntensity = value; }
    void SetDrawHalo(bool value) { m_DrawHalo = value; }
    void SetLightmappingMode(int mode) { m_Lightmapping = mode; MarkRenderDataStale(); }
    void SetShadowResolution(int resolution) { m_Shadows.m_Resolution = resolution; MarkRenderDataStale(); }

    LightType GetType() const { return static_cast<LightType>(m_Type); }
    const ColorRGBAf& GetColor() const { return m_Color; }
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    float GetIntensity() const { return m_Intensity; }
    float GetRange() const { return m_Range; }
    float GetSpotAngle() const { return m_SpotAngle; }
    float GetCookieSize() const { return m_CookieSize; }
    PPtr<Texture> GetCookie() const { return m_Cookie; }
    FlareRef GetFlare() const { return m_Flare; }
    int GetRenderMode() const { return m_RenderMode; }
    bool GetActuallyLightmapped() const { return m_ActuallyLightmapped; }
    const ShadowSettings& GetShadowSettings() const { return m_Shadows; }
    int GetShadows() const { return m_Shadows.m_Type; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    float GetBounceIntensity() const { return m_BounceIntensity; }
    bool GetDrawHalo() const { return m_DrawHalo; }
    int GetLightmappingMode() const { return m_Lightmapping; }
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    float GetInvCosHalfSpotAngle() const { return m_InvCosHalfSpotAngle; }
    int32_t GetAttenuationTextureID() const { return m_AttenuationTexture; }
    Texture* GetAttenuationTexture() const;
    int GetAttenuationKind() const { return m_AttenuationKind; }
    int GetLightKeyword() const { return m_LightKeyword; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocalMatrix; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    const VertexLightData& GetVertexLightData() const { return m_VertexLightData; }
    bool IsVertexLightDirty() const { return m_VertexLightDirty; }
    LightListNode& GetListNode() { return m_ListNode; }

    // The resolution in the shadow settings, or the current quality level's when it is -1.
    int GetEffectiveShadowResolution() const;
    // 2 for baked-only lights, else the lightmapping mode.
    int GetBakeLightmappingMode() const;
    // False for degenerate spot and point lights.
    bool IsRenderable() const;
    float AttenuationAtSqrDistance(float sqrDistance) const;

    // World space to attenuation-texture space, by attenuation kind; a directional light
    // without a cookie leaves `out` untouched.
    void ComputeLightTextureMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const;
    // The record the render pipeline reads, filled again first when a setter, the
    // derived state or the transform changed it since the last call.
    const LightRenderData& GetRenderData() const;

    void UpdateDerivedState();
    void UpdateAttenuationTexture();
    void UpdateHalo();
    void UpdateFlare();
    void ComputeVertexLightData();
    // Fills the record when it is dirty and clears the flag.
    const VertexLightData& GetUpToDateVertexLightData();

    // The kTransformChanged handler.
    void OnTransformChanged();

private:
    void MarkRenderDataStale()
    {
        m_RenderDataStale = true;
        NoteLightRenderDataChanged();
    }
    void FillRenderData(LightRenderData& data) const;
    void ComputeVertexLightDataInto(VertexLightData& data) const;
    bool IsEnabledAndActive() const;
    void RefreshTransformCache();
    Vector3f GetWorldForward() const;

    LightListNode m_ListNode;
    Matrix4x4f m_WorldToLocalMatrix;
    Vector3f m_WorldPosition;
    ShadowSettings m_Shadows;
    ColorRGBAf m_Color;
    ColorRGBAf m_FinalColor;
    FlareRef m_Flare;
    PPtr<Texture> m_Cookie;
    BitField m_CullingMask;
    float m_Intensity;
    float m_Range;
    float m_SpotAngle;
    float m_CookieSize;
    float m_CotanHalfSpotAngle;
    float m_InvCosHalfSpotAngle;
    int32_t m_RenderMode;
    int32_t m_Lightmapping;
    int32_t m_Type;
    bool m_DrawHalo;
    bool m_ActuallyLightmapped;
    float m_BounceIntensity;
    int32_t m_AttenuationTexture;
    int32_t m_AttenuationKind;
    int32_t m_LightKeyword;
    int32_t m_HaloHandle;
    int32_t m_FlareHandle;
    VertexLightData m_VertexLightData;
    bool m_VertexLightDirty;
    mutable LightRenderData m_RenderData;
    mutable bool m_RenderDataStale = true;
};

// Registers class 108 and its class hooks (once).
void RegisterLightClass();

// Index of the brightest light that is not "not important", or -1, ranked by their records
// (FindBrightestLightIndex of the records).
int FindBrightestLightIndex(Light* const* lights, int count);
