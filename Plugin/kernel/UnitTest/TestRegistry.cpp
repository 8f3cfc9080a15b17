/*
 * Maps names to test-class factories, builds test trees from them on request and runs the trees.
 * Register enters a factory in the name map, which shares its ownership, and in the root group,
 * which refers to it weakly. RunTests asks FindTest for one tree per name, builds them all before
 * the first run, then passes them in turn through a single TestResult. Every static operation
 * reaches the shared state through GetInstance and gives up when that returns null.
 */
#include "Plugin/kernel/UnitTest/TestRegistry.h"

#include <cstdio>
#include <cstdlib>

#include "Plugin/kernel/UnitTest/TeamcityProgressListener.h"

namespace nbprv
{
namespace NimboUnitTest
{
namespace
{
const char kRootName[] = "all";

// Set when the registry is destroyed at process exit. A plain flag outlives every static
// destructor, so registrars destroyed after the registry still find it gone.
bool s_RegistryDestroyed = false;
} // namespace

TestClassFactoryGroup::TestClassFactoryGroup(const char* name) : m_Name(name != nullptr ? name : "") {}

std::shared_ptr<ITest> TestClassFactoryGroup::CreateTest()
{
    auto suite = std::make_shared<TestSuite>(m_Name.c_str());
    for (size_t i = 0; i < m_Factories.size(); ++i)
    {
        if (std::shared_ptr<ITestClassFactory> factory = m_Factories[i].lock())
            suite->AddTest(factory->CreateTest());
    }
    return suite;
}

bool TestClassFactoryGroup::Contains(const char* name) const
{
    if (name == nullptr)
        return false;
    if (m_Name == name)
        return true;
    for (const std::weak_ptr<ITestClassFactory>& entry : m_Factories)
    {
        std::shared_ptr<ITestClassFactory> factory = entry.lock();
        if (factory && factory->Contains(name))
            return true;
    }
    return false;
}

bool TestClassFactoryGroup::AddFactory(const std::shared_ptr<ITestClassFactory>& factory)
{
    // With group A holding B, adding A to B is refused because A.Contains("B") is true; otherwise
    // CreateTest and Contains would recurse without end. The check goes by name, so an unrelated
    // factory sharing this group's name is refused too.
    if (!factory || factory->Contains(m_Name.c_str()))
        return false;
    m_Factories.push_back(factory);
    return true;
}

bool TestClassFactoryGroup::RemoveFactory(const std::shared_ptr<ITestClassFactory>& factory)
{
    if (!factory)
        return false;
    for (auto it = m_Factories.begin(); it != m_Factories.end();)
    {
        std::shared_ptr<ITestClassFactory> entry = it->lock();
        if (!entry)
        {
            it = m_Factories.erase(it);
            continue;
        }
        if (entry == factory)
        {
            m_Factories.erase(it);
            return true;
        }
        ++it;
    }
    return false;
}

TestRegistry::TestRegistry() : m_Root(std::make_shared<TestClassFactoryGroup>(kRootName))
{
    // Entering the root in the map reserves its name: Register refuses a factory called "all", and
    // AddToGroup can find the root as a group.
    m_Names[kRootName] = m_Root;
}

TestRegistry::~TestRegistry()
{
    s_RegistryDestroyed = true;
    // Counts nodes, not test classes: a fixture left alive with two cases gives 3. The members are
    // destroyed after this body, so tests kept by a factory still in m_Names count as well.
    const int live = Test::GetLiveTestCount();
    if (live != 0)
    {
        std::printf("WARNING : %d unit tests left behind !\n", live);
        std::fflush(stdout);
    }
}

TestRegistry* TestRegistry::GetInstance()
{
    if (s_RegistryDestroyed)
        return nullptr;
    static TestRegistry s_Registry;
    return &s_Registry;
}

std::shared_ptr<ITest> TestRegistry::FindTest(const char* name)
{
    TestRegistry* registry = GetInstance();
    if (registry == nullptr)
        return nullptr;
    if (name == nullptr || name[0] == '\0' || registry->m_Root->GetName() == name)
        return registry->m_Root->CreateTest();
    auto found = registry->m_Names.find(name);
    if (found == registry->m_Names.end())
        return nullptr;
    return found->second->CreateTest();
}

bool TestRegistry::Register(const std::shared_ptr<ITestClassFactory>& factory)
{
    TestRegistry* registry = GetInstance();
    if (registry == nullptr || !factory)
        return false;
    if (!registry->m_Names.emplace(factory->GetName(), factory).second)
        return false;
    registry->m_Root->AddFactory(factory);
    return true;
}

bool TestRegistry::Unregister(const std::shared_ptr<ITestClassFactory>& factory)
{
    TestRegistry* registry = GetInstance();
    if (registry == nullptr || !factory)
        return false;
    auto found = registry->m_Names.find(factory->GetName());
    // Identity is compared as well as the name: a registrar whose factory was refused as a
    // duplicate must not remove the name's holder when it is destroyed.
    if (found == registry->m_Names.end() || found->second != factory)
        return false;
    registry->m_Names.erase(found);
    // The caller's pointer keeps the factory alive after the erase, so the root can still lock and
    // match its entry. Entries in other groups stay and expire with the factory.
    registry->m_Root->RemoveFactory(factory);
    return true;
}

bool TestRegistry::AddToGroup(const char* groupName, const char* testName)
{
    TestRegistry* registry = GetInstance();
    if (registry == nullptr || groupName == nullptr || testName == nullptr)
        return false;
    auto test = registry->m_Names.find(testName);
    // Checked before the group is looked up or made, so an unknown test leaves no empty group
    // behind.
    if (test == registry->m_Names.end())
        return false;
    const std::shared_ptr<ITestClassFactory> factory = test->second;
    auto group = registry->m_Names.find(groupName);
    const std::shared_ptr<ITestClassFactory> target =
        group != registry->m_Names.end() ? group->second : CreateGroup(groupName);
    return target->AddFactory(factory);
}

std::shared_ptr<ITestClassFactory> TestRegistry::CreateGroup(const char* name)
{
    TestRegistry* registry = GetInstance();
    if (registry == nullptr || name == nullptr)
        return nullptr;
    std::shared_ptr<ITestClassFactory> group = std::make_shared<TestClassFactoryGroup>(name);
    registry->m_Names[name] = group;
    return group;
}

TestRegistrar::TestRegistrar(std::shared_ptr<ITestClassFactory> factory) : m_Factory(std::move(factory))
{
    TestRegistry::Register(m_Factory);
}

TestRegistrar::~TestRegistrar()
{
    if (m_Factory)
        TestRegistry::Unregister(m_Factory);
}

TestGroupRegistrar::TestGroupRegistrar(const char* groupName, const char* testName)
{
    // The result is dropped and nothing is retried, so the test must be registered before this
    // object is constructed.
    TestRegistry::AddToGroup(groupName, testName);
}

bool RunTests(const std::vector<const char*>& names)
{
    TestResult result;
    if (std::getenv("TEAMCITY_PROJECT_NAME") != nullptr)
        result.AddListener(std::make_shared<JetBrains::TeamcityProgressListener>());

    std::vector<std::shared_ptr<ITest>> tests;
    for (const char* name : names)
    {
        if (std::shared_ptr<ITest> test = TestRegistry::FindTest(name))
            tests.push_back(std::move(test));
    }
    if (tests.empty())
    {
        // Reached for an empty list as well as for names that all missed. The root gives a suite
        // even without factories, so the list stays empty after this only when the registry is
        // gone.
        if (std::shared_ptr<ITest> all = TestRegistry::FindTest(""))
            tests.push_back(std::move(all));
    }
    if (tests.empty())
        return false;

    bool passed = true;
    for (const std::shared_ptr<ITest>& test : tests)
    {
        // Kept apart from the && below, which would skip the run once an earlier test had failed.
        const bool testPassed = result.Run(test);
        passed = passed && testPassed;
    }
    return passed;
}

bool RunTests(const char* name)
{
    return RunTests(std::vector<const char*>{name});
}
} // namespace NimboUnitTest
} // namespace nbprv
