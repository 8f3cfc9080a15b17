// The core/ES device: creation at each API level on the offscreen driver (renderer type,
// console line, contexts gone with the device), clears read back through CaptureScreenshot,
// window contexts, and the shadow state kept without GL (transforms, scissor, texture records,
// buffer offsets).

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GLES/GLESDataBuffer.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include "Platform/Win32/Wgl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Namespace-scope initialisation runs before main, so the variable is set before a test can touch
// the driver. The last argument 0 keeps a value the environment already has, and the comma
// operator gives the constant true, so it exists just to run the call.
const bool kOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

struct Pixel
{
    int r, g, b, a;
};

// Captures a 1x1 block. The buffer starts zeroed and the check is non-fatal, so a failed capture
// is reported and then compared as black instead of stopping the test.
Pixel ReadPixel(GfxDevice& device, int x, int y)
{
    uint8_t rgba[4] = {};
    EXPECT_TRUE(device.CaptureScreenshot(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// A macro rather than a function, so a failure names the line of the test that used it. The
// tolerance of 1 absorbs rounding from float colours to bytes. Alpha is not compared, and x and y
// are evaluated several times, so pass expressions without side effects.
#define EXPECT_PIXEL(device, x, y, R, G, B)                                                                  \
    do                                                                                                       \
    {                                                                                                        \
        const Pixel p = ReadPixel((device), (x), (y));                                                       \
        EXPECT_NEAR(p.r, (R), 1) << "at " << (x) << "," << (y);                                              \
        EXPECT_NEAR(p.g, (G), 1) << "at " << (x) << "," << (y);                                              \
        EXPECT_NEAR(p.b, (B), 1) << "at " << (x) << "," << (y);                                              \
    } while (false)

// The tests touch process-wide state: the main thread id, context setup, error details, command
// line and WGL resolver. SetUp prepares what a device needs and TearDown undoes the rest, also
// after a test left early through a failed ASSERT or a skip.
class GfxDeviceGLESDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Whichever thread runs the test counts as the main thread; this comes before any device
        // is made.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetGLContextSetupForTests();
        ClearErrorDetails();
        TextureIdMap::Initialize();
    }
    void TearDown() override
    {
        // The global pointer is cleared while the device still exists, so it does not dangle once
        // m_Device is reset below.
        if (IsGfxDevice())
            SetGfxDevice(nullptr);
        // The device goes before the windows, since its window contexts end with it and should not
        // outlive the window they draw to.
        m_Device.reset();
        // Drops options a test passed in, which the next Create would otherwise read through
        // DisplaySettingsFromCommandLine.
        SetupArgv(0, nullptr);
        for (win32::HWND window : m_Windows)
            win32::DestroyWindow(window);
        // Has to follow the loop above: Win32 refuses to unregister a class while a window of it
        // still exists.
        win32::UnregisterClass(u"GfxDeviceGLESTestWindow", nullptr);
        SetWGLProcResolverForTests(nullptr);
        ResetGLContextSetupForTests();
        ClearErrorDetails();
    }

    // The device at the level with its console output, or null.
    GfxDeviceGLES* Create(int level)
    {
        ::testing::internal::CaptureStdout();
        // The new device is fully built before reset destroys a previous one, so a test that
        // creates several in a loop resets m_Device at the end of each pass. The command line is
        // read here, which is why SetupArgv must be called earlier.
        m_Device.reset(
            static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(level, DisplaySettingsFromCommandLine())));
        // Ends the capture on the null path too: googletest allows one stdout capture at a time,
        // and a test may inspect the console of a failed creation.
        m_Console = ::testing::internal::GetCapturedStdout();
        return m_Device.get();
    }
    // Needs a live m_Device, so tests call it before resetting the device. glGetError reports an
    // error recorded at any point since it was last read, so one check at the end covers the calls
    // before it. An unresolved entry reads as 0, which equals GL_NO_ERROR.
    uint32_t GLError() const
    {
        auto getError = m_Device->GetApi().Entries().As<PFNGLGETERRORPROC>(kGLEntry_glGetError);
        return getError != nullptr ? getError() : 0;
    }
    win32::HWND MakeWindow(int width, int height)
    {
        win32::WindowClass windowClass;
        windowClass.windowProcedure = &win32::DefWindowProc;
        windowClass.className = u"GfxDeviceGLESTestWindow";
        // CS_OWNDC gives the window a device context of its own, which keeps its pixel format for
        // as long as the window lives.
        windowClass.style = win32::CS_OWNDC;
        win32::RegisterClass(windowClass);
        win32::HWND window = win32::CreateWindowEx(0, u"GfxDeviceGLESTestWindow", u"gl", 0, 0, 0, width,
                                                   height, nullptr, nullptr, nullptr, nullptr);
        // Remembered so that TearDown destroys the window; tests never do so themselves.
        m_Windows.push_back(window);
        return window;
    }

    // Owns the device. The pointer returned by Create, and the one handed to SetGfxDevice, are
    // valid until this is reset.
    std::unique_ptr<GfxDeviceGLES> m_Device;
    // Output of the latest Create call, replaced by the next one.
    std::string m_Console;
    std::vector<win32::HWND> m_Windows;
};

