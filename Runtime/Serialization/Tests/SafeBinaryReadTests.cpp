/*
 * Checks how SafeBinaryRead fills an object from bytes whose layout is given by a stored type
 * tree, which may differ from the fields the code asks for. The usual path fills a small struct,
 * turns it into a TypeTree and a byte vector with BuildTree and WriteStreamed, and reads those
 * back into the same or another struct through SafeRead. Tests that need an object range, a
 * resource image or a nested reader set the reader up by hand. Damaged input is made by
 * overwriting a count in valid bytes, and LogRecorder then shows what was reported. The name
 * conversion and converter tables are shared by the whole process, so a test that fills one
 * empties it before it ends.
 */
#include "Runtime/Serialization/SafeBinaryRead.h"

#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/BuiltinTypeConversions.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/TypeTreeTestSupport.h"

#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using typetreetest::BuildTree;
using typetreetest::LogRecorder;
using typetreetest::SafeRead;
using typetreetest::WriteStreamed;

namespace
{
// The text must match the reader's report exactly in wording, as the tests below count its
// occurrences to prove that damaged data is reported once and not per field.
const std::string kCorrupted =
    "The file 'MemoryStream' is corrupted! Remove it and launch zelva again!\n[Position out of bounds!]";

// The stored form for several tests. The string between the two numbers has a variable length, so
// the position of "c" can't be known from the types alone.
struct ABC
{
    int32_t a = 0;
    std::string b;
    float c = 0;
    static const char* GetTypeString() { return "Thing"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};

// Shares the type name "Thing" with ABC so that its fields are matched against the same stored
// type, but asks for them in the opposite order. The -1 defaults differ from every written value,
// so a field that was not read shows up.
struct CA
{
    float c = -1;
    int32_t a = -1;
    static const char* GetTypeString() { return "Thing"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(c, "c");
        transfer.Transfer(a, "a");
    }
};

// Keeps the stored order but never asks for "b", so the reader has to step over a string nobody
// reads.
struct AC
{
    int32_t a = -1;
    float c = -1;
    static const char* GetTypeString() { return "Thing"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(c, "c");
    }
};

// Reads "c" under its new name "m_Cee", and a field the data never had.
struct Renamed
{
    float m_Cee = -1;
    int32_t m_Missing = 77;
    // Starts as true so that a false result can only come from the query in Transfer.
    bool readMissing = true;
    static const char* GetTypeString() { return "Thing"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Cee, "m_Cee");
        transfer.Transfer(m_Missing, "m_Missing");
        // The query is about the latest Transfer call, so it has to stay directly behind the one
        // for m_Missing.
        readMissing = transfer.DidReadLastProperty();
    }
};

// "a" is now a float.
struct AsFloat
{
    float a = -1;
    static const char* GetTypeString() { return "Thing"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(a, "a"); }
};
} // namespace

TEST(SafeBinaryRead, FieldsReadByNameInAnyOrderAndUnaskedFieldsAreSkipped)
{
    ABC written;
    written.a = 42;
    // These 19 characters need one byte of padding: 4 for "a", 4 for the length, 19 + 1 for the
    // text, so "c" starts at byte 28.
    written.b = "a string in between";
    written.c = 2.5f;
    const TypeTree tree = BuildTree(written);
    const std::vector<uint8_t> bytes = WriteStreamed(written);

    CA reordered;
    // Created before the first read so that the empty-log check at the end covers all three reads:
    // reordering or leaving out fields is normal and reports nothing.
    LogRecorder log;
    EXPECT_TRUE(SafeRead(tree, bytes, reordered));
    EXPECT_EQ(reordered.c, 2.5f);
    EXPECT_EQ(reordered.a, 42);

    AC skipping;
    EXPECT_TRUE(SafeRead(tree, bytes, skipping));
    EXPECT_EQ(skipping.a, 42);
    EXPECT_EQ(skipping.c, 2.5f);

    ABC same;
    EXPECT_TRUE(SafeRead(tree, bytes, same));
    EXPECT_EQ(same.a, 42);
    EXPECT_EQ(same.b, written.b);
    EXPECT_EQ(same.c, 2.5f);
    EXPECT_TRUE(log.Get().empty());
}

