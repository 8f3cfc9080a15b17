/*
 * Turns the spans of a canvas batch build into finished vertices and indices inside the buffers
 * the device mapped. FillCanvasGeometryJob walks the spans in list order, checks each against the
 * mapped room and its mesh's size, rebases the indices itself and leaves the vertices to
 * FillSpanVertices, which picks one of four instantiations of a single copy template. Two running
 * totals, for vertices and for indices, place the spans, so list order decides the layout. The job
 * owns its data and its entry list.
 */
#include "Runtime/UI/CanvasGeometryFill.h"

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/UI/CanvasBatchData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// One channel of the source: the first vertex's element and the stride; null when the
// channel is absent or stored in a format the copy does not read.
struct ChannelReader
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    int dimension = 0;

    // A reader left with null data stands for an unusable channel, so callers test data before
    // ReadFloats, which does not.
    ChannelReader(const VertexData& source, int channel, uint32_t firstVertex, int wantedFormat)
    {
        const ChannelInfo& info = source.GetChannel(channel);
        if (source.GetDataPtr() == nullptr || !info.IsValid() || info.format != wantedFormat)
            return;
        // The pointer already includes firstVertex, so the v passed to ReadFloats counts from the
        // start of the span, not of the mesh.
        const auto [element, elementStride] = source.GetChannelStrideIterator(channel, firstVertex);
        data = element;
        stride = elementStride;
        dimension = info.dimension;
    }
    // Up to `count` floats of vertex v; missing components stay as they are.
    void ReadFloats(uint32_t v, float* out, int count) const
    {
        // A two-component position read with count 3 copies x and y and leaves the caller's
        // default z in place.
        const int n = dimension < count ? dimension : count;
        std::memcpy(out, data + size_t(v) * stride, sizeof(float) * size_t(n));
    }
};

// The flags are compile-time constants, so the loop has no run-time test of colour space or byte
// order. The caller must check the source range and the room in output.
template <bool kLinear, bool kSwizzled>
void CopyUIVertices(const VertexData& source, uint32_t firstVertex, uint32_t count, CanvasVertex* output,
                    uint32_t firstOutput, const Matrix4x4f& m, const ColorRGBAf& c)
{
    // The normal matrix is the upper 3 x 3 scaled by the inverse length of the x axis, so a
    // uniform scale keeps normals unit length; a non-uniform one is not renormalised.
    const float length = Magnitude(m.GetAxisX());
    // An x axis of nearly zero length would make the division blow up, so the matrix is then used
    // unscaled. With a uniform scale of 2 the factor is 0.5; with scale (2, 1, 1) a unit normal
    // along y comes out 0.5 long.
    const float scale = length <= 1e-6f ? 1.0f : 1.0f / length;
    Matrix4x4f normalMatrix = m;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            normalMatrix.Get(row, column) *= scale;
    const ChannelReader position(source, kShaderChannelVertex, firstVertex, kChannelFormatFloat);
    const ChannelReader normal(source, kShaderChannelNormal, firstVertex, kChannelFormatFloat);
    const ChannelReader color(source, kShaderChannelColor, firstVertex, kChannelFormatColor);
    const ChannelReader uv0(source, kShaderChannelTexCoord0, firstVertex, kChannelFormatFloat);
    const ChannelReader uv1(source, kShaderChannelTexCoord1, firstVertex, kChannelFormatFloat);
    const ChannelReader tangent(source, kShaderChannelTangent, firstVertex, kChannelFormatFloat);
    for (uint32_t v = 0; v < count; ++v)
    {
        CanvasVertex out;
        float p[3] = {0.0f, 0.0f, 0.0f};
        if (position.data != nullptr)
            position.ReadFloats(v, p, 3);
        out.position = m.MultiplyPoint3(Vector3f(p[0], p[1], p[2]));
        if (normal.data != nullptr)
        {
            float n[3] = {0.0f, 0.0f, 0.0f};
            normal.ReadFloats(v, n, 3);
            out.normal = normalMatrix.MultiplyVector3(Vector3f(n[0], n[1], n[2]));
        }
        else
            out.normal = Vector3f(0.0f, 0.0f, -1.0f);
        uint8_t bytes[4] = {255, 255, 255, 255};
        if (color.data != nullptr)
            std::memcpy(bytes, color.data + size_t(v) * color.stride, 4);
        // Swizzled sources hold blue, green, red, alpha; the bytes go back in the same order.
        const int red = kSwizzled ? 2 : 0;
        const int blue = kSwizzled ? 0 : 2;
        float channels[4] = {bytes[red] / 255.0f, bytes[1] / 255.0f, bytes[blue] / 255.0f, bytes[3] / 255.0f};
        if (kLinear)
            for (int i = 0; i < 3; ++i)
                channels[i] = GammaToLinearSpace(channels[i]);
        // The multiplier is applied after the optional conversion to linear and is not converted
        // itself; alpha skips the conversion too.
        const float multiplier[4] = {c.r, c.g, c.b, c.a};
        uint8_t result[4];
        for (int i = 0; i < 4; ++i)
        {
            float value = channels[i] * multiplier[i];
            // Clamping comes before the cast: a channel of 0.8 with a multiplier of 2 gives 1.6,
            // which would not fit a byte once scaled by 255.
            value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
            result[i] = uint8_t(int(value * 255.0f + 0.5f));
        }
        // The index swap undoes itself: with red = 2 and blue = 0 the first byte takes result[2],
        // which is blue, and the third takes result[0], which is red.
        const uint8_t ordered[4] = {result[red], result[1], result[blue], result[3]};
        std::memcpy(&out.color, ordered, 4);
        float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (uv0.data != nullptr)
            uv0.ReadFloats(v, t, 2);
        out.uv0 = Vector2f(t[0], t[1]);
        // Cleared so that a missing second set gives (0, 0) and not the values left from uv0.
        t[0] = t[1] = 0.0f;
        if (uv1.data != nullptr)
            uv1.ReadFloats(v, t, 2);
        out.uv1 = Vector2f(t[0], t[1]);
        if (tangent.data != nullptr)
        {
            float g[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            tangent.ReadFloats(v, g, 4);
            const Vector3f axis = normalMatrix.MultiplyVector3(Vector3f(g[0], g[1], g[2]));
            // The fourth component is passed on untouched, because only the direction turns with
            // the matrix.
            out.tangent = Vector4f(axis.x, axis.y, axis.z, g[3]);
        }
        else
            out.tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
        output[firstOutput + v] = out;
    }
}
} // namespace

