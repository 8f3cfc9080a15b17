// Choosing and creating the graphics device: the force options, the OpenGL core default, the
// build settings' renderer list, the Direct3D fallbacks and what is printed and reported on the way. The
// back ends' creators are replaced by recording ones that succeed or fail as a case asks.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// One call of a creator: the renderer it was registered for, the reference flag and the OpenGL
// level. The Direct3D calls expected below have level 0.
struct CreatorCall
{
    int renderer;
    bool reference;
    int level;
    bool operator==(const CreatorCall& o) const
    {
        return renderer == o.renderer && reference == o.reference && level == o.level;
    }
};
std::ostream& operator<<(std::ostream& out, const CreatorCall& c)
{
    return out << "{" << c.renderer << ", " << c.reference << ", " << c.level << "}";
}
// Shared by the recording creators, which are plain functions and hold no state of their own. A
// table row clears gCalls before it creates a device, to see just its own calls.
std::vector<CreatorCall> gCalls;
std::set<int> gFailing;

// The renderer is a template argument because a creator's parameters do not say which renderer it
// was called for. The call is recorded before the failure check, so refused attempts show up in
// gCalls in the order they were made.
template <int Renderer> GfxDevice* RecordingCreator(bool reference, int level)
{
    gCalls.push_back({Renderer, reference, level});
    if (gFailing.count(Renderer) != 0)
        return nullptr;
    return new GfxDevice(GfxDeviceRenderer(Renderer));
}

int FourProcessors()
{
    return 4;
}
int OneProcessor()
{
    return 1;
}

