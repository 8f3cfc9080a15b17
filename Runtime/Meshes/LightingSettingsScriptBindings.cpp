// Internal calls of ZelvaEngine.RenderSettings, LightmapSettings, LightProbes, LightProbeGroup
// and Rendering.SphericalHarmonicsL2: the scene's fog, ambient, reflection, halo and flare
// settings; the lightmap list, its mode and the light-probe asset; the probes' positions and
// baked coefficients and the blended probe at a point; spherical-harmonics arithmetic in
// place.

#include "Runtime/Meshes/MeshesScriptBindings.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Lighting/LightingScriptBindings.h"
#include "Runtime/Mono/ScriptApiCommon.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// RenderSettings. A missing manager raises the null-reference exception.
RenderSettings& RenderSettingsManager()
{
    // The manager is looked up on every call and no pointer to it is kept, so a binding always
    // works on the settings that are current when the script calls it.
    RenderSettings* settings = GetRenderSettings();
    // The return below dereferences the pointer, so control must not come back from the raise. In
    // exchange the callers get a reference and need no null test of their own.
    if (settings == nullptr)
        Scripting::RaiseNullException("RenderSettings");
    return *settings;
}

// Builds a getter and a setter for one plain value. For example fogDensity yields
// RenderSettings_get_fogDensity and RenderSettings_set_fogDensity, the names the binding list
// further down has to use. The type is the one that crosses to the script side; the cast in the
// getter turns whatever the manager returns into it. The setter hands the value on as it comes, so
// any range rule is up to the manager.
#define RENDER_SETTINGS_VALUE(name, type, getter, setter)                                                    \
    type RenderSettings_get_##name()                                                                         \
    {                                                                                                        \
        return static_cast<type>(RenderSettingsManager().getter());                                          \
    }                                                                                                        \
    void RenderSettings_set_##name(type value)                                                               \
    {                                                                                                        \
        RenderSettingsManager().setter(value);                                                               \
    }
// Colours cross by pointer instead of by value: the getter writes into storage the caller provides
// and the setter reads from the caller's struct. Neither tests its pointer, so both need a valid
// address. If the manager is missing, the raise comes before the assignment and *out keeps its old
// content.
#define RENDER_SETTINGS_COLOR(name, getter, setter)                                                          \
    void RenderSettings_INTERNAL_get_##name(ColorRGBAf* out)                                                 \
    {                                                                                                        \
        *out = RenderSettingsManager().getter();                                                             \
    }                                                                                                        \
    void RenderSettings_INTERNAL_set_##name(const ColorRGBAf* value)                                         \
    {                                                                                                        \
        RenderSettingsManager().setter(*value);                                                              \
    }

// Each line here defines two functions, but scripts reach them only through rows in
// RENDER_SETTINGS_BINDINGS; a new setting needs its line here and both rows there. The modes cross
// as int32_t, so the getter's cast also covers a manager that returns an enum.
RENDER_SETTINGS_VALUE(fogMode, int32_t, GetFogMode, SetFogMode)
RENDER_SETTINGS_VALUE(fogDensity, float, GetFogDensity, SetFogDensity)
RENDER_SETTINGS_VALUE(fogStartDistance, float, GetLinearFogStart, SetLinearFogStart)
RENDER_SETTINGS_VALUE(fogEndDistance, float, GetLinearFogEnd, SetLinearFogEnd)
RENDER_SETTINGS_VALUE(ambientMode, int32_t, GetAmbientMode, SetAmbientMode)
RENDER_SETTINGS_VALUE(ambientIntensity, float, GetAmbientIntensity, SetAmbientIntensity)
RENDER_SETTINGS_VALUE(reflectionIntensity, float, GetReflectionIntensity, SetReflectionIntensity)
RENDER_SETTINGS_VALUE(reflectionBounces, int32_t, GetReflectionBounces, SetReflectionBounces)
RENDER_SETTINGS_VALUE(haloStrength, float, GetHaloStrength, SetHaloStrength)
RENDER_SETTINGS_VALUE(flareStrength, float, GetFlareStrength, SetFlareStrength)
RENDER_SETTINGS_VALUE(flareFadeSpeed, float, GetFlareFadeSpeed, SetFlareFadeSpeed)
RENDER_SETTINGS_VALUE(defaultReflectionMode, int32_t, GetDefaultReflectionMode, SetDefaultReflectionMode)
RENDER_SETTINGS_VALUE(defaultReflectionResolution, int32_t, GetDefaultReflectionResolution,
                      SetDefaultReflectionResolution)
