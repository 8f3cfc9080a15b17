#pragma once
// The line renderer (class 120): a polyline of points drawn as a camera-facing ribbon whose
// width and colour change linearly from the first point to the last, rebuilt for every
// camera that draws it.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Meshes/LineStrip.h"
#include "Runtime/Meshes/Renderer.h"

#include <vector>

class LineRenderer : public Renderer
{
    ZELVA_DECLARE_OBJECT_CLASS(LineRenderer, "LineRenderer", Renderer, 120, false, false)
public:
    LineRenderer(MemLabelId label, ObjectCreationMode mode);
    ~LineRenderer() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Older data names the space flag "m_WorldSpace".
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    void SetVertexCount(int count);
    void SetPosition(int index, const Vector3f& position);
    void SetUseWorldSpace(bool worldSpace);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetWidth(float start, float end);
    void SetColors(const ColorRGBA32& start, const ColorRGBA32& end);
    const std::vector<Vector3f>& GetPositions() const { return m_Positions; }
    const LineParameters& GetParameters() const { return m_Parameters; }

private:
    bool m_UseWorldSpace = true;
    LineParameters m_Parameters;
    std::vector<Vector3f> m_Positions;
};

// Draws a ribbon over world-space points for the current camera (lines and trails): reserves
// the chunk, builds the strip, draws it with the camera-to-world matrix. False when nothing
// was drawn. `bounds`, when given, is grown with the points.
bool DrawLineStrip(LineParameters& parameters, const Vector3f* points, int count,
                   const BaseRenderer& renderer, const ChannelAssigns& channels,
                   MinMaxAABB* bounds = nullptr);

void RegisterLineRendererClass();
