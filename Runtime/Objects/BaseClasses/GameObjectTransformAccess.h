#pragma once
// What the game object needs of its transform and of behaviours: the father's game object,
// the children in sibling order, the merge of two transforms, and re-enabling a behaviour
// so that its place in the update lists follows the component order.

#include "Runtime/Objects/BaseClasses/GameObject.h"

namespace Zelva
{
Transform* ComponentAsTransform(Component* component);
// The game object of the transform's father, null for a root or without a transform.
GameObject* GetFatherGameObject(const GameObject& gameObject);
int GetTransformChildCount(const GameObject& gameObject);
GameObject* GetTransformChildGameObject(const GameObject& gameObject, int index);
// Merges transform `from` into transform `into` (father, children, and with copyValues the
// local values).
void MergeTransformInto(Component& from, Component& into, bool copyValues);
// True when the object is a transform with a father.
bool TransformObjectHasFather(Object* transform);
// When the component is an enabled behaviour, disables and re-enables it.
void RestartBehaviourAfterSwap(Component* component);
} // namespace Zelva
