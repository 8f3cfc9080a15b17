/*
 * Drives a complete D3D11 device and checks it through the calls its context records, the
 * descriptions and memory of the native objects, and the captured log. The fixture's SetUp makes
 * only a window; a test calls Create to get the device, its back buffer and an empty call log, and
 * most of the rest depends on that having happened. Programs made through the fixture live in it
 * until teardown, while surfaces and buffers are released by the test that made them. Several
 * tests change process-wide state, such as the graphics capabilities, the sample limit, the VR
 * device or the next native result, and TearDown puts it back. Expected numbers are written out by
 * hand, so a change of coordinate flipping, slot numbering or argument order shows up here.
 */
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D/D3D11Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11GpuPrograms.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexChannelsLayout.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace d3d;

namespace
{
// The window only serves as the output of the swap chain, so its messages get the default
// handling.
win32::LRESULT DeviceTestProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                              win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

// A container whose input signature asks for POSITION 0 (names after the table).
dynamic_array<std::uint8_t> PositionContainer()
{
    // The chunk starts with its four-letter tag and a size of zero, which is patched once the
    // contents are complete.
    std::vector<std::uint8_t> isgn = {'I', 'S', 'G', 'N', 0, 0, 0, 0};
    // One element, whose table starts 8 bytes into the contents. The eight words take 32 bytes, so
    // the name that follows them starts at offset 32, the value given in the third word. Changing
    // the number of words would require changing that offset too.
    const std::uint32_t words[] = {1, 8, 32, 0, 0, 0, 0, 0};
    // Words are stored lowest byte first, whatever the byte order of the machine.
    for (std::uint32_t word : words)
        for (int b = 0; b < 4; ++b)
            isgn.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
    for (char c : std::string("POSITION"))
        isgn.push_back(static_cast<std::uint8_t>(c));
    isgn.push_back(0);
    // The size leaves out the 8 bytes of tag and size: 32 bytes of words, 8 letters and the
    // closing zero make 41.
    const std::uint32_t size = static_cast<std::uint32_t>(isgn.size() - 8);
    for (int b = 0; b < 4; ++b)
        isgn[4 + b] = static_cast<std::uint8_t>(size >> (8 * b));
    // The size field of 4 covers the one word that follows it.
    const std::uint8_t shdr[] = {'S', 'H', 'D', 'R', 4, 0, 0, 0, 0x40, 0, 1, 0};
    const std::uint8_t* chunks[] = {isgn.data(), shdr};
    dynamic_array<std::uint8_t> container;
    BuildDXBCContainer(chunks, 2, container);
    return container;
}

// Writes the tag, a space and then two letters per container byte, high half first, each half
// counted from 'a'. The byte 0x4F becomes "ep".
std::string PositionProgramText(const char* tag)
{
    std::string text = std::string(tag) + " ";
    for (std::uint8_t byte : PositionContainer())
    {
        text += static_cast<char>('a' + (byte >> 4));
        text += static_cast<char>('a' + (byte & 15));
    }
    return text;
}

// Answers that it paces frames itself, in which case the device must not add its own throttling on
// top.
class HeadsetThatPresents : public IVRDevice
{
public:
    void SetPause(bool) override {}
    bool PacesFrames() const override { return true; }
};

class D3D11DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The class has to be registered before a window can name it. Its name is fixed, so
        // TearDown unregisters it to let the next test register it again.
        win32::WindowClass windowClass;
        windowClass.windowProcedure = DeviceTestProc;
        windowClass.className = u"ZelvaDeviceTestClass";
        windowClass.instance = GetInstanceHandle();
        ASSERT_NE(win32::RegisterClass(windowClass), 0);
        m_Window = win32::CreateWindowEx(0, u"ZelvaDeviceTestClass", u"main", 0, 0, 0, 800, 600, nullptr,
                                         nullptr, GetInstanceHandle(), nullptr);
        ASSERT_NE(m_Window, nullptr);
    }
    // The order matters. Programs are released before the device, and the global device pointer is
    // cleared before the object behind it is destroyed. The texture id map goes after the device,
    // the reverse of Create, which sets it up first.
    void TearDown() override
    {
        SetD3D11LetterboxQuery(nullptr);
        SetIVRDevice(nullptr);
        m_Programs.clear();
        SetRealGfxDevice(nullptr);
        m_Device.reset();
        TextureIdMap::Uninitialize();
        SetMaxSampleCountForTests(8);
        ClearD3D11NextResultsForTests();
        // Some tests lower the feature level in the shared capabilities; a fresh value keeps that
        // from reaching the next test.
        GetGraphicsCaps() = GraphicsCaps();
        win32::DestroyWindow(m_Window);
        win32::UnregisterClass(u"ZelvaDeviceTestClass", GetInstanceHandle());
        const char* arguments[] = {"zelva_runner"};
        SetupArgv(1, arguments);
    }
    // The device with a window back buffer of that size (the window is 800 x 600).
    void Create(int width = 800, int height = 600, std::vector<const char*> arguments = {})
    {
        // The first argument is the program name, so the switches of the test have to start at the
        // second place.
        arguments.insert(arguments.begin(), "zelva_runner");
        SetupArgv(static_cast<int>(arguments.size()), arguments.data());
        // The id map must exist before textures get their ids, so it is set up ahead of the
        // device.
        TextureIdMap::Initialize();
        m_Device.reset(static_cast<GfxDeviceD3D11*>(CreateGfxDeviceD3D11(DisplaySettingsFromCommandLine())));
        ASSERT_NE(m_Device, nullptr);
        SetRealGfxDevice(m_Device.get());
        int results[4];
        // The window stays 800 x 600 while width and height choose the back buffer. When they are
        // smaller, as with 400 x 300, the device renders into an intermediate buffer that is
        // stretched at present.
        ASSERT_TRUE(SetResolutionD3D11(m_Device.get(), m_Window, 800, 600, false, false,
                                       DisplaySettingsForSwitch(width, height, 60, 1, 1), results));
        Context().SetCallRecording(true);
        // Drops what has been logged so far, so that a test counts from zero.
        Context().ClearCalls();
    }
    ID3D11DeviceContext& Context() { return *GetD3D11Context(); }
    size_t Count(const char* name) { return Context().CountCalls(name); }
    // Gives the argument lists of one call name in the order the calls were made, with pointers as
    // integers. The lists are copies and stay valid after ClearCalls.
    std::vector<std::vector<std::uint64_t>> Calls(const char* name)
    {
        std::vector<std::vector<std::uint64_t>> out;
        for (const D3D11Call& call : Context().GetCalls())
            if (call.name == name)
                out.push_back(call.args);
        return out;
    }
    // The fixture owns the program. The returned pointer stays good when more programs are added,
    // because the vector moves its owning pointers and not the programs.
    GpuProgramD3D11* Program(int stage, const char* tag)
    {
        m_Programs.emplace_back(CreateGpuProgramD3D11(stage, PositionProgramText(tag)));
        EXPECT_TRUE(m_Programs.back()->IsSupported());
        return m_Programs.back().get();
    }
    // Binds the programs (by stage, null for none) with empty parameters.
    void Bind(GpuProgram* vertex, GpuProgram* hull = nullptr)
    {
        // The one parameter set is shared by each stage, also those without a program. It holds no
        // values, so the value buffers can stay null.
        m_Params.MakeReady();
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* params[kShaderTypeCount] = {};
        uint8_t* buffers[kShaderTypeCount] = {};
        programs[kShaderVertex] = vertex;
        programs[kShaderHull] = hull;
        for (int i = 0; i < kShaderTypeCount; ++i)
            params[i] = &m_Params;
        m_Device->SetShadersThreadable(programs, params, buffers);
    }
    // Builds a surface from its record up, without going through CreateRenderColorSurface. The
    // fields must be filled before the native texture is made, since it is made from them. The
    // result is handed back through Free, not through DestroyRenderSurface.
    RenderColorSurfaceD3D11* RenderTexture(int width, int height, int format, int samples)
    {
        auto* surface = static_cast<RenderColorSurfaceD3D11*>(m_Device->AllocRenderSurface(true));
        surface->width = width;
        surface->height = height;
        surface->format = format;
        surface->samples = samples;
        surface->textureID = GfxDevice::CreateTextureID();
        EXPECT_TRUE(CreateD3D11RenderTexture(*surface));
        return surface;
    }
    // The native objects are released first, while the record that points to them still exists.
    void Free(RenderColorSurfaceD3D11* surface)
    {
        ReleaseD3D11ColorSurface(*surface);
        m_Device->DeallocRenderSurface(surface);
    }

    win32::HWND m_Window = nullptr;
    std::unique_ptr<GfxDeviceD3D11> m_Device;
    std::vector<std::unique_ptr<GpuProgramD3D11>> m_Programs;
    GpuProgramParameters m_Params;
};
} // namespace

