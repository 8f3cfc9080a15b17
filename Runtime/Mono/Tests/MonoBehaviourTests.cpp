/*
 * Exercises script behaviours over a running scripting runtime, checking that a native behaviour,
 * its script asset, the class cache and the managed instance stay tied together. A typical test
 * makes a script asset by class name and assigns it to a behaviour, which binds the cache and
 * constructs the instance. It then reads the result through the wrapper, static counters in the C#
 * classes, or the captured log. Later tests send such objects through serialized files, the awake
 * queue, asset collection and physics conversion. Counters and log outlive a single step, so tests
 * compare against an earlier reading or clear the log before counting.
 */
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/PhysicsCollision.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/SceneLoading/UnloadUnusedAssets.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

using namespace monotest;

namespace
{
// Lets unique_ptr own engine objects, which have to leave through the engine's destroy call
// instead of a plain delete.
struct ObjectDeleter
{
    void operator()(Object* object) const
    {
        if (object != nullptr)
        {
            // Cleanup has to come first: it works on the live object, which is gone once
            // DestroySingleObject returns.
            object->MainThreadCleanup();
            Object::DestroySingleObject(object);
        }
    }
};
template <typename T> using Holder = std::unique_ptr<T, ObjectDeleter>;

// Reads a static int of a C# class by looking the field up by name and asking the current domain's
// vtable for its value. The field has to be 32 bits wide, because the runtime writes its value
// straight into the local. Such statics keep counting from test to test, so callers compare with a
// reading taken earlier instead of with a fixed total.
int32_t StaticInt(MonoClass* klass, const char* name)
{
    MonoFunctionTable& mono = gMonoFunctions;
    MonoClassField* field = mono.mono_class_get_field_from_name(klass, name);
    int32_t value = -1;
    mono.mono_field_static_get_value(mono.mono_class_vtable(mono.mono_domain_get(), klass), field, &value);
    return value;
}

// Bound below as an internal call of ConstructedScript, so that C# code can sample the engine's
// in-constructor counter at the moment it runs. The tests read the sample back from the static
// constructorCounter.
int32_t EngineConstructorCounter()
{
    return GetMonoBehaviourInConstructor();
}

// Owns the scripts and behaviours a test makes, so a failed assertion that returns early still
// leaves nothing behind for the next test.
class MonoBehaviourTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        EnsureScriptClasses();
        // The test framework builds a new fixture object for every test, so the flag is static to
        // keep the internal call registered once per process.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            gMonoFunctions.mono_add_internal_call("ConstructedScript::EngineConstructorCounter",
                                                  reinterpret_cast<const void*>(&EngineConstructorCounter));
        }
    }

    // Makes a script asset and wakes it as if it came from disk. The class name need not exist in
    // the assembly: the failure tests pass "Vanished" and still get an asset to refer to. The
    // fixture keeps ownership, and the returned pointer is good until TearDown.
    MonoScript* Script(const char* className, const char* nameSpace = "")
    {
        MonoScript* script = NewObject<MonoScript>();
        script->Init("", className, nameSpace, "Assembly-CSharp.dll", false);
        script->AwakeFromLoad(kDidLoadFromDisk);
        m_Scripts.emplace_back(script);
        return script;
    }
    // Gives a bare behaviour with no script and no game object. The list holds pointers, so the
    // returned address stays valid when the list grows.
    MonoBehaviour* Behaviour()
    {
        MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
        m_Behaviours.emplace_back(behaviour);
        return behaviour;
    }
    // Behaviours go before the scripts they refer to. Left to the members' own destruction the
    // order would be the reverse, since members are destroyed from the last declared to the first.
    void TearDown() override
    {
        m_Behaviours.clear();
        m_Scripts.clear();
    }

    std::vector<Holder<MonoBehaviour>> m_Behaviours;
    std::vector<Holder<MonoScript>> m_Scripts;
};
} // namespace

TEST_F(MonoBehaviourTest, ScriptAndClassBindTheCacheAndMakeTheInstanceThatTheReadThenKeeps)
{
    MonoScript* script = Script("PlayerScript");
    MonoBehaviour* behaviour = Behaviour();
    // With a null class the class is taken from the script, and the instance is made within this
    // same call.
    behaviour->SetScriptAndClass(nullptr, script);
    EXPECT_EQ(behaviour->GetScript().GetInstanceID(), script->GetInstanceID());
    EXPECT_EQ(behaviour->GetScriptCache(), script->GetScriptCache()) << "one cache for asset and behaviour";
    EXPECT_EQ(behaviour->GetClass(), ScriptClass("PlayerScript"));
    EXPECT_EQ(behaviour->GetScriptType(), kScriptTypeMonoBehaviourDerived);
    ASSERT_TRUE(behaviour->HasManagedInstance());
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(behaviour->GetInstance()), behaviour);
    EXPECT_EQ(behaviour->GetScriptFullClassName(), "PlayerScript");

    // The read of the same script that follows keeps the instance (no second constructor).
    MonoObject* instance = behaviour->GetInstance();
    // The bytes are written from the behaviour itself, so the read meets the script reference it
    // already has. Comparing the instance pointers afterwards shows that the object was neither
    // dropped nor replaced.
    const std::vector<uint8_t> bytes = sfwriter::WriteObjectBytes(*behaviour, false);
    streamtest::ReadStreamed(*behaviour, bytes);
    EXPECT_EQ(behaviour->GetInstance(), instance);

    // Without a script the class is taken as given.
    MonoBehaviour* byClass = Behaviour();
    // The opposite case: a class but no script asset. The script reference stays at ID 0 while the
    // class still supplies the full name, with the namespace joined by a dot.
    byClass->SetScriptAndClass(Manager().GetMonoClass("NamespacedScript", "Game"), nullptr);
    EXPECT_EQ(byClass->GetScript().GetInstanceID(), 0);
    EXPECT_EQ(byClass->GetScriptFullClassName(), "Game.NamespacedScript");
    EXPECT_TRUE(byClass->HasManagedInstance());
    // Passing neither also undoes an earlier binding: the instance made by the call above must be
    // gone afterwards.
    byClass->SetScriptAndClass(nullptr, nullptr);
    EXPECT_EQ(byClass->GetScriptType(), kScriptTypeScriptMissing);
    EXPECT_FALSE(byClass->HasManagedInstance()) << "no class, no instance";
}

