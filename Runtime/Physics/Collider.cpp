/*
 * Carries a collider's state (trigger flag, material, layer, ignored pairs) into a PhysX shape and
 * keeps that shape in step as messages, setters and reloads arrive. FinalizeCreate takes finished
 * geometry, picks the actor through FindNewAttachedRigidbody, has CreateShape make the shape and
 * write its filter words, then places it; Cleanup undoes this. The actor's userData is the shared
 * marker: it holds the Rigidbody, or null for a static actor that belongs to one collider, and
 * attachment, mass updates and release depend on it. A setter called without a shape can at most
 * store its value, which the next creation reads. The queries at the end work on this one shape
 * and not on the scene.
 */
#include "Runtime/Physics/Collider.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/VehicleRegistry.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace physx;

namespace
{
const char* const kCouldNotCreateActor =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

void ColliderLayerChanged(void* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->LayerChanged();
}
void ColliderForceRecreate(void* receiver, int, MessageData&)
{
    // Create is called directly because ReCreate returns at once when there is no shape, and this
    // message must also serve a collider that has none yet.
    Collider* collider = static_cast<Collider*>(receiver);
    if (collider->IsActive() && collider->GetEnabled())
        collider->Create(nullptr);
}
void ColliderTransformChanged(void* receiver, int, MessageData& data)
{
    if (PhysicsManager::TransformMessagesEnabled())
        static_cast<Collider*>(receiver)->TransformChanged(static_cast<uint32_t>(data.GetInt()));
}

// Infinity and NaN are the floats whose eight exponent bits are all set, so masking those bits
// finds both. For 1.0f the bits are 0x3F800000 and the masked value differs from 0x7F800000, so it
// passes. Working on the bits keeps the test independent of floating-point comparison rules.
bool ElementFinite(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// Only rotation and position survive the conversion, since a PxTransform has no room for scale.
PxTransform PoseFromMatrix(const Matrix4x4f& matrix)
{
    Quaternionf q;
    MatrixToQuaternion(matrix, q);
    const Vector3f p = matrix.GetPosition();
    return PxTransform(PxVec3(p.x, p.y, p.z), PxQuat(q.x, q.y, q.z, q.w));
}
} // namespace

uint32_t ContactReportFlagsFromMessages(uint32_t mask)
{
    // Stay is tested first because a mask may hold both kinds, and the stay value 0x21c contains
    // every bit of the enter/exit value 0x214. Callers shift the result left by 8 to sit above the
    // layer byte in filter word 0.
    if (mask & kHasCollisionStay)
        return 0x21c;
    if (mask & kHasCollisionEnterExit)
        return 0x214;
    return 0;
}

Collider::Collider(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode)
{
    // m_ContactOffset has no initialiser in the class, so both outcomes must set it. Zero means no
    // offset was chosen, and CreateShape then leaves PhysX's own value on the shape.
    PhysicsManager* manager = GetPhysicsManager();
    m_ContactOffset = manager != nullptr ? manager->GetDefaultContactOffset() : 0.0f;
}

uint32_t Collider::TakeHandle()
{
    if (m_Handle == 0)
        m_Handle = PhysicsManager::AcquireColliderHandle(this);
    return m_Handle;
}

// The shape and the handle table belong to the main thread: both were let go of in
// MainThreadCleanup, so the clean-up here finds nothing left (the batch-deletion thread runs it).
Collider::~Collider()
{
    Cleanup();
}

void Collider::MainThreadCleanup()
{
    // The shape goes before the handle because its filter data carries that handle; in the other
    // order a live shape would name a freed table entry. Zeroing m_Handle afterwards marks the
    // collider as having none.
    Cleanup();
    PhysicsManager::ReleaseColliderHandle(m_Handle);
    m_Handle = 0;
    Super::MainThreadCleanup();
}

void Collider::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(Collider::GetClassIDStatic(), kLayerChanged,
                                              &ColliderLayerChanged, 0);
    Zelva::GameObject::RegisterMessageHandler(Collider::GetClassIDStatic(), kForceRecreateCollider,
                                              &ColliderForceRecreate, 0);
    // This handler is registered with an int parameter because the message carries the change mask
    // that TransformChanged tests.
    Zelva::GameObject::RegisterMessageHandler(Collider::GetClassIDStatic(), kTransformChanged,
                                              &ColliderTransformChanged, kMessageParamInt);
}

