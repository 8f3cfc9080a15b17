// A material over a core-profile shader asset drawn on the core device with the offscreen
// driver: the colour given with SetColor reaches the pass through SetPassFast, a later SetColor
// shows in the next draw, and a renderer's property block overrides it for one draw.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLES/GLESVertexInput.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/GfxDevice/TextureFormat.h"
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
// Set during static initialization, ahead of any fixture. An existing value of the variable wins,
// since the overwrite argument is 0.
const bool kMaterialDrawOffscreen = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// Both stages in one core-profile text; the fragment colour is the material's _Color.
const char kMaterialDrawProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nout vec4 colour;\n"
    "void main() { colour = _Color; }\n#endif\n";

// Builds the ShaderLab text around the program. The same text is given to both "vp" and "fp",
// because its VERTEX and FRAGMENT sections separate the stages. It is placed inside a quoted
// string, so the program must not contain a double quote. The default _Color is blue, which no
// check below expects, so a colour that never arrives cannot pass as one that did.
std::string MaterialDrawSource()
{
    const std::string program = kMaterialDrawProgram;
    return "Shader \"Test/MaterialDraw\" {\n"
           " Properties { _Color (\"Colour\", Color) = (0, 0, 1, 1) }\n"
           " SubShader {\n"
           "  Pass {\n"
           "   Cull Off ZTest Always ZWrite Off\n"
           "   Program \"vp\" { SubProgram \"glcore \" { \"" +
           program +
           "\" } }\n"
           "   Program \"fp\" { SubProgram \"glcore \" { \"" +
           program +
           "\" } }\n"
           "  }\n"
           " }\n"
           "}\n";
}

// Three tightly packed x, y, z positions, 12 bytes a vertex, which is the stride given to the
// stream in the draw.
const float kMaterialDrawTriangle[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
const uint16_t kMaterialDrawIndices[] = {0, 1, 2};

// The initializer zeroes the whole channel table, so a draw fills in only the channels it supplies
// and the rest stay zero.
struct MaterialDrawLayout
{
    GLESChannelInfo channels[kGLESLayoutChannelCount] = {};
};

// Registers the object classes that the tests produce, once per process however many tests of the
// fixture run. The calls go from StaticInitialize through the registrations to
// InitializeAllClasses, and Material's own InitializeClass comes last.
void MaterialDrawClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Object::StaticInitialize();
    EditorExtension::RegisterClass();
    NamedObject::RegisterClass();
    TextAsset::RegisterClass();
    Shader::RegisterClass();
    Zelva::Material::RegisterClass();
    Object::InitializeAllClasses();
    Zelva::Material::InitializeClass();
}

// Creates an object by class ID and casts it to T without a check, so T has to be one of the
// classes registered by MaterialDrawClasses. The caller ends its life with
// Object::DestroySingleObject.
template <class T> T* MaterialDrawProduce()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}
// A core-profile device on the offscreen driver, current for the test (skipped where no
// OpenGL context can be made).
class MaterialDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread running the test is declared the main thread before any engine object or
        // device is made.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetGLContextSetupForTests();
        // Emptied first, so that the text in the skip message below belongs to this attempt at
        // creating a device.
        ClearErrorDetails();
        TextureIdMap::Initialize();
        // Has to be asked before the next line, after which the table exists in either case.
        // TearDown uses the answer to remove only a table that this fixture made.
        m_OwnsNames = !IsPropertyNameTableInitialized();
        InitializePropertyNameTable(nullptr);
        MaterialDrawClasses();
        ::testing::internal::CaptureStdout();
        // Standard output is captured around this call and dropped. The display settings come from
        // the stored command line, which TearDown empties again.
        device.reset(static_cast<GfxDeviceGLES*>(
            CreateGfxDeviceGLES(kGfxLevelCore45, DisplaySettingsFromCommandLine())));
        ::testing::internal::GetCapturedStdout();
        if (!device)
        {
            ResetGLContextSetupForTests();
            // Skipping in SetUp keeps the test body from running, but TearDown still runs and has
            // to cope with a null device.
            GTEST_SKIP() << "no OpenGL context here: " << GetErrorDetails();
        }
        m_Previous = SetGfxDevice(device.get());
    }
    void TearDown() override
    {
        // After a skipped SetUp no device was installed and m_Previous was never filled in, so the
        // current device is left alone. Otherwise the earlier one is restored before reset
        // destroys ours, and the global pointer never refers to a dead device.
        if (device)
            SetGfxDevice(m_Previous);
        device.reset();
        SetupArgv(0, nullptr);
        ResetGLContextSetupForTests();
        ClearErrorDetails();
        // A table that was there before SetUp belongs to someone else and stays for later tests.
        if (m_OwnsNames)
            CleanupPropertyNameTable(nullptr);
    }

    // Owned by the fixture and destroyed in TearDown, so buffers, textures and materials made by a
    // test must be released before its body ends. Null when SetUp skipped.
    std::unique_ptr<GfxDeviceGLES> device;

