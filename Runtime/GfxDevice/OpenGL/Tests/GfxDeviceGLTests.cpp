/*
 * Creates a real OpenGL device on an offscreen video driver, drives it through its public
 * interface and judges it by the pixels read back, the captured console or engine log, and queries
 * to GL itself. The device tests share a fixture that builds a fresh device for each test,
 * installs it as the current one and puts the previous one back afterwards. A typical test creates
 * a program and a vertex buffer, binds, clears, draws, captures a few pixels and then releases
 * what it made. The remaining tests need no context: they call the debug callback, the shader text
 * builder and the uniform upload directly.
 */
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/OpenGL/GLSLProgramGL.h"
#include "Runtime/GfxDevice/OpenGL/GLWindowState.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShaderLabProgram.h"

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/OpenGL/GLIncludes.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace gfxdevicegltests
{
// No display server in the test runs: SDL's offscreen driver (EGL).
const bool kLegacyDeviceOffscreen = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// Console text captured around the operation under test.
std::string gDeviceOutput;
// A match counts only at the start of the text or right after a newline, so "OpenGL:" in the
// middle of a line is passed over. The prefix need not reach the end of the line, which lets
// callers leave out text that depends on the driver.
bool DeviceOutputHasLine(const std::string& prefix)
{
    size_t at = 0;
    while ((at = gDeviceOutput.find(prefix, at)) != std::string::npos)
    {
        // The test for position 0 has to come first: at - 1 would wrap around there and index far
        // outside the string.
        if (at == 0 || gDeviceOutput[at - 1] == '\n')
            return true;
        // Moves one character past the rejected match. Without this step find would return the
        // same position again and the loop would not end.
        ++at;
    }
    return false;
}

// Feeds one message per row to the callback and compares the joined output in a single check, so
// the order of the lines and any extra text count too. Values without a name leave their place
// empty: source 0x1234, type 0x1234 and severity 0x1234 give "GLDebug: : () -1: text".
TEST(GLDebugOutput, NamesOfSourcesTypesAndSeverities)
{
    struct Case
    {
        unsigned source, type, severity;
        // Signed, although the callback takes an unsigned id: the last row passes -1 through the
        // cast and expects it printed as -1 again, not as 4294967295.
        int id;
        const char* expected;
    } cases[] = {
        {GL_DEBUG_SOURCE_API_ARB, GL_DEBUG_TYPE_ERROR_ARB, GL_DEBUG_SEVERITY_HIGH_ARB, 7,
         "GLDebug: OpenGL: error(high) 7: text\n"},
        {GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB,
         GL_DEBUG_SEVERITY_MEDIUM_ARB, 1, "GLDebug: Windows: deprecated behavior(medium) 1: text\n"},
        {GL_DEBUG_SOURCE_SHADER_COMPILER_ARB, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB, GL_DEBUG_SEVERITY_LOW_ARB,
         2, "GLDebug: Shader Compiler: undefined behavior(low) 2: text\n"},
        {GL_DEBUG_SOURCE_THIRD_PARTY_ARB, GL_DEBUG_TYPE_PORTABILITY_ARB, GL_DEBUG_SEVERITY_NOTIFICATION, 3,
         "GLDebug: Third Party: portability(notification) 3: text\n"},
        {GL_DEBUG_SOURCE_APPLICATION_ARB, GL_DEBUG_TYPE_PERFORMANCE_ARB, 0, 4,
         "GLDebug: Application: performance() 4: text\n"},
        {GL_DEBUG_SOURCE_OTHER_ARB, GL_DEBUG_TYPE_OTHER_ARB, 0, 5, "GLDebug: Other: message() 5: text\n"},
        {0, GL_DEBUG_TYPE_MARKER, 0, 6, "GLDebug: : marker() 6: text\n"},
        {0, GL_DEBUG_TYPE_PUSH_GROUP, 0, 8, "GLDebug: : push group() 8: text\n"},
        {0, GL_DEBUG_TYPE_POP_GROUP, 0, 9, "GLDebug: : pop group() 9: text\n"},
        {0x1234, 0x1234, 0x1234, -1, "GLDebug: : () -1: text\n"},
    };
    std::string expected;
    ::testing::internal::CaptureStdout();
    for (const Case& c : cases)
    {
        // The id comes before the severity here, unlike in the field order of Case. The 4 is the
        // length of "text" without its terminator.
        GLDebugCallback(c.source, c.type, unsigned(c.id), c.severity, 4, "text", nullptr);
        expected += c.expected;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
}

// Gives each test a device of its own. A test may destroy the device itself, provided that it
// first makes m_PreviousDevice current again; TearDown then finds m_Device null and leaves the
// device part out.
class GfxDeviceGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread that runs the test is declared the main thread before the device is created
        // on it.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Clears the context setup before creation as well as in TearDown, so the device starts
        // from the same state whatever ran earlier in the process.
        ResetGLContextSetupForTests();
        ::testing::internal::CaptureStdout();
        m_Device.reset(static_cast<GfxDeviceGL*>(CreateGfxDeviceGL()));
        // The capture ends before the null check. Otherwise the skip below would leave stdout
        // redirected for the tests that follow.
        gDeviceOutput = ::testing::internal::GetCapturedStdout();
        // A skip in SetUp keeps the test body from running, but TearDown still runs and so has to
        // cope with a null device.
        if (m_Device == nullptr)
            GTEST_SKIP() << "SDL cannot create an OpenGL context here: " << GetErrorDetails();
        // Reached only with a working device, so after a skip there is no previous device to
        // restore.
        m_PreviousDevice = SetGfxDevice(m_Device.get());
    }
    void TearDown() override
    {
        // The device is null after a skip, and also after a test that destroyed it. In both cases
        // the current device needs no change here.
        if (m_Device != nullptr)
        {
            // The previous device becomes current before this one is deleted, so the global device
            // pointer does not refer to a destroyed object in between.
            SetGfxDevice(m_PreviousDevice);
            m_Device.reset();
        }
        ResetGLContextSetupForTests();
        ClearErrorDetails();
    }

    // Owns the device; resetting it runs the device's destructor, which some tests trigger early
    // to check what it releases.
    std::unique_ptr<GfxDeviceGL> m_Device;
    // The device that was current before SetUp. It is only put back, not deleted by the fixture.
    GfxDevice* m_PreviousDevice = nullptr;
};