// Declares the local variable device for the rest of the test, so it cannot be wrapped in a block
// and fits once per scope. GTEST_SKIP returns from the enclosing function, so it belongs directly
// in a test body. The open end lets the caller supply the semicolon.
#define CREATE_OR_SKIP(level)                                                                                \
    GfxDeviceGLES* device = Create(level);                                                                   \
    if (device == nullptr)                                                                                   \
    GTEST_SKIP() << "no OpenGL context here: " << GetErrorDetails()

// The clears build on one another: the first fills the viewport, the red one covers it, and the
// green one changes a corner. The later block read depends on that final picture, so a clear added
// in between changes its expected bytes.
TEST_F(GfxDeviceGLESDriverTest, CoreDeviceClearsTheBackBufferAndTheScreenshotReadsItBack)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLCore);
    EXPECT_EQ(device->GetDeviceLevel(), kGfxLevelCore45);
    EXPECT_NE(m_Console.find("OPENGL LOG: Creating OpenGL 4.5 graphics device\n"), std::string::npos)
        << m_Console;
    ASSERT_NE(GetMasterGraphicsContext(), nullptr);
    EXPECT_EQ(GetCurrentGraphicsContext(), GetMasterGraphicsContext());
    EXPECT_TRUE(device->IsValidState());
    EXPECT_TRUE(device->GetApi().IsCaching()) << "the state reset of Init finished";

    device->BeginFrame();
    EXPECT_TRUE(device->IsInsideFrame());
    device->SetViewport(RectInt(0, 0, 32, 32));
    device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
    // 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153. The two opposite corners of the 32x32
    // viewport show that the whole area was cleared.
    EXPECT_PIXEL(*device, 0, 0, 51, 102, 153);
    EXPECT_PIXEL(*device, 31, 31, 51, 102, 153);

    // A current state that writes no colour does not stop a colour clear.
    GfxBlendState noColor;
    // glClear obeys the colour write mask, so with mask 0 the red below appears only if the device
    // opens the mask for the clear.
    noColor.renderTargetWriteMask = 0;
    device->SetBlendState(device->CreateBlendState(noColor));
    device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_PIXEL(*device, 5, 5, 255, 0, 0);

    // A scissored clear stays inside the rectangle.
    device->SetScissorRect(RectInt(0, 0, 2, 2));
    device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    device->DisableScissor();
    // The 2x2 rectangle at the origin covers coordinates 0 and 1, so (1,1) is the last pixel
    // inside and (2,2) the first outside, still red from the clear before.
    EXPECT_PIXEL(*device, 1, 1, 0, 255, 0);
    EXPECT_PIXEL(*device, 2, 2, 255, 0, 0);

    // A texture's debug name reaches its GL object.
    GLESApi& api = device->GetApi();
    // The engine's id and the GL object's name are separate numbers; RegisterNativeTexture below
    // ties them together, and SetTextureName then finds the object through the id.
    const TextureID texture = GfxDevice::CreateTextureID();
    int name = int(api.CreateTextureWithStorage(2, 1, 4, false, 4, 4, 1, false));
    ASSERT_GT(name, 0);
    device->RegisterNativeTexture(texture, name, kTexDim2D);
    device->SetTextureName(texture, "ground");
    // Labels are an optional driver feature, so without it the test only requires that naming the
    // texture raises no GL error.
    if (api.Features().debugLabel)
    {
        char label[32] = {};
        // The result is the label's length without the terminating zero: "ground" has 6
        // characters.
        EXPECT_EQ(api.GetObjectLabel(8, uint32_t(name), sizeof(label), label), 6);
        EXPECT_STREQ(label, "ground");
    }
    device->DeleteTexture(texture);
    EXPECT_EQ(device->GetNativeTexturePointer(texture), nullptr);

    // Four RGBA pixels in the order (1,1), (2,1), (1,2), (2,2). Pixel 0 has its green byte at
    // index 1, and pixel 3 has its red byte at index 12.
    uint8_t block[2 * 2 * 4] = {};
    ASSERT_TRUE(device->CaptureScreenshot(1, 1, 2, 2, block));
    EXPECT_EQ(block[0 * 4 + 1], 255) << "row 0 starts at the bottom: (1,1) is green";
    EXPECT_EQ(block[3 * 4 + 0], 255) << "(2,2) is red";

    device->EndFrame();
    EXPECT_FALSE(device->IsInsideFrame());
    device->PresentFrame(nullptr);
    EXPECT_EQ(GLError(), uint32_t(GL_NO_ERROR));

    // Reset here rather than in TearDown, so that the disappearance of the contexts can be
    // checked.
    m_Device.reset();
    EXPECT_EQ(GetMasterGraphicsContext(), nullptr) << "the device takes its contexts with it";
    EXPECT_TRUE(GetGLContexts().empty());
}