TEST(SafeBinaryRead, RenamedFieldsAreFoundThroughRegisteredNameConversions)
{
    ABC written;
    written.c = 9.75f;
    const TypeTree tree = BuildTree(written);
    const std::vector<uint8_t> bytes = WriteStreamed(written);

    // Without a conversion the field is missing and keeps its value.
    Renamed plain;
    SafeRead(tree, bytes, plain);
    EXPECT_EQ(plain.m_Cee, -1);
    EXPECT_EQ(plain.m_Missing, 77);
    EXPECT_FALSE(plain.readMissing);

    // A per-reader table.
    AllowNameConversions local(false);
    // Registration takes the stored name first and the new name second, while Allows and Find take
    // the new name first. Swapping them would register the opposite direction.
    RegisterAllowNameConversion(local, "Thing", "c", "m_Cee");
    EXPECT_TRUE(local.Allows("Thing", "m_Cee", "c"));
    Renamed viaLocal;
    // The table is handed to this one read, so the global table stays empty and the next read,
    // which gets no table, still can't find "c".
    SafeRead(tree, bytes, viaLocal, 0, &local);
    EXPECT_EQ(viaLocal.m_Cee, 9.75f);

    // The global table, under another type name only for that type.
    RegisterAllowNameConversion("OtherThing", "c", "m_Cee");
    Renamed otherType;
    SafeRead(tree, bytes, otherType);
    EXPECT_EQ(otherType.m_Cee, -1);
    RegisterAllowNameConversion("Thing", "c", "m_Cee");
    RegisterAllowNameConversion("Thing", "c", "m_Cee"); // a repeated registration keeps one copy
    // The list found under the new name holds the accepted old names; a second copy would make its
    // size 2.
    EXPECT_EQ(GetAllowNameConversions().Find("Thing", "m_Cee")->size(), 1u);
    Renamed viaGlobal;
    SafeRead(tree, bytes, viaGlobal);
    EXPECT_EQ(viaGlobal.m_Cee, 9.75f);
    EXPECT_EQ(viaGlobal.m_Missing, 77);
    EXPECT_FALSE(viaGlobal.readMissing);
    // The table outlives the test. An entry left for "Thing" would break the first part of this
    // test, which relies on "c" not being found, if it ran again in the same process.
    GetAllowNameConversions().Clear();
}

