/*
 * Exercises the scripting layer against a running Mono runtime, with native engine objects on one
 * side and managed wrappers and test scripts on the other. The fixture registers native functions
 * as internal calls once. Tests then make native objects, ask for their wrappers, or invoke static
 * script methods that call back into those functions and report what they caught. Wrappers are
 * tied to native objects through an instance ID, a native pointer and a cached link, so several
 * tests check all of these together. The function table is shared by the whole process, so a test
 * that changes an entry has to put it back.
 */
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace monotest;

// An engine object of the behaviour class: its managed object is its script instance, which
// only the behaviour itself makes.
class TestBehaviour : public EditorExtension
{
    // The 114 here has to match the number that BehaviourWithoutScriptInstanceHasNoWrapper looks
    // up, produces and compares with GetClassID.
    ZELVA_DECLARE_OBJECT_CLASS(TestBehaviour, "MonoBehaviour", EditorExtension, 114, false, true)
public:
    TestBehaviour(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

namespace
{
// Returns a reference rather than a copy, so a test can replace an entry and later calls through
// the table see the replacement.
MonoFunctionTable& Mono()
{
    return gMonoFunctions;
}

// Called from script with the message length wanted. The length must not be negative, because the
// cast to size_t would turn -1 into a huge size.
void EngineRaiseArgument(int32_t length)
{
    const std::string text(static_cast<size_t>(length), 'x');
    // The text goes in as an argument of a fixed format, so its content is never read as format
    // directives.
    Scripting::RaiseArgumentException("%s", text.c_str());
}

void EngineRaiseIfNull(mono_bool passNull)
{
    // Only the address matters: a static gives a non-null pointer without any allocation, and its
    // value is never read. With passNull false the call returns normally and the script goes on.
    static int value;
    Scripting::RaiseIfNull(passNull ? nullptr : &value);
}

// Raises with guarded locals in its frame: the raise unwinds past it without its epilogue.
void EngineRaiseIfNullHoldingLocals()
{
    // Volatile keeps the stores from being optimised away, so the 512 bytes really take up room in
    // this frame when the raise leaves it.
    volatile char held[512];
    for (size_t i = 0; i < sizeof(held); ++i)
        held[i] = 0;
    Scripting::RaiseIfNull(nullptr);
}

// Writes a large local over the stack the raise above left: under the address checker each
// store faults where the raise left that frame's guards poisoned.
int32_t EngineFillStack()
{
    // At 8192 bytes this is much larger than the 512-byte local of the raising function, so it
    // covers the stack that frame used when called from about the same depth.
    volatile char filled[8192];
    for (size_t i = 0; i < sizeof(filled); ++i)
        filled[i] = static_cast<char>(i % 7);
    // The sum is read back from the array, so a byte that did not keep its value shows up in the
    // result as well as in a checker's report.
    int32_t sum = 0;
    for (size_t i = 0; i < sizeof(filled); ++i)
        sum += filled[i];
    return sum;
}

class ScriptingObjectTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the registrations below go through the runtime's
        // function table.
        ScriptingFixture::SetUp();
        // SetUp runs before each test but the runtime keeps registrations for the process, so the
        // static flag limits them to the first test.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            // Mono binds an internal call by its "Class::Method" name, so each string must match
            // the extern declaration in the CallTarget script, and must be registered before the
            // script first calls it.
            Mono().mono_add_internal_call("CallTarget::EngineRaiseArgument",
                                          reinterpret_cast<const void*>(&EngineRaiseArgument));
            Mono().mono_add_internal_call("CallTarget::EngineRaiseIfNull",
                                          reinterpret_cast<const void*>(&EngineRaiseIfNull));
            Mono().mono_add_internal_call("CallTarget::EngineRaiseIfNullHoldingLocals",
                                          reinterpret_cast<const void*>(&EngineRaiseIfNullHoldingLocals));
            Mono().mono_add_internal_call("CallTarget::EngineFillStack",
                                          reinterpret_cast<const void*>(&EngineFillStack));
        }
    }

