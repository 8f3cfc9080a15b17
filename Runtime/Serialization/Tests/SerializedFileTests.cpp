// Opening serialized files written by the test writer: header rules, metadata of the
// supported versions in both byte orders, object ranges, class-ID patches, and reading
// objects through the streamed and the type-tree-driven back ends.

#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace sfwriter;

namespace
{
// A test class: an int and an array of ints (class ID 312 is free in the engine table).
class SFThing : public EditorExtension
{
    // The ID 312 here has to agree with the callback registration in EnsureClasses, the Produce
    // call in MakeThing and the type written by OneObjectFile.
    ZELVA_DECLARE_OBJECT_CLASS(SFThing, "SFThing", EditorExtension, 312, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    SFThing(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    void Reset() override
    {
        // resetCount is not transferred, so it shows which back end ran: the streamed read leaves
        // it at 0, the tolerant read raises it to 1. m_Values is left as it was.
        ++resetCount;
        m_A = 0;
    }
    // One template serves the type tree, the written bytes and the reads, so the order and names
    // of these calls are the stored layout. The base class part adds no bytes: an object with
    // three values takes 4 + 4 + 12 = 20.
    template <class T> void Transfer(T& transfer)
    {
        EditorExtension::Transfer(transfer);
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_Values, "m_Values");
    }
    int32_t m_A = 0;
    std::vector<int32_t> m_Values;
    int resetCount = 0;
};
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SFThing)

// The stored layout of an older SFThing: one int that was renamed.
struct OldThing
{
    // Stored ahead of m_A, so a reader going by position would put this value into SFThing::m_A,
    // while one going by name finds the right field.
    int32_t m_Old = 0;
    int32_t m_A = 0;
    // Returns the name of the class that will read these bytes, so the stored tree stands for an
    // SFThing although the fields differ.
    static const char* GetTypeString() { return "SFThing"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Old, "m_Old");
        transfer.Transfer(m_A, "m_A");
    }
};

// Every helper that needs an object comes through here by way of MakeThing, so a test can run
// alone or in any order and still find the class table set up.
void EnsureClasses()
{
    // Class registration is process-wide, so it runs once however many tests ask for it.
    static bool done = false;
    if (done)
        return;
    done = true;
    Object::StaticInitialize();
    // The callback has to be in place before InitializeAllClasses runs, or class 312 would be
    // missing when MakeThing asks for it.
    RegisterInitializeClassCallback(
        312, [] { SFThing::RegisterClass(); }, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
}

struct ObjectDeleter
{
    // Leaves the instance-ID table too: a freed object left there would be walked by later tests.
    void operator()(Object* object) const { Object::DestroyObjectLocked(object); }
};
// Builds an SFThing with the given contents; MakeThing(0, {}) is the blank target for most reads.
// The result owns the object and destroys it through ObjectDeleter, not through plain delete.
std::unique_ptr<SFThing, ObjectDeleter> MakeThing(int32_t a, std::vector<int32_t> values)
{
    EnsureClasses();
    Object* object = Object::Produce(312, 0, kMemBaseObject, kCreateObjectDefault);
    // The unchecked cast relies on class 312 being SFThing, which EnsureClasses has just arranged.
    SFThing* thing = static_cast<SFThing*>(object);
    thing->m_A = a;
    thing->m_Values = std::move(values);
    return std::unique_ptr<SFThing, ObjectDeleter>(thing);
}

// One type (the class's own tree) and one object.
WriterDescription OneObjectFile(uint32_t version, bool bigEndian, bool typeTrees = true)
{
    // The read tests look for exactly these values, m_A 7 and m_Values 1, 2, 3, so a change here
    // has to be carried over to them.
    auto thing = MakeThing(7, {1, 2, 3});
    WriterDescription d;
    // Engine version and target platform keep the defaults of WriterDescription. Tests that depend
    // on the engine version set it themselves, and the platform is expected to read back as 5.
    d.version = version;
    d.bigEndian = bigEndian;
    d.typeTreesEnabled = typeTrees;
    WriterType type;
    type.typeID = 312;
    type.tree = BuildObjectTypeTree(*thing);
    d.types.push_back(std::move(type));
    WriterObject object;
    object.localID = 1;
    object.typeID = 312;
    object.classID = 312;
    // The object's bytes are encoded separately from the file around them, so they have to be
    // given the same byte order as the description.
    object.data = WriteObjectBytes(*thing, bigEndian);
    d.objects.push_back(object);
    return d;
}

struct Opened
{
    // Declared before file because members are destroyed in reverse order: the file, whose reader
    // points into this buffer, is released while the bytes still exist.
    std::vector<uint8_t> bytes;
    // The file is given up through Release, also when opening it failed.
    std::unique_ptr<SerializedFile, void (*)(SerializedFile*)> file{new SerializedFile(),
                                                                    [](SerializedFile* f) { f->Release(); }};
    // No test expects -99, so a result that was never assigned cannot pass for 0, 1 or -1.
    int32_t result = -99;
};
// Opens a file image held in memory and returns it together with its buffer and the result code.
// Failed opens are returned too, so a test can look at the code and at what the tables held.
std::unique_ptr<Opened> Open(std::vector<uint8_t> bytes, uint32_t options = 0,
                             const char* path = "test.assets")
{
    auto opened = std::make_unique<Opened>();
    // The bytes move to their final place before the reader takes their address; pointing the
    // reader at the parameter would leave it with a dangling pointer after the return.
    opened->bytes = std::move(bytes);
    opened->result = opened->file->InitWithReader(
        new MemoryCacheReader(opened->bytes.data(), opened->bytes.size()), path, nullptr, options);
    return opened;
}

// Header numbers are big-endian whatever the byte order of the metadata, so tests use this for
// both kinds of file. For example, version 16 at offset 8 becomes the bytes 0, 0, 0, 16. The
// caller makes sure that four bytes exist at the offset.
void PutBE32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value >> 24);
    bytes[at + 1] = uint8_t(value >> 16);
    bytes[at + 2] = uint8_t(value >> 8);
    bytes[at + 3] = uint8_t(value);
}
} // namespace