TEST_F(D3D11DeviceTest, ViewportAndScissorAreFlippedOnTheBackBufferOnly)
{
    Create();
    m_Device->SetViewport(RectInt(0, 0, 800, 100));
    // The engine counts y from the bottom and the native viewport from the top, so the rectangle
    // starts at 600 - 0 - 100 = 500. The first number is the count of viewports. GetViewport below
    // still answers the unflipped rectangle.
    EXPECT_EQ(Calls("RSSetViewports").back(), (std::vector<std::uint64_t>{1, 0, 500, 800, 100}));
    EXPECT_EQ(m_Device->GetViewport(), RectInt(0, 0, 800, 100));
    m_Device->SetScissorRect(RectInt(10, 20, 30, 40));
    // A native scissor is given as left, top, right, bottom. With a height of 600, y = 20 and 40
    // rows give a top of 600 - 20 - 40 = 540 and a bottom of 580; the right edge is 10 + 30 = 40.
    EXPECT_EQ(Calls("RSSetScissorRects").back(), (std::vector<std::uint64_t>{1, 10, 540, 40, 580}));
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->IsScissorEnabled());

    // The texture is as large as the back buffer, so only the kind of target can explain why the
    // viewport is not flipped below.
    RenderColorSurfaceD3D11* texture = RenderTexture(800, 600, 0, 1);
    RenderSurfaceSetup setup;
    setup.color[0] = texture;
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(Count("OMSetRenderTargets"), 1u);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, texture);
    // The same targets again make no native call.
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(Count("OMSetRenderTargets"), 1u);
    m_Device->SetViewport(RectInt(0, 0, 800, 100));
    EXPECT_EQ(Calls("RSSetViewports").back(), (std::vector<std::uint64_t>{1, 0, 0, 800, 100}));
    // Returns to the back buffer, so that the texture is no longer a target when it is freed.
    m_Device->SetStereoTarget(0);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, GetEngineBackBuffer(0));
    Free(texture);
}

TEST_F(D3D11DeviceTest, EqualDrawsSendLayoutAndTopologyOnceButTheIndexBufferPerRecord)
{
    Create();
    Bind(Program(kShaderVertex, "vs_dx11"));
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    // Four vertices of three floats each. Their values do not matter, because only the calls are
    // checked.
    const float positions[12] = {};
    const std::uint16_t triangle[6] = {0, 1, 2, 2, 1, 3};
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeStatic, kGfxBufferModeStatic, sizeof(positions),
                                 positions, 0);
    m_Device->UpdateIndexBuffer(indices, kGfxBufferModeStatic, kGfxBufferModeStatic, sizeof(triangle),
                                triangle, 0);
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 12;
    DrawBuffersRange ranges[2];
    ranges[0].indexCount = 3;
    // Ranges give their start in bytes: 6 bytes are three 16-bit indices, so this range draws the
    // second triangle.
    ranges[1].firstIndexByte = 6;
    ranges[1].indexCount = 3;
    ranges[1].baseVertex = 1;
    ChannelInfo layout[kShaderChannelCount];
    layout[0].format = kChannelFormatFloat;
    layout[0].dimension = 3;
    VertexDeclaration* declaration =
        m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout));
    ChannelAssigns channels;
    Context().ClearCalls();
    // Two equal calls with two ranges each. Layout, topology and shader are compared with what was
    // sent last and go out once, vertex buffers go out once per call, and the index buffer goes
    // out for each range, 2 * 2 = 4 times.
    m_Device->DrawBuffers(indices, &stream, 1, ranges, 2, declaration, channels);
    m_Device->DrawBuffers(indices, &stream, 1, ranges, 2, declaration, channels);
    EXPECT_EQ(Count("IASetInputLayout"), 1u);
    ASSERT_EQ(Calls("IASetInputLayout").size(), 1u);
    EXPECT_NE(Calls("IASetInputLayout")[0][0], 0u) << "the layout matches the program's signature";
    // 4 is the native value for a triangle list.
    EXPECT_EQ(Calls("IASetPrimitiveTopology"), (std::vector<std::vector<std::uint64_t>>{{4}}));
    EXPECT_EQ(Count("IASetIndexBuffer"), 4u);
    EXPECT_EQ(Count("VSSetShader"), 1u) << "an unchanged shader is not set again";
    const auto draws = Calls("DrawIndexed");
    ASSERT_EQ(draws.size(), 4u);
    // The arguments are index count, first index and base vertex, so the byte offset of 6 arrives
    // as 6 / 2 = 3 and the base vertex of 1 unchanged.
    EXPECT_EQ(draws[1], (std::vector<std::uint64_t>{3, 3, 1})) << "first index = byte offset / 2";
    EXPECT_EQ(Count("IASetVertexBuffers"), 2u);

    // With a hull program a strip is not drawn; triangles become 3-point patches.
    Bind(m_Programs[0].get(), Program(kShaderHull, "hs_5_0"));
    Context().ClearCalls();
    ranges[0].topology = kPrimitiveTriangleStrip;
    m_Device->DrawBuffers(indices, &stream, 1, ranges, 1, declaration, channels);
    EXPECT_EQ(Count("DrawIndexed"), 0u);
    // The index buffer still goes out for the strip, although its draw is skipped.
    EXPECT_EQ(Count("IASetIndexBuffer"), 1u);
    ranges[0].topology = kPrimitiveTriangles;
    m_Device->DrawBuffers(indices, &stream, 1, ranges, 1, declaration, channels);
    // Patch lists start at 33 for one control point, so three points give 35.
    EXPECT_EQ(Calls("IASetPrimitiveTopology").back(), (std::vector<std::uint64_t>{35}));
    EXPECT_EQ(Count("DrawIndexed"), 1u);

    // After InvalidateState everything is sent again.
    Bind(m_Programs[0].get());
    m_Device->InvalidateState();
    Bind(m_Programs[0].get());
    Context().ClearCalls();
    m_Device->DrawBuffers(nullptr, &stream, 1, ranges, 1, declaration, channels);
    // Program and declaration are those of the draws above, so without the invalidation the layout
    // would have been skipped as unchanged.
    EXPECT_EQ(Count("IASetInputLayout"), 1u);
    EXPECT_EQ(Count("IASetPrimitiveTopology"), 1u);
    EXPECT_EQ(Calls("Draw").size(), 1u) << "without an index buffer the vertices are drawn";
    m_Device->DrawNullGeometry(kPrimitivePoints, 5, 3);
    // Five vertices in three instances, starting at zero. No vertex data is read, so the input
    // layout is set to null; the vertex shader has to make its positions itself.
    EXPECT_EQ(Calls("DrawInstanced").back(), (std::vector<std::uint64_t>{5, 3, 0, 0}));
    EXPECT_EQ(Calls("IASetInputLayout").back(), (std::vector<std::uint64_t>{0}));
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DeleteIndexBuffer(indices);
}

TEST_F(D3D11DeviceTest, ForcedGpuCountIsClampedAndTheFrameIndexCyclesAtPresent)
{
    struct Case
    {
        std::vector<const char*> arguments;
        int count;
    };
    // The count is held between 1 and 4: a missing switch and 0 both give 1, 3 is taken as it is,
    // and 8 is cut to 4.
    const Case cases[] = {
        {{}, 1}, {{"-force-multigpu", "0"}, 1}, {{"-force-multigpu", "3"}, 3}, {{"-force-multigpu", "8"}, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        std::vector<const char*> arguments = c.arguments;
        arguments.insert(arguments.begin(), "zelva_runner");
        SetupArgv(static_cast<int>(arguments.size()), arguments.data());
        EXPECT_EQ(GetD3D11ForcedGpuCount(GfxDeviceSwitchesFromCommandLine()), c.count);
    }
    Create(800, 600, {"-force-multigpu", "8"});
    EXPECT_EQ(m_Device->GetActiveGPUCount(), 4);
    std::vector<int> indices;
    for (int frame = 0; frame < 5; ++frame)
    {
        // The index is read before the present that advances it, so the first frame sees 0 and the
        // fifth, after four presents, is back at 0.
        indices.push_back(m_Device->GetActiveGPUIndex());
        // The back buffer is as large as the window, so nothing has to be stretched and no channel
        // assignments are needed.
        m_Device->PresentFrame(nullptr);
    }
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 0}));
}