// The ambient light is the sky colour.
RENDER_SETTINGS_COLOR(fogColor, GetFogColor, SetFogColor)
RENDER_SETTINGS_COLOR(ambientSkyColor, GetAmbientSkyColor, SetAmbientSkyColor)
RENDER_SETTINGS_COLOR(ambientEquatorColor, GetAmbientEquatorColor, SetAmbientEquatorColor)
RENDER_SETTINGS_COLOR(ambientGroundColor, GetAmbientGroundColor, SetAmbientGroundColor)

ManagedBool RenderSettings_get_fog()
{
    // Normalised to exactly 1 or 0, the two values the managed side expects of a boolean.
    return RenderSettingsManager().GetUseFog() ? 1 : 0;
}
void RenderSettings_set_fog(ManagedBool fog)
{
    // Any non-zero value switches the fog on, so 1 and 2 mean the same here.
    RenderSettingsManager().SetUseFogNoDirty(fog != 0);
}
void RenderSettings_INTERNAL_get_ambientProbe(SphericalHarmonicsL2* out)
{
    // A raw byte copy: the managed struct behind out must have the same size and layout as the
    // native SphericalHarmonicsL2. A change of the native members has to be mirrored in the
    // managed type, or the copy scrambles coefficients or runs past the struct.
    std::memcpy(out, &RenderSettingsManager().GetAmbientProbe(), sizeof(SphericalHarmonicsL2));
}
void RenderSettings_INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* probe)
{
    // The manager's setter takes two probes, while a script supplies one; that one is passed for
    // both, so the two start out equal after a script sets the probe.
    RenderSettingsManager().SetAmbientProbe(*probe, *probe);
}
MonoObject* RenderSettings_get_skybox()
{
    // Works from the stored instance ID and not from a material pointer, so this function never
    // dereferences the material itself.
    return ScriptWrapperOfInstanceID(RenderSettingsManager().GetSkyboxMaterialID());
}
void RenderSettings_set_skybox(MonoObject* material)
{
    RenderSettingsManager().SetSkyboxMaterial(ScriptingObjectOf<Zelva::Material>(material));
}
MonoObject* RenderSettings_get_customReflection()
{
    Cubemap* cubemap = RenderSettingsManager().GetCustomReflection();
    // Having no custom cubemap is a normal state and comes back as a managed null; the wrapper is
    // asked for only when there is an object to wrap.
    return cubemap != nullptr ? Scripting::ScriptingWrapperFor(cubemap) : nullptr;
}
void RenderSettings_set_customReflection(MonoObject* cubemap)
{
    RenderSettingsManager().SetCustomReflection(ScriptingObjectOf<Cubemap>(cubemap));
}
// The stored defaults again, applied as after loading.
template <class Manager> void ResetManager(Manager& manager)
{
    // The order matters: AwakeFromLoad has to run on the values Reset has just stored. The other
    // way round it would apply the old settings, and the defaults would sit in the fields without
    // having been applied. The template needs nothing from a manager but these two methods, which
    // lets both settings classes share it.
    manager.Reset();
    manager.AwakeFromLoad(kDefaultAwakeFromLoad);
}
void RenderSettings_Reset()
{
    // The manager is resolved before the reset starts, so a missing one raises and nothing is half
    // done.
    ResetManager(RenderSettingsManager());
}
MonoObject* RenderSettings_GetRenderSettings()
{
    // No null test is needed as in the customReflection getter, because RenderSettingsManager
    // either returns a live reference or raises.
    return Scripting::ScriptingWrapperFor(&RenderSettingsManager());
}

