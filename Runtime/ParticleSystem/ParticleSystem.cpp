/*
 * Drives particle systems through a frame: BeginUpdateAll prepares the listed systems on the main
 * thread and runs their steps as jobs, or inline when few particles live, and EndUpdateAll waits,
 * finishes the frame and retires systems that have run dry. StepSimulation cuts the elapsed time
 * into substeps that age, move and kill particles and then emit new ones; in procedural mode the
 * substeps only log and age emission events, from which the particles are rebuilt in closed form.
 * Simulate takes the same path synchronously. PrepareFrame must precede a step and FinishFrame
 * follow it, since sub-emitter triggers queued during the step are carried out there.
 */
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The process-wide list of systems to update and the fences of this frame's jobs.
struct ActiveParticleSystems
{
    // Raw pointers, not owned. Each system remembers its own slot in m_UpdateListIndex, and
    // removal moves the last entry into the gap, so the order means nothing.
    dynamic_array<ParticleSystem*> systems{kMemParticles};
    // Waited for inside BeginUpdateAll itself, whereas jobFence stays open until SyncJobs.
    JobFence collisionJobFence;
    JobFence jobFence;
    // Set by BeginUpdateAll even when the steps ran inline, because the listed systems are still
    // owed their FinishFrame; SyncJobs clears it.
    bool updateInFlight = false;
    float frameDeltaTime = 0.0f;
};

// Jobs of this frame that have finished their step. The job fence already orders the jobs
// before the main thread's wait returns; this counter makes that order explicit (release by
// the job, acquire by the waiting thread) and is checked against what was scheduled.
std::atomic<uint32_t> s_FinishedJobs{0};
// A plain integer is enough: BeginUpdateAll writes it and SyncJobs reads it, and the jobs do not
// touch it.
uint32_t s_ScheduledJobs = 0;

// Steps one update may take: far above what any frame or catch-up of up to 100,000 s needs.
constexpr int kMaxStepsPerUpdate = 20000;

// Below this many living particles in all systems a frame's steps run on the main thread:
// waking a worker (the wake-up's system calls here, the worker's start and its look for more
// work after it) costs more than stepping them, and an idle scene's few particles would keep
// the workers waking every frame.
constexpr size_t kParticlesWorthAWorker = 1024;

// The list is allocated on first use and never deleted, so a system destroyed late during exit can
// still unregister itself.
ActiveParticleSystems& Active()
{
    static ActiveParticleSystems* s_Active = nullptr;
    if (s_Active == nullptr)
    {
        s_Active = new ActiveParticleSystems();
        s_Active->systems.reserve(32);
    }
    return *s_Active;
}

// Zero when there is no time manager, which makes BeginUpdateAll return before it does anything.
float FrameDeltaTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// Falls back to 50 steps a second, so that code dividing or looping by the step length still has a
// usable value without a time manager.
float FixedDeltaTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

// InitializeClass registers this handler for the class's own ID, which is what makes the cast of
// the receiver valid.
void ShapeMeshDeleted(void* receiver, int, MessageData&)
{
    static_cast<ParticleSystem*>(receiver)->GetShapeModule().ClearMesh();
}

void ShapeMeshModified(void* receiver, int, MessageData&)
{
    static_cast<ParticleSystem*>(receiver)->GetShapeModule().BuildMeshCache();
}

// A system without a game object counts as inactive.
bool HasActiveGameObject(const ParticleSystem& system)
{
    Zelva::GameObject* go = system.GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}
} // namespace

void ParticleSystemSettings::CheckConsistency()
{
    lengthInSec = std::clamp(lengthInSec, 0.1f, 100000.0f);
    // Comparisons with NaN are false, so a NaN passes through clamp; the negated test catches it.
    // Keeping the length at 0.1 or more also matters because the other methods divide by it and
    // take remainders with it.
    if (!(lengthInSec >= 0.1f))
        lengthInSec = 0.1f;
    // Written as a negated comparison so that NaN becomes 0 as well as negative values.
    if (!(startDelay >= 0.0f))
        startDelay = 0.0f;
    if (!(speed >= 0.0f))
        speed = 0.0f;
}

// Moves the system's clock by one substep. Queued sub-emitter triggers age along with it, so that
// EmitIntoSubEmitter can later make up for the time between trigger and flush.
void ParticleSystemPlayState::AdvanceTime(float s, const ParticleSystemSettings& settings)
{
    for (PendingSubEmission& record : pendingSubEmissions)
        record.age += s;
    time += s;
    if (settings.looping)
    {
        // At most one cycle is taken off, which is enough while s is no longer than the cycle.
        // With a length of 5, a time of 4.75 and a step of 0.5 the clock goes to 5.25, then to
        // 0.25, and loopCount rises by one.
        if (time > settings.lengthInSec)
        {
            time -= settings.lengthInSec;
            loopCount += 1;
        }
    }
    else
        time = std::min(time, settings.lengthInSec);
}

ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

ParticleSystem::~ParticleSystem()
{
    // The update list holds raw pointers, so a system still listed has to take itself out before
    // its memory goes.
    if (m_UpdateListIndex >= 0)
        RemoveFromUpdateList();
}

void ParticleSystem::InitializeClass()
{
    Active();
    Zelva::GameObject::RegisterMessageHandler(GetClassIDStatic(), kDidDeleteMesh, &ShapeMeshDeleted, 0);
    Zelva::GameObject::RegisterMessageHandler(GetClassIDStatic(), kDidModifyMesh, &ShapeMeshModified, 0);
}

void ParticleSystem::CleanupClass()
{
    ActiveParticleSystems& active = Active();
    // Running jobs hold pointers to systems, so both fences are waited for before the list is
    // freed. Systems may keep a stale m_UpdateListIndex afterwards; RemoveFromUpdateList copes
    // with that.
    SyncFence(active.jobFence);
    SyncFence(active.collisionJobFence);
    active.systems.clear_dealloc();
    active.updateInFlight = false;
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

void ParticleSystem::MainThreadCleanup()
{
    // A job may still be stepping this system; nothing below may touch its data before the jobs
    // have ended.
    SyncJobs();
    m_ShapeModule.DetachMesh();
    if (m_UpdateListIndex >= 0)
        RemoveFromUpdateList();
    Super::MainThreadCleanup();
}

// Copies the transform into m_State, where the step can read it from a job. Scale is left out of
// both matrices and kept apart in emitterScale. Without a transform the previous values stay.
void ParticleSystem::SetTransformMatrices()
{
    Zelva::GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    m_State.localToWorld = transform->GetLocalToWorldMatrixNoScale();
    m_State.worldToLocal = transform->GetWorldToLocalMatrixNoScale();
    m_State.emitterScale = transform->GetWorldScaleLossy();
}

void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_InitialModule.ResetSeed(m_Settings);
    m_ShapeModule.AwakeFromLoad(this, m_Settings);
    // The modules above are made ready in each case, but an inactive object or the default awake
    // mode goes no further: no matrices, no autoplay, no place in the update list.
    if (!HasActiveGameObject(*this) || mode == kDefaultAwakeFromLoad)
        return;
    SetTransformMatrices();
    // Sizes given by scripts only ever raise maxSize, so it has to be reset here or old ones would
    // inflate the bounds for good.
    m_State.maxSize = 0.0f;
    m_State.invalidateProcedural = false;
    if (IsWorldPlaying() && m_Settings.playOnAwake && mode != 16)
        Play(true);
    // Covers a system that arrives with particles or in the playing state without Play having run;
    // if Play has already listed it, the second call does nothing.
    if (m_Particles.Count() != 0 || m_State.playing)
        AddToUpdateList();
}

// Makes sure a renderer sits next to the system: 199 is the class ID that QueryRenderer looks up.
// An existing renderer is left as it is, and a failure to add one is only logged.
void ParticleSystem::SmartReset()
{
    Super::SmartReset();
    Zelva::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || go->QueryComponentImplementation(199) != nullptr)
        return;
    std::string error;
    Zelva::Component* added = AddComponent(*go, 199, nullptr, &error);
    if (added != nullptr)
        static_cast<Renderer*>(added)->SetMaterial(PPtr<Material>(), 0);
    else
        ZELVA_LOG_WITH_FILE(error.c_str(), __LINE__, 4, 0);
}

void ParticleSystem::Deactivate(Zelva::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // The jobs have to end before StopAndEmpty resizes buffers that a step could still be using.
    SyncJobs();
    StopAndEmpty();
}

// Ends the system at once, unlike Stop, which lets living particles run out. needRestart makes the
// next Play begin again from time 0.
void ParticleSystem::StopAndEmpty()
{
    m_State.needRestart = true;
    m_State.stopEmitting = true;
    m_Particles.Resize(0);
    m_IncomingParticles.Resize(0);
    m_State.emissionEvents.clear();
    m_State.playing = false;
    if (m_UpdateListIndex >= 0)
        RemoveFromUpdateList();
}

// ---- Play state -------------------------------------------------------------------------

