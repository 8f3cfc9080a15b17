#pragma once
// ByteCursor: a checked reader over bytes that came from outside (files, datagrams, device
// reports). Callers may rely on this:
// - Every read checks the bytes that remain before it touches one; nothing is read outside
//   [data, data + size).
// - The first read that does not fit fails, and the failure sticks: Ok() turns false, the
//   position stays where the failed read began, and every later read fails too. A failed
//   integer or float read gives zero, a failed span gives nullptr, a failed copy zero-fills,
//   a failed text is empty.
//   So a parser may read a whole record and look at Ok() once before it uses the fields.
// - Integers are read in the byte order the call names (BE: most significant byte first,
//   LE: least significant first), whatever the machine's order; floats are the same bits read
//   as an integer of their size.
// - The cursor does not own the bytes; they must outlive it. One cursor belongs to one thread.
// It lives beside the hashes because that library sits beneath the platform layer: the
// platform layer's decoders and every engine library can include it without a new link.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class ByteCursor
{
public:
    ByteCursor() = default;
    ByteCursor(const void* data, std::size_t size)
        : m_Data(static_cast<const std::uint8_t*>(data)), m_Size(size)
    {
        if (m_Data == nullptr)
            m_Size = 0;
    }

    bool Ok() const { return m_Ok; }
    std::size_t Size() const { return m_Size; }
    std::size_t Position() const { return m_Position; }
    std::size_t Remaining() const { return m_Size - m_Position; }
    // True when the next read of `count` bytes would succeed.
    bool Has(std::size_t count) const { return m_Ok && count <= Remaining(); }
    // The bytes not read yet (nullptr when none remain or a read failed).
    const std::uint8_t* Current() const
    {
        return m_Ok && m_Position < m_Size ? m_Data + m_Position : nullptr;
    }

    // Marks the input malformed, as a failed read does: for a field that was read but whose
    // value the format refuses.
    void Fail() { m_Ok = false; }

    bool Skip(std::size_t count)
    {
        if (!Has(count))
            return m_Ok = false;
        m_Position += count;
        return true;
    }
    // Moves to an absolute offset (the end itself is allowed). A failed cursor stays failed.
    bool Seek(std::size_t offset)
    {
        if (!m_Ok || offset > m_Size)
            return m_Ok = false;
        m_Position = offset;
        return true;
    }
    // The next `count` bytes, or nullptr when they do not all remain. (An empty span of a
    // cursor made over no bytes at all is nullptr too: ask Ok() when `count` may be 0.)
    const std::uint8_t* Bytes(std::size_t count)
    {
        if (!Has(count))
        {
            m_Ok = false;
            return nullptr;
        }
        const std::uint8_t* at = m_Data + m_Position;
        m_Position += count;
        return at;
    }
    // Copies the next `count` bytes; on failure `out` is zero-filled.
    bool Copy(void* out, std::size_t count)
    {
        const std::uint8_t* at = Bytes(count);
        if (at == nullptr)
        {
            std::memset(out, 0, count);
            return false;
        }
        std::memcpy(out, at, count);
        return true;
    }

    // A text ended by a zero byte: `out` takes the bytes before it and the cursor moves past the
    // zero. With no zero byte before the end the read fails.
    bool Text(std::string& out)
    {
        out.clear();
        const void* zero = Has(1) ? std::memchr(m_Data + m_Position, 0, Remaining()) : nullptr;
        if (zero == nullptr)
            return m_Ok = false;
        const std::size_t length =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - (m_Data + m_Position));
        out.assign(reinterpret_cast<const char*>(m_Data + m_Position), length);
        m_Position += length + 1;
        return true;
    }

    std::uint8_t U8() { return static_cast<std::uint8_t>(Unsigned(1, false)); }
    std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
    std::uint16_t U16BE() { return static_cast<std::uint16_t>(Unsigned(2, true)); }
    std::uint16_t U16LE() { return static_cast<std::uint16_t>(Unsigned(2, false)); }
    std::int16_t I16BE() { return static_cast<std::int16_t>(U16BE()); }
    std::int16_t I16LE() { return static_cast<std::int16_t>(U16LE()); }
    std::uint32_t U32BE() { return static_cast<std::uint32_t>(Unsigned(4, true)); }
    std::uint32_t U32LE() { return static_cast<std::uint32_t>(Unsigned(4, false)); }
    std::int32_t I32BE() { return static_cast<std::int32_t>(U32BE()); }
    std::int32_t I32LE() { return static_cast<std::int32_t>(U32LE()); }
    std::uint64_t U64BE() { return Unsigned(8, true); }
    std::uint64_t U64LE() { return Unsigned(8, false); }
    std::int64_t I64BE() { return static_cast<std::int64_t>(U64BE()); }
    std::int64_t I64LE() { return static_cast<std::int64_t>(U64LE()); }
    float F32BE() { return Bits<float>(U32BE()); }
    float F32LE() { return Bits<float>(U32LE()); }
    double F64BE() { return Bits<double>(U64BE()); }
    double F64LE() { return Bits<double>(U64LE()); }

private:
    std::uint64_t Unsigned(std::size_t count, bool bigEndian)
    {
        const std::uint8_t* at = Bytes(count);
        if (at == nullptr)
            return 0;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = (value << 8) | at[bigEndian ? i : count - 1 - i];
        return value;
    }
    template <typename Float, typename Word> static Float Bits(Word word)
    {
        static_assert(sizeof(Float) == sizeof(Word), "a float is read as the integer of its size");
        Float value;
        std::memcpy(&value, &word, sizeof(value));
        return value;
    }

    const std::uint8_t* m_Data = nullptr;
    std::size_t m_Size = 0;
    std::size_t m_Position = 0;
    bool m_Ok = true;
};
