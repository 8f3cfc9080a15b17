/*
 * Gives a common base that finds effectors from solver contacts, and four kinds that react through
 * virtual hooks. The static entry points take a raw contact and work out which side has an
 * effector, while OnFixedStep relies on records stored earlier. RequiresFixedStep ties the two
 * together: it decides whether an effector joins the manager's list and whether
 * EffectorContactBegin records its contacts, so a kind that returns false has to work in the
 * contact hooks. Float setters clamp their input, whereas the integer selectors are only narrowed
 * to a byte.
 */
#pragma once
// Effector2D (class 248, abstract): acts on the colliders that touch the colliders of its own
// game object that are used by an effector. It keeps one record per such solver contact and
// changes contacts as they begin or applies forces once per fixed step. Its collider mask,
// when enabled, replaces the layer matrix for the pairs it concerns. AreaEffector2D (249)
// pushes touching bodies in one direction; PointEffector2D (250) pulls them towards or
// pushes them away from a point.

#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Utilities/BitField.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <vector>

class Collider2D;

// The unprefixed fields describe the effector's own side and the other fields the collider
// touching it. The pointers are borrowed, so a record is usable only as long as its contact
// exists.
struct EffectorContactRecord2D
{
    // Can be null; the point and platform effectors then take position or rotation from the game
    // object's transform.
    SolverBody2D* body = nullptr;
    Collider2D* collider = nullptr;
    SolverFixture2D* fixture = nullptr;
    // Selects the touching part of the shape, so that ChildCentre can measure that part alone.
    int32_t childIndex = 0;
    // The body that receives forces, velocity changes and drag.
    SolverBody2D* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    SolverFixture2D* otherFixture = nullptr;
    int32_t otherChildIndex = 0;
    SolverContact2D* contact = nullptr;
    // True when the effector's collider is fixture A. RecordNormal relies on it to make normals
    // point away from that collider.
    bool isFirst = false;
};

class Effector2D : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(Effector2D, "Effector2D", Behaviour, 248, true, false)
public:
    Effector2D(MemLabelId label, ObjectCreationMode mode);
    ~Effector2D() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Called when a contact begins, and only on an enabled effector. The record is a temporary, so
    // lasting changes have to go through record.contact.
    virtual void OnContactAdded(EffectorContactRecord2D& record) = 0;
    // Also limited to enabled effectors, with a record newly built for the call.
    virtual void OnContactPreSolve(EffectorContactRecord2D& record) = 0;
    // Walks m_Records, which can include contacts that began while the effector was disabled.
    virtual void OnFixedStep(float timeStep) = 0;
    // Has to give the same answer for the object's whole life: RemoveFromManager asks again before
    // unlinking, and a changed answer would leave the node in the list.
    virtual bool RequiresFixedStep() const = 0;
    // Returning true makes the pair test fail for colliders used by this effector, whatever the
    // mask holds.
    virtual bool RefusesAllColliders() const { return false; }
    virtual bool RequiresCollider() const { return true; }
    // The area and point kinds need only the overlap and answer true. The surface and platform
    // kinds need a contact normal, which a trigger contact without manifold points cannot give.
    virtual bool DesignedForTrigger() const = 0;
    virtual bool DesignedForNonTrigger() const = 0;
    virtual void RefreshColliders();

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool use);
    uint32_t GetColliderMask() const { return m_ColliderMask.m_Bits; }
    void SetColliderMask(uint32_t mask);
    const std::vector<EffectorContactRecord2D>& GetRecords() const { return m_Records; }
    ListNode2D& GetLink() { return m_Link; }
    // The node must be an effector's m_Link, since the result is read from the holder that the
    // constructor set.
    static Effector2D* FromLink(ListNode2D* node);

    // Called by the contact listener and the contact filter.
    static void EffectorContactBegin(SolverContact2D* contact);
    static void EffectorContactPreSolve(SolverContact2D* contact);
    static void EffectorContactEnd(SolverContact2D* contact);
    // Neither collider may be null. The order of the two does not matter, as both directions are
    // tested.
    static bool EffectorsAllowPair(const Collider2D* a, const Collider2D* b);
    // Whether the mask test replaces the layer matrix for the pair.
    static bool MaskDecides(const Collider2D* a, const Collider2D* b);

