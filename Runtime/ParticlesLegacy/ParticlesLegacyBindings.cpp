// Internal calls of ZelvaEngine.ParticleEmitter, ParticleAnimator and ParticleRenderer: the
// legacy particle components' settings, their particles as managed arrays, explicit emission
// and simulation, the animator's colour keys and the renderer's texture-sheet frames.

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/ParticlesLegacy/ParticlesLegacyModule.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Returns null while there is no scripting manager. The array getters below then pass a null class
// on instead of reading through the missing manager.
const CommonScriptingClasses* Common()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// The emitter calls below reach their native object through this helper, so the conversion from
// the managed handle is kept in one place. The next two do the same for the other components.
ParticleEmitter& Emitter(MonoObject* self)
{
    return ScriptingSelf<ParticleEmitter>(self);
}
ParticleAnimator& Animator(MonoObject* self)
{
    return ScriptingSelf<ParticleAnimator>(self);
}
ParticleRenderer& LegacyRenderer(MonoObject* self)
{
    return ScriptingSelf<ParticleRenderer>(self);
}

// Limits values coming from scripts. The native setters are called with the result, so a script
// that writes -3 to minSize reads back what was stored for 0.
float NotNegative(float value)
{
    return value < 0.0f ? 0.0f : value;
}

// ParticleEmitter

ManagedBool Emitter_get_emit(MonoObject* self)
{
    // Booleans cross the boundary as ManagedBool, so the getters produce exactly 1 or 0 and the
    // setters take any value other than 0 as true.
    return Emitter(self).GetEmit() ? 1 : 0;
}
void Emitter_set_emit(MonoObject* self, ManagedBool value)
{
    Emitter(self).SetEmit(value != 0);
}

// Generates a getter and setter pair for one float property. CLEAN runs only on the way in, and
// the getter hands back what the emitter holds. The pasted names must match the entries in
// kFunctions, otherwise the table does not compile.
#define ZELVA_EMITTER_FLOAT(NAME, GETTER, SETTER, CLEAN)                                                     \
    float Emitter_get_##NAME(MonoObject* self)                                                               \
    {                                                                                                        \
        return Emitter(self).GETTER();                                                                       \
    }                                                                                                        \
    void Emitter_set_##NAME(MonoObject* self, float value)                                                   \
    {                                                                                                        \
        Emitter(self).SETTER(CLEAN(value));                                                                  \
    }
// Stands in for CLEAN where a negative value has a meaning, as with a spin in the other direction
// or an inverted velocity scale.
float AsIs(float value)
{
    return value;
}
// Each end of a range is limited to zero on its own. Nothing here compares a minimum with its
// maximum, so scripts can set the two in either order.
ZELVA_EMITTER_FLOAT(minSize, GetMinSize, SetMinSize, NotNegative)
ZELVA_EMITTER_FLOAT(maxSize, GetMaxSize, SetMaxSize, NotNegative)
ZELVA_EMITTER_FLOAT(minEnergy, GetMinEnergy, SetMinEnergy, NotNegative)
ZELVA_EMITTER_FLOAT(maxEnergy, GetMaxEnergy, SetMaxEnergy, NotNegative)
ZELVA_EMITTER_FLOAT(minEmission, GetMinEmission, SetMinEmission, NotNegative)
ZELVA_EMITTER_FLOAT(maxEmission, GetMaxEmission, SetMaxEmission, NotNegative)
ZELVA_EMITTER_FLOAT(emitterVelocityScale, GetEmitterVelocityScale, SetEmitterVelocityScale, AsIs)
ZELVA_EMITTER_FLOAT(angularVelocity, GetAngularVelocity, SetAngularVelocity, AsIs)
ZELVA_EMITTER_FLOAT(rndAngularVelocity, GetRndAngularVelocity, SetRndAngularVelocity, NotNegative)
#undef ZELVA_EMITTER_FLOAT

