#pragma once
// The profiler's call trees, node pools and reports. The public face is nbprv::Profiler.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Plugin/kernel/Profiler/Profiler.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
namespace Internal
{
namespace ProfilerDetails
{
// One node of a thread's call tree: one per distinct path of names from the root.
class SampleNode : private NonCopyable
{
public:
    static constexpr size_t kNameSize = 128;

    explicit SampleNode(const char* name);

    const char* GetName() const { return m_Name; }
    uint32_t GetHash() const { return m_Hash; }
    const std::vector<SampleNode*>& GetChildren() const { return m_Children; }
    uint64_t GetTotal() const { return m_Total; }
    uint32_t GetHits() const { return m_Hits; }
    // Total minus the children's totals (unsigned, as the counters are).
    uint64_t GetExclusive() const;

    SampleNode* FindChild(const char* name, uint32_t hash) const;
    void AddChild(SampleNode* child);
    void Start(uint64_t ticks);
    void Stop(uint64_t ticks);

    void Report(int depth, uint64_t parentTicks, uint64_t elapsedTicks, double frequency) const;

private:
    char m_Name[kNameSize];
    uint32_t m_Hash;
    std::vector<SampleNode*> m_Children;
    uint64_t m_Total;
    uint32_t m_Hits;
    uint64_t m_Start;
};

// A block of pre-built node slots handed out in address order.
class SampleNodePool : private NonCopyable
{
public:
    explicit SampleNodePool(size_t capacity);
    ~SampleNodePool();

    bool IsFull() const { return m_Remaining == 0; }
    SampleNode* Allocate(const char* name);

private:
    void* m_Storage;
    size_t m_Capacity;
    size_t m_Remaining;
    size_t m_Next;
};

// Hands out nodes from pools; nodes live until the allocator is destroyed.
class SampleNodeAllocator : private NonCopyable
{
public:
    explicit SampleNodeAllocator(size_t poolSize);
    ~SampleNodeAllocator();

    SampleNode* Allocate(const char* name);
    size_t GetPoolCount() const { return m_FullPools.size() + (m_CurrentPool != nullptr ? 1 : 0); }

private:
    size_t m_PoolSize;
    std::vector<SampleNodePool*> m_FullPools;
    SampleNodePool* m_CurrentPool;
};

// The state of one thread: its tree, the saved parents of the open regions and the counts.
struct ThreadSampleStack
{
    std::vector<SampleNode*> Stack;
    SampleNode* Root = nullptr;
    SampleNode* Current = nullptr;
    int PushCount = 0;
    int PopCount = 0;
};

class ProfilerImpl : private NonCopyable, public Profiler
{
public:
    static constexpr size_t kPoolSize = 256;

    ProfilerImpl();
    ~ProfilerImpl();

    void PushQueryImpl(const char* name);
    void PopQueryImpl(const char* name);
    void ReportImpl();

    uint32_t GetMainThreadId() const { return m_MainThreadId; }
    // The calling thread's state, or null before its first push or pop.
    const ThreadSampleStack* FindThreadState(uint32_t threadId) const;
    const SampleNodeAllocator& GetAllocator() const { return m_Allocator; }

private:
    ThreadSampleStack* GetThreadState();
    void ReportStack(uint32_t threadId, const ThreadSampleStack& state, uint64_t elapsedTicks,
                     double frequency) const;
    void ReportFlat(uint32_t threadId, const ThreadSampleStack& state, uint64_t elapsedTicks,
                    double frequency) const;

    uint32_t m_MainThreadId;
    SampleNodeAllocator m_Allocator;
    std::map<uint32_t, std::unique_ptr<ThreadSampleStack>> m_Threads;
    uint64_t m_StartTicks;
};
} // namespace ProfilerDetails
} // namespace Internal
} // namespace nbprv
