/*
 * Keeps a 2D collider's solver fixtures in step with its fields and its transform. Building runs
 * from a derived CreateShapes through FindBodyAndShapeMatrix, which picks the owning solver body
 * and the matrix into its frame, to CreateFixtures, which fills in the definition and records the
 * fixtures, the matrix and the body's scale. OnTransformChanged later compares fresh values with
 * those records to tell whether a rebuild is needed. A rebuild destroys before it creates, since
 * CreateFixtures appends to m_Fixtures and would otherwise leave the old shapes in the solver.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Effector2D.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cmath>
#include <cstring>

namespace
{
const float kSameOffsetSquared = 9.9999995e-11f;
const float kMatrixTolerance = 1e-5f;

void Collider2DTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnTransformChanged(static_cast<uint32_t>(data.GetInt()));
}

void Collider2DLayerChanged(void* receiver, int, MessageData&)
{
    static_cast<Collider2D*>(receiver)->RefilterFixtures();
}

PhysicsManager2D* ColliderManager2D()
{
    return Physics2DWorldState::GetManager();
}

// A rigid body of exactly class 50 on the game object that can carry fixtures; a body that
// has not made its solver body yet makes it now (the first collider that needs it).
Rigidbody2D* QualifyingRigidbody(Zelva::GameObject& go, const Rigidbody2D* ignore)
{
    auto* body =
        static_cast<Rigidbody2D*>(go.QueryComponentExactTypeImplementation(Rigidbody2D::GetClassIDStatic()));
    if (body == nullptr || body == ignore || !go.IsActive())
        return nullptr;
    if (body->GetBody() == nullptr && body->MayCreateBody())
        body->CreateBody();
    return body->GetBody() != nullptr ? body : nullptr;
}

Vector3f BodyScaleOf(const SolverBody2D* body)
{
    if (body == nullptr || body->m_UserData == nullptr)
        return Vector3f(1.0f, 1.0f, 1.0f);
    // The cast holds as long as a solver body's user data, when set, is its Rigidbody2D;
    // GetAttachedRigidbody relies on the same rule.
    const Rigidbody2D* rb = static_cast<const Rigidbody2D*>(body->m_UserData);
    const Transform* transform =
        rb->GetGameObjectPtr() != nullptr ? rb->GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
}
} // namespace

bool IsFinite2D(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // Infinity and NaN have all eight exponent bits set, while 1.0f is 0x3F800000 and passes.
    // Reading the bits through memcpy avoids an aliasing violation.
    return (bits & 0x7F800000u) != 0x7F800000u;
}

Collider2D::Collider2D(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Collider2D::~Collider2D() = default;

void Collider2D::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(Collider2D::GetClassIDStatic(), kTransformChanged,
                                              &Collider2DTransformChanged, kMessageParamInt);
    Zelva::GameObject::RegisterMessageHandler(Collider2D::GetClassIDStatic(), kLayerChanged,
                                              &Collider2DLayerChanged, 0);
}

template <class TransferFunction> void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Collider2D)

void Collider2D::Reset()
{
    Super::Reset();
    m_Material = PhysicsMaterial2DRef();
    m_Offset = Vector2f(0.0f, 0.0f);
    m_IsTrigger = false;
    m_UsedByEffector = false;
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!IsFinite2D(m_Offset.x) || !IsFinite2D(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
}

void Collider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!IsActive())
        return;
    if (mode == kDefaultAwakeFromLoad || (mode & 0x04) || (mode & 0x10))
    {
        // A disabled collider still loses its old fixtures but gets no new ones. Waking needs the
        // 0x10 bit as well as a live collider.
        const bool live = GetEnabled();
        DestroyFixtures((mode & 0x10) != 0 && live);
        if (live)
            CreateShapes(nullptr);
    }
}

Effector2D* Collider2D::GetAttachedEffector() const
{
    if (m_GameObject == nullptr)
        return nullptr;
    return static_cast<Effector2D*>(
        m_GameObject->QueryComponentImplementation(Effector2D::GetClassIDStatic()));
}

void Collider2D::Deactivate(Zelva::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Fixtures go first because DestroyFixtures still marks this collider's pairs through the
    // manager; after that the pairs and the collider itself can be dropped.
    DestroyFixtures(false);
    if (PhysicsManager2D* manager = ColliderManager2D())
    {
        manager->RemovePairsOfCollider(*this);
        manager->ForgetCollider(*this);
    }
}

void Collider2D::AddToManager()
{
    // AwakeFromLoad may have built the fixtures already, and a second build would double them.
    if (m_Fixtures.empty())
        CreateShapes(nullptr);
}

void Collider2D::RemoveFromManager()
{
    DestroyFixtures(false);
}

Vector2f Collider2D::ThroughShapeMatrix(const Matrix4x4f& m, const Vector2f& p)
{
    return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

// Looks for a usable rigid body on the collider's own object, then up the parents, and falls back
// to the ground body. The matrix carries collider-local points into the frame of the body found, a
// frame with position and z rotation but no scale, so scale stays in the matrix and ends up in the
// shape.
void Collider2D::FindBodyAndShapeMatrix(const Rigidbody2D* ignore, SolverBody2D*& body,
                                        Matrix4x4f& matrix) const
{
    body = Physics2DWorldState::GetGroundBody();
    matrix.SetIdentity();
    if (m_GameObject == nullptr)
        return;
    Transform* transform = m_GameObject->QueryComponentTransform();
    if (transform == nullptr)
        return;
    const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
    if (Rigidbody2D* own = QualifyingRigidbody(*m_GameObject, ignore))
    {
        // The body sits at this very transform, so its translation is dropped and its z turn
        // undone. An object at (5, 0), turned 90 degrees about z and scaled by 2, leaves a plain
        // scale by 2: local (0.5, 0.5) becomes (1, 1).
        Matrix4x4f noTranslation = localToWorld;
        noTranslation.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        Matrix4x4f inverseTurn;
        QuaternionToMatrix(Conjugate(ZOnlyRotation2D(transform->GetRotation())), inverseTurn);
        MultiplyMatrices4x4(&inverseTurn, &noTranslation, &matrix);
        body = own->GetBody();
        return;
    }
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Zelva::GameObject* go = parent->GetGameObjectPtr();
        if (go == nullptr)
            continue;
        if (Rigidbody2D* rb = QualifyingRigidbody(*go, ignore))
        {
            Matrix4x4f inverse;
            // The parent's scale is left out of the inverse and so survives in the result. With an
            // unturned parent at x 10 scaled by 2, a child point at parent-local x 1 is at world x
            // 12 and lands at 2 in the body's frame.
            inverse.SetTRInverse(parent->GetPosition(), ZOnlyRotation2D(parent->GetRotation()));
            MultiplyMatrices4x4(&inverse, &localToWorld, &matrix);
            body = rb->GetBody();
            return;
        }
    }
    // For the ground body, world space serves as the body frame, so moving such a collider changes
    // its matrix.
    matrix = localToWorld;
}

void Collider2D::CreateFixtures(const Matrix4x4f& matrix, SolverFixtureDef2D& def, SolverBody2D* body,
                                const std::vector<const SolverShape2D*>* shapes)
{
    if (!IsActive() || !GetEnabled() || body == nullptr)
        return;
    float friction = 0.4f, bounciness = 0.0f;
    GetFrictionAndBounciness(friction, bounciness);
    def.friction = friction;
    def.restitution = bounciness;
    def.density = 1.0f;
    def.userData = this;
    def.sensor = m_IsTrigger;
    // With a list, def.shape is overwritten per entry; without one, the caller must have set it. A
    // null result from the solver is not recorded, so m_Fixtures holds no null.
    if (shapes != nullptr)
    {
        for (const SolverShape2D* shape : *shapes)
        {
            def.shape = shape;
            if (SolverFixture2D* fixture = body->CreateFixture(&def))
                m_Fixtures.push_back(fixture);
        }
    }
    else if (SolverFixture2D* fixture = body->CreateFixture(&def))
        m_Fixtures.push_back(fixture);
    // These are the values OnTransformChanged compares against, so they must match what the
    // fixtures were built from.
    m_ShapeMatrix = matrix;
    m_BodyScale = BodyScaleOf(body);
}

void Collider2D::DestroyFixtures(bool wake)
{
    if (!m_Fixtures.empty())
    {
        if (PhysicsManager2D* manager = ColliderManager2D())
            manager->SetPairStatesForCollider(*this, wake ? 4 : 0);
        for (SolverFixture2D* fixture : m_Fixtures)
            fixture->m_Body->DestroyFixture(fixture);
        // Swapping with an empty vector also releases the storage, which clear() would keep.
        std::vector<SolverFixture2D*>().swap(m_Fixtures);
    }
    // Done even without fixtures, so a kNoShapes left by a refused build is cleared before a
    // rebuild.
    m_ErrorState = kNoError;
    m_ShapeMatrix.SetIdentity();
}

void Collider2D::RecreateFixtures(bool wake, const Rigidbody2D* ignore)
{
    const bool live = IsActive() && GetEnabled();
    DestroyFixtures(wake && live);
    if (live)
        CreateShapes(ignore);
}

void Collider2D::RefilterFixtures()
{
    for (SolverFixture2D* fixture : m_Fixtures)
        fixture->RefreshFilter();
}

void Collider2D::GetFrictionAndBounciness(float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = m_Material;
    // A collider without a material takes the default from the physics settings; if that is
    // missing too, 0.4 and 0 apply.
    if (material == nullptr)
        if (const Physics2DSettings* settings = GetPhysics2DSettings())
            material = settings->GetDefaultMaterial();
    friction = material != nullptr ? material->GetFriction() : 0.4f;
    bounciness = material != nullptr ? material->GetBounciness() : 0.0f;
}

void Collider2D::SetMaterial(const PhysicsMaterial2DRef& material)
{
    if (material.GetInstanceID() == m_Material.GetInstanceID())
        return;
    m_Material = material;
    float friction = 0.4f, bounciness = 0.0f;
    GetFrictionAndBounciness(friction, bounciness);
    // Friction and restitution can be patched in place, so the fixtures survive and no rebuild is
    // needed.
    for (SolverFixture2D* fixture : m_Fixtures)
    {
        fixture->m_Friction = friction;
        fixture->m_Restitution = bounciness;
    }
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    // The sensor flag is written in CreateFixtures, so a change reaches the solver by a rebuild.
    RecreateFixtures(true, nullptr);
}

void Collider2D::SetUsedByEffector(bool used)
{
    m_UsedByEffector = used;
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    const float dx = offset.x - m_Offset.x, dy = offset.y - m_Offset.y;
    if (dx * dx + dy * dy <= kSameOffsetSquared)
        return;
    m_Offset = offset;
    RecreateFixtures(true, nullptr);
}

SolverBody2D* Collider2D::GetBody() const
{
    return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->m_Body;
}

Rigidbody2D* Collider2D::GetAttachedRigidbody() const
{
    SolverBody2D* body = GetBody();
    // Colliders on a static body report none, even if a Rigidbody2D owns that body.
    if (body == nullptr || body->m_Type == kSolverStaticBody)
        return nullptr;
    return static_cast<Rigidbody2D*>(body->m_UserData);
}

AABB Collider2D::GetBounds() const
{
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    if (m_Fixtures.empty())
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    const Transform2D& xf = m_Fixtures[0]->m_Body->m_Xf;
    Aabb2D merged;
    bool first = true;
    for (const SolverFixture2D* fixture : m_Fixtures)
    {
        const SolverShape2D* shape = fixture->m_Shape;
        for (int child = 0; child < shape->ChildCount(); ++child)
        {
            Aabb2D box;
            shape->ChildBox(&box, xf, child);
            if (shape->m_Kind == SolverShape2D::kEdge || shape->m_Kind == SolverShape2D::kPolygon)
            {
                // Takes the shape's radius off again, so a polygon's box from -0.51 to 0.51 at
                // radius 0.01 reports -0.5 to 0.5. Circles keep theirs, as it is their real size.
                const float r = shape->m_Radius;
                box.lower = Vector2f(box.lower.x + r, box.lower.y + r);
                box.upper = Vector2f(box.upper.x - r, box.upper.y - r);
            }
            // The first box replaces merged outright, so its starting value never enters the
            // union.
            merged = first ? box : Union2D(merged, box);
            first = false;
        }
    }
    return AABB(
        Vector3f((merged.lower.x + merged.upper.x) * 0.5f, (merged.lower.y + merged.upper.y) * 0.5f,
                 position.z),
        Vector3f((merged.upper.x - merged.lower.x) * 0.5f, (merged.upper.y - merged.lower.y) * 0.5f, 0.0f));
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    if (!IsActive())
        return false;
    for (const SolverFixture2D* fixture : m_Fixtures)
        if (fixture->m_Shape->ContainsPoint(fixture->m_Body->m_Xf, point))
            return true;
    return false;
}

bool Collider2D::IsTouching(const Collider2D* other) const
{
    if (other == nullptr || other == this || ColliderManager2D() == nullptr)
        return false;
    return ColliderManager2D()->IsTouching(this, other);
}

bool Collider2D::IsTouchingLayers(int layerMask) const
{
    return ColliderManager2D() != nullptr && ColliderManager2D()->IsTouchingLayers(this, layerMask);
}

// Avoids rebuilding for motion the body already carries. A collider on its own rigid body keeps
// the same matrix when it moves or turns about z, whereas one on the ground body sees its
// translation change and can be rebuilt.
void Collider2D::OnTransformChanged(uint32_t mask)
{
    PhysicsManager2D* manager = ColliderManager2D();
    if (!IsAddedToManager() || manager == nullptr || !manager->GetTransformMessagesEnabled())
        return;
    bool rebuild = false;
    if (mask & 0x20u)
    {
        // A changed holder forces a rebuild even when the matrix happens to match, because the
        // fixtures sit on the wrong body.
        const Rigidbody2D* holder = GetAttachedRigidbody();
        if (holder != Rigidbody2D::FindAttachedRigidbody2D(m_GameObject, nullptr))
            rebuild = true;
    }
    if (!rebuild)
    {
        SolverBody2D* body = nullptr;
        Matrix4x4f matrix;
        FindBodyAndShapeMatrix(nullptr, body, matrix);
        const Vector3f scale = BodyScaleOf(body);
        const Vector3f d = scale - m_BodyScale;
        bool same = d.x * d.x + d.y * d.y + d.z * d.z <= kSameOffsetSquared;
        for (int i = 0; same && i < 16; ++i)
            same = std::fabs(matrix.m_Data[i] - m_ShapeMatrix.m_Data[i]) <= kMatrixTolerance;
        if (same)
            return;
        // A difference without any of the bits tested here leaves both the fixtures and the
        // recorded matrix alone, so the next message is compared with the same old values.
        if (mask & 0x8u)
            rebuild = true;
        else if (mask & 0x3u)
        {
            RecreateFixtures(true, nullptr);
            return;
        }
        else
            return;
    }
    const bool live = IsActive() && GetEnabled();
    DestroyFixtures(live);
    if (live)
        CreateShapes(nullptr);
}
