/*
 * Holds a scene's fog, ambient, skybox, reflection, halo, flare and sun settings, loads and
 * upgrades them, and hands them to the renderer. Transfer fills the fields, then AwakeFromLoad
 * clamps them and pushes them out: ambient into m_FinalAmbientProbe, fog into device vectors and
 * global keywords, the halo texture into the global property sheet, the default reflection into
 * the probe manager. Most setters store a value and rerun just the matching push step. The class
 * callbacks must run first, because they create the light and probe managers used here. Colours
 * are stored unconverted and change to linear only on the way out.
 */
#include "Runtime/Lighting/RenderSettings.h"

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Compared with the resolved object's class ID in SetSkyboxMaterial, so that this code needs no
// material type.
const ClassIDType kRenderSettingsMaterialClassID = 21;
// Indices into the global pass keyword set. ApplyFogParams clears all three before it sets one, so
// at most one of them is on afterwards.
const int kFogLinearKeyword = 20;
const int kFogExpKeyword = 21;
const int kFogExp2Keyword = 22;

// The 27 coefficients of a probe, serialized as "sh[ 0]" ... "sh[26]".
struct RenderSettingsProbeField
{
    // Points at the caller's probe, so a read writes straight into the settings' own coefficients.
    SphericalHarmonicsL2* probe;
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    // The names are part of the serialized format. The %2d pads one-digit indices with a space,
    // and changing that would stop readers that match by name from finding older data.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The longest name, "sh[26]", takes 7 bytes with its terminator. The table is static
        // inside a template, so it is filled once for each transfer type.
        static char names[SphericalHarmonicsL2::kFloatCount][8];
        static bool named = false;
        if (!named)
        {
            for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
                std::snprintf(names[i], sizeof(names[i]), "sh[%2d]", i);
            named = true;
        }
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            transfer.Transfer(probe->sh[i], names[i]);
    }
};

// Color space 1 is linear. In gamma rendering the color passes through unchanged, so callers can
// convert without testing the mode themselves.
ColorRGBAf RenderSettingsToColorSpace(const ColorRGBAf& color)
{
    return GetActiveColorSpace() == 1 ? GammaToLinearSpace(color) : color;
}

float RenderSettingsClamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// Used by Reset and by AwakeFromLoad as the fallback cookie.
Texture2D* FindBuiltinSpotCookie()
{
    // Looked up first so that a build without the texture answers null without an error.
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    PPtr<Texture2D> cookie;
    cookie.SetInstanceID(resources.FindResourceID(28, "Soft.psd"));
    return cookie;
}

void RegisterRenderSettingsClassOnly()
{
    RenderSettings::RegisterClass();
}
} // namespace

// These defaults are repeated in Reset, so change both together. The constructor does not look up
// the spot cookie or push any state; Reset and AwakeFromLoad do that.
RenderSettings::RenderSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_AmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f),
      m_AmbientEquatorColor(0.114f, 0.125f, 0.133f, 1.0f), m_AmbientGroundColor(0.047f, 0.043f, 0.035f, 1.0f),
      m_AmbientIntensity(1.0f), m_AmbientMode(kAmbientModeSkybox), m_HaloStrength(0.5f),
      m_FlareStrength(1.0f), m_FlareFadeSpeed(3.0f), m_Fog(false), m_FogMode(kFogExp2),
      m_FogColor(0.5f, 0.5f, 0.5f, 1.0f), m_LinearFogStart(0.0f), m_LinearFogEnd(300.0f), m_FogDensity(0.01f),
      m_ReflectionIntensity(1.0f), m_DefaultReflectionMode(kDefaultReflectionSkybox),
      m_DefaultReflectionResolution(128), m_ReflectionBounces(1)
{
    m_AmbientProbe.SetZero();
    m_AmbientProbeInGamma.SetZero();
    m_FinalAmbientProbe.SetZero();
}

// The conversions let data saved under an older field name load into the present one. The first
// feeds "m_AmbientLight", which Transfer reads only in its upgrade for version 1 and below.
void RenderSettings::InitializeClass()
{
    RegisterAllowNameConversion(RenderSettings::GetClassStringStatic(), "m_Ambient", "m_AmbientLight");
    RegisterAllowNameConversion(RenderSettings::GetClassStringStatic(), "m_AmbientSkyboxAmount",
                                "m_AmbientIntensity");
    CreateLightManager();
    CreateReflectionProbes();
}

