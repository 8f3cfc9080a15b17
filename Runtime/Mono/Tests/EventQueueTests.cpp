/*
 * Drives the event queue through its public calls and checks what its handlers receive. Events are
 * sent into a ring buffer and stay there until DispatchEvents hands each one to the chain of
 * handlers for its type, newest first, then to that type's final handler. Most tests let handlers
 * append to a shared journal and compare it with the expected order; others check ring positions,
 * log output, threads and the process-wide queue. Handlers are stack objects declared before their
 * queue, because the queue keeps raw pointers to them and unlinks them in its destructor.
 */
#include "Runtime/Mono/EventQueue.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace monotest;

namespace
{
constexpr PluginInterfaceGUID kTypeA = {1, 2, 3, 4};
constexpr PluginInterfaceGUID kTypeB = {5, 6, 7, 8};

// Appends "<name>:<first payload byte>" to a shared journal for each event.
class JournalHandler : public EventQueueHandler
{
public:
    JournalHandler(std::vector<std::string>& journal, const char* name, PluginInterfaceGUID type,
                   EventQueueHandler* finalHandler = nullptr)
        : m_Journal(journal), m_Name(name), m_Type(type), m_Final(finalHandler)
    {
    }
    void HandleEvent(const PluginInterfaceGUID* type, void* payload) override
    {
        EXPECT_EQ(*type, m_Type);
        // Only the first payload byte is read, so an event for this handler needs at least one
        // byte. "a..............." sent to H is recorded as "H:a".
        m_Journal.push_back(m_Name + ":" + std::string(1, *static_cast<const char*>(payload)));
    }
    void GetEventType(PluginInterfaceGUID* type) override { *type = m_Type; }
    EventQueueHandler* GetFinalHandler() override { return m_Final; }

private:
    // Held by reference so that several handlers write into one sequence; the journal must outlive
    // them.
    std::vector<std::string>& m_Journal;
    std::string m_Name;
    PluginInterfaceGUID m_Type;
    // Not owned. Null means the handler brings no final handler of its own.
    EventQueueHandler* m_Final;
};

// The size leaves out the string's implicit terminator, so a test that wants a zero byte in the
// payload must put it into the string. Callers pass temporaries that are gone by the dispatch, so
// the bytes have to be in the ring once this returns.
void Send(EventQueue& queue, PluginInterfaceGUID type, const std::string& payload)
{
    queue.SendEvent({type, payload.data(), static_cast<uint32_t>(payload.size())});
}

// The payload is the pointer value itself, not the object it points to, so the handler must still
// be alive when the event is dispatched.
void SendPointer(EventQueue& queue, PluginInterfaceGUID type, EventQueueHandler* handler)
{
    queue.SendEvent({type, &handler, sizeof(handler)});
}
} // namespace

TEST(EventQueue, HandlersRunMostRecentFirstThenTheFinalHandlerForEveryEventInSendingOrder)
{
    std::vector<std::string> journal;
    JournalHandler last(journal, "F", kTypeA);
    JournalHandler h1(journal, "H1", kTypeA, &last);
    JournalHandler h2(journal, "H2", kTypeA);
    JournalHandler other(journal, "B", kTypeB);
    EventQueue queue(4096);
    queue.AddHandler(&h1);
    queue.AddHandler(&h2);
    queue.AddHandler(&other);
    Send(queue, kTypeA, "a");
    Send(queue, kTypeB, "x");
    Send(queue, kTypeA, "b");
    Send(queue, {9, 9, 9, 9}, "?"); // no handler: consumed and dropped
    EXPECT_TRUE(journal.empty()) << "nothing is delivered before the dispatch";
    queue.DispatchEvents();
    // H2 was added last and runs first. F came in through H1 and still runs after the whole chain,
    // although H2 names no final handler. The "x" event stays between the two kTypeA events.
    EXPECT_EQ(journal, (std::vector<std::string>{"H2:a", "H1:a", "F:a", "B:x", "H2:b", "H1:b", "F:b"}));
    // Equal positions show that the event without a handler gave its bytes back to the ring too.
    EXPECT_EQ(queue.GetRing().GetReadPosition(), queue.GetRing().GetCommitPosition());
}