TEST_F(MonoBehaviourTest, RecordHoldsTheBehaviourFieldsTheScriptAndTheNameAndReadingMakesTheInstance)
{
    MonoScript* script = Script("PlayerScript");
    MonoBehaviour* source = Behaviour();
    // Stores the reference without binding a class or making an instance. That keeps the record
    // down to the four engine fields checked below; an instance would add the script's own fields.
    source->SetScriptReference(script->GetInstanceID());
    source->SetName("Settings holder");

    const TypeTree tree = sfwriter::BuildObjectTypeTree(*source);
    EXPECT_STREQ(tree.Root().Type(), "MonoBehaviour");
    const std::pair<const char*, const char*> fields[] = {{"m_GameObject", "PPtr<GameObject>"},
                                                          {"m_Enabled", "UInt8"},
                                                          {"m_Script", "PPtr<MonoScript>"},
                                                          {"m_Name", "string"}};
    TypeTreeIterator field = tree.Root().Children();
    // Walks the siblings in the order they are written, so a swapped or inserted field fails at
    // its position. The assertion stops the test before a null iterator is read.
    for (const auto& f : fields)
    {
        ASSERT_FALSE(field.IsNull()) << f.first;
        EXPECT_STREQ(field.Name(), f.first);
        EXPECT_STREQ(field.Type(), f.second) << f.first;
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull()) << "the script's own fields are not written without an instance";
    EXPECT_GE(FindByPath(tree.Root(), "m_Script").GetByteOffset(), 0);

    const std::vector<uint8_t> bytes = sfwriter::WriteObjectBytes(*source, false);
    MonoBehaviour* loaded = Behaviour();
    // The read has to end exactly at the last byte, which shows that the writer and the reader
    // agree on the whole layout.
    EXPECT_EQ(streamtest::ReadStreamed(*loaded, bytes).end, bytes.size());
    EXPECT_EQ(loaded->GetScript().GetInstanceID(), script->GetInstanceID());
    EXPECT_STREQ(loaded->GetName(), "Settings holder");
    EXPECT_TRUE(loaded->HasManagedInstance()) << "reading the script makes the instance";
    EXPECT_EQ(loaded->GetClass(), ScriptClass("PlayerScript"));
}

// The runtime constructor must run once per instance, and the engine counter must be up during it
// and back at 0 afterwards. Code called from a constructor can use that counter to tell where it
// is.
TEST_F(MonoBehaviourTest, ManagedInstanceIsConstructedOnceWithTheConstructorCounterRaised)
{
    MonoClass* klass = ScriptClass("ConstructedScript");
    const int before = StaticInt(klass, "constructed");
    MonoBehaviour* behaviour = Behaviour();
    behaviour->SetScript(PPtr<MonoScript>(Script("ConstructedScript")));
    ASSERT_TRUE(behaviour->HasManagedInstance());
    EXPECT_EQ(StaticInt(klass, "constructed"), before + 1);
    // This value was sampled by the script inside its constructor; the check that follows reads
    // the engine's counter directly, after the constructor has returned.
    EXPECT_EQ(StaticInt(klass, "constructorCounter"), 1)
        << "the counter is raised while the constructor runs";
    EXPECT_EQ(GetMonoBehaviourInConstructor(), 0);
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(behaviour->GetInstance()), behaviour);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(behaviour->GetInstance()),
              behaviour->GetInstanceID());
    EXPECT_TRUE(behaviour->IsAlive());
    // The lookup from the native side must lead to the same object as the instance's own pointer
    // back, so both directions of the link are covered.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(behaviour), behaviour->GetInstance());

    // The same script again changes nothing.
    MonoObject* instance = behaviour->GetInstance();
    behaviour->SetScript(behaviour->GetScript());
    EXPECT_EQ(behaviour->GetInstance(), instance);
    EXPECT_EQ(StaticInt(klass, "constructed"), before + 1);
}

