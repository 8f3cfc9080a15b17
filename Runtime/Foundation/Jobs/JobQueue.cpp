#include "Runtime/Foundation/Jobs/JobQueue.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <sched.h>
#include <unistd.h>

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
// How many sleeping workers one schedule wakes itself; the rest wake one another.
constexpr unsigned kDirectWakes = 2;

// How long a thread that found nothing to do (an idle worker, or a waiter whose group's last
// jobs run elsewhere) keeps looking again, with pauses between the looks, before it sleeps.
// Each thread learns how long its spells of looking usually last, sleep included: while they
// are short (a run of parallel loops, each scheduled right after the last wait ended), it looks
// for about twice that, up to kLongestLook, as waking a sleeper costs more than the wait; when
// they are long (an idle player's workers between frames, a wait for long physics jobs), it
// looks only kShortestLook before it sleeps, so idle threads cost next to nothing (a look of
// 20 us after every group, every look a yield, kept about a tenth of a core busy while the
// player stood idle).
constexpr std::chrono::nanoseconds kShortestLook(2000);
constexpr std::chrono::nanoseconds kLongestLook(200000);
// Spells count as at most this long when learned, so that one long sleep is soon forgotten.
constexpr std::chrono::nanoseconds kLongestLearnedSpell(4 * kLongestLook);

// The usual length of one thread's spells of looking, kept per kind of spell.
struct LookHistory
{
    std::chrono::nanoseconds average{0};

    std::chrono::nanoseconds Budget() const
    {
        if (2 * average > kLongestLook)
            return kShortestLook;
        return std::max(2 * average, kShortestLook);
    }
    void Learn(std::chrono::nanoseconds spell)
    {
        average = (3 * average + std::min(spell, kLongestLearnedSpell)) / 4;
    }
};
thread_local LookHistory t_IdleLooks;
thread_local LookHistory t_WaitLooks;

// One spell of looks, each followed by a pause while the budget lasts. The clock is read every
// 16 looks, first after 16 (spells shorter than that count as none), so a look costs a pause
// and the look itself.
class LookAgain
{
public:
    LookAgain(LookHistory& history, bool yields)
        : m_History(history), m_Budget(history.Budget()), m_Yields(yields)
    {
    }
    bool Looking() const { return m_Looks != 0; }
    // Lengthens the next spell's budget to at least the time given (at most kLongestLook).
    void AtLeast(std::chrono::nanoseconds budget)
    {
        if (!Looking())
            m_Budget = std::max(m_Budget, std::min(budget, kLongestLook));
    }
    // Pauses once; false when the budget is spent.
    bool Pause()
    {
        CpuPause();
        if (m_Looks > kSpent)
            return false;
        if ((++m_Looks & 15u) != 0)
            return true;
        // An idle worker's every 16th look gives the processor up too: on a machine busier than
        // its processors, the scheduling thread may be waiting for this very processor.
        if (m_Yields)
            sched_yield();
        const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        if (m_Looks == 16)
        {
            m_Start = now;
            return true;
        }
        if (now - m_Start < m_Budget)
            return true;
        m_Looks = kSpent + 1;
        return false;
    }
    // The spell ended (work found, or the awaited change came): its length, sleep included,
    // is learned, and the next spell starts afresh.
    void End()
    {
        std::chrono::nanoseconds spell{0};
        if (m_Looks >= 16)
            spell = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                         m_Start);
        m_History.Learn(spell);
        m_Budget = m_History.Budget();
        m_Looks = 0;
    }

private:
    // Past this many looks the budget is spent (and no clock is read) until End.
    static constexpr unsigned kSpent = 1u << 30;

    LookHistory& m_History;
    std::chrono::nanoseconds m_Budget;
    std::chrono::steady_clock::time_point m_Start;
    unsigned m_Looks = 0;
    bool m_Yields;
};

// The queue whose looking workers (m_LookingWorkers) count the running thread.
thread_local const JobQueue* t_LookingIn = nullptr;
// The queue whose worker the running thread is, and that worker's shared run (a
// JobQueue::SharedRun).
thread_local const JobQueue* t_SharedRunQueue = nullptr;
thread_local void* t_SharedRun = nullptr;

void RunJob(const JobInfo* job, const JobGroup* group)
{
    if (job->index & JobQueue::kForEachBit)
        job->function.forEach(group->completionUserData, job->index & ~JobQueue::kForEachBit);
    else
        job->function.plain(job->userData);
}