// Checks that three accounts of one context agree: the capability record, the text logged during
// creation and the answers of GL itself.
TEST_F(GfxDeviceGLTest, CreationLogsTheDriverAndFillsTheRecord)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGL);
    EXPECT_EQ(m_Device->GetDeviceLevel(), kGfxLevelLegacy);
    EXPECT_EQ(GetMasterContextLevel(), kGfxLevelLegacy);
    EXPECT_TRUE(m_Device->IsThreadable());
    EXPECT_EQ(GetCurrentGraphicsContext(), GetMasterGraphicsContext());

    // GL returns null when no context is current, so this is asserted before the string is parsed
    // and formatted.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(caps.glVersion, ParseGLVersionNumber(version));
    EXPECT_GE(caps.glVersion, 21);
    EXPECT_TRUE(DeviceOutputHasLine("OpenGL:"));
    char expected[300];
    // The expected line combines the parsed numbers with the driver's raw string. A very long
    // version string is cut to fit the 300 bytes, and the check still holds because
    // DeviceOutputHasLine compares a prefix.
    std::snprintf(expected, sizeof(expected), "    Version:  OpenGL %d.%d [%s]", caps.glMajor, caps.glMinor,
                  version);
    EXPECT_TRUE(DeviceOutputHasLine(expected)) << expected;
    EXPECT_TRUE(DeviceOutputHasLine("    Renderer: " + caps.rendererString));
    EXPECT_TRUE(DeviceOutputHasLine("    Vendor:   "));
    EXPECT_TRUE(DeviceOutputHasLine("    Extensions: GL_"));
    // A compatibility context has the fixed-function limits and framebuffer objects.
    EXPECT_TRUE(caps.hasRenderToTexture);
    EXPECT_GE(caps.maxTexUnits, 1);
    EXPECT_GE(caps.maxTextureSize, 1024);

    // The state cache describes the context current now.
    EXPECT_EQ(m_Device->GetOwningContext().glContext, GetMasterGraphicsContext()->glContext);
    // The cache holds -1 while nothing has been recorded. Zero would not do for the texture unit,
    // since unit 0 is a real one.
    EXPECT_EQ(m_Device->GetBoundIndexBuffer(), -1);
    EXPECT_EQ(m_Device->GetActiveTextureUnit(), -1);
}

// Checks clearing, the scissor and the screenshot against each other: a red clear must fill the
// captured square, then a blue clear under a 2 x 2 scissor must change only its own corner.
TEST_F(GfxDeviceGLTest, ClearReadsBackThroughTheScreenshot)
{
    m_Device->SetViewport(RectInt(0, 0, 8, 8));
    EXPECT_EQ(m_Device->GetViewport().width, 8);
    m_Device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // Sixteen pixels of four bytes, red first, so pixel i starts at i * 4.
    uint8_t pixels[4 * 4 * 4] = {};
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 4, 4, pixels));
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(pixels[i * 4 + 0], 255) << i;
        EXPECT_EQ(pixels[i * 4 + 1], 0) << i;
        EXPECT_EQ(pixels[i * 4 + 2], 0) << i;
    }
    // A scissor limits the next clear.
    m_Device->SetScissorRect(RectInt(0, 0, 2, 2));
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    // Switching the scissor off does not undo the clear it limited; the capture below still finds
    // both colours.
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 4, 4, pixels));
    EXPECT_EQ(pixels[2], 255);               // (0, 0) inside
    // Pixel (3, 3) is number 15 in row order, so its red byte is at (3 * 4 + 3) * 4 = 60.
    EXPECT_EQ(pixels[(3 * 4 + 3) * 4], 255); // (3, 3) outside: still red
    // A width of zero is refused with false and not treated as a capture that succeeded with
    // nothing to do.
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 0, 4, pixels));
}

// The channel assignment asks for a colour that the vertex declaration does not supply. The draw
// must then use white and not whatever colour GL has current, and it must do so for both kinds of
// vertex storage.
TEST_F(GfxDeviceGLTest, AMeshWithoutColoursDrawsWhite)
{
    m_Device->SetViewport(RectInt(0, 0, 8, 8));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // One triangle over the whole viewport, positions only, in a client-memory buffer and in
    // a GL buffer object.
    const float positions[9] = {-1.0f, -1.0f, 0.0f, 3.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};
    // The bytes after the first four are zero, so no further channel, and thus no colour, is
    // declared.
    static uint8_t layoutBytes[32] = {0, 0, 0, 3}; // channel 0: stream 0, offset 0, float x 3
    VertexDeclaration* declaration =
        m_Device->GetVertexDeclaration(*reinterpret_cast<VertexChannelsLayout*>(layoutBytes));
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    DrawBuffersRange range;
    range.vertexCount = 3;
    for (int mode : {4, 0})
    {
        SCOPED_TRACE(mode);
        // Clears to black in each pass, so white pixels left by the first storage mode cannot make
        // the second one pass.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        VertexBuffer* vertices = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(vertices, GfxBufferMode(mode), kGfxBufferModeStatic, sizeof(positions),
                                     positions, 0);
        VertexStreamSource stream;
        stream.buffer = vertices;
        // Three floats of four bytes for each vertex, with no padding between vertices.
        stream.stride = 12;
        // Red makes a leak visible: if this colour reached the draw, green and blue would read 0
        // where 255 is expected.
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f); // a current colour left over from earlier drawing
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
        uint8_t pixels[4 * 4 * 4] = {};
        // The middle 4 x 4 pixels of the 8 x 8 viewport. Only red, green and blue are compared
        // below, not alpha.
        ASSERT_TRUE(m_Device->CaptureScreenshot(2, 2, 4, 4, pixels));
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(pixels[i * 4 + c], 255) << "pixel " << i << " channel " << c;
        m_Device->DeleteVertexBuffer(vertices);
    }
}

// GLSL lets nothing but comments and white space stand before #version, so the added defines
// follow that line when there is one and open the text when there is none. The three empty defines
// make the precision qualifiers vanish for compilers that do not know them.
TEST(GLSLProgramText, StageDefinesGoAfterTheVersionLine)
{
    EXPECT_EQ(MakeGLSLStageText("void main() {}\n", "#define VERTEX\n"),
              "#define highp\n#define mediump\n#define lowp\n#define VERTEX\nvoid main() {}\n");
    EXPECT_EQ(MakeGLSLStageText("// x\n#version 120\nvoid main() {}\n", "#define FRAGMENT\n"),
              "// x\n#version 120\n#define highp\n#define mediump\n#define lowp\n#define FRAGMENT\nvoid "
              "main() {}\n");
    EXPECT_EQ(MakeGLSLStageText("#version 120", "#define VERTEX\n"),
              "#version 120#define highp\n#define mediump\n#define lowp\n#define VERTEX\n");
}

