// Stored compressed-mesh data from arbitrary bytes: packed integer, float and quaternion
// vectors whose counts and bit sizes need not fit their bytes, and a weld of positions and
// indices taken from the same bytes. Output buffers are exactly as large as the counts ask,
// (or, for counts the bytes cannot hold, one item more than the bytes could hold: such a
// vector must be refused), so any read or write past them is seen by the sanitizer.
#include "Runtime/Foundation/Utilities/PackedBitVector.h"
#include "Runtime/Foundation/Utilities/VertexWeld.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
struct Reader
{
    const uint8_t* data;
    size_t size;
    template <typename T> T Take()
    {
        T value{};
        const size_t n = size < sizeof(T) ? size : sizeof(T);
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

// Counts whose zero-bit output would need more memory than a fuzz run should use.
constexpr uint32_t kMaxZeroBitItems = 1u << 16;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    const uint32_t numItems = in.Take<uint32_t>();
    const uint8_t bitSize = in.Take<uint8_t>();
    const float start = in.Take<float>();
    const float range = in.Take<float>();
    const uint8_t chunkItems = in.Take<uint8_t>();
    const std::vector<uint8_t> bytes(in.data, in.data + in.size);
    const bool bounded = bitSize != 0 || numItems <= kMaxZeroBitItems;
    // Items the output buffers hold: every item the bytes can hold, plus one.
    const uint64_t fits = bitSize == 0 ? numItems : uint64_t(bytes.size()) * 8 / bitSize;
    const size_t room = size_t(fits < numItems ? fits + 1 : numItems);

    PackedIntVector ints;
    ints.m_NumItems = numItems;
    ints.m_BitSize = bitSize;
    ints.m_Data = bytes;
    if (bounded)
    {
        std::vector<uint32_t> out(room);
        const bool unpacked = UnpackInts(ints, out.data());
        if (unpacked && (room < numItems || bitSize > 32))
            abort(); // a count beyond the bytes or an oversized bit size is refused
        if (unpacked && bitSize < 32)
            for (uint32_t value : out)
                if (value >> bitSize)
                    abort(); // items are masked to their size
    }

    PackedFloatVector floats;
    floats.m_NumItems = numItems;
    floats.m_BitSize = bitSize;
    floats.m_Start = start;
    floats.m_Range = range;
    floats.m_Data = bytes;
    if (bounded && chunkItems != 0)
    {
        const uint32_t chunks = uint32_t(room / chunkItems);
        std::vector<float> out(size_t(chunks) * chunkItems + 1);
        if (UnpackFloats(floats, out.data(), chunkItems, int(chunkItems * sizeof(float)), 0, -1) &&
            (room < numItems || bitSize > 32))
            abort();
        UnpackFloats(floats, out.data(), 1, int(sizeof(float)), int(numItems / 2 & 0x7FFFFFFF), int(chunks));
    }

    PackedQuatVector quats;
    quats.m_NumItems = numItems;
    quats.m_Data = bytes;
    {
        const size_t quatRoom = numItems <= bytes.size() / 4 ? numItems : bytes.size() / 4 + 1;
        std::vector<Quaternionf> out(quatRoom);
        const bool unpacked = UnpackQuaternions(quats, out.data());
        if (unpacked && quatRoom < numItems)
            abort();
        if (unpacked)
            for (const Quaternionf& q : out)
                if (std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w))
                    abort(); // the radicand is clamped, never negative
    }

    // Half the bytes as positions on a small grid (so that some weld), the rest as indices.
    dynamic_array<Vector3f> positions;
    const size_t vertexBytes = bytes.size() / 2;
    for (size_t i = 0; i + 3 <= vertexBytes; i += 3)
        positions.push_back(Vector3f(float(bytes[i] & 3), float(bytes[i + 1] & 3), float(bytes[i + 2] & 3)));
    dynamic_array<uint16_t> indices;
    for (size_t i = vertexBytes; i + 2 <= bytes.size(); i += 2)
        indices.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
    const size_t vertexCount = positions.size();
    dynamic_array<uint16_t> remap;
    if (WeldVertexArray(positions, indices, remap))
    {
        if (positions.size() >= vertexCount)
            abort();
        for (uint16_t index : indices)
            if (index >= positions.size())
                abort();
    }
    return 0;
}
