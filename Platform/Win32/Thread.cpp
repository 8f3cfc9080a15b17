#include "Platform/Win32/Thread.h"

#include "Platform/Win32/KernelObjectsInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace win32
{
using namespace detail;

namespace
{
constexpr std::size_t kMaxThreadNameBytes = 15; // the kernel keeps 16 bytes with the end

thread_local ThreadId t_CurrentThreadId = 0;

void ForgetThreadIdInChild()
{
    t_CurrentThreadId = 0;
}

bool ReadNice(ThreadId thread, int* nice)
{
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, id_t(thread));
    if (value == -1 && errno != 0)
        return false;
    *nice = value;
    return true;
}

// The nice value of "normal": the one the process started with.
int BaseNice()
{
    static const int base = []
    {
        pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild);
        int nice = 0;
        return ReadNice(0, &nice) ? nice : 0;
    }();
    return base;
}

// Pins the base before main runs, on the main thread.
const int g_BaseNiceAtStart = BaseNice();

int ClampNice(int nice)
{
    return std::clamp(nice, -20, 19);
}

int LevelForNiceOffset(int offset)
{
    if (offset >= 10)
        return kThreadPriorityLowest;
    if (offset >= 5)
        return kThreadPriorityBelowNormal;
    if (offset > -5)
        return kThreadPriorityNormal;
    if (offset > -10)
        return kThreadPriorityAboveNormal;
    return kThreadPriorityHighest;
}

bool IsKnownLevel(int priority)
{
    return priority >= kThreadPriorityLowest && priority <= kThreadPriorityHighest;
}

void* ThreadTrampoline(void* argument)
{
    KernelObject* object = static_cast<KernelObject*>(argument);
    ThreadState& state = object->thread;
    SetCurrentThreadRecord(&state.record);
    const ThreadId self = GetCurrentThreadId();

    // New threads inherit their creator's nice value; start at normal like a new Windows
    // thread when the system allows it, otherwise report what the thread has.
    int priority = kThreadPriorityNormal;
    int nice = 0;
    if (ReadNice(self, &nice) && nice != ClampNice(BaseNice()))
    {
        if (setpriority(PRIO_PROCESS, id_t(self), ClampNice(BaseNice())) != 0)
            priority = LevelForNiceOffset(nice - BaseNice());
    }

    pthread_mutex_lock(&g_KernelLock);
    state.id = self;
    if (state.priorityRequested)
    {
        const int requested = ClampNice(BaseNice() + NiceOffsetForPriority(state.requestedPriority));
        if (setpriority(PRIO_PROCESS, id_t(self), requested) == 0)
            priority = state.requestedPriority;
        state.priorityRequested = false;
    }
    state.priority = priority;
    state.started = true;
    pthread_cond_broadcast(&object->condition);
    while (state.suspended)
        pthread_cond_wait(&object->condition, &g_KernelLock);
    pthread_mutex_unlock(&g_KernelLock);

    const std::uint32_t exitCode = state.routine(state.parameter);

    pthread_mutex_lock(&g_KernelLock);
    // A stop in progress holds the thread alive: its signal must find it.
    while (state.stopHeld)
        pthread_cond_wait(&object->condition, &g_KernelLock);
    state.exitCode = exitCode;
    state.ended = true;
    pthread_cond_broadcast(&object->condition);
    pthread_mutex_unlock(&g_KernelLock);
    SetCurrentThreadRecord(nullptr);
    ReleaseReference(object);
    return nullptr;
}

bool IsThread(Handle handle)
{
    return handle && handle->type == ObjectType::kThread;
}
} // namespace

Handle CreateThread(std::size_t stackSize, ThreadStartRoutine routine, void* parameter, ThreadId* threadId,
                    std::uint32_t flags)
{
    if (threadId)
        *threadId = 0;
    if (!routine)
        return nullptr;
    KernelObject* object = NewObject(ObjectType::kThread);
    if (!object)
        return nullptr;
    ThreadState& state = object->thread;
    state.routine = routine;
    state.parameter = parameter;
    state.priority = kThreadPriorityNormal;
    state.suspended = (flags & kCreateSuspended) != 0;
    InitThreadRecord(&state.record);
    state.record.thread = object;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0)
    {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        std::size_t size = std::max<std::size_t>(stackSize, PTHREAD_STACK_MIN);
        if (size <= SIZE_MAX - page)
            size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attributes, size);
    }
    AddReference(object); // the running thread's own reference
    const int error = pthread_create(&state.pthread, &attributes, ThreadTrampoline, object);
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        ReleaseReference(object);
        ReleaseReference(object);
        return nullptr;
    }

    // The system gives the thread its ID when it runs: only a caller that asks for the ID
    // waits for that (on a busy machine the new thread may wait long for a processor).
    if (threadId)
        *threadId = GetThreadId(object);
    return object;
}

