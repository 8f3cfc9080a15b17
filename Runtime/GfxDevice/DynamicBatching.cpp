/*
 * Merges small meshes and sprites into one chunk of the dynamic vertex buffer, so that a single
 * draw covers them. BeginDynamicBatching reserves the chunk and resets the shared state, the mesh
 * and sprite calls transform vertices and append rebased indices at its write pointers, and
 * EndDynamicBatching releases the chunk with the counts really used and draws it with an identity
 * world matrix. Begin has to come first: without an open batch the other calls do nothing. A part
 * that does not fit is left out whole and counted as dropped. DrawMeshForMatrices is the unbatched
 * way, with one draw per object.
 */
#include "Runtime/GfxDevice/DynamicBatching.h"

#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace
{
// One state serves every device, so only one batch can be open at a time. The write pointers and
// the vertex and index counts have to advance together.
DynamicBatchState gBatch;

double BatchClockSeconds()
{
    using namespace std::chrono;
    // A steady clock never runs backwards, so the difference of two readings cannot be negative.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void WriteFloats(uint8_t* destination, const float* values, int count)
{
    // Copied as bytes because a vertex stream need not be aligned for floats.
    std::memcpy(destination, values, sizeof(float) * size_t(count));
}

Vector3f ReadVector3(const uint8_t* source)
{
    float v[3];
    std::memcpy(v, source, sizeof(v));
    return Vector3f(v[0], v[1], v[2]);
}

// The inverse transpose of the matrix's 3x3 part (its cofactors over the determinant);
// the plain 3x3 part when it cannot be inverted.
void InverseTranspose3x3(const Matrix4x4f& m, float out[9])
{
    // The names follow the rows of the 3x3 part: a, b, c is the first row.
    const float a = m.Get(0, 0), b = m.Get(0, 1), c = m.Get(0, 2);
    const float d = m.Get(1, 0), e = m.Get(1, 1), f = m.Get(1, 2);
    const float g = m.Get(2, 0), h = m.Get(2, 1), i = m.Get(2, 2);
    const float cof[9] = {e * i - f * h,    -(d * i - f * g), d * h - e * g,
                          -(b * i - c * h), a * i - c * g,    -(a * h - b * g),
                          b * f - c * e,    -(a * f - c * d), a * e - b * d};
    // The determinant is expanded along the first row and reuses its cofactors. For a scale of (2,
    // 1, 1) the diagonal cofactors are 1, 2, 2 and the determinant is 2, which gives 0.5, 1, 1:
    // normals shrink along the stretched axis. The result is not normalised.
    const float det = a * cof[0] + b * cof[1] + c * cof[2];
    // Only an exact zero counts as not invertible; it would otherwise be a division by zero.
    if (det == 0.0f)
    {
        const float plain[9] = {a, b, c, d, e, f, g, h, i};
        std::memcpy(out, plain, sizeof(plain));
        return;
    }
    // out is row-major: row r of the result applied to a normal.
    for (int k = 0; k < 9; ++k)
        out[k] = cof[k] / det;
}
} // namespace

DynamicBatchState& GetDynamicBatchState()
{
    return gBatch;
}

uint32_t BatchVertexSource::GetChannelMask() const
{
    uint32_t mask = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (channelOffsets[c] >= 0)
            mask |= 1u << c;
    return mask;
}

// Sizes in bytes: three floats for position and normal, four for a tangent, two for a texture
// coordinate, and a packed 4-byte colour. Other channels have size 0.
int GetBatchChannelSize(int channel)
{
    switch (channel)
    {
    case kShaderChannelVertex:
    case kShaderChannelNormal:
        return 12;
    case kShaderChannelColor:
        return 4;
    case kShaderChannelTangent:
        return 16;
    default:
        return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3 ? 8 : 0;
    }
}

// Packs the channels without gaps in ascending channel order. Colour and TexCoord0 alone get
// offsets 0 and 4 and a stride of 12. An empty mask leaves the stride at 0, which
// BeginDynamicBatching refuses.
BatchVertexLayout BuildBatchVertexLayout(uint32_t channelMask)
{
    BatchVertexLayout layout;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        layout.offsets[c] = int16_t(layout.stride);
        layout.stride += uint32_t(GetBatchChannelSize(c));
        layout.channelMask |= 1u << c;
    }
    return layout;
}

