// Reads arbitrary bytes as the payloads other peers send to the legacy networking layer: an
// instantiate call's body, and a state or call payload of every kind through the state packer,
// plainly and against a previous state taken from the bytes themselves. A count beyond what
// the bytes can hold must be refused before anything is allocated for it, and no read may go
// outside the bytes.
#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Network/NetworkInstantiate.h"
#include "Runtime/Network/NetworkStatePacker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void ReadEveryKind(StatePacker& packer)
{
    bool b = false;
    char c = 0;
    int16_t s = 0;
    int32_t i = 0;
    float f = 0.0f;
    Vector3f v;
    Quaternionf q;
    NetworkViewID id;
    std::string text;
    char block[8];
    for (int round = 0; round < 2; ++round)
    {
        packer.Serialize(b);
        packer.Serialize(c);
        packer.Serialize(s);
        packer.Serialize(i);
        packer.Serialize(f, 0.01f);
        packer.Serialize(v, 0.01f);
        packer.Serialize(q, 0.01f);
        packer.Serialize(id);
        packer.Serialize(text);
        if (text.size() > StatePacker::kMaxStringLength)
            abort();
        packer.Serialize(block, static_cast<int>(sizeof(block)));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        PeerKit::BitStream stream(data, size, false);
        StatePacker reader(&stream, true);
        NetworkInstantiateBody body;
        if (SerializeInstantiateBody(reader, body) && body.viewIDs.size() * 2 > size)
            abort();
    }
    {
        PeerKit::BitStream stream(data, size, false);
        StatePacker reader(&stream, true);
        ReadEveryKind(reader);
    }
    // The first bytes (as many as the first byte says) are the previous state, the rest the message.
    const size_t previousSize = size > 0 ? static_cast<size_t>(data[0]) : 0;
    if (size > 1 + previousSize)
    {
        PeerKit::BitStream stream(data + 1 + previousSize, size - 1 - previousSize, false);
        std::vector<uint8_t> next;
        StatePacker reader(&stream, &next, data + 1, static_cast<int>(previousSize), true);
        ReadEveryKind(reader);
    }
    return 0;
}
