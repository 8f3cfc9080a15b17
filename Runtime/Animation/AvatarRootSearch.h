#pragma once
// The search for an avatar's root below an animator's transform: the transform whose children
// best match the avatar skeleton's path hashes (each node's path from the skeleton root, with
// "/" between names), or, without a transform hierarchy, whose direct children's names match
// the most skeleton name IDs. Ties go to the transform met first in depth-first order.
// Main thread.

#include <cstdint>
#include <vector>

class Transform;
struct Skeleton;

// The running CRC-32 state of a transform path: all bits set for the empty path.
constexpr uint32_t kEmptyPathState = 0xFFFFFFFFu;
uint32_t AppendPathName(uint32_t state, const char* name);
// The path hash of a state (the CRC-32 of the path's text).
inline uint32_t PathHashOf(uint32_t state)
{
    return ~state;
}

// Null when no transform matches any node (or name).
Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount,
                          Transform& root, bool hierarchical);

// The helpers of the search.
Transform* FindChildByPathHash(Transform& transform, uint32_t parentState, uint32_t wantedHash, int32_t start,
                               uint32_t* childState);
int32_t CountPathMatches(Transform& transform, const Skeleton& skeleton, uint32_t node, uint32_t state);
int32_t CountNameMatches(Transform& transform, const uint32_t* nameIDs, uint32_t nameIDCount);
void CollectHierarchy(Transform& transform, std::vector<Transform*>& list);
