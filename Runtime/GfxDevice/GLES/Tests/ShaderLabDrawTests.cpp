// A ShaderLab source drawn on the core device with the offscreen driver: parsed, converted
// for the device, applied with a sheet holding _Color, and a triangle read back in that
// colour inside and the clear colour outside.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLES/GLESVertexInput.h"
#include "Runtime/GfxDevice/GLES/GLSLProgramGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabParser.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Runs during static initialisation, before any test body can create a device. The last argument
// of setenv is 0, so a driver already named in the environment is kept.
const bool kShaderLabDrawOffscreen = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// Both stages in one core-profile text (ShaderLab strings hold line breaks as they are); the
// fragment colour is the declared _Color.
const char kShaderLabRedProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nout vec4 colour;\n"
    "void main() { colour = _Color; }\n#endif\n";

// The declared default of _Color is blue, so red pixels prove that the sheet's value won. The same
// program text goes into both the vp and the fp block.
std::string ShaderLabRedSource()
{
    const std::string program = kShaderLabRedProgram;
    return "Shader \"Test/Red\" {\n"
           " Properties { _Color (\"Colour\", Color) = (0, 0, 1, 1) }\n"
           " SubShader {\n"
           "  Pass {\n"
           "   Cull Off ZTest Always ZWrite Off\n"
           "   Program \"vp\" { SubProgram \"d3d11 \" { \"vs_5_0 never here\" } SubProgram \"glcore \" { \"" +
           program +
           "\" } }\n"
           "   Program \"fp\" { SubProgram \"glcore \" { \"" +
           program +
           "\" } }\n"
           "  }\n"
           " }\n"
           "}\n";
}

// Three floats per vertex, 12 bytes in all, with the base at y = -1 and the apex at y = 1.
const float kShaderLabTriangle[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
const uint16_t kShaderLabTriangleIndices[] = {0, 1, 2};

// Reinterpreted as a VertexChannelsLayout at the draw, so the channel array has to stay its first
// and only content. Channels that are not filled in keep their value-initialised state.
struct ShaderLabDrawLayout
{
    GLESChannelInfo channels[kGLESLayoutChannelCount] = {};
};
} // namespace