// A skip in either row ends the whole test, so if the first row cannot run, the second is not
// tried.
TEST_F(GfxDeviceGLESDriverTest, ESLevelsGetESContextsAndTheirRendererTypes)
{
    struct Case
    {
        int level;
        GfxDeviceRenderer renderer;
        // Text expected in the console. The ES 3 row stops after "3." because the minor version
        // depends on the driver, while the ES 2.0 row is matched to the end of the line.
        const char* line;
    };
    const Case cases[] = {
        {kGfxLevelES3, kGfxRendererOpenGLES3x, "OPENGL LOG: Creating OpenGL ES 3."},
        {kGfxLevelES2, kGfxRendererOpenGLES20, "OPENGL LOG: Creating OpenGL ES 2.0 graphics device\n"},
    };
    for (const Case& c : cases)
    {
        // c is a reference into the array, so the pointer difference is the row's index; a copy in
        // the loop would break it.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Clears the context setup of the row before, as SetUp does just once per test.
        ResetGLContextSetupForTests();
        GfxDeviceGLES* device = Create(c.level);
        if (device == nullptr)
            GTEST_SKIP() << "no OpenGL context here: " << GetErrorDetails();
        // Creation may succeed at a level other than the one asked for. That says something about
        // the driver, not the device, so it skips instead of failing.
        if (device->GetDeviceLevel() != c.level)
            GTEST_SKIP() << "the driver makes no OpenGL ES contexts";
        EXPECT_EQ(device->GetRenderer(), c.renderer) << c.level;
        EXPECT_NE(m_Console.find(c.line), std::string::npos) << m_Console;
        device->BeginFrame();
        device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        EXPECT_PIXEL(*device, 3, 3, 0, 0, 255);
        device->EndFrame();
        EXPECT_EQ(GLError(), uint32_t(GL_NO_ERROR)) << c.level;
        m_Device.reset();
        EXPECT_TRUE(GetGLContexts().empty()) << c.level;
    }
}

// Options that take driver features away: the device is made all the same, and what it
// calls is valid GL (an entry or a feature the options remove is not used).
TEST_F(GfxDeviceGLESDriverTest, DevicesWithFeaturesTakenAwayStillClearAndReadBack)
{
    const struct
    {
        const char* option;
        int level;
    } cases[] = {{"-no-extensions", kGfxLevelCore45},
                 {"-force-clamped", kGfxLevelCore33},
                 {"-no-extensions", kGfxLevelES2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.option);
        // The first element stands in for the program name, as in main's argv, so the option is
        // argument 1 and the count is 2.
        const char* argv[] = {"zelva_runner", c.option};
        // Must come before Create, which reads the options while making the device.
        SetupArgv(2, argv);
        ResetGLContextSetupForTests();
        GfxDeviceGLES* device = Create(c.level);
        if (device == nullptr)
            GTEST_SKIP() << "no OpenGL context here: " << GetErrorDetails();
        const std::string name = std::string(c.option) + " at level " + std::to_string(c.level);
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, 8, 8));
        // Clears colour, depth and stencil together, so the paths for all three run with the
        // reduced feature set and any invalid call shows up in GLError below.
        device->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0.0f, 1.0f, 1.0f, 1.0f),
                      1.0f, 0);
        EXPECT_PIXEL(*device, 4, 4, 0, 255, 255);
        device->EndFrame();
        device->PresentFrame(nullptr);
        EXPECT_EQ(GLError(), uint32_t(GL_NO_ERROR)) << name;
        m_Device.reset();
    }
}

