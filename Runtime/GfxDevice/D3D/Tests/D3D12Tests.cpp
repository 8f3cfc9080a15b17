#include "Platform/Win32/Module.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12DynamicVBO.h"
#include "Runtime/GfxDevice/D3D/D3D12GpuPrograms.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D12VertexDeclarations.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/WindowsPlayer/CommandLine.h"
#include "Runtime/WindowsPlayer/GraphicsBackendOptions.h"

#include <gtest/gtest.h>

#include <memory>

using namespace d3d;

namespace
{
void SetArguments(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "zelva_runner");
    SetupArgv(static_cast<int>(arguments.size()), arguments.data());
}

win32::LRESULT Proc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

class D3D12Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetArguments({});
        gD3DGpuIndex = -1;
        gD3DAdapterIndex = 0;
        SetMaxSampleCountForTests(8);
        // Two outputs on the first adapter, so that "adapter" 1 names one.
        AdapterDesc adapter;
        adapter.description = "test adapter";
        MonitorDesc primary;
        primary.deviceName = "\\\\.\\DISPLAY1";
        primary.modes = {{1280, 720, 60, 1, 32}, {1920, 1080, 60, 1, 32}};
        MonitorDesc second = primary;
        second.deviceName = "\\\\.\\DISPLAY2";
        second.primary = false;
        second.desktopRect = {1920, 0, 3200, 1024};
        adapter.monitors = {primary, second};
        SetAdaptersForTests({adapter});
        win32::WindowClass windowClass;
        windowClass.windowProcedure = Proc;
        windowClass.className = u"Test.D3D12Window";
        ASSERT_NE(win32::RegisterClass(windowClass), 0);
        m_Window = win32::CreateWindowEx(0, u"Test.D3D12Window", u"main", 0, 0, 0, 800, 600, nullptr, nullptr,
                                         nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
            SetGfxDevice(m_Previous);
        m_Device.reset();
        CleanupD3D12();
        RegisterDXGIModule();
        RegisterD3D12Module();
        SetMaxSampleCountForTests(8);
        win32::DestroyWindow(m_Window);
        win32::UnregisterClass(u"Test.D3D12Window", nullptr);
        SetAdaptersForTests({});
        SetArguments({});
    }
    void CreateDevice()
    {
        GfxDevice* device = CreateGfxDeviceD3D12();
        ASSERT_NE(device, nullptr);
        m_Device.reset(static_cast<GfxDeviceD3D12*>(device));
        m_Previous = SetGfxDevice(m_Device.get());
    }
    bool Switch(int width, int height, bool exclusive, int samples, int vSync = 1)
    {
        m_Results[0] = m_Results[1] = m_Results[2] = m_Results[3] = -7;
        return SetResolutionD3D12(m_Device.get(), m_Window, width, height, width, height, 60, exclusive,
                                  false, vSync, samples, m_Results);
    }
    SwapChainD3D12& Chain() { return m_Device->GetSwapChain(); }
    // A device with a window, two programs bound and the back buffer as target: draws apply.
    void CreateDrawingDevice()
    {
        CreateDevice();
        ASSERT_TRUE(Switch(800, 600, false, 1));
        m_Vertex.bytecode = *GetBuiltinShaderBytecode(0);
        m_Pixel.bytecode = *GetBuiltinShaderBytecode(1);
        D3D12ShaderProgram* programs[kShaderTypeCount] = {};
        programs[kShaderVertex] = &m_Vertex;
        programs[kShaderFragment] = &m_Pixel;
        m_Device->GetBindingState().SetShaders(programs, nullptr, nullptr);
        D3D12RenderTargetSet targets;
        targets.color[0] = Chain().GetColorSurface(0);
        targets.colorCount = 1;
        m_Device->GetBindingState().SetRenderTargets(targets);
        m_Device->SetViewport(RectInt(0, 0, 800, 600));
    }
    ID3D12GraphicsCommandList* List() { return m_Device->GetCurrentContext()->GetMainList(); }
    const D3D12Call* LastCall(const char* name)
    {
        const std::vector<D3D12Call>& calls = List()->GetCalls();
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (call->name == name)
                return &*call;
        return nullptr;
    }

    D3D12ShaderProgram m_Vertex;
    D3D12ShaderProgram m_Pixel;

    win32::HWND m_Window = nullptr;
    std::unique_ptr<GfxDeviceD3D12> m_Device;
    GfxDevice* m_Previous = nullptr;
    int m_Results[4] = {};
};

TEST_F(D3D12Test, LoadingCreatesDeviceQueueAndReadsTheCapabilities)
{
    CreateDevice();
    ASSERT_NE(GetD3D12Device(), nullptr);
    ASSERT_NE(GetD3D12CommandQueue(), nullptr);
    const D3D12_COMMAND_QUEUE_DESC queue = GetD3D12CommandQueue()->GetDesc();
    EXPECT_EQ(queue.Type, D3D12_COMMAND_LIST_TYPE_DIRECT);
    EXPECT_EQ(queue.Flags, D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT);
    EXPECT_EQ(GetD3D12FeatureLevel(), D3D_FEATURE_LEVEL_12_0);
    EXPECT_EQ(GetD3D12ResourceBindingTier(), 2u);
    EXPECT_EQ(GetD3D12DescriptorSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV), 32u);
    EXPECT_EQ(GetD3D12DescriptorSize(D3D12_DESCRIPTOR_HEAP_TYPE_DSV), 8u);
    EXPECT_NE(GetD3D12SerializeRootSignature(), nullptr);
    EXPECT_EQ(GetD3D12Factory()->GetCreationFlags(), 0u);
    EXPECT_EQ(GetD3D12Output(), nullptr); // "adapter" 0
    EXPECT_FALSE(IsD3D12DebugLayerEnabled());
    EXPECT_EQ(GetD3D12Device()->GetInfoQueue(), nullptr);
    m_Device.reset();
    SetGfxDevice(m_Previous);
    EXPECT_EQ(GetD3D12Device(), nullptr);
    EXPECT_EQ(GetD3D12Factory(), nullptr);
}

TEST_F(D3D12Test, AdapterOutputWarpAndDebugOptions)
{
    gD3DAdapterIndex = 1;
    ASSERT_TRUE(InitializeD3D12());
    ASSERT_NE(GetD3D12Output(), nullptr);
    EXPECT_EQ(GetD3D12Output()->GetMonitor(), GetMonitorHandle(0, 1));
    CleanupD3D12();

    // The software adapter ignores "gpu" and "adapter" and has no output.
    gD3DGpuIndex = 9;
    SetArguments({"-force-driver-type-warp"});
    ASSERT_TRUE(InitializeD3D12());
    EXPECT_TRUE(GetD3D12Adapter()->IsSoftware());
    EXPECT_EQ(GetD3D12Output(), nullptr);
    CleanupD3D12();

    // A "gpu" index beyond the last adapter fails the load and releases everything.
    SetArguments({});
    EXPECT_FALSE(InitializeD3D12());
    EXPECT_EQ(GetD3D12Factory(), nullptr);
    EXPECT_EQ(GetD3D12Device(), nullptr);

    // The debug layer: a debug factory and the three message identifiers filtered.
    gD3DGpuIndex = 0;
    SetArguments({"-force-d3d12-debug"});
    ASSERT_TRUE(InitializeD3D12());
    EXPECT_EQ(GetD3D12Factory()->GetCreationFlags(), DXGI_CREATE_FACTORY_DEBUG);
    ASSERT_NE(GetD3D12Device()->GetInfoQueue(), nullptr);
    ASSERT_EQ(GetD3D12Device()->GetInfoQueue()->GetStorageFilters().size(), 1u);
    EXPECT_EQ(GetD3D12Device()->GetInfoQueue()->GetStorageFilters()[0], (std::vector<UINT>{820, 821, 679}));
}

