// The state packer of network views: every kind round-trips through a bit stream in its wire
// form, and with a delta buffer an unchanged value costs one bit while the next state always
// holds the value in effect.

#include "Platform/PeerKit/PeerKit.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Network/NetworkStatePacker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Two hex digits come from each used byte, high half first. A partly filled last byte is printed
// whole, so a stream holding one true bit gives "80": the bit sits at the top and the other seven
// are zero.
std::string Hex(const PeerKit::BitStream& stream)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < stream.GetNumberOfBytesUsed(); ++i)
    {
        text += digits[stream.GetData()[i] >> 4];
        text += digits[stream.GetData()[i] & 15];
    }
    return text;
}

// A state buffer holding the given ints, as a packer with a delta buffer records them.
std::vector<uint8_t> IntState(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> state;
    for (int32_t value : values)
    {
        const size_t at = state.size();
        state.resize(at + 4);
        // The bytes are copied in the machine's own order, which is how the packer keeps its
        // records. The wire form differs: there the high byte goes first, as the "0102" row below
        // shows.
        std::memcpy(state.data() + at, &value, 4);
    }
    return state;
}

// One row of the round-trip table. The size is held in bits because the bytes alone can't tell a
// one-bit bool from a full byte. Both functions take the packer by reference, so the same row runs
// against a writer and then a reader.
struct PlainCase
{
    const char* name;
    size_t bits;
    std::string hex; // the wire bytes (last one padded with zero bits); empty: not pinned here
    std::function<void(StatePacker&)> write;
    // Reads into a fresh variable and compares it with what the write function sent.
    std::function<void(StatePacker&)> readAndCheck;
};

// These packers have no delta buffer, so no changed bit goes before a value and each kind costs
// its full width.
TEST(NetworkViewStatePacker, EveryKindRoundTripsInItsWireForm)
{
    const PlainCase cases[] = {
        {"bool", 1, "80",
         [](StatePacker& p)
         {
             bool v = true;
             p.Serialize(v);
         },
         [](StatePacker& p)
         {
             bool v = false;
             p.Serialize(v);
             EXPECT_TRUE(v);
         }},
        {"char", 8, "7a",
         [](StatePacker& p)
         {
             char v = 'z';
             p.Serialize(v);
         },
         [](StatePacker& p)
         {
             char v = 0;
             p.Serialize(v);
             EXPECT_EQ(v, 'z');
         }},
        {"short", 16, "0102",
         [](StatePacker& p)
         {
             // The two bytes differ, so the expected text also fixes their order: high byte first.
             int16_t v = 0x0102;
             p.Serialize(v);
         },
         [](StatePacker& p)
         {
             int16_t v = 0;
             p.Serialize(v);
             EXPECT_EQ(v, 0x0102);
         }},
        {"int", 32, "fffffffe",
         [](StatePacker& p)
         {
             int32_t v = -2;
             p.Serialize(v);
         },
         [](StatePacker& p)
         {
             int32_t v = 0;
             p.Serialize(v);
             EXPECT_EQ(v, -2);
         }},
        {"float", 32, "3f800000",
         [](StatePacker& p)
         {
             float v = 1.0f;
             // The 0.1 is the allowed delta. Without a delta buffer there is nothing to compare
             // with, so the float goes out in full.
             p.Serialize(v, 0.1f);
         },
         [](StatePacker& p)
         {
             float v = 0;
             p.Serialize(v, 0.1f);
             EXPECT_EQ(v, 1.0f);
         }},
        {"Vector3", 96, "3f80000040000000c0400000",
         [](StatePacker& p)
         {
             Vector3f v(1.0f, 2.0f, -3.0f);
             p.Serialize(v, 0.1f);
         },
         [](StatePacker& p)
         {
             Vector3f v;
             p.Serialize(v, 0.1f);
             EXPECT_TRUE(v.x == 1.0f && v.y == 2.0f && v.z == -3.0f);
         }},
        {"Quaternion", 128, "00000000000000003f0000003f800000",
         [](StatePacker& p)
         {
             // The quaternion is not of unit length (0.25 + 1 = 1.25 squared). Getting it back
             // exactly shows that the packer doesn't normalise it.
             Quaternionf v(0.0f, 0.0f, 0.5f, 1.0f);
             p.Serialize(v, 0.1f);
         },
         [](StatePacker& p)
         {
             // Starts at 9 in each component because two of the expected values are 0: a component
             // the reader skipped would otherwise pass unnoticed.
             Quaternionf v(9.0f, 9.0f, 9.0f, 9.0f);
             p.Serialize(v, 0.1f);
             EXPECT_TRUE(v.x == 0.0f && v.y == 0.0f && v.z == 0.5f && v.w == 1.0f);
         }},
        {"view ID", 16, "",
         [](StatePacker& p)
         {
             // Only the size and the round trip are checked for this row, since its hex text is
             // left empty.
             NetworkViewID v = NetworkViewID::AllocatedID(7);
             p.Serialize(v);
         },
         [](StatePacker& p)
         {
             NetworkViewID v;
             p.Serialize(v);
             EXPECT_EQ(v, NetworkViewID::AllocatedID(7));
         }},
        {"string", 40, "0003616263",
         [](StatePacker& p)
         {
             // A 16-bit length and then the characters: 16 + 3 * 8 = 40 bits, with 0003 in front
             // of 616263.
             std::string v = "abc";
             p.Serialize(v);
         },
         [](StatePacker& p)
         {
             std::string v;
             p.Serialize(v);
             EXPECT_EQ(v, "abc");
         }},
    };
    for (const PlainCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PeerKit::BitStream stream;
        // The last argument picks the direction: false writes to the stream, true reads from it.
        // Serialize is the same call in both cases.
        StatePacker writer(&stream, false);
        c.write(writer);
        EXPECT_TRUE(writer.HasWritten());
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits);
        if (!c.hex.empty())
        {
            EXPECT_EQ(Hex(stream), c.hex);
        }
        // The reader works on the stream just written. Reading has its own position, which still
        // stands at the first bit.
        StatePacker reader(&stream, true);
        c.readAndCheck(reader);
        EXPECT_TRUE(reader.NoErrors());
        // The count is in bits, so even the bool row has to end at exactly 0, with no padding left
        // over.
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }
}

