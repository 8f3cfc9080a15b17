/*
 * Declares the tiled navigation mesh: the binary tile records, the links between polygons and the
 * class that stores them. A tile arrives as one blob, which dtMeshTile exposes through typed
 * pointers, while links sit in a shared pool and are chained by index. Callers hold 64-bit
 * references instead of pointers, and the salt inside lets a stale reference be told apart from a
 * newer record in the same slot. Polygon searches hand their results in batches to a dtPolyQuery,
 * which gathers them across calls. The blob records are a binary format, so their sizes are pinned
 * by static_asserts.
 */
#pragma once

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshMath.h"

#include <cstdint>

// Polygon reference: index (bits 0-15), type (16-19: 0 ground polygon, 1 off-mesh connection),
// tile slot (20-47), salt (48-63). 0 means no polygon.
typedef uint64_t dtPolyRef;
typedef uint64_t dtTileRef;
// High bits carry the outcome and the low 24 bits the reasons, so one value holds both: DT_FAILURE
// | DT_OUT_OF_MEMORY is 0x80000004.
typedef uint32_t dtStatus;

static const dtStatus DT_FAILURE = 0x80000000u;
static const dtStatus DT_SUCCESS = 0x40000000u;
static const dtStatus DT_IN_PROGRESS = 0x20000000u;
static const dtStatus DT_STATUS_DETAIL_MASK = 0x00ffffffu;
static const dtStatus DT_WRONG_MAGIC = 0x1u;
static const dtStatus DT_WRONG_VERSION = 0x2u;
static const dtStatus DT_OUT_OF_MEMORY = 0x4u;
static const dtStatus DT_INVALID_PARAM = 0x8u;
static const dtStatus DT_BUFFER_TOO_SMALL = 0x10u;
static const dtStatus DT_OUT_OF_NODES = 0x20u;
static const dtStatus DT_PARTIAL_RESULT = 0x40u;

inline bool dtStatusSucceed(dtStatus s)
{
    return (s & DT_SUCCESS) != 0;
}
// Not the opposite of dtStatusSucceed: with only DT_IN_PROGRESS set, both return false.
inline bool dtStatusFailed(dtStatus s)
{
    return (s & DT_FAILURE) != 0;
}
inline bool dtStatusInProgress(dtStatus s)
{
    return (s & DT_IN_PROGRESS) != 0;
}
// True when at least one bit of detail is set, so a combined mask asks for any of the reasons, not
// for all of them.
inline bool dtStatusDetail(dtStatus s, dtStatus detail)
{
    return (s & detail) != 0;
}

static const uint32_t DT_NAVMESH_MAGIC = 0x444E4156u; // 'D' 'N' 'A' 'V'
static const int32_t DT_NAVMESH_VERSION = 16;
// Sizes both arrays in dtPoly, so another value would change the 32-byte record and with it the
// blob format.
static const int DT_VERTS_PER_POLYGON = 6;
// Top bit of a 16-bit dtPoly::neis entry. In Detour's layout it marks an edge on the tile border,
// as opposed to a neighbour inside the tile.
static const uint16_t DT_EXT_LINK = 0x8000;
// Value of dtLink::side for a link that stays inside its tile, following Detour.
static const uint8_t DT_LINK_INTERNAL = 0xff;
static const int DT_MAX_AREAS = 32;
static const uint32_t DT_POLYTYPE_GROUND = 0;
// Must agree with the 0x10000 in encodeOffMeshId, which is this value shifted to bit 16.
static const uint32_t DT_POLYTYPE_OFFMESH_CONNECTION = 1;
// Ownership flag for addTile: as in Detour, the mesh then frees the blob itself.
static const int DT_TILE_FREE_DATA = 1;

// Corner flags of a straight path.
static const uint8_t DT_STRAIGHTPATH_START = 1;
static const uint8_t DT_STRAIGHTPATH_END = 2;
static const uint8_t DT_STRAIGHTPATH_OFFMESH_CONNECTION = 4;

// The blob layout: a 72-byte header followed by six arrays back to back.
struct dtMeshHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    int32_t reserved;
    // The counts fix where each array starts. With 2 polygons, 6 vertices, 2 detail meshes, no
    // detail vertices, 4 triangles and 4 tree nodes, the blob takes 72 + 64 + 72 + 24 + 0 + 32 +
    // 64 = 328 bytes.
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;
    float bmin[3];
    float bmax[3];
    // Scale from world units, measured from bmin, to the 16-bit coordinates of dtBVNode. With a
    // factor of 10, a point 1.5 units past bmin becomes 15.
    float bvQuantFactor;
};
static_assert(sizeof(dtMeshHeader) == 72, "tile header is 72 bytes");

