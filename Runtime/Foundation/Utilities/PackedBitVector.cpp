/*
 * Unpacks fixed-width bit fields into integers, floats and quaternions, and checks the channel
 * counts of a compressed mesh. Each unpacker first compares the item count and width with the
 * bytes present, then walks the stream with a running bit position that ReadPackedBits advances.
 * That reader has no bounds check of its own, so the comparison must come before the first read.
 */
#include "Runtime/Foundation/Utilities/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The 32-bit case stands apart because shifting a 32-bit value by 32 is undefined. A width of 10
// gives 1023, and 0 gives 0.
uint32_t PackedFieldMask(int bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << bits) - 1u;
}

// True when `items` items of `bits` bits fit in `bytes` bytes.
bool PackedItemsFit(uint64_t items, int bits, size_t bytes)
{
    if (bits < 0 || bits > 32)
        return false;
    // Adding 7 rounds up to whole bytes: 3 items of 5 bits are 15 bits and need 2 bytes. In 64
    // bits the product cannot overflow for a 32-bit item count.
    return (items * uint64_t(bits) + 7) / 8 <= bytes;
}

uint32_t ReadPackedBits(const uint8_t* data, uint64_t& bit, int bits)
{
    uint32_t result = 0;
    int read = 0;
    while (read < bits)
    {
        const int shift = int(bit & 7);
        // The byte may bring in bits beyond the field, which the final mask removes. With bit at 6
        // and a 5-bit field, the first pass takes 2 bits, the second ORs in a whole byte shifted
        // by 2 but counts 3 bits, and the mask 31 drops the rest.
        result |= uint32_t(data[bit >> 3] >> shift) << read;
        const int n = std::min(8 - shift, bits - read);
        bit += n;
        read += n;
    }
    return result & PackedFieldMask(bits);
}

template <typename T> bool UnpackPackedInts(const PackedIntVector& packed, T* out)
{
    if (!PackedItemsFit(packed.m_NumItems, packed.m_BitSize, packed.m_Data.size()))
        return false;
    uint64_t bit = 0;
    // The cast to T keeps the low bits, so a 16-bit output loses the upper part of fields wider
    // than 16 bits.
    for (uint32_t i = 0; i < packed.m_NumItems; ++i)
        out[i] = T(ReadPackedBits(packed.m_Data.data(), bit, packed.m_BitSize));
    return true;
}

// The three stored quaternion components follow the largest one (index L): (L+1)%4 has 9
// bits, the other two 10.
int PackedQuaternionComponentBits(int component, int largest)
{
    // With a 3-bit header this fills 32 bits: 3 + 9 + 10 + 10. For largest 3 the 9-bit component
    // is 0.
    return component == (largest + 1) % 4 ? 9 : 10;
}
} // namespace

bool UnpackInts(const PackedIntVector& packed, uint16_t* out)
{
    return UnpackPackedInts(packed, out);
}

bool UnpackInts(const PackedIntVector& packed, uint32_t* out)
{
    return UnpackPackedInts(packed, out);
}

bool UnpackFloats(const PackedFloatVector& packed, void* destination, int itemsPerChunk, int chunkStride,
                  int startItem, int chunkCount)
{
    if (itemsPerChunk <= 0 || startItem < 0 || chunkStride < 0)
        return false;
    if (!PackedItemsFit(packed.m_NumItems, packed.m_BitSize, packed.m_Data.size()))
        return false;
    const uint64_t chunks =
        chunkCount == -1 ? packed.m_NumItems / uint32_t(itemsPerChunk) : uint64_t(chunkCount);
    if (chunkCount < -1)
        return false;
    if (uint64_t(startItem) + chunks * uint64_t(itemsPerChunk) > packed.m_NumItems)
        return false;
    // No chunks or a zero stride counts as success with nothing written.
    if (chunks * uint64_t(chunkStride) == 0)
        return true;
    const int bits = packed.m_BitSize;
    // The largest field value maps to m_Start + m_Range: with 8 bits, start -1 and range 2, 0
    // gives -1 and 255 gives 1. A width of 0 would divide by zero, so it gets scale 0 and each
    // float equals m_Start.
    const double scale = bits == 0 ? 0.0 : double(packed.m_Range) / double(PackedFieldMask(bits));
    uint64_t bit = uint64_t(startItem) * uint64_t(bits);
    uint8_t* chunk = static_cast<uint8_t*>(destination);
    for (uint64_t c = 0; c < chunks; ++c, chunk += chunkStride)
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            const uint32_t x = bits == 0 ? 0 : ReadPackedBits(packed.m_Data.data(), bit, bits);
            const float value = float(packed.m_Start + x * scale);
            // Copying bytes lets the stride and destination be unaligned for float.
            std::memcpy(chunk + i * sizeof(float), &value, sizeof(float));
        }
    return true;
}

bool UnpackQuaternions(const PackedQuatVector& packed, Quaternionf* out)
{
    if (!PackedItemsFit(packed.m_NumItems, 32, packed.m_Data.size()))
        return false;
    uint64_t bit = 0;
    for (uint32_t i = 0; i < packed.m_NumItems; ++i)
    {
        // The low two bits name the omitted component, and bit 2 holds its sign.
        const uint32_t header = ReadPackedBits(packed.m_Data.data(), bit, 3);
        const int largest = int(header & 3);
        float c[4] = {};
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = PackedQuaternionComponentBits(k, largest);
            const uint32_t x = ReadPackedBits(packed.m_Data.data(), bit, bits);
            // Maps the field to -1 ... 1: for 10 bits, 0 gives -1 and 1023 / 511.5 - 1 gives 1.
            c[k] = float(x / (double(PackedFieldMask(bits)) * 0.5) - 1.0);
            sum += c[k] * c[k];
        }
        // Stored data may be off the unit sphere: the radicand is clamped at 0.
        c[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
        if (header & 4)
            c[largest] = -c[largest];
        out[i] = Quaternionf(c[0], c[1], c[2], c[3]);
    }
    return true;
}

bool IsCompressedMeshConsistent(const CompressedMesh& mesh)
{
    if (mesh.m_Vertices.m_NumItems % 3 != 0)
        return false;
    const uint64_t v = mesh.m_Vertices.m_NumItems / 3;
    // A present normal channel has two values and one sign per vertex, a tangent channel two
    // values and two signs. An empty channel passes without a look at its signs.
    if (mesh.m_Normals.m_NumItems != 0 &&
        (mesh.m_Normals.m_NumItems != 2 * v || mesh.m_NormalSigns.m_NumItems != v))
        return false;
    if (mesh.m_Tangents.m_NumItems != 0 &&
        (mesh.m_Tangents.m_NumItems != 2 * v || mesh.m_TangentSigns.m_NumItems != 2 * v))
        return false;
    return mesh.m_FloatColors.m_NumItems == 0 || mesh.m_FloatColors.m_NumItems == 4 * v;
}

const int* GetMeshCompressionBits(int level)
{
    static const int kBits[4][4] = {{-1, -1, -1, -1}, {20, 8, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};
    return kBits[level >= 0 && level < 4 ? level : 0];
}
