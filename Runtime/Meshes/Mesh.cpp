/*
 * Holds a mesh's geometry in a reference-counted block and manages its life, its vertex channels
 * and its indices. Readers can hold the block through AcquireSharedMeshData, and UnshareMeshData
 * gives the mesh a private copy before a change. Edits are reported through SetChannelsDirty,
 * which raises dirty flags, drops derived data and tells the users; CreateMeshIfNeeded later
 * passes a dirty mesh to the installed buffer builder. Colour bytes may be stored with red and
 * blue exchanged to suit the device, and a flag records which order is in place. MainThreadCleanup
 * tells users before it frees anything.
 */
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBuffers.h"

#include "Runtime/Foundation/Containers/IDFreeList.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace
{
// Hooks installed from outside through the setters below. They are atomic so that a caller can
// load one into a local, test it and call it without it changing in between.
std::atomic<Mesh::MeshBufferBuilder> g_MeshBufferBuilder{nullptr};
std::atomic<Mesh::IntermediateUserNotifier> g_MeshIntermediateNotifier{nullptr};

// Small non-zero IDs for live meshes, reused after release.
struct MeshInternalIDs
{
    std::mutex lock;
    IDFreeList ids;
};
// Allocated once and never deleted, so a mesh destroyed during program exit can still give its ID
// back.
MeshInternalIDs& GetMeshInternalIDs()
{
    static MeshInternalIDs* ids = new MeshInternalIDs();
    return *ids;
}

void RegisterMeshClass()
{
    Mesh::RegisterClass();
}

// The constructor of the static instance registers the class callback during static
// initialisation, before main runs.
struct MeshClassHooks
{
    MeshClassHooks()
    {
        RegisterInitializeClassCallback(Mesh::GetClassIDStatic(), &RegisterMeshClass, nullptr, nullptr,
                                        nullptr);
    }
} s_MeshClassHooks;
} // namespace

// Multiplies by the matrix as given, with no inverse transpose taken here, and scales the result
// back to unit length. A matrix that doubles sizes turns (0, 0, 1) into (0, 0, 2), which is
// returned as (0, 0, 1). Results no longer than 0.00001 become the zero vector, which avoids
// dividing by almost nothing.
Vector3f TransformMeshNormal(const Matrix3x3f& matrix, const Vector3f& normal)
{
    const Vector3f transformed = matrix.MultiplyVector3(normal);
    const float length = Magnitude(transformed);
    if (length > 0.00001f)
        return transformed / length;
    return Vector3f(0.0f, 0.0f, 0.0f);
}

// The matrix applies to the direction alone; w is carried over unchanged.
Vector4f TransformMeshTangent(const Matrix3x3f& matrix, const Vector4f& tangent)
{
    const Vector3f xyz = TransformMeshNormal(matrix, Vector3f(tangent.x, tangent.y, tangent.z));
    return Vector4f(xyz, tangent.w);
}

// --- SharedMeshGeometry ---

SharedMeshGeometry::SharedMeshGeometry()
{
    // New geometry starts with one default sub-mesh rather than none.
    m_SubMeshes.resize_initialized(1, SubMesh());
}

// The base is default-constructed instead of copied, so the copy starts with its own reference and
// not with the count of the source. UnshareMeshData relies on this when it installs the copy
// without calling AddRef.
SharedMeshGeometry::SharedMeshGeometry(const SharedMeshGeometry& other)
    : SharedMeshData(), m_VertexData(other.m_VertexData), m_IndexBuffer(other.m_IndexBuffer),
      m_SubMeshes(other.m_SubMeshes), m_Bindpose(other.m_Bindpose), m_Skin(other.m_Skin),
      m_Skin2(other.m_Skin2), m_Skin1(other.m_Skin1)
{
}

SharedMeshGeometry::~SharedMeshGeometry() = default;

// --- Mesh ---

Mesh::Mesh(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SharedData(new SharedMeshGeometry())
{
}

// Also works after MainThreadCleanup, which leaves a null pointer and a zero ID, so nothing is
// released twice.
Mesh::~Mesh()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
    ReleaseInternalMeshID();
}

void Mesh::SetBufferBuilder(MeshBufferBuilder builder)
{
    g_MeshBufferBuilder.store(builder);
}

