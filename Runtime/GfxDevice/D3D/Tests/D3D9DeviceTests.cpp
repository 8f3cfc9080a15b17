/*
 * Drives GfxDeviceD3D9 on top of an in-memory Direct3D 9 device and checks what arrives there:
 * states, locks, draws, constants, textures, surfaces and queries. A device test calls Create,
 * acts through m_Device and reads the outcome back through Native(). Refused formats are set
 * before Create, because the adapter is probed there, while single caps are overridden after it.
 * Tests that make their device current with SetGfxDevice set it back to null before the fixture
 * destroys it. Two small tests need no device and check the constant cache and the texture record
 * pool on their own.
 */
#include "Platform/D3D/D3D9.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShaderLabProgram.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include "Runtime/GfxDevice/D3D/Tests/D3D9TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace d3d;

namespace d3d
{
// Lets gtest print a call as {state, value} when two call lists differ. It has to be in the
// namespace of the type, where argument-dependent lookup finds it from inside gtest.
std::ostream& operator<<(std::ostream& out, const D3D9RecordedCall& call)
{
    return out << "{" << call.state << ", " << call.value << "}";
}
} // namespace d3d

namespace
{
// Holds the window and the device of one test. The adapter list, the controls and both caps
// records are global, so TearDown clears them for the next test.
class D3D9DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAdaptersForTests(OneMonitorD3D9Machine("Device test adapter"));
        ResetD3D9TestControls();
        GetGraphicsCaps() = GraphicsCaps();
    }
    void TearDown() override
    {
        // The device goes before the window it presents to, and before the adapter it runs on is
        // taken away.
        m_Device.reset();
        if (m_Window != nullptr)
            win32::DestroyWindow(m_Window);
        ResetD3D9TestControls();
        SetAdaptersForTests({});
        GetGraphicsCaps() = GraphicsCaps();
        GetD3D9Caps() = D3D9CapsSection();
    }
    // The device for a 640 x 480 window, its call records cleared.
    void Create()
    {
        m_Window = MakeD3D9TestWindow(640, 480);
        ::testing::internal::CaptureStdout();
        m_Device.reset(CreateGfxDeviceD3D9(false, m_Window, 640, 480));
        ::testing::internal::GetCapturedStdout();
        ASSERT_NE(m_Device, nullptr);
        // Drops what creation itself sent, so the first Calls() of a test shows the test's own
        // states.
        Native()->ClearCallRecordsForTests();
    }
    static IDirect3DDevice9* Native() { return GetD3DDevice(); }
    // Returns the render state calls since the records were last cleared and clears them again.
    // Called without using the result, it just drops earlier calls before a check that nothing
    // more is sent.
    static std::vector<D3D9RecordedCall> Calls()
    {
        std::vector<D3D9RecordedCall> calls = Native()->GetRenderStateCallsForTests();
        Native()->ClearCallRecordsForTests();
        return calls;
    }
    // Reads what the native device holds now, whether the engine sent it lately or skipped it as
    // unchanged.
    static std::uint32_t State(D3DRENDERSTATETYPE state)
    {
        std::uint32_t value = 0;
        Native()->GetRenderState(state, &value);
        return value;
    }

    win32::HWND m_Window = nullptr;
    std::unique_ptr<GfxDeviceD3D9> m_Device;
};

// The usual alpha blending, with equal factors for colour and alpha. A fresh copy on each call
// lets the tests show that equal contents lead to the same state object.
GfxBlendState Transparent()
{
    GfxBlendState blend;
    blend.srcBlend = 5;  // source alpha
    blend.dstBlend = 10; // one minus source alpha
    blend.srcBlendAlpha = 5;
    blend.dstBlendAlpha = 10;
    return blend;
}
} // namespace

