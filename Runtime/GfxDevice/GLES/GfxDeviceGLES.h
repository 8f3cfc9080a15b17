#pragma once
// The OpenGL core/ES device: one device for OpenGL ES 2.0, ES 3.x and the desktop core
// profile 3.2 to 4.5 (renderer types 8, 11 and 17). It draws through its own call layer
// (GLESApi) on the process's master context or a window's context, keeps a shadow of the
// device state in GLESDeviceState, and the native texture of each engine texture id in a
// GLESTextureRecord held by TextureIdMap.
//
// Render states, index and vertex buffers, the clear, the frame bracket, presentation and
// screenshots work on the default framebuffer; render targets, programs, texture uploads,
// draws, compute and GPU skinning have files of their own.
// Every operation runs on the thread that owns the device's context.

#include "Runtime/GfxDevice/ComputeKernelLists.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESDrawState.h"
#include "Runtime/GfxDevice/GLES/GLESFramebuffer.h"
#include "Runtime/GfxDevice/GLES/GLESFramebufferManager.h"
#include "Runtime/GfxDevice/GLES/GLESRenderStates.h"
#include "Runtime/GfxDevice/GLES/GLESSkinning.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/GfxDevice/TransformState.h"

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

// The native texture of one engine texture id.
struct GLESTextureRecord
{
    uint32_t texture = 0;          // the GL texture name, 0 until created
    uint64_t randomWriteStamp = 0; // the stamp of the last random write into it
    int dimension = 2;             // TextureDimension
    int renderTextureFormat = -1;  // set for render-texture storage, -1 otherwise
};

class DataBufferGLES;
class GlslGpuProgramGLES;
struct GlslLinkedProgramGLES;
struct ComputeProgramParameter;

// Memory-barrier kinds (the order of the barrier translation table) and the sets of barrier
// bits a flush considers: before draws, before dispatches, before indirect draws.
enum GLESBarrierKind
{
    kGLESBarrierVertexAttribArray = 0,
    kGLESBarrierElementArray,
    kGLESBarrierUniform,
    kGLESBarrierTextureFetch,
    kGLESBarrierShaderImageAccess,
    kGLESBarrierCommand,
    kGLESBarrierPixelBuffer,
    kGLESBarrierTextureUpdate,
    kGLESBarrierBufferUpdate,
    kGLESBarrierFramebuffer,
    kGLESBarrierTransformFeedback,
    kGLESBarrierAtomicCounter,
    kGLESBarrierShaderStorage,
    kGLESBarrierKindCount
};
constexpr uint32_t kGLESDrawBarrierSet = 0x3C2F;
constexpr uint32_t kGLESDispatchBarrierSet = 0x382C;
constexpr uint32_t kGLESIndirectDrawBarrierSet = 0x3C6F;

// One compute buffer: a shader-storage data buffer, the atomic counter it uses (slot -1
// none), its shape and the stamp of its last shader write.
struct GLESComputeBuffer
{
    DataBufferGLES* data = nullptr;
    int counterSlot = -1;
    int counterOffset = 0;
    size_t count = 0;
    size_t stride = 0;
    uint32_t flags = 0; // 0x100: holds indirect arguments
    uint64_t writeStamp = 0;
};
constexpr uint32_t kGLESComputeBufferIndirectArguments = 0x100;

// A compute program: the GL program name, -1 when linking failed.
struct GLESComputeProgram
{
    int program = -1;
};

enum
{
    kGLESDeviceTextureUnits = 32,
    kGLESBuiltinSamplerCount = 4,
    kGLESSamplerNone = 4,
    kGLESRandomWriteSlots = 8,
    kGLESAtomicCounterBufferSlots = 8,
};

// The device's shadow of what it has set on the current context, reset with the GL state.
struct GLESDeviceState
{
    struct TextureUnit
    {
        int texture = -1;
        int samplerKind = kGLESSamplerNone; // 0 to 3 a built-in sampler object, 4 none
        int dimension = 0;
    };
    // Dirty bits that force the vertex input to be set up again before the next draw.
    enum VertexInputDirtyBits : uint32_t
    {
        kVertexInputWorldDirty = 1,
        kVertexInputViewDirty = 2,
        kVertexInputProjectionDirty = 4,
        kVertexInputAllDirty = 7,
    };