// A failed read is reported through NoErrors and not by the call itself, so a caller has to ask
// after reading.
TEST(NetworkViewStatePacker, AReadPastTheEndClearsNoErrorsAndKeepsTheValue)
{
    PeerKit::BitStream stream;
    // Only 16 bits are available while the int below asks for 32. The read fails as a whole and
    // takes no half value, which is why 42 survives.
    stream.Write(static_cast<int16_t>(5));
    StatePacker reader(&stream, true);
    int32_t value = 42;
    reader.Serialize(value);
    EXPECT_FALSE(reader.NoErrors());
    EXPECT_EQ(value, 42);

    PeerKit::BitStream bytes;
    bytes.Write("ab", 2);
    StatePacker blockReader(&bytes, true);
    // Three bytes are asked for and two are there. Only the error flag is checked for blocks; what
    // the array holds afterwards is not.
    char block[3] = {0, 0, 0};
    blockReader.Serialize(block, 3);
    EXPECT_FALSE(blockReader.NoErrors());
}

TEST(NetworkViewStatePacker, UnchangedValuesCostOneBitAndTheNextStateKeepsThem)
{
    const std::vector<uint8_t> previous = IntState({5, 9});
    PeerKit::BitStream stream;
    std::vector<uint8_t> next;
    // The packer gets the buffer to fill and the state to compare with. Values are matched by
    // position, so each side must serialize the same kinds in the same order.
    StatePacker writer(&stream, &next, previous.data(), static_cast<int>(previous.size()), false);
    int32_t a = 5, b = 9;
    writer.Serialize(a);
    writer.Serialize(b);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 2u);
    // HasWritten tells whether a value changed, not whether the stream has bits: two flag bits are
    // in it here and the answer is still false.
    EXPECT_FALSE(writer.HasWritten());
    EXPECT_EQ(next, previous);

    // A changed value: one 1 bit, then the value; the next state takes the new value.
    PeerKit::BitStream changed;
    std::vector<uint8_t> next2;
    StatePacker writer2(&changed, &next2, previous.data(), static_cast<int>(previous.size()), false);
    int32_t c = 5, d = 10;
    writer2.Serialize(c);
    writer2.Serialize(d);
    // One flag for the unchanged 5, then one flag and 32 bits for the 10: 34 bits.
    EXPECT_EQ(changed.GetNumberOfBitsUsed(), 2u + 32u);
    EXPECT_TRUE(writer2.HasWritten());
    EXPECT_EQ(next2, IntState({5, 10}));

    // The reader with the same previous state gets both values back and records them.
    std::vector<uint8_t> received;
    StatePacker reader(&changed, &received, previous.data(), static_cast<int>(previous.size()), true);
    // Both start at 0, so the 5 can only come from the previous state: the stream holds just its
    // flag.
    int32_t e = 0, f = 0;
    reader.Serialize(e);
    reader.Serialize(f);
    EXPECT_TRUE(reader.NoErrors());
    EXPECT_EQ(e, 5);
    EXPECT_EQ(f, 10);
    EXPECT_EQ(received, IntState({5, 10}));
}