TEST(SafeBinaryRead, NameConversionsInDerivedTypesCoverTheClassAndEveryDerivedClass)
{
    // A small family of classes (IDs the engine leaves free): base, derived, derived again,
    // and an unrelated one.
    static const struct
    {
        // A base of -1 marks a class without a base. The array is static because the lambda below
        // captures nothing and can still use it.
        ClassIDType id, base;
        const char* name;
    } family[] = {{317, -1, "RenameBase"},
                  {318, 317, "RenameDerived"},
                  {319, 318, "RenameDerivedAgain"},
                  {316, -1, "RenameUnrelated"}};
    // Class registration lasts as long as the process, so a repeated run of the test must not
    // register the same IDs again.
    static bool registered = false;
    if (!registered)
    {
        // The classes register through their hook, which builds the derived-from matrix.
        registered = true;
        RegisterInitializeClassCallback(
            317,
            []
            {
                for (const auto& c : family)
                    Object::RegisterClass(c.id, c.base, c.name, 64, nullptr, false, false);
            },
            nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
    }
    // Class 319 reaches 317 only through 318, so this proves that indirect descent is known.
    // Without it the checks on derived classes below would say nothing about name conversions.
    ASSERT_TRUE(Object::IsDerivedFromClassID(319, 317));

    RegisterAllowNameConversionInDerivedTypes("RenameBase", "m_Old", "m_New");
    // Held by reference, so the entry registered further down is visible through it too.
    const AllowNameConversions& table = GetAllowNameConversions();
    EXPECT_TRUE(table.Allows("RenameBase", "m_New", "m_Old"));
    EXPECT_TRUE(table.Allows("RenameDerived", "m_New", "m_Old"));
    EXPECT_TRUE(table.Allows("RenameDerivedAgain", "m_New", "m_Old"));
    EXPECT_FALSE(table.Allows("RenameUnrelated", "m_New", "m_Old"));
    // A conversion works one way: data stored as "m_Old" may be read as "m_New", not the reverse.
    EXPECT_FALSE(table.Allows("RenameDerived", "m_Old", "m_New"));

    // A name that is no registered class still gets its own entry.
    RegisterAllowNameConversionInDerivedTypes("NoSuchClassAnywhere", "old", "new");
    EXPECT_TRUE(table.Allows("NoSuchClassAnywhere", "new", "old"));
    GetAllowNameConversions().Clear();
    EXPECT_TRUE(GetAllowNameConversions().Empty());
}

TEST(SafeBinaryRead, OtherStoredTypesConvertOnlyThroughARegisteredConverter)
{
    ABC written;
    written.a = -7;
    const TypeTree tree = BuildTree(written);
    const std::vector<uint8_t> bytes = WriteStreamed(written);

    // Other tests in the same process may have registered converters, so the table is emptied to
    // make sure that none exists from int to float.
    SafeBinaryRead::CleanupConverterTable();
    AsFloat kept;
    SafeRead(tree, bytes, kept);
    // The stored int is -7. With no converter the float is neither reinterpreted from those bytes
    // nor zeroed, but keeps its default.
    EXPECT_EQ(kept.a, -1);

    RegisterBuiltinTypeConversions();
    AsFloat converted;
    SafeRead(tree, bytes, converted);
    EXPECT_EQ(converted.a, -7.0f);
    SafeBinaryRead::CleanupConverterTable();
    EXPECT_EQ(SafeBinaryRead::FindConverter("int", "float"), nullptr);
}

namespace
{
// m_After lies behind a list of variable-size elements, so it is read correctly only if the end of
// the list is found correctly.
struct Strings
{
    std::vector<std::string> m_List;
    int32_t m_After = 0;
    static const char* GetTypeString() { return "Strings"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_List, "m_List");
        transfer.Transfer(m_After, "m_After");
    }
};

// A composite with a fixed size of 8 bytes, used both as an array element and as a nested field.
struct Point
{
    int32_t x = 0;
    float y = 0;
    static const char* GetTypeString() { return "Point"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct Arrays
{
    dynamic_array<int32_t> m_Ints;
    std::vector<Point> m_Points;
    std::vector<uint8_t> m_Bytes;
    uint64_t m_Wide = 0;
    static const char* GetTypeString() { return "Arrays"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Ints, "m_Ints");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Transfer(m_Wide, "m_Wide");
    }
};
} // namespace

TEST(SafeBinaryRead, VariableSizeElementsAreLocatedByWalkingFromTheCachedElement)
{
    Strings written;
    // The texts have 3, 5 and 27 characters, so an element's position can't be computed as index
    // times size; it depends on the lengths of those before it.
    written.m_List = {"one", "three", "a much longer fifth element"};
    written.m_After = 1234;
    const TypeTree tree = BuildTree(written);
    const std::vector<uint8_t> bytes = WriteStreamed(written);
    Strings read;
    // Old content has to be replaced, not appended to.
    read.m_List = {"old"};
    EXPECT_TRUE(SafeRead(tree, bytes, read));
    EXPECT_EQ(read.m_List, written.m_List);
    EXPECT_EQ(read.m_After, 1234);
}

TEST(SafeBinaryRead, FixedSizeArraysReadInBothByteOrders)
{
    Arrays written;
    for (int32_t i = 0; i < 5; ++i)
        written.m_Ints.push_back(i * 1000 - 1);
    written.m_Points = {{1, 1.5f}, {-2, 2.5f}, {3, -3.5f}};
    // Three bytes are no multiple of four, so m_Wide is read correctly only if writer and reader
    // agree on where the array ends.
    written.m_Bytes = {1, 2, 3};
    // All eight bytes differ, so a partial or wrong swap can't give the same number.
    written.m_Wide = 0x0102030405060708ull;
    const TypeTree tree = BuildTree(written);

    for (bool swap : {false, true})
    {
        // One tree serves both runs because it describes types and names, not byte order. The
        // writer's template argument and the reader's kSwapEndianess flag must therefore change
        // together.
        const std::vector<uint8_t> bytes =
            swap ? WriteStreamed<true>(written) : WriteStreamed<false>(written);
        Arrays read;
        EXPECT_TRUE(SafeRead(tree, bytes, read, swap ? int(kSwapEndianess) : 0)) << swap;
        EXPECT_EQ(std::vector<int32_t>(read.m_Ints.begin(), read.m_Ints.end()),
                  std::vector<int32_t>(written.m_Ints.begin(), written.m_Ints.end()));
        ASSERT_EQ(read.m_Points.size(), 3u);
        EXPECT_EQ(read.m_Points[1].x, -2);
        EXPECT_EQ(read.m_Points[2].y, -3.5f);
        EXPECT_EQ(read.m_Bytes, written.m_Bytes);
        EXPECT_EQ(read.m_Wide, 0x0102030405060708ull) << swap;
    }
}

TEST(SafeBinaryRead, RootUnderAnotherNameLogsTheAssertionAndIsStillRead)
{
    ABC written;
    written.a = 5;
    const TypeTree tree = BuildTree(written);
    const std::vector<uint8_t> bytes = WriteStreamed(written);
    LogRecorder log;
    AC read;
    SafeRead(tree, bytes, read, 0, nullptr, "OtherRoot");
    EXPECT_EQ(read.a, 5);
    // The differing root name is reported once but doesn't stop the read: "a" was still found
    // above.
    EXPECT_EQ(log.Count("name != m_OldBaseType.Name ()"), 1u);
}

namespace
{
struct Versioned
{
    int32_t m_Value = 0;
    // Not serialized. It picks the version that Transfer declares: 2 when zero, 3 otherwise, so
    // one struct can play both the older and the newer code.
    int stored = 0;
    bool current = false, old1 = false, le2 = false, le0 = false;
    static const char* GetTypeString() { return "Versioned"; }
    template <class T> void Transfer(T& transfer)
    {
        // Declared before the queries, since IsCurrentVersion compares the stored version with
        // this one.
        transfer.SetVersion(stored == 0 ? 2 : 3);
        current = transfer.IsCurrentVersion();
        old1 = transfer.IsOldVersion(1);
        le2 = transfer.IsVersionSmallerOrEqual(2);
        le0 = transfer.IsVersionSmallerOrEqual(0);
        transfer.Transfer(m_Value, "m_Value");
    }
};
} // namespace

TEST(SafeBinaryRead, VersionQueriesCompareTheStoredVersion)
{
    Versioned written;
    TypeTree tree = BuildTree(written); // stored version 2
    const std::vector<uint8_t> bytes = WriteStreamed(written);
    Versioned same;
    SafeRead(tree, bytes, same);
    EXPECT_TRUE(same.current);
    EXPECT_FALSE(same.old1);
    EXPECT_TRUE(same.le2);
    EXPECT_FALSE(same.le0);

    // Node 0 is the root, which carries the version of the whole object. Changing it makes the
    // same bytes look as if version 1 had written them: with 3 declared, the data is not current,
    // equals old version 1 and is at most 2.
    tree.GetNodes()[0].m_Version = 1;
    Versioned newer;
    newer.stored = 1; // the code now declares 3
    SafeRead(tree, bytes, newer);
    EXPECT_FALSE(newer.current);
    EXPECT_TRUE(newer.old1);
    EXPECT_TRUE(newer.le2);
}

// ---------------------------------------------------------------------------------------------
// Counts read from the data

namespace
{
// The tail behind the text shows whether an accepted length still leaves the next field inside the
// data.
struct OneString
{
    std::string m_Text;
    int32_t m_Tail = 0;
    static const char* GetTypeString() { return "OneString"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Text, "m_Text");
        transfer.Transfer(m_Tail, "m_Tail");
    }
};

struct OneArray
{
    dynamic_array<int32_t> m_Values;
    static const char* GetTypeString() { return "OneArray"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_Values, "m_Values"); }
};

