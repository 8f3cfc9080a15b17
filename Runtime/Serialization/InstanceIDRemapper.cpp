/*
 * Gives objects, named by file index and local ID, a 32-bit instance ID and translates in both
 * directions. Neighbouring mappings are stored as runs, in which local IDs rise by 1 and instance
 * IDs by 2; each run sits in two maps, keyed by its first identifier and by its first instance ID,
 * and every change must keep both in step. New IDs come from m_HighestInstanceID, which only
 * grows. A preallocated range can serve one file by arithmetic alone, without map entries, and is
 * consulted before the maps. A memo of the last run found speeds up repeated lookups and must be
 * forgotten when mappings are removed.
 */
#include "Runtime/Serialization/InstanceIDRemapper.h"

#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <iterator>
#include <limits>

namespace
{
// The most objects one run holds (its count is 32-bit).
const uint32_t kLargestRunCount = std::numeric_limits<uint32_t>::max();
// The most IDs a batch maps in one step (far below what the counter could hand out).
const uint32_t kLargestBatchRun = uint32_t(1) << 28;

// The sum is formed in 64 bits so that a large offset does not overflow before the cast. In a run
// starting at ID 2, offset 3 gives 2 + 2 * 3 = 8.
int32_t InstanceIDInRun(int32_t firstInstanceID, uint64_t offset)
{
    return int32_t(int64_t(firstInstanceID) + 2 * int64_t(offset));
}
} // namespace

// Both maps draw their nodes from the one pool. The counter starts at 0, so the first ID handed
// out is 2 and 0 stays free to mean "no object"; a file index of -1 marks that no range is open.
Remapper::Remapper()
    : m_Pool(false, "Remapper pool", kNodeBlockSize, kPoolBubbleSize, MemLabelId(kMemPoolAllocId)),
      m_IdentifierRuns(
          std::less<SerializedObjectIdentifier>(),
          RemapperPoolAllocator<std::pair<const SerializedObjectIdentifier, IdentifierRun>>(&m_Pool)),
      m_InstanceIDRuns(std::less<int32_t>(),
                       RemapperPoolAllocator<std::pair<const int32_t, InstanceIDRun>>(&m_Pool)),
      m_HighestInstanceID(0), m_PreallocatedRangeStart(0), m_PreallocatedRangeEnd(0),
      m_PreallocatedFileIndex(-1)
{
}

Remapper::~Remapper()
{
    // The maps give their nodes back to the pool before the pool releases its bubbles.
    m_IdentifierRuns.clear();
    m_InstanceIDRuns.clear();
}

// With a range from ID 102 to 122 the largest local ID is (122 - 102) / 2 = 10, so 10 is inside
// and 11 is not.
bool Remapper::IsInPreallocatedRange(const SerializedObjectIdentifier& identifier) const
{
    if (m_PreallocatedFileIndex == -1 || identifier.serializedFileIndex != m_PreallocatedFileIndex)
        return false;
    // A local ID beyond the range (a reference to an object the file does not hold) would
    // land on IDs the counter hands out later; it is mapped like any other instead.
    const int64_t largest = (int64_t(m_PreallocatedRangeEnd) - m_PreallocatedRangeStart) / 2;
    return identifier.localIdentifierInFile >= 0 && identifier.localIdentifierInFile <= largest;
}

bool Remapper::RunHolds(const IdentifierRunMap::const_iterator& run,
                        const SerializedObjectIdentifier& identifier)
{
    // The difference is taken unsigned because two distant signed local IDs could overflow; the
    // comparison before it ensures that it is not negative.
    return run->first.serializedFileIndex == identifier.serializedFileIndex &&
           identifier.localIdentifierInFile >= run->first.localIdentifierInFile &&
           uint64_t(identifier.localIdentifierInFile) - uint64_t(run->first.localIdentifierInFile) <
               run->second.count;
}

// Runs do not overlap, so only the last run starting at or before the identifier can hold it.
// `after` receives the first run starting beyond it even when the search fails, which gives the
// caller both the insertion hint and, one step back, the run that might be extended.
Remapper::IdentifierRunMap::iterator Remapper::FindRun(const SerializedObjectIdentifier& identifier,
                                                       IdentifierRunMap::iterator* after)
{
    const IdentifierRunMap::iterator above = m_IdentifierRuns.upper_bound(identifier);
    if (after != nullptr)
        *after = above;
    if (above == m_IdentifierRuns.begin())
        return m_IdentifierRuns.end();
    const IdentifierRunMap::iterator run = std::prev(above);
    return RunHolds(run, identifier) ? run : m_IdentifierRuns.end();
}

