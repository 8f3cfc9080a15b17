/*
 * Turns scheduling requests into job groups on the global queue and keeps each group's ID in the
 * caller's fence, so that a later wait or dependency can name it. Scheduling normally passes
 * through SyncFence first, since a fence can hold one piece of work at a time; with no queue, the
 * work runs on the caller and the fence stays null. Combined fences gather group IDs in a heap
 * record between Begin and End, then hand that record to one waiting job. The range helpers do
 * pure arithmetic that sizes work for these calls, and the dispatcher chains one-job groups until
 * a kick.
 */
#include "Runtime/Foundation/Jobs/JobFence.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"

#include <algorithm>

// Header and ID array share one allocation. The fence owns it until EndCombinedFence passes it to
// the waiting job; whichever side waits on it also frees it. Only the first count entries of ids
// have been written.
struct CombinedJobFenceRecord
{
    std::uint32_t capacity;
    std::uint32_t count;
    bool closed;
    JobGroupID ids[1]; // capacity entries
};

namespace
{
// Flags 3, for instance, give priority 1.
int FlagsToPriority(int flags)
{
    return flags & ~int(kJobFenceNoDefaultDependency);
}

// Without a queue the work runs at once on the caller, so nothing scheduled is lost.
void RunForEachInline(JobForEachFunc function, void* userData, unsigned count, JobFunc combine)
{
    for (unsigned i = 0; i < count; ++i)
        function(userData, i);
    // Combine runs even for a count of 0, as it does when a queue exists.
    if (combine != nullptr)
        combine(userData);
}

// Consumes the record: the pointer is dead afterwards, so callers detach it from the fence first.
// Null IDs, left by adds that had nothing to schedule, pass through the wait without effect.
void WaitForCombinedRecord(CombinedJobFenceRecord* record)
{
    JobQueue* queue = GetJobQueue();
    for (std::uint32_t i = 0; i < record->count; ++i)
        if (queue != nullptr)
            queue->WaitForJobGroup(record->ids[i], false);
    free_alloc_internal(record, kMemTempJobAlloc);
}

void CombinedFenceJob(void* userData)
{
    WaitForCombinedRecord(static_cast<CombinedJobFenceRecord*>(userData));
}
} // namespace

void SyncFence(JobFence& fence)
{
    if (fence.combined != nullptr)
    {
        // Begun but not ended: wait for what was recorded.
        CombinedJobFenceRecord* record = fence.combined;
        fence.combined = nullptr;
        WaitForCombinedRecord(record);
    }
    if (fence.id.group == nullptr)
        return;
    if (JobQueue* queue = GetJobQueue())
        queue->WaitForJobGroup(fence.id, false);
    fence.id = JobGroupID();
}

void ScheduleJobFence(JobFence& fence, JobFunc function, void* userData, int flags)
{
    ScheduleJobFenceDepends(fence, function, userData, JobFence(), flags);
}

void ScheduleJobFenceDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency,
                             int flags)
{
    // Waiting comes first because the ID is about to be overwritten. If dependency is this same
    // fence, its work is finished and its ID null by the time it is read below.
    SyncFence(fence);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        function(userData);
        return;
    }
    // Only the dependency's id counts, so a combined fence must be ended before other work can
    // depend on it.
    fence.id = queue->ScheduleJob(function, userData, dependency.id, FlagsToPriority(flags));
}

void ScheduleJobArrayFence(JobFence& fence, const JobArrayEntry* entries, unsigned count, int flags)
{
    ScheduleJobArrayFenceDepends(fence, entries, count, JobFence(), flags);
}

void ScheduleJobArrayFenceDepends(JobFence& fence, const JobArrayEntry* entries, unsigned count,
                                  const JobFence& dependency, int flags)
{
    // Returns before the sync, so earlier work in the fence stays outstanding.
    if (count == 0)
        return;
    SyncFence(fence);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        for (unsigned i = 0; i < count; ++i)
            entries[i].function(entries[i].userData);
        return;
    }
    // The group arrives with count linked blank records. They must be filled before ScheduleGroup,
    // after which workers may run and recycle them.
    JobGroup* group = queue->CreateGroup(count, dependency.id);
    JobInfo* job = static_cast<JobInfo*>(group->jobsAndTag.pointer);
    for (unsigned i = 0; i < count; ++i, job = static_cast<JobInfo*>(job->Next()))
    {
        job->function.plain = entries[i].function;
        job->userData = entries[i].userData;
        // A zero index leaves the for-each bit clear, so the queue calls function.plain with
        // userData.
        job->index = 0;
    }
    fence.id = queue->ScheduleGroup(group, FlagsToPriority(flags));
}