TEST_F(D3D9DeviceTest, BlendStatesReachTheDeviceOnlyWhenTheyChange)
{
    Create();
    DeviceBlendState* transparent = m_Device->CreateBlendState(Transparent());
    // Equal descriptions share one state object, so creating a state again costs a lookup and
    // gives the same pointer.
    EXPECT_EQ(m_Device->CreateBlendState(Transparent()), transparent);
    m_Device->SetBlendState(transparent);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(State(D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(State(D3DRS_DESTBLEND), D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(State(D3DRS_COLORWRITEENABLE), 15u);
    // Without this the calls of the first set would still be in the list, and the check below
    // couldn't show that the second set was filtered out.
    Calls();
    m_Device->SetBlendState(transparent);
    EXPECT_TRUE(Calls().empty());

    // Opaque after transparent: blending goes off and nothing else is sent.
    GfxBlendState opaque;
    m_Device->SetBlendState(m_Device->CreateBlendState(opaque));
    // The blend factors aren't sent, as they have no effect while blending is off. They go out
    // again when a blending state needs them.
    EXPECT_EQ(Calls(), (std::vector<D3D9RecordedCall>{{D3DRS_ALPHABLENDENABLE, 0}}));

    // A min operation on an adapter without min/max keeps the previous operation.
    GetGraphicsCaps().hasBlendMinMax = false;
    GfxBlendState minimum = Transparent();
    minimum.blendOp = 3;
    m_Device->SetBlendState(m_Device->CreateBlendState(minimum));
    for (const D3D9RecordedCall& call : Calls())
        EXPECT_NE(call.state, static_cast<std::uint32_t>(D3DRS_BLENDOP));
    EXPECT_EQ(State(D3DRS_BLENDOP), D3DBLENDOP_ADD);
    GetGraphicsCaps().hasBlendMinMax = true;
    // The minimum state is already the current one, so setting it again would be filtered.
    // Invalidating makes the device forget what it sent and send the operation now that min/max is
    // available.
    m_Device->InvalidateState();
    m_Device->SetBlendState(m_Device->CreateBlendState(minimum));
    EXPECT_EQ(State(D3DRS_BLENDOP), D3DBLENDOP_MIN);
    // The colour mask converts the engine's bit order.
    GfxBlendState redOnly;
    // Passed on unconverted, 8 would be D3DCOLORWRITEENABLE_ALPHA and write alpha instead of red.
    redOnly.renderTargetWriteMask = 8;
    m_Device->SetBlendState(m_Device->CreateBlendState(redOnly));
    EXPECT_EQ(State(D3DRS_COLORWRITEENABLE), D3DCOLORWRITEENABLE_RED);
}

// Direct3D culls by winding order, so which winding is the front depends on the inverted
// projection and on mirroring scales. Two flips cancel out: clockwise for the plain case,
// counter-clockwise with one flip, clockwise again with both.
TEST_F(D3D9DeviceTest, DepthStencilAndCullFollowTheFaceFlip)
{
    Create();
    GfxDepthState depth;
    depth.depthFunc = 2; // less
    depth.depthWrite = 0;
    m_Device->SetDepthState(m_Device->CreateDepthState(depth));
    EXPECT_EQ(State(D3DRS_ZFUNC), D3DCMP_LESS);
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), 0u);

    GfxRasterState cullFront;
    cullFront.cullMode = 1;
    m_Device->SetRasterState(m_Device->CreateRasterState(cullFront));
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_CW);
    // The inverted projection alone flips the faces.
    m_Device->SetInvertProjectionMatrix(true);
    // The setter sends the new cull mode at once; no further SetRasterState is needed.
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_CCW);
    // The table is indexed by cull mode and already contains the flip, so entry 2 is the opposite
    // of the counter-clockwise entry 1.
    EXPECT_EQ(m_Device->GetCullTable()[2], D3DCULL_CW);
    // With an odd negative scale as well they flip back; a forced mode wins over the state's.
    m_Device->SetOddNegativeScale(true);
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_CW);
    // Forced mode 0 turns culling off whatever the flips say, and -1 hands the choice back to the
    // raster state.
    m_Device->SetForceCullMode(0);
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_NONE);
    m_Device->SetForceCullMode(-1);
    // From here just the inverted projection is on, which is the state the first stencil checks
    // expect.
    m_Device->SetOddNegativeScale(false);

    // Stencil faces: front on the clockwise states until the flip swaps them.
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = 3;   // equal
    stencil.stencilPassOpFront = 2; // replace
    stencil.stencilFuncBack = 6;    // not equal
    DeviceStencilState* stencilState = m_Device->CreateStencilState(stencil);
    m_Device->SetStencilState(stencilState, 7);
    EXPECT_EQ(State(D3DRS_STENCILREF), 7u);
    // Front and back faces get functions of their own through the two-sided mode, where the plain
    // states serve clockwise triangles and the CCW states the others.
    EXPECT_EQ(State(D3DRS_TWOSIDEDSTENCILMODE), 1u);
    EXPECT_EQ(State(D3DRS_STENCILFUNC), D3DCMP_NOTEQUAL); // inverted projection: swapped
    EXPECT_EQ(State(D3DRS_CCW_STENCILFUNC), D3DCMP_EQUAL);
    EXPECT_EQ(State(D3DRS_CCW_STENCILPASS), D3DSTENCILOP_REPLACE);
    m_Device->SetInvertProjectionMatrix(false);
    // Turning the flip off sends the stencil faces again, without a new SetStencilState.
    EXPECT_EQ(State(D3DRS_STENCILFUNC), D3DCMP_EQUAL);
    Calls();
    // State and reference value are both unchanged, so nothing may be sent.
    m_Device->SetStencilState(stencilState, 7);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(D3D9DeviceTest, ClearDropsWhatTheTargetsLack)
{
    // Without 24-bit depth formats the back buffer's depth is D16, which has no stencil.
    GetD3D9TestControls().refusedFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4};
    Create();
    ASSERT_EQ(GetD3D9CurrentDepthFormat(), D3DFMT_D16);
    // 7 asks for colour (1), depth (2) and stencil (4). Direct3D fails a clear that names a
    // stencil the depth format lacks, so that bit must be dropped and not passed on.
    m_Device->Clear(7, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(Native()->GetLastClearFlagsForTests(), D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    IDirect3DSurface9* target = nullptr;
    Native()->GetRenderTarget(0, &target);
    ASSERT_NE(target, nullptr);
    // 0.5 x 255 = 127.5 rounds up to 0x80, and the layout is alpha, red, green, blue from the top
    // byte down.
    EXPECT_EQ(target->GetColorForTests(), 0xFFFF8000u);
    // GetRenderTarget adds a reference for the caller, who has to release it, or the surface would
    // outlive the device's own use of it.
    target->Release();
    // Resets the recorded flags, so the 0 below means that a clear of the missing stencil alone
    // sent nothing.
    Native()->ClearCallRecordsForTests();
    m_Device->Clear(4, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    EXPECT_EQ(Native()->GetLastClearFlagsForTests(), 0u);
}

// Engine rectangles count y from the bottom, Direct3D from the top. The conversion is top = target
// height - y - height, so 480 - 20 - 50 = 410 for the viewport.
TEST_F(D3D9DeviceTest, ViewportAndScissorUseTheTopLeftOriginOfTheBackBuffer)
{
    Create();
    // Set by hand, so the scissor part runs whatever the adapter reports.
    GetD3D9Caps().caps.RasterCaps |= D3DPRASTERCAPS_SCISSORTEST;
    m_Device->SetViewport(RectInt(10, 20, 100, 50));
    D3DVIEWPORT9 viewport{};
    Native()->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 10u);
    EXPECT_EQ(viewport.Y, 480u - 20u - 50u);
    EXPECT_EQ(viewport.Width, 100u);
    // The device keeps the rectangle in the engine's own origin, so y reads back as 20 and not as
    // 410.
    EXPECT_EQ(m_Device->GetViewport().y, 20);
    m_Device->SetScissorRect(RectInt(0, 0, 64, 32));
    win32::Rect scissor{};
    Native()->GetScissorRect(&scissor);
    // A 32-pixel strip at the bottom of the image: 480 - 0 - 32 = 448 down to 480.
    EXPECT_EQ(scissor.top, 448);
    EXPECT_EQ(scissor.bottom, 480);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(State(D3DRS_SCISSORTESTENABLE), 1u);
    m_Device->DisableScissor();
    EXPECT_EQ(State(D3DRS_SCISSORTESTENABLE), 0u);
    Calls();
    // The test is already off, so a second call must not reach the native device.
    m_Device->DisableScissor();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(D3D9DeviceTest, PresentBoundsTheBufferedFrames)
{
    Create();
    // One buffered frame: the second present waits for the first frame's query.
    Native()->SetQueryPollsBeforeDoneForTests(2);
    m_Device->BeginFrame();
    m_Device->EndFrame();
    m_Device->PresentBackBuffer();
    // The first present has no earlier frame to wait for, so it leaves a query behind and polls
    // none.
    EXPECT_TRUE(Native()->GetPolledQueriesForTests().empty());
    EXPECT_EQ(m_Device->GetPendingFrameQueryCount(), 1);
    m_Device->PresentBackBuffer();
    // The second present polls query 1 twice without success and gets its answer on the third try,
    // as set by the two polls above.
    EXPECT_EQ(Native()->GetPolledQueriesForTests(), (std::vector<int>{1, 1, 1}));
    // The first frame's query is done and the second frame's has taken its place, so the number
    // stays at one however many frames are presented.
    EXPECT_EQ(m_Device->GetPendingFrameQueryCount(), 1);
    EXPECT_EQ(Native()->GetLiveQueryCountForTests(), 1);

    // -1: no queries at all.
    m_Device->ReleaseResourcesForReset();
    // The queries belong to the native device, so the release before a reset has to let go of them
    // too.
    EXPECT_EQ(Native()->GetLiveQueryCountForTests(), 0);
    m_Device->SetMaxBufferedFrames(-1);
    m_Device->PresentBackBuffer();
    m_Device->PresentBackBuffer();
    EXPECT_EQ(Native()->GetLiveQueryCountForTests(), 0);
}

// Follows a lost device all the way: the present notices the loss, frames no longer start, the
// recovery fails while the loss lasts and works once it is over.
TEST_F(D3D9DeviceTest, APresentThatFindsTheDeviceLostStopsTheFrames)
{
    Create();
    Native()->LoseDeviceForTests();
    m_Device->PresentBackBuffer();
    EXPECT_FALSE(m_Device->IsValidState());
    m_Device->BeginFrame();
    // BeginFrame does nothing in the invalid state, so no drawing is sent to a device that can't
    // take it.
    EXPECT_FALSE(m_Device->IsInsideFrame());
    ::testing::internal::CaptureStdout();
    // A failed recovery leaves the device invalid, and the caller tries again later, as the second
    // call below does.
    EXPECT_FALSE(m_Device->HandleInvalidState());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("  HandleD3DDeviceLost: still lost\n"),
              std::string::npos);

    Native()->EndDeviceLossForTests();
    ::testing::internal::CaptureStdout();
    // Recovery makes the state valid again, which is what lets the next BeginFrame open a frame.
    EXPECT_TRUE(m_Device->HandleInvalidState());
    ::testing::internal::GetCapturedStdout();
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInsideFrame());
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
}