void RenderSettings::PostInitializeClass()
{
    InitializeBuiltinTextures();
}

// After this GetReflectionProbes answers null, and UpdateDefaultReflection returns early on that.
void RenderSettings::CleanupClass()
{
    DestroyLightManager();
    DestroyReflectionProbes();
}

void RegisterRenderSettingsClass()
{
    // Makes repeated calls harmless: the callbacks are registered once.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(RenderSettings::GetClassIDStatic(), &RegisterRenderSettingsClassOnly,
                                    &RenderSettings::InitializeClass, &RenderSettings::PostInitializeClass,
                                    &RenderSettings::CleanupClass);
}

// The order of the calls is the layout of streamed binary data, which carries no field names, so a
// field that is moved, added or removed needs a new version and an upgrade step. The upgrades at
// the end run in ascending order and are cumulative: version 1 data passes through each check.
template <class TransferFunction> void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Has to come before the version checks below, which compare the version of the data being
    // read.
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Fog, "m_Fog", 0x800);
    // The bool above takes one byte; the padding puts the following fields back on an aligned
    // offset.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", 0x800);
    transfer.Transfer(m_FogMode, "m_FogMode", 0x800);
    transfer.Transfer(m_FogDensity, "m_FogDensity", 0x800);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", 0x800);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", 0x800);
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", 0x800);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection", 0x800);
    RenderSettingsProbeField linearProbe = {&m_AmbientProbe};
    transfer.Transfer(linearProbe, "m_AmbientProbe");
    RenderSettingsProbeField gammaProbe = {&m_AmbientProbeInGamma};
    transfer.Transfer(gammaProbe, "m_AmbientProbeInGamma");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", 0x800);
    transfer.Transfer(m_Sun, "m_Sun");

    // Upgrades of older data, after every field is read.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Starts from the sky color, so that value stands if the read leaves the variable
        // untouched.
        ColorRGBAf ambient = m_AmbientSkyColor;
        transfer.Transfer(ambient, "m_AmbientLight");
        m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
        m_AmbientMode = kAmbientModeFlat;
    }
    // Data this old gets its gamma probe from the linear one, replacing whatever was read for it
    // above.
    if (transfer.IsVersionSmallerOrEqual(2))
        m_AmbientProbeInGamma = m_AmbientProbe;
    // Flat mode uses the sky color alone in UpdateFinalAmbientProbe, so the equator color of older
    // data moves there. After the version 1 step this changes nothing, as all three colors are
    // already equal.
    if (transfer.IsVersionSmallerOrEqual(4) && m_AmbientMode == kAmbientModeFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        // UpdateFinalAmbientProbe applies GammaToLinearSpace to the intensity in linear rendering.
        // Storing the inverse here lets an older scene with a stored probe keep its brightness.
        if (GetActiveColorSpace() == 1 && m_AmbientMode != kAmbientModeTrilight)
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

void RenderSettings::Reset()
{
    // Recomputes the final ambient probe but does not send out the fog constants or the default
    // reflection; AwakeFromLoad and the setters do that. The skybox material, the sun and the two
    // stored ambient probes keep their values.
    LevelGameManager::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientModeSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    m_SpotCookie = PPtr<Texture2D>(FindBuiltinSpotCookie());
    m_HaloTexture = PPtr<Texture2D>();
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = kDefaultReflectionSkybox;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = PPtr<Cubemap>();
    UpdateFinalAmbientProbe();
}

// Run after a load from disk and by the setters for bounces and reflection resolution. The fog
// setters do not call it, so ApplyFogParams has to cope with unclamped values.
void RenderSettings::CheckConsistency()
{
    m_FogDensity = RenderSettingsClamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = RenderSettingsClamp(m_HaloStrength, 0.0f, 1.0f);
    if (m_DefaultReflectionResolution <= 2)
        m_DefaultReflectionResolution = 2;
    // Keeps linear fog at least 0.01 deep by moving the end, never the start: start 50 with end 20
    // becomes end 50.01.
    if (m_LinearFogStart + 0.01f > m_LinearFogEnd)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = m_ReflectionBounces < 1 ? 1 : (m_ReflectionBounces > 5 ? 5 : m_ReflectionBounces);
}

// The clamping comes before the pushes, so that the renderer receives corrected values. The cookie
// is settled before the lights are refreshed.
void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    LevelGameManager::AwakeFromLoad(mode);
    // The player's loader does not run the consistency step itself.
    if ((mode & kDidLoadFromDisk) != 0)
        CheckConsistency();
    if (ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet())
        sheet->SetTexture(PropertyNameToID("_LightTextureB0"), GetAttenuationTexture());
    // Tests the resolved texture, not the ID, so a reference to a texture that no longer exists is
    // replaced too.
    if (static_cast<Texture2D*>(m_SpotCookie) == nullptr)
        m_SpotCookie = PPtr<Texture2D>(FindBuiltinSpotCookie());
    UpdateFinalAmbientProbe();
    ApplyFogParams();
    ApplyHaloTexture();
    // Skipped after a disk load; any other awake refreshes the attenuation, halo and flare of the
    // lights that exist.
    if ((mode & kDidLoadFromDisk) == 0)
        ApplyLightChanges(kLightsUpdateAll);
    UpdateDefaultReflection();
}

