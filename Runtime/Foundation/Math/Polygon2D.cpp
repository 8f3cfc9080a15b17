/*
 * Stores the paths of a polygon and replaces them from point arrays or from a sprite outline.
 * Whichever way they arrive, points are copied into m_Paths, so callers keep ownership of their
 * arrays.
 */
#include "Runtime/Foundation/Math/Polygon2D.h"

#include "Runtime/Foundation/Log/LogAssert.h"

void Polygon2D::Reset()
{
    m_Paths.clear();
    Path square(kMemDynamicArray);
    square.reserve(4);
    square.push_back(Vector2f(-1.0f, -1.0f));
    square.push_back(Vector2f(-1.0f, 1.0f));
    square.push_back(Vector2f(1.0f, 1.0f));
    square.push_back(Vector2f(1.0f, -1.0f));
    m_Paths.push_back(std::move(square));
}

void Polygon2D::SetPathCount(size_t count)
{
    if (count < m_Paths.size())
        m_Paths.resize(count);
    // Growth appends one path at a time so that each is constructed with its memory label.
    while (m_Paths.size() < count)
        m_Paths.emplace_back(kMemDynamicArray);
}

void Polygon2D::SetPath(int index, const Vector2f* points, size_t count)
{
    if (m_Paths.empty() && index == 0)
        m_Paths.emplace_back(kMemDynamicArray);
    if (index < 0 || size_t(index) >= m_Paths.size())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    m_Paths[index].assign(points, points + count);
}

void Polygon2D::SetPoints(const Vector2f* points, size_t count)
{
    if (m_Paths.size() > 1)
        m_Paths.resize(1);
    if (m_Paths.empty())
        m_Paths.emplace_back(kMemPhysics);
    Path& path = m_Paths[0];
    // The old contents go before the copy is made, so points must not refer to this path.
    path.clear_dealloc();
    path.assign(points, points + count);
}

void Polygon2D::GenerateFromSprite(const OutlineSource& sprite, const Vector2f& offset, float detail,
                                   unsigned char alphaTolerance, bool holeDetection)
{
    m_Paths.clear();
    // The source writes back into this polygon, which has no paths at this moment; the offset can
    // be applied only after it returns.
    sprite.GenerateOutline(detail, alphaTolerance, holeDetection, *this);
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (Path& path : m_Paths)
        for (Vector2f& point : path)
            point = Vector2f(point.x + offset.x, point.y + offset.y);
}