TEST(EventQueue, AddingRemovingAndReplacingTheFinalHandlerEditOnlyTheChain)
{
    std::vector<std::string> journal;
    JournalHandler f1(journal, "F1", kTypeA);
    JournalHandler f2(journal, "F2", kTypeA);
    JournalHandler h1(journal, "H1", kTypeA, &f1);
    JournalHandler h2(journal, "H2", kTypeA);
    JournalHandler stray(journal, "S", kTypeA);
    JournalHandler unknownType(journal, "U", {42, 0, 0, 0});
    EventQueue queue(4096);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> expected;
    };
    // The cases share one queue and each starts from the chain the one before left, so their order
    // matters: "H2 removed" expects F2 only because "final replaced" ran first.
    const Case cases[] = {
        {"H1 then H2", [&] { queue.AddHandler(&h1), queue.AddHandler(&h2); }, {"H2:a", "H1:a", "F1:a"}},
        // Adding a chained handler again must not link it twice (the chain would loop).
        {"H1 added again", [&] { queue.AddHandler(&h1); }, {"H2:a", "H1:a", "F1:a"}},
        {"final replaced", [&] { queue.SetFinalHandler(&f2); }, {"H2:a", "H1:a", "F2:a"}},
        {"H2 removed", [&] { queue.RemoveHandler(&h2); }, {"H1:a", "F2:a"}},
        {"all removed; final stays", [&] { queue.RemoveHandler(&h1); }, {"F2:a"}},
    };
    for (const Case& test : cases)
    {
        journal.clear();
        test.change();
        Send(queue, kTypeA, "a");
        queue.DispatchEvents();
        EXPECT_EQ(journal, test.expected) << test.what;
    }
    EXPECT_EQ(h2.m_Next, nullptr);

    // A handler never added, for a type with an entry: only its link is cleared.
    stray.m_Next = &h1;
    // The last case left F2 as the final handler, so kTypeA still has an entry here although its
    // chain is empty.
    queue.RemoveHandler(&stray);
    EXPECT_EQ(stray.m_Next, nullptr);
    // For a type without an entry the handler is left alone.
    unknownType.m_Next = &h1;
    queue.RemoveHandler(&unknownType);
    EXPECT_EQ(unknownType.m_Next, &h1);
}

TEST(EventQueue, TheBuiltInEventsAddAndRemoveHandlersAndPrintLogLines)
{
    std::vector<std::string> journal;
    JournalHandler handler(journal, "H", kTypeA);
    EventQueue queue(4096);

    SendPointer(queue, kEventQueueAddHandlerType, &handler);
    Send(queue, kTypeA, "1"); // delivered in the same pass: the handler is chained by then
    queue.DispatchEvents();
    EXPECT_EQ(journal, (std::vector<std::string>{"H:1"}));

    // The removal is an event like any other and takes effect in its turn, before "2" is reached.
    // The journal is not cleared, so it must still hold just "H:1".
    SendPointer(queue, kEventQueueRemoveHandlerType, &handler);
    Send(queue, kTypeA, "2");
    queue.DispatchEvents();
    EXPECT_EQ(journal, (std::vector<std::string>{"H:1"}));

    struct LogCase
    {
        std::string payload;
        std::string line;
    };
    // std::string("abc", 4) includes the literal's zero byte: four bytes are sent, but the printed
    // line stops before the zero. An empty payload prints a bare newline.
    const LogCase logs[] = {
        {std::string("abc", 4), "abc\n"},
        // Without its zero byte the text ends with the payload.
        {std::string("xyz"), "xyz\n"},
        {std::string(), "\n"},
    };
    for (const LogCase& log : logs)
    {
        // Capturing starts before the dispatch, which is when the line is printed. Google Test
        // allows one stdout capture at a time, so each pass must fetch its output before the next
        // begins.
        testing::internal::CaptureStdout();
        Send(queue, kEventQueueLogType, log.payload);
        queue.DispatchEvents();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), log.line) << log.payload;
    }
}

