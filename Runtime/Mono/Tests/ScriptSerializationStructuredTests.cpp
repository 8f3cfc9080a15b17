// Script fields of the engine types that own a native record (GUIStyle, RectOffset,
// AnimationCurve, Gradient): the bytes and nodes of each, reads that create wrappers, the
// style's after-read call, remapping of a style's references and tolerant reads.

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/ScriptSerialization.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"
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
#include <limits>
#include <string>
#include <vector>

using namespace scriptfieldtest;

namespace
{

// Appends the value in native order, or byte-swapped.
bool gSwapPut = false;
// The value goes through memcpy, so it may start at any byte offset. Each call reverses only its
// own bytes: on a little-endian machine int32 3 is appended as 03 00 00 00, or as 00 00 00 03
// while gSwapPut is set. One-byte values come out the same either way.
template <class T> void Put(Bytes& bytes, T value)
{
    // The old size is taken before the resize because it marks where the new value begins, for
    // both the copy and the reversal.
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
    if (gSwapPut)
        std::reverse(bytes.begin() + at, bytes.end());
}
// Padding counts from the start of the buffer, not from the start of the record. A record appended
// to a longer buffer has to begin on a multiple of four to get the same padding as one that stands
// alone.
void Pad(Bytes& bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

// The streamed bytes of a style outside a serialized file (references as instance IDs).
void PutStyle(Bytes& b, const GUIStyle& s)
{
    // The length is the character count without a terminator, and the characters follow as raw
    // bytes that gSwapPut never touches. "Button" takes 4 + 6 + 2 padding = 12 bytes, an empty
    // name just the 4 of its length.
    Put<int32_t>(b, int32_t(s.m_Name.size()));
    b.insert(b.end(), s.m_Name.begin(), s.m_Name.end());
    Pad(b);
    // The order of the states is part of the format: the four plain ones come before the four "On"
    // ones, as StyleNodesFollowTheSerializedOrder also checks. Each takes 4 + 8 + 16 = 28 bytes,
    // so all eight take 224.
    for (const GUIStyleState* state : {&s.m_Normal, &s.m_Hover, &s.m_Active, &s.m_Focused, &s.m_OnNormal,
                                       &s.m_OnHover, &s.m_OnActive, &s.m_OnFocused})
    {
        // A reference is a 4-byte ID followed by 8 bytes that are zero here, which gives the 12
        // bytes the node test expects of a PPtr.
        Put<int32_t>(b, state->m_Background.GetInstanceID());
        Put<int64_t>(b, 0);
        for (int i = 0; i < 4; ++i)
            Put<float>(b, state->m_TextColor.GetPtr()[i]);
    }
    // Four offsets of four ints each make 64 bytes, with the sides in the order left, right, top,
    // bottom.
    for (const RectOffset* r : {&s.m_Border, &s.m_Margin, &s.m_Padding, &s.m_Overflow})
        for (int32_t v : {r->m_Left, r->m_Right, r->m_Top, r->m_Bottom})
            Put<int32_t>(b, v);
    Put<int32_t>(b, s.m_Font.GetInstanceID());
    Put<int64_t>(b, 0);
    Put<int32_t>(b, s.m_FontSize);
    Put<int32_t>(b, s.m_FontStyle);
    Put<int32_t>(b, s.m_Alignment);
    // The two flags sit next to each other and share one padding: 1 + 1 + 2 = 4 bytes. Padding
    // after each flag would shift everything behind them by four bytes.
    Put<uint8_t>(b, s.m_WordWrap);
    Put<uint8_t>(b, s.m_RichText);
    Pad(b);
    Put<int32_t>(b, s.m_TextClipping);
    Put<int32_t>(b, s.m_ImagePosition);
    Put<float>(b, s.m_ContentOffset[0]);
    Put<float>(b, s.m_ContentOffset[1]);
    Put<float>(b, s.m_FixedWidth);
    Put<float>(b, s.m_FixedHeight);
    // The stretch flags are packed like the pair above. The padding after them leaves the style's
    // end on a multiple of four, so styles can follow each other in an array without a gap.
    Put<uint8_t>(b, s.m_StretchWidth);
    Put<uint8_t>(b, s.m_StretchHeight);
    Pad(b);
}

// Builds a style whose values mostly differ from those of a new one, for example m_RichText and
// m_StretchWidth are false here and true by default. A member that a transfer skips then shows up
// as a difference.
GUIStyle SampleStyle()
{
    GUIStyle s;
    s.m_Name = "Button";
    GUIStyleState* states[] = {&s.m_Normal,   &s.m_Hover,   &s.m_Active,   &s.m_Focused,
                               &s.m_OnNormal, &s.m_OnHover, &s.m_OnActive, &s.m_OnFocused};
    for (int i = 0; i < 8; ++i)
    {
        // Each state gets its own ID, 101 for m_Normal up to 108 for m_OnFocused, and its own red
        // value, so two states read in the wrong order can't compare equal.
        states[i]->m_Background.SetInstanceID(101 + i);
        states[i]->m_TextColor = ColorRGBAf(0.1f * float(i), 0.5f, 0.25f, 1.0f);
    }
    s.m_Padding.m_Left = 4;
    // A negative side checks that the sign survives the round trip.
    s.m_Padding.m_Bottom = -2;
    s.m_Overflow.m_Top = 9;
    s.m_Font.SetInstanceID(200);
    s.m_Alignment = 4;
    s.m_WordWrap = true;
    s.m_RichText = false;
    s.m_TextClipping = 1;
    s.m_ImagePosition = 2;
    s.m_ContentOffset[0] = 1.5f;
    s.m_ContentOffset[1] = -3.0f;
    s.m_FixedWidth = 64.0f;
    s.m_FixedHeight = 20.0f;
    s.m_FontSize = 13;
    s.m_FontStyle = 1;
    s.m_StretchWidth = false;
    s.m_StretchHeight = true;
    return s;
}

// Compares two styles through the bytes PutStyle makes of them, so it covers exactly the members
// PutStyle writes, and floats by their bits. A member added to the style has to be added to
// PutStyle too, or a difference in it goes unnoticed here.
void ExpectSameStyle(const GUIStyle& a, const GUIStyle& b)
{
    Bytes x, y;
    PutStyle(x, a);
    PutStyle(y, b);
    EXPECT_EQ(x, y);
}

// An older stored form of a style: no "m_RichText", stored under another type name.
struct OldStyle
{
    std::string m_Name = "Old";
    int32_t m_FontSize = 21;
    bool m_WordWrap = true;
    static const char* GetTypeString() { return "GUIStyleV0"; }
    // Writes a name, an int and a flag, then aligns: "Old" takes 4 + 3 + 1 bytes, the font size 4
    // and the flag 1 + 3, 16 in all. The member names equal those of GUIStyle, which is what lets
    // the tolerant reader match them.
    template <class TF> void Transfer(TF& t)
    {
        t.Transfer(m_Name, "m_Name");
        t.Transfer(m_FontSize, "m_FontSize");
        t.Transfer(m_WordWrap, "m_WordWrap");
        t.Align();
    }
};

// Moves each ID by a fixed amount, so a remapped reference can be told from an untouched one and
// its old value can still be worked out.
class AddThousand : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override
    {
        // Zero stays zero, so an empty reference stays empty. Without the test it would turn into
        // ID 1000.
        return oldInstanceID != 0 ? oldInstanceID + 1000 : 0;
    }
};

class StructuredFieldTest : public monotest::ScriptingFixture
{
protected:
    // Creates a script object and runs its default constructor, so fields hold what the script's
    // own initialisers give them. The helpers that return a value use EXPECT because the gtest
    // ASSERT macros only work in functions returning void.
    MonoObject* New(const char* name)
    {
        MonoClass* klass = ScriptClass(name);
        EXPECT_NE(klass, nullptr) << name;
        MonoObject* object = scripting_object_new(klass);
        scripting_object_invoke_default_constructor_logged(object);
        return object;
    }
    MonoClassField* Field(MonoObject* object, const char* name)
    {
        MonoClassField* f =
            gMonoFunctions.mono_class_get_field_from_name(scripting_object_get_class(object), name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    // Mono copies the reference out through the address of a local, so this passes the address of
    // the pointer. SetObject differs: for a reference field Mono takes the object pointer itself.
    MonoObject* GetObject(MonoObject* object, const char* field)
    {
        MonoObject* value = nullptr;
        gMonoFunctions.mono_field_get_value(object, Field(object, field), &value);
        return value;
    }
    void SetObject(MonoObject* object, const char* field, MonoObject* value)
    {
        gMonoFunctions.mono_field_set_value(object, Field(object, field), value);
    }
    // Gives direct access to the native memory behind a wrapper, so assigning to the result
    // changes the record in place and leaves the managed object as it is. The cast is unchecked: T
    // has to be the type that belongs to the wrapper's class. The reference is good only while the
    // wrapper keeps that record.
    template <class T> T& Record(MonoObject* wrapper)
    {
        void* record = GetStructuredRecord(wrapper);
        EXPECT_NE(record, nullptr);
        return *static_cast<T*>(record);
    }
    // Running the constructor matters here, because it is what creates the native record.
    // WrapperWithoutARecordIsNeverDereferenced leaves it out on purpose.
    MonoObject* NewEngine(const char* className)
    {
        MonoObject* object = scripting_object_new(EngineClass(className));
        scripting_object_invoke_default_constructor_logged(object);
        return object;
    }
    // The style's stamp from its last refresh and the number of refreshes so far.
    int32_t Stamp(MonoObject* style)
    {
        int32_t stamp = 0;
        gMonoFunctions.mono_field_get_value(style, Field(style, "m_RefreshStamp"), &stamp);
        return stamp;
    }
    // The counter is a static field, so it is read through the class's vtable in the current
    // domain and not through an object. It is a running total, so tests note it first and compare
    // the difference.
    int32_t Refreshes()
    {
        MonoClass* klass = Common().guiStyle;
        int32_t count = 0;
        gMonoFunctions.mono_field_static_get_value(
            gMonoFunctions.mono_class_vtable(gMonoFunctions.mono_domain_get(), klass),
            gMonoFunctions.mono_class_get_field_from_name(klass, "s_Refreshes"), &count);
        return count;
    }

    Bytes Write(MonoObject* object) { return WriteScriptData(object); }
    bool Read(const Bytes& bytes, MonoObject* object) { return ReadScriptData(bytes, object); }
    TypeTree Tree(MonoObject* object) { return ScriptDataTree(object); }
    void SafeRead(const TypeTree& tree, const Bytes& bytes, MonoObject* object)
    {
        SafeReadScriptData(tree, bytes, object);
    }
};

bool AlignsAfter(const TypeTreeIterator& node)
{
    return (node.GetNode().m_MetaFlag & kTypeTreeAlignAfterMetaFlag) != 0;
}

// Ties the native view of a wrapper to the managed layout. If a field were declared ahead of
// m_Ptr, or the header size changed, the offset of 16 would no longer hold and this test would
// fail by name before the others become hard to read.
TEST_F(StructuredFieldTest, RecordPointerIsTheNamedFieldAfterTheObjectHeader)
{
    // The runtime's object header is two pointers on this platform; the record pointer is
    // the first instance field right after it.
    EXPECT_EQ(kMonoObjectHeaderSize, 16u);
    for (const char* name : {"GUIStyle", "RectOffset", "AnimationCurve", "Gradient"})
    {
        MonoClass* klass = EngineClass(name);
        ASSERT_NE(klass, nullptr) << name;
        MonoClassField* field = gMonoFunctions.mono_class_get_field_from_name(klass, "m_Ptr");
        ASSERT_NE(field, nullptr) << name;
        // The offset Mono reports counts from the start of the object, header included, so the
        // first instance field is at 16 and not at 0.
        EXPECT_EQ(gMonoFunctions.mono_field_get_offset(field), 16) << name;
        // The constructor's internal call creates the record.
        EXPECT_NE(GetStructuredRecord(NewEngine(name)), nullptr) << name;
    }
    // The records start from their defaults.
    const GUIStyle& style = Record<GUIStyle>(NewEngine("GUIStyle"));
    // These defaults matter beyond this test: a null field is written as a new record, and members
    // absent from stored data take the same values.
    EXPECT_TRUE(style.m_RichText);
    EXPECT_TRUE(style.m_StretchWidth);
    EXPECT_EQ(style.m_Normal.m_TextColor.a, 1.0f);
    const AnimationCurve& curve = Record<AnimationCurve>(NewEngine("AnimationCurve"));
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.GetPreInfinityInternal(), 2);
    EXPECT_EQ(Record<Gradient>(NewEngine("Gradient")).m_NumColorKeys, 2);
}

// Checks that Cleanup clears the wrapper's pointer as well as releasing the record. A pointer left
// behind would make the second call release the same memory again.
TEST_F(StructuredFieldTest, CleanupFreesTheRecordOnceAndLeavesTheWrapperWithout)
{
    for (const char* name : {"GUIStyle", "RectOffset", "AnimationCurve", "Gradient"})
    {
        MonoObject* wrapper = NewEngine(name);
        ASSERT_NE(GetStructuredRecord(wrapper), nullptr) << name;
        ScriptingMethodMono cleanup = scripting_class_get_method_from_name(EngineClass(name), "Cleanup", 0);
        ASSERT_FALSE(cleanup.IsEmpty()) << name;
        // The finaliser calls it once more after an explicit call: the second finds no record.
        for (int call = 0; call < 2; ++call)
        {
            MonoObject* exception = nullptr;
            // With an exception slot passed in, Mono stores a managed exception there instead of
            // leaving it unhandled, so the test can report it with the class name.
            gMonoFunctions.mono_runtime_invoke(cleanup.method, wrapper, nullptr, &exception);
            EXPECT_EQ(exception, nullptr) << name;
            EXPECT_EQ(GetStructuredRecord(wrapper), nullptr) << name << " " << call;
        }
    }
}

// Follows one field from null to a wrapper: writing null must produce bytes without creating an
// object, the first read must create a wrapper, and the second must reuse it.
TEST_F(StructuredFieldTest, NullStyleWritesDefaultsAndStaysNullThenReadsIntoANewWrapper)
{
    MonoObject* object = New("StyleScript");
    ASSERT_EQ(GetObject(object, "style"), nullptr);
    Bytes expected;
    PutStyle(expected, GUIStyle());
    // An empty name 4, states 224, offsets 64, font 12, three ints 12, two flags 4, six 4-byte
    // values 24 and the stretch flags 4 make 348. Checking the number guards the expected bytes
    // themselves, since PutStyle is written by hand.
    EXPECT_EQ(expected.size(), 348u);
    EXPECT_EQ(Write(object), expected);
    // Writing has to leave the object as it was, so the defaults must not have been stored back as
    // a new wrapper.
    EXPECT_EQ(GetObject(object, "style"), nullptr);

    // A style with values of its own reads back into a field that held none.
    MonoObject* source = New("StyleScript");
    MonoObject* wrapper = NewEngine("GUIStyle");
    Record<GUIStyle>(wrapper) = SampleStyle();
    SetObject(source, "style", wrapper);
    const Bytes bytes = Write(source);
    Bytes sample;
    PutStyle(sample, SampleStyle());
    EXPECT_EQ(bytes, sample);

    // Taken right before the read, so creating the wrappers above can't affect the difference.
    const int32_t before = Refreshes();
    ASSERT_TRUE(Read(bytes, object));
    MonoObject* read = GetObject(object, "style");
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, wrapper);
    ExpectSameStyle(Record<GUIStyle>(read), SampleStyle());
    EXPECT_EQ(Refreshes(), before + 1);
    // The stamp shows that the one refresh counted was made on this wrapper and not on some other
    // style.
    EXPECT_EQ(Stamp(read), before + 1);

