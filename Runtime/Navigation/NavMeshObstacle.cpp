/*
 * Turns transform messages and setter calls into change flags, which UpdateState weighs once per
 * frame against the transform saved by TakeShape. A change that counts raises the version and
 * saves a new reference; a smaller one leaves its flag and the old reference in place, so slow
 * drift adds up. The world shape is computed from the live transform on request, not from the
 * saved values.
 */
#include "Runtime/Navigation/NavMeshObstacle.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/ObstacleShapes.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <cmath>

namespace
{
// Smallest extent the clamping setters work with, and also the floor for the movement thresholds
// in UpdateState.
const float kMinExtent = 1e-5f;

// The receiver arrives untyped; the cast holds because the handler is registered for this class ID
// only.
void ObstacleTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(data.GetInt());
}

void ObstacleVelocityChanged(void* receiver, int, MessageData& data)
{
    if (const Vector3f* velocity = data.GetDataPtr<Vector3f>())
        static_cast<NavMeshObstacle*>(receiver)->OnDidVelocityChange(*velocity);
}

void RegisterNavMeshObstacleClass()
{
    NavMeshObstacle::RegisterClass();
}

void InitializeNavMeshObstacleClass()
{
    Zelva::GameObject::RegisterMessageHandler(NavMeshObstacle::GetClassIDStatic(), kTransformChanged,
                                              &ObstacleTransformChanged, kMessageParamInt);
    Zelva::GameObject::RegisterMessageHandler(NavMeshObstacle::GetClassIDStatic(), kDidVelocityChange,
                                              &ObstacleVelocityChanged, kMessageParamVelocity);
}

// The comparison is false for NaN, so NaN also becomes the minimum.
float AtLeastMinExtent(float v)
{
    return v > kMinExtent ? v : kMinExtent;
}

// Nearest multiple of 0.001.
float RoundToThousandth(float v)
{
    // 0.12345 becomes 123.45, then 123.95 after adding a half, is floored to 123 and gives 0.123.
    return std::floor(v / 0.001f + 0.5f) * 0.001f;
}

Vector3f RoundToThousandth(const Vector3f& v)
{
    return Vector3f(RoundToThousandth(v.x), RoundToThousandth(v.y), RoundToThousandth(v.z));
}
} // namespace

void RegisterNavMeshObstacleClassCallback()
{
    RegisterInitializeClassCallback(NavMeshObstacle::GetClassIDStatic(), &RegisterNavMeshObstacleClass,
                                    &InitializeNavMeshObstacleClass, nullptr, nullptr);
}