TEST(EventQueue, BadEventsAreRefusedWithALoggedError)
{
    std::vector<std::string> journal;
    JournalHandler handler(journal, "H", kTypeA);
    EventQueue queue(8192);
    queue.AddHandler(&handler);
    // The log is shared with other tests, and the exact counts below need it empty.
    LoggedEntries().clear();

    const std::string largest(EventQueue::kMaxPayloadSize, 'L');
    const std::string oversized(EventQueue::kMaxPayloadSize + 1, 'O');
    Send(queue, kTypeA, oversized);
    queue.SendEvent({kTypeA, nullptr, 4});
    // One refusal is for the oversized payload, the other for a null pointer with a size of 4.
    // Both are logged before any dispatch, so the sending call itself refuses them.
    EXPECT_EQ(CountLogged("bytes is refused"), 2);
    // A handler address shorter than a pointer is not read.
    const uint32_t shortAddress = 0x1234;
    queue.SendEvent({kEventQueueAddHandlerType, &shortAddress, sizeof(shortAddress)});
    Send(queue, kTypeA, largest);
    queue.DispatchEvents();
    EXPECT_EQ(CountLogged("carries no handler address"), 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"H:L"})) << "the largest payload still goes through";
}

TEST(EventQueue, AMessageWhoseLengthWordEndsTheRingContinuesAtItsStart)
{
    // HandleEvent is given no length, so the recorder asks the queue for the size of the payload
    // being delivered. Its queue pointer must therefore be set before the first dispatch.
    struct Recorder : EventQueueHandler
    {
        std::string seen;
        EventQueue* queue = nullptr;
        void HandleEvent(const PluginInterfaceGUID*, void* payload) override
        {
            seen.assign(static_cast<const char*>(payload), queue->GetDeliveredPayloadSize());
        }
        void GetEventType(PluginInterfaceGUID* type) override { *type = kTypeA; }
    } recorder;
    EventQueue queue(64);
    recorder.queue = &queue;
    queue.AddHandler(&recorder);
    // 24 + 36 bytes bring the positions to 60: the next length word fills the last 4 bytes.
    Send(queue, kTypeA, std::string(4, 'p'));
    Send(queue, kTypeA, std::string(16, 'q'));
    queue.DispatchEvents();
    // Each message takes a 4-byte length, a 16-byte type and its payload: 4 + 16 + 4 = 24, then 4
    // + 16 + 16 = 36. The test stops on any other position, since the next length word would then
    // not end exactly at byte 64.
    ASSERT_EQ(queue.GetRing().GetReadPosition(), 60u);
    Send(queue, kTypeA, "wrapped!");
    EXPECT_EQ(queue.GetRing().GetCommitPosition(), 24u) << "16-byte type and 8 bytes at the start";
    queue.DispatchEvents();
    EXPECT_EQ(recorder.seen, "wrapped!");
    queue.RemoveHandler(&recorder);
}

TEST(EventQueue, AFullRingMakesTheMainThreadDeliverFirstAndOtherSendersWait)
{
    std::vector<std::string> journal;
    JournalHandler handler(journal, "H", kTypeA);
    EventQueue queue(128); // three 36-byte messages fill it
    queue.AddHandler(&handler);
    for (char c : std::string("abcde"))
        Send(queue, kTypeA, std::string(1, c) + "..............."); // 16 bytes
    // Three messages use 108 of 128 bytes, and the 20 left cannot hold a fourth. Sending "d"
    // therefore delivers a, b and c first; d and e then fit and wait for the dispatch below.
    EXPECT_EQ(journal.size(), 3u) << "the fourth send delivered the first three";
    queue.DispatchEvents();
    EXPECT_EQ(journal, (std::vector<std::string>{"H:a", "H:b", "H:c", "H:d", "H:e"}));

    // Another thread blocks on the full ring until the owner delivers.
    journal.clear();
    for (char c : std::string("fgh"))
        Send(queue, kTypeA, std::string(1, c) + "...............");
    std::atomic<bool> sent{false};
    std::thread sender(
        [&]
        {
            Send(queue, kTypeA, "i...............");
            sent = true;
        });
    // Gives the sender time to reach the full ring. A slow start cannot fail the check below,
    // because nothing frees space before the dispatch.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(sent) << "the ring is full until the next delivery";
    queue.DispatchEvents();
    // The dispatch above has to come first: without the space it frees, the sender would never
    // finish and this join would hang.
    sender.join();
    EXPECT_TRUE(sent);
    // "i" may have been written after the previous pass ended, so a second pass collects it. After
    // the join it is certain to be in the ring.
    queue.DispatchEvents();
    EXPECT_EQ(journal, (std::vector<std::string>{"H:f", "H:g", "H:h", "H:i"}));
}

