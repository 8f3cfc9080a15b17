#pragma once
// The abstract rendering device through which every draw, state change, resource upload
// and frame operation of the engine goes. Exactly one device is visible at a time
// (GetGfxDevice): a back end (Direct3D 9/11/12, OpenGL), the null device or the threaded
// client that records every call for a worker driving a "real" device.
//
// The base class owns the state every back end shares (built-in shader values, frame
// statistics, back-buffer surfaces, default vertex buffers, buffer lists, the dynamic
// geometry buffer) and gives default bodies. The order of the virtual operations is fixed:
// the threaded client's command ids, its worker and the display-list recorder follow it.
// Operations a back end must answer for its API have neutral base bodies here (nothing,
// null, false, the identity matrix), which is what a device that draws nothing answers;
// the in-memory Direct3D devices, which keep their resources but draw nothing, rely on
// them.

#include "Runtime/Foundation/Containers/IDFreeList.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class ChannelAssigns;
class DynamicVBO;
class GfxDisplayList;
class GpuProgram;
class GpuProgramParameters;
class ImageReference;
class ImmediateModeGeometry;
class MaterialPropertyRecords;
struct CreateGpuProgramOutput;
struct VertexChannelsLayout;
struct DynamicVBOChunkHandle;
struct ComputeKernelLists;
struct ComputeProgramParameter;
struct ComputeConstantBufferInfo;
struct DynamicBatchMeshData;
struct DynamicBatchBillboardData;
struct DynamicBatchSpriteData;
namespace ShaderLab
{
class SubProgram;
class PropertySheet;
class ShaderPassContext;
} // namespace ShaderLab

// A device's geometry jobs, one entry per fence index: the buffers mapped (or the chunk of the
// dynamic geometry buffer taken) for the fence and the job group writing into them. The jobs
// run on the job queue (at once on the scheduling thread when there is none); ending a fence
// waits for its group and then unmaps what the jobs wrote. Scheduling and ending run on the
// thread that owns the device; the jobs touch only their own data blocks.
class GeometryJobTasks
{
public:
    // What one queued job runs: the caller's function over its data block (the entry's own
    // block when the caller gave none). Kept until the job group has been waited for.
    struct Job
    {
        GeometryJobFunc* function = nullptr;
        GeometryJobData* data = nullptr;
        GeometryJobData ownData;
    };
    struct Entry
    {
        bool busy = false;
        GeometryJobFence fence = 0;
        VertexBuffer* vertexBuffer = nullptr;
        IndexBuffer* indexBuffer = nullptr;
        uint32_t vertexBytes = 0;
        uint32_t indexCount = 0;
        JobFence jobs;
        // Vertices and indices of the dynamic geometry chunk (0 when none).
        uint32_t dynamicVertexCount = 0;
        uint32_t dynamicIndexCount = 0;
        std::vector<Job> queued;
    };
    enum
    {
        kMinimumEntryCount = 128
    };

    bool IsOutstanding(GeometryJobFence fence) const;
    size_t GetOutstandingCount() const;
    size_t GetEntryCount() const { return m_Entries.size(); }
    // Callers take their fences here; ending a fence releases it, the frame's end all.
    IDFreeList& GetFences() { return m_Fences; }

    // The fence's entry, grown to hold its index; work still held there is finished first
    // (after kicking the dispatcher, whose pending jobs may be that work).
    Entry& Prepare(GfxDevice& device, GeometryJobFence fence, JobBatchDispatcher* dispatcher = nullptr);
    // Waits for the entry's jobs and unmaps what they wrote (the chunk is released).
    void Finish(GfxDevice& device, Entry& entry);
    // Finishes the fence's entry when it holds that fence's work.
    void FinishFence(GfxDevice& device, GeometryJobFence fence);
    void FinishAll(GfxDevice& device);
    // Finishes the entry whose chunk of the dynamic geometry buffer is still open.
    void FinishOpenChunk(GfxDevice& device);

