#pragma once
// The trail renderer (class 96): a fading ribbon behind a moving game object. Each update
// drops a point when the object has moved far enough and ages out old points; every camera
// draws the points, newest first, with a five-colour gradient. It can destroy its game object
// once its trail has run out.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Meshes/LineStrip.h"
#include "Runtime/Meshes/Renderer.h"

#include <deque>

struct TrailColorGradient
{
    ColorRGBA32 colors[5];
    static const char* GetTypeString() { return "Gradient"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class TrailRenderer : public Renderer
{
    ZELVA_DECLARE_OBJECT_CLASS(TrailRenderer, "TrailRenderer", Renderer, 96, false, false)
public:
    TrailRenderer(MemLabelId label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // One update at game time `now` (UpdateRenderer passes the time manager's time).
    void UpdateTrail(float now);
    void OnTransformChanged(int changeMask);

    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    void SetWidths(float start, float end)
    {
        m_StartWidth = start;
        m_EndWidth = end;
    }
    float GetStartWidth() const { return m_StartWidth; }
    float GetEndWidth() const { return m_EndWidth; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool destroy) { m_Autodestruct = destroy; }
    const TrailColorGradient& GetColors() const { return m_Colors; }
    size_t GetPointCount() const { return m_Points.size(); }
    const std::deque<Vector3f>& GetPoints() const { return m_Points; }

    // How the trail destroys its game object (the delayed destruction by default).
    typedef void (*DestroyFunction)(Object* object, float delay);
    static void SetDestroyFunction(DestroyFunction function);

private:
    bool m_Moved = false;
    bool m_HadTrail = false;
    std::deque<Vector3f> m_Points; // newest first
    std::deque<float> m_Times;
    MinMaxAABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    TrailColorGradient m_Colors;
    LineParameters m_Parameters;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
};

void RegisterTrailRendererClass();
