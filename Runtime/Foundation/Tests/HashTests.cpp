/*
 * Checks hash and identifier routines against fixed values, so a change that would alter stored or
 * exchanged results fails here. Three helpers turn input into a comparable form: a finished CRC,
 * an MD5 digest as hexadecimal text, and a reproducible byte pattern. The incremental hashes are
 * fed both whole and in pieces, which shows that their running state carries over between calls.
 * Where no fixed value is given, the tests compare two results that must differ, as for a changed
 * seed, length or byte. The remaining tests cover text forms, parsing and the conversion of file
 * times.
 */
#include "Runtime/Foundation/Files/DateTime.h"
#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/FoundationHash/FNV1a.h"
#include "Runtime/FoundationHash/MD5.h"
#include "Runtime/FoundationHash/MurmurHash.h"
#include "Runtime/FoundationHash/SpookyHash.h"
#include "Runtime/Foundation/Utilities/GUID.h"
#include "Runtime/Foundation/Utilities/Hash128.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// CRC32Finish serves at both ends: applied to 0 it gives the start state 0xFFFFFFFF, and applied
// to the running register it gives the checksum. With no bytes the two steps cancel, so empty text
// yields 0.
uint32_t Crc(const std::string& text)
{
    uint32_t crc = CRC32Finish(0);
    crc = CRC32Accumulate(crc, text.data(), text.size());
    return CRC32Finish(crc);
}

// Feeds the data in at most the given number of updates and returns the digest as lower-case
// hexadecimal text.
std::string Md5Hex(const void* data, size_t length, size_t pieces = 1)
{
    MD5Context context;
    MD5Init(&context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The added 1 rounds the step up so that no extra piece is left over: 80 bytes in 3 pieces
    // give a step of 27 and updates of 27, 27 and 26 bytes. For empty data in one piece the step
    // is 0, but the loop below then never runs.
    const size_t step = pieces > 1 ? length / pieces + 1 : length;
    for (size_t done = 0; done < length; done += step)
        MD5Update(&context, p + done, static_cast<ptrdiff_t>(std::min(step, length - done)));
    uint8_t digest[16];
    MD5Final(&context, digest);
    return Hash128ToString(digest);
}

// The multiplier is odd, so the values repeat only after 256 bytes and neighbours differ: 1, 8, 15
// and so on, wrapping at 256 (index 37 gives 260, stored as 4).
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}
} // namespace

