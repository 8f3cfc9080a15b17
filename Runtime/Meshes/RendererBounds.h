#pragma once
// A game object's bounds from its renderer (class 25): in world space, and in the game
// object's own local space even when the renderer draws through another transform.

#include "Runtime/Foundation/Math/AABB.h"

namespace Zelva
{
class GameObject;
}

// False (and the zero box) without a renderer or when its bounds have no extent.
bool CalculateWorldAABB(const Zelva::GameObject& gameObject, AABB& out);
bool CalculateLocalAABB(const Zelva::GameObject& gameObject, AABB& out);