Mesh::MeshBufferBuilder Mesh::GetBufferBuilder()
{
    return g_MeshBufferBuilder.load();
}

void Mesh::SetIntermediateUserNotifier(IntermediateUserNotifier notifier)
{
    g_MeshIntermediateNotifier.store(notifier);
}

Mesh::DeviceVertexSupport Mesh::GetDeviceVertexSupport()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    DeviceVertexSupport support;
    support.halfFloats = caps.hasVertexHalfFloats;
    // Every back end of the engine reads signed normalised byte components.
    support.signedBytes = true;
    support.swizzleColors = caps.usesOtherColorByteOrder;
    return support;
}

void Mesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UploadMeshData(!m_IsReadable);
    // An ID is taken on the first awake and kept through later ones; zero means none has been
    // assigned. The lock covers the allocator, which all meshes share.
    if (m_InternalMeshID == 0)
    {
        MeshInternalIDs& ids = GetMeshInternalIDs();
        std::lock_guard<std::mutex> guard(ids.lock);
        m_InternalMeshID = ids.ids.Allocate() & IDFreeList::kIndexMask;
    }
}

void Mesh::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    // Meshes the scene uses as colliders are cooked while they load.
    m_CollisionMesh.AwakeFromLoadThreaded(*this);
}

void Mesh::ThreadedCleanup()
{
    m_CollisionMesh.Cleanup();
}

// Returns the ID to the shared pool, where another mesh may pick it up. Clearing the field makes a
// second call do nothing.
void Mesh::ReleaseInternalMeshID()
{
    if (m_InternalMeshID == 0)
        return;
    MeshInternalIDs& ids = GetMeshInternalIDs();
    std::lock_guard<std::mutex> guard(ids.lock);
    ids.ids.Release(m_InternalMeshID);
    m_InternalMeshID = 0;
}

// Users are told first, while the geometry and device buffers still exist, and the lists are
// emptied after that. The device buffers go before the shared data. Afterwards m_SharedData is
// null, so AcquireSharedMeshData and UnshareMeshData must no longer be called.
void Mesh::MainThreadCleanup()
{
    NotifyObjectUsers(kDidDeleteMesh);
    m_ObjectUsers.Clear();
    NotifyIntermediateUsers(kIntermediateUserAssetDeleted);
    m_IntermediateUsers.Clear();
    m_CollisionMesh.Cleanup();
    // Deletes the device buffers and marks the copies stale.
    MeshGpuBuffers::UnloadFromGfxDevice(*this);
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
    ReleaseInternalMeshID();
    Super::MainThreadCleanup();
}

// The caller owns the added reference and has to Release it. While it is held the count is above
// 1, so UnshareMeshData copies the block instead of letting the mesh change it under the reader.
SharedMeshGeometry* Mesh::AcquireSharedMeshData() const
{
    m_SharedData->AddRef();
    return m_SharedData;
}

// Copy on write. With a count of 2 the mesh moves to a fresh copy and the old block drops to 1,
// kept alive by its other holder. Pointers into the geometry taken before the call may then refer
// to the old block, so fetch them afterwards.
void Mesh::UnshareMeshData()
{
    if (m_SharedData->GetRefCount() <= 1)
        return;
    SharedMeshGeometry* copy = new SharedMeshGeometry(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageData data;
    data.SetData(this, kClassID);
    // A user may take itself out while handling the message: step before delivering.
    ListNode<Object>* node = m_ObjectUsers.front();
    // The next node is remembered across the call, so a handler may remove its own node but not
    // the one after it.
    while (node != m_ObjectUsers.end())
    {
        ListNode<Object>* next = node->GetNext();
        SendMessageIfHandled(node->GetData(), message, data);
        node = next;
    }
}

void Mesh::NotifyIntermediateUsers(IntermediateUserEvent event)
{
    NotifyIntermediateUserList(m_IntermediateUsers, event);
}

// Does nothing until a notifier is installed. Nodes without an object are skipped, and the next
// node is read first so that the current one may leave the list during the call.
void Mesh::NotifyIntermediateUserList(List<IntermediateRenderer>& users, IntermediateUserEvent event)
{
    const IntermediateUserNotifier notifier = g_MeshIntermediateNotifier.load();
    if (notifier == nullptr)
        return;
    ListNode<IntermediateRenderer>* node = users.front();
    while (node != users.end())
    {
        ListNode<IntermediateRenderer>* next = node->GetNext();
        if (node->GetData() != nullptr)
            notifier(*node->GetData(), event);
        node = next;
    }
}

// Records what changed since the device buffers were built. Positions or indices also invalidate
// the collision data and the cached bone boxes; a change to colours alone leaves both in place.
// Users are notified in every case, even with an empty mask.
void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_Flags |= kVertexDataDirty;
    if (indicesChanged)
        m_Flags |= kIndexDataDirty;
    if ((channelMask & (1u << kShaderChannelVertex)) != 0 || indicesChanged)
    {
        m_CollisionMesh.VertexDataHasChanged();
        m_CachedBonesAABB.clear();
    }
    NotifyObjectUsers(kDidModifyMesh);
}

