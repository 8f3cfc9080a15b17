// Coroutines and delayed invocation over the started runtime: when each yield value resumes
// its coroutine in a frame run in the player loop's order, waiting for other coroutines,
// stopping, Invoke and its repeat-rate check, the refusals of bad input, and who frees a
// coroutine that the script holds (the engine or the collector's finaliser, racing).

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptComponentBridge.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/Loading/AsyncOperation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace monotest;
using Zelva::GameObject;

namespace
{
double g_Now = 0.0;
double FakeClock()
{
    return g_Now;
}

const double kFrameSeconds = 0.125;

class CoroutineTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        EnsureScriptClasses();
        gotest::EnsureGameObjectClasses();
        g_Now = 10.0;
        TimeManager::SetRealtimeSource(&FakeClock);
        m_Time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Time->SetMaximumDeltaTime(100.0f);
        m_Time->ResetTime(true);
        m_Calls = static_cast<DelayedCallManager*>(
            DelayedCallManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(m_Calls);
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time);
        StoreManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
        // Two frames bring the frame clock onto the fake clock.
        g_Now += kFrameSeconds;
        m_Time->Update();
        g_Now += kFrameSeconds;
        m_Time->Update();

        m_Script = CreateMonoScriptForClass(ScriptClass("CoroutineProbe"));
        m_GameObject = gotest::NewSceneObject("Runner");
        std::string error;
        m_Behaviour = dynamic_zelva_object_cast<MonoBehaviour>(
            AddComponent(*m_GameObject, 114, ScriptClass("CoroutineProbe"), &error));
        ASSERT_NE(m_Behaviour, nullptr) << error;
        m_GameObject->Activate();
        ASSERT_TRUE(m_GameObject->IsActive());
        ASSERT_NE(m_Behaviour->GetInstance(), nullptr);
        m_LiveBefore = Coroutine::GetLiveCount();
        Take();
        LoggedEntries().clear();
    }

    void TearDown() override
    {
        if (m_Behaviour != nullptr)
        {
            Call("Forget");
            m_Behaviour->StopAllCoroutines();
        }
        m_Calls->ClearAll();
        if (m_GameObject != nullptr)
            gotest::DestroyWithComponents(m_GameObject);
        if (m_Script != nullptr)
            Object::DestroySingleObject(m_Script);
        StoreManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Calls);
        Object::DestroySingleObject(m_Time);
        TimeManager::SetRealtimeSource(nullptr);
    }

    // Invokes a method of the probe with string, float or int arguments.
    MonoObject* Call(const char* method, const std::function<void(ScriptingArguments&)>& add = {})
    {
        ScriptingInvocation invocation(m_Behaviour->GetInstance(), method);
        EXPECT_FALSE(invocation.method.IsEmpty()) << method;
        if (add)
            add(invocation.arguments);
        MonoObject* exception = nullptr;
        MonoObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    bool CallBool(const char* method, const std::function<void(ScriptingArguments&)>& add = {})
    {
        MonoObject* result = Call(method, add);
        return result != nullptr &&
               *static_cast<const uint8_t*>(gMonoFunctions.mono_object_unbox(result)) != 0;
    }
    std::string CallString(const char* method, const std::function<void(ScriptingArguments&)>& add = {})
    {
        return scripting_cpp_string_for(reinterpret_cast<MonoString*>(Call(method, add)));
    }
    bool Begin(const char* routine)
    {
        return CallBool("Begin", [&](ScriptingArguments& a) { a.AddString(routine); });
    }

    static void Mark(const std::string& line)
    {
        ScriptingInvocation invocation("Assembly-CSharp.dll", "", "CoroutineJournal", "Add");
        invocation.arguments.AddString(line);
        invocation.Invoke();
    }
    static std::string Take()
    {
        ScriptingInvocation invocation("Assembly-CSharp.dll", "", "CoroutineJournal", "Take");
        return scripting_cpp_string_for(reinterpret_cast<MonoString*>(invocation.Invoke()));
    }
    // The journal without the fixed-step marks (their number depends on the step length).
    static std::string TakeFrames()
    {
        std::string journal = Take();
        for (size_t at = journal.find("|fixed"); at != std::string::npos; at = journal.find("|fixed"))
            journal.erase(at, 6);
        return journal;
    }

    // One frame in the player loop's order: the pass before the fixed steps, each fixed step
    // with its pass, the scripts' Update and its pass, LateUpdate and its pass, the cameras
    // and the end-of-frame pass. The marks name the phase that follows them.
    void Frame(const std::function<void()>& inUpdate = {}, const std::function<void()>& inLateUpdate = {})
    {
        ++m_Frame;
        g_Now += kFrameSeconds;
        m_Time->Update();
        Mark("F" + std::to_string(m_Frame));
        m_Calls->Update(4);
        while (m_Time->StepFixedTime())
        {
            Mark("fixed");
            m_Calls->Update(1);
        }
        Mark("update");
        if (inUpdate)
            inUpdate();
        m_Calls->Update(2);
        Mark("late");
        if (inLateUpdate)
            inLateUpdate();
        m_Calls->Update(2);
        Mark("cameras");
        m_Calls->Update(32);
    }

    // "F<n> <phase>" of the last mark before the journal line, or "missing".
    static std::string Where(const std::string& journal, const std::string& line)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start <= journal.size())
        {
            const size_t end = journal.find('|', start);
            lines.push_back(
                journal.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        std::string frame, phase;
        for (const std::string& entry : lines)
        {
            if (entry == line)
                return frame + " " + phase;
            if (!entry.empty() && entry[0] == 'F' && entry.size() > 1 && isdigit(entry[1]))
            {
                frame = entry;
                phase = "start";
            }
            else if (entry == "fixed" || entry == "update" || entry == "late" || entry == "cameras")
                phase = entry;
        }
        return "missing";
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    MonoScript* m_Script = nullptr;
    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    int m_Frame = 0;
    int32_t m_LiveBefore = 0;
};

TEST_F(CoroutineTest, EachYieldValueResumesInItsPass)
{
    struct Case
    {
        const char* routine;
        bool startInLateUpdate;
        const char* resumed; // where "after" is written
    };
    const Case cases[] = {
        // Next frame, in the pass after Update.
        {"YieldNull", false, "F2 update"},
        // Started in LateUpdate: not in the pass after LateUpdate of the same frame.
        {"YieldNull", true, "F2 update"},
        // Any other value waits like null.
        {"Other", false, "F2 update"},
        // After the cameras of the same frame.
        {"EndOfFrame", false, "F1 cameras"},
        // In the pass after the first fixed step that follows.
        {"Fixed", false, "F2 fixed"},
        // Half a second at an eighth per frame.
        {"Seconds", false, "F5 update"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.routine) + (c.startInLateUpdate ? " from LateUpdate" : ""));
        m_Frame = 0;
        auto start = [&] { EXPECT_TRUE(Begin(c.routine)); };
        if (c.startInLateUpdate)
            Frame({}, start);
        else
            Frame(start);
        for (int i = 0; i < 5; ++i)
            Frame();
        const std::string journal = Take();
        EXPECT_EQ(Where(journal, "before"), c.startInLateUpdate ? "F1 late" : "F1 update") << journal;
        EXPECT_EQ(Where(journal, "after"), c.resumed) << journal;
        EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
        Call("Forget");
    }
}