// Covers an object that managed code has already created: the behaviour adopts it, and running the
// constructor again would overwrite state the object may already hold.
TEST_F(MonoBehaviourTest, ExistingInstanceIsConnectedWithoutRunningTheConstructor)
{
    MonoClass* klass = ScriptClass("ConstructedScript");
    MonoObject* existing = scripting_object_new(klass);
    // Read after the allocation, so that a change in the count could come only from the connecting
    // call below.
    const int before = StaticInt(klass, "constructed");
    MonoBehaviour* behaviour = Behaviour();
    // Nothing is passed as the third argument, yet the behaviour ends up with a cache for the
    // class, as the last check shows.
    behaviour->CreateManagedInstance(klass, existing, nullptr);
    EXPECT_EQ(behaviour->GetInstance(), existing);
    EXPECT_EQ(StaticInt(klass, "constructed"), before);
    EXPECT_EQ(behaviour->GetScriptCache()->klass, klass);
}

TEST_F(MonoBehaviourTest, InvalidScriptsLogTheirFailureTextAndMakeNoInstance)
{
    struct Case
    {
        const char* className;
        const char* message;
    };
    const Case cases[] = {
        {"AbstractScript",
         "The class named 'AbstractScript' is abstract. The script class can't be abstract!"},
        {"PlainClass", "The class named 'PlainClass' is not derived from MonoBehaviour or ScriptableObject!"},
        {"Vanished", "The referenced script on this Behaviour is missing!"}};
    // The loop variable is a reference into the array, so subtracting the array's start gives the
    // row number for the failure message.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.className);
        // Cleared for every row, so that a count of 1 belongs to this row's script and not to an
        // earlier one.
        LoggedEntries().clear();
        MonoBehaviour* behaviour = Behaviour();
        behaviour->SetScript(PPtr<MonoScript>(Script(c.className)));
        EXPECT_FALSE(behaviour->HasManagedInstance()) << c.className;
        EXPECT_EQ(CountLogged(c.message), 1) << c.className;
        EXPECT_EQ(behaviour->GetMethodTable(), nullptr);
    }
    // A missing script asked for again reports the missing script.
    MonoBehaviour* behaviour = m_Behaviours.back().get();
    LoggedEntries().clear();
    behaviour->SetScript(behaviour->GetScript());
    EXPECT_EQ(CountLogged("The referenced script on this Behaviour is missing!"), 1);
}

// The object exists before its constructor runs, so an exception leaves a partly constructed
// instance attached to the behaviour. The failure shows in the log and not in HasManagedInstance.
TEST_F(MonoBehaviourTest, ConstructorExceptionIsLoggedAndTheInstanceStays)
{
    LoggedEntries().clear();
    MonoBehaviour* behaviour = Behaviour();
    behaviour->SetScript(PPtr<MonoScript>(Script("ThrowingConstructorScript")));
    EXPECT_TRUE(behaviour->HasManagedInstance());
    EXPECT_EQ(CountLogged("constructor failed"), 1);
}

// Behaviours of one script share the cache but not the construction. Nothing about the first run,
// whether it succeeded or threw, may be remembered in a way that skips the next one.
TEST_F(MonoBehaviourTest, EveryBehaviourOfAScriptRunsTheConstructorOnItsOwnInstance)
{
    MonoClass* klass = ScriptClass("ConstructedScript");
    MonoScript* script = Script("ConstructedScript");
    const int before = StaticInt(klass, "constructed");
    std::vector<MonoObject*> instances;
    for (int i = 0; i < 3; ++i)
    {
        MonoBehaviour* behaviour = Behaviour();
        behaviour->SetScript(PPtr<MonoScript>(script));
        ASSERT_TRUE(behaviour->HasManagedInstance()) << i;
        EXPECT_EQ(behaviour->GetScriptCache(), script->GetScriptCache()) << i;
        // If the count stood at 4 before the loop, the three rounds must read 5, 6 and 7.
        EXPECT_EQ(StaticInt(klass, "constructed"), before + i + 1) << i;
        EXPECT_EQ(StaticInt(klass, "constructorCounter"), 1) << i;
        // Looks for this instance among those of the earlier rounds; in the first round the list
        // is empty and the count is 0 by itself.
        EXPECT_EQ(std::count(instances.begin(), instances.end(), behaviour->GetInstance()), 0) << i;
        instances.push_back(behaviour->GetInstance());
    }
    // A constructor that throws is reported for each instance it fails for.
    MonoScript* throwing = Script("ThrowingConstructorScript");
    LoggedEntries().clear();
    for (int i = 0; i < 2; ++i)
        Behaviour()->SetScript(PPtr<MonoScript>(throwing));
    EXPECT_EQ(CountLogged("constructor failed"), 2);
}

