// Bit streams, the string compressor, addresses and GUIDs of the peer-to-peer kit.
#include "Platform/PeerKit/PeerKit.h"

#include <algorithm>
#include <cstring>

namespace PeerKit
{
// Packs values into a growing byte buffer, filling each byte from its highest bit, with separate
// read and write positions counted in bits. The typed Write and Read overloads here end in
// WriteBits and ReadBits, and no type marks are stored, so a reader must ask for the same types in
// the same order as the writer. A stream may also borrow a caller's buffer, which Reserve turns
// into an owned copy before anything is written. The string functions at the end store a 16-bit
// count followed by the raw bytes.
BitStream::BitStream() = default;

BitStream::BitStream(std::size_t initialBytes)
{
    m_Storage.reserve(initialBytes);
}

// With `copy` false the stream borrows the bytes, so the caller's buffer must stay alive until the
// stream is done with or has made its own copy.
BitStream::BitStream(const std::uint8_t* data, std::size_t length, bool copy)
{
    if (copy || data == nullptr)
    {
        if (data != nullptr && length > 0)
            m_Storage.assign(data, data + length);
        m_Data = m_Storage.empty() ? nullptr : m_Storage.data();
        m_CapacityBytes = m_Storage.size();
    }
    else
    {
        // The const is dropped only to fit the member; Reserve copies the bytes before WriteBits
        // stores into them.
        m_Data = const_cast<std::uint8_t*>(data);
        m_CapacityBytes = length;
        m_Owned = false;
    }
    // The whole input counts as already written, so it can be read at once and later writes append
    // to it. Null data gives an empty stream.
    m_WriteOffset = (data != nullptr ? length : 0) * 8;
}

BitStream::BitStream(const BitStream& other)
{
    *this = other;
}

BitStream& BitStream::operator=(const BitStream& other)
{
    // Without this check the assign below would copy a vector from its own elements, which is not
    // allowed.
    if (this == &other)
        return *this;
    const std::size_t bytes = other.GetNumberOfBytesUsed();
    // The copy owns its bytes even when the source only borrows them, and takes just the used
    // bytes, not the spare capacity.
    m_Storage.assign(other.m_Data, other.m_Data + bytes);
    m_Data = m_Storage.empty() ? nullptr : m_Storage.data();
    m_CapacityBytes = m_Storage.size();
    m_Owned = true;
    m_WriteOffset = other.m_WriteOffset;
    m_ReadOffset = other.m_ReadOffset;
    return *this;
}

BitStream::~BitStream() = default;

void BitStream::Reset()
{
    // The vector keeps its capacity, so a reused stream can often write without allocating again.
    m_Storage.clear();
    m_Owned = true;
    m_Data = nullptr;
    m_CapacityBytes = 0;
    m_WriteOffset = 0;
    m_ReadOffset = 0;
}

// Makes room for `bits` more bits after the write position; a stream over a caller's buffer
// becomes a copy first.
void BitStream::Reserve(std::size_t bits)
{
    // Rounds up to whole bytes: at write position 5, 8 more bits need (5 + 8 + 7) / 8 = 2 bytes.
    const std::size_t neededBytes = (m_WriteOffset + bits + 7) / 8;
    if (!m_Owned)
    {
        std::vector<std::uint8_t> copy(m_Data, m_Data + m_CapacityBytes);
        m_Storage.swap(copy);
        m_Owned = true;
    }
    if (m_Storage.size() < neededBytes)
    {
        // At least doubling the capacity keeps a long run of small writes from reallocating each
        // time.
        if (m_Storage.capacity() < neededBytes)
            m_Storage.reserve(std::max(neededBytes, m_Storage.capacity() * 2));
        m_Storage.resize(neededBytes, 0);
    }
    // The resize may have moved the storage, so the pointer is taken afresh; pointers got earlier
    // from GetData may no longer hold.
    m_Data = m_Storage.data();
    m_CapacityBytes = m_Storage.size();
}

std::uint8_t* BitStream::GetData()
{
    // The result is writable, so a borrowed buffer is copied first to keep changes out of the
    // caller's bytes.
    if (!m_Owned)
        Reserve(0);
    return m_Data;
}

// Takes the input a byte at a time. Only a last partial byte depends on `rightAligned`: its low
// bits are used when true, its top bits when false. Three right-aligned bits of 0x05 append 101.
void BitStream::WriteBits(const std::uint8_t* input, std::size_t numberOfBits, bool rightAligned)
{
    if (numberOfBits == 0 || input == nullptr)
        return;
    Reserve(numberOfBits);
    std::size_t byteIndex = 0;
    while (numberOfBits > 0)
    {
        const unsigned count = numberOfBits >= 8 ? 8u : static_cast<unsigned>(numberOfBits);
        std::uint8_t value = input[byteIndex++];
        if (count < 8 && rightAligned)
            value = static_cast<std::uint8_t>(value << (8 - count)); // low bits to the top
        // Stray bits below the top `count` would otherwise be ORed over neighbouring bits.
        value &= static_cast<std::uint8_t>(0xFF << (8 - count));
        // `value` holds `count` bits at its top; place them at the write position.
        const std::size_t byte = m_WriteOffset / 8;
        const unsigned shift = static_cast<unsigned>(m_WriteOffset % 8);
        const std::uint8_t mask = static_cast<std::uint8_t>(0xFF << (8 - count));
        // The old bits are cleared before the new ones go in, because after SetWriteOffset has
        // moved back this byte may still hold earlier data.
        m_Data[byte] = static_cast<std::uint8_t>((m_Data[byte] & ~(mask >> shift)) | (value >> shift));
        if (shift + count > 8)
        {
            // With shift 6 and count 4, the first byte takes two bits, and shifting left by 8 - 6
            // = 2 brings the other two to the top of the next byte.
            const unsigned spill = 8 - shift;
            m_Data[byte + 1] =
                static_cast<std::uint8_t>((m_Data[byte + 1] & ~static_cast<std::uint8_t>(mask << spill)) |
                                          static_cast<std::uint8_t>(value << spill));
        }
        m_WriteOffset += count;
        numberOfBits -= count;
    }
}

// All or nothing: when too few bits are left, neither the output nor the read position changes. A
// last partial byte lands in the low bits of its output byte when `alignBitsToRight` is true,
// otherwise in the top bits.
bool BitStream::ReadBits(std::uint8_t* output, std::size_t numberOfBits, bool alignBitsToRight)
{
    if (numberOfBits == 0)
        return true;
    if (output == nullptr || GetNumberOfUnreadBits() < numberOfBits)
        return false;
    std::size_t byteIndex = 0;
    while (numberOfBits > 0)
    {
        const unsigned count = numberOfBits >= 8 ? 8u : static_cast<unsigned>(numberOfBits);
        const std::size_t byte = m_ReadOffset / 8;
        const unsigned shift = static_cast<unsigned>(m_ReadOffset % 8);
        std::uint8_t value = static_cast<std::uint8_t>(m_Data[byte] << shift);
        // The next byte is read only when the bits cross into it, so a read ending at the last
        // byte does not run past the buffer. With shift 3 and count 8, five bits come from this
        // byte and three from the next.
        if (shift + count > 8)
            value = static_cast<std::uint8_t>(value | (m_Data[byte + 1] >> (8 - shift)));
        value &= static_cast<std::uint8_t>(0xFF << (8 - count));
        if (count < 8 && alignBitsToRight)
            value = static_cast<std::uint8_t>(value >> (8 - count));
        output[byteIndex++] = value;
        m_ReadOffset += count;
        numberOfBits -= count;
    }
    return true;
}

void BitStream::Write0()
{
    const std::uint8_t zero = 0;
    WriteBits(&zero, 1);
}

void BitStream::Write1()
{
    const std::uint8_t one = 1;
    WriteBits(&one, 1);
}

void BitStream::Write(bool value)
{
    value ? Write1() : Write0();
}

void BitStream::Write(std::uint8_t value)
{
    WriteBits(&value, 8);
}

void BitStream::Write(std::int8_t value)
{
    Write(static_cast<std::uint8_t>(value));
}

namespace
{
template <typename T> void ToBigEndian(T value, std::uint8_t* bytes)
{
    // Shifting gives the same order on every host: a 16-bit 0x1234 becomes 0x12, 0x34.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
}

template <typename T> T FromBigEndian(const std::uint8_t* bytes)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

template <typename T> void WriteBigEndian(BitStream& stream, T value)
{
    std::uint8_t bytes[sizeof(T)];
    ToBigEndian(value, bytes);
    stream.WriteBits(bytes, sizeof(T) * 8);
}

template <typename T> bool ReadBigEndian(BitStream& stream, T& value)
{
    std::uint8_t bytes[sizeof(T)];
    if (!stream.ReadBits(bytes, sizeof(T) * 8))
        return false;
    value = FromBigEndian<T>(bytes);
    return true;
}
} // namespace

void BitStream::Write(std::uint16_t value)
{
    WriteBigEndian(*this, value);
}

void BitStream::Write(std::int16_t value)
{
    // The cast keeps the two's-complement bits, so -1 travels as 0xFFFF and the signed Read turns
    // it back.
    WriteBigEndian(*this, static_cast<std::uint16_t>(value));
}

void BitStream::Write(std::uint32_t value)
{
    WriteBigEndian(*this, value);
}

void BitStream::Write(std::int32_t value)
{
    WriteBigEndian(*this, static_cast<std::uint32_t>(value));
}

void BitStream::Write(std::uint64_t value)
{
    WriteBigEndian(*this, value);
}

void BitStream::Write(std::int64_t value)
{
    WriteBigEndian(*this, static_cast<std::uint64_t>(value));
}

void BitStream::Write(float value)
{
    std::uint32_t bits;
    // memcpy takes the exact bit pattern without an aliasing violation, and the integer overload
    // then fixes the byte order.
    std::memcpy(&bits, &value, sizeof bits);
    Write(bits);
}

void BitStream::Write(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Write(bits);
}

void BitStream::Write(const SystemAddress& address)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address.binaryAddress);
    for (int i = 0; i < 4; ++i)
        Write(static_cast<std::uint8_t>(~bytes[i]));
    Write(address.port);
}