// Objects are found by local ID whether the IDs run without gaps (found by subtraction) or
// not (searched), and IDs outside or between them are absent.
TEST(SerializedFile, ObjectsAreFoundByLocalIDWithAndWithoutGaps)
{
    // Two runs without gaps, one of them crossing zero, then a row with gaps, and a run that ends
    // at the largest 64-bit value, where first ID plus count would overflow.
    const std::vector<std::vector<int64_t>> layouts = {
        {5, 6, 7, 8},
        {-2, -1, 0, 1},
        {1, 3, 4, 9},
        {std::numeric_limits<int64_t>::max() - 1, std::numeric_limits<int64_t>::max()}};
    for (const std::vector<int64_t>& layout : layouts)
    {
        WriterDescription d = OneObjectFile(15, false);
        // The entries differ only in their local ID; class, type and data are copies of the one
        // object.
        const WriterObject first = d.objects[0];
        d.objects.clear();
        for (int64_t localID : layout)
        {
            WriterObject object = first;
            object.localID = localID;
            d.objects.push_back(object);
        }
        auto opened = Open(WriteSerializedFile(d));
        ASSERT_EQ(opened->result, 0);
        const SerializedFile& file = *opened->file;
        // The probes start two below the first ID and go past the last one. For {1, 3, 4, 9} they
        // are -1 to 11, which takes in the missing 2 and 5 to 8.
        for (int64_t offset = -2; offset <= 10; ++offset)
        {
            // Tests for overflow before adding, since signed overflow is undefined. With the first
            // ID at max - 1, offset 1 still gives max, and offset 2 leaves the loop.
            if (offset > 0 && layout.front() > std::numeric_limits<int64_t>::max() - offset)
                break;
            const int64_t probe = layout.front() + offset;
            const bool stored = std::find(layout.begin(), layout.end(), probe) != layout.end();
            EXPECT_EQ(file.HasObject(probe), stored) << probe;
            EXPECT_EQ(file.GetClassID(probe), stored ? 312 : -1) << probe;
        }
        EXPECT_TRUE(file.HasObject(layout.back()));
        // The smallest value is the hard case for lookup by subtraction: taking a positive first
        // ID from it overflows 64 bits, and a wrapped difference must not be taken for an index.
        EXPECT_FALSE(file.HasObject(std::numeric_limits<int64_t>::min()));
    }
}

TEST(SerializedFile, OpenResultsByVersionAndByteOrder)
{
    // The three results: 0 for an opened file, 1 for a version above the supported ones, -1 for a
    // file that is refused.
    const struct
    {
        uint32_t version;
        int32_t expected;
    } cases[] = {{15, 0}, {14, 0}, {13, 0}, {8, 0}, {16, 1}, {1, -1}};
    for (bool bigEndian : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
            auto opened = Open(WriteSerializedFile(OneObjectFile(c.version, bigEndian)));
            EXPECT_EQ(opened->result, c.expected) << "version " << c.version << " big " << bigEndian;
            if (c.expected != 0)
                continue;
            const SerializedFile& file = *opened->file;
            // Swapping is expected exactly for big-endian files, which assumes that the tests run
            // on a little-endian machine.
            EXPECT_EQ(file.ShouldSwapEndian(), bigEndian);
            EXPECT_TRUE(file.IsTypeTreeEnabled());
            EXPECT_EQ(file.GetTargetPlatform(), 5);
            EXPECT_EQ(file.GetOptions() & 0x100u, 0x100u);
            ASSERT_EQ(file.GetObjects().size(), 1u);
            EXPECT_TRUE(file.HasObject(1));
            EXPECT_FALSE(file.HasObject(2));
            EXPECT_EQ(file.GetClassID(1), 312);
            EXPECT_EQ(file.GetHighestLocalID(), 1);
            // The count is asserted first because at() throws for a missing key, which would hide
            // the real failure.
            ASSERT_EQ(file.GetTypes().count(312), 1u);
            ASSERT_TRUE(file.GetTypes().at(312).m_OldType);
            auto thing = MakeThing(0, {});
            // The tree read back is compared with one built afresh from the class. ReadObject
            // needs this equality to choose the streamed reader.
            EXPECT_TRUE(*file.GetTypes().at(312).m_OldType == BuildObjectTypeTree(*thing));
        }
}

// Offsets used below: metadata size at 0, file size at 4, version at 8, data offset at 12, and the
// single byte for the byte order at 16.
TEST(SerializedFile, HeaderRulesRejectMalformedHeaders)
{
    const std::vector<uint8_t> good = WriteSerializedFile(OneObjectFile(15, false));
    const struct
    {
        const char* what;
        size_t at;
        uint32_t value;
        // True when the row replaces one byte instead of a big-endian 32-bit number.
        bool byte;
        int32_t expected;
    } cases[] = {
        {"metadata size all ones", 0, 0xFFFFFFFFu, false, -1},
        {"file size past the container", 4, uint32_t(good.size() + 1), false, -1},
        {"data offset past the file size", 12, uint32_t(good.size() + 1), false, -1},
        {"metadata past the file size", 0, uint32_t(good.size()), false, -1},
        {"byte order 2", 16, 2, true, -1},
        {"version 1 even with other faults", 8, 1, false, -1},
    };
    for (const auto& c : cases)
    {
        // Each row starts from a fresh copy of the good file, so the result is due to that row's
        // one change.
        std::vector<uint8_t> bytes = good;
        if (c.byte)
            bytes[c.at] = uint8_t(c.value);
        else
            PutBE32(bytes, c.at, c.value);
        EXPECT_EQ(Open(bytes)->result, c.expected) << c.what;
    }
    // Too short for a header.
    EXPECT_EQ(Open(std::vector<uint8_t>(good.begin(), good.begin() + 19))->result, -1);
    // Too new wins over a metadata size that breaks the rules of the supported versions.
    std::vector<uint8_t> tooNew = good;
    PutBE32(tooNew, 8, 16);
    // Offset 4 is the file size, here far beyond the real bytes. The expected 1 shows that the
    // version is judged before the sizes; otherwise the result would be -1.
    PutBE32(tooNew, 4, 0xFFFFFF00u);
    EXPECT_EQ(Open(tooNew)->result, 1);
}

