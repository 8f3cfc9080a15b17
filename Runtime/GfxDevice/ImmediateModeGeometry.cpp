/*
 * Collects vertices into batches and turns each finished batch into one draw. Begin calls Open,
 * which gets memory to write to; AddVertex copies the current vertex there and, when the batch is
 * full, flushes and opens the next; End flushes what is left. A non-null m_Write marks an open
 * batch, so when no memory could be had, AddVertex and End do nothing. DrawShape stands apart: it
 * is static and feeds its vertices through the device's own Immediate calls.
 */
#include "Runtime/GfxDevice/ImmediateModeGeometry.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstddef>
#include <cstring>

namespace
{
// Source channels of the immediate-mode format: position, normal, colour, then the four
// texture coordinate sets.
const int kSourceChannels[] = {0, 1, 2, 3, 4, 5, 6};
// Vertex input targets: position 0, normal 2, colour 1, texture coordinates 4-7; or the
// generic attributes 0, 1, 2 and 3-6 (targets 12 to 18).
const int kFixedTargets[] = {0, 2, 1, 4, 5, 6, 7};
const int kGenericTargets[] = {12, 13, 14, 15, 16, 17, 18};
} // namespace

// The caps are read once, here, so they must be filled in before this object is built; the choice
// of buffer and of vertex targets then holds for its whole life. Colour, source channel 2, is
// bound to target 14 with generic attributes and to target 1 without.
ImmediateModeGeometry::ImmediateModeGeometry(GfxDevice& device) : m_Device(device)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    m_UseDynamicVBO = caps.hasDynamicVBOForImmediate;
    const int* targets = caps.useGenericAttributesForImmediate ? kGenericTargets : kFixedTargets;
    for (int i = 0; i < 7; ++i)
        m_DefaultAssigns.Bind(kSourceChannels[i], targets[i]);
    Invalidate();
    m_Carried = m_Current;
}

// Everything goes back through m_Device, so the device must still be able to delete buffers and
// reach its dynamic buffer when this runs.
ImmediateModeGeometry::~ImmediateModeGeometry()
{
    if (m_VertexBuffer != nullptr)
        m_Device.DeleteVertexBuffer(m_VertexBuffer);
    if (m_QuadIndexBuffer != nullptr)
        m_Device.DeleteIndexBuffer(m_QuadIndexBuffer);
    if (m_Chunk.chunk != nullptr)
        m_Device.GetDynamicVBO().FreeChunk(m_Chunk);
}

