#include "Platform/D3D/D3D9.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/WindowsPlayer/GraphicsBackendOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace d3d;

namespace d3d
{
std::ostream& operator<<(std::ostream& out, const D3D9RecordedCall& call)
{
    return out << "{" << call.state << ", " << call.value << "}";
}
} // namespace d3d

namespace
{
win32::LRESULT DeviceTestWindowProcedure(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                         win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

std::vector<AdapterDesc> DeviceTestMachine()
{
    AdapterDesc adapter;
    adapter.description = "Device test adapter";
    MonitorDesc monitor;
    monitor.deviceName = "\\\\.\\DISPLAY1";
    monitor.currentMode = {1920, 1080, 60, 1, 32};
    monitor.modes = {{640, 480, 60, 1, 32}, {1920, 1080, 60, 1, 32}};
    adapter.monitors = {monitor};
    return {adapter};
}

class D3D9DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAdaptersForTests(DeviceTestMachine());
        ResetD3D9TestControls();
        gD3DAdapterIndex = 0;
        GetGraphicsCaps() = GraphicsCaps();
    }
    void TearDown() override
    {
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
        win32::WindowClass windowClass;
        windowClass.windowProcedure = &DeviceTestWindowProcedure;
        windowClass.className = u"ZelvaDeviceTestClass";
        win32::RegisterClass(windowClass);
        m_Window = win32::CreateWindowEx(0, u"ZelvaDeviceTestClass", u"", win32::WS_POPUP, 0, 0, 640, 480,
                                         nullptr, nullptr, nullptr, nullptr);
        ::testing::internal::CaptureStdout();
        m_Device.reset(CreateGfxDeviceD3D9(false, m_Window, 640, 480));
        ::testing::internal::GetCapturedStdout();
        ASSERT_NE(m_Device, nullptr);
        Native()->ClearCallRecordsForTests();
    }
    static IDirect3DDevice9* Native() { return GetD3DDevice(); }
    static std::vector<D3D9RecordedCall> Calls()
    {
        std::vector<D3D9RecordedCall> calls = Native()->GetRenderStateCallsForTests();
        Native()->ClearCallRecordsForTests();
        return calls;
    }
    static std::uint32_t State(D3DRENDERSTATETYPE state)
    {
        std::uint32_t value = 0;
        Native()->GetRenderState(state, &value);
        return value;
    }

