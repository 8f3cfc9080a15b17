// The core/ES draw path on the offscreen driver: a frame really drawn and read back (also
// written as a PNG into the build folder), and what each draw sends to GL, seen through taps
// on the entry table: shadowed bindings, built-in matrices of what changed, constant
// buffers, vertex attributes, statistics and the built-in blit.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLES/GLESBlitProgram.h"
#include "Runtime/GfxDevice/GLES/GLESDrawState.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESVertexInput.h"
#include "Runtime/GfxDevice/GLES/GLSLProgramGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESCallTap.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Runs before main, so the driver is set before a test creates a device. A value already in the
// environment is kept, because the overwrite argument is 0.
const bool kOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// The position passes straight through, so a mesh used with this program gives its vertices in
// clip space and no matrix is needed.
const char kVertexText[] = "#version 100\n"
                           "attribute vec4 pos;\n"
                           "void main() { gl_Position = pos; }\n";
const char kFragmentText[] = "#version 100\n"
                             "precision mediump float;\n"
                             "void main() { gl_FragColor = vec4(1.0, 0.8, 0.0, 1.0); }\n";

// One mesh channel per layout slot; only position (slot 0) unless set otherwise.
struct Layout
{
    // This array must stay the only member: Declaration reinterprets a Layout as the device's own
    // channel layout. An entry gives the stream, the byte offset, the format and the number of
    // components, so {0, 12, kGLESChannelFormatColor, 4} is a colour of 4 components at byte 12 of
    // stream 0.
    GLESChannelInfo channels[kGLESLayoutChannelCount] = {};
};

// A mesh ready to draw with DrawBuffers: its stream, indices, layout and one range.
struct DrawableMesh
{
    // The buffers are owned by the fixture, which deletes them in TearDown; a mesh only points to
    // them and can be copied freely.
    VertexStreamSource stream;
    IndexBuffer* indices = nullptr;
    Layout layout;
    DrawBuffersRange range;
};

// Every test gets its own device. The helpers make programs and buffers and note them in the
// fixture's lists, so a test that stops at a failed assertion still has them freed. Tests of GL
// traffic call StartTaps once their setup is done and clear the log before each step they measure.
class GLESDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // The context setup and the error details are global and are reset on both sides of a
        // test. The skip message prints the details, so they must not hold an earlier test's
        // error.
        ResetGLContextSetupForTests();
        ClearErrorDetails();
        TextureIdMap::Initialize();
        ::testing::internal::CaptureStdout();
        // The result is null when no context can be made, and SKIP_WITHOUT_DEVICE checks for that.
        m_Device.reset(static_cast<GfxDeviceGLES*>(
            CreateGfxDeviceGLES(kGfxLevelCore45, DisplaySettingsFromCommandLine())));
        ::testing::internal::GetCapturedStdout();
        // A fresh log also turns forwarding back on. Some tests switch it off and leave it so, and
        // without this the next test's calls would not reach GL.
        g_GLCallLog = GLCallLog();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // Everything below goes through the device, so it runs before the device is released.
            // The taps come off first, and the deletions go straight to GL.
            TapGLESDrawEntries(m_Device->GetApi().Entries(), false);
            for (VertexBuffer* buffer : m_VertexBuffers)
                m_Device->DeleteVertexBuffer(buffer);
            for (IndexBuffer* buffer : m_IndexBuffers)
                m_Device->DeleteIndexBuffer(buffer);
            for (int program : m_Programs)
                m_Device->GetApi().DeleteProgram(program);
        }
        m_Device.reset();
        SetupArgv(0, nullptr);
        ResetGLContextSetupForTests();
        ClearErrorDetails();
    }

    // Uses the device without a check, so it is called only after SKIP_WITHOUT_DEVICE.
    GLESApi& Api() { return m_Device->GetApi(); }

    // A linked program of the texts with "pos" at location 0, made current for draws.
    uint32_t UseProgram(const char* vertex = kVertexText, const char* fragment = kFragmentText)
    {
        GLESApi& api = Api();
        // The first argument selects the stage, here 0 for vertex and 4 for fragment.
        // CreateProgram below takes the five stages in the same order, with 0 for the three that
        // are absent.
        int vs = int(api.CreateShader(0, vertex));
        int fs = int(api.CreateShader(4, fragment));
        for (int shader : {vs, fs})
        {
            GLint compiled = 0;
            api.Entries().As<PFNGLGETSHADERIVPROC>(kGLEntry_glGetShaderiv)(GLuint(shader), GL_COMPILE_STATUS,
                                                                           &compiled);
            char log[2048] = {};
            api.Entries().As<PFNGLGETSHADERINFOLOGPROC>(kGLEntry_glGetShaderInfoLog)(
                GLuint(shader), sizeof(log), nullptr, log);
            // An EXPECT is used because an ASSERT returns without a value, which a function
            // returning a program name cannot do. The compile log, the language version and the GL
            // error are printed with a failure.
            EXPECT_EQ(compiled, GL_TRUE)
                << shader << " " << log << " "
                << (const char*)api.Entries().As<PFNGLGETSTRINGPROC>(kGLEntry_glGetString)(
                       GL_SHADING_LANGUAGE_VERSION)
                << " err " << api.Entries().As<PFNGLGETERRORPROC>(kGLEntry_glGetError)();
        }
        const uint32_t program = api.CreateProgram(uint32_t(vs), 0, 0, 0, uint32_t(fs));
        // A location bound by name takes effect at the next link, so this must come before
        // LinkProgram. Location 0 is what the meshes here bind their position to.
        api.Entries().As<PFNGLBINDATTRIBLOCATIONPROC>(kGLEntry_glBindAttribLocation)(program, 0, "pos");
        api.LinkProgram(program);
        // The program is linked and the shaders stay attached to it, so GL keeps them as long as
        // it needs them; only the names are given up.
        api.DeleteShader(vs);
        api.DeleteShader(fs);
        GLint linked = 0;
        api.Entries().As<PFNGLGETPROGRAMIVPROC>(kGLEntry_glGetProgramiv)(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE)
        {
            char log[2048] = {};
            api.Entries().As<PFNGLGETPROGRAMINFOLOGPROC>(kGLEntry_glGetProgramInfoLog)(program, sizeof(log),
                                                                                       nullptr, log);
            ADD_FAILURE() << "link: " << log;
        }
        // Noted even when the link failed, so that TearDown deletes it in that case too.
        m_Programs.push_back(int(program));
        // Made current through the device and not by a raw GL call, so the device knows which
        // program its next draw uses.
        m_Device->UseProgramForDraw(program, false, 0);
        return program;
    }
    VertexBuffer* MakeVertices(const void* data, int size)
    {
        VertexBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, size, data, 0);
        m_VertexBuffers.push_back(buffer);
        return buffer;
    }
    IndexBuffer* MakeIndices(const uint16_t* data, int count)
    {
        IndexBuffer* buffer = m_Device->CreateIndexBuffer();
        // The size is in bytes, and an index has 2.
        m_Device->UpdateIndexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, count * 2, data, 0);
        m_IndexBuffers.push_back(buffer);
        return buffer;
    }
    VertexDeclaration* Declaration(const Layout& layout)
    {
        // The cast relies on Layout being nothing but the channel array.
        return m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(&layout));
    }
    // The triangle of kTriangle, positions only (defined after it).
    DrawableMesh MakeTriangle();
    void StartTaps()
    {
        // The taps go in after a test's setup, and clearing the log makes it begin with the first
        // call the test wants to see.
        TapGLESDrawEntries(Api().Entries(), true);
        g_GLCallLog.Clear();
    }

    // Null when no context could be made.
    std::unique_ptr<GfxDeviceGLES> m_Device;
    std::vector<VertexBuffer*> m_VertexBuffers;
    std::vector<IndexBuffer*> m_IndexBuffers;
    std::vector<int> m_Programs;
};