    // Reading again keeps the wrapper and refreshes it once more.
    ASSERT_TRUE(Read(bytes, object));
    EXPECT_EQ(GetObject(object, "style"), read);
    EXPECT_EQ(Refreshes(), before + 2);
}

// Runs the managed copy constructor through the script's CopyStyle method and compares the native
// records behind both wrappers.
TEST_F(StructuredFieldTest, StyleCopyConstructorCopiesEveryField)
{
    MonoObject* object = New("StyleScript");
    MonoObject* wrapper = NewEngine("GUIStyle");
    Record<GUIStyle>(wrapper) = SampleStyle();
    SetObject(object, "style", wrapper);
    ScriptingInvocationBase invocation(
        scripting_class_find_method(ScriptClass("StyleScript"), "CopyStyle", 1));
    invocation.object = object;
    invocation.Invoke();
    MonoObject* copy = GetObject(object, "copy");
    ASSERT_NE(copy, nullptr);
    // Equal values alone would also result if both wrappers pointed to one record, so the pointers
    // are compared first.
    EXPECT_NE(GetStructuredRecord(copy), GetStructuredRecord(wrapper));
    ExpectSameStyle(Record<GUIStyle>(copy), SampleStyle());
    EXPECT_EQ(Record<GUIStyle>(copy).m_Name, "Button");
}

TEST_F(StructuredFieldTest, StyleNodesFollowTheSerializedOrder)
{
    TypeTree tree = Tree(New("StyleScript"));
    TypeTreeIterator style = Child(tree.Root(), "style");
    ASSERT_FALSE(style.IsNull());
    EXPECT_STREQ(style.Type(), "GUIStyle");
    const std::vector<std::string> names = {
        "m_Name",          "m_Normal",        "m_Hover",      "m_Active",      "m_Focused",
        "m_OnNormal",      "m_OnHover",       "m_OnActive",   "m_OnFocused",   "m_Border",
        "m_Margin",        "m_Padding",       "m_Overflow",   "m_Font",        "m_FontSize",
        "m_FontStyle",     "m_Alignment",     "m_WordWrap",   "m_RichText",    "m_TextClipping",
        "m_ImagePosition", "m_ContentOffset", "m_FixedWidth", "m_FixedHeight", "m_StretchWidth",
        "m_StretchHeight"};
    // Compares names and order together. The streamed format stores no names, so a member that
    // moves changes the meaning of the bytes even when the set of members stays the same.
    EXPECT_EQ(ChildNames(style), names);
    // A size of -1 means the size is not checked for that row. The aligned column shows where
    // padding follows: m_WordWrap has none and m_RichText does, which matches the single Pad after
    // the two flags in PutStyle.
    struct Case
    {
        const char* name;
        const char* type;
        int32_t size;
        bool aligned;
    } cases[] = {{"m_Hover", "GUIStyleState", -1, false},   {"m_Border", "RectOffset", 16, false},
                 {"m_Font", "PPtr<Font>", 12, false},       {"m_FontSize", "int", 4, false},
                 {"m_WordWrap", "bool", 1, false},          {"m_RichText", "bool", 1, true},
                 {"m_ContentOffset", "Vector2f", 8, false}, {"m_FixedHeight", "float", 4, false},
                 {"m_StretchHeight", "bool", 1, true}};
    for (const Case& c : cases)
    {
        TypeTreeIterator node = Child(style, c.name);
        ASSERT_FALSE(node.IsNull()) << c.name;
        EXPECT_STREQ(node.Type(), c.type) << c.name;
        if (c.size != -1)
            EXPECT_EQ(node.GetNode().m_ByteSize, c.size) << c.name;
        EXPECT_EQ(AlignsAfter(node), c.aligned) << c.name;
    }
    TypeTreeIterator state = Child(style, "m_OnActive");
    EXPECT_EQ(ChildNames(state), (std::vector<std::string>{"m_Background", "m_TextColor"}));
    EXPECT_STREQ(Child(state, "m_Background").Type(), "PPtr<Texture2D>");
    EXPECT_STREQ(Child(state, "m_TextColor").Type(), "ColorRGBA");
    EXPECT_EQ(ChildNames(Child(style, "m_Margin")),
              (std::vector<std::string>{"m_Left", "m_Right", "m_Top", "m_Bottom"}));
    // The name's character array aligns after itself.
    TypeTreeIterator name = Child(style, "m_Name");
    EXPECT_STREQ(name.Type(), "string");
    EXPECT_STREQ(name.Children().Name(), "Array");
    // Either node may carry the flag, because padding after the string and padding after its array
    // fall at the same place in the bytes.
    EXPECT_TRUE(AlignsAfter(name) || AlignsAfter(name.Children()));
}

// Covers null elements on writing, new wrappers on reading and the order of the refresh calls,
// first with the streamed reader and then with the tolerant one.
TEST_F(StructuredFieldTest, StyleArraysWriteNullElementsAsDefaultsAndRefreshEachInOrder)
{
    MonoObject* object = New("StyleArrayScript");
    MonoArray* styles = reinterpret_cast<MonoArray*>(GetObject(object, "styles"));
    ASSERT_NE(styles, nullptr);
    Record<GUIStyle>(scripting_array_get_object(styles, 2)) = SampleStyle();
    Bytes expected;
    // The element count comes first and the styles follow without anything between them: 4 + 348 +
    // 348 + 356 = 1056 bytes, the last style being 8 longer for its name.
    Put<int32_t>(expected, 3);
    PutStyle(expected, GUIStyle());
    PutStyle(expected, GUIStyle());
    PutStyle(expected, SampleStyle());
    const Bytes bytes = Write(object);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(scripting_array_get_object(styles, 1), nullptr);

    // Clearing the field makes the read build the array and its elements from nothing, so no value
    // can be left over from the source.
    SetObject(object, "styles", nullptr);
    const int32_t before = Refreshes();
    ASSERT_TRUE(Read(bytes, object));
    MonoArray* read = reinterpret_cast<MonoArray*>(GetObject(object, "styles"));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(scripting_array_length(read), 3u);
    EXPECT_EQ(Refreshes(), before + 3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        MonoObject* element = scripting_array_get_object(read, i);
        ASSERT_NE(element, nullptr) << i;
        // Stamps that rise by one per index prove the order: with a count of 10 before the read,
        // elements 0, 1 and 2 carry 11, 12 and 13. The total alone would not show it.
        EXPECT_EQ(Stamp(element), before + 1 + int32_t(i)) << i;
    }
    ExpectSameStyle(Record<GUIStyle>(scripting_array_get_object(read, 2)), SampleStyle());

    // The tolerant reader reads the same elements through the stored tree, in index order.
    SetObject(object, "styles", nullptr);
    const int32_t beforeTolerant = Refreshes();
    SafeRead(Tree(object), bytes, object);
    MonoArray* tolerant = reinterpret_cast<MonoArray*>(GetObject(object, "styles"));
    ASSERT_NE(tolerant, nullptr);
    ASSERT_EQ(scripting_array_length(tolerant), 3u);
    EXPECT_EQ(Refreshes(), beforeTolerant + 3);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Stamp(scripting_array_get_object(tolerant, i)), beforeTolerant + 1 + int32_t(i)) << i;
    ExpectSameStyle(Record<GUIStyle>(scripting_array_get_object(tolerant, 2)), SampleStyle());
    // The field now holds the array from the tolerant read, so that is the one the refused read
    // below must leave in place.
    read = tolerant;

