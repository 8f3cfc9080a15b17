/*
 * Checks how a MonoManager's script set and assembly names are described, written, read back and
 * remapped, and what the manager answers while no managed runtime is loaded. The helpers turn the
 * script set into plain instance IDs and back, so that the tests compare lists of integers. The
 * reading tests take bytes, and for version 1 data a type tree too, from one object and read them
 * into another manager, then compare the two fields. The last test depends on the process-wide
 * function table and is skipped once a runtime has been loaded.
 */
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/Tests/TypeTreeTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

using namespace monotest;

namespace
{
// The IDs come out in the set's own iteration order, so comparing them with a list checks the
// order as well as the members.
std::vector<int32_t> ScriptIDs(MonoManager& manager)
{
    std::vector<int32_t> ids;
    for (const PPtr<MonoScript>& script : manager.GetMonoScriptManager().GetRuntimeScripts())
        ids.push_back(script.GetInstanceID());
    return ids;
}

// Replaces the set instead of adding to it, so a test can call it in each pass of a loop and start
// from the same IDs.
void SetScripts(MonoManager& manager, const std::vector<int32_t>& ids)
{
    // Bound by reference: filling a copy would leave the manager's own set as it was.
    MonoScriptManager::Scripts& scripts = manager.GetMonoScriptManager().GetRuntimeScripts();
    scripts.clear();
    for (int32_t id : ids)
        scripts.insert(PPtr<MonoScript>::FromInstanceID(id));
}

// The manager's record as data of version 1 stored it: the script set, the names and the
// custom DLLs.
struct VersionOneManagerRecord
{
    SerializedSetArray<PPtr<MonoScript>> scripts;
    std::vector<std::string> assemblyNames;
    SerializedSetArray<std::string> customDlls;
    static const char* GetTypeString() { return "MonoManager"; }
    template <class T> void Transfer(T& transfer)
    {
        // The version goes into the type tree, where the reader can tell this layout from the
        // manager's own version 2.
        transfer.SetVersion(1);
        transfer.Transfer(scripts, "m_Scripts");
        transfer.Transfer(assemblyNames, "m_AssemblyNames");
        // The field that version 2 no longer has; its names have to end up in the manager's
        // assembly names.
        transfer.Transfer(customDlls, "m_CustomDlls");
    }
};

// The tree must describe exactly these bytes, but it may differ from the manager's present layout,
// as the version 1 tree does.
void SafeReadInto(MonoManager& manager, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    streamtest::ReadSafeBinary(manager, tree.Root(), bytes);
}

// Answers with an ID that differs from the one asked about, so an answer written back shows: -4
// becomes 996.
class AddThousand : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        // Holds the old IDs in the order of the calls, whether or not the answers are written
        // back.
        visited.push_back(oldInstanceID);
        return oldInstanceID + 1000;
    }
    std::vector<int32_t> visited;
};
} // namespace

TEST(MonoManagerRecord, TypeTreeHoldsTheScriptSetAndTheAssemblyNames)
{
    MonoManager* manager = MakeMonoManager({"ZelvaEngine.dll"});
    const TypeTree tree = sfwriter::BuildObjectTypeTree(*manager);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "MonoManager");
    EXPECT_EQ(root.GetNode().m_Version, 2);

    struct Expected
    {
        const char* path;
        const char* type;
    };
    // Paths start below the root. The data node stands for the element type, so it is one node
    // however many elements there are.
    const Expected expected[] = {{"m_Scripts", "set"},
                                 {"m_Scripts.Array", "Array"},
                                 {"m_Scripts.Array.size", "int"},
                                 {"m_Scripts.Array.data", "PPtr<MonoScript>"},
                                 {"m_Scripts.Array.data.m_FileID", "int"},
                                 {"m_Scripts.Array.data.m_PathID", "SInt64"},
                                 {"m_AssemblyNames", "vector"},
                                 {"m_AssemblyNames.Array.data", "string"}};
    for (const Expected& e : expected)
    {
        TypeTreeIterator node = FindByPath(root, e.path);
        // Stops here on a missing path, since the next line would read the type through a null
        // iterator.
        ASSERT_FALSE(node.IsNull()) << e.path;
        EXPECT_STREQ(node.Type(), e.type) << e.path;
    }
    TypeTreeIterator first = root.Children();
    EXPECT_STREQ(first.Name(), "m_Scripts");
    EXPECT_STREQ(first.Next().Name(), "m_AssemblyNames");
    EXPECT_TRUE(first.Next().Next().IsNull()) << "version 2 has no custom DLLs";
    Object::DestroySingleObject(manager);
}