TEST_F(D3D12Test, MissingLibrariesFailTheLoad)
{
    for (const char* library : {"d3d12.dll", "dxgi.dll"})
    {
        SCOPED_TRACE(library);
        InitializeD3D12(); // registers our libraries on first use
        CleanupD3D12();
        win32::UnregisterBuiltinModule(library);
        EXPECT_FALSE(InitializeD3D12());
        EXPECT_EQ(CreateGfxDeviceD3D12(), nullptr);
        EXPECT_EQ(GetD3D12Factory(), nullptr);
        RegisterDXGIModule();
        RegisterD3D12Module();
    }
    // A library without the entry points the back end looks up.
    static const win32::BuiltinExport kDebugOnly[] = {
        {"D3D12GetDebugInterface", reinterpret_cast<void*>(&D3D12GetDebugInterface)}, {nullptr, nullptr}};
    win32::RegisterBuiltinModule("d3d12.dll", kDebugOnly);
    EXPECT_FALSE(InitializeD3D12());
    EXPECT_EQ(GetD3D12Adapter(), nullptr);
}

TEST_F(D3D12Test, ResolutionChangeMakesThreeBuffersAndDropsUnsupportedSampleCounts)
{
    CreateDevice();
    SetMaxSampleCountForTests(4);
    ASSERT_TRUE(Switch(800, 600, false, 8));
    EXPECT_EQ(m_Results[0], 4);
    EXPECT_EQ(m_Results[1], 4);
    EXPECT_EQ(m_Results[2], 4);
    EXPECT_EQ(m_Results[3], 0);
    EXPECT_EQ(Chain().GetSampleCount(), 4);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(Chain().GetBackBuffer(i), nullptr);
        D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_RENDER_TARGET;
        ASSERT_TRUE(GetResourceState(Chain().GetBackBuffer(i), &state));
        EXPECT_EQ(state, D3D12_RESOURCE_STATE_PRESENT);
    }
    // Multisampled: the colour surface is a texture of its own, the resolve surface holds
    // the back buffer.
    RenderSurfaceD3D12* color = Chain().GetColorSurface(0);
    EXPECT_TRUE(color->ownsResource);
    EXPECT_EQ(color->resource->GetDesc().SampleDesc.Count, 4u);
    EXPECT_EQ(color->resource->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_TYPELESS);
    EXPECT_EQ(Chain().GetResolveSurface(0)->resource, Chain().GetBackBuffer(Chain().GetBackBufferIndex()));
    EXPECT_EQ(Chain().GetDepthSurface(0)->resource->GetDesc().Format, DXGI_FORMAT_D24_UNORM_S8_UINT);

    ASSERT_TRUE(Switch(800, 600, false, 3));
    EXPECT_EQ(Chain().GetSampleCount(), 2);
    ASSERT_TRUE(Switch(800, 600, false, 1));
    EXPECT_FALSE(Chain().GetColorSurface(0)->ownsResource);
    EXPECT_EQ(Chain().GetColorSurface(0)->resource, Chain().GetBackBuffer(Chain().GetBackBufferIndex()));
}

TEST_F(D3D12Test, PresentCyclesThroughTheThreeBuffers)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, false, 1, 0));
    for (int frame = 1; frame <= 4; ++frame)
    {
        m_Device->PresentFrame(nullptr);
        EXPECT_EQ(Chain().GetBackBufferIndex(), frame % 3);
        EXPECT_EQ(Chain().GetColorSurface(0)->resource, Chain().GetBackBuffer(frame % 3));
        EXPECT_EQ(static_cast<int>(Chain().GetSwapChain()->GetCurrentBackBufferIndex()), frame % 3);
    }
    EXPECT_EQ(Chain().GetSwapChain()->GetLastPresentFlags(), DXGI_PRESENT_RESTART); // vSync 0
    ASSERT_TRUE(Switch(800, 600, false, 1, 1));
    m_Device->PresentFrame(nullptr);
    EXPECT_EQ(Chain().GetSwapChain()->GetLastPresentFlags(), 0u);
    EXPECT_EQ(Chain().GetSwapChain()->GetLastSyncInterval(), 1u);
}

TEST_F(D3D12Test, WindowResizeChangesTheBuffersOnlyWhenTheSizeDiffers)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, false, 1));
    ID3D12Resource* buffer = Chain().GetBackBuffer(0);
    buffer->AddRef();
    ResizeSwapChainD3D12(800, 600); // same size: nothing replaced
    EXPECT_EQ(Chain().GetBackBuffer(0), buffer);
    buffer->Release();

    ResizeSwapChainD3D12(1024, 768);
    DXGI_SWAP_CHAIN_DESC desc;
    Chain().GetSwapChain()->GetDesc(&desc);
    EXPECT_EQ(desc.BufferDesc.Width, 1024u);
    EXPECT_EQ(desc.BufferCount, 3u);
    EXPECT_EQ(Chain().GetBackBuffer(0)->GetDesc().Width, 1024u);
    EXPECT_EQ(Chain().GetColorSurface(0)->width, 1024);
    EXPECT_EQ(Chain().GetDepthSurface(0)->resource->GetDesc().Width, 1024u);
    EXPECT_EQ(Chain().GetColorSurface(0)->resource, Chain().GetBackBuffer(Chain().GetBackBufferIndex()));
}