    // Two styles stored in less than two styles' bytes: refused, the array is kept.
    Bytes corrupt;
    Put<int32_t>(corrupt, 2);
    // One default style supplies 348 bytes, while two need at least 696.
    PutStyle(corrupt, GUIStyle());
    EXPECT_FALSE(Read(corrupt, object));
    EXPECT_EQ(GetObject(object, "styles"), reinterpret_cast<MonoObject*>(read));

    TypeTree tree = Tree(object);
    // An array field has an "Array" node below it, and that node's "data" child describes one
    // element.
    TypeTreeIterator data = Child(Child(Child(tree.Root(), "styles"), "Array"), "data");
    ASSERT_FALSE(data.IsNull());
    EXPECT_STREQ(data.Type(), "GUIStyle");
}

// Spells out every byte of an empty curve and a new gradient, then checks the nodes that describe
// them.
TEST_F(StructuredFieldTest, EmptyCurveIsTwelveBytesAndDefaultGradientSixtyEight)
{
    MonoObject* object = New("CurveAndGradientScript");
    Bytes expected;
    // A key count of zero and the two infinity modes, 2 each, make up the whole curve. Each key
    // would add 16 bytes between the count and the modes.
    Put<int32_t>(expected, 0);
    Put<int32_t>(expected, 2);
    Put<int32_t>(expected, 2);
    ASSERT_EQ(expected.size(), 12u);
    Put<uint32_t>(expected, 0xFFFFFFFFu);
    Put<uint32_t>(expected, 0xFFFFFFFFu);
    // All eight colour slots are stored however many are in use, so the six unused ones appear as
    // zeros and the gradient's size never depends on its key counts.
    for (int i = 2; i < 8; ++i)
        Put<uint32_t>(expected, 0);
    // Two sets of eight 16-bit times follow. In each the two keys in use sit at the ends of the
    // range, 0 and 65535, and the rest are zero.
    for (int set = 0; set < 2; ++set)
    {
        Put<uint16_t>(expected, 0);
        Put<uint16_t>(expected, 65535);
        for (int i = 2; i < 8; ++i)
            Put<uint16_t>(expected, 0);
    }
    Put<uint8_t>(expected, 2);
    Put<uint8_t>(expected, 2);
    Pad(expected);
    // The gradient takes 8 * 4 for colours, 2 * 8 * 2 for times, 2 for the key counts and 2 of
    // padding, which is 68.
    EXPECT_EQ(expected.size(), 12u + 68u);
    EXPECT_EQ(Write(object), expected);

    TypeTree tree = Tree(object);
    TypeTreeIterator curve = Child(tree.Root(), "curve");
    ASSERT_FALSE(curve.IsNull());
    EXPECT_STREQ(curve.Type(), "AnimationCurve");
    EXPECT_EQ(curve.GetNode().m_Version, 2);
    EXPECT_EQ(ChildNames(curve), (std::vector<std::string>{"m_Curve", "m_PreInfinity", "m_PostInfinity"}));
    for (const char* member : {"m_Curve", "m_PreInfinity", "m_PostInfinity"})
        EXPECT_EQ(Child(curve, member).GetNode().m_MetaFlag & 1u, 1u) << member;
    TypeTreeIterator key = Child(Child(Child(curve, "m_Curve"), "Array"), "data");
    EXPECT_STREQ(key.Type(), "Keyframe");
    EXPECT_EQ(ChildNames(key), (std::vector<std::string>{"time", "value", "inSlope", "outSlope"}));
    TypeTreeIterator gradient = Child(tree.Root(), "gradient");
    EXPECT_STREQ(gradient.Type(), "GradientNEW");
    // Eight colours, sixteen times and two counts are separate members, not arrays, which gives 26
    // children.
    EXPECT_EQ(ChildNames(gradient).size(), 26u);
}

