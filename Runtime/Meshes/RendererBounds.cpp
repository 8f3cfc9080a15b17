/*
 * Both queries look up the game object's renderer, put the zero box in out before any early exit,
 * and return false when the renderer's box has no extent. The world query asks the renderer for
 * its box; the local one carries the box from the renderer's transform info through world space
 * into the game object's own space.
 */
#include "Runtime/Meshes/RendererBounds.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
Renderer* RendererOf(const Zelva::GameObject& gameObject)
{
    return static_cast<Renderer*>(gameObject.QueryComponentImplementation(Renderer::GetClassIDStatic()));
}

// A flat box still counts: (1, 0, 1) has extent, only (0, 0, 0) has none.
bool NoExtent(const AABB& box)
{
    return box.m_Extent.x == 0.0f && box.m_Extent.y == 0.0f && box.m_Extent.z == 0.0f;
}

const AABB kZeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
} // namespace

bool CalculateWorldAABB(const Zelva::GameObject& gameObject, AABB& out)
{
    Renderer* renderer = RendererOf(gameObject);
    out = kZeroBox;
    if (renderer == nullptr)
        return false;
    renderer->GetWorldAABB(out);
    if (NoExtent(out))
    {
        out = kZeroBox;
        return false;
    }
    return true;
}

bool CalculateLocalAABB(const Zelva::GameObject& gameObject, AABB& out)
{
    Renderer* renderer = RendererOf(gameObject);
    out = kZeroBox;
    const Transform* transform = gameObject.QueryComponentTransform();
    if (renderer == nullptr || transform == nullptr)
        return false;
    // Brought up to date first when either dirty mark is set.
    const TransformInfo& info = renderer->GetTransformInfo();
    if (NoExtent(info.localAABB))
        return false;
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    Matrix4x4f matrix;
    // Renderer to world first, then world to local; swapped operands would give a wrong box.
    MultiplyMatrices4x4(&worldToLocal, &info.worldMatrix, &matrix);
    TransformAABB(info.localAABB, matrix, out);
    return true;
}