// LightmapSettings.
LightmapSettings& LightmapManager()
{
    // Same contract as RenderSettingsManager: a valid reference or an exception.
    // LightProbes_GetInterpolatedProbe does not use this function, since a missing manager is no
    // error there.
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        Scripting::RaiseNullException("LightmapSettings");
    return *settings;
}
// The managed LightmapData class and its two texture fields.
struct ManagedLightmapData
{
    // All three handles start as null, so a default-constructed value means "nothing found".
    // LightmapSettings_set_lightmaps relies on this when it skips the lookup for an empty array.
    MonoClass* klass = nullptr;
    MonoClassField* lightmap = nullptr;
    MonoClassField* indirectLightmap = nullptr;
};
// Looks the class and its fields up by name on each call and returns the handles by value; nothing
// is cached between calls.
ManagedLightmapData FindManagedLightmapData()
{
    ManagedLightmapData data;
    // These names, and the two field names below, are matched as text at run time. Renaming the
    // managed class or a field still compiles here but leaves the handle null.
    data.klass = scripting_class_find("ZelvaEngine.dll", "ZelvaEngine", "LightmapData");
    // A field can only be searched for in a class that was found; without one both field handles
    // stay null and the callers have to cope with that.
    if (data.klass != nullptr)
    {
        data.lightmap = scripting_class_get_field_from_name(data.klass, "m_Lightmap");
        data.indirectLightmap = scripting_class_get_field_from_name(data.klass, "m_IndirectLightmap");
    }
    return data;
}
// Builds a new array with new elements on each call. A script that edits the result changes only
// its own copy; the native list changes when the array is assigned back through
// LightmapSettings_set_lightmaps.
MonoArray* LightmapSettings_get_lightmaps()
{
    // A reference to the manager's own list, not a copy; both the array length and the loop below
    // read from it.
    const std::vector<LightmapData>& lightmaps = LightmapManager().GetLightmaps();
    const ManagedLightmapData data = FindManagedLightmapData();
    // The loop writes both fields of every element, so all three handles are required. The answer
    // is then null, which differs from an empty lightmap list: that one gives an array of length
    // 0.
    if (data.klass == nullptr || data.lightmap == nullptr || data.indirectLightmap == nullptr)
        return nullptr;
    // The managed LightmapData is a class, so a slot holds a reference and the element size is
    // that of a pointer, not of the native LightmapData.
    MonoArray* array =
        scripting_array_new(data.klass, sizeof(MonoObject*), static_cast<uint32_t>(lightmaps.size()));
    // The array is tested in the loop condition, so a failed allocation skips the filling and null
    // is returned at the end.
    for (size_t i = 0; array != nullptr && i < lightmaps.size(); ++i)
    {
        // If an element cannot be created its slot stays null and the loop goes on. The other
        // entries keep their index, so slot i still stands for native lightmap i: with three
        // lightmaps and a failure at 1, slots 0 and 2 are filled.
        MonoObject* element = scripting_object_new(data.klass);
        if (element == nullptr)
            continue;
        // Reference fields take the object itself (the runtime applies its write barrier).
        gMonoFunctions.mono_field_set_value(element, data.lightmap,
                                            ScriptWrapperOfInstanceID(lightmaps[i].lightmap.GetInstanceID()));
        gMonoFunctions.mono_field_set_value(
            element, data.indirectLightmap,
            ScriptWrapperOfInstanceID(lightmaps[i].indirectLightmap.GetInstanceID()));
        // The element is stored only after both texture fields are set, so no half-filled entry
        // gets into the array.
        scripting_array_set_object(array, static_cast<uint32_t>(i), element);
    }
    return array;
}
// The reverse of the wrapper lookup in the lightmaps getter: reads a reference field of a managed
// object and gives the instance ID of what it holds, or 0 for no texture.
int32_t InstanceIDOfField(MonoObject* element, MonoClassField* field)
{
    // Must start as null: with a null field handle the read below is skipped, and this initial
    // value is what leads to the result 0.
    MonoObject* value = nullptr;
    if (field != nullptr)
        gMonoFunctions.mono_field_get_value(element, field, &value);
    return value != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(value) : 0;
}
// Every element is checked before the list is touched; a null array empties it.
void LightmapSettings_set_lightmaps(MonoArray* lightmaps)
{
    // Resolved first, so a missing manager raises before the script's array is looked at.
    LightmapSettings& settings = LightmapManager();
    // The safe variant gives 0 for a null array. The rest then runs as for an empty one: no
    // lookup, no loop, and an empty list handed to the manager.
    const uint32_t count = scripting_array_length_safe(lightmaps);
    // With no elements the class lookup is skipped; the empty handles are never read because the
    // loop does not run.
    const ManagedLightmapData data = count > 0 ? FindManagedLightmapData() : ManagedLightmapData();
    // The new list is built on the side and swapped in by a single call at the end. Given the
    // array {a, null, c}, entry 0 is converted, entry 1 raises "Element 1 is null", and the
    // manager still has its previous lightmaps.
    std::vector<LightmapData> converted(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoObject* element = scripting_array_get_object(lightmaps, i);
        if (element == nullptr)
            Scripting::RaiseNullException("Element %d is null", static_cast<int>(i));
        // An empty texture field is allowed, unlike an empty element: it becomes instance ID 0, a
        // reference to no texture.
        converted[i].lightmap = PPtr<Texture2D>::FromInstanceID(InstanceIDOfField(element, data.lightmap));
        converted[i].indirectLightmap =
            PPtr<Texture2D>::FromInstanceID(InstanceIDOfField(element, data.indirectLightmap));
    }
    settings.SetLightmaps(converted);
}
int32_t LightmapSettings_get_lightmapsMode()
{
    return LightmapManager().GetLightmapsMode();
}
void LightmapSettings_set_lightmapsMode(int32_t mode)
{
    // The cast lets one comparison cover both ends of the range: -1 becomes 4294967295 and is
    // refused like 3, while 0, 1 and 2 pass. The test comes before the manager lookup, so a bad
    // mode gives the argument exception even when there is no manager.
    if (static_cast<uint32_t>(mode) > 2)
        Scripting::RaiseArgumentException("Invalid value for lightmaps mode");
    LightmapManager().SetLightmapsMode(mode);
}
MonoObject* LightmapSettings_get_lightProbes()
{
    return ScriptWrapperOfInstanceID(LightmapManager().GetLightProbes().GetInstanceID());
}
void LightmapSettings_set_lightProbes(MonoObject* probes)
{
    LightmapManager().SetLightProbes(ScriptingObjectOf<LightProbes>(probes));
}
void LightmapSettings_Reset()
{
    ResetManager(LightmapManager());
}