bool CanUseDynamicBatching(int indexCount, int vertexCount, int channelCount)
{
    // The second limit bounds the amount of data to transform, so a mesh with many channels may
    // have fewer vertices than the first limit allows.
    return indexCount > 0 && vertexCount <= kDynamicBatchMeshMaxVertices &&
           vertexCount * channelCount <= kDynamicBatchMeshMaxChannelVertices;
}

// Closes the gaps between the lowest and highest channel set from colour to TexCoord3: a mask with
// TexCoord0 and TexCoord2 also gets TexCoord1. Channels outside that range are neither examined
// nor added.
uint32_t WidenBatchChannelMask(uint32_t channelMask)
{
    int lowest = -1, highest = -1;
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        if (lowest < 0)
            lowest = c;
        highest = c;
    }
    // The test of lowest covers a mask with none of these channels, where c would start at -1 and
    // be used as a shift count.
    for (int c = lowest; lowest >= 0 && c <= highest; ++c)
        channelMask |= 1u << c;
    return channelMask;
}

int MaxBatchIndicesForPart(int count, bool stitch)
{
    // The worst case for a strip is two joining indices in front and one padding index behind.
    return stitch ? count + 3 : count;
}

// Rebases a part's indices from its source vertices to its place in the batch. Two strips 0, 1, 2
// of three vertices each become 0, 1, 2, 2 and then 2, 3, 3, 4, 5, 5. The repeated indices form
// triangles without area that join the strips.
int AppendBatchIndices(uint16_t* destination, const uint16_t* source, int count, int firstVertex,
                       int verticesSoFar, bool stitch, bool previousPart)
{
    if (count <= 0)
        return 0;
    const int offset = verticesSoFar - firstVertex;
    int written = 0;
    if (stitch && previousPart)
    {
        // Reads the index before the destination, so previousPart may be true only when that index
        // was already written to the same buffer.
        destination[0] = destination[-1];
        destination[1] = uint16_t(source[0] + offset);
        written = 2;
    }
    for (int i = 0; i < count; ++i)
        destination[written++] = uint16_t(source[i] + offset);
    // Padding to an even count makes the next part start at an even position; otherwise the
    // winding of its triangles would be reversed.
    if (stitch && (count & 1) != 0)
    {
        destination[written] = destination[written - 1];
        ++written;
    }
    return written;
}

// Quad 0, 1, 2, 3 becomes triangles 0, 1, 2 and 0, 2, 3. Indices left over after the last full
// quad are ignored. The destination needs room for count / 4 * 6 indices.
int ExpandQuadIndices(uint16_t* destination, const uint16_t* source, int count)
{
    int written = 0;
    for (int q = 0; q + 4 <= count; q += 4)
    {
        const uint16_t a = source[q], b = source[q + 1], c = source[q + 2], d = source[q + 3];
        const uint16_t tri[6] = {a, b, c, a, c, d};
        std::memcpy(destination + written, tri, sizeof(tri));
        written += 6;
    }
    return written;
}

// For strips the joining triangles are counted too: the ten indices of two stitched three-vertex
// strips give 8.
int BatchPrimitiveCount(GfxPrimitiveType topology, int n)
{
    int count = 0;
    switch (topology)
    {
    case kPrimitiveTriangles:
        count = n / 3;
        break;
    case kPrimitiveTriangleStrip:
        count = n - 2;
        break;
    case kPrimitiveQuads:
        count = n / 4 * 2;
        break;
    case kPrimitiveLines:
        count = n / 2;
        break;
    case kPrimitiveLineStrip:
        count = n - 1;
        break;
    case kPrimitivePoints:
        count = n;
        break;
    default:
        break;
    }
    // Strips with too few indices would come out negative, for example a triangle strip of one
    // index as -1.
    return count > 0 ? count : 0;
}