// Kept at namespace scope because the counting lambda below captures nothing and could not reach a
// local variable.
int gGLSLVectorUploads = 0;
// Counts the calls that get through to GL for repeated, changed and relocated values, with the GL
// entry points replaced by stand-alone functions, so no context is needed.
TEST(GLSLProgramValues, RepeatedValuesAreSkippedOnlyWithTheCache)
{
    GLLegacyCalls calls = MakeNoOpGLLegacyCalls();
    // Index 3 is the entry for vectors of four components, the size uploaded below. The other
    // entries keep doing nothing.
    calls.UniformFloats[3] = [](GLint, GLsizei, const GLfloat*) { ++gGLSLVectorUploads; };
    const float value[4] = {1, 2, 3, 4};
    for (bool alwaysUpload : {false, true})
    {
        gGLSLVectorUploads = 0;
        // A new cache for each setting, so the first upload always finds it empty.
        std::vector<float> cache;
        UploadGLSLVector(calls, &cache, alwaysUpload, 2, 4, false, value);
        UploadGLSLVector(calls, &cache, alwaysUpload, 2, 4, false, value);
        // With the cache in use the first call uploads and the second is skipped, giving 1. With
        // alwaysUpload set both go through, giving 2, although the cache was passed as well.
        EXPECT_EQ(gGLSLVectorUploads, alwaysUpload ? 2 : 1);
    }
    // A changed value and a value at another location are uploaded.
    gGLSLVectorUploads = 0;
    std::vector<float> cache;
    // Differs from the first vector in the last component only, so a comparison that stopped short
    // of four floats would be caught.
    const float other[4] = {1, 2, 3, 5};
    UploadGLSLVector(calls, &cache, false, 2, 4, false, value);
    UploadGLSLVector(calls, &cache, false, 2, 4, false, other);
    // The same numbers as the call before but for location 3: remembered values belong to a
    // location. The three calls count 1 + 1 + 1 = 3 uploads.
    UploadGLSLVector(calls, &cache, false, 3, 4, false, other);
    EXPECT_EQ(gGLSLVectorUploads, 3);
}

// One source holds both stages. Each stage is compiled from the whole text with its own define
// placed in front, and the #ifdef blocks pick the matching main. The output is plain green
// whatever the vertex data.
const char kGreenProgram[] =
    "!!GLSL\n"
    "#ifdef VERTEX\nvoid main() { gl_Position = gl_Vertex; }\n#endif\n"
    "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n#endif\n";

// Follows a program from source to pixels: create, bind, draw with the channel assignment that
// creation returned, capture, unbind and destroy.
TEST_F(GfxDeviceGLTest, AGLSLProgramDrawsItsColour)
{
    CreateGpuProgramOutput output;
    GpuProgram* program = m_Device->CreateGpuProgram(kGreenProgram, output);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(output.channelAssigns, nullptr);
    // The program reads gl_Vertex, so target 0 must take its data from the vertex position
    // channel.
    EXPECT_EQ(output.channelAssigns->GetSourceForTarget(0), int(kShaderChannelVertex));

    m_Device->SetViewport(RectInt(0, 0, 8, 8));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // One slot for each shader type in all three arrays. Null means that the stage has no program,
    // no parameters or no buffer.
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    uint8_t* buffers[kShaderTypeCount] = {};
    // A GLSL program is linked from both stages and is handed over in the vertex slot alone. The
    // fragment stage must nevertheless report itself active after the call.
    programs[kShaderVertex] = program;
    m_Device->SetShadersThreadable(programs, params, buffers);
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderFragment));

    // One oversized triangle instead of two: its slanted edge is the line x + y = 2, which touches
    // the clip square just at the corner (1, 1), so the whole viewport is covered.
    const float positions[9] = {-1.0f, -1.0f, 0.0f, 3.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};
    static uint8_t layoutBytes[32] = {0, 0, 0, 3};
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    m_Device->UpdateVertexBuffer(vertices, GfxBufferMode(4), kGfxBufferModeStatic, sizeof(positions),
                                 positions, 0);
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 12;
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Device->DrawBuffers(
        nullptr, &stream, 1, &range, 1,
        m_Device->GetVertexDeclaration(*reinterpret_cast<VertexChannelsLayout*>(layoutBytes)),
        *output.channelAssigns);
    uint8_t pixels[4 * 4 * 4] = {};
    ASSERT_TRUE(m_Device->CaptureScreenshot(2, 2, 4, 4, pixels));
    for (int i = 0; i < 16; ++i)
    {
        // Red must be 0 and green 255. The black clear would give green 0 and a draw in the
        // fixed-function white would give red 255, so both mistakes show.
        EXPECT_EQ(pixels[i * 4 + 0], 0) << i;
        EXPECT_EQ(pixels[i * 4 + 1], 255) << i;
    }
    // An empty vertex slot unbinds the whole program, fragment stage included. This is done before
    // the program is destroyed.
    programs[kShaderVertex] = nullptr;
    m_Device->SetShadersThreadable(programs, params, buffers);
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderFragment));
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DestroyGpuProgram(program);
}

// Both stages are broken, yet exactly one message is expected, the one for the vertex stage: its
// failure ends the build before the fragment stage can add a report.
TEST_F(GfxDeviceGLTest, AVertexCompileFailureReportsOnlyItsStage)
{
    logcapture::ScopedCapture log;
    CreateGpuProgramOutput output;
    GpuProgram* program =
        m_Device->CreateGpuProgram("!!GLSL\n#ifdef VERTEX\nvoid main() { this is not GLSL }\n#endif\n"
                                   "#ifdef FRAGMENT\nvoid main() { also broken }\n#endif\n",
                                   output);
    const std::vector<std::string> logged = log.Lines();
    // A failed compile still returns an object. The failure shows in IsSupported, and the object
    // has to be destroyed like a working one.
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    ASSERT_EQ(logged.size(), 1u);
    // rfind with start position 0 can match only at the very beginning, which makes it a test for
    // a prefix. The rest of the line depends on the driver.
    EXPECT_EQ(logged[0].rfind("GLSL shader load error (stage 1 shader ", 0), 0u) << logged[0];
    m_Device->DestroyGpuProgram(program);
}