struct dtPoly
{
    // Indices into the tile's vertex array; only the first vertCount entries are meaningful.
    uint16_t verts[DT_VERTS_PER_POLYGON];
    uint16_t neis[DT_VERTS_PER_POLYGON];
    uint32_t flags;
    uint8_t vertCount;
    uint8_t area;
    uint16_t zero;
};
static_assert(sizeof(dtPoly) == 32, "polygon record is 32 bytes");

struct dtPolyDetail
{
    // Start of this polygon's extra vertices in detailVerts. The polygon's own corners are not
    // stored there again; see dtGetDetailVertex.
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;
    uint16_t triCount;
};
static_assert(sizeof(dtPolyDetail) == 12, "detail mesh record is 12 bytes");

// Three vertex indices and the edge-flag word.
struct dtDetailTri
{
    uint16_t v[3];
    uint16_t flags;
};
static_assert(sizeof(dtDetailTri) == 8, "detail triangle is 8 bytes");

struct dtBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    // In Detour's tree a value of zero or more is a leaf's polygon index, and a negative one is
    // the number of nodes to skip when the box does not overlap.
    int32_t i;
};
static_assert(sizeof(dtBVNode) == 16, "tree node is 16 bytes");
static_assert(sizeof(Vector3f) == 12, "vertices are three floats");

// Blob size from counts (64-bit so that large counts cannot wrap); -1 for negative counts.
int64_t dtNavMeshDataSize(const dtMeshHeader& header);
bool dtNavMeshHeaderSwapEndian(unsigned char* data);
bool dtNavMeshDataSwapEndian(unsigned char* data, int dataSize);

struct dtMeshTile
{
    int32_t surfaceID;
    // Goes into bits 48-63 of references, so only its low 16 bits can ever be compared with a
    // decoded salt.
    uint32_t salt;
    const dtMeshHeader* header;
    int32_t* firstLinks;
    const dtPoly* polys;
    const Vector3f* verts;
    const dtPolyDetail* detailMeshes;
    const Vector3f* detailVerts;
    const dtDetailTri* detailTris;
    const dtBVNode* bvTree;
    unsigned char* data;
    int32_t dataSize;
    int32_t flags;
    int32_t next;
};

struct dtLink
{
    dtPolyRef ref;
    // Index of the next link of the same polygon; a negative value ends the chain. Walk it with
    // getFirstLink, then getLink(link->next) until that returns null.
    int32_t next;
    uint8_t edge;
    uint8_t side;
    // bmin and bmax give the part of the edge the link covers, on Detour's scale of 0 to 255 along
    // the edge.
    uint8_t bmin;
    uint8_t bmax;
};

struct dtOffMeshEndPoint
{
    Vector3f pos;
    Vector3f snappedPos;
    int32_t tileX;
    int32_t tileY;
    uint8_t connected;
};

struct dtOffMeshConnection
{
    dtOffMeshEndPoint endPoints[2];
    float radius;
    float costModifier;
    uint8_t bidirectional;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    int32_t userID;
    int32_t firstLink;
    uint32_t salt;
    int32_t next;
};

inline void dtPoolInitRecord(dtMeshTile& t)
{
    // Starting at 1 keeps the reference to polygon 0 of tile 0 distinct from 0, which means no
    // polygon: it encodes as 0x0001000000000000.
    t.salt = 1;
    t.header = nullptr;
}
// Links carry no salt and need no starting state, but the overload lets the same call compile for
// this record type too.
inline void dtPoolInitRecord(dtLink&) {}
inline void dtPoolInitRecord(dtOffMeshConnection& c)
{
    c.salt = 1;
}

// Only what the caller chooses; the salt, link chain and snapped end points belong to
// dtOffMeshConnection.
struct dtOffMeshConnectionParams
{
    Vector3f startPos;
    Vector3f endPos;
    float radius;
    float costModifier;
    uint8_t bidirectional;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    int32_t userID;
};

struct dtNavMeshParams
{
    float tileSize;
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float cellSize;
};

// Collector of polygon searches: receives up to 32 polygons of one tile per call.
class dtPolyQuery
{
public:
    virtual ~dtPolyQuery() {}
    // refs[i] and polys[i] describe the same polygon, for i below count. One search may call this
    // several times, so an implementation has to keep its running result in members.
    virtual void process(const dtMeshTile* tile, const dtPolyRef* refs, const dtPoly* const* polys,
                         int count) = 0;
};