// Returns at once for a clean mesh. The flags are not cleared here, so without a builder the mesh
// stays dirty and the next call tries again.
void Mesh::CreateMeshIfNeeded()
{
    if ((m_Flags & (kVertexDataDirty | kIndexDataDirty)) == 0)
        return;
    const MeshBufferBuilder builder = g_MeshBufferBuilder.load();
    if (builder != nullptr)
        builder(*this);
}

// --- Channels ---

ChannelFormatDimension Mesh::GetChannelType(int channel) const
{
    const ChannelInfo& info = GetVertexData().GetChannel(channel);
    ChannelFormatDimension result;
    result.format = info.format;
    result.dimension = info.dimension;
    return result;
}

// Gives the address of the channel's first element. Vertices may be interleaved, so step by
// GetStride and not by the element size. Resizing the channels can move the data and leave the
// pointer stale.
uint8_t* Mesh::GetChannelPointer(int channel)
{
    VertexData& data = GetVertexData();
    return data.GetDataPtr() + data.GetChannelOffset(channel);
}

uint8_t* Mesh::GetChannelPointer(int channel, size_t vertex)
{
    return GetChannelPointer(channel) + vertex * GetStride(channel);
}

// Converts whatever format is stored to three floats per vertex. The caller provides room for one
// element per vertex, as with the other extract methods.
bool Mesh::ExtractVertexArray(Vector3f* out) const
{
    return GetVertexData().CopyChannelsConverted(kShaderChannelVertex, kChannelFormatFloat, 3, out);
}

bool Mesh::ExtractNormalArray(Vector3f* out) const
{
    return GetVertexData().CopyChannelsConverted(kShaderChannelNormal, kChannelFormatFloat, 3, out);
}

bool Mesh::ExtractTangentArray(Vector4f* out) const
{
    return GetVertexData().CopyChannelsConverted(kShaderChannelTangent, kChannelFormatFloat, 4, out);
}

// uv counts from 0 to 3 and is added to the first texture coordinate channel; other values return
// false without touching the output.
bool Mesh::ExtractUvArray(int uv, float* out, int dimension) const
{
    if (uv < 0 || uv > 3)
        return false;
    return GetVertexData().CopyChannelsConverted(kShaderChannelTexCoord0 + uv, kChannelFormatFloat, dimension,
                                                 out);
}

// Gives colours in red, green, blue, alpha order whatever the stored order is. Packed colours are
// copied one by one so that a device swizzle can be undone; other formats go through the general
// conversion, since the swizzle applies to packed colours alone.
bool Mesh::ExtractColorArray(ColorRGBA32* out) const
{
    const VertexData& data = GetVertexData();
    if (!data.HasChannel(kShaderChannelColor))
        return false;
    const ChannelInfo& info = data.GetChannel(kShaderChannelColor);
    if (info.format != kChannelFormatColor || info.dimension != 4)
        return data.CopyChannelsConverted(kShaderChannelColor, kChannelFormatColor, 4, out);
    const bool swizzled = GetVertexColorsSwizzled();
    const StrideIterator<ColorRGBA32> end = GetColorEnd();
    size_t i = 0;
    for (StrideIterator<ColorRGBA32> it = GetColorBegin(); it != end; ++it, ++i)
    {
        out[i] = *it;
        if (swizzled)
            std::swap(out[i].r, out[i].b);
    }
    return true;
}

