#include "Runtime/Mono/ScriptThreads.h"

#include "Platform/Win32/BlockingWait.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace
{
// The runtime's thread events and thread queries beyond the function table, looked up in the
// loaded runtime library.
typedef void* (*ProfilerCreateFunction)(void* profiler);
typedef void (*ThreadEventCallback)(void* profiler, uintptr_t threadId);
typedef void (*SetThreadEventFunction)(void* handle, ThreadEventCallback callback);
typedef mono_bool (*ThreadIsForeignFunction)(MonoThread* thread);
typedef char* (*ThreadNameFunction)(MonoThread* thread);
typedef int32_t (*ThreadManagedIdFunction)(MonoThread* thread);

ThreadIsForeignFunction gThreadIsForeign = nullptr;
ThreadNameFunction gThreadName = nullptr;
ThreadManagedIdFunction gThreadManagedId = nullptr;
bool gFollowing = false;

// A strong gc handle to each running thread's Thread object, by native thread. Handles are
// made and freed under the lock; the wait takes handles of its own for what it reads.
std::mutex gThreadsMutex;
std::unordered_map<uintptr_t, uint32_t>& Threads()
{
    static std::unordered_map<uintptr_t, uint32_t>* threads = new std::unordered_map<uintptr_t, uint32_t>();
    return *threads;
}

// The threads of the process when following starts: the runtime's own (its finalizer among
// them, which it never waits for), whose start may be reported after that. By kernel thread
// ID; one that ends is dropped, so that its ID, given to a later thread, counts for that one.
std::unordered_set<pid_t>& ThreadsBeforeScripts()
{
    static std::unordered_set<pid_t>* threads = new std::unordered_set<pid_t>();
    return *threads;
}

void RecordThreadsBeforeScripts()
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gThreadsMutex);
    while (dirent* entry = readdir(tasks))
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
            ThreadsBeforeScripts().insert(pid_t(std::strtol(entry->d_name, nullptr, 10)));
    closedir(tasks);
}

// On the new thread, once the runtime knows it: only threads the runtime started for the game
// are followed (a thread the engine attached is foreign).
void ThreadStarted(void*, uintptr_t threadId)
{
    {
        std::lock_guard<std::mutex> lock(gThreadsMutex);
        if (ThreadsBeforeScripts().count(gettid()) != 0)
            return;
    }
    MonoThread* thread = gMonoFunctions.mono_thread_current();
    if (thread == nullptr || gThreadIsForeign(thread))
        return;
    const uint32_t handle = gMonoFunctions.mono_gchandle_new(reinterpret_cast<MonoObject*>(thread), 0);
    std::lock_guard<std::mutex> lock(gThreadsMutex);
    uint32_t& slot = Threads()[threadId];
    if (slot != 0)
        gMonoFunctions.mono_gchandle_free(slot);
    slot = handle;
}

void ThreadStopped(void*, uintptr_t threadId)
{
    std::lock_guard<std::mutex> lock(gThreadsMutex);
    ThreadsBeforeScripts().erase(gettid());
    auto found = Threads().find(threadId);
    if (found == Threads().end())
        return;
    gMonoFunctions.mono_gchandle_free(found->second);
    Threads().erase(found);
}

// System.Threading.ThreadState's bits.
constexpr int32_t kThreadStateBackground = 4;
constexpr int32_t kThreadStateUnstarted = 8;
constexpr int32_t kThreadStateStopped = 16;
constexpr int32_t kThreadStateAborted = 256;

MonoMethod* ThreadStateGetter()
{
    static MonoMethod* getter = nullptr;
    if (getter != nullptr)
        return getter;
    MonoClass* threadClass =
        gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_get_corlib(), "System.Threading", "Thread");
    MonoProperty* property =
        threadClass != nullptr ? gMonoFunctions.mono_class_get_property_from_name(threadClass, "ThreadState")
                               : nullptr;
    getter = property != nullptr ? gMonoFunctions.mono_property_get_get_method(property) : nullptr;
    return getter;
}

