#include "Runtime/SceneLoading/PreloadManager.h"

#include "Platform/Win32/KernelObjects.h"
#include "Platform/Win32/MessageQueue.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/HighResolutionTimer.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <atomic>
#include <climits>

namespace
{
PreloadManager* s_PreloadManager = nullptr;
PreloadManager::ScriptingThreadHooks s_ScriptingHooks;
PreloadManager::SubstanceHooks s_SubstanceHooks;
std::atomic<PreloadManager::WaitingThreadWork> s_WaitingThreadWork{nullptr};

const std::size_t kLoadingThreadStackSize = 131072;
const std::size_t kLoadingThreadTempAllocatorBlock = 262144;
const int kUnlimitedBudget = INT_MAX;
UnloadUnusedAssetsFunction s_UnloadUnusedAssets = nullptr;

win32::Handle AsHandle(void* handle)
{
    return static_cast<win32::Handle>(handle);
}

// Alertable wait without time-out; an I/O completion sleeps 1 ms and waits again, and any
// other result than a signal waits again too.
void WaitAlertable(void* handle)
{
    for (;;)
    {
        const std::uint32_t result = win32::WaitForSingleObjectEx(AsHandle(handle), win32::kInfinite, true);
        if (result == win32::kWaitObject0)
            return;
        if (result == win32::kWaitFailed)
            return; // a closed handle: nothing will ever signal it
        if (result == win32::kWaitIoCompletion)
            win32::Sleep(1);
    }
}

// The semaphore counts queued operations, so its maximum must not cap the queue: a release
// beyond the maximum fails and leaves its operation waiting for ever.
const long kLoadingSemaphoreMaximum = 2147483647L;

void* CreateLoadingSemaphore()
{
    return win32::CreateSemaphore(0, kLoadingSemaphoreMaximum);
}

class UnloadUnusedAssetsOperation : public PreloadOperation
{
public:
    explicit UnloadUnusedAssetsOperation(bool includeManagedHeap) : m_IncludeManagedHeap(includeManagedHeap)
    {
    }

    void Perform() override
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->ReleaseUnneededStreams();
    }
    void IntegrateMainThread() override
    {
        if (UnloadUnusedAssetsFunction collect = GetUnloadUnusedAssetsFunction())
            collect(m_IncludeManagedHeap);
        SetProgress(1.0f);
    }
    // The loading thread waits until the collection has run.
    bool CanPerformWhileIntegrating() override { return false; }

private:
    bool m_IncludeManagedHeap;
};
} // namespace

void SetUnloadUnusedAssetsFunction(UnloadUnusedAssetsFunction function)
{
    s_UnloadUnusedAssets = function;
}

UnloadUnusedAssetsFunction GetUnloadUnusedAssetsFunction()
{
    return s_UnloadUnusedAssets;
}

void PreloadManager::SetScriptingThreadHooks(const ScriptingThreadHooks& hooks)
{
    s_ScriptingHooks = hooks;
}

const PreloadManager::SubstanceHooks& PreloadManager::GetSubstanceHooks()
{
    return s_SubstanceHooks;
}

void PreloadManager::SetWaitingThreadWork(WaitingThreadWork work)
{
    s_WaitingThreadWork.store(work);
}

void PreloadManager::SetSubstanceHooks(const SubstanceHooks& hooks)
{
    s_SubstanceHooks = hooks;
}

int PreloadManager::GetIntegrationBudgetMs(int priority)
{
    switch (priority)
    {
    case kLowestPriority:
        return 2;
    case kBelowNormalPriority:
        return 4;
    case kNormalPriority:
        return 10;
    case kHighPriority:
        return 50;
    default:
        return 4;
    }
}

int PreloadManager::FindHighestPriorityOperation(const dynamic_array<PreloadOperation*>& operations)
{
    if (operations.empty())
        return -1;
    int best = 0;
    int bestPriority = operations[0]->GetPriority();
    for (size_t i = 1; i < operations.size(); ++i)
    {
        const int priority = operations[i]->GetPriority();
        if (priority > bestPriority)
        {
            best = static_cast<int>(i);
            bestPriority = priority;
        }
    }
    return best;
}

