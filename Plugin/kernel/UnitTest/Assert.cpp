#include "Plugin/kernel/UnitTest/Assert.h"

#include <cmath>
#include <sstream>

namespace nbprv
{
namespace NimboUnitTest
{
namespace
{
const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// A number as standard stream output writes it with its default settings.
nb::string Labelled(const char* label, float value)
{
    std::ostringstream out;
    out << label << value;
    return out.str();
}
} // namespace

void Fail(const char* message, const SourceLine& position, const char* expected, const char* actual,
          const char* delta, const char* expression, const char* userMessage)
{
    TestFailure failure;
    failure.message = OrEmpty(message);
    failure.expected = OrEmpty(expected);
    failure.actual = OrEmpty(actual);
    failure.delta = OrEmpty(delta);
    failure.expression = OrEmpty(expression);
    failure.userMessage = OrEmpty(userMessage);
    failure.position = position;
    ReportFailure(failure);
}

void FailIf(bool failed, const char* message, const SourceLine& position, const char* expected,
            const char* actual, const char* delta, const char* expression, const char* userMessage)
{
    if (failed)
        Fail(message, position, expected, actual, delta, expression, userMessage);
}

void AssertEqualsDelta(float actual, float expected, float delta, const char* expression,
                       const char* userMessage, const SourceLine& position)
{
    // Written so that a NaN difference (or delta) fails.
    if (std::fabs(expected - actual) <= delta)
        return;
    const nb::string expectedText = Labelled("Expected: ", expected);
    const nb::string actualText = Labelled("Actual: ", actual);
    const nb::string deltaText = Labelled("Delta: ", delta);
    const nb::string expressionText = nb::string("Expression: ") + OrEmpty(expression);
    Fail("Equality assertion failed", position, expectedText.c_str(), actualText.c_str(), deltaText.c_str(),
         expressionText.c_str(), userMessage);
}
} // namespace NimboUnitTest
} // namespace nbprv
