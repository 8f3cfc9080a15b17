#pragma once
// The value types the graphics device's operations take and return: renderer types, ids,
// render-state descriptions and the device's state objects, render surfaces and their
// handle, texture bindings, draw ranges, geometry buffers and the frame statistics.

#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Renderer types; the numbers are those scripts and stored settings use. Only 0, 1, 2, 4,
// 8, 11, 17 and 18 can be created here; the others are names only.
enum GfxDeviceRenderer
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererPS3 = 3,
    kGfxRendererNull = 4,
    kGfxRendererXenon = 6,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererPSVita = 12,
    kGfxRendererPS4 = 13,
    kGfxRendererXboxOne = 14,
    kGfxRendererPSM = 15,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRenderer3DS = 19,
    kGfxRendererWiiU = 20,
    kGfxRendererCount = 21
};

// How frames reach the device: presented when pending (0), or at the end of every rendered
// frame (1: Direct3D 12 and the threaded client with a worker).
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

// Textures and compute buffers are named by engine-wide 32-bit ids (0: none); the back end
// maps them to its native objects.
typedef int32_t TextureID;
typedef int32_t ComputeBufferID;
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
typedef int RenderTextureFormat;
typedef int DepthBufferFormat;
// Upload flag: the device may use the data in place instead of copying it.
const uint32_t kUploadTextureDataByReference = 1;

enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Program stages; the numbers are also the program types of GpuProgram (6 is the combined
// legacy GLSL program). Per-stage arrays are indexed by these numbers.
enum ShaderType
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6
};

// The transform's scale kind (Runtime/Objects/Transform/Transform.h); bit 2 marks an odd
// number of negative scale axes.
enum TransformType : uint8_t;

