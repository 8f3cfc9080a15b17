// The hardware report: value escaping, the body and its digest, and the post to a loopback
// service with its gates.

#include "Runtime/WindowsPlayer/Platform/HardwareStatsReport.h"

#include "Platform/Win32/Registry.h"
#include "Runtime/Objects/Misc/ProcessorFeatures.h"
#include "Runtime/Web/Tests/TestHttpServer.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// A space becomes '+', so a literal '+' has to become %2b or the two could not be told apart.
// Other escaped bytes become a percent sign and two lower-case hex digits. The work is done byte
// by byte: the UTF-8 pair c3 a9 gives %c3%a9.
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

// The build sets no service host: nothing is sent.
TEST(HardwareStatsReportTest, NothingIsSentSoNothingIsPending)
{
    SendHardwareStatsReport();
    EXPECT_FALSE(IsHardwareStatsReportPending());
    // Releasing when no report was started must be harmless and leave nothing pending.
    ReleaseHardwareStatsReport();
    EXPECT_FALSE(IsHardwareStatsReportPending());
}

namespace
{
// Fixed input for the literal body and hash below. After a change to a field the digest covers,
// the expected hash must be worked out again.
HardwareStatsValues HardwareStatsTestValues()
{
    HardwareStatsValues values;
    values.os = "Linux 6.1 (#1 SMP/x)";
    values.cpu = "Test CPU";
    values.gfxName = "Null Renderer";
    values.gfxVendor = "Zelva";
    values.gfxVersion = "1.0";
    values.gfxDriver = "NULL 1.0 [1.0]";
    values.cpuCount = 8;
    values.ramMB = 16384;
    values.vramMB = 512;
    values.screenWidth = 1920;
    values.screenHeight = 1080;
    // 0x42 | 0x80 is 66 + 128 = 194, which the body writes in decimal as flags=194.
    values.flags = 0x42 | 0x80;
    values.companyName = "Zelva Samples";
    values.productName = "My Game";
    values.engineVersion = "1.0.0f1";
    values.buildVersion = "5.0.0f1";
    return values;
}
} // namespace

TEST(HardwareStatsReportTest, BodyInWireOrderWithSaltedDigest)
{
    // Two pairs are assembled before escaping: the screen sizes become "1920 x 1080", and company
    // and product are joined with a dot for appId. The project ID is still empty here, so the body
    // ends with the build pair.
    HardwareStatsValues values = HardwareStatsTestValues();
    const std::string body = BuildHardwareStatsReportBody(values, "ZelvaHardwareStatsSalt-2026!");
    EXPECT_EQ(body,
              "os=Linux+6.1+(%231+SMP%2fx)&cpu=Test+CPU&gfxname=Null+Renderer&gfxvendor=Zelva&gfxversion=1.0"
              "&gfxdriver=NULL+1.0+[1.0]&cpucount=8&ram=16384&vram=512&screen=1920+x+1080&platform=2"
              "&flags=194&hash=32073c6d0c725ad516d807424fbd6723&appId=Zelva+Samples.My+Game&zelva=1.0.0f1"
              "&build=5.0.0f1");
    // The driver text is not part of the digest; the project ID pair comes last when there is one.
    values.gfxDriver = "other";
    values.projectId = "abc-123";
    const std::string withProject = BuildHardwareStatsReportBody(values, "ZelvaHardwareStatsSalt-2026!");
    // The hash is unchanged although projectId was set as well, so the project ID is outside the
    // digest too.
    EXPECT_NE(withProject.find("&hash=32073c6d0c725ad516d807424fbd6723&"), std::string::npos);
    const std::string ending = "&build=5.0.0f1&projectId=abc-123";
    // For a body shorter than the ending, the unsigned subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(withProject.size(), ending.size());
    EXPECT_EQ(withProject.substr(withProject.size() - ending.size()), ending);
}

TEST(HardwareStatsReportTest, FlagWord)
{
    ProcessorFeatureFlags none;
    EXPECT_EQ(ComputeHardwareStatsFlags(none, false, false), 0x42u);
    ProcessorFeatureFlags all;
    all.sse = all.sse2 = all.sse3 = all.ssse3 = all.sse41 = all.sse42 = all.avx = all.avx2 = all.avx512f =
        all.f16c = all.fma = true;
    // Eleven features and two switches are on, but only twelve bits join the base 0x42, so the
    // inputs do not map one to one onto bits.
    EXPECT_EQ(ComputeHardwareStatsFlags(all, true, true), 0x42u | 0x80 | 0x100 | 0x200 | 0x400 | 0x1000 |
                                                              0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 |
                                                              0x1000000 | 0x2000000);
    // One feature does not bring in the bits of older instruction sets: AVX2 and the last switch
    // together add just two bits to the base.
    ProcessorFeatureFlags avx2Only;
    avx2Only.avx2 = true;
    EXPECT_EQ(ComputeHardwareStatsFlags(avx2Only, false, true), 0x42u | 0x4000 | 0x2000000);
}

