#pragma once
// All background loading goes through one preload manager: a queue of operations, one
// loading thread ("ZelvaPreload") that performs them one at a time in priority order, and a
// per-frame step on the main thread that integrates the performed operations, oldest first,
// within a time budget that follows the loading thread's priority.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Serialization/Loading/AsyncOperation.h"

#include <atomic>
#include <cstdint>

class PreloadManager
{
public:
    // The longest pause between two integration attempts of the synchronous waits.
    static constexpr std::uint32_t kDefaultProgressWaitMs = 10;

    enum UpdateFlags
    {
        kStopping = 1,
        kIgnoreSceneActivation = 2
    };

    // progressWaitMs: the longest pause of the main thread between integration attempts (see
    // WaitForProgress).
    explicit PreloadManager(std::uint32_t progressWaitMs = kDefaultProgressWaitMs);
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Any thread: retains the operation and wakes the loading thread for it.
    void AddToQueue(PreloadOperation* operation);
    // Main thread, once per frame.
    void UpdatePreloading();
    // One integration attempt; true when an operation was integrated.
    bool UpdatePreloadingSingleStep(int flags, int timeBudgetMs);
    // Main thread: starts the loading thread on what is queued, without waiting for it (a caller
    // with other work to do before it waits).
    void StartLoading() { StartThreadIfNeeded(0); }
    // Main thread: performs and integrates every queued and started operation now.
    void WaitForAllAsyncOperationsToComplete();
    // Stops the loading thread after integrating what it performed; drops queued operations
    // (their completion clean-up runs). The manager can be used again afterwards.
    void Stop();
    bool IsLoadingOrQueued();

    ThreadPriority GetThreadPriority() const { return m_Thread.GetPriority(); }
    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    // The per-frame integration budget of a thread priority, in milliseconds.
    static int GetIntegrationBudgetMs(int priority);

    // The loading thread's hooks into the scripting runtime: capture the main thread's domain,
    // attach the loading thread to it, detach at exit. Unset hooks do nothing.
    struct ScriptingThreadHooks
    {
        void* (*captureDomain)() = nullptr;
        void (*attachThread)(void* domain) = nullptr;
        void (*detachThread)() = nullptr;
    };
    static void SetScriptingThreadHooks(const ScriptingThreadHooks& hooks);

    // The procedural-material system's hooks: whether work is in progress, and its main-thread
    // update step (argument: stopping). Unset: there is no such system.
    struct SubstanceHooks
    {
        bool (*isProcessing)() = nullptr;
        void (*update)(bool stopping) = nullptr;
    };
    static void SetSubstanceHooks(const SubstanceHooks& hooks);

    // Work a synchronous wait may do on its own thread while the loading thread performs the
    // oldest started operation, instead of pausing: called again and again until it answers
    // false (nothing left to do) or the operation is performed, then the wait pauses as
    // before. Each call should be short (one compiled method). Unset: the wait only pauses.
    typedef bool (*WaitingThreadWork)();
    static void SetWaitingThreadWork(WaitingThreadWork work);
    // Any thread: ends the synchronous wait's pause, so that it turns to new waiting-thread
    // work.
    void WakeWaitingThread() { SignalProgress(); }
    static const SubstanceHooks& GetSubstanceHooks();

    // Selection rule of the loading thread: the first operation of highest priority; -1 when
    // the list is empty.
    static int FindHighestPriorityOperation(const dynamic_array<PreloadOperation*>& operations);

private:
    static void* RunThread(void* userData);
    void Run();
    PreloadOperation* GetNextOperation();
    void StartThreadIfNeeded(int flags);
    // The main thread's pause between integration attempts: ends when the loading thread has
    // started or performed an operation, the lists change or the loading thread leaves its
    // loop, and after m_ProgressWaitMs (10 ms unless the constructor was told otherwise) at the
    // latest.
    void WaitForProgress();
    void SignalProgress();
    // One integration attempt of a synchronous wait (flags as UpdatePreloadingSingleStep's);
    // when nothing integrated, waits for progress unless the oldest started operation is
    // already performed, which is tried again at once up to kImmediateRetries times in a row
    // (retries counts them; the caller keeps it across its loop).
    void StepOrWaitForProgress(int flags, int& retries);
    bool OldestStartedIsPerformed();
    static constexpr int kImmediateRetries = 3;

    Thread m_Thread;
    void* m_Semaphore;
    void* m_Event;
    // Auto-reset: a signal given while the main thread is not waiting ends its next wait.
    void* m_ProgressEvent;
    const std::uint32_t m_ProgressWaitMs;
    // Set by the loading thread when it has left its loop: it performs nothing more.
    std::atomic<bool> m_LoopEnded{false};
    // Set when the system refused the loading thread: it is not asked for again (each try
    // would fail and log again), and the main thread performs the operations itself.
    bool m_ThreadRefused = false;
    Mutex m_Lock;
    dynamic_array<PreloadOperation*> m_QueuedOperations;
    dynamic_array<PreloadOperation*> m_IntegrationOperations;
    void* m_ScriptingDomain = nullptr;
};

// Creates the manager on first call (no thread is started yet).
PreloadManager& GetPreloadManager();
// The manager when it exists, else null.
PreloadManager* GetPreloadManagerPtr();
// Stops the manager when it exists.
void StopPreloadManager();
// Deletes the manager (stopping it) and clears the global.
void ReleasePreloadManager();

// Queues the unloading of unused assets, with or without the managed heap; the caller owns
// the returned reference.
AsyncOperation* QueueUnloadUnusedAssets(bool includeManagedHeap);

// The unused-asset collection the unload operation runs on the main thread (argument: include
// the managed heap). The collection is installed by its module; unset, the operation only
// releases the unneeded files.
typedef void (*UnloadUnusedAssetsFunction)(bool includeManagedHeap);
void SetUnloadUnusedAssetsFunction(UnloadUnusedAssetsFunction function);
UnloadUnusedAssetsFunction GetUnloadUnusedAssetsFunction();
