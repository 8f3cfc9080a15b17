#pragma once
// The clip binding set: the bindings of every clip a controller plays merged into one view.
// The union of the clips' generic bindings is sorted (GenericBindingLess), split by kind and
// numbered per kind, animated bindings first and the transform bindings that hold the same
// constant value in every clip after them; for each clip the set keeps the tables from the
// merged numbering to the clip's own curve values (AnimationSetClip). Controllers build a set
// on demand and cache it until a controller or clip change; the animator's binding constants
// are built from it. Every part of a set comes from the allocator it was created with and is
// freed through the same one. Main thread.

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Foundation/Interfaces/IAnimation.h"

#include <cstdint>

class AnimationClip;

// A transform binding of the set: the path hash and the channel (the binding's attribute).
struct ClipTransformBinding
{
    uint32_t m_Path = 0;
    uint32_t m_Channel = 0;
};

// The merged view (the "animation set bindings" a controller answers).
struct AnimationSetBindings
{
    uint32_t m_FloatBindingCount = 0;
    GenericBinding* m_FloatBindings = nullptr;
    uint32_t m_ObjectReferenceBindingCount = 0;
    GenericBinding* m_ObjectReferenceBindings = nullptr;
    // The leading transform bindings that some clip animates; the rest hold constants.
    uint32_t m_AnimatedTransformBindingCount = 0;
    uint32_t m_TransformBindingCount = 0;
    ClipTransformBinding* m_TransformBindings = nullptr;
    // The values of the constant transform bindings in binding order: 3, 4 or 3 per binding.
    uint32_t m_ConstantValueCount = 0;
    float* m_ConstantValues = nullptr;
    // Layer count, clip tables, value index map, value constant, layer masks, the float index
    // of "GravityWeight" (m_First), 4 once merged (m_Second) and the root-motion flag (m_Flag).
    AnimationSet* m_AnimationSet = nullptr;
};
typedef AnimationSetBindings ClipBindingSet;

// The set's value table: one entry per float binding (type 1), object-reference binding (3) and
// transform binding (6, 7, 8; 0 for any other channel), in that order.
inline const ValueArrayConstant* GetClipBindingSetValues(const ClipBindingSet& set)
{
    return set.m_AnimationSet != nullptr
               ? static_cast<const ValueArrayConstant*>(set.m_AnimationSet->m_OwnedRecord)
               : nullptr;
}

// Entries of a clip's binding tables are 16 bits wide in stored animator data: a curve value
// index above this cannot be bound.
constexpr int32_t kMaxClipBindingCurveIndex = 32767;

// Indices of AnimationSetClip::m_Bindings.
enum ClipBindingTable
{
    kClipBindingPositions = 0,
    kClipBindingRotations = 1,
    kClipBindingScales = 2,
    kClipBindingFloats = 3,
    kClipBindingObjectReferences = 4
};

// One layer, no controller. Null clips contribute nothing; null when memory cannot be had.
ClipBindingSet* CreateClipBindingSet(AnimationClip* const* clips, uint32_t clipCount,
                                     BlobAllocator& allocator);
// Layers, layer masks and the value index map from the controller; null without a constant.
ClipBindingSet* CreateControllerClipBindingSet(const ControllerConstant* controller,
                                               AnimationClip* const* clips, uint32_t clipCount,
                                               BlobAllocator& allocator);
// The clips by instance ID (found among the loaded objects, else read from their file; 0 and
// IDs that find no clip stay null).
ClipBindingSet* CreateControllerClipBindingSetFromIDs(const ControllerConstant* controller,
                                                      const int32_t* clipInstanceIDs, uint32_t clipCount,
                                                      BlobAllocator& allocator);
// Null is ignored.
void DestroyClipBindingSet(ClipBindingSet* set, BlobAllocator& allocator);

// The BlobAllocator face of a chained block allocator: frees nothing singly, everything goes
// with the block allocator's FreeAll.
class ChainedBlockBlobAllocator : public BlobAllocator
{
public:
    explicit ChainedBlockBlobAllocator(OffsetPtrArrayAllocator& blocks) : m_Blocks(blocks) {}
    void* Allocate(size_t size, size_t alignment) override { return m_Blocks.Allocate(size, alignment); }
    void Free(void*) override {}

private:
    OffsetPtrArrayAllocator& m_Blocks;
};