    // Makes a plain native object that has no wrapper yet. The fixture does not track it, so the
    // test that asks for it also destroys it.
    Object* MakeObject()
    {
        return Object::Produce(objtest::TestThing::GetClassIDStatic(), 0, kMemBaseObject,
                               kCreateObjectDefault);
    }

    // Invokes a static CallTarget method by name; -1 leaves the parameter count open. A value-type
    // result comes back boxed, so callers unbox an int but cast a string directly.
    MonoObject* CallStatic(const char* method, ScriptingArguments& arguments)
    {
        ScriptingInvocation invocation(
            scripting_class_get_method_from_name(ScriptClass("CallTarget"), method, -1));
        invocation.arguments = arguments;
        return invocation.Invoke();
    }
};
} // namespace

// The 64-bit runtime's object header is 16 bytes: the instance ID follows it and the
// native pointer (IntPtr) lies on the next 8-byte boundary.
TEST_F(ScriptingObjectTest, WrapperFieldsLieWhereThe64BitLayoutPutsThem)
{
    // The ID takes bytes 16 to 19, so the first free byte is 20 and the pointer is aligned up to
    // 24.
    EXPECT_EQ(GetScriptingWrapperLayout().instanceIDOffset, 16);
    EXPECT_EQ(GetScriptingWrapperLayout().cachedPtrOffset, 24);
    // A method handle is two pointer-sized words; a gc handle stays 32 bits.
    EXPECT_EQ(sizeof(ScriptingMethodMono), 16u);
    EXPECT_EQ(sizeof(ScriptingGCHandle), 4u);
    // Array elements start after the header, the bounds pointer and the 64-bit length.
    MonoArray* array = scripting_array_new(Common().int32, 4, 3);
    // For element 0 the distance is 16 for the header, 8 for the bounds pointer and 8 for the
    // length, 32 in all.
    EXPECT_EQ(static_cast<char*>(scripting_array_element_ptr(array, 0, 4)) - reinterpret_cast<char*>(array),
              32);
}

TEST_F(ScriptingObjectTest, WrapperIsMadeOnceAndBoundToTheObject)
{
    Object* object = MakeObject();
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
    ASSERT_NE(wrapper, nullptr);
    // The second request, and the one by instance ID, must find the wrapper made above; a fresh
    // one would break reference equality in scripts.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(object), wrapper);
    EXPECT_EQ(Scripting::ScriptingWrapperForInstanceID(object->GetInstanceID()), wrapper);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(wrapper), object->GetInstanceID());
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), object);
    // The test class has no managed counterpart: its nearest one is ZelvaEngine.Object.
    EXPECT_EQ(scripting_object_get_class(wrapper), Common().engineObject);
    // Null objects and ID 0 are accepted as "nothing": they give 0 or null instead of raising.
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(nullptr), 0);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(nullptr), nullptr);
    EXPECT_EQ(Scripting::ScriptingWrapperForInstanceID(0), nullptr);

    // A second wrapper offered to a bound object is left alone.
    MonoObject* other = scripting_object_new(Common().engineObject);
    // The call returns the wrapper already bound, not the one offered, so callers must go on with
    // the return value. The offered one keeps ID 0, which shows it was not written to.
    EXPECT_EQ(Scripting::ConnectScriptingWrapperToObject(other, object), wrapper);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(other), 0);
    Object::DestroySingleObject(object);
}

// When the link to the native object is cleared (destruction, a domain reload), the wrapper
// keeps its instance ID and loses its native pointer; the object model's destruction also
// zeroes the wrapper's ID before it clears the link.
TEST_F(ScriptingObjectTest, UnlinkedWrapperKeepsItsIDAndLosesItsPointer)
{
    Object* object = MakeObject();
    // Saved up front so that the wrapper's ID can be compared after the link is gone.
    const int32_t instanceID = object->GetInstanceID();
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
    // The pinned handle keeps the first wrapper alive and in place once the object stops holding
    // it. Without it the collection below could free it, and its address could be reused for the
    // second wrapper.
    const uint32_t keep = Mono().mono_gchandle_new(wrapper, 1);
    // Clears only the link, with the native object still alive, which is the case where the ID
    // survives.
    object->SetCachedScriptingObject(nullptr);
    Mono().mono_gc_collect(Mono().mono_gc_max_generation());
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(wrapper), instanceID);
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), nullptr);
    // A later request makes a new wrapper.
    MonoObject* second = Scripting::ScriptingWrapperFor(object);
    EXPECT_NE(second, wrapper);
    Object::DestroySingleObject(object);
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(second), nullptr);
    // The zero ID tells a destroyed object from one that was merely unlinked, whose wrapper still
    // carried its ID above.
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(second), 0);
    // Freed last, since the first wrapper is compared with the second one after the collection.
    Mono().mono_gchandle_free(keep);
}

