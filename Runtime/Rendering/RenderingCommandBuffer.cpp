/*
 * Records rendering commands into a growable byte stream and later replays them against the
 * graphics device. Recording methods append a 4-byte command code and a payload with objects
 * stored as instance IDs; Execute walks the stream with a CommandReader, turns the IDs back into
 * objects and issues the work. Writer and reader share no schema, so the field order and widths of
 * a command must change on both sides together. Temporary textures made during a run stay listed
 * in the buffer until a release command or ReleaseTemporaryTextures hands them back to the pool.
 * RenderEventsContext keeps reference-counted buffers per event, and a map keyed by instance ID
 * owns one such context per light.
 */
#include "Runtime/Rendering/RenderingCommandBuffer.h"

#include "Runtime/Rendering/CameraView.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/GfxDevice/QuadHelpers.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
const size_t kCommandBufferInitialCapacity = 256;
// Used for the first allocation and again in Reserve, so a stream that grows keeps the same
// alignment.
const size_t kCommandBufferAlignment = 64;

// Rounds up to a multiple of 4 by adding 3 and clearing the two low bits: 5 becomes 8, while 8 and
// 0 stay as they are.
size_t AlignTo4(size_t value)
{
    return (value + 3) & ~size_t(3);
}

// Maps null to ID 0. Recording IDs rather than pointers means an object destroyed before playback
// is looked up again, found missing and skipped, instead of being reached through a stale pointer.
int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

} // namespace