TEST_F(MonoBehaviourTest, ReleasedInstanceLeavesTheScriptAndTheWrapperForgetsTheBehaviour)
{
    MonoScript* script = Script("PlayerScript");
    MonoBehaviour* behaviour = Behaviour();
    behaviour->SetScript(PPtr<MonoScript>(script));
    MonoObject* instance = behaviour->GetInstance();
    ASSERT_NE(instance, nullptr);
    // Taken from the script, because the behaviour gives up its own cache pointer in the release
    // below.
    MonoScriptCache* cache = script->GetScriptCache();
    const int32_t references = cache->refCount.load();

    behaviour->ReleaseManagedInstance();
    EXPECT_FALSE(behaviour->HasManagedInstance());
    EXPECT_EQ(behaviour->GetScriptCache(), nullptr);
    EXPECT_EQ(behaviour->GetMethodTable(), nullptr);
    EXPECT_EQ(behaviour->GetScript().GetInstanceID(), script->GetInstanceID());
    // The behaviour gives back exactly one reference. Dropping none would keep the cache alive for
    // good, and dropping two would take one that belongs to another holder.
    EXPECT_EQ(cache->refCount.load(), references - 1);
    // The wrapper can outlive the link, so its native pointer must be cleared to keep C# code from
    // reaching the behaviour through it. The instance ID stays, and still tells which object it
    // stood for.
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(instance), nullptr);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(instance), behaviour->GetInstanceID());
}

// A reload replaces the domain the instances live in, so every behaviour must let go of its
// instance and cache first. The script reference is native data and survives, which leaves the
// behaviour able to find its class again.
TEST_F(MonoBehaviourTest, DomainReloadReleasesEveryBehavioursInstance)
{
    MonoBehaviour* first = Behaviour();
    MonoBehaviour* second = Behaviour();
    first->SetScript(PPtr<MonoScript>(Script("PlayerScript")));
    second->SetScript(PPtr<MonoScript>(Script("SettingsAsset")));
    ASSERT_TRUE(first->HasManagedInstance());
    ASSERT_TRUE(second->HasManagedInstance());

    // Capturing and discarding standard output keeps what the reload prints out of the test's own
    // output.
    testing::internal::CaptureStdout();
    const int result = Manager().ReloadAssembly();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, MonoManager::kAssembliesLoaded);
    for (MonoBehaviour* behaviour : {first, second})
    {
        EXPECT_FALSE(behaviour->HasManagedInstance());
        EXPECT_EQ(behaviour->GetScriptCache(), nullptr);
        EXPECT_NE(behaviour->GetScript().GetInstanceID(), 0);
    }
    // Two behaviours are left but one line is expected: the report is made once per reload, not
    // once per object.
    EXPECT_EQ(CountLogged("Object::FindAnyObjectOfType<MonoBehaviour> ()"), 1)
        << "behaviours still exist after the reload";
}

TEST_F(MonoBehaviourTest, RemovingBehavioursFromTheManagerDisablesScriptableInstancesOnce)
{
    MonoClass* counter = ScriptClass("DisableCounter");
    const int disables = StaticInt(counter, "disables");
    const int internalDisables = StaticInt(counter, "internalDisables");
    MonoBehaviour* scriptable = Behaviour();
    scriptable->SetScript(PPtr<MonoScript>(Script("DisableCounter")));
    ASSERT_TRUE(scriptable->ReceivesScriptableCallbacks());
    MonoBehaviour* component = Behaviour();
    component->SetScript(PPtr<MonoScript>(Script("PlayerScript")));
    EXPECT_FALSE(component->ReceivesScriptableCallbacks());

    // Mixes the one instance that should be told with IDs that must be passed over: the null ID 0,
    // a component without scriptable callbacks, and an ID that belongs to no object here.
    MonoManager::RemoveBehavioursFromManager(
        {0, scriptable->GetInstanceID(), component->GetInstanceID(), 123456});
    EXPECT_EQ(StaticInt(counter, "disables"), disables + 1);
    EXPECT_EQ(StaticInt(counter, "internalDisables"), internalDisables + 1);
}

TEST_F(MonoBehaviourTest, TheUnusedAssetCollectionDisablesAScriptableInstanceItUnloads)
{
    MonoClass* counter = ScriptClass("DisableCounter");
    const int disables = StaticInt(counter, "disables");
    const int internalDisables = StaticInt(counter, "internalDisables");
    MonoScript* script = Script("DisableCounter");
    // Not held by the fixture: the collection destroys it.
    MonoBehaviour* scriptable = NewObject<MonoBehaviour>();
    scriptable->SetScript(PPtr<MonoScript>(script));
    // Kept as a number because the object is destroyed below, and its pointer must not be used
    // after that.
    const int32_t scriptableID = scriptable->GetInstanceID();

    // Everything else alive in this process is kept by hide flag 32 for this one collection.
    std::vector<Object*> everything;
    Object::FindObjectsOfType(Object::GetClassIDStatic(), everything);
    std::vector<std::pair<Object*, int>> kept;
    // The script asset is flagged along with the rest, so it survives; the scriptable is left as
    // the one candidate for unloading.
    for (Object* object : everything)
        if (object != scriptable)
        {
            kept.emplace_back(object, object->GetHideFlags());
            // The flag is added to the object's existing ones, and the old value is stored first
            // so that it can be put back unchanged.
            object->SetHideFlagsObjectOnly(object->GetHideFlags() | 32);
        }
    UnusedAssetsScriptingHooks hooks;
    hooks.willUnloadBehaviour = &NotifyScriptComponentOfUnload;
    SetUnusedAssetsScriptingHooks(hooks);
    testing::internal::CaptureStdout();
    UnloadUnusedAssetsImmediate(false);
    testing::internal::GetCapturedStdout();
    // The hooks are set globally, so they are reset before anything else runs a collection.
    SetUnusedAssetsScriptingHooks(UnusedAssetsScriptingHooks());
    // The stored pointers are still good here because the flag kept these objects through the
    // collection.
    for (const auto& entry : kept)
        entry.first->SetHideFlagsObjectOnly(entry.second);

    EXPECT_EQ(Object::IDToPointer(scriptableID), nullptr) << "nothing referenced it";
    EXPECT_EQ(StaticInt(counter, "disables"), disables + 1) << "told once before it went";
    EXPECT_EQ(StaticInt(counter, "internalDisables"), internalDisables + 1);
    EXPECT_NE(Object::IDToPointer(script->GetInstanceID()), nullptr);

    // A plain engine object passed to the notice is left alone.
    NotifyScriptComponentOfUnload(*script);
    EXPECT_EQ(StaticInt(counter, "disables"), disables + 1);
}