void ScheduleJobForEachFence(JobFence& fence, JobForEachFunc function, void* userData, unsigned count,
                             JobFunc combine, int flags)
{
    ScheduleJobForEachFenceDepends(fence, function, userData, count, JobFence(), combine, flags);
}

void ScheduleJobForEachFenceDepends(JobFence& fence, JobForEachFunc function, void* userData, unsigned count,
                                    const JobFence& dependency, JobFunc combine, int flags)
{
    SyncFence(fence);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        RunForEachInline(function, userData, count, combine);
        return;
    }
    if (count == 0)
    {
        // An empty group never runs: the combine function runs here instead.
        if (combine != nullptr)
            combine(userData);
        return;
    }
    fence.id =
        queue->ScheduleJobsForEach(function, userData, count, combine, dependency.id, FlagsToPriority(flags));
}

void BeginCombinedFence(JobFence& fence, unsigned capacity)
{
    SyncFence(fence);
    // At least one slot keeps slots - 1 from wrapping at capacity 0. The struct already contains
    // one ID, so capacity 4 adds room for three more.
    const unsigned slots = std::max(capacity, 1u);
    const size_t size = sizeof(CombinedJobFenceRecord) + (slots - 1) * sizeof(JobGroupID);
    void* block = malloc_internal(size, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    CombinedJobFenceRecord* record = static_cast<CombinedJobFenceRecord*>(block);
    // Keeps the requested value, not slots: with capacity 0 each add is refused and waited for at
    // once.
    record->capacity = capacity;
    record->count = 0;
    record->closed = false;
    fence.combined = record;
}

void AddForEachJobToCombinedFence(JobFence& fence, JobForEachFunc function, void* userData, unsigned count,
                                  const JobFence& dependency, JobFunc combine, int flags)
{
    // Scheduled through a local fence, because syncing the caller's fence would wait for and free
    // the record being filled. JobFence has no destructor that waits, so the ID must be either
    // recorded or synced before returning.
    JobFence single;
    ScheduleJobForEachFenceDepends(single, function, userData, count, dependency, combine, flags);
    CombinedJobFenceRecord* record = fence.combined;
    if (record == nullptr)
    {
        ErrorString("A job was added to a combined fence that was not begun; it is waited for at once.");
        SyncFence(single);
        return;
    }
    if (record->count >= record->capacity)
    {
        ErrorString("A combined fence is full; the added job is waited for at once.");
        SyncFence(single);
        return;
    }
    record->ids[record->count++] = single.id;
}

void EndCombinedFence(JobFence& fence, int flags)
{
    CombinedJobFenceRecord* record = fence.combined;
    if (record == nullptr)
        return;
    // Must be cleared before scheduling: ScheduleJobFence syncs the fence, which would otherwise
    // free the record that the new job is about to use.
    fence.combined = nullptr;
    record->closed = true;
    ScheduleJobFence(fence, &CombinedFenceJob, record, flags);
}

unsigned CalculateJobCount(unsigned itemCount, unsigned minimumItemsPerJob)
{
    const unsigned workers = GetJobQueueThreadCount();
    if (workers == 0)
        return 1;
    const unsigned minimum = std::max(minimumItemsPerJob, 1u);
    // Rounds up without adding to itemCount first, which could overflow. With 4 workers, 100 items
    // at a minimum of 30 give 3 + 1 = 4 jobs; 1000 items at a minimum of 10 want 100 but get 2 * 4
    // + 2 = 10.
    const unsigned wanted = itemCount / minimum + (itemCount % minimum != 0 ? 1 : 0);
    return std::min({wanted, 2 * workers + 2, 16u});
}

unsigned ConfigureBlockRanges(JobRange* ranges, unsigned itemCount, unsigned jobCount)
{
    if (itemCount == 0 || jobCount == 0)
        return 0;
    const unsigned perRange = (itemCount + jobCount - 1) / jobCount;
    // Rounding up can leave fewer ranges than jobs: 9 items for 6 jobs give 2 per range and 5
    // ranges, the last with 1 item. The caller's array needs room for jobCount entries at most.
    const unsigned rangeCount = (itemCount + perRange - 1) / perRange;
    for (unsigned i = 0; i < rangeCount; ++i)
    {
        ranges[i].startIndex = i * perRange;
        ranges[i].rangeSize = i + 1 < rangeCount ? perRange : itemCount - (rangeCount - 1) * perRange;
        ranges[i].numJobs = rangeCount;
    }
    return rangeCount;
}

// The job count is capped at 16, so an array of 16 ranges is enough.
unsigned ConfigureBlockRangesWithMinCount(JobRange* ranges, unsigned itemCount, unsigned minimumItemsPerJob)
{
    return ConfigureBlockRanges(ranges, itemCount, CalculateJobCount(itemCount, minimumItemsPerJob));
}

// A partly filled batch carries over to the next call. With capacity 10, calls of 6 and 7 items
// give ranges (0,6), then (0,4) and (4,3); the first two share batch 0 and the third opens batch
// 1. Start indices restart at 0 per call, and batchIndices receives 0, 1, 1.
void AddRangesToBatches(JobRangeBatchResult& result, JobRangeBatcher& batcher, unsigned itemCount,
                        dynamic_array<JobRange>& ranges, dynamic_array<std::uint32_t>& batchIndices)
{
    result.first = std::uint32_t(ranges.size());
    unsigned placed = 0;
    // With no capacity each range would have size 0 and the loop below would never end.
    if (batcher.capacity == 0)
    {
        ErrorString("A range batcher without capacity cannot hold ranges.");
        result.count = 0;
        return;
    }
    while (placed < itemCount)
    {
        // A new batcher starts with fill equal to capacity, so its first range opens a batch here.
        if (batcher.fill >= batcher.capacity)
        {
            JobRangeBatch batch;
            batch.firstRangeIndex = std::uint32_t(ranges.size());
            batch.rangeCount = 0;
            batch.userWord = 0;
            batcher.batches.push_back(batch);
            batcher.currentBatch = int(batcher.batches.size()) - 1;
            batcher.fill = 0;
        }
        const unsigned size = std::min(batcher.capacity - batcher.fill, itemCount - placed);
        JobRange range;
        range.startIndex = placed;
        range.rangeSize = size;
        range.numJobs = 0;
        ranges.push_back(range);
        batchIndices.push_back(batcher.callCounter);
        batcher.batches[batcher.currentBatch].rangeCount++;
        batcher.fill += size;
        placed += size;
    }
    batcher.callCounter++;
    result.count = std::uint32_t(ranges.size()) - result.first;
}

JobBatchDispatcher::JobBatchDispatcher(int flags, int kickThreshold) : m_KickThreshold(kickThreshold)
{
    JobQueue* queue = GetJobQueue();
    if (queue != nullptr && !(flags & kJobFenceNoDefaultDependency))
        m_DefaultDependency = queue->GetAnyJobGroupID();
    // The floor of 1 makes each job kick at once when there are no workers.
    if (m_KickThreshold == -2)
        m_KickThreshold = int(std::max(GetJobQueueThreadCount(), 1u));
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

// Needed after each hand-over: the queue may run and recycle those groups, so a later group must
// not be linked to the old m_Last.
void JobBatchDispatcher::Reset()
{
    m_First = m_Last = nullptr;
    m_PendingJobCount = 0;
}

// The fence may be waited for before the kick: the waiter then takes the job from the group
// itself. The group's queued bit keeps it from being recycled, so the chain's links stay valid.
void JobBatchDispatcher::ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData,
                                            const JobFence& dependency)
{
    SyncFence(fence);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        function(userData);
        return;
    }
    // An explicit dependency replaces the default one; the two are not combined.
    const JobGroupID depends = dependency.id.group != nullptr ? dependency.id : m_DefaultDependency;
    JobGroup* group = queue->CreateJobBatch(function, userData, depends, m_Last);
    HandleJobKickInternal(*queue, fence.id, group, 1);
}

void JobBatchDispatcher::HandleJobKickInternal(JobQueue& queue, JobGroupID& idOut, JobGroup* group,
                                               unsigned jobCount)
{
    if (m_First == nullptr)
        m_First = group;
    m_Last = group;
    // The ID is derived from the group's current tag, so it must be read before ScheduleGroups
    // lets the group run and its tag change.
    idOut = JobQueue::GetJobGroupID(group);
    m_PendingJobCount += jobCount;
    // -1 is tested before the cast, which would turn it into a huge count. With a threshold of 3,
    // the third one-job group sends the three off together and the count returns to 0.
    if (m_KickThreshold != -1 && m_PendingJobCount >= unsigned(m_KickThreshold))
    {
        queue.ScheduleGroups(m_First, m_Last);
        Reset();
    }
}

void JobBatchDispatcher::KickJobs()
{
    if (m_First == nullptr || m_PendingJobCount == 0)
        return;
    if (JobQueue* queue = GetJobQueue())
        queue->ScheduleGroups(m_First, m_Last);
    Reset();
}
