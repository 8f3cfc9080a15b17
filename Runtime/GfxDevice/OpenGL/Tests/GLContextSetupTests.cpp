#include "Runtime/GfxDevice/OpenGL/GLContextMap.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"
#include "Runtime/GfxDevice/OpenGL/GLIncludes.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace win32;

namespace
{
// No display server in the test runs: SDL's offscreen driver (EGL).
const bool kOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// A driver of the test's making in front of the real one: what the context creation asked
// for, a highest version it gives, an extension string, a context handed back again, and
// pixel formats with chosen sample counts.
struct ContextRequest
{
    int major, minor, flags, profile;
};
std::vector<ContextRequest> gRequests;
int gMaxVersion = 0; // major * 10 + minor; 0: whatever the real driver gives
const char* gExtensions = nullptr;
HGLRC gHandBack = nullptr;
std::vector<int> gFormatSamples; // fake formats 1..n and their samples; empty: the real ones
bool gRecordSwapIntervals = false;
std::vector<int> gSwapIntervals; // what each context made asked for, when recorded

HGLRC RecordingCreateContext(HDC dc, HGLRC share, const int* attributes)
{
    ContextRequest request{0, 0, 0, 0};
    for (const int* a = attributes; a[0] != 0; a += 2)
    {
        if (a[0] == WGL_CONTEXT_MAJOR_VERSION_ARB)
            request.major = a[1];
        if (a[0] == WGL_CONTEXT_MINOR_VERSION_ARB)
            request.minor = a[1];
        if (a[0] == WGL_CONTEXT_FLAGS_ARB)
            request.flags = a[1];
        if (a[0] == WGL_CONTEXT_PROFILE_MASK_ARB)
            request.profile = a[1];
    }
    gRequests.push_back(request);
    if (gMaxVersion != 0 && request.major * 10 + request.minor > gMaxVersion)
        return nullptr;
    if (gHandBack != nullptr)
        return gHandBack;
    return wglCreateContextAttribsARB(dc, share, attributes);
}
const char* FakeExtensions()
{
    return gExtensions;
}
bool FakeChoose(HDC, const int*, const float*, unsigned maxFormats, int* formats, unsigned* count)
{
    *count = 0;
    for (unsigned i = 0; i < gFormatSamples.size() && i < maxFormats; ++i)
        formats[(*count)++] = static_cast<int>(i + 1);
    return true;
}
bool FakeAttributes(HDC, int format, int, unsigned count, const int* attributes, int* values)
{
    for (unsigned i = 0; i < count; ++i)
    {
        if (attributes[i] == WGL_NUMBER_PIXEL_FORMATS_ARB)
            values[i] = static_cast<int>(gFormatSamples.size());
        else if (attributes[i] == WGL_SAMPLES_ARB && format >= 1 &&
                 format <= static_cast<int>(gFormatSamples.size()))
            values[i] = gFormatSamples[format - 1];
        else
            return false;
    }
    return true;
}
bool RecordingSwapInterval(int interval)
{
    gSwapIntervals.push_back(interval);
    return wglSwapIntervalEXT(interval);
}
PROC Resolve(const char* name)
{
    std::string wanted = name;
    if (wanted == "wglCreateContextAttribsARB")
        return reinterpret_cast<PROC>(&RecordingCreateContext);
    if (wanted == "wglGetExtensionsStringEXT" && gExtensions != nullptr)
        return reinterpret_cast<PROC>(&FakeExtensions);
    if (wanted == "wglChoosePixelFormatARB" && !gFormatSamples.empty())
        return reinterpret_cast<PROC>(&FakeChoose);
    if (wanted == "wglGetPixelFormatAttribivARB" && !gFormatSamples.empty())
        return reinterpret_cast<PROC>(&FakeAttributes);
    if (wanted == "wglSwapIntervalEXT" && gRecordSwapIntervals)
        return reinterpret_cast<PROC>(&RecordingSwapInterval);
    return wglGetProcAddress(name);
}

const char16_t kWindowClass[] = u"GLSetupTestWindow";
const char16_t kHiddenClass[] = u"GLSetupTestHidden";

class GLContextSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        gRequests.clear();
        gMaxVersion = 0;
        gExtensions = nullptr;
        gHandBack = nullptr;
        gFormatSamples.clear();
        gRecordSwapIntervals = false;
        gSwapIntervals.clear();
        ResetGLContextSetupForTests();
        SetWGLProcResolverForTests(&Resolve);
        SetGLWindowClassName(kHiddenClass);
        ClearErrorDetails();
        WindowClass windowClass;
        windowClass.windowProcedure = &DefWindowProc;
        windowClass.className = kWindowClass;
        windowClass.style = CS_OWNDC;
        ASSERT_NE(RegisterClass(windowClass), 0);
    }
    void TearDown() override
    {
        gHandBack = nullptr;
        DestroyCurrentGraphicsContext();
        std::vector<GraphicsContextHandle> left(GetGLContexts().begin(), GetGLContexts().end());
        for (GraphicsContextHandle context : left)
            if (context != GetMasterGraphicsContext())
                DestroyGraphicsContext(context);
        DestroyMasterGraphicsContext();
        for (HWND window : m_Windows)
            DestroyWindow(window);
        UnregisterClass(kWindowClass, nullptr);
        SetWGLProcResolverForTests(nullptr);
        ResetGLContextSetupForTests();
        ClearErrorDetails();
        if (m_CapsChanged)
        {
            GetGraphicsCaps().supportsMultisampling = m_SavedMultisampling;
            GetGraphicsCaps().videoMemoryMB = m_SavedVideoMemoryMB;
        }
    }

    HWND MakeWindow(int width = 64, int height = 48)
    {
        HWND window = CreateWindowEx(0, kWindowClass, u"gl", 0, 0, 0, width, height, nullptr, nullptr,
                                     nullptr, nullptr);
        m_Windows.push_back(window);
        return window;
    }
    // The master at the level, or a skip when this machine has no OpenGL at all.
    int MakeMaster(int level, const GfxDisplaySettings& display = GfxDisplaySettings())
    {
        int reached = CreateMasterGLContext(level, display);
        if (reached == 0 &&
            GetErrorDetails().find("failed to setup offscreen pixel format") != std::string::npos)
            m_NoOpenGL = true;
        return reached;
    }

    // Eight samples of 64x48 fit the anti-aliasing budget of a GPU with multi-sampling and
    // 512 MB; without multi-sampling every request would be cut to none. Until the test ends.
    void AllowEightSamples()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        m_SavedMultisampling = caps.supportsMultisampling;
        m_SavedVideoMemoryMB = caps.videoMemoryMB;
        m_CapsChanged = true;
        caps.supportsMultisampling = true;
        caps.videoMemoryMB = 512.0f;
    }

    logcapture::ScopedCapture m_Log; // what the test logs, from set-up on
    std::vector<HWND> m_Windows;
    bool m_NoOpenGL = false;
    bool m_CapsChanged = false;
    bool m_SavedMultisampling = false;
    float m_SavedVideoMemoryMB = 0.0f;
};

