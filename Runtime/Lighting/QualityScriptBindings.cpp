// Internal calls of ZelvaEngine.QualitySettings: the quality levels, the current one (kept in
// the preferences by the settings) and the current level's fields, each setter with the
// settings' own limits.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Lighting/LightingScriptBindings.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The settings manager; a missing one raises the null-reference exception.
QualitySettings& QualityManager()
{
    QualitySettings* settings = GetQualitySettings();
    // The return below dereferences the pointer, so the raised exception has to leave the function
    // here.
    if (settings == nullptr)
        Scripting::RaiseNullException("QualitySettings");
    return *settings;
}
// Getters go through QualityManager, so they raise the same exception when there is no manager. If
// the current index lies outside the list, GetCurrent hands back a shared default level. The
// reference can point into the level list, so read it at once and don't keep it across a call that
// changes the list.
const QualitySetting& CurrentQuality()
{
    return QualityManager().GetCurrent();
}

// The array has one name per level in list order, so a name's position is the index that
// SetQualityLevel takes.
MonoArray* QualitySettings_get_names()
{
    return StringVectorToScriptingArray(QualityManager().GetLevelNames());
}
// Bound twice in the table, under GetQualityLevel and under get_currentLevel.
int32_t QualitySettings_GetQualityLevel()
{
    return QualityManager().GetCurrentIndex();
}
void QualitySettings_SetQualityLevel(int32_t index, ManagedBool applyExpensiveChanges)
{
    // Indexes outside the list are clamped: with six levels, 9 selects 5 and -1 selects 0. With
    // the flag false the texture and LOD settings are still applied and the display quality is
    // still stored; only the re-apply of the display is left out.
    QualityManager().SetCurrentIndex(index, applyExpensiveChanges != 0);
}
void QualitySettings_set_currentLevel(int32_t index)
{
    // A property has no room for the flag, so this form passes true and the display is re-applied
    // if anti-aliasing or vertical sync differs between the two levels.
    QualityManager().SetCurrentIndex(index, true);
}
void QualitySettings_IncreaseLevel(ManagedBool applyExpensiveChanges)
{
    QualitySettings& settings = QualityManager();
    // There is no wrap-around. On the last of six levels, 5 + 1 = 6 is clamped back to 5, yet the
    // preference is written and the cheap settings are applied again.
    settings.SetCurrentIndex(settings.GetCurrentIndex() + 1, applyExpensiveChanges != 0);
}
void QualitySettings_DecreaseLevel(ManagedBool applyExpensiveChanges)
{
    QualitySettings& settings = QualityManager();
    // On level 0 this passes -1, which is clamped to 0, so the first level stays selected.
    settings.SetCurrentIndex(settings.GetCurrentIndex() - 1, applyExpensiveChanges != 0);
}
int32_t QualitySettings_get_shadowProjection()
{
    return CurrentQuality().shadowProjection;
}
void QualitySettings_set_shadowProjection(int32_t value)
{
    // Stored as 0 or 1. Like the other shadow setters, this one only writes the field and runs no
    // apply step.
    QualityManager().SetShadowProjection(value);
}
int32_t QualitySettings_get_shadowCascades()
{
    return CurrentQuality().shadowCascades;
}
void QualitySettings_set_shadowCascades(int32_t value)
{
    // The value read back can differ from the one written: 0 becomes 1, 3 becomes 2 and 9 becomes
    // 4.
    QualityManager().SetShadowCascades(value);
}
float QualitySettings_get_shadowDistance()
{
    return CurrentQuality().shadowDistance;
}
void QualitySettings_set_shadowDistance(float value)
{
    QualityManager().SetShadowDistance(value);
}
float QualitySettings_get_shadowNearPlaneOffset()
{
    return CurrentQuality().shadowNearPlaneOffset;
}
void QualitySettings_set_shadowNearPlaneOffset(float value)
{
    QualityManager().SetShadowNearPlaneOffset(value);
}
float QualitySettings_get_shadowCascade2Split()
{
    return CurrentQuality().shadowCascade2Split;
}
void QualitySettings_set_shadowCascade2Split(float value)
{
    // Kept between 0 and 1, so 1.5 is stored as 1.
    QualityManager().SetShadowCascade2Split(value);
}
// The vector travels through a pointer in both directions. The caller owns the storage, and
// neither function tests the pointer for null.
void QualitySettings_INTERNAL_get_shadowCascade4Split(Vector3f* out)
{
    *out = CurrentQuality().shadowCascade4Split;
}
void QualitySettings_INTERNAL_set_shadowCascade4Split(const Vector3f* value)
{
    // Each component is clamped to 0..1 by itself, so (-0.2, 0.5, 1.4) is stored as (0, 0.5, 1).
    // Nothing puts the components in rising order.
    QualityManager().SetShadowCascade4Split(*value);
}
int32_t QualitySettings_get_masterTextureLimit()
{
    // The scripts' masterTextureLimit is the level's textureQuality field; the setter below writes
    // the same one.
    return CurrentQuality().textureQuality;
}
void QualitySettings_set_masterTextureLimit(int32_t value)
{
    // Writing the value already held returns early. A new one is brought into 0..10 and then
    // handed to the textures at once.
    QualityManager().SetMasterTextureLimit(value);
}
int32_t QualitySettings_get_anisotropicFiltering()
{
    return CurrentQuality().anisotropicTextures;
}
void QualitySettings_set_anisotropicFiltering(int32_t value)
{
    // Brought into 0..3 before the anisotropic limit is set on the textures.
    QualityManager().SetAnisotropicTextures(value);
}
float QualitySettings_get_lodBias()
{
    return CurrentQuality().lodBias;
}
void QualitySettings_set_lodBias(float value)
{
    // Zero, negative and NaN biases all end up as 0.
    QualityManager().SetLODBias(value);
}
int32_t QualitySettings_get_maximumLODLevel()
{
    return CurrentQuality().maximumLODLevel;
}
void QualitySettings_set_maximumLODLevel(int32_t value)
{
    // Brought into 0..7. The getter returns this stored value, which during play can be lower than
    // the limit in effect, because ApplyTextureAndLODSettings may raise that one.
    QualityManager().SetMaximumLODLevel(value);
}
int32_t QualitySettings_get_particleRaycastBudget()
{
    return CurrentQuality().particleRaycastBudget;
}
void QualitySettings_set_particleRaycastBudget(int32_t value)
{
    QualityManager().SetParticleRaycastBudget(value);
}
ManagedBool QualitySettings_get_softVegetation()
{
    return CurrentQuality().softVegetation ? 1 : 0;
}
void QualitySettings_set_softVegetation(ManagedBool value)
{
    // Any non-zero ManagedBool counts as true, while the getters hand back exactly 1 or 0.
    QualityManager().SetSoftVegetation(value != 0);
}
ManagedBool QualitySettings_get_realtimeReflectionProbes()
{
    return CurrentQuality().realtimeReflectionProbes ? 1 : 0;
}
void QualitySettings_set_realtimeReflectionProbes(ManagedBool value)
{
    QualityManager().SetRealtimeReflectionProbes(value != 0);
}
ManagedBool QualitySettings_get_billboardsFaceCameraPosition()
{
    return CurrentQuality().billboardsFaceCameraPosition ? 1 : 0;
}
void QualitySettings_set_billboardsFaceCameraPosition(ManagedBool value)
{
    QualityManager().SetBillboardsFaceCameraPosition(value != 0);
}
// This pair works on the graphics device, not on a level. The value therefore doesn't change with
// the level through this code, and a missing settings manager raises nothing here.
int32_t QualitySettings_get_maxQueuedFrames()
{
    return GetGfxDevice().GetMaxBufferedFrames();
}
void QualitySettings_set_maxQueuedFrames(int32_t value)
{
    // The lower bound is applied first, then the upper one: -5 becomes -1 and 25 becomes 10.
    GetGfxDevice().SetMaxBufferedFrames(std::min(std::max(value, -1), 10));
}
int32_t QualitySettings_get_vSyncCount()
{
    return CurrentQuality().vSyncCount;
}
void QualitySettings_set_vSyncCount(int32_t value)
{
    // Brought into 0..2. A changed value re-applies the display, so this costs far more than the
    // setters that only store.
    QualityManager().SetVSyncCount(value);
}
int32_t QualitySettings_get_antiAliasing()
{
    return CurrentQuality().antiAliasing;
}
void QualitySettings_set_antiAliasing(int32_t value)
{
    // The sample count is rounded down to 0, 2, 4 or 8, so 3 gives 2 and 16 gives 8. The test for
    // a change uses the raw value: writing 3 while 2 is stored still re-applies the display.
    QualityManager().SetAntiAliasing(value);
}
int32_t QualitySettings_get_desiredColorSpace()
{
    const PlayerSettings* player = GetPlayerSettings();
    // Missing player settings read as 0 here, where a missing quality manager would raise an
    // exception.
    return player != nullptr ? player->m_ActiveColorSpace : 0;
}
int32_t QualitySettings_get_activeColorSpace()
{
    // Without sRGB frame buffer support the answer is 0 whatever was asked for: a desired value of
    // 1 reads as 1 with support and as 0 without it.
    return GetGraphicsCaps().SRGBFrameBufferSupport ? QualitySettings_get_desiredColorSpace() : 0;
}
int32_t QualitySettings_get_blendWeights()
{
    return CurrentQuality().blendWeights;
}
void QualitySettings_set_blendWeights(int32_t value)
{
    // Ends up as 1, 2 or 4, so 3 is stored as 2.
    QualityManager().SetBlendWeights(value);
}

