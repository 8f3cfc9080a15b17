/*
 * Creates legacy particles and drives their frame. UpdateParticleEmitters walks a global list of
 * emitters, and for each active one UpdateParticleSystem fills m_Info, emits, then passes the
 * particle array to the animator, the collider and the renderer of the same game object, in that
 * order. Script calls edit the same array directly. An emitter off the list is not updated, so
 * changes to emission or activity have to refresh its membership. Random draws come from four
 * generators shared by all emitters, so the order and number of draws affect the results.
 */
#include "Runtime/ParticlesLegacy/ParticleEmitter.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indexed by LegacyParticleGenerator. These have to match the initial generators below, so that
// reseeding returns a generator to its starting sequence.
const uint32_t kGeneratorSeeds[4] = {5, 3, 4, 2};

Rand& Generator(int which)
{
    // Built on first use, so callers do not depend on the initialisation order of globals.
    static Rand generators[4] = {Rand(5), Rand(3), Rand(4), Rand(2)};
    return generators[which];
}

constexpr float kDegreesToRadians = 6.2831855f / 360.0f;
constexpr float kRadiansToDegrees = 360.0f / 6.2831855f;
// Turns an infinite energy into a finite one.
constexpr float kEnergyCeiling = 1e20f;

float ClampEnergy(float energy)
{
    // NaN (damaged data) is no energy, as a negative value is.
    if (!(energy > 0.0f))
        return 0.0f;
    return std::min(energy, kEnergyCeiling);
}

} // namespace

// Hands out a reference on purpose: draws must advance the shared state, and a copy would repeat
// the same numbers.
Rand& GetLegacyParticleRand(LegacyParticleGenerator which)
{
    return Generator(which);
}

void ReseedLegacyParticleRand(LegacyParticleGenerator which)
{
    Generator(which) = Rand(kGeneratorSeeds[which]);
}

namespace
{
// The emitters to update: a circular list through a sentinel, new emitters at the head, the
// walk from the tail so the oldest insertion is updated first.
ParticleEmitter::ListNode& EmitterList()
{
    static ParticleEmitter::ListNode sentinel;
    // Linked to itself when empty, the sentinel spares insertion and removal any null checks on
    // neighbours.
    if (sentinel.next == nullptr)
        sentinel.next = sentinel.previous = &sentinel;
    return sentinel;
}

// The node must not be in the list already; UpdateListMembership checks that before calling.
void InsertAtHead(ParticleEmitter::ListNode& node)
{
    ParticleEmitter::ListNode& sentinel = EmitterList();
    node.previous = &sentinel;
    node.next = sentinel.next;
    sentinel.next->previous = &node;
    sentinel.next = &node;
}

void Unlink(ParticleEmitter::ListNode& node)
{
    // A null next marks a node outside the list, so unlinking twice does nothing, as when an
    // emitter is deactivated and then destroyed.
    if (node.next == nullptr)
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.next = node.previous = nullptr;
}

void ReseedEmissionRate()
{
    ReseedLegacyParticleRand(kEmissionRateGenerator);
}
} // namespace