#define SKIP_WITHOUT_OPENGL()                                                                                \
    if (m_NoOpenGL)                                                                                          \
    GTEST_SKIP() << "SDL cannot create an OpenGL context here: " << GetErrorDetails()

TEST(GLContextLevels, VersionTableAndLevelTests)
{
    ResetGLContextSetupForTests();
    struct Case
    {
        int level, major, minor, profile;
    };
    // First asked with a desktop level: the core entries get the core profile.
    const Case cases[] = {{5, 2, 1, 2},  {6, 3, 2, 1},  {7, 3, 3, 1},  {8, 4, 0, 1}, {9, 4, 1, 1},
                          {10, 4, 2, 1}, {11, 4, 3, 1}, {12, 4, 4, 1}, {13, 4, 5, 1}};
    for (const Case& c : cases)
    {
        GLContextVersion version = GetGLContextVersion(c.level);
        EXPECT_EQ(version.major, c.major) << c.level;
        EXPECT_EQ(version.minor, c.minor) << c.level;
        EXPECT_EQ(version.profile, c.profile) << c.level;
    }
    // Without the ES-profile extension an ES level stands for the top desktop entry.
    GLContextVersion es = GetGLContextVersion(2);
    EXPECT_EQ(es.major, 4);
    EXPECT_EQ(es.minor, 5);

    ResetGLContextSetupForTests();
    // First asked with an ES level and no ES profile: the core entries are compatibility.
    GetGLContextVersion(1);
    EXPECT_EQ(GetGLContextVersion(9).profile, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB);
    ResetGLContextSetupForTests();

    // The desktop-context switch: compatibility contexts, and every level asks for the top
    // desktop entry.
    EXPECT_EQ(GetGLContextVersion(9, true).profile, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB);
    const GLContextVersion desktop = GetGLContextVersion(7, true);
    EXPECT_EQ(desktop.major, 4);
    EXPECT_EQ(desktop.minor, 5);
    ResetGLContextSetupForTests();

    EXPECT_FALSE(IsGfxLevelES(5, 1));
    EXPECT_FALSE(IsGfxLevelES(2, 3));
    EXPECT_TRUE(IsGfxLevelES(4, 1));
    EXPECT_TRUE(IsDesktopGLLevelAtLeast(13, 11));
    EXPECT_FALSE(IsDesktopGLLevelAtLeast(9, 11));
    EXPECT_FALSE(IsDesktopGLLevelAtLeast(14, 6));
    EXPECT_FALSE(IsDesktopGLLevelAtLeast(5, 6));
}

