#pragma once
// Joint2D (class 230, abstract) and AnchoredJoint2D (class 229, abstract): the base of the
// 2D joint components. A joint ties the solver body of its game object's Rigidbody2D (body
// A) to that of the connected Rigidbody2D, or to the ground body when none is connected
// (body B), while it is enabled on an active game object. DistanceJoint2D (class 232) keeps
// the anchors at a fixed distance.

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"
#include "Runtime/Serialization/PPtr.h"

class Rigidbody2D;

class Joint2D : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(Joint2D, "Joint2D", Behaviour, 230, true, false)
public:
    enum
    {
        kSerializedVersion = 3
    };
    Joint2D(MemLabelId label, ObjectCreationMode mode);
    ~Joint2D() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(Zelva::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Each kind builds its definition and hands it to CreateSolverJoint.
    virtual void CreateJoint() = 0;
    virtual void DestroyJoint(bool forget);
    void RecreateJoint(bool forget);

    SolverBody2D* GetBodyA() const;
    SolverBody2D* GetBodyB() const;
    void SetConnectedBody(int32_t instanceID);
    Rigidbody2D* GetConnectedBody() const;
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);
    SolverJoint2D* GetSolverJoint() const { return m_Joint; }

protected:
    void CreateSolverJoint(SolverJointDef2D& def);
    // The common preconditions: this game object active, and a connected body's too.
    bool MayCreate() const;
    bool LiveAndEnabled() const { return IsActive() && GetEnabled(); }

    bool m_EnableCollision = false;
    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    int32_t m_LastConnectedBody = 0;
    SolverJoint2D* m_Joint = nullptr;
};

class AnchoredJoint2D : public Joint2D
{
    ZELVA_DECLARE_OBJECT_CLASS(AnchoredJoint2D, "AnchoredJoint2D", Joint2D, 229, true, false)
public:
    AnchoredJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~AnchoredJoint2D() override;

    void Reset() override;
    void CheckConsistency() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetConnectedAnchor(const Vector2f& anchor);

protected:
    // The anchors of a definition: this one scaled by this transform's lossy scale, the
    // connected one by the connected body's (unscaled on the ground body).
    Vector2f ScaledAnchor() const;
    Vector2f ScaledConnectedAnchor() const;

    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
};

class DistanceJoint2D : public AnchoredJoint2D
{
    ZELVA_DECLARE_OBJECT_CLASS(DistanceJoint2D, "DistanceJoint2D", AnchoredJoint2D, 232, false, false)
public:
    DistanceJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~DistanceJoint2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void CreateJoint() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool only);
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;

private:
    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
};
