#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "HostTestsSupport.h"
#include "UnitTestSupport.h"

using nbtest::FixtureScript;
using nbtest::MakeFixtureFactory;
using nbtest::RecordingListener;
using nbtest::SampleFixture;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
namespace nu = nbprv::NimboUnitTest;

namespace
{
std::shared_ptr<nu::TestCase> MakeCase(
    const char* name, std::function<void()> body = [] {})
{
    struct Function : nu::ITestFunction
    {
        explicit Function(std::function<void()> f) : body(std::move(f)) {}
        void Call() override { body(); }
        std::function<void()> body;
    };
    return std::make_shared<nu::TestCase>(name, std::make_shared<Function>(std::move(body)));
}

// The group at the top of a tree built by a factory.
nu::TestsGroup& AsGroup(const std::shared_ptr<nu::ITest>& test)
{
    auto* group = dynamic_cast<nu::TestsGroup*>(test.get());
    if (group == nullptr)
        throw std::logic_error("not a group");
    return *group;
}

// A result with a recording listener, run on a tree.
struct RecordedRun
{
    RecordedRun() { result.AddListener(listener); }
    nu::TestResult result;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

// No tests of the runner run under the CI server's variable; the progress tests set it.
class UnitTestRunner : public testing::Test
{
protected:
    nbtest::ScopedEnvironment m_NoServer{"TEAMCITY_PROJECT_NAME", nullptr};
};
} // namespace

TEST_F(UnitTestRunner, AddTestRefusesEmptyDuplicateAndCyclicTests)
{
    auto outer = std::make_shared<nu::TestSuite>("outer");
    auto inner = std::make_shared<nu::TestSuite>("inner");
    outer->AddTest(inner);
    inner->AddTest(MakeCase("x"));

    outer->AddTest(nullptr);
    outer->AddTest(MakeCase("inner")); // name taken
    inner->AddTest(outer);             // outer contains inner: a cycle
    inner->AddTest(inner);             // itself
    outer->AddTest(MakeCase("y"));

    ASSERT_EQ(outer->GetChildCount(), 2);
    EXPECT_EQ(outer->GetChildAt(0), inner.get());
    EXPECT_EQ(outer->GetChildAt(1)->GetName(), "y");
    EXPECT_EQ(outer->GetChildAt(2), nullptr);
    EXPECT_EQ(outer->GetChildAt(-1), nullptr);
    EXPECT_EQ(inner->GetChildCount(), 1);
    EXPECT_EQ(outer->CountTestCases(), 2);
    EXPECT_TRUE(outer->Contains(inner->GetChildAt(0)));
    EXPECT_FALSE(inner->Contains(outer.get()));

    outer->RemoveTest("missing");
    outer->RemoveTest("inner");
    ASSERT_EQ(outer->GetChildCount(), 1);
    EXPECT_EQ(outer->GetChildAt(0)->GetName(), "y");
}

TEST_F(UnitTestRunner, FixtureIgnoresASecondFunctionOfTheSameNameAndForeignMethods)
{
    struct Fixture : nu::TestFunctionsGroup
    {
        Fixture() : nu::TestFunctionsGroup("F")
        {
            AddTestFunction(&Fixture::First, "same");
            AddTestFunction(&Fixture::Second, "same");
        }
        void First() { ++first; }
        void Second() { ++second; }
        int first = 0;
        int second = 0;
    };
    struct Stranger : nu::TestFunctionsGroup
    {
        Stranger() : nu::TestFunctionsGroup("S") {}
        void Method() {}
    };
    auto fixture = std::make_shared<Fixture>();
    // A method of another fixture class cannot be called on this one.
    fixture->AddTestFunction(&Stranger::Method, "stranger");
    nu::TestResult result;
    EXPECT_TRUE(result.Run(fixture));
    EXPECT_EQ(fixture->GetChildCount(), 1);
    EXPECT_EQ(fixture->first, 1);
    EXPECT_EQ(fixture->second, 0);
}

TEST_F(UnitTestRunner, RunReportsEventsInOrderAndTwoFailuresInOneCase)
{
    auto script = std::make_shared<FixtureScript>();
    script->failuresInB = 2;
    auto suite = std::make_shared<nu::TestSuite>("suite");
    suite->AddTest(std::make_shared<SampleFixture>("F", script));

    RecordedRun run;
    EXPECT_FALSE(run.result.Run(suite));
    EXPECT_THAT(run.listener->events,
                ElementsAre("StartTestRun:suite", "StartSuite:suite", "StartSuite:F", "StartTest:a",
                            "EndTest:a", "StartTest:b", "AddFailure:b:failure in b",
                            "AddFailure:b:failure in b", "EndTest:b", "EndSuite:F", "EndSuite:suite",
                            "EndTestRun:suite"));
    EXPECT_THAT(script->ran, ElementsAre("F.a", "F.b"));
    ASSERT_EQ(run.listener->failures.size(), 2u);
    EXPECT_THAT(run.listener->failures[0].position.file, HasSubstr("UnitTestSupport.h"));
    EXPECT_GT(run.listener->failures[0].position.line, 0);

    script->failuresInB = 0;
    RecordedRun again;
    EXPECT_TRUE(again.result.Run(suite));
}

TEST_F(UnitTestRunner, GroupStopsAtTheFirstFailureOnlyWhenAskedTo)
{
    struct Case
    {
        bool continueAfterFailure;
        bool stopInFirst;
        std::vector<std::string> expectedRan;
    };
    const Case cases[] = {
        {true, false, {"1", "2", "3"}},
        {false, false, {"1", "2"}},
        {true, true, {"1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "continue " << c.continueAfterFailure << " stop " << c.stopInFirst);
        std::vector<std::string> ran;
        nu::TestResult result;
        auto group = std::make_shared<nu::TestSuite>("g");
        group->SetContinueAfterFailure(c.continueAfterFailure);
        group->AddTest(MakeCase("1",
                                [&]
                                {
                                    ran.push_back("1");
                                    if (c.stopInFirst)
                                        result.Stop();
                                }));
        group->AddTest(MakeCase("2",
                                [&]
                                {
                                    ran.push_back("2");
                                    NB_UNIT_FAIL("two");
                                }));
        group->AddTest(MakeCase("3", [&] { ran.push_back("3"); }));
        const bool passed = result.Run(group);
        EXPECT_EQ(ran, c.expectedRan);
        EXPECT_EQ(passed, c.stopInFirst);
    }
}

TEST_F(UnitTestRunner, FailedSetUpInAGroupSkipsTheFixtureAndIsReportedAgainstTheGroup)
{
    auto script = std::make_shared<FixtureScript>();
    script->setUpResult = false;
    auto suite = std::make_shared<nu::TestSuite>("all");
    suite->AddTest(std::make_shared<SampleFixture>("F", script));

    RecordedRun run;
    EXPECT_FALSE(run.result.Run(suite));
    EXPECT_TRUE(script->ran.empty());
    EXPECT_THAT(run.listener->events,
                ElementsAre("StartTestRun:all", "StartSuite:all",
                            "AddFailure:all:SetUp for test 'F' failed !", "EndSuite:all", "EndTestRun:all"));
    const nu::TestFailure& failure = run.listener->failures.at(0);
    EXPECT_EQ(failure.GetDetails(), "");
    EXPECT_EQ(failure.GetFullDescription(), "SetUp for test 'F' failed !");
    EXPECT_NE(failure.position.file, nullptr);
}

TEST_F(UnitTestRunner, FailedTearDownFailsARunWhoseCasesPassed)
{
    auto script = std::make_shared<FixtureScript>();
    script->tearDownResult = false;
    auto suite = std::make_shared<nu::TestSuite>("all");
    suite->AddTest(std::make_shared<SampleFixture>("F", script));

    RecordedRun run;
    EXPECT_FALSE(run.result.Run(suite));
    EXPECT_THAT(script->ran, ElementsAre("F.a", "F.b"));
    ASSERT_EQ(run.listener->failures.size(), 1u);
    EXPECT_EQ(run.listener->failures[0].message, "TearDown for test 'F' failed !");
    EXPECT_EQ(run.listener->events.at(run.listener->events.size() - 4), "EndSuite:F");
    EXPECT_EQ(run.listener->events.at(run.listener->events.size() - 3),
              "AddFailure:all:TearDown for test 'F' failed !");
}

TEST_F(UnitTestRunner, FailedSetUpOfTheRunTestItselfHasNoContextToReportTo)
{
    auto script = std::make_shared<FixtureScript>();
    script->setUpResult = false;
    RecordedRun run;
    EXPECT_FALSE(run.result.Run(std::make_shared<SampleFixture>("F", script)));
    EXPECT_THAT(run.listener->events, ElementsAre("StartTestRun:F", "EndTestRun:F"));
    EXPECT_FALSE(run.result.Run(nullptr));
}

TEST_F(UnitTestRunner, AssertEqualsDeltaComparesWithinTheDelta)
{
    struct Case
    {
        float actual, expected, delta;
        const char* userMessage;
        bool passes;
        const char* details;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.0f, 1.05f, 0.1f, "", true, ""},
        {1.0f, 1.0f, 0.0f, "", true, ""},
        {1.0f, 1.2f, 0.1f, "", false, "Expected: 1.2, Actual: 1, Delta: 0.1, Expression: value"},
        {1.0f, 1.2f, 0.1f, "why", false, "Expected: 1.2, Actual: 1, Delta: 0.1, Expression: value, why"},
        {nan, 1.0f, 0.1f, "", false, "Expected: 1, Actual: nan, Delta: 0.1, Expression: value"},
        {1.0f, 1.0f, nan, "", false, "Expected: 1, Actual: 1, Delta: nan, Expression: value"},
        {1234567.0f, -0.000123457f, 1.0f, "", false,
         "Expected: -0.000123457, Actual: 1.23457e+06, Delta: 1, Expression: value"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.actual << " " << c.expected << " " << c.delta);
        auto test = MakeCase("eq",
                             [&] {
                                 nu::AssertEqualsDelta(c.actual, c.expected, c.delta, "value", c.userMessage,
                                                       NB_UNIT_SOURCE_LINE);
                             });
        RecordedRun run;
        EXPECT_EQ(run.result.Run(test), c.passes);
        if (c.passes)
        {
            EXPECT_TRUE(run.listener->failures.empty());
            continue;
        }
        ASSERT_EQ(run.listener->failures.size(), 1u);
        const nu::TestFailure& failure = run.listener->failures[0];
        EXPECT_EQ(failure.message, "Equality assertion failed");
        EXPECT_EQ(failure.GetDetails(), c.details);
        EXPECT_EQ(failure.GetFullDescription(), std::string("Equality assertion failed, ") + c.details);
    }
}

TEST_F(UnitTestRunner, DetailsLeaveOutEmptyTexts)
{
    nu::TestFailure failure;
    failure.message = "m";
    failure.actual = "a";
    failure.userMessage = "u";
    EXPECT_EQ(failure.GetDetails(), ", a, u");
    EXPECT_EQ(failure.GetFullDescription(), "m, a, u");
}

TEST_F(UnitTestRunner, AssertionMacrosCarryTheExpressionAndPosition)
{
    int line = 0;
    auto test = MakeCase("m",
                         [&line]
                         {
                             const int two = 2;
                             line = __LINE__ + 1;
                             NB_UNIT_ASSERT(two == 3);
                             NB_UNIT_ASSERT_MESSAGE(two > 1, "not reported");
                             NB_UNIT_ASSERT_EQUALS_DELTA(static_cast<float>(two), 2.5f, 0.25f);
                         });
    RecordedRun run;
    EXPECT_FALSE(run.result.Run(test));
    ASSERT_EQ(run.listener->failures.size(), 2u);
    EXPECT_EQ(run.listener->failures[0].expression, "two == 3");
    EXPECT_EQ(run.listener->failures[0].position.line, line);
    EXPECT_THAT(run.listener->failures[0].position.file, HasSubstr("UnitTestRunnerTests.cpp"));
    EXPECT_EQ(run.listener->failures[1].expression, "Expression: static_cast<float>(two)");
}

TEST_F(UnitTestRunner, FailuresOutsideTheRunningThreadOrAnyRunAreDropped)
{
    nu::Fail("outside", NB_UNIT_SOURCE_LINE, "", "", "", "", "");

    auto test = MakeCase("threads",
                         []
                         {
                             std::thread other([] { NB_UNIT_FAIL("from another thread"); });
                             other.join();
                         });
    RecordedRun run;
    EXPECT_TRUE(run.result.Run(test));
    EXPECT_TRUE(run.listener->failures.empty());
}

TEST_F(UnitTestRunner, AnExceptionLeavesTheRunAndRestoresTheContexts)
{
    auto group = std::make_shared<nu::TestSuite>("g");
    group->AddTest(MakeCase("throws", [] { throw std::runtime_error("boom"); }));
    RecordedRun run;
    EXPECT_THROW(run.result.Run(group), std::runtime_error);
    EXPECT_THAT(run.listener->events, ElementsAre("StartTestRun:g", "StartSuite:g", "StartTest:throws"));

    // Back outside every run: a failure now reaches nobody.
    NB_UNIT_FAIL("after the exception");
    EXPECT_EQ(run.listener->failures.size(), 0u);
}

TEST_F(UnitTestRunner, ReleaseEmptiesATreeAndAReleasedCaseRunsNothing)
{
    int calls = 0;
    auto suite = std::make_shared<nu::TestSuite>("s");
    auto testCase = MakeCase("c", [&] { ++calls; });
    suite->AddTest(testCase);
    suite->Release();
    EXPECT_EQ(suite->GetChildCount(), 0);
    nu::TestResult result;
    EXPECT_TRUE(result.Run(testCase));
    EXPECT_EQ(calls, 0);
}

TEST_F(UnitTestRunner, LiveTestCountFollowsTheNodes)
{
    const int before = nu::Test::GetLiveTestCount();
    {
        auto script = std::make_shared<FixtureScript>();
        auto fixture = std::make_shared<SampleFixture>("F", script);
        EXPECT_EQ(nu::Test::GetLiveTestCount(), before + 3);
    }
    EXPECT_EQ(nu::Test::GetLiveTestCount(), before);
}

TEST_F(UnitTestRunner, RegistryKeepsTheFirstFactoryOfAName)
{
    auto script = std::make_shared<FixtureScript>();
    auto first = MakeFixtureFactory("RegFirst", script);
    auto second = MakeFixtureFactory("RegFirst", script);
    nu::TestRegistrar registrar(first);

    EXPECT_FALSE(nu::TestRegistry::Register(first));
    EXPECT_FALSE(nu::TestRegistry::Register(second));
    EXPECT_FALSE(nu::TestRegistry::Register(nullptr));
    EXPECT_FALSE(nu::TestRegistry::Unregister(second));
    EXPECT_FALSE(nu::TestRegistry::Unregister(nullptr));

    std::shared_ptr<nu::ITest> found = nu::TestRegistry::FindTest("RegFirst");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetName(), "RegFirst");
    EXPECT_EQ(nu::TestRegistry::FindTest("RegMissing"), nullptr);

    // Every lookup builds a fresh tree.
    EXPECT_NE(nu::TestRegistry::FindTest("RegFirst"), found);

    std::shared_ptr<nu::ITest> all = nu::TestRegistry::FindTest("all");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetName(), "all");
    EXPECT_EQ(all->CountTestCases(), 2);