#define ZELVA_EMITTER_VECTOR(NAME, GETTER, SETTER)                                                           \
    void Emitter_get_##NAME(MonoObject* self, Vector3f* out)                                                 \
    {                                                                                                        \
        *out = Emitter(self).GETTER();                                                                       \
    }                                                                                                        \
    void Emitter_set_##NAME(MonoObject* self, const Vector3f* value)                                         \
    {                                                                                                        \
        Emitter(self).SETTER(*value);                                                                        \
    }
ZELVA_EMITTER_VECTOR(worldVelocity, GetWorldVelocity, SetWorldVelocity)
ZELVA_EMITTER_VECTOR(localVelocity, GetLocalVelocity, SetLocalVelocity)
ZELVA_EMITTER_VECTOR(rndVelocity, GetRndVelocity, SetRndVelocity)
#undef ZELVA_EMITTER_VECTOR

ManagedBool Emitter_get_useWorldSpace(MonoObject* self)
{
    // Decides which space the particles' positions and velocities are read in. The renderer
    // applies the emitter's transform only when this is off.
    return Emitter(self).GetUseWorldSpace() ? 1 : 0;
}
void Emitter_set_useWorldSpace(MonoObject* self, ManagedBool value)
{
    Emitter(self).SetUseWorldSpace(value != 0);
}
ManagedBool Emitter_get_rndRotation(MonoObject* self)
{
    // A switch only. The spin amounts are separate float properties, generated above.
    return Emitter(self).GetRndRotation() ? 1 : 0;
}
void Emitter_set_rndRotation(MonoObject* self, ManagedBool value)
{
    Emitter(self).SetRndRotation(value != 0);
}

// Gives the script a snapshot. Changing elements of the returned array does not touch the emitter
// until the array is assigned back through the setter.
MonoArray* Emitter_get_particles(MonoObject* self)
{
    ParticleEmitter& emitter = Emitter(self);
    const CommonScriptingClasses* common = Common();
    // Read once and used for both the allocation and the copy, so the array has exactly as many
    // elements as are written into it.
    const uint32_t count = uint32_t(emitter.GetParticles().size());
    // The element size given here must be that of the managed struct, because ReadParticles fills
    // the array's memory directly as LegacyScriptParticle.
    MonoArray* array = scripting_array_new(common != nullptr ? common->particle : nullptr,
                                           int32_t(sizeof(LegacyScriptParticle)), count);
    // An emitter without particles yields an empty array, not null. The early return also avoids
    // asking for the address of element 0 when there is none.
    if (array == nullptr || count == 0)
        return array;
    emitter.ReadParticles(static_cast<LegacyScriptParticle*>(
                              scripting_array_element_ptr(array, 0, sizeof(LegacyScriptParticle))),
                          0, int(count));
    return array;
}
// Replaces the emitter's particles with those of the array. The whole array is handed over in a
// single call, and an empty one is passed on as well, with a count of 0.
void Emitter_set_particles(MonoObject* self, MonoArray* particles)
{
    const uint32_t count = scripting_array_length_safe(particles);
    // The elements are copied into native memory first, so SetParticles works on a buffer that is
    // independent of the managed array and is released when this function returns.
    std::vector<LegacyScriptParticle> copy(count);
    if (count > 0)
        std::memcpy(copy.data(), scripting_array_element_ptr(particles, 0, sizeof(LegacyScriptParticle)),
                    count * sizeof(LegacyScriptParticle));
    Emitter(self).SetParticles(copy.data(), int(count));
}
int32_t Emitter_get_particleCount(MonoObject* self)
{
    // Takes the size directly from the emitter's array, so a script can ask for the count without
    // the allocation that the particles property makes.
    return int32_t(Emitter(self).GetParticles().size());
}
void Emitter_ClearParticles(MonoObject* self)
{
    Emitter(self).ClearParticles();
}
// Emits a given number of particles at once. The emitter position is reset first, even when the
// count turns out to be zero or negative.
void Emitter_Emit2(MonoObject* self, int32_t count)
{
    ParticleEmitter& emitter = Emitter(self);
    emitter.ResetEmitterPosition();
    // The test must come before the conversion to unsigned, where -1 would turn into 4294967295.
    // The upper limit keeps a huge request from going past the particle maximum in one call.
    if (count > 0)
        emitter.Emit(unsigned(std::min(count, int32_t(kMaxLegacyParticles))), 0.0f);
}
// Emits exactly one particle with every property chosen by the script. Unlike Emit2 it does not
// reset the emitter position, and size and energy are passed on without the limit that the emitter
// properties apply.
void Emitter_Emit3(MonoObject* self, const Vector3f* position, const Vector3f* velocity, float size,
                   float energy, const ColorRGBAf* color, float rotation, float angularVelocity)
{
    const Vector3f place = *position, speed = *velocity;
    // Particles store colours as bytes, so the script's floating-point colour is converted here
    // and loses precision.
    const ColorRGBA32 bytes = ToColorRGBA32(*color);
    Emitter(self).EmitParticle(place, speed, size, energy, bytes, rotation, angularVelocity);
}
// Advances the emitter by a time step the script chooses, independently of the frame time. The
// step is passed on unchanged.
void Emitter_Simulate(MonoObject* self, float deltaTime)
{
    Emitter(self).UpdateParticleSystem(deltaTime);
}
ManagedBool Emitter_get_enabled(MonoObject* self)
{
    // Concerns the component as a whole, whereas the emit property above is a setting of the
    // emitter itself.
    return Emitter(self).GetEnabled() ? 1 : 0;
}
void Emitter_set_enabled(MonoObject* self, ManagedBool value)
{
    Emitter(self).SetEnabled(value != 0);
}