ParticleEmitter::ParticleEmitter(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Enabled(true), m_Emit(true), m_OneShot(false), m_MinSize(0.1f), m_MaxSize(0.1f),
      m_MinEnergy(3.0f), m_MaxEnergy(3.0f), m_MinEmission(50.0f), m_MaxEmission(50.0f),
      m_WorldVelocity(0.0f, 0.0f, 0.0f), m_LocalVelocity(0.0f, 0.0f, 0.0f), m_RndVelocity(0.0f, 0.0f, 0.0f),
      m_EmitterVelocityScale(0.05f), m_TangentVelocity(0.0f, 0.0f, 0.0f), m_AngularVelocity(0.0f),
      m_RndAngularVelocity(0.0f), m_RndRotation(false), m_UseWorldSpace(true), m_Particles(kMemParticles),
      m_EmissionAccumulator(0.0f), m_CurrentPosition(0.0f, 0.0f, 0.0f), m_PreviousPosition(0.0f, 0.0f, 0.0f),
      m_FirstFrame(true)
{
    // Lets the list walk get from a node back to its emitter.
    m_ListNode.emitter = this;
}

ParticleEmitter::~ParticleEmitter()
{
    // The list holds plain pointers, so an emitter must leave it before its memory goes away.
    Unlink(m_ListNode);
}

void ParticleEmitter::InitializeClass()
{
    GlobalCallbacks::Get().didLoadScene.Register(&ReseedEmissionRate);
}

void ParticleEmitter::CleanupClass()
{
    GlobalCallbacks::Get().didLoadScene.Unregister(&ReseedEmissionRate);
}

template <class TransferFunction> void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Set ahead of the fields because the conversion of emitterVelocityScale below asks for the
    // version: a version 1 value of 2 becomes 0.05.
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Transfer(m_Emit, "m_Emit", 2048);
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize", 2048);
    transfer.Transfer(m_MaxSize, "maxSize", 2048);
    transfer.Transfer(m_MinEnergy, "minEnergy", 2048);
    transfer.Transfer(m_MaxEnergy, "maxEnergy", 2048);
    transfer.Transfer(m_MinEmission, "minEmission", 2048);
    transfer.Transfer(m_MaxEmission, "maxEmission", 2048);
    transfer.Transfer(m_WorldVelocity, "worldVelocity", 2048);
    transfer.Transfer(m_LocalVelocity, "localVelocity", 2048);
    transfer.Transfer(m_RndVelocity, "rndVelocity", 2048);
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    // Version 1 stored the share of the emitter's motion 40 times larger.
    if (transfer.IsVersionSmallerOrEqual(1))
        m_EmitterVelocityScale /= 40.0f;
    transfer.Transfer(m_TangentVelocity, "tangentVelocity");
    transfer.Transfer(m_AngularVelocity, "angularVelocity", 2048);
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity", 2048);
    transfer.Transfer(m_RndRotation, "rndRotation", 2048);
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)

void ParticleEmitter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Starts with no motion, so the distance to wherever the object was placed is not taken for
    // movement.
    if (IsActive())
        ResetEmitterPosition();
    // A one-shot emitter bursts when its array is empty, so clearing it lets the burst happen
    // again.
    if (m_OneShot)
        ClearParticles();
    UpdateListMembershipFromGameObject();
}

void ParticleEmitter::Deactivate(Zelva::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // An armed animator then waits for new emission after reactivation instead of destroying the
    // object at once.
    m_Info.hadEverEmitted = false;
    Unlink(m_ListNode);
}

void ParticleEmitter::UpdateParticleEmitters()
{
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    const float deltaTime = time->GetDeltaTime();
    // Frames this short, a paused game included, neither age nor emit particles. It also keeps the
    // time step above zero for the divisions and powers further down.
    if (deltaTime < 0.0001f)
        return;
    ListNode& sentinel = EmitterList();
    for (ListNode* node = sentinel.previous; node != &sentinel;)
    {
        // The next one first: an emitter may leave the list during its own update.
        ListNode* next = node->previous;
        node->emitter->UpdateParticleSystem(deltaTime);
        node = next;
    }
}

// Emission comes first, so new particles are aged, moved and collided in the frame they appear in.
// An inactive or disabled emitter returns early and leaves its particles frozen.
void ParticleEmitter::UpdateParticleSystem(float deltaTime)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActive() || !m_Enabled)
        return;
    // Filled before the animator runs, which reads these values. maxParticleSize is what remains
    // when there is no animator or it returns early.
    m_Info.maxEmitterParticleSize = m_MaxSize;
    m_Info.maxParticleSize = m_MaxSize;
    m_Info.maxEnergy = ClampEnergy(m_MaxEnergy);
    m_Info.useWorldSpace = m_UseWorldSpace;
    // Stays set after emission stops, while isEmitting follows the current setting; the animator
    // needs both to tell a finished effect from one not yet begun.
    if (m_Emit)
        m_Info.hadEverEmitted = true;
    m_Info.isEmitting = m_Emit;

    auto* animator = static_cast<ParticleAnimator*>(
        m_GameObject->QueryComponentImplementation(ParticleAnimator::GetClassIDStatic()));
    // Keeps a finished one-shot from bursting again while its object is due for destruction. As
    // isEmitting is true here, WillAutoDestruct can hold only in state 2, so the first burst of an
    // armed effect still goes through.
    if (m_Emit &&
        !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->WillAutoDestruct(m_Info)))
        TimedEmit(deltaTime);
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_Info, deltaTime);
    // Runs after the animator, on positions already moved this frame.
    if (auto* collider = static_cast<WorldParticleCollider*>(
            m_GameObject->QueryComponentImplementation(WorldParticleCollider::GetClassIDStatic())))
        collider->UpdateParticleCollider(m_Particles, m_Info, deltaTime);
    if (auto* renderer = static_cast<Renderer*>(m_GameObject->QueryComponentImplementation(26)))
        renderer->UpdateManagerState(true);
}

