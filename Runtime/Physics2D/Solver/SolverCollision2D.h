/*
 * Declares the data passed between the narrow-phase routines and their callers. The manifold
 * functions fill a ContactManifold2D from two shapes and their transforms, and
 * WorldContactPoints2D::Compute takes that manifold with transforms and radii to give a
 * world-space normal, points and separations. Distance and impact queries work on ConvexProxy2D, a
 * vertex list with a radius, so they do not depend on the shape type.
 */
#pragma once

// Narrow phase (contact manifolds), closest points, overlap and time of impact.

#include "Runtime/Physics2D/Solver/SolverShapes2D.h"

#include <cstdint>

struct FeatureId2D
{
    enum
    {
        kVertex = 0,
        kFace = 1
    };
    uint8_t indexA, indexB, typeA, typeB;
    // Packs the four bytes into one integer so that two ids can be compared at once. indexA 1,
    // indexB 2, typeA kVertex and typeB kFace give 0x01000201. The casts come before the shifts so
    // that the top byte is shifted as unsigned.
    uint32_t Key() const
    {
        return (uint32_t)indexA | ((uint32_t)indexB << 8) | ((uint32_t)typeA << 16) | ((uint32_t)typeB << 24);
    }
};

struct ManifoldEntry2D
{
    Vector2f localPoint;
    float normalImpulse;
    float tangentImpulse;
    FeatureId2D id;
};

// Holds two points at most, and pointCount tells how many entries are in use. Nothing here sets
// kind or pointCount by default.
struct ContactManifold2D
{
    enum Kind
    {
        kCircles = 0,
        kFaceA = 1,
        kFaceB = 2
    };
    ManifoldEntry2D points[2];
    Vector2f localNormal;
    Vector2f localPoint;
    int kind;
    int pointCount;
};

struct WorldContactPoints2D
{
    Vector2f normal;
    Vector2f points[2];
    float separations[2];
    void Compute(const ContactManifold2D* manifold, const Transform2D& xfA, float radiusA,
                 const Transform2D& xfB, float radiusB);
};

void ManifoldCircleCircle(ContactManifold2D* manifold, const SolverCircleShape2D* circleA,
                          const Transform2D& xfA, const SolverCircleShape2D* circleB, const Transform2D& xfB);
// The parameter types fix the roles: the polygon is A and the circle is B. A caller holding them
// the other way round must swap the shapes together with their transforms.
void ManifoldPolygonCircle(ContactManifold2D* manifold, const SolverPolygonShape2D* polygonA,
                           const Transform2D& xfA, const SolverCircleShape2D* circleB,
                           const Transform2D& xfB);
void ManifoldPolygonPolygon(ContactManifold2D* manifold, const SolverPolygonShape2D* polyA,
                            const Transform2D& xfA, const SolverPolygonShape2D* polyB,
                            const Transform2D& xfB);
void ManifoldEdgeCircle(ContactManifold2D* manifold, const SolverEdgeShape2D* edgeA, const Transform2D& xfA,
                        const SolverCircleShape2D* circleB, const Transform2D& xfB);
void ManifoldEdgePolygon(ContactManifold2D* manifold, const SolverEdgeShape2D* edgeA, const Transform2D& xfA,
                         const SolverPolygonShape2D* polygonB, const Transform2D& xfB);

// --- distance ---------------------------------------------------------------------------------

struct ConvexProxy2D
{
    Vector2f buffer[2];
    // Borrowed and never freed by the proxy, so the array must outlive it. Copying a proxy copies
    // this pointer, not the points behind it.
    const Vector2f* vertices = nullptr;
    int count = 0;
    float radius = 0.0f;

    void FromShape(const SolverShape2D* shape, int childIndex);
    int SupportIndex(const Vector2f& d) const;
    const Vector2f& Vertex(int index) const { return vertices[index]; }
};

// A new cache has count 0 and so starts with no index pairs. The indices are bytes, which limits
// them to vertices 0 to 255.
struct ClosestPointsCache2D
{
    float metric = 0.0f;
    uint16_t count = 0;
    uint8_t indexA[3] = {0, 0, 0};
    uint8_t indexB[3] = {0, 0, 0};
};

struct ClosestPointsInput2D
{
    ConvexProxy2D proxyA, proxyB;
    Transform2D transformA, transformB;
    bool includeRadii = false;
};

struct ClosestPointsOutput2D
{
    Vector2f pointA, pointB;
    float distance = 0.0f;
    int iterations = 0;
};

void ClosestPoints(ClosestPointsOutput2D* output, ClosestPointsCache2D* cache,
                   const ClosestPointsInput2D* input);

bool ShapesOverlap(const SolverShape2D* shapeA, int childA, const SolverShape2D* shapeB, int childB,
                   const Transform2D& xfA, const Transform2D& xfB);

struct ImpactInput2D
{
    ConvexProxy2D proxyA, proxyB;
    // Sweeps are held by value, so changes to these copies do not reach the bodies they came from.
    BodySweep2D sweepA, sweepB;
    float tLimit = 1.0f;
};

struct ImpactOutput2D
{
    enum State
    {
        kNone = 0,
        kFailed = 1,
        kOverlapped = 2,
        kTouching = 3,
        kSeparated = 4
    };
    // Stays kNone until a result is written, which keeps an unused output distinct from the four
    // real outcomes.
    int state = kNone;
    float t = 0.0f;
};

void FindImpactTime(ImpactOutput2D* output, const ImpactInput2D* input);
