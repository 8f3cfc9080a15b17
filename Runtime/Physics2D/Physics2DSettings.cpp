#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cstdio>

namespace
{
const float kMinTolerance = 0.0001f;
const float kMaxTolerance = 1000000.0f;
const float kMaxPenetration = 1.0f;

bool LayerInRange(int layer)
{
    return layer >= 0 && layer < Physics2DSettings::kLayerCount;
}

void LogLayerRange(const char* operation)
{
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), "Failed %s : layer numbers must be between 0 and %d", operation,
                  Physics2DSettings::kLayerCount - 1);
    ErrorString(buffer);
}

float ClampTolerance(float value, float upper)
{
    // NaN fails both tests and ends at the lower bound.
    if (!(value >= kMinTolerance))
        return kMinTolerance;
    return value > upper ? upper : value;
}

// Exactly 32 rows: missing rows let every layer collide, extra rows are dropped.
void NormaliseMatrix(dynamic_array<uint32_t>& matrix)
{
    matrix.resize_initialized(Physics2DSettings::kLayerCount, 0xFFFFFFFFu);
}

void ResetWorldIfEmptyCallback()
{
    Physics2DWorldState::ResetWorldIfEmpty();
}
} // namespace

float DegreesToRadians2D(float degrees)
{
    return static_cast<float>(static_cast<double>(degrees) * static_cast<double>(0.017453292f));
}

Physics2DSettings::Physics2DSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(label)
{
    SetDefaultValues();
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
}

void Physics2DSettings::SetDefaultValues()
{
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_DefaultMaterial = PhysicsMaterial2DRef();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
}

Physics2DSettings::~Physics2DSettings() = default;

void Physics2DSettings::InitializeClass()
{
    RegisterAllowNameConversion("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    GlobalCallbacks::Get().didUnloadScene.Register(&ResetWorldIfEmptyCallback);
    Physics2DWorldState::Create();
}

void Physics2DSettings::CleanupClass()
{
    GlobalCallbacks::Get().didUnloadScene.Unregister(&ResetWorldIfEmptyCallback);
    Physics2DWorldState::Destroy();
}

template <class TransferFunction> void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_RaycastsStartInColliders");
    }
    else
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    }
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    if (transfer.IsReading())
        NormaliseMatrix(m_LayerCollisionMatrix);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

void Physics2DSettings::Reset()
{
    Super::Reset();
    SetDefaultValues();
    PushTunables();
    m_LayerCollisionMatrix.reserve(kLayerCount);
    NormaliseMatrix(m_LayerCollisionMatrix);
    for (uint32_t& row : m_LayerCollisionMatrix)
        row = 0xFFFFFFFFu;
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_VelocityIterations = std::max(m_VelocityIterations, 1);
    m_PositionIterations = std::max(m_PositionIterations, 1);
    for (float* field :
         {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed,
          &m_MaxRotationSpeed, &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep,
          &m_LinearSleepTolerance, &m_AngularSleepTolerance})
        *field = ClampTolerance(*field, kMaxTolerance);
    m_MinPenetrationForPenalty = ClampTolerance(m_MinPenetrationForPenalty, kMaxPenetration);
    NormaliseMatrix(m_LayerCollisionMatrix);
}

void Physics2DSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ApplyGravity();
    PushTunables();
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = gravity;
    ApplyGravity();
}

void Physics2DSettings::ApplyGravity()
{
    SolverWorld2D* world = Physics2DWorldState::GetWorld();
    if (world == nullptr)
        return;
    world->m_Gravity = m_Gravity;
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    for (SolverBody2D* body = world->m_BodyList; body != nullptr; body = body->m_Next)
        if (body->m_Type == kSolverDynamicBody && body->m_GravityScale != 0.0f && !body->IsAwake())
            body->Wake();
}

void Physics2DSettings::PushTunables() const
{
    SolverTunables2D values;
    values.minPenetrationForPenalty = m_MinPenetrationForPenalty;
    values.velocityThreshold = m_VelocityThreshold;
    values.maxLinearCorrection = m_MaxLinearCorrection;
    values.maxAngularCorrection = DegreesToRadians2D(m_MaxAngularCorrection);
    values.maxTranslationSpeed = m_MaxTranslationSpeed;
    values.maxRotationSpeed = DegreesToRadians2D(m_MaxRotationSpeed);
    values.baumgarteScale = m_BaumgarteScale;
    values.baumgarteTimeOfImpactScale = m_BaumgarteTimeOfImpactScale;
    values.timeToSleep = m_TimeToSleep;
    values.linearSleepTolerance = m_LinearSleepTolerance;
    values.angularSleepTolerance = DegreesToRadians2D(m_AngularSleepTolerance);
    // The solver derives both squares (in double precision from the float values).
    SetSolverTunables2D(values);
}

void Physics2DSettings::SetVelocityIterations(int value)
{
    m_VelocityIterations = std::max(value, 1);
}

void Physics2DSettings::SetPositionIterations(int value)
{
    m_PositionIterations = std::max(value, 1);
}

void Physics2DSettings::SetClampedTolerance(float& field, float value, float upper)
{
    field = ClampTolerance(value, upper);
    PushTunables();
}

void Physics2DSettings::SetVelocityThreshold(float value)
{
    SetClampedTolerance(m_VelocityThreshold, value, kMaxTolerance);
}
void Physics2DSettings::SetMaxLinearCorrection(float value)
{
    SetClampedTolerance(m_MaxLinearCorrection, value, kMaxTolerance);
}
void Physics2DSettings::SetMaxAngularCorrection(float value)
{
    SetClampedTolerance(m_MaxAngularCorrection, value, kMaxTolerance);
}
void Physics2DSettings::SetMaxTranslationSpeed(float value)
{
    SetClampedTolerance(m_MaxTranslationSpeed, value, kMaxTolerance);
}
void Physics2DSettings::SetMaxRotationSpeed(float value)
{
    SetClampedTolerance(m_MaxRotationSpeed, value, kMaxTolerance);
}
void Physics2DSettings::SetMinPenetrationForPenalty(float value)
{
    SetClampedTolerance(m_MinPenetrationForPenalty, value, kMaxPenetration);
}
void Physics2DSettings::SetBaumgarteScale(float value)
{
    SetClampedTolerance(m_BaumgarteScale, value, kMaxTolerance);
}
void Physics2DSettings::SetBaumgarteTimeOfImpactScale(float value)
{
    SetClampedTolerance(m_BaumgarteTimeOfImpactScale, value, kMaxTolerance);
}
void Physics2DSettings::SetTimeToSleep(float value)
{
    SetClampedTolerance(m_TimeToSleep, value, kMaxTolerance);
}
void Physics2DSettings::SetLinearSleepTolerance(float value)
{
    SetClampedTolerance(m_LinearSleepTolerance, value, kMaxTolerance);
}
void Physics2DSettings::SetAngularSleepTolerance(float value)
{
    SetClampedTolerance(m_AngularSleepTolerance, value, kMaxTolerance);
}

void Physics2DSettings::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (!LayerInRange(layer1) || !LayerInRange(layer2))
    {
        LogLayerRange("IgnoreLayerCollision");
        return;
    }
    if (ignore)
    {
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (!LayerInRange(layer1) || !LayerInRange(layer2))
    {
        LogLayerRange("GetIgnoreLayerCollision");
        return false;
    }
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}
