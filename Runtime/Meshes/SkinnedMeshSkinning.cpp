/*
 * Turns a filled record of source vertices, bone matrices and shape weights into deformed vertices
 * at the record's destination. A record starts in SkinMeshInfo::Allocate, is filled by its owner,
 * and passes through DeformSkinnedMeshJob, which deforms it and then frees it. DeformSkinnedMesh
 * first waits for the record's dependency, then adds blend shapes into a temporary copy, and only
 * then skins that copy, so bones move vertices that are already shaped. DispatchSkinningKernel
 * checks layout and bone indices once per record, which lets the templated kernels run without
 * checks per vertex. The record is the only state the stages share.
 */
#include "Runtime/Meshes/SkinnedMeshSkinning.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>

namespace
{
// A vertex of the last-vertex step: position, normal and tangent (40 bytes) fit with room
// for the 16-byte lanes the kernels touch.
const int kSkinScratchVertexSize = 48;

// The weighted sum of one vertex's bone matrices. Blending the matrices first means position,
// normal and tangent each need one transform, not one per bone.
struct SkinBlendedMatrix
{
    float m[16];
};

// Adds to what is already in the result, so the caller must zero it before the first bone.
inline void SkinAccumulate(SkinBlendedMatrix& out, const Matrix4x4f& bone, float weight)
{
    const float* data = bone.GetPtr();
    for (int i = 0; i < 16; ++i)
        out.m[i] += weight * data[i];
}

// Column-major: element (row, column) sits at m[row + column * 4].
inline void SkinTransformLane(const SkinBlendedMatrix& matrix, const uint8_t* in, uint8_t* out, bool asPoint)
{
    // Vectors sit at offsets that need not be multiples of 16, so lanes are copied in and out with
    // memcpy. Computing into a local result also keeps the inputs intact when source and
    // destination are the same memory.
    float lane[4];
    std::memcpy(lane, in, sizeof(lane));
    float result[4];
    for (int row = 0; row < 3; ++row)
    {
        // Directions skip the translation column and are not renormalised afterwards, so scale in
        // a bone matrix also changes the length of normals and tangents.
        float value = matrix.m[row] * lane[0] + matrix.m[row + 4] * lane[1] + matrix.m[row + 8] * lane[2];
        if (asPoint)
            value += matrix.m[row + 12];
        result[row] = value;
    }
    // The fourth lane is the source's: the store leaves what follows the vector as it was,
    // and a tangent keeps its handedness.
    result[3] = lane[3];
    std::memcpy(out, result, sizeof(result));
}

// Builds one vertex's matrix from its influence record: all weights first, then all indices.
// Weights are used as stored, without normalising. For example, weights 0.75 and 0.25 on bones
// translated by x = 4 and x = 8 give a translation of 3 + 2 = 5.
template <int kBones>
inline void SkinBlend(const Matrix4x4f* bones, const uint8_t* influence, SkinBlendedMatrix& out)
{
    // A one-bone record is just a 4-byte index with an implied weight of 1, so the matrix is
    // copied whole.
    if (kBones == 1)
    {
        uint32_t index;
        std::memcpy(&index, influence, 4);
        std::memcpy(out.m, bones[index].GetPtr(), sizeof(out.m));
        return;
    }
    float weights[kBones];
    uint32_t indices[kBones];
    std::memcpy(weights, influence, sizeof(weights));
    std::memcpy(indices, influence + sizeof(weights), sizeof(indices));
    std::memset(out.m, 0, sizeof(out.m));
    for (int i = 0; i < kBones; ++i)
        SkinAccumulate(out, bones[indices[i]], weights[i]);
}

// Bytes per influence record: four for a lone index, otherwise 4 bytes of weight plus 4 bytes of
// index per bone, so 2 bones take 16 and 4 bones take 32. SkinInfluencesFitBones walks the same
// strides, and the two must stay in step.
template <int kBones> constexpr int SkinInfluenceStride()
{
    return kBones == 1 ? 4 : (kBones == 2 ? 16 : 32);
}

// Skins a run of consecutive vertices. Each store writes 16 bytes for a 12-byte vector, so with
// position at 0 and normal at 12 the position store also covers normal.x. Writing position, then
// normal, then tangent lets the later store put the right value there. A spill past the end of a
// vertex is likewise overwritten when the next vertex is written.
template <int kBones, bool kNormals, bool kTangents>
void SkinVertices(const SkinMeshInfo& info, const uint8_t* source, uint8_t* destination,
                  const uint8_t* influence, int count)
{
    const int normalOffset = info.normalOffset;
    const int tangentOffset = info.tangentOffset;
    SkinBlendedMatrix matrix;
    for (int v = 0; v < count; ++v)
    {
        SkinBlend<kBones>(info.boneMatrices, influence, matrix);
        SkinTransformLane(matrix, source, destination, true);
        if (kNormals)
            SkinTransformLane(matrix, source + normalOffset, destination + normalOffset, false);
        if (kTangents)
            SkinTransformLane(matrix, source + tangentOffset, destination + tangentOffset, false);
        source += info.sourceStride;
        destination += info.destinationStride;
        influence += SkinInfluenceStride<kBones>();
    }
}

// Skins all but the last vertex directly in the buffers, then the last one through the scratch
// records. With a count of 1 the direct run is empty and only the scratch step works.
template <int kBones, bool kNormals, bool kTangents> void SkinKernel(const SkinMeshInfo& info)
{
    const int count = info.vertexCount;
    if (count <= 0)
        return;
    const uint8_t* source = static_cast<const uint8_t*>(info.source);
    uint8_t* destination = static_cast<uint8_t*>(info.destination);
    const uint8_t* influences = static_cast<const uint8_t*>(info.influences);
    SkinVertices<kBones, kNormals, kTangents>(info, source, destination, influences, count - 1);

    // The last vertex through scratch records: its 16-byte lanes may reach past the buffers.
    const size_t last = size_t(count - 1);
    alignas(16) uint8_t scratchIn[kSkinScratchVertexSize] = {};
    alignas(16) uint8_t scratchOut[kSkinScratchVertexSize] = {};
    const int sourceBytes =
        info.sourceStride < kSkinScratchVertexSize ? info.sourceStride : kSkinScratchVertexSize;
    const int destinationBytes =
        info.destinationStride < kSkinScratchVertexSize ? info.destinationStride : kSkinScratchVertexSize;
    std::memcpy(scratchIn, source + last * info.sourceStride, sourceBytes);
    // The destination's present bytes are loaded first because the whole vertex is copied back
    // below. Bytes no kernel store touches, such as further channels, would otherwise be replaced
    // by zeros.
    std::memcpy(scratchOut, destination + last * info.destinationStride, destinationBytes);
    SkinVertices<kBones, kNormals, kTangents>(info, scratchIn, scratchOut,
                                              influences + last * SkinInfluenceStride<kBones>(), 1);
    std::memcpy(destination + last * info.destinationStride, scratchOut, destinationBytes);
}

// Turns the runtime channel flags into template arguments, so the loop over vertices carries no
// channel tests.
template <int kBones> void SkinKernelForChannels(const SkinMeshInfo& info)
{
    if (info.hasNormals && info.hasTangents)
        SkinKernel<kBones, true, true>(info);
    else if (info.hasNormals)
        SkinKernel<kBones, true, false>(info);
    else
        SkinKernel<kBones, false, false>(info);
}

// The lanes of the last vertex go through the 48-byte scratch records: every vector of the
// vertex must end inside them.
bool SkinLayoutFitsScratch(const SkinMeshInfo& info)
{
    // Twelve bytes is the least stride that holds a position.
    if (info.sourceStride < 12 || info.destinationStride < 12 || info.sourceStride > kSkinScratchVertexSize ||
        info.destinationStride > kSkinScratchVertexSize)
        return false;
    // The full 16-byte lane counts, not just the 12 bytes of the normal: offset 32 ends exactly at
    // 48 and passes, while 33 does not.
    if (info.hasNormals && (info.normalOffset < 0 || info.normalOffset + 16 > kSkinScratchVertexSize))
        return false;
    // The tangent offset matters only together with normals, since no kernel reads tangents alone.
    if (info.hasNormals && info.hasTangents &&
        (info.tangentOffset < 0 || info.tangentOffset + 16 > kSkinScratchVertexSize))
        return false;
    return true;
}

// Channel weights and frame factors at or below this leave their shape out.
const float kBlendShapeMinimumWeight = 0.0001f;

// Adds factor x delta to the three floats at the vertex's channel (unaligned safe).
inline void BlendShapeAddDelta(uint8_t* channel, const Vector3f& delta, float factor)
{
    float value[3];
    std::memcpy(value, channel, sizeof(value));
    value[0] += factor * delta.x;
    value[1] += factor * delta.y;
    value[2] += factor * delta.z;
    std::memcpy(channel, value, sizeof(value));
}

// A channel's three floats lie inside every vertex of the source layout.
inline bool BlendShapeChannelFits(int offset, int stride)
{
    // Unlike the skinning lanes, a delta touches exactly 12 bytes, so a channel may end flush with
    // the stride: offset 12 fits a stride of 24.
    return offset >= 0 && offset + 12 <= stride;
}
} // namespace