TEST(MonoManagerRecord, StreamedRoundTripReplacesTheScriptSetAndTheNames)
{
    // The empty name is an element like the others: it must survive at index 1, or the names after
    // it would move to other indices.
    MonoManager* source = MakeMonoManager({"ZelvaEngine.dll", "", "Assembly-CSharp.dll", "Extra.dll"});
    SetScripts(*source, {-40, -8, 12, 30});
    const std::vector<int32_t> ids = ScriptIDs(*source);
    EXPECT_EQ(ids, (std::vector<int32_t>{-40, -8, 12, 30})) << "ordered by instance ID";

    for (bool bigEndian : {false, true})
    {
        const std::vector<uint8_t> bytes = sfwriter::WriteObjectBytes(*source, bigEndian);
        // Starts with a name and a script that the source lacks, so a read that merged instead of
        // replacing would leave Stale.dll or 77 behind.
        MonoManager* loaded = MakeMonoManager({"Stale.dll"});
        SetScripts(*loaded, {77});
        size_t consumed = 0;
        // The byte order is a template argument, so the loop's flag has to choose between two
        // instantiations.
        if (bigEndian)
            consumed = streamtest::ReadStreamed<true>(*loaded, bytes).end;
        else
            consumed = streamtest::ReadStreamed<false>(*loaded, bytes).end;
        // The read must end exactly at the end of the data: a smaller count means a field was left
        // unread.
        EXPECT_EQ(consumed, bytes.size());
        EXPECT_EQ(ScriptIDs(*loaded), ids) << bigEndian;
        EXPECT_EQ(loaded->GetAssemblyNames(),
                  (std::vector<std::string>{"ZelvaEngine.dll", "", "Assembly-CSharp.dll", "Extra.dll"}));
        Object::DestroySingleObject(loaded);
    }
    Object::DestroySingleObject(source);
}