TEST_F(CoroutineTest, AFinishedCoroutineIsFreedAndGivesNull)
{
    EXPECT_FALSE(Begin("Immediate"));
    EXPECT_EQ(Take(), "ran");
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
    EXPECT_EQ(Coroutine::GetLiveCount(), m_LiveBefore);

    // Yielding that null continues next frame.
    Frame([&] { EXPECT_TRUE(Begin("WaitsForFinished")); });
    Frame();
    EXPECT_EQ(Where(Take(), "after-finished"), "F2 update");
}

TEST_F(CoroutineTest, AWaiterResumesInsideTheLastStepOfTheCoroutineItWaitsFor)
{
    Frame([&] { EXPECT_TRUE(Begin("Parent")); });
    Frame();
    EXPECT_EQ(TakeFrames(),
              "F1|update|parent-before|child-before|late|cameras|F2|update|child-after|parent-after|"
              "late|cameras");
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
}

TEST_F(CoroutineTest, ASecondWaiterIsRefusedAndNeverContinues)
{
    Frame([&] { Call("BeginTwoWaiters"); });
    for (int i = 0; i < 4; ++i)
        Frame();
    const std::string journal = Take();
    EXPECT_EQ(CountLogged("Another coroutine is already waiting for this coroutine!\nCurrently only one "
                          "coroutine can wait for another coroutine!"),
              1);
    EXPECT_EQ(Where(journal, "long-done"), "F3 update") << journal;
    EXPECT_EQ(Where(journal, "first-waiter"), "F3 update") << journal;
    EXPECT_EQ(Where(journal, "second-waiter"), "missing") << journal;
    Call("Forget");
    m_Behaviour->StopAllCoroutines();
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
}

