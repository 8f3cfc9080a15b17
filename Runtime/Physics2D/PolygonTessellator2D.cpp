/*
 * Splits closed 2D outlines into small convex pieces with the GLU tessellator. AddContour filters
 * and stores the outlines; Tessellate passes them to GLU as numbered vertices, and the callbacks
 * gather the resulting triangles in a TessellationRun. The triangles are then turned
 * counter-clockwise, slivers are dropped and neighbours are merged greedily. Vertices stay integer
 * indices until the last step, so shared edges are found by comparing integers, not floats. A run
 * lives for one Tessellate call; only the contours persist between calls.
 */
#include "Runtime/Physics2D/PolygonTessellator2D.h"

#include "Runtime/Meshes/GLUTessellator.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>

namespace
{
// Vertices travel through the tessellator as their index plus one (never a null pointer).
// The tessellator's state across its callbacks: the vertex store (stable addresses, the
// input first, then the vertices the tessellator makes where edges cross) and the triangles
// as index triples.
struct TessellationRun
{
    // A deque's push_back leaves references to its elements valid, so pointers already given to
    // GLU survive the vertices OnCombine appends during the run.
    std::deque<std::array<GLdouble, 3>> coordinates; // one entry per vertex, never moved
    std::vector<int> triangles;
    // Corners of the triangle being received; it holds at most two between callbacks.
    std::vector<int> pending;
    // The callbacks cannot return an error, so they set this and Tessellate reads it after
    // endPolygon.
    bool failed = false;

    int AddVertex(double x, double y)
    {
        coordinates.push_back({x, y, 0.0});
        return static_cast<int>(coordinates.size()) - 1;
    }
    GLdouble* Coordinates(int index) { return coordinates[static_cast<size_t>(index)].data(); }
    Vector2f Point(int index) const
    {
        const std::array<GLdouble, 3>& c = coordinates[static_cast<size_t>(index)];
        return Vector2f(static_cast<float>(c[0]), static_cast<float>(c[1]));
    }
};

void APIENTRY OnBegin(GLenum, void* data)
{
    static_cast<TessellationRun*>(data)->pending.clear();
}

void APIENTRY OnVertex(void* vertex, void* data)
{
    auto* run = static_cast<TessellationRun*>(data);
    // Undoes the plus one: pointer value 1 is vertex 0, while a null pointer gives -1 and is
    // rejected below.
    const intptr_t index = reinterpret_cast<intptr_t>(vertex) - 1;
    if (index < 0 || index >= static_cast<intptr_t>(run->coordinates.size()))
    {
        run->failed = true;
        return;
    }
    run->pending.push_back(static_cast<int>(index));
    if (run->pending.size() == 3)
    {
        run->triangles.insert(run->triangles.end(), run->pending.begin(), run->pending.end());
        run->pending.clear();
    }
}

void APIENTRY OnEnd(void*) {}

// Asking for edge flags makes the tessellator emit separate triangles only.
void APIENTRY OnEdgeFlag(GLboolean, void*) {}

// GLU later hands the value stored in *out to OnVertex like any input vertex, so it must use the
// same plus-one form. The source vertices and weights are ignored because a vertex carries nothing
// but its position.
void APIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
{
    auto* run = static_cast<TessellationRun*>(data);
    *out = reinterpret_cast<void*>(static_cast<intptr_t>(run->AddVertex(coords[0], coords[1])) + 1);
}

void APIENTRY OnError(GLenum, void* data)
{
    static_cast<TessellationRun*>(data)->failed = true;
}

// Twice the signed area of the triangle o, a, b, positive for a left turn: (0,0), (1,0), (0,1)
// gives 1.
float Cross(const Vector2f& o, const Vector2f& a, const Vector2f& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool StrictlyConvex(const std::vector<int>& piece, const TessellationRun& run)
{
    const size_t n = piece.size();
    // Every corner must turn left. Three points in line give 0 and fail, and the negated
    // comparison makes a NaN fail too.
    for (size_t i = 0; i < n; ++i)
        if (!(Cross(run.Point(piece[i]), run.Point(piece[(i + 1) % n]), run.Point(piece[(i + 2) % n])) >
              0.0f))
            return false;
    return true;
}

// Joins b into a across their shared edge when the result is convex and small enough.
bool TryMerge(std::vector<int>& a, const std::vector<int>& b, const TessellationRun& run)
{
    // The two shared vertices are counted once: pieces of 6 and 4 make 8 and pass, 6 and 5 make 9
    // and do not.
    if (a.size() + b.size() - 2 > PolygonTessellator2D::kMaxPieceVertices)
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const int from = a[i], to = a[(i + 1) % a.size()];
        for (size_t j = 0; j < b.size(); ++j)
        {
            // Both pieces run counter-clockwise, so their common edge appears in opposite
            // directions in the two lists.
            if (b[j] != to || b[(j + 1) % b.size()] != from)
                continue;
            // a from `to` round to `from`, then b's vertices strictly between `from` and `to`.
            std::vector<int> merged;
            // With a = {0,1,2} and b = {2,1,3} the shared edge is 1-2, and the result is
            // {2,0,1,3}.
            for (size_t k = 0; k < a.size(); ++k)
                merged.push_back(a[(i + 1 + k) % a.size()]);
            for (size_t k = 2; k < b.size(); ++k)
                merged.push_back(b[(j + k) % b.size()]);
            if (!StrictlyConvex(merged, run))
                return false;
            // Only an accepted result replaces a; a refused merge leaves both pieces as they were.
            a.swap(merged);
            return true;
        }
    }
    return false;
}
} // namespace

