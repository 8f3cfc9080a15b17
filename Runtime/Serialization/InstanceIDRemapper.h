#pragma once
// The two-way table between an object's place in a serialized file (global file index,
// local ID) and its process-wide instance ID. File objects get positive even IDs from a
// counter that only grows; run-time objects get negative IDs from the object registry, so
// the two never meet. An ID is handed out the first time anything asks for the place and
// stays until the mapping is removed explicitly.
//
// The persistent manager owns the remapper and calls it only under its main lock; the node
// pool takes no lock for that reason.

#include "Runtime/Foundation/Memory/MemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

// An object's place among all serialized files: the global file index and the local ID in
// that file. Ordered by file index, then by local ID as a signed 64-bit number.
struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex = -1;
    int64_t localIdentifierInFile = 0;

    SerializedObjectIdentifier() = default;
    SerializedObjectIdentifier(int32_t fileIndex, int64_t localID)
        : serializedFileIndex(fileIndex), localIdentifierInFile(localID)
    {
    }
    bool operator<(const SerializedObjectIdentifier& other) const
    {
        if (serializedFileIndex != other.serializedFileIndex)
            return serializedFileIndex < other.serializedFileIndex;
        return localIdentifierInFile < other.localIdentifierInFile;
    }
    bool operator==(const SerializedObjectIdentifier& other) const
    {
        return serializedFileIndex == other.serializedFileIndex &&
               localIdentifierInFile == other.localIdentifierInFile;
    }
};

// An STL allocator that takes single nodes from a MemoryPool. A map node of the remapper is
// three links, a colour word and the key/value pair: 32 + 24 = 56 bytes on a 64-bit build,
// the pool's block size. Anything else (never asked for by std::map) goes to the pool's label.
template <typename T> class RemapperPoolAllocator
{
public:
    typedef T value_type;
    explicit RemapperPoolAllocator(MemoryPool* pool) : m_Pool(pool) {}
    template <typename U> RemapperPoolAllocator(const RemapperPoolAllocator<U>& other) : m_Pool(other.m_Pool)
    {
    }

    T* allocate(size_t count)
    {
        if (count == 1 && sizeof(T) <= m_Pool->GetBlockSize())
            return static_cast<T*>(m_Pool->Allocate());
        return static_cast<T*>(malloc_internal(count * sizeof(T), alignof(T), m_Pool->GetAllocLabel(),
                                               kAllocateOptionNone, __FILE__, __LINE__));
    }
    void deallocate(T* block, size_t count)
    {
        if (count == 1 && sizeof(T) <= m_Pool->GetBlockSize())
            m_Pool->Deallocate(block);
        else
            free_alloc_internal(block, m_Pool->GetAllocLabel());
    }
    template <typename U> bool operator==(const RemapperPoolAllocator<U>& other) const
    {
        return m_Pool == other.m_Pool;
    }
    template <typename U> bool operator!=(const RemapperPoolAllocator<U>& other) const
    {
        return m_Pool != other.m_Pool;
    }

    MemoryPool* m_Pool;
};

// The mappings are kept as runs: local IDs first, first + 1, ..., first + count - 1 of one
// file with instance IDs id, id + 2, ..., id + 2 x (count - 1). Both directions are ordered
// maps of runs (each node from the pool): one keyed by the run's first identifier, one by its
// first instance ID. A file read as a whole gets its IDs handed out in its local-ID order, so
// it costs one run instead of two nodes per object; a mapping handed out alone is a run of
// one, and the next ID handed out for the following local ID of the same file extends it.
class Remapper
{
public:
    enum
    {
        // Block size of the node pool (see RemapperPoolAllocator) and its bubble size.
        kNodeBlockSize = 56,
        kPoolBubbleSize = 16384
    };

    // The run that starts at the key identifier.
    struct IdentifierRun
    {
        int32_t firstInstanceID;
        uint32_t count;
    };
    // The run that starts at the key instance ID.
    struct InstanceIDRun
    {
        int32_t serializedFileIndex;
        uint32_t count;
        int64_t firstLocalID;
    };
    typedef std::map<SerializedObjectIdentifier, IdentifierRun, std::less<SerializedObjectIdentifier>,
                     RemapperPoolAllocator<std::pair<const SerializedObjectIdentifier, IdentifierRun>>>
        IdentifierRunMap;
    typedef std::map<int32_t, InstanceIDRun, std::less<int32_t>,
                     RemapperPoolAllocator<std::pair<const int32_t, InstanceIDRun>>>
        InstanceIDRunMap;