// Writes count vertices from first onwards in the batch's layout. Positions, normals and tangents
// go through the matrix, the other channels are copied. The caller has to make sure that the
// destination has room and the source range exists.
void TransformVerticesIntoBatch(uint8_t* destination, const BatchVertexLayout& layout,
                                const Matrix4x4f& matrix, const BatchVertexSource& source, int first,
                                int count, int flags)
{
    static const float kDefaultNormal[3] = {0.0f, 0.0f, -1.0f};
    static const float kDefaultTangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
    static const uint8_t kDefaultColor[4] = {255, 255, 255, 255};
    static const float kDefaultUV[2] = {0.0f, 0.0f};

    // What each vertex gets is decided once, into locals: the vertices are written through a
    // byte pointer, which may alias the layout, the source record and the matrix, so reading
    // those inside the loop would load them again for every vertex.
    const Matrix4x4f m = matrix;
    const int16_t* src = source.channelOffsets;
    const int16_t* dst = layout.offsets;
    // An input offset of -1 switches a channel's transform off in the loop, either because the
    // layout has no place for it or because the source lacks it.
    const int positionIn = dst[kShaderChannelVertex] >= 0 ? src[kShaderChannelVertex] : -1;
    const int positionOut = dst[kShaderChannelVertex];
    // The inverse transpose keeps normals perpendicular to the surface under non-uniform scale.
    // Without the flag they are transformed as plain directions.
    const bool inverseTranspose = (flags & kBatchInverseTransposeNormals) != 0;
    float normalMatrix[9] = {};
    if (inverseTranspose)
        InverseTranspose3x3(m, normalMatrix);
    const int normalOut = dst[kShaderChannelNormal];
    const int normalIn = normalOut >= 0 ? src[kShaderChannelNormal] : -1;
    const int tangentOut = dst[kShaderChannelTangent];
    const int tangentIn = tangentOut >= 0 ? src[kShaderChannelTangent] : -1;

    // The other channels are copied from the source, or written with a constant default.
    struct Copy
    {
        int in;
        int out;
        int size;
        const void* constant;
    };
    // The two extra places are for the default normal and tangent, which are added ahead of the
    // channel loop.
    Copy copies[kShaderChannelCount + 2];
    int copyCount = 0;
    if (normalOut >= 0 && normalIn < 0 && (flags & kBatchDefaultNormal))
        copies[copyCount++] = {-1, normalOut, 12, kDefaultNormal};
    if (tangentOut >= 0 && tangentIn < 0 && (flags & kBatchDefaultTangent))
        copies[copyCount++] = {-1, tangentOut, 16, kDefaultTangent};
    // A channel the layout has but the source lacks is written only if it has a default and its
    // flag is set; otherwise its bytes in the chunk stay untouched.
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
    {
        if (dst[c] < 0)
            continue;
        if (src[c] >= 0)
            copies[copyCount++] = {src[c], dst[c], GetBatchChannelSize(c), nullptr};
        else if (c == kShaderChannelColor && (flags & kBatchDefaultColor))
            copies[copyCount++] = {-1, dst[c], 4, kDefaultColor};
        else if (c == kShaderChannelTexCoord0 && (flags & kBatchDefaultTexCoord0))
            copies[copyCount++] = {-1, dst[c], 8, kDefaultUV};
    }

    const uint8_t* in = source.data + size_t(first) * source.stride;
    const size_t inStride = source.stride;
    const size_t outStride = layout.stride;
    uint8_t* out = destination;
    for (int v = 0; v < count; ++v, in += inStride, out += outStride)
    {
        if (positionIn >= 0)
        {
            const Vector3f p = m.MultiplyPoint3(ReadVector3(in + positionIn));
            WriteFloats(out + positionOut, &p.x, 3);
        }
        if (normalIn >= 0)
        {
            const Vector3f n = ReadVector3(in + normalIn);
            const Vector3f t =
                inverseTranspose
                    ? Vector3f(normalMatrix[0] * n.x + normalMatrix[1] * n.y + normalMatrix[2] * n.z,
                               normalMatrix[3] * n.x + normalMatrix[4] * n.y + normalMatrix[5] * n.z,
                               normalMatrix[6] * n.x + normalMatrix[7] * n.y + normalMatrix[8] * n.z)
                    : m.MultiplyVector3(n);
            WriteFloats(out + normalOut, &t.x, 3);
        }
        if (tangentIn >= 0)
        {
            // Tangents lie in the surface, so they use the matrix itself even when normals use the
            // inverse transpose.
            const Vector3f t = m.MultiplyVector3(ReadVector3(in + tangentIn));
            WriteFloats(out + tangentOut, &t.x, 3);
            // The fourth component is a sign, not part of the direction, and is kept as it is.
            std::memcpy(out + tangentOut + 12, in + tangentIn + 12, 4);
        }
        for (int k = 0; k < copyCount; ++k)
        {
            const Copy& copy = copies[k];
            // A constant is read from the same place for every vertex, while a source offset is
            // relative to the current one.
            const void* from = copy.constant != nullptr ? copy.constant : in + copy.in;
            // Fixed sizes, so that each copy is a move of its own width rather than a call.
            switch (copy.size)
            {
            case 4:
                std::memcpy(out + copy.out, from, 4);
                break;
            case 8:
                std::memcpy(out + copy.out, from, 8);
                break;
            case 12:
                std::memcpy(out + copy.out, from, 12);
                break;
            default:
                std::memcpy(out + copy.out, from, 16);
                break;
            }
        }
    }
}

