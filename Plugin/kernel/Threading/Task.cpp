#include "Plugin/kernel/Threading/Task.h"

#include <algorithm>

namespace nbx
{
CancellationToken::Impl::Impl() : m_Lock("nbx::CancellationToken::Impl"), m_Cancelled(false) {}

void CancellationToken::Impl::Cancel()
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    m_Cancelled.store(true);
    for (Details::TaskBase* task : m_Tasks)
        task->Cancel();
}

void CancellationToken::Impl::CancelAndWait()
{
    // The tasks are waited for outside the token's lock: a task released by its owner while it
    // runs is destroyed on its worker, and its destructor takes this lock to unregister.
    std::vector<std::shared_ptr<Details::TaskBase>> tasks;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        m_Cancelled.store(true);
        tasks.reserve(m_Tasks.size());
        for (Details::TaskBase* task : m_Tasks)
        {
            task->Cancel();
            // Empty for a task whose destruction has begun: it has no work left to wait for.
            if (std::shared_ptr<Details::TaskBase> held = task->weak_from_this().lock())
                tasks.push_back(std::move(held));
        }
    }
    for (const std::shared_ptr<Details::TaskBase>& task : tasks)
        task->Wait();
}

void CancellationToken::Impl::Register(Details::TaskBase* task)
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    if (m_Cancelled.load())
    {
        task->Cancel();
        return;
    }
    m_Tasks.push_back(task);
}

void CancellationToken::Impl::Unregister(Details::TaskBase* task)
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    m_Tasks.erase(std::remove(m_Tasks.begin(), m_Tasks.end(), task), m_Tasks.end());
}

CancellationToken::CancellationToken() : m_Impl(std::make_shared<Impl>()) {}

namespace Details
{
TaskBase::TaskBase(const CancellationToken& token)
    : m_Token(token), m_Lock("nbx::Details::TaskBase"), m_Succeeded(true), m_Cancelled(false),
      m_HasWork(false)
{
    m_Token.GetImpl().Register(this);
}

TaskBase::TaskBase(std::function<void()> work, const CancellationToken& token)
    : m_Token(token), m_Lock("nbx::Details::TaskBase"), m_Succeeded(false), m_Cancelled(false),
      m_Work(std::move(work)), m_HasWork(true)
{
    // May cancel this task at once; only members of this class are touched.
    m_Token.GetImpl().Register(this);
}

TaskBase::TaskBase(std::shared_ptr<TaskBase> inner)
    : m_Inner(std::move(inner)), m_Token(m_Inner ? m_Inner->GetToken() : CancellationToken()),
      m_Lock("nbx::Details::TaskBase"), m_Succeeded(true), m_Cancelled(false), m_HasWork(false)
{
}

TaskBase::~TaskBase()
{
    // First of all: a token being cancelled on another thread may still reach this task until
    // it has left the token's list.
    if (!m_Inner)
        m_Token.GetImpl().Unregister(this);
}

void TaskBase::Start()
{
    if (m_Inner || !m_HasWork)
        return;
    m_HasWork = false;
    std::function<void()> work = std::move(m_Work);
    m_Work = nullptr;
    Run(std::move(work));
}

bool TaskBase::Run(std::function<void()> work)
{
    if (!work)
    {
        SetFailed("No work provided.");
        return false;
    }
    std::shared_ptr<nbprv::IAsyncTask> worker = nbprv::AsyncTask::Create();
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        m_Work = std::move(work);
        if (!worker)
        {
            m_Succeeded = false;
            m_Error = "Failed to create task.";
            return false;
        }
        // Set before the worker starts, which may already record a failure.
        m_Succeeded = true;
    }
    // The job holds the task only weakly: a worker that could not start leaves no cycle
    // (worker -> job -> task -> worker), and a task whose owners are all gone is not run.
    // While the job runs it holds the task, so a task released meanwhile is destroyed after
    // its work, on the worker.
    std::weak_ptr<TaskBase> weakSelf = weak_from_this();
    worker->SetWork(
        [weakSelf](const std::shared_ptr<nbprv::IAsyncTask>& running)
        {
            if (std::shared_ptr<TaskBase> self = weakSelf.lock())
                self->Execute(running);
        });
    worker->SetCancelable(true);
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        m_Worker = worker;
    }
    if (worker->RunAsync(0))
        return true;
    SetFailed("Failed to run worker.");
    return false;
}

void TaskBase::Execute(const std::shared_ptr<nbprv::IAsyncTask>& worker)
{
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        TakeTokenCancellation();
        if (m_Cancelled)
        {
            // Cancelled before the work began: it does not run; the worker stays recorded.
            worker->Cancel();
            return;
        }
    }
    // Outside the lock. The work is not changed once the task has started.
    m_Work();
    // The failure is recorded before the worker is released, so that whoever sees no worker
    // (Wait, IsBusy) also sees the final state.
    nbprv::ScopedCriticalSection guard(m_Lock);
    TakeTokenCancellation();
    if (m_Cancelled)
    {
        m_Succeeded = false;
        m_Error = "Cancelled";
    }
    m_Worker.reset();
}

void TaskBase::TakeTokenCancellation()
{
    // A token sets its own flag before it cancels its tasks one by one; work that polls the
    // token may see it first. Such a task is as good as cancelled, so count it as cancelled
    // now: otherwise work stopped early would be reported as a success.
    if (m_Token.IsCancelled())
        m_Cancelled = true;
}

void TaskBase::Cancel()
{
    if (m_Inner)
    {
        m_Inner->Cancel();
        return;
    }
    nbprv::ScopedCriticalSection guard(m_Lock);
    m_Cancelled = true;
    if (m_Worker)
        m_Worker->Cancel();
}

void TaskBase::Wait()
{
    if (m_Inner)
    {
        m_Inner->Wait();
        return;
    }
    std::shared_ptr<nbprv::IAsyncTask> worker;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        worker = m_Worker;
    }
    if (worker)
        worker->Wait();
}

bool TaskBase::IsBusy()
{
    if (m_Inner)
        return m_Inner->IsBusy();
    std::shared_ptr<nbprv::IAsyncTask> worker;
    {
        nbprv::ScopedCriticalSection guard(m_Lock);
        worker = m_Worker;
    }
    return worker ? worker->IsBusy() : false;
}

bool TaskBase::IsSucceeded()
{
    if (m_Inner)
        return m_Inner->IsSucceeded();
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_Succeeded;
}

bool TaskBase::IsCancelled()
{
    if (m_Inner)
        return m_Inner->IsCancelled();
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_Cancelled;
}

nb::string TaskBase::GetError()
{
    if (m_Inner)
        return m_Inner->GetError();
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_Error;
}

void TaskBase::SetFailed(const nb::string& text)
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    m_Succeeded = false;
    m_Error = text;
}
} // namespace Details
} // namespace nbx