TEST_F(ScriptingObjectTest, BehaviourWithoutScriptInstanceHasNoWrapper)
{
    Object::RTTI* record = Object::ClassIDToRTTI(114);
    ASSERT_NE(record, nullptr);
    // A factory already registered for class 114 is left in place. The checks below depend only on
    // the class ID, so they hold whichever factory makes the object.
    if (record->factory == nullptr)
        record->factory = &TestBehaviour::PRODUCE;
    Object* behaviour = Object::Produce(114, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetClassID(), 114);
    // Asking must not create a wrapper as a side effect either, so the cached link is checked as
    // well as the result.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(behaviour), nullptr);
    EXPECT_EQ(behaviour->GetCachedScriptingObject(), nullptr);
    Object::DestroySingleObject(behaviour);
}

TEST_F(ScriptingObjectTest, TwoThreadsAskingAtOnceGetTheSameWrapper)
{
    // The race depends on timing, so it is run 20 times, each with a new object: once a wrapper
    // exists, later requests no longer compete to make it.
    for (int round = 0; round < 20; ++round)
    {
        Object* object = MakeObject();
        std::atomic<int> ready{0};
        MonoObject* results[2] = {nullptr, nullptr};
        // The lambda captures the round's locals by reference, so both threads must be joined
        // before the round ends.
        auto ask = [&](int index)
        {
            // A thread has to be attached to the runtime before it touches managed objects, and
            // detached before it exits.
            MonoThread* thread = scripting_thread_attach(Mono().mono_get_root_domain());
            ready.fetch_add(1);
            // Spins until both threads have counted themselves in, so they ask at nearly the same
            // moment. Counting comes after attaching, which keeps the cost of attaching out of the
            // race.
            while (ready.load() < 2)
            {
            }
            // Each thread writes its own element and the results are read only after the joins, so
            // the array needs no lock.
            results[index] = Scripting::ScriptingWrapperFor(object);
            scripting_thread_detach(thread);
        };
        std::thread first(ask, 0);
        std::thread second(ask, 1);
        first.join();
        second.join();
        ASSERT_NE(results[0], nullptr);
        EXPECT_EQ(results[0], results[1]) << round;
        // Both threads must get the wrapper that the object itself holds, not just agree with each
        // other.
        EXPECT_EQ(object->GetCachedScriptingObject(), results[0]);
        Object::DestroySingleObject(object);
    }
}

TEST_F(ScriptingObjectTest, HandleSlotWrapperIsKeptAndRemade)
{
    MonoClass* klass = EngineClass("AsyncOperation");
    ASSERT_NE(klass, nullptr);
    // Zero stands for an empty slot. The first call stores a handle in it and later calls with the
    // same slot return the wrapper behind that handle.
    ScriptingGCHandle slot = 0;
    MonoObject* wrapper = Scripting::GetOrCreateWrapperForHandle(&slot, klass);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(slot, 0u);
    EXPECT_EQ(Scripting::GetOrCreateWrapperForHandle(&slot, klass), wrapper);
    // The first field (an IntPtr) holds the slot's full 64-bit address.
    void* stored = nullptr;
    Mono().mono_field_get_value(wrapper, Mono().mono_class_get_field_from_name(klass, "m_Ptr"), &stored);
    // The wrapper refers back to the slot itself, not to the handle in it, so a slot must stay at
    // its address while the wrapper is in use.
    EXPECT_EQ(stored, &slot);
    EXPECT_EQ(Scripting::GetOrCreateWrapperForHandle(nullptr, klass), nullptr);
    // The handle belongs to whoever owns the slot, here the test, which has to free it.
    scripting_gchandle_free(slot);
}

