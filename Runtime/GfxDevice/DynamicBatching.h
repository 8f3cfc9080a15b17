#pragma once
// Dynamic batching: small meshes and sprites are transformed on the CPU into one chunk of
// the device's dynamic geometry buffer and drawn with one call. The batch is process-wide
// and not re-entrant: one is open from BeginDynamicBatching to EndDynamicBatching, all
// calls come from the thread that owns the device.
//
// The batch vertex layout holds, in channel order, each channel of the mask in its batch
// format: position and normal 3 floats, colour 4 bytes, texture coordinates 2 floats
// each, tangent 4 floats. Source vertices name their channel offsets; meshes that batch
// together store their channels in these formats.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

enum
{
    kDynamicBatchMaxVertices = 65535,
    kDynamicBatchMaxIndices = 32000,
    kStaticBatchMaxIndices = 32000,
    kDynamicBatchMeshMaxVertices = 300,
    kDynamicBatchMeshMaxChannelVertices = 900,
};

// Flags of DynamicBatchMesh and DynamicBatchSprite: defaults for channels the source
// lacks, and normals through the inverse transpose (odd negative scale).
enum
{
    kBatchDefaultNormal = 1,
    kBatchDefaultColor = 2,
    kBatchDefaultTexCoord0 = 4,
    kBatchDefaultTangent = 8,
    kBatchInverseTransposeNormals = 16,
};

// One vertex stream of batch source data: the channel byte offsets (-1: absent) and the
// stride. Not the mesh's upload description (VertexBufferData of Runtime/Meshes/MeshBuffers.h).
struct BatchVertexSource
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    int16_t channelOffsets[kShaderChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t GetChannelMask() const;
};

struct DynamicBatchMeshData
{
    const BatchVertexSource* vertices = nullptr;
    int firstVertex = 0;
    int vertexCount = 0;
    const uint16_t* indices = nullptr;
    int indexCount = 0;
    int channelFlags = 0;
};

// Sprite vertices: a position (3 floats) and texture coordinates (2 floats) each.
struct DynamicBatchSpriteData
{
    const float* positionsAndUVs = nullptr;
    int vertexCount = 0;
    const uint16_t* indices = nullptr;
    int indexCount = 0;
    int channelFlags = 0;
    // The vertex colour of every vertex, bytes in memory order (the tint of the sprite).
    uint32_t color = 0xFFFFFFFFu;
};

// Billboards have no geometry writer in the device layer yet; the operation ignores them.
struct DynamicBatchBillboardData
{
    int vertexCount = 0;
    int indexCount = 0;
};

// The batch vertex layout of a channel mask: per channel its offset (-1: absent).
struct BatchVertexLayout
{
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    int16_t offsets[kShaderChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
BatchVertexLayout BuildBatchVertexLayout(uint32_t channelMask);
int GetBatchChannelSize(int channel);
// Writes sprite vertices (20 bytes: position, texture coordinate) into `destination` in the
// batch layout of the mask: positions through the matrix, the colour into every vertex,
// a constant normal and tangent when the mask has them.
void WriteSpriteVerticesIntoBatch(uint8_t* destination, const BatchVertexLayout& layout,
                                  const Matrix4x4f& matrix, const float* positionsAndUVs, int vertexCount,
                                  uint32_t color);

// A mesh takes part when it has indices, at most 300 vertices and at most 900 vertices
// times used channels.
bool CanUseDynamicBatching(int indexCount, int vertexCount, int channelCount);
// Fills every gap between the lowest and the highest used channel among the colour and
// the texture coordinates, so that texture coordinate sets are contiguous.
uint32_t WidenBatchChannelMask(uint32_t channelMask);
// Appends `count` indices shifted by verticesSoFar - firstVertex. Strips (stitch) repeat
// the last written index and the first new one after a previous part, and end an odd part
// with its last index once more. Returns the number of indices written.
int AppendBatchIndices(uint16_t* destination, const uint16_t* source, int count, int firstVertex,
                       int verticesSoFar, bool stitch, bool previousPart);
// The indices AppendBatchIndices writes at most for one part.
int MaxBatchIndicesForPart(int count, bool stitch);
// Each quad (a, b, c, d) becomes the triangles (a, b, c), (a, c, d); returns 6 per 4.
int ExpandQuadIndices(uint16_t* destination, const uint16_t* source, int count);
// Primitives drawn from an index total of the topology (quads as two triangles each).
int BatchPrimitiveCount(GfxPrimitiveType topology, int indexCount);
// Writes `count` source vertices from `first` into `destination` in the batch layout:
// positions through the matrix, normals and tangents through its 3x3 part, the other
// channels copied; defaults for the channels the flags name and the source lacks.
void TransformVerticesIntoBatch(uint8_t* destination, const BatchVertexLayout& layout,
                                const Matrix4x4f& matrix, const BatchVertexSource& source, int first,
                                int count, int flags);

class GfxDevice;

// The objects of one multi-instance mesh draw: a run of renderers that the render loop
// queued with one pass binding. The device layer knows no
// meshes: the list answers each object's world matrix and transform type and draws it.
class MatrixDrawList
{
public:
    virtual size_t GetObjectCount() const = 0;
    virtual const Matrix4x4f& GetObjectMatrix(size_t index) const = 0;
    // Transform type flags of the object's matrix (bit 2: odd negative scale).
    virtual uint32_t GetObjectTransformType(size_t index) const = 0;
    // Draws the object's sub-mesh with the device's current matrices.
    virtual void DrawObject(size_t index, const ChannelAssigns& channels) = 0;

protected:
    ~MatrixDrawList() = default;
};

// The shared multi-instance mesh draw: every object of the list in order, each after the
// device's world matrix and transform type are set to its own, so each one lands where its
// own transform puts it. Objects are not merged into one dynamic batch here.
void DrawMeshForMatrices(GfxDevice& device, MatrixDrawList& objects, const ChannelAssigns& channels);

// The open batch (read by tests and the statistics).
struct DynamicBatchState
{
    bool inBatch = false;
    ChannelAssigns assigns;
    BatchVertexLayout layout;
    VertexDeclaration* declaration = nullptr;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t expectedVertices = 0;
    uint32_t expectedIndices = 0;
    DynamicVBOChunkHandle chunk;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t meshes = 0;
    uint32_t dropped = 0; // parts that did not fit into the chunk
    double startTime = 0.0;
};
DynamicBatchState& GetDynamicBatchState();
