#pragma once

// The 2D solver's world: bodies, fixtures, contacts, joints, islands and the step.

#include "Runtime/Physics2D/Solver/SolverBroadPhase2D.h"
#include "Runtime/Physics2D/Solver/SolverCollision2D.h"

#include <cstdint>

class SolverBody2D;
class SolverFixture2D;
class SolverContact2D;
class SolverJoint2D;
class SolverWorld2D;

// What the solver asks of the component that owns a dynamic body (the engine's 2D rigid
// body implements it). A body without an owner keeps its shapes' mass.
class SolverBodyOwner2D
{
public:
    virtual ~SolverBodyOwner2D() {}
    virtual float GetMass() const = 0;
    virtual bool IsInertiaOverridden() const = 0;
    virtual float GetInertiaOverride() const = 0;
    virtual bool IsCentreOfMassOverridden() const = 0;
    virtual Vector2f GetCentreOfMassOverride() const = 0;
    virtual void RebuildConstraints(bool noRecreate) = 0;
};

// What the solver asks of the component that owns a fixture.
class SolverFixtureOwner2D
{
public:
    virtual ~SolverFixtureOwner2D() {}
    virtual bool IsTrigger() const = 0;
};

enum SolverBodyType2D
{
    kSolverStaticBody = 0,
    kSolverKinematicBody = 1,
    kSolverDynamicBody = 2
};

struct SolverTimeStep2D
{
    float dt = 0.0f;
    float inv_dt = 0.0f;
    float dtRatio = 0.0f;
    int velocityIterations = 0;
    int positionIterations = 0;
    bool warmStarting = false;
};

struct SolverPosition2D
{
    Vector2f c;
    float a;
};

struct SolverVelocity2D
{
    Vector2f v;
    float w;
};

struct SolverData2D
{
    SolverTimeStep2D step;
    SolverPosition2D* positions;
    SolverVelocity2D* velocities;
};

struct BodyContactLink2D
{
    SolverBody2D* other;
    SolverContact2D* contact;
    BodyContactLink2D* prev;
    BodyContactLink2D* next;
};

struct BodyJointLink2D
{
    SolverBody2D* other;
    SolverJoint2D* joint;
    BodyJointLink2D* prev;
    BodyJointLink2D* next;
};

struct SolverFilter2D
{
    uint16_t category = 1;
    uint16_t mask = 0xFFFF;
    int16_t group = 0;
};

struct SolverFixtureDef2D
{
    const SolverShape2D* shape = nullptr;
    SolverFixtureOwner2D* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    SolverFilter2D filter;
};

struct SolverProxy2D
{
    Aabb2D box;
    SolverFixture2D* fixture;
    int childIndex;
    int proxyId;
};

class SolverFixture2D
{
public:
    float m_Density = 0.0f;
    SolverFixture2D* m_Next = nullptr;
    SolverBody2D* m_Body = nullptr;
    SolverShape2D* m_Shape = nullptr;
    float m_Friction = 0.0f;
    float m_Restitution = 0.0f;
    SolverProxy2D* m_Proxies = nullptr;
    int m_ProxyCount = 0;
    SolverFilter2D m_Filter;
    bool m_Sensor = false;
    SolverFixtureOwner2D* m_UserData = nullptr;

    void Create(SmallBlockPool2D* pool, SolverBody2D* body, const SolverFixtureDef2D* def);
    void Destroy(SmallBlockPool2D* pool);
    void InsertProxies(SolverBroadPhase2D* broadPhase, const Transform2D& xf);
    void RemoveProxies(SolverBroadPhase2D* broadPhase);
    void MoveProxies(SolverBroadPhase2D* broadPhase, const Transform2D& xf1, const Transform2D& xf2);
    void RefreshFilter();
    bool IsTrigger() const { return m_UserData != nullptr && m_UserData->IsTrigger(); }
};

struct SolverBodyDef2D
{
    SolverBodyType2D type = kSolverStaticBody;
    Vector2f position;
    float angle = 0.0f;
    Vector2f linearVelocity;
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool sleepAllowed = true;
    bool awake = true;
    bool fixedRotation = false;
    bool continuous = false;
    bool active = true;
    SolverBodyOwner2D* userData = nullptr;
    float gravityScale = 1.0f;
};

