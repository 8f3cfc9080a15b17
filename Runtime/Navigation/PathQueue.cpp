/*
 * Runs one path search at a time in a single slot, spreading its work over several update calls. A
 * caller needs a successful init, then request, repeated update calls until getRequestStatus
 * reports an end, and getPathResult, which releases the slot. Within the slot, handle 0 means free
 * and status 0 means not yet started. The path buffer outlives individual requests and grows when
 * a result needs more room.
 */
#include "Runtime/Navigation/PathQueue.h"

#include "Runtime/Navigation/NavMeshAlloc.h"

#include <cstring>

dtPathQueue::dtPathQueue() : m_nextHandle(1), m_maxPathSize(0), m_query(nullptr)
{
    // Zeroes the whole slot, so the purge in init or the destructor finds a null path rather than
    // an indeterminate pointer.
    m_slot = PathQuery{};
    for (float& cost : m_slot.filter.areaCost)
        cost = 1.0f;
    m_slot.filter.areaMask = 0xffffffffu;
}

dtPathQueue::~dtPathQueue()
{
    purge();
}

void dtPathQueue::purge()
{
    dtFreeNavMeshQuery(m_query);
    m_query = nullptr;
    dtFree(m_slot.path);
    m_slot.path = nullptr;
    m_slot.maxPath = 0;
    m_slot.npath = 0;
}

// Keeps the path buffer, so the next request reuses its capacity.
void dtPathQueue::freeSlot()
{
    m_slot.handle = 0;
    m_slot.status = 0;
}

bool dtPathQueue::init(int maxPathSize, int maxSearchNodes, const dtNavMesh* navMesh)
{
    purge();
    m_query = dtAllocNavMeshQuery(navMesh, maxSearchNodes);
    if (m_query == nullptr)
        return false;
    m_maxPathSize = maxPathSize;
    freeSlot();
    m_slot.path = static_cast<dtPolyRef*>(dtAlloc(sizeof(dtPolyRef) * static_cast<size_t>(maxPathSize)));
    if (m_slot.path == nullptr)
        return false;
    m_slot.maxPath = maxPathSize;
    return true;
}

unsigned int dtPathQueue::request(dtPolyRef startRef, dtPolyRef endRef, const Vector3f& startPos,
                                  const Vector3f& endPos, const dtQueryFilter* filter)
{
    if (m_slot.handle != 0)
        return 0;
    const unsigned int handle = m_nextHandle;
    // Wraps from 0xffffffff to 1, because 0 already means both a free slot and a refused request.
    m_nextHandle = handle == 0xffffffffu ? 1u : handle + 1u;
    m_slot.handle = handle;
    m_slot.startPos = startPos;
    m_slot.endPos = endPos;
    m_slot.startRef = startRef;
    m_slot.endRef = endRef;
    // Copied because the search runs in later updates, when the caller's filter may have changed.
    m_slot.filter = *filter;
    m_slot.status = 0;
    m_slot.npath = 0;
    m_slot.keepAlive = 0;
    m_slot.stampInvalid = false;
    return handle;
}

