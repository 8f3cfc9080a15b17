/*
 * Turns the command line's "force-" options into one shared selection of renderer, GL level and
 * threading request, which other code reads and may change through a reference. Parsing starts
 * from defaults and lets later tests overwrite earlier ones, so precedence follows the order of
 * the tests and not that of the arguments. Processor count and memory size come from installed
 * query functions, with fixed answers until those are set. Nothing here is locked.
 */
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/Foundation/Log/LogAssert.h"

namespace
{
GfxDeviceSelection gSelection;
GfxDeviceMachineQueries gMachine;

// Renderer numbers of the options (the device layer's GfxDeviceRenderer values).
const int kOpenGL = 0;
const int kD3D9 = 1;
const int kD3D11 = 2;
const int kGLES20 = 8;
const int kGLES3x = 11;
const int kGLCore = 17;
const int kD3D12 = 18;

struct LevelOption
{
    const char* name;
    int renderer;
    int level;
};
// Tested as one chain: the first present sets the level.
const LevelOption kGLCoreOptions[] = {
    {"force-glcore32", kGLCore, 6},  {"force-glcore33", kGLCore, 7},  {"force-glcore40", kGLCore, 8},
    {"force-glcore41", kGLCore, 9},  {"force-glcore42", kGLCore, 10}, {"force-glcore43", kGLCore, 11},
    {"force-glcore44", kGLCore, 12}, {"force-glcore45", kGLCore, 13}, {"force-glcore", kGLCore, 13},
};
// Each tested on its own; a later one overwrites.
const LevelOption kGLESOptions[] = {
    {"force-gles20", kGLES20, 1},    {"force-gles30", kGLES3x, 2}, {"force-gles31", kGLES3x, 3},
    {"force-gles31aep", kGLES3x, 4}, {"force-gles", kGLES3x, 4},   {"force-opengl", kOpenGL, 5},
};
// An argument that looks like a device choice ("-force-" then d3d, gl, gles, opengl, vulkan,
// metal or gfx-) but names none of this player's is said once: the default device is used. Other
// "-force-" words stay the game's own (Application.HasARGV) and are not reported.
void ReportUnknownDeviceOptions()
{
    // Besides this list, the names in the two level tables count as known. A new option with a
    // device-like prefix has to be in one of the three, or it is reported as unknown although it
    // is parsed.
    static const char* const kKnown[] = {
        "force-d3d9",       "force-d3d11",  "force-d3d12",  "force-d3d9-ref",
        "force-gfx-direct", "force-gfx-st", "force-gfx-mt", "force-desktop-glcontext"};
    static const char* const kDevicePrefixes[] = {"force-d3d",    "force-gl",    "force-opengl",
                                                  "force-vulkan", "force-metal", "force-gfx-"};
    for (const std::string& arg : GetArgv())
    {
        // The length test skips empty arguments and a lone "-", and protects the read of the first
        // character.
        if (arg.size() < 2 || arg[0] != '-')
            continue;
        // Removes one dash, so "--force-gl" becomes "-force-gl", matches no prefix and is passed
        // over.
        std::string name = arg.substr(1);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        bool deviceLike = false;
        // rfind with position 0 can match at the start alone, which makes it a prefix test.
        for (const char* prefix : kDevicePrefixes)
            deviceLike = deviceLike || name.rfind(prefix, 0) == 0;
        bool known = false;
        for (const char* option : kKnown)
            known = known || name == option;
        for (const LevelOption& option : kGLCoreOptions)
            known = known || name == option.name;
        for (const LevelOption& option : kGLESOptions)
            known = known || name == option.name;
        // "-Force-Vulkan" is lowered to "force-vulkan", matches a prefix but no known name, and is
        // printed in its original spelling. A word such as "-force-foo" matches no prefix and
        // stays silent.
        if (deviceLike && !known)
            printf_console(
                "%s names no graphics device of this player (-force-glcore, -force-glcore32 to "
                "-force-glcore45, -force-gles, -force-gles20/30/31/31aep, -force-opengl, -force-d3d9, "
                "-force-d3d11, -force-d3d12, -force-gfx-direct/st/mt): the default device is used\n",
                arg.c_str());
    }
}
} // namespace

void ParseGfxDeviceCommandLine()
{
    // Resets the object in place: a repeated parse inherits nothing, and references handed out by
    // GetGfxDeviceSelection stay valid.
    gSelection = GfxDeviceSelection();
    // When several are given, direct wins over st, and st over mt. With none, the default request
    // stays.
    if (HasARGV("force-gfx-direct"))
        gSelection.threadingRequest = 0;
    else if (HasARGV("force-gfx-st"))
        gSelection.threadingRequest = 2;
    else if (HasARGV("force-gfx-mt"))
        gSelection.threadingRequest = 1;

    if (HasARGV("force-d3d9"))
        gSelection.forcedRenderer = kD3D9;
    // Runs after the force-d3d9 test, so a GL option given together with it takes over the
    // renderer.
    for (const LevelOption& option : kGLCoreOptions)
        if (HasARGV(option.name))
        {
            gSelection.forcedRenderer = option.renderer;
            gSelection.openGLLevel = option.level;
            break;
        }
    // There is no break here: with both force-gles20 and force-gles31 given, the selection ends as
    // renderer 11, level 3.
    for (const LevelOption& option : kGLESOptions)
        if (HasARGV(option.name))
        {
            gSelection.forcedRenderer = option.renderer;
            gSelection.openGLLevel = option.level;
        }
    // Replaces the renderer but leaves the GL level: force-glcore42 with force-d3d11 gives
    // renderer 2 and level 10.
    if (HasARGV("force-d3d11"))
        gSelection.forcedRenderer = kD3D11;
    if (HasARGV("force-d3d12"))
        gSelection.forcedRenderer = kD3D12;
    // Sets a flag without choosing a renderer; force-d3d9 does that.
    if (HasARGV("force-d3d9-ref"))
        gSelection.d3d9Reference = true;
    ReportUnknownDeviceOptions();
}

GfxDeviceSelection& GetGfxDeviceSelection()
{
    return gSelection;
}

void SetGfxDeviceMachineQueries(const GfxDeviceMachineQueries& queries)
{
    gMachine = queries;
}

int GetGfxDeviceProcessorCount()
{
    // The query runs on each call and nothing is cached; without one the machine counts as having
    // a single processor.
    return gMachine.processorCount != nullptr ? gMachine.processorCount() : 1;
}

int GetGfxDeviceSystemMemoryMB()
{
    // Here 0 stands for an unknown size, as no query is installed.
    return gMachine.systemMemoryMB != nullptr ? gMachine.systemMemoryMB() : 0;
}