TEST_F(D3D9DeviceTest, BuffersFollowTheirModeAndLockWithItsFlags)
{
    Create();
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    // The native buffer, its pool and its lock flags are reachable through the Direct3D class
    // alone.
    VertexBufferD3D9* d3dVertices = static_cast<VertexBufferD3D9*>(vertices);
    const std::uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t second[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Static: managed pool; the same size keeps the native buffer and rewrites it.
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeStatic, kGfxBufferModeStatic, 8, first, 0);
    IDirect3DVertexBuffer9* native = d3dVertices->GetNativeBuffer();
    ASSERT_NE(native, nullptr);
    // Direct3D restores managed resources by itself after a reset, so static data needs neither a
    // release before it nor a new upload after it.
    EXPECT_EQ(native->GetPool(), D3DPOOL_MANAGED);
    EXPECT_TRUE(d3dVertices->HoldsStaticData());
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeStatic, kGfxBufferModeStatic, 8, second, 0);
    EXPECT_EQ(d3dVertices->GetNativeBuffer(), native);
    EXPECT_EQ(native->GetBytesForTests()[0], 9);

    // Mode 1 then 2 at the same size: a new default-pool buffer each time.
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, kGfxBufferModeStatic, 128, nullptr, 0);
    IDirect3DVertexBuffer9* dynamic = d3dVertices->GetNativeBuffer();
    EXPECT_EQ(dynamic->GetPool(), D3DPOOL_DEFAULT);
    // Direct3D allows dynamic usage in the default pool but not in the managed one, which is why
    // the mode change can't keep the old native buffer.
    EXPECT_EQ(dynamic->GetUsage(), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC);
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamicNoDiscard, kGfxBufferModeStatic, 128, nullptr,
                                 0);
    IDirect3DVertexBuffer9* appending = d3dVertices->GetNativeBuffer();
    // An update without data just makes room; it doesn't lock the buffer.
    EXPECT_EQ(appending->GetLockCountForTests(), 0);
    // A write at an offset above 0 appends. The no-overwrite flag promises not to touch data the
    // GPU may still read, so the lock need not wait.
    ASSERT_NE(m_Device->BeginWriteVertices(vertices, 64, 32), nullptr);
    m_Device->EndWriteVertices(vertices, 32);
    EXPECT_EQ(appending->GetLastLockFlagsForTests(), D3DLOCK_NOOVERWRITE);
    // A write at offset 0 starts the buffer over. Discard hands out fresh memory while the GPU
    // goes on reading the old contents.
    ASSERT_NE(m_Device->BeginWriteVertices(vertices, 0, 32), nullptr);
    m_Device->EndWriteVertices(vertices, 32);
    EXPECT_EQ(appending->GetLastLockFlagsForTests(), D3DLOCK_DISCARD);
    // A lock past the end fails and hands out nothing.
    ::testing::internal::CaptureStdout();
    // 120 + 16 = 136 is beyond the 128 bytes of the buffer.
    EXPECT_EQ(m_Device->BeginWriteVertices(vertices, 120, 16), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("D3D9: failed to lock vertex buffer"),
              std::string::npos);

    // Whole-buffer locks count 0 vertex bytes and the index buffer's whole size.
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    m_Device->UpdateIndexBuffer(indices, kGfxBufferModeDynamic, kGfxBufferModeStatic, 48, nullptr, 0);
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    // Prepares the byte counts: the timer is marked as running, the totals so far are kept, and
    // the device is made current below. The checks compare differences, so earlier uploads don't
    // matter.
    stats.timerRunning = true;
    const std::uint64_t vertexBytes = stats.vertexUploadBytes;
    const std::uint64_t indexBytes = stats.indexUploadBytes;
    SetGfxDevice(m_Device.get());
    // A size of 0 at offset 0 means the whole buffer, as in Direct3D's own Lock.
    ASSERT_NE(m_Device->BeginWriteVertices(vertices, 0, 0), nullptr);
    m_Device->EndWriteVertices(vertices, 0);
    ASSERT_NE(m_Device->BeginWriteIndices(indices, 0, 0), nullptr);
    m_Device->EndWriteIndices(indices, 0);
    SetGfxDevice(nullptr);
    stats.timerRunning = false;
    EXPECT_EQ(stats.vertexUploadBytes - vertexBytes, 0u);
    EXPECT_EQ(stats.indexUploadBytes - indexBytes, 48u);

    // A failed creation leaves no buffer; locking it says so.
    Native()->FailNextForTests(D3D9Call::kCreateBuffer, D3DERR_OUTOFVIDEOMEMORY);
    ::testing::internal::CaptureStdout();
    // The size grows from 48 to 96, so a new native buffer has to be made and the injected failure
    // is met. The log reports the requested 96.
    m_Device->UpdateIndexBuffer(indices, kGfxBufferModeDynamic, kGfxBufferModeStatic, 96, nullptr, 0);
    // The old 48-byte buffer isn't kept as a substitute, so there is nothing to lock and the
    // caller gets null.
    EXPECT_EQ(m_Device->BeginWriteIndices(indices, 0, 0), nullptr);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("D3D9: failed to create index buffer of size 96 [out of VRAM]\n"), std::string::npos);
    EXPECT_NE(log.find("D3D9: attempt to lock null index buffer\n"), std::string::npos);
    // Dynamic buffers go before a reset; the static one stays.
    m_Device->ReleaseResourcesForReset();
    // By now the vertex buffer is in a dynamic mode, so its native buffer is dropped. The engine
    // object lives on and still has to be deleted.
    EXPECT_EQ(d3dVertices->GetNativeBuffer(), nullptr);
    m_Device->DeleteIndexBuffer(indices);
    m_Device->DeleteVertexBuffer(vertices);
}

TEST_F(D3D9DeviceTest, DeclarationsAndDrawsStayInsideTheirBuffers)
{
    Create();
    // Position in stream 0, colour in stream 1: position, colour, end.
    D3D9ChannelInfo channels[kD3D9VertexChannelCount] = {};
    // As the results show, the first field is the stream, the third the component format (0 float,
    // 1 half-float, 2 colour) and the last the dimension. Channels left at dimension 0 yield no
    // element.
    channels[0] = {0, 0, 0, 3};
    channels[2] = {1, 0, 2, 4};
    std::vector<D3DVERTEXELEMENT9> elements = MakeD3D9VertexElements(channels);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].Usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(elements[0].Type, D3DDECLTYPE_FLOAT3);
    EXPECT_EQ(elements[1].Stream, 1);
    EXPECT_EQ(elements[1].Usage, D3DDECLUSAGE_COLOR);
    EXPECT_EQ(elements[1].Type, D3DDECLTYPE_D3DCOLOR);
    // Stream 0xFF is Direct3D's end mark; a declaration without it would be read past its last
    // element.
    EXPECT_EQ(elements[2].Stream, 0xFF);
    // A half-float channel of dimension 3 has no type.
    D3D9ChannelInfo half[kD3D9VertexChannelCount] = {};
    half[3] = {0, 0, 1, 3};
    // Direct3D 9 has half-float types with two and four components but none with three.
    EXPECT_EQ(MakeD3D9VertexElements(half)[0].Type, D3DDECLTYPE_UNUSED);

    // Same layout, same declaration.
    VertexChannelsLayout* layout = reinterpret_cast<VertexChannelsLayout*>(channels);
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(*layout);
    // Declarations are cached by layout, so a repeated request gives the same object and no second
    // native one.
    EXPECT_EQ(m_Device->GetVertexDeclaration(*layout), declaration);
    ASSERT_NE(static_cast<VertexDeclarationD3D9*>(declaration)->GetNative(), nullptr);

    // Four vertices in each stream and two quads' worth of triangle indices.
    VertexBuffer* positions = m_Device->CreateVertexBuffer();
    VertexBuffer* colors = m_Device->CreateVertexBuffer();
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    // Sizes are exact on purpose: 4 positions x 12 bytes = 48 and 4 colours x 4 bytes = 16, so
    // reading even one vertex more leaves the buffer.
    m_Device->UpdateVertexBuffer(positions, kGfxBufferModeStatic, kGfxBufferModeStatic, 48, nullptr, 0);
    m_Device->UpdateVertexBuffer(colors, kGfxBufferModeStatic, kGfxBufferModeStatic, 16, nullptr, 0);
    const std::uint16_t quadIndices[12] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
    // 12 indices x 2 bytes = 24, again with nothing to spare.
    m_Device->UpdateIndexBuffer(indices, kGfxBufferModeStatic, kGfxBufferModeStatic, 24, quadIndices, 0);
    VertexStreamSource streams[2];
    streams[0].buffer = positions;
    streams[0].stride = 12;
    streams[1].buffer = colors;
    streams[1].stride = 4;
    DrawBuffersRange range;
    range.topology = kPrimitiveQuads;
    range.indexCount = 12;
    range.vertexCount = 4;
    // Draws have to lie between the begin and the end of a frame, as Direct3D takes them inside a
    // scene.
    m_Device->BeginFrame();
    m_Device->DrawBuffers(indices, streams, 2, &range, 1, declaration, ChannelAssigns());
    ASSERT_EQ(Native()->GetDrawsForTests().size(), 1u);
    // Quads come with triangle indices already, so the count is 12 / 3 = 4 triangles.
    EXPECT_EQ(Native()->GetDrawsForTests()[0].primitiveCount, 4u);
    EXPECT_EQ(Native()->GetDrawsForTests()[0].type, D3DPT_TRIANGLELIST);
    // Non-indexed: 4 vertices as a strip draw two triangles; 5 would read past the buffers.
    range.topology = kPrimitiveTriangleStrip;
    // Without an index buffer the count comes from vertexCount: a strip of 4 vertices gives 4 - 2
    // = 2 triangles.
    m_Device->DrawBuffers(nullptr, streams, 2, &range, 1, declaration, ChannelAssigns());
    EXPECT_EQ(Native()->GetDrawsForTests().size(), 2u);
    // Three strip triangles need 5 vertices and the streams hold 4. These direct calls show that
    // the in-memory device really refuses such a draw.
    EXPECT_EQ(Native()->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 3), D3DERR_INVALIDCALL);
    // A base vertex of 1 shifts the highest index from 3 to vertex 4, one past the last.
    EXPECT_EQ(Native()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 4), D3DERR_INVALIDCALL);
    // A stream without its native buffer draws nothing.
    colors->ResetForLostDevice();
    m_Device->DrawBuffers(nullptr, streams, 2, &range, 1, declaration, ChannelAssigns());
    // Still 2: neither the two refused calls above nor the draw with the missing stream is
    // recorded.
    EXPECT_EQ(Native()->GetDrawsForTests().size(), 2u);
    m_Device->EndFrame();
    m_Device->DeleteIndexBuffer(indices);
    m_Device->DeleteVertexBuffer(positions);
    m_Device->DeleteVertexBuffer(colors);
}

