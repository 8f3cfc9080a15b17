/*
 * Checks the conversions between built-in field types that a safe binary read applies when the
 * stored type differs from the type the class now has. A case's bits become a one-field type tree
 * plus its bytes, which are then read twice: through a whole object read, and by calling the
 * registered converter by hand. Both results come back as zero-extended bit patterns, so one
 * expected number serves both paths. The converter table is reached through static calls and so is
 * shared between tests; those that look converters up clear it, register the built-in set, and
 * clear it again at the end. The remaining test compares the built-in list with the cases, so that
 * neither can gain a pair without the other.
 */
#include "Runtime/Serialization/BuiltinTypeConversions.h"

#include "Runtime/Serialization/Tests/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>
#include <string>
#include <utility>

using typetreetest::SafeRead;

namespace
{
// A stored field "m_Value" of the stored type, and its bytes.
struct StoredField
{
    TypeTree tree;
    std::vector<uint8_t> bytes;
};

// Gives the size in bytes for both stored and destination types. Any name not listed falls through
// to 1, which is right for UInt8, SInt8 and bool; a new wider type must be added here or its data
// is cut to one byte.
size_t WidthOf(const std::string& type)
{
    if (type == "UInt64" || type == "SInt64" || type == "double")
        return 8;
    if (type == "int" || type == "unsigned int" || type == "float")
        return 4;
    if (type == "UInt16" || type == "SInt16")
        return 2;
    return 1;
}

// Builds a root with a single child, so the root's byte size equals the child's. The names
// "Holder", "Base" and "m_Value" must stay in step with Holder below and with the BeginTransfer
// calls in ConvertDirectly.
StoredField MakeStored(const char* type, uint64_t bits, bool bigEndian)
{
    StoredField stored;
    TypeTree& tree = stored.tree;
    TypeTreeNode& root = tree.GetNodes()[0];
    root.m_TypeStrOffset = tree.InternString("Holder");
    root.m_NameStrOffset = tree.InternString("Base");
    const size_t width = WidthOf(type);
    root.m_ByteSize = int32_t(width);
    // The root reference is not used after this call, and the child is fetched by index each time,
    // so nothing here depends on references surviving the insertion.
    const size_t child = tree.AddChild(0);
    tree.GetNodes()[child].m_TypeStrOffset = tree.InternString(type);
    tree.GetNodes()[child].m_NameStrOffset = tree.InternString("m_Value");
    tree.GetNodes()[child].m_ByteSize = int32_t(width);
    stored.bytes.resize(width);
    // Copies only the low width bytes, so higher bits of the case value are dropped: 0x1234 as
    // UInt16 gives the bytes 34 12, and the reversal below turns them into 12 34 for big-endian
    // data.
    std::memcpy(stored.bytes.data(), &bits, width); // little-endian host
    if (bigEndian)
        std::reverse(stored.bytes.begin(), stored.bytes.end());
    return stored;
}

// The field the class now has: a value of T under "m_Value", pre-set to a marker so that an
// untouched field shows.
template <typename T> struct Holder
{
    T m_Value;
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
    }
};

// Reads the stored field into a field of the expected type; answers its bytes as bits.
template <typename T> uint64_t ReadAs(const StoredField& stored, bool bigEndian)
{
    Holder<T> holder;
    std::memset(&holder.m_Value, 0xCD, sizeof(T));
    SafeRead(stored.tree, stored.bytes, holder, bigEndian ? int(kSwapEndianess) : 0);
    // Starting from zero keeps the bytes above sizeof(T) clear, so a signed result is not
    // sign-extended here: an SInt8 of -127 comes back as 0x81.
    uint64_t bits = 0;
    std::memcpy(&bits, &holder.m_Value, sizeof(T));
    return bits;
}

