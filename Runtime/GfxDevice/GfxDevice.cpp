#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/WindowsPlayer/CommandLine.h"

#include <atomic>
#include <cstdio>

namespace
{
GfxDevice* gDevice = nullptr;
Thread::ThreadID gDeviceThread{};
int gRequestedRenderer = -1;
// Creation functions of the back ends, by renderer type (the player registers them at
// start-up: the back ends sit above this layer).
struct CreatorEntry
{
    int renderer;
    GfxDeviceCreator creator;
};
CreatorEntry gCreators[8];

// The null device: frames and presents are counted, nothing is drawn.
class NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice() : GfxDevice(kGfxRendererNull) {}
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete buffer; }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
};

struct RendererOption
{
    const char* name;
    int renderer;
};
// In the order they are looked at: the first present option decides.
const RendererOption kRendererOptions[] = {
    {"force-d3d9", kGfxRendererD3D9},
    {"force-d3d9-ref", kGfxRendererD3D9},
    {"force-d3d11", kGfxRendererD3D11},
    {"force-d3d12", kGfxRendererD3D12},
    {"force-opengl", kGfxRendererOpenGL},
    {"force-glcore", kGfxRendererOpenGLCore},
    {"force-glcore32", kGfxRendererOpenGLCore},
    {"force-glcore33", kGfxRendererOpenGLCore},
    {"force-glcore40", kGfxRendererOpenGLCore},
    {"force-glcore41", kGfxRendererOpenGLCore},
    {"force-glcore42", kGfxRendererOpenGLCore},
    {"force-glcore43", kGfxRendererOpenGLCore},
    {"force-glcore44", kGfxRendererOpenGLCore},
    {"force-glcore45", kGfxRendererOpenGLCore},
    {"force-gles", kGfxRendererOpenGLES3x},
    {"force-gles20", kGfxRendererOpenGLES20},
    {"force-gles30", kGfxRendererOpenGLES3x},
    {"force-gles31", kGfxRendererOpenGLES3x},
    {"force-gles31aep", kGfxRendererOpenGLES3x},
};
} // namespace

TextureID GfxDevice::CreateTextureID()
{
    static std::atomic<int32_t> s_LastTextureID{0};
    return s_LastTextureID.fetch_add(1) + 1;
}

void GfxDevice::UploadTexture2D(TextureID, TextureDimension, const uint8_t*, int dataSize, int, int,
                                TextureFormat, int, uint32_t, TextureUsageMode, TextureColorSpace)
{
    ++m_Stats.textureUploads;
    if (dataSize > 0)
        m_Stats.textureUploadBytes += static_cast<uint64_t>(dataSize);
}

void GfxDevice::DeleteTexture(TextureID)
{
    ++m_Stats.textureDeletes;
}

void GfxDevice::BeginFrame()
{
    m_InsideFrame = true;
    ++m_Stats.framesBegun;
}

void GfxDevice::EndFrame()
{
    m_InsideFrame = false;
    ++m_Stats.framesEnded;
}

void GfxDevice::PresentFrame(void*)
{
    ++m_Stats.framesPresented;
}

void GfxDevice::Clear(int, const float*, float, int)
{
    ++m_Stats.clears;
}

void GfxDevice::AcquireThreadOwnership()
{
    ++m_OwnershipDepth;
}

void GfxDevice::ReleaseThreadOwnership()
{
    if (m_OwnershipDepth > 0)
        --m_OwnershipDepth;
}

GraphicsCaps& GetGraphicsCaps()
{
    static auto* caps = new GraphicsCaps();
    return *caps;
}

void ReadGfxDeviceOptions()
{
    gRequestedRenderer = -1;
    for (const RendererOption& option : kRendererOptions)
        if (HasARGV(option.name))
        {
            gRequestedRenderer = option.renderer;
            break;
        }
}

int GetRequestedGfxRenderer()
{
    return gRequestedRenderer;
}