TEST_F(D3D11DeviceTest, ResolvesCopyOrResolveMatchingSurfacesAndRefuseOthers)
{
    Create();
    RenderColorSurfaceD3D11* a = RenderTexture(64, 64, 0, 1);
    RenderColorSurfaceD3D11* b = RenderTexture(64, 64, 0, 1);
    RenderColorSurfaceD3D11* other = RenderTexture(64, 64, 2, 1);
    RenderColorSurfaceD3D11* small = RenderTexture(32, 64, 0, 1);
    // Marks the source. A resolve carries the clear colour along with the pixels, so the mark
    // tells an accepted target from a refused one.
    a->texture->clearColor[0] = 0.5f;
    struct Case
    {
        RenderSurfaceBase* source;
        RenderSurfaceBase* destination;
        const char* message;
    };
    // Each row differs from the source in one respect: the pixel format, the width, or having no
    // destination at all. A null destination is reported like a surface that is not a colour
    // surface.
    const Case refused[] = {{a, other, "RenderTexture: Resolving surfaces of different formats."},
                            {a, small, "RenderTexture: Resolving surfaces of different sizes."},
                            {a, nullptr, "RenderTexture: Resolving non-color surfaces."}};
    for (const Case& c : refused)
    {
        testing::internal::CaptureStdout();
        m_Device->ResolveColorSurface(RenderSurfaceHandle(c.source), RenderSurfaceHandle(c.destination));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
    EXPECT_EQ(Count("CopyResource") + Count("ResolveSubresource"), 0u);
    EXPECT_EQ(other->texture->clearColor[0], 0.0f) << "the target is left alone";

    m_Device->ResolveColorSurface(RenderSurfaceHandle(a), RenderSurfaceHandle(b));
    // Both surfaces have one sample, so a plain copy is enough. The four-sample source further
    // down needs a real resolve.
    EXPECT_EQ(Count("CopyResource"), 1u);
    EXPECT_EQ(b->texture->clearColor[0], 0.5f);

    RenderColorSurfaceD3D11* multi = RenderTexture(64, 64, 0, 4);
    // The flags are set on the finished surface just to make the resolve ask for the lower levels.
    // Mip generation works through a shader view, so the expected count depends on whether the
    // surface has one.
    b->flags = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
    m_Device->ResolveColorSurface(RenderSurfaceHandle(multi), RenderSurfaceHandle(b));
    EXPECT_EQ(Count("ResolveSubresource"), 1u);
    EXPECT_EQ(Count("GenerateMips"), b->shaderResourceView != nullptr ? 1u : 0u);
    for (RenderColorSurfaceD3D11* surface : {a, b, other, small, multi})
        Free(surface);
}

TEST_F(D3D11DeviceTest, ASmallerBackBufferIsStretchedIntoTheLetterboxWithOneQuad)
{
    Create(400, 300);
    ASSERT_TRUE(IsD3D11BackBufferIntermediate());
    // Gives a rectangle 800 wide and 450 high in the 800 x 600 window, which leaves (600 - 450) /
    // 2 = 75 rows above and below. The query is global and is removed in TearDown.
    SetD3D11LetterboxQuery(
        [](int* x, int* y, int* width, int* height)
        {
            *x = 0;
            *y = 75;
            *width = 800;
            *height = 450;
            return true;
        });
    // Without the screen's channel assignments there is nothing to stretch with.
    m_Device->PresentFrame(nullptr);
    // Both kinds of draw are added up, so the test holds whether or not the quad uses an index
    // buffer.
    EXPECT_EQ(Count("DrawIndexed") + Count("Draw"), 0u);
    Context().ClearCalls();
    ChannelAssigns channels;
    m_Device->PresentFrame(&channels);
    EXPECT_EQ(Count("DrawIndexed") + Count("Draw"), 1u);
    // The quad is drawn into the letterbox rectangle of the swap chain's surface (which has
    // no back-buffer mark, so the rectangle is taken as given).
    const auto viewports = Calls("RSSetViewports");
    ASSERT_GE(viewports.size(), 1u);
    EXPECT_EQ(viewports[0], (std::vector<std::uint64_t>{1, 0, 75, 800, 450}));
    ASSERT_FALSE(Calls("PSSetShaderResources").empty());
    // The arguments are first slot, count and view, so index 2 is the texture the quad reads: the
    // engine's own back buffer, not the surface of the swap chain.
    EXPECT_EQ(Calls("PSSetShaderResources")[0][2],
              reinterpret_cast<std::uintptr_t>(GetEngineBackBuffer(0)->shaderResourceView));
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, GetEngineBackBuffer(0)) << "targets restored";
    EXPECT_EQ(Count("Present"), 0u) << "(the swap chain is not a context call)";
}

TEST_F(D3D11DeviceTest, AVRDeviceThatPresentsGetsNoThrottleQuery)
{
    Create();
    m_Device->PresentFrame(nullptr);
    // An ordinary present leaves one query in the queue, which is the baseline for the comparison
    // with the head-set.
    EXPECT_EQ(m_Device->GetQueuedFrameQueryCount(), 1u);
    HeadsetThatPresents headset;
    SetIVRDevice(&headset);
    Context().ClearCalls();
    m_Device->PresentFrame(nullptr);
    // Ending a query would show up as a context call. None is made, and the queue still holds just
    // the query of the earlier present.
    EXPECT_EQ(Count("End"), 0u);
    EXPECT_EQ(m_Device->GetQueuedFrameQueryCount(), 1u);
}

