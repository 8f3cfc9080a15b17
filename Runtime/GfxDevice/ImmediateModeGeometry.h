#pragma once
// Vertex-by-vertex drawing (begin a primitive, set normal, colour and texture coordinates,
// emit vertices, end). Every device owns one ImmediateModeGeometry; the device's Immediate*
// operations forward to it. Vertices of one fixed 88-byte format are written straight into
// either the object's own vertex buffer or a chunk of the device's dynamic geometry buffer
// and drawn in batches of at most 768 vertices; a triangle strip continues across batches.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDevice;

class ImmediateModeGeometry
{
public:
    enum
    {
        kTexCoordCount = 4,
        kVertexSize = 88,
        kMaxVertices = 768,
        kVertexBufferBytes = kMaxVertices * kVertexSize,
        kQuadIndexCount = kMaxVertices / 4 * 6,
        kQuadIndexBytes = kQuadIndexCount * 2,
    };
    // Position, normal, colour and four 3-component texture coordinate sets.
    struct Vertex
    {
        Vector3f vertex;
        Vector3f normal;
        ColorRGBAf color;
        Vector3f texCoords[kTexCoordCount];
    };

    explicit ImmediateModeGeometry(GfxDevice& device);
    ~ImmediateModeGeometry();
    ImmediateModeGeometry(const ImmediateModeGeometry&) = delete;
    ImmediateModeGeometry& operator=(const ImmediateModeGeometry&) = delete;

    // Resets the current vertex: all zero except the colour, which is white.
    void Invalidate();
    // Opens a batch (ignored while one is open); null assigns take the default bindings.
    void Begin(GfxPrimitiveType type, const ChannelAssigns* assigns);
    // Emits the current vertex at (x, y, z); ignored while no batch is open.
    void AddVertex(float x, float y, float z);
    // Draws and closes the open batch.
    void End();
    Vertex& GetCurrent() { return m_Current; }
    bool IsOpen() const { return m_Write != nullptr; }
    int GetVertexCount() const { return m_VertexCount; }
    GfxPrimitiveType GetType() const { return m_Type; }
    const ChannelAssigns& GetDefaultAssigns() const { return m_DefaultAssigns; }
    const ChannelAssigns& GetCurrentAssigns() const { return m_CurrentAssigns; }
    bool UsesDynamicBuffer() const { return m_UseDynamicVBO; }

    // Draws a cube (shape 0) or a dodecahedron around the centre through the device's
    // immediate-mode operations; other shapes log "Unknown ImmediateShape".
    static void DrawShape(GfxDevice& device, float x, float y, float z, float size, int shape);
    // Primitives that `vertexCount` vertices (or indices) of the topology make.
    static int PrimitiveCount(GfxPrimitiveType type, int vertexCount);
    // The triangle list of kMaxVertices / 4 quads: quad k is 4k+1, 4k+2, 4k, 4k+2, 4k+3, 4k.
    static void FillQuadIndices(uint16_t* indices);

private:
    void Open(GfxPrimitiveType type, const ChannelAssigns& assigns);
    void Flush();
    void Write(const Vertex& vertex);
    VertexDeclaration* GetDeclaration(uint32_t sourceMask);

    GfxDevice& m_Device;
    ChannelAssigns m_CurrentAssigns;
    ChannelAssigns m_DefaultAssigns;
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_QuadIndexBuffer = nullptr;
    uint8_t* m_Write = nullptr;
    DynamicVBOChunkHandle m_Chunk;
    Vertex m_Current;
    Vertex m_Carried;
    GfxPrimitiveType m_Type = kPrimitiveTriangles;
    int m_VertexCount = 0;
    bool m_UseDynamicVBO = false;
};
static_assert(sizeof(ImmediateModeGeometry::Vertex) == ImmediateModeGeometry::kVertexSize,
              "immediate-mode vertices are 22 floats");
static_assert(offsetof(ImmediateModeGeometry::Vertex, color) == 24 &&
                  offsetof(ImmediateModeGeometry::Vertex, texCoords) == 40,
              "colour at 24, texture coordinates from 40");
