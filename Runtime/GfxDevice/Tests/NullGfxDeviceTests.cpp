// The null device: its capabilities and start-up lines, and the state it keeps so that
// render-target and matrix queries answer consistently.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Creates the device with its start-up lines captured, which keeps them out of the test output and
// hands them to a caller that passes a string. Google Test allows one stdout capture at a time, so
// this must not be called while another is running. The caller owns the device.
std::unique_ptr<GfxDevice> MakeNullDevice(std::string* printed = nullptr)
{
    testing::internal::CaptureStdout();
    std::unique_ptr<GfxDevice> device(CreateNullGfxDevice());
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed != nullptr)
        *printed = out;
    return device;
}

TEST(NullGfxDevice, ReportsItsCapabilitiesAndPrintsThemInFourLines)
{
    // Set to true on purpose: the check below that it is false shows that creating the device
    // resets capabilities it does not offer.
    GetGraphicsCaps().supportsComputeShaders = true; // left over from another device
    std::string printed;
    std::unique_ptr<GfxDevice> device = MakeNullDevice(&printed);
    // Compares the whole output, so an extra line, another order or different padding fails too.
    EXPECT_EQ(printed, std::string("NullGfxDevice:\n"
                                   "    Version:  NULL 1.0 [1.0]\n"
                                   "    Renderer: Null Device\n"
                                   "    Vendor:   ") +
                           kNullGfxDeviceVendor + "\n");
    // The capabilities are global, not part of the device; creating the device has filled them by
    // now.
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.rendererString, "Null Device");
    EXPECT_EQ(caps.fixedVersionString, "1.0");
    EXPECT_EQ(caps.driverVersionString, "NULL 1.0 [1.0]");
    EXPECT_EQ(caps.extraString, "(null)");
    EXPECT_EQ(caps.videoMemoryMB, 128.0f);
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.supportedRenderTargetCount, 4);
    EXPECT_FALSE(caps.supportsComputeShaders);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[7]);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(device->GetMaxBufferedFrames(), -1);
    EXPECT_EQ(device->GetPresentMode(), kGfxPresentDirect);
    EXPECT_FALSE(device->IsThreadable());
}

// Most state setters are accepted without effect, so queries keep giving the starting values: a 1
// by 1 viewport and scissor, and matrices with 1 in their first element.
TEST(NullGfxDevice, ViewportScissorAndMatricesStayAtTheirStart)
{
    std::unique_ptr<GfxDevice> device = MakeNullDevice();
    device->SetViewport(RectInt(10, 10, 100, 100));
    device->SetScissorRect(RectInt(1, 2, 3, 4));
    EXPECT_EQ(device->GetViewport(), RectInt(0, 0, 1, 1));
    EXPECT_EQ(device->GetScissorRect(), RectInt(0, 0, 1, 1));
    EXPECT_FALSE(device->IsScissorEnabled());
    Matrix4x4f scale;
    // One element that differs from the starting 1 is enough to show whether a matrix was stored.
    // The world-view matrix is checked too, as it would become 3 if the world matrix were taken
    // over.
    scale[0] = 3.0f;
    device->SetWorldMatrix(scale);
    device->SetProjectionMatrix(scale);
    // Takes the addresses of the results, which requires these getters to return references to
    // matrices that live on in the device.
    for (const Matrix4x4f* m :
         {&device->GetWorldMatrix(), &device->GetViewMatrix(), &device->GetProjectionMatrix(),
          &device->GetWorldViewMatrix(), &device->GetDeviceProjectionMatrix()})
        EXPECT_EQ((*m)[0], 1.0f);
    // Unlike the matrices, this setting is remembered and read back.
    device->SetUserBackfaceMode(true);
    EXPECT_TRUE(device->GetUserBackfaceMode());
    EXPECT_FALSE(device->GetWireframe());
    EXPECT_FALSE(device->IsShaderActive(kShaderVertex));
}

