/*
 * Stores a scene's clusters, objects and gates in one flat little-endian block, and works out from
 * it what a camera can see. BuildTome writes the block; LoadTome checks it and returns a private
 * copy, which the accessors then read by offset without further checks until ReleaseTome.
 * QueryPortalVisibility walks from the camera's cluster through open gates, marks the clusters
 * reached in an OcclusionBuffer and lists the visible objects. IsBoxVisible later tests other
 * boxes against that buffer, which keeps a pointer to its tome, so the tome must outlive it.
 */
#include "Platform/OcclusionKit/OcclusionKit.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <cstring>

namespace OcclusionKit
{
// Names only the header; the records follow it in the same allocation. A Tome is never
// constructed, the pointer is just a typed handle to the bytes LoadTome copied.
struct Tome
{
    uint8_t bytes[kHeaderBytes];
};

namespace
{
const uint8_t kMagic[4] = {'Z', 'O', 'C', 'T'};
// One bit per cluster, so the bit array of an OcclusionBuffer sets the limit a tome may reach.
const uint32_t kMaxClusters = sizeof(OcclusionBuffer::visibleClusters) * 8;

// The accessors read a tome LoadTome has checked whole: every record lies inside it.
uint32_t ReadU32(const uint8_t* p)
{
    // Put together byte by byte, so it needs no alignment and gives the same result on any host:
    // 01 02 00 00 reads as 513.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

float ReadFloat(const uint8_t* p)
{
    const uint32_t bits = ReadU32(p);
    float value;
    // memcpy moves the bit pattern without breaking the aliasing rules, as a pointer cast would.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void WriteU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void WriteFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteU32(out, bits);
}

// All three minimums come first, then the maximums: ReadBox relies on this order and finds max 12
// bytes in.
void WriteBox(std::vector<uint8_t>& out, const Box& box)
{
    for (float v : box.min)
        WriteFloat(out, v);
    for (float v : box.max)
        WriteFloat(out, v);
}

Box ReadBox(const uint8_t* p)
{
    Box box;
    for (int i = 0; i < 3; ++i)
    {
        box.min[i] = ReadFloat(p + 4 * i);
        box.max[i] = ReadFloat(p + 12 + 4 * i);
    }
    return box;
}

const uint8_t* Bytes(const Tome* tome)
{
    return tome->bytes;
}

// The three tables follow the header in the order clusters, objects, gates. Each later lookup
// starts from the record one past the end of the table before it, so the counts in the header must
// be right.
const uint8_t* ClusterRecord(const Tome* tome, uint32_t i)
{
    return Bytes(tome) + kHeaderBytes + size_t(i) * kClusterBytes;
}

const uint8_t* ObjectRecord(const Tome* tome, uint32_t i)
{
    return ClusterRecord(tome, GetClusterCount(tome)) + size_t(i) * kObjectBytes;
}

const uint8_t* GateRecord(const Tome* tome, uint32_t i)
{
    return ObjectRecord(tome, GetObjectCount(tome)) + size_t(i) * kGateBytes;
}

// Touching faces count as inside; Meets and ContainsPoint include the boundary too.
bool Contains(const Box& outer, const Box& inner)
{
    for (int i = 0; i < 3; ++i)
        if (inner.min[i] < outer.min[i] || inner.max[i] > outer.max[i])
            return false;
    return true;
}

bool ContainsPoint(const Box& box, const float p[3])
{
    for (int i = 0; i < 3; ++i)
        if (p[i] < box.min[i] || p[i] > box.max[i])
            return false;
    return true;
}

bool Meets(const Box& a, const Box& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.max[i] < b.min[i] || b.max[i] < a.min[i])
            return false;
    return true;
}

// False when the box lies wholly behind one of the planes.
bool MeetsPlanes(const Box& box, const Plane* planes, int count)
{
    for (int p = 0; p < count; ++p)
    {
        const Plane& plane = planes[p];
        float distance = plane.distance;
        // Picks the corner farthest along the normal; if even that one is behind, the whole box
        // is. With normal (1,0,0) and distance -5, a box spanning x 1 to 4 gives -1 and fails,
        // while 1 to 6 gives 1 and passes. A box outside the view can still pass when no single
        // plane rejects it.
        for (int i = 0; i < 3; ++i)
            distance += plane.normal[i] * (plane.normal[i] >= 0.0f ? box.max[i] : box.min[i]);
        if (distance < 0.0f)
            return false;
    }
    return true;
}

bool IsSet(const uint32_t* bits, uint32_t i)
{
    return (bits[i / 32] & (1u << (i % 32))) != 0;
}

void Set(uint32_t* bits, uint32_t i)
{
    bits[i / 32] |= 1u << (i % 32);
}
} // namespace

const Tome* LoadTome(const void* data, size_t size)
{
    ByteCursor tome(data, size);
    const uint8_t* magic = tome.Bytes(4);
    const uint32_t version = tome.U32LE();
    const uint32_t declaredSize = tome.U32LE();
    // Widened to 64 bits so that the size sum below can't wrap with large counts from the data.
    const uint64_t clusters = tome.U32LE();
    const uint64_t objects = tome.U32LE();
    const uint64_t gates = tome.U32LE();
    // The cursor's state is tested first, so the magic is compared only after the header reads
    // succeeded.
    if (!tome.Ok() || std::memcmp(magic, kMagic, 4) != 0 || version != kTomeVersion || declaredSize != size)
        return nullptr;
    const uint64_t needed =
        kHeaderBytes + clusters * kClusterBytes + objects * kObjectBytes + gates * kGateBytes;
    // The size must match exactly, so trailing bytes are refused as well as missing ones.
    if (needed != size || clusters > kMaxClusters)
        return nullptr;
    tome.Skip(clusters * kClusterBytes);
    // An object's cluster, a gate's two clusters: each must name a cluster of the tome.
    for (uint64_t i = 0; i < objects; ++i)
    {
        ByteCursor record(tome.Bytes(kObjectBytes), kObjectBytes);
        // Skips the box, six floats of 4 bytes, to reach the cluster index. With no clusters any
        // object is refused, since no index is below 0.
        record.Skip(24);
        const uint32_t cluster = record.U32LE();
        if (!record.Ok() || cluster >= clusters)
            return nullptr;
    }
    for (uint64_t i = 0; i < gates; ++i)
    {
        ByteCursor record(tome.Bytes(kGateBytes), kGateBytes);
        record.Skip(24);
        const uint32_t from = record.U32LE();
        const uint32_t to = record.U32LE();
        if (!record.Ok() || from >= clusters || to >= clusters)
            return nullptr;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The copy makes the tome independent of the caller's memory, which may be freed after
    // loading. The caller owns the result and gives it back through ReleaseTome.
    uint8_t* copy = new uint8_t[size];
    std::memcpy(copy, bytes, size);
    return reinterpret_cast<const Tome*>(copy);
}

void ReleaseTome(const Tome* tome)
{
    // Cast back to the byte type the array was allocated with; null does nothing.
    delete[] reinterpret_cast<const uint8_t*>(tome);
}

uint32_t GetTomeSize(const Tome* tome)
{
    return ReadU32(Bytes(tome) + 8);
}

uint32_t GetClusterCount(const Tome* tome)
{
    return ReadU32(Bytes(tome) + 12);
}

uint32_t GetObjectCount(const Tome* tome)
{
    return ReadU32(Bytes(tome) + 16);
}

uint32_t GetGateCount(const Tome* tome)
{
    return ReadU32(Bytes(tome) + 20);
}

uint32_t GetObjectUserIndex(const Tome* tome, uint32_t object)
{
    // The index is not checked here or in the other record accessors; the caller keeps it below
    // the matching count.
    return ReadU32(ObjectRecord(tome, object) + 28);
}

uint32_t GetGateUserIndex(const Tome* tome, uint32_t gate)
{
    return ReadU32(GateRecord(tome, gate) + 32);
}

Box GetClusterBox(const Tome* tome, uint32_t cluster)
{
    return ReadBox(ClusterRecord(tome, cluster));
}

TomeObject GetObject(const Tome* tome, uint32_t object)
{
    const uint8_t* record = ObjectRecord(tome, object);
    return TomeObject{ReadBox(record), ReadU32(record + 24), ReadU32(record + 28)};
}

TomeGate GetGate(const Tome* tome, uint32_t gate)
{
    const uint8_t* record = GateRecord(tome, gate);
    return TomeGate{ReadBox(record), ReadU32(record + 24), ReadU32(record + 28), ReadU32(record + 32)};
}

// Cluster indices are not checked here, so a wrong one shows up only when LoadTome refuses the
// result.
std::vector<uint8_t> BuildTome(const std::vector<Box>& clusters, const std::vector<TomeObject>& objects,
                               const std::vector<TomeGate>& gates)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    // The size constants have to equal what the loops below write: 24 bytes for a cluster, 32 for
    // an object and 36 for a gate, after a 24-byte header. One cluster, two objects and one gate
    // make 148.
    const size_t size = kHeaderBytes + clusters.size() * kClusterBytes + objects.size() * kObjectBytes +
                        gates.size() * kGateBytes;
    WriteU32(out, kTomeVersion);
    WriteU32(out, uint32_t(size));
    WriteU32(out, uint32_t(clusters.size()));
    WriteU32(out, uint32_t(objects.size()));
    WriteU32(out, uint32_t(gates.size()));
    for (const Box& box : clusters)
        WriteBox(out, box);
    for (const TomeObject& object : objects)
    {
        WriteBox(out, object.box);
        WriteU32(out, object.cluster);
        WriteU32(out, object.userIndex);
    }
    for (const TomeGate& gate : gates)
    {
        WriteBox(out, gate.box);
        WriteU32(out, gate.clusterA);
        WriteU32(out, gate.clusterB);
        WriteU32(out, gate.userIndex);
    }
    return out;
}

void ClearOcclusionBuffer(OcclusionBuffer& buffer, const Tome* tome)
{
    buffer.tome = tome;
    buffer.clusterCount = tome != nullptr ? GetClusterCount(tome) : 0;
    buffer.allVisible = 0;
    buffer.reserved = 0;
    // Clears only the words in use: 33 clusters take 2 words, 8 bytes. Words past that keep their
    // old content and must not be read.
    std::memset(buffer.visibleClusters, 0, (size_t(buffer.clusterCount) + 31) / 32 * 4);
}

void CombineOcclusionBuffers(OcclusionBuffer& into, const OcclusionBuffer& from)
{
    into.allVisible |= from.allVisible;
    const uint32_t words = (into.clusterCount + 31) / 32;
    // Stops at the shorter of the two buffers: 70 clusters in one and 40 in the other merge 2
    // words, not 3. The bits only make sense together when both buffers come from the same tome.
    for (uint32_t i = 0; i < words && i * 32 < from.clusterCount; ++i)
        into.visibleClusters[i] |= from.visibleClusters[i];
}

bool IsBoxVisible(const OcclusionBuffer& buffer, const Box& box)
{
    // Without a tome, or with the camera outside every cluster, nothing can be proved hidden.
    if (buffer.tome == nullptr || buffer.allVisible != 0)
        return true;
    bool insideSome = false;
    for (uint32_t c = 0; c < buffer.clusterCount; ++c)
    {
        const Box cluster = GetClusterBox(buffer.tome, c);
        if (IsSet(buffer.visibleClusters, c) && Meets(cluster, box))
            return true;
        insideSome = insideSome || Contains(cluster, box);
    }
    // Hidden only if the box lies wholly inside some cluster and touches no visible one. With a
    // single hidden cluster spanning 0 to 10 on each axis, a box from 2 to 3 is hidden, but one
    // from 9 to 11 reaches into unknown space and counts as visible.
    return !insideSome;
}

void InitQuery(Query& query, const Tome* tome, const uint32_t* portalStates, uint32_t flags)
{
    query.tome = tome;
    // The pointer is kept, not the bits, so the array must live as long as the query is used. It
    // holds one bit per gate, by gate index; null leaves all gates open.
    query.portalStates = portalStates;
    query.flags = flags;
    query.planeCount = 0;
}

int QueryPortalVisibility(const Query& query, const Camera& camera, Visibility& visibility, uint32_t, int job,
                          int jobCount)
{
    const Tome* tome = query.tome;
    // Checked before anything is written, so a refused call leaves the outputs as they were. The
    // lists must have room for the whole tome even when the objects are split among jobs.
    if (tome == nullptr || visibility.buffer == nullptr || visibility.objects == nullptr ||
        visibility.clusters == nullptr || visibility.objectCapacity < GetObjectCount(tome) ||
        visibility.clusterCapacity < GetClusterCount(tome))
        return kResultVisibilityTooSmall;
    const int planeCount = camera.planeCount < 6 + kMaxExtraPlanes ? camera.planeCount : 6 + kMaxExtraPlanes;
    OcclusionBuffer& buffer = *visibility.buffer;
    ClearOcclusionBuffer(buffer, tome);
    visibility.objectCount = 0;
    visibility.clusterCount = 0;

    const uint32_t clusterCount = GetClusterCount(tome);
    // clusterCount serves as "not found". Where boxes overlap, the first in the table that holds
    // the camera wins.
    uint32_t start = clusterCount;
    for (uint32_t c = 0; c < clusterCount && start == clusterCount; ++c)
        if (ContainsPoint(GetClusterBox(tome, c), camera.position))
            start = c;
    if (start == clusterCount)
    {
        // Outside every cluster: nothing is known to hide anything.
        buffer.allVisible = 1;
        for (uint32_t c = 0; c < clusterCount; ++c)
        {
            Set(buffer.visibleClusters, c);
            visibility.clusters[visibility.clusterCount++] = int32_t(c);
        }
    }
    else
    {
        // Through the open gates the camera can see, in sweeps over the gate table until a
        // sweep reaches no new cluster (gates stored in bake order take few sweeps).
        Set(buffer.visibleClusters, start);
        visibility.clusters[visibility.clusterCount++] = int32_t(start);
        const uint32_t gateCount = GetGateCount(tome);
        for (bool grew = true; grew;)
        {
            grew = false;
            for (uint32_t g = 0; g < gateCount; ++g)
            {
                if (query.portalStates != nullptr && !IsSet(query.portalStates, g))
                    continue;
                const uint8_t* record = GateRecord(tome, g);
                const uint32_t a = ReadU32(record + 24);
                const uint32_t b = ReadU32(record + 28);
                const bool hasA = IsSet(buffer.visibleClusters, a);
                const bool hasB = IsSet(buffer.visibleClusters, b);
                // A gate helps only when exactly one side is reached, and it works in both
                // directions. This also means a cluster is listed once at most, so the list can't
                // outgrow its capacity. With gates 1-2 then 0-1 and a start in 0, the first sweep
                // reaches 1, the second 2, and the third ends the loop.
                if (hasA == hasB || !MeetsPlanes(ReadBox(record), camera.planes, planeCount))
                    continue;
                const uint32_t to = hasA ? b : a;
                Set(buffer.visibleClusters, to);
                visibility.clusters[visibility.clusterCount++] = int32_t(to);
                grew = true;
            }
        }
    }

    const uint32_t objectCount = GetObjectCount(tome);
    const uint32_t jobs = jobCount > 0 ? uint32_t(jobCount) : 1u;
    // A job number out of range is treated as job 0.
    const uint32_t index = job >= 0 && uint32_t(job) < jobs ? uint32_t(job) : 0u;
    // Neighbouring jobs share their boundary, so the ranges cover each object once: 10 objects in
    // 3 jobs give 0 to 3, 3 to 6 and 6 to 10, end excluded. The product is taken in 64 bits so it
    // can't overflow.
    const uint32_t first = uint32_t(uint64_t(objectCount) * index / jobs);
    const uint32_t end = uint32_t(uint64_t(objectCount) * (index + 1) / jobs);
    for (uint32_t i = first; i < end; ++i)
    {
        const TomeObject object = GetObject(tome, i);
        if (IsSet(buffer.visibleClusters, object.cluster) &&
            MeetsPlanes(object.box, camera.planes, planeCount))
            visibility.objects[visibility.objectCount++] = int32_t(i);
    }
    return kResultOk;
}
} // namespace OcclusionKit
