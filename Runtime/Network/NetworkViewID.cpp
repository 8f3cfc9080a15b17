/*
 * Gives view IDs their text and bit-stream forms and deals out allocated IDs from numbered
 * batches. Write and Read share one layout: a few leading tag bits pick the length and the kind,
 * then fixed-width fields follow, so both must change together. On the allocator side, batch n
 * covers the IDs from n * size up to n * size + size - 1. Feeding a batch turns its number into a
 * range, AllocateViewID eats the ranges from the front, and FindOwner gets back to the batch by
 * division.
 */
#include "Runtime/Network/NetworkViewID.h"

#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <cstdio>

namespace
{
// A field of n bits goes through the kit's bit writer from the value's little-endian bytes.
void WriteField(PeerKit::BitStream& stream, uint32_t value, unsigned bits)
{
    // Shifting the bytes out makes the stream the same on hosts of either byte order.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    stream.WriteBits(bytes, bits, true);
}

bool ReadField(PeerKit::BitStream& stream, uint32_t& value, unsigned bits)
{
    // Zeroed first, so the bytes that a narrow field does not fill count as zero in the 32-bit
    // value. On a failed read the caller's value stays as it was.
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (!stream.ReadBits(bytes, bits, true))
        return false;
    value = ByteCursor(bytes, sizeof(bytes)).U32LE();
    return true;
}
} // namespace

