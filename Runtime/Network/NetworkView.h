#pragma once
// NetworkView (148): the component that makes a game object take part in the legacy
// networking layer. It carries the object's view ID, names one observed component whose state
// is synchronised (transform, rigid body, animation or script), and sends and receives the
// object's remote calls. Awake views are linked into the network manager's lists: every view
// into the list of all views, enabled ones into the synced or non-synced list.

#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <vector>

struct MonoArray;
class StatePacker;

class NetworkView : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(NetworkView, "NetworkView", Behaviour, 148, false, true)
public:
    // Synchronisation modes; any value but these two is unreliable.
    enum
    {
        kSyncOff = 0,
        kReliableDeltaCompressed = 1,
        kUnreliable = 2
    };
    // Message identifiers of the state messages.
    enum
    {
        kStateUpdate = 127,
        kInitialState = 128
    };

    NetworkView(MemLabelId label, ObjectCreationMode mode);
    ~NetworkView() override;
    // Marks the class deprecated and installs the bridge hook that registers every script RPC
    // name with the peer.
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    Zelva::Component* GetObserved() const;
    void SetObserved(Zelva::Component* component);
    int GetStateSynchronization() const { return m_StateSynchronization; }
    void SetStateSynchronization(int value) { m_StateSynchronization = value; }

    // View ID, owner, group and scope.
    NetworkViewID GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& id);
    PeerKit::SystemAddress GetOwnerAddress() const { return m_OwnerAddress; }
    int GetGroup() const { return m_Group; }
    // Refuses groups outside 0-31 with an error and keeps the old one.
    void SetGroup(int group);
    // The scope of one player by ID; false (with an error) when the player has no init index.
    bool SetScope(int playerID, bool relevant);
    void SetScopeBit(uint32_t initIndex, bool relevant);
    bool GetScopeBit(uint32_t initIndex) const;
    void SetInitialStateSent(uint32_t initIndex, bool sent);
    bool GetInitialStateSent(uint32_t initIndex) const;
    // On a disconnect: forgets the initial states sent and the owner.
    void ResetNetworkState();
    bool HasReceivedInitialState() const { return m_HasReceivedInitialState; }

    // State synchronisation: sends the observed component's state to every player at the
    // address (exclude false) or to every player but the one at it (exclude true).
    void SendState(const PeerKit::SystemAddress& address, bool exclude);
    // Builds a state message; true when the serializer reports a change.
    bool PackState(PeerKit::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* oldState,
                   int oldSize, int identifier);
    // Applies a received state message whose header was already read.
    void UnpackState(PeerKit::BitStream& stream, NetworkMessageInfo& info, int identifier);

    // Remote calls of scripts: to the receivers of the mode, or to one player.
    void RPC(const char* name, int mode, MonoArray* arguments);
    void RPCToPlayer(const char* name, int playerID, MonoArray* arguments);

    ListNode<NetworkView>& GetManagerNode() { return m_ManagerNode; }
    ListNode<NetworkView>& GetAllViewsNode() { return m_AllViewsNode; }
    const std::vector<uint8_t>& GetLastSentState() const { return m_LastSentState; }

private:
    // Runs the serializer of the observed component; false for no or an unsupported one
    // (unsupported sets supported to false).
    bool SerializeObserved(StatePacker& packer, NetworkMessageInfo& info, bool& supported);

    NetworkViewID m_ViewID;
    PPtr<Zelva::Component> m_Observed;
    PeerKit::SystemAddress m_OwnerAddress;
    int32_t m_Group;
    int32_t m_StateSynchronization;
    std::vector<uint8_t> m_LastSentState;
    std::vector<uint8_t> m_LastReceivedState;
    std::vector<bool> m_InitState;
    std::vector<bool> m_Scope;
    ListNode<NetworkView> m_ManagerNode;
    ListNode<NetworkView> m_AllViewsNode;
    bool m_HasReceivedInitialState;
};

// Installs class 148's registration, initialisation and clean-up (the player calls it at
// start-up).
void RegisterNetworkViewClassCallback();

// The serializers of the kinds a view can observe; the same call reads or writes as the
// packer says, and answers the packer's change flag.
class Transform;
bool SerializeTransformState(Transform& transform, StatePacker& packer);

template <class TransferFunction> void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID", 16);
}