// The window layer's extension string without the context-profile extension: no core context
// can be asked for.
const char* ExtensionsWithoutProfiles()
{
    return "WGL_ARB_extensions_string WGL_ARB_create_context";
}
// Replaces a single entry point and passes other names on to the real lookup, so the rest of the
// context setup behaves as usual.
win32::PROC ResolveWithoutProfiles(const char* name)
{
    // Compared as std::string because == on two char pointers would compare addresses, not text.
    if (std::string(name) == "wglGetExtensionsStringEXT")
        return reinterpret_cast<win32::PROC>(&ExtensionsWithoutProfiles);
    return win32::wglGetProcAddress(name);
}

TEST_F(GfxDeviceGLESDriverTest, WithoutAMasterContextNoDeviceIsMadeAndNothingIsLeft)
{
    // Installed before Create, since the extension string is looked up during context setup;
    // TearDown removes it.
    SetWGLProcResolverForTests(&ResolveWithoutProfiles);
    EXPECT_EQ(Create(kGfxLevelCore45), nullptr);
    EXPECT_EQ(m_Console.find("OPENGL LOG"), std::string::npos) << "no call-layer or capability work";
    EXPECT_EQ(GetMasterGraphicsContext(), nullptr);
    EXPECT_TRUE(GetGLContexts().empty());
}

// A driver that makes no context above OpenGL 4.1.
win32::HGLRC CreateUpTo41(win32::HDC dc, win32::HGLRC share, const int* attributes)
{
    int major = 0, minor = 0;
    // WGL attribute lists are name and value pairs ended by a zero name, hence the step of 2 and
    // the test on a[0]. A version that is not listed stays 0 and passes the limit.
    for (const int* a = attributes; a[0] != 0; a += 2)
    {
        if (a[0] == win32::WGL_CONTEXT_MAJOR_VERSION_ARB)
            major = a[1];
        if (a[0] == win32::WGL_CONTEXT_MINOR_VERSION_ARB)
            minor = a[1];
    }
    // Major and minor form one number: 4.5 gives 45 and is refused with null, as a failing driver
    // would, while 4.1 gives 41 and goes to the real function.
    if (major * 10 + minor > 41)
        return nullptr;
    return win32::wglCreateContextAttribsARB(dc, share, attributes);
}
win32::PROC ResolveUpTo41(const char* name)
{
    if (std::string(name) == "wglCreateContextAttribsARB")
        return reinterpret_cast<win32::PROC>(&CreateUpTo41);
    return win32::wglGetProcAddress(name);
}

// Asks for 4.5 against a driver limited to 4.1, so creation has to step down. The level reached,
// not the one requested, must show in the device and in the capabilities.
TEST_F(GfxDeviceGLESDriverTest, TheLevelFallenBackToIsTheDevicesLevel)
{
    SetWGLProcResolverForTests(&ResolveUpTo41);
    CREATE_OR_SKIP(kGfxLevelCore45);
    EXPECT_EQ(device->GetDeviceLevel(), kGfxLevelCore41);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLCore);
    EXPECT_NE(m_Console.find("OPENGL LOG: Creating OpenGL 4."), std::string::npos) << m_Console;
    EXPECT_EQ(GetGraphicsCaps().gles.apiLevel, kGfxLevelCore41) << "the capabilities are of the level made";
}

