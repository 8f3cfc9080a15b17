#include "Runtime/Mono/ClassLibraryInitializer.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace monotest;

namespace
{
// The engine assembly's set-up is deferred by each reload; these tests reload a manager of their
// own and give the fixture's back afterwards (ScriptingFixture reloads it when it finds another).
class ClassLibraryInitializerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartRuntime());
        FinalizeEarlierObjects();
        m_Manager = MakeMonoManager({"ZelvaEngine.dll", "", "Assembly-CSharp.dll"});
        testing::internal::CaptureStdout();
        const int result = m_Manager->ReloadAssembly();
        const std::string console = testing::internal::GetCapturedStdout();
        ASSERT_EQ(result, MonoManager::kAssembliesLoaded) << console;
        m_Domain = scripting_domain_get();
        m_Init = scripting_class_get_method_from_name(
                     m_Manager->GetBuiltinMonoClass("ClassLibraryInitializer", true), "Init", 0)
                     .method;
        ASSERT_NE(m_Init, nullptr);
    }
    void TearDown() override
    {
        RunPendingClassLibraryInitializer();
        SetMonoManagerDataFolder(DataFolder());
    }

    // Objects that earlier tests of the process dropped may still wait for their finalizers, and
    // a finalizer's exception (an internal call this test program does not register) is logged
    // through managed code on the finalizer thread, which runs the deferred set-up while these
    // tests watch it: they are collected and finalized before the reload.
    static void FinalizeEarlierObjects()
    {
        MonoClass* gc = gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_get_corlib(), "System", "GC");
        ASSERT_NE(gc, nullptr);
        EngineManagedCallScope engineCall;
        for (const char* name : {"Collect", "WaitForPendingFinalizers"})
        {
            ScriptingMethodMono method;
            method.method = gMonoFunctions.mono_class_get_method_from_name(gc, name, 0);
            ASSERT_NE(method.method, nullptr) << name;
            ScriptingInvocation(method).Invoke();
        }
    }
    // The probe's answer: whether the set-up had run when a script's call came.
    bool ProbeSetUpDone()
    {
        ScriptingInvocation probe(Probe("SetUpDone"));
        MonoObject* boxed = probe.Invoke();
        return boxed != nullptr && *static_cast<uint8_t*>(gMonoFunctions.mono_object_unbox(boxed)) != 0;
    }
    // Clears the flag the set-up sets, without running the set-up, and defers it again.
    void DeferAgain()
    {
        {
            EngineManagedCallScope engineCall;
            ScriptingInvocation(Probe("Forget")).Invoke();
        }
        DeferClassLibraryInitializer(m_Init);
    }
    ScriptingMethodMono Probe(const char* name)
    {
        return scripting_class_get_method_from_name(m_Manager->GetMonoClass("ConsoleSetUpProbe", ""), name,
                                                    0);
    }

    MonoManager* m_Manager = nullptr;
    MonoDomain* m_Domain = nullptr;
    MonoMethod* m_Init = nullptr;
};

TEST_F(ClassLibraryInitializerTest, TheReloadDefersTheSetUpToTheFirstCallIntoManagedCode)
{
    EXPECT_TRUE(IsClassLibraryInitializerPending());
    // The engine's own managed code passes without running it.
    {
        EngineManagedCallScope engineCall;
        ScriptingInvocation(Probe("Forget")).Invoke();
    }
    EXPECT_TRUE(IsClassLibraryInitializerPending());
    // A script's first call finds it done.
    EXPECT_TRUE(ProbeSetUpDone());
    EXPECT_FALSE(IsClassLibraryInitializerPending());
    // It ran once: a later call leaves the flag as it is.
    {
        EngineManagedCallScope engineCall;
        ScriptingInvocation(Probe("Forget")).Invoke();
    }
    EXPECT_FALSE(ProbeSetUpDone());
}

TEST_F(ClassLibraryInitializerTest, ACallOnAnotherThreadFindsTheSetUpDoneWhoeverRunsIt)
{
    struct Case
    {
        const char* name;
        bool mainRunsItFirst; // the main thread runs it at once, as the start-up does
        bool mainCalls;       // the main thread makes a call of its own at the same time
    };
    const Case cases[] = {
        {"the main thread runs it while the other thread calls", true, false},
        {"both threads call at once", false, true},
        {"the other thread's call alone", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Several rounds: the threads meet the set-up at different points.
        for (int round = 0; round < 20; ++round)
        {
            DeferAgain();
            std::atomic<bool> go{false};
            bool otherSaw = false;
            std::thread other(
                [&]
                {
                    MonoThread* attached = scripting_thread_attach(m_Domain);
                    while (!go.load())
                        std::this_thread::yield();
                    otherSaw = ProbeSetUpDone();
                    scripting_thread_detach(attached);
                });
            go.store(true);
            if (c.mainRunsItFirst)
                RunPendingClassLibraryInitializer();
            const bool mainSaw = c.mainCalls ? ProbeSetUpDone() : true;
            other.join();
            EXPECT_TRUE(otherSaw) << "round " << round;
            EXPECT_TRUE(mainSaw) << "round " << round;
            EXPECT_FALSE(IsClassLibraryInitializerPending()) << "round " << round;
        }
    }
}

TEST_F(ClassLibraryInitializerTest, AReloadReplacesASetUpStillPending)
{
    m_Manager = MakeMonoManager({"ZelvaEngine.dll", "", "Assembly-CSharp.dll"});
    testing::internal::CaptureStdout();
    const int result = m_Manager->ReloadAssembly();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, MonoManager::kAssembliesLoaded);
    EXPECT_TRUE(IsClassLibraryInitializerPending());
    EXPECT_TRUE(ProbeSetUpDone());
    EXPECT_FALSE(IsClassLibraryInitializerPending());
    // Deferring nothing leaves nothing pending.
    DeferClassLibraryInitializer(nullptr);
    EXPECT_FALSE(IsClassLibraryInitializerPending());
}
} // namespace