// The memo is a copy, not a reference. If the run grows later the copy is merely too short and
// misses the new IDs, but after a removal it could answer for a mapping that is gone.
void Remapper::Remember(const IdentifierRunMap::const_iterator& run)
{
    m_Memo.fileIndex = run->first.serializedFileIndex;
    m_Memo.firstLocalID = run->first.localIdentifierInFile;
    m_Memo.count = run->second.count;
    m_Memo.firstInstanceID = run->second.firstInstanceID;
}

// The identifiers must not be mapped yet, nor may any of the `count` local IDs reach into the next
// run. `before` is the run preceding them, or end() when there is none, and `hint` is the run
// following them. Returns the first of the new IDs.
int32_t Remapper::GenerateMappings(const SerializedObjectIdentifier& identifier, uint32_t count,
                                   IdentifierRunMap::iterator before, IdentifierRunMap::iterator hint)
{
    // Kept from before the counter moves, since the test below asks whether the preceding run
    // ended at the last ID handed out.
    const int32_t previousID = m_HighestInstanceID;
    const int32_t firstID = m_HighestInstanceID + 2;
    m_HighestInstanceID += int32_t(2 * count);
    m_MappedCount += count;
    if (before != m_IdentifierRuns.end())
    {
        IdentifierRun& run = before->second;
        // A run may grow only if both sequences continue without a gap. Local IDs 10 to 12 with
        // IDs 2, 4, 6 take in local ID 13 as ID 8 while the counter stands at 6. If another object
        // has taken 8, local ID 13 gets 10 and must start a new run, because the formula would
        // give 8.
        const bool follows =
            before->first.serializedFileIndex == identifier.serializedFileIndex &&
            identifier.localIdentifierInFile > before->first.localIdentifierInFile &&
            uint64_t(identifier.localIdentifierInFile) - uint64_t(before->first.localIdentifierInFile) ==
                run.count &&
            int64_t(run.firstInstanceID) + 2 * (int64_t(run.count) - 1) == int64_t(previousID) &&
            run.count <= kLargestRunCount - count;
        if (follows)
        {
            // The counter's last ID ends this run, so its reverse entry is the last one.
            InstanceIDRunMap::iterator reverse = std::prev(m_InstanceIDRuns.end());
            if (reverse->first != run.firstInstanceID)
                reverse = m_InstanceIDRuns.find(run.firstInstanceID);
            run.count += count;
            reverse->second.count += count;
            return firstID;
        }
    }
    m_IdentifierRuns.emplace_hint(hint, identifier, IdentifierRun{firstID, count});
    // The counter only grows, so a new ID is the largest key: the end is where it goes.
    m_InstanceIDRuns.emplace_hint(
        m_InstanceIDRuns.end(), firstID,
        InstanceIDRun{identifier.serializedFileIndex, count, identifier.localIdentifierInFile});
    return firstID;
}

int32_t Remapper::LookUpOrGenerateInstanceID(const SerializedObjectIdentifier& identifier)
{
    // File index -1 stands for no object and maps to 0 without creating anything.
    if (identifier.serializedFileIndex == -1)
        return 0;
    // This must come before the maps: IDs of the range are not entered there, so a search would
    // miss and generate a second ID for the same object.
    if (IsInPreallocatedRange(identifier))
        return GetPreallocatedInstanceID(identifier.localIdentifierInFile);
    int32_t remembered = 0;
    if (MemoAnswers(identifier, remembered))
        return remembered;

    IdentifierRunMap::iterator above;
    const IdentifierRunMap::iterator run = FindRun(identifier, &above);
    if (run != m_IdentifierRuns.end())
    {
        Remember(run);
        return InstanceIDInRun(run->second.firstInstanceID, uint64_t(identifier.localIdentifierInFile) -
                                                                uint64_t(run->first.localIdentifierInFile));
    }
    // The search failed, so this run starts below the identifier but ends before it; it is the
    // only one the new mapping could extend.
    const IdentifierRunMap::iterator before =
        above == m_IdentifierRuns.begin() ? m_IdentifierRuns.end() : std::prev(above);
    return GenerateMappings(identifier, 1, before, above);
}