TEST_F(CoroutineTest, StoppingEndsCoroutinesBySelector)
{
    // By name: every coroutine of that name waiting on a delayed call; others go on.
    Frame(
        [&]
        {
            for (const char* name : {"TickA", "TickA", "TickB"})
                CallBool("BeginByName",
                         [&](ScriptingArguments& a)
                         {
                             a.AddString(name);
                             a.AddInt(0);
                         });
        });
    Take();
    Frame([&] { Call("StopByName", [](ScriptingArguments& a) { a.AddString("TickA"); }); });
    Frame();
    EXPECT_EQ(TakeFrames(), "F2|update|b1|late|cameras|F3|update|b2|late|cameras");

    // A coroutine held by the script, then all of them.
    Frame(
        [&]
        {
            EXPECT_TRUE(Begin("YieldNull"));
            Call("StopHeld");
        });
    Frame([&] { Call("StopAll"); });
    Frame();
    EXPECT_EQ(TakeFrames(), "F4|update|before|b3|late|cameras|F5|update|late|cameras|F6|update|late|cameras");
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());

    // A coroutine that stops itself inside its own step does not continue.
    Frame(
        [&]
        {
            EXPECT_FALSE(CallBool("BeginByName",
                                  [](ScriptingArguments& a)
                                  {
                                      a.AddString("StopsItself");
                                      a.AddInt(0);
                                  }));
        });
    Frame();
    EXPECT_EQ(Where(Take(), "continued"), "missing");

    // Stopping a coroutine that another waits for ends the waiter too.
    Frame([&] { EXPECT_TRUE(Begin("WaitsForLong")); });
    Frame([&] { Call("StopByName", [](ScriptingArguments& a) { a.AddString("Long"); }); });
    Frame();
    Frame();
    const std::string waited = Take();
    EXPECT_EQ(Where(waited, "long-done"), "missing") << waited;
    EXPECT_EQ(Where(waited, "waiter-after"), "missing") << waited;
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());

    // Deactivating the game object stops them as well.
    Frame([&] { EXPECT_TRUE(Begin("YieldNull")); });
    m_GameObject->Deactivate(Zelva::kNormalDeactivate);
    Frame();
    EXPECT_EQ(Where(Take(), "after"), "missing");
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
}

TEST_F(CoroutineTest, StartingByNamePassesTheArgumentAndCallsPlainMethods)
{
    Frame(
        [&]
        {
            EXPECT_TRUE(CallBool("BeginByName",
                                 [](ScriptingArguments& a)
                                 {
                                     a.AddString("Named");
                                     a.AddInt(7);
                                 }));
            EXPECT_FALSE(CallBool("BeginByName",
                                  [](ScriptingArguments& a)
                                  {
                                      a.AddString("NotACoroutine");
                                      a.AddInt(3);
                                  }));
        });
    Frame();
    const std::string journal = Take();
    EXPECT_EQ(Where(journal, "named7"), "F1 update");
    EXPECT_EQ(Where(journal, "plain3"), "F1 update");
    EXPECT_EQ(Where(journal, "named-done"), "F2 update");
}

