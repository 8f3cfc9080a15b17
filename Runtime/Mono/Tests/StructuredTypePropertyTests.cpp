// The script properties of AnimationCurve and Gradient:
// what a managed setter leaves in the native record, what the getter gives back, and the
// refusals (a wrapper without a record, key arrays a gradient cannot take).

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The four structs here are copied byte for byte into and out of managed array elements by
// SetArray and GetArray, so their field order, types and padding have to match the managed layout.
struct PropertyColor
{
    float r, g, b, a;
};
// Four floats and then the mode: the initialisers in the curve test read as time, value,
// in-tangent, out-tangent, mode.
struct PropertyKeyframe
{
    float time, value, inTangent, outTangent;
    int32_t tangentMode;
};
// The colour comes before the time, so {{1, 0, 0, 0.3}, 0} is red at time 0.
struct PropertyColorKey
{
    PropertyColor color;
    float time;
};
// Alpha comes first here as well: {0.2, 1} means alpha 0.2 at time 1, not the reverse.
struct PropertyAlphaKey
{
    float alpha, time;
};

class StructuredPropertyTest : public monotest::ScriptingFixture
{
protected:
    // Allocation and construction are separate steps. Without the second the wrapper has no native
    // record, which is the state WrapperWithoutRecordRaisesGetRef sets up by hand.
    MonoObject* NewEngine(const char* className)
    {
        MonoObject* object = scripting_object_new(EngineClass(className));
        scripting_object_invoke_default_constructor_logged(object);
        return object;
    }
    // Calls a method of the object's class; the exception's message, if one is raised.
    MonoObject* Call(MonoObject* self, const char* method, std::vector<void*> arguments,
                     std::string* exceptionMessage = nullptr)
    {
        // The lookup goes by name and argument count, so the size of the argument list has to
        // equal the method's parameter count even when an argument is null.
        ScriptingMethodMono found = scripting_class_get_method_from_name(scripting_object_get_class(self),
                                                                         method, int(arguments.size()));
        EXPECT_FALSE(found.IsEmpty()) << method;
        if (found.IsEmpty())
            return nullptr;
        MonoObject* exception = nullptr;
        // By the runtime's calling convention an argument of a value type is the address of the
        // value, while a reference such as an array is passed as the object pointer itself.
        MonoObject* result = scripting_method_invoke(found.method, self, arguments.data(), &exception);
        if (exception != nullptr)
        {
            ScriptingExceptionInfo info;
            Scripting::ExtractExceptionInfo(exception, info);
            // A caller that passes a message slot expects the exception and checks its text; for
            // the other callers an exception fails the test.
            if (exceptionMessage != nullptr)
                *exceptionMessage = info.message;
            else
                ADD_FAILURE() << method << " raised " << info.message;
        }
        return result;
    }
    template <class T> T Get(MonoObject* self, const char* method)
    {
        // A value-type result comes back boxed. T has to have the size of the returned type, since
        // that many bytes are copied from the box; a null result leaves the zero-initialised
        // value.
        MonoObject* boxed = Call(self, method, {});
        T value{};
        if (boxed != nullptr)
            std::memcpy(&value, gMonoFunctions.mono_object_unbox(boxed), sizeof(T));
        return value;
    }
    template <class T>
    void SetArray(MonoObject* self, const char* method, MonoClass* klass, const std::vector<T>& items)
    {
        // The runtime gives the distance between elements, while sizeof(T) bytes are copied into
        // each. A T larger than the element would run into the next one.
        const int32_t size = scripting_class_array_element_size(klass);
        MonoArray* array = scripting_array_new(klass, size, uint32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            std::memcpy(scripting_array_element_ptr(array, uint32_t(i), size), &items[i], sizeof(T));
        Call(self, method, {array});
    }
    template <class T> std::vector<T> GetArray(MonoObject* self, const char* method, MonoClass* klass)
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(Call(self, method, {}));
        // A null array gives an empty vector, so the size assertion in the test fails instead of
        // the copy reading through null.
        std::vector<T> items(array != nullptr ? scripting_array_length(array) : 0);
        const int32_t size = scripting_class_array_element_size(klass);
        for (size_t i = 0; i < items.size(); ++i)
            std::memcpy(&items[i], scripting_array_element_ptr(array, uint32_t(i), size), sizeof(T));
        return items;
    }
};

TEST_F(StructuredPropertyTest, WrapperWithoutRecordRaisesGetRef)
{
    for (const char* className : {"AnimationCurve", "Gradient"})
    {
        // Made without its constructor: the record field stays null.
        MonoObject* bare = scripting_object_new(EngineClass(className));
        // Each getter takes no arguments and needs the native record, so it reaches the null
        // check. The class name is wrapped in a std::string to compare the text, not the pointers.
        const char* getter = std::string(className) == "Gradient" ? "get_colorKeys" : "get_length";
        std::string message;
        Call(bare, getter, {}, &message);
        EXPECT_EQ(message, "NullReferenceException: GetRef") << className;
    }
}