TEST_F(D3D12Test, ExclusiveFullScreenInAndOut)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, false, 1));
    IDXGISwapChain3* swapChain = Chain().GetSwapChain();
    bool fullscreen = true;
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);
    ASSERT_TRUE(Switch(1280, 720, true, 1));
    EXPECT_EQ(Chain().GetSwapChain(), swapChain);
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(swapChain->GetOutputMode().Width, 1280u);
    EXPECT_EQ(Chain().GetBackBuffer(0)->GetDesc().Width, 1280u);
    EXPECT_EQ(m_Results[0], 4);
    ASSERT_TRUE(Switch(800, 600, false, 1));
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(Chain().GetBackBuffer(0)->GetDesc().Width, 800u);
    // Without a Direct3D 12 device there is no swap chain to set up.
    GfxDevice other(kGfxRendererNull);
    EXPECT_FALSE(SetResolutionD3D12(&other, m_Window, 800, 600, 800, 600, 60, false, false, 1, 1, m_Results));
    EXPECT_FALSE(
        SetResolutionD3D12(nullptr, m_Window, 800, 600, 800, 600, 60, false, false, 1, 1, m_Results));
}
TEST_F(D3D12Test, MultisampledPresentResolvesThroughTheFramesList)
{
    CreateDevice();
    SetMaxSampleCountForTests(4);
    ASSERT_TRUE(Switch(800, 600, false, 4));
    D3D12CommandContext* context = m_Device->GetCurrentContext();
    ASSERT_NE(context, nullptr);
    ID3D12Resource* color = Chain().GetColorSurface(0)->resource;
    ID3D12Resource* backBuffer = Chain().GetBackBuffer(Chain().GetBackBufferIndex());
    Chain().PrepareForPresent(*context);
    const std::vector<D3D12Call>& calls = context->GetMainList()->GetCalls();
    ASSERT_EQ(context->GetMainList()->CountCalls("ResolveSubresource"), 1u);
    for (const D3D12Call& call : calls)
        if (call.name == "ResolveSubresource")
            EXPECT_EQ(call.args, (std::vector<std::uint64_t>{reinterpret_cast<std::uintptr_t>(backBuffer), 0,
                                                             reinterpret_cast<std::uintptr_t>(color), 0,
                                                             DXGI_FORMAT_R8G8B8A8_UNORM}));
    // The back buffer goes RESOLVE_DEST -> PRESENT in the list; the entry states are the
    // fix-up list's, so the global table ends as the list left the two resources.
    ASSERT_EQ(calls.back().name, "ResourceBarrier");
    EXPECT_EQ(calls.back().args[0], reinterpret_cast<std::uintptr_t>(backBuffer));
    EXPECT_EQ(calls.back().args[2], static_cast<std::uint64_t>(D3D12_RESOURCE_STATE_RESOLVE_DEST));
    EXPECT_EQ(calls.back().args[3], static_cast<std::uint64_t>(D3D12_RESOURCE_STATE_PRESENT));
    m_Device->SubmitCommandList(context, GfxDeviceD3D12::kSubmitRecycle);
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    ASSERT_TRUE(GetResourceState(backBuffer, &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_PRESENT);
    ASSERT_TRUE(GetResourceState(color, &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);

    // Single-sampled: no resolve, only the PRESENT transition of the colour surface's buffer.
    ASSERT_TRUE(Switch(800, 600, false, 1));
    context = m_Device->GetCurrentContext();
    SetResourceState(Chain().GetColorSurface(0)->resource, D3D12_RESOURCE_STATE_RENDER_TARGET);
    Chain().PrepareForPresent(*context);
    m_Device->SubmitCommandList(context, GfxDeviceD3D12::kSubmitRecycle);
    EXPECT_EQ(context->GetMainList()->CountCalls("ResolveSubresource"), 0u);
    ASSERT_TRUE(GetResourceState(Chain().GetColorSurface(0)->resource, &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_PRESENT);
}

TEST_F(D3D12Test, ReplacedSurfaceTexturesWaitForTheFrameFence)
{
    CreateDevice();
    SetMaxSampleCountForTests(4);
    ASSERT_TRUE(Switch(800, 600, false, 4));
    ID3D12Resource* color = Chain().GetColorSurface(0)->resource;
    ID3D12Resource* depth = Chain().GetDepthSurface(0)->resource;
    color->AddRef();
    depth->AddRef();
    const std::size_t before = GetDeferredReleaseCount();
    ASSERT_TRUE(Switch(800, 600, false, 1));
    // The multisampled colour texture and the depth texture are queued, not released.
    EXPECT_EQ(GetDeferredReleaseCount(), before + 2);
    EXPECT_EQ(color->AddRef(), 3u);
    color->Release();
    // Two frames may still be in flight: they go with the third present.
    m_Device->PresentFrame(nullptr);
    m_Device->PresentFrame(nullptr);
    EXPECT_EQ(GetDeferredReleaseCount(), before + 2);
    m_Device->PresentFrame(nullptr);
    EXPECT_EQ(GetDeferredReleaseCount(), before);
    EXPECT_EQ(color->Release(), 0u);
    EXPECT_EQ(depth->Release(), 0u);
}

TEST_F(D3D12Test, ForcedGpuCountIsClampedToOneToFour)
{
    const struct
    {
        std::vector<const char*> arguments;
        int count;
    } kCases[] = {{{}, 1},
                  {{"-force-multigpu", "0"}, 1},
                  {{"-force-multigpu", "-2"}, 1},
                  {{"-force-multigpu", "two"}, 1},
                  {{"-force-multigpu", "3"}, 3},
                  {{"-force-multigpu", "9"}, 4}};
    for (const auto& entry : kCases)
    {
        SCOPED_TRACE(entry.arguments.empty() ? "absent" : entry.arguments[1]);
        SetArguments(entry.arguments);
        CreateDevice();
        EXPECT_EQ(m_Device->GetActiveGPUCount(), entry.count);
        EXPECT_EQ(m_Device->GetActiveGPUIndex(), 0);
        SetGfxDevice(m_Previous);
        m_Device.reset();
    }
}

TEST_F(D3D12Test, UnsupportedOperationsLogOrAnswerEmpty)
{
    CreateDevice();
    testing::internal::CaptureStdout();
    m_Device->RegisterNativeTexture(5, 1234, kTexDim2D);
    m_Device->RegisterNativeTexture(5, 1234, kTexDim2D);
    m_Device->UpdateNativeTexture(5, nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "d3d12: RegisterNativeTexture is not implemented.\n"
                   "d3d12: RegisterNativeTexture is not implemented.\n"
                   "d3d12: UpdateNativeTexture is not implemented.\n");
    EXPECT_EQ(m_Device->GetNativeTexturePointer(5), nullptr);
    const SparseTextureInfo sparse = m_Device->CreateSparseTexture(6, 256, 256, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(sparse.tileWidth, 0);
    EXPECT_EQ(sparse.tileHeight, 0);
    EXPECT_TRUE(m_Device->ActivateDisplay(1));
    EXPECT_TRUE(m_Device->SetRenderTargetDisplay(1));
    EXPECT_EQ(m_Device->GetNativeGfxDevice(), static_cast<void*>(GetD3D12Device()));
}

TEST_F(D3D12Test, StateOperationsFillTheBindingState)
{
    CreateDevice();
    const D3D12DrawState& draw = m_Device->GetBindingState().GetDrawState();
    Matrix4x4f projection;
    projection.SetIdentity();
    projection.Get(0, 0) = 2.0f;
    m_Device->SetProjectionMatrix(projection);
    EXPECT_EQ(m_Device->GetProjectionMatrix().Get(0, 0), 2.0f);

    m_Device->SetWireframe(true);
    m_Device->SetSRGBWrite(true);
    m_Device->SetOddNegativeScale(true);
    m_Device->SetForceCullMode(1);
    m_Device->SetGlobalDepthBias(1.5f, 2.0f);
    m_Device->SetStencilState(nullptr, 7);
    EXPECT_TRUE(m_Device->GetWireframe());
    EXPECT_TRUE(m_Device->GetSRGBWrite());
    EXPECT_NE(draw.key.flags & kPipelineFlagOddNegativeScale, 0u);
    EXPECT_EQ(draw.key.cullOverride, 1);
    EXPECT_EQ(draw.key.depthBias, 1.5f);
    EXPECT_EQ(draw.key.slopeScaledDepthBias, 2.0f);
    EXPECT_EQ(draw.stencilRef, 7u);

    // Viewport and scissor: a set scissor survives a new viewport; disabling makes it the
    // viewport again.
    m_Device->SetViewport(RectInt(0, 0, 640, 480));
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    m_Device->SetScissorRect(RectInt(10, 20, 30, 40));
    m_Device->SetViewport(RectInt(0, 0, 320, 240));
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(m_Device->GetScissorRect().width, 30);
    EXPECT_EQ(draw.scissor.width, 30);
    EXPECT_EQ(m_Device->GetViewport().width, 320);
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    EXPECT_EQ(draw.scissor, draw.viewport);

    m_Device->SetRandomWriteTargetBuffer(1, 42);
    EXPECT_TRUE(m_Device->HasActiveRandomWriteTarget());
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));

    // Invalidation: identity transforms; the culling settings are back to none.
    m_Device->InvalidateState();
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(m_Device->GetProjectionMatrix().GetPtr()[i], identity.GetPtr()[i]);
        EXPECT_EQ(m_Device->GetDeviceProjectionMatrix().GetPtr()[i], identity.GetPtr()[i]);
        EXPECT_EQ(m_Device->GetWorldMatrix().GetPtr()[i], identity.GetPtr()[i]);
    }
    EXPECT_EQ(draw.key.cullOverride, -1);
    EXPECT_EQ(m_Device->GetForcedCullMode(), -1);
    EXPECT_FALSE(m_Device->IsScissorEnabled());
}

TEST_F(D3D12Test, TakingThreadOwnershipSubmitsOnlyARecordingContext)
{
    CreateDevice();
    D3D12CommandContext* context = m_Device->GetCurrentContext();
    const std::size_t executions = GetD3D12CommandQueue()->GetExecutions().size();
    m_Device->AcquireThreadOwnership();
    EXPECT_EQ(m_Device->GetCurrentContext(), context);
    EXPECT_EQ(GetD3D12CommandQueue()->GetExecutions().size(), executions);
    m_Device->ReleaseThreadOwnership();

    ASSERT_TRUE(Switch(800, 600, false, 1));
    context = m_Device->GetCurrentContext();
    context->Transition(Chain().GetBackBuffer(0), D3D12_RESOURCE_STATE_RENDER_TARGET);
    m_Device->AcquireThreadOwnership();
    // Submitted and replaced by a fresh context (the pool may hand the same one back reset).
    EXPECT_EQ(GetD3D12CommandQueue()->GetExecutions().size(), executions + 1);
    ASSERT_NE(m_Device->GetCurrentContext(), nullptr);
    EXPECT_EQ(m_Device->GetCurrentContext()->GetState(), D3D12CommandList::kIdle);
    EXPECT_FALSE(m_Device->GetCurrentContext()->HasLocalStates());
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    ASSERT_TRUE(GetResourceState(Chain().GetBackBuffer(0), &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_RENDER_TARGET);
}
TEST_F(D3D12Test, DynamicChunksAreCarvedOutOfUploadMemoryAndDrawnFromIt)
{
    CreateDrawingDevice();
    DynamicVBOD3D12& geometry = static_cast<DynamicVBOD3D12&>(m_Device->GetDynamicVBO());
    const std::size_t liveBefore = GetD3D12LiveChunkRecordCount();
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(geometry.GetChunk(24, 10, 6, kPrimitiveTriangles, handle));
    const D3D12ChunkRecord* record = static_cast<const D3D12ChunkRecord*>(handle.chunk);
    ASSERT_EQ(geometry.GetUploadBuffers().size(), 1u);
    const D3D12UploadBuffer* buffer = geometry.GetUploadBuffers()[0];
    // Vertices at 0, indices at the next 1024-byte boundary of the same mapped buffer.
    EXPECT_EQ(handle.vbPtr, static_cast<void*>(buffer->mapped));
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(handle.ibPtr), buffer->mapped + 1024);
    EXPECT_EQ(record->vertexAddress, buffer->resource->GetGPUVirtualAddress());
    EXPECT_EQ(record->indexAddress, record->vertexAddress + 1024);
    EXPECT_EQ(record->vertexBytes, 240u);
    EXPECT_EQ(record->indexBytes, 12u);
    EXPECT_EQ(GetD3D12LiveChunkRecordCount(), liveBefore + 1);
    // A second chunk continues after the first one's indices.
    DynamicVBOChunkHandle second;
    ASSERT_TRUE(geometry.GetChunk(16, 4, 0, kPrimitiveTriangleStrip, second));
    EXPECT_EQ(static_cast<const D3D12ChunkRecord*>(second.chunk)->vertexAddress,
              record->vertexAddress + 2048);
    EXPECT_EQ(second.ibPtr, nullptr);

    geometry.ReleaseChunk(handle, 8, 6);
    ChannelAssigns channels;
    geometry.DrawChunk(handle, channels, nullptr);
    const D3D12Call* vertices = LastCall("IASetVertexBuffers");
    const D3D12Call* indices = LastCall("IASetIndexBuffer");
    const D3D12Call* draw = LastCall("DrawIndexedInstanced");
    ASSERT_TRUE(vertices != nullptr && indices != nullptr && draw != nullptr);
    EXPECT_EQ(vertices->args, (std::vector<std::uint64_t>{0, record->vertexAddress, 240, 24}));
    EXPECT_EQ(indices->args, (std::vector<std::uint64_t>{record->indexAddress, 12, DXGI_FORMAT_R16_UINT}));
    EXPECT_EQ(draw->args, (std::vector<std::uint64_t>{6, 1, 0, 0, 0}));
    geometry.ReleaseChunk(second, 4, 0);
    geometry.DrawChunk(second, channels, nullptr);
    ASSERT_NE(LastCall("DrawInstanced"), nullptr);
    EXPECT_EQ(LastCall("DrawInstanced")->args, (std::vector<std::uint64_t>{4, 1, 0, 0}));

    // The frame's end gives the upload buffer back and recycles the records that got memory.
    m_Device->PresentFrame(nullptr);
    EXPECT_TRUE(geometry.GetUploadBuffers().empty());
    geometry.EndFrame();
    EXPECT_EQ(GetD3D12LiveChunkRecordCount(), liveBefore);
    // Nothing to draw is refused without a record left behind.
    EXPECT_FALSE(geometry.GetChunk(24, 0, 0, kPrimitiveTriangles, handle));
    EXPECT_EQ(handle.vbPtr, nullptr);
    EXPECT_EQ(GetD3D12LiveChunkRecordCount(), liveBefore);
}

TEST_F(D3D12Test, DynamicMemoryIgnoresTheUploadLimitAndRecordsComeFromBlocks)
{
    CreateDrawingDevice();
    DynamicVBOD3D12& geometry = static_cast<DynamicVBOD3D12&>(m_Device->GetDynamicVBO());
    DynamicVBOChunkHandle handle;
    // 40 MiB in one chunk: beyond the 32 MiB the plain pool requests stop at.
    ASSERT_TRUE(geometry.GetChunk(4, 10u << 20, 0, kPrimitivePoints, handle));
    EXPECT_GE(m_Device->GetUploadBytes(), 40ull << 20);
    ASSERT_TRUE(geometry.GetChunk(4, 1u << 20, 0, kPrimitivePoints, handle));
    EXPECT_EQ(geometry.GetUploadBuffers().size(), 2u); // the first has no room left
    EXPECT_GT(m_Device->GetUploadBytes(), 32ull << 20);

    // Records: pointer-width links after the base chunk; 255 to a block.
    EXPECT_EQ(sizeof(D3D12ChunkRecord), sizeof(DynamicVBOChunk) + 24 + sizeof(void*));
    const std::size_t blocks = GetD3D12ChunkRecordBlockCount();
    for (int i = 0; i < kD3D12ChunkRecordsPerBlock + 1; ++i)
        ASSERT_TRUE(geometry.GetChunk(16, 1, 0, kPrimitivePoints, handle));
    EXPECT_GE(GetD3D12ChunkRecordBlockCount(), blocks + 1);
    const std::size_t grown = GetD3D12ChunkRecordBlockCount();
    geometry.EndFrame();
    for (int i = 0; i < kD3D12ChunkRecordsPerBlock + 1; ++i)
        ASSERT_TRUE(geometry.GetChunk(16, 1, 0, kPrimitivePoints, handle));
    EXPECT_EQ(GetD3D12ChunkRecordBlockCount(), grown); // recycled records are reused
    geometry.EndFrame();
}

TEST_F(D3D12Test, DrawsCountPrimitivesAndSkipWithoutAPipeline)
{
    CreateDrawingDevice();
    D3D12_VERTEX_BUFFER_VIEW vertices;
    vertices.BufferLocation = 0x10000;
    vertices.SizeInBytes = 1024;
    vertices.StrideInBytes = 16;
    D3D12_INDEX_BUFFER_VIEW indices;
    const struct
    {
        GfxPrimitiveType topology;
        std::uint32_t count;
        int primitives;
    } kCases[] = {{kPrimitiveTriangleStrip, 2, 0}, {kPrimitiveQuads, 6, 2},     {kPrimitiveTriangles, 7, 2},
                  {kPrimitiveLines, 5, 2},         {kPrimitiveLineStrip, 4, 3}, {kPrimitivePoints, 3, 3}};
    for (const auto& entry : kCases)
    {
        SCOPED_TRACE(entry.topology);
        DrawBuffersRange range;
        range.topology = entry.topology;
        range.indexCount = entry.count;
        range.vertexCount = 8;
        EXPECT_EQ(m_Device->DrawDynamicGeometry(vertices, &indices, range, nullptr), entry.primitives);
        ASSERT_NE(LastCall("IASetPrimitiveTopology"), nullptr);
        EXPECT_EQ(LastCall("IASetPrimitiveTopology")->args[0],
                  static_cast<std::uint64_t>(PrimitiveTopologyFor(entry.topology, false)));
    }
    EXPECT_EQ(List()->CountCalls("DrawIndexedInstanced"), 6u);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 2);
    EXPECT_EQ(LastCall("DrawInstanced")->args, (std::vector<std::uint64_t>{3, 2, 0, 0}));

    // A pipeline state that cannot be made skips the draw (each draw tries again).
    D3D12ShaderProgram other;
    other.bytecode = *GetBuiltinShaderBytecode(0);
    D3D12ShaderProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = &other;
    programs[kShaderFragment] = &m_Pixel;
    m_Device->GetBindingState().SetShaders(programs, nullptr, nullptr);
    DrawBuffersRange range;
    range.vertexCount = 3;
    testing::internal::CaptureStdout();
    SetD3D11NextResultForTests("CreateGraphicsPipelineState", E_FAIL);
    EXPECT_EQ(m_Device->DrawDynamicGeometry(vertices, nullptr, range, nullptr), 0);
    SetD3D11NextResultForTests("CreateGraphicsPipelineState", E_FAIL);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "d3d12: could not create a pipeline state object [80004005]\n"
              "d3d12: could not create a pipeline state object [80004005]\n");
    EXPECT_EQ(List()->CountCalls("DrawInstanced"), 1u);
}

