/*
 * Builds the solver shapes of two colliders that are drawn as point lists: an open chain for the
 * edge and a set of convex pieces for the polygon. In both, CreateShapes moves the local points by
 * the offset and the shape matrix, welds near neighbours, and hands the shapes to CreateFixtures.
 * Input that leaves nothing usable ends in an error state instead of fixtures. The reset methods
 * supply default points or fit them to the game object's bounds or sprite.
 */
#include "Runtime/Physics2D/EdgeCollider2D.h"

#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/PolygonTessellator2D.h"
#include "Runtime/Physics2D/Solver/SolverShapes2D.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kEdgeWeldSquared = 5.0249997e-05f;
const float kPathWeldSquared = 6.2499998e-06f;
// Squared as well: points more than about a million units from the origin are refused.
const float kFarthestSquared = 999999995904.0f;

// Appends the point unless it lies within the weld distance of the last one kept.
void KeepUnlessWelded(std::vector<Vector2f>& kept, const Vector2f& p, float weldSquared)
{
    // Measuring from the last kept point stops a run of tiny steps from vanishing. With the path
    // limit and x = 0, 0.002, 0.004, the second is dropped (4e-6) and the third kept (1.6e-5 from
    // the first).
    if (!kept.empty())
    {
        const float dx = p.x - kept.back().x, dy = p.y - kept.back().y;
        // Written as a negated comparison so that a NaN distance drops the point too.
        if (!(dx * dx + dy * dy > weldSquared))
            return;
    }
    kept.push_back(p);
}
} // namespace

// Edge

EdgeCollider2D::EdgeCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode) {}

EdgeCollider2D::~EdgeCollider2D() = default;

template <class TransferFunction> void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points", 16);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)

void EdgeCollider2D::Reset()
{
    Super::Reset();
    m_Points = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
}

// Lays a horizontal line through the middle of the bounds. Centre (1, 2) with extent x of 3 gives
// (-2, 2) to (4, 2). Without a game object or bounds the points stay as they are.
void EdgeCollider2D::SmartReset()
{
    AABB bounds;
    if (m_GameObject == nullptr || !CalculateLocalAABB(*m_GameObject, bounds))
        return;
    // Bounds with almost no width would put both ends on the same spot, so the default segment is
    // used.
    if (bounds.m_Extent.x < 5.025e-5f)
    {
        m_Points = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
        return;
    }
    const Vector2f ends[2] = {Vector2f(bounds.m_Center.x - bounds.m_Extent.x, bounds.m_Center.y),
                              Vector2f(bounds.m_Center.x + bounds.m_Extent.x, bounds.m_Center.y)};
    SetPoints(ends, 2);
}

// Refuses a null pointer or fewer than two points and leaves the old ones in place. Points that
// coincide are accepted here and welded in CreateShapes.
bool EdgeCollider2D::SetPoints(const Vector2f* points, int count)
{
    if (points == nullptr || count < 2)
        return false;
    m_Points.assign(points, points + count);
    RecreateFixtures(true, nullptr);
    return true;
}

void EdgeCollider2D::CreateShapes(const Rigidbody2D* ignore)
{
    // An inactive collider has no fixtures, which is not an error.
    if (!IsActive())
        return;
    if (m_Points.size() < 2)
    {
        SetErrorState(kNoShapes);
        return;
    }
    SolverBody2D* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndShapeMatrix(ignore, body, matrix);
    std::vector<Vector2f> kept;
    kept.reserve(m_Points.size());
    // Welding comes after the matrix, so scale counts: points 0.01 apart under a scale of 0.5 end
    // up 0.005 apart and become one. m_Points itself is not changed.
    for (const Vector2f& p : m_Points)
        KeepUnlessWelded(kept, ThroughShapeMatrix(matrix, Vector2f(p.x + m_Offset.x, p.y + m_Offset.y)),
                         kEdgeWeldSquared);
    if (kept.size() < 2)
    {
        SetErrorState(kNoShapes);
        return;
    }
    // The chain and the shape list are locals, so the pointers passed to CreateFixtures are valid
    // just for that call.
    SolverChainShape2D chain;
    chain.m_Radius = g_SolverTunables2D.minPenetrationForPenalty;
    chain.Create(kept.data(), static_cast<int>(kept.size()));
    SolverFixtureDef2D def;
    const std::vector<const SolverShape2D*> shapes{&chain};
    CreateFixtures(matrix, def, body, &shapes);
}

