#pragma once
// Progress of a unit-test run as service messages of the CI server, written to standard
// output, where the server reads them from the build log. Each message is a line of its own
// after a line break ("\n##teamcity[name attr='value' ...]\n"), flushed once complete.
#include <iosfwd>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/UnitTest/UnitTest.h"

namespace JetBrains
{
// Writes service messages to a stream. Attribute values are escaped: "|" as "||", "'" as "|'",
// "]" as "|]", line feed as "|n" and carriage return as "|r"; everything else, "[" included,
// is written unchanged. An empty flow id is left out.
class ServiceMessageWriter
{
public:
    explicit ServiceMessageWriter(std::ostream* out) : m_Out(out) {}

    void SetOutput(std::ostream* out) { m_Out = out; }

    void SuiteStarted(const nb::string& name, const nb::string& flowId);
    void SuiteFinished(const nb::string& name, const nb::string& flowId);
    void TestStarted(const nb::string& name, const nb::string& flowId);
    void TestFailed(const nb::string& name, const nb::string& message, const nb::string& details,
                    const nb::string& flowId);
    void TestIgnored(const nb::string& name, const nb::string& message, const nb::string& flowId);
    // A negative duration (milliseconds) is left out.
    void TestFinished(const nb::string& name, int durationMs, const nb::string& flowId);

    static nb::string Escape(const nb::string& value);

private:
    class Message;
    std::ostream* m_Out;
};

// Turns the events of a run into service messages on standard output.
class TeamcityProgressListener : public nbprv::NimboUnitTest::ITestListener
{
public:
    // The flow id comes from TEAMCITY_PROCESS_FLOW_ID (none when it is not set).
    TeamcityProgressListener();
    explicit TeamcityProgressListener(const nb::string& flowId);

    void StartTest(nbprv::NimboUnitTest::ITest* test) override;
    // The details are the failure's details and its position: " at <file>:<line>\n".
    void AddFailure(nbprv::NimboUnitTest::ITest* test,
                    const nbprv::NimboUnitTest::TestFailure& failure) override;
    void EndTest(nbprv::NimboUnitTest::ITest* test) override;
    void StartSuite(nbprv::NimboUnitTest::ITest* test) override;
    void EndSuite(nbprv::NimboUnitTest::ITest* test) override;

    const nb::string& GetFlowId() const { return m_FlowId; }

private:
    ServiceMessageWriter m_Messages;
    nb::string m_FlowId;
};
} // namespace JetBrains