TEST_F(GLContextSetupTest, CoreLevelFallsBackToTheHighestVersionTheDriverGives)
{
    gMaxVersion = 41;
    int reached = MakeMaster(kGfxLevelCore45);
    SKIP_WITHOUT_OPENGL();
    EXPECT_EQ(reached, kGfxLevelCore41);
    EXPECT_EQ(GetMasterContextLevel(), kGfxLevelCore41);
    ASSERT_EQ(gRequests.size(), 5u);
    const int expected[][2] = {{4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1}};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(gRequests[i].major, expected[i][0]);
        EXPECT_EQ(gRequests[i].minor, expected[i][1]);
        EXPECT_EQ(gRequests[i].profile, WGL_CONTEXT_CORE_PROFILE_BIT_ARB);
        EXPECT_EQ(gRequests[i].flags, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB);
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_GE(major * 10 + minor, 41) << "the context made is current (a driver may give a later version)";

    // A window context follows the master's level: it starts at 4.1.
    gRequests.clear();
    GraphicsContextHandle window = CreateGLContextForWindow(MakeWindow(), 64, 48, 0, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(gRequests.empty());
    EXPECT_EQ(gRequests[0].minor, 1);
    EXPECT_EQ(GetGLContexts().count(window), 1u);
}

TEST_F(GLContextSetupTest, ESLevelWithoutTheESProfileAsksForDesktopCompatibilityContexts)
{
    gExtensions = "WGL_ARB_extensions_string WGL_ARB_create_context WGL_ARB_create_context_profile";
    int reached = MakeMaster(kGfxLevelES3);
    SKIP_WITHOUT_OPENGL();
    EXPECT_EQ(reached, kGfxLevelCore45);
    ASSERT_FALSE(gRequests.empty());
    EXPECT_EQ(gRequests[0].major, 4);
    EXPECT_EQ(gRequests[0].minor, 5);
    EXPECT_EQ(gRequests[0].profile, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB);
    EXPECT_EQ(gRequests[0].flags, 0);
}

TEST_F(GLContextSetupTest, WithoutTheProfileExtensionACoreLevelGetsNoContextAndCanBeTriedAgain)
{
    gExtensions = "WGL_ARB_create_context WGL_ARB_pixel_format";
    EXPECT_EQ(MakeMaster(kGfxLevelCore45), 0);
    SKIP_WITHOUT_OPENGL();
    EXPECT_NE(GetErrorDetails().find("GLContext: failed to create context: "), std::string::npos);
    EXPECT_EQ(GetMasterGraphicsContext(), nullptr);
    EXPECT_TRUE(GetGLContexts().empty());
    EXPECT_TRUE(gRequests.empty());
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "the plain context made on the way is gone";

    // The hidden class went with the failure: a later device creation registers it again.
    gExtensions = nullptr;
    EXPECT_EQ(MakeMaster(kGfxLevelCore45), kGfxLevelCore45);
}

TEST_F(GLContextSetupTest, LegacyLevelSharesTheMastersObjectsWithWindowContexts)
{
    int reached = MakeMaster(kGfxLevelLegacy);
    SKIP_WITHOUT_OPENGL();
    ASSERT_EQ(reached, kGfxLevelLegacy);
    EXPECT_TRUE(gRequests.empty()) << "the legacy level uses the plain context";
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glFinish();

    int samples = -1;
    GraphicsContextHandle window = SetupGLContextForWindow(MakeWindow(), 64, 48, 0, &samples);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetErrorDetails().find("failed to share"), std::string::npos) << GetErrorDetails();
    EXPECT_EQ(GetCurrentGraphicsContext(), window);
    EXPECT_EQ(wglGetCurrentContext(), window->glContext);
    EXPECT_TRUE(glIsTexture(texture));
}