// Overwrites four bytes in place, in the machine's byte order, and leaves the buffer size alone.
// The caller must make sure that at + 4 bytes exist.
void PutCount(std::vector<uint8_t>& bytes, size_t at, int32_t count)
{
    std::memcpy(bytes.data() + at, &count, 4);
}
} // namespace

TEST(SafeBinaryRead, CountsThatCannotFitInTheRemainingDataLeaveTheContainerEmpty)
{
    OneString written;
    written.m_Text = "hello";
    written.m_Tail = 3;
    const TypeTree stringTree = BuildTree(written);
    const std::vector<uint8_t> stringBytes = WriteStreamed(written); // 4 + 5 + 3 pad + 4

    OneArray array;
    array.m_Values = {1, 2, 3};
    const TypeTree arrayTree = BuildTree(array);
    const std::vector<uint8_t> arrayBytes = WriteStreamed(array); // 4 + 12

    struct Case
    {
        const char* what;
        bool isString;
        int32_t count;
        // Whether the container takes the count. This is separate from tailReads: a string of 12
        // is valid in itself but swallows the tail, so the read still ends out of bounds.
        bool accepted;
        bool tailReads; // the field after the string still lies in the data
    };
    // Both buffers have 16 bytes, 12 of them behind the count. A string of 8 ends where the tail
    // starts, 8 + 4 = 12. An array of 3 needs 12 bytes and one of 4 needs 16. The counts
    // 0x40000000 and 0x80000000 times 4 wrap to 0 in 32 bits, so a size check done in 32 bits
    // would let them through.
    const Case cases[] = {
        {"string with room for the tail", true, 8, true, true},
        {"string up to the end", true, 12, true, false}, // 12 bytes remain after the length
        {"string one too many", true, 13, false, false},
        {"string huge", true, 0x7FFFFFFF, false, false},
        {"string negative", true, -1, false, false},
        {"array fits exactly", false, 3, true, true},
        {"array needs 16 bytes of 12", false, 4, false, false},
        {"array huge", false, 0x40000000, false, false},
        {"array negative", false, int32_t(0x80000000), false, false},
    };
    for (const Case& c : cases)
    {
        LogRecorder log;
        std::vector<uint8_t> bytes = c.isString ? stringBytes : arrayBytes;
        PutCount(bytes, 0, c.count);
        bool inBounds;
        size_t size;
        if (c.isString)
        {
            OneString read;
            // Filled beforehand so that a size of 0 proves that a refused count empties the
            // container instead of leaving the old content.
            read.m_Text = "previous";
            inBounds = SafeRead(stringTree, bytes, read);
            size = read.m_Text.size();
            if (c.tailReads)
            {
                EXPECT_EQ(read.m_Tail, 3) << c.what;
            }
        }
        else
        {
            OneArray read;
            read.m_Values = {9};
            inBounds = SafeRead(arrayTree, bytes, read);
            size = read.m_Values.size();
        }
        EXPECT_EQ(size, c.accepted ? size_t(c.count) : 0u) << c.what;
        // The array has no tail, so for its rows tailReads simply says that the whole read stays
        // in bounds.
        EXPECT_EQ(inBounds, c.tailReads) << c.what;
        EXPECT_EQ(log.Count(kCorrupted), c.tailReads ? 0u : 1u) << c.what;
        // Together with the line above: one damaged object gives exactly one log entry, even if a
        // field behind the bad count can't be read either.
        EXPECT_EQ(log.Get().size(), c.tailReads ? 0u : 1u) << c.what;
    }
}

