// Script data transfer: which fields are kept, the bytes and type-tree nodes of each kind,
// reading back into managed objects, callbacks and the per-class command cache.

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerialization.h"
#include "Runtime/Mono/Tests/ScriptSerializationTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Serialization/BuiltinTypeConversions.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

using namespace scriptfieldtest;

namespace
{

// Gives the tests one vocabulary for managed objects. New runs the script's constructor, so fields
// start from the script's own defaults, and the tests use those defaults as expected values.
// Write, Read, Tree and SafeRead forward to the shared helpers. Get and Set reach fields by name
// through the runtime class of the object, which also works for non-script objects such as a list.
class ScriptSerializationTest : public monotest::ScriptingFixture
{
protected:
    MonoClass* Class(const char* name)
    {
        MonoClass* klass = ScriptClass(name);
        // Non-fatal, because gtest's ASSERT macros can only be used in functions returning void. A
        // missing class marks the test as failed and the null is passed on to the caller.
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }
    MonoObject* New(const char* name)
    {
        MonoObject* object = scripting_object_new(Class(name));
        scripting_object_invoke_default_constructor_logged(object);
        return object;
    }
    // T has to match the storage of the managed field, since the runtime copies the field's raw
    // bytes into the local. A bool is read as uint8_t, a reference as a MonoObject*, MonoArray* or
    // MonoString*. An unknown name fails the test and yields a zero value.
    template <class T> T Get(MonoObject* object, const char* field)
    {
        T value{};
        MonoClassField* f =
            gMonoFunctions.mono_class_get_field_from_name(scripting_object_get_class(object), field);
        EXPECT_NE(f, nullptr) << field;
        if (f != nullptr)
            gMonoFunctions.mono_field_get_value(object, f, &value);
        return value;
    }
    // For value-type fields only: the runtime is given the address of the value. For a reference
    // field mono_field_set_value expects the object pointer itself, so a string has to be set with
    // a direct call. A failed ASSERT leaves this function but not the calling test.
    template <class T> void Set(MonoObject* object, const char* field, T value)
    {
        MonoClassField* f =
            gMonoFunctions.mono_class_get_field_from_name(scripting_object_get_class(object), field);
        ASSERT_NE(f, nullptr) << field;
        gMonoFunctions.mono_field_set_value(object, f, &value);
    }