PreloadManager::PreloadManager(std::uint32_t progressWaitMs)
    : m_Semaphore(CreateLoadingSemaphore()), m_Event(win32::CreateEvent(false, false)),
      m_ProgressEvent(win32::CreateEvent(false, false)), m_ProgressWaitMs(progressWaitMs),
      m_QueuedOperations(kMemSerialization), m_IntegrationOperations(kMemSerialization)
{
    m_Thread.SetName("ZelvaPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
    // Operations that were started but never integrated (a stop with a thread that ended
    // early) lose the manager's reference here.
    for (size_t i = 0; i < m_IntegrationOperations.size(); ++i)
        m_IntegrationOperations[i]->Release();
    m_IntegrationOperations.clear();
    win32::CloseHandle(AsHandle(m_Event));
    win32::CloseHandle(AsHandle(m_ProgressEvent));
    win32::CloseHandle(AsHandle(m_Semaphore));
}

void PreloadManager::SignalProgress()
{
    win32::SetEvent(AsHandle(m_ProgressEvent));
}

void PreloadManager::WaitForProgress()
{
    // The loading thread's progress is signalled on the event, so the pause below still ends
    // at once for a signal given while the work ran.
    if (WaitingThreadWork work = s_WaitingThreadWork.load())
        while (!m_LoopEnded.load() && !OldestStartedIsPerformed() && work())
        {
        }
    // Alertable, as a sleep of the main thread is: queued callbacks run and end the wait.
    win32::WaitForSingleObjectEx(AsHandle(m_ProgressEvent), m_ProgressWaitMs, true);
}

bool PreloadManager::OldestStartedIsPerformed()
{
    Mutex::AutoLock lock(m_Lock);
    return !m_IntegrationOperations.empty() &&
           m_IntegrationOperations[0]->GetState() == PreloadOperation::kPerformed;
}

void PreloadManager::StepOrWaitForProgress(int flags, int& retries)
{
    if (UpdatePreloadingSingleStep(flags, kUnlimitedBudget))
    {
        retries = 0;
        return;
    }
    // The oldest started operation is performed, yet its slice asked for another one (a scene
    // load integrates at the step after the one that found it performed; a slice that met the
    // loading thread's lock ends early). The loading thread has nothing left to signal for it,
    // so a wait would sit the whole pause out: try again at once, a few times, before waiting.
    if (retries < kImmediateRetries && OldestStartedIsPerformed())
    {
        ++retries;
        return;
    }
    retries = 0;
    WaitForProgress();
}

void PreloadManager::AddToQueue(PreloadOperation* operation)
{
    Mutex::AutoLock lock(m_Lock);
    operation->Retain();
    m_QueuedOperations.push_back(operation);
    win32::ReleaseSemaphore(AsHandle(m_Semaphore), 1, nullptr);
    SignalProgress();
}

bool PreloadManager::IsLoadingOrQueued()
{
    Mutex::AutoLock lock(m_Lock);
    return !m_QueuedOperations.empty() || !m_IntegrationOperations.empty();
}

void* PreloadManager::RunThread(void* userData)
{
    static_cast<PreloadManager*>(userData)->Run();
    return nullptr;
}

void PreloadManager::Run()
{
    MemoryManager::ThreadInitialize(kLoadingThreadTempAllocatorBlock);
    void* domain = m_ScriptingDomain;
    if (s_ScriptingHooks.attachThread != nullptr && domain != nullptr)
        s_ScriptingHooks.attachThread(domain);
    m_ScriptingDomain = nullptr;

    for (;;)
    {
        WaitAlertable(m_Semaphore);
        GlobalCallbacks::Get().preloadThreadUpdate.Invoke();
        if (m_Thread.IsQuitSignaled())
            break;
        if (PreloadOperation* operation = GetNextOperation())
        {
            SignalProgress(); // it can integrate time-sliced from now on
            operation->Perform();
            const bool continues = operation->CanPerformWhileIntegrating();
            operation->SetState(PreloadOperation::kPerformed);
            SignalProgress();
            if (!continues)
                WaitAlertable(m_Event);
        }
        MemoryManager::ThreadTempFrameMaintenance();
    }

    if (s_ScriptingHooks.detachThread != nullptr)
        s_ScriptingHooks.detachThread();
    m_LoopEnded.store(true);
    SignalProgress();
}

PreloadOperation* PreloadManager::GetNextOperation()
{
    Mutex::AutoLock lock(m_Lock);
    const int index = FindHighestPriorityOperation(m_QueuedOperations);
    if (index < 0)
        return nullptr;
    PreloadOperation* operation = m_QueuedOperations[index];
    m_QueuedOperations.erase(m_QueuedOperations.begin() + index);
    m_IntegrationOperations.push_back(operation);
    return operation;
}

void PreloadManager::StartThreadIfNeeded(int flags)
{
    if (m_Thread.IsRunning() || (flags & kStopping) != 0)
        return;
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_QueuedOperations.empty())
            return;
    }
    m_ScriptingDomain =
        s_ScriptingHooks.captureDomain != nullptr ? s_ScriptingHooks.captureDomain() : nullptr;
    if (!m_ThreadRefused)
    {
        m_LoopEnded.store(false);
        if (m_Thread.Run(&PreloadManager::RunThread, this, kLoadingThreadStackSize, 1))
            return;
        m_ThreadRefused = true;
    }
    // No loading thread (no memory for its stack, a thread limit): the caller performs the
    // next operation itself, so that no wait is for work nobody runs.
    m_LoopEnded.store(true);
    if (PreloadOperation* operation = GetNextOperation())
    {
        operation->Perform();
        operation->SetState(PreloadOperation::kPerformed);
    }
}