class dtNavMesh
{
public:
    dtNavMesh();
    ~dtNavMesh();

    dtStatus init(const dtNavMeshParams& params);
    const dtNavMeshParams& getParams() const { return m_params; }

    dtStatus addTile(unsigned char* data, int dataSize, int flags, int surfaceID, dtTileRef* result);
    dtStatus removeTile(dtTileRef ref, unsigned char** data, int* dataSize);

    void calcTileLoc(const Vector3f& pos, int* tx, int* ty) const;
    const dtMeshTile* getTileAt(int surfaceID, int x, int y) const;
    int getTilesAt(int x, int y, const dtMeshTile** tiles, int maxTiles) const;
    int getNeighbourTilesAt(int x, int y, int side, const dtMeshTile** tiles, int maxTiles) const;
    dtTileRef getTileRefAt(int surfaceID, int x, int y) const;
    const dtMeshTile* getTileByRef(dtTileRef ref) const;
    // No range check: i must lie in 0 to getMaxTiles() - 1. That limit is the pool's capacity, not
    // getTileCount(), so a loop over it can meet records without a tile, whose header is null.
    const dtMeshTile* getTile(int i) const { return &m_tiles.items[i]; }
    int getMaxTiles() const { return m_tiles.capacity; }
    int getTileCount() const { return m_tileCount; }
    dtPolyRef getPolyRefBase(const dtMeshTile* tile) const;

    dtStatus getTileAndPolyByRef(dtPolyRef ref, const dtMeshTile** tile, const dtPoly** poly) const;
    // Skips the validation done by getTileAndPolyByRef, so pass only references already known to
    // be valid.
    void getTileAndPolyByRefUnsafe(dtPolyRef ref, const dtMeshTile** tile, const dtPoly** poly) const;
    bool isValidPolyRef(dtPolyRef ref) const;
    const dtOffMeshConnection* getOffMeshConnectionByRef(dtPolyRef ref) const;
    const dtLink* getFirstLink(dtPolyRef ref) const;
    const dtLink* getLink(int index) const { return index < 0 ? nullptr : &m_links.items[index]; }
    uint32_t getPolyFlags(dtPolyRef ref) const;
    uint8_t getPolyArea(dtPolyRef ref) const;
    void getPolyFlagsAndArea(dtPolyRef ref, uint32_t* flags, uint8_t* area) const;
    int getPolyVertsAndNeighbours(dtPolyRef ref, Vector3f* outVerts, dtPolyRef* outNeighbours,
                                  int maxPerEdge) const;

    void queryPolygonsInTile(const dtMeshTile* tile, const Vector3f& center, const Vector3f& halfExtents,
                             dtPolyQuery* query) const;
    dtStatus queryPolygons(const Vector3f& center, const Vector3f& halfExtents, dtPolyQuery* query) const;

    dtPolyRef addOffMeshConnection(const dtOffMeshConnectionParams& params);
    dtStatus removeOffMeshConnection(dtPolyRef ref);
    dtStatus setOffMeshConnectionCostModifier(dtPolyRef ref, float cost);
    dtStatus setOffMeshConnectionFlags(dtPolyRef ref, uint32_t flags);
    dtStatus getOffMeshConnectionUserID(dtPolyRef ref, int* userID) const;
    dtStatus getOffMeshConnectionPolyEndPoints(dtPolyRef prevRef, dtPolyRef ref, Vector3f* start,
                                               Vector3f* end) const;
    int getOffMeshVersion() const { return m_offMeshVersion; }

    // Reference fields.
    static dtPolyRef encodePolyId(uint32_t salt, uint32_t tile, uint32_t index)
    {
        // Nothing is masked here: tile must fit 28 bits and index 16, or they spill into the
        // neighbouring fields. Salt 1, tile 3, index 7 gives 0x0001000000300007.
        return (static_cast<dtPolyRef>(salt) << 48) | (static_cast<dtPolyRef>(tile) << 20) | index;
    }
    static dtPolyRef encodeOffMeshId(uint32_t salt, uint32_t index)
    {
        return (static_cast<dtPolyRef>(salt) << 48) | 0x10000u | index;
    }
    static uint32_t decodePolyIdSalt(dtPolyRef ref) { return static_cast<uint32_t>(ref >> 48) & 0xffff; }
    // The shift leaves salt bits above the tile slot; the 28-bit mask removes them.
    static uint32_t decodePolyIdTile(dtPolyRef ref) { return static_cast<uint32_t>(ref >> 20) & 0xfffffff; }
    static uint32_t decodePolyIdPoly(dtPolyRef ref) { return static_cast<uint32_t>(ref) & 0xffff; }
    static uint32_t decodePolyIdType(dtPolyRef ref) { return static_cast<uint32_t>(ref >> 16) & 0xf; }

