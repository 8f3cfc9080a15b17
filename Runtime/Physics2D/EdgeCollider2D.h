#pragma once
// EdgeCollider2D (class 68): an open line of connected segments, one chain fixture.
// PolygonCollider2D (class 60): closed outlines decomposed into convex pieces, one fixture
// per accepted piece.

#include "Runtime/Foundation/Math/Polygon2D.h"
#include "Runtime/Physics2D/Collider2D.h"

#include <vector>

class EdgeCollider2D : public Collider2D
{
    ZELVA_DECLARE_OBJECT_CLASS(EdgeCollider2D, "EdgeCollider2D", Collider2D, 68, false, false)
public:
    EdgeCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~EdgeCollider2D() override;

    void Reset() override;
    void SmartReset() override;
    void CreateShapes(const Rigidbody2D* ignore) override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // False (and nothing changes) with fewer than 2 points.
    bool SetPoints(const Vector2f* points, int count);
    const std::vector<Vector2f>& GetPoints() const { return m_Points; }

private:
    std::vector<Vector2f> m_Points;
};

class PolygonCollider2D : public Collider2D
{
    ZELVA_DECLARE_OBJECT_CLASS(PolygonCollider2D, "PolygonCollider2D", Collider2D, 60, false, false)
public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~PolygonCollider2D() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void Reset() override;
    void SmartReset() override;
    void CreateShapes(const Rigidbody2D* ignore) override;
    virtual Polygon2D& GetPolygon() { return m_Points; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // A regular polygon of `sides` vertices, the first at the top, clockwise.
    void CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool recreate);

private:
    Polygon2D m_Points;
};