template <class TransferFunction> void Collider::Transfer(TransferFunction& transfer)
{
    // The fields written depend on the two Supports calls, so a derived class that changes its
    // answer also changes its serialized layout. Align follows the bools so that the next field
    // starts on an aligned position.
    Super::Transfer(transfer);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material", 0x800);
    if (SupportsIsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger", 0x800);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Collider)

Rigidbody* Collider::GetRigidbody() const
{
    // Gives the body the shape hangs on now, which can differ from the one
    // FindNewAttachedRigidbody would choose after a change in the hierarchy. TransformChanged
    // compares the two.
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

// The object's own body wins over any ancestor's, and among ancestors the nearest wins. Inactive
// bodies and the ignored one are passed over, so the search carries on above them. Passing a body
// as ignore answers which body would hold the collider without it; null means the collider belongs
// on a static actor.
Rigidbody* Collider::FindNewAttachedRigidbody(const Rigidbody* ignore) const
{
    if (m_GameObject == nullptr)
        return nullptr;
    auto* own = static_cast<Rigidbody*>(
        m_GameObject->QueryComponentExactTypeImplementation(Rigidbody::GetClassIDStatic()));
    if (own != nullptr && own->IsActive() && own != ignore)
        return own;
    Transform* transform = m_GameObject->QueryComponentTransform();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        Zelva::GameObject* go = parent->GetGameObjectPtr();
        if (go == nullptr)
            continue;
        auto* body =
            static_cast<Rigidbody*>(go->QueryComponentExactTypeImplementation(Rigidbody::GetClassIDStatic()));
        if (body != nullptr && body->IsActive() && body != ignore)
            return body;
    }
    return nullptr;
}

// Expects m_Shape to hold nothing that is still needed, since it is overwritten here. On failure
// m_Shape is null, and callers must test it before going on.
void Collider::CreateShape(const PxGeometry& geometry, PxRigidActor& actor, int collisionDetection,
                           bool noCollisionDetection)
{
    PxMaterial* material = ResolveMaterial();
    if (PxFoundation* foundation = GetPhysicsFoundation())
        foundation->setErrorLevel(PxErrorCode::eMASK_ALL);
    m_Shape = actor.createShape(geometry, &material, 1,
                                PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                    PxShapeFlag::eVISUALIZATION);
    if (m_Shape == nullptr)
        return;
    m_Shape->userData = this;
    // PhysX does not allow a shape to be simulated and be a trigger at once, so one bit is cleared
    // as the other is set, and the result is written in a single setFlags call further down.
    // Starting from the current flags keeps the visualization bit.
    PxU32 flags = m_Shape->getFlags();
    if (m_IsTrigger)
        flags = (flags & ~PxU32(PxShapeFlag::eSIMULATION_SHAPE)) | PxShapeFlag::eSCENE_QUERY_SHAPE |
                PxShapeFlag::eTRIGGER_SHAPE;
    else
        flags = (flags & ~PxU32(PxShapeFlag::eTRIGGER_SHAPE)) | PxShapeFlag::eSCENE_QUERY_SHAPE |
                PxShapeFlag::eSIMULATION_SHAPE;
    // Messages of the collider's object and of the body's object are combined, so a collision
    // handler on either one is enough to request contact reports. A static actor has null userData
    // and adds nothing.
    uint32_t messages = m_GameObject != nullptr ? m_GameObject->GetSupportedMessages() : 0;
    if (Rigidbody* body = static_cast<Rigidbody*>(actor.userData))
        messages |= body->GetGameObject().GetSupportedMessages();
    const uint32_t layer = m_GameObject != nullptr ? (m_GameObject->GetLayer() & 0xFFu) : 0;
    // Word 0 holds the layer in its low 8 bits and the contact-report flags above them. Layer 5
    // with a stay handler gives 5 | (0x21c << 8) = 0x21c05.
    const uint32_t word0 = layer | (ContactReportFlagsFromMessages(messages) << 8);
    const uint32_t mode = collisionDetection == 1 ? 4u : collisionDetection == 2 ? 12u : 0u;
    // Word 2 combines the detection mode, a bit for the actor kind (2 dynamic, 1 static) and 0x10
    // when the body has collision detection off. Mode 2 on a dynamic actor with detection on gives
    // 12 | 2 = 14. The query record leaves this word at zero.
    const uint32_t word2 = mode | (actor.isRigidDynamic() ? 2u : 1u) | (noCollisionDetection ? 0x10u : 0u);
    const uint32_t handle = TakeHandle();
    m_Shape->setSimulationFilterData(PxFilterData(word0, handle, word2, 0));
    m_Shape->setQueryFilterData(PxFilterData(word0, handle, 0, 0));
    m_Shape->setFlags(flags);
    // PhysX needs the contact offset to be greater than the rest offset. With the rest offset at
    // zero, any positive contact offset is valid, which is also the limit SetContactOffset
    // enforces.
    m_Shape->setRestOffset(0.0f);
    if (m_ContactOffset > 0.0f)
        m_Shape->setContactOffset(m_ContactOffset);
    PxFilterData data = m_Shape->getSimulationFilterData();
    data.word2 = noCollisionDetection ? (data.word2 | 0x10u) : (data.word2 & ~0x10u);
    m_Shape->setSimulationFilterData(data);
}

// Without a physics SDK or scene it returns silently and the collider stays shapeless. An actor or
// shape that cannot be made leaves it shapeless too.
void Collider::FinalizeCreate(const PxGeometry& geometry, const Rigidbody* ignore)
{
    PxPhysics* physics = GetPhysicsSDK();
    PxScene* scene = GetPhysicsScene();
    if (physics == nullptr || scene == nullptr)
        return;
    Rigidbody* body = FindNewAttachedRigidbody(ignore);
    if (body == nullptr)
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform());
        if (actor == nullptr)
        {
            ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
            return;
        }
        // Null userData marks the actor as this collider's own. Cleanup relies on it to release
        // the whole actor, and GetRigidbody relies on it to report no body.
        actor->userData = nullptr;
        CreateShape(geometry, *actor, 0, false);
        if (m_Shape == nullptr)
        {
            // A refused shape leaves the collider shapeless and its static actor goes.
            actor->release();
            return;
        }
        // The pose is set through the shape's actor, so this must follow CreateShape. Doing it
        // before addActor lets the actor enter the scene in its final place.
        UpdateStaticActorPose();
        scene->addActor(*actor);
        // CreateShape has already put the contact flags into word 0; what this call adds is the
        // registration with the manager for trigger-stay messages.
        if (m_GameObject != nullptr)
            SupportedMessagesDidChange(m_GameObject->GetSupportedMessages());
        return;
    }
    // The body's actor has to exist before a shape can be attached to it, so the body is asked to
    // create it first, and the result is still checked.
    body->Create(true);
    PxRigidDynamic* actor = body->GetActor();
    if (actor == nullptr)
    {
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    const int mode = body->GetCollisionDetectionMode();
    // Continuous detection is turned on for the same two modes that set mode bits in filter word
    // 2, so actor and shape agree.
    actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, mode == 1 || mode == 2);
    CreateShape(geometry, *actor, mode, !body->GetDetectCollisions());
    if (m_Shape == nullptr)
        return;
    // The new shape takes the vehicle's number before the wheels cast again.
    if (body->GetVehicleIndex() >= 0)
        MarkVehicleDirty(body->GetVehicleIndex());
    // The shape's pose is relative to the body and not to the world. If the matrix has a
    // non-finite element, the error is logged and the shape keeps the local pose it was created
    // with.
    Matrix4x4f local;
    if (Transform* bodyTransform = body->GetGameObject().QueryComponentTransform())
        if (CalculateLocalMatrixRelativeTo(*bodyTransform, local))
            m_Shape->setLocalPose(PoseFromMatrix(local));
    // The body's present mass is passed back in, so adding a collider changes how the inertia is
    // spread but not the total: a body of mass 2 still has mass 2. Triggers do not simulate and so
    // add nothing, and kinematic bodies are left alone.
    if (body->GetImplicitMassProperties() && (m_Shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) &&
        !body->GetIsKinematic())
        PxRigidBodyExt::setMassAndUpdateInertia(*actor, actor->getMass(), nullptr, false);
}

