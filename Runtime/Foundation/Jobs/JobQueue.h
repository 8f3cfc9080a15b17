#pragma once
// The job queue: engine work run on a fixed set of worker threads. Work is scheduled as job
// groups (one or more jobs that complete together, optionally after another group and
// optionally followed by a completion function); a JobGroupID names a scheduled group and
// tells whether it has completed. Groups travel through lock-free queues, single jobs
// through a tagged stack, records are recycled through the queue's pools (a large group's
// records as one block), and sleeping workers are woken through a capped semaphore. A
// thread that waits for a group, or that must run a job whose dependency is unfinished,
// executes that group's jobs itself and, once none is left to take, sleeps on the group
// until it completes; it also claims the jobs a worker took in a run but has not begun, so it
// only ever waits for jobs that are running. Workers may be started on first use, as many as
// the work wakes.

#include "Runtime/Foundation/Jobs/AtomicContainers.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <vector>

class Thread;
struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, unsigned index);

// A scheduled group and the version it was scheduled with. A null group counts as
// completed.
struct JobGroupID
{
    JobGroup* group = nullptr;
    std::uint64_t version = 0;

    bool IsNull() const { return group == nullptr; }
};

// One job. For-each jobs have bit 31 of the index word set and their index in bits 0-30.
// For-each jobs run with their group's completion user data (the same pointer their own user
// data holds), which frees the field while they wait: the job that heads a run of its group's
// jobs marked when the group was made (runLength of 2 or more, the jobs following it in the
// chain) keeps the run's last job there, so that a thread takes the whole run off the
// high-priority stack in one swap, without walking it.
struct JobInfo : AtomicStackNode
{
    union
    {
        JobFunc plain;
        JobForEachFunc forEach;
    } function;
    void* userData;
    std::uint32_t index;
    std::uint32_t runLength;
    JobGroup* group;
};

// One group. The job list and the tag form one tagged word: the tag is even while the
// group is idle or scheduled and odd while its jobs are taken but not all finished;
// completing it stores (no jobs, tag + 2).
struct JobGroup
{
    AtomicTaggedPointer jobsAndTag;
    // Unfinished jobs in bits 0-30; bit 31 is set while the group's node sits in a queue.
    std::atomic<std::uint32_t> pending;
    // Threads asleep in a wait for this group: their count in the low 16 bits and, above it, a
    // count of the events that end such a sleep (the group completed, or some of its jobs were
    // put on the high-priority stack). Waiters sleep on this word, so an event between a
    // waiter's last look and its sleep makes the sleep return at once. Never reset: a waiter
    // of an earlier use of the group may still be counted.
    std::atomic<std::uint32_t> waitWord;
    JobInfo* lastJob;
    JobFunc completion;
    void* completionUserData;
    // The node that carries the group through the queues and the pool; a dequeue hands
    // back another node, so it is reset at every dequeue.
    AtomicNode* node;
    JobGroupID dependency;
    int priority;
    // The job count when the group's records are one block of consecutive records (large
    // groups), which goes back to the queue whole when the group completes; 0 when each
    // record came from the pool and goes back after its job ran.
    std::uint32_t blockJobCount;
};

class JobQueue
{
public:
    enum JobQueuePriority
    {
        kHighJobQueuePriority = 1,
        kNormalJobQueuePriority = 2,
        kMainThreadJobQueuePriority = 4
    };
    enum ShutdownMode
    {
        kShutdownRunning = 0,
        kShutdownImmediate = 1,
        kShutdownDrain = 2
    };
    static constexpr std::uint32_t kQueuedBit = 0x80000000u;
    static constexpr std::uint32_t kPendingMask = 0x7fffffffu;
    static constexpr std::uint32_t kForEachBit = 0x80000000u;
    // The amount an execution of a dequeued group's first job takes off the pending word:
    // the job and the queued bit.
    static constexpr std::uint32_t kDequeuedAmount = 0x80000001u;

    // When the worker threads start: all with the queue, or on first use, each when a
    // schedule finds too few sleeping workers to wake for its jobs (a queue that is never
    // used starts none).
    enum WorkerStart
    {
        kStartWorkersAtOnce,
        kStartWorkersOnFirstUse
    };
    // Waiter count and event step in a group's wait word.
    static constexpr std::uint32_t kWaiterMask = 0xffffu;
    static constexpr std::uint32_t kWaitEvent = 0x10000u;

