#pragma once
// Long path searches run incrementally, one at a time: a request is submitted, searched for a
// bounded number of iterations per update and fetched when done. The queue owns its own query
// so that long searches do not disturb the short queries of the crowd's update.

#include "Runtime/Navigation/NavMeshQuery.h"

class dtPathQueue
{
public:
    dtPathQueue();
    ~dtPathQueue();

    bool init(int maxPathSize, int maxSearchNodes, const dtNavMesh* navMesh);
    // The handle of the new request, or 0 when the slot is busy.
    unsigned int request(dtPolyRef startRef, dtPolyRef endRef, const Vector3f& startPos,
                         const Vector3f& endPos, const dtQueryFilter* filter);
    void update(int maxIters, int* used);
    dtStatus getRequestStatus(unsigned int handle) const;
    int getPathResultSize(unsigned int handle) const;
    dtStatus getPathResult(unsigned int handle, dtPolyRef* path, int* npath, Vector3f* endPos,
                           unsigned int* stamp, int maxPath);
    void invalidateStamp(unsigned int handle);
    void clear();

    int getSlotCapacity() const { return m_slot.maxPath; }
    const dtNavMeshQuery* getNavQuery() const { return m_query; }

private:
    dtPathQueue(const dtPathQueue&) = delete;
    dtPathQueue& operator=(const dtPathQueue&) = delete;

    struct PathQuery
    {
        unsigned int handle;
        Vector3f startPos, endPos;
        dtPolyRef startRef, endRef;
        dtPolyRef* path;
        int npath;
        int maxPath;
        dtStatus status;
        int keepAlive;
        unsigned int stamp;
        // The result will arrive stale (set before the search started).
        bool stampInvalid;
        dtQueryFilter filter;
    };

    void freeSlot();
    void purge();

    PathQuery m_slot;
    unsigned int m_nextHandle;
    int m_maxPathSize;
    dtNavMeshQuery* m_query;
};
