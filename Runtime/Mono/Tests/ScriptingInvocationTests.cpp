/*
 * Runs calls from native code into script methods: arguments are packed into slots, checked
 * against the method's signature and call shape, then invoked, with results unboxed and exceptions
 * handed back or logged. The fixture tests look methods up on the script class CallTarget and need
 * the started runtime, while the plain tests cover argument slots, stack trace parsing and ASCII
 * copying without the fixture. Tests that compare log entries clear the shared log first, because
 * it also holds what earlier calls wrote.
 */
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

using namespace monotest;

// Gives class ID 20 a concrete type that can be produced when its class record has no factory of
// its own.
class TestCamera : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(TestCamera, "Camera", EditorExtension, 20, false, true)
public:
    TestCamera(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

namespace
{
class InvocationTest : public ScriptingFixture
{
protected:
    // The -1 leaves the parameter count open, so a method is found by name alone, whether it takes
    // two arguments like Add or none like Instance.
    ScriptingMethodMono Method(const char* name)
    {
        return scripting_class_get_method_from_name(ScriptClass("CallTarget"), name, -1);
    }

    // Unboxing yields a pointer into the boxed object, so the value is copied out at once. The
    // argument must be a real boxed int, which is why callers pass the result of a call expected
    // to succeed.
    int32_t Unbox(MonoObject* boxed)
    {
        return *static_cast<int32_t*>(gMonoFunctions.mono_object_unbox(boxed));
    }
};
} // namespace

TEST(ScriptingArguments, SlotsCodesAndPointers)
{
    ScriptingArguments arguments;
    EXPECT_EQ(arguments.count, 0);
    arguments.AddBoolean(false);
    arguments.AddBoolean(true);
    arguments.AddInt(-7);
    arguments.AddFloat(2.5f);
    arguments.AddEnum(3);
    // Bit 40 lies outside 32 bits, so a slot that narrowed the value would read back 0.
    arguments.AddInt64(int64_t(1) << 40);
    int dummy = 0;
    // The same address goes in as a pointer value and as a struct, because the two are passed on
    // differently below.
    arguments.AddIntPtr(&dummy);
    arguments.AddStruct(&dummy);
    ASSERT_EQ(arguments.count, 8);
    EXPECT_EQ(arguments.slots[0].boolean, 0);
    EXPECT_FALSE(arguments.GetBooleanAt(0));
    EXPECT_TRUE(arguments.GetBooleanAt(1));
    EXPECT_EQ(arguments.GetIntAt(2), -7);
    EXPECT_EQ(arguments.GetFloatAt(3), 2.5f);
    EXPECT_EQ(arguments.GetTypeAt(4), ScriptingArguments::kEnum);
    EXPECT_EQ(arguments.GetIntAt(4), 3);
    EXPECT_EQ(arguments.GetInt64At(5), int64_t(1) << 40);
    // A pointer keeps all 64 bits.
    EXPECT_EQ(arguments.GetIntPtrAt(6), &dummy);
    EXPECT_EQ(arguments.GetTypeAt(6), ScriptingArguments::kIntPtr);
    // For the first seven arguments the runtime receives the address of the slot holding the
    // value. That includes the pointer argument, whose slot stores the address itself.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(arguments.InMonoFormat()[i], &arguments.slots[i]) << i;
    // A struct has no copy in the slot's place here: the runtime is given the caller's own
    // address, so the struct has to stay alive until the call is over.
    EXPECT_EQ(arguments.InMonoFormat()[7], &dummy);
    EXPECT_EQ(arguments.GetTypeAt(7), ScriptingArguments::kStruct);
    EXPECT_EQ(sizeof(arguments.slots[0]), 8u);
}

TEST_F(InvocationTest, TypedArgumentsReachTheMethod)
{
    ScriptingInvocation add(Method("Add"));
    add.arguments.AddInt(2);
    add.arguments.AddInt(40);
    ASSERT_TRUE(add.Check());
    EXPECT_EQ(Unbox(add.Invoke()), 42);

    ScriptingInvocation concat(Method("Concat"));
    // The two bytes are the UTF-8 form of one character, so the text must survive conversion to a
    // managed string and back. The second argument goes through the std::string form.
    concat.arguments.AddString("Zo\xc3\xab");
    concat.arguments.AddString(std::string("!"));
    EXPECT_EQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(concat.Invoke())), "Zo\xc3\xab!");

    ScriptingInvocation wide(Method("Wide"));
    // The script method doubles its argument: 3 << 33 comes back as 3 << 34. Both values need more
    // than 32 bits, so a cut in either direction would show.
    wide.arguments.AddInt64(int64_t(3) << 33);
    EXPECT_EQ(*static_cast<int64_t*>(gMonoFunctions.mono_object_unbox(wide.Invoke())), int64_t(3) << 34);

    ScriptingInvocation pointer(Method("Pointer"));
    int local = 0;
    pointer.arguments.AddIntPtr(&local);
    EXPECT_EQ(*static_cast<int64_t*>(gMonoFunctions.mono_object_unbox(pointer.Invoke())),
              reinterpret_cast<int64_t>(&local));

    for (bool value : {true, false})
    {
        // Arguments are appended, so each value gets a fresh invocation instead of a second
        // argument on the old one.
        ScriptingInvocation isTrue(Method("IsTrue"));
        isTrue.arguments.AddBoolean(value);
        MonoObject* exception = nullptr;
        EXPECT_EQ(isTrue.InvokeBool(&exception), value);
    }

    ScriptingInvocation byName("Assembly-CSharp.dll", "", "CallTarget", "Add");
    EXPECT_FALSE(byName.method.IsEmpty());
    // A failed lookup is not an error at construction; it leaves the method empty, and the caller
    // has to test for that.
    ScriptingInvocation missing("Assembly-CSharp.dll", "", "CallTarget", "NoSuchMethod");
    EXPECT_TRUE(missing.method.IsEmpty());
}