// One bad point drops the whole contour. A coordinate whose square overflows becomes infinity and
// so still fails the distance limit.
void PolygonTessellator2D::AddContour(const Vector2f* points, int count)
{
    if (points == nullptr || count < 3)
        return;
    // Only finite points within 1e6 of the origin reach the tessellator.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) ||
            points[i].x * points[i].x + points[i].y * points[i].y > 999999995904.0f)
            return;
    m_Contours.emplace_back(points, points + count);
}

bool PolygonTessellator2D::Tessellate(std::vector<Piece>& pieces) const
{
    // Cleared before anything can fail, so the caller never sees old pieces. True with an empty
    // list is a valid result.
    pieces.clear();
    if (m_Contours.empty())
        return true;
    TessellationRun run;
    std::vector<std::vector<int>> indices;
    for (const std::vector<Vector2f>& contour : m_Contours)
    {
        indices.emplace_back();
        for (const Vector2f& p : contour)
            indices.back().push_back(run.AddVertex(p.x, p.y));
    }
    const GLUTessellatorCalls* glu = GetGLUTessellator();
    GLUtesselator* tessellator = glu != nullptr ? glu->newTess() : nullptr;
    if (tessellator == nullptr)
        return false;
    // GLU takes all callbacks as one generic function pointer type, so the compiler cannot check
    // them: each signature must match its GLU_TESS constant.
    typedef void(APIENTRY * Callback)();
    // The _DATA variants pass on the pointer given to beginPolygon, which is how the free
    // functions reach the run.
    glu->callback(tessellator, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&OnBegin));
    glu->callback(tessellator, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex));
    glu->callback(tessellator, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&OnEnd));
    glu->callback(tessellator, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdgeFlag));
    glu->callback(tessellator, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine));
    glu->callback(tessellator, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&OnError));
    glu->property(tessellator, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    // Stating the normal spares GLU from deriving one from the points and fixes the projection to
    // the xy plane.
    glu->normal(tessellator, 0.0, 0.0, 1.0);
    glu->beginPolygon(tessellator, &run);
    for (const std::vector<int>& contour : indices)
    {
        glu->beginContour(tessellator);
        for (int index : contour)
            glu->vertex(tessellator, run.Coordinates(index),
                        reinterpret_cast<void*>(static_cast<intptr_t>(index) + 1));
        glu->endContour(tessellator);
    }
    glu->endPolygon(tessellator);
    // Freed before the failure test so that both outcomes release it.
    glu->deleteTess(tessellator);
    if (run.failed)
        return false;

    // Triangles counter-clockwise, then merged with their neighbours while convex.
    std::vector<std::vector<int>> merged;
    for (size_t t = 0; t + 2 < run.triangles.size(); t += 3)
    {
        std::vector<int> triangle{run.triangles[t], run.triangles[t + 1], run.triangles[t + 2]};
        const float area = Cross(run.Point(triangle[0]), run.Point(triangle[1]), run.Point(triangle[2]));
        // Swapping two corners reverses the direction: {0,1,2} becomes {0,2,1}.
        if (area < 0.0f)
            std::swap(triangle[1], triangle[2]);
        // A sliver whose turn is not positive at every corner (in float) is no usable piece.
        if (StrictlyConvex(triangle, run))
            merged.push_back(triangle);
    }
    // Starts over after each merge, because the erase shifts the indices and a grown piece may now
    // fit one that was refused before. Each merge removes a piece, so the loop ends.
    for (bool changed = true; changed;)
    {
        changed = false;
        for (size_t i = 0; i < merged.size() && !changed; ++i)
            for (size_t j = i + 1; j < merged.size() && !changed; ++j)
                if (TryMerge(merged[i], merged[j], run))
                {
                    // The vertices of piece j are already copied into piece i, and i < j keeps i
                    // in place.
                    merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(j));
                    changed = true;
                }
    }
    for (const std::vector<int>& piece : merged)
    {
        pieces.emplace_back();
        for (int index : piece)
            pieces.back().push_back(run.Point(index));
    }
    return true;
}
