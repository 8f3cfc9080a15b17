// Hands arbitrary bytes to the legacy network manager's packet dispatch as packets from other
// peers: once to a running server and once to a manager that is not connected (which becomes a
// client when the bytes make an init reply from the server it expects). The first six bytes
// are the sender's address, the rest the packet. Whatever the bytes, no read goes outside the
// packet, a client never takes a batch size of 0, and the managers' tables are reset every
// 1024 inputs so that a long run does not grow them without end.
#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Network/NetworkManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
NetworkManager* NewManager()
{
    return static_cast<NetworkManager*>(
        Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

struct Managers
{
    NetworkManager* server = nullptr;
    NetworkManager* other = nullptr;
    unsigned inputs = 0;

    Managers()
    {
        Object::StaticInitialize();
        NetworkManager::RegisterClass();
        Object::InitializeAllClasses();
        server = NewManager();
        other = NewManager();
        Restart();
    }
    void Restart()
    {
        server->InitializeServer(4, 0, false);
        other->Disconnect(0, true);
    }
};

Managers& GetManagers()
{
    static Managers managers;
    return managers;
}

void Dispatch(NetworkManager& manager, const PeerKit::SystemAddress& sender, const uint8_t* data, size_t size)
{
    // A copy of exactly the packet's bytes, so that a read beyond them is caught.
    std::vector<uint8_t> bytes(data, data + size);
    PeerKit::Packet packet;
    packet.systemAddress = sender;
    packet.guid.g = 7;
    packet.length = static_cast<uint32_t>(bytes.size());
    packet.bitSize = packet.length * 8;
    packet.data = bytes.data();
    manager.HandlePacket(&packet);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    Managers& managers = GetManagers();
    if (++managers.inputs % 1024 == 0)
        managers.Restart();
    PeerKit::SystemAddress sender;
    std::memcpy(&sender.binaryAddress, data, 4);
    sender.port = static_cast<uint16_t>(data[4] << 8 | data[5]);
    Dispatch(*managers.server, sender, data + 6, size - 6);
    Dispatch(*managers.other, sender, data + 6, size - 6);
    if (managers.other->IsClient() && managers.other->GetNetworkViewIDAllocator().GetBatchSize() <= 0)
        abort();
    return 0;
}
