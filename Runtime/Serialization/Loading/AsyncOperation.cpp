/*
 * Ends an operation's life by reference count, runs or cancels its completion callback at most
 * once per registration, and publishes a preload's state to other threads.
 */
#include "Runtime/Serialization/Loading/AsyncOperation.h"

#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <atomic>

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means the last reference has just
    // gone.
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

void AsyncOperation::SetCompletionCallback(CompletionFunction function, CompletionCleanupFunction cleanup,
                                           void* userData, int32_t waitingInstanceID)
{
    m_CompletionFunction = function;
    m_CompletionCleanup = cleanup;
    m_CompletionUserData = userData;
    m_WaitingInstanceID = waitingInstanceID;
}

void AsyncOperation::InvokeCompletionCallback()
{
    // Once the fields are copied and cleared, only locals are used: the callback may register a
    // new one or drop the last reference.
    CompletionFunction function = m_CompletionFunction;
    CompletionCleanupFunction cleanup = m_CompletionCleanup;
    void* userData = m_CompletionUserData;
    const int32_t waiting = m_WaitingInstanceID;
    m_CompletionFunction = nullptr;
    m_CompletionCleanup = nullptr;
    m_CompletionUserData = nullptr;
    m_WaitingInstanceID = 0;
    // A coroutine whose behaviour was destroyed meanwhile is not resumed.
    if (function != nullptr && (waiting == 0 || Object::IDToPointer(waiting) != nullptr))
        function(waiting, userData);
    // Runs even when the function was skipped, so userData still gets its cleanup.
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::CancelCompletionCallback()
{
    CompletionCleanupFunction cleanup = m_CompletionCleanup;
    void* userData = m_CompletionUserData;
    m_CompletionFunction = nullptr;
    m_CompletionCleanup = nullptr;
    m_CompletionUserData = nullptr;
    m_WaitingInstanceID = 0;
    if (cleanup != nullptr)
        cleanup(userData);
}

void PreloadOperation::SetState(int state)
{
    // Writes made before this call are visible to a thread that acquires the new state.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_State.store(state);
}