void ParticleSystem::Play(bool allowPrewarm)
{
    if (!HasActiveGameObject(*this))
        return;
    // A sub-emitter gets its particles from its parent's triggers. Play therefore only puts it in
    // the update list and leaves stopEmitting as it is, so that it does not start emitting by
    // itself.
    if (m_State.isSubEmitter)
    {
        if (m_State.playing)
            return;
        m_State.playing = true;
        m_State.needRestart = true;
        AddToUpdateList();
        return;
    }
    m_State.stopEmitting = false;
    m_State.playing = true;
    m_State.firstUpdate = true;
    // False after Pause or a completed Simulate, in which case Play simply carries on from the
    // present time and particles.
    if (m_State.needRestart)
    {
        // When prewarm is set but not allowed, neither branch runs. Simulate relies on this: it
        // calls Play(false), and a prewarm there would call Simulate again without end.
        if (!m_Settings.prewarm)
            m_State.delayRemaining = m_Settings.startDelay;
        else if (allowPrewarm)
            Prewarm();
        // Prewarm goes through Simulate, which leaves the system paused, so playing is set again.
        // The prewarmed span ends where a cycle begins, which is why time 0 continues it.
        m_State.playing = true;
        m_State.time = 0.0f;
        m_State.loopCount = 0;
        m_State.invalidateProcedural = false;
        m_State.accumulatedDt = 0.0f;
        m_State.emissionCounter = EmissionCounterState();
    }
    // A system that is off screen and can be rebuilt from elapsed time need not run. Culling it
    // again sets a new cullTime, and OnBecameVisible makes up the missed time.
    if (m_State.culled && CanUseProceduralMode())
    {
        Cull();
        return;
    }
    AddToUpdateList();
}

// ---- Simulate and prewarm ---------------------------------------------------------------

void ParticleSystem::UpdateOnMainThread(float span, bool fixedStep, bool procedural)
{
    // With the flag off, TriggerSubEmitter queues without a limit; the fixed capacity is needed
    // only while a job does the pushing.
    m_State.threadedUpdate = false;
    PrepareFrame(span, fixedStep);
    StepSimulation(span, fixedStep, procedural);
    FinishFrame();
}

// Simulating 0 seconds with a restart is not empty work: ComputePrewarmStart moves the start back
// by the longest particle lifetime, so the system appears as if it had been looping before time 0.
void ParticleSystem::Prewarm()
{
    if (m_Settings.prewarm && m_Settings.looping)
        Simulate(0.0f, true);
}

// With restart, jumps to time t by stepping only the last stretch, about as long as a particle can
// live, because earlier particles would be dead by then. Without it, steps t seconds on from the
// present state. After a completed run the system is paused and off the update list, and Play
// resumes it.
void ParticleSystem::Simulate(float t, bool restart)
{
    // A script's undefined, infinite or negative span is refused before anything changes: it
    // would otherwise reach the step as a silent no-op, or as a negative accumulated time
    // that holds back every later frame. A huge finite span stays bounded by the step cap
    // and, restarting, by the prewarm's precision check.
    if (!(t >= 0.0f) || !std::isfinite(t))
    {
        char value[32];
        // The text printf produces for NaN differs between platforms, so it is spelled out.
        if (std::isnan(t))
            std::snprintf(value, sizeof value, "NaN");
        else
            std::snprintf(value, sizeof value, "%g", double(t));
        char text[160];
        std::snprintf(
            text, sizeof text,
            "ParticleSystem.Simulate: the time to simulate must be a finite number of seconds, 0 or "
            "more (got %s); nothing was simulated",
            value);
        WarningStringObject(text, GetInstanceID());
        return;
    }
    if (restart)
    {
        m_InitialModule.ResetSeed(m_Settings);
        m_ShapeModule.ResetSeed(m_Settings);
        // Sets needRestart, without which Play below would resume the old run and not reset the
        // clock and the emission counter.
        StopAndEmpty();
        ComputeBounds();
        FinishFrame();
        Play(false);
        float span = t;
        if (m_State.delayRemaining > 0.0f)
        {
            span = std::max(t - m_State.delayRemaining, 0.0f);
            m_State.delayRemaining = std::max(m_State.delayRemaining - t, 0.0f);
        }
        float simulated = 0.0f;
        // False means there is nothing to show: the run is over, or its times are too large for
        // float steps. stopEmitting has to be set before Clear, which ends play only for a system
        // that has stopped emitting.
        if (!ComputePrewarmStart(simulated, span))
        {
            m_State.needRestart = true;
            m_State.stopEmitting = true;
            Clear(true);
            return;
        }
        UpdateOnMainThread(simulated, true, CanUseProceduralMode());
    }
    else
    {
        m_State.playing = true;
        UpdateOnMainThread(t, true);
    }
    m_State.playing = false;
    m_State.needRestart = false;
    if (m_UpdateListIndex >= 0)
        RemoveFromUpdateList();
}

bool ParticleSystem::ComputePrewarmStart(float& span, float t)
{
    const float h = FixedDeltaTime();
    float lifeMin, L;
    m_InitialModule.startLifetime.GetScalarRange(lifeMin, L);
    const float D = m_Settings.lengthInSec;
    // The last particle is born at D at the latest and lives at most L, so beyond their sum a
    // non-looping system is empty.
    if (!m_Settings.looping && t > D + L)
        return false;
    // A chain of sub-emitters can outlive the parent's own particles, so the window covers the
    // longest chain.
    const float T = std::max(L, SubEmittersMaxLifetime(L));
    const float r = h > 0.0f ? std::fmod(t, h) : 0.0f;
    float S = T + r;
    float start = t - T - r;
    // Without prewarm nothing exists before time 0. With t 1 and a lifetime of 2 the start would
    // be -1; it becomes 0 and the span shrinks from 2 to 1.
    if (!m_Settings.prewarm)
    {
        start = std::max(start, 0.0f);
        S = std::min(S, t);
    }
    const float length = std::fabs(start);
    float s = start;
    // Reached only with prewarm. Moving a negative start forward by whole cycles keeps its phase:
    // with a cycle of 5, a start of -7 becomes 3.
    if (s < 0.0f)
    {
        // Whole cycles are added; far away the remainder gives the same phase in one step.
        if (length / D < 1.0e6f)
            while (s < 0.0f)
                s += D;
        else
        {
            // fmod keeps the sign of its first argument, so a negative remainder needs one more
            // cycle: -7 with a cycle of 5 gives -2, then 3.
            s = std::fmod(s, D);
            if (s < 0.0f)
                s += D;
        }
    }
    m_State.time = std::fmod(s, D);
    const float windowEnd = s + length;
    // Far from zero a float no longer changes when a small step is added, and the loop below would
    // never reach windowEnd. The negated form also refuses a step of 0 and NaN.
    if (!(s + h > s) || !(windowEnd + h > windowEnd))
    {
        ZELVA_LOG_WITH_FILE(
            "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
            "likely a too large value.",
            __LINE__, 1, GetInstanceID());
        return false;
    }
    EmissionCounterState counter;
    const Vector3f still(0.0f, 0.0f, 0.0f);
    // A dry run of the emission: the counts are thrown away and only the counter's carry-over is
    // of interest, so that the first real step continues a running rhythm.
    if (m_EmissionModule.enabled)
        for (float x = s; x + 0.0001f < windowEnd; x += h)
        {
            uint32_t total = 0, rateCount = 0;
            EmissionModule::CalculateEmitCount(counter, total, rateCount, m_EmissionModule, still,
                                               std::fmod(x, D), std::fmod(x + h, D), h, D);
        }
    m_State.emissionCounter.carryOver =
        (start >= 0.0f ? counter.carryOver : 1.0f - counter.carryOver) + 0.0001f;
    span = S;
    return true;
}

// ---- Procedural mode and culling ---------------------------------------------------------

bool ParticleSystem::DetermineSupportsProcedural() const
{
    // Procedural mode rebuilds particles from their age alone, so whatever depends on the path
    // taken disqualifies. Particles that do not move with the transform stay where a moving
    // emitter left them, and distance emission depends on how the emitter moved.
    const int16_t lifetimeMode = m_InitialModule.startLifetime.minMaxState;
    if (!m_Settings.moveWithTransform ||
        (lifetimeMode != kCurveModeScalar && lifetimeMode != kCurveModeCurve) ||
        m_EmissionModule.type == kEmissionTypeDistance)
        return false;
    // No sub-emitter module exists yet; it would disqualify as these do.
    if (m_ExternalForcesModule.enabled || m_ClampVelocityModule.enabled || m_RotationBySpeedModule.enabled ||
        m_CollisionModule.enabled)
        return false;
    // The modules that offer an UpdateProcedural stay allowed, but only with curves that pass
    // FitsSegmented.
    if (m_RotationModule.enabled && !m_RotationModule.curve.FitsSegmented())
        return false;
    if (m_VelocityModule.enabled &&
        !(m_VelocityModule.x.FitsSegmented() && m_VelocityModule.y.FitsSegmented() &&
          m_VelocityModule.z.FitsSegmented()))
        return false;
    // A force drawn anew for each frame depends on the frames that went by, so it has no closed
    // form.
    if (m_ForceModule.enabled && (m_ForceModule.randomizePerFrame || !m_ForceModule.x.FitsSegmented() ||
                                  !m_ForceModule.y.FitsSegmented() || !m_ForceModule.z.FitsSegmented()))
        return false;
    return true;
}

// supportsProcedural concerns the settings, invalidateProcedural the particles: it is set when
// scripts add or replace particles and for sub-emitters, whose particles are in no emission event
// and would be lost in a rebuild.
bool ParticleSystem::CanUseProceduralMode() const
{
    if (const ParticleSystemRenderer* renderer = QueryRenderer())
        if (renderer->GetRenderMode() == kParticleRenderStretched)
            return false;
    return m_State.supportsProcedural && !m_State.invalidateProcedural;
}