TEST_F(GfxDeviceGLESDriverTest, WindowContextBecomesCurrentThroughTheDeviceAndGoesWithIt)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    // Makes the device the global one before the window context is set up, so the context switch
    // can reach it and its registry.
    SetGfxDevice(device);
    int samples = 0;
    GraphicsContextHandle window = SetupGLContextForWindow(MakeWindow(40, 30), 40, 30, 0, &samples);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetCurrentGraphicsContext(), window);
    ASSERT_NE(device->GetContextRegistry(), nullptr);
    EXPECT_EQ(device->GetContextRegistry()->GetActiveContext(), static_cast<void*>(window->glContext));
    // The master context and the window's context.
    EXPECT_EQ(device->GetContextRegistry()->GetCount(), 2u);

    // The window's own framebuffer: its size, its own vertex array, cleared and read back.
    device->BeginFrame();
    device->SetViewport(RectInt(0, 0, 40, 30));
    device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    // Coordinates count from 0, so (39,29) is the corner farthest from the origin in a 40x30
    // window.
    EXPECT_PIXEL(*device, 39, 29, 255, 255, 0);
    device->EndFrame();
    device->PresentFrame(nullptr);
    EXPECT_EQ(GLError(), uint32_t(GL_NO_ERROR));

    // Same order as in TearDown: the global pointer first, then the device, so that the checks
    // below can see what is left.
    SetGfxDevice(nullptr);
    m_Device.reset();
    EXPECT_TRUE(GetGLContexts().empty());
    EXPECT_EQ(GetCurrentGraphicsContext(), nullptr);
}

// Takes a vertex and an index buffer through upload, partial write and deletion with a real driver
// behind them; the GL error checks would catch an invalid call on the way.
TEST_F(GfxDeviceGLESDriverTest, BuffersFillThroughThePoolOnTheDriver)
{
    CREATE_OR_SKIP(kGfxLevelCore45);
    VertexBuffer* vertices = device->CreateVertexBuffer();
    IndexBuffer* indices = device->CreateIndexBuffer();
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    const float data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, kGfxBufferModeDynamic, sizeof(data), data, 0);
    // The pointer is for use only between Begin and End. The null check is an ASSERT because the
    // next line writes through it.
    auto* write = static_cast<float*>(device->BeginWriteVertices(vertices, 16, 16));
    ASSERT_NE(write, nullptr);
    write[0] = 42.0f;
    device->EndWriteVertices(vertices, 16);
    const uint16_t triangle[3] = {0, 1, 2};
    device->UpdateIndexBuffer(indices, kGfxBufferModeStatic, kGfxBufferModeStatic, sizeof(triangle), triangle,
                              0);
    DataBufferGLES* vertexData = static_cast<VertexBufferGLES*>(vertices)->GetDataBuffer();
    ASSERT_NE(vertexData, nullptr);
    // 0 is never the name of a GL buffer object, so another value shows that the update gave the
    // buffer real storage.
    EXPECT_NE(vertexData->GetGLBuffer(), 0u);
    EXPECT_EQ(GLError(), uint32_t(GL_NO_ERROR));
    device->DeleteVertexBuffer(vertices);
    device->DeleteIndexBuffer(indices);
    // Empty frames after the deletion let work that waits for a later frame run while the device
    // still exists, so the last error check covers it too.
    for (int frame = 0; frame < 12; ++frame)
    {
        device->BeginFrame();
        device->EndFrame();
    }
    EXPECT_EQ(GLError(), uint32_t(GL_NO_ERROR));
}

// ---- Without GL: the device's own bookkeeping ----

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

// Exact comparison without tolerance. That works here because the matrices hold small whole
// numbers, whose copies and products carry no rounding error.
bool Equal(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.m_Data[i] != b.m_Data[i])
            return false;
    return true;
}