// The cache keeps a copy of the registers, compares new values with it and queues what changed.
// Registers that follow on from the last range extend it, so that fewer and larger calls go to the
// device.
TEST(D3D9ConstantCache, QueuesChangedRegistersInContiguousRanges)
{
    ShaderConstantCacheD3D9 cache;
    const float matrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const float vector[4] = {0.5f, 0, 0, 1};
    // A matrix in 4..7 and then register 8: one range 4..9.
    cache.SetConstants(4, matrix, 4);
    cache.SetConstants(8, vector, 1);
    // A range is first register and one past the last, so registers 4 to 8 read as {4, 9}.
    EXPECT_EQ(cache.GetQueuedRanges(), (std::vector<std::pair<int, int>>{{4, 9}}));
    // Register 10 twice with the same values: queued once.
    cache.SetConstants(10, vector, 1);
    cache.SetConstants(10, vector, 1);
    // Register 9 was never set, so the gap puts register 10 in a range of its own.
    EXPECT_EQ(cache.GetQueuedRanges(), (std::vector<std::pair<int, int>>{{4, 9}, {10, 11}}));
    // Without a device the flush still empties the queue and takes the queued values as known,
    // which the next step relies on.
    cache.Flush(nullptr, false);
    EXPECT_TRUE(cache.GetQueuedRanges().empty());
    // Known to the device and unchanged: not queued again; after an invalidation it is.
    cache.SetConstants(10, vector, 1);
    EXPECT_TRUE(cache.GetQueuedRanges().empty());
    cache.Invalidate();
    cache.SetConstants(10, vector, 1);
    EXPECT_EQ(cache.GetQueuedRanges().size(), 1u);
    // Registers outside the file are dropped or cut at its end.
    ShaderConstantCacheD3D9 edges;
    edges.SetConstants(-1, vector, 1);
    edges.SetConstants(256, vector, 1);
    // Registers 254 to 257 are asked for and the file ends at 255, so the first two are kept. The
    // starts at -1 and 256 are dropped whole.
    edges.SetConstants(254, matrix, 4);
    EXPECT_EQ(edges.GetQueuedRanges(), (std::vector<std::pair<int, int>>{{254, 256}}));
    // Values are cut toward zero. In C++ a plain cast of NaN or of a float beyond the int range is
    // undefined, so the function sets results for them: 0, and the largest int for 1e20.
    EXPECT_EQ(TruncateToInt32(0.9f), 0);
    EXPECT_EQ(TruncateToInt32(-1.5f), -1);
    EXPECT_EQ(TruncateToInt32(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(TruncateToInt32(1e20f), 2147483647);
}

TEST_F(D3D9DeviceTest, ProgramsAssembleBindAndFeedTheirConstants)
{
    Create();
    SetGfxDevice(m_Device.get());
    const std::string vertexText = "vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c0\n";
    CreateGpuProgramOutput output;
    GpuProgram* vertex = m_Device->CreateGpuProgram(vertexText, output);
    ASSERT_NE(vertex, nullptr);
    EXPECT_TRUE(vertex->IsSupported());
    ASSERT_NE(static_cast<GpuProgramD3D9*>(vertex)->GetNativeShader(), nullptr);
    // 0x0000FFFF is the token that ends a Direct3D 9 shader.
    EXPECT_EQ(static_cast<GpuProgramD3D9*>(vertex)->GetNativeShader()->GetTokens().back(), 0x0000FFFFu);

    // A bool parameter at b3 and a float vector at c8.
    GpuProgramParameters params;
    // Register 3 with type 2 is the bool, register 8 with type 0 the float vector; 1001 and 1002
    // are the ids of their names.
    params.AddValueParam(3, 2, 4, 1001);
    params.AddValueParam(8, 0, 4, 1002);
    params.MakeReady();
    std::vector<std::uint8_t> values(static_cast<size_t>(params.GetValuesSize()) + 64, 0);
    const float boolValue[4] = {0.9f, 0, 0, 0};
    const float floatValue[4] = {1, 2, 3, 4};
    // The value buffer holds four floats for each parameter: the bool's at byte 0 and the vector's
    // at byte 16. The bool is stored as a float as well.
    std::memcpy(values.data(), boolValue, 16);
    std::memcpy(values.data() + 16, floatValue, 16);
    // The three arrays are indexed by shader type, and the null entries leave the other stages
    // without a program.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex};
    const GpuProgramParameters* paramList[kShaderTypeCount] = {nullptr, &params};
    std::uint8_t* buffers[kShaderTypeCount] = {nullptr, values.data()};
    m_Device->SetShadersThreadable(programs, paramList, buffers);
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
    EXPECT_EQ(Native()->GetVertexShaderForTests(), static_cast<GpuProgramD3D9*>(vertex)->GetNativeShader());
    EXPECT_EQ(Native()->GetShaderConstantBForTests(0, 3), 0); // 0.9 truncates to FALSE
    const float trueValue[4] = {1.0f, 0, 0, 0};
    std::memcpy(values.data(), trueValue, 16);
    m_Device->SetShadersThreadable(programs, paramList, buffers);
    // Bool constants go out within SetShadersThreadable, with no draw in between, unlike the
    // floats below.
    EXPECT_EQ(Native()->GetShaderConstantBForTests(0, 3), 1);
    // Floats wait for the draw; then one call sends them.
    EXPECT_EQ(Native()->GetShaderConstantFForTests(0, 8)[2], 0.0f);
    // The count is taken before the draw step, so the difference shows that the queued register
    // goes out in a single call.
    const int callsBefore = Native()->GetConstantCallsForTests().floatCalls[0];
    m_Device->BeforeDrawCall();
    EXPECT_EQ(Native()->GetShaderConstantFForTests(0, 8)[2], 3.0f);
    EXPECT_EQ(Native()->GetConstantCallsForTests().floatCalls[0], callsBefore + 1);

    // Model 3 text on a model-2 adapter: no program object of use, and no message.
    GetGraphicsCaps().shaderCaps = 20;
    ::testing::internal::CaptureStdout();
    GpuProgram* model3 =
        m_Device->CreateGpuProgram("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n", output);
    // A shader model above the adapter's is a normal case, so it has to stay silent and not fill
    // the log.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(model3, nullptr);
    EXPECT_FALSE(model3->IsSupported());
    GetGraphicsCaps().shaderCaps = 30;

    // A failed assembly logs the assembler's text with the program and binds no shader.
    ::testing::internal::CaptureStdout();
    GpuProgram* broken = m_Device->CreateGpuProgram("vs_2_0\nfrob r0, v0\n", output);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(
        log.find(
            "Shader error, D3D9 shader assembly failed with: (2): error: unknown instruction 'frob'\nShader "
            "Assembly: vs_2_0\nfrob r0, v0\n"),
        std::string::npos)
        << log;
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->IsSupported());
    programs[kShaderVertex] = broken;
    m_Device->SetShadersThreadable(programs, paramList, buffers);
    // Binding a program that isn't supported clears the stage. Keeping the earlier shader would
    // draw with a program that doesn't belong to the pass.
    EXPECT_EQ(Native()->GetVertexShaderForTests(), nullptr);
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));

    // A created shader that fails on the device is reported with its text.
    Native()->FailNextForTests(D3D9Call::kCreateShader, D3DERR_OUTOFVIDEOMEMORY);
    ::testing::internal::CaptureStdout();
    GpuProgram* refused = m_Device->CreateGpuProgram(vertexText, output);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("D3D shader create error for shader vs_2_0"),
              std::string::npos);
    // Programs that failed are still objects the caller owns, so they go back through the device
    // like the working one.
    m_Device->DestroyGpuProgram(refused);
    m_Device->DestroyGpuProgram(model3);
    m_Device->DestroyGpuProgram(broken);
    m_Device->DestroyGpuProgram(vertex);
    SetGfxDevice(nullptr);
}

