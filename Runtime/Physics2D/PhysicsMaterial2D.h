/*
 * Declares a serialized object with two floats, which the getters return as stored; the limits are
 * applied by the setters and CheckConsistency.
 */
#pragma once
// PhysicsMaterial2D (class 62): the asset that gives 2D colliders their friction and
// bounciness.

#include "Runtime/Objects/BaseClasses/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(PhysicsMaterial2D, "PhysicsMaterial2D", NamedObject, 62, false, false)
public:
    PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsMaterial2D() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    void Reset() override;
    void CheckConsistency() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetFriction() const { return m_Friction; }
    void SetFriction(float value);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float value);

private:
    // Set here as well as in Reset, so that an object still holds 0.4 and 0 before Reset has run.
    float m_Friction = 0.4f;
    float m_Bounciness = 0.0f;
};