    Bytes Write(MonoObject* object, MonoScriptCache* cache = nullptr)
    {
        return WriteScriptData(object, cache);
    }
    // Reads into the object; answers whether the reader stayed in bounds.
    bool Read(const Bytes& bytes, MonoObject* object, MonoScriptCache* cache = nullptr)
    {
        return ReadScriptData(bytes, object, cache);
    }
    TypeTree Tree(MonoObject* object) { return ScriptDataTree(object); }
    void SafeRead(const TypeTree& tree, const Bytes& bytes, MonoObject* object)
    {
        SafeReadScriptData(tree, bytes, object);
    }
};

// Appends the value in host byte order, which is what the expected bytes of the non-swapping
// streams are built from. The copy goes through memcpy because the write position need not be
// aligned for T. No padding is added here; callers add Pad where the format has it.
template <class T> void Put(Bytes& bytes, T value)
{
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}
// Fills with zeros up to the next multiple of four, counted from the start of the buffer. A size
// of 6 becomes 8, and a size of 8 stays as it is.
void Pad(Bytes& bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

// Compares the names of the root's children as whole vectors, so a field that is missing, extra or
// out of order fails the row.
TEST_F(ScriptSerializationTest, FieldSelectionKeepsPublicAndMarkedFieldsOnly)
{
    struct Case
    {
        const char* className;
        std::vector<std::string> fields;
    } cases[] = {
        // static, read-only, not serialized, delegate, private and protected fields are left out
        {"FieldSelectionScript", {"kept", "shown"}},
        {"PrivateVariablesScript", {"a", "b"}},
        // base-class fields come first; the serializable class is a nested node
        {"DerivedFieldsScript", {"baseValue", "derivedValue", "inner"}},
    };
    for (const Case& c : cases)
    {
        TypeTree tree = Tree(New(c.className));
        EXPECT_EQ(ChildNames(tree.Root()), c.fields) << c.className;
    }
}

TEST_F(ScriptSerializationTest, PlainKindsHaveTheirBytesAndNodes)
{
    MonoObject* object = New("PlainKindsScript");
    Bytes expected;
    // Values narrower than four bytes are each padded on their own and not packed together, so
    // these first six fields take 24 bytes. The values are the script's defaults and the order is
    // its field order.
    Put<uint8_t>(expected, 1), Pad(expected);
    Put<uint16_t>(expected, 'A'), Pad(expected);
    Put<int8_t>(expected, -2), Pad(expected);
    Put<uint8_t>(expected, 200), Pad(expected);
    Put<int16_t>(expected, -300), Pad(expected);
    Put<uint16_t>(expected, 60000), Pad(expected);
    Put<int32_t>(expected, -70000);
    Put<uint32_t>(expected, 4000000000u);
    // Only four-byte alignment applies, even to eight-byte values: with 32 bytes before it, s64
    // starts at 32, u64 at 40, f at 48 and d at 52, which is not a multiple of eight.
    Put<int64_t>(expected, -5000000000ll);
    Put<uint64_t>(expected, 9000000000ull);
    Put<float>(expected, 1.5f);
    Put<double>(expected, 2.25);
    // A string is its byte count, then the characters without a terminator, then padding: 4 + 2 +
    // 2 = 8 bytes, which brings the whole object to 68.
    Put<int32_t>(expected, 2), expected.push_back('h'), expected.push_back('i'), Pad(expected);
    EXPECT_EQ(Write(object), expected);

    TypeTree tree = Tree(object);
    // The size is that of the value without its padding, so flag has 1 although it takes four
    // bytes in the stream. The string has -1 because its length varies. Its row expects no align
    // flag on the field's own node, even though its bytes end padded.
    struct NodeCase
    {
        const char* name;
        const char* type;
        int32_t size;
        uint32_t meta; // without the alignment flags
        bool aligned;
    } nodes[] = {
        {"flag", "UInt8", 1, 0x900, true},    {"letter", "UInt16", 2, 0x2000800, true},
        {"s8", "SInt8", 1, 0x800, true},      {"u8", "UInt8", 1, 0x800, true},
        {"s16", "SInt16", 2, 0x800, true},    {"u16", "UInt16", 2, 0x800, true},
        {"s32", "int", 4, 0x800, false},      {"u32", "unsigned int", 4, 0x800, false},
        {"s64", "SInt64", 8, 0x800, false},   {"u64", "UInt64", 8, 0x800, false},
        {"f", "float", 4, 0x800, false},      {"d", "double", 8, 0x800, false},
        {"text", "string", -1, 0x800, false},
    };
    for (const NodeCase& n : nodes)
    {
        TypeTreeIterator node = Child(tree.Root(), n.name);
        ASSERT_FALSE(node.IsNull()) << n.name;
        EXPECT_STREQ(node.Type(), n.type) << n.name;
        EXPECT_EQ(node.GetNode().m_ByteSize, n.size) << n.name;
        // The any-child-aligns flag is masked out and not compared anywhere, so its presence does
        // not fail a row. The align-after flag has its own check below.
        EXPECT_EQ(node.GetNode().m_MetaFlag &
                      ~uint32_t(kTypeTreeAlignAfterMetaFlag | kTypeTreeAnyChildAlignsMetaFlag),
                  n.meta)
            << n.name;
        EXPECT_EQ((node.GetNode().m_MetaFlag & kTypeTreeAlignAfterMetaFlag) != 0, n.aligned) << n.name;
    }
}

TEST_F(ScriptSerializationTest, PlainKindsReadBackThroughEveryReader)
{
    // The values set here differ from the constructor's defaults (-70000, 2.25, 1 and "hi"). A
    // target is built by the same constructor, so without the change a reader that stored nothing
    // would pass.
    MonoObject* source = New("PlainKindsScript");
    Set<int32_t>(source, "s32", 1234);
    Set<double>(source, "d", -8.5);
    Set<uint8_t>(source, "flag", 0);
    {
        // Set would pass the address of the pointer, but for a reference field the runtime wants
        // the object itself, hence the direct call.
        MonoString* text = scripting_string_new("written");
        MonoClassField* f =
            gMonoFunctions.mono_class_get_field_from_name(scripting_object_get_class(source), "text");
        gMonoFunctions.mono_field_set_value(source, f, text);
    }
    const Bytes bytes = Write(source);
    const TypeTree tree = Tree(source);
    // Pass 0 uses the streamed reader, which relies on the field order alone; pass 1 uses the
    // tolerant reader, which is guided by the stored tree. Each pass has a new target, so nothing
    // carries over from the first to the second.
    for (int reader = 0; reader < 2; ++reader)
    {
        MonoObject* target = New("PlainKindsScript");
        if (reader == 0)
            EXPECT_TRUE(Read(bytes, target));
        else
            SafeRead(tree, bytes, target);
        EXPECT_EQ(Get<int32_t>(target, "s32"), 1234) << reader;
        EXPECT_EQ(Get<double>(target, "d"), -8.5) << reader;
        EXPECT_EQ(Get<uint8_t>(target, "flag"), 0) << reader;
        // This field was left at its default, so the check shows that the reader did not overwrite
        // it with bytes from a wrong position.
        EXPECT_EQ(Get<uint64_t>(target, "u64"), 9000000000ull) << reader;
        EXPECT_EQ(scripting_cpp_string_for(Get<MonoString*>(target, "text")), "written") << reader;
    }
}

// An enum is stored as its underlying integer: the byte enum as UInt8 with padding, the int enum
// as int. The field "se" has an unsupported underlying type, so it is logged and left out of both
// the tree and the bytes, which are 4 + 4 long.
TEST_F(ScriptSerializationTest, EnumsByUnderlyingType)
{
    MonoObject* object = New("EnumScript");
    TypeTree tree = Tree(object);
    EXPECT_EQ(ChildNames(tree.Root()), (std::vector<std::string>{"be", "ie"}));
    EXPECT_STREQ(Child(tree.Root(), "be").Type(), "UInt8");
    EXPECT_STREQ(Child(tree.Root(), "ie").Type(), "int");
    // At least one, not exactly one, so the test does not depend on how many times the field is
    // examined.
    EXPECT_GE(
        monotest::CountLogged("Unsupported enum type 'ShortEnum' used for field 'se' in class 'EnumScript'"),
        1);
    Bytes expected;
    Put<uint8_t>(expected, 7), Pad(expected);
    Put<int32_t>(expected, 300);
    EXPECT_EQ(Write(object), expected);
}

// Elements take one byte each and the padding comes once after the last, not after each element.
// Five flags give 4 + 5 + 3 = 12 bytes. The second field is empty and is just its zero count,
// which gives the other 4.
TEST_F(ScriptSerializationTest, BoolArraysAreCountBytesAndPad)
{
    Bytes expected;
    Put<int32_t>(expected, 5);
    for (uint8_t b : {1, 0, 1, 1, 0})
        expected.push_back(b);
    Pad(expected);
    Put<int32_t>(expected, 0);
    MonoObject* object = New("BoolArrayScript");
    const Bytes bytes = Write(object);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 12u + 4u);

    TypeTree tree = Tree(object);
    // An array field is nested as field, then "Array", then "data", and the element type is found
    // only on the innermost node.
    TypeTreeIterator flags = Child(tree.Root(), "flags");
    ASSERT_FALSE(flags.IsNull());
    EXPECT_STREQ(flags.Type(), "vector");
    EXPECT_STREQ(Child(flags, "Array").Type(), "Array");
    EXPECT_STREQ(Child(Child(flags, "Array"), "data").Type(), "UInt8");
}

// A stored count equal to the current length fills the existing managed array in place, so other
// references to it see the new values. A different count puts a new array in the field. The script
// starts with three elements, which is why the row with count 3 must come first.
TEST_F(ScriptSerializationTest, IntArrayReadKeepsTheArrayOfTheSameLength)
{
    MonoObject* target = New("IntArrayScript");
    MonoArray* before = Get<MonoArray*>(target, "values");
    struct Case
    {
        int32_t count;
        bool sameArray;
    } cases[] = {{3, true}, {4, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Fetched again for each row, because a read may have replaced the array.
        MonoArray* current = Get<MonoArray*>(target, "values");
        // For the second row this is 4, 10, 11, 12, 13 and then 2, 5, 6 for the list: eight ints,
        // 32 bytes.
        Bytes bytes;
        Put<int32_t>(bytes, c.count);
        for (int32_t i = 0; i < c.count; ++i)
            Put<int32_t>(bytes, 10 + i);
        Put<int32_t>(bytes, 2), Put<int32_t>(bytes, 5), Put<int32_t>(bytes, 6); // the list
        EXPECT_TRUE(Read(bytes, target));
        MonoArray* after = Get<MonoArray*>(target, "values");
        EXPECT_EQ(after == current, c.sameArray) << c.count;
        ASSERT_EQ(scripting_array_length(after), uint32_t(c.count));
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(*static_cast<int32_t*>(scripting_array_element_ptr(after, i, 4)), 10 + i);
        // The list's backing array holds exactly the read count.
        MonoObject* list = Get<MonoObject*>(target, "list");
        ASSERT_NE(list, nullptr);
        // "_size" and "_items" are the private fields of the class library's List<T>. The runtime
        // lookup by name finds private fields as well.
        EXPECT_EQ(Get<int32_t>(list, "_size"), 2);
        EXPECT_EQ(scripting_array_length(Get<MonoArray*>(list, "_items")), 2u);
    }
    (void)before;
}

TEST_F(ScriptSerializationTest, ArrayCountBeyondTheDataIsCorruptAndAllocatesNothing)
{
    MonoObject* target = New("IntArrayScript");
    MonoArray* before = Get<MonoArray*>(target, "values");
    Bytes bytes;
    // The count claims 268,435,456 ints, a gigabyte of elements, while only four bytes follow it.
    // The reader has to compare the count with the remaining data before it allocates.
    Put<int32_t>(bytes, 0x10000000);
    Put<int32_t>(bytes, 1);
    EXPECT_FALSE(Read(bytes, target));
    MonoArray* after = Get<MonoArray*>(target, "values");
    // Nothing of the stored count was allocated.
    EXPECT_TRUE(after == before || scripting_array_length(after) == 0);
}

TEST_F(ScriptSerializationTest, ValueTypesHaveTheirMembers)
{
    MonoObject* object = New("ValueTypesScript");
    TypeTree tree = Tree(object);
    TypeTreeIterator m = Child(tree.Root(), "m");
    EXPECT_STREQ(m.Type(), "Matrix4x4f");
    std::vector<std::string> names = ChildNames(m);
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[0], "e00");
    EXPECT_EQ(names[1], "e01");
    EXPECT_EQ(names[15], "e33");
    EXPECT_STREQ(Child(tree.Root(), "bounds").Type(), "AABB");
    EXPECT_EQ(ChildNames(Child(tree.Root(), "bounds")), (std::vector<std::string>{"m_Center", "m_Extent"}));
    EXPECT_STREQ(Child(tree.Root(), "c32").Type(), "ColorRGBA");
    EXPECT_EQ(ChildNames(Child(tree.Root(), "c32")), (std::vector<std::string>{"rgba"}));
    EXPECT_EQ(ChildNames(Child(tree.Root(), "c")), (std::vector<std::string>{"r", "g", "b", "a"}));
    EXPECT_STREQ(Child(tree.Root(), "mask").Type(), "BitField");
    EXPECT_EQ(ChildNames(Child(tree.Root(), "mask")), (std::vector<std::string>{"m_Bits"}));

    // The managed matrix holds m00, m10, ... column by column: float 4 (m01) is written second.
    MonoClassField* field = gMonoFunctions.mono_class_get_field_from_name(Class("ValueTypesScript"), "m");
    // For a field of a class, the offset from the runtime already includes the object header, so
    // it is added to the object's address as it is.
    float* matrix = reinterpret_cast<float*>(reinterpret_cast<char*>(object) +
                                             gMonoFunctions.mono_field_get_offset(field));
    // Each float holds its own managed index, so a written value tells where it came from. Slot n
    // is row n / 4, column n % 4, and is taken from managed index (n % 4) * 4 + n / 4: slot 1
    // gives 4, while slots 0 and 15 stay in place.
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    const Bytes bytes = Write(object);
    // Guards the 64-byte copy below against a shorter result.
    ASSERT_GE(bytes.size(), 64u);
    float written[16];
    std::memcpy(written, bytes.data(), 64);
    EXPECT_EQ(written[0], 0.f);
    EXPECT_EQ(written[1], 4.f);
    EXPECT_EQ(written[15], 15.f);
    // matrix 64, bounds 24, color32 4, color 16, mask 4
    EXPECT_EQ(bytes.size(), 64u + 24u + 4u + 16u + 4u);
}

// The field refers to the script's own class, yet its node holds only the two identifier members
// and none of that class's fields. A self-reference of this kind therefore adds no nesting.
TEST_F(ScriptSerializationTest, ReferenceFieldIsNamedAfterItsClass)
{
    TypeTree tree = Tree(New("ReferenceScript"));
    TypeTreeIterator other = Child(tree.Root(), "other");
    ASSERT_FALSE(other.IsNull());
    EXPECT_STREQ(other.Type(), "PPtr<$ReferenceScript>");
    EXPECT_EQ(ChildNames(other), (std::vector<std::string>{"m_FileID", "m_PathID"}));
}

TEST_F(ScriptSerializationTest, NullNestedObjectIsCreatedAndCarriesItsFields)
{
    MonoObject* object = New("DerivedFieldsScript");
    // Has to be checked before the write, because writing changes the object: it creates the
    // missing nested object and stores it in the field.
    EXPECT_EQ(Get<MonoObject*>(object, "inner"), nullptr);
    Bytes bytes = Write(object);
    MonoObject* inner = Get<MonoObject*>(object, "inner");
    ASSERT_NE(inner, nullptr);
    // The 9 is the nested class's default, so the new object went through its constructor. The
    // stream has no marker for null; it just holds the three ints 1, 2 and 9.
    EXPECT_EQ(Get<int32_t>(inner, "value"), 9);
    Bytes expected;
    Put<int32_t>(expected, 1), Put<int32_t>(expected, 2), Put<int32_t>(expected, 9);
    EXPECT_EQ(bytes, expected);
}

TEST_F(ScriptSerializationTest, CallbacksRunOncePerWriteAndRead)
{
    MonoObject* object = New("CallbackScript");
    const Bytes bytes = Write(object);
    EXPECT_EQ(Get<int32_t>(object, "before"), 1);
    EXPECT_EQ(Get<int32_t>(object, "after"), 0);
    // The counters are fields too: "before" was raised before it was written.
    EXPECT_EQ(bytes.size(), 12u);
    // Building the type tree visits the same fields but must not run the callbacks, so both
    // counters stay as the write left them.
    Tree(object);
    EXPECT_EQ(Get<int32_t>(object, "before"), 1);
    EXPECT_EQ(Get<int32_t>(object, "after"), 0);
    MonoObject* target = New("CallbackScript");
    EXPECT_TRUE(Read(bytes, target));
    // This 1 comes from the stream, where the writing object's counter was stored after its
    // callback had run. The target's own "before" callback did not run, or the value could be 2.
    EXPECT_EQ(Get<int32_t>(target, "before"), 1);
    // The stream holds 0 for "after", so the callback must run once the fields are in place. Run
    // earlier, its 1 would be overwritten by the stored 0.
    EXPECT_EQ(Get<int32_t>(target, "after"), 1);
}

// An empty list and a null result mean different things. The remap kind has a cached list with no
// commands, since none of these fields refers to another object, while the byte-swapped read kind
// has no list in the cache and gives null.
TEST_F(ScriptSerializationTest, CacheKeepsFiveListsAndTheRemapListHasNoPlainFields)
{
    MonoScriptCache cache;
    cache.klass = Class("PlainKindsScript");
    const dynamic_array<SerializationCommand>* write =
        GetSerializationCommands(&cache, kSerializationKindStreamedWrite);
    ASSERT_NE(write, nullptr);
    // One command per field of the class, matching the 13 rows of the node table in the
    // plain-kinds test.
    EXPECT_EQ(write->size(), 13u);
    const dynamic_array<SerializationCommand>* remap =
        GetSerializationCommands(&cache, kSerializationKindRemapPPtr);
    ASSERT_NE(remap, nullptr);
    EXPECT_EQ(remap->size(), 0u);
    EXPECT_EQ(GetSerializationCommands(&cache, kSerializationKindStreamedReadSwapped), nullptr);
    EXPECT_EQ(cache.serializationCommands->count, 5);
    // Frees the lists that "write" and "remap" point into, so neither may be used after this.
    // Clearing the member leaves no pointer to the destroyed lists in the cache object.
    DestroySerializationCommandCache(cache.serializationCommands);
    cache.serializationCommands = nullptr;
}

// Both threads ask an empty cache for the same list at about the same time. They must get the same
// pointer, so a list built by the slower thread must not be handed out in place of the shared one.
TEST_F(ScriptSerializationTest, TwoThreadsEndWithOneCache)
{
    MonoScriptCache cache;
    cache.klass = Class("PlainKindsScript");
    const dynamic_array<SerializationCommand>* seen[2] = {};
    std::atomic<int> ready{0};
    auto ask = [&](int index)
    {
        // A native thread must be attached to the Mono runtime before it touches managed classes,
        // and it is detached again before it ends.
        MonoThread* thread = scripting_thread_attach(gMonoFunctions.mono_get_root_domain());
        ready.fetch_add(1);
        // Holds each thread until both are attached, so that the two requests are likely to
        // overlap. Without it the first thread could finish before the second had started.
        while (ready.load() < 2)
        {
        }
        // Each thread writes its own slot, so no lock is needed, and the slots are read only after
        // both joins.
        seen[index] = GetSerializationCommands(&cache, kSerializationKindStreamedRead);
        scripting_thread_detach(thread);
    };
    std::thread first(ask, 0);
    std::thread second(ask, 1);
    first.join();
    second.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    DestroySerializationCommandCache(cache.serializationCommands);
    cache.serializationCommands = nullptr;
}

// A class that contains itself by value would expand without end, so building the commands stops
// at a depth limit. Exactly one of each message is expected from the whole request; a warning
// repeated for each list built would fail.
TEST_F(ScriptSerializationTest, CompositionCycleWarnsOnceForTheWholeCache)
{
    MonoScriptCache cache;
    cache.klass = Class("CycleScript");
    GetSerializationCommands(&cache, kSerializationKindStreamedWrite);
    // The text stops at the opening quote, so the test does not depend on which field the limit
    // was reached at.
    EXPECT_EQ(monotest::CountLogged("Serialization depth limit exceeded at '"), 1);
    EXPECT_EQ(
        monotest::CountLogged("There may be an object composition cycle in one or more of your serialized "
                              "classes."),
        1);
    DestroySerializationCommandCache(cache.serializationCommands);
    cache.serializationCommands = nullptr;
}

TEST_F(ScriptSerializationTest, ClassArraysConstructNullElementsAndReadExactCounts)
{
    MonoObject* object = New("ClassArrayScript");
    const Bytes bytes = Write(object);
    // Two elements of one int each, then the empty list.
    Bytes expected;
    // Count 2, two elements with the default 9, then the list's count 0: 16 bytes. The null
    // elements were constructed during the write and, as the checks below show, stored back into
    // the managed array.
    Put<int32_t>(expected, 2), Put<int32_t>(expected, 9), Put<int32_t>(expected, 9),
        Put<int32_t>(expected, 0);
    EXPECT_EQ(bytes, expected);
    MonoArray* items = Get<MonoArray*>(object, "items");
    ASSERT_NE(scripting_array_get_object(items, 0), nullptr);
    ASSERT_NE(scripting_array_get_object(items, 1), nullptr);

    // The counts differ from the target's initial ones in both directions: "items" shrinks from
    // two elements to one and "list" grows from none to three.
    Bytes stored;
    Put<int32_t>(stored, 1), Put<int32_t>(stored, 5); // items
    Put<int32_t>(stored, 3), Put<int32_t>(stored, 6), Put<int32_t>(stored, 7),
        Put<int32_t>(stored, 8); // list
    MonoObject* target = New("ClassArrayScript");
    EXPECT_TRUE(Read(stored, target));
    MonoArray* readItems = Get<MonoArray*>(target, "items");
    ASSERT_EQ(scripting_array_length(readItems), 1u);
    EXPECT_EQ(Get<int32_t>(scripting_array_get_object(readItems, 0), "value"), 5);
    MonoObject* list = Get<MonoObject*>(target, "list");
    EXPECT_EQ(Get<int32_t>(list, "_size"), 3);
    MonoArray* backing = Get<MonoArray*>(list, "_items");
    // The backing array has no spare capacity, unlike that of a list grown by adding elements one
    // at a time.
    ASSERT_EQ(scripting_array_length(backing), 3u);
    EXPECT_EQ(Get<int32_t>(scripting_array_get_object(backing, 2), "value"), 8);

    // The field's node is typed by the element class, its element node is the generic
    // script-object node holding the element class's fields.
    TypeTree tree = Tree(object);
    for (const char* name : {"items", "list"})
    {
        TypeTreeIterator field = Child(tree.Root(), name);
        ASSERT_FALSE(field.IsNull()) << name;
        EXPECT_STREQ(field.Type(), "Inner") << name;
        TypeTreeIterator array = Child(field, "Array");
        EXPECT_EQ(ChildNames(array), (std::vector<std::string>{"size", "data"})) << name;
        TypeTreeIterator data = Child(array, "data");
        EXPECT_STREQ(data.Type(), "Generic Mono") << name;
        EXPECT_EQ(ChildNames(data), (std::vector<std::string>{"value"})) << name;
    }

    // The tolerant reader takes the same data through the type tree.
    MonoObject* safeTarget = New("ClassArrayScript");
    SafeRead(tree, stored, safeTarget);
    MonoArray* safeItems = Get<MonoArray*>(safeTarget, "items");
    ASSERT_EQ(scripting_array_length(safeItems), 1u);
    EXPECT_EQ(Get<int32_t>(scripting_array_get_object(safeItems, 0), "value"), 5);
}

// An older stored form of a class array: a "vector" field whose elements carry another type
// name.
struct OldInner
{
    int32_t value = 0;
    static const char* GetTypeString() { return "OldInner"; }
    // The tree builder and the streamed writer both go through this method, so the stored tree and
    // the stored bytes agree. The member name "value" is what the script's field is matched by.
    template <class TF> void Transfer(TF& t) { t.Transfer(value, "value"); }
};

// Both type names differ from the script's own tree: the field is "vector" instead of "Inner" and
// the elements are "OldInner" instead of "Generic Mono". Only the names "items" and "value" agree,
// and that must be enough for the values to arrive.
TEST_F(ScriptSerializationTest, TolerantClassArrayReadMatchesStoredNodesByName)
{
    std::vector<OldInner> items(3);
    items[0].value = 11, items[1].value = 12, items[2].value = 13;
    TypeTree tree;
    {
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        proxy.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
        proxy.Transfer(items, "items");
        proxy.EndTransfer();
    }
    dynamic_array<uint8_t> stored;
    // Writes the vector alone, without a "Base" wrapper. That fits the tree because "Base" only
    // groups its children and adds no bytes of its own.
    ASSERT_TRUE(streamtest::WriteStreamed(items, stored));
    MonoObject* target = New("ClassArrayScript");
    // Taken before the read so that the same list object can be recognised afterwards, not just
    // one with equal contents.
    MonoObject* list = Get<MonoObject*>(target, "list");
    SafeRead(tree, Bytes(stored.begin(), stored.end()), target);
    MonoArray* read = Get<MonoArray*>(target, "items");
    ASSERT_EQ(scripting_array_length(read), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Get<int32_t>(scripting_array_get_object(read, i), "value"), int32_t(11 + i)) << i;
    // The stored data has no "list": the field keeps its list.
    EXPECT_EQ(Get<MonoObject*>(target, "list"), list);
}

TEST_F(ScriptSerializationTest, TruncatedStreamSetsTheErrorFlag)
{
    MonoObject* source = New("PlainKindsScript");
    Bytes bytes = Write(source);
    // Half of the 68 bytes is 34, which cuts into s64 at offset 32: the fields before it are
    // complete, but only two of its eight bytes remain.
    bytes.resize(bytes.size() / 2);
    MonoObject* target = New("PlainKindsScript");
    EXPECT_FALSE(Read(bytes, target));
}

TEST_F(ScriptSerializationTest, TolerantReadConvertsOrSkipsFieldsOfAnotherType)
{
    MonoObject* stored = New("OtherTypesScript");
    const Bytes bytes = Write(stored);
    const TypeTree tree = Tree(stored);
    // Without converters the mismatched field is skipped and s32 keeps its default -70000. With
    // them the stored value is converted and gives 77.
    struct Case
    {
        bool withConverters;
        int32_t s32;
    } cases[] = {{false, -70000}, {true, 77}};
    for (const Case& c : cases)
    {
        // The converter table is static and shared by all SafeBinaryRead objects, so each row
        // starts by emptying it. The call after the loop keeps the second row's converters from
        // affecting later tests.
        SafeBinaryRead::CleanupConverterTable();
        if (c.withConverters)
            RegisterBuiltinTypeConversions();
        MonoObject* target = New("PlainKindsScript");
        SafeRead(tree, bytes, target);
        EXPECT_EQ(Get<int32_t>(target, "s32"), c.s32) << c.withConverters;
        // No converter from a string to a float: the field keeps its value; absent fields too.
        EXPECT_EQ(Get<float>(target, "f"), 1.5f) << c.withConverters;
        EXPECT_EQ(Get<double>(target, "d"), 2.25) << c.withConverters;
        EXPECT_EQ(scripting_cpp_string_for(Get<MonoString*>(target, "text")), "hi") << c.withConverters;
    }
    SafeBinaryRead::CleanupConverterTable();
}

TEST_F(ScriptSerializationTest, ByteSwappedReadBuildsItsOwnList)
{
    MonoScriptCache cache;
    cache.klass = Class("IntArrayScript");
    // Big-endian: values {258}, list {1, 2}.
    const Bytes bytes = {0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2};
    MonoObject* target = New("IntArrayScript");
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    StreamedBinaryRead<true> reader;
    reader.Init(0).StartReading(cacher, 0, bytes.size());
    // The cache is passed although it holds no list for the swapped kind, so the transfer has to
    // use commands built for this reader and not the cached ones for the unswapped read.
    TransferScriptData(reader, target, cache.klass, &cache);
    EXPECT_FALSE(reader.GetCachedReader().IsOutOfBounds());
    reader.GetCachedReader().End();
    MonoArray* values = Get<MonoArray*>(target, "values");
    ASSERT_EQ(scripting_array_length(values), 1u);
    EXPECT_EQ(*static_cast<int32_t*>(scripting_array_element_ptr(values, 0, 4)), 258);
    MonoObject* list = Get<MonoObject*>(target, "list");
    EXPECT_EQ(Get<int32_t>(list, "_size"), 2);
    EXPECT_EQ(*static_cast<int32_t*>(scripting_array_element_ptr(Get<MonoArray*>(list, "_items"), 1, 4)), 2);
    DestroySerializationCommandCache(cache.serializationCommands);
    cache.serializationCommands = nullptr;
}

// Uses no fixture because it only compares constants and needs no Mono runtime. The figures depend
// on the pointer size: 8 * 8 + 6 * 4 = 88 with eight-byte pointers, but 56 with four-byte ones.
TEST(ScriptSerializationLayout, PayloadFiguresFor64Bit)
{
    // The field payload holds eight pointers and six 32-bit words; the runtime's object header
    // is two pointers.
    EXPECT_EQ(sizeof(FieldCommandData), 88u);
    // A command is eight bytes followed by its payload, with no further padding, so a member added
    // outside the payload breaks this check.
    EXPECT_EQ(sizeof(SerializationCommand), 8u + kSerializationCommandPayloadSize);
    EXPECT_EQ(kMonoObjectHeaderSize, 16u);
}
} // namespace
