#pragma once
// NavMeshObstacle (class 208): a capsule or box that navigation avoids. While it does not carve,
// or carves only at rest and is moving, the crowd steers around it; while it carves and rests,
// the carving scheduler cuts its shape out of the mesh. The component keeps the settings,
// follows how far its transform moved since the shape was last taken, decides between moving
// and stationary, counts shape changes (the version) and describes its world shape for both
// users. Main thread only; carve jobs read copies of the shape, never the component.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"

#include <cstdint>

struct NavMeshCarveShape;

class NavMeshObstacle : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(NavMeshObstacle, "NavMeshObstacle", Behaviour, 208, false, false)
public:
    enum Shape
    {
        kCapsule = 0,
        kBox = 1
    };
    // Bits of the change flags.
    enum
    {
        kPositionChanged = 1,
        kRotationChanged = 2,
        kScaleChanged = 4,
        kShapeChanged = 8
    };

    NavMeshObstacle(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshObstacle() override;

    void Reset() override;
    // Fits the shape to the object's bounds (FitExtents).
    void SmartReset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    uint32_t CalculateSupportedMessages() override { return kWantsVelocityChanged; }
    void AddToManager() override;
    void RemoveFromManager() override;
    int& ManagerIndex() { return m_ManagerIndex; }
    bool IsRegistered() const { return m_ManagerIndex != -1; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void OnTransformChanged(int mask);
    void OnDidVelocityChange(const Vector3f& velocity) { m_Velocity = velocity; }

    // Once per frame (the manager's after-Update pass): moving or stationary, and the version.
    void UpdateState(float dt);
    bool HasMoved(float threshold) const;
    Vector3f GetScaledExtents() const;
    void GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const;
    void FillCarveShape(NavMeshCarveShape& shape) const;
    // Fits centre and extents to the object's local bounds, rounded to thousandths; logs an
    // error and changes nothing for an unknown shape value.
    void FitExtents();

    // Script-facing accessors.
    float GetRadius() const { return m_Extents.x; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Extents.y; }
    // Stores half of the value (the getter reads it back as half).
    void SetHeight(float height);
    Vector3f GetSize() const { return m_Extents * 2.0f; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetExtents() const { return m_Extents; }
    int GetShape() const { return m_Shape; }
    // Stores any value (an unknown one is refused by FitExtents and read as a capsule by carving).
    void SetShape(int shape);
    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool carve);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool onlyStationary);
    float GetMoveThreshold() const { return m_MoveThreshold; }
    void SetMoveThreshold(float threshold);
    float GetTimeToStationary() const { return m_TimeToStationary; }
    void SetTimeToStationary(float seconds);
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }

    bool IsMoving() const { return m_Moving != 0; }
    int GetVersion() const { return m_Version; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    // The shape value carving and the crowd use: anything but a box is a capsule.
    int GetEffectiveShape() const { return m_Shape == kBox ? kBox : kCapsule; }

private:
    void TakeShape();

    int m_ManagerIndex;
    int m_Shape;
    Vector3f m_Center;
    Vector3f m_Extents;
    bool m_Carve;
    bool m_CarveOnlyStationary;
    float m_MoveThreshold;
    float m_TimeToStationary;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    Quaternionf m_LastRotation;
    Vector3f m_LastScale;
    float m_LastExtentSize;
    uint32_t m_ChangeFlags;
    int m_Moving;
    float m_StationaryTime;
    int m_Version;
};

void RegisterNavMeshObstacleClassCallback();
