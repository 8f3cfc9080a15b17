/*
 * Checks the text that the TeamCity message writer and progress listener produce. Two tests drive
 * the writer directly into string streams and pin its exact output, including order, optional
 * attributes and escaping. The others put scoped environment variables in place, register a
 * scripted fixture, run it through RunTests and compare what lands on standard output. The
 * variables have to be set before the run, since they decide whether messages appear and which
 * flow id they carry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "HostTestsSupport.h"
#include "Plugin/kernel/UnitTest/TeamcityProgressListener.h"
#include "UnitTestSupport.h"

using JetBrains::ServiceMessageWriter;
using nbtest::FixtureScript;
using nbtest::MakeFixtureFactory;
using nbtest::ScopedEnvironment;
using testing::HasSubstr;
using testing::Not;
namespace nu = nbprv::NimboUnitTest;

namespace
{
std::string CapturedRun(const std::vector<const char*>& names, bool* passed = nullptr)
{
    // Nothing between the two capture calls may write to standard output itself, or that text
    // would mix with the messages under test. The capture is ended on the one return path, whether
    // or not the caller asked for the result.
    testing::internal::CaptureStdout();
    const bool result = nu::RunTests(names);
    if (passed != nullptr)
        *passed = result;
    return testing::internal::GetCapturedStdout();
}

// Counts matches that don't overlap, because the search resumes behind the whole match. The part
// must not be empty, or the search would never move on.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The position part of the failures reported by the sample fixture's case "b".
std::string FixturePosition(const std::string& output)
{
    // The result keeps the leading marker and drops the closing "|n'", so details=' at x.h:12|n'
    // gives " at x.h:12". With no marker the second search starts at npos and finds nothing
    // either, so both checks below lead to the empty string.
    const std::string marker = " at ";
    const size_t at = output.find(marker);
    const size_t end = output.find("|n'", at);
    if (at == std::string::npos || end == std::string::npos)
        return "";
    return output.substr(at, end - at);
}
} // namespace

TEST(TestProgressMessages, EveryMessageHasItsAttributesInOrder)
{
    std::ostringstream out;
    ServiceMessageWriter writer(&out);
    // An empty flow id leaves the attribute out altogether instead of writing flowId=''.
    writer.SuiteStarted("s", "");
    writer.SuiteFinished("s", "f1");
    writer.TestStarted("t", "");
    writer.TestFailed("t", "m", "d", "f1");
    writer.TestIgnored("t", "why", "");
    // A negative duration means none is known and drops the attribute, whereas 0 is a real
    // duration and is written.
    writer.TestFinished("t", -1, "f1");
    writer.TestFinished("t", 0, "");
    writer.TestFinished("t", 1500, "f1");
    EXPECT_EQ(out.str(), "\n##teamcity[testSuiteStarted name='s']\n"
                         "\n##teamcity[testSuiteFinished name='s' flowId='f1']\n"
                         "\n##teamcity[testStarted name='t']\n"
                         "\n##teamcity[testFailed name='t' message='m' details='d' flowId='f1']\n"
                         "\n##teamcity[testIgnored name='t' message='why']\n"
                         "\n##teamcity[testFinished name='t' flowId='f1']\n"
                         "\n##teamcity[testFinished name='t' duration='0']\n"
                         "\n##teamcity[testFinished name='t' flowId='f1' duration='1500']\n");

    std::ostringstream other;
    // From here on messages go to the new stream, which therefore holds just the one written after
    // the switch.
    writer.SetOutput(&other);
    writer.TestStarted("moved", "");
    EXPECT_EQ(other.str(), "\n##teamcity[testStarted name='moved']\n");
}

TEST(TestProgressMessages, AttributeValuesAreEscaped)
{
    // In "||''" the two bars double to four and the two quotes become |' each, giving eight
    // characters. The opening bracket stays as it is; the closing one is escaped.
    const struct
    {
        std::string value;
        std::string escaped;
    } cases[] = {
        {"plain", "plain"},
        {"a|b", "a||b"},
        {"it's", "it|'s"},
        {"[x]", "[x|]"},
        {"line\nbreak\r", "line|nbreak|r"},
        {"||''", "|||||'|'"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.value);
        EXPECT_EQ(ServiceMessageWriter::Escape(c.value), c.escaped) << c.value;
        std::ostringstream out;
        ServiceMessageWriter writer(&out);
        // The value serves as name and as flow id, so escaping is checked in both places. For the
        // empty row the name stays as name='' while the flow id disappears.
        writer.TestStarted(c.value, c.value);
        const std::string expected = "\n##teamcity[testStarted name='" + c.escaped + "'" +
                                     (c.value.empty() ? "" : " flowId='" + c.escaped + "'") + "]\n";
        EXPECT_EQ(out.str(), expected);
    }
}

TEST(TestProgressMessages, ARunUnderTheServerWritesTheWholeTreeWithoutFlowId)
{
    ScopedEnvironment server("TEAMCITY_PROJECT_NAME", "project");
    ScopedEnvironment noFlow("TEAMCITY_PROCESS_FLOW_ID", nullptr);
    auto script = std::make_shared<FixtureScript>();
    script->failuresInB = 1;
    nu::TestRegistrar registrar(MakeFixtureFactory("F", script));

    // Starts as true so that the check below proves the run really reported the failure.
    bool passed = true;
    const std::string output = CapturedRun({}, &passed);
    EXPECT_FALSE(passed);
    const std::string position = FixturePosition(output);
    // The position is cut from the output and spliced into the expected text, where it would match
    // itself whatever it held. This pattern is what checks that it is a path and a line number.
    EXPECT_THAT(position, testing::MatchesRegex(" at .*UnitTestSupport\\.h:[0-9]+"));
    // An empty name list runs everything inside an extra suite called 'all'. The failure comes
    // between the start and finish of its test, and the finish is still written.
    EXPECT_EQ(output, "\n##teamcity[testSuiteStarted name='all']\n"
                      "\n##teamcity[testSuiteStarted name='F']\n"
                      "\n##teamcity[testStarted name='a']\n"
                      "\n##teamcity[testFinished name='a']\n"
                      "\n##teamcity[testStarted name='b']\n"
                      "\n##teamcity[testFailed name='b' message='failure in b' details='" +
                          position +
                          "|n']\n"
                          "\n##teamcity[testFinished name='b']\n"
                          "\n##teamcity[testSuiteFinished name='F']\n"
                          "\n##teamcity[testSuiteFinished name='all']\n");
}

TEST(TestProgressMessages, FlowIdComesFromTheEnvironment)
{
    // The variable is empty yet messages are expected: its presence counts, not its content.
    ScopedEnvironment server("TEAMCITY_PROJECT_NAME", "");
    ScopedEnvironment flow("TEAMCITY_PROCESS_FLOW_ID", "flow'7");
    auto script = std::make_shared<FixtureScript>();
    nu::TestRegistrar registrar(MakeFixtureFactory("F", script));

    const std::string output = CapturedRun({"F"});
    EXPECT_THAT(output, HasSubstr("\n##teamcity[testSuiteStarted name='F' flowId='flow|'7']\n"));
    EXPECT_THAT(output, HasSubstr("\n##teamcity[testFinished name='b' flowId='flow|'7']\n"));
    // Every one of the six messages carries it.
    EXPECT_EQ(Occurrences(output, "##teamcity["), 6u);
    // Six is two messages for the suite and two for each of the cases a and b; a run by name has
    // no 'all' suite around it. The searched text ends with the bracket, so the flow id must also
    // be the last attribute.
    EXPECT_EQ(Occurrences(output, " flowId='flow|'7']\n"), 6u);

    // The listener holds the raw id and escaping happens on writing. An id passed to the
    // constructor wins over the environment.
    EXPECT_EQ(JetBrains::TeamcityProgressListener().GetFlowId(), "flow'7");
    EXPECT_EQ(JetBrains::TeamcityProgressListener("given").GetFlowId(), "given");
}

TEST(TestProgressMessages, NothingIsWrittenWithoutTheServer)
{
    ScopedEnvironment noServer("TEAMCITY_PROJECT_NAME", nullptr);
    ScopedEnvironment flow("TEAMCITY_PROCESS_FLOW_ID", "flow");
    auto script = std::make_shared<FixtureScript>();
    script->failuresInB = 1;
    nu::TestRegistrar registrar(MakeFixtureFactory("F", script));

    EXPECT_EQ(CapturedRun({"F"}), "");
    // Both cases ran, so the empty output is not just the result of an empty run.
    EXPECT_EQ(script->ran.size(), 2u);
}

TEST(TestProgressMessages, AFailedSetUpNamesTheSuiteAndHasOnlyThePosition)
{
    ScopedEnvironment server("TEAMCITY_PROJECT_NAME", "project");
    ScopedEnvironment noFlow("TEAMCITY_PROCESS_FLOW_ID", nullptr);
    auto script = std::make_shared<FixtureScript>();
    script->setUpResult = false;
    nu::TestRegistrar registrar(MakeFixtureFactory("F'|][", script));

    const std::string output = CapturedRun({});
    // The failure is charged to 'all' because suite F never started. The fixture name passes
    // through the escaping too: F'|][ becomes F|'|||][ inside the message.
    EXPECT_THAT(output, HasSubstr("\n##teamcity[testFailed name='all' "
                                  "message='SetUp for test |'F|'|||][|' failed !' details=' at "));
    // Excluding quotes keeps the match inside the details attribute, which must hold the position
    // and a line break and no further text.
    EXPECT_THAT(output, testing::ContainsRegex("details=' at [^']*UnitTest\\.cpp:[0-9]+\\|n']\n"));
    EXPECT_THAT(output, Not(HasSubstr("testStarted")));
    EXPECT_THAT(output, Not(HasSubstr("name='F")));
}