TEST(SerializedFile, VersionsFourteenAndFifteenAlignTheLocalIDFromTheMetadataStart)
{
    // An engine version text of odd length moves the type section's end to odd positions;
    // entries of 14 and 15 then start with padding, 13 stores the 32-bit ID without padding.
    for (uint32_t version : {13u, 14u, 15u})
        for (bool bigEndian : {false, true})
            for (const char* engine : {"1.0.0f1", "1.0.0f12", "1.0.0f123", "1.0.0f1234"})
            {
                // Type trees are off so that the type section has a fixed length and the entry's
                // position can be worked out by hand.
                WriterDescription d = OneObjectFile(version, bigEndian, false);
                d.engineVersion = engine;
                // The 64-bit ID has 5 in its high word and 9 in its low word, so swapped words
                // show up. Version 13 has room for 32 bits only; -3 is stored as FFFFFFFD and has
                // to come back with its sign.
                d.objects[0].localID = version >= 14 ? (int64_t(5) << 32) | 9 : -3;
                WrittenLayout layout;
                // The builtin resources option turns off the engine version check, which would
                // otherwise refuse these made-up version texts in files without type trees.
                auto opened = Open(WriteSerializedFile(d, &layout), kSerializedFileIsBuiltinResources);
                ASSERT_EQ(opened->result, 0) << version << engine;
                EXPECT_EQ(opened->file->GetObjects()[0].localIdentifierInFile, d.objects[0].localID);

                // The entry follows the object count: find the raw bytes of the ID.
                const std::vector<uint8_t>& bytes = opened->bytes;
                // Adds up the text with its terminator, 4 + 1 bytes ahead of the type count, the
                // count itself, and 4 + 16 bytes for the single type; version 13 has 4 more before
                // the object count.
                const size_t typesEnd = layout.metadataStart + std::strlen(engine) + 1 + 4 + 1 + 4 + 4 + 16 +
                                        (version == 13 ? 4 : 0);
                const size_t entry = typesEnd + 4;
                // Rounds up to a multiple of 4 measured from the metadata start, not from the file
                // start. The 7-character text puts the entry at 7 + 1 + 4 + 1 + 4 + 4 + 16 + 4 =
                // 41, so 3 bytes of padding; 8, 9 and 10 characters give 2, 1 and 0. The outer
                // remainder turns a 4 into 0.
                const size_t padding = version >= 14 ? (4 - (entry - layout.metadataStart) % 4) % 4 : 0;
                if (version >= 14)
                {
                    for (size_t i = 0; i < padding; ++i)
                        EXPECT_EQ(bytes[entry + i], 0);
                    // High word first in big-endian files, low word first in little-endian ones.
                    const size_t id = entry + padding;
                    // The products act as a choice between two numbers. In a big-endian file the
                    // high word comes first and its last byte, at 3, is 5; in a little-endian file
                    // the low word comes first and its first byte is 9.
                    EXPECT_EQ(bytes[id + (bigEndian ? 3 : 0)], 9 * !bigEndian + 5 * bigEndian);
                    EXPECT_EQ(bytes[id + (bigEndian ? 7 : 4)], 5 * !bigEndian + 9 * bigEndian);
                }
                else
                    EXPECT_EQ(bytes[entry + (bigEndian ? 3 : 0)], 0xFD); // -3
            }
}

TEST(SerializedFile, VersionEightKeepsItsMetadataAtTheEndAndCountsOffsetsFromTheFileStart)
{
    for (bool bigEndian : {false, true})
    {
        WriterDescription d = OneObjectFile(8, bigEndian);
        WrittenLayout layout;
        std::vector<uint8_t> bytes = WriteSerializedFile(d, &layout);
        // Endianness byte right before the metadata, metadata up to the file's end.
        EXPECT_EQ(bytes[layout.metadataStart - 1], bigEndian ? 1 : 0);
        EXPECT_EQ(layout.metadataStart + layout.metadataSize, bytes.size());
        auto opened = Open(bytes);
        ASSERT_EQ(opened->result, 0);
        // The position read back equals the absolute one reported by the writer, with no data
        // offset added.
        EXPECT_EQ(opened->file->GetObjects()[0].byteStart, layout.objectStarts[0]);

        auto thing = MakeThing(0, {});
        bool safe = true;
        // Reading the values as well shows that the position leads to the object's real bytes, in
        // both byte orders.
        opened->file->ReadObject(1, 1, true, nullptr, &safe, *thing);
        EXPECT_EQ(thing->m_A, 7);
        EXPECT_EQ(thing->m_Values, (std::vector<int32_t>{1, 2, 3}));
    }
}

TEST(SerializedFile, ObjectRangesAreCheckedAgainstTheDataEndSilently)
{
    for (uint32_t version : {8u, 13u, 15u})
    {
        const WriterDescription base = OneObjectFile(version, false);
        WrittenLayout layout;
        const std::vector<uint8_t> bytes = WriteSerializedFile(base, &layout);
        // From version 9 on, object data may run to the end of the file. In version 8 it has to
        // stop before the byte-order byte that stands just ahead of the metadata.
        const uint32_t dataEnd = version >= 9 ? uint32_t(bytes.size()) : layout.metadataStart - 1;
        // This is the number as the entry stores it: relative to the data offset from version 9
        // on, absolute in version 8.
        const uint32_t start =
            version >= 9 ? layout.objectStarts[0] - layout.dataOffset : layout.objectStarts[0];
        // The largest size that still fits. The first row uses it as it is, the second adds one
        // byte, so the two rows pin the limit exactly.
        const uint32_t fits = dataEnd - layout.objectStarts[0];
        const struct
        {
            const char* what;
            // Held in 64 bits so that values near 2^32 stay positive. The last row shows why the
            // check cannot be done in 32 bits: 0xFFFFFFF0 + 0x20 wraps to 0x10, which looks like a
            // range near the beginning of the file.
            int64_t start, size;
            int32_t expected;
        } cases[] = {
            {"exactly to the data end", start, fits, 0},
            {"one byte past the data end", start, fits + 1, -1},
            {"start plus size wraps 32 bits", start, 0xFFFFFFFFll, -1},
            {"start near 2^32", 0xFFFFFFF0ll, 0x20, -1},
        };
        for (const auto& c : cases)
        {
            WriterDescription d = base;
            d.objects[0].byteStartOverride = c.start;
            d.objects[0].byteSizeOverride = c.size;
            // Created before the open so that it sees whatever the open logs. A bad range has to
            // be reported through the result alone.
            serialtest::LogCapture log;
            EXPECT_EQ(Open(WriteSerializedFile(d))->result, c.expected) << version << " " << c.what;
            EXPECT_TRUE(log.Messages().empty()) << c.what;
        }
    }
}

