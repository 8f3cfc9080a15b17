#pragma once
// The legacy desktop OpenGL device (renderer type 0): a compatibility-profile context at
// the legacy API level, made by CreateGfxDeviceGL on the hidden master window and drawing
// into the player window's context. It keeps a cache of the GL state it has set (the
// context it describes, the bound buffers and program, the active texture unit); every
// context activation of the registry invalidates it (GraphicsContextGL.h).
//
// What this device does today: creation (master context, entry points, capabilities, the
// driver's debug output), state invalidation, the blend, depth, stencil and raster state
// objects, culling, winding, wireframe, sRGB writes, the fixed-function matrices, clearing,
// viewport and scissor, frames, presentation, screen read-back and the context hooks of the
// registry. The other operations keep the base device's neutral bodies.
//
// Every GL call of the state cache goes through the device's call table (GLLegacyCalls.h).

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLLegacyCalls.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

// Descriptions ordered byte by byte: equal descriptions share one state object.
template <typename Description> struct GLStateDescriptionLess
{
    bool operator()(const Description& a, const Description& b) const
    {
        return std::memcmp(&a, &b, sizeof(Description)) < 0;
    }
};

struct GLDeviceDepthState : DeviceDepthState
{
    GLenum function = GL_NEVER;
};
struct GLDeviceStencilState : DeviceStencilState
{
    // Front function, stencil-fail, depth-fail and pass operations, then the same for the back.
    GLenum front[4] = {};
    GLenum back[4] = {};
};

// Engine blend factors, blend operations, compare functions and stencil operations in GL.
GLenum TranslateGLBlendFactor(int factor);
GLenum TranslateGLBlendOperation(int operation);
GLenum TranslateGLCompareFunction(int function);
GLenum TranslateGLStencilOperation(int operation);

class GfxDeviceGL : public GfxDevice, public GLContextDeviceHooks
{
public:
    // The device issues its GL calls through `calls` (the live table for the real device).
    explicit GfxDeviceGL(const GLLegacyCalls& calls);
    ~GfxDeviceGL() override;

    void InvalidateState() override;
    int GetDeviceLevel() const override { return kGfxLevelLegacy; }
    // Colour, depth and stencil of the bound target (glClear also without a flag); opening
    // the colour and depth masks forgets the current blend and depth objects, so that the
    // next set restores their masks. The scissor test stays as it is.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    // The projection is never flipped on this device.
    void SetInvertProjectionMatrix(bool enable) override {}

    // State objects: one per distinct description, kept until the device goes.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    // Applies everything again unless both the object and the reference are the current ones.
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetOddNegativeScale(bool negative) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() override { return m_Wireframe; }
    // The fixed-function model-view matrix holds view x world.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    // Read back from GL into one process-wide matrix (each call overwrites it).
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GetProjectionMatrix(); }
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    void PresentBackBuffer() override;
    void FinishRendering() override;
    // The bottom-left origin rectangle of the bound framebuffer as RGBA32 rows, bottom first.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;

    // GLContextDeviceHooks: a context the registry activated becomes current on this
    // device's thread without invalidating or resetting anything.
    void SetActiveContext(void* context) override;
    void ResetBoundProgramsAndBuffers() override;

    // Outside a frame another context may have changed the buffer bindings: the cached ones
    // are forgotten. Every buffer bind goes through this first.
    void ResetBufferBindingsOutsideFrame();

    // The state cache, for the layers of this device and their tests.
    const GraphicsContext& GetOwningContext() const { return m_OwningContext; }
    int GetBoundIndexBuffer() const { return m_BoundIndexBuffer; }
    int GetBoundVertexBuffer() const { return m_BoundVertexBuffer; }
    int GetCurrentProgram() const { return m_CurrentProgram; }
    int GetActiveTextureUnit() const { return m_ActiveTextureUnit; }
    int GetCachedColorMask() const { return m_ColorMask; }
    int GetCachedCullMode() const { return m_CullMode; }
    int GetCachedBlendEquation(int index) const { return m_BlendEquations[index]; }
    const DeviceBlendState* GetCurrentBlendState() const { return m_CurrentBlend; }
    const DeviceDepthState* GetCurrentDepthState() const { return m_CurrentDepth; }

private:
    void ApplyFrontFace();
    // Colour writes are off while the first colour target is a depth-format render texture.
    bool ColorWritesSuppressed() const;

    GLLegacyCalls m_GL;
    GraphicsContext m_OwningContext;
    uint32_t m_RenderTargetFramebuffer = 0;
    uint32_t m_ResolveFramebuffer = 0;
    int m_BoundIndexBuffer = -1;
    int m_BoundVertexBuffer = -1;
    int m_DepthFunction = -1;
    int m_DepthWrite = -1;
    int m_BlendingEnabled = -1;
    int m_BlendFactors[4] = {-1, -1, -1, -1};
    int m_BlendEquations[2] = {-1, -1};
    int m_CullMode = -1;
    bool m_Wireframe = false;
    int m_ScissorEnabled = -1;
    float m_PolygonOffset[2] = {-1000.0f, -1000.0f};
    int m_ColorMask = -1;
    int m_SRGBWriteCached = -1;
    int m_TargetLinearOnly = -1;
    int m_CurrentProgram = -1;
    int m_ActiveTextureUnit = -1;
    int m_TextureUnits[32];
    bool m_OddNegativeScale = false;
    RectInt m_Viewport{0, 0, 0, 0};
    RectInt m_Scissor{0, 0, 0, 0};
    std::map<GfxBlendState, std::unique_ptr<DeviceBlendState>, GLStateDescriptionLess<GfxBlendState>>
        m_BlendStates;
    std::map<GfxDepthState, std::unique_ptr<GLDeviceDepthState>, GLStateDescriptionLess<GfxDepthState>>
        m_DepthStates;
    std::map<GfxStencilState, std::unique_ptr<GLDeviceStencilState>, GLStateDescriptionLess<GfxStencilState>>
        m_StencilStates;
    std::map<GfxRasterState, std::unique_ptr<DeviceRasterState>, GLStateDescriptionLess<GfxRasterState>>
        m_RasterStates;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    int m_StencilRef = -1;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    Matrix4x4f m_WorldMatrix;
};

// Creates the device: the master context at the legacy level, the entry points, the
// capability record (GLCapsGL.h) and the debug output; null when the master context cannot
// be made.
GfxDevice* CreateGfxDeviceGL();

// With "GL_ARB_debug_output": synchronous debug output with every message enabled, each one
// printed by GLDebugCallback. Nothing without the extension.
void EnableGLDebugOutput();
// Prints "GLDebug: <source>: <type>(<severity>) <id>: <message>" (an unknown value prints
// as an empty name).
void GLDebugCallback(unsigned source, unsigned type, unsigned id, unsigned severity, int length,
                     const char* message, const void* userData);