// The sort key is the script's execution order, lowest first, with 0 for a behaviour without a
// script. Here a and c have 50, b has -10 and none has 0, so the result is b, none, then a and c.
// The tie between those two goes to the higher instance ID.
TEST_F(MonoBehaviourTest, ScriptsAwakeByExecutionOrderThenHigherInstanceIDFirst)
{
    MonoScript* late = Script("PlayerScript");
    late->SetExecutionOrder(50);
    MonoScript* early = Script("SettingsAsset");
    early->SetExecutionOrder(-10);
    MonoBehaviour* a = Behaviour();
    MonoBehaviour* b = Behaviour();
    MonoBehaviour* c = Behaviour();
    MonoBehaviour* none = Behaviour();
    a->SetScriptAndClass(nullptr, late);
    b->SetScriptAndClass(nullptr, early);
    c->SetScriptAndClass(nullptr, late);
    EXPECT_EQ(GetBehaviourScriptExecutionOrder(a), 50);
    EXPECT_EQ(GetBehaviourScriptExecutionOrder(none), 0);
    EXPECT_EQ(GetBehaviourScriptExecutionOrder(late), 0) << "not a script component";

    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Added in an order that differs from the expected one, so the result cannot come from
    // insertion order.
    for (MonoBehaviour* behaviour : {a, b, c, none})
        queue.Add(*behaviour);
    queue.AwakeAll(kDidLoadFromDisk, false);
    // The bucket is read after AwakeAll, which leaves its items in place in the order they were
    // woken.
    const dynamic_array<AwakeFromLoadQueue::Item>& bucket =
        queue.GetBucket(AwakeFromLoadQueue::kMonoBehaviourQueue);
    ASSERT_EQ(bucket.size(), 4u);
    // Instance IDs grow more negative: c was made after a.
    const int32_t higherLate = std::max(a->GetInstanceID(), c->GetInstanceID());
    const int32_t lowerLate = std::min(a->GetInstanceID(), c->GetInstanceID());
    EXPECT_EQ(bucket[0].instanceID, b->GetInstanceID());
    EXPECT_EQ(bucket[1].instanceID, none->GetInstanceID());
    EXPECT_EQ(bucket[2].instanceID, higherLate);
    EXPECT_EQ(bucket[3].instanceID, lowerLate);
}

TEST_F(MonoBehaviourTest, ProducedBehaviourIsBoundToItsScriptByTheLoaderHook)
{
    MonoScript* script = Script("NamespacedScript", "Game");
    MonoBehaviour* behaviour = Behaviour();
    BindProducedScriptComponent(*behaviour, script->GetInstanceID(), script);
    EXPECT_EQ(behaviour->GetScript().GetInstanceID(), script->GetInstanceID());
    EXPECT_EQ(behaviour->GetClass(), Manager().GetMonoClass("NamespacedScript", "Game"));

    // No script found: the reference keeps the converted ID and the class is missing.
    MonoBehaviour* orphan = Behaviour();
    // 4242 is kept although no script came with it, so the reference is not lost; the type alone
    // says that the class is missing.
    BindProducedScriptComponent(*orphan, 4242, nullptr);
    EXPECT_EQ(orphan->GetScript().GetInstanceID(), 4242);
    EXPECT_EQ(orphan->GetScriptType(), kScriptTypeScriptMissing);

    std::string name;
    EXPECT_TRUE(GetBehaviourScriptFullClassName(*behaviour, name));
    EXPECT_EQ(name, "Game.NamespacedScript");
    // A behaviour without a class and an object that is no behaviour both answer false, so callers
    // have to check the result before using the name.
    EXPECT_FALSE(GetBehaviourScriptFullClassName(*orphan, name));
    EXPECT_FALSE(GetBehaviourScriptFullClassName(*script, name)) << "not a script component";
}