// Scale is left out on purpose of the rigid pose; size has to be part of the geometry the derived
// class builds.
void Collider::GetGlobalMatrix(const Transform& transform, Matrix4x4f& out) const
{
    out.SetTR(transform.GetPosition(), transform.GetRotation());
}

bool Collider::CalculateLocalMatrixRelativeTo(const Transform& bodyTransform, Matrix4x4f& out) const
{
    Transform* own = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    if (own == nullptr)
        return false;
    Matrix4x4f global;
    GetGlobalMatrix(*own, global);
    // The body's inverse is taken without scale to match GetGlobalMatrix, so the product stays a
    // rigid pose. With an unrotated body at x = 10 and a collider at x = 13, the local x is 3.
    const Matrix4x4f inverse = bodyTransform.GetWorldToLocalMatrixNoScale();
    MultiplyMatrices4x4(&inverse, &global, &out);
    for (int i = 0; i < 16; ++i)
    {
        // Elements 3, 7 and 11 are skipped; the other thirteen must be finite. The matrix has
        // already been written to out when a bad element is found, so a caller may use it only on
        // true.
        if (i == 3 || i == 7 || i == 11)
            continue;
        if (!ElementFinite(out.m_Data[i]))
        {
            std::string message = "Infinity or NaN floating point numbers appear when calculating the "
                                  "transform matrix for a Collider. ";
            message += GetSceneHierarchyPathText(m_GameObject);
            ErrorStringObject(message.c_str(), GetInstanceID());
            return false;
        }
    }
    return true;
}