private:
    // The device that was current before SetUp; meaningful only when this fixture's own device was
    // created.
    GfxDevice* m_Previous = nullptr;
    bool m_OwnsNames = false;
};
} // namespace

TEST_F(MaterialDrawTest, SetColorReachesTheDrawThroughSetPassFast)
{
    {
        Shader* shader = MaterialDrawProduce<Shader>();
        const std::string source = MaterialDrawSource();
        ASSERT_TRUE(shader->Parse(source.data(), source.size()));
        Zelva::Material* material = MaterialDrawProduce<Zelva::Material>();
        material->SetShader(shader);
        // The source declares a single subshader with a single pass, so index 0 is the only valid
        // one for both.
        ShaderLab::Pass* pass = shader->GetShaderLabShader()->GetSubShader(0).GetPass(0);

        const int kSize = 32;
        VertexBuffer* vertices = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(vertices, kGfxBufferModeStatic, kGfxBufferModeStatic,
                                   sizeof(kMaterialDrawTriangle), kMaterialDrawTriangle, 0);
        IndexBuffer* indices = device->CreateIndexBuffer();
        device->UpdateIndexBuffer(indices, kGfxBufferModeStatic, kGfxBufferModeStatic,
                                  sizeof(kMaterialDrawIndices), kMaterialDrawIndices, 0);
        // Draws the triangle with the material (and a renderer's own block, when given) and reads
        // the centre pixel and a corner back.
        auto drawFrame = [&](std::vector<uint8_t>& frame, const MaterialPropertyBlock* block = nullptr)
        {
            device->BeginFrame();
            device->SetViewport(RectInt(0, 0, kSize, kSize));
            device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
            Matrix4x4f identity, halve;
            identity.SetIdentity();
            halve.SetIdentity();
            // Scaling x and y by one half shrinks the triangle so that clear colour remains around
            // it. In the 32-pixel viewport an x of -1 becomes -0.5, or pixel 8, and an x of 1
            // becomes 0.5, or pixel 24. It also shows that the matrix reaches the shader, because
            // an unscaled triangle would touch the viewport's edges.
            halve.Get(0, 0) = 0.5f;
            halve.Get(1, 1) = 0.5f;
            device->SetViewMatrix(identity);
            device->SetWorldMatrix(identity);
            device->SetProjectionMatrix(halve);
            // A fresh context for each draw with no property sheet set on it, so _Color can come
            // only from the material or a block.
            ShaderLab::ShaderPassContext context;
            // Binds the pass with the material's present values and returns the channel
            // assignments that the draw call needs. It is called again for every draw, which is
            // how a changed colour is picked up.
            const ChannelAssigns* channels =
                material->SetPassFast(pass, context, ShaderKeywordSet(), shader, 0, true);
            ASSERT_NE(channels, nullptr);
            // Applied after SetPassFast and before the draw, because the block replaces values
            // that the pass has just bound. In the opposite order the pass would bind the
            // material's colour over it.
            if (block != nullptr)
                device->SetMaterialProperties(*block);
            VertexStreamSource stream;
            // One stream of positions; 12 bytes are three floats of four bytes.
            stream.buffer = vertices;
            stream.stride = 12;
            MaterialDrawLayout layout;
            layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
            DrawBuffersRange range;
            // One triangle: three indices over three vertices.
            range.indexCount = 3;
            range.vertexCount = 3;
            device->DrawBuffers(
                indices, &stream, 1, &range, 1,
                device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(&layout)),
                *channels);
            // Zeroed on each call, so pixels left over from an earlier draw cannot satisfy a later
            // check.
            frame.assign(size_t(kSize) * kSize * 4, 0);
            // The pixels are read before EndFrame, while the frame just drawn is still open.
            ASSERT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, frame.data()));
            device->EndFrame();
        };
        auto pixelAt = [](const std::vector<uint8_t>& frame, int x, int y)
        {
            // Four bytes a pixel, rows packed without padding. Pixel (16, 14) starts at (14 * 32 +
            // 16) * 4 = 1856. Alpha is left out of the comparison.
            const uint8_t* p = &frame[(size_t(y) * kSize + size_t(x)) * 4];
            return std::vector<int>{p[0], p[1], p[2]};
        };

        // The same name object serves both the material and the property block further down, so
        // both refer to one property.
        const ShaderLab::FastPropertyName color("_Color");
        material->SetColor(color, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
        std::vector<uint8_t> frame;
        drawFrame(frame);
        // The shrunk triangle spans rows 8 to 24 with its tip at x = 16. At the middle of row 14
        // it reaches from about x = 11.3 to 20.7, so this pixel lies well inside.
        EXPECT_EQ(pixelAt(frame, 16, 14), (std::vector<int>{255, 0, 0})) << "the colour set";
        // The clear colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153.
        EXPECT_EQ(pixelAt(frame, 1, 1), (std::vector<int>{51, 102, 153})) << "outside: the clear colour";

        // Only the property changes; the shader, the pass and the buffers stay as they are. Green
        // is checked first through the immediate quad and then through the buffer draw.
        material->SetColor(color, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        {
            // Immediate-mode quads reach the screen as two triangles.
            device->BeginFrame();
            device->SetViewport(RectInt(0, 0, kSize, kSize));
            device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
            Matrix4x4f identity;
            identity.SetIdentity();
            device->SetViewMatrix(identity);
            device->SetWorldMatrix(identity);
            // No scaling here: the quad's corners are already at 0.5, so it covers pixels 8 to 24
            // in both directions.
            device->SetProjectionMatrix(identity);
            ShaderLab::ShaderPassContext context;
            const ChannelAssigns* channels =
                material->SetPassFast(pass, context, ShaderKeywordSet(), shader, 0, true);
            // The immediate draw takes its channels from the pass just set, so SetPassFast has to
            // come first here too.
            device->ImmediateBegin(kPrimitiveQuads, channels);
            // These corners run clockwise while the buffer triangle runs counter-clockwise. Both
            // are visible because the pass has Cull Off.
            device->ImmediateVertex(-0.5f, -0.5f, 0.0f);
            device->ImmediateVertex(-0.5f, 0.5f, 0.0f);
            device->ImmediateVertex(0.5f, 0.5f, 0.0f);
            device->ImmediateVertex(0.5f, -0.5f, 0.0f);
            device->ImmediateEnd();
            frame.assign(size_t(kSize) * kSize * 4, 0);
            ASSERT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, frame.data()));
            device->EndFrame();
            // This pixel lies next to the quad's centre, where the two triangles meet, so a
            // missing half or a gap along the diagonal can show up here.
            EXPECT_EQ(pixelAt(frame, 16, 16), (std::vector<int>{0, 255, 0})) << "inside the immediate quad";
            EXPECT_EQ(pixelAt(frame, 1, 1), (std::vector<int>{51, 102, 153})) << "outside the immediate quad";
        }
        drawFrame(frame);
        EXPECT_EQ(pixelAt(frame, 16, 14), (std::vector<int>{0, 255, 0})) << "the new colour in the next draw";

        // A renderer's block overrides the pass's value for its draw; names the program does not
        // have (here also the texture's) are passed over; the next pass binds the material's
        // value again.
        MaterialPropertyBlock block;
        block.AddPropertyVector(ShaderLab::FastPropertyName("_NotInTheProgram"), Vector4f(1, 1, 1, 1));
        // Magenta differs from the material's green, the earlier red and the default blue, so only
        // the block can produce it.
        block.AddPropertyColor(color, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f));
        block.AddPropertyTexture(ShaderLab::FastPropertyName("_MainTex"), kTexDim2D, TextureID());
        block.ComputeHash();
        drawFrame(frame, &block);
        EXPECT_EQ(pixelAt(frame, 16, 14), (std::vector<int>{255, 0, 255})) << "the block's colour";
        // No block this time. A value that outlived its draw would still show magenta.
        drawFrame(frame);
        EXPECT_EQ(pixelAt(frame, 16, 14), (std::vector<int>{0, 255, 0})) << "the material's colour again";
        // SetPassFast has run five times by now, with two colours and once with a block following
        // it, yet the material holds a single entry for its one pass.
        EXPECT_EQ(material->GetCachedPassCount(), 1u);
        EXPECT_FALSE(material->IsInCachedMaterialsList()) << "a direct device records nothing";

        // Buffers, material and shader are all released while the device is alive, since TearDown
        // destroys it after the body. The material goes before the shader it was given.
        device->DeleteVertexBuffer(vertices);
        device->DeleteIndexBuffer(indices);
        material->MainThreadCleanup();
        Object::DestroySingleObject(material);
        Object::DestroySingleObject(shader);
    }
}