// Reads a payload in place; the reader never passes the stream's end.
class RenderingCommandBuffer::CommandReader
{
public:
    CommandReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    // Tests the aligned position, so padding after the last payload is not taken for another
    // command. With a size of 10 and a position of 9, the aligned 12 is past the end and the loop
    // stops.
    bool AtEnd() const { return AlignTo4(m_Position) >= m_Size; }
    // Compares with the bytes left instead of adding to the position, which could wrap around for
    // a huge count. The first test keeps the unsigned subtraction from wrapping. With size 12 and
    // position 8, a request for 8 fails because only 4 remain.
    bool CanRead(size_t bytes) const { return m_Position <= m_Size && bytes <= m_Size - m_Position; }
    void Align() { m_Position = AlignTo4(m_Position); }
    template <class T> bool Read(T& value)
    {
        // On failure neither the position nor the output changes, so a caller's variable keeps the
        // default it was declared with.
        if (!CanRead(sizeof(T)))
            return false;
        // Copied with memcpy because the stream only promises 4-byte alignment, and a wider value
        // such as the plug-in callback may start at an offset like 4.
        std::memcpy(&value, m_Data + m_Position, sizeof(T));
        m_Position += sizeof(T);
        return true;
    }
    // A pointer to `bytes` bytes in the stream (null when they run past the end).
    const uint8_t* Take(size_t bytes)
    {
        // A failed request does not move the position. A pointer that is returned aims into the
        // buffer's own storage, so it lasts only until that storage is reallocated or freed.
        if (!CanRead(bytes))
            return nullptr;
        const uint8_t* p = m_Data + m_Position;
        m_Position += bytes;
        return p;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

namespace
{
// The pass indices a command draws: every pass for -1, the one pass when it exists.
bool PassRange(int pass, int passCount, int& first, int& end)
{
    if (pass == -1)
    {
        first = 0;
        end = passCount;
        return true;
    }
    if (pass < 0 || pass >= passCount)
        return false;
    first = pass;
    end = pass + 1;
    return true;
}

// The context exposes its property sheet as const, and the commands that set global values need to
// write to it. The sheet may be null, so callers test the result before use.
ShaderLab::PropertySheet* WritableSheet(ShaderLab::ShaderPassContext& context)
{
    return const_cast<ShaderLab::PropertySheet*>(context.properties);
}

// What a built-in type names for the camera rendering now.
RenderTexture* CameraBuiltinRenderTexture(CameraView& camera, int type)
{
    if (type == kBuiltinRTCurrentActive)
        return RenderTexture::GetActive();
    if (type == kBuiltinRTCameraTarget)
        return PPtr<RenderTexture>::FromInstanceID(camera.GetCurrentTargetTexture().GetInstanceID());
    // These two types have no texture to offer here. The null makes ResolveIdentifier log a
    // warning and fail, so the command that named them is skipped.
    if (type == kBuiltinRTDepth || type == kBuiltinRTGBuffer0Legacy)
        return nullptr;
    return GetBuiltinTexture(camera.GetRenderLoop(), type);
}

// Rebuilds a name object from its index alone, to get readable text for the warning about a
// missing temporary texture.
const char* PropertyNameText(int32_t nameID)
{
    ShaderLab::FastPropertyName name;
    name.index = nameID;
    return name.GetName();
}
// A function-local static, so the map is built on first use. It owns the contexts through raw
// pointers: whoever erases an entry must delete its context too.
std::map<int32_t, RenderEventsContext*>& LightRenderEventsMap()
{
    static std::map<int32_t, RenderEventsContext*> s_Map;
    return s_Map;
}
} // namespace

// --- RenderingCommandBuffer ---

RenderingCommandBuffer::RenderingCommandBuffer() : m_TempTextures(MemLabelId(kMemDynamicArrayId))
{
    m_Data = static_cast<uint8_t*>(malloc_internal(kCommandBufferInitialCapacity, kCommandBufferAlignment,
                                                   MemLabelId(kMemUtilityId), 0, __FILE__, __LINE__));
    // With a failed allocation the capacity is 0, which sends the first non-empty Reserve into its
    // growth branch instead of writing through a null pointer.
    m_Capacity = m_Data != nullptr ? kCommandBufferInitialCapacity : 0;
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    if (m_Data != nullptr)
        free_alloc_internal(m_Data, MemLabelId(kMemUtilityId));
}

void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
    // reference. The buffer deletes itself, so it has to live on the heap, and a caller must not
    // touch it after giving up its own reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Aligns the end of the stream, makes room and returns the place to write, or null when growing
// fails. The pointer holds only until the next Reserve, which may move the storage.
uint8_t* RenderingCommandBuffer::Reserve(size_t bytes)
{
    m_Size = AlignTo4(m_Size);
    if (m_Size + bytes > m_Capacity)
    {
        // Grows by at least the requested size, so one step is enough even for a large property
        // block. With capacity 256, 240 bytes used and 64 requested, 304 does not fit, and the new
        // capacity is 256 plus the larger of m_GrowStep and 64.
        const size_t grown = m_Capacity + std::max(m_GrowStep, bytes);
        uint8_t* data = static_cast<uint8_t*>(realloc_internal(
            m_Data, grown, kCommandBufferAlignment, MemLabelId(kMemUtilityId), 0, __FILE__, __LINE__));
        // m_Data and m_Capacity are replaced only after success, so they go on describing the same
        // block when growth fails.
        if (data == nullptr)
            return nullptr;
        m_Data = data;
        m_Capacity = grown;
    }
    uint8_t* at = m_Data + m_Size;
    m_Size += bytes;
    return at;
}

void RenderingCommandBuffer::WriteBytes(const void* data, size_t bytes)
{
    if (bytes == 0)
        return;
    if (uint8_t* at = Reserve(bytes))
        std::memcpy(at, data, bytes);
}

// Copies the raw bytes of the value, so T must be trivially copyable, and its size decides what
// the reader has to consume. Callers cast to int32_t or uint32_t to pin that width.
template <class T> void RenderingCommandBuffer::Write(const T& value)
{
    WriteBytes(&value, sizeof(T));
}

void RenderingCommandBuffer::WriteCode(RenderCommandCode code)
{
    Write(int32_t(code));
}

// The order of instance ID, type and name ID is repeated by hand at each place that reads an
// identifier back.
void RenderingCommandBuffer::WriteIdentifier(const RenderTargetIdentifier& id)
{
    Write(id.instanceID);
    Write(id.type);
    Write(id.nameID);
}

// Writes a property count and a float count, then the records and the values. A null block is
// stored as two zeros.
void RenderingCommandBuffer::WriteProperties(const MaterialPropertyBlock* properties)
{
    const uint32_t p = properties != nullptr ? uint32_t(properties->GetPropertyCount()) : 0;
    const uint32_t v =
        properties != nullptr ? uint32_t(properties->GetBufferEnd() - properties->GetBufferBegin()) : 0;
    Write(p);
    Write(v);
    // If either count is zero, nothing follows the two counts. ExecuteDrawMesh applies the same
    // test before it takes any bytes; were the two to differ, the next command would be read from
    // the wrong offset.
    if (p == 0 || v == 0)
        return;
    // Records are stored as raw memory, so their size is part of the stream layout.
    static_assert(sizeof(MaterialPropertyBlock::Property) == 16, "a stored property record is 16 bytes");
    WriteBytes(properties->GetPropertiesBegin(), size_t(p) * sizeof(MaterialPropertyBlock::Property));
    WriteBytes(properties->GetBufferBegin(), size_t(v) * sizeof(float));
}

// Takes the renderer's ID as its own argument and ignores the pointer.
void RenderingCommandBuffer::DrawRenderer(const BaseRenderer*, int32_t rendererInstanceID,
                                          const Zelva::Material* material, int subMeshIndex, int pass)
{
    WriteCode(kRenderCommandDrawRenderer);
    Write(rendererInstanceID);
    Write(InstanceIDOf(material));
    // Packs two 16-bit values into one word, the pass in the upper half. Pass -1 with submesh 2
    // becomes 0xFFFF0002; playback sign-extends the upper half to get -1 back and reads the lower
    // half as 0 to 65535.
    Write(uint32_t(uint32_t(pass & 0xFFFF) << 16 | uint32_t(subMeshIndex & 0xFFFF)));
}

void RenderingCommandBuffer::DrawMesh(const Mesh* mesh, const Matrix4x4f& matrix,
                                      const Zelva::Material* material, int subMeshIndex, int pass,
                                      const MaterialPropertyBlock* properties)
{
    WriteCode(kRenderCommandDrawMesh);
    WriteBytes(matrix.m_Data, sizeof(matrix.m_Data));
    Write(InstanceIDOf(mesh));
    Write(InstanceIDOf(material));
    Write(uint32_t(uint32_t(pass & 0xFFFF) << 16 | uint32_t(subMeshIndex & 0xFFFF)));
    WriteProperties(properties);
}

// Stores pass and topology as full words, unlike DrawMesh with its packed word. ExecuteDrawMesh
// therefore branches on the command code while reading.
void RenderingCommandBuffer::DrawProcedural(const Matrix4x4f& matrix, const Zelva::Material* material,
                                            int pass, int topology, int vertexCount, int instanceCount,
                                            const MaterialPropertyBlock* properties)
{
    WriteCode(kRenderCommandDrawProcedural);
    WriteBytes(matrix.m_Data, sizeof(matrix.m_Data));
    Write(InstanceIDOf(material));
    Write(int32_t(pass));
    Write(int32_t(topology));
    Write(int32_t(vertexCount));
    Write(int32_t(instanceCount));
    WriteProperties(properties);
}

void RenderingCommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, const Zelva::Material* material,
                                                    int pass, int topology, ComputeBufferID argsBuffer,
                                                    uint32_t argsOffset,
                                                    const MaterialPropertyBlock* properties)
{
    WriteCode(kRenderCommandDrawProceduralIndirect);
    WriteBytes(matrix.m_Data, sizeof(matrix.m_Data));
    Write(InstanceIDOf(material));
    Write(int32_t(pass));
    Write(int32_t(topology));
    // The buffer ID and the offset take the same two slots as the vertex and instance counts of
    // DrawProcedural, which lets one reading path serve both commands.
    Write(uint32_t(argsBuffer));
    Write(argsOffset);
    WriteProperties(properties);
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int mipLevel, int cubeFace)
{
    WriteCode(kRenderCommandSetRenderTarget);
    WriteIdentifier(target);
    Write(int32_t(mipLevel));
    Write(int32_t(cubeFace));
}

void RenderingCommandBuffer::SetRenderTargets(int colorCount, const RenderTargetIdentifier* colors,
                                              const RenderTargetIdentifier& depth, int mipLevel, int cubeFace)
{
    // Checked before the command code is written, so a refused call leaves nothing half-recorded
    // in the stream.
    if (colorCount < 1 || colorCount > kMaxCommandBufferColorTargets || colors == nullptr)
    {
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return;
    }
    WriteCode(kRenderCommandSetRenderTargets);
    Write(int32_t(colorCount));
    // Writes a slot for each possible colour target, whatever the count, so the payload has a
    // fixed length. With 2 targets, the slots from index 2 on hold instance ID 0, type 0 and name
    // ID -1. The arrays go out one after another, not as whole identifiers.
    for (int i = 0; i < kMaxCommandBufferColorTargets; ++i)
        Write(i < colorCount ? colors[i].instanceID : 0);
    for (int i = 0; i < kMaxCommandBufferColorTargets; ++i)
        Write(i < colorCount ? colors[i].type : 0);
    for (int i = 0; i < kMaxCommandBufferColorTargets; ++i)
        Write(i < colorCount ? colors[i].nameID : -1);
    WriteIdentifier(depth);
    Write(int32_t(mipLevel));
    Write(int32_t(cubeFace));
}

void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source,
                                  const RenderTargetIdentifier& destination, const Zelva::Material* material,
                                  int pass)
{
    WriteCode(kRenderCommandBlit);
    WriteIdentifier(source);
    WriteIdentifier(destination);
    Write(InstanceIDOf(material));
    // Keeps the low 16 bits, so -1 is stored as 0x0000FFFF and sign-extended again in ExecuteBlit.
    Write(uint32_t(pass & 0xFFFF));
}

