// Internal calls of ZelvaEngine.ReflectionProbe, Projector, Skybox and LensFlare: the probe's
// box, capture and blending settings, its texture and script-requested renders and the cube
// map blend; the projector's frustum, ignored layers and material; the camera's own sky; the
// lens flare's asset, brightness, fade speed and colour, kept in the flare manager.

#include "Runtime/Rendering/CubemapConvolution.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/LightingEffects/LensFlare.h"
#include "Runtime/LightingEffects/Projector.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/LightingEffects/LightingEffectsScriptBindings.h"
#include "Runtime/Mono/ScriptApiCommon.h"

#include <cstdint>

namespace
{
// ReflectionProbe.
ReflectionProbe& Probe(MonoObject* self)
{
    // Every probe accessor below reaches its native component through this one conversion, so the
    // handling of a script object without one lies in ScriptingSelf and not in the accessors.
    return ScriptingSelf<ReflectionProbe>(self);
}

// Makes a getter and setter pair for a value that crosses to script by copy. The getter casts the
// native result to the script-side type, while the setter passes the value on uncast, so the
// native setter must accept that type by implicit conversion. Nothing is clamped here: a negative
// resolution, for example, reaches SetResolution as it is.
#define PROBE_VALUE(name, type, getter, setter)                                                              \
    type ReflectionProbe_get_##name(MonoObject* self)                                                        \
    {                                                                                                        \
        return static_cast<type>(Probe(self).getter());                                                      \
    }                                                                                                        \
    void ReflectionProbe_set_##name(MonoObject* self, type value)                                            \
    {                                                                                                        \
        Probe(self).setter(value);                                                                           \
    }
// Booleans cross as ManagedBool, not C++ bool. The getter returns exactly 0 or 1 and the setter
// treats every nonzero value as true, so a 2 from script reaches the probe as true.
#define PROBE_FLAG(name, getter, setter)                                                                     \
    ManagedBool ReflectionProbe_get_##name(MonoObject* self)                                                 \
    {                                                                                                        \
        return Probe(self).getter() ? 1 : 0;                                                                 \
    }                                                                                                        \
    void ReflectionProbe_set_##name(MonoObject* self, ManagedBool value)                                     \
    {                                                                                                        \
        Probe(self).setter(value != 0);                                                                      \
    }
// Structs cross by pointer instead of by value: the getter writes into the caller's storage and
// the setter reads from it. Neither pointer is tested, so both must point at a live value of that
// type. The INTERNAL_ part of the name keeps these apart from the by-value pairs and has to agree
// with the name in the binding list.
#define PROBE_STRUCT(name, type, getter, setter)                                                             \
    void ReflectionProbe_INTERNAL_get_##name(MonoObject* self, type* out)                                    \
    {                                                                                                        \
        *out = Probe(self).getter();                                                                         \
    }                                                                                                        \
    void ReflectionProbe_INTERNAL_set_##name(MonoObject* self, const type* value)                            \
    {                                                                                                        \
        Probe(self).setter(*value);                                                                          \
    }

// The first argument is the script property's name, pasted into the function names, so this line
// yields ReflectionProbe_get_type and ReflectionProbe_set_type. Settings such as mode, clearFlags
// and refreshMode cross as plain int32_t with no range check at this level. A name added here also
// needs an entry in REFLECTION_PROBE_BINDINGS, or the table does not carry it.
PROBE_VALUE(type, int32_t, GetType, SetType)
PROBE_FLAG(hdr, GetHDR, SetHDR)
PROBE_STRUCT(size, Vector3f, GetBoxSize, SetBoxSize)
PROBE_STRUCT(center, Vector3f, GetBoxOffset, SetBoxOffset)
PROBE_VALUE(nearClipPlane, float, GetNearClip, SetNearClip)
PROBE_VALUE(farClipPlane, float, GetFarClip, SetFarClip)
PROBE_VALUE(shadowDistance, float, GetShadowDistance, SetShadowDistance)
PROBE_VALUE(resolution, int32_t, GetResolution, SetResolution)
PROBE_VALUE(cullingMask, int32_t, GetCullingMask, SetCullingMask)
PROBE_VALUE(clearFlags, int32_t, GetClearFlags, SetClearFlags)
PROBE_STRUCT(backgroundColor, ColorRGBAf, GetBackgroundColor, SetBackgroundColor)
PROBE_VALUE(intensity, float, GetIntensityMultiplier, SetIntensityMultiplier)
PROBE_VALUE(blendDistance, float, GetBlendDistance, SetBlendDistance)
PROBE_FLAG(boxProjection, GetBoxProjection, SetBoxProjection)
PROBE_VALUE(mode, int32_t, GetMode, SetMode)
PROBE_VALUE(importance, int32_t, GetImportance, SetImportance)
PROBE_VALUE(refreshMode, int32_t, GetRefreshMode, SetRefreshMode)
PROBE_VALUE(timeSlicingMode, int32_t, GetTimeSlicingMode, SetTimeSlicingMode)

void ReflectionProbe_INTERNAL_get_bounds(MonoObject* self, AABB* out)
{
    *out = Probe(self).GetGlobalAABB();
}
// Texture references are turned into script objects by instance ID, so this accessor itself does
// not dereference the texture.
MonoObject* ReflectionProbe_get_bakedTexture(MonoObject* self)
{
    return ScriptWrapperOfInstanceID(Probe(self).GetBakedTexture().GetInstanceID());
}
// The probe compares the reference itself: an unchanged texture leaves the manager alone.
void ReflectionProbe_set_bakedTexture(MonoObject* self, MonoObject* texture)
{
    ReflectionProbe& probe = Probe(self);
    // The reference is rebuilt from the script object's instance ID and handed over as a PPtr,
    // which lets the probe compare it with the one it holds without needing the texture's pointer
    // here.
    probe.SetBakedTexture(PPtr<Texture>::FromInstanceID(ScriptLiveInstanceID(texture)));
}
MonoObject* ReflectionProbe_get_customBakedTexture(MonoObject* self)
{
    return ScriptWrapperOfInstanceID(Probe(self).GetCustomBakedTexture().GetInstanceID());
}
// Takes the same path as the baked texture but fills the probe's separate custom slot; setting one
// leaves it to the probe how the two combine in GetTexture.
void ReflectionProbe_set_customBakedTexture(MonoObject* self, MonoObject* texture)
{
    ReflectionProbe& probe = Probe(self);
    probe.SetCustomBakedTexture(PPtr<Texture>::FromInstanceID(ScriptLiveInstanceID(texture)));
}
// Read-only for scripts: the probe itself decides which texture it returns, so the binding list
// has a getter entry and no setter for it.
MonoObject* ReflectionProbe_get_texture(MonoObject* self)
{
    return ScriptWrapperOfInstanceID(Probe(self).GetTexture().GetInstanceID());
}
// A render under way keeps its ID.
int32_t ReflectionProbe_RenderProbe(MonoObject* self, MonoObject* targetTexture)
{
    ReflectionProbe& probe = Probe(self);
    // The time slicing mode is read from the probe at the moment of the request, so a script has
    // to set timeSlicingMode before it calls RenderProbe for the new mode to be passed along. The
    // returned ID is what the script later hands to IsFinishedRendering.
    return probe.ScheduleRender(probe.GetTimeSlicingMode(),
                                PPtr<Texture>::FromInstanceID(ScriptLiveInstanceID(targetTexture)), false);
}
// The ID should be one that RenderProbe returned for this same probe, since the question is put to
// the probe and not to a global list.
ManagedBool ReflectionProbe_IsFinishedRendering(MonoObject* self, int32_t renderID)
{
    return Probe(self).IsFinishedRendering(renderID) ? 1 : 0;
}
// A static call in effect: it takes no probe, only the two textures to mix, the blend factor and
// the texture that receives the result.
ManagedBool ReflectionProbe_BlendCubemap(MonoObject* source, MonoObject* destination, float blend,
                                         MonoObject* target)
{
    // These arguments are resolved to native pointers, unlike the texture properties, which store
    // references by ID. The pointers are not tested and the blend factor is not clamped here;
    // BlendCubemap receives them as they come and its answer becomes 1 or 0.
    return BlendCubemap(ScriptingObjectOf<Texture>(source), ScriptingObjectOf<Texture>(destination), blend,
                        ScriptingObjectOf<Texture>(target))
               ? 1
               : 0;
}

// Projector: plain stores.
Projector& SelfProjector(MonoObject* self)
{
    return ScriptingSelf<Projector>(self);
}
// Reads and writes the named field directly, with no setter in between. So nothing is validated,
// clamped or signalled on a change: a script that sets farClipPlane below nearClipPlane has both
// values stored as given.
#define PROJECTOR_VALUE(name, type, field)                                                                   \
    type Projector_get_##name(MonoObject* self)                                                              \
    {                                                                                                        \
        return static_cast<type>(SelfProjector(self).field);                                                 \
    }                                                                                                        \
    void Projector_set_##name(MonoObject* self, type value)                                                  \
    {                                                                                                        \
        SelfProjector(self).field = value;                                                                   \
    }
PROJECTOR_VALUE(nearClipPlane, float, m_NearClipPlane)
PROJECTOR_VALUE(farClipPlane, float, m_FarClipPlane)
PROJECTOR_VALUE(fieldOfView, float, m_FieldOfView)
PROJECTOR_VALUE(aspectRatio, float, m_AspectRatio)
PROJECTOR_VALUE(orthographicSize, float, m_OrthographicSize)
ManagedBool Projector_get_orthographic(MonoObject* self)
{
    // Normalised to 0 or 1, as for the probe's flags; a setter value of any nonzero kind becomes
    // true.
    return SelfProjector(self).m_Orthographic ? 1 : 0;
}
void Projector_set_orthographic(MonoObject* self, ManagedBool value)
{
    SelfProjector(self).m_Orthographic = value != 0;
}
int32_t Projector_get_ignoreLayers(MonoObject* self)
{
    // The mask is unsigned in the component and signed in script. The cast keeps the bit pattern,
    // so a mask with all 32 bits set reads as -1.
    return static_cast<int32_t>(SelfProjector(self).m_IgnoreLayers.m_Bits);
}
void Projector_set_ignoreLayers(MonoObject* self, int32_t layers)
{
    // The reverse cast is well defined for negative numbers: -1 from script becomes 0xFFFFFFFF,
    // which sets every bit, and a value read by the getter is restored unchanged.
    SelfProjector(self).m_IgnoreLayers.m_Bits = static_cast<uint32_t>(layers);
}
MonoObject* Projector_get_material(MonoObject* self)
{
    // The wrapper is looked up from the stored reference's ID, so the projector's material is not
    // dereferenced here.
    return ScriptWrapperOfInstanceID(SelfProjector(self).m_Material.GetInstanceID());
}
void Projector_set_material(MonoObject* self, MonoObject* material)
{
    Projector& projector = SelfProjector(self);
    // Assigns the reference outright, even when it names the same material as before; like the
    // macro's setters, it informs nothing else of the change.
    projector.m_Material = PPtr<Zelva::Material>::FromInstanceID(ScriptLiveInstanceID(material));
}

// Skybox.
MonoObject* Skybox_get_material(MonoObject* self)
{
    // The skybox hands out a material pointer where the projector exposes a reference, so the
    // wrapper is made from the object itself.
    Zelva::Material* material = ScriptingSelf<Skybox>(self).GetMaterial();
    // The null test comes before the wrapper call, and a skybox without a material therefore reads
    // as null in script.
    return material != nullptr ? Scripting::ScriptingWrapperFor(material) : nullptr;
}
void Skybox_set_material(MonoObject* self, MonoObject* material)
{
    Skybox& skybox = ScriptingSelf<Skybox>(self);
    // The script object is resolved to a pointer for SetMaterial, matching the getter. There is no
    // null test here, so the result of the conversion is passed on whatever it is.
    skybox.SetMaterial(ScriptingObjectOf<Zelva::Material>(material));
}

// LensFlare: each setter updates a registered flare's entry.
LensFlare& SelfLensFlare(MonoObject* self)
{
    return ScriptingSelf<LensFlare>(self);
}
MonoObject* LensFlare_get_flare(MonoObject* self)
{
    // GetFlare returns the component's own reference by value, so the getter works whether or not
    // the flare is registered with the manager at that moment.
    return ScriptWrapperOfInstanceID(SelfLensFlare(self).GetFlare().GetInstanceID());
}
void LensFlare_set_flare(MonoObject* self, MonoObject* flare)
{
    LensFlare& lensFlare = SelfLensFlare(self);
    // Goes through SetFlare and not through the field, which is private. Writing the reference
    // past the setter would leave a registered flare's slot with the old asset.
    lensFlare.SetFlare(PPtr<Flare>::FromInstanceID(ScriptLiveInstanceID(flare)));
}
float LensFlare_get_brightness(MonoObject* self)
{
    // Reads the component's stored brightness, not the slot's copy or any faded value the manager
    // works with.
    return SelfLensFlare(self).GetBrightness();
}
void LensFlare_set_brightness(MonoObject* self, float brightness)
{
    // Passed on without a range check at this level, so zero and negative brightness reach the
    // component like any other number.
    SelfLensFlare(self).SetBrightness(brightness);
}
float LensFlare_get_fadeSpeed(MonoObject* self)
{
    return SelfLensFlare(self).GetFadeSpeed();
}
void LensFlare_set_fadeSpeed(MonoObject* self, float speed)
{
    // As with brightness, the speed is forwarded unchanged and the setter carries it to the slot.
    SelfLensFlare(self).SetFadeSpeed(speed);
}
// GetColor returns a reference to the component's member; the assignment copies it into the
// script's struct, so later edits of that struct do not touch the component until the setter is
// called.
void LensFlare_INTERNAL_get_color(MonoObject* self, ColorRGBAf* out)
{
    *out = SelfLensFlare(self).GetColor();
}
void LensFlare_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    // The pointer is dereferenced at once and the colour goes in by reference, so the script's
    // storage needs to live only as long as this call.
    SelfLensFlare(self).SetColor(*color);
}