TEST(SerializedFile, ClassIDPatches)
{
    // Pairs of the class ID in the file and the one the table must show after loading. The last
    // row is the control: 312 has no replacement and stays.
    const struct
    {
        int16_t stored;
        int16_t expected;
    } cases[] = {{241, 240}, {243, 273}, {245, 272}, {1012, 1011}, {312, 312}};
    WriterDescription d = OneObjectFile(15, false);
    d.objects.clear();
    int64_t id = 1;
    for (const auto& c : cases)
    {
        WriterObject object;
        object.localID = id++;
        // Each entry keeps pointing at the file's one type; only the class ID varies, so that is
        // the field the patch must act on.
        object.typeID = 312;
        object.classID = c.stored;
        // Four bytes give the entry a valid range; this test never reads the object.
        object.data = {0, 0, 0, 0};
        d.objects.push_back(object);
    }
    auto opened = Open(WriteSerializedFile(d));
    ASSERT_EQ(opened->result, 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(opened->file->GetObjects()[i].classID, cases[i].expected) << cases[i].stored;
}

TEST(SerializedFile, ScriptComponentsOfTheBuiltinTerrainScriptBecomeTerrains)
{
    // An entry is converted when its script has local ID 12000 and lies in an external file known
    // by its GUID or by its path. The third row changes only the local ID in effect, the fourth
    // has another GUID and a capital L in the path, and both stay class 114.
    const struct
    {
        const char* what;
        GUID guid;
        const char* path;
        int64_t localID;
        int16_t expectedClass;
        int16_t expectedScriptIndex;
    } cases[] = {
        {"by GUID", {{0, 0, 14, 0}}, "elsewhere", 12000, 218, -1},
        {"by path", {{1, 2, 3, 4}}, "library/zelva default resources", 12000, 218, -1},
        {"other local ID", {{0, 0, 14, 0}}, "x", 12001, 114, 0},
        {"other file", {{0, 0, 15, 0}}, "Library/zelva default resources", 12000, 114, 0},
    };
    for (uint32_t version : {13u, 15u})
        for (bool bigEndian : {false, true})
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.what);
                WriterDescription d = OneObjectFile(version, bigEndian);
                d.objects[0].classID = 114;
                // Index into scriptTypes, so the chain followed here is object, script type 0,
                // external file, and the local ID inside that file.
                d.objects[0].scriptTypeIndex = 0;
                LocalSerializedObjectIdentifier script;
                // External files are counted from 1, so this names the one entry pushed to
                // externals below.
                script.localSerializedFileIndex = 1;
                script.localIdentifierInFile = c.localID;
                d.scriptTypes.push_back(script);
                FileIdentifier external;
                external.guid = c.guid;
                external.type = 3;
                external.pathName = c.path;
                d.externals.push_back(external);
                auto opened = Open(WriteSerializedFile(d));
                ASSERT_EQ(opened->result, 0) << c.what;
                const SerializedFile& file = *opened->file;
                EXPECT_EQ(file.GetObjects()[0].classID, c.expectedClass) << c.what;
                EXPECT_EQ(file.GetObjects()[0].scriptTypeIndex, c.expectedScriptIndex) << c.what;
                ASSERT_EQ(file.GetExternalRefs().size(), 1u);
                // The reference list comes back as written, converted or not: the path keeps its
                // letter case, and GUID and type are unchanged.
                EXPECT_EQ(file.GetExternalRefs()[0].pathName, c.path);
                EXPECT_TRUE(file.GetExternalRefs()[0].guid == c.guid);
                EXPECT_EQ(file.GetExternalRefs()[0].type, 3);
                int classID = 0, label = 0;
                LocalSerializedObjectIdentifier produced;
                // The data for producing an object has to agree with the patched table, not with
                // what the file stored.
                ASSERT_TRUE(file.GetProduceData(1, classID, produced, label));
                EXPECT_EQ(classID, c.expectedClass);
                EXPECT_EQ(label, 43);
                // A converted entry has lost its script index, so no script is named and the file
                // index is -1; otherwise it is the 1 stored above.
                EXPECT_EQ(produced.localSerializedFileIndex, c.expectedScriptIndex < 0 ? -1 : 1);
            }
}

TEST(SerializedFile, TargetPlatformAndEngineVersionChecks)
{
    // The whole text is compared, including the line break and the platform number at the end, so
    // any change to the message has to be made here too.
    const std::string platformMessage =
        "The file can not be loaded because it was created for another build target that is not compatible "
        "with this platform.\nPlease make sure to build AssetBundles using the build target platform that it "
        "is used by.\nFile's Build target is: 9";
    {
        WriterDescription d = OneObjectFile(15, false);
        d.targetPlatform = 9;
        serialtest::LogCapture log;
        EXPECT_EQ(Open(WriteSerializedFile(d))->result, -1);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], platformMessage);
    }
    // Platforms that must be accepted although most of them differ from the default 5.
    for (int32_t platform : {2, 3, 4, 5, 6, 7, 14, 17, 19, 21, 24, 25, 27})
    {
        WriterDescription d = OneObjectFile(15, false);
        d.targetPlatform = platform;
        EXPECT_EQ(Open(WriteSerializedFile(d))->result, 0) << platform;
    }

    // The engine version counts only when the file has no type trees, has at least one object and
    // is not opened as builtin resources; the last three rows lift one condition each. A text with
    // a line feed is judged by what follows it: 2 passes, 3 does not.
    const struct
    {
        const char* what;
        std::string engine;
        bool typeTrees;
        bool withObject;
        uint32_t options;
        int32_t expected;
    } cases[] = {
        {"the build's version", GetBuildEngineVersion(), false, true, 0, 0},
        {"another version", "0.9.1f3", false, true, 0, -1},
        {"line feed then 2", "anything\n2", false, true, 0, 0},
        {"line feed then 3", "anything\n3", false, true, 0, -1},
        {"type trees skip", "0.9.1f3", true, true, 0, 0},
        {"no objects skip", "0.9.1f3", false, false, 0, 0},
        {"builtin resources skip", "0.9.1f3", false, true, kSerializedFileIsBuiltinResources, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriterDescription d = OneObjectFile(15, false, c.typeTrees);
        d.engineVersion = c.engine;
        if (!c.withObject)
            d.objects.clear();
        serialtest::LogCapture log;
        // The path is given as level0 because the expected message quotes it.
        EXPECT_EQ(Open(WriteSerializedFile(d), c.options, "level0")->result, c.expected) << c.what;
        if (c.expected != 0)
        {
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0],
                      std::string("Invalid serialized file version. File: \"level0\". Expected "
                                  "version: ") +
                          GetBuildEngineVersion() + ". Actual version: " + c.engine + ".");
        }
    }
}

