#pragma once
// The null device (renderer 4): a graphics device that draws nothing, so the player runs
// without a GPU. It accepts every call and keeps just enough state that render-target and
// matrix queries answer consistently: identity matrices, the active colour and depth
// surfaces with the window's two back-buffer records behind them, a (0, 0, 1, 1) viewport.

#include "Runtime/GfxDevice/GfxDevice.h"

class NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    bool GetSRGBWrite() override { return false; }
    bool GetWireframe() override { return false; }
    const Matrix4x4f& GetWorldViewMatrix() const override { return m_WorldView; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GetProjectionMatrix(); }
    RectInt GetViewport() const override { return RectInt(0, 0, 1, 1); }
    RectInt GetScissorRect() const override { return RectInt(0, 0, 1, 1); }
    bool IsScissorEnabled() const override { return false; }
    bool IsShaderActive(ShaderType) const override { return false; }
    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int sizeInBytes,
                           const void* data, uint32_t flags) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                            int sizeInBytes, const void* data, uint32_t flags) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    // Stores the setup's colour surfaces (its count, at most 8; the rest cleared), its depth
    // surface and the count.
    void SetRenderTargets(const RenderSurfaceSetup& setup) override;
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                 int depth, TextureDimension dimension,
                                                 RenderTextureFormat format, uint32_t createFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                 TextureDimension dimension, DepthBufferFormat depthFormat,
                                                 uint32_t createFlags) override;
    // Deletes the record and clears the handle, unless it is null or a back-buffer record.
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    // The stored surface, or the back-buffer surface when none.
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    void BeginFrame() override;
    void EndFrame() override;
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override { return true; }
    GfxPresentMode GetPresentMode() override { return kGfxPresentDirect; }
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return true; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return true; }
    void ImmediateVertex(float, float, float) override {}
    void ImmediateNormal(float, float, float) override {}
    void ImmediateColor(float, float, float, float) override {}
    void ImmediateTexCoordAll(float, float, float) override {}
    void ImmediateTexCoord(int, float, float, float) override {}
    void ImmediateBegin(GfxPrimitiveType, const ChannelAssigns*) override {}
    void ImmediateEnd() override {}
    DynamicVBO* CreateDynamicVBO() override;

    void OnThreadedClientAttached(int) override {}
    void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*,
                              uint8_t* const*) override
    {
    }
    // The null device's own operation: does nothing.
    virtual void NullDeviceReserved(int, int, int, int, int) {}

private:
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    Matrix4x4f m_WorldView;
    RenderSurfaceBase* m_ActiveColor[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 1;
};

// Writes the null device's capabilities, prints its four lines and makes the device.
GfxDevice* CreateNullGfxDevice();
// The vendor text the null device reports.
extern const char* const kNullGfxDeviceVendor;
