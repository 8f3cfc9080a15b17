#pragma once
// Typed background tasks of the promotion library. A task starts its work, on a worker thread
// of its own, while it is being created; Cancel then Wait stop it and leave no work running;
// GetResult waits and returns the stored value.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/AsyncTask.h"
#include "Plugin/kernel/Threading/CancellationToken.h"
#include "Plugin/kernel/Threading/CriticalSection.h"

namespace nbx
{
namespace Details
{
// The non-template core of every task. Objects live in shared pointers.
class TaskBase : public std::enable_shared_from_this<TaskBase>, private nbprv::NonCopyable
{
public:
    // A finished, succeeded task without work.
    explicit TaskBase(const CancellationToken& token);
    // A task that runs the work once Start is called (the creating code calls it as soon as
    // the whole object is constructed, so the work never races the constructors).
    TaskBase(std::function<void()> work, const CancellationToken& token);
    // A task that mirrors another one: every operation forwards to it.
    explicit TaskBase(std::shared_ptr<TaskBase> inner);
    virtual ~TaskBase();

    void Cancel();
    // Returns once the work has finished; at once when there is none running.
    void Wait();
    bool IsBusy();

    bool IsSucceeded();
    bool IsCancelled();
    nb::string GetError();
    const CancellationToken& GetToken() const { return m_Token; }

protected:
    // Starts the work given at construction; a task made without work is left as it is.
    void Start();
    void SetFailed(const nb::string& text);

private:
    bool Run(std::function<void()> work);
    void Execute(const std::shared_ptr<nbprv::IAsyncTask>& worker);
    void TakeTokenCancellation(); // under m_Lock

    std::shared_ptr<TaskBase> m_Inner;
    CancellationToken m_Token;
    nbprv::CriticalSection m_Lock; // guards the flags, the error text and m_Worker
    bool m_Succeeded;
    bool m_Cancelled;
    nb::string m_Error;
    std::shared_ptr<nbprv::IAsyncTask> m_Worker;
    std::function<void()> m_Work;
    bool m_HasWork; // made with the work constructor: Start runs it
};

template <typename T> class Task : public TaskBase
{
public:
    // A finished, succeeded task holding the value.
    Task(const T& value, const CancellationToken& token) : TaskBase(token), m_Result(value) {}
    // A task whose work stores function() as its result. Use Create, which starts it.
    Task(std::function<T()> function, const CancellationToken& token)
        : TaskBase(Wrap(this, std::move(function)), token), m_Result()
    {
    }
    // A task mirroring another; its result is convert(other's result), computed once.
    template <typename U>
    Task(const std::shared_ptr<Task<U>>& other, std::type_identity_t<std::function<T(const U&)>> convert)
        : TaskBase(std::static_pointer_cast<TaskBase>(other)), m_Result()
    {
        if (other && convert)
            m_Getter = [other, convert]() { return convert(other->GetResult()); };
    }

    static std::shared_ptr<Task> Create(std::function<T()> function, const CancellationToken& token)
    {
        std::shared_ptr<Task> task = std::make_shared<Task>(std::move(function), token);
        task->Start();
        return task;
    }

    // Waits for the task and returns its result. Two threads must not ask at the same time.
    T& GetResult()
    {
        Wait();
        if (m_Getter)
        {
            m_Result = m_Getter();
            m_Getter = nullptr;
        }
        return m_Result;
    }

private:
    static std::function<void()> Wrap(Task* task, std::function<T()> function)
    {
        if (!function)
            return nullptr;
        return [task, function]() { task->m_Result = function(); };
    }

    T m_Result;
    std::function<T()> m_Getter;
};
} // namespace Details

// The handle the library passes around; copies share the task.
template <typename T> class Task
{
public:
    // A task without work: finished, succeeded, default result, on a fresh token.
    Task() : Task(CancellationToken()) {}
    explicit Task(const CancellationToken& token) : m_Task(std::make_shared<Details::Task<T>>(T(), token)) {}
    // A finished task holding the value.
    Task(const T& value, const CancellationToken& token)
        : m_Task(std::make_shared<Details::Task<T>>(value, token))
    {
    }
    // Starts work() at once on a worker of its own; its result becomes the task's result.
    template <typename F, std::enable_if_t<std::is_invocable_r_v<T, F&>, int> = 0>
    Task(F work, const CancellationToken& token)
        : m_Task(Details::Task<T>::Create(std::function<T()>(std::move(work)), token))
    {
    }
    // A continuation: waits for the parent and converts its result once, when asked for it.
    template <typename U>
    Task(const Task<U>& parent, std::type_identity_t<std::function<T(const U&)>> convert)
        : m_Task(std::make_shared<Details::Task<T>>(parent.GetDetails(), std::move(convert)))
    {
    }

    void Wait() const { m_Task->Wait(); }
    void Cancel() const { m_Task->Cancel(); }
    bool IsBusy() const { return m_Task->IsBusy(); }
    T& GetResult() const { return m_Task->GetResult(); }

    bool IsSucceeded() const { return m_Task->IsSucceeded(); }
    bool IsCancelled() const { return m_Task->IsCancelled(); }
    nb::string GetError() const { return m_Task->GetError(); }
    const CancellationToken& GetToken() const { return m_Task->GetToken(); }

    const std::shared_ptr<Details::Task<T>>& GetDetails() const { return m_Task; }

private:
    std::shared_ptr<Details::Task<T>> m_Task;
};
} // namespace nbx