TEST(SerializedFile, EveryTruncationOfTheMetadataFailsWithoutReadingOutside)
{
    for (uint32_t version : {8u, 13u, 15u})
        for (bool bigEndian : {false, true})
        {
            WriterDescription d = OneObjectFile(version, bigEndian);
            // A named external reference gives the metadata one more table with a text in it, so
            // some of the cuts fall there as well.
            FileIdentifier external;
            external.pathName = "sharedassets0.assets";
            d.externals.push_back(external);
            WrittenLayout layout;
            const std::vector<uint8_t> good = WriteSerializedFile(d, &layout);
            // The uncut file has to open, otherwise the failures below would prove nothing about
            // the cuts.
            ASSERT_EQ(Open(good)->result, 0);
            // Shrink the declared metadata size one byte at a time (for version 8 the
            // metadata is the tail, so cut the file and the sizes with it).
            for (uint32_t size = 0; size < layout.metadataSize; ++size)
            {
                std::vector<uint8_t> bytes = good;
                // From version 9 on only the declared size shrinks. The bytes behind it are still
                // in memory, so a reader that ran past the declared end would succeed and fail the
                // test.
                if (version >= 9)
                    PutBE32(bytes, 0, size);
                else
                {
                    bytes.resize(layout.metadataStart + size);
                    // The size field of version 8 also counts the byte-order byte in front of the
                    // metadata, hence the extra 1.
                    PutBE32(bytes, 0, size + 1);
                    // The file size is brought in line with the cut, so that a failure comes from
                    // the metadata and not from a header that contradicts the real length.
                    PutBE32(bytes, 4, uint32_t(bytes.size()));
                }
                EXPECT_EQ(Open(bytes)->result, -1) << version << " size " << size;
            }
        }
}

// A table of several entries reads every entry's fields, in both byte orders; cut anywhere,
// the entries kept before the failed one are the same as the whole file's.
TEST(SerializedFile, TablesOfSeveralEntriesReadTheSameWhereverTheMetadataIsCut)
{
    for (uint32_t version : {13u, 14u, 15u})
        for (bool bigEndian : {false, true})
        {
            WriterDescription d = OneObjectFile(version, bigEndian);
            const WriterObject first = d.objects[0];
            d.objects.clear();
            for (int64_t i = 0; i < 5; ++i)
            {
                WriterObject object = first;
                // Gives 40, 41, 42, 46, 44: a gap, and a last ID below the one before it. The
                // checks compare by position, so the table must keep the order of the file.
                object.localID = 40 + i * (i == 3 ? 2 : 1);
                // Only the third entry is marked. Version 15 has to bring the mark back; 13 and 14
                // must report 0 for it.
                object.stripped = i == 2;
                d.objects.push_back(object);
            }
            WrittenLayout layout;
            const std::vector<uint8_t> good = WriteSerializedFile(d, &layout);
            auto whole = Open(good);
            ASSERT_EQ(whole->result, 0) << version;
            // Refers into the file owned by whole, which stays open as the yardstick for the cuts
            // below.
            const SerializedFile::ObjectTable& entries = whole->file->GetObjects();
            ASSERT_EQ(entries.size(), d.objects.size());
            for (size_t i = 0; i < entries.size(); ++i)
            {
                EXPECT_EQ(entries[i].localIdentifierInFile, d.objects[i].localID) << version << " " << i;
                EXPECT_EQ(entries[i].byteStart, layout.objectStarts[i]) << version << " " << i;
                EXPECT_EQ(entries[i].byteSize, d.objects[i].data.size()) << version << " " << i;
                EXPECT_EQ(entries[i].typeID, 312);
                EXPECT_EQ(entries[i].classID, 312);
                EXPECT_EQ(entries[i].stripped, version >= 15 && i == 2 ? 1 : 0) << version << " " << i;
            }
            for (uint32_t size = 0; size < layout.metadataSize; ++size)
            {
                std::vector<uint8_t> bytes = good;
                // The cut is made in the header only; the full bytes remain behind the declared
                // end.
                PutBE32(bytes, 0, size);
                auto cut = Open(bytes);
                ASSERT_EQ(cut->result, -1) << version << " size " << size;
                // The table is looked at although the open failed, since the entries read before
                // the failure stay in it.
                const SerializedFile::ObjectTable& kept = cut->file->GetObjects();
                ASSERT_LE(kept.size(), entries.size());
                // Leaves out the last kept entry, which may be the one the cut went through.
                // Writing i + 1 < size() instead of i < size() - 1 also matters for an empty
                // table, where the unsigned subtraction would wrap to a huge count.
                for (size_t i = 0; i + 1 < kept.size(); ++i)
                {
                    EXPECT_EQ(kept[i].localIdentifierInFile, entries[i].localIdentifierInFile) << size;
                    EXPECT_EQ(kept[i].byteStart, entries[i].byteStart) << size;
                    EXPECT_EQ(kept[i].byteSize, entries[i].byteSize) << size;
                    EXPECT_EQ(kept[i].stripped, entries[i].stripped) << size;
                }
            }
        }
}