// A macro, so that GTEST_SKIP returns from the test itself. The caller's semicolon completes the
// statement.
#define SKIP_WITHOUT_DEVICE()                                                                                \
    if (m_Device == nullptr)                                                                                 \
    GTEST_SKIP() << "no OpenGL context here: " << GetErrorDetails()

// Rows read back bottom-up are written top-down, as a person looks at the frame.
bool WritePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& bottomUp)
{
    std::vector<uint8_t> topDown(bottomUp.size());
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(&topDown[size_t(y) * row], &bottomUp[size_t(height - 1 - y) * row], row);
    // The version must be set before libpng is given the structure. In the write call, a row
    // stride of 0 means tightly packed rows, and there is no colour map for RGBA.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, topDown.data(), 0, nullptr) != 0;
    // Runs whether or not the write succeeded, so a failed write leaves nothing allocated.
    png_image_free(&image);
    return written;
}

// The pass the frame is drawn with: the position through the built-in model-view-projection
// matrix, one colour.
const char kTrianglePass[] =
    "#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nout vec4 colour;\n"
    "void main() { colour = vec4(1.0, 0.8, 0.0, 1.0); }\n#endif\n";
// Twice the size it is drawn at: the projection halves it.
const float kTriangle[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
// 16-bit indices, which the log shows as type 5123, GL_UNSIGNED_SHORT.
const uint16_t kTriangleIndices[] = {0, 1, 2};

// Three positions of three floats give a stride of 12 bytes. The topology of the range keeps its
// default.
DrawableMesh GLESDrawTest::MakeTriangle()
{
    DrawableMesh mesh;
    mesh.stream.buffer = MakeVertices(kTriangle, sizeof(kTriangle));
    mesh.stream.stride = 12;
    mesh.indices = MakeIndices(kTriangleIndices, 3);
    mesh.layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    mesh.range.indexCount = 3;
    mesh.range.vertexCount = 3;
    return mesh;
}

TEST_F(GLESDrawTest, ATriangleDrawnThroughDrawBuffersReadsBackWithItsColourAndTheClearColourAround)
{
    SKIP_WITHOUT_DEVICE();
    // The master context's offscreen surface is 32 x 32.
    const int kSize = 32;
    m_Device->BeginFrame();
    // The viewport covers the whole surface, so clip space -1 to 1 maps to pixels 0 to 32.
    m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);

    GfxDepthState noDepth;
    // The depth test and culling are both switched off, so neither the triangle's depth nor its
    // winding can hide it.
    noDepth.depthFunc = 0;
    m_Device->SetDepthState(m_Device->CreateDepthState(noDepth));
    GfxRasterState noCull;
    noCull.cullMode = 0;
    m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
    Matrix4x4f identity, halve;
    identity.SetIdentity();
    halve.SetIdentity();
    // Only x and y are halved. The corner (-1, -1) lands at -0.5, which is pixel 8, and the apex
    // (0, 1) lands at pixel (16, 24), so the triangle spans 8 to 24 both ways.
    halve.Get(0, 0) = 0.5f;
    halve.Get(1, 1) = 0.5f;
    // The view is set before the world because setting the view resets the world matrix.
    m_Device->SetViewMatrix(identity);
    m_Device->SetWorldMatrix(identity);
    m_Device->SetProjectionMatrix(halve);

    // The device's own program creation and pass binding.
    CreateGpuProgramOutput output;
    // Creating the program also fills output with its parameters and its channel assignments. The
    // draw below needs both, so they are checked first.
    GlslGpuProgramGLES program(*m_Device, kTrianglePass, output, "Triangle");
    ASSERT_TRUE(program.IsSupported());
    ASSERT_NE(output.params, nullptr);
    ASSERT_NE(output.channelAssigns, nullptr);
    // The parameters are made ready before their size is asked for. PrepareValues then writes the
    // values of the built-in parameters into the block that is handed over with the program.
    GpuProgramParameters& params = output.params->EnsureReady();
    std::vector<uint8_t> values(size_t(params.GetValuesSize()) + 16);
    params.PrepareValues(m_Device->GetBuiltinParamValues(), values.data());
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* stageParams[kShaderTypeCount] = {};
    uint8_t* buffers[kShaderTypeCount] = {};
    // Only the vertex slot is filled: the combined text holds both stages, and the program in this
    // slot draws them.
    programs[kShaderVertex] = &program;
    stageParams[kShaderVertex] = &params;
    buffers[kShaderVertex] = values.data();
    m_Device->SetShadersThreadable(programs, stageParams, buffers);

    DrawableMesh triangle = MakeTriangle();
    // The channel assignments come from the program itself, so this also checks that its
    // in_POSITION0 is matched to the mesh's position channel.
    m_Device->DrawBuffers(triangle.indices, &triangle.stream, 1, &triangle.range, 1,
                          Declaration(triangle.layout), *output.channelAssigns);

    std::vector<uint8_t> frame(size_t(kSize) * kSize * 4);
    // The frame is read before EndFrame, while its content is still the one just drawn.
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, frame.data()));
    // The picture is written before the pixels are checked, so a failing check leaves something to
    // look at.
    const std::string png = std::string(ZELVA_BINARY_DIR) + "/GLESTriangleFrame.png";
    EXPECT_TRUE(WritePNG(png, kSize, kSize, frame)) << png;
    m_Device->EndFrame();

    // Rows count from the bottom, four bytes per pixel: pixel (16, 14) starts at byte (14 * 32 +
    // 16) * 4 = 1856.
    auto pixel = [&frame](int x, int y) { return &frame[(size_t(y) * kSize + size_t(x)) * 4]; };
    auto isTriangle = [&](int x, int y)
    {
        // The shader's colour in bytes: 1.0 is 255 and 0.8 * 255 is 204.
        const uint8_t* p = pixel(x, y);
        return p[0] == 255 && p[1] == 204 && p[2] == 0 && p[3] == 255;
    };
    auto isClear = [&](int x, int y)
    {
        // The clear colour in bytes: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153. Alpha is not
        // compared here.
        const uint8_t* p = pixel(x, y);
        return p[0] == 51 && p[1] == 102 && p[2] == 153;
    };
    // Inside: the centre, near each corner of the triangle (rows counted from the bottom).
    for (auto [x, y] : {std::pair{16, 14}, std::pair{10, 9}, std::pair{22, 9}, std::pair{16, 22}})
        EXPECT_TRUE(isTriangle(x, y)) << "inside at " << x << "," << y;
    // Outside: the corners of the frame, beside the apex and above it.
    for (auto [x, y] : {std::pair{1, 1}, std::pair{30, 30}, std::pair{1, 30}, std::pair{30, 1},
                        std::pair{10, 22}, std::pair{22, 22}, std::pair{16, 27}})
        EXPECT_TRUE(isClear(x, y)) << "outside at " << x << "," << y;
    // The apex is at the top: covered rows narrow going up.
    auto covered = [&](int y)
    {
        int n = 0;
        for (int x = 0; x < kSize; ++x)
            n += isTriangle(x, y) ? 1 : 0;
        return n;
    };
    // At the height of a row's pixel centres the triangle is 24 - y wide, so rows 9, 15 and 22
    // cover about 14, 8 and 2 pixels. Only the order is asserted, which an upside-down frame would
    // fail.
    EXPECT_GT(covered(9), covered(15));
    EXPECT_GT(covered(15), covered(22));
    EXPECT_GT(covered(22), 0);
    // Every pixel is one of the two colours: nothing is blended or left undefined.
    int others = 0;
    // The conditional applies to the whole "or", so a pixel adds 1 only when it is neither colour.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            others += isTriangle(x, y) || isClear(x, y) ? 0 : 1;
    EXPECT_EQ(others, 0);
    EXPECT_EQ(m_Device->GetFrameStats().generalPrimitives, 1);
    EXPECT_EQ(m_Device->GetFrameStats().generalDrawCalls, 1);
}

