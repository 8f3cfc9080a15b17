#pragma once
// RenderSettings (class 104): the scene's lighting look in manager-context slot 22: fog,
// ambient light, the skybox material, the default reflection, halo and flare strengths, the
// default spot cookie, the halo falloff texture and the sun. Each derived value (final
// ambient probe, fog constants and keyword, ambient colours) is pushed to its reader as soon
// as a setting changes. The class hooks create and destroy the light manager and the
// reflection-probe manager.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>

class Light;
class Texture2D;
class Cubemap;

enum AmbientMode
{
    kAmbientModeSkybox = 0,
    kAmbientModeTrilight = 1,
    kAmbientModeFlat = 3,
    kAmbientModeCustom = 4,
};

enum FogMode
{
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

enum DefaultReflectionMode
{
    kDefaultReflectionSkybox = 0,
    kDefaultReflectionCustom = 1,
};

enum LightsUpdateType
{
    kLightsUpdateAll = 0,
    kLightsUpdateHalo = 1,
    kLightsUpdateFlare = 2,
};

// The skybox material, referenced by instance ID as "PPtr<Material>".
struct RenderSettingsMaterialTag
{
    static const char* GetPPtrTypeString() { return "PPtr<Material>"; }
};
struct RenderSettingsLightTag
{
    static const char* GetPPtrTypeString() { return "PPtr<Light>"; }
};

class RenderSettings : public LevelGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(RenderSettings, "RenderSettings", LevelGameManager, 104, false, true)
public:
    RenderSettings(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    enum
    {
        kSerializedVersion = 6
    };

    // Fog.
    void SetUseFog(bool fog);
    void SetUseFogNoDirty(bool fog) { SetUseFog(fog); }
    void SetFogMode(int mode);
    void SetFogColor(const ColorRGBAf& color);
    void SetFogDensity(float density);
    void SetLinearFogStart(float start);
    void SetLinearFogEnd(float end);
    bool GetUseFog() const { return m_Fog; }
    int GetFogMode() const { return m_FogMode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    // 0 with fog off, else 1 - e^-(density × distance)², whatever the fog mode.
    float CalcFogFactor(float distance) const;
    void ApplyFogParams();

    // Ambient.
    void SetAmbientSkyColor(const ColorRGBAf& color);
    void SetAmbientEquatorColor(const ColorRGBAf& color);
    void SetAmbientGroundColor(const ColorRGBAf& color);
    void SetAmbientIntensity(float intensity);
    void SetAmbientMode(int mode);
    void SetAmbientLightOld(const ColorRGBAf& color);
    void SetAmbientProbe(const SphericalHarmonicsL2& probe) { SetAmbientProbe(probe, probe); }
    // Nothing when both probes are within 1e-5 of the stored ones in every coefficient.
    void SetAmbientProbe(const SphericalHarmonicsL2& linearProbe, const SphericalHarmonicsL2& gammaProbe);
    const SphericalHarmonicsL2& GetAmbientProbe() const;
    const SphericalHarmonicsL2& GetFinalAmbientProbe() const { return m_FinalAmbientProbe; }
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    int GetAmbientMode() const { return m_AmbientMode; }
    void UpdateFinalAmbientProbe();
    // In skybox ambient mode, the linear and gamma probes projected from the skybox material
    // (zero when it cannot be rendered); in the other modes only the final probe again.
    void CalculateAmbientProbeFromSkybox();
    // The ambient built-in values of the device: the sky colour halved (the fixed-function
    // ambient), and the sky, equator and ground colours, intensity applied, in the colour space
    // the device draws in.
    void GetAmbientConstants(Vector4f& half, Vector4f& sky, Vector4f& equator, Vector4f& ground) const;
    ColorRGBAf GetFlatAmbientColor() const;
    ColorRGBAf GetFFAmbientDeviceColor() const;

    // Skybox and reflection.
    void SetSkyboxMaterial(Object* material);
    int32_t GetSkyboxMaterialID() const { return m_SkyboxMaterial.GetInstanceID(); }
    void SetDefaultReflectionMode(int mode);
    void SetCustomReflection(Cubemap* cubemap);
    void SetGeneratedSkyboxReflection(Cubemap* cubemap);
    void SetReflectionIntensity(float intensity);
    void SetReflectionBounces(int bounces);
    void SetDefaultReflectionResolution(int resolution);
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    int GetReflectionBounces() const { return m_ReflectionBounces; }
    Cubemap* GetCustomReflection() const;
    Cubemap* GetGeneratedSkyboxReflection() const;
    void CleanupGeneratedSkyboxReflection(const char* unused);
    void UpdateDefaultReflection();

    // Halos, flares and lights.
    void SetHaloStrength(float strength);
    void SetFlareStrength(float strength);
    void SetFlareFadeSpeed(float speed);
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void ApplyLightChanges(int type);
    void ApplyHaloTexture();
    Texture2D* GetDefaultSpotCookie() const;
    void SetDefaultSpotCookie(Texture2D* cookie);
    void SetHaloTexture(Texture2D* texture);
    // The sun reference when it resolves, else the brightest directional light, or null.
    Light* GetSun() const;
    void SetSun(Light* light);

private:
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    SphericalHarmonicsL2 m_AmbientProbeInGamma;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    SphericalHarmonicsL2 m_FinalAmbientProbe;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<RenderSettingsMaterialTag> m_SkyboxMaterial;
    float m_ReflectionIntensity;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<RenderSettingsLightTag> m_Sun;
};

// Registers class 104 and its class hooks (once).
void RegisterRenderSettingsClass();

// The brightest directional light of the light manager's list, or null. With
// `onlyRealtime` baked-only, masked-out, dark and degenerate lights are left out.
Light* FindMainDirectionalLight(bool onlyRealtime);
