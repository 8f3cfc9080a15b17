/*
 * Scores each transform of a hierarchy as a possible skeleton root and returns the best one. The
 * hierarchy is first flattened depth first, then each candidate is scored either by walking the
 * skeleton and the transforms down together or by comparing its direct children's names. The walk
 * hands a running CRC state from parent to child, so a path grows by one name at a time instead of
 * being hashed again.
 */
#include "Runtime/Animation/AvatarRootSearch.h"

#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstring>

uint32_t AppendPathName(uint32_t state, const char* name)
{
    // The separator goes before each name but the first: "Hips", then "Spine", hashes as
    // "Hips/Spine".
    if (state != kEmptyPathState)
        state = CRC32Accumulate(state, "/", 1);
    return name != nullptr ? CRC32Accumulate(state, name, std::strlen(name)) : state;
}

namespace
{
const char* NameOf(Transform& transform)
{
    Zelva::GameObject* go = transform.GetGameObjectPtr();
    return go != nullptr ? go->GetName() : "";
}
} // namespace

Transform* FindChildByPathHash(Transform& transform, uint32_t parentState, uint32_t wantedHash, int32_t start,
                               uint32_t* childState)
{
    const int32_t count = transform.GetChildrenCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // The search wraps round, so start is only a hint: with start 2 of 3 children it tries 2,
        // 0, 1.
        Transform& child = transform.GetChild((start + i) % count);
        const uint32_t state = AppendPathName(parentState, NameOf(child));
        if (PathHashOf(state) == wantedHash)
        {
            if (childState != nullptr)
                *childState = state;
            return &child;
        }
    }
    return nullptr;
}

int32_t CountPathMatches(Transform& transform, const Skeleton& skeleton, uint32_t node, uint32_t state)
{
    if (node >= skeleton.m_Count || skeleton.m_Node.IsNull() || skeleton.m_ID.IsNull())
        return 0;
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const uint32_t* ids = skeleton.m_ID.Get();
    int32_t k = 0;
    int32_t sum = 0;
    // Children are looked for from the node's own index on, so one stored before its parent is not
    // counted.
    for (uint32_t j = node; j < skeleton.m_Count; ++j)
    {
        if (nodes[j].m_ParentId != int32_t(node))
            continue;
        uint32_t childState = 0;
        if (Transform* child = FindChildByPathHash(transform, state, ids[j], k, &childState))
        {
            sum += 1 + CountPathMatches(*child, skeleton, j, childState);
            // Advancing on a match starts the next search at the next sibling, a first-try hit
            // when both sides share an order.
            ++k;
        }
    }
    return sum;
}

int32_t CountNameMatches(Transform& transform, const uint32_t* nameIDs, uint32_t nameIDCount)
{
    int32_t matches = 0;
    for (int32_t c = 0; c < transform.GetChildrenCount(); ++c)
    {
        const uint32_t hash = CRC32OfString(NameOf(transform.GetChild(c)));
        for (uint32_t i = 0; nameIDs != nullptr && i < nameIDCount; ++i)
            matches += nameIDs[i] == hash ? 1 : 0;
    }
    return matches;
}

void CollectHierarchy(Transform& transform, std::vector<Transform*>& list)
{
    list.push_back(&transform);
    for (int32_t c = 0; c < transform.GetChildrenCount(); ++c)
        CollectHierarchy(transform.GetChild(c), list);
}

Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount,
                          Transform& root, bool hierarchical)
{
    std::vector<Transform*> candidates;
    candidates.reserve(size_t(skeleton.m_Count) * 2);
    CollectHierarchy(root, candidates);
    Transform* best = nullptr;
    int32_t bestScore = 0;
    const int32_t n = int32_t(candidates.size());
    for (int32_t i = 0; i < n; ++i)
    {
        Transform& candidate = *candidates[size_t(i)];
        const int32_t score = hierarchical ? CountPathMatches(candidate, skeleton, 0, kEmptyPathState)
                                           : CountNameMatches(candidate, nameIDs, nameIDCount);
        if (score > bestScore)
        {
            best = &candidate;
            bestScore = score;
        }
        // A later candidate has fewer descendants than the n - i - 1 transforms left, so at one
        // match each it cannot win: with n 10, i 3 and a best of 6, the search stops.
        if (bestScore >= n - i - 1)
            break;
    }
    return best;
}
