/*
 * Turns animation parameters into the weighted list of clips a blend tree plays, and into the
 * blended duration. EvaluateBlendTree goes through the node array once in index order: the root
 * starts with weight 1, and each inner node multiplies its weight into its children by the rule
 * for its blend type. A parent must therefore stand before its children in the array. The
 * workspace holds the node weights for the whole pass, while its child weights and 2D scratch are
 * overwritten by one node after another, so two evaluations must not share a workspace at the same
 * time. The create and destroy functions pair up on one allocator.
 */
#include "Runtime/Animation/BlendTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr float kInvPi = 1.0f / 3.14159265f;

// The float parameter with the ID; false when no entry carries it or its index is out of range.
bool ParameterValue(const BlendTreeInput& input, uint32_t id, float* value)
{
    if (input.m_Values == nullptr || input.m_ValueArray == nullptr || input.m_Values->m_ValueArray.IsNull())
        return false;
    const ValueConstant* entries = input.m_Values->m_ValueArray.Get();
    for (uint32_t i = 0; i < input.m_Values->m_ValueArraySize; ++i)
    {
        if (entries[i].m_ID != id)
            continue;
        const uint32_t index = entries[i].m_Index;
        // The first entry with the ID decides, even if a later one has a usable index. On failure
        // *value keeps what the caller put there.
        if (index >= input.m_ValueArray->m_FloatCount || input.m_ValueArray->m_FloatValues.IsNull())
            return false;
        *value = input.m_ValueArray->m_FloatValues.Get()[index];
        return true;
    }
    return false;
}

bool IsOrigin(const Vector2f& p)
{
    return p.x == 0.0f && p.y == 0.0f;
}

// Gives zeroed bytes without running constructors, so T must be valid as all zeros and need no
// more than 4-byte alignment. Null means either a count of 0 or a failed allocation; the caller
// has to tell them apart by the count.
template <class T> T* AllocateArray(uint32_t count, BlobAllocator& allocator)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(size_t(count) * sizeof(T), 4);
    if (memory != nullptr)
        std::memset(memory, 0, size_t(count) * sizeof(T));
    return static_cast<T*>(memory);
}

// How much of child i is left on the way towards child j, where s holds each child's signed angle
// to the input and the difference in magnitude. It is 1 when the input sits on child i and falls
// as the input moves along the pair vector. With a pair vector of (1, 0), an angle of 0.25 and
// neither child at the origin, it gives 1 - 0.25 = 0.75.
float FreeformDirectionalPairWeight(const Blend2dDataConstant& data, uint32_t n, uint32_t i, uint32_t j,
                                    const Vector2f* s, bool inputAtOrigin)
{
    const uint32_t k = i + j * n;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    float vx = data.m_ChildPairVectorArray.Get()[k].x;
    const float vy = data.m_ChildPairVectorArray.Get()[k].y;
    const float f = data.m_ChildPairAvgMagInvArray.Get()[k];
    const float ai = s[i].x;
    const float mi = s[i].y;
    float c = ai;
    // A child at the origin has no direction, so the stored pair angle is replaced by the angle
    // between the input and the other child. An input at the origin has none either; taking c = vx
    // then leaves the magnitude to decide.
    if (IsOrigin(positions[i]))
        vx = s[j].x;
    else if (IsOrigin(positions[j]))
        vx = ai;
    else if (vx == 0.0f || inputAtOrigin)
        c = vx;
    return 1.0f - (f * mi * vy + c * vx) / (vx * vx + vy * vy);
}

// The 2D data covers n children: positions, magnitudes, n × n pair entries, neighbour lists.
bool Has2dData(const Blend2dDataConstant* data, uint32_t n, bool freeform)
{
    if (data == nullptr || data->m_ChildPositionCount < n || data->m_ChildPositionArray.IsNull())
        return false;
    // The simple directional rule reads nothing but the positions.
    if (!freeform)
        return true;
    // Multiplied in 64 bits, because 65536 × 65536 would wrap to 0 in 32 bits and let arrays that
    // are too short pass.
    const uint64_t pairs = uint64_t(n) * n;
    return data->m_ChildMagnitudeCount >= n && !data->m_ChildMagnitudeArray.IsNull() &&
           data->m_ChildPairVectorCount >= pairs && !data->m_ChildPairVectorArray.IsNull() &&
           data->m_ChildPairAvgMagInvCount >= pairs && !data->m_ChildPairAvgMagInvArray.IsNull() &&
           data->m_ChildNeighborListCount >= n && !data->m_ChildNeighborListArray.IsNull();
}
} // namespace

