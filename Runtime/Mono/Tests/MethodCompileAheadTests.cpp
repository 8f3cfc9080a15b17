// Compiling script methods ahead while the main thread waits for a load: which methods may be
// compiled without running a type initializer, and scripts compiled ahead running as before,
// with their type initializers at the moment they ran without it. Over the started runtime
// with C# test scripts (CompileAheadScripts.cs).

#include "Runtime/Mono/MethodCompileAhead.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace monotest;
using Zelva::GameObject;

namespace
{
class MethodCompileAheadTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        EnsureScriptClasses();
        gotest::EnsureGameObjectClasses();
        static bool prepared = false;
        if (!prepared)
        {
            prepared = true;
            Behaviour::InitializeClass();
        }
        gotest::RegisterMessageHandlersWith(+[] { MonoBehaviour::InitializeClass(); });
        ASSERT_TRUE(EnableMethodCompileAhead());
        Invoke("Clear");
    }
    void TearDown() override
    {
        DisableMethodCompileAhead();
        DestroyObjects();
    }
    void DestroyObjects()
    {
        for (GameObject* go : m_Objects)
            if (Object::IDToPointer(m_ObjectIDs[go]) == go)
                gotest::DestroyWithComponents(go);
        m_Objects.clear();
        m_ObjectIDs.clear();
        for (MonoScript* script : m_Scripts)
            Object::DestroySingleObject(script);
        m_Scripts.clear();
    }

    static MonoObject* Invoke(const char* method)
    {
        ScriptingInvocation invocation("Assembly-CSharp.dll", "", "AheadJournal", method);
        return invocation.Invoke();
    }
    static std::string Journal()
    {
        return scripting_cpp_string_for(reinterpret_cast<MonoString*>(Invoke("Joined")));
    }
    MonoMethod* Method(const char* className, const char* name, int parameters)
    {
        MonoClass* klass = ScriptClass(className);
        return klass != nullptr ? gMonoFunctions.mono_class_get_method_from_name(klass, name, parameters)
                                : nullptr;
    }
    // A behaviour of the script on a new, inactive game object: its instance is constructed,
    // which queues its class.
    MonoBehaviour* Attach(const char* className)
    {
        GameObject* go = gotest::NewGameObject(className);
        gotest::NewTransformOf<Transform>(go);
        MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
        go->AddComponentInternal(behaviour);
        MonoScript* script = NewObject<MonoScript>();
        script->Init("", className, "", "Assembly-CSharp.dll", false);
        script->AwakeFromLoad(kDidLoadFromDisk);
        m_Scripts.push_back(script);
        behaviour->SetScript(PPtr<MonoScript>(script));
        m_Objects.push_back(go);
        m_ObjectIDs[go] = go->GetInstanceID();
        return behaviour;
    }
    // What a waiting main thread does with the queue; answers how many methods it compiled.
    static int CompileQueue()
    {
        const int before = GetMethodsCompiledAhead();
        while (CompileQueuedMethodOnWaitingThread())
        {
        }
        return GetMethodsCompiledAhead() - before;
    }
    static void RunFrame()
    {
        GetBehaviourManager().Update();
        GetLateBehaviourManager().Update();
    }

    std::vector<GameObject*> m_Objects;
    std::map<GameObject*, int32_t> m_ObjectIDs;
    std::vector<MonoScript*> m_Scripts;
};
} // namespace

