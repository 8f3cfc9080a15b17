#pragma once
// PhysicMaterial (134): the surface asset of colliders. Friction, bounciness and their combine
// rules, mirrored into one kit material of its own; the manager's default material also
// copies itself into the kit's default material, which shapes without a material use.

#include "Runtime/Objects/BaseClasses/NamedObject.h"

namespace physx
{
class PxMaterial;
}

class PhysicMaterial : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(PhysicMaterial, "PhysicMaterial", NamedObject, 134, false, false)
public:
    PhysicMaterial(MemLabelId label, ObjectCreationMode mode);
    ~PhysicMaterial() override;
    static void InitializeClass();
    static void CleanupClass() {}

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;

    void ReleasePhysXMaterial();
    // Writes the values into the given kit material, or into the material's own.
    void CopyPropertiesToPhysX(physx::PxMaterial* target = nullptr) const;
    void ApplyToDefaultMaterial() const;
    physx::PxMaterial* GetPhysXMaterial() const { return m_Material; }

    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetDynamicFriction(float value);
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetStaticFriction(float value);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float value);
    // Combine modes in script numbering (0 average, 1 multiply, 2 minimum, 3 maximum); the
    // material stores the kit's (0 average, 1 minimum, 2 multiply, 3 maximum).
    int GetFrictionCombine() const;
    void SetFrictionCombine(int mode);
    int GetBounceCombine() const;
    void SetBounceCombine(int mode);
    int GetStoredFrictionCombine() const { return m_FrictionCombine; }
    int GetStoredBounceCombine() const { return m_BounceCombine; }
    // Converts between the two numberings (the same swap both ways; unknown values give 0).
    static int ConvertCombineMode(int mode);

    // The copy of the shared material (or of the defaults) that belongs to the owner object;
    // a material that already is the owner's copy is returned as it is.
    static PhysicMaterial* GetInstantiatedMaterial(PhysicMaterial* shared, Object* owner);
    // The loaded material of an instance ID, or null.
    static PhysicMaterial* FromInstanceID(int32_t instanceID);
    // Every loaded material lets its kit material go, or makes it again (the scene's rebuild
    // and the kit's shut-down).
    static void ReleaseAllPhysXMaterials();
    static void RecreateAllPhysXMaterials();
    int32_t GetOwner() const { return m_Owner; }

private:
    bool IsDefaultMaterial() const;

    int m_FrictionCombine = 0;
    int m_BounceCombine = 0;
    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Bounciness = 0.0f;
    physx::PxMaterial* m_Material = nullptr;
    int32_t m_Owner = 0;
};