// ---- Fog ----

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFogParams();
}

void RenderSettings::SetFogMode(int mode)
{
    m_FogMode = mode;
    ApplyFogParams();
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    ApplyFogParams();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    ApplyFogParams();
}

void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    ApplyFogParams();
}

void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    ApplyFogParams();
}

// Squared-exponential fog amount, from 0 (none) towards 1 (full). With density 0.01 and distance
// 100 the scaled value is 1, and the result is 1 - 1/e, about 0.63.
float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    const float scaled = m_FogDensity * distance;
    return 1.0f - std::exp(-(scaled * scaled));
}

// Rebuilds the whole fog state from the fields on each call, so a setter only has to store its
// value and call this. With fog off, the far range and zero density below are sent in place of the
// stored values, which stay untouched for when fog is turned on again.
void RenderSettings::ApplyFogParams()
{
    const int mode = m_Fog ? m_FogMode : kFogDisabled;
    float start = 10000.0f;
    float end = 20000.0f;
    float density = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (mode != kFogDisabled)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        // The setters can leave start and end equal, and the threshold avoids dividing by that
        // zero range. Both linear terms are then 0.
        const float range = mode == kFogLinear ? end - start : 0.0f;
        const float inv = std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
        // The last two terms are a line over distance d: z * d + w equals (end - d) / (end -
        // start). With start 0 and end 300, z is -1/300 and w is 1, so distance 150 gives 0.5.
        // They stay 0 outside linear mode.
        params = Vector4f(density * 1.2011224f, density * 1.442695f, mode == kFogLinear ? -inv : 0.0f,
                          mode == kFogLinear ? inv * end : 0.0f);
    }
    SetDeviceBuiltinVector("zelva_FogStart", Vector4f(start, start, start, start));
    SetDeviceBuiltinVector("zelva_FogEnd", Vector4f(end, end, end, end));
    SetDeviceBuiltinVector("zelva_FogDensity", Vector4f(density, density, density, density));
    SetDeviceBuiltinVector("zelva_FogParams", params);
    const ColorRGBAf color = RenderSettingsToColorSpace(m_FogColor);
    SetDeviceBuiltinVector("zelva_FogColor", Vector4f(color.r, color.g, color.b, color.a));

    // The keywords are global and outlive this call, so the previous mode's keyword must go before
    // a new one is set. With fog off, or a mode that matches none of the three, all stay disabled.
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    keywords.Disable(kFogLinearKeyword);
    keywords.Disable(kFogExpKeyword);
    keywords.Disable(kFogExp2Keyword);
    if (mode == kFogLinear)
        keywords.Enable(kFogLinearKeyword);
    else if (mode == kFogExp)
        keywords.Enable(kFogExpKeyword);
    else if (mode == kFogExp2)
        keywords.Enable(kFogExp2Keyword);
}

// ---- Ambient ----

void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& color)
{
    m_AmbientSkyColor = color;
    UpdateFinalAmbientProbe();
}