protected:
    // One draw of the random magnitude: r × variation + magnitude, r in [0, 1].
    float DrawMagnitude(float magnitude, float variation);
    // Linear, then angular drag on a non-static body.
    static void ApplyDrag(SolverBody2D* body, float drag, float angularDrag, float timeStep);
    static Vector2f ChildCentre(const SolverFixture2D* fixture, int childIndex);

    bool m_UseColliderMask = true;
    // A collider passes if its layer bit is set; the default accepts all layers.
    BitField m_ColliderMask = BitField(0xFFFFFFFFu);
    // Filled and emptied by the static begin and end calls, whether or not the effector is
    // enabled. A collider pair can appear more than once, as records belong to contacts.
    std::vector<EffectorContactRecord2D> m_Records;
    // Membership in the manager's list, used only by effectors that need the fixed step. Removal,
    // cleanup and destruction each unlink it.
    ListNode2D m_Link;
    // Effectors all start from the same seed, so a drawn value depends on how many draws that
    // effector made before.
    Rand m_Random{0};
};

class AreaEffector2D : public Effector2D
{
    ZELVA_DECLARE_OBJECT_CLASS(AreaEffector2D, "AreaEffector2D", Effector2D, 249, false, false)
public:
    AreaEffector2D(MemLabelId label, ObjectCreationMode mode);
    ~AreaEffector2D() override;

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void OnContactAdded(EffectorContactRecord2D&) override {}
    void OnContactPreSolve(EffectorContactRecord2D&) override {}
    void OnFixedStep(float timeStep) override;
    bool RequiresFixedStep() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    void SetForceAngle(float degrees);
    void SetForceMagnitude(float value);
    void SetForceVariation(float value);
    void SetDrag(float value);
    void SetAngularDrag(float value);
    void SetUseGlobalAngle(bool use) { m_UseGlobalAngle = use; }
    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    // The cast keeps the low byte without a range check; OnFixedStep treats a value other than 1
    // as the centre of mass.
    void SetForceTarget(int target) { m_ForceTarget = static_cast<uint8_t>(target); }
    int GetForceTarget() const { return m_ForceTarget; }
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    float GetForceAngle() const { return m_ForceAngle; }
    float GetForceVariation() const { return m_ForceVariation; }
    float GetDrag() const { return m_Drag; }
    float GetAngularDrag() const { return m_AngularDrag; }

private:
    // When false, the object's Z rotation is added to the force angle.
    bool m_UseGlobalAngle = false;
    // In degrees, counterclockwise from the x axis: 90 pushes upwards.
    float m_ForceAngle = 0.0f;
    float m_ForceMagnitude = 10.0f;
    float m_ForceVariation = 0.0f;
    // 0 switches linear drag off, because ApplyDrag acts only on positive values.
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
    uint8_t m_ForceTarget = 0;
};

class PointEffector2D : public Effector2D
{
    ZELVA_DECLARE_OBJECT_CLASS(PointEffector2D, "PointEffector2D", Effector2D, 250, false, false)
public:
    PointEffector2D(MemLabelId label, ObjectCreationMode mode);
    ~PointEffector2D() override;

    void Reset() override;
    void CheckConsistency() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void OnContactAdded(EffectorContactRecord2D&) override {}
    void OnContactPreSolve(EffectorContactRecord2D&) override {}
    void OnFixedStep(float timeStep) override;
    bool RequiresFixedStep() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    void SetForceMagnitude(float value);
    void SetForceVariation(float value);
    void SetDistanceScale(float value);
    void SetDrag(float value);
    void SetAngularDrag(float value);
    void SetForceSource(int source) { m_ForceSource = static_cast<uint8_t>(source); }
    void SetForceTarget(int target) { m_ForceTarget = static_cast<uint8_t>(target); }
    // Not range-checked here; a byte above 2 behaves as mode 2 until CheckConsistency stores 2.
    void SetForceMode(int mode) { m_ForceMode = static_cast<uint8_t>(mode); }
    int GetForceMode() const { return m_ForceMode; }
    int GetForceSource() const { return m_ForceSource; }
    int GetForceTarget() const { return m_ForceTarget; }
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    float GetForceVariation() const { return m_ForceVariation; }
    float GetDistanceScale() const { return m_DistanceScale; }
    float GetDrag() const { return m_Drag; }
    float GetAngularDrag() const { return m_AngularDrag; }

private:
    // Negative values pull towards the source, positive ones push away.
    float m_ForceMagnitude = -10.0f;
    float m_ForceVariation = 0.0f;
    // Multiplies the distance before the falloff: with scale 2, a distance of 3 counts as 6, so
    // mode 1 divides the force by 6.
    float m_DistanceScale = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
    uint8_t m_ForceSource = 0;
    uint8_t m_ForceTarget = 0;
    // 0 keeps the force constant, 1 divides it by the scaled distance and 2 by its square.
    uint8_t m_ForceMode = 0;
};