TEST(SafeBinaryRead, CountsAreCheckedAgainstTheObjectRangeNotTheWholeBuffer)
{
    // Two objects back to back: the first one's count may not reach into the second.
    OneArray first;
    first.m_Values = {1, 2};
    const TypeTree tree = BuildTree(first);
    std::vector<uint8_t> bytes = WriteStreamed(first);
    // Taken before the second object is appended: 4 bytes of count and 2 * 4 of values, 12 in all.
    const size_t firstSize = bytes.size();
    std::vector<uint8_t> second = WriteStreamed(first);
    bytes.insert(bytes.end(), second.begin(), second.end());
    // With the count, 4 + 20 = 24 bytes are exactly the length of the buffer, so a check against
    // the buffer would accept it. The object ends at 12.
    PutCount(bytes, 0, 5); // 20 bytes: inside the buffer, beyond the object

    LogRecorder log;
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    SafeBinaryRead reader;
    // The cacher covers both objects, while Init and StartReading get the range of the first. That
    // range is what the count has to be checked against.
    reader.Init(tree.Root(), 0, firstSize, 0).StartReading(cacher, 0, firstSize);
    OneArray read;
    reader.Transfer(read, "Base");
    EXPECT_TRUE(read.m_Values.empty());
    EXPECT_TRUE(reader.GetCachedReader().IsOutOfBounds());
    EXPECT_EQ(log.Count(kCorrupted), 1u);
}