void RenderSettings::SetAmbientEquatorColor(const ColorRGBAf& color)
{
    m_AmbientEquatorColor = color;
    UpdateFinalAmbientProbe();
}

void RenderSettings::SetAmbientGroundColor(const ColorRGBAf& color)
{
    m_AmbientGroundColor = color;
    UpdateFinalAmbientProbe();
}

void RenderSettings::SetAmbientIntensity(float intensity)
{
    m_AmbientIntensity = intensity;
    UpdateFinalAmbientProbe();
}

void RenderSettings::SetAmbientMode(int mode)
{
    m_AmbientMode = mode;
    UpdateFinalAmbientProbe();
}

// Leaves the ambient mode alone. With three equal colors even trilight mode gives uniform light,
// while a stored probe, in custom mode or with a skybox material, still wins over them.
void RenderSettings::SetAmbientLightOld(const ColorRGBAf& color)
{
    m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = color;
    UpdateFinalAmbientProbe();
}

// Takes the same lighting in both color spaces, so that a change of space needs no new probe.
void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& linearProbe,
                                     const SphericalHarmonicsL2& gammaProbe)
{
    // Skips the rebuild when no coefficient moved by more than 1e-5. The comparison is with the
    // stored probes, which stay as they were on a skip, so a slow drift still gets through once it
    // adds up.
    bool same = true;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount && same; ++i)
        same = std::fabs(linearProbe.sh[i] - m_AmbientProbe.sh[i]) <= 1e-5f &&
               std::fabs(gammaProbe.sh[i] - m_AmbientProbeInGamma.sh[i]) <= 1e-5f;
    if (same)
        return;
    m_AmbientProbe = linearProbe;
    m_AmbientProbeInGamma = gammaProbe;
    UpdateFinalAmbientProbe();
}

// The stored probe for the active color space, without the ambient intensity; the scaled result is
// in m_FinalAmbientProbe.
const SphericalHarmonicsL2& RenderSettings::GetAmbientProbe() const
{
    return GetActiveColorSpace() == 1 ? m_AmbientProbe : m_AmbientProbeInGamma;
}

// Must run after any change to the ambient mode, colors, intensity or stored probes, since the
// final probe is a cached result. It is rebuilt from zero, because the Add calls accumulate.
void RenderSettings::UpdateFinalAmbientProbe()
{
    const bool linear = GetActiveColorSpace() == 1;
    // Skybox mode without a skybox material does not count: it falls through to the colors and is
    // treated as flat.
    const bool storedProbe = (m_AmbientMode == kAmbientModeSkybox && !m_SkyboxMaterial.IsNull()) ||
                             m_AmbientMode == kAmbientModeCustom;
    m_FinalAmbientProbe.SetZero();
    if (storedProbe)
    {
        // The stored linear probe is already in linear space, so only the intensity is converted.
        // In the color path below, the intensity is multiplied in first and the product converted.
        const float k = linear ? GammaToLinearSpace(m_AmbientIntensity) : m_AmbientIntensity;
        m_FinalAmbientProbe.AddWeighted(linear ? m_AmbientProbe : m_AmbientProbeInGamma, k);
        return;
    }
    ColorRGBAf sky = RenderSettingsToColorSpace(m_AmbientSkyColor * m_AmbientIntensity);
    ColorRGBAf equator = RenderSettingsToColorSpace(m_AmbientEquatorColor * m_AmbientIntensity);
    ColorRGBAf ground = RenderSettingsToColorSpace(m_AmbientGroundColor * m_AmbientIntensity);
    // Equal colors make both differences below zero, which leaves only the uniform term.
    if (m_AmbientMode == kAmbientModeFlat || m_AmbientMode == kAmbientModeSkybox)
        equator = ground = sky;
    // The equator color is the base from all sides, and the two lights add what the sky and the
    // ground differ from it. With sky 0.5, equator 0.3 and ground 0.1, the light from above is 0.2
    // and the one from below -0.2; negative values are expected here.
    m_FinalAmbientProbe.AddAmbient(equator);
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), sky - equator);
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f), ground - equator);
}