// The per-object matrices at plain uniform locations 20 to 25 (slot order).
GLESDrawProgramInfo MatricesAtLocations()
{
    // The last argument of Set is 0 for a plain uniform; a matrix inside a constant buffer has
    // that buffer's key there. Slot 0 gets location 20 and slot 5 gets 25.
    GLESDrawProgramInfo info;
    for (int slot = 0; slot < kBuiltinInstanceMatrixCount; ++slot)
        info.matrices.Set(GetBuiltinInstanceMatrixName(slot), 20 + slot, 4, 4, 0);
    return info;
}

std::vector<std::string> MatrixLocationsSent()
{
    std::vector<std::string> out;
    // The two characters after the name are the location, which works because all the made-up
    // locations have two digits. Sorting afterwards makes the result independent of the order in
    // which the matrices were sent.
    for (const std::string& call : GLCallsStartingWith("glUniformMatrix4fv "))
        out.push_back(call.substr(std::strlen("glUniformMatrix4fv "), 2));
    std::sort(out.begin(), out.end());
    return out;
}

Matrix4x4f Scale(float x, float y, float z)
{
    // Starts from the identity so that w stays 1.
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = x;
    m.Get(1, 1) = y;
    m.Get(2, 2) = z;
    return m;
}

// A pass carries its one combined text in both its vertex and its fragment slot. The vertex
// slot's program draws every stage; applying the fragment slot's too would switch programs
// twice per draw and send the matrices again each time.
TEST_F(GLESDrawTest, APassWithOneTextInBothSlotsIsMadeCurrentOnceAndKeepsTheMatricesItWasSent)
{
    SKIP_WITHOUT_DEVICE();
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Device->SetViewMatrix(identity);
    m_Device->SetWorldMatrix(identity);
    m_Device->SetProjectionMatrix(Scale(0.5f, 0.5f, 1.0f));
    CreateGpuProgramOutput vertexOutput, fragmentOutput;
    // The same text is built into two separate programs, as a pass would have them. The expected
    // glUseProgram names only the vertex one, so applying the fragment one as well would show in
    // the log.
    GlslGpuProgramGLES vertex(*m_Device, kTrianglePass, vertexOutput, "Both slots");
    GlslGpuProgramGLES fragment(*m_Device, kTrianglePass, fragmentOutput, "Both slots");
    ASSERT_TRUE(vertex.IsSupported());
    ASSERT_TRUE(fragment.IsSupported());
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* stageParams[kShaderTypeCount] = {};
    uint8_t* buffers[kShaderTypeCount] = {};
    std::vector<uint8_t> values[kShaderTypeCount];
    for (auto [stage, program, output] : {std::tuple{int(kShaderVertex), &vertex, &vertexOutput},
                                          std::tuple{int(kShaderFragment), &fragment, &fragmentOutput}})
    {
        // The value blocks live in an array outside the loop because buffers keeps raw pointers
        // into them for all the draws below. Each is resized before its address is taken.
        GpuProgramParameters& params = output->params->EnsureReady();
        values[stage].resize(size_t(params.GetValuesSize()) + 16);
        params.PrepareValues(m_Device->GetBuiltinParamValues(), values[stage].data());
        programs[stage] = program;
        stageParams[stage] = &params;
        buffers[stage] = values[stage].data();
    }
    DrawableMesh triangle = MakeTriangle();
    const std::string useVertex = "glUseProgram " + std::to_string(vertex.GetGLProgram());

    // The expected glUseProgram calls and the number of matrices sent, after a step that runs
    // first and is not itself measured.
    struct Case
    {
        const char* name;
        std::function<void()> before;
        std::vector<std::string> uses;
        size_t matrices;
    };
    // The order of the rows matters, since each starts from the state the one before left. The
    // pass uses a single built-in matrix, so one upload is the most a draw can need. Both the
    // first and the last row make a plain program current beforehand, which forces a switch back.
    const Case cases[] = {
        {"the first application", [&] { UseProgram(); }, {useVertex}, 1},
        {"the same pass again, nothing moved", [] {}, {}, 0},
        {"the same pass again, the object moved",
         [&] { m_Device->SetWorldMatrix(Scale(0.9f, 0.9f, 1.0f)); },
         {},
         1},
        // Its uniforms stay with it, but the transform may have changed while another drew.
        {"after another program", [&] { UseProgram(); }, {useVertex}, 1},
    };
    StartTaps();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The step runs before the log is cleared, so the glUseProgram of its own UseProgram call
        // is not counted.
        c.before();
        g_GLCallLog.Clear();
        m_Device->SetShadersThreadable(programs, stageParams, buffers);
        m_Device->DrawBuffers(triangle.indices, &triangle.stream, 1, &triangle.range, 1,
                              Declaration(triangle.layout), *vertexOutput.channelAssigns);
        EXPECT_EQ(GLCallsStartingWith("glUseProgram"), c.uses);
        EXPECT_EQ(GLCallsStartingWith("glUniformMatrix4fv").size(), c.matrices);
        // The draw itself goes out in every row, whatever was left out before it.
        EXPECT_EQ(GLCallsStartingWith("glDrawElements").size(), 1u);
    }
}