// Starting with kShapeChanged makes the first UpdateState take a shape and raise the version from
// 0. A manager index of -1 means not registered.
NavMeshObstacle::NavMeshObstacle(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ManagerIndex(-1), m_Shape(kBox), m_Center(0.0f, 0.0f, 0.0f),
      m_Extents(0.5f, 1.0f, 0.5f), m_Carve(false), m_CarveOnlyStationary(true), m_MoveThreshold(0.1f),
      m_TimeToStationary(0.5f), m_Velocity(0.0f, 0.0f, 0.0f), m_LastPosition(0.0f, 0.0f, 0.0f),
      m_LastRotation(Quaternionf::identity()), m_LastScale(1.0f, 1.0f, 1.0f), m_LastExtentSize(0.0f),
      m_ChangeFlags(kShapeChanged), m_Moving(0), m_StationaryTime(0.0f), m_Version(0)
{
}

NavMeshObstacle::~NavMeshObstacle() = default;

// Restores the settings only; registration, version and movement tracking keep their values.
void NavMeshObstacle::Reset()
{
    Behaviour::Reset();
    m_Shape = kBox;
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_MoveThreshold = 0.1f;
    m_TimeToStationary = 0.5f;
    m_Carve = false;
    m_CarveOnlyStationary = true;
}

void NavMeshObstacle::SmartReset()
{
    Behaviour::SmartReset();
    FitExtents();
}

template <class TransferFunction> void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Shape, "m_Shape");
    transfer.Transfer(m_Extents, "m_Extents");
    transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
    transfer.Transfer(m_Carve, "m_Carve");
    transfer.Transfer(m_CarveOnlyStationary, "m_CarveOnlyStationary");
    // Pads after the two bools so that m_Center starts aligned. The order of these calls is the
    // stored layout, so it cannot be rearranged freely.
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_TimeToStationary, "m_TimeToStationary");

    // Data written before the shape and the box existed: a capsule of radius and height, then a
    // size (both bottom-anchored at the pivot).
    if (transfer.IsOldVersion(1))
    {
        // These defaults stand when the old fields are absent. Radius 0.5 and height 2 give
        // extents (0.5, 1, 0.5) and a centre 1 above the pivot, which keeps the bottom at the
        // pivot.
        float radius = 0.5f, height = 2.0f;
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        m_Shape = kCapsule;
        m_Extents = Vector3f(radius, height * 0.5f, radius);
        m_Center.y = height * 0.5f;
        m_CarveOnlyStationary = false;
    }
    else if (transfer.IsOldVersion(2))
    {
        Vector3f size(1.0f, 2.0f, 1.0f);
        transfer.Transfer(size, "m_Size");
        if (m_Shape == kCapsule)
        {
            // Here x and z already are radii, so only the height is halved.
            m_Extents = Vector3f(size.x, size.y * 0.5f, size.z);
            m_Center.y = size.y * 0.5f;
        }
        else
            m_Extents = size * 0.5f;
        m_CarveOnlyStationary = false;
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(NavMeshObstacle)

void NavMeshObstacle::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Shape != kBox)
        m_Shape = kCapsule;
    m_Extents =
        Vector3f(AtLeastMinExtent(m_Extents.x), AtLeastMinExtent(m_Extents.y), AtLeastMinExtent(m_Extents.z));
    // Written as a negated test so that NaN becomes zero along with negative values.
    if (!(m_MoveThreshold > 0.0f))
        m_MoveThreshold = 0.0f;
    if (!(m_TimeToStationary > 0.0f))
        m_TimeToStationary = 0.0f;
}

void NavMeshObstacle::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // Makes the next UpdateState pick up the loaded values, which went past the setters.
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(*this, m_ManagerIndex);
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::RemoveFromManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterObstacle(m_ManagerIndex);
}

// The bits are translated, not copied: scale arrives as 8, which among the change flags means
// kShapeChanged. A mask of 9 sets position and scale, 1 | 4. Flags gather here until TakeShape
// clears them.
void NavMeshObstacle::OnTransformChanged(int mask)
{
    if (mask & 1)
        m_ChangeFlags |= kPositionChanged;
    if (mask & 2)
        m_ChangeFlags |= kRotationChanged;
    if (mask & 8)
        m_ChangeFlags |= kScaleChanged;
}

// Position, rotation and scale are each tested alone against the threshold, and only if flagged;
// small changes in two of them are not summed. Distances are compared squared. A shape change
// counts as movement at any threshold.
bool NavMeshObstacle::HasMoved(float threshold) const
{
    if (m_ChangeFlags == 0)
        return false;
    if (m_ChangeFlags & kShapeChanged)
        return true;
    const Transform* t = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (t == nullptr)
        return false;
    const float threshold2 = threshold * threshold;
    if ((m_ChangeFlags & kPositionChanged) && SqrMagnitude(m_LastPosition - t->GetPosition()) > threshold2)
        return true;
    if (m_ChangeFlags & kRotationChanged)
    {
        // A quaternion and its negative are the same rotation, hence the absolute value. The clamp
        // keeps rounding from passing acos a value above 1, which would give NaN.
        const float dot = std::min(std::fabs(Dot(m_LastRotation, t->GetRotation())), 1.0f);
        const float angle = 2.0f * std::acos(dot);
        // Estimates how far the turn moves the surface. With unit scale and extents (0.5, 1, 0.5)
        // the factors are 3 and 1.5, so a threshold of 0.1 is passed above about 0.047 radians, or
        // 2.7 degrees.
        if (SqrMagnitude(m_LastScale) * m_LastExtentSize * angle * angle > threshold2)
            return true;
    }
    if ((m_ChangeFlags & kScaleChanged) &&
        SqrMagnitude(m_LastScale - t->GetWorldScaleLossy()) * m_LastExtentSize > threshold2)
        return true;
    return false;
}

