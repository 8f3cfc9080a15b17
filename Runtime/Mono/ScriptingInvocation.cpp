/*
 * Calls managed methods from engine code and converts some of what comes back: strings, array
 * lengths and stack-trace positions. A caller fills a ScriptingArguments, whose entries are laid
 * out as the runtime's invoke expects, may run Check, then invokes; the Invoke variants end in
 * InvokeWith, which records an exception and logs it if asked. Constructors take a separate path
 * that calls the runtime directly after the pending class library initializer. The stack-trace
 * functions share the project folder and file-system flag kept here, so SetStackTraceProjectFolder
 * has to run before positions are extracted.
 */
#include "Runtime/Mono/ScriptingInvocation.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/Mono/ClassLibraryInitializer.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
MonoFunctionTable& Mono()
{
    return gMonoFunctions;
}

// Compared as a plain prefix with paths whose backslashes were already turned into slashes, so the
// folder must be stored with forward slashes to match. While it is empty no frame counts as inside
// the project.
std::string s_ProjectFolder;
bool s_FileSystemAvailable = true;

void LogWithContext(const std::string& message, int32_t instanceID)
{
    ErrorStringObject(message.c_str(), instanceID);
}

// One "(at file:line)" frame from position; false when there is none.
bool ParseFrame(const std::string& text, size_t& position, std::string& file, int32_t& line)
{
    const size_t at = text.find("(at ", position);
    if (at == std::string::npos)
        return false;
    // Skips the four characters of "(at ". The colon search starts two characters later still, so
    // a drive colon is not taken for the one before the line number: in "(at C:/a/b.cs:12)" the
    // file starts at 4, the search at 6, and the colon found at 13 gives "C:/a/b.cs" and 12.
    const size_t fileStart = at + 4;
    const size_t searchFrom = fileStart + 2 <= text.size() ? fileStart + 2 : fileStart;
    const size_t colon = text.find(':', searchFrom);
    if (colon == std::string::npos)
        return false;
    file = text.substr(fileStart, colon - fileStart);
    for (char& c : file)
        if (c == '\\')
            c = '/';
    // atoi stops at the first character that is not a digit, so the closing bracket needs no
    // handling.
    line = std::atoi(text.c_str() + colon + 1);
    // Leaves the position on the colon so that the next call finds the following frame. A failed
    // call changes neither the position nor the outputs.
    position = colon;
    return true;
}

// Looks at the second character alone: "C:/x.cs" is a drive path, "Assets/x.cs" is not.
bool IsDrivePath(const std::string& file)
{
    return file.size() >= 2 && file[1] == ':';
}
} // namespace

// ScriptingArguments

ScriptingArguments::ScriptingArguments()
{
    std::memset(slots, 0, sizeof(slots));
    std::memset(arguments, 0, sizeof(arguments));
    std::memset(types, 0, sizeof(types));
    count = 0;
}

void ScriptingArguments::AddBoolean(bool value)
{
    // Value types are passed to the runtime by address, so the value is stored in a slot of this
    // object and the argument points at it. The object must therefore stay alive and in place
    // until the call is made. The other value adders work the same way.
    slots[count].boolean = value ? 1 : 0;
    arguments[count] = &slots[count];
    types[count++] = kBoolean;
}

void ScriptingArguments::AddInt(int32_t value)
{
    slots[count].integer = value;
    arguments[count] = &slots[count];
    types[count++] = kInt;
}

void ScriptingArguments::AddFloat(float value)
{
    slots[count].floating = value;
    arguments[count] = &slots[count];
    types[count++] = kFloat;
}

void ScriptingArguments::AddString(const char* text)
{
    // Reference types are passed as the object pointer itself, with no slot in between.
    arguments[count] = scripting_string_new(text);
    types[count++] = kString;
}

void ScriptingArguments::AddString(const std::string& text)
{
    AddString(text.c_str());
}

void ScriptingArguments::AddObject(MonoObject* object)
{
    arguments[count] = object;
    types[count++] = kObject;
}

void ScriptingArguments::AddStruct(void* data)
{
    // Keeps the caller's address and copies nothing, so the struct must outlive the invocation.
    arguments[count] = data;
    types[count++] = kStruct;
}

void ScriptingArguments::AddArray(MonoArray* array)
{
    arguments[count] = array;
    types[count++] = kArray;
}

void ScriptingArguments::AddEnum(int32_t value)
{
    slots[count].integer = value;
    arguments[count] = &slots[count];
    types[count++] = kEnum;
}

void ScriptingArguments::AddInt64(int64_t value)
{
    slots[count].integer64 = value;
    arguments[count] = &slots[count];
    types[count++] = kInt64;
}