// LightProbes.
// The output stays untouched without an asset; the renderer's cached cell only starts the
// search.
void LightProbes_GetInterpolatedProbe(const Vector3f* position, MonoObject* renderer,
                                      SphericalHarmonicsL2* out)
{
    // Calls the global getter directly and not LightmapManager, because a missing manager here
    // means "no probes" and must not raise.
    const LightmapSettings* settings = GetLightmapSettings();
    const LightProbes* asset = settings != nullptr ? settings->GetLightProbesAsset() : nullptr;
    if (asset == nullptr)
        return;
    Renderer* native = ScriptingObjectOf<Renderer>(renderer);
    // The renderer is optional; without one there is no starting cell and the pointer is null. It
    // points to a const int, so this call reads the renderer's cached cell and does not store the
    // cell it finds back.
    const int* lastCell = native != nullptr ? &native->GetLastLightProbeTetIndex() : nullptr;
    asset->GetInterpolatedProbeForRenderer(*position, lastCell, *out);
}
// Copies native values into a new managed array as one block. T must match the managed value type
// in size and layout and hold no managed references, since memcpy bypasses the garbage collector's
// write barrier.
template <class T> MonoArray* CopyToStructArray(MonoClass* elementClass, const T* values, size_t count)
{
    MonoArray* array = scripting_array_new(elementClass, sizeof(T), static_cast<uint32_t>(count));
    // The count test is needed as well as the null test: an empty array has no element 0 to take
    // the address of, and an empty container may give a null data pointer, which memcpy must not
    // get.
    if (array != nullptr && count > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(T)), values, count * sizeof(T));
    return array;
}
MonoArray* LightProbes_get_positions(MonoObject* self)
{
    // The script receives a snapshot; writing to the returned array does not move any probe.
    const dynamic_array<Vector3f>& positions = ScriptingSelf<LightProbes>(self).GetPositions();
    return CopyToStructArray(GetScriptApiCommonClass(&CommonScriptingClasses::vector3), positions.data(),
                             positions.size());
}
MonoArray* LightProbes_get_bakedProbes(MonoObject* self)
{
    // Also a snapshot. Changed coefficients take effect only when the whole array is passed back
    // through LightProbes_set_bakedProbes.
    const dynamic_array<SphericalHarmonicsL2>& baked =
        ScriptingSelf<LightProbes>(self).GetBakedCoefficients();
    return CopyToStructArray(GetScriptApiCommonClass(&CommonScriptingClasses::sphericalHarmonicsL2),
                             baked.data(), baked.size());
}
void LightProbes_set_bakedProbes(MonoObject* self, MonoArray* probes)
{
    LightProbes& native = ScriptingSelf<LightProbes>(self);
    const uint32_t count = scripting_array_length_safe(probes);
    // A null array counts as length 0, so it is accepted only for an asset without probes. For an
    // asset with 27 probes, null and lengths 26 and 28 all raise, and the stored coefficients stay
    // as they were because the check precedes the write.
    if (count != static_cast<uint32_t>(native.GetProbeCount()))
        Scripting::RaiseArgumentException(
            "Coefficients array must have the same amount of elements as the probe count.");
    // The pointer leads straight into the managed array's memory, with no copy made here, so the
    // element layout must equal the native struct. For a count of 0 there is no first element,
    // hence the null pointer.
    native.SetBakedCoefficients(count > 0
                                    ? static_cast<const SphericalHarmonicsL2*>(scripting_array_element_ptr(
                                          probes, 0, sizeof(SphericalHarmonicsL2)))
                                    : nullptr,
                                static_cast<int>(count));
}
int32_t LightProbes_get_count(MonoObject* self)
{
    return ScriptingSelf<LightProbes>(self).GetProbeCount();
}
int32_t LightProbes_get_cellCount(MonoObject* self)
{
    // What the script API calls a cell is a tetrahedron on the native side.
    return ScriptingSelf<LightProbes>(self).GetTetrahedraCount();
}

