/*
 * Packs a mesh into bit-packed streams and rebuilds it. CompressMesh extracts one channel at a
 * time into a flat array and hands it to PackFloats, which stores values as fixed-width steps
 * across the array's own range, or to PackInts, which uses the fewest bits the largest value
 * needs. DecompressMesh checks the record, decodes everything into fresh buffers and moves them
 * into the mesh after the last check has passed. The two directions agree by convention on set
 * order, sign order and the bone-weight walk, so a change on one side needs its counterpart on the
 * other.
 */
#include "Runtime/Meshes/MeshCompression.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
// Appends `bits` bits of value at stream bit `bit`, least significant bit first. The bytes
// were zeroed, so bits are only ever set.
void WritePackedBits(uint8_t* data, uint64_t& bit, uint32_t value, int bits)
{
    // Splits the value at byte boundaries. Writing 22 (binary 10110) in 5 bits at bit 6 puts its
    // low two bits, 2, at the top of byte 0 and the remaining three, 5, at the bottom of byte 1.
    // The position is left just past the value, ready for the next call.
    int written = 0;
    while (written < bits)
    {
        const int shift = int(bit & 7);
        const int n = std::min(8 - shift, bits - written);
        const uint32_t part = (value >> written) & ((1u << n) - 1u);
        data[bit >> 3] |= uint8_t(part << shift);
        bit += uint64_t(n);
        written += n;
    }
}

template <typename T> void PackIntegers(PackedIntVector& packed, const T* data, size_t count)
{
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, uint32_t(data[i]));
    // Counts the bits of the largest value: 300 needs 9, so ten such items take 90 bits, rounded
    // up to 12 bytes. All-zero input needs 0 bits and stores no bytes, just the count. Testing
    // bits < 32 first avoids a shift by 32, which is undefined.
    int bits = 0;
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    packed.m_NumItems = uint32_t(count);
    packed.m_BitSize = uint8_t(bits);
    packed.m_Data.assign((uint64_t(count) * uint64_t(bits) + 7) / 8, 0);
    uint64_t bit = 0;
    if (bits != 0)
        for (size_t i = 0; i < count; ++i)
            WritePackedBits(packed.m_Data.data(), bit, uint32_t(data[i]), bits);
}

// The stored weights of one vertex reach this many steps, or fall short by the share of a fourth
// bone. Encoder and decoder both end a vertex by this sum, so the number is part of the stored
// format.
const int kCompressedWeightSteps = 31;

// 16-bit indices address at most this many vertices; and a generous bound on the indices of
// one mesh, so that a count stored with no bits behind it allocates nothing absurd.
const uint32_t kCompressedMaxVertices = 65536;
const uint32_t kCompressedMaxIndices = 1u << 24;

template <class Packed> bool PackedBytesHoldItems(const Packed& packed)
{
    // The width is limited first, and the product is taken in 64 bits, where a 32-bit count times
    // at most 32 cannot wrap. 1,000 items of 9 bits need 1,125 bytes.
    return packed.m_BitSize <= 32 &&
           (uint64_t(packed.m_NumItems) * packed.m_BitSize + 7) / 8 <= packed.m_Data.size();
}

// Before anything is allocated: every vector's bytes hold its items, and the counts stay within
// what a mesh can use (the encoder stores at most three weights and four bones per vertex).
bool IsCompressedRecordWithinLimits(const CompressedMesh& r, uint32_t vertexCount)
{
    return vertexCount <= kCompressedMaxVertices && r.m_Triangles.m_NumItems <= kCompressedMaxIndices &&
           uint64_t(r.m_Weights.m_NumItems) <= 3ull * vertexCount &&
           uint64_t(r.m_BoneIndices.m_NumItems) <= 4ull * vertexCount &&
           uint64_t(r.m_UV.m_NumItems) <= 16ull * vertexCount && PackedBytesHoldItems(r.m_Vertices) &&
           PackedBytesHoldItems(r.m_UV) && PackedBytesHoldItems(r.m_Normals) &&
           PackedBytesHoldItems(r.m_Tangents) && PackedBytesHoldItems(r.m_FloatColors) &&
           PackedBytesHoldItems(r.m_Weights) && PackedBytesHoldItems(r.m_NormalSigns) &&
           PackedBytesHoldItems(r.m_TangentSigns) && PackedBytesHoldItems(r.m_BoneIndices) &&
           PackedBytesHoldItems(r.m_Triangles);
}

