/*
 * A device that draws nothing but keeps the records callers ask back for, such as active targets,
 * surface descriptions and buffer sizes. State objects and back buffers are shared file-level
 * objects that are not freed, while programs, buffers and other surfaces are heap objects that
 * live until the matching Destroy or Delete call. CreateNullGfxDevice fills the global caps before
 * it builds the device, so whatever reads them during construction sees the null device's values.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"

const char* const kNullGfxDeviceVendor = "Zelva";

namespace
{
// The window's back-buffer records, one per process (one sample each).
RenderSurfaceBase gNullBackBufferColor;
// Not heap objects, so they must not reach delete: the constructor sets backBuffer on both, and
// DestroyRenderSurface returns early for such a surface.
RenderSurfaceBase gNullBackBufferDepth;

// Each Create...State call returns the address of one of these whatever the description, so two
// different blend descriptions give the same pointer.
DeviceBlendState gNullBlendState;
DeviceDepthState gNullDepthState;
DeviceStencilState gNullStencilState;
DeviceRasterState gNullRasterState;

// A program that is supported and applies nothing.
class NullGpuProgram : public GpuProgram
{
public:
    // Reads no values and returns the pointer exactly as it came, not advanced.
    const uint8_t* ApplyGpuProgram(const GpuProgramParameters&, const uint8_t* values) override
    {
        return values;
    }
};

class NullIndexBuffer : public IndexBuffer
{
};
class NullVertexBuffer : public VertexBuffer
{
};

// Overwrites the one global caps record. The fresh GraphicsCaps clears what an earlier device
// wrote, so a field not set below, hasNativeQuads for one, has its default value.
void WriteNullCaps()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps = GraphicsCaps();
    caps.rendererString = "Null Device";
    caps.vendorString = kNullGfxDeviceVendor;
    caps.fixedVersionString = "1.0";
    caps.driverVersionString = "NULL 1.0 [1.0]";
    caps.extraString = "(null)";
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.videoMemoryMB = 128.0f;
    caps.shaderCaps = 20;
    caps.maxTextureSize = 4096;
    caps.supportedRenderTargetCount = 4;
    caps.maxTexUnits = 4;
    caps.maxTexCoords = 4;
    // Every feature flag cleared, the render-texture formats too.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = false;
    caps.supportsRenderTextures = false;
    caps.supportsComputeShaders = false;
    caps.supportsInstancing = false;
    caps.hasRenderToTexture = false;
    caps.hasFullscreenWindow = false;

    printf_console("NullGfxDevice:\n");
    printf_console("    Version:  %s\n", caps.driverVersionString.c_str());
    printf_console("    Renderer: %s\n", caps.rendererString.c_str());
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());
}
} // namespace

NullGfxDevice::NullGfxDevice() : GfxDevice(kGfxRendererNull)
{
    InvalidateState();
    ResetFrameStats();
    m_World = m_View = m_Projection = m_WorldView = Matrix4x4f();
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    m_MaxBufferedFrames = -1;
    // One colour target counts as active from the start; while its entry is null,
    // GetActiveRenderColorSurface answers with the back buffer.
    m_ActiveColorCount = 1;
    RenderSurfaceBase_InitColor(gNullBackBufferColor);
    // Set after the init call, so that the flag holds whatever that call writes to the record.
    gNullBackBufferColor.backBuffer = 1;
    RenderSurfaceBase_InitDepth(gNullBackBufferDepth);
    gNullBackBufferDepth.backBuffer = 1;
    m_BackBufferColor = &gNullBackBufferColor;
    m_BackBufferDepth = &gNullBackBufferDepth;
}

// In C++ a virtual call made from the base destructor no longer reaches this class's delete
// methods, so the release cannot be left to GfxDevice.
NullGfxDevice::~NullGfxDevice()
{
    // The dynamic geometry buffer's buffers are this device's: they go back through its own
    // delete before its part of the object is gone.
    ReleaseDynamicVBO();
    OnDelete();
}

DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState&)
{
    return &gNullBlendState;
}

DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState&)
{
    return &gNullDepthState;
}

DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState&)
{
    return &gNullStencilState;
}

DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState&)
{
    return &gNullRasterState;
}

// Gives a new program for whatever source it gets and leaves the output argument untouched. The
// program lives until DestroyGpuProgram.
GpuProgram* NullGfxDevice::CreateGpuProgram(const std::string&, CreateGpuProgramOutput&)
{
    return new NullGpuProgram();
}

void NullGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}

IndexBuffer* NullGfxDevice::CreateIndexBuffer()
{
    return new NullIndexBuffer();
}

// The data pointer is ignored. A negative size is kept as 0, since a cast of -1 to size_t would
// give a huge number.
void NullGfxDevice::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                      int sizeInBytes, const void*, uint32_t)
{
    // No storage: only the description is kept.
    if (buffer != nullptr)
        buffer->SetUpdateDescription(mode, secondMode, sizeInBytes > 0 ? size_t(sizeInBytes) : 0);
}

// Null is allowed, as delete ignores it.
void NullGfxDevice::DeleteIndexBuffer(IndexBuffer* buffer)
{
    delete buffer;
}

VertexBuffer* NullGfxDevice::CreateVertexBuffer()
{
    return new NullVertexBuffer();
}

void NullGfxDevice::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                       int sizeInBytes, const void*, uint32_t)
{
    if (buffer != nullptr)
        buffer->SetUpdateDescription(mode, secondMode, sizeInBytes > 0 ? size_t(sizeInBytes) : 0);
}

void NullGfxDevice::DeleteVertexBuffer(VertexBuffer* buffer)
{
    delete buffer;
}

// Limits the count to 0 through kMaxSupportedRenderTargets, then rewrites every slot, so no target
// of a larger earlier setup lingers: going from three colours to one sets slots 1 and 2 to null.
// The surfaces are only pointed to, so they must stay alive while active or go through
// DestroyRenderSurface, which clears these pointers.
void NullGfxDevice::SetRenderTargets(const RenderSurfaceSetup& setup)
{
    int count = setup.colorCount;
    if (count < 0)
        count = 0;
    if (count > kMaxSupportedRenderTargets)
        count = kMaxSupportedRenderTargets;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = count;
}

// Creates a description with no pixel memory behind it. The sample count is 1 whatever the
// arguments are, and the record lives until DestroyRenderSurface.
RenderSurfaceHandle NullGfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int,
                                                            int, TextureDimension dimension,
                                                            RenderTextureFormat format, uint32_t createFlags)
{
    RenderSurfaceBase* surface = new RenderSurfaceBase();
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = 1;
    surface->dim = dimension;
    surface->flags = createFlags;
    surface->format = format;
    surface->colorSurface = 1;
    return RenderSurfaceHandle(surface);
}

// The depth format argument is not used, so `format` keeps what RenderSurfaceBase() gave it;
// colorSurface is what marks this record as depth.
RenderSurfaceHandle NullGfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int,
                                                            TextureDimension dimension, DepthBufferFormat,
                                                            uint32_t createFlags)
{
    RenderSurfaceBase* surface = new RenderSurfaceBase();
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = 1;
    surface->dim = dimension;
    surface->flags = createFlags;
    surface->colorSurface = 0;
    return RenderSurfaceHandle(surface);
}

// An invalid handle or a back buffer is left as it is, handle included. Otherwise the active
// pointers are cleared before the delete, or the getters below would return freed memory; the loop
// visits every slot, since one surface may sit in several. The colour count stays, and a cleared
// slot reads as the back buffer.
void NullGfxDevice::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    if (!surface.IsValid() || surface.object->backBuffer)
        return;
    // A destroyed target is no longer active.
    for (RenderSurfaceBase*& active : m_ActiveColor)
        if (active == surface.object)
            active = nullptr;
    if (m_ActiveDepth == surface.object)
        m_ActiveDepth = nullptr;
    delete surface.object;
    surface.Reset();
}

// An index out of range or an empty slot gives the back buffer instead of an invalid handle, so -1
// does too.
RenderSurfaceHandle NullGfxDevice::GetActiveRenderColorSurface(int index)
{
    if (index >= 0 && index < kMaxSupportedRenderTargets && m_ActiveColor[index] != nullptr)
        return RenderSurfaceHandle(m_ActiveColor[index]);
    return GetBackBufferColorSurface();
}

// A setup with null depth reads back as the back buffer's depth, not as no depth.
RenderSurfaceHandle NullGfxDevice::GetActiveRenderDepthSurface()
{
    return m_ActiveDepth != nullptr ? RenderSurfaceHandle(m_ActiveDepth) : GetBackBufferDepthSurface();
}

void NullGfxDevice::BeginFrame()
{
    GfxDevice::BeginFrame();
}

void NullGfxDevice::EndFrame()
{
    GfxDevice::EndFrame();
}

DynamicVBO* NullGfxDevice::CreateDynamicVBO()
{
    return CreateDynamicVBOForDevice(*this, 1);
}

GfxDevice* CreateNullGfxDevice()
{
    WriteNullCaps();
    return new NullGfxDevice();
}