TEST_F(CoroutineTest, BadInputIsRefusedAndTheFrameGoesOn)
{
    // An unknown name is logged; a null enumerator raises into the script.
    Frame(
        [&]
        {
            EXPECT_FALSE(CallBool("BeginByName",
                                  [](ScriptingArguments& a)
                                  {
                                      a.AddString("Nope");
                                      a.AddInt(0);
                                  }));
            EXPECT_EQ(CallString("TryStartNull"), "(null)");
            EXPECT_TRUE(Begin("YieldNull"));
        });
    Frame();
    EXPECT_EQ(CountLogged("Coroutine 'Nope' couldn't be started!"), 1);
    EXPECT_EQ(Where(Take(), "after"), "F2 update");

    // An inactive game object refuses to start them.
    m_GameObject->Deactivate(Zelva::kNormalDeactivate);
    LoggedEntries().clear();
    EXPECT_FALSE(Begin("YieldNull"));
    EXPECT_EQ(CountLogged("Coroutine couldn't be started because the the game object 'Runner' is inactive!"),
              1);
    // By name: logged with the method's name, no exception, no coroutine.
    EXPECT_FALSE(CallBool("BeginByName",
                          [](ScriptingArguments& a)
                          {
                              a.AddString("YieldNull");
                              a.AddInt(0);
                          }));
    EXPECT_EQ(CountLogged("Coroutine 'YieldNull' couldn't be started because the the game object 'Runner' is "
                          "inactive!"),
              1);
    EXPECT_EQ(Take(), "");
}

TEST_F(CoroutineTest, InvokeRepeatRatesAndCancellation)
{
    struct Case
    {
        float rate;
        const char* exception;
    };
    const Case cases[] = {
        {0.0f, ""},
        {0.5f, ""},
        {0.000001f, "Invoke repeat rate has to be larger than 0.00001F)"},
        {0.00001f, "Invoke repeat rate has to be larger than 0.00001F)"},
        {-1.0f, "Invoke repeat rate has to be larger than 0.00001F)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(CallString("TryInvokeRepeating", [&](ScriptingArguments& a) { a.AddFloat(c.rate); }),
                  c.exception);
        EXPECT_EQ(CallBool("IsTicking"), std::string(c.exception).empty());
        m_Frame = 0;
        for (int i = 0; i < 8; ++i)
            Frame();
        std::string journal = Take();
        int ticks = 0;
        for (size_t at = journal.find("tick"); at != std::string::npos; at = journal.find("tick", at + 1))
            ++ticks;
        // Rate 0 calls once; half a second over a second of frames repeats; a refused rate
        // schedules nothing.
        if (c.rate == 0.0f)
            EXPECT_EQ(ticks, 1) << journal;
        else if (c.rate == 0.5f)
            EXPECT_TRUE(ticks == 2 || ticks == 3) << journal;
        else
            EXPECT_EQ(ticks, 0) << journal;
        Call("CancelAll");
        EXPECT_FALSE(CallBool("IsAnyInvoking"));
    }

    // Cancelling one name leaves the others.
    Call("InvokeTick", [](ScriptingArguments& a) { a.AddFloat(0.2f); });
    Call("InvokeTock", [](ScriptingArguments& a) { a.AddFloat(0.2f); });
    Call("CancelTick");
    EXPECT_FALSE(CallBool("IsTicking"));
    EXPECT_TRUE(CallBool("IsAnyInvoking"));
    Frame();
    Frame();
    const std::string journal = Take();
    EXPECT_EQ(Where(journal, "tick"), "missing");
    EXPECT_NE(Where(journal, "tock"), "missing");
}

TEST_F(CoroutineTest, CoroutinesHeldByTheScriptAreFreedByTheFinaliser)
{
    ScriptingInvocation collect("Assembly-CSharp.dll", "", "CoroutineProbe", "CollectAndFinalize");
    collect.Invoke();
    const int32_t before = Coroutine::GetLiveCount();
    Frame([&] { Call("StartAndDrop", [](ScriptingArguments& a) { a.AddInt(50); }); });
    EXPECT_EQ(Coroutine::GetLiveCount(), before + 50);
    Frame();
    // Finished: the engine let go, the script's objects keep them until collected.
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());
    for (int attempt = 0; attempt < 10 && Coroutine::GetLiveCount() > before; ++attempt)
        collect.Invoke();
    EXPECT_LE(Coroutine::GetLiveCount(), before);
}