TEST_F(InvocationTest, ArgumentsAreCheckedAgainstTheSignature)
{
    ScriptingInvocation add(Method("Add"));
    add.arguments.AddInt(1);
    add.arguments.AddInt(2);
    add.arguments.AddInt(3);
    // Add takes two parameters and three were given. The adjustment drops the surplus, so the
    // count goes from 3 to 2 and the same invocation then passes its check.
    EXPECT_FALSE(add.arguments.CheckArgumentsAgainstMethod(add.method));
    add.AdjustArgumentsToMatchMethod();
    EXPECT_EQ(add.arguments.count, 2);
    EXPECT_TRUE(add.Check());

    MonoObject* script = scripting_object_new(ScriptClass("DerivedPlayerScript"));
    MonoObject* notScript = scripting_object_new(ScriptClass("SettingsAsset"));
    // An object of a matching class passes, one of an unrelated class fails, and null passes
    // because it fits any reference parameter.
    const struct
    {
        MonoObject* argument;
        bool passes;
    } cases[] = {{script, true}, {notScript, false}, {nullptr, true}};
    for (const auto& test : cases)
    {
        // The loop variable is a reference into the array, so subtracting the array's start gives
        // the row number. A copy would make this subtraction meaningless.
        SCOPED_TRACE(testing::Message() << "row " << (&test - cases));
        ScriptingInvocation take(Method("TakeScript"));
        take.arguments.AddObject(test.argument);
        take.arguments.AddInt(1);
        EXPECT_EQ(take.Check(), test.passes);
    }
}

TEST_F(InvocationTest, CallShapesAreCheckedWithTheirMessages)
{
    LoggedEntries().clear();
    ScriptingInvocation empty;
    EXPECT_FALSE(empty.Check());
    // InvokeChecked reports the null method itself, after the explicit Check already did. That is
    // why the expected list starts with the same message twice.
    EXPECT_EQ(empty.InvokeChecked(), nullptr);

    ScriptingInvocation instance(Method("Instance"));
    instance.objectInstanceIDContextForException = 12;
    EXPECT_FALSE(instance.Check());

    ScriptingInvocation staticWithTarget(Method("Static"));
    staticWithTarget.object = scripting_object_new(ScriptClass("CallTarget"));
    EXPECT_FALSE(staticWithTarget.Check());

    // The whole log is compared, so both the texts and the order of the calls above matter.
    // Another failing check added in between would need its message here.
    const std::vector<std::string> expected = {
        "Failed to call function because it was null", "Failed to call function because it was null",
        "Failed to call instance function Instance because the no object was provided",
        "Failed to call static function Static because an object was provided"};
    std::vector<std::string> messages;
    for (const LoggedEntry& entry : LoggedEntries())
        messages.push_back(entry.message);
    EXPECT_EQ(messages, expected);

    MonoObject* target = scripting_object_new(ScriptClass("CallTarget"));
    // This form finds the method by name on the target's class and keeps the target as the object,
    // so the instance method now passes the check that failed without one.
    ScriptingInvocation byTarget(target, "Instance");
    EXPECT_TRUE(byTarget.Check());
    byTarget.Invoke();
    // The counter lives in the script object, so reading 1 shows that the method ran once on this
    // very target.
    int32_t calls = 0;
    gMonoFunctions.mono_field_get_value(
        target, gMonoFunctions.mono_class_get_field_from_name(ScriptClass("CallTarget"), "calls"), &calls);
    EXPECT_EQ(calls, 1);
}

