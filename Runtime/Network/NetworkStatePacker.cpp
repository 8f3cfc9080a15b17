/*
 * Writes or reads a run of values through one bit stream, with the same Serialize calls serving
 * both directions. Without delta state, values go out whole. With it, each value is compared with
 * its record in the previous state, unchanged ones cost a single flag bit, and the value both ends
 * now hold is appended to the next state. Records carry no tags, so sender and receiver must make
 * the same calls in the same order, starting from matching previous states. Stream read failures
 * in the fixed-size and block paths clear m_NoErrors instead of stopping the run.
 */
#include "Runtime/Network/NetworkStatePacker.h"

#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using PeerKit::BitStream;
using PeerKit::StringCompressor;

namespace
{
// Wire forms of the plain kinds: bool one bit, char 8 bits, short/int/float 16/32/32 bits
// big-endian (a float as its IEEE bit pattern), a view ID in its own wire form.
void PackWire(BitStream& stream, char value)
{
    stream.Write(static_cast<uint8_t>(value));
}
bool UnpackWire(BitStream& stream, char& value)
{
    // Reading into a local leaves the caller's value untouched when the stream runs out.
    uint8_t byte = 0;
    if (!stream.Read(byte))
        return false;
    value = static_cast<char>(byte);
    return true;
}
void PackWire(BitStream& stream, int16_t value)
{
    stream.Write(value);
}
bool UnpackWire(BitStream& stream, int16_t& value)
{
    return stream.Read(value);
}
void PackWire(BitStream& stream, int32_t value)
{
    stream.Write(value);
}
bool UnpackWire(BitStream& stream, int32_t& value)
{
    return stream.Read(value);
}
void PackWire(BitStream& stream, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    stream.Write(bits);
}
bool UnpackWire(BitStream& stream, float& value)
{
    uint32_t bits = 0;
    if (!stream.Read(bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}
void PackWire(BitStream& stream, const NetworkViewID& value)
{
    value.Write(stream);
}
bool UnpackWire(BitStream& stream, NetworkViewID& value)
{
    return value.Read(stream);
}

// Exact comparison for kinds without a tolerance; the third argument is ignored. Floats take the
// non-template overload below, which overload resolution prefers.
template <class T> bool PackUnchanged(const T& value, const T& previous, float)
{
    return value == previous;
}
bool PackUnchanged(const float& value, const float& previous, float maxDelta)
{
    // A NaN on either side makes the difference NaN, the comparison below is then false, and the
    // value is sent every time.
    const float difference =
        static_cast<float>(std::fabs(static_cast<double>(value) - static_cast<double>(previous)));
    return difference <= maxDelta;
}

// State-buffer records: the value's bytes (a view ID as its three 32-bit words).
constexpr size_t PackRecordSize(const NetworkViewID*)
{
    // The pointer argument only selects the overload and is never dereferenced, so callers pass a
    // typed null.
    return 12;
}
template <class T> constexpr size_t PackRecordSize(const T*)
{
    return sizeof(T);
}
void PackRecord(const NetworkViewID& value, uint8_t* out)
{
    // Records are copied in host byte order, unlike the big-endian wire. The word order here must
    // match UnpackRecord.
    const uint32_t words[3] = {value.m_LevelPrefix, value.m_ID, value.m_Type};
    std::memcpy(out, words, 12);
}
void UnpackRecord(const uint8_t* in, NetworkViewID& value)
{
    uint32_t words[3];
    std::memcpy(words, in, 12);
    value = NetworkViewID(words[0], words[1], words[2]);
}
template <class T> void PackRecord(const T& value, uint8_t* out)
{
    std::memcpy(out, &value, sizeof(T));
}
template <class T> void UnpackRecord(const uint8_t* in, T& value)
{
    std::memcpy(&value, in, sizeof(T));
}
} // namespace

// Both positions start at zero, so records overwrite the next state from its front. A null
// previous state forces its size to 0, whatever size was passed.
StatePacker::StatePacker(BitStream* stream, std::vector<uint8_t>* nextState, const uint8_t* prevState,
                         int prevStateSize, bool reading)
    : m_BitStream(stream), m_ReadPos(0), m_PrevState(prevState),
      m_PrevStateSize(prevState != nullptr ? prevStateSize : 0), m_NextState(nextState), m_WritePos(0),
      m_HasWritten(false), m_IsReading(reading), m_NoErrors(true)
{
}

StatePacker::StatePacker(BitStream* stream, bool reading) : StatePacker(stream, nullptr, nullptr, 0, reading)
{
}

// Returns the value at the read position, or a zero value when the record does not fit in the
// previous state. The position moves on either way, so a missing record compares as zero and later
// records keep their offsets.
template <class T> T StatePacker::ReadPrevious()
{
    T value{};
    const size_t size = PackRecordSize(static_cast<const T*>(nullptr));
    if (m_PrevState != nullptr &&
        static_cast<int64_t>(m_ReadPos) + static_cast<int64_t>(size) <= m_PrevStateSize)
        UnpackRecord(m_PrevState + m_ReadPos, value);
    // Saturates like the string reads: a position past the previous state reads nothing more.
    m_ReadPos = m_ReadPos > INT32_MAX - static_cast<int>(size) ? INT32_MAX : m_ReadPos + static_cast<int>(size);
    return value;
}

// Writes at the write position, growing the buffer only when needed. Callers check HasDelta first,
// because m_NextState is dereferenced without a test here.
void StatePacker::AppendNextBytes(const void* data, size_t size)
{
    if (m_NextState->size() < static_cast<size_t>(m_WritePos) + size)
        m_NextState->resize(static_cast<size_t>(m_WritePos) + size);
    if (size != 0)
        std::memcpy(m_NextState->data() + m_WritePos, data, size);
    m_WritePos += static_cast<int>(size);
}

template <class T> void StatePacker::AppendNext(const T& value)
{
    // The largest record passed through here is a view ID at 12 bytes; a bigger kind would need a
    // larger buffer.
    uint8_t record[16];
    const size_t size = PackRecordSize(static_cast<const T*>(nullptr));
    PackRecord(value, record);
    AppendNextBytes(record, size);
}

// Shared path for every fixed-size kind but bool. Only the writer applies maxDelta; the reader
// just follows the flag.
template <class T> void StatePacker::SerializeValue(T& value, float maxDelta)
{
    BitStream& stream = *m_BitStream;
    if (!m_IsReading)
    {
        if (!HasDelta())
        {
            PackWire(stream, value);
            m_HasWritten = true;
            return;
        }
        const T previous = ReadPrevious<T>();
        if (PackUnchanged(value, previous, maxDelta))
        {
            stream.Write0();
            // Records the old value, not the new one, because that is what the receiver still
            // holds. Slow drift therefore adds up until it is sent: with maxDelta 0.1 and a record
            // of 1.0, 1.06 is skipped and the record stays 1.0, then 1.12 differs by 0.12 and goes
            // out.
            AppendNext(previous);
        }
        else
        {
            stream.Write1();
            PackWire(stream, value);
            AppendNext(value);
            m_HasWritten = true;
        }
        return;
    }
    if (!HasDelta())
    {
        if (!UnpackWire(stream, value))
            m_NoErrors = false;
        return;
    }
    const T previous = ReadPrevious<T>();
    bool changed = false;
    if (!stream.Read(changed))
    {
        // A flag that cannot be read counts as unchanged, so the value falls back to the previous
        // one.
        changed = false;
        m_NoErrors = false;
    }
    if (changed)
    {
        if (!UnpackWire(stream, value))
            m_NoErrors = false;
    }
    else
        value = previous;
    // Appended even after a failed read, so that the records after it keep their offsets.
    AppendNext(value);
}

// A bool has no changed flag, since the flag would cost as much as the value. The bit is always
// written, but in delta mode m_HasWritten is set only when it differs from the previous record.
void StatePacker::Serialize(bool& value)
{
    BitStream& stream = *m_BitStream;
    if (!m_IsReading)
    {
        if (value)
            stream.Write1();
        else
            stream.Write0();
        if (!HasDelta())
        {
            m_HasWritten = true;
            return;
        }
        const uint8_t previous = ReadPrevious<uint8_t>();
        if ((previous != 0) != value)
            m_HasWritten = true;
        AppendNext(static_cast<uint8_t>(value ? 1 : 0));
        return;
    }
    bool bit = false;
    if (stream.Read(bit))
        value = bit;
    else
        m_NoErrors = false;
    if (HasDelta())
    {
        // The result is dropped; the call is needed to step the read position past this one-byte
        // record.
        ReadPrevious<uint8_t>();
        AppendNext(static_cast<uint8_t>(value ? 1 : 0));
    }
}

void StatePacker::Serialize(char& value)
{
    SerializeValue(value, 0.0f);
}

void StatePacker::Serialize(int16_t& value)
{
    SerializeValue(value, 0.0f);
}

void StatePacker::Serialize(int32_t& value)
{
    SerializeValue(value, 0.0f);
}

void StatePacker::Serialize(float& value, float maxDelta)
{
    SerializeValue(value, maxDelta);
}

// Each component has its own flag and record. If only x changed, a delta costs 1 + 32 + 1 + 1 = 35
// bits instead of 96.
void StatePacker::Serialize(Vector3f& value, float maxDelta)
{
    SerializeValue(value.x, maxDelta);
    SerializeValue(value.y, maxDelta);
    SerializeValue(value.z, maxDelta);
}

void StatePacker::Serialize(Quaternionf& value, float maxDelta)
{
    SerializeValue(value.x, maxDelta);
    SerializeValue(value.y, maxDelta);
    SerializeValue(value.z, maxDelta);
    SerializeValue(value.w, maxDelta);
}

void StatePacker::Serialize(NetworkViewID& value)
{
    SerializeValue(value, 0.0f);
}

// A string record is a 32-bit length followed by its bytes. At position 10 with length 5, the end
// is 10 + 4 + 5 = 19, where the next record starts.
std::string StatePacker::ReadPreviousString()
{
    if (m_PrevState == nullptr || static_cast<int64_t>(m_ReadPos) + 4 > m_PrevStateSize)
        return std::string();
    uint32_t length = 0;
    std::memcpy(&length, m_PrevState + m_ReadPos, 4);
    // Computed in 64 bits because a large stored length added to the position could overflow an
    // int.
    const int64_t end = static_cast<int64_t>(m_ReadPos) + 4 + static_cast<int64_t>(length);
    std::string previous;
    if (end <= m_PrevStateSize)
        previous.assign(reinterpret_cast<const char*>(m_PrevState + m_ReadPos + 4), length);
    // A length that runs past the buffer still moves the position by the record it names.
    m_ReadPos = end > INT32_MAX ? INT32_MAX : static_cast<int>(end);
    return previous;
}

namespace
{
// Encoder and decoder must be given the same length limit, so both helpers use kMaxStringLength.
void PackString(BitStream& stream, const std::string& text)
{
    StringCompressor::EncodeString(text, StatePacker::kMaxStringLength, stream);
}

bool UnpackString(BitStream& stream, std::string& text)
{
    return StringCompressor::DecodeString(text, StatePacker::kMaxStringLength, stream);
}
} // namespace

void StatePacker::Serialize(std::string& value)
{
    BitStream& stream = *m_BitStream;
    if (!m_IsReading)
    {
        if (!HasDelta())
        {
            PackString(stream, value);
            m_HasWritten = true;
            return;
        }
        const std::string previous = ReadPreviousString();
        if (previous != value)
        {
            stream.Write1();
            PackString(stream, value);
            m_HasWritten = true;
        }
        else
            stream.Write0();
    }
    else if (!HasDelta())
    {
        if (!UnpackString(stream, value))
            value.clear();
        return;
    }
    else
    {
        const std::string previous = ReadPreviousString();
        bool changed = false;
        std::string text;
        // Decoding into a temporary keeps a partial result out of value; a failed flag or text
        // read falls back to the previous string.
        if (stream.Read(changed) && changed && UnpackString(stream, text))
            value = text;
        else
            value = previous;
    }
    // Both directions reach this point only in delta mode, with value holding the string to record
    // for the next round.
    const uint32_t length = static_cast<uint32_t>(value.size());
    AppendNextBytes(&length, 4);
    AppendNextBytes(value.data(), value.size());
}

void StatePacker::Serialize(char* data, int length)
{
    // An empty block leaves no flag on the wire and no record, so both ends must pass the same
    // length.
    if (length <= 0)
        return;
    BitStream& stream = *m_BitStream;
    const size_t size = static_cast<size_t>(length);
    if (!HasDelta())
    {
        if (!m_IsReading)
        {
            stream.Write(data, size);
            m_HasWritten = true;
        }
        else if (!stream.Read(data, size))
            m_NoErrors = false;
        return;
    }
    // With a delta buffer a block is recorded as a 32-bit length and its bytes, and counts as
    // unchanged only when the previous record has the same length and bytes.
    std::vector<char> previous;
    if (m_PrevState != nullptr && static_cast<int64_t>(m_ReadPos) + 4 <= m_PrevStateSize)
    {
        uint32_t previousLength = 0;
        std::memcpy(&previousLength, m_PrevState + m_ReadPos, 4);
        const int64_t end = static_cast<int64_t>(m_ReadPos) + 4 + previousLength;
        if (end <= m_PrevStateSize)
            previous.assign(m_PrevState + m_ReadPos + 4, m_PrevState + end);
        m_ReadPos = end > INT32_MAX ? INT32_MAX : static_cast<int>(end);
    }
    // With no usable previous record the vector is empty and size is at least 1, so a first block
    // is always sent in full.
    const bool samePrevious = previous.size() == size;
    if (!m_IsReading)
    {
        if (samePrevious && std::memcmp(previous.data(), data, size) == 0)
            stream.Write0();
        else
        {
            stream.Write1();
            stream.Write(data, size);
            m_HasWritten = true;
        }
    }
    else
    {
        bool changed = false;
        if (!stream.Read(changed))
            m_NoErrors = false;
        if (changed)
        {
            if (!stream.Read(data, size))
                m_NoErrors = false;
        }
        else if (samePrevious)
            std::memcpy(data, previous.data(), size);
        else
            std::memset(data, 0, size);
    }
    const uint32_t recordLength = static_cast<uint32_t>(size);
    AppendNextBytes(&recordLength, 4);
    AppendNextBytes(data, size);
}