class SolverBody2D
{
public:
    enum Flags
    {
        kIsland = 0x01,
        kAwake = 0x02,
        kMaySleep = 0x04,
        kContinuous = 0x08,
        kFixedRotation = 0x10,
        kActive = 0x20
    };

    SolverBodyType2D m_Type;
    uint16_t m_Flags;
    int m_IslandIndex;
    Transform2D m_Xf;
    BodySweep2D m_Sweep;
    Vector2f m_LinearVelocity;
    float m_AngularVelocity;
    Vector2f m_Force;
    float m_Torque;
    SolverWorld2D* m_World;
    SolverBody2D* m_Prev;
    SolverBody2D* m_Next;
    SolverFixture2D* m_FixtureList;
    int m_FixtureCount;
    BodyJointLink2D* m_JointList;
    BodyContactLink2D* m_ContactList;
    float m_Mass, m_InvMass;
    float m_Inertia, m_InvInertia;
    float m_LinearDamping, m_AngularDamping, m_GravityScale;
    float m_SleepTime;
    SolverBodyOwner2D* m_UserData;

    SolverBody2D(const SolverBodyDef2D* def, SolverWorld2D* world);

    SolverFixture2D* CreateFixture(const SolverFixtureDef2D* def);
    void DestroyFixture(SolverFixture2D* fixture);
    void SetTransform(const Vector2f& position, float angle);
    void ChangeType(SolverBodyType2D type);
    void ChangeActive(bool flag);
    void ChangeFixedRotation(bool flag);
    void Wake()
    {
        if ((m_Flags & kAwake) == 0)
        {
            m_Flags |= kAwake;
            m_SleepTime = 0.0f;
        }
    }
    void PutToSleep();
    void UpdateMass();
    void RefreshProxies();
    void PoseFromSweep();
    void AdvanceTo(float alpha);
    bool CanCollideWith(const SolverBody2D* other) const;

    bool IsAwake() const { return (m_Flags & kAwake) != 0; }
    bool IsActive() const { return (m_Flags & kActive) != 0; }
    const Vector2f& GetPosition() const { return m_Xf.p; }
    float GetAngle() const { return m_Sweep.a; }
};

// --- contacts ---------------------------------------------------------------------------------

struct SolverContactImpulses2D
{
    float normalImpulses[2];
    float tangentImpulses[2];
    int count;
};

class PairFilter2D
{
public:
    virtual ~PairFilter2D() {}
    virtual bool CanCollide(SolverFixture2D* fixtureA, SolverFixture2D* fixtureB);
};

class ContactEvents2D
{
public:
    virtual ~ContactEvents2D() {}
    virtual void OnContactBegin(SolverContact2D*) {}
    virtual void OnContactEnd(SolverContact2D*) {}
    virtual void OnPreSolve(SolverContact2D*, const ContactManifold2D*) {}
    virtual void OnPostSolve(SolverContact2D*, const SolverContactImpulses2D*) {}
};

class RemovalObserver2D
{
public:
    virtual ~RemovalObserver2D() {}
    virtual void OnFixtureGoingAway(SolverFixture2D* fixture) = 0;
    virtual void OnJointGoingAway(SolverJoint2D* joint) = 0;
};

class OverlapCallback2D
{
public:
    virtual ~OverlapCallback2D() {}
    virtual bool OnFixtureFound(SolverFixture2D* fixture) = 0;
};

class RayHitCallback2D
{
public:
    virtual ~RayHitCallback2D() {}
    virtual float OnRayHit(SolverFixture2D* fixture, const Vector2f& point, const Vector2f& normal,
                           float fraction) = 0;
};

