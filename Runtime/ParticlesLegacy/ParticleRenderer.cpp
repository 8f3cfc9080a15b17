/*
 * Turns the particles of the emitter on the same game object into one quad each and draws them in
 * a single call. UpdateRenderer shows or hides the renderer by whether particles exist,
 * UpdateTransformInfo derives padded bounds, and Render gathers the camera and device state for
 * RenderParticles. That method picks a quad builder by render mode, writes view-space vertices
 * into a dynamic chunk, then draws them under an identity view matrix. The texture-sheet table is
 * built apart from drawing, by GenerateUVTiles or SetUVFrames, and an empty table means the whole
 * texture. Sorted mode reorders the emitter's own particle array.
 */
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Position, normal, colour, first texture coordinate: 36 bytes.
enum
{
    // These channels must describe the same data as LegacyVertex, since the declaration is made
    // from this mask and the vertices are written through that struct.
    kLegacyParticleChannelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                 (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0),
    kLegacyParticleStride = 36
};

// Two vectors of 12 bytes, 4 bytes of colour and two floats of 8 bytes give 36. A field added here
// needs a matching channel and stride.
struct LegacyVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
};
// RenderParticles asks for the chunk by the stride but indexes it as an array of LegacyVertex, so
// a difference between the two would shift every vertex after the first.
static_assert(sizeof(LegacyVertex) == kLegacyParticleStride, "the legacy particle vertex is 36 bytes");

VertexDeclaration* LegacyDeclaration(const ChannelAssigns& channels)
{
    // The mask is constant, so the format is fetched once and kept for the life of the program.
    // The declaration still depends on the source map of the channels and is requested on every
    // call.
    static MeshVertexFormat* s_Format = nullptr;
    if (s_Format == nullptr)
        s_Format = GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(kLegacyParticleChannelMask);
    return s_Format->GetVertexDeclaration(channels.GetSourceMap(), nullptr);
}

} // namespace

ParticleRenderer::ParticleRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererParticle, label, mode), m_StretchParticles(kLegacyRenderBillboard),
      m_LengthScale(2.0f), m_VelocityScale(0.0f), m_MaxParticleSize(0.25f), m_CameraVelocityScale(0.0f),
      m_UVFrames(kMemParticles)
{
    // Starts hidden. UpdateRenderer makes it visible once the emitter holds particles.
    SetVisible(false);
}

ParticleRenderer::~ParticleRenderer() = default;

// One template serves each transfer type, reading or writing. The version has to be set before
// IsCurrentVersion is asked, and changing names or order here changes the stored format.
template <class TransferFunction> void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles", 2048);
    transfer.Transfer(m_LengthScale, "m_LengthScale", 2048);
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    // In the older form only xTile is transferred. yTile and cycles keep the values they already
    // have, which are 1 and 1.0 on a new object, so the sheet becomes a single row played once.
    if (transfer.IsCurrentVersion())
        transfer.Transfer(m_UVAnimation, "UV Animation");
    else
        // Older data kept only the column count.
        transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

void ParticleRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // The frame table is not serialized. It has to be rebuilt here, after the tile counts have
    // been loaded.
    GenerateUVTiles();
}

void ParticleRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0. The cycles test below works the same way.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, 1);
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, 1);
    if (!(m_UVAnimation.cycles > 0.0f))
        m_UVAnimation.cycles = 0.0f;
}

// Repeats the constructor's defaults, so a changed default has to be changed in both places.
void ParticleRenderer::Reset()
{
    Renderer::Reset();
    m_StretchParticles = kLegacyRenderBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_CameraVelocityScale = 0.0f;
    m_UVAnimation = UVAnimation();
}