// Turns a type name known only at run time into the matching ReadAs instantiation. The name is the
// destination type; the stored type travels inside the tree. An unknown name records a failure,
// and the returned 0 is just a filler.
uint64_t ReadAsType(const std::string& type, const StoredField& stored, bool bigEndian)
{
    if (type == "UInt64")
        return ReadAs<uint64_t>(stored, bigEndian);
    if (type == "SInt64")
        return ReadAs<int64_t>(stored, bigEndian);
    if (type == "int")
        return ReadAs<int32_t>(stored, bigEndian);
    if (type == "unsigned int")
        return ReadAs<uint32_t>(stored, bigEndian);
    if (type == "UInt16")
        return ReadAs<uint16_t>(stored, bigEndian);
    if (type == "SInt16")
        return ReadAs<int16_t>(stored, bigEndian);
    if (type == "UInt8")
        return ReadAs<uint8_t>(stored, bigEndian);
    if (type == "SInt8")
        return ReadAs<int8_t>(stored, bigEndian);
    if (type == "bool")
        return ReadAs<bool>(stored, bigEndian);
    if (type == "float")
        return ReadAs<float>(stored, bigEndian);
    if (type == "double")
        return ReadAs<double>(stored, bigEndian);
    ADD_FAILURE() << "no field type " << type;
    return 0;
}

constexpr uint64_t F32(float f)
{
    // The cast goes through uint32_t because bit_cast needs equal sizes; widening then leaves the
    // upper half zero, as in ReadAs. For example, 1.5f gives 0x3FC00000.
    return std::bit_cast<uint32_t>(f);
}
constexpr uint64_t F64(double d)
{
    return std::bit_cast<uint64_t>(d);
}

struct Case
{
    const char* stored;
    const char* expected;
    // Written as a plain number whatever the byte order; MakeStored does the reversing.
    uint64_t storedBits;
    // Zero-extended to 64 bits. An int of 0xFFFFFFFE (-2) is expected as 0xFFFE in SInt16 but as
    // 0xFFFFFFFFFFFFFFFE in UInt64. The int 16777217 is expected as 16777216.0f, since a float
    // cannot hold 2^24 + 1.
    uint64_t expectedBits; // the destination's bytes
    bool bigEndian = false;
};

