/*
 * Checks Md5 against published digests and against itself when the same bytes arrive in different
 * pieces. Md5Hex runs Update, Finish and ToHexString on a fresh object and serves as the one-shot
 * reference, while the other tests call the steps themselves to vary them. Finish comes before the
 * digest is read, and Reset comes before an object takes a new message. Hex digits are expected in
 * upper case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plugin/kernel/IO/Md5.h"

namespace
{
std::string Md5Hex(const std::string& text)
{
    nbprv::Md5 md5;
    md5.Update(text.data(), static_cast<unsigned>(text.size()));
    md5.Finish();
    return md5.ToHexString();
}

// Bytes that differ from position to position, so that a misplaced byte changes the digest.
std::string PatternBytes(size_t length)
{
    std::string bytes(length, '\0');
    uint32_t x = 12345;
    for (char& c : bytes)
    {
        // Unsigned arithmetic wraps modulo 2^32, so every run and platform gets the same bytes.
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, the lowest 8 after at most 256 steps,
        // so the byte is taken from bits 16 to 23.
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

TEST(Md5Test, MatchesPublishedVectors)
{
    const struct
    {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        // Lengths around the padding boundaries (56 bytes leave no room for the length).
        {std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
        {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
        {std::string(63, 'a'), "B06521F39153D618550606BE297466D5"},
        {std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
        {std::string(65, 'a'), "C743A45E0D2E6A95CB859ADAE0248435"},
        {std::string(119, 'a'), "8A7BD0732ED6A28CE75F6DABC90E1613"},
        {std::string(120, 'a'), "5F61C0CCAD4CAC44C75FF505E1F1E537"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5Hex(c.input), c.digest) << "length " << c.input.size();
}

TEST(Md5Test, EmptyMessageDigestBytesAndBase64)
{
    nbprv::Md5 md5;
    // Finish without any Update is valid and gives the digest of the empty message.
    md5.Finish();
    const unsigned char expected[16] = {0xD4, 0x1D, 0x8C, 0xD9, 0x8F, 0x00, 0xB2, 0x04,
                                        0xE9, 0x80, 0x09, 0x98, 0xEC, 0xF8, 0x42, 0x7E};
    EXPECT_EQ(std::vector<unsigned char>(md5.GetDigest(), md5.GetDigest() + 16),
              std::vector<unsigned char>(expected, expected + 16));
    // The 16 bytes are five groups of three and one byte left over, so the text has 24 characters
    // and ends in two padding signs.
    EXPECT_EQ(md5.ToBase64String(), "1B2M2Y8AsgTpgAmY7PhCfg==");
}

TEST(Md5Test, PiecesGiveTheOneShotDigest)
{
    const std::string data = PatternBytes(1000);
    const std::string whole = Md5Hex(data);
    // The sizes lie around the 56-byte padding limit and the 64-byte block. 1 fills blocks byte by
    // byte, and 333 spans several blocks in a call and leaves a last piece of 1 byte.
    for (const size_t piece : {1u, 55u, 56u, 63u, 64u, 65u, 333u})
    {
        nbprv::Md5 md5;
        for (size_t offset = 0; offset < data.size(); offset += piece)
        {
            const size_t n = std::min(piece, data.size() - offset);
            md5.Update(data.data() + offset, static_cast<unsigned>(n));
            md5.Update(data.data(), 0); // an empty piece changes nothing
        }
        md5.Finish();
        EXPECT_EQ(md5.ToHexString(), whole) << "pieces of " << piece;
    }
}

TEST(Md5Test, MillionBytesInLargePieces)
{
    const std::string chunk(10000, 'a');
    nbprv::Md5 md5;
    // 100 pieces of 10000 make the million. 10000 is 156 blocks of 64 plus 16 bytes, so a partly
    // filled block must be carried from one call to the next.
    for (int i = 0; i < 100; ++i)
        md5.Update(chunk.data(), static_cast<unsigned>(chunk.size()));
    md5.Finish();
    EXPECT_EQ(md5.ToHexString(), "7707D6AE4E027C70EEA2A935C2296F21");
}

TEST(Md5Test, FinishDoesNotResetAndResetStartsANewMessage)
{
    nbprv::Md5 md5;
    md5.Update("abc", 3);
    md5.Finish();
    ASSERT_EQ(md5.ToHexString(), "900150983CD24FB0D6963F7D28E17F72");

    // Without Reset the next bytes continue the padded message, so the digest is not that of
    // "abc" alone.
    md5.Update("abc", 3);
    md5.Finish();
    EXPECT_NE(md5.ToHexString(), "900150983CD24FB0D6963F7D28E17F72");

    md5.Reset();
    md5.Update("abc", 3);
    md5.Finish();
    EXPECT_EQ(md5.ToHexString(), "900150983CD24FB0D6963F7D28E17F72");
}
} // namespace