void Collider::SetShapeLocalPose(PxShape& shape, PxRigidActor& actor, const Matrix4x4f& matrix)
{
    shape.setLocalPose(PoseFromMatrix(matrix));
    // A sleeping body would not react to its shape having moved, so it is woken. PhysX permits
    // wakeUp only on a non-kinematic actor that is in a scene, hence the three tests.
    if (actor.isRigidDynamic() && actor.getScene() != nullptr)
    {
        auto& body = static_cast<PxRigidDynamic&>(actor);
        if (!(body.getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC))
            body.wakeUp();
    }
}

void Collider::UpdateRigidbodyMass()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

// Moves the whole actor, not just the shape, so it is meant for a collider on its own static
// actor; on a body's actor it would drag the body to the collider's position.
void Collider::UpdateStaticActorPose()
{
    if (m_Shape == nullptr || m_GameObject == nullptr)
        return;
    Transform* transform = m_GameObject->QueryComponentTransform();
    const Vector3f p = transform->GetPosition();
    const Quaternionf q = transform->GetRotation();
    m_Shape->getActor()->setGlobalPose(PxTransform(PxVec3(p.x, p.y, p.z), PxQuat(q.x, q.y, q.z, q.w)), true);
}

void Collider::TransformChanged(uint32_t mask)
{
    // The shape is rebuilt only when the change bit is set and the nearest active body is no
    // longer the one holding the shape, including a switch to or from no body at all. A move that
    // keeps the same body has no effect here.
    if (m_Shape != nullptr && (mask & 0x20u) && FindNewAttachedRigidbody(nullptr) != GetRigidbody())
        ReCreate();
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    // The manager must drop its references while the pointer is still valid, before the shape is
    // destroyed below.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetShape(m_Shape);
    PxRigidActor* actor = m_Shape->getActor();
    PxShape* shape = m_Shape;
    // Clearing the member first makes a second call return at the top, which lets
    // MainThreadCleanup and the destructor both call this method.
    m_Shape = nullptr;
    // A body's actor may carry other colliders' shapes, so only this shape is detached. A static
    // actor serves this collider alone and is released together with its shape.
    if (actor->userData != nullptr)
        actor->detachShape(*shape, true);
    else
        actor->release();
}