// A missing clip has length 0, so it adds nothing to the blended duration.
float BlendTreeClipTable::Length(uint32_t index) const
{
    if (clips == nullptr || index >= count || clips[index] == nullptr)
        return 0.0f;
    return clips[index]->m_StopTime - clips[index]->m_StartTime;
}

BlendTreeInput* CreateBlendTreeInput(BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeInput), alignof(BlendTreeInput));
    return memory != nullptr ? new (memory) BlendTreeInput() : nullptr;
}

void DestroyBlendTreeInput(BlendTreeInput* input, BlobAllocator& allocator)
{
    ReleaseBlob(input, allocator);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeOutput), alignof(BlendTreeOutput));
    if (memory == nullptr)
        return nullptr;
    BlendTreeOutput* output = new (memory) BlendTreeOutput();
    if (leafCapacity != 0)
    {
        void* leaves =
            allocator.Allocate(size_t(leafCapacity) * sizeof(BlendTreeLeaf), alignof(BlendTreeLeaf));
        // The caller gets a complete output or null, so the half-built one is freed here.
        if (leaves == nullptr)
        {
            allocator.Free(output);
            return nullptr;
        }
        output->leaves = static_cast<BlendTreeLeaf*>(leaves);
        for (uint32_t i = 0; i < leafCapacity; ++i)
            new (output->leaves + i) BlendTreeLeaf();
        output->leafCapacity = leafCapacity;
    }
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    ReleaseBlob(output->leaves, allocator);
    allocator.Free(output);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCapacity, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(BlendTreeWorkspace), alignof(BlendTreeWorkspace));
    if (memory == nullptr)
        return nullptr;
    BlendTreeWorkspace* workspace = new (memory) BlendTreeWorkspace();
    // All three arrays get the node capacity. That is enough for the child arrays because
    // EvaluateBlendTree skips a node with more children than this.
    workspace->nodeWeights = AllocateArray<float>(nodeCapacity, allocator);
    workspace->childWeights = AllocateArray<float>(nodeCapacity, allocator);
    workspace->work = AllocateArray<Vector2f>(nodeCapacity, allocator);
    // With a capacity of 0 the arrays are null by design, so null counts as a failure only for a
    // larger capacity.
    if (nodeCapacity != 0 && (workspace->nodeWeights == nullptr || workspace->childWeights == nullptr ||
                              workspace->work == nullptr))
    {
        DestroyBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    workspace->nodeCapacity = nodeCapacity;
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    ReleaseBlob(workspace->nodeWeights, allocator);
    ReleaseBlob(workspace->childWeights, allocator);
    ReleaseBlob(workspace->work, allocator);
    allocator.Free(workspace);
}

// Each child's weight is a tent that peaks at its own threshold and reaches 0 at its neighbours';
// the thresholds must ascend. For thresholds 0, 1, 3 and x = 1.5 the weights are 0, (1.5 - 3) / (1
// - 3) = 0.75 and (1.5 - 1) / (3 - 1) = 0.25.
void Blend1DWeights(const Blend1dDataConstant& data, uint32_t n, float x, float* weights)
{
    const float* t = data.m_ChildThresholdArray.Get();
    if (n == 0 || t == nullptr)
        return;
    // Clamping gives the end child full weight when x lies outside the thresholds.
    x = std::min(std::max(x, t[0]), t[n - 1]);
    for (uint32_t k = 0; k < n; ++k)
    {
        float w;
        if (x >= t[k])
        {
            if (k == n - 1)
                w = 1.0f;
            else
            {
                const float u = t[k + 1];
                // Equal thresholds would divide by 0, so the child takes 1 instead.
                w = x <= u ? (t[k] == u ? 1.0f : (x - u) / (t[k] - u)) : 0.0f;
            }
        }
        else if (k == 0)
            w = 1.0f;
        else
        {
            const float u = t[k - 1];
            w = x >= u ? (t[k] == u ? 1.0f : (x - u) / (t[k] - u)) : 0.0f;
        }
        weights[k] = w;
    }
}

