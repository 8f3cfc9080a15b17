/*
 * Checks how script and text assets are stored, how a script finds its managed class, and how
 * scripts of one class share a reference-counted cache. The record tests write an object to bytes
 * or a type tree and read it into a fresh object. The fixture tests build a script from names,
 * awaken it, then look at the cache that the awake attached and at the manager's registry. The
 * registry and the set of runtime scripts are shared by the tests of one process, so scripts are
 * held by owners that clean them up, and the tests that count the set clear it before and after.
 */
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/Tests/TypeTreeTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace monotest;

namespace
{
// Gives both holder types the same two-step end of life. MainThreadCleanup comes first because it
// gives back the script's reference to its shared cache. The cache tests rely on that: a reference
// left behind would keep a cache registered for the next test that expects none.
struct ScriptDeleter
{
    void operator()(Object* object) const
    {
        if (object != nullptr)
        {
            object->MainThreadCleanup();
            Object::DestroySingleObject(object);
        }
    }
};
typedef std::unique_ptr<MonoScript, ScriptDeleter> ScriptHolder;
typedef std::unique_ptr<TextAsset, ScriptDeleter> TextHolder;

// The returned script belongs to the caller, who normally wraps it in a ScriptHolder. Only the
// names are set here. The class is looked up by a later awake, and until then the script type
// stays kScriptTypeNotInitialized. The assembly is given with its ".dll" ending, which the cache
// key text leaves out.
MonoScript* NewScript(const std::string& className, const std::string& nameSpace,
                      const std::string& assembly = "Assembly-CSharp.dll")
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init("", className, nameSpace, assembly, false);
    return script;
}

// Hands back the position at which reading ended, so a caller can tell whether the whole record
// was used. The byte order is a template argument, so a caller that picks it at run time has to
// branch between the two instantiations.
template <bool kSwap> void ReadStreamed(Object& object, const std::vector<uint8_t>& bytes, size_t& consumed)
{
    consumed = streamtest::ReadStreamed<kSwap>(object, bytes).end;
}

// The record of a script asset of version 1: the fields of today's record followed by the
// assembly identifier.
struct VersionOneScriptRecord
{
    // The defaults are what the mapping test stores in every row; it replaces only the namespace
    // and the identifier. "Mover" is there to show that the class name comes through the
    // conversion unchanged.
    std::string name = "Old";
    int32_t executionOrder = 0;
    Hash128 hash;
    std::string className = "Mover", nameSpace, assemblyName;
    bool isEditorScript = false;
    std::string assemblyIdentifier;
    // The old record presents itself under the type name of the real asset, so the tree built from
    // it has the root type that a stored script would have.
    static const char* GetTypeString() { return "MonoScript"; }
    // One function yields both the type tree and the bytes, so the two agree on field order and
    // names. Adding, moving or renaming a field here changes the old format under test, not just
    // this helper.
    template <class T> void Transfer(T& transfer)
    {
        // Marks the tree as version 1, while today's record is version 4. The difference tells the
        // reader that the assembly identifier still has to be converted.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(executionOrder, "m_ExecutionOrder");
        transfer.Transfer(hash, "m_PropertiesHash");
        transfer.Transfer(className, "m_ClassName");
        transfer.Transfer(nameSpace, "m_Namespace");
        transfer.Transfer(assemblyName, "m_AssemblyName");
        transfer.Transfer(isEditorScript, "m_IsEditorScript");
        transfer.Transfer(assemblyIdentifier, "m_AssemblyIdentifier");
    }
};
} // namespace