// Gives the three colors whatever the ambient mode is; flat mode does not merge them here as it
// does in UpdateFinalAmbientProbe.
void RenderSettings::GetAmbientConstants(Vector4f& half, Vector4f& sky, Vector4f& equator,
                                         Vector4f& ground) const
{
    const ColorRGBAf skyColor = RenderSettingsToColorSpace(m_AmbientSkyColor * m_AmbientIntensity);
    const ColorRGBAf equatorColor = RenderSettingsToColorSpace(m_AmbientEquatorColor * m_AmbientIntensity);
    const ColorRGBAf groundColor = RenderSettingsToColorSpace(m_AmbientGroundColor * m_AmbientIntensity);
    // Halved after the conversion: the curve is not linear, so halving the stored color first
    // would give another result.
    const ColorRGBAf halfColor = skyColor * 0.5f;
    half = Vector4f(halfColor.r, halfColor.g, halfColor.b, halfColor.a);
    sky = Vector4f(skyColor.r, skyColor.g, skyColor.b, skyColor.a);
    equator = Vector4f(equatorColor.r, equatorColor.g, equatorColor.b, equatorColor.a);
    ground = Vector4f(groundColor.r, groundColor.g, groundColor.b, groundColor.a);
}

// Not converted to the active color space, unlike GetFFAmbientDeviceColor.
ColorRGBAf RenderSettings::GetFlatAmbientColor() const
{
    return m_AmbientSkyColor * m_AmbientIntensity;
}

ColorRGBAf RenderSettings::GetFFAmbientDeviceColor() const
{
    return RenderSettingsToColorSpace(m_AmbientSkyColor * m_AmbientIntensity) * 0.5f;
}

// ---- Skybox and reflection ----

void RenderSettings::SetSkyboxMaterial(Object* material)
{
    m_SkyboxMaterial.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
    Object* resolved =
        m_SkyboxMaterial.IsNull() ? nullptr : Object::IDToPointer(m_SkyboxMaterial.GetInstanceID());
    if (resolved != nullptr && resolved->GetClassID() == kRenderSettingsMaterialClassID)
        return;
    if (static_cast<Cubemap*>(m_GeneratedSkyboxReflection) != nullptr)
        m_GeneratedSkyboxReflection = PPtr<Cubemap>();
    UpdateDefaultReflection();
}

void RenderSettings::SetDefaultReflectionMode(int mode)
{
    m_DefaultReflectionMode = mode;
    UpdateDefaultReflection();
}

void RenderSettings::SetCustomReflection(Cubemap* cubemap)
{
    m_CustomReflection = PPtr<Cubemap>(cubemap);
    UpdateDefaultReflection();
}

void RenderSettings::SetGeneratedSkyboxReflection(Cubemap* cubemap)
{
    m_GeneratedSkyboxReflection = PPtr<Cubemap>(cubemap);
    UpdateDefaultReflection();
}