class SolverContact2D
{
public:
    enum Flags
    {
        kIsland = 0x01,
        kTouching = 0x02,
        kEnabled = 0x04,
        kRefilter = 0x08,
        kImpactCached = 0x20,
        kKeptDisabled = 0x40,
        kNew = 0x80
    };
    // Manifold routine of the pair, chosen by the shape kinds (fixture A's kind first).
    enum PairKind
    {
        kCircleCircle,
        kPolygonCircle,
        kPolygonPolygon,
        kEdgeCircle,
        kEdgePolygon,
        kChainCircle,
        kChainPolygon
    };

    uint32_t m_Flags;
    SolverContact2D* m_Prev;
    SolverContact2D* m_Next;
    BodyContactLink2D m_LinkA;
    BodyContactLink2D m_LinkB;
    SolverFixture2D* m_FixtureA;
    SolverFixture2D* m_FixtureB;
    int m_ChildA;
    int m_ChildB;
    ContactManifold2D m_Manifold;
    int m_ImpactCount;
    float m_ImpactTime;
    float m_Friction;
    float m_Restitution;
    float m_TangentSpeed;
    int m_PairKind;

    SolverContact2D(SolverFixture2D* fixtureA, int childA, SolverFixture2D* fixtureB, int childB,
                    int pairKind);
    virtual ~SolverContact2D() {}
    virtual void BuildManifold(ContactManifold2D* manifold, const Transform2D& xfA, const Transform2D& xfB);

    void Refresh(ContactEvents2D* listener);
    bool IsTouching() const { return (m_Flags & kTouching) != 0; }
    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }

    // Null for the pairs that never collide (edges and chains among themselves).
    static SolverContact2D* MakeContact(SolverFixture2D* fixtureA, int childA, SolverFixture2D* fixtureB,
                                        int childB, SmallBlockPool2D* pool);
    static void FreeContact(SolverContact2D* contact, SmallBlockPool2D* pool);
};

class SolverContactSet2D
{
public:
    SolverBroadPhase2D m_BroadPhase;
    SolverContact2D* m_ContactList = nullptr;
    int m_ContactCount = 0;
    PairFilter2D* m_ContactFilter;
    ContactEvents2D* m_ContactListener;
    SmallBlockPool2D* m_Allocator = nullptr;

    SolverContactSet2D();
    void FindNewPairs();
    void OnPair(void* proxyA, void* proxyB);
    void UpdateContacts(bool onlyNew);
    void RemoveContact(SolverContact2D* contact);

    static PairFilter2D s_DefaultFilter;
    static ContactEvents2D s_DefaultListener;
};

// --- joints -----------------------------------------------------------------------------------

enum SolverJointType2D
{
    kSolverUnknownJoint = 0,
    kSolverRevoluteJoint = 1,
    kSolverPrismaticJoint = 2,
    kSolverDistanceJoint = 3,
    kSolverPulleyJoint = 4,
    kSolverMouseJoint = 5,
    kSolverGearJoint = 6,
    kSolverWheelJoint = 7,
    kSolverWeldJoint = 8,
    kSolverFrictionJoint = 9,
    kSolverRopeJoint = 10,
    kSolverMotorJoint = 11
};

struct SolverJointDef2D
{
    int type = kSolverUnknownJoint;
    void* userData = nullptr;
    SolverBody2D* bodyA = nullptr;
    SolverBody2D* bodyB = nullptr;
    bool collideConnected = false;
};

struct DistanceSolverJointDef2D : SolverJointDef2D
{
    DistanceSolverJointDef2D() { type = kSolverDistanceJoint; }
    Vector2f localAnchorA;
    Vector2f localAnchorB;
    float length = 1.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

struct FrictionSolverJointDef2D : SolverJointDef2D
{
    FrictionSolverJointDef2D() { type = kSolverFrictionJoint; }
    Vector2f localAnchorA;
    Vector2f localAnchorB;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

// The solver's text output (joint dumps): formatted standard output.
void SolverLog2D(const char* format, ...) __attribute__((format(printf, 1, 2)));

class SolverJoint2D
{
public:
    int m_Type;
    SolverJoint2D* m_Prev;
    SolverJoint2D* m_Next;
    BodyJointLink2D m_LinkA;
    BodyJointLink2D m_LinkB;
    SolverBody2D* m_BodyA;
    SolverBody2D* m_BodyB;
    int m_Index;
    bool m_IslandFlag;
    bool m_CollideConnected;
    void* m_UserData;

