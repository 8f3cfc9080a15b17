#pragma once
// The particle system component (class 198): main settings, the emission, initial and shape
// modules, the two particle stores and the play state. Every playing system is simulated once
// per frame as one job on the engine job queue (BeginUpdateAll starts the jobs, EndUpdateAll
// finishes them); code on the main thread that reads or changes a system in between calls
// SyncJobs first.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

#include <cstdint>

class ParticleSystemRenderer;

struct ParticleSystemSettings
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool moveWithTransform = true;

    // lengthInSec within [0.1, 100000], startDelay and speed at least 0 (NaN becomes the bound).
    void CheckConsistency();
};

// One sub-emitter as its parent sees it for one frame: a copy of its emission settings.
struct SubEmitterEmitData
{
    EmissionModule emission;
    float startDelay = 0.0f;
    float window = 0.0f; // the largest float for a looping target, else its length
    ParticleSystem* target = nullptr;
};

// One trigger queued while the parent runs as a job.
struct PendingSubEmission
{
    EmissionCounterState counter;
    Vector3f position; // world space
    Vector3f velocity; // world space
    int32_t kind;
    int32_t index;
    int32_t count;
    int32_t rateCount;
    float step;
    float time;
    float age;
};

struct ParticleSystemPlayState
{
    float accumulatedDt = 0.0f;
    float delayRemaining = 0.0f;
    bool playing = false;
    bool needRestart = true;
    bool stopEmitting = false;
    uint32_t raycastBudget = 0;
    uint32_t raycastStart = 0;
    bool isSubEmitter = false;
    bool threadedUpdate = false;
    bool supportsProcedural = true;
    bool invalidateProcedural = false;
    bool culled = false;
    bool firstUpdate = false;
    float time = 0.0f;
    int32_t loopCount = 0;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    Vector3f emitterVelocity{0.0f, 0.0f, 0.0f};
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    float maxSize = 0.0f;
    MinMaxAABB bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    EmissionCounterState emissionCounter;
    double cullTime = 0.0;
    dynamic_array<ProceduralEmissionEvent> emissionEvents{kMemParticles};
    // This frame's wind zones (collected on the main thread, read by the job).
    dynamic_array<WindRecord> windRecords{kMemParticles};
    // This frame's sub-emitters by kind and the triggers queued during a job.
    dynamic_array<SubEmitterEmitData> subEmitters[3] = {dynamic_array<SubEmitterEmitData>(kMemParticles),
                                                        dynamic_array<SubEmitterEmitData>(kMemParticles),
                                                        dynamic_array<SubEmitterEmitData>(kMemParticles)};
    dynamic_array<PendingSubEmission> pendingSubEmissions{kMemParticles};
    size_t pendingCapacity = 0;
    // This frame's collision planes.
    dynamic_array<ParticleCollisionPlane> collisionPlanes{kMemParticles};

    // Advances the cycle time by s: wraps into the cycle when looping, else caps at its length.
    void AdvanceTime(float s, const ParticleSystemSettings& settings);
};