TEST_F(D3D11DeviceTest, BuffersFollowTheirModeAndLogFailedLocks)
{
    Create();
    VertexBufferD3D11* buffer = static_cast<VertexBufferD3D11*>(m_Device->CreateVertexBuffer());
    const std::uint8_t data[128] = {};
    // Mode 0 is re-created on every update.
    m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, 128, data, 0);
    ID3D11Buffer* first = buffer->GetNativeBuffer();
    // The extra reference keeps the old buffer alive. Without it the new buffer could be given the
    // same address, and comparing the pointers would prove nothing.
    first->AddRef();
    m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, 128, data, 0);
    EXPECT_NE(buffer->GetNativeBuffer(), first);
    EXPECT_EQ(buffer->GetNativeBuffer()->Desc().Usage, D3D11_USAGE_DEFAULT);
    first->Release();
    EXPECT_EQ(buffer->GetNativeBuffer()->GetDebugName(), "VertexBuffer-128");

    // Mode 2: a lock at 64 appends without discarding, at 0 it discards.
    m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeDynamicNoDiscard, kGfxBufferModeStatic, 128, nullptr,
                                 0);
    Context().ClearCalls();
    // The lock covers bytes 64 to 95. The pointer is already moved to the requested offset, so the
    // caller writes at its start.
    std::uint8_t* at64 = static_cast<std::uint8_t*>(m_Device->BeginWriteVertices(buffer, 64, 32));
    ASSERT_NE(at64, nullptr);
    EXPECT_EQ(at64, buffer->GetNativeBuffer()->memory.data() + 64);
    m_Device->EndWriteVertices(buffer, 32);
    ASSERT_NE(m_Device->BeginWriteVertices(buffer, 0, 32), nullptr);
    m_Device->EndWriteVertices(buffer, 32);
    // The third argument of a map is its kind. Appending promises not to touch bytes the GPU may
    // still read; starting over at 0 gives the old contents up, so the driver can hand out fresh
    // memory.
    const auto maps = Calls("Map");
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0][2], D3D11_MAP_WRITE_NO_OVERWRITE);
    EXPECT_EQ(maps[1][2], D3D11_MAP_WRITE_DISCARD);
    // 120 + 32 = 152 is more than 128. A null answer means that nothing is locked, so no
    // EndWriteVertices follows.
    EXPECT_EQ(m_Device->BeginWriteVertices(buffer, 120, 32), nullptr) << "no write past the end";

    // Mode 3 is also a stream-output target.
    m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeStreamOut, kGfxBufferModeStatic, 128, data, 0);
    EXPECT_EQ(buffer->GetNativeBuffer()->Desc().BindFlags,
              D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_STREAM_OUTPUT);

    // A failed creation leaves no native buffer; a lock then logs and answers null.
    SetD3D11NextResultForTests("CreateBuffer", E_OUTOFMEMORY);
    testing::internal::CaptureStdout();
    m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferModeStatic, 256, data, 0);
    void* locked = m_Device->BeginWriteVertices(buffer, 0, 16);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(locked, nullptr);
    EXPECT_EQ(buffer->GetNativeBuffer(), nullptr);
    // The mode is the requested one although there is no native buffer, so the null buffer, not
    // the mode, tells that creation failed.
    EXPECT_EQ(buffer->GetD3D11Mode(), kGfxBufferModeDynamic);
    EXPECT_NE(log.find("d3d11: failed to create vertex buffer of size 256 [0x8007000E]\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("d3d11: attempt to lock null vertex buffer\n"), std::string::npos) << log;

    // A failed index creation leaves a released buffer.
    IndexBufferD3D11* indices = static_cast<IndexBufferD3D11*>(m_Device->CreateIndexBuffer());
    // An index buffer behaves differently from the vertex buffer above: after a failed creation
    // its mode goes to the released value and does not keep the requested one.
    SetD3D11NextResultForTests("CreateBuffer", E_OUTOFMEMORY);
    testing::internal::CaptureStdout();
    m_Device->UpdateIndexBuffer(indices, kGfxBufferModeStatic, kGfxBufferModeStatic, 12, data, 0);
    // The text is dropped; capturing it just keeps the expected error out of the test output.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(indices->GetD3D11Mode(), kD3D11BufferModeReleased);
    m_Device->DeleteIndexBuffer(indices);
    // The buffer has no native object since the failed update, so this also shows that such a
    // buffer can be deleted.
    m_Device->DeleteVertexBuffer(buffer);
}

TEST_F(D3D11DeviceTest, InputLayoutsForChannelMasksUseOneDefaultStream)
{
    Create();
    ChannelInfo channels[kShaderChannelCount];
    // Position (float x 3) and the first texture coordinate (float x 2).
    EXPECT_EQ(BuildDefaultChannelInfo(0x9, kVertexChannelsDefault, channels), 20u);
    EXPECT_EQ(channels[3].offset, 12);
    EXPECT_EQ(channels[3].dimension, 2);
    EXPECT_EQ(channels[1].dimension, 0) << "channels outside the mask are left alone";

    const dynamic_array<std::uint8_t> shader = PositionContainer();
    VertexDeclarationCacheD3D11& cache = m_Device->GetVertexDeclarationCache();
    ID3D11InputLayout* layout = cache.GetInputLayoutForChannels(0x9, shader.data(), shader.size(), false, 0);
    ASSERT_NE(layout, nullptr);
    // The layout describes the whole set of channels, not just the two in the mask, so that a
    // channel keeps its own index in the list.
    ASSERT_EQ(layout->elements.size(), size_t(kD3D11VertexChannelCount));
    EXPECT_EQ(layout->elements[0].desc.Format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(layout->elements[3].desc.AlignedByteOffset, 12u);
    // The same mask and shader give the cached layout; a shader without a signature none.
    EXPECT_EQ(cache.GetInputLayoutForChannels(0x9, shader.data(), shader.size(), false, 0), layout);
    // With a count of 0 the chunk list is not read, and the result is a container without an input
    // signature. No layout can be matched against it, hence the null answer.
    const std::uint8_t* noChunks = nullptr;
    dynamic_array<std::uint8_t> empty;
    BuildDXBCContainer(&noChunks, 0, empty);
    EXPECT_EQ(cache.GetInputLayoutForChannels(0x9, empty.data(), empty.size(), false, 0), nullptr);
}

TEST_F(D3D11DeviceTest, RenderTexturesClampTheirSamplesAndRegisterTheirViews)
{
    Create();
    // Lowers the limit below the 8 samples requested next, so that the clamp has something to do.
    SetMaxSampleCountForTests(4);
    const TextureID id = GfxDevice::CreateTextureID();
    testing::internal::CaptureStdout();
    RenderSurfaceHandle color =
        m_Device->CreateRenderColorSurface(id, 64, 32, 8, 1, kTexDim2D, 0, kSurfaceCreateMipmap);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(color.IsValid());
    auto* surface = static_cast<RenderColorSurfaceD3D11*>(color.object);
    EXPECT_EQ(surface->samples, 4);
    const std::string line =
        "RenderTexture's (64 x 32) anti-aliasing changed from 8 to 4 due hardware limitations.";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // Searches again from one character behind the first hit, which finds a second copy of the
    // line if there is one.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "logged once";
    // Multisampled textures have one level; the views come in pairs, the linear one with bit 3.
    EXPECT_EQ(surface->texture->Desc().MipLevels, 1u);
    EXPECT_NE(surface->FindView(0), nullptr);
    // The key of level 0 and slice 0 is 0; bit 3 adds 8 for the linear view of the same level.
    EXPECT_NE(surface->FindView(8), nullptr);
    // The texture id has to lead to the shader view, because materials refer to a render texture
    // by its id.
    ASSERT_NE(FindTextureRecordD3D11(id), nullptr);
    EXPECT_EQ(FindTextureRecordD3D11(id)->view, surface->shaderResourceView);

    // A single-sampled mip-mapped surface has a view pair per level.
    SetMaxSampleCountForTests(8);
    RenderSurfaceHandle mipped = m_Device->CreateRenderColorSurface(GfxDevice::CreateTextureID(), 8, 8, 1, 1,
                                                                    kTexDim2D, 0, kSurfaceCreateMipmap);
    ASSERT_TRUE(mipped.IsValid());
    auto* levels = static_cast<RenderColorSurfaceD3D11*>(mipped.object);
    // The sides go 8, 4, 2, 1, which makes four levels, and a pair of views for each makes eight.
    EXPECT_EQ(levels->texture->Desc().MipLevels, 4u);
    EXPECT_EQ(levels->renderTargetViews.size(), 8u);
    EXPECT_NE(levels->FindView(D3D11RenderTargetViewKey(3, 0, true)), nullptr);

    // Destroying the bound colour target 0 warns and switches to the back buffer.
    RenderSurfaceSetup setup;
    setup.color[0] = color.object;
    m_Device->SetRenderTargets(setup);
    testing::internal::CaptureStdout();
    // The bound surface cannot simply disappear, so the device leaves it first. The handle is
    // passed by reference and comes back empty.
    m_Device->DestroyRenderSurface(color);
    const std::string destroyed = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        destroyed.find("RenderTexture warning: Destroying active render texture. Switching to main context."),
        std::string::npos)
        << destroyed;
    EXPECT_FALSE(color.IsValid());
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, GetEngineBackBuffer(0));
    EXPECT_EQ(FindTextureRecordD3D11(id), nullptr) << "its texture id is forgotten";
    m_Device->DestroyRenderSurface(mipped);

    // Depth surfaces are made without a texture id here, so there is no record to look up for
    // them.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 64, 32, 1, kTexDim2D, 2, 0);
    ASSERT_TRUE(depth.IsValid());
    EXPECT_NE(static_cast<RenderDepthSurfaceD3D11*>(depth.object)->depthStencilView, nullptr);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(D3D11DeviceTest, RandomWriteSlotsFollowTheColourTargets)
{
    Create();
    RenderSurfaceHandle a =
        m_Device->CreateRenderColorSurface(GfxDevice::CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle b =
        m_Device->CreateRenderColorSurface(GfxDevice::CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 0, 0);
    const TextureID writable = GfxDevice::CreateTextureID();
    RenderSurfaceHandle c =
        m_Device->CreateRenderColorSurface(writable, 16, 16, 1, 1, kTexDim2D, 0, kSurfaceCreateRandomWrite);
    ASSERT_TRUE(a.IsValid() && b.IsValid() && c.IsValid());
    ID3D11View* uav = static_cast<RenderColorSurfaceD3D11*>(c.object)->unorderedAccessView;
    ASSERT_NE(uav, nullptr);
    // The slot is claimed while the back buffer is still the target; the numbering below must work
    // for the two colour targets set later.
    m_Device->SetRandomWriteTargetTexture(3, writable);
    EXPECT_TRUE(m_Device->HasActiveRandomWriteTarget());
    RenderSurfaceSetup setup;
    setup.color[0] = a.object;
    setup.color[1] = b.object;
    setup.colorCount = 2;
    Context().ClearCalls();
    m_Device->SetRenderTargets(setup);
    const auto binds = Calls("OMSetRenderTargetsAndUnorderedAccessViews");
    ASSERT_EQ(binds.size(), 1u);
    // Colour targets and random-write views share one row of slots, so with two targets the views
    // start at slot 2. The arguments are two targets, no depth view, first slot 2, two views, then
    // the views: slot 2 is empty and slot 3 holds the texture.
    EXPECT_EQ(binds[0], (std::vector<std::uint64_t>{2, 0, 2, 2, 0, reinterpret_cast<std::uintptr_t>(uav)}));
    EXPECT_EQ(Context().GetUnorderedAccessView(2), nullptr);
    EXPECT_EQ(Context().GetUnorderedAccessView(3), uav);
    // Clearing the slots binds the targets again without them.
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
    EXPECT_EQ(Count("OMSetRenderTargets"), 1u);
    EXPECT_EQ(Context().GetUnorderedAccessView(3), nullptr);
    // The surfaces are destroyed after the switch to the back buffer, so none of them is the
    // active target by then.
    m_Device->SetStereoTarget(0);
    for (RenderSurfaceHandle* handle : {&a, &b, &c})
        m_Device->DestroyRenderSurface(*handle);
}

TEST_F(D3D11DeviceTest, ReadbackCopiesTheRectangleFromTheTopAndWritesItBottomUp)
{
    Create();
    RenderSurfaceHandle target =
        m_Device->CreateRenderColorSurface(GfxDevice::CreateTextureID(), 100, 100, 1, 1, kTexDim2D, 0, 0);
    ASSERT_TRUE(target.IsValid());
    ID3D11Texture2D* texture = static_cast<RenderColorSurfaceD3D11*>(target.object)->texture;
    std::vector<std::uint8_t>& pixels = *texture->Memory(0);
    // Each pixel carries its own row and column, so a value read back tells where it came from. A
    // row is 100 * 4 = 400 bytes.
    for (int row = 0; row < 100; ++row)
        for (int x = 0; x < 100; ++x)
        {
            std::uint8_t* p = pixels.data() + row * 400 + x * 4;
            p[0] = static_cast<std::uint8_t>(row);
            p[1] = static_cast<std::uint8_t>(x);
            p[2] = 7;
            p[3] = 200;
        }
    RenderSurfaceSetup setup;
    setup.color[0] = target.object;
    m_Device->SetRenderTargets(setup);

    // 10 x 10 at (0, 0): rows 90-99 of the texture, the last one first.
    std::vector<std::uint8_t> argb(10 * 10 * 4, 0);
    // The image is 10 x 10 with 40 bytes per row and stores alpha first, so red, which holds the
    // row number, is at byte 1 and green, which holds x, at byte 2.
    ImageReference image(10, 10, 40, 5, argb.data());
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 10, 10, 0, 0));
    EXPECT_EQ(image.GetRowPtr(0)[0], 200) << "alpha first";
    // The engine's row 0 is the bottom one. It comes from texture row 99, and image row 9 from
    // texture row 90.
    EXPECT_EQ(image.GetRowPtr(0)[1], 99);
    EXPECT_EQ(image.GetRowPtr(9)[1], 90);
    EXPECT_EQ(image.GetRowPtr(9)[4 * 3 + 2], 3) << "x survives";
    // 95 + 10 = 105 goes past the 100 columns of the target. The next call fails on the image's
    // side, where 1 + 10 is more than its 10 columns.
    EXPECT_FALSE(m_Device->ReadbackImage(image, 95, 0, 10, 10, 0, 0)) << "outside the target";
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 10, 10, 1, 0)) << "outside the image";

    // A screenshot of 2 x 2 at (3, 0) as RGBA32 rows, bottom row first.
    std::uint8_t shot[2 * 2 * 4] = {};
    ASSERT_TRUE(m_Device->CaptureScreenshot(3, 0, 2, 2, shot));
    EXPECT_EQ(shot[0], 99);
    EXPECT_EQ(shot[1], 3);
    // A row of two pixels is 8 bytes, so byte 8 starts the second row, which is texture row 98.
    EXPECT_EQ(shot[8], 98);

    // A 10-10-10-2 target is not read back.
    RenderSurfaceHandle wide =
        m_Device->CreateRenderColorSurface(GfxDevice::CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 8, 0);
    ASSERT_TRUE(wide.IsValid());
    setup.color[0] = wide.object;
    m_Device->SetRenderTargets(setup);
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 10, 10, 0, 0));

    // A grab copies the rectangle into a render texture of the same pixel size.
    setup.color[0] = target.object;
    m_Device->SetRenderTargets(setup);
    const TextureID grabbedId = GfxDevice::CreateTextureID();
    RenderSurfaceHandle grabbed = m_Device->CreateRenderColorSurface(grabbedId, 4, 4, 1, 1, kTexDim2D, 0, 0);
    // The rectangle is counted from the bottom: y = 96 with 4 rows covers the texture rows from
    // 100 - 96 - 4 = 0 to 3. A row of the copy is 4 * 4 = 16 bytes, so 3 * 16 is the start of its
    // fourth row.
    m_Device->GrabIntoRenderTexture(grabbed, RenderSurfaceHandle(), 0, 96, 4, 4);
    const std::vector<std::uint8_t>& copied =
        *static_cast<RenderColorSurfaceD3D11*>(grabbed.object)->texture->Memory(0);
    EXPECT_EQ(copied[3 * 16], 3) << "the top rows of the target";
    EXPECT_EQ(copied[3 * 16 + 3], 200);
    Context().ClearCalls();
    // 98 + 4 = 102 is past the right edge.
    m_Device->GrabIntoRenderTexture(grabbed, RenderSurfaceHandle(), 98, 0, 4, 4);
    EXPECT_EQ(Count("CopySubresourceRegion"), 0u) << "a rectangle past the target is not copied";
    m_Device->SetStereoTarget(0);
    for (RenderSurfaceHandle* handle : {&target, &wide, &grabbed})
        m_Device->DestroyRenderSurface(*handle);
}

