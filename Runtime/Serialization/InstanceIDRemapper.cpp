#include "Runtime/Serialization/InstanceIDRemapper.h"

#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <iterator>
#include <limits>

Remapper::Remapper()
    : m_Pool(false, "Remapper pool", kNodeBlockSize, kPoolBubbleSize, MemLabelId(kMemPoolAllocId)),
      m_SerializedObjectIdentifierToInstanceID(
          std::less<SerializedObjectIdentifier>(),
          RemapperPoolAllocator<std::pair<const SerializedObjectIdentifier, int32_t>>(&m_Pool)),
      m_InstanceIDToSerializedObjectIdentifier(
          std::less<int32_t>(),
          RemapperPoolAllocator<std::pair<const int32_t, SerializedObjectIdentifier>>(&m_Pool)),
      m_HighestInstanceID(0), m_PreallocatedRangeStart(0), m_PreallocatedRangeEnd(0),
      m_PreallocatedFileIndex(-1)
{
}

Remapper::~Remapper()
{
    // The maps give their nodes back to the pool before the pool releases its bubbles.
    m_SerializedObjectIdentifierToInstanceID.clear();
    m_InstanceIDToSerializedObjectIdentifier.clear();
}

bool Remapper::IsInPreallocatedRange(const SerializedObjectIdentifier& identifier) const
{
    if (m_PreallocatedFileIndex == -1 || identifier.serializedFileIndex != m_PreallocatedFileIndex)
        return false;
    // A local ID beyond the range (a reference to an object the file does not hold) would
    // land on IDs the counter hands out later; it is mapped like any other instead.
    const int64_t largest = (int64_t(m_PreallocatedRangeEnd) - m_PreallocatedRangeStart) / 2;
    return identifier.localIdentifierInFile >= 0 && identifier.localIdentifierInFile <= largest;
}

int32_t Remapper::GetOrGenerateInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    if (IsInPreallocatedRange(identifier))
        return GetPreallocatedInstanceID(identifier.localIdentifierInFile);
    if (identifier.serializedFileIndex == m_BatchViewFileIndex &&
        identifier.localIdentifierInFile >= m_BatchViewFirstLocalID &&
        uint64_t(identifier.localIdentifierInFile) - uint64_t(m_BatchViewFirstLocalID) < m_BatchView.size())
        return m_BatchView[size_t(identifier.localIdentifierInFile - m_BatchViewFirstLocalID)];

    auto inserted = m_SerializedObjectIdentifierToInstanceID.insert(std::make_pair(identifier, 0));
    if (!inserted.second)
        return inserted.first->second;

    m_HighestInstanceID += 2;
    inserted.first->second = m_HighestInstanceID;
    // The counter only grows, so a new ID is the largest key: the end is where it goes.
    m_InstanceIDToSerializedObjectIdentifier.emplace_hint(m_InstanceIDToSerializedObjectIdentifier.end(),
                                                          m_HighestInstanceID, identifier);
    return m_HighestInstanceID;
}

void Remapper::GetOrGenerateInstanceIDs(int32_t fileIndex, const int64_t* localIDs, int count,
                                        int32_t* instanceIDs, uint8_t* generated)
{
    SerializedObjectIdentifierToInstanceIDMap& map = m_SerializedObjectIdentifierToInstanceID;
    // The first entry not below the next identifier, when the identifiers ascend.
    SerializedObjectIdentifierToInstanceIDMap::iterator next = map.end();
    bool haveNext = false;
    bool contiguous = fileIndex != -1 && count > 0;
    for (int i = 0; i < count; ++i)
    {
        const SerializedObjectIdentifier identifier(fileIndex, localIDs[i]);
        contiguous = contiguous && (i == 0 || (localIDs[i - 1] < std::numeric_limits<int64_t>::max() &&
                                               localIDs[i] == localIDs[i - 1] + 1));
        if (generated != nullptr)
            generated[i] = 0;
        if (fileIndex == -1 || IsInPreallocatedRange(identifier))
        {
            // IDs of the preallocated range are not mapped: no view over them.
            contiguous = false;
            instanceIDs[i] = GetOrGenerateInstanceID(identifier);
            continue;
        }
        const bool nextIsLowerBound = haveNext && (next == map.end() || !(next->first < identifier)) &&
                                      (next == map.begin() || std::prev(next)->first < identifier);
        if (!nextIsLowerBound)
            next = map.lower_bound(identifier);
        haveNext = true;
        if (next != map.end() && next->first == identifier)
        {
            instanceIDs[i] = next->second;
            ++next;
            continue;
        }
        m_HighestInstanceID += 2;
        // `next` is the first entry above the identifier: the new entry goes right before it
        // and `next` stays the entry after it (no walk through the tree to find it again).
        map.emplace_hint(next, identifier, m_HighestInstanceID);
        m_InstanceIDToSerializedObjectIdentifier.emplace_hint(m_InstanceIDToSerializedObjectIdentifier.end(),
                                                              m_HighestInstanceID, identifier);
        instanceIDs[i] = m_HighestInstanceID;
        if (generated != nullptr)
            generated[i] = 1;
    }
    if (contiguous)
    {
        m_BatchViewFileIndex = fileIndex;
        m_BatchViewFirstLocalID = localIDs[0];
        m_BatchView.assign(instanceIDs, instanceIDs + count);
    }
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int32_t instanceID,
                                                      SerializedObjectIdentifier& identifier) const
{
    if (m_PreallocatedFileIndex != -1 && instanceID >= m_PreallocatedRangeStart &&
        instanceID <= m_PreallocatedRangeEnd)
    {
        identifier.serializedFileIndex = m_PreallocatedFileIndex;
        identifier.localIdentifierInFile = int64_t((instanceID - m_PreallocatedRangeStart) / 2);
        return true;
    }
    auto found = m_InstanceIDToSerializedObjectIdentifier.find(instanceID);
    if (found == m_InstanceIDToSerializedObjectIdentifier.end())
    {
        identifier = SerializedObjectIdentifier(-1, 0);
        return false;
    }
    identifier = found->second;
    return true;
}

