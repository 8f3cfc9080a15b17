// The load-time initialisers over the started runtime: the test scripts' LoadTime classes
// (Tests/Scripts/InitializeOnLoadScripts.cs) append their names to a record that the tests
// read back.

#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"

#include <gtest/gtest.h>

using namespace monotest;

namespace
{
// Tests build the manager's tables by index: Class appends a class row, Method appends a method
// row that points at it, and the method's index goes into an execution list or straight to
// ExecuteMethods. What ran, and in which order, is then judged from the string that Take brings
// back.
class InitializeOnLoadTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        classtest::FillFactories<RuntimeInitializeOnLoadManager>();
        m_Manager = NewObject<RuntimeInitializeOnLoadManager>();
        // A fatal failure here ends SetUp before m_Manager is used, and gtest still calls
        // TearDown, which is why that checks for null.
        ASSERT_NE(m_Manager, nullptr);
        // Assemblies 0 and 1; namespaces 0 ("LoadTime") and 1 (none).
        m_Manager->m_AssemblyNames = {"Assembly-CSharp.dll", "Missing.dll"};
        m_Manager->m_NamespaceNames = {"LoadTime", ""};
        // Empties the record, since entries left by an earlier test would stand in front of this
        // test's own.
        Take();
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
            Object::DestroySingleObject(m_Manager);
    }

    // Adds a class and answers its index.
    int Class(const char* name, int assembly = 0, int space = 0, bool engine = false)
    {
        // The indices go in unchecked, so that a test can point at rows that do not exist, such as
        // assembly 7 or namespace -1.
        RuntimeInitializeOnLoadManager::ClassInfo info;
        info.m_AssemblyNameIndex = assembly;
        info.m_NamespaceIndex = space;
        info.m_ClassName = name;
        info.m_IsZelvaClass = engine;
        m_Manager->m_ClassInfos.push_back(info);
        return static_cast<int>(m_Manager->m_ClassInfos.size()) - 1;
    }
    // Adds a method of a class and answers its index.
    int32_t Method(int classIndex, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo info;
        info.m_ClassIndex = classIndex;
        info.m_MethodName = name;
        m_Manager->m_ClassMethodInfos.push_back(info);
        return static_cast<int32_t>(m_Manager->m_ClassMethodInfos.size()) - 1;
    }

    // Reading also clears the record: the phase test calls this after each phase and expects only
    // the names added since the call before.
    std::string Take()
    {
        ScriptingInvocation take("Assembly-CSharp.dll", "", "InitializeOnLoadRecord", "Take");
        return scripting_cpp_string_for(reinterpret_cast<MonoString*>(take.Invoke()));
    }

    RuntimeInitializeOnLoadManager* m_Manager = nullptr;
};
} // namespace

TEST_F(InitializeOnLoadTest, EachPhaseRunsTheEngineListBeforeTheGameList)
{
    const int engine = Class("EngineStartup", 0, 0, true);
    const int game = Class("GameStartup");
    // Execution lists hold method indices, not class indices: this is the first method row, so the
    // list is {0}.
    m_Manager->m_BeforeZelvaMethodExecutionOrders = {Method(engine, "Before")};
    m_Manager->m_AfterZelvaMethodExecutionOrders = {Method(engine, "After")};
    m_Manager->m_BeforeMethodExecutionOrders = {Method(game, "Before")};
    // List order is call order, and the method's name has no say in the phase: "Before", put
    // second here, runs second in the after phase.
    m_Manager->m_AfterMethodExecutionOrders = {Method(game, "After"), Method(game, "Before")};

    struct Case
    {
        int phase;
        const char* expected;
    };
    const Case cases[] = {
        {1, "EngineBefore;GameBefore;"},
        {0, "EngineAfter;GameAfter;GameBefore;"},
        {2, "EngineAfter;GameAfter;GameBefore;"}, // any phase but 1 is "after"
    };
    for (const Case& test : cases)
    {
        m_Manager->ExecuteInitializeOnLoad(test.phase);
        EXPECT_EQ(Take(), test.expected) << test.phase;
    }
    EXPECT_TRUE(LoggedEntries().empty());
}

TEST_F(InitializeOnLoadTest, EntriesThatCannotBeFoundAreSkippedSilently)
{
    const int game = Class("GameStartup");
    const int missingClass = Class("NoSuchClass");
    const int missingAssembly = Class("GameStartup", 1);
    const int wrongNamespace = Class("GameStartup", 0, 1);
    const int derived = Class("DerivedStartup");
    const int badAssembly = Class("GameStartup", 7);
    const int badNamespace = Class("GameStartup", 0, -1);
    // The one ordinary entry stands last, so its name in the record shows that the run went on
    // past all the entries that failed.
    m_Manager->ExecuteMethods({
        Method(missingClass, "Before"),
        Method(game, "NoSuchMethod"),
        Method(missingAssembly, "Before"),
        Method(wrongNamespace, "Before"),
        Method(derived, "After"), // found in the base class
        // Indices outside their tables.
        -1,
        1000,
        Method(99, "Before"),
        Method(badAssembly, "Before"),
        Method(badNamespace, "Before"),
        Method(game, "Before"),
    });
    // Two of the eleven entries leave a name; the inherited method records itself as GameAfter,
    // under its base class.
    EXPECT_EQ(Take(), "GameAfter;GameBefore;");
    EXPECT_TRUE(LoggedEntries().empty());
}

TEST_F(InitializeOnLoadTest, AThrowingEntryIsLoggedAndTheNextOneRuns)
{
    const int game = Class("GameStartup");
    m_Manager->m_BeforeMethodExecutionOrders = {Method(game, "Throws"), Method(game, "Before")};
    m_Manager->ExecuteInitializeOnLoad(1);
    // Throws adds its name before it throws, so the record holds both entries.
    EXPECT_EQ(Take(), "Throws;GameBefore;");
    ASSERT_EQ(CountLogged("load-time failure"), 1);
    for (const LoggedEntry& entry : LoggedEntries())
        if (entry.message.find("load-time failure") != std::string::npos)
            EXPECT_EQ(entry.type, LogType_Exception);
}

TEST_F(InitializeOnLoadTest, MethodsThatNeedATargetOrArgumentsAreRefusedWithAnError)
{
    const int game = Class("GameStartup");
    m_Manager->ExecuteMethods(
        {Method(game, "NeedsValue"), Method(game, "OnInstance"), Method(game, "After")});
    EXPECT_EQ(Take(), "GameAfter;") << "neither is called with values that are not there";
    EXPECT_EQ(
        CountLogged("GameStartup.NeedsValue runs on load only when it is static and takes no parameters"), 1);
    // The text stops in mid-sentence: CountLogged matches part of a message.
    EXPECT_EQ(CountLogged("GameStartup.OnInstance runs on load only when"), 1);
}

TEST_F(InitializeOnLoadTest, EmptyListsRunNothing)
{
    m_Manager->ExecuteInitializeOnLoad(1);
    m_Manager->ExecuteInitializeOnLoad(0);
    EXPECT_EQ(Take(), "");
    EXPECT_TRUE(LoggedEntries().empty());
}