// Reads into an object whose curve already has a key and a filled cache, to show that a read
// replaces the old contents and does not add to them.
TEST_F(StructuredFieldTest, CurvesAndGradientsReadBackIntoTheirRecords)
{
    MonoObject* source = New("CurveAndGradientScript");
    AnimationCurve& curve = Record<AnimationCurve>(GetObject(source, "curve"));
    curve.AddKey(KeyframeFloat(0.0f, 1.0f));
    curve.AddKey(KeyframeFloat(2.0f, 5.0f));
    curve.SetPostInfinity(2);
    Gradient& gradient = Record<Gradient>(GetObject(source, "gradient"));
    gradient.key[0] = ColorRGBA32(0x11223344u);
    gradient.ctime[1] = 4000;
    gradient.m_NumColorKeys = 3;
    const Bytes bytes = Write(source);
    // Two keys of 16 bytes bring the curve to 44, and with the gradient the total is 112.
    EXPECT_EQ(bytes.size(), 12u + 2 * 16u + 68u);

    MonoObject* target = New("CurveAndGradientScript");
    MonoObject* targetCurve = GetObject(target, "curve");
    AnimationCurve& into = Record<AnimationCurve>(targetCurve);
    into.AddKey(KeyframeFloat(9.0f, 9.0f));
    into.Evaluate(9.5f); // a cache the read must drop
    ASSERT_TRUE(Read(bytes, target));
    // The wrapper must be the same object, and `into` still refers to its record, so the checks
    // below look at the memory that the read filled.
    EXPECT_EQ(GetObject(target, "curve"), targetCurve);
    EXPECT_EQ(into, curve);
    // An infinite time is how a dropped cache looks. This has to be checked before the next line,
    // because Evaluate may fill the cache again.
    EXPECT_EQ(into.GetEvaluationCache().time, std::numeric_limits<float>::infinity());
    EXPECT_EQ(into.Evaluate(1.0f), curve.Evaluate(1.0f));
    const Gradient& read = Record<Gradient>(GetObject(target, "gradient"));
    EXPECT_EQ(read.key[0].GetUInt32(), 0x11223344u);
    EXPECT_EQ(read.ctime[1], 4000);
    EXPECT_EQ(read.m_NumColorKeys, 3);

    // The tolerant reader reads the same data through its type tree.
    MonoObject* tolerant = New("CurveAndGradientScript");
    // With no curve wrapper present, the tolerant reader has to create one, while the gradient is
    // read into the wrapper the constructor made.
    SetObject(tolerant, "curve", nullptr);
    SafeRead(Tree(source), bytes, tolerant);
    ASSERT_NE(GetObject(tolerant, "curve"), nullptr);
    EXPECT_EQ(Record<AnimationCurve>(GetObject(tolerant, "curve")), curve);
    EXPECT_EQ(Record<Gradient>(GetObject(tolerant, "gradient")).ctime[1], 4000);
}

