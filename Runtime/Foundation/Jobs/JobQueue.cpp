#include "Runtime/Foundation/Jobs/JobQueue.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace
{
JobInfo* NextJob(const JobInfo* job)
{
    return static_cast<JobInfo*>(job->Next());
}

JobGroup* NodeGroup(const AtomicNode* node)
{
    return static_cast<JobGroup*>(node->data[0]);
}

// A job's group as read by a thread walking the high-priority stack, which may meet records
// that another thread is recycling at that moment (its swap then fails): an atomic read.
JobGroup* GroupOf(const JobInfo* job)
{
    return __atomic_load_n(&job->group, __ATOMIC_RELAXED);
}

// A group's priority as read by a thread waiting for one of its IDs: by then the group may
// have completed and be set up again for other work by another thread (what was read is then
// dropped, as the ID reads completed or the swap on the tag fails), so reads and writes are
// atomic.
int PriorityOf(const JobGroup* group)
{
    return __atomic_load_n(&group->priority, __ATOMIC_RELAXED);
}

void SetPriority(JobGroup* group, int priority)
{
    __atomic_store_n(&group->priority, priority, __ATOMIC_RELAXED);
}

// The run a job heads, as the group's maker marked it: threads walking the high-priority stack
// read these words of records that another thread may be setting up, so reads and writes are
// atomic (what was read is dropped when the stack's top has changed meanwhile).
bool HeadsMarkedRun(const JobInfo* job)
{
    return __atomic_load_n(&job->runLength, __ATOMIC_RELAXED) >= 2;
}

bool MarkedRunOf(const JobInfo* job, AtomicStackNode*& last, unsigned& count)
{
    const std::uint32_t length = __atomic_load_n(&job->runLength, __ATOMIC_RELAXED);
    if (length < 2)
        return false;
    last = static_cast<AtomicStackNode*>(__atomic_load_n(&job->userData, __ATOMIC_RELAXED));
    count = length;
    return last != nullptr;
}

// The most jobs of one group a thread takes from the high-priority stack in one swap. A thread
// takes about a quarter of its share of the group's unfinished jobs, so a large group of
// small jobs costs one swap per run while the last jobs still spread over every thread.
constexpr unsigned kMaxRunLength = 32;
// How long a worker that found no work gives up its processor and looks again before it
// sleeps: a group scheduled right after the last (a run of parallel loops) finds the workers
// awake instead of waking them through the semaphore one by one. Yielding rather than
// spinning leaves the processor to the threads that hold work when the machine has more
// runnable threads than processors (spinning with pauses made a loaded machine several times
// slower). The look is bounded by time, not by a count of yields: a frame schedules several
// small groups, and every worker yielding two hundred times after each of them (each yield a
// context switch on a loaded machine) kept about a tenth of a core busy while the player
// stood idle between frames.
constexpr std::chrono::microseconds kIdleLookAgain(20);

// Freed job records of one queue held by the running thread, linked first to last.
struct FreedJobCache
{
    std::uint64_t serial = 0;
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    unsigned count = 0;
};
thread_local FreedJobCache t_FreedJobs;
constexpr unsigned kFreedJobCacheSize = 64;
// Groups of at least this many jobs take their records from the pool in runs, one swap per run.
constexpr unsigned kBatchAllocationCount = 16;
// The most records one swap takes from the pool.
constexpr unsigned kPoolRunLength = 256;

std::atomic<std::uint64_t> s_NextQueueSerial{1};
} // namespace

