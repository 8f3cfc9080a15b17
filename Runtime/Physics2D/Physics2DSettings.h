#pragma once
// Physics2DSettings (class 19, context slot 16): the project's 2D physics settings. It holds
// the world gravity, the iteration counts, the solver tolerances it pushes into the solver's
// process-wide tunables, the query and callback flags and the 32 x 32 layer collision matrix.
// Its class initialisation creates the 2D world (Physics2DWorldState) and its clean-up
// destroys it.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>

class PhysicsMaterial2D;
typedef PPtr<PhysicsMaterial2D> PhysicsMaterial2DRef;

class Physics2DSettings : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(Physics2DSettings, "Physics2DSettings", GlobalGameManager, 19, false, false)
public:
    enum
    {
        kSerializedVersion = 2,
        kLayerCount = 32
    };

    Physics2DSettings(MemLabelId label, ObjectCreationMode mode);
    ~Physics2DSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity);
    const PhysicsMaterial2DRef& GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(const PhysicsMaterial2DRef& material) { m_DefaultMaterial = material; }
    int GetVelocityIterations() const { return m_VelocityIterations; }
    void SetVelocityIterations(int value);
    int GetPositionIterations() const { return m_PositionIterations; }
    void SetPositionIterations(int value);

    // The eleven tolerances: each setter clamps to the field's range, stores and rewrites
    // every tunable.
    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    void SetVelocityThreshold(float value);
    float GetMaxLinearCorrection() const { return m_MaxLinearCorrection; }
    void SetMaxLinearCorrection(float value);
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }
    void SetMaxAngularCorrection(float value);
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    void SetMaxTranslationSpeed(float value);
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    void SetMaxRotationSpeed(float value);
    float GetMinPenetrationForPenalty() const { return m_MinPenetrationForPenalty; }
    void SetMinPenetrationForPenalty(float value);
    float GetBaumgarteScale() const { return m_BaumgarteScale; }
    void SetBaumgarteScale(float value);
    float GetBaumgarteTimeOfImpactScale() const { return m_BaumgarteTimeOfImpactScale; }
    void SetBaumgarteTimeOfImpactScale(float value);
    float GetTimeToSleep() const { return m_TimeToSleep; }
    void SetTimeToSleep(float value);
    float GetLinearSleepTolerance() const { return m_LinearSleepTolerance; }
    void SetLinearSleepTolerance(float value);
    float GetAngularSleepTolerance() const { return m_AngularSleepTolerance; }
    void SetAngularSleepTolerance(float value);

    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool value) { m_QueriesStartInColliders = value; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool value) { m_ChangeStopsCallbacks = value; }

    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // The world takes the gravity; a non-zero gravity wakes the sleeping dynamic bodies
    // that gravity moves.
    void ApplyGravity();
    // Writes all thirteen solver tunables from the current fields.
    void PushTunables() const;

private:
    void SetDefaultValues();
    void SetClampedTolerance(float& field, float value, float upper);

    Vector2f m_Gravity;
    PhysicsMaterial2DRef m_DefaultMaterial;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_MinPenetrationForPenalty;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

// The single-precision degrees-to-radians factor (pi / 180) applied in double precision.
float DegreesToRadians2D(float degrees);
// The single-precision radians-to-degrees factor (180 / pi) of the read-outs.
constexpr float kRadiansToDegrees2D = 57.29578f;