// Walks the children of the tree root in step with the expected list, so a renamed, added, dropped
// or moved field fails. Stored assets are described by these names and types, so a failure here
// means that the format has changed.
TEST(MonoScriptRecord, TypeTreeNamesTheFieldsWithTheirTypesAndFlagsInOrder)
{
    ScriptHolder script(NewObject<MonoScript>());
    const TypeTree tree = sfwriter::BuildObjectTypeTree(*script);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "MonoScript");
    EXPECT_EQ(root.GetNode().m_Version, 4);
    struct Expected
    {
        const char* name;
        const char* type;
        uint32_t metaFlags;
    };
    const Expected expected[] = {{"m_Name", "string", 1},
                                 {"m_ExecutionOrder", "int", 0x10},
                                 {"m_PropertiesHash", "Hash128", 0x10},
                                 {"m_ClassName", "string", 0x10},
                                 {"m_Namespace", "string", 0x10},
                                 {"m_AssemblyName", "string", 0x10},
                                 {"m_IsEditorScript", "bool", 1}};
    TypeTreeIterator field = root.Children();
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.name);
        // Stops the test if the tree has fewer fields than the list, before the null iterator is
        // read.
        ASSERT_FALSE(field.IsNull()) << e.name;
        EXPECT_STREQ(field.Name(), e.name);
        EXPECT_STREQ(field.Type(), e.type) << e.name;
        // Only bit 0x10 is compared. For "m_ClassName" it must be set; for "m_Name", listed with
        // 1, the masked value is 0 and the bit must be clear.
        EXPECT_EQ(field.GetNode().m_MetaFlag & 0x10u, e.metaFlags & 0x10u) << e.name;
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull()) << "the text and the path of a text asset are not part of the record";
    // The hash is sixteen single bytes.
    int bytes = 0;
    for (TypeTreeIterator b = FindByPath(root, "m_PropertiesHash").Children(); !b.IsNull(); b = b.Next())
    {
        EXPECT_STREQ(b.Type(), "UInt8");
        ++bytes;
    }
    EXPECT_EQ(bytes, 16);
}

TEST(MonoScriptRecord, StreamedRoundTripInBothByteOrdersWithNothingAfterTheFlag)
{
    ScriptHolder source(NewObject<MonoScript>());
    source->SetName("Mover");
    source->Init("text is not stored", "Mover", "Game.Logic", "Assembly-CSharp.dll", true);
    // A negative number whose bytes differ shows a missing swap: -250 is 0xFFFFFF06, and read in
    // the wrong order it would be 0x06FFFFFF.
    source->SetExecutionOrder(-250);

    for (bool bigEndian : {false, true})
    {
        // The sizes add up to 85 bytes. Aligning after the final flag would make it 88, so the
        // size check catches padding added by the writer, and the check of the consumed count
        // catches a reader that expects some.
        const std::vector<uint8_t> bytes = sfwriter::WriteObjectBytes(*source, bigEndian);
        // "Mover" (4 + 5 + 3 pad) + order 4 + hash 16 + "Mover" 12 + "Game.Logic" (4 + 10 + 2)
        // + "Assembly-CSharp.dll" (4 + 19 + 1) + flag 1: no alignment after the final byte.
        EXPECT_EQ(bytes.size(), 12u + 4u + 16u + 12u + 16u + 24u + 1u) << bigEndian;
        ScriptHolder loaded(NewObject<MonoScript>());
        size_t consumed = 0;
        if (bigEndian)
            ReadStreamed<true>(*loaded, bytes, consumed);
        else
            ReadStreamed<false>(*loaded, bytes, consumed);
        EXPECT_EQ(consumed, bytes.size());
        EXPECT_STREQ(loaded->GetName(), "Mover");
        EXPECT_EQ(loaded->GetExecutionOrder(), -250) << bigEndian;
        EXPECT_EQ(loaded->GetScriptClassName(), "Mover");
        EXPECT_EQ(loaded->GetNameSpace(), "Game.Logic");
        EXPECT_EQ(loaded->GetAssemblyName(), "Assembly-CSharp.dll");
        EXPECT_TRUE(loaded->IsEditorScript());
        EXPECT_EQ(loaded->GetScript(), "");
    }
}