JobQueue::JobQueue(unsigned workerCount, int firstProcessor, unsigned flags, const char* threadName)
    : m_WorkerCount(workerCount), m_ThreadName(threadName), m_Serial(s_NextQueueSerial.fetch_add(1))
{
    (void)flags;
    // The queues' first dummies are group nodes like every other; nodes move between the
    // queues and the pool as entries are dequeued.
    m_NormalQueue = new (kMemThread, false, 16, __FILE__, __LINE__) AtomicQueue(AllocateGroupNode());
    m_MainThreadQueue = new (kMemThread, false, 16, __FILE__, __LINE__) AtomicQueue(AllocateGroupNode());
    m_RootGroup = CreateGroup(0, JobGroupID());
    m_RootGroupID = GetJobGroupID(m_RootGroup);

    m_Threads.reserve(workerCount);
    for (unsigned i = 0; i < workerCount; ++i)
    {
        Thread* thread = new (kMemThread, false, 16, __FILE__, __LINE__) Thread();
        thread->SetName(threadName);
        // A processor of 0 or more would ask for the mask 1 << (first + i); the thread
        // layer ignores it.
        thread->Run(&JobQueue::WorkLoop, this, 0, firstProcessor >= 0 ? firstProcessor + int(i) : -1);
        m_Threads.push_back(thread);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kShutdownImmediate);
    delete_internal(m_NormalQueue, kMemThread);
    delete_internal(m_MainThreadQueue, kMemThread);
    m_NormalQueue = m_MainThreadQueue = nullptr;
    // Records still queued when the workers stopped are freed with the pools' records.
    Mutex::AutoLock lock(m_AllocationMutex);
    for (void* block : m_Allocations)
        free_alloc_internal(block, kMemThread);
    m_Allocations.clear();
}

