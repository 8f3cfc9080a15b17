#pragma once
// The occlusion kit: loads a tome (this build's own baked-visibility block: clusters as
// boxes, objects with a box, cluster and user index, gates with a box, two clusters and a
// user index), answers its counts, and runs the queries the occlusion-culling module needs:
// a camera query that flood-fills from the camera's cluster through open gates, box tests
// against the visible clusters, and the merge of visibilities of parallel jobs.
//
// Tome layout, little-endian: "ZOCT", version (u32, 1), total size in bytes (u32), cluster,
// object and gate counts (u32 each); then the clusters (6 floats: min xyz, max xyz), the
// objects (6 floats, cluster u32, user index u32) and the gates (6 floats, cluster A u32,
// cluster B u32, user index u32). The tome handle is the block itself, so its bytes can be
// written back as they were loaded.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OcclusionKit
{
enum Result
{
    kResultOk = 0,
    // The visibility's lists are too small for the tome's counts.
    kResultVisibilityTooSmall = 5
};

enum
{
    kTomeVersion = 1,
    kHeaderBytes = 24,
    kClusterBytes = 24,
    kObjectBytes = 32,
    kGateBytes = 36,
    // Block sizes the callers allocate for the kit's objects.
    kQueryBytes = 102400,
    kShadowCasterWorkspaceBytes = 53248,
    kOcclusionBufferBytes = 67584,
    kMaxExtraPlanes = 32
};

struct Box
{
    float min[3];
    float max[3];
};

// Inside where dot(normal, p) + distance >= 0.
struct Plane
{
    float normal[3];
    float distance;
};

struct TomeObject
{
    Box box;
    uint32_t cluster;
    uint32_t userIndex;
};

struct TomeGate
{
    Box box;
    uint32_t clusterA;
    uint32_t clusterB;
    uint32_t userIndex;
};

// A loaded tome: one contiguous block owned by the kit.
struct Tome;

// A copy of the bytes as a tome, or null when they are not a tome of this format: every
// count and index is checked against the block.
const Tome* LoadTome(const void* bytes, size_t size);
void ReleaseTome(const Tome* tome);
uint32_t GetTomeSize(const Tome* tome);
uint32_t GetClusterCount(const Tome* tome);
uint32_t GetObjectCount(const Tome* tome);
uint32_t GetGateCount(const Tome* tome);
uint32_t GetObjectUserIndex(const Tome* tome, uint32_t object);
uint32_t GetGateUserIndex(const Tome* tome, uint32_t gate);
Box GetClusterBox(const Tome* tome, uint32_t cluster);
TomeObject GetObject(const Tome* tome, uint32_t object);
TomeGate GetGate(const Tome* tome, uint32_t gate);

// The bytes of a tome (the bake's output; tests, the sample data and benchmarks).
std::vector<uint8_t> BuildTome(const std::vector<Box>& clusters, const std::vector<TomeObject>& objects,
                               const std::vector<TomeGate>& gates);

// The set of visible clusters; a box is hidden when it lies inside some cluster and meets no
// visible one.
struct OcclusionBuffer
{
    const Tome* tome;
    uint32_t clusterCount;
    uint32_t allVisible;
    uint32_t reserved;
    uint32_t visibleClusters[(kOcclusionBufferBytes - 24) / 4];
};
static_assert(sizeof(OcclusionBuffer) == kOcclusionBufferBytes, "occlusion buffer block size");

void ClearOcclusionBuffer(OcclusionBuffer& buffer, const Tome* tome);
// Adds the other buffer's visible clusters.
void CombineOcclusionBuffers(OcclusionBuffer& into, const OcclusionBuffer& from);
bool IsBoxVisible(const OcclusionBuffer& buffer, const Box& box);

// The result of a camera query: visible object and cluster indices into caller-owned arrays.
struct Visibility
{
    int32_t* objects;
    uint32_t objectCapacity;
    uint32_t objectCount;
    int32_t* clusters;
    uint32_t clusterCapacity;
    uint32_t clusterCount;
    OcclusionBuffer* buffer;
};

struct Camera
{
    float position[3];
    // The view planes (the first six), then any extra clip planes (at most kMaxExtraPlanes).
    const Plane* planes;
    int planeCount;
};

// A query bound to a tome and portal states (bit i of word i / 32 set: gate i open; null: all
// open) and a flags word. Constructed by the caller inside a kQueryBytes block.
struct Query
{
    const Tome* tome;
    const uint32_t* portalStates;
    uint32_t flags;
    Plane planes[6 + kMaxExtraPlanes];
    int planeCount;
};
static_assert(sizeof(Query) <= kQueryBytes, "query block size");

struct ShadowCasterWorkspace
{
    const Tome* tome;
    uint32_t casterQueries;
};
static_assert(sizeof(ShadowCasterWorkspace) <= kShadowCasterWorkspaceBytes, "workspace block size");

void InitQuery(Query& query, const Tome* tome, const uint32_t* portalStates, uint32_t flags);

// Job `job` of `jobCount`: the clusters reached from the camera's cluster through open gates
// that meet the camera planes (every cluster when the camera is in none), and this job's share
// of their objects that meet the planes. kResultVisibilityTooSmall when the visibility cannot
// hold the tome's counts.
int QueryPortalVisibility(const Query& query, const Camera& camera, Visibility& visibility, uint32_t flags,
                          int job, int jobCount);
} // namespace OcclusionKit
