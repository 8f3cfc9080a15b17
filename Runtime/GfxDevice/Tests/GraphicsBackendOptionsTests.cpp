// The command line's "force-..." options choose the device's renderer numbers: the player
// shell reads them without knowing the device's types, so their values are checked here,
// where both are seen.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
void SetArgs(std::vector<const char*> args)
{
    args.insert(args.begin(), "/opt/game/zelva_runner");
    SetupArgv(int(args.size()), args.data());
}

TEST(CommandLineTest, GraphicsOptionsSelectTheRequestedRenderer)
{
    const struct
    {
        std::vector<const char*> args;
        int renderer;
    } cases[] = {
        {{}, -1},
        {{"-force-d3d11"}, kGfxRendererD3D11},
        {{"-force-glcore45"}, kGfxRendererOpenGLCore},
        {{"-FORCE-GLES20"}, kGfxRendererOpenGLES20},
        {{"-force-gles31aep"}, kGfxRendererOpenGLES3x},
        {{"-force-d3d12"}, kGfxRendererD3D12},
        {{"-force-opengl", "-force-d3d9"}, kGfxRendererOpenGL}, // the option tested later wins
        {{"-force-vulkan"}, -1},
    };
    for (const auto& c : cases)
    {
        SetArgs(c.args);
        ParsePlayerCommandLine();
        EXPECT_EQ(GetGfxDeviceSelection().forcedRenderer, c.renderer)
            << (c.args.empty() ? "none" : c.args[0]);
    }
}
} // namespace

// Every device option the help lists chooses its device without a word; one that looks like a
// device choice but names none is said once, and other "-force-" words stay the game's.
TEST(CommandLineTest, AnUnknownDeviceOptionIsSaidOnce)
{
    const struct
    {
        const char* name;
        std::vector<const char*> args;
        const char* reported; // null: nothing printed
    } cases[] = {
        {"every device of the help",
         {"-force-glcore", "-force-glcore32", "-force-glcore45", "-force-gles", "-force-gles20",
          "-force-gles30", "-force-gles31", "-force-gles31aep", "-force-opengl", "-force-d3d9",
          "-force-d3d11", "-force-d3d12", "-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt",
          "-force-d3d9-ref", "-force-desktop-glcontext"},
         nullptr},
        {"a Direct3D version there is not", {"-force-d3d13"}, "-force-d3d13"},
        {"an OpenGL core version there is not", {"-force-glcore99"}, "-force-glcore99"},
        {"another API, in capitals", {"-FORCE-VULKAN"}, "-FORCE-VULKAN"},
        {"a threading mode there is not", {"-force-gfx-jobs"}, "-force-gfx-jobs"},
        {"a game's own option", {"-force-tutorial", "-force-clamped"}, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetArgs(c.args);
        testing::internal::CaptureStdout();
        ParsePlayerCommandLine();
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.reported == nullptr)
        {
            EXPECT_EQ(printed.find("names no graphics device"), std::string::npos) << printed;
        }
        else
        {
            const std::string line = std::string(c.reported) + " names no graphics device of this player (";
            EXPECT_EQ(printed.rfind(line, 0), 0u) << printed;
            EXPECT_EQ(printed.find("names no graphics device", line.size()), std::string::npos)
                << "said once";
            EXPECT_NE(printed.find("): the default device is used\n"), std::string::npos) << printed;
            EXPECT_EQ(GetGfxDeviceSelection().forcedRenderer, -1);
        }
    }
    SetArgs({});
    ParsePlayerCommandLine();
}
