/*
 * Exercises the window, device-context, pixel-format and OpenGL-context calls of the win32 layer
 * on the machine's own driver, which SDL runs without a display unless the environment already
 * names a video driver. Work follows a fixed order: a window, its DC, a pixel format, a context,
 * then making that context current. The fixture records the windows and contexts a test makes and
 * destroys them when the test ends, passed or not. Where the machine cannot give a surface or a
 * needed format, tests skip instead of failing. GetLastError carries errno values here, so the
 * checks compare against those.
 */
#include "Platform/Win32/Wgl.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

using namespace win32;

#include "Platform/Win32/Tests/LeakSanitizerGL.h"

namespace
{
// No display server in the test runs: SDL's offscreen driver (EGL).
const bool kOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// Registration, window creation and unregistration find the class by this name, so all three must
// use the same string.
const char16_t kClassName[] = u"WglTestClass";

// The descriptor keeps the system's 40-byte layout (no pointers in it).
static_assert(sizeof(PixelFormatDescriptor) == 40, "PIXELFORMATDESCRIPTOR size");

// GoogleTest builds a new fixture object for each test, so both lists start empty and the class is
// registered afresh.
class WglTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WindowClass windowClass;
        windowClass.windowProcedure = &DefWindowProc;
        windowClass.className = kClassName;
        // CS_OWNDC gives a window one DC for its whole life. The tests rely on that: they keep an
        // HDC across calls and expect a second GetDC to return the same handle.
        windowClass.style = CS_OWNDC;
        ASSERT_NE(RegisterClass(windowClass), 0);
    }
    void TearDown() override
    {
        // The order matters. A context is released from this thread before it is deleted, windows
        // go after the contexts that draw into them, and the class goes last because Win32 refuses
        // to unregister a class that still has windows.
        wglMakeCurrent(nullptr, nullptr);
        for (HGLRC context : m_Contexts)
            wglDeleteContext(context);
        for (HWND window : m_Windows)
            DestroyWindow(window);
        UnregisterClass(kClassName, nullptr);
    }

    HWND MakeWindow(int width = 64, int height = 48)
    {
        HWND window =
            CreateWindowEx(0, kClassName, u"gl", 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
        m_Windows.push_back(window);
        return window;
    }
    // A DC with the double-buffered single-sample format, or null when the driver cannot
    // give an OpenGL surface here (the caller skips).
    HDC MakeSurface(HWND window, int format = 1)
    {
        // Setting the format is what makes the DC usable for OpenGL, so a non-null result can go
        // straight to wglCreateContext. The format number alone makes the choice here; no
        // descriptor is passed.
        HDC dc = GetDC(window);
        if (dc == nullptr || !SetPixelFormat(dc, format, nullptr))
            return nullptr;
        return dc;
    }
    HGLRC Keep(HGLRC context)
    {
        // Null passes through unrecorded, so a creation call can be wrapped directly and its
        // result still be asserted on or lead to a skip.
        if (context != nullptr)
            m_Contexts.push_back(context);
        return context;
    }

    std::vector<HWND> m_Windows;
    std::vector<HGLRC> m_Contexts;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so it must expand in
// the test body itself. From a helper it would leave the test running with a null DC.
#define REQUIRE_SURFACE(dc)                                                                                  \
    if ((dc) == nullptr)                                                                                     \
    GTEST_SKIP() << "SDL cannot create an OpenGL surface on this machine (error " << GetLastError() << ")"

TEST_F(WglTest, DeviceContextBelongsToItsWindowAndNeedsAPixelFormatForContexts)
{
    HWND window = MakeWindow();
    HDC dc = GetDC(window);
    if (dc == nullptr)
        GTEST_SKIP() << "SDL video cannot start here (error " << GetLastError() << ")";
    EXPECT_EQ(GetDC(window), dc);
    EXPECT_EQ(WindowFromDC(dc), window);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    // A DC can be released only through the window it belongs to; a second window's handle gets 0.
    EXPECT_EQ(ReleaseDC(MakeWindow(), dc), 0);

    // Clearing the code first shows that the failing GetDC set it. The context check further down
    // needs no reset, because EINVAL differs from the EBADF left behind here.
    SetLastError(0);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x7fffffff))), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EBADF));

    // No pixel format yet: no context.
    EXPECT_EQ(GetPixelFormat(dc), 0);
    EXPECT_EQ(wglCreateContext(dc), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EINVAL));
}