void SetGfxDeviceCreator(int renderer, GfxDeviceCreator creator)
{
    CreatorEntry* freeEntry = nullptr;
    for (CreatorEntry& entry : gCreators)
    {
        if (entry.creator != nullptr && entry.renderer == renderer)
        {
            entry.creator = creator;
            return;
        }
        if (entry.creator == nullptr && freeEntry == nullptr)
            freeEntry = &entry;
    }
    if (creator != nullptr && freeEntry != nullptr)
        *freeEntry = {renderer, creator};
}

GfxDeviceCreator GetGfxDeviceCreator(int renderer)
{
    for (const CreatorEntry& entry : gCreators)
        if (entry.creator != nullptr && entry.renderer == renderer)
            return entry.creator;
    return nullptr;
}

bool InitializeGfxDevice(bool batchMode)
{
    if (gDevice != nullptr)
        return true;
    // The "force-..." options are read now, when the device is chosen.
    ReadGfxDeviceOptions();
    if (!batchMode)
    {
        // The platform's choice is Direct3D 11; the "force-..." options pick another.
        const int renderer = gRequestedRenderer == -1 ? kGfxRendererD3D11 : gRequestedRenderer;
        GfxDeviceCreator creator = GetGfxDeviceCreator(renderer);
        if (creator == nullptr)
        {
            char message[160];
            snprintf(message, sizeof(message),
                     "No graphics device is built for renderer %d: the Direct3D devices and, in batch mode, "
                     "the null device can run.",
                     renderer);
            ErrorString(message);
            return false;
        }
        GfxDevice* device = creator();
        if (device == nullptr)
            return false;
        gDevice = device;
        gDeviceThread = Thread::GetCurrentThreadID();
        return true;
    }
    gDevice = new NullGfxDevice();
    gDeviceThread = Thread::GetCurrentThreadID();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps = GraphicsCaps();
    caps.shaderCaps = 50;
    caps.maxTexUnits = 8;
    caps.rendererString = "Null Device";
    caps.vendorString = "Zelva";
    caps.fixedVersionString = "NULL 1.0 [1.0]";
    caps.driverVersionString = "1.0";
    caps.hasRenderToTexture = true;
    return true;
}

void DestroyGfxDevice()
{
    delete gDevice;
    gDevice = nullptr;
    gDeviceThread = Thread::ThreadID{};
}

GfxDevice& GetGfxDevice()
{
    return *gDevice;
}

bool IsGfxDevice()
{
    return gDevice != nullptr;
}

GfxDevice& GetRealGfxDevice()
{
    return *gDevice;
}

bool IsRealGfxDeviceThread()
{
    return gDevice != nullptr && Thread::EqualsCurrentThreadID(gDeviceThread);
}

void ReloadGfxDeviceResources(int flags)
{
    (void)flags;
    if (gDevice != nullptr)
        ++gDevice->GetFrameStats().resourceReloads;
}

void CheckGPUSupport(std::string& reason)
{
    reason.clear();
    if (gDevice == nullptr)
        reason = "No graphics device was created.";
}

int ClampAntiAliasingToVideoMemory(int width, int height, int colorBytesPerPixel, int depthBytesPerPixel,
                                   int bufferCount, int requestedSamples)
{
    const double budget = double(GetGraphicsCaps().videoMemoryMB) * 1024.0 * 1024.0 * 0.5;
    if (budget <= 0.0 || requestedSamples <= 1)
        return requestedSamples;
    int samples = 1;
    for (int candidate : {2, 4, 8})
    {
        if (candidate > requestedSamples)
            break;
        double bytes = double(width) * double(height) * candidate *
                       (double(colorBytesPerPixel) * bufferCount + double(depthBytesPerPixel));
        if (bytes > budget)
            break;
        samples = candidate;
    }
    return samples;
}

GfxDevice* SetGfxDevice(GfxDevice* device)
{
    GfxDevice* previous = gDevice;
    gDevice = device;
    gDeviceThread = device != nullptr ? Thread::GetCurrentThreadID() : Thread::ThreadID{};
    return previous;
}