std::string NetworkViewID::ToString() const
{
    // The longest text, a scene ID with two ten-digit numbers, takes 44 characters and the
    // terminator.
    char buffer[128];
    if (m_Type == kSceneID)
        std::snprintf(buffer, sizeof(buffer), "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        std::snprintf(buffer, sizeof(buffer), "AllocatedID: %u", m_ID);
    return buffer;
}

bool NetworkViewID::Write(PeerKit::BitStream& stream) const
{
    if (m_Type == kSceneID)
    {
        // Tag 00, then 4 prefix bits and 10 ID bits: 16 in all. ID 1023 with prefix 15 still fits;
        // ID 1024 or prefix 16 moves on to the long form.
        if (m_ID < 1024 && m_LevelPrefix <= 15)
        {
            stream.Write0();
            stream.Write0();
            WriteField(stream, m_LevelPrefix, 4);
            WriteField(stream, m_ID, 10);
            return true;
        }
        // Tag 100, then 15 prefix bits and 14 ID bits: 32 in all.
        if (m_ID <= 16383 && m_LevelPrefix <= 32767)
        {
            stream.Write1();
            stream.Write0();
            stream.Write0();
            WriteField(stream, m_LevelPrefix, 15);
            WriteField(stream, m_ID, 14);
            return true;
        }
        return false;
    }
    // Tag 01 and 14 ID bits. The level prefix of an allocated ID is not written, and Read sets it
    // to 0.
    if (m_ID <= 16383)
    {
        stream.Write0();
        stream.Write1();
        WriteField(stream, m_ID, 14);
        return true;
    }
    // Tag 101 and 29 ID bits; the limit is 2^29 - 1.
    if (m_ID <= 536870911u)
    {
        stream.Write1();
        stream.Write0();
        stream.Write1();
        WriteField(stream, m_ID, 29);
        return true;
    }
    return false;
}

bool NetworkViewID::Read(PeerKit::BitStream& stream)
{
    // The shortest form has 16 bits, so nothing is consumed when fewer are left. This check also
    // covers the whole short form.
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    const size_t start = stream.GetReadOffset();
    bool longForm = false, wide = false, allocated = false;
    stream.Read(longForm);
    if (longForm)
    {
        // A long form: the second bit picks 32 or 64 bits; both need their remaining bits.
        stream.Read(wide);
        // Two tag bits are gone by now. The kind bit and 29 bits of fields remain in the 32-bit
        // form, the kind bit and 61 more in the 64-bit form.
        if (stream.GetNumberOfUnreadBits() < static_cast<size_t>(wide ? 62 : 30))
        {
            // Rewinds over the tag bits, so a failed read leaves the stream where it was.
            stream.SetReadOffset(start);
            return false;
        }
    }
    stream.Read(allocated);
    if (wide)
    {
        // The 64-bit form is never written; its number is not kept.
        stream.IgnoreBits(61);
        *this = allocated ? AllocatedID(0) : SceneID(0, 0);
        return true;
    }
    uint32_t prefix = 0, id = 0;
    if (allocated)
    {
        // The results of these field reads need no test, since the length checks above already
        // cover every bit read here.
        ReadField(stream, id, longForm ? 29 : 14);
        *this = AllocatedID(id);
    }
    else
    {
        ReadField(stream, prefix, longForm ? 15 : 4);
        ReadField(stream, id, longForm ? 14 : 10);
        *this = SceneID(id, prefix);
    }
    return true;
}

// Forgets all batches, ranges and pending requests. Only batch numbers are sent between peers, so
// server and clients need the same batch size to mean the same IDs.
void NetworkViewIDAllocator::Clear(int batchSize, int minimumAvailable, int serverPlayerID,
                                   int clientPlayerID)
{
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayerID = serverPlayerID;
    m_ClientPlayerID = clientPlayerID;
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_AvailableRanges.clear();
    m_OutstandingBatches = 0;
}

uint32_t NetworkViewIDAllocator::AllocateBatch(int owner)
{
    // The index in this list is the batch number, so entries must keep their places.
    m_BatchOwners.push_back(owner);
    return static_cast<uint32_t>(m_BatchOwners.size() - 1);
}

void NetworkViewIDAllocator::FeedAvailableBatch(uint32_t batch)
{
    m_ReceivedBatches.push_back(static_cast<int32_t>(batch));
    m_AvailableRanges.emplace_back(static_cast<int32_t>(batch * static_cast<uint32_t>(m_BatchSize)),
                                   m_BatchSize);
}

// Leaves m_ReceivedBatches alone, because FindOwner takes a filled list as the sign of a client.
// With size 50, batch 0 gives the IDs 1 to 49 and batch 2 gives 100 to 149.
void NetworkViewIDAllocator::FeedServerBatch(uint32_t batch)
{
    if (batch == 0)
        m_AvailableRanges.emplace_back(1, m_BatchSize - 1);
    else
        m_AvailableRanges.emplace_back(static_cast<int32_t>(batch * static_cast<uint32_t>(m_BatchSize)),
                                       m_BatchSize);
}

NetworkViewID NetworkViewIDAllocator::AllocateViewID()
{
    // A batch of size 1 fed as the server's batch 0 leaves an empty range: drop such ranges.
    while (!m_AvailableRanges.empty() && m_AvailableRanges.front().second <= 0)
        m_AvailableRanges.erase(m_AvailableRanges.begin());
    if (m_AvailableRanges.empty())
        return NetworkViewID::GetUnassignedViewID();
    std::pair<int32_t, int32_t>& range = m_AvailableRanges.front();
    // The ID is built before the range moves on, and before an erase that would leave the
    // reference dangling.
    const NetworkViewID id = NetworkViewID::AllocatedID(static_cast<uint32_t>(range.first));
    ++range.first;
    if (--range.second == 0)
        m_AvailableRanges.erase(m_AvailableRanges.begin());
    return id;
}

int NetworkViewIDAllocator::GetAvailableCount() const
{
    int available = 0;
    for (const std::pair<int32_t, int32_t>& range : m_AvailableRanges)
        available += range.second;
    return available;
}

int NetworkViewIDAllocator::ShouldRequestMoreBatches() const
{
    const int available = GetAvailableCount() + m_BatchSize * m_OutstandingBatches;
    // Rounds up to whole batches. With size 50, a minimum of 100, 30 free IDs and nothing pending,
    // 69 / 50 + 1 asks for 2; with one batch pending, 19 / 50 + 1 asks for 1. The size test also
    // guards the division.
    if (available < m_MinimumAvailable && m_BatchSize > 0)
        return (m_MinimumAvailable - available - 1) / m_BatchSize + 1;
    return 0;
}

int NetworkViewIDAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.IsSceneID())
        return m_ServerPlayerID;
    if (m_BatchSize <= 0)
        return -1;
    const uint32_t batch = id.GetIDNumber() / static_cast<uint32_t>(m_BatchSize);
    // Without received batches the owner table decides, as on the server. A client knows just its
    // own batches and puts any other allocated ID down to the server.
    if (m_ReceivedBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    for (int32_t received : m_ReceivedBatches)
        if (static_cast<uint32_t>(received) == batch)
            return m_ClientPlayerID;
    return m_ServerPlayerID;
}