TEST_F(WglTest, PixelFormatIsSetOnceAndTheArbSelectionFiltersBySamplesAndBuffering)
{
    HWND window = MakeWindow();
    HDC dc = GetDC(window);
    if (dc == nullptr)
        GTEST_SKIP() << "SDL video cannot start here";

    // The number of formats belongs to no single format, so the format index is passed as 0. The
    // count is kept because DescribePixelFormat must return the same number below.
    int attribute = WGL_NUMBER_PIXEL_FORMATS_ARB, count = 0;
    ASSERT_TRUE(wglGetPixelFormatAttribivARB(dc, 0, 0, 1, &attribute, &count));
    EXPECT_GE(count, 2) << "at least a double- and a single-buffered format";

    // Attribute and value alternate, and a single 0 in an attribute's place ends the list.
    const int wanted[] = {WGL_DRAW_TO_WINDOW_ARB,
                          1,
                          WGL_ACCELERATION_ARB,
                          WGL_FULL_ACCELERATION_ARB,
                          WGL_DOUBLE_BUFFER_ARB,
                          1,
                          WGL_RED_BITS_ARB,
                          8,
                          WGL_DEPTH_BITS_ARB,
                          24,
                          WGL_STENCIL_BITS_ARB,
                          8,
                          WGL_SAMPLES_ARB,
                          4,
                          0};
    int formats[8] = {};
    unsigned found = 0;
    ASSERT_TRUE(wglChoosePixelFormatARB(dc, wanted, nullptr, 8, formats, &found));
    if (found == 0)
        GTEST_SKIP() << "the driver offers no multisampled surfaces";
    for (unsigned i = 0; i < found; ++i)
    {
        const int queried[] = {WGL_SAMPLES_ARB, WGL_DOUBLE_BUFFER_ARB};
        int values[2] = {};
        ASSERT_TRUE(wglGetPixelFormatAttribivARB(dc, formats[i], 0, 2, queried, values));
        // The sample count is a minimum, so a request for 4 may also bring formats with 8, while
        // double buffering has to match exactly.
        EXPECT_GE(values[0], 4);
        EXPECT_EQ(values[1], 1);
    }

    // A known attribute that no format satisfies is a successful call with zero results; an
    // attribute the layer does not know makes the call itself fail.
    const int stereo[] = {WGL_STEREO_ARB, 1, 0};
    ASSERT_TRUE(wglChoosePixelFormatARB(dc, stereo, nullptr, 8, formats, &found));
    EXPECT_EQ(found, 0u);
    const int unknown[] = {0x7777, 1, 0};
    EXPECT_FALSE(wglChoosePixelFormatARB(dc, unknown, nullptr, 8, formats, &found));

    // PFD_DOUBLEBUFFER is left out on purpose: the chosen format must then be single-buffered,
    // which makes it differ from the double-buffered ones found above.
    PixelFormatDescriptor descriptor;
    descriptor.flags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    descriptor.colorBits = 32;
    descriptor.depthBits = 24;
    descriptor.stencilBits = 8;
    int single = ChoosePixelFormat(dc, &descriptor);
    ASSERT_NE(single, 0);
    PixelFormatDescriptor described;
    ASSERT_EQ(DescribePixelFormat(dc, single, sizeof(described), &described), count);
    EXPECT_EQ(described.flags & PFD_DOUBLEBUFFER, 0u);
    // Stereo is not offered: the closest match leaves it out.
    descriptor.flags |= PFD_STEREO;
    EXPECT_EQ(ChoosePixelFormat(dc, &descriptor), single);

    if (!SetPixelFormat(dc, single, &descriptor))
        GTEST_SKIP() << "SDL cannot create an OpenGL surface here";
    EXPECT_EQ(GetPixelFormat(dc), single);
    // Setting the same format again succeeds. formats[0] is double-buffered and so a different
    // format, which is refused with EEXIST once one is in place.
    EXPECT_TRUE(SetPixelFormat(dc, single, &descriptor));
    SetLastError(0);
    EXPECT_FALSE(SetPixelFormat(dc, formats[0], &descriptor));
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EEXIST));
}