// Rebuilds the frame table from the tile counts and drops whatever it held, including frames given
// through SetUVFrames. A sheet of one tile leaves the table empty, which RenderParticles draws as
// the full 0 to 1 range.
void ParticleRenderer::GenerateUVTiles()
{
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, 1);
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, 1);
    const uint64_t count = uint64_t(m_UVAnimation.xTile) * uint64_t(m_UVAnimation.yTile);
    m_UVFrames.clear_dealloc();
    // A table whose bytes would not fit 32 bits stays empty (the whole texture is used).
    if (count == 1 || count * sizeof(Rectf) > 0xFFFFFFFFull)
        return;
    m_UVFrames.resize_initialized(size_t(count));
    const float x = float(m_UVAnimation.xTile), y = float(m_UVAnimation.yTile);
    // Frames run left to right and then downwards from the top row, while v grows upwards, hence
    // the subtraction from 1. With 4 columns and 2 rows, frame 0 starts at (0, 0.5) and frame 5 is
    // column 1 of row 1, starting at (0.25, 0). Both measure 0.25 by 0.5.
    for (uint64_t i = 0; i < count; ++i)
        m_UVFrames[size_t(i)] =
            Rectf(float(i % uint64_t(m_UVAnimation.xTile)) / x,
                  1.0f - 1.0f / y - float(i / uint64_t(m_UVAnimation.xTile)) / y, 1.0f / x, 1.0f / y);
}

// Replaces the table with custom frames, whose number need not match the tile counts. The old
// table is freed before the copy, so the argument must not point into it. A null pointer or a
// count of zero or less leaves the table empty.
void ParticleRenderer::SetUVFrames(const Rectf* frames, int count)
{
    m_UVFrames.clear_dealloc();
    if (count <= 0 || frames == nullptr)
        return;
    m_UVFrames.assign(frames, frames + count);
}

void ParticleRenderer::SetUVAnimationXTile(int value)
{
    // Clamping comes before the comparison, so setting 0 on a one-column sheet counts as no
    // change. An unchanged value returns early and leaves custom frames in place, while a real
    // change replaces them with generated ones.
    value = std::max(value, 1);
    if (value == m_UVAnimation.xTile)
        return;
    m_UVAnimation.xTile = value;
    GenerateUVTiles();
}

void ParticleRenderer::SetUVAnimationYTile(int value)
{
    value = std::max(value, 1);
    if (value == m_UVAnimation.yTile)
        return;
    m_UVAnimation.yTile = value;
    GenerateUVTiles();
}

void ParticleRenderer::SetUVAnimationCycles(float value)
{
    // The cycle count is read while drawing and does not shape the table, so nothing is rebuilt.
    m_UVAnimation.cycles = std::max(value, 0.0f);
}

// Looks the emitter up afresh on each call and keeps no pointer, so callers must handle null. The
// cast relies on a query for 88 yielding only classes derived from ParticleEmitter.
ParticleEmitter* ParticleRenderer::FindEmitter() const
{
    Zelva::GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<ParticleEmitter*>(go->QueryComponentImplementation(88)) : nullptr;
}

void ParticleRenderer::UpdateRenderer()
{
    if (ParticleEmitter* emitter = FindEmitter())
    {
        // Particles can move with every update, so the bounds are reported as changed whenever
        // there are any. An empty emitter only hides the renderer.
        const bool any = !emitter->GetParticles().empty();
        SetVisible(any);
        if (any)
            BoundsChanged();
    }
    else
        UpdateManagerState(false);
    Renderer::UpdateRenderer();
}

// Grows the box by the tail end of each stretched quad, using the length formula of StretchedQuad
// with no camera motion subtracted. Particles that hardly move have no tail there either and are
// skipped, which also avoids dividing by a speed near zero.
void ParticleRenderer::AdjustBoundsForStretch(const LegacyParticleArray& particles, MinMaxAABB& bounds) const
{
    for (const LegacyParticle& p : particles)
    {
        const float speedSquared = SqrMagnitude(p.velocity);
        if (speedSquared <= 0.00001f)
            continue;
        const float speed = std::sqrt(speedSquared);
        bounds.Encapsulate(p.position - p.velocity * (m_LengthScale * p.size / speed + m_VelocityScale));
    }
}