void ParticleEmitter::TimedEmit(float deltaTime)
{
    // The capacity, computed in double so that a whole product stays whole (3 s × 50 is 150).
    int capacity;
    // A one-shot needs room for a single burst, rounded to nearest. A continuous emitter needs the
    // most particles alive at once, lifetime times rate, rounded up: 150 stays 150 and 150.2
    // becomes 151.
    if (m_OneShot)
        capacity = static_cast<int>(double(std::min(m_MaxEmission, float(kMaxLegacyParticles))) + 0.5);
    else
        capacity = static_cast<int>(
            double(std::min(m_MaxEnergy * m_MaxEmission, float(kMaxLegacyParticles))) + 0.99999994);
    // Negative settings in the data end up as no room rather than a huge unsigned size.
    capacity = std::max(capacity, 0);
    m_Particles.reserve(size_t(capacity));

    // Drawn on each call, even when nothing ends up emitted. A draw of 0 gives the maximum rate
    // and draws near 1 approach the minimum.
    const float r = Generator(kEmissionRateGenerator).GetFloat();
    // Equal ends give exactly that rate.
    float rate =
        static_cast<float>(double(m_MaxEmission) * (1.0 - double(r)) + double(m_MinEmission) * double(r));
    rate = std::min(rate, float(capacity));

    int count;
    // Here the rate is a number of particles, not particles per second, and nothing is emitted
    // until the previous burst has died out.
    if (m_OneShot)
        count = m_Particles.empty() ? static_cast<int>(rate + 0.5f) : 0;
    else
    {
        // Carries the fraction over so that slow rates still emit. At 50 per second and 0.03 s,
        // the first frame has 1.5, emits 1 and keeps 0.5; the next has 2.0 and emits 2.
        const float accumulated = rate * deltaTime + m_EmissionAccumulator;
        count = static_cast<int>(accumulated);
        m_EmissionAccumulator = accumulated - float(count);
    }
    // Limits emission to the room left in the array. Particles cut off here are dropped, as the
    // accumulator has already been reduced.
    count = std::min(count, int(m_Particles.capacity()) - int(m_Particles.size()));

    if (m_UseWorldSpace)
    {
        // Done even when nothing is emitted, so the path between the two positions covers one
        // frame and not the time since the last emission.
        m_PreviousPosition = m_CurrentPosition;
        if (Transform* transform = m_GameObject->QueryComponentTransform())
            m_CurrentPosition = transform->GetPosition();
    }
    else
        m_PreviousPosition = m_CurrentPosition = Vector3f(0.0f, 0.0f, 0.0f);

    if (count > 0)
        Emit(unsigned(count), CalcInvDeltaTime(deltaTime));
}

void ParticleEmitter::Emit(unsigned count, float invDeltaTime)
{
    if (count == 0)
        return;
    // The stored positions may date from before the object was placed, and the first particles
    // would be strewn along the way from there.
    if (m_FirstFrame)
    {
        ResetEmitterPosition();
        m_FirstFrame = false;
    }
    const size_t old = m_Particles.size();
    // Requests beyond the limit are cut without an error; a full array emits nothing.
    const size_t wanted = std::min<size_t>(old + count, kMaxLegacyParticles);
    if (wanted == old)
        return;
    m_Particles.resize_initialized(wanted, LegacyParticle());
    Vector3f velocity;
    Matrix3x3f rotation;
    CalcEmitterVelocity(velocity, rotation, invDeltaTime);
    // Passes the old size as the index of the first new particle.
    SetupParticles(m_Particles, velocity, rotation, int(old));
}

void ParticleEmitter::CalcEmitterVelocity(Vector3f& velocity, Matrix3x3f& rotation, float invDeltaTime)
{
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    if (!m_UseWorldSpace)
    {
        rotation = Matrix3x3f();
        // In local space the world velocity is turned into the emitter's frame, and no share of
        // the emitter's motion is added.
        velocity =
            m_LocalVelocity +
            (transform != nullptr ? transform->InverseTransformDirection(m_WorldVelocity) : m_WorldVelocity);
        return;
    }
    Quaternionf orientation(0.0f, 0.0f, 0.0f, 1.0f);
    if (transform != nullptr)
    {
        // Read again here because Emit can run without TimedEmit having refreshed the position.
        m_CurrentPosition = transform->GetPosition();
        orientation = transform->GetRotation();
    }
    QuaternionToMatrix(orientation, rotation);
    // New particles inherit a share of the emitter's speed: a move of 0.5 in 0.02 s is 25 units
    // per second, and the default scale of 0.05 passes on 1.25.
    velocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
               (m_CurrentPosition - m_PreviousPosition) * invDeltaTime * m_EmitterVelocityScale;
}

