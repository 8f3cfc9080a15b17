/*
 * Lets game object code read and change the transform hierarchy and restart behaviours without
 * handling those types itself. The queries go from a game object to its transform, then to the
 * father or a child, and back to a game object, giving null or zero where a link is absent. The
 * merge rewires father and child pointers directly, so it has to keep both sides of every link in
 * step itself.
 */
#include "Runtime/Objects/BaseClasses/GameObjectTransformAccess.h"

#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/UI/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace Zelva
{
namespace
{
// Two floats differ when their distance reaches the larger of an absolute and a relative
// tolerance.
bool FloatsDiffer(float a, float b)
{
    // The absolute part rules up to a magnitude of 80, the relative part above it: at 1000 the
    // tolerance is about 0.001. A NaN operand makes the comparison false, so it counts as no
    // difference.
    const float tolerance = std::max(0.00008f, 0.000001f * std::max(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) >= tolerance;
}
} // namespace

Transform* ComponentAsTransform(Component* component)
{
    return static_cast<Transform*>(component);
}

GameObject* GetFatherGameObject(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryComponentTransform();
    if (transform == nullptr)
        return nullptr;
    Transform* father = transform->GetParent();
    return father != nullptr ? father->GetGameObjectPtr() : nullptr;
}

int GetTransformChildCount(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryComponentTransform();
    return transform != nullptr ? transform->GetChildrenCount() : 0;
}

GameObject* GetTransformChildGameObject(const GameObject& gameObject, int index)
{
    Transform* transform = gameObject.QueryComponentTransform();
    // An index at or past the child count gives null, so a caller may run one step too far.
    if (transform == nullptr || index >= transform->GetChildrenCount())
        return nullptr;
    Transform* child = transform->GetChildrenInternal()[static_cast<size_t>(index)];
    return child != nullptr ? child->GetGameObjectPtr() : nullptr;
}

void MergeTransformInto(Component& fromComponent, Component& intoComponent, bool copyValues)
{
    Transform& from = static_cast<Transform&>(fromComponent);
    Transform& into = static_cast<Transform&>(intoComponent);

    // This is taken over even when copyValues is false, as are the father and children.
    into.SetHasTransformChangedHandlerInternal(from.GetHasTransformChangedHandler());

    // The father's entry of `from` goes to `into`, unless `into` has a father already.
    if (Transform* father = from.GetParent())
    {
        from.GetParentPtrInternal() = nullptr;
        Transform::TransformComList& siblings = father->GetChildrenInternal();
        // Overwriting the found entry in place gives `into` the same sibling index that `from`
        // had; erasing and appending would move it to the end.
        auto entry = std::find(siblings.begin(), siblings.end(), &from);
        if (entry != siblings.end())
        {
            if (into.GetParent() == nullptr)
            {
                *entry = &into;
                into.GetParentPtrInternal() = father;
            }
            else
                siblings.erase(entry);
        }
        else if (into.GetParent() == nullptr)
            into.GetParentPtrInternal() = father;
    }

    Transform::TransformComList& intoChildren = into.GetChildrenInternal();
    for (Transform* child : from.GetChildrenInternal())
    {
        // Children of `from` are appended after those `into` already has, in their old order. Null
        // entries and children already listed are skipped, so no child appears twice.
        if (child == nullptr ||
            std::find(intoChildren.begin(), intoChildren.end(), child) != intoChildren.end())
            continue;
        intoChildren.push_back(child);
        child->GetParentPtrInternal() = &into;
    }
    // The children now name `into` as their father, so `from` must stop listing them.
    from.GetChildrenInternal().clear_dealloc();

    if (!copyValues)
        return;
    into.SetLocalPositionWithoutNotification(from.GetLocalPosition());
    if (into.GetClassID() == RectTransform::GetClassIDStatic())
    {
        RectTransform& rect = static_cast<RectTransform&>(into);
        const Vector3f& position = from.GetLocalPosition();
        // A RectTransform also has an anchored position, which is written only when it differs
        // noticeably from the x and y of `from`.
        const Vector2f anchored = rect.GetAnchoredPosition();
        if (FloatsDiffer(anchored.x, position.x) || FloatsDiffer(anchored.y, position.y))
            rect.SetAnchoredPosition(Vector2f(position.x, position.y));
    }
    into.SetLocalRotationWithoutNotification(from.GetLocalRotation());
    // Records the scale bit and recomputes the transform type.
    into.SetLocalScaleWithoutNotification(from.GetLocalScale());
}

bool TransformObjectHasFather(Object* object)
{
    Transform* transform = dynamic_zelva_object_cast<Transform>(object);
    return transform != nullptr && transform->GetParent() != nullptr;
}

void RestartBehaviourAfterSwap(Component* component)
{
    if (component == nullptr || !component->IsDerivedFrom(Behaviour::GetClassIDStatic()))
        return;
    Behaviour* behaviour = static_cast<Behaviour*>(component);
    // A disabled behaviour is left alone, since the toggle below would end with it enabled.
    if (!behaviour->GetEnabled())
        return;
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
}
} // namespace Zelva
