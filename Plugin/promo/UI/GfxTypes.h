#pragma once
// Value records of the drawing layer: packed colours, points, vectors, the 4x4 column-major
// matrix the display receives, the 2D affine transform the UI maps its design area with, and
// the text style.
#include <cstdint>

#include "Plugin/kernel/Host/DisplayTypes.h"

namespace nbx
{
// Red in bits 0 to 7, green 8 to 15, blue 16 to 23, alpha 24 to 31.
struct Color
{
    static const Color White;
    static const Color Black;

    constexpr Color() = default;
    constexpr Color(uint32_t packed) : value(packed) {}
    static constexpr Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        return Color(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24);
    }
    constexpr uint8_t Alpha() const { return uint8_t(value >> 24); }
    constexpr bool operator==(const Color& other) const = default;

    uint32_t value = 0;
};

struct PointF
{
    float x = 0.0f;
    float y = 0.0f;
};

struct Point
{
    int32_t x = 0;
    int32_t y = 0;
};

struct Vec4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// Element of row r and column c at index r + 4c; the translation is in elements 12 to 14.
struct Matrix4
{
    // Order of Multiply and the builders: 0 self := self x other, 1 self := other x self,
    // 2 self := other.
    enum Order : int32_t
    {
        kPostMultiply = 0,
        kPreMultiply = 1,
        kReplace = 2,
    };

    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    void SetIdentity();
    void Multiply(const Matrix4& other, int32_t order);
    void Translate(float x, float y, float z, int32_t order);
    // x' = x cos a + y sin a, y' = -x sin a + y cos a.
    void Rotate(float degrees, int32_t order);
    void Scale(float sx, float sy, float sz, int32_t order);
    // Each point becomes M x p (all four components).
    void TransformPoints(Vec4* points, int32_t count) const;
    // Each (x, y) becomes (m0 x + m4 y + m12, m1 x + m5 y + m13).
    void TransformPoints2D(PointF* points, int32_t count) const;
    // The adjugate over the determinant; all zero when the determinant is exactly 0.
    Matrix4 Inverse() const;
    bool operator==(const Matrix4& other) const;
};

// (x, y) maps to (a x + c y + tx, b x + d y + ty).
struct AffineTransform
{
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    // Order 0: the result applies other first, then this; 1: this first, then other;
    // 2: the result is other.
    void Combine(const AffineTransform& other, int32_t order);
    void Scale(float sx, float sy, int32_t order);
    void Translate(float x, float y, int32_t order);
    // The transform itself when it cannot be inverted.
    AffineTransform Inverse() const;
    void TransformPoints(PointF* points, int32_t count) const;
    PointF Apply(PointF p) const;
    // m0 = a, m1 = b, m4 = c, m5 = d, m10 = 1, m12 = tx, m13 = ty, m15 = 1.
    Matrix4 ToMatrix() const;
};

struct TextStyle
{
    // Alignment flags.
    static constexpr int32_t kLeft = 1;
    static constexpr int32_t kCenter = 2;
    static constexpr int32_t kRight = 4;
    static constexpr int32_t kTop = 8;
    static constexpr int32_t kMiddle = 16;
    static constexpr int32_t kBottom = 32;
    static constexpr int32_t kBaseline = 64;

    Color color = Color::White;
    int32_t align = kLeft | kBaseline;
    float blur = 0.0f;
    float dilate = 0.0f;
    float spacing = 0.0f;
    float lineHeight = 1.0f;
    float size = 0.0f; // points; 0 or less keeps the font's default size
    bool singleLine = false;
};

inline RectF ToRectF(const Rect& r)
{
    return RectF{float(r.x), float(r.y), float(r.width), float(r.height)};
}
} // namespace nbx