TEST_F(GLESDrawTest, ADrawSendsOnlyTheBuiltinMatricesOfTheTransformsThatChanged)
{
    SKIP_WITHOUT_DEVICE();
    UseProgram();
    // Gives the current program a matrix in every slot, so the log shows exactly which ones a
    // change affects.
    m_Device->SetDrawProgramInfo(MatricesAtLocations());
    StartTaps();
    // With forwarding off the calls are recorded but do not reach GL, where the program has no
    // uniforms at these locations. The next SetUp turns it on again.
    g_GLCallLog.forward = false; // the locations are made up
    m_Device->BeforeDrawCall();
    EXPECT_EQ(MatrixLocationsSent(), (std::vector<std::string>{"20", "21", "22", "23", "24", "25"}))
        << "a newly bound program gets every matrix it has";

    const Matrix4x4f m = Scale(2, 3, 4);
    // A plain function pointer is enough because the lambdas capture nothing; the device and the
    // matrix come in as arguments.
    struct Case
    {
        const char* change;
        void (*apply)(GfxDeviceGLES&, const Matrix4x4f&);
        std::vector<std::string> sent;
    };
    // Of the six matrices only the one at location 20 depends on the projection. All of them
    // depend on the world, and so on the view as well.
    const std::vector<std::string> all = {"20", "21", "22", "23", "24", "25"};
    const Case cases[] = {
        {"nothing", [](GfxDeviceGLES&, const Matrix4x4f&) {}, {}},
        {"projection", [](GfxDeviceGLES& d, const Matrix4x4f& x) { d.SetProjectionMatrix(x); }, {"20"}},
        {"world", [](GfxDeviceGLES& d, const Matrix4x4f& x) { d.SetWorldMatrix(x); }, all},
        {"view (which resets the world)", [](GfxDeviceGLES& d, const Matrix4x4f& x) { d.SetViewMatrix(x); },
         all},
        {"view, then a world-view query",
         [](GfxDeviceGLES& d, const Matrix4x4f& x)
         {
             // The query makes the device work out the world-view product between the change and
             // the draw. That must not make the change look already sent, so all six are still
             // expected.
             d.SetViewMatrix(x);
             d.GetWorldViewMatrix();
         },
         all},
    };
    // The rows run on the same device, and each draw preparation brings the program up to date, so
    // a row sees only its own change.
    for (const Case& c : cases)
    {
        g_GLCallLog.Clear();
        c.apply(*m_Device, m);
        m_Device->BeforeDrawCall();
        EXPECT_EQ(MatrixLocationsSent(), c.sent) << "after a change of " << c.change;
    }
}

