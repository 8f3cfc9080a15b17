#pragma once
// Command buffers: scripts record rendering commands into one contiguous byte stream and
// attach the buffer to a camera or a light at a numbered render event (or execute it at
// once). The stream holds 32-bit command codes, each followed by its payload at the next
// multiple of 4; objects are stored by instance ID and resolved when the command runs, so an
// object destroyed after recording is simply missing. Buffers are shared by reference count.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class BaseRenderer;
class CameraView;
class MaterialPropertyBlock;
class Mesh;
class RenderTexture;
class Texture;
namespace Zelva
{
class Material;
}
namespace ShaderLab
{
class ShaderPassContext;
}

// Where a camera runs the buffers of each event.
enum RenderCameraEventType
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
    kCameraEventCount = 23
};

// Where a light runs the buffers of each event.
enum RenderLightEventType
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventCount = 4
};

// The camera's intermediate targets a command names by type.
enum BuiltinRenderTextureType
{
    kBuiltinRTNone = 0,
    kBuiltinRTCurrentActive = 1,
    kBuiltinRTCameraTarget = 2,
    kBuiltinRTDepth = 3,
    kBuiltinRTDepthNormals = 4,
    kBuiltinRTResolvedDepth = 5,
    kBuiltinRTPrepassNormalsSpec = 6,
    kBuiltinRTPrepassLight = 7,
    kBuiltinRTPrepassLightSpec = 8,
    kBuiltinRTGBuffer0Legacy = 9,
    kBuiltinRTGBuffer0 = 10,
    kBuiltinRTGBuffer1 = 11,
    kBuiltinRTGBuffer2 = 12,
    kBuiltinRTGBuffer3 = 13,
    kBuiltinRTReflections = 14,
    kBuiltinRTTextureObject = 15
};

// A target as a command names it: a built-in type, a temporary texture's name, or a texture
// object by instance ID.
struct RenderTargetIdentifier
{
    int32_t type = kBuiltinRTNone;
    int32_t nameID = -1;
    int32_t instanceID = 0;

    static RenderTargetIdentifier FromTexture(int32_t textureInstanceID)
    {
        RenderTargetIdentifier id;
        id.type = kBuiltinRTTextureObject;
        id.nameID = -1;
        id.instanceID = textureInstanceID;
        return id;
    }
    static RenderTargetIdentifier FromName(int32_t type, int32_t nameID)
    {
        RenderTargetIdentifier id;
        id.type = type;
        id.nameID = nameID;
        id.instanceID = 0;
        return id;
    }
};

enum RenderCommandCode
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandSetRenderTarget = 4,
    kRenderCommandSetRenderTargets = 5,
    kRenderCommandBlit = 6,
    kRenderCommandClearRenderTarget = 7,
    kRenderCommandGetTemporaryRT = 8,
    kRenderCommandReleaseTemporaryRT = 9,
    kRenderCommandSetGlobalFloat = 10,
    kRenderCommandSetGlobalVector = 11,
    kRenderCommandSetGlobalMatrix = 12,
    kRenderCommandSetGlobalTexture = 13,
    kRenderCommandIssuePluginEvent = 14
};

enum
{
    kMaxCommandBufferColorTargets = 8
};

class RenderingCommandBuffer
{
public:
    RenderingCommandBuffer();
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the buffer.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    // Bytes used by the recorded commands (codes included).
    size_t GetSizeInBytes() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }
    // Forgets the commands; the storage and the temporary textures obtained so far stay.
    void Clear() { m_Size = 0; }

    // Recording: one command each. Pass -1 means every pass.
    void DrawRenderer(const BaseRenderer* renderer, int32_t rendererInstanceID,
                      const Zelva::Material* material, int subMeshIndex, int pass);
    void DrawMesh(const Mesh* mesh, const Matrix4x4f& matrix, const Zelva::Material* material,
                  int subMeshIndex, int pass, const MaterialPropertyBlock* properties);
    void DrawProcedural(const Matrix4x4f& matrix, const Zelva::Material* material, int pass, int topology,
                        int vertexCount, int instanceCount, const MaterialPropertyBlock* properties);
    void DrawProceduralIndirect(const Matrix4x4f& matrix, const Zelva::Material* material, int pass,
                                int topology, ComputeBufferID argsBuffer, uint32_t argsOffset,
                                const MaterialPropertyBlock* properties);
    void SetRenderTarget(const RenderTargetIdentifier& target, int mipLevel, int cubeFace);
    // Colour counts outside 1-8 record nothing.
    void SetRenderTargets(int colorCount, const RenderTargetIdentifier* colors,
                          const RenderTargetIdentifier& depth, int mipLevel, int cubeFace);
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
              const Zelva::Material* material, int pass);
    void ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil);
    void GetTemporaryRT(int nameID, int width, int height, int colorFormat, int depthFormat, int filterMode,
                        int readWriteMode, int antiAliasing);
    void ReleaseTemporaryRT(int nameID);
    void SetGlobalFloat(int nameID, float value);
    void SetGlobalVector(int nameID, const Vector4f& value);
    void SetGlobalMatrix(int nameID, const Matrix4x4f& value);
    void SetGlobalTexture(int nameID, const RenderTargetIdentifier& texture);
    void IssuePluginEvent(GfxPluginRenderEventFunc callback, int eventID);

    // Runs the stream for the view being rendered (null: none, and the built-in targets of a
    // camera name nothing); matrices, the targets it changed and the stencil switch are restored.
    void Execute(ShaderLab::ShaderPassContext& context, CameraView* view);
    // Returns every temporary texture the commands obtained to the pool.
    void ReleaseTemporaryTextures();
    size_t GetTemporaryTextureCount() const { return m_TempTextures.size(); }

    // The stream's bytes (tests and diagnostics).
    const uint8_t* GetData() const { return m_Data; }

