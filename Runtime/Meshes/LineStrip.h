#pragma once
// Camera-facing ribbons for lines and trails: two vertices per point, written straight into a
// chunk of the device's dynamic geometry buffer as a triangle strip, built in the space of the
// camera being rendered.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

// A strip vertex: camera-space position, colour bytes, texture coordinate (24 bytes, the
// default interleaved layout of position, colour and first texture coordinate).
struct LineStripVertex
{
    Vector3f position;
    uint8_t color[4];
    float u, v;
};
static_assert(sizeof(LineStripVertex) == 24, "strip vertices are 24 bytes");

// Channel mask of strip vertices: position, colour, first texture coordinate.
enum
{
    kLineStripChannelMask = 13
};

// A colour stored as one packed word (type "ColorRGBA", version 2).
struct LineStoredColor
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba");
    }
    template <class TransferFunction>
    static void TransferColor(TransferFunction& transfer, ColorRGBA32& color, const char* name)
    {
        LineStoredColor stored;
        stored.rgba = color.GetUInt32();
        transfer.Transfer(stored, name);
        if (transfer.IsReading())
            color = ColorRGBA32(stored.rgba);
    }
};

struct LineParameters
{
    LineStripVertex* vertexDestination = nullptr;
    MinMaxAABB* bounds = nullptr;
    // Five colours spread evenly along the strip; null: the start and end colours.
    const ColorRGBA32* colorGradient = nullptr;
    ColorRGBA32 m_StartColor;
    ColorRGBA32 m_EndColor;
    Matrix4x4f worldToCamera;
    float startWidth = 1.0f;
    float endWidth = 1.0f;

    static const char* GetTypeString() { return "LineParameters"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        LineStoredColor::TransferColor(transfer, m_StartColor, "m_StartColor");
        LineStoredColor::TransferColor(transfer, m_EndColor, "m_EndColor");
    }
};

// Writes 2 x count vertices (count of at least 2; fewer writes nothing) and grows the bounds
// with the points.
void BuildLineStrip(LineParameters& parameters, const Vector3f* points, int count);
// The gradient colour at t (0..1): the five entries blended with 8-bit weights.
ColorRGBA32 LineGradientColor(const ColorRGBA32* gradient, float t);