// Key times normally order the keys, but every comparison with NaN is false, so a search over them
// can't rely on that order. The test checks that the key index kept in both caches still stays
// within the three keys.
TEST_F(StructuredFieldTest, CurveWithNaNKeyTimesFromDataEvaluatesInsideItsKeys)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Bytes bytes;
    Put<int32_t>(bytes, 3);
    // Each key is time, value, inSlope, outSlope. Only the middle key has a time that can be
    // compared.
    for (float time : {nan, 1.0f, nan})
        for (float v : {time, 2.0f, 0.5f, 0.5f})
            Put<float>(bytes, v);
    Put<int32_t>(bytes, 1);
    Put<int32_t>(bytes, 7); // a wrap mode outside 0..2
    MonoObject* object = New("CurveAndGradientScript");
    Bytes withGradient = bytes;
    const Bytes gradient = Write(New("CurveAndGradientScript"));
    // The script's data is the curve followed by the gradient, so the curve bytes alone would end
    // too early. The last 68 bytes of a default object's 80 are its gradient.
    withGradient.insert(withGradient.end(), gradient.end() - 68, gradient.end());
    ASSERT_TRUE(Read(withGradient, object));
    const AnimationCurve& curve = Record<AnimationCurve>(GetObject(object, "curve"));
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetPostInfinity(), 8);
    // The times lie before, on and after the one ordinary key time, and the last is NaN itself.
    // The values returned are not compared, only the indices left in the caches.
    for (float t : {-10.0f, 0.0f, 1.0f, 1.5f, 40.0f, nan})
    {
        curve.Evaluate(t);
        curve.EvaluateClamp(t);
        EXPECT_GE(curve.GetEvaluationCache().index, 0) << t;
        EXPECT_LT(curve.GetEvaluationCache().index, 3) << t;
        EXPECT_GE(curve.GetClampCache().index, 0) << t;
        EXPECT_LT(curve.GetClampCache().index, 3) << t;
    }
}