TEST_F(D3D9DeviceTest, TheInMemoryDeviceChecksShaderTokens)
{
    Create();
    IDirect3DVertexShader9* shader = nullptr;
    const std::uint32_t good[] = {0xFFFE0200u, 0x02000001u, 0x800F0000u, 0x90E40000u, 0x0000FFFFu};
    ASSERT_EQ(Native()->CreateVertexShader(good, &shader), S_OK);
    shader->Release();
    // The first token carries the kind and the version: 0xFFFE in the high half is a vertex shader
    // and 0xFFFF a pixel shader, and the low half is the version, so 0x0200 is 2.0 and 0x0101 is
    // 1.1.
    const std::uint32_t pixelVersion[] = {0xFFFF0200u, 0x0000FFFFu};
    EXPECT_EQ(Native()->CreateVertexShader(pixelVersion, &shader), D3DERR_INVALIDCALL);
    const std::uint32_t oldModel[] = {0xFFFE0101u, 0x0000FFFFu};
    EXPECT_EQ(Native()->CreateVertexShader(oldModel, &shader), D3DERR_INVALIDCALL);
    // The end token where an instruction's operands should be.
    const std::uint32_t cut[] = {0xFFFE0200u, 0x02000001u, 0x0000FFFFu, 0, 0};
    // The instruction token announces two operands in its top byte, but the end token comes where
    // the first should be. The two zeros keep a reader that steps by that length inside the array.
    EXPECT_EQ(Native()->CreateVertexShader(cut, &shader), D3DERR_INVALIDCALL);
    // Release doesn't change the pointer left by the first creation, so the failed calls must have
    // set it to null.
    EXPECT_EQ(shader, nullptr);
}

TEST_F(D3D9DeviceTest, ReadbackLocksTheBottomLeftRowsAndChecksTheBounds)
{
    Create();
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.5f, 1.0f), 1.0f, 0);
    std::uint8_t pixel[4] = {};
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 1, 1, pixel));
    // The screenshot bytes are red, green, blue, alpha, and 0.5 x 255 rounds up to 128.
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 128);
    EXPECT_EQ(pixel[3], 255);

    // (600, 0, 100, 10) on the 640-wide back buffer.
    ::testing::internal::CaptureStdout();
    std::vector<std::uint8_t> wide(100 * 10 * 4, 0xEE);
    // 600 + 100 = 700 is past the width of 640. The whole read is refused, not cut to the part
    // that exists.
    EXPECT_FALSE(m_Device->CaptureScreenshot(600, 0, 100, 10, wide.data()));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "Trying to read pixel out of bounds, reading (600, 0, 100, 10) from (640, 480)"),
              std::string::npos);
    // The 0xEE filling is intact, which shows that nothing was written before the check.
    EXPECT_EQ(wide[0], 0xEE);

    // Into images: ARGB32 and RGB24 convert, an RGBAFloat image of a byte target is left
    // alone and still reports success; a destination outside the image writes nothing.
    std::vector<std::uint8_t> argb(2 * 2 * 4, 0);
    // 8 is the length of a row in bytes: 2 pixels of 4 bytes.
    ImageReference argbImage(2, 2, 8, kTexFormatARGB32, argb.data());
    ASSERT_TRUE(m_Device->ReadbackImage(argbImage, 0, 0, 2, 2, 0, 0));
    // The order in memory is alpha, red, green, blue, so the blue value 128 stands at index 3.
    EXPECT_EQ(argb[0], 255);
    EXPECT_EQ(argb[1], 255);
    EXPECT_EQ(argb[3], 128);
    std::vector<std::uint8_t> rgb(3 * 1, 0);
    ImageReference rgbImage(1, 1, 3, kTexFormatRGB24, rgb.data());
    ASSERT_TRUE(m_Device->ReadbackImage(rgbImage, 5, 5, 1, 1, 0, 0));
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[2], 128);
    std::vector<float> floats(4, -1.0f);
    ImageReference floatImage(1, 1, 16, kTexFormatRGBAFloat, floats.data());
    EXPECT_TRUE(m_Device->ReadbackImage(floatImage, 0, 0, 1, 1, 0, 0));
    EXPECT_EQ(floats[0], -1.0f);
    // The destination x of 1 is already outside an image one pixel wide.
    EXPECT_FALSE(m_Device->ReadbackImage(rgbImage, 0, 0, 1, 1, 1, 0));
    // Three columns don't fit into the two of the image.
    EXPECT_FALSE(m_Device->ReadbackImage(argbImage, 0, 0, 3, 1, 0, 0));

    // A failed copy from the GPU gives false.
    Native()->FailNextForTests(D3D9Call::kGetRenderTargetData, D3DERR_DEVICELOST);
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 1, 1, pixel));
}

// Row 0 counted from the bottom is row 480 - 0 - 1 = 479 counted from the top. The first half
// locks that rectangle directly on a surface, the second checks that the device asks for the same
// one.
TEST_F(D3D9DeviceTest, ReadbackOfTheBottomLeftPixelLocksTheLastRow)
{
    Create();
    IDirect3DSurface9* memory = nullptr;
    ASSERT_EQ(
        Native()->CreateOffscreenPlainSurface(640, 480, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &memory, nullptr),
        S_OK);
    D3DLOCKED_RECT locked{};
    // Left, top, right, bottom; right and bottom lie one past the last pixel, so this is a single
    // pixel.
    const win32::Rect rect{0, 479, 1, 480};
    ASSERT_EQ(memory->LockRect(&locked, &rect, D3DLOCK_READONLY), S_OK);
    // The pitch is that of a whole surface row, even when the lock covers one pixel.
    EXPECT_EQ(locked.Pitch, 640 * 4);
    memory->UnlockRect();
    memory->Release();
    // The device's own read of (0, 0, 1, 1) locks that rectangle.
    std::uint8_t pixel[4];
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 1, 1, pixel));
    const win32::Rect last = Native()->GetLastSurfaceLockForTests();
    EXPECT_EQ(last.left, 0);
    EXPECT_EQ(last.top, 479);
    EXPECT_EQ(last.right, 1);
    EXPECT_EQ(last.bottom, 480);
}

// A block holds 255 records. Records are handed out as pointers, so growth has to add a block and
// leave the existing ones where they are.
TEST(D3D9TextureRecords, The256thRecordOpensASecondBlock)
{
    TextureRecordPoolD3D9 pool;
    std::vector<TextureRecordD3D9*> records;
    for (int i = 0; i < 255; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetBlockCount(), 1);
    TextureRecordD3D9* extra = pool.Allocate();
    EXPECT_EQ(pool.GetBlockCount(), 2);
    // The block allocated from last serves first; a freed record of the first block is
    // found again once it is full, before any new block.
    pool.Free(extra);
    // The freed record is the one handed out next, so freeing and allocating in turn doesn't use
    // up the block.
    EXPECT_EQ(pool.Allocate(), extra);
    pool.Free(records[7]);
    // One of the second block's 255 records is in use, so 254 more fill it. After that the pool
    // has to look back to the first block, where records[7] is the one free place.
    for (int i = 0; i < 254; ++i)
        pool.Allocate();
    EXPECT_EQ(pool.Allocate(), records[7]);
    EXPECT_EQ(pool.GetBlockCount(), 2);
    // A record has clamped addressing and no mip filter until SetTextureParams says otherwise.
    EXPECT_EQ(records[3]->address, D3DTADDRESS_CLAMP);
    EXPECT_EQ(records[3]->mipFilter, D3DTEXF_NONE);
}

