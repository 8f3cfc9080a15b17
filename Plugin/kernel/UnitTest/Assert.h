#pragma once
// Assertions of the kernel's unit tests. A failed assertion reports a failure to the innermost
// run of the calling thread and the test goes on; outside any run the failure is dropped.
#include "Plugin/kernel/UnitTest/UnitTest.h"

namespace nbprv
{
namespace NimboUnitTest
{
// Reports a failure built from the texts (null counts as empty).
void Fail(const char* message, const SourceLine& position, const char* expected, const char* actual,
          const char* delta, const char* expression, const char* userMessage);
// Fail when failed is true.
void FailIf(bool failed, const char* message, const SourceLine& position, const char* expected,
            const char* actual, const char* delta, const char* expression, const char* userMessage);
// Passes when |expected - actual| is not greater than delta (a NaN difference fails); a failure
// carries "Equality assertion failed" and the numbers as standard stream output writes them.
void AssertEqualsDelta(float actual, float expected, float delta, const char* expression,
                       const char* userMessage, const SourceLine& position);
} // namespace NimboUnitTest
} // namespace nbprv

#define NB_UNIT_SOURCE_LINE (::nbprv::NimboUnitTest::SourceLine{__FILE__, __LINE__})

#define NB_UNIT_FAIL(message) ::nbprv::NimboUnitTest::Fail((message), NB_UNIT_SOURCE_LINE, "", "", "", "", "")

#define NB_UNIT_ASSERT(condition)                                                                            \
    ::nbprv::NimboUnitTest::FailIf(!(condition), "Assertion failed", NB_UNIT_SOURCE_LINE, "", "", "",        \
                                   #condition, "")

#define NB_UNIT_ASSERT_MESSAGE(condition, userMessage)                                                       \
    ::nbprv::NimboUnitTest::FailIf(!(condition), "Assertion failed", NB_UNIT_SOURCE_LINE, "", "", "",        \
                                   #condition, (userMessage))

#define NB_UNIT_ASSERT_EQUALS_DELTA(actual, expected, delta)                                                 \
    ::nbprv::NimboUnitTest::AssertEqualsDelta((actual), (expected), (delta), #actual, "", NB_UNIT_SOURCE_LINE)