// Each row writes a version 1 record and reads it into today's class through the old tree, which
// is how an asset stored before the assembly name existed gets one.
TEST(MonoScriptRecord, VersionOneAssemblyIdentifiersAreMapped)
{
    struct Case
    {
        const char* identifier;
        const char* nameSpace;
        const char* assembly;
        const char* expectedNamespace;
    };
    // Two identifiers are known names, mapped to an engine assembly and, with an empty stored
    // namespace, to a namespace too. Other identifiers become "Assembly - " + identifier + ".dll"
    // and keep their namespace. The last row differs from the first by a trailing space, so it
    // takes the general path and the space survives before ".dll". This pins an exact comparison
    // without trimming.
    const Case cases[] = {{"Zelva Engine Special", "", "ZelvaEngine.dll", "ZelvaEngine"},
                          {"Zelva Editor Special", "", "ZelvaEditor.dll", "ZelvaEditor"},
                          {"CSharp", "Kept", "Assembly - CSharp.dll", "Kept"},
                          {"Zelva Engine Special ", "Kept", "Assembly - Zelva Engine Special .dll", "Kept"}};
    for (const Case& c : cases)
    {
        // The row number is the distance of the element from the start of the array, which works
        // only because the loop variable is a reference to the element and not a copy.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.identifier);
        VersionOneScriptRecord record;
        record.nameSpace = c.nameSpace;
        record.assemblyIdentifier = c.identifier;
        const TypeTree tree = typetreetest::BuildTree(record);
        const std::vector<uint8_t> bytes = typetreetest::WriteStreamed(record);

        ScriptHolder loaded(NewObject<MonoScript>());
        streamtest::ReadSafeBinary(*loaded, tree.Root(), bytes);
        EXPECT_EQ(loaded->GetAssemblyName(), c.assembly) << c.identifier;
        EXPECT_EQ(loaded->GetNameSpace(), c.expectedNamespace) << c.identifier;
        EXPECT_EQ(loaded->GetScriptClassName(), "Mover");
    }
}

// An empty namespace must not leave a leading dot, and a namespace that contains dots itself is
// joined as it stands: "A.B" and "Mover" give "A.B.Mover".
TEST(MonoScriptRecord, FullClassNameJoinsTheNamespace)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "Mover"}, {"Game", "Game.Mover"}, {"A.B", "A.B.Mover"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.first);
        ScriptHolder script(NewObject<MonoScript>());
        script->Init("", "Mover", c.first, "Assembly-CSharp.dll", false);
        EXPECT_EQ(script->GetScriptFullClassName(), c.second);
    }
}

TEST(TextAssetText, InvalidTextKeepsTheBytesBelow7FUnlessAskedToKeepIt)
{
    ASSERT_TRUE(StartRuntime());
    ScriptHolder script(NewObject<MonoScript>());
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it, so the whole text is
    // invalid and gets filtered byte by byte. 0xC3, 0x7F and 0xFF are dropped and "ab(cd" remains.
    // The literal is split because "c" and "d" are hex digits and would otherwise be taken into
    // the escape before them.
    const std::string invalid = std::string("ab\xC3\x28") + "c\x7F" + "d\xFF";
    script->SetScript(invalid);
    EXPECT_EQ(script->GetScript(), "ab(cd");
    script->SetScriptText(invalid, true);
    EXPECT_EQ(script->GetScript(), invalid);
    // These bytes are above 7F as well but form valid UTF-8. The filter is therefore chosen for
    // the text as a whole and must not run on valid text.
    script->SetScript("gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(script->GetScript(), "gr\xC3\xBC\xC3\x9F") << "valid text is kept as it is";
}

// Script assets over the loaded test assemblies.
class MonoScriptTest : public ScriptingFixture
{
protected:
    // This override replaces the base's set-up, so it has to call it explicitly, and does so
    // before the script classes are prepared.
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        EnsureScriptClasses();
    }
};

