#pragma once

// The solver's shapes: circles, edges, convex polygons and chains of edges.

#include "Runtime/Physics2D/Solver/SolverCommon2D.h"

struct Aabb2D
{
    Vector2f lower, upper;
    bool Contains(const Aabb2D& b) const
    {
        return lower.x <= b.lower.x && lower.y <= b.lower.y && b.upper.x <= upper.x && b.upper.y <= upper.y;
    }
    float Perimeter() const { return 2.0f * ((upper.x - lower.x) + (upper.y - lower.y)); }
    Vector2f Center() const { return 0.5f * (lower + upper); }
    Vector2f Extents() const { return 0.5f * (upper - lower); }
};

inline Aabb2D Union2D(const Aabb2D& a, const Aabb2D& b)
{
    Aabb2D out;
    out.lower = Vector2f(a.lower.x < b.lower.x ? a.lower.x : b.lower.x,
                         a.lower.y < b.lower.y ? a.lower.y : b.lower.y);
    out.upper = Vector2f(a.upper.x > b.upper.x ? a.upper.x : b.upper.x,
                         a.upper.y > b.upper.y ? a.upper.y : b.upper.y);
    return out;
}

// Boxes that only touch overlap.
inline bool Overlap2D(const Aabb2D& a, const Aabb2D& b)
{
    if (b.lower.x - a.upper.x > 0.0f || b.lower.y - a.upper.y > 0.0f)
        return false;
    if (a.lower.x - b.upper.x > 0.0f || a.lower.y - b.upper.y > 0.0f)
        return false;
    return true;
}

struct MassProperties2D
{
    float mass = 0.0f;
    Vector2f center;
    float inertia = 0.0f;
};

struct RayQuery2D
{
    Vector2f p1, p2;
    float fractionLimit = 1.0f;
};

struct RayHit2D
{
    Vector2f normal;
    float fraction = 0.0f;
};

class SmallBlockPool2D;

class SolverShape2D
{
public:
    enum Kind
    {
        kCircle = 0,
        kEdge = 1,
        kPolygon = 2,
        kChain = 3,
        kKindCount = 4
    };

    int m_Kind;
    float m_Radius;

    explicit SolverShape2D(int kind, float radius) : m_Kind(kind), m_Radius(radius) {}
    virtual ~SolverShape2D() {}
    virtual SolverShape2D* Copy(SmallBlockPool2D* pool) const = 0;
    virtual int ChildCount() const = 0;
    virtual bool ContainsPoint(const Transform2D& xf, const Vector2f& p) const = 0;
    virtual bool CastRay(RayHit2D* output, const RayQuery2D& input, const Transform2D& xf,
                         int childIndex) const = 0;
    virtual void ChildBox(Aabb2D* box, const Transform2D& xf, int childIndex) const = 0;
    virtual void MassProperties(MassProperties2D* massData, float density) const = 0;

    // Block size of a shape of this kind in the pool.
    static int KindSize(int kind);
    // Destroys a pooled copy and returns its block by its kind's size.
    static void FreeCopy(SolverShape2D* shape, SmallBlockPool2D* pool);
};

class SolverCircleShape2D : public SolverShape2D
{
public:
    Vector2f m_Center;

    SolverCircleShape2D() : SolverShape2D(kCircle, 0.0f) {}
    SolverShape2D* Copy(SmallBlockPool2D* pool) const override;
    int ChildCount() const override { return 1; }
    bool ContainsPoint(const Transform2D& xf, const Vector2f& p) const override;
    bool CastRay(RayHit2D* output, const RayQuery2D& input, const Transform2D& xf,
                 int childIndex) const override;
    void ChildBox(Aabb2D* box, const Transform2D& xf, int childIndex) const override;
    void MassProperties(MassProperties2D* massData, float density) const override;
};

class SolverEdgeShape2D : public SolverShape2D
{
public:
    Vector2f m_Vertex1, m_Vertex2;
    Vector2f m_GhostBefore, m_GhostAfter;
    bool m_HasGhostBefore = false, m_HasGhostAfter = false;

    SolverEdgeShape2D();
    void Set(const Vector2f& v1, const Vector2f& v2);
    SolverShape2D* Copy(SmallBlockPool2D* pool) const override;
    int ChildCount() const override { return 1; }
    bool ContainsPoint(const Transform2D&, const Vector2f&) const override { return false; }
    bool CastRay(RayHit2D* output, const RayQuery2D& input, const Transform2D& xf,
                 int childIndex) const override;
    void ChildBox(Aabb2D* box, const Transform2D& xf, int childIndex) const override;
    void MassProperties(MassProperties2D* massData, float density) const override;
};

class SolverPolygonShape2D : public SolverShape2D
{
public:
    static constexpr int kMaxVertices = 8;
    Vector2f m_Centroid;
    Vector2f m_Vertices[kMaxVertices];
    Vector2f m_Normals[kMaxVertices];
    int m_Count = 0;

    SolverPolygonShape2D();
    void MakeBox(float halfWidth, float halfHeight);
    void MakeHull(const Vector2f* points, int count);
    SolverShape2D* Copy(SmallBlockPool2D* pool) const override;
    int ChildCount() const override { return 1; }
    bool ContainsPoint(const Transform2D& xf, const Vector2f& p) const override;
    bool CastRay(RayHit2D* output, const RayQuery2D& input, const Transform2D& xf,
                 int childIndex) const override;
    void ChildBox(Aabb2D* box, const Transform2D& xf, int childIndex) const override;
    void MassProperties(MassProperties2D* massData, float density) const override;
};

class SolverChainShape2D : public SolverShape2D
{
public:
    Vector2f* m_Vertices = nullptr;
    int m_Count = 0;
    Vector2f m_ChainGhostBefore, m_ChainGhostAfter;
    bool m_ChainHasGhostBefore = false, m_ChainHasGhostAfter = false;

    SolverChainShape2D();
    ~SolverChainShape2D() override;
    SolverChainShape2D(const SolverChainShape2D&) = delete;
    SolverChainShape2D& operator=(const SolverChainShape2D&) = delete;

    // Copies the points; the engine passes at least two.
    void Create(const Vector2f* points, int count);
    void Destroy();
    void ChildEdge(SolverEdgeShape2D* edge, int index) const;

    SolverShape2D* Copy(SmallBlockPool2D* pool) const override;
    int ChildCount() const override { return m_Count > 1 ? m_Count - 1 : 0; }
    bool ContainsPoint(const Transform2D&, const Vector2f&) const override { return false; }
    bool CastRay(RayHit2D* output, const RayQuery2D& input, const Transform2D& xf,
                 int childIndex) const override;
    void ChildBox(Aabb2D* box, const Transform2D& xf, int childIndex) const override;
    void MassProperties(MassProperties2D* massData, float density) const override;
};