TEST_F(GLContextSetupTest, PixelFormatTakesTheNearestSampleCountAndIsSetOncePerWindow)
{
    ASSERT_NE(MakeMaster(kGfxLevelCore45), 0);
    gFormatSamples = {0, 4, 8};
    LoadWGLExtensions(); // the fake formats are offered from now on
    AllowEightSamples();
    struct Case
    {
        int antiAliasing, samples, format;
    };
    const Case cases[] = {{8, 8, 3}, {4, 4, 2}, {0, 0, 1}, {2, 0, 1}, {6, 4, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        HWND window = MakeWindow();
        HDC dc = GetDC(window);
        int samples = -1;
        ASSERT_TRUE(SetupPixelFormat(64, 48, window, dc, true, false, c.antiAliasing, &samples))
            << c.antiAliasing;
        EXPECT_EQ(samples, c.samples) << c.antiAliasing;
        EXPECT_EQ(GetPixelFormat(dc), c.format) << c.antiAliasing;
        // Again for the same window: answered at once, the window is not touched.
        samples = -1;
        EXPECT_TRUE(SetupPixelFormat(64, 48, window, nullptr, true, false, 8, &samples));
        EXPECT_EQ(samples, -1);
    }

    // Legacy only: the plain choice, no samples.
    HWND legacy = MakeWindow();
    int samples = -1;
    ASSERT_TRUE(SetupPixelFormat(32, 32, legacy, GetDC(legacy), false, true, 8, &samples));
    EXPECT_EQ(samples, 0);
    PixelFormatDescriptor descriptor;
    DescribePixelFormat(GetDC(legacy), GetPixelFormat(GetDC(legacy)), sizeof(descriptor), &descriptor);
    EXPECT_EQ(descriptor.flags & PFD_DOUBLEBUFFER, 0u);
}

// The context set-up after a resolution change takes the quality level's anti-aliasing: a
// window whose format was chosen for another sample count gets its format chosen again (the
// window's old context gone), one asked for the same count keeps it, and while the window's
// context still lives the format stays, with a warning.
TEST_F(GLContextSetupTest, TheSetUpAfterASwitchChoosesTheFormatAgainForAnotherSampleCount)
{
    ASSERT_NE(MakeMaster(kGfxLevelCore45), 0);
    gFormatSamples = {0, 4, 8};
    LoadWGLExtensions();
    AllowEightSamples();
    struct Case
    {
        const char* name;
        int first, second;
        bool contextGoneFirst;
        int format, samples; // after the second set-up; samples -1: not chosen again
        bool warned;
    };
    const Case cases[] = {
        {"eight samples, then none", 8, 0, true, 1, 0, false},
        {"none, then four", 0, 4, true, 2, 4, false},
        {"four again: the format stays untouched", 4, 4, true, 2, -1, false},
        {"none and one ask for the same single sample", 0, 1, true, 1, -1, false},
        {"the window's context still lives", 8, 0, false, 3, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        HWND window = MakeWindow();
        int samples = -1;
        GraphicsContextHandle first = SetupGLContextForWindow(window, 64, 48, c.first, &samples);
        ASSERT_NE(first, nullptr);
        if (c.contextGoneFirst)
            DestroyCurrentGraphicsContext();
        samples = -1;
        GraphicsContextHandle second = SetupGLContextForWindow(window, 64, 48, c.second, &samples);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(GetPixelFormat(GetDC(window)), c.format);
        EXPECT_EQ(samples, c.warned ? -1 : c.samples);
        EXPECT_EQ(m_Log.Count("GLContext: the window keeps its pixel format of 8 samples"), c.warned ? 1 : 0);
        DestroyCurrentGraphicsContext();
        if (!c.contextGoneFirst)
            DestroyGraphicsContext(first);
    }
}

TEST_F(GLContextSetupTest, WindowContextFailuresGoToTheErrorDetails)
{
    ASSERT_NE(MakeMaster(kGfxLevelCore45), 0);
    HWND gone = MakeWindow();
    DestroyWindow(gone);
    EXPECT_EQ(CreateGLContextForWindow(gone, 64, 48, 0, nullptr), nullptr);
    EXPECT_NE(GetErrorDetails().find("GLContext: failed to get DC for "), std::string::npos);

    // The driver refuses every versioned context: the plain one made first serves.
    ClearErrorDetails();
    gRequests.clear();
    gMaxVersion = 10;
    GraphicsContextHandle window = CreateGLContextForWindow(MakeWindow(), 64, 48, 0, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gRequests.size(), 8u) << "4.5 down to 3.2";
    EXPECT_EQ(wglGetCurrentContext(), window->glContext);
}

TEST_F(GLContextSetupTest, EveryContextTakesTheVerticalSyncOfTheRecordItIsMadeWith)
{
    gRecordSwapIntervals = true;
    // The master context takes the record the device is created with.
    GfxDisplaySettings created;
    created.vSyncCount = 3;
    const int reached = MakeMaster(kGfxLevelCore45, created);
    SKIP_WITHOUT_OPENGL();
    ASSERT_NE(reached, 0);
    EXPECT_EQ(gSwapIntervals, std::vector<int>{3});

    struct Step
    {
        const char* name;
        int vSyncCount;
    };
    const Step steps[] = {
        {"every second blank", 2},
        {"each context its own record", 1},
        {"presenting at once", 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        GfxDisplaySettings display;
        display.samples = 4; // the context's samples come from its own argument
        display.vSyncCount = step.vSyncCount;
        gSwapIntervals.clear();
        ASSERT_NE(CreateGLContextForWindow(MakeWindow(), 64, 48, 0, nullptr, display), nullptr);
        EXPECT_EQ(gSwapIntervals, std::vector<int>{step.vSyncCount});
    }
    // The switch after a resolution change hands the new record to the window's context.
    GfxDisplaySettings switched;
    switched.vSyncCount = 2;
    gSwapIntervals.clear();
    ASSERT_NE(SetupGLContextForWindow(MakeWindow(), 64, 48, 0, nullptr, switched), nullptr);
    EXPECT_EQ(gSwapIntervals, std::vector<int>{2});
    // An extra display's context from the map is made with the record it is handed.
    GfxDisplaySettings extra;
    extra.vSyncCount = 1;
    gSwapIntervals.clear();
    GraphicsContextHandle mapped = GetGLContextMap().CreateContext(MakeWindow(), 64, 48, 0, extra);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(gSwapIntervals, std::vector<int>{1});
    GetGLContextMap().DeleteContext(mapped);
}

TEST_F(GLContextSetupTest, ARenderingContextRegisteredTwiceIsReported)
{
    ASSERT_NE(MakeMaster(kGfxLevelCore45), 0);
    GraphicsContextHandle first = CreateGLContextForWindow(MakeWindow(), 64, 48, 0, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(m_Log.Empty());
    gHandBack = first->glContext; // the driver answers with a context we already hold
    GraphicsContextHandle second = CreateGLContextForWindow(MakeWindow(), 64, 48, 0, nullptr);
    ASSERT_NE(second, nullptr);
    bool reported = false;
    for (const std::string& line : m_Log.Lines())
        reported = reported || line.find("GetGLContexts().count(*ctx)") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_EQ(GetGLContexts().count(second), 1u);
    // Both records name one context: the second destruction finds it gone and does no harm.
    DestroyGraphicsContext(second);
    DestroyGraphicsContext(first);
    EXPECT_EQ(GetGLContexts().size(), 1u);
}
} // namespace