private:
    ~RenderingCommandBuffer();

    struct TempTexture
    {
        int32_t nameID;
        RenderTexture* texture;
    };

    // Rounds the used size up to 4 and makes room for `bytes` more.
    uint8_t* Reserve(size_t bytes);
    void WriteCode(RenderCommandCode code);
    template <class T> void Write(const T& value);
    void WriteBytes(const void* data, size_t bytes);
    void WriteProperties(const MaterialPropertyBlock* properties);
    void WriteIdentifier(const RenderTargetIdentifier& id);

    // Resolves an identifier to a texture; false (logged once) when it names nothing.
    bool ResolveIdentifier(const RenderTargetIdentifier& id, const char* what, RenderTexture*& texture);
    RenderTexture* FindTemporary(int nameID) const;
    void LogInvalidPass(const char* command, int pass) const;

    // Execute's longer commands, each reading its arguments from the stream: false when they
    // run past its end (or are malformed), which stops the execution. A command that names
    // nothing it can draw or bind is skipped and answers true.
    class CommandReader;
    bool ExecuteDrawRenderer(CommandReader& reader, ShaderLab::ShaderPassContext& context);
    // DrawMesh, DrawProcedural and DrawProceduralIndirect (by `code`).
    bool ExecuteDrawMesh(int32_t code, CommandReader& reader, ShaderLab::ShaderPassContext& context);
    bool ExecuteSetRenderTargets(CommandReader& reader, bool& targetsChanged);
    bool ExecuteBlit(CommandReader& reader, bool& targetsChanged);
    bool ExecuteGetTemporaryRT(CommandReader& reader, ShaderLab::ShaderPassContext& context);
    bool ExecuteReleaseTemporaryRT(CommandReader& reader);
    bool ExecuteSetGlobalTexture(CommandReader& reader, ShaderLab::ShaderPassContext& context);

    uint8_t* m_Data = nullptr;
    size_t m_Capacity = 0;
    size_t m_Size = 0;
    size_t m_GrowStep = 8192;
    dynamic_array<TempTexture> m_TempTextures;
    std::string m_Name = "Unnamed command buffer";
    // The view of the Execute that runs (null outside one).
    CameraView* m_View = nullptr;
    std::atomic<int32_t> m_RefCount{1};
};

// The buffers of a camera (23 events) or a light (4 events), each entry holding a reference.
class RenderEventsContext
{
public:
    explicit RenderEventsContext(int eventCount);
    // Frees the lists without releasing: owners call RemoveAllCommandBuffers first.
    ~RenderEventsContext();
    RenderEventsContext(const RenderEventsContext&) = delete;
    RenderEventsContext& operator=(const RenderEventsContext&) = delete;

    int GetEventCount() const { return m_EventCount; }
    // False (with an error, nothing changed) for an event outside the range or a null buffer.
    bool AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    // Removes every occurrence of the buffer from the event's list.
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    // Null with count 0 for an event outside the range.
    RenderingCommandBuffer* const* GetCommandBuffers(int event, int& count) const;
    int GetCommandBufferCount() const;
    // Runs the event's buffers for the view being rendered (null: none).
    void ExecuteCommandBuffers(int event, ShaderLab::ShaderPassContext& context, CameraView* view) const;
    void ReleaseTemporaryTextures();

private:
    bool CheckEvent(int event) const;

    int m_EventCount;
    dynamic_array<RenderingCommandBuffer*>* m_Lists;
};

// The command buffers of a light, made on first use and kept until the light's clean-up
// (ReleaseLightRenderEvents) or until its instance ID no longer resolves.
RenderEventsContext& GetLightRenderEvents(int32_t lightInstanceID);
RenderEventsContext* FindLightRenderEvents(int32_t lightInstanceID);
void ReleaseLightRenderEvents(int32_t lightInstanceID);
// Drops the buffers of lights that no longer exist.
void PurgeDeadLightRenderEvents();

// Clears the active target within the current viewport: through the device when its clear
// follows the viewport or the viewport covers the target, else with the clear shader's quad.
void ClearRenderTargetInViewport(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil,
                                 ShaderLab::ShaderPassContext& context);