// Sets process-wide state before each case and resets it afterwards: creators, machine queries,
// parsed options, build settings and batch mode. A case calls Select before Initialize, since the
// creation works from the options parsed by then.
class GfxDeviceSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved in the order of kRenderers, which TearDown relies on to hand each creator back to
        // its own slot.
        for (int renderer : kRenderers)
            m_Saved.push_back(GetGfxDeviceCreator(renderer));
        SetGfxDeviceCreator(kGfxRendererOpenGL, &RecordingCreator<kGfxRendererOpenGL>);
        SetGfxDeviceCreator(kGfxRendererD3D9, &RecordingCreator<kGfxRendererD3D9>);
        SetGfxDeviceCreator(kGfxRendererD3D11, &RecordingCreator<kGfxRendererD3D11>);
        SetGfxDeviceCreator(kGfxRendererD3D12, &RecordingCreator<kGfxRendererD3D12>);
        SetGfxDeviceCreator(kGfxRendererOpenGLCore, &RecordingCreator<kGfxRendererOpenGLCore>);
        gCalls.clear();
        gFailing = {kGfxRendererOpenGL, kGfxRendererOpenGLCore}; // no OpenGL device is built
        SetGfxDeviceMachineQueries({.processorCount = &OneProcessor, .systemMemoryMB = nullptr});
        ClearErrorDetails();
        // Batch mode keeps a machine from threading: the cases start outside it, whatever an
        // earlier test of the process ran the player with.
        m_SavedBatchmode = IsBatchmode();
        SetIsBatchmode(false);
    }
    void TearDown() override
    {
        DestroyGfxDevice();
        for (size_t i = 0; i < m_Saved.size(); ++i)
            SetGfxDeviceCreator(kRenderers[i], m_Saved[i]);
        SetGfxDeviceMachineQueries(GfxDeviceMachineQueries());
        DropBuildSettings();
        // Parsing an empty command line brings the selection back to its defaults; otherwise the
        // options of this case would stay in force for later tests.
        SetupArgv(0, nullptr);
        ParseGfxDeviceCommandLine();
        ClearErrorDetails();
        SetIsBatchmode(m_SavedBatchmode);
    }
    static void Select(const std::vector<const char*>& options)
    {
        // A program name goes in front, because the first argument is not an option.
        std::vector<const char*> argv{"zelva_runner"};
        argv.insert(argv.end(), options.begin(), options.end());
        SetupArgv(int(argv.size()), argv.data());
        ParseGfxDeviceCommandLine();
    }
    // Runs the device creation and answers what it printed.
    // The line a Direct3D device prints once made: it draws nothing, and whether it was the
    // device asked for or the fallback after the OpenGL device.
    static std::string DrawsNothingLine(int renderer, bool forced)
    {
        return std::string(GetGfxDeviceRendererName(renderer)) +
               ": this player's Direct3D devices check what they are given but draw nothing, so the window "
               "stays "
               "empty" +
               (forced ? "" : " (the OpenGL device could not be made: see above)") + "\n";
    }
    static std::string Initialize(bool expected, bool batchMode = false)
    {
        // The capture ends before the check, so that a failed check can show the printed text in
        // its own message.
        testing::internal::CaptureStdout();
        const bool created = InitializeGfxDevice(batchMode);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(created, expected) << printed;
        return printed;
    }
    void DropBuildSettings()
    {
        // The context lets go of the object before it is destroyed, so that it does not point at a
        // dead manager. The null check lets TearDown call this again after a case has dropped its
        // settings.
        StoreManagerInContext(ManagerContext::kBuildSettings, nullptr);
        if (m_BuildSettings != nullptr)
            Object::DestroySingleObject(m_BuildSettings);
        m_BuildSettings = nullptr;
    }
    // Overwrites m_BuildSettings without destroying what it held, so DropBuildSettings has to run
    // between two calls.
    void UseBuildSettings(const std::vector<int32_t>& renderers)
    {
        Object::StaticInitialize();
        BuildSettings::RegisterClass();
        m_BuildSettings =
            Object::Produce(BuildSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        m_BuildSettings->Reset();
        static_cast<BuildSettings*>(m_BuildSettings)->m_GraphicsAPIs = renderers;
        StoreManagerInContext(ManagerContext::kBuildSettings, m_BuildSettings);
    }

    // Has to name each renderer whose creator SetUp replaces; one left out would keep its
    // recording creator after the test.
    static constexpr int kRenderers[] = {kGfxRendererOpenGL, kGfxRendererD3D9, kGfxRendererD3D11,
                                         kGfxRendererD3D12, kGfxRendererOpenGLCore};
    std::vector<GfxDeviceCreator> m_Saved;
    bool m_SavedBatchmode = false;
    Object* m_BuildSettings = nullptr;
};