TEST_F(D3D12Test, StateObjectsAndShadowsAreInterned)
{
    CreateDevice();
    GfxBlendState blend;
    DeviceBlendState* first = m_Device->CreateBlendState(blend);
    EXPECT_EQ(m_Device->CreateBlendState(blend), first);
    blend.alphaToMask = 1;
    EXPECT_NE(m_Device->CreateBlendState(blend), first);
    EXPECT_EQ(first->sourceState.alphaToMask, 0);
    GfxRasterState raster;
    raster.cullMode = 0;
    EXPECT_EQ(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(raster));
    EXPECT_EQ(m_Device->CreateRasterState(raster)->sourceState.cullMode, 0);
    EXPECT_EQ(m_Device->CreateDepthState(GfxDepthState()), m_Device->CreateDepthState(GfxDepthState()));
    EXPECT_EQ(m_Device->CreateStencilState(GfxStencilState()),
              m_Device->CreateStencilState(GfxStencilState()));

    D3D12ConstantBufferShadow* shadow = m_Device->SetConstantBufferInfo(3, 20);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->size, 20u);
    EXPECT_TRUE(shadow->dirty);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shadow->data) % 16, 0u);
    EXPECT_EQ(m_Device->SetConstantBufferInfo(3, 20), shadow);
    EXPECT_EQ(m_Device->GetConstantBufferShadows().at((20u << 16) | 3u), shadow);
    EXPECT_NE(m_Device->SetConstantBufferInfo(3, 32), shadow);
    // A size the key cannot hold is refused.
    EXPECT_EQ(m_Device->SetConstantBufferInfo(4, 0x10000), nullptr);
    EXPECT_EQ(m_Device->SetConstantBufferInfo(4, 0), nullptr);
}
TEST_F(D3D12Test, BuffersKeepTheirResourceWithinAHeapClass)
{
    CreateDevice();
    VertexBuffer* engine = m_Device->CreateVertexBuffer();
    VertexBufferD3D12* buffer = static_cast<VertexBufferD3D12*>(engine);
    m_Device->UpdateVertexBuffer(engine, kGfxBufferModeDynamic, kGfxBufferModeStatic, 256, nullptr, 0);
    ID3D12Resource* first = buffer->GetResource();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetHeapType(), static_cast<UINT>(D3D12_HEAP_TYPE_UPLOAD));
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    ASSERT_TRUE(GetResourceState(first, &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_GENERIC_READ);
    m_Device->UpdateVertexBuffer(engine, kGfxBufferModeDynamic, kGfxBufferModeStatic, 256, nullptr, 0);
    EXPECT_EQ(buffer->GetResource(), first);
    // 1 -> 2: the same heap class, the resource and the stored mode 1 stay.
    m_Device->UpdateVertexBuffer(engine, kGfxBufferModeDynamicNoDiscard, kGfxBufferModeStatic, 256, nullptr,
                                 0);
    EXPECT_EQ(buffer->GetResource(), first);
    EXPECT_EQ(buffer->GetD3D12Mode(), 1);
    // 1 -> 0: a default-heap buffer, written through upload memory and one GPU copy.
    const std::uint8_t data[256] = {7};
    const std::uint64_t uploads = m_Device->GetFrameStats().vertexUploads;
    m_Device->UpdateVertexBuffer(engine, kGfxBufferModeStatic, kGfxBufferModeStatic, 256, data, 0);
    ASSERT_NE(buffer->GetResource(), nullptr);
    EXPECT_NE(buffer->GetResource(), first);
    EXPECT_EQ(buffer->GetD3D12Mode(), 0);
    EXPECT_EQ(buffer->GetResource()->GetHeapType(), static_cast<UINT>(D3D12_HEAP_TYPE_DEFAULT));
    const D3D12Call* copy = LastCall("CopyBufferRegion");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->args[0], reinterpret_cast<std::uintptr_t>(buffer->GetResource()));
    EXPECT_EQ(copy->args.back(), 256u);
    EXPECT_EQ(m_Device->GetFrameStats().vertexUploads, uploads + 1);
    D3D12CommandList::LocalState local;
    ASSERT_TRUE(m_Device->GetCurrentContext()->GetLocalState(buffer->GetResource(), &local));
    EXPECT_EQ(local.current, static_cast<std::uint16_t>(D3D12_RESOURCE_STATE_GENERIC_READ));
    m_Device->DeleteVertexBuffer(engine);
}