// ParticleAnimator

ManagedBool Animator_get_doesAnimateColor(MonoObject* self)
{
    // Switches the use of the colour keys. The keys have their own accessors further down and can
    // be set while this is off.
    return Animator(self).GetDoesAnimateColor() ? 1 : 0;
}
void Animator_set_doesAnimateColor(MonoObject* self, ManagedBool value)
{
    Animator(self).SetDoesAnimateColor(value != 0);
}
// Vectors are passed by pointer in both directions: the getter writes through out and the setter
// reads through value. Neither pointer is tested, so the managed side has to supply valid ones.
#define ZELVA_ANIMATOR_VECTOR(NAME, GETTER, SETTER)                                                          \
    void Animator_get_##NAME(MonoObject* self, Vector3f* out)                                                \
    {                                                                                                        \
        *out = Animator(self).GETTER();                                                                      \
    }                                                                                                        \
    void Animator_set_##NAME(MonoObject* self, const Vector3f* value)                                        \
    {                                                                                                        \
        Animator(self).SETTER(*value);                                                                       \
    }
// These four are registered under names with an INTERNAL_ prefix, while the functions carry the
// plain property name. The link between them is only their position in the two tables.
ZELVA_ANIMATOR_VECTOR(worldRotationAxis, GetWorldRotationAxis, SetWorldRotationAxis)
ZELVA_ANIMATOR_VECTOR(localRotationAxis, GetLocalRotationAxis, SetLocalRotationAxis)
ZELVA_ANIMATOR_VECTOR(rndForce, GetRndForce, SetRndForce)
ZELVA_ANIMATOR_VECTOR(force, GetForce, SetForce)
#undef ZELVA_ANIMATOR_VECTOR
float Animator_get_sizeGrow(MonoObject* self)
{
    // Returned and stored without a limit at this level, so negative values reach the animator.
    // The same holds for damping.
    return Animator(self).GetSizeGrow();
}
void Animator_set_sizeGrow(MonoObject* self, float value)
{
    Animator(self).SetSizeGrow(value);
}
float Animator_get_damping(MonoObject* self)
{
    return Animator(self).GetDamping();
}
void Animator_set_damping(MonoObject* self, float value)
{
    // Nothing is clamped to a range here, so any restriction on damping has to come from the
    // animator.
    Animator(self).SetDamping(value);
}
ManagedBool Animator_get_autodestruct(MonoObject* self)
{
    return Animator(self).GetAutodestruct() ? 1 : 0;
}
void Animator_set_autodestruct(MonoObject* self, ManagedBool value)
{
    // Goes through a setter meant for script calls instead of a plain field setter. Keep this
    // route when changing the property, as the animator tells script changes apart by it.
    Animator(self).SetAutodestructFromScript(value != 0);
}
// Returns a new array of five colours on each call. As with the particles, editing it has no
// effect until it is assigned back.
MonoArray* Animator_get_colorAnimation(MonoObject* self)
{
    ParticleAnimator& animator = Animator(self);
    const CommonScriptingClasses* common = Common();
    MonoArray* array =
        scripting_array_new(common != nullptr ? common->color : nullptr, sizeof(ColorRGBAf), 5);
    // The only case in which the script receives null, and it must be checked before the element
    // address is taken.
    if (array == nullptr)
        return nullptr;
    // The animator fills a native array first, converting to floating-point colours, and the block
    // is then copied at once. This needs the managed colour to have the same layout as ColorRGBAf.
    ColorRGBAf keys[5];
    animator.GetColorAnimation(keys);
    std::memcpy(scripting_array_element_ptr(array, 0, sizeof(ColorRGBAf)), keys, sizeof(keys));
    return array;
}
void Animator_set_colorAnimation(MonoObject* self, MonoArray* colors)
{
    // Null is reported as its own error, before the length is looked at.
    Scripting::RaiseIfNull(colors);
    // The copy below reads five elements whatever the array holds, so a shorter array would be
    // read past its end. The raise must therefore not return, and a longer array is refused too
    // instead of being cut.
    if (scripting_array_length_safe(colors) != 5)
        Scripting::RaiseZelvaException(" Array needs to contain exactly 5 Colors for colorAnimation.");
    ColorRGBAf keys[5];
    std::memcpy(keys, scripting_array_element_ptr(colors, 0, sizeof(ColorRGBAf)), sizeof(keys));
    Animator(self).SetColorAnimation(keys);
}

