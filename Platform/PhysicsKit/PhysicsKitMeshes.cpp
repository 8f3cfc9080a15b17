/*
 * Turns caller-supplied points, triangles and height samples into collision objects, with Bullet
 * doing the hull and tree work. Cooking validates a descriptor and writes a small binary stream;
 * creation reads that stream, checks it again and builds the runtime mesh. Height fields skip the
 * stream and are built straight from a description, then edited in place. Meshes and height fields
 * are reference counted, and their constructors and destructors keep the live counters. Both cook
 * calls share one mutex.
 */
#include "Platform/PhysicsKit/PhysicsKitInternal.h"

// Cooked meshes and height fields.

namespace physx
{
namespace
{
// The layer's cooked form: magic, version, kind (1 convex, 2 triangles), flags, point count,
// triangle count (all 32-bit, little-endian), the points (three floats each), the triangles
// (three 16-bit indices each).
const char kCookedMagic[4] = {'Z', 'P', 'X', 'M'};
// Compared for equality on load, so a change of layout needs a new number or old streams would be
// misread.
const PxU32 kCookedVersion = 1;
const PxU32 kCookedConvex = 1;
const PxU32 kCookedTriangles = 2;
// Four magic bytes plus five 32-bit fields: 4 + 5 * 4 = 24.
const PxU32 kHeaderSize = 24;
// Kept on both sides: cooking clamps the vertex limit to it and loading refuses a convex stream
// with more points.
const PxU32 kMaxHullPoints = 256;
std::mutex s_CookingMutex;

bool WriteAll(PxOutputStream& stream, const void* data, size_t size)
{
    // An empty part succeeds without touching the stream; a convex mesh relies on this for its
    // empty triangle list.
    return size == 0 || stream.write(data, static_cast<PxU32>(size)) == size;
}

bool WriteCooked(PxOutputStream& stream, PxU32 kind, PxU32 flags, const std::vector<PxVec3>& points,
                 const std::vector<PxU16>& triangles)
{
    unsigned char header[kHeaderSize];
    // The order must match the fields[0] to fields[4] that ReadCooked picks apart. The last field
    // counts triangles, not indices, so 36 indices are stored as 12.
    const PxU32 fields[5] = {kCookedVersion, kind, flags, static_cast<PxU32>(points.size()),
                             static_cast<PxU32>(triangles.size() / 3)};
    std::memcpy(header, kCookedMagic, 4);
    std::memcpy(header + 4, fields, sizeof(fields));
    return WriteAll(stream, header, sizeof(header)) &&
           WriteAll(stream, points.data(), points.size() * sizeof(PxVec3)) &&
           WriteAll(stream, triangles.data(), triangles.size() * sizeof(PxU16));
}

// Reads count records of T in blocks, so that a count the data does not hold allocates no
// more than what was actually there.
template <class T> bool ReadRecords(PxInputStream& stream, PxU32 count, std::vector<T>& out)
{
    const PxU32 kBlock = 4096;
    out.clear();
    while (out.size() < count)
    {
        // A count of 10000 is read as 4096, 4096 and 1808 records. A short read ends the loop with
        // false and leaves out partly filled, so callers must drop it on failure.
        const PxU32 n = std::min<PxU32>(kBlock, count - static_cast<PxU32>(out.size()));
        const size_t at = out.size();
        out.resize(at + n);
        const PxU32 bytes = n * static_cast<PxU32>(sizeof(T));
        if (stream.read(out.data() + at, bytes) != bytes)
            return false;
    }
    return true;
}

bool ReadCooked(PxInputStream& stream, PxU32 kind, std::vector<PxVec3>& points, std::vector<PxU16>& triangles)
{
    unsigned char header[kHeaderSize];
    if (stream.read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, kCookedMagic, 4) != 0)
        return false;
    PxU32 fields[5];
    std::memcpy(fields, header + 4, sizeof(fields));
    const PxU32 pointCount = fields[3], triangleCount = fields[4];
    // 65536 is the number of points a 16-bit index can address, 0 to 65535.
    if (fields[0] != kCookedVersion || fields[1] != kind || pointCount > 65536u)
        return false;
    // A convex stream has 4 to 256 points and no triangles. A triangle stream has at least 3
    // points and one triangle, and its upper bound keeps triangleCount * 3 below from wrapping:
    // 715827882 * 3 = 2147483646.
    if (kind == kCookedConvex ? (triangleCount != 0 || pointCount < 4 || pointCount > kMaxHullPoints)
                              : (triangleCount == 0 || pointCount < 3 || triangleCount > 0x7FFFFFFFu / 3u))
        return false;
    if (!ReadRecords(stream, pointCount, points) || !ReadRecords(stream, triangleCount * 3u, triangles))
        return false;
    for (const PxVec3& p : points)
        if (!Finite(p))
            return false;
    // Bullet later follows these indices straight into the point array, so the range has to be
    // proved here.
    for (PxU16 index : triangles)
        if (index >= pointCount)
            return false;
    return true;
}

bool ReadPoints(const PxBoundedData& data, std::vector<PxVec3>& out)
{
    // The stride may exceed the size of a point, which lets positions be picked out of larger
    // vertex records. Copying with memcpy means the source needs no particular alignment.
    if (data.data == nullptr || data.count == 0 || data.stride < sizeof(PxVec3))
        return false;
    out.resize(data.count);
    for (PxU32 i = 0; i < data.count; ++i)
    {
        std::memcpy(&out[i], static_cast<const unsigned char*>(data.data) + size_t(i) * data.stride,
                    sizeof(PxVec3));
        if (!Finite(out[i]))
            return false;
    }
    return true;
}

// The hull of the points; false when they span no volume.
bool ComputeHull(const std::vector<PxVec3>& points, btConvexHullComputer& hull)
{
    // Needs at least one point, which ReadPoints and ReadCooked ensure. The two zeros turn off
    // shrinking, so the hull keeps its full size.
    hull.compute(&points[0].x, sizeof(PxVec3), static_cast<int>(points.size()), 0.0f, 0.0f);
    // The smallest solid, a tetrahedron, has 4 vertices and 4 faces; a point, a line or a flat
    // polygon falls short.
    return hull.vertices.size() >= 4 && hull.faces.size() >= 4;
}

// Cuts each face into a fan of triangles and sums the signed volumes of the tetrahedra they form
// with the origin. Parts counted outside the hull cancel, so the origin need not lie inside it.
float HullVolume(const btConvexHullComputer& hull)
{
    float volume = 0.0f;
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btVector3& a = hull.vertices[first->getSourceVertex()];
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        // The fan ends at the edge that returns to the first vertex. A face a, b, c, d gives the
        // triangles (a, b, c) and (a, c, d).
        while (edge->getTargetVertex() != first->getSourceVertex())
        {
            const btVector3& b = hull.vertices[edge->getSourceVertex()];
            const btVector3& c = hull.vertices[edge->getTargetVertex()];
            // For a = (1,0,0), b = (0,1,0), c = (0,0,1) the product is 1 and the tetrahedron adds
            // 1/6.
            volume += a.dot(b.cross(c)) / 6.0f;
            edge = edge->getNextEdgeOfFace();
        }
    }
    // The sign of the sum depends only on which way the faces wind, so it is dropped.
    return std::fabs(volume);
}

