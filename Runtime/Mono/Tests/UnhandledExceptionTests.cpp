#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace monotest;

namespace
{
class UnhandledExceptionTest : public ScriptingFixture
{
protected:
    // Runs the script's static method on this thread; its work runs on the runtime's threads.
    void Run(const char* name)
    {
        ScriptingMethodMono method =
            scripting_class_get_method_from_name(ScriptClass("ExceptionsNothingCatches"), name, -1);
        ASSERT_FALSE(method.IsEmpty()) << name;
        ScriptingInvocation invocation(method);
        MonoObject* exception = nullptr;
        ASSERT_NE(invocation.Invoke(&exception), nullptr) << name;
        ASSERT_EQ(exception, nullptr) << name;
    }
};
} // namespace

// An exception that nothing caught on a thread the runtime made (a script's own thread, the
// finalizer, a thread-pool worker running a work item or a timer callback) ends that thread's work, not the
// process (the runtime's legacy policy), and is logged as a script's exception, on that thread. One caught
// where it is thrown is not logged.
TEST_F(UnhandledExceptionTest, AnExceptionNothingCatchesOnTheRuntimesThreadsIsLoggedAndThePlayerPlaysOn)
{
    const struct
    {
        const char* method;
        const char* message; // null: nothing is logged
        bool every;          // one entry for each of 64 objects (some may outlive the collection)
    } cases[] = {
        {"ThrowOnOwnThread", "InvalidOperationException: thrown on a script's own thread", false},
        {"CatchOnOwnThread", nullptr, false},
        {"ThrowInFinalizers", "InvalidOperationException: thrown by a finalizer", true},
        // The thread pool runs these after the call returns: the entry is waited for.
        {"ThrowInWorkItem", "InvalidOperationException: thrown by a thread-pool work item", false},
        {"ThrowInTimer", "InvalidOperationException: thrown by a timer callback", false},
    };
    // Earlier tests of the process may have left garbage whose finalizers log (an engine object
    // of a class whose internal calls they did not register): finalized before anything counts.
    Run("FinalizeEarlierGarbage");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.method);
        LoggedEntries().clear();
        logcapture::ScopedCapture log;
        Run(c.method);
        // Work the call left to the thread pool: its entry comes a little later.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (c.message != nullptr && log.Empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::vector<LoggedEntry> entries = log.Entries();
        if (c.message == nullptr)
        {
            EXPECT_TRUE(entries.empty()) << entries.front().message;
            continue;
        }
        ASSERT_FALSE(entries.empty());
        if (!c.every)
            EXPECT_EQ(entries.size(), 1u);
        for (const LoggedEntry& entry : entries)
        {
            EXPECT_EQ(entry.message, c.message);
            EXPECT_EQ(entry.type, LogType_Exception);
            EXPECT_FALSE(Thread::EqualsCurrentThreadID(entry.thread));
        }
    }
    // The runtime plays on: an ordinary call still runs.
    Run("CatchOnOwnThread");
}
