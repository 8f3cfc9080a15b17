#pragma once
// The single gate between the core/ES device and the driver: the entry table, the
// translation tables and a shadow copy of the GL binding and enable state, with wrappers that
// skip a call when the shadow says the state is already as requested. Caching stays off from
// construction until the first state reset has finished, so until then every request reaches
// GL. A wrapper whose entry the driver lacks issues nothing. One per device, used only on the
// thread that owns its GL context; a context switch needs a reset.

#include "Runtime/GfxDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GfxDevice/GLES/GLESTranslate.h"

#include <cstdint>

// Calls entry `name` (of function type `type`) of the call layer `api` when the driver has it;
// an entry the driver lacks is never called.
#define GLES_API_CALL(api, name, type, ...)                                                                  \
    do                                                                                                       \
    {                                                                                                        \
        if (auto function = (api).Entries().As<type>(kGLEntry_##name))                                       \
            function(__VA_ARGS__);                                                                           \
    } while (false)

// What the driver offers that the wrappers and the reset choose by; filled by the capability
// detection of the device.
struct GLESApiFeatures
{
    // 0 none, 1 the named buffer functions over bound buffers, 2 full direct state access.
    int directStateAccess = 0;
    bool isMali = false;
    bool copyBuffers = false;
    bool queryBuffers = false;
    bool indirectParameters = false;
    bool compute = false;
    bool indirectDraw = false;
    bool uniformBuffers = false;
    int uniformBufferBindings = 0;
    bool transformFeedback = false;
    int transformFeedbackBindings = 0;
    int shaderStorageBindings = 0;
    int atomicCounterBindings = 0;
    bool samplerObjects = false;
    bool programBinary = false;
    bool vertexArrayObjects = false;
    int vertexAttributes = 0;
    int textureUnits = 0;
    bool srgbWriteControl = false;
    bool multisampling = false;
    bool desktopContextForES = false;
    bool separateReadDrawFramebuffers = false;
    bool clearDepthf = false;
    bool debugLabel = false;
    bool textures3D = false;
    bool immutableStorage = false;
    bool textureMaxLevel = false;
    // Anisotropic filtering and its device maximum.
    bool anisotropy = false;
    int maxAnisotropy = 1;
};

// The sampling of a texture: filter 0 point, 1 bilinear, 2 trilinear; wrap 0 repeat,
// 1 clamp; anisotropy 0 off; mip bias for the core profile's level-of-detail bias.
struct GLESSamplerState
{
    int filter = 0;
    int wrap = 0;
    int anisotropy = 0;
    float mipBias = 0.0f;
    bool hasMipmaps = false;
};

enum
{
    kGLESBufferKindCount = 10,
    kGLESMaxUniformBufferBindings = 64,
    kGLESMaxTransformFeedbackBindings = 4,
    kGLESMaxShaderStorageBindings = 24,
    kGLESMaxAtomicCounterBindings = 8,
    kGLESMaxTextureUnits = 32,
    kGLESMaxVertexAttributes = 11,
};

// Buffer-target kinds (the order of the translation table).
enum GLESBufferKind
{
    kGLESBufferElementArray = 0,
    kGLESBufferArray,
    kGLESBufferCopyWrite,
    kGLESBufferCopyRead,
    kGLESBufferPixelPack,
    kGLESBufferPixelUnpack,
    kGLESBufferDispatchIndirect,
    kGLESBufferDrawIndirect,
    kGLESBufferParameter,
    kGLESBufferQuery,
};

// Capability indices of the translation table the enable cache uses.
enum GLESCapability
{
    kGLESCapBlend = 0,
    kGLESCapCullFace = 2,
    kGLESCapDepthTest = 6,
    kGLESCapDither = 7,
    kGLESCapFramebufferSRGB = 8,
    kGLESCapMultisample = 10,
    kGLESCapPolygonOffsetFill = 11,
    kGLESCapPolygonOffsetLine = 12,
    kGLESCapScissorTest = 23,
    kGLESCapStencilTest = 24,
    kGLESCapCubeMapSeamless = 25,
};

class GLESApi
{
public:
    GLESApi();

    GLEntryPoints& Entries() { return m_Entries; }
    const GLEntryPoints& Entries() const { return m_Entries; }
    GLESTranslate& Translate() { return m_Translate; }
    GLESApiFeatures& Features() { return m_Features; }
    int ApiLevel() const { return m_Level; }
    void SetApiLevel(int level) { m_Level = level; }
    bool IsCaching() const { return m_Caching; }

    // Every shadow to a known value, every step reaching GL; caching on at the end.
    // `defaultVertexArray` is the context's own vertex array object.
    void ResetState(uint32_t defaultVertexArray = 0);
    // The context that was current at the last reset.
    void* ResetContext() const { return m_ResetContext; }

    // Programs and shaders.
    uint32_t CreateShader(int stage, const char* source);
    void DeleteShader(int& shader);
    uint32_t CreateProgram(uint32_t vertex, uint32_t tessControl, uint32_t tessEval, uint32_t geometry,
                           uint32_t fragment);
    uint32_t CreateComputeProgram(uint32_t shader);
    void LinkProgram(uint32_t program);
    void UseProgram(uint32_t program, bool hasTessellation = false);
    void DeleteProgram(int& program);
    int CurrentProgram() const { return m_Program; }
    bool ProgramHasTessellation() const { return m_ProgramHasTessellation; }

    // Textures and samplers.
    void ActiveTexture(int unit);
    void BindTexture(uint32_t texture, int dimension);
    void BindTextureOnUnit(int unit, uint32_t texture, int dimension);
    uint32_t CreateTexture(int dimension);
    void DeleteTexture(int& texture);
    void SetTextureSwizzle(int dimension, int kind);
    // Wrap, filters, anisotropy and (core levels) mip bias on the bound texture of the
    // dimension.
    void ApplySamplerToTexture(int dimension, const GLESSamplerState& sampler);
    // A sampler object with the wrap, the plain (non-mipmapped) minification filter, the
    // magnification filter and the clamped anisotropy; 0 without sampler objects.
    uint32_t CreateSampler(int filter, int wrap, int anisotropy);
    void BindSampler(int unit, uint32_t sampler);
    void DeleteSampler(int& sampler);
    void GenerateMipmaps(uint32_t texture, int dimension);
    // One level of the bound texture (`target` the 2D target, a cube face or the 3D target of
    // `dimension`): into its immutable storage with the sub-image functions when the driver
    // has immutable storage and the format uses it, else with the image functions; the
    // internal format is the sRGB or linear one of the format table.
    void UploadTextureImage(uint32_t target, int dimension, int level, int format, bool srgb, int width,
                            int height, int depth, const void* data);
    // A region of a level of `texture`: bound on the active unit for the call, the previous
    // binding restored afterwards.
    void UploadTextureSubImage(uint32_t texture, uint32_t target, int dimension, int level, int format, int x,
                               int y, int width, int height, const void* data);
    // A texture of the dimension (2 or 3) with all its levels allocated and point sampling,
    // clamped; the previous binding of the active unit is restored. 0 when none was made.
    uint32_t CreateTextureWithStorage(int dimension, int levels, int format, bool srgb, int width, int height,
                                      int depth, bool generateMips);
    int BoundTexture(int unit) const { return m_Textures[unit]; }
    int ActiveTextureUnit() const { return m_ActiveUnit; }

    // Buffers; `kind` is a buffer-target kind.
    uint32_t CreateBuffer(int kind, size_t size, const void* data, uint32_t usage);
    void BindBuffer(uint32_t buffer, int kind);
    void BufferData(uint32_t buffer, int kind, size_t size, const void* data, uint32_t usage);
    void BufferSubData(uint32_t buffer, int kind, size_t offset, size_t size, const void* data);
    void* MapBufferRange(uint32_t buffer, int kind, size_t offset, size_t size, uint32_t access);
    bool UnmapBuffer(uint32_t buffer, int kind);
    void FlushMappedBufferRange(uint32_t buffer, int kind, size_t offset, size_t size);
    void CopyBufferSubData(uint32_t source, uint32_t destination, size_t readOffset, size_t writeOffset,
                           size_t size);
    void BindElementArrayBuffer(uint32_t buffer);
    void BindDrawIndirectBuffer(uint32_t buffer);
    void BindUniformBuffer(int index, uint32_t buffer);
    void BindTransformFeedbackBuffer(int index, uint32_t buffer);
    void BindShaderStorageBuffer(int index, uint32_t buffer);
    void BindAtomicCounterBuffer(int index, uint32_t buffer);
    void DeleteBuffer(int& buffer);
    int BoundBuffer(int kind) const { return m_Buffers[kind]; }
    // Set by BindElementArrayBuffer for the device's vertex-input state; the device clears it.
    bool vertexInputDirty = false;

    // Vertex arrays and attributes.
    uint32_t GenVertexArray();
    void DeleteVertexArray(uint32_t& vertexArray);
    void BindVertexArray(uint32_t vertexArray);
    void DisableVertexAttrib(int index);
    // Enables the attribute and points it at `buffer`: kind 0 float, 1 normalised, 2 integer;
    // the component type is the vertex-format table's for `channelFormat`. With caching on,
    // an attribute that already reads the same buffer, offset, stride and format is left.
    void SetVertexAttrib(int index, uint32_t buffer, int kind, int components, int channelFormat, int stride,
                         size_t offset);
    uint32_t EnabledAttributes() const { return m_EnabledAttributes; }
    void SetPatchVertices(int count);
    // Off: every request reaches GL (for measuring what the shadow saves); the next reset
    // turns it on again.
    void SetCaching(bool enable) { m_Caching = enable; }

    // Draw calls of a topology (GfxPrimitiveType): GL_PATCHES while the current program has
    // tessellation. Instanced forms when more than one instance is asked for and the driver
    // draws instanced; indices are 16-bit; a base vertex other than 0 only where the driver
    // has base-vertex draws. An unknown topology draws nothing.
    void DrawArrays(int topology, int first, int count, int instances);
    void DrawElements(int topology, size_t byteOffset, int count, int baseVertex, int instances);

    // Fixed-function state.
    void EnableCapability(int capability);
    void DisableCapability(int capability);
    bool IsCapabilityEnabled(int capability) const { return (m_Capabilities >> capability) & 1; }
    void SetCullMode(int mode);
    void SetDrawBuffers(int count, const uint32_t* buffers);
    void ClearBuffers(uint32_t mask, const float color[4], float depth, int stencil);
    void SetObjectLabel(int kind, uint32_t object, int length, const char* name);
    // The label into `name` (at most `size` bytes); its length, 0 without the extension.
    int GetObjectLabel(int kind, uint32_t object, int size, char* name);
    // The shadow of the draw (0) or read (1) framebuffer binding, kept by the framebuffer
    // primitives (GLESFramebuffer.h) and set to what GL has by the state reset.
    int& FramebufferBinding(int which) { return which == 0 ? m_DrawFramebuffer : m_ReadFramebuffer; }

private:
    // The target a buffer is bound to for filling, mapping and flushing: its own kind on
    // Mali, the upload kind (copy write with copy buffers, else array) elsewhere.
    int UploadKind(int kind) const;
    void BindBufferTarget(uint32_t buffer, int kind);
    void BindBufferBase(uint32_t target, int* shadow, int index, uint32_t buffer);

    GLEntryPoints m_Entries;
    GLESTranslate m_Translate;
    GLESApiFeatures m_Features;
    int m_Level = 0;

    int m_Program = 0;
    bool m_ProgramHasTessellation = false;
    int m_DrawFramebuffer = 0;
    int m_ReadFramebuffer = 0;
    int m_Buffers[kGLESBufferKindCount] = {};
    int m_UniformBuffers[kGLESMaxUniformBufferBindings] = {};
    int m_TransformFeedbackBuffers[kGLESMaxTransformFeedbackBindings] = {};
    int m_ShaderStorageBuffers[kGLESMaxShaderStorageBindings] = {};
    int m_AtomicCounterBuffers[kGLESMaxAtomicCounterBindings] = {};
    int64_t m_VertexArray = 0;
    uint32_t m_DefaultVertexArray = 0;
    uint32_t m_EnabledAttributes = 0;
    struct VertexAttribEntry
    {
        size_t offset = 0;
        int stride = -1;
        uint32_t buffer = 0;
        uint32_t format = 0xFFFFFFFFu; // kind, components and channel format
    };
    VertexAttribEntry m_VertexAttribs[kGLESMaxVertexAttributes];
    int m_PatchVertices = 0;
    bool m_Wireframe = false;
    int m_ActiveUnit = 0;
    int m_Textures[kGLESMaxTextureUnits] = {};
    int m_TextureDimensions[kGLESMaxTextureUnits];
    int m_Samplers[kGLESMaxTextureUnits] = {};
    uint64_t m_Capabilities = 0;
    int m_CullMode = 0;
    void* m_ResetContext = nullptr;
    bool m_Caching = false;
};