TEST_F(WglTest, ContextDrawsIntoItsSurfaceAndReadsTheClearBack)
{
    HDC dc = MakeSurface(MakeWindow());
    REQUIRE_SURFACE(dc);
    HGLRC context = Keep(wglCreateContext(dc));
    ASSERT_NE(context, nullptr);
    // Creation leaves the current context alone.
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetProcAddress("glClear"), nullptr) << "driver functions need a current context";
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_EQ(wglGetCurrentDC(), dc);
    ASSERT_NE(glGetString(GL_VERSION), nullptr);
    EXPECT_NE(wglGetProcAddress("glGenFramebuffersEXT"), nullptr);

    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear colour should read back as 255, 0, 0, 255. The read comes before SwapBuffers
    // because the back buffer's content is undefined after a swap.
    unsigned char pixel[4] = {};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[3], 255);
    EXPECT_TRUE(SwapBuffers(dc));
    EXPECT_TRUE(wglSwapIntervalEXT(1));
    EXPECT_EQ(wglGetSwapIntervalEXT(), 1);

    // A DC of another format does not take this context.
    HDC other = GetDC(MakeWindow());
    // The context was made for format 1, which is double-buffered, so a single-buffered DC is
    // certain to have another format.
    PixelFormatDescriptor singleBuffered;
    singleBuffered.flags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    ASSERT_TRUE(SetPixelFormat(other, ChoosePixelFormat(other, &singleBuffered), &singleBuffered));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(wglMakeCurrent(other, context));
    EXPECT_FALSE(SwapBuffers(other)) << "nothing is current on that surface";

    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
}

TEST_F(WglTest, SurfaceFollowsTheWindowSizeWhenAContextIsMadeCurrent)
{
    HWND window = MakeWindow(32, 16);
    HDC dc = MakeSurface(window);
    REQUIRE_SURFACE(dc);
    HGLRC context = Keep(wglCreateContext(dc));
    ASSERT_NE(context, nullptr);
    // The resize falls between creating the context and making it current, so wglMakeCurrent is
    // the step that has to bring the surface to the new size.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 100, 80, SWP_NOMOVE | SWP_NOZORDER));
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    glViewport(0, 0, 100, 80);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // Pixel (90, 70) lies outside the old 32x16 area and inside the new 100x80 one. glClear is not
    // limited by the viewport, so green here depends on the surface size alone.
    glReadPixels(90, 70, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255) << "the surface has the window's new size";
    EXPECT_EQ(GetPixelFormat(dc), 1) << "the format stays";
}