namespace
{
struct Blob
{
    std::vector<uint8_t> m_Data;
    uint32_t m_Size = 0;
    static const char* GetTypeString() { return "Blob"; }
    template <class T> void Transfer(T& transfer)
    {
        // The order matters when reading: this call delivers the size, the resize makes room for
        // it, and only then may the bytes be copied to data(). When writing, m_Size must already
        // equal m_Data.size(), or the resize would change the data being written.
        transfer.TransferTypeless(&m_Size, "m_Data");
        m_Data.resize(m_Size);
        transfer.TransferTypelessData(m_Size, m_Data.data());
    }
};
} // namespace

TEST(SafeBinaryRead, TypelessDataReadsItsBytesAndRefusesCountsBeyondTheData)
{
    Blob written;
    written.m_Data = {10, 20, 30, 40, 50};
    written.m_Size = 5;
    const TypeTree tree = BuildTree(written);
    std::vector<uint8_t> bytes = WriteStreamed(written);

    Blob read;
    EXPECT_TRUE(SafeRead(tree, bytes, read));
    EXPECT_EQ(read.m_Size, 5u);
    EXPECT_EQ(read.m_Data, written.m_Data);

    LogRecorder log;
    PutCount(bytes, 0, 0x7FFFFFF0);
    Blob huge;
    EXPECT_FALSE(SafeRead(tree, bytes, huge));
    // A refused count comes back as 0, so the resize in Transfer asks for nothing instead of
    // almost 2 GB.
    EXPECT_EQ(huge.m_Size, 0u);
    EXPECT_EQ(log.Count(kCorrupted), 1u);
}

namespace
{
// Uses the type name of Strings but asks for its last field alone, which forces the reader to walk
// over m_List to find it.
struct AfterOnly
{
    int32_t m_After = -1;
    static const char* GetTypeString() { return "Strings"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_After, "m_After"); }
};
} // namespace

TEST(SafeBinaryRead, WalkingOverACorruptArrayNeverLeavesTheData)
{
    // "m_List" is skipped by walking: its corrupt count sends later fields past the data,
    // which then read as zeros with one report.
    Strings written;
    written.m_List = {"x", "y"};
    written.m_After = 55;
    const TypeTree tree = BuildTree(written);
    std::vector<uint8_t> bytes = WriteStreamed(written);
    // A count far too large, a negative one and one that is moderate but still more than the data
    // holds.
    for (int32_t count : {0x7FFFFFFF, -5, 100})
    {
        std::vector<uint8_t> corrupt = bytes;
        PutCount(corrupt, 0, count);
        LogRecorder log;
        AfterOnly read;
        EXPECT_FALSE(SafeRead(tree, corrupt, read)) << count;
        // The default is -1, so 0 shows that the field was written with zeros and not just left
        // alone.
        EXPECT_EQ(read.m_After, 0) << count;
        EXPECT_EQ(log.Count(kCorrupted), 1u) << count;
    }
    // The undamaged bytes give the real value, so the zeros above come from the count and not from
    // skipping the list as such.
    AfterOnly fine;
    EXPECT_TRUE(SafeRead(tree, bytes, fine));
    EXPECT_EQ(fine.m_After, 55);
}

// ---------------------------------------------------------------------------------------------
// Resource images