    explicit SolverJoint2D(const SolverJointDef2D* def);
    virtual Vector2f WorldAnchorA() const = 0;
    virtual Vector2f WorldAnchorB() const = 0;
    virtual Vector2f ReactionForce(float inv_dt) const = 0;
    virtual float ReactionTorque(float inv_dt) const = 0;
    virtual void DumpDefinition();
    virtual void ShiftOrigin(const Vector2f&) {}
    virtual ~SolverJoint2D() {}
    virtual void PrepareVelocities(const SolverData2D& data) = 0;
    virtual void SolveVelocities(const SolverData2D& data) = 0;
    virtual bool SolvePositions(const SolverData2D& data) = 0;
};

// What InitVelocityConstraints copies from one body into a joint.
struct SolverJointBody2D
{
    int index = 0;
    Vector2f localCenter;
    float invMass = 0.0f;
    float invI = 0.0f;
    void Take(const SolverBody2D* body)
    {
        index = body->m_IslandIndex;
        localCenter = body->m_Sweep.localCenter;
        invMass = body->m_InvMass;
        invI = body->m_InvInertia;
    }
};

class DistanceSolverJoint2D : public SolverJoint2D
{
public:
    float m_FrequencyHz;
    float m_DampingRatio;
    float m_Bias;
    Vector2f m_LocalAnchorA;
    Vector2f m_LocalAnchorB;
    float m_Gamma;
    float m_Impulse;
    float m_Length;
    SolverJointBody2D m_A, m_B;
    Vector2f m_U;
    Vector2f m_RA, m_RB;
    float m_Mass;

    explicit DistanceSolverJoint2D(const DistanceSolverJointDef2D* def);
    Vector2f WorldAnchorA() const override;
    Vector2f WorldAnchorB() const override;
    Vector2f ReactionForce(float inv_dt) const override { return (inv_dt * m_Impulse) * m_U; }
    float ReactionTorque(float) const override { return 0.0f; }
    void DumpDefinition() override;
    void PrepareVelocities(const SolverData2D& data) override;
    void SolveVelocities(const SolverData2D& data) override;
    bool SolvePositions(const SolverData2D& data) override;
};

class FrictionSolverJoint2D : public SolverJoint2D
{
public:
    Vector2f m_LocalAnchorA;
    Vector2f m_LocalAnchorB;
    Vector2f m_LinearImpulse;
    float m_AngularImpulse;
    float m_MaxForce;
    float m_MaxTorque;
    SolverJointBody2D m_A, m_B;
    Vector2f m_RA, m_RB;
    Mat22 m_LinearMass;
    float m_AngularMass;

    explicit FrictionSolverJoint2D(const FrictionSolverJointDef2D* def);
    Vector2f WorldAnchorA() const override;
    Vector2f WorldAnchorB() const override;
    Vector2f ReactionForce(float inv_dt) const override { return inv_dt * m_LinearImpulse; }
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_AngularImpulse; }
    void DumpDefinition() override;
    void PrepareVelocities(const SolverData2D& data) override;
    void SolveVelocities(const SolverData2D& data) override;
    bool SolvePositions(const SolverData2D&) override { return true; }
};

// A wheel joint keeps body B's anchor on a line through body A's anchor along an axis fixed
// in body A, with an optional spring along the axis and an optional motor on body B. The 2D
// rigid body's position locks are wheel joints from the ground body with frequency 0.
struct WheelSolverJointDef2D : SolverJointDef2D
{
    WheelSolverJointDef2D() { type = kSolverWheelJoint; }
    // Both bodies, the anchor in each body's frame and the axis in body A's frame (not
    // normalised), from a world anchor and a world axis.
    void Initialize(SolverBody2D* a, SolverBody2D* b, const Vector2f& anchor, const Vector2f& axis);
    Vector2f localAnchorA;
    Vector2f localAnchorB;
    Vector2f localAxisA = Vector2f(1.0f, 0.0f);
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    float frequencyHz = 2.0f;
    float dampingRatio = 0.7f;
};

class WheelSolverJoint2D : public SolverJoint2D
{
public:
    float m_FrequencyHz;
    float m_DampingRatio;
    Vector2f m_LocalAnchorA;
    Vector2f m_LocalAnchorB;
    Vector2f m_LocalXAxisA;
    Vector2f m_LocalYAxisA;
    float m_Impulse;
    float m_MotorImpulse;
    float m_SpringImpulse;
    float m_MaxMotorTorque;
    float m_MotorSpeed;
    bool m_EnableMotor;
    SolverJointBody2D m_A, m_B;
    Vector2f m_Ax, m_Ay;
    float m_SAx, m_SBx;
    float m_SAy, m_SBy;
    float m_Mass;
    float m_MotorMass;
    float m_SpringMass;
    float m_Bias;
    float m_Gamma;