// Polygon

PolygonCollider2D::PolygonCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode) {}

PolygonCollider2D::~PolygonCollider2D() = default;

void PolygonCollider2D::InitializeClass()
{
    // Lets data that names the field m_Poly load into m_Points.
    RegisterAllowNameConversion("PolygonCollider2D", "m_Poly", "m_Points");
}

template <class TransferFunction> void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Points, "m_Points", 16);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)

void PolygonCollider2D::Reset()
{
    Super::Reset();
    // Passes false for recreate, so the default pentagon is stored without rebuilding fixtures.
    CreatePrimitive(5, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), false);
}

namespace
{
// A sprite as the outline source of a polygon: the paths its texture's pixels give.
class SpriteOutlineSource : public Polygon2D::OutlineSource
{
public:
    // Keeps a reference to the sprite, so the adapter must not outlive it. SmartReset uses it as a
    // temporary within one call.
    explicit SpriteOutlineSource(const Sprite& sprite) : m_Sprite(sprite) {}
    void GenerateOutline(float detail, unsigned char alphaTolerance, bool holeDetection,
                         Polygon2D& polygon) const override
    {
        std::vector<dynamic_array<Vector2f>> paths;
        m_Sprite.GenerateOutline(detail, alphaTolerance, holeDetection, paths, -1);
        // The path count is set first because SetPath fills paths by index.
        polygon.SetPathCount(paths.size());
        for (size_t i = 0; i < paths.size(); ++i)
            polygon.SetPath(int(i), paths[i].data(), paths[i].size());
    }

private:
    const Sprite& m_Sprite;
};
} // namespace

void PolygonCollider2D::SmartReset()
{
    // The outline of the game object's sprite, when it has one that gives a path.
    if (m_GameObject != nullptr)
        if (auto* renderer = static_cast<SpriteRenderer*>(
                m_GameObject->QueryComponentExactTypeImplementation(SpriteRenderer::GetClassIDStatic())))
            if (const Sprite* sprite = renderer->GetSprite())
            {
                m_Points.GenerateFromSprite(SpriteOutlineSource(*sprite), Vector2f(0.0f, 0.0f), 0.25f, 200,
                                            true);
                // A sprite whose outline has no path falls through to the pentagon.
                if (m_Points.GetPathCount() > 0)
                    return;
            }
    // Else the pentagon that fits the bounds, or of radius 1 without them.
    AABB bounds;
    if (m_GameObject != nullptr && CalculateLocalAABB(*m_GameObject, bounds))
    {
        // The larger extent serves as the radius on both axes, which keeps the pentagon regular:
        // extents (2, 0.5) give 2. The negated test also turns a NaN into 1.
        float r = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
        if (!(r > 0.0f))
            r = 1.0f;
        CreatePrimitive(5, Vector2f(r, r), Vector2f(bounds.m_Center.x, bounds.m_Center.y), false);
        return;
    }
    CreatePrimitive(5, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), false);
}

// Places the corners on an ellipse, starting at the top and going clockwise. Four sides at scale 1
// give about (0, 1), (1, 0), (0, -1) and (-1, 0). Fewer than three sides leave the points
// unchanged.
void PolygonCollider2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset,
                                        bool recreate)
{
    if (sides < 3)
        return;
    const float step = static_cast<float>(static_cast<double>(6.2831855f) / static_cast<double>(sides));
    std::vector<Vector2f> vertices;
    float theta = 0.0f;
    for (int i = 0; i < sides; ++i)
    {
        vertices.emplace_back(offset.x + scale.x * std::sin(theta), offset.y + scale.y * std::cos(theta));
        theta = theta + step;
    }
    m_Points.SetPoints(vertices.data(), vertices.size());
    if (recreate)
        RecreateFixtures(true, nullptr);
}

