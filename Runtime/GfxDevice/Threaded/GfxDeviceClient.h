#pragma once
// The device client: a complete GfxDevice that owns no graphics API. It holds the real
// device and, for every operation, either calls it directly or writes the call as a command
// into the command stream, which the device worker executes on its own thread. Queries the
// engine makes every frame are answered from the client's caches; the client waits for the
// worker only where a result is needed. Geometry jobs and the dynamic geometry buffer keep
// the base device's bodies: they run on the client over its own buffers, whose writes and
// draws travel as buffer and draw commands.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceStates.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

class GfxDeviceWorker;
class ThreadedStreamBuffer;

class GfxDeviceClient : public GfxDevice
{
public:
    // The live ring's size; payloads above half of it travel in chunks.
    static const std::uint32_t kLiveStreamSize = 8 * 1024 * 1024;
    static const std::uint32_t kPayloadChunkSize = 4096;

    // Flags of GfxDeviceCreationFlags (GfxDevice.h).
    GfxDeviceClient(std::uint32_t flags);
    ~GfxDeviceClient() override;
    // Creates the real device behind the client (and starts the worker thread when
    // threaded); false when the factory fails.
    bool CreateRealDevice(int renderer, std::uint32_t flags);

    // What tests and the benchmark look at.
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    int GetContextOwnershipCount() const { return m_ContextOwnership; }
    bool IsPresentPending() const { return m_PresentPending; }
    bool IsRecordingUnrecordable() const { return m_CurrentContext->unrecordable; }
    // Opens a recording into the growable stream (depth 1); EndRecording closes it.
    bool BeginRecording() override;
    bool EndRecording(GfxDisplayList** outDisplayList,
                      const ShaderLab::ShaderPassContext& passContext) override;
    int GetRecordingDepth() const { return m_RecordingDepth; }
    // The patch entries the open recording has collected so far.
    const GpuProgramParamPatches& GetRecordingPatches() const { return m_CurrentContext->patches; }
    // A display list's replay through the current stream: the play command with the list's
    // address, then its patch values computed from the sheet and the built-in values. The
    // caller has added the reference the worker drops at the list's end.
    void WriteDisplayListCall(GfxDisplayList& list, const ShaderLab::PropertySheet* properties);
    // What IsShaderActive answers from now on, as after the recorded SetShadersMainThread.
    void SetActiveShaderStages(const bool stageActive[kShaderTypeCount]);

