/*
 * Keeps a list of points and draws them as one ribbon. Changes to the points, widths or space call
 * BoundsChanged, and fewer than two points hide the renderer; UpdateTransformInfo later turns the
 * points into a local and a world box. Render brings the points to world space and hands them with
 * the widths and colours to DrawLineStrip, which other renderers can call too. That function fills
 * a chunk of dynamic vertices for the current camera through BuildLineStrip and draws it at once,
 * so no vertices are kept from one draw to the next.
 */
#include "Runtime/Meshes/LineRenderer.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <cmath>
#include <limits>

namespace
{
void RegisterLineRendererClassOnly()
{
    LineRenderer::RegisterClass();
}
} // namespace

// A static flag lets the first call register the callbacks and makes later calls return at once.
void RegisterLineRendererClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(LineRenderer::GetClassIDStatic(), &RegisterLineRendererClassOnly,
                                    &LineRenderer::InitializeClass, nullptr, nullptr);
}

bool DrawLineStrip(LineParameters& parameters, const Vector3f* points, int count,
                   const BaseRenderer& renderer, const ChannelAssigns& channels, MinMaxAABB* bounds)
{
    if (points == nullptr || count < 2)
        return false;
    Matrix4x4f worldToCamera;
    // Without a current camera the view falls back to identity, so the strip is built as if the
    // camera sat at the world origin.
    if (!GetDrawUtilCurrentCameraView(worldToCamera))
        worldToCamera.SetIdentity();
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // Two vertices per point, one on each side of the line: 10 points reserve 20.
    const uint32_t vertexCount = uint32_t(count) * 2u;
    if (!vbo.GetChunk(sizeof(LineStripVertex), vertexCount, 0, kPrimitiveTriangleStrip, chunk) ||
        chunk.vbPtr == nullptr)
    {
        vbo.FreeChunk(chunk);
        return false;
    }
    MinMaxAABB scratch(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // The destination, box and view are lent to the parameters for the build. Both pointers are
    // cleared afterwards because the chunk memory and the scratch box do not outlive this call,
    // while the parameters belong to the caller.
    parameters.vertexDestination = static_cast<LineStripVertex*>(chunk.vbPtr);
    parameters.bounds = bounds != nullptr ? bounds : &scratch;
    parameters.worldToCamera = worldToCamera;
    BuildLineStrip(parameters, points, count);
    parameters.vertexDestination = nullptr;
    parameters.bounds = nullptr;
    vbo.ReleaseChunk(chunk, vertexCount, 0);

    Matrix4x4f cameraToWorld;
    // The vertices are already in camera space, so the world matrix is the inverse of the view.
    // The view transform then cancels it: a vertex built at (0, 0, -5) in camera space ends up
    // there again.
    Matrix4x4f::Invert_Full(worldToCamera, cameraToWorld);
    device.SetWorldMatrix(cameraToWorld);
    if (const MaterialPropertyBlock* block = renderer.GetCustomProperties())
        device.SetMaterialProperties(*block);
    // Looked up on the first draw and kept for later ones. While the lookup gives nothing, it is
    // tried again on the next draw.
    static VertexDeclaration* s_Declaration = nullptr;
    if (s_Declaration == nullptr)
        if (MeshVertexFormat* format =
                GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(kLineStripChannelMask))
            s_Declaration = format->GetVertexDeclaration(kLineStripChannelMask, nullptr);
    vbo.DrawChunk(chunk, channels, s_Declaration);
    vbo.FreeChunk(chunk);
    return true;
}

void LineRenderer::InitializeClass()
{
    RegisterAllowNameConversion("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
}

LineRenderer::LineRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererLine, label, mode)
{
}

LineRenderer::~LineRenderer() = default;

// The same calls serve reading and writing, so changing their order or names changes the stored
// format.
template <class TransferFunction> void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions");
    transfer.Transfer(m_Parameters, "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)

void LineRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // A segment needs two points; with none or one there is nothing to draw.
    SetVisible(m_Positions.size() > 1);
    if ((int(mode) & 1) == 0)
        BoundsChanged();
}

void LineRenderer::Reset()
{
    Renderer::Reset();
    m_UseWorldSpace = true;
    // One unit along z, so a fresh component has a segment to show and can be made visible right
    // away.
    m_Positions = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    m_Parameters.m_StartColor = ColorRGBA32(255, 255, 255, 255);
    m_Parameters.m_EndColor = ColorRGBA32(255, 255, 255, 255);
    SetVisible(true);
}

void LineRenderer::UpdateRenderer()
{
    Renderer::UpdateRenderer();
    if (IsBoundsDirty())
        BoundsChanged();
}

// Points that remain keep their positions and new ones start at the origin: going from 2 to 4 adds
// two at (0, 0, 0). A negative count is reported and then treated as 0, which empties and hides
// the line.
void LineRenderer::SetVertexCount(int count)
{
    if (count < 0)
    {
        ErrorStringObject("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!",
                          GetInstanceID());
        count = 0;
    }
    UpdateManagerState(true);
    m_Positions.resize(size_t(count), Vector3f(0.0f, 0.0f, 0.0f));
    SetVisible(m_Positions.size() > 1);
    BoundsChanged();
}

// Never grows the list, so SetVertexCount has to come first. A bad index is logged and leaves the
// points as they were.
void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    UpdateManagerState(true);
    if (index < 0 || size_t(index) >= m_Positions.size())
        ErrorStringObject("LineRenderer.SetPosition index out of bounds!", GetInstanceID());
    else
        m_Positions[size_t(index)] = position;
    BoundsChanged();
}