namespace
{
struct Pixels
{
    dynamic_array<uint32_t> m_Pixels;
    static const char* GetTypeString() { return "Pixels"; }
    template <class T> void Transfer(T& transfer)
    {
        // Has to come before the array it applies to: the stored data then holds a count and an
        // offset into the image in place of the elements.
        transfer.EnableResourceImage(kStreamingResourceImage);
        transfer.Transfer(m_Pixels, "m_Pixels");
    }
};

// An image file of `size` bytes holding 0, 1, 2 ... as 32-bit words.
std::string WriteImageFile(size_t words)
{
    // The process ID keeps test processes running at the same time from overwriting each other's
    // file.
    const std::string path = ::testing::TempDir() + "safe_binary_read_image_" + std::to_string(getpid()) + ".resS";
    FILE* f = std::fopen(path.c_str(), "wb");
    // Word i lies at byte 4 * i and holds i, so a value read back tells which offset it came from.
    for (uint32_t i = 0; i < words; ++i)
        std::fwrite(&i, 4, 1, f);
    std::fclose(f);
    return path;
}
} // namespace

TEST(SafeBinaryRead, ResourceImageArraysAreCheckedAgainstTheImage)
{
    Pixels layout;
    const TypeTree tree = BuildTree(layout);
    const std::string path = WriteImageFile(16); // 64 bytes
    ResourceImage image(path, true);
    ASSERT_EQ(image.GetSize(), 64u);

    struct Case
    {
        // The offset counts bytes, not elements.
        int32_t count, offset;
        bool accepted;
    };
    // The image has 64 bytes. 4 words from byte 8 end at 24, and 16 words from 0 end exactly at
    // 64. 15 words from 8 would end at 68, and one word from 64 starts at the very end. Negative
    // counts and offsets are refused as well.
    const Case cases[] = {{4, 8, true},   {16, 0, true},  {15, 8, false},
                          {1, 64, false}, {-1, 0, false}, {1, -4, false}};
    for (const Case& c : cases)
    {
        // The row number is a pointer difference, so c has to stay a reference into the array.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        std::vector<uint8_t> bytes(8);
        PutCount(bytes, 0, c.count);
        PutCount(bytes, 4, c.offset);
        LogRecorder log;
        MemoryCacheReader cacher(bytes.data(), bytes.size());
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, bytes.size(), 0);
        cache.StartReading(cacher, 0, bytes.size());
        ResourceImageGroup group;
        // The group must be set before the transfer, with the image in the slot that Pixels
        // enables.
        group.resourceImages[kStreamingResourceImage] = &image;
        cache.SetResourceImageGroup(group);
        Pixels read;
        reader.Transfer(read, "Base");
        // The image applies to the array alone and is no longer active once the object has been
        // read, accepted or not.
        EXPECT_EQ(cache.GetActiveResourceImage(), nullptr);
        if (c.accepted)
        {
            ASSERT_EQ(read.m_Pixels.size(), size_t(c.count)) << c.count << " " << c.offset;
            // The array points into the image instead of holding a copy, so the image has to
            // outlive it; here it is declared outside the loop. With offset 8 the first element is
            // word 2.
            EXPECT_FALSE(read.m_Pixels.owns_data());
            EXPECT_EQ(read.m_Pixels[0], uint32_t(c.offset / 4));
            EXPECT_TRUE(log.Get().empty());
        }
        else
        {
            EXPECT_TRUE(read.m_Pixels.empty()) << c.count << " " << c.offset;
            ASSERT_EQ(log.Get().size(), 1u) << c.count << " " << c.offset;
            EXPECT_NE(log.Get()[0].find("Resource image for 'MemoryStream'"), std::string::npos);
        }
        cache.End();
    }
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------------------------

namespace
{
struct Outer
{
    // Puts m_Point at byte 4, so a nested reader that started at the beginning of the object would
    // read the wrong values.
    int32_t m_Before = 0;
    Point m_Point;
    static const char* GetTypeString() { return "Outer"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Before, "m_Before");
        transfer.Transfer(m_Point, "m_Point");
    }
};
} // namespace