// Procedural counterpart of emitting: the step's emission is noted down, and RebuildProcedural
// makes the particles from it later.
void ParticleSystem::RecordEmissionEvent(float time, float step, uint32_t rateCount, uint32_t count)
{
    uint64_t described = 0;
    for (const ProceduralEmissionEvent& event : m_State.emissionEvents)
        described += event.count;
    const uint64_t limit = uint32_t(m_InitialModule.maxNumParticles);
    // Caps the particles described by all events at the limit, in 64 bits so the sum cannot wrap.
    // With 90 described, a limit of 100 and a count of 30, 10 are added. If the limit has dropped
    // below what is described, the max makes the result 0 where a subtraction would underflow.
    const uint64_t added = std::min<uint64_t>(described + count, std::max(limit, described)) - described;
    if (added == 0)
        return;
    ProceduralEmissionEvent event;
    event.emissionTime = time;
    event.elapsedTime = 0.0f;
    event.carryOver = m_State.emissionCounter.carryOver;
    // particleSpacing is a fraction of the step, so multiplying by its length stores seconds. The
    // step has to be folded in here because the rebuild no longer knows it.
    event.spacing = m_State.emissionCounter.particleSpacing * step;
    event.count = uint32_t(added);
    event.rateCount = rateCount;
    m_State.emissionEvents.push_back(event);
}

// Throws all particles away and makes them again from the events. The cost therefore depends on
// the number of particles and not on how many substeps were run.
void ParticleSystem::RebuildProcedural()
{
    ParticleBuffer& ps = m_Particles;
    ps.Resize(0);
    // Procedural systems move with their transform, so their particles live in local space and
    // need no matrix.
    const Matrix4x4f& matrix = Matrix4x4f::identity;
    const Vector3f g = m_InitialModule.GetGravity(m_Settings, m_State);
    dynamic_array<ProceduralEmissionEvent>& events = m_State.emissionEvents;
    for (size_t e = 0; e < events.size();)
    {
        const ProceduralEmissionEvent& event = events[e];
        const size_t first = ps.Count();
        m_InitialModule.StartProcedural(m_Settings, m_State, ps, matrix, event);
        // The last event fills the gap and e stays where it is, so the moved event is looked at
        // next. The reference to the removed event must not be used after this.
        if (ps.Count() == first)
        {
            // Every particle of the event has outlived its lifetime.
            events[e] = events.back();
            events.pop_back();
            continue;
        }
        if (m_ShapeModule.enabled)
            m_ShapeModule.Start(m_Settings, m_State, ps, matrix, first);
        const float normalized = event.emissionTime / m_Settings.lengthInSec;
        for (size_t i = first, k = 0; i < ps.Count(); ++i, ++k)
        {
            // Uses the same random stream offset as EmitNewParticles, so a given seed yields the
            // same start speed whether the particle is stepped or rebuilt.
            const Vector3f v =
                ps.velocity[i] * m_InitialModule.startSpeed.Evaluate(
                                     normalized, ParticleRandom(ps.randomSeed[i], uint32_t(-1767223837)));
            // Particles from the rate are spread over the step in which they were born; the rest
            // of the count shares the event's age. With carryOver 0.5, spacing 0.01 and
            // elapsedTime 1, particle 2 is 2.5 * 0.01 + 1 = 1.025 seconds old.
            const float a = k < event.rateCount
                                ? (float(k) + event.carryOver) * event.spacing + event.elapsedTime
                                : event.elapsedTime;
            // Motion under constant acceleration in one go: v * a + g * a * a / 2. The position
            // needs the start velocity, so the gravity gained over the age goes into the velocity
            // only afterwards.
            ps.position[i] += v * a + g * (0.5f * a * a);
            ps.velocity[i] = v + g * a;
        }
        ++e;
    }
    if (m_RotationModule.enabled)
        m_RotationModule.UpdateProcedural(ps);
    if (m_VelocityModule.enabled)
        m_VelocityModule.UpdateProcedural(m_Settings, m_State, ps);
    if (m_ForceModule.enabled)
        m_ForceModule.UpdateProcedural(m_Settings, m_State, ps);
}

// Drops the particles and stops the updates, but keeps time, loopCount and, unless the system had
// stopped emitting, playing. Together with cullTime they let OnBecameVisible work out where the
// system would be by now.
void ParticleSystem::Cull()
{
    if (!IsWorldPlaying())
        return;
    m_State.culled = true;
    m_Particles.Resize(0);
    m_IncomingParticles.Resize(0);
    m_State.emissionEvents.clear();
    // A system that had stopped emitting only had its remaining particles to show; with those gone
    // it is finished.
    if (m_State.stopEmitting)
        m_State.playing = false;
    TimeManager* time = GetTimeManager();
    m_State.cullTime = time != nullptr ? time->GetCurTime() : 0.0;
    if (m_UpdateListIndex >= 0)
        RemoveFromUpdateList();
}

// Only systems that can be restored from elapsed time are culled. The others go on being stepped
// unseen, since their particles could not be recovered.
void ParticleSystem::OnBecameInvisible()
{
    const ParticleSystemRenderer* renderer = QueryRenderer();
    if (renderer != nullptr && renderer->GetSceneHandle() != -1 && !m_State.culled && CanUseProceduralMode())
        Cull();
}

void ParticleSystem::OnBecameVisible()
{
    if (!m_State.culled)
        return;
    m_State.culled = false;
    if (m_State.stopEmitting || !m_State.playing || !IsWorldPlaying())
        return;
    TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetCurTime() : m_State.cullTime;
    const float elapsed = float(now - m_State.cullTime);
    // The run and its last particles ended while out of sight, so the system is closed down and
    // not simulated.
    if (!m_Settings.looping &&
        m_State.time + elapsed > m_InitialModule.startLifetime.scalar + m_Settings.lengthInSec)
    {
        m_State.needRestart = true;
        m_State.stopEmitting = true;
        Clear(true);
        return;
    }
    // The total time played is whole cycles, plus the phase, plus the time unseen: 3 loops of 5
    // seconds, time 2 and 10 seconds away give 27. Simulate leaves the system paused, hence the
    // Play after it.
    Simulate(float(m_State.loopCount) * m_Settings.lengthInSec + m_State.time + elapsed, true);
    Play(true);
}

// ---- Sub-emitters --------------------------------------------------------------------------

float ParticleSystem::SubEmittersMaxLifetime(float x) const
{
    // A chain deeper than this is a cycle of two or more systems: the walk stops there.
    static thread_local int s_Depth = 0;
    // x is the lifetime already summed up along the chain, and the result is the longest total.
    // With a parent life of 2, a child of 3 and a grandchild of 1, the child gives 5 and the
    // grandchild 6. The early return comes before the depth is raised, so the counter stays
    // balanced.
    if (!m_SubModule.enabled || s_Depth > 8)
        return 0.0f;
    ++s_Depth;
    float result = 0.0f;
    for (int kind = 0; kind < 3; ++kind)
    {
        ParticleSystem* targets[2];
        const int n = m_SubModule.GetEmitters(kind, targets);
        for (int i = 0; i < n; ++i)
        {
            if (targets[i] == this)
                continue;
            float low, high;
            targets[i]->m_InitialModule.startLifetime.GetScalarRange(low, high);
            const float b = high + x;
            result = std::max({result, b, targets[i]->SubEmittersMaxLifetime(b)});
        }
    }
    --s_Depth;
    return result;
}

// Copies the targets' emission settings into this system, so that the step need not read another
// system. The place in each list is what PendingSubEmission::index refers to. The number of
// entries is returned and sets the size of the trigger queue.
size_t ParticleSystem::PrepareSubEmitterData()
{
    size_t total = 0;
    for (int kind = 0; kind < 3; ++kind)
    {
        dynamic_array<SubEmitterEmitData>& list = m_State.subEmitters[kind];
        list.clear();
        if (!m_SubModule.enabled)
            continue;
        ParticleSystem* targets[2];
        const int n = m_SubModule.GetEmitters(kind, targets);
        for (int i = 0; i < n; ++i)
        {
            ParticleSystem& target = *targets[i];
            SubEmitterEmitData data;
            data.emission = target.m_EmissionModule;
            data.startDelay = target.m_Settings.startDelay;
            // A looping target never stops, so the largest float is used and the age test in
            // UpdateBirth passes at any age.
            data.window = target.m_Settings.looping ? 3.4028235e38f : target.m_Settings.lengthInSec;
            data.target = &target;
            list.push_back(data);
            // Marks the target as driven from outside: it must not emit by itself, nor be rebuilt
            // from events that its particles do not come from. These writes to another system are
            // possible because BeginUpdateAll prepares all systems before it starts a step.
            target.m_State.stopEmitting = true;
            target.m_State.invalidateProcedural = true;
            target.m_State.isSubEmitter = true;
            ++total;
        }
    }
    return total;
}