void RenderSettings::SetReflectionIntensity(float intensity)
{
    // Each push makes the probe manager rebuild its probe data, so an unchanged value stops here.
    if (intensity == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = intensity;
    UpdateDefaultReflection();
}

// Out-of-range values are stored, then clamped: 9 becomes 5 and 0 becomes 1.
void RenderSettings::SetReflectionBounces(int bounces)
{
    m_ReflectionBounces = bounces;
    CheckConsistency();
}

void RenderSettings::SetDefaultReflectionResolution(int resolution)
{
    m_DefaultReflectionResolution = resolution;
    CheckConsistency();
}

Cubemap* RenderSettings::GetCustomReflection() const
{
    return m_CustomReflection;
}

Cubemap* RenderSettings::GetGeneratedSkyboxReflection() const
{
    return m_GeneratedSkyboxReflection;
}

// Only clears the reference; the cube map object is not destroyed here.
void RenderSettings::CleanupGeneratedSkyboxReflection(const char*)
{
    if (static_cast<Cubemap*>(m_GeneratedSkyboxReflection) != nullptr)
        m_GeneratedSkyboxReflection = PPtr<Cubemap>();
}

// Any mode other than skybox selects the custom cube map. The instance ID is passed without being
// resolved, so an empty reference arrives as 0, and the manager falls back to its black cube map
// when the ID names nothing.
void RenderSettings::UpdateDefaultReflection()
{
    ReflectionProbes* probes = GetReflectionProbes();
    if (probes == nullptr)
        return;
    const PPtr<Cubemap>& reflection = m_DefaultReflectionMode != kDefaultReflectionSkybox
                                          ? m_CustomReflection
                                          : m_GeneratedSkyboxReflection;
    probes->SetDefaultReflection(reflection.GetInstanceID(), m_ReflectionIntensity);
}

// ---- Halos, flares and lights ----

void RenderSettings::SetHaloStrength(float strength)
{
    m_HaloStrength = strength;
    ApplyLightChanges(kLightsUpdateHalo);
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    ApplyLightChanges(kLightsUpdateFlare);
}

void RenderSettings::SetFlareFadeSpeed(float speed)
{
    m_FlareFadeSpeed = speed;
    ApplyLightChanges(kLightsUpdateFlare);
}

// Searches out the light objects on each call, so the halo and flare setters cost time in
// proportion to the number of lights. A type other than the three tested here changes nothing.
void RenderSettings::ApplyLightChanges(int type)
{
    std::vector<Object*> lights;
    Object::FindObjectsOfType(Light::GetClassIDStatic(), lights);
    for (Object* object : lights)
    {
        // The cast rests on the class filter of the search above.
        Light* light = static_cast<Light*>(object);
        if (type == kLightsUpdateAll)
        {
            light->UpdateAttenuationTexture();
            light->UpdateHalo();
            light->UpdateFlare();
        }
        else if (type == kLightsUpdateHalo)
            light->UpdateHalo();
        else if (type == kLightsUpdateFlare)
            light->UpdateFlare();
    }
}

// An empty or unresolved halo texture is replaced by the built-in one in the property sheet only;
// the m_HaloTexture field itself stays as it is.
void RenderSettings::ApplyHaloTexture()
{
    ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet();
    if (sheet == nullptr)
        return;
    Texture2D* texture = m_HaloTexture;
    if (texture == nullptr)
        texture = GetHaloTexture();
    sheet->SetTexture(PropertyNameToID("_HaloFalloff"), texture);
}

Texture2D* RenderSettings::GetDefaultSpotCookie() const
{
    return m_SpotCookie;
}

// With null the field stays empty until the next AwakeFromLoad, which puts the built-in cookie
// back.
void RenderSettings::SetDefaultSpotCookie(Texture2D* cookie)
{
    m_SpotCookie = PPtr<Texture2D>(cookie);
}

void RenderSettings::SetHaloTexture(Texture2D* texture)
{
    m_HaloTexture = PPtr<Texture2D>(texture);
}

// The chosen sun wins while it resolves to a light. Otherwise the brightest directional light is
// picked afresh on each call, lightmapped ones included.
Light* RenderSettings::GetSun() const
{
    if (!m_Sun.IsNull())
    {
        Object* object = Object::IDToPointer(m_Sun.GetInstanceID());
        // The ID may name an object of another class, so the class is checked before the cast.
        if (object != nullptr && object->GetClassID() == Light::GetClassIDStatic())
            return static_cast<Light*>(object);
    }
    return FindMainDirectionalLight(false);
}

// Null stores ID 0, which returns GetSun to automatic selection.
void RenderSettings::SetSun(Light* light)
{
    m_Sun.SetInstanceID(light != nullptr ? light->GetInstanceID() : 0);
}

Light* FindMainDirectionalLight(bool onlyRealtime)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return nullptr;
    std::vector<Light*> candidates;
    for (Light* light : manager->GetAllLights())
    {
        if (light->GetType() != kLightDirectional)
            continue;
        // A lightmapped light is dropped unless its lightmapping mode is 1. Lights that could add
        // nothing are dropped too: an empty culling mask, an intensity under 0.001, or not
        // renderable.
        if (onlyRealtime &&
            ((light->GetActuallyLightmapped() && light->GetLightmappingMode() != 1) ||
             light->GetCullingMask() == 0 || light->GetIntensity() < 0.001f || !light->IsRenderable()))
            continue;
        candidates.push_back(light);
    }
    // The index counts within the filtered list, not the manager's. A negative one means that no
    // light was picked, and the caller gets null.
    const int index = FindBrightestLightIndex(candidates.data(), static_cast<int>(candidates.size()));
    return index >= 0 ? candidates[size_t(index)] : nullptr;
}
