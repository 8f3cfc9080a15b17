#include "Plugin/kernel/UnitTest/TeamcityProgressListener.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace JetBrains
{
// One message: opened at construction, attributes appended, closed and flushed at the end.
class ServiceMessageWriter::Message
{
public:
    Message(std::ostream* out, const char* name) : m_Out(out)
    {
        if (m_Out != nullptr)
            *m_Out << "\n##teamcity[" << name;
    }
    ~Message()
    {
        if (m_Out == nullptr)
            return;
        *m_Out << "]\n";
        m_Out->flush();
    }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    void Attribute(const char* name, const nb::string& value)
    {
        if (m_Out != nullptr)
            *m_Out << ' ' << name << "='" << Escape(value) << '\'';
    }
    void FlowId(const nb::string& flowId)
    {
        if (!flowId.empty())
            Attribute("flowId", flowId);
    }

private:
    std::ostream* m_Out;
};

nb::string ServiceMessageWriter::Escape(const nb::string& value)
{
    nb::string escaped;
    escaped.reserve(value.size());
    for (char c : value)
    {
        switch (c)
        {
        case '|':
            escaped += "||";
            break;
        case '\'':
            escaped += "|'";
            break;
        case '\n':
            escaped += "|n";
            break;
        case '\r':
            escaped += "|r";
            break;
        case ']':
            escaped += "|]";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

void ServiceMessageWriter::SuiteStarted(const nb::string& name, const nb::string& flowId)
{
    Message message(m_Out, "testSuiteStarted");
    message.Attribute("name", name);
    message.FlowId(flowId);
}

void ServiceMessageWriter::SuiteFinished(const nb::string& name, const nb::string& flowId)
{
    Message message(m_Out, "testSuiteFinished");
    message.Attribute("name", name);
    message.FlowId(flowId);
}

void ServiceMessageWriter::TestStarted(const nb::string& name, const nb::string& flowId)
{
    Message message(m_Out, "testStarted");
    message.Attribute("name", name);
    message.FlowId(flowId);
}

void ServiceMessageWriter::TestFailed(const nb::string& name, const nb::string& text,
                                      const nb::string& details, const nb::string& flowId)
{
    Message message(m_Out, "testFailed");
    message.Attribute("name", name);
    message.Attribute("message", text);
    message.Attribute("details", details);
    message.FlowId(flowId);
}

void ServiceMessageWriter::TestIgnored(const nb::string& name, const nb::string& text,
                                       const nb::string& flowId)
{
    Message message(m_Out, "testIgnored");
    message.Attribute("name", name);
    message.Attribute("message", text);
    message.FlowId(flowId);
}

void ServiceMessageWriter::TestFinished(const nb::string& name, int durationMs, const nb::string& flowId)
{
    Message message(m_Out, "testFinished");
    message.Attribute("name", name);
    message.FlowId(flowId);
    if (durationMs >= 0)
        message.Attribute("duration", std::to_string(durationMs));
}

namespace
{
nb::string FlowIdFromEnvironment()
{
    const char* value = std::getenv("TEAMCITY_PROCESS_FLOW_ID");
    return value != nullptr ? value : "";
}
} // namespace

TeamcityProgressListener::TeamcityProgressListener() : TeamcityProgressListener(FlowIdFromEnvironment()) {}

TeamcityProgressListener::TeamcityProgressListener(const nb::string& flowId)
    : m_Messages(&std::cout), m_FlowId(flowId)
{
}

void TeamcityProgressListener::StartTest(nbprv::NimboUnitTest::ITest* test)
{
    m_Messages.TestStarted(test->GetName(), m_FlowId);
}

void TeamcityProgressListener::AddFailure(nbprv::NimboUnitTest::ITest* test,
                                          const nbprv::NimboUnitTest::TestFailure& failure)
{
    const char* file = failure.position.file != nullptr ? failure.position.file : "";
    const nb::string details =
        failure.GetDetails() + " at " + file + ":" + std::to_string(failure.position.line) + "\n";
    m_Messages.TestFailed(test->GetName(), failure.message, details, m_FlowId);
}

void TeamcityProgressListener::EndTest(nbprv::NimboUnitTest::ITest* test)
{
    // Durations are not measured: the message carries none.
    m_Messages.TestFinished(test->GetName(), -1, m_FlowId);
}

void TeamcityProgressListener::StartSuite(nbprv::NimboUnitTest::ITest* test)
{
    m_Messages.SuiteStarted(test->GetName(), m_FlowId);
}

void TeamcityProgressListener::EndSuite(nbprv::NimboUnitTest::ITest* test)
{
    m_Messages.SuiteFinished(test->GetName(), m_FlowId);
}
} // namespace JetBrains