// Joins adjacent string literals into the full internal-call name. With get_hdr it gives
// ZelvaEngine.ReflectionProbe::get_hdr, which has to match the managed class and method to the
// letter. This macro is distinct from the Probe function above; they differ in case alone.
#define PROBE(name) "ZelvaEngine.ReflectionProbe::" name
// One property becomes two entries: the name is turned into a string for the script side and
// pasted into an identifier for the native side, so the two cannot drift apart by a typing slip.
#define PROBE_PAIR(X, name)                                                                                  \
    X(PROBE("get_" #name), ReflectionProbe_get_##name) X(PROBE("set_" #name), ReflectionProbe_set_##name)
// For the properties made by PROBE_STRUCT. Listing one of them with PROBE_PAIR instead would fail
// to compile, since no function without the INTERNAL_ part exists for it.
#define PROBE_STRUCT_PAIR(X, name)                                                                           \
    X(PROBE("INTERNAL_get_" #name), ReflectionProbe_INTERNAL_get_##name)                                     \
    X(PROBE("INTERNAL_set_" #name), ReflectionProbe_INTERNAL_set_##name)
// A list in macro form: X is supplied by the table definition and is applied to each name and
// function. Entries without a partner, such as the bounds and the render calls, use X directly. An
// entry whose accessor is absent stops the build, whereas an accessor with no entry merely stays
// out of the table.
#define REFLECTION_PROBE_BINDINGS(X)                                                                         \
    PROBE_PAIR(X, type)                                                                                      \
    PROBE_PAIR(X, hdr)                                                                                       \
    PROBE_STRUCT_PAIR(X, size)                                                                               \
    PROBE_STRUCT_PAIR(X, center)                                                                             \
    PROBE_PAIR(X, nearClipPlane)                                                                             \
    PROBE_PAIR(X, farClipPlane)                                                                              \
    PROBE_PAIR(X, shadowDistance)                                                                            \
    PROBE_PAIR(X, resolution)                                                                                \
    PROBE_PAIR(X, cullingMask)                                                                               \
    PROBE_PAIR(X, clearFlags)                                                                                \
    PROBE_STRUCT_PAIR(X, backgroundColor)                                                                    \
    PROBE_PAIR(X, intensity)                                                                                 \
    PROBE_PAIR(X, blendDistance)                                                                             \
    PROBE_PAIR(X, boxProjection)                                                                             \
    X(PROBE("INTERNAL_get_bounds"), ReflectionProbe_INTERNAL_get_bounds)                                     \
    PROBE_PAIR(X, mode)                                                                                      \
    PROBE_PAIR(X, importance)                                                                                \
    PROBE_PAIR(X, refreshMode)                                                                               \
    PROBE_PAIR(X, timeSlicingMode)                                                                           \
    PROBE_PAIR(X, bakedTexture)                                                                              \
    PROBE_PAIR(X, customBakedTexture)                                                                        \
    X(PROBE("get_texture"), ReflectionProbe_get_texture)                                                     \
    X(PROBE("RenderProbe"), ReflectionProbe_RenderProbe)                                                     \
    X(PROBE("IsFinishedRendering"), ReflectionProbe_IsFinishedRendering)                                     \
    X(PROBE("BlendCubemap"), ReflectionProbe_BlendCubemap)
#define PROJECTOR(name) "ZelvaEngine.Projector::" name
// Covers the hand-written orthographic, ignoreLayers and material accessors too, because they
// follow the same Projector_get_ and Projector_set_ naming as the macro's.
#define PROJECTOR_PAIR(X, name)                                                                              \
    X(PROJECTOR("get_" #name), Projector_get_##name) X(PROJECTOR("set_" #name), Projector_set_##name)
#define PROJECTOR_BINDINGS(X)                                                                                \
    PROJECTOR_PAIR(X, nearClipPlane)                                                                         \
    PROJECTOR_PAIR(X, farClipPlane)                                                                          \
    PROJECTOR_PAIR(X, fieldOfView)                                                                           \
    PROJECTOR_PAIR(X, aspectRatio)                                                                           \
    PROJECTOR_PAIR(X, orthographic)                                                                          \
    PROJECTOR_PAIR(X, orthographicSize)                                                                      \
    PROJECTOR_PAIR(X, ignoreLayers)                                                                          \
    PROJECTOR_PAIR(X, material)
#define SKYBOX_BINDINGS(X)                                                                                   \
    X("ZelvaEngine.Skybox::get_material", Skybox_get_material)                                               \
    X("ZelvaEngine.Skybox::set_material", Skybox_set_material)
#define LENS_FLARE(name) "ZelvaEngine.LensFlare::" name
// Written out entry by entry because the list mixes plain names with the two INTERNAL_ ones for
// the colour, which crosses by pointer.
#define LENS_FLARE_BINDINGS(X)                                                                               \
    X(LENS_FLARE("get_flare"), LensFlare_get_flare)                                                          \
    X(LENS_FLARE("set_flare"), LensFlare_set_flare)                                                          \
    X(LENS_FLARE("get_brightness"), LensFlare_get_brightness)                                                \
    X(LENS_FLARE("set_brightness"), LensFlare_set_brightness)                                                \
    X(LENS_FLARE("get_fadeSpeed"), LensFlare_get_fadeSpeed)                                                  \
    X(LENS_FLARE("set_fadeSpeed"), LensFlare_set_fadeSpeed)                                                  \
    X(LENS_FLARE("INTERNAL_get_color"), LensFlare_INTERNAL_get_color)                                        \
    X(LENS_FLARE("INTERNAL_set_color"), LensFlare_INTERNAL_set_color)

// The lists are expanded here and not where they are defined, so every accessor they name must be
// declared above this point. The tables stay inside the unnamed namespace and are reached from
// outside through the getters below.
ZELVA_DEFINE_BINDING_TABLE(kReflectionProbeBindings, REFLECTION_PROBE_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kProjectorBindings, PROJECTOR_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kSkyboxBindings, SKYBOX_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kLensFlareBindings, LENS_FLARE_BINDINGS)
} // namespace

// These stand outside the unnamed namespace because the header declares them for other code;
// inside it they would be different functions with internal linkage.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetReflectionProbeBindingTable, kReflectionProbeBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetProjectorBindingTable, kProjectorBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetSkyboxBindingTable, kSkyboxBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetLensFlareBindingTable, kLensFlareBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddLightingEffectsBindingTables,
                                 {kCoreTableGraphics, kGraphicsPlaceLensFlare, &GetLensFlareBindingTable},
                                 {kCoreTableGraphics, kGraphicsPlaceProjector, &GetProjectorBindingTable},
                                 {kCoreTableGraphics, kGraphicsPlaceSkybox, &GetSkyboxBindingTable},
                                 {kCoreTableReflectionProbe, 0, &GetReflectionProbeBindingTable})
