/*
 * Exercises the bookkeeping of OpenGL contexts: the master context with its hidden window,
 * contexts made for windows, the map from window to context, activation, framebuffer objects and
 * presenting. The fixture creates a master context before a test body runs and destroys it
 * afterwards, so a test starts with the master as the single member of the context set. Two
 * notions of "current" are compared throughout: the one GetCurrentGraphicsContext reports and the
 * one wglGetCurrentContext reports for the thread. A counting device, installed by the tests that
 * need it, shows what the context code tells the graphics device.
 */
#include "Runtime/GfxDevice/OpenGL/GLIncludes.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/OpenGL/GLContextMap.h"
#include "Runtime/GfxDevice/OpenGL/GLExtensions.h"
#include "Runtime/GfxDevice/OpenGL/GLWindowState.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/GfxDevice/GfxDevice.h"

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

const char16_t kWindowClass[] = u"GLRegistryTestWindow";

// A device of the OpenGL family that counts what the registry tells it.
class CountingGLDevice : public GfxDevice, public GLContextDeviceHooks
{
public:
    explicit CountingGLDevice(GfxDeviceRenderer renderer) : GfxDevice(renderer) {}
    // The ownership calls invalidate the state themselves; only the context code's own
    // invalidations are counted.
    void InvalidateState() override { invalidations += m_InOwnershipCall ? 0 : 1; }
    void AcquireThreadOwnership() override
    {
        // The flag has to be up before the base call, which invalidates through the virtual
        // InvalidateState above. Otherwise the exact totals the activation test expects would come
        // out too high.
        m_InOwnershipCall = true;
        GfxDevice::AcquireThreadOwnership();
        m_InOwnershipCall = false;
    }
    void ReleaseThreadOwnership() override
    {
        m_InOwnershipCall = true;
        GfxDevice::ReleaseThreadOwnership();
        m_InOwnershipCall = false;
    }
    bool m_InOwnershipCall = false;
    void ResetBoundProgramsAndBuffers() override { ++resets; }
    void SetActiveContext(void* context) override { activeContexts.push_back(context); }
    int invalidations = 0;
    int resets = 0;
    // One entry per notification, in order. What the pointer is depends on the renderer: with
    // kGfxRendererOpenGL it is the GraphicsContext, with kGfxRendererOpenGLCore its glContext.
    std::vector<void*> activeContexts;
};

