// The canvas geometry fill: vertex colours in both colour spaces and byte orders, the
// transform of positions and normals, index rebasing, and the release of the mesh data when
// the device mapped nothing.

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/UI/CanvasBatchData.h"
#include "Runtime/UI/CanvasGeometryFill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A mesh of `count` vertices along x, with colours when given and indices 0..n-1.
struct FillMesh
{
    meshtest::ScopedMesh mesh;
    SharedMeshGeometry* data = nullptr;

    FillMesh(uint32_t count, const ColorRGBA32* colors, const std::vector<uint16_t>& indices)
    {
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < count; ++i)
            positions.push_back(Vector3f(float(i), 1.0f, 0.0f));
        mesh->SetVertices(positions.data(), positions.size());
        if (colors != nullptr)
            mesh->SetColors(colors, count);
        // An empty list leaves the mesh without indices, which is enough for the cases that only
        // run FillSpanVertices.
        if (!indices.empty())
            mesh->SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
        // Taken after vertices, colours and indices are set. This reference is the fixture's own;
        // spans that hold the mesh need one more each. The destructor's body runs before the mesh
        // member is destroyed, so the reference goes back while the mesh still exists.
        data = mesh->AcquireSharedMeshData();
    }
    ~FillMesh() { data->Release(); }
};

ColorRGBA32 OutputColor(const CanvasVertex& v)
{
    return v.color;
}