bool PreloadManager::UpdatePreloadingSingleStep(int flags, int timeBudgetMs)
{
    StartThreadIfNeeded(flags);

    if (s_SubstanceHooks.isProcessing != nullptr && s_SubstanceHooks.isProcessing() &&
        s_SubstanceHooks.update != nullptr)
        s_SubstanceHooks.update((flags & kStopping) != 0);

    PreloadOperation* operation = nullptr;
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_IntegrationOperations.empty())
            return false;
        operation = m_IntegrationOperations[0];
    }

    const int state = operation->GetState();
    if (!operation->IntegrateTimeSliced(timeBudgetMs))
        return false;

    const bool ready = operation->GetAllowSceneActivation() || (flags & kStopping) != 0 ||
                       (flags & kIgnoreSceneActivation) != 0;
    if (state != PreloadOperation::kPerformed || !ready)
        return false;

    {
        Mutex::AutoLock lock(m_Lock);
        m_IntegrationOperations.erase(m_IntegrationOperations.begin());
    }
    operation->IntegrateMainThread();
    if (!operation->CanPerformWhileIntegrating())
        win32::SetEvent(AsHandle(m_Event));
    operation->SetState(PreloadOperation::kIntegrated);
    operation->InvokeCompletionCallback();
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_Lock);
        for (size_t i = 0; i < m_QueuedOperations.size() && !mustComplete; ++i)
            mustComplete = m_QueuedOperations[i]->MustCompleteNextFrame();
        for (size_t i = 0; i < m_IntegrationOperations.size() && !mustComplete; ++i)
            mustComplete = m_IntegrationOperations[i]->MustCompleteNextFrame();
    }
    if (mustComplete)
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }

    const int budget = GetIntegrationBudgetMs(m_Thread.GetPriority());
    const std::uint64_t start = GetHighResolutionTicks();
    int remaining = budget;
    while (remaining > 0)
    {
        if (!UpdatePreloadingSingleStep(0, remaining))
            break;
        const std::uint64_t elapsedMs = TicksToNanoseconds(GetElapsedTicks(start)) / 1000000u;
        remaining = budget - static_cast<int>(elapsedMs);
    }
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    const ThreadPriority previous = m_Thread.GetPriority();
    m_Thread.SetPriority(kHighPriority);
    int retries = 0;
    for (;;)
    {
        {
            Mutex::AutoLock lock(m_Lock);
            if (m_QueuedOperations.empty() && m_IntegrationOperations.empty())
                break;
        }
        // A quit request (a termination signal) ends the wait: the operations left are
        // cancelled by Stop as the player cleans up.
        if (win32::IsCloseSignalPending())
            break;
        // Whatever is ready integrates at once; otherwise wait until the loading thread has
        // got further.
        StepOrWaitForProgress(kIgnoreSceneActivation, retries);
    }
    m_Thread.SetPriority(previous);
}

void PreloadManager::Stop()
{
    if (m_Thread.IsRunning())
    {
        m_Thread.SignalQuit();
        win32::ReleaseSemaphore(AsHandle(m_Semaphore), 1, nullptr);
    }
    int retries = 0;
    for (;;)
    {
        // A thread that has left its loop performs nothing more; its exit is joined below.
        if (!m_Thread.IsRunning() || m_LoopEnded.load())
        {
            Mutex::AutoLock lock(m_Lock);
            // Only operations the thread finished can still integrate.
            if (m_IntegrationOperations.empty() ||
                m_IntegrationOperations[0]->GetState() != PreloadOperation::kPerformed)
                break;
        }
        StepOrWaitForProgress(kStopping, retries);
    }
    m_Thread.WaitForExit(false);

    win32::CloseHandle(AsHandle(m_Semaphore));
    m_Semaphore = CreateLoadingSemaphore();

    Mutex::AutoLock lock(m_Lock);
    for (size_t i = 0; i < m_QueuedOperations.size(); ++i)
    {
        m_QueuedOperations[i]->CancelCompletionCallback();
        m_QueuedOperations[i]->Release();
    }
    m_QueuedOperations.clear();
    m_ScriptingDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = new PreloadManager();
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return s_PreloadManager;
}

void StopPreloadManager()
{
    if (s_PreloadManager != nullptr)
        s_PreloadManager->Stop();
}

void ReleasePreloadManager()
{
    delete s_PreloadManager;
    s_PreloadManager = nullptr;
}

AsyncOperation* QueueUnloadUnusedAssets(bool includeManagedHeap)
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation(includeManagedHeap);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