// Same two paths as the byte version, with bytes scaled to 0..1: 255 becomes 1.0 and 51 becomes
// 0.2. The exchange is made on a local copy, so the mesh keeps its order.
bool Mesh::ExtractColorArray(ColorRGBAf* out) const
{
    const VertexData& data = GetVertexData();
    if (!data.HasChannel(kShaderChannelColor))
        return false;
    const ChannelInfo& info = data.GetChannel(kShaderChannelColor);
    if (info.format != kChannelFormatColor || info.dimension != 4)
        return data.CopyChannelsConverted(kShaderChannelColor, kChannelFormatFloat, 4, out);
    const bool swizzled = GetVertexColorsSwizzled();
    const StrideIterator<ColorRGBA32> end = GetColorEnd();
    size_t i = 0;
    for (StrideIterator<ColorRGBA32> it = GetColorBegin(); it != end; ++it, ++i)
    {
        ColorRGBA32 c = *it;
        if (swizzled)
            std::swap(c.r, c.b);
        out[i] = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
    return true;
}

// Copies one whole stream as raw bytes, with no conversion of formats or colour order. The element
// size must equal the stream's stride and the count the vertex count; a mismatch is logged and
// returns false. An empty stream succeeds even with a null destination.
bool Mesh::GetVertexData(void* dst, size_t elementSize, size_t count, int stream) const
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        ErrorStringObject(
            Format("GetVertexData() stream index %d is out of range (0-%d).", stream, kMaxVertexStreams - 1)
                .c_str(),
            GetInstanceID());
        return false;
    }
    const VertexData& data = GetVertexData();
    const StreamInfo& info = data.GetStream(stream);
    if (elementSize != info.stride)
    {
        ErrorStringObject(Format("Array in GetVertexData() has wrong element size. Got %zu but expected %d.",
                                 elementSize, int(info.stride))
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    const size_t vertexCount = data.GetVertexCount();
    if (count != vertexCount)
    {
        ErrorStringObject(
            Format("Array in GetVertexData() has wrong size. Got %zu but expected %zu.", count, vertexCount)
                .c_str(),
            GetInstanceID());
        return false;
    }
    const size_t bytes = size_t(info.stride) * count;
    if (bytes == 0)
        return true;
    // The stream must lie inside the block, whatever state the data was left in.
    if (dst == nullptr || data.GetDataPtr() == nullptr || size_t(info.offset) > data.GetDataSize() ||
        bytes > data.GetDataSize() - info.offset)
    {
        ErrorStringObject("GetVertexData() stream lies outside the vertex data.", GetInstanceID());
        return false;
    }
    std::memcpy(dst, data.GetDataPtr() + info.offset, bytes);
    return true;
}

// Skinned meshes and those with blend shapes get the fixed hot and cold split. Otherwise streams 1
// and up keep their channels and stream 0 claims every other one, present or not, so a newly added
// channel lands in stream 0.
VertexStreamsLayout Mesh::CalculateStreamsLayout() const
{
    if (!GetSkin().empty() || GetBlendShapeChannelCount() != 0)
        return kVertexStreamsSkinnedHotColdSplit;
    VertexStreamsLayout layout;
    const VertexData& data = GetVertexData();
    uint32_t others = 0;
    for (int s = 1; s < kMaxVertexStreams; ++s)
    {
        layout.channelMasks[s] = data.GetStream(s).channelMask;
        others |= layout.channelMasks[s];
    }
    layout.channelMasks[0] = kShaderChannelsAllMask & ~others;
    return layout;
}

// Adds and removes channels by bit mask while the vertex count stays the same.
void Mesh::ResizeChannels(uint32_t add, uint32_t remove, const VertexChannelsLayout& layout)
{
    VertexData& data = GetVertexData();
    data.ResizeWithChannels(data.GetVertexCount(), add, remove, CalculateStreamsLayout(), layout);
}

void Mesh::CreateDefaultFormatChannel(int channel)
{
    ResizeChannels(1u << channel, 0, kVertexChannelsDefault);
}

// Starts from the default layout and overrides the one channel being added. Format and dimension
// are stored as bytes, so they must fit in 8 bits.
void Mesh::CreateCustomFormatChannel(int channel, int format, int dimension)
{
    VertexChannelsLayout layout = kVertexChannelsDefault;
    layout.channels[channel].format = uint8_t(format);
    layout.channels[channel].dimension = uint8_t(dimension);
    ResizeChannels(1u << channel, 0, layout);
}

void Mesh::RemoveChannel(int channel)
{
    ResizeChannels(0, 1u << channel, kVertexChannelsDefault);
}

// Converts channels the device cannot read to floats and leaves the others in their format. The
// layout is first filled with the current formats so that the resize has an entry for each
// channel.
void Mesh::UpdateVertexFormat()
{
    const DeviceVertexSupport support = GetDeviceVertexSupport();
    VertexData& data = GetVertexData();
    VertexChannelsLayout layout;
    uint32_t converted = 0;
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
    {
        const ChannelInfo& info = data.GetChannel(ch);
        layout.channels[ch].format = info.format;
        layout.channels[ch].dimension = info.dimension;
        if (!info.IsValid())
            continue;
        if ((info.format == kChannelFormatFloat16 && !support.halfFloats) ||
            (info.format == kChannelFormatByte && !support.signedBytes))
        {
            layout.channels[ch].format = kChannelFormatFloat;
            converted |= 1u << ch;
        }
        // Float normals are brought to three components. A half-float normal with four, on a
        // device without half floats, is changed to float above and to three components here.
        if (ch == kShaderChannelNormal && layout.channels[ch].format == kChannelFormatFloat &&
            info.dimension != 3)
        {
            layout.channels[ch].dimension = 3;
            converted |= 1u << ch;
        }
    }
    if (converted != 0)
        data.ResizeWithChannels(data.GetVertexCount(), converted, 0, CalculateStreamsLayout(), layout);
    // Runs after the resize because it looks at the colour channel's final format.
    SwizzleVertexColorsIfNeeded(true);
}

void Mesh::InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    GetVertexData().InitChannelsToDefaults(firstVertex, count, channelMask);
}

