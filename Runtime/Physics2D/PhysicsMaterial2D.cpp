/*
 * Keeps a material's two values between 0 and 100000: the setters clamp on entry, while Transfer
 * moves the raw fields and leaves clamping to CheckConsistency.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
float ClampMaterialValue(float value)
{
    // NaN ends at the lower bound.
    if (!(value >= 0.0f))
        return 0.0f;
    // Positive infinity ends here too, so the result is finite for every input: 250000 gives
    // 100000, and 0.4 passes unchanged.
    return value > 100000.0f ? 100000.0f : value;
}
} // namespace

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

PhysicsMaterial2D::~PhysicsMaterial2D() = default;

template <class TransferFunction> void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction", 0x800);
    transfer.Transfer(m_Bounciness, "bounciness", 0x800);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    // Repeats the member initialisers of the class; change both together, or a reset object will
    // differ from a newly built one.
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampMaterialValue(m_Friction);
    m_Bounciness = ClampMaterialValue(m_Bounciness);
}

void PhysicsMaterial2D::SetFriction(float value)
{
    m_Friction = ClampMaterialValue(value);
}

void PhysicsMaterial2D::SetBounciness(float value)
{
    m_Bounciness = ClampMaterialValue(value);
}