TEST(SafeBinaryRead, NestedReaderContinuesOnTheCurrentField)
{
    Outer written;
    written.m_Before = 1;
    written.m_Point = {77, 0.25f};
    const TypeTree tree = BuildTree(written);
    const std::vector<uint8_t> bytes = WriteStreamed(written);

    MemoryCacheReader cacher(bytes.data(), bytes.size());
    SafeBinaryRead outer;
    outer.Init(tree.Root(), 0, bytes.size(), 0).StartReading(cacher, 0, bytes.size());
    AllowNameConversions names(false);
    outer.SetAllowNameConversions(&names);
    ASSERT_EQ(outer.BeginTransfer("Base", "Outer", nullptr, false), SafeBinaryRead::kMatchesType);
    // The root reports kMatchesType and this field the fast path result; both mean that the stored
    // type is the one asked for. The field stays open until EndTransfer, and the nested reader
    // depends on that.
    ASSERT_EQ(outer.BeginTransfer("m_Point", "Point", nullptr, false), SafeBinaryRead::kFastPathMatchesType);
    EXPECT_EQ(outer.GetCurrentBytePosition(), 4u);
    EXPECT_STREQ(outer.GetActiveOldTypeTreeIterator().Name(), "m_Point");

    SafeBinaryRead inner;
    // Initialised from a reader instead of a tree: it takes over the open field as its root, its
    // position in the data and the name conversion table.
    inner.Init(outer);
    EXPECT_EQ(inner.GetAllowNameConversions(), &names);
    Point read;
    inner.Transfer(read, "m_Point");
    EXPECT_EQ(read.x, 77);
    EXPECT_EQ(read.y, 0.25f);
    // The nested reader finishes first. Then each of the two BeginTransfer calls gets its
    // EndTransfer, innermost first, before the outer reader ends.
    inner.GetCachedReader().End();
    outer.EndTransfer();
    outer.EndTransfer();
    outer.GetCachedReader().End();
}

namespace
{
// Reference-like elements: the stored element type names another class than the one asked.
template <const char* kTypeName> struct Reference
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
    static const char* GetTypeString() { return kTypeName; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};
// Named arrays, because a string literal can't be a template argument.
constexpr char kObjectReference[] = "PPtr<Object>";
constexpr char kTextureReference[] = "PPtr<Texture>";
constexpr char kPlainType[] = "Plain";
constexpr char kOtherPlainType[] = "OtherPlain";

template <class Element> struct References
{
    std::vector<Element> m_List;
    static const char* GetTypeString() { return "References"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_List, "m_List"); }
};
} // namespace

TEST(SafeBinaryRead, ReferenceElementsReadUnderAnotherReferenceTypeOnly)
{
    References<Reference<kObjectReference>> written;
    written.m_List.resize(2);
    written.m_List[0].m_FileID = 1;
    // Needs more than 32 bits, so a path ID cut to an int would be noticed.
    written.m_List[1].m_PathID = 0x1234567890;
    const TypeTree tree = BuildTree(written);
    const std::vector<uint8_t> bytes = WriteStreamed(written);

    References<Reference<kTextureReference>> read;
    EXPECT_TRUE(SafeRead(tree, bytes, read));
    ASSERT_EQ(read.m_List.size(), 2u);
    EXPECT_EQ(read.m_List[0].m_FileID, 1);
    EXPECT_EQ(read.m_List[1].m_PathID, 0x1234567890);

    // Elements of other composite types are no references: with another type name they stay
    // as they were.
    References<Reference<kPlainType>> plainWritten;
    plainWritten.m_List.resize(1);
    plainWritten.m_List[0].m_FileID = 5;
    const TypeTree plainTree = BuildTree(plainWritten);
    References<Reference<kOtherPlainType>> plainRead;
    SafeRead(plainTree, WriteStreamed(plainWritten), plainRead);
    // The count is still honoured, so the list has one element, but that element keeps its default
    // of 0 instead of the stored 5.
    ASSERT_EQ(plainRead.m_List.size(), 1u);
    EXPECT_EQ(plainRead.m_List[0].m_FileID, 0);
}
