#include "Tools/SampleGameBuilder/ManyObjects.h"

#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <string>

std::vector<Object*> MakeManyObjects(int count)
{
    std::vector<Object*> objects;
    objects.reserve(count > 0 ? static_cast<size_t>(count) * 2 : 0);
    for (int i = 0; i < count; ++i)
    {
        auto* go = static_cast<Zelva::GameObject*>(Object::Produce(Zelva::GameObject::GetClassIDStatic(), 0,
                                                                   kMemBaseObject, kCreateObjectDefault));
        go->Reset();
        go->SetName(("Many Object " + std::to_string(i)).c_str());
        auto* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        transform->SetLocalPosition(Vector3f(static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100)));
        go->AddComponentInternal(transform);
        go->SetActiveBitInternal(true);
        objects.push_back(go);
        objects.push_back(transform);
    }
    return objects;
}
