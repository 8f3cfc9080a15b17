/*
 * Checks how a colour is laid out in memory and in a stream, and the arithmetic of the float
 * colour. The stream tests pass ColorRGBA32::Transfer a small fake stream, which records the
 * version, field name and bytes it is given. The written bytes are then fed to a second fake set
 * to read, so both directions run with and without byte swapping.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Foundation/Math/Color.h"

namespace
{
// A minimal stream back end: 4-byte integers are stored in native (little-endian) order,
// or byte-swapped when swap is set, as the swapping back ends do.
struct FakeTransfer
{
    bool swap = false;
    bool reading = false;
    int version = 0;
    std::string lastField;
    std::vector<uint8_t> bytes;
    // Advances by four with each read; bytes must hold at least that many more, since nothing here
    // checks the end.
    size_t readPos = 0;

    void SetVersion(int v) { version = v; }
    bool ConvertEndianess() const { return swap; }
    void Transfer(uint32_t& value, const char* name)
    {
        lastField = name;
        uint8_t b[4];
        if (reading)
        {
            std::memcpy(b, bytes.data() + readPos, 4);
            readPos += 4;
            // Reversing the four bytes is its own inverse, so reading and writing use the same
            // step.
            if (swap)
                std::swap(b[0], b[3]), std::swap(b[1], b[2]);
            std::memcpy(&value, b, 4);
        }
        else
        {
            std::memcpy(b, &value, 4);
            if (swap)
                std::swap(b[0], b[3]), std::swap(b[1], b[2]);
            bytes.insert(bytes.end(), b, b + 4);
        }
    }
};
} // namespace

// The word 0x44332211 and the bytes 11 22 33 44 agree on a little-endian machine.
TEST(ColorRGBA32, WordLayoutHasRedInTheLowByte)
{
    ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.GetUInt32(), 0x44332211u);
    uint8_t raw[4];
    std::memcpy(raw, &c, 4);
    EXPECT_EQ(raw[0], 0x11);
    EXPECT_EQ(raw[3], 0x44);
    EXPECT_EQ(ColorRGBA32(0x44332211u), c);
    EXPECT_EQ(ColorRGBA32(0xFFFFFFFFu), ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(std::string(ColorRGBA32::GetTypeString()), "ColorRGBA");
}

// A swapping stream reverses each word, so the colour has to hand it a word already reversed:
// stored as 44 33 22 11, it comes out as 11 22 33 44.
TEST(ColorRGBA32, SerializedBytesAreRGBAOnEveryStream)
{
    for (bool swap : {false, true})
    {
        ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
        FakeTransfer writer;
        writer.swap = swap;
        c.Transfer(writer);
        EXPECT_EQ(writer.version, 2);
        EXPECT_EQ(writer.lastField, "rgba");
        ASSERT_EQ(writer.bytes.size(), 4u);
        EXPECT_EQ(writer.bytes, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44})) << "swap " << swap;
        // Writing does not change the colour.
        EXPECT_EQ(c, ColorRGBA32(0x11, 0x22, 0x33, 0x44));

        // The reader gets the same swap setting as the writer, and must undo it to return the same
        // colour.
        FakeTransfer reader;
        reader.swap = swap;
        reader.reading = true;
        reader.bytes = writer.bytes;
        ColorRGBA32 back;
        back.Transfer(reader);
        EXPECT_EQ(back, c) << "swap " << swap;
    }
}

// The comparisons at 0 and 1 show that Lerp returns its ends, and a colour made from three values
// has alpha 1.
TEST(ColorRGBAf, ComponentArithmetic)
{
    ColorRGBAf a(0.2f, 0.4f, 0.6f, 1.0f), b(1.0f, 0.5f, 0.0f, 0.5f);
    EXPECT_EQ(a * b, ColorRGBAf(0.2f, 0.2f, 0.0f, 0.5f));
    EXPECT_EQ(Lerp(a, b, 0.0f), a);
    EXPECT_EQ(Lerp(a, b, 1.0f), b);
    EXPECT_EQ(ColorRGBAf(1, 1, 1).a, 1.0f);
    EXPECT_EQ((a + b).r, 1.2f);
}