    GLESApi* api = nullptr;
    TransformState transform;
    // The state objects, their caches and the current ones.
    GLESRenderStates renderStates;
    TextureUnit units[kGLESDeviceTextureUnits];
    int unitsInUse = 0;
    int activeUnit = -1;
    uint32_t builtinSamplers[kGLESBuiltinSamplerCount] = {};
    RectInt viewport;
    RectInt scissorRect;
    int stencilRef = -1;
    bool oddNegativeScale = false;
    bool scissorEnabled = false;
    bool srgbWrite = false;
    int srgbWriteApplied = -1;
    int highestRandomWriteSlot = -1;
    TextureID randomWriteTextures[kGLESRandomWriteSlots] = {};
    ComputeBufferID randomWriteBuffers[kGLESRandomWriteSlots] = {};
    // Memory barriers: GL barrier bits waiting for the next flush, the stamp counter (it
    // advances with every barrier issued), per kind the stamp its last barrier was issued
    // at, and the bits the next flush considers.
    uint32_t pendingBarrierBits = 0;
    uint64_t barrierStamp = 1;
    uint64_t barrierIssuedStamps[kGLESBarrierKindCount] = {};
    uint32_t barrierFlushSet = kGLESDrawBarrierSet;
    uint32_t vertexInputDirty = 0;
    // The GL program the built-in matrices were last sent to (0 none): a draw with another
    // program current sends it every matrix it has.
    int matricesProgram = 0;

    // The per-context part of a reset: units, stencil reference, sRGB and scale flags,
    // random-write slots and barrier bookkeeping.
    void Reset();
};