void ScriptingArguments::AddIntPtr(void* value)
{
    slots[count].pointer = value;
    arguments[count] = &slots[count];
    types[count++] = kIntPtr;
}

// Drops trailing arguments the method does not take, and never pads: three arguments for a method
// of two parameters become two, while one argument stays one and a later check of the count fails.
void ScriptingArguments::AdjustArgumentsToMatchMethod(const ScriptingMethodMono& method)
{
    const int parameters = scripting_method_get_param_count(method.method);
    if (parameters < count)
        count = parameters;
}

// Requires the exact parameter count, then checks the class of non-null object arguments only.
// Numbers, strings, structs and arrays are not compared with the parameter types, and a null
// object fits any parameter.
bool ScriptingArguments::CheckArgumentsAgainstMethod(const ScriptingMethodMono& method) const
{
    if (scripting_method_get_param_count(method.method) != count)
        return false;
    MonoMethodSignature* signature = Mono().mono_method_signature(method.method);
    void* iter = nullptr;
    for (int i = 0; i < count; ++i)
    {
        // Fetched before the skip below because the iterator has to advance once per argument;
        // otherwise later arguments would be compared with the wrong parameter.
        MonoType* type = Mono().mono_signature_get_params(signature, &iter);
        if (types[i] != kObject || arguments[i] == nullptr)
            continue;
        MonoClass* parameterClass = Mono().mono_class_from_mono_type(type);
        MonoClass* argumentClass = Mono().mono_object_get_class(static_cast<MonoObject*>(arguments[i]));
        // The final 0 leaves interfaces out of the subclass test.
        if (!Mono().mono_class_is_subclass_of(argumentClass, parameterClass, 0))
            return false;
    }
    return true;
}

// Invocations

ScriptingInvocationBase::ScriptingInvocationBase() = default;

ScriptingInvocationBase::ScriptingInvocationBase(const ScriptingMethodMono& method_) : method(method_) {}

// Accepts an instance method with an object or a static method without one, and logs each other
// combination. A method whose signature cannot be read is treated as static here.
bool ScriptingInvocationBase::Check()
{
    if (method.IsEmpty())
    {
        ErrorString("Failed to call function because it was null");
        return false;
    }
    MonoMethodSignature* signature = Mono().mono_method_signature(method.method);
    char buffer[1024];
    if (signature != nullptr && Mono().mono_signature_is_instance(signature))
    {
        if (object != nullptr)
            return true;
        std::snprintf(buffer, sizeof(buffer),
                      "Failed to call instance function %s because the no object was provided",
                      Mono().mono_method_get_name(method.method));
        LogWithContext(buffer, objectInstanceIDContextForException);
        return false;
    }
    if (object == nullptr)
        return true;
    std::snprintf(buffer, sizeof(buffer), "Failed to call static function %s because an object was provided",
                  Mono().mono_method_get_name(method.method));
    LogWithContext(buffer, objectInstanceIDContextForException);
    return false;
}

// The exception pointer must not be null, since it is cleared first and read after the call. A
// null result can also come from a method that returns nothing, so callers tell failure by the
// exception. A successful call leaves lastException as it was.
MonoObject* ScriptingInvocationBase::InvokeWith(void** arguments, MonoObject** exception)
{
    *exception = nullptr;
    MonoObject* result = scripting_method_invoke(method.method, object, arguments, exception);
    if (*exception == nullptr)
        return result;
    lastException = *exception;
    if (logException)
        Scripting::LogException(*exception, objectInstanceIDContextForException, "");
    return nullptr;
}

MonoObject* ScriptingInvocationBase::Invoke(MonoObject** exception)
{
    ScriptingArguments empty;
    return InvokeWith(empty.InMonoFormat(), exception);
}

// The exception does not reach the caller from this form; it remains in lastException, and in the
// log when logException is set.
MonoObject* ScriptingInvocationBase::Invoke()
{
    MonoObject* exception = nullptr;
    return Invoke(&exception);
}

MonoObject* ScriptingInvocationBase::InvokeChecked()
{
    return Check() ? Invoke() : nullptr;
}

ScriptingInvocation::ScriptingInvocation() = default;

ScriptingInvocation::ScriptingInvocation(const ScriptingMethodMono& method_)
    : ScriptingInvocationBase(method_)
{
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyFileName, const char* nameSpace,
                                         const char* className, const char* methodName)
    : ScriptingInvocationBase(scripting_method_find(assemblyFileName, nameSpace, className, methodName))
{
}

ScriptingInvocation::ScriptingInvocation(MonoObject* target, const char* methodName)
    : ScriptingInvocationBase(
          scripting_class_get_method_from_name(scripting_object_get_class(target), methodName, -1))
{
    object = target;
}