void ParticleRenderer::UpdateTransformInfo()
{
    Transform* transform = GetTransformPtr();
    // The matrix and the bounds have separate dirty tests, so either can be refreshed without the
    // other.
    if (IsTransformDirty())
    {
        if (transform != nullptr)
            m_TransformInfo.transformType =
                uint32_t(transform->CalculateTransformMatrix(m_TransformInfo.worldMatrix));
        else
        {
            m_TransformInfo.worldMatrix.SetIdentity();
            m_TransformInfo.transformType = kNoScaleType;
        }
    }
    if (!IsBoundsDirty())
        return;
    ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr)
    {
        // Without an emitter both boxes collapse to a point at the origin.
        m_TransformInfo.localAABB = m_TransformInfo.worldAABB =
            AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    const ParticleEmitterInfo& info = emitter->GetInfo();
    // A copy, so the stretching and padding below do not alter the emitter's own bounds.
    MinMaxAABB bounds = info.bounds;
    if (m_StretchParticles == kLegacyRenderStretched)
        AdjustBoundsForStretch(emitter->GetParticles(), bounds);
    // The bounds cover particle centres, and a square of side s reaches s times 0.7071 from its
    // centre to a corner. A largest size of 2 therefore pads each side by about 1.414, enough for
    // any rotation.
    const float pad = info.maxParticleSize * 0.70710677f;
    bounds.m_Min = bounds.m_Min - Vector3f(pad, pad, pad);
    bounds.m_Max = bounds.m_Max + Vector3f(pad, pad, pad);
    const AABB box(bounds.GetCenter(), bounds.GetExtent());
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
    // The box is in the space the particles live in, so the other one is derived from it. Only
    // position and rotation take part, matching the scale-free matrix used when drawing.
    if (info.useWorldSpace)
    {
        m_TransformInfo.worldAABB = box;
        InverseTransformAABB(box, position, rotation, m_TransformInfo.localAABB);
    }
    else
    {
        m_TransformInfo.localAABB = box;
        TransformAABB(box, position, rotation, m_TransformInfo.worldAABB);
    }
}

void ParticleRenderer::Render(int, const ChannelAssigns& channels)
{
    ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr || emitter->GetParticles().empty())
        return;
    GfxDevice& device = GetGfxDevice();
    LegacyParticleView view;
    // Taken from the device, not from the camera, and later passed to RenderParticles as the base
    // of every quad. Without a current camera the remaining fields keep the defaults of
    // LegacyParticleView.
    view.view = device.GetViewMatrix();
    if (CameraManagerInterface* cameras = GetCameraManagerInterface())
        if (Camera* camera = cameras->GetCurrentCamera())
        {
            view.orthographic = camera->GetOrthographic();
            view.farPlaneLength = camera->CalculateFarPlaneWorldSpaceLength();
            view.farClip = camera->GetFar();
            view.cameraVelocity = camera->GetVelocity();
            if (Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr
                                                 ? camera->GetGameObjectPtr()->QueryComponentTransform()
                                                 : nullptr)
                view.cameraToWorld = cameraTransform->GetLocalToWorldMatrixNoScale();
        }
    view.swizzleColors = Mesh::GetDeviceVertexSupport().swizzleColors;
    RenderParticles(*emitter, view, device.GetDynamicVBO(), channels, LegacyDeclaration(channels), &device);
}

namespace
{
// The largest size at view depth z (negative in front of the camera): z k + c0.
struct SizeLimit
{
    float k = 0.0f;
    float c0 = 0.0f;
    float operator()(float z) const { return z * k + c0; }
};

// Sorts the particles back to front by view depth, exchanging neighbours; the emitter keeps
// the order.
void SortBackToFront(LegacyParticleArray& particles, const Matrix4x4f& toView)
{
    const size_t n = particles.size();
    dynamic_array<float> depth(kMemTempAlloc);
    depth.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f& p = particles[i].position;
        // Only the third row of the matrix is needed. Its translation is left out because it would
        // add the same amount to each depth and not change the order.
        depth[i] = toView.Get(2, 0) * p.x + toView.Get(2, 1) * p.y + toView.Get(2, 2) * p.z;
    }
    size_t i = 0;
    while (i + 1 < n)
    {
        // The strict comparison leaves particles of equal depth in their present order. Both
        // arrays must be swapped together, or the depths would no longer belong to their
        // particles.
        if (depth[i + 1] < depth[i])
        {
            std::swap(depth[i], depth[i + 1]);
            std::swap(particles[i], particles[i + 1]);
            if (i > 0)
                --i;
        }
        else
            ++i;
    }
}