TEST(GfxDeviceOptions, TheOptionTestedLastWinsAndTheCoreLevelsAreOneChain)
{
    // Order on the command line does not decide: -force-d3d12 before -force-d3d9 still gives
    // Direct3D 12, and -force-gfx-st wins over a later -force-gfx-mt, because the options are
    // tested in a fixed order.
    const struct
    {
        std::vector<const char*> options;
        // A renderer of -1 means that none is forced, and a threading value of 3 that no mode is
        // asked for; direct, mt and st give 0, 1 and 2. The level is kept apart from the renderer:
        // -force-glcore with -force-d3d11 forces Direct3D 11 but leaves level 13.
        int renderer, level, threading;
        bool reference;
    } cases[] = {
        {{}, -1, 0, 3, false},
        {{"-force-gles"}, kGfxRendererOpenGLES3x, 4, 3, false},
        {{"-force-gles20"}, kGfxRendererOpenGLES20, 1, 3, false},
        {{"-force-gles30"}, kGfxRendererOpenGLES3x, 2, 3, false},
        {{"-force-gles31"}, kGfxRendererOpenGLES3x, 3, 3, false},
        {{"-force-glcore"}, kGfxRendererOpenGLCore, 13, 3, false},
        {{"-force-glcore"}, kGfxRendererOpenGLCore, 13, 3, false},
        {{"-force-glcore", "-force-glcore33"},
         kGfxRendererOpenGLCore,
         7,
         3,
         false}, // 33 is earlier in the chain
        {{"-force-glcore32"}, kGfxRendererOpenGLCore, 6, 3, false},
        {{"-force-glcore44"}, kGfxRendererOpenGLCore, 12, 3, false},
        {{"-force-glcore", "-force-d3d11"}, kGfxRendererD3D11, 13, 3, false},
        {{"-force-gles", "-force-opengl"}, kGfxRendererOpenGL, 5, 3, false},
        {{"-force-gles20", "-force-gles"}, kGfxRendererOpenGLES3x, 4, 3, false},
        {{"-force-d3d12", "-force-d3d9"}, kGfxRendererD3D12, 0, 3, false},
        {{"-force-d3d9", "-force-glcore45"}, kGfxRendererOpenGLCore, 13, 3, false},
        {{"-force-gfx-mt"}, -1, 0, 1, false},
        {{"-force-gfx-st", "-force-gfx-mt"}, -1, 0, 2, false},
        {{"-force-gfx-direct", "-force-gfx-st"}, -1, 0, 0, false},
        {{"-force-d3d9-ref"}, -1, 0, 3, true},
        {{"-force-vulkan"}, -1, 0, 3, false},
    };
    for (const auto& c : cases)
    {
        std::vector<const char*> argv{"zelva_runner"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        SetupArgv(int(argv.size()), argv.data());
        // Each row parses anew in the same process, so the row after -force-d3d9-ref also shows
        // that the flag is cleared again.
        ParseGfxDeviceCommandLine();
        const GfxDeviceSelection& s = GetGfxDeviceSelection();
        const std::string name = c.options.empty() ? "none" : c.options[0];
        EXPECT_EQ(s.forcedRenderer, c.renderer) << name;
        EXPECT_EQ(s.openGLLevel, c.level) << name;
        EXPECT_EQ(s.threadingRequest, c.threading) << name;
        EXPECT_EQ(s.d3d9Reference, c.reference) << name;
    }
    // This test has no fixture to clean up after it, so it puts the empty command line back
    // itself.
    SetupArgv(0, nullptr);
    ParseGfxDeviceCommandLine();
}

TEST_F(GfxDeviceSelectionTest, AForcedDeviceThatCannotBeMadeFallsBackSilently)
{
    // Calls are listed in the order tried. Number 17 is the OpenGL core creator, which also serves
    // OpenGL ES 3, with level 4; 0 is OpenGL, and 1, 2 and 18 are Direct3D 9, 11 and 12.
    const struct
    {
        std::vector<const char*> options;
        std::set<int> failing;
        const char* forcingLine; // null: none printed
        std::vector<CreatorCall> calls;
        int created;
    } cases[] = {
        // OpenGL ES 3 is created directly (not threadable) at level 4, then Direct3D 11.
        {{"-force-gles"}, {}, "Forcing GfxDevice: OpenGL ES 3\n", {{17, false, 4}, {2, false, 0}}, 2},
        {{"-force-glcore"}, {}, "Forcing GfxDevice: OpenGL Core\n", {{17, false, 13}, {2, false, 0}}, 2},
        {{"-force-opengl"}, {}, "Forcing GfxDevice: OpenGL\n", {{0, false, 5}, {2, false, 0}}, 2},
        {{"-force-glcore", "-force-d3d11"}, {}, "Forcing GfxDevice: Direct3D 11\n", {{2, false, 0}}, 2},
        {{"-force-d3d12"}, {}, "Forcing GfxDevice: Direct3D 12\n", {{18, false, 0}}, 18},
        {{"-force-d3d12"}, {18}, "Forcing GfxDevice: Direct3D 12\n", {{18, false, 0}, {2, false, 0}}, 2},
        // Nothing forced: the OpenGL core device at level 13 first.
        {{}, {}, nullptr, {{17, false, 13}, {2, false, 0}}, 2},
        // Without Direct3D 11, Direct3D 9; the reference flag reaches it without -force-d3d9.
        // (the flag goes with every creation; only Direct3D 9 reads it)
        {{"-force-d3d9-ref"}, {2}, nullptr, {{17, true, 13}, {2, true, 0}, {1, true, 0}}, 1},
        {{"-force-d3d9", "-force-d3d9-ref"}, {}, "Forcing GfxDevice: Direct3D 9\n", {{1, true, 0}}, 1},
    };
    for (const auto& c : cases)
    {
        // Several rows share their first option, so the row number is what tells them apart in a
        // failure.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        const std::string name = c.options.empty() ? "none" : c.options[0];
        gCalls.clear();
        gFailing = {kGfxRendererOpenGL, kGfxRendererOpenGLCore};
        gFailing.insert(c.failing.begin(), c.failing.end());
        std::vector<const char*> options = c.options;
        // Direct mode keeps the device client out, so its line is not printed and the expected
        // text is the forcing line plus the device's own.
        options.push_back("-force-gfx-direct");
        Select(options);
        const std::string printed = Initialize(true);
        const std::string forcing = c.forcingLine != nullptr ? c.forcingLine : "";
        // True when the device made is the one named in the forcing line. For -force-d3d12 with 18
        // failing, device 2 is made, the names differ, and the longer fallback line is expected.
        const bool asked =
            forcing == std::string("Forcing GfxDevice: ") + GetGfxDeviceRendererName(c.created) + "\n";
        EXPECT_EQ(printed, forcing + DrawsNothingLine(c.created, asked)) << name;
        EXPECT_EQ(gCalls, c.calls) << name;
        ASSERT_TRUE(IsGfxDevice());
        EXPECT_EQ(GetGfxDevice().GetRenderer(), c.created) << name;
        EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect) << name;
        // A fallback that succeeds leaves no error details, even though earlier creators failed.
        EXPECT_TRUE(GetErrorDetails().empty()) << name;
        // InitializeGfxDevice keeps an existing device, so without this the next row would create
        // nothing.
        DestroyGfxDevice();
    }
}