void RenderingCommandBuffer::ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth,
                                               int stencil)
{
    WriteCode(kRenderCommandClearRenderTarget);
    Write(color.r);
    Write(color.g);
    Write(color.b);
    Write(color.a);
    Write(clearFlags);
    Write(depth);
    Write(int32_t(stencil));
}

void RenderingCommandBuffer::GetTemporaryRT(int nameID, int width, int height, int colorFormat,
                                            int depthFormat, int filterMode, int readWriteMode,
                                            int antiAliasing)
{
    WriteCode(kRenderCommandGetTemporaryRT);
    // The position in this list is the index ExecuteGetTemporaryRT uses: 0 is the name, 3 the
    // colour format, 4 the depth format, 5 the filter mode. Reordering it silently changes what
    // those indices mean.
    for (int value :
         {nameID, width, height, colorFormat, depthFormat, filterMode, readWriteMode, antiAliasing})
        Write(int32_t(value));
}

void RenderingCommandBuffer::ReleaseTemporaryRT(int nameID)
{
    WriteCode(kRenderCommandReleaseTemporaryRT);
    Write(int32_t(nameID));
}

void RenderingCommandBuffer::SetGlobalFloat(int nameID, float value)
{
    WriteCode(kRenderCommandSetGlobalFloat);
    Write(int32_t(nameID));
    Write(value);
}

void RenderingCommandBuffer::SetGlobalVector(int nameID, const Vector4f& value)
{
    WriteCode(kRenderCommandSetGlobalVector);
    Write(int32_t(nameID));
    Write(value.x);
    Write(value.y);
    Write(value.z);
    Write(value.w);
}

void RenderingCommandBuffer::SetGlobalMatrix(int nameID, const Matrix4x4f& value)
{
    WriteCode(kRenderCommandSetGlobalMatrix);
    Write(int32_t(nameID));
    WriteBytes(value.m_Data, sizeof(value.m_Data));
}

void RenderingCommandBuffer::SetGlobalTexture(int nameID, const RenderTargetIdentifier& texture)
{
    WriteCode(kRenderCommandSetGlobalTexture);
    Write(int32_t(nameID));
    WriteIdentifier(texture);
}

void RenderingCommandBuffer::IssuePluginEvent(GfxPluginRenderEventFunc callback, int eventID)
{
    // The callback is a 64-bit function pointer: 12 bytes of payload with the event ID.
    WriteCode(kRenderCommandIssuePluginEvent);
    // The raw address goes into the stream, so the code it points to must stay loaded for as long
    // as the buffer can still be executed.
    static_assert(sizeof(callback) == 8, "a plug-in callback is 8 bytes");
    WriteBytes(&callback, sizeof(callback));
    Write(int32_t(eventID));
}

// Searches only the textures this buffer obtained itself. A temporary made by another buffer is
// not found by name here.
RenderTexture* RenderingCommandBuffer::FindTemporary(int nameID) const
{
    for (const TempTexture& entry : m_TempTextures)
        if (entry.nameID == nameID)
            return entry.texture;
    return nullptr;
}

