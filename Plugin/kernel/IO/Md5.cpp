/*
 * Computes an MD5 digest from bytes that arrive in pieces of any size. Update counts the message
 * bits and gathers bytes in a 64-byte block, and Transform mixes each full block into the four
 * state words. Finish sends its padding through Update too, then adds the bit count and writes the
 * state out as the digest. The string methods only format that digest, so before Finish they show
 * the zeros left by Reset.
 */
#include "Plugin/kernel/IO/Md5.h"

#include <bit>
#include <cstring>

#include "Plugin/kernel/Utilities/Encoding.h"

namespace nbprv
{
namespace
{
// Per-step additive constants: floor(abs(sin(i + 1)) * 2^32).
const uint32_t kSine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

// Left-rotation amounts, four per round.
const unsigned kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
} // namespace

void Md5::Reset()
{
    m_Count[0] = 0;
    m_Count[1] = 0;
    m_State[0] = 0x67452301;
    m_State[1] = 0xEFCDAB89;
    m_State[2] = 0x98BADCFE;
    m_State[3] = 0x10325476;
    std::memset(m_Block, 0, sizeof(m_Block));
    std::memset(m_Digest, 0, sizeof(m_Digest));
}

void Md5::Update(const char* data, unsigned length)
{
    if (data == nullptr || length == 0)
        return;
    // The bit count also tells how full the block is. After 70 bytes it is 560; 560 >> 3 is 70,
    // and 70 & 63 is 6, so the next byte goes to slot 6.
    unsigned index = (m_Count[0] >> 3) & 63;
    const uint32_t low = m_Count[0] + (static_cast<uint32_t>(length) << 3);
    // An unsigned sum smaller than its operand has wrapped, so one is carried into the high word.
    if (low < m_Count[0])
        ++m_Count[1];
    m_Count[0] = low;
    // The top three bits of length were shifted out of the low word above; they belong in the high
    // word.
    m_Count[1] += static_cast<uint32_t>(length) >> 29;

    for (unsigned i = 0; i < length; ++i)
    {
        m_Block[index++] = static_cast<unsigned char>(data[i]);
        if (index == 64)
        {
            Transform();
            index = 0;
        }
    }
}

void Md5::Finish()
{
    // Saved before padding, because Update counts the padding bytes too and the stored length must
    // cover the message alone.
    const uint32_t count[2] = {m_Count[0], m_Count[1]};
    static const char kPadding[64] = {static_cast<char>(0x80)};
    const unsigned index = (m_Count[0] >> 3) & 63;
    // Pads up to byte 56 of a block with 1 to 64 bytes. With index 3 that is 53 bytes; with index
    // 60 it is 60, four to fill this block and 56 to open the next.
    Update(kPadding, index < 56 ? 56 - index : 120 - index);

    // The block now holds 56 bytes; the saved bit count fills the last eight, low word first.
    for (int word = 0; word < 2; ++word)
        for (int i = 0; i < 4; ++i)
            m_Block[56 + 4 * word + i] = static_cast<unsigned char>(count[word] >> (8 * i));
    Transform();

    // Low byte first on any host: a state word 0x67452301 is stored as 01 23 45 67.
    for (int word = 0; word < 4; ++word)
        for (int i = 0; i < 4; ++i)
            m_Digest[4 * word + i] = static_cast<unsigned char>(m_State[word] >> (8 * i));
}

void Md5::Transform()
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<uint32_t>(m_Block[4 * i]) | static_cast<uint32_t>(m_Block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(m_Block[4 * i + 2]) << 16 |
               static_cast<uint32_t>(m_Block[4 * i + 3]) << 24;

    uint32_t a = m_State[0], b = m_State[1], c = m_State[2], d = m_State[3];
    for (int step = 0; step < 64; ++step)
    {
        const int round = step / 16;
        uint32_t f;
        int word;
        switch (round)
        {
        case 0:
            f = (b & c) | (~b & d);
            word = step;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // Visits all sixteen words once in a new order: steps 16, 17 and 18 take words 1, 6
            // and 11.
            word = (5 * step + 1) & 15;
            break;
        case 2:
            f = b ^ c ^ d;
            word = (3 * step + 5) & 15;
            break;
        default:
            f = c ^ (b | ~d);
            word = (7 * step) & 15;
            break;
        }
        const uint32_t rotated =
            std::rotl(a + f + kSine[step] + x[word], static_cast<int>(kShift[round][step & 3]));
        // The four roles shift by one each step. c must take the old b before b is changed.
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    m_State[0] += a;
    m_State[1] += b;
    m_State[2] += c;
    m_State[3] += d;
}

nb::string Md5::ToHexString() const
{
    return Util::ToHexString(m_Digest, sizeof(m_Digest));
}

nb::string Md5::ToBase64String() const
{
    return Util::ToBase64(m_Digest, sizeof(m_Digest));
}
} // namespace nbprv