void ReportCorruptCompressedMesh(const Mesh& mesh)
{
    ErrorStringObject(Format("Corrupt compressed mesh '%s'", mesh.GetName()).c_str(), mesh.GetInstanceID());
}

// z of a unit vector from x and y; a pair outside the unit circle is scaled onto it with z 0.
// A sign of 0 flips z's sign bit (so a zero z becomes -0).
void RebuildUnitZ(float& x, float& y, float& z, bool positive)
{
    // For x 0.6 and y 0, t is 0.64 and z is 0.8. Rounding in the stored pair can push it slightly
    // outside the circle, making t negative; the square root would then be NaN, so the pair is
    // scaled back. In that case the length is above 1 and the division cannot be by zero.
    const float t = 1.0f - x * x - y * y;
    if (t >= 0.0f)
        z = std::sqrt(t);
    else
    {
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
        z = 0.0f;
    }
    if (!positive)
        z = -z;
}
} // namespace

void PackFloats(PackedFloatVector& packed, const float* data, int itemsPerChunk, int chunkStride,
                int chunkCount, int bitSize, bool adjustBitSize)
{
    // A chunk is a run of itemsPerChunk floats, and chunkStride is the distance in bytes from one
    // chunk to the next. That lets a caller pack x and y out of a Vector3f array, with 2 items and
    // a 12-byte stride, and step over z. Negative counts are taken as 0.
    const size_t chunks = chunkCount > 0 ? size_t(chunkCount) : 0;
    const size_t perChunk = itemsPerChunk > 0 ? size_t(itemsPerChunk) : 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    auto value = [&](size_t chunk, size_t item)
    {
        float v;
        std::memcpy(&v, bytes + chunk * size_t(chunkStride) + item * sizeof(float), sizeof(float));
        return v;
    };
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (size_t c = 0; c < chunks; ++c)
        for (size_t i = 0; i < perChunk; ++i)
        {
            const float v = value(c, i);
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
    packed.m_Range = maximum - minimum;
    packed.m_Start = minimum;
    packed.m_NumItems = uint32_t(chunks * perChunk);

    // With adjustBitSize the width follows the range, so that the step size stays about the same:
    // 10 bits become 13 for a range of 8, and 8 for a range of 0.25. Without it a wider range
    // means coarser steps.
    int bits = bitSize;
    if (adjustBitSize && packed.m_Range > 0.0f)
        bits = std::isfinite(packed.m_Range) ? std::max(1, bits + int(std::ceil(std::log2(packed.m_Range))))
                                             : 32;
    bits = std::min(bits, 32);
    // Equal values need no bits at all: m_Start and the count describe them completely. The early
    // return for 0 bits also keeps their zero range out of the division below.
    if (maximum == minimum)
        bits = 0;
    bits = std::max(bits, 0);
    packed.m_BitSize = uint8_t(bits);
    packed.m_Data.assign((uint64_t(packed.m_NumItems) * uint64_t(bits) + 7) / 8, 0);
    if (bits == 0)
        return;

    // Quantised in single precision; where the float steps are coarser than 1 (24 bits and
    // more) the rounded-up top value is clamped to the largest field value.
    const uint32_t fieldMax = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    const float steps = float(fieldMax);
    const float invRange = 1.0f / packed.m_Range;
    uint64_t bit = 0;
    for (size_t c = 0; c < chunks; ++c)
        for (size_t i = 0; i < perChunk; ++i)
        {
            float x = (value(c, i) - packed.m_Start) * invRange;
            x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
            const float q = steps * x + 0.5f;
            // With 8 bits, a start of -1 and a range of 2, the value 0.5 gives x 0.75, q 191.75
            // and the stored field 191. The comparison comes before the cast because at 32 bits
            // steps is 2^32, which does not fit into uint32_t.
            const uint32_t stored = q >= steps ? fieldMax : uint32_t(q);
            WritePackedBits(packed.m_Data.data(), bit, stored, bits);
        }
}

void PackInts(PackedIntVector& packed, const uint16_t* data, size_t count)
{
    PackIntegers(packed, data, count);
}

void PackInts(PackedIntVector& packed, const uint32_t* data, size_t count)
{
    PackIntegers(packed, data, count);
}

void PackQuats(PackedQuatVector& packed, const Quaternionf* data, size_t count)
{
    packed.m_NumItems = uint32_t(count);
    // Each quaternion takes exactly 32 bits: a 3-bit header, one component of 9 bits and two of
    // 10. The largest component is left out, since the unit length gives its size and the header
    // its index and sign. On a tie the first one is chosen.
    packed.m_Data.assign(count * 4, 0);
    uint64_t bit = 0;
    for (size_t q = 0; q < count; ++q)
    {
        const float c[4] = {data[q].x, data[q].y, data[q].z, data[q].w};
        int largest = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(c[k]) > std::fabs(c[largest]))
                largest = k;
        const uint32_t header = uint32_t(largest) | (c[largest] < 0.0f ? 4u : 0u);
        WritePackedBits(packed.m_Data.data(), bit, header, 3);
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            // The component after the dropped one, counting round from w to x, gets the short
            // field. For (0, 0, 0, 1) w is dropped, x is stored in 9 bits as 255, and y and z in
            // 10 bits as 511.
            const int bits = k == (largest + 1) % 4 ? 9 : 10;
            const float unit = std::min(std::max((c[k] + 1.0f) * 0.5f, 0.0f), 1.0f);
            WritePackedBits(packed.m_Data.data(), bit, uint32_t(unit * float((1u << bits) - 1u)), bits);
        }
    }
}

