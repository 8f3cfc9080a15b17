// The switches the back ends take from the display record, read from the command line by the
// player when it builds the record.
#include "Runtime/GfxDevice/GfxDisplaySettings.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class GfxDeviceSwitchesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetArgs({});
        SetIsBatchmode(false);
    }
    static void SetArgs(std::vector<const char*> args)
    {
        args.insert(args.begin(), "/opt/game/zelva_runner");
        SetupArgv(int(args.size()), args.data());
    }
};

// The switches as one comparable text: every field, set or not.
std::string Describe(const GfxDeviceSwitches& s)
{
    std::string text;
    for (bool level : s.forceFeatureLevel)
        text += level ? '1' : '0';
    text += s.d3d11NoSingleThreaded ? " nost" : "";
    text += s.d3d11NoThreads ? " nothreads" : "";
    text += s.d3d12Debug ? " debug12" : "";
    text += s.driverTypeWarp ? " warp" : "";
    text += s.multiGpu ? " gpus=" + std::to_string(s.multiGpuCount) : "";
    text += s.desktopGLContext ? " desktop" : "";
    text += s.clamped ? " clamped" : "";
    text += s.noExtensions ? " noext" : "";
    text += s.batchMode ? " batch" : "";
    text += s.adapterIndex != 0 ? " adapter=" + std::to_string(s.adapterIndex) : "";
    text += s.gpuIndex != -1 ? " gpu=" + std::to_string(s.gpuIndex) : "";
    return text;
}

TEST_F(GfxDeviceSwitchesTest, TheCommandLineChoosesEachSwitch)
{
    const struct
    {
        const char* name;
        std::vector<const char*> args;
        const char* expected;
    } cases[] = {
        {"none", {}, "000000"},
        {"feature levels keep their slots",
         {"-force-feature-level-10-1", "-force-feature-level-9-1"},
         "100010"},
        {"the Direct3D device flags",
         {"-force-d3d11-no-singlethreaded", "-force-d3d11-nothreads", "-force-d3d12-debug"},
         "000000 nost nothreads debug12"},
        {"WARP", {"-force-driver-type-warp"}, "000000 warp"},
        {"a GPU count", {"-force-multigpu", "3"}, "000000 gpus=3"},
        {"a GPU count that is not a number", {"-force-multigpu", "two"}, "000000 gpus=0"},
        {"the OpenGL switches",
         {"-force-desktop-glcontext", "-force-clamped", "-no-extensions"},
         "000000 desktop clamped noext"},
        {"renderer choices are not device switches", {"-force-d3d11", "-force-glcore"}, "000000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetArgs(c.args);
        EXPECT_EQ(Describe(GfxDeviceSwitchesFromCommandLine()), c.expected);
    }
    // Batch mode is the state the start-up's command-line reading leaves.
    SetArgs({});
    SetIsBatchmode(true);
    EXPECT_EQ(Describe(GfxDeviceSwitchesFromCommandLine()), "000000 batch");
    // So are the Direct3D adapter and GPU: the back ends take them from the record alone.
    SetArgs({"-adapter", "2", "-gpu", "1"});
    ParsePlayerCommandLine();
    EXPECT_EQ(Describe(GfxDeviceSwitchesFromCommandLine()), "000000 adapter=2 gpu=1");
    SetArgs({});
    ParsePlayerCommandLine();
    EXPECT_EQ(Describe(GfxDeviceSwitchesFromCommandLine()), "000000");
}
} // namespace