TEST_F(GLESDrawTest, MatricesInAConstantBufferAreUploadedOnlyWhenTheirBytesChange)
{
    SKIP_WITHOUT_DEVICE();
    const int kName = 7, kSize = 128;
    // Registered twice on purpose: the second call must find the first entry and not add another.
    m_Device->RegisterConstantBuffer(kName, kSize);
    m_Device->RegisterConstantBuffer(kName, kSize);
    GLESConstantBufferSet& buffers = m_Device->GetConstantBuffers();
    ASSERT_EQ(buffers.GetCount(), 1u) << "a name and size registers once";
    // The 3 is the binding point that the glBindBufferBase check below expects.
    const int index = buffers.Find(kName, 3, kSize);
    ASSERT_EQ(index, 0);
    GLESDrawProgramInfo info;
    // The matrix sits at byte 64 of the 128-byte buffer, so it fills the second half. The key ties
    // it to the buffer registered under the same name and size.
    info.matrices.Set("glstate_matrix_mvp", 64, 4, 4, int(GLESConstantBufferSet::MakeKey(kName, kSize)));
    UseProgram();
    m_Device->SetDrawProgramInfo(info);
    // Each matrix scales another axis, so the product has 2, 3 and 5 on its diagonal and a factor
    // that was left out shows at once.
    const Matrix4x4f world = Scale(2, 1, 1), view = Scale(1, 3, 1), projection = Scale(1, 1, 5);
    // View first, because setting it afterwards would reset the world matrix.
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);
    m_Device->SetProjectionMatrix(projection);

    StartTaps();
    m_Device->BeforeDrawCall();
    Matrix4x4f viewWorld, expected;
    // The expected matrix is built in two steps, view x world and then projection x that, and
    // compared byte for byte with the 64 bytes in the buffer's copy.
    MultiplyMatrices4x4(&view, &world, &viewWorld);
    MultiplyMatrices4x4(&projection, &viewWorld, &expected);
    const GLESConstantBufferSet::Entry& entry = buffers.GetEntry(index);
    EXPECT_EQ(std::memcmp(entry.data.data() + 64, expected.GetPtr(), 64), 0) << "projection x view x world";
    // The upload clears the flag; only changed bytes set it again.
    EXPECT_FALSE(entry.dirty);
    // The upload may go through either of the two entry points, so their calls are added up.
    const size_t uploads =
        GLCallsStartingWith("glBufferSubData").size() + GLCallsStartingWith("glNamedBufferSubData").size();
    EXPECT_EQ(uploads, 1u);
    // 35345 is GL_UNIFORM_BUFFER. The space after the 3 keeps binding points such as 30 from
    // matching.
    EXPECT_EQ(GLCallsStartingWith("glBindBufferBase 35345 3 ").size(), 1u) << "bound at its binding point";

    // The same world again rewrites the same bytes: nothing is uploaded.
    g_GLCallLog.Clear();
    // Setting the world counts as a change of transform even when the value is the same, so the
    // matrix is worked out again. It is the comparison of the bytes that saves the upload.
    m_Device->SetWorldMatrix(world);
    m_Device->BeforeDrawCall();
    EXPECT_TRUE(GLCallsStartingWith("glBufferSubData").empty());
    EXPECT_TRUE(GLCallsStartingWith("glNamedBufferSubData").empty());
    EXPECT_TRUE(GLCallsStartingWith("glUniformMatrix4fv").empty());
}

// Unlike DrawableMesh this carries the channel assignments and no range. The tests using it draw
// with the plain program, which has no assignments of its own, or vary the ranges.
struct Mesh
{
    VertexStreamSource stream;
    IndexBuffer* indices = nullptr;
    Layout layout;
    ChannelAssigns assigns;
};

TEST_F(GLESDrawTest, ARepeatedDrawIssuesOnlyTheDrawCall)
{
    SKIP_WITHOUT_DEVICE();
    UseProgram();
    // Position and colour from one interleaved stream.
    const float vertices[] = {-1, -1, 0, 0, 1, -1, 0, 0, 0, 1, 0, 0};
    Mesh mesh;
    mesh.stream.buffer = MakeVertices(vertices, sizeof(vertices));
    // A vertex is 16 bytes: three floats of position and then four bytes of colour, which take the
    // place of the fourth float.
    mesh.stream.stride = 16;
    mesh.indices = MakeIndices(kTriangleIndices, 3);
    mesh.layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    mesh.layout.channels[kShaderChannelColor] = {0, 12, kGLESChannelFormatColor, 4};
    // The second argument is the attribute location: position at 0, colour at 1.
    mesh.assigns.Bind(kShaderChannelVertex, 0);
    mesh.assigns.Bind(kShaderChannelColor, 1);
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;
    StartTaps();
    m_Device->DrawBuffers(mesh.indices, &mesh.stream, 1, &range, 1, Declaration(mesh.layout), mesh.assigns);
    // The numbers are location 1, 4 components, type 5121 (GL_UNSIGNED_BYTE), normalised, stride
    // 16 and offset 12.
    EXPECT_EQ(GLCallsStartingWith("glVertexAttribPointer 1 4 5121 1 16 12").size(), 1u)
        << "colour: 4 normalised bytes at offset 12";
    g_GLCallLog.Clear();
    m_Device->DrawBuffers(mesh.indices, &mesh.stream, 1, &range, 1, Declaration(mesh.layout), mesh.assigns);
    // The whole log is compared, so any repeated binding, pointer or enable would fail this. The
    // draw is 4 (GL_TRIANGLES), 3 indices, 16-bit, from offset 0.
    EXPECT_EQ(g_GLCallLog.calls, (std::vector<std::string>{"glDrawElements 4 3 5123 0"}));

    // A program that reads only the position: location 1 is disabled, once.
    ChannelAssigns positionOnly;
    positionOnly.Bind(kShaderChannelVertex, 0);
    g_GLCallLog.Clear();
    m_Device->DrawBuffers(mesh.indices, &mesh.stream, 1, &range, 1, Declaration(mesh.layout), positionOnly);
    // The attribute is disabled before the draw, and position is not set up again since nothing
    // about it changed.
    EXPECT_EQ(g_GLCallLog.calls,
              (std::vector<std::string>{"glDisableVertexAttribArray 1", "glDrawElements 4 3 5123 0"}));
}