TEST(EventQueue, SendersOnManyThreadsLoseNothingAndKeepTheirOwnOrder)
{
    // Needs no lock: handlers run inside DispatchEvents, which only the test's own thread calls
    // here.
    struct Counter : EventQueueHandler
    {
        std::vector<std::vector<int>> perThread = std::vector<std::vector<int>>(4);
        void HandleEvent(const PluginInterfaceGUID*, void* payload) override
        {
            int values[2];
            std::memcpy(values, payload, sizeof(values));
            perThread[values[0]].push_back(values[1]);
        }
        void GetEventType(PluginInterfaceGUID* type) override { *type = kTypeB; }
    } counter;
    // A message takes 4 + 16 + 8 = 28 bytes, so about 36 fit at once, against 8000 sent in total.
    EventQueue queue(1024); // small: senders keep meeting a full ring
    queue.AddHandler(&counter);
    const int kPerThread = 2000;
    std::atomic<int> done{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                {
                    const int values[2] = {t, i};
                    queue.SendEvent({kTypeB, values, sizeof(values)});
                }
                ++done;
            });
    // Dispatching must go on until every sender has finished. Joining first would deadlock, with
    // the senders waiting for space that only this thread can free.
    while (done < 4)
        queue.DispatchEvents();
    for (std::thread& sender : senders)
        sender.join();
    // Picks up events sent after the loop's last pass had gone by but before the final sender
    // raised the count.
    queue.DispatchEvents();
    for (int t = 0; t < 4; ++t)
    {
        ASSERT_EQ(counter.perThread[t].size(), size_t(kPerThread)) << t;
        // Value i at index i proves the order within one thread; how the threads interleave is
        // left open.
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(counter.perThread[t][i], i) << t;
    }
}

TEST(EventQueue, TheDestructorUnchainsHandlersWithoutDestroyingThem)
{
    std::vector<std::string> journal;
    JournalHandler h1(journal, "H1", kTypeA);
    JournalHandler h2(journal, "H2", kTypeA);
    {
        // The inner scope ends the queue while both handlers are still alive, so their links can
        // be read afterwards.
        EventQueue queue(4096);
        queue.AddHandler(&h1);
        queue.AddHandler(&h2);
        EXPECT_EQ(h2.m_Next, &h1);
    }
    EXPECT_EQ(h2.m_Next, nullptr);
    EXPECT_EQ(h1.m_Next, nullptr);
}

TEST(EventQueue, TheGlobalQueueLivesBetweenCreationAndDestruction)
{
    // Requires that no earlier test left a global queue behind; for the same reason this test
    // destroys its own.
    ASSERT_EQ(GetGlobalEventQueue(), nullptr);
    CreateGlobalEventQueue();
    EventQueue* queue = GetGlobalEventQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetRing().GetSize(), 0x400000u);
    EXPECT_EQ(queue->m_AllocatedWithLabel, MemLabelId(kMemManager));
    CreateGlobalEventQueue();
    // A second creation keeps the existing queue, so pointers already handed out stay valid.
    EXPECT_EQ(GetGlobalEventQueue(), queue) << "one queue per process";
    DestroyGlobalEventQueue();
    EXPECT_EQ(GetGlobalEventQueue(), nullptr);
}

namespace
{
// Adds nothing to the fixture; TEST_F takes the class name as the suite name, so these tests get a
// suite of their own.
class EventQueueBindingTest : public ScriptingFixture
{
};
} // namespace

TEST_F(EventQueueBindingTest, ScriptsReadTheQueuesAddressThroughTheBinding)
{
    RegisterEventQueueScriptBindings();
    auto address = []
    {
        ScriptingInvocation probe("Assembly-CSharp.dll", "", "EventQueueProbe", "Address");
        // The result is a boxed 64-bit integer, read through its unboxed address. A missing result
        // becomes -1, which keeps a failed call distinct from 0, the answer when there is no
        // queue.
        MonoObject* result = probe.Invoke();
        return result != nullptr ? *static_cast<int64_t*>(gMonoFunctions.mono_object_unbox(result))
                                 : int64_t(-1);
    };
    EXPECT_EQ(address(), 0) << "no queue yet";
    CreateGlobalEventQueue();
    EXPECT_EQ(address(), reinterpret_cast<int64_t>(GetGlobalEventQueue()));
    DestroyGlobalEventQueue();
    EXPECT_EQ(address(), 0);
}
