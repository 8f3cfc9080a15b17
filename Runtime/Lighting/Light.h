#pragma once
// Light (class 108): one light source of the scene. It keeps its serialized description
// (type, colour, intensity, range, spot angle, cookie, shadows, halo, flare, render mode,
// culling mask, lightmapping mode, bounce intensity) and the state derived from it that the
// render loops read per draw: the final colour, the spot-angle terms, the attenuation
// texture with its projection kind and light-type keyword, and a lazily computed
// vertex-light record. While enabled on an active game object it is linked into the light
// manager's list and owns a halo and a flare entry.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Utilities/BitField.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Textures/Texture.h"

#include <cstdint>
#include <vector>

// Values of "m_Type". The engine assembly names 3 Area; natively it is the light that only
// bakes. A scene or a script may set any other value: the light keeps it until its consistency
// check clamps it into 0..3, and the light culling and the vertex lighting log it as
// unsupported meanwhile, so the type has the stored field's 32-bit width.
enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightBakedOnly = 3,
};

enum LightShadows
{
    kShadowNone = 0,
    kShadowHard = 1,
    kShadowSoft = 2,
};

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

// How the attenuation texture is projected.
enum LightAttenuationKind
{
    kLightAttenuationSpot = 0,
    kLightAttenuationPoint = 1,
    kLightAttenuationDirectionalCookie = 2,
    kLightAttenuationDirectional = 3,
};

// The first five built-in shader keywords, one per light kind.
enum LightKeyword
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
};

// Added to a light's attenuated brightness, by render mode, when lights are ranked.
extern const float kLightRenderModeSortBias[3];

// The flare asset a light references, by instance ID ("PPtr<Flare>"). The lens-flare asset
// class is not part of this build; a reference resolves when it names a live object of
// class 121.
struct LightFlareTag
{
    static const char* GetPPtrTypeString() { return "PPtr<Flare>"; }
};
typedef PPtr<LightFlareTag> FlareRef;

struct ShadowSettings
{
    int32_t m_Type = kShadowNone;
    int32_t m_Resolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;

    void Reset() { *this = ShadowSettings(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type", 0x800);
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_NormalBias, "m_NormalBias");
    }
    static const char* GetTypeString() { return "ShadowSettings"; }
};

// One light as the fixed-function vertex lighting takes it.
struct VertexLightData
{
    Vector4f position = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    Vector4f spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    ColorRGBAf color = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = 0.0f;
    int32_t type = kLightDirectional;
};
static_assert(sizeof(VertexLightData) == 64, "sixteen 32-bit values");

enum
{
    kMaxVertexLights = 8
};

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
    void SetShadows(int type) { m_Shadows.m_Type = type; }
    void SetShadowStrength(float value) { m_Shadows.m_Strength = value; }
    void SetShadowBias(float value) { m_Shadows.m_Bias = value; }
    void SetShadowNormalBias(float value) { m_Shadows.m_NormalBias = value; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    void SetBounceIntensity(float value) { m_BounceIntensity = value; }
    void SetDrawHalo(bool value) { m_DrawHalo = value; }
    void SetLightmappingMode(int mode) { m_Lightmapping = mode; }
    void SetShadowResolution(int resolution) { m_Shadows.m_Resolution = resolution; }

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
    // Clears the five light keywords of the global pass keywords and sets this light's.
    void ApplyLightTypeKeyword() const;
    // "_LightColor0" = final colour × blend, and the attenuation texture as "_LightTexture0".
    void ApplyColorAndTexture(float blend) const;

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
};

// Registers class 108 and its class hooks (once).
void RegisterLightClass();

// 25 / range², in double rounded to float.
float LightQuadraticAttenuation(float range);

// Index of the brightest light that is not "not important", or -1. Shadowed lights count 16
// times brighter; the first of equals wins.
int FindBrightestLightIndex(Light* const* lights, int count);

// The vertex-light hand-over to the graphics device: count and up to eight records, in world
// space. The device back end installs it; without one the records are kept for
// GetLastVertexLights.
typedef void (*VertexLightSetupFunction)(int count, const VertexLightData* lights);
void SetVertexLightSetupFunction(VertexLightSetupFunction function);
// The last count and eight records SetupVertexLights handed over.
int GetLastVertexLights(VertexLightData out[kMaxVertexLights]);

// Loads the first eight non-null lights of the list into the vertex lighting and writes the
// fixed-function ambient colour.
void SetupVertexLights(const std::vector<Light*>& lights);