TEST_F(D3D9DeviceTest, TexturesUploadBindAndTakeTheirSamplerStates)
{
    TextureIdMap::Initialize();
    Create();
    SetGfxDevice(m_Device.get());
    // An RGBA32 4 x 4 texture with two levels: uploaded as BGRA32 into A8R8G8B8.
    std::vector<std::uint8_t> pixels(4 * 4 * 4 + 2 * 2 * 4, 0);
    pixels[0] = 10; // red of the first pixel
    pixels[2] = 30; // blue
    // The levels lie one after another in the data: 4 x 4 x 4 = 64 bytes, then 2 x 2 x 4 = 16, 80
    // in all.
    m_Device->UploadTexture2D(11, kTexDim2D, pixels.data(), static_cast<int>(pixels.size()), 4, 4,
                              kTexFormatRGBA32, 2, 0, 0, 0);
    IDirect3DBaseTexture9* native =
        static_cast<IDirect3DBaseTexture9*>(m_Device->GetNativeTexturePointer(11));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetFormat(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(native->GetLevelCount(), 2u);
    EXPECT_EQ((*native->GetLevelBytesForTests(0, 0))[0], 30); // B, G, R, A in memory
    EXPECT_EQ((*native->GetLevelBytesForTests(0, 0))[2], 10);
    // The same id again rewrites the same texture.
    pixels[0] = 99;
    m_Device->UploadTexture2D(11, kTexDim2D, pixels.data(), static_cast<int>(pixels.size()), 4, 4,
                              kTexFormatRGBA32, 2, 0, 0, 0);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(11), native);
    // Index 2 is red in the native order, so the kept texture has taken the new first byte.
    EXPECT_EQ((*native->GetLevelBytesForTests(0, 0))[2], 99);
    // Data shorter than a level stops the upload there.
    m_Device->UploadTexture2D(12, kTexDim2D, pixels.data(), 20, 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    // 20 bytes are less than the 64 of the level, yet the native texture is made; just the copying
    // stops.
    ASSERT_NE(m_Device->GetNativeTexturePointer(12), nullptr);

    // Trilinear without mips: linear, linear, point.
    m_Device->SetTextureParams(11, kTexDim2D, 2, 1, 1, 0.0f, false, 0);
    GfxTextureParam binding;
    binding.samplerUnit = 2;
    binding.textureID = 11;
    // Binding also sends the filters and the address mode kept with the texture to sampler unit 2.
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    std::uint32_t value = 0;
    Native()->GetSamplerState(2, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_LINEAR);
    Native()->GetSamplerState(2, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_LINEAR);
    Native()->GetSamplerState(2, D3DSAMP_MIPFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_POINT);
    Native()->GetSamplerState(2, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, D3DTADDRESS_CLAMP);
    EXPECT_EQ(Native()->GetTextureForTests(2), native);
    // Anisotropy 16 on a 3D texture gives 1; on a 2D one the adapter's maximum and the
    // anisotropic min filter.
    GetGraphicsCaps().hasAnisoFilter = true;
    // Set below the requested 16, so the clamp to the adapter's maximum shows in the 8 expected
    // for the 2D texture.
    GetGraphicsCaps().maxAnisoLevel = 8;
    m_Device->SetTextureParams(11, kTexDim3D, 1, 0, 16, 0.0f, true, 0);
    // The same request on a 3D texture is brought down to 1, so the dimension passed to
    // SetTextureParams decides as well.
    EXPECT_EQ(GetTextureRecordD3D9(11)->anisotropy, 1u);
    m_Device->SetTextureParams(11, kTexDim2D, 1, 0, 16, 0.0f, true, 0);
    EXPECT_EQ(GetTextureRecordD3D9(11)->anisotropy, 8u);
    EXPECT_EQ(GetTextureRecordD3D9(11)->minFilter, D3DTEXF_ANISOTROPIC_VALUE);

    // Deleting a bound texture: the next SetTextures with the id binds it anew.
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    // Has to drop the binding the device remembers for unit 2, not just the native texture.
    m_Device->DeleteTexture(11);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(11), nullptr);
    m_Device->UploadTexture2D(11, kTexDim2D, pixels.data(), static_cast<int>(pixels.size()), 4, 4,
                              kTexFormatRGBA32, 1, 0, 0, 0);
    // The new texture has the same id as the deleted one. If the device still took id 11 as bound,
    // it would skip this call and the unit would stay without the new texture.
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(Native()->GetTextureForTests(2), m_Device->GetNativeTexturePointer(11));

    // Another dimension is refused with its message.
    ::testing::internal::CaptureStdout();
    m_Device->UploadTexture2D(13, kTexDim3D, pixels.data(), static_cast<int>(pixels.size()), 4, 4,
                              kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Incorrect texture dimension!"),
              std::string::npos);
    // A creation failure is printed and leaves a record without a texture.
    Native()->FailNextForTests(D3D9Call::kCreateTexture, D3DERR_OUTOFVIDEOMEMORY);
    ::testing::internal::CaptureStdout();
    m_Device->UploadTexture2D(14, kTexDim2D, pixels.data(), static_cast<int>(pixels.size()), 4, 4,
                              kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "d3d: failed to create 2D texture id=14 w=4 h=4 mips=1 d3dfmt=21 [out of VRAM]\n"),
              std::string::npos);
    // The id has a record but no native texture, so a null native pointer doesn't mean that the id
    // is unknown.
    EXPECT_NE(GetTextureRecordD3D9(14), nullptr);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(14), nullptr);
    // 13 isn't among them, as its upload was refused.
    for (TextureID id : {11, 12, 14})
        m_Device->DeleteTexture(id);
    SetGfxDevice(nullptr);
}

TEST_F(D3D9DeviceTest, DXTWithoutHardwareSupportIsDecompressed)
{
    TextureIdMap::Initialize();
    // Set before Create, because the probe there decides hasDXTCompression. Refusing DXT1 alone is
    // enough to have the DXT5 upload below decompressed too.
    GetD3D9TestControls().refusedFormats = {D3DFMT_DXT1};
    Create();
    ASSERT_FALSE(GetGraphicsCaps().hasDXTCompression);
    SetGfxDevice(m_Device.get());
    // One DXT5 block: opaque alpha, a red colour block.
    std::uint8_t block[16] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // 4 x 4 pixels are exactly one DXT5 block of 16 bytes.
    m_Device->UploadTexture2D(21, kTexDim2D, block, 16, 4, 4, kTexFormatDXT5, 1, 0, 0, 0);
    IDirect3DBaseTexture9* native =
        static_cast<IDirect3DBaseTexture9*>(m_Device->GetNativeTexturePointer(21));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetFormat(), D3DFMT_A8R8G8B8);
    // The decompressed level is stored as blue, green, red, alpha, hence red at index 2.
    const std::vector<std::uint8_t>& bytes = *native->GetLevelBytesForTests(0, 0);
    EXPECT_EQ(bytes[2], 255); // red
    EXPECT_EQ(bytes[0], 0);   // blue
    EXPECT_EQ(bytes[3], 255); // alpha
    m_Device->DeleteTexture(21);
    SetGfxDevice(nullptr);
}

TEST_F(D3D9DeviceTest, ResolveChecksBothSurfacesAndSampleCountsStepDown)
{
    Create();
    // The adapter multisamples at 2, 4 and 8 samples: other counts step down to one it has.
    const std::pair<int, int> counts[] = {{1, 1}, {3, 2}, {4, 4}, {7, 4}, {16, 8}, {0, 0}};
    // 3 steps down to 2 and 7 to 4, 16 stops at the adapter's highest count of 8, and 0 and 1 come
    // back unchanged.
    for (const auto& [asked, given] : counts)
        EXPECT_EQ(GetSupportedSampleCountD3D9(asked, D3DFMT_A8R8G8B8), given) << asked;

    // The records are filled in by hand, so the test decides their sizes and formats. It also has
    // to release their native surfaces at the end.
    RenderColorSurfaceD3D9 source, destination, other;
    for (RenderColorSurfaceD3D9* record : {&source, &destination, &other})
    {
        record->width = record == &other ? 128 : 64;
        record->height = 64;
        Native()->CreateRenderTarget(static_cast<std::uint32_t>(record->width), 64, D3DFMT_A8R8G8B8, 0, 0, 0,
                                     &record->surface, nullptr);
        ASSERT_NE(record->surface, nullptr);
    }
    // Green on the back buffer and red on the source: a resolve that reads the wrong surface would
    // show in the colour.
    m_Device->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    // Binds the surface past the engine, so the back buffer has to be bound again after the clear.
    Native()->SetRenderTarget(0, source.surface);
    m_Device->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    SetBackBufferAsRenderTarget();

    ::testing::internal::CaptureStdout();
    m_Device->ResolveColorSurface(RenderSurfaceHandle(&source), RenderSurfaceHandle(&other));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "RenderTexture: Resolving surfaces of different sizes."),
              std::string::npos);
    // The refused resolve must leave the destination as it was.
    EXPECT_NE(other.surface->GetColorForTests(), source.surface->GetColorForTests());
    RenderDepthSurfaceD3D9 depth;
    ::testing::internal::CaptureStdout();
    m_Device->ResolveColorSurface(RenderSurfaceHandle(&source), RenderSurfaceHandle(&depth));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("RenderTexture: Resolving non-color surfaces."),
              std::string::npos);
    // Changes the engine's format number alone. The native surfaces still match, so the refusal
    // shows that the records are compared.
    destination.format = 2;
    ::testing::internal::CaptureStdout();
    m_Device->ResolveColorSurface(RenderSurfaceHandle(&source), RenderSurfaceHandle(&destination));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "RenderTexture: Resolving surfaces of different formats."),
              std::string::npos);
    destination.format = 0;
    // Size, kind and format agree now, so the same pair that was refused before is copied.
    m_Device->ResolveColorSurface(RenderSurfaceHandle(&source), RenderSurfaceHandle(&destination));
    EXPECT_EQ(destination.surface->GetColorForTests(), 0xFFFF0000u);
    for (RenderColorSurfaceD3D9* record : {&source, &destination, &other})
        record->ReleaseNative();
}

