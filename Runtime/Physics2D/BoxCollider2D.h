#pragma once
// BoxCollider2D (class 61) and CircleCollider2D (class 58): the primitive 2D colliders, one
// polygon or circle fixture each, and the convex-polygon acceptance test the polygon shapes
// pass before they reach the solver.

#include "Runtime/Physics2D/Collider2D.h"

class BoxCollider2D : public Collider2D
{
    ZELVA_DECLARE_OBJECT_CLASS(BoxCollider2D, "BoxCollider2D", Collider2D, 61, false, false)
public:
    enum
    {
        kSerializedVersion = 2
    };
    BoxCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~BoxCollider2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void SmartReset() override;
    void CreateShapes(const Rigidbody2D* ignore) override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);

private:
    Vector2f m_Size;
};

class CircleCollider2D : public Collider2D
{
    ZELVA_DECLARE_OBJECT_CLASS(CircleCollider2D, "CircleCollider2D", Collider2D, 58, false, false)
public:
    enum
    {
        kSerializedVersion = 2
    };
    CircleCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~CircleCollider2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void SmartReset() override;
    void CreateShapes(const Rigidbody2D* ignore) override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

private:
    float m_Radius = 0.5f;
};

// Whether the solver would accept the points as one convex polygon: 3 to 8 points, welded at
// 0.0025, with a hull of at least 3 points, no degenerate edge and a positive area.
bool IsValidPolygonShape2D(const Vector2f* points, int count);