// Settles which texture an identifier means. The caller first fills `texture` from the instance
// ID, and this method replaces it only for a built-in type or a named temporary. False means the
// command should be skipped; true can still come with a null texture.
bool RenderingCommandBuffer::ResolveIdentifier(const RenderTargetIdentifier& id, const char* what,
                                               RenderTexture*& texture)
{
    if (id.type >= kBuiltinRTCurrentActive && id.type <= kBuiltinRTReflections)
    {
        // Built-in types depend on the camera of the current run, so without a view they come out
        // null.
        texture = m_View != nullptr ? CameraBuiltinRenderTexture(*m_View, id.type) : nullptr;
        // Null is a valid answer for these two types: the callers that bind targets then use the
        // back buffer. For other built-in types null means the texture does not exist.
        if (texture != nullptr || id.type == kBuiltinRTCurrentActive || id.type == kBuiltinRTCameraTarget)
            return true;
        DebugStringToFileOnce(
            Format("CommandBuffer: built-in render texture type %i not found while executing "
                   "%s (%s)",
                   int(id.type), m_Name.c_str(), what)
                .c_str(),
            kLogModeWarning, 0);
        return false;
    }
    // A name ID of -1 marks an identifier without a name, so the texture the caller found by
    // instance ID stands, null included.
    if (id.nameID == -1)
        return true;
    texture = FindTemporary(id.nameID);
    if (texture != nullptr)
        return true;
    DebugStringToFileOnce(
        Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
               PropertyNameText(id.nameID), m_Name.c_str(), what)
            .c_str(),
        kLogModeWarning, 0);
    return false;
}

void RenderingCommandBuffer::LogInvalidPass(const char* command, int pass) const
{
    DebugStringToFileOnce(
        Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, command).c_str(), kLogModeError,
        0);
}

// Like the other Execute helpers, returns false only when the payload is cut short. A missing
// object or a bad pass returns true: the payload has been consumed, so the run can go on with the
// next command.
bool RenderingCommandBuffer::ExecuteDrawRenderer(CommandReader& reader, ShaderLab::ShaderPassContext& context)
{
    int32_t rendererID = 0, materialID = 0;
    uint32_t packed = 0;
    if (!reader.Read(rendererID) || !reader.Read(materialID) || !reader.Read(packed))
        return false;
    Zelva::Material* material = PPtr<Zelva::Material>::FromInstanceID(materialID);
    Renderer* renderer = PPtr<Renderer>::FromInstanceID(rendererID);
    if (material == nullptr || renderer == nullptr || material->GetShader() == nullptr)
        return true;
    // The cast to int16_t restores the sign: 0xFFFF in the upper half becomes -1, meaning all
    // passes.
    const int pass = int16_t(packed >> 16);
    const int subMesh = int(packed & 0xFFFF);
    const TransformInfo& info = renderer->GetTransformInfo();
    SetupObjectMatrix(info.worldMatrix, int(info.transformType));
    int first = 0, end = 0;
    if (!PassRange(pass, material->GetPassCount(), first, end))
    {
        LogInvalidPass("DrawRenderer", pass);
        return true;
    }
    // SetPassSlow returns null when a pass cannot be applied; that pass is skipped and the later
    // ones are still tried.
    for (int p = first; p < end; ++p)
        if (const ChannelAssigns* channels =
                material->SetPassSlow(p, context, GetGlobalPassKeywords(), 0, false))
            renderer->Render(renderer->GetSubsetIndex(subMesh), *channels);
    return true;
}

// Plays back the three draw commands that begin with a matrix and end with a property block. The
// whole payload is read before any object is looked up, so an early return for a missing mesh or
// material leaves the reader at the next command.
bool RenderingCommandBuffer::ExecuteDrawMesh(int32_t code, CommandReader& reader,
                                             ShaderLab::ShaderPassContext& context)
{
    const uint8_t* matrixBytes = reader.Take(sizeof(float) * 16);
    // `a` and `b` are the vertex and instance counts for a procedural draw, or the argument buffer
    // ID and offset for an indirect one. The unsigned values pass through int32_t and are cast
    // back at the draw without losing bits.
    int32_t meshID = 0, materialID = 0, pass = -1, topology = 0, a = 0, b = 0;
    uint32_t packed = 0, p = 0, v = 0;
    bool ok = true;
    if (code == kRenderCommandDrawMesh)
        ok = matrixBytes != nullptr && reader.Read(meshID) && reader.Read(materialID) && reader.Read(packed);
    else
        ok = matrixBytes != nullptr && reader.Read(materialID) && reader.Read(pass) &&
             reader.Read(topology) && reader.Read(a) && reader.Read(b);
    ok = ok && reader.Read(p) && reader.Read(v);
    const uint8_t* records = nullptr;
    const uint8_t* values = nullptr;
    // Mirrors WriteProperties: with 3 properties but no floats, only the two counts are in the
    // stream and nothing may be taken.
    if (ok && p != 0 && v != 0)
    {
        records = reader.Take(size_t(p) * sizeof(MaterialPropertyBlock::Property));
        values = reader.Take(size_t(v) * sizeof(float));
        ok = records != nullptr && values != nullptr;
    }
    if (!ok)
        return false;
    Zelva::Material* material = PPtr<Zelva::Material>::FromInstanceID(materialID);
    if (material == nullptr)
        return true;
    Mesh* mesh = nullptr;
    int subMesh = 0;
    if (code == kRenderCommandDrawMesh)
    {
        mesh = PPtr<Mesh>::FromInstanceID(meshID);
        if (mesh == nullptr)
            return true;
        pass = int16_t(packed >> 16);
        subMesh = int(packed & 0xFFFF);
    }
    // The stored records and values are read in place.
    std::vector<MaterialPropertyBlock::Property> recordCopy(records != nullptr ? p : 0);
    // Both vectors stay empty when the command carried no properties. They must outlive the draw
    // loop, since the block is constructed over their storage.
    std::vector<float> valueCopy(values != nullptr ? v : 0);
    if (records != nullptr)
    {
        std::memcpy(recordCopy.data(), records, recordCopy.size() * sizeof(MaterialPropertyBlock::Property));
        std::memcpy(valueCopy.data(), values, valueCopy.size() * sizeof(float));
    }
    MaterialPropertyBlock block(recordCopy.data(), recordCopy.size(), valueCopy.data(), valueCopy.size());
    Matrix4x4f matrix;
    std::memcpy(matrix.m_Data, matrixBytes, sizeof(matrix.m_Data));
    SetupObjectMatrix(matrix, kUniformScaleType);
    int first = 0, end = 0;
    if (!PassRange(pass, material->GetPassCount(), first, end))
    {
        LogInvalidPass(code == kRenderCommandDrawMesh         ? "DrawMesh"
                       : code == kRenderCommandDrawProcedural ? "DrawProcedural"
                                                              : "DrawProceduralIndirect",
                       pass);
        return true;
    }
    GfxDevice& device = GetGfxDevice();
    for (int pi = first; pi < end; ++pi)
    {
        const ChannelAssigns* channels =
            material->SetPassSlow(pi, context, GetGlobalPassKeywords(), 0, false);
        if (channels == nullptr)
            continue;
        // Done inside the loop and after SetPassSlow, so each drawn pass receives the block once
        // its own state has been applied.
        device.SetMaterialProperties(block);
        if (code == kRenderCommandDrawMesh)
            DrawUtil::DrawMeshRaw(*channels, *mesh, subMesh, 0, nullptr);
        else if (code == kRenderCommandDrawProcedural)
            DrawUtil::DrawProcedural(GfxPrimitiveType(topology), a, b);
        else
            DrawUtil::DrawProceduralIndirect(GfxPrimitiveType(topology), ComputeBufferID(a), uint32_t(b));
    }
    return true;
}