// The foreground threads still running; a thread whose state cannot be read counts as
// running (the runtime's clean-up would wait for it).
std::vector<ScriptThreadDescription> RunningForegroundThreads()
{
    std::vector<uint32_t> handles;
    {
        std::lock_guard<std::mutex> lock(gThreadsMutex);
        for (const auto& entry : Threads())
            if (MonoObject* thread = gMonoFunctions.mono_gchandle_get_target(entry.second))
                handles.push_back(gMonoFunctions.mono_gchandle_new(thread, 0));
    }
    std::vector<ScriptThreadDescription> running;
    MonoMethod* getter = ThreadStateGetter();
    for (uint32_t handle : handles)
    {
        MonoObject* thread = gMonoFunctions.mono_gchandle_get_target(handle);
        int32_t state = 0;
        if (getter != nullptr && thread != nullptr)
        {
            MonoException* exception = nullptr;
            MonoObject* boxed = gMonoFunctions.mono_runtime_invoke(getter, thread, nullptr, &exception);
            if (exception == nullptr && boxed != nullptr)
                state = *static_cast<int32_t*>(gMonoFunctions.mono_object_unbox(boxed));
        }
        const int32_t ended =
            kThreadStateBackground | kThreadStateUnstarted | kThreadStateStopped | kThreadStateAborted;
        if (thread != nullptr && (state & ended) == 0)
        {
            ScriptThreadDescription description;
            MonoThread* managed = reinterpret_cast<MonoThread*>(thread);
            if (char* name = gThreadName(managed))
            {
                description.name = name;
                gMonoFunctions.g_free(name);
            }
            description.managedId = gThreadManagedId(managed);
            running.push_back(description);
        }
        gMonoFunctions.mono_gchandle_free(handle);
    }
    std::sort(running.begin(), running.end(),
              [](const ScriptThreadDescription& a, const ScriptThreadDescription& b)
              { return a.managedId < b.managedId; });
    return running;
}
} // namespace

bool StartFollowingScriptThreads()
{
    if (gFollowing)
        return true;
    void* module = gMonoFunctions.module;
    auto create = reinterpret_cast<ProfilerCreateFunction>(dlsym(module, "mono_profiler_create"));
    auto setStarted =
        reinterpret_cast<SetThreadEventFunction>(dlsym(module, "mono_profiler_set_thread_started_callback"));
    auto setStopped =
        reinterpret_cast<SetThreadEventFunction>(dlsym(module, "mono_profiler_set_thread_stopped_callback"));
    gThreadIsForeign = reinterpret_cast<ThreadIsForeignFunction>(dlsym(module, "mono_thread_is_foreign"));
    gThreadName = reinterpret_cast<ThreadNameFunction>(dlsym(module, "mono_thread_get_name_utf8"));
    gThreadManagedId = reinterpret_cast<ThreadManagedIdFunction>(dlsym(module, "mono_thread_get_managed_id"));
    if (create == nullptr || setStarted == nullptr || setStopped == nullptr || gThreadIsForeign == nullptr ||
        gThreadName == nullptr || gThreadManagedId == nullptr)
        return false;
    void* handle = create(nullptr);
    if (handle == nullptr)
        return false;
    RecordThreadsBeforeScripts();
    setStarted(handle, &ThreadStarted);
    setStopped(handle, &ThreadStopped);
    gFollowing = true;
    return true;
}

std::vector<ScriptThreadDescription>
WaitForForegroundScriptThreads(std::chrono::steady_clock::time_point deadline)
{
    if (!gFollowing)
        return {};
    for (;;)
    {
        std::vector<ScriptThreadDescription> running = RunningForegroundThreads();
        const auto now = std::chrono::steady_clock::now();
        if (running.empty() || now >= deadline)
            return running;
        // A thread that ends meanwhile may need a collection to finish: the main thread waits
        // as a blocking wait, which the collector does not wait for.
        win32::BlockingWaitScope blocking;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)));
    }
}

std::string DescribeScriptThreadsLeft(const std::vector<ScriptThreadDescription>& threads)
{
    constexpr size_t kNamed = 16;
    std::string line = std::to_string(threads.size()) +
                       (threads.size() == 1 ? " script thread is" : " script threads are") +
                       " still running " + std::to_string(kScriptThreadsQuitWait.count()) +
                       " ms after OnApplicationQuit; the player ends without waiting for ";
    line += threads.size() == 1 ? "it:" : "them:";
    for (size_t i = 0; i < threads.size() && i < kNamed; ++i)
    {
        line += i == 0 ? " " : ", ";
        line += threads[i].name.empty() ? std::string("(unnamed)") : "\"" + threads[i].name + "\"";
        line += " (managed id " + std::to_string(threads[i].managedId) + ")";
    }
    if (threads.size() > kNamed)
        line += " and " + std::to_string(threads.size() - kNamed) + " more";
    return line;
}