TEST_F(D3D11DeviceTest, ANinthResolveSizeEvictsTheLeastRecentlyUsed)
{
    Create();
    D3D11ResolveCache& cache = m_Device->GetResolveCache();
    // Fills the eight entries with widths 16 to 23, so entry i holds width 16 + i.
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(cache.Get(16 + i, 16, 0, false), nullptr);
    // Uses each entry again except entry 2, which thereby becomes the one used longest ago.
    for (int i = 0; i < 8; ++i)
        if (i != 2)
            cache.Get(16 + i, 16, 0, false);
    // Finding an entry must not move it: width 17 is still at place 1, and the later checks by
    // index depend on that.
    D3D11ResolveCache::Entry* again = cache.Get(17, 16, 0, false);
    EXPECT_EQ(again, &cache.At(1)) << "an equal key is found";
    cache.Get(64, 64, 0, false);
    EXPECT_EQ(cache.At(2).width, 64) << "the least recently used entry made room";
    for (int i = 0; i < 8; ++i)
        if (i != 2)
            EXPECT_EQ(cache.At(i).width, 16 + i);
    // The sRGB key is new as well and makes another entry give way, so the checks by index have to
    // stand before this line.
    EXPECT_NE(cache.Get(64, 64, 0, true), cache.Get(64, 64, 0, false)) << "sRGB is part of the key";
}

TEST_F(D3D11DeviceTest, PropertyListsWriteIntoTheCurrentProgramsBuffers)
{
    Create();
    GpuProgramD3D11* vertex = Program(kShaderVertex, "vs_dx11");
    GpuProgramParameters params;
    // One buffer of 80 bytes at slot 0: the vector named 10 fills bytes 0 to 15 and the 4 x 4
    // matrix named 20 fills bytes 16 to 79.
    params.AddConstantBuffer(1, 80, 0);
    params.AddValueParam(0, 0, 4, 10, 0);
    params.AddMatrixParam(16, 0, 20, 4, 4, 0);
    params.MakeReady();
    m_Device->SetConstantBufferInfo(1, 80);
    std::vector<std::uint8_t> values(static_cast<size_t>(params.GetValuesSize()), 0);
    const std::uint32_t floats = 16;
    // In the packed values the vector's 16 bytes are followed by the matrix's number of floats.
    // That count has to be set by hand, because the rest of the block is zero and a count of 0
    // would announce an empty matrix.
    std::memcpy(values.data() + 16, &floats, 4);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex};
    const GpuProgramParameters* programParams[kShaderTypeCount] = {nullptr, &params};
    std::uint8_t* buffers[kShaderTypeCount] = {nullptr, values.data()};
    m_Device->SetShadersThreadable(programs, programParams, buffers);

    // Holds the values 1 to 20, so a float that lands in the wrong place can be told from its
    // neighbours.
    float data[4 + 16];
    for (int i = 0; i < 20; ++i)
        data[i] = static_cast<float>(i + 1);
    // The last number of an entry is the byte offset of its value. The matrix at 16 ends at 80,
    // just the size of the values; the one at 40 would need 40 + 64 = 104 bytes and is skipped.
    // Had it been applied, it would have overwritten the good matrix, since it has the same name.
    const ShaderPropertyListEntry entries[] = {{10, kShaderPropertyVector, 4, 0, 0},
                                               {20, kShaderPropertyMatrix, 4, 0, 16},
                                               {20, kShaderPropertyMatrix, 4, 0, 40}}; // past the values
    ShaderPropertyList list;
    list.entries = entries;
    list.count = 3;
    list.values = reinterpret_cast<const std::uint8_t*>(data);
    list.valueSize = sizeof(data);
    m_Device->ApplyShaderPropertyList(list);
    ConstantBuffersD3D11& constants = m_Device->GetConstantBuffers();
    const int index = constants.FindBuffer(ConstantBuffersD3D11::MakeKey(1, 80));
    ASSERT_GE(index, 0);
    const float* shadow =
        reinterpret_cast<const float*>(constants.GetBuffer(static_cast<size_t>(index)).data);
    EXPECT_EQ(std::vector<float>(shadow, shadow + 20), std::vector<float>(data, data + 20));
}