// Follows the active surfaces from the start, through setting and cutting the target list, to
// destroying the targets. At each stage a slot without a surface of its own must answer with the
// back buffer, so callers get a valid handle.
TEST(NullGfxDevice, ActiveSurfacesFallBackToTheBackBuffer)
{
    std::unique_ptr<GfxDevice> device = MakeNullDevice();
    RenderSurfaceHandle backColor = device->GetBackBufferColorSurface();
    RenderSurfaceHandle backDepth = device->GetBackBufferDepthSurface();
    ASSERT_TRUE(backColor.IsValid());
    ASSERT_TRUE(backDepth.IsValid());
    EXPECT_EQ(backColor.object->colorSurface, 1);
    EXPECT_EQ(backColor.object->backBuffer, 1);
    EXPECT_EQ(backDepth.object->colorSurface, 0);
    EXPECT_EQ(backDepth.object->backBuffer, 1);
    EXPECT_EQ(backColor.object->samples, 1);
    // Before any targets are set, the back buffer already counts as one active color target.
    EXPECT_EQ(device->GetActiveRenderTargetCount(), 1);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), backColor);

    // Texture 7, 64 by 32, with 4 samples asked for; the surface still reports one.
    RenderSurfaceHandle a = device->CreateRenderColorSurface(7, 64, 32, 4, 0, kTexDim2D, 0, 0);
    RenderSurfaceHandle b = device->CreateRenderColorSurface(8, 16, 16, 1, 0, kTexDim2D, 0, 0);
    RenderSurfaceHandle z = device->CreateRenderDepthSurface(9, 64, 32, 1, kTexDim2D, 2, 0);
    EXPECT_EQ(a.object->textureID, 7);
    EXPECT_EQ(a.object->width, 64);
    EXPECT_EQ(a.object->height, 32);
    EXPECT_EQ(a.object->samples, 1) << "one sample whatever is asked";
    EXPECT_EQ(a.object->colorSurface, 1);
    EXPECT_EQ(z.object->colorSurface, 0);

    RenderSurfaceSetup setup;
    // The setup takes the surface objects, not the handles, so the surfaces must exist while they
    // are set as targets.
    setup.color[0] = a.object;
    setup.color[1] = b.object;
    setup.color[2] = a.object; // beyond the count: ignored
    setup.colorCount = 2;
    setup.depth = z.object;
    device->SetRenderTargets(setup);
    EXPECT_EQ(device->GetActiveRenderTargetCount(), 2);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), a);
    EXPECT_EQ(device->GetActiveRenderColorSurface(1), b);
    // Slot 2 was filled in the setup but lies beyond colorCount. Slot 5 was left unset, and -1 and
    // 8 are outside the eight slots; all of them fall back instead of failing.
    EXPECT_EQ(device->GetActiveRenderColorSurface(2), backColor);
    EXPECT_EQ(device->GetActiveRenderColorSurface(5), backColor);
    EXPECT_EQ(device->GetActiveRenderColorSurface(-1), backColor);
    EXPECT_EQ(device->GetActiveRenderColorSurface(8), backColor);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), z);
    // The size is that of the first color target and the depth surface, 64 by 32, not the 16 by 16
    // of the second color target.
    EXPECT_EQ(device->GetCurrentTargetWidth(), 64);
    EXPECT_EQ(device->GetCurrentTargetHeight(), 32);

    setup.colorCount = 20; // more than 8 targets are cut to 8
    device->SetRenderTargets(setup);
    EXPECT_EQ(device->GetActiveRenderTargetCount(), 8);

    // Destroying an active target leaves no dangling active surface behind.
    device->DestroyRenderSurface(a);
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), backColor);
    device->DestroyRenderSurface(b);
    device->DestroyRenderSurface(z);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), backDepth);

    // The back-buffer records are never deleted.
    device->DestroyRenderSurface(backColor);
    EXPECT_TRUE(backColor.IsValid());
    EXPECT_EQ(device->GetBackBufferColorSurface(), backColor);
    // An empty handle is accepted as well, so callers need no check before destroying.
    RenderSurfaceHandle none;
    device->DestroyRenderSurface(none);
}