JobInfo* JobQueue::AllocateJob()
{
    if (AtomicStackNode* node = m_JobPool.Pop())
        return static_cast<JobInfo*>(node);
    void* block = malloc_internal(sizeof(JobInfo), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    JobInfo* job = new (block) JobInfo();
    Mutex::AutoLock lock(m_AllocationMutex);
    m_Allocations.push_back(block);
    return job;
}

void JobQueue::AllocateJobs(unsigned count, JobInfo*& first, JobInfo*& last,
                            void (*fill)(void* state, JobInfo* job), void* state)
{
    first = last = nullptr;
    unsigned taken = 0;
    if (count >= kBatchAllocationCount)
    {
        // Runs of records from the top of the pool, one swap each. Only the records taken are
        // walked (a pool grown large by an earlier big group costs nothing here), and a run is
        // short enough that a swap lost to a thread returning records repeats little work.
        while (taken < count)
        {
            const unsigned wanted = std::min(count - taken, kPoolRunLength);
            AtomicStackNode* runLast = nullptr;
            unsigned runCount = 0;
            AtomicStackNode* run =
                m_JobPool.PopRun([wanted](AtomicStackNode*, AtomicStackNode*, unsigned runLength)
                                 { return runLength < wanted; },
                                 runLast, runCount);
            if (run == nullptr)
                break;
            if (last != nullptr)
                last->SetNext(run);
            else
                first = static_cast<JobInfo*>(run);
            last = static_cast<JobInfo*>(runLast);
            last->SetNext(nullptr);
            taken += runCount;
            for (JobInfo* job = static_cast<JobInfo*>(run); job != nullptr; job = NextJob(job))
                fill(state, job);
        }
    }
    for (; taken < count; ++taken)
    {
        JobInfo* job = AllocateJob();
        job->SetNext(nullptr);
        if (last != nullptr)
            last->SetNext(job);
        else
            first = job;
        last = job;
        fill(state, job);
    }
}

void JobQueue::FreeJobs(JobInfo* first, JobInfo* last, unsigned count)
{
    FreedJobCache& cache = t_FreedJobs;
    if (cache.serial != m_Serial)
    {
        // Records cached for a queue that is gone (or another queue) are left to their
        // owner, which frees every record it allocated.
        cache = FreedJobCache();
        cache.serial = m_Serial;
    }
    last->SetNext(cache.first);
    cache.first = first;
    if (cache.last == nullptr)
        cache.last = last;
    cache.count += count;
    if (cache.count >= kFreedJobCacheSize)
        FlushFreedJobs();
}

void JobQueue::FlushFreedJobs()
{
    FreedJobCache& cache = t_FreedJobs;
    if (cache.serial != m_Serial || cache.first == nullptr)
        return;
    m_JobPool.PushAll(cache.first, cache.last);
    cache.first = cache.last = nullptr;
    cache.count = 0;
}

AtomicNode* JobQueue::AllocateGroupNode()
{
    if (AtomicStackNode* node = m_GroupPool.Pop())
        return static_cast<AtomicNode*>(node);
    void* nodeBlock =
        malloc_internal(sizeof(AtomicNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    void* groupBlock =
        malloc_internal(sizeof(JobGroup), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    AtomicNode* node = new (nodeBlock) AtomicNode();
    JobGroup* group = new (groupBlock) JobGroup();
    group->jobsAndTag.pointer = nullptr;
    group->jobsAndTag.tag = 0;
    group->pending.store(0);
    group->lastJob = nullptr;
    group->completion = nullptr;
    group->completionUserData = nullptr;
    group->node = node;
    SetPriority(group, kNormalJobQueuePriority);
    node->_next = nullptr;
    node->data[0] = group;
    node->data[1] = node->data[2] = nullptr;
    Mutex::AutoLock lock(m_AllocationMutex);
    m_Allocations.push_back(nodeBlock);
    m_Allocations.push_back(groupBlock);
    return node;
}

JobGroup* JobQueue::CreateGroup(unsigned jobCount, JobGroupID dependency)
{
    return CreateFilledGroup(jobCount, dependency, nullptr, nullptr, nullptr);
}

JobGroup* JobQueue::CreateFilledGroup(unsigned jobCount, JobGroupID dependency, JobFunc plain,
                                      JobForEachFunc forEach, void* userData)
{
    AtomicNode* node = AllocateGroupNode();
    JobGroup* group = NodeGroup(node);
    group->node = node;

    // The records are set up as they are taken: recycled ones were last written by other
    // threads, so every pass over them costs a cache miss per record. The same pass marks the
    // runs of for-each jobs that threads take off the high-priority stack whole: from the
    // second job on (the first is run by the thread that dequeues the group), each run about a
    // quarter of a thread's share of the jobs after it, at most kMaxRunLength, so that the last
    // jobs still spread over every thread.
    struct Filling
    {
        JobFunc plain;
        JobForEachFunc forEach;
        void* userData;
        JobGroup* group;
        unsigned jobCount;
        unsigned spread;
        unsigned index;
        unsigned runLeft;
        JobInfo* runHead;
    } filling{plain, forEach, userData, group, jobCount, 4 * (m_WorkerCount + 1), 0, 0, nullptr};
    auto fill = [](void* state, JobInfo* job)
    {
        Filling& f = *static_cast<Filling*>(state);
        std::uint32_t runLength = 0;
        if (f.forEach != nullptr)
        {
            job->function.forEach = f.forEach;
            job->index = kForEachBit | (f.index & ~kForEachBit);
            if (f.runLeft == 0 && f.index >= 1)
            {
                f.runLeft = std::clamp((f.jobCount - f.index) / f.spread, 1u, kMaxRunLength);
                f.runHead = f.runLeft >= 2 ? job : nullptr;
                if (f.runHead != nullptr)
                    runLength = f.runLeft;
            }
        }
        else
        {
            job->function.plain = f.plain;
            job->index = 0;
        }
        __atomic_store_n(&job->userData, f.userData, __ATOMIC_RELAXED);
        __atomic_store_n(&job->runLength, runLength, __ATOMIC_RELAXED);
        __atomic_store_n(&job->group, f.group, __ATOMIC_RELAXED);
        if (f.runLeft > 0 && --f.runLeft == 0 && f.runHead != nullptr)
        {
            __atomic_store_n(&f.runHead->userData, static_cast<void*>(job), __ATOMIC_RELAXED);
            f.runHead = nullptr;
        }
        ++f.index;
    };
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    AllocateJobs(jobCount, first, last, fill, &filling);
    group->lastJob = last;
    group->pending.store(jobCount & kPendingMask);
    group->completion = nullptr;
    group->completionUserData = nullptr;
    group->dependency = dependency;
    SetPriority(group, kNormalJobQueuePriority);
    // A recycled group keeps its (even) tag, so IDs of its earlier uses read as completed.
    const std::uint64_t tag = AtomicLoadTag(&group->jobsAndTag);
    AtomicStoreTagged(&group->jobsAndTag, AtomicTaggedPointer{first, tag});
    return group;
}

JobGroup* JobQueue::CreateJob(JobFunc function, void* userData, JobGroupID dependency)
{
    return CreateFilledGroup(1, dependency, function, nullptr, userData);
}

JobGroup* JobQueue::CreateJobsForEach(JobForEachFunc function, void* userData, unsigned count,
                                      JobFunc combine, JobGroupID dependency)
{
    JobGroup* group = CreateFilledGroup(count, dependency, nullptr, function, userData);
    group->completion = combine;
    group->completionUserData = userData;
    return group;
}

void JobQueue::LinkBatchedJob(JobGroup* previous, JobGroup* group)
{
    if (previous != nullptr)
        previous->node->SetNext(group->node);
}

JobGroup* JobQueue::CreateJobBatch(JobFunc function, void* userData, JobGroupID dependency,
                                   JobGroup* previous)
{
    JobGroup* group = CreateJob(function, userData, dependency);
    LinkBatchedJob(previous, group);
    group->pending.fetch_or(kQueuedBit);
    return group;
}

JobGroup* JobQueue::CreateForEachJobBatch(JobForEachFunc function, void* userData, unsigned count,
                                          JobFunc combine, JobGroupID dependency, JobGroup* previous)
{
    JobGroup* group = CreateJobsForEach(function, userData, count, combine, dependency);
    LinkBatchedJob(previous, group);
    group->pending.fetch_or(kQueuedBit);
    return group;
}

JobGroupID JobQueue::GetJobGroupID(JobGroup* group)
{
    JobGroupID id;
    id.group = group;
    id.version = AtomicLoadTag(&group->jobsAndTag) + 2;
    return id;
}

bool JobQueue::HasJobGroupCompleted(JobGroupID id)
{
    if (id.group == nullptr)
        return true;
    const std::uint64_t tag = AtomicLoadTag(&id.group->jobsAndTag);
    return id.version != tag + 2 && id.version != tag + 1;
}

JobGroupID JobQueue::ScheduleGroup(JobGroup* group, int priority)
{
    const AtomicTaggedPointer jobs = AtomicLoadTagged(&group->jobsAndTag);
    if (jobs.pointer == nullptr)
        return JobGroupID();
    JobGroupID id;
    id.group = group;
    id.version = jobs.tag + 2;
    SetPriority(group, priority);
    const unsigned jobCount = group->pending.load() & kPendingMask;

    if (IsShutDown())
    {
        ErrorString("A job group was scheduled after the job queue was shut down; its jobs run on the "
                    "calling thread.");
        RunGroupOnCallingThread(group, false);
        return id;
    }

    if (priority == kMainThreadJobQueuePriority)
    {
        group->pending.fetch_or(kQueuedBit);
        m_MainThreadQueue->Enqueue(group->node);
        return id;
    }
    if (priority == kHighJobQueuePriority)
    {
        AtomicStoreTagged(&group->jobsAndTag, AtomicTaggedPointer{nullptr, jobs.tag + 1});
        m_HighPriorityStack.PushAll(static_cast<JobInfo*>(jobs.pointer), group->lastJob);
    }
    else
    {
        group->pending.fetch_or(kQueuedBit);
        m_NormalQueue->Enqueue(group->node);
    }
    Wake(jobCount);
    return id;
}

JobGroupID JobQueue::ScheduleJob(JobFunc function, void* userData, JobGroupID dependency, int priority)
{
    return ScheduleGroup(CreateJob(function, userData, dependency), priority);
}

JobGroupID JobQueue::ScheduleJobsForEach(JobForEachFunc function, void* userData, unsigned count,
                                         JobFunc combine, JobGroupID dependency, int priority)
{
    return ScheduleGroup(CreateJobsForEach(function, userData, count, combine, dependency), priority);
}

unsigned JobQueue::EnqueueAllInternal(JobGroup* first, JobGroup* last, AtomicQueue& queue, int priority)
{
    // Counted before the enqueue: from then on the groups may run and be recycled.
    unsigned total = 0;
    for (AtomicNode* node = first->node;; node = node->Next())
    {
        JobGroup* group = NodeGroup(node);
        if (priority >= 0)
            SetPriority(group, priority);
        total += group->pending.load() & kPendingMask;
        if (group == last)
            break;
    }
    queue.EnqueueAll(first->node, last->node);
    return total;
}

bool JobQueue::RunChainIfShutDown(JobGroup* first, JobGroup* last)
{
    if (!IsShutDown())
        return false;
    ErrorString(
        "Job groups were scheduled after the job queue was shut down; their jobs run on the calling thread.");
    // The chain's links live in the groups' nodes, which running a group may recycle:
    // collect the groups first.
    std::vector<JobGroup*> groups;
    for (AtomicNode* node = first->node; node != nullptr; node = node->Next())
    {
        groups.push_back(NodeGroup(node));
        if (NodeGroup(node) == last)
            break;
    }
    for (JobGroup* group : groups)
        RunGroupOnCallingThread(group, true);
    return true;
}

void JobQueue::RunGroupOnCallingThread(JobGroup* group, bool queued)
{
    AtomicTaggedPointer jobs = AtomicLoadTagged(&group->jobsAndTag);
    JobInfo* job = static_cast<JobInfo*>(jobs.pointer);
    if (job == nullptr ||
        !AtomicCompareExchangeTagged(&group->jobsAndTag, jobs, AtomicTaggedPointer{nullptr, jobs.tag + 1}))
    {
        if (queued)
            ClearQueuedBit(group);
        return;
    }
    // The first execution also takes the queued bit off, so the last one recycles the group.
    std::uint32_t amount = queued ? kDequeuedAmount : 1;
    while (job != nullptr)
    {
        JobInfo* next = NextJob(job);
        Exec(job, jobs.tag + 2, amount);
        amount = 1;
        job = next;
    }
}

void JobQueue::EnqueueAll(JobGroup* first, JobGroup* last)
{
    if (first == nullptr || last == nullptr)
        return;
    if (RunChainIfShutDown(first, last))
        return;
    Wake(EnqueueAllInternal(first, last, *m_NormalQueue, -1));
}

void JobQueue::MainEnqueueAll(JobGroup* first, JobGroup* last)
{
    if (first == nullptr || last == nullptr)
        return;
    if (RunChainIfShutDown(first, last))
        return;
    EnqueueAllInternal(first, last, *m_MainThreadQueue, kMainThreadJobQueuePriority);
}

unsigned JobQueue::CountGroup(JobGroup* group)
{
    unsigned count = 0;
    for (JobInfo* job = static_cast<JobInfo*>(AtomicLoadTagged(&group->jobsAndTag).pointer); job != nullptr;
         job = NextJob(job))
        ++count;
    return count;
}

unsigned JobQueue::CountGroups(JobGroup* first, JobGroup* last)
{
    unsigned count = 0;
    for (AtomicNode* node = first->node; node != nullptr; node = node->Next())
    {
        ++count;
        if (NodeGroup(node) == last)
            break;
    }
    return count;
}

int JobQueue::Exec(JobInfo* job, std::uint64_t tagToPublish, std::uint32_t amount)
{
    return ExecRun(job, job, 1, tagToPublish, amount - 1);
}

int JobQueue::ExecRun(JobInfo* first, JobInfo* last, unsigned count, std::uint64_t tagToPublish,
                      std::uint32_t queuedAmount)
{
    JobGroup* group = first->group;
    if (group->dependency.group != nullptr && group->dependency.group != m_RootGroup)
        ResolveDependency(group);

    // The last job's link may still point into the stack it came from: the run is walked by
    // its count.
    JobInfo* job = first;
    for (unsigned i = 0; i < count; ++i, job = NextJob(job))
    {
        if (job->index & kForEachBit)
            job->function.forEach(group->completionUserData, job->index & ~kForEachBit);
        else
            job->function.plain(job->userData);
    }

    // One decrement for the whole run.
    int result = 0;
    const std::uint32_t amount = count + queuedAmount;
    const std::uint32_t remaining = group->pending.fetch_sub(amount) - amount;
    if ((remaining & kPendingMask) == 0)
    {
        if (group->completion != nullptr)
            group->completion(group->completionUserData);
        // Completion becomes visible only after the completion function ran.
        AtomicStoreTagged(&group->jobsAndTag, AtomicTaggedPointer{nullptr, tagToPublish});
        if (remaining == 0)
            RecycleGroupNode(group->node);
        result = 1;
    }
    FreeJobs(first, last, count);
    return result;
}

unsigned JobQueue::RunLimit(const JobGroup* group) const
{
    const unsigned pending = group->pending.load(std::memory_order_relaxed) & kPendingMask;
    return std::clamp(pending / (4 * (m_WorkerCount + 1)), 1u, kMaxRunLength);
}

JobInfo* JobQueue::PopRun(JobInfo*& last, unsigned& count)
{
    unsigned limit = 0;
    AtomicStackNode* runLast = nullptr;
    AtomicStackNode* first =
        m_HighPriorityStack.PopRun([](AtomicStackNode* top, AtomicStackNode*& runEnd, unsigned& runCount)
                                   { return MarkedRunOf(static_cast<JobInfo*>(top), runEnd, runCount); },
                                   [this, &limit](AtomicStackNode* top, AtomicStackNode* node, unsigned taken)
                                   {
                                       JobGroup* group = GroupOf(static_cast<JobInfo*>(top));
                                       if (taken == 1)
                                           limit = RunLimit(group);
                                       // A marked run is taken whole by the thread that finds it on top.
                                       return taken < limit &&
                                              GroupOf(static_cast<JobInfo*>(node)) == group &&
                                              !HeadsMarkedRun(static_cast<JobInfo*>(node));
                                   },
                                   runLast, count);
    last = static_cast<JobInfo*>(runLast);
    return static_cast<JobInfo*>(first);
}

bool JobQueue::ExecuteRunFromStack()
{
    JobInfo* last = nullptr;
    unsigned count = 0;
    JobInfo* first = PopRun(last, count);
    if (first == nullptr)
        return false;
    ExecRun(first, last, count, AtomicLoadTag(&first->group->jobsAndTag) + 1, 0);
    return true;
}

int JobQueue::Steal(JobGroup* group, JobInfo* first, std::uint64_t tag, std::uint32_t amount)
{
    AtomicTaggedPointer expected{first, tag};
    if (AtomicCompareExchangeTagged(&group->jobsAndTag, expected, AtomicTaggedPointer{nullptr, tag + 1}))
    {
        JobInfo* rest = NextJob(first);
        if (rest != nullptr)
        {
            // None of the group's jobs has run yet: all but the first are the rest.
            const unsigned restCount = (group->pending.load() & kPendingMask) - 1;
            m_HighPriorityStack.PushAll(rest, group->lastJob);
            Wake(restCount);
        }
        Exec(first, tag + 2, amount);
        return rest != nullptr ? -1 : 1;
    }
    if (amount & kQueuedBit)
        ClearQueuedBit(group);
    return 0;
}

void JobQueue::ClearQueuedBit(JobGroup* group)
{
    const std::uint32_t remaining = group->pending.fetch_sub(kQueuedBit) - kQueuedBit;
    if (remaining != 0)
        return;
    // The thread finishing the last job may still be publishing completion.
    while (AtomicLoadTag(&group->jobsAndTag) & 1)
        CpuPause();
    RecycleGroupNode(group->node);
}

bool JobQueue::ExecuteJobFromQueue(AtomicQueue& queue)
{
    // Looking costs idle threads only reads: the counter's line is written only by threads
    // that found an entry, so idle workers do not pull it (and the queue head's line) away
    // from the threads handing out work.
    if (queue.IsEmpty())
        return false;
    m_ThreadsInDequeue.fetch_add(1);
    AtomicNode* node = queue.Dequeue();
    if (node == nullptr)
    {
        m_ThreadsInDequeue.fetch_sub(1);
        return false;
    }
    JobGroup* group = NodeGroup(node);
    group->node = node;
    const AtomicTaggedPointer jobs = AtomicLoadTagged(&group->jobsAndTag);
    JobInfo* first = static_cast<JobInfo*>(jobs.pointer);
    AtomicTaggedPointer expected = jobs;
    if (first != nullptr &&
        AtomicCompareExchangeTagged(&group->jobsAndTag, expected, AtomicTaggedPointer{nullptr, jobs.tag + 1}))
    {
        JobInfo* rest = NextJob(first);
        unsigned restCount = 0;
        if (rest != nullptr)
        {
            restCount = (group->pending.load() & kPendingMask) - 1;
            m_HighPriorityStack.PushAll(rest, group->lastJob);
        }
        // The other jobs are visible on the stack now: idle workers need not wait for
        // this one's first job.
        m_ThreadsInDequeue.fetch_sub(1);
        Wake(restCount);
        Exec(first, jobs.tag + 2, kDequeuedAmount);
        return true;
    }
    ClearQueuedBit(group);
    m_ThreadsInDequeue.fetch_sub(1);
    return true;
}

JobInfo* JobQueue::Pop(JobGroupID id, JobInfo*& last, unsigned& count)
{
    JobInfo* found = nullptr;
    JobInfo* othersFirst = nullptr;
    JobInfo* othersLast = nullptr;
    unsigned others = 0;
    JobInfo* runLast = nullptr;
    unsigned runCount = 0;
    while (JobInfo* run = PopRun(runLast, runCount))
    {
        if (run->group == id.group && AtomicLoadTag(&id.group->jobsAndTag) + 1 == id.version)
        {
            found = run;
            last = runLast;
            count = runCount;
            break;
        }
        runLast->SetNext(othersFirst);
        othersFirst = run;
        if (othersLast == nullptr)
            othersLast = runLast;
        others += runCount;
    }
    if (othersFirst != nullptr)
    {
        m_HighPriorityStack.PushAll(othersFirst, othersLast);
        Wake(others);
    }
    return found;
}

void JobQueue::HelpGroup(JobGroupID id)
{
    const bool onMainThread = Thread::CurrentThreadIsMainThread();
    while (!HasJobGroupCompleted(id))
    {
        const AtomicTaggedPointer jobs = AtomicLoadTagged(&id.group->jobsAndTag);
        if (jobs.tag + 2 == id.version)
        {
            // Scheduled, not started. Main-thread groups run only on the main thread.
            if (PriorityOf(id.group) == kMainThreadJobQueuePriority)
            {
                if (!(onMainThread && ExecuteOneJobOnMainThread()))
                    CpuPause();
            }
            else if (jobs.pointer != nullptr)
                Steal(id.group, static_cast<JobInfo*>(jobs.pointer), jobs.tag, 1);
            continue;
        }
        if (jobs.tag + 1 == id.version)
        {
            JobInfo* last = nullptr;
            unsigned count = 0;
            if (JobInfo* job = Pop(id, last, count))
                ExecRun(job, last, count, id.version, 0);
            else if (!(onMainThread && PriorityOf(id.group) == kMainThreadJobQueuePriority &&
                       ExecuteOneJobOnMainThread()))
                CpuPause();
        }
    }
}

void JobQueue::ResolveDependency(JobGroup* group)
{
    HelpGroup(group->dependency);
}

void JobQueue::WaitForJobGroup(JobGroupID id, bool runMainThreadJobs)
{
    if (id.group != nullptr && id.group != m_RootGroup)
    {
        const bool onMainThread = Thread::CurrentThreadIsMainThread();
        if (runMainThreadJobs && onMainThread && PriorityOf(id.group) != kMainThreadJobQueuePriority)
        {
            // Each pass first runs one main-thread group.
            while (!HasJobGroupCompleted(id))
            {
                ExecuteOneJobOnMainThread();
                const AtomicTaggedPointer jobs = AtomicLoadTagged(&id.group->jobsAndTag);
                if (jobs.tag + 2 == id.version && jobs.pointer != nullptr)
                    Steal(id.group, static_cast<JobInfo*>(jobs.pointer), jobs.tag, 1);
                else if (jobs.tag + 1 == id.version)
                {
                    JobInfo* last = nullptr;
                    unsigned count = 0;
                    if (JobInfo* job = Pop(id, last, count))
                        ExecRun(job, last, count, id.version, 0);
                    else
                        CpuPause();
                }
            }
        }
        else
            HelpGroup(id);
    }
    FlushFreedJobs();
    if (m_WorkerCount == 0)
        Cleanup();
}

bool JobQueue::ExecuteOneJob()
{
    if (JobInfo* job = static_cast<JobInfo*>(m_HighPriorityStack.Pop()))
    {
        Exec(job, AtomicLoadTag(&job->group->jobsAndTag) + 1, 1);
        return true;
    }
    return ExecuteJobFromQueue(*m_NormalQueue);
}

bool JobQueue::ExecuteOneJobOnMainThread()
{
    return ExecuteJobFromQueue(*m_MainThreadQueue);
}

void JobQueue::Cleanup()
{
    AtomicNode* node = m_NormalQueue->Dequeue();
    if (node == nullptr)
        return;
    JobGroup* group = NodeGroup(node);
    group->node = node;
    AtomicTaggedPointer jobs = AtomicLoadTagged(&group->jobsAndTag);
    if (jobs.pointer != nullptr &&
        AtomicCompareExchangeTagged(&group->jobsAndTag, jobs, AtomicTaggedPointer{nullptr, jobs.tag + 1}))
        m_HighPriorityStack.PushAll(static_cast<JobInfo*>(jobs.pointer), group->lastJob);
    ClearQueuedBit(group);
}

void JobQueue::Wake(unsigned count)
{
    const unsigned n = std::min(count, m_WorkerCount);
    for (unsigned i = 0; i < n; ++i)
        WakeSignal();
}

void JobQueue::WakeSignal()
{
    int counter = m_WakeCounter.load();
    for (;;)
    {
        if (counter >= int(m_WorkerCount))
            return;
        if (m_WakeCounter.compare_exchange_weak(counter, counter + 1))
        {
            if (counter < 0)
                m_WakeSemaphore.release();
            return;
        }
    }
}

void JobQueue::WakeWait()
{
    int counter = m_WakeCounter.load();
    for (;;)
    {
        const int lowered = counter > -INT_MAX ? counter - 1 : counter;
        if (m_WakeCounter.compare_exchange_weak(counter, lowered))
        {
            if (lowered < 0)
                m_WakeSemaphore.acquire();
            return;
        }
    }
}

void JobQueue::SetThreadPriority(int priority)
{
    for (Thread* thread : m_Threads)
        thread->SetPriority(static_cast<ThreadPriority>(priority));
}

void* JobQueue::WorkLoop(void* queue)
{
    static_cast<JobQueue*>(queue)->ProcessJobs();
    return nullptr;
}

void JobQueue::ProcessJobs()
{
    bool idle = false;
    std::chrono::steady_clock::time_point idleSince;
    while (m_ShutdownMode.load() != kShutdownImmediate)
    {
        if (ExecuteRunFromStack() || ExecuteJobFromQueue(*m_NormalQueue))
        {
            idle = false;
            continue;
        }
        if (m_ThreadsInDequeue.load() > 0)
        {
            CpuPause();
            continue;
        }
        if (!idle)
        {
            FlushFreedJobs();
            idle = true;
            idleSince = std::chrono::steady_clock::now();
        }
        if (m_ShutdownMode.load() == kShutdownDrain)
            break;
        if (std::chrono::steady_clock::now() - idleSince < kIdleLookAgain)
        {
            std::this_thread::yield();
            continue;
        }
        idle = false;
        WakeWait();
    }
}

void JobQueue::Shutdown(int mode)
{
    int expected = kShutdownRunning;
    if (mode == kShutdownRunning || !m_ShutdownMode.compare_exchange_strong(expected, mode))
        return;
    // One release per worker: the counter is negative by the number of sleepers.
    for (unsigned i = 0; i < m_Threads.size(); ++i)
    {
        int counter = m_WakeCounter.fetch_add(1);
        if (counter < 0)
            m_WakeSemaphore.release();
    }
    for (Thread* thread : m_Threads)
    {
        thread->WaitForExit(true);
        delete_internal(thread, kMemThread);
    }
    m_Threads.clear();
    m_WorkerCount = 0;
    while (ExecuteOneJobOnMainThread())
    {
    }
}

// The global queue.

namespace
{
JobQueue* g_JobQueue = nullptr;
}

JobQueue* CreateJobQueue(unsigned workerCount)
{
    if (g_JobQueue != nullptr)
        return g_JobQueue;
    g_JobQueue = new (kMemThread, false, 16, __FILE__, __LINE__) JobQueue(workerCount, -1, 3, "ZelvaWorker");
    return g_JobQueue;
}

JobQueue* CreateJobQueueForCores(int cores)
{
    const unsigned workers = unsigned(std::clamp(cores - 1, 0, 128));
    return CreateJobQueue(workers);
}

void DestroyJobQueue()
{
    JobQueue* queue = g_JobQueue;
    if (queue == nullptr)
        return;
    queue->Shutdown(JobQueue::kShutdownImmediate);
    g_JobQueue = nullptr;
    delete_internal(queue, kMemThread);
}

JobQueue* GetJobQueue()
{
    return g_JobQueue;
}

bool JobQueueExists()
{
    return g_JobQueue != nullptr;
}

unsigned GetJobQueueThreadCount()
{
    return g_JobQueue != nullptr ? g_JobQueue->GetWorkerCount() : 0;
}

bool ExecuteOneJobIfQueueExists()
{
    return g_JobQueue != nullptr && g_JobQueue->ExecuteOneJob();
}

bool ExecuteOneJobOnMainThreadGlobal()
{
    return g_JobQueue != nullptr && g_JobQueue->ExecuteOneJobOnMainThread();
}

void CleanupJobsAndThreads()
{
    DestroyJobQueue();
}