TEST(NetworkViewStatePacker, AnEmptyStreamWithADeltaBufferYieldsThePreviousValues)
{
    const std::vector<uint8_t> previous = IntState({3, -4});
    // With no bits at all, even the changed flag can't be read. Each value then falls back to its
    // previous one, while NoErrors still turns false.
    PeerKit::BitStream empty;
    std::vector<uint8_t> next;
    StatePacker reader(&empty, &next, previous.data(), static_cast<int>(previous.size()), true);
    int32_t a = 0, b = 0;
    reader.Serialize(a);
    reader.Serialize(b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, -4);
    EXPECT_FALSE(reader.NoErrors());
    // The fallback values are recorded too, so the next state stays complete after a failed read.
    EXPECT_EQ(next, previous);
}

TEST(NetworkViewStatePacker, AShortPreviousStateReadsAsZeros)
{
    // Holds 4 bytes, so the first int is covered and the second and third would start at offsets 4
    // and 8, past its end.
    const std::vector<uint8_t> previous = IntState({8});
    PeerKit::BitStream stream;
    std::vector<uint8_t> next;
    StatePacker writer(&stream, &next, previous.data(), static_cast<int>(previous.size()), false);
    int32_t same = 8, zero = 0, seven = 7;
    writer.Serialize(same);  // against 8: 1 bit
    writer.Serialize(zero);  // beyond the previous state: against 0, 1 bit
    writer.Serialize(seven); // against 0: changed
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u + 1u + 33u);
    // The new state has all 12 bytes, longer than the one it was compared with, so the next
    // comparison covers the three ints.
    EXPECT_EQ(next, IntState({8, 0, 7}));
}