TEST_F(WglTest, VersionedContextsShareObjectsOnlyWithTheContextNamed)
{
    HDC master = MakeSurface(MakeWindow(32, 32));
    REQUIRE_SURFACE(master);
    HDC window = MakeSurface(MakeWindow());
    ASSERT_NE(window, nullptr);
    auto extensions = wglGetExtensionsStringEXT;
    // No context is current yet, and the wgl function is still found by name, unlike a driver
    // function such as glClear.
    ASSERT_NE(
        std::string(reinterpret_cast<const char* (*)()>(wglGetProcAddress("wglGetExtensionsStringEXT"))())
            .find("WGL_ARB_create_context_profile"),
        std::string::npos);

    const int core45[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                          4,
                          WGL_CONTEXT_MINOR_VERSION_ARB,
                          5,
                          WGL_CONTEXT_FLAGS_ARB,
                          WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                          WGL_CONTEXT_PROFILE_MASK_ARB,
                          WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                          0};
    HGLRC first = Keep(wglCreateContextAttribsARB(master, nullptr, core45));
    if (first == nullptr)
        GTEST_SKIP() << "the driver offers no OpenGL 4.5 core context";
    // The second argument names the context to share objects with; null starts a separate set.
    // Once the first 4.5 context exists, failure of the other two is an error and no reason to
    // skip.
    HGLRC shared = Keep(wglCreateContextAttribsARB(window, first, core45));
    HGLRC alone = Keep(wglCreateContextAttribsARB(window, nullptr, core45));
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(alone, nullptr);

    ASSERT_TRUE(wglMakeCurrent(master, first));
    GLint major = 0;
    glGetIntegerv(0x821B /* GL_MAJOR_VERSION */, &major);
    EXPECT_EQ(major, 4);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // glGenTextures only reserves a name. The texture exists from its first bind, and without that
    // glIsTexture would be false even in a sharing context.
    glBindTexture(GL_TEXTURE_2D, texture);
    glFinish();

    ASSERT_TRUE(wglMakeCurrent(window, shared));
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(wglMakeCurrent(window, alone));
    EXPECT_FALSE(glIsTexture(texture));

    // A plain context joins the objects later, and stays current when it was.
    HGLRC legacy = Keep(wglCreateContext(window));
    ASSERT_NE(legacy, nullptr);
    ASSERT_TRUE(wglMakeCurrent(window, legacy));
    EXPECT_FALSE(glIsTexture(texture));
    ASSERT_TRUE(wglShareLists(first, legacy));
    EXPECT_EQ(wglGetCurrentContext(), legacy);
    EXPECT_TRUE(glIsTexture(texture));

    // With a surface current, the ES profile is offered exactly when an ES context can be made;
    // asking leaves the current context as it was.
    const int es30[] = {
        WGL_CONTEXT_MAJOR_VERSION_ARB,   3, WGL_CONTEXT_MINOR_VERSION_ARB, 0, WGL_CONTEXT_PROFILE_MASK_ARB,
        WGL_CONTEXT_ES2_PROFILE_BIT_EXT, 0};
    HGLRC es = Keep(wglCreateContextAttribsARB(window, nullptr, es30));
    // Both outcomes pass, as long as the extension string and the actual creation agree.
    EXPECT_EQ(std::string(extensions()).find("WGL_EXT_create_context_es_profile") != std::string::npos,
              es != nullptr);
    EXPECT_EQ(wglGetCurrentContext(), legacy);
    EXPECT_TRUE(glIsTexture(texture));
    // The legacy context is still current on the main thread, and the same call from another
    // thread is refused with EBUSY. The error is read inside the lambda because the last error
    // belongs to the calling thread.
    std::thread other(
        [&]
        {
            EXPECT_FALSE(wglShareLists(first, legacy));
            EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EBUSY));
        });
    other.join();
}

TEST_F(WglTest, AContextIsCurrentOnOneThreadAtATime)
{
    HDC dc = MakeSurface(MakeWindow());
    REQUIRE_SURFACE(dc);
    HGLRC context = Keep(wglCreateContext(dc));
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));

    // Both flags start as true, so the false expected below must have been written by the other
    // thread.
    bool otherMadeCurrent = true, otherDeleted = true;
    std::uint32_t otherError = 0;
    std::thread other(
        [&]
        {
            otherMadeCurrent = wglMakeCurrent(dc, context);
            otherError = GetLastError();
            otherDeleted = wglDeleteContext(context);
            EXPECT_EQ(wglGetCurrentContext(), nullptr);
        });
    other.join();
    EXPECT_FALSE(otherMadeCurrent);
    EXPECT_EQ(otherError, static_cast<std::uint32_t>(EBUSY));
    EXPECT_FALSE(otherDeleted);

    // Released here, the other thread may take it.
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    std::thread taker(
        [&]
        {
            otherMadeCurrent = wglMakeCurrent(dc, context);
            // The context has to be released before this thread ends, or TearDown would try to
            // delete it from the main thread while it is still current elsewhere, which is refused
            // as shown above.
            wglMakeCurrent(nullptr, nullptr);
        });
    taker.join();
    EXPECT_TRUE(otherMadeCurrent);
}
} // namespace