TEST(SerializedFile, DeclaredCountsAreCheckedAgainstTheMetadataThatRemains)
{
    WriterDescription d = OneObjectFile(15, false, false);
    WrittenLayout layout;
    const std::vector<uint8_t> good = WriteSerializedFile(d, &layout);
    // Sums the version text, its terminator and the 4 + 1 bytes that follow it; the object count
    // then lies behind the type count and the 4 + 16 bytes of the one type.
    const size_t typeCountAt = layout.metadataStart + d.engineVersion.size() + 1 + 4 + 1;
    const size_t objectCountAt = typeCountAt + 4 + 4 + 16;
    // The counts cover a negative number, one entry more than there is, and two huge ones. A size
    // computed in 32 bits could hide the latter: 0x10000000 times 16 is 2^32, which wraps to 0.
    for (size_t at : {typeCountAt, objectCountAt})
        for (int32_t count : {-1, 2, 0x10000000, 0x7FFFFFFF})
        {
            std::vector<uint8_t> bytes = good;
            // Copied in the machine's own order, which matches the file because the file is
            // little-endian and so is the machine.
            std::memcpy(bytes.data() + at, &count, 4);
            // The option takes the engine version check out of play, so the -1 cannot come from
            // there.
            EXPECT_EQ(Open(bytes, kSerializedFileIsBuiltinResources)->result, -1) << at << " " << count;
        }
}

TEST(SerializedFile, ReadObjectUsesTheStreamedReaderWhenTheStoredTreeMatches)
{
    for (bool bigEndian : {false, true})
    {
        auto opened = Open(WriteSerializedFile(OneObjectFile(15, bigEndian)));
        ASSERT_EQ(opened->result, 0);
        // The second pass reads through the same file after the comparison of the trees has been
        // recorded in m_Equals, and it must give the same outcome.
        for (int pass = 0; pass < 2; ++pass)
        {
            auto thing = MakeThing(0, {});
            const TypeTree* stored = nullptr;
            // Starts with the opposite of the expected answer, so a ReadObject that leaves it
            // unset is noticed.
            bool safe = true;
            serialtest::LogCapture log;
            opened->file->ReadObject(1, 1, true, &stored, &safe, *thing);
            EXPECT_FALSE(safe);
            EXPECT_EQ(thing->resetCount, 0);
            // The tree handed out is the file's own, not a copy, so it can be used only as long as
            // the file is open.
            EXPECT_EQ(stored, opened->file->GetTypes().at(312).m_OldType.get());
            // Here 0 means that the stored tree and the class's tree agree; the test with the
            // changed layout expects 1.
            EXPECT_EQ(opened->file->GetTypes().at(312).m_Equals, 0);
            // Follows from the third argument: true marks the object persistent, and the tolerant
            // test passes false and expects the opposite.
            EXPECT_TRUE(thing->IsPersistent());
            EXPECT_EQ(thing->m_A, 7);
            EXPECT_EQ(thing->m_Values, (std::vector<int32_t>{1, 2, 3}));
            EXPECT_TRUE(log.Messages().empty());
        }
    }
}

TEST(SerializedFile, ReadObjectUsesTheTolerantReaderWhenTheLayoutChanged)
{
    OldThing old;
    old.m_Old = 11;
    old.m_A = 42;
    for (bool bigEndian : {false, true})
    {
        WriterDescription d = OneObjectFile(15, bigEndian);
        // Tree and data are replaced together, because the tolerant reader finds its way through
        // the bytes by the stored tree. The type ID stays 312, so the tree is compared with that
        // of SFThing.
        d.types[0].tree = BuildValueTypeTree(old);
        d.objects[0].data = WriteValueBytes(old, bigEndian);
        auto opened = Open(WriteSerializedFile(d));
        ASSERT_EQ(opened->result, 0);
        // Starts with values that are not in the file, so m_A can only become 42 by being read.
        auto thing = MakeThing(5, {9});
        bool safe = false;
        opened->file->ReadObject(1, 1, false, nullptr, &safe, *thing);
        EXPECT_TRUE(safe);
        // Unlike the streamed reader, this path resets the object once before the stored fields
        // are filled in.
        EXPECT_EQ(thing->resetCount, 1);
        EXPECT_EQ(opened->file->GetTypes().at(312).m_Equals, 1);
        EXPECT_FALSE(thing->IsPersistent());
        // Found by name: the first stored number is 11, so a read by position would have given
        // that.
        EXPECT_EQ(thing->m_A, 42);
    }
}

TEST(SerializedFile, SizeMismatchesAreReportedAndKeepTheValuesRead)
{
    // 4 bytes of m_A, 4 of the count and 21 values: the class reads 92 bytes; the entry says 96.
    std::vector<int32_t> values(21, 3);
    // The class ID in the entry selects the wording: 114 gets the message about scripts, other
    // classes the one that names the builtin class.
    const struct
    {
        int16_t classID;
        std::string message;
    } cases[] = {
        {312,
         "Mismatched serialization in the builtin class 'SFThing'. (Read 92 bytes but expected 96 bytes)"},
        {114,
         "A script behaviour (script unknown or not yet loaded) has a different serialization layout when "
         "loading. (Read 92 bytes but expected 96 bytes)\nDid you #ifdef ZELVA_EDITOR a section of your "
         "serialized properties in any of your scripts?"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Without type trees there is no stored layout to compare with, so a difference shows only
        // in the number of bytes read.
        WriterDescription d = OneObjectFile(15, false, false);
        // Needed because files without type trees are held to the build's engine version.
        d.engineVersion = GetBuildEngineVersion();
        auto written = MakeThing(8, values);
        // Only the entry's class changes; the object read into is an SFThing in both rows, which
        // keeps the byte counts equal.
        d.objects[0].classID = c.classID;
        d.objects[0].data = WriteObjectBytes(*written, false);
        ASSERT_EQ(d.objects[0].data.size(), 92u);
        // Adds four zero bytes behind the object and thereby raises the size in its entry to 96,
        // while Transfer still stops at 92.
        d.objects[0].data.resize(96, 0);
        auto opened = Open(WriteSerializedFile(d));
        ASSERT_EQ(opened->result, 0);
        auto thing = MakeThing(0, {});
        serialtest::LogCapture log;
        // The tree and reader outputs are optional; null is passed for both.
        opened->file->ReadObject(1, 1, true, nullptr, nullptr, *thing);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], c.message);
        EXPECT_EQ(thing->m_A, 8);
        EXPECT_EQ(thing->m_Values, values);
    }
}