TEST_F(ScriptingObjectTest, RaisedExceptionsReachTheManagedCaller)
{
    // Messages are cut at 5119 characters: 5119 is the longest that arrives whole, and 6000
    // arrives as 5119.
    const struct
    {
        int length;
        int expected;
    } cases[] = {{10, 10}, {5119, 5119}, {6000, 5119}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - cases));
        ScriptingArguments arguments;
        arguments.AddInt(test.length);
        // The script catches the exception and returns its message length as a boxed int, so a
        // raise that failed to reach managed code would not give the expected number.
        MonoObject* result = CallStatic("CatchArgumentLength", arguments);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(Mono().mono_object_unbox(result)), test.expected) << test.length;
    }
    // The false row checks that a non-null pointer raises nothing, which the script reports as
    // "none".
    for (bool passNull : {true, false})
    {
        ScriptingArguments arguments;
        arguments.AddBoolean(passNull);
        MonoObject* result = CallStatic("CatchNull", arguments);
        EXPECT_EQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)),
                  passNull ? "(null)" : "none");
    }
}

// A raise leaves the stack usable for the engine calls that follow on it.
TEST_F(ScriptingObjectTest, EngineCallsAfterARaiseReuseItsStack)
{
    // 8192 bytes of 0..6 repeating: 1170 full runs of 21 and 0+1 for the last two bytes.
    const int32_t expected = 1170 * 21 + 1;
    // Repeated so that a raise also follows an earlier raise and fill on the same thread.
    for (int round = 0; round < 3; ++round)
    {
        ScriptingArguments arguments;
        MonoObject* result = CallStatic("RaiseThenFillStack", arguments);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(Mono().mono_object_unbox(result)), expected) << round;
    }
}

TEST_F(ScriptingObjectTest, StringsCrossInBothDirections)
{
    // Covers no text, ASCII, two-byte and three-byte sequences, and a four-byte sequence that
    // becomes a surrogate pair in UTF-16.
    const char* const texts[] = {"", "plain", "Zo\xc3\xab \xe2\x82\xac", "\xf0\x9f\x98\x80"};
    for (const char* text : texts)
        EXPECT_EQ(scripting_cpp_string_for(scripting_string_new(text)), text);
    // A null string converts to the same result as an empty one, so a caller that must tell them
    // apart has to test the pointer first.
    EXPECT_EQ(scripting_cpp_string_for(nullptr), "");
    // Text that is not UTF-8 (a folder named in Latin-1) keeps its bytes on the way there and
    // back; a managed string holds each such byte as a lone surrogate.
    MonoString* kept = scripting_string_new("bad \xff\xfe text");
    ASSERT_NE(kept, nullptr);
    // The UTF-16 buffer is allocated by the runtime for the caller, who releases it with the
    // runtime's own g_free.
    mono_unichar2* units = Mono().mono_string_to_utf16(kept);
    ASSERT_NE(units, nullptr);
    // Each stray byte is added to 0xdc00: 0xff becomes 0xdcff and 0xfe becomes 0xdcfe.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(units)), u"bad \xdcff\xdcfe text");
    Mono().g_free(units);
    EXPECT_EQ(scripting_cpp_string_for(kept), "bad \xff\xfe text");
    EXPECT_EQ(scripting_cpp_string_for(scripting_string_new_len("abcdef", 3)), "abc");
    ICallString call;
    EXPECT_TRUE(call.IsNull());
    EXPECT_EQ(call.AsUTF8(), "");
    call.str = scripting_string_new("Zo\xc3\xab");
    // Length counts UTF-16 units, not bytes: this text is four bytes of UTF-8 but three units.
    EXPECT_EQ(call.Length(), 3);
    EXPECT_EQ(call.ToUTF8(), "Zo\xc3\xab");
}

