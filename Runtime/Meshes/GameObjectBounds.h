#pragma once
// A game object's bounds through its renderer (the component of class Renderer): in world
// space, and in the game object's own space (what colliders and joints fit themselves to when
// they are reset).

class AABB;
namespace Zelva
{
class GameObject;
}

// The renderer's world bounds. False (and the zero box) without a renderer or when the
// bounds' extent is exactly zero.
bool CalculateWorldAABB(Zelva::GameObject& gameObject, AABB& result);
// The renderer's local bounds brought into the game object's space: its world-to-local matrix
// times the renderer's local-to-world matrix (the renderer may draw through another
// transform). False (and the zero box) without a renderer or with a zero extent.
bool CalculateLocalAABB(Zelva::GameObject& gameObject, AABB& result);