void Collider::ReCreate()
{
    // A collider without a shape stays without one; CreateIfActiveAndEnabled is the call that
    // makes a first shape.
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIfActiveAndEnabled()
{
    // The null test makes repeated calls harmless: an existing shape is neither replaced nor
    // duplicated.
    if (m_Shape == nullptr && m_GameObject != nullptr && m_GameObject->IsActive() && m_Enabled)
        Create(nullptr);
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // The flag must be stored before CreateIfActiveAndEnabled, which reads it. When disabling,
    // Cleanup removes the shape and that call then does nothing; when enabling, it builds the
    // shape.
    m_Enabled = enabled;
    Cleanup();
    CreateIfActiveAndEnabled();
}

// Also runs on a collider that already has a shape, so it must bring the shape into line with
// freshly loaded fields as well as create a missing one. The handle is taken even for an inactive
// or disabled collider.
void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    TakeHandle();
    if (m_GameObject == nullptr || !m_GameObject->IsActive() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    // Loading writes the fields directly, past the setters. Passing each field to its own setter
    // pushes the loaded value to the live shape. The support test avoids the error SetMaterial
    // logs for types without a material.
    if (m_Shape != nullptr)
    {
        if (SupportsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfActiveAndEnabled();
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void Collider::Deactivate(Zelva::DeactivateOperation operation)
{
    Cleanup();
    // Each ignored collider is told to forget this one too, so no pair outlives it. The calls
    // change the other colliders' sets and not the one being walked, because a collider can never
    // be in its own set. A handle that no longer resolves is skipped. SetEnabled does not come
    // through here, so ignored pairs survive disabling.
    for (uint32_t handle : m_IgnoredColliders)
        if (Collider* other = PhysicsManager::ColliderFromHandle(handle))
            other->SetIgnoreCollision(*this, false);
    m_IgnoredColliders.clear();
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetCollider(*this);
    Super::Deactivate(operation);
}

// The flag is stored even without a shape, and CreateShape applies it later.
void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    PxU32 flags = m_Shape->getFlags();
    if (trigger)
        flags = (flags & ~PxU32(PxShapeFlag::eSIMULATION_SHAPE)) | PxShapeFlag::eSCENE_QUERY_SHAPE |
                PxShapeFlag::eTRIGGER_SHAPE;
    else
    {
        flags = (flags & ~PxU32(PxShapeFlag::eTRIGGER_SHAPE)) | PxShapeFlag::eSCENE_QUERY_SHAPE;
        const PxGeometryType type = m_Shape->getGeometryType();
        PxRigidActor* actor = m_Shape->getActor();
        const bool dynamicBody =
            actor->isRigidDynamic() &&
            !(static_cast<PxRigidDynamic*>(actor)->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC);
        // PhysX cannot simulate triangle meshes or height fields on a non-kinematic dynamic body.
        // Such a shape loses its simulation bit and answers scene queries only; other geometry,
        // and these two on static or kinematic actors, does simulate.
        if ((type == eTRIANGLEMESH || type == eHEIGHTFIELD) && dynamicBody)
            flags &= ~PxU32(PxShapeFlag::eSIMULATION_SHAPE);
        else
            flags |= PxShapeFlag::eSIMULATION_SHAPE;
    }
    m_Shape->setFlags(flags);
    // Switching the trigger flag changes which shapes simulate, and with them what the body's mass
    // is spread over.
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

void Collider::SetMaterial(const PhysicMaterialRef& material)
{
    if (!SupportsMaterial())
    {
        char buffer[256];
        std::snprintf(buffer, sizeof(buffer),
                      "Setting the Material property is not supported for Colliders of type %s.",
                      GetClassName());
        ErrorStringObject(buffer, GetInstanceID());
    }
    m_Material = material;
    if (m_Shape != nullptr)
        if (PxMaterial* resolved = ResolveMaterial())
            m_Shape->setMaterials(&resolved, 1);
}

PxMaterial* Collider::ResolveMaterial() const
{
    // The default is used both when the reference finds no material and when the material found
    // has no PhysX counterpart, so shape creation has one rule for both.
    if (const PhysicMaterial* material = PhysicMaterial::FromInstanceID(m_Material.GetInstanceID()))
        if (material->GetPhysXMaterial() != nullptr)
            return material->GetPhysXMaterial();
    return GetDefaultPhysicsMaterial();
}

void Collider::SetContactOffset(float offset)
{
    if (m_Shape == nullptr)
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(offset > 0.0f))
    {
        ErrorStringObject("Contact offset must be greater than zero", GetInstanceID());
        return;
    }
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

// Changes this collider's set only. A pair that should be ignored from both sides needs a call on
// each collider. Adding a handle twice or removing an absent one does nothing.
void Collider::SetIgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    const uint32_t handle = other.TakeHandle();
    // The search gives the insertion place that keeps the handles ascending, which
    // IsCollisionIgnored needs for its binary search. With {3, 9} and handle 5 it points at 9, and
    // inserting there gives {3, 5, 9}.
    auto it = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), handle);
    const bool present = it != m_IgnoredColliders.end() && *it == handle;
    if (ignore && !present)
        m_IgnoredColliders.insert(it, handle);
    else if (!ignore && present)
        m_IgnoredColliders.erase(it);
}

bool Collider::IsCollisionIgnored(const Collider& other) const
{
    // A collider without a handle was never put in a set.
    return other.m_Handle != 0 &&
           std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), other.m_Handle);
}