void DrawMeshForMatrices(GfxDevice& device, MatrixDrawList& objects, const ChannelAssigns& channels)
{
    const size_t count = objects.GetObjectCount();
    for (size_t i = 0; i < count; ++i)
    {
        // The matrix has to be set before the object is drawn, as the draw takes its transform
        // from the device.
        device.SetWorldMatrixAndType(objects.GetObjectMatrix(i),
                                     static_cast<TransformType>(objects.GetObjectTransformType(i)));
        objects.DrawObject(i, channels);
    }
}

// ---- The device's batching operations ----

void GfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t availableChannels,
                                     size_t maxVertices, size_t maxIndices, GfxPrimitiveType topology,
                                     VertexDeclaration* declaration)
{
    DynamicBatchState& b = gBatch;
    // A batch left open (its device may be gone) is abandoned; its geometry is not drawn.
    // The chunk record of the handle is plain data and is reused.
    b.startTime = BatchClockSeconds();
    b.assigns = channels;
    b.layout = BuildBatchVertexLayout(availableChannels);
    b.declaration = declaration;
    b.topology = topology;
    // This is the chunk's capacity in vertices; parts beyond it are dropped when they are added.
    b.expectedVertices = uint32_t(std::min<size_t>(maxVertices, kDynamicBatchMaxVertices));
    // Quads are stored as triangles, so every four indices need room for six: 8 become 12.
    const size_t indices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    b.expectedIndices = uint32_t(std::min<size_t>(indices, 0xFFFFFFFFu));
    b.vertices = b.indices = b.meshes = b.dropped = 0;
    b.inBatch =
        b.layout.stride > 0 &&
        GetDynamicVBO().GetChunk(b.layout.stride, b.expectedVertices, b.expectedIndices,
                                 topology == kPrimitiveQuads ? kPrimitiveTriangles : topology, b.chunk);
    b.vertexWrite = b.inBatch ? static_cast<uint8_t*>(b.chunk.vbPtr) : nullptr;
    b.indexWrite = b.inBatch ? b.chunk.ibPtr : nullptr;
    // A chunk without the memory it needs is given back with nothing used, and the batch stays
    // closed. A missing index pointer is accepted when no indices are expected.
    if (b.inBatch && (b.vertexWrite == nullptr || (b.expectedIndices > 0 && b.indexWrite == nullptr)))
    {
        GetDynamicVBO().ReleaseChunk(b.chunk, 0, 0);
        b.inBatch = false;
    }
}