// Short ASCII strings are converted without the runtime's UTF-8 conversion.
TEST_F(ScriptingObjectTest, OnlyLongOrNonASCIIStringsUseTheRuntimeConversion)
{
    // The counter and the saved pointer are static because a lambda that converts to a plain
    // function pointer cannot capture locals.
    static int conversions = 0;
    static char* (*original)(MonoString*) = nullptr;
    // The original entry must be saved before it is replaced, since the replacement calls it to do
    // the real work.
    original = Mono().mono_string_to_utf8;
    Mono().mono_string_to_utf8 = [](MonoString* string) -> char*
    {
        ++conversions;
        return original(string);
    };
    const struct
    {
        std::string text;
        // Up to 256 ASCII characters convert without the runtime and 300 need it once. The last
        // row is only three characters long but not ASCII, so it needs it too.
        int conversions;
    } cases[] = {
        {std::string(10, 'a'), 0}, {std::string(256, 'b'), 0}, {std::string(300, 'c'), 1}, {"a\xc3\xa9z", 1}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - cases) << ": " << test.text);
        MonoString* string = scripting_string_new(test.text);
        // Reset after the string is made, so only the conversion back is counted.
        conversions = 0;
        EXPECT_EQ(scripting_cpp_string_for(string), test.text);
        EXPECT_EQ(conversions, test.conversions) << test.text.size();
    }
    // Puts the shared entry back for later tests. The loop uses only EXPECT checks, so a failed
    // row does not return before this line.
    Mono().mono_string_to_utf8 = original;
}

