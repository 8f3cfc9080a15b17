#pragma once
// Destroying objects with the rules of the object model: a component leaves its game object
// (and may not while others depend on it), a game object takes its whole transform subtree
// with it, and objects being activated or already being destroyed are refused. Game objects
// and their components leave the object table on the main thread and are handed to the
// batch deletion thread, which runs their destructors.

class Object;

namespace Zelva
{
class GameObject;

// A null object is ignored; skipRemovalCheck skips the component removal check.
void DestroyObjectHighLevelImpl(Object* object, bool skipRemovalCheck);
void DestroyGameObjectHierarchy(GameObject& gameObject);
} // namespace Zelva