TEST_F(GfxDeviceGLTest, DriverLogsAndAttributesOfAnyKindAreReportedSafely)
{
    // A vertex stage with hundreds of errors: the driver's log runs far past any fixed buffer
    // and reaches the engine log whole, in the one stage message.
    std::string broken = "!!GLSL\n#ifdef VERTEX\nvoid main() {\n";
    // Each line uses a different undeclared name, so the compiler cannot fold the errors into one
    // and the log can be searched for the last of them.
    for (int i = 0; i < 300; ++i)
        broken += "  float value" + std::to_string(i) + " = undeclaredName" + std::to_string(i) + ";\n";
    broken +=
        "  gl_Position = gl_Vertex;\n}\n#endif\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n"
        "#endif\n";
    logcapture::ScopedCapture log;
    CreateGpuProgramOutput failed;
    GpuProgram* program = m_Device->CreateGpuProgram(broken, failed);
    std::vector<std::string> logged = log.Lines();
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->IsSupported());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("GLSL shader load error (stage 1 shader ", 0), 0u);
    EXPECT_GT(logged[0].size(), 10240u);
    // The name from the final line of the loop proves that the end of the driver's log arrived.
    // The size check alone would also pass for a long log that was cut off.
    EXPECT_NE(logged[0].find("undeclaredName299"), std::string::npos) << logged[0].size();
    m_Device->DestroyGpuProgram(program);

    // A built-in attribute the device has no vertex input for is reported by name and left
    // unbound; the program still works with the attributes it knows.
    log.Clear();
    CreateGpuProgramOutput output;
    program = m_Device->CreateGpuProgram(
        "!!GLSL\n#ifdef VERTEX\nvarying vec4 colour;\nvoid main() { gl_Position = gl_Vertex; colour = "
        "gl_SecondaryColor; }\n#endif\n#ifdef FRAGMENT\nvarying vec4 colour;\nvoid main() { gl_FragColor = "
        "colour; }\n#endif\n",
        output);
    logged = log.Lines();
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    // Other lines may be logged beside the expected one, so it is looked for in the whole log and
    // not at a fixed place.
    bool reported = false;
    for (const std::string& line : logged)
        reported |= line.rfind("Unrecognized vertex attribute: gl_SecondaryColor", 0) == 0;
    EXPECT_TRUE(reported) << (logged.empty() ? std::string("(no log)") : logged[0]);
    ASSERT_NE(output.channelAssigns, nullptr);
    // The position is still assigned, so the unknown attribute did not discard the assignments
    // found for the others.
    EXPECT_EQ(output.channelAssigns->GetSourceForTarget(0), int(kShaderChannelVertex));
    m_Device->DestroyGpuProgram(program);
}

// Follows the cached program through binding, a reset and the destruction of sub-programs. The
// cache tells two states apart: 0 means that no program is bound, -1 that the binding is not
// known.
TEST_F(GfxDeviceGLTest, ProgramsAreBoundThroughTheThreadableEntryAndForgottenWithTheirSubProgram)
{
    logcapture::ScopedCapture log;
    GpuProgram* none[kShaderTypeCount] = {};
    const GpuProgramParameters* noParams[kShaderTypeCount] = {};
    // This device is threadable, so the call is answered with one log line. The arrays are empty
    // because no binding is expected to come of it.
    m_Device->SetShadersMainThread(none, noParams, nullptr);
    const std::vector<std::string> logged = log.Lines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");

    CreateGpuProgramOutput firstOutput, secondOutput;
    GpuProgram* first = m_Device->CreateGpuProgram(kGreenProgram, firstOutput);
    // Built from the same source, yet a separate program, so that one sub-program can be destroyed
    // while the other's program stays bound.
    GpuProgram* second = m_Device->CreateGpuProgram(kGreenProgram, secondOutput);
    ASSERT_TRUE(first != nullptr && first->IsSupported());
    ASSERT_TRUE(second != nullptr && second->IsSupported());
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    uint8_t* buffers[kShaderTypeCount] = {};
    programs[kShaderVertex] = first;
    m_Device->SetShadersThreadable(programs, params, buffers);
    // The GL name of the linked program, which is what the device's cache stores.
    const int inUse = int(static_cast<GLSLProgramGL*>(first)->GetGLProgram());
    ASSERT_EQ(m_Device->GetCurrentProgram(), inUse);
    // A context switch that resets bindings leaves no program bound, in the cache and in GL.
    m_Device->ResetBoundProgramsAndBuffers();
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
    EXPECT_EQ(m_Device->GetCurrentProgram(), 0);
    // Starts at -1, so that a query that wrote nothing could not pass for the expected 0.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(m_Device->GetBoundIndexBuffer(), -1);
    // Binds the same program again after the reset. The cache must have let go of it, or this call
    // would be skipped as a repeat.
    m_Device->SetShadersThreadable(programs, params, buffers);
    ASSERT_EQ(m_Device->GetCurrentProgram(), inUse);
    {
        // A sub-program whose program is not the bound one leaves the binding alone.
        ShaderLab::SubProgram other("", nullptr);
        other.SetGpuProgram(second);
        m_Device->DestroySubProgram(other.GetGpuProgram());
        EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
        EXPECT_EQ(m_Device->GetCurrentProgram(), inUse);
    }
    // Allocated on the heap so that the test decides when the program is released: after the
    // checks that look at the state between DestroySubProgram and the deletion.
    ShaderLab::SubProgram* bound = new ShaderLab::SubProgram("", nullptr);
    bound->SetGpuProgram(first);
    m_Device->DestroySubProgram(bound->GetGpuProgram());
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
    // The value is -1 and not 0. With 0 in the cache, the bind of no program below would look like
    // a repeat of the present state and could be skipped.
    EXPECT_EQ(m_Device->GetCurrentProgram(), -1);
    delete bound; // releases the program through the device
    // The next bind reaches GL again.
    programs[kShaderVertex] = nullptr;
    m_Device->SetShadersThreadable(programs, params, buffers);
    EXPECT_EQ(m_Device->GetCurrentProgram(), 0);
}

// Checks how arrays are turned into parameters: each element of a vector array gets an entry and a
// location, a sampler array gets a single entry, and an array that is too large is reported
// without failing the program.
TEST_F(GfxDeviceGLTest, UniformArraysAndSamplerArraysAreReflected)
{
    // Parameter names need the property name table for their ids.
    InitializePropertyNameTable(nullptr);
    logcapture::ScopedCapture log;
    CreateGpuProgramOutput output;
    // The shaders read the elements on purpose. A GLSL linker may drop unused uniforms and shrink
    // an array to its highest index in use, so big[119] and shadows[3] keep the full sizes of 120
    // and 4.
    GpuProgram* program = m_Device->CreateGpuProgram(
        "!!GLSL\n#version 120\nuniform vec4 lights[3];\nuniform sampler2D shadows[4];\nuniform mat4 "
        "big[120];\n"
        "uniform sampler2D plain;\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = gl_Vertex + lights[0] + lights[1] + lights[2] + "
        "big[119][0]; }\n"
        "#endif\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = texture2D(shadows[0], vec2(0.0)) + "
        "texture2D(shadows[3], vec2(0.0)) + texture2D(plain, vec2(0.0)); }\n#endif\n",
        output);
    const std::vector<std::string> logged = log.Lines();
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& params = *output.params;
    // Filled in the order of the names below, so the position in this vector equals the element
    // number.
    std::vector<int> lightLocations;
    for (const char* name : {"lights0", "lights1", "lights2"})
    {
        // The reflected name has the element number attached without brackets: lights[1] is found
        // as "lights1".
        const int id = PropertyNameToID(name);
        bool found = false;
        for (const auto& value : params.GetValueParams())
            if (value.nameId == id)
            {
                found = true;
                lightLocations.push_back(value.index);
            }
        EXPECT_TRUE(found) << name;
    }
    // Exactly three also rules out a name that is listed twice.
    ASSERT_EQ(lightLocations.size(), 3u);
    const GLhandleARB glProgram = static_cast<GLSLProgramGL*>(program)->GetGLProgram();
    // GL itself is asked for the bracketed name, so the recorded location is compared with the
    // real one and not merely with its neighbours.
    EXPECT_EQ(lightLocations[1], glGetUniformLocationARB(glProgram, "lights[1]"));
    EXPECT_EQ(lightLocations[2], glGetUniformLocationARB(glProgram, "lights[2]"));
    // The sampler array is one texture parameter on the first unit, the next sampler the next.
    ASSERT_EQ(params.GetTextureParams().size(), 2u);
    // A sampler that is missing keeps -1 and then fails the checks for a unit of at least 0.
    int shadowUnit = -1, plainUnit = -1;
    for (const auto& texture : params.GetTextureParams())
    {
        // The whole sampler array is listed under the name of its first element.
        if (texture.nameId == PropertyNameToID("shadows0"))
            shadowUnit = texture.bindIndex;
        if (texture.nameId == PropertyNameToID("plain"))
            plainUnit = texture.bindIndex;
    }
    EXPECT_GE(shadowUnit, 0);
    EXPECT_GE(plainUnit, 0);
    EXPECT_NE(shadowUnit, plainUnit);
    // 120 elements exceed the limit of 99 named in the message. The program was nevertheless
    // asserted to be supported above, so this error is a report and not a failure.
    bool arrayError = false;
    for (const std::string& line : logged)
        arrayError |= line.find("GLSL: array sizes larger than 99 not supported") != std::string::npos;
    EXPECT_TRUE(arrayError);
    m_Device->DestroyGpuProgram(program);
    CleanupPropertyNameTable(nullptr);
}

