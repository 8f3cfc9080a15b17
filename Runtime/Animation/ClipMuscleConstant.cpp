#include "Runtime/Animation/ClipMuscleConstant.h"

#include <new>

ClipMuscleConstant* CreateClipMuscleConstant(ChainedBlockAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipMuscleConstant), 16);
    return memory != nullptr ? new (memory) ClipMuscleConstant() : nullptr;
}