// PlatformEffector2D (class 251): one-way platforms; a contact outside the surface arc is
// disabled for its life, side contacts can lose friction and bounce.
class PlatformEffector2D : public Effector2D
{
    ZELVA_DECLARE_OBJECT_CLASS(PlatformEffector2D, "PlatformEffector2D", Effector2D, 251, false, false)
public:
    PlatformEffector2D(MemLabelId label, ObjectCreationMode mode);
    ~PlatformEffector2D() override;

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void OnContactAdded(EffectorContactRecord2D& record) override;
    void OnContactPreSolve(EffectorContactRecord2D&) override {}
    void OnFixedStep(float) override {}
    // The work is done when a contact begins, so no place in the manager's list is needed.
    bool RequiresFixedStep() const override { return false; }
    bool DesignedForTrigger() const override { return false; }
    bool DesignedForNonTrigger() const override { return true; }
    void RefreshColliders() override;

    void SetUseOneWay(bool use);
    void SetSurfaceArc(float degrees);
    void SetUseSideFriction(bool use);
    void SetUseSideBounce(bool use);
    void SetSideArc(float degrees);
    bool GetUseOneWay() const { return m_UseOneWay; }
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    float GetSurfaceArc() const { return m_SurfaceArc; }
    float GetSideArc() const { return m_SideArc; }

private:
    bool m_UseOneWay = true;
    bool m_UseSideFriction = false;
    bool m_UseSideBounce = false;
    // Full width in degrees, centred on the platform's local up, so half of it lies on either
    // side.
    float m_SurfaceArc = 180.0f;
    // Full width in degrees, applied around both local left and local right.
    float m_SideArc = 1.0f;
};

// SurfaceEffector2D (class 252): conveyor surfaces driving touching bodies along the contact
// tangent, optionally without friction or bounce.
class SurfaceEffector2D : public Effector2D
{
    ZELVA_DECLARE_OBJECT_CLASS(SurfaceEffector2D, "SurfaceEffector2D", Effector2D, 252, false, false)
public:
    SurfaceEffector2D(MemLabelId label, ObjectCreationMode mode);
    ~SurfaceEffector2D() override;

    void Reset() override;
    void CheckConsistency() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void OnContactAdded(EffectorContactRecord2D& record) override;
    void OnContactPreSolve(EffectorContactRecord2D&) override {}
    void OnFixedStep(float timeStep) override;
    bool RequiresFixedStep() const override { return true; }
    bool DesignedForTrigger() const override { return false; }
    bool DesignedForNonTrigger() const override { return true; }

    void SetSpeed(float speed);
    void SetSpeedVariation(float variation);
    void SetForceScale(float scale);
    void SetUseContactForce(bool use) { m_UseContactForce = use; }
    void SetUseFriction(bool use);
    void SetUseBounce(bool use);
    void UpdateContactMaterials();
    float GetSpeed() const { return m_Speed; }
    float GetSpeedVariation() const { return m_SpeedVariation; }
    float GetForceScale() const { return m_ForceScale; }
    bool GetUseContactForce() const { return m_UseContactForce; }
    bool GetUseFriction() const { return m_UseFriction; }
    bool GetUseBounce() const { return m_UseBounce; }

private:
    float m_Speed = 1.0f;
    float m_SpeedVariation = 0.0f;
    // Share of the speed difference closed per step on a level surface: 0 gives no drive, 1 closes
    // it at once.
    float m_ForceScale = 0.1f;
    // When true, the impulse acts at the first contact point and can spin the body.
    bool m_UseContactForce = false;
    bool m_UseFriction = true;
    bool m_UseBounce = true;
};