// Binds all targets or none: if one identifier cannot be resolved, SetActive is not reached and
// the current targets stay bound.
bool RenderingCommandBuffer::ExecuteSetRenderTargets(CommandReader& reader, bool& targetsChanged)
{
    // The first index selects the field, in the order written: 0 for instance IDs, 1 for types, 2
    // for name IDs.
    int32_t count = 0, ids[3][kMaxCommandBufferColorTargets] = {};
    RenderTargetIdentifier depth;
    int32_t mip = 0, face = -1;
    bool ok = reader.Read(count);
    for (int k = 0; ok && k < 3; ++k)
        for (int i = 0; ok && i < kMaxCommandBufferColorTargets; ++i)
            ok = reader.Read(ids[k][i]);
    ok = ok && reader.Read(depth.instanceID) && reader.Read(depth.type) && reader.Read(depth.nameID) &&
         reader.Read(mip) && reader.Read(face);
    // A count out of range after a complete read returns true, so just this command is dropped.
    // The test also guards the fixed-size arrays below.
    if (!ok || count < 1 || count > kMaxCommandBufferColorTargets)
        return ok;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle colors[kMaxCommandBufferColorTargets];
    RenderTexture* textures[kMaxCommandBufferColorTargets] = {};
    bool resolved = true;
    for (int i = 0; i < count && resolved; ++i)
    {
        RenderTargetIdentifier id;
        id.instanceID = ids[0][i];
        id.type = ids[1][i];
        id.nameID = ids[2][i];
        RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(id.instanceID);
        resolved = ResolveIdentifier(id, "SetRenderTarget color buffer", texture);
        // Creation has to come before the surface handle is queried, because the handle's validity
        // decides whether the back buffer is used instead.
        if (texture != nullptr && !texture->IsCreated())
            texture->Create();
        textures[i] = texture;
        colors[i] = texture != nullptr && texture->GetColorSurfaceHandle().IsValid()
                        ? texture->GetColorSurfaceHandle()
                        : device.GetBackBufferColorSurface();
    }
    RenderTexture* depthTexture = PPtr<RenderTexture>::FromInstanceID(depth.instanceID);
    resolved = resolved && ResolveIdentifier(depth, "SetRenderTarget depth buffer", depthTexture);
    if (!resolved)
        return true;
    if (depthTexture != nullptr && !depthTexture->IsCreated())
        depthTexture->Create();
    const RenderSurfaceHandle depthSurface =
        depthTexture != nullptr && depthTexture->GetDepthSurfaceHandle().IsValid()
            ? depthTexture->GetDepthSurfaceHandle()
            : device.GetBackBufferDepthSurface();
    RenderTexture::SetActive(count, colors, depthSurface, textures, mip, face, 0);
    // Tells Execute that it has to rebind the targets it saved.
    targetsChanged = true;
    return true;
}

bool RenderingCommandBuffer::ExecuteBlit(CommandReader& reader, bool& targetsChanged)
{
    RenderTargetIdentifier source, destination;
    int32_t materialID = 0;
    uint32_t passWord = 0;
    if (!(reader.Read(source.instanceID) && reader.Read(source.type) && reader.Read(source.nameID) &&
          reader.Read(destination.instanceID) && reader.Read(destination.type) &&
          reader.Read(destination.nameID) && reader.Read(materialID) && reader.Read(passWord)))
        return false;
    Texture* sourceTexture = PPtr<Texture>::FromInstanceID(source.instanceID);
    // The source may be an ordinary texture, so it is looked up as Texture, and the resolver gets
    // a separate RenderTexture variable that starts null. Only a non-null result replaces the
    // source.
    RenderTexture* resolvedSource = nullptr;
    const bool sourceOk = ResolveIdentifier(source, "Blit source", resolvedSource);
    if (resolvedSource != nullptr)
        sourceTexture = resolvedSource;
    RenderTexture* destinationTexture = PPtr<RenderTexture>::FromInstanceID(destination.instanceID);
    const bool destinationOk = ResolveIdentifier(destination, "Blit destination", destinationTexture);
    if (!sourceOk || !destinationOk)
        return true;
    const int pass = int16_t(passWord & 0xFFFF);
    // Material ID 0, or a material that no longer exists, selects the copy without a material.
    if (Zelva::Material* material = PPtr<Zelva::Material>::FromInstanceID(materialID))
        ImageFilters::Blit(sourceTexture, destinationTexture, material, pass, true, -1);
    else
        BlitOrGrab(sourceTexture, destinationTexture, m_View);
    targetsChanged = true;
    return true;
}