void Remapper::GetOrGenerateInstanceIDs(int32_t fileIndex, const int64_t* localIDs, int count,
                                        int32_t* instanceIDs, uint8_t* generated)
{
    // Inserting into a std::map leaves its end iterator valid, so it can be taken once although
    // the loop adds runs.
    const IdentifierRunMap::iterator none = m_IdentifierRuns.end();
    // The run that answered or took the previous identifier: ascending identifiers are found
    // in it or in the run after it, or fall between the two.
    IdentifierRunMap::iterator cursor = none;
    for (int i = 0; i < count; ++i)
    {
        const SerializedObjectIdentifier identifier(fileIndex, localIDs[i]);
        // Stays 0 for IDs that already existed. For a local ID listed twice, the first occurrence
        // is marked as generated and the second finds the new run and is not.
        if (generated != nullptr)
            generated[i] = 0;
        if (fileIndex == -1 || IsInPreallocatedRange(identifier))
        {
            instanceIDs[i] = GetOrGenerateInstanceID(identifier);
            continue;
        }
        IdentifierRunMap::iterator run = none;
        IdentifierRunMap::iterator above = none;
        bool searched = false;
        // Tries the cheap cases first: the same run, the next one, or the gap between them. For
        // input in ascending order this avoids most searches from the root of the map; other input
        // falls through to FindRun and gets the same answers.
        if (cursor != none)
        {
            const IdentifierRunMap::iterator next = std::next(cursor);
            if (RunHolds(cursor, identifier))
                run = cursor, searched = true;
            else if (next != none && RunHolds(next, identifier))
                run = next, searched = true;
            else if (cursor->first < identifier && (next == none || identifier < next->first))
                above = next, searched = true;
        }
        if (!searched)
            run = FindRun(identifier, &above);
        if (run != none)
        {
            instanceIDs[i] =
                InstanceIDInRun(run->second.firstInstanceID, uint64_t(identifier.localIdentifierInFile) -
                                                                 uint64_t(run->first.localIdentifierInFile));
            cursor = run;
            continue;
        }
        // The following local IDs that run on from this one and lie before the next run get
        // the following IDs: mapped in one step. (The preallocated range's file is left to
        // the single path above.)
        uint32_t length = 1;
        if (fileIndex != m_PreallocatedFileIndex)
        {
            const bool bounded = above != none && above->first.serializedFileIndex == fileIndex;
            // With local IDs 5, 6, 7 and an existing run starting at 7, the length stops at 2 and
            // 7 is answered by that run on the next turn. The test against the largest 64-bit
            // value keeps the + 1 from overflowing.
            while (i + int(length) < count && length < kLargestBatchRun &&
                   localIDs[i + int(length) - 1] < std::numeric_limits<int64_t>::max() &&
                   localIDs[i + int(length)] == localIDs[i + int(length) - 1] + 1 &&
                   (!bounded || localIDs[i + int(length)] < above->first.localIdentifierInFile))
                ++length;
        }
        const IdentifierRunMap::iterator before = above == m_IdentifierRuns.begin() ? none : std::prev(above);
        const int32_t firstID = GenerateMappings(identifier, length, before, above);
        for (uint32_t k = 0; k < length; ++k)
        {
            instanceIDs[i + int(k)] = InstanceIDInRun(firstID, k);
            if (generated != nullptr)
                generated[i + int(k)] = 1;
        }
        // One less than the length, because the loop's own increment adds the last step.
        i += int(length) - 1;
        // The new IDs extended the run before `above` or are a run of their own right before it.
        cursor = std::prev(above);
    }
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int32_t instanceID,
                                                      SerializedObjectIdentifier& identifier) const
{
    // The range has no entries in the maps, so it is answered by arithmetic: with a start of 102,
    // ID 106 is local ID (106 - 102) / 2 = 2. This says nothing about whether the file really
    // holds that object.
    if (m_PreallocatedFileIndex != -1 && instanceID >= m_PreallocatedRangeStart &&
        instanceID <= m_PreallocatedRangeEnd)
    {
        identifier.serializedFileIndex = m_PreallocatedFileIndex;
        identifier.localIdentifierInFile = int64_t((instanceID - m_PreallocatedRangeStart) / 2);
        return true;
    }
    if (m_Memo.fileIndex != -1)
    {
        const int64_t offset = int64_t(instanceID) - m_Memo.firstInstanceID;
        // The memo's run may lie above the ID, hence the test for a negative offset. An odd offset
        // falls between two IDs of the run and belongs to no object.
        if (offset >= 0 && offset % 2 == 0 && uint64_t(offset / 2) < m_Memo.count)
        {
            identifier = SerializedObjectIdentifier(m_Memo.fileIndex, m_Memo.firstLocalID + offset / 2);
            return true;
        }
    }
    const InstanceIDRunMap::const_iterator above = m_InstanceIDRuns.upper_bound(instanceID);
    if (above != m_InstanceIDRuns.begin())
    {
        const InstanceIDRunMap::const_iterator run = std::prev(above);
        const int64_t offset = int64_t(instanceID) - run->first;
        if (offset % 2 == 0 && uint64_t(offset / 2) < run->second.count)
        {
            identifier = SerializedObjectIdentifier(run->second.serializedFileIndex,
                                                    run->second.firstLocalID + offset / 2);
            return true;
        }
    }
    // A failed lookup overwrites the output with the "no object" identifier, so a caller never
    // sees a stale value.
    identifier = SerializedObjectIdentifier(-1, 0);
    return false;
}