// Code written for a real device must run unchanged here: creation gives non-null objects, writes
// give null pointers, and a frame with drawing in it passes without effect.
TEST(NullGfxDevice, AcceptsEveryCallWithPlaceholdersAndDeletesWhatItMade)
{
    std::unique_ptr<GfxDevice> device = MakeNullDevice();
    GfxBlendState blend;
    DeviceBlendState* first = device->CreateBlendState(blend);
    blend.srcBlend = 5;
    // The same pointer comes back for a different description, so state objects of this device
    // cannot be told apart by address.
    EXPECT_EQ(device->CreateBlendState(blend), first) << "one placeholder for every description";
    EXPECT_NE(device->CreateDepthState(GfxDepthState()), nullptr);
    EXPECT_NE(device->CreateStencilState(GfxStencilState()), nullptr);
    EXPECT_NE(device->CreateRasterState(GfxRasterState()), nullptr);

    CreateGpuProgramOutput output;
    GpuProgram* program = device->CreateGpuProgram("#version 330\nvoid main(){}", output);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    const uint8_t values[4] = {};
    // Returns the pointer it was given, not one moved past the consumed values.
    EXPECT_EQ(program->ApplyGpuProgram(GpuProgramParameters(), values), values) << "applies nothing";
    device->DestroyGpuProgram(program);
    device->DestroyGpuProgram(nullptr);

    IndexBuffer* indices = device->CreateIndexBuffer();
    VertexBuffer* vertices = device->CreateVertexBuffer();
    ASSERT_NE(indices, nullptr);
    // Size and mode are recorded on the buffer although there is no memory behind them, which is
    // why the write calls below return null.
    device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, kGfxBufferModeStatic, 96, nullptr, 0);
    EXPECT_EQ(vertices->GetBufferSize(), 96u);
    EXPECT_EQ(vertices->GetMode(), kGfxBufferModeDynamic);
    EXPECT_EQ(device->BeginWriteVertices(vertices, 0, 96), nullptr) << "no storage: callers write nothing";
    EXPECT_EQ(device->BeginWriteIndices(indices, 0, 6), nullptr);
    device->DeleteIndexBuffer(indices);
    device->DeleteVertexBuffer(vertices);

    uint8_t rgba[4] = {1, 2, 3, 4};
    // Reports success while leaving the pixels untouched, so callers cannot rely on the buffer
    // being filled.
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, 1, 1, rgba));
    EXPECT_EQ(rgba[0], 1) << "writes nothing";
    device->BeginFrame();
    EXPECT_TRUE(device->IsInsideFrame());
    // With no write pointer to be had, this batch is dropped; the calls must still be harmless
    // inside a frame.
    device->ImmediateBegin(kPrimitiveTriangles, nullptr);
    device->ImmediateVertex(0, 0, 0);
    device->ImmediateEnd();
    device->EndFrame();
    EXPECT_FALSE(device->IsInsideFrame());

    // GetMode and the chunk calls are tested on the concrete type, so the cast also checks which
    // kind of buffer the device made.
    DynamicGeometryBuffer* vbo = dynamic_cast<DynamicGeometryBuffer*>(&device->GetDynamicVBO());
    ASSERT_NE(vbo, nullptr);
    EXPECT_EQ(vbo->GetMode(), 1);
    DynamicVBOChunkHandle chunk;
    EXPECT_FALSE(vbo->GetChunk(12, 3, 0, kPrimitiveTriangles, chunk)) << "nothing to map on the null device";
    EXPECT_EQ(chunk.vbPtr, nullptr);
    // Freeing a chunk that was refused must be accepted, as must ending the frame after it.
    vbo->FreeChunk(chunk);
    device->EndDynamicVBOFrame();
}
} // namespace