void CopyUIVerticesLinearSwizzled(const VertexData& source, uint32_t firstVertex, uint32_t count,
                                  CanvasVertex* output, uint32_t firstOutput, const Matrix4x4f& matrix,
                                  const ColorRGBAf& multiplier)
{
    CopyUIVertices<true, true>(source, firstVertex, count, output, firstOutput, matrix, multiplier);
}

void CopyUIVerticesGammaSwizzled(const VertexData& source, uint32_t firstVertex, uint32_t count,
                                 CanvasVertex* output, uint32_t firstOutput, const Matrix4x4f& matrix,
                                 const ColorRGBAf& multiplier)
{
    CopyUIVertices<false, true>(source, firstVertex, count, output, firstOutput, matrix, multiplier);
}

void CopyUIVerticesLinear(const VertexData& source, uint32_t firstVertex, uint32_t count,
                          CanvasVertex* output, uint32_t firstOutput, const Matrix4x4f& matrix,
                          const ColorRGBAf& multiplier)
{
    CopyUIVertices<true, false>(source, firstVertex, count, output, firstOutput, matrix, multiplier);
}

void CopyUIVerticesGamma(const VertexData& source, uint32_t firstVertex, uint32_t count, CanvasVertex* output,
                         uint32_t firstOutput, const Matrix4x4f& matrix, const ColorRGBAf& multiplier)
{
    CopyUIVertices<false, false>(source, firstVertex, count, output, firstOutput, matrix, multiplier);
}

// Needs a span with a non-null mesh and ranges that fit both the mesh and the output;
// FillCanvasGeometryJob tests this before calling.
void FillSpanVertices(const UIGeometrySpan& span, uint32_t firstOutput, CanvasVertex* output, bool linear,
                      bool swizzled)
{
    const VertexData& source = span.meshData->m_VertexData;
    if (swizzled && linear)
        CopyUIVerticesLinearSwizzled(source, span.firstVertex, span.vertexCount, output, firstOutput,
                                     span.matrix, span.colorMultiplier);
    else if (swizzled)
        CopyUIVerticesGammaSwizzled(source, span.firstVertex, span.vertexCount, output, firstOutput,
                                    span.matrix, span.colorMultiplier);
    else if (linear)
        CopyUIVerticesLinear(source, span.firstVertex, span.vertexCount, output, firstOutput, span.matrix,
                             span.colorMultiplier);
    else
        CopyUIVerticesGamma(source, span.firstVertex, span.vertexCount, output, firstOutput, span.matrix,
                            span.colorMultiplier);
}