// Works out how many particles one particle of this system causes in a sub-emitter during the step
// and queues them as a record. The counter is updated in place, so the caller can keep its
// carry-over.
uint32_t ParticleSystem::TriggerSubEmitter(EmissionCounterState& counter, const SubEmitterEmitData& data,
                                           int kind, int index, size_t particle, float time, float step,
                                           float duration)
{
    // Records are kept in world space because this system and the target may use different spaces;
    // EmitIntoSubEmitter converts to the target's.
    Vector3f position = m_Particles.position[particle];
    Vector3f velocity = m_Particles.velocity[particle] + m_Particles.animatedVelocity[particle];
    if (m_Settings.moveWithTransform)
    {
        position = m_State.localToWorld.MultiplyPoint3(position);
        velocity = m_State.localToWorld.MultiplyVector3(velocity);
    }
    uint32_t count = 0, rateCount = 0;
    EmissionModule::CalculateEmitCount(counter, count, rateCount, data.emission, velocity,
                                       std::max(time - step, 0.0f), time, step, duration);
    if (count == 0)
        return 0;
    PendingSubEmission record;
    record.counter = counter;
    record.position = position;
    record.velocity = velocity;
    record.kind = kind;
    record.index = index;
    // The record's counts are signed, so larger values are capped at the largest int32_t and not
    // turned negative.
    record.count = int32_t(std::min<uint32_t>(count, 0x7FFFFFFFu));
    record.rateCount = int32_t(std::min<uint32_t>(rateCount, 0x7FFFFFFFu));
    record.step = step;
    record.time = time;
    record.age = 0.0f;
    // Triggers wait for the end of this system's update: a job never touches another system, and
    // on the main thread emitting at once could reach back into a system whose particle loop is
    // running (a system naming itself, or a chain back to it). On the main thread nothing is
    // dropped; during a job the queue holds what was reserved for the frame.
    if (!m_State.threadedUpdate || m_State.pendingSubEmissions.size() < m_State.pendingCapacity)
        m_State.pendingSubEmissions.push_back(record);
    return count;
}

// Removes a particle by putting the last living one in its place. Death triggers come first, while
// the particle's data is still there. Only the caller's count shrinks; the caller must look at the
// same index again and resize the buffer at the end.
void ParticleSystem::KillParticle(size_t index, size_t& count)
{
    const dynamic_array<SubEmitterEmitData>& deaths = m_State.subEmitters[kSubEmitterDeath];
    for (size_t t = 0; t < deaths.size(); ++t)
    {
        // Each death starts from an empty counter, because nothing carries over between particles.
        // The trigger covers the first 0.0001 seconds of the target's emission.
        EmissionCounterState fresh;
        TriggerSubEmitter(fresh, deaths[t], kSubEmitterDeath, int(t), index, 0.0001f, 0.0001f, 1.0f);
    }
    m_Particles.CopyParticle(index, count - 1);
    --count;
}

// Lets living particles feed their birth sub-emitters. Each of those needs its own accumulator per
// particle, so the loop stops at accumulatorCount.
void ParticleSystem::UpdateBirth(size_t first, size_t end, float dt)
{
    const dynamic_array<SubEmitterEmitData>& births = m_State.subEmitters[kSubEmitterBirth];
    ParticleBuffer& ps = m_Particles;
    for (size_t g = 0; g < births.size() && int(g) < ps.accumulatorCount; ++g)
        for (size_t i = first; i < end; ++i)
        {
            // Age in seconds from percent and inverse lifetime: 25 percent with an inverse of 0.5,
            // a life of 2 seconds, gives 0.25 / 0.5 = 0.5.
            const float age = ps.agePercent[i] * 0.01f / ps.invStartLifetime[i];
            const float t = age - births[g].startDelay;
            if (!(t >= 0.0f && t < births[g].window))
                continue;
            EmissionCounterState counter;
            // The unspent fraction of a particle is kept per parent particle from step to step.
            // Without it a rate below one particle per step would never add up to an emission.
            counter.carryOver = ps.emitAccumulator[g][i];
            TriggerSubEmitter(counter, births[g], kSubEmitterBirth, int(g), i, t, dt, births[g].window);
            ps.emitAccumulator[g][i] = counter.carryOver;
        }
}

void ParticleSystem::EmitIntoSubEmitter(ParticleSystem& target, const PendingSubEmission& record,
                                        bool intoIncoming)
{
    if (record.count < 1)
        return;
    const float length = Magnitude(record.velocity);
    const Vector3f d = length > 1e-5f ? record.velocity / length : Vector3f(0.0f, 0.0f, 0.0f);
    // The up vector is y when d points along z, and z when d points along x or y, so it is not
    // parallel to d in any of these cases and the cross product below gives a usable right vector.
    const float c = std::fabs(d.z);
    const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * c + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - c);
    // The rotation that looks along d with that up vector (identity when none can be formed).
    Matrix4x4f matrix = Matrix4x4f::identity;
    const Vector3f right = Cross(up, d);
    if (SqrMagnitude(right) > 1e-10f && SqrMagnitude(d) > 0.0f)
    {
        const Vector3f x = Normalize(right);
        const Vector3f y = Cross(d, x);
        // The columns are the new x, y and z axes: local z points along the parent particle's
        // velocity, so the target emits in the direction of travel.
        for (int row = 0; row < 3; ++row)
        {
            matrix.Get(row, 0) = x[row];
            matrix.Get(row, 1) = y[row];
            matrix.Get(row, 2) = d[row];
        }
    }
    matrix.Get(0, 3) = record.position.x;
    matrix.Get(1, 3) = record.position.y;
    matrix.Get(2, 3) = record.position.z;
    Vector3f velocity = record.velocity;
    // The record is in world space, while a target that moves with its transform keeps its
    // particles in local space.
    if (target.m_Settings.moveWithTransform)
    {
        Matrix4x4f local;
        MultiplyMatrices4x4(&target.m_State.worldToLocal, &matrix, &local);
        matrix = local;
        velocity = target.m_State.worldToLocal.MultiplyVector3(velocity);
    }
    float time = record.time;
    if (target.m_Settings.looping)
        time = std::fmod(time, target.m_Settings.lengthInSec);
    const bool wasEmpty = target.m_Particles.Count() == 0 && target.m_IncomingParticles.Count() == 0;
    (void)intoIncoming; // the queued records are executed after the parent's update: straight in
    // EmitNewParticles takes the emitter velocity and the counter from m_State. The record's
    // values are lent to the target for this call and its own are put back afterwards, so its next
    // regular step is not affected.
    const Vector3f savedVelocity = target.m_State.emitterVelocity;
    const EmissionCounterState savedCounter = target.m_State.emissionCounter;
    target.m_State.emitterVelocity = velocity;
    target.m_State.emissionCounter = record.counter;
    // The target may have room for fewer particles than asked, or for none; EmitNewParticles then
    // fills just the entries granted.
    const size_t first = target.MakeRoomForParticles(size_t(record.count));
    target.EmitNewParticles(matrix, first, record.step, time, uint32_t(record.rateCount), 0.0f);
    // Catch-up of a queued trigger executed later than it happened.
    const float h = FixedDeltaTime();
    // Steps only the new entries, from first on: with an age of 0.05 and h of 0.02 they get two
    // steps and the last 0.01 is dropped. Without the lower limit on h the loop would not end for
    // a step of 0.
    if (h > 0.0001f)
        for (float age = record.age; h <= age; age -= h)
            target.UpdateIncremental(first, h);
    target.m_State.emitterVelocity = savedVelocity;
    target.m_State.emissionCounter = savedCounter;
    // An empty target may not be in the update list, and unlisted particles would stand still.
    // stopEmitting lets EndUpdateAll retire it again once they have died.
    if (wasEmpty && HasActiveGameObject(target))
    {
        target.m_State.playing = true;
        target.m_State.stopEmitting = true;
        target.AddToUpdateList();
    }
}

void ParticleSystem::FlushPendingSubEmissions()
{
    // Emission below may queue new triggers (into this system too): they wait for the next flush.
    dynamic_array<PendingSubEmission> records(kMemParticles);
    records.swap(m_State.pendingSubEmissions);
    for (const PendingSubEmission& record : records)
    {
        if (record.kind < 0 || record.kind > 2)
            continue;
        // The lists are filled by PrepareSubEmitterData and emptied by FinishFrame, so a trigger
        // queued at another time, for example by SetParticles, may find no target here and is
        // dropped.
        const dynamic_array<SubEmitterEmitData>& list = m_State.subEmitters[record.kind];
        if (record.index < 0 || size_t(record.index) >= list.size() ||
            list[size_t(record.index)].target == nullptr)
            continue;
        EmitIntoSubEmitter(*list[size_t(record.index)].target, record, false);
    }
}

// Ends emission only. The living particles run out in the following frames, and EndUpdateAll then
// takes the system off the list.
void ParticleSystem::Stop()
{
    m_State.needRestart = true;
    m_State.stopEmitting = true;
}

// Keeps particles and time. needRestart is cleared so that the next Play goes on from here and
// does not start over.
void ParticleSystem::Pause()
{
    m_State.playing = false;
    m_State.needRestart = false;
    if (m_UpdateListIndex >= 0)
        RemoveFromUpdateList();
}

// Removes the particles but not the play state: a system that is still emitting plays on and fills
// up again, one that has stopped emitting is finished.
void ParticleSystem::Clear(bool updateBounds)
{
    m_Particles.Resize(0);
    m_IncomingParticles.Resize(0);
    m_State.emissionEvents.clear();
    if (m_State.stopEmitting)
    {
        m_State.playing = false;
        if (m_UpdateListIndex >= 0)
            RemoveFromUpdateList();
    }
    if (updateBounds)
    {
        ComputeBounds();
        FinishFrame();
    }
}

// Not playing is not enough to be dead: a paused system has needRestart cleared and still counts
// as alive, even with no particles.
bool ParticleSystem::IsAlive() const
{
    return !(!m_State.playing && m_State.needRestart && m_Particles.Count() == 0);
}

