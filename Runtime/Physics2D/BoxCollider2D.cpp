/*
 * Turns a box or a circle, held as a size or radius plus an offset, into one solver fixture.
 * CreateShapes asks the base for the owning solver body and the shape matrix, carries the geometry
 * through that matrix into the body's frame, and hands the result to CreateFixtures. A box must
 * first pass IsValidPolygonShape2D, while a circle relies on its clamped radius. The setters skip
 * tiny changes, clamp the new value and rebuild so that the solver follows.
 */
#include "Runtime/Physics2D/BoxCollider2D.h"

#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/SolverShapes2D.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
const float kMinExtent = 9.9999997e-05f;
const float kMaxRadius = 1000000.0f;
const float kSameSizeSquared = 9.9999995e-11f;
const float kWeldSquared = 6.2499998e-06f;
const float kEpsilon = 1.1920929e-07f;
const float kEpsilonSquared = 1.4210855e-14f;

float ClampRadius(float value)
{
    // Written as a negated test so that NaN, which compares false, also ends at the minimum;
    // positive infinity ends at kMaxRadius.
    if (!(value > kMinExtent))
        return kMinExtent;
    return value > kMaxRadius ? kMaxRadius : value;
}

// Version 1 kept the offset as "m_Center"; the tolerant reader maps it.
template <class TransferFunction> void TransferOldCenter(TransferFunction& transfer, Vector2f& offset)
{
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (!transfer.IsVersionSmallerOrEqual(1))
            return;
        // Reading into a copy leaves the offset loaded by the base untouched when the old property
        // is absent.
        Vector2f center = offset;
        transfer.Transfer(center, "m_Center");
        if (transfer.DidReadLastProperty())
            offset = IsFinite2D(center.x) && IsFinite2D(center.y) ? center : Vector2f(0.0f, 0.0f);
    }
}

bool GameObjectActive(const Zelva::Component& component)
{
    return component.IsActive();
}
} // namespace

// Welds close points, wraps a counterclockwise hull around the rest and measures its area, so the
// input may come in any order or winding. A mirrored box whose corners run clockwise therefore
// passes like an unmirrored one.
bool IsValidPolygonShape2D(const Vector2f* points, int count)
{
    if (points == nullptr || count < 3 || count > 8)
        return false;
    Vector2f kept[8];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        bool unique = true;
        for (int j = 0; j < n && unique; ++j)
        {
            const float dx = points[i].x - kept[j].x, dy = points[i].y - kept[j].y;
            // Distances are taken to points already kept, so the first of a cluster wins. A
            // neighbour 0.002 away gives 0.000004 and is dropped; one 0.003 away gives 0.000009
            // and stays.
            unique = dx * dx + dy * dy >= kWeldSquared;
        }
        if (unique)
            kept[n++] = points[i];
    }
    if (n < 3)
        return false;
    // The rightmost point, lowest on a tie, is sure to be a hull corner, which the wrap needs as
    // its start and end.
    int start = 0;
    for (int i = 1; i < n; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    int hull[8];
    int hullCount = 0;
    int h = start;
    for (;;)
    {
        // Rounding could keep the wrap from returning to its start; this bound ends it before hull
        // overflows.
        if (hullCount >= 8)
            return false;
        hull[hullCount++] = h;
        int e = 0;
        for (int j = 1; j < n; ++j)
        {
            if (e == h)
            {
                e = j;
                continue;
            }
            const Vector2f r(kept[e].x - kept[h].x, kept[e].y - kept[h].y);
            const Vector2f v(kept[j].x - kept[h].x, kept[j].y - kept[h].y);
            const float c = r.x * v.y - r.y * v.x;
            // A negative cross product means j lies clockwise of the ray from h to e, so j becomes
            // the new candidate. On a straight line the farther point wins, which keeps middle
            // points out of the hull.
            if (c < 0.0f || (c == 0.0f && v.x * v.x + v.y * v.y > r.x * r.x + r.y * r.y))
                e = j;
        }
        h = e;
        if (e == start)
            break;
    }
    if (hullCount < 3)
        return false;
    float area = 0.0f;
    for (int i = 0; i < hullCount; ++i)
    {
        const Vector2f& a = kept[hull[i]];
        const Vector2f& b = kept[hull[(i + 1) % hullCount]];
        const float dx = b.x - a.x, dy = b.y - a.y;
        if (dx * dx + dy * dy <= kEpsilonSquared)
            return false;
        // Shoelace sum, positive for a counterclockwise hull: a unit box centred on the origin
        // adds 0.25 per edge and reaches 1.
        area += 0.5f * (a.x * b.y - a.y * b.x);
    }
    return IsFinite2D(area) && area > kEpsilon;
}

