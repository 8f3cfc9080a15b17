#include "Runtime/Foundation/Math/Rect.h"

#include <climits>

// Truncation toward zero. Values outside the int range and NaN give INT_MIN, the x86
// conversion's "indefinite integer", instead of undefined behaviour.
static int TruncateToInt(float v)
{
    if (!(v > -2147483904.0f && v < 2147483648.0f))
        return INT_MIN;
    return static_cast<int>(v);
}

// v rounded half up: v + 0.5 floored, where the floor of a negative value is taken as the
// truncation of (value - 0.99999994).
static int RoundHalfUp(float v)
{
    float shifted = v + 0.5f;
    if (shifted >= 0.0f)
        return TruncateToInt(shifted);
    return TruncateToInt(shifted - 0.99999994f);
}

RectT<int> RectfToRectInt(const RectT<float>& r)
{
    int x = RoundHalfUp(r.x);
    int y = RoundHalfUp(r.y);
    float right = r.x + r.width;
    right = right + 0.5f;
    float bottom = r.y + r.height;
    bottom = bottom + 0.5f;
    // Wrapping subtraction: extreme edges must not overflow a signed int.
    int width = static_cast<int>(static_cast<unsigned>(TruncateToInt(right)) - static_cast<unsigned>(x));
    int height = static_cast<int>(static_cast<unsigned>(TruncateToInt(bottom)) - static_cast<unsigned>(y));
    return RectT<int>(x, y, width, height);
}