// Swaps the bytes in place and does not touch the swizzle flag, which the callers update. It
// treats the channel as packed bytes, and a second run restores the first order.
void Mesh::ExchangeColorRedBlue()
{
    const StrideIterator<ColorRGBA32> end = GetColorEnd();
    for (StrideIterator<ColorRGBA32> it = GetColorBegin(); it != end; ++it)
        std::swap(it->r, it->b);
}

// Brings the colours to the device's order. Bytes are exchanged when the flag and the wanted order
// differ, so repeated calls change nothing more. With convert false only the flag moves, which is
// right when the bytes already have the device's order.
void Mesh::SwizzleVertexColorsIfNeeded(bool convert)
{
    const ChannelInfo& color = GetVertexData().GetChannel(kShaderChannelColor);
    // A missing or non-packed colour channel has no byte order, so the flag is cleared.
    if (!color.IsValid() || color.format != kChannelFormatColor)
    {
        SetFlag(kVertexColorsSwizzled, false);
        return;
    }
    const bool wanted = GetDeviceVertexSupport().swizzleColors;
    if (wanted != GetVertexColorsSwizzled() && convert)
        ExchangeColorRedBlue();
    SetFlag(kVertexColorsSwizzled, wanted);
}

// Returns to red, green, blue, alpha order. With convert false the flag is dropped and the bytes
// stay as they are.
void Mesh::UnswizzleVertexColors(bool convert)
{
    if (GetVertexColorsSwizzled() && convert)
        ExchangeColorRedBlue();
    SetFlag(kVertexColorsSwizzled, false);
}

// --- Indices and sub-meshes ---

size_t Mesh::GetSubMeshIndex(size_t i) const
{
    const size_t count = GetSubMeshCount();
    if (count == 0)
        return 0;
    // The empty case is handled above because count - 1 would wrap around.
    return std::min(i, count - 1);
}