    EXPECT_TRUE(nu::TestRegistry::Unregister(first));
    EXPECT_EQ(nu::TestRegistry::FindTest("RegFirst"), nullptr);
    EXPECT_EQ(nu::TestRegistry::FindTest(nullptr)->CountTestCases(), 0);
}

TEST_F(UnitTestRunner, RunTestsRunsOnlyTheRegisteredNames)
{
    auto script = std::make_shared<FixtureScript>();
    nu::TestRegistrar a(MakeFixtureFactory("RunA", script));
    nu::TestRegistrar b(MakeFixtureFactory("RunB", script));

    EXPECT_TRUE(nu::RunTests({"NotRegistered", "RunB"}));
    EXPECT_THAT(script->ran, ElementsAre("RunB.a", "RunB.b"));

    script->ran.clear();
    EXPECT_TRUE(nu::RunTests({"RunB", "RunA"}));
    EXPECT_THAT(script->ran, ElementsAre("RunB.a", "RunB.b", "RunA.a", "RunA.b"));

    // No name matches (or none is given): every registered test runs, in registration order.
    for (const std::vector<const char*>& names :
         {std::vector<const char*>{}, std::vector<const char*>{"Nothing"}, std::vector<const char*>{"all"}})
    {
        script->ran.clear();
        EXPECT_TRUE(nu::RunTests(names));
        EXPECT_THAT(script->ran, ElementsAre("RunA.a", "RunA.b", "RunB.a", "RunB.b"));
    }
}