// Every built-in pair at least once, with values whose high bits show sign extension and
// truncation, plus the cases the converters are known for.
const Case kCases[] = {
    {"float", "double", F32(1.5f), F64(1.5)},
    {"float", "double", F32(-0.1f), F64(double(-0.1f))},
    {"double", "float", F64(0.1), F32(0.1f)},
    {"double", "float", F64(-3.0e38), F32(-3.0e38f)},
    {"int", "float", 0xFFFFFFFD, F32(-3.0f)},
    {"int", "float", 16777217, F32(16777216.0f)},

    {"UInt64", "UInt64", 0xFEDCBA9876543281, 0xFEDCBA9876543281},
    {"UInt64", "SInt64", 0xFEDCBA9876543281, 0xFEDCBA9876543281},
    {"UInt64", "int", 0xFEDCBA9876543281, 0x76543281},
    {"UInt64", "int", 0x100000001, 1},
    {"UInt64", "unsigned int", 0xFEDCBA98F6543281, 0xF6543281},
    {"UInt64", "UInt16", 0xFEDCBA9876543281, 0x3281},
    {"UInt64", "SInt16", 0xFEDCBA987654A281, 0xA281},
    {"UInt64", "UInt8", 0xFEDCBA9876543281, 0x81},
    {"UInt64", "SInt8", 0xFEDCBA9876543281, 0x81},
    {"UInt64", "bool", 0x100000001, 1},
    {"UInt64", "bool", 0x100000000, 1},
    {"UInt64", "bool", 0, 0},

    {"int", "UInt64", 0xFFFFFFFE, 0xFFFFFFFFFFFFFFFE},
    {"int", "SInt64", 0xFFFFFFFE, uint64_t(int64_t(-2))},
    {"int", "SInt64", 0x7FFFFFFF, 0x7FFFFFFF},
    {"int", "int", 0x80000001, 0x80000001},
    {"int", "unsigned int", 0xFFFFFFFE, 0xFFFFFFFE},
    {"int", "UInt16", 0x12348765, 0x8765},
    {"int", "SInt16", 0xFFFFFFFE, 0xFFFE},
    {"int", "UInt8", 0x123456FE, 0xFE},
    {"int", "SInt8", 0xFFFFFFFE, 0xFE},
    {"int", "bool", 0x100, 1},
    {"int", "bool", 0, 0},

    {"unsigned int", "UInt64", 0xFFFFFFFE, 0xFFFFFFFE},
    {"unsigned int", "SInt64", 0xFFFFFFFE, 4294967294},
    {"unsigned int", "int", 0xFFFFFFFE, 0xFFFFFFFE},
    {"unsigned int", "unsigned int", 0x89ABCDEF, 0x89ABCDEF},
    {"unsigned int", "UInt16", 0x89ABCDEF, 0xCDEF},
    {"unsigned int", "SInt16", 0x89ABCDEF, 0xCDEF},
    {"unsigned int", "UInt8", 0x89ABCDEF, 0xEF},
    {"unsigned int", "SInt8", 0x89ABCDEF, 0xEF},
    {"unsigned int", "bool", 0x80000000, 1},

    {"UInt16", "UInt64", 0xFFFF, 0xFFFF},
    {"UInt16", "SInt64", 0x8281, 0x8281},
    {"UInt16", "int", 0xFFFF, 65535},
    {"UInt16", "unsigned int", 0x8281, 0x8281},
    {"UInt16", "UInt16", 0x8281, 0x8281},
    {"UInt16", "SInt16", 0x8281, 0x8281},
    {"UInt16", "UInt8", 0x8281, 0x81},
    {"UInt16", "UInt8", 0x1234, 0x34, true},
    {"UInt16", "SInt8", 0x8281, 0x81},
    {"UInt16", "bool", 0x0100, 1},

    {"SInt16", "UInt64", 0x8281, 0xFFFFFFFFFFFF8281},
    {"SInt16", "SInt64", 0xFFFF, uint64_t(int64_t(-1))},
    {"SInt16", "int", 0xFFFF, 0xFFFFFFFF},
    {"SInt16", "unsigned int", 0x8281, 0xFFFF8281},
    {"SInt16", "unsigned int", 0x7281, 0x7281},
    {"SInt16", "UInt16", 0x8281, 0x8281},
    {"SInt16", "SInt16", 0x8281, 0x8281},
    {"SInt16", "UInt8", 0x8281, 0x81},
    {"SInt16", "SInt8", 0x8281, 0x81},
    {"SInt16", "bool", 0x8000, 1},

    {"UInt8", "UInt64", 0x81, 0x81},
    {"UInt8", "SInt64", 0x81, 0x81},
    {"UInt8", "int", 0xFF, 0xFF},
    {"UInt8", "unsigned int", 0x81, 0x81},
    {"UInt8", "UInt16", 0x81, 0x81},
    {"UInt8", "SInt16", 0x81, 0x81},
    {"UInt8", "UInt8", 0x81, 0x81},
    {"UInt8", "SInt8", 0x81, 0x81},
    {"UInt8", "bool", 0x80, 1},
    {"UInt8", "bool", 0, 0},

    {"SInt8", "UInt64", 0x81, 0xFFFFFFFFFFFFFF81},
    {"SInt8", "SInt64", 0xFF, uint64_t(int64_t(-1))},
    {"SInt8", "int", 0x81, 0xFFFFFF81},
    {"SInt8", "int", 0x7F, 0x7F},
    {"SInt8", "unsigned int", 0x81, 0xFFFFFF81},
    {"SInt8", "UInt16", 0x81, 0xFF81},
    {"SInt8", "SInt16", 0x81, 0xFF81},
    {"SInt8", "UInt8", 0x81, 0x81},
    {"SInt8", "SInt8", 0x81, 0x81},
    {"SInt8", "bool", 0xFF, 1},

    {"bool", "UInt64", 0x02, 0x02},
    {"bool", "SInt64", 0x01, 0x01},
    {"bool", "int", 0x02, 0x02},
    {"bool", "unsigned int", 0x01, 0x01},
    {"bool", "UInt16", 0x02, 0x02},
    {"bool", "SInt16", 0x01, 0x01},
    {"bool", "UInt8", 0x02, 0x02},
    {"bool", "SInt8", 0x02, 0x02},
    {"bool", "bool", 0x02, 0x01}, // a bool holds only 0 or 1

    // Big-endian data: each stored value is reversed before it is converted.
    {"int", "SInt64", 0xFFFFFFFE, uint64_t(int64_t(-2)), true},
    {"UInt64", "unsigned int", 0x0102030405060708, 0x05060708, true},
    {"float", "double", F32(2.25f), F64(2.25), true},
    {"SInt16", "int", 0xFF80, 0xFFFFFF80, true},
};
// Calls the registered converter itself on the stored field (also for the pairs of equal
// types, which the reader serves without one); answers the destination's bytes.
uint64_t ConvertDirectly(const Case& c, const StoredField& stored)
{
    ConversionFunction* converter = SafeBinaryRead::FindConverter(c.stored, c.expected);
    if (converter == nullptr)
    {
        ADD_FAILURE() << "no converter " << c.stored << " -> " << c.expected;
        return 0;
    }
    MemoryCacheReader cacher(stored.bytes.data(), stored.bytes.size());
    SafeBinaryRead reader;
    reader.Init(stored.tree.Root(), 0, stored.bytes.size(), c.bigEndian ? int(kSwapEndianess) : 0)
        .StartReading(cacher, 0, stored.bytes.size());
    reader.BeginTransfer("Base", "Holder", nullptr, false);
    // Asks for the stored type, not the expected one, so the reader matches the field and stands
    // on its data without converting; the converter is then run by hand.
    EXPECT_EQ(reader.BeginTransfer("m_Value", c.stored, nullptr, false),
              SafeBinaryRead::kFastPathMatchesType);
    // All eight bytes carry the marker, so a converter that writes more than its destination's
    // width leaves a trace.
    uint64_t bits = 0xCDCDCDCDCDCDCDCD;
    converter(&bits, reader);
    // Closes the two open transfers, first the field and then the root.
    reader.EndTransfer();
    reader.EndTransfer();
    reader.GetCachedReader().End();
    const size_t width = WidthOf(c.expected);
    // A full-width result has no spare bytes to check, and shifting a 64-bit value by 64 would be
    // undefined. For UInt16 the mask is 0xFFFF.
    if (width < 8)
    {
        // Nothing beyond the destination's width is written.
        const uint64_t low = (uint64_t(1) << (8 * width)) - 1;
        EXPECT_EQ(bits & ~low, 0xCDCDCDCDCDCDCDCD & ~low) << c.stored << " -> " << c.expected;
        // Strips the marker so that the result compares with expectedBits: 0xCDCDCDCDCDCDCD81
        // becomes 0x81 for a one-byte type.
        bits &= low;
    }
    return bits;
}
} // namespace

