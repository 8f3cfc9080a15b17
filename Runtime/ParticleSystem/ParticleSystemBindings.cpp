// Internal calls of ZelvaEngine.ParticleSystem, ParticleSystemRenderer, ParticleCollisionEvent
// and ParticleSystemExtensionsImpl: one table, registered by the particle module's binding
// callback. The particle system calls wait for the frame's particle jobs before they touch a
// system, so scripts see and change systems only between jobs.

#include "Runtime/ParticleSystem/ParticleSystemBindings.h"

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Serialization/PPtr.h"

#include <algorithm>
#include <cstring>

namespace
{
// The system behind self, after the frame's jobs have finished.
ParticleSystem& Self(MonoObject* self)
{
    // Self is resolved first and the wait comes second. SyncJobs takes no system, so the wait is
    // not limited to self. Once it returns, the caller can work through the reference without a
    // particle job touching the same data. Each call of Self waits again, so functions that need
    // the system more than once keep the reference in a local.
    ParticleSystem& system = ScriptingSelf<ParticleSystem>(self);
    ParticleSystem::SyncJobs();
    return system;
}

float ParticleSystem_get_startDelay(MonoObject* self)
{
    // GetSettings hands out a reference into the system, so this getter and its setter reach the
    // same field. Self has to return before the member call can start, which puts the wait ahead
    // of the access.
    return Self(self).GetSettings().startDelay;
}
void ParticleSystem_set_startDelay(MonoObject* self, float value)
{
    Self(self).GetSettings().startDelay = value;
}
ManagedBool ParticleSystem_get_isPlaying(MonoObject* self)
{
    // The bool is turned into exactly 1 or 0 for the managed side; the other flag getters here do
    // the same.
    return Self(self).IsPlaying() ? 1 : 0;
}
ManagedBool ParticleSystem_get_isStopped(MonoObject* self)
{
    return Self(self).IsStopped() ? 1 : 0;
}
ManagedBool ParticleSystem_get_isPaused(MonoObject* self)
{
    return Self(self).IsPaused() ? 1 : 0;
}
ManagedBool ParticleSystem_get_loop(MonoObject* self)
{
    return Self(self).GetSettings().looping ? 1 : 0;
}
void ParticleSystem_set_loop(MonoObject* self, ManagedBool value)
{
    // Any nonzero value counts as true: a 2 from managed code is stored as true, and get_loop then
    // reports 1.
    Self(self).GetSettings().looping = value != 0;
}
ManagedBool ParticleSystem_get_playOnAwake(MonoObject* self)
{
    return Self(self).GetSettings().playOnAwake ? 1 : 0;
}
void ParticleSystem_set_playOnAwake(MonoObject* self, ManagedBool value)
{
    Self(self).GetSettings().playOnAwake = value != 0;
}
float ParticleSystem_get_time(MonoObject* self)
{
    return Self(self).GetState().time;
}
void ParticleSystem_set_time(MonoObject* self, float value)
{
    // The time is part of the system's running state, while looping, speed and length are
    // settings. Storing it changes that one field; this call does not itself simulate the span
    // that was skipped.
    Self(self).GetState().time = value;
}
float ParticleSystem_get_duration(MonoObject* self)
{
    // The binding table has no setter for the length, so through these calls scripts can read it
    // but not change it.
    return Self(self).GetSettings().lengthInSec;
}
float ParticleSystem_get_playbackSpeed(MonoObject* self)
{
    return Self(self).GetSettings().speed;
}
void ParticleSystem_set_playbackSpeed(MonoObject* self, float value)
{
    Self(self).GetSettings().speed = value;
}
int32_t ParticleSystem_get_particleCount(MonoObject* self)
{
    // The count is taken after the wait, so it includes what the finished jobs added or removed.
    // GetParticles below bounds its copy by the same count.
    return int32_t(Self(self).GetParticles().Count());
}
ManagedBool ParticleSystem_get_enableEmission(MonoObject* self)
{
    return Self(self).GetEmissionModule().enabled ? 1 : 0;
}
void ParticleSystem_set_enableEmission(MonoObject* self, ManagedBool value)
{
    ParticleSystem& system = Self(self);
    // Switching emission on or off changes what the procedural state was built on, so the flag
    // goes up with the switch. Both writes follow the wait in Self, so no job sees one without the
    // other. The flag is raised even when the new value equals the old one.
    system.GetState().invalidateProcedural = true;
    system.GetEmissionModule().enabled = value != 0;
}

// A curve's scalar, rebuilt fast forms; the procedural state is invalidated where the value
// changes what the closed forms assume.
void StoreScalar(ParticleSystem& system, MinMaxCurve& curve, float value, bool invalidate)
{
    // The flag is raised here but not lowered, and no comparison with the old value is made.
    // Emission rate, start speed and start lifetime pass true; start size and start rotation pass
    // false, so changing those two leaves the procedural state valid.
    if (invalidate)
        system.GetState().invalidateProcedural = true;
    // Going through SetScalar, rather than writing a field of the curve, is what rebuilds the fast
    // forms. A direct write would leave them describing the old scalar.
    curve.SetScalar(value);
}

float ParticleSystem_get_emissionRate(MonoObject* self)
{
    return Self(self).GetEmissionModule().rate.GetScalar();
}
void ParticleSystem_set_emissionRate(MonoObject* self, float value)
{
    ParticleSystem& system = Self(self);
    // The curve is passed by reference, so StoreScalar changes the system's own emission rate. The
    // system goes along because the flag to raise lives in its state, not in the curve.
    StoreScalar(system, system.GetEmissionModule().rate, value, true);
}
float ParticleSystem_get_startSpeed(MonoObject* self)
{
    return Self(self).GetInitialModule().startSpeed.GetScalar();
}
void ParticleSystem_set_startSpeed(MonoObject* self, float value)
{
    ParticleSystem& system = Self(self);
    StoreScalar(system, system.GetInitialModule().startSpeed, value, true);
}
float ParticleSystem_get_startSize(MonoObject* self)
{
    return Self(self).GetInitialModule().startSize.GetScalar();
}
void ParticleSystem_set_startSize(MonoObject* self, float value)
{
    ParticleSystem& system = Self(self);
    StoreScalar(system, system.GetInitialModule().startSize, value, false);
}
void ParticleSystem_INTERNAL_get_startColor(MonoObject* self, ColorRGBAf* value)
{
    // The colour is stored as four bytes and scripts get floats, so each channel is divided by
    // 255: 255 becomes 1.0, 51 becomes 0.2 and 0 stays 0. Just the maxColor end of the start
    // colour is reported.
    const ColorRGBA32 c = Self(self).GetInitialModule().startColor.maxColor;
    *value = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
void ParticleSystem_INTERNAL_set_startColor(MonoObject* self, const ColorRGBAf* value)
{
    // The reference makes the four writes below land in the module itself; a copy would lose them.
    // They change maxColor alone, the same member the getter reads. Channels are reduced to bytes,
    // so a value may not come back exactly: 0.5 lies between 127/255 and 128/255 and has no byte
    // of its own.
    ColorRGBA32& c = Self(self).GetInitialModule().startColor.maxColor;
    c.r = NormalizedFloatToByte(value->r);
    c.g = NormalizedFloatToByte(value->g);
    c.b = NormalizedFloatToByte(value->b);
    c.a = NormalizedFloatToByte(value->a);
}
float ParticleSystem_get_startRotation(MonoObject* self)
{
    return Self(self).GetInitialModule().startRotation.GetScalar();
}
void ParticleSystem_set_startRotation(MonoObject* self, float value)
{
    ParticleSystem& system = Self(self);
    StoreScalar(system, system.GetInitialModule().startRotation, value, false);
}
float ParticleSystem_get_startLifetime(MonoObject* self)
{
    return Self(self).GetInitialModule().startLifetime.GetScalar();
}
void ParticleSystem_set_startLifetime(MonoObject* self, float value)
{
    ParticleSystem& system = Self(self);
    StoreScalar(system, system.GetInitialModule().startLifetime, value, true);
}
float ParticleSystem_get_gravityModifier(MonoObject* self)
{
    return Self(self).GetInitialModule().gravityModifier;
}
void ParticleSystem_set_gravityModifier(MonoObject* self, float value)
{
    ParticleSystem& system = Self(self);
    // Gravity is a plain float and not a curve, so StoreScalar does not fit and the flag is raised
    // by hand. Leaving it out would keep procedural state that was built with the old gravity.
    system.GetState().invalidateProcedural = true;
    system.GetInitialModule().gravityModifier = value;
}
int32_t ParticleSystem_get_maxParticles(MonoObject* self)
{
    return Self(self).GetInitialModule().maxNumParticles;
}
void ParticleSystem_set_maxParticles(MonoObject* self, int32_t value)
{
    // This stores the new limit and nothing else; the call does not itself remove particles that
    // already exist.
    Self(self).GetInitialModule().maxNumParticles = value;
}
int32_t ParticleSystem_get_simulationSpace(MonoObject* self)
{
    // Scripts see an integer where the settings hold a bool: 0 means the particles move with the
    // transform, 1 means they do not.
    return Self(self).GetSettings().moveWithTransform ? 0 : 1;
}
void ParticleSystem_set_simulationSpace(MonoObject* self, int32_t value)
{
    // Every value other than 0 selects the space that does not follow the transform, so a 2
    // written here reads back as 1. The mapping must stay the mirror of the getter's.
    Self(self).GetSettings().moveWithTransform = value == 0;
}
uint32_t ParticleSystem_get_randomSeed(MonoObject* self)
{
    return Self(self).GetSettings().randomSeed;
}
void ParticleSystem_set_randomSeed(MonoObject* self, uint32_t value)
{
    Self(self).GetSettings().randomSeed = value;
}

// The first element of a particle array; null for an empty or null array.
ScriptParticle* ParticleElements(MonoArray* array, uint32_t count)
{
    // The test comes before the element address is taken, because an array without elements has no
    // element 0 to point at.
    if (array == nullptr || count == 0)
        return nullptr;
    // The pointer leads into the managed array's own storage, so what is written through it lands
    // in the script's array. The size of ScriptParticle serves as the element stride and must
    // therefore match the managed particle's layout.
    return static_cast<ScriptParticle*>(
        scripting_array_element_ptr(array, 0, int32_t(sizeof(ScriptParticle))));
}

void ParticleSystem_SetParticles(MonoObject* self, MonoArray* particles, int32_t size)
{
    ParticleSystem& system = Self(self);
    const uint32_t length = scripting_array_length_safe(particles);
    // The whole array is the default, and size narrows it only when it lies between 0 and the
    // length. With 10 elements, a size of 4 gives 4, while -1 and 20 both give 10. The sign test
    // must come first, since a negative size cast to unsigned would become a huge number.
    uint32_t n = length;
    if (size >= 0 && uint32_t(size) <= length)
        n = uint32_t(size);
    // The count is capped at the largest int before the conversion, so it cannot turn negative.
    // With n at 0 the system receives a null pointer together with a count of 0.
    system.SetParticles(ParticleElements(particles, n), int(std::min<uint32_t>(n, 0x7FFFFFFFu)));
}
int32_t ParticleSystem_GetParticles(MonoObject* self, MonoArray* particles)
{
    ParticleSystem& system = Self(self);
    const uint32_t length = scripting_array_length_safe(particles);
    // The copy is bounded by both sides: an array of 100 with 30 live particles gives 30, and an
    // array of 10 gives 10. Array elements beyond that number are outside the range handed to the
    // system.
    const size_t n = std::min<size_t>(length, system.GetParticles().Count());
    // Leaving here means the call below gets a real element pointer, since ParticleElements
    // returns null for a count of 0.
    if (n == 0)
        return 0;
    return system.GetParticles(ParticleElements(particles, uint32_t(n)), int(n));
}
void ParticleSystem_Internal_Simulate(MonoObject* self, float t, ManagedBool restart)
{
    Self(self).Simulate(t, restart != 0);
}
void ParticleSystem_Internal_Play(MonoObject* self)
{
    Self(self).Play(true);
}
void ParticleSystem_Internal_Stop(MonoObject* self)
{
    Self(self).Stop();
}
void ParticleSystem_Internal_Pause(MonoObject* self)
{
    Self(self).Pause();
}
void ParticleSystem_Internal_Clear(MonoObject* self)
{
    Self(self).Clear(true);
}
ManagedBool ParticleSystem_Internal_IsAlive(MonoObject* self)
{
    return Self(self).IsAlive() ? 1 : 0;
}
void ParticleSystem_INTERNAL_CALL_Emit(MonoObject* self, int32_t count)
{
    // This form emits by number; Internal_Emit below hands over one particle with its values
    // filled in by the script.
    Self(self).Emit(count);
}
void ParticleSystem_Internal_Emit(MonoObject* self, const ScriptParticle* particle)
{
    ParticleSystem& system = Self(self);
    // A null particle emits nothing, though the wait in Self has already taken place by then.
    if (particle != nullptr)
        system.EmitParticle(*particle);
}

// The renderer calls read settings the particle jobs read too: setters wait for the jobs.
ParticleSystemRenderer& Renderer(MonoObject* self)
{
    // There is no wait here. The getters use this directly, as reading alongside jobs that also
    // read does not disturb them; anything that writes must wait first, as RendererForWrite does.
    return ScriptingSelf<ParticleSystemRenderer>(self);
}
ParticleRendererSettings& RendererForWrite(MonoObject* self)
{
    ParticleSystemRenderer& renderer = Renderer(self);
    // The wait has to end before the reference is handed out, because the caller assigns through
    // it straight away. A new setter for a field of these settings should go through this function
    // and not through Renderer.
    ParticleSystem::SyncJobs();
    return renderer.GetSettings();
}

int32_t ParticleSystemRenderer_get_renderMode(MonoObject* self)
{
    return Renderer(self).GetSettings().renderMode;
}
void ParticleSystemRenderer_set_renderMode(MonoObject* self, int32_t value)
{
    RendererForWrite(self).renderMode = value;
}
float ParticleSystemRenderer_get_lengthScale(MonoObject* self)
{
    return Renderer(self).GetSettings().lengthScale;
}
void ParticleSystemRenderer_set_lengthScale(MonoObject* self, float value)
{
    RendererForWrite(self).lengthScale = value;
}
float ParticleSystemRenderer_get_velocityScale(MonoObject* self)
{
    return Renderer(self).GetSettings().velocityScale;
}
void ParticleSystemRenderer_set_velocityScale(MonoObject* self, float value)
{
    RendererForWrite(self).velocityScale = value;
}
float ParticleSystemRenderer_get_cameraVelocityScale(MonoObject* self)
{
    return Renderer(self).GetSettings().cameraVelocityScale;
}
void ParticleSystemRenderer_set_cameraVelocityScale(MonoObject* self, float value)
{
    RendererForWrite(self).cameraVelocityScale = value;
}
float ParticleSystemRenderer_get_maxParticleSize(MonoObject* self)
{
    return Renderer(self).GetSettings().maxParticleSize;
}
void ParticleSystemRenderer_set_maxParticleSize(MonoObject* self, float value)
{
    RendererForWrite(self).maxParticleSize = value;
}
MonoObject* ParticleSystemRenderer_get_mesh(MonoObject* self)
{
    // Scripts see the first mesh slot only. The slot holds a reference by instance ID, which is
    // turned into a pointer here and then into its managed wrapper.
    Mesh* mesh = Renderer(self).meshes[0];
    return Scripting::ScriptingWrapperFor(mesh);
}
void ParticleSystemRenderer_set_mesh(MonoObject* self, MonoObject* mesh)
{
    ParticleSystemRenderer& renderer = Renderer(self);
    // The meshes belong to the renderer and not to its settings, so RendererForWrite does not help
    // and the wait is made here, before the slot changes.
    ParticleSystem::SyncJobs();
    // The slot takes the instance ID behind the managed object, not a pointer to the mesh.
    renderer.meshes[0].SetInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(mesh));
    // The refresh must follow the new ID; done earlier, the cache would be built from the previous
    // mesh.
    renderer.RefreshMeshCache();
}

MonoObject* ParticleCollisionEvent_InstanceIDToCollider(int32_t instanceID)
{
    // An ID of 0 stands for no object, so the script gets null without any lookup.
    if (instanceID == 0)
        return nullptr;
    PPtr<Object> reference;
    reference.SetInstanceID(instanceID);
    return Scripting::ScriptingWrapperFor(reference);
}

// The store of the events of the last completed update.
const dynamic_array<CollisionEventRecord>& ReadEvents(const ParticleSystem& system)
{
    const ParticleBuffer& ps = system.GetParticles();
    // There are two stores, and the exclusive or with 1 picks the one not being written: write
    // index 0 reads store 1, and 1 reads store 0. This holds only while the index is 0 or 1. The
    // result is a reference to the system's own store, not a snapshot.
    return ps.collisionEvents[ps.collisionWriteIndex ^ 1];
}

int32_t ParticleSystemExtensionsImpl_GetSafeCollisionEventSize(MonoObject* system)
{
    // This counts the events of all receivers together. It is therefore an upper bound for one
    // target, and an array of this size has room for whatever GetCollisionEvents finds in the same
    // store.
    return int32_t(ReadEvents(ScriptingSelf<ParticleSystem>(system)).size());
}

// The game object's instance ID of the event's receiver (0 when it or its game object is gone).
int32_t ReceiverGameObjectID(const CollisionEventRecord& event)
{
    // The event keeps an instance ID instead of a pointer, so a receiver destroyed since the
    // collision is noticed by this lookup. The cast also turns away an object that is not a
    // component.
    Zelva::Component* receiver =
        dynamic_zelva_object_cast<Zelva::Component>(Object::IDToPointer(event.targetInstanceID));
    Zelva::GameObject* go = receiver != nullptr ? receiver->GetGameObjectPtr() : nullptr;
    // The ID returned is the game object's and not the component's, because scripts ask for events
    // by game object.
    return go != nullptr ? go->GetInstanceID() : 0;
}

// The managed event: intersection, normal and velocity, then the collider's instance ID.
struct ManagedCollisionEvent
{
    // Elements are copied bytewise into the managed array, so order and size of these fields must
    // match the managed struct. The offsets are 0, 12 and 24 for the vectors and 36 for the ID.
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
};
// Three vectors of 12 bytes and a 4-byte ID make 40. A new field or added padding stops the build
// here instead of shifting every later element of the script's array.
static_assert(sizeof(ManagedCollisionEvent) == 40, "the managed collision event has 40 bytes");

int32_t ParticleSystemExtensionsImpl_GetCollisionEvents(MonoObject* system, MonoObject* target,
                                                        MonoArray* events)
{
    const ParticleSystem& self = ScriptingSelf<ParticleSystem>(system);
    const Zelva::GameObject& go = ScriptingSelf<Zelva::GameObject>(target);
    // The target is compared by instance ID, the same form ReceiverGameObjectID returns.
    const int32_t wanted = go.GetInstanceID();
    const uint32_t capacity = scripting_array_length_safe(events);
    const dynamic_array<CollisionEventRecord>& store = ReadEvents(self);
    size_t i = 0;
    // This skips to the first event of the target. If there is none, i ends at the store's size,
    // the copy loop does not start and the result is 0.
    while (i < store.size() && ReceiverGameObjectID(store[i]) != wanted)
        ++i;
    uint32_t copied = 0;
    // One unbroken run is copied, so the store has to keep the events of a receiver next to each
    // other. For receivers A, A, B, B, B, C and target B, i starts at 2; an array of 5 gets three
    // events, an array of 2 gets the first two. The bounds tests stand before the access to
    // store[i] and must stay there.
    for (; i < store.size() && copied < capacity && ReceiverGameObjectID(store[i]) == wanted; ++i, ++copied)
    {
        ManagedCollisionEvent element;
        element.intersection = store[i].intersection;
        element.normal = store[i].normal;
        element.velocity = store[i].velocity;
        element.colliderInstanceID = store[i].colliderInstanceID;
        // The index into the managed array is copied, not i, so the target's events fill it from
        // element 0 wherever their run begins in the store.
        std::memcpy(scripting_array_element_ptr(events, copied, int32_t(sizeof(element))), &element,
                    sizeof(element));
    }
    // The count tells the script how many elements are valid; those after it keep their earlier
    // contents.
    return int32_t(copied);
}

// Each row pairs the managed class and method name with the native function that serves it. The
// functions have internal linkage, so one without a row here cannot be reached from scripts.
// Parameters and return type must agree with the managed declaration. Each line but the last needs
// its trailing backslash, or the list ends early.
#define PARTICLE_SYSTEM_BINDINGS(X)                                                                          \
    X("ZelvaEngine.ParticleSystem::get_startDelay", ParticleSystem_get_startDelay)                           \
    X("ZelvaEngine.ParticleSystem::set_startDelay", ParticleSystem_set_startDelay)                           \
    X("ZelvaEngine.ParticleSystem::get_isPlaying", ParticleSystem_get_isPlaying)                             \
    X("ZelvaEngine.ParticleSystem::get_isStopped", ParticleSystem_get_isStopped)                             \
    X("ZelvaEngine.ParticleSystem::get_isPaused", ParticleSystem_get_isPaused)                               \
    X("ZelvaEngine.ParticleSystem::get_loop", ParticleSystem_get_loop)                                       \
    X("ZelvaEngine.ParticleSystem::set_loop", ParticleSystem_set_loop)                                       \
    X("ZelvaEngine.ParticleSystem::get_playOnAwake", ParticleSystem_get_playOnAwake)                         \
    X("ZelvaEngine.ParticleSystem::set_playOnAwake", ParticleSystem_set_playOnAwake)                         \
    X("ZelvaEngine.ParticleSystem::get_time", ParticleSystem_get_time)                                       \
    X("ZelvaEngine.ParticleSystem::set_time", ParticleSystem_set_time)                                       \
    X("ZelvaEngine.ParticleSystem::get_duration", ParticleSystem_get_duration)                               \
    X("ZelvaEngine.ParticleSystem::get_playbackSpeed", ParticleSystem_get_playbackSpeed)                     \
    X("ZelvaEngine.ParticleSystem::set_playbackSpeed", ParticleSystem_set_playbackSpeed)                     \
    X("ZelvaEngine.ParticleSystem::get_particleCount", ParticleSystem_get_particleCount)                     \
    X("ZelvaEngine.ParticleSystem::get_enableEmission", ParticleSystem_get_enableEmission)                   \
    X("ZelvaEngine.ParticleSystem::set_enableEmission", ParticleSystem_set_enableEmission)                   \
    X("ZelvaEngine.ParticleSystem::get_emissionRate", ParticleSystem_get_emissionRate)                       \
    X("ZelvaEngine.ParticleSystem::set_emissionRate", ParticleSystem_set_emissionRate)                       \
    X("ZelvaEngine.ParticleSystem::get_startSpeed", ParticleSystem_get_startSpeed)                           \
    X("ZelvaEngine.ParticleSystem::set_startSpeed", ParticleSystem_set_startSpeed)                           \
    X("ZelvaEngine.ParticleSystem::get_startSize", ParticleSystem_get_startSize)                             \
    X("ZelvaEngine.ParticleSystem::set_startSize", ParticleSystem_set_startSize)                             \
    X("ZelvaEngine.ParticleSystem::INTERNAL_get_startColor", ParticleSystem_INTERNAL_get_startColor)         \
    X("ZelvaEngine.ParticleSystem::INTERNAL_set_startColor", ParticleSystem_INTERNAL_set_startColor)         \
    X("ZelvaEngine.ParticleSystem::get_startRotation", ParticleSystem_get_startRotation)                     \
    X("ZelvaEngine.ParticleSystem::set_startRotation", ParticleSystem_set_startRotation)                     \
    X("ZelvaEngine.ParticleSystem::get_startLifetime", ParticleSystem_get_startLifetime)                     \
    X("ZelvaEngine.ParticleSystem::set_startLifetime", ParticleSystem_set_startLifetime)                     \
    X("ZelvaEngine.ParticleSystem::get_gravityModifier", ParticleSystem_get_gravityModifier)                 \
    X("ZelvaEngine.ParticleSystem::set_gravityModifier", ParticleSystem_set_gravityModifier)                 \
    X("ZelvaEngine.ParticleSystem::get_maxParticles", ParticleSystem_get_maxParticles)                       \
    X("ZelvaEngine.ParticleSystem::set_maxParticles", ParticleSystem_set_maxParticles)                       \
    X("ZelvaEngine.ParticleSystem::get_simulationSpace", ParticleSystem_get_simulationSpace)                 \
    X("ZelvaEngine.ParticleSystem::set_simulationSpace", ParticleSystem_set_simulationSpace)                 \
    X("ZelvaEngine.ParticleSystem::get_randomSeed", ParticleSystem_get_randomSeed)                           \
    X("ZelvaEngine.ParticleSystem::set_randomSeed", ParticleSystem_set_randomSeed)                           \
    X("ZelvaEngine.ParticleSystem::SetParticles", ParticleSystem_SetParticles)                               \
    X("ZelvaEngine.ParticleSystem::GetParticles", ParticleSystem_GetParticles)                               \
    X("ZelvaEngine.ParticleSystem::Internal_Simulate", ParticleSystem_Internal_Simulate)                     \
    X("ZelvaEngine.ParticleSystem::Internal_Play", ParticleSystem_Internal_Play)                             \
    X("ZelvaEngine.ParticleSystem::Internal_Stop", ParticleSystem_Internal_Stop)                             \
    X("ZelvaEngine.ParticleSystem::Internal_Pause", ParticleSystem_Internal_Pause)                           \
    X("ZelvaEngine.ParticleSystem::Internal_Clear", ParticleSystem_Internal_Clear)                           \
    X("ZelvaEngine.ParticleSystem::Internal_IsAlive", ParticleSystem_Internal_IsAlive)                       \
    X("ZelvaEngine.ParticleSystem::INTERNAL_CALL_Emit", ParticleSystem_INTERNAL_CALL_Emit)                   \
    X("ZelvaEngine.ParticleSystem::Internal_Emit", ParticleSystem_Internal_Emit)                             \
    X("ZelvaEngine.ParticleSystemRenderer::get_renderMode", ParticleSystemRenderer_get_renderMode)           \
    X("ZelvaEngine.ParticleSystemRenderer::set_renderMode", ParticleSystemRenderer_set_renderMode)           \
    X("ZelvaEngine.ParticleSystemRenderer::get_lengthScale", ParticleSystemRenderer_get_lengthScale)         \
    X("ZelvaEngine.ParticleSystemRenderer::set_lengthScale", ParticleSystemRenderer_set_lengthScale)         \
    X("ZelvaEngine.ParticleSystemRenderer::get_velocityScale", ParticleSystemRenderer_get_velocityScale)     \
    X("ZelvaEngine.ParticleSystemRenderer::set_velocityScale", ParticleSystemRenderer_set_velocityScale)     \
    X("ZelvaEngine.ParticleSystemRenderer::get_cameraVelocityScale",                                         \
      ParticleSystemRenderer_get_cameraVelocityScale)                                                        \
    X("ZelvaEngine.ParticleSystemRenderer::set_cameraVelocityScale",                                         \
      ParticleSystemRenderer_set_cameraVelocityScale)                                                        \
    X("ZelvaEngine.ParticleSystemRenderer::get_maxParticleSize", ParticleSystemRenderer_get_maxParticleSize) \
    X("ZelvaEngine.ParticleSystemRenderer::set_maxParticleSize", ParticleSystemRenderer_set_maxParticleSize) \
    X("ZelvaEngine.ParticleSystemRenderer::get_mesh", ParticleSystemRenderer_get_mesh)                       \
    X("ZelvaEngine.ParticleSystemRenderer::set_mesh", ParticleSystemRenderer_set_mesh)                       \
    X("ZelvaEngine.ParticleCollisionEvent::InstanceIDToCollider",                                            \
      ParticleCollisionEvent_InstanceIDToCollider)                                                           \
    X("ZelvaEngine.ParticleSystemExtensionsImpl::GetSafeCollisionEventSize",                                 \
      ParticleSystemExtensionsImpl_GetSafeCollisionEventSize)                                                \
    X("ZelvaEngine.ParticleSystemExtensionsImpl::GetCollisionEvents",                                        \
      ParticleSystemExtensionsImpl_GetCollisionEvents)

// The table is built from the list above, so adding a binding means adding a row there and nothing
// here.
ZELVA_DEFINE_BINDING_TABLE(s_ParticleSystemBindings, PARTICLE_SYSTEM_BINDINGS)
} // namespace

// This stands outside the unnamed namespace so that other source files can link to the getter,
// while the table itself stays private to this one.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetParticleSystemBindingTable, s_ParticleSystemBindings)

void RegisterParticleSystemBindings()
{
    // Registration uses the same table that the getter exposes, so the two cannot drift apart.
    RegisterBindingTable(s_ParticleSystemBindings);
}
