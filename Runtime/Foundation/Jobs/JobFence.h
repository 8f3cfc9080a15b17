#pragma once
// The small front through which engine modules schedule background work: a fence per piece
// of work (scheduling into a fence first waits for its previous work), combined fences that
// stand for several for-each groups, the splitting of an item count into job ranges sized
// by the worker count, and a dispatcher that collects many small groups and hands them to
// the queue in one go.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"

#include <cstdint>

struct CombinedJobFenceRecord;

// Outstanding work of one owner: a scheduled group (null when nothing is outstanding) or,
// between BeginCombinedFence and EndCombinedFence, the record of a combined fence.
struct JobFence
{
    JobGroupID id;
    CombinedJobFenceRecord* combined = nullptr;

    bool HasOutstandingWork() const { return id.group != nullptr || combined != nullptr; }
};

// Fence flags: bit 1 (value 2) is removed and the rest is the JobQueue::JobQueuePriority.
enum JobFenceFlags
{
    kJobFenceNoDefaultDependency = 2
};

// One job of an array schedule.
struct JobArrayEntry
{
    JobFunc function;
    void* userData;
};

// A range of items: start index, item count, and the total number of ranges.
struct JobRange
{
    std::uint32_t startIndex;
    std::uint32_t rangeSize;
    std::uint32_t numJobs;
};

// Waits for the fence's work (JobQueue::WaitForJobGroup, no main-thread jobs) and makes it
// null. Without a global queue the fence is only made null.
void SyncFence(JobFence& fence);

void ScheduleJobFence(JobFence& fence, JobFunc function, void* userData, int flags = 0);
void ScheduleJobFenceDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency,
                             int flags = 0);
// One group whose jobs are the given functions; a count of 0 does nothing at all.
void ScheduleJobArrayFence(JobFence& fence, const JobArrayEntry* entries, unsigned count, int flags = 0);
void ScheduleJobArrayFenceDepends(JobFence& fence, const JobArrayEntry* entries, unsigned count,
                                  const JobFence& dependency, int flags = 0);
void ScheduleJobForEachFence(JobFence& fence, JobForEachFunc function, void* userData, unsigned count,
                             JobFunc combine, int flags = 0);
void ScheduleJobForEachFenceDepends(JobFence& fence, JobForEachFunc function, void* userData, unsigned count,
                                    const JobFence& dependency, JobFunc combine, int flags = 0);

// Combined fences: several for-each groups behind one fence. After EndCombinedFence the
// fence names one job that waits for every recorded group in order.
void BeginCombinedFence(JobFence& fence, unsigned capacity);
void AddForEachJobToCombinedFence(JobFence& fence, JobForEachFunc function, void* userData, unsigned count,
                                  const JobFence& dependency, JobFunc combine, int flags = 0);
void EndCombinedFence(JobFence& fence, int flags = 0);

// Work splitting. With w workers: 1 when w is 0, else min(ceil(items / minimum), 2w + 2, 16).
unsigned CalculateJobCount(unsigned itemCount, unsigned minimumItemsPerJob);
// Splits itemCount items into ranges of ceil(items / jobs) items (the last holds the rest);
// returns the number of ranges written. No ranges for 0 items or 0 jobs.
unsigned ConfigureBlockRanges(JobRange* ranges, unsigned itemCount, unsigned jobCount);
unsigned ConfigureBlockRangesWithMinCount(JobRange* ranges, unsigned itemCount, unsigned minimumItemsPerJob);

// Packs the ranges of several calls into batches of at most `capacity` items.
struct JobRangeBatch
{
    std::uint32_t firstRangeIndex;
    std::uint32_t rangeCount;
    std::uint32_t userWord; // the caller's
};

struct JobRangeBatcher
{
    explicit JobRangeBatcher(unsigned batchCapacity)
        : currentBatch(-1), fill(batchCapacity), callCounter(0), capacity(batchCapacity)
    {
    }
    int currentBatch;
    unsigned fill;
    std::uint32_t callCounter;
    dynamic_array<JobRangeBatch> batches;
    unsigned capacity;
};

struct JobRangeBatchResult
{
    std::uint32_t first;
    std::uint32_t count;
};

// Appends the ranges of itemCount items to `ranges` (their third word left to the caller),
// the batcher's call counter once per range to `batchIndices`, and returns where they are.
void AddRangesToBatches(JobRangeBatchResult& result, JobRangeBatcher& batcher, unsigned itemCount,
                        dynamic_array<JobRange>& ranges, dynamic_array<std::uint32_t>& batchIndices);

// Collects one-job groups into a batch chain and schedules the chain in one go, when the
// pending job count reaches the kick threshold or at KickJobs.
class JobBatchDispatcher
{
public:
    // A threshold of -2 becomes max(worker count, 1); -1 never kicks automatically.
    explicit JobBatchDispatcher(int flags = 0, int kickThreshold = -2);
    // Kicks what is still pending, so no group is left unscheduled.
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    void ScheduleJob(JobFence& fence, JobFunc function, void* userData)
    {
        ScheduleJobDepends(fence, function, userData, JobFence());
    }
    void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency);
    void HandleJobKickInternal(JobQueue& queue, JobGroupID& idOut, JobGroup* group, unsigned jobCount);
    void KickJobs();

    unsigned GetPendingJobCount() const { return m_PendingJobCount; }

private:
    void Reset();

    JobGroup* m_First = nullptr;
    JobGroup* m_Last = nullptr;
    JobGroupID m_DefaultDependency;
    int m_KickThreshold;
    unsigned m_PendingJobCount = 0;
};
