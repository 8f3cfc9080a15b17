// View-ID batches (the server serves itself, clients ask the server for batches over two remote
// calls), scene view-ID checks and the look-up of a view by its ID.

#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Network/NetworkRPCInvoke.h"
#include "Runtime/Network/NetworkView.h"

// Walks the synced and non-synced lists in turn, so a view linked only into the list of all views
// is not found. A miss logs an error and returns null, which callers must handle.
NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& id)
{
    for (NetworkViewList* list : {&m_SyncedViews, &m_NonSyncedViews})
        for (ListNode<NetworkView>* node = list->front(); node != list->end(); node = node->GetNext())
            if (node->GetData()->GetViewID() == id)
                return node->GetData();
    NetworkError(nullptr, "View ID %s not found during lookup. Strange behaviour may occur",
                 id.ToString().c_str());
    return nullptr;
}

// Tops up the supply first, then takes an ID. On the server new batches are usable at once; a
// client's requests are answered later, so its ID comes from batches that have already arrived.
NetworkViewID NetworkManager::AllocateViewID()
{
    const int count = m_NetworkViewIDAllocator.ShouldRequestMoreBatches();
    if (count > 0)
    {
        if (m_PeerType == kServer)
        {
            // Each batch is recorded under the server's own player ID before it is fed, so
            // FindOwner can resolve its IDs.
            for (int i = 0; i < count; ++i)
                m_NetworkViewIDAllocator.FeedServerBatch(m_NetworkViewIDAllocator.AllocateBatch(m_PlayerID));
        }
        else if (m_PeerType == kClient)
        {
            // Counted as on their way before sending, so that the next call does not ask for the
            // same shortfall again. Each reply takes one off.
            m_NetworkViewIDAllocator.AddOutstandingBatches(count);
            // One call asks for one batch, hence the loop.
            for (int i = 0; i < count; ++i)
                if (!m_Peer->RPC("__RPCRequestViewIDBatch", nullptr, PeerKit::kHighPriority,
                                 PeerKit::kReliableOrdered, 0, m_ServerAddress, false, nullptr))
                    NetworkError(nullptr, "Failed to request view id batch");
        }
    }
    const NetworkViewID id = m_NetworkViewIDAllocator.AllocateViewID();
    // The unassigned ID is logged but still returned, so callers have to test for it.
    if (id.IsUnassigned())
        NetworkError(nullptr,
                     "Failed to allocate view id because no NetworkView's were available to allocate from. "
                     "You should increase the minimum client NetworkViewID count.");
    NetworkInfo(nullptr, "Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

bool NetworkManager::IsViewIDMine(const NetworkViewID& id) const
{
    return m_NetworkViewIDAllocator.FindOwner(id) == m_PlayerID;
}

int NetworkManager::GetViewIDOwner(const NetworkViewID& id) const
{
    return m_NetworkViewIDAllocator.FindOwner(id);
}

NetworkViewID NetworkManager::NextFreeSceneViewID()
{
    uint32_t highest = 0;
    // Searches the list of all views, so IDs held by views outside the synced and non-synced lists
    // count too. Scene IDs 3 and 7 give 8; with no scene views the result is 1, which keeps 0 out
    // of use.
    for (ListNode<NetworkView>* node = m_AllViews.front(); node != m_AllViews.end(); node = node->GetNext())
    {
        const NetworkViewID id = node->GetData()->GetViewID();
        if (id.IsSceneID() && id.GetIDNumber() > highest)
            highest = id.GetIDNumber();
    }
    return NetworkViewID::SceneID(highest + 1, 0);
}

// Keeps an ID that is a scene ID, is not 0 and belongs to no other view in the two lists;
// otherwise picks a new one. The comparison includes the level prefix, so equal numbers under
// different prefixes do not clash.
NetworkViewID NetworkManager::ValidateSceneViewID(NetworkView* view, const NetworkViewID& id)
{
    bool valid = id.IsSceneID() && id.GetIDNumber() != 0;
    for (NetworkViewList* list : {&m_SyncedViews, &m_NonSyncedViews})
        for (ListNode<NetworkView>* node = list->front(); valid && node != list->end();
             node = node->GetNext())
            if (node->GetData() != view && node->GetData()->GetViewID() == id)
                valid = false;
    if (valid)
        return id;
    LogString(Format("Fixing invalid scene view ID %s", id.ToString().c_str()).c_str());
    return NextFreeSceneViewID();
}

// Server side of the request: finds the sender's player entry, records a new batch for that player
// and sends the batch number back.
void NetworkManager::RPCRequestViewIDBatch(PeerKit::RPCParameters* parameters)
{
    NetworkManager* manager = FromPeer(parameters->recipient);
    if (manager == nullptr)
        return;
    // Only a server hands out batches.
    PlayerTable* player = manager->IsServer() ? manager->FindPlayer(parameters->sender) : nullptr;
    // A peer that is not a server has a null player here and takes the same error path as an
    // unknown sender.
    if (player == nullptr || player->playerIndex == -1)
    {
        manager->NetworkError(nullptr, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const int playerID = player->playerIndex;
    // The owner is recorded before the reply goes out, so the server can already resolve the
    // batch's IDs when the client starts using them.
    const uint32_t batch = manager->m_NetworkViewIDAllocator.AllocateBatch(playerID);
    PeerKit::BitStream stream;
    // Only the number travels; the client multiplies it by its own batch size to get the first ID.
    stream.Write(batch);
    if (manager->m_Peer->RPC("__RPCReceiveViewIDBatch", &stream, PeerKit::kHighPriority,
                             PeerKit::kReliableOrdered, 0, parameters->sender, false, nullptr))
        manager->NetworkLog(nullptr, "Sent batch %d of size %d to %d\n", static_cast<int>(batch),
                            manager->m_NetworkViewIDAllocator.GetBatchSize(), playerID);
    else
        manager->NetworkError(nullptr, "Failed to send RPC batch to client!");
}

void NetworkManager::RPCReceiveViewIDBatch(PeerKit::RPCParameters* parameters)
{
    NetworkManager* manager = FromPeer(parameters->recipient);
    if (manager == nullptr)
        return;
    PeerKit::BitStream stream = RPCParametersStream(*parameters);
    uint32_t batch = 0;
    // A batch counts only when its number could be read and it came from the server this client is
    // connected to. Anything else is dropped with an error.
    if (stream.Read(batch) && parameters->sender == manager->m_ServerAddress)
    {
        manager->m_NetworkViewIDAllocator.FeedAvailableBatch(batch);
        // Keeps the count from going below zero when a batch arrives that was not counted as
        // requested.
        if (manager->m_NetworkViewIDAllocator.GetOutstandingBatches() > 0)
            manager->m_NetworkViewIDAllocator.AddOutstandingBatches(-1);
    }
    else
    {
        manager->NetworkError(nullptr, "Failed receiving RPC batch index");
    }
}
