#pragma once
// The kit's update manager as this build provides it: CPU systems that turn their albedo and
// emission inputs and the environment into irradiance output, worker tasks run through a
// thread group the engine supplies, and commands posted to the manager's worker. Commands
// run at once on the calling thread (the manager has no worker thread of its own), so the
// manager is never busy and a flush returns at once; output is written only inside Update.

#include "Platform/GIKit/GIKit.h"

#include <cstdint>
#include <vector>

namespace Enlighten
{
struct GeoGuid
{
    std::uint64_t u64[2] = {0, 0};
    bool operator==(const GeoGuid& other) const { return u64[0] == other.u64[0] && u64[1] == other.u64[1]; }
    bool operator!=(const GeoGuid& other) const { return !(*this == other); }
};

// One unit of parallel work: Step(parameter) is called while it answers that work remains and
// the optional cancel object does not ask to stop.
class ThreadGroupWorker
{
public:
    virtual ~ThreadGroupWorker() {}
    virtual bool Step(void* parameter) = 0;
};

class TaskCancel
{
public:
    virtual ~TaskCancel() {}
    virtual bool ShouldStop() = 0;
};

struct ThreadGroupTask
{
    ThreadGroupWorker* worker;
    TaskCancel* cancel;
    void* parameter;
};

// Runs one worker step loop of a task: the body every thread of a group runs.
void RunThreadGroupTask(const ThreadGroupTask& task);

class IThreadGroup
{
public:
    virtual void Delete() = 0;
    virtual ~IThreadGroup() {}
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int GetThreadCount() const = 0;
    // One task per thread; returns when every task is done.
    virtual int Execute(ThreadGroupTask* tasks) = 0;
};

// Dynamic textures the kit may ask for; this build's manager asks for none itself.
class ICubemapTexture
{
public:
    virtual void Release() = 0;
    virtual ~ICubemapTexture() {}
    virtual void* GetFaceAddress(int face) = 0;
    virtual int GetRowSize() const = 0;
    virtual int GetFormatIndex() const = 0;
    virtual int GetMipCount() const = 0;
    virtual void Reserved0() = 0;
    virtual void Upload() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual bool HasTag(std::uint64_t tag) const = 0;
};

class ICubemapHandle
{
public:
    virtual void Release() = 0;
    virtual ~ICubemapHandle() {}
    virtual ICubemapTexture* GetTexture() = 0;
};

class ITextureAllocator
{
public:
    virtual ~ITextureAllocator() {}
    virtual void* CreateTexture() { return nullptr; }
    virtual void* CreateTextureArray() { return nullptr; }
    virtual ICubemapHandle* CreateCubemap(int, std::uint64_t) { return nullptr; }
    virtual int GetTextureCount() { return 0; }
};

class CpuWorker;

// A posted command: executed with the manager's worker.
class Command
{
public:
    virtual ~Command() {}
    virtual void Execute(CpuWorker& worker) = 0;
};

enum
{
    kOutputSlotCount = 5,
    kIrradianceOutput = 0,
    kDirectionalOutput = 1
};

// Input texels are RGBA, 8 bits per channel. Albedo is linear 0-1; emission and the
// irradiance output are RGBM with the range kRgbmRange.
constexpr float kRgbmRange = 8.0f;
void EncodeRgbm(const float rgb[3], std::uint8_t out[4]);
void DecodeRgbm(const std::uint8_t in[4], float rgb[3]);

// The identifiers the kit's cores carry in their header blocks (zero for a null object).
GeoGuid GetRadiosityCoreSystemId(const KitObject* radiosityCore);
GeoGuid GetProbeSetCoreId(const KitObject* probeSetCore);

class CpuSystem
{
public:
    // The output size and the identifier come from the radiosity core's header.
    CpuSystem(const KitObject* radiosityCore, const KitObject* inputWorkspace, const KitBlock* visibility);
    virtual ~CpuSystem();

