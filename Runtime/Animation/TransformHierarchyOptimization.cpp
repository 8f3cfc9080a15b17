/*
 * Converts the transforms below an animated object between a full bone hierarchy and a flat,
 * reduced one, and back. Transforms and skeleton nodes are matched through the CRC32 of the path
 * relative to the avatar root, so any step that hashes paths depends on the hierarchy still
 * having, or having again, its full shape. Flattening detaches the skinned meshes from their
 * bones, moves the bones up to the root and destroys those nobody needs. The way back recreates
 * the bones from the avatar's skeleton and then binds the meshes to them again. Both entry points
 * first check the animator and change its flag only at the end.
 */
#include "Runtime/Animation/TransformHierarchyOptimization.h"

#include "Runtime/Animation/AnimatorSkeletonMapping.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// The animator is found by this number and then handled as a plain Object through the accessor
// table, so this code needs no animator type.
constexpr ClassIDType kAnimatorClass = 95;
constexpr ClassIDType kTransformClass = 4;

bool Contains(const dynamic_array<Transform*>& list, const Transform* transform)
{
    return std::find(list.begin(), list.end(), transform) != list.end();
}

// The cast needs no check of its own because the search returns only components of the requested
// class.
std::vector<SkinnedMeshRenderer*> SkinnedMeshesUnder(const Transform& root)
{
    std::vector<Zelva::Component*> components;
    GetComponentsInChildren(root.GetGameObject(), true, SkinnedMeshRenderer::GetClassIDStatic(), components);
    std::vector<SkinnedMeshRenderer*> renderers;
    for (Zelva::Component* component : components)
        renderers.push_back(static_cast<SkinnedMeshRenderer*>(component));
    return renderers;
}

// Moves the descendants of a transform up to the root, level by level. A child in the keep list
// stays under its parent and is not entered, so what hangs below it stays in place. The transform
// passed in must not be the root itself: moving a child to the parent it already has would not
// shorten the list that the loop walks.
void FlattenInto(const dynamic_array<Transform*>& keep, Transform& root, Transform& transform)
{
    int index = 0;
    while (index < transform.GetChildrenCount())
    {
        Transform& child = transform.GetChild(index);
        if (Contains(keep, &child))
        {
            ++index;
            continue;
        }
        // The child leaves this list: the same index now holds its next sibling.
        child.SetParent(&root, Transform::kKeepWorldValues);
        FlattenInto(keep, root, child);
    }
}

// The animator's side of both operations; null when there is no animator, no accessors, no
// valid avatar, or when the animator already has the wanted form.
struct AnimatorForm
{
    Object* animator = nullptr;
    const AnimatorSkeletonAccess* access = nullptr;
    Avatar* avatar = nullptr;
    // Skeleton paths are relative to this transform, which need not be that of the game object
    // passed in.
    Transform* root = nullptr;
};

// Fills the form and returns true only if the conversion has work to do. After false the form may
// be partly filled and must not be used.
bool TakeAnimator(Zelva::GameObject& gameObject, bool wantTransformHierarchy, AnimatorForm& form)
{
    form.access = GetAnimatorSkeletonAccess();
    form.animator = gameObject.QueryComponentImplementation(kAnimatorClass);
    // The setter is checked here although only the callers use it, at their end. Otherwise a
    // missing one would show up only after the hierarchy had been changed.
    if (form.animator == nullptr || form.access == nullptr || form.access->hasTransformHierarchy == nullptr ||
        form.access->avatar == nullptr || form.access->avatarRoot == nullptr ||
        form.access->setHasTransformHierarchy == nullptr)
        return false;
    form.avatar = form.access->avatar(*form.animator);
    if (form.avatar == nullptr || !form.avatar->IsValid())
        return false;
    if (form.access->hasTransformHierarchy(*form.animator) == wantTransformHierarchy)
        return false;
    form.root = form.access->avatarRoot(*form.animator);
    return form.root != nullptr;
}

// The path of the skeleton node of that ID, empty when no node has it or the table has none.
std::string NodePath(const Skeleton& skeleton, const IDToNameMap& tos, uint32_t id)
{
    // The table may know IDs that this skeleton does not have, so the skeleton is asked first.
    if (FindIndexInOffsetPtrArray(skeleton, id) == -1)
        return std::string();
    auto found = tos.find(id);
    return found != tos.end() ? found->second : std::string();
}

Transform* FindByNodeID(Transform& root, const Skeleton& skeleton, const IDToNameMap& tos, uint32_t id)
{
    // NodePath gives the same empty string for an unknown ID and for a node without a name, so the
    // unknown ID is sorted out here and gives null.
    if (FindIndexInOffsetPtrArray(skeleton, id) == -1)
        return nullptr;
    return FindRelativeTransformWithPath(root, NodePath(skeleton, tos, id).c_str(), false);
}
} // namespace