void ParticleSystem::Emit(int count)
{
    if (count <= 0)
        return;
    if (HasActiveGameObject(*this))
    {
        // Playing makes the steps move the new particles. stopEmitting keeps regular emission out
        // and lets the system be retired when they have died.
        m_State.playing = true;
        m_State.stopEmitting = true;
        AddToUpdateList();
    }
    // The present transform is used for this emission only. PrepareFrame derives the emitter's
    // velocity from the position left in localToWorld, so keeping the new matrix would lose the
    // movement made since the last frame.
    const Matrix4x4f savedLocalToWorld = m_State.localToWorld;
    const Matrix4x4f savedWorldToLocal = m_State.worldToLocal;
    const Vector3f savedScale = m_State.emitterScale;
    SetTransformMatrices();
    // A step of 0 and no rate particles: the whole count is born at this moment with age 0, not
    // spread over a step.
    EmitImmediate(m_State.time, 0.0f, 0, uint32_t(count), 0.0f);
    m_State.localToWorld = savedLocalToWorld;
    m_State.worldToLocal = savedWorldToLocal;
    m_State.emitterScale = savedScale;
}

void ParticleSystem::EmitParticle(const ScriptParticle& source)
{
    // This particle belongs to no emission event, so a procedural rebuild would erase it.
    m_State.invalidateProcedural = true;
    ScriptParticle record = source;
    // The remaining life may not exceed the whole life, or the particle would start with a
    // negative age.
    record.lifetime = std::min(record.lifetime, record.startLifetime);
    m_State.maxSize = std::max(m_State.maxSize, record.size);
    // Also turns away NaN. As lifetime was capped by startLifetime, passing this test means
    // startLifetime is not 0, which AddParticle requires.
    if (!(record.lifetime > 0.0f))
        return;
    if (HasActiveGameObject(*this))
    {
        m_State.playing = true;
        m_State.stopEmitting = true;
        AddToUpdateList();
    }
    m_Particles.AddParticle(record);
    // A playing system gets its bounds from the next step; a system that is not playing has no
    // step coming.
    if (!m_State.playing)
        ComputeBounds();
}

// Changes both stores together, because MergeIncomingParticles copies the axis whenever
// m_Particles has one.
void ParticleSystem::EnsureAxisOfRotation()
{
    if (!m_Particles.hasAxisOfRotation)
        m_Particles.EnableAxisOfRotation();
    if (!m_IncomingParticles.hasAxisOfRotation)
        m_IncomingParticles.EnableAxisOfRotation();
}

// Replaces all particles with the script's records; a null pointer or a negative count clears
// them.
void ParticleSystem::SetParticles(const ScriptParticle* records, int count)
{
    if (records == nullptr || count < 0)
        count = 0;
    m_State.invalidateProcedural = true;
    const bool wasEmpty = m_Particles.Count() == 0;
    EnsureAxisOfRotation();
    // Script records carry two accumulators each, so both stores are given both arrays before the
    // copy.
    m_Particles.SetAccumulatorCount(2);
    m_IncomingParticles.SetAccumulatorCount(2);
    std::vector<ScriptParticle> adjusted(records, records + count);
    for (ScriptParticle& record : adjusted)
    {
        record.lifetime = std::min(record.lifetime, record.startLifetime);
        m_State.maxSize = std::max(m_State.maxSize, record.size);
    }
    m_Particles.Resize(size_t(count));
    m_Particles.CopyFromScript(adjusted.data(), adjusted.size());
    size_t alive = m_Particles.Count();
    for (size_t i = 0; i < alive;)
    {
        // The negated test also holds for a NaN age. KillParticle moves another particle into slot
        // i, so i advances only past survivors.
        if (m_Particles.agePercent[i] > 100.0f || !(m_Particles.agePercent[i] <= 100.0f))
            KillParticle(i, alive);
        else
            ++i;
    }
    m_Particles.Resize(alive);
    if (!m_State.playing || wasEmpty)
        ComputeBounds();
}

// Returns the smaller of count and the number of living particles, and 0 for a negative count.
// With a null pointer nothing is copied and only that number is returned. The optional arrays are
// created first so that the record fields have a source.
int ParticleSystem::GetParticles(ScriptParticle* records, int count)
{
    EnsureAxisOfRotation();
    m_Particles.SetAccumulatorCount(2);
    m_IncomingParticles.SetAccumulatorCount(2);
    const int n = std::clamp(count, 0, int(m_Particles.Count()));
    if (records != nullptr)
        m_Particles.CopyToScript(records, size_t(n));
    return n;
}

// ---- Update list ------------------------------------------------------------------------

uint32_t ParticleSystem::EstimateMaxParticles() const
{
    // The most particles alive at once: rate times lifetime plus the bursts that fall within one
    // lifetime. A rate of 10 a second and a life of 5 seconds make 50, plus bursts.
    float lifeMin, lifeMax, rateMin, rateMax;
    m_InitialModule.startLifetime.GetScalarRange(lifeMin, lifeMax);
    m_EmissionModule.rate.GetScalarRange(rateMin, rateMax);
    // Converting a float beyond the range of uint32_t is undefined, so the product is capped
    // first; a NaN also ends in the capped branch.
    const float product = std::max(lifeMax * rateMax, 0.0f);
    const uint32_t fromRate = product < 4.0e9f ? uint32_t(product) : 4000000000u;
    return fromRate + m_EmissionModule.LargestBurstTotal(lifeMax);
}

// An index of 0 or more doubles as the mark of membership, so a repeated call does not list the
// system twice.
void ParticleSystem::AddToUpdateList()
{
    if (m_UpdateListIndex >= 0)
        return;
    ActiveParticleSystems& active = Active();
    active.systems.push_back(this);
    m_UpdateListIndex = int(active.systems.size()) - 1;
    const uint32_t limit = uint32_t(m_InitialModule.maxNumParticles);
    // Only reserves memory, to avoid growth in the first frames. The cap of 50000 keeps an extreme
    // estimate from taking a huge block; MakeRoomForParticles reserves more when it is needed.
    m_Particles.Reserve(std::min(limit, std::min(EstimateMaxParticles(), 50000u)));
}

void ParticleSystem::RemoveFromUpdateList()
{
    ActiveParticleSystems& active = Active();
    const size_t index = size_t(m_UpdateListIndex);
    // The index can be out of date, for instance after CleanupClass has emptied the list. Then
    // only the mark is cleared and no other system's entry is touched.
    if (m_UpdateListIndex < 0 || index >= active.systems.size() || active.systems[index] != this)
    {
        m_UpdateListIndex = -1;
        return;
    }
    // Constant-time removal: the last system takes the slot and learns its new index. A loop that
    // removes entries must therefore look at the same index again.
    ParticleSystem* last = active.systems.back();
    active.systems[index] = last;
    last->m_UpdateListIndex = int(index);
    active.systems.pop_back();
    // Has to come last: if this system is itself the last entry, the lines above have just written
    // its old index back.
    m_UpdateListIndex = -1;
}

bool ParticleSystem::IsUpdateInFlight()
{
    return Active().updateInFlight;
}

int ParticleSystem::GetUpdateListSize()
{
    return int(Active().systems.size());
}

// ---- Frame update -----------------------------------------------------------------------

void ParticleSystemUpdateJob(void* userData)
{
    ParticleSystem* system = static_cast<ParticleSystem*>(userData);
    // The inputs were stored by BeginUpdateAll before the job was scheduled. The finished count
    // must stay the last action, because SyncJobs takes it to mean that the system is free again.
    system->m_State.raycastBudget = system->m_RaycastBudget;
    system->StepSimulation(system->m_FrameDeltaTime, false);
    s_FinishedJobs.fetch_add(1, std::memory_order_release);
}

