/*
 * Hashes the cells of a two-dimensional grid into buckets, each heading a linked list of entries
 * in one shared pool. After init, each fill begins with clear, which sets the cell size;
 * cellsCovered and reservePool can then make room before the first addItem. An item gets one entry
 * for each cell its box touches, and queryItems gathers the ids found in a rectangle. The bounds
 * of the occupied cells are tracked along the way and keep queries from walking empty space.
 */
#include "Runtime/Navigation/ProximityGrid.h"

#include "Runtime/Navigation/NavMeshAlloc.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Has all bits set, so filling the buckets with 0xff bytes makes each of them an empty list.
const uint32_t kEnd = 0xffffffffu;

int CellOf(float v, float inv)
{
    // Floor, unlike a plain cast, keeps cells equally wide across zero: -0.5 with inverse size 1
    // falls in cell -1, not 0.
    return static_cast<int>(std::floor(v * inv));
}
} // namespace

dtProximityGrid* dtAllocProximityGrid()
{
    void* memory = dtAlloc(sizeof(dtProximityGrid));
    return memory != nullptr ? new (memory) dtProximityGrid() : nullptr;
}

void dtFreeProximityGrid(dtProximityGrid* grid)
{
    if (grid == nullptr)
        return;
    grid->~dtProximityGrid();
    dtFree(grid);
}

dtProximityGrid::dtProximityGrid()
    : m_invCellSizeX(1.0f), m_invCellSizeZ(1.0f), m_pool(nullptr), m_poolHead(0), m_poolSize(0),
      m_buckets(nullptr), m_bucketsSize(0)
{
    // Minimum above maximum marks an empty grid: the first item replaces all four values, and a
    // query before that clamps to an empty rectangle.
    m_bounds[0] = m_bounds[1] = 0xffff;
    m_bounds[2] = m_bounds[3] = -0xffff;
}

dtProximityGrid::~dtProximityGrid()
{
    freeArrays();
}

void dtProximityGrid::freeArrays()
{
    dtFree(m_buckets);
    m_buckets = nullptr;
    dtFree(m_pool);
    m_pool = nullptr;
}

// Replaces both arrays or neither. The new contents are uninitialised and old entries are not
// copied, so the callers fill the buckets afterwards.
bool dtProximityGrid::allocate(int poolItems)
{
    int buckets = 1;
    // bucketOf masks with the size minus one, so the count must be a power of two; 100 pool items
    // give 128 buckets.
    while (buckets < poolItems)
        buckets <<= 1;
    auto* newBuckets = static_cast<uint32_t*>(dtAlloc(sizeof(uint32_t) * static_cast<size_t>(buckets)));
    auto* newPool = static_cast<Item*>(dtAlloc(sizeof(Item) * static_cast<size_t>(poolItems)));
    if (newBuckets == nullptr || newPool == nullptr)
    {
        dtFree(newBuckets);
        dtFree(newPool);
        return false;
    }
    freeArrays();
    m_buckets = newBuckets;
    m_pool = newPool;
    m_bucketsSize = buckets;
    m_poolSize = poolItems;
    return true;
}

bool dtProximityGrid::init(int maxItems)
{
    // The pool's entries are indexed with 32 bits, so the 16-bit ids' limit of 65535 does not
    // bound it: an item takes one entry per cell it covers.
    if (maxItems > kMaxPoolItems)
        maxItems = kMaxPoolItems;
    if (maxItems < 1)
        maxItems = 1;
    freeArrays();
    // With the sizes at 0, addItem returns before touching the arrays if the allocation below
    // fails.
    m_poolSize = 0;
    m_bucketsSize = 0;
    if (!allocate(maxItems))
        return false;
    clear(1.0f, 1.0f);
    return true;
}

int64_t dtProximityGrid::cellsCovered(float minX, float minZ, float maxX, float maxZ) const
{
    // Uses the cell size of the last clear. With size 1, x from 0.5 to 2.5 covers 3 cells and z
    // from 1.0 to 1.9 covers 1, giving 3 entries. An inverted box gives 0.
    const int64_t w = int64_t(CellOf(maxX, m_invCellSizeX)) - CellOf(minX, m_invCellSizeX) + 1;
    const int64_t h = int64_t(CellOf(maxZ, m_invCellSizeZ)) - CellOf(minZ, m_invCellSizeZ) + 1;
    return w > 0 && h > 0 ? w * h : 0;
}

bool dtProximityGrid::reservePool(int64_t items)
{
    if (items <= m_poolSize)
        return true;
    // Growing discards the entries, so it is allowed only while none have been added since clear.
    if (m_poolHead != 0)
        return false;
    // At least doubles the pool: from 100, a need of 150 gives 200 and a need of 500 gives 500. At
    // the cap the pool may grow and still be too small, in which case the result is false.
    int64_t grown = int64_t(m_poolSize) * 2;
    if (grown < items)
        grown = items;
    if (grown > kMaxPoolItems)
        grown = kMaxPoolItems;
    if (grown <= m_poolSize || !allocate(static_cast<int>(grown)))
        return false;
    memset(m_buckets, 0xff, sizeof(uint32_t) * static_cast<size_t>(m_bucketsSize));
    return grown >= items;
}

