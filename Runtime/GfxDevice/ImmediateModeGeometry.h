#pragma once
// The vertices of one immediate-mode primitive: each vertex takes the current normal,
// colour and texture coordinates. The device collects them between ImmediateBegin and
// ImmediateEnd; nothing is drawn from them yet (the devices have no draw path).

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <vector>

class ImmediateModeGeometry
{
public:
    enum
    {
        kTexCoordCount = 8
    };
    struct Vertex
    {
        Vector3f vertex;
        Vector3f normal;
        ColorRGBAf color;
        Vector3f texCoords[kTexCoordCount];
    };

    ImmediateModeGeometry() { Invalidate(); }
    // Resets the current vertex attributes (white, zero normal and coordinates).
    void Invalidate()
    {
        m_Current = Vertex();
        m_Current.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    void Begin(GfxPrimitiveType type)
    {
        m_Type = type;
        m_Vertices.clear();
        m_Open = true;
    }
    void End() { m_Open = false; }
    void AddVertex(float x, float y, float z)
    {
        m_Current.vertex = Vector3f(x, y, z);
        m_Vertices.push_back(m_Current);
    }
    Vertex& GetCurrent() { return m_Current; }
    const std::vector<Vertex>& GetVertices() const { return m_Vertices; }
    GfxPrimitiveType GetType() const { return m_Type; }
    bool IsOpen() const { return m_Open; }

private:
    Vertex m_Current;
    std::vector<Vertex> m_Vertices;
    GfxPrimitiveType m_Type = kPrimitiveTriangles;
    bool m_Open = false;
};