TEST_F(MonoBehaviourTest, ThreadedWrapperLookUpAnswersTheWrapperOfALiveObject)
{
    MonoBehaviour* behaviour = Behaviour();
    behaviour->SetScript(PPtr<MonoScript>(Script("PlayerScript")));
    EXPECT_EQ(ScriptingWrapperForInstanceIDThreaded(0), nullptr);
    EXPECT_EQ(ScriptingWrapperForInstanceIDThreaded(behaviour->GetInstanceID()), behaviour->GetInstance());
    EXPECT_EQ(ScriptingWrapperForInstanceIDThreaded(987654), nullptr);
}

TEST_F(MonoBehaviourTest, ReferenceToScriptingObjectLooksUpPlainlyOrUnderTheObjectLock)
{
    MonoBehaviour* behaviour = Behaviour();
    behaviour->SetScript(PPtr<MonoScript>(Script("PlayerScript")));
    const int32_t id = behaviour->GetInstanceID();
    // Runs the same lookups on both paths, since the flag changes how the object table is read but
    // must not change the answer.
    for (uint32_t flags : {0u, uint32_t(kThreadedSerialization)})
    {
        SCOPED_TRACE(flags);
        EXPECT_EQ(PPtrToScriptingObject(0, flags), nullptr);
        EXPECT_EQ(PPtrToScriptingObject(id, flags), behaviour->GetInstance());
        // An ID that no object and no file holds.
        EXPECT_EQ(PPtrToScriptingObject(987654, flags), nullptr);
    }

    std::vector<GeneralMonoObject*> reported;
    // A static can be used in the lambda without a capture. It is assigned in a separate statement
    // because a static's initializer runs once, and on a repeated run it would still point at the
    // previous run's vector.
    static std::vector<GeneralMonoObject*>* s_Reported;
    s_Reported = &reported;
    ReportScriptingObjectsTransfer transfer([](GeneralMonoObject* object) { s_Reported->push_back(object); });
    GeneralMonoObject object{behaviour->GetInstance(), nullptr};
    transfer.ReportScriptingObject(&object);
    // What is reported is the address of the holder passed in, not the managed object inside it,
    // so the receiver can reach the holder itself.
    EXPECT_EQ(reported, (std::vector<GeneralMonoObject*>{&object}));
}

TEST_F(MonoBehaviourTest, ScriptComponentOfAFileNamesItsScriptInTheLayoutMismatch)
{
    // A file with a script asset (local ID 1) and a behaviour (local ID 2) that refers to
    // it and carries four bytes of script fields the player does not read.
    MonoScript* script = Script("NamespacedScript", "Game");
    MonoBehaviour* behaviour = Behaviour();
    behaviour->SetScriptReference(script->GetInstanceID());
    sfwriter::WriterDescription d;
    // Without type trees the file carries no layout of its own, so the extra script bytes can show
    // up only as a difference in length.
    d.typeTreesEnabled = false;
    for (Object* object : {static_cast<Object*>(script), static_cast<Object*>(behaviour)})
    {
        sfwriter::WriterType type;
        type.typeID = object->GetClassID();
        d.types.push_back(type);
    }
    sfwriter::ReferenceTable references;
    // Maps the script's ID in this process to file 0, the file itself, and local ID 1. The
    // behaviour's record then points at the script stored beside it and not at the one in memory.
    references[script->GetInstanceID()] = LocalSerializedObjectIdentifier{0, 1};
    sfwriter::WriterObject scriptObject;
    scriptObject.localID = 1;
    scriptObject.typeID = scriptObject.classID = 115;
    scriptObject.data = sfwriter::WriteObjectBytes(*script, false);
    sfwriter::WriterObject behaviourObject;
    behaviourObject.localID = 2;
    behaviourObject.typeID = behaviourObject.classID = 114;
    behaviourObject.data = sfwriter::WriteObjectBytesWithReferences(*behaviour, false, references);
    behaviourObject.data.insert(behaviourObject.data.end(), {1, 2, 3, 4});
    d.objects = {scriptObject, behaviourObject};

    // The process ID in the name keeps test processes running at the same time out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelva-mono-layout-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "level0").string();
    ASSERT_TRUE(sfwriter::WriteSerializedFileToPath(path, d));

    PersistentManager manager;
    // The loaded objects go and the previous manager comes back however the test ends: a
    // behaviour or script left alive would be reported by the next domain reload of the process.
    struct LoadedObjects
    {
        PersistentManager* previous;
        std::filesystem::path folder;
        Object* script = nullptr;
        Object* behaviour = nullptr;
        // The objects go while the test's manager is still installed, the behaviour before its
        // script. This guard is declared after the manager, so it also runs before the manager is
        // destroyed.
        ~LoadedObjects()
        {
            for (Object* object : {behaviour, script})
                if (object != nullptr)
                    Object::DestroySingleObject(object);
            SetPersistentManager(previous);
            std::filesystem::remove_all(folder);
        }
    } loadedObjects{SetPersistentManager(&manager), folder};
    LoggedEntries().clear();
    Object* loadedScript = ReadObjectFromPersistentManager(manager.InstanceIDFromPathAndLocalID(path, 1));
    // Stored before the assertion, because a failing ASSERT returns from the test and the guard
    // must already know what to destroy.
    loadedObjects.script = loadedScript;
    ASSERT_NE(dynamic_zelva_object_cast<MonoScript>(loadedScript), nullptr);
    Object* loaded = ReadObjectFromPersistentManager(manager.InstanceIDFromPathAndLocalID(path, 2));
    loadedObjects.behaviour = loaded;
    MonoBehaviour* loadedBehaviour = dynamic_zelva_object_cast<MonoBehaviour>(loaded);
    ASSERT_NE(loadedBehaviour, nullptr);
    EXPECT_EQ(loadedBehaviour->GetScript().GetInstanceID(), loadedScript->GetInstanceID());
    EXPECT_EQ(loadedBehaviour->GetClass(), Manager().GetMonoClass("NamespacedScript", "Game"));
    EXPECT_TRUE(loadedBehaviour->HasManagedInstance());
    // The expected text is built from the record's size without the added bytes. For a 64-byte
    // record it would say that 60 bytes were read but 64 expected.
    const size_t recordSize = behaviourObject.data.size() - 4;
    const std::string expected = "A script behaviour (probably Game.NamespacedScript?) has a different "
                                 "serialization layout when loading. (Read " +
                                 std::to_string(recordSize) + " bytes but expected " +
                                 std::to_string(recordSize + 4) + " bytes)";
    EXPECT_EQ(CountLogged(expected), 1) << (LoggedEntries().empty() ? "" : LoggedEntries().back().message);
}