void BitStream::Write(const PeerGUID& guid)
{
    Write(guid.g);
}

void BitStream::Write(const BitStream& other)
{
    // Copies from the other stream's start, whatever its read position. Left alignment is needed
    // because a stream keeps the bits of its last partial byte at the top.
    if (other.m_WriteOffset > 0)
        WriteBits(other.m_Data, other.m_WriteOffset, false);
}

bool BitStream::Write(BitStream& other, std::size_t numberOfBits)
{
    // Checked first, so a short source leaves both streams unchanged.
    if (other.GetNumberOfUnreadBits() < numberOfBits)
        return false;
    std::vector<std::uint8_t> bits((numberOfBits + 7) / 8);
    // Reading and writing both use left alignment, so a partial last byte passes through with its
    // bits in place.
    other.ReadBits(bits.data(), numberOfBits, false);
    WriteBits(bits.data(), numberOfBits, false);
    return true;
}

bool BitStream::Read(bool& value)
{
    std::uint8_t bit = 0;
    if (!ReadBits(&bit, 1))
        return false;
    value = bit != 0;
    return true;
}

bool BitStream::Read(std::uint8_t& value)
{
    return ReadBits(&value, 8);
}

bool BitStream::Read(std::int8_t& value)
{
    return ReadBits(reinterpret_cast<std::uint8_t*>(&value), 8);
}

