/*
 * Stores navigation tiles and off-mesh connections and keeps the graph of links between their
 * polygons. addTile checks a blob, points a tile slot into it without copying, and links it inside
 * itself, to the neighbouring cells and to connections waiting for ground; removeTile undoes these
 * links before it gives up the slot. Links live in one shared pool and form a singly linked list
 * per polygon or connection, addressed by index with -1 as the end. References carry the salt of
 * their slot, which changes on removal, so stale references are refused. The remaining functions
 * convert blobs between byte orders and search for polygons by box or by nearest point.
 */
#include "Runtime/Navigation/NavMesh.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
const int kHeaderSize = static_cast<int>(sizeof(dtMeshHeader));
const int kMaxNeighbourTiles = 32;
const int kMaxEdgePoints = 16;
const int kMaxEdgeWorkPoints = 64;
const int kMaxConnections = 4;

// Rounds up to a multiple of four, so 5 becomes 8 and 8 stays 8.
inline int64_t Align4(int64_t n)
{
    return (n + 3) & ~static_cast<int64_t>(3);
}

// Sides are numbered around the tile, so the facing side is four steps on, modulo eight: 1 gives 5
// and 6 gives 2.
inline int OppositeTile(int side)
{
    return (side + 4) & 7;
}

inline void SwapBytes(unsigned char* p, int n)
{
    for (int i = 0, j = n - 1; i < j; ++i, --j)
    {
        const unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

inline uint32_t ReadU32(const unsigned char* p)
{
    // Copied through memcpy because p need not be aligned for a 32-bit read.
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline uint32_t ByteSwap32(uint32_t v)
{
    // 0x11223344 becomes 0x44332211.
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// Clamps to [0, 1]; NaN gives 0.
inline float ClampUnit(float t)
{
    if (!(t >= 0.0f))
        return 0.0f;
    return t > 1.0f ? 1.0f : t;
}

// A quantised tree coordinate: the float is bounded before the conversion so that no input
// converts out of range (values past 65535 compare like 65535 against 16-bit node bounds).
inline int QuantiseCoord(float v)
{
    if (!(v >= 0.0f))
        return 0;
    if (v > 131071.0f)
        return 131071;
    return static_cast<int>(v);
}

// Index checks of a blob whose size already matches its counts: every index the mesh and the
// queries follow stays inside its array.
bool ValidateTileIndices(const dtMeshHeader* h, const dtPoly* polys, const dtPolyDetail* details,
                         const dtDetailTri* tris, const dtBVNode* nodes)
{
    // Detail records are looked up by polygon index, so there must be exactly one for each
    // polygon.
    if (h->detailMeshCount != h->polyCount || h->polyCount > 0xffff)
        return false;
    for (int i = 0; i < h->polyCount; ++i)
    {
        const dtPoly& p = polys[i];
        if (p.vertCount < 1 || p.vertCount > DT_VERTS_PER_POLYGON || p.area >= DT_MAX_AREAS)
            return false;
        for (int k = 0; k < p.vertCount; ++k)
        {
            if (p.verts[k] >= h->vertCount)
                return false;
            // A neighbour entry is 0 for no neighbour, DT_EXT_LINK plus a side from 0 to 7 in the
            // low byte for a tile border, and otherwise the index of a polygon in this tile plus
            // one.
            const uint16_t nei = p.neis[k];
            if (nei & DT_EXT_LINK)
            {
                if ((nei & 0xff) > 7)
                    return false;
            }
            else if (nei != 0 && nei - 1 >= h->polyCount)
                return false;
        }
        const dtPolyDetail& d = details[i];
        // The sums are formed in 64 bits so that a large base cannot wrap around and pass the
        // test.
        if (static_cast<int64_t>(d.vertBase) + d.vertCount > h->detailVertCount ||
            static_cast<int64_t>(d.triBase) + d.triCount > h->detailTriCount)
            return false;
        // Detail triangles index the polygon's own vertices and its extra detail vertices as one
        // range: with 4 and 2 of them the valid indices are 0 to 5.
        const int maxIndex = p.vertCount + d.vertCount;
        for (int t = 0; t < d.triCount; ++t)
        {
            const dtDetailTri& tri = tris[d.triBase + t];
            for (int k = 0; k < 3; ++k)
                if (tri.v[k] >= maxIndex)
                    return false;
        }
    }
    for (int n = 0; n < h->bvNodeCount; ++n)
    {
        // A leaf names a polygon. A negative value is an escape distance, which moves the walk in
        // queryPolygonsInTile forward and may reach at most the end of the array.
        const int32_t i = nodes[n].i;
        if (i >= 0)
        {
            if (i >= h->polyCount)
                return false;
        }
        else if (static_cast<int64_t>(n) - static_cast<int64_t>(i) > h->bvNodeCount)
            return false;
    }
    return true;
}
} // namespace

// The exact blob size that the counts describe: the header followed by the six arrays in the order
// in which addTile lays its pointers. Negative counts give -1, and the products are formed in 64
// bits so that large counts do not overflow.
int64_t dtNavMeshDataSize(const dtMeshHeader& h)
{
    if (h.vertCount < 0 || h.polyCount < 0 || h.detailMeshCount < 0 || h.detailVertCount < 0 ||
        h.detailTriCount < 0 || h.bvNodeCount < 0)
        return -1;
    return kHeaderSize + Align4(12 * static_cast<int64_t>(h.vertCount)) +
           Align4(32 * static_cast<int64_t>(h.polyCount)) +
           Align4(12 * static_cast<int64_t>(h.detailMeshCount)) +
           Align4(12 * static_cast<int64_t>(h.detailVertCount)) +
           Align4(8 * static_cast<int64_t>(h.detailTriCount)) +
           Align4(16 * static_cast<int64_t>(h.bvNodeCount));
}

// Reverses each 4-byte unit of the header, from or to the native order. There is no size argument,
// so the caller must know that a whole header is present. Data with an unknown magic or version in
// both orders is left untouched.
bool dtNavMeshHeaderSwapEndian(unsigned char* data)
{
    const uint32_t magic = ReadU32(data);
    const uint32_t version = ReadU32(data + 4);
    const bool native = magic == DT_NAVMESH_MAGIC && version == static_cast<uint32_t>(DT_NAVMESH_VERSION);
    const bool swapped = magic == ByteSwap32(DT_NAVMESH_MAGIC) &&
                         version == ByteSwap32(static_cast<uint32_t>(DT_NAVMESH_VERSION));
    if (!native && !swapped)
        return false;
    for (int i = 0; i < kHeaderSize; i += 4)
        SwapBytes(data + i, 4);
    return true;
}

// Converts the arrays behind the header and needs the header in native order to read the counts.
// Foreign data therefore takes dtNavMeshHeaderSwapEndian first and this second, while native data
// bound for the other order takes this first and the header last.
bool dtNavMeshDataSwapEndian(unsigned char* data, int dataSize)
{
    if (data == nullptr || dataSize < kHeaderSize)
        return false;
    dtMeshHeader h;
    memcpy(&h, data, sizeof(h));
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION)
        return false;
    const int64_t size = dtNavMeshDataSize(h);
    // A blob shorter than its counts is refused whole: nothing at or past dataSize is touched
    // and nothing inside it is half converted.
    if (size < 0 || size > dataSize)
        return false;

    // The records are 12, 32, 12, 12, 8 and 16 bytes long, all multiples of four, so there is no
    // padding between the arrays and p can simply run on.
    unsigned char* p = data + kHeaderSize;
    for (int64_t i = 0; i < 3 * static_cast<int64_t>(h.vertCount); ++i, p += 4)
        SwapBytes(p, 4);
    for (int i = 0; i < h.polyCount; ++i, p += 32)
    {
        // Twelve 16-bit values, then one 32-bit value at offset 24. The last four bytes of the
        // record keep their order.
        for (int k = 0; k < 12; ++k)
            SwapBytes(p + 2 * k, 2);
        SwapBytes(p + 24, 4);
    }
    for (int i = 0; i < h.detailMeshCount; ++i, p += 12)
    {
        SwapBytes(p, 4);
        SwapBytes(p + 4, 4);
        SwapBytes(p + 8, 2);
        SwapBytes(p + 10, 2);
    }
    for (int64_t i = 0; i < 3 * static_cast<int64_t>(h.detailVertCount); ++i, p += 4)
        SwapBytes(p, 4);
    for (int64_t i = 0; i < 4 * static_cast<int64_t>(h.detailTriCount); ++i, p += 2)
        SwapBytes(p, 2);
    for (int i = 0; i < h.bvNodeCount; ++i, p += 16)
    {
        // Six 16-bit bounds, then the signed 32-bit index or escape at offset 12.
        for (int k = 0; k < 6; ++k)
            SwapBytes(p + 2 * k, 2);
        SwapBytes(p + 12, 4);
    }
    // Bytes beyond the counted size stay as they are, and the result is then false although the
    // arrays have been converted.
    return size == dataSize;
}

// ----------------------------------------------------------------------------------------

dtNavMesh* dtAllocNavMesh()
{
    // The object is built in place in dtAlloc memory, so it must be released with dtFreeNavMesh
    // and not with delete.
    void* mem = dtAlloc(sizeof(dtNavMesh));
    if (mem == nullptr)
        return nullptr;
    return new (mem) dtNavMesh();
}

void dtFreeNavMesh(dtNavMesh* navmesh)
{
    if (navmesh == nullptr)
        return;
    // Runs the destructor by hand, since dtFree only returns the memory.
    navmesh->~dtNavMesh();
    dtFree(navmesh);
}

// The table size is a power of two so that the mask can stand in for a modulo. The tile bounds
// start inverted: the first tile sets all four, and until then the cell loops of queryPolygons run
// zero times.
dtNavMesh::dtNavMesh()
    : m_params(), m_tileLutSize(1024), m_tileLutMask(1023), m_posLookup(nullptr), m_tileCount(0),
      m_offMeshUsedHead(-1), m_offMeshVersion(1), m_tileMinX(INT_MAX), m_tileMinY(INT_MAX),
      m_tileMaxX(INT_MIN), m_tileMaxY(INT_MIN)
{
}

dtNavMesh::~dtNavMesh()
{
    // Goes over the whole capacity, as used and unused slots are mixed; a null header marks a slot
    // without a tile. Tile data is freed only when the tile was added with DT_TILE_FREE_DATA. The
    // pools go last because this loop still reads the tiles.
    for (int i = 0; i < m_tiles.capacity; ++i)
    {
        dtMeshTile& tile = m_tiles.items[i];
        if (tile.header == nullptr)
            continue;
        if (tile.flags & DT_TILE_FREE_DATA)
            dtFree(tile.data);
        dtFree(tile.firstLinks);
    }
    dtFree(m_posLookup);
    m_offMesh.destroy();
    m_links.destroy();
    m_tiles.destroy();
}

dtStatus dtNavMesh::init(const dtNavMeshParams& params)
{
    m_params = params;
    // Frees a table from an earlier init. If the allocation fails the pointer stays null, and then
    // addTile refuses tiles and the lookups find nothing.
    dtFree(m_posLookup);
    m_posLookup = static_cast<int*>(dtAlloc(sizeof(int) * m_tileLutSize));
    if (m_posLookup == nullptr)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    for (int i = 0; i < m_tileLutSize; ++i)
        m_posLookup[i] = -1;
    return DT_SUCCESS;
}

int dtNavMesh::computeTileHash(int x, int y) const
{
    // The arithmetic is unsigned, so negative coordinates and overflow wrap in a defined way, and
    // the mask brings the result into 0 to 1023. Different cells can share a bucket, which is why
    // lookups compare the coordinates again.
    const uint32_t h1 = 0x8da6b343u;
    const uint32_t h2 = 0xd8163841u;
    const uint32_t n = h1 * static_cast<uint32_t>(x) + h2 * static_cast<uint32_t>(y);
    return static_cast<int>(n & static_cast<uint32_t>(m_tileLutMask));
}

void dtNavMesh::bumpOffMeshVersion()
{
    // Runs from 1 to INT_MAX and then starts again at 1, so the version is never 0.
    m_offMeshVersion = m_offMeshVersion == INT_MAX ? 1 : m_offMeshVersion + 1;
    if (m_offMeshVersion == 0)
        m_offMeshVersion = 1;
}

int dtNavMesh::takeLink()
{
    return m_links.take();
}

void dtNavMesh::releaseLink(int index)
{
    m_links.release(index);
}

void dtNavMesh::calcTileLoc(const Vector3f& pos, int* tx, int* ty) const
{
    // This is 2 to the power of 24. Clamping to it before the conversion keeps huge or infinite
    // positions inside the range of int.
    const float limit = 16777216.0f;
    auto cell = [&](float v)
    {
        float c = v / m_params.tileSize;
        // Written as a negated test so that NaN gets in here too; NaN becomes cell 0 and anything
        // else too small becomes the lower limit.
        if (!(c >= -limit))
            c = c != c ? 0.0f : -limit;
        if (c > limit)
            c = limit;
        // Rounds down rather than towards zero: with a tile size of 10, x = -0.5 belongs to cell
        // -1, not to cell 0.
        return static_cast<int>(std::floor(c));
    };
    *tx = cell(pos.x);
    *ty = cell(pos.z);
}

const dtMeshTile* dtNavMesh::getTileAt(int surfaceID, int x, int y) const
{
    if (m_posLookup == nullptr)
        return nullptr;
    for (int i = m_posLookup[computeTileHash(x, y)]; i != -1; i = m_tiles.items[i].next)
    {
        const dtMeshTile& t = m_tiles.items[i];
        // A cell may hold one tile for each surface, so the surface must match as well as the
        // coordinates.
        if (t.header != nullptr && t.header->x == x && t.header->y == y && t.surfaceID == surfaceID)
            return &t;
    }
    return nullptr;
}

// Collects the tiles of all surfaces in one cell. Once maxTiles have been stored the others are
// left out without notice.
int dtNavMesh::getTilesAt(int x, int y, const dtMeshTile** tiles, int maxTiles) const
{
    if (m_posLookup == nullptr)
        return 0;
    int n = 0;
    for (int i = m_posLookup[computeTileHash(x, y)]; i != -1 && n < maxTiles; i = m_tiles.items[i].next)
    {
        const dtMeshTile& t = m_tiles.items[i];
        if (t.header != nullptr && t.header->x == x && t.header->y == y)
            tiles[n++] = &t;
    }
    return n;
}

int dtNavMesh::getNeighbourTilesAt(int x, int y, int side, const dtMeshTile** tiles, int maxTiles) const
{
    // Side 0 is +x and side 2 is +z in world terms, 4 and 6 are their opposites, and the odd sides
    // are the diagonals between them.
    static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static const int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    if (side < 0 || side > 7)
        return 0;
    // A tile at the edge of the coordinate range has no neighbour beyond it.
    const int64_t nx = int64_t(x) + dx[side];
    const int64_t ny = int64_t(y) + dy[side];
    if (nx < INT32_MIN || nx > INT32_MAX || ny < INT32_MIN || ny > INT32_MAX)
        return 0;
    return getTilesAt(int(nx), int(ny), tiles, maxTiles);
}

dtPolyRef dtNavMesh::getPolyRefBase(const dtMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    const uint32_t index = static_cast<uint32_t>(tile - m_tiles.items);
    // The polygon part is 0, so a caller gets the reference of polygon i by OR-ing i into this
    // base. The tile reference is thus also the reference of its first polygon.
    return encodePolyId(tile->salt, index, 0);
}

dtTileRef dtNavMesh::getTileRefAt(int surfaceID, int x, int y) const
{
    return getPolyRefBase(getTileAt(surfaceID, x, y));
}

const dtMeshTile* dtNavMesh::getTileByRef(dtTileRef ref) const
{
    if (ref == 0)
        return nullptr;
    const uint32_t index = decodePolyIdTile(ref);
    // The index is compared as unsigned against the capacity, so a made-up reference cannot lead
    // outside the slots.
    if (index >= static_cast<uint32_t>(m_tiles.capacity))
        return nullptr;
    const dtMeshTile* tile = &m_tiles.items[index];
    // removeTile changes the salt, so references handed out for an earlier tile in this slot fail
    // here.
    if (tile->salt != decodePolyIdSalt(ref))
        return nullptr;
    return tile;
}

// The outputs are written only on success; after a failure they hold whatever the caller had put
// there.
dtStatus dtNavMesh::getTileAndPolyByRef(dtPolyRef ref, const dtMeshTile** tile, const dtPoly** poly) const
{
    if (ref == 0)
        return DT_FAILURE;
    const uint32_t salt = decodePolyIdSalt(ref);
    const uint32_t it = decodePolyIdTile(ref);
    const uint32_t ip = decodePolyIdPoly(ref);
    if (it >= static_cast<uint32_t>(m_tiles.capacity))
        return DT_FAILURE | DT_INVALID_PARAM;
    const dtMeshTile* t = &m_tiles.items[it];
    if (t->salt != salt || t->header == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    if (decodePolyIdType(ref) == DT_POLYTYPE_OFFMESH_CONNECTION)
    {
        *tile = nullptr;
        *poly = nullptr;
        return DT_SUCCESS;
    }
    if (ip >= static_cast<uint32_t>(t->header->polyCount))
        return DT_FAILURE | DT_INVALID_PARAM;
    *tile = t;
    *poly = &t->polys[ip];
    return DT_SUCCESS;
}

// Does no checks at all. The reference must already be known to name a polygon of a loaded tile.
void dtNavMesh::getTileAndPolyByRefUnsafe(dtPolyRef ref, const dtMeshTile** tile, const dtPoly** poly) const
{
    const dtMeshTile* t = &m_tiles.items[decodePolyIdTile(ref)];
    *tile = t;
    *poly = &t->polys[decodePolyIdPoly(ref)];
}

bool dtNavMesh::isValidPolyRef(dtPolyRef ref) const
{
    if (ref == 0)
        return false;
    // Connections and tiles live in separate pools, so the type decides which pool the index and
    // the salt are checked against.
    if (decodePolyIdType(ref) == DT_POLYTYPE_OFFMESH_CONNECTION)
        return getOffMeshConnectionByRef(ref) != nullptr;
    const uint32_t it = decodePolyIdTile(ref);
    if (it >= static_cast<uint32_t>(m_tiles.capacity))
        return false;
    const dtMeshTile& t = m_tiles.items[it];
    return t.header != nullptr && t.salt == decodePolyIdSalt(ref) &&
           decodePolyIdPoly(ref) < static_cast<uint32_t>(t.header->polyCount);
}

const dtOffMeshConnection* dtNavMesh::getOffMeshConnectionByRef(dtPolyRef ref) const
{
    if (decodePolyIdType(ref) != DT_POLYTYPE_OFFMESH_CONNECTION)
        return nullptr;
    // For a connection the polygon part of the reference holds the index into the connection pool.
    const uint32_t index = decodePolyIdPoly(ref);
    if (index >= static_cast<uint32_t>(m_offMesh.capacity))
        return nullptr;
    const dtOffMeshConnection* c = &m_offMesh.items[index];
    if (c->salt != decodePolyIdSalt(ref))
        return nullptr;
    return c;
}

// Returns the place where the head of a link list is stored, not the head itself, so that addition
// and removal can rewrite it in the same way for polygons and connections. Null means that the
// reference is not valid or has no list.
int* dtNavMesh::firstLinkSlot(dtPolyRef ref)
{
    if (!isValidPolyRef(ref))
        return nullptr;
    if (decodePolyIdType(ref) == DT_POLYTYPE_OFFMESH_CONNECTION)
        return &m_offMesh.items[decodePolyIdPoly(ref)].firstLink;
    dtMeshTile& t = m_tiles.items[decodePolyIdTile(ref)];
    if (t.firstLinks == nullptr)
        return nullptr;
    return &t.firstLinks[decodePolyIdPoly(ref)];
}

const dtLink* dtNavMesh::getFirstLink(dtPolyRef ref) const
{
    // The cast only gives access to the shared lookup; nothing is written through the pointer
    // here.
    int* slot = const_cast<dtNavMesh*>(this)->firstLinkSlot(ref);
    if (slot == nullptr || *slot < 0)
        return nullptr;
    return &m_links.items[*slot];
}

uint32_t dtNavMesh::getPolyFlags(dtPolyRef ref) const
{
    uint32_t flags;
    uint8_t area;
    getPolyFlagsAndArea(ref, &flags, &area);
    return flags;
}

uint8_t dtNavMesh::getPolyArea(dtPolyRef ref) const
{
    uint32_t flags;
    uint8_t area;
    getPolyFlagsAndArea(ref, &flags, &area);
    return area;
}

void dtNavMesh::getPolyFlagsAndArea(dtPolyRef ref, uint32_t* flags, uint8_t* area) const
{
    *flags = 0;
    *area = 0;
    // An invalid reference reports flags 0 and area 0, which were set above; getPolyFlags and
    // getPolyArea rely on both outputs being written on every path.
    if (!isValidPolyRef(ref))
        return;
    if (decodePolyIdType(ref) == DT_POLYTYPE_OFFMESH_CONNECTION)
    {
        const dtOffMeshConnection& c = m_offMesh.items[decodePolyIdPoly(ref)];
        *flags = c.flags;
        *area = c.area;
        return;
    }
    const dtPoly& p = m_tiles.items[decodePolyIdTile(ref)].polys[decodePolyIdPoly(ref)];
    *flags = p.flags;
    *area = p.area;
}

// Returns the vertex count, or 0 for a connection or an invalid reference. Either output may be
// null. outVerts needs room for each vertex and outNeighbours for maxPerEdge entries per edge.
int dtNavMesh::getPolyVertsAndNeighbours(dtPolyRef ref, Vector3f* outVerts, dtPolyRef* outNeighbours,
                                         int maxPerEdge) const
{
    if (decodePolyIdType(ref) == DT_POLYTYPE_OFFMESH_CONNECTION || !isValidPolyRef(ref))
        return 0;
    const dtMeshTile& t = m_tiles.items[decodePolyIdTile(ref)];
    const dtPoly& p = t.polys[decodePolyIdPoly(ref)];
    const int nv = p.vertCount;
    if (outVerts != nullptr)
        for (int i = 0; i < nv; ++i)
            outVerts[i] = t.verts[p.verts[i]];
    if (outNeighbours != nullptr)
    {
        // The table has one row per edge, and 0 marks a free place. With maxPerEdge = 4 the row of
        // edge 2 starts at entry 8. The search for a free place below depends on this clearing.
        for (int i = 0; i < nv * maxPerEdge; ++i)
            outNeighbours[i] = 0;
        for (const dtLink* l = getFirstLink(ref); l != nullptr; l = getLink(l->next))
        {
            if (decodePolyIdType(l->ref) == DT_POLYTYPE_OFFMESH_CONNECTION || l->edge >= nv)
                continue;
            dtPolyRef* row = outNeighbours + l->edge * maxPerEdge;
            // Takes the first free place in the row; neighbours beyond maxPerEdge are dropped.
            for (int k = 0; k < maxPerEdge; ++k)
                if (row[k] == 0)
                {
                    row[k] = l->ref;
                    break;
                }
        }
    }
    return nv;
}

// ----------------------------------------------------------------------------------------
// Tiles

dtStatus dtNavMesh::addTile(unsigned char* data, int dataSize, int flags, int surfaceID, dtTileRef* result)
{
    // Until the tile is stored, each failure returns without freeing data, so the blob still
    // belongs to the caller. After success the blob must stay in place for as long as the tile is
    // loaded, because the tile only points into it.
    if (result != nullptr)
        *result = 0;
    // The arrays are used in place through casts, which needs a blob aligned to four bytes.
    if (data == nullptr || dataSize < kHeaderSize || m_posLookup == nullptr ||
        (reinterpret_cast<uintptr_t>(data) & 3) != 0)
        return DT_FAILURE;
    const dtMeshHeader* header = reinterpret_cast<const dtMeshHeader*>(data);
    if (header->magic != DT_NAVMESH_MAGIC)
        return DT_FAILURE | DT_WRONG_MAGIC;
    if (header->version != DT_NAVMESH_VERSION)
        return DT_FAILURE | DT_WRONG_VERSION;
    // A surface can have only one tile in a cell; the old one must be removed before its
    // replacement is added.
    if (getTileAt(surfaceID, header->x, header->y) != nullptr)
        return DT_FAILURE;
    // The size must match exactly, so the array pointers computed below all stay inside the blob.
    if (dtNavMeshDataSize(*header) != dataSize)
        return DT_FAILURE;

    // Array pointers in blob order.
    unsigned char* p = data + kHeaderSize;
    const Vector3f* verts = reinterpret_cast<const Vector3f*>(p);
    p += Align4(12 * static_cast<int64_t>(header->vertCount));
    const dtPoly* polys = reinterpret_cast<const dtPoly*>(p);
    p += Align4(32 * static_cast<int64_t>(header->polyCount));
    const dtPolyDetail* details = reinterpret_cast<const dtPolyDetail*>(p);
    p += Align4(12 * static_cast<int64_t>(header->detailMeshCount));
    const Vector3f* detailVerts = reinterpret_cast<const Vector3f*>(p);
    p += Align4(12 * static_cast<int64_t>(header->detailVertCount));
    const dtDetailTri* detailTris = reinterpret_cast<const dtDetailTri*>(p);
    p += Align4(8 * static_cast<int64_t>(header->detailTriCount));
    const dtBVNode* nodes = reinterpret_cast<const dtBVNode*>(p);

    // The linking and query code follows these indices unchecked, so a bad one has to be caught
    // before the tile gets a slot.
    if (!ValidateTileIndices(header, polys, details, detailTris, nodes))
        return DT_FAILURE;

    // The first-link array is taken before the slot so that a failure leaves nothing behind.
    int32_t* firstLinks = nullptr;
    if (header->polyCount > 0)
    {
        firstLinks = static_cast<int32_t*>(dtAlloc(sizeof(int32_t) * static_cast<size_t>(header->polyCount)));
        if (firstLinks == nullptr)
            return DT_FAILURE | DT_OUT_OF_MEMORY;
    }
    const int index = m_tiles.take();
    if (index < 0)
    {
        dtFree(firstLinks);
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    }
    // -1 is the empty list; the linking steps below push onto these heads.
    for (int i = 0; i < header->polyCount; ++i)
        firstLinks[i] = -1;

    dtMeshTile& tile = m_tiles.items[index];
    const int bucket = computeTileHash(header->x, header->y);
    // The tile becomes the new head of its bucket chain. From here on getTileAt can find it once
    // the header is set.
    tile.next = m_posLookup[bucket];
    m_posLookup[bucket] = index;
    tile.verts = verts;
    tile.polys = polys;
    tile.detailMeshes = details;
    tile.detailVerts = detailVerts;
    tile.detailTris = detailTris;
    tile.bvTree = header->bvNodeCount > 0 ? nodes : nullptr;
    tile.surfaceID = surfaceID;
    tile.header = header;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.flags = flags;
    tile.firstLinks = firstLinks;

    // Links inside the tile need the header, the polygons and the first-link array, all of which
    // are set by now.
    connectIntLinks(&m_tiles.items[index]);

    const int tx = header->x;
    const int ty = header->y;
    for (int side = 0; side < 8; ++side)
    {
        const dtMeshTile* neis[kMaxNeighbourTiles];
        const int nneis = getNeighbourTilesAt(tx, ty, side, neis, kMaxNeighbourTiles);
        int neiIndex[kMaxNeighbourTiles];
        // Kept as slot indices, the form that connectExtLinks takes.
        for (int j = 0; j < nneis; ++j)
            neiIndex[j] = static_cast<int>(neis[j] - m_tiles.items);
        for (int j = 0; j < nneis; ++j)
        {
            // A link leads one way only, so each pair of tiles is joined twice, the second time
            // from the neighbour with the side turned round.
            connectExtLinks(index, neiIndex[j], side);
            connectExtLinks(neiIndex[j], index, OppositeTile(side));
        }
    }
    // The bounds grow before waiting connections are tried: their polygon search is clamped
    // to the bounds and would otherwise never see a tile in a new cell.
    ++m_tileCount;
    m_tileMinX = tx < m_tileMinX ? tx : m_tileMinX;
    m_tileMinY = ty < m_tileMinY ? ty : m_tileMinY;
    m_tileMaxX = tx > m_tileMaxX ? tx : m_tileMaxX;
    m_tileMaxY = ty > m_tileMaxY ? ty : m_tileMaxY;
    connectWaitingOffMesh(tx, ty);

    if (result != nullptr)
        *result = getPolyRefBase(&m_tiles.items[index]);
    return DT_SUCCESS;
}

void dtNavMesh::connectIntLinks(dtMeshTile* tile)
{
    const int tileIndex = static_cast<int>(tile - m_tiles.items);
    const dtPolyRef base = getPolyRefBase(tile);
    const int polyCount = tile->header->polyCount;
    for (int i = 0; i < polyCount; ++i)
    {
        const dtPoly& poly = m_tiles.items[tileIndex].polys[i];
        // Runs from the last edge to the first because each link is pushed at the head; the
        // finished list is then in ascending edge order.
        for (int j = poly.vertCount - 1; j >= 0; --j)
        {
            const uint16_t nei = poly.neis[j];
            if (nei == 0 || (nei & DT_EXT_LINK))
                continue;
            const int idx = takeLink();
            // When no link can be had, this edge stays without a connection and the tile is still
            // added.
            if (idx < 0)
                continue;
            dtLink& link = m_links.items[idx];
            // The stored neighbour is an index plus one, so 5 means polygon 4. The polygon bits of
            // base are zero, which makes the OR act as an addition.
            link.ref = base | static_cast<dtPolyRef>(nei - 1);
            link.edge = static_cast<uint8_t>(j);
            link.side = DT_LINK_INTERNAL;
            link.bmin = link.bmax = 0;
            int32_t* first = m_tiles.items[tileIndex].firstLinks;
            link.next = first[i];
            first[i] = idx;
        }
    }
}

void getEdgeDetailPolyline(const dtMeshTile* tile, const dtPoly* poly, int edge, Vector3f* points, int* count,
                           int maxPoints)
{
    // Builds the edge as the detail surface sees it: both corners plus the detail vertices lying
    // on the edge, in order from va to vb. The corners come first and are always kept, with keys 0
    // and 1.
    const Vector3f& va = tile->verts[poly->verts[edge]];
    const Vector3f& vb = tile->verts[poly->verts[(edge + 1) % poly->vertCount]];
    const float len = static_cast<float>(std::sqrt(static_cast<double>(dtVdist2DSqr(va, vb))));
    // On an edge without horizontal length the factor is 0, so every detail vertex gets key 0 and
    // is left out below.
    const float inv = len > 0.0f ? 1.0f / len : 0.0f;

    dtSortedPoint work[kMaxEdgeWorkPoints];
    int n = 2;
    work[0].key = 0.0f;
    work[0].point = va;
    work[1].key = 1.0f;
    work[1].point = vb;

    const dtPolyDetail* pd = &tile->detailMeshes[poly - tile->polys];
    for (int i = 0; i < pd->vertCount; ++i)
    {
        const Vector3f& p = tile->detailVerts[pd->vertBase + i];
        // The limit is a squared distance: vertices within 0.01 of the edge, seen from above,
        // count as lying on it.
        if (dtDistancePtSegSqr2D(p, va, vb) < 0.0001f)
        {
            const float d = static_cast<float>(std::sqrt(static_cast<double>(dtVdist2DSqr(va, p))));
            const float t = static_cast<float>(static_cast<double>(d) * inv);
            // Vertices at the ends would repeat the corners and are skipped. On an edge of length
            // 4, a vertex 1 away from va gets key 0.25.
            if (t >= 0.0001f && t <= 0.9999f)
                dtInsertSortedPoint(n, p, t, work, kMaxEdgeWorkPoints);
        }
    }
    // While there are too many points, removes the inner point that lies closest to the line
    // between its two neighbours, which changes the shape least. Distances are worked out again
    // after each removal because the neighbours have changed. The two corners are never removed.
    while (n > maxPoints && n > 2)
    {
        int best = -1;
        float bestDist = FLT_MAX;
        for (int i = 1; i < n - 1; ++i)
        {
            float t;
            const float d = dtDistancePtSegSqr(work[i].point, work[i - 1].point, work[i + 1].point, t);
            if (best < 0 || d < bestDist)
            {
                best = i;
                bestDist = d;
            }
        }
        for (int i = best; i < n - 1; ++i)
            work[i] = work[i + 1];
        --n;
    }
    for (int i = 0; i < n; ++i)
        points[i] = work[i].point;
    *count = n;
}

bool overlapEdgePolylines(const dtEdgePoint2D* a, int na, const dtEdgePoint2D* b, int nb, float eps,
                          float tolerance)
{
    // The allowed height gap is twice the tolerance, compared in squares. findConnectingPolys
    // passes half a cell, so edges may differ by one cell size.
    const double tol2 = (2.0 * tolerance) * (2.0 * tolerance);
    for (int i = 0; i + 1 < na; ++i)
    {
        for (int j = 0; j + 1 < nb; ++j)
        {
            // The common stretch of two segments, shortened by eps at both ends. Segments that
            // merely touch or share less than 2 * eps are skipped; with eps 0.01, a shared length
            // of 0.015 does not count.
            const float lo = (a[i].u > b[j].u ? a[i].u : b[j].u) + eps;
            const float hi = (a[i + 1].u < b[j + 1].u ? a[i + 1].u : b[j + 1].u) - eps;
            if (lo > hi)
                continue;
            // A stretch that passed the test above has width, so neither segment has zero length
            // along u and the divisions are sound.
            const double ka = static_cast<double>(dtSub(a[i + 1].y, a[i].y)) / dtSub(a[i + 1].u, a[i].u);
            const double kb = static_cast<double>(dtSub(b[j + 1].y, b[j].y)) / dtSub(b[j + 1].u, b[j].u);
            const float yaLo = static_cast<float>(a[i].y + ka * dtSub(lo, a[i].u));
            const float ybLo = static_cast<float>(b[j].y + kb * dtSub(lo, b[j].u));
            const float yaHi = static_cast<float>(a[i].y + ka * dtSub(hi, a[i].u));
            const float ybHi = static_cast<float>(b[j].y + kb * dtSub(hi, b[j].u));
            const float dlo = dtSub(ybLo, yaLo);
            const float dhi = dtSub(ybHi, yaHi);
            // The height difference changes sign between the two ends, so the lines cross inside
            // the common stretch, however far apart the ends are.
            if (static_cast<double>(dlo) * dhi < 0.0)
                return true;
            // Being close enough at one end is sufficient; the edges may drift apart towards the
            // other.
            if (tol2 >= static_cast<double>(dlo) * dlo || tol2 >= static_cast<double>(dhi) * dhi)
                return true;
        }
    }
    return false;
}

// Finds the polygons of target with an edge on the given side that runs along the polyline a. Here
// side is the side of target, the opposite of the one the caller's edge faces. Returns how many
// were stored in refs, with the shared interval of each in lo and hi.
int dtNavMesh::findConnectingPolys(const Vector3f* a, int na, const dtMeshTile* target, int side, float* lo,
                                   float* hi, dtPolyRef* refs, int maxCon) const
{
    if (target == nullptr || na < 2)
        return 0;
    const float tolerance = m_params.cellSize * 0.5f;
    // Sides 0 and 4 face along x, so their border is a fixed x; the other sides are compared by z.
    const int borderAxis = (side == 0 || side == 4) ? 0 : 2;
    dtEdgePoint2D pa[kMaxEdgePoints];
    dtProjectEdgePoly2D(side, na, pa, a);
    const float borderA = a[0][borderAxis];
    // A border edge carries exactly this value, so one comparison tests both that it is external
    // and that it faces this way.
    const uint16_t m = DT_EXT_LINK | static_cast<uint16_t>(side);
    const dtPolyRef base = getPolyRefBase(target);
    int n = 0;
    for (int i = 0; i < target->header->polyCount; ++i)
    {
        const dtPoly* poly = &target->polys[i];
        for (int j = 0; j < poly->vertCount; ++j)
        {
            if (poly->neis[j] != m)
                continue;
            const float borderB = target->verts[poly->verts[j]][borderAxis];
            // Both edges must lie on the same border line, within 0.01.
            if (std::fabs(dtSub(borderB, borderA)) > 0.01f)
                continue;
            Vector3f bpts[kMaxEdgePoints];
            int nb = 0;
            getEdgeDetailPolyline(target, poly, j, bpts, &nb, kMaxEdgePoints);
            if (nb == 0)
                continue;
            dtEdgePoint2D pb[kMaxEdgePoints];
            dtProjectEdgePoly2D(side, nb, pb, bpts);
            if (!overlapEdgePolylines(pa, na, pb, nb, 0.01f, tolerance))
                continue;
            if (n < maxCon)
            {
                // The interval shared by the whole polylines, later turned into the usable part of
                // the link. Edges covering 0 to 6 and 4 to 10 share 4 to 6.
                lo[n] = pa[0].u > pb[0].u ? pa[0].u : pb[0].u;
                hi[n] = pa[na - 1].u < pb[nb - 1].u ? pa[na - 1].u : pb[nb - 1].u;
                refs[n] = base | static_cast<dtPolyRef>(i);
                ++n;
            }
            // A polygon is linked at most once per searched edge, so its remaining edges are not
            // looked at after a match.
            break;
        }
    }
    return n;
}

// Adds links from the polygons of one tile to those of another, in that direction only. side
// limits the work to edges facing that way, and -1 takes every external edge.
void dtNavMesh::connectExtLinks(int tileIndex, int targetIndex, int side)
{
    // Tiles of different surfaces are never joined by edge links, although the neighbour search in
    // addTile returns them.
    if (m_tiles.items[tileIndex].surfaceID != m_tiles.items[targetIndex].surfaceID)
        return;
    const int polyCount = m_tiles.items[tileIndex].header->polyCount;
    for (int i = 0; i < polyCount; ++i)
    {
        const dtMeshTile* tile = &m_tiles.items[tileIndex];
        const dtPoly* poly = &tile->polys[i];
        for (int j = 0; j < poly->vertCount; ++j)
        {
            if (!(poly->neis[j] & DT_EXT_LINK))
                continue;
            const int dir = poly->neis[j] & 0xff;
            if (side != -1 && dir != side)
                continue;
            Vector3f a[kMaxEdgePoints];
            int na = 0;
            getEdgeDetailPolyline(tile, poly, j, a, &na, kMaxEdgePoints);
            float lo[kMaxConnections], hi[kMaxConnections];
            dtPolyRef refs[kMaxConnections];
            // The matching edges in the target face back towards this tile, hence the opposite
            // side.
            const int nnei = findConnectingPolys(a, na, &m_tiles.items[targetIndex], OppositeTile(dir), lo,
                                                 hi, refs, kMaxConnections);
            const Vector3f va = tile->verts[poly->verts[j]];
            const Vector3f vb = tile->verts[poly->verts[(j + 1) % poly->vertCount]];
            // The axis along which the edge runs: z for borders facing along x, otherwise x.
            const int c = (dir == 0 || dir == 4) ? 2 : 0;
            for (int k = 0; k < nnei; ++k)
            {
                const int idx = takeLink();
                if (idx < 0)
                    continue;
                dtLink& link = m_links.items[idx];
                link.ref = refs[k];
                link.edge = static_cast<uint8_t>(j);
                link.side = static_cast<uint8_t>(dir);
                // Turns the shared interval into fractions of the edge measured from va. For an
                // edge from 0 to 10 and an interval from 2.5 to 5, these are 0.25 and 0.5, stored
                // as 63 and 127.
                const float span = dtSub(vb[c], va[c]);
                float t0 = dtSub(lo[k], va[c]) / span;
                float t1 = dtSub(hi[k], va[c]) / span;
                // An edge that runs towards smaller coordinates gives the fractions in reverse
                // order; from 10 to 0 the same interval gives 0.75 and 0.5. The swap keeps bmin at
                // or below bmax.
                if (t0 > t1)
                {
                    const float t = t0;
                    t0 = t1;
                    t1 = t;
                }
                // Clamped before the conversion so that the product fits into a byte; an edge
                // without length along this axis can give NaN, which becomes 0.
                link.bmin = static_cast<uint8_t>(ClampUnit(t0) * 255.0f);
                link.bmax = static_cast<uint8_t>(ClampUnit(t1) * 255.0f);
                int32_t* first = m_tiles.items[tileIndex].firstLinks;
                link.next = first[i];
                first[i] = idx;
            }
        }
    }
}

// Removes the first link in the list of from that leads to to, and leaves any further one in
// place. An invalid from or a missing link is not an error.
void dtNavMesh::removeLink(dtPolyRef from, dtPolyRef to)
{
    int* slot = firstLinkSlot(from);
    if (slot == nullptr)
        return;
    int prev = -1;
    for (int i = *slot; i != -1; prev = i, i = m_links.items[i].next)
    {
        if (m_links.items[i].ref != to)
            continue;
        const int next = m_links.items[i].next;
        if (prev == -1)
            *slot = next;
        else
            m_links.items[prev].next = next;
        // The edge of a connection's link is the number of its end point. Clearing the mark lets
        // connectWaitingOffMesh attach that end again when a tile is added to its cell.
        if (decodePolyIdType(from) == DT_POLYTYPE_OFFMESH_CONNECTION)
        {
            const uint8_t e = m_links.items[i].edge;
            if (e < 2)
                m_offMesh.items[decodePolyIdPoly(from)].endPoints[e].connected = 0;
        }
        releaseLink(i);
        return;
    }
}

// Empties the link list of each polygon in the tile and removes the link that leads back from each
// target. The tile must still have its header and salt, since the reverse links are found by
// reference.
void dtNavMesh::unconnectLinks(int tileIndex)
{
    const dtPolyRef base = getPolyRefBase(&m_tiles.items[tileIndex]);
    const int polyCount = m_tiles.items[tileIndex].header->polyCount;
    for (int i = 0; i < polyCount; ++i)
    {
        const dtPolyRef ref = base | static_cast<dtPolyRef>(i);
        int l = m_tiles.items[tileIndex].firstLinks[i];
        while (l != -1)
        {
            // Both values are read before the link goes back to the pool, where its contents can
            // no longer be relied on.
            const int next = m_links.items[l].next;
            const dtPolyRef target = m_links.items[l].ref;
            // A polygon that names itself as its neighbour has no separate reverse link.
            if (target != ref)
                removeLink(target, ref);
            releaseLink(l);
            l = next;
        }
        m_tiles.items[tileIndex].firstLinks[i] = -1;
    }
}

void dtNavMesh::unconnectOffMeshFromTile(const dtMeshTile* tile)
{
    const int tx = tile->header->x;
    const int ty = tile->header->y;
    // unconnectLinks reaches a connection only through a polygon that links to it. The far end of
    // a one-way connection has no such link, so the connections are searched here from their own
    // side, by the cell of each end point.
    for (int c = m_offMeshUsedHead; c != -1; c = m_offMesh.items[c].next)
    {
        const dtPolyRef conRef = encodeOffMeshId(m_offMesh.items[c].salt, static_cast<uint32_t>(c));
        for (int k = 0; k < 2; ++k)
        {
            const dtOffMeshEndPoint& ep = m_offMesh.items[c].endPoints[k];
            if (!ep.connected || ep.tileX != tx || ep.tileY != ty)
                continue;
            int prev = -1;
            int l = m_offMesh.items[c].firstLink;
            while (l != -1)
            {
                const int next = m_links.items[l].next;
                // Only the links of this end are taken out; prev moves on only over links that
                // stay in the list.
                if (m_links.items[l].edge == k)
                {
                    const dtPolyRef polyRef = m_links.items[l].ref;
                    if (prev == -1)
                        m_offMesh.items[c].firstLink = next;
                    else
                        m_links.items[prev].next = next;
                    releaseLink(l);
                    // Uses the copy of the reference, since the link has just been released. Does
                    // nothing when the polygon has no link back.
                    removeLink(polyRef, conRef);
                }
                else
                    prev = l;
                l = next;
            }
            m_offMesh.items[c].endPoints[k].connected = 0;
        }
    }
}

// Takes a tile out and settles who owns its blob: with DT_TILE_FREE_DATA it is freed and the
// outputs become null and 0, otherwise it is handed back through them. A caller that passes null
// for data in the second case must have kept its own pointer to the blob.
dtStatus dtNavMesh::removeTile(dtTileRef ref, unsigned char** data, int* dataSize)
{
    if (ref == 0)
        return DT_FAILURE | DT_INVALID_PARAM;
    const uint32_t index = decodePolyIdTile(ref);
    if (index >= static_cast<uint32_t>(m_tiles.capacity))
        return DT_FAILURE | DT_INVALID_PARAM;
    dtMeshTile* tile = &m_tiles.items[index];
    if (tile->salt != decodePolyIdSalt(ref) || tile->header == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;

    // The cell is read from the header, so the tile has to leave its bucket chain before the blob
    // can be freed.
    const int bucket = computeTileHash(tile->header->x, tile->header->y);
    int prev = -1;
    for (int i = m_posLookup[bucket]; i != -1; prev = i, i = m_tiles.items[i].next)
    {
        if (i != static_cast<int>(index))
            continue;
        if (prev == -1)
            m_posLookup[bucket] = tile->next;
        else
            m_tiles.items[prev].next = tile->next;
        break;
    }

    // Both steps need the header and the old salt. If the salt changed first, references into this
    // tile would no longer resolve and the reverse links would remain.
    unconnectLinks(static_cast<int>(index));
    unconnectOffMeshFromTile(tile);

    if (tile->flags & DT_TILE_FREE_DATA)
    {
        dtFree(tile->data);
        if (data != nullptr)
            *data = nullptr;
        if (dataSize != nullptr)
            *dataSize = 0;
    }
    else
    {
        if (data != nullptr)
            *data = tile->data;
        if (dataSize != nullptr)
            *dataSize = tile->dataSize;
    }
    dtFree(tile->firstLinks);
    tile->firstLinks = nullptr;
    // The null header marks the slot as empty for the destructor and the lookups.
    tile->header = nullptr;
    tile->flags = 0;
    tile->data = nullptr;
    tile->dataSize = 0;
    tile->polys = nullptr;
    tile->verts = nullptr;
    tile->detailMeshes = nullptr;
    tile->detailVerts = nullptr;
    tile->detailTris = nullptr;
    tile->bvTree = nullptr;
    // The new salt makes all references to the removed tile stale. It stays within 16 bits and
    // skips 0, so 65535 is followed by 1.
    tile->salt = (tile->salt + 1) & 0xffff;
    if (tile->salt == 0)
        tile->salt = 1;
    m_tiles.release(static_cast<int>(index));
    // The cell bounds are not reduced; they may enclose more cells than are in use, which costs
    // only empty lookups.
    --m_tileCount;
    return DT_SUCCESS;
}

// ----------------------------------------------------------------------------------------
// Polygon search

void dtNavMesh::queryPolygonsInTile(const dtMeshTile* tile, const Vector3f& center,
                                    const Vector3f& halfExtents, dtPolyQuery* query) const
{
    // Results are handed over in groups of up to 32, so process may be called several times for
    // one tile, and the arrays it receives are valid only during the call.
    const int batchSize = 32;
    dtPolyRef refs[batchSize];
    const dtPoly* polys[batchSize];
    int n = 0;
    const dtPolyRef base = getPolyRefBase(tile);
    auto collect = [&](int i)
    {
        // A full batch is passed on only when another polygon arrives; the rest is sent at the end
        // of the function.
        if (n == batchSize)
        {
            query->process(tile, refs, polys, n);
            n = 0;
        }
        refs[n] = base | static_cast<dtPolyRef>(i);
        polys[n] = &tile->polys[i];
        ++n;
    };
    const Vector3f qmin = dtVsub(center, halfExtents);
    const Vector3f qmax(static_cast<float>(static_cast<double>(center.x) + halfExtents.x),
                        static_cast<float>(static_cast<double>(center.y) + halfExtents.y),
                        static_cast<float>(static_cast<double>(center.z) + halfExtents.z));
    const dtMeshHeader* h = tile->header;
    if (tile->bvTree != nullptr)
    {
        int bmin[3], bmax[3];
        for (int k = 0; k < 3; ++k)
        {
            // The box is clamped to the tile and turned into the grid units of the tree. A box
            // wholly outside on one axis shrinks onto the nearest face and can still match nodes
            // there, so the results are candidates, not exact hits.
            float lo = qmin[k], hi = qmax[k];
            lo = lo < h->bmin[k] ? h->bmin[k] : (lo > h->bmax[k] ? h->bmax[k] : lo);
            hi = hi < h->bmin[k] ? h->bmin[k] : (hi > h->bmax[k] ? h->bmax[k] : hi);
            const float qlo =
                static_cast<float>(static_cast<double>(dtSub(lo, h->bmin[k])) * h->bvQuantFactor);
            const float qhi =
                static_cast<float>(static_cast<double>(dtSub(hi, h->bmin[k])) * h->bvQuantFactor);
            // Widens the box: the lower bound goes down to an even number and the upper one up to
            // an odd number. A scaled 7.4 on both sides becomes 6 and 9, so rounding does not lose
            // a node.
            bmin[k] = QuantiseCoord(qlo) & 0xfffe;
            bmax[k] = QuantiseCoord(static_cast<float>(static_cast<double>(qhi) + 1.0)) | 1;
        }
        int i = 0;
        const int end = h->bvNodeCount;
        while (i < end)
        {
            const dtBVNode& node = tile->bvTree[i];
            const bool overlap = node.bmin[0] <= bmax[0] && node.bmax[0] >= bmin[0] &&
                                 node.bmin[1] <= bmax[1] && node.bmax[1] >= bmin[1] &&
                                 node.bmin[2] <= bmax[2] && node.bmax[2] >= bmin[2];
            // Nodes are stored in the order they are visited, which needs no stack: a hit or a
            // leaf moves on by one, and a missed inner node skips its subtree. At i = 4 with
            // node.i = -3 the walk goes on at 7.
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
                collect(node.i);
            if (overlap || leaf)
                ++i;
            else
                i += -node.i;
        }
    }
    else
    {
        for (int i = 0; i < h->polyCount; ++i)
        {
            const dtPoly& p = tile->polys[i];
            // Without a tree each polygon's bounds are computed from its corners, which leaves out
            // any detail vertices that lie higher or lower.
            Vector3f pmin = tile->verts[p.verts[0]];
            Vector3f pmax = pmin;
            for (int j = 1; j < p.vertCount; ++j)
            {
                const Vector3f& v = tile->verts[p.verts[j]];
                for (int k = 0; k < 3; ++k)
                {
                    pmin[k] = v[k] < pmin[k] ? v[k] : pmin[k];
                    pmax[k] = v[k] > pmax[k] ? v[k] : pmax[k];
                }
            }
            if (qmin.x <= pmax.x && qmax.x >= pmin.x && qmin.y <= pmax.y && qmax.y >= pmin.y &&
                qmin.z <= pmax.z && qmax.z >= pmin.z)
                collect(i);
        }
    }
    // Sends the last, partly filled batch; with no candidates process is not called.
    if (n > 0)
        query->process(tile, refs, polys, n);
}

dtStatus dtNavMesh::queryPolygons(const Vector3f& center, const Vector3f& halfExtents,
                                  dtPolyQuery* query) const
{
    const Vector3f qmin = dtVsub(center, halfExtents);
    const Vector3f qmax(static_cast<float>(static_cast<double>(center.x) + halfExtents.x),
                        static_cast<float>(static_cast<double>(center.y) + halfExtents.y),
                        static_cast<float>(static_cast<double>(center.z) + halfExtents.z));
    int minx, miny, maxx, maxy;
    calcTileLoc(qmin, &minx, &miny);
    calcTileLoc(qmax, &maxx, &maxy);
    // Limits the cell range to where tiles have been added, so a huge box does not visit endless
    // empty cells. If no cell is left the minimum exceeds the maximum and the loops do not run.
    minx = minx < m_tileMinX ? m_tileMinX : minx;
    miny = miny < m_tileMinY ? m_tileMinY : miny;
    maxx = maxx > m_tileMaxX ? m_tileMaxX : maxx;
    maxy = maxy > m_tileMaxY ? m_tileMaxY : maxy;
    for (int64_t y = miny; y <= maxy; ++y)
    {
        for (int64_t x = minx; x <= maxx; ++x)
        {
            const dtMeshTile* tiles[kMaxNeighbourTiles];
            const int nt = getTilesAt(static_cast<int>(x), static_cast<int>(y), tiles, kMaxNeighbourTiles);
            for (int j = 0; j < nt; ++j)
                queryPolygonsInTile(tiles[j], center, halfExtents, query);
        }
    }
    return DT_SUCCESS;
}

void dtClosestPointOnPolyDetail(const dtMeshTile* tile, const dtPoly* poly, const Vector3f& pos,
                                Vector3f& closest)
{
    const dtPolyDetail* pd = &tile->detailMeshes[poly - tile->polys];
    // Keeps the nearest point over all detail triangles. A polygon without triangles leaves
    // closest unwritten, so callers have to rule that out first.
    float best = FLT_MAX;
    for (int j = 0; j < pd->triCount; ++j)
    {
        const dtDetailTri& t = tile->detailTris[pd->triBase + j];
        const Vector3f& a = dtGetDetailVertex(tile, poly, pd, t.v[0]);
        const Vector3f& b = dtGetDetailVertex(tile, poly, pd, t.v[1]);
        const Vector3f& c = dtGetDetailVertex(tile, poly, pd, t.v[2]);
        Vector3f pt;
        dtClosestPtPointTriangle(pt, pos, a, b, c);
        const float d = dtVdistSqr(pos, pt);
        if (d < best)
        {
            closest = pt;
            best = d;
        }
    }
}

// Gathers the nearest polygon over all batches and tiles of one query. The reference stays 0 until
// a polygon is accepted, which is how callers recognise an empty result.
dtFindNearestPolyInTileQuery::dtFindNearestPolyInTileQuery(const dtNavMesh* nav, const Vector3f& center)
    : m_nav(nav), m_center(center), m_nearestDistanceSqr(FLT_MAX), m_nearestRef(0), m_nearestPoint()
{
}

void dtFindNearestPolyInTileQuery::process(const dtMeshTile* tile, const dtPolyRef* refs,
                                           const dtPoly* const* polys, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const dtPolyDetail& pd = tile->detailMeshes[polys[i] - tile->polys];
        // There is no surface to measure without detail triangles, and pt would not be set.
        if (pd.triCount == 0)
            continue;
        Vector3f pt;
        dtClosestPointOnPolyDetail(tile, polys[i], m_center, pt);
        const float d = dtVdistSqr(m_center, pt);
        // On equal distances the polygon seen first is kept.
        if (d < m_nearestDistanceSqr)
        {
            m_nearestDistanceSqr = d;
            m_nearestRef = refs[i];
            m_nearestPoint = pt;
        }
    }
}

// ----------------------------------------------------------------------------------------
// Off-mesh connections

void dtNavMesh::connectOffMeshConnection(int index)
{
    const float r = m_params.walkableRadius;
    const float climb = m_params.walkableClimb;
    for (int k = 0; k < 2; ++k)
    {
        // An end that is attached keeps its links, so the function can be called again for a
        // connection with one end still waiting.
        if (m_offMesh.items[index].endPoints[k].connected)
            continue;
        const Vector3f pos = m_offMesh.items[index].endPoints[k].pos;
        dtFindNearestPolyInTileQuery query(this, pos);
        queryPolygons(pos, Vector3f(r, climb, r), &query);
        const dtPolyRef polyRef = query.nearestRef();
        if (polyRef == 0)
            continue;
        const Vector3f nearest = query.nearestPoint();
        // The search box has corners farther away than r. With r = 0.5, a point offset by 0.4 in
        // both x and z lies in the box but is 0.57 away, and is refused here.
        if (dtVdist2DSqr(pos, nearest) > static_cast<float>(static_cast<double>(r) * r))
            continue;
        // The height is checked separately because the nearest point can belong to a polygon that
        // only partly reaches into the box.
        if (std::fabs(dtSub(nearest.y, pos.y)) > climb)
            continue;
        if (!isValidPolyRef(polyRef))
            continue;
        m_offMesh.items[index].endPoints[k].snappedPos = nearest;
        const dtPolyRef conRef = encodeOffMeshId(m_offMesh.items[index].salt, static_cast<uint32_t>(index));
        // The link from the connection to the ground is made for both ends, with the end number in
        // edge; removal and getOffMeshConnectionPolyEndPoints read it back from there.
        const int idx = takeLink();
        if (idx >= 0)
        {
            dtLink& link = m_links.items[idx];
            link.ref = polyRef;
            link.edge = static_cast<uint8_t>(k);
            link.side = DT_LINK_INTERNAL;
            link.bmin = link.bmax = 0;
            link.next = m_offMesh.items[index].firstLink;
            m_offMesh.items[index].firstLink = idx;
        }
        // The link from the ground to the connection exists only where it may be entered: at the
        // start, and at the end if it is bidirectional.
        if (k == 0 || (m_offMesh.items[index].bidirectional & 1))
        {
            const int pidx = takeLink();
            int* slot = firstLinkSlot(polyRef);
            if (pidx >= 0 && slot != nullptr)
            {
                dtLink& link = m_links.items[pidx];
                link.ref = conRef;
                link.edge = static_cast<uint8_t>(k);
                link.side = DT_LINK_INTERNAL;
                link.bmin = link.bmax = 0;
                link.next = *slot;
                *slot = pidx;
            }
            else if (pidx >= 0)
                releaseLink(pidx);
        }
        m_offMesh.items[index].endPoints[k].connected = 1;
    }
}

void dtNavMesh::connectWaitingOffMesh(int x, int y)
{
    // Tries again each connection that has a loose end in the cell of the new tile. Ends whose own
    // cell is a different one are not tried by this call.
    for (int c = m_offMeshUsedHead; c != -1; c = m_offMesh.items[c].next)
    {
        bool waits = false;
        for (int k = 0; k < 2; ++k)
        {
            const dtOffMeshEndPoint& ep = m_offMesh.items[c].endPoints[k];
            if (!ep.connected && ep.tileX == x && ep.tileY == y)
                waits = true;
        }
        if (waits)
            connectOffMeshConnection(c);
    }
}

dtPolyRef dtNavMesh::addOffMeshConnection(const dtOffMeshConnectionParams& params)
{
    // Without any tile there is nothing to attach to, and the connection is refused rather than
    // kept waiting.
    if (m_tileCount == 0)
        return 0;
    const int index = m_offMesh.take();
    if (index < 0)
        return 0;
    dtOffMeshConnection& c = m_offMesh.items[index];
    // The salt has to outlive the reset of the slot; otherwise a reference to an earlier
    // connection in it could become valid again.
    const uint32_t salt = c.salt;
    c = dtOffMeshConnection();
    c.salt = salt;
    c.next = m_offMeshUsedHead;
    m_offMeshUsedHead = index;
    c.endPoints[0].pos = params.startPos;
    c.endPoints[1].pos = params.endPos;
    c.radius = params.radius;
    // Negative values and NaN are all stored as -1, so a single value stands for them.
    c.costModifier = params.costModifier >= 0.0f ? params.costModifier : -1.0f;
    c.bidirectional = params.bidirectional;
    c.flags = params.flags;
    c.area = params.area;
    c.linkType = params.linkType;
    c.userID = params.userID;
    c.firstLink = -1;
    // The cells must be known even for ends that find no ground now, because connectWaitingOffMesh
    // picks them by cell.
    for (int k = 0; k < 2; ++k)
        calcTileLoc(c.endPoints[k].pos, &c.endPoints[k].tileX, &c.endPoints[k].tileY);
    connectOffMeshConnection(index);
    bumpOffMeshVersion();
    // The reference is valid even when neither end was attached.
    return encodeOffMeshId(salt, static_cast<uint32_t>(index));
}

dtStatus dtNavMesh::removeOffMeshConnection(dtPolyRef ref)
{
    if (getOffMeshConnectionByRef(ref) == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    const int index = static_cast<int>(decodePolyIdPoly(ref));
    // A slot on the free list has the same salt as its last reference had until it is reused:
    // only a connection in use may be removed.
    bool inUse = false;
    for (int c = m_offMeshUsedHead; c != -1; c = m_offMesh.items[c].next)
        if (c == index)
            inUse = true;
    if (!inUse)
        return DT_FAILURE | DT_INVALID_PARAM;
    // Removes the ground's links to this connection first, while its reference is still valid, and
    // releases its own links along the way. The next index is read before the release.
    int l = m_offMesh.items[index].firstLink;
    while (l != -1)
    {
        const int next = m_links.items[l].next;
        removeLink(m_links.items[l].ref, ref);
        releaseLink(l);
        l = next;
    }
    m_offMesh.items[index].firstLink = -1;
    // Takes the slot out of the used list before it goes back to the pool.
    int prev = -1;
    for (int c = m_offMeshUsedHead; c != -1; prev = c, c = m_offMesh.items[c].next)
    {
        if (c != index)
            continue;
        if (prev == -1)
            m_offMeshUsedHead = m_offMesh.items[c].next;
        else
            m_offMesh.items[prev].next = m_offMesh.items[c].next;
        break;
    }
    dtOffMeshConnection& con = m_offMesh.items[index];
    // The changed salt makes the old reference fail in getOffMeshConnectionByRef; as with tiles, 0
    // is skipped.
    con.salt = (con.salt + 1) & 0xffff;
    if (con.salt == 0)
        con.salt = 1;
    m_offMesh.release(index);
    bumpOffMeshVersion();
    return DT_SUCCESS;
}

dtStatus dtNavMesh::setOffMeshConnectionCostModifier(dtPolyRef ref, float cost)
{
    if (getOffMeshConnectionByRef(ref) == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    // Negative values and NaN become -1, just as when the connection is added.
    m_offMesh.items[decodePolyIdPoly(ref)].costModifier = cost >= 0.0f ? cost : -1.0f;
    bumpOffMeshVersion();
    return DT_SUCCESS;
}

dtStatus dtNavMesh::setOffMeshConnectionFlags(dtPolyRef ref, uint32_t flags)
{
    if (getOffMeshConnectionByRef(ref) == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    // Replaces the whole set of flags; bits to be kept must be part of the new value.
    m_offMesh.items[decodePolyIdPoly(ref)].flags = flags;
    bumpOffMeshVersion();
    return DT_SUCCESS;
}

dtStatus dtNavMesh::getOffMeshConnectionUserID(dtPolyRef ref, int* userID) const
{
    const dtOffMeshConnection* c = getOffMeshConnectionByRef(ref);
    if (c == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    *userID = c->userID;
    return DT_SUCCESS;
}

dtStatus dtNavMesh::getOffMeshConnectionPolyEndPoints(dtPolyRef prevRef, dtPolyRef ref, Vector3f* start,
                                                      Vector3f* end) const
{
    const dtOffMeshConnection* c = getOffMeshConnectionByRef(ref);
    if (c == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    // The end by which prevRef is linked decides the direction of travel: edge 0 gives start to
    // end and edge 1 the reverse. The points are the positions given on creation, not the snapped
    // ones.
    for (const dtLink* l = getLink(c->firstLink); l != nullptr; l = getLink(l->next))
    {
        if (l->ref != prevRef)
            continue;
        if (l->edge == 0)
        {
            *start = c->endPoints[0].pos;
            *end = c->endPoints[1].pos;
            return DT_SUCCESS;
        }
        if (l->edge == 1)
        {
            *start = c->endPoints[1].pos;
            *end = c->endPoints[0].pos;
            return DT_SUCCESS;
        }
        return DT_FAILURE;
    }
    // The connection exists but has no link to prevRef; start and end are left unwritten.
    return DT_FAILURE;
}