// LightProbeGroup: its positions live only in the editor; the player answers an empty array.
MonoArray* LightProbeGroup_get_probePositions(MonoObject*)
{
    // A new array of length 0 and not null, so a script can loop over the result without a special
    // case.
    return scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::vector3), sizeof(Vector3f),
                               0);
}
// Takes the array and drops it. The function stays bound, so a script that assigns positions runs
// on in the player without effect.
void LightProbeGroup_set_probePositions(MonoObject*, MonoArray*) {}

// SphericalHarmonicsL2, changed in place.
void SphericalHarmonicsL2_ClearInternal(SphericalHarmonicsL2* sh)
{
    // The three functions below work on the caller's own struct through the pointer, so nothing
    // has to be copied back to the script.
    sh->SetZero();
}
// The inputs come first and the struct being changed comes last. Mono does not check a native
// signature against the managed declaration, so the parameter order here and there must be changed
// together.
void SphericalHarmonicsL2_AddAmbientLightInternal(const ColorRGBAf* color, SphericalHarmonicsL2* sh)
{
    sh->AddAmbient(*color);
}
void SphericalHarmonicsL2_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBAf* color,
                                                      SphericalHarmonicsL2* sh)
{
    // The direction is passed on exactly as the script gave it; nothing is normalised at this
    // level.
    sh->AddDirectionalLight(*direction, *color);
}

