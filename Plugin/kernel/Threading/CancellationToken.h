#pragma once
// The cancellation token of the promotion library's tasks. Copies share one cancellation
// scope; cancelling it cancels every live task created with it, and a task created with an
// already-cancelled token starts out cancelled.
#include <atomic>
#include <memory>
#include <vector>

#include "Plugin/kernel/Threading/CriticalSection.h"

namespace nbx
{
namespace Details
{
class TaskBase;
}

class CancellationToken
{
public:
    class Impl : private nbprv::NonCopyable
    {
    public:
        Impl();

        // Sets the cancelled flag and cancels every registered task, in registration order,
        // under the token's lock. Tasks stay registered.
        void Cancel();
        bool IsCancelled() const { return m_Cancelled.load(); }
        // Cancel, then wait for every task that was registered when the call began.
        void CancelAndWait();

        // Used by the tasks themselves. A task registered with a cancelled token is cancelled
        // at once and not added.
        void Register(Details::TaskBase* task);
        void Unregister(Details::TaskBase* task);

    private:
        nbprv::CriticalSection m_Lock;
        std::vector<Details::TaskBase*> m_Tasks; // not owned
        std::atomic<bool> m_Cancelled;           // once set it stays set; written under m_Lock
    };

    CancellationToken(); // a new, uncancelled scope

    void Cancel() const { m_Impl->Cancel(); }
    // Cheap enough to poll between the steps of a long piece of work.
    bool IsCancelled() const { return m_Impl->IsCancelled(); }
    // Cancels and returns once the work of every task of the token has ended. Call it from a
    // thread that is not running one of those tasks' work.
    void CancelAndWait() const { m_Impl->CancelAndWait(); }

    Impl& GetImpl() const { return *m_Impl; }
    bool operator==(const CancellationToken& other) const { return m_Impl == other.m_Impl; }

private:
    std::shared_ptr<Impl> m_Impl;
};
} // namespace nbx
