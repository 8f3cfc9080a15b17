/*
 * Turns bone hashes into skeleton node indices for an animator and hands out its job fence,
 * reaching the animator only through function pointers. One static table of these pointers is
 * shared: SetAnimatorSkeletonAccess fills or clears it, and the two animator lookups fetch it anew
 * on each call. The mapping gathers a view of the animator from the table and passes it to
 * MapBoneHashesToSkeleton, which does the search and needs no table itself.
 */
#include "Runtime/Animation/AnimatorSkeletonMapping.h"

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"

namespace
{
AnimatorSkeletonAccess s_Access;
bool s_Installed = false;
} // namespace

void SetAnimatorSkeletonAccess(const AnimatorSkeletonAccess* access)
{
    s_Installed = access != nullptr;
    // Removal also resets the copy to null members, so a pointer fetched earlier finds null
    // entries there and not the old functions.
    s_Access = access != nullptr ? *access : AnimatorSkeletonAccess();
}

const AnimatorSkeletonAccess* GetAnimatorSkeletonAccess()
{
    return s_Installed ? &s_Access : nullptr;
}

bool MapBoneHashesToSkeleton(const AnimatorSkeletonView& view, const uint32_t* hashes, int count,
                             int16_t* output)
{
    if (view.hasTransformHierarchy)
        return false;
    if (view.avatarConstant == nullptr || view.avatarConstant->m_AvatarSkeleton.IsNull())
        return false;
    const Skeleton& skeleton = *view.avatarConstant->m_AvatarSkeleton;
    for (int i = 0; i < count; ++i)
    {
        // Not found is -1, which survives the narrowing to 16 bits and is stored before the loop
        // stops. A count of zero writes nothing and gives true.
        output[i] = static_cast<int16_t>(FindIndexInOffsetPtrArray(skeleton, hashes[i]));
        if (output[i] != -1)
            continue;
        const std::string message = Format(
            "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is "
            "generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
            view.avatar != nullptr ? view.avatar->GetName() : "NULL");
        ErrorStringObject(message.c_str(), view.avatar != nullptr ? view.avatar->GetInstanceID() : 0);
        return false;
    }
    return true;
}

bool MapAnimatorBonesToSkeletonIndices(Object& animator, const uint32_t* hashes, int count, int16_t* output)
{
    const AnimatorSkeletonAccess* access = GetAnimatorSkeletonAccess();
    if (access == nullptr || access->hasTransformHierarchy == nullptr)
        return false;
    AnimatorSkeletonView view;
    view.hasTransformHierarchy = access->hasTransformHierarchy(animator);
    // Leaving here keeps boundAvatarConstant from being called, which would bind an unbound
    // animator for a mapping that is refused anyway.
    if (view.hasTransformHierarchy)
        return false;
    view.avatarConstant =
        access->boundAvatarConstant != nullptr ? access->boundAvatarConstant(animator) : nullptr;
    view.avatar = access->avatar != nullptr ? access->avatar(animator) : nullptr;
    return MapBoneHashesToSkeleton(view, hashes, count, output);
}

JobFence* GetAnimatorJobFence(Object& animator)
{
    const AnimatorSkeletonAccess* access = GetAnimatorSkeletonAccess();
    return access != nullptr && access->jobFence != nullptr ? access->jobFence(animator) : nullptr;
}