// A texture that only a property sheet names (not a built-in texture) reaches the pass's
// sampler: here the context's global sheet holds it, as Shader.SetGlobalTexture leaves it.
TEST_F(MaterialDrawTest, ATextureNamedBySheetIsSampledByThePass)
{
    {
        // The sampler _SampledTex is not declared in a Properties block, so the material has no
        // value for it. The fixed coordinate 0.5 makes every covered pixel the same colour.
        const std::string program =
            "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
            "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
            "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _SampledTex;\nout vec4 colour;\n"
            "void main() { colour = texture(_SampledTex, vec2(0.5)); }\n#endif\n";
        const std::string source =
            "Shader \"Test/Sampled\" {\n SubShader {\n  Pass {\n   Cull Off ZTest Always ZWrite Off\n"
            "   Program \"vp\" { SubProgram \"glcore \" { \"" +
            program +
            "\" } }\n"
            "   Program \"fp\" { SubProgram \"glcore \" { \"" +
            program + "\" } }\n  }\n }\n}\n";
        Shader* shader = MaterialDrawProduce<Shader>();
        ASSERT_TRUE(shader->Parse(source.data(), source.size()));
        Zelva::Material* material = MaterialDrawProduce<Zelva::Material>();
        material->SetShader(shader);
        ShaderLab::Pass* pass = shader->GetShaderLabShader()->GetSubShader(0).GetPass(0);

        // One yellow texel, sampled without mipmaps.
        const TextureID texture = GfxDevice::CreateTextureID();
        // Opaque yellow. It differs from the clear colour (51, 102, 153) and from black, so a draw
        // that did not happen and a sampler left empty both fail the check.
        const uint8_t texel[4] = {255, 255, 0, 255};
        device->SetTextureParams(texture, kTexDim2D, 0, 1, 0, 0.0f, false, TextureColorSpace(0));
        // The data is 4 bytes long: one texel of one row with four channels.
        device->UploadTexture2D(texture, kTexDim2D, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0,
                                TextureColorSpace(0));
        // Holds the texture's ID under the property's index. The context below keeps a pointer to
        // this sheet, so it has to stay alive through the SetPassFast call.
        ShaderLab::PropertySheet global(kMemShader);
        global.SetTextureWithTexelSize(ShaderLab::FastPropertyName("_SampledTex").index, texture, 1, 1, 1.0f,
                                       1.0f, 1.0f, 1.0f);

        const int kSize = 16;
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, kSize, kSize));
        device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
        Matrix4x4f identity;
        identity.SetIdentity();
        device->SetViewMatrix(identity);
        device->SetWorldMatrix(identity);
        device->SetProjectionMatrix(identity);
        ShaderLab::ShaderPassContext context;
        // This is the only route from the texture to the pass; without it nothing names a texture
        // for the sampler.
        context.properties = &global;
        const ChannelAssigns* channels =
            material->SetPassFast(pass, context, ShaderKeywordSet(), shader, 0, true);
        ASSERT_NE(channels, nullptr);
        device->ImmediateBegin(kPrimitiveTriangles, channels);
        // One oversized triangle covers the viewport: its long edge runs along x + y = 2 and meets
        // the visible square only at the corner (1, 1).
        device->ImmediateVertex(-1.0f, -1.0f, 0.0f);
        device->ImmediateVertex(3.0f, -1.0f, 0.0f);
        device->ImmediateVertex(-1.0f, 3.0f, 0.0f);
        device->ImmediateEnd();
        std::vector<uint8_t> frame(size_t(kSize) * kSize * 4, 0);
        ASSERT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, frame.data()));
        device->EndFrame();
        // Pixel (8, 8) of a 16-pixel-wide frame starts at byte (8 * 16 + 8) * 4 = 544.
        const uint8_t* centre = &frame[(size_t(8) * kSize + 8) * 4];
        EXPECT_EQ((std::vector<int>{centre[0], centre[1], centre[2]}), (std::vector<int>{255, 255, 0}))
            << "the sheet's texture, not the unbound unit's black";

        // The ID was created by this test, so the test also deletes the texture, before TearDown
        // takes the device away.
        device->DeleteTexture(texture);
        material->MainThreadCleanup();
        Object::DestroySingleObject(material);
        Object::DestroySingleObject(shader);
    }
}

