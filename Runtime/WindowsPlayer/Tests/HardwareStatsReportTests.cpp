// The hardware report's value escaping, and that this player starts no report.

#include "Runtime/WindowsPlayer/Platform/HardwareStatsReport.h"

#include <gtest/gtest.h>

TEST(HardwareStatsReportTest, ValuesAreEscapedForAFormBody)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Zelva Samples.My Game", "Zelva+Samples.My+Game"},
        {"1920 x 1080", "1920+x+1080"},
        {"a@b&c;d:e<f>g=h?i", "a%40b%26c%3bd%3ae%3cf%3eg%3dh%3fi"},
        {"\"'/\\!#%+", "%22%27%2f%5c%21%23%25%2b"},
        {"tab\there", "tab%09here"},
        {"caf\xc3\xa9", "caf%c3%a9"},
        {"~-_.()*,", "~-_.()*,"},
        {"\x7f", "%7f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeReportValue(c.first), c.second) << c.first;
}

TEST(HardwareStatsReportTest, NothingIsSentSoNothingIsPending)
{
    SendHardwareStatsReport();
    EXPECT_FALSE(IsHardwareStatsReportPending());
    ReleaseHardwareStatsReport();
    EXPECT_FALSE(IsHardwareStatsReportPending());
}