    const GeoGuid& GetId() const { return m_Id; }
    std::int32_t GetOutputWidth() const { return m_Width; }
    std::int32_t GetOutputHeight() const { return m_Height; }
    bool IsValid() const { return m_Valid; }

    // The output of a slot: the subclass decides where the texels go.
    virtual void* AllocateOutput(int slot) = 0;
    virtual void* GetOutputAddress(int slot) const = 0;
    virtual int GetRowPitch(int slot) const = 0;
    virtual void SetWritten(int slot, bool written) = 0;
    virtual void CommitOutput() = 0;

    // Kit-object member operations posted through commands (two 64-bit arguments).
    void SetEnvironmentId(std::uint64_t low, std::uint64_t high);
    void SetInputBuffers(std::uint64_t albedoAddress, std::uint64_t emissionAddress);
    void MarkChanged(std::uint64_t, std::uint64_t) { m_Changed = true; }
    bool IsChanged() const { return m_Changed; }

    // Writes irradiance = emission + albedo x environment mean; false when nothing changed or
    // there is nowhere to write.
    bool Solve(const float environmentMean[3], float outputScale = 1.0f);

    // Updates still asked of the system; every manager update counts one down.
    void SetPendingUpdates(int count) { m_PendingUpdates = count; }
    int GetPendingUpdates() const { return m_PendingUpdates; }
    void CountUpdate()
    {
        if (m_PendingUpdates > 0)
            --m_PendingUpdates;
    }

private:
    GeoGuid m_Id;
    GeoGuid m_EnvironmentId;
    std::int32_t m_Width;
    std::int32_t m_Height;
    bool m_Valid;
    bool m_Changed;
    const std::uint8_t* m_Albedo;
    const std::uint8_t* m_Emission;
    int m_PendingUpdates = 0;
};

// The probe output the kit writes: L0 then three L1 values per colour channel.
struct ProbeOutputL1
{
    float coefficients[3][4];
};

class CpuProbeSet
{
public:
    CpuProbeSet(const KitObject* probeSetCore, ProbeOutputL1* output);
    const GeoGuid& GetId() const { return m_Id; }
    std::uint32_t GetProbeCount() const { return m_Count; }
    bool IsValid() const { return m_Valid; }
    void SetEnvironmentId(std::uint64_t low, std::uint64_t high);
    // Projects the environment cube on L0 and L1 into each probe.
    void Solve(const float* cube, int resolution);

private:
    GeoGuid m_Id;
    GeoGuid m_EnvironmentId;
    std::uint32_t m_Count;
    ProbeOutputL1* m_Output;
    bool m_Valid;
};

// The tables commands look identifiers up in.
class CpuWorker
{
public:
    CpuSystem* FindSystem(const GeoGuid& id) const;
    CpuProbeSet* FindProbeSet(const GeoGuid& id) const;
    std::vector<CpuSystem*> systems;
    std::vector<CpuProbeSet*> probeSets;
};

struct UpdateManagerProperties
{
    ITextureAllocator* textureAllocator = nullptr;
    IThreadGroup* threadGroup = nullptr;
};

// The falloff curve all lights share: 16 values over the normalised distance.
struct LightFalloffTable
{
    float values[16] = {};
};

// A light as the kit takes it (144 bytes).
struct InputLight
{
    std::int32_t type = -1; // 0 spot, 1 point, 2 directional
    std::uint8_t enabled = 1;
    std::uint8_t unused[3] = {};
    std::uint8_t reserved0[8] = {};
    float position[4] = {};
    float direction[4] = {};
    std::uint8_t reserved1[32] = {};
    float colour[4] = {};
    float reserved2 = 0;
    float range = 0;
    float spotAngle = 0;
    float innerAngle = 0;
    std::uint8_t reserved3[24] = {};
    const LightFalloffTable* falloff = nullptr;
};
static_assert(sizeof(InputLight) == 144, "the kit's light record is 144 bytes");

// The values of the solve the manager hands over; the irradiance is scaled by
// indirectOutputScale.
struct SolveProperties
{
    int mode = 1;
    float indirectOutputScale = 1.0f;
    float bounceScale = 0.9f;
    float reserved0 = 0.75f;
    float temporalCoherenceThreshold = 1.0f;
    float reserved1 = 0.0625f;
    float reserved2 = 1.0f;
    std::uint8_t flags[6] = {0, 0, 1, 1, 1, 0};
};

// The emission writer's scratch size for a system's material data (0 without data).
std::size_t GetEmissionWriterScratchSize(const KitObject* materialData);
// Writes the colour (linear RGB, stored RGBM) into the texels of `emission` (width x height
// RGBA 8-bit) that the rectangle (scale x, scale y, offset x, offset y, in 0-1 input texture
// space) covers; false without material data, buffer or scratch, or for an empty size.
bool WriteEmissionRectangle(const KitObject* materialData, std::uint32_t* emission, int width, int height,
                            const float scaleOffset[4], const float colour[3], void* scratch);

class MultithreadCpuUpdateManager : private ThreadGroupWorker
{
public:
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
    virtual ~MultithreadCpuUpdateManager();