TEST_F(D3D9DeviceTest, RenderTargetsBindOnceCubeFacesClampAndDestroyingABoundOneFallsBack)
{
    TextureIdMap::Initialize();
    Create();
    SetGfxDevice(m_Device.get());
    RenderSurfaceHandle cube = m_Device->CreateRenderColorSurface(31, 64, 64, 1, 1, kTexDimCube, 0, 0);
    ASSERT_TRUE(cube.IsValid());
    EXPECT_NE(m_Device->GetNativeTexturePointer(31), nullptr);
    RenderSurfaceSetup setup;
    setup.color[0] = cube.object;
    // A cube map has faces 0 to 5, so 7 is brought down to 5; the face of -1 further down becomes
    // 0.
    setup.cubemapFace = 7;
    m_Device->SetRenderTargets(setup);
    IDirect3DSurface9* bound = nullptr;
    Native()->GetRenderTarget(0, &bound);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->GetFaceForTests(), 5);
    bound->Release();
    // The same setup again changes nothing; forced, it binds again.
    EXPECT_FALSE(m_Device->BindRenderTargetsD3D9(1, setup.color, nullptr, 0, 7, false));
    // Forcing is for the case where the native binding may no longer match what the device
    // remembers.
    EXPECT_TRUE(m_Device->BindRenderTargetsD3D9(1, setup.color, nullptr, 0, 7, true));
    // The face asked for differs from the 7 remembered from before, which is enough to bind
    // without forcing.
    EXPECT_TRUE(m_Device->BindRenderTargetsD3D9(1, setup.color, nullptr, 0, -1, false));
    Native()->GetRenderTarget(0, &bound);
    EXPECT_EQ(bound->GetFaceForTests(), 0);
    bound->Release();

    // A depth-only render texture on an adapter with "NULL" gets a "NULL" colour surface.
    ASSERT_TRUE(GetD3D9Caps().nullFormat);
    RenderSurfaceHandle colorless = m_Device->CreateRenderColorSurface(0, 32, 32, 4, 1, kTexDim2D, 0, 0x40);
    ASSERT_TRUE(colorless.IsValid());
    D3DSURFACE_DESC desc{};
    static_cast<RenderColorSurfaceD3D9*>(colorless.object)->surface->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_NULL);
    EXPECT_EQ(desc.MultiSampleType, 0u);

    // Destroying the bound one warns and leaves the back buffer bound.
    ::testing::internal::CaptureStdout();
    m_Device->DestroyRenderSurface(cube);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "RenderTexture warning: Destroying active render texture. Switching to main context."),
              std::string::npos);
    // The handle is cleared through the reference, so the caller can't go on using the destroyed
    // surface.
    EXPECT_FALSE(cube.IsValid());
    EXPECT_EQ(m_Device->GetNativeTexturePointer(31), nullptr);
    // Both sides are checked: here the surface the engine takes as active, below the one bound on
    // the native device. Had just one of them changed, later binds would be skipped wrongly.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, m_Device->BackBufferColorHandle());
    Native()->GetRenderTarget(0, &bound);
    EXPECT_EQ(bound, GetD3D9BackBuffers().engineBackBuffer.surface);
    bound->Release();
    // The back buffer's depth surface comes back with its colour surface.
    EXPECT_TRUE(IsD3D9DepthBound());
    m_Device->DestroyRenderSurface(colorless);
    SetGfxDevice(nullptr);
}

TEST_F(D3D9DeviceTest, PropertyListsReachTheBoundProgramsByName)
{
    Create();
    SetGfxDevice(m_Device.get());
    CreateGpuProgramOutput output;
    GpuProgram* vertex = m_Device->CreateGpuProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\n", output);
    ASSERT_TRUE(vertex != nullptr && vertex->IsSupported());
    GpuProgramParameters params;
    params.AddValueParam(8, 0, 4, 1002);
    params.MakeReady();
    std::vector<std::uint8_t> values(static_cast<size_t>(params.GetValuesSize()), 0);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex};
    const GpuProgramParameters* paramList[kShaderTypeCount] = {nullptr, &params};
    std::uint8_t* buffers[kShaderTypeCount] = {nullptr, values.data()};
    // The list is applied to the programs bound at that moment, so the binding has to come first.
    m_Device->SetShadersThreadable(programs, paramList, buffers);

    // A one-column value fills x and zeroes the rest; an entry past the value buffer and an
    // unknown name are ignored.
    const float stored[2] = {5.0f, 7.0f};
    ShaderPropertyListEntry entries[3];
    entries[0].nameId = 1002;
    entries[0].columnCount = 1;
    // Has the same name as the first entry, so if the bounds check let it through, it would
    // overwrite the 5.
    entries[1].nameId = 1002;
    // The value buffer is 8 bytes long, so an offset of 64 lies outside it.
    entries[1].valueOffset = 64;
    entries[2].nameId = 4242;
    ShaderPropertyList list;
    list.entries = entries;
    list.count = 3;
    list.values = reinterpret_cast<const std::uint8_t*>(stored);
    list.valueSize = sizeof(stored);
    m_Device->ApplyShaderPropertyList(list);
    // Float constants wait in the cache until a draw, so this step is needed before the register
    // can be read.
    m_Device->BeforeDrawCall();
    const float* c8 = Native()->GetShaderConstantFForTests(0, 8);
    EXPECT_EQ(c8[0], 5.0f);
    // The 7.0 directly behind the 5.0 in the value buffer must not get here: one column was asked
    // for, so one float is read.
    EXPECT_EQ(c8[1], 0.0f);
    m_Device->DestroyGpuProgram(vertex);
    SetGfxDevice(nullptr);
}

// A renderer's property block over the pass just bound: its texture goes to the sampler of
// the program's texture of that name and dimension (here a vertex texture), and its last float
// reaches its constant; a texture of another dimension under the same name binds nothing.
TEST_F(D3D9DeviceTest, PropertyBlocksBindTheirTexturesAndSetTheirConstants)
{
    TextureIdMap::Initialize();
    Create();
    SetGfxDevice(m_Device.get());
    CreateGpuProgramOutput output;
    GpuProgram* vertex = m_Device->CreateGpuProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\n", output);
    ASSERT_TRUE(vertex != nullptr && vertex->IsSupported());
    GpuProgramParameters params;
    params.AddValueParam(8, 0, 4, 1002);
    // Sampler 1 and name id 1003 for a 2D texture; the block below has to match both the name and
    // the dimension.
    params.AddTextureParam(1, 1, 1003, kTexDim2D);
    params.MakeReady();
    std::vector<std::uint8_t> values(static_cast<size_t>(params.GetValuesSize()), 0);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex};
    const GpuProgramParameters* paramList[kShaderTypeCount] = {nullptr, &params};
    std::uint8_t* buffers[kShaderTypeCount] = {nullptr, values.data()};
    m_Device->SetShadersThreadable(programs, paramList, buffers);
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0);
    for (TextureID id : {31, 32})
        m_Device->UploadTexture2D(id, kTexDim2D, pixels.data(), static_cast<int>(pixels.size()), 4, 4,
                                  kTexFormatRGBA32, 1, 0, 0, 0);
    // Vertex textures have sampler numbers of their own that start at D3DVERTEXTEXTURESAMPLER0.
    // The unit must be empty first, or the later check would prove nothing.
    ASSERT_EQ(Native()->GetTextureForTests(D3DVERTEXTEXTURESAMPLER0 + 1), nullptr);

    ShaderLab::FastPropertyName constant, texture;
    // The ids are the ones given to AddValueParam and AddTextureParam, which is how the block
    // finds its parameters.
    constant.index = 1002;
    texture.index = 1003;
    MaterialPropertyBlock block;
    block.AddPropertyTexture(texture, kTexDim2D, 31);
    // Added after the 2D texture under the same name. If the dimension weren't compared, texture
    // 32 would replace 31 on the sampler.
    block.AddPropertyTexture(texture, kTexDimCube, 32);
    block.AddPropertyFloat(constant, 5.0f);
    m_Device->SetMaterialProperties(block);
    m_Device->BeforeDrawCall();
    EXPECT_EQ(Native()->GetTextureForTests(D3DVERTEXTEXTURESAMPLER0 + 1),
              m_Device->GetNativeTexturePointer(31));
    const float* c8 = Native()->GetShaderConstantFForTests(0, 8);
    // A single float fills x, and the other three components are set to zero rather than left
    // over.
    EXPECT_EQ(std::vector<float>(c8, c8 + 4), (std::vector<float>{5.0f, 0.0f, 0.0f, 0.0f}));
    m_Device->DestroyGpuProgram(vertex);
    SetGfxDevice(nullptr);
}

