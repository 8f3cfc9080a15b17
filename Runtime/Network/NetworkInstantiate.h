#pragma once
// The body of the "__RPCNetworkInstantiate" call and the hierarchy walks of Network.Instantiate:
// handing view IDs to the network views of a hierarchy (or counting them) and telling its
// scripts that they were instantiated over the network.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Network/NetworkManager.h"

#include <vector>

class StatePacker;
class Transform;

struct NetworkInstantiateBody
{
    int32_t group = 0;
    NetworkPrefabGUID guid;
    uint8_t componentIndex = 255; // 255: the prefab's game object
    Vector3f position;
    Quaternionf rotation;
    std::vector<NetworkViewID> viewIDs;
};

// Reads or writes the body; false when a read ran out of data or the view-ID count is more
// than the rest of the message can hold.
bool SerializeInstantiateBody(StatePacker& packer, NetworkInstantiateBody& body);

// Depth first, in component order: with assign, each network view takes the next ID of the list
// while count is above 0 (count ends at -1 when the list ran out first); without, count grows by
// one per view.
void AssignViewIDs(Transform& transform, const NetworkViewID*& list, int& count, bool assign);
// OnNetworkInstantiate of every script in the hierarchy, depth first.
void CallNetworkInstantiate(Transform& transform, const NetworkMessageInfo& info);