// The UV frame a particle shows, by the part of its energy spent.
uint32_t FrameOf(const LegacyParticle& p, int totalFrames, size_t frameCount)
{
    // A living particle of start energy 0 counts as new (energy / 0 clamps to 1).
    float t = p.startEnergy != 0.0f ? p.energy / p.startEnergy : (p.energy > 0.0f ? 1.0f : 0.0f);
    // Energy counts down, so 1 minus t is the part of life spent. With 4 frames and 2 cycles there
    // are 8 steps. A particle with 1 of 4 energy left has t 0.25, giving step 6 and, modulo 4,
    // frame 2. The modulo needs a table that is not empty, which the caller checks.
    t = std::min(std::max(t, 0.0f), 1.0f);
    return uint32_t(int((1.0f - t) * float(totalFrames))) % uint32_t(frameCount);
}

void FrameUVs(const LegacyParticle& p, const Rectf& r, float& uMin, float& vMin, float& uMax, float& vMax)
{
    uMin = r.x;
    vMin = r.y;
    uMax = r.x + r.width;
    vMax = r.y + r.height;
}

// A camera-facing quad about the particle (turned by its rotation once any particle of the
// draw is rotated), in view space.
void BillboardQuad(const LegacyParticle& p, const Matrix4x4f& toView, const SizeLimit& limit, bool rotated,
                   Vector3f (&q)[4])
{
    // Offsets are added after the centre is in view space, which is what makes the quad face the
    // camera. The corners go top left, top right, bottom right, bottom left, the order the texture
    // coordinates in RenderParticles expect.
    const Vector3f c = toView.MultiplyPoint3(p.position);
    const float h = std::min(p.size, limit(c.z)) * 0.5f;
    if (!rotated)
    {
        q[0] = Vector3f(c.x - h, c.y + h, c.z);
        q[1] = Vector3f(c.x + h, c.y + h, c.z);
        q[2] = Vector3f(c.x + h, c.y - h, c.z);
        q[3] = Vector3f(c.x - h, c.y - h, c.z);
    }
    else
    {
        const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
        const float corners[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
        for (int j = 0; j < 4; ++j)
        {
            const float x = corners[j][0], y = corners[j][1];
            // A positive angle, in radians, turns the quad clockwise on screen. At a quarter turn
            // the corner offset (h, h) moves to (h, -h).
            q[j] = Vector3f(c.x + x * cs + y * sn, c.y - x * sn + y * cs, c.z);
        }
    }
}

// A quad stretched along the particle's velocity relative to the camera's motion, from its
// place forward (or back), in view space.
void StretchedQuad(const LegacyParticle& p, const Matrix4x4f& toView, const SizeLimit& limit,
                   const Vector3f& cameraMotion, float lengthScale, float velocityScale, bool forward,
                   Vector3f (&q)[4])
{
    const Vector3f w = p.velocity - cameraMotion;
    const float lengthSquared = SqrMagnitude(w);
    // A factor on the velocity, not a length. With size 0.5, length scale 2, velocity scale 0.1
    // and speed 10 it is 0.1 + 0.1 = 0.2, so the quad is 2 long: 1 from the size and 1 from the
    // speed. Near zero speed it is 0 and both ends coincide.
    const float g =
        lengthSquared <= 0.00001f ? 0.0f : lengthScale * p.size / std::sqrt(lengthSquared) + velocityScale;
    const Vector3f head = toView.MultiplyPoint3(p.position);
    Vector3f side;
    Vector3f tail;
    if (forward)
    {
        tail = toView.MultiplyPoint3(p.position + w * g);
        float dx = tail.x - head.x, dy = tail.y - head.y;
        // Motion straight towards or away from the camera has almost no length on screen. The
        // fixed direction avoids a division by zero and puts the side offset along y.
        if (dx * dx + dy * dy < 0.00001f)
            dx = 1.0f, dy = 0.0f;
        const float h = std::min(p.size, limit(tail.z)) * 0.5f;
        const float length = std::sqrt(dx * dx + dy * dy);
        side = Vector3f(-dy * h / length, dx * h / length, 0.0f);
    }
    else
    {
        tail = toView.MultiplyPoint3(p.position - w * g);
        const float h = std::min(p.size, limit(tail.z)) * 0.5f;
        const Vector3f d = head - tail;
        const Vector2f perpendicular = CalculatePerpendicularXY(head, d, h);
        side = Vector3f(perpendicular.x, perpendicular.y, 0.0f);
    }
    // The first texture coordinate runs from head to tail and the second across the width. Both
    // ends share the side offset computed from the tail's depth.
    q[0] = Vector3f(head.x + side.x, head.y + side.y, head.z);
    q[1] = Vector3f(tail.x + side.x, tail.y + side.y, tail.z);
    q[2] = Vector3f(tail.x - side.x, tail.y - side.y, tail.z);
    q[3] = Vector3f(head.x - side.x, head.y - side.y, head.z);
}

// A quad in the plane of `right` and `up` (the ground, or upright facing the camera), in view
// space.
void FlatQuad(const LegacyParticle& p, const Matrix4x4f& toView, const SizeLimit& limit,
              const Vector3f& right, const Vector3f& up, bool rotated, Vector3f (&q)[4])
{
    const float z = toView.MultiplyPoint3(p.position).z;
    Vector3f r, u;
    if (!rotated)
    {
        // The cap is read half a diagonal farther from the camera than the centre, which in
        // perspective allows a slightly larger quad. The rotated branch reads it at the centre.
        const float h = std::min(p.size, limit(z - p.size * 0.70710677f)) * 0.5f;
        r = right * h;
        u = up * h;
    }
    else
    {
        const float h = std::min(p.size, limit(z)) * 0.5f;
        const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
        // A positive angle turns right towards up, the opposite sense to BillboardQuad. Both axes
        // stay perpendicular and of length h.
        r = (right * cs + up * sn) * h;
        u = (up * cs - right * sn) * h;
    }
    q[0] = toView.MultiplyPoint3(p.position - r + u);
    q[1] = toView.MultiplyPoint3(p.position + r + u);
    q[2] = toView.MultiplyPoint3(p.position + r - u);
    q[3] = toView.MultiplyPoint3(p.position - r - u);
}
} // namespace