TEST_F(D3D9DeviceTest, GrabsAndDepthResolvesUseTheRenderTextureRecords)
{
    TextureIdMap::Initialize();
    Create();
    SetGfxDevice(m_Device.get());
    RenderSurfaceHandle grab = m_Device->CreateRenderColorSurface(41, 16, 16, 1, 1, kTexDim2D, 0, 0);
    ASSERT_TRUE(grab.IsValid());
    m_Device->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // The back buffer has just been cleared to blue, so finding blue in the render texture proves
    // the copy.
    m_Device->GrabIntoRenderTexture(grab, RenderSurfaceHandle(), 0, 0, 16, 16);
    EXPECT_EQ(static_cast<RenderColorSurfaceD3D9*>(grab.object)->surface->GetColorForTests(), 0xFF0000FFu);

    // The depth resolve draws one point with the depth texture on sampler 0, then sets the
    // resolve code.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(42, 16, 16, 1, kTexDim2D, 2, 0);
    ASSERT_TRUE(depth.IsValid());
    // The depth resolve draws a point, so it needs an open frame around it.
    m_Device->BeginFrame();
    m_Device->ResolveDepthIntoTexture(RenderSurfaceHandle(), depth);
    m_Device->EndFrame();
    EXPECT_EQ(Native()->GetDrawsForTests().back().type, D3DPT_POINTLIST);
    EXPECT_EQ(Native()->GetTextureForTests(0), m_Device->GetNativeTexturePointer(42));
    // Direct3D 9 has no call for resolving depth. Drivers with "RESZ" take this value in the point
    // size state as the request, so it has to come after the draw that puts the depth texture on
    // sampler 0.
    EXPECT_EQ(State(D3DRS_POINTSIZE), 0x7FA05000u);
    m_Device->DestroyRenderSurface(grab);
    m_Device->DestroyRenderSurface(depth);
    SetGfxDevice(nullptr);
}

// The device remembers the bound program by pointer. If it kept that after the program is gone, a
// new program at the same address would be taken as already set and not bound.
TEST_F(D3D9DeviceTest, ADestroyedSubProgramIsNoLongerTakenAsSet)
{
    Create();
    SetGfxDevice(m_Device.get());
    CreateGpuProgramOutput output;
    const std::string text = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
    {
        ShaderLab::SubProgram sub(text, nullptr);
        sub.SetGpuProgram(m_Device->CreateGpuProgram(text, output));
        GpuProgram* programs[kShaderTypeCount] = {nullptr, sub.GetGpuProgram()};
        const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &sub.GetParams()};
        // The program has no parameters, so there are no values to point to.
        std::uint8_t* buffers[kShaderTypeCount] = {};
        m_Device->SetShadersThreadable(programs, params, buffers);
        EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
        // Ends the binding but leaves the program itself alive, which is why the same pointer can
        // be bound again below.
        m_Device->DestroySubProgram(sub.GetGpuProgram());
        EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
        // Bound again, the device sets the shader again.
        m_Device->SetShadersThreadable(programs, params, buffers);
        EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
    } // the sub-program deletes its program through the device
    // Leaving the scope destroys the program while it is bound, so this checks the second way a
    // binding can end.
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
    SetGfxDevice(nullptr);
}

TEST_F(D3D9DeviceTest, SurfaceRecordsCopyTheirNativePointersWithoutReferences)
{
    TextureIdMap::Initialize();
    Create();
    SetGfxDevice(m_Device.get());
    RenderSurfaceHandle source = m_Device->CreateRenderColorSurface(41, 32, 16, 1, 1, kTexDimCube, 0, 0);
    ASSERT_TRUE(source.IsValid());
    const RenderColorSurfaceD3D9& original = *static_cast<RenderColorSurfaceD3D9*>(source.object);
    ASSERT_NE(original.texture, nullptr); // a cube map: faces are bound from the texture
    // Gives the current reference count: AddRef raises it by one, and Release returns the count
    // after taking that one back.
    const auto references = [](IDirect3DBaseTexture9* texture)
    {
        texture->AddRef();
        return texture->Release();
    };
    const auto before = references(original.texture);

    // True asks for a colour record and false for a depth record. Both start without native
    // pointers.
    RenderSurfaceBase* color = m_Device->AllocRenderSurface(true);
    RenderSurfaceBase* depth = m_Device->AllocRenderSurface(false);
    ASSERT_TRUE(color != nullptr && depth != nullptr);
    EXPECT_EQ(color->colorSurface, 1);
    EXPECT_EQ(depth->colorSurface, 0);
    EXPECT_EQ(static_cast<RenderSurfaceD3D9*>(color)->surface, nullptr);
    m_Device->CopyRenderSurfaceDesc(color, source.object);
    // A colour surface is copied into a depth record on purpose, to show which fields the kind of
    // the destination decides.
    m_Device->CopyRenderSurfaceDesc(depth, source.object);
    const RenderSurfaceD3D9& colorCopy = *static_cast<RenderSurfaceD3D9*>(color);
    const RenderSurfaceD3D9& depthCopy = *static_cast<RenderSurfaceD3D9*>(depth);
    EXPECT_EQ(colorCopy.surface, original.surface);
    EXPECT_EQ(colorCopy.texture, original.texture);
    EXPECT_EQ(colorCopy.width, 32);
    EXPECT_EQ(colorCopy.height, 16);
    EXPECT_EQ(colorCopy.dim, kTexDimCube);
    // A depth record takes everything but the dimension, and stays a depth record.
    EXPECT_EQ(depthCopy.texture, original.texture);
    EXPECT_EQ(depthCopy.dim, kTexDim2D);
    EXPECT_EQ(depthCopy.colorSurface, 0);
    // The copies borrow the native pointers and add no reference, so they must not be used after
    // the source surface is gone.
    EXPECT_EQ(references(original.texture), before);
    // Freeing the copies releases nothing; the surface still goes with its own record.
    m_Device->DeallocRenderSurface(color);
    m_Device->DeallocRenderSurface(depth);
    // An unchanged count shows that freeing a record doesn't release pointers it only borrowed.
    EXPECT_EQ(references(original.texture), before);
    m_Device->CopyRenderSurfaceDesc(nullptr, source.object); // ignored
    // Freeing null is accepted, like copying into null above.
    m_Device->DeallocRenderSurface(nullptr);

    // Discarding, finishing and the frame-start state touch nothing.
    Native()->ClearCallRecordsForTests();
    m_Device->DiscardContents(source);
    m_Device->FinishRendering();
    EXPECT_TRUE(source.IsValid());
    // No render state may have been sent by either call.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(m_Device->GetFrameStartState(), 0);
    m_Device->DestroyRenderSurface(source);
    SetGfxDevice(nullptr);
}

#include "Runtime/GfxDevice/D3D9DeviceResetCallbacks.h"

namespace
{
// What the reset callbacks saw: their order, and whether the dynamic buffer still had its
// native buffer when the first one ran.
std::vector<int> s_ResetCalls;
// The buffer the first callback looks at, or null when none is watched. It isn't owned, and the
// test clears it before the buffer is deleted.
VertexBufferD3D9* s_WatchedBuffer = nullptr;
bool s_BufferAliveInCallback = false;

// Looks at the buffer while the callbacks run, since by the time ReleaseResourcesForReset returns
// the native buffer is gone either way.
void FirstResetCallback()
{
    s_ResetCalls.push_back(1);
    s_BufferAliveInCallback = s_WatchedBuffer != nullptr && s_WatchedBuffer->GetNativeBuffer() != nullptr;
}
void SecondResetCallback()
{
    s_ResetCalls.push_back(2);
}

TEST_F(D3D9DeviceTest, ResetCallbacksRunFirstAndInOrder)
{
    Create();
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    // Must be a dynamic mode: a static buffer sits in the managed pool and would keep its native
    // buffer through the release.
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, kGfxBufferModeStatic, 128, nullptr, 0);
    s_WatchedBuffer = static_cast<VertexBufferD3D9*>(vertices);
    s_ResetCalls.clear();
    D3D9DeviceResetCallbacks.Register(&FirstResetCallback);
    D3D9DeviceResetCallbacks.Register(&SecondResetCallback);
    m_Device->ReleaseResourcesForReset();
    // The callback list is global, so the functions are taken out again before other tests release
    // their resources.
    D3D9DeviceResetCallbacks.Unregister(&FirstResetCallback);
    D3D9DeviceResetCallbacks.Unregister(&SecondResetCallback);
    EXPECT_EQ(s_ResetCalls, (std::vector<int>{1, 2}));
    // The callbacks ran before the device let go of its dynamic buffers.
    EXPECT_TRUE(s_BufferAliveInCallback);
    // Together with the flag from the callback this pins the order: alive during the callbacks,
    // released afterwards.
    EXPECT_EQ(s_WatchedBuffer->GetNativeBuffer(), nullptr);
    s_WatchedBuffer = nullptr;
    m_Device->DeleteVertexBuffer(vertices);
}
} // namespace
