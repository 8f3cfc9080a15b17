#include "Plugin/kernel/Threading/Thread.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/ThreadNotifications.h"

namespace nbprv
{
// What outlives the Thread object: the end of the procedure and its exit code. The running
// thread holds a reference, so destroying the Thread while it runs is safe. Outside the
// anonymous namespace below: ThreadImpl, which the header names, holds one.
struct ThreadState
{
    std::mutex mutex;
    std::condition_variable ended;
    bool hasEnded = false;
    int32_t exitCode = 0;
};

namespace
{
// The smallest stack a kernel thread gets. Callers give 32-bit figures (tasks ask for 64 KiB);
// 64-bit frames are larger and the sanitizer builds larger still.
constexpr size_t kMinimumStackSize = 256 * 1024;

const uint32_t s_MainThreadId = GetCurrentThreadId();
} // namespace

class ThreadImpl
{
public:
    ThreadImpl() { std::memset(name, 0, sizeof(name)); }

    bool SetPriority(int priority);

    pthread_t handle{};
    bool hasHandle = false;
    bool joined = false; // reaped by pthread_join, or detached
    uint32_t id = 0;
    char name[64];
    std::shared_ptr<ThreadState> state;
    std::mutex joinMutex;
};

namespace
{
struct ThreadStartRecord
{
    ThreadProc procedure;
    void* parameter;
    Thread* thread;
    ThreadImpl* impl;
    std::shared_ptr<ThreadState> state;
    std::mutex mutex;
    std::condition_variable changed;
    int resumed = 0; // set by the starter once handle and state are stored
    int started = 0; // set by the new thread once it has taken its copy
};

int32_t SafeThreadProc(ThreadProc procedure, void* parameter, Thread* thread)
{
    try
    {
        return procedure(parameter, thread);
    }
    catch (abi::__forced_unwind&)
    {
        throw; // thread cancellation must unwind to its end
    }
    catch (const std::exception& e)
    {
        LogError(__FILE__, __LINE__, "SafeThreadProc", 0, "Thread failed with error: %s", e.what());
        return -1;
    }
    catch (...)
    {
        return -1;
    }
}

void* ThreadEntry(void* argument)
{
    ThreadStartRecord* record = static_cast<ThreadStartRecord*>(argument);
    // Like a thread created suspended: nothing runs before the starter has stored the handle.
    {
        std::unique_lock<std::mutex> lock(record->mutex);
        record->changed.wait(lock, [record] { return record->resumed != 0; });
    }
    ThreadProc procedure = record->procedure;
    void* parameter = record->parameter;
    Thread* thread = record->thread;
    std::shared_ptr<ThreadState> state = record->state;

    // The id and the name belong to the starter's ThreadImpl, which stays put until Start
    // returns; Start returns only after the flag below is set.
    record->impl->id = GetCurrentThreadId();
    if (record->impl->name[0] != 0)
    {
        // The system keeps at most 15 bytes of a thread name.
        char shortName[16];
        std::strncpy(shortName, record->impl->name, sizeof(shortName) - 1);
        shortName[sizeof(shortName) - 1] = 0;
        pthread_setname_np(pthread_self(), shortName);
    }
    {
        std::lock_guard<std::mutex> guard(record->mutex);
        record->started = 1;
        record->changed.notify_all();
    }
    // From here on the record is not touched: the starter's frame may be gone.

    Internal::NotifyThreadStarted();
    const int32_t exitCode = SafeThreadProc(procedure, parameter, thread);
    Internal::NotifyThreadStopped();

    {
        std::lock_guard<std::mutex> guard(state->mutex);
        state->exitCode = exitCode;
        state->hasEnded = true;
    }
    state->ended.notify_all();
    return nullptr;
}
} // namespace

bool ThreadImpl::SetPriority(int priority)
{
    const int level = priority / 500;
    if (level < -2 || level > 2)
    {
        LogError(__FILE__, __LINE__, "nbprv::ThreadImpl::SetPriority", 1, "Incorrect thread priority!");
        return false; // the level is refused, as the system refuses it
    }
    if (!hasHandle || id == 0)
        return false;
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        if (state->hasEnded)
            return false;
    }
    // Levels lowest..highest map to nice values 10, 5, 0, -5, -10 of that one thread. Raising a
    // thread above normal needs the right to lower nice values and fails without it.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(id), -5 * level) == 0;
}