class ParticleSystem : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(ParticleSystem, "ParticleSystem", Zelva::Component, 198, false, true)
public:
    ParticleSystem(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The mesh messages registered for the class.
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    void Deactivate(Zelva::DeactivateOperation operation) override;

    // Script-facing operations (the caller has synced the jobs).
    void Play(bool allowPrewarm = true);
    void Stop();
    void Pause();
    void Clear(bool updateBounds);
    bool IsAlive() const;
    bool IsPlaying() const { return m_State.playing; }
    bool IsPaused() const { return !m_State.playing && !m_State.needRestart; }
    bool IsStopped() const { return !m_State.playing && m_State.needRestart; }
    void Emit(int count);
    void EmitParticle(const ScriptParticle& record);
    void SetParticles(const ScriptParticle* records, int count);
    int GetParticles(ScriptParticle* records, int count);

    // Advances by t on the main thread (restart: from time 0, fast-forwarding only as far as
    // the longest particle lives); leaves the system paused, or stopped when a restart fails.
    void Simulate(float t, bool restart);
    // A looping system with prewarm starts as if it had already run.
    void Prewarm();
    // Where a restarting simulation of t seconds begins: sets the cycle time and the emission
    // phase and answers the span to simulate; false when nothing would be alive or the times
    // are beyond single precision.
    bool ComputePrewarmStart(float& span, float t);
    float SubEmittersMaxLifetime(float x) const;
    void UpdateOnMainThread(float span, bool fixedStep, bool procedural = false);

    // Closed-form simulation: every enabled module can give a particle's state from its
    // emission time and age, so only emission events are kept and particles are rebuilt.
    bool DetermineSupportsProcedural() const;
    bool CanUseProceduralMode() const;
    void RecordEmissionEvent(float time, float step, uint32_t rateCount, uint32_t count);
    void RebuildProcedural();
    // Culling while invisible (the renderer's visibility callbacks).
    void Cull();
    void OnBecameInvisible();
    void OnBecameVisible();

    // Frame operations.
    static void BeginUpdateAll();
    static void EndUpdateAll();
    static void SyncJobs();
    static bool IsUpdateInFlight();
    static int GetUpdateListSize();
    void PrepareFrame(float dt, bool fixedStep);
    void StepSimulation(float dt, bool fixedStep, bool procedural = false);
    void FinishFrame();
    void AddToUpdateList();
    void RemoveFromUpdateList();
    bool IsInUpdateList() const { return m_UpdateListIndex >= 0; }
    void ComputeBounds();
    void MergeIncomingParticles();
    void EnsureAxisOfRotation();
    // Colours and sizes for the renderer for particles [first, end).
    void ComputeRenderValues(const ParticleBuffer& store, ColorRGBA32* colors, float* sizes, size_t first,
                             size_t end, float* frames = nullptr) const;
    void GetTextureSheetTiles(int& tilesX, int& tilesY) const
    {
        tilesX = tilesY = 1;
        if (m_UVModule.enabled)
            m_UVModule.GetNumTiles(tilesX, tilesY);
    }
    uint32_t EstimateMaxParticles() const;

    ParticleBuffer& GetParticles() { return m_Particles; }
    const ParticleBuffer& GetParticles() const { return m_Particles; }
    ParticleBuffer& GetIncomingParticles() { return m_IncomingParticles; }
    ParticleSystemSettings& GetSettings() { return m_Settings; }
    const ParticleSystemSettings& GetSettings() const { return m_Settings; }
    ParticleSystemPlayState& GetState() { return m_State; }
    const ParticleSystemPlayState& GetState() const { return m_State; }
    InitialModule& GetInitialModule() { return m_InitialModule; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    SizeModule& GetSizeModule() { return m_SizeModule; }
    RotationModule& GetRotationModule() { return m_RotationModule; }
    ColorModule& GetColorModule() { return m_ColorModule; }
    UVModule& GetUVModule() { return m_UVModule; }
    VelocityModule& GetVelocityModule() { return m_VelocityModule; }
    ForceModule& GetForceModule() { return m_ForceModule; }
    ExternalForcesModule& GetExternalForcesModule() { return m_ExternalForcesModule; }
    ClampVelocityModule& GetClampVelocityModule() { return m_ClampVelocityModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return m_SizeBySpeedModule; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return m_RotationBySpeedModule; }
    ColorBySpeedModule& GetColorBySpeedModule() { return m_ColorBySpeedModule; }
    CollisionModule& GetCollisionModule() { return m_CollisionModule; }
    SubModule& GetSubModule() { return m_SubModule; }

    // Sub-emitters: this frame's data, one trigger for a parent particle, the death of a
    // particle (its death sub-emitters fire, the last particle takes its place), emission into
    // a target and the queued triggers' execution.
    size_t PrepareSubEmitterData();
    uint32_t TriggerSubEmitter(EmissionCounterState& counter, const SubEmitterEmitData& data, int kind,
                               int index, size_t particle, float time, float step, float duration);
    void KillParticle(size_t index, size_t& count);
    static void EmitIntoSubEmitter(ParticleSystem& target, const PendingSubEmission& record,
                                   bool intoIncoming);
    void FlushPendingSubEmissions();
    void UpdateBirth(size_t first, size_t end, float dt);
    // Collision events: the write store becomes the other one; the messages of the events of
    // the last update go to this game object and to each object hit (once per target).
    void SwapCollisionEventBuffers();
    void SendParticleCollisionMessages();
    const UVModule& GetUVModule() const { return m_UVModule; }
    const InitialModule& GetInitialModule() const { return m_InitialModule; }
    float GetFrameDeltaTime() const { return m_FrameDeltaTime; }

    // Sub-step bookkeeping of the last StepSimulation (how many steps, the last step's length).
    int GetLastStepCount() const { return m_LastStepCount; }
    float GetLastStepLength() const { return m_LastStepLength; }

private:
    friend void ParticleSystemUpdateJob(void* userData);
    ParticleSystemRenderer* QueryRenderer() const;
    // Stopped and empty, out of the update list.
    void StopAndEmpty();
    void AdvanceSubSteps(float subStep, bool procedural);
    void UpdateIncremental(size_t from, float s);
    void RunLifetimeModules(size_t first, size_t end, float s);
    void IntegrateParticles(size_t from, float s);
    size_t MakeRoomForParticles(size_t n);
    void EmitNewParticles(const Matrix4x4f& matrix, size_t first, float s, float t, uint32_t rateCount,
                          float f);
    void EmitImmediate(float t, float s, uint32_t rateCount, uint32_t n, float f);
    const Matrix4x4f& EmissionMatrix() const;
    void SetTransformMatrices();

    ParticleBuffer m_Particles;
    ParticleBuffer m_IncomingParticles;
    ParticleSystemSettings m_Settings;
    ParticleSystemPlayState m_State;
    InitialModule m_InitialModule;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    SizeModule m_SizeModule;
    RotationModule m_RotationModule;
    ColorModule m_ColorModule;
    UVModule m_UVModule;
    VelocityModule m_VelocityModule;
    ForceModule m_ForceModule;
    ExternalForcesModule m_ExternalForcesModule;
    ClampVelocityModule m_ClampVelocityModule;
    SizeBySpeedModule m_SizeBySpeedModule;
    RotationBySpeedModule m_RotationBySpeedModule;
    ColorBySpeedModule m_ColorBySpeedModule;
    CollisionModule m_CollisionModule;
    SubModule m_SubModule;
    // Raycast budget bookkeeping of the collision module.
    int32_t m_LastCollisionQuality = 0;
    int32_t m_RaycastInterval = 0;
    int32_t m_RaycastCountdown = 0;
    uint32_t m_RaycastBudget = 0;
    float m_FrameDeltaTime = 1.0f;
    int m_UpdateListIndex = -1;
    int m_LastStepCount = 0;
    float m_LastStepLength = 0.0f;
};

void ParticleSystemUpdateJob(void* userData);

template <class TransferFunction> void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Settings.lengthInSec, "lengthInSec");
    transfer.Transfer(m_Settings.startDelay, "startDelay");
    transfer.Transfer(m_Settings.speed, "speed");
    transfer.Transfer(m_Settings.randomSeed, "randomSeed");
    transfer.Transfer(m_Settings.looping, "looping");
    transfer.Transfer(m_Settings.prewarm, "prewarm");
    transfer.Transfer(m_Settings.playOnAwake, "playOnAwake");
    transfer.Transfer(m_Settings.moveWithTransform, "moveWithTransform");
    transfer.Align();
    if (transfer.IsReading())
        m_Settings.CheckConsistency();
    transfer.Transfer(m_InitialModule, "InitialModule");
    if (transfer.IsReading())
        m_InitialModule.CheckConsistency();
    transfer.Transfer(m_ShapeModule, "ShapeModule");
    if (transfer.IsReading())
        m_ShapeModule.CheckConsistency();
    transfer.Transfer(m_EmissionModule, "EmissionModule");
    if (transfer.IsReading())
        m_EmissionModule.CheckConsistency();
    transfer.Transfer(m_SizeModule, "SizeModule");
    transfer.Transfer(m_RotationModule, "RotationModule");
    transfer.Transfer(m_ColorModule, "ColorModule");
    transfer.Transfer(m_UVModule, "UVModule");
    if (transfer.IsReading())
        m_UVModule.CheckConsistency();
    transfer.Transfer(m_VelocityModule, "VelocityModule");
    transfer.Transfer(m_ForceModule, "ForceModule");
    transfer.Transfer(m_ExternalForcesModule, "ExternalForcesModule");
    transfer.Transfer(m_ClampVelocityModule, "ClampVelocityModule");
    if (transfer.IsReading())
        m_ClampVelocityModule.CheckConsistency();
    transfer.Transfer(m_SizeBySpeedModule, "SizeBySpeedModule");
    transfer.Transfer(m_RotationBySpeedModule, "RotationBySpeedModule");
    transfer.Transfer(m_ColorBySpeedModule, "ColorBySpeedModule");
    if (transfer.IsReading())
    {
        m_SizeBySpeedModule.CheckConsistency();
        m_RotationBySpeedModule.CheckConsistency();
        m_ColorBySpeedModule.CheckConsistency();
    }
    transfer.Transfer(m_CollisionModule, "CollisionModule");
    if (transfer.IsReading())
        m_CollisionModule.CheckConsistency();
    transfer.Transfer(m_SubModule, "SubModule");
    if (transfer.IsReading())
    {
        m_State.supportsProcedural = DetermineSupportsProcedural();
        m_State.invalidateProcedural = true;
    }
}