// ParticleRenderer

int32_t Renderer_get_particleRenderMode(MonoObject* self)
{
    // The value is the plain number of a LegacyParticleRenderMode, 0 through 5, so the managed
    // enumeration has to use the same numbers.
    return LegacyRenderer(self).GetRenderMode();
}
void Renderer_set_particleRenderMode(MonoObject* self, int32_t mode)
{
    // Not checked against the known modes. A value such as 9 is stored and makes RenderParticles
    // write four equal corners per particle, so nothing is seen.
    LegacyRenderer(self).SetRenderMode(mode);
}
// Has no CLEAN step, unlike the emitter's macro. SetUVAnimationCycles applies its own lower limit
// of zero, while the other four setters store the value as given.
#define ZELVA_RENDERER_FLOAT(NAME, GETTER, SETTER)                                                           \
    float Renderer_get_##NAME(MonoObject* self)                                                              \
    {                                                                                                        \
        return LegacyRenderer(self).GETTER();                                                                \
    }                                                                                                        \
    void Renderer_set_##NAME(MonoObject* self, float value)                                                  \
    {                                                                                                        \
        LegacyRenderer(self).SETTER(value);                                                                  \
    }
// All five are read at draw time, so a change shows with the next draw and needs no rebuild. The
// length and velocity scales also enter the bounds of the stretched mode.
ZELVA_RENDERER_FLOAT(lengthScale, GetLengthScale, SetLengthScale)
ZELVA_RENDERER_FLOAT(velocityScale, GetVelocityScale, SetVelocityScale)
ZELVA_RENDERER_FLOAT(cameraVelocityScale, GetCameraVelocityScale, SetCameraVelocityScale)
ZELVA_RENDERER_FLOAT(maxParticleSize, GetMaxParticleSize, SetMaxParticleSize)
ZELVA_RENDERER_FLOAT(uvAnimationCycles, GetUVAnimationCycles, SetUVAnimationCycles)
#undef ZELVA_RENDERER_FLOAT
int32_t Renderer_get_uvAnimationXTile(MonoObject* self)
{
    // Returns the stored count, which can differ from the length of the frame table after uvTiles
    // has been assigned.
    return LegacyRenderer(self).GetUVAnimationXTile();
}
void Renderer_set_uvAnimationXTile(MonoObject* self, int32_t value)
{
    // Values below 1 become 1. A real change rebuilds the frames, so a script that wants its own
    // uvTiles must assign them after the tile counts.
    LegacyRenderer(self).SetUVAnimationXTile(value);
}
int32_t Renderer_get_uvAnimationYTile(MonoObject* self)
{
    return LegacyRenderer(self).GetUVAnimationYTile();
}
void Renderer_set_uvAnimationYTile(MonoObject* self, int32_t value)
{
    // Behaves as the column count does. Setting both counts one after the other builds the table
    // twice, the first time with the old row count.
    LegacyRenderer(self).SetUVAnimationYTile(value);
}
// Returns a copy of the frames in use, whether generated or assigned. For a sheet of one tile the
// table is empty, and so is the array.
MonoArray* Renderer_get_uvTiles(MonoObject* self)
{
    const dynamic_array<Rectf>& frames = LegacyRenderer(self).GetUVFrames();
    const CommonScriptingClasses* common = Common();
    MonoArray* array = scripting_array_new(common != nullptr ? common->rect : nullptr, sizeof(Rectf),
                                           uint32_t(frames.size()));
    // Both conditions matter: the allocation may fail, and an empty array has no element 0 to
    // point at.
    if (array != nullptr && !frames.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(Rectf)), frames.data(),
                    frames.size() * sizeof(Rectf));
    return array;
}
// Assigns custom frames in the order they are to be played. An empty array is allowed and returns
// the renderer to the whole texture, but null is an error.
void Renderer_set_uvTiles(MonoObject* self, MonoArray* tiles)
{
    Scripting::RaiseIfNull(tiles);
    const uint32_t count = scripting_array_length_safe(tiles);
    // A native copy keeps SetUVFrames free of managed memory. It also meets that method's need for
    // a source outside its own table, which it frees before copying.
    std::vector<Rectf> frames(count);
    if (count > 0)
        std::memcpy(frames.data(), scripting_array_element_ptr(tiles, 0, sizeof(Rectf)),
                    count * sizeof(Rectf));
    LegacyRenderer(self).SetUVFrames(frames.data(), int(count));
}