TEST_F(GfxDeviceSelectionTest, ThreadableDevicesGoBehindTheClientAsTheMachineAllows)
{
    // An explicit threading option comes before the processor count. Without one, a single
    // processor gives an unthreaded client and four give a threaded one; -force-gfx-mt threads
    // even on one.
    const struct
    {
        std::vector<const char*> options;
        int (*processors)();
        const char* printed;
        GfxThreadingMode mode;
    } cases[] = {
        {{"-force-gfx-st", "-force-d3d11"},
         &FourProcessors,
         "Forcing GfxDevice: Direct3D 11\nGfxDevice: creating device client; threaded=0\n",
         kGfxThreadingModeNonThreaded},
        {{}, &OneProcessor, "GfxDevice: creating device client; threaded=0\n", kGfxThreadingModeNonThreaded},
        {{"-force-gfx-mt"},
         &OneProcessor,
         "GfxDevice: creating device client; threaded=1\n",
         kGfxThreadingModeThreaded},
        {{}, &FourProcessors, "GfxDevice: creating device client; threaded=1\n", kGfxThreadingModeThreaded},
        // Direct: no client, whatever the machine.
        {{"-force-gfx-direct"}, &FourProcessors, "", kGfxThreadingModeDirect},
        // OpenGL ES 3 is never threadable: made directly, then Direct3D 11 behind the client.
        {{"-force-gles"},
         &OneProcessor,
         "Forcing GfxDevice: OpenGL ES 3\nGfxDevice: creating device client; threaded=0\n",
         kGfxThreadingModeNonThreaded},
    };
    for (const auto& c : cases)
    {
        const std::string name = c.options.empty() ? "none" : c.options[0];
        SetGfxDeviceMachineQueries({.processorCount = c.processors, .systemMemoryMB = nullptr});
        Select(c.options);
        const std::string printed = Initialize(true);
        // rfind from position 0 tests for a prefix. The row that forces Direct3D 11 gets the
        // device it asked for; the others reach it as a fallback.
        const bool asked = std::string(c.printed).rfind("Forcing GfxDevice: Direct3D 11\n", 0) == 0;
        EXPECT_EQ(printed, c.printed + DrawsNothingLine(kGfxRendererD3D11, asked)) << name;
        EXPECT_EQ(GetGfxThreadingMode(), c.mode) << name;
        EXPECT_EQ(GetRealGfxDevice().GetRenderer(), kGfxRendererD3D11) << name;
        DestroyGfxDevice();
        // Reset once the device is gone, so that a threaded mode is not carried over into the next
        // row.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
}

TEST_F(GfxDeviceSelectionTest, BatchModeForcesTheNullDeviceWithoutAClient)
{
    // Four processors and a forced Direct3D 11 would otherwise give a threaded client; batch mode
    // has to override both.
    SetGfxDeviceMachineQueries({.processorCount = &FourProcessors, .systemMemoryMB = nullptr});
    Select({"-force-d3d11"});
    const std::string printed = Initialize(true, true);
    EXPECT_EQ(printed.rfind("Forcing GfxDevice: Null\nNullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n"
                            "    Renderer: Null Device\n    Vendor:   ",
                            0),
              0u)
        << printed;
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect);
    EXPECT_TRUE(InitializeGfxDevice(false)) << "created once: a second call keeps the device";
    EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererNull);
}

