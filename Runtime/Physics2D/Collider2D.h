#pragma once
// Collider2D (class 53, abstract): the base of the 2D colliders. A collider turns its shape
// into fixtures on the solver body of the rigid body on its game object or the nearest active
// ancestor, or on the world's static ground body, expressed in that body's frame (the shape
// matrix). It owns the fixture definition (material, trigger) and re-creates its fixtures
// whenever something that shapes them changes. The kinds build their shapes (CreateShapes).

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <cstdint>
#include <vector>

class Rigidbody2D;
class Effector2D;

class Collider2D : public Behaviour, public SolverFixtureOwner2D
{
    ZELVA_DECLARE_OBJECT_CLASS(Collider2D, "Collider2D", Behaviour, 53, true, false)
public:
    enum ErrorState
    {
        kNoError = 0,
        kNoShapes = 1,
        kRemovedShapes = 2
    };

    Collider2D(MemLabelId label, ObjectCreationMode mode);
    ~Collider2D() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(Zelva::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Builds this kind's solver shapes and their fixtures; the rigid body given must not be
    // chosen as the owner.
    virtual void CreateShapes(const Rigidbody2D* ignore) = 0;

    bool IsTrigger() const override { return m_IsTrigger; }

    void FindBodyAndShapeMatrix(const Rigidbody2D* ignore, SolverBody2D*& body, Matrix4x4f& matrix) const;
    void CreateFixtures(const Matrix4x4f& matrix, SolverFixtureDef2D& def, SolverBody2D* body,
                        const std::vector<const SolverShape2D*>* shapes = nullptr);
    void DestroyFixtures(bool wake);
    void RecreateFixtures(bool wake, const Rigidbody2D* ignore);
    void RefilterFixtures();
    void GetFrictionAndBounciness(float& friction, float& bounciness) const;

    const PhysicsMaterial2DRef& GetMaterial() const { return m_Material; }
    void SetMaterial(const PhysicsMaterial2DRef& material);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool used);
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);
    int GetErrorState() const { return m_ErrorState; }
    int GetShapeCount() const { return static_cast<int>(m_Fixtures.size()); }
    const std::vector<SolverFixture2D*>& GetFixtures() const { return m_Fixtures; }
    const Matrix4x4f& GetShapeMatrix() const { return m_ShapeMatrix; }

    // The effector (class 248 or derived) on the collider's game object, looked up at each
    // call: a cached pointer could outlive an effector removed from the game object.
    Effector2D* GetAttachedEffector() const;

    SolverBody2D* GetBody() const;
    Rigidbody2D* GetAttachedRigidbody() const;
    AABB GetBounds() const;
    bool OverlapPoint(const Vector2f& point) const;
    bool IsTouching(const Collider2D* other) const;
    bool IsTouchingLayers(int layerMask) const;

    void OnTransformChanged(uint32_t mask);

protected:
    // Carries a point of the collider's local space through the shape matrix (z taken as 0).
    static Vector2f ThroughShapeMatrix(const Matrix4x4f& matrix, const Vector2f& point);
    void SetErrorState(int state) { m_ErrorState = state; }

    PhysicsMaterial2DRef m_Material;
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;
    Vector2f m_Offset;

    int m_ErrorState = kNoError;
    std::vector<SolverFixture2D*> m_Fixtures;
    Matrix4x4f m_ShapeMatrix;
    Vector3f m_BodyScale;
};

// True for a value whose exponent bits are not all set.
bool IsFinite2D(float value);
