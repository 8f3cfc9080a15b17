// The command line's "force-..." options choose the device's renderer numbers: the player
// shell reads them without knowing the device's types, so their values are checked here,
// where both are seen.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(GetGfxDeviceSelection().forcedRenderer, c.renderer) << (c.args.empty() ? "none" : c.args[0]);
    }
}
} // namespace
