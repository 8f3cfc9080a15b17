#include "Plugin/kernel/Threading/AsyncTask.h"

#include <utility>

#include "Plugin/kernel/Logger/Log.h"

namespace nbprv
{
namespace
{
// Signals the finish event if the job leaves by an exception, so that a waiter blocked on the
// event wakes up (and clears the busy flag) instead of waiting for ever.
class FinishOnUnwind
{
public:
    explicit FinishOnUnwind(Event& finish) : m_Finish(finish), m_Armed(true) {}
    ~FinishOnUnwind()
    {
        if (m_Armed)
            m_Finish.Set();
    }
    void Disarm() { m_Armed = false; }

    FinishOnUnwind(const FinishOnUnwind&) = delete;
    FinishOnUnwind& operator=(const FinishOnUnwind&) = delete;

private:
    Event& m_Finish;
    bool m_Armed;
};
} // namespace

AsyncTask::AsyncTask()
    : m_Cancelable(false), m_CancelRequested(false), m_Busy(false), m_Lock("nbprv::AsyncTask"),
      m_Started(false), m_UserValue(0)
{
}

AsyncTask::~AsyncTask() = default;

bool AsyncTask::Initialize(const std::shared_ptr<AsyncTask>& self)
{
    m_Self = self;
    return true;
}

std::shared_ptr<IAsyncTask> AsyncTask::Create()
{
    std::shared_ptr<AsyncTask> task(new AsyncTask);
    if (!task->Initialize(task))
        return nullptr;
    return task;
}

std::shared_ptr<IAsyncTask> AsyncTask::Create(AsyncTaskWork work, int userValue)
{
    return Create(std::move(work), AsyncTaskWork(), userValue);
}

std::shared_ptr<IAsyncTask> AsyncTask::Create(AsyncTaskWork work, AsyncTaskWork completion, int userValue)
{
    std::shared_ptr<IAsyncTask> task = Create();
    if (!task)
        return nullptr;
    task->SetWork(std::move(work));
    task->SetCompletion(std::move(completion));
    if (userValue != 0)
        task->SetUserValue(userValue);
    return task;
}

void AsyncTask::SetWork(AsyncTaskWork work)
{
    if (!m_Started.load())
        m_Work = std::move(work);
}

void AsyncTask::SetCompletion(AsyncTaskWork completion)
{
    if (!m_Started.load())
        m_Completion = std::move(completion);
}

void AsyncTask::SetCancelable(bool cancelable)
{
    if (!m_Started.load())
        m_Cancelable.store(cancelable);
}

void AsyncTask::SetUserValue(int value)
{
    if (!m_Started.load())
        m_UserValue.store(value);
}

bool AsyncTask::RunAsync(int userValue)
{
    // Claimed in one step, so that of two concurrent calls only one can run the task.
    bool wasStarted = false;
    if (!m_Started.compare_exchange_strong(wasStarted, true))
    {
        LogError(__FILE__, __LINE__, "nbprv::AsyncTask::RunAsync", 0,
                 "Failed to run async task. Task is already running.");
        return false;
    }
    // The worker owns a reference for the whole run; a task not made by Create has none to
    // give and cannot run.
    std::shared_ptr<AsyncTask> self = m_Self.lock();
    if (!m_Work || !self)
    {
        m_Started.store(false);
        return false;
    }

    if (!m_StartEvent.Create(true, false))
    {
        LogError(__FILE__, __LINE__, "nbprv::AsyncTask::RunAsync", 0,
                 "Failed to run async task. Start event creation failed.");
        m_Started.store(false);
        return false;
    }
    if (!m_FinishEvent.Create(true, false))
    {
        LogError(__FILE__, __LINE__, "nbprv::AsyncTask::RunAsync", 0,
                 "Failed to run async task. Finish event creation failed.");
        m_StartEvent.Close();
        m_Started.store(false);
        return false;
    }
    m_StartEvent.Reset();
    m_FinishEvent.Reset();
    m_UserValue.store(userValue);

    std::shared_ptr<AsyncTask>* parameter = new std::shared_ptr<AsyncTask>(std::move(self));
    if (!m_Thread.Start(&AsyncTask::ThreadProcedure, kStackSize, parameter))
    {
        delete parameter;
        m_Started.store(false);
        m_UserValue.store(0);
        m_FinishEvent.Close();
        m_StartEvent.Close();
        return false;
    }
    m_StartEvent.Wait();
    return true;
}

int32_t AsyncTask::ThreadProcedure(void* parameter, Thread*)
{
    std::shared_ptr<AsyncTask> task;
    {
        std::shared_ptr<AsyncTask>* handed = static_cast<std::shared_ptr<AsyncTask>*>(parameter);
        task = std::move(*handed);
        delete handed;
    }
    task->Run(task);
    return 0;
}

void AsyncTask::Run(const std::shared_ptr<AsyncTask>& self)
{
    // The task keeps no copy of its functions while it runs.
    AsyncTaskWork work = std::move(m_Work);
    AsyncTaskWork completion = std::move(m_Completion);
    m_Work = nullptr;
    m_Completion = nullptr;
    const std::shared_ptr<IAsyncTask> task = self;
    {
        ScopedCriticalSection guard(m_Lock);
        m_Busy = true;
    }
    m_StartEvent.Set();

    // A job that throws leaves here with the busy flag still set and without the completion
    // (a completion that throws, likewise); the thread's barrier logs it, and the next Wait
    // clears the flag.
    FinishOnUnwind finishOnUnwind(m_FinishEvent);
    work(task);
    if (completion)
        completion(task);
    finishOnUnwind.Disarm();

    // Cleared only once the completion has returned: whoever sees the task not busy (IsBusy,
    // or Wait returning at once) sees everything the job and the completion wrote, through
    // this lock.
    {
        ScopedCriticalSection guard(m_Lock);
        m_Busy = false;
    }
    m_FinishEvent.Set();
}

void AsyncTask::Cancel()
{
    if (m_Started.load() && m_Cancelable.load())
        m_CancelRequested.store(true);
}

bool AsyncTask::IsBusy()
{
    ScopedCriticalSection guard(m_Lock);
    return m_Busy;
}

void AsyncTask::Wait()
{
    {
        ScopedCriticalSection guard(m_Lock);
        if (!m_Busy)
            return;
    }
    // Waiting from the job itself would wait for ever.
    if (m_Thread.GetId() == GetCurrentThreadId())
        return;
    if (m_Thread.IsRunning())
        m_FinishEvent.Wait();
    // After a normal run the worker has cleared the flag already; after a job that threw the
    // worker ended without clearing it.
    ScopedCriticalSection guard(m_Lock);
    m_Busy = false;
}

bool AsyncTask::IsCancelable()
{
    return m_Cancelable.load();
}

bool AsyncTask::IsCancelRequested()
{
    return m_CancelRequested.load();
}

int AsyncTask::GetUserValue()
{
    return m_UserValue.load();
}
} // namespace nbprv