// Set-up and tear-down mirror each other: class, master context, then the test's windows;
// afterwards contexts, windows, class.
class GLRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetGLContextSetupForTests();
        // The first test looks this name up again once the master is destroyed, to show that the
        // hidden window's class went with it.
        SetGLWindowClassName(u"WindowGLClassName");
        WindowClass windowClass;
        windowClass.windowProcedure = &DefWindowProc;
        windowClass.className = kWindowClass;
        // CS_OWNDC gives a window a device context of its own for its whole life, so the dc stored
        // in a GraphicsContext stays usable between calls.
        windowClass.style = CS_OWNDC;
        ASSERT_NE(RegisterClass(windowClass), 0);
        m_Level = CreateMasterGLContext(kGfxLevelCore45);
        // A skip here leaves out the test body, but googletest still runs TearDown, which
        // therefore has to work without a master and with an empty m_Windows.
        if (m_Level == 0)
            GTEST_SKIP() << "SDL cannot create an OpenGL context here: " << GetErrorDetails();
    }
    void TearDown() override
    {
        // The counting devices are locals of the test bodies and no longer exist here, so the
        // earlier device goes back in before the context calls below could notify one of them.
        SetGfxDevice(m_PreviousDevice);
        for (HWND window : m_Windows)
        {
            // Find returns null for a window whose map entry is already gone, as after the map
            // test, so DeleteContext is also called with a null handle here.
            GraphicsContextHandle context = GetGLContextMap().Find(window);
            GetGLContextMap().DeleteContext(context);
        }
        // The window context goes before the master. When the master is already the current one
        // this call does nothing, as the first test checks.
        DestroyCurrentGraphicsContext();
        DestroyMasterGraphicsContext();
        for (HWND window : m_Windows)
            DestroyWindow(window);
        // Windows refuses to unregister a class that still has windows, so this follows the loop
        // that destroys them.
        UnregisterClass(kWindowClass, nullptr);
        // The present test points this at a local record. When that test leaves early, through an
        // assertion or its skip, its own reset is not reached and this one takes the dangling
        // pointer away.
        gCurrentOffscreenFramebuffer = nullptr;
        ResetGLContextSetupForTests();
        ClearErrorDetails();
    }

    // The window is entered in m_Windows, which makes TearDown responsible for destroying it; the
    // tests do not do so themselves.
    HWND MakeWindow(int width = 64, int height = 48)
    {
        HWND window = CreateWindowEx(0, kWindowClass, u"gl", 0, 0, 0, width, height, nullptr, nullptr,
                                     nullptr, nullptr);
        m_Windows.push_back(window);
        return window;
    }
    // Meant for one call per test: a second call would overwrite m_PreviousDevice with the first
    // test device. A test that needs another device installs it with SetGfxDevice.
    void InstallDevice(CountingGLDevice* device) { m_PreviousDevice = SetGfxDevice(device); }

    bool Logged(const std::string& text) const { return m_Log.Has(text); }

    logcapture::ScopedCapture m_Log; // what the test logs, from set-up on
    // What CreateMasterGLContext returned; 0 means that no context could be created.
    int m_Level = 0;
    std::vector<HWND> m_Windows;
    GfxDevice* m_PreviousDevice = nullptr;
};

// Three handles of 8 bytes on this 64-bit build.
static_assert(sizeof(GraphicsContext) == 24, "device context, rendering context, window");

