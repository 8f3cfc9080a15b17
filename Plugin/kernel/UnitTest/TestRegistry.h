#pragma once
// The process-wide registry of test classes. Test classes are announced through factories
// (usually by a TestRegistrar object), selected by name and run with RunTests. Every lookup
// builds a fresh tree; trees are not cached.
//
// The registry is created at its first use and destroyed with the other statics at process
// exit, where it prints a warning when tests are still alive. From then on it counts as
// absent: lookups find nothing and registrations fail.
#include <map>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/UnitTest/UnitTest.h"

namespace nbprv
{
namespace NimboUnitTest
{
class ITestClassFactory
{
public:
    virtual ~ITestClassFactory() = default;
    // Builds a fresh test tree.
    virtual std::shared_ptr<ITest> CreateTest() = 0;
    virtual const nb::string& GetName() const = 0;
    virtual bool Contains(const char* name) const = 0;
    virtual bool AddFactory(const std::shared_ptr<ITestClassFactory>& factory) = 0;
    virtual bool RemoveFactory(const std::shared_ptr<ITestClassFactory>& factory) = 0;
};

// A named group of factories, held weakly: a factory that goes away drops out of the group.
class TestClassFactoryGroup : public ITestClassFactory
{
public:
    explicit TestClassFactoryGroup(const char* name);

    // A suite named like the group, holding the tree of every live factory, in order.
    std::shared_ptr<ITest> CreateTest() override;
    const nb::string& GetName() const override { return m_Name; }
    // True for the group's own name or a name some live factory contains.
    bool Contains(const char* name) const override;
    // False for an empty factory and for one that contains this group's name (a cycle).
    bool AddFactory(const std::shared_ptr<ITestClassFactory>& factory) override;
    // Removes the first entry of the factory, dropping expired entries met on the way.
    bool RemoveFactory(const std::shared_ptr<ITestClassFactory>& factory) override;

private:
    std::vector<std::weak_ptr<ITestClassFactory>> m_Factories;
    nb::string m_Name;
};

class TestRegistry
{
public:
    // A null or empty name, or "all", gives the suite of every factory registered at the root;
    // another name gives the tree of the factory registered under it, or empty.
    static std::shared_ptr<ITest> FindTest(const char* name);
    // Enters the factory under its name and at the root. False when the name is taken.
    static bool Register(const std::shared_ptr<ITestClassFactory>& factory);
    // Removes the factory registered under its name; false when another one holds the name.
    static bool Unregister(const std::shared_ptr<ITestClassFactory>& factory);
    // Adds the factory registered under testName to the group groupName, making the group
    // (reachable by its name, not placed under the root) when there is none.
    static bool AddToGroup(const char* groupName, const char* testName);
    // A new group entered under name, replacing any entry of that name.
    static std::shared_ptr<ITestClassFactory> CreateGroup(const char* name);

    ~TestRegistry();
    TestRegistry(const TestRegistry&) = delete;
    TestRegistry& operator=(const TestRegistry&) = delete;

private:
    TestRegistry();
    // Null before first use is impossible; null after the registry was destroyed.
    static TestRegistry* GetInstance();

    std::map<nb::string, std::shared_ptr<ITestClassFactory>> m_Names;
    std::shared_ptr<TestClassFactoryGroup> m_Root;
};

// Registers a factory for its lifetime.
class TestRegistrar
{
public:
    explicit TestRegistrar(std::shared_ptr<ITestClassFactory> factory);
    ~TestRegistrar();
    TestRegistrar(const TestRegistrar&) = delete;
    TestRegistrar& operator=(const TestRegistrar&) = delete;

private:
    std::shared_ptr<ITestClassFactory> m_Factory;
};

// Adds a registered test to a group at construction.
class TestGroupRegistrar
{
public:
    TestGroupRegistrar(const char* groupName, const char* testName);
};

// Runs the named tests; names the registry does not hold are skipped, and when none matches,
// every registered test runs. False when nothing could be run or something failed. Under the
// CI server (TEAMCITY_PROJECT_NAME set) the run's progress is written to standard output.
bool RunTests(const std::vector<const char*>& names);
bool RunTests(const char* name);
} // namespace NimboUnitTest
} // namespace nbprv