// Runs without a GL context, so it checks what the setters store and mark as dirty, not what
// reaches a driver.
TEST(GfxDeviceGLESState, TransformsKeepTheirMatricesAndDirtyBits)
{
    GfxDeviceGLES device;
    EXPECT_TRUE(device.IsThreadable()) << "passes bind through SetShadersThreadable, not the misuse guard";
    const Matrix4x4f world = Translation(1, 2, 3), view = Translation(0, 0, -10), proj = Translation(0, 5, 0);
    Matrix4x4f identity;
    identity.SetIdentity();

    device.SetWorldMatrix(world);
    EXPECT_TRUE(device.GetState().vertexInputDirty & GLESDeviceState::kVertexInputWorldDirty);
    device.SetViewMatrix(view);
    EXPECT_TRUE(Equal(device.GetWorldMatrix(), identity)) << "a new view resets the world";
    EXPECT_TRUE(Equal(device.GetViewMatrix(), view));

    device.SetProjectionMatrix(proj);
    EXPECT_TRUE(device.GetState().vertexInputDirty & GLESDeviceState::kVertexInputProjectionDirty);
    EXPECT_TRUE(Equal(device.GetProjectionMatrix(), proj));
    EXPECT_TRUE(Equal(device.GetDeviceProjectionMatrix(), proj)) << "GL takes the projection as it is";
    EXPECT_TRUE(Equal(device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj), proj));

    // Set again because SetViewMatrix above put the world back to identity; callers must set the
    // view first and the world after it.
    device.SetWorldMatrix(world);
    Matrix4x4f expected;
    // With two translations the offsets add up: (1,2,3) and (0,0,-10) give (1,2,-7).
    MultiplyMatrices4x4(&view, &world, &expected);
    EXPECT_TRUE(Equal(device.GetWorldViewMatrix(), expected));
    // GetWorldViewMatrix clears both bits once the product is computed. If they stayed set, each
    // query would multiply again.
    EXPECT_EQ(device.GetState().transform.dirtyFlags &
                  (TransformState::kWorldDirty | TransformState::kViewDirty),
              0u)
        << "derived once: a second query reads the cached product";
    EXPECT_TRUE(Equal(device.GetWorldViewMatrix(), expected));
}

// Log shared by the fake entry points below. GL functions are plain function pointers with no user
// argument, so the fakes can only record into a global; each test that uses it clears it first.
std::vector<std::string> gCalls;
// The fakes carry APIENTRY because they are called through GL function pointers, and the calling
// convention has to match.
void APIENTRY FakeEnable(GLenum capability)
{
    gCalls.push_back("Enable " + std::to_string(capability));
}
void APIENTRY FakeDisable(GLenum capability)
{
    gCalls.push_back("Disable " + std::to_string(capability));
}
void APIENTRY FakeScissor(GLint x, GLint y, GLsizei w, GLsizei h)
{
    gCalls.push_back("Scissor " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) +
                     " " + std::to_string(h));
}
void APIENTRY FakeViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    gCalls.push_back("Viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) +
                     " " + std::to_string(h));
}

// Compares the full call log, so a redundant call fails the test just as a missing or misplaced
// one does.
TEST(GfxDeviceGLESState, ScissorTestIsSwitchedOnlyWhenTheFlagChanges)
{
    GfxDeviceGLES device;
    // No context is made, so the test fills in by hand the entries that the calls below go
    // through.
    GLEntryPoints& entries = device.GetApi().Entries();
    entries.entries[kGLEntry_glEnable] = reinterpret_cast<void*>(&FakeEnable);
    entries.entries[kGLEntry_glDisable] = reinterpret_cast<void*>(&FakeDisable);
    entries.entries[kGLEntry_glScissor] = reinterpret_cast<void*>(&FakeScissor);
    entries.entries[kGLEntry_glViewport] = reinterpret_cast<void*>(&FakeViewport);
    gCalls.clear();

    device.SetViewport(RectInt(1, 2, 30, 40));
    device.SetScissorRect(RectInt(0, 0, 8, 8));
    device.SetScissorRect(RectInt(4, 4, 2, 2));
    EXPECT_TRUE(device.IsScissorEnabled());
    EXPECT_TRUE(device.GetScissorRect() == RectInt(4, 4, 2, 2));
    EXPECT_TRUE(device.GetViewport() == RectInt(1, 2, 30, 40));
    device.DisableScissor();
    device.DisableScissor();
    EXPECT_FALSE(device.IsScissorEnabled());
    const std::string scissorTest = std::to_string(GL_SCISSOR_TEST);
    // The first rectangle switches the test on and then sets the scissor; the second sends just
    // its rectangle as the flag is already on. Of the two DisableScissor calls, one reaches GL.
    const std::vector<std::string> expected = {"Viewport 1 2 30 40", "Enable " + scissorTest,
                                               "Scissor 0 0 8 8", "Scissor 4 4 2 2",
                                               "Disable " + scissorTest};
    EXPECT_EQ(gCalls, expected);
}

void APIENTRY FakeFrontFace(GLenum mode)
{
    gCalls.push_back(mode == GL_CW ? "FrontFace CW" : mode == GL_CCW ? "FrontFace CCW" : "FrontFace ?");
}