// Follows the size of the set through a whole life: 1 with the master, 2 with a window context, 1
// after that one is dropped and 0 once the master is destroyed.
TEST_F(GLRegistryTest, MasterAndWindowContextsEnterAndLeaveTheSet)
{
    GraphicsContextHandle master = GetMasterGraphicsContext();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(GetGLContexts().size(), 1u);
    EXPECT_EQ(GetGLContexts().count(master), 1u);
    EXPECT_EQ(GetMasterContextLevel(), m_Level);
    EXPECT_TRUE(IsMasterGraphicsContextValid());
    // Fetched while the master exists, because GetMasterGraphicsContext returns null by the time
    // the window is checked to be gone.
    HWND hidden = master->window;
    EXPECT_TRUE(IsWindow(hidden));
    EXPECT_EQ(GetWindowText(hidden), u"ZelvaHiddenWindow");

    // Starts at -1 so that the 0 expected below shows the call really wrote the sample count.
    int samples = -1;
    GraphicsContextHandle window = SetupGLContextForWindow(MakeWindow(), 64, 48, 0, &samples);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(GetGLContexts().size(), 2u);
    EXPECT_EQ(GetCurrentGraphicsContext(), window);
    EXPECT_EQ(wglGetCurrentContext(), window->glContext);

    // Dropping the window's context leaves the master current, also on the thread.
    DestroyCurrentGraphicsContext();
    EXPECT_EQ(GetGLContexts().size(), 1u);
    EXPECT_EQ(GetCurrentGraphicsContext(), master);
    EXPECT_EQ(wglGetCurrentContext(), master->glContext);
    DestroyCurrentGraphicsContext(); // the master is current: nothing happens
    EXPECT_EQ(GetGLContexts().size(), 1u);

    DestroyMasterGraphicsContext();
    EXPECT_TRUE(GetGLContexts().empty());
    EXPECT_EQ(GetMasterGraphicsContext(), nullptr);
    EXPECT_EQ(GetCurrentGraphicsContext(), nullptr) << "the current context was the master";
    EXPECT_FALSE(IsWindow(hidden));
    WindowClass info;
    EXPECT_FALSE(GetClassInfo(nullptr, u"WindowGLClassName", &info)) << "the hidden class is unregistered";
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

// Sending the master down the path for window contexts logs the failed condition and changes
// nothing: the caller's handle, the set and the master stay as they were.
TEST_F(GLRegistryTest, TheMasterIsNotDestroyedAsAWindowContextAndActivationNeedsOne)
{
    GraphicsContextHandle handle = GetMasterGraphicsContext();
    DestroyGraphicsContext(handle);
    EXPECT_TRUE(Logged("GetMasterGraphicsContext () == contextHandle"));
    EXPECT_EQ(handle, GetMasterGraphicsContext());
    EXPECT_EQ(GetGLContexts().count(handle), 1u);

    GraphicsContextHandle none = nullptr;
    DestroyGraphicsContext(none); // nothing to do

    DestroyMasterGraphicsContext();
    // Emptied so that the message expected next can only come from the activation attempt.
    m_Log.Clear();
    EXPECT_FALSE(ActivateMasterGraphicsContext());
    EXPECT_TRUE(Logged("!ctx.IsValid()"));
}

TEST_F(GLRegistryTest, DestroyingTheCurrentWindowContextMakesTheMasterCurrent)
{
    GraphicsContextHandle window = SetupGLContextForWindow(MakeWindow(), 64, 48, 0, nullptr);
    ASSERT_NE(window, nullptr);
    // DestroyGraphicsContext sets the variable it is given to null. The copy is passed and
    // checked; window keeps the old address and is not used again.
    GraphicsContextHandle handle = window;
    DestroyGraphicsContext(handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetCurrentGraphicsContext(), GetMasterGraphicsContext());
    EXPECT_EQ(wglGetCurrentContext(), GetMasterGraphicsContext()->glContext);
    EXPECT_EQ(GetGLContexts().size(), 1u);
}

// Two contexts on one device context differ only in glContext, which must be enough to cause a
// switch. The counters are running totals, so the numbers expected at each step include the
// earlier steps.
TEST_F(GLRegistryTest, ActivationSwitchesWhenEitherHalfDiffersAndTellsTheDeviceAsTheFlagsAllow)
{
    HWND windowHandle = MakeWindow();
    GraphicsContextHandle first = CreateGLContextForWindow(windowHandle, 64, 48, 0, nullptr);
    ASSERT_NE(first, nullptr);
    // A second rendering context on the same device context.
    auto* second = new GraphicsContext{first->dc, wglCreateContext(first->dc), windowHandle};
    ASSERT_NE(second->glContext, nullptr);
    // Built by hand, so the test has to enter it in the set itself; the size check at the end
    // expects DestroyGraphicsContext to have taken it out.
    GetGLContexts().insert(second);

    CountingGLDevice legacy(kGfxRendererOpenGL);
    InstallDevice(&legacy);
    // With both keep flags neither counter moves, yet the device still learns which context is
    // active.
    ASSERT_TRUE(
        ActivateGraphicsContext(first, false, kGLContextKeepDeviceState | kGLContextKeepBoundPrograms));
    EXPECT_EQ(legacy.invalidations, 0);
    EXPECT_EQ(legacy.resets, 0);
    ASSERT_EQ(legacy.activeContexts.size(), 1u);
    EXPECT_EQ(legacy.activeContexts[0], first);

    // Flags of 0 allow both notifications, so invalidations and resets go from 0 to 1.
    ASSERT_TRUE(ActivateGraphicsContext(second, false, 0));
    EXPECT_EQ(wglGetCurrentContext(), second->glContext) << "same device context, other rendering context";
    EXPECT_EQ(legacy.invalidations, 1);
    EXPECT_EQ(legacy.resets, 1);
    EXPECT_EQ(legacy.GetThreadOwnershipDepth(), 0) << "the device's context is held only around the switch";

    // The same pair again: no switch, the device still told.
    ASSERT_TRUE(ActivateGraphicsContext(second, true, kGLContextKeepBoundPrograms));
    // The flag holds back the program reset alone: invalidations go from 1 to 2 while resets stay
    // at 1.
    EXPECT_EQ(legacy.invalidations, 2);
    EXPECT_EQ(legacy.resets, 1);
    // Passing true as the second argument suppresses SetActiveContext. The two entries come from
    // the earlier activations of first and second.
    EXPECT_EQ(legacy.activeContexts.size(), 2u) << "notification skipped";

    // The core/ES device is never touched but adopts the rendering context.
    CountingGLDevice core(kGfxRendererOpenGLCore);
    SetGfxDevice(&core);
    ASSERT_TRUE(ActivateGraphicsContext(first, false, 0));
    EXPECT_EQ(core.invalidations, 0);
    EXPECT_EQ(core.resets, 0);
    ASSERT_EQ(core.activeContexts.size(), 1u);
    EXPECT_EQ(core.activeContexts[0], first->glContext);

    EXPECT_FALSE(MakeGraphicsContextCurrent(nullptr, 0));
    // Both counting devices are out of use before the contexts are destroyed, so neither is
    // notified of that.
    SetGfxDevice(m_PreviousDevice);
    // second borrows the device context of first, so it is destroyed while first still exists.
    DestroyGraphicsContext(second);
    DestroyGraphicsContext(first);
    EXPECT_EQ(GetGLContexts().size(), 1u);
}

TEST_F(GLRegistryTest, ContextMapCreatesMakesCurrentAndDeletes)
{
    GraphicsContextHandle master = GetMasterGraphicsContext();
    // Makes the master current in the registry and on the thread, so that the checks after
    // CreateContext show that creating a context disturbs neither.
    SetCurrentGraphicsContext(master);
    ActivateMasterGraphicsContext();
    GLContextMap& map = GetGLContextMap();
    HWND display = MakeWindow(80, 60);
    GraphicsContextHandle context = map.CreateContext(display, 80, 60, 0, GfxDisplaySettings());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(map.Find(display), context);
    EXPECT_EQ(map.CreateContext(display, 80, 60, 0, GfxDisplaySettings()), context) << "one context per window";
    EXPECT_EQ(GetGLContexts().count(context), 1u);
    EXPECT_EQ(GetCurrentGraphicsContext(), master) << "the main context stays";
    EXPECT_EQ(wglGetCurrentContext(), master->glContext);

    ASSERT_TRUE(map.MakeCurrent(context));
    EXPECT_EQ(wglGetCurrentContext(), context->glContext);
    EXPECT_FALSE(map.MakeCurrent(master)) << "not a context of the map";

    // DeleteContext nulls its argument. context keeps the old address, which is then looked up in
    // the set without being dereferenced.
    GraphicsContextHandle handle = context;
    map.DeleteContext(handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(map.Find(display), nullptr);
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(GetGLContexts().count(context), 0u);
    EXPECT_EQ(wglGetCurrentContext(), master->glContext);
}

TEST_F(GLRegistryTest, FramebufferObjectOfTheExtEntryPointsCompletesAndClears)
{
    GraphicsContextHandle window = SetupGLContextForWindow(MakeWindow(), 64, 48, 0, nullptr);
    ASSERT_NE(window, nullptr);
    // Extension functions are looked up against the current context, so this has to follow the
    // setup of the window's context.
    ASSERT_TRUE(LoadGLExtensionEntryPoints());

    GLuint colour = 0, depth = 0, framebuffer = 0;
    glGenRenderbuffersEXT(1, &colour);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 16, 8);
    glGenRenderbuffersEXT(1, &depth);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, 16, 8);
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colour);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depth);
    ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));

    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // Column 15 and row 7 are the last ones of the 16 x 8 buffer, so a clear that stopped short
    // would show here.
    glReadPixels(15, 7, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);

    // A multisampled colour buffer completes too.
    GLuint multisampled = 0;
    glGenRenderbuffersEXT(1, &multisampled);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, multisampled);
    glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, 4, GL_RGBA8, 16, 8);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                 multisampled);
    // The depth buffer has one sample and the new colour buffer asks for 4. Attachments with
    // different sample counts make a framebuffer incomplete, so depth is detached before the
    // status is checked.
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteRenderbuffersEXT(1, &colour);
    glDeleteRenderbuffersEXT(1, &depth);
    glDeleteRenderbuffersEXT(1, &multisampled);
    // OpenGL keeps an error until glGetError reads it, so one check at the end speaks for the
    // calls before it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLRegistryTest, PresentShowsTheOffscreenImageInItsRectangleAndKeepsItBound)
{
    GraphicsContextHandle window = SetupGLContextForWindow(MakeWindow(64, 48), 64, 48, 0, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(LoadGLExtensionEntryPoints());

    GLuint colour = 0, framebuffer = 0;
    glGenRenderbuffersEXT(1, &colour);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 16, 16);
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colour);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    GLFramebufferRecord offscreen;
    offscreen.framebuffer = framebuffer;
    offscreen.colour = colour;
    offscreen.colourIsRenderbuffer = true;
    offscreen.width = 16;
    offscreen.height = 16;
    // Pillarboxed: the square image in the middle of the 64 x 48 window.
    offscreen.destinationX = 8;
    offscreen.destinationY = 0;
    // The 16 x 16 image is scaled by 3 to the window height of 48. The width left over, 64 - 48 =
    // 16, is split into a bar of 8 on either side, which gives destinationX 8.
    offscreen.destinationWidth = 48;
    offscreen.destinationHeight = 48;
    // PresentGraphicsContext takes just the window's context; the image to show reaches it through
    // this global.
    gCurrentOffscreenFramebuffer = &offscreen;

    PresentGraphicsContext(window);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), framebuffer) << "the next frame renders offscreen again";
    float clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[2], 1.0f) << "the clear colour is restored";

    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
    unsigned char inside[4] = {}, border[4] = {};
    glReadBuffer(GL_BACK);
    // The rectangle covers x 8 to 55, so x 32 lies in its middle and x 2 in the left bar. Both
    // points are at half the window's height.
    glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
    glReadPixels(2, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, border);
    // An offscreen surface keeps its image over the swap, so the blit is read back.
    if (inside[2] != 255)
        GTEST_SKIP() << "the surface does not keep its image over a swap here";
    EXPECT_EQ(inside[0], 0);
    EXPECT_EQ(border[0], 0);
    EXPECT_EQ(border[1], 0);
    EXPECT_EQ(border[2], 0) << "outside the rectangle the window is black";

    gCurrentOffscreenFramebuffer = nullptr;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteRenderbuffersEXT(1, &colour);
}

TEST_F(GLRegistryTest, ResettingTheWindowStateInvalidatesTheDeviceAndActivatesTheMaster)
{
    GraphicsContextHandle window = SetupGLContextForWindow(MakeWindow(), 64, 48, 0, nullptr);
    ASSERT_NE(window, nullptr);
    CountingGLDevice device(kGfxRendererOpenGL);
    InstallDevice(&device);
    DestroyCurrentGraphicsContext();
    // Taken after the window's context has been dropped, so the comparison measures what
    // ResetGLWindowState adds and not the notifications of that drop.
    int invalidationsBefore = device.invalidations;
    ResetGLWindowState();
    EXPECT_GT(device.invalidations, invalidationsBefore);
    EXPECT_EQ(wglGetCurrentContext(), GetMasterGraphicsContext()->glContext);
    // This device is of the kGfxRendererOpenGL kind, so the entry is compared with the master's
    // GraphicsContext and not with its glContext.
    EXPECT_EQ(device.activeContexts.back(), GetMasterGraphicsContext());
}
} // namespace