TEST_F(MonoScriptTest, RebuildResolvesTheClassAndItsScriptType)
{
    struct Case
    {
        const char* className;
        const char* nameSpace;
        int scriptType;
    };
    // The rows cover the usable kinds of class and the reasons for refusing one. In
    // "GenericScript`1" the suffix is the runtime's own naming: a backtick and the number of type
    // parameters.
    const Case cases[] = {{"PlayerScript", "", kScriptTypeMonoBehaviourDerived},
                          {"NamespacedScript", "Game", kScriptTypeMonoBehaviourDerived},
                          {"SettingsAsset", "", kScriptTypeScriptableObjectDerived},
                          {"AbstractScript", "", kScriptTypeClassIsAbstract},
                          {"GenericScript`1", "", kScriptTypeClassIsGeneric},
                          {"PlainClass", "", kScriptTypeClassNotDerivedFromMonoBehaviour},
                          {"NoSuchClass", "", kScriptTypeScriptMissing}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.className);
        ScriptHolder script(NewScript(c.className, c.nameSpace));
        EXPECT_EQ(script->GetScriptType(), kScriptTypeNotInitialized) << "no cache before the first awake";
        script->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(script->GetScriptType(), c.scriptType) << c.className;
        // Only a missing class leaves the pointer null. Abstract, generic and plain classes are
        // refused by script type yet still resolved, so a non-null class does not mean that the
        // script can be used.
        if (c.scriptType == kScriptTypeScriptMissing)
            EXPECT_EQ(script->GetClass(), nullptr);
        else
            EXPECT_EQ(script->GetClass(), Manager().GetMonoClass(c.className, c.nameSpace)) << c.className;
    }
}

// The cache is built by exactly one of the two awake calls. With the threaded bit set,
// AwakeFromLoad leaves that work to AwakeFromLoadThreaded, so a loader that sets the bit must call
// both.
TEST_F(MonoScriptTest, AwakeWithTheThreadedBitLeavesTheCacheAndTheThreadedAwakeBuildsIt)
{
    ScriptHolder script(NewScript("PlayerScript", ""));
    script->AwakeFromLoad(static_cast<AwakeFromLoadMode>(2));
    EXPECT_EQ(script->GetScriptCache(), nullptr);
    script->AwakeFromLoadThreaded();
    ASSERT_NE(script->GetScriptCache(), nullptr);
    EXPECT_EQ(script->GetClass(), ScriptClass("PlayerScript"));
    // Cleanup drops the cache and with it the class. The holder runs it again at the end of the
    // test, so cleaning up a script that has no cache must do nothing.
    script->MainThreadCleanup();
    EXPECT_EQ(script->GetScriptCache(), nullptr);
    EXPECT_EQ(script->GetClass(), nullptr);
}

TEST_F(MonoScriptTest, ScriptsOfOneClassShareACacheThatLivesAsLongAsOneHoldsIt)
{
    MonoClass* klass = ScriptClass("DerivedPlayerScript");
    const uint32_t key = GetScriptClassKey(GetScriptClassKeyText(klass));
    // The key text is assembly, namespace and class joined by colons; an empty namespace leaves
    // the two colons side by side.
    EXPECT_EQ(GetScriptClassKeyText(klass), "Assembly-CSharp::DerivedPlayerScript");
    // Needs a class that no live script holds. A script left over from another test would keep its
    // cache registered and fail here.
    EXPECT_EQ(Manager().GetMonoScriptCache(key), nullptr);

    ScriptHolder first(NewScript("DerivedPlayerScript", ""));
    ScriptHolder second(NewScript("DerivedPlayerScript", ""));
    first->AwakeFromLoad(kDidLoadFromDisk);
    second->AwakeFromLoad(kDidLoadFromDisk);
    MonoScriptCache* cache = first->GetScriptCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(second->GetScriptCache(), cache);
    EXPECT_EQ(Manager().GetMonoScriptCache(key), cache);
    EXPECT_EQ(Manager().GetMonoScriptCache(std::string("Assembly-CSharp::DerivedPlayerScript")), cache);
    EXPECT_EQ(cache->refCount.load(), 3) << "the creation reference and one per script";

    // A rebuild takes a reference before giving its old one back.
    first->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(first->GetScriptCache(), cache);
    EXPECT_EQ(cache->refCount.load(), 3);

    // The count goes from 3 to 2, and the entry stays for the second script. After the second
    // cleanup only the creation reference would be left, and the registry then gives up the entry
    // as well.
    first->MainThreadCleanup();
    EXPECT_EQ(Manager().GetMonoScriptCache(key), cache);
    EXPECT_EQ(cache->refCount.load(), 2);
    second->MainThreadCleanup();
    EXPECT_EQ(Manager().GetMonoScriptCache(key), nullptr) << "the last release destroys the cache";

    // A cleaned script can be awakened again. The old cache pointer is dangling by now, so the
    // check goes through the key and asks only for some cache; a new one might even get the same
    // address.
    second->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_NE(Manager().GetMonoScriptCache(key), nullptr) << "the next holder builds a new one";
}