bool BitStream::Read(char& value)
{
    return ReadBits(reinterpret_cast<std::uint8_t*>(&value), 8);
}

bool BitStream::Read(std::uint16_t& value)
{
    return ReadBigEndian(*this, value);
}

bool BitStream::Read(std::int16_t& value)
{
    std::uint16_t bits;
    if (!ReadBigEndian(*this, bits))
        return false;
    value = static_cast<std::int16_t>(bits);
    return true;
}

bool BitStream::Read(std::uint32_t& value)
{
    return ReadBigEndian(*this, value);
}

bool BitStream::Read(std::int32_t& value)
{
    std::uint32_t bits;
    if (!ReadBigEndian(*this, bits))
        return false;
    value = static_cast<std::int32_t>(bits);
    return true;
}

bool BitStream::Read(std::uint64_t& value)
{
    return ReadBigEndian(*this, value);
}

bool BitStream::Read(std::int64_t& value)
{
    std::uint64_t bits;
    if (!ReadBigEndian(*this, bits))
        return false;
    value = static_cast<std::int64_t>(bits);
    return true;
}

bool BitStream::Read(float& value)
{
    std::uint32_t bits;
    if (!Read(bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool BitStream::Read(double& value)
{
    std::uint64_t bits;
    if (!Read(bits))
        return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool BitStream::Read(SystemAddress& address)
{
    // Four address bytes and a 16-bit port make 48 bits. Checking them together means the reads
    // below cannot stop halfway through an address.
    if (GetNumberOfUnreadBits() < 48)
        return false;
    std::uint8_t bytes[4];
    ReadBits(bytes, 32);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(~byte);
    std::memcpy(&address.binaryAddress, bytes, 4);
    Read(address.port);
    return true;
}

bool BitStream::Read(PeerGUID& guid)
{
    return Read(guid.g);
}

void BitStream::AlignWriteToByteBoundary()
{
    // Position 13 needs (8 - 5) % 8 = 3 bits; the outer remainder turns 8 into 0 when the position
    // is already aligned.
    const std::size_t pad = (8 - m_WriteOffset % 8) % 8;
    if (pad == 0)
        return;
    const std::uint8_t zero = 0;
    WriteBits(&zero, pad);
}

void BitStream::AlignReadToByteBoundary()
{
    const std::size_t aligned = (m_ReadOffset + 7) / 8 * 8;
    // Rounding up may pass the end: with 13 bits written, read position 10 rounds to 16 and is
    // held at 13.
    m_ReadOffset = std::min(aligned, std::max(m_WriteOffset, m_ReadOffset));
}

void BitStream::WriteAlignedBytes(const std::uint8_t* bytes, std::size_t count)
{
    // The padding is written even for a count of zero, so the reader must make the matching
    // ReadAlignedBytes call.
    AlignWriteToByteBoundary();
    WriteBits(bytes, count * 8);
}

bool BitStream::ReadAlignedBytes(std::uint8_t* bytes, std::size_t count)
{
    const std::size_t saved = m_ReadOffset;
    AlignReadToByteBoundary();
    if (!ReadBits(bytes, count * 8))
    {
        // Takes back the skipped padding too, so a failed call leaves the position where it began.
        m_ReadOffset = saved;
        return false;
    }
    return true;
}

bool BitStream::IgnoreBits(std::size_t numberOfBits)
{
    if (GetNumberOfUnreadBits() < numberOfBits)
        return false;
    m_ReadOffset += numberOfBits;
    return true;
}

void BitStream::SetReadOffset(std::size_t bitOffset)
{
    // A position past the end is clamped, whereas IgnoreBits refuses to go there.
    m_ReadOffset = std::min(bitOffset, m_WriteOffset);
}

// Moving back keeps the stored bytes, and later writes replace them in place. Moving forward takes
// in bits nobody wrote: zeros where the storage is new, older data where the position had been
// moved back.
void BitStream::SetWriteOffset(std::size_t bitOffset)
{
    if (bitOffset > m_WriteOffset)
    {
        const std::size_t grow = bitOffset - m_WriteOffset;
        Reserve(grow);
    }
    m_WriteOffset = bitOffset;
    // Keeps the read position from lying beyond the written bits.
    if (m_ReadOffset > m_WriteOffset)
        m_ReadOffset = m_WriteOffset;
}

// ---- string compressor -------------------------------------------------------------------
namespace
{
constexpr std::uint32_t kMaxEncodedCharacters = 0xFFFF;
}

void StringCompressor::EncodeString(const char* text, std::uint32_t maxCharacters, BitStream& output)
{
    EncodeString(text, maxCharacters, output, text != nullptr ? std::strlen(text) : 0);
}

void StringCompressor::EncodeString(const char* text, std::uint32_t maxCharacters, BitStream& output,
                                    std::size_t length)
{
    // Longer text is cut without notice, since the count must fit 16 bits: 70000 bytes with a
    // limit of 100000 are stored as 65535. The limit counts bytes, so it may split a multi-byte
    // character.
    const std::size_t count = std::min<std::size_t>({length, maxCharacters, kMaxEncodedCharacters});
    output.Write(static_cast<std::uint16_t>(count));
    if (count > 0)
        output.Write(text, count);
}

bool StringCompressor::DecodeString(std::string& text, std::uint32_t maxCharacters, BitStream& input)
{
    const std::size_t start = input.GetReadOffset();
    std::uint16_t count = 0;
    if (!input.Read(count))
        return false;
    // A count larger than the remaining input is refused before any memory is set aside for it,
    // and the position goes back to before the count.
    if (input.GetNumberOfUnreadBits() < std::size_t(count) * 8)
    {
        input.SetReadOffset(start);
        return false;
    }
    std::string decoded(count, '\0');
    input.Read(decoded.data(), count);
    // The cut comes after the full read, so the stream stands at the next field even when the text
    // was too long for the caller.
    if (decoded.size() > maxCharacters)
        decoded.resize(maxCharacters);
    text.swap(decoded);
    return true;
}

bool StringCompressor::DecodeString(char* buffer, std::uint32_t bufferSize, BitStream& input)
{
    if (buffer == nullptr || bufferSize == 0)
        return false;
    std::string text;
    // The limit leaves one byte for the terminator, so the copy below fits. On failure the caller
    // gets an empty string.
    if (!DecodeString(text, bufferSize - 1, input))
    {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}
} // namespace PeerKit
