/*
 * Answers bounds queries from the object's Renderer, always writing the result, which is the zero
 * box whenever the answer is false.
 */
#include "Runtime/Meshes/GameObjectBounds.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
bool IsZeroExtent(const AABB& box)
{
    // Only a box without size on all three axes counts as empty; a flat one with extent (1, 0, 1)
    // is kept.
    return box.GetExtent() == Vector3f::zero;
}

void SetZeroBox(AABB& result)
{
    result = AABB(Vector3f::zero, Vector3f::zero);
}
} // namespace

bool CalculateWorldAABB(Zelva::GameObject& gameObject, AABB& result)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    if (renderer == nullptr)
    {
        SetZeroBox(result);
        return false;
    }
    renderer->GetWorldAABB(result);
    if (IsZeroExtent(result))
    {
        // Resets the centre as well, which may still hold the renderer's position.
        SetZeroBox(result);
        return false;
    }
    return true;
}

bool CalculateLocalAABB(Zelva::GameObject& gameObject, AABB& result)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    Transform* transform = gameObject.QueryComponentTransform();
    if (renderer == nullptr || transform == nullptr)
    {
        SetZeroBox(result);
        return false;
    }
    // Refreshes the renderer's record when its transform or bounds changed.
    const TransformInfo& info = renderer->GetTransformInfo();
    if (IsZeroExtent(info.localAABB))
    {
        SetZeroBox(result);
        return false;
    }
    Matrix4x4f toObject;
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    // Applies the renderer's matrix first, then the object's inverse. Without rotation or scale, a
    // renderer drawing at x = 12 for an object at x = 10 gets its box shifted by 2.
    MultiplyMatrices4x4(&worldToLocal, &info.worldMatrix, &toObject);
    TransformAABB(info.localAABB, toObject, result);
    return true;
}