// The two flags cancel each other: one of them set gives counter-clockwise, both or neither gives
// clockwise.
TEST(GfxDeviceGLESState, FrontFaceFollowsTheNegativeScaleAndTheUserBackfaceOnlyWhenTheyChange)
{
    GfxDeviceGLES device;
    device.GetApi().Entries().entries[kGLEntry_glFrontFace] = reinterpret_cast<void*>(&FakeFrontFace);
    gCalls.clear();
    // Traced: negative scale on gives CCW, adding the user backface gives CW, and taking the scale
    // away gives CCW again. The repeated calls send nothing.
    device.SetOddNegativeScale(true);
    device.SetOddNegativeScale(true);
    device.SetUserBackfaceMode(true);
    device.SetUserBackfaceMode(true);
    device.SetOddNegativeScale(false);
    // A state reset forgets both flags: clockwise again.
    device.SetUserBackfaceMode(true);
    // The user backface is still set at this point, so the reset has to send CW, the fourth and
    // last entry in the log.
    device.InvalidateState();
    const std::vector<std::string> expected = {"FrontFace CCW", "FrontFace CW", "FrontFace CCW",
                                               "FrontFace CW"};
    EXPECT_EQ(gCalls, expected);
    EXPECT_FALSE(device.GetUserBackfaceMode());
}

TEST(GfxDeviceGLESState, TextureRecordsAreMadeOnDemandAndFreedOnUnregister)
{
    // These tests have no fixture, so the id map must be initialised here before an id is created.
    TextureIdMap::Initialize();
    GfxDeviceGLES device;
    const TextureID texture = GfxDevice::CreateTextureID();
    EXPECT_EQ(device.GetNativeTexturePointer(texture), nullptr) << "no record: no texture";

    // 77 is merely a number to store and find again; no GL object stands behind it.
    device.RegisterNativeTexture(texture, 77, kTexDim3D);
    EXPECT_EQ(device.GetNativeTexturePointer(texture), reinterpret_cast<void*>(uintptr_t(77)));
    GLESTextureRecord* record = device.GetTextureRecord(texture);
    EXPECT_EQ(record->texture, 77u);
    EXPECT_EQ(record->dimension, int(kTexDim3D));
    EXPECT_EQ(device.GetTextureRecord(texture), record) << "one record per id";

    // Frees the record, so the pointer held in record must not be used from here on.
    device.UnregisterNativeTexture(texture);
    EXPECT_EQ(TextureIdMap::Get()->QueryNativeTexture(texture), 0);
    // Asking for a record creates one, so this returns an empty entry rather than null; the checks
    // show that nothing of 77 or the 3D dimension survived.
    GLESTextureRecord* fresh = device.GetTextureRecord(texture);
    EXPECT_EQ(fresh->texture, 0u);
    EXPECT_EQ(fresh->dimension, int(kTexDim2D)) << "an empty record starts as 2D";
    EXPECT_EQ(fresh->randomWriteStamp, 0u);
    device.DeleteTexture(texture);
    EXPECT_EQ(TextureIdMap::Get()->QueryNativeTexture(texture), 0);
}

TEST(GfxDeviceGLESState, IndexWritesAreAddressedInSixteenBitIndices)
{
    // No call layer behind the pool: no mapped ranges, so writes go through the staging copy.
    GfxDeviceGLES device;
    IndexBuffer* buffer = device.CreateIndexBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->IsInList()) << "registered in the device's index buffer list";
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    device.UpdateIndexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferModeDynamic, sizeof(indices), indices,
                             0);
    auto* contents = static_cast<IndexBufferGLES*>(buffer);
    EXPECT_EQ(contents->GetSize(), sizeof(indices));
    // Start and count are in indices, not bytes: start 3 is byte 6 and two indices take 4 bytes,
    // so the range is bytes 6 to 9 of the 12 uploaded.
    auto* write = static_cast<uint8_t*>(device.BeginWriteIndices(buffer, 3, 2));
    ASSERT_NE(write, nullptr);
    // The pointer leads straight into the staging copy, so it is good only while that storage is
    // not resized.
    EXPECT_EQ(write, contents->GetStaging().data() + 3 * sizeof(uint16_t));
    device.EndWriteIndices(buffer, 2);
    device.DeleteIndexBuffer(buffer);
}
} // namespace