// Lists the topmost transforms that are not skeleton nodes. With a skeleton that ends at
// Hips/Hand, an attached Hips/Hand/Sword/Blade adds only Sword: the descent stops there and Blade
// follows its parent.
void CollectNonSkeletonTransforms(const Skeleton& skeleton, Transform& root, Transform& transform,
                                  dynamic_array<Transform*>& keep)
{
    const std::string path = CalculateTransformPath(transform, &root);
    if (FindIndexInOffsetPtrArray(skeleton, CRC32OfString(path.c_str())) == -1)
    {
        keep.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectNonSkeletonTransforms(skeleton, root, transform.GetChild(i), keep);
}

void FlattenHierarchy(Zelva::GameObject& root, const dynamic_array<Transform*>& keep)
{
    Transform* rootTransform = root.QueryComponentTransform();
    if (rootTransform == nullptr)
        return;
    // The children are copied first because FlattenInto appends moved bones to this same list; a
    // loop over the live list would run into them as well.
    std::vector<Transform*> children;
    for (int i = 0; i < rootTransform->GetChildrenCount(); ++i)
        children.push_back(&rootTransform->GetChild(i));
    for (Transform* child : children)
        FlattenInto(keep, *rootTransform, *child);
}

// Works in two phases: mark what has to stay, carry the marks up to the ancestors, then destroy
// the rest. The object's own transform is never destroyed, marked or not.
void RemoveUnneededTransforms(Zelva::GameObject& gameObject, const char* const* names, int count)
{
    Transform* own = gameObject.QueryComponentTransform();
    if (own == nullptr)
        return;
    std::vector<Zelva::Component*> components;
    GetComponentsInChildren(gameObject, true, kTransformClass, components);
    std::vector<Transform*> transforms;
    std::map<Transform*, bool> marks;
    for (Zelva::Component* component : components)
    {
        Transform* transform = static_cast<Transform*>(component);
        transforms.push_back(transform);
        // A transform is itself a component, so a count above one means that the object carries
        // something else, such as a renderer, and has to stay.
        marks[transform] = transform->GetGameObject().GetComponentCount() > 1;
    }
    for (int i = 0; names != nullptr && i < count; ++i)
    {
        if (names[i] == nullptr)
            continue;
        if (Transform* named = FindRelativeTransformWithPath(*own, names[i], false))
        {
            // Looked up with find because operator[] would add an entry for a transform that is
            // not in the list.
            auto found = marks.find(named);
            if (found != marks.end())
                found->second = true;
        }
    }
    // Every transform is listed before its children: one pass from the end carries a mark up.
    for (size_t i = transforms.size(); i-- > 0;)
    {
        Transform* transform = transforms[i];
        // The climb ends at the object's own transform, whose parent lies outside the list. In a
        // chain A/B/C where only C is marked, C marks B and B then marks A within the same pass.
        if (!marks[transform] || transform == own || transform->GetParent() == nullptr)
            continue;
        auto parent = marks.find(transform->GetParent());
        if (parent != marks.end())
            parent->second = true;
    }
    // Children before their parents; nothing that stays has an unmarked ancestor.
    for (size_t i = transforms.size(); i-- > 0;)
        if (!marks[transforms[i]] && transforms[i] != own)
            DestroyObjectHighLevel(&transforms[i]->GetGameObject());
}

// The fourth lanes of translation and scale are dropped, as a transform has no place for them.
void XformToTransformValues(const xform& x, Vector3f& position, Quaternionf& rotation, Vector3f& scale)
{
    position = Vector3f(x.t.x, x.t.y, x.t.z);
    rotation = Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w);
    scale = Vector3f(x.s.x, x.s.y, x.s.z);
}

