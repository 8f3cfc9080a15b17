// Script data transfer: arrays and lists of object references in every back end, the
// composition depth limit, and the reference-only list the remap back end runs.

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerialization.h"
#include "Runtime/Mono/Tests/ScriptSerializationTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace scriptfieldtest;

namespace
{

// Lets unique_ptr own engine objects, which go through DestroySingleObject and not delete.
// MainThreadCleanup comes first, while the object still exists.
struct ObjectDeleter
{
    void operator()(Object* object) const
    {
        if (object != nullptr)
        {
            object->MainThreadCleanup();
            Object::DestroySingleObject(object);
        }
    }
};

// Looks the field up on the object's own class. A wrong name fails the test and gives null without
// ending it, so Get and SetObject check the answer before calling the runtime.
MonoClassField* FieldOf(MonoObject* object, const char* name)
{
    MonoClassField* field =
        gMonoFunctions.mono_class_get_field_from_name(scripting_object_get_class(object), name);
    EXPECT_NE(field, nullptr) << name;
    return field;
}

// The runtime copies the field's bytes straight into value, so T must be as large as the field:
// int32_t for a number, a pointer type for a reference. A missing field gives zero.
template <class T> T Get(MonoObject* object, const char* name)
{
    T value{};
    if (MonoClassField* field = FieldOf(object, name))
        gMonoFunctions.mono_field_get_value(object, field, &value);
    return value;
}

// What value means depends on the field, as mono_field_set_value has it: for a reference field it
// is the object itself, for a number the address of the number, as with _size below.
void SetObject(MonoObject* object, const char* name, void* value)
{
    if (MonoClassField* field = FieldOf(object, name))
        gMonoFunctions.mono_field_set_value(object, field, value);
}

// Appends the value's bytes as they lie in memory, without any alignment; callers pad after
// strings themselves. memcpy is used because the end of the buffer may fall on any offset.
template <class T> void Put(Bytes& bytes, T value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

// A reference as the streamed back ends carry it outside a file: the instance ID in the file
// ID slot and a path ID of 0.
void PutReference(Bytes& bytes, int32_t instanceID)
{
    Put<int32_t>(bytes, instanceID);
    Put<int64_t>(bytes, 0);
}

// Maps instance IDs by a table (others to themselves) and records each call's meta flags.
class TableRemap : public GenerateIDFunctor
{
public:
    std::map<int32_t, int32_t> table;
    // The old IDs in the order visited, repeats included, so a test can count how often one object
    // is referred to.
    std::vector<int32_t> seen;
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        seen.push_back(oldInstanceID);
        // The search tells an ID that maps to 0 from one without an entry: the first becomes null,
        // the second stays as it is.
        auto found = table.find(oldInstanceID);
        return found != table.end() ? found->second : oldInstanceID;
    }
};

// Behaviour makes live engine objects whose managed instances serve as reference targets, New
// makes bare managed objects to write from and read into, and the short helpers run one back end
// each over such an object.
class ScriptSerializationMoreTest : public monotest::ScriptingFixture
{
protected:
    void TearDown() override { m_Behaviours.clear(); }

    // A behaviour of the script class whose managed instance the references point at.
    MonoBehaviour* Behaviour(const char* className)
    {
        MonoBehaviour* behaviour = monotest::NewObject<MonoBehaviour>();
        behaviour->SetScriptAndClass(ScriptClass(className), nullptr);
        m_Behaviours.emplace_back(behaviour);
        EXPECT_NE(behaviour->GetInstance(), nullptr) << className;
        return behaviour;
    }
    MonoObject* New(const char* className)
    {
        // The runtime's new object is zeroed and has run no constructor; the next call runs it,
        // which gives the fields the starting values that the tests count on, such as plain = 5.
        MonoObject* object = scripting_object_new(ScriptClass(className));
        scripting_object_invoke_default_constructor_logged(object);
        return object;
    }
    MonoArray* NewReferenceArray(const std::vector<MonoObject*>& elements)
    {
        MonoArray* array = scripting_array_new(ScriptClass("ReferenceArrayScript"), sizeof(void*),
                                               static_cast<uint32_t>(elements.size()));
        for (size_t i = 0; i < elements.size(); ++i)
            scripting_array_set_object(array, static_cast<uint32_t>(i), elements[i]);
        return array;
    }
    // A count of -1 takes the whole array; otherwise only that many leading elements are read. A
    // null array gives an empty result, the same as an array of length 0.
    std::vector<MonoObject*> Elements(MonoArray* array, int32_t count = -1)
    {
        std::vector<MonoObject*> elements;
        if (array == nullptr)
            return elements;
        const uint32_t n = count >= 0 ? uint32_t(count) : scripting_array_length(array);
        for (uint32_t i = 0; i < n; ++i)
            elements.push_back(scripting_array_get_object(array, i));
        return elements;
    }
    std::vector<MonoObject*> ListElements(MonoObject* list)
    {
        // A managed list keeps spare slots in its backing array, and only the first _size of them
        // belong to the list.
        return Elements(Get<MonoArray*>(list, "_items"), Get<int32_t>(list, "_size"));
    }