    // ---- Serialized, or answered from the client's own state ----
    void InvalidateState() override;
    void SetMaxBufferedFrames(int count) override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void RenderTargetBarrier() override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilRefOnly(int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWriteClient; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }
    void SetLODFade(float fade) override;
    void SetOddNegativeScale(bool negative) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled != 0; }
    RectInt GetScissorRect() const override { return m_ScissorRect; }
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                          int anisoLevel, float mipBias, bool hasMipMap,
                          TextureColorSpace colorSpace) override;
    // The block's records and floats travel as copies: the caller may change the block at once.
    void SetMaterialProperties(const MaterialPropertyRecords& block) override;
    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override;
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              const ShaderLab::PropertySheet* properties) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(GpuProgram* program) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameId, int size) override;
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int sizeInBytes,
                           const void* data, uint32_t flags) override;
    // Counted in indices, as on every device; the staging block and the command hold bytes.
    void* BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count) override;
    void EndWriteIndices(IndexBuffer* buffer, size_t count) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                            int sizeInBytes, const void* data, uint32_t flags) override;
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteVertices(VertexBuffer* buffer, size_t size) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    // Geometry jobs: threaded, the mapped path goes to the worker, which maps the real buffers
    // and schedules the jobs; the dynamic path stays on the client's dynamic geometry buffer.
    void ScheduleGeometryJobs(GeometryJobFunc* function, GeometryJobInstruction* instructions,
                              int count) override;
    void EndGeometryJob(GeometryJobFence fence) override;
    void EndGeometryJobFrame() override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void AddBatchedDrawStats(int primitives, int vertices, int drawCalls) override;
    void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t availableChannels, size_t maxVertices,
                              size_t maxIndices, GfxPrimitiveType topology,
                              VertexDeclaration* declaration) override;
    // Threaded, the part's vertices and indices are copied into the command.
    void DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshData& mesh) override;
    void EndDynamicBatching(TransformType transformType) override;
    void DynamicBatchSprite(const Matrix4x4f* matrix, const DynamicBatchSpriteData& sprite) override;
    void AddDrawCallStats(int primitives, int vertices, int drawCalls) override;
    void IncrementFrameStatCounter() override;
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    void ReleaseSharedJobData(SharedJobData* data) override;
    GPUSkinPoseBuffer* CreateSkinPoseBuffer() override;
    void DeleteSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData, GPUSkinPoseBuffer* poses,
                   VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                   bool lastThisFrame) override;
    void SetRenderTargets(const RenderSurfaceSetup& setup) override;
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                 int depth, TextureDimension dimension,
                                                 RenderTextureFormat format, uint32_t createFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                 TextureDimension dimension, DepthBufferFormat depthFormat,
                                                 uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void IgnoreNextUnresolveOnCurrentRenderTarget() override;
    void IgnoreNextUnresolve(RenderSurfaceHandle surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return RenderSurfaceHandle(m_ActiveDepth); }
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    int GetCurrentTargetWidth() override;
    int GetCurrentTargetHeight() override;
    RenderSurfaceBase* AllocRenderSurface(bool colour) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool IsRenderTargetConfigSupported(int width, int height, RenderTextureFormat format,
                                       DepthBufferFormat depthFormat) override;
    void SetRenderSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t mask) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture,
                               TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize,
                         int width, int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                         TextureUsageMode usageMode, TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                int y, int width, int height, TextureFormat format,
                                TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           TextureFormat format, int mipCount, uint32_t uploadFlags,
                           TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                         int depth, TextureFormat format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format,
                                          int mipCount, TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                 int dataSize, int rowBytes) override;
    GfxPresentMode GetPresentMode() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame(void* target) override;
    void PresentBackBuffer() override { PresentFrame(nullptr); }
    void EndDynamicVBOFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ReleaseResourcesForReset() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireContext() override;
    void ReleaseContext() override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override;
    void ImmediateEnd() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
    void SetActiveContext(void* context) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void SynchronizeFrameStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override;
    void SetIndexBufferName(IndexBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void Flush() override;
    RenderTextureFormat GetDefaultRTFormat() const override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void IssuePluginEvent(int eventId) override;
    void IssuePluginEventCallback(GfxPluginRenderEventFunc callback, int eventId) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_HasRandomWriteTarget; }
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelLists& kernel,
                                        std::vector<ComputeProgramParameter>* valueParams,
                                        std::vector<ComputeConstantBufferInfo>* constantBuffers,
                                        bool preserveExisting) override;
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                      ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(unsigned textureCount, const TextureID* textures,
                                const TextureDimension* textureDimensions, const int* textureUnits,
                                unsigned samplerCount, const unsigned* samplers, unsigned inputBufferCount,
                                const ComputeBufferID* inputBuffers, const int* inputBindPoints,
                                const int* inputCounterBindPoints, unsigned outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures,
                                const TextureDimension* outputDimensions, const uint32_t* outputBindPoints,
                                const uint32_t* outputFlags) override;
    void ReleaseComputeResource(ComputeBufferHandle* resource) override;
    void DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY,
                                unsigned threadGroupsZ) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID buffer,
                                  uint32_t argumentsOffset) override;
    void SetStereoTarget(int eye) override;
    void InvokeVRDeviceEvent(int eventId) override;
    void InvokeVRDeviceUpdate(int eventId) override;
    void* InvokeVRDeviceQuery(int eventId) override;
    int GetBufferedFrameCount() override;
    int GetCurrentBufferedFrame() override { return m_CurrentBufferedFrame; }
    bool SetRenderTargetDisplay(int display) override;