TEST_F(UnitTestRunner, RunTestsRunsEveryNamedTestAndFailsWhenOneFails)
{
    auto failing = std::make_shared<FixtureScript>();
    failing->failuresInB = 1;
    auto passing = std::make_shared<FixtureScript>();
    nu::TestRegistrar a(MakeFixtureFactory("RunFailing", failing));
    nu::TestRegistrar b(MakeFixtureFactory("RunPassing", passing));

    EXPECT_FALSE(nu::RunTests({"RunFailing", "RunPassing"}));
    EXPECT_THAT(failing->ran, ElementsAre("RunFailing.a", "RunFailing.b"));
    EXPECT_THAT(passing->ran, ElementsAre("RunPassing.a", "RunPassing.b"));
    EXPECT_TRUE(nu::RunTests("RunPassing"));
}

TEST_F(UnitTestRunner, RunTestsWithNothingRegisteredRunsAnEmptyRootAndPasses)
{
    ASSERT_EQ(nu::TestRegistry::FindTest("")->CountTestCases(), 0);
    EXPECT_TRUE(nu::RunTests(std::vector<const char*>{}));
}

TEST_F(UnitTestRunner, GroupsMadeByAddToGroupAreReachableByNameOnly)
{
    auto script = std::make_shared<FixtureScript>();
    nu::TestRegistrar a(MakeFixtureFactory("GroupedA", script));
    {
        nu::TestRegistrar b(MakeFixtureFactory("GroupedB", script));
        EXPECT_FALSE(nu::TestRegistry::AddToGroup("Smoke", "NotRegistered"));
        EXPECT_EQ(nu::TestRegistry::FindTest("Smoke"), nullptr);
        nu::TestGroupRegistrar inGroup("Smoke", "GroupedB");

        EXPECT_TRUE(nu::RunTests("Smoke"));
        EXPECT_THAT(script->ran, ElementsAre("GroupedB.a", "GroupedB.b"));

        // The group is not placed under the root.
        std::shared_ptr<nu::ITest> all = nu::TestRegistry::FindTest("");
        EXPECT_EQ(AsGroup(all).GetChildCount(), 2);
        EXPECT_EQ(all->CountTestCases(), 4);
    }
    // A member that goes away drops out of the group.
    std::shared_ptr<nu::ITest> smoke = nu::TestRegistry::FindTest("Smoke");
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->CountTestCases(), 0);

    // A group made anew replaces the entry of its name.
    nu::TestGroupRegistrar again("Smoke", "GroupedA");
    EXPECT_EQ(nu::TestRegistry::FindTest("Smoke")->CountTestCases(), 2);
    std::shared_ptr<nu::ITestClassFactory> empty = nu::TestRegistry::CreateGroup("Smoke");
    EXPECT_EQ(nu::TestRegistry::FindTest("Smoke")->CountTestCases(), 0);
    // The registry is the process's: the group goes with the test.
    EXPECT_TRUE(nu::TestRegistry::Unregister(empty));
    EXPECT_EQ(nu::TestRegistry::FindTest("Smoke"), nullptr);
}