    Bytes Write(MonoObject* object) { return WriteScriptData(object); }
    bool Read(const Bytes& bytes, MonoObject* object) { return ReadScriptData(bytes, object); }
    TypeTree Tree(MonoObject* object) { return ScriptDataTree(object); }
    void SafeRead(const TypeTree& tree, const Bytes& bytes, MonoObject* object)
    {
        SafeReadScriptData(tree, bytes, object);
    }
    void Remap(MonoObject* object, TableRemap& remap, bool readBack)
    {
        // With readBack false the functor only sees the IDs; with true the IDs it answers are
        // written into the object.
        RemapPPtrTransfer transfer(0, readBack);
        transfer.SetGenerateIDFunctor(&remap);
        TransferScriptData(transfer, object, scripting_object_get_class(object), nullptr);
    }

    std::vector<std::unique_ptr<MonoBehaviour, ObjectDeleter>> m_Behaviours;
};

TEST_F(ScriptSerializationMoreTest, ReferenceArraysAreWrittenAsReferencesAndReadBackAsWrappers)
{
    MonoBehaviour* a = Behaviour("ReferenceArrayScript");
    MonoBehaviour* b = Behaviour("ReferenceArrayScript");
    MonoObject* source = New("ReferenceArrayScript");
    MonoArray* many = NewReferenceArray({a->GetInstance(), nullptr, b->GetInstance()});
    SetObject(source, "many", many);
    MonoObject* list = Get<MonoObject*>(source, "list");
    ASSERT_NE(list, nullptr);
    // Four slots of which one is in use: the three spare nulls must not be written.
    MonoArray* backing = NewReferenceArray({b->GetInstance(), nullptr, nullptr, nullptr});
    SetObject(list, "_items", backing);
    int32_t listSize = 1;
    SetObject(list, "_size", &listSize);

    const Bytes bytes = Write(source);
    // plain 5, "t", values {1, 2}, names {"a"}, single null, many {a, null, b}, list {b},
    // holder {4, "holder", null}, holders {one constructed element}.
    Bytes expected;
    Put<int32_t>(expected, 5);
    // The string's length ends at byte 8, its one character makes 9, and zeros pad it to 12, since
    // strings are aligned to four bytes.
    Put<int32_t>(expected, 1), expected.push_back('t'), expected.resize(12, 0);
    Put<int32_t>(expected, 2), Put<float>(expected, 1), Put<float>(expected, 2);
    Put<int32_t>(expected, 1), Put<int32_t>(expected, 1), expected.push_back('a'), expected.resize(36, 0);
    PutReference(expected, 0);
    Put<int32_t>(expected, 3), PutReference(expected, a->GetInstanceID()), PutReference(expected, 0),
        PutReference(expected, b->GetInstanceID());
    Put<int32_t>(expected, 1), PutReference(expected, b->GetInstanceID());
    // The same 28 bytes serve the holder field and the one element of holders: four for the
    // number, four for the length, eight for the six characters and their padding, twelve for the
    // reference.
    const Bytes holder = []
    {
        Bytes h;
        Put<int32_t>(h, 4), Put<int32_t>(h, 6);
        for (char c : std::string("holder"))
            h.push_back(uint8_t(c));
        h.resize(h.size() + 2, 0);
        PutReference(h, 0);
        return h;
    }();
    expected.insert(expected.end(), holder.begin(), holder.end());
    Put<int32_t>(expected, 1);
    expected.insert(expected.end(), holder.begin(), holder.end());
    EXPECT_EQ(bytes, expected);

    // The streamed and the tolerant reader give the same wrappers back.
    const TypeTree tree = Tree(source);
    // Reader 0 is the streamed one, which needs the same layout, and reader 1 the tolerant one,
    // which goes by the type tree.
    for (int reader = 0; reader < 2; ++reader)
    {
        MonoObject* target = New("ReferenceArrayScript");
        if (reader == 0)
            EXPECT_TRUE(Read(bytes, target));
        else
            SafeRead(tree, bytes, target);
        // Pointers are compared: a reference comes back as the very managed instance of the
        // object, not as a copy.
        EXPECT_EQ(Elements(Get<MonoArray*>(target, "many")),
                  (std::vector<MonoObject*>{a->GetInstance(), nullptr, b->GetInstance()}))
            << reader;
        MonoObject* readList = Get<MonoObject*>(target, "list");
        ASSERT_NE(readList, nullptr) << reader;
        EXPECT_EQ(ListElements(readList), (std::vector<MonoObject*>{b->GetInstance()})) << reader;
        // The new backing array is cut to the count stored; the spare slots of the source are not
        // brought back.
        EXPECT_EQ(scripting_array_length(Get<MonoArray*>(readList, "_items")), 1u) << reader;
        EXPECT_EQ(Get<MonoObject*>(target, "single"), nullptr) << reader;
    }
}

TEST_F(ScriptSerializationMoreTest, ReferenceArrayTypeTreeNamesTheElementClass)
{
    const TypeTree tree = Tree(New("ReferenceArrayScript"));
    for (const char* name : {"many", "list"})
    {
        TypeTreeIterator field = Child(tree.Root(), name);
        ASSERT_FALSE(field.IsNull()) << name;
        EXPECT_STREQ(field.Type(), "vector") << name;
        TypeTreeIterator array = Child(field, "Array");
        EXPECT_EQ(ChildNames(array), (std::vector<std::string>{"size", "data"})) << name;
        TypeTreeIterator data = Child(array, "data");
        // The element's type name carries the script class, and an array and a list come out with
        // the same tree.
        EXPECT_STREQ(data.Type(), "PPtr<$ReferenceArrayScript>") << name;
        EXPECT_EQ(ChildNames(data), (std::vector<std::string>{"m_FileID", "m_PathID"})) << name;
    }
    EXPECT_STREQ(Child(Child(tree.Root(), "holder"), "target").Type(), "PPtr<$ReferenceArrayScript>");
}

TEST_F(ScriptSerializationMoreTest, ReferenceArrayReadRefusesBadCountsAndUnknownObjects)
{
    MonoBehaviour* a = Behaviour("ReferenceArrayScript");
    // A live object, but of a class that does not fit into the array: it must read back as null.
    MonoBehaviour* other = Behaviour("DeepChainScript");
    // Prefix up to "many": plain, text, values, names, single.
    Bytes prefix;
    Put<int32_t>(prefix, 5), Put<int32_t>(prefix, 0), Put<int32_t>(prefix, 0), Put<int32_t>(prefix, 0);
    PutReference(prefix, 0);
    struct Case
    {
        const char* what;
        // Kept apart from ids so that a row can claim more references than it stores.
        int32_t count;
        std::vector<int32_t> ids;
        bool inBounds;
        std::vector<MonoObject*> elements;
    } cases[] = {
        {"count beyond the data", 0x7fffffff, {}, false, {}},
        {"negative count", -1, {}, false, {}},
        // An ID of no object and one of an object of another class read back as null.
        {"unknown objects",
         4,
         {a->GetInstanceID(), 0x7ffffff0, other->GetInstanceID(), 0},
         true,
         {a->GetInstance(), nullptr, nullptr, nullptr}},
    };
    for (const Case& c : cases)
    {
        MonoObject* target = New("ReferenceArrayScript");
        Bytes bytes = prefix;
        // In the first row 0x7fffffff references of 12 bytes would take more than 25 billion
        // bytes, while only 28 follow, so the reader has to refuse the count rather than act on
        // it.
        Put<int32_t>(bytes, c.count);
        for (int32_t id : c.ids)
            PutReference(bytes, id);
        Put<int32_t>(bytes, 0);                                                 // list
        Put<int32_t>(bytes, 4), Put<int32_t>(bytes, 0), PutReference(bytes, 0); // holder
        Put<int32_t>(bytes, 0);                                                 // holders
        EXPECT_EQ(Read(bytes, target), c.inBounds) << c.what;
        // Elements gives the same for a null array and an empty one, so the refused rows accept
        // either.
        EXPECT_EQ(Elements(Get<MonoArray*>(target, "many")), c.elements) << c.what;
    }
}

TEST_F(ScriptSerializationMoreTest, RemapListHoldsOnlyReferenceCommands)
{
    // Only the class is filled in; the call builds the command lists and hangs them on the cache,
    // from where they are destroyed at the end.
    MonoScriptCache cache;
    cache.klass = ScriptClass("ReferenceArrayScript");
    const dynamic_array<SerializationCommand>* remap =
        GetSerializationCommands(&cache, kSerializationKindRemapPPtr);
    ASSERT_NE(remap, nullptr);
    // The list is flat: the commands of a nested class follow the one for its field, which is why
    // "target" appears twice, after holder and after holders.
    std::vector<std::string> names;
    for (const SerializationCommand& command : *remap)
        names.push_back(command.Field().fieldName);
    // No command for the numbers, strings and their arrays; the nested object and the class
    // array keep theirs because their classes hold a reference.
    EXPECT_EQ(names,
              (std::vector<std::string>{"single", "many", "list", "holder", "target", "holders", "target"}));
    // remap points into these lists and is dead after this. The pointer in the cache is cleared so
    // that nothing can reach the destroyed lists through it.
    DestroySerializationCommandCache(cache.serializationCommands);
    cache.serializationCommands = nullptr;
}

TEST_F(ScriptSerializationMoreTest, RemapRewritesEveryReferenceIncludingThoseInsideClassFields)
{
    MonoBehaviour* a = Behaviour("ReferenceArrayScript");
    MonoBehaviour* b = Behaviour("ReferenceArrayScript");
    MonoObject* object = New("ReferenceArrayScript");
    SetObject(object, "single", a->GetInstance());
    SetObject(object, "many", NewReferenceArray({a->GetInstance(), nullptr}));
    SetObject(Get<MonoObject*>(object, "holder"), "target", a->GetInstance());
    MonoObject* element = New("ReferenceHolder");
    SetObject(element, "target", a->GetInstance());
    MonoArray* holders = Get<MonoArray*>(object, "holders");
    scripting_array_set_object(holders, 0, element);

    // Visiting only: every reference is seen, nothing changes.
    TableRemap visit;
    // The table does answer another ID, so unchanged fields show that a visit ignores the answer.
    visit.table[a->GetInstanceID()] = b->GetInstanceID();
    Remap(object, visit, false);
    EXPECT_EQ(std::count(visit.seen.begin(), visit.seen.end(), a->GetInstanceID()), 4)
        << "single, the array's first element, the holder's and the class element's target";
    EXPECT_EQ(Get<MonoObject*>(object, "single"), a->GetInstance());

    // Writing back: a becomes b everywhere; an ID mapped to 0 leaves null.
    TableRemap rewrite;
    rewrite.table[a->GetInstanceID()] = b->GetInstanceID();
    Remap(object, rewrite, true);
    EXPECT_EQ(Get<MonoObject*>(object, "single"), b->GetInstance());
    EXPECT_EQ(Elements(Get<MonoArray*>(object, "many")),
              (std::vector<MonoObject*>{b->GetInstance(), nullptr}));
    EXPECT_EQ(Get<MonoObject*>(Get<MonoObject*>(object, "holder"), "target"), b->GetInstance());
    EXPECT_EQ(Get<MonoObject*>(scripting_array_get_object(Get<MonoArray*>(object, "holders"), 0), "target"),
              b->GetInstance());
    EXPECT_EQ(Get<int32_t>(object, "plain"), 5);

    // The fields hold b by now, so b is the ID to map away; its entry of 0 empties the references
    // and leaves the array's two slots.
    TableRemap clear;
    clear.table[b->GetInstanceID()] = 0;
    Remap(object, clear, true);
    EXPECT_EQ(Elements(Get<MonoArray*>(object, "many")), (std::vector<MonoObject*>{nullptr, nullptr}));
    EXPECT_EQ(Get<MonoObject*>(object, "single"), nullptr);
}

TEST_F(ScriptSerializationMoreTest, DepthLimitWarnsOnceNamingTheClassAndKeepsDeepStructures)
{
    struct Case
    {
        const char* script;
        const char* cutClass;
    } cases[] = {
        {"NamespacedCycleScript", "DeepNS::Link"},
        {"DeepChainScript", "DeepNS::D8"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        monotest::LoggedEntries().clear();
        MonoScriptCache cache;
        cache.klass = ScriptClass(c.script);
        // All five lists of the class are built here.
        ASSERT_NE(GetSerializationCommands(&cache, kSerializationKindStreamedWrite), nullptr);
        const std::string message = std::string("Serialization depth limit exceeded at '") + c.cutClass +
                                    "'. There may be an object composition cycle in one or more of your "
                                    "serialized classes.";
        EXPECT_EQ(monotest::CountLogged(message), 1) << c.script;
        // The full text and its beginning are counted separately: one of each means that no other
        // class was warned about either.
        EXPECT_EQ(monotest::CountLogged("Serialization depth limit exceeded"), 1) << c.script;
        DestroySerializationCommandCache(cache.serializationCommands);
        cache.serializationCommands = nullptr;
    }

    // At depth 8 the class field is cut but the structure field and the number are kept.
    MonoObject* object = New("DeepChainScript");
    const TypeTree tree = Tree(object);
    TypeTreeIterator node = tree.Root();
    for (int i = 0; i < 8 && !node.IsNull(); ++i)
        node = Child(node, "d");
    ASSERT_FALSE(node.IsNull());
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"value", "n"}));
    EXPECT_EQ(ChildNames(Child(node, "value")), (std::vector<std::string>{"v"}));
    Bytes expected;
    Put<int32_t>(expected, 0), Put<int32_t>(expected, 8);
    // The levels above hold nothing but d, so the whole object comes to eight bytes: v = 0 and n =
    // 8.
    EXPECT_EQ(Write(object), expected);
}
TEST_F(ScriptSerializationMoreTest, ValueTypeNodesCarryTheirVersionsAndFlags)
{
    MonoObject* object = New("ValueNodesScript");
    const TypeTree tree = Tree(object);
    auto node = [&](std::initializer_list<const char*> path)
    {
        TypeTreeIterator at = tree.Root();
        for (const char* name : path)
            at = Child(at, name);
        return at;
    };
    const uint32_t kVector = 0x200000;
    struct Case
    {
        std::initializer_list<const char*> path;
        const char* type;
        int version;
        uint32_t flags; // expected within mask
        // Only these bits of the node's flags are compared. kVector asks about one bit and leaves
        // the rest open; 0xFFFFFF pins down the low 24 bits, so an unexpected flag there fails the
        // row.
        uint32_t mask;
    } cases[] = {
        {{"v2"}, "Vector2f", 1, kVector, kVector},
        {{"v3"}, "Vector3f", 1, kVector, kVector},
        {{"v4"}, "Vector4f", 1, kVector, kVector},
        {{"q"}, "Quaternionf", 1, kVector, kVector},
        {{"c"}, "ColorRGBA", 1, kVector, kVector},
        {{"rect"}, "Rectf", 2, 0, kVector},
        {{"m"}, "Matrix4x4f", 1, 0, kVector},
        {{"bounds"}, "AABB", 1, 0, kVector},
        {{"bounds", "m_Center"}, "Vector3f", 1, kVector, kVector},
        {{"bounds", "m_Extent"}, "Vector3f", 1, kVector, kVector},
        {{"c32"}, "ColorRGBA", 2, 0, kVector},
        {{"c32", "rgba"}, "unsigned int", 1, 0x1, 0xFFFFFF},
        {{"mask"}, "BitField", 2, 0, kVector},
        {{"mask", "m_Bits"}, "unsigned int", 1, 0x400001, 0xFFFFFF},
        {{"masks", "Array", "data"}, "BitField", 2, 0, kVector},
        {{"masks", "Array", "data", "m_Bits"}, "unsigned int", 1, 0x400001, 0xFFFFFF},
        {{"rects", "Array", "data"}, "Rectf", 2, 0, kVector},
    };
    for (const Case& c : cases)
    {
        const TypeTreeIterator at = node(c.path);
        const std::string where = *c.path.begin() + std::string(c.path.size() > 1 ? "/..." : "");
        ASSERT_FALSE(at.IsNull()) << where;
        EXPECT_STREQ(at.Type(), c.type) << where;
        EXPECT_EQ(at.GetNode().m_Version, c.version) << where << " " << c.type;
        EXPECT_EQ(at.GetNode().m_MetaFlag & c.mask & ~uint32_t(kDebugPropertyMask), c.flags)
            << where << " " << c.type;
    }

    // Bounds are six floats, centre then extent, after v2, v3, v4, q, rect and m.
    const float bounds[6] = {1, 2, 3, 4, 5, 6};
    MonoClassField* field = FieldOf(object, "bounds");
    // The offset counts from the start of the managed object, its header included, so it is added
    // to the object's address as it is.
    std::memcpy(reinterpret_cast<char*>(object) + gMonoFunctions.mono_field_get_offset(field), bounds,
                sizeof(bounds));
    const Bytes bytes = Write(object);
    // The sum is 132, so the six floats lie in bytes 132 to 155 and the data must be at least 156
    // bytes long, which is checked before the copy.
    const size_t at = 8 + 12 + 16 + 16 + 16 + 64;
    ASSERT_GE(bytes.size(), at + sizeof(bounds));
    float written[6];
    std::memcpy(written, bytes.data() + at, sizeof(written));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(written[i], bounds[i]) << i;
}