// A renderer's property block names a texture for the pass's sampler: the draw samples the
// block's texture instead of the one the pass bound (here the global sheet's), and the next
// pass without a block samples the pass's texture again.
TEST_F(MaterialDrawTest, APropertyBlocksTextureReplacesThePassTextureForItsDraw)
{
    {
        const std::string program =
            "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
            "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
            "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _SampledTex;\nout vec4 colour;\n"
            "void main() { colour = texture(_SampledTex, vec2(0.5)); }\n#endif\n";
        const std::string source =
            "Shader \"Test/Sampled\" {\n SubShader {\n  Pass {\n   Cull Off ZTest Always ZWrite Off\n"
            "   Program \"vp\" { SubProgram \"glcore \" { \"" +
            program +
            "\" } }\n"
            "   Program \"fp\" { SubProgram \"glcore \" { \"" +
            program + "\" } }\n  }\n }\n}\n";
        Shader* shader = MaterialDrawProduce<Shader>();
        ASSERT_TRUE(shader->Parse(source.data(), source.size()));
        Zelva::Material* material = MaterialDrawProduce<Zelva::Material>();
        material->SetShader(shader);
        ShaderLab::Pass* pass = shader->GetShaderLabShader()->GetSubShader(0).GetPass(0);

        // Makes a one-texel opaque texture of the given colour and returns its ID. The caller must
        // delete it while the device still exists.
        auto texelTexture = [this](uint8_t r, uint8_t g, uint8_t b)
        {
            const TextureID id = GfxDevice::CreateTextureID();
            const uint8_t texel[4] = {r, g, b, 255};
            device->SetTextureParams(id, kTexDim2D, 0, 1, 0, 0.0f, false, TextureColorSpace(0));
            device->UploadTexture2D(id, kTexDim2D, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0,
                                    TextureColorSpace(0));
            return id;
        };
        // Cyan for the sheet and yellow for the block share only the green channel, so the centre
        // pixel tells which texture was sampled.
        const TextureID sheetTexture = texelTexture(0, 255, 255);
        const TextureID blockTexture = texelTexture(255, 255, 0);
        const ShaderLab::FastPropertyName sampled("_SampledTex");
        ShaderLab::PropertySheet global(kMemShader);
        global.SetTextureWithTexelSize(sampled.index, sheetTexture, 1, 1, 1.0f, 1.0f, 1.0f, 1.0f);

        const int kSize = 16;
        // Draws one full-viewport triangle, with the block when one is given, and returns the
        // centre pixel's colour without alpha. The checks inside are EXPECT because an ASSERT
        // contains a plain return, which does not compile in a lambda that returns a value.
        auto centreOfDraw = [&](const MaterialPropertyBlock* block)
        {
            device->BeginFrame();
            device->SetViewport(RectInt(0, 0, kSize, kSize));
            device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 0);
            Matrix4x4f identity;
            identity.SetIdentity();
            device->SetViewMatrix(identity);
            device->SetWorldMatrix(identity);
            device->SetProjectionMatrix(identity);
            ShaderLab::ShaderPassContext context;
            // The sheet is supplied on every draw, with or without a block, so cyan is what the
            // sampler falls back to.
            context.properties = &global;
            const ChannelAssigns* channels =
                material->SetPassFast(pass, context, ShaderKeywordSet(), shader, 0, true);
            EXPECT_NE(channels, nullptr);
            // Follows SetPassFast so that the block's texture takes the place of the one the pass
            // has bound.
            if (block != nullptr)
                device->SetMaterialProperties(*block);
            device->ImmediateBegin(kPrimitiveTriangles, channels);
            device->ImmediateVertex(-1.0f, -1.0f, 0.0f);
            device->ImmediateVertex(3.0f, -1.0f, 0.0f);
            device->ImmediateVertex(-1.0f, 3.0f, 0.0f);
            device->ImmediateEnd();
            std::vector<uint8_t> frame(size_t(kSize) * kSize * 4, 0);
            EXPECT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, frame.data()));
            device->EndFrame();
            const uint8_t* centre = &frame[(size_t(8) * kSize + 8) * 4];
            return std::vector<int>{centre[0], centre[1], centre[2]};
        };

        const std::vector<int> cyan{0, 255, 255}, yellow{255, 255, 0};
        MaterialPropertyBlock block;
        block.AddPropertyTexture(sampled, kTexDim2D, blockTexture);
        MaterialPropertyBlock otherDimension;
        // The same yellow texture, but announced as a cube map while the program samples a 2D
        // texture. The name matches and the dimension does not, so the entry is expected to have
        // no effect.
        otherDimension.AddPropertyTexture(sampled, kTexDimCube, blockTexture);
        EXPECT_EQ(centreOfDraw(nullptr), cyan) << "the pass's texture";
        EXPECT_EQ(centreOfDraw(&block), yellow) << "the block's texture";
        // Shows that the replacement lasted for one draw: binding the pass again brings the
        // sheet's texture back.
        EXPECT_EQ(centreOfDraw(nullptr), cyan) << "the pass's texture again";
        EXPECT_EQ(centreOfDraw(&otherDimension), cyan) << "a block texture of another dimension";

        // Both textures stay alive until the last draw, since the sheet and the blocks refer to
        // them by ID.
        device->DeleteTexture(sheetTexture);
        device->DeleteTexture(blockTexture);
        material->MainThreadCleanup();
        Object::DestroySingleObject(material);
        Object::DestroySingleObject(shader);
    }
}