// The stored numbers stay the same and only their meaning changes: (1, 0, 0) as a world position
// becomes an offset in the object's space, so the line can jump.
void LineRenderer::SetUseWorldSpace(bool worldSpace)
{
    m_UseWorldSpace = worldSpace;
    UpdateManagerState(true);
    BoundsChanged();
}

void LineRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
    BoundsChanged();
}

// Colours have no influence on the boxes, so the bounds are left alone here.
void LineRenderer::SetColors(const ColorRGBA32& start, const ColorRGBA32& end)
{
    m_Parameters.m_StartColor = start;
    m_Parameters.m_EndColor = end;
}

// The matrix is refreshed before the boxes because the local-space branch at the end derives the
// world box from it.
void LineRenderer::UpdateTransformInfo()
{
    const Transform* transform = GetTransformPtr();
    if (m_TransformDirty)
    {
        if (transform != nullptr)
            m_TransformInfo.transformType =
                uint32_t(transform->CalculateTransformMatrix(m_TransformInfo.worldMatrix));
        else
            m_TransformInfo.worldMatrix.SetIdentity();
    }
    if (!m_BoundsDirty)
        return;
    const float infinity = std::numeric_limits<float>::infinity();
    // Inverted infinities let the first point set both ends. With no points they would stay
    // infinite, so the box then keeps its default value.
    double low[3] = {infinity, infinity, infinity}, high[3] = {-infinity, -infinity, -infinity};
    for (const Vector3f& p : m_Positions)
    {
        const float v[3] = {p.x, p.y, p.z};
        for (int c = 0; c < 3; ++c)
        {
            low[c] = std::min(low[c], double(v[c]));
            high[c] = std::max(high[c], double(v[c]));
        }
    }
    AABB box;
    // Centre and half size: x from -1 to 3 gives centre 1 and extent 2. Doubles keep the sum of
    // two very large floats from overflowing.
    if (!m_Positions.empty())
        box = AABB(Vector3f(float((low[0] + high[0]) * 0.5), float((low[1] + high[1]) * 0.5),
                            float((low[2] + high[2]) * 0.5)),
                   Vector3f(float((high[0] - low[0]) * 0.5), float((high[1] - low[1]) * 0.5),
                            float((high[2] - low[2]) * 0.5)));
    // The points yield the box of the space they are stored in, and the other box is derived from
    // it.
    if (m_UseWorldSpace)
    {
        m_TransformInfo.worldAABB = box;
        if (transform != nullptr)
            TransformAABB(box, transform->GetWorldToLocalMatrix(), m_TransformInfo.localAABB);
        else
            m_TransformInfo.localAABB = box;
    }
    else
    {
        m_TransformInfo.localAABB = box;
        TransformAABB(box, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
    }
}

void LineRenderer::Render(int, const ChannelAssigns& channels)
{
    const size_t count = m_Positions.size();
    if (count < 2)
        return;
    const Transform* transform = GetTransformPtr();
    // A copy is transformed because m_Positions must stay in local space; changing it in place
    // would move the line again at every draw.
    std::vector<Vector3f> points(m_Positions);
    if (!m_UseWorldSpace && transform != nullptr)
        for (Vector3f& p : points)
            p = transform->TransformPoint(p);
    // With no gradient, BuildLineStrip blends from the start colour to the end colour.
    m_Parameters.colorGradient = nullptr;
    DrawLineStrip(m_Parameters, points.data(), int(count), *this, channels);
}