TEST_F(UnitTestRunner, FactoryGroupsRefuseCyclesAndSkipExpiredFactories)
{
    auto script = std::make_shared<FixtureScript>();
    auto group = std::make_shared<nu::TestClassFactoryGroup>("G");
    auto inner = std::make_shared<nu::TestClassFactoryGroup>("Inner");
    auto kept = MakeFixtureFactory("Kept", script);

    EXPECT_FALSE(group->AddFactory(nullptr));
    EXPECT_FALSE(group->AddFactory(MakeFixtureFactory("G", script))); // contains the group's name
    EXPECT_TRUE(inner->AddFactory(group));
    EXPECT_FALSE(group->AddFactory(inner)); // inner holds G: a cycle
    {
        auto gone = MakeFixtureFactory("Gone", script);
        EXPECT_TRUE(group->AddFactory(gone));
        EXPECT_TRUE(group->AddFactory(kept));
        EXPECT_TRUE(group->Contains("Gone"));
    }
    EXPECT_FALSE(group->Contains("Gone"));
    EXPECT_TRUE(group->Contains("Kept"));
    EXPECT_TRUE(group->Contains("G"));
    EXPECT_TRUE(inner->Contains("Kept"));
    EXPECT_FALSE(group->Contains(nullptr));

    std::shared_ptr<nu::ITest> tree = group->CreateTest();
    ASSERT_EQ(AsGroup(tree).GetChildCount(), 1);
    EXPECT_EQ(AsGroup(tree).GetChildAt(0)->GetName(), "Kept");

    EXPECT_FALSE(group->RemoveFactory(nullptr));
    EXPECT_TRUE(group->RemoveFactory(kept)); // found behind the expired entry
    EXPECT_FALSE(group->RemoveFactory(kept));
    EXPECT_EQ(AsGroup(group->CreateTest()).GetChildCount(), 0);
}