TEST_F(GLESDrawTest, PrimitiveCountsFollowTheTopologyAndUnknownTopologiesDrawNothing)
{
    // Quads count as two triangles each, so 8 indices make 2 quads and 4 primitives. A strip of n
    // has n - 2, so 10 give 8, and a strip of 1 gives 0 and not a negative count. Topology 7 is
    // unknown and gives 0.
    const struct
    {
        int topology, count, primitives;
    } cases[] = {{kPrimitiveTriangles, 9, 3},
                 {kPrimitiveTriangleStrip, 10, 8},
                 {kPrimitiveQuads, 8, 4},
                 {kPrimitiveLines, 6, 3},
                 {kPrimitiveLineStrip, 5, 4},
                 {kPrimitivePoints, 7, 7},
                 {7, 10, 0},
                 {kPrimitiveTriangleStrip, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetGLESPrimitiveCount(c.topology, c.count), c.primitives)
            << "topology " << c.topology << ", " << c.count;

    // The table above needs no device, so it is checked even where the rest is skipped.
    SKIP_WITHOUT_DEVICE();
    UseProgram();
    // The indices repeat 0, 1, 2, so ten of them still stay within the three vertices.
    std::vector<uint16_t> strip(10);
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = uint16_t(i % 3);
    const float vertices[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    Mesh mesh;
    mesh.stream.buffer = MakeVertices(vertices, sizeof(vertices));
    mesh.stream.stride = 12;
    mesh.indices = MakeIndices(strip.data(), int(strip.size()));
    mesh.layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    mesh.assigns.Bind(kShaderChannelVertex, 0);
    DrawBuffersRange ranges[2];
    ranges[0].topology = kPrimitiveTriangleStrip;
    ranges[0].indexCount = 10;
    ranges[0].vertexCount = 3;
    ranges[1].topology = GfxPrimitiveType(7);
    ranges[1].indexCount = 10;
    ranges[1].vertexCount = 3;
    StartTaps();
    // A copy, while after is taken by reference; the differences below need the numbers from
    // before the draw.
    const GfxDeviceStats before = m_Device->GetFrameStats();
    m_Device->DrawBuffers(mesh.indices, &mesh.stream, 1, ranges, 2, Declaration(mesh.layout), mesh.assigns);
    const GfxDeviceStats& after = m_Device->GetFrameStats();
    // The strip adds 8 primitives and the unknown topology none. Vertices and draw calls are
    // counted for both ranges all the same, hence 3 + 3 = 6 and 2.
    EXPECT_EQ(after.generalPrimitives - before.generalPrimitives, 8);
    EXPECT_EQ(after.plain.primitives - before.plain.primitives, 8);
    EXPECT_EQ(after.generalVertices - before.generalVertices, 6);
    EXPECT_EQ(after.generalDrawCalls - before.generalDrawCalls, 2);
    EXPECT_EQ(after.plain.calls - before.plain.calls, 1) << "one batch per DrawBuffers";
    // The 5 is GL_TRIANGLE_STRIP, with 10 indices.
    EXPECT_EQ(GLCallsStartingWith("glDraw"), (std::vector<std::string>{"glDrawElements 5 10 5123 0"}))
        << "topology 7 has no GL primitive: nothing is drawn for it";
}

TEST_F(GLESDrawTest, VertexInputSkipsWhatTheDeviceCannotReadAndFillsMissingNormalsFromDefaultData)
{
    SKIP_WITHOUT_DEVICE();
    UseProgram();
    const float vertices[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    VertexStreamSource stream;
    stream.buffer = MakeVertices(vertices, sizeof(vertices));
    stream.stride = 12;
    // A bare array, because the vertex input is set up directly here, without a vertex declaration
    // or a draw.
    GLESChannelInfo channels[kGLESLayoutChannelCount] = {};
    channels[kShaderChannelVertex] = {0, 0, 0, 3};
    channels[kShaderChannelTexCoord0] = {0, 0, 0, 2};
    // The mesh has no normals of its own: the stream after its last one stands for default data.
    channels[kShaderChannelNormal] = {1, 0, 0, 3};
    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelVertex, 0);
    // The normal goes to location 2, which the checks below look for.
    assigns.Bind(kShaderChannelNormal, 2);
    assigns.Bind(kShaderChannelTexCoord0, 11); // texture coordinate 7: location 10

    GLESApi& api = Api();
    // The device's limit is lowered to 8 so that location 10 is out of range on any driver. It is
    // put back right after the call, before a check can fail.
    const int attributes = api.Features().vertexAttributes;
    api.Features().vertexAttributes = 8;
    StartTaps();
    ::testing::internal::CaptureStdout();
    // The last two arguments are the number of streams, 1, and the vertex count for default data,
    // 3. The normal names stream 1, the one just past the end, and so reads default data.
    SetupGLESVertexInput(api, *m_Device, assigns, channels, &stream, 0, 1, 3);
    const std::string console = ::testing::internal::GetCapturedStdout();
    api.Features().vertexAttributes = attributes;
    EXPECT_NE(console.find("Warning: Exceeds maximum vertex attributes.\n"), std::string::npos) << console;
    EXPECT_TRUE(GLCallsStartingWith("glVertexAttribPointer 10 ").empty());
    uint32_t stride = 0;
    // Asking for the same default buffer with the same vertex count gives the GL name that the
    // setup must have bound.
    const uint32_t defaults = GetGLESVertexBufferName(m_Device->GetDefaultVertexBuffer(1, 3, &stride));
    ASSERT_NE(defaults, 0u);
    EXPECT_EQ(GLCallsStartingWith("glVertexAttribPointer 2 ").size(), 1u);
    // 34962 is GL_ARRAY_BUFFER.
    EXPECT_EQ(GLCallsStartingWith("glBindBuffer 34962 " + std::to_string(defaults)).size(), 1u)
        << "normals read the second default buffer";

    // Without a default-data vertex count the normal is left out.
    api.DisableVertexAttrib(2);
    g_GLCallLog.Clear();
    SetupGLESVertexInput(api, *m_Device, assigns, channels, &stream, 0, 1, 0);
    EXPECT_TRUE(GLCallsStartingWith("glVertexAttribPointer 2 ").empty());
    EXPECT_TRUE(GLCallsStartingWith("glEnableVertexAttribArray 2").empty());

    // Target 3 reads nothing.
    ChannelAssigns unspecified;
    unspecified.Bind(kShaderChannelVertex, 3);
    ::testing::internal::CaptureStdout();
    SetupGLESVertexInput(api, *m_Device, unspecified, channels, &stream, 0, 1, 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Warning: unspecified texcoord bound\n"),
              std::string::npos);
}

TEST_F(GLESDrawTest, TextureUnitsBindOnceAndTrilinearWithoutMipmapsIsBilinear)
{
    SKIP_WITHOUT_DEVICE();
    const TextureID texture = GfxDevice::CreateTextureID();
    StartTaps();
    // The filter 2 asks for trilinear and the false says that there are no mipmaps. A mipmap
    // filter on such a texture would leave it incomplete for GL, so the plain linear filter 9729
    // is expected.
    m_Device->SetTextureParams(texture, kTexDim2D, 2, 1, 0, 0.0f, false, TextureColorSpace(0));
    EXPECT_EQ(GLCallsStartingWith("glTexParameteri 3553 10241 9729").size(), 1u)
        << "GL_TEXTURE_MIN_FILTER GL_LINEAR";
    const GLESTextureRecord* record = m_Device->GetTextureRecord(texture);
    ASSERT_NE(record->texture, 0u);

    GfxTextureParam binding;
    binding.samplerUnit = 0;
    binding.textureID = texture;
    // Setting the parameters already bound the texture to unit 0, so neither of the next two calls
    // has anything to do.
    g_GLCallLog.Clear();
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_TRUE(GLCallsStartingWith("glBindTexture").empty()) << "unit 0 already holds it";
    binding.samplerUnit = 5;
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    // Unit 5 did not hold the texture yet, so the first call binds it and the second does nothing.
    EXPECT_EQ(GLCallsStartingWith("glBindTexture").size(), 1u);
    // The count is the highest unit used plus one: unit 5 gives 6.
    EXPECT_EQ(m_Device->GetState().unitsInUse, 6);
    // Both units again, as the next draw of the same material does: no GL call at all.
    GfxTextureParam both[2] = {binding, binding};
    // Both entries were copied with unit 5; the first is moved to unit 0, so the pair repeats what
    // the two units already hold.
    both[0].samplerUnit = 0;
    g_GLCallLog.Clear();
    m_Device->SetTextures(kShaderFragment, 2, both);
    m_Device->SetTextures(kShaderFragment, 2, both);
    // The message is evaluated only when the check fails, and then the log has a first entry.
    EXPECT_TRUE(g_GLCallLog.calls.empty()) << g_GLCallLog.calls.front();
    // A texture deleted while bound: a texture that later carries the same GL name (as GL may
    // hand it out again) is bound again.
    const uint32_t deletedName = record->texture;
    // The name was copied out beforehand, because the record is not to be relied on after the
    // deletion.
    m_Device->DeleteTexture(texture);
    const TextureID next = GfxDevice::CreateTextureID();
    // A new id takes over the old GL name. If the deletion had left that name recorded for unit 5,
    // the bind below would be taken for a repeat and left out.
    m_Device->RegisterNativeTexture(next, intptr_t(deletedName), kTexDim2D);
    binding.textureID = next;
    g_GLCallLog.Clear();
    g_GLCallLog.forward = false; // the name is only reused in the shadow here
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(GLCallsStartingWith("glBindTexture 3553 " + std::to_string(deletedName)).size(), 1u);
    // Unregistered and not deleted: the name stands for no texture of this test any more.
    m_Device->UnregisterNativeTexture(next);
}

TEST_F(GLESDrawTest, RangesWithDifferentBaseVerticesAllDrawWithTheFirstRangesBaseVertex)
{
    SKIP_WITHOUT_DEVICE();
    UseProgram();
    // Two copies of the same triangle, so base vertex 3 with indices 0 to 2 reaches vertices 3 to
    // 5 and stays inside the buffer.
    const float vertices[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0, -1, -1, 0, 1, -1, 0, 0, 1, 0};
    Mesh mesh;
    mesh.stream.buffer = MakeVertices(vertices, sizeof(vertices));
    mesh.stream.stride = 12;
    mesh.indices = MakeIndices(kTriangleIndices, 3);
    mesh.layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    mesh.assigns.Bind(kShaderChannelVertex, 0);
    DrawBuffersRange ranges[2];
    ranges[0].indexCount = ranges[1].indexCount = 3;
    ranges[0].vertexCount = ranges[1].vertexCount = 3;
    ranges[0].baseVertex = 3;
    ranges[1].baseVertex = 1;
    StartTaps();
    m_Device->DrawBuffers(mesh.indices, &mesh.stream, 1, ranges, 2, Declaration(mesh.layout), mesh.assigns);
    // The last number is the base vertex. It is 3 in both calls: the second range's own value of 1
    // is not used.
    EXPECT_EQ(GLCallsStartingWith("glDraw"),
              (std::vector<std::string>{"glDrawElementsBaseVertex 4 3 5123 0 3",
                                        "glDrawElementsBaseVertex 4 3 5123 0 3"}));
    // The base vertex travels in the draw call, so the attribute offset is 0 and not 3 * 12 = 36
    // bytes. 5126 is GL_FLOAT.
    EXPECT_EQ(GLCallsStartingWith("glVertexAttribPointer 0 3 5126 0 12 0").size(), 1u)
        << "with base-vertex draws the attributes start at vertex 0";
}

TEST_F(GLESDrawTest, TheBuiltinBlitCopiesATexelRectangleIntoTheViewportAndRestoresViewportAndScissor)
{
    SKIP_WITHOUT_DEVICE();
    float uv[4];
    // A rectangle at the origin of 128 by 64 texels in a 256 by 256 texture gives offset (0, 0)
    // and scale (0.5, 0.25).
    GetGLESBlitUVOffsetAndScale(256, 256, 0, 0, 128, 64, uv);
    EXPECT_EQ(std::vector<float>(uv, uv + 4), (std::vector<float>{0.0f, 0.0f, 0.5f, 0.25f}));

    // 256 x 256: red with alpha 128 in the rectangle (0, 0, 128, 64), green elsewhere.
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            uint8_t* t = &texels[(size_t(y) * 256 + size_t(x)) * 4];
            // Green stands for texels that must not be copied, so a wrong offset or scale brings
            // green into the frame.
            const bool inside = x < 128 && y < 64;
            t[0] = inside ? 255 : 0;
            t[1] = inside ? 0 : 255;
            t[2] = 0;
            t[3] = 128;
        }
    const GLEntryPoints& gl = Api().Entries();
    GLuint name = 0;
    gl.As<PFNGLGENTEXTURESPROC>(kGLEntry_glGenTextures)(1, &name);
    gl.As<PFNGLBINDTEXTUREPROC>(kGLEntry_glBindTexture)(GL_TEXTURE_2D, name);
    gl.As<PFNGLTEXIMAGE2DPROC>(kGLEntry_glTexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA,
                                                      GL_UNSIGNED_BYTE, texels.data());
    // Nearest filtering keeps the green neighbours from mixing into the edge of the red rectangle.
    // It also lets the texture be used with its single level, which GL's default minifying filter
    // would not.
    gl.As<PFNGLTEXPARAMETERIPROC>(kGLEntry_glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.As<PFNGLTEXPARAMETERIPROC>(kGLEntry_glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // These calls go straight to GL and past the device's record of bindings, so the unit is left
    // empty again.
    gl.As<PFNGLBINDTEXTUREPROC>(kGLEntry_glBindTexture)(GL_TEXTURE_2D, 0);
    const TextureID texture = GfxDevice::CreateTextureID();
    m_Device->RegisterNativeTexture(texture, intptr_t(name), kTexDim2D);

    // The plain copy keeps the texture's alpha of 128, while the opaque variant writes 255. The
    // scissor is on in one row and off in the other, so both states are seen to be restored.
    const struct
    {
        int variant;
        bool scissor;
        int alpha;
    } cases[] = {{kGLESBlitCopy, true, 128}, {kGLESBlitOpaque, false, 255}};
    for (const auto& c : cases)
    {
        // c refers to the array element itself, so the pointer difference is the row's index.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        GLESBlitProgram entry;
        ASSERT_TRUE(CreateGLESBlitProgram(entry, c.variant, *m_Device));
        const uint32_t program = entry.program;
        // The second call finds the entry filled, reports success and leaves the program as it is.
        EXPECT_TRUE(CreateGLESBlitProgram(entry, c.variant, *m_Device));
        EXPECT_EQ(entry.program, program) << "made once";

        m_Device->BeginFrame();
        m_Device->SetViewport(RectInt(0, 0, 32, 32));
        // The first row leaves the scissor on, and a clear is limited by it, so it is switched off
        // before the clear.
        m_Device->DisableScissor();
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);
        uint8_t cleared[4] = {};
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 1, 1, cleared));
        // The clear wrote alpha 0. A surface that stores no alpha reads back as opaque instead,
        // and then the alpha check below would say nothing.
        const bool hasAlpha = cleared[3] == 0;
        if (c.scissor)
            m_Device->SetScissorRect(RectInt(2, 3, 4, 5));
        // Both this viewport and the scissor rectangle are smaller than the 32 x 32 target of the
        // blit. If the blit were held to either, blue from the clear would remain around it.
        m_Device->SetViewport(RectInt(1, 1, 8, 8));
        BlitGLESTexture(entry, *m_Device, 256, 256, texture, 0, 0, 128, 64, 0, 0, 32, 32);
        EXPECT_EQ(m_Device->IsScissorEnabled(), c.scissor);
        if (c.scissor)
        {
            const RectInt rect = m_Device->GetScissorRect();
            EXPECT_EQ(std::vector<int>({rect.x, rect.y, rect.width, rect.height}),
                      std::vector<int>({2, 3, 4, 5}));
        }
        const RectInt viewport = m_Device->GetViewport();
        EXPECT_EQ(std::vector<int>({viewport.x, viewport.y, viewport.width, viewport.height}),
                  std::vector<int>({1, 1, 8, 8}));

        std::vector<uint8_t> frame(32 * 32 * 4);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 32, 32, frame.data()));
        m_Device->EndFrame();
        // Every pixel has to be pure red, so leftover blue and stray green both count as wrong.
        // Alpha is counted apart and may be off by one for rounding.
        int wrong = 0, wrongAlpha = 0;
        for (size_t p = 0; p < 32 * 32; ++p)
        {
            const uint8_t* px = &frame[p * 4];
            wrong += px[0] == 255 && px[1] == 0 && px[2] == 0 ? 0 : 1;
            wrongAlpha += std::abs(int(px[3]) - c.alpha) <= 1 ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0) << "variant " << c.variant << ": only the red rectangle, over the whole target";
        if (hasAlpha)
            EXPECT_EQ(wrongAlpha, 0) << "variant " << c.variant;
        ReleaseGLESBlitProgram(entry, Api());
        // Releasing sets the names back to 0, so the entry no longer refers to the deleted
        // objects.
        EXPECT_EQ(entry.program, 0u);
        EXPECT_EQ(entry.vertexBuffer, 0u);
    }
    m_Device->DeleteTexture(texture);
}