// Only spans that hold a mesh reference give one back. A null list is accepted, so the job can
// call this without a test of its own.
void ReleaseEntryList(UIEntryList* list)
{
    if (list == nullptr)
        return;
    for (UIGeometrySpan& span : list->spans)
        if (span.holdsMesh && span.meshData != nullptr)
        {
            span.meshData->Release();
            span.meshData = nullptr;
        }
    delete list;
}

// Takes ownership of data, which must be a CanvasGeometryJobData made with new, as it is cast and
// deleted as that type.
void FillCanvasGeometryJob(GeometryJobData* data)
{
    // The device schedules the job behind the batch fence, so the spans are complete here.
    CanvasGeometryJobData* job = static_cast<CanvasGeometryJobData*>(data);
    UIEntryList* list = job->list;
    if (job->vertexData != nullptr && job->indexData != nullptr && list != nullptr)
    {
        // What was mapped bounds what is written; a span that does not fit, or whose mesh
        // holds fewer vertices or indices than its sub-mesh claims, is not written.
        const uint32_t vertexRoom =
            std::min<uint32_t>(job->mappedVertexCount, job->vertexCountOrSize / sizeof(CanvasVertex));
        // Both limits take the smaller of what was asked for and what the device reports; 6000
        // mapped bytes give room for 100 vertices of 60 bytes.
        const uint32_t indexRoom = std::min(job->mappedIndexCount, job->indexCount);
        CanvasVertex* vertices = static_cast<CanvasVertex*>(job->vertexData);
        uint16_t* indices = static_cast<uint16_t*>(job->indexData);
        uint32_t out = 0;
        uint32_t n = 0;
        for (const UIGeometrySpan& span : list->spans)
        {
            // These spans are passed over before the totals move, so they take no room, unlike a
            // span that fails the fit test.
            if (!span.holdsMesh || span.meshData == nullptr)
                continue;
            const SharedMeshGeometry& mesh = *span.meshData;
            // The sums use 64 bits so that large counts cannot wrap and slip under the limits. The
            // end is in bytes: 6 indices from byte 12 end at 24.
            const uint64_t sourceIndexEnd = uint64_t(span.firstIndexByte) + uint64_t(span.indexCount) * 2u;
            const bool fits =
                uint64_t(out) + span.vertexCount <= vertexRoom &&
                uint64_t(n) + span.indexCount <= indexRoom &&
                uint64_t(span.firstVertex) + span.vertexCount <= mesh.m_VertexData.GetVertexCount() &&
                sourceIndexEnd <= mesh.m_IndexBuffer.size() && (span.firstIndexByte & 1u) == 0;
            if (fits)
            {
                FillSpanVertices(span, out, vertices, job->linear, job->swizzled);
                const uint8_t* source = mesh.m_IndexBuffer.data() + span.firstIndexByte;
                // Source indices count from the start of the mesh, output ones from the
                // sub-batch's base. With out 100, base 60 and firstVertex 20 the shift is 20:
                // source index 25 is written as vertex 105 and becomes 45. A negative shift works
                // by wrapping at 65536: out 10, base 0 and firstVertex 50 give 65496, and index 55
                // becomes 15.
                const uint16_t shift = uint16_t(out - span.subBatchBaseVertex - span.firstVertex);
                for (uint32_t j = 0; j < span.indexCount; ++j)
                {
                    uint16_t index;
                    std::memcpy(&index, source + size_t(j) * 2u, 2);
                    indices[n + j] = uint16_t(index + shift);
                }
            }
            // The sub-batches address the buffer by the builder's totals: a span left out
            // still takes its place.
            out += span.vertexCount;
            n += span.indexCount;
        }
    }
    // Comes after the loop, which reads the meshes through the references dropped here.
    ReleaseEntryList(list);
    delete job;
}
