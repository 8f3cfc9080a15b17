/*
 * Exercises cancellation sources and the tokens they hand out: callbacks are registered through
 * tokens, the source is cancelled, and the tests check who is called, how often, in what order and
 * on which thread. The cases also cover tokens without a source, tokens dropped before the
 * cancellation, and sources linked to two others. Delayed cancellation runs through the dispatch
 * queue, which the last test pumps itself, so nothing there happens until ProcessDispatchQueue is
 * called.
 */
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/kernel/Tests/TaskTestsSupport.h"
#include "Plugin/kernel/Threading/CancellationTokenSource.h"

using nbprv::CancellationToken;
using nbprv::CancellationTokenSource;

namespace
{
TEST(KernelCancellationTest, CancelCallsEveryCallbackOnceInTokenOrderOnTheCancellingThread)
{
    CancellationTokenSource source;
    CancellationToken first = source.GetToken();
    CancellationToken second = source.GetToken();
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
    auto record = [&](const char* name)
    {
        return [&calls, &threads, name]
        {
            calls.push_back(name);
            threads.push_back(std::this_thread::get_id());
        };
    };
    // The registrations are interleaved across the two tokens, yet a1, a2, b1 is expected:
    // callbacks are grouped by token in the order the tokens were obtained, and by registration
    // order within one token.
    first.Register(record("a1"));
    second.Register(record("b1"));
    first.Register(record("a2"));
    first.Register(std::function<void()>()); // ignored
    EXPECT_FALSE(first.IsCancellationRequested());
    EXPECT_FALSE(source.IsCancellationRequested());

    std::thread canceller([&source] { source.Cancel(); });
    canceller.join();
    // A repeated Cancel must add nothing; if it called again, the list below would hold more than
    // three names.
    source.Cancel();
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "a2", "b1"}));
    // This thread is still running, so its id cannot have been reused by the joined canceller and
    // the comparison is reliable.
    for (const std::thread::id& thread : threads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_TRUE(first.IsCancellationRequested());
    EXPECT_TRUE(second.IsCancellationRequested());
    EXPECT_TRUE(source.IsCancellationRequested());

    // Registering after the cancellation calls at once, here.
    bool late = false;
    second.Register([&late] { late = true; });
    EXPECT_TRUE(late);
}

TEST(KernelCancellationTest, TheEmptyTokenCountsAsCancelledAndIgnoresCallbacks)
{
    const CancellationToken tokens[] = {CancellationToken(), CancellationToken::Empty()};
    for (const CancellationToken& token : tokens)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&token - tokens));
        EXPECT_TRUE(token.IsEmpty());
        EXPECT_TRUE(token.IsCancellationRequested());
        bool called = false;
        token.Register([&called] { called = true; });
        EXPECT_FALSE(called);
    }
}

TEST(KernelCancellationTest, ATokenThatIsGoneTakesItsCallbacksWithIt)
{
    CancellationTokenSource source;
    int calls = 0;
    {
        CancellationToken dropped = source.GetToken();
        // The unequal amounts tell the callbacks apart in one sum: 1 means only the kept one ran,
        // 101 would mean both did.
        dropped.Register([&calls] { calls += 100; });
    }
    CancellationToken kept = source.GetToken();
    kept.Register([&calls] { calls += 1; });
    source.Cancel();
    EXPECT_EQ(calls, 1);
}

TEST(KernelCancellationTest, ALinkedSourceFollowsEitherToken)
{
    struct Case
    {
        const char* name;
        int cancelBefore; // 0 none, 1 or 2: that token's source is cancelled before linking
        int cancelAfter;  // 0 none, 1 or 2: cancelled after linking
        bool linkedCancelled;
    };
    const Case cases[] = {
        {"nothing cancelled", 0, 0, false},
        {"first cancelled later", 0, 1, true},
        {"second cancelled later", 0, 2, true},
        {"second already cancelled", 2, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CancellationTokenSource one, two;
        // Slot 0 is a null placeholder so that the case numbers 1 and 2 index directly; both uses
        // below must therefore skip 0.
        CancellationTokenSource* sources[] = {nullptr, &one, &two};
        if (c.cancelBefore != 0)
            sources[c.cancelBefore]->Cancel();
        CancellationTokenSource linked =
            CancellationTokenSource::CreateLinkedTokenSource(one.GetToken(), two.GetToken());
        CancellationToken linkedToken = linked.GetToken();
        if (c.cancelAfter != 0)
            sources[c.cancelAfter]->Cancel();
        EXPECT_EQ(linked.IsCancellationRequested(), c.linkedCancelled);
        EXPECT_EQ(linkedToken.IsCancellationRequested(), c.linkedCancelled);
    }
}

TEST(KernelCancellationTest, CancelAfterCancelsFromTheDispatchQueueAndKeepsTheSourceAlive)
{
    // Running the queue once up front keeps entries queued earlier from mixing with the one under
    // test.
    nbprv::Internal::ResumeDispatchQueue();
    nbprv::Internal::ProcessDispatchQueue();
    CancellationToken token;
    bool called = false;
    {
        CancellationTokenSource source;
        token = source.GetToken();
        token.Register([&called] { called = true; });
        // Even without a delay the cancellation is only queued, so the token still reads as not
        // cancelled when the call returns.
        source.CancelAfter(-20); // a negative delay counts as none
        EXPECT_FALSE(token.IsCancellationRequested());
    }
    // The source variable is out of scope by now; the queued cancellation must still reach the
    // token that outlived it.
    nbprv::Internal::ProcessDispatchQueue();
    EXPECT_TRUE(token.IsCancellationRequested());
    EXPECT_TRUE(called);

    CancellationTokenSource delayed;
    delayed.CancelAfter(20);
    nbprv::Internal::ProcessDispatchQueue();
    // The predicate pumps the queue on every poll, because the delayed cancellation takes effect
    // only from there; waiting without pumping would time out.
    EXPECT_TRUE(nbtest::WaitUntil(
        [&delayed]
        {
            nbprv::Internal::ProcessDispatchQueue();
            return delayed.IsCancellationRequested();
        }));
}
} // namespace