// Creates a device, parses and applies the shader, draws one indexed triangle into a 32 by 32
// viewport and compares six pixels. Without an OpenGL context it skips. The process-wide device is
// swapped in for the body and put back at the end.
TEST(ShaderLabDrawTest, ParsedShaderDrawsItsColourFromTheSheet)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    ResetGLContextSetupForTests();
    ClearErrorDetails();
    TextureIdMap::Initialize();
    // Remembered before the table is initialised, so the test later cleans up the table only if it
    // was the one to create it.
    const bool ownsNames = !IsPropertyNameTableInitialized();
    InitializePropertyNameTable(nullptr);
    ::testing::internal::CaptureStdout();
    std::unique_ptr<GfxDeviceGLES> device(
        static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxLevelCore45, DisplaySettingsFromCommandLine())));
    ::testing::internal::GetCapturedStdout();
    if (!device)
    {
        ResetGLContextSetupForTests();
        GTEST_SKIP() << "no OpenGL context here: " << GetErrorDetails();
    }
    GfxDevice* previous = SetGfxDevice(device.get());
    {
        // The inner block ends before the device is reset, so the shader, its programs and the
        // sheet are destroyed while the device still exists.
        const std::string source = ShaderLabRedSource();
        ShaderErrors errors;
        std::unique_ptr<ShaderLab::ParserShader> tree;
        std::unique_ptr<ShaderLab::ParsedShader> shader(
            ShaderLab::ParseShader(source.data(), source.size(), tree, errors, device->GetRenderer()));
        // Collected up front so that a null shader fails with the parser's own messages.
        std::string messages;
        for (const ShaderError& error : errors.GetErrors())
            messages += error.message + "\n";
        ASSERT_NE(shader, nullptr) << messages;
        ASSERT_EQ(shader->GetSubShaderCount(), 1u);
        ShaderLab::Pass& pass = *shader->GetSubShader(0).GetPass(0);
        ASSERT_NE(pass.GetProgram(1), nullptr);
        EXPECT_EQ(pass.GetProgram(1)->GetSubProgramCount(), 1u) << "the Direct3D sub-program is skipped";
        // Both slots hold the one text: its stages are linked into one GL program, once.
        ASSERT_NE(pass.GetProgram(2), nullptr);
        const auto* vertex =
            static_cast<const GlslGpuProgramGLES*>(pass.GetProgram(1)->GetSubProgram(0)->GetGpuProgram());
        const auto* fragment =
            static_cast<const GlslGpuProgramGLES*>(pass.GetProgram(2)->GetSubProgram(0)->GetGpuProgram());
        ASSERT_NE(vertex, nullptr);
        ASSERT_NE(fragment, nullptr);
        EXPECT_GT(vertex->GetGLProgram(), 0u);
        EXPECT_EQ(fragment->GetGLProgram(), vertex->GetGLProgram()) << "one program for the pass";

        const int kSize = 32;
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, kSize, kSize));
        // These components read back as 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, the
        // values expected outside the triangle.
        device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
        Matrix4x4f identity, halve;
        identity.SetIdentity();
        halve.SetIdentity();
        // Halving x and y puts the base corners at x = 8 and x = 24 on row 8 and the apex at (16,
        // 24), as (-0.5 + 1) * 16 = 8. If the matrix did not reach the shader, the full-size
        // triangle would cover (1, 1) and (16, 28) and the outside checks would fail.
        halve.Get(0, 0) = 0.5f;
        halve.Get(1, 1) = 0.5f;
        device->SetViewMatrix(identity);
        device->SetWorldMatrix(identity);
        device->SetProjectionMatrix(halve);

        ShaderLab::PropertySheet material;
        material.SetVector(PropertyNameToID("_Color"), Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
        ShaderLab::ShaderPassContext context;
        const ChannelAssigns* channels =
            ShaderLab::ApplyPass(pass, 0, &material, &context, ShaderKeywordSet(), shader.get());
        ASSERT_NE(channels, nullptr);

        VertexBuffer* vertices = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(vertices, kGfxBufferModeStatic, kGfxBufferModeStatic,
                                   sizeof(kShaderLabTriangle), kShaderLabTriangle, 0);
        IndexBuffer* indices = device->CreateIndexBuffer();
        device->UpdateIndexBuffer(indices, kGfxBufferModeStatic, kGfxBufferModeStatic,
                                  sizeof(kShaderLabTriangleIndices), kShaderLabTriangleIndices, 0);
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = 12;
        ShaderLabDrawLayout layout;
        layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        DrawBuffersRange range;
        range.indexCount = 3;
        range.vertexCount = 3;
        device->DrawBuffers(
            indices, &stream, 1, &range, 1,
            device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(&layout)), *channels);
        std::vector<uint8_t> frame(size_t(kSize) * kSize * 4);
        ASSERT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, frame.data()));
        device->EndFrame();
        device->DeleteVertexBuffer(vertices);
        device->DeleteIndexBuffer(indices);

        // Four bytes per pixel, row after row: (16, 14) starts at byte (14 * 32 + 16) * 4 = 1856.
        auto pixel = [&frame](int x, int y) { return &frame[(size_t(y) * kSize + size_t(x)) * 4]; };
        // Row 0 is the bottom of the image: at row 9 the triangle spans about x = 8.75 to 23.25,
        // so 10 and 22 lie just inside, whereas near the apex they would be outside.
        for (auto [x, y] : {std::pair{16, 14}, std::pair{10, 9}, std::pair{22, 9}})
        {
            const uint8_t* p = pixel(x, y);
            EXPECT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 0)
                << "inside at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
        for (auto [x, y] : {std::pair{1, 1}, std::pair{30, 30}, std::pair{16, 28}})
        {
            const uint8_t* p = pixel(x, y);
            EXPECT_TRUE(p[0] == 51 && p[1] == 102 && p[2] == 153) << "outside at " << x << "," << y;
        }
    }
    // The earlier device is put back before this one is destroyed, so the process-wide pointer
    // does not refer to a deleted object.
    SetGfxDevice(previous);
    device.reset();
    SetupArgv(0, nullptr);
    ResetGLContextSetupForTests();
    ClearErrorDetails();
    if (ownsNames)
        CleanupPropertyNameTable(nullptr);
}
