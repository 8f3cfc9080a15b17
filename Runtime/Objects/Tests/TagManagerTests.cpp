// The tag manager: the built-ins of a reset, tag and layer registration with their clash
// messages, the sorting-layer queries, and its record read by the streamed and tolerant
// readers (including version-1 layer fields and fields the data lacks), written back and
// described as a type tree.

#include "Runtime/Objects/GameManagers/TagManager.h"

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Every entry logged while a recorder lives, with its log type.
class LogRecorder
{
public:
    // Returns copies, so the result stays valid after the recorder is gone, but it does not grow
    // with later entries.
    std::vector<std::pair<LogType, std::string>> Get() const
    {
        std::vector<std::pair<LogType, std::string>> entries;
        for (const logcapture::Entry& entry : m_Capture.Entries())
            entries.emplace_back(entry.type, entry.message);
        return entries;
    }
    // Entries whose whole text is the text.
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        for (const logcapture::Entry& entry : m_Capture.Entries())
            n += entry.message == text ? 1 : 0;
        return n;
    }

private:
    // Capturing lasts as long as this member, so a test has to declare its recorder before the
    // call whose messages it checks.
    logcapture::ScopedCapture m_Capture;
};

// The manager is not reset here. Tests that need the built-ins either call Reset or read a record,
// which resets first.
TagManager* NewTagManager()
{
    objtest::EnsureClassTable();
    classtest::MakeProducible<TagManager>();
    return static_cast<TagManager*>(
        Object::Produce(TagManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

struct ManagerHolder
{
    TagManager* manager;
    ManagerHolder() : manager(NewTagManager()) {}
    // Destroys the manager even when an ASSERT leaves the test early. A test that destroys it by
    // hand has to null the pointer first.
    ~ManagerHolder() { Object::DestroySingleObject(manager); }
    TagManager* operator->() const { return manager; }
    TagManager& operator*() const { return *manager; }
};

// Sorting-layer entries as data may hold them: complete, or without the unique ID.
struct StoredEntry
{
    std::string name;
    uint32_t uniqueID = 0;
    // The same type name as the manager's own entries declare, so the stored type tree describes
    // the same kind of element.
    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
        // Part of the entry's layout. The streamed reader has no field names to go by, so the
        // padding has to be where the manager expects it.
        transfer.Align();
    }
};
// Only for the tolerant reader: the streamed one would take the bytes after the name for the
// unique ID.
struct NameOnlyEntry
{
    std::string name;
    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
    }
};

// A tag manager record as stored data: version 2 with any of its three fields, or version 1
// with the layers as 32 fields of their own.
template <class Entry = StoredEntry> struct StoredTags
{
    int version = 2;
    // Turning off one of these three flags makes sense only with the tolerant reader, which
    // matches fields by name; the streamed reader goes by position.
    bool withTags = true;
    bool withLayers = true;
    bool withSortingLayers = true;
    std::vector<std::string> tags;
    // Starts with all 32 slots present and unnamed, so a test only fills in the layers it cares
    // about.
    std::vector<std::string> layers = std::vector<std::string>(32);
    std::vector<Entry> sortingLayers;

    static const char* GetTypeString() { return "TagManager"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Comes before the fields so that the type tree built from this method carries the version
        // the manager sees when it reads.
        transfer.SetVersion(version);
        if (withTags)
            transfer.Transfer(tags, "tags", kDebugPropertyMask);
        if (version == 1)
        {
            // The second bound lets a test store fewer layers: with a list of 10, only the fields
            // for layers 0 to 9 are written.
            for (int i = 0; i < 32 && i < static_cast<int>(layers.size()); ++i)
            {
                char name[32];
                // The field name changes at layer 8: 7 is "Builtin Layer 7" and 8 is "User Layer
                // 8".
                std::snprintf(name, sizeof(name), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
                transfer.Transfer(layers[i], name);
            }
        }
        else if (withLayers)
            transfer.Transfer(layers, "layers", kDebugPropertyMask);
        if (withSortingLayers)
            transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

// Takes the record by non-const reference because one Transfer method serves writing, reading and
// building the type tree.
template <class T> dynamic_array<uint8_t> WriteStored(T& stored)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(streamtest::WriteStreamed(stored, bytes));
    return bytes;
}

// Reads stored data into the manager through the streamed reader.
template <class T> void ReadStreamed(TagManager& manager, T& stored)
{
    const dynamic_array<uint8_t> bytes = WriteStored(stored);
    // The reader has to stop exactly at the end, which shows that the stored layout and the
    // manager's own agree.
    EXPECT_EQ(bytes.size(), streamtest::ReadStreamed(manager, bytes).end);
}

// Reads stored data into the manager through the tolerant reader, with the stored data's own
// type tree.
template <class T> void ReadTolerant(TagManager& manager, T& stored)
{
    // The tree is made by the same Transfer method that writes the bytes, with the same flags and
    // version, so the two cannot drift apart.
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    // Calling Transfer directly gives no root node, so the root is opened and closed by hand
    // around the fields.
    proxy.BeginTransfer("Base", "TagManager", nullptr, 0);
    stored.Transfer(proxy);
    proxy.EndTransfer();
    const dynamic_array<uint8_t> bytes = WriteStored(stored);
    // Checks only that the reader stayed inside the data.
    EXPECT_FALSE(streamtest::ReadSafeBinary(manager, tree.Root(), bytes).outOfBounds);
}

// Failure messages print the kind as a number: 0 is the streamed reader and 1 the tolerant one.
enum ReaderKind
{
    kStreamed,
    kTolerant
};
template <class T> void Read(ReaderKind kind, TagManager& manager, T& stored)
{
    if (kind == kStreamed)
        ReadStreamed(manager, stored);
    else
        ReadTolerant(manager, stored);
}
// Tests loop over this when both readers must give the same result. Records that lack fields or
// have version 1 are read with the tolerant reader alone.
const ReaderKind kBothReaders[] = {kStreamed, kTolerant};

StoredEntry Entry(const char* name, uint32_t uniqueID)
{
    StoredEntry entry;
    entry.name = name;
    entry.uniqueID = uniqueID;
    return entry;
}
} // namespace

TEST(TagManagerTest, ResetRegistersTheBuiltInTagsLayersAndTheDefaultSortingLayer)
{
    ManagerHolder tags;
    tags->Reset();
    // Number 4 is left out on purpose; the check after the loop expects it to have no name.
    const std::pair<const char*, uint32_t> builtinTags[] = {
        {"Untagged", 0},   {"Respawn", 1}, {"Finish", 2},        {"EditorOnly", 3},
        {"MainCamera", 5}, {"Player", 6},  {"GameController", 7}};
    for (const auto& tag : builtinTags)
    {
        EXPECT_EQ(tags->StringToTag(tag.first), tag.second) << tag.first;
        EXPECT_EQ(tags->TagToString(tag.second), tag.first) << tag.second;
    }
    EXPECT_EQ(tags->TagToString(4), "") << "tag number 4 is not used";
    EXPECT_EQ(tags->StringToTag("player"), TagManager::kUndefinedTag) << "names are case-sensitive";
    EXPECT_EQ(tags->StringToTag(""), TagManager::kUndefinedTag);

    const std::pair<const char*, int> builtinLayers[] = {
        {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5}};
    for (const auto& layer : builtinLayers)
    {
        EXPECT_EQ(tags->StringToLayer(layer.first), layer.second) << layer.first;
        EXPECT_EQ(tags->LayerToString(layer.second), layer.first) << layer.second;
    }
    // Covers the unnamed slots among the first eight (3, 6, 7) and both ends of the user layers
    // (8, 31).
    for (uint32_t unnamed : {3u, 6u, 7u, 8u, 31u})
        EXPECT_EQ(tags->LayerToString(unnamed), "") << unnamed;
    // Differs from the state after reading a layer list, where the empty name finds the lowest
    // unnamed user layer.
    EXPECT_EQ(tags->StringToLayer(""), -1) << "a reset registers no empty layer name";

    // Stops the test if the list is empty, since the next line indexes it.
    ASSERT_EQ(tags->GetSortingLayerCount(), 1);
    EXPECT_EQ(tags->GetSortingLayers()[0].name, "Default");
    EXPECT_EQ(tags->GetSortingLayerUniqueID(0), 0);
    EXPECT_EQ(tags->GetDefaultSortingLayerIndex(), 0);
}

TEST(TagManagerTest, LayerNumbersOutsideTheThirtyTwoAreLoggedAndGiveTheEmptyName)
{
    ManagerHolder tags;
    tags->Reset();
    // 32 is the first number out of range, and -1 as an unsigned number is the largest one, so a
    // negative layer is caught by the same upper bound.
    for (uint32_t layer : {32u, 1000u, static_cast<uint32_t>(-1)})
    {
        // A new recorder for each layer, so the expected count of one covers this call alone.
        LogRecorder log;
        EXPECT_EQ(tags->LayerToString(layer), "") << layer;
        ASSERT_EQ(log.Get().size(), 1u) << layer;
        EXPECT_EQ(log.Get()[0].first, LogType_Error);
        EXPECT_EQ(log.Get()[0].second, "Layer index out of bounds");
    }
}

TEST(TagManagerTest, RegistrationClashesAreLoggedAndTheFirstRegistrationStays)
{
    ManagerHolder tags;
    tags->Reset();
    struct Case
    {
        bool isTag;
        uint32_t number;
        const char* name;
        const char* message;
    };
    // Tags and layers each clash in two ways: the name is taken under another number (40,
    // "Player") or the number has another name (6, "Hero"). Either way one map refuses the entry
    // and the other still accepts it.
    const Case cases[] = {
        {true, 40, "Player", "Default GameObject Tag: Player already registered"},
        {true, 6, "Hero", "Default GameObject Tag for name: Hero already registered"},
        {false, 9, "Water", "Default GameObject BitMask: Water already registered"},
        {false, 4, "Lava", "Default GameObject BitMask for name: Lava already registered"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogRecorder log;
        if (c.isTag)
            tags->RegisterTag(c.number, c.name);
        else
            tags->RegisterLayer(c.number, c.name);
        ASSERT_EQ(log.Get().size(), 1u) << c.name;
        // A clash is a plain log entry, unlike the error for a layer number out of range.
        EXPECT_EQ(log.Get()[0].first, LogType_Log) << c.name;
        EXPECT_EQ(log.Get()[0].second, c.message);
    }
    // The maps keep their first entries and now disagree.
    EXPECT_EQ(tags->StringToTag("Player"), 6u);
    // Number 40 was new, so it got its name although "Player" still leads to 6. In the same way
    // "Hero" leads to 6 while 6 is still called "Player".
    EXPECT_EQ(tags->TagToString(40), "Player");
    EXPECT_EQ(tags->StringToTag("Hero"), 6u);
    EXPECT_EQ(tags->TagToString(6), "Player");
    EXPECT_EQ(tags->StringToLayer("Water"), 4);
    EXPECT_EQ(tags->LayerToString(9), "Water");
    EXPECT_EQ(tags->StringToLayer("Lava"), 4);
    EXPECT_EQ(tags->LayerToString(4), "Water");

    // Registering an empty name twice is quiet: unnamed layers share it.
    LogRecorder log;
    tags->RegisterLayer(10, "");
    tags->RegisterLayer(11, "");
    EXPECT_TRUE(log.Get().empty());
    // The first registration stays here too, so the empty name leads to 10 and not 11.
    EXPECT_EQ(tags->StringToLayer(""), 10);
}

TEST(TagManagerTest, UserTagsAreNumberedFromTwentyThousandSkippingEmptyNames)
{
    for (ReaderKind kind : kBothReaders)
    {
        // No Reset call: the built-ins checked at the end come from the read itself.
        ManagerHolder tags;
        StoredTags<> stored;
        // The empty name in the middle takes no number, so "Pickup" is 20001 and nothing is stored
        // at 20002.
        stored.tags = {"Enemy", "", "Pickup"};
        Read(kind, *tags, stored);
        EXPECT_EQ(tags->StringToTag("Enemy"), 20000u) << kind;
        EXPECT_EQ(tags->StringToTag("Pickup"), 20001u) << kind;
        EXPECT_EQ(tags->TagToString(20001), "Pickup") << kind;
        EXPECT_EQ(tags->TagToString(20002), "") << kind;
        EXPECT_EQ(tags->StringToTag("Player"), 6u) << "the built-ins stay";
    }
}

TEST(TagManagerTest, AUserTagNamedLikeABuiltInKeepsTheBuiltInNumber)
{
    for (ReaderKind kind : kBothReaders)
    {
        ManagerHolder tags;
        StoredTags<> stored;
        stored.tags = {"Player"};
        LogRecorder log;
        Read(kind, *tags, stored);
        EXPECT_EQ(log.Count("Default GameObject Tag: Player already registered"), 1u) << kind;
        EXPECT_EQ(tags->StringToTag("Player"), 6u);
        // The clash still uses up number 20000: it gets the name, while the name keeps leading to
        // 6.
        EXPECT_EQ(tags->TagToString(20000), "Player");
    }
}

TEST(TagManagerTest, UserLayersComeFromTheDataAndBuiltInLayersFromTheReset)
{
    for (ReaderKind kind : kBothReaders)
    {
        ManagerHolder tags;
        StoredTags<> stored;
        // Names stored for layers 0 to 7 are ignored, both where a built-in name exists (0) and
        // where the slot is unnamed (3).
        stored.layers[0] = "Floor";
        stored.layers[3] = "Sneaky";
        stored.layers[8] = "Ground";
        // The same name as layer 8, to show which one wins. The higher layer is registered later,
        // so its name look-up entry is refused.
        stored.layers[12] = "Ground";
        stored.layers[31] = "Last";
        LogRecorder log;
        Read(kind, *tags, stored);
        EXPECT_EQ(tags->LayerToString(0), "Default") << kind;
        EXPECT_EQ(tags->StringToLayer("Floor"), -1);
        EXPECT_EQ(tags->LayerToString(3), "");
        EXPECT_EQ(tags->StringToLayer("Sneaky"), -1);
        EXPECT_EQ(log.Count("Default GameObject BitMask: Ground already registered"), 1u) << kind;
        EXPECT_EQ(tags->LayerToString(12), "Ground") << "the slot keeps its own name";
        EXPECT_EQ(tags->StringToLayer("Ground"), 8) << "the name finds the lower layer";
        EXPECT_EQ(tags->StringToLayer("Last"), 31);
        // Layer 8 is named, so 9 is the first user layer registered with an empty name.
        EXPECT_EQ(tags->StringToLayer(""), 9) << "the lowest unnamed user layer";
    }

    // With all 24 user layers named, no layer answers to the empty name.
    ManagerHolder tags;
    StoredTags<> stored;
    // Fills 8 to 31, which leaves no user layer to register the empty name.
    for (int layer = 8; layer < 32; ++layer)
        stored.layers[layer] = "L" + std::to_string(layer);
    ReadStreamed(*tags, stored);
    EXPECT_EQ(tags->StringToLayer(""), -1);
    EXPECT_EQ(tags->StringToLayer("L20"), 20);
}

TEST(TagManagerTest, AShortLayerListReadsOnlyWhatItHoldsAndLeavesTheRestUnnamed)
{
    for (ReaderKind kind : kBothReaders)
    {
        ManagerHolder tags;
        StoredTags<> stored;
        // Nine names, for layers 0 to 8. The first eight fall on built-in slots and are dropped,
        // so only "Ground" is used.
        stored.layers = {"a", "b", "c", "d", "e", "f", "g", "h", "Ground"};
        Read(kind, *tags, stored);
        EXPECT_EQ(tags->StringToLayer("Ground"), 8) << kind;
        EXPECT_EQ(tags->LayerToString(9), "");
        EXPECT_EQ(tags->StringToLayer(""), 9) << "the missing names count as unnamed";
        EXPECT_EQ(tags->LayerToString(1), "TransparentFX");
    }
    // More than 32 names: the extra ones are ignored.
    ManagerHolder tags;
    StoredTags<> stored;
    // All names are equal, so the name finds the lowest user layer, 8, and layer 31 is the last
    // slot to take it; entries 32 to 39 have no slot.
    stored.layers.assign(40, "Extra");
    ReadStreamed(*tags, stored);
    EXPECT_EQ(tags->StringToLayer("Extra"), 8);
    EXPECT_EQ(tags->LayerToString(31), "Extra");
}

TEST(TagManagerTest, SortValuesCountFromTheDefaultSortingLayer)
{
    for (ReaderKind kind : kBothReaders)
    {
        ManagerHolder tags;
        StoredTags<> stored;
        // The entry with unique ID 0 is the default layer whatever its name or place. Here it sits
        // at index 1, and a sort value is the index minus that: 0 - 1 = -1 for "Back" and 2 - 1 =
        // 1 for "Front".
        stored.sortingLayers = {Entry("Back", 12345), Entry("Middle", 0), Entry("Front", 678)};
        Read(kind, *tags, stored);
        ASSERT_EQ(tags->GetSortingLayerCount(), 3) << kind;
        EXPECT_EQ(tags->GetDefaultSortingLayerIndex(), 1);
        struct Case
        {
            int uniqueID;
            int value;
            bool valid;
            const char* name;
        };
        // An unknown ID gives the value 0, the same as the default layer, so a caller has to ask
        // for validity to tell them apart.
        const Case cases[] = {{12345, -1, true, "Back"},
                              {0, 0, true, "Default"},
                              {678, 1, true, "Front"},
                              {999, 0, false, "<unknown layer>"}};
        for (const Case& c : cases)
        {
            EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(c.uniqueID), c.value) << c.uniqueID;
            EXPECT_EQ(tags->IsSortingLayerUniqueIDValid(c.uniqueID), c.valid) << c.uniqueID;
            EXPECT_EQ(tags->GetSortingLayerNameFromUniqueID(c.uniqueID), c.name) << c.uniqueID;
        }
        EXPECT_EQ(tags->GetSortingLayerUniqueID(0), 12345);
        EXPECT_EQ(tags->GetSortingLayerUniqueID(2), 678);

        // A name has to match exactly: a shorter text, other case or a trailing space falls back
        // to the default layer, ID 0 and value 0.
        const std::pair<const char*, std::pair<int, int>> byName[] = {
            {"Back", {12345, -1}}, {"Middle", {0, 0}}, {"Front", {678, 1}}, {"", {0, 0}},
            {"Fron", {0, 0}},      {"front", {0, 0}},  {"Front ", {0, 0}}};
        for (const auto& n : byName)
        {
            EXPECT_EQ(tags->GetSortingLayerUniqueIDFromName(n.first), n.second.first) << n.first;
            EXPECT_EQ(tags->GetSortingLayerValueFromName(n.first), n.second.second) << n.first;
        }
    }
}

TEST(TagManagerTest, AListWithoutTheDefaultSortingLayerGetsItInFront)
{
    for (ReaderKind kind : kBothReaders)
    {
        ManagerHolder tags;
        StoredTags<> stored;
        stored.sortingLayers = {Entry("Overlay", 5)};
        Read(kind, *tags, stored);
        // The inserted default takes index 0 and moves "Overlay" to index 1, which is also its
        // sort value, as counting starts at the default.
        ASSERT_EQ(tags->GetSortingLayerCount(), 2) << kind;
        EXPECT_EQ(tags->GetSortingLayers()[0].name, "Default");
        EXPECT_EQ(tags->GetSortingLayerUniqueID(0), 0);
        EXPECT_EQ(tags->GetSortingLayerUniqueID(1), 5);
        EXPECT_EQ(tags->GetDefaultSortingLayerIndex(), 0);
        EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(5), 1);
        EXPECT_EQ(tags->GetSortingLayerValueFromName("Overlay"), 1);
    }
}

TEST(TagManagerTest, UniqueIDZeroIsNamedDefaultWhateverItsStoredName)
{
    ManagerHolder tags;
    StoredTags<> stored;
    stored.sortingLayers = {Entry("Background", 0), Entry("Sky", 7)};
    ReadStreamed(*tags, stored);
    EXPECT_EQ(tags->GetSortingLayerNameFromUniqueID(0), "Default");
    // Look-up by name uses the stored text, so "Background" is found although the layer is shown
    // as "Default".
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromName("Background"), 0);
    // Gives 0 through the fallback for unknown names, which here is the same as a match.
    EXPECT_EQ(tags->GetSortingLayerUniqueIDFromName("Default"), 0) << "no entry is stored under that name";
    EXPECT_EQ(tags->GetSortingLayerNameFromUniqueID(7), "Sky");
}