private:
    class CommandScope;
    friend class CommandScope;
    struct RecordingContext
    {
        ThreadedStreamBuffer* stream = nullptr;
        bool unrecordable = false;
        bool shadersSet = false;
        bool stageActive[kShaderTypeCount] = {};
        int stencilRefOnly = 0;
        // Where the recording's property values live in its stream.
        GpuProgramParamPatches patches;
        // Lists whose replays were recorded; each holds a reference for the new list.
        std::vector<GfxDisplayList*> calledLists;
    };
    template <typename T> struct DescriptionLess
    {
        bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
    };

    // Whether the command travels through the stream now (else the real device is called).
    bool Serializes(std::uint32_t command) const
    {
        const std::uint32_t flags = GetGfxCommandFlags(command);
        if (flags & kGfxCmdThreadedOnly)
            return m_Threaded;
        // A caller that waits for its result gets it now, also while a recording is open: a
        // recorded wait would hand the caller nothing and its replay would write into the
        // caller's long-gone result (threaded, such commands go to the live stream).
        if ((flags & kGfxCmdWait) && m_RecordingDepth > 0)
            return m_Threaded;
        return m_Serialize;
    }
    // Writes the id; a command refused in recordings marks an open recording.
    void BeginCommand(std::uint32_t command);
    // Publishes and waits as the command's rules say.
    void EndCommand(std::uint32_t command);
    void SubmitCommands();
    void WaitForWorker();
    // Inline, chunked or by reference, as the size and the stream decide.
    void WriteBufferData(const void* data, std::uint32_t size, bool byReference);
    template <typename T> void Write(const T& value);
    void WriteAddress(const void* address);

    // The mirror for a description; added tells whether it is new.
    template <typename State, typename Description>
    static State* FindOrAddState(std::map<Description, State*, DescriptionLess<Description>>& map,
                                 const Description& description, bool& added);
    void MarkBuffersLost(bool all);
    // The index and vertex buffers' one path each for Update, BeginWrite, EndWrite and Delete:
    // Client is the client-side buffer type, the member pointer the real device's call for Buffer.
    template <typename Client, typename Buffer>
    void UpdateClientBuffer(Buffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int sizeInBytes,
                            const void* data, uint32_t flags, std::uint32_t command,
                            void (GfxDevice::*updateOnDevice)(Buffer*, GfxBufferMode, GfxBufferMode, int,
                                                              const void*, uint32_t));
    template <typename Client, typename Buffer>
    void* BeginWriteClientBuffer(Buffer* buffer, size_t offset, size_t size, size_t elementBytes,
                                 void* (GfxDevice::*beginOnDevice)(Buffer*, size_t, size_t));
    template <typename Client, typename Buffer>
    void EndWriteClientBuffer(Buffer* buffer, size_t size, size_t elementBytes, std::uint32_t command,
                              void (GfxDevice::*endOnDevice)(Buffer*, size_t));
    template <typename Client, typename Buffer>
    void DeleteClientBuffer(Buffer* buffer, std::uint32_t command,
                            void (GfxDevice::*deleteOnDevice)(Buffer*));
    RenderSurfaceHandle NewClientSurface(bool color);

    GfxDeviceWorker* m_Worker = nullptr;
    GfxDevice* m_RealDevice = nullptr;
    bool m_Threaded = false;
    bool m_Serialize = false;
    int m_RecordingDepth = 0;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    RecordingContext m_Contexts[2];
    RecordingContext* m_CurrentContext = nullptr;
    std::map<GfxBlendState, ClientDeviceBlendState*, DescriptionLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, ClientDeviceDepthState*, DescriptionLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, ClientDeviceStencilState*, DescriptionLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, ClientDeviceRasterState*, DescriptionLess<GfxRasterState>> m_RasterStates;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    Matrix4x4f m_DeviceProjection;
    mutable Matrix4x4f m_WorldView;
    mutable std::uint32_t m_DirtyMask = 7;
    RectT<int> m_Viewport;
    RectT<int> m_ScissorRect;
    int m_ScissorEnabled = 0;
    RenderSurfaceBase* m_ActiveColor[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 0;
    ClientDeviceRenderSurface* m_ClientBackBufferColor = nullptr;
    ClientDeviceRenderSurface* m_ClientBackBufferDepth = nullptr;
    bool m_Wireframe = false;
    bool m_SRGBWriteClient = false;
    int m_ContextOwnership = 0;
    std::int32_t m_CPUFence = 0;
    std::uint32_t m_PresentCount = 0;
    bool m_PresentPending = false;
    int m_CurrentBufferedFrame = 0;
    bool m_HasRandomWriteTarget = false;
    double m_WriterWaitAtBegin = 0.0;
    std::map<std::vector<std::uint8_t>, ClientVertexDeclaration*> m_VertexDeclarations;
};