TEST_F(D3D12Test, WholeMapsOfABufferInUseTakeANewResource)
{
    CreateDrawingDevice();
    VertexBuffer* engine = m_Device->CreateVertexBuffer();
    VertexBufferD3D12* buffer = static_cast<VertexBufferD3D12*>(engine);
    m_Device->UpdateVertexBuffer(engine, kGfxBufferModeDynamic, kGfxBufferModeStatic, 256, nullptr, 0);
    ID3D12Resource* first = buffer->GetResource();
    VertexStreamSource stream;
    stream.buffer = engine;
    stream.stride = 16;
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, ChannelAssigns());
    ASSERT_NE(LastCall("IASetVertexBuffers"), nullptr);
    EXPECT_EQ(LastCall("IASetVertexBuffers")->args,
              (std::vector<std::uint64_t>{0, first->GetGPUVirtualAddress(), 256, 16}));
    EXPECT_EQ(LastCall("DrawInstanced")->args, (std::vector<std::uint64_t>{3, 1, 0, 0}));
    EXPECT_EQ(buffer->GetLastUse(), m_Device->GetFrameFence().GetValue() + 1);

    // Drawn this frame: a whole map discards into a new resource.
    ASSERT_NE(m_Device->BeginWriteVertices(engine, 0, 0), nullptr);
    m_Device->EndWriteVertices(engine, 256);
    ID3D12Resource* second = buffer->GetResource();
    EXPECT_NE(second, first);
    // Once the GPU is past that frame the resource is written in place.
    m_Device->PresentFrame(nullptr);
    ASSERT_NE(m_Device->BeginWriteVertices(engine, 0, 256), nullptr);
    m_Device->EndWriteVertices(engine, 256);
    EXPECT_EQ(buffer->GetResource(), second);

    // A partial map: the address plus the offset, unmapped with exactly the written range.
    void* base = nullptr;
    ASSERT_TRUE(SUCCEEDED(second->Map(0, nullptr, &base)));
    second->Unmap(0, nullptr);
    std::uint8_t* at = static_cast<std::uint8_t*>(m_Device->BeginWriteVertices(engine, 16, 64));
    EXPECT_EQ(at, static_cast<std::uint8_t*>(base) + 16);
    EXPECT_EQ(buffer->GetWriteBegin(), 16u);
    EXPECT_EQ(buffer->GetWriteEnd(), 80u);
    m_Device->EndWriteVertices(engine, 64);
    ASSERT_FALSE(second->GetWrittenRanges().empty());
    EXPECT_EQ(second->GetWrittenRanges().back().Begin, 16u);
    EXPECT_EQ(second->GetWrittenRanges().back().End, 80u);
    EXPECT_EQ(buffer->GetWriteBegin(), buffer->GetWriteEnd());
    EXPECT_EQ(second->GetMapCount(), 0);
    // Outside the buffer: refused.
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_Device->BeginWriteVertices(engine, 240, 64), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "d3d12: mapping [240, 304) is outside a buffer of size 256\n");
    m_Device->DeleteVertexBuffer(engine);
}