void PolygonCollider2D::CreateShapes(const Rigidbody2D* ignore)
{
    if (!IsActive())
        return;
    // The first path must have an area; later paths that are too short are just skipped in the
    // loop.
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3)
    {
        SetErrorState(kNoShapes);
        return;
    }
    SolverBody2D* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndShapeMatrix(ignore, body, matrix);
    PolygonTessellator2D tessellator;
    for (size_t p = 0; p < m_Points.GetPathCount(); ++p)
    {
        const Polygon2D::Path& path = m_Points.GetPath(p);
        if (path.size() < 3)
            continue;
        std::vector<Vector2f> kept;
        bool usable = true;
        for (const Vector2f& local : path)
        {
            const Vector2f q(local.x + m_Offset.x, local.y + m_Offset.y);
            const Vector2f xy = ThroughShapeMatrix(matrix, q);
            // The depth that the matrix gives a point lying at local z = 0. It counts towards the
            // distance limit although the shape itself uses x and y.
            const float z = matrix.Get(2, 0) * q.x + matrix.Get(2, 1) * q.y + matrix.Get(2, 3);
            if (!IsFinite2D(xy.x) || !IsFinite2D(xy.y) || !IsFinite2D(z) ||
                xy.x * xy.x + xy.y * xy.y + z * z > kFarthestSquared)
            {
                // One bad point discards its whole path, since leaving out the point alone would
                // change the outline. Other paths are still used.
                usable = false;
                break;
            }
            KeepUnlessWelded(kept, xy, kPathWeldSquared);
        }
        if (usable)
            tessellator.AddContour(kept.data(), static_cast<int>(kept.size()));
    }
    // The contours are tessellated together, because the solver's polygon shapes must be convex
    // and a path need not be.
    std::vector<PolygonTessellator2D::Piece> pieces;
    if (!tessellator.HasContours() || !tessellator.Tessellate(pieces))
    {
        SetErrorState(kNoShapes);
        return;
    }
    std::vector<SolverPolygonShape2D> polygons;
    polygons.reserve(pieces.size());
    bool dropped = false;
    for (const PolygonTessellator2D::Piece& piece : pieces)
    {
        std::vector<Vector2f> vertices;
        // Neighbours within a piece need not have been neighbours in the path, so they are welded
        // again before the validity test.
        for (const Vector2f& v : piece)
            KeepUnlessWelded(vertices, v, kPathWeldSquared);
        if (vertices.size() < 3 || !IsValidPolygonShape2D(vertices.data(), static_cast<int>(vertices.size())))
        {
            // A degenerate piece is left out and remembered, and the rest of the polygon is still
            // built.
            dropped = true;
            continue;
        }
        polygons.emplace_back();
        polygons.back().MakeHull(vertices.data(), static_cast<int>(vertices.size()));
        polygons.back().m_Radius = g_SolverTunables2D.minPenetrationForPenalty;
    }
    if (polygons.empty())
    {
        SetErrorState(kNoShapes);
        return;
    }
    // Pointers are taken once the vector is complete, because growing it could move the polygons.
    std::vector<const SolverShape2D*> shapes;
    for (const SolverPolygonShape2D& polygon : polygons)
        shapes.push_back(&polygon);
    SolverFixtureDef2D def;
    CreateFixtures(matrix, def, body, &shapes);
    // Reports the lost pieces even though the remaining ones have their fixtures; kNoShapes is
    // kept for the case where nothing was left.
    if (dropped)
        SetErrorState(kRemovedShapes);
}