TEST_F(ScriptingObjectTest, ArraysReportTheirLengthAndElements)
{
    EXPECT_EQ(scripting_array_length_safe(nullptr), 0u);
    for (uint32_t length : {0u, 1u, 7u, 1000u})
    {
        EXPECT_EQ(scripting_array_length(scripting_array_new(Common().int32, 4, length)), length);
        EXPECT_EQ(scripting_array_length(scripting_array_new(Common().systemObject, 8, length)), length);
        EXPECT_EQ(scripting_array_length(scripting_array_new(Common().byte, 1, length)), length);
    }
    // For arrays of several dimensions the length is the total element count: 3 * 4 = 12 here and
    // 2 * 3 * 4 = 24 below.
    EXPECT_EQ(scripting_array_length(scripting_array_new_2d(3, 4, Common().floatSingle)), 12u);
    EXPECT_EQ(scripting_array_length(scripting_array_new_3d(2, 3, 4, Common().floatSingle)), 24u);

    // The null in the middle checks that an empty element is stored as null and does not end the
    // copy.
    MonoObject* items[3] = {reinterpret_cast<MonoObject*>(scripting_string_new("a")), nullptr,
                            reinterpret_cast<MonoObject*>(scripting_string_new("c"))};
    MonoArray* array = scripting_array_from_objects(items, 3, Common().string);
    ASSERT_EQ(scripting_array_length(array), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(scripting_array_get_object(array, i), items[i]);
    // Takes the address of element 1, which must read as zero because new arrays are cleared.
    int32_t* numbers = static_cast<int32_t*>(
        scripting_array_element_ptr(scripting_array_new(Common().int32, 4, 2), 1, sizeof(int32_t)));
    EXPECT_EQ(*numbers, 0);
}

TEST_F(ScriptingObjectTest, MethodLookUpFollowsTheSearchRules)
{
    MonoClass* target = ScriptClass("CallTarget");
    // With -1 any parameter count matches, so an overloaded name gives one overload; the next
    // check fixes it as the one whose first parameter is an int.
    ScriptingMethodMono first = scripting_class_get_method_from_name(target, "Over", -1);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(Mono().mono_class_from_mono_type(scripting_method_get_nth_param_type(first.method, 0)),
              Common().int32);
    EXPECT_FALSE(first.IsInstance());

    // The instance and static flags filter the match, so a name that exists with the wrong kind
    // counts as not found.
    EXPECT_TRUE(scripting_class_get_method(target, "Static", -1, kScriptingMethodInstanceOnly).IsEmpty());
    EXPECT_FALSE(scripting_class_get_method(target, "Static", -1, kScriptingMethodStaticOnly).IsEmpty());
    EXPECT_TRUE(scripting_class_get_method(target, "Instance", -1, kScriptingMethodStaticOnly).IsEmpty());
    ScriptingMethodMono instance =
        scripting_class_get_method(target, "Instance", 0, kScriptingMethodInstanceOnly);
    ASSERT_FALSE(instance.IsEmpty());
    EXPECT_TRUE(scripting_method_is_instance(instance));
    // The flag excludes methods with parameters even when the count is left open. An explicit
    // count must match exactly: Add takes two, so 1 finds nothing.
    EXPECT_TRUE(scripting_class_get_method(target, "Add", -1, kScriptingMethodNoParameters).IsEmpty());
    EXPECT_TRUE(scripting_class_get_method_from_name(target, "Add", 1).IsEmpty());
    EXPECT_FALSE(scripting_class_get_method_from_name(target, "Add", 2).IsEmpty());
    // A generic method definition is never returned.
    EXPECT_TRUE(scripting_class_get_method_from_name(target, "Generic", -1).IsEmpty());

    MonoClass* derived = ScriptClass("DerivedWithoutMethod");
    // Without flags the search climbs to the base classes; kScriptingMethodThisClassOnly stops it
    // at the derived class.
    EXPECT_FALSE(scripting_class_find_method(derived, "Inherited", 0).IsEmpty());
    EXPECT_TRUE(scripting_class_find_method(derived, "Inherited", kScriptingMethodThisClassOnly).IsEmpty());
    EXPECT_TRUE(scripting_class_find_method(nullptr, "Inherited", 0).IsEmpty());
    // The last argument bounds the climb: with BaseWithMethod as the limit the walk ends before it
    // reaches the method, while a null limit lets it go all the way up.
    EXPECT_TRUE(
        scripting_class_find_method_below("Inherited", derived, ScriptClass("BaseWithMethod")).IsEmpty());
    EXPECT_FALSE(scripting_class_find_method_below("Inherited", derived, nullptr).IsEmpty());

    EXPECT_FALSE(scripting_method_find("Assembly-CSharp.dll", "", "CallTarget", "Empty").IsEmpty());
    EXPECT_TRUE(scripting_method_find("Assembly-CSharp.dll", "", "NoClass", "Empty").IsEmpty());
    EXPECT_TRUE(scripting_method_make(nullptr).IsEmpty());
}

TEST_F(ScriptingObjectTest, LoggedExceptionCarriesThePrefixTheTraceAndTheContext)
{
    ScriptingInvocation invocation(
        scripting_class_get_method_from_name(ScriptClass("CallTarget"), "Throw", 0));
    // The exception is taken through the out parameter and logged explicitly further down, so the
    // invocation's own logging is turned off.
    invocation.logException = false;
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_NE(exception, nullptr);

    ScriptingExceptionInfo info;
    Scripting::ExtractExceptionInfo(exception, info);
    EXPECT_EQ(info.message, "InvalidOperationException: thrown on purpose");
    // Searched for rather than compared whole, because the rest of the trace depends on how the
    // call got there.
    EXPECT_NE(info.stackTrace.find("CallTarget:Throw ()"), std::string::npos) << info.stackTrace;

    for (const std::string& prefix : {std::string(), std::string("Script failed: ")})
    {
        // Cleared in each round, so a size of 1 proves that one LogException call writes exactly
        // one entry.
        LoggedEntries().clear();
        Scripting::LogException(exception, 42, prefix);
        ASSERT_EQ(LoggedEntries().size(), 1u);
        EXPECT_EQ(LoggedEntries()[0].type, LogType_Exception);
        // The prefix is joined on without a separator, so a caller has to include its own colon
        // and space.
        EXPECT_EQ(LoggedEntries()[0].message, prefix + "InvalidOperationException: thrown on purpose");
    }
}

TEST_F(ScriptingObjectTest, ClassTestsAndFieldHelpers)
{
    EXPECT_TRUE(scripting_class_is_interface(Common().iEnumerator));
    // Interfaces carry the abstract flag too, so code looking for abstract classes alone has to
    // test for interfaces first.
    EXPECT_TRUE(scripting_class_is_abstract(Common().iEnumerator));
    EXPECT_FALSE(scripting_class_is_interface(Common().monoBehaviour));
    EXPECT_TRUE(scripting_class_is_valuetype(Common().vector3));
    EXPECT_TRUE(scripting_class_has_attribute(
        EngineClass("SharedBetweenAnimatorsAttribute"),
        Mono().mono_class_from_name(Mono().mono_get_corlib(), "System", "AttributeUsageAttribute")));
    EXPECT_FALSE(scripting_class_has_attribute(Common().vector3, Common().serializeField));
    // Visibility is a value in the low three bits, not a single flag: 6 is public and 1 is
    // private.
    EXPECT_TRUE(scripting_field_flags_is_public(6));
    EXPECT_FALSE(scripting_field_flags_is_public(1));
    // 0x16 & ~0x6 leaves 0x10, the static bit with no visibility, which must not pass for public.
    EXPECT_FALSE(scripting_field_flags_is_public(0x16 & ~0x6));
    EXPECT_EQ(scripting_class_from_systemtype(scripting_class_get_object(Common().vector3)),
              Common().vector3);
    EXPECT_EQ(scripting_class_get_assembly_name(Common().vector3), std::string("ZelvaEngine"));

    // The `1 suffix is the metadata name for one type parameter, so this is the open generic
    // definition and not a list of some element type.
    MonoClass* list =
        Mono().mono_class_from_name(Mono().mono_get_corlib(), "System.Collections.Generic", "List`1");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(scripting_class_is_generic_list(list));
    EXPECT_TRUE(scripting_class_is_generic(list));
    EXPECT_FALSE(scripting_class_is_generic_list(Common().arrayList));
    EXPECT_STREQ(scripting_field_get_name(scripting_generic_list_count_field(list)), "_size");
    EXPECT_EQ(scripting_class_first_non_generic_base(list, nullptr), Common().systemObject);
}

// The functions the runtime library adds over the system's runtime.
TEST_F(ScriptingObjectTest, RuntimeLibraryAdditionsBehave)
{
    MonoClass* klass = ScriptClass("PlayerScript");
    // The user data must start and end as null. The marker is a local, so a pointer left on the
    // class would dangle after this test.
    EXPECT_EQ(Mono().mono_class_get_userdata(klass), nullptr);
    int marker = 0;
    Mono().mono_class_set_userdata(klass, &marker);
    EXPECT_EQ(Mono().mono_class_get_userdata(klass), &marker);
    Mono().mono_class_set_userdata(klass, nullptr);
    EXPECT_EQ(Mono().mono_class_get_userdata(klass), nullptr);
    // The offset is never used to read a class.
    EXPECT_EQ(Mono().mono_class_get_userdata_offset(), -1);

    MonoObject* object = scripting_object_new(klass);
    const uint32_t handle = Mono().mono_gchandle_new(object, 0);
    EXPECT_TRUE(Mono().mono_gchandle_is_in_domain(handle, Mono().mono_domain_get()));
    EXPECT_FALSE(Mono().mono_gchandle_is_in_domain(handle, nullptr));
    Mono().mono_gchandle_free(handle);

    EXPECT_TRUE(Mono().mono_assembly_name_parse("Assembly-CSharp", nullptr));
    EXPECT_FALSE(Mono().mono_assembly_name_parse("", nullptr));
    // With no root class there is nothing to walk, and the null result says that no calculation
    // was started.
    EXPECT_EQ(scripting_liveness_calculation_begin(nullptr, 100, nullptr, nullptr), nullptr);
    Mono().g_free(nullptr);

    // The iterator must start as null; the runtime advances it on each call and returns null after
    // the last method.
    void* iter = nullptr;
    while (MonoMethod* method = Mono().mono_class_get_methods(ScriptClass("CallTarget"), &iter))
    {
        const bool isGeneric = Mono().zelva_mono_method_is_generic(method) != 0;
        // Compares two booleans, so it fails both when Generic is missed and when an ordinary
        // method is taken for generic.
        EXPECT_EQ(isGeneric, std::string(Mono().mono_method_get_name(method)) == "Generic")
            << Mono().mono_method_get_name(method);
        if (isGeneric)
            EXPECT_FALSE(Mono().zelva_mono_method_is_inflated(method));
    }
    EXPECT_FALSE(Mono().mono_class_is_generic(klass));
    EXPECT_FALSE(Mono().mono_class_is_inflated(klass));
}
