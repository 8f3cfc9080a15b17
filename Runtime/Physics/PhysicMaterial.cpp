/*
 * Keeps a surface's friction, bounciness and combine rules in plain fields and mirrors them into a
 * kit material. The fields are what is loaded and saved; AwakeFromLoad makes the kit material once
 * the kit is there and copies the fields in, and the setters write the field first and then the
 * kit material if one exists. Combine modes are stored in the kit's numbering and converted at the
 * script-facing getters and setters. The static release and recreate passes let the scene be
 * rebuilt without losing values.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/MathUtility.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace physx;

namespace
{
// Loaded data reaches this unchecked, so a stored value outside 0 to 3, such as 7, falls back to
// averaging instead of being cast to an enum value the kit does not know.
PxCombineMode::Enum KitCombineMode(int stored)
{
    return stored >= 0 && stored <= 3 ? static_cast<PxCombineMode::Enum>(stored) : PxCombineMode::eAVERAGE;
}
} // namespace

PhysicMaterial::PhysicMaterial(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

PhysicMaterial::~PhysicMaterial()
{
    ReleasePhysXMaterial();
}

void PhysicMaterial::InitializeClass()
{
    // Data that still carries the field under its older spelling is read into bounciness.
    RegisterAllowNameConversion("PhysicMaterial", "bouncyness", "bounciness");
}

template <class TransferFunction> void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction", 0x800);
    transfer.Transfer(m_StaticFriction, "staticFriction", 0x800);
    transfer.Transfer(m_Bounciness, "bounciness", 0x800);
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

void PhysicMaterial::Reset()
{
    // Sets the fields alone; an existing kit material takes the values at the next AwakeFromLoad.
    Super::Reset();
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
}

void PhysicMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    PxPhysics* physics = GetPhysicsSDK();
    // Runs once per kit material: a reload keeps the existing one, and after ReleasePhysXMaterial
    // the null pointer makes this create a new one. Without the kit the object stays plain data.
    if (m_Material == nullptr && physics != nullptr)
    {
        m_Material = physics->createMaterial(m_StaticFriction, m_DynamicFriction, Clamp01(m_Bounciness));
        if (m_Material == nullptr)
            ErrorStringObject(
                "Could not create Material. Maybe you have too many materials in your scene. Only "
                "65535 are allowed.",
                GetInstanceID());
    }
    // Needed after creation too, because createMaterial takes no combine modes.
    if (m_Material != nullptr)
        CopyPropertiesToPhysX(m_Material);
    if (IsDefaultMaterial())
        ApplyToDefaultMaterial();
}

void PhysicMaterial::MainThreadCleanup()
{
    ReleasePhysXMaterial();
    Super::MainThreadCleanup();
}

void PhysicMaterial::ReleasePhysXMaterial()
{
    // Once the kit has shut down the pointer may no longer be followed, so it is just dropped.
    // Nulling it also makes a second call, from the destructor after MainThreadCleanup, do
    // nothing.
    if (m_Material != nullptr && GetPhysicsSDK() != nullptr)
        m_Material->release();
    m_Material = nullptr;
}

void PhysicMaterial::CopyPropertiesToPhysX(PxMaterial* target) const
{
    if (target == nullptr)
        target = m_Material;
    if (target == nullptr)
        return;
    // Loaded values have not passed through the setters, so they are limited here: a friction of
    // -0.5 reaches the kit as 0 while the field keeps -0.5.
    target->setDynamicFriction(std::max(m_DynamicFriction, 0.0f));
    target->setStaticFriction(std::max(m_StaticFriction, 0.0f));
    target->setRestitution(Clamp01(m_Bounciness));
    target->setFrictionCombineMode(KitCombineMode(m_FrictionCombine));
    target->setRestitutionCombineMode(KitCombineMode(m_BounceCombine));
}

void PhysicMaterial::ApplyToDefaultMaterial() const
{
    if (PxMaterial* standard = GetDefaultPhysicsMaterial())
        CopyPropertiesToPhysX(standard);
}

bool PhysicMaterial::IsDefaultMaterial() const
{
    const PhysicsManager* manager = GetPhysicsManager();
    // The test against 0 matters when no default is set: the manager's reference then has ID 0 and
    // would match a material that has no ID.
    return manager != nullptr && manager->GetDefaultMaterialRef().GetInstanceID() == GetInstanceID() &&
           GetInstanceID() != 0;
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    if (value < 0.0f)
    {
        ErrorStringObject(
            Format("Physics material %s cannot have dynamicFriction = %f", GetName(), value).c_str(),
            GetInstanceID());
        value = 0.0f;
    }
    m_DynamicFriction = value;
    if (m_Material != nullptr)
        m_Material->setDynamicFriction(value);
}

void PhysicMaterial::SetStaticFriction(float value)
{
    if (value < 0.0f)
    {
        ErrorStringObject(
            Format("Physics material %s cannot have staticFriction = %f", GetName(), value).c_str(),
            GetInstanceID());
        value = 0.0f;
    }
    m_StaticFriction = value;
    if (m_Material != nullptr)
        m_Material->setStaticFriction(value);
}

void PhysicMaterial::SetBounciness(float value)
{
    // A value of 1.5 is logged and then stored as 1, so the field and the kit material agree.
    if (value < 0.0f || value > 1.0f)
    {
        ErrorStringObject(Format("Physics material %s cannot have bounciness = %f", GetName(), value).c_str(),
                          GetInstanceID());
        value = Clamp01(value);
    }
    m_Bounciness = value;
    if (m_Material != nullptr)
        m_Material->setRestitution(value);
    if (IsDefaultMaterial())
        ApplyToDefaultMaterial();
}

int PhysicMaterial::ConvertCombineMode(int mode)
{
    switch (mode)
    {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}

int PhysicMaterial::GetFrictionCombine() const
{
    return ConvertCombineMode(m_FrictionCombine);
}

// Setting 1 stores 2, and GetFrictionCombine turns 2 back into 1; an unknown 9 is stored as 0.
void PhysicMaterial::SetFrictionCombine(int mode)
{
    m_FrictionCombine = ConvertCombineMode(mode);
    if (m_Material != nullptr)
        m_Material->setFrictionCombineMode(KitCombineMode(m_FrictionCombine));
    if (IsDefaultMaterial())
        ApplyToDefaultMaterial();
}

int PhysicMaterial::GetBounceCombine() const
{
    return ConvertCombineMode(m_BounceCombine);
}

void PhysicMaterial::SetBounceCombine(int mode)
{
    m_BounceCombine = ConvertCombineMode(mode);
    if (m_Material != nullptr)
        m_Material->setRestitutionCombineMode(KitCombineMode(m_BounceCombine));
    if (IsDefaultMaterial())
        ApplyToDefaultMaterial();
}

PhysicMaterial* PhysicMaterial::GetInstantiatedMaterial(PhysicMaterial* shared, Object* owner)
{
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // A material nobody instantiated has owner 0, so a call without an owner returns the shared
    // material itself rather than a copy.
    if (shared != nullptr && shared->m_Owner == ownerID)
        return shared;
    auto* copy = static_cast<PhysicMaterial*>(
        Object::Produce(PhysicMaterial::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // Gives the copy its default values, which stay in force when there is no shared material.
    copy->Reset();
    if (shared != nullptr)
    {
        copy->SetName((std::string(shared->GetName()) + " (Instance)").c_str());
        copy->m_FrictionCombine = shared->m_FrictionCombine;
        copy->m_BounceCombine = shared->m_BounceCombine;
        copy->m_DynamicFriction = shared->m_DynamicFriction;
        copy->m_StaticFriction = shared->m_StaticFriction;
        copy->m_Bounciness = shared->m_Bounciness;
    }
    else
        copy->SetName("Default (Instance)");
    // Without the owner's ID the next call with this copy would copy it again. AwakeFromLoad comes
    // last, so that the kit material is made from the finished fields.
    copy->m_Owner = ownerID;
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    return copy;
}

PhysicMaterial* PhysicMaterial::FromInstanceID(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_zelva_object_cast<PhysicMaterial>(Object::IDToPointer(instanceID))
                           : nullptr;
}

void PhysicMaterial::ReleaseAllPhysXMaterials()
{
    std::vector<Object*> materials;
    Object::FindObjectsOfType(PhysicMaterial::GetClassIDStatic(), materials);
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->ReleasePhysXMaterial();
}

void PhysicMaterial::RecreateAllPhysXMaterials()
{
    std::vector<Object*> materials;
    Object::FindObjectsOfType(PhysicMaterial::GetClassIDStatic(), materials);
    // AwakeFromLoad makes the missing kit materials from the fields and, for the default material,
    // refreshes the kit's default as well.
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->AwakeFromLoad(kDefaultAwakeFromLoad);
}
