#pragma once
// One or more closed 2D paths (outlines and holes) of a polygon shape. A new polygon is the
// square (-1,-1), (-1,1), (1,1), (1,-1).

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector2.h"

#include <cstddef>
#include <vector>

class Polygon2D
{
public:
    typedef dynamic_array<Vector2f> Path;

    // Writes a sprite's outline paths into the polygon with the given detail (0 ... 1), alpha
    // tolerance and hole detection; the sprite owns how the outline is traced.
    class OutlineSource
    {
    public:
        virtual ~OutlineSource() = default;
        virtual void GenerateOutline(float detail, unsigned char alphaTolerance, bool holeDetection,
                                     Polygon2D& polygon) const = 0;
    };

    Polygon2D() { Reset(); }
    // One path holding the default square.
    void Reset();

    size_t GetPathCount() const { return m_Paths.size(); }
    const Path& GetPath(size_t index) const { return m_Paths[index]; }
    // Drops paths beyond `count` or appends empty ones up to it.
    void SetPathCount(size_t count);
    // Copies the points into path `index`. On a polygon without paths index 0 creates one; any
    // other index outside the paths logs an error and changes nothing.
    void SetPath(int index, const Vector2f* points, size_t count);
    // The polygon becomes exactly one path holding a copy of the points.
    void SetPoints(const Vector2f* points, size_t count);
    // Replaces the paths with the sprite's outline, moved by `offset`.
    void GenerateFromSprite(const OutlineSource& sprite, const Vector2f& offset, float detail,
                            unsigned char alphaTolerance, bool holeDetection);

    static const char* GetTypeString() { return "Polygon2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Paths, "m_Paths");
    }

private:
    std::vector<Path> m_Paths;
};
