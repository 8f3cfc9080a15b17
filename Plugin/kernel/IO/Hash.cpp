#include "Plugin/kernel/IO/Hash.h"

#include <cstring>

#include "Plugin/kernel/Utilities/Encoding.h"

namespace nbprv
{
void Sha1::Reset()
{
    static const uint32_t kInitialState[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    m_CountHigh = 0;
    m_CountLow = 0;
    std::memcpy(m_State, kInitialState, sizeof(m_State));
    std::memset(m_Block, 0, sizeof(m_Block));
    std::memset(m_Digest, 0, sizeof(m_Digest));
}

void Sha1::Update(const void* data, uint32_t length)
{
    if (data == nullptr || length == 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t used = m_CountLow & 63;
    const uint32_t low = m_CountLow + length;
    if (low < m_CountLow)
        ++m_CountHigh;
    m_CountLow = low;

    if (used > 0)
    {
        const uint32_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(m_Block + used, bytes, take);
        bytes += take;
        length -= take;
        used += take;
        if (used < 64)
            return;
        Util::Sha1Block(m_State, m_Block);
    }
    for (; length >= 64; bytes += 64, length -= 64)
        Util::Sha1Block(m_State, bytes);
    if (length > 0)
        std::memcpy(m_Block, bytes, length);
}

void Sha1::Finish()
{
    // The bit length of the message, taken before the padding changes the count.
    const uint64_t bits = ((static_cast<uint64_t>(m_CountHigh) << 32) | m_CountLow) << 3;
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));

    static const uint8_t kPadding[64] = {0x80};
    const uint32_t used = m_CountLow & 63;
    Update(kPadding, used < 56 ? 56 - used : 120 - used);
    Update(length, 8);

    for (int i = 0; i < 5; ++i)
    {
        m_Digest[4 * i] = static_cast<uint8_t>(m_State[i] >> 24);
        m_Digest[4 * i + 1] = static_cast<uint8_t>(m_State[i] >> 16);
        m_Digest[4 * i + 2] = static_cast<uint8_t>(m_State[i] >> 8);
        m_Digest[4 * i + 3] = static_cast<uint8_t>(m_State[i]);
    }
}

nb::string Sha1::ToHexString() const
{
    return Util::ToHexString(m_Digest, sizeof(m_Digest));
}

nb::string Sha1::ToBase64String() const
{
    return Util::ToBase64(m_Digest, sizeof(m_Digest));
}

XXHash32::XXHash32()
{
    XXH32_reset(&m_State, kSeed);
}

int XXHash32::Update(const void* data, uint32_t length)
{
    return static_cast<int>(XXH32_update(&m_State, data, length));
}

uint32_t XXHash32::Digest()
{
    m_Digest = XXH32_digest(&m_State);
    return m_Digest;
}

XXHash64::XXHash64()
{
    XXH64_reset(&m_State, kSeed);
}

int XXHash64::Update(const void* data, uint32_t length)
{
    return static_cast<int>(XXH64_update(&m_State, data, length));
}

uint64_t XXHash64::Digest()
{
    m_Digest = XXH64_digest(&m_State);
    return m_Digest;
}
} // namespace nbprv