// Whether a run taken off the stack is count consecutive records from first (a block group's
// jobs as they were pushed), which other threads can then claim by index.
bool IsConsecutiveRun(const JobInfo* first, const JobInfo* last, unsigned count)
{
    if (first->group->blockJobCount == 0 || last != first + (count - 1))
        return false;
    for (unsigned i = 0; i + 1 < count; ++i)
        if (NextJob(first + i) != first + i + 1)
            return false;
    return true;
}

// A wait for another thread to finish a step of a few instructions: pauses, and every 16th time
// gives the processor up, so that the other thread (which may have lost its processor in the
// middle of the step, on a machine busier than its processors) can finish it.
class SpinWait
{
public:
    void Pause()
    {
        CpuPause();
        if ((++m_Spins & 15u) == 0)
            sched_yield();
    }

private:
    unsigned m_Spins = 0;
};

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
// Groups of at least this many jobs take their records as one block.
constexpr unsigned kBlockJobCount = 16;

// The header of a block of consecutive job records; the records follow it.
struct JobRecordBlock : AtomicStackNode
{
    std::uint32_t sizeClass;
    std::uint32_t capacity;
};
static_assert(sizeof(JobRecordBlock) == 16, "records follow the header at 16 bytes");

JobInfo* BlockRecords(JobRecordBlock* block)
{
    return reinterpret_cast<JobInfo*>(block + 1);
}

std::atomic<std::uint64_t> s_NextQueueSerial{1};
} // namespace

JobQueue::JobQueue(unsigned workerCount, int firstProcessor, unsigned flags, const char* threadName,
                   WorkerStart start)
    : m_WorkerCount(workerCount), m_FirstProcessor(firstProcessor), m_ThreadName(threadName),
      m_Serial(s_NextQueueSerial.fetch_add(1))
{
    (void)flags;
    // The queues' first dummies are group nodes like every other; nodes move between the
    // queues and the pool as entries are dequeued.
    m_NormalQueue = new (kMemThread, false, 16, __FILE__, __LINE__) AtomicQueue(AllocateGroupNode());
    m_MainThreadQueue = new (kMemThread, false, 16, __FILE__, __LINE__) AtomicQueue(AllocateGroupNode());
    m_RootGroup = CreateGroup(0, JobGroupID());
    m_RootGroupID = GetJobGroupID(m_RootGroup);

    if (workerCount > 0)
    {
        void* runs = malloc_internal(sizeof(SharedRun) * workerCount, alignof(SharedRun), kMemThread,
                                     kAllocateOptionNone, __FILE__, __LINE__);
        m_SharedRuns = static_cast<SharedRun*>(runs);
        for (unsigned i = 0; i < workerCount; ++i)
            new (m_SharedRuns + i) SharedRun();
        m_SharedRunCount = workerCount;
        Mutex::AutoLock lock(m_AllocationMutex);
        m_Allocations.push_back(runs);
    }
    m_Threads.reserve(workerCount);
    if (start == kStartWorkersAtOnce)
        StartWorkers(workerCount);
}

