#include "Runtime/Meshes/VertexTransform.h"

#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/GfxDevice/DynamicBatching.h"

#include <cmath>
#include <cstring>

namespace
{
// Sources and destinations are byte arrays with no alignment promise: every float goes
// through memcpy.
inline void ReadFloats(const uint8_t* source, float* values, int count)
{
    std::memcpy(values, source, sizeof(float) * size_t(count));
}

inline uint8_t* WriteFloats(uint8_t* destination, const float* values, int count)
{
    std::memcpy(destination, values, sizeof(float) * size_t(count));
    return destination + sizeof(float) * size_t(count);
}

// M * (p, 1), summed left to right.
inline uint8_t* WritePoint(uint8_t* out, const float* m, const uint8_t* in)
{
    float p[3];
    ReadFloats(in, p, 3);
    const float r[3] = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                        m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                        m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
    return WriteFloats(out, r, 3);
}

// A * d for a column-major 3x3 matrix.
inline void MultiplyDirection(const float* a, const float* d, float* r)
{
    r[0] = a[0] * d[0] + a[3] * d[1] + a[6] * d[2];
    r[1] = a[1] * d[0] + a[4] * d[1] + a[7] * d[2];
    r[2] = a[2] * d[0] + a[5] * d[1] + a[8] * d[2];
}

inline uint8_t* WriteDirection(uint8_t* out, const float* a, const uint8_t* in)
{
    float d[3], r[3];
    ReadFloats(in, d, 3);
    MultiplyDirection(a, d, r);
    return WriteFloats(out, r, 3);
}

// xyz through the matrix, w copied as its bits (a sign of -1 stays exactly that).
inline uint8_t* WriteTangent(uint8_t* out, const float* a, const uint8_t* in)
{
    out = WriteDirection(out, a, in);
    std::memcpy(out, in + 12, 4);
    return out + 4;
}

const float kBatchNormalDefault[3] = {0.0f, 0.0f, 1.0f};
const float kBatchTangentDefault[4] = {1.0f, 0.0f, 0.0f, 1.0f};
const uint8_t kBatchColorDefault[4] = {0xFF, 0xFF, 0xFF, 0xFF};
const float kBatchTexCoordDefault[2] = {0.0f, 0.0f};

struct BatchLoopSource
{
    const uint8_t* vertices;
    int stride;
    int normalOffset;
    int tangentOffset;
    const uint8_t* extra;
    int extraStride;
    size_t extraBytes;
};

// One of the eight loops: channel presence is fixed at compile time, so the common cases
// (no defaults) test nothing per vertex; with defaults only the loop-invariant flags are read.
template <bool kDefaults, bool kNormal, bool kTangent>
void TransformBatchLoop(uint8_t* out, const Matrix4x4f& matrix, const Matrix3x3f& normalMatrix,
                        unsigned count, const BatchLoopSource& s, uint32_t flags)
{
    const float* m = matrix.GetPtr();
    const float* n = normalMatrix.GetPtr();
    // The tangent always uses the plain 3x3 part.
    const Matrix3x3f plain(matrix);
    const float* t = plain.GetPtr();
    const bool defaultNormal = kDefaults && !kNormal && (flags & kBatchDefaultNormal) != 0;
    const bool defaultColor = kDefaults && (flags & kBatchDefaultColor) != 0;
    const bool defaultTexCoord = kDefaults && (flags & kBatchDefaultTexCoord0) != 0;
    const bool defaultTangent = kDefaults && !kTangent && (flags & kBatchDefaultTangent) != 0;
    const uint8_t* in = s.vertices;
    const uint8_t* extra = s.extra;
    for (unsigned v = 0; v < count; ++v)
    {
        out = WritePoint(out, m, in);
        if constexpr (kNormal)
            out = WriteDirection(out, n, in + s.normalOffset);
        if constexpr (kDefaults)
        {
            if (defaultNormal)
                out = WriteFloats(out, kBatchNormalDefault, 3);
            if (defaultColor)
            {
                std::memcpy(out, kBatchColorDefault, 4);
                out += 4;
            }
            if (defaultTexCoord)
                out = WriteFloats(out, kBatchTexCoordDefault, 2);
        }
        std::memcpy(out, extra, s.extraBytes);
        out += s.extraBytes;
        extra += s.extraStride;
        if constexpr (kTangent)
            out = WriteTangent(out, t, in + s.tangentOffset);
        if constexpr (kDefaults)
        {
            if (defaultTangent)
                out = WriteFloats(out, kBatchTangentDefault, 4);
        }
        in += s.stride;
    }
}

typedef void (*TransformBatchLoopFunction)(uint8_t*, const Matrix4x4f&, const Matrix3x3f&, unsigned,
                                           const BatchLoopSource&, uint32_t);

// Indexed by (defaults << 2) | (normal << 1) | tangent.
const TransformBatchLoopFunction kTransformBatchLoops[8] = {
    &TransformBatchLoop<false, false, false>, &TransformBatchLoop<false, false, true>,
    &TransformBatchLoop<false, true, false>,  &TransformBatchLoop<false, true, true>,
    &TransformBatchLoop<true, false, false>,  &TransformBatchLoop<true, false, true>,
    &TransformBatchLoop<true, true, false>,   &TransformBatchLoop<true, true, true>,
};

// Copies one 4-byte-element block of `words` words and moves the source on by its stride.
inline uint8_t* CopyWords(uint8_t* out, const uint8_t*& source, int stride, int words)
{
    std::memcpy(out, source, size_t(words) * 4);
    source += stride;
    return out + size_t(words) * 4;
}
} // namespace

