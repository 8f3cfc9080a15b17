/*
 * Runs trees of tests and routes failures to the listeners. TestResult::Run hands the root to
 * RunTest, which wraps set-up and tear-down around the node's Run; a group calls RunTest again for
 * its children, so the recursion follows the tree. Each Run pushes a context on a per-thread
 * stack, and ReportFailure marks the innermost one. Outer groups learn of a failure through the
 * returned bool, not through their own context.
 */
#include "Plugin/kernel/UnitTest/UnitTest.h"

#include <atomic>

#include "Plugin/kernel/UnitTest/Assert.h"

namespace nbprv
{
namespace NimboUnitTest
{
namespace
{
std::atomic<int> s_LiveTests{0};

// The innermost run of a thread: failures reported while it is innermost belong to its test.
struct RunContext
{
    ITest* test;
    TestResult* result;
    bool passed;
    RunContext* previous;
};

thread_local RunContext* t_Context = nullptr;

// Pushes a context for its lifetime and restores the previous one on every exit, an
// exception leaving a test function included.
class ScopedRunContext
{
public:
    // The initializer reads t_Context before the body replaces it, so previous is the enclosing
    // run, or null for the outermost one.
    ScopedRunContext(ITest* test, TestResult* result) : m_Context{test, result, true, t_Context}
    {
        t_Context = &m_Context;
    }
    ~ScopedRunContext() { t_Context = m_Context.previous; }
    // Copying is barred because t_Context points into this object, and a copy's destructor would
    // pop the stack a second time.
    ScopedRunContext(const ScopedRunContext&) = delete;
    ScopedRunContext& operator=(const ScopedRunContext&) = delete;

    RunContext& Get() { return m_Context; }

private:
    RunContext m_Context;
};

// Calls a fixture's test method on the fixture, which it does not own: the fixture owns the
// case that owns this functor.
class TestFunctor : public ITestFunction
{
public:
    using MemberFunction = void (TestsGroup::*)();
    TestFunctor(TestsGroup* object, MemberFunction function) : m_Object(object), m_Function(function) {}
    // The method was cast from the fixture's class to TestsGroup. The call is valid because
    // AddTestFunction first checked with dynamic_cast that the object is of that class.
    void Call() override { (m_Object->*m_Function)(); }

private:
    TestsGroup* m_Object;
    MemberFunction m_Function;
};

void AppendIfNotEmpty(nb::string& text, const nb::string& part)
{
    if (part.empty())
        return;
    text += ", ";
    text += part;
}
} // namespace

nb::string TestFailure::GetDetails() const
{
    // Expected "3", actual "4", an empty delta and expression "a == b" give "3, 4, a == b".
    nb::string details = expected;
    AppendIfNotEmpty(details, actual);
    AppendIfNotEmpty(details, delta);
    AppendIfNotEmpty(details, expression);
    AppendIfNotEmpty(details, userMessage);
    return details;
}

nb::string TestFailure::GetFullDescription() const
{
    nb::string description = message;
    AppendIfNotEmpty(description, expected);
    AppendIfNotEmpty(description, actual);
    AppendIfNotEmpty(description, delta);
    AppendIfNotEmpty(description, expression);
    AppendIfNotEmpty(description, userMessage);
    return description;
}

Test::Test(const char* name) : m_Name(name != nullptr ? name : "")
{
    s_LiveTests.fetch_add(1, std::memory_order_relaxed);
}

Test::~Test()
{
    s_LiveTests.fetch_sub(1, std::memory_order_relaxed);
}

int Test::GetLiveTestCount()
{
    return s_LiveTests.load(std::memory_order_relaxed);
}

TestsGroup::~TestsGroup()
{
    // A case can outlive its fixture when someone else holds it. Releasing it drops its functor,
    // whose raw pointer to this fixture would otherwise dangle.
    TestsGroup::Release();
}

void TestsGroup::Release()
{
    for (const std::shared_ptr<ITest>& child : m_Children)
        child->Release();
    m_Children.clear();
}

bool TestsGroup::Contains(const ITest* test) const
{
    if (test == this)
        return true;
    for (const std::shared_ptr<ITest>& child : m_Children)
    {
        if (child->Contains(test))
            return true;
    }
    return false;
}

int TestsGroup::CountTestCases() const
{
    // Only cases count: a suite of two fixtures with 2 and 3 cases gives 5, although it has 8 live
    // nodes.
    int count = 0;
    for (const std::shared_ptr<ITest>& child : m_Children)
        count += child->CountTestCases();
    return count;
}

void TestsGroup::AddTest(const std::shared_ptr<ITest>& test)
{
    // Contains is also true for the test itself, so a group cannot be added to itself. Release,
    // Contains and CountTestCases rely on a tree without cycles to end their recursion.
    if (!test || test->Contains(this))
        return;
    for (const std::shared_ptr<ITest>& child : m_Children)
    {
        if (child->GetName() == test->GetName())
            return;
    }
    m_Children.push_back(test);
}

void TestsGroup::RemoveTest(const char* name)
{
    if (name == nullptr)
        return;
    for (auto it = m_Children.begin(); it != m_Children.end(); ++it)
    {
        if ((*it)->GetName() == name)
        {
            m_Children.erase(it);
            return;
        }
    }
}

ITest* TestsGroup::GetChildAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_Children.size()))
        return nullptr;
    return m_Children[static_cast<size_t>(index)].get();
}