    // Up to workerCount workers named threadName, running WorkLoop. A first processor of 0 or
    // more would pin worker j to processor first + j, which the thread layer ignores;
    // flags have no effect.
    JobQueue(unsigned workerCount, int firstProcessor, unsigned flags, const char* threadName,
             WorkerStart start = kStartWorkersAtOnce);
    // Shutdown(kShutdownImmediate), then frees every record.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Groups.
    JobGroup* CreateGroup(unsigned jobCount, JobGroupID dependency);
    JobGroup* CreateJob(JobFunc function, void* userData, JobGroupID dependency);
    JobGroup* CreateJobsForEach(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
                                JobGroupID dependency);
    // One-job (or for-each) groups linked after the previous group of a batch chain and
    // marked queued; the chain is scheduled later with ScheduleGroups (first, last).
    JobGroup* CreateJobBatch(JobFunc function, void* userData, JobGroupID dependency, JobGroup* previous);
    JobGroup* CreateForEachJobBatch(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
                                    JobGroupID dependency, JobGroup* previous);
    static void LinkBatchedJob(JobGroup* previous, JobGroup* group);

    // Scheduling. An empty group gives a null ID.
    JobGroupID ScheduleGroup(JobGroup* group, int priority);
    JobGroupID ScheduleJob(JobFunc function, void* userData, JobGroupID dependency, int priority);
    JobGroupID ScheduleJobsForEach(JobForEachFunc function, void* userData, unsigned count, JobFunc combine,
                                   JobGroupID dependency, int priority);
    // A batch chain onto the normal queue (waking workers) or onto the main-thread queue.
    void ScheduleGroups(JobGroup* first, JobGroup* last) { EnqueueAll(first, last); }
    void EnqueueAll(JobGroup* first, JobGroup* last);
    void MainEnqueueAll(JobGroup* first, JobGroup* last);
    // Enqueues the chain on the queue (with the priority stored in each group when it is
    // not negative) and returns its total pending count.
    unsigned EnqueueAllInternal(JobGroup* first, JobGroup* last, AtomicQueue& queue, int priority);

    // Waiting and state.
    void WaitForJobGroup(JobGroupID id, bool runMainThreadJobs);
    static bool HasJobGroupCompleted(JobGroupID id);
    static JobGroupID GetJobGroupID(JobGroup* group);
    // The root group's ID: a dependency on it counts as no dependency.
    JobGroupID GetAnyJobGroupID() const { return m_RootGroupID; }

    // One job from the high-priority stack, else one group from the normal queue.
    bool ExecuteOneJob();
    // One group of the main-thread queue (the player loop calls it once per frame).
    bool ExecuteOneJobOnMainThread();

    // Wakes up to count sleeping workers (starting workers first where the queue starts them
    // on first use and too few sleep).
    void Wake(unsigned count);
    // Applies to the running workers and to those started later.
    void SetThreadPriority(int priority);
    static unsigned CountGroup(JobGroup* group);
    static unsigned CountGroups(JobGroup* first, JobGroup* last);
    // The number of workers the queue runs work on, started or not.
    unsigned GetWorkerCount() const { return m_WorkerCount; }
    const char* GetThreadName() const { return m_ThreadName; }
    // The worker threads started so far (tests read their names); read it while no other
    // thread schedules.
    const std::vector<Thread*>& GetWorkerThreads() const { return m_Threads; }
    unsigned GetStartedWorkerCount() const { return m_StartedWorkers.load(std::memory_order_acquire); }
    // The threads inside a dequeue at this moment (taking a group off a queue and putting its
    // jobs on the stack).
    int GetThreadsInDequeue() const { return m_ThreadsInDequeue.load(); }

    // Stops the workers: kShutdownImmediate at once, kShutdownDrain once no work is left.
    // Ignored when a mode is already set, and for kShutdownRunning. Runs the main-thread queue
    // empty on the calling thread. The queues and records stay until destruction: a group
    // scheduled afterwards runs on the scheduling thread at once (an error is logged) and its
    // ID reads completed.
    void Shutdown(ShutdownMode mode);
    bool IsShutDown() const { return m_ShutdownMode.load() != kShutdownRunning; }
    // With no workers: moves one queued group's jobs onto the high-priority stack, so that
    // later waits and ExecuteOneJob calls find them.
    void Cleanup();

private:
    static void* WorkLoop(void* queue);
    void ProcessJobs();