    Remapper();
    ~Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // 0 for file index -1 (no mapping is made); inside the open preallocated range of the
    // file, start + 2 x local ID without touching the maps; otherwise the mapped ID, or the
    // next even ID of the counter, which is mapped both ways.
    int32_t GetOrGenerateInstanceID(const SerializedObjectIdentifier& identifier)
    {
        // Inline for the common case of a reader's references: the run of the last look-up
        // answers (its file has no open preallocated range, which would come first).
        int32_t instanceID = 0;
        if (identifier.serializedFileIndex != m_PreallocatedFileIndex && MemoAnswers(identifier, instanceID))
            return instanceID;
        return LookUpOrGenerateInstanceID(identifier);
    }
    // GetOrGenerateInstanceID for many local IDs of one file, in order. With `generated`,
    // entry i is set to 1 when its ID was handed out for it by this call (nothing can be
    // loaded under it yet), else 0. Ascending local IDs are answered without a search per ID.
    void GetOrGenerateInstanceIDs(int32_t fileIndex, const int64_t* localIDs, int count, int32_t* instanceIDs,
                                  uint8_t* generated = nullptr);
    // False, with (-1, 0), when the ID names no file object.
    bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID,
                                                SerializedObjectIdentifier& identifier) const;
    // Forgets one mapping; IDs of the preallocated range are not mapped and are left alone.
    void RemoveInstanceID(int32_t instanceID);
    // Forgets every mapping of one file and appends the IDs dropped, in local-ID order.
    void RemoveCompleteSerializedFileIndex(int32_t fileIndex, std::vector<int32_t>& droppedInstanceIDs);
    // Adds the mapped IDs of the file whose objects are alive in the instance-ID map.
    void GetAllLoadedInstanceIDsAtFileIndex(int32_t fileIndex, std::set<int32_t>& instanceIDs) const;

    // The last ID handed out. The persistent manager raises it after loading the global
    // managers and moves it when it opens a preallocated range.
    int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
    void SetHighestInstanceID(int32_t instanceID) { m_HighestInstanceID = instanceID; }

    // Opens a range of IDs for a file read completely in one go: start = counter + 2, and the
    // counter and the range end become start + 2 x the largest local ID, so the ID of local
    // ID n is start + 2 x n without any map entry. Local IDs are 64-bit: a negative one, or a
    // largest one whose range would pass the largest positive 32-bit ID, would wrap into
    // negative or already used IDs, so then no range is opened (false) and the caller asks
    // GetOrGenerateInstanceID for each object instead.
    bool OpenPreallocatedRange(int32_t fileIndex, int64_t smallestLocalID, int64_t largestLocalID);
    // The ID of a local ID of the open range's file (the caller opened the range).
    int32_t GetPreallocatedInstanceID(int64_t localID) const;
    void ClosePreallocatedRange();
    bool IsPreallocatedRangeOpen() const { return m_PreallocatedFileIndex != -1; }
    int32_t GetPreallocatedRangeStart() const { return m_PreallocatedRangeStart; }
    int32_t GetPreallocatedRangeEnd() const { return m_PreallocatedRangeEnd; }
    int32_t GetPreallocatedFileIndex() const { return m_PreallocatedFileIndex; }

    // Mapped identifiers (each mapped both ways).
    size_t GetMappedCount() const { return m_MappedCount; }
    // Runs the mappings are kept in (tests, diagnostics).
    size_t GetRunCount() const { return m_InstanceIDRuns.size(); }
    const MemoryPool& GetPool() const { return m_Pool; }

private:
    // The last run a look-up found, answered again without a search until any mapping is
    // removed (file index -1: none). Runs only grow at their end meanwhile, so what it
    // covers stays mapped as it says.
    struct RunMemo
    {
        int32_t fileIndex = -1;
        uint32_t count = 0;
        int64_t firstLocalID = 0;
        int32_t firstInstanceID = 0;
    };

    // Whether the remembered run holds the identifier, and then its ID.
    bool MemoAnswers(const SerializedObjectIdentifier& identifier, int32_t& instanceID) const
    {
        const uint64_t offset = uint64_t(identifier.localIdentifierInFile) - uint64_t(m_Memo.firstLocalID);
        if (identifier.serializedFileIndex != m_Memo.fileIndex ||
            identifier.localIdentifierInFile < m_Memo.firstLocalID || offset >= m_Memo.count)
            return false;
        instanceID = int32_t(int64_t(m_Memo.firstInstanceID) + 2 * int64_t(offset));
        return true;
    }
    // GetOrGenerateInstanceID past its inline case.
    int32_t LookUpOrGenerateInstanceID(const SerializedObjectIdentifier& identifier);
    bool IsInPreallocatedRange(const SerializedObjectIdentifier& identifier) const;
    // The run holding the identifier, or end. `after` (when given) receives the first run
    // whose start lies above the identifier.
    IdentifierRunMap::iterator FindRun(const SerializedObjectIdentifier& identifier,
                                       IdentifierRunMap::iterator* after = nullptr);
    static bool RunHolds(const IdentifierRunMap::const_iterator& run,
                         const SerializedObjectIdentifier& identifier);
    // Maps the identifier and the count - 1 local IDs after it (none of them mapped) to the
    // counter's next count IDs and answers the first: extends `before` (the run just before
    // the identifier in identifier order, or end) when it ends right before the identifier and
    // with the counter's current ID, else enters a run of its own before `hint`.
    int32_t GenerateMappings(const SerializedObjectIdentifier& identifier, uint32_t count,
                             IdentifierRunMap::iterator before, IdentifierRunMap::iterator hint);
    void Remember(const IdentifierRunMap::const_iterator& run);
    // An empty run: no identifier (file index -1 neither) is answered from it.
    void ForgetMemo() { m_Memo = RunMemo(); }

    MemoryPool m_Pool;
    IdentifierRunMap m_IdentifierRuns;
    InstanceIDRunMap m_InstanceIDRuns;
    size_t m_MappedCount = 0;
    int32_t m_HighestInstanceID;
    int32_t m_PreallocatedRangeStart;
    int32_t m_PreallocatedRangeEnd;
    int32_t m_PreallocatedFileIndex;
    RunMemo m_Memo;
};