TEST(CanvasGeometryFillTest, VertexColoursTimesTheMultiplier)
{
    const ColorRGBA32 red(255, 0, 0, 128);
    const ColorRGBA32 grey(128, 128, 128, 255);
    struct Case
    {
        const char* name;
        const ColorRGBA32* source;
        ColorRGBAf multiplier;
        bool linear;
        bool swizzled;
        ColorRGBA32 expected;
    };
    // Each channel is the source byte times the multiplier, rounded to the nearest byte: 128 x 0.5
    // = 64, 255 x 0.5 = 127.5 gives 128 and 255 x 0.25 = 63.75 gives 64. In the last row 128 x 4 =
    // 512 is held at 255 instead of wrapping around.
    const Case cases[] = {
        {"gamma: half alpha multiplier", &red, ColorRGBAf(1, 1, 1, 0.5f), false, false,
         ColorRGBA32(255, 0, 0, 64)},
        // 128 / 255 in linear space is about 0.2158, 55 after x 255 + 0.5; alpha stays.
        {"linear: byte 128 becomes 55", &grey, ColorRGBAf(1, 1, 1, 1), true, false,
         ColorRGBA32(55, 55, 55, 255)},
        {"no colours: the multiplier itself", nullptr, ColorRGBAf(0.5f, 0.25f, 1, 0.5f), false, false,
         ColorRGBA32(128, 64, 255, 128)},
        // Swizzled sources are blue, green, red, alpha and are written back in that order.
        {"swizzled: blue multiplier on the first byte", &red, ColorRGBAf(1, 1, 0.5f, 1), false, true,
         ColorRGBA32(128, 0, 0, 128)},
        {"swizzled: red multiplier spares the first byte", &red, ColorRGBAf(0.5f, 1, 1, 1), false, true,
         ColorRGBA32(255, 0, 0, 128)},
        {"multiplier above one clamps", &grey, ColorRGBAf(4, 4, 4, 1), false, false,
         ColorRGBA32(255, 255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ColorRGBA32 colors[1] = {c.source != nullptr ? *c.source : ColorRGBA32()};
        FillMesh mesh(1, c.source != nullptr ? colors : nullptr, {});
        UIGeometrySpan span;
        span.meshData = mesh.data;
        span.vertexCount = 1;
        span.colorMultiplier = c.multiplier;
        CanvasVertex out[1];
        FillSpanVertices(span, 0, out, c.linear, c.swizzled);
        const ColorRGBA32 got = OutputColor(out[0]);
        // The comparison is by stored position, so in the swizzled rows r is the first byte, which
        // holds blue.
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
        EXPECT_EQ(got.a, c.expected.a);
    }
}

TEST(CanvasGeometryFillTest, SwizzledMultiplierAppliesToTheRedByte)
{
    // Red is the third byte of a swizzled colour: a red multiplier of 0.5 halves that byte.
    const ColorRGBA32 stored[1] = {ColorRGBA32(10, 20, 200, 255)};
    FillMesh mesh(1, stored, {});
    UIGeometrySpan span;
    span.meshData = mesh.data;
    span.vertexCount = 1;
    span.colorMultiplier = ColorRGBAf(0.5f, 1, 1, 1);
    CanvasVertex out[1];
    FillSpanVertices(span, 0, out, false, true);
    // The first byte is blue, whose multiplier is 1, so 10 stays; the third byte is red, 200 x 0.5
    // = 100.
    EXPECT_EQ(out[0].color.r, 10);
    EXPECT_EQ(out[0].color.b, 100);
}

TEST(CanvasGeometryFillTest, PositionsAndNormalsGoThroughTheMatrix)
{
    FillMesh mesh(2, nullptr, {});
    UIGeometrySpan span;
    span.meshData = mesh.data;
    // Source offset 1 and output offset 2 differ, so mixing them up would show in the position.
    span.firstVertex = 1;
    span.vertexCount = 1;
    Matrix4x4f matrix = Matrix4x4f::identity;
    // The scale is uniform and the expected normal stays at -1, not -2, so the normal must not
    // pick up the matrix's scale.
    matrix.Get(0, 0) = 2.0f;
    matrix.Get(1, 1) = 2.0f;
    matrix.Get(2, 2) = 2.0f;
    matrix.Get(0, 3) = 10.0f;
    span.matrix = matrix;
    CanvasVertex out[3];
    FillSpanVertices(span, 2, out, false, false);
    // Vertex 1 is (1, 1, 0): scaled by 2 and moved by 10 along x, written at output 2.
    EXPECT_FLOAT_EQ(out[2].position.x, 12.0f);
    EXPECT_FLOAT_EQ(out[2].position.y, 2.0f);
    // Without normals, (0, 0, -1); without tangents (1, 0, 0, -1); without uvs (0, 0).
    EXPECT_FLOAT_EQ(out[2].normal.z, -1.0f);
    EXPECT_FLOAT_EQ(out[2].tangent.x, 1.0f);
    EXPECT_FLOAT_EQ(out[2].tangent.w, -1.0f);
    EXPECT_FLOAT_EQ(out[2].uv0.x, 0.0f);
}

TEST(CanvasGeometryFillTest, IndexShiftMatchesTheWorkedExample)
{
    // Source index 25 of a span at buffer vertex 300, sub-batch base 100, first vertex 20.
    std::vector<uint16_t> indices = {25, 26, 27};
    FillMesh mesh(400, nullptr, indices);
    UIEntryList* list = new UIEntryList;
    UIGeometrySpan before;
    before.meshData = mesh.data;
    // A span with holdsMesh owns one reference to the mesh data, which the job gives back; hence
    // the one AddRef per span below.
    before.holdsMesh = true;
    before.firstVertex = 0;
    before.vertexCount = 300;
    // Without indices this span only takes up 300 output vertices, so the single index written is
    // the next span's.
    before.indexCount = 0;
    UIGeometrySpan span = before;
    span.firstVertex = 20;
    span.vertexCount = 30;
    span.indexCount = 1;
    span.subBatchBaseVertex = 100;
    list->spans = {before, span};
    mesh.data->AddRef();
    mesh.data->AddRef();
    std::vector<CanvasVertex> vertices(330);
    uint16_t index = 0;
    CanvasGeometryJobData* job = new CanvasGeometryJobData;
    job->vertexData = vertices.data();
    job->indexData = &index;
    // Here a size in bytes, whereas mappedVertexCount counts vertices.
    job->vertexCountOrSize = uint32_t(vertices.size() * sizeof(CanvasVertex));
    job->indexCount = 1;
    job->mappedVertexCount = uint32_t(vertices.size());
    job->mappedIndexCount = 1;
    job->list = list;
    FillCanvasGeometryJob(job);
    // 25 - 20 is the offset in the span, + 300 the place in the buffer and - 100 makes it relative
    // to the sub-batch base: 205.
    EXPECT_EQ(index, 205);
    EXPECT_FLOAT_EQ(vertices[300].position.x, 20.0f);
}

TEST(CanvasGeometryFillTest, WithoutMappedMemoryNothingIsWrittenAndReferencesGoBack)
{
    FillMesh mesh(4, nullptr, {0, 1, 2});
    // Read before the two AddRef calls, so an equal count afterwards means that both held
    // references were released.
    const int before = mesh.data->GetRefCount();
    UIEntryList* list = new UIEntryList;
    UIGeometrySpan span;
    span.meshData = mesh.data;
    span.holdsMesh = true;
    span.vertexCount = 4;
    span.indexCount = 3;
    // Two spans hold the mesh; the default one brings no reference of its own, so two AddRef calls
    // match three spans.
    list->spans = {span, span, UIGeometrySpan()};
    mesh.data->AddRef();
    mesh.data->AddRef();
    CanvasGeometryJobData* job = new CanvasGeometryJobData;
    job->list = list;
    // The counts have room for both spans, 2 x 4 vertices and 2 x 3 indices, so it is the unset
    // vertexData and indexData that stop the writing.
    job->mappedVertexCount = 8;
    job->mappedIndexCount = 6;
    FillCanvasGeometryJob(job);
    EXPECT_EQ(mesh.data->GetRefCount(), before);
}

TEST(CanvasGeometryFillTest, SpansBeyondTheMappedRangeOrTheMeshAreNotWritten)
{
    FillMesh mesh(4, nullptr, {0, 1, 2});
    UIEntryList* list = new UIEntryList;
    UIGeometrySpan span;
    span.meshData = mesh.data;
    span.holdsMesh = true;
    span.vertexCount = 4;
    span.indexCount = 3;
    UIGeometrySpan claimsMore = span;
    claimsMore.vertexCount = 40;
    // The order matters: the oversized span counts for 40 output vertices even though it is
    // skipped, which puts the next one at vertex 40 of 4. In first place that next span would fit
    // exactly.
    list->spans = {claimsMore, span};
    mesh.data->AddRef();
    mesh.data->AddRef();
    std::vector<CanvasVertex> vertices(4);
    // A filler that tells an untouched index from a written one.
    std::vector<uint16_t> indices(3, 0xBEEF);
    CanvasGeometryJobData* job = new CanvasGeometryJobData;
    job->vertexData = vertices.data();
    job->indexData = indices.data();
    job->vertexCountOrSize = uint32_t(vertices.size() * sizeof(CanvasVertex));
    job->indexCount = 3;
    job->mappedVertexCount = 4;
    job->mappedIndexCount = 3;
    job->list = list;
    FillCanvasGeometryJob(job);
    // The first span reads past its mesh and the second would land past the mapped range.
    EXPECT_EQ(indices[0], 0xBEEF);
}
} // namespace