// Makes the current transform the reference for HasMoved. Clearing the flags belongs with saving
// the values: clearing them alone would lose movement still below the threshold.
void NavMeshObstacle::TakeShape()
{
    if (const Transform* t =
            GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr)
    {
        m_LastPosition = t->GetPosition();
        m_LastRotation = t->GetRotation();
        m_LastScale = t->GetWorldScaleLossy();
    }
    m_LastExtentSize = SqrMagnitude(GetScaledExtents());
    m_ChangeFlags = 0;
}

void NavMeshObstacle::UpdateState(float dt)
{
    // Runs first, so that TakeShape clears the flags and the HasMoved tests below do not take a
    // settings change for movement.
    if (m_ChangeFlags & kShapeChanged)
    {
        ++m_Version;
        TakeShape();
    }
    // The floor keeps a zero threshold from reacting to float noise.
    const float threshold = m_MoveThreshold > kMinExtent ? m_MoveThreshold : kMinExtent;
    // A moving obstacle has to stay within a tenth of the threshold to count as resting, 0.01 for
    // 0.1, so a slow creep does not pass for standing still.
    const float small = m_MoveThreshold * 0.1f > kMinExtent ? m_MoveThreshold * 0.1f : kMinExtent;
    if (!m_CarveOnlyStationary)
    {
        // Without the stationary rule there is no moving state: each crossing of the threshold
        // gives a new version at once.
        if (HasMoved(threshold))
        {
            ++m_Version;
            TakeShape();
        }
        m_StationaryTime = 0.0f;
        m_Moving = 0;
    }
    else if (m_Moving == 0)
    {
        if (HasMoved(threshold))
        {
            // Leaving rest raises the version once; further movement does not, until the obstacle
            // settles.
            ++m_Version;
            m_Moving = 1;
            m_StationaryTime = 0.0f;
            TakeShape();
        }
    }
    else if (HasMoved(small))
    {
        m_StationaryTime = 0.0f;
        TakeShape();
    }
    else
    {
        m_StationaryTime += dt;
        // The comparison is strict: with 0.5 seconds and steps of 0.25, the third quiet frame ends
        // the movement.
        if (m_StationaryTime > m_TimeToStationary)
        {
            // Coming to rest is a change of its own, so the version rises although the shape may
            // be the same.
            ++m_Version;
            m_Moving = 0;
        }
    }
}

// Absolute scale keeps extents positive under mirroring. A capsule takes its radius from
// m_Extents.x and the larger of the x and z scales: scale (2, 1, -3) on (0.5, 1, 0.5) gives (1.5,
// 1, 1.5), while a box gives (1, 1, 1.5).
Vector3f NavMeshObstacle::GetScaledExtents() const
{
    Vector3f s(1.0f, 1.0f, 1.0f);
    if (const Transform* t =
            GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr)
        s = Abs(t->GetWorldScaleLossy());
    if (GetEffectiveShape() == kBox)
        return Vector3f(s.x * m_Extents.x, s.y * m_Extents.y, s.z * m_Extents.z);
    const float r = (s.z > s.x ? s.z : s.x) * m_Extents.x;
    return Vector3f(r, s.y * m_Extents.y, r);
}