bool TestsGroup::Run(TestResult* result)
{
    ScopedRunContext scope(this, result);
    RunContext& context = scope.Get();
    result->StartSuite(this);
    // Children may be added or removed by the tests themselves: the count is read every step,
    // and the running child is held so that removing it does not destroy it mid-run.
    for (int i = 0; i < GetChildCount(); ++i)
    {
        const std::shared_ptr<ITest> child = m_Children[static_cast<size_t>(i)];
        // This group's context is still innermost during the child's set-up and tear-down, so a
        // failure there is reported against the group. One inside the child's Run marks the
        // child's context and arrives here as false.
        const bool childPassed = RunTest(child.get(), result);
        context.passed = context.passed && childPassed;
        // The stop request is looked at after a child, so the current one finishes. Enclosing
        // groups check the same result and stop in turn.
        if (result->ShouldStop() || (!context.passed && !m_ContinueAfterFailure))
            break;
    }
    result->EndSuite(this);
    return context.passed;
}

void TestFunctionsGroup::AddMemberFunction(MemberFunction function, const char* name)
{
    if (name == nullptr || function == nullptr)
        return;
    for (int i = 0; i < GetChildCount(); ++i)
    {
        if (GetChildAt(i)->GetName() == name)
            return;
    }
    AddTest(std::make_shared<TestCase>(name, std::make_shared<TestFunctor>(this, function)));
}

bool TestCase::Run(TestResult* result)
{
    ScopedRunContext scope(this, result);
    result->StartTest(this);
    // A released case has no function left to call.
    if (m_Function)
        m_Function->Call();
    result->EndTest(this);
    // The test function returns nothing; the verdict is the flag ReportFailure clears in this
    // context. A released case therefore passes.
    return scope.Get().passed;
}

void TestResult::AddListener(const std::shared_ptr<ITestListener>& listener)
{
    m_Listeners.push_back(listener);
}

bool TestResult::Run(const std::shared_ptr<ITest>& test)
{
    if (!test)
        return false;
    StartTestRun(test.get(), this);
    // This call pushes no context of its own. A failed set-up or tear-down of the root still gives
    // false, but listeners hear of it only when some outer run is active on the thread.
    const bool passed = RunTest(test.get(), this);
    EndTestRun(test.get(), this);
    return passed;
}

// Listeners may add listeners while they are called: the count is read before every step.
#define NB_UNIT_FOR_EACH_LISTENER(call)                                                                      \
    for (size_t i = 0; i < m_Listeners.size(); ++i)                                                          \
    {                                                                                                        \
        if (m_Listeners[i])                                                                                  \
            m_Listeners[i]->call;                                                                            \
    }

void TestResult::StartTest(ITest* test)
{
    // A listener added during an event goes to the end of the list and hears that same event.
    NB_UNIT_FOR_EACH_LISTENER(StartTest(test))
}

void TestResult::AddFailure(ITest* test, const TestFailure& failure)
{
    NB_UNIT_FOR_EACH_LISTENER(AddFailure(test, failure))
}

void TestResult::EndTest(ITest* test)
{
    NB_UNIT_FOR_EACH_LISTENER(EndTest(test))
}

void TestResult::StartSuite(ITest* test)
{
    NB_UNIT_FOR_EACH_LISTENER(StartSuite(test))
}

void TestResult::EndSuite(ITest* test)
{
    NB_UNIT_FOR_EACH_LISTENER(EndSuite(test))
}

void TestResult::StartTestRun(ITest* test, TestResult* result)
{
    NB_UNIT_FOR_EACH_LISTENER(StartTestRun(test, result))
}

void TestResult::EndTestRun(ITest* test, TestResult* result)
{
    NB_UNIT_FOR_EACH_LISTENER(EndTestRun(test, result))
}

#undef NB_UNIT_FOR_EACH_LISTENER

bool RunTest(ITest* test, TestResult* result)
{
    if (test == nullptr || result == nullptr)
        return false;
    // After a failed set-up neither Run nor TearDown is called, so SetUp has to undo its own
    // partial work.
    if (!test->SetUp())
    {
        const nb::string message = "SetUp for test '" + test->GetName() + "' failed !";
        Fail(message.c_str(), NB_UNIT_SOURCE_LINE, "", "", "", "", "");
        return false;
    }
    const bool passed = test->Run(result);
    // Tear-down runs after a failed test too, and its own failure turns a passed test to false.
    if (!test->TearDown())
    {
        const nb::string message = "TearDown for test '" + test->GetName() + "' failed !";
        Fail(message.c_str(), NB_UNIT_SOURCE_LINE, "", "", "", "", "");
        return false;
    }
    return passed;
}

void ReportFailure(const TestFailure& failure)
{
    RunContext* context = t_Context;
    if (context == nullptr)
        return;
    // Only the innermost context is marked. Its own result gets the failure, so a nested run with
    // another TestResult reports to that one's listeners.
    context->passed = false;
    context->result->AddFailure(context->test, failure);
}
} // namespace NimboUnitTest
} // namespace nbprv