// A renderer's property block over the pass just bound: its texture takes the unit of the
// program's sampler of that name and dimension, its vector and its last float reach their
// constants; a texture the program has no sampler for, or one of another dimension, binds
// nothing.
TEST_F(D3D11DeviceTest, PropertyBlocksBindTheirTexturesAndWriteTheirValues)
{
    Create();
    GpuProgramD3D11* pixel = Program(kShaderFragment, "ps_dx11");
    GpuProgramParameters params;
    params.AddConstantBuffer(1, 32, 0);
    params.AddValueParam(0, 0, 4, 10, 0);
    params.AddValueParam(16, 0, 1, 11, 0);
    // The program samples the name 20 as a 2D texture through unit 3; the block below is matched
    // against this name and dimension.
    params.AddTextureParam(3, 3, 20, kTexDim2D);
    params.MakeReady();
    m_Device->SetConstantBufferInfo(1, 32);
    std::vector<std::uint8_t> values(static_cast<size_t>(params.GetValuesSize()), 0);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, nullptr, pixel};
    const GpuProgramParameters* programParams[kShaderTypeCount] = {nullptr, nullptr, &params};
    std::uint8_t* buffers[kShaderTypeCount] = {nullptr, nullptr, values.data()};
    m_Device->SetShadersThreadable(programs, programParams, buffers);
    const TextureID checker = 501, other = 502, cube = 503;
    for (TextureID id : {checker, other, cube})
        m_Device->UploadTexture2D(id, kTexDim2D, nullptr, 0, 4, 4, 0, 1, 0, 0, 0);
    // Makes sure that the later match is the work of the property block and not a state left from
    // before.
    ASSERT_NE(m_Device->GetBoundTexture(kShaderFragment, 3), checker);

    ShaderLab::FastPropertyName vector, scalar, texture, absent;
    vector.index = 10;
    scalar.index = 11;
    texture.index = 20;
    absent.index = 21;
    MaterialPropertyBlock block;
    block.AddPropertyTexture(texture, kTexDim2D, checker);
    block.AddPropertyVector(vector, Vector4f(1, 2, 3, 4));
    block.AddPropertyTexture(absent, kTexDim2D, other);
    // Has the right name but the wrong dimension and comes after the matching texture. If the
    // dimension were ignored, the cube would replace the checker on unit 3.
    block.AddPropertyTexture(texture, kTexDimCube, cube);
    // Placed after the two textures that bind nothing, so its value arrives only if the walk over
    // the block steps past them correctly.
    block.AddPropertyFloat(scalar, 7.5f);
    m_Device->SetMaterialProperties(block);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 3), checker);
    for (int unit = 0; unit < 3; ++unit)
        EXPECT_NE(m_Device->GetBoundTexture(kShaderFragment, unit), other) << unit;
    ConstantBuffersD3D11& constants = m_Device->GetConstantBuffers();
    const int index = constants.FindBuffer(ConstantBuffersD3D11::MakeKey(1, 32));
    ASSERT_GE(index, 0);
    const float* shadow =
        reinterpret_cast<const float*>(constants.GetBuffer(static_cast<size_t>(index)).data);
    // The vector fills the first 16 bytes and the single float follows at byte 16, which is index
    // 4 here.
    EXPECT_EQ(std::vector<float>(shadow, shadow + 5), (std::vector<float>{1, 2, 3, 4, 7.5f}));
}

TEST_F(D3D11DeviceTest, ComputeBuffersAndDispatchesFollowTheirKind)
{
    Create();
    // A draw-indirect buffer of 1 x 4 bytes gets the 12 bytes of one argument set, no views.
    const ComputeBufferID indirect = m_Device->CreateComputeBufferID();
    m_Device->CreateComputeBuffer(indirect, 1, 4, kD3D11ComputeBufferDrawIndirect);
    const ComputeBufferD3D11* arguments = m_Device->GetTextures().FindComputeBuffer(indirect);
    ASSERT_NE(arguments, nullptr);
    ASSERT_NE(arguments->buffer, nullptr);
    EXPECT_EQ(arguments->buffer->Desc().ByteWidth, 12u);
    EXPECT_EQ(arguments->buffer->Desc().MiscFlags, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS);
    EXPECT_EQ(arguments->view, nullptr);
    EXPECT_EQ(arguments->unorderedAccessView, nullptr);

    // Structured and raw buffers have both views.
    const ComputeBufferID structured = m_Device->CreateComputeBufferID();
    const ComputeBufferID raw = m_Device->CreateComputeBufferID();
    m_Device->CreateComputeBuffer(structured, 10, 16, kD3D11ComputeBufferAppend);
    m_Device->CreateComputeBuffer(raw, 8, 4, kD3D11ComputeBufferRaw);
    const ComputeBufferD3D11* a = m_Device->GetTextures().FindComputeBuffer(structured);
    const ComputeBufferD3D11* b = m_Device->GetTextures().FindComputeBuffer(raw);
    ASSERT_TRUE(a != nullptr && a->view != nullptr && a->unorderedAccessView != nullptr);
    ASSERT_TRUE(b != nullptr && b->view != nullptr && b->unorderedAccessView != nullptr);
    EXPECT_EQ(a->buffer->Desc().MiscFlags, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED);
    // The kind value is passed straight on as the flags of the unordered-access view.
    EXPECT_EQ(a->unorderedAccessView->GetBufferDesc().Flags, static_cast<UINT>(kD3D11ComputeBufferAppend));
    // A raw buffer is read through the extended view dimension with a typeless 32-bit format,
    // where a structured one is described by its stride.
    EXPECT_EQ(b->view->GetBufferDesc().ViewDimension, D3D11_SRV_DIMENSION_BUFFEREX);
    EXPECT_EQ(b->view->GetBufferDesc().Format, DXGI_FORMAT_R32_TYPELESS);

    // Data in and out.
    const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
    m_Device->SetComputeBufferData(raw, data.data(), data.size());
    std::vector<std::uint8_t> back(8, 0);
    m_Device->GetComputeBufferData(raw, back.data(), back.size());
    EXPECT_EQ(back, data);

    // After a dispatch the compute stage's unordered-access slots 0-7 are empty.
    ID3D11UnorderedAccessView* bound = a->unorderedAccessView;
    // Binds the view directly on the context, so that there is something in slot 2 for the
    // dispatch to clear away.
    Context().CSSetUnorderedAccessViews(2, 1, &bound, nullptr);
    ASSERT_EQ(Context().GetComputeUnorderedAccessView(2), bound);
    ComputeProgramHandle none;
    Context().ClearCalls();
    m_Device->DispatchComputeProgram(none, 1, 1, 1);
    EXPECT_EQ(Count("Dispatch"), 0u) << "no compute shader, no dispatch";
    const dynamic_array<std::uint8_t> code = PositionContainer();
    ComputeProgramHandle program = m_Device->CreateComputeProgram(code.data(), code.size());
    ASSERT_NE(program.object, nullptr);
    m_Device->DispatchComputeProgram(program, 4, 2, 1);
    EXPECT_EQ(Calls("Dispatch"), (std::vector<std::vector<std::uint64_t>>{{4, 2, 1}}));
    // The slots are emptied because a resource still bound for writing could not be read by a
    // later stage.
    for (UINT slot = 0; slot < 8; ++slot)
        EXPECT_EQ(Context().GetComputeUnorderedAccessView(slot), nullptr) << slot;
    m_Device->DestroyComputeProgram(program);
    EXPECT_EQ(program.object, nullptr);

    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, indirect, 0);
    EXPECT_EQ(Count("DrawInstancedIndirect"), 1u);
    // The level is an ordinary value in the shared capabilities and is read at the time of the
    // call, so changing it affects a device that already exists.
    GetGraphicsCaps().d3d11FeatureLevel = 4;
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, indirect, 0);
    EXPECT_EQ(Count("DrawInstancedIndirect"), 1u) << "below level 11.0 nothing is drawn";
    EXPECT_EQ(m_Device->CreateComputeProgram(code.data(), code.size()).object, nullptr);
    GetGraphicsCaps().d3d11FeatureLevel = 2;
    // An id is still handed out, but no buffer stands behind it, so callers must expect the lookup
    // to answer null.
    const ComputeBufferID old = m_Device->CreateComputeBufferID();
    m_Device->CreateComputeBuffer(old, 4, 4, 0);
    EXPECT_EQ(m_Device->GetTextures().FindComputeBuffer(old), nullptr) << "nothing below level 10.0";
    // The level is still the lowered one, which shows that destroying works regardless of it.
    for (ComputeBufferID id : {indirect, structured, raw})
        m_Device->DestroyComputeBuffer(id);
    EXPECT_EQ(m_Device->GetTextures().FindComputeBuffer(raw), nullptr);
}

TEST_F(D3D11DeviceTest, SkinningBoneBuffersHoldThreeRowsPerBone)
{
    Create();
    GPUSkinPoseBuffer* poses = m_Device->CreateSkinPoseBuffer();
    ASSERT_NE(poses, nullptr);
    auto* bones = static_cast<GPUSkinningBufferD3D11*>(poses);
    Matrix4x4f matrices[2];
    matrices[0].SetIdentity();
    matrices[1].SetIdentity();
    // The matrix is stored by columns, so its translation is in elements 12 to 14.
    matrices[1][12] = 5.0f; // translation x, y, z
    matrices[1][13] = 6.0f;
    matrices[1][14] = 7.0f;
    m_Device->UpdateSkinPoseBuffer(poses, matrices, 2);
    ASSERT_NE(bones->GetBuffer(), nullptr);
    // Two bones with three rows of four floats each take 2 * 3 * 16 = 96 bytes, and the view
    // counts each row as one element, 6 in total. The fourth row of a bone matrix is constant and
    // is not stored.
    EXPECT_EQ(bones->GetBuffer()->Desc().ByteWidth, 96u);
    ASSERT_NE(bones->GetView(), nullptr);
    EXPECT_EQ(bones->GetView()->GetBufferDesc().NumElements, 6u);
    const float* rows = reinterpret_cast<const float*>(bones->GetBuffer()->memory.data());
    EXPECT_EQ(rows[0], 1.0f);
    // The second bone starts at float 12. Rows are stored one after the other, so the translation
    // sits at the end of each row, at 3, 7 and 11 from the bone's start.
    EXPECT_EQ(rows[12 + 3], 5.0f);
    EXPECT_EQ(rows[12 + 7], 6.0f);
    EXPECT_EQ(rows[12 + 11], 7.0f);
    ID3D11Buffer* first = bones->GetBuffer();
    m_Device->UpdateSkinPoseBuffer(poses, matrices, 2);
    EXPECT_EQ(bones->GetBuffer(), first) << "the same bone count reuses the buffer";
    // A different bone count makes the buffer anew at the exact size, here 1 * 3 * 16 = 48 bytes.
    m_Device->UpdateSkinPoseBuffer(poses, matrices, 1);
    EXPECT_EQ(bones->GetBuffer()->Desc().ByteWidth, 48u);
    m_Device->DeleteSkinPoseBuffer(poses);
    GetGraphicsCaps().d3d11FeatureLevel = 2;
    EXPECT_EQ(m_Device->CreateSkinPoseBuffer(), nullptr) << "nothing below level 10.0";
}

