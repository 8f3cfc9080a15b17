// Collections while threads the runtime knows wait outside managed code: an attached thread
// blocked in the platform layer's waits, and a callback thread (attached through
// ScriptingCallbackThreadScope) blocked between callbacks in code that does not know the
// runtime. Each collection started on the main thread must end; a thread left GC-unsafe in
// such a wait would hold it up for good.
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Platform/Win32/CriticalSection.h"
#include "Platform/Win32/KernelObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace monotest;

namespace
{
// hold() runs on the main thread before the thread starts; the thread makes managed objects,
// then block() waits until release(), which the main thread calls after its collections.
struct Case
{
    const char* name;
    bool attach; // attached with mono_thread_attach (else a callback thread)
    std::function<void()> hold;
    std::function<void()> block;
    std::function<void()> release;
};

void MakeGarbage()
{
    MonoDomain* domain = gMonoFunctions.mono_get_root_domain();
    for (int i = 0; i < 1000; ++i)
    {
        static const char kText[] = "a string the collector may take";
        gMonoFunctions.mono_string_new_len(domain, kText, sizeof(kText) - 1);
    }
}

TEST(CollectorThreadState, CollectionsEndWhileKnownThreadsBlockOutsideManagedCode)
{
    ASSERT_TRUE(StartRuntime());
    MonoDomain* root = gMonoFunctions.mono_get_root_domain();

    win32::Handle event = win32::CreateEvent(true, false);
    win32::CriticalSection section;
    win32::InitializeCriticalSectionAndSpinCount(&section, 0);
    std::mutex mutex;
    std::condition_variable condition;
    bool go = false;

    const Case cases[] = {
        {"attached thread in an event wait", true, [&] { win32::ResetEvent(event); },
         [&] { win32::WaitForSingleObject(event, win32::kInfinite); }, [&] { win32::SetEvent(event); }},
        {"attached thread in a contended critical section", true,
         [&] { win32::EnterCriticalSection(&section); },
         [&]
         {
             win32::EnterCriticalSection(&section);
             win32::LeaveCriticalSection(&section);
         },
         [&] { win32::LeaveCriticalSection(&section); }},
        {"callback thread between callbacks", false, [&] { go = false; },
         [&]
         {
             std::unique_lock<std::mutex> lock(mutex);
             condition.wait(lock, [&] { return go; });
         },
         [&]
         {
             std::lock_guard<std::mutex> lock(mutex);
             go = true;
             condition.notify_all();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.hold();
        std::atomic<bool> ready{false};
        std::thread thread(
            [&]
            {
                MonoThread* attached = nullptr;
                if (c.attach)
                {
                    attached = scripting_thread_attach(root);
                    MakeGarbage();
                }
                else
                {
                    ScriptingCallbackThreadScope callback(root);
                    MakeGarbage();
                }
                ready.store(true);
                c.block();
                if (attached != nullptr)
                    scripting_thread_detach(attached);
            });
        while (!ready.load())
            std::this_thread::yield();
        // The thread is in its wait, or about to be: either way the collections must end.
        for (int generation : {0, 1, 0})
            gMonoFunctions.mono_gc_collect(generation);
        c.release();
        thread.join();
    }
    win32::DeleteCriticalSection(&section);
    win32::CloseHandle(event);
}
} // namespace