void TransformBatchVertices(void* dst, const Matrix4x4f& matrix, unsigned vertexCount, const void* src,
                            int normalOffset, int tangentOffset, int srcStride, const void* extraSrc,
                            int extraStride, int extraBytes, uint32_t defaultFlags)
{
    Matrix3x3f normalMatrix;
    normalMatrix = matrix;
    if ((defaultFlags & kBatchInverseTransposeNormals) != 0)
        normalMatrix.InvertTranspose();

    BatchLoopSource source;
    source.vertices = static_cast<const uint8_t*>(src);
    source.stride = srcStride;
    source.normalOffset = normalOffset;
    source.tangentOffset = tangentOffset;
    // Without an extra block the loops copy zero bytes from a fixed place.
    const bool hasExtra = extraSrc != nullptr && extraBytes >= 4;
    source.extra = hasExtra ? static_cast<const uint8_t*>(extraSrc) : source.vertices;
    source.extraStride = hasExtra ? extraStride : 0;
    source.extraBytes = hasExtra ? size_t(extraBytes / 4) * 4 : 0;

    const uint32_t defaultBits =
        kBatchDefaultNormal | kBatchDefaultColor | kBatchDefaultTexCoord0 | kBatchDefaultTangent;
    const int loop = ((defaultFlags & defaultBits) != 0 ? 4 : 0) | (normalOffset >= 0 ? 2 : 0) |
                     (tangentOffset >= 0 ? 1 : 0);
    kTransformBatchLoops[loop](static_cast<uint8_t*>(dst), matrix, normalMatrix, vertexCount, source,
                               defaultFlags);
}

void WriteTransformedVertices(void* dst, const Matrix4x4f& matrix, unsigned vertexCount,
                              const void* positions, int positionStride, const void* normals,
                              int normalStride, const void* colours, int colourStride, const void* uv0,
                              int uv0Stride, const void* uv1, int uv1Stride, const void* tangents,
                              int tangentStride)
{
    const float* m = matrix.GetPtr();
    const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float factor = length > 1e-6f ? 1.0f / length : 1.0f;
    Matrix3x3f scaled;
    scaled = matrix;
    scaled *= factor;
    const float* s = scaled.GetPtr();

    uint8_t* out = static_cast<uint8_t*>(dst);
    const uint8_t* position = static_cast<const uint8_t*>(positions);
    const uint8_t* normal = static_cast<const uint8_t*>(normals);
    const uint8_t* colour = static_cast<const uint8_t*>(colours);
    const uint8_t* texCoord0 = static_cast<const uint8_t*>(uv0);
    const uint8_t* texCoord1 = static_cast<const uint8_t*>(uv1);
    const uint8_t* tangent = static_cast<const uint8_t*>(tangents);
    for (unsigned v = 0; v < vertexCount; ++v)
    {
        out = WritePoint(out, m, position);
        position += positionStride;
        if (normal != nullptr)
        {
            out = WriteDirection(out, s, normal);
            normal += normalStride;
        }
        if (colour != nullptr)
            out = CopyWords(out, colour, colourStride, 1);
        if (texCoord0 != nullptr)
            out = CopyWords(out, texCoord0, uv0Stride, 2);
        if (texCoord1 != nullptr)
            out = CopyWords(out, texCoord1, uv1Stride, 2);
        if (tangent != nullptr)
        {
            out = WriteTangent(out, s, tangent);
            tangent += tangentStride;
        }
    }
}

void CalculateVertexNormals(const void* positions, int positionStride, const uint32_t* triangles,
                            int normalCount, int triangleCount, void* normals, int normalStride)
{
    if (normalCount <= 0)
        return;
    uint8_t* normalBytes = static_cast<uint8_t*>(normals);
    const uint8_t* positionBytes = static_cast<const uint8_t*>(positions);
    auto normalAt = [&](uint32_t i) { return normalBytes + size_t(i) * size_t(normalStride); };
    auto positionAt = [&](uint32_t i)
    {
        float p[3];
        ReadFloats(positionBytes + size_t(i) * size_t(positionStride), p, 3);
        return Vector3f(p[0], p[1], p[2]);
    };

    const float zero[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < normalCount; ++i)
        WriteFloats(normalAt(uint32_t(i)), zero, 3);

    for (int t = 0; t < triangleCount; ++t)
    {
        const uint32_t* tri = triangles + size_t(t) * 3;
        // An index past the normals would write outside them.
        if (tri[0] >= uint32_t(normalCount) || tri[1] >= uint32_t(normalCount) ||
            tri[2] >= uint32_t(normalCount))
            continue;
        const Vector3f p0 = positionAt(tri[0]);
        const Vector3f e1 = positionAt(tri[1]) - p0;
        const Vector3f e2 = positionAt(tri[2]) - p0;
        // Unnormalised: its length is twice the triangle's area.
        const float face[3] = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                               e1.x * e2.y - e1.y * e2.x};
        for (int corner = 0; corner < 3; ++corner)
        {
            float sum[3];
            uint8_t* slot = normalAt(tri[corner]);
            ReadFloats(slot, sum, 3);
            const float added[3] = {sum[0] + face[0], sum[1] + face[1], sum[2] + face[2]};
            WriteFloats(slot, added, 3);
        }
    }

    for (int i = 0; i < normalCount; ++i)
    {
        float n[3];
        uint8_t* slot = normalAt(uint32_t(i));
        ReadFloats(slot, n, 3);
        // A zero sum is multiplied by zero and stays zero.
        const float scale = InvSqrtOrZero(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const float unit[3] = {n[0] * scale, n[1] * scale, n[2] * scale};
        WriteFloats(slot, unit, 3);
    }
}

float InvSqrtOrZero(float x)
{
    if (std::fabs(x) == 0.0f)
        return x;
    return 1.0f / std::sqrt(x);
}
