/*
 * Measures how long named regions take on each thread and writes the results to the log. A push
 * looks up or creates a node below the thread's current one, starts it and makes it current; a pop
 * stops it and returns to the parent, so each thread builds a call tree under an unnamed root.
 * Nodes come from pools and live as long as the profiler, which lets the trees hold plain
 * pointers. Reporting prints each tree and then a flat table that merges nodes by name. Pushes and
 * pops must pair up on the same thread.
 */
#include "Plugin/kernel/Profiler/Profiler.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/Clock.h"
#include "Plugin/kernel/Profiler/ProfilerImpl.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/Thread.h"
#include "Plugin/kernel/Utilities/Encoding.h"

namespace nbprv
{
namespace Internal
{
namespace ProfilerDetails
{
namespace
{
// Report lines carry this tag in the log record.
constexpr int kReportLevel = 5;
// The name column of the stack report is padded to this width.
constexpr size_t kNameColumn = 45;

// The kernel's thread id costs a system call; the profiler asks for it on every push and pop.
uint32_t CurrentThreadId()
{
    thread_local const uint32_t t_Id = nbprv::GetCurrentThreadId();
    return t_Id;
}

uint64_t ReadTicks()
{
    return static_cast<uint64_t>(Internal::GetPerformanceCounter());
}

// One row of the per-function table, merged from the nodes of one thread that share a name. Here
// "inclusive" means the part of the total spent in child regions: 10 ms in total with 4 ms
// exclusive leaves 6 ms inclusive.
struct FlatReportEntry
{
    std::string name;
    uint64_t totalTicks = 0;
    uint64_t exclusiveTicks = 0;
    uint32_t hits = 0;
    double totalMs = 0;
    double exclusiveMs = 0;
    double inclusiveMs = 0;
    double averageTotalMs = 0;
    double percentTotal = 0;
    double percentExclusive = 0;
    double percentInclusive = 0;
};

void CollectNodes(const SampleNode* node, std::vector<const SampleNode*>& nodes)
{
    nodes.push_back(node);
    for (const SampleNode* child : node->GetChildren())
        CollectNodes(child, nodes);
}

void LogThreadLine(const char* function, uint32_t threadId, bool main)
{
    LogMessage(__FILE__, __LINE__, function, kReportLevel, "Thread: %d%s", static_cast<int>(threadId),
               main ? " (main)" : "");
}
} // namespace

SampleNode::SampleNode(const char* name) : m_Name{}, m_Hash(0), m_Total(0), m_Hits(0), m_Start(0)
{
    if (name == nullptr)
        name = "";
    // The last byte stays zero, so an over-long name is cut rather than left unterminated.
    std::strncpy(m_Name, name, kNameSize - 1);
    // Hashes the stored, possibly shortened name, not the argument, so that hash and text agree
    // when FindChild compares them.
    m_Hash = Util::Fnv1aHash(m_Name);
}

// Only direct children are subtracted, as their totals already contain the time of their own
// children. 100 ticks with children of 30 and 20 leave 50.
uint64_t SampleNode::GetExclusive() const
{
    uint64_t children = 0;
    for (const SampleNode* child : m_Children)
        children += child->m_Total;
    return m_Total - children;
}

SampleNode* SampleNode::FindChild(const char* name, uint32_t hash) const
{
    for (SampleNode* child : m_Children)
        if (child->m_Hash == hash && std::strcmp(child->m_Name, name) == 0)
            return child;
    return nullptr;
}

void SampleNode::AddChild(SampleNode* child)
{
    // The first child reserves room for 64 pointers, so the list does not grow step by step; a
    // node without children reserves nothing.
    if (m_Children.empty())
        m_Children.reserve(64);
    m_Children.push_back(child);
}

// The hit is counted here and the time in Stop, so a region still open during a report shows its
// hit without its running time. A recursive push of the same name goes to a child node, so m_Start
// is not overwritten while a region is open.
void SampleNode::Start(uint64_t ticks)
{
    m_Start = ticks;
    ++m_Hits;
}

void SampleNode::Stop(uint64_t ticks)
{
    m_Total += ticks - m_Start;
}

void SampleNode::Report(int depth, uint64_t parentTicks, uint64_t elapsedTicks, double frequency) const
{
    // The unnamed root prints no line, and its children take over its depth and parent ticks,
    // which puts the top-level regions at depth 0.
    if (m_Name[0] == '\0' || m_Hits == 0)
    {
        for (const SampleNode* child : m_Children)
            child->Report(depth, parentTicks, elapsedTicks, frequency);
        return;
    }

    const double totalMs = static_cast<double>(m_Total) / frequency * 1000.0;
    const double averageMs = totalMs / m_Hits;
    // A parent total of 0 allows no division: top-level regions receive 0 by way of ReportStack
    // and show 100%.
    const double percentParent =
        parentTicks == 0 ? 100.0 : static_cast<double>(m_Total) / static_cast<double>(parentTicks) * 100.0;
    const double percentGlobal =
        elapsedTicks == 0 ? 100.0 : static_cast<double>(m_Total) / static_cast<double>(elapsedTicks) * 100.0;

    // Indentation plus name, padded to the column width and never cut; a depth whose
    // indentation alone would not fit is clamped so the buffer holds.
    char identedName[kNameSize + 1];
    int identChars = depth * 2;
    LogAssert((int)(sizeof(identedName) / sizeof(*(identedName))) > identChars, __FILE__, __LINE__,
              "nbprv::Internal::ProfilerDetails::SampleNode::Report", 0,
              "(int)(sizeof(identedName) / sizeof(*(identedName))) > identChars");
    identChars = std::clamp(identChars, 0, static_cast<int>(kNameSize));
    std::memset(identedName, ' ', static_cast<size_t>(identChars));
    // At depth 10 the 20 spaces leave 108 characters for the name. Together they fill at most
    // kNameSize characters, which leaves the last byte of the buffer for the terminator.
    const size_t nameLength = std::min(std::strlen(m_Name), kNameSize - static_cast<size_t>(identChars));
    std::memcpy(identedName + identChars, m_Name, nameLength);
    size_t used = static_cast<size_t>(identChars) + nameLength;
    while (used < kNameColumn)
        identedName[used++] = ' ';
    identedName[used] = '\0';

    LogMessage(__FILE__, __LINE__, "nbprv::Internal::ProfilerDetails::SampleNode::Report", kReportLevel,
               "%s: %6.2f%% # %10.2fms # %10.2fms # %8d hits # %6.2f%% global", identedName, percentParent,
               totalMs, averageMs, static_cast<int>(m_Hits), percentGlobal);

    for (const SampleNode* child : m_Children)
        child->Report(depth + 1, m_Total, elapsedTicks, frequency);
}

SampleNodePool::SampleNodePool(size_t capacity)
    : m_Storage(::operator new(capacity * sizeof(SampleNode))), m_Capacity(capacity), m_Remaining(capacity),
      m_Next(0)
{
}

SampleNodePool::~SampleNodePool()
{
    SampleNode* nodes = static_cast<SampleNode*>(m_Storage);
    // The first m_Next slots hold constructed nodes; the rest is raw memory on which a destructor
    // must not run.
    for (size_t i = 0; i < m_Next; ++i)
        nodes[i].~SampleNode();
    ::operator delete(m_Storage);
}

SampleNode* SampleNodePool::Allocate(const char* name)
{
    if (m_Remaining == 0)
        return nullptr;
    // Slots are handed out in order and are not taken back before the pool goes, so a node's
    // address stays valid for the pool's lifetime.
    SampleNode* slot = static_cast<SampleNode*>(m_Storage) + m_Next;
    SampleNode* node = new (slot) SampleNode(name);
    ++m_Next;
    --m_Remaining;
    return node;
}

// A pool size of 0 is raised to 1, so a fresh pool has room for at least one node. The second
// initialiser reads m_PoolSize, so the class must declare that member first.
SampleNodeAllocator::SampleNodeAllocator(size_t poolSize)
    : m_PoolSize(poolSize > 0 ? poolSize : 1), m_CurrentPool(new SampleNodePool(m_PoolSize))
{
}

SampleNodeAllocator::~SampleNodeAllocator()
{
    for (SampleNodePool* pool : m_FullPools)
        delete pool;
    delete m_CurrentPool;
}

SampleNode* SampleNodeAllocator::Allocate(const char* name)
{
    if (m_CurrentPool != nullptr && m_CurrentPool->IsFull())
    {
        // A full pool is set aside, not freed, because the trees still point to its nodes.
        m_FullPools.push_back(m_CurrentPool);
        m_CurrentPool = nullptr;
    }
    if (m_CurrentPool == nullptr)
        m_CurrentPool = new (std::nothrow) SampleNodePool(m_PoolSize);
    LogAssert(0 != m_CurrentPool, __FILE__, __LINE__,
              "nbprv::Internal::ProfilerDetails::SampleNodeAllocator::Allocate", 0, "0 != m_CurrentPool");
    return m_CurrentPool != nullptr ? m_CurrentPool->Allocate(name) : nullptr;
}

// The thread that constructs the profiler counts as the main one, and percentages of application
// time are measured from this moment.
ProfilerImpl::ProfilerImpl()
    : m_MainThreadId(nbprv::GetCurrentThreadId()), m_Allocator(kPoolSize), m_StartTicks(ReadTicks())
{
}

ProfilerImpl::~ProfilerImpl()
{
    // Thread states go first; the allocator then destroys every node.
    m_Threads.clear();
}

// Finds the calling thread's state or creates it on first use, with the root as current node and
// an empty stack. Returns null when no root could be allocated; nothing is stored then, so the
// next call tries again.
ThreadSampleStack* ProfilerImpl::GetThreadState()
{
    const uint32_t threadId = CurrentThreadId();
    auto found = m_Threads.find(threadId);
    if (found != m_Threads.end())
        return found->second.get();

    auto stack = std::make_unique<ThreadSampleStack>();
    stack->Stack.reserve(32);
    stack->Root = m_Allocator.Allocate("");
    LogAssert(stack->Root != nullptr, __FILE__, __LINE__,
              "nbprv::Internal::ProfilerDetails::ProfilerImpl::GetThreadState", 0, "stack");
    if (stack->Root == nullptr)
        return nullptr;
    stack->Current = stack->Root;
    ThreadSampleStack* result = stack.get();
    m_Threads.emplace(threadId, std::move(stack));
    return result;
}

// Unlike GetThreadState, this does not create a state, so a report adds no empty thread entries.
const ThreadSampleStack* ProfilerImpl::FindThreadState(uint32_t threadId) const
{
    auto found = m_Threads.find(threadId);
    return found != m_Threads.end() ? found->second.get() : nullptr;
}

void ProfilerImpl::PushQueryImpl(const char* name)
{
    // The counter is read first so the bookkeeping counts inside the region.
    const uint64_t ticks = ReadTicks();
    if (name == nullptr)
        name = "";
    const uint32_t hash = Util::Fnv1aHash(name);
    ThreadSampleStack* state = GetThreadState();
    if (state == nullptr)
        return;

    // Only the children of the current node are searched, so the same name under two parents gets
    // two nodes; ReportFlat merges them later.
    SampleNode* node = state->Current->FindChild(name, hash);
    if (node == nullptr)
    {
        // Nodes keep at most 127 characters, so look the shortened name up before adding one.
        node = m_Allocator.Allocate(name);
        if (node == nullptr)
            return;
        if (SampleNode* existing = state->Current->FindChild(node->GetName(), node->GetHash()))
            node = existing; // the spare slot stays unused in its pool
        else
            state->Current->AddChild(node);
    }
    node->Start(ticks);
    // The stack holds parents, not the open node: after pushing A and then B it contains the root
    // and A, with Current at B.
    state->Stack.push_back(state->Current);
    state->Current = node;
    ++state->PushCount;
}

void ProfilerImpl::PopQueryImpl(const char* name)
{
    // The counter is read first so the pop's bookkeeping stays outside the region.
    const uint64_t ticks = ReadTicks();
    const uint32_t hash = name != nullptr ? Util::Fnv1aHash(name) : 0;
    ThreadSampleStack* state = GetThreadState();
    if (state == nullptr)
        return;

    // A pop without an open region is not counted, so PopCount does not exceed PushCount, and a
    // difference in the report is the number of regions still open.
    const bool empty = state->Stack.empty();
    LogAssert(false == empty, __FILE__, __LINE__,
              "nbprv::Internal::ProfilerDetails::ProfilerImpl::PopQueryImpl", 0,
              "false == threadSampleStack->Stack.empty()");
    if (empty)
        return;

    SampleNode* node = state->Current;
    LogAssert((0 == name) || (hash == node->GetHash() && std::strcmp(name, node->GetName()) == 0), __FILE__,
              __LINE__, "nbprv::Internal::ProfilerDetails::ProfilerImpl::PopQueryImpl", 0,
              "(0 == name) || (hash == node->GetHash() && strcmp(name, node->GetName()) == 0)");

    state->Current = state->Stack.back();
    state->Stack.pop_back();
    ++state->PopCount;
    node->Stop(ticks);
}

void ProfilerImpl::ReportImpl()
{
    const uint64_t now = ReadTicks();
    const uint64_t elapsed = now - m_StartTicks;
    const double frequency = static_cast<double>(Internal::GetPerformanceFrequency());

    const char* function = "nbprv::Internal::ProfilerDetails::ProfilerImpl::ReportImpl";
    LogMessage(__FILE__, __LINE__, function, kReportLevel, "Profiler results:");
    const ThreadSampleStack* main = FindThreadState(m_MainThreadId);
    if (main != nullptr)
        ReportStack(m_MainThreadId, *main, elapsed, frequency);
    for (const auto& [threadId, state] : m_Threads)
        if (threadId != m_MainThreadId)
            ReportStack(threadId, *state, elapsed, frequency);

    LogMessage(__FILE__, __LINE__, function, kReportLevel, "Profiler results (per function):");
    if (main != nullptr)
        ReportFlat(m_MainThreadId, *main, elapsed, frequency);
    for (const auto& [threadId, state] : m_Threads)
        if (threadId != m_MainThreadId)
            ReportFlat(threadId, *state, elapsed, frequency);
}

void ProfilerImpl::ReportStack(uint32_t threadId, const ThreadSampleStack& state, uint64_t elapsedTicks,
                               double frequency) const
{
    const char* function = "nbprv::Internal::ProfilerDetails::ProfilerImpl::ReportStack";
    LogThreadLine(function, threadId, threadId == m_MainThreadId);
    if (state.PushCount != state.PopCount)
        LogMessage(__FILE__, __LINE__, function, kReportLevel,
                   "PushQuery invoke count: %d, PopQuery: %d - stack error", state.PushCount, state.PopCount);
    LogMessage(
        __FILE__, __LINE__, function, kReportLevel,
        "Columns: Node name # %% parent time # ms total execution time # ms average one execution time # "
        "hit count # %% app time");
    state.Root->Report(0, 0, elapsedTicks, frequency);
}

void ProfilerImpl::ReportFlat(uint32_t threadId, const ThreadSampleStack& state, uint64_t elapsedTicks,
                              double frequency) const
{
    const char* function = "nbprv::Internal::ProfilerDetails::ProfilerImpl::ReportFlat";
    LogThreadLine(function, threadId, threadId == m_MainThreadId);

    std::vector<const SampleNode*> nodes;
    CollectNodes(state.Root, nodes);
    // Nodes of 30 and 20 ticks that share a name under two parents become one row of 50. The map
    // also puts the groups in name order.
    std::map<std::string, std::vector<const SampleNode*>> groups;
    for (const SampleNode* node : nodes)
        groups[node->GetName()].push_back(node);

    std::vector<FlatReportEntry> entries;
    entries.reserve(groups.size());
    for (const auto& [name, group] : groups)
    {
        FlatReportEntry entry;
        entry.name = name;
        for (const SampleNode* node : group)
        {
            entry.totalTicks += node->GetTotal();
            entry.exclusiveTicks += node->GetExclusive();
            entry.hits += node->GetHits();
        }
        // Without hits there is no average to compute, and the row stays at zero and is not
        // printed. That is the case for the root, which is never started.
        if (entry.hits != 0)
        {
            entry.totalMs = static_cast<double>(entry.totalTicks) * 1000.0 / frequency;
            entry.exclusiveMs = static_cast<double>(entry.exclusiveTicks) * 1000.0 / frequency;
            entry.inclusiveMs = entry.totalMs - entry.exclusiveMs;
            if (elapsedTicks == 0)
            {
                entry.percentTotal = 100.0;
                entry.percentExclusive = 0.0;
            }
            else
            {
                entry.percentTotal =
                    static_cast<double>(entry.totalTicks) * 100.0 / static_cast<double>(elapsedTicks);
                entry.percentExclusive =
                    static_cast<double>(entry.exclusiveTicks) * 100.0 / static_cast<double>(elapsedTicks);
            }
            entry.percentInclusive = entry.percentTotal - entry.percentExclusive;
            entry.averageTotalMs = entry.totalMs / entry.hits;
        }
        entries.push_back(std::move(entry));
    }
    // Longest total first; the stable sort keeps rows with equal totals in the name order they got
    // from the map.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FlatReportEntry& a, const FlatReportEntry& b)
                     { return a.totalTicks > b.totalTicks; });