// At most limit of the points: the farthest-point choice, starting from the first.
std::vector<PxVec3> ReducePoints(const std::vector<PxVec3>& points, size_t limit)
{
    std::vector<PxVec3> kept{points[0]};
    // Squared distance from each point to its closest kept point. Each pass measures only against
    // the newest kept point, as earlier ones are already in the minimum. With x = 0, 1, 6, 10 and
    // a limit of 3, the choice is 0, then 10, then 6.
    std::vector<float> nearest(points.size(), FLT_MAX);
    while (kept.size() < limit)
    {
        const btVector3 last = ToBt(kept.back());
        size_t best = 0;
        for (size_t i = 0; i < points.size(); ++i)
        {
            nearest[i] = std::min(nearest[i], (ToBt(points[i]) - last).length2());
            if (nearest[i] > nearest[best])
                best = i;
        }
        // Every remaining point coincides with a kept one, so the result may be shorter than
        // limit.
        if (nearest[best] <= 0.0f)
            break;
        kept.push_back(points[best]);
    }
    return kept;
}
} // namespace

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream)
{
    std::lock_guard<std::mutex> lock(s_CookingMutex);
    std::vector<PxVec3> points;
    if (!ReadPoints(desc.points, points))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookConvexMesh: the points are not valid");
        return false;
    }
    // A vertexLimit of 0 becomes 4, the fewest points a solid can have, and 1000 becomes 256.
    const size_t limit = std::min<size_t>(std::max<PxU16>(desc.vertexLimit, 4), kMaxHullPoints);
    btConvexHullComputer hull;
    if (!ComputeHull(points, hull))
    {
        ReportError(PxErrorCode::eINVALID_OPERATION, "PxCooking::cookConvexMesh: the points span no volume");
        return false;
    }
    if (static_cast<size_t>(hull.vertices.size()) > limit)
    {
        // Only hull vertices compete for the limit, so interior points use none of it. They are
        // copied out first because the next ComputeHull overwrites hull.
        std::vector<PxVec3> hullPoints;
        for (int i = 0; i < hull.vertices.size(); ++i)
            hullPoints.push_back(FromBt(hull.vertices[i]));
        if (!ComputeHull(ReducePoints(hullPoints, limit), hull))
            return false;
    }
    std::vector<PxVec3> kept;
    for (int i = 0; i < hull.vertices.size(); ++i)
        kept.push_back(FromBt(hull.vertices[i]));
    // Only the points are stored; createConvexMesh computes the faces again.
    return WriteCooked(stream, kCookedConvex, 0, kept, {});
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream)
{
    std::lock_guard<std::mutex> lock(s_CookingMutex);
    std::vector<PxVec3> points;
    const bool sixteen = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    const PxU32 indexSize = sixteen ? 2 : 4;
    // Indices are stored in 16 bits even when the input has 32, hence the cap on points. A
    // triangle record takes at least 6 or 12 bytes, depending on the index size.
    if (!ReadPoints(desc.points, points) || points.size() > 65536 || desc.triangles.data == nullptr ||
        desc.triangles.count == 0 || desc.triangles.stride < 3 * indexSize)
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: the mesh is not valid");
        return false;
    }
    std::vector<PxU16> triangles(size_t(desc.triangles.count) * 3);
    const auto* base = static_cast<const unsigned char*>(desc.triangles.data);
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
        for (int k = 0; k < 3; ++k)
        {
            // With 32-bit indices and a stride of 16, corner 1 of triangle 2 is at byte 2 * 16 + 1
            // * 4 = 36.
            const unsigned char* at = base + size_t(t) * desc.triangles.stride + size_t(k) * indexSize;
            PxU32 index = 0;
            if (sixteen)
            {
                PxU16 small;
                std::memcpy(&small, at, 2);
                index = small;
            }
            else
                std::memcpy(&index, at, 4);
            // Must come before the narrowing cast: with at most 65536 points, an index that passes
            // fits in 16 bits.
            if (index >= points.size())
            {
                ReportError(PxErrorCode::eINVALID_PARAMETER,
                            "PxCooking::cookTriangleMesh: a triangle names a point past the end");
                return false;
            }
            triangles[size_t(t) * 3 + k] = static_cast<PxU16>(index);
        }
    // Flipped normals: the other winding.
    if (desc.flags & PxMeshFlag::eFLIPNORMALS)
        for (size_t t = 0; t < triangles.size(); t += 3)
            std::swap(triangles[t + 1], triangles[t + 2]);
    // The stored triangles already have their final winding, and loading uses them as they are, so
    // the flag must not be applied a second time.
    return WriteCooked(stream, kCookedTriangles, desc.flags & PxMeshFlag::eFLIPNORMALS, points, triangles);
}

PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    std::vector<PxVec3> points;
    std::vector<PxU16> none;
    btConvexHullComputer hull;
    // The hull is rebuilt to confirm that the points span a volume and to measure it. The list
    // none stays empty, since a convex stream with triangles is refused.
    if (!ReadCooked(stream, kCookedConvex, points, none) || !ComputeHull(points, hull))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER,
                    "PxPhysics::createConvexMesh: the cooked data is not valid");
        return nullptr;
    }
    auto* mesh = new PxConvexMesh();
    mesh->m_Points = std::move(points);
    mesh->m_Volume = HullVolume(hull);
    return mesh;
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    // Filled before any Bullet object exists, because those objects keep raw pointers into its
    // vectors. The vectors must not be resized while the tree is alive.
    auto* impl = new PxTriangleMeshImpl();
    if (!ReadCooked(stream, kCookedTriangles, impl->points, impl->triangles))
    {
        // Nothing else owns impl yet, and no PxTriangleMesh has been constructed, so the live
        // count is unchanged.
        delete impl;
        ReportError(PxErrorCode::eINVALID_PARAMETER,
                    "PxPhysics::createTriangleMesh: the cooked data is not valid");
        return nullptr;
    }
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(impl->triangles.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(impl->triangles.data());
    part.m_triangleIndexStride = 3 * sizeof(PxU16);
    part.m_numVertices = static_cast<int>(impl->points.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(impl->points.data());
    part.m_vertexStride = sizeof(PxVec3);
    // Must agree with the PxU16 storage and the 6-byte triangle stride.
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    impl->array = new btTriangleIndexVertexArray();
    impl->array->addIndexedMesh(part, PHY_SHORT);
    // The constructor builds the tree from the array at once, so the mesh part must already be
    // added. The true asks for quantized bounds, which take less memory.
    impl->tree = new btBvhTriangleMeshShape(impl->array, true);
    auto* mesh = new PxTriangleMesh();
    mesh->m_Impl = impl;
    return mesh;
}

namespace
{
// Shared by convex and triangle meshes; atomic, so changes from several threads are not lost.
std::atomic<PxU32> s_LiveMeshes{0};
}
PxU32 PxGetNbMeshes()
{
    return s_LiveMeshes.load();
}
PxConvexMesh::PxConvexMesh()
{
    ++s_LiveMeshes;
}
PxConvexMesh::~PxConvexMesh()
{
    --s_LiveMeshes;
}
PxTriangleMesh::PxTriangleMesh()
{
    ++s_LiveMeshes;
}

void PxConvexMesh::release()
{
    // Whoever drops the last reference destroys the mesh, so a caller must not touch it after its
    // own release.
    if (--m_References == 0)
        delete this;
}

PxTriangleMesh::~PxTriangleMesh()
{
    --s_LiveMeshes;
    // Reverse order of creation: the tree refers to the array, and the array points into the
    // vectors held by m_Impl.
    delete m_Impl->tree;
    delete m_Impl->array;
    delete m_Impl;
}
void PxTriangleMesh::release()
{
    if (--m_References == 0)
        delete this;
}
PxU32 PxTriangleMesh::getNbVertices() const
{
    return static_cast<PxU32>(m_Impl->points.size());
}
const PxVec3* PxTriangleMesh::getVertices() const
{
    // Points into the mesh's own storage, so it is valid only while the mesh lives.
    return m_Impl->points.data();
}
PxU32 PxTriangleMesh::getNbTriangles() const
{
    return static_cast<PxU32>(m_Impl->triangles.size() / 3);
}
const PxU16* PxTriangleMesh::getTriangles() const
{
    return m_Impl->triangles.data();
}

// The call log

namespace
{
std::atomic<PxU32> s_LiveHeightFields{0};
}
bool PxHeightFieldDesc::isValid(bool subField) const
{
    // A whole field needs 2 by 2 samples to form one cell, while an edit through modifySamples may
    // be a single sample.
    const PxU32 least = subField ? 1u : 2u;
    return nbRows >= least && nbColumns >= least && format == PxHeightFieldFormat::eS16_TM &&
           samples.data != nullptr && samples.stride >= 4;
}
PxU32 PxGetNbHeightFields()
{
    return s_LiveHeightFields.load();
}
PxHeightField::PxHeightField() : m_Impl(new PxHeightFieldImpl())
{
    ++s_LiveHeightFields;
}
PxHeightField::~PxHeightField()
{
    --s_LiveHeightFields;
    delete m_Impl;
}
void PxHeightField::release()
{
    if (--m_References == 0)
        delete this;
}
PxU32 PxHeightField::getNbRows() const
{
    return m_Impl->rows;
}
PxU32 PxHeightField::getNbColumns() const
{
    return m_Impl->columns;
}
PxU32 PxHeightField::getSample(PxU32 row, PxU32 column) const
{
    // Out of range gives 0, which looks the same as a stored sample of 0; getHeight clamps
    // instead.
    if (row >= m_Impl->rows || column >= m_Impl->columns)
        return 0;
    return m_Impl->samples[size_t(row) * m_Impl->columns + column];
}
int PxHeightField::getHeight(PxU32 row, PxU32 column) const
{
    // With 4 rows, row 9 reads row 3. The subtraction relies on rows being at least 1, and
    // createHeightField accepts no fewer than 2.
    row = std::min(row, m_Impl->rows - 1);
    column = std::min(column, m_Impl->columns - 1);
    return PxHeightFieldImpl::Height(getSample(row, column));
}
float PxHeightField::getThickness() const
{
    return m_Impl->thickness;
}
float PxHeightField::getConvexEdgeThreshold() const
{
    return m_Impl->convexEdgeThreshold;
}
PxU32 PxHeightField::getFlags() const
{
    return m_Impl->flags;
}
float PxHeightField::getMinHeight() const
{
    return m_Impl->minHeight;
}
float PxHeightField::getMaxHeight() const
{
    return m_Impl->maxHeight;
}

// Writes the part of the sub-field that overlaps this field and skips the rest, so the start may
// be negative. The column comes before the row in the arguments.
bool PxHeightField::modifySamples(int startColumn, int startRow, const PxHeightFieldDesc& subField,
                                  bool shrinkBounds)
{
    LogCall("PxHeightField::modifySamples", this);
    if (!subField.isValid(true))
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER,
                    "PxHeightField::modifySamples: the sub-field is not valid");
        return false;
    }
    PxHeightFieldImpl& f = *m_Impl;
    const auto* bytes = static_cast<const unsigned char*>(subField.samples.data);
    // Inverted limits: the first sample written replaces both, and if none lands in the field the
    // merge with the old bounds ignores them.
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (PxU32 r = 0; r < subField.nbRows; ++r)
    {
        // Added in 64 bits so a large start cannot wrap. With startRow -1, r = 0 is skipped and r
        // = 1 lands on row 0.
        const int64_t row = int64_t(startRow) + r;
        if (row < 0 || row >= int64_t(f.rows))
            continue;
        for (PxU32 c = 0; c < subField.nbColumns; ++c)
        {
            const int64_t column = int64_t(startColumn) + c;
            if (column < 0 || column >= int64_t(f.columns))
                continue;
            PxU32 sample;
            // The source position uses the sub-field's own width, so skipped columns do not shift
            // the later ones.
            std::memcpy(&sample, bytes + (size_t(r) * subField.nbColumns + c) * subField.samples.stride, 4);
            f.samples[size_t(row) * f.columns + size_t(column)] = sample;
            const float h = float(PxHeightFieldImpl::Height(sample));
            // Samples lie row by row, heights column by column, and both must change together.
            // With 4 rows and 3 columns, row 2, column 1 is samples[7] but heights[6].
            f.heights[size_t(column) * f.rows + size_t(row)] = h;
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    }
    // Every height outside the sub-field lies within the bounds, so only shrinking them needs
    // the whole field.
    if (shrinkBounds)
    {
        lo = f.heights[0];
        hi = f.heights[0];
        for (float h : f.heights)
        {
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    }
    else
    {
        // Without shrinking the bounds can only grow, so they may stay wider than the heights now
        // present.
        lo = std::min(lo, f.minHeight);
        hi = std::max(hi, f.maxHeight);
    }
    // With bounds of 0 to 100, writing 50 refreshes only the given rows and columns, while writing
    // 120 rebuilds the shape. The refreshed range includes its last row and column and is not
    // clipped to the field here.
    if (lo != f.minHeight || hi != f.maxHeight)
    {
        f.minHeight = lo;
        f.maxHeight = hi;
        f.RebuildShape();
    }
    else
        f.RefreshShape(startRow, int(std::min<int64_t>(int64_t(startRow) + subField.nbRows - 1, INT32_MAX)),
                       startColumn,
                       int(std::min<int64_t>(int64_t(startColumn) + subField.nbColumns - 1, INT32_MAX)));
    return true;
}

PxHeightField* PxPhysics::createHeightField(const PxHeightFieldDesc& description)
{
    LogCall("PxPhysics::createHeightField", this);
    if (!description.isValid())
    {
        ReportError(PxErrorCode::eINVALID_PARAMETER,
                    "PxPhysics::createHeightField: the description is not valid");
        return nullptr;
    }
    // Created only after the description passes, so a refusal leaves no object and no change in
    // the live count.
    auto* field = new PxHeightField();
    PxHeightFieldImpl& f = *field->m_Impl;
    f.rows = description.nbRows;
    f.columns = description.nbColumns;
    f.thickness = description.thickness;
    f.convexEdgeThreshold = description.convexEdgeThreshold;
    f.flags = description.flags;
    const size_t count = size_t(f.rows) * f.columns;
    f.samples.resize(count);
    f.heights.resize(count);
    const auto* bytes = static_cast<const unsigned char*>(description.samples.data);
    // Drops the source stride: samples end up packed, row after row.
    for (size_t k = 0; k < count; ++k)
        std::memcpy(&f.samples[k], bytes + k * description.samples.stride, 4);
    f.minHeight = FLT_MAX;
    f.maxHeight = -FLT_MAX;
    for (PxU32 r = 0; r < f.rows; ++r)
        for (PxU32 c = 0; c < f.columns; ++c)
        {
            const float h = float(PxHeightFieldImpl::Height(f.samples[size_t(r) * f.columns + c]));
            f.heights[size_t(c) * f.rows + r] = h;
            f.minHeight = std::min(f.minHeight, h);
            f.maxHeight = std::max(f.maxHeight, h);
        }
    // Called last, once the dimensions, heights and bounds are all in place.
    f.RebuildShape();
    return field;
}
} // namespace physx