TEST_F(ScriptSerializationMoreTest, AfterDeserializeRunsOnceAfterEveryReader)
{
    MonoObject* source = New("CallbackScript");
    const Bytes bytes = Write(source);
    const TypeTree tree = Tree(source);
    Bytes swapped = bytes;
    // Turns each four-byte word around, so the bytes 03 00 00 00 become 00 00 00 03: the data as a
    // machine of the other byte order would write it. Whole words are enough here, as the fields
    // checked below are four-byte numbers.
    for (size_t i = 0; i + 4 <= swapped.size(); i += 4)
        std::swap(swapped[i], swapped[i + 3]), std::swap(swapped[i + 1], swapped[i + 2]);
    // Streamed, byte-swapping and tolerant reader in turn. "after" counts the callback's runs: a
    // run ahead of the fields would be wiped out by the stored 0, and a second run would leave 2.
    for (int reader = 0; reader < 3; ++reader)
    {
        MonoObject* target = New("CallbackScript");
        if (reader == 0)
            EXPECT_TRUE(Read(bytes, target));
        else if (reader == 1)
        {
            MemoryCacheReader cacher(swapped.data(), swapped.size());
            StreamedBinaryRead<true> swappedReader;
            swappedReader.Init(0).StartReading(cacher, 0, swapped.size());
            TransferScriptData(swappedReader, target, scripting_object_get_class(target), nullptr);
            swappedReader.GetCachedReader().End();
        }
        else
            SafeRead(tree, bytes, target);
        // The stored "after" was 0; the callback ran once after the fields were read.
        EXPECT_EQ(Get<int32_t>(target, "after"), 1) << reader;
        EXPECT_EQ(Get<int32_t>(target, "before"), 1) << reader;
        EXPECT_EQ(Get<int32_t>(target, "value"), 3) << reader;
    }
}
TEST_F(ScriptSerializationMoreTest, FieldsOfUnserializableTypesAreLeftOutSilently)
{
    monotest::LoggedEntries().clear();
    MonoObject* object = New("LeftOutFieldsScript");
    const TypeTree tree = Tree(object);
    // Abstract, interface, core-library, object, multi-dimensional, jagged, list-of-array and
    // dictionary fields are left out; a serializable class loses its field of its own type,
    // while a script's reference to its own script class stays.
    EXPECT_EQ(ChildNames(tree.Root()), (std::vector<std::string>{"keep", "head", "self"}));
    EXPECT_EQ(ChildNames(Child(tree.Root(), "head")), (std::vector<std::string>{"v"}));
    EXPECT_STREQ(Child(tree.Root(), "self").Type(), "PPtr<$LeftOutFieldsScript>");
    EXPECT_TRUE(monotest::LoggedEntries().empty());
    // keep, head's v and the null self: 4 + 4 + 12 = 20 bytes, and nothing stored for the fields
    // left out.
    Bytes expected;
    Put<int32_t>(expected, 2), Put<int32_t>(expected, 1), PutReference(expected, 0);
    EXPECT_EQ(Write(object), expected);
}
TEST_F(ScriptSerializationMoreTest, TolerantReadSkipsStoredFieldsOfAnotherKindAndTakesValuesByName)
{
    MonoBehaviour* buddy = Behaviour("KindChangeTargetScript");
    MonoObject* stored = New("KindChangeStoredScript");
    SetObject(stored, "buddy", buddy->GetInstance());
    const Bytes bytes = Write(stored);
    const TypeTree tree = Tree(stored);

    MonoObject* target = New("KindChangeTargetScript");
    // The arrays are remembered before the read, so the checks can tell an array that was kept or
    // filled in place from a new one with equal contents.
    MonoArray* values = Get<MonoArray*>(target, "values");
    MonoArray* offsets = Get<MonoArray*>(target, "offsets");
    // The tree describes the class that wrote the bytes, not the target's: the reader matches the
    // two by field name and kind.
    SafeRead(tree, bytes, target);
    // No converter from a number to a string or to an array: the fields keep what they held.
    EXPECT_EQ(scripting_cpp_string_for(Get<MonoString*>(target, "text")), "kept");
    EXPECT_EQ(Get<MonoArray*>(target, "offsets"), offsets);
    EXPECT_EQ(scripting_array_length(offsets), 1u);
    ASSERT_EQ(Get<MonoArray*>(target, "values"), values);
    ASSERT_EQ(scripting_array_length(values), 2u);
    EXPECT_EQ(*static_cast<int32_t*>(scripting_array_element_ptr(values, 1, 4)), 2);
    // Vector elements stored under another type name are read member by member: "w" was
    // never stored and stays 0.
    MonoArray* grow = Get<MonoArray*>(target, "grow");
    ASSERT_NE(grow, nullptr);
    ASSERT_EQ(scripting_array_length(grow), 2u);
    // Each element is four floats, 16 bytes, and the elements lie side by side, so eight floats
    // from the first cover both; w is at positions 3 and 7.
    const float* read = static_cast<const float*>(scripting_array_element_ptr(grow, 0, 16));
    EXPECT_EQ(std::vector<float>(read, read + 8), (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0}));
    // A reference stored under the base class's reference type name is read all the same.
    EXPECT_EQ(Get<MonoObject*>(target, "buddy"), buddy->GetInstance());
    EXPECT_EQ(Get<int32_t>(target, "count"), 4);
}

TEST_F(ScriptSerializationMoreTest, FieldNamedWithADotIsLeftOut)
{
    MonoObject* object = New("DottedFieldScript");
    // Makes sure that the class has such a field at all; without it the two checks below would
    // pass without testing anything.
    ASSERT_NE(gMonoFunctions.mono_class_get_field_from_name(ScriptClass("DottedFieldScript"),
                                                            "<IDottedValue.Value>k__BackingField"),
              nullptr);
    EXPECT_EQ(ChildNames(Tree(object).Root()), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(Write(object).size(), 4u);
}
} // namespace