    LogMessage(
        __FILE__, __LINE__, function, kReportLevel,
        "Columns: Node name # ms total execution time # ms exclusive execution time # ms inclusive execution "
        "time # %% total execution time # %% exclusive execution time # %% inclusive execution time # ms "
        "average execution time # hit count");
    for (const FlatReportEntry& entry : entries)
        if (entry.hits != 0)
            LogMessage(
                __FILE__, __LINE__, function, kReportLevel,
                "%-45s: %6.2f%% # %6.2f%% # %6.2f%% # %10.2fms # %10.2fms # %10.2fms # %10.2fms # %8d hits",
                entry.name.c_str(), entry.percentTotal, entry.percentExclusive, entry.percentInclusive,
                entry.totalMs, entry.exclusiveMs, entry.inclusiveMs, entry.averageTotalMs,
                static_cast<int>(entry.hits));
}
} // namespace ProfilerDetails
} // namespace Internal

namespace
{
using Internal::ProfilerDetails::ProfilerImpl;

// Owns the instance; g_ProfilerPointer is the copy that is read without a lock.
std::shared_ptr<ProfilerImpl> g_Profiler;
std::atomic<ProfilerImpl*> g_ProfilerPointer{nullptr};

// A function-local static is built on first use, so the lock exists even when a static initialiser
// in another file pushes a region.
CriticalSection& ProfilerCreationLock()
{
    static CriticalSection s_Lock("Profiler");
    return s_Lock;
}

// The cast holds because GetInstance constructs a ProfilerImpl and nothing else.
ProfilerImpl* Impl(Profiler* profiler)
{
    return static_cast<ProfilerImpl*>(profiler);
}
} // namespace