// Render-state descriptions, built by the shader passes; a device turns each into a state
// object of its own, which the caller keeps and reuses.
struct GfxBlendState
{
    uint32_t renderTargetWriteMask = 15; // bit 3 red, 2 green, 1 blue, 0 alpha
    uint8_t srcBlend = 1;
    uint8_t dstBlend = 0;
    uint8_t srcBlendAlpha = 1;
    uint8_t dstBlendAlpha = 0;
    uint8_t blendOp = 0;
    uint8_t blendOpAlpha = 0; // operations 5 to 20 are logic operations
    uint8_t alphaToMask = 0;
    uint8_t padding = 0;
    bool operator==(const GfxBlendState& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
struct GfxDepthState
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = 4; // less or equal
    bool operator==(const GfxDepthState& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
struct GfxStencilState
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    uint8_t stencilFuncFront = 8;
    uint8_t stencilPassOpFront = 0;
    uint8_t stencilFailOpFront = 0;
    uint8_t stencilZFailOpFront = 0;
    uint8_t stencilFuncBack = 8;
    uint8_t stencilPassOpBack = 0;
    uint8_t stencilFailOpBack = 0;
    uint8_t stencilZFailOpBack = 0;
    bool operator==(const GfxStencilState& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
struct GfxRasterState
{
    int32_t cullMode = 2; // 0 off, 1 front, 2 back
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    bool operator==(const GfxRasterState& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};

// The device state objects: the description they were made from; back ends extend them
// with their native objects.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// Creation flags of render surfaces.
enum
{
    kSurfaceCreateMipmap = 1 << 1,
    kSurfaceCreateSRGB = 1 << 2,
    kSurfaceCreateShadowmap = 1 << 3,
    kSurfaceCreateRandomWrite = 1 << 4,
    kSurfaceCreateNoDepth = 1 << 5,
    kSurfaceCreateNeverUsed = 1 << 6,
    kSurfaceCreateAutoGenMips = 1 << 7,
    kSurfaceCreateVR = 1 << 10,
};

// A render surface of the engine: a colour or depth target, or one of the window's
// back-buffer surfaces. Back ends extend it with their native objects.
struct RenderSurfaceBase
{
    TextureID textureID = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    int32_t samples = 1;
    TextureDimension dim = kTexDim2D;
    uint32_t flags = 0;
    uint8_t loadAction = 0;
    uint8_t storeAction = 0;
    uint8_t colorSurface = 0; // 1 colour, 0 depth
    uint8_t backBuffer = 0;
    RenderTextureFormat format = 0;
};
// Resets a surface record to its cleared description.
inline void RenderSurfaceBase_Init(RenderSurfaceBase& surface)
{
    surface = RenderSurfaceBase();
}
inline void RenderSurfaceBase_InitColor(RenderSurfaceBase& surface)
{
    RenderSurfaceBase_Init(surface);
    surface.colorSurface = 1;
}
inline void RenderSurfaceBase_InitDepth(RenderSurfaceBase& surface)
{
    RenderSurfaceBase_Init(surface);
}

// A handle over a render surface (null: none).
struct RenderSurface_Tag;
template <typename Tag, typename Object> struct ObjectHandle
{
    ObjectHandle() = default;
    explicit ObjectHandle(Object* o) : object(o) {}
    bool IsValid() const { return object != nullptr; }
    void Reset() { object = nullptr; }
    bool operator==(const ObjectHandle& o) const { return object == o.object; }
    bool operator!=(const ObjectHandle& o) const { return object != o.object; }
    Object* object = nullptr;
};
typedef ObjectHandle<RenderSurface_Tag, RenderSurfaceBase> RenderSurfaceHandle;

// The argument of SetRenderTargets.
enum
{
    kMaxSupportedRenderTargets = 8,
    kRenderTargetForceBind = 16,
};
struct RenderSurfaceSetup
{
    RenderSurfaceBase* color[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    int32_t colorCount = 1;
    int32_t mipLevel = 0;
    int32_t cubemapFace = 0; // 0-5, cube map surfaces only
    uint32_t flags = 0;      // kRenderTargetForceBind: bind even when nothing changes
    int32_t reserved[5] = {};
};
typedef RenderSurfaceSetup GfxRenderTargetSetup;

// A texture binding of a program stage (12 bytes).
struct GfxTextureParam
{
    int32_t nameIndex = 0;
    int32_t samplerUnit = 0;
    TextureID textureID = 0;
};
static_assert(sizeof(GfxTextureParam) == 12, "texture bindings are three 32-bit words");

// One property of a shader property list: a value (kind kShaderPropertyVector, four floats
// of which columnCount count, or kShaderPropertyMatrix, 16 floats column by column) or, with a
// textureDimension other than 0, a texture (its TextureID), stored at valueOffset bytes into
// the list's value buffer.
enum
{
    kShaderPropertyVector = 1,
    kShaderPropertyMatrix = 4
};
struct ShaderPropertyListEntry
{
    int32_t nameId = -1;
    uint8_t kind = kShaderPropertyVector;
    uint8_t columnCount = 4;
    uint8_t textureDimension = 0;
    uint32_t valueOffset = 0;
};
struct ShaderPropertyList
{
    const ShaderPropertyListEntry* entries = nullptr;
    int count = 0;
    const uint8_t* values = nullptr;
    size_t valueSize = 0;
};

// One range of a draw call.
struct DrawBuffersRange
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// Buffer update modes: 0 static, 1 dynamic, 2 dynamic whose continuing writes map without
// discarding, 3 static (also bound for stream output by Direct3D 11).
enum GfxBufferMode
{
    kGfxBufferModeStatic = 0,
    kGfxBufferModeDynamic = 1,
    kGfxBufferModeDynamicNoDiscard = 2,
    kGfxBufferModeStreamOut = 3,
};

class GfxDevice;

// Index and vertex buffers of a device: each back end derives its own. A live buffer is
// linked into its device's list (RegisterIndexBuffer / RegisterVertexBuffer); the buffer's
// lost-device reset runs around a device reset.
class GfxBuffer
{
public:
    GfxBuffer() { m_ListPrev = m_ListNext = this; }
    GfxBuffer(const GfxBuffer&) = delete;
    GfxBuffer& operator=(const GfxBuffer&) = delete;
    virtual ~GfxBuffer() { Unlink(); }
    // The lost-device reset: a back end releases its storage, the threaded client marks the
    // buffer lost.
    virtual void ResetForLostDevice() {}
    // Whether the device lost the buffer's contents since its last update (a mesh then
    // uploads them again before its next draw).
    virtual bool IsContentsLost() const { return false; }

    GfxBufferMode GetMode() const { return m_Mode; }
    GfxBufferMode GetSecondMode() const { return m_SecondMode; }
    size_t GetBufferSize() const { return m_BufferSize; }
    // Recorded by the device's update of the buffer.
    void SetUpdateDescription(GfxBufferMode mode, GfxBufferMode secondMode, size_t size)
    {
        m_Mode = mode;
        m_SecondMode = secondMode;
        m_BufferSize = size;
    }
    bool IsInList() const { return m_ListNext != this; }

private:
    friend class GfxDevice;
    void Unlink()
    {
        m_ListPrev->m_ListNext = m_ListNext;
        m_ListNext->m_ListPrev = m_ListPrev;
        m_ListPrev = m_ListNext = this;
    }
    void InsertAfter(GfxBuffer& head)
    {
        Unlink();
        m_ListNext = head.m_ListNext;
        m_ListPrev = &head;
        head.m_ListNext->m_ListPrev = this;
        head.m_ListNext = this;
    }
    GfxBuffer* m_ListPrev;
    GfxBuffer* m_ListNext;
    GfxBufferMode m_Mode = kGfxBufferModeStatic;
    GfxBufferMode m_SecondMode = kGfxBufferModeStatic;
    size_t m_BufferSize = 0;
};
class IndexBuffer : public GfxBuffer
{
};
class VertexBuffer : public GfxBuffer
{
public:
    // Whether the buffer's data were lost (with the device, say) and must be uploaded again
    // before it is drawn; an update clears it.
    bool NeedsRefill() const { return IsContentsLost(); }
};

// A vertex stream of a draw call.
struct VertexStreamSource
{
    VertexBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// Base of the back ends' vertex declarations.
class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() = default;
};

// Back-end objects the device hands out by pointer or handle; their contents are the back
// ends'.
class GPUSkinPoseBuffer
{
public:
    virtual ~GPUSkinPoseBuffer() = default;
};
struct ComputeProgramHandle
{
    void* object = nullptr;
    bool IsValid() const { return object != nullptr; }
};
struct ConstantBufferHandle
{
    void* object = nullptr;
    bool IsValid() const { return object != nullptr; }
};
struct ComputeBufferHandle
{
    void* object = nullptr;
    bool IsValid() const { return object != nullptr; }
};

// The tile size a sparse texture was created with.
struct SparseTextureInfo
{
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
};

// Data shared between the engine and the device (mesh, texture and job data), reference
// counted atomically so that the last release may run on the device worker.
class GfxThreadSharedObject
{
public:
    GfxThreadSharedObject() = default;
    GfxThreadSharedObject(const GfxThreadSharedObject&) = delete;
    GfxThreadSharedObject& operator=(const GfxThreadSharedObject&) = delete;
    virtual ~GfxThreadSharedObject() = default;
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this release dropped the last reference.
    bool ReleaseRef() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_RefCount{1};
};
class SharedMeshData : public GfxThreadSharedObject
{
};
class SharedTextureData : public GfxThreadSharedObject
{
};
class SharedJobData : public GfxThreadSharedObject
{
};

// Geometry jobs: a worker function writes generated geometry into device memory; the
// fence names the outstanding job.
typedef uint32_t GeometryJobFence;
// What the job reads: where to write and how much (written by the device).
struct GeometryJobData
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t vertexCountOrSize = 0;
    uint32_t indexCount = 0;
};
// Filled by the caller: the fence (taken by the caller), the job's data block, the job group
// it depends on, the mapped path's targets and the dynamic path's sizes.
struct GeometryJobInstruction
{
    GeometryJobFence fence = 0;
    GeometryJobData* data = nullptr;
    JobFence dependsOn;
    VertexBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t vertexSize = 0;
    IndexBuffer* indexBuffer = nullptr;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t dynamicStride = 0;
    uint32_t dynamicVertexCount = 0;
    uint32_t dynamicIndexCount = 0;
    uint32_t dynamicSize = 0;
};
typedef void GeometryJobFunc(GeometryJobData* data);

// Immediate-mode shapes.
enum ImmediateShapeType
{
    kImmediateShapeCube = 0,
    kImmediateShapeSphere = 1,
};

// A plug-in's render event callback.
typedef void (*GfxPluginRenderEventFunc)(int eventId);

// Frame statistics of a device. The draw counters, the screen parameters and the timer
// follow the frame (ResetFrame clears them); the activity totals below them count over
// the device's life and survive the frame reset.
class GfxDeviceStats
{
public:
    struct DrawStats
    {
        int calls = 0;
        int drawCalls = 0;
        int primitives = 0;
        int vertices = 0;
    };

    GfxDeviceStats() = default;
    GfxDeviceStats(const GfxDeviceStats&) = default;
    GfxDeviceStats& operator=(const GfxDeviceStats&) = default;
    virtual ~GfxDeviceStats() = default;

    // Width and height are stored always, the other four only when not negative; the
    // memory then is width x height x ((bytesA + bytesB) x max(samples, 1) + perPixel).
    virtual void SetScreenParams(int width, int height, int perSampleBytesA, int perPixelBytes,
                                 int perSampleBytesB, int samples);
    virtual void Unused() {}

    // Clears the draw counters, the timer and the accumulated times.
    void ResetFrame();
    // Copies the counters and the times from another block (the activity totals stay).
    void CopyFrameCounters(const GfxDeviceStats& other);

    // Draw counters updated by their callers directly (draw calls, primitives, vertices).
    int generalDrawCalls = 0;
    int generalPrimitives = 0;
    int generalVertices = 0;
    DrawStats plain;          // AddDrawCallStats
    DrawStats batched;        // AddBatchedDrawStats
    int frameStatCounter = 0; // IncrementFrameStatCounter
    int shadowCasters = 0;    // caster parts drawn into shadow maps
    // Screen parameters.
    int screenWidth = 64;
    int screenHeight = 64;
    int screenBytesPerPixel = 4;
    int screenBytesPerSampleA = 4;
    int screenBytesPerSampleB = 4;
    int screenSamples = 0;
    int64_t screenMemory = 49152;
    // Timing.
    bool timerRunning = false;
    double startTime = 0.0;
    double frameTime = 0.0;  // EndFrameStats
    double workerTime = 0.0; // the device worker's own interval
    double batchingTime = 0.0; // dynamic batches, from their start to their draw

    // Activity totals over the device's life.
    uint64_t framesBegun = 0;
    uint64_t framesEnded = 0;
    uint64_t framesPresented = 0;
    uint64_t clears = 0;
    uint64_t resourceReloads = 0;
    int drawCalls = 0; // per frame; cleared by ResetFrame
    int backBufferWidth = 0;
    int backBufferHeight = 0;
    int colorFormat = 0;
    int depthFormat = 0;
    uint64_t textureUploads = 0;
    uint64_t textureUploadBytes = 0;
    uint64_t textureDeletes = 0;
    // Index and vertex buffer uploads (count, bytes) of the back ends that count them.
    uint64_t indexUploads = 0;
    uint64_t indexUploadBytes = 0;
    uint64_t vertexUploads = 0;
    uint64_t vertexUploadBytes = 0;
    // Binds of render targets other than the back buffer (Direct3D 11).
    uint64_t renderTargetChanges = 0;
};