    // Solves every changed system and the probe sets over the thread group, then commits
    // the written outputs on the calling thread.
    virtual void Update();
    void Flush() {}
    void Shutdown();
    bool IsBusy() const { return false; }

    CpuSystem* CreateSystem(const KitObject* radiosityCore, const KitObject* inputWorkspace,
                            const KitBlock* visibility, int);
    CpuProbeSet* CreateProbeSet(const KitObject* probeSetCore, int, int, int, ProbeOutputL1* output);
    // Frees a system the manager was not given (AddSystem refused it).
    void DestroySystem(CpuSystem* system)
    {
        if (system != nullptr)
            DestroySystemObject(system);
    }
    bool AddSystem(CpuSystem* system);
    bool AddProbeSet(CpuProbeSet* probeSet);
    void RemoveSystem(const GeoGuid& id, int);
    void RemoveProbeSet(const GeoGuid& id, int);
    void PostCommand(Command& command) { command.Execute(m_Worker); }
    void RefreshAll(int);
    void UpdateLight(const GeoGuid& id, const InputLight& light, int, int, int, int);
    void RemoveLight(const GeoGuid& id);
    // The cube (six faces of resolution x resolution float RGBA texels) is copied.
    void SetEnvironment(const GeoGuid& id, int resolution, const float* texels);
    void RemoveEnvironment(const GeoGuid& id);
    void ApplyEnvironment();

    void SetSolveProperties(const SolveProperties& properties) { m_Solve = properties; }
    const SolveProperties& GetSolveProperties() const { return m_Solve; }
    std::size_t GetLightCount() const { return m_Lights.size(); }
    const InputLight* FindLight(const GeoGuid& id) const;
    const CpuWorker& GetWorker() const { return m_Worker; }
    int GetUpdateCount() const { return m_UpdateCount; }
    IThreadGroup* GetThreadGroup() const { return m_Properties.threadGroup; }
    ITextureAllocator* GetTextureAllocator() const { return m_Properties.textureAllocator; }

protected:
    // Frees a system made by CreateSystemObject; the default deletes it.
    virtual void DestroySystemObject(CpuSystem* system) { delete system; }
    virtual CpuSystem* CreateSystemObject(const KitObject* radiosityCore, const KitObject* inputWorkspace,
                                          const KitBlock* visibility) = 0;

private:
    bool Step(void* parameter) override;

    struct TaskRange
    {
        std::size_t next;
        std::size_t end;
    };

    UpdateManagerProperties m_Properties;
    CpuWorker m_Worker;
    std::vector<std::pair<GeoGuid, InputLight>> m_Lights;
    std::vector<float> m_Environment;
    std::vector<float> m_PendingEnvironment;
    int m_EnvironmentResolution;
    int m_PendingResolution;
    float m_EnvironmentMean[3];
    bool m_EnvironmentChanged;
    int m_UpdateCount;
    std::vector<TaskRange> m_Ranges;
    SolveProperties m_Solve;
};
} // namespace Enlighten