// The missing-script report, made on a thread other than the main one as the loading thread
// makes it, reads nothing in: a script asset that is in a file but not loaded stays unloaded
// (the object table the main thread reads without a lock is not written), and the report
// still names the game object; a script already loaded is named.
TEST_F(MonoBehaviourTest, TheMissingScriptReportOffTheMainThreadLoadsNothing)
{
    // One script asset serves two purposes: it is the loaded script of the second case, and its
    // bytes make the file whose copy must stay unloaded in the first.
    MonoScript* vanished = Script("Vanished");
    sfwriter::WriterDescription d;
    sfwriter::WriterType type;
    type.typeID = 115;
    d.types.push_back(type);
    d.typeTreesEnabled = false;
    sfwriter::WriterObject scriptObject;
    scriptObject.localID = 1;
    scriptObject.typeID = scriptObject.classID = 115;
    scriptObject.data = sfwriter::WriteObjectBytes(*vanished, false);
    d.objects = {scriptObject};
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelva-mono-report-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "scripts.assets").string();
    ASSERT_TRUE(sfwriter::WriteSerializedFileToPath(path, d));
    PersistentManager manager;
    struct Restore
    {
        PersistentManager* previous;
        std::filesystem::path folder;
        int32_t fileScript = 0;
        ~Restore()
        {
            // Looked up by ID because normally nothing was loaded; the object is there only if the
            // report read it in, and then it has to go before the manager does.
            if (Object* loaded = Object::IDToPointer(fileScript))
                Object::DestroySingleObject(loaded);
            SetPersistentManager(previous);
            std::filesystem::remove_all(folder);
        }
    } restore{SetPersistentManager(&manager), folder};
    // Gives the stored script an ID without reading it, which is the state the first case needs.
    restore.fileScript = manager.InstanceIDFromPathAndLocalID(path, 1);
    ASSERT_GT(restore.fileScript, 0);

    struct Case
    {
        const char* name;
        int32_t scriptID;
        const char* className; // as the report names it
    } cases[] = {
        {"a script in a file, not loaded", restore.fileScript, "unknown"},
        {"a loaded script", vanished->GetInstanceID(), "\"Vanished\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoBehaviour* behaviour = Behaviour();
        // This first call already reports the missing script on the main thread. The next line
        // replaces just the reference, and the log is then cleared, so that what is counted comes
        // from the other thread.
        behaviour->SetScript(PPtr<MonoScript>(vanished));
        behaviour->SetScriptReference(c.scriptID);
        LoggedEntries().clear();
        std::thread loading([&] { behaviour->SetScript(behaviour->GetScript()); });
        // Joined at once: the lambda captures by reference, and the checks below need the report
        // to be finished.
        loading.join();
        EXPECT_EQ(Object::IDToPointer(restore.fileScript), nullptr) << "the report read the script in";
        const std::string expected =
            std::string(
                "The referenced script on this Behaviour is missing! (game object none, script class ") +
            c.className + ")";
        EXPECT_EQ(CountLogged(expected), 1)
            << (LoggedEntries().empty() ? "" : LoggedEntries().back().message);
    }
}

