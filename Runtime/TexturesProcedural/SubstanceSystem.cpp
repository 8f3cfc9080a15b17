/*
 * Runs procedural texture generation on a worker thread while engine objects stay with the main
 * thread. Requests such as QueueRebuild put commands, often with a heap copy of the material's
 * data, into m_Posted, and Update hands the whole list to the worker when it is idle. The worker
 * links or generates from the copies and answers through m_Results, which the result lock guards.
 * A later Update executes those answers, adopts the copies into the live materials and uploads the
 * finished textures. Three atomic counters (commands, results, fences) tell IsProcessing whether
 * work is left, and progress depends on Update being called, because the worker can block until
 * the main thread answers it.
 */
#include "Runtime/TexturesProcedural/SubstanceSystem.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/TexturesProcedural/ProceduralTexture.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace
{
// When null, GetProcessorCount falls back to the standard library's count.
int (*s_ProcessorCountQuery)() = nullptr;

// Command arguments are 64-bit words, so pointers go through uintptr_t in both directions.
// Pointer<T> must be given the same T that Word was called with, as the command itself carries no
// type.
template <class T> uint64_t Word(T* pointer)
{
    return uint64_t(reinterpret_cast<uintptr_t>(pointer));
}
template <class T> T* Pointer(uint64_t word)
{
    return reinterpret_cast<T*>(uintptr_t(word));
}

SubstanceCommand MakeCommand(int32_t type, uint64_t a0 = 0, uint64_t a1 = 0, uint64_t a2 = 0, uint64_t a3 = 0,
                             uint64_t a4 = 0)
{
    SubstanceCommand command;
    command.type = type;
    command.args[0] = a0;
    command.args[1] = a1;
    command.args[2] = a2;
    command.args[3] = a3;
    command.args[4] = a4;
    return command;
}

// The texture result travels in two words.
void PackResult(const SubstanceTextureResult& result, uint64_t& a, uint64_t& b)
{
    // The pointer goes into the first word and the 8 bytes that follow it in the struct go into
    // the second. memcpy copies them as raw bytes, whatever fields they hold, and UnpackResult
    // reverses it the same way.
    a = Word(result.buffer);
    std::memcpy(&b, reinterpret_cast<const uint8_t*>(&result) + sizeof(void*), 8);
}
SubstanceTextureResult UnpackResult(uint64_t a, uint64_t b)
{
    SubstanceTextureResult result{};
    result.buffer = Pointer<void>(a);
    std::memcpy(reinterpret_cast<uint8_t*>(&result) + sizeof(void*), &b, 8);
    return result;
}
// Both memcpy calls start right after the pointer and copy exactly 8 bytes, so a field added to
// the struct would be lost in transit without this check.
static_assert(sizeof(SubstanceTextureResult) == sizeof(void*) + 8,
              "a texture result is a pointer and 8 bytes");

// Commands name materials by ID because the object may be destroyed while a command is queued. The
// result is null if the object is gone or is of another type, so callers have to test it.
ProceduralMaterial* MaterialFromID(int32_t id)
{
    return dynamic_zelva_object_cast<ProceduralMaterial>(Object::IDToPointer(id));
}

// ---- Engine callbacks ----
void* OnMalloc(size_t size, size_t alignment)
{
    // Alignments below 16 are raised to 16: a request for 4 gets 16, a request for 32 keeps 32.
    void* memory = SubstanceAllocate(size, std::max<size_t>(alignment, 16));
    if (memory == nullptr)
        ErrorString("Could not allocate memory in OnMalloc (SubstanceSystem)");
    return memory;
}
void OnFree(void* pointer)
{
    SubstanceFree(pointer);
}
void OnOutputComputedCallback(SubstanceKitEngineHandle* handle, uint32_t index, void* userData)
{
    // userData has to be the SubstanceSystem itself; the constructor passes it as `this` when it
    // creates the context.
    static_cast<SubstanceSystem*>(userData)->OnOutputComputed(handle, index);
}
void OnBudgetExceededCallback(SubstanceKitEngineHandle*, void* userData)
{
    static_cast<SubstanceSystem*>(userData)->OnBudgetExceeded();
}
void OnImageInputCallback(SubstanceKitEngineHandle*, void*, uint32_t inputIndex, void*,
                          const SubstanceKitImageRequest* request)
{
    if (request != nullptr)
        ApplyTextureInput(inputIndex, *request);
}
void OnIgnoredCallback(void*, void*, void*, void*) {}
} // namespace

// ---------------------------------------------------------------------------------------
// Creation

void CreateSubstanceSystem()
{
    // A second call keeps the existing system, so its thread and queued work are not disturbed.
    if (GetSubstanceSystem() != nullptr)
        return;
    SubstanceSystem* system = new (kMemSubstance, false, 16, __FILE__, __LINE__) SubstanceSystem();
    SetSubstanceSystemInstance(system);
}

void DestroySubstanceSystem()
{
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    // The destructor runs while the instance can still be looked up, since the worker may be
    // finishing commands until it is joined. The pointer is cleared only afterwards.
    delete_internal(system, kMemSubstance);
    SetSubstanceSystemInstance(nullptr);
}

void SubstanceSystem::SetProcessorCountQuery(int (*query)())
{
    s_ProcessorCountQuery = query;
}