// Joins two adjacent string literals, so RENDER_SETTINGS("get_fog") becomes
// "ZelvaEngine.RenderSettings::get_fog". The argument therefore has to be a literal.
#define RENDER_SETTINGS(name) "ZelvaEngine.RenderSettings::" name
// One row per internal call: the full managed name and the function that serves it. A misspelt
// function fails to compile, but a misspelt name is just a string and shows up only when a script
// makes the call. The ambientLight rows reuse the ambientSkyColor functions, so a write through
// either property is seen through both.
#define RENDER_SETTINGS_BINDINGS(X)                                                                          \
    X(RENDER_SETTINGS("get_fog"), RenderSettings_get_fog)                                                    \
    X(RENDER_SETTINGS("set_fog"), RenderSettings_set_fog)                                                    \
    X(RENDER_SETTINGS("get_fogMode"), RenderSettings_get_fogMode)                                            \
    X(RENDER_SETTINGS("set_fogMode"), RenderSettings_set_fogMode)                                            \
    X(RENDER_SETTINGS("INTERNAL_get_fogColor"), RenderSettings_INTERNAL_get_fogColor)                        \
    X(RENDER_SETTINGS("INTERNAL_set_fogColor"), RenderSettings_INTERNAL_set_fogColor)                        \
    X(RENDER_SETTINGS("get_fogDensity"), RenderSettings_get_fogDensity)                                      \
    X(RENDER_SETTINGS("set_fogDensity"), RenderSettings_set_fogDensity)                                      \
    X(RENDER_SETTINGS("get_fogStartDistance"), RenderSettings_get_fogStartDistance)                          \
    X(RENDER_SETTINGS("set_fogStartDistance"), RenderSettings_set_fogStartDistance)                          \
    X(RENDER_SETTINGS("get_fogEndDistance"), RenderSettings_get_fogEndDistance)                              \
    X(RENDER_SETTINGS("set_fogEndDistance"), RenderSettings_set_fogEndDistance)                              \
    X(RENDER_SETTINGS("get_ambientMode"), RenderSettings_get_ambientMode)                                    \
    X(RENDER_SETTINGS("set_ambientMode"), RenderSettings_set_ambientMode)                                    \
    X(RENDER_SETTINGS("INTERNAL_get_ambientSkyColor"), RenderSettings_INTERNAL_get_ambientSkyColor)          \
    X(RENDER_SETTINGS("INTERNAL_set_ambientSkyColor"), RenderSettings_INTERNAL_set_ambientSkyColor)          \
    X(RENDER_SETTINGS("INTERNAL_get_ambientEquatorColor"), RenderSettings_INTERNAL_get_ambientEquatorColor)  \
    X(RENDER_SETTINGS("INTERNAL_set_ambientEquatorColor"), RenderSettings_INTERNAL_set_ambientEquatorColor)  \
    X(RENDER_SETTINGS("INTERNAL_get_ambientGroundColor"), RenderSettings_INTERNAL_get_ambientGroundColor)    \
    X(RENDER_SETTINGS("INTERNAL_set_ambientGroundColor"), RenderSettings_INTERNAL_set_ambientGroundColor)    \
    X(RENDER_SETTINGS("INTERNAL_get_ambientLight"), RenderSettings_INTERNAL_get_ambientSkyColor)             \
    X(RENDER_SETTINGS("INTERNAL_set_ambientLight"), RenderSettings_INTERNAL_set_ambientSkyColor)             \
    X(RENDER_SETTINGS("get_ambientIntensity"), RenderSettings_get_ambientIntensity)                          \
    X(RENDER_SETTINGS("set_ambientIntensity"), RenderSettings_set_ambientIntensity)                          \
    X(RENDER_SETTINGS("INTERNAL_get_ambientProbe"), RenderSettings_INTERNAL_get_ambientProbe)                \
    X(RENDER_SETTINGS("INTERNAL_set_ambientProbe"), RenderSettings_INTERNAL_set_ambientProbe)                \
    X(RENDER_SETTINGS("get_reflectionIntensity"), RenderSettings_get_reflectionIntensity)                    \
    X(RENDER_SETTINGS("set_reflectionIntensity"), RenderSettings_set_reflectionIntensity)                    \
    X(RENDER_SETTINGS("get_reflectionBounces"), RenderSettings_get_reflectionBounces)                        \
    X(RENDER_SETTINGS("set_reflectionBounces"), RenderSettings_set_reflectionBounces)                        \
    X(RENDER_SETTINGS("get_haloStrength"), RenderSettings_get_haloStrength)                                  \
    X(RENDER_SETTINGS("set_haloStrength"), RenderSettings_set_haloStrength)                                  \
    X(RENDER_SETTINGS("get_flareStrength"), RenderSettings_get_flareStrength)                                \
    X(RENDER_SETTINGS("set_flareStrength"), RenderSettings_set_flareStrength)                                \
    X(RENDER_SETTINGS("get_flareFadeSpeed"), RenderSettings_get_flareFadeSpeed)                              \
    X(RENDER_SETTINGS("set_flareFadeSpeed"), RenderSettings_set_flareFadeSpeed)                              \
    X(RENDER_SETTINGS("get_skybox"), RenderSettings_get_skybox)                                              \
    X(RENDER_SETTINGS("set_skybox"), RenderSettings_set_skybox)                                              \
    X(RENDER_SETTINGS("get_defaultReflectionMode"), RenderSettings_get_defaultReflectionMode)                \
    X(RENDER_SETTINGS("set_defaultReflectionMode"), RenderSettings_set_defaultReflectionMode)                \
    X(RENDER_SETTINGS("get_defaultReflectionResolution"), RenderSettings_get_defaultReflectionResolution)    \
    X(RENDER_SETTINGS("set_defaultReflectionResolution"), RenderSettings_set_defaultReflectionResolution)    \
    X(RENDER_SETTINGS("get_customReflection"), RenderSettings_get_customReflection)                          \
    X(RENDER_SETTINGS("set_customReflection"), RenderSettings_set_customReflection)                          \
    X(RENDER_SETTINGS("Reset"), RenderSettings_Reset)                                                        \
    X(RENDER_SETTINGS("GetRenderSettings"), RenderSettings_GetRenderSettings)