    win32::HWND m_Window = nullptr;
    std::unique_ptr<GfxDeviceD3D9> m_Device;
};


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
    EXPECT_EQ(m_Device->CreateBlendState(Transparent()), transparent);
    m_Device->SetBlendState(transparent);
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(State(D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(State(D3DRS_DESTBLEND), D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(State(D3DRS_COLORWRITEENABLE), 15u);
    Calls();
    m_Device->SetBlendState(transparent);
    EXPECT_TRUE(Calls().empty());

    // Opaque after transparent: blending goes off and nothing else is sent.
    GfxBlendState opaque;
    m_Device->SetBlendState(m_Device->CreateBlendState(opaque));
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
    m_Device->InvalidateState();
    m_Device->SetBlendState(m_Device->CreateBlendState(minimum));
    EXPECT_EQ(State(D3DRS_BLENDOP), D3DBLENDOP_MIN);
    // The colour mask converts the engine's bit order.
    GfxBlendState redOnly;
    redOnly.renderTargetWriteMask = 8;
    m_Device->SetBlendState(m_Device->CreateBlendState(redOnly));
    EXPECT_EQ(State(D3DRS_COLORWRITEENABLE), D3DCOLORWRITEENABLE_RED);
}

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
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_CCW);
    EXPECT_EQ(m_Device->GetCullTable()[2], D3DCULL_CW);
    // With an odd negative scale as well they flip back; a forced mode wins over the state's.
    m_Device->SetOddNegativeScale(true);
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_CW);
    m_Device->SetForceCullMode(0);
    EXPECT_EQ(State(D3DRS_CULLMODE), D3DCULL_NONE);
    m_Device->SetForceCullMode(-1);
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
    EXPECT_EQ(State(D3DRS_TWOSIDEDSTENCILMODE), 1u);
    EXPECT_EQ(State(D3DRS_STENCILFUNC), D3DCMP_NOTEQUAL); // inverted projection: swapped
    EXPECT_EQ(State(D3DRS_CCW_STENCILFUNC), D3DCMP_EQUAL);
    EXPECT_EQ(State(D3DRS_CCW_STENCILPASS), D3DSTENCILOP_REPLACE);
    m_Device->SetInvertProjectionMatrix(false);
    EXPECT_EQ(State(D3DRS_STENCILFUNC), D3DCMP_EQUAL);
    Calls();
    m_Device->SetStencilState(stencilState, 7);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(D3D9DeviceTest, ClearDropsWhatTheTargetsLack)
{
    // Without 24-bit depth formats the back buffer's depth is D16, which has no stencil.
    GetD3D9TestControls().refusedFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4};
    Create();
    ASSERT_EQ(GetD3D9CurrentDepthFormat(), D3DFMT_D16);
    m_Device->Clear(7, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(Native()->GetLastClearFlagsForTests(), D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    IDirect3DSurface9* target = nullptr;
    Native()->GetRenderTarget(0, &target);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetColorForTests(), 0xFFFF8000u);
    target->Release();
    Native()->ClearCallRecordsForTests();
    m_Device->Clear(4, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    EXPECT_EQ(Native()->GetLastClearFlagsForTests(), 0u);
}

TEST_F(D3D9DeviceTest, ViewportAndScissorUseTheTopLeftOriginOfTheBackBuffer)
{
    Create();
    GetD3D9Caps().caps.RasterCaps |= D3DPRASTERCAPS_SCISSORTEST;
    m_Device->SetViewport(RectInt(10, 20, 100, 50));
    D3DVIEWPORT9 viewport{};
    Native()->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 10u);
    EXPECT_EQ(viewport.Y, 480u - 20u - 50u);
    EXPECT_EQ(viewport.Width, 100u);
    EXPECT_EQ(m_Device->GetViewport().y, 20);
    m_Device->SetScissorRect(RectInt(0, 0, 64, 32));
    win32::Rect scissor{};
    Native()->GetScissorRect(&scissor);
    EXPECT_EQ(scissor.top, 448);
    EXPECT_EQ(scissor.bottom, 480);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(State(D3DRS_SCISSORTESTENABLE), 1u);
    m_Device->DisableScissor();
    EXPECT_EQ(State(D3DRS_SCISSORTESTENABLE), 0u);
    Calls();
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
    EXPECT_TRUE(Native()->GetPolledQueriesForTests().empty());
    EXPECT_EQ(m_Device->GetPendingFrameQueryCount(), 1);
    m_Device->PresentBackBuffer();
    EXPECT_EQ(Native()->GetPolledQueriesForTests(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(m_Device->GetPendingFrameQueryCount(), 1);
    EXPECT_EQ(Native()->GetLiveQueryCountForTests(), 1);

    // -1: no queries at all.
    m_Device->ReleaseResourcesForReset();
    EXPECT_EQ(Native()->GetLiveQueryCountForTests(), 0);
    m_Device->SetMaxBufferedFrames(-1);
    m_Device->PresentBackBuffer();
    m_Device->PresentBackBuffer();
    EXPECT_EQ(Native()->GetLiveQueryCountForTests(), 0);
}

TEST_F(D3D9DeviceTest, APresentThatFindsTheDeviceLostStopsTheFrames)
{
    Create();
    Native()->LoseDeviceForTests();
    m_Device->PresentBackBuffer();
    EXPECT_FALSE(m_Device->IsValidState());
    m_Device->BeginFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(m_Device->HandleInvalidState());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("  HandleD3DDeviceLost: still lost\n"),
              std::string::npos);

    Native()->EndDeviceLossForTests();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(m_Device->HandleInvalidState());
    ::testing::internal::GetCapturedStdout();
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInsideFrame());
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
}