bool RenderingCommandBuffer::ExecuteGetTemporaryRT(CommandReader& reader,
                                                   ShaderLab::ShaderPassContext& context)
{
    int32_t v[8] = {};
    for (int i = 0; i < 8; ++i)
        if (!reader.Read(v[i]))
            return false;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // The pool takes the depth format before the colour format, the reverse of the stored order,
    // hence v[4] ahead of v[3].
    RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(v[1], v[2], DepthBufferFormat(v[4]),
                                                                   RenderTextureFormat(v[3]), 0, v[6], v[7])
                                             : nullptr;
    if (texture == nullptr)
        return true;
    texture->SetFilterMode(v[5]);
    // The texture becomes reachable in two ways: shaders see it under its name through the
    // property sheet, and later commands in this buffer find it through m_TempTextures.
    if (ShaderLab::PropertySheet* sheet = WritableSheet(context))
        sheet->SetTexture(v[0], texture);
    m_TempTextures.push_back(TempTexture{v[0], texture});
    return true;
}

bool RenderingCommandBuffer::ExecuteReleaseTemporaryRT(CommandReader& reader)
{
    int32_t nameID = 0;
    if (!reader.Read(nameID))
        return false;
    for (size_t i = 0; i < m_TempTextures.size(); ++i)
        if (m_TempTextures[i].nameID == nameID)
        {
            if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
                pool->ReleaseTempBuffer(m_TempTextures[i].texture);
            // Fills the gap with the last entry, so the list does not keep its order: releasing A
            // from A, B, C leaves C, B. The break ends the loop right after this change and limits
            // the command to one entry. An unknown name does nothing.
            m_TempTextures[i] = m_TempTextures.back();
            m_TempTextures.pop_back();
            break;
        }
    return true;
}

bool RenderingCommandBuffer::ExecuteSetGlobalTexture(CommandReader& reader,
                                                     ShaderLab::ShaderPassContext& context)
{
    int32_t nameID = 0;
    RenderTargetIdentifier id;
    if (!(reader.Read(nameID) && reader.Read(id.instanceID) && reader.Read(id.type) &&
          reader.Read(id.nameID)))
        return false;
    Texture* texture = PPtr<Texture>::FromInstanceID(id.instanceID);
    RenderTexture* resolved = nullptr;
    // The resolver starts from null here too, because the instance ID may belong to a texture that
    // is not a render texture.
    if (!ResolveIdentifier(id, "SetGlobalTexture", resolved))
        return true;
    if (resolved != nullptr)
        texture = resolved;
    if (ShaderLab::PropertySheet* sheet = WritableSheet(context))
        sheet->SetTexture(nameID, texture);
    return true;
}