void JobQueue::StartWorkers(unsigned extra)
{
    Mutex::AutoLock lock(m_StartMutex);
    if (IsShutDown() || m_WorkerStartRefused.load(std::memory_order_relaxed))
        return;
    const unsigned started = unsigned(m_Threads.size());
    const unsigned target = started + std::min(extra, m_WorkerCount - started);
    for (unsigned i = started; i < target; ++i)
    {
        Thread* thread = new (kMemThread, false, 16, __FILE__, __LINE__) Thread();
        thread->SetName(m_ThreadName);
        if (m_ThreadPriority >= 0)
            thread->SetPriority(static_cast<ThreadPriority>(m_ThreadPriority));
        // A processor of 0 or more would ask for the mask 1 << (first + i); the thread
        // layer ignores it.
        if (!thread->Run(&JobQueue::WorkLoop, this, 0,
                         m_FirstProcessor >= 0 ? m_FirstProcessor + int(i) : -1))
        {
            // The system makes no more threads now: the queue goes on with the workers it has
            // (a waiter helps its own group, so the work still runs) and asks for no more.
            delete_internal(thread, kMemThread);
            m_WorkerStartRefused.store(true, std::memory_order_relaxed);
            break;
        }
        m_Threads.push_back(thread);
    }
    m_StartedWorkers.store(target, std::memory_order_release);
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

bool JobQueue::AllocateJobs(unsigned count, JobInfo*& first, JobInfo*& last,
                            void (*fill)(void* state, JobInfo* job), void* state)
{
    first = last = nullptr;
    if (count >= kBlockJobCount)
    {
        if (JobInfo* records = AllocateBlock(count))
        {
            for (unsigned i = 0; i < count; ++i)
            {
                JobInfo* job = records + i;
                job->SetNext(i + 1 < count ? job + 1 : nullptr);
                fill(state, job);
            }
            first = records;
            last = records + (count - 1);
            return true;
        }
    }
    for (unsigned taken = 0; taken < count; ++taken)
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
    return false;
}

JobInfo* JobQueue::AllocateBlock(unsigned count)
{
    // The smallest class whose capacity holds count; none past the largest pending count.
    if (count - 1 > kPendingMask)
        return nullptr;
    const unsigned sizeClass = unsigned(32 - __builtin_clz(count - 1)) - kBlockClassShift;
    if (AtomicStackNode* node = m_BlockPools[sizeClass].Pop())
        return BlockRecords(static_cast<JobRecordBlock*>(node));
    const std::size_t capacity = std::size_t(1) << (sizeClass + kBlockClassShift);
    void* memory = malloc_internal(sizeof(JobRecordBlock) + capacity * sizeof(JobInfo), 64, kMemThread,
                                   kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    JobRecordBlock* block = new (memory) JobRecordBlock();
    block->sizeClass = sizeClass;
    block->capacity = std::uint32_t(capacity);
    JobInfo* records = BlockRecords(block);
    for (std::size_t i = 0; i < capacity; ++i)
        new (records + i) JobInfo();
    Mutex::AutoLock lock(m_AllocationMutex);
    m_Allocations.push_back(memory);
    return records;
}

void JobQueue::RecycleBlock(JobInfo* lastJob, unsigned count)
{
    JobRecordBlock* block = reinterpret_cast<JobRecordBlock*>(lastJob - (count - 1)) - 1;
    m_BlockPools[block->sizeClass].Push(block);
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
    group->waitWord.store(0);
    group->lastJob = nullptr;
    group->completion = nullptr;
    group->completionUserData = nullptr;
    group->node = node;
    SetPriority(group, kNormalJobQueuePriority);
    group->blockJobCount = 0;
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
    const bool block = AllocateJobs(jobCount, first, last, fill, &filling);
    group->blockJobCount = block ? jobCount : 0;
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
        WakeMainThreadWaiter();
        return id;
    }
    if (priority == kHighJobQueuePriority)
    {
        AtomicStoreTagged(&group->jobsAndTag, AtomicTaggedPointer{nullptr, jobs.tag + 1});
        PushJobs(group, static_cast<JobInfo*>(jobs.pointer), group->lastJob);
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
    WakeMainThreadWaiter();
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
        RunJob(job, group);
    return FinishJobs(group, first, last, count, count + queuedAmount, tagToPublish);
}

int JobQueue::FinishJobs(JobGroup* group, JobInfo* first, JobInfo* last, unsigned count, std::uint32_t amount,
                         std::uint64_t tagToPublish)
{
    // Read before the decrement: from then on the group may complete and be set up again.
    const std::uint32_t blockJobs = group->blockJobCount;
    // One decrement for the whole run.
    int result = 0;
    const std::uint32_t remaining = group->pending.fetch_sub(amount) - amount;
    if ((remaining & kPendingMask) == 0)
    {
        // Every job has run and no thread reads its record any more: a block goes back whole,
        // before a waiter that sees the completion can ask for another.
        if (blockJobs != 0)
            RecycleBlock(group->lastJob, blockJobs);
        if (group->completion != nullptr)
            group->completion(group->completionUserData);
        // Completion becomes visible only after the completion function ran.
        AtomicStoreTagged(&group->jobsAndTag, AtomicTaggedPointer{nullptr, tagToPublish});
        WakeGroupWaiters(group);
        if (remaining == 0)
            RecycleGroupNode(group->node);
        result = 1;
    }
    if (blockJobs == 0)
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
    JobGroup* group = nullptr;
    AtomicStackNode* runLast = nullptr;
    AtomicStackNode* first = m_HighPriorityStack.PopRun(
        [](AtomicStackNode* top, AtomicStackNode*& runEnd, unsigned& runCount)
        { return MarkedRunOf(static_cast<JobInfo*>(top), runEnd, runCount); },
        [this, &limit, &group](AtomicStackNode* top, AtomicStackNode* node, unsigned taken)
        {
            if (taken == 1)
            {
                // The top record may have been taken since the walk read it and set up again
                // for a group another thread is making, whose words that thread may still be
                // writing: the group read from the record is looked into only once the record is
                // seen on top again, which makes the set-up before its push visible. A walk whose
                // top has gone ends here (its swap fails on the tag, as it would after a record
                // that left and came back).
                group = GroupOf(static_cast<JobInfo*>(top));
                if (!m_HighPriorityStack.IsTop(top))
                    return false;
                limit = RunLimit(group);
            }
            // A marked run is taken whole by the thread that finds it on top.
            return taken < limit && GroupOf(static_cast<JobInfo*>(node)) == group &&
                   !HeadsMarkedRun(static_cast<JobInfo*>(node));
        },
        runLast, count);
    last = static_cast<JobInfo*>(runLast);
    return static_cast<JobInfo*>(first);
}

bool JobQueue::ExecuteRunFromStack()
{
    if (m_HighPriorityStack.IsEmpty())
        return false;
    // A worker that finds work is no longer looking: it would not take what is scheduled while
    // it runs this.
    StopLooking();
    // The wake-up is passed on before the run is taken: a thread that its system call hands the
    // processor away from holds no jobs meanwhile.
    PassWakeOn();
    JobInfo* last = nullptr;
    unsigned count = 0;
    JobInfo* first = PopRun(last, count);
    if (first == nullptr)
        return false;
    const std::uint64_t tag = AtomicLoadTag(&first->group->jobsAndTag) + 1;
    if (count > 1 && t_SharedRunQueue == this && IsConsecutiveRun(first, last, count))
        ExecSharedRun(*static_cast<SharedRun*>(t_SharedRun), first, count, tag);
    else
        ExecRun(first, last, count, tag, 0);
    return true;
}

void JobQueue::ExecSharedRun(SharedRun& slot, JobInfo* first, unsigned count, std::uint64_t tagToPublish)
{
    JobGroup* group = first->group;
    if (group->dependency.group != nullptr && group->dependency.group != m_RootGroup)
        ResolveDependency(group);
    // Every claim of the run before was made (the claim count reached the run's length): the
    // word is marked taken before the fields change, so that a taker that read any of the new
    // fields fails its swap.
    const std::uint64_t generation = (slot.word.load(std::memory_order_relaxed) >> 32) + 1;
    slot.word.store((generation << 32) | kSharedRunTaken, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.group.store(group, std::memory_order_relaxed);
    slot.first.store(first, std::memory_order_relaxed);
    slot.count.store(count, std::memory_order_relaxed);
    slot.word.store(generation << 32, std::memory_order_release);
    unsigned ran = 0;
    for (;;)
    {
        const std::uint32_t index = std::uint32_t(slot.word.fetch_add(1, std::memory_order_acq_rel));
        if (index >= count)
            break;
        RunJob(first + index, group);
        ++ran;
    }
    // The jobs other threads claimed are theirs to count off; with none run here the group may
    // already have completed.
    if (ran > 0)
        FinishJobs(group, first, first + (count - 1), ran, ran, tagToPublish);
}

JobInfo* JobQueue::TakeFromSharedRuns(const JobGroup* group)
{
    for (unsigned i = 0; i < m_SharedRunCount; ++i)
    {
        SharedRun& slot = m_SharedRuns[i];
        std::uint64_t word = slot.word.load(std::memory_order_acquire);
        const std::uint32_t claimed = std::uint32_t(word);
        if (claimed == kSharedRunTaken)
            continue;
        const JobGroup* runGroup = slot.group.load(std::memory_order_relaxed);
        JobInfo* first = slot.first.load(std::memory_order_relaxed);
        const std::uint32_t count = slot.count.load(std::memory_order_relaxed);
        // Orders the field reads before the swap: fields of a newer run mean the word changed.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (runGroup != group || claimed >= count)
            continue;
        if (slot.word.compare_exchange_strong(word, word + 1, std::memory_order_acq_rel,
                                              std::memory_order_relaxed))
            return first + claimed;
    }
    return nullptr;
}

void JobQueue::StopLooking()
{
    if (t_LookingIn != this)
        return;
    m_LookingWorkers.fetch_sub(1);
    t_LookingIn = nullptr;
    // A schedule that saw this worker looking woke nobody, and this worker now runs something
    // else: the caller's PassWakeOn, after the fence, sees that schedule's work (or the
    // schedule saw this worker no longer looking and woke a sleeper itself).
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void JobQueue::PassWakeOn()
{
    if (m_WakeCounter.load(std::memory_order_relaxed) < 0 &&
        (!m_HighPriorityStack.IsEmpty() || !m_NormalQueue->IsEmpty()))
        WakeSignal();
}

int JobQueue::Steal(JobGroup* group, JobInfo* first, std::uint64_t tag, std::uint32_t amount)
{
    AtomicTaggedPointer expected{first, tag};
    if (AtomicCompareExchangeTagged(&group->jobsAndTag, expected, AtomicTaggedPointer{nullptr, tag + 1}))
    {
        if (NextJob(first) == nullptr)
        {
            Exec(first, tag + 2, amount);
            return 1;
        }
        // All the jobs go on the high-priority stack before the wake-ups, as a dequeue puts
        // them (ExecuteJobFromQueue), and this thread takes its share from there; none of them
        // has run yet, so the queued bit can come off first.
        std::uint32_t pending = group->pending.load();
        if (amount & kQueuedBit)
            pending = group->pending.fetch_sub(kQueuedBit);
        PushJobs(group, first, group->lastJob);
        Wake(pending & kPendingMask);
        return -1;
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
    SpinWait wait;
    while (AtomicLoadTag(&group->jobsAndTag) & 1)
        wait.Pause();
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
    StopLooking();
    JobGroup* group = NodeGroup(node);
    group->node = node;
    const AtomicTaggedPointer jobs = AtomicLoadTagged(&group->jobsAndTag);
    JobInfo* first = static_cast<JobInfo*>(jobs.pointer);
    AtomicTaggedPointer expected = jobs;
    if (first == nullptr || !AtomicCompareExchangeTagged(&group->jobsAndTag, expected,
                                                         AtomicTaggedPointer{nullptr, jobs.tag + 1}))
    {
        ClearQueuedBit(group);
        m_ThreadsInDequeue.fetch_sub(1);
        PassWakeOn();
        return true;
    }
    JobInfo* rest = NextJob(first);
    if (rest == nullptr)
    {
        m_ThreadsInDequeue.fetch_sub(1);
        // A chain of groups scheduled at once woke only a few workers: each group taken while
        // more wait wakes one more.
        PassWakeOn();
        Exec(first, jobs.tag + 2, kDequeuedAmount);
        return true;
    }
    // Every job goes on the high-priority stack, the first too, before any sleeper is woken:
    // a thread that a wake-up's system call hands the processor away from (the woken thread
    // may take it over) then holds none of the group's jobs, which the other threads and the
    // waiter run meanwhile. The queued bit comes off first, while none of the jobs can have
    // run.
    const unsigned jobCount = group->pending.fetch_sub(kQueuedBit) & kPendingMask;
    PushJobs(group, first, group->lastJob);
    m_ThreadsInDequeue.fetch_sub(1);
    Wake(jobCount);
    return true;
}

JobInfo* JobQueue::Pop(JobGroupID id, JobInfo*& last, unsigned& count)
{
    JobInfo* found = nullptr;
    JobInfo* othersFirst = nullptr;
    JobInfo* othersLast = nullptr;
    unsigned others = 0;
    // The groups of the runs put back: their waiters may have looked while the runs were off
    // the stack, and sleep until told. A few distinct groups are kept as they are met; past
    // that the chain is walked before it goes back (it is this thread's until then).
    constexpr unsigned kKeptGroups = 8;
    JobGroup* putBack[kKeptGroups];
    unsigned putBackCount = 0;
    bool putBackOverflow = false;
    JobInfo* runLast = nullptr;
    unsigned runCount = 0;
    while (JobInfo* run = PopRun(runLast, runCount))
    {
        JobGroup* group = run->group;
        if (group == id.group && AtomicLoadTag(&id.group->jobsAndTag) + 1 == id.version)
        {
            found = run;
            last = runLast;
            count = runCount;
            break;
        }
        if (std::find(putBack, putBack + putBackCount, group) == putBack + putBackCount)
        {
            if (putBackCount < kKeptGroups)
                putBack[putBackCount++] = group;
            else
                putBackOverflow = true;
        }
        runLast->SetNext(othersFirst);
        othersFirst = run;
        if (othersLast == nullptr)
            othersLast = runLast;
        others += runCount;
    }
    if (othersFirst != nullptr)
    {
        std::vector<JobGroup*> more;
        if (putBackOverflow)
            for (JobInfo* job = othersFirst;; job = NextJob(job))
            {
                if (std::find(putBack, putBack + putBackCount, job->group) == putBack + putBackCount &&
                    std::find(more.begin(), more.end(), job->group) == more.end())
                    more.push_back(job->group);
                if (job == othersLast)
                    break;
            }
        m_HighPriorityStack.PushAll(othersFirst, othersLast);
        for (unsigned i = 0; i < putBackCount; ++i)
            WakeGroupWaiters(putBack[i]);
        for (JobGroup* group : more)
            WakeGroupWaiters(group);
        Wake(others);
    }
    return found;
}

void JobQueue::PushJobs(JobGroup* group, JobInfo* first, JobInfo* last)
{
    m_HighPriorityStack.PushAll(first, last);
    WakeGroupWaiters(group);
}

// Waiters sleep on a group's wait word through the kernel's futex, which takes the word as an int.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(int), "the wait word is one futex word");

void JobQueue::WakeGroupWaiters(JobGroup* group)
{
    // After the change that ends the sleep (a full barrier): a waiter counted itself before
    // its last look, so either that look saw the change or this load sees the waiter.
    if ((group->waitWord.load() & kWaiterMask) == 0)
        return;
    group->waitWord.fetch_add(kWaitEvent);
    syscall(SYS_futex, reinterpret_cast<int*>(&group->waitWord), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}

void JobQueue::WakeMainThreadWaiter()
{
    // The enqueue's link is a release store: the fence keeps the load below after it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (JobGroup* group = m_MainThreadWaitGroup.load())
        WakeGroupWaiters(group);
}

void JobQueue::HelpGroup(JobGroupID id, bool runMainThreadJobs)
{
    JobGroup* const group = id.group;
    const bool onMainThread = Thread::CurrentThreadIsMainThread();
    LookAgain look(t_WaitLooks, false);
    // The group's jobs this thread ran in this wait, and when it began the first.
    unsigned jobsRun = 0;
    std::chrono::steady_clock::time_point helpStart;
    SpinWait dequeueWait;
    bool counted = false;
    std::uint32_t seen = 0;
    // A wait of this kind inside a main-thread group's job hands the main-thread wake-up back
    // to the wait around it when it ends.
    JobGroup* outerMainThreadWait = nullptr;
    for (;;)
    {
        if (counted)
            seen = group->waitWord.load();
        if (HasJobGroupCompleted(id))
            break;
        // Each pass of a wait that runs main-thread groups first runs one.
        bool helped = runMainThreadJobs && ExecuteOneJobOnMainThread();
        bool maySleep = true;
        const AtomicTaggedPointer jobs = AtomicLoadTagged(&group->jobsAndTag);
        const bool mainThreadGroup = PriorityOf(group) == kMainThreadJobQueuePriority;
        if (jobs.tag + 2 == id.version)
        {
            // Scheduled, not started. Main-thread groups run only on the main thread, which
            // therefore never sleeps on one.
            if (mainThreadGroup)
            {
                if (onMainThread)
                {
                    helped = ExecuteOneJobOnMainThread() || helped;
                    maySleep = false;
                }
            }
            else if (jobs.pointer != nullptr)
            {
                Steal(group, static_cast<JobInfo*>(jobs.pointer), jobs.tag, 1);
                helped = true;
            }
        }
        else if (jobs.tag + 1 == id.version)
        {
            JobInfo* last = nullptr;
            unsigned count = 0;
            // A waiter passes no wake-ups on (the workers it woke do): on a busy machine the
            // workers it would wake get no processor soon, and each wake-up's system call kept
            // the waiter (who runs the group's jobs meanwhile) from its own share of them.
            if (JobInfo* job = Pop(id, last, count))
            {
                if (jobsRun == 0)
                    helpStart = std::chrono::steady_clock::now();
                jobsRun += count;
                ExecRun(job, last, count, id.version, 0);
                helped = true;
            }
            else if (JobInfo* claimed = TakeFromSharedRuns(group))
            {
                // A job of a run a worker holds and has not begun. The group cannot complete
                // before it ran, so its tag stays as read.
                if (jobsRun == 0)
                    helpStart = std::chrono::steady_clock::now();
                ++jobsRun;
                ExecRun(claimed, claimed, 1, AtomicLoadTag(&group->jobsAndTag) + 1, 0);
                helped = true;
            }
            else if (onMainThread && mainThreadGroup)
            {
                helped = ExecuteOneJobOnMainThread() || helped;
                maySleep = false;
            }
        }
        if (helped)
        {
            if (look.Looking())
                look.End();
            continue;
        }
        if (!look.Looking() && jobsRun > 0)
        {
            // The group's jobs still running elsewhere started no earlier than the last one this
            // thread ran, and unless their thread lost its processor they end within about as
            // long again: the wait for them looks awake for four times as long as this thread's
            // jobs took on average, at least. A sleep, like a yield, would cost the waiter its
            // processor for another program's whole turn on a busy machine.
            look.AtLeast(4 * (std::chrono::steady_clock::now() - helpStart) / jobsRun);
        }
        if (look.Pause() || !maySleep)
            continue;

        if (m_ThreadsInDequeue.load() > 0)
        {
            // A dequeue in progress may be about to put this group's jobs on the stack (the
            // group reads as started from the moment its jobs were taken): wait for it awake,
            // as the workers do.
            dequeueWait.Pause();
            continue;
        }
        if (!counted)
        {
            // Counted before the next look, so that an event after that look ends the sleep.
            if (runMainThreadJobs)
                outerMainThreadWait = m_MainThreadWaitGroup.exchange(group);
            group->waitWord.fetch_add(1);
            counted = true;
            continue;
        }
        // Nothing of the group is left to take: its last jobs run on other threads. The sleep
        // is the kernel's futex wait itself: the standard library's wait yields the processor
        // a dozen times first, and on a busy machine each yield hands it to another program
        // for a whole turn.
        syscall(SYS_futex, reinterpret_cast<int*>(&group->waitWord), FUTEX_WAIT_PRIVATE, int(seen), nullptr,
                nullptr, 0);
    }
    if (look.Looking())
        look.End();
    if (counted)
    {
        group->waitWord.fetch_sub(1);
        if (runMainThreadJobs)
            m_MainThreadWaitGroup.store(outerMainThreadWait);
    }
}

void JobQueue::ResolveDependency(JobGroup* group)
{
    HelpGroup(group->dependency, false);
}

void JobQueue::WaitForJobGroup(JobGroupID id, bool runMainThreadJobs)
{
    if (id.group != nullptr && id.group != m_RootGroup)
        HelpGroup(id, runMainThreadJobs && Thread::CurrentThreadIsMainThread() &&
                          PriorityOf(id.group) != kMainThreadJobQueuePriority);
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
        PushJobs(group, static_cast<JobInfo*>(jobs.pointer), group->lastJob);
    ClearQueuedBit(group);
}

void JobQueue::Wake(unsigned count)
{
    const unsigned n = std::min(count, m_WorkerCount);
    if (n == 0)
        return;
    // A few sleepers are woken here; each thread that then takes jobs off the stack while more
    // are left wakes one more (PassWakeOn), so the wake-ups spread over the threads instead of
    // keeping the scheduling thread in the kernel for each worker in turn.
    if (m_StartedWorkers.load(std::memory_order_acquire) < m_WorkerCount &&
        !m_WorkerStartRefused.load(std::memory_order_relaxed))
    {
        // Started on first use: as many more as the sleepers fall short of the jobs.
        const int counter = m_WakeCounter.load();
        const unsigned sleepers = counter < 0 ? unsigned(-counter) : 0u;
        if (sleepers < n)
            StartWorkers(n - sleepers);
    }
    // A worker still looking for work takes the jobs and passes the wake-ups on itself, with
    // none of them in its hands: the scheduling thread (often the one that waits next and
    // would run them) then makes no system call in which a woken thread may take its processor.
    // After the enqueue or push (the fence): either this load sees the worker still looking, or
    // the look it makes once it no longer counts (before it sleeps, or the wake-up it passes on
    // when it found other work, StopLooking) sees this work. A worker counts only while it
    // looks, never while it runs a job.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_LookingWorkers.load(std::memory_order_relaxed) > 0)
        return;
    // Workers woken earlier that have not yet had a processor to take their wake-up (a busy
    // machine) will pass wake-ups on once they run: more now would only cost the scheduling
    // thread system calls.
    if (m_WakeSemaphore.Pending() > 0)
        return;
    for (unsigned i = 0; i < std::min(n, kDirectWakes); ++i)
        WakeSignal();
}

void JobQueue::WakeSemaphore::release()
{
    m_Count.fetch_add(1);
    if (m_Sleepers.load() > 0)
        syscall(SYS_futex, reinterpret_cast<int*>(&m_Count), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void JobQueue::WakeSemaphore::acquire()
{
    for (;;)
    {
        int count = m_Count.load();
        while (count > 0)
            if (m_Count.compare_exchange_weak(count, count - 1))
                return;
        m_Sleepers.fetch_add(1);
        count = m_Count.load();
        if (count <= 0)
            syscall(SYS_futex, reinterpret_cast<int*>(&m_Count), FUTEX_WAIT_PRIVATE, count, nullptr, nullptr,
                    0);
        m_Sleepers.fetch_sub(1);
    }
}

void JobQueue::WakeSignal()
{
    // Wake-ups kept for workers that are about to sleep: at most one per started worker.
    const int limit = int(m_StartedWorkers.load(std::memory_order_relaxed));
    int counter = m_WakeCounter.load();
    for (;;)
    {
        if (counter >= limit)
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
    Mutex::AutoLock lock(m_StartMutex);
    m_ThreadPriority = priority;
    for (Thread* thread : m_Threads)
        thread->SetPriority(static_cast<ThreadPriority>(priority));
}

void* JobQueue::WorkLoop(void* queue)
{
    // Workers are of the batch scheduling class: a woken worker waits for a free processor or
    // the end of the running thread's turn rather than taking the processor of the thread that
    // woke it, which on a busy machine was often the scheduling thread that would run the jobs
    // too, or a worker in the middle of one (the others then waited for it). On an idle machine
    // a woken worker finds a free processor at once, as before.
    sched_param param{};
    sched_setscheduler(0, SCHED_BATCH, &param);
    static_cast<JobQueue*>(queue)->ProcessJobs();
    return nullptr;
}

void JobQueue::ProcessJobs()
{
    bool idle = false;
    // Counted in m_LookingWorkers (see Wake) from the first pause of a spell of looking until
    // work is found (StopLooking, before the work runs) or the worker goes to sleep.
    LookAgain look(t_IdleLooks, true);
    SpinWait dequeueWait;
    const unsigned sharedRun = m_NextSharedRun.fetch_add(1);
    if (sharedRun < m_SharedRunCount)
    {
        t_SharedRunQueue = this;
        t_SharedRun = m_SharedRuns + sharedRun;
    }
    while (m_ShutdownMode.load() != kShutdownImmediate)
    {
        if (ExecuteRunFromStack() || ExecuteJobFromQueue(*m_NormalQueue))
        {
            if (idle)
                look.End();
            idle = false;
            continue;
        }
        if (m_ThreadsInDequeue.load() > 0)
        {
            dequeueWait.Pause();
            continue;
        }
        if (!idle)
        {
            FlushFreedJobs();
            idle = true;
        }
        if (m_ShutdownMode.load() == kShutdownDrain)
            break;
        // After a sleep the spell goes on: one look, and back to sleep if nothing came.
        if (look.Pause())
        {
            if (t_LookingIn != this)
            {
                m_LookingWorkers.fetch_add(1);
                t_LookingIn = this;
            }
            continue;
        }
        if (t_LookingIn == this)
        {
            // One more look after no longer counting as looking: a schedule that saw this
            // worker looking woke nobody.
            StopLooking();
            continue;
        }
        WakeWait();
    }
    StopLooking();
    t_SharedRunQueue = nullptr;
    t_SharedRun = nullptr;
}

void JobQueue::Shutdown(ShutdownMode mode)
{
    int expected = kShutdownRunning;
    if (mode == kShutdownRunning || !m_ShutdownMode.compare_exchange_strong(expected, mode))
        return;
    // No worker starts from here on (StartWorkers looks at the mode under the same lock). The
    // workers are joined outside the lock: a job that schedules work may still ask for one.
    std::vector<Thread*> threads;
    {
        Mutex::AutoLock lock(m_StartMutex);
        threads.swap(m_Threads);
    }
    // One release per worker: the counter is negative by the number of sleepers.
    for (unsigned i = 0; i < threads.size(); ++i)
    {
        int counter = m_WakeCounter.fetch_add(1);
        if (counter < 0)
            m_WakeSemaphore.release();
    }
    for (Thread* thread : threads)
    {
        thread->WaitForExit(true);
        delete_internal(thread, kMemThread);
    }
    m_StartedWorkers.store(0);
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
    g_JobQueue = new (kMemThread, false, 16, __FILE__, __LINE__)
        JobQueue(workerCount, -1, 3, "ZelvaWorker", JobQueue::kStartWorkersOnFirstUse);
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