TEST_F(D3D11DeviceTest, ComputeConstantsAndResourcesBindForTheDispatch)
{
    Create();
    const std::uint32_t sizes[3] = {16, 32, 16};
    ConstantBufferHandle buffers[3];
    m_Device->CreateComputeConstantBuffers(3, sizes, buffers);
    ASSERT_TRUE(buffers[0].IsValid() && buffers[1].IsValid() && buffers[2].IsValid());
    std::vector<std::uint8_t> block(64);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i);
    // The three buffers lie back to back in one block: 0 to 15, 16 to 47 and 48 to 63.
    const std::uint32_t offsets[3] = {0, 16, 48};
    // -1 means that the program does not use the buffer.
    const int binds[3] = {0, 1, -1};
    Context().ClearCalls();
    // The dirty mask has bits 0 and 2 set. Buffer 0 is written and bound, buffer 1 is clean and
    // just bound, and buffer 2 is dirty but has no slot and is left out, which gives one map and
    // two binds.
    m_Device->UpdateComputeConstantBuffers(3, buffers, 1u | 4u, block.size(), block.data(), sizes, offsets,
                                           binds);
    EXPECT_EQ(Count("Map"), 1u) << "only the dirty buffer with a slot is written";
    EXPECT_EQ(Count("CSSetConstantBuffers"), 2u) << "a clean buffer is bound all the same";
    const std::vector<std::uint8_t>& first = static_cast<ID3D11Buffer*>(buffers[0].object)->memory;
    EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.end()),
              std::vector<std::uint8_t>(block.begin(), block.begin() + 16));
    m_Device->DestroyComputeConstantBuffers(3, buffers);
    EXPECT_FALSE(buffers[0].IsValid());

    const ComputeBufferID input = m_Device->CreateComputeBufferID();
    const ComputeBufferID output = m_Device->CreateComputeBufferID();
    m_Device->CreateComputeBuffer(input, 4, 16, 0);
    m_Device->CreateComputeBuffer(output, 4, 16, kD3D11ComputeBufferAppend);
    const TextureID texture = GfxDevice::CreateTextureID();
    RenderSurfaceHandle target = m_Device->CreateRenderColorSurface(texture, 8, 8, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceSetup setup;
    setup.color[0] = target.object;
    // The texture is made the current target on purpose: a resource cannot be a render target and
    // a shader input at once, so the update below has to give one of them up.
    m_Device->SetRenderTargets(setup);
    Context().ClearCalls();
    // The low half is the texture slot, 3, and 0xffff in the high half says that the texture has
    // no sampler slot.
    const int units[1] = {static_cast<int>(3u | (0xffffu << 16))};
    const unsigned samplers[1] = {2u | (1u << 16)};
    const int inputSlots[1] = {5};
    const uint32_t outputSlots[1] = {1};
    m_Device->UpdateComputeResources(1, &texture, nullptr, units, 1, samplers, 1, &input, inputSlots, nullptr,
                                     1, &output, nullptr, nullptr, outputSlots, nullptr);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, GetEngineBackBuffer(0))
        << "the texture read by the compute stage is no longer a target";
    const auto views = Calls("CSSetShaderResources");
    // The texture is bound first, at slot 3, then the input buffer, at slot 5.
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0][0], 3u);
    EXPECT_EQ(views[1][0], 5u);
    EXPECT_EQ(Calls("CSSetSamplers").size(), 1u)
        << "the texture names no sampler slot; the built-in one is set";
    EXPECT_EQ(Context().GetComputeUnorderedAccessView(1),
              m_Device->GetTextures().FindComputeBuffer(output)->unorderedAccessView);
    // Writes the hidden append counter of the first buffer into the second one at byte 4. The
    // source has to be of the append kind for such a counter to exist.
    m_Device->CopyComputeBufferCount(output, input, 4);
    EXPECT_EQ(Count("CopyStructureCount"), 1u);
    m_Device->DestroyRenderSurface(target);
    m_Device->DestroyComputeBuffer(input);
    m_Device->DestroyComputeBuffer(output);
}

TEST_F(D3D11DeviceTest, SkinningDrawsSaveThePipelineOnceAndRestoreItAfterTheLast)
{
    Create();
    GpuProgramD3D11* vertex = Program(kShaderVertex, "vs_dx11");
    Bind(vertex);
    VertexStreamSource stream;
    stream.buffer = m_Device->CreateVertexBuffer();
    stream.stride = 24;
    VertexBuffer* weights = m_Device->CreateVertexBuffer();
    VertexBuffer* destination = m_Device->CreateVertexBuffer();
    // Four vertices of 24 bytes, enough for a position and a normal of three floats each.
    std::vector<std::uint8_t> bytes(24 * 4, 0);
    m_Device->UpdateVertexBuffer(stream.buffer, kGfxBufferModeStatic, kGfxBufferModeStatic, 96, bytes.data(),
                                 0);
    m_Device->UpdateVertexBuffer(weights, kGfxBufferModeStatic, kGfxBufferModeStatic, 64, bytes.data(), 0);
    // The destination receives the skinned vertices from the GPU, so it must be in the
    // stream-output mode; its contents are left open.
    m_Device->UpdateVertexBuffer(destination, kGfxBufferModeStreamOut, kGfxBufferModeStatic, 96, nullptr, 0);
    GPUSkinPoseBuffer* poses = m_Device->CreateSkinPoseBuffer();
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Device->UpdateSkinPoseBuffer(poses, &identity, 1);
    // Draw once so the vertex program is the applied shader.
    DrawBuffersRange range;
    range.vertexCount = 3;
    ChannelInfo layout[kShaderChannelCount];
    layout[0].dimension = 3;
    m_Device->DrawBuffers(
        nullptr, &stream, 1, &range, 1,
        m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout)),
        ChannelAssigns());
    Context().ClearCalls();
    // The last argument marks the final draw of a run. The first call saves the pipeline and
    // switches to the skinning state, the second reuses that state and restores the saved one
    // afterwards.
    m_Device->SkinOnGPU(stream, weights, poses, destination, 4, 2, 3, false);
    m_Device->SkinOnGPU(stream, weights, poses, destination, 4, 2, 3, true);
    const auto vertexShaders = Calls("VSSetShader");
    ASSERT_EQ(vertexShaders.size(), 2u) << "the skinning shader once, the saved one after the last draw";
    EXPECT_EQ(vertexShaders[1][0], reinterpret_cast<std::uintptr_t>(vertex->GetNativeShader()));
    EXPECT_EQ(Count("Draw"), 2u);
    // Skinning handles each vertex on its own, so the vertices are drawn as points, whose native
    // value is 1.
    EXPECT_EQ(Calls("IASetPrimitiveTopology").front(), (std::vector<std::uint64_t>{1})) << "points";
    EXPECT_EQ(Calls("IASetPrimitiveTopology").back(), (std::vector<std::uint64_t>{4}))
        << "the list drawn before";
    const auto targets = Calls("SOSetTargets");
    // Each of the two draws sets its destination and then unsets it, and 2 * 2 = 4. The buffer has
    // to be released as an output before it can be read as vertex input.
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_EQ(targets[0][1], reinterpret_cast<std::uintptr_t>(
                                 static_cast<VertexBufferD3D11*>(destination)->GetNativeBuffer()));
    EXPECT_EQ(targets[3][1], 0u) << "the target is unbound after each draw";

    // The stream-output shader rasterizes stream 0 at level 10.0 and none at 11.0.
    const D3D11SkinningRecord* record =
        m_Device->GetSkinningCache().Get(3, 2, m_Device->GetVertexDeclarationCache());
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->inputLayout, nullptr) << "the layout has the bone stream";
    EXPECT_EQ(record->streamOutput->rasterizedStream, D3D11_SO_NO_RASTERIZED_STREAM);
    // One output entry for the position and one for the normal, together 24 bytes, the stride of
    // the source vertices.
    ASSERT_EQ(record->streamOutput->streamOutput.size(), 2u);
    EXPECT_EQ(record->streamOutput->strides, (std::vector<UINT>{24}));
    // The records depend on the feature level but are looked up without it, so the cache has to be
    // emptied before the level is changed; otherwise the record made for 11.0 would be found
    // again.
    m_Device->GetSkinningCache().Clear();
    GetGraphicsCaps().d3d11FeatureLevel = 3;
    record = m_Device->GetSkinningCache().Get(3, 2, m_Device->GetVertexDeclarationCache());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->streamOutput->rasterizedStream, 0u);
    // Not every combination of channels has a skinning program. Callers have to be ready for a
    // null record.
    EXPECT_EQ(m_Device->GetSkinningCache().Get(5, 2, m_Device->GetVertexDeclarationCache()), nullptr)
        << "no program";
    m_Device->DeleteSkinPoseBuffer(poses);
    for (VertexBuffer* buffer : {stream.buffer, weights, destination})
        m_Device->DeleteVertexBuffer(buffer);
}