TEST(TagManagerTest, TheTolerantReaderKeepsWhatTheDataLacks)
{
    {
        // An entry without its unique ID keeps the one of a new entry.
        ManagerHolder tags;
        StoredTags<NameOnlyEntry> stored;
        stored.sortingLayers.resize(1);
        stored.sortingLayers[0].name = "Nameless";
        ReadTolerant(*tags, stored);
        // The new entry's ID is 1 and not 0, so the list lacks a default layer and gets one in
        // front.
        ASSERT_EQ(tags->GetSortingLayerCount(), 2);
        EXPECT_EQ(tags->GetSortingLayers()[0].name, "Default");
        EXPECT_EQ(tags->GetSortingLayers()[1].name, "Nameless");
        EXPECT_EQ(tags->GetSortingLayerUniqueID(1), 1);
    }
    {
        // No field at all: the built-ins and the single "Default" of the reset.
        ManagerHolder tags;
        // Registered before the read, so its absence afterwards shows that the reset happens even
        // when the record has no field to read.
        tags->RegisterTag(20000, "Stale");
        StoredTags<> stored;
        stored.withTags = false;
        stored.withLayers = false;
        stored.withSortingLayers = false;
        ReadTolerant(*tags, stored);
        EXPECT_EQ(tags->StringToTag("Stale"), TagManager::kUndefinedTag);
        EXPECT_EQ(tags->StringToTag("GameController"), 7u);
        EXPECT_EQ(tags->StringToLayer(""), -1) << "no layer list was read, so no empty name";
        ASSERT_EQ(tags->GetSortingLayerCount(), 1);
        EXPECT_EQ(tags->GetSortingLayerUniqueID(0), 0);
    }
}