// The log entries written while `body` runs.
template <typename Body> std::vector<std::string> LogDuring(Body body)
{
    // The capture lasts as long as this object, so the lines are taken before it goes out of
    // scope.
    logcapture::ScopedCapture capture;
    body();
    return capture.Lines();
}

TEST_F(GLESDrawTest, ARangeOfAnotherTopologyThanTheGeometryStageTakesIsReportedOnce)
{
    SKIP_WITHOUT_DEVICE();
    UseProgram();
    GLESDrawProgramInfo info;
    // The check compares a range with this value, so it can be tested with a program that has no
    // geometry stage.
    info.geometryInput = kPrimitiveTriangles;
    m_Device->SetDrawProgramInfo(info);
    const float vertices[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    Mesh mesh;
    mesh.stream.buffer = MakeVertices(vertices, sizeof(vertices));
    mesh.stream.stride = 12;
    mesh.layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    mesh.assigns.Bind(kShaderChannelVertex, 0);
    DrawBuffersRange range;
    range.vertexCount = 3;
    // The player makes the log-once set at start-up.
    CreateLogOnceSet();
    // Messages already in the set would not be logged again, so it is emptied before the first
    // draw.
    ClearLogOnceSet();
    const std::string kMessage =
        "The given primitive topology does not match with the topology expected by the geometry shader";
    // The range is captured by reference, so the changes made to it below take effect in the next
    // draw. With no index buffer the vertex count decides what is drawn.
    auto draw = [&]()
    { m_Device->DrawBuffers(nullptr, &mesh.stream, 1, &range, 1, Declaration(mesh.layout), mesh.assigns); };
    EXPECT_TRUE(LogDuring(draw).empty()) << "triangles are what the stage takes";
    range.topology = kPrimitiveLines;
    range.vertexCount = 2;
    // Both mismatched draws run inside one capture, so the one entry expected below means that the
    // second was held back.
    std::vector<std::string> logged = LogDuring(
        [&]()
        {
            draw();
            draw();
        });
    // Destroyed before the assertion, which would leave the test on failure and keep the set alive
    // for the tests after it.
    DestroyLogOnceSet();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(kMessage), std::string::npos) << logged[0];
}
} // namespace