// An operation whose completion the test decides.
class TestOperation : public AsyncOperation
{
public:
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

TEST_F(CoroutineTest, AnAsynchronousOperationResumesItsCoroutineWhenItCompletes)
{
    TestOperation* operation = new TestOperation();
    MonoObject* managed = scripting_object_new(Common().asyncOperation);
    MonoClassField* field = scripting_class_get_field_from_name(Common().asyncOperation, "m_Ptr");
    ASSERT_NE(field, nullptr);
    void* pointer = static_cast<AsyncOperation*>(operation);
    gMonoFunctions.mono_field_set_value(managed, field, &pointer);
    auto waitFor = [&](const char* name)
    {
        return CallBool("WaitFor",
                        [&](ScriptingArguments& a)
                        {
                            a.AddObject(managed);
                            a.AddString(name);
                        });
    };

    // The first waiter sets the operation's callback and holds it; a second continues next
    // frame with the message.
    Frame(
        [&]
        {
            EXPECT_TRUE(waitFor("first"));
            EXPECT_TRUE(waitFor("second"));
        });
    EXPECT_TRUE(operation->HasCompletionCallback());
    EXPECT_EQ(operation->GetRefCount(), 2);
    EXPECT_EQ(CountLogged("This asynchronous operation is already being yielded from another coroutine. An "
                          "asynchronous operation can only be yielded once."),
              1);
    Frame();
    Frame();
    std::string journal = TakeFrames();
    EXPECT_EQ(Where(journal, "second"), "F2 update") << journal;
    EXPECT_EQ(Where(journal, "first"), "missing") << journal;

    // Completion resumes it inside the call and lets go of the operation.
    operation->done = true;
    operation->InvokeCompletionCallback();
    EXPECT_EQ(Take(), "first");
    EXPECT_EQ(operation->GetRefCount(), 1);
    EXPECT_TRUE(m_Behaviour->GetActiveCoroutines().IsEmpty());

    // Stopping a waiting coroutine clears the callback and releases the operation once.
    operation->done = false;
    EXPECT_TRUE(waitFor("stopped"));
    EXPECT_EQ(operation->GetRefCount(), 2);
    Call("StopAll");
    EXPECT_FALSE(operation->HasCompletionCallback());
    EXPECT_EQ(operation->GetRefCount(), 1);
    operation->InvokeCompletionCallback();
    EXPECT_EQ(Take(), "");

    // Already done: next frame.
    operation->done = true;
    Frame([&] { EXPECT_TRUE(waitFor("done")); });
    Frame();
    EXPECT_EQ(Where(Take(), "done"), "F5 update");
    gMonoFunctions.mono_field_set_value(managed, field, &(pointer = nullptr));
    operation->Release();
}

// The finaliser thread and the main thread let go of the same coroutines at the same time:
// each is freed exactly once, whichever side comes second (run under the sanitizers to see a
// double free or a leak).
TEST(CoroutineOwnershipTest, EngineAndFinaliserRaceToLetGo)
{
    const int32_t before = Coroutine::GetLiveCount();
    const int kCount = 20000;
    std::vector<Coroutine*> coroutines;
    coroutines.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        Coroutine* coroutine = new (MemLabelId(kMemDefaultId), false, 16, __FILE__, __LINE__) Coroutine();
        coroutine->Retain();
        coroutine->SetReferencedByManaged();
        coroutines.push_back(coroutine);
    }
    ASSERT_EQ(Coroutine::GetLiveCount(), before + kCount);
    std::thread finaliser(
        [&]
        {
            for (int i = kCount - 1; i >= 0; --i)
                Coroutine::CleanupFromManaged(coroutines[i]);
        });
    for (int i = 0; i < kCount; ++i)
        Coroutine::Release(coroutines[i]);
    finaliser.join();
    EXPECT_EQ(Coroutine::GetLiveCount(), before);
}
} // namespace