TEST(TagManagerTest, VersionOneDataHoldsTheLayersAsSeparateFields)
{
    ManagerHolder tags;
    StoredTags<> stored;
    // Read with the tolerant reader only: old layer fields are separate strings with names of
    // their own, while the streamed reader expects the current layout.
    stored.version = 1;
    stored.tags = {"Enemy"};
    stored.layers[2] = "Renamed";
    stored.layers[8] = "Ground";
    stored.layers[30] = "Ceiling";
    stored.sortingLayers = {Entry("Front", 3)};
    ReadTolerant(*tags, stored);
    EXPECT_EQ(tags->StringToTag("Enemy"), 20000u);
    // Layer 2 was stored as "Renamed", but the built-in name wins in the old format as well.
    EXPECT_EQ(tags->LayerToString(2), "Ignore Raycast");
    EXPECT_EQ(tags->StringToLayer("Ground"), 8);
    EXPECT_EQ(tags->StringToLayer("Ceiling"), 30);
    EXPECT_EQ(tags->StringToLayer(""), 9);
    // "Front" is the only stored entry and its ID is 3, so a default is put before it and its
    // value is 1.
    EXPECT_EQ(tags->GetSortingLayerValueFromUniqueID(3), 1);

    // Only the user-layer fields the data holds are registered.
    ManagerHolder partial;
    StoredTags<> few;
    few.version = 1;
    // Leaves out the fields for layers 10 to 31.
    few.layers.resize(10);
    few.layers[9] = "Nine";
    ReadTolerant(*partial, few);
    EXPECT_EQ(partial->StringToLayer("Nine"), 9);
    // Layer 8 was stored with an empty name, so it is the lowest unnamed one; 9 is named.
    EXPECT_EQ(partial->StringToLayer(""), 8);
    EXPECT_EQ(partial->LayerToString(10), "");
}

