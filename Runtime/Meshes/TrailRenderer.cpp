/*
 * Keeps a time-stamped history of an object's positions and draws it as a line strip that fades
 * and tapers by age. A transform message only marks the trail as moved; the next UpdateRenderer
 * drops expired points, may record a new one and grows the bounds. Render then draws the stored
 * points and replaces those grown bounds with the box of what was drawn. Points and times are
 * parallel queues, newest at the front, so they must be pushed, popped and cleared together.
 */
#include "Runtime/Meshes/TrailRenderer.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <vector>

namespace
{
// Shared by all trails; SetDestroyFunction swaps it.
TrailRenderer::DestroyFunction g_TrailDestroy = &DestroyObjectDelayed;

void RegisterTrailRendererClassOnly()
{
    TrailRenderer::RegisterClass();
}

// The cast relies on InitializeClass registering this handler under the trail's own class ID, and
// GetInt on the kMessageParamInt given there.
void TrailTransformChangedHandler(void* receiver, int, MessageData& data)
{
    static_cast<TrailRenderer*>(receiver)->OnTransformChanged(data.GetInt());
}

MinMaxAABB Widened(const MinMaxAABB& box, float amount)
{
    const Vector3f grow(amount, amount, amount);
    return MinMaxAABB(box.GetMin() - grow, box.GetMax() + grow);
}
} // namespace

void RegisterTrailRendererClass()
{
    // Repeated calls register the class callbacks once.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(TrailRenderer::GetClassIDStatic(), &RegisterTrailRendererClassOnly,
                                    &TrailRenderer::InitializeClass, nullptr, nullptr);
}

void TrailRenderer::SetDestroyFunction(DestroyFunction function)
{
    // Null restores the delayed destroy, so the pointer can be called without a check.
    g_TrailDestroy = function != nullptr ? function : &DestroyObjectDelayed;
}

template <class TransferFunction> void TrailColorGradient::Transfer(TransferFunction& transfer)
{
    // The brackets are part of each literal name: the colours transfer as five separate fields,
    // not as an array.
    static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]",
                                          "m_Color[4]"};
    for (int i = 0; i < 5; ++i)
        LineStoredColor::TransferColor(transfer, colors[i], kNames[i]);
}

TrailRenderer::TrailRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererTrail, label, mode)
{
}

TrailRenderer::~TrailRenderer() = default;

void TrailRenderer::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(TrailRenderer::GetClassIDStatic(), kTransformChanged,
                                              &TrailTransformChangedHandler, kMessageParamInt);
}

template <class TransferFunction> void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time");
    transfer.Transfer(m_StartWidth, "m_StartWidth");
    transfer.Transfer(m_EndWidth, "m_EndWidth");
    transfer.Transfer(m_Colors, "m_Colors");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    // Loading with autodestruct off forgets the past trail, so switching it on later needs two
    // live points again before the object can be destroyed.
    if (transfer.IsReading() && !m_Autodestruct)
        m_HadTrail = false;
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

void TrailRenderer::Reset()
{
    Renderer::Reset();
    for (int i = 0; i < 4; ++i)
        m_Colors.colors[i] = ColorRGBA32(255, 255, 255, 255);
    m_Colors.colors[4] = ColorRGBA32(255, 255, 255, 0);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    m_Points.clear();
    m_Times.clear();
    // Lets the next update record a starting point without waiting for a transform message.
    m_Moved = true;
}

void TrailRenderer::OnTransformChanged(int changeMask)
{
    TransformChanged(changeMask);
    m_Moved = true;
}

void TrailRenderer::UpdateRenderer()
{
    Renderer::UpdateRenderer();
    const TimeManager* time = GetTimeManager();
    UpdateTrail(time != nullptr ? float(time->GetCurTime()) : 0.0f);
}

void TrailRenderer::UpdateTrail(float now)
{
    // Testing the back is enough while time doesn't run backwards, since the oldest stamp sits
    // there. With m_Time 5, a point stamped 2 survives at 7 and goes just after.
    while (!m_Times.empty() && now > m_Times.back() + m_Time)
    {
        m_Times.pop_back();
        m_Points.pop_back();
    }
    if (m_Moved)
    {
        const Transform* transform = GetTransformPtr();
        const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        // Squared lengths avoid a root: at a minimum distance of 0.1, a step must exceed 0.01
        // squared. An empty queue takes the point regardless, which keeps front() valid below.
        if (m_Points.empty() ||
            SqrMagnitude(m_Points.front() - p) > m_MinVertexDistance * m_MinVertexDistance)
        {
            m_Points.push_front(p);
            m_Times.push_front(now);
        }
        const float half = std::max(m_StartWidth, m_EndWidth) * 0.5f;
        const Vector3f extent(half, half, half);
        // Bounds only grow here; Render shrinks them once old points are gone.
        m_Bounds.Encapsulate(AABB(m_Points.front(), extent));
        BoundsChanged();
    }
    // m_HadTrail keeps a new object with a single point from being destroyed before it has ever
    // moved.
    if (m_Points.size() >= 2)
        m_HadTrail = true;
    else if (m_Autodestruct && m_HadTrail && IsWorldPlaying() && GetGameObjectPtr() != nullptr)
        g_TrailDestroy(GetGameObjectPtr(), -100.0f);
    UpdateManagerState(true);
    m_Moved = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    const Transform* transform = GetTransformPtr();
    if (transform != nullptr)
        m_TransformInfo.transformType =
            uint32_t(transform->CalculateTransformMatrix(m_TransformInfo.worldMatrix));
    else
        m_TransformInfo.worldMatrix.SetIdentity();
    // m_Bounds is already in world space, so the local box is derived from it by undoing position
    // and rotation.
    m_TransformInfo.worldAABB = AABB(m_Bounds.GetCenter(), m_Bounds.GetExtent());
    if (transform != nullptr)
        InverseTransformAABB(m_TransformInfo.worldAABB, transform->GetPosition(), transform->GetRotation(),
                             m_TransformInfo.localAABB);
    else
        m_TransformInfo.localAABB = m_TransformInfo.worldAABB;
}

void TrailRenderer::Render(int, const ChannelAssigns& channels)
{
    const size_t count = m_Points.size();
    if (count < 2)
        return;
    std::vector<Vector3f> points(m_Points.begin(), m_Points.end());
    // The head follows the object even when it has moved less than the minimum distance; only the
    // copy changes, not the recorded point.
    if (const Transform* transform = GetTransformPtr())
        points[0] = transform->GetPosition();
    MinMaxAABB box;
    m_Parameters.colorGradient = m_Colors.colors;
    m_Parameters.startWidth = m_StartWidth;
    m_Parameters.endWidth = m_EndWidth;
    if (!DrawLineStrip(m_Parameters, points.data(), int(count), *this, channels, &box))
        return;
    // The box is padded by half the larger width: widths 1 and 0.5 add 0.5 on every side.
    const MinMaxAABB widened = Widened(box, std::max(m_StartWidth, m_EndWidth) * 0.5f);
    if (!(widened.GetMin() == m_Bounds.GetMin()) || !(widened.GetMax() == m_Bounds.GetMax()))
    {
        m_Bounds = widened;
        BoundsChanged();
    }
}