void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const
{
    const Transform* t = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    // Without a transform, local space stands in for world space.
    if (t == nullptr)
    {
        center = m_Center;
        axes[0] = Vector3f::xAxis;
        axes[1] = Vector3f::yAxis;
        axes[2] = Vector3f::zAxis;
        return;
    }
    center = t->TransformPoint(m_Center);
    Matrix3x3f m;
    // The axes come from rotation alone and stay unit length; scale reaches the shape through
    // GetScaledExtents, so it must not be applied here too.
    QuaternionToMatrix(t->GetRotation(), m);
    for (int k = 0; k < 3; ++k)
        axes[k] = m.GetColumn(k);
}

void NavMeshObstacle::FillCarveShape(NavMeshCarveShape& shape) const
{
    Vector3f axes[3];
    shape.shape = GetEffectiveShape();
    GetWorldCenterAndAxes(shape.center, axes);
    shape.extents = GetScaledExtents();
    shape.xAxis = axes[0];
    shape.yAxis = axes[1];
    shape.zAxis = axes[2];
    // Half size of the world-aligned bounds around the rotated shape, which depends on whether it
    // is a capsule or a box.
    Vector3f half;
    if (shape.shape == kCapsule)
        CalcCapsuleWorldExtents(half, shape.extents, axes[0], axes[1], axes[2]);
    else
        CalcBoxWorldExtents(half, shape.extents, axes[0], axes[1], axes[2]);
    shape.bounds = MinMaxAABB(shape.center - half, shape.center + half);
}

void NavMeshObstacle::FitExtents()
{
    if (m_Shape != kCapsule && m_Shape != kBox)
    {
        ErrorStringObject("Unknown NavMeshObstacle shape", GetInstanceID());
        return;
    }
    AABB bounds;
    const bool hasBounds = GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds);
    if (hasBounds)
    {
        const Vector3f e = RoundToThousandth(bounds.GetExtent());
        m_Center = RoundToThousandth(bounds.GetCenter());
        if (m_Shape == kCapsule)
        {
            // The wider horizontal side sets the radius: extents (0.3, 1, 0.5) give a radius of
            // 0.5.
            const float r = RoundToThousandth(std::max(e.x, e.z));
            m_Extents = Vector3f(r, e.y, r);
        }
        else
            m_Extents = e;
    }
    else
    {
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
        // Without bounds, a box becomes a unit cube and a capsule gets radius 0.5 and height 2.
        m_Extents = m_Shape == kCapsule ? Vector3f(0.5f, 1.0f, 0.5f) : Vector3f(0.5f, 0.5f, 0.5f);
    }
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::SetRadius(float radius)
{
    const float r = AtLeastMinExtent(radius);
    m_Extents.x = r;
    m_Extents.z = r;
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::SetHeight(float height)
{
    // The minimum applies to the full height, before halving.
    m_Extents.y = AtLeastMinExtent(height) * 0.5f;
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::SetSize(const Vector3f& size)
{
    m_Extents = size * 0.5f;
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    m_Center = center;
    m_ChangeFlags |= kShapeChanged;
}

// A new shape is refitted, which replaces centre and extents, so set those after the shape.
void NavMeshObstacle::SetShape(int shape)
{
    if (shape == m_Shape)
        return;
    m_Shape = shape;
    FitExtents();
    // FitExtents returns before raising the flag for an unknown shape, so it is raised here as
    // well.
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::SetCarving(bool carve)
{
    // Setting the same value again must not raise the flag, as that would cost a new version.
    if (carve == m_Carve)
        return;
    m_Carve = carve;
    m_ChangeFlags |= kShapeChanged;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool onlyStationary)
{
    if (onlyStationary == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = onlyStationary;
    m_ChangeFlags |= kShapeChanged;
}

// Raises no flag: the shape is unaffected, and UpdateState reads the threshold afresh on each
// call.
void NavMeshObstacle::SetMoveThreshold(float threshold)
{
    if (threshold != m_MoveThreshold)
        m_MoveThreshold = threshold;
}

void NavMeshObstacle::SetTimeToStationary(float seconds)
{
    if (seconds != m_TimeToStationary)
        m_TimeToStationary = seconds;
}
