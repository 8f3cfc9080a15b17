#pragma once
// Joint (57, abstract): ties the Rigidbody of its game object to a connected body or to the
// world through one kit joint, keeps the kit joint's actors and local frames in step with its
// settings and the two Transforms, maps break values and switches onto the kit, and releases
// the kit joint on deactivation. FixedJoint (138) holds the two bodies fixed to each other.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PPtr.h"

namespace physx
{
class PxJoint;
class PxRigidActor;
} // namespace physx
class Rigidbody;
class Transform;

class Joint : public Zelva::Component
{
    ZELVA_DECLARE_OBJECT_CLASS(Joint, "Joint", Zelva::Component, 57, true, false)
public:
    enum
    {
        kUpdateAxes = 1,
        kUpdateAnchors = 2
    };

    Joint(MemLabelId label, ObjectCreationMode mode);
    ~Joint() override;
    static void InitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Zelva::DeactivateOperation operation) override;
    void MainThreadCleanup() override;
    void Reset() override;
    void CheckConsistency() override;

    // The serialized head (connected body, anchor, axis, auto-configure, connected anchor; the
    // classes leave parts out) and tail (break values and switches).
    template <class TransferFunction> void TransferHead(TransferFunction& transfer, bool axis, bool anchors);
    template <class TransferFunction> void TransferTail(TransferFunction& transfer);

    const PPtr<Rigidbody>& GetConnectedBody() const { return m_ConnectedBody; }
    void SetConnectedBody(const PPtr<Rigidbody>& body);
    // The one warning for a connected body given after its destruction (the joint then holds to
    // the world); the script binding says it for a wrapper whose object is gone.
    void WarnDestroyedConnectedBody() const;
    virtual void SetAxis(const Vector3f& axis);
    const Vector3f& GetAxis() const { return m_Axis; }
    virtual void SetAnchor(const Vector3f& anchor);
    const Vector3f& GetAnchor() const { return m_Anchor; }
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetAutoConfigureConnectedAnchor(bool value);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    virtual void SetEnableCollision(bool value);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnablePreprocessing(bool value);
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    void SetBreakForce(float value);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakTorque(float value);
    float GetBreakTorque() const { return m_BreakTorque; }
    void GetCurrentForces(Vector3f& linear, Vector3f& angular) const;

    // World-space anchor, primary axis and secondary axis of the joint.
    virtual void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    // Makes the kit joint when missing, applies the class's settings, ends with FinalizeCreate.
    virtual void Create() = 0;
    virtual void SetupAxes(int flags);

    physx::PxJoint* GetKitJoint() const { return m_Joint; }
    // The world-space connected anchor; with autoConfigure, the connected anchor is first set
    // from the anchor.
    Vector3f CalculateConnectedAnchor(bool autoConfigure);
    void UpdateJointFrames(int flags);

    // A kit actor the joint holds to is about to go. With a replacement (the body made its
    // actor anew) the joint holds to that with the same frames. Without one (the connected body
    // is deactivated or destroyed) the connected frame moves into the world where it is now, so
    // the joint holds its body there, as for an inactive connected body; the connected body
    // reference stays.
    void ActorGoing(physx::PxRigidActor& actor, physx::PxRigidActor* replacement);

    // After a step in which the kit broke the joint: OnJointBreak to an active game object
    // with the force's length, then the component goes.
    void Broke();

protected:
    void FinalizeCreate(bool swapBodies = false);
    void ReleaseJoint();
    Rigidbody* OwnBody() const;
    // The own body's kit actor, made and put in the scene; null without the kit or without an
    // own Rigidbody (such a joint makes no kit joint).
    physx::PxRigidActor* OwnActorForCreate() const;
    Rigidbody* ConnectedBody() const;

    physx::PxJoint* m_Joint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_Anchor;
    Vector3f m_ConnectedAnchor;
    Vector3f m_Axis;
    // Both local frames are written at the next FinalizeCreate: set at construction, when the
    // kit joint is released, when the connected body changes and when a connected actor goes.
    bool m_FramesDirty = true;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    PPtr<Rigidbody> m_ConnectedBody;
};

// Tells the joints that hold to the actor that it is about to go: all of them when it has a
// replacement, else those of game objects other than its owner (the owner's go with it).
void HandOverJointsOf(physx::PxRigidActor& actor, const Zelva::GameObject* owner,
                      physx::PxRigidActor* replacement);

class FixedJoint : public Joint
{
    ZELVA_DECLARE_OBJECT_CLASS(FixedJoint, "FixedJoint", Joint, 138, false, true)
public:
    FixedJoint(MemLabelId label, ObjectCreationMode mode) : Joint(label, mode) {}
    static void InitializeClass() {}
    static void CleanupClass() {}
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // The base reset, with the anchor at the centre: a fixed joint stores no anchor, so one
    // added by code matches a loaded or copied one.
    void Reset() override;
    void Create() override;
};

// SpringJoint (145): keeps the two anchors within a distance range, pulling them together with
// a spring beyond it.
class SpringJoint : public Joint
{
    ZELVA_DECLARE_OBJECT_CLASS(SpringJoint, "SpringJoint", Joint, 145, false, true)
public:
    SpringJoint(MemLabelId label, ObjectCreationMode mode) : Joint(label, mode) {}
    static void InitializeClass() {}
    static void CleanupClass() {}
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    float GetSpring() const { return m_Spring; }
    void SetSpring(float value);
    float GetDamper() const { return m_Damper; }
    void SetDamper(float value);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float value);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float value);
    float GetTolerance() const { return m_Tolerance; }
    void SetTolerance(float value);

private:
    void ApplyDistanceRange();

    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Spring = 10.0f;
    float m_Damper = 0.2f;
    float m_Tolerance = 0.025f;
};