MonoObject* ScriptingInvocation::Invoke(MonoObject** exception)
{
    return InvokeWith(arguments.InMonoFormat(), exception);
}

bool ScriptingInvocation::Check()
{
    // The order matters: the base check rejects an empty method before the argument check asks the
    // runtime for its parameters.
    return ScriptingInvocationBase::Check() && arguments.CheckArgumentsAgainstMethod(method);
}

// Answers false for an exception and for a null result as well as for a managed false, so a caller
// that must tell them apart has to look at the exception.
bool ScriptingInvocation::InvokeBool(MonoObject** exception)
{
    MonoObject* result = Invoke(exception);
    if (*exception != nullptr || result == nullptr)
        return false;
    return *static_cast<const uint8_t*>(Mono().mono_object_unbox(result)) != 0;
}

// An empty method is skipped silently. An exception from the callback is logged and goes no
// further, so the caller continues normally.
void InvokeCameraCallback(const ScriptingMethodMono& method, Object* camera)
{
    if (method.IsEmpty())
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(camera));
    invocation.logException = true;
    invocation.Invoke();
}

// Managed values

uint32_t mono_array_length_safe_wrapper(MonoArray* array)
{
    if (array == nullptr)
        return 0;
    // Through the runtime: the object's size less the header, over the element size.
    MonoObject* object = reinterpret_cast<MonoObject*>(array);
    MonoClass* arrayClass = Mono().mono_object_get_class(object);
    // Arrays of a rank other than one are asked for their total length through the managed getter;
    // a missing getter or an exception gives 0.
    if (Mono().mono_class_get_rank(arrayClass) != 1)
    {
        ScriptingMethodMono getLength =
            scripting_class_get_method(Mono().mono_get_array_class(), "get_Length", 0, kScriptingMethodAny);
        MonoObject* exception = nullptr;
        MonoObject* boxed = getLength.IsEmpty()
                                ? nullptr
                                : Mono().mono_runtime_invoke(getLength.method, object, nullptr, &exception);
        return boxed != nullptr && exception == nullptr
                   ? *static_cast<uint32_t*>(Mono().mono_object_unbox(boxed))
                   : 0;
    }
    const int32_t elementSize = Mono().mono_array_element_size(arrayClass);
    // The address of element 0 less the array's own address is the header size, so no layout is
    // assumed. With a data offset of 32, an object size of 52 and 4-byte elements the length is
    // (52 - 32) / 4 = 5. An empty array has no bytes past the header and gives 0.
    const uintptr_t dataOffset =
        reinterpret_cast<uintptr_t>(Mono().mono_array_addr_with_size(array, elementSize, 0)) -
        reinterpret_cast<uintptr_t>(array);
    const uint32_t size = Mono().mono_object_get_size(object);
    return elementSize > 0 && size > dataOffset ? static_cast<uint32_t>((size - dataOffset) / elementSize)
                                                : 0;
}

bool IsASCIIText(const char16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
        if (units[i] > 127)
            return false;
    return true;
}

// Tests and copies in one pass. No terminator is written, and after a false answer the destination
// may hold the start of the text, so it must be ignored.
bool CopyASCIIText(char* destination, const char16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (units[i] > 127)
            return false;
        destination[i] = static_cast<char>(units[i]);
    }
    return true;
}

std::string scripting_cpp_string_for(MonoString* string)
{
    if (string == nullptr)
        return std::string();
    mono_unichar2* units = Mono().mono_string_to_utf16(string);
    const size_t length = units != nullptr ? std::char_traits<char16_t>::length(units) : 0;
    // Short ASCII text avoids the second conversion. Exactly 256 units still fit, because the
    // string is built from the length and needs no terminator. A single unit above 127 falls
    // through to the slower paths with the units still to be freed.
    if (length <= 256)
    {
        char buffer[256];
        if (CopyASCIIText(buffer, units, static_cast<int>(length)))
        {
            Mono().g_free(units);
            return std::string(buffer, length);
        }
    }
    // The bytes of text that was not UTF-8 come back as they were (see scripting_string_new).
    if (units != nullptr && HasKeptInvalidBytes(reinterpret_cast<const char16_t*>(units), length))
    {
        std::string restored =
            UTF16ToUTF8RestoringInvalidBytes(reinterpret_cast<const char16_t*>(units), length);
        Mono().g_free(units);
        return restored;
    }
    Mono().g_free(units);
    // Both buffers handed out by the runtime belong to this function and are released with g_free,
    // the units before this second conversion and the text after it is copied.
    char* text = Mono().mono_string_to_utf8(string);
    std::string result = text != nullptr ? text : "";
    Mono().g_free(text);
    return result;
}