// The two scripts differ in class, namespace and assembly, yet both end up with one cache whose
// key is made from a fixed text. It is a real cache, so code that tests only for a null cache does
// not notice a missing class.
TEST_F(MonoScriptTest, MissingClassesShareTheClassNotFoundCache)
{
    ScriptHolder first(NewScript("Missing1", ""));
    ScriptHolder second(NewScript("Missing2", "Elsewhere", "Other.dll"));
    first->AwakeFromLoad(kDidLoadFromDisk);
    second->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_NE(first->GetScriptCache(), nullptr);
    EXPECT_EQ(first->GetScriptCache(), second->GetScriptCache());
    EXPECT_EQ(first->GetScriptCache()->key, GetScriptClassKey("ClassNotFound"));
    EXPECT_EQ(first->GetScriptType(), kScriptTypeScriptMissing);
}

TEST_F(MonoScriptTest, CacheKeysAreMurmurHashesOfTheKeyTextAndNestedNamesUsePlus)
{
    // 32-bit MurmurHash2 over each tail length (0-3 bytes after the 4-byte blocks).
    struct Case
    {
        const char* text;
        uint32_t seed;
        uint32_t hash;
    };
    // The lengths 0 to 3 have no full block, "abcd" is one block without a tail, and "abcde" and
    // the 13 bytes of "Hello, world!" leave a tail of one byte. "a" appears with two seeds to show
    // that the seed enters the result.
    const Case cases[] = {{"", 0, 0u},
                          {"a", 0, 0x92685F5Eu},
                          {"ab", 0, 0x1AA14063u},
                          {"abc", 0, 0x13577C9Bu},
                          {"abcd", 0, 0x26873021u},
                          {"abcde", 0, 0x5F09A8DEu},
                          {"a", 0xd00dd00d, 0x756498C1u},
                          {"Hello, world!", 0xd00dd00d, 0x7C7F0C19u}};
    for (const Case& c : cases)
        EXPECT_EQ(MurmurHash2(c.text, std::strlen(c.text), c.seed), c.hash) << c.text;
    // Pins the key function itself, so a change of its seed or input shows even when the hash
    // above still passes.
    EXPECT_EQ(GetScriptClassKey("ClassNotFound"), 0xFFE9EF98u);

    // The runtime names a nested class after its enclosing class with "/".
    MonoClass* nested = Manager().GetMonoClass("Outer/NestedScript", "Game");
    ASSERT_NE(nested, nullptr);
    // The lookup takes "Outer/NestedScript" but the key text has "+", so text used for a lookup by
    // key must be written in the second form.
    EXPECT_EQ(GetScriptClassKeyText(nested), "Assembly-CSharp:Game:Outer+NestedScript");
    EXPECT_EQ(GetScriptClassKeyText(Manager().GetMonoClass("NamespacedScript", "Game")),
              "Assembly-CSharp:Game:NamespacedScript");
}

TEST_F(MonoScriptTest, StateMachineFlagsComeFromTheBaseAndTheAttribute)
{
    struct Case
    {
        const char* className;
        bool stateMachine;
        bool shared;
    };
    // The elements name their type because the loop deduces its list from them; bare braces would
    // give it nothing to deduce from.
    for (const Case& c : {Case{"StateScript", true, false}, Case{"SharedStateScript", true, true},
                          Case{"SettingsAsset", false, false}})
    {
        ScriptHolder script(NewScript(c.className, ""));
        script->AwakeFromLoad(kDidLoadFromDisk);
        ASSERT_NE(script->GetScriptCache(), nullptr);
        EXPECT_EQ(script->GetScriptCache()->isStateMachineBehaviour, c.stateMachine) << c.className;
        EXPECT_EQ(script->GetScriptCache()->isSharedBetweenAnimators, c.shared) << c.className;
    }
}