TEST_F(StructuredPropertyTest, CurveKeysAreSortedAndWrapModesKeepTheirScriptValues)
{
    MonoObject* curve = NewEngine("AnimationCurve");
    // The keys go in with times 1, 0, 0.5 and are expected back as 0, 0.5, 1. The key with value 2
    // and out-tangent -1 is therefore passed last but ends at index 1.
    SetArray<PropertyKeyframe>(
        curve, "set_keys", Common().keyframe,
        {{1.0f, 1.0f, 0.0f, 0.0f, 0}, {0.0f, 0.0f, 0.0f, 1.0f, 0}, {0.5f, 2.0f, 1.0f, -1.0f, 0}});
    // The modes are named variables because the call takes their addresses.
    int32_t pingPong = 4, loop = 2;
    Call(curve, "set_preWrapMode", {&pingPong});
    Call(curve, "set_postWrapMode", {&loop});

    // The native record is read directly, so a setter and a getter that were wrong in matching
    // ways could not hide each other.
    const AnimationCurve& record = *static_cast<AnimationCurve*>(GetStructuredRecord(curve));
    ASSERT_EQ(record.GetKeyCount(), 3);
    EXPECT_EQ(record.GetKey(1).value, 2.0f);
    EXPECT_EQ(record.GetKey(1).outSlope, -1.0f);
    EXPECT_EQ(record.GetPreInfinityInternal(), kCurveWrapPingPong);
    EXPECT_EQ(record.GetPostInfinityInternal(), kCurveWrapRepeat);

    const std::vector<PropertyKeyframe> keys =
        GetArray<PropertyKeyframe>(curve, "get_keys", Common().keyframe);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].time, 0.0f);
    EXPECT_EQ(keys[0].outTangent, 1.0f);
    EXPECT_EQ(keys[2].time, 1.0f);
    EXPECT_EQ(Get<int32_t>(curve, "get_length"), 3);
    EXPECT_EQ(Get<int32_t>(curve, "get_preWrapMode"), 4);
    EXPECT_EQ(Get<int32_t>(curve, "get_postWrapMode"), 2);
}

TEST_F(StructuredPropertyTest, GradientKeysReadBackAsStoredAndRefusedArraysChangeNothing)
{
    MonoObject* gradient = NewEngine("Gradient");
    // The blue key at time 1 precedes the red one at time 0 to exercise sorting, and both have
    // alpha 0.3 to show that this value is not handed back.
    SetArray<PropertyColorKey>(gradient, "set_colorKeys", Common().gradientColorKey,
                               {{{0.0f, 0.0f, 1.0f, 0.3f}, 1.0f}, {{1.0f, 0.0f, 0.0f, 0.3f}, 0.0f}});
    // Sorted by time the alphas are 1, 0.6, 0.2, so index 1 is the key at 0.5 and index 2 the one
    // at 1.
    SetArray<PropertyAlphaKey>(gradient, "set_alphaKeys", Common().gradientAlphaKey,
                               {{1.0f, 0.0f}, {0.2f, 1.0f}, {0.6f, 0.5f}});

    std::vector<PropertyColorKey> colors =
        GetArray<PropertyColorKey>(gradient, "get_colorKeys", Common().gradientColorKey);
    ASSERT_EQ(colors.size(), 2u);
    // Sorted by time; the alpha of colour keys reads back as 1.
    EXPECT_EQ(colors[0].color.r, 1.0f);
    EXPECT_EQ(colors[0].time, 0.0f);
    EXPECT_EQ(colors[1].color.b, 1.0f);
    EXPECT_EQ(colors[1].time, 1.0f);
    EXPECT_EQ(colors[1].color.a, 1.0f);
    const std::vector<PropertyAlphaKey> alphas =
        GetArray<PropertyAlphaKey>(gradient, "get_alphaKeys", Common().gradientAlphaKey);
    ASSERT_EQ(alphas.size(), 3u);
    EXPECT_EQ(alphas[2].alpha, 0.2f);
    // Times are kept in 16 bits: 0.5 * 65535 = 32767.5 is stored as 32768 and reads back slightly
    // above 0.5. Times 0 and 1 survive exactly.
    EXPECT_EQ(alphas[1].time, 32768.0f / 65535.0f);

    // Emptied here so that the counts below cover just the two refused calls.
    monotest::LoggedEntries().clear();
    SetArray<PropertyColorKey>(
        gradient, "set_colorKeys", Common().gradientColorKey,
        std::vector<PropertyColorKey>(9, PropertyColorKey{{0.5f, 0.5f, 0.5f, 1.0f}, 0.5f}));
    // The list holds one null argument and is not empty, so the one-parameter setter is found. The
    // refusal must be logged rather than thrown, as an exception would fail the test in Call.
    Call(gradient, "set_alphaKeys", {nullptr});
    EXPECT_EQ(monotest::CountLogged("Max number of color keys is 8 (given 9)"), 1);
    EXPECT_EQ(monotest::CountLogged("SetKeys: Invalid input AlphaKey array"), 1);
    // Both key sets are read again: two colours and three alphas show that neither refused call
    // cleared or replaced anything.
    colors = GetArray<PropertyColorKey>(gradient, "get_colorKeys", Common().gradientColorKey);
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0].color.r, 1.0f);
    EXPECT_EQ(GetArray<PropertyAlphaKey>(gradient, "get_alphaKeys", Common().gradientAlphaKey).size(), 3u);
}
} // namespace