TEST(NetworkViewStatePacker, AFloatWithinItsDeltaIsUnchangedSoDriftIsSentOnceItExceedsIt)
{
    float base = 1.0f;
    std::vector<uint8_t> previous(4);
    std::memcpy(previous.data(), &base, 4);

    // The values and deltas are multiples of 0.25, which a float holds exactly, so the row that
    // sits right on the limit is not blurred by rounding.
    struct Case
    {
        float value;
        float maxDelta;
        size_t bits;
        // What the next state must hold. A withheld value leaves the old one in place, so small
        // moves add up: with a delta of 0.5, going from 1.0 to 1.5 and then 1.75 sends the last,
        // since 0.75 is measured from 1.0. Had 1.5 been recorded, the step of 0.25 would be
        // withheld.
        float recorded;
    } cases[] = {{1.5f, 0.5f, 1, 1.0f},    // moved by exactly the delta: unchanged, old value kept
                 {1.75f, 0.5f, 33, 1.75f}, // beyond it: sent
                 {1.0f, -1.0f, 33, 1.0f},  // a delta of -1 sends every value
                 {0.75f, 0.25f, 1, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        PeerKit::BitStream stream;
        std::vector<uint8_t> next;
        StatePacker writer(&stream, &next, previous.data(), 4, false);
        float value = c.value;
        writer.Serialize(value, c.maxDelta);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.value;
        float recorded = 0.0f;
        // Stops the test on a wrong size, because the copy below reads four bytes.
        ASSERT_EQ(next.size(), 4u);
        std::memcpy(&recorded, next.data(), 4);
        EXPECT_EQ(recorded, c.recorded) << c.value;
    }
}

TEST(NetworkViewStatePacker, ABoolAlwaysCostsOneBit)
{
    // A bool takes one byte in the record, here true, and both values are tried against it.
    const std::vector<uint8_t> previous = {1};
    for (bool value : {true, false})
    {
        PeerKit::BitStream plain;
        StatePacker writer(&plain, false);
        writer.Serialize(value);
        EXPECT_EQ(plain.GetNumberOfBitsUsed(), 1u);
        EXPECT_TRUE(writer.HasWritten());

        PeerKit::BitStream delta;
        std::vector<uint8_t> next;
        StatePacker deltaWriter(&delta, &next, previous.data(), 1, false);
        deltaWriter.Serialize(value);
        // No separate changed flag is spent: it would cost as much as the value.
        EXPECT_EQ(delta.GetNumberOfBitsUsed(), 1u);
        // Changed only when it differs from the previous state.
        EXPECT_EQ(deltaWriter.HasWritten(), !value);
        EXPECT_EQ(next, std::vector<uint8_t>{static_cast<uint8_t>(value ? 1 : 0)});

        // Starts as the opposite of the expected value, so a read that did nothing would fail.
        bool read = !value;
        std::vector<uint8_t> received;
        StatePacker reader(&delta, &received, previous.data(), 1, true);
        reader.Serialize(read);
        EXPECT_EQ(read, value);
        EXPECT_EQ(received, next);
    }
}

TEST(NetworkViewStatePacker, StringsWithADeltaBufferAreSentWhenTheyChange)
{
    // The record of a text: 32-bit length, then its characters.
    std::vector<uint8_t> previous = {3, 0, 0, 0, 'a', 'b', 'c'};
    PeerKit::BitStream same;
    std::vector<uint8_t> next;
    StatePacker writer(&same, &next, previous.data(), static_cast<int>(previous.size()), false);
    std::string text = "abc";
    writer.Serialize(text);
    EXPECT_EQ(same.GetNumberOfBitsUsed(), 1u);
    EXPECT_FALSE(writer.HasWritten());
    EXPECT_EQ(next, previous);

    PeerKit::BitStream changed;
    std::vector<uint8_t> next2;
    StatePacker writer2(&changed, &next2, previous.data(), static_cast<int>(previous.size()), false);
    std::string other = "xy";
    writer2.Serialize(other);
    // One flag, a 16-bit length and two characters. The whole new text is sent, not its difference
    // from "abc", and the wire length is half as wide as the one in the record.
    EXPECT_EQ(changed.GetNumberOfBitsUsed(), 1u + 16u + 16u);
    EXPECT_TRUE(writer2.HasWritten());
    EXPECT_EQ(next2, (std::vector<uint8_t>{2, 0, 0, 0, 'x', 'y'}));

    std::string read;
    std::vector<uint8_t> received;
    StatePacker reader(&changed, &received, previous.data(), static_cast<int>(previous.size()), true);
    reader.Serialize(read);
    EXPECT_EQ(read, "xy");
    EXPECT_EQ(received, next2);

    // A record whose length runs past the buffer reads as an empty previous text.
    std::vector<uint8_t> broken = {200, 0, 0, 0, 'a'};
    PeerKit::BitStream empty;
    std::vector<uint8_t> next3;
    StatePacker writer3(&empty, &next3, broken.data(), static_cast<int>(broken.size()), false);
    std::string nothing;
    writer3.Serialize(nothing);
    EXPECT_EQ(empty.GetNumberOfBitsUsed(), 1u);
}

TEST(NetworkViewStatePacker, ByteBlocksCarryOnlyTheirBytes)
{
    PeerKit::BitStream stream;
    char out[4] = {1, 2, 3, 4};
    StatePacker writer(&stream, false);
    // No length goes out with a block: four bytes give exactly eight hex digits. The reader has to
    // know the size beforehand.
    writer.Serialize(out, 4);
    EXPECT_EQ(Hex(stream), "01020304");
    char in[4] = {};
    StatePacker reader(&stream, true);
    reader.Serialize(in, 4);
    EXPECT_TRUE(reader.NoErrors());
    EXPECT_EQ(std::memcmp(in, out, 4), 0);
}
} // namespace