class GfxDeviceGLES : public GfxDevice, public GLContextDeviceHooks
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // Creates the master context at the level asked for (falling back downwards) with the
    // device's display record, loads the call layer and the capabilities on it and resets
    // every state; false when no master context can be made.
    virtual bool Init(int level);

    void InvalidateState() override;
    // Takes the device for the calling thread without a state reset (the release resets).
    void AcquireThreadOwnership() override;
    int GetDeviceLevel() const override;
    // Colour, depth and stencil of the current target with full write masks.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool) override {}
    void RenderTargetBarrier() override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetOddNegativeScale(bool negative) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() override { return false; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;

    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_State.viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_State.scissorEnabled; }
    RectInt GetScissorRect() const override { return m_State.scissorRect; }

    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                              const ShaderLab::PropertySheet*) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    // Core/ES texts make a GlslGpuProgramGLES (GfxDeviceGLESPrograms.cpp).
    GpuProgram* CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output) override;
    // The linked GLSL programs by the hash of their text: programs made from a text linked
    // before share its GL program (GLSLProgramGLES.cpp keeps the table).
    std::unordered_multimap<size_t, GlslLinkedProgramGLES*>& GetLinkedPrograms() { return m_LinkedPrograms; }
    // Forgets the program as the last pass's before deleting it.
    void DestroyGpuProgram(GpuProgram* program) override;
    // The vertex slot's combined program (it holds every stage of the pass) binds itself and
    // uploads its prepared values; another kind there binds nothing.
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              uint8_t* const paramsBuffer[kShaderTypeCount]) override;
    // Values over those of the bound pass (a renderer's property block comes here through
    // SetMaterialProperties): a texture entry binds its texture to the unit of the program's
    // sampler of that name and dimension; a vector or 4 x 4 matrix entry that the program has
    // as a plain uniform is uploaded over the pass's value (uniform-block members and arrays
    // keep the pass's). The next pass binds its own textures and values again.
    void ApplyShaderPropertyList(const ShaderPropertyList& list) override;

    // Buffers over the pool's GL buffers; index offsets and counts are in 16-bit indices.
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int sizeInBytes,
                           const void* data, uint32_t flags) override;
    void* BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count) override;
    void EndWriteIndices(IndexBuffer* buffer, size_t count) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                            int sizeInBytes, const void* data, uint32_t flags) override;
    void* BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size) override;
    void EndWriteVertices(VertexBuffer* buffer, size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;

    void SetRenderSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    // Render targets and surfaces through the current context's framebuffer manager
    // (GfxDeviceGLESTargets.cpp).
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
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    RenderSurfaceBase* AllocRenderSurface(bool colour) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                       int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    // Clears the planes of `flags` on what is bound, with full write masks.
    void ClearPlanes(uint32_t flags, const float rgba[4], float depth, int stencil);
    // Texture uploads (GfxDeviceGLESTextures.cpp).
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
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture,
                               TextureDimension dimension) override;
    // Erases the id and frees its record; the GL texture is not deleted.
    void UnregisterNativeTexture(TextureID texture) override;
    // Deletes the GL texture of the id and its record.
    void DeleteTexture(TextureID texture) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    // The id's record, created and registered empty when the id has none.
    GLESTextureRecord* GetTextureRecord(TextureID texture);

    void BeginFrame() override;
    void EndFrame() override;
    // Swaps the current context's window.
    void PresentBackBuffer() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    // Hands what was drawn so far to the driver (glFlush), which may start on it at once.
    void Flush() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;

    // The registry of the context that became current; resets the GL and the shadow state.
    void SetActiveContext(void* context) override;
    void ResetBoundProgramsAndBuffers() override {}

    void SetTextureName(TextureID texture, const char* name) override;
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override;
    void SetIndexBufferName(IndexBuffer* buffer, const char* name) override;
    RenderTextureFormat GetDefaultRTFormat() const override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    void SetStereoTarget(int eye) override;

    // Draws (GfxDeviceGLESDraw.cpp).
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                          int anisoLevel, float mipBias, bool hasMipMap,
                          TextureColorSpace colorSpace) override;
    void RegisterConstantBuffer(int nameId, int size) override;
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    // The pending framebuffer, the built-in matrices of what changed and the dirty constant
    // buffers, before every draw.
    void BeforeDrawCall() override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;

    // Compute programs, compute buffers, random-write targets and memory barriers
    // (GfxDeviceGLESCompute.cpp). Without compute support creation gives null or nothing,
    // and random-write targets are recorded but never bound.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelLists& kernel,
                                        std::vector<ComputeProgramParameter>* valueParams,
                                        std::vector<ComputeConstantBufferInfo>* constantBuffers,
                                        bool preserveExisting) override;
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                      ConstantBufferHandle* outBuffers) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override;
    void SetComputeUniform(ComputeProgramHandle program, const ComputeProgramParameter& parameter,
                           size_t count, const void* data) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_State.highestRandomWriteSlot != -1; }
    void UpdateComputeResources(unsigned textureCount, const TextureID* textures,
                                const TextureDimension* textureDimensions, const int* textureUnits,
                                unsigned samplerCount, const unsigned* samplers, unsigned inputBufferCount,
                                const ComputeBufferID* inputBuffers, const int* inputBindPoints,
                                const int* inputCounterBindPoints, unsigned outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures,
                                const TextureDimension* outputDimensions, const uint32_t* outputBindPoints,
                                const uint32_t* outputFlags) override;
    void DispatchComputeProgram(ComputeProgramHandle program, unsigned threadGroupsX, unsigned threadGroupsY,
                                unsigned threadGroupsZ) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID buffer,
                                  uint32_t argumentsOffset) override;
    // GPU skinning through transform feedback (GfxDeviceGLESSkinning.cpp); without transform
    // feedback no pose buffer is made.
    GPUSkinPoseBuffer* CreateSkinPoseBuffer() override;
    void DeleteSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData, GPUSkinPoseBuffer* poses,
                   VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                   bool lastThisFrame) override;
    // The generated program of the combination, generated and cached on first use; null when
    // it fails to compile or link.
    const GLESSkinningProgram* GetSkinningProgram(uint32_t channels, int bonesPerVertex, int boneCount,
                                                  int storageKind);
    // Deletes the shared fragment shader and every cached program (only forgets them when
    // the GL objects are gone already); drops queued jobs.
    void ReleaseSkinningPrograms(bool deleteGLObjects = true);
    // Runs every queued skinning job, grouped by program.
    void RunSkinningJobs();

    // The record of a compute buffer id; null for an id the device does not know.
    GLESComputeBuffer* FindComputeBuffer(ComputeBufferID buffer) const;
    // A barrier of the kind for a resource written at `stamp`: issued at once when the kind's
    // last barrier is older, otherwise nothing.
    void RequireBarrier(int kind, uint64_t stamp);
    // The same, left pending for the next flush.
    void DeferBarrier(int kind, uint64_t stamp);
    // Issues the pending barriers within the flush set in one glMemoryBarrier; the flush set
    // returns to the draw set.
    void FlushBarriers();
    // Binds the texture of the dimension on the unit, with the built-in sampler object of the
    // kind (0 point clamp, 1 bilinear clamp, 2 point repeat, 3 bilinear repeat; 4 none) where
    // compute shaders exist; what the unit already holds is not bound again.
    void SetTextureUnit(int unit, uint32_t texture, int dimension, int samplerKind);
    // Makes the GL program current for draws; the next draw sends every built-in matrix.
    void UseProgramForDraw(uint32_t program, bool hasTessellation, int patchVertices);
    // What the program bound for the next draws reads per draw (its built-in matrices and
    // geometry input); the next draw sends every built-in matrix.
    void SetDrawProgramInfo(const GLESDrawProgramInfo& info);
    // One per-object matrix of the current program (slot of BuiltinInstanceMatrixBindings):
    // a plain uniform, or 64 bytes in its constant buffer.
    void SetBuiltinMatrix(int slot, const Matrix4x4f& matrix);
    GLESConstantBufferSet& GetConstantBuffers() { return m_ConstantBuffers; }

    // The device's own operations.
    // Never set by this back end: null.
    void* GetActiveFramebufferRecord() const { return nullptr; }
    // At core levels: GL_LINE_SMOOTH on or off.
    void SetLineSmoothing(bool enable);
    // After the GL objects were lost: forgets every pooled buffer and context record without
    // GL calls, makes the dynamic geometry buffer again, reloads every texture, shader and
    // render texture and resets the state.
    void RecreateDeviceObjects();

    GLESApi& GetApi() { return m_Api; }
    const GLESDeviceState& GetState() const { return m_State; }
    const GLESFramebufferRegistry* GetContextRegistry() const { return m_Contexts; }
    // The framebuffer manager of the current context; null before Init.
    GLESFramebufferManager* GetFramebufferManager() const
    {
        return m_Contexts != nullptr ? m_Contexts->GetActiveManager() : nullptr;
    }

