#pragma once
// Helpers for the tests of the kernel's own unit-test runner: a fixture whose cases and set-up
// are steered by the test, a factory building it, and a listener recording every event.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Plugin/kernel/UnitTest/Assert.h"
#include "Plugin/kernel/UnitTest/TestRegistry.h"
#include "Plugin/kernel/UnitTest/UnitTest.h"

namespace nbtest
{
namespace nu = nbprv::NimboUnitTest;

// What a SampleFixture does, shared by the test and every tree built from the fixture.
struct FixtureScript
{
    bool setUpResult = true;
    bool tearDownResult = true;
    // Failures reported by case "b".
    int failuresInB = 0;
    // Names of the cases that ran, in order, prefixed by the fixture's name.
    std::vector<std::string> ran;
};

// A fixture with the cases "a" (passes) and "b" (reports the script's failures).
class SampleFixture : public nu::TestFunctionsGroup
{
public:
    SampleFixture(const char* name, std::shared_ptr<FixtureScript> script)
        : nu::TestFunctionsGroup(name), m_Script(std::move(script))
    {
        AddTestFunction(&SampleFixture::CaseA, "a");
        AddTestFunction(&SampleFixture::CaseB, "b");
    }

    bool SetUp() override { return m_Script->setUpResult; }
    bool TearDown() override { return m_Script->tearDownResult; }

private:
    void CaseA() { m_Script->ran.push_back(GetName() + ".a"); }
    void CaseB()
    {
        m_Script->ran.push_back(GetName() + ".b");
        for (int i = 0; i < m_Script->failuresInB; ++i)
            NB_UNIT_FAIL("failure in b");
    }

    std::shared_ptr<FixtureScript> m_Script;
};

// A factory of one test class, building its tree with a function.
class FunctionFactory : public nu::ITestClassFactory
{
public:
    FunctionFactory(const char* name, std::function<std::shared_ptr<nu::ITest>()> make)
        : m_Name(name), m_Make(std::move(make))
    {
    }

    std::shared_ptr<nu::ITest> CreateTest() override { return m_Make(); }
    const nb::string& GetName() const override { return m_Name; }
    bool Contains(const char* name) const override { return name != nullptr && m_Name == name; }
    bool AddFactory(const std::shared_ptr<nu::ITestClassFactory>&) override { return false; }
    bool RemoveFactory(const std::shared_ptr<nu::ITestClassFactory>&) override { return false; }

private:
    nb::string m_Name;
    std::function<std::shared_ptr<nu::ITest>()> m_Make;
};

inline std::shared_ptr<nu::ITestClassFactory> MakeFixtureFactory(const char* name,
                                                                 std::shared_ptr<FixtureScript> script)
{
    nb::string fixtureName = name;
    return std::make_shared<FunctionFactory>(
        name, [fixtureName, script] { return std::make_shared<SampleFixture>(fixtureName.c_str(), script); });
}

// Records every event as "<event>:<test name>"; failures as "AddFailure:<test>:<message>".
class RecordingListener : public nu::ITestListener
{
public:
    void StartTest(nu::ITest* test) override { events.push_back("StartTest:" + test->GetName()); }
    void AddFailure(nu::ITest* test, const nu::TestFailure& failure) override
    {
        events.push_back("AddFailure:" + test->GetName() + ":" + failure.message);
        failures.push_back(failure);
    }
    void EndTest(nu::ITest* test) override { events.push_back("EndTest:" + test->GetName()); }
    void StartSuite(nu::ITest* test) override { events.push_back("StartSuite:" + test->GetName()); }
    void EndSuite(nu::ITest* test) override { events.push_back("EndSuite:" + test->GetName()); }
    void StartTestRun(nu::ITest* test, nu::TestResult*) override
    {
        events.push_back("StartTestRun:" + test->GetName());
    }
    void EndTestRun(nu::ITest* test, nu::TestResult*) override
    {
        events.push_back("EndTestRun:" + test->GetName());
    }

    std::vector<std::string> events;
    std::vector<nu::TestFailure> failures;
};
} // namespace nbtest