TEST(CRC32, MatchesTheStandardCheckValueAndIsZeroForNoBytes)
{
    EXPECT_EQ(Crc(""), 0u);
    EXPECT_EQ(CRC32Finish(0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc("123456789"), 0xCBF43926u);
    // Fed in two pieces, the same as in one.
    uint32_t crc = CRC32Finish(0);
    crc = CRC32Accumulate(crc, "1234", 4);
    crc = CRC32Accumulate(crc, "56789", 5);
    EXPECT_EQ(CRC32Finish(crc), 0xCBF43926u);
}

// Checksums that stored data and peers already hold: each row's value, whole and fed in
// uneven pieces, must never change. The bytes are a fixed pseudo-random sequence, so every
// byte value occurs; the odd starts and lengths leave the blocks a fast path would take
// with a ragged head and tail.
TEST(CRC32, KeepsTheChecksumsOfStoredData)
{
    std::vector<uint8_t> noise(size_t(1) << 20);
    uint32_t x = 12345;
    for (uint8_t& b : noise)
    {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator, which wraps at 32 bits,
        // repeat after short periods; the lowest byte would cycle every 256 steps.
        b = static_cast<uint8_t>(x >> 24);
    }
    const uint8_t zero = 0x00;
    const uint8_t ones = 0xFF;
    // The rows point into the noise buffer and at the two single bytes above, so these must
    // outlive the table and the buffer must not be resized.
    struct Case
    {
        const char* name;
        const uint8_t* bytes;
        size_t length;
        uint32_t crc;
    } cases[] = {
        {"no bytes", noise.data(), 0, 0x00000000u},
        {"one zero byte", &zero, 1, 0xD202EF8Du},
        {"one 0xFF byte", &ones, 1, 0xFF000000u},
        {"1 MiB", noise.data(), noise.size(), 0x525477EAu},
        {"start 3, 1001 bytes", noise.data() + 3, 1001, 0x8FF7283Fu},
        {"start 3, 1002 bytes", noise.data() + 3, 1002, 0xB83D3857u},
        {"start 3, 1003 bytes", noise.data() + 3, 1003, 0x736B41CBu},
        {"start 3, 1005 bytes", noise.data() + 3, 1005, 0x2F6D079Cu},
        {"start 3, 1007 bytes", noise.data() + 3, 1007, 0x15D70AADu},
        {"start 1, all but the last 2 bytes", noise.data() + 1, noise.size() - 3, 0xDA14242Bu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CRC32Finish(CRC32Accumulate(CRC32Finish(0), c.bytes, c.length)), c.crc);
        // The sizes are used in turn and start again after the fifth. A row of 1001 bytes is fed
        // as 1, 3, 7, 13 and then the 977 that remain, so later pieces begin at odd offsets.
        const size_t pieces[] = {1, 3, 7, 13, 4101};
        uint32_t crc = CRC32Finish(0);
        for (size_t done = 0, i = 0; done < c.length; ++i)
        {
            const size_t piece = std::min(pieces[i % 5], c.length - done);
            crc = CRC32Accumulate(crc, c.bytes + done, piece);
            done += piece;
        }
        EXPECT_EQ(CRC32Finish(crc), c.crc);
    }
    // The state is the running register itself, not the finished value: callers may start
    // from any state, and no bytes leave it as it was (with or without a buffer).
    EXPECT_EQ(CRC32Accumulate(0x00000000u, noise.data(), 4096), 0xEFD9B2A1u);
    // Starts in the middle of a checksum, at an odd offset and with an odd length, so neither the
    // usual start state nor an even block hides a difference.
    EXPECT_EQ(CRC32Accumulate(0x12345678u, noise.data() + 5, 77), 0x234664BCu);
    EXPECT_EQ(CRC32Accumulate(0x12345678u, noise.data(), 0), 0x12345678u);
    EXPECT_EQ(CRC32Accumulate(0x12345678u, nullptr, 0), 0x12345678u);
}

TEST(HashStringFNV1a, KnownValuesAndSignExtendedBytes)
{
    EXPECT_EQ(HashStringFNV1a(""), 0x5902879Eu);
    EXPECT_EQ(HashStringFNV1a("abc"), 0x02062503u);
    // A zero-extending hash of "\xE9" would XOR in 0xE9 instead of 0xFFFFFFE9.
    uint32_t zeroExtended = (0x811C9DC5u ^ 0xE9u) * 16777619u;
    // These five steps repeat the hash's closing mix: applied to the bare start value 0x811C9DC5
    // they give 0x5902879E, the result expected above for empty text. Without them the inequality
    // below would hold merely because the mix was left out, and would say nothing about sign
    // extension.
    zeroExtended *= 0x2001u;
    zeroExtended ^= zeroExtended >> 7;
    zeroExtended *= 9u;
    zeroExtended ^= zeroExtended >> 17;
    zeroExtended *= 33u;
    EXPECT_NE(HashStringFNV1a("\xE9"), zeroExtended);
}

TEST(MD5, RfcVectorsAndTheOneAndTwoBlockFinalSteps)
{
    struct Case
    {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Md5Hex(c.text, std::strlen(c.text)), c.digest) << c.text;
        // In three pieces the 80-byte text arrives as 27, 27 and 26 bytes, so the last update
        // crosses the 64-byte block boundary with 54 bytes already buffered.
        EXPECT_EQ(Md5Hex(c.text, std::strlen(c.text), 3), c.digest) << c.text;
    }
    // 55 bytes end in one padded block, 56 and 64 need a second one.
    EXPECT_EQ(Md5Hex(Pattern(55).data(), 55), "8c3eb046bcdb1f0ffe75fdbaf890cf13");
    // Padding needs at least 9 bytes, one marker and eight for the length: 55 + 9 fills a block of
    // 64 exactly, while 56 + 9 is one too many. At 64 bytes the second block holds nothing but
    // padding.
    EXPECT_EQ(Md5Hex(Pattern(56).data(), 56), "d5e0fa3122448ddd3d843a9c5ed9e839");
    EXPECT_EQ(Md5Hex(Pattern(64).data(), 64), "7b412e00d38c31b0845a4f502d39d5e3");
}

