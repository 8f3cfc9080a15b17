#pragma once
// The kernel's built-in unit-test framework: a tree of tests (cases holding one test function
// each, grouped into groups and suites), the result that runs a tree and hands every event to
// its listeners, and the failure records assertions report. Failures do not stop a test: they
// reach the listeners and turn the results of the enclosing runs to false.
//
// The framework takes no locks: building trees and running them must not overlap between
// threads. Each thread has its own run context, so runs on different threads keep their
// failures apart.
#include <memory>
#include <type_traits>
#include <vector>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
namespace NimboUnitTest
{
class TestResult;

// A position in the test sources: the file name as the compiler gives it and the line.
struct SourceLine
{
    const char* file = nullptr;
    int line = 0;
};

// One reported failure. Every text may be empty.
struct TestFailure
{
    nb::string message;
    nb::string expected;
    nb::string actual;
    nb::string delta;
    nb::string expression;
    nb::string userMessage;
    SourceLine position;

    // The expected text, then ", " and each non-empty one of actual, delta, expression and
    // user message. An empty expected text is left out, so the result may start with ", ".
    nb::string GetDetails() const;
    // The message, then ", " and each non-empty one of the five texts.
    nb::string GetFullDescription() const;
};

class ITest
{
public:
    virtual ~ITest() = default;
    // Drops every test and test function the object holds, recursively.
    virtual void Release() = 0;
    // True when test is this object or lies below it.
    virtual bool Contains(const ITest* test) const = 0;
    virtual int CountTestCases() const = 0;
    virtual const nb::string& GetName() const = 0;
    // False means the set-up (tear-down) failed.
    virtual bool SetUp() = 0;
    virtual bool TearDown() = 0;
    // True when everything run passed.
    virtual bool Run(TestResult* result) = 0;
};

// The base of every node: holds the name. Every live node counts in the process-wide count of
// live tests, which the registry checks at process exit.
class Test : public ITest
{
public:
    explicit Test(const char* name);
    ~Test() override;
    Test(const Test&) = delete;
    Test& operator=(const Test&) = delete;

    const nb::string& GetName() const override { return m_Name; }
    virtual int GetChildCount() const = 0;

    // The number of tests alive in the process.
    static int GetLiveTestCount();

private:
    nb::string m_Name;
};

// A node with children, run in the order of addition.
class TestsGroup : public Test
{
public:
    explicit TestsGroup(const char* name) : Test(name) {}
    ~TestsGroup() override;

    void Release() override;
    bool Contains(const ITest* test) const override;
    int CountTestCases() const override;
    int GetChildCount() const override { return static_cast<int>(m_Children.size()); }
    bool SetUp() override { return true; }
    bool TearDown() override { return true; }
    bool Run(TestResult* result) override;

    // Ignored for an empty test, for a test that contains this group (a cycle) and for a test
    // named like an existing child.
    void AddTest(const std::shared_ptr<ITest>& test);
    // Removes the first child of that name.
    void RemoveTest(const char* name);
    // The child at index, or null outside the range.
    ITest* GetChildAt(int index) const;

    // When false, the group stops at the first child that fails. True at construction.
    void SetContinueAfterFailure(bool value) { m_ContinueAfterFailure = value; }
    bool GetContinueAfterFailure() const { return m_ContinueAfterFailure; }

private:
    std::vector<std::shared_ptr<ITest>> m_Children;
    bool m_ContinueAfterFailure = true;
};

// The node factory groups build their trees from.
class TestSuite : public TestsGroup
{
public:
    explicit TestSuite(const char* name) : TestsGroup(name) {}
};

// The base of a fixture: a fixture derives from it and announces its test methods (taking no
// arguments, called on the fixture object) with AddTestFunction.
class TestFunctionsGroup : public TestsGroup
{
public:
    explicit TestFunctionsGroup(const char* name) : TestsGroup(name) {}

    // Ignored when a child already has that name, or when the method is not one of this
    // object's class; otherwise adds a case calling the method on this object.
    template <class Fixture> void AddTestFunction(void (Fixture::*function)(), const char* name)
    {
        static_assert(std::is_base_of_v<TestsGroup, Fixture>, "test methods belong to the fixture");
        if (dynamic_cast<Fixture*>(this) == nullptr)
            return;
        AddMemberFunction(static_cast<MemberFunction>(function), name);
    }

private:
    using MemberFunction = void (TestsGroup::*)();
    void AddMemberFunction(MemberFunction function, const char* name);
};

class ITestFunction
{
public:
    virtual ~ITestFunction() = default;
    virtual void Call() = 0;
};

// One test function.
class TestCase : public Test
{
public:
    TestCase(const char* name, std::shared_ptr<ITestFunction> function)
        : Test(name), m_Function(std::move(function))
    {
    }

    void Release() override { m_Function.reset(); }
    bool Contains(const ITest* test) const override { return test == this; }
    int CountTestCases() const override { return 1; }
    int GetChildCount() const override { return 0; }
    bool SetUp() override { return true; }
    bool TearDown() override { return true; }
    bool Run(TestResult* result) override;

private:
    std::shared_ptr<ITestFunction> m_Function;
};

// Receives the events of a run. Every operation does nothing unless overridden.
class ITestListener
{
public:
    virtual ~ITestListener() = default;
    virtual void StartTest(ITest* test) {}
    virtual void AddFailure(ITest* test, const TestFailure& failure) {}
    virtual void EndTest(ITest* test) {}
    virtual void StartSuite(ITest* test) {}
    virtual void EndSuite(ITest* test) {}
    virtual void StartTestRun(ITest* test, TestResult* result) {}
    virtual void EndTestRun(ITest* test, TestResult* result) {}
};

// Runs a tree and forwards every event to the listeners, in the order they were added.
class TestResult
{
public:
    TestResult() = default;
    virtual ~TestResult() = default;
    TestResult(const TestResult&) = delete;
    TestResult& operator=(const TestResult&) = delete;

    virtual void Stop() { m_Stop = true; }
    virtual bool ShouldStop() const { return m_Stop; }
    virtual void AddListener(const std::shared_ptr<ITestListener>& listener);
    // False for an empty test; otherwise the test's run with its set-up and tear-down,
    // between StartTestRun and EndTestRun.
    virtual bool Run(const std::shared_ptr<ITest>& test);

    virtual void StartTest(ITest* test);
    virtual void AddFailure(ITest* test, const TestFailure& failure);
    virtual void EndTest(ITest* test);
    virtual void StartSuite(ITest* test);
    virtual void EndSuite(ITest* test);
    virtual void StartTestRun(ITest* test, TestResult* result);
    virtual void EndTestRun(ITest* test, TestResult* result);

private:
    bool m_Stop = false;
    std::vector<std::shared_ptr<ITestListener>> m_Listeners;
};

// One test with its set-up and tear-down. A failed set-up skips the run; a failed set-up or
// tear-down is reported as a failure (when a run context exists) and gives false.
bool RunTest(ITest* test, TestResult* result);

// Hands a failure to the innermost run of the calling thread, whose result turns false and
// whose listeners hear it against that run's test. Outside any run the failure is dropped.
void ReportFailure(const TestFailure& failure);
} // namespace NimboUnitTest
} // namespace nbprv