#define LIGHTMAP_SETTINGS(name) "ZelvaEngine.LightmapSettings::" name
// The two legacy-mode rows go to shared constant handlers and not to the manager, so old scripts
// still bind, but reading or writing that property has no link to lightmapsMode.
#define LIGHTMAP_SETTINGS_BINDINGS(X)                                                                        \
    X(LIGHTMAP_SETTINGS("get_lightmaps"), LightmapSettings_get_lightmaps)                                    \
    X(LIGHTMAP_SETTINGS("set_lightmaps"), LightmapSettings_set_lightmaps)                                    \
    X(LIGHTMAP_SETTINGS("get_lightmapsModeLegacy"), ScriptingConstant::Zero)                                 \
    X(LIGHTMAP_SETTINGS("set_lightmapsModeLegacy"), ScriptingConstant::Nothing)                              \
    X(LIGHTMAP_SETTINGS("get_lightmapsMode"), LightmapSettings_get_lightmapsMode)                            \
    X(LIGHTMAP_SETTINGS("set_lightmapsMode"), LightmapSettings_set_lightmapsMode)                            \
    X(LIGHTMAP_SETTINGS("get_lightProbes"), LightmapSettings_get_lightProbes)                                \
    X(LIGHTMAP_SETTINGS("set_lightProbes"), LightmapSettings_set_lightProbes)                                \
    X(LIGHTMAP_SETTINGS("Reset"), LightmapSettings_Reset)
