#pragma once
// A hashed 2D grid of item ids (agents and crowd obstacles) by cell, so that an agent finds its
// candidate neighbours by looking at a few cells. Nearer cells are reported first. Ids are
// 16-bit; the pool that holds one entry per cell an item covers is indexed with 32 bits, so it
// may hold more than 65535 entries (a crowd of 18,000 agents covers about 72,000 cells), and
// reservePool grows it between a clear and the first addItem. Main thread only.

#include <cstdint>

class dtProximityGrid
{
public:
    dtProximityGrid();
    ~dtProximityGrid();

    bool init(int maxItems);
    void clear(float cellSizeX, float cellSizeZ);
    // The pool entries an item with these bounds takes (one per cell it covers) under the
    // current cell size.
    int64_t cellsCovered(float minX, float minZ, float maxX, float maxZ) const;
    // Makes the pool hold at least `items` entries (at most kMaxPoolItems); only while the grid
    // is empty, between clear and the first addItem. False when it cannot grow: the pool stays.
    bool reservePool(int64_t items);
    // 4,194,304 entries (48 MiB, and 16 MiB of buckets): 64 cells for each of the 65535 items
    // the 16-bit ids allow.
    static constexpr int kMaxPoolItems = 1 << 22;
    void addItem(uint16_t id, float minX, float minZ, float maxX, float maxZ);
    int queryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const;

    int getItemCountInUse() const { return m_poolHead; }
    int getPoolSize() const { return m_poolSize; }
    int getBucketCount() const { return m_bucketsSize; }

private:
    dtProximityGrid(const dtProximityGrid&) = delete;
    dtProximityGrid& operator=(const dtProximityGrid&) = delete;

    struct Item
    {
        uint16_t id;
        int16_t x, y;
        uint32_t next; // the next entry of the bucket, kEnd at its end
    };
    bool allocate(int poolItems);

    int bucketOf(int x, int y) const;
    // Appends the ids of the cell not yet in ids; false when maxIds was reached.
    bool collectCell(int x, int y, uint16_t* ids, int& n, int maxIds) const;
    void freeArrays();

    float m_invCellSizeX;
    float m_invCellSizeZ;
    Item* m_pool;
    int m_poolHead;
    int m_poolSize;
    uint32_t* m_buckets;
    int m_bucketsSize;
    int m_bounds[4];
};

dtProximityGrid* dtAllocProximityGrid();
void dtFreeProximityGrid(dtProximityGrid* grid);