SkinMeshInfo* SkinMeshInfo::Allocate(int boneCount, int blendShapeCount)
{
    if (boneCount < 0 || blendShapeCount < 0)
        return nullptr;
    // Leaves room for the single matrix that DeformSkinnedMesh can apply to a record without
    // bones. Only the local count changes; the record's own boneCount stays 0.
    if (boneCount == 0 && blendShapeCount == 0)
        boneCount = 1;
    // Matrices come before weights so that they start on the block's 64-byte alignment. With 3
    // bones and 2 shapes, the weights begin 192 bytes after the record and end at 200.
    const size_t size = kSkinMeshInfoRecordSize + 64 * size_t(boneCount) + 4 * size_t(blendShapeCount);
    uint8_t* block = static_cast<uint8_t*>(
        malloc_internal(size, 64, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    // Only the record part is cleared. Matrices and weights hold arbitrary bytes, and the record's
    // counts remain 0 until the caller fills them in.
    std::memset(block, 0, kSkinMeshInfoRecordSize);
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    info->boneMatrices = reinterpret_cast<Matrix4x4f*>(block + kSkinMeshInfoRecordSize);
    info->blendShapeWeights =
        blendShapeCount > 0
            ? reinterpret_cast<float*>(block + kSkinMeshInfoRecordSize + 64 * size_t(boneCount))
            : nullptr;
    return info;
}

void SkinMeshInfo::Release(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // A job still running may be using this block, so the wait has to come before anything is
    // dropped or freed.
    if (info->dependency.HasOutstandingWork())
        SyncFence(info->dependency);
    if (info->sharedData != nullptr && info->sharedData->ReleaseRef())
        delete info->sharedData;
    // The record was built with placement new inside a raw block, so its destructor is called by
    // hand and the block goes back to the same label it came from.
    info->~SkinMeshInfo();
    free_alloc_internal(info, kMemTempJobAlloc);
}

// Costs one pass over all influence records. Bones with a weight of 0 are checked too, because the
// kernels read their matrices regardless.
bool SkinInfluencesFitBones(const SkinMeshInfo& info)
{
    if (info.influences == nullptr || info.boneMatrices == nullptr || info.boneCount <= 0)
        return false;
    const uint8_t* influence = static_cast<const uint8_t*>(info.influences);
    const uint32_t bones = uint32_t(info.boneCount);
    for (int v = 0; v < info.vertexCount; ++v)
    {
        // Slots that a 1- or 2-bone record does not fill stay 0, which always passes because there
        // is at least one bone.
        uint32_t indices[4] = {0, 0, 0, 0};
        if (info.bonesPerVertex == 1)
            std::memcpy(indices, influence, 4);
        else if (info.bonesPerVertex == 2)
            std::memcpy(indices, influence + 8, 8);
        else
            std::memcpy(indices, influence + 16, 16);
        // The comparison is unsigned: with 3 bones, index 3 fails, and so does a stored -1, which
        // reads as 4294967295.
        for (uint32_t index : indices)
            if (index >= bones)
                return false;
        influence += info.bonesPerVertex == 1 ? 4 : (info.bonesPerVertex == 2 ? 16 : 32);
    }
    return true;
}

// Needs at least two frames; ApplyBlendShapes handles single-frame channels before calling. With
// full weights 30, 60 and 100, a weight of 70 fails against 60, passes against 100 and gives k =
// 1. A weight of 120 passes neither test and also gives 1, the last span.
int FindBlendShapeFrame(int frameCount, const float* fullWeights, float weight)
{
    for (int k = 0; k < frameCount - 1; ++k)
        if (weight <= fullWeights[k + 1])
            return k;
    return frameCount - 2;
}

void ApplyBlendShapeFrame(const BlendShape& frame, const BlendShapeData& data, float factor,
                          const SkinMeshInfo& info, void* destination)
{
    // NaN factors (frames sharing one full weight) fail this test as well.
    if (!(factor > kBlendShapeMinimumWeight))
        return;
    // Holds the last frame for weights beyond its full weight. With a last span of 60 to 100 and a
    // weight of 120, the factors are -0.5 and 1.5: the first is dropped above and the second
    // becomes 1.
    factor = std::min(factor, 1.0f);
    const int stride = info.sourceStride;
    if (stride < 12 || info.vertexCount <= 0)
        return;
    // The sum is taken in 64 bits so that a large first index cannot wrap round and pass the test.
    if (uint64_t(frame.firstVertex) + frame.vertexCount > data.vertices.size())
        return;
    const bool outputNormals = info.hasNormals && BlendShapeChannelFits(info.normalOffset, stride);
    const bool outputTangents = info.hasTangents && BlendShapeChannelFits(info.tangentOffset, stride);
    const bool normals = outputNormals && frame.hasNormals;
    // Tangent deltas are added only where normal deltas are, so a frame without normals changes
    // positions alone.
    const bool tangents = normals && outputTangents && frame.hasTangents;
    uint8_t* vertices = static_cast<uint8_t*>(destination);
    const uint32_t vertexCount = uint32_t(info.vertexCount);
    const BlendShapeVertex* record = data.vertices.data() + frame.firstVertex;
    // Records are sparse: each names the vertex it moves, and vertices without a record keep their
    // values.
    for (uint32_t i = 0; i < frame.vertexCount; ++i, ++record)
    {
        // Records may outlive a reduction of the vertex count: those past the end are left out.
        if (record->index >= vertexCount)
            continue;
        uint8_t* vertex = vertices + size_t(record->index) * size_t(stride);
        BlendShapeAddDelta(vertex, record->vertex, factor);
        if (normals)
            BlendShapeAddDelta(vertex + info.normalOffset, record->normal, factor);
        // The tangent's w (handedness) is not blended.
        if (tangents)
            BlendShapeAddDelta(vertex + info.tangentOffset, record->tangent, factor);
    }
}

void ApplyBlendShapes(const SkinMeshInfo& info, void* destination)
{
    if (destination == nullptr || info.source == nullptr || info.vertexCount <= 0 || info.sourceStride <= 0)
        return;
    // The undeformed vertices go in first because every channel adds its deltas on top. Channels
    // therefore accumulate, and with no active channel the result is a plain copy.
    std::memcpy(destination, info.source, size_t(info.sourceStride) * size_t(info.vertexCount));
    const BlendShapeData* data = info.blendShapeData;
    if (data == nullptr || info.blendShapeWeights == nullptr || info.blendShapeWeightCount <= 0)
        return;
    const size_t channelCount = std::min(size_t(info.blendShapeWeightCount), data->channels.size());
    // A frame's shape and its full weight share one index in two arrays, so the shorter array sets
    // the limit.
    const size_t frameLimit = std::min(data->shapes.size(), data->fullWeights.size());
    for (size_t c = 0; c < channelCount; ++c)
    {
        const float weight = info.blendShapeWeights[c];
        if (!(weight > kBlendShapeMinimumWeight))
            continue;
        const BlendShapeChannel& channel = data->channels[c];
        const int32_t first = channel.frameIndex;
        const int32_t count = channel.frameCount;
        if (first < 0 || count <= 0 || int64_t(first) + count > int64_t(frameLimit))
            continue;
        const float* fullWeights = data->fullWeights.data() + first;
        // Below the first full weight the shape fades in from the undeformed mesh: weight 15
        // against a first full weight of 30 applies half of that frame. A single-frame channel
        // takes this path at any weight, and the clamp in ApplyBlendShapeFrame stops it at the
        // full shape.
        if (weight < fullWeights[0] || count == 1)
        {
            ApplyBlendShapeFrame(data->shapes[first], *data, weight / fullWeights[0], info, destination);
            continue;
        }
        const int k = FindBlendShapeFrame(count, fullWeights, weight);
        // Cross-fades the two frames around the weight. For 70 between 60 and 100, t is 10 / 40 =
        // 0.25, so frame k gets 0.75 and the next frame 0.25.
        const float t = (weight - fullWeights[k]) / (fullWeights[k + 1] - fullWeights[k]);
        ApplyBlendShapeFrame(data->shapes[first + k], *data, 1.0f - t, info, destination);
        ApplyBlendShapeFrame(data->shapes[first + k + 1], *data, t, info, destination);
    }
}

void DispatchSkinningKernel(SkinMeshInfo& info)
{
    // This has to precede the influence check, which reads any count other than 1 or 2 as the
    // 4-bone layout.
    if (info.bonesPerVertex != 1 && info.bonesPerVertex != 2 && info.bonesPerVertex != 4)
        return;
    // The kernels index the matrices without checks: a record naming a missing bone, or a
    // vertex layout the scratch step cannot hold, is not skinned at all.
    if (!SkinLayoutFitsScratch(info) || !SkinInfluencesFitBones(info))
        return;
    switch (info.bonesPerVertex)
    {
    case 1:
        SkinKernelForChannels<1>(info);
        break;
    case 2:
        SkinKernelForChannels<2>(info);
        break;
    default:
        SkinKernelForChannels<4>(info);
        break;
    }
}

// Runs at once on the calling thread and neither frees the record nor looks at
// destinationOverride; both are left to DeformSkinnedMeshJob.
void DeformSkinnedMesh(SkinMeshInfo& info)
{
    // The wait comes before any read of the record, since the work it depends on may still be
    // producing its inputs.
    if (info.dependency.HasOutstandingWork())
        SyncFence(info.dependency);
    if (info.destination == nullptr || info.vertexCount <= 0 || info.source == nullptr ||
        info.sourceStride <= 0)
        return;
    const size_t bytes = size_t(info.sourceStride) * size_t(info.vertexCount);
    const bool hasShapes = info.blendShapeWeightCount > 0;
    const bool hasBones = info.boneCount > 0;
    if (!hasShapes && !hasBones)
    {
        std::memcpy(info.destination, info.source, bytes);
        // The positions are transformed in place in the destination after the copy; normals and
        // tangents stay as copied.
        if (info.boneMatrices != nullptr)
            TransformPoints3x3(*info.boneMatrices, static_cast<const Vector3f*>(info.destination),
                               size_t(info.sourceStride), static_cast<Vector3f*>(info.destination),
                               size_t(info.destinationStride), size_t(info.vertexCount));
        return;
    }
    void* scratch = nullptr;
    const void* originalSource = info.source;
    if (hasShapes)
    {
        // The shapes go into a scratch copy of the source: the skinning source with bones,
        // else copied to the destination.
        scratch = malloc_internal(bytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        if (scratch == nullptr)
            return;
        ApplyBlendShapes(info, scratch);
        // The kernels read from info.source, so pointing it at the blended copy is all that links
        // the two stages.
        if (hasBones)
            info.source = scratch;
        else
            std::memcpy(info.destination, scratch, bytes);
    }
    if (hasBones)
        DispatchSkinningKernel(info);
    // The scratch block is freed next, so the record must get its own source back or it would keep
    // a dangling pointer.
    info.source = originalSource;
    if (scratch != nullptr)
        free_alloc_internal(scratch, kMemTempAlloc);
}

// Takes ownership of the record: it is freed here even when the deformation returned early, so
// whoever queued the job must not use the record after it has run.
void DeformSkinnedMeshJob(void* skinMeshInfo)
{
    SkinMeshInfo* info = static_cast<SkinMeshInfo*>(skinMeshInfo);
    if (info == nullptr)
        return;
    // Read only when the job runs, so the destination can still be supplied after the record was
    // prepared.
    if (info->destinationOverride != nullptr)
        info->destination = info->destinationOverride;
    DeformSkinnedMesh(*info);
    SkinMeshInfo::Release(info);
}