// Runs the stream from start to end without consuming it, so a buffer can be executed again.
// Render targets and the stencil switch are put back afterwards, also when the loop stops early.
void RenderingCommandBuffer::Execute(ShaderLab::ShaderPassContext& context, CameraView* view)
{
    if (m_Size == 0 || !IsGfxDevice())
        return;
    // The view is restored when the run ends, so runs of one buffer may nest.
    struct ViewScope
    {
        CameraView*& slot;
        CameraView* previous;
        ~ViewScope() { slot = previous; }
    } viewScope{m_View, m_View};
    // Set only after viewScope has copied the old value; the other order would restore the new
    // view instead of the previous one.
    m_View = view;
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState savedMatrices(device);
    // Clamped to the array size, with at least one colour slot so there is always a primary target
    // to restore.
    const int colorCount =
        std::clamp(device.GetActiveRenderTargetCount(), 1, int(kMaxCommandBufferColorTargets));
    RenderSurfaceHandle savedColors[kMaxCommandBufferColorTargets];
    RenderTexture* savedTextures[kMaxCommandBufferColorTargets] = {};
    for (int i = 0; i < colorCount; ++i)
    {
        savedColors[i] = device.GetActiveRenderColorSurface(i);
        savedTextures[i] = RenderTexture::GetActive(i);
    }
    const RenderSurfaceHandle savedDepth = device.GetActiveRenderDepthSurface();
    // The device keeps no record of the bound cube face: the targets come back as 2D binds.
    const int savedFace = -1;
    // Rebinding happens only if some command changed the targets; a buffer that merely draws or
    // sets values leaves the binding alone.
    bool targetsChanged = false;
    const bool savedStencil = ShaderLab::GetPassStencilSwitch();
    ShaderLab::SetPassStencilSwitch(true);

    CommandReader reader(m_Data, m_Size);
    // Kept for the error message below. When a payload is read with the wrong length, the damage
    // shows up as an unknown code one command later, so the command before it is the useful clue.
    int32_t previous = 15;
    while (!reader.AtEnd())
    {
        reader.Align();
        int32_t code = -1;
        if (!reader.Read(code))
            break;
        bool ok = true;
        switch (code)
        {
        case kRenderCommandDrawRenderer:
            ok = ExecuteDrawRenderer(reader, context);
            break;
        case kRenderCommandDrawMesh:
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
            ok = ExecuteDrawMesh(code, reader, context);
            break;
        case kRenderCommandSetRenderTarget:
        {
            RenderTargetIdentifier id;
            int32_t mip = 0, face = -1;
            ok = reader.Read(id.instanceID) && reader.Read(id.type) && reader.Read(id.nameID) &&
                 reader.Read(mip) && reader.Read(face);
            // This break leaves only the switch; the test of `ok` after the switch is what ends
            // the loop.
            if (!ok)
                break;
            RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(id.instanceID);
            if (ResolveIdentifier(id, "SetRenderTarget", texture))
            {
                RenderTexture::SetActive(texture, mip, face, 0);
                targetsChanged = true;
            }
            break;
        }
        case kRenderCommandSetRenderTargets:
            ok = ExecuteSetRenderTargets(reader, targetsChanged);
            break;
        case kRenderCommandBlit:
            ok = ExecuteBlit(reader, targetsChanged);
            break;
        case kRenderCommandClearRenderTarget:
        {
            ColorRGBAf color;
            uint32_t flags = 0;
            float depth = 1.0f;
            int32_t stencil = 0;
            ok = reader.Read(color.r) && reader.Read(color.g) && reader.Read(color.b) &&
                 reader.Read(color.a) && reader.Read(flags) && reader.Read(depth) && reader.Read(stencil);
            if (ok)
                device.Clear(flags, color, depth, stencil);
            break;
        }
        case kRenderCommandGetTemporaryRT:
            ok = ExecuteGetTemporaryRT(reader, context);
            break;
        case kRenderCommandReleaseTemporaryRT:
            ok = ExecuteReleaseTemporaryRT(reader);
            break;
        case kRenderCommandSetGlobalFloat:
        {
            int32_t nameID = 0;
            float value = 0.0f;
            ok = reader.Read(nameID) && reader.Read(value);
            if (ok)
                if (ShaderLab::PropertySheet* sheet = WritableSheet(context))
                    sheet->SetFloat(nameID, value);
            break;
        }
        case kRenderCommandSetGlobalVector:
        {
            int32_t nameID = 0;
            Vector4f value;
            ok = reader.Read(nameID) && reader.Read(value.x) && reader.Read(value.y) &&
                 reader.Read(value.z) && reader.Read(value.w);
            if (ok)
                if (ShaderLab::PropertySheet* sheet = WritableSheet(context))
                    sheet->SetVector(nameID, value);
            break;
        }
        case kRenderCommandSetGlobalMatrix:
        {
            int32_t nameID = 0;
            const uint8_t* bytes = nullptr;
            // Take runs only if the name was read, and its null result marks a matrix cut short.
            ok = reader.Read(nameID) && (bytes = reader.Take(sizeof(float) * 16)) != nullptr;
            if (!ok)
                break;
            Matrix4x4f value;
            std::memcpy(value.m_Data, bytes, sizeof(value.m_Data));
            if (ShaderLab::PropertySheet* sheet = WritableSheet(context))
                sheet->SetMatrix(nameID, value);
            break;
        }
        case kRenderCommandSetGlobalTexture:
            ok = ExecuteSetGlobalTexture(reader, context);
            break;
        case kRenderCommandIssuePluginEvent:
        {
            GfxPluginRenderEventFunc callback = nullptr;
            int32_t eventID = 0;
            ok = reader.Read(callback) && reader.Read(eventID);
            if (ok)
                device.IssuePluginEventCallback(callback, eventID);
            break;
        }
        default:
            DebugStringToFileOnce(
                Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", int(code),
                       int(previous), m_Name.c_str())
                    .c_str(),
                kLogModeError, 0);
            // The payload length of an unknown code cannot be known, so there is no way to find
            // the next command and playback stops.
            ok = false;
            break;
        }
        if (!ok)
            break;
        previous = code;
    }

    if (targetsChanged)
        RenderTexture::SetActive(colorCount, savedColors, savedDepth, savedTextures, 0, savedFace, 0);
    ShaderLab::SetPassStencilSwitch(savedStencil);
}

// Returns what the run's own release commands did not. Until this call a temporary stays listed
// after Execute ends, so its name still resolves in a later run of the same buffer.
void RenderingCommandBuffer::ReleaseTemporaryTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool != nullptr)
        for (const TempTexture& entry : m_TempTextures)
            pool->ReleaseTempBuffer(entry.texture);
    // The list is emptied even without a pool, so no entry can be handed back twice.
    m_TempTextures.clear_dealloc();
}

// --- RenderEventsContext ---

RenderEventsContext::RenderEventsContext(int eventCount) : m_EventCount(eventCount)
{
    // Array new can only default-construct the lists, so their memory label is set in a separate
    // loop. Valid events run from 0 to eventCount - 1.
    m_Lists = new dynamic_array<RenderingCommandBuffer*>[size_t(eventCount)];
    for (int i = 0; i < eventCount; ++i)
        m_Lists[i].set_memory_label(MemLabelId(kMemDynamicArrayId));
}

RenderEventsContext::~RenderEventsContext()
{
    delete[] m_Lists;
}

bool RenderEventsContext::CheckEvent(int event) const
{
    return event >= 0 && event < m_EventCount;
}

// Takes one reference per entry. Adding the same buffer twice to an event is allowed: it is listed
// twice, runs twice and holds two references.
bool RenderEventsContext::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (!CheckEvent(event))
    {
        ErrorString(Format("Invalid render event %d for a command buffer (the events are 0 to %d)", event,
                           m_EventCount - 1)
                        .c_str());
        return false;
    }
    if (buffer == nullptr)
    {
        ErrorString("A null command buffer cannot be added");
        return false;
    }
    dynamic_array<RenderingCommandBuffer*>& list = m_Lists[event];
    // Doubles the capacity as entries arrive, giving 1, 2, 4, 8, so repeated adding does not
    // reallocate each time.
    if (list.size() == list.capacity())
        list.reserve(list.capacity() == 0 ? 1 : list.capacity() * 2);
    list.push_back(buffer);
    buffer->AddRef();
    return true;
}