// The base class declares every state message as an empty virtual method: only the
// overrides of a script class (or of a script base class) are its messages, so a behaviour
// without OnStateMove leaves root motion to the Animator.
TEST_F(MonoScriptTest, StateMessagesAreTheOverridesOnly)
{
    struct Case
    {
        const char* className;
        std::vector<int> messages;
    };
    // The third class has the two messages of the second plus OnStateIK, so overrides found in a
    // script base class count too.
    const Case cases[] = {
        {"StateScript", {}},
        {"OverridingStateScript", {kScriptMethodOnStateEnter, kScriptMethodOnStateMachineExit}},
        {"DerivedOverridingStateScript",
         {kScriptMethodOnStateEnter, kScriptMethodOnStateIK, kScriptMethodOnStateMachineExit}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        ScriptHolder script(NewScript(c.className, ""));
        script->AwakeFromLoad(kDidLoadFromDisk);
        const MonoScriptCache* cache = script->GetScriptCache();
        ASSERT_NE(cache, nullptr);
        // Visits the whole range, so a message reported without an override fails just like one
        // that is not found. This relies on the state messages having consecutive indices, with
        // the enter message first and the state machine exit last.
        for (int index = kScriptMethodOnStateEnter; index <= kScriptMethodOnStateMachineExit; ++index)
        {
            const bool expected = std::find(c.messages.begin(), c.messages.end(), index) != c.messages.end();
            EXPECT_EQ(!cache->methods[size_t(index)].IsEmpty(), expected) << "message " << index;
        }
    }
}

TEST_F(MonoScriptTest, RuntimeScriptSetFindsByNameAndClassAndDropsLostEntries)
{
    MonoScriptManager& set = Manager().GetMonoScriptManager();
    set.GetRuntimeScripts().clear();
    ScriptHolder player(NewScript("PlayerScript", ""));
    // Held by a raw pointer because the test destroys it midway; a holder would destroy it a
    // second time.
    MonoScript* lost = NewScript("SettingsAsset", "");
    ScriptHolder settings(NewScript("SettingsAsset", ""));
    player->AwakeFromLoad(kDidLoadFromDisk);
    settings->AwakeFromLoad(kDidLoadFromDisk);
    set.GetRuntimeScripts().insert(PPtr<MonoScript>::FromInstanceID(0));
    // Three scripts and the entry with ID 0 make four. One of the scripts is never awakened, so
    // making a script is enough to register it.
    ASSERT_EQ(set.GetRuntimeScripts().size(), 4u);

    // The ID has to be read while the object still exists; it is compared with the remaining
    // entries at the end.
    const int32_t lostID = lost->GetInstanceID();
    lost->MainThreadCleanup();
    Object::DestroySingleObject(lost);

    // The destroyed script had the same class name, so the lookup must pass over its stale entry
    // and return the living one.
    EXPECT_EQ(set.FindRuntimeScript(std::string("SettingsAsset")), settings.get());
    EXPECT_EQ(set.FindRuntimeScript(std::string("PlayerScript")), player.get());
    EXPECT_EQ(set.FindRuntimeScript(std::string("PlayerScrip")), nullptr) << "names compare whole";
    EXPECT_EQ(set.FindRuntimeScript(ScriptClass("PlayerScript")), player.get());
    EXPECT_EQ(set.FindRuntimeScript(static_cast<MonoClass*>(nullptr)), nullptr);
    EXPECT_EQ(set.FindRuntimeScript(ScriptClass("DerivedPlayerScript")), nullptr);
    // The lookups have removed the stale entries on their way: of four, the null ID and the
    // destroyed script are gone and two remain. Code that keeps an iterator into this set across a
    // lookup has to allow for that.
    for (const PPtr<MonoScript>& entry : set.GetRuntimeScripts())
    {
        EXPECT_NE(entry.GetInstanceID(), 0);
        EXPECT_NE(entry.GetInstanceID(), lostID);
    }
    EXPECT_EQ(set.GetRuntimeScripts().size(), 2u);
    set.GetRuntimeScripts().clear();
}

TEST_F(MonoScriptTest, ScriptsMadeForAClassCarryItsNamesAndAreRegistered)
{
    // The lookup by name below compares the class name alone, so an entry left by another test
    // with the same name could be returned instead.
    Manager().GetMonoScriptManager().GetRuntimeScripts().clear();
    ScriptHolder script(CreateMonoScriptForClass(Manager().GetMonoClass("NamespacedScript", "Game")));
    EXPECT_NE(script->GetInstanceID(), 0);
    EXPECT_EQ(script->GetScriptClassName(), "NamespacedScript");
    EXPECT_EQ(script->GetNameSpace(), "Game");
    EXPECT_EQ(script->GetAssemblyName(), "Assembly-CSharp.dll");
    EXPECT_EQ(script->GetClass(), Manager().GetMonoClass("NamespacedScript", "Game"))
        << "awakened as created";
    EXPECT_EQ(Manager().GetMonoScriptManager().FindRuntimeScript(std::string("NamespacedScript")),
              script.get());
    Manager().GetMonoScriptManager().GetRuntimeScripts().clear();
}

// Codes from 0 to 2 are valid and have no text, while negative codes explain the refusal. Validity
// is bounded on both sides: 3 is not a valid type either. An empty class name is shown as
// 'Unknown'.
TEST(ScriptTypeErrors, EachCodeHasItsText)
{
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {1, ""},
        {2, ""},
        {-1, "The class named 'Mover' is not yet initialized!"},
        {-2, "The class named 'Mover' is not derived from MonoBehaviour or ScriptableObject!"},
        {-3, "The class named 'Mover' does not exist!"},
        {-4, "The class named 'Mover' is abstract. The script class can't be abstract!"},
        {-5, "The class named 'Mover' is an interface. The script can't be an interface!"},
        {-6, "The class named 'Mover' is generic. Generic MonoBehaviours are not supported!"},
        {-7, "The referenced script on this Behaviour is missing!"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatScriptTypeError(c.first, "Mover"), c.second) << c.first;
    EXPECT_EQ(FormatScriptTypeError(-3, ""), "The class named 'Unknown' does not exist!");
    for (int code : {0, 1, 2})
        EXPECT_TRUE(IsValidScriptType(code));
    for (int code : {-1, -2, -7, 3})
        EXPECT_FALSE(IsValidScriptType(code));
}

TEST(TextAssetRecord, NameTextAndPathRoundTripWithTheirTypeTree)
{
    TextHolder source(NewObject<TextAsset>());
    TextAsset& text = *source;
    text.SetName("Readme");
    // The explicit length of 9 carries the text past its embedded zero: four letters, the zero,
    // three letters and 0xFF. Without it the string would end after "line".
    text.AssignScript(std::string("line\0two\xFF", 9));
    text.SetPathName("Assets/Readme.txt");

    const TypeTree tree = sfwriter::BuildObjectTypeTree(text);
    EXPECT_STREQ(tree.Root().Type(), "TextAsset");
    const std::pair<const char*, uint32_t> fields[] = {
        {"m_Name", 1}, {"m_Script", 0x4000001}, {"m_PathName", 1}};
    TypeTreeIterator field = tree.Root().Children();
    for (const auto& f : fields)
    {
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.Name(), f.first);
        EXPECT_STREQ(field.Type(), "string");
        field = field.Next();
    }

    const std::vector<uint8_t> bytes = sfwriter::WriteObjectBytes(text, false);
    // 12 + 16 + 24 gives 52 bytes. The 6, 9 and 17 characters are padded to 8, 12 and 20, the last
    // string included, whereas a script record ends unpadded after its flag.
    EXPECT_EQ(bytes.size(), (4u + 8u) + (4u + 12u) + (4u + 20u)) << "each string aligned to 4";
    TextHolder loaded(NewObject<TextAsset>());
    size_t consumed = 0;
    ReadStreamed<false>(*loaded, bytes, consumed);
    const TextAsset& back = *loaded;
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_STREQ(back.GetName(), "Readme");
    EXPECT_EQ(back.GetScript(), text.GetScript()) << "any bytes";
    EXPECT_EQ(back.GetPathName(), "Assets/Readme.txt");
    EXPECT_EQ(back.GetScriptClassName(), "");
}