    // The open chunk of the dynamic geometry buffer (one at a time) and the entry it is under;
    // finishing that entry releases the chunk with the entry's counts.
    void SetOpenChunk(const DynamicVBOChunkHandle& chunk, Entry& entry)
    {
        m_Chunk = chunk;
        m_ChunkEntry = &entry;
    }

private:
    // A deque: growing it never moves an entry whose jobs are still running.
    std::deque<Entry> m_Entries;
    IDFreeList m_Fences;
    DynamicVBOChunkHandle m_Chunk;
    Entry* m_ChunkEntry = nullptr;
};

class GfxDevice
{
public:
    GfxDevice();
    // For devices of a known type (tests, the back ends).
    explicit GfxDevice(GfxDeviceRenderer renderer);
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // ---- The operations, in their fixed order ----
    virtual ~GfxDevice();
    // Clears the user backface mode, the forced cull mode (-1) and the immediate-mode vertex.
    virtual void InvalidateState();
    // The calling thread owns the device (and its context) between these two calls; both
    // invalidate the state.
    virtual void AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();
    virtual int GetDeviceLevel() const { return 0; }
    virtual void SetMaxBufferedFrames(int count) { m_MaxBufferedFrames = count; }
    // Flag bits kGfxClearColor, kGfxClearDepth, kGfxClearStencil.
    virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil);
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual void RenderTargetBarrier() {}
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state);
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state);
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state);
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state);
    virtual void SetBlendState(const DeviceBlendState* state) {}
    virtual void SetRasterState(const DeviceRasterState* state) {}
    virtual void SetDepthState(const DeviceDepthState* state) {}
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) {}
    // Passes that set no stencil state store their reference here.
    virtual void SetStencilRefOnly(int stencilRef) { m_UserStencilRef = stencilRef; }
    virtual void SetSRGBWrite(bool enable) { m_SRGBWrite = enable; }
    virtual bool GetSRGBWrite() { return m_SRGBWrite; }
    virtual void SetUserBackfaceMode(bool enable) { m_UserBackfaceMode = enable; }
    // -1: not forced.
    virtual void SetForceCullMode(int cullMode) { m_ForcedCullMode = cullMode; }
    virtual void SetWireframe(bool wire) {}
    virtual bool GetWireframe() { return false; }
    // SetWorldMatrix (matrix), then SetOddNegativeScale of the type's bit 2.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) {}
    virtual void SetViewMatrix(const Matrix4x4f& matrix) {}
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) {}
    virtual const Matrix4x4f& GetWorldViewMatrix() const;
    virtual const Matrix4x4f& GetWorldMatrix() const;
    virtual const Matrix4x4f& GetViewMatrix() const;
    virtual const Matrix4x4f& GetProjectionMatrix() const;
    // The projection the API receives.
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const;
    // Unchanged with OpenGL texture coordinates; otherwise the second row negated when
    // inverting Y, then the third row mapped from clip depth [-1, 1] to [0, 1].
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLTextureCoords,
                                                 bool invertY) const;
    // zelva_LODFade = (fade, min(floor(fade x 16), 15) / 16, 0, 0).
    virtual void SetLODFade(float fade);
    virtual void SetOddNegativeScale(bool negative) {}
    virtual void SetViewport(const RectInt& rect) {}
    virtual RectInt GetViewport() const { return RectInt(0, 0, 1, 1); }
    virtual void SetScissorRect(const RectInt& rect) {}
    virtual void DisableScissor() {}
    virtual bool IsScissorEnabled() const { return false; }
    virtual RectInt GetScissorRect() const { return RectInt(0, 0, 1, 1); }
    // 12-byte bindings of one program stage.
    virtual void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) {}
    // The colour-space value is non-zero only for sRGB textures in linear colour space.
    virtual void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                                  int anisoLevel, float mipBias, bool hasMipMap, TextureColorSpace colorSpace)
    {
    }
    // A renderer's own values for the draws that follow, over those of the pass just set: the
    // block's records become one property list for ApplyShaderPropertyList
    // (ApplyMaterialPropertyRecords, MaterialPropertyRecords.h), so its textures bind to the
    // bound programs' samplers of that name and dimension and its vectors and matrices reach
    // their parameters.
    virtual void SetMaterialProperties(const MaterialPropertyRecords& block);
    // A program from its source text; null when the device has no programs.
    virtual GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output);
    // Binds a pass's programs on a device that is not threadable (GraphicsHelper::SetShaders
    // decides); per stage: the program, its parameters, and the property data to fill from.
    virtual void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                                      const GpuProgramParameters* const params[kShaderTypeCount],
                                      const ShaderLab::PropertySheet* properties)
    {
    }
    virtual bool IsShaderActive(ShaderType stage) const { return false; }
    // Writes the list's properties into the bound programs (the base has none).
    virtual void ApplyShaderPropertyList(const ShaderPropertyList& list) {}
    // A sub-program is going away; `program` is its device program (null when it has none).
    // Back ends forget the program as bound; the program itself goes through DestroyGpuProgram.
    virtual void DestroySubProgram(GpuProgram* program) {}
    // Deletes the program through its virtual destructor; null is ignored.
    virtual void DestroyGpuProgram(GpuProgram* program);
    // Back ends create or reuse a constant buffer of that name and size (rounded up to 16).
    virtual void RegisterConstantBuffer(int nameId, int size) {}
    virtual IndexBuffer* CreateIndexBuffer() { return nullptr; }
    virtual void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                   int sizeInBytes, const void* data, uint32_t flags)
    {
    }
    // A write pointer, or null when the device keeps no storage (callers then write nothing).
    virtual void* BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count) { return nullptr; }
    virtual void EndWriteIndices(IndexBuffer* buffer, size_t count) {}
    // Buffers are objects of the device that made them: deleting hands one back (null is
    // ignored; the base keeps none and does nothing).
    virtual void DeleteIndexBuffer(IndexBuffer* buffer) {}
    virtual VertexBuffer* CreateVertexBuffer() { return nullptr; }
    virtual void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                    int sizeInBytes, const void* data, uint32_t flags)
    {
    }
    virtual void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) { return nullptr; }
    virtual void EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten) {}
    virtual void DeleteVertexBuffer(VertexBuffer* buffer) {}
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) { return nullptr; }
    virtual void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                             const ChannelAssigns& channels)
    {
    }
    // Mapped path: per instruction, its vertex and index ranges are mapped, the job runs
    // with them and the fence stays outstanding until EndGeometryJob unmaps them.
    virtual void ScheduleGeometryJobs(GeometryJobFunc* function, GeometryJobInstruction* instructions,
                                      int count);
    // Dynamic path: one chunk of the dynamic geometry buffer for all instructions, under the
    // first instruction's fence.
    virtual void ScheduleDynamicGeometryJobs(GeometryJobFunc* function, GeometryJobInstruction* instructions,
                                             int count, GfxPrimitiveType topology,
                                             DynamicVBOChunkHandle* chunk);
    // When the fence is outstanding: removes it and waits for its job.
    virtual void EndGeometryJob(GeometryJobFence fence);
    virtual void EndGeometryJobFrame();
    // While statistics run: one more call in the batched group, the counts added.
    virtual void AddBatchedDrawStats(int primitives, int vertices, int drawCalls);
    // Dynamic batching (DynamicBatching.h): one chunk of the dynamic geometry buffer for the
    // channels given, filled by the mesh and sprite operations and drawn by the end with the
    // declaration of the batch's vertex layout.
    virtual void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t availableChannels,
                                      size_t maxVertices, size_t maxIndices, GfxPrimitiveType topology,
                                      VertexDeclaration* declaration);
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshData& mesh);
    virtual void EndDynamicBatching(TransformType transformType);
    virtual void DynamicBatchBillboard(const DynamicBatchBillboardData& billboard);
    virtual void DynamicBatchSprite(const Matrix4x4f* matrix, const DynamicBatchSpriteData& sprite);
    // While statistics run: one more call in the plain group, the counts added.
    virtual void AddDrawCallStats(int primitives, int vertices, int drawCalls);
    // Not gated by the timer.
    virtual void IncrementFrameStatCounter() { ++m_Stats.frameStatCounter; }
    // Drop one reference; the last one destroys the object.
    virtual void ReleaseSharedMeshData(SharedMeshData* data);
    virtual void ReleaseSharedTextureData(SharedTextureData* data);
    virtual void ReleaseSharedJobData(SharedJobData* data);
    virtual GPUSkinPoseBuffer* CreateSkinPoseBuffer() { return nullptr; }
    virtual void DeleteSkinPoseBuffer(GPUSkinPoseBuffer* buffer) {}
    virtual void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses, int boneCount) {}
    virtual void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData, GPUSkinPoseBuffer* poses,
                           VertexBuffer* destination, int vertexCount, int bonesPerVertex,
                           uint32_t channelMask, bool lastThisFrame)
    {
    }
    virtual void SetRenderTargets(const RenderSurfaceSetup& setup) {}
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height,
                                                         int samples, int depth, TextureDimension dimension,
                                                         RenderTextureFormat format, uint32_t createFlags);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                         int samples, TextureDimension dimension,
                                                         DepthBufferFormat depthFormat, uint32_t createFlags);
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface) {}
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) {}
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) {}
    virtual void DiscardContents(RenderSurfaceHandle& surface) {}
    virtual void IgnoreNextUnresolveOnCurrentRenderTarget() {}
    virtual void IgnoreNextUnresolve(RenderSurfaceHandle surface) {}
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index);
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface();
    virtual int GetActiveRenderTargetCount() { return 1; }
    // The size of GetActiveRenderColorSurface (0); 0 without one.
    virtual int GetCurrentTargetWidth();
    virtual int GetCurrentTargetHeight();
    virtual RenderSurfaceHandle GetBackBufferColorSurface() { return RenderSurfaceHandle(m_BackBufferColor); }
    virtual RenderSurfaceHandle GetBackBufferDepthSurface() { return RenderSurfaceHandle(m_BackBufferDepth); }
    // CopyRenderSurfaceDesc (back-buffer surface, source).
    virtual void SetBackBufferColorSurface(RenderSurfaceBase* source);
    virtual void SetBackBufferDepthSurface(RenderSurfaceBase* source);
    // A new zeroed record with the colour flag.
    virtual RenderSurfaceBase* AllocRenderSurface(bool colour);
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    // True unless the width or the height exceeds the maximum render-texture size.
    virtual bool IsRenderTargetConfigSupported(int width, int height, RenderTextureFormat format,
                                               DepthBufferFormat depthFormat);
    virtual void SetRenderSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t mask) {}
    // Texture ids come from one engine-wide counter (CreateTextureID, static: textures
    // take their ids before any device exists); freeing does nothing.
    virtual void FreeTextureID(TextureID texture) {}
    // The texture-id map: insert or update, and erase.
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension);
    virtual void UnregisterNativeTexture(TextureID texture);
    // The data holds every mip level, largest first; kUploadTextureDataByReference lets the
    // device use it in place. The base counts the upload and keeps nothing.
    virtual void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                 int dataSize, int width, int height, TextureFormat format, int mipCount,
                                 uint32_t uploadFlags, TextureUsageMode usageMode,
                                 TextureColorSpace colorSpace);
    // Replaces a rectangle of one mip level.
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel,
                                        int x, int y, int width, int height, TextureFormat format,
                                        TextureColorSpace colorSpace)
    {
    }
    // Six faces of faceDataSize bytes each.
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                   int size, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                   TextureColorSpace colorSpace)
    {
    }
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                 int depth, TextureFormat format, int mipCount, uint32_t uploadFlags)
    {
    }
    virtual void DeleteTexture(TextureID texture);
    // The tile size; 1 x 1 without sparse textures.
    virtual SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height,
                                                  TextureFormat format, int mipCount,
                                                  TextureColorSpace colorSpace)
    {
        return SparseTextureInfo();
    }
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip,
                                         const uint8_t* data, int dataSize, int rowBytes)
    {
    }
    // kGfxPresentDirect or kGfxPresentThreadedClient (GfxPresentMode).
    virtual GfxPresentMode GetPresentMode() { return m_PresentMode; }
    virtual void BeginFrame();
    virtual void EndFrame();
    // Extra-display data or null (the main window); calls PresentBackBuffer.
    virtual void PresentFrame(void* target);
    virtual void PresentBackBuffer();
    // Ends the frame of the dynamic geometry buffer (made when missing).
    virtual void EndDynamicVBOFrame();
    // False while the device is lost; HandleInvalidState tries to recover and tells whether
    // the device can be used now.
    virtual bool IsValidState() { return true; }
    virtual bool HandleInvalidState() { return true; }
    virtual void ReleaseResourcesForReset() {}
    // Waits for the GPU (OpenGL); nothing elsewhere.
    virtual void FinishRendering() {}
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t fence) {}
    // OpenGL devices make their context current on the calling thread.
    virtual void AcquireContext() {}
    virtual void ReleaseContext() {}
    // Immediate-mode geometry (ImmediateModeGeometry): vertices with their current normal,
    // colour and texture coordinates are drawn in batches between ImmediateBegin and
    // ImmediateEnd. ImmediateShape draws a cube or a dodecahedron through these operations.
    virtual void ImmediateShape(float x, float y, float z, float size, ImmediateShapeType shape);
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels);
    virtual void ImmediateEnd();
    // No display lists: false (and no list).
    virtual bool BeginRecording() { return false; }
    virtual bool EndRecording(GfxDisplayList** outDisplayList,
                              const ShaderLab::ShaderPassContext& passContext)
    {
        if (outDisplayList != nullptr)
            *outDisplayList = nullptr;
        return false;
    }
    // Reads a rectangle of the back buffer as RGBA32 rows (bottom row first); false when the
    // device cannot read back.
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
    {
        return false;
    }
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                               int destY)
    {
        return false;
    }
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
                                       int width, int height)
    {
    }
    virtual void BeforeDrawCall() {}
    virtual void ReservedNoOperation() {}
    // OpenGL devices switch their context.
    virtual void SetActiveContext(void* context) {}
    // Clears the current statistics block's frame counters.
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveFrameStats();
    virtual void RestoreFrameStats();
    // The threaded client copies the real device's block.
    virtual void SynchronizeFrameStats() {}
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    // Debug names.
    virtual void SetTextureName(TextureID texture, const char* name) {}
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) {}
    virtual void SetVertexBufferName(VertexBuffer* buffer, const char* name) {}
    virtual void SetIndexBufferName(IndexBuffer* buffer, const char* name) {}
    virtual void SetGpuProgramName(GpuProgram* program, const char* name) {}
    virtual void UnbindObjects() {}
    // The threaded client wakes its worker.
    virtual void Flush() {}
    virtual RenderTextureFormat GetDefaultRTFormat() const { return 0; }
    virtual RenderTextureFormat GetDefaultHDRRTFormat() const { return 2; }
    virtual void* GetNativeGfxDevice() { return nullptr; }
    virtual void* GetNativeTexturePointer(TextureID texture) { return nullptr; }
    // The render event to the native plug-ins (the global plug-in device event array).
    virtual void IssuePluginEvent(int eventId);
    // AcquireThreadOwnership, callback (eventId), ReleaseThreadOwnership.
    virtual void IssuePluginEventCallback(GfxPluginRenderEventFunc callback, int eventId);
    // Atomic increment of the engine-wide compute-buffer id counter (the first id is 1).
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID buffer) {}
    virtual void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) {}
    virtual void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t size) {}
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                        uint32_t destinationOffset)
    {
    }
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture) {}
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasActiveRandomWriteTarget() const { return false; }
    virtual ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize)
    {
        return ComputeProgramHandle();
    }
    virtual void DestroyComputeProgram(ComputeProgramHandle& program) {}
    virtual void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelLists& kernel,
                                                std::vector<ComputeProgramParameter>* valueParams,
                                                std::vector<ComputeConstantBufferInfo>* constantBuffers,
                                                bool preserveExisting)
    {
    }
    virtual void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                              ConstantBufferHandle* outBuffers)
    {
    }
    virtual void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) {}
    virtual void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) {}
    virtual void DestroyComputeBuffer(ComputeBufferID buffer) {}
    virtual void SetComputeUniform(ComputeProgramHandle program, const ComputeProgramParameter& parameter,
                                   size_t count, const void* data)
    {
    }
    virtual void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers,
                                              uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                              const uint32_t* sizes, const uint32_t* offsets,
                                              const int* bindPoints)
    {
    }
    virtual void UpdateComputeResources(unsigned textureCount, const TextureID* textures,
                                        const TextureDimension* textureDimensions, const int* textureUnits,
                                        unsigned samplerCount, const unsigned* samplers,
                                        unsigned inputBufferCount, const ComputeBufferID* inputBuffers,
                                        const int* inputBindPoints, const int* inputCounterBindPoints,
                                        unsigned outputCount, const ComputeBufferID* outputBuffers,
                                        const TextureID* outputTextures,
                                        const TextureDimension* outputDimensions,
                                        const uint32_t* outputBindPoints, const uint32_t* outputFlags)
    {
    }
    virtual void ReleaseComputeResource(ComputeBufferHandle* resource) {}
    virtual void DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX,
                                        unsigned threadGroupsY, unsigned threadGroupsZ)
    {
    }
    virtual void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) {}
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID buffer,
                                          uint32_t argumentsOffset)
    {
    }
    // The stereo VR device calls it from its active-eye change.
    virtual void SetStereoTarget(int eye) { m_StereoTarget = eye; }
    // Forwarded to the installed VR device; nothing (null) without one.
    virtual void InvokeVRDeviceEvent(int eventId);
    virtual void InvokeVRDeviceUpdate(int eventId);
    virtual void* InvokeVRDeviceQuery(int eventId);
    virtual int GetBufferedFrameCount() { return 1; }
    virtual int GetCurrentBufferedFrame() { return 0; }
    virtual bool ActivateDisplay(int display) { return false; }
    virtual bool SetRenderTargetDisplay(int display) { return false; }
    virtual DynamicVBO* CreateDynamicVBO();

    // ---- Operations of devices that can be a real device (behind the threaded client) ----
    // The creating thread calls it with 0 on the new real device, the worker with 1 when
    // it starts; only the legacy OpenGL device does something (makes its context current).
    virtual void OnThreadedClientAttached(int fromWorker) {}
    // Binds a pass's programs with their prepared value buffers (GraphicsHelper::SetShaders).
    virtual void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                      const GpuProgramParameters* const params[kShaderTypeCount],
                                      uint8_t* const paramsBuffer[kShaderTypeCount])
    {
    }

    // ---- The player's own device operations ----
    // Opens the extra display with the given device index for rendering (false: none).
    virtual bool OpenExtraDisplay(int displayIndex) { return false; }
    // Before a resolution switch and before shutdown.
    virtual void PrepareForReset() {}
    virtual void FinishOutstandingWork() {}

    // ---- Non-virtual helpers ----
    // Atomic increment of the engine-wide texture id counter: the first id is 1, ids are
    // never reused.
    static TextureID CreateTextureID();

    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    // The display record the device was created with, or the one the last resolution switch
    // applied: set by the back end's creation function and by the player's switch.
    const GfxDisplaySettings& GetDisplaySettings() const { return m_DisplaySettings; }
    void SetDisplaySettings(const GfxDisplaySettings& display) { m_DisplaySettings = display; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool IsRecording() const { return m_IsRecording; }
    bool IsThreadable() const { return m_IsThreadable; }
    int GetThreadOwnershipDepth() const { return m_OwnershipDepth; }
    int GetStereoTarget() const { return m_StereoTarget; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    // Forgets the projection flip without touching the built-in values (a new back buffer).
    void ResetProjectionFlip() { m_InvertProjectionMatrix = false; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    int GetForcedCullMode() const { return m_ForcedCullMode; }
    int GetUserStencilRef() const { return m_UserStencilRef; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetSavedFrameStats() const { return m_SavedStats; }
    ImmediateModeGeometry* GetImmediateModeGeometry() { return m_Imm; }
    GeometryJobTasks& GetGeometryJobTasks() { return m_GeometryJobs; }

    // The dynamic geometry buffer, made with CreateDynamicVBO on first use.
    DynamicVBO& GetDynamicVBO();
    void ReleaseDynamicVBO();
    // Link a new buffer into the device's list (unlinked first from any list it is in).
    void RegisterIndexBuffer(IndexBuffer* buffer);
    void RegisterVertexBuffer(VertexBuffer* buffer);
    // Unlinks the buffer from whichever list holds it.
    static void UnregisterBuffer(GfxBuffer* buffer);
    // The lost-device reset of the buffers, vertex buffers first: Unload only on the buffers
    // whose last update mode was dynamic (1 or 2), Reload on every buffer.
    void UnloadAllBuffers();
    void ReloadAllBuffers();
    // Buffer 0 holds 0xFFFFFFFF, 0 per vertex, buffer 1 0x00FF0000, 0x000000FF (swapped for
    // the other colour byte order), for at least max(vertexCount, 1) vertices; the stride
    // is 8. Null when the device makes no vertex buffers.
    VertexBuffer* GetDefaultVertexBuffer(int index, int vertexCount, uint32_t* outStride = nullptr);
    // Back ends call it first from their destructor: deletes the immediate-mode geometry and
    // the default vertex buffers (through DeleteVertexBuffer).
    void OnDelete();
    // A rectangle with a bottom-left origin, flipped for a target of that height.
    static RectInt FlipRectForTarget(const RectInt& rect, int targetHeight);

protected:
    // Resets the state shared by every device (the constructor runs it).
    void ResetSharedState();

    BuiltinShaderParamValues m_BuiltinParamValues;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_IsRecording = false;
    bool m_IsThreadable = false;
    int32_t m_BackEndWord = -1; // for the back ends and the threaded client
    VertexBuffer* m_DefaultVertexBuffers[2] = {};
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    int m_UserStencilRef = 0;
    bool m_InvertProjectionMatrix = false;
    bool m_UserBackfaceMode = false;
    int m_ForcedCullMode = -1;
    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    GfxDisplaySettings m_DisplaySettings;
    int m_MaxBufferedFrames = -1;
    int32_t m_BackEndValue = 0; // set by the back ends
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    ImmediateModeGeometry* m_Imm = nullptr;
    GeometryJobTasks m_GeometryJobs;
    DynamicVBO* m_DynamicVBO = nullptr;
    GfxBuffer* m_IndexBufferList = nullptr;
    GfxBuffer* m_VertexBufferList = nullptr;

    // The player's own state.
    GfxPresentMode m_PresentMode = kGfxPresentDirect;
    bool m_SRGBWrite = false;
    int m_StereoTarget = 0;
    int m_OwnershipDepth = 0;
};

// ---- The dynamic geometry buffer's factory ----
// Makes a device's dynamic geometry buffer in the device's usage mode (1, 2 or 4) with its
// minimum buffer sizes. The player installs its pooled buffer at start-up; without a factory a
// device makes a plain DynamicGeometryBuffer.
typedef DynamicVBO* (*DynamicVBOFactory)(GfxDevice& device, int mode, uint32_t minVertexBytes,
                                         uint32_t minIndexBytes);
void SetDynamicVBOFactory(DynamicVBOFactory factory);
DynamicVBOFactory GetDynamicVBOFactory();
// Through the installed factory, else a plain DynamicGeometryBuffer.
DynamicVBO* CreateDynamicVBOForDevice(GfxDevice& device, int mode, uint32_t minVertexBytes = 0,
                                      uint32_t minIndexBytes = 0);

// ---- Process-wide accessors ----
GfxDevice& GetGfxDevice();
// A 32-bit vertex colour in the byte order the device reads: unchanged (red, green, blue,
// alpha), or with red and blue exchanged when the caps say the device takes the other order.
ColorRGBA32 ConvertToDeviceVertexColor(const ColorRGBA32& color);
bool IsGfxDevice();
// Stores the device global and answers the previous one (which the caller then owns).
GfxDevice* SetGfxDevice(GfxDevice* device);
// The real device behind the threaded client when one is set, otherwise the device.
GfxDevice& GetRealGfxDevice();
// True when no real device exists, or when the calling thread owns it.
bool IsRealGfxDeviceThread();
// Stores the real device and the calling thread as its owner (the worker, when it starts);
// answers the previous real device (null when none was set).
GfxDevice* SetRealGfxDevice(GfxDevice* device);
// The calling thread becomes the real device's owner.
void SetRealGfxDeviceThreadOwnership();
// Deletes the real device and clears the global.
void DestroyRealGfxDevice();
// 0 device used directly, 1 threaded client with a worker, 2 client without a worker.
enum GfxThreadingMode
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeNonThreaded = 2,
};
void SetGfxThreadingMode(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();
// When a device exists: deletes it, clears the global, releases the capability texts and
// deletes the texture-id map.
void DestroyGfxDevice();
// The renderer's name: "" for numbers without a renderer, "Unknown device type" outside
// 0..20.
const char* GetGfxDeviceRendererName(int renderer);
// Renderers whose devices can sit behind the threaded client: 1, 2, 6, 12, 13, 14, 18, 20.
bool IsThreadableGfxDevice(int renderer);

// ---- Device selection and creation ----
// Creation flags, from selection to creation.
enum GfxDeviceCreationFlags
{
    kGfxCreateThreaded = 1,      // the client runs a worker thread
    kGfxCreateD3D9Reference = 2, // Direct3D 9 reference device
    kGfxCreateDirect = 4,        // the device itself, no client
    kGfxCreateNoRealDevice = 8,  // a client without any real device
    kGfxCreateRealNoWorker = 16, // a client whose real device has no worker
};

// Chooses, creates and installs the device: the forced renderer (batch mode forces the
// null device), without one the OpenGL core device (renderer 17, when its creator is
// registered), the build settings' renderer list, then Direct3D 11 and Direct3D 9. True
// when a device was installed; otherwise the error details say why.
bool InitializeGfxDevice(bool batchMode = false);
// Tries the build settings' "m_GraphicsAPIs" in order; null when none is made.
GfxDevice* CreateGfxDeviceFromBuildSettings(uint32_t flags);
// With kGfxCreateDirect: CreateRealGfxDevice (renderer, flag 2). Otherwise prints
// "GfxDevice: creating device client; threaded=%i", sets the threading mode and builds the
// threaded client over the real device; on failure the mode goes back to 0 and the result
// is null. Implemented with the client (Runtime/GfxDevice/Threaded); until a client is
// built, the selection makes every device directly.
GfxDevice* CreateGfxDeviceClient(GfxDeviceRenderer renderer, uint32_t flags);
// The factory: the back end's device for the renderer, or null (a back end that cannot be
// initialised, a renderer this player cannot make).
GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer, bool reference);

// A back end's creation function: the new device, or null (the back end logged why). The
// Direct3D 9 device takes the reference flag, the OpenGL core/ES device its API level.
typedef GfxDevice* (*GfxDeviceCreator)(bool reference, int openGLLevel);
// Registers (or, with null, removes) the creation function of a renderer type. The back
// ends build on this layer, so the player registers theirs at start-up.
void SetGfxDeviceCreator(int renderer, GfxDeviceCreator creator);
GfxDeviceCreator GetGfxDeviceCreator(int renderer);

// ReloadGfxDeviceResources flags.
enum
{
    kGfxReloadRenderTextures = 1,
    kGfxReloadShaders = 2,
    kGfxReloadTextures = 4
};
// What a device reset rebuilds; the texture, shader and render-texture layers build on the
// device, so the player installs these at start-up.
struct GfxDeviceResourceReloadHooks
{
    void (*reloadTextures)() = nullptr;         // every texture re-uploaded
    void (*recreateShaderPrograms)() = nullptr; // every shader's device programs recreated
    void (*releaseRenderTextures)() = nullptr;  // render-texture surfaces released until next use
};
void SetGfxDeviceResourceReloadHooks(const GfxDeviceResourceReloadHooks& hooks);
// In this order: textures (flag 4), shader programs (2), render-texture surfaces (1).
// Counted in the device's statistics.
void ReloadGfxDeviceResources(int flags);
// Empty when the GPU meets the running renderer's minimum; the message to show otherwise.
std::string GetGPURequirementError();
// The reason GetGPURequirementError gives.
void CheckGPUSupport(std::string& reason);
// The sample count to use for a surface of width x height taking, per pixel,
// max(samples, 1) x (perSampleBytesA + perSampleBytesB) + perPixelBytes bytes: the request
// halved until the surface fits the video-memory budget (memory less 16 MB, at most 256 MB
// and at most half). 0 (no anti-aliasing) without multi-sampling support, when the VR
// device renders to eye textures, and for a result of 1.
int ClampAntiAliasingToVideoMemory(int width, int height, int perSampleBytesA, int perPixelBytes,
                                   int perSampleBytesB, int samples);
