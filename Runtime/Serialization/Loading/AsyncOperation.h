#pragma once
// Background operations: a reference-counted base with a done flag, a progress, a priority,
// a scene-activation switch and a completion callback, and the queued operation of the
// preload manager with its state (0 queued, 1 performed on the loading thread, 2 done).

#include <atomic>
#include <cstdint>

class AsyncOperation
{
public:
    // Called with the waiting object's instance ID (0 when none) and the user data.
    typedef void (*CompletionFunction)(int32_t waitingInstanceID, void* userData);
    typedef void (*CompletionCleanupFunction)(void* userData);

    AsyncOperation() : m_RefCount(1) {}
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual ~AsyncOperation();
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}

    // A new operation has one reference, owned by its creator; the last release deletes it.
    void Retain() { m_RefCount.fetch_add(1); }
    // A reference for another thread that found the operation through a pointer its owner
    // clears in the destructor: false once the last reference is gone and destruction began.
    bool RetainUnlessReleased()
    {
        int32_t count = m_RefCount.load();
        while (count > 0)
            if (m_RefCount.compare_exchange_weak(count, count + 1))
                return true;
        return false;
    }
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    // The callback runs once the operation is done; the waiting object must still exist
    // (0 means no object is waited for and the function always runs).
    void SetCompletionCallback(CompletionFunction function, CompletionCleanupFunction cleanup, void* userData,
                               int32_t waitingInstanceID);
    bool HasCompletionCallback() const
    {
        return m_CompletionFunction != nullptr || m_CompletionCleanup != nullptr;
    }
    // Calls the function (when the waiting object exists), then the clean-up, then forgets both.
    void InvokeCompletionCallback();
    // Calls only the clean-up function and forgets both.
    void CancelCompletionCallback();

private:
    std::atomic<int32_t> m_RefCount;
    CompletionFunction m_CompletionFunction = nullptr;
    CompletionCleanupFunction m_CompletionCleanup = nullptr;
    void* m_CompletionUserData = nullptr;
    int32_t m_WaitingInstanceID = 0;
};

class PreloadOperation : public AsyncOperation
{
public:
    enum State
    {
        kQueued = 0,
        kPerformed = 1,
        kIntegrated = 2
    };

    bool IsDone() override { return m_State.load() == kIntegrated; }
    float GetProgress() override { return m_Progress.load(std::memory_order_relaxed); }
    int GetPriority() override { return m_Priority; }
    void SetPriority(int priority) override { m_Priority = priority; }

    // Loading thread, once.
    virtual void Perform() = 0;
    // Main thread, every update while this is the oldest started operation; true when the
    // time-sliced part is finished.
    virtual bool IntegrateTimeSliced(int millisecondsLeft) { return true; }
    // Main thread, once, after the time-sliced part.
    virtual void IntegrateMainThread() {}
    // Main thread, every update, for queued and started operations.
    virtual bool MustCompleteNextFrame() { return false; }
    // False holds the loading thread after Perform until the main thread integrated this.
    virtual bool CanPerformWhileIntegrating() { return true; }

    int GetState() const { return m_State.load(); }
    // Written after a full memory barrier.
    void SetState(int state);
    // The loading thread writes the progress while scripts read it on the main thread: a
    // relaxed atomic, as nothing else is published with it.
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }

protected:
    std::atomic<int32_t> m_State{kQueued};
    int32_t m_Priority = 0;
    std::atomic<float> m_Progress{0.0f};
};
