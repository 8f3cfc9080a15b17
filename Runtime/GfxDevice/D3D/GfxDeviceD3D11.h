#pragma once
// The Direct3D 11 device object, as far as it is built: it owns the native objects that
// InitializeD3D11 created (released last, in its destructor), opens extra displays, binds
// them as render targets and presents them with the main swap chain, limiting how many
// frames the GPU may queue. It owns the constant buffers the stage programs fill and the
// state objects, whose combined native objects a draw resolves (ApplyDrawState). Its
// drawing, state, buffer, texture and shader operations are not built yet: those are the
// null device's (they keep the frame state and draw nothing).

#include "Runtime/GfxDevice/D3D/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D11SecondaryDisplays.h"
#include "Runtime/GfxDevice/D3D/D3D11States.h"
#include "Runtime/GfxDevice/D3D/D3D11VertexDeclarations.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"

#include <vector>

class GfxDeviceD3D11 : public GfxDevice
{
public:
    // Per-frame geometry is appended into shared buffers of at least 4 MB (vertices) and 64 KB
    // (indices).
    DynamicVBO* CreateDynamicVBO() override { return CreateDynamicVBOForDevice(*this, 2, 4194304u, 65536u); }
    // The native device must exist (InitializeD3D11); the display records are sized to the
    // shell's display list.
    GfxDeviceD3D11();
    ~GfxDeviceD3D11() override;
    // Binds through SetShadersThreadable (GraphicsHelper::SetShaders): the main-thread form is a misuse.
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                              const ShaderLab::PropertySheet*) override
    {
        ReportSetShadersMainThreadOnThreadableDevice();
    }

    // Also forgets the constant-buffer binds, so every buffer in use is bound again.
    void InvalidateState() override;
    ConstantBuffersD3D11& GetConstantBuffers() { return m_ConstantBuffers; }
    StatesD3D11& GetStates() { return m_States; }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        return m_VertexDeclarations.GetVertexDecl(layout);
    }

    // Direct3D 11 program texts become the stage classes of D3D11GpuPrograms.h.
    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override { m_States.SetBlendState(state); }
    void SetRasterState(const DeviceRasterState* state) override { m_States.SetRasterState(state); }
    void SetDepthState(const DeviceDepthState* state) override { m_States.SetDepthState(state); }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        m_States.SetStencilState(state, stencilRef);
    }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override { m_States.SetWireframe(wire); }
    bool GetWireframe() override { return m_States.GetWireframe(); }
    void SetOddNegativeScale(bool negative) override { m_States.SetOddNegativeScale(negative); }
    void SetInvertProjectionMatrix(bool enable) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    // The draw-time state before each draw: the depth-stencil and rasterizer objects of the
    // current combination, then the dirty constant buffers uploaded and bound.
    void ApplyDrawState();
    void SetConstantBufferInfo(int nameId, int size) { m_ConstantBuffers.SetCBInfo(nameId, size); }

    bool OpenExtraDisplay(int displayIndex) override;
    bool SetDisplayTarget(int displayIndex);
    // Resolves the multisampled back buffers, counts the frame, then presents.
    void PresentFrame(void* target) override;
    // Secondary displays first (no vertical sync), then the main swap chain with the sync
    // interval, then the wait for the GPU when more frames are queued than allowed.
    void PresentToSwapChain();
    // Negative: no limit; 0: each present waits for its own frame. Default 1.
    void SetMaxBufferedFrames(int frames) { m_MaxBufferedFrames = frames; }
    size_t GetQueuedFrameQueryCount() const { return m_FrameQueries.size(); }
    std::vector<SecondaryDisplayD3D11>& GetSecondaryDisplays() { return m_Displays; }

private:
    ConstantBuffersD3D11 m_ConstantBuffers;
    StatesD3D11 m_States;
    VertexDeclarationCacheD3D11 m_VertexDeclarations;
    std::vector<SecondaryDisplayD3D11> m_Displays;
    std::vector<d3d::ID3D11Query*> m_FrameQueries;
    int m_MaxBufferedFrames = 1;
};

// The device factory's entry for renderer type 2: the native objects, then the device
// object; null (nothing left alive but the loaded libraries) when they cannot be made.
GfxDevice* CreateGfxDeviceD3D11();