// The order matters: the meshes let go of their bones before any bone is destroyed, and the
// transforms to keep are collected before flattening changes the paths.
void OptimizeTransformsUnder(Zelva::GameObject& gameObject, Transform& root, const Skeleton& skeleton,
                             const char* const* exposedPaths, int count)
{
    for (SkinnedMeshRenderer* renderer : SkinnedMeshesUnder(root))
    {
        Transform& own = renderer->GetGameObject().GetComponentTransform();
        // The renderer's object takes over the place of its root bone, which has to happen before
        // the reference is cleared below. Scale is not carried over.
        if (Transform* rootBone = renderer->GetRootBone())
            own.SetPositionAndRotation(rootBone->GetPosition(), rootBone->GetRotation());
        renderer->SetRootBone(nullptr);
        renderer->SetBones(dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    }

    dynamic_array<Transform*> keep(kMemTempAlloc);
    // The walk starts at the root with the hierarchy still whole, since a bone's hash matches only
    // while its full path exists.
    CollectNonSkeletonTransforms(skeleton, root, root, keep);
    FlattenHierarchy(root.GetGameObject(), keep);

    // After flattening an exposed bone is a direct child of the root: its last path component
    // finds it.
    std::vector<std::string> names;
    // An exposed path such as Hips/Spine/Hand is reduced to Hand. Null items are skipped, and so
    // is a null list.
    for (int i = 0; exposedPaths != nullptr && i < count; ++i)
        if (exposedPaths[i] != nullptr)
            names.emplace_back(AfterLastSlash(exposedPaths[i], std::strlen(exposedPaths[i])));
    // The pointers are taken only once the names are complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    std::vector<const char*> nameTexts;
    for (const std::string& name : names)
        nameTexts.push_back(name.c_str());
    RemoveUnneededTransforms(gameObject, nameTexts.data(), static_cast<int>(nameTexts.size()));
}

// Rebuilds the bones in skeleton order and binds the meshes afterwards. A node's parent is looked
// up by path, so parents have to come before their children in the skeleton.
void DeoptimizeTransformsUnder(Transform& root, const AvatarConstant& constant, const IDToNameMap& tos)
{
    if (constant.m_AvatarSkeleton.IsNull())
        return;
    const Skeleton& skeleton = *constant.m_AvatarSkeleton;
    const SkeletonPose* pose = constant.m_DefaultPose.IsNull() ? nullptr : constant.m_DefaultPose.Get();
    // Indexed like the skeleton's nodes; a node whose ID is not in the table keeps an empty path.
    std::vector<std::string> paths(skeleton.m_Count);
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        auto found = tos.find(skeleton.m_ID.Get()[i]);
        if (found != tos.end())
            paths[i] = found->second;
    }
    // Node 0 is left out because the given root stands in for it.
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        const std::string name = GetPathLastComponent(paths[i]);
        // A bone that survived the flattening is reused together with its components; only a
        // missing one is created as a bare object.
        Transform* transform = FindTransformByName(root, name.c_str());
        if (transform == nullptr)
            transform = CreateGameObjectWithHideFlags(name.c_str(), true, 0, "Transform", nullptr)
                            .QueryComponentTransform();
        if (transform == nullptr)
            continue;
        // For Hips/Spine/Hand the name is Hand and the parent path Hips/Spine. A path with a
        // single component has no parent path and goes directly below the root.
        const std::string parentPath = DeleteLastPathNameComponent(paths[i]);
        Transform* parent =
            parentPath.empty() ? &root : FindRelativeTransformWithPath(root, parentPath.c_str(), false);
        transform->SetParent(parent, Transform::kKeepWorldValues);
        // The pose is local to the parent, so it is applied after the parent is set. A node beyond
        // the end of the pose, or without one, keeps its world placement.
        if (pose != nullptr && i < pose->m_Count)
        {
            Vector3f position, scale;
            Quaternionf rotation;
            XformToTransformValues(pose->m_X.Get()[i], position, rotation, scale);
            transform->SetLocalPositionWithoutNotification(position);
            transform->SetLocalRotationWithoutNotification(rotation);
            transform->SetLocalScaleWithoutNotification(scale);
            // The setters above send no notification, so the change flag is raised and the
            // transform type recalculated once, after all three values are in.
            transform->SetChangedFlag(true);
            transform->RecalculateTransformType();
        }
    }
    for (SkinnedMeshRenderer* renderer : SkinnedMeshesUnder(root))
    {
        Mesh* mesh = renderer->GetMesh();
        Transform* rootBone = nullptr;
        // A hash of 0 stands for a mesh without a root bone path and leaves the root bone null.
        if (mesh != nullptr && mesh->GetRootBonePathHash() != 0)
            rootBone = FindByNodeID(root, skeleton, tos, mesh->GetRootBonePathHash());
        // A renderer that sits on the root bone itself is not given its own transform as root
        // bone.
        if (rootBone != &renderer->GetGameObject().GetComponentTransform())
            renderer->SetRootBone(rootBone);
        if (mesh == nullptr)
            continue;
        const dynamic_array<uint32_t>& hashes = mesh->GetBonePathHashes();
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        // A bone that is not found is added as null and not left out, so each position still
        // matches the mesh's list of hashes.
        for (uint32_t hash : hashes)
            bones.push_back(PPtr<Transform>(FindByNodeID(root, skeleton, tos, hash)));
        renderer->SetBones(bones);
    }
}

// Does nothing unless the animator still has its full hierarchy, so a second call in a row has no
// effect.
void OptimizeTransformHierarchy(Zelva::GameObject& gameObject, const char* const* exposedPaths, int count)
{
    AnimatorForm form;
    if (!TakeAnimator(gameObject, false, form))
        return;
    const AvatarConstant* constant = form.avatar->GetAsset();
    // Leaves before the flag is touched, so the animator keeps its form when there is no skeleton
    // to work from.
    if (constant->m_AvatarSkeleton.IsNull())
        return;
    OptimizeTransformsUnder(gameObject, *form.root, *constant->m_AvatarSkeleton, exposedPaths, count);
    // Set last, once the hierarchy really has its flat form.
    form.access->setHasTransformHierarchy(*form.animator, false);
}

void DeoptimizeTransformHierarchy(Zelva::GameObject& gameObject)
{
    AnimatorForm form;
    if (!TakeAnimator(gameObject, true, form))
        return;
    // The table from ID to path is needed here because the skeleton stores only hashes, from which
    // names cannot be recovered.
    DeoptimizeTransformsUnder(*form.root, *form.avatar->GetAsset(), form.avatar->GetTOS());
    form.access->setHasTransformHierarchy(*form.animator, true);
}