// Returns the number of quads drawn, or 0 when there are no particles or no chunk could be had.
// The device may be null, in which case the view matrix and custom properties are left alone.
int ParticleRenderer::RenderParticles(ParticleEmitter& emitter, const LegacyParticleView& view,
                                      DynamicVBO& vbo, const ChannelAssigns& channels,
                                      VertexDeclaration* declaration, GfxDevice* device)
{
    LegacyParticleArray& particles = emitter.GetParticles();
    const size_t n = particles.size();
    if (n == 0)
        return 0;
    const ParticleEmitterInfo& info = emitter.GetInfo();
    Transform* transform =
        GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;

    // The flat and upright quads' axes.
    Vector3f right(1.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    if (m_StretchParticles == kLegacyRenderVertical)
    {
        up = Vector3f(0.0f, 1.0f, 0.0f);
        const Vector3f forward = view.cameraToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
        // This is the world up axis crossed with the camera's forward axis, so the quad stays
        // upright and turns only about y. A forward of (0, 0, 1) gives a right of (1, 0, 0).
        right = NormalizeSafe(Vector3f(forward.z, 0.0f, -forward.x));
    }
    // Particle space to view space, and the camera's velocity in particle space.
    Matrix4x4f toView = view.view;
    Vector3f cameraVelocity = view.cameraVelocity;
    // For local particles the velocities are local too, so the camera's velocity must be turned
    // the same way before StretchedQuad subtracts it.
    if (!info.useWorldSpace && transform != nullptr)
    {
        const Matrix4x4f toWorld = transform->GetLocalToWorldMatrixNoScale();
        MultiplyMatrices4x4(&view.view, &toWorld, &toView);
        cameraVelocity = transform->InverseTransformDirection(view.cameraVelocity);
    }
    // The largest size at view depth z (negative in front of the camera) is z k + c0.
    SizeLimit limit;
    // An orthographic view has the same height at any depth, so the cap is constant. In
    // perspective the height grows in proportion to distance and equals farPlaneLength at farClip.
    // The minus sign offsets the negative depths in front of the camera.
    if (view.orthographic)
        limit.c0 = view.farPlaneLength * m_MaxParticleSize;
    else
        limit.k = -view.farPlaneLength * m_MaxParticleSize / view.farClip;

    // Has to run before any vertex is written, because the quads are drawn in array order.
    if (m_StretchParticles == kLegacyRenderSortedBillboard)
        SortBackToFront(particles, toView);

    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(kLegacyParticleStride, uint32_t(4 * n), 0, kPrimitiveQuads, chunk))
        return 0;
    auto* out = static_cast<LegacyVertex*>(chunk.vbPtr);
    // The sorted and upright modes reuse other builders. Their difference has already been dealt
    // with above, by the sort and by the choice of axes.
    const int mode = m_StretchParticles == kLegacyRenderSortedBillboard ? kLegacyRenderBillboard
                     : m_StretchParticles == kLegacyRenderVertical      ? kLegacyRenderHorizontal
                                                                        : m_StretchParticles;
    const size_t frameCount = m_UVFrames.size();
    // Fractions are dropped: 1.5 cycles of 4 frames give 6 steps. Zero cycles hold each particle
    // on frame 0.
    const int totalFrames = int(m_UVAnimation.cycles * float(frameCount));
    bool rotated = false;
    for (size_t i = 0; i < n; ++i)
    {
        const LegacyParticle& p = particles[i];
        float uMin = 0.0f, vMin = 0.0f, uMax = 1.0f, vMax = 1.0f;
        if (frameCount > 0)
            FrameUVs(p, m_UVFrames[FrameOf(p, totalFrames, frameCount)], uMin, vMin, uMax, vMax);
        // Stays set once a rotated particle is met, so later particles take the rotated path even
        // with an angle of 0.
        rotated = rotated || p.rotation != 0.0f;
        Vector3f q[4];
        switch (mode)
        {
        case kLegacyRenderBillboard:
            BillboardQuad(p, toView, limit, rotated, q);
            break;
        case kLegacyRenderStretchedForward:
        case kLegacyRenderStretched:
            StretchedQuad(p, toView, limit, cameraVelocity * m_CameraVelocityScale, m_LengthScale,
                          m_VelocityScale, mode == kLegacyRenderStretchedForward, q);
            break;
        case kLegacyRenderHorizontal:
            FlatQuad(p, toView, limit, right, up, rotated, q);
            break;
        default:
            // Values outside the six modes draw nothing: a degenerate quad at the origin.
            q[0] = q[1] = q[2] = q[3] = Vector3f(0.0f, 0.0f, 0.0f);
            break;
        }
        // A copy, so swapping red and blue for the device leaves the emitter's colour unchanged.
        ColorRGBA32 color = p.color;
        if (view.swizzleColors)
            std::swap(color.r, color.b);
        const float uvs[4][2] = {{uMin, vMax}, {uMax, vMax}, {uMax, vMin}, {uMin, vMin}};
        for (int j = 0; j < 4; ++j)
        {
            LegacyVertex& v = out[4 * i + size_t(j)];
            v.position = q[j];
            // The quads are in view space, where the camera looks down negative z, so this normal
            // points back at the viewer.
            v.normal = Vector3f(0.0f, 0.0f, 1.0f);
            v.color = color;
            v.uv[0] = uvs[j][0];
            v.uv[1] = uvs[j][1];
        }
    }
    // The chunk is handed back with the number of vertices written before it is drawn, and nothing
    // may be written through its pointer after this.
    vbo.ReleaseChunk(chunk, uint32_t(4 * n), 0);
    // The quads are in view space already.
    Matrix4x4f savedView;
    if (device != nullptr)
    {
        // The old matrix is saved and put back after the draw. Leaving the identity in place would
        // misplace whatever is drawn next.
        savedView = device->GetViewMatrix();
        device->SetViewMatrix(Matrix4x4f::identity);
        if (const MaterialPropertyBlock* properties = GetCustomProperties())
            device->SetMaterialProperties(*properties);
    }
    vbo.DrawChunk(chunk, channels, declaration);
    if (device != nullptr)
        device->SetViewMatrix(savedView);
    return int(n);
}