// Reads back while the frame lives in an offscreen framebuffer. Such a read needs the framebuffer
// blit: without it the capture must fail and leave the pixels alone, and with it the offscreen
// framebuffer must still be bound afterwards.
TEST_F(GfxDeviceGLTest, AnOffscreenBackBufferIsReadThroughABlit)
{
    // The frame goes into an offscreen framebuffer, as the player window does for a game
    // image smaller than the window.
    GLuint colour = 0;
    GLFramebufferRecord offscreen;
    glGenRenderbuffersEXT(1, &colour);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 16, 16);
    glGenFramebuffersEXT(1, &offscreen.framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, offscreen.framebuffer);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colour);
    // From here on the device treats this framebuffer as the back buffer. The pointer refers to a
    // local record, so it has to be cleared before the test ends.
    gCurrentOffscreenFramebuffer = &offscreen;
    m_Device->SetViewport(RectInt(0, 0, 16, 16));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);

    uint8_t pixels[2 * 2 * 4] = {};
    const bool blitSupported = GetGraphicsCapsGL().hasFramebufferBlit;
    // The capability record can be written, so the missing extension is simulated on a driver that
    // has it. The saved value goes back in before the second half.
    GetGraphicsCapsGL().hasFramebufferBlit = false;
    logcapture::ScopedCapture log;
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 2, 2, pixels));
    const std::vector<std::string> logged = log.Lines();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("Cannot read from image without framebuffer blit extension!"),
              std::string::npos);
    // The frame was cleared to blue, so a 0 in the blue byte shows that the buffer still has its
    // initial content.
    EXPECT_EQ(pixels[2], 0); // nothing was read

    GetGraphicsCapsGL().hasFramebufferBlit = blitSupported;
    if (blitSupported)
    {
        ASSERT_TRUE(m_Device->CaptureScreenshot(4, 4, 2, 2, pixels));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pixels[i * 4 + 2], 255) << i;
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
        EXPECT_EQ(GLuint(bound), offscreen.framebuffer); // the back buffer stays bound
        // Into an image of another format, at an offset.
        uint8_t rgb[4 * 4 * 3] = {};
        // A row takes 12 bytes: four pixels of three bytes each.
        ImageReference image(4, 4, 12, 3, rgb);
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 2, 2, 1, 1));
        // The 2 x 2 rectangle is placed at (1, 1), so its first pixel has its blue byte at (1 * 4
        // + 1) * 3 + 2 = 17. Pixel (0, 0) lies outside the rectangle and stays 0.
        EXPECT_EQ(rgb[(1 * 4 + 1) * 3 + 2], 255);
        EXPECT_EQ(rgb[2], 0);
        // Placed at (3, 3), two pixels would reach column and row 5 of an image that has 4, so the
        // read is refused as a whole.
        EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 2, 2, 3, 3)); // outside the image
    }
    // The pointer is cleared and the window's framebuffer bound first, so the objects deleted next
    // are no longer in use.
    gCurrentOffscreenFramebuffer = nullptr;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &offscreen.framebuffer);
    glDeleteRenderbuffersEXT(1, &colour);
}

// Renders into a float surface and expects the clear colour back bit for bit, in the channel order
// of the target image and only inside the requested rectangle.
TEST_F(GfxDeviceGLTest, AFloatImageIsReadBackAsFloats)
{
    // The index 11 is the same format number that is passed to CreateRenderColorSurface below, so
    // the skip concerns exactly the format under test.
    if (!GetGraphicsCaps().supportsRenderTextureFormat[11])
        GTEST_SKIP() << "the driver has no float render textures";
    // The map is set up before the first texture id is requested from the device.
    TextureIdMap::Initialize();
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle target = m_Device->CreateRenderColorSurface(texture, 4, 4, 1, 1, kTexDim2D, 11, 0);
    ASSERT_TRUE(target.IsValid());
    RenderSurfaceSetup setup;
    setup.color[0] = target.object;
    m_Device->SetRenderTargets(setup);
    m_Device->SetViewport(RectInt(0, 0, 4, 4));
    // These values expose a detour through bytes: 0.123 * 255 is about 31.4 and would be rounded,
    // and 2.0 would be clamped to 1.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.123f, 0.5f, 2.0f, 0.75f), 1.0f, 0);
    // A 4 x 4 image of A, R, G, B floats; the 2 x 2 rectangle lands at (1, 1).
    std::vector<float> argb(4 * 4 * 4, -1.0f);
    // A row takes 4 * 16 = 64 bytes, as each pixel is four floats. The stride is given in bytes
    // although the storage is a vector of floats.
    ImageReference image(4, 4, 4 * 16, 6, reinterpret_cast<uint8_t*>(argb.data()));
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 2, 2, 1, 1));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const float* pixel = &argb[size_t(y * 4 + x) * 4];
            // A rectangle of 2 x 2 placed at (1, 1) covers columns and rows 1 and 2.
            const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            // Alpha comes first in this layout. Pixels outside keep -1, a value that the clear
            // colour does not contain, so a stray write would show.
            EXPECT_EQ(pixel[0], inside ? 0.75f : -1.0f);
            EXPECT_EQ(pixel[1], inside ? 0.123f : -1.0f);
            EXPECT_EQ(pixel[2], inside ? 0.5f : -1.0f);
            EXPECT_EQ(pixel[3], inside ? 2.0f : -1.0f);
        }
    m_Device->DestroyRenderSurface(target);
}