namespace
{
// Appends one part's indices (quads as triangles); false when they do not fit.
bool AppendPartIndices(DynamicBatchState& b, const uint16_t* indices, int count, int firstVertex)
{
    // The scratch buffer keeps its memory between calls, so repeated quad parts seldom allocate.
    static thread_local std::vector<uint16_t> expanded;
    if (b.topology == kPrimitiveQuads)
    {
        expanded.resize(size_t(count / 4 * 6));
        count = ExpandQuadIndices(expanded.data(), indices, count);
        indices = expanded.data();
    }
    const bool stitch = b.topology == kPrimitiveTriangleStrip;
    // The sum is made in 64 bits so that it cannot wrap. The test uses the worst case for strips,
    // so a strip may be refused although its real length would just fit. Nothing has been written
    // to the chunk at this point.
    if (b.indices + uint64_t(MaxBatchIndicesForPart(count, stitch)) > b.expectedIndices)
        return false;
    // The vertices counted so far are the base of the new indices, so this has to run before the
    // part's own vertices are added to the count.
    const int written =
        AppendBatchIndices(b.indexWrite, indices, count, firstVertex, int(b.vertices), stitch, b.indices > 0);
    b.indexWrite += written;
    b.indices += uint32_t(written);
    return true;
}
} // namespace

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshData& mesh)
{
    DynamicBatchState& b = gBatch;
    // Unusable input, or no open batch, is skipped without being counted as dropped.
    if (!b.inBatch || mesh.vertices == nullptr || mesh.vertexCount <= 0 || mesh.firstVertex < 0)
        return;
    const BatchVertexSource& source = *mesh.vertices;
    // Summed in 64 bits, so large values cannot wrap round and pass the test.
    const bool inSource = uint64_t(mesh.firstVertex) + uint64_t(mesh.vertexCount) <= source.vertexCount;
    // Parts that would not fit into the chunk (or name vertices the source lacks) are left
    // out rather than written past it.
    if (!inSource || b.vertices + uint64_t(mesh.vertexCount) > b.expectedVertices ||
        b.vertices + uint64_t(mesh.vertexCount) > 0x10000u)
    {
        ++b.dropped;
        return;
    }
    // Indices go first because they can still fail: a refused part then leaves no vertices behind
    // and the batch is unchanged. A part without indices adds only its vertices.
    if (mesh.indices != nullptr && mesh.indexCount > 0 &&
        !AppendPartIndices(b, mesh.indices, mesh.indexCount, mesh.firstVertex))
    {
        ++b.dropped;
        return;
    }
    TransformVerticesIntoBatch(b.vertexWrite, b.layout, matrix, source, mesh.firstVertex, mesh.vertexCount,
                               mesh.channelFlags);
    b.vertexWrite += size_t(mesh.vertexCount) * b.layout.stride;
    b.vertices += uint32_t(mesh.vertexCount);
    ++b.meshes;
}

void WriteSpriteVerticesIntoBatch(uint8_t* destination, const BatchVertexLayout& layout,
                                  const Matrix4x4f& matrix, const float* positionsAndUVs, int vertexCount,
                                  uint32_t color)
{
    // Describes the sprite's floats as a vertex source: three for position and two for the texture
    // coordinate, 20 bytes per vertex.
    BatchVertexSource source;
    source.data = reinterpret_cast<const uint8_t*>(positionsAndUVs);
    source.stride = 20;
    source.vertexCount = uint32_t(vertexCount);
    source.channelOffsets[kShaderChannelVertex] = 0;
    source.channelOffsets[kShaderChannelTexCoord0] = 12;
    // Sprites have a constant normal and tangent when the pass reads them.
    TransformVerticesIntoBatch(destination, layout, matrix, source, 0, vertexCount,
                               kBatchDefaultNormal | kBatchDefaultTangent);
    const int colorOffset = layout.offsets[kShaderChannelColor];
    if (colorOffset < 0)
        return;
    // The colour is one value for the whole sprite and not a source channel. The transform above
    // leaves its place unwritten, as it is not given the default colour flag, and this second pass
    // fills it.
    for (int v = 0; v < vertexCount; ++v)
        std::memcpy(destination + size_t(v) * layout.stride + colorOffset, &color, 4);
}