void ParticleSystem::BeginUpdateAll()
{
    const float dt = FrameDeltaTime();
    if (dt < 0.0001f)
        return;
    ActiveParticleSystems& active = Active();
    // A frame's jobs still running (an earlier frame nobody finished) are finished first.
    SyncJobs();
    // Removal swaps the last system into slot i, so i moves on only when a system stays.
    for (size_t i = 0; i < active.systems.size();)
    {
        ParticleSystem* system = active.systems[i];
        if (!HasActiveGameObject(*system))
        {
            system->RemoveFromUpdateList();
            continue;
        }
        // Set even if the steps turn out to run inline below, since that is decided later; the
        // trigger queue is limited in both cases.
        system->m_State.threadedUpdate = true;
        system->PrepareFrame(dt, false);
        ++i;
    }
    active.updateInFlight = true;
    active.frameDeltaTime = dt;

    // The world-collision raycast budget of the frame.
    {
        // Entry i belongs to active.systems[i], and the budgets are copied back by index, so the
        // list must not change before the end of this block.
        dynamic_array<RaycastBudgetEntry> entries(kMemTempAlloc);
        entries.reserve(active.systems.size());
        for (ParticleSystem* system : active.systems)
        {
            const CollisionModule& collision = system->m_CollisionModule;
            RaycastBudgetEntry entry = {collision.enabled && collision.type == kCollisionWorld,
                                        collision.quality,
                                        uint32_t(system->m_Particles.Count()),
                                        &system->m_LastCollisionQuality,
                                        &system->m_RaycastInterval,
                                        &system->m_RaycastCountdown,
                                        0};
            entries.push_back(entry);
        }
        QualitySettings* quality = GetQualitySettings();
        const int32_t budget = quality != nullptr ? quality->GetCurrent().particleRaycastBudget : 0;
        DistributeRaycastBudget(entries.data(), entries.size(), budget);
        for (size_t i = 0; i < entries.size(); ++i)
            active.systems[i]->m_RaycastBudget = entries[i].budget;
    }

    // Systems with collisions run as one batch that is waited for at once; the others overlap
    // the rest of the frame.
    dynamic_array<JobArrayEntry> collisionJobs(kMemTempAlloc), jobs(kMemTempAlloc);
    for (ParticleSystem* system : active.systems)
    {
        system->m_FrameDeltaTime = dt;
        JobArrayEntry entry = {&ParticleSystemUpdateJob, system};
        (system->m_CollisionModule.enabled ? collisionJobs : jobs).push_back(entry);
    }
    // The longest jobs start first.
    auto longestFirst = [](const JobArrayEntry& a, const JobArrayEntry& b)
    {
        return static_cast<ParticleSystem*>(a.userData)->GetParticles().Count() >
               static_cast<ParticleSystem*>(b.userData)->GetParticles().Count();
    };
    // Sorting reads the particle counts, so it has to be finished before any job starts to change
    // them.
    std::sort(collisionJobs.begin(), collisionJobs.end(), longestFirst);
    std::sort(jobs.begin(), jobs.end(), longestFirst);
    // No job is running here, so a relaxed store is enough. Both counters have to be set before
    // the first batch, because jobs run inline count themselves as well.
    s_FinishedJobs.store(0, std::memory_order_relaxed);
    s_ScheduledJobs = uint32_t(collisionJobs.size() + jobs.size());
    size_t particles = 0;
    for (ParticleSystem* system : active.systems)
        particles += system->m_Particles.Count();
    const bool onWorkers = JobQueueExists() && particles >= kParticlesWorthAWorker;
    auto schedule = [onWorkers](JobFence& fence, const dynamic_array<JobArrayEntry>& batch, int priority)
    {
        if (batch.empty())
            return;
        if (onWorkers)
            ScheduleJobArrayFence(fence, batch.data(), unsigned(batch.size()), priority);
        else
            for (const JobArrayEntry& entry : batch)
                entry.function(entry.userData);
    };
    schedule(active.collisionJobFence, collisionJobs, JobQueue::kHighJobQueuePriority);
    // Collision steps are complete before the remaining systems are started.
    if (active.collisionJobFence.HasOutstandingWork())
        SyncFence(active.collisionJobFence);
    schedule(active.jobFence, jobs, 0);
}

void ParticleSystem::SyncJobs()
{
    ActiveParticleSystems& active = Active();
    if (!active.updateInFlight)
        return;
    // All jobs have to end before the first FinishFrame, because its flush emits into other
    // systems, which might otherwise still be stepping.
    if (active.jobFence.HasOutstandingWork())
        SyncFence(active.jobFence);
    while (s_FinishedJobs.load(std::memory_order_acquire) < s_ScheduledJobs)
        std::this_thread::yield();
    if (FrameDeltaTime() < 0.0001f)
        return;
    for (ParticleSystem* system : active.systems)
        system->FinishFrame();
    active.updateInFlight = false;
}

// The two event stores trade places: the one just written becomes readable, and the other is
// emptied for the next update.
void ParticleSystem::SwapCollisionEventBuffers()
{
    m_Particles.collisionWriteIndex ^= 1;
    m_Particles.collisionEvents[m_Particles.collisionWriteIndex].clear();
}

// Sends one pair of messages for each object hit, however many particles hit it. Because the
// events are sorted by target, comparing with the previous one is enough to find repeats.
void ParticleSystem::SendParticleCollisionMessages()
{
    Zelva::GameObject* own = GetGameObjectPtr();
    if (own == nullptr)
        return;
    // The events of the last update sit in the store written before the swap, sorted by target.
    const dynamic_array<CollisionEventRecord>& events =
        m_Particles.collisionEvents[m_Particles.collisionWriteIndex ^ 1];
    int32_t lastTarget = 0;
    // Needed because lastTarget starts at 0, and without the flag a first event with target 0
    // would be taken for a repeat.
    bool first = true;
    for (const CollisionEventRecord& event : events)
    {
        if (!first && event.targetInstanceID == lastTarget)
            continue;
        first = false;
        lastTarget = event.targetInstanceID;
        // Looked up again from its ID, because the object may have been destroyed since the step
        // recorded it; such events are skipped.
        Object* object = Object::IDToPointer(event.targetInstanceID);
        Zelva::Component* component = dynamic_zelva_object_cast<Zelva::Component>(object);
        Zelva::GameObject* other = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (other == nullptr)
            continue;
        own->SendMessage(kParticleCollisionEvent, other, Zelva::GameObject::GetClassIDStatic());
        other->SendMessage(kParticleCollisionEvent, own, Zelva::GameObject::GetClassIDStatic());
    }
}

void ParticleSystem::EndUpdateAll()
{
    SyncJobs();
    ActiveParticleSystems& active = Active();
    for (ParticleSystem* system : active.systems)
        if (HasActiveGameObject(*system) && system->m_CollisionModule.enabled &&
            system->m_CollisionModule.collisionMessages)
        {
            system->SwapCollisionEventBuffers();
            system->SendParticleCollisionMessages();
        }
    for (size_t i = 0; i < active.systems.size();)
    {
        ParticleSystem* system = active.systems[i];
        // An empty system is retired only if it has also stopped emitting; one that is merely
        // between emissions must stay listed or it would never emit again.
        if (system->m_Particles.Count() == 0 && system->m_State.playing && system->m_State.stopEmitting)
        {
            system->m_State.playing = false;
            system->RemoveFromUpdateList();
            continue;
        }
        ++i;
    }
}

// Class ID 199 is the particle renderer, which is why the cast holds. Callers must expect null,
// since the game object or the renderer may be absent.
ParticleSystemRenderer* ParticleSystem::QueryRenderer() const
{
    Zelva::GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<ParticleSystemRenderer*>(go->QueryComponentImplementation(199))
                         : nullptr;
}

void ParticleSystem::PrepareFrame(float dt, bool)
{
    // Last frame's position, read before SetTransformMatrices overwrites it.
    const Vector3f previous = m_State.localToWorld.GetPosition();
    SetTransformMatrices();
    Vector3f remembered = previous;
    if (m_State.firstUpdate)
    {
        m_State.delayRemaining = m_Settings.startDelay;
        // The old matrix may be from long ago. Taking the present position makes the velocity of
        // the first update zero and not a sudden jump.
        remembered = m_State.localToWorld.GetPosition();
        m_State.firstUpdate = false;
    }
    // Particles that move with the transform need no emitter velocity. Otherwise it is distance
    // over time: 0.5 units in 0.02 seconds are 25 units a second. The lower limit on dt keeps the
    // division sound; below it the previous velocity stays.
    if (m_State.playing && dt > 0.0001f)
        m_State.emitterVelocity = m_Settings.moveWithTransform
                                      ? Vector3f(0.0f, 0.0f, 0.0f)
                                      : (m_State.localToWorld.GetPosition() - remembered) / dt;
    MergeIncomingParticles();
    if (ParticleSystemRenderer* renderer = QueryRenderer())
        if (renderer->GetRenderMode() == kParticleRenderMesh)
            EnsureAxisOfRotation();
    // Wind zones and collision planes are gathered here, ahead of the step that uses them;
    // FinishFrame empties both lists again.
    if (m_ExternalForcesModule.enabled)
        m_ExternalForcesModule.CollectWindZones(m_State);
    if (m_CollisionModule.enabled)
        m_CollisionModule.PreparePlanes(m_Settings, m_State);
    const size_t subEmitters = PrepareSubEmitterData();
    if (m_SubModule.enabled)
    {
        const int births = int(m_State.subEmitters[kSubEmitterBirth].size());
        if (births > 0)
        {
            // One accumulator per birth sub-emitter, in which UpdateBirth keeps each particle's
            // unspent fraction.
            m_Particles.SetAccumulatorCount(births);
            m_IncomingParticles.SetAccumulatorCount(births);
        }
    }
    // 64 triggers per sub-emitter, at most 1024: 3 sub-emitters get 192. The reserve below means
    // that pushes from a job never have to grow the queue.
    m_State.pendingCapacity = m_State.threadedUpdate ? std::min<size_t>(subEmitters * 64, 1024) : 0;
    m_State.pendingSubEmissions.reserve(m_State.pendingCapacity);
    if (m_RotationModule.enabled || m_RotationBySpeedModule.enabled)
    {
        if (!m_Particles.hasAngularVelocity)
            m_Particles.EnableAngularVelocity();
        if (!m_IncomingParticles.hasAngularVelocity)
            m_IncomingParticles.EnableAngularVelocity();
    }
}

void ParticleSystem::FinishFrame()
{
    // Must come before the lists are cleared, because the queued records point into them by index.
    FlushPendingSubEmissions();
    for (dynamic_array<SubEmitterEmitData>& list : m_State.subEmitters)
        list.clear();
    m_State.windRecords.clear();
    m_State.collisionPlanes.clear();
    MergeIncomingParticles();
    if (ParticleSystemRenderer* renderer = QueryRenderer())
    {
        MinMaxAABB box;
        ParticleSystemRenderer::CalculateRendererBounds(*this, box, true);
        renderer->SetBounds(AABB(box.GetCenter(), box.GetExtent()));
    }
}