// Covers a single offset and a list of them, where the count in the data and not the list's old
// length decides the size.
TEST_F(StructuredFieldTest, RectOffsetsAndTheirListsReadExactCounts)
{
    MonoObject* object = New("RectOffsetScript");
    RectOffset& offset = Record<RectOffset>(GetObject(object, "offset"));
    offset.m_Left = 1, offset.m_Right = 2, offset.m_Top = 3, offset.m_Bottom = -4;
    Bytes expected;
    for (int32_t v : {1, 2, 3, -4})
        Put<int32_t>(expected, v);
    // The list starts with two offsets whose sides are all zero, so a count of 2 and eight zero
    // ints complete the 52 bytes.
    Put<int32_t>(expected, 2);
    for (int i = 0; i < 8; ++i)
        Put<int32_t>(expected, 0);
    EXPECT_EQ(Write(object), expected);

    // Three stored offsets into a list of two: the backing array holds exactly three.
    Bytes three;
    for (int32_t v : {5, 6, 7, 8})
        Put<int32_t>(three, v);
    Put<int32_t>(three, 3);
    for (int i = 0; i < 12; ++i)
        Put<int32_t>(three, i);
    ASSERT_TRUE(Read(three, object));
    EXPECT_EQ(Record<RectOffset>(GetObject(object, "offset")).m_Bottom, 8);
    MonoObject* list = GetObject(object, "offsets");
    // Looks inside the managed list, because its capacity can't be told from its element count.
    // `_items` must be three long, with no spare slots, and `_size` must agree with it.
    MonoArray* items = reinterpret_cast<MonoArray*>(GetObject(list, "_items"));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(scripting_array_length(items), 3u);
    int32_t size = 0;
    gMonoFunctions.mono_field_get_value(list, Field(list, "_size"), &size);
    EXPECT_EQ(size, 3);
    // The twelve ints are 0 to 11, four for each offset, so the third offset holds 8, 9, 10 and
    // 11.
    EXPECT_EQ(Record<RectOffset>(scripting_array_get_object(items, 2)).m_Left, 8);
    EXPECT_EQ(Record<RectOffset>(scripting_array_get_object(items, 2)).m_Bottom, 11);

    // A count larger than the data left is refused by the reader.
    Bytes corrupt;
    for (int i = 0; i < 4; ++i)
        Put<int32_t>(corrupt, 0);
    // The single offset is complete, so the failure can only come from the list's count, which
    // asks for 16,000,000 bytes when none are left.
    Put<int32_t>(corrupt, 1000000);
    EXPECT_FALSE(Read(corrupt, object));
}