TEST_F(D3D11DeviceTest, AGrabIntoAnotherPixelSizeIsDrawnWithTheInternalBlit)
{
    Create();
    RenderSurfaceHandle target =
        m_Device->CreateRenderColorSurface(GfxDevice::CreateTextureID(), 32, 32, 1, 1, kTexDim2D, 0, 0);
    // Its format 2 differs from the target's format 0 in pixel size, and a native copy cannot
    // convert between the two, so the grab has to be drawn.
    RenderSurfaceHandle half =
        m_Device->CreateRenderColorSurface(GfxDevice::CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 2, 0);
    ASSERT_TRUE(target.IsValid() && half.IsValid());
    RenderSurfaceSetup setup;
    setup.color[0] = target.object;
    m_Device->SetRenderTargets(setup);
    m_Device->SetViewport(RectInt(0, 0, 32, 32));
    Context().ClearCalls();
    m_Device->GrabIntoRenderTexture(half, RenderSurfaceHandle(), 0, 0, 16, 16);
    EXPECT_EQ(Count("CopySubresourceRegion"), 0u);
    EXPECT_EQ(Count("DrawIndexed") + Count("Draw"), 1u) << "one quad";
    // No program was bound in this test, so the one shader call is that of the blit.
    ASSERT_EQ(Calls("VSSetShader").size(), 1u);
    EXPECT_NE(Calls("VSSetShader")[0][0], 0u);
    ASSERT_FALSE(Calls("IASetInputLayout").empty());
    EXPECT_NE(Calls("IASetInputLayout")[0][0], 0u) << "the blit's signature finds a layout";
    const auto views = Calls("PSSetShaderResources");
    ASSERT_GE(views.size(), 2u);
    // The quad reads the surface that was the render target a moment ago, so the device must have
    // switched targets before the draw.
    EXPECT_EQ(views[0][2], reinterpret_cast<std::uintptr_t>(
                               static_cast<RenderColorSurfaceD3D11*>(target.object)->shaderResourceView));
    // The source becomes a target again afterwards, which it cannot be while it is still bound as
    // a shader input.
    EXPECT_EQ(views.back()[2], 0u) << "the view is unbound afterwards";
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, target.object) << "the targets are restored";
    EXPECT_EQ(m_Device->GetViewport(), RectInt(0, 0, 32, 32));
    m_Device->SetStereoTarget(0);
    m_Device->DestroyRenderSurface(target);
    m_Device->DestroyRenderSurface(half);
}

TEST_F(D3D11DeviceTest, LeavingAnAutoMipTargetMakesItsLevelsAndBuffersTakeRandomWriteSlots)
{
    Create();
    RenderSurfaceHandle mipped =
        m_Device->CreateRenderColorSurface(GfxDevice::CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 0,
                                           kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips);
    ASSERT_TRUE(mipped.IsValid());
    RenderSurfaceSetup setup;
    setup.color[0] = mipped.object;
    Context().ClearCalls();
    // Switched on so that the changes of render targets are counted in the statistics checked
    // below.
    m_Device->GetFrameStats().timerRunning = true;
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(Count("GenerateMips"), 0u);
    EXPECT_EQ(m_Device->GetFrameStats().renderTargetChanges, 1u) << "a render texture bound";
    // Leaving the surface is the moment when its top level is complete, so the lower levels are
    // made here and not when it is bound.
    m_Device->SetStereoTarget(0);
    EXPECT_EQ(m_Device->GetFrameStats().renderTargetChanges, 1u) << "the back buffer is not counted";
    m_Device->GetFrameStats().timerRunning = false;
    ASSERT_EQ(Calls("GenerateMips").size(), 1u);
    auto* levels = static_cast<RenderColorSurfaceD3D11*>(mipped.object);
    ASSERT_NE(levels->mipsView, nullptr);
    EXPECT_EQ(levels->mipsView->GetDebugName(),
              "RenderTexture-SRV-" + std::to_string(levels->textureID) + "-color-16x16-mips");
    // Generation goes through a view of its own, recognizable by the ending of its name, not
    // through the one materials sample.
    EXPECT_EQ(Calls("GenerateMips")[0][0], reinterpret_cast<std::uintptr_t>(levels->mipsView));

    const ComputeBufferID buffer = m_Device->CreateComputeBufferID();
    m_Device->CreateComputeBuffer(buffer, 4, 16, 0);
    // Slot 1 is the first one free next to a single colour target, which takes slot 0.
    m_Device->SetRandomWriteTargetBuffer(1, buffer);
    EXPECT_TRUE(m_Device->HasActiveRandomWriteTarget());
    Context().ClearCalls();
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(Context().GetUnorderedAccessView(1),
              m_Device->GetTextures().FindComputeBuffer(buffer)->unorderedAccessView);
    // The slot is emptied before the buffer behind it is destroyed at the end.
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
    m_Device->SetStereoTarget(0);
    m_Device->DestroyRenderSurface(mipped);
    m_Device->DestroyComputeBuffer(buffer);
}

namespace
{
// A head-set that makes the storage of VR-flagged render textures itself.
class EyeTextureHeadset : public IVRDevice
{
public:
    void SetPause(bool) override {}
    bool PacesFrames() const override { return false; }
    // Puts a texture of its own into the surface, typeless so that sRGB and linear views can both
    // be made of it. It answers false for another renderer or when the texture cannot be created,
    // and then leaves the surface as it was.
    bool CreateEyeTextureSurface(int api, RenderSurfaceBase* surface, int, int) override
    {
        D3D11_TEXTURE2D_DESC desc;
        desc.Width = static_cast<UINT>(surface->width);
        desc.Height = static_cast<UINT>(surface->height);
        desc.Format = DXGI_FORMAT_R8G8B8A8_TYPELESS;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture2D* texture = nullptr;
        if (api != kGfxRendererD3D11 || FAILED(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &texture)))
            return false;
        static_cast<RenderColorSurfaceD3D11*>(surface)->texture = texture;
        made = texture;
        return true;
    }
    // Just counts, so that the test can see that destroying the surface asks the head-set once.
    bool ReleaseEyeTextureSurface(int, RenderSurfaceBase*) override
    {
        ++released;
        return true;
    }
    // The same pointer as in the surface, without a reference of its own; it is kept for
    // comparison and not for use after the surface is destroyed.
    ID3D11Texture2D* made = nullptr;
    int released = 0;
};
} // namespace

TEST_F(D3D11DeviceTest, VolumeAndEyeRenderTextures)
{
    Create();
    // The fifth argument is the depth: four slices of 8 x 8, as the debug name repeats.
    RenderSurfaceHandle volume =
        m_Device->CreateRenderColorSurface(GfxDevice::CreateTextureID(), 8, 8, 1, 4, kTexDim3D, 0, 0);
    ASSERT_TRUE(volume.IsValid());
    auto* surface = static_cast<RenderColorSurfaceD3D11*>(volume.object);
    EXPECT_TRUE(surface->texture->IsVolume());
    EXPECT_EQ(surface->texture->GetDebugName(), "RenderTexture-3D-8x8x4");
    ASSERT_NE(surface->FindView(0), nullptr);
    // The views must have the dimension of the texture, both for rendering into it and for
    // sampling it.
    EXPECT_EQ(surface->FindView(0)->GetDesc().ViewDimension, D3D11_SRV_DIMENSION_TEXTURE3D);
    EXPECT_EQ(surface->shaderResourceView->GetDesc().ViewDimension, D3D11_SRV_DIMENSION_TEXTURE3D);
    m_Device->DestroyRenderSurface(volume);

    EyeTextureHeadset headset;
    SetIVRDevice(&headset);
    // The VR flag is what sends the creation to the head-set; the volume above was made before one
    // was registered.
    RenderSurfaceHandle eye = m_Device->CreateRenderColorSurface(GfxDevice::CreateTextureID(), 32, 16, 1, 1,
                                                                 kTexDim2D, 0, kSurfaceCreateVR);
    ASSERT_TRUE(eye.IsValid());
    EXPECT_EQ(static_cast<RenderColorSurfaceD3D11*>(eye.object)->texture, headset.made)
        << "the head-set's storage";
    // The head-set supplies the texture alone, and the render target views are still made by the
    // device.
    EXPECT_NE(static_cast<RenderColorSurfaceD3D11*>(eye.object)->FindView(0), nullptr);
    m_Device->DestroyRenderSurface(eye);
    EXPECT_EQ(headset.released, 1);
    // The head-set is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetIVRDevice(nullptr);
}