void ImmediateModeGeometry::Invalidate()
{
    std::memset(static_cast<void*>(&m_Current), 0, sizeof(m_Current));
    m_Current.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

// The current vertex is reset after the batch opens, so a colour or normal set before Begin is
// lost; set them between Begin and the first vertex.
void ImmediateModeGeometry::Begin(GfxPrimitiveType type, const ChannelAssigns* assigns)
{
    if (m_Write != nullptr)
        return;
    Open(type, assigns != nullptr ? *assigns : m_DefaultAssigns);
    Invalidate();
}

// Shared by Begin and by the restart in AddVertex. It leaves m_Current alone, so colour, normal
// and texture coordinates carry over into a follow-on batch.
void ImmediateModeGeometry::Open(GfxPrimitiveType type, const ChannelAssigns& assigns)
{
    if (!m_UseDynamicVBO)
    {
        const bool created = m_VertexBuffer == nullptr;
        if (created)
            m_VertexBuffer = m_Device.CreateVertexBuffer();
        // Storage is given to a new buffer, or to one smaller than a full batch of 768 * 88 =
        // 67584 bytes; otherwise the same storage serves batch after batch.
        if (m_VertexBuffer != nullptr && (created || m_VertexBuffer->GetBufferSize() < kVertexBufferBytes))
            m_Device.UpdateVertexBuffer(m_VertexBuffer, kGfxBufferModeDynamic, kGfxBufferModeDynamic,
                                        kVertexBufferBytes, nullptr, 0);
    }
    m_CurrentAssigns = assigns;
    m_Type = type;
    m_VertexCount = 0;
    if (m_UseDynamicVBO)
    {
        // Asks for room for a full batch and no indices, since the final vertex count is not known
        // yet; Flush reports the real count on release.
        if (m_Device.GetDynamicVBO().GetChunk(kVertexSize, kMaxVertices, 0, type, m_Chunk))
            m_Write = static_cast<uint8_t*>(m_Chunk.vbPtr);
        else
            m_Write = nullptr;
    }
    else
    {
        m_Write = m_VertexBuffer != nullptr
                      ? static_cast<uint8_t*>(m_Device.BeginWriteVertices(m_VertexBuffer, 0, 0))
                      : nullptr;
    }
}

// Checks nothing: the caller makes sure that m_Write is not null and that the batch has room.
void ImmediateModeGeometry::Write(const Vertex& vertex)
{
    std::memcpy(m_Write, &vertex, kVertexSize);
    m_Write += kVertexSize;
    ++m_VertexCount;
}

void ImmediateModeGeometry::AddVertex(float x, float y, float z)
{
    if (m_Write == nullptr)
        return;
    m_Current.vertex = Vector3f(x, y, z);
    Write(m_Current);
    // The count already includes the vertex just written, so up to the 766th there is nothing more
    // to do.
    if (m_VertexCount < kMaxVertices - 1)
        return;
    // The second to last vertex must be saved now, because the next call overwrites m_Current and
    // a restarted strip needs both.
    if (m_VertexCount == kMaxVertices - 1)
    {
        if (m_Type == kPrimitiveTriangleStrip)
            m_Carried = m_Current;
        return;
    }
    // The batch is full: draw it and go on in a new one. A strip restarts from its last two
    // vertices so that it continues without a gap.
    const GfxPrimitiveType type = m_Type;
    const ChannelAssigns assigns = m_CurrentAssigns;
    // 768 divides by 2, 3 and 4, so lists of lines, triangles and quads are cut between whole
    // primitives here.
    Flush();
    Open(type, assigns);
    // Open may have failed, hence the null test. The two vertices make the new batch begin at the
    // old strip's triangle 766, counted from 0; that number is even, so the winding order does not
    // flip at the seam.
    if (m_Write != nullptr && type == kPrimitiveTriangleStrip)
    {
        Write(m_Carried);
        Write(m_Current);
    }
}

void ImmediateModeGeometry::End()
{
    Flush();
}

// Integer division drops vertices that do not fill a primitive: 10 quad vertices give 10 / 4 = 2
// quads. A strip that is too short goes below zero, as 1 - 2 = -1, and the last line turns that
// into 0. A topology not listed also gives 0, so Flush draws nothing for it.
int ImmediateModeGeometry::PrimitiveCount(GfxPrimitiveType type, int n)
{
    int count = 0;
    switch (type)
    {
    case kPrimitiveTriangles:
        count = n / 3;
        break;
    case kPrimitiveTriangleStrip:
        count = n - 2;
        break;
    case kPrimitiveQuads:
        count = n / 4;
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
        count = 0;
        break;
    }
    return count > 0 ? count : 0;
}

// The caller provides room for kQuadIndexCount (1152) indices. Both triangles of a quad keep its
// corner order and share the edge between corners 0 and 2: quad 1 has base 4 and gets 5, 6, 4, 6,
// 7, 4. The last quad, 191, reaches index 767, which fits 16 bits.
void ImmediateModeGeometry::FillQuadIndices(uint16_t* indices)
{
    for (int k = 0; k < kQuadIndexCount / 6; ++k)
    {
        const uint16_t base = uint16_t(4 * k);
        uint16_t* q = indices + 6 * k;
        q[0] = base + 1;
        q[1] = base + 2;
        q[2] = base;
        q[3] = base + 2;
        q[4] = base + 3;
        q[5] = base;
    }
}

VertexDeclaration* ImmediateModeGeometry::GetDeclaration(uint32_t sourceMask)
{
    // The channels the pass reads, as the devices take a channel layout: per shader channel its
    // stream, byte offset, format and dimension (32 bytes), all in stream 0 with the immediate
    // vertex's stride. Position and normal are three floats, the colour four, each texture
    // coordinate set three; the tangent is never written. The device keeps one declaration per
    // layout.
    struct ChannelLayout
    {
        uint8_t stream, offset, format, dimension;
    };
    static_assert(sizeof(ChannelLayout) * 8 == 32, "a channel layout is 32 bytes");
    // Format 0 is 32-bit float in the devices' channel formats.
    const uint8_t kFloat = 0;
    // Channels outside the mask stay all zero, dimension included. A mask of 5 (bits 0 and 2)
    // fills entry 0 with offset 0 and dimension 3, and entry 2 with offset 24 and dimension 4.
    ChannelLayout layout[8] = {};
    // The largest offset is that of the last texture coordinate set, 40 + 3 * 12 = 76, so each
    // fits in a byte.
    const uint8_t offsets[7] = {offsetof(Vertex, vertex),       offsetof(Vertex, normal),
                                offsetof(Vertex, color),        offsetof(Vertex, texCoords[0]),
                                offsetof(Vertex, texCoords[1]), offsetof(Vertex, texCoords[2]),
                                offsetof(Vertex, texCoords[3])};
    const uint8_t dimensions[7] = {3, 3, 4, 3, 3, 3, 3};
    for (int channel = 0; channel < 7; ++channel)
        if ((sourceMask & (1u << channel)) != 0)
            layout[channel] = ChannelLayout{0, offsets[channel], kFloat, dimensions[channel]};
    return m_Device.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout));
}