TEST_F(D3D12Test, AFailedBufferCreationLeavesNoResourceAndRefusesMaps)
{
    CreateDevice();
    IndexBuffer* engine = m_Device->CreateIndexBuffer();
    IndexBufferD3D12* buffer = static_cast<IndexBufferD3D12*>(engine);
    testing::internal::CaptureStdout();
    SetD3D11NextResultForTests("CreateCommittedResource", E_OUTOFMEMORY);
    m_Device->UpdateIndexBuffer(engine, kGfxBufferModeDynamic, kGfxBufferModeStatic, 128, nullptr, 0);
    EXPECT_EQ(buffer->GetResource(), nullptr);
    EXPECT_EQ(buffer->GetD3D12Mode(), kD3D12BufferModeReleased);
    EXPECT_EQ(buffer->GetNativeSize(), 0);
    EXPECT_EQ(m_Device->BeginWriteIndices(engine, 0, 8), nullptr);
    m_Device->EndWriteIndices(engine, 8);
    // A failed map of an existing buffer is reported with its result.
    m_Device->UpdateIndexBuffer(engine, kGfxBufferModeDynamic, kGfxBufferModeStatic, 128, nullptr, 0);
    ASSERT_NE(buffer->GetResource(), nullptr);
    SetD3D11NextResultForTests("Map", E_FAIL);
    EXPECT_EQ(m_Device->BeginWriteIndices(engine, 4, 8), nullptr);
    char expected[160];
    std::snprintf(expected, sizeof(expected), "d3d12: failed to map buffer %p of size %i [0x%X].\n",
                  static_cast<void*>(buffer->GetResource()), 128, 0x80004005u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("d3d12: failed to create a buffer of size 128 [0x8007000E]\n"
                          "d3d12: attempting to map a null buffer\n") +
                  expected);
    // Deleting hands the resource to the frame fence's queue.
    const std::size_t deferred = GetDeferredReleaseCount();
    m_Device->DeleteIndexBuffer(engine);
    EXPECT_EQ(GetDeferredReleaseCount(), deferred + 1);
}
TEST_F(D3D12Test, ProgramTextsGiveProfileCountsAndBytecode)
{
    CreateDevice();
    // Counts b,a a,c a,a a,a: 16 views, 2 constant buffers; the bytecode may be broken by
    // line breaks, spaces and bytes above 0x7F.
    GpuProgramD3D12 program(kShaderVertex, "vs_5_0#root12:baacaaaa#ab cd\nef\xC3\xA9pp");
    EXPECT_TRUE(program.Parsed());
    EXPECT_EQ(program.GetType(), kShaderVertex);
    EXPECT_EQ(program.GetProfileClass(), GpuProgramD3D12::kProfile50);
    EXPECT_EQ(program.shaderResourceCount, 16);
    EXPECT_EQ(program.constantBufferCount, 2);
    EXPECT_EQ(program.samplerCount, 0);
    EXPECT_EQ(program.randomWriteCount, 0);
    EXPECT_EQ(program.GetBytecode(), (std::vector<std::uint8_t>{0x01, 0x23, 0x45, 0xFF}));
    EXPECT_EQ(program.bytecode.BytecodeLength, 4u);
    EXPECT_EQ(program.bytecode.pShaderBytecode, program.GetBytecode().data());

    const struct
    {
        const char* text;
        int profileClass;
        bool parsed;
    } kCases[] = {{"ps_4_0_level_9_1 root12:aaaaaaaa abcd", GpuProgramD3D12::kProfileLevel91, true},
                  {"ps_4_0_level_9_3 root12:aaaaaaaa abcd", GpuProgramD3D12::kProfileLevel93, true},
                  {"ps_dx11 root12:aaaaaaaa abcd", GpuProgramD3D12::kProfile40, true},
                  {"ps_4_0 root12:aaaaaaaa abcd", GpuProgramD3D12::kProfile40, true},
                  {"ps_6_0 root12:aaaaaaaa abcd", 0, false},                    // unknown profile
                  {"ps_5_0 abcdefgh abcd", GpuProgramD3D12::kProfile50, false}, // no "root12:"
                  {"ps_5_0 root12:ba", GpuProgramD3D12::kProfile50, false},     // ends within the counts
                  {"p", 0, false}};
    for (const auto& entry : kCases)
    {
        SCOPED_TRACE(entry.text);
        GpuProgramD3D12 other(kShaderFragment, entry.text);
        EXPECT_EQ(other.Parsed(), entry.parsed);
        EXPECT_EQ(other.GetProfileClass(), entry.profileClass);
        EXPECT_EQ(other.GetBytecode().empty(), !entry.parsed);
        if (!entry.parsed)
        {
            EXPECT_EQ(other.bytecode.pShaderBytecode, nullptr);
            EXPECT_EQ(other.shaderResourceCount + other.constantBufferCount + other.samplerCount, 0);
        }
    }
    // An odd letter at the end is dropped.
    EXPECT_EQ(GpuProgramD3D12(kShaderFragment, "ps_5_0 root12:aaaaaaaa abc").GetBytecode().size(), 1u);
}

