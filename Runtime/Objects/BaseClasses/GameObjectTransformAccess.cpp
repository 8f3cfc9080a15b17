#include "Runtime/Objects/BaseClasses/GameObjectTransformAccess.h"

namespace Zelva
{
Transform* ComponentAsTransform(Component* component)
{
    return reinterpret_cast<Transform*>(component);
}

GameObject* GetFatherGameObject(const GameObject&)
{
    return nullptr;
}

int GetTransformChildCount(const GameObject&)
{
    return 0;
}

GameObject* GetTransformChildGameObject(const GameObject&, int)
{
    return nullptr;
}

void MergeTransformInto(Component&, Component&, bool) {}

void RestartBehaviourAfterSwap(Component*) {}
} // namespace Zelva