void ParticleSystem::MergeIncomingParticles()
{
    const size_t incoming = m_IncomingParticles.Count();
    if (incoming == 0)
        return;
    const size_t first = m_Particles.Count();
    // The new entries are uninitialised until AppendRange fills them. The flags of m_Particles
    // decide what is copied, which is why optional arrays are enabled in both stores together.
    m_Particles.Resize(first + incoming);
    m_Particles.AppendRange(m_IncomingParticles, first, m_Particles.hasAxisOfRotation,
                            m_Particles.accumulatorCount > 0);
    m_IncomingParticles.Resize(0);
}

// The space particles live in: local for systems that move with their transform, otherwise world.
const Matrix4x4f& ParticleSystem::EmissionMatrix() const
{
    return m_Settings.moveWithTransform ? Matrix4x4f::identity : m_State.localToWorld;
}

void ParticleSystem::StepSimulation(float dt, bool fixedStep, bool procedural)
{
    m_LastStepCount = 0;
    dt *= std::max(m_Settings.speed, 0.0f);
    // An infinite or undefined time (a huge speed from a file or a script) simulates nothing.
    if (!std::isfinite(dt))
        dt = 0.0f;
    float subStep;
    // A frame of up to 0.03 seconds is one substep and a longer one is split evenly: 0.1 seconds
    // give ceil(3.33) = 4 substeps of 0.025. Fixed stepping uses the fixed length and lets
    // accumulatedDt keep the remainder.
    if (fixedStep)
        subStep = FixedDeltaTime();
    else if (dt <= 0.03f)
        subStep = dt;
    else
        subStep = dt / std::ceil(dt / 0.03f);
    // Too short a step ends the call before anything changes. It also rules out 0 and NaN, by
    // which AdvanceSubSteps would otherwise divide.
    if (!(subStep >= 0.00001f))
        return;
    if (m_State.playing)
    {
        m_State.accumulatedDt += dt;
        // Distance emission is done once for the whole interval, since the emitter's velocity is
        // known only per frame; AdvanceSubSteps leaves this type out so that it is not emitted
        // twice.
        if (m_EmissionModule.type == kEmissionTypeDistance && !m_State.stopEmitting)
        {
            float end = m_State.time + m_State.accumulatedDt;
            end = m_Settings.looping ? std::fmod(end, m_Settings.lengthInSec)
                                     : std::min(end, m_Settings.lengthInSec);
            if (m_EmissionModule.enabled)
            {
                uint32_t total = 0, rateCount = 0;
                EmissionModule::CalculateEmitCount(m_State.emissionCounter, total, rateCount,
                                                   m_EmissionModule, m_State.emitterVelocity, m_State.time,
                                                   end, dt, m_Settings.lengthInSec);
                EmitImmediate(end, dt, rateCount, total, 0.0f);
            }
        }
        AdvanceSubSteps(subStep, procedural);
        // In this mode the substeps only aged the events, so the particles are built once, at the
        // end.
        if (procedural)
            RebuildProcedural();
    }
    ComputeBounds();
}

void ParticleSystem::AdvanceSubSteps(float subStep, bool procedural)
{
    // The start delay uses up time first and what is left over is simulated: a delay of 0.5 with
    // 0.75 seconds in hand leaves no delay and 0.25 seconds.
    if (m_State.delayRemaining > 0.0f)
    {
        const float over = m_State.accumulatedDt - m_State.delayRemaining;
        m_State.delayRemaining = std::max(m_State.delayRemaining - m_State.accumulatedDt, 0.0f);
        m_State.accumulatedDt = std::max(over, 0.0f);
    }
    float s = subStep;
    int steps = 0;
    // Time shorter than a substep stays in accumulatedDt for the next update.
    while (m_State.accumulatedDt >= subStep && m_State.accumulatedDt >= s)
    {
        // Catching up is bounded: what a huge time would still owe after this many steps is
        // dropped rather than simulated for ever (single-precision subtraction of a short step
        // from a huge remainder would not even shrink it).
        if (++steps > kMaxStepsPerUpdate)
        {
            m_State.accumulatedDt = 0.0f;
            break;
        }
        // Long catch-ups take coarse steps: 1500 seconds go down to 1000 in 50 steps of 10, then
        // to 100 in 900 steps of 1, and only the rest in fine ones. Capping by the cycle length
        // keeps such a step within the single wrap that AdvanceTime does.
        if (m_State.accumulatedDt > 1000.0f)
            s = std::min(10.0f, m_Settings.lengthInSec);
        else if (m_State.accumulatedDt > 100.0f)
            s = std::min(1.0f, m_Settings.lengthInSec);
        else
            s = subStep;
        const float before = m_State.time;
        m_State.AdvanceTime(s, m_Settings);
        // The number of steps still to come in this update: 0.1 seconds in hand and steps of 0.025
        // give 3. EmitNewParticles uses it to find where the emitter was at this step.
        const float f = std::max(m_State.accumulatedDt / s - 1.0f, 0.0f);
        // Reaching the end of a non-looping run has the same effect as Stop: no more emission, and
        // the next Play starts over.
        if (!m_Settings.looping && m_State.time >= m_Settings.lengthInSec)
        {
            m_State.needRestart = true;
            m_State.stopEmitting = true;
        }
        // Existing particles are advanced before new ones are emitted, because EmitNewParticles
        // gives each new one its own share of this step.
        if (procedural)
            for (ProceduralEmissionEvent& event : m_State.emissionEvents)
                event.elapsedTime += s;
        else
            UpdateIncremental(0, s);
        if (m_EmissionModule.type != kEmissionTypeDistance && !m_State.stopEmitting &&
            m_EmissionModule.enabled)
        {
            uint32_t total = 0, rateCount = 0;
            EmissionModule::CalculateEmitCount(m_State.emissionCounter, total, rateCount, m_EmissionModule,
                                               m_State.emitterVelocity, before, m_State.time, s,
                                               m_Settings.lengthInSec);
            if (procedural)
                RecordEmissionEvent(m_State.time, s, rateCount, total);
            else if (total != 0)
            {
                const size_t first = MakeRoomForParticles(total);
                EmitNewParticles(EmissionMatrix(), first, s, m_State.time, rateCount, f);
            }
        }
        m_State.accumulatedDt -= s;
        MergeIncomingParticles();
        // The wind zones that touch the particles' box depend on it: keep it current.
        if (!procedural && m_ExternalForcesModule.enabled && m_State.accumulatedDt >= s)
            ComputeBounds();
        ++m_LastStepCount;
        m_LastStepLength = s;
    }
}

// Steps the particles from index from to the end: 0 for all, or the first new one when a
// sub-emitter catches up. The modules set velocities, so they run before the integration.
void ParticleSystem::UpdateIncremental(size_t from, float s)
{
    RunLifetimeModules(from, m_Particles.Count(), s);
    IntegrateParticles(from, s);
    // The count is read again here, since the integration may have removed particles.
    if (m_SubModule.enabled)
        UpdateBirth(from, m_Particles.Count(), s);
    if (m_CollisionModule.enabled)
        m_CollisionModule.Update(m_Settings, m_State, m_Particles, from, s, this);
}

// Order matters: the clamp follows the modules that change velocity, and rotation by speed comes
// last, so it sees the final one. EmitNewParticles calls this for a range of one particle, since
// each new particle has its own time share.
void ParticleSystem::RunLifetimeModules(size_t first, size_t end, float s)
{
    m_InitialModule.Update(m_Settings, m_State, m_Particles, first, end, s);
    if (m_RotationModule.enabled)
        m_RotationModule.Update(m_Particles, first, end);
    if (m_VelocityModule.enabled)
        m_VelocityModule.Update(m_Settings, m_State, m_Particles, first, end);
    if (m_ForceModule.enabled)
        m_ForceModule.Update(m_Settings, m_State, m_Particles, first, end, s);
    if (m_ExternalForcesModule.enabled)
        m_ExternalForcesModule.Update(m_Settings, m_State, m_Particles, first, end, s);
    if (m_ClampVelocityModule.enabled)
        m_ClampVelocityModule.Update(m_Settings, m_State, m_Particles, first, end, s);
    if (m_RotationBySpeedModule.enabled)
        m_RotationBySpeedModule.Update(m_Particles, first, end);
}

void ParticleSystem::IntegrateParticles(size_t from, float s)
{
    ParticleBuffer& ps = m_Particles;
    size_t count = ps.Count();
    // Age is kept in percent of the lifetime: a step of 0.02 seconds and an inverse lifetime of
    // 0.5 add 1 percent.
    const float ageStep = s * 100.0f;
    for (size_t i = from; i < count;)
    {
        ps.agePercent[i] += ps.invStartLifetime[i] * ageStep;
        // Strictly above 100, so a particle that reaches exactly its lifetime lives one step more.
        // After a kill, slot i holds another particle that still has to be aged.
        if (ps.agePercent[i] > 100.0f)
            KillParticle(i, count);
        else
            ++i;
    }
    // Cuts off the dead tail before anything moves, so the loops below handle survivors only.
    ps.Resize(count);
    for (size_t i = from; i < count; ++i)
        ps.position[i] += (ps.velocity[i] + ps.animatedVelocity[i]) * s;
    if (ps.hasAngularVelocity)
        for (size_t i = from; i < count; ++i)
            ps.rotation[i] += ps.angularVelocity[i] * s;
}