Profiler* Profiler::GetInstance()
{
    ProfilerImpl* profiler = g_ProfilerPointer.load(std::memory_order_acquire);
    if (profiler == nullptr)
    {
        ScopedCriticalSection guard(ProfilerCreationLock());
        // Checked again because another thread may have created the instance while this one
        // waited. The lock already orders this read, so relaxed is enough.
        profiler = g_ProfilerPointer.load(std::memory_order_relaxed);
        if (profiler == nullptr)
        {
            g_Profiler = std::make_shared<ProfilerImpl>();
            profiler = g_Profiler.get();
            // Published last: the release store pairs with the acquire load above, so a thread
            // that sees the pointer also sees the finished object.
            g_ProfilerPointer.store(profiler, std::memory_order_release);
        }
    }
    return profiler;
}

void Profiler::PushQuery(const char* name)
{
    Impl(this)->PushQueryImpl(name);
}

void Profiler::PopQuery(const char* name)
{
    Impl(this)->PopQueryImpl(name);
}

void Profiler::Report()
{
    Impl(this)->ReportImpl();
}

// Fetching the instance creates it when needed, so the thread that makes the first such call
// becomes the main thread in the reports.
void ProfilerPushQuery(const char* name)
{
    Profiler::GetInstance()->PushQuery(name);
}

void ProfilerPopQuery(const char* name)
{
    Profiler::GetInstance()->PopQuery(name);
}

// When no region was ever pushed or popped, this prints the two headings and no thread sections.
void ProfilerReport()
{
    Profiler::GetInstance()->Report();
}
} // namespace nbprv