// Box

BoxCollider2D::BoxCollider2D(MemLabelId label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Size(1.0f, 1.0f)
{
}

BoxCollider2D::~BoxCollider2D() = default;

template <class TransferFunction> void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    // The base fills m_Offset first, so that the old centre can then replace it in version 1 data.
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    TransferOldCenter(transfer, m_Offset);
    transfer.Transfer(m_Size, "m_Size");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)

void BoxCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!IsFinite2D(m_Size.x) || !IsFinite2D(m_Size.y))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = Vector2f(m_Size.x > kMinExtent ? m_Size.x : kMinExtent,
                          m_Size.y > kMinExtent ? m_Size.y : kMinExtent);
}

void BoxCollider2D::SmartReset()
{
    AABB bounds;
    if (m_GameObject == nullptr || !CalculateLocalAABB(*m_GameObject, bounds))
        return;
    // Bounds hold half sizes, so an extent of (2, 1) gives a size of (4, 2).
    m_Size = Vector2f(2.0f * bounds.m_Extent.x, 2.0f * bounds.m_Extent.y);
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    const float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    if (dx * dx + dy * dy <= kSameSizeSquared)
        return;
    m_Size = Vector2f(size.x > kMinExtent ? size.x : kMinExtent, size.y > kMinExtent ? size.y : kMinExtent);
    // Runs even when there are no fixtures, since a box refused at its old size may be accepted at
    // the new one.
    RecreateFixtures(true, nullptr);
}

void BoxCollider2D::CreateShapes(const Rigidbody2D* ignore)
{
    if (!GameObjectActive(*this))
        return;
    SolverBody2D* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndShapeMatrix(ignore, body, matrix);
    const float hx = m_Size.x * 0.5f, hy = m_Size.y * 0.5f;
    const float ox = m_Offset.x, oy = m_Offset.y;
    const Vector2f corners[4] = {ThroughShapeMatrix(matrix, Vector2f(ox - hx, oy - hy)),
                                 ThroughShapeMatrix(matrix, Vector2f(ox + hx, oy - hy)),
                                 ThroughShapeMatrix(matrix, Vector2f(ox + hx, oy + hy)),
                                 ThroughShapeMatrix(matrix, Vector2f(ox - hx, oy + hy))};
    // Thin boxes fail here: at unit scale a 1 by 0.001 box welds to two points and gets kNoShapes
    // instead of a fixture. DestroyFixtures clears that state again.
    if (!IsValidPolygonShape2D(corners, 4))
    {
        SetErrorState(kNoShapes);
        return;
    }
    SolverPolygonShape2D shape;
    shape.MakeHull(corners, 4);
    shape.m_Radius = g_SolverTunables2D.minPenetrationForPenalty;
    SolverFixtureDef2D def;
    def.shape = &shape;
    CreateFixtures(matrix, def, body);
}

// Circle

CircleCollider2D::CircleCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode) {}

CircleCollider2D::~CircleCollider2D() = default;

template <class TransferFunction> void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    TransferOldCenter(transfer, m_Offset);
    transfer.Transfer(m_Radius, "m_Radius");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = ClampRadius(m_Radius);
}

void CircleCollider2D::SmartReset()
{
    AABB bounds;
    if (m_GameObject == nullptr || !CalculateLocalAABB(*m_GameObject, bounds))
        return;
    m_Radius = ClampRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.y));
    m_Offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
}

void CircleCollider2D::SetRadius(float radius)
{
    if (std::fabs(radius - m_Radius) <= 1e-6f)
        return;
    m_Radius = ClampRadius(radius);
    // With no fixtures there is nothing to replace; the next CreateShapes reads the new radius.
    if (!m_Fixtures.empty())
        RecreateFixtures(true, nullptr);
}

void CircleCollider2D::CreateShapes(const Rigidbody2D* ignore)
{
    if (!GameObjectActive(*this))
        return;
    SolverBody2D* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndShapeMatrix(ignore, body, matrix);
    SolverCircleShape2D shape;
    shape.m_Center = ThroughShapeMatrix(matrix, m_Offset);
    const Transform* transform = m_GameObject->QueryComponentTransform();
    const Vector3f scale =
        transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    // A circle cannot become an ellipse, so the larger absolute world scale wins: radius 0.5 under
    // scale (2, -3) becomes 1.5.
    const float s = std::max(std::fabs(scale.x), std::fabs(scale.y));
    shape.m_Radius = ClampRadius(m_Radius * s);
    SolverFixtureDef2D def;
    def.shape = &shape;
    CreateFixtures(matrix, def, body);
}