private:
    class DeclarationCache : public VertexDeclarationCache
    {
    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
    };

    // The shadow state reset and, unless `withGLReset` is false (the registry has just
    // reset GL), the GL state reset through the call layer.
    void ResetDeviceState(bool withGLReset);
    void ApplyFrontFace();
    void ApplyRasterState();
    // The registry's manager of the context made current (GfxDeviceGLESTargets.cpp): managers
    // of contexts destroyed since are dropped first, a new one gets the back-buffer surfaces.
    void ActivateContextManager(void* context);
    // Compute-buffer and random-write bindings (GfxDeviceGLESCompute.cpp).
    void BindComputeBuffer(ComputeBufferID buffer, int binding, int counterSlot, int counterOffset,
                           bool resetCounter, bool markUsed, bool written);
    void BindRandomWriteTexture(TextureID texture, int unit);
    // Before a draw: the random-write targets of fragment programs.
    void BindRandomWriteTargets();
    // Frees the compute buffers and the atomic-counter buffers (device destruction).
    void DestroyComputeObjects();

    GLESFramebufferRegistry* m_Contexts = nullptr;
    GLESApi m_Api;
    // The program and parameters the last pass bound (SetShadersThreadable, from its vertex
    // slot), for the renderers' own values.
    GlslGpuProgramGLES* m_PassProgram = nullptr;
    const GpuProgramParameters* m_PassParams = nullptr;
    // The linked GLSL programs by the hash of their text (GLSLProgramGLES.cpp).
    std::unordered_multimap<size_t, GlslLinkedProgramGLES*> m_LinkedPrograms;
    GLESDeviceState m_State;
    GLESStateFeatures m_StateFeatures;
    DeclarationCache m_VertexDeclarations;
    GLESConstantBufferSet m_ConstantBuffers;
    GLESDrawProgramInfo m_DrawProgram;
    // The records this device made, freed with it.
    std::set<GLESTextureRecord*> m_TextureRecords;
    float m_DepthBiasOffsets[2] = {};
    DataBufferGLES* m_AtomicCounterBuffers[kGLESAtomicCounterBufferSlots] = {};
    std::map<ComputeBufferID, GLESComputeBuffer*> m_ComputeBuffers;
    int m_Level = 0;
    int m_BackBufferFormat = 0;
    bool m_NeedsBlendBarrier = false;
    bool m_InvalidateAtFrameEnd = false;
};

// The device factory's entry for renderer types 8, 11 and 17: a device initialised at the
// level with the display record it keeps, or null (the device destroyed again) when Init
// fails.
GfxDevice* CreateGfxDeviceGLES(int level, GfxDisplaySettings display = GfxDisplaySettings());