TEST(TagManagerTest, EveryReadStartsFromAReset)
{
    ManagerHolder tags;
    StoredTags<> first;
    first.tags = {"Old"};
    first.layers[8] = "OldLayer";
    first.sortingLayers = {Entry("Old", 4)};
    ReadStreamed(*tags, first);
    // Its sorting-layer list is empty, so only the default is left after the read and ID 4 has to
    // be gone.
    StoredTags<> second;
    second.tags = {"New"};
    second.layers[9] = "NewLayer";
    ReadStreamed(*tags, second);
    EXPECT_EQ(tags->StringToTag("Old"), TagManager::kUndefinedTag);
    // Numbering starts again at 20000 and does not go on from the tags of the first read.
    EXPECT_EQ(tags->StringToTag("New"), 20000u);
    EXPECT_EQ(tags->StringToLayer("OldLayer"), -1);
    EXPECT_EQ(tags->LayerToString(8), "");
    EXPECT_EQ(tags->StringToLayer("NewLayer"), 9);
    EXPECT_FALSE(tags->IsSortingLayerUniqueIDValid(4));
    EXPECT_EQ(tags->GetSortingLayerCount(), 1);
}

TEST(TagManagerTest, TheWriterStoresTheTagsNumberedTwentyToThirtyThousandInAscendingOrder)
{
    // Given out of order, with a number just outside each end of the range and one empty name
    // inside it.
    const std::pair<uint32_t, const char*> registered[] = {{30001, "TooHigh"}, {20002, "Third"},
                                                           {19999, "TooLow"},  {30000, "Last"},
                                                           {20000, "First"},   {20001, ""}};

    // Give the manager a sorting layer behind "Default" the way data does.
    StoredTags<> source;
    source.sortingLayers = {Entry("Back", 77), Entry("Default", 0)};
    ManagerHolder loaded;
    ReadStreamed(*loaded, source);
    // Has to come after the read, which resets the manager and would drop these tags.
    for (const auto& tag : registered)
        loaded->RegisterTag(tag.first, tag.second);
    loaded->RegisterLayer(8, "Ground");

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(*loaded, bytes));
    StoredTags<> written;
    // A new record already has 32 empty layers; clearing them means the size checked below comes
    // from the data.
    written.layers.clear();
    EXPECT_EQ(bytes.size(), streamtest::ReadStreamed(written, bytes).end);
    // Both ends, 20000 and 30000, belong to the range, while 19999 and 30001 are left out. The
    // empty name at 20001 is written as an empty text.
    EXPECT_EQ(written.tags, (std::vector<std::string>{"First", "", "Third", "Last"}));
    ASSERT_EQ(written.layers.size(), 32u);
    EXPECT_EQ(written.layers[0], "Default");
    EXPECT_EQ(written.layers[4], "Water");
    EXPECT_EQ(written.layers[8], "Ground");
    EXPECT_EQ(written.layers[3], "");
    ASSERT_EQ(written.sortingLayers.size(), 2u);
    EXPECT_EQ(written.sortingLayers[0].name, "Back");
    EXPECT_EQ(written.sortingLayers[0].uniqueID, 77u);
    EXPECT_EQ(written.sortingLayers[1].uniqueID, 0u);

    // Read back, the written record gives the same answers.
    ManagerHolder again;
    streamtest::ReadStreamed(*again, bytes);
    EXPECT_EQ(again->StringToTag("First"), 20000u);
    // Numbers are not stored, only the order of the names. "Third" was 20002, but the empty name
    // before it is skipped on reading, so it moves up to 20001.
    EXPECT_EQ(again->StringToTag("Third"), 20001u) << "empty names take no number";
    EXPECT_EQ(again->StringToTag("TooHigh"), TagManager::kUndefinedTag);
    EXPECT_EQ(again->StringToLayer("Ground"), 8);
    // "Back" is still in front of the default layer: index 0 minus index 1.
    EXPECT_EQ(again->GetSortingLayerValueFromUniqueID(77), -1);

    // The player writes no byte-swapped record of it.
    dynamic_array<uint8_t> swapped(kMemTempAlloc);
    // The write reports success with no bytes, so a caller has to look at the size to know whether
    // there is a record.
    ASSERT_TRUE(streamtest::WriteStreamed<true>(*loaded, swapped));
    EXPECT_EQ(swapped.size(), 0u);
}