namespace detail
{
// A stop of a running thread. The stopping side asks (kAsked) and sends the stop signal with
// this record as its value; the thread's handler saves its machine context, answers
// kStopped and sleeps until it is told kGoOn, then answers kRunning and returns. A thread that
// never answers is given up (kGivenUp) and its record is left to it for good.
struct ThreadStopRequest
{
    static constexpr std::uint32_t kMagic = 0x50544f53u;
    enum
    {
        kRunning,
        kAsked,
        kStopped,
        kGoOn,
        kGivenUp
    };
    std::uint32_t magic = kMagic;
    std::atomic<int> state{kRunning};
    ucontext_t context;
};

void DestroyThreadStop(ThreadState& state)
{
    delete state.stop;
    state.stop = nullptr;
}
} // namespace detail

namespace
{
static_assert(sizeof(ucontext_t) <= sizeof(ThreadContext::machineContext),
              "ThreadContext holds a ucontext_t");

// Stop bookkeeping has a lock of its own: a stopped thread may hold the kernel lock.
pthread_mutex_t g_StopLock = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t g_StopSignalOnce = PTHREAD_ONCE_INIT;
int g_StopSignal = 0;
constexpr long kStopAnswerNanoseconds = 2000000000L;

void PauseBriefly(long nanoseconds)
{
    timespec pause{0, nanoseconds};
    nanosleep(&pause, nullptr);
}

// Runs on the stopped thread: only async-signal-safe work, on the record's atomic state and on
// what that state hands over. errno is the interrupted code's, whichever way the handler leaves.
void StopSignalHandler(int, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    ThreadStopRequest* request = nullptr;
    if (info != nullptr && info->si_code == SI_QUEUE && info->si_pid == getpid())
        request = static_cast<ThreadStopRequest*>(info->si_value.sival_ptr);
    // The state first: the asking thread made the record before it stored kAsked, so the
    // acquiring load makes the record's other fields this thread's to read and write.
    int expected = ThreadStopRequest::kAsked;
    if (request != nullptr && request->state.load(std::memory_order_acquire) == expected &&
        request->magic == ThreadStopRequest::kMagic)
    {
        std::memcpy(&request->context, context, sizeof(ucontext_t));
        if (request->state.compare_exchange_strong(expected, ThreadStopRequest::kStopped,
                                                   std::memory_order_acq_rel))
        {
            while (request->state.load(std::memory_order_acquire) == ThreadStopRequest::kStopped)
                PauseBriefly(50000);
            request->state.store(ThreadStopRequest::kRunning, std::memory_order_release);
        }
    }
    errno = savedErrno;
}

// The stop signal is a real-time signal nobody else handles, taken from the top of the
// range: the scripting runtime takes its own signals from the bottom of it.
void ChooseStopSignal()
{
    for (int signal = SIGRTMAX - 1; signal > SIGRTMIN + 2; --signal)
    {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) != 0)
            continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = &StopSignalHandler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) == 0)
        {
            g_StopSignal = signal;
            return;
        }
    }
}

// Lets the thread end again once no stop is in progress.
void ReleaseStopHold(Handle thread)
{
    pthread_mutex_lock(&g_KernelLock);
    thread->thread.stopHeld = false;
    pthread_cond_broadcast(&thread->condition);
    pthread_mutex_unlock(&g_KernelLock);
}
} // namespace