MonoMethod* scripting_class_find_default_constructor(MonoClass* klass)
{
    void* iter = nullptr;
    while (MonoMethod* method = Mono().mono_class_get_methods(klass, &iter))
    {
        MonoMethodSignature* signature = Mono().mono_method_signature(method);
        if (signature == nullptr)
        {
            char buffer[1024];
            std::snprintf(buffer, sizeof(buffer), "Error looking up signature for method %s.%s",
                          Mono().mono_class_get_name(klass), Mono().mono_method_get_name(method));
            ErrorString(buffer);
            continue;
        }
        // The name test leaves out the static constructor, which is called ".cctor". Accessibility
        // is not looked at, so a private constructor is found too.
        if (std::strcmp(Mono().mono_method_get_name(method), ".ctor") == 0 &&
            Mono().mono_signature_get_param_count(signature) == 0)
            return method;
    }
    return nullptr;
}

void scripting_object_invoke_constructor(MonoObject* object, MonoMethod* constructor, MonoObject** exception)
{
    *exception = nullptr;
    if (constructor == nullptr)
        return;
    // Any non-null constructor triggers the pending initializer, even on a thread that is then
    // refused. In that case the exception stays null and the log alone tells that nothing ran.
    RunPendingClassLibraryInitializer();
    if (Mono().mono_thread_current() != nullptr)
        Mono().mono_runtime_invoke(constructor, object, nullptr, exception);
    else
        ErrorString("Thread is not attached to scripting runtime");
}

void scripting_object_invoke_default_constructor(MonoObject* object, MonoObject** exception)
{
    *exception = nullptr;
    MonoMethod* constructor = scripting_class_find_default_constructor(Mono().mono_object_get_class(object));
    scripting_object_invoke_constructor(object, constructor, exception);
}

void scripting_object_invoke_default_constructor_logged(MonoObject* object)
{
    if (object == nullptr)
        return;
    MonoObject* exception = nullptr;
    scripting_object_invoke_default_constructor(object, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0, "");
}

namespace Scripting
{
// The output is written only when the managed call succeeds, so the caller should set it to the
// text it wants to keep otherwise. A null managed result makes it empty.
void PostprocessStacktrace(const char* stackTrace, std::string& processed)
{
    ScriptingManager* manager = GetScriptingManager();
    if (manager == nullptr || manager->GetCommonClasses().postprocessStacktrace.IsEmpty())
        return;
    if (Mono().mono_thread_current() == nullptr)
    {
        ErrorString("Thread is not attached to scripting runtime");
        return;
    }
    ScriptingInvocation invocation(manager->GetCommonClasses().postprocessStacktrace);
    invocation.arguments.AddString(stackTrace);
    invocation.arguments.AddBoolean(true);
    // Keeps InvokeWith from passing a failure to LogException; it gets just the console line
    // below.
    invocation.logException = false;
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        printf_console("Failed to postprocess stacktrace\n");
        return;
    }
    processed = scripting_cpp_string_for(reinterpret_cast<MonoString*>(result));
}
} // namespace Scripting

void SetStackTraceProjectFolder(const std::string& folder, bool fileSystemAvailable)
{
    s_ProjectFolder = folder;
    s_FileSystemAvailable = fileSystemAvailable;
}

// The result does not say whether a position was found: the outputs are filled from the first
// frame even when the answer is false. True means that this frame has a drive path outside the
// project; the outputs then move to the first later frame without a drive path, if there is one.
// With "(at C:/lib/a.cs:5)" followed by "(at Assets/b.cs:9)" and a project in "D:/game", the
// answer is true with "Assets/b.cs" and 9.
bool ExtractFileAndLineFromStackTrace(const char* stackTrace, int32_t& line, std::string& file)
{
    if (!s_FileSystemAvailable || stackTrace == nullptr)
        return false;
    const std::string text = stackTrace;
    size_t position = 0;
    std::string frameFile;
    int32_t frameLine = 0;
    if (!ParseFrame(text, position, frameFile, frameLine))
        return false;
    file = frameFile;
    line = frameLine;
    const bool insideProject =
        !s_ProjectFolder.empty() && frameFile.compare(0, s_ProjectFolder.size(), s_ProjectFolder) == 0;
    if (insideProject || !IsDrivePath(frameFile))
        return false;
    while (ParseFrame(text, position, frameFile, frameLine))
    {
        if (!IsDrivePath(frameFile))
        {
            file = frameFile;
            line = frameLine;
            break;
        }
    }
    return true;
}