    explicit WheelSolverJoint2D(const WheelSolverJointDef2D* def);
    Vector2f WorldAnchorA() const override;
    Vector2f WorldAnchorB() const override;
    Vector2f ReactionForce(float inv_dt) const override;
    float ReactionTorque(float inv_dt) const override { return inv_dt * m_MotorImpulse; }
    void DumpDefinition() override;
    void PrepareVelocities(const SolverData2D& data) override;
    void SolveVelocities(const SolverData2D& data) override;
    bool SolvePositions(const SolverData2D& data) override;

    float GetJointSpeed() const;
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_MotorImpulse; }
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorTorque(float torque);
};

// Makes a joint of the definition's type (1-11) from the pool; null for any other type, or
// when the pool yields no block (no constructor runs then).
SolverJoint2D* MakeJoint(const SolverJointDef2D* def, SmallBlockPool2D* pool);
void FreeJoint(SolverJoint2D* joint, SmallBlockPool2D* pool);

// --- world ------------------------------------------------------------------------------------

class SolverWorld2D
{
public:
    enum Flags
    {
        kFixtureAdded = 0x1,
        kLocked = 0x2,
        kAutoClearForces = 0x4
    };

    SmallBlockPool2D m_BlockAllocator;
    StepScratchStack2D m_StackAllocator;
    int m_Flags;
    SolverContactSet2D m_ContactManager;
    SolverBody2D* m_BodyList;
    SolverJoint2D* m_JointList;
    int m_BodyCount;
    int m_JointCount;
    Vector2f m_Gravity;
    bool m_SleepAllowed;
    RemovalObserver2D* m_DestructionListener;
    float m_PreviousInvDt;
    bool m_WarmStartEnabled;
    bool m_ContinuousCollision;
    bool m_OneImpactPerStep;
    bool m_StepFinished;

    explicit SolverWorld2D(const Vector2f& gravity);
    ~SolverWorld2D();
    SolverWorld2D(const SolverWorld2D&) = delete;
    SolverWorld2D& operator=(const SolverWorld2D&) = delete;

    void InstallPairFilter(PairFilter2D* filter) { m_ContactManager.m_ContactFilter = filter; }
    void InstallContactEvents(ContactEvents2D* listener) { m_ContactManager.m_ContactListener = listener; }

    SolverBody2D* CreateBody(const SolverBodyDef2D* def);
    void DestroyBody(SolverBody2D* body);
    SolverJoint2D* CreateJoint(const SolverJointDef2D* def);
    void DestroyJoint(SolverJoint2D* joint);

    void Simulate(float dt, int velocityIterations, int positionIterations);
    void OverlapBox(OverlapCallback2D* callback, const Aabb2D& box) const;
    void CastRay(RayHitCallback2D* callback, const Vector2f& p1, const Vector2f& p2) const;

    bool IsLocked() const { return (m_Flags & kLocked) != 0; }
    int GetContactCount() const { return m_ContactManager.m_ContactCount; }

    void SolveIslands(const SolverTimeStep2D& step);
    void SolveImpacts(const SolverTimeStep2D& step);
};
