#pragma once
// The scratch allocator of one avatar build (or any short-lived set of rig records): bumps a
// pointer through blocks of at least the block size (a larger request gets a block of its own
// size), taken from the memory manager under the given label; nothing is freed singly, and
// Release (or the destructor) frees every block at once. Pointers handed out stay valid until
// then. One thread at a time; no lock.

#include "Runtime/Animation/ChainedBlockAllocator.h"

class AnimationLinearAllocator : public ChainedBlockAllocator
{
public:
    // The avatar builder's block size.
    static constexpr size_t kAvatarBuildBlockSize = 30720;

    AnimationLinearAllocator(size_t blockSize, MemLabelId label) : ChainedBlockAllocator(blockSize, label) {}
    void Release() { FreeAll(); }
};