// Relies on adjacent string literals being joined: QUALITY("get_names") gives
// "ZelvaEngine.QualitySettings::get_names". The argument must therefore be a literal, not a
// variable.
#define QUALITY(name) "ZelvaEngine.QualitySettings::" name
// One row pairs a managed name with its function, and the table macro below expands the list by
// passing its own X. A new binding needs a row here as well as a function. The pixelLightCount
// pair is defined after the table, so an included header has to declare it first.
#define QUALITY_BINDINGS(X)                                                                                  \
    X(QUALITY("get_names"), QualitySettings_get_names)                                                       \
    X(QUALITY("GetQualityLevel"), QualitySettings_GetQualityLevel)                                           \
    X(QUALITY("SetQualityLevel"), QualitySettings_SetQualityLevel)                                           \
    X(QUALITY("get_currentLevel"), QualitySettings_GetQualityLevel)                                          \
    X(QUALITY("set_currentLevel"), QualitySettings_set_currentLevel)                                         \
    X(QUALITY("IncreaseLevel"), QualitySettings_IncreaseLevel)                                               \
    X(QUALITY("DecreaseLevel"), QualitySettings_DecreaseLevel)                                               \
    X(QUALITY("get_pixelLightCount"), QualitySettings_get_pixelLightCount)                                   \
    X(QUALITY("set_pixelLightCount"), QualitySettings_set_pixelLightCount)                                   \
    X(QUALITY("get_shadowProjection"), QualitySettings_get_shadowProjection)                                 \
    X(QUALITY("set_shadowProjection"), QualitySettings_set_shadowProjection)                                 \
    X(QUALITY("get_shadowCascades"), QualitySettings_get_shadowCascades)                                     \
    X(QUALITY("set_shadowCascades"), QualitySettings_set_shadowCascades)                                     \
    X(QUALITY("get_shadowDistance"), QualitySettings_get_shadowDistance)                                     \
    X(QUALITY("set_shadowDistance"), QualitySettings_set_shadowDistance)                                     \
    X(QUALITY("get_shadowNearPlaneOffset"), QualitySettings_get_shadowNearPlaneOffset)                       \
    X(QUALITY("set_shadowNearPlaneOffset"), QualitySettings_set_shadowNearPlaneOffset)                       \
    X(QUALITY("get_shadowCascade2Split"), QualitySettings_get_shadowCascade2Split)                           \
    X(QUALITY("set_shadowCascade2Split"), QualitySettings_set_shadowCascade2Split)                           \
    X(QUALITY("INTERNAL_get_shadowCascade4Split"), QualitySettings_INTERNAL_get_shadowCascade4Split)         \
    X(QUALITY("INTERNAL_set_shadowCascade4Split"), QualitySettings_INTERNAL_set_shadowCascade4Split)         \
    X(QUALITY("get_masterTextureLimit"), QualitySettings_get_masterTextureLimit)                             \
    X(QUALITY("set_masterTextureLimit"), QualitySettings_set_masterTextureLimit)                             \
    X(QUALITY("get_anisotropicFiltering"), QualitySettings_get_anisotropicFiltering)                         \
    X(QUALITY("set_anisotropicFiltering"), QualitySettings_set_anisotropicFiltering)                         \
    X(QUALITY("get_lodBias"), QualitySettings_get_lodBias)                                                   \
    X(QUALITY("set_lodBias"), QualitySettings_set_lodBias)                                                   \
    X(QUALITY("get_maximumLODLevel"), QualitySettings_get_maximumLODLevel)                                   \
    X(QUALITY("set_maximumLODLevel"), QualitySettings_set_maximumLODLevel)                                   \
    X(QUALITY("get_particleRaycastBudget"), QualitySettings_get_particleRaycastBudget)                       \
    X(QUALITY("set_particleRaycastBudget"), QualitySettings_set_particleRaycastBudget)                       \
    X(QUALITY("get_softVegetation"), QualitySettings_get_softVegetation)                                     \
    X(QUALITY("set_softVegetation"), QualitySettings_set_softVegetation)                                     \
    X(QUALITY("get_realtimeReflectionProbes"), QualitySettings_get_realtimeReflectionProbes)                 \
    X(QUALITY("set_realtimeReflectionProbes"), QualitySettings_set_realtimeReflectionProbes)                 \
    X(QUALITY("get_billboardsFaceCameraPosition"), QualitySettings_get_billboardsFaceCameraPosition)         \
    X(QUALITY("set_billboardsFaceCameraPosition"), QualitySettings_set_billboardsFaceCameraPosition)         \
    X(QUALITY("get_maxQueuedFrames"), QualitySettings_get_maxQueuedFrames)                                   \
    X(QUALITY("set_maxQueuedFrames"), QualitySettings_set_maxQueuedFrames)                                   \
    X(QUALITY("get_vSyncCount"), QualitySettings_get_vSyncCount)                                             \
    X(QUALITY("set_vSyncCount"), QualitySettings_set_vSyncCount)                                             \
    X(QUALITY("get_antiAliasing"), QualitySettings_get_antiAliasing)                                         \
    X(QUALITY("set_antiAliasing"), QualitySettings_set_antiAliasing)                                         \
    X(QUALITY("get_desiredColorSpace"), QualitySettings_get_desiredColorSpace)                               \
    X(QUALITY("get_activeColorSpace"), QualitySettings_get_activeColorSpace)                                 \
    X(QUALITY("get_blendWeights"), QualitySettings_get_blendWeights)                                         \
    X(QUALITY("set_blendWeights"), QualitySettings_set_blendWeights)

// The table has internal linkage because it sits in the unnamed namespace; other code reaches it
// through the getter defined below.
ZELVA_DEFINE_BINDING_TABLE(kQualityBindings, QUALITY_BINDINGS)
} // namespace

// This pair stands outside the unnamed namespace, so it has external linkage and other source
// files can call it too.
int32_t QualitySettings_get_pixelLightCount()
{
    return CurrentQuality().pixelLightCount;
}
void QualitySettings_set_pixelLightCount(int32_t value)
{
    // The count is stored as given; CheckConsistency raises a negative one to 0 when it next runs.
    QualityManager().SetPixelLightCount(value);
}

// The adder below takes this function's address, so the getter has to come before it.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetQualitySettingsBindingTable, kQualityBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddQualityBindingTables, {kCoreTableGraphics, kGraphicsPlaceQualitySettings,
                                                           &GetQualitySettingsBindingTable})