TEST_F(D3D12Test, ProgramsBeyondTheBindingTierAreLoggedAndStillMade)
{
    CreateDevice();
    ASSERT_EQ(GetD3D12ResourceBindingTier(), 2u);
    testing::internal::CaptureStdout();
    std::unique_ptr<GpuProgramD3D12> program(
        CreateGpuProgramD3D12(kShaderFragment, "ps_5_0 root12:aaapaaaa abcd"));
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->constantBufferCount, 15);
    EXPECT_NE(log.find("Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: 15."),
              std::string::npos);
    EXPECT_FALSE(program->GetBytecode().empty());

    // Tier 1: only the first exceeded limit is reported.
    m_Device.reset();
    SetGfxDevice(m_Previous);
    D3D12FeatureSupport support;
    support.resourceBindingTier = 1;
    SetD3D12FeatureSupportForTests(support);
    CreateDevice();
    testing::internal::CaptureStdout();
    GpuProgramD3D12 both(kShaderFragment, "ps_5_0 root12:miapaaaa abcd"); // 200 views, 15 buffers
    GpuProgramD3D12 views(kShaderFragment, "ps_5_0 root12:miaaaaaa abcd");
    GpuProgramD3D12 samplers(kShaderFragment, "ps_5_0 root12:aaaabbaa abcd");
    log = testing::internal::GetCapturedStdout();
    SetD3D12FeatureSupportForTests(D3D12FeatureSupport());
    EXPECT_NE(log.find("tier 1 only supports 14 CBVs per shader stage. Shader uses: 15."), std::string::npos);
    EXPECT_NE(log.find("tier 1 only supports 128 SRVs per shader stage. Shader uses: 200."),
              std::string::npos);
    EXPECT_NE(log.find("tier 1 only supports 16 samplers per shader stage. Shader uses: 17."),
              std::string::npos);
    EXPECT_EQ(log.find("SRVs per shader stage. Shader uses: 200.", log.find("SRVs") + 1), std::string::npos);
}

TEST_F(D3D12Test, AppliedProgramsWriteIntoTheShadowsAndDestroyLate)
{
    CreateDevice();
    GpuProgramD3D12* program = CreateGpuProgramD3D12(kShaderVertex, "vs_5_0 root12:aaabaaaa abcd");
    GpuProgramParameters params;
    params.AddConstantBuffer(9, 32, 0);
    params.AddValueParam(4, 1, 3, 1234, 0); // integers: truncated; three columns
    params.MakeReady();
    const float values[4] = {1.9f, -2.5f, 7.0f, 99.0f};
    std::vector<std::uint8_t> stream(params.GetValuesSize() + 64, 0);
    std::memcpy(stream.data(), values, 16);
    GpuProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    const GpuProgramParameters* allParams[kShaderTypeCount] = {};
    allParams[kShaderVertex] = &params;
    uint8_t* buffers[kShaderTypeCount] = {};
    buffers[kShaderVertex] = stream.data();
    m_Device->SetShadersThreadable(programs, allParams, buffers);
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
    D3D12ConstantBufferShadow* shadow = m_Device->GetConstantBufferShadows().at((32u << 16) | 9u);
    ASSERT_NE(shadow, nullptr);
    std::int32_t written[4];
    std::memcpy(written, shadow->data + 4, 16);
    EXPECT_EQ(written[0], 1);
    EXPECT_EQ(written[1], -2);
    EXPECT_EQ(written[2], 7);
    EXPECT_EQ(written[3], 0); // three columns: 12 bytes
    ASSERT_EQ(program->constantBuffers.size(), 1u);
    EXPECT_EQ(program->constantBuffers[0].nameID, 9);

    const std::size_t deferred = GetDeferredReleaseCount();
    m_Device->DestroyGpuProgram(program);
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
    EXPECT_EQ(GetDeferredReleaseCount(), deferred + 1);
}
TEST_F(D3D12Test, DeclarationsDeclareEveryChannelAndSkinningAddsBones)
{
    CreateDevice();
    // vertex, normal, uv0 as floats at 0, 12 and 24 of stream 0.
    std::uint8_t layout[32] = {};
    const std::uint8_t vertex[4] = {0, 0, 0, 3}, normal[4] = {0, 12, 0, 3}, uv0[4] = {0, 24, 0, 2};
    std::memcpy(layout + 0, vertex, 4);
    std::memcpy(layout + 4, normal, 4);
    std::memcpy(layout + 12, uv0, 4);
    VertexDeclaration* engine =
        m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout)), engine);
    const VertexDeclarationD3D12* declaration = dynamic_cast<const VertexDeclarationD3D12*>(engine);
    ASSERT_NE(declaration, nullptr);
    const dynamic_array<D3D12_INPUT_ELEMENT_DESC>& elements = declaration->GetElements();
    ASSERT_EQ(elements.size(), 8u);
    EXPECT_STREQ(elements[0].SemanticName, "POSITION");
    EXPECT_EQ(elements[0].Format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(elements[0].AlignedByteOffset, 0u);
    EXPECT_STREQ(elements[1].SemanticName, "NORMAL");
    EXPECT_EQ(elements[1].AlignedByteOffset, 12u);
    EXPECT_STREQ(elements[3].SemanticName, "TEXCOORD");
    EXPECT_EQ(elements[3].SemanticIndex, 0u);
    EXPECT_EQ(elements[3].Format, DXGI_FORMAT_R32G32_FLOAT);
    EXPECT_EQ(elements[3].AlignedByteOffset, 24u);
    for (int i : {2, 4, 5, 6, 7})
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(elements[i].AlignedByteOffset, 0u);
        EXPECT_EQ(elements[i].InputSlot, 0u);
    }
    EXPECT_STREQ(elements[7].SemanticName, "TANGENT");
    // The pipeline's input layout: the plain elements, or with the bone stream in slot 1.
    EXPECT_EQ(declaration->GetInputLayout(0).NumElements, 8u);
    EXPECT_EQ(declaration->GetInputLayout(1).NumElements, 9u);
    const D3D12_INPUT_LAYOUT_DESC four = declaration->GetInputLayout(4);
    ASSERT_EQ(four.NumElements, 10u);
    const D3D12_INPUT_ELEMENT_DESC* bones =
        static_cast<const D3D12_INPUT_ELEMENT_DESC*>(four.pInputElementDescs);
    EXPECT_STREQ(bones[9].SemanticName, "BLENDINDICES");
    EXPECT_EQ(bones[9].Format, DXGI_FORMAT_R32G32B32A32_SINT);
    EXPECT_EQ(bones[9].AlignedByteOffset, 16u);
    EXPECT_EQ(bones[9].InputSlot, 1u);
    EXPECT_EQ(declaration->GetInputLayout(4).pInputElementDescs, four.pInputElementDescs); // kept
    EXPECT_EQ(declaration->GetInputLayout(3).NumElements, 8u);

    // A half-float position of three components has no format.
    const std::uint8_t half[4] = {0, 0, 1, 3};
    std::memcpy(layout, half, 4);
    testing::internal::CaptureStdout();
    const VertexDeclarationD3D12* odd = dynamic_cast<const VertexDeclarationD3D12*>(
        m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout)));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("d3d12: no matching vertex declaration type!"),
              std::string::npos);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->GetElements()[0].Format, DXGI_FORMAT_UNKNOWN);
}