void CompressMesh(const Mesh& mesh, CompressedMesh& compressed, const int* bits)
{
    // Starts from an empty record, so channels the mesh lacks stay absent. bits must hold four
    // widths: for positions, for normals and tangents together, for texture coordinates and for
    // colours.
    compressed = CompressedMesh();
    const int positionBits = bits[0];
    const int normalBits = bits[1];
    const int uvBits = bits[2];
    const int colorBits = bits[3];
    const VertexData& data = mesh.GetVertexData();
    const uint32_t vertexCount = data.GetDataPtr() != nullptr ? data.GetVertexCount() : 0;

    if (vertexCount != 0 && data.HasChannel(kShaderChannelVertex))
    {
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.resize_initialized(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
        mesh.ExtractVertexArray(positions.data());
        PackFloats(compressed.m_Vertices, &positions[0].x, 3, sizeof(Vector3f), int(vertexCount),
                   positionBits, false);
    }

    const dynamic_array<uint8_t>& indexBytes = mesh.GetIndexBuffer();
    {
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(indexBytes.size() / 2);
        if (!indices.empty())
            std::memcpy(indices.data(), indexBytes.data(), indices.size() * 2);
        PackInts(compressed.m_Triangles, indices.data(), indices.size());
    }

    if (vertexCount == 0)
        return;

    // The present UV sets one after another, packed as one chunk.
    dynamic_array<float> uvs(kMemTempAlloc);
    for (int uv = 0; uv < 4; ++uv)
    {
        const ChannelInfo& info = data.GetChannel(kShaderChannelTexCoord0 + uv);
        if (!info.IsValid())
            continue;
        const int dimension = std::min<int>(info.dimension, 4);
        // Four bits per set: the value 4 marks it as present and the low two bits hold the
        // dimension less one. A two-component set 0 gives 5 and a three-component set 1 gives 6,
        // together 0x65. DecodedChannels reads the same groups.
        compressed.m_UVInfo |= uint32_t((dimension - 1) | 4) << (4 * uv);
        const size_t first = uvs.size();
        uvs.resize_initialized(first + size_t(vertexCount) * dimension, 0.0f);
        mesh.ExtractUvArray(uv, uvs.data() + first, dimension);
    }
    // All sets share one range and one width this way. With a single chunk the stride of 0 has no
    // effect.
    if (!uvs.empty())
        PackFloats(compressed.m_UV, uvs.data(), int(uvs.size()), 0, 1, uvBits, true);

    if (data.HasChannel(kShaderChannelNormal))
    {
        dynamic_array<Vector3f> normals(kMemTempAlloc);
        normals.resize_initialized(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
        mesh.ExtractNormalArray(normals.data());
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        signs.resize_uninitialized(vertexCount);
        // Normals are stored as x and y alone, so the side z lies on has to be kept separately. A
        // z of exactly 0 gets sign 0.
        for (uint32_t v = 0; v < vertexCount; ++v)
            signs[v] = normals[v].z > 0.0f ? 1u : 0u;
        PackFloats(compressed.m_Normals, &normals[0].x, 2, sizeof(Vector3f), int(vertexCount), normalBits,
                   false);
        PackInts(compressed.m_NormalSigns, signs.data(), signs.size());
    }

    if (data.HasChannel(kShaderChannelTangent))
    {
        dynamic_array<Vector4f> tangents(kMemTempAlloc);
        tangents.resize_initialized(vertexCount, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        mesh.ExtractTangentArray(tangents.data());
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        signs.resize_uninitialized(size_t(vertexCount) * 2);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            // Two signs per tangent, z first and then w; DecodeTangents reads them in that order.
            // Of w just the sign survives.
            signs[2 * v] = tangents[v].z > 0.0f ? 1u : 0u;
            signs[2 * v + 1] = tangents[v].w > 0.0f ? 1u : 0u;
        }
        PackFloats(compressed.m_Tangents, &tangents[0].x, 2, sizeof(Vector4f), int(vertexCount), normalBits,
                   false);
        PackInts(compressed.m_TangentSigns, signs.data(), signs.size());
    }

    if (data.HasChannel(kShaderChannelColor))
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        colors.resize_initialized(vertexCount, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        mesh.ExtractColorArray(colors.data());
        PackFloats(compressed.m_FloatColors, &colors[0].r, 4, sizeof(ColorRGBAf), int(vertexCount), colorBits,
                   false);
    }

    // Bone weights in steps of 1/31: at most three stored per vertex, the fourth implied by
    // the remainder; the decoder walks both lists with the same rules.
    const dynamic_array<BoneInfluence, 16>& skin = mesh.GetSkin();
    if (!skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        for (const BoneInfluence& influence : skin)
        {
            // last is the highest slot with a non-zero weight, which tells whether a fourth bone
            // is needed. A vertex whose weights are all zero keeps last at 0 and ends up with full
            // weight on its first bone.
            int last = 0;
            for (int k = 3; k >= 0; --k)
                if (influence.weight[k] != 0.0f)
                {
                    last = k;
                    break;
                }
            int sum = 0;
            size_t lastWeight = weights.size();
            for (int j = 0; j < 3 && j <= last && sum < kCompressedWeightSteps; ++j)
            {
                // Truncating keeps the sum from running over through rounding. Weights 0.4, 0.3,
                // 0.2 and 0.1 are stored as 12, 9 and 6; the sum of 27 leaves 4 steps for the
                // fourth bone, of which the index alone is stored.
                const float scaled = influence.weight[j] * float(kCompressedWeightSteps);
                const int q = scaled > 0.0f ? std::min(int(scaled), kCompressedWeightSteps) : 0;
                lastWeight = weights.size();
                weights.push_back(uint32_t(q));
                bones.push_back(uint32_t(influence.boneIndex[j]));
                sum += q;
            }
            // Each vertex has to end in a way the decoder recognises. With three or fewer weights
            // in use the last stored one takes up the remainder: 0.5 and 0.5 give 15 and 15, then
            // 15 and 16. Otherwise the decoder would go on reading the next vertex's weights into
            // this one.
            if (last == 3 && sum < kCompressedWeightSteps)
                bones.push_back(uint32_t(influence.boneIndex[3]));
            else if (last < 3 && sum < kCompressedWeightSteps)
                weights[lastWeight] += uint32_t(kCompressedWeightSteps - sum);
        }
        PackInts(compressed.m_Weights, weights.data(), weights.size());
        PackInts(compressed.m_BoneIndices, bones.data(), bones.size());
    }
}

namespace
{
// The triangle indices as stored bytes; false when they are short or name a vertex past the end.
bool DecodeIndices(const CompressedMesh& compressed, uint32_t vertexCount, dynamic_array<uint8_t>& indexBytes)
{
    indexBytes.resize_uninitialized(size_t(compressed.m_Triangles.m_NumItems) * 2);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(compressed.m_Triangles.m_NumItems);
    if (!UnpackInts(compressed.m_Triangles, indices.data()))
        return false;
    for (uint16_t index : indices)
        if (index >= vertexCount)
            return false;
    if (!indices.empty())
        std::memcpy(indexBytes.data(), indices.data(), indexBytes.size());
    return true;
}

// The channels a compressed record holds, their formats, the dimension of each texture
// coordinate set (0: absent) and whether the colours need floats (a range outside [0, 1]).
uint32_t DecodedChannels(const CompressedMesh& compressed, uint32_t vertexCount, VertexChannelsLayout& layout,
                         int (&uvDimensions)[4], bool& floatColors)
{
    uint32_t channels = 0;
    if (compressed.m_Vertices.m_NumItems != 0)
        channels |= 1u << kShaderChannelVertex;
    if (compressed.m_Normals.m_NumItems != 0)
        channels |= 1u << kShaderChannelNormal;
    if (compressed.m_UVInfo != 0)
    {
        for (int uv = 0; uv < 4; ++uv)
        {
            // Reverses the packing of CompressMesh: from 0x65, group 5 gives set 0 two components
            // and group 6 gives set 1 three.
            const uint32_t group = (compressed.m_UVInfo >> (4 * uv)) & 0xFu;
            if ((group & 4u) != 0)
                uvDimensions[uv] = int(group & 3u) + 1;
        }
    }
    else if (compressed.m_UV.m_NumItems != 0)
    {
        // Without set descriptions the item count decides: 400 items for 100 vertices are two sets
        // of two components, while 200 leave just set 0.
        uvDimensions[0] = 2;
        if (uint64_t(compressed.m_UV.m_NumItems) == 4ull * vertexCount)
            uvDimensions[1] = 2;
    }
    for (int uv = 0; uv < 4; ++uv)
        if (uvDimensions[uv] != 0)
        {
            channels |= 1u << (kShaderChannelTexCoord0 + uv);
            layout.channels[kShaderChannelTexCoord0 + uv].format = kChannelFormatFloat;
            layout.channels[kShaderChannelTexCoord0 + uv].dimension = uint8_t(uvDimensions[uv]);
        }
    if (compressed.m_Tangents.m_NumItems != 0)
        channels |= 1u << kShaderChannelTangent;
    floatColors = false;
    if (compressed.m_FloatColors.m_NumItems != 0)
    {
        channels |= 1u << kShaderChannelColor;
        const float start = compressed.m_FloatColors.m_Start;
        const float end = start + compressed.m_FloatColors.m_Range;
        // Start plus range is the largest stored value. Colours from 0 to 2.5 would be cut to 1 as
        // bytes, so they get a four-component float channel.
        floatColors = start < 0.0f || end > 1.0f;
        if (floatColors)
        {
            layout.channels[kShaderChannelColor].format = kChannelFormatFloat;
            layout.channels[kShaderChannelColor].dimension = 4;
        }
    }
    return channels;
}

// The texture coordinate sets, one after the other in the stored UV items.
bool DecodeUVs(const CompressedMesh& compressed, uint32_t vertexCount, const int (&uvDimensions)[4],
               VertexData& vertices)
{
    uint8_t* block = vertices.GetDataPtr();
    uint64_t uvItem = 0;
    bool ok = true;
    for (int uv = 0; uv < 4 && ok; ++uv)
    {
        const int d = uvDimensions[uv];
        if (d == 0)
            continue;
        const int channel = kShaderChannelTexCoord0 + uv;
        // The range test comes first so that UnpackFloats is not asked for items past the end. For
        // 100 vertices with sets of 2 and 3 components, set 0 takes items 0 to 199 and set 1 items
        // 200 to 499.
        ok = uvItem + uint64_t(vertexCount) * d <= compressed.m_UV.m_NumItems &&
             UnpackFloats(compressed.m_UV, block + vertices.GetChannelOffset(channel), d,
                          int(vertices.GetChannelStride(channel)), int(uvItem), int(vertexCount));
        uvItem += uint64_t(vertexCount) * d;
    }
    return ok;
}

// The normals: x and y stored, z rebuilt on the side its sign gives.
bool DecodeNormals(const CompressedMesh& compressed, uint32_t vertexCount, VertexData& vertices)
{
    dynamic_array<float> pairs(kMemTempAlloc);
    pairs.resize_uninitialized(size_t(vertexCount) * 2);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    signs.resize_uninitialized(vertexCount);
    bool ok = UnpackFloats(compressed.m_Normals, pairs.data(), 2, 2 * sizeof(float)) &&
              UnpackInts(compressed.m_NormalSigns, signs.data());
    const uint32_t stride = vertices.GetChannelStride(kShaderChannelNormal);
    uint8_t* out = vertices.GetDataPtr() + vertices.GetChannelOffset(kShaderChannelNormal);
    for (uint32_t v = 0; ok && v < vertexCount; ++v, out += stride)
    {
        float n[3] = {pairs[2 * v], pairs[2 * v + 1], 0.0f};
        RebuildUnitZ(n[0], n[1], n[2], signs[v] != 0);
        std::memcpy(out, n, sizeof(n));
    }
    return ok;
}

// The tangents: x and y stored, z rebuilt from its sign, w the second sign's +-1.
bool DecodeTangents(const CompressedMesh& compressed, uint32_t vertexCount, VertexData& vertices)
{
    dynamic_array<float> pairs(kMemTempAlloc);
    pairs.resize_uninitialized(size_t(vertexCount) * 2);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    signs.resize_uninitialized(size_t(vertexCount) * 2);
    bool ok = UnpackFloats(compressed.m_Tangents, pairs.data(), 2, 2 * sizeof(float)) &&
              UnpackInts(compressed.m_TangentSigns, signs.data());
    const uint32_t stride = vertices.GetChannelStride(kShaderChannelTangent);
    uint8_t* out = vertices.GetDataPtr() + vertices.GetChannelOffset(kShaderChannelTangent);
    for (uint32_t v = 0; ok && v < vertexCount; ++v, out += stride)
    {
        float t[4] = {pairs[2 * v], pairs[2 * v + 1], 0.0f, 0.0f};
        RebuildUnitZ(t[0], t[1], t[2], signs[2 * v] != 0);
        t[3] = signs[2 * v + 1] != 0 ? 1.0f : -1.0f;
        std::memcpy(out, t, sizeof(t));
    }
    return ok;
}

// The colours, as floats or clamped to bytes.
bool DecodeColors(const CompressedMesh& compressed, uint32_t vertexCount, bool floatColors,
                  VertexData& vertices)
{
    const uint32_t stride = vertices.GetChannelStride(kShaderChannelColor);
    uint8_t* out = vertices.GetDataPtr() + vertices.GetChannelOffset(kShaderChannelColor);
    if (floatColors)
        return UnpackFloats(compressed.m_FloatColors, out, 4, int(stride));
    dynamic_array<float> colors(kMemTempAlloc);
    colors.resize_uninitialized(size_t(vertexCount) * 4);
    const bool ok = UnpackFloats(compressed.m_FloatColors, colors.data(), 4, 4 * sizeof(float));
    for (uint32_t v = 0; ok && v < vertexCount; ++v, out += stride)
        for (int k = 0; k < 4; ++k)
        {
            float c = colors[4 * v + k];
            c = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
            // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128, and 1 becomes 255.
            out[k] = uint8_t(c * 255.0f + 0.5f);
        }
    return ok;
}

// Bone weights: stored weights in steps of 1/31, the fourth implied by the remainder. False
// when a weight lacks its bone or vertex, or the weights do not cover every vertex whole.
bool DecodeSkin(const CompressedMesh& compressed, uint32_t vertexCount,
                dynamic_array<BoneInfluence, 16>& skin)
{
    dynamic_array<uint32_t> weights(kMemTempAlloc);
    weights.resize_uninitialized(compressed.m_Weights.m_NumItems);
    dynamic_array<uint32_t> bones(kMemTempAlloc);
    bones.resize_uninitialized(compressed.m_BoneIndices.m_NumItems);
    bool ok = UnpackInts(compressed.m_Weights, weights.data()) &&
              UnpackInts(compressed.m_BoneIndices, bones.data());
    skin.resize_initialized(vertexCount, BoneInfluence());
    // These counters walk both lists in step. The weights 15, 16, 12, 9, 6 describe two vertices:
    // the first closes at sum 31 after two, the second after three with a sum of 27, which implies
    // a fourth weight of 4/31. They use 2 + 4 = 6 bones, one more than there are weights.
    size_t bone = 0;
    uint32_t vertex = 0;
    int slot = 0;
    uint32_t sum = 0;
    for (size_t w = 0; ok && w < weights.size(); ++w)
    {
        // Every weight needs its bone, and a vertex to belong to.
        if (vertex >= vertexCount || bone >= bones.size())
        {
            ok = false;
            break;
        }
        BoneInfluence& influence = skin[vertex];
        influence.weight[slot] = float(weights[w]) / float(kCompressedWeightSteps);
        influence.boneIndex[slot] = int32_t(bones[bone++]);
        ++slot;
        sum += weights[w];
        // Tested before the slot count: three weights that already reach 31 have no fourth bone in
        // the list, and taking one would shift all following vertices.
        if (sum >= uint32_t(kCompressedWeightSteps))
        {
            ++vertex;
            slot = 0;
            sum = 0;
        }
        else if (slot == 3)
        {
            if (bone >= bones.size())
            {
                ok = false;
                break;
            }
            influence.weight[3] = float(kCompressedWeightSteps - sum) / float(kCompressedWeightSteps);
            influence.boneIndex[3] = int32_t(bones[bone++]);
            ++vertex;
            slot = 0;
            sum = 0;
        }
    }
    // The weights must end with a whole vertex, and cover every vertex.
    return ok && slot == 0 && vertex == vertexCount;
}
} // namespace

bool DecompressMesh(const CompressedMesh& compressed, Mesh& mesh)
{
    // Later steps size buffers by the counts in the record, so this check and the limits below
    // come before the first allocation.
    if (!IsCompressedMeshConsistent(compressed))
    {
        ReportCorruptCompressedMesh(mesh);
        return false;
    }
    const uint32_t vertexCount = compressed.m_Vertices.m_NumItems / 3;
    if (!IsCompressedRecordWithinLimits(compressed, vertexCount))
    {
        ReportCorruptCompressedMesh(mesh);
        return false;
    }

    // Everything is decoded into fresh buffers first, so that a record that turns out to be
    // short leaves the mesh as it was.
    dynamic_array<uint8_t> indexBytes(kMemVertexData);
    if (!DecodeIndices(compressed, vertexCount, indexBytes))
    {
        ReportCorruptCompressedMesh(mesh);
        return false;
    }

    // The channel set and formats.
    VertexChannelsLayout layout = kVertexChannelsDefault;
    int uvDimensions[4] = {0, 0, 0, 0};
    bool floatColors = false;
    const uint32_t channels = DecodedChannels(compressed, vertexCount, layout, uvDimensions, floatColors);

    const bool hasWeights = compressed.m_Weights.m_NumItems != 0;
    // A record without weights leaves the mesh's existing skin in place, so that skin, like blend
    // shapes, still calls for the skinned stream layout.
    const bool skinned = hasWeights || !mesh.GetSkin().empty() || mesh.GetBlendShapeChannelCount() != 0;
    VertexData vertices;
    vertices.ResizeWithChannels(vertexCount, channels, 0,
                                skinned ? kVertexStreamsSkinnedHotColdSplit : kVertexStreamsDefault, layout);
    bool ok = true;

    if (vertexCount != 0)
    {
        ok = UnpackFloats(compressed.m_Vertices,
                          vertices.GetDataPtr() + vertices.GetChannelOffset(kShaderChannelVertex), 3,
                          int(vertices.GetChannelStride(kShaderChannelVertex)));
        ok = ok && DecodeUVs(compressed, vertexCount, uvDimensions, vertices);
        if (ok && (channels & (1u << kShaderChannelNormal)) != 0)
            ok = DecodeNormals(compressed, vertexCount, vertices);
        if (ok && (channels & (1u << kShaderChannelTangent)) != 0)
            ok = DecodeTangents(compressed, vertexCount, vertices);
        if (ok && (channels & (1u << kShaderChannelColor)) != 0)
            ok = DecodeColors(compressed, vertexCount, floatColors, vertices);
    }

    dynamic_array<BoneInfluence, 16> skin(kMemVertexData);
    if (ok && hasWeights)
        ok = DecodeSkin(compressed, vertexCount, skin);

    if (!ok)
    {
        ReportCorruptCompressedMesh(mesh);
        return false;
    }

    // No check follows from here on. The mesh's data is unshared before it is replaced, so that
    // another user of the same data does not see the change.
    mesh.UnshareMeshData();
    mesh.GetIndexBuffer().swap(indexBytes);
    mesh.GetVertexData() = std::move(vertices);
    if (hasWeights)
        mesh.GetSkin().swap(skin);
    // Decoding wrote the colours in r, g, b, a order. Byte colours go through the swizzle step
    // below; float colours are left as they are.
    mesh.UnswizzleVertexColors(false);
    if (!floatColors && (channels & (1u << kShaderChannelColor)) != 0)
        mesh.SwizzleVertexColorsIfNeeded(true);
    return true;
}