TEST_F(MethodCompileAheadTest, OnlyMethodsWhoseCompileRunsNoTypeInitializerAreCompiledAhead)
{
    struct Case
    {
        const char* name;
        const char* className;
        const char* method;
        int parameters;
        bool mayRun;
    };
    const Case cases[] = {
        // The scan reads every opcode to the end: long local forms, a switch, calls.
        {"locals, a switch and a call", "AheadArithmetic", "Awake", 0, false},
        {"a switch table", "AheadArithmetic", "Sum", 5, false},
        {"a call into the engine and the class library", "AheadArithmetic", "Start", 0, false},
        {"reads a static that only field initializers set", "AheadReadsLazyStatics", "Update", 0, true},
        {"reads a static of a class with a static constructor", "AheadReadsPreciseStatics", "Start", 0, true},
        {"reads its class's static, no instance constructed", "AheadUnconstructedStatics", "Awake", 0, true},
        // The runtime runs the initializer as it compiles any method of the class.
        {"of a class whose initializer has not run", "AheadUnconstructedStatics", "OnEnable", 0, true},
        {"calls a native library's function", "AheadNativeCall", "Update", 0, true},
        {"calls an inlined method of a class whose initializer has not run", "AheadCallsInlined", "Update", 0,
         true},
        {"generic", "AheadArithmetic", "Echo", 1, true},
        {"a script's internal call", "LifeJournal", "DestroyNow", 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoMethod* method = Method(c.className, c.method, c.parameters);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(MethodCompileMayRunTypeInitializer(method), c.mayRun);
    }
    // The engine's internal calls are all registered: their wrappers are made ahead.
    MonoClass* time = EngineClass("Time");
    ASSERT_NE(time, nullptr);
    MonoMethod* deltaTime = gMonoFunctions.mono_class_get_method_from_name(time, "get_deltaTime", 0);
    ASSERT_NE(deltaTime, nullptr);
    EXPECT_FALSE(MethodCompileMayRunTypeInitializer(deltaTime));

    // The callees come in the order of the calls.
    std::vector<MonoMethod*> callees;
    EXPECT_FALSE(MethodCompileMayRunTypeInitializer(Method("AheadArithmetic", "Awake", 0), &callees));
    ASSERT_FALSE(callees.empty());
    EXPECT_EQ(callees.back(), Method("AheadArithmetic", "Sum", 5));
}

TEST_F(MethodCompileAheadTest, ScriptsCompiledAheadRunAsBeforeWithTheirTypeInitializersWhenTheyRan)
{
    struct Case
    {
        const char* name;
        const char* className;
        // The journal once the instance is constructed and the queue compiled, then after the
        // behaviour is awoken and two frames have run.
        const char* afterCompile;
        const char* afterTwoFrames;
    };
    const Case cases[] = {
        // Update reads the static: its initializer runs in the first Update, not in the wait.
        {"field initializers read in Update", "AheadReadsLazyStatics", "",
         "reads lazy: awake,lazy statics,reads lazy: update 7,reads lazy: update 7"},
        {"a static constructor used in Start", "AheadReadsPreciseStatics", "",
         "reads precise: awake,precise statics,reads precise: start 5"},
        // Its own initializer ran as its instance was constructed, before the wait.
        {"its own field initializer", "AheadOwnStatics", "own statics", "own statics,own: awake 3"},
        {"a computation", "AheadArithmetic", "", "arithmetic 15"},
        // Inlining the call in Update runs the callee's class's initializer as Update compiles.
        {"a static constructor behind an inlined call in Update", "AheadCallsInlined", "",
         "calls inlined: awake,inlined statics,calls inlined: update 9,calls inlined: update 9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroyObjects();
        Invoke("Clear");
        MonoBehaviour* behaviour = Attach(c.className);
        EXPECT_GT(CompileQueue(), 0);
        EXPECT_EQ(Journal(), c.afterCompile);
        behaviour->GetGameObject().Activate();
        RunFrame();
        RunFrame();
        EXPECT_EQ(Journal(), c.afterTwoFrames);
    }
}

TEST_F(MethodCompileAheadTest, AClassQueuedWithoutAnInstanceKeepsItsInitializerForItsFirstUse)
{
    MonoClass* klass = ScriptClass("AheadUnconstructedStatics");
    ASSERT_NE(klass, nullptr);
    MonoScriptCache* cache = GetOrCreateMonoScriptCache(klass, nullptr);
    QueueScriptClassForCompileAhead(*cache, false);
    // Awake and OnEnable are its class's: compiling them would run the initializer, so they are
    // left.
    EXPECT_EQ(CompileQueue(), 0);
    EXPECT_EQ(Journal(), "");
    cache->Release();

    // Stopped, the classes are forgotten: the first instance queues the class again, and its
    // constructor has run the initializer, so Awake is compiled ahead now.
    StopMethodCompileAhead();
    MonoBehaviour* behaviour = Attach("AheadUnconstructedStatics");
    EXPECT_EQ(Journal(), "unconstructed statics");
    EXPECT_GT(CompileQueue(), 0);
    EXPECT_EQ(Journal(), "unconstructed statics");
    behaviour->GetGameObject().Activate();
    EXPECT_EQ(Journal(), "unconstructed statics,unconstructed: awake 1,unconstructed: enable");

    // Disabled (the player after its first scene), a new instance queues nothing.
    DisableMethodCompileAhead();
    Attach("AheadArithmetic");
    EXPECT_FALSE(CompileQueuedMethodOnWaitingThread());
}

// Bodies that name what does not resolve (a token past its table or of another kind, a library
// that is not there, as a game's assembly built against another may): the scan answers that it
// cannot judge them, so they are left to their first call, and the process goes on.
TEST_F(MethodCompileAheadTest, AMethodWhoseTokensDoNotResolveIsLeftToItsFirstCall)
{
    struct Case
    {
        const char* name;
        const char* method;
        int parameters;
        // The body's marker constant (ldc.i4) is overwritten with the opcode and the token.
        uint32_t marker;
        unsigned char opcode;
        uint32_t token;
        bool mayRun;
    };
    const Case cases[] = {
        {"a call past the member references", "CallPastMemberReferences", 0, 0x5A5A5A01, 0x28, 0x0A00FFFF,
         true},
        {"a call past the method specs", "CallPastMethodSpecs", 0, 0x5A5A5A02, 0x28, 0x2B00FFFF, true},
        {"a static field past the member references", "FieldPastMemberReferences", 0, 0x5A5A5A03, 0x7E,
         0x0A00FFFF, true},
        {"a static field past the fields", "FieldPastFields", 0, 0x5A5A5A04, 0x7E, 0x0400FFFF, true},
        {"a static field token that names a type", "FieldTokenOfAType", 0, 0x5A5A5A05, 0x7E, 0x02000001,
         true},
        {"a static field of a library that is not there", "ReadsAbsentLibrary", 0, 0, 0, 0, true},
        {"a call into a library that is not there", "CallsAbsentLibrary", 0, 0, 0, 0, true},
        {"a static field of a library that is there", "ReadsPresentLibrary", 0, 0, 0, 0, false},
        {"a body that resolves", "Consume", 1, 0, 0, 0, false},
    };
    std::ifstream original(ZELVA_MONO_PATCHED_IL, std::ios::binary);
    ASSERT_TRUE(original.good());
    std::string bytes((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    for (const Case& c : cases)
    {
        if (c.marker == 0)
            continue;
        SCOPED_TRACE(c.name);
        const std::string marker = {'\x20', char(c.marker & 0xFF), char(c.marker >> 8 & 0xFF),
                                    char(c.marker >> 16 & 0xFF), char(c.marker >> 24)};
        const size_t at = bytes.find(marker);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bytes.find(marker, at + 1), std::string::npos);
        const std::string patch = {char(c.opcode), char(c.token & 0xFF), char(c.token >> 8 & 0xFF),
                                   char(c.token >> 16 & 0xFF), char(c.token >> 24)};
        bytes.replace(at, patch.size(), patch);
    }
    // Loaded from a folder of its own, with one of the libraries it was built against beside it.
    std::string folder = testing::TempDir() + "zelva-ahead-patched-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/ZelvaAheadPatched.dll";
    {
        std::ofstream patched(path, std::ios::binary);
        patched.write(bytes.data(), std::streamsize(bytes.size()));
        ASSERT_TRUE(patched.good());
    }
    std::filesystem::copy_file(ZELVA_MONO_PATCHED_IL_PRESENT, folder + "/ZelvaAheadPresent.dll");
    MonoAssembly* assembly =
        gMonoFunctions.mono_domain_assembly_open(gMonoFunctions.mono_domain_get(), path.c_str());
    ASSERT_NE(assembly, nullptr);
    MonoClass* klass = gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_assembly_get_image(assembly),
                                                           "", "AheadPatched");
    ASSERT_NE(klass, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoMethod* method = gMonoFunctions.mono_class_get_method_from_name(klass, c.method, c.parameters);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(MethodCompileMayRunTypeInitializer(method), c.mayRun);
    }
    std::filesystem::remove_all(folder);
}

// A game's script may reach a library that is not loadable while its scene is read and becomes
// so before the call (an assembly resolver set up in Awake, a file unpacked): the runtime
// remembers a reference that failed to load for good, so compiling ahead must not try it early.
// A library the runtime finds by itself (beside the assembly) is compiled ahead as before.
TEST_F(MethodCompileAheadTest, ALibraryNotThereWhileTheSceneIsReadIsLeftToTheFirstCall)
{
    struct Case
    {
        const char* name;
        const char* user;      // the behaviour's assembly
        const char* className; // its behaviour, whose Reach answers the library's Note
        const char* library;   // the library it reaches
        const char* libraryFile;
        int note;
    };
    const Case cases[] = {
        {"a library of the game's own", ZELVA_MONO_LATE_IL, "AheadLateLibraryUser",
         ZELVA_MONO_PATCHED_IL_ABSENT, "ZelvaAheadAbsent.dll", 1},
        // Not one of the runtime's class libraries although it carries their key.
        {"a library with a class library's key", ZELVA_MONO_LATE_KEYED_IL, "AheadLateKeyedUser",
         ZELVA_MONO_KEYED_IL, "ZelvaAheadKeyed.dll", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StopMethodCompileAhead();
        std::string folder = testing::TempDir() + "zelva-ahead-late-XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        const std::string user = folder + "/" + std::filesystem::path(c.user).filename().string();
        std::filesystem::copy_file(c.user, user);
        MonoAssembly* assembly =
            gMonoFunctions.mono_domain_assembly_open(gMonoFunctions.mono_domain_get(), user.c_str());
        ASSERT_NE(assembly, nullptr);
        MonoClass* klass = gMonoFunctions.mono_class_from_name(
            gMonoFunctions.mono_assembly_get_image(assembly), "", c.className);
        ASSERT_NE(klass, nullptr);
        MonoMethod* reach = gMonoFunctions.mono_class_get_method_from_name(klass, "Reach", 0);
        ASSERT_NE(reach, nullptr);
        MonoScriptCache* cache = GetOrCreateMonoScriptCache(klass, nullptr);
        ASSERT_NE(cache, nullptr);

        QueueScriptClassForCompileAhead(*cache, true);
        EXPECT_EQ(CompileQueue(), 0);
        // The library arrives, then the first update reaches it.
        std::filesystem::copy_file(c.library, folder + "/" + c.libraryFile);
        MonoException* exception = nullptr;
        MonoObject* result = gMonoFunctions.mono_runtime_invoke(reach, nullptr, nullptr, &exception);
        EXPECT_EQ(exception, nullptr);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(gMonoFunctions.mono_object_unbox(result)), c.note);

        // Beside the assembly now, the library is the runtime's to find: queued again, the class
        // compiles ahead.
        StopMethodCompileAhead();
        QueueScriptClassForCompileAhead(*cache, true);
        EXPECT_GT(CompileQueue(), 0);
        cache->Release();
        std::filesystem::remove_all(folder);
    }
}