// firstByte is an offset in bytes, so it is added before the cast to 16-bit indices. Null means
// there are no indices or the sub-mesh starts past their end.
const uint16_t* Mesh::GetSubMeshBuffer16(size_t i) const
{
    const dynamic_array<uint8_t>& indices = GetIndexBuffer();
    if (indices.empty() || GetSubMeshFast(i).firstByte >= indices.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(indices.data() + GetSubMeshFast(i).firstByte);
}

DrawBuffersRange Mesh::GetSubMeshDrawBuffersRange(size_t i, bool tessellating) const
{
    const SubMesh& sub = GetSubMeshFast(i);
    DrawBuffersRange range;
    range.topology = sub.topology;
    range.firstIndexByte = sub.firstByte;
    range.indexCount = sub.indexCount;
    range.baseVertex = sub.baseVertex;
    range.firstVertex = sub.firstVertex;
    range.vertexCount = sub.vertexCount;
    // Quads are drawn from their prepared triangle list, except when tessellating, where strips
    // use theirs instead. The vertex range stays as it is, as both index lists refer to the same
    // vertices.
    const bool useTriangleList =
        tessellating ? sub.topology == kPrimitiveTriangleStrip : sub.topology == kPrimitiveQuads;
    if (useTriangleList)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = sub.triangleListFirstByte;
        range.indexCount = sub.triangleListIndexCount;
    }
    return range;
}

// Reverses the bytes of each 16-bit index in place: 0x1234 becomes 0x3412. An odd byte at the end
// is left alone.
void Mesh::ByteSwapIndices()
{
    dynamic_array<uint8_t>& indices = GetIndexBuffer();
    for (size_t i = 0; i + 1 < indices.size(); i += 2)
        std::swap(indices[i], indices[i + 1]);
}

// Checks that each index is below vertexCount, without adding a sub-mesh's base vertex. With a
// null array the mesh's own buffer is checked and the count argument is replaced. No indices at
// all count as valid.
bool Mesh::ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices16, size_t count) const
{
    if (indices16 == nullptr)
    {
        const dynamic_array<uint8_t>& own = GetIndexBuffer();
        count = own.size() / 2;
        for (size_t i = 0; i < count; ++i)
        {
            uint16_t index;
            std::memcpy(&index, own.data() + i * 2, 2);
            if (index >= vertexCount)
                return false;
        }
        return true;
    }
    for (size_t i = 0; i < count; ++i)
        if (indices16[i] >= vertexCount)
            return false;
    return true;
}

uint32_t Mesh::GetTopologyMask() const
{
    uint32_t mask = 0;
    // One bit per topology in use. Masking with 31 keeps the shift within 32 bits.
    for (const SubMesh& sub : GetSubMeshes())
        mask |= 1u << (uint32_t(sub.topology) & 31u);
    return mask;
}

// Counts from the index numbers alone, so degenerate strip triangles are included. Each quad
// counts as two triangles: 8 indices give 4.
uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    for (const SubMesh& sub : GetSubMeshes())
    {
        const uint32_t n = sub.indexCount;
        switch (sub.topology)
        {
        case kPrimitiveTriangles:
            total += n / 3;
            break;
        case kPrimitiveTriangleStrip:
            // The test keeps the unsigned subtraction from wrapping when a strip has fewer than
            // two indices.
            total += n > 2 ? n - 2 : 0;
            break;
        case kPrimitiveQuads:
            total += (n / 4) * 2;
            break;
        case kPrimitiveLines:
            total += n / 2;
            break;
        case kPrimitiveLineStrip:
            total += n > 1 ? n - 1 : 0;
            break;
        case kPrimitivePoints:
            total += n;
            break;
        default:
            break;
        }
    }
    return total;
}