TEST(MD5, IgnoresLengthsOfZeroOrLess)
{
    MD5Context context;
    MD5Init(&context);
    // The length is signed. Taken as unsigned, -3 would become a huge count and read far past the
    // text.
    MD5Update(&context, "abc", -3);
    MD5Update(&context, "abc", 0);
    EXPECT_EQ(context.count, 0u);
    uint8_t digest[16];
    MD5Final(&context, digest);
    EXPECT_EQ(Hash128ToString(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MurmurHash, PublishedVectorsAndTails)
{
    struct Case3
    {
        const char* text;
        uint32_t seed, hash;
    } cases3[] = {{"", 0, 0},
                  {"", 1, 0x514E28B7u},
                  {"", 0xFFFFFFFFu, 0x81F16F39u},
                  {"aaaa", 0x9747B28Cu, 0x5A97808Au},
                  {"Hello, world!", 0x9747B28Cu, 0x24884CBAu}};
    for (const Case3& c : cases3)
    {
        uint32_t out = 0;
        MurmurHash3_x86_32(c.text, std::strlen(c.text), c.seed, &out);
        EXPECT_EQ(out, c.hash) << c.text;
    }
    uint32_t zeros = 0;
    // The length is passed as a number because strlen would stop at the first zero byte. Four zero
    // bytes must not hash like empty input, which gives 0 for the same seed.
    MurmurHash3_x86_32("\0\0\0\0", 4, 0, &zeros);
    EXPECT_EQ(zeros, 0x2362F9DEu);

    // The empty tail and the length are mixed in even for no bytes.
    EXPECT_EQ(MurmurHash2A("", 0, 0xD00DD00Du), 0xE4263F0Fu);
    EXPECT_NE(MurmurHash2A("", 0, 0xD00DD00Du), 0xD00DD00Du);
    EXPECT_EQ(MurmurHash2A("abc", 3, 0x9747B28Cu), 0x4E0E2AA7u);
    // Eleven bytes make two 4-byte blocks and a tail of three, whereas the three bytes of the case
    // before are tail only.
    EXPECT_EQ(MurmurHash2A("hello world", 11, 0), 0x9DFC8997u);

    // 7, 8 and 9 bytes: every tail byte and the block count.
    const std::vector<uint8_t> bytes = Pattern(9);
    // Blocks are 8 bytes long, so 7 bytes are tail only, 8 are one block without a tail, and 9 are
    // a block and one tail byte.
    const uint64_t h7 = MurmurHash64A(bytes.data(), 7, 0xDEADBEEF00000000ull);
    const uint64_t h8 = MurmurHash64A(bytes.data(), 8, 0xDEADBEEF00000000ull);
    const uint64_t h9 = MurmurHash64A(bytes.data(), 9, 0xDEADBEEF00000000ull);
    EXPECT_NE(h7, h8);
    EXPECT_NE(h8, h9);
    std::vector<uint8_t> changed = bytes;
    changed[6] ^= 1;
    EXPECT_NE(MurmurHash64A(changed.data(), 7, 0xDEADBEEF00000000ull), h7);
}

TEST(SpookyHash, ShortAndLongPathsAreSeededAndSensitiveToEveryByte)
{
    const std::vector<uint8_t> bytes = Pattern(300);
    // The lengths lie on and beside multiples of 16 and around the switch at 192; 300 is the whole
    // pattern.
    for (size_t length : {0u, 15u, 16u, 31u, 32u, 191u, 192u, 193u, 288u, 300u})
    {
        // The two words carry the seed in and the hash out, so each call needs freshly set ones.
        // The second pair differs from this one only in its second seed word.
        uint64_t a1 = 1, a2 = 2;
        SpookyHash::Hash128(bytes.data(), length, &a1, &a2);
        uint64_t b1 = 1, b2 = 3;
        SpookyHash::Hash128(bytes.data(), length, &b1, &b2);
        EXPECT_TRUE(a1 != b1 || a2 != b2) << length;
        // Empty input has no last byte to change, and length - 1 would wrap around.
        if (length > 0)
        {
            std::vector<uint8_t> changed(bytes.begin(), bytes.begin() + length);
            changed[length - 1] ^= 0x80;
            uint64_t c1 = 1, c2 = 2;
            SpookyHash::Hash128(changed.data(), length, &c1, &c2);
            EXPECT_TRUE(a1 != c1 || a2 != c2) << length;
        }
    }
    // 191 bytes take Short; 192 bytes take the long path.
    uint64_t s1 = 7, s2 = 9, h1 = 7, h2 = 9;
    SpookyHash::Short(bytes.data(), 191, &s1, &s2);
    SpookyHash::Hash128(bytes.data(), 191, &h1, &h2);
    EXPECT_EQ(s1, h1);
    EXPECT_EQ(s2, h2);
    // The calls above overwrote the seeds with hashes; both pairs must start equal again, or the
    // inequality below would prove nothing.
    s1 = 7, s2 = 9, h1 = 7, h2 = 9;
    SpookyHash::Short(bytes.data(), 192, &s1, &s2);
    SpookyHash::Hash128(bytes.data(), 192, &h1, &h2);
    EXPECT_TRUE(s1 != h1 || s2 != h2);
}

TEST(GUID, TextWritesEachWordLeastSignificantNibbleFirst)
{
    GUID guid;
    // The other three words are left as constructed, and the 31 zeros expected below rely on their
    // being zero.
    guid.data[0] = 1;
    EXPECT_EQ(GUIDToString(guid), "1" + std::string(31, '0'));
    guid.data[0] = 0xA0000000u;
    EXPECT_EQ(GUIDToString(guid).substr(0, 8), "0000000a");
    guid.data[0] = 0x12345678u;
    EXPECT_EQ(GUIDToString(guid).substr(0, 8), "87654321");
}

TEST(GUID, InitDrawsRandomVersion4Identifiers)
{
    GUID a, b;
    // Init returns 0 on success; a failure ends the test here, before unset identifiers are
    // compared.
    ASSERT_EQ(a.Init(), 0);
    ASSERT_EQ(b.Init(), 0);
    EXPECT_NE(a, b);
    // Byte 7 (top byte of data[1]) carries the version, byte 8 (low byte of data[2]) the variant.
    EXPECT_EQ((a.data[1] >> 28) & 0xFu, 4u);
    // The two top bits of that byte must be binary 10, which leaves it between 0x80 and 0xBF.
    EXPECT_EQ((a.data[2] >> 6) & 0x3u, 2u);
}

TEST(Hash128, TextFormsAndParsing)
{
    Hash128 hash;
    EXPECT_EQ(Hash128ToString(hash), std::string(32, '0'));
    hash.bytes[0] = 0x01;
    hash.bytes[1] = 0xAB;
    EXPECT_EQ(Hash128ToString(hash), "01ab" + std::string(28, '0'));
    // Each word is written lowest byte first, so 0x04030201 reads 01020304 and the last word,
    // 0x10000000, ends in 10. The 22 zeros are 16 from the two middle words and 6 from the last.
    EXPECT_EQ(Hash128ToString(0x04030201u, 0, 0, 0x10000000u), "01020304" + std::string(22, '0') + "10");

    const std::string text = "00112233445566778899aabbccddeeff";
    EXPECT_EQ(Hash128ToString(StringToHash128(text)), text);
    EXPECT_EQ(Hash128ToString(StringToHash128("00112233445566778899AABBCCDDEEFF")), text);

    // 31 characters: 15 bytes, the odd last character ignored.
    const Hash128 odd = StringToHash128("ffffffffffffffffffffffffffffffF", 31);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(odd.bytes[i], 0xFF) << i;
    EXPECT_EQ(odd.bytes[15], 0);
    // 40 characters: the first 32.
    EXPECT_EQ(Hash128ToString(StringToHash128(text + "12345678")), text);
    // Non-hexadecimal characters count as 0.
    EXPECT_EQ(StringToHash128("XY", 2).bytes[0], 0);
    // The bad character still takes up its digit's place: X is a high digit of 0 and 5 stays the
    // low one.
    EXPECT_EQ(StringToHash128("X5", 2).bytes[0], 5);
}

TEST(DateTime, FileTimeToUnixTime)
{
    static_assert(sizeof(DateTime) == 8);
    DateTime epoch;
    // File times count units of 100 ns, 10000000 to a second; this count is the one that maps to
    // Unix second 0.
    FileTimeToUnixTime(116444736000000000ull, epoch);
    EXPECT_EQ(epoch.GetSeconds(), 0u);
    EXPECT_EQ(epoch.fraction, 0);
    DateTime later;
    // 15000000 units past the epoch are one whole second and 5000000 units, of which the fraction
    // keeps the low 16 bits.
    FileTimeToUnixTime(116444736015000000ull, later);
    EXPECT_EQ(later.lowSeconds, 1u);
    EXPECT_EQ(later.highSeconds, 0);
    EXPECT_EQ(later.fraction, 19264); // 5000000 modulo 65536
    // Seconds beyond 32 bits land in highSeconds.
    DateTime far;
    // 0x100000005 seconds is 2^32 + 5, hence 1 in the high part and 5 in the low one.
    FileTimeToUnixTime(116444736000000000ull + (0x100000005ull * 10000000ull), far);
    EXPECT_EQ(far.highSeconds, 1);
    EXPECT_EQ(far.lowSeconds, 5u);
}
