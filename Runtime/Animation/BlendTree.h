#pragma once
// Blend-tree evaluation: the weight of every node of a BlendTreeConstant for the current
// parameter values (one pass in node order: children always follow their parent), the list
// of weighted leaves with their clip, time scale, mirror flag and cycle offset, and the blended
// duration of the tree. The records are made once per state machine and motion set, sized for
// its largest tree, and reused by every evaluation; evaluation allocates nothing. Constants
// are only read, so trees of one controller may be evaluated on several threads at once, each
// with its own input, output and workspace.

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Foundation/Math/Vector2.h"

#include <cstdint>

struct BlendTreeInput
{
    const ValueArrayConstant* m_Values = nullptr;
    const ValueArray* m_ValueArray = nullptr;
};

struct BlendTreeLeaf
{
    float weight = 0.0f;
    int32_t clipIndex = 0; // -1 ends the list
    float timeScale = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    int32_t leafOrdinal = 0; // among all leaves of the tree in node order, weighted or not
};

struct BlendTreeOutput
{
    BlendTreeLeaf* leaves = nullptr;
    uint32_t leafCapacity = 0;
    float duration = 0.0f;
};

// Scratch, one entry per node of the largest tree served.
struct BlendTreeWorkspace
{
    float* nodeWeights = nullptr;
    float* childWeights = nullptr;
    Vector2f* work = nullptr;
    uint32_t nodeCapacity = 0;
};

// The clips a tree's m_ClipID indices name; a clip's length is its muscle constant's stop
// minus start time, 0 without a constant or for an index past the table.
struct BlendTreeClipTable
{
    const ClipMuscleConstant* const* clips = nullptr;
    uint32_t count = 0;
    float Length(uint32_t index) const;
};

BlendTreeInput* CreateBlendTreeInput(BlobAllocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, BlobAllocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, BlobAllocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, BlobAllocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCapacity, BlobAllocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, BlobAllocator& allocator);

// Node weights, leaf list (ended by clipIndex -1) and duration. Nodes past the workspace's
// capacity and child indices past the tree are not followed.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const BlendTreeClipTable& clips);
// The child weights of one node by its blend type; false when the node computes none (a
// missing parameter, a type above 4, data too short for its children), in which case the
// children are given 0.
bool ComputeBlendChildWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input,
                              BlendTreeWorkspace& workspace, float* childWeights);

void Blend1DWeights(const Blend1dDataConstant& data, uint32_t childCount, float x, float* weights);
void Blend2DSimpleDirectionalWeights(const Blend2dDataConstant& data, uint32_t childCount, float x, float y,
                                     float* weights);
void Blend2DFreeformDirectionalWeights(const Blend2dDataConstant& data, uint32_t childCount, float x, float y,
                                       Vector2f* work, float* weights);
void Blend2DFreeformCartesianWeights(const Blend2dDataConstant& data, uint32_t childCount, float x, float y,
                                     Vector2f* work, float* weights);

// A tree of one leaf node naming the clip, duration 1; null when memory cannot be had.
BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipIndex, BlobAllocator& allocator);
void DestroySingleClipBlendTree(BlendTreeConstant* tree, BlobAllocator& allocator);

// The value moved toward the target: v + (g − v)|t| ÷ (|t| + d), or g when d ≤ 0.
float DampValue(float value, float dampTime, float target, float deltaTime);
