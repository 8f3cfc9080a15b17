#pragma once
// The engine's side of the GI kit's update manager: the manager subclass whose systems write
// straight into atlas textures, the thread group whose "EnlightenWorker" threads run the kit's
// parallel tasks, and the commands the engine posts to the kit's worker.

#include "Platform/GIKit/GIUpdateManager.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Utilities/Hash128.h"

#include <atomic>
#include <cstdint>

class Thread;

Enlighten::GeoGuid HashToGeoGuid(const Hash128& hash);
Hash128 GeoGuidToHash(const Enlighten::GeoGuid& id);

// The output textures of one atlas: a reference per system output slot that writes into it,
// and a dirty flag per texture (0 irradiance, 1 irradiance of the directional mode, 2
// directionality).
struct GIAtlasTextures
{
    int textures[3] = {0, 0, 0}; // instance IDs of the Texture2D objects, 0 = not created
    bool dirty[3] = {false, false, false};
    std::atomic<int> referenceCount{0};
    std::atomic<int> constructionGuard{0}; // 1 while the record is being filled
};

// Where a system's output slot writes: the texel address inside its atlas texture (none
// when the system is unknown) and the atlas record through `atlas`. Installed by the GI
// runtime manager.
using GISystemOutputFunction = void* (*)(const Hash128& systemId, GIAtlasTextures** atlas, int slot);
// The atlas width of a system in texels (0 when the scene mapping does not know it).
using GISystemAtlasSizeFunction = int (*)(const Hash128& systemId);
void SetGISystemOutputFunctions(GISystemOutputFunction output, GISystemAtlasSizeFunction atlasSize);

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem(const Enlighten::KitObject* radiosityCore, const Enlighten::KitObject* inputWorkspace,
                  const Enlighten::KitBlock* visibility);
    ~AtlasedSystem() override;

    void* AllocateOutput(int slot) override;
    void* GetOutputAddress(int slot) const override;
    int GetRowPitch(int slot) const override;
    void SetWritten(int slot, bool written) override;
    void CommitOutput() override;

    GIAtlasTextures* GetAtlas() const { return m_Atlas; }

private:
    struct OutputSlot
    {
        bool written = false;
        void* address = nullptr;
        int rowPitch = 0;
    };
    OutputSlot m_Slots[Enlighten::kOutputSlotCount];
    GIAtlasTextures* m_Atlas;
};

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties);
    ~HLRTManager() override;
    void Update() override;

protected:
    Enlighten::CpuSystem* CreateSystemObject(const Enlighten::KitObject* radiosityCore,
                                             const Enlighten::KitObject* inputWorkspace,
                                             const Enlighten::KitBlock* visibility) override;
    void DestroySystemObject(Enlighten::CpuSystem* system) override;
};

struct EnlightenWorkerSlot;

// The kit's thread group on engine threads named "EnlightenWorker" at below-normal priority.
// A slot whose thread or semaphores could not be created is logged at start and its tasks run
// on the calling thread, so Execute never waits for a thread that does not exist.
class EnlightenWorkerThreadGroup : public Enlighten::IThreadGroup
{
public:
    static EnlightenWorkerThreadGroup* Create(int threadCount);

    void Delete() override;
    ~EnlightenWorkerThreadGroup() override;
    void Start() override;
    void Stop() override;
    int GetThreadCount() const override { return m_ThreadCount; }
    int Execute(Enlighten::ThreadGroupTask* tasks) override;

    // Threads started and running now (for checks).
    int GetRunningThreadCount() const;

private:
    explicit EnlightenWorkerThreadGroup(int threadCount);

    int m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<EnlightenWorkerSlot*> m_Slots;
};

// A member operation of a kit system or probe set with two 64-bit arguments, posted for the
// object with the identifier; an identifier the worker no longer knows does nothing.
template <class Target> class GIObjectCommand : public Enlighten::Command
{
public:
    using Operation = void (Target::*)(std::uint64_t, std::uint64_t);
    GIObjectCommand(const Hash128& id, Operation operation, std::uint64_t first, std::uint64_t second)
        : m_Id(id), m_Operation(operation), m_First(first), m_Second(second)
    {
    }
    void Execute(Enlighten::CpuWorker& worker) override;

private:
    Hash128 m_Id;
    Operation m_Operation;
    std::uint64_t m_First;
    std::uint64_t m_Second;
};
using GISystemCommand = GIObjectCommand<Enlighten::CpuSystem>;
using GIProbeSetCommand = GIObjectCommand<Enlighten::CpuProbeSet>;

// A function called with the worker and a parameter block.
class GICallbackCommand : public Enlighten::Command
{
public:
    using Function = void (*)(Enlighten::CpuWorker& worker, void* parameters);
    GICallbackCommand(Function function, void* parameters) : m_Function(function), m_Parameters(parameters) {}
    void Execute(Enlighten::CpuWorker& worker) override { m_Function(worker, m_Parameters); }

private:
    Function m_Function;
    void* m_Parameters;
};

// The update manager over a new thread group of `workerCount` threads, allocated through
// the kit's allocator; destroyed (flush, shutdown, free) by DestroyGIUpdateManager.
HLRTManager* CreateGIUpdateManager(int workerCount, Enlighten::ITextureAllocator* textureAllocator);
void DestroyGIUpdateManager(HLRTManager* manager);