// Clears a surface with four samples per pixel to yellow, resolves it into a surface with one
// sample and reads the colour from there.
TEST_F(GfxDeviceGLTest, AMultisampledRenderResolvesIntoATexture)
{
    // Both conditions are needed: the first for creating the surface with four samples, the second
    // for resolving it by a blit.
    if (GetGraphicsCapsGL().maxSamples < 4 || !GetGraphicsCapsGL().hasFramebufferBlit)
        GTEST_SKIP() << "the driver has no 4x multisampled framebuffers";
    TextureIdMap::Initialize();
    // Created with texture id 0, while the surface that receives the result gets a real id below.
    RenderSurfaceHandle multisampled = m_Device->CreateRenderColorSurface(0, 8, 8, 4, 1, kTexDim2D, 0, 0);
    ASSERT_TRUE(multisampled.IsValid());
    EXPECT_EQ(multisampled.object->samples, 4);
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle resolved = m_Device->CreateRenderColorSurface(texture, 8, 8, 1, 1, kTexDim2D, 0, 0);
    ASSERT_TRUE(resolved.IsValid());

    RenderSurfaceSetup setup;
    setup.color[0] = multisampled.object;
    m_Device->SetRenderTargets(setup);
    m_Device->SetViewport(RectInt(0, 0, 8, 8));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->ResolveColorSurface(multisampled, resolved);

    // The resolved texture, read through a framebuffer of its own.
    setup.color[0] = resolved.object;
    m_Device->SetRenderTargets(setup);
    uint8_t pixels[4 * 4] = {};
    ASSERT_TRUE(m_Device->CaptureScreenshot(2, 2, 2, 2, pixels));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(pixels[i * 4 + 0], 255) << i;
        EXPECT_EQ(pixels[i * 4 + 1], 255) << i;
        EXPECT_EQ(pixels[i * 4 + 2], 0) << i;
    }
    // This surface is the current render target when it is destroyed, which is the case the
    // framebuffer query at the end looks at.
    m_Device->DestroyRenderSurface(resolved);
    m_Device->DestroyRenderSurface(multisampled);
    // Destroying the active surfaces went back to the window's framebuffer.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
}