    // A group of jobCount jobs set up in one pass over its records: for-each jobs of forEach
    // when it is set (indices 0 to jobCount - 1), else plain jobs of plain (null for CreateGroup).
    JobGroup* CreateFilledGroup(unsigned jobCount, JobGroupID dependency, JobFunc plain,
                                JobForEachFunc forEach, void* userData);
    JobInfo* AllocateJob();
    // Takes count job records, linked first to last, and hands each to fill(state, record) in
    // chain order. Many records (kBlockJobCount or more) are one block of consecutive records,
    // set up in one pass that the processor can run ahead on (records recycled one by one are
    // a chain of cache misses, each found only through the one before); true then. Fewer come
    // one by one from the pool or are newly allocated.
    bool AllocateJobs(unsigned count, JobInfo*& first, JobInfo*& last,
                      void (*fill)(void* state, JobInfo* job), void* state);
    // A block of at least count consecutive records, from its size class's pool or new.
    JobInfo* AllocateBlock(unsigned count);
    // Returns the records of a group of count jobs set up as a block, whose last record is
    // given.
    void RecycleBlock(JobInfo* lastJob, unsigned count);
    // Finished job records (count of them, linked first to last) go to the running thread's
    // cache of freed records, which returns to the pool in one push when it is full or the
    // thread waits or sleeps: a busy pool takes one exchange per batch instead of one per job.
    void FreeJobs(JobInfo* first, JobInfo* last, unsigned count);
    void FlushFreedJobs();
    AtomicNode* AllocateGroupNode();
    void RecycleGroupNode(AtomicNode* node) { m_GroupPool.Push(node); }

    int Exec(JobInfo* job, std::uint64_t tagToPublish, std::uint32_t amount);
    // Runs count jobs of one group, linked from first to last, and lowers the group's pending
    // word once by count plus queuedAmount (0, or the queued bit for a dequeued group).
    int ExecRun(JobInfo* first, JobInfo* last, unsigned count, std::uint64_t tagToPublish,
                std::uint32_t queuedAmount);
    // How many of a group's jobs one thread takes from the high-priority stack at once.
    unsigned RunLimit(const JobGroup* group) const;
    // A run of one group's jobs from the top of the high-priority stack (null when empty).
    JobInfo* PopRun(JobInfo*& last, unsigned& count);
    bool ExecuteRunFromStack();
    // Lowers the group's pending word by amount after its jobs ran (completing the group when
    // none is left) and frees the records of count jobs, first to last, unless they are a block.
    int FinishJobs(JobGroup* group, JobInfo* first, JobInfo* last, unsigned count, std::uint32_t amount,
                   std::uint64_t tagToPublish);

    // A run of one group's jobs that a worker took off the high-priority stack, published while
    // the worker runs it so that a thread waiting for the group takes those the worker has not
    // begun: a worker that loses its processor in the middle of one job then holds that job
    // only. The jobs are consecutive records of a block (first + i), each claimed by raising the
    // claim count; the word's high half is the run's generation. A new run is published by
    // marking the word taken (claim count 0xffffffff), writing the fields and storing the new
    // generation with no claims; a taker reads the fields between its read of the word and its
    // swap on it, which fails when the run changed meanwhile.
    struct alignas(64) SharedRun
    {
        std::atomic<std::uint64_t> word{0};
        std::atomic<JobGroup*> group{nullptr};
        std::atomic<JobInfo*> first{nullptr};
        std::atomic<std::uint32_t> count{0};
    };
    static constexpr std::uint32_t kSharedRunTaken = 0xffffffffu;
    // Runs a run of consecutive block records (count of them from first) as the running worker's
    // shared run, the jobs that no other thread claimed.
    void ExecSharedRun(SharedRun& slot, JobInfo* first, unsigned count, std::uint64_t tagToPublish);
    // One job of the group claimed from a worker's shared run, or null.
    JobInfo* TakeFromSharedRuns(const JobGroup* group);
    int Steal(JobGroup* group, JobInfo* first, std::uint64_t tag, std::uint32_t amount);
    bool ExecuteJobFromQueue(AtomicQueue& queue);
    void ClearQueuedBit(JobGroup* group);
    // A run of the ID's group's jobs from the high-priority stack; runs of other groups met
    // on the way go back as one chain.
    JobInfo* Pop(JobGroupID id, JobInfo*& last, unsigned& count);
    void ResolveDependency(JobGroup* group);
    // Runs the group's jobs (and, with runMainThreadJobs on the main thread, one main-thread
    // group per pass) until it completes; once nothing is left to take, looks again (never
    // yielding its processor) for as long as the thread's recent waits suggest (2 to 200 us), and
    // at least four times as long as its own jobs of the group took on average (up to 200 us),
    // and then sleeps on the group's wait word.
    void HelpGroup(JobGroupID id, bool runMainThreadJobs);
    // Ends the sleep of the group's waiters, if any: after it completed or after some of its
    // jobs were put on the high-priority stack.
    static void WakeGroupWaiters(JobGroup* group);
    // Wakes the main thread when it sleeps in a wait that runs main-thread groups: after an
    // enqueue on the main-thread queue.
    void WakeMainThreadWaiter();
    // Puts a chain of one group's jobs on the high-priority stack and wakes its waiters.
    void PushJobs(JobGroup* group, JobInfo* first, JobInfo* last);

