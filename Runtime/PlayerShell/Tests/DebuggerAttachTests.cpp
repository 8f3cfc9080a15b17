/*
 * Checks when OfferDebuggerAttach shows its box and when it only prints. The fixture swaps the
 * real prompt for RecordPrompt, which collects title and text in gPrompts, and clears the
 * environment variable that asks for the offer. Each test then sets the variable and the dialog
 * switch as it needs them, and TearDown puts the prompt and the switch back.
 */
#include <gtest/gtest.h>

#include "Runtime/PlayerShell/DebuggerAttach.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<std::pair<std::string, std::string>> gPrompts;

void RecordPrompt(const std::string& title, const std::string& text)
{
    gPrompts.emplace_back(title, text);
}

class DebuggerAttachTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gPrompts.clear();
        // The earlier prompt is kept so that TearDown can reinstall it.
        m_Previous = SetDebuggerAttachPromptForTests(&RecordPrompt);
        m_NoDialogs = GetNoDialogs();
        SetNoDialogs(false);
        // A variable inherited from the shell that started the tests would make the "not asked"
        // step fail.
        unsetenv(kVariable);
    }
    void TearDown() override
    {
        unsetenv(kVariable);
        SetNoDialogs(m_NoDialogs);
        SetDebuggerAttachPromptForTests(m_Previous);
    }
    static constexpr const char* kVariable = "ZELVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER";
    DebuggerAttachPrompt m_Previous = nullptr;
    bool m_NoDialogs = false;
};
} // namespace

TEST_F(DebuggerAttachTest, ShowsTheDebugBoxOnceWhenTheEnvironmentAsks)
{
    // Not asked: nothing shown, and a later call that is asked still shows the box.
    OfferDebuggerAttach();
    EXPECT_TRUE(gPrompts.empty());

    setenv(kVariable, "", 1); // any value, even empty, counts
    OfferDebuggerAttach();
    OfferDebuggerAttach();
    // Two offers were made with the variable set, but only one box may appear.
    ASSERT_EQ(gPrompts.size(), 1u);
    EXPECT_EQ(gPrompts[0].first, "Debug");
    EXPECT_EQ(gPrompts[0].second, "You can attach a debugger now if you want");
}

TEST_F(DebuggerAttachTest, DialogsOffLeavesOnlyTheConsoleLine)
{
    setenv(kVariable, "1", 1);
    SetNoDialogs(true);
    testing::internal::CaptureStdout();
    OfferDebuggerAttach();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(gPrompts.empty());
    // The search text stops before the process number, which differs from run to run.
    EXPECT_NE(out.find("You can attach a debugger now if you want (process "), std::string::npos) << out;
}