TEST_F(D3D12Test, SkinningEntriesFollowTheChannelSetAndBones)
{
    const struct
    {
        std::uint32_t mask;
        int bones;
        int index;
        int stride;
    } kCases[] = {{0x01, 1, 0, 12}, {0x03, 2, 5, 24}, {0x83, 4, 10, 40}, {0x81, 4, 11, 28}, {0x81, 1, 3, 28}};
    for (const auto& entry : kCases)
    {
        SCOPED_TRACE(entry.mask);
        const D3D12SkinningEntry chosen = SelectD3D12SkinningEntry(entry.mask, entry.bones);
        EXPECT_EQ(chosen.index, entry.index);
        EXPECT_EQ(chosen.stride, entry.stride);
    }
    testing::internal::CaptureStdout();
    const D3D12SkinningEntry fallback = SelectD3D12SkinningEntry(0x07, 2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unsupported vertex format for GPU skinning."),
              std::string::npos);
    EXPECT_EQ(fallback.index, 4);
    EXPECT_EQ(fallback.stride, 12);
}
TEST_F(D3D12Test, BeforeADrawTheProgramsGetTheirPerObjectMatrices)
{
    CreateDevice();
    GpuProgramD3D12* program = CreateGpuProgramD3D12(kShaderVertex, "vs_5_0 root12:aaabaaaa abcd");
    GpuProgramParameters params;
    params.AddConstantBuffer(5, 128, 0);
    params.AddMatrixParam(0, 0, 100, 4, 4, 0, nullptr, "_Object2World");
    params.AddMatrixParam(64, 0, 101, 4, 4, 0, nullptr, "_World2Object");
    params.MakeReady();
    ASSERT_NE(m_Device->SetConstantBufferInfo(5, 128), nullptr);
    std::vector<std::uint8_t> stream(params.GetValuesSize() + 16, 0);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* allParams[kShaderTypeCount] = {nullptr, &params};
    uint8_t* buffers[kShaderTypeCount] = {nullptr, stream.data()};
    m_Device->SetShadersThreadable(programs, allParams, buffers);

    Matrix4x4f world;
    world.SetIdentity();
    world.Get(0, 3) = 5.0f; // a translation along x
    m_Device->SetWorldMatrix(world);
    D3D12ConstantBufferShadow* shadow = m_Device->GetConstantBufferShadows().at((128u << 16) | 5u);
    shadow->dirty = false;
    m_Device->BeforeDrawCall();
    EXPECT_TRUE(shadow->dirty);
    float written[32];
    std::memcpy(written, shadow->data, sizeof(written));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(written[i], world.GetPtr()[i]) << i;
    EXPECT_EQ(written[16 + 12], -5.0f); // world-to-object moves back
    m_Device->DestroyGpuProgram(program);
}
TEST_F(D3D12Test, PropertyListsWriteIntoTheBoundProgramsShadows)
{
    CreateDevice();
    GpuProgramD3D12* program = CreateGpuProgramD3D12(kShaderFragment, "ps_5_0 root12:aaabaaaa abcd");
    GpuProgramParameters params;
    params.AddConstantBuffer(9, 32, 0);
    params.AddValueParam(4, 1, 3, 1234, 0); // an integer vector of three columns at 4
    params.AddMatrixParam(16, 0, 1235, 4, 4, 0);
    params.MakeReady();
    std::vector<std::uint8_t> stream(params.GetValuesSize() + 16, 0);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, nullptr, program};
    const GpuProgramParameters* allParams[kShaderTypeCount] = {nullptr, nullptr, &params};
    uint8_t* buffers[kShaderTypeCount] = {nullptr, nullptr, stream.data()};
    m_Device->SetShadersThreadable(programs, allParams, buffers);

    float values[20] = {1.9f, -2.5f, 7.5f, 9.0f};
    for (int i = 0; i < 16; ++i)
        values[4 + i] = static_cast<float>(i);
    ShaderPropertyListEntry entries[3];
    entries[0].nameId = 1234;
    entries[0].columnCount = 3; // only the first value, then zeros
    entries[1].nameId = 1235;
    entries[1].kind = kShaderPropertyMatrix;
    entries[1].valueOffset = 16;
    entries[2].nameId = 1234;
    entries[2].valueOffset = 72; // beyond the values: skipped
    ShaderPropertyList list;
    list.entries = entries;
    list.count = 3;
    list.values = reinterpret_cast<const std::uint8_t*>(values);
    list.valueSize = sizeof(values);
    D3D12ConstantBufferShadow* shadow = m_Device->GetConstantBufferShadows().at((32u << 16) | 9u);
    std::memset(const_cast<std::uint8_t*>(shadow->data), 0x55, 32);
    shadow->dirty = false;
    m_Device->ApplyShaderPropertyList(list);
    EXPECT_TRUE(shadow->dirty);
    std::int32_t ints[4];
    std::memcpy(ints, shadow->data + 4, 16);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], 0);
    EXPECT_EQ(ints[2], 0);
    EXPECT_EQ(ints[3], 0x55555555); // 12 bytes written
    // The matrix parameter at 16 is cut to the shadow's 32 bytes: nothing is written.
    EXPECT_EQ(shadow->data[16], 0x55);
    m_Device->DestroyGpuProgram(program);
}
} // namespace