// Matches stored members to the style by name and checks what happens to those that are absent,
// first for part of a style and then for the whole field.
TEST_F(StructuredFieldTest, TolerantStyleReadKeepsDefaultsForMissingMembers)
{
    // Stored data of an older style: only a name, a font size and word wrap, under another
    // type name.
    TypeTree tree;
    {
        // The proxy records the nodes and the writer below produces the bytes, both through
        // OldStyle::Transfer, so the tree describes exactly the data that is stored.
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        proxy.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
        OldStyle old;
        proxy.Transfer(old, "style");
        proxy.EndTransfer();
    }
    dynamic_array<uint8_t> stored;
    {
        MemoryCacheWriter cacher(stored);
        StreamedBinaryWrite<false> writer;
        writer.Init(0).StartWriting(cacher);
        OldStyle old;
        writer.Transfer(old, "style");
        // The writer goes through a cache, so `stored` is complete only after this call and must
        // not be copied earlier.
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    const Bytes bytes(stored.begin(), stored.end());

    MonoObject* object = New("StyleScript");
    MonoObject* wrapper = NewEngine("GUIStyle");
    // Starting from other values shows that the read resets the record first: m_RichText is false
    // and the font is 200 here, and both must end at their defaults.
    Record<GUIStyle>(wrapper) = SampleStyle();
    SetObject(object, "style", wrapper);
    const int32_t before = Refreshes();
    SafeRead(tree, bytes, object);
    ASSERT_EQ(GetObject(object, "style"), wrapper);
    const GUIStyle& read = Record<GUIStyle>(wrapper);
    EXPECT_EQ(read.m_Name, "Old");
    EXPECT_EQ(read.m_FontSize, 21);
    EXPECT_TRUE(read.m_WordWrap);
    EXPECT_TRUE(read.m_RichText); // absent: the default of a new style
    EXPECT_EQ(read.m_Font.GetInstanceID(), 0);
    EXPECT_EQ(Refreshes(), before + 1);

    // Data without the field leaves the wrapper and its values alone and calls nothing.
    Record<GUIStyle>(wrapper) = SampleStyle();
    TypeTree empty;
    {
        ProxyTransfer proxy(empty, 0, nullptr, 0);
        proxy.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
        proxy.EndTransfer();
    }
    // The tree has a root without children, so nothing in it leads to the style. Missing members
    // inside a stored style are reset, but a missing field is left alone.
    SafeRead(empty, Bytes(4, 0), object);
    EXPECT_EQ(GetObject(object, "style"), wrapper);
    ExpectSameStyle(Record<GUIStyle>(wrapper), SampleStyle());
    EXPECT_EQ(Refreshes(), before + 1);
}

// Builds data in the opposite byte order by hand and reads it with the swapping reader, which must
// restore each value by its own width.
TEST_F(StructuredFieldTest, ByteSwappedReadSwapsEveryValueOfAStyleAndACurve)
{
    gSwapPut = true;
    Bytes bytes;
    PutStyle(bytes, SampleStyle());
    // The switch is global to these helpers, so it goes back to false at once. Otherwise the
    // expected bytes built later would be swapped as well.
    gSwapPut = false;
    MonoObject* object = New("StyleScript");
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    StreamedBinaryRead<true> reader;
    reader.Init(0).StartReading(cacher, 0, bytes.size());
    TransferScriptData(reader, object, scripting_object_get_class(object), nullptr);
    // Reaching the end without running over it shows that the reader asked for no more bytes than
    // the style has.
    EXPECT_FALSE(reader.GetCachedReader().IsOutOfBounds());
    reader.GetCachedReader().End();
    ASSERT_NE(GetObject(object, "style"), nullptr);
    ExpectSameStyle(Record<GUIStyle>(GetObject(object, "style")), SampleStyle());

    gSwapPut = true;
    Bytes curveBytes;
    Put<int32_t>(curveBytes, 1);
    for (float v : {0.5f, 2.0f, -1.0f, 3.0f})
        Put<float>(curveBytes, v);
    Put<int32_t>(curveBytes, 1); // repeat before the key
    Put<int32_t>(curveBytes, 0); // ping-pong after it
    // Put reverses this word, so on a little-endian machine it is stored as 11 22 33 44. The check
    // at the end expects those four bytes unchanged, unlike the times, which are swapped.
    Put<int32_t>(curveBytes, 0x11223344);
    for (int i = 0; i < 7; ++i)
        Put<uint32_t>(curveBytes, 0);
    // Both sets of times are written in one loop. Index 1 is the second time of the first set,
    // which is read back as ctime[1].
    for (int i = 0; i < 16; ++i)
        Put<uint16_t>(curveBytes, uint16_t(i == 1 ? 500 : 0));
    gSwapPut = false;
    curveBytes.push_back(2);
    curveBytes.push_back(2);
    Pad(curveBytes);
    MonoObject* curves = New("CurveAndGradientScript");
    MemoryCacheReader curveCacher(curveBytes.data(), curveBytes.size());
    StreamedBinaryRead<true> curveReader;
    curveReader.Init(0).StartReading(curveCacher, 0, curveBytes.size());
    TransferScriptData(curveReader, curves, scripting_object_get_class(curves), nullptr);
    EXPECT_FALSE(curveReader.GetCachedReader().IsOutOfBounds());
    curveReader.GetCachedReader().End();
    const AnimationCurve& curve = Record<AnimationCurve>(GetObject(curves, "curve"));
    ASSERT_EQ(curve.GetKeyCount(), 1);
    EXPECT_EQ(curve.GetKey(0).time, 0.5f);
    EXPECT_EQ(curve.GetKey(0).outSlope, 3.0f);
    EXPECT_EQ(curve.GetPreInfinityInternal(), 1);
    EXPECT_EQ(curve.GetPostInfinityInternal(), 0);
    const Gradient& gradient = Record<Gradient>(GetObject(curves, "gradient"));
    // A colour key keeps its bytes in stored order.
    const uint8_t first[4] = {0x11, 0x22, 0x33, 0x44};
    uint32_t word = 0;
    std::memcpy(&word, first, 4);
    EXPECT_EQ(gradient.key[0].GetUInt32(), word);
    EXPECT_EQ(gradient.ctime[1], 500);
}

// A remap visits references and moves no data, yet it changes the style, so the refresh call has
// to follow it as it follows a read.
TEST_F(StructuredFieldTest, RemapRewritesTheStyleReferencesAndRefreshesOnce)
{
    MonoObject* object = New("StyleScript");
    MonoObject* wrapper = NewEngine("GUIStyle");
    Record<GUIStyle>(wrapper) = SampleStyle();
    SetObject(object, "style", wrapper);
    AddThousand functor;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    const int32_t before = Refreshes();
    TransferScriptData(remap, object, scripting_object_get_class(object), nullptr);
    EXPECT_EQ(Refreshes(), before + 1);
    ASSERT_EQ(GetObject(object, "style"), wrapper);
    const GUIStyle& style = Record<GUIStyle>(wrapper);
    // The IDs come from SampleStyle plus 1000: 101 becomes 1101, 108 becomes 1108 and the font's
    // 200 becomes 1200. The first and last state are checked, and the name shows that other
    // members are left alone.
    EXPECT_EQ(style.m_Normal.m_Background.GetInstanceID(), 1101);
    EXPECT_EQ(style.m_OnFocused.m_Background.GetInstanceID(), 1108);
    EXPECT_EQ(style.m_Font.GetInstanceID(), 1200);
    EXPECT_EQ(style.m_Name, "Button");

    // A null style field gets a wrapper.
    SetObject(object, "style", nullptr);
    TransferScriptData(remap, object, scripting_object_get_class(object), nullptr);
    EXPECT_NE(GetObject(object, "style"), nullptr);
}

// The remap list holds only fields that can contain references. Curves, gradients and offsets have
// none, so of the six commands used for writing just the style's remains.
TEST_F(StructuredFieldTest, OnlyTheStyleIsInTheReferenceList)
{
    MonoScriptCache cache;
    cache.klass = ScriptClass("AllStructuredScript");
    const dynamic_array<SerializationCommand>* write =
        GetSerializationCommands(&cache, kSerializationKindStreamedWrite);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->size(), 6u);
    const dynamic_array<SerializationCommand>* remap =
        GetSerializationCommands(&cache, kSerializationKindRemapPPtr);
    ASSERT_NE(remap, nullptr);
    ASSERT_EQ(remap->size(), 1u);
    EXPECT_STREQ((*remap)[0].Field().fieldName, "style");
    // This comes last because `write` and `remap` point to lists obtained through this cache and
    // must not be used after it. The cache is a local variable, so the test releases its lists
    // itself.
    DestroySerializationCommandCache(cache.serializationCommands);
    cache.serializationCommands = nullptr;
}