// A contact is stored once for both sides, and the flipped byte picks the viewer. Unflipped, the
// other party is index 1, the velocity is negated and the normals are kept. Flipped, it is index
// 0, the velocity is kept and the normals are negated. A stored x velocity of 4 therefore arrives
// as -4 or 4, while the impulse is the same for both.
TEST_F(MonoBehaviourTest, CollisionIsSeenFromTheSideItsFlippedByteNames)
{
    MonoBehaviour* body0 = Behaviour();
    MonoBehaviour* collider0 = Behaviour();
    MonoBehaviour* body1 = Behaviour();
    MonoBehaviour* collider1 = Behaviour();
    // The conversion hands managed code the wrappers of these objects, so they need instances;
    // behaviours can stand in for bodies and colliders.
    for (MonoBehaviour* object : {body0, collider0, body1, collider1})
        object->SetScript(PPtr<MonoScript>(Script("PlayerScript")));

    Collision collision;
    collision.rigidbody[0] = body0;
    collision.collider[0] = collider0;
    collision.rigidbody[1] = body1;
    collision.collider[1] = collider1;
    collision.impulse = Vector3f(1.0f, 2.0f, 3.0f);
    collision.relativeVelocity = Vector3f(4.0f, -5.0f, 6.0f);
    ContactPoint contact;
    contact.thisCollider = collider0;
    contact.otherCollider = collider1;
    contact.point = Vector3f(7.0f, 8.0f, 9.0f);
    contact.normal = Vector3f(0.0f, 1.0f, -1.0f);
    collision.contacts = {contact, contact};
    // The second contact has no other collider, which must arrive as ID 0 on whichever side it
    // ends up.
    collision.contacts[1].otherCollider = nullptr;

    struct Case
    {
        uint8_t flipped;
        MonoBehaviour* rigidbody;
        MonoBehaviour* collider;
        float velocitySign;
        float normalSign;
    };
    const Case cases[] = {{0, body1, collider1, -1.0f, 1.0f}, {1, body0, collider0, 1.0f, -1.0f}};
    MonoFunctionTable& mono = gMonoFunctions;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        collision.flipped = c.flipped;
        MonoObject* managed = ConvertContactToManagedCollision(collision);
        ASSERT_NE(managed, nullptr);
        MonoClass* klass = mono.mono_object_get_class(managed);
        EXPECT_EQ(klass, Common().collision);
        auto field = [&](const char* name) { return mono.mono_class_get_field_from_name(klass, name); };
        float impulse[3], velocity[3];
        MonoObject* rigidbody = nullptr;
        MonoObject* collider = nullptr;
        MonoArray* contacts = nullptr;
        mono.mono_field_get_value(managed, field("m_Impulse"), impulse);
        mono.mono_field_get_value(managed, field("m_RelativeVelocity"), velocity);
        mono.mono_field_get_value(managed, field("m_Rigidbody"), &rigidbody);
        mono.mono_field_get_value(managed, field("m_Collider"), &collider);
        mono.mono_field_get_value(managed, field("m_Contacts"), &contacts);
        EXPECT_EQ(impulse[0], 1.0f);
        EXPECT_EQ(impulse[2], 3.0f);
        EXPECT_EQ(velocity[0], 4.0f * c.velocitySign);
        EXPECT_EQ(velocity[1], -5.0f * c.velocitySign);
        EXPECT_EQ(rigidbody, c.rigidbody->GetInstance());
        EXPECT_EQ(collider, c.collider->GetInstance());
        ASSERT_EQ(scripting_array_length_safe(contacts), 2u);
        EXPECT_EQ(scripting_class_array_element_size(Common().contactPoint), 32) << "managed contact point";

        const int32_t id0 = collider0->GetInstanceID();
        const int32_t id1 = collider1->GetInstanceID();
        // One row per contact, holding this collider's ID and then the other's. Flipping swaps the
        // pair, so the second contact reads id0, 0 unflipped and 0, id0 flipped.
        const int32_t expectedIDs[2][2] = {{c.flipped ? id1 : id0, c.flipped ? id0 : id1},
                                           {c.flipped ? 0 : id0, c.flipped ? id0 : 0}};
        for (uint32_t i = 0; i < 2; ++i)
        {
            // Reads the element as raw bytes to pin the layout: point at 0, normal at 12, the two
            // collider IDs at 24, 32 bytes in all. A change to the managed struct has to be
            // matched in the native conversion.
            const char* element = static_cast<const char*>(scripting_array_element_ptr(contacts, i, 32));
            float point[3], normal[3];
            int32_t ids[2];
            std::memcpy(point, element, 12);
            std::memcpy(normal, element + 12, 12);
            std::memcpy(ids, element + 24, 8);
            EXPECT_EQ(point[0], 7.0f);
            EXPECT_EQ(point[2], 9.0f);
            EXPECT_EQ(normal[1], 1.0f * c.normalSign);
            EXPECT_EQ(normal[2], -1.0f * c.normalSign);
            EXPECT_EQ(ids[0], expectedIDs[i][0]) << int(c.flipped) << " contact " << i;
            EXPECT_EQ(ids[1], expectedIDs[i][1]) << int(c.flipped) << " contact " << i;
        }
    }

    // A collision with nothing filled in must still convert, and its contacts must be an array of
    // length 0, so that a script can loop over it without a null check.
    Collision empty;
    MonoObject* managed = ConvertContactToManagedCollision(empty);
    ASSERT_NE(managed, nullptr);
    MonoArray* contacts = nullptr;
    mono.mono_field_get_value(managed, mono.mono_class_get_field_from_name(Common().collision, "m_Contacts"),
                              &contacts);
    EXPECT_EQ(scripting_array_length_safe(contacts), 0u) << "an empty array, not null";
    EXPECT_NE(contacts, nullptr);
}