// An ID without a run, including one from the preallocated range, is ignored. The freed ID is not
// handed out again: the counter stays, and the same object mapped later gets a new one.
void Remapper::RemoveInstanceID(int32_t instanceID)
{
    const InstanceIDRunMap::iterator above = m_InstanceIDRuns.upper_bound(instanceID);
    if (above == m_InstanceIDRuns.begin())
        return;
    const InstanceIDRunMap::iterator reverse = std::prev(above);
    const int64_t offset = int64_t(instanceID) - reverse->first;
    if (offset % 2 != 0 || uint64_t(offset / 2) >= reverse->second.count)
        return;
    ForgetMemo();
    --m_MappedCount;
    const uint32_t index = uint32_t(offset / 2);
    // Copied because the nodes are changed or erased below while the old bounds are still needed.
    const InstanceIDRun run = reverse->second;
    const int32_t firstInstanceID = reverse->first;
    const IdentifierRunMap::iterator forward =
        m_IdentifierRuns.find(SerializedObjectIdentifier(run.serializedFileIndex, run.firstLocalID));
    if (run.count == 1)
    {
        m_IdentifierRuns.erase(forward);
        m_InstanceIDRuns.erase(reverse);
        return;
    }
    // Removing the last ID shortens the run. If it was also the counter's last ID, the run's end
    // no longer matches the counter, so GenerateMappings starts a new run instead of reusing the
    // ID.
    if (index == run.count - 1)
    {
        --forward->second.count;
        --reverse->second.count;
        return;
    }
    if (index == 0)
    {
        // The run starts one further on: both nodes are entered again under their new keys.
        auto forwardNode = m_IdentifierRuns.extract(forward);
        forwardNode.key().localIdentifierInFile += 1;
        forwardNode.mapped().firstInstanceID += 2;
        forwardNode.mapped().count -= 1;
        m_IdentifierRuns.insert(std::move(forwardNode));
        auto reverseNode = m_InstanceIDRuns.extract(reverse);
        reverseNode.key() += 2;
        reverseNode.mapped().firstLocalID += 1;
        reverseNode.mapped().count -= 1;
        m_InstanceIDRuns.insert(std::move(reverseNode));
        return;
    }
    // Split: the part before the ID keeps the nodes, the part after it gets its own.
    forward->second.count = index;
    reverse->second.count = index;
    const uint32_t rest = run.count - index - 1;
    const int64_t restLocalID = run.firstLocalID + int64_t(index) + 1;
    const int32_t restInstanceID = InstanceIDInRun(firstInstanceID, uint64_t(index) + 1);
    m_IdentifierRuns.emplace_hint(std::next(forward),
                                  SerializedObjectIdentifier(run.serializedFileIndex, restLocalID),
                                  IdentifierRun{restInstanceID, rest});
    m_InstanceIDRuns.emplace_hint(std::next(reverse), restInstanceID,
                                  InstanceIDRun{run.serializedFileIndex, rest, restLocalID});
}