    void WakeSignal();
    void WakeWait();
    // After taking jobs off the high-priority stack or a group off the normal queue: wakes one
    // more sleeper while jobs or groups are left.
    void PassWakeOn();
    // A worker that counted as looking for work (m_LookingWorkers) no longer does: it found
    // work, or makes its last look before it sleeps.
    void StopLooking();
    // Starts up to extra more workers (at most the worker count in all); none after shutdown.
    void StartWorkers(unsigned extra);

    // After shutdown: runs a group's jobs and completion here and now.
    void RunGroupOnCallingThread(JobGroup* group, bool queued);
    bool RunChainIfShutDown(JobGroup* first, JobGroup* last);

    // Record blocks of capacity 2^(k + kBlockClassShift) in m_BlockPools[k].
    static constexpr unsigned kBlockClassShift = 4;
    static constexpr unsigned kBlockClassCount = 32 - kBlockClassShift;

    AtomicStack m_HighPriorityStack;
    AtomicStack m_JobPool;
    AtomicStack m_GroupPool;
    AtomicStack m_BlockPools[kBlockClassCount];
    AtomicQueue* m_NormalQueue = nullptr;
    AtomicQueue* m_MainThreadQueue = nullptr;
    JobGroup* m_RootGroup = nullptr;
    JobGroupID m_RootGroupID;

    unsigned m_WorkerCount;
    int m_FirstProcessor;
    const char* m_ThreadName;
    // Tells this queue's thread caches of freed records from those of an earlier queue at
    // the same address.
    std::uint64_t m_Serial;
    // Started workers; m_Threads changes only under m_StartMutex (its capacity is the worker
    // count, so it never moves).
    std::vector<Thread*> m_Threads;
    std::atomic<unsigned> m_StartedWorkers{0};
    // Set when the system refused a worker: none is asked for again (each try would fail and
    // log again), the queue goes on with those it has.
    std::atomic<bool> m_WorkerStartRefused{false};
    Mutex m_StartMutex;
    int m_ThreadPriority = -1;
    // The group the main thread sleeps on in a wait that runs main-thread groups, else null.
    std::atomic<JobGroup*> m_MainThreadWaitGroup{nullptr};

    // The wake counter: at most the started workers; negative while workers sleep.
    std::atomic<int> m_WakeCounter{0};
    // Sleeping workers wait here. A release wakes one sleeper (the kernel objects' semaphore
    // wakes every waiter on each release and lets them contend for one lock, which cost an
    // idle player more than the work it woke them for); workers take no queued callbacks, so
    // the wait need not be alertable. It is an atomic count that sleepers wait on through the
    // kernel's futex, taking no lock: a count under a mutex kept a releasing thread (often the
    // one that had just scheduled work and would run it) waiting for a worker that lost its
    // processor while it held the mutex, on a busy machine. Not the standard library's counting
    // semaphore either: that one, in the library this compiler ships, could leave a worker
    // asleep with releases counted for it, when several releases came together (the
    // shutdown's, one per sleeper), so the shutdown waited for it forever. Here every sleeper
    // rereads the count after counting itself, and a release wakes one sleeper whenever any is
    // counted, so a release is never lost.
    class WakeSemaphore
    {
    public:
        void release();
        void acquire();
        // Releases no sleeper has taken yet.
        int Pending() const { return m_Count.load(std::memory_order_relaxed); }

    private:
        std::atomic<int> m_Count{0};
        std::atomic<int> m_Sleepers{0};
    };
    WakeSemaphore m_WakeSemaphore;
    std::atomic<int> m_ShutdownMode{kShutdownRunning};
    std::atomic<int> m_ThreadsInDequeue{0};
    // Workers in a spell of looking for work (not asleep, not running jobs).
    std::atomic<unsigned> m_LookingWorkers{0};
    // One shared run per worker, each worker taking the next when it starts.
    SharedRun* m_SharedRuns = nullptr;
    unsigned m_SharedRunCount = 0;
    std::atomic<unsigned> m_NextSharedRun{0};

    // Every record the queue allocated (jobs, groups, nodes), so that shutdown frees them
    // wherever they are: in a pool, a queue, the stack or a group that never ran.
    Mutex m_AllocationMutex;
    std::vector<void*> m_Allocations;
};

// The global queue.
// Creates it with min(physical processor cores - 1, 128) workers named "ZelvaWorker", started
// on first use; the player passes the machine's core count (GetPhysicalProcessorCount of the
// player shell).
JobQueue* CreateJobQueueForCores(int physicalCores);
// Creates the global queue with a given worker count (tests, single-processor machines).
JobQueue* CreateJobQueue(unsigned workerCount);
void DestroyJobQueue();
JobQueue* GetJobQueue();
bool JobQueueExists();
unsigned GetJobQueueThreadCount();
bool ExecuteOneJobIfQueueExists();
bool ExecuteOneJobOnMainThreadGlobal();
// The core's job and thread clean-up at engine shutdown: destroys the global queue.
void CleanupJobsAndThreads();