TEST(TagManagerTest, TheTypeTreeDeclaresVersionTwoAndTheThreeFields)
{
    ManagerHolder tags;
    tags->Reset();
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    // Makes the root node as well, so nothing is opened by hand here as it is for the stored
    // records.
    tags->VirtualRedirectTransfer(proxy);
    const TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "TagManager");
    EXPECT_EQ(root.GetNode().m_Version, 2);

    struct Field
    {
        const char* name;
        const char* type;
        uint32_t metaFlags;
    };
    // Order matters, since the loop below walks the siblings in step with this table.
    const Field expected[] = {
        {"tags", "vector", kDebugPropertyMask},
        {"layers", "vector", kDebugPropertyMask},
        {"m_SortingLayers", "vector", 0},
    };
    TypeTreeIterator child = root.Children();
    for (const Field& field : expected)
    {
        SCOPED_TRACE(field.name);
        ASSERT_FALSE(child.IsNull()) << field.name;
        EXPECT_STREQ(child.Name(), field.name);
        EXPECT_STREQ(child.Type(), field.type);
        // Masked, so other flags on the node do not affect the check; the sorting layers must not
        // have the debug flag.
        EXPECT_EQ(child.GetNode().m_MetaFlag & kDebugPropertyMask, field.metaFlags) << field.name;
        child = child.Next();
    }
    EXPECT_TRUE(child.IsNull()) << "no further field";

    // The string vectors hold "string" elements; the sorting layers "SortingLayerEntry" ones.
    const TypeTreeIterator tagElement = root.Children().Children().Children().Next();
    ASSERT_FALSE(tagElement.IsNull());
    EXPECT_STREQ(tagElement.Type(), "string");
    // The two Next calls first move from "tags" to the third field; the way down to the element is
    // the same as above.
    const TypeTreeIterator entry = root.Children().Next().Next().Children().Children().Next();
    ASSERT_FALSE(entry.IsNull());
    EXPECT_STREQ(entry.Name(), "data");
    EXPECT_STREQ(entry.Type(), "SortingLayerEntry");
    ASSERT_FALSE(entry.Children().IsNull());
    EXPECT_STREQ(entry.Children().Name(), "name");
    EXPECT_STREQ(entry.Children().Type(), "string");
    ASSERT_FALSE(entry.Children().Next().IsNull());
    EXPECT_STREQ(entry.Children().Next().Name(), "uniqueID");
    EXPECT_STREQ(entry.Children().Next().Type(), "unsigned int");
}

TEST(TagManagerTest, IsAGlobalManagerProducedByClassIDAndFoundInItsSlot)
{
    ManagerHolder tags;
    ASSERT_NE(tags.manager, nullptr);
    // The class relation comes from the registered class table, not from the C++ type of the
    // pointer.
    EXPECT_TRUE(tags->IsDerivedFrom(GlobalGameManager::GetClassIDStatic()));
    EXPECT_STREQ(tags->GetName(), "TagManager");
    EXPECT_STREQ(GetManagerClassName(ManagerContext::kTagManager), "TagManager");
    StoreManagerInContext(ManagerContext::kTagManager, tags.manager);
    EXPECT_EQ(GetTagManager(), tags.manager);
    // Destroying the manager empties its slot.
    Object::DestroySingleObject(tags.manager);
    // Keeps the holder's destructor from destroying the same object a second time at the end of
    // the test.
    tags.manager = nullptr;
    EXPECT_EQ(GetTagManager(), nullptr);
}