TEST(SerializedFile, ReadObjectOfAnAbsentIDLeavesTheObjectAlone)
{
    auto opened = Open(WriteSerializedFile(OneObjectFile(15, false)));
    ASSERT_EQ(opened->result, 0);
    auto thing = MakeThing(3, {4});
    bool safe = true;
    // A marker that is not null and is never followed. The test does not check what becomes of it.
    const TypeTree* stored = reinterpret_cast<const TypeTree*>(1);
    opened->file->ReadObject(99, 1, true, &stored, &safe, *thing);
    // An ID that is not in the table still sets the flag to false, so a caller never sees its old
    // value.
    EXPECT_FALSE(safe);
    EXPECT_EQ(thing->m_A, 3);
    EXPECT_FALSE(thing->IsPersistent());
}

TEST(SerializedFile, BuiltinResourcesObjectsComeOutWithEveryHideFlag)
{
    // The option given at opening time is what later puts the flags on the objects.
    auto opened = Open(WriteSerializedFile(OneObjectFile(15, false)), kSerializedFileIsBuiltinResources);
    ASSERT_EQ(opened->result, 0);
    auto thing = MakeThing(0, {});
    opened->file->ReadObject(1, 1, true, nullptr, nullptr, *thing);
    // 0x3F is the six lowest bits set. The second file has the same bytes but no option, and its
    // object gets 0.
    EXPECT_EQ(thing->GetHideFlags(), 0x3F);

    auto plain = Open(WriteSerializedFile(OneObjectFile(15, false)));
    auto other = MakeThing(0, {});
    plain->file->ReadObject(1, 1, true, nullptr, nullptr, *other);
    EXPECT_EQ(other->GetHideFlags(), 0);
}

TEST(SerializedFile, ListObjectsNamesOnlyProducibleClasses)
{
    WriterDescription d = OneObjectFile(15, false);
    WriterObject unknown = d.objects[0];
    // Placed above the only listed ID so that the last check can tell the two apart.
    unknown.localID = 5;
    unknown.classID = 300; // no class registered in this program
    d.objects.push_back(unknown);
    auto opened = Open(WriteSerializedFile(d));
    ASSERT_EQ(opened->result, 0);
    std::vector<int64_t> listed;
    opened->file->ListObjects(listed);
    EXPECT_EQ(listed, (std::vector<int64_t>{1}));
    // The highest ID is taken over the whole table, including entries that ListObjects leaves out.
    EXPECT_EQ(opened->file->GetHighestLocalID(), 5);
}

TEST(SerializedFile, ListObjectsAppendsTheProducibleEntriesOfEveryRunInTableOrder)
{
    // 'k': the file's own producible class; 'u', 'v': classes no one registered here.
    const struct
    {
        const char* classes;
        // Positions in the table counted from 1, not local IDs, so the same row serves for both
        // steps.
        std::vector<int64_t> expected;
    } cases[] = {
        {"kkk", {1, 2, 3}},
        {"uuu", {}},
        {"kuk", {1, 3}},
        {"ukku", {2, 3}},
        {"kkuuvvkk", {1, 2, 7, 8}},
        {"uvuvk", {5}},
        {"kuvuk", {1, 5}},
    };
    const WriterDescription base = OneObjectFile(15, false);
    // Local IDs in a row (1, 2, 3, ...) and with gaps (1, 4, 7, ...): entry n has 1 + step x (n - 1).
    for (const int64_t step : {1, 3})
    {
        for (const auto& c : cases)
        {
            WriterDescription d = base;
            d.objects.clear();
            int64_t localID = 1;
            for (const char* kind = c.classes; *kind != 0; ++kind, localID += step)
            {
                WriterObject object = base.objects[0];
                object.localID = localID;
                // An entry marked 'k' keeps class 312 from the base file. Two different unknown
                // classes are used so that neighbouring entries can change class without becoming
                // producible.
                if (*kind != 'k')
                    object.classID = *kind == 'u' ? 300 : 301;
                d.objects.push_back(object);
            }
            auto opened = Open(WriteSerializedFile(d));
            ASSERT_EQ(opened->result, 0) << c.classes << " step " << step;
            // What the caller's list held already stays in front.
            std::vector<int64_t> listed = {-7};
            opened->file->ListObjects(listed);
            std::vector<int64_t> expected = {-7};
            // Turns positions into IDs: for "kkuuvvkk" with step 3, the positions 1, 2, 7, 8
            // become 1, 4, 19, 22.
            for (const int64_t entry : c.expected)
                expected.push_back(1 + step * (entry - 1));
            EXPECT_EQ(listed, expected) << c.classes << " step " << step;
        }
    }
    // A row that ends at the largest local ID.
    WriterDescription last = base;
    // The copy already has one object, so this makes two, with the last two possible IDs. Code
    // that counts on to the ID after the last one would overflow here.
    last.objects.push_back(base.objects[0]);
    last.objects[0].localID = std::numeric_limits<int64_t>::max() - 1;
    last.objects[1].localID = std::numeric_limits<int64_t>::max();
    auto opened = Open(WriteSerializedFile(last));
    ASSERT_EQ(opened->result, 0);
    std::vector<int64_t> listed;
    opened->file->ListObjects(listed);
    EXPECT_EQ(listed, (std::vector<int64_t>{std::numeric_limits<int64_t>::max() - 1,
                                            std::numeric_limits<int64_t>::max()}));
}