// Checks writing and reading with a null record pointer for all four types, a state that differs
// from a null field because the wrapper object exists.
TEST_F(StructuredFieldTest, WrapperWithoutARecordIsNeverDereferenced)
{
    // A wrapper made without running its constructor has no record: its field writes the
    // defaults and a read leaves it without one.
    MonoObject* object = New("AllStructuredScript");
    for (const char* field : {"curve", "gradient", "offset", "style"})
    {
        const char* className = std::strcmp(field, "curve") == 0      ? "AnimationCurve"
                                : std::strcmp(field, "gradient") == 0 ? "Gradient"
                                : std::strcmp(field, "offset") == 0   ? "RectOffset"
                                                                      : "GUIStyle";
        // scripting_object_new only allocates the object. The constructor that would create the
        // record is not called, so the pointer keeps the zero that Mono gives new memory.
        SetObject(object, field, scripting_object_new(EngineClass(className)));
    }
    const Bytes bytes = Write(object);
    MonoObject* defaults = New("AllStructuredScript");
    EXPECT_EQ(bytes, Write(defaults));
    // The read still succeeds: having no record to fill is not treated as damaged data.
    EXPECT_TRUE(Read(bytes, object));
    EXPECT_EQ(GetStructuredRecord(GetObject(object, "style")), nullptr);
}
} // namespace