// Ends the write first and draws second. The write is ended even when the vertices make no
// primitive, so the chunk or buffer is not left open for writing.
void ImmediateModeGeometry::Flush()
{
    if (m_Write == nullptr)
        return;
    const int n = m_VertexCount;
    const int primitives = PrimitiveCount(m_Type, n);
    VertexDeclaration* declaration = GetDeclaration(m_CurrentAssigns.GetSourceMap());
    if (m_UseDynamicVBO)
    {
        DynamicVBO& vbo = m_Device.GetDynamicVBO();
        vbo.ReleaseChunk(m_Chunk, uint32_t(n), 0);
        if (primitives > 0)
            vbo.DrawChunk(m_Chunk, m_CurrentAssigns, declaration);
    }
    else
    {
        // Passes the bytes really written: 4 vertices make 4 * 88 = 352.
        m_Device.EndWriteVertices(m_VertexBuffer, size_t(n) * kVertexSize);
        if (primitives > 0)
        {
            DrawBuffersRange range;
            range.topology = m_Type;
            range.indexCount = 0;
            range.vertexCount = uint32_t(n);
            IndexBuffer* indices = nullptr;
            // Without native quads the batch is drawn as indexed triangles. The index pattern is
            // the same for every batch, so the buffer is filled once, on first need, and kept
            // until the destructor.
            if (m_Type == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
            {
                if (m_QuadIndexBuffer == nullptr)
                {
                    m_QuadIndexBuffer = m_Device.CreateIndexBuffer();
                    if (m_QuadIndexBuffer != nullptr)
                    {
                        uint16_t quadIndices[kQuadIndexCount];
                        FillQuadIndices(quadIndices);
                        m_Device.UpdateIndexBuffer(m_QuadIndexBuffer, kGfxBufferModeStatic,
                                                   kGfxBufferModeDynamic, kQuadIndexBytes, quadIndices, 0);
                    }
                }
                indices = m_QuadIndexBuffer;
                range.topology = kPrimitiveTriangles;
                // Dividing first drops an incomplete quad: 10 vertices give 10 / 4 * 6 = 12
                // indices, whereas 10 * 6 / 4 would give 15.
                range.indexCount = uint32_t(n / 4 * 6);
            }
            VertexStreamSource stream;
            stream.buffer = m_VertexBuffer;
            stream.stride = kVertexSize;
            m_Device.DrawBuffers(indices, &stream, 1, &range, 1, declaration, m_CurrentAssigns);
        }
    }
    // Closes the batch; until this is null again, Begin ignores its call.
    m_Write = nullptr;
    m_VertexCount = 0;
}

// For both shapes `size` is the distance from the centre to a face, so a cube of size 2 has edges
// of length 4. No colour is set, so the shape takes the white of a freshly begun batch.
void ImmediateModeGeometry::DrawShape(GfxDevice& device, float x, float y, float z, float size, int shape)
{
    if (shape == kImmediateShapeCube)
    {
        // Corner signs of the six faces, four corners each.
        static const int8_t kCube[24][3] = {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1},  {-1, -1, 1},
                                            {1, -1, 1},  {1, 1, 1},    {-1, 1, 1},  {-1, 1, -1}, {-1, -1, -1},
                                            {-1, -1, 1}, {-1, 1, 1},   {1, -1, -1}, {1, 1, -1},  {1, 1, 1},
                                            {1, -1, 1},  {-1, -1, -1}, {1, -1, -1}, {1, -1, 1},  {-1, -1, 1},
                                            {1, 1, -1},  {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1}};
        device.ImmediateBegin(kPrimitiveQuads, nullptr);
        device.ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const int8_t* c : kCube)
            device.ImmediateVertex(x + c[0] * size, y + c[1] * size, z + c[2] * size);
        device.ImmediateEnd();
        return;
    }
    if (shape != kImmediateShapeSphere)
    {
        ErrorString("Unknown ImmediateShape");
        return;
    }
    // The twenty corners of a dodecahedron in units of its circumradius: rings T, U, L, B
    // of five corners from the top down.
    static const double kCorners[20][3] = {
        {0.607, 0, 0.795},       {0.188, 0.577, 0.795},    {-0.491, 0.357, 0.795},   {-0.491, -0.357, 0.795},
        {0.188, -0.577, 0.795},  {0.982, 0, 0.188},        {0.304, 0.934, 0.188},    {-0.795, 0.577, 0.188},
        {-0.795, -0.577, 0.188}, {0.304, -0.934, 0.188},   {0.795, 0.577, -0.188},   {-0.304, 0.934, -0.188},
        {-0.982, 0, -0.188},     {-0.304, -0.934, -0.188}, {0.795, -0.577, -0.188},  {0.491, 0.357, -0.795},
        {-0.188, 0.577, -0.795}, {-0.607, 0, -0.795},      {-0.188, -0.577, -0.795}, {0.491, -0.357, -0.795}};
    // Index of each ring's first corner in kCorners: U + 2 is corner 7, at (-0.795, 0.577, 0.188).
    enum
    {
        T = 0,
        U = 5,
        L = 10,
        B = 15
    };
    // Top face, five upper side faces, five lower ones, bottom face. Each row walks round its
    // pentagon, as the fan below needs; the bottom row runs 0, 4, 3, 2, 1 so that it winds like
    // the top one when seen from outside.
    static const uint8_t kFaces[12][5] = {
        {T + 0, T + 1, T + 2, T + 3, T + 4}, {T + 0, U + 0, L + 0, U + 1, T + 1},
        {T + 1, U + 1, L + 1, U + 2, T + 2}, {T + 2, U + 2, L + 2, U + 3, T + 3},
        {T + 3, U + 3, L + 3, U + 4, T + 4}, {T + 4, U + 4, L + 4, U + 0, T + 0},
        {B + 0, B + 1, L + 1, U + 1, L + 0}, {B + 1, B + 2, L + 2, U + 2, L + 1},
        {B + 2, B + 3, L + 3, U + 3, L + 2}, {B + 3, B + 4, L + 4, U + 4, L + 3},
        {B + 4, B + 0, L + 0, U + 0, L + 4}, {B + 0, B + 4, B + 3, B + 2, B + 1}};
    // The circumradius of the dodecahedron whose inscribed sphere has radius `size`.
    const float radius = size * 1.2584079504013062f;
    float corners[20][3];
    for (int i = 0; i < 20; ++i)
    {
        corners[i][0] = float(double(x) + double(radius) * kCorners[i][0]);
        corners[i][1] = float(double(y) + double(radius) * kCorners[i][1]);
        corners[i][2] = float(double(z) + double(radius) * kCorners[i][2]);
    }
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateNormal(0.0f, 0.0f, 0.0f);
    for (const uint8_t* face : kFaces)
    {
        // Splits the pentagon into a fan from its first corner: t = 1, 2, 3 gives 0-1-2, 0-2-3 and
        // 0-3-4. The whole shape is 12 * 3 * 3 = 108 vertices and fits in one batch.
        for (int t = 1; t <= 3; ++t)
        {
            const int fan[3] = {face[0], face[t], face[t + 1]};
            for (int c : fan)
                device.ImmediateVertex(corners[c][0], corners[c][1], corners[c][2]);
        }
    }
    device.ImmediateEnd();
}