TEST(NamedObjectBase, AbstractWithANameThatAnEqualNameLeavesAlone)
{
    EnsureScriptClasses();
    EXPECT_EQ(Object::Produce(130, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(NamedObject::PRODUCE(kMemBaseObject, kCreateObjectDefault), nullptr);
    ScriptHolder script(NewObject<MonoScript>());
    EXPECT_STREQ(script->GetName(), "");
    script->SetName("Texture");
    // Keeps the address, not the text: the same address after the second call shows that the
    // stored name was left alone. It must not be read once a different name has been set.
    const char* first = script->GetName();
    script->SetName("Texture");
    EXPECT_EQ(script->GetName(), first) << "an equal name is not re-assigned";
    script->SetName("Other");
    EXPECT_STREQ(script->GetName(), "Other");
    // A null name is accepted and clears the name, so GetName still returns an empty string and
    // not null.
    script->SetName(nullptr);
    EXPECT_STREQ(script->GetName(), "");
}

TEST_F(MonoScriptTest, RegistryKeepsACacheWithTwoReferencesAndListsCachesInKeyOrder)
{
    ScriptHolder player(NewScript("PlayerScript", ""));
    ScriptHolder settings(NewScript("SettingsAsset", ""));
    player->AwakeFromLoad(kDidLoadFromDisk);
    settings->AwakeFromLoad(kDidLoadFromDisk);
    MonoScriptCache* cache = player->GetScriptCache();
    // One creation reference and one script. The exact count matters, as the next call is meant to
    // find a holder besides the registry.
    ASSERT_EQ(cache->refCount.load(), 2);
    Manager().NotifyScriptCacheRelease(cache->key);
    EXPECT_EQ(Manager().GetMonoScriptCache(cache->key), cache) << "a holder besides the registry remains";
    // A key that is not registered must be ignored.
    Manager().NotifyScriptCacheRelease(0x12345u);

    std::vector<MonoScriptCache*> all;
    Manager().GetAllMonoScriptCaches(all);
    // Other caches may be registered as well, so only a lower bound is certain. The strict
    // comparison below also rules out two entries with the same key.
    ASSERT_GE(all.size(), 2u);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1]->key, all[i]->key);
    EXPECT_NE(std::find(all.begin(), all.end(), cache), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), settings->GetScriptCache()), all.end());
}

