// The occlusion kit's tome parser on outside data (the occlusion bytes of scene files): a
// tome that loads answers its counts and a camera query, box tests and a merge over it.

#include "Platform/OcclusionKit/OcclusionKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Loads the input as a tome and, if it is accepted, reads the user indices, runs two camera
// queries into separate occlusion buffers, merges these and tests a box. The answers are
// discarded, so an input fails only by crashing, hanging or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const OcclusionKit::Tome* tome = OcclusionKit::LoadTome(data, size);
    if (tome == nullptr)
        return 0;
    const uint32_t objects = OcclusionKit::GetObjectCount(tome);
    const uint32_t clusters = OcclusionKit::GetClusterCount(tome);
    for (uint32_t i = 0; i < objects; ++i)
        (void)OcclusionKit::GetObjectUserIndex(tome, i);
    for (uint32_t i = 0; i < OcclusionKit::GetGateCount(tome); ++i)
        (void)OcclusionKit::GetGateUserIndex(tome, i);
    // The extra element keeps data() pointing at real storage when a count is 0; the visibility
    // records still pass the true counts.
    std::vector<int32_t> objectList(objects + 1), clusterList(clusters + 1);
    std::vector<OcclusionKit::OcclusionBuffer> buffers(2);
    OcclusionKit::Visibility visibility[2];
    // Both records share the index lists, which nothing here reads back, but each has its own
    // buffer for the merge.
    for (int v = 0; v < 2; ++v)
        visibility[v] = OcclusionKit::Visibility{
            objectList.data(), objects, 0, clusterList.data(), clusters, 0, &buffers[size_t(v)]};
    OcclusionKit::Query query;
    OcclusionKit::InitQuery(query, tome, nullptr, 0);
    const OcclusionKit::Plane plane = {{0.0f, 0.0f, 1.0f}, 0.0f};
    const OcclusionKit::Camera camera = {{1.0f, 1.0f, 1.0f}, &plane, 1};
    OcclusionKit::QueryPortalVisibility(query, camera, visibility[0], 0, 0, 2);
    OcclusionKit::QueryPortalVisibility(query, camera, visibility[1], 0, 1, 2);
    OcclusionKit::CombineOcclusionBuffers(buffers[0], buffers[1]);
    const OcclusionKit::Box box = {{0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}};
    (void)OcclusionKit::IsBoxVisible(buffers[0], box);
    // Released only after the last call that uses the query built on it.
    OcclusionKit::ReleaseTome(tome);
    return 0;
}