// Short-lived prefixes, joined to the literals that follow by the compiler. E "get_emit" becomes
// the single string ZelvaEngine.ParticleEmitter::get_emit. They are undefined right after the
// table.
#define E "ZelvaEngine.ParticleEmitter::"
#define A "ZelvaEngine.ParticleAnimator::"
#define R "ZelvaEngine.ParticleRenderer::"
// Matched with kFunctions by index alone, so both tables must be edited together and in the same
// order. Entry 16, INTERNAL_get_worldVelocity, belongs to Emitter_get_worldVelocity in the same
// place below. The strings have to equal the managed class and method names, and the null pointer
// marks the end.
const char* const kNames[] = {E "get_emit",
                              E "set_emit",
                              E "get_minSize",
                              E "set_minSize",
                              E "get_maxSize",
                              E "set_maxSize",
                              E "get_minEnergy",
                              E "set_minEnergy",
                              E "get_maxEnergy",
                              E "set_maxEnergy",
                              E "get_minEmission",
                              E "set_minEmission",
                              E "get_maxEmission",
                              E "set_maxEmission",
                              E "get_emitterVelocityScale",
                              E "set_emitterVelocityScale",
                              E "INTERNAL_get_worldVelocity",
                              E "INTERNAL_set_worldVelocity",
                              E "INTERNAL_get_localVelocity",
                              E "INTERNAL_set_localVelocity",
                              E "INTERNAL_get_rndVelocity",
                              E "INTERNAL_set_rndVelocity",
                              E "get_useWorldSpace",
                              E "set_useWorldSpace",
                              E "get_rndRotation",
                              E "set_rndRotation",
                              E "get_angularVelocity",
                              E "set_angularVelocity",
                              E "get_rndAngularVelocity",
                              E "set_rndAngularVelocity",
                              E "get_particles",
                              E "set_particles",
                              E "get_particleCount",
                              E "INTERNAL_CALL_ClearParticles",
                              E "Emit2",
                              E "Emit3",
                              E "Simulate",
                              E "get_enabled",
                              E "set_enabled",
                              A "get_doesAnimateColor",
                              A "set_doesAnimateColor",
                              A "INTERNAL_get_worldRotationAxis",
                              A "INTERNAL_set_worldRotationAxis",
                              A "INTERNAL_get_localRotationAxis",
                              A "INTERNAL_set_localRotationAxis",
                              A "get_sizeGrow",
                              A "set_sizeGrow",
                              A "INTERNAL_get_rndForce",
                              A "INTERNAL_set_rndForce",
                              A "INTERNAL_get_force",
                              A "INTERNAL_set_force",
                              A "get_damping",
                              A "set_damping",
                              A "get_autodestruct",
                              A "set_autodestruct",
                              A "get_colorAnimation",
                              A "set_colorAnimation",
                              R "get_particleRenderMode",
                              R "set_particleRenderMode",
                              R "get_lengthScale",
                              R "set_lengthScale",
                              R "get_velocityScale",
                              R "set_velocityScale",
                              R "get_cameraVelocityScale",
                              R "set_cameraVelocityScale",
                              R "get_maxParticleSize",
                              R "set_maxParticleSize",
                              R "get_uvAnimationXTile",
                              R "set_uvAnimationXTile",
                              R "get_uvAnimationYTile",
                              R "set_uvAnimationYTile",
                              R "get_uvAnimationCycles",
                              R "set_uvAnimationCycles",
                              R "get_uvTiles",
                              R "set_uvTiles",
                              nullptr};