void dtProximityGrid::clear(float cellSizeX, float cellSizeZ)
{
    if (m_buckets != nullptr)
        memset(m_buckets, 0xff, sizeof(uint32_t) * static_cast<size_t>(m_bucketsSize));
    // Both cell sizes must be nonzero. Resetting m_poolHead below discards the entries without
    // touching the pool's memory.
    m_invCellSizeX = 1.0f / cellSizeX;
    m_invCellSizeZ = 1.0f / cellSizeZ;
    m_poolHead = 0;
    m_bounds[0] = m_bounds[1] = 0xffff;
    m_bounds[2] = m_bounds[3] = -0xffff;
}

int dtProximityGrid::bucketOf(int x, int y) const
{
    // Unsigned multiplication wraps, so negative cells hash as well. Different cells can share a
    // bucket, which is why readers compare x and y of each entry.
    const uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
    return static_cast<int>(h & static_cast<uint32_t>(m_bucketsSize - 1));
}

void dtProximityGrid::addItem(uint16_t id, float minX, float minZ, float maxX, float maxZ)
{
    const int iminx = CellOf(minX, m_invCellSizeX), iminy = CellOf(minZ, m_invCellSizeZ);
    const int imaxx = CellOf(maxX, m_invCellSizeX), imaxy = CellOf(maxZ, m_invCellSizeZ);
    if (iminx < m_bounds[0])
        m_bounds[0] = iminx;
    if (iminy < m_bounds[1])
        m_bounds[1] = iminy;
    if (imaxx > m_bounds[2])
        m_bounds[2] = imaxx;
    if (imaxy > m_bounds[3])
        m_bounds[3] = imaxy;
    for (int y = iminy; y <= imaxy; ++y)
        for (int x = iminx; x <= imaxx; ++x)
        {
            // Once the pool is full the item's remaining cells are left out, so it can be found
            // only through the cells already entered.
            if (m_poolHead >= m_poolSize)
                return;
            const int idx = m_poolHead++;
            Item& item = m_pool[idx];
            item.x = static_cast<int16_t>(x);
            item.y = static_cast<int16_t>(y);
            item.id = id;
            const int b = bucketOf(x, y);
            // Puts the entry at the head of its bucket's list, so later additions are met first.
            item.next = m_buckets[b];
            m_buckets[b] = static_cast<uint32_t>(idx);
        }
}

bool dtProximityGrid::collectCell(int x, int y, uint16_t* ids, int& n, int maxIds) const
{
    for (uint32_t idx = m_buckets[bucketOf(x, y)]; idx != kEnd; idx = m_pool[idx].next)
    {
        const Item& item = m_pool[idx];
        if (item.x != x || item.y != y)
            continue;
        // An item spanning several cells turns up once in each, so ids already collected are
        // skipped.
        bool seen = false;
        for (int i = 0; i < n && !seen; ++i)
            seen = ids[i] == item.id;
        if (seen)
            continue;
        if (n >= maxIds)
            return false;
        ids[n++] = item.id;
        // Returning false as soon as the array is full lets the spiral stop without visiting
        // another cell.
        if (n >= maxIds)
            return false;
    }
    return true;
}

int dtProximityGrid::queryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids,
                                int maxIds) const
{
    if (m_buckets == nullptr || maxIds <= 0)
        return 0;
    int iminx = CellOf(minX, m_invCellSizeX), iminy = CellOf(minZ, m_invCellSizeZ);
    int imaxx = CellOf(maxX, m_invCellSizeX), imaxy = CellOf(maxZ, m_invCellSizeZ);
    if (iminx < m_bounds[0])
        iminx = m_bounds[0];
    if (iminy < m_bounds[1])
        iminy = m_bounds[1];
    if (imaxx > m_bounds[2])
        imaxx = m_bounds[2];
    if (imaxy > m_bounds[3])
        imaxy = m_bounds[3];
    if (iminx > imaxx || iminy > imaxy)
        return 0;
    int n = 0;
    // Within one cell an item has a single entry as long as its id was added once since clear, so
    // no duplicate check is made here.
    if (iminx == imaxx && iminy == imaxy)
    {
        for (uint32_t idx = m_buckets[bucketOf(iminx, iminy)]; idx != kEnd && n < maxIds;
             idx = m_pool[idx].next)
        {
            const Item& item = m_pool[idx];
            if (item.x == iminx && item.y == iminy)
                ids[n++] = item.id;
        }
        return n;
    }
    // A square spiral from the centre cell outwards, visiting the cells of the rectangle.
    const int cx = (iminx + imaxx) / 2, cy = (iminy + imaxy) / 2;
    int w = imaxx - iminx + 1;
    if (imaxy - iminy + 1 > w)
        w = imaxy - iminy + 1;
    // The longer side, made odd, gives a square centred on the middle cell that covers the
    // rectangle. For cells 0 to 3 the centre is 1 and w is 5, reaching from -1 to 3; cells outside
    // are skipped.
    w |= 1;
    int x = 0, y = 0, ex = 0, ey = -1;
    const int steps = w * w;
    for (int i = 0; i < steps; ++i)
    {
        const int px = cx + x, py = cy + y;
        if (px >= iminx && px <= imaxx && py >= iminy && py <= imaxy)
            if (!collectCell(px, py, ids, n, maxIds))
                return n;
        // Turns a quarter at the corners of each ring. The offsets begin (0,0), (1,0), (1,1),
        // (0,1), (-1,1), so when ids runs out of room, the cells near the centre have been served
        // first.
        if (x == y || (x < 0 && x == -y) || (x > 0 && x == 1 - y))
        {
            const int t = ex;
            ex = -ey;
            ey = t;
        }
        x += ex;
        y += ey;
    }
    return n;
}