void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    // Only colliders on a static actor are handled here. For one on a body, the flags also depend
    // on the body's messages, which this mask alone does not cover.
    if (m_Shape == nullptr || GetRigidbody() != nullptr)
        return;
    const uint32_t flags = ContactReportFlagsFromMessages(mask);
    if (mask & kHasOnTriggerStay)
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->ColliderWantsTriggerStay(*this);
    PxFilterData data = m_Shape->getSimulationFilterData();
    // The layer byte is kept and everything above it replaced: 0x21c05 becomes 0x21405 when stay
    // handlers go and enter/exit ones remain.
    data.word0 = (data.word0 & 0xFFu) | (flags << 8);
    m_Shape->setSimulationFilterData(data);
}

void Collider::LayerChanged()
{
    if (m_Shape == nullptr || m_GameObject == nullptr)
        return;
    PxFilterData simulation = m_Shape->getSimulationFilterData();
    PxFilterData query = m_Shape->getQueryFilterData();
    // Only the low byte changes, so going from layer 5 to 7 turns 0x21c05 into 0x21c07. Both
    // records take this value from the simulation record, as that is the one
    // SupportedMessagesDidChange keeps current. Word 2 of the simulation record is left as it was.
    const uint32_t word0 = (simulation.word0 & ~0xFFu) | (m_GameObject->GetLayer() & 0xFFu);
    const uint32_t handle = TakeHandle();
    query.word0 = word0;
    query.word1 = handle;
    query.word3 = 0;
    simulation.word0 = word0;
    simulation.word1 = handle;
    simulation.word3 = 0;
    m_Shape->setQueryFilterData(query);
    m_Shape->setSimulationFilterData(simulation);
}

AABB Collider::GetBounds() const
{
    // A shapeless collider reports a box of zero size at its transform's position, or at the
    // origin if it has no transform.
    if (m_Shape == nullptr)
    {
        Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
        return AABB(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f),
                    Vector3f(0.0f, 0.0f, 0.0f));
    }
    const PxTransform pose = PxShapeExt::getGlobalPose(*m_Shape, *m_Shape->getActor());
    // An inflation of 1.0 asks for the exact box, without the slight growth PhysX applies by
    // default.
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(m_Shape->getGeometry(), pose, 1.0f);
    const Vector3f minimum(bounds.minimum.x, bounds.minimum.y, bounds.minimum.z);
    const Vector3f maximum(bounds.maximum.x, bounds.maximum.y, bounds.maximum.z);
    // AABB takes a centre and half-sizes: a span from 0 to 4 on one axis gives centre 2 and extent
    // 2.
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// Measures to the world-aligned box from GetBounds and not to the surface, so for a sphere or a
// rotated shape the point can lie off the collider. Without a shape, the transform's position is
// the answer.
void Collider::ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& sqrDistance) const
{
    sqrDistance = std::numeric_limits<float>::infinity();
    if (m_Shape != nullptr)
    {
        CalculateClosestPoint(position, GetBounds(), point, sqrDistance);
        return;
    }
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    point = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    sqrDistance = SqrMagnitude(point - position);
}