// Adds up to n entries within the particle limit and returns the index of the first. With 95
// particles, a limit of 100 and n of 10, the count becomes 100 and 95 is returned, so 5 are
// granted. If the limit now lies below the count, the surplus is cut off and no new entry results.
// New entries are uninitialised.
size_t ParticleSystem::MakeRoomForParticles(size_t n)
{
    const size_t old = m_Particles.Count();
    const size_t limit = uint32_t(m_InitialModule.maxNumParticles);
    const size_t wanted = std::min(old + n, limit);
    // Capacity is rounded up to a multiple of 64, 100 to 128 for example, so that small emissions
    // do not reallocate each time.
    m_Particles.Reserve((wanted + 63) & ~size_t(63));
    m_Particles.Resize(wanted);
    return std::min(old, wanted);
}

void ParticleSystem::EmitNewParticles(const Matrix4x4f& matrix, size_t first, float s, float t,
                                      uint32_t rateCount, float f)
{
    ParticleBuffer& ps = m_Particles;
    size_t count = ps.Count();
    // MakeRoomForParticles granted nothing.
    if (first >= count)
        return;
    m_InitialModule.Start(m_Settings, m_State, ps, matrix, first, t);
    if (m_ShapeModule.enabled)
        m_ShapeModule.Start(m_Settings, m_State, ps, matrix, first);
    const float normalized = t / m_Settings.lengthInSec;
    const Vector3f inherited = m_State.emitterVelocity * m_InitialModule.inheritVelocity;
    // At this point velocity holds the direction set by the start modules. Scaling it by the start
    // speed has to come before the inherited velocity is added, or that would be scaled too.
    for (size_t i = first; i < count; ++i)
        ps.velocity[i] =
            ps.velocity[i] * m_InitialModule.startSpeed.Evaluate(
                                 normalized, ParticleRandom(ps.randomSeed[i], uint32_t(-1767223837))) +
            inherited;
    const EmissionCounterState& counter = m_State.emissionCounter;
    // Each new particle is aged by its share of the step; killed ones are swapped out from the end.
    size_t k = 0;
    // k counts births, not slots: it also advances when a particle is killed, so no birth time is
    // used twice.
    for (size_t i = first; i < count; ++k)
    {
        float w = 0.0f;
        // The fraction of the step the particle has already lived. carryOver 0.5 and spacing 0.25
        // give 0.375 for k of 1, or 0.0075 seconds of a 0.02 step. Particles beyond rateCount are
        // born at the end of the step with 0.
        if (k < rateCount)
            w = std::clamp((counter.carryOver + float(k)) * counter.particleSpacing, 0.0f, 1.0f);
        const float b = w * s;
        RunLifetimeModules(i, i + 1, b);
        // The matrix places particles where the emitter is at the end of the update, so each is
        // moved back to where it was born: with w 0.5, three steps still to come and s 0.025, by
        // 0.0875 seconds of emitter motion.
        ps.position[i] -= m_State.emitterVelocity * ((w + f) * s);
        ps.agePercent[i] += ps.invStartLifetime[i] * (b * 100.0f);
        if (ps.agePercent[i] > 100.0f)
        {
            KillParticle(i, count);
            continue;
        }
        ps.position[i] += (ps.velocity[i] + ps.animatedVelocity[i]) * b;
        if (ps.hasAngularVelocity)
            ps.rotation[i] += ps.angularVelocity[i] * b;
        ++i;
    }
    ps.Resize(count);
}

void ParticleSystem::EmitImmediate(float t, float s, uint32_t rateCount, uint32_t n, float f)
{
    if (n == 0)
        return;
    const size_t first = MakeRoomForParticles(n);
    EmitNewParticles(EmissionMatrix(), first, s, t, rateCount, f);
}

// Computes the box around the particles in the space they live in. Stepped particles are measured
// one by one; for procedural ones the box follows from the settings and so stays steady from frame
// to frame.
void ParticleSystem::ComputeBounds()
{
    const ParticleBuffer& ps = m_Particles;
    if (ps.Count() == 0)
    {
        m_State.bounds = MinMaxAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    MinMaxAABB box;
    const ParticleSystemRenderer* renderer = QueryRenderer();
    const bool stretched = renderer != nullptr && renderer->GetRenderMode() == kParticleRenderStretched;
    if (stretched || !m_State.supportsProcedural || m_State.invalidateProcedural)
    {
        for (size_t i = 0; i < ps.Count(); ++i)
            box.Encapsulate(ps.position[i]);
        if (stretched)
        {
            const ParticleRendererSettings& r = renderer->GetSettings();
            for (size_t i = 0; i < ps.Count(); ++i)
            {
                // A stretched particle trails behind its position, so the tail's end is added too.
                // At speed 4 with velocityScale 0.1, size 1 and lengthScale 2 the tail is 4 * (0.1
                // + 2 / 4) = 2.4 long. Very slow particles are left out, as the division by speed
                // would blow up.
                const Vector3f v = ps.velocity[i] + ps.animatedVelocity[i];
                const float speed2 = SqrMagnitude(v);
                if (speed2 > 0.00001f)
                    box.Encapsulate(ps.position[i] -
                                    v * (r.velocityScale + ps.size[i] * r.lengthScale / std::sqrt(speed2)));
            }
        }
    }
    else
    {
        // Closed form: where any particle of these settings can be within its longest life.
        float lifeMin, L, speedMin, speedMax;
        m_InitialModule.startLifetime.GetScalarRange(lifeMin, L);
        m_InitialModule.startSpeed.GetScalarRange(speedMin, speedMax);
        box = MinMaxAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        // Start speed acts along the local z axis; both ends of its range are added because it may
        // be negative.
        box.Encapsulate(Vector3f(0.0f, 0.0f, speedMin * L));
        box.Encapsulate(Vector3f(0.0f, 0.0f, speedMax * L));
        if (m_ShapeModule.enabled)
            m_ShapeModule.AddProceduralBounds(box, m_State.emitterScale, speedMin * L, speedMax * L);
        // The furthest gravity can carry a particle in its life. The box grows only towards the
        // fall: with -10 along y and a life of 2, the lower side moves down by 20 and the upper
        // side stays.
        const Vector3f fall = m_InitialModule.GetGravity(m_Settings, m_State) * (0.5f * L * L);
        box = MinMaxAABB(box.GetMin() + Min(fall, Vector3f(0.0f, 0.0f, 0.0f)),
                         box.GetMax() + Max(fall, Vector3f(0.0f, 0.0f, 0.0f)));
        MinMaxAABB extra;
        if (m_VelocityModule.enabled)
        {
            // These displacements come on top of the others, so minimum is added to minimum and
            // maximum to maximum; a union of the boxes would be too small.
            m_VelocityModule.GetBounds(extra, m_State.localToWorld, L);
            box = MinMaxAABB(box.GetMin() + extra.GetMin(), box.GetMax() + extra.GetMax());
        }
        if (m_ForceModule.enabled)
        {
            m_ForceModule.CalculateProceduralBounds(extra, m_State.localToWorld, L);
            box = MinMaxAABB(box.GetMin() + extra.GetMin(), box.GetMax() + extra.GetMax());
        }
    }
    float sizeMin, sizeMax;
    m_InitialModule.startSize.GetScalarRange(sizeMin, sizeMax);
    auto largest = [](const MinMaxCurve& curve)
    {
        float low, high;
        curve.GetScalarRange(low, high);
        return high;
    };
    float factor = 1.0f;
    if (m_SizeModule.enabled)
        factor *= largest(m_SizeModule.curve);
    if (m_SizeBySpeedModule.enabled)
        factor *= largest(m_SizeBySpeedModule.curve);
    // Positions are only centres, so the box is widened on each side by a particle's extent: the
    // largest size set by a script, or the largest start size after the size modules, whichever is
    // greater.
    const float grow = std::max(m_State.maxSize, sizeMax * 0.71f * factor);
    const Vector3f g(grow, grow, grow);
    m_State.bounds = MinMaxAABB(box.GetMin() - g, box.GetMax() + g);
}

// Works on copies in the caller's arrays and leaves the store alone, so the colour and size
// modules start from the stored values each time and do not build up. The arrays use the store's
// own indices and need room for end entries, even when first is above 0.
void ParticleSystem::ComputeRenderValues(const ParticleBuffer& store, ColorRGBA32* colors, float* sizes,
                                         size_t first, size_t end, float* frames) const
{
    for (size_t i = first; i < end; ++i)
    {
        colors[i] = store.color[i];
        sizes[i] = store.size[i];
    }
    if (m_ColorModule.enabled)
        m_ColorModule.Update(store, colors, first, end);
    if (m_ColorBySpeedModule.enabled)
        m_ColorBySpeedModule.Update(store, colors, first, end);
    if (m_SizeModule.enabled)
        m_SizeModule.Update(store, sizes, first, end);
    if (m_SizeBySpeedModule.enabled)
        m_SizeBySpeedModule.Update(store, sizes, first, end);
    // Frames are optional; a caller that passes null gets only colours and sizes.
    if (frames != nullptr)
    {
        if (m_UVModule.enabled)
            m_UVModule.Update(store, frames, first, end);
        else
            std::fill(frames + first, frames + end, 0.0f);
    }
    // Red and blue change places for devices that expect that order. It has to come last, because
    // the colour modules above work on the usual order.
    if (Mesh::GetDeviceVertexSupport().swizzleColors)
        for (size_t i = first; i < end; ++i)
            std::swap(colors[i].r, colors[i].b);
}