// Two key texts may share a 32-bit key: a registered cache never serves another class, and
// the other class's cache, kept outside the registry, is freed by its last holder.
TEST_F(MonoScriptTest, CacheWhoseKeyIsTakenByAnotherClassServesOnlyItsOwnClass)
{
    MonoClass* player = ScriptClass("PlayerScript");
    MonoClass* settings = ScriptClass("SettingsAsset");
    const std::string playerKey = GetScriptClassKeyText(player);
    // A cache of another class registered under the player class's key.
    MonoScriptCache* squatter = CreateMonoScriptCache(settings, playerKey, nullptr);
    // Stands in for a script that holds the cache. No real hash collision is needed, because the
    // cache was created with the class and the key text given separately.
    squatter->Retain();
    ASSERT_EQ(Manager().GetMonoScriptCache(squatter->key), squatter);

    // The key finds an entry, but its class is a different one, so a second cache with the same
    // key is made and left unregistered. A lookup by key alone would hand the player class the
    // settings class's methods.
    MonoScriptCache* own = GetOrCreateMonoScriptCache(player, nullptr);
    EXPECT_NE(own, squatter);
    EXPECT_EQ(own->klass, player);
    EXPECT_EQ(own->key, squatter->key);
    own->Retain();
    EXPECT_EQ(Manager().GetMonoScriptCache(own->key), squatter) << "the registered entry is kept";
    EXPECT_EQ(own->refCount.load(), 2);
    own->Release(); // the last holder: the unregistered cache is freed (the leak check sees it)
    // The freed cache had the same key, so its release must not remove the registered entry of the
    // other class. From here the test reads the key from the squatter, as the other pointer is
    // dangling.
    EXPECT_EQ(Manager().GetMonoScriptCache(squatter->key), squatter);
    squatter->Release();
    // Looks up by text because the squatter is gone too and its key can no longer be read.
    EXPECT_EQ(Manager().GetMonoScriptCache(playerKey), nullptr);
}