TEST_F(InvocationTest, ThrowingMethodReturnsNullAndLogsOneExceptionEntry)
{
    // The flag governs logging only. In both rounds the call returns null and the exception
    // arrives through the out parameter as well as in lastException.
    for (bool log : {true, false})
    {
        LoggedEntries().clear();
        ScriptingInvocation invocation(Method("Throw"));
        invocation.logException = log;
        invocation.objectInstanceIDContextForException = 7;
        MonoObject* exception = nullptr;
        EXPECT_EQ(invocation.Invoke(&exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(invocation.lastException, exception);
        if (log)
        {
            // ASSERT stops the test here when the list is empty, since the next lines index its
            // first entry.
            ASSERT_EQ(LoggedEntries().size(), 1u);
            EXPECT_EQ(LoggedEntries()[0].type, LogType_Exception);
            EXPECT_EQ(LoggedEntries()[0].message, "InvalidOperationException: thrown on purpose");
        }
        else
            EXPECT_TRUE(LoggedEntries().empty());
    }
}

TEST_F(InvocationTest, DefaultConstructorRunsOnlyTheParameterlessOne)
{
    MonoObject* object = scripting_object_new(ScriptClass("CallTarget"));
    MonoObject* exception = nullptr;
    scripting_object_invoke_default_constructor(object, &exception);
    EXPECT_EQ(exception, nullptr);
    // The logged form has no out parameter for an exception. Here it gets a null object, and the
    // test asks only that the call returns.
    scripting_object_invoke_default_constructor_logged(nullptr);
}

TEST_F(InvocationTest, TheDefaultConstructorFoundIsTheClassesOwnParameterlessOne)
{
    struct Case
    {
        const char* className;
        bool found;
    };
    const Case cases[] = {
        {"CallTarget", true},               // the compiler's implicit constructor
        {"ConstructedScript", true},        // a declared one
        {"ArgumentOnlyConstructor", false}, // a constructor with a parameter is no default one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        MonoClass* klass = ScriptClass(c.className);
        ASSERT_NE(klass, nullptr);
        MonoMethod* constructor = scripting_class_find_default_constructor(klass);
        EXPECT_EQ(constructor != nullptr, c.found);
        // With no constructor found there is nothing more to ask, and the calls below need a real
        // method.
        if (constructor == nullptr)
            continue;
        EXPECT_STREQ(scripting_method_get_name(constructor), ".ctor");
        EXPECT_EQ(scripting_method_get_param_count(constructor), 0);
        // Comparing the declaring class rules out a constructor that was merely inherited from a
        // base class.
        EXPECT_EQ(scripting_method_get_class(constructor), klass);
    }

    // Running a constructor found for the class, and running none.
    MonoClass* klass = ScriptClass("ArgumentOnlyConstructor");
    MonoObject* object = scripting_object_new(klass);
    MonoObject* exception = nullptr;
    // A null constructor is accepted and means that nothing is run, without raising an exception.
    scripting_object_invoke_constructor(object, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    MonoClassField* value = gMonoFunctions.mono_class_get_field_from_name(klass, "value");
    // Starts at -1 so that the 0 expected below has to come from the field. Allocating a script
    // object zeroes its fields and runs no constructor.
    int32_t stored = -1;
    gMonoFunctions.mono_field_get_value(object, value, &stored);
    EXPECT_EQ(stored, 0) << "no constructor ran";
    MonoObject* target = scripting_object_new(ScriptClass("CallTarget"));
    scripting_object_invoke_constructor(
        target, scripting_class_find_default_constructor(ScriptClass("CallTarget")), &exception);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(InvocationTest, CameraCallbackPassesTheCamerasWrapper)
{
    Object::RTTI* record = Object::ClassIDToRTTI(20);
    ASSERT_NE(record, nullptr);
    // The record is shared by the whole process, so a factory that is already registered is kept
    // and TestCamera only fills a gap.
    if (record->factory == nullptr)
        record->factory = &TestCamera::PRODUCE;
    Object* camera = Object::Produce(20, 0, kMemBaseObject, kCreateObjectDefault);
    LoggedEntries().clear();
    // An empty method ends the callback before a wrapper is made for the camera, as the next check
    // shows.
    InvokeCameraCallback(ScriptingMethodMono(), camera);
    EXPECT_EQ(camera->GetCachedScriptingObject(), nullptr);
    for (const ScriptingMethodMono* method :
         {&Common().fireOnPreCull, &Common().fireOnPreRender, &Common().fireOnPostRender})
    {
        ASSERT_FALSE(method->IsEmpty());
        InvokeCameraCallback(*method, camera);
    }
    EXPECT_TRUE(LoggedEntries().empty());
    // The wrapper was missing before the loop, so the callbacks created it, and with the managed
    // class that belongs to the native one.
    ASSERT_NE(camera->GetCachedScriptingObject(), nullptr);
    EXPECT_EQ(scripting_object_get_class(camera->GetCachedScriptingObject()), EngineClass("Camera"));
    Object::DestroySingleObject(camera);
}

TEST(StackTraceLines, FileAndLineOfTheFirstFrameOutsideDrivePaths)
{
    const struct
    {
        const char* trace;
        const char* projectFolder;
        bool result;
        const char* file;
        int line;
    } cases[] = {
        {"A:Run () (at C:/x/y.cs:12)\nB:Go () (at Assets/z.cs:34)\n", "D:/elsewhere", true, "Assets/z.cs",
         34},
        {"A:Run () (at C:/x/y.cs:12)\nB:Go () (at Assets/z.cs:34)\n", "C:/x", false, "C:/x/y.cs", 12},
        {"A:Run () (at C:\\x\\y.cs:12)\nB:Go () (at Assets\\sub\\z.cs:34)\n", "D:/elsewhere", true,
         "Assets/sub/z.cs", 34},
        {"A:Run () (at C:/x/y.cs:12)\nB:Go () (at D:/q.cs:5)\n", "E:/p", true, "C:/x/y.cs", 12},
        {"B:Go () (at Assets/z.cs:34)\n", "", false, "Assets/z.cs", 34},
        {"A:Run () (at /home/u/game/a.cs:8)\n", "", false, "/home/u/game/a.cs", 8},
        {"no frames here", "", false, "", -1},
        {"(at C:", "", false, "", -1},
    };
    for (const auto& test : cases)
    {
        SetStackTraceProjectFolder(test.projectFolder, true);
        int32_t line = -1;
        std::string file;
        EXPECT_EQ(ExtractFileAndLineFromStackTrace(test.trace, line, file), test.result) << test.trace;
        EXPECT_EQ(file, test.file) << test.trace;
        EXPECT_EQ(line, test.line) << test.trace;
    }
    // With the second argument false nothing is extracted: even a well-formed frame gives false
    // and leaves the file name empty.
    SetStackTraceProjectFolder("", false);
    int32_t line = -1;
    std::string file;
    EXPECT_FALSE(ExtractFileAndLineFromStackTrace("(at Assets/z.cs:34)", line, file));
    EXPECT_EQ(file, "");
    // The setting outlives the test, so extraction is switched on again with no project folder.
    SetStackTraceProjectFolder("", true);
}

TEST(ASCIIText, CopiesUntilTheFirstWideUnit)
{
    // The third unit lies outside ASCII. A length of 2 stops just before it and a length of 4
    // takes it in, which gives the two outcomes checked below.
    const char16_t text[] = u"ab\u00e9c";
    EXPECT_TRUE(IsASCIIText(text, 2));
    EXPECT_FALSE(IsASCIIText(text, 4));
    char out[4] = {};
    // Failure does not mean an untouched buffer: the two units before the wide one have been
    // copied when the function returns false.
    EXPECT_FALSE(CopyASCIIText(out, text, 4));
    EXPECT_EQ(std::string(out, 2), "ab");
    EXPECT_TRUE(CopyASCIIText(out, text, 2));
}