// At process exit the registry reports the tests still alive; afterwards it counts as absent.
TEST_F(UnitTestRunner, RegistryWarnsAtExitAboutTestsLeftBehind)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Destroyed after the registry (made before it): sees the registry gone.
            struct AfterRegistry
            {
                ~AfterRegistry()
                {
                    auto script = std::make_shared<FixtureScript>();
                    const bool registered = nu::TestRegistry::Register(MakeFixtureFactory("Late", script));
                    const bool found = nu::TestRegistry::FindTest("") != nullptr;
                    const bool grouped = nu::TestRegistry::AddToGroup("all", "Late");
                    std::printf("after exit: %d %d %d\n", registered, found, grouped);
                    std::fflush(stdout);
                }
            };
            static AfterRegistry afterRegistry;
            dup2(STDERR_FILENO, STDOUT_FILENO);
            static nu::TestRegistrar registrar(
                MakeFixtureFactory("LeftBehind", std::make_shared<FixtureScript>()));
            // Suite "all" holding the fixture and its two cases, held past every static destructor.
            static auto* heldForever = new std::shared_ptr<nu::ITest>(nu::TestRegistry::FindTest(""));
            (void)heldForever;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "WARNING : 4 unit tests left behind !\nafter exit: 0 0 0\n");
}