void ParticleEmitter::InitParticleEnergy(Rand& generator, LegacyParticle& particle, float deltaTime) const
{
    const float r = generator.GetFloat();
    const float energy = ClampEnergy(m_MaxEnergy * (1.0f - r) + m_MinEnergy * r);
    particle.startEnergy = energy;
    // The surplus offsets a first ageing step of deltaTime, and the extra 0.001 keeps even a
    // particle of zero energy above zero through it. startEnergy stays without the surplus, as the
    // colour lookup divides by it.
    particle.energy = energy + deltaTime + 0.001f;
}

// Adds one particle exactly as given, without random variation. Angles arrive in degrees and are
// stored in radians; at the particle limit the call does nothing.
void ParticleEmitter::EmitParticle(const Vector3f& position, const Vector3f& velocity, float size,
                                   float energy, const ColorRGBA32& color, float rotationDegrees,
                                   float angularVelocityDegrees)
{
    if (m_Particles.size() >= kMaxLegacyParticles)
        return;
    LegacyParticle particle;
    particle.position = position;
    particle.velocity = velocity;
    particle.size = size;
    particle.rotation = rotationDegrees * kDegreesToRadians;
    particle.angularVelocity = angularVelocityDegrees * kDegreesToRadians;
    particle.energy = energy;
    particle.startEnergy = energy;
    particle.color = color;
    m_Particles.push_back(particle);
    // Widens the current bounds without resetting them, so the particles already there stay
    // covered.
    m_Info.bounds.Encapsulate(position);
    UpdateListMembershipFromGameObject();
}

// Replaces the whole array. Too many particles log an error and are cut to the limit, and a
// negative count acts as zero.
void ParticleEmitter::SetParticles(const LegacyScriptParticle* particles, int count)
{
    if (count > kMaxLegacyParticles)
    {
        ErrorString(Format("You are assigning more than %d particles", int(kMaxLegacyParticles)).c_str());
        count = kMaxLegacyParticles;
    }
    count = std::max(count, 0);
    m_Info.bounds.Init();
    m_Particles.resize_initialized(size_t(count), LegacyParticle());
    size_t kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const LegacyScriptParticle& in = particles[i];
        // Reads at i and writes at kept, which advances past living particles only: energies 2, 0,
        // 1 fill slots 0 and 1, and the final resize cuts the array to 2.
        LegacyParticle& out = m_Particles[kept];
        out.position = in.position;
        m_Info.bounds.Encapsulate(in.position);
        out.velocity = in.velocity;
        out.size = in.size;
        out.rotation = in.rotation * kDegreesToRadians;
        out.angularVelocity = in.angularVelocity * kDegreesToRadians;
        out.energy = in.energy;
        // Raised to at least the current energy, so the remaining share of life does not exceed 1.
        out.startEnergy = std::max(in.energy, in.startEnergy);
        out.color = ColorRGBA32(NormalizedFloatToByte(in.color.r), NormalizedFloatToByte(in.color.g),
                                NormalizedFloatToByte(in.color.b), NormalizedFloatToByte(in.color.a));
        // A dead particle is overwritten by the next one.
        if (out.energy > 0.0f)
            ++kept;
    }
    m_Particles.resize_initialized(kept);
}

void ParticleEmitter::ReadParticles(LegacyScriptParticle* out, int first, int count) const
{
    // Both parts are known to be non-negative before being widened to size_t, so the sum cannot
    // overflow an int. A bad range logs an error and leaves out untouched; otherwise out needs
    // room for count entries.
    if (first < 0 || count < 0 || size_t(first) + size_t(count) > m_Particles.size())
    {
        ErrorString("Reading out of bounds particles");
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const LegacyParticle& in = m_Particles[size_t(first + i)];
        LegacyScriptParticle& particle = out[i];
        particle.position = in.position;
        particle.velocity = in.velocity;
        particle.size = in.size;
        particle.rotation = in.rotation * kRadiansToDegrees;
        particle.angularVelocity = in.angularVelocity * kRadiansToDegrees;
        particle.energy = in.energy;
        particle.startEnergy = in.startEnergy;
        particle.color =
            ColorRGBAf(in.color.r / 255.0f, in.color.g / 255.0f, in.color.b / 255.0f, in.color.a / 255.0f);
    }
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.resize_initialized(0);
    UpdateListMembershipFromGameObject();
}

