#pragma once
// The process-wide processor of procedural materials: the engine context, the worker thread
// "ZelvaSubstanceThread" that links and computes, the command queues between the main thread
// and the worker, the memory budget and processor use given to the engine, and the
// main-thread step that brings computed outputs into the procedural textures.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/TexturesProcedural/SubstanceTypes.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class Image;
class ProceduralMaterial;

// A command between the threads: a type and five argument words (8 bytes each, so that a
// pointer fits in one word).
struct SubstanceCommand
{
    int32_t type = 0;
    uint64_t args[5] = {0, 0, 0, 0, 0};
};
static_assert(sizeof(SubstanceCommand) == 48, "a command is a type and five 8-byte words");

enum SubstanceCommandType : int32_t
{
    kSubstanceCmdAddHandleUser = 0,
    kSubstanceCmdResetBudget = 1,
    kSubstanceCmdError = 2,
    kSubstanceCmdLinkPending = 3,
    kSubstanceCmdEnableRebuilds = 5,
    kSubstanceCmdGenerate = 6,
    kSubstanceCmdClearCacheRebuild = 7,
    kSubstanceCmdQueueLink = 8,
    kSubstanceCmdIntegrateAndGenerate = 9,
    kSubstanceCmdReleaseEngineHandle = 10,
    kSubstanceCmdIntegrate = 11,
    kSubstanceCmdResult = 12,
    kSubstanceCmdWaitFence = 13,
    kSubstanceCmdEndRequest = 14
};

// A queue keeps its memory after a batch of at most this many commands.
constexpr size_t kSubstanceQueueKeptCommands = 42;
constexpr int kSubstanceMaxIntegrationsPerUpdate = 40;

enum ProcessorUsage : int
{
    kProcessorUsageAll = 0,
    kProcessorUsageOne = 1,
    kProcessorUsageHalf = 2,
    kProcessorUsageAllNormalPriority = 3
};

class SubstanceSystem
{
public:
    SubstanceSystem();
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // The processor count the budget record is made for (the player installs its own query).
    static void SetProcessorCountQuery(int (*query)());
    static int GetProcessorCount();
    // Fills the 88-byte hard-resource record: switches for `processors` processors by usage and
    // the budget at byte 68.
    static void FillHardResources(uint8_t* record, int usage, int processors, uint32_t budget);

    // ---- Main thread ----
    void Update(bool skipAnimation);
    bool IsProcessing() const;
    void WaitForAll();
    void WaitForMaterial(ProceduralMaterial* material);
    void SetProcessorUsage(int usage);
    int GetProcessorUsage() const { return m_ProcessorUsage; }
    void StopRebuilds();
    void ReleaseEngineHandle(SubstanceKitEngineHandle* engineHandle);
    void QueueRebuild(ProceduralMaterial* material, bool clearCache);
    void QueueForLink(ProceduralMaterial* material);
    void ClearCache(ProceduralMaterial* material);
    ProceduralMaterial* IntegrateData(ProceduralMaterialData* copy);
    void FreeTextureInputImages(SubstanceKitEngineHandle* engineHandle);
    void ForgetMaterialHandle(SubstanceKitEngineHandle* engineHandle, int32_t material);
    void AddAnimated(int32_t material);
    void ServiceTextureInputRequest();
    // Answers a pending image request with opaque red (no texture read).
    void AnswerTextureInputRequestWithRed();

    // ---- Either thread ----
    void SetMemoryBudget(SubstanceHandle* handle, bool working, bool raise);
    void ActivateHandle(SubstanceHandle* handle);
    // A handle's last reference went: its users entry and the active handle are cleared.
    void ForgetHandle(SubstanceHandle* handle);
    SubstanceKitContext* GetContext() const { return m_Context; }
    bool AreRebuildsEnabled() const { return m_RebuildsEnabled.load() != 0; }

    // ---- Worker ----
    void PostError(const std::string& message, int32_t material, uint32_t code);
    void Lock();
    void Unlock();
    // Appends to the result queue; the caller holds the lock.
    void PostResult(const SubstanceCommand& command);
    void LinkPending();
    void GenerateMaterial(ProceduralMaterialData* copy);
    void OnOutputComputed(SubstanceKitEngineHandle* engineHandle, uint32_t outputIndex);
    void OnBudgetExceeded();
    void RequestTextureInput(int32_t material, int32_t texture, Image* holder);
    ProceduralMaterialData* GetCurrentRecord() const { return m_CurrentRecord; }
    void SetCurrentRecord(ProceduralMaterialData* record) { m_CurrentRecord = record; }
    std::map<uint32_t, TextureOutputDescription>& GetOutputMap() { return m_OutputMap; }
    std::map<int32_t, SubstanceTextureResult>& GetPerTextureResults() { return m_TextureResults; }
    void SetOutputResults(std::map<int32_t, SubstanceTextureResult>& results);