void GfxDevice::DynamicBatchSprite(const Matrix4x4f* matrix, const DynamicBatchSpriteData& sprite)
{
    DynamicBatchState& b = gBatch;
    if (!b.inBatch || sprite.positionsAndUVs == nullptr || sprite.vertexCount <= 0)
        return;
    // A negative index count is taken as 0, since it would otherwise turn into a huge unsigned
    // number.
    if (b.vertices + uint64_t(sprite.vertexCount) > b.expectedVertices ||
        b.indices + uint64_t(std::max(sprite.indexCount, 0)) > b.expectedIndices)
    {
        ++b.dropped;
        return;
    }
    // Without a matrix the positions are used as they are, already in the space the batch is drawn
    // in.
    const Matrix4x4f identity;
    const Matrix4x4f& m = matrix != nullptr ? *matrix : identity;
    WriteSpriteVerticesIntoBatch(b.vertexWrite, b.layout, m, sprite.positionsAndUVs, sprite.vertexCount,
                                 sprite.color);
    if (sprite.indices != nullptr && sprite.indexCount > 0)
    {
        // Sprite indices start at 0 and are appended without stitching or quad expansion. After 8
        // vertices in the batch, index 2 becomes 10.
        const int written = AppendBatchIndices(b.indexWrite, sprite.indices, sprite.indexCount, 0,
                                               int(b.vertices), false, false);
        b.indexWrite += written;
        b.indices += uint32_t(written);
    }
    b.vertexWrite += size_t(sprite.vertexCount) * b.layout.stride;
    b.vertices += uint32_t(sprite.vertexCount);
    ++b.meshes;
}

void GfxDevice::DynamicBatchBillboard(const DynamicBatchBillboardData&)
{
    // Billboard geometry is written by the terrain's billboard writer, which the device
    // layer does not have; nothing is added to the batch.
}

void GfxDevice::EndDynamicBatching(TransformType transformType)
{
    DynamicBatchState& b = gBatch;
    if (!b.inBatch)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    // The chunk was reserved for the expected maximum, so the counts really written are reported
    // before it is drawn.
    vbo.ReleaseChunk(b.chunk, b.vertices, b.indices);
    // The vertices were already transformed when they were added; any other world matrix would
    // move them a second time.
    SetWorldMatrixAndType(Matrix4x4f(), transformType);
    // The batch is counted once, as the meshes it holds: what the chunk's draw would add for
    // itself is taken back.
    const GfxDeviceStats::DrawStats plainBefore = m_Stats.plain;
    vbo.DrawChunk(b.chunk, b.assigns, b.declaration);
    m_Stats.plain = plainBefore;
    b.chunk.vbPtr = nullptr;
    b.chunk.ibPtr = nullptr;
    // Quads were expanded on the way in, so their indices are counted as triangles: 2 quads are 12
    // indices and 4 primitives.
    const int primitives =
        BatchPrimitiveCount(b.topology == kPrimitiveQuads ? kPrimitiveTriangles : b.topology, int(b.indices));
    // Statistics are added only while the timer runs: one call for the batch, and one draw call
    // for each mesh or sprite merged into it. The time covers everything since
    // BeginDynamicBatching, the draw included.
    if (m_Stats.timerRunning)
    {
        ++m_Stats.plain.calls;
        m_Stats.plain.drawCalls += int(b.meshes);
        m_Stats.plain.primitives += primitives;
        m_Stats.plain.vertices += int(b.vertices);
        m_Stats.batchingTime += BatchClockSeconds() - b.startTime;
    }
    // Closes the batch, so that later mesh and sprite calls return at once until the next
    // BeginDynamicBatching.
    b.inBatch = false;
    b.vertexWrite = nullptr;
    b.indexWrite = nullptr;
}