void ParticleEmitter::SetEmit(bool emit)
{
    // Setting the same value again must not reset the position, or the motion of this frame would
    // be lost.
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    UpdateListMembershipFromGameObject();
    // The position is not tracked while emission is off, so without this the first new particles
    // would spread along everything travelled meanwhile.
    if (emit)
        ResetEmitterPosition();
}

void ParticleEmitter::ResetEmitterPosition()
{
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    // Equal positions mean no motion: no spread along a path and no inherited velocity until the
    // emitter moves.
    if (m_UseWorldSpace && transform != nullptr)
        m_CurrentPosition = m_PreviousPosition = transform->GetPosition();
    else
        m_CurrentPosition = m_PreviousPosition = Vector3f(0.0f, 0.0f, 0.0f);
}

void ParticleEmitter::UpdateListMembership(bool active)
{
    if (active && !IsInList())
        InsertAtHead(m_ListNode);
    else if (!active && IsInList())
        Unlink(m_ListNode);
}

void ParticleEmitter::SpreadInFrame(Rand& generator, LegacyParticle& particle, const Vector3f& velocity,
                                    float deltaTime) const
{
    // Makes particles look emitted throughout the frame rather than in clumps. One draw advances
    // the particle along its velocity by part of the step, a second places it along the emitter's
    // path: from x = 0 to 1, a draw of 0.25 adds 0.25.
    particle.position = m_PreviousPosition;
    float r = generator.GetFloat();
    particle.position = particle.position + velocity * (deltaTime * (1.0f - r));
    r = generator.GetFloat();
    particle.position = particle.position + (m_CurrentPosition - m_PreviousPosition) * r;
}

void ParticleEmitter::AddRandomVelocity(Rand& generator, LegacyParticle& particle,
                                        const Matrix3x3f& rotation) const
{
    const Vector3f inSphere = RandomPointInsideUnitSphere(generator);
    // Scaling by axis stretches the sphere into an ellipsoid in the emitter's frame, which is then
    // rotated. It adds to the particle's velocity, so the base velocity must be set beforehand.
    particle.velocity = particle.velocity + rotation.MultiplyVector3(Scale(inSphere, m_RndVelocity));
}

void ParticleEmitter::SetRandomRotation(Rand& generator, LegacyParticle& particle) const
{
    // No draw is taken when random rotation is off, so this setting shifts the sequence for the
    // draws that follow.
    particle.rotation = m_RndRotation ? 6.2831855f * (1.0f - generator.GetFloat()) : 0.0f;
    const float r = generator.GetFloat();
    // Spreads evenly around the base speed, from plus to minus the random part. With base 10,
    // random part 90 and a draw of 0.25 it is 67.5 - 22.5 + 10 = 55 degrees per second, stored in
    // radians.
    particle.angularVelocity =
        (m_RndAngularVelocity * (1.0f - r) - m_RndAngularVelocity * r + m_AngularVelocity) *
        kDegreesToRadians;
}

void ParticleEmitter::SetRandomSizeAndWhite(Rand& generator, LegacyParticle& particle) const
{
    // White is the starting colour; an animator with colour animation on overwrites it in the same
    // update.
    particle.color = ColorRGBA32(255, 255, 255, 255);
    const float r = generator.GetFloat();
    particle.size = m_MaxSize * (1.0f - r) + m_MinSize * r;
}

// An evenly drawn height z together with an even angle covers the sphere's surface evenly, without
// crowding at the poles.
Vector3f RandomUnitVector(Rand& generator)
{
    const float r1 = generator.GetFloat();
    const float r2 = generator.GetFloat();
    const float z = 1.0f - 2.0f * r1;
    const float angle = 6.2831855f * (1.0f - r2);
    // Rounding can push 1 - z * z just below zero, and the square root would then give NaN.
    const float rho = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vector3f(rho * std::cos(angle), rho * std::sin(angle), z);
}

Vector3f RandomPointInsideUnitSphere(Rand& generator)
{
    const Vector3f direction = RandomUnitVector(generator);
    const float r = generator.GetFloat();
    // Volume grows with the cube of the radius, so the cube root spreads points evenly: a draw of
    // 0.125 gives radius 0.5, which encloses an eighth of the volume. Using the draw directly
    // would crowd the centre.
    return direction * std::pow(r, 0.33333334f);
}