TEST(BuiltinTypeConversions, EveryConverterConvertsItsStoredValue)
{
    SafeBinaryRead::CleanupConverterTable();
    RegisterBuiltinTypeConversions();
    for (const Case& c : kCases)
    {
        const StoredField stored = MakeStored(c.stored, c.storedBits, c.bigEndian);
        const uint64_t got = ReadAsType(c.expected, stored, c.bigEndian);
        // A mismatch does not stop the loop, so one run reports every failing case; the message
        // names the pair and the stored bits.
        EXPECT_EQ(got, c.expectedBits) << c.stored << " -> " << c.expected << " from 0x" << std::hex
                                       << c.storedBits << (c.bigEndian ? " big-endian" : "");
        EXPECT_EQ(ConvertDirectly(c, stored), c.expectedBits)
            << "converter " << c.stored << " -> " << c.expected << " from 0x" << std::hex << c.storedBits
            << (c.bigEndian ? " big-endian" : "");
    }
    SafeBinaryRead::CleanupConverterTable();
}

TEST(BuiltinTypeConversions, TheTableHoldsTheSeventyFivePairsAndTheCasesCoverThemAll)
{
    // Keys are std::string so that pairs compare by text rather than by pointer.
    std::set<std::pair<std::string, std::string>> registered;
    const BuiltinTypeConversion* table = GetBuiltinTypeConversions();
    for (int i = 0; i < kBuiltinTypeConversionCount; ++i)
    {
        EXPECT_TRUE(registered.emplace(table[i].storedType, table[i].expectedType).second)
            << "pair registered twice: " << table[i].storedType << " -> " << table[i].expectedType;
        EXPECT_NE(table[i].converter, nullptr);
    }
    // Three pairs involve float or double; the other 72 are eight stored integer types, bool
    // included, times nine destinations. SInt64 occurs only as a destination. The indexes 74 below
    // rely on this count too.
    EXPECT_EQ(registered.size(), 75u);
    // The table's first and last entries, in the registration order.
    EXPECT_STREQ(table[0].storedType, "float");
    EXPECT_STREQ(table[0].expectedType, "double");
    EXPECT_STREQ(table[74].storedType, "bool");
    EXPECT_STREQ(table[74].expectedType, "bool");

    std::set<std::pair<std::string, std::string>> covered;
    for (const Case& c : kCases)
    {
        EXPECT_TRUE(registered.count({c.stored, c.expected})) << c.stored << " -> " << c.expected;
        covered.emplace(c.stored, c.expected);
    }
    // Equality works both ways: a table entry without a case fails here, as does a case without an
    // entry.
    EXPECT_EQ(covered, registered);
}

