#pragma once
// A hashed 2D grid of item ids (agents and crowd obstacles) by cell, so that an agent finds its
// candidate neighbours by looking at a few cells. Nearer cells are reported first.

#include <cstdint>

class dtProximityGrid
{
public:
    dtProximityGrid();
    ~dtProximityGrid();

    bool init(int maxItems);
    void clear(float cellSizeX, float cellSizeZ);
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
        uint16_t next;
        int16_t x, y;
    };

    int bucketOf(int x, int y) const;
    // Appends the ids of the cell not yet in ids; false when maxIds was reached.
    bool collectCell(int x, int y, uint16_t* ids, int& n, int maxIds) const;
    void freeArrays();

    float m_invCellSizeX;
    float m_invCellSizeZ;
    Item* m_pool;
    int m_poolHead;
    int m_poolSize;
    uint16_t* m_buckets;
    int m_bucketsSize;
    int m_bounds[4];
};

dtProximityGrid* dtAllocProximityGrid();
void dtFreeProximityGrid(dtProximityGrid* grid);