// Appends the dropped IDs without clearing the vector. They come in order of local ID, which need
// not be ascending order of instance ID.
void Remapper::RemoveCompleteSerializedFileIndex(int32_t fileIndex, std::vector<int32_t>& droppedInstanceIDs)
{
    ForgetMemo();
    // The smallest and largest local IDs bracket all runs of the file, negative local IDs
    // included.
    const auto begin = m_IdentifierRuns.lower_bound(
        SerializedObjectIdentifier(fileIndex, std::numeric_limits<int64_t>::min()));
    const auto end = m_IdentifierRuns.upper_bound(
        SerializedObjectIdentifier(fileIndex, std::numeric_limits<int64_t>::max()));
    for (auto i = begin; i != end; ++i)
    {
        for (uint32_t k = 0; k < i->second.count; ++k)
            droppedInstanceIDs.push_back(InstanceIDInRun(i->second.firstInstanceID, k));
        m_MappedCount -= i->second.count;
        // The reverse entry goes while the forward run can still name its key; the forward runs
        // are erased together after the loop.
        m_InstanceIDRuns.erase(i->second.firstInstanceID);
    }
    m_IdentifierRuns.erase(begin, end);
}

void Remapper::GetAllLoadedInstanceIDsAtFileIndex(int32_t fileIndex, std::set<int32_t>& instanceIDs) const
{
    const auto begin = m_IdentifierRuns.lower_bound(
        SerializedObjectIdentifier(fileIndex, std::numeric_limits<int64_t>::min()));
    const auto end = m_IdentifierRuns.upper_bound(
        SerializedObjectIdentifier(fileIndex, std::numeric_limits<int64_t>::max()));
    for (auto i = begin; i != end; ++i)
        for (uint32_t k = 0; k < i->second.count; ++k)
        {
            const int32_t instanceID = InstanceIDInRun(i->second.firstInstanceID, k);
            // A mapping alone does not mean that the object is loaded, so only IDs with a live
            // object are added. The set's end is just an insertion hint: an ID out of order still
            // lands in its place.
            if (Object::IDToPointer(instanceID) != nullptr)
                instanceIDs.insert(instanceIDs.end(), instanceID);
        }
}

// Reserves IDs for local IDs 0 up to the largest, not from the smallest, which is only checked for
// being negative. With the counter at 100 and a largest local ID of 10, the range is 102 to 122
// and the next generated ID is 124. On failure nothing changes and the file is mapped through
// runs.
bool Remapper::OpenPreallocatedRange(int32_t fileIndex, int64_t smallestLocalID, int64_t largestLocalID)
{
    if (fileIndex == -1 || smallestLocalID < 0)
        return false;
    const int64_t largest = largestLocalID < 0 ? 0 : largestLocalID;
    const int64_t start = int64_t(m_HighestInstanceID) + 2;
    const int64_t kLargestID = std::numeric_limits<int32_t>::max();
    // Dividing the room left, rather than doubling `largest`, keeps the test itself from
    // overflowing and ensures that the range's end fits in 32 bits.
    if (start > kLargestID || largest > (kLargestID - start) / 2)
        return false;
    m_PreallocatedRangeStart = int32_t(start);
    m_PreallocatedRangeEnd = int32_t(start + 2 * largest);
    m_PreallocatedFileIndex = fileIndex;
    m_HighestInstanceID = m_PreallocatedRangeEnd;
    return true;
}

// The local ID must lie inside the open range; callers check this with IsInPreallocatedRange
// first.
int32_t Remapper::GetPreallocatedInstanceID(int64_t localID) const
{
    return int32_t(int64_t(m_PreallocatedRangeStart) + 2 * localID);
}

// The range's mappings end here, as they were never stored: its objects get new IDs when looked up
// again. The counter is not moved back, so the old IDs are not given to other objects.
void Remapper::ClosePreallocatedRange()
{
    m_PreallocatedRangeStart = 0;
    m_PreallocatedRangeEnd = 0;
    m_PreallocatedFileIndex = -1;
}