// The program is bound once and the world matrix changes afterwards, so a new matrix has to reach
// a program that is already bound, before the next draw.
TEST_F(GfxDeviceGLTest, TheWorldMatrixReachesTheBoundProgram)
{
    CreateGpuProgramOutput output;
    GpuProgram* program = m_Device->CreateGpuProgram(
        "!!GLSL\nuniform mat4 _Object2World;\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = _Object2World * gl_Vertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n#endif\n",
        output);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    uint8_t* buffers[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    params[kShaderVertex] = output.params;
    m_Device->SetShadersThreadable(programs, params, buffers);

    const float positions[9] = {-1.0f, -1.0f, 0.0f, 3.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};
    static uint8_t layoutBytes[32] = {0, 0, 0, 3};
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    m_Device->UpdateVertexBuffer(vertices, GfxBufferMode(4), kGfxBufferModeStatic, sizeof(positions),
                                 positions, 0);
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 12;
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Device->SetViewport(RectInt(0, 0, 8, 8));
    // With 10 the triangle covers x from 9 to 13, outside the clip range of -1 to 1, and the pixel
    // stays black. The pass with 0 then proves that the draw itself works and that the earlier
    // matrix has been replaced.
    for (float shift : {10.0f, 0.0f})
    {
        SCOPED_TRACE(shift);
        Matrix4x4f world;
        world.SetIdentity();
        // Row 0, column 3 is the translation along x.
        world.Get(0, 3) = shift; // far to the right: nothing on screen
        m_Device->SetWorldMatrix(world);
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_Device->DrawBuffers(
            nullptr, &stream, 1, &range, 1,
            m_Device->GetVertexDeclaration(*reinterpret_cast<VertexChannelsLayout*>(layoutBytes)),
            *output.channelAssigns);
        uint8_t pixels[4] = {};
        ASSERT_TRUE(m_Device->CaptureScreenshot(4, 4, 1, 1, pixels));
        // The clear leaves green at 0 and the program writes 255, so this one channel tells
        // whether the triangle covered the pixel.
        EXPECT_EQ(pixels[1], shift == 0.0f ? 255 : 0);
    }
    programs[kShaderVertex] = nullptr;
    m_Device->SetShadersThreadable(programs, params, buffers);
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DestroyGpuProgram(program);
}

// Applies a series of property lists to one bound program. Entries that do not fit, by kind, by
// size or by name, must be skipped and leave the uniform as it was, so each expected pixel depends
// on the cases before it.
TEST_F(GfxDeviceGLTest, APropertyListWritesValuesOfTheirKindIntoTheBoundProgram)
{
    InitializePropertyNameTable(nullptr);
    CreateGpuProgramOutput output;
    GpuProgram* program = m_Device->CreateGpuProgram(
        "!!GLSL\nuniform vec4 _Tint;\nuniform mat4 _Shift;\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = _Shift * gl_Vertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = _Tint; }\n#endif\n",
        output);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    output.params->EnsureReady();
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    uint8_t* buffers[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    params[kShaderVertex] = output.params;
    m_Device->SetShadersThreadable(programs, params, buffers);

    // The value buffer: the tint, the identity, a matrix that moves everything off screen.
    struct Values
    {
        // Occupies bytes 0 to 15 of the value buffer.
        float tint[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        // Occupies bytes 16 to 79, which is where the offset 16 in the cases comes from.
        float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Starts at byte 80. The matrix is stored by columns, so the 10 at index 12 is the
        // translation along x and moves the triangle to x from 9 to 13.
        float away[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    } values;
    const int tint = PropertyNameToID("_Tint");
    const int shift = PropertyNameToID("_Shift");
    auto entry = [](int name, uint8_t kind, size_t offset)
    {
        ShaderPropertyListEntry e;
        e.nameId = name;
        e.kind = kind;
        // Counted in bytes from the start of the value buffer, not in floats.
        e.valueOffset = uint32_t(offset);
        return e;
    };
    const float positions[9] = {-1.0f, -1.0f, 0.0f, 3.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};
    static uint8_t layoutBytes[32] = {0, 0, 0, 3};
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    m_Device->UpdateVertexBuffer(vertices, GfxBufferMode(4), kGfxBufferModeStatic, sizeof(positions),
                                 positions, 0);
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 12;
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Device->SetViewport(RectInt(0, 0, 8, 8));
    // One list to apply and the result to expect. The order of the cases matters, because uniforms
    // keep their values from one to the next.
    struct Case
    {
        const char* what;
        std::vector<ShaderPropertyListEntry> entries;
        // The size the list claims for its values. It can be smaller than the real buffer, which
        // is how the case with a matrix past the end is made.
        size_t valueSize;
        int green; // the centre pixel's green channel
    };
    // The tint is set by the first case alone and lasts through the rest. The second case moves
    // the triangle away, and the next two must not bring it back: one has the wrong kind, the
    // other needs bytes 16 to 79 of a buffer said to have 70. After the identity returns, the
    // unknown name must not move the triangle again, so green stays 255.
    const Case cases[] = {
        {"tint and identity", {entry(tint, kShaderPropertyVector, 0), entry(shift, kShaderPropertyMatrix, 16)},
         sizeof(values), 255},
        {"the moving matrix", {entry(shift, kShaderPropertyMatrix, 80)}, sizeof(values), 0},
        // A vector given for the matrix uniform is not its kind: the matrix stays.
        {"a vector for the matrix", {entry(shift, kShaderPropertyVector, 0)}, sizeof(values), 0},
        {"a matrix past the buffer's end", {entry(shift, kShaderPropertyMatrix, 16)}, 70, 0},
        {"the identity again", {entry(shift, kShaderPropertyMatrix, 16)}, sizeof(values), 255},
        {"an unknown name", {entry(PropertyNameToID("_NotThere"), kShaderPropertyMatrix, 80)}, sizeof(values), 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShaderPropertyList list;
        // The list only points at the entries and the values. Both outlive the call that applies
        // it.
        list.entries = c.entries.data();
        list.count = int(c.entries.size());
        list.values = reinterpret_cast<const uint8_t*>(&values);
        list.valueSize = c.valueSize;
        m_Device->ApplyShaderPropertyList(list);
        // Clears after the list is applied and before the draw, so a skipped entry is judged by
        // this draw and not by the pixels of the case before.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_Device->DrawBuffers(
            nullptr, &stream, 1, &range, 1,
            m_Device->GetVertexDeclaration(*reinterpret_cast<VertexChannelsLayout*>(layoutBytes)),
            *output.channelAssigns);
        uint8_t pixels[4] = {};
        ASSERT_TRUE(m_Device->CaptureScreenshot(4, 4, 1, 1, pixels));
        EXPECT_EQ(pixels[1], c.green);
    }
    programs[kShaderVertex] = nullptr;
    m_Device->SetShadersThreadable(programs, params, buffers);
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DestroyGpuProgram(program);
    CleanupPropertyNameTable(nullptr);
}

// A renderer's property block over the pass just bound, drawn: the block's texture is sampled
// through the program's sampler of that name, and its float, the block's last value, scales it.
TEST_F(GfxDeviceGLTest, APropertyBlocksTextureAndFloatReachTheDraw)
{
    InitializePropertyNameTable(nullptr);
    TextureIdMap::Initialize();
    CreateGpuProgramOutput output;
    GpuProgram* program = m_Device->CreateGpuProgram(
        "!!GLSL\nuniform sampler2D _MainTex;\nuniform float _Scale;\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = gl_Vertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = texture2D(_MainTex, vec2(0.5)) * _Scale; }\n#endif\n",
        output);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    output.params->EnsureReady();
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    uint8_t* buffers[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    params[kShaderVertex] = output.params;
    m_Device->SetShadersThreadable(programs, params, buffers);

    // A yellow texel for the block, a cyan one that the pass bound to the sampler's unit.
    auto texelTexture = [this](uint8_t r, uint8_t g, uint8_t b)
    {
        // Makes a texture of a single texel with full alpha, so every coordinate samples the same
        // colour. The caller has to delete it.
        const TextureID id = GfxDevice::CreateTextureID();
        const uint8_t texel[4] = {r, g, b, 255};
        m_Device->UploadTexture2D(id, kTexDim2D, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
        m_Device->SetTextureParams(id, kTexDim2D, 0, 1, 0, 0.0f, false, 0);
        return id;
    };
    const TextureID texture = texelTexture(255, 255, 0);
    // Shares green with the block's texture but differs in red and blue, so the pixel tells which
    // of the two was sampled.
    const TextureID passTexture = texelTexture(0, 255, 255);
    const GfxTextureParam pass{0, -1, passTexture};
    // Bound before the block is applied: the block's texture has to replace one that is already in
    // place, as it would after a pass with a texture of its own.
    m_Device->SetTextures(kShaderFragment, 1, &pass);

    const float positions[9] = {-1.0f, -1.0f, 0.0f, 3.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};
    static uint8_t layoutBytes[32] = {0, 0, 0, 3};
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    m_Device->UpdateVertexBuffer(vertices, GfxBufferMode(4), kGfxBufferModeStatic, sizeof(positions),
                                 positions, 0);
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 12;
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Device->SetViewport(RectInt(0, 0, 8, 8));

    MaterialPropertyBlock block;
    block.AddPropertyTexture(ShaderLab::FastPropertyName("_MainTex"), kTexDim2D, texture);
    // Added last, so the block ends with a single float. A value lost at the end of the block
    // would show as a wrong scale.
    block.AddPropertyFloat(ShaderLab::FastPropertyName("_Scale"), 1.0f);
    // The program is bound by now; the block is applied on top of it and no further bind follows
    // before the draw.
    m_Device->SetMaterialProperties(block);
    // Blue separates the possible results: (0, 0, 255) means nothing was drawn, (0, 255, 255) the
    // pass's texture, (0, 0, 0) a scale of zero, and only (255, 255, 0) the block's texture at
    // full scale.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    m_Device->DrawBuffers(
        nullptr, &stream, 1, &range, 1,
        m_Device->GetVertexDeclaration(*reinterpret_cast<VertexChannelsLayout*>(layoutBytes)),
        *output.channelAssigns);
    uint8_t pixels[4] = {};
    ASSERT_TRUE(m_Device->CaptureScreenshot(4, 4, 1, 1, pixels));
    // The three channels are compared as one vector, so a failure prints the whole colour. They
    // are widened to int to be printed as numbers and not as characters.
    EXPECT_EQ((std::vector<int>{pixels[0], pixels[1], pixels[2]}), (std::vector<int>{255, 255, 0}))
        << "the block's texture at the block's scale";

    // The program is unbound before the buffer, the textures and the program are released.
    programs[kShaderVertex] = nullptr;
    m_Device->SetShadersThreadable(programs, params, buffers);
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DeleteTexture(texture);
    m_Device->DeleteTexture(passTexture);
    m_Device->DestroyGpuProgram(program);
    CleanupPropertyNameTable(nullptr);
}

// Provokes a real driver error and expects it on the console in the form that the callback test
// checks with made-up messages.
TEST_F(GfxDeviceGLTest, DriverMessagesReachTheLogWhenDebugOutputExists)
{
    if (!HasGLExtension("GL_ARB_debug_output"))
        GTEST_SKIP() << "the driver has no debug output";
    ::testing::internal::CaptureStdout();
    glEnable(0x1234); // an invalid enum: the driver reports an API error
    // GL may hold more than one error flag, and each call returns and clears one, so the loop runs
    // until none is left and the provoked error does not linger in the context.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    gDeviceOutput = ::testing::internal::GetCapturedStdout();
    // The message number and text are the driver's own, so the check stops after the severity.
    EXPECT_TRUE(DeviceOutputHasLine("GLDebug: OpenGL: error(high) "));
}

// Resets the bindings while no frame is open and follows the frame flag through BeginFrame and
// EndFrame.
TEST_F(GfxDeviceGLTest, BufferBindingsAreForgottenOnlyOutsideAFrame)
{
    m_Device->ResetBufferBindingsOutsideFrame();
    // As with the index buffer, -1 stands for a binding that the cache does not know.
    EXPECT_EQ(m_Device->GetBoundVertexBuffer(), -1);
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInsideFrame());
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
    // Presenting and finishing on the master context are harmless.
    m_Device->PresentBackBuffer();
    m_Device->FinishRendering();
}

// Opens a window on a second display, renders into it, presents and destroys the device, checking
// at each step which context is current and which windows exist.
TEST_F(GfxDeviceGLTest, ExtraDisplaysGetWindowsWithContextsOfTheirOwn)
{
    DisplayDevice primary;
    primary.nativeWidth = primary.renderingWidth = 1920;
    primary.nativeHeight = primary.renderingHeight = 1080;
    primary.available = primary.active = primary.firstEnumerated = true;
    DisplayDevice second;
    second.deviceIndex = 1;
    second.nativeWidth = 1280;
    second.nativeHeight = 1024;
    // Much smaller than the native size, so the checks further down can tell that the window takes
    // its size from the rendering size.
    second.renderingWidth = 32;
    second.renderingHeight = 20;
    // Places this display directly to the right of the primary one, which is 1920 wide. The window
    // is expected to start there.
    second.monitorX = 1920;
    second.available = true;
    // A copy of the second display that differs only in its index and in being unavailable, so a
    // refusal to open it can have no other reason.
    DisplayDevice unplugged = second;
    unplugged.deviceIndex = 2;
    unplugged.available = false;
    SetDisplaysForTests({primary, second, unplugged}, 0);
    // The player registers its window class before any device exists.
    win32::WindowClass windowClass;
    windowClass.windowProcedure = win32::DefWindowProc;
    windowClass.className = u"ZelvaWndClass";
    windowClass.style = win32::CS_OWNDC;
    ASSERT_NE(win32::RegisterClass(windowClass), 0);

    // Neither the primary display, an unavailable one nor one outside the list opens.
    for (int index : {-1, 0, 2, 3})
        EXPECT_FALSE(m_Device->OpenExtraDisplay(index)) << index;
    EXPECT_FALSE(m_Device->SetRenderTargetDisplay(1)) << "not open yet";
    const size_t contextsBefore = GetGLContexts().size();
    // Remembered before the window is opened, as the context that must be current again after
    // opening and after presenting.
    GraphicsContextHandle main = GetCurrentGraphicsContext();
    ASSERT_TRUE(m_Device->OpenExtraDisplay(1));
    EXPECT_FALSE(m_Device->OpenExtraDisplay(1)) << "one window per display";
    ASSERT_EQ(GetGLContexts().size(), contextsBefore + 1);
    // The device writes the window into this record. The record is read again after the rendering
    // to get the handle.
    const DisplayDevice* record = GetDisplayDevice(1);
    ASSERT_NE(record->window, nullptr);
    EXPECT_EQ(win32::GetWindowText(record->window), u"Zelva Secondary Display");
    win32::Rect rect{};
    ASSERT_TRUE(win32::GetWindowRect(record->window, &rect));
    EXPECT_EQ(rect.left, 1920);
    EXPECT_EQ(rect.right - rect.left, 32);
    EXPECT_EQ(rect.bottom - rect.top, 20);
    // Opening it leaves the context in use current.
    EXPECT_EQ(win32::wglGetCurrentContext(), main->glContext);
    // OpenExtraDisplay reports only whether it worked, so the new context is found by its window.
    GraphicsContextHandle display = nullptr;
    for (GraphicsContextHandle context : GetGLContexts())
        if (context->window == record->window)
            display = context;
    ASSERT_NE(display, nullptr);

    // Rendering into the display: its context, a viewport of its whole window, and a clear
    // that lands there and not in the main window.
    ASSERT_TRUE(m_Device->SetRenderTargetDisplay(1));
    EXPECT_EQ(win32::wglGetCurrentContext(), display->glContext);
    EXPECT_EQ(m_Device->GetViewport().width, 32);
    EXPECT_EQ(m_Device->GetViewport().height, 20);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    uint8_t pixel[4] = {};
    // Reads while the display's context is current, so the green comes from the display's window
    // and not from the main one.
    ASSERT_TRUE(m_Device->CaptureScreenshot(1, 1, 1, 1, pixel));
    EXPECT_EQ(pixel[1], 255);
    // Presenting shows every window and returns to the main context.
    m_Device->PresentBackBuffer();
    EXPECT_EQ(win32::wglGetCurrentContext(), main->glContext);

    // The device takes its display windows with it.
    const win32::HWND window = record->window;
    // The same order as in TearDown: the previous device becomes current, then this one is
    // destroyed. TearDown then finds no device left.
    SetGfxDevice(m_PreviousDevice);
    m_Device.reset();
    EXPECT_FALSE(win32::IsWindow(window));
    EXPECT_EQ(GetDisplayDevice(1)->window, nullptr);
    EXPECT_TRUE(GetGLContexts().empty());
    // Done after the device has closed its windows, since Windows does not unregister a class that
    // still has windows.
    win32::UnregisterClass(u"ZelvaWndClass", nullptr);
    // Removes the three made-up displays, so later tests do not find them in the list.
    ResetDisplayListForTests();
}

// Destroys the device inside the test, because TearDown would do so too late for the master
// context and the context list to be examined.
TEST_F(GfxDeviceGLTest, DestructionReleasesTheMasterContext)
{
    ASSERT_NE(GetMasterGraphicsContext(), nullptr);
    SetGfxDevice(m_PreviousDevice);
    m_Device.reset();
    EXPECT_EQ(GetMasterGraphicsContext(), nullptr);
    EXPECT_TRUE(GetGLContexts().empty());
}
} // namespace gfxdevicegltests