#undef E
#undef A
#undef R
// The casts drop the signatures, so the compiler cannot notice a function whose parameters differ
// from its managed declaration. The order follows the names, not the order of definition above:
// the angular velocity pairs, for example, come after the rotation switch.
const void* const kFunctions[] = {(const void*)&Emitter_get_emit,
                                  (const void*)&Emitter_set_emit,
                                  (const void*)&Emitter_get_minSize,
                                  (const void*)&Emitter_set_minSize,
                                  (const void*)&Emitter_get_maxSize,
                                  (const void*)&Emitter_set_maxSize,
                                  (const void*)&Emitter_get_minEnergy,
                                  (const void*)&Emitter_set_minEnergy,
                                  (const void*)&Emitter_get_maxEnergy,
                                  (const void*)&Emitter_set_maxEnergy,
                                  (const void*)&Emitter_get_minEmission,
                                  (const void*)&Emitter_set_minEmission,
                                  (const void*)&Emitter_get_maxEmission,
                                  (const void*)&Emitter_set_maxEmission,
                                  (const void*)&Emitter_get_emitterVelocityScale,
                                  (const void*)&Emitter_set_emitterVelocityScale,
                                  (const void*)&Emitter_get_worldVelocity,
                                  (const void*)&Emitter_set_worldVelocity,
                                  (const void*)&Emitter_get_localVelocity,
                                  (const void*)&Emitter_set_localVelocity,
                                  (const void*)&Emitter_get_rndVelocity,
                                  (const void*)&Emitter_set_rndVelocity,
                                  (const void*)&Emitter_get_useWorldSpace,
                                  (const void*)&Emitter_set_useWorldSpace,
                                  (const void*)&Emitter_get_rndRotation,
                                  (const void*)&Emitter_set_rndRotation,
                                  (const void*)&Emitter_get_angularVelocity,
                                  (const void*)&Emitter_set_angularVelocity,
                                  (const void*)&Emitter_get_rndAngularVelocity,
                                  (const void*)&Emitter_set_rndAngularVelocity,
                                  (const void*)&Emitter_get_particles,
                                  (const void*)&Emitter_set_particles,
                                  (const void*)&Emitter_get_particleCount,
                                  (const void*)&Emitter_ClearParticles,
                                  (const void*)&Emitter_Emit2,
                                  (const void*)&Emitter_Emit3,
                                  (const void*)&Emitter_Simulate,
                                  (const void*)&Emitter_get_enabled,
                                  (const void*)&Emitter_set_enabled,
                                  (const void*)&Animator_get_doesAnimateColor,
                                  (const void*)&Animator_set_doesAnimateColor,
                                  (const void*)&Animator_get_worldRotationAxis,
                                  (const void*)&Animator_set_worldRotationAxis,
                                  (const void*)&Animator_get_localRotationAxis,
                                  (const void*)&Animator_set_localRotationAxis,
                                  (const void*)&Animator_get_sizeGrow,
                                  (const void*)&Animator_set_sizeGrow,
                                  (const void*)&Animator_get_rndForce,
                                  (const void*)&Animator_set_rndForce,
                                  (const void*)&Animator_get_force,
                                  (const void*)&Animator_set_force,
                                  (const void*)&Animator_get_damping,
                                  (const void*)&Animator_set_damping,
                                  (const void*)&Animator_get_autodestruct,
                                  (const void*)&Animator_set_autodestruct,
                                  (const void*)&Animator_get_colorAnimation,
                                  (const void*)&Animator_set_colorAnimation,
                                  (const void*)&Renderer_get_particleRenderMode,
                                  (const void*)&Renderer_set_particleRenderMode,
                                  (const void*)&Renderer_get_lengthScale,
                                  (const void*)&Renderer_set_lengthScale,
                                  (const void*)&Renderer_get_velocityScale,
                                  (const void*)&Renderer_set_velocityScale,
                                  (const void*)&Renderer_get_cameraVelocityScale,
                                  (const void*)&Renderer_set_cameraVelocityScale,
                                  (const void*)&Renderer_get_maxParticleSize,
                                  (const void*)&Renderer_set_maxParticleSize,
                                  (const void*)&Renderer_get_uvAnimationXTile,
                                  (const void*)&Renderer_set_uvAnimationXTile,
                                  (const void*)&Renderer_get_uvAnimationYTile,
                                  (const void*)&Renderer_set_uvAnimationYTile,
                                  (const void*)&Renderer_get_uvAnimationCycles,
                                  (const void*)&Renderer_set_uvAnimationCycles,
                                  (const void*)&Renderer_get_uvTiles,
                                  (const void*)&Renderer_set_uvTiles};
// A forgotten or surplus name stops the build here. Two swapped names would pass, since only the
// number is compared: 39 for the emitter, 18 for the animator and 18 for the renderer.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 76, "75 names and the end mark");
// This table has no end mark, so it is one shorter than the names. Adding a binding means raising
// both numbers.
static_assert(sizeof(kFunctions) / sizeof(kFunctions[0]) == 75, "a function per name");
// Holds the two arrays together. They are constants at namespace scope, so they stay valid as long
// as the program runs.
const BindingTable kTable = {kNames, kFunctions};
} // namespace

// Stands outside the unnamed namespace, whose contents are visible only in this source file, so
// the getter is the way for other code to reach the table.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetLegacyParticleBindingTable, kTable)
