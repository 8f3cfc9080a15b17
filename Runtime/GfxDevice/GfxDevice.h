#pragma once
// The graphics device as the player shell drives it: one process-wide device chosen at
// start-up, its renderer type, its frame, present and context operations, and the
// capability record its back end fills. The only back end built so far is the null
// device, which batch mode uses: it keeps the frame state the loop drives and draws nothing.

#include <cstdint>
#include <string>

// Renderer types; the numbers are those scripts and stored settings use.
enum GfxDeviceRenderer
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
};

// How frames reach the device: directly, or through the threaded client.
enum GfxPresentMode
{
    kGfxPresentDirect = 0,
    kGfxPresentThreadedClient = 1,
};

enum GfxClearFlags
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

// Textures are named by engine-wide IDs (CreateTextureID); the back end maps them to its
// native objects. Dimension, format, usage mode and colour space are the texture's own
// values, handed to the device unchanged.
typedef int32_t TextureID;
enum TextureDimension
{
    kTexDimUnknown = -1,
    kTexDimNone = 0,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
};
typedef int TextureFormat;
typedef int TextureUsageMode;
typedef int TextureColorSpace;
// Upload flag: the device may use the data in place instead of copying it.
const uint32_t kUploadTextureDataByReference = 1;

// Frame statistics, with the back-buffer size and formats of the last present.
struct GfxDeviceStats
{
    uint64_t framesBegun = 0;
    uint64_t framesEnded = 0;
    uint64_t framesPresented = 0;
    uint64_t clears = 0;
    uint64_t resourceReloads = 0;
    int drawCalls = 0; // per frame; reset by ResetFrameStats
    int backBufferWidth = 0;
    int backBufferHeight = 0;
    int colorFormat = 0;
    int depthFormat = 0;
    uint64_t textureUploads = 0;
    uint64_t textureUploadBytes = 0;
    uint64_t textureDeletes = 0;
};

// A device's index and vertex buffers: each back end derives its own; the buffers are
// destroyed through their virtual destructor by the device that owns them.
class IndexBuffer
{
public:
    virtual ~IndexBuffer() = default;
};
class VertexBuffer
{
public:
    virtual ~VertexBuffer() = default;
};

class GfxDevice
{
public:
    explicit GfxDevice(GfxDeviceRenderer renderer) : m_Renderer(renderer) {}
    virtual ~GfxDevice() = default;

    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    GfxPresentMode GetPresentMode() const { return m_PresentMode; }

    // False while the device is lost; HandleInvalidState tries to recover and tells whether
    // the device can be used now.
    virtual bool IsValidState() { return true; }
    virtual bool HandleInvalidState() { return IsValidState(); }

    virtual void BeginFrame();
    virtual void EndFrame();
    bool IsInsideFrame() const { return m_InsideFrame; }
    // Null target: the main window.
    virtual void PresentFrame(void* target);
    virtual void FinishRendering() {}
    virtual void EndDynamicVBOFrame() {}
    virtual void InvalidateState() {}
    virtual void Clear(int clearFlags, const float color[4], float depth, int stencil);
    virtual void ResetFrameStats() { m_Stats.drawCalls = 0; }

    // The calling thread owns the device context between these two calls.
    virtual void AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();
    int GetThreadOwnershipDepth() const { return m_OwnershipDepth; }

    bool GetSRGBWrite() const { return m_SRGBWrite; }
    void SetSRGBWrite(bool enable) { m_SRGBWrite = enable; }
    int GetStereoTarget() const { return m_StereoTarget; }
    void SetStereoTarget(int eye) { m_StereoTarget = eye; }
    void ResetProjectionFlip() { m_InvertProjection = false; }
    // Before a resolution switch and before shutdown.
    virtual void PrepareForReset() {}
    virtual void FinishOutstandingWork() {}
    // Reads a rectangle of the back buffer as RGBA32 rows (bottom row first); false when the
    // device cannot read back (the null device draws nothing and reads nothing).
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
    {
        return false;
    }

    // Atomic increment of the engine-wide counter: the first ID is 1, IDs are never reused.
    static TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID) {}
    // The data holds every mip level, largest first. The null device counts the upload and
    // keeps nothing.
    virtual void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                 int dataSize, int width, int height, TextureFormat format, int mipCount,
                                 uint32_t uploadFlags, TextureUsageMode usageMode,
                                 TextureColorSpace colorSpace);
    virtual void DeleteTexture(TextureID texture);
    // Geometry buffers are objects of the back end that made them; deleting one hands it back
    // to its device (the base device keeps none and does nothing; the null device destroys
    // the object). Null is ignored.
    virtual void DeleteIndexBuffer(IndexBuffer* buffer) {}
    virtual void DeleteVertexBuffer(VertexBuffer* buffer) {}
    // The sampling state of a texture (the null device keeps none).
    virtual void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                                  int anisoLevel, float mipBias, bool hasMipMap, TextureColorSpace colorSpace)
    {
    }

    // Opens the extra display with the given device index for rendering; a real-device
    // operation: the null device has no displays and answers false.
    virtual bool OpenExtraDisplay(int displayIndex) { return false; }

    GfxDeviceStats& GetFrameStats() { return m_Stats; }

protected:
    GfxDeviceRenderer m_Renderer;
    GfxPresentMode m_PresentMode = kGfxPresentDirect;
    GfxDeviceStats m_Stats;
    bool m_InsideFrame = false;
    bool m_SRGBWrite = false;
    bool m_InvertProjection = false;
    int m_StereoTarget = 0;
    int m_OwnershipDepth = 0;
};

// What the device's back end reports when it is created.
struct GraphicsCaps
{
    int shaderCaps = 0; // 20, 30, ...
    int maxTexUnits = 0;
    bool hasStereoscopic3D = false;
    // A full-screen request may be served by a window covering the monitor (Direct3D 9).
    bool hasFullscreenWindow = true;
    // Non-power-of-two textures: 0 none, 1 restricted, 2 full.
    int npotSupport = 2;
    std::string rendererString;
    std::string vendorString;
    std::string fixedVersionString;
    std::string driverVersionString;
    float videoMemoryMB = 0.0f;
    bool hasRenderToTexture = false;
    bool hasDepthTexture = false;
    bool hasNativeShadowMap = false;
    // The device reads and writes sRGB textures and frame buffers; without it the player
    // renders in gamma colour space whatever the player settings ask.
    bool SRGBFrameBufferSupport = false;
};
GraphicsCaps& GetGraphicsCaps();

// The renderer the command line's "force-..." options ask for, read by
// ReadGfxDeviceOptions (-1: the platform's choice).
void ReadGfxDeviceOptions();
int GetRequestedGfxRenderer();

// A back end's creation function: the new device, or null (the back end logged why).
typedef GfxDevice* (*GfxDeviceCreator)();
// Registers (or, with null, removes) the creation function of a renderer type. The back
// ends build on this layer, so the player registers their functions at start-up.
void SetGfxDeviceCreator(int renderer, GfxDeviceCreator creator);
GfxDeviceCreator GetGfxDeviceCreator(int renderer);

// Creates the process-wide device: the null device in batch mode; otherwise the device of
// the renderer the "force-..." options ask for (Direct3D 11 when none does), through its
// registered creation function. A renderer without one fails with a logged error.
bool InitializeGfxDevice(bool batchMode);
// Deletes the device (nothing when none exists).
void DestroyGfxDevice();
// Replaces the process-wide device with one the caller owns (null: none) and answers the
// previous one, which the caller then owns; for tests that drive a device of their own.
GfxDevice* SetGfxDevice(GfxDevice* device);
GfxDevice& GetGfxDevice();
bool IsGfxDevice();
GfxDevice& GetRealGfxDevice();
// Whether the calling thread is the one that owns the real device (false without one).
bool IsRealGfxDeviceThread();
// Flags: 1 also releases all render textures. Counted in the device's statistics.
void ReloadGfxDeviceResources(int flags);
// Empty reason when the device's GPU can run the player; the reason otherwise.
void CheckGPUSupport(std::string& reason);
// The largest of 1, 2, 4, 8 samples, at most the requested count, whose colour and depth
// buffers (bytes per pixel given, `bufferCount` colour buffers) fit into half the
// reported video memory; the request unchanged when no video memory is reported.
int ClampAntiAliasingToVideoMemory(int width, int height, int colorBytesPerPixel, int depthBytesPerPixel,
                                   int bufferCount, int requestedSamples);