TEST(SerializedFile, InitOpensAFileOnDiskAtABaseOffset)
{
    const std::vector<uint8_t> inner = WriteSerializedFile(OneObjectFile(15, false));
    // A hundred filler bytes come first. If the base offset were ignored, they would be read as
    // the header.
    std::vector<uint8_t> outer(100, 0xAB);
    outer.insert(outer.end(), inner.begin(), inner.end());
    // Has to be a writable array, since mkstemp replaces the X characters in place.
    char path[] = "/tmp/sfileXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, outer.data(), outer.size()), ssize_t(outer.size()));
    close(fd);

    SerializedFile* file = new SerializedFile();
    // The last argument is the base offset. Positions in the inner file count from there, so the
    // read below also checks that the offset is applied to object data.
    EXPECT_EQ(
        file->Init(path, nullptr, kSerializedFileCacheBlockSize, kSerializedFileCacheBlockCount, 0, 100), 0);
    auto thing = MakeThing(0, {});
    file->ReadObject(1, 1, true, nullptr, nullptr, *thing);
    EXPECT_EQ(thing->m_A, 7);
    file->Release();

    // The same region in a file one byte shorter: its end lies past the containing file.
    ASSERT_EQ(truncate(path, off_t(outer.size() - 1)), 0);
    SerializedFile* cut = new SerializedFile();
    EXPECT_EQ(cut->Init(path, nullptr, kSerializedFileCacheBlockSize, kSerializedFileCacheBlockCount, 0, 100),
              -1);
    cut->Release();
    unlink(path);
}

namespace
{
// Stored script components of old files: a fixed-size field, then the script reference.
struct OldScript
{
    // Four bytes in every object, so the script reference starts at offset 4 throughout the file.
    int32_t m_Enabled = 1;
    int32_t m_FileID = 0;
    int32_t m_PathID = 0;
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        // The stored name is m_Script although the member is called m_FileID; the path ID follows
        // directly behind it.
        transfer.Transfer(m_FileID, "m_Script");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};
// The same with a field of variable size before the reference.
struct OldScriptWithName
{
    // A string's length differs from object to object, so the tree alone cannot give one offset
    // for the m_Script field behind it.
    std::string m_Name = "x";
    int32_t m_FileID = 0;
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_FileID, "m_Script");
    }
};

// Writes a version 10 file with one type and one object per script. The list must not be empty,
// because the tree is built from its first element. scriptTypes stays empty, so whatever the
// reader reports there was taken from the object data.
template <typename Script> WriterDescription OldScriptFile(bool bigEndian, std::vector<Script> scripts)
{
    WriterDescription d;
    d.version = 10;
    d.bigEndian = bigEndian;
    WriterType type;
    type.typeID = 114;
    // One tree is enough for all objects, as they share the layout and differ only in values.
    type.tree = BuildValueTypeTree(scripts[0]);
    d.types.push_back(std::move(type));
    int64_t id = 1;
    for (Script& script : scripts)
    {
        WriterObject object;
        object.localID = id++;
        object.typeID = 114;
        object.classID = 114;
        object.data = WriteValueBytes(script, bigEndian);
        d.objects.push_back(object);
    }
    FileIdentifier external;
    // The file that a script reference with file ID 1 points to.
    external.pathName = "sharedassets1.assets";
    d.externals.push_back(external);
    return d;
}
} // namespace

TEST(SerializedFile, OldFilesBuildTheScriptTypeTableFromTheObjectData)
{
    for (bool bigEndian : {false, true})
    {
        std::vector<OldScript> scripts(3);
        scripts[0].m_FileID = 1;
        scripts[0].m_PathID = -7;
        scripts[1].m_FileID = 1;
        scripts[1].m_PathID = 900;
        // Repeats the first reference. Equal references share one table entry, so three objects
        // give two script types and the indices 0, 1, 0.
        scripts[2] = scripts[0];
        auto opened = Open(WriteSerializedFile(OldScriptFile(bigEndian, scripts)));
        ASSERT_EQ(opened->result, 0);
        const SerializedFile& file = *opened->file;
        ASSERT_EQ(file.GetScriptTypes().size(), 2u);
        EXPECT_EQ(file.GetScriptTypes()[0].localSerializedFileIndex, 1);
        EXPECT_EQ(file.GetScriptTypes()[0].localIdentifierInFile, -7); // widened with its sign
        EXPECT_EQ(file.GetScriptTypes()[1].localIdentifierInFile, 900);
        EXPECT_EQ(file.GetObjects()[0].scriptTypeIndex, 0);
        EXPECT_EQ(file.GetObjects()[1].scriptTypeIndex, 1);
        EXPECT_EQ(file.GetObjects()[2].scriptTypeIndex, 0);
        EXPECT_EQ(file.GetTargetPlatform(), 5);
    }
}

TEST(SerializedFile, OldScriptExtractionFailsOnAVariableSizeFieldBeforeTheScript)
{
    serialtest::LogCapture log;
    // A single script with default values will do, since it is the layout and not the content that
    // rules out the extraction.
    auto opened = Open(WriteSerializedFile(OldScriptFile(false, std::vector<OldScriptWithName>(1))));
    // The failure is not limited to the script table: the whole open is refused, with exactly one
    // message.
    EXPECT_EQ(opened->result, -1);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Script extraction failure");
}

TEST(SerializedFileWriter, DataFoldersHoldFilesTheReaderOpens)
{
    char folder[] = "/tmp/sfolderXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string data = std::string(folder) + "/Game_Data";
    // Three versions in both byte orders, one of them in a subfolder that WriteDataFolder has to
    // create.
    ASSERT_TRUE(WriteDataFolder(
        data, {{"mainData", WriteSerializedFile(OneObjectFile(15, false))},
               {"level0", WriteSerializedFile(OneObjectFile(14, true))},
               {"Resources/zelva default resources", WriteSerializedFile(OneObjectFile(13, false))}}));
    for (const char* name : {"mainData", "level0", "Resources/zelva default resources"})
    {
        SerializedFile* file = new SerializedFile();
        // Goes through the path on disk instead of a memory reader, with no base offset given.
        EXPECT_EQ(file->Init(data + "/" + name, nullptr, kSerializedFileCacheBlockSize,
                             kSerializedFileCacheBlockCount, 0),
                  0)
            << name;
        auto thing = MakeThing(0, {});
        file->ReadObject(1, 1, true, nullptr, nullptr, *thing);
        EXPECT_EQ(thing->m_Values, (std::vector<int32_t>{1, 2, 3})) << name;
        file->Release();
        unlink((data + "/" + name).c_str());
    }
    // rmdir removes only empty folders, so the files go first, in the loop above, and then the
    // folders from the inside out.
    rmdir((data + "/Resources").c_str());
    rmdir(data.c_str());
    rmdir(folder);
}