std::uint32_t SuspendThread(Handle thread)
{
    if (!IsThread(thread))
    {
        errno = EINVAL;
        return kSuspendFailed;
    }
    pthread_once(&g_StopSignalOnce, &ChooseStopSignal);
    if (g_StopSignal == 0)
    {
        errno = ENOSYS;
        return kSuspendFailed;
    }
    ThreadState& state = thread->thread;
    pthread_mutex_lock(&g_StopLock);
    if (state.stopCount > 0)
    {
        const std::uint32_t previous = state.stopCount++;
        pthread_mutex_unlock(&g_StopLock);
        return previous;
    }
    // Only a running routine can be stopped, and it may not end while the stop goes on.
    pthread_mutex_lock(&g_KernelLock);
    const bool running = state.started && !state.suspended && !state.ended;
    const bool self = running && state.id == GetCurrentThreadId();
    if (running && !self)
        state.stopHeld = true;
    pthread_mutex_unlock(&g_KernelLock);
    if (!running || self)
    {
        pthread_mutex_unlock(&g_StopLock);
        errno = self ? EDEADLK : ESRCH;
        return kSuspendFailed;
    }
    if (state.stop == nullptr)
        state.stop = new (std::nothrow) ThreadStopRequest();
    ThreadStopRequest* request = state.stop;
    int error = request == nullptr ? ENOMEM : 0;
    if (error == 0)
    {
        request->state.store(ThreadStopRequest::kAsked, std::memory_order_release);
        sigval value;
        value.sival_ptr = request;
        error = pthread_sigqueue(state.pthread, g_StopSignal, value);
        if (error != 0)
            request->state.store(ThreadStopRequest::kRunning, std::memory_order_release);
    }
    if (error == 0)
    {
        long waited = 0;
        while (request->state.load(std::memory_order_acquire) != ThreadStopRequest::kStopped &&
               waited < kStopAnswerNanoseconds)
        {
            PauseBriefly(20000);
            waited += 20000;
        }
        int expected = ThreadStopRequest::kAsked;
        if (request->state.compare_exchange_strong(expected, ThreadStopRequest::kGivenUp,
                                                   std::memory_order_acq_rel))
        {
            // The signal may still arrive: the record stays with it, the next stop makes another.
            state.stop = nullptr;
            error = ETIMEDOUT;
        }
    }
    if (error != 0)
    {
        pthread_mutex_unlock(&g_StopLock);
        ReleaseStopHold(thread);
        errno = error;
        return kSuspendFailed;
    }
    state.stopCount = 1;
    pthread_mutex_unlock(&g_StopLock);
    return 0;
}

bool GetThreadContext(Handle thread, ThreadContext* context)
{
    if (!IsThread(thread) || context == nullptr)
    {
        errno = EINVAL;
        return false;
    }
    pthread_mutex_lock(&g_StopLock);
    const bool stopped = thread->thread.stopCount > 0 && thread->thread.stop != nullptr;
    if (stopped)
        std::memcpy(context->machineContext, &thread->thread.stop->context, sizeof(ucontext_t));
    pthread_mutex_unlock(&g_StopLock);
    if (!stopped)
        errno = EINVAL;
    return stopped;
}

bool ResumeThread(Handle thread)
{
    if (!IsThread(thread))
        return false;
    // A stopped thread first: it may hold the kernel lock until it runs again.
    pthread_mutex_lock(&g_StopLock);
    ThreadState& state = thread->thread;
    if (state.stopCount > 0)
    {
        const bool goOn = --state.stopCount == 0;
        if (goOn)
        {
            ThreadStopRequest* request = state.stop;
            request->state.store(ThreadStopRequest::kGoOn, std::memory_order_release);
            // The next stop waits until the handler has left.
            while (request->state.load(std::memory_order_acquire) != ThreadStopRequest::kRunning)
                PauseBriefly(20000);
        }
        pthread_mutex_unlock(&g_StopLock);
        if (goOn)
            ReleaseStopHold(thread);
        return true;
    }
    pthread_mutex_unlock(&g_StopLock);
    pthread_mutex_lock(&g_KernelLock);
    const bool wasSuspended = thread->thread.suspended;
    thread->thread.suspended = false;
    pthread_cond_broadcast(&thread->condition);
    pthread_mutex_unlock(&g_KernelLock);
    return wasSuspended;
}

bool GetExitCodeThread(Handle thread, std::uint32_t* exitCode)
{
    if (!IsThread(thread) || !exitCode)
        return false;
    pthread_mutex_lock(&g_KernelLock);
    const bool ended = thread->thread.ended;
    if (ended)
        *exitCode = thread->thread.exitCode;
    pthread_mutex_unlock(&g_KernelLock);
    return ended;
}

ThreadId GetThreadId(Handle thread)
{
    if (!IsThread(thread))
        return 0;
    pthread_mutex_lock(&g_KernelLock);
    while (!thread->thread.started)
        pthread_cond_wait(&thread->condition, &g_KernelLock);
    const ThreadId id = thread->thread.id;
    pthread_mutex_unlock(&g_KernelLock);
    return id;
}