// Blends the nearest child direction on either side of the input with the centre, using the
// input's coordinates in the triangle of the two children and the origin. Only the chosen children
// are written after the initial clear, so the early returns leave the others at 0.
void Blend2DSimpleDirectionalWeights(const Blend2dDataConstant& data, uint32_t n, float x, float y,
                                     float* weights)
{
    std::fill(weights, weights + n, 0.0f);
    if (n == 0)
        return;
    if (n == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    const Vector2f* p = data.m_ChildPositionArray.Get();
    // An input at the origin has no direction to pick a pair by: a child at the origin takes
    // everything, otherwise all share equally.
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < n; ++i)
            if (IsOrigin(p[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        std::fill(weights, weights + n, 1.0f / float(n));
        return;
    }
    int centre = -1, a = -1, b = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (IsOrigin(p[i]))
        {
            if (centre != -1)
                return; // two children at the centre: every weight stays 0
            centre = int(i);
            continue;
        }
        const float length = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
        const float dx = p[i].x / length, dy = p[i].y / length;
        // The input is not normalised, but its length scales each child's dot product alike, so
        // the largest still marks the smallest angle.
        const float dot = dx * x + dy * y;
        const float side = dx * y - dy * x;
        // A positive side means the input is counter-clockwise of the child. So a is the closest
        // child clockwise of the input, and b the closest on the other side or exactly in line.
        if (side > 0.0f)
        {
            if (dot > bestA)
            {
                bestA = dot;
                a = int(i);
            }
        }
        else if (dot > bestB)
        {
            bestB = dot;
            b = int(i);
        }
    }
    // Without a child on both sides there is no pair, and the whole weight stays with the centre
    // share.
    float wC = 1.0f;
    if (a != -1 && b != -1)
    {
        // Solves input = wA * pa + wB * pb, the rest going to the centre. For pa (1, 0), pb (0, 1)
        // and input (0.5, 0.25), wA is 0.5, wB 0.25 and wC 0.25.
        const Vector2f& pa = p[a];
        const Vector2f& pb = p[b];
        const float det = pa.x * pb.y - pa.y * pb.x;
        float wA = (pb.y * x - pb.x * y) / det;
        float wB = (pa.x * y - pa.y * x) / det;
        wC = 1.0f - wA - wB;
        if (wC >= 0.0f)
        {
            // More than 1 means wA + wB is negative: the input points away from the pair, as when
            // the gap between them exceeds half a turn. The pair then gets nothing.
            if (wC > 1.0f)
            {
                wA = wB = 0.0f;
                wC = 1.0f;
            }
            weights[a] = wA;
            weights[b] = wB;
        }
        else
        {
            // The input lies beyond the line between the two children, so their weights are scaled
            // to sum to 1. With the same children, input (2, 1) gives 2/3 and 1/3.
            weights[a] = wA / (wA + wB);
            weights[b] = wB / (wA + wB);
            wC = 0.0f;
        }
    }
    // Without a centre child its share is spread over all n children, the pair included. With just
    // the two children above and wC = 0.25, 0.5 and 0.25 become 0.625 and 0.375.
    if (centre != -1)
        weights[centre] = wC;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += wC / float(n);
}

// Weighs children by both angle and distance from the origin. A first pass stores each child's
// offset from the input in s; it must finish before the second, since the pair weight reads the
// entries of both children. s needs room for n entries.
void Blend2DFreeformDirectionalWeights(const Blend2dDataConstant& data, uint32_t n, float x, float y,
                                       Vector2f* s, float* weights)
{
    if (n == 0)
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    const float* magnitudes = data.m_ChildMagnitudeArray.Get();
    const MotionNeighborList* neighbours = data.m_ChildNeighborListArray.Get();
    const bool inputAtOrigin = x == 0.0f && y == 0.0f;
    const float m = std::sqrt(x * x + y * y);
    for (uint32_t i = 0; i < n; ++i)
    {
        float angle = 0.0f;
        if (!inputAtOrigin && !IsOrigin(p[i]))
        {
            const float length = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
            // Rounding can push the cosine just past 1, where acos would return NaN.
            const float cosine = std::clamp((p[i].x * x + p[i].y * y) / (length * m), -1.0f, 1.0f);
            angle = std::acos(cosine);
            // acos loses the side, so the cross product restores it: positive when the input is
            // counter-clockwise of the child.
            if (p[i].x * y - p[i].y * x < 0.0f)
                angle = -angle;
        }
        s[i] = Vector2f(angle, m - magnitudes[i]);
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The starting limit falls from 1 in the child's own direction to 0 in the opposite one; a
        // quarter turn away gives 0.5.
        float w = 1.0f - std::fabs(s[i].x) * kInvPi;
        const MotionNeighborList& list = neighbours[i];
        for (uint32_t k = 0; !list.m_NeighborArray.IsNull() && k < list.m_NeighborCount; ++k)
        {
            const uint32_t j = list.m_NeighborArray.Get()[k];
            // An index past the children would read beyond s and the pair arrays.
            if (j >= n)
                continue;
            const float h = FreeformDirectionalPairWeight(data, n, i, j, s, inputAtOrigin);
            // The weight is the minimum over the neighbours, so once one cuts it to 0 the rest
            // cannot raise it.
            if (h <= 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
        sum += w;
    }
    // Either branch makes the weights sum to 1; the equal share also avoids dividing by 0 when
    // each child was cut off.
    if (sum <= 0.0f)
        std::fill(weights, weights + n, 1.0f / float(n));
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] *= 1.0f / sum;
}

// Like the directional rule, but with plain offsets in the parameter plane, so direction from the
// origin plays no part. s needs room for n entries.
void Blend2DFreeformCartesianWeights(const Blend2dDataConstant& data, uint32_t n, float x, float y,
                                     Vector2f* s, float* weights)
{
    if (n == 0)
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    const Vector2f* v = data.m_ChildPairVectorArray.Get();
    const float* f = data.m_ChildPairAvgMagInvArray.Get();
    const MotionNeighborList* neighbours = data.m_ChildNeighborListArray.Get();
    for (uint32_t i = 0; i < n; ++i)
        s[i] = Vector2f(x - p[i].x, y - p[i].y);
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        float w = 1.0f;
        const MotionNeighborList& list = neighbours[i];
        for (uint32_t k = 0; !list.m_NeighborArray.IsNull() && k < list.m_NeighborCount; ++k)
        {
            const uint32_t j = list.m_NeighborArray.Get()[k];
            if (j == i || j >= n)
                continue;
            const uint32_t pair = i + j * n;
            // Projects the input's offset from child i onto the pair vector. With a vector of (2,
            // 0), a factor of 0.25 and an offset of (0.5, 0), h is 1 - 1 * 0.25 = 0.75.
            const float h = 1.0f - (v[pair].y * s[i].y + s[i].x * v[pair].x) * f[pair];
            if (h < 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
        sum += w;
    }
    // A sum of 0 (every child cut off by a neighbour) shares the weight equally, as the
    // directional rule does, rather than dividing by 0.
    if (sum <= 0.0f)
        std::fill(weights, weights + n, 1.0f / float(n));
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] *= 1.0f / sum;
}

// Checks the data and parameters of the node's blend type before running its rule. On false
// childWeights may still hold old values, so the caller must fill it. childWeights and, for the
// freeform types, workspace.work must have room for the node's children.
bool ComputeBlendChildWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input,
                              BlendTreeWorkspace& workspace, float* childWeights)
{
    const uint32_t n = node.m_ChildCount;
    float x = 0.0f, y = 0.0f;
    switch (node.m_BlendType)
    {
    case kBlendTreeSimple1D:
    {
        const Blend1dDataConstant* data = node.m_Blend1dData.Get();
        if (data == nullptr || data->m_ChildThresholdCount < n ||
            !ParameterValue(input, node.m_BlendEventID, &x))
            return false;
        Blend1DWeights(*data, n, x, childWeights);
        return true;
    }
    case kBlendTreeSimpleDirectional2D:
    case kBlendTreeFreeformDirectional2D:
    case kBlendTreeFreeformCartesian2D:
    {
        const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        const bool freeform = node.m_BlendType != kBlendTreeSimpleDirectional2D;
        if (!Has2dData(data, n, freeform) || !ParameterValue(input, node.m_BlendEventID, &x) ||
            !ParameterValue(input, node.m_BlendEventYID, &y))
            return false;
        if (node.m_BlendType == kBlendTreeSimpleDirectional2D)
            Blend2DSimpleDirectionalWeights(*data, n, x, y, childWeights);
        else if (node.m_BlendType == kBlendTreeFreeformDirectional2D)
            Blend2DFreeformDirectionalWeights(*data, n, x, y, workspace.work, childWeights);
        else
            Blend2DFreeformCartesianWeights(*data, n, x, y, workspace.work, childWeights);
        return true;
    }
    case kBlendTreeDirect:
    {
        const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
        if (data == nullptr || data->m_ChildBlendEventIDCount < n ||
            (n != 0 && data->m_ChildBlendEventIDArray.IsNull()))
            return false;
        float total = 0.0f;
        for (uint32_t k = 0; k < n; ++k)
        {
            const uint32_t id = data->m_ChildBlendEventIDArray.Get()[k];
            float v = 0.0f;
            // Unlike the other types, a missing parameter does not fail the node here: that child
            // alone gets 0.
            if (id == 0xFFFFFFFFu || !ParameterValue(input, id, &v))
                v = 0.0f;
            childWeights[k] = std::max(v, 0.0f);
            total += v; // negative values count as they are
        }
        // Only totals above 1 are scaled down, so 1.5 and 0.5 become 0.75 and 0.25, while 0.25 and
        // 0.25 stay as they are.
        if (data->m_NormalizedBlendValues && total > 1.0f)
            for (uint32_t k = 0; k < n; ++k)
                childWeights[k] /= total;
        return true;
    }
    default:
        return false;
    }
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const BlendTreeClipTable& clips)
{
    // A clip index of -1 marks an unused leaf. Used leaves are packed from the front, so a reader
    // can stop at the first -1.
    for (uint32_t i = 0; i < output.leafCapacity; ++i)
        output.leaves[i].clipIndex = -1;
    output.duration = 0.0f;
    // Nodes beyond the workspace's capacity are ignored, both here and as children.
    const uint32_t nodeCount =
        tree.m_NodeArray.IsNull() ? 0 : std::min(tree.m_NodeCount, workspace.nodeCapacity);
    float duration = 0.0f;
    float leafSum = 0.0f;
    int32_t ordinal = 0;
    uint32_t slot = 0;
    float* weights = workspace.nodeWeights;
    if (nodeCount != 0)
    {
        // Nodes that no parent reaches must weigh 0, not what the last evaluation left.
        std::fill(weights, weights + nodeCount, 0.0f);
        weights[0] = 1.0f;
    }
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray.Get()[i].Get();
        if (node == nullptr)
            continue;
        // An ID with all bits set marks an inner node; any other value makes the node a clip leaf.
        if (node->m_ClipID != 0xFFFFFFFFu)
        {
            if (weights[i] > 0.0f && slot < output.leafCapacity)
            {
                BlendTreeLeaf& leaf = output.leaves[slot++];
                leaf.weight = weights[i];
                leaf.clipIndex = int32_t(node->m_ClipID);
                leaf.timeScale = node->m_Duration != 0.0f ? 1.0f / node->m_Duration : 1.0f;
                leaf.mirror = node->m_Mirror;
                leaf.cycleOffset = node->m_CycleOffset;
                leaf.leafOrdinal = ordinal;
                // A clip of 2 seconds with an m_Duration of 1.5 and weight 0.5 adds 1.5. The
                // absolute value lets a negative m_Duration count by its size.
                duration += std::fabs(clips.Length(node->m_ClipID) * node->m_Duration) * weights[i];
                leafSum += weights[i];
            }
            // Counts clip nodes with weight 0 or without a free slot too, so a leaf keeps its
            // ordinal while weights change and its slot moves.
            ++ordinal;
            continue;
        }
        const uint32_t children = node->m_ChildCount;
        if (children == 0 || node->m_ChildIndices.IsNull() || children > workspace.nodeCapacity)
            continue;
        float* cw = workspace.childWeights;
        // A node that computes no child weights (a missing parameter, an unknown type) gives
        // its children 0 rather than what an earlier node left in the scratch array.
        if (!ComputeBlendChildWeights(*node, input, workspace, cw))
            std::fill(cw, cw + children, 0.0f);
        for (uint32_t k = 0; k < children; ++k)
        {
            const uint32_t child = node->m_ChildIndices.Get()[k];
            // The weight is assigned, not added, so a node listed under two parents keeps the
            // later one's.
            if (child < nodeCount)
                weights[child] = cw[k] * weights[i];
        }
    }
    // With no weighted leaf the duration falls back to 1, so it is not left at 0. A leaf sum below
    // 1 is divided out: one 2-second leaf at weight 0.5 gives 1 / 0.5 = 2. A sum above 1, possible
    // with the direct type, is left as it is.
    if (leafSum == 0.0f)
        duration = 1.0f;
    else if (leafSum < 1.0f)
        duration /= leafSum;
    output.duration = duration;
}

BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipIndex, BlobAllocator& allocator)
{
    void* treeMemory = allocator.Allocate(sizeof(BlendTreeConstant), alignof(BlendTreeConstant));
    void* slots = allocator.Allocate(sizeof(OffsetPtr<BlendTreeNodeConstant>),
                                     alignof(OffsetPtr<BlendTreeNodeConstant>));
    void* nodeMemory = allocator.Allocate(sizeof(BlendTreeNodeConstant), alignof(BlendTreeNodeConstant));
    // All three blocks are checked together, before anything is built in them, so a failure only
    // has to give back memory.
    if (treeMemory == nullptr || slots == nullptr || nodeMemory == nullptr)
    {
        ReleaseBlob(treeMemory, allocator);
        ReleaseBlob(slots, allocator);
        ReleaseBlob(nodeMemory, allocator);
        return nullptr;
    }
    BlendTreeConstant* tree = new (treeMemory) BlendTreeConstant();
    auto* slot = new (slots) OffsetPtr<BlendTreeNodeConstant>();
    BlendTreeNodeConstant* node = new (nodeMemory) BlendTreeNodeConstant();
    node->m_ClipID = clipIndex;
    // A factor of 1 makes the leaf's time scale 1 and its duration the clip's own length.
    node->m_Duration = 1.0f;
    slot->Set(node);
    tree->m_NodeArray.Set(slot);
    tree->m_NodeCount = 1;
    return tree;
}

// Only for trees from CreateSingleClipBlendTree: it frees the first node and ignores m_NodeCount.
// The node and the slot go before the tree, as they are reached through it.
void DestroySingleClipBlendTree(BlendTreeConstant* tree, BlobAllocator& allocator)
{
    if (tree == nullptr)
        return;
    if (OffsetPtr<BlendTreeNodeConstant>* slots = tree->m_NodeArray.Get())
    {
        ReleaseBlob(slots[0].Get(), allocator);
        allocator.Free(slots);
    }
    allocator.Free(tree);
}

float DampValue(float value, float dampTime, float target, float deltaTime)
{
    if (dampTime > 0.0f)
    {
        // The step covers t / (t + dampTime) of the remaining distance, so it never overshoots:
        // with both at 0.1 the value moves halfway to the target. A delta of 0 changes nothing,
        // and a negative one also moves towards the target.
        const float t = std::fabs(deltaTime);
        return value + (target - value) * t / (t + dampTime);
    }
    // Without a positive damp time the target is reached at once.
    return target;
}