#define LIGHT_PROBES(name) "ZelvaEngine.LightProbes::" name
// The interpolation row serves a static method and gets no object; the functions in the other rows
// take the LightProbes object as their first parameter.
#define LIGHT_PROBES_BINDINGS(X)                                                                             \
    X(LIGHT_PROBES("INTERNAL_CALL_GetInterpolatedProbe"), LightProbes_GetInterpolatedProbe)                  \
    X(LIGHT_PROBES("get_positions"), LightProbes_get_positions)                                              \
    X(LIGHT_PROBES("get_bakedProbes"), LightProbes_get_bakedProbes)                                          \
    X(LIGHT_PROBES("set_bakedProbes"), LightProbes_set_bakedProbes)                                          \
    X(LIGHT_PROBES("get_count"), LightProbes_get_count)                                                      \
    X(LIGHT_PROBES("get_cellCount"), LightProbes_get_cellCount)
// Both rows are kept although neither function touches native data; without them the managed
// property would have no implementation to call.
#define LIGHT_PROBE_GROUP_BINDINGS(X)                                                                        \
    X("ZelvaEngine.LightProbeGroup::get_probePositions", LightProbeGroup_get_probePositions)                 \
    X("ZelvaEngine.LightProbeGroup::set_probePositions", LightProbeGroup_set_probePositions)
// The prefix includes the nested Rendering namespace, unlike those of the other classes; the
// lookup goes by the full name.
#define SPHERICAL_HARMONICS(name) "ZelvaEngine.Rendering.SphericalHarmonicsL2::" name
#define SPHERICAL_HARMONICS_BINDINGS(X)                                                                      \
    X(SPHERICAL_HARMONICS("INTERNAL_CALL_ClearInternal"), SphericalHarmonicsL2_ClearInternal)                \
    X(SPHERICAL_HARMONICS("INTERNAL_CALL_AddAmbientLightInternal"),                                          \
      SphericalHarmonicsL2_AddAmbientLightInternal)                                                          \
    X(SPHERICAL_HARMONICS("INTERNAL_CALL_AddDirectionalLightInternal"),                                      \
      SphericalHarmonicsL2_AddDirectionalLightInternal)

// Each line turns one list into a table, so these must come after the functions and the lists they
// name. The tables are inside the unnamed namespace and cannot be named from another source file.
ZELVA_DEFINE_BINDING_TABLE(kRenderSettingsBindings, RENDER_SETTINGS_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kLightmapSettingsBindings, LIGHTMAP_SETTINGS_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kLightProbesBindings, LIGHT_PROBES_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kLightProbeGroupBindings, LIGHT_PROBE_GROUP_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kSphericalHarmonicsBindings, SPHERICAL_HARMONICS_BINDINGS)
} // namespace

// These stand outside the unnamed namespace and hand out the tables that are private to it. The
// registration below takes the address of each getter, so a new table needs a definition, a getter
// and an entry there.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetRenderSettingsBindingTable, kRenderSettingsBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetLightmapSettingsBindingTable, kLightmapSettingsBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetLightProbesBindingTable, kLightProbesBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetLightProbeGroupBindingTable, kLightProbeGroupBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetSphericalHarmonicsBindingTable, kSphericalHarmonicsBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddLightingSettingsBindingTables,
                                 {kCoreTableGraphics, kGraphicsPlaceRenderSettings,
                                  &GetRenderSettingsBindingTable},
                                 {kCoreTableGraphics, kGraphicsPlaceLightProbes, &GetLightProbesBindingTable},
                                 {kCoreTableGraphics, kGraphicsPlaceLightmapSettings,
                                  &GetLightmapSettingsBindingTable},
                                 {kCoreTableLightProbeGroup, 0, &GetLightProbeGroupBindingTable},
                                 {kCoreTableSphericalHarmonics, 0, &GetSphericalHarmonicsBindingTable})