TEST(BuiltinTypeConversions, PairsOutsideTheTableKeepTheField)
{
    SafeBinaryRead::CleanupConverterTable();
    RegisterBuiltinTypeConversions();
    // Shows that the table is filled; with an empty one the null checks below would pass without
    // proving anything.
    EXPECT_NE(SafeBinaryRead::FindConverter("int", "SInt64"), nullptr);
    struct Absent
    {
        const char* stored;
        const char* expected;
    };
    const Absent absent[] = {{"float", "int"}, {"UInt16", "float"}, {"double", "SInt64"}, {"SInt64", "int"}};
    for (const Absent& a : absent)
    {
        EXPECT_EQ(SafeBinaryRead::FindConverter(a.stored, a.expected), nullptr)
            << a.stored << " -> " << a.expected;
        // No byte of 0x40 equals the marker's 0xCD, so even a raw copy of the stored data would
        // show up.
        const StoredField stored = MakeStored(a.stored, 0x4040404040404040, false);
        const uint64_t marker = ReadAsType(a.expected, stored, false);
        // The absent pairs end in int, float or SInt64, so only widths 4 and 8 occur; a narrower
        // destination would need its own marker value.
        const uint64_t untouched = WidthOf(a.expected) == 8 ? 0xCDCDCDCDCDCDCDCD : 0xCDCDCDCD;
        EXPECT_EQ(marker, untouched) << a.stored << " -> " << a.expected;
    }
    // A registration replaces the entry for its pair.
    SafeBinaryRead::RegisterConverter("float", "int", GetBuiltinTypeConversions()[0].converter);
    EXPECT_EQ(SafeBinaryRead::FindConverter("float", "int"), GetBuiltinTypeConversions()[0].converter);
    SafeBinaryRead::CleanupConverterTable();
}