void Remapper::RemoveInstanceID(int32_t instanceID)
{
    auto found = m_InstanceIDToSerializedObjectIdentifier.find(instanceID);
    if (found == m_InstanceIDToSerializedObjectIdentifier.end())
        return;
    DropBatchView();
    m_SerializedObjectIdentifierToInstanceID.erase(found->second);
    m_InstanceIDToSerializedObjectIdentifier.erase(found);
}

void Remapper::RemoveCompleteSerializedFileIndex(int32_t fileIndex, std::vector<int32_t>& droppedInstanceIDs)
{
    DropBatchView();
    auto begin = m_SerializedObjectIdentifierToInstanceID.lower_bound(
        SerializedObjectIdentifier(fileIndex, std::numeric_limits<int64_t>::min()));
    auto end = m_SerializedObjectIdentifierToInstanceID.upper_bound(
        SerializedObjectIdentifier(fileIndex, std::numeric_limits<int64_t>::max()));
    for (auto i = begin; i != end; ++i)
    {
        m_InstanceIDToSerializedObjectIdentifier.erase(i->second);
        droppedInstanceIDs.push_back(i->second);
    }
    m_SerializedObjectIdentifierToInstanceID.erase(begin, end);
}

void Remapper::GetAllLoadedInstanceIDsAtFileIndex(int32_t fileIndex, std::set<int32_t>& instanceIDs) const
{
    auto begin = m_SerializedObjectIdentifierToInstanceID.lower_bound(
        SerializedObjectIdentifier(fileIndex, std::numeric_limits<int64_t>::min()));
    auto end = m_SerializedObjectIdentifierToInstanceID.upper_bound(
        SerializedObjectIdentifier(fileIndex, std::numeric_limits<int64_t>::max()));
    for (auto i = begin; i != end; ++i)
    {
        if (Object::IDToPointer(i->second) != nullptr)
            instanceIDs.insert(i->second);
    }
}

bool Remapper::OpenPreallocatedRange(int32_t fileIndex, int64_t smallestLocalID, int64_t largestLocalID)
{
    if (fileIndex == -1 || smallestLocalID < 0)
        return false;
    const int64_t largest = largestLocalID < 0 ? 0 : largestLocalID;
    const int64_t start = int64_t(m_HighestInstanceID) + 2;
    const int64_t kLargestID = std::numeric_limits<int32_t>::max();
    if (start > kLargestID || largest > (kLargestID - start) / 2)
        return false;
    m_PreallocatedRangeStart = int32_t(start);
    m_PreallocatedRangeEnd = int32_t(start + 2 * largest);
    m_PreallocatedFileIndex = fileIndex;
    m_HighestInstanceID = m_PreallocatedRangeEnd;
    return true;
}

int32_t Remapper::GetPreallocatedInstanceID(int64_t localID) const
{
    return int32_t(int64_t(m_PreallocatedRangeStart) + 2 * localID);
}

void Remapper::ClosePreallocatedRange()
{
    m_PreallocatedRangeStart = 0;
    m_PreallocatedRangeEnd = 0;
    m_PreallocatedFileIndex = -1;
}
