/*
 * Checks the store of run-time variables through its free functions: placeholder expansion,
 * removal by prefix, the trace dump and the language chosen for newsletters. The store outlives a
 * single test, so the fixture empties it before and after each one and seeds client_id as the only
 * variable a test starts with.
 */
#include "Plugin/promo/Utilities/RunTimeVariables.h"

#include <gtest/gtest.h>

#include "Plugin/kernel/Tests/HostTestsSupport.h"

namespace
{
class RunTimeVariablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The empty prefix matches every name, so this clears the whole store. The dump test
        // relies on it, since it expects exactly two lines.
        nbx::RemoveRunTimeVariables("");
        nbx::SetRunTimeVariable("client_id", "game-7");
    }
    void TearDown() override { nbx::RemoveRunTimeVariables(""); }
};
} // namespace

TEST_F(RunTimeVariablesTest, ExpandsPlaceholders)
{
    // x refers to itself, while a leads to client_id through b: $(rt:a) becomes [$(rt:b)], then
    // [$(rt:client_id)], then [game-7].
    nbx::SetRunTimeVariable("x", "<$(rt:x)>");
    nbx::SetRunTimeVariable("a", "[$(rt:b)]");
    nbx::SetRunTimeVariable("b", "$(rt:client_id)");
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // An unclosed placeholder stays as text, while a closed one with an unknown name expands to
    // nothing. In the last row the first dollar has no parenthesis after it and stays, and the
    // placeholder ends at the first closing parenthesis, so the second one stays too.
    const Case cases[] = {
        {"id=$(rt:client_id)", "id=game-7"},
        {"$(rt:missing)!", "!"},
        {"a$(b", "a$(b"},
        {"$()", ""},
        {"no dollar", "no dollar"},
        {"$(rt:x)", "<>"},                        // a reference to itself expands to nothing inside
        {"$(rt:a)/$(rt:a)", "[game-7]/[game-7]"}, // nested, and looked up once
        {"$(unknown.resource)|$(text:t)|$(link:l)", "||"},
        {"$$(rt:client_id))", "$game-7)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nbx::ExpandVariables(c.text, "en"), c.expected) << c.text;
}

TEST_F(RunTimeVariablesTest, RemovesOnlyNamesWithThePrefix)
{
    nbx::SetRunTimeVariable("tagparam.a", "1");
    nbx::SetRunTimeVariable("tagparam.b", "2");
    // This name and the next differ from the prefix only at its dot, so they show that the dot is
    // part of the comparison.
    nbx::SetRunTimeVariable("tagparamX", "3");
    nbx::SetRunTimeVariable("tagparam", "4");
    nbx::RemoveRunTimeVariables("tagparam.");
    const auto variables = nbx::GetRunTimeVariables();
    EXPECT_EQ(variables.count("tagparam.a"), 0u);
    EXPECT_EQ(variables.count("tagparam.b"), 0u);
    EXPECT_EQ(variables.count("tagparamX"), 1u);
    EXPECT_EQ(variables.count("tagparam"), 1u);
    EXPECT_EQ(nbx::GetRunTimeVariable("client_id"), "game-7");
    // Reading an absent name gives an empty string, so only the counts above can tell a removed
    // variable from one set to nothing.
    EXPECT_EQ(nbx::GetRunTimeVariable("tagparam.a"), "");
}

TEST_F(RunTimeVariablesTest, DumpLogsOneTraceLinePerVariableInNameOrder)
{
    nbx::SetRunTimeVariable("resolution", "1366 x 768");
    nbtest::LogCapture capture;
    nbx::DumpRunTimeVariables();
    std::vector<std::string> lines;
    for (const nbtest::LogRecord& record : capture.Records())
        if (record.kind == 't')
            lines.push_back(record.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"[RTV] client_id: game-7", "[RTV] resolution: 1366 x 768"}));
}

TEST_F(RunTimeVariablesTest, NewsletterLanguagesFallBackToEnglish)
{
    {
        nbtest::ScopedEnvironment all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr),
            lang("LANG", nullptr);
        EXPECT_EQ(nbx::GetNewsletterLanguages(), "en");
    }
    // Only the language part is used: fr_CA.UTF-8 gives fr, without territory or encoding.
    nbtest::ScopedEnvironment all("LC_ALL", "fr_CA.UTF-8");
    EXPECT_EQ(nbx::GetNewsletterLanguages(), "fr");
}
