#pragma once
// Reads or writes typed values on a kit bit stream, one call per value, so that one piece of
// serialisation code serves both directions. With a delta buffer (the previous state of the
// same object and a buffer for the next one) an unchanged value costs one bit on the wire;
// the next-state buffer always receives the value now in effect, so that it becomes the
// previous state of the following round. The state buffers are in memory only (native byte
// order); the wire carries integers and floats big-endian.

#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PeerKit
{
class BitStream;
}
class Vector3f;
class Quaternionf;

class StatePacker
{
public:
    // Longest text a packed string carries.
    enum
    {
        kMaxStringLength = 4096
    };

    // With a delta buffer: nextState receives the state in effect (null: no delta buffer),
    // prevState/prevStateSize hold the previous one (null/0: none).
    StatePacker(PeerKit::BitStream* stream, std::vector<uint8_t>* nextState, const uint8_t* prevState,
                int prevStateSize, bool reading);
    StatePacker(PeerKit::BitStream* stream, bool reading);

    void Serialize(bool& value);
    void Serialize(char& value);
    void Serialize(int16_t& value);
    void Serialize(int32_t& value);
    // A float counts as unchanged while it stays within maxDelta of the previous value; -1
    // sends every value.
    void Serialize(float& value, float maxDelta);
    void Serialize(Vector3f& value, float maxDelta);
    void Serialize(Quaternionf& value, float maxDelta);
    void Serialize(NetworkViewID& value);
    // At most kMaxStringLength characters, through the kit's string compressor.
    void Serialize(std::string& value);
    // Exactly length bytes (the length itself is not written).
    void Serialize(char* data, int length);

    bool IsReading() const { return m_IsReading; }
    bool IsWriting() const { return !m_IsReading; }
    bool HasWritten() const { return m_HasWritten; }
    bool NoErrors() const { return m_NoErrors; }
    PeerKit::BitStream* GetBitStream() const { return m_BitStream; }

private:
    template <class T> void SerializeValue(T& value, float maxDelta);
    template <class T> T ReadPrevious();
    template <class T> void AppendNext(const T& value);
    std::string ReadPreviousString();
    void AppendNextBytes(const void* data, size_t size);
    bool HasDelta() const { return m_NextState != nullptr; }

    PeerKit::BitStream* m_BitStream;
    int m_ReadPos;
    const uint8_t* m_PrevState;
    int m_PrevStateSize;
    std::vector<uint8_t>* m_NextState;
    int m_WritePos;
    bool m_HasWritten;
    bool m_IsReading;
    bool m_NoErrors;
};