int SubstanceSystem::GetProcessorCount()
{
    const int count =
        s_ProcessorCountQuery != nullptr ? s_ProcessorCountQuery() : int(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the count is unknown, so at least 1 is reported.
    return std::max(1, count);
}

SubstanceSystem::SubstanceSystem()
{
    m_Posted.set_memory_label(kMemDynamicArray);
    m_WorkerBatch.set_memory_label(kMemDynamicArray);
    m_Results.set_memory_label(kMemDynamicArray);
    if (substanceKitContextCreate(&m_Context, this, kSubstanceKitEngineVersion, 0) == kSubstanceKitOk)
    {
        // The callbacks are registered before the worker thread starts, so the first engine work
        // on that thread already finds them in place.
        substanceKitContextSetCallback(m_Context, kSubstanceKitCallbackMalloc,
                                       reinterpret_cast<SubstanceKitFunction>(&OnMalloc));
        substanceKitContextSetCallback(m_Context, kSubstanceKitCallbackFree,
                                       reinterpret_cast<SubstanceKitFunction>(&OnFree));
        substanceKitContextSetCallback(m_Context, kSubstanceKitCallbackImageInput,
                                       reinterpret_cast<SubstanceKitFunction>(&OnImageInputCallback));
        substanceKitContextSetCallback(m_Context, kSubstanceKitCallbackIgnored,
                                       reinterpret_cast<SubstanceKitFunction>(&OnIgnoredCallback));
        substanceKitContextSetCallback(m_Context, kSubstanceKitCallbackBudgetExceeded,
                                       reinterpret_cast<SubstanceKitFunction>(&OnBudgetExceededCallback));
        substanceKitContextSetCallback(m_Context, kSubstanceKitCallbackOutputComputed,
                                       reinterpret_cast<SubstanceKitFunction>(&OnOutputComputedCallback));
    }
    m_Thread.SetName("ZelvaSubstanceThread");
    m_Thread.Run(&SubstanceSystem::ThreadMain, this, 0, -1);
    m_ProcessorUsage = kProcessorUsageOne;
    m_Thread.SetPriority(kLowestPriority);
}

// Shuts down in a fixed order: stop and join the worker, then free what it left behind, then
// release the engine context. The queues and maps are touched without the result lock because no
// other thread uses them after the join.
SubstanceSystem::~SubstanceSystem()
{
    // The quit flag has to be set before the semaphore is signalled. Woken the other way round,
    // the worker could test the flag too early and go back to sleep.
    m_Thread.SignalQuit();
    m_WorkSemaphore.Signal();
    // The worker may wait for the main thread (an image request or the result lock): answer
    // it until the thread has ended, so that the join cannot dead-lock.
    while (m_Thread.IsRunning())
    {
        // No texture is loaded during shutdown; a waiting request gets a plain red image so that
        // the worker can finish its batch.
        AnswerTextureInputRequestWithRed();
        if (m_LockWaiter.exchange(0) == 1)
            m_MainSemaphore.Signal();
        Thread::Sleep(0.001);
    }
    m_Thread.WaitForExit(false);
    {
        Mutex::AutoLock lock(m_HandleUsersMutex);
        m_HandleUsers.clear();
    }
    for (ProceduralMaterialData* copy : m_PendingLinks)
        delete_internal(copy, kMemSubstance);
    m_PendingLinks.clear();
    // These results were handed to the main thread but not yet integrated, so their buffers still
    // belong to this system.
    for (auto& entry : m_MainResults)
        for (IntegrationRecord& record : entry.second)
            SubstanceFree(record.result.buffer);
    m_MainResults.clear();
    for (auto& entry : m_TextureResults)
        SubstanceFree(entry.second.buffer);
    m_TextureResults.clear();
    if (m_Context != nullptr)
        substanceKitContextRelease(m_Context);
    m_Context = nullptr;
}

// Sleeps until Update or the destructor signals, then runs the batch it was given. m_WorkerBusy
// goes back to 0 only after the batch has been emptied, which is what allows Update to swap
// m_WorkerBatch again without a lock.
void* SubstanceSystem::ThreadMain(void* self)
{
    SubstanceSystem* system = static_cast<SubstanceSystem*>(self);
    while (!system->m_Thread.IsQuitSignaled())
    {
        system->m_WorkSemaphore.WaitForSignal();
        system->ProcessCommands(system->m_WorkerBatch);
        system->m_WorkerBusy.store(0);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Commands

void SubstanceSystem::PostCommand(const SubstanceCommand& command)
{
    // Counted before it is queued, and uncounted only after it has been executed, so IsProcessing
    // cannot report idle while a command is still queued or running.
    m_OutstandingCommands.fetch_add(1);
    m_Posted.push_back(command);
}

void SubstanceSystem::PostResult(const SubstanceCommand& command)
{
    // The caller must hold the result lock, because m_Results is shared between the worker and the
    // main thread.
    m_OutstandingCommands.fetch_add(1);
    m_Results.push_back(command);
}

// Executes a queue in order and empties it. The worker calls it for m_WorkerBatch, the main thread
// for m_Results while holding the result lock.
void SubstanceSystem::ProcessCommands(dynamic_array<SubstanceCommand>& queue)
{
    const size_t count = queue.size();
    // The size is read again on each pass, so commands appended during execution also run in this
    // call.
    for (size_t i = 0; i < queue.size(); ++i)
    {
        // Copied by value, because an append during Execute could move the array's storage.
        const SubstanceCommand command = queue[i];
        Execute(command);
        // Subtracted after Execute so that follow-up work is counted first. An
        // integrate-and-generate command that posts a generate command takes the count from 1 to 2
        // and back to 1, never through 0, and WaitForAll keeps waiting.
        m_OutstandingCommands.fetch_sub(1);
    }
    // Short queues keep their storage for reuse; one that started longer than the limit gives its
    // memory back after the burst.
    if (count <= kSubstanceQueueKeptCommands)
        queue.resize_uninitialized(0);
    else
        queue.clear_dealloc();
}

// One switch serves both threads; which thread runs a case depends on whether the command went
// through PostCommand (worker) or PostResult (main thread). Pointer arguments hand over ownership:
// the case that receives a material copy or a message must delete it or pass it on.
void SubstanceSystem::Execute(const SubstanceCommand& command)
{
    switch (command.type)
    {
    case kSubstanceCmdAddHandleUser:
    {
        Mutex::AutoLock lock(m_HandleUsersMutex);
        m_HandleUsers[Pointer<SubstanceKitEngineHandle>(command.args[0])].insert(int32_t(command.args[1]));
    }
    break;
    case kSubstanceCmdResetBudget:
    {
        ProceduralMaterialData* copy = Pointer<ProceduralMaterialData>(command.args[0]);
        if (copy->handle != nullptr)
            SetMemoryBudget(copy->handle, false, false);
        delete_internal(copy, kMemSubstance);
        break;
    }
    case kSubstanceCmdError:
    {
        // PostError allocated this string and gave it away with the command, so it is deleted here
        // once the text is formatted.
        std::string* message = Pointer<std::string>(command.args[2]);
        const int32_t materialID = int32_t(command.args[0]);
        ProceduralMaterial* material = MaterialFromID(materialID);
        const std::string text =
            Format("%s Material(%s) Error Code (%u)", message->c_str(),
                   material != nullptr ? material->GetName() : "INVALID", uint32_t(command.args[1]));
        // If the material has been destroyed in the meantime, the error is still logged, under the
        // name INVALID and without an object to point at.
        ErrorStringObject(text.c_str(), material != nullptr ? materialID : 0);
        delete message;
        break;
    }
    case kSubstanceCmdLinkPending:
        LinkPending();
        break;
    case kSubstanceCmdEnableRebuilds:
        m_RebuildsEnabled.store(1);
        break;
    case kSubstanceCmdGenerate:
        GenerateMaterial(Pointer<ProceduralMaterialData>(command.args[0]));
        break;
    case kSubstanceCmdClearCacheRebuild:
        if (ProceduralMaterial* material = MaterialFromID(int32_t(command.args[0])))
            QueueRebuild(material, true);
        break;
    case kSubstanceCmdQueueLink:
        m_PendingLinks.push_back(Pointer<ProceduralMaterialData>(command.args[0]));
        break;
    case kSubstanceCmdIntegrateAndGenerate:
        // The copy is adopted first, so QueueRebuild sees the handle that linking produced and can
        // post a generate command instead of another link request.
        if (ProceduralMaterial* material = IntegrateData(Pointer<ProceduralMaterialData>(command.args[0])))
            QueueRebuild(material, false);
        break;
    case kSubstanceCmdReleaseEngineHandle:
        substanceKitHandleRelease(Pointer<SubstanceKitEngineHandle>(command.args[0]));
        break;
    case kSubstanceCmdIntegrate:
    {
        ProceduralMaterialData* copy = Pointer<ProceduralMaterialData>(command.args[0]);
        // The broken state and the ID are read before IntegrateData, which deletes the copy.
        const bool broken = copy->IsBroken();
        const int32_t materialID = copy->material;
        ProceduralMaterial* material = IntegrateData(copy);
        if (broken && material != nullptr && materialID == material->GetInstanceID())
            material->EndRequest();
        break;
    }
    case kSubstanceCmdResult:
    {
        // Results are only collected here, grouped by material ID. Update uploads them later, a
        // limited number of materials at a time.
        IntegrationRecord record{int32_t(command.args[1]), UnpackResult(command.args[2], command.args[3])};
        m_MainResults[int32_t(command.args[0])].push_back(record);
        m_OutstandingResults.fetch_add(1);
        break;
    }
    case kSubstanceCmdWaitFence:
        // The worker does the waiting for the graphics device, so the main thread does not stall.
        // m_OutstandingFences keeps IsProcessing true until the wait is over.
        GetGfxDevice().WaitOnCPUFence(uint32_t(command.args[0]));
        m_OutstandingFences.fetch_sub(1);
        break;
    case kSubstanceCmdEndRequest:
        if (ProceduralMaterial* material = MaterialFromID(int32_t(command.args[0])))
            material->EndRequest();
        break;
    default:
        break;
    }
}

// Looks only at commands not yet handed to the worker; a matching command in the running batch is
// not found.
bool SubstanceSystem::PostedHas(int32_t type, uint64_t argument0) const
{
    for (const SubstanceCommand& command : m_Posted)
        if (command.type == type && command.args[0] == argument0)
            return true;
    return false;
}

bool SubstanceSystem::PostedHasMaterial(int32_t type, int32_t material) const
{
    // Reads argument 0 as a material copy, so it may be used only for command types that carry one
    // there. The type is tested first, which keeps the arguments of other commands from being
    // dereferenced.
    for (const SubstanceCommand& command : m_Posted)
        if (command.type == type && Pointer<ProceduralMaterialData>(command.args[0])->material == material)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// Locks and the main-thread step

void SubstanceSystem::Lock()
{
    // Blocks until the result lock is free. A thread that fails to take it registers in
    // m_LockWaiter and sleeps; TryResultLockAndProcess wakes it after draining the results.
    int expected = 0;
    while (!m_ResultLock.compare_exchange_strong(expected, 1))
    {
        m_LockWaiter.store(1);
        m_MainSemaphore.WaitForSignal();
        // A failed exchange writes the value it found into `expected`, so it must be 0 again
        // before the next try, or the exchange would match a lock that is held.
        expected = 0;
    }
}

void SubstanceSystem::Unlock()
{
    m_ResultLock.store(0);
}

// The main thread's side of the lock never blocks: if the worker holds it, the results wait for a
// later Update. The lock is kept while the results execute, so the worker cannot append to
// m_Results during that time.
void SubstanceSystem::TryResultLockAndProcess()
{
    int expected = 0;
    if (!m_ResultLock.compare_exchange_strong(expected, 1))
        return;
    ProcessCommands(m_Results);
    m_ResultLock.store(0);
    int waiter = 1;
    // The waiter flag is cleared by exchange, so one registration leads to one signal.
    if (m_LockWaiter.compare_exchange_strong(waiter, 0))
        m_MainSemaphore.Signal();
}

// The main-thread step. Results are processed before the hand-over, so work they post, such as a
// generate command after linking, can go to the worker in the same call.
void SubstanceSystem::Update(bool skipAnimation)
{
    // Many link requests become a single link command placed behind them. With three materials
    // queued, the worker sees three queue commands and then one link, and packs all three
    // together.
    if (m_LinkRequests.exchange(0) > 0)
        PostCommand(MakeCommand(kSubstanceCmdLinkPending));
    TryResultLockAndProcess();
    int idle = 0;
    // The exchange claims the worker, and while it is busy new commands pile up in m_Posted. The
    // worker left its batch empty, so after the swap m_Posted starts empty as well.
    if (!m_Posted.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1))
    {
        m_Posted.swap(m_WorkerBatch);
        m_WorkSemaphore.Signal();
    }
    // Serviced on each Update, since the worker sleeps inside its batch until the image is
    // answered.
    ServiceTextureInputRequest();
    if (!m_Waiting && !skipAnimation && IsWorldPlaying() && !m_Animated.empty())
    {
        TimeManager* time = GetTimeManager();
        const float now = time != nullptr ? float(time->GetCurTime()) : 0.0f;
        for (size_t i = 0; i < m_Animated.size();)
        {
            ProceduralMaterial* material = MaterialFromID(m_Animated[i]);
            if (material == nullptr)
            {
                // The index is not advanced after an erase, because the next entry has moved into
                // this slot.
                m_Animated.erase(m_Animated.begin() + long(i));
                continue;
            }
            material->UpdateAnimation(now);
            ++i;
        }
    }
    // Each step integrates all results of one material, so the limit counts materials, not
    // textures, and spreads the upload cost over several updates.
    const int n = std::min<int>(int(m_MainResults.size()), kSubstanceMaxIntegrationsPerUpdate);
    for (int i = 0; i < n; ++i)
        IntegrateFirstResult();
    // One fence is inserted after the last waiting result has been uploaded, not one per texture.
    // It is counted before it is posted, so the system still counts as processing until the worker
    // has waited on it.
    if (n > 0 && m_OutstandingResults.load() == 0)
    {
        m_OutstandingFences.fetch_add(1);
        const uint32_t fence = GetGfxDevice().InsertCPUFence();
        PostCommand(MakeCommand(kSubstanceCmdWaitFence, fence));
    }
}

bool SubstanceSystem::IsProcessing() const
{
    return m_OutstandingCommands.load() > 0 || m_OutstandingResults.load() > 0 ||
           m_OutstandingFences.load() > 0;
}

// On the main thread this has to drive Update itself, otherwise the worker's results and image
// requests would go unanswered. Other threads only sleep and depend on the main thread to keep
// updating.
void SubstanceSystem::WaitForAll()
{
    // Update skips animation while this is set, so waiting does not advance animated materials.
    m_Waiting = true;
    while (IsProcessing())
    {
        if (Thread::CurrentThreadIsMainThread())
            Update(false);
        Thread::Sleep(0.001);
    }
    m_Waiting = false;
}

void SubstanceSystem::WaitForMaterial(ProceduralMaterial* material)
{
    m_Waiting = true;
    const int32_t id = material != nullptr ? material->GetInstanceID() : 0;
    while (true)
    {
        // The material is looked up again on each pass because Update may run code that destroys
        // it; a material that is gone ends the wait.
        ProceduralMaterial* alive = MaterialFromID(id);
        if (alive == nullptr || alive->GetPendingBuildCount() == 0)
            break;
        if (Thread::CurrentThreadIsMainThread())
            Update(false);
        Thread::Sleep(0.001);
    }
    m_Waiting = false;
}

std::vector<int32_t> SubstanceSystem::GetWaitingIntegrations() const
{
    std::vector<int32_t> ids;
    for (const auto& entry : m_MainResults)
        ids.push_back(entry.first);
    return ids;
}

size_t SubstanceSystem::GetHandleUserCount(SubstanceKitEngineHandle* engineHandle) const
{
    Mutex::AutoLock lock(m_HandleUsersMutex);
    auto found = m_HandleUsers.find(engineHandle);
    return found != m_HandleUsers.end() ? found->second.size() : 0;
}

void SubstanceSystem::IntegrateFirstResult()
{
    auto entry = m_MainResults.begin();
    ProceduralMaterial* material = MaterialFromID(entry->first);
    std::vector<IntegrationRecord> records;
    // The records are taken out and the map entry erased before any upload or EndRequest runs, so
    // this function holds no iterator into m_MainResults while calling other code.
    records.swap(entry->second);
    m_MainResults.erase(entry);
    if (material == nullptr)
    {
        // The material is gone, but its buffers must still be freed and each result uncounted, or
        // IsProcessing would stay true.
        for (IntegrationRecord& record : records)
        {
            SubstanceFree(record.result.buffer);
            m_OutstandingResults.fetch_sub(1);
        }
        return;
    }
    std::vector<void*> kept;
    for (IntegrationRecord& record : records)
    {
        ProceduralTexture* texture =
            dynamic_zelva_object_cast<ProceduralTexture>(Object::IDToPointer(record.texture));
        if (texture != nullptr)
        {
            // Uploaded buffers are kept until after EndRequest and freed at the end; a result
            // whose texture no longer exists is freed at once.
            texture->UploadSubstanceTexture(record.result);
            kept.push_back(record.result.buffer);
        }
        else
            SubstanceFree(record.result.buffer);
        m_OutstandingResults.fetch_sub(1);
    }
    ProceduralMaterialData& data = material->GetData();
    // Clearing the flag makes sure a material is subtracted from its handle's count only once,
    // however many results arrive later.
    if ((data.flags & kProceduralCountedInHandle) != 0)
    {
        data.flags &= ~uint32_t(kProceduralCountedInHandle);
        if (data.handle != nullptr)
            data.handle->materials.fetch_sub(1);
    }
    material->EndRequest();
    for (void* buffer : kept)
        SubstanceFree(buffer);
}

// ---------------------------------------------------------------------------------------
// Processors and budgets

void SubstanceSystem::SetProcessorUsage(int usage)
{
    // Only the thread priority changes here. The processor switches follow the next time
    // SetMemoryBudget fills a record with m_ProcessorUsage.
    m_ProcessorUsage = usage;
    m_Thread.SetPriority(usage == kProcessorUsageHalf || usage == kProcessorUsageAllNormalPriority
                             ? kNormalPriority
                             : kLowestPriority);
}

// Writes the engine's resource record, so `record` must have room for a whole
// SubstanceKitHardResources. Half usage turns on the first n switches: 8 processors give 4, 3 give
// 1, and 1 gives 0, which is raised to 1. Single usage turns on the first switch alone, and other
// usages turn on all of them.
void SubstanceSystem::FillHardResources(uint8_t* record, int usage, int processors, uint32_t budget)
{
    SubstanceKitHardResources resources;
    std::memset(&resources, 0, sizeof(resources));
    const int n = std::max(1, std::max(1, processors) / 2);
    for (int c = 0; c < kSubstanceKitSwitchCount; ++c)
    {
        uint8_t value = kSubstanceKitProcessorOn;
        if (usage == kProcessorUsageHalf)
            value = c < n ? kSubstanceKitProcessorOn : kSubstanceKitProcessorOff;
        else if (usage == kProcessorUsageOne)
            value = c == 0 ? kSubstanceKitProcessorOn : kSubstanceKitProcessorOff;
        resources.processorSwitches[c] = value;
    }
    resources.memoryBudget = budget;
    std::memcpy(record, &resources, sizeof(resources));
}

// Gives the handle its working or idle budget. With `raise` the working level goes up by one first
// and the start call is left out, because that path comes from OnBudgetExceeded, a callback out of
// the engine.
void SubstanceSystem::SetMemoryBudget(SubstanceHandle* handle, bool working, bool raise)
{
    if (handle == nullptr)
        return;
    if (raise)
        ++handle->workingLevel;
    // A level that maps to a budget of 1 gets 134217728 (2 to the power of 27) while working. The
    // idle budget is passed on unchanged.
    uint32_t workingBudget = MemoryBudgetForLevel(handle->workingLevel);
    if (workingBudget == 1)
        workingBudget = 134217728u;
    const uint32_t idleBudget = MemoryBudgetForLevel(handle->cacheSize);
    uint8_t record[kSubstanceKitHardResourcesSize];
    FillHardResources(record, m_ProcessorUsage, GetProcessorCount(), working ? workingBudget : idleBudget);
    if (substanceKitHandleSetHardResources(handle->engineHandle, 0, record, 0, 0) != kSubstanceKitOk)
        ErrorString("Failed to set substance memory budget");
    if (!raise && substanceKitHandleStart(handle->engineHandle, 0) != kSubstanceKitOk)
        ErrorString("Failed to update substance memory budget");
}

void SubstanceSystem::ActivateHandle(SubstanceHandle* handle)
{
    SubstanceHandle* previous = m_ActiveHandle.exchange(nullptr);
    // The previous handle drops to its idle budget only when the engine handle really changes, so
    // generating twice in a row on one handle does not shrink and regrow its memory.
    if (previous != nullptr && handle != nullptr && previous->engineHandle != handle->engineHandle)
        SetMemoryBudget(previous, false, false);
    SetMemoryBudget(handle, true, false);
    SubstanceHandle* current = m_ActiveHandle.load();
    // A failed exchange reloads `current`, so the loop ends with the new handle stored whatever
    // was there before.
    while (!m_ActiveHandle.compare_exchange_weak(current, handle))
    {
    }
}

void SubstanceSystem::OnBudgetExceeded()
{
    ProceduralMaterialData* record = m_CurrentRecord;
    // Level 3 is the ceiling: a handle at level 1 can be raised twice, and further calls leave the
    // budget alone. Outside GenerateMaterial there is no current record and nothing happens.
    if (record != nullptr && record->handle != nullptr && record->handle->workingLevel != 3)
        SetMemoryBudget(record->handle, true, true);
}

void SubstanceSystem::ForgetHandle(SubstanceHandle* handle)
{
    {
        // The last reference may go on the worker (a dropped worker copy).
        Mutex::AutoLock lock(m_HandleUsersMutex);
        m_HandleUsers.erase(handle->engineHandle);
    }
    SubstanceHandle* expected = handle;
    // Clears the active handle only if it is still this one, so another handle activated in the
    // meantime stays active.
    m_ActiveHandle.compare_exchange_strong(expected, nullptr);
}

void SubstanceSystem::ReleaseEngineHandle(SubstanceKitEngineHandle* engineHandle)
{
    // While the worker is busy it may be using the engine, so the main thread queues the release
    // behind the running batch. In other cases the handle is released at once.
    if (Thread::CurrentThreadIsMainThread() && m_WorkerBusy.load() != 0)
        PostCommand(MakeCommand(kSubstanceCmdReleaseEngineHandle, Word(engineHandle)));
    else
        substanceKitHandleRelease(engineHandle);
}

void SubstanceSystem::StopRebuilds()
{
    // Rebuilds stop at once, and the command that enables them again waits behind the generate
    // commands already posted. Those earlier commands therefore only end their requests, while
    // ones posted after this call generate normally.
    m_RebuildsEnabled.store(0);
    PostCommand(MakeCommand(kSubstanceCmdEnableRebuilds));
}

void SubstanceSystem::PostError(const std::string& message, int32_t material, uint32_t code)
{
    std::string* text = new std::string(message);
    Lock();
    // The ID passes through uint32_t so that a negative one is not sign-extended over the 64-bit
    // word: -5 travels as 4294967291 and turns back into -5 when cast to int32_t.
    PostResult(MakeCommand(kSubstanceCmdError, uint64_t(uint32_t(material)), code, Word(text)));
    Unlock();
}

// ---------------------------------------------------------------------------------------
// Requests (main thread)

ProceduralMaterialData* SubstanceSystem::NewWorkerCopy(ProceduralMaterial& material)
{
    // The worker gets its own copy of the data, so the main thread can go on changing the material
    // while it is generated.
    return new (kMemSubstance, false, 16, __FILE__, __LINE__) ProceduralMaterialData(material.GetData());
}

// Main-thread entry for both rebuilds and cache clears. A rebuild that will not be generated has
// to call EndRequest, because WaitForMaterial waits for the pending build count to reach zero.
void SubstanceSystem::QueueRebuild(ProceduralMaterial* material, bool clearCache)
{
    ProceduralMaterialData& data = material->GetData();
    if (data.IsBroken())
    {
        if (!clearCache)
            material->EndRequest();
        return;
    }
    if (data.handle == nullptr)
    {
        // A material set to do nothing at load would be linked without being generated; the flag
        // records that this one was asked for, and LinkPending checks it.
        if (IsWorldPlaying() && (data.loadingBehavior == kSubstanceDoNothing ||
                                 data.loadingBehavior == kSubstanceDoNothingAndCache))
            data.flags |= kProceduralGenerateRequested;
        QueueForLink(material);
        return;
    }
    if (clearCache)
    {
        FreeTextureInputImages(data.handle->engineHandle);
        // Materials can share a handle, and one posted budget reset is enough for all of them.
        for (const SubstanceCommand& command : m_Posted)
            if (command.type == kSubstanceCmdResetBudget &&
                Pointer<ProceduralMaterialData>(command.args[0])->handle == data.handle)
                return;
        PostCommand(MakeCommand(kSubstanceCmdResetBudget, Word(NewWorkerCopy(*material))));
        return;
    }
    // A generate command for this material is already waiting, so the extra request ends here and
    // the posted one answers for both.
    if (PostedHasMaterial(kSubstanceCmdGenerate, material->GetInstanceID()))
    {
        material->EndRequest();
        return;
    }
    PostCommand(MakeCommand(kSubstanceCmdGenerate, Word(NewWorkerCopy(*material))));
}

void SubstanceSystem::QueueForLink(ProceduralMaterial* material)
{
    ProceduralMaterialData& data = material->GetData();
    if (data.IsBroken())
    {
        material->EndRequest();
        return;
    }
    if (data.handle != nullptr)
        return;
    if (PostedHasMaterial(kSubstanceCmdQueueLink, material->GetInstanceID()))
    {
        material->EndRequest();
        return;
    }
    // The command only adds the copy to the worker's pending list. The raised m_LinkRequests makes
    // the next Update post the command that links the list.
    PostCommand(MakeCommand(kSubstanceCmdQueueLink, Word(NewWorkerCopy(*material))));
    m_LinkRequests.fetch_add(1);
}

void SubstanceSystem::ClearCache(ProceduralMaterial* material)
{
    QueueRebuild(material, true);
}

// Takes ownership of the copy and deletes it even if the material no longer exists. The result may
// be null, and the caller must not touch the copy afterwards.
ProceduralMaterial* SubstanceSystem::IntegrateData(ProceduralMaterialData* copy)
{
    ProceduralMaterial* material = MaterialFromID(copy->material);
    if (material != nullptr)
        material->AdoptFrom(*copy);
    delete_internal(copy, kMemSubstance);
    return material;
}

void SubstanceSystem::FreeTextureInputImages(SubstanceKitEngineHandle* engineHandle)
{
    // The user IDs are copied under the mutex and the objects loaded after it is released, so
    // loading does not run with the lock held.
    std::set<int32_t> users;
    {
        Mutex::AutoLock lock(m_HandleUsersMutex);
        auto found = m_HandleUsers.find(engineHandle);
        if (found == m_HandleUsers.end())
            return;
        users = found->second;
    }
    for (int32_t id : users)
    {
        ProceduralMaterial* material =
            dynamic_zelva_object_cast<ProceduralMaterial>(LoadProceduralObject(id));
        if (material == nullptr)
            continue;
        for (SubstanceTextureInput& input : material->GetData().textureInputs)
            input.FreeImages();
    }
}

void SubstanceSystem::ForgetMaterialHandle(SubstanceKitEngineHandle* engineHandle, int32_t material)
{
    Mutex::AutoLock lock(m_HandleUsersMutex);
    auto found = m_HandleUsers.find(engineHandle);
    if (found != m_HandleUsers.end())
        found->second.erase(material);
}

void SubstanceSystem::AddAnimated(int32_t material)
{
    // An ID is listed once, so a material added twice is still animated once per Update.
    if (std::find(m_Animated.begin(), m_Animated.end(), material) == m_Animated.end())
        m_Animated.push_back(material);
}

// ---------------------------------------------------------------------------------------
// Worker

void SubstanceSystem::LinkPending()
{
    if (m_PendingLinks.empty())
        return;
    std::vector<ProceduralMaterialData*> list;
    // The swap leaves m_PendingLinks empty, so later queue commands start a new list while this
    // one is linked.
    list.swap(m_PendingLinks);
    PackSubstances(list);
    const bool playing = IsWorldPlaying();
    // The records belong to the main thread once posted: nothing is read from them after.
    const int32_t lastMaterial = list.back()->material;
    bool generatedAtLoad = false;
    for (ProceduralMaterialData* record : list)
    {
        // Decides whether a linked material is also generated. While playing, a deferred material
        // without the request flag is only integrated; with the flag, or when the world is not
        // playing, it is generated too. Broken records are only integrated.
        const bool deferred = record->loadingBehavior == kSubstanceDoNothing ||
                              record->loadingBehavior == kSubstanceDoNothingAndCache;
        int32_t type = kSubstanceCmdIntegrate;
        if (!record->IsBroken() &&
            ((record->flags & kProceduralGenerateRequested) != 0 || !playing || !deferred))
            type = kSubstanceCmdIntegrateAndGenerate;
        if (type == kSubstanceCmdIntegrateAndGenerate && !deferred)
            generatedAtLoad = true;
        // The lock is taken for one record at a time, which lets the main thread process results
        // between them.
        Lock();
        PostResult(MakeCommand(type, Word(record)));
        Unlock();
    }
    if (generatedAtLoad)
    {
        // Posted behind the integrate commands, so the last material has adopted its linked data
        // by the time its cache is cleared.
        Lock();
        PostResult(MakeCommand(kSubstanceCmdClearCacheRebuild, uint64_t(uint32_t(lastMaterial))));
        Unlock();
    }
}

void SubstanceSystem::GenerateMaterial(ProceduralMaterialData* copy)
{
    // With rebuilds stopped the copy is dropped, but its request still has to be ended. The ID is
    // read before the copy is deleted.
    if (!AreRebuildsEnabled())
    {
        const int32_t id = copy->material;
        delete_internal(copy, kMemSubstance);
        Lock();
        PostResult(MakeCommand(kSubstanceCmdEndRequest, uint64_t(uint32_t(id))));
        Unlock();
        return;
    }
    // Engine callbacks during Generate find the material through this field: OnBudgetExceeded to
    // raise its budget, OnOutputComputed to name it in errors.
    m_CurrentRecord = copy;
    m_TextureResults.clear();
    const bool produced = copy->Generate();
    const int32_t id = copy->material;
    // A broken copy's request is ended by its adoption (command 11), so it is not ended twice.
    const bool broken = copy->IsBroken();
    // The copy and all its textures are posted under one hold of the lock, with the copy first.
    // The main thread thus adopts the data before uploading and finds the textures as one group,
    // which IntegrateFirstResult finishes with a single EndRequest.
    Lock();
    PostResult(MakeCommand(kSubstanceCmdIntegrate, Word(copy)));
    if (produced && !m_TextureResults.empty())
    {
        for (const auto& entry : m_TextureResults)
        {
            uint64_t a, b;
            PackResult(entry.second, a, b);
            PostResult(MakeCommand(kSubstanceCmdResult, uint64_t(uint32_t(id)),
                                   uint64_t(uint32_t(entry.first)), a, b));
        }
    }
    else
    {
        // Nothing will be uploaded, so the buffers are freed here and the request is ended by its
        // own command.
        for (auto& entry : m_TextureResults)
            SubstanceFree(entry.second.buffer);
        if (!broken)
            PostResult(MakeCommand(kSubstanceCmdEndRequest, uint64_t(uint32_t(id))));
    }
    // The buffers now belong to the posted results or have been freed, so only the map entries are
    // dropped.
    m_TextureResults.clear();
    Unlock();
    m_CurrentRecord = nullptr;
}

// Takes over the caller's buffers and frees the ones held before; the caller's map comes back
// empty, so no buffer has two owners.
void SubstanceSystem::SetOutputResults(std::map<int32_t, SubstanceTextureResult>& results)
{
    for (auto& entry : m_TextureResults)
        SubstanceFree(entry.second.buffer);
    m_TextureResults.swap(results);
    results.clear();
}

void SubstanceSystem::OnOutputComputed(SubstanceKitEngineHandle* engineHandle, uint32_t outputIndex)
{
    SubstanceKitOutputDescription description{};
    if (substanceKitHandleGetOutputDesc(engineHandle, outputIndex, &description) != kSubstanceKitOk)
        return;
    // Outputs without an entry in m_OutputMap are ignored. The entry leads from the engine's uid
    // to the owner ID under which the result is stored and later uploaded.
    auto found = m_OutputMap.find(description.uid);
    if (found == m_OutputMap.end())
        return;
    SubstanceTextureResult& result = m_TextureResults[found->second.owner];
    // An output computed again replaces its earlier result, so the old buffer is freed before the
    // new data is fetched.
    SubstanceFree(result.buffer);
    result = SubstanceTextureResult{};
    if (substanceKitHandleGetOutputData(engineHandle, 2, description.uid, 1, &result) != kSubstanceKitOk)
    {
        // A failed fetch must not leave a stray pointer in the map, since the stored buffers are
        // freed later.
        result.buffer = nullptr;
        ErrorStringObject("Failed to retrieve substance texture data",
                          m_CurrentRecord != nullptr ? m_CurrentRecord->material : 0);
    }
}

// ---------------------------------------------------------------------------------------
// Image requests

void SubstanceSystem::RequestTextureInput(int32_t material, int32_t texture, Image* holder)
{
    // Called by the worker, which sleeps here until the main thread has filled the image; `holder`
    // must stay valid until then. The flag is stored last, so a thread that sees it set also sees
    // the three fields.
    m_RequestMaterial = material;
    m_RequestTexture = texture;
    m_RequestImage = holder;
    m_RequestFlag.store(1);
    m_MainSemaphore.WaitForSignal();
}

void SubstanceSystem::AnswerTextureInputRequestWithRed()
{
    // Taking the flag from 1 to 0 claims the request, so it is answered once and the waiting
    // worker gets one signal.
    int expected = 1;
    if (!m_RequestFlag.compare_exchange_strong(expected, 0))
        return;
    if (m_RequestImage != nullptr)
        ::ClearImage(*m_RequestImage, ColorRGBA32(255, 0, 0, 255), 3);
    m_MainSemaphore.Signal();
}

// Loads the requested texture on the main thread and copies its first mip into the worker's image.
// Each path after the claim signals exactly once, because the worker would otherwise sleep on.
void SubstanceSystem::ServiceTextureInputRequest()
{
    int expected = 1;
    if (!m_RequestFlag.compare_exchange_strong(expected, 0))
        return;
    Texture* texture = dynamic_zelva_object_cast<Texture>(LoadProceduralObject(m_RequestTexture));
    if (texture != nullptr && m_RequestImage != nullptr && texture->ExtractImage(m_RequestImage, 0))
    {
        ::FlipImageY(*m_RequestImage);
        m_MainSemaphore.Signal();
        return;
    }
    // A texture that exists but cannot be extracted is reported with the likely reason; one that
    // cannot be loaded gets the red image without a message.
    if (texture != nullptr)
    {
        ProceduralMaterial* material = MaterialFromID(m_RequestMaterial);
        const char* name = material != nullptr ? material->GetName() : "";
        Texture2D* texture2D = dynamic_zelva_object_cast<Texture2D>(texture);
        // A 2D texture that still has its pixel data failed because of its format; without that
        // data the pixels are not in memory. The two cases need different advice.
        const bool keepsPixels = texture2D != nullptr && texture2D->GetTextureData() != nullptr;
        const std::string text =
            keepsPixels
                ? Format("ProceduralMaterial(%s): Texture input is compressed in undecompressable format, "
                         "you should switch it to RAW, then reimport the material",
                         name)
                : Format("ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a "
                         "reimport",
                         name);
        ErrorStringObject(text.c_str(), texture->GetInstanceID());
    }
    if (m_RequestImage != nullptr)
        ::ClearImage(*m_RequestImage, ColorRGBA32(255, 0, 0, 255), 3);
    m_MainSemaphore.Signal();
}