Thread::Thread() : m_Impl(new ThreadImpl) {}

Thread::~Thread()
{
    // No wait: a worker often holds the last reference to its own Thread. A thread still
    // joinable is detached so that its resources go when it ends.
    if (m_Impl->hasHandle && !m_Impl->joined)
        pthread_detach(m_Impl->handle);
    delete m_Impl;
}

bool Thread::Start(ThreadProc procedure, size_t stackSize, void* parameter)
{
    if (procedure == nullptr || m_Impl->hasHandle)
        return false;

    ThreadStartRecord record;
    record.procedure = procedure;
    record.parameter = parameter;
    record.thread = this;
    record.impl = m_Impl;
    record.state = std::make_shared<ThreadState>();

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    if (stackSize != 0)
    {
        size_t size = stackSize < kMinimumStackSize ? kMinimumStackSize : stackSize;
        const long page = sysconf(_SC_PAGESIZE);
        if (page > 0)
            size = (size + static_cast<size_t>(page) - 1) / static_cast<size_t>(page) *
                   static_cast<size_t>(page);
        pthread_attr_setstacksize(&attributes, size);
    }
    pthread_t handle;
    const int created = pthread_create(&handle, &attributes, ThreadEntry, &record);
    pthread_attr_destroy(&attributes);
    if (created != 0)
        return false;

    m_Impl->handle = handle;
    m_Impl->hasHandle = true;
    m_Impl->joined = false;
    m_Impl->state = record.state;
    {
        std::unique_lock<std::mutex> lock(record.mutex);
        record.resumed = 1;
        record.changed.notify_all();
        record.changed.wait(lock, [&record] { return record.started != 0; });
    }
    return true;
}

bool Thread::IsValid() const
{
    return m_Impl->hasHandle;
}

bool Thread::IsRunning() const
{
    if (!m_Impl->hasHandle)
        return false;
    std::lock_guard<std::mutex> guard(m_Impl->state->mutex);
    return !m_Impl->state->hasEnded;
}

uint32_t Thread::Join()
{
    if (!m_Impl->hasHandle || pthread_equal(m_Impl->handle, pthread_self()))
        return kJoinFailed;
    std::shared_ptr<ThreadState> state = m_Impl->state;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->ended.wait(lock, [&state] { return state->hasEnded; });
    }
    std::lock_guard<std::mutex> guard(m_Impl->joinMutex);
    if (m_Impl->hasHandle && !m_Impl->joined)
    {
        pthread_join(m_Impl->handle, nullptr);
        m_Impl->joined = true;
    }
    return kJoinEnded;
}

uint32_t Thread::GetId() const
{
    return m_Impl->id;
}

void Thread::Close()
{
    std::lock_guard<std::mutex> guard(m_Impl->joinMutex);
    if (m_Impl->hasHandle && !m_Impl->joined)
        pthread_detach(m_Impl->handle);
    m_Impl->hasHandle = false;
    m_Impl->joined = false;
    m_Impl->id = 0;
}

bool Thread::SetPriority(int priority)
{
    return m_Impl->SetPriority(priority);
}

void Thread::SetName(const char* name)
{
    std::memset(m_Impl->name, 0, sizeof(m_Impl->name));
    if (name != nullptr)
        std::strncpy(m_Impl->name, name, sizeof(m_Impl->name) - 1);
}

const char* Thread::GetName() const
{
    return m_Impl->name;
}

int32_t Thread::GetExitCode() const
{
    if (!m_Impl->state)
        return 0;
    std::lock_guard<std::mutex> guard(m_Impl->state->mutex);
    return m_Impl->state->hasEnded ? m_Impl->state->exitCode : 0;
}

uint32_t GetCurrentThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

void SleepMilliseconds(int milliseconds)
{
    if (milliseconds <= 0)
    {
        sched_yield();
        return;
    }
    timespec delay;
    delay.tv_sec = milliseconds / 1000;
    delay.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR)
    {
    }
}

uint32_t GetMainThreadId()
{
    return s_MainThreadId;
}
} // namespace nbprv