    int getLinkPoolCapacity() const { return m_links.capacity; }

private:
    // The mesh holds raw storage such as m_posLookup, so a member-wise copy would leave two
    // objects sharing it.
    dtNavMesh(const dtNavMesh&) = delete;
    dtNavMesh& operator=(const dtNavMesh&) = delete;

    // Only x and y enter the hash, so tiles of different surfaces at one location share a bucket
    // and a lookup for one surface must still compare surfaceID.
    int computeTileHash(int x, int y) const;
    void bumpOffMeshVersion();
    int takeLink();
    void releaseLink(int index);
    void connectIntLinks(dtMeshTile* tile);
    void connectExtLinks(int tileIndex, int targetIndex, int side);
    int findConnectingPolys(const Vector3f* a, int na, const dtMeshTile* target, int side, float* lo,
                            float* hi, dtPolyRef* refs, int maxCon) const;
    void unconnectLinks(int tileIndex);
    void unconnectOffMeshFromTile(const dtMeshTile* tile);
    void removeLink(dtPolyRef from, dtPolyRef to);
    void connectOffMeshConnection(int index);
    void connectWaitingOffMesh(int x, int y);
    int* firstLinkSlot(dtPolyRef ref);

    dtNavMeshParams m_params;
    int m_tileLutSize;
    int m_tileLutMask;
    int* m_posLookup;
    dtFreeListPool<dtMeshTile> m_tiles;
    int m_tileCount;
    dtFreeListPool<dtLink> m_links;
    dtFreeListPool<dtOffMeshConnection> m_offMesh;
    int m_offMeshUsedHead;
    int m_offMeshVersion;
    int m_tileMinX, m_tileMinY, m_tileMaxX, m_tileMaxY;
};

dtNavMesh* dtAllocNavMesh();
void dtFreeNavMesh(dtNavMesh* navmesh);

// Border edge of a polygon as its detail mesh shapes it, at most maxPoints points.
void getEdgeDetailPolyline(const dtMeshTile* tile, const dtPoly* poly, int edge, Vector3f* points, int* count,
                           int maxPoints);
bool overlapEdgePolylines(const dtEdgePoint2D* a, int na, const dtEdgePoint2D* b, int nb, float eps,
                          float tolerance);

inline bool dtIsOffMeshRef(dtPolyRef ref)
{
    // Tests only the type bits, so 0 and stale references get an answer too; false does not prove
    // that a ground polygon exists.
    return dtNavMesh::decodePolyIdType(ref) == DT_POLYTYPE_OFFMESH_CONNECTION;
}

// Tile vertex or extra detail vertex named by a detail triangle's vertex index.
inline const Vector3f& dtGetDetailVertex(const dtMeshTile* tile, const dtPoly* poly, const dtPolyDetail* pd,
                                         int index)
{
    // Indices below vertCount name the polygon's corners and the rest its extra vertices. For 4
    // corners and vertBase 10, index 3 reads a tile vertex and index 5 reads detailVerts[11].
    if (index < poly->vertCount)
        return tile->verts[poly->verts[index]];
    return tile->detailVerts[pd->vertBase + (index - poly->vertCount)];
}

// Nearest point on a polygon's detail triangles; closest is left unwritten without triangles.
void dtClosestPointOnPolyDetail(const dtMeshTile* tile, const dtPoly* poly, const Vector3f& pos,
                                Vector3f& closest);

// Nearest polygon to a centre over the detail surface, without a filter.
class dtFindNearestPolyInTileQuery : public dtPolyQuery
{
public:
    // The best candidate accumulates over process calls, so use a fresh object for each search and
    // read the getters afterwards. The mesh is held by plain pointer and must outlive the query.
    dtFindNearestPolyInTileQuery(const dtNavMesh* nav, const Vector3f& center);
    void process(const dtMeshTile* tile, const dtPolyRef* refs, const dtPoly* const* polys,
                 int count) override;
    dtPolyRef nearestRef() const { return m_nearestRef; }
    const Vector3f& nearestPoint() const { return m_nearestPoint; }
    float nearestDistanceSqr() const { return m_nearestDistanceSqr; }

private:
    const dtNavMesh* m_nav;
    Vector3f m_center;
    float m_nearestDistanceSqr;
    dtPolyRef m_nearestRef;
    Vector3f m_nearestPoint;
};