    // Executes and empties a queue (see kSubstanceQueueKeptCommands).
    void ProcessCommands(dynamic_array<SubstanceCommand>& queue);
    // Appends to the posted queue (main thread).
    void PostCommand(const SubstanceCommand& command);

    // ---- Inspection ----
    const dynamic_array<SubstanceCommand>& GetPostedQueue() const { return m_Posted; }
    std::vector<int32_t> GetWaitingIntegrations() const;
    const std::vector<int32_t>& GetAnimated() const { return m_Animated; }
    int GetOutstandingCommands() const { return m_OutstandingCommands.load(); }
    int GetOutstandingResults() const { return m_OutstandingResults.load(); }
    int GetOutstandingFences() const { return m_OutstandingFences.load(); }
    size_t GetHandleUserCount(SubstanceKitEngineHandle* engineHandle) const;
    bool IsWorkerBusy() const { return m_WorkerBusy.load() != 0; }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    bool HasPendingImageRequest() const { return m_RequestFlag.load() != 0; }

private:
    static void* ThreadMain(void* self);
    void Execute(const SubstanceCommand& command);
    void IntegrateFirstResult();
    ProceduralMaterialData* NewWorkerCopy(ProceduralMaterial& material);
    bool PostedHas(int32_t type, uint64_t argument0) const;
    bool PostedHasMaterial(int32_t type, int32_t material) const;
    void TryResultLockAndProcess();

    struct IntegrationRecord
    {
        int32_t texture;
        SubstanceTextureResult result;
    };

    SubstanceKitContext* m_Context = nullptr;
    std::map<uint32_t, TextureOutputDescription> m_OutputMap;
    PlatformSemaphore m_WorkSemaphore;
    PlatformSemaphore m_MainSemaphore;
    std::atomic<int> m_OutstandingCommands{0};
    std::atomic<int> m_WorkerBusy{0};
    dynamic_array<SubstanceCommand> m_Posted;
    dynamic_array<SubstanceCommand> m_WorkerBatch;
    dynamic_array<SubstanceCommand> m_Results;
    std::atomic<int> m_ResultLock{0};
    std::atomic<int> m_LockWaiter{0};
    std::atomic<int> m_LinkRequests{0};
    std::vector<ProceduralMaterialData*> m_PendingLinks;
    ProceduralMaterialData* m_CurrentRecord = nullptr;
    std::map<int32_t, SubstanceTextureResult> m_TextureResults;
    std::map<int32_t, std::vector<IntegrationRecord>> m_MainResults;
    std::atomic<int> m_OutstandingResults{0};
    std::atomic<int> m_OutstandingFences{0};
    std::atomic<int> m_RebuildsEnabled{1};
    int32_t m_RequestMaterial = 0;
    int32_t m_RequestTexture = 0;
    Image* m_RequestImage = nullptr;
    std::atomic<int> m_RequestFlag{0};
    std::vector<int32_t> m_Animated;
    std::atomic<SubstanceHandle*> m_ActiveHandle{nullptr};
    Thread m_Thread;
    int m_ProcessorUsage = kProcessorUsageOne;
    bool m_Waiting = false;
    std::map<SubstanceKitEngineHandle*, std::set<int32_t>> m_HandleUsers;
    mutable Mutex m_HandleUsersMutex;
};

// The class hooks of the procedural material: the system is made at class initialisation and
// destroyed at clean-up.
void CreateSubstanceSystem();
void DestroySubstanceSystem();

// The engine's image request for input `inputIndex` of the record being generated (worker).
void ApplyTextureInput(uint32_t inputIndex, const SubstanceKitImageRequest& request);
// Converts the RGB24/RGBA32 pixels of an image input for the engine: grey, 16 bits.
void ConvertTextureInputPixels(SubstanceTextureInput& input, bool grey, bool wide, int bytesPerPixel);

// Links a batch of generation records into one shared handle (worker thread).
void PackSubstances(std::vector<ProceduralMaterialData*>& records);