namespace
{
// Runs the real send path against a loopback server. The registry store is redirected to a fresh
// temporary folder, so the flag that marks the report as done starts unset in each test and does
// not carry over to the next one.
class HardwareStatsSendTest : public shelltest::PlayerShellTest
{
protected:
    void SetUp() override
    {
        shelltest::PlayerShellTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here.
        // TearDown still runs afterwards, with m_StoreFolder empty.
        if (IsSkipped())
            return;
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zelva-hwstats-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_StoreFolder = pattern;
        registry::SetStoreFolder(m_StoreFolder);
        m_PlayerSettings->submitAnalytics = true;
        m_PlayerSettings->companyName = "Zelva Samples";
        // The slash lets the post test see escaping inside appId, as My%2fGame.
        m_PlayerSettings->productName = "My/Game";
        m_PlayerSettings->cloudProjectId.clear();
        SetIsBatchmode(false);
        webtest::Response answer;
        answer.body = "ok";
        m_Server.Set("/HWStats.cgi", answer);
        SetHardwareStatsServiceForTests(m_Server.Url(""));
    }
    void TearDown() override
    {
        ReleaseHardwareStatsReport();
        SetHardwareStatsServiceForTests("");
        SetIsBatchmode(false);
        registry::SetStoreFolder(std::string());
        // The folder name is empty if SetUp skipped or failed before storing it; there is nothing
        // to delete then.
        if (!m_StoreFolder.empty())
            std::system(("rm -rf '" + m_StoreFolder + "'").c_str());
        shelltest::PlayerShellTest::TearDown();
    }
    std::vector<std::string> WaitForReports(size_t count)
    {
        // Polls for at most 500 x 10 ms, about 5 seconds, and returns whatever has arrived.
        // Callers must check the count themselves.
        for (int i = 0; i < 500 && m_Server.Requests().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_Server.Requests();
    }
    static std::string StatsFlag()
    {
        return GetRegistryString("Software\\Zelva\\ZelvaStandalone", "StandaloneStatsDone", "", false);
    }

    webtest::TestHttpServer m_Server;
    std::string m_StoreFolder;
};
} // namespace

TEST_F(HardwareStatsSendTest, OnePostPerMachine)
{
    SendHardwareStatsReport();
    EXPECT_TRUE(IsHardwareStatsReportPending());
    // The flag is expected as soon as the send call returns, without waiting for the server's
    // answer.
    EXPECT_EQ(StatsFlag(), "yes");
    const std::vector<std::string> requests = WaitForReports(1);
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests[0];
    EXPECT_EQ(request.rfind("POST /HWStats.cgi HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos)
        << request;
    const std::string body = request.substr(request.find("\r\n\r\n") + 4);
    EXPECT_EQ(body.rfind("os=", 0), 0u) << body;
    EXPECT_NE(body.find("&platform=2&flags="), std::string::npos) << body;
    const size_t hash = body.find("&hash=");
    ASSERT_NE(hash, std::string::npos);
    // The digest starts 6 characters after the match, the length of "&hash=". Only its form is
    // checked.
    const std::string digest = body.substr(hash + 6, 32);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    EXPECT_EQ(body[hash + 6 + 32], '&');
    EXPECT_NE(body.find("&appId=Zelva+Samples.My%2fGame&"), std::string::npos) << body;
    const std::string ending = "&zelva=1.0.0f1&build=5.0.0f1";
    ASSERT_GE(body.size(), ending.size());
    EXPECT_EQ(body.substr(body.size() - ending.size()), ending) << body;

    // Released at shutdown; the machine flag keeps any later start from sending again.
    ReleaseHardwareStatsReport();
    EXPECT_FALSE(IsHardwareStatsReportPending());
    SendHardwareStatsReport();
    EXPECT_FALSE(IsHardwareStatsReportPending());
    // A missing request cannot be waited for, so an unwanted second post gets 100 ms to arrive
    // before the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_Server.Requests().size(), 1u);
}

// Each gate is closed while the other two are open, so each has to stop the report alone. Nothing
// resets the flag between the calls, so a write by any of the three would still show at the end.
TEST_F(HardwareStatsSendTest, GatesSendNothing)
{
    // Batch mode, analytics not allowed, no service host: nothing sent, the flag untouched.
    SetIsBatchmode(true);
    SendHardwareStatsReport();
    SetIsBatchmode(false);
    m_PlayerSettings->submitAnalytics = false;
    SendHardwareStatsReport();
    m_PlayerSettings->submitAnalytics = true;
    SetHardwareStatsServiceForTests("");
    SendHardwareStatsReport();
    EXPECT_FALSE(IsHardwareStatsReportPending());
    EXPECT_EQ(StatsFlag(), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_Server.Requests().empty());
}
