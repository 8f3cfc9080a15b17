#pragma once
// Identifiers of network views: scene IDs (given when the scene was built, stamped with the
// level prefix of the scene's load) and allocated IDs (taken from batches that the server hands
// out), their text and bit-stream forms, and the per-peer allocator of those batches.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PeerKit
{
class BitStream;
}

struct NetworkViewID
{
    enum Type : uint32_t
    {
        kAllocatedID = 0,
        kSceneID = 1
    };

    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = kAllocatedID;

    NetworkViewID() = default;
    NetworkViewID(uint32_t levelPrefix, uint32_t id, uint32_t type)
        : m_LevelPrefix(levelPrefix), m_ID(id), m_Type(type)
    {
    }
    static NetworkViewID GetUnassignedViewID() { return NetworkViewID(); }
    static NetworkViewID SceneID(uint32_t id, uint32_t levelPrefix)
    {
        return NetworkViewID(levelPrefix, id, kSceneID);
    }
    static NetworkViewID AllocatedID(uint32_t id) { return NetworkViewID(0, id, kAllocatedID); }

    bool IsSceneID() const { return m_Type == kSceneID; }
    bool IsUnassigned() const { return m_LevelPrefix == 0 && m_ID == 0 && m_Type == 0; }
    uint32_t GetIDNumber() const { return m_ID; }
    uint32_t GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }

    bool operator==(const NetworkViewID& o) const
    {
        return m_LevelPrefix == o.m_LevelPrefix && m_ID == o.m_ID && m_Type == o.m_Type;
    }
    bool operator!=(const NetworkViewID& o) const { return !(*this == o); }

    // "SceneID: <id> Level Prefix: <prefix>" or "AllocatedID: <id>".
    std::string ToString() const;

    // Writes the shortest form that holds the ID (16 or 32 bits); an ID that fits no form is not
    // written and false is returned.
    bool Write(PeerKit::BitStream& stream) const;
    // Reads one ID; false (the ID unchanged) when the stream ends inside it.
    bool Read(PeerKit::BitStream& stream);

    // Serialized as "m_ID" and "m_Type"; the level prefix comes from the scene's load.
    static const char* GetTypeString() { return "NetworkViewID"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
    }
};

// What a receiver learns about one message: its time stamp in seconds (-1 without one), the
// sending player (-1 unknown) and the view it addresses.
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    int32_t sender = -1;
    NetworkViewID viewID;
};

// The view-ID batches of one peer. The server records the owner of every batch it hands out and
// feeds itself batches; a client records the batches it received. Free IDs are kept as ranges
// taken from the front.
class NetworkViewIDAllocator
{
public:
    NetworkViewIDAllocator() { Clear(50, 100, 0, -1); }

    void Clear(int batchSize, int minimumAvailable, int serverPlayerID, int clientPlayerID);
    // The server: records the owner of a new batch and returns its number.
    uint32_t AllocateBatch(int owner);
    // A client: a batch received from the server.
    void FeedAvailableBatch(uint32_t batch);
    // The server's own batch; batch 0 starts at 1 so that ID 0 is never handed out.
    void FeedServerBatch(uint32_t batch);
    // The next free ID, or the unassigned ID when none is left.
    NetworkViewID AllocateViewID();
    // How many batches to ask for so that at least the minimum of IDs is free or on its way.
    int ShouldRequestMoreBatches() const;
    // The player that owns an ID (-1 for an allocated ID beyond the server's batches).
    int FindOwner(const NetworkViewID& id) const;

    int GetBatchSize() const { return m_BatchSize; }
    int GetMinimumAvailable() const { return m_MinimumAvailable; }
    void SetMinimumAvailable(int count) { m_MinimumAvailable = count; }
    int GetOutstandingBatches() const { return m_OutstandingBatches; }
    void AddOutstandingBatches(int count) { m_OutstandingBatches += count; }
    int GetServerPlayerID() const { return m_ServerPlayerID; }
    int GetClientPlayerID() const { return m_ClientPlayerID; }
    const std::vector<int32_t>& GetBatchOwners() const { return m_BatchOwners; }
    const std::vector<int32_t>& GetReceivedBatches() const { return m_ReceivedBatches; }
    int GetAvailableCount() const;

private:
    std::vector<int32_t> m_BatchOwners;
    std::vector<int32_t> m_ReceivedBatches;
    std::vector<std::pair<int32_t, int32_t>> m_AvailableRanges; // start, count
    int32_t m_BatchSize = 50;
    int32_t m_MinimumAvailable = 100;
    int32_t m_OutstandingBatches = 0;
    int32_t m_ClientPlayerID = -1;
    int32_t m_ServerPlayerID = 0;
};