// Counts triangles for lists and strips; other topologies add nothing. Lists are taken at a third
// of their index count, while strips are read so that triangles with a repeated index can be left
// out.
uint32_t Mesh::CalculateTriangleCount() const
{
    uint32_t total = 0;
    const dynamic_array<uint8_t>& indices = GetIndexBuffer();
    const size_t indexTotal = indices.size() / 2;
    for (const SubMesh& sub : GetSubMeshes())
    {
        if (sub.topology == kPrimitiveTriangles)
            total += sub.indexCount / 3;
        else if (sub.topology == kPrimitiveTriangleStrip && sub.indexCount >= 3)
        {
            // Only indices that lie inside the buffer are read.
            const size_t first = sub.firstByte / 2;
            if (first >= indexTotal)
                continue;
            const size_t count = std::min<size_t>(sub.indexCount, indexTotal - first);
            auto at = [&](size_t i)
            {
                uint16_t value;
                std::memcpy(&value, indices.data() + (first + i) * 2, 2);
                return value;
            };
            // Each index from the third on closes a triangle with the two before it. The strip 0 1
            // 2 2 3 has three such triples, but only 0 1 2 has distinct corners, so it adds 1.
            for (size_t i = 2; i < count; ++i)
            {
                const uint16_t a = at(i - 2), b = at(i - 1), c = at(i);
                if (a != b && b != c && a != c)
                    ++total;
            }
        }
    }
    return total;
}

// The limit applies to each sub-mesh by itself, not to the sum; exactly 300 vertices still passes.
bool Mesh::IsSuitableSizeForDynamicBatching() const
{
    for (const SubMesh& sub : GetSubMeshes())
        if (sub.vertexCount > 300)
            return false;
    return true;
}

// Falls back to the nearest lower set: asking for the third one on a mesh that has just the first
// returns the first. Channels above the last set are clamped to it, and -1 means none was found.
int Mesh::GetPreferredTexCoordChannel(int channel) const
{
    if (channel < kShaderChannelTexCoord0)
        return -1;
    const int last = std::min(channel, int(kShaderChannelTexCoord3));
    for (int ch = last; ch >= kShaderChannelTexCoord0; --ch)
        if (HasChannel(ch))
            return ch;
    return -1;
}

// Writes a run of elements into one channel and leaves the neighbouring channels of each vertex
// alone. It does not mark the mesh dirty, so the caller has to follow up with SetChannelsDirty.
void Mesh::WriteChannel(int channel, const void* src, size_t elementSize, uint32_t firstVertex,
                        uint32_t count)
{
    VertexData& data = GetVertexData();
    if (!data.HasChannel(channel) || data.GetDataPtr() == nullptr || firstVertex >= data.GetVertexCount())
        return;
    // Limits the run to existing vertices: 20 from vertex 90 of 100 become 10. The check above
    // ensures the subtraction cannot wrap.
    count = std::min(count, data.GetVertexCount() - firstVertex);
    elementSize = std::min<size_t>(elementSize, data.GetChannel(channel).CalcSize());
    const uint32_t stride = data.GetChannelStride(channel);
    uint8_t* dst = data.GetDataPtr() + data.GetChannelOffset(channel) + size_t(firstVertex) * stride;
    const uint8_t* from = static_cast<const uint8_t*>(src);
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(dst + size_t(v) * stride, from + size_t(v) * elementSize, elementSize);
}

// The reverse of WriteChannel, with the same limits. If the channel is missing or the start is out
// of range, dst is left untouched, so the caller should fill it beforehand.
void Mesh::ReadChannel(int channel, void* dst, size_t elementSize, uint32_t firstVertex, uint32_t count) const
{
    const VertexData& data = GetVertexData();
    if (!data.HasChannel(channel) || data.GetDataPtr() == nullptr || firstVertex >= data.GetVertexCount())
        return;
    count = std::min(count, data.GetVertexCount() - firstVertex);
    elementSize = std::min<size_t>(elementSize, data.GetChannel(channel).CalcSize());
    const uint32_t stride = data.GetChannelStride(channel);
    const uint8_t* src = data.GetDataPtr() + data.GetChannelOffset(channel) + size_t(firstVertex) * stride;
    uint8_t* to = static_cast<uint8_t*>(dst);
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(to + size_t(v) * elementSize, src + size_t(v) * stride, elementSize);
}

// Returns null if the object cannot be produced. The instance ID comes first, then Reset sets the
// defaults, and AwakeFromLoad runs last because it uploads the data and takes the internal mesh
// ID.
Mesh* CreateMesh(AwakeFromLoadMode mode, MemLabelId label)
{
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, label, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    Object::AllocateAndAssignInstanceID(mesh);
    mesh->Reset();
    mesh->AwakeFromLoad(mode);
    return mesh;
}
