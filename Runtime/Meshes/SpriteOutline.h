#pragma once
// Outlines of a sprite's opaque pixels: closed polygons traced on a grid of pixel corners,
// reduced to the points that matter, simplified to a level of detail and triangulated into a
// tight sprite mesh. Coordinates are region pixels (row 0 at the bottom) until
// GenerateSpriteOutline converts them to sprite-local world units around the pivot.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Meshes/SpriteVertex.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <vector>

class Texture2D;

struct OutlinePoint
{
    float x = 0.0f, y = 0.0f;
    float normalX = 0.0f, normalY = 0.0f;
    int convexity = 0; // +1 reflex, -1 convex, 0 not yet known
    float accumulatedError = 0.0f;
    float removalCost = 0.0f; // -1: the point may not be removed
    float offsetT = 0.0f;     // how far the neighbours move when a convex point goes
};

// Bits of (width x height) pixel corners, bit x + y * width.
class CornerMap
{
public:
    void Create(const ColorRGBA32* pixels, int w, int h, uint8_t alphaTolerance, unsigned extrude);
    // City-block distance of every cell to the nearest set one (w + h where there is none).
    static void ComputeDistances(const std::vector<uint8_t>& set, int w, int h, std::vector<int>& distances);

    bool Get(int x, int y) const;
    void Set(int x, int y, bool value);
    void Toggle(int x, int y);
    // The lowest set bit in row-major order from the bottom row; false when none is set.
    bool FindFirstSet(int& x, int& y) const;

    int width = 0, height = 0;

private:
    std::vector<uint32_t> m_Bits;
};

struct OutlinePath
{
    enum
    {
        kOuter = '+',
        kHole = '-'
    };
    enum ClipSide
    {
        kClipLeft = 1,
        kClipRight = 2,
        kClipTop = 4,
        kClipBottom = 8
    };

    std::vector<OutlinePoint> points;
    int imageWidth = 0, imageHeight = 0;
    int sign = kOuter;
    float area = 0.0f;
    float bounds[4] = {0, 0, 0, 0}; // min x, min y, max x, max y
    std::vector<OutlinePoint> savedPoints;
    std::vector<int> workList;

    void ComputeVertexNormal(int i);
    void ComputeBounds();
    void Simplify(float detail);
    void ComputeConvexity(int i);
    void ComputeReflexCost(int i);
    void ComputeConvexCost(int i);
    int FindCheapestVertex() const;
    bool RemoveCheapestVertex();
    // skipAround >= 0: edges touching that point are left out (they go with its removal).
    bool SegmentCrossesPath(const OutlinePoint& a, const OutlinePoint& b, int skipAround = -1) const;
    void ClipToBounds(int side);
};
typedef OutlinePath SpriteOutlinePath;

class SpriteOutline
{
public:
    void Build(const ColorRGBA32* region, int w, int h, float detail, uint8_t alphaTolerance,
               bool holeDetection, unsigned extrude, float offsetDistance);
    std::vector<Vector2f> GetPath(size_t index) const;
    bool GetBounds(Rectf& rect) const;
    // Outer outlines filled, holes left out; vertices within 0.00001 share an index.
    void Triangulate(std::vector<Vector2f>& points, std::vector<int>& indices) const;

    bool FindNextContour(std::vector<OutlinePoint>& contour, int& sign, float& area);
    bool FindNeighbour(int prevX, int prevY, int curX, int curY, int& nextX, int& nextY) const;
    void EraseContour(const std::vector<OutlinePoint>& contour);
    float ComputeAutoReduction(float a, float netArea) const;

    std::vector<SpriteOutlinePath> paths;
    CornerMap referenceMap;
    CornerMap workingMap;
};

// Direction (0..7) from a to b's neighbourhood table, -1 for equal points.
int GetDirectionIndex(float ax, float ay, float bx, float by);
// True when the rectangle lies outside the texture by more than one pixel; otherwise the
// pixel region, clamped to the texture.
bool GetSpritePixelRegion(int dataWidth, int dataHeight, const Rectf& rect, int& xmin, int& ymin, int& xmax,
                          int& ymax);
void ReduceToStraightSegments(OutlinePath& path, float offsetDistance);
void RemoveCollinearPoints(std::vector<Vector2f>& points);
bool PointNearSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b);
// Number of roots; r1 and r2 keep -1 where there is no root.
int SolveQuadratic(float a, float b, float c, float& r1, float& r2);
// False when the chosen root is negative.
bool PickRoot(float r1, float r2, float& root);
bool AlmostEqualUlps(float x, float y, int maxUlps);
float TriangleCross(const Vector2f& p, const Vector2f& q, const Vector2f& r);

// What GenerateSpriteOutline fills; a null member is not requested and left alone.
struct SpriteOutlineOutputs
{
    std::vector<dynamic_array<Vector2f>>* paths = nullptr;
    std::vector<SpriteVertex>* vertices = nullptr;
    std::vector<uint16_t>* indices = nullptr;
    Rectf* outRect = nullptr;
    Vector4f* uvTransform = nullptr;
};

struct SpriteOutlineSettings
{
    float pixelsToUnits = 100.0f;
    Rectf rect;
    Vector2f offset;
    float detail = -1.0f; // 0..1 keeps that fraction of points; negative: automatic
    uint8_t alphaTolerance = 0;
    bool holeDetection = true;
    unsigned extrude = 1;
};

void GenerateSpriteOutline(PPtr<Texture2D> texture, const SpriteOutlineSettings& settings,
                           const SpriteOutlineOutputs& outputs);
// The same from pixels already read (dataWidth x dataHeight, row 0 at the bottom).
void GenerateSpriteOutlineFromPixels(const ColorRGBA32* pixels, int dataWidth, int dataHeight,
                                     const SpriteOutlineSettings& settings,
                                     const SpriteOutlineOutputs& outputs);
