#pragma once

#include "Runtime/Foundation/Math/Vector2.h"

// Rectangle by its origin (x, y) and size (width, height).
template <class T> class RectT
{
public:
    T x, y, width, height;

    constexpr RectT() : x(0), y(0), width(0), height(0) {}
    constexpr RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    T GetXMin() const { return x; }
    T GetYMin() const { return y; }
    T GetXMax() const { return x + width; }
    T GetYMax() const { return y + height; }
    T GetWidth() const { return width; }
    T GetHeight() const { return height; }
    Vector2f GetPosition() const { return Vector2f(x, y); }
    Vector2f GetCenterPos() const { return Vector2f(x + width * 0.5f, y + height * 0.5f); }

    void Set(T inX, T inY, T inWidth, T inHeight)
    {
        x = inX;
        y = inY;
        width = inWidth;
        height = inHeight;
    }

    // Half-open: the right and bottom edges are outside.
    bool Contains(T px, T py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }

    // x and width times sx, y and height times sy.
    void Scale(T sx, T sy)
    {
        x *= sx;
        width *= sx;
        y *= sy;
        height *= sy;
    }
    // The part inside the bounds; an empty overlap gives zero width or height.
    void Clamp(const RectT& bounds)
    {
        const T left = x > bounds.x ? x : bounds.x;
        const T bottom = y > bounds.y ? y : bounds.y;
        const T right = GetXMax() < bounds.GetXMax() ? GetXMax() : bounds.GetXMax();
        const T top = GetYMax() < bounds.GetYMax() ? GetYMax() : bounds.GetYMax();
        x = left;
        y = bottom;
        width = right - left > 0 ? right - left : 0;
        height = top - bottom > 0 ? top - bottom : 0;
    }
    // Moves the far edges, keeping x and y.
    void SetRight(T right) { width = right - x; }
    void SetBottom(T bottom) { height = bottom - y; }

    bool operator==(const RectT& r) const
    {
        return x == r.x && y == r.y && width == r.width && height == r.height;
    }
    bool operator!=(const RectT& r) const { return !(*this == r); }
};

typedef RectT<float> Rectf;
typedef RectT<int> RectInt;

// x and y rounded half up; the right and bottom edges ((x + width) + 0.5 and
// (y + height) + 0.5) truncated toward zero; width and height follow from the edges.
RectT<int> RectfToRectInt(const RectT<float>& r);
