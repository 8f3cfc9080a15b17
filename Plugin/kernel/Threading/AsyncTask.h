#pragma once
// Background work of the kernel: one job, run once, on a thread of its own. The job receives
// the task itself so that it can poll for cancellation; an optional completion runs after it
// on the same thread. Owners stop a job with Cancel, then Wait. The busy flag covers the job
// and the completion alike: once it is clear, or Wait has returned, both have finished.
#include <atomic>
#include <functional>
#include <memory>

#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/Event.h"
#include "Plugin/kernel/Threading/Thread.h"

namespace nbprv
{
class IAsyncTask;

// A job or a completion. An empty callable is allowed.
typedef std::function<void(const std::shared_ptr<IAsyncTask>&)> AsyncTaskWork;

class IAsyncTask : private NonCopyable
{
public:
    virtual ~IAsyncTask() = default;

    // The four setters have no effect once the task has started.
    virtual void SetWork(AsyncTaskWork work) = 0;
    virtual void SetCompletion(AsyncTaskWork completion) = 0;
    virtual void SetCancelable(bool cancelable) = 0;
    virtual void SetUserValue(int value) = 0;
    // Starts the one run of the task; true once the worker has taken the job over.
    virtual bool RunAsync(int userValue) = 0;
    // Raises the cancel request of a started, cancelable task; the job must poll it.
    virtual void Cancel() = 0;
    // True from the start of the run until the job and the completion have both returned, so
    // a task that is not busy has nothing of its run left to do.
    virtual bool IsBusy() = 0;
    // Returns once the job and the completion have finished; at once when not busy (and from
    // the task's own job or completion, which would otherwise wait for themselves).
    virtual void Wait() = 0;
    virtual bool IsCancelable() = 0;
    virtual bool IsCancelRequested() = 0;
    virtual int GetUserValue() = 0;
};

class AsyncTask : public IAsyncTask
{
public:
    // An empty pointer when the task cannot be made.
    static std::shared_ptr<IAsyncTask> Create();
    // With the functions set, and the user value when it is not 0.
    static std::shared_ptr<IAsyncTask> Create(AsyncTaskWork work, int userValue);
    static std::shared_ptr<IAsyncTask> Create(AsyncTaskWork work, AsyncTaskWork completion, int userValue);

    ~AsyncTask() override;

    void SetWork(AsyncTaskWork work) override;
    void SetCompletion(AsyncTaskWork completion) override;
    void SetCancelable(bool cancelable) override;
    void SetUserValue(int value) override;
    bool RunAsync(int userValue) override;
    void Cancel() override;
    bool IsBusy() override;
    void Wait() override;
    bool IsCancelable() override;
    bool IsCancelRequested() override;
    int GetUserValue() override;

    // The thread's stack size as callers ask for it.
    static constexpr size_t kStackSize = 0x10000;

private:
    AsyncTask();
    bool Initialize(const std::shared_ptr<AsyncTask>& self);
    static int32_t ThreadProcedure(void* parameter, Thread* thread);
    void Run(const std::shared_ptr<AsyncTask>& self);

    std::weak_ptr<AsyncTask> m_Self;
    Event m_StartEvent;
    Event m_FinishEvent;
    AsyncTaskWork m_Work;
    AsyncTaskWork m_Completion;
    Thread m_Thread;
    // Written by the owner, read by the job and by other threads without the lock.
    std::atomic<bool> m_Cancelable;
    std::atomic<bool> m_CancelRequested;
    bool m_Busy; // guarded by m_Lock
    CriticalSection m_Lock;
    std::atomic<bool> m_Started;
    std::atomic<int> m_UserValue;
};
} // namespace nbprv