TEST_F(GfxDeviceSelectionTest, WhenEverythingFailsTheDetailsSayWhy)
{
    gFailing = {0, 1, 2, 17, 18};
    Select({"-force-gfx-direct", "-force-d3d12"});
    Initialize(false);
    EXPECT_FALSE(IsGfxDevice());
    // A forced Direct3D 12 falls back to 11 and then to 9; the OpenGL creators are not tried.
    EXPECT_EQ(gCalls, (std::vector<CreatorCall>{{18, false, 0}, {2, false, 0}, {1, false, 0}}));
    EXPECT_NE(
        GetErrorDetails().find("Failed to initialize Direct3D.\r\nMake sure you have at least DirectX 9.0c "
                               "installed, have drivers for your\r\ngraphics card and have not disabled 3D "
                               "acceleration\r\nin display settings."),
        std::string::npos)
        << GetErrorDetails();
}

TEST_F(GfxDeviceSelectionTest, TheBuildSettingsListIsTriedInOrderSkippingWhatMakesNoDevice)
{
    // In the first row the OpenGL core default fails, entry 17 fails again and 18 succeeds, so
    // three calls remain. In the second, 1 succeeds and 18 is not reached.
    const struct
    {
        std::vector<int32_t> apis;
        std::vector<CreatorCall> calls;
        int created;
    } cases[] = {
        // After the OpenGL core default (which fails here): negative, console types and
        // numbers above 20 make no device and are skipped.
        {{-3, 13, 6, 25, 21, 1000, 17, 18}, {{17, false, 13}, {17, false, 13}, {18, false, 0}}, 18},
        {{1, 18}, {{17, false, 13}, {1, false, 0}}, 1},
        {{}, {{17, false, 13}, {2, false, 0}}, 2},        // an empty list: the Direct3D fallbacks
        {{3, 5, 9}, {{17, false, 13}, {2, false, 0}}, 2}, // names without a device here
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        UseBuildSettings(c.apis);
        gCalls.clear();
        // No renderer is forced, so the OpenGL core default and then the list decide.
        Select({"-force-gfx-direct"});
        Initialize(true);
        EXPECT_EQ(gCalls, c.calls) << c.apis.size();
        ASSERT_TRUE(IsGfxDevice());
        EXPECT_EQ(GetGfxDevice().GetRenderer(), c.created);
        DestroyGfxDevice();
        // Dropped in each row, because the next UseBuildSettings would overwrite the pointer and
        // lose the object.
        DropBuildSettings();
    }
}
} // namespace