void dtPathQueue::update(int maxIters, int* used)
{
    int budget = maxIters;
    PathQuery& q = m_slot;
    if (q.handle != 0 && m_query != nullptr)
    {
        if (dtStatusSucceed(q.status) || dtStatusFailed(q.status))
        {
            // Finished and waiting to be fetched; dropped after a few updates.
            if (++q.keepAlive > 2)
                freeSlot();
        }
        else
        {
            if (q.status == 0)
            {
                q.status = m_query->initSlicedFindPath(q.startRef, q.endRef, q.startPos, q.endPos, &q.filter);
                const dtNavMesh* nav = m_query->getAttachedNavMesh();
                // Taken when the search starts, so a change of the off-mesh version during the
                // search makes the result count as stale. An earlier invalidateStamp turns it into
                // 0.
                q.stamp = nav != nullptr && !q.stampInvalid
                              ? static_cast<unsigned int>(nav->getOffMeshVersion())
                              : 0u;
            }
            if (dtStatusInProgress(q.status))
            {
                int iters = 0;
                q.status = m_query->updateSlicedFindPath(budget, &iters);
                budget -= iters;
            }
            // Tested after the iterations rather than in an else branch, so a search that ends in
            // this update, even during its initialisation, also delivers its path in this update.
            if (dtStatusSucceed(q.status))
            {
                int count = 0;
                const dtStatus counted = m_query->finalizeSlicedFindPath(&count);
                if (dtStatusSucceed(counted))
                {
                    if (count > q.maxPath && m_maxPathSize > 0)
                    {
                        // Rounds up to whole multiples of m_maxPathSize: with size 256 and count
                        // 300 the capacity becomes 512. If growing fails, the old buffer stays and
                        // q.maxPath limits what is fetched.
                        const int64_t capacity =
                            static_cast<int64_t>(m_maxPathSize) *
                            ((static_cast<int64_t>(count) + m_maxPathSize - 1) / m_maxPathSize);
                        dtPolyRef* grown =
                            capacity <= 0x7fffffff
                                ? static_cast<dtPolyRef*>(
                                      dtRealloc(q.path, sizeof(dtPolyRef) * static_cast<size_t>(capacity)))
                                : nullptr;
                        if (grown != nullptr)
                        {
                            q.path = grown;
                            q.maxPath = static_cast<int>(capacity);
                        }
                    }
                    q.status = m_query->getPathResult(q.path, &q.npath, q.maxPath);
                    // getPathResult has overwritten the status, so the detail bits from finalizing
                    // the search are added back.
                    q.status |= counted & DT_STATUS_DETAIL_MASK;
                }
                else
                    q.status = counted;
            }
        }
    }
    if (used != nullptr)
        *used = maxIters - budget;
}

dtStatus dtPathQueue::getRequestStatus(unsigned int handle) const
{
    // The test for 0 is needed because a free slot also has handle 0. Handles already fetched,
    // dropped or cleared report failure.
    return handle != 0 && m_slot.handle == handle ? m_slot.status : DT_FAILURE;
}

int dtPathQueue::getPathResultSize(unsigned int handle) const
{
    return handle != 0 && m_slot.handle == handle ? m_slot.npath : 0;
}

// Meant to be called once the request has succeeded. It releases the slot, so a result can be
// fetched only once.
dtStatus dtPathQueue::getPathResult(unsigned int handle, dtPolyRef* path, int* npath, Vector3f* endPos,
                                    unsigned int* stamp, int maxPath)
{
    if (handle == 0 || m_slot.handle != handle)
        return DT_FAILURE;
    // Saved first, since freeSlot clears the status they come from.
    const dtStatus details = m_slot.status & DT_STATUS_DETAIL_MASK;
    const int n = m_slot.npath < maxPath ? m_slot.npath : maxPath;
    if (n > 0)
        memcpy(path, m_slot.path, sizeof(dtPolyRef) * static_cast<size_t>(n));
    *npath = n > 0 ? n : 0;
    if (endPos != nullptr)
        *endPos = m_slot.endPos;
    // A search that ran out of nodes hands over stamp 0, which a corridor treats as stale.
    if (stamp != nullptr)
        *stamp = (details & DT_OUT_OF_NODES) != 0 ? 0u : m_slot.stamp;
    freeSlot();
    return DT_SUCCESS | details;
}

void dtPathQueue::invalidateStamp(unsigned int handle)
{
    if (handle == 0 || m_slot.handle != handle)
        return;
    // Before the search starts the stamp would still be overwritten by update, so a flag is left
    // instead. A running search has its stamp already and can be zeroed directly; a finished one
    // keeps it.
    if (m_slot.status == 0)
        m_slot.stampInvalid = true;
    else if (dtStatusInProgress(m_slot.status))
        m_slot.stamp = 0;
}

void dtPathQueue::clear()
{
    freeSlot();
}