TEST(MonoManagerRecord, VersionOneDataTakesTheEngineAssemblyAndAppendsNewCustomDlls)
{
    struct Case
    {
        std::vector<std::string> names;
        std::vector<std::string> customDlls;
        std::vector<std::string> expected;
    };
    // In the first row A.dll and B.dll give way to ZelvaEngine.dll and an empty name, C.dll stays
    // and is not added twice, and D.dll is appended. In the second the single name stays and only
    // B.dll is new. In the third there are no names, so the custom DLLs alone make the list.
    const Case cases[] = {
        {{"A.dll", "B.dll", "C.dll"}, {"C.dll", "D.dll"}, {"ZelvaEngine.dll", "", "C.dll", "D.dll"}},
        {{"A.dll"}, {"B.dll", "A.dll"}, {"A.dll", "B.dll"}},
        {{}, {"Z.dll", "M.dll"}, {"M.dll", "Z.dll"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        VersionOneManagerRecord record;
        record.scripts.push_back(PPtr<MonoScript>::FromInstanceID(-6));
        record.assemblyNames = c.names;
        record.customDlls.assign(c.customDlls.begin(), c.customDlls.end());
        // The rows list custom DLLs in no particular order; sorted, Z.dll and M.dll are written as
        // M.dll, Z.dll, the order the third row expects.
        std::sort(record.customDlls.begin(), record.customDlls.end());
        // Tree and bytes come from the same record, so they agree on version 1 and its three
        // fields.
        const TypeTree tree = typetreetest::BuildTree(record);
        const std::vector<uint8_t> bytes = typetreetest::WriteStreamed(record);

        MonoManager* manager = MakeMonoManager({});
        SafeReadInto(*manager, tree, bytes);
        EXPECT_EQ(manager->GetAssemblyNames(), c.expected);
        EXPECT_EQ(ScriptIDs(*manager), std::vector<int32_t>{-6});
        Object::DestroySingleObject(manager);
    }
}

TEST(MonoManagerRecord, RemappingVisitsEveryScriptAndWritesTheAnswersBackWhenAsked)
{
    MonoManager* manager = MakeMonoManager({"ZelvaEngine.dll"});
    for (bool readBack : {false, true})
    {
        // Set again in each pass, so the second does not depend on what the first did to the set.
        SetScripts(*manager, {-4, 2, 9});
        AddThousand functor;
        RemapPPtrTransfer remap(0, readBack);
        // The transfer is given a pointer, so the functor is declared before it and outlives it.
        remap.SetGenerateIDFunctor(&functor);
        manager->VirtualRedirectTransfer(remap);
        EXPECT_EQ(functor.visited, (std::vector<int32_t>{-4, 2, 9}));
        // Without reading back, the functor is still asked about each script but the set keeps its
        // IDs; with it, -4, 2 and 9 become 996, 1002 and 1009.
        const std::vector<int32_t> expected =
            readBack ? std::vector<int32_t>{996, 1002, 1009} : std::vector<int32_t>{-4, 2, 9};
        EXPECT_EQ(ScriptIDs(*manager), expected);
    }
    EXPECT_EQ(manager->GetAssemblyNames(), std::vector<std::string>{"ZelvaEngine.dll"});
    Object::DestroySingleObject(manager);
}

// A manager read from a data file while no managed runtime is loaded (a data folder whose
// runtime failed to load, tools) refuses the reload instead of calling into nothing.
TEST(MonoManagerWithoutRuntime, ReloadIsRefusedAndLookUpsFindNothing)
{
    if (gMonoFunctions.module != nullptr)
        GTEST_SKIP() << "the runtime was started earlier in this process";
    MonoManager* manager = MakeMonoManager({"ZelvaEngine.dll", "", "Assembly-CSharp.dll"});
    // Entries logged by earlier tests in this process would otherwise count towards the two
    // expected below.
    LoggedEntries().clear();
    testing::internal::CaptureStdout();
    manager->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(manager->ReloadAssembly(), MonoManager::kSystemAssemblyFailed);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Begin MonoManager ReloadAssembly"), std::string::npos);
    // The count covers both calls above, AwakeFromLoad and ReloadAssembly together.
    EXPECT_EQ(CountLogged("The scripting runtime is not loaded: no assembly can be loaded"), 2);
    // Index 0 has a name in the list, yet there is no assembly behind it; the lookups by class
    // name find nothing either, even for a system class.
    EXPECT_EQ(manager->GetAssembly(0), nullptr);
    EXPECT_EQ(manager->GetMonoClass("PlayerScript", ""), nullptr);
    EXPECT_EQ(manager->GetMonoClassWithAssemblyName("PlayerScript", "", "Assembly-CSharp.dll"), nullptr);
    EXPECT_EQ(manager->GetMonoClassWithAssemblyName("String", "System", "mscorlib.dll"), nullptr);

    // Script assets still load: their class is missing.
    MonoScript* script = NewObject<MonoScript>();
    script->Init("", "PlayerScript", "", "Assembly-CSharp.dll", false);
    script->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(script->GetClass(), nullptr);
    EXPECT_EQ(script->GetScriptType(), -7);
    script->MainThreadCleanup();
    Object::DestroySingleObject(script);
    Object::DestroySingleObject(manager);
}
