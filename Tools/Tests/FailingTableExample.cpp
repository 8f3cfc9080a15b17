// A GoogleTest program that fails on purpose, for the test of Tools/failed-test-digest: a table
// of named cases whose third row fails, with a long expected value, in a test among others that
// pass, a second test that fails without a trace and a third whose failure message is longer
// than the digest keeps. It is run only by that test, never as a
// test of its own.

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string Joined(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i == 0 ? "" : ",") + std::to_string(i);
    return text;
}
} // namespace

TEST(DigestExample, PassesFirst)
{
    EXPECT_EQ(Joined(2), "0,1");
}

TEST(DigestExample, TableRows)
{
    const struct
    {
        const char* name;
        int count;
        const char* expected;
    } cases[] = {
        {"empty", 0, ""},
        {"one", 1, "0"},
        {"the row that fails", 12, "0,1,2,3,4,5,6,7,8,9,10,12"},
        {"two", 2, "0,1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Joined(c.count), c.expected);
    }
}

TEST(DigestExample, FailsWithoutTrace)
{
    EXPECT_TRUE(Joined(3).empty()) << "a message of the failure's own";
}

TEST(DigestExample, LongFailure)
{
    std::string message;
    for (int i = 0; i < 200; ++i)
        message += "line " + std::to_string(i) + " of a long message\n";
    ADD_FAILURE() << message;
}