ThreadId GetCurrentThreadId()
{
    if (t_CurrentThreadId == 0)
        t_CurrentThreadId = ThreadId(syscall(SYS_gettid));
    return t_CurrentThreadId;
}

Handle GetCurrentThread()
{
    return CurrentThreadRecord()->thread;
}

int NiceOffsetForPriority(int priority)
{
    switch (priority)
    {
    case kThreadPriorityLowest:
        return 10;
    case kThreadPriorityBelowNormal:
        return 5;
    case kThreadPriorityAboveNormal:
        return -5;
    case kThreadPriorityHighest:
        return -10;
    default:
        return 0;
    }
}

bool SetThreadPriority(Handle thread, int priority)
{
    if (!IsThread(thread) || !IsKnownLevel(priority))
        return false;
    const int nice = ClampNice(BaseNice() + NiceOffsetForPriority(priority));
    pthread_mutex_lock(&g_KernelLock);
    ThreadState& state = thread->thread;
    // While the lock is held and the thread has not ended, its task ID is its own.
    bool applied = false;
    if (!state.started)
    {
        state.requestedPriority = priority;
        state.priorityRequested = true;
        applied = true;
    }
    else if (!state.ended && setpriority(PRIO_PROCESS, id_t(state.id), nice) == 0)
    {
        state.priority = priority;
        applied = true;
    }
    pthread_mutex_unlock(&g_KernelLock);
    return applied;
}

int GetThreadPriority(Handle thread)
{
    if (!IsThread(thread))
        return kThreadPriorityErrorReturn;
    pthread_mutex_lock(&g_KernelLock);
    const int priority = thread->thread.priority;
    pthread_mutex_unlock(&g_KernelLock);
    return priority;
}

bool GetThreadNiceValue(ThreadId thread, int* nice)
{
    return thread != 0 && nice && ReadNice(thread, nice);
}

bool SetCurrentThreadName(const char* name)
{
    if (!name)
        return false;
    std::size_t length = std::strlen(name);
    if (length > kMaxThreadNameBytes)
    {
        length = kMaxThreadNameBytes;
        // Do not keep the first bytes of a UTF-8 sequence the cut splits.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    char buffer[kMaxThreadNameBytes + 1];
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    return pthread_setname_np(pthread_self(), buffer) == 0;
}

bool GetCurrentThreadName(char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return false;
    char name[kMaxThreadNameBytes + 1] = {};
    if (prctl(PR_GET_NAME, name, 0, 0, 0) != 0)
        return false;
    const std::size_t length = std::min(std::strlen(name), size - 1);
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    return true;
}

bool GetThreadTimes(ThreadId thread, std::uint64_t* kernelTime100ns, std::uint64_t* userTime100ns)
{
    if (thread == 0 || !kernelTime100ns || !userTime100ns)
        return false;
    if (thread == GetCurrentThreadId())
    {
        rusage usage;
        if (getrusage(RUSAGE_THREAD, &usage) != 0)
            return false;
        *kernelTime100ns =
            std::uint64_t(usage.ru_stime.tv_sec) * 10000000u + std::uint64_t(usage.ru_stime.tv_usec) * 10u;
        *userTime100ns =
            std::uint64_t(usage.ru_utime.tv_sec) * 10000000u + std::uint64_t(usage.ru_utime.tv_usec) * 10u;
        return true;
    }

    // Another thread of this process: fields 14 (user) and 15 (system) of its stat line,
    // in clock ticks. The name field may hold spaces and parentheses, so parsing starts
    // after the last ')'.
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%u/stat", unsigned(thread));
    FILE* file = std::fopen(path, "re");
    if (!file)
        return false;
    char line[1024];
    const std::size_t read = std::fread(line, 1, sizeof(line) - 1, file);
    std::fclose(file);
    line[read] = '\0';
    const char* cursor = std::strrchr(line, ')');
    if (!cursor)
        return false;
    ++cursor;
    unsigned long long user = 0, system = 0;
    // After ')' come field 3 (state) and fields 4 to 13, then 14 and 15.
    if (std::sscanf(cursor, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return false;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return false;
    const std::uint64_t unitsPerTick = 10000000u / std::uint64_t(ticksPerSecond);
    *kernelTime100ns = std::uint64_t(system) * unitsPerTick;
    *userTime100ns = std::uint64_t(user) * unitsPerTick;
    return true;
}
} // namespace win32