// Removes each occurrence of the buffer from one event while keeping the order of the rest.
// Removing A from A, B, A, C leaves B, C and drops two references.
void RenderEventsContext::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (!CheckEvent(event) || buffer == nullptr)
        return;
    dynamic_array<RenderingCommandBuffer*>& list = m_Lists[event];
    size_t kept = 0;
    int removed = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == buffer)
            ++removed;
        else
            list[kept++] = list[i];
    }
    // Shrinks the list before any reference is dropped, because the last Release may delete the
    // buffer and the list must not still point to it.
    list.resize_uninitialized(kept);
    for (int i = 0; i < removed; ++i)
        buffer->Release();
}

void RenderEventsContext::RemoveCommandBuffers(int event)
{
    if (!CheckEvent(event))
        return;
    for (RenderingCommandBuffer* buffer : m_Lists[event])
        buffer->Release();
    m_Lists[event].clear_dealloc();
}

void RenderEventsContext::RemoveAllCommandBuffers()
{
    for (int event = 0; event < m_EventCount; ++event)
        RemoveCommandBuffers(event);
}

// Hands out the list's own storage and adds no references. The pointer is valid only until that
// event's list changes. An invalid event gives null and a count of 0.
RenderingCommandBuffer* const* RenderEventsContext::GetCommandBuffers(int event, int& count) const
{
    if (!CheckEvent(event))
    {
        count = 0;
        return nullptr;
    }
    count = int(m_Lists[event].size());
    return m_Lists[event].data();
}

// Counts entries, not distinct buffers, so one buffer added to three events counts as 3.
int RenderEventsContext::GetCommandBufferCount() const
{
    int count = 0;
    for (int event = 0; event < m_EventCount; ++event)
        count += int(m_Lists[event].size());
    return count;
}

void RenderEventsContext::ExecuteCommandBuffers(int event, ShaderLab::ShaderPassContext& context,
                                                CameraView* view) const
{
    if (!CheckEvent(event))
        return;
    // A buffer run here may change the list (a script callback): run over a copy.
    const dynamic_array<RenderingCommandBuffer*>& list = m_Lists[event];
    if (list.empty())
        return;
    // Buffers added during the loop are not in the copy and first run the next time the event is
    // executed.
    std::vector<RenderingCommandBuffer*> buffers(list.begin(), list.end());
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Execute(context, view);
}

// A buffer listed under several events is visited more than once; the first visit empties its
// list, so the later ones find nothing to release.
void RenderEventsContext::ReleaseTemporaryTextures()
{
    for (int event = 0; event < m_EventCount; ++event)
        for (RenderingCommandBuffer* buffer : m_Lists[event])
            buffer->ReleaseTemporaryTextures();
}

// --- Lights ---

RenderEventsContext& GetLightRenderEvents(int32_t lightInstanceID)
{
    // The subscript inserts a null entry for a new light, and binding it by reference lets the
    // assignment below store the new context in the map. The returned context stays valid until
    // the light is released or purged.
    RenderEventsContext*& context = LightRenderEventsMap()[lightInstanceID];
    if (context == nullptr)
        context = new RenderEventsContext(kLightEventCount);
    return *context;
}

// Looks up without creating, so asking about a light that has no buffers does not add an entry.
// Returns null in that case.
RenderEventsContext* FindLightRenderEvents(int32_t lightInstanceID)
{
    auto& map = LightRenderEventsMap();
    auto it = map.find(lightInstanceID);
    return it != map.end() ? it->second : nullptr;
}

void ReleaseLightRenderEvents(int32_t lightInstanceID)
{
    auto& map = LightRenderEventsMap();
    auto it = map.find(lightInstanceID);
    if (it == map.end())
        return;
    // Comes before the delete because the context's destructor frees only its lists; dropping the
    // references on the buffers is a separate step.
    it->second->RemoveAllCommandBuffers();
    delete it->second;
    map.erase(it);
}

// Drops the entries of lights whose instance ID no longer maps to an object, for lights that went
// away without ReleaseLightRenderEvents being called.
void PurgeDeadLightRenderEvents()
{
    auto& map = LightRenderEventsMap();
    for (auto it = map.begin(); it != map.end();)
    {
        if (Object::IDToPointer(it->first) == nullptr)
        {
            it->second->RemoveAllCommandBuffers();
            delete it->second;
            // erase returns the next entry, so the iterator advances here or in the else branch,
            // never both; stepping an erased iterator would be invalid.
            it = map.erase(it);
        }
        else
            ++it;
    }
}

// --- Clearing inside the viewport ---

void ClearRenderTargetInViewport(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil,
                                 ShaderLab::ShaderPassContext& context)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    // True only when the viewport covers the entire target. On a 1920 by 1080 target, a viewport
    // of 960 by 1080 at 0, 0 is not whole.
    const bool whole = viewport.x == 0 && viewport.y == 0 &&
                       viewport.width == device.GetCurrentTargetWidth() &&
                       viewport.height == device.GetCurrentTargetHeight();
    // A device clear is used when it cannot reach beyond the viewport, either because the hardware
    // limits it or because there is nothing outside. Otherwise a quad is drawn, so pixels outside
    // the viewport keep their contents.
    if (GetGraphicsCaps().clearsOnlyInViewport || whole)
        device.Clear(clearFlags, color, depth, stencil);
    else
        DrawClearQuad(clearFlags, color, context);
}