// Tests this shape alone, so layers and ignored pairs play no part. PhysX expects direction to
// have unit length, and it is passed on as given. On false, hit is left untouched.
bool Collider::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                       RaycastHitRecord& hit) const
{
    if (m_Shape == nullptr)
        return false;
    // PhysX wants a finite ray length, so an endless ray becomes the longest finite one.
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = FLT_MAX;
    const PxTransform pose = PxShapeExt::getGlobalPose(*m_Shape, *m_Shape->getActor());
    PxRaycastHit result;
    const PxU32 count = PxGeometryQuery::raycast(
        PxVec3(origin.x, origin.y, origin.z), PxVec3(direction.x, direction.y, direction.z),
        m_Shape->getGeometry(), pose, maxDistance, 0xf, 1, &result, false);
    // PhysX reports distance zero for a ray that starts inside a shape, and such a hit counts as a
    // miss here.
    if (count == 0 || !(result.distance > 0.0f))
        return false;
    hit.point = Vector3f(result.position.x, result.position.y, result.position.z);
    hit.normal = Vector3f(result.normal.x, result.normal.y, result.normal.z);
    hit.distance = result.distance;
    hit.collider = const_cast<Collider*>(this);
    // PhysX uses 0xFFFFFFFF for an unknown face; that value and hits on other geometry both become
    // -1.
    hit.faceIndex = m_Shape->getGeometryType() == eTRIANGLEMESH && result.faceIndex != 0xFFFFFFFFu
                        ? static_cast<int32_t>(result.faceIndex)
                        : -1;
    hit.barycentric[0] = result.u;
    hit.barycentric[1] = result.v;
    return true;
}

Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric,
                                  const Vector3f& point, uint32_t faceIndex, int uvChannel)
{
    const Vector2f none(0.0f, 0.0f);
    Vector2f own;
    // The collider's own mapping is asked first; the mesh lookup runs only when it declines.
    if (collider != nullptr && collider->RaycastTextureCoordinate(point, own))
        return own;
    const MeshCollider* meshCollider =
        dynamic_zelva_object_cast<MeshCollider>(const_cast<Collider*>(collider));
    if (meshCollider == nullptr)
        return none;
    const Mesh* mesh = meshCollider->GetSharedMesh();
    uint32_t corners[3];
    if (mesh == nullptr || !mesh->ExtractTriangle(faceIndex, corners))
        return none;
    // Channel 1 falls back to set 0 when the mesh lacks the second set, and other channel numbers
    // use set 0 as well. With neither set present, the index stays -1 and the result is (0, 0).
    int set = -1;
    if (uvChannel == 1 && mesh->HasChannel(kShaderChannelTexCoord1))
        set = 1;
    else if (mesh->HasChannel(kShaderChannelTexCoord0))
        set = 0;
    const uint32_t vertices = mesh->GetVertexCount();
    // The corner indices are checked against the vertex count because the UV iterator is offset by
    // them directly below, with no bounds check of its own at that point.
    if (set < 0 || corners[0] >= vertices || corners[1] >= vertices || corners[2] >= vertices)
        return none;
    const StrideIterator<Vector2f> uv = mesh->GetUvBegin(set);
    const float u = barycentric.x, v = barycentric.y;
    // u and v weigh the second and third corners, and the first gets the rest. With u = 0.25 and v
    // = 0.5 the weights are 0.25, 0.25 and 0.5, in corner order.
    return *(uv + corners[0]) * (1.0f - u - v) + *(uv + corners[1]) * u + *(uv + corners[2]) * v;
}
