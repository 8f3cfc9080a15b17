/*
 * Puts plain C++ functions over the Mono runtime for the rest of the engine, calling it through
 * the function table gMonoFunctions. An engine object and its managed wrapper point at each other:
 * the object caches the wrapper, and the wrapper holds the native pointer and instance ID at byte
 * offsets that SetupScriptingWrapperLayout has to find before wrappers are connected. The Raise
 * functions build a managed exception and leave through RaiseException, so control does not come
 * back from a raise. Method lookups end in scripting_method_make, whose empty handle means "not
 * found" or "signature not loadable". Strings, arrays and references stored into managed memory go
 * through the runtime's own allocators and write barrier.
 */
#include "Runtime/Mono/ScriptingAPI.h"

#include "Runtime/Foundation/Threads/Thread.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/Mono/ClassLibraryInitializer.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// Byte offsets of the two engine fields inside a managed wrapper. A negative offset means the
// field is not known, and the setters and getters below then leave the wrapper alone. It is read
// without a lock, so SetupScriptingWrapperLayout has to finish before other threads use wrappers.
ScriptingWrapperLayout s_WrapperLayout;

// Returns the table by reference, so an entry filled in or changed later is seen by the next call.
MonoFunctionTable& Mono()
{
    return gMonoFunctions;
}

// The 1 asks for a pinned handle: until it is freed, the object is neither collected nor moved.
ScriptingGCHandle MonoGCHandleNew(MonoObject* object)
{
    return Mono().mono_gchandle_new(object, 1);
}
// A weak handle does not keep its target alive. The 1 asks it to track resurrection, so the target
// can still be reached while its finalizer is pending.
ScriptingGCHandle MonoGCHandleWeakNew(MonoObject* object)
{
    return Mono().mono_gchandle_new_weakref(object, 1);
}
void MonoGCHandleFree(ScriptingGCHandle handle)
{
    Mono().mono_gchandle_free(handle);
}
// For a weak handle the result is null once the target has been collected, so callers have to test
// it.
MonoObject* MonoGCHandleGetTarget(ScriptingGCHandle handle)
{
    return Mono().mono_gchandle_get_target(handle);
}
// The value stored is a native address, which the collector does not follow, so a plain memory
// copy does and no write barrier is needed.
void MonoSetCachedPtr(MonoObject* wrapper, void* nativeObject)
{
    if (s_WrapperLayout.cachedPtrOffset >= 0)
        std::memcpy(reinterpret_cast<char*>(wrapper) + s_WrapperLayout.cachedPtrOffset, &nativeObject,
                    sizeof(nativeObject));
}
void MonoSetInstanceID(MonoObject* wrapper, int32_t instanceID)
{
    if (s_WrapperLayout.instanceIDOffset >= 0)
        std::memcpy(reinterpret_cast<char*>(wrapper) + s_WrapperLayout.instanceIDOffset, &instanceID,
                    sizeof(instanceID));
}

// The entries are matched to the struct's members by position. The strong and the weak handle
// function have the same signature, so swapping them would still compile but would change which
// objects stay alive.
const ScriptingRuntimeFunctions kMonoRuntimeFunctions = {MonoGCHandleNew,  MonoGCHandleWeakNew,
                                                         MonoGCHandleFree, MonoGCHandleGetTarget,
                                                         MonoSetCachedPtr, MonoSetInstanceID};

// Takes over the attribute info and frees it, so a caller can pass the runtime's result straight
// in and must not use it again. Null info means there are no attributes and gives false.
bool HasAttribute(MonoCustomAttrInfo* info, MonoClass* attributeClass)
{
    if (info == nullptr)
        return false;
    // The answer is taken before the info is freed, since the test reads from it.
    const bool has = Mono().mono_custom_attrs_has_attr(info, attributeClass) != 0;
    Mono().mono_custom_attrs_free(info);
    return has;
}

// The message is formatted in its own frame; the raise happens from a small one (the
// runtime captures the raising frame's context).
ZELVA_RAISE_PATH MonoException* MakeFormattedException(MonoImage* image, const char* nameSpace,
                                                       const char* name, const char* format, va_list args)
{
    // A message longer than 5119 characters is cut to fit, with the last byte kept for the
    // terminator.
    char buffer[5120];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return Mono().mono_exception_from_name_msg(image, nameSpace, name, buffer);
}

// The runtime unwinds to the managed handler by restoring its context, past the native frames
// between: under the address checker their stack guards would stay poisoned and fault the next
// calls that reuse that stack, so the stack is unpoisoned first (as a throw or longjmp does).
[[noreturn]] ZELVA_RAISE_PATH __attribute__((noinline)) void RaiseException(MonoException* exception)
{
#if defined(__SANITIZE_ADDRESS__)
    __asan_handle_no_return();
#endif
    // The native frames that are skipped do not run their destructors. Whatever a caller still
    // holds at this point, such as a lock or the memory of a std::string, is not released, so it
    // has to be let go before raising.
    Mono().mono_raise_exception(exception);
    // Not reached when the raise works as it should; it keeps the promise of [[noreturn]] if the
    // call above ever came back.
    std::abort();
}

[[noreturn]] ZELVA_RAISE_PATH void RaiseFormatted(MonoImage* image, const char* nameSpace, const char* name,
                                                  const char* format, va_list args)
{
    RaiseException(MakeFormattedException(image, nameSpace, name, format, args));
}

// Null until the manager exists and has at least one assembly loaded; the count is tested first,
// so the engine image is not asked for before then.
MonoImage* EngineImage()
{
    MonoManager* manager = GetMonoManager();
    return manager != nullptr && manager->GetAssemblyCount() > 0 ? manager->GetEngineImage() : nullptr;
}
} // namespace

const ScriptingRuntimeFunctions& GetMonoScriptingRuntimeFunctions()
{
    return kMonoRuntimeFunctions;
}

// The reference is to the live layout, so a caller that keeps it also sees the offsets of a later
// set-up.
const ScriptingWrapperLayout& GetScriptingWrapperLayout()
{
    return s_WrapperLayout;
}

// Finds both offsets or sets neither. The layout is reset first, so after a null class or a failed
// lookup no offsets of an earlier class are left to write through.
void SetupScriptingWrapperLayout(MonoClass* objectClass)
{
    s_WrapperLayout = ScriptingWrapperLayout();
    if (objectClass == nullptr)
        return;
    MonoClassField* instanceID = Mono().mono_class_get_field_from_name(objectClass, "m_InstanceID");
    MonoClassField* cachedPtr = Mono().mono_class_get_field_from_name(objectClass, "m_CachedPtr");
    if (instanceID == nullptr || cachedPtr == nullptr)
    {
        ErrorString("The managed ZelvaEngine.Object class lacks m_InstanceID or m_CachedPtr");
        return;
    }
    // The runtime counts a field's offset from the start of the object, header included, so it can
    // be added directly to the wrapper's address.
    s_WrapperLayout.instanceIDOffset = Mono().mono_field_get_offset(instanceID);
    s_WrapperLayout.cachedPtrOffset = Mono().mono_field_get_offset(cachedPtr);
}

// ICallString

int32_t ICallString::Length() const
{
    // The runtime hands out its own zero-ended copy, which belongs to the caller. It has to go
    // back through the runtime's g_free and not through free or delete.
    mono_unichar2* units = Mono().mono_string_to_utf16(str);
    const int32_t length =
        units != nullptr ? static_cast<int32_t>(std::char_traits<char16_t>::length(units)) : 0;
    Mono().g_free(units);
    return length;
}

// Short ASCII text is copied unit by unit; anything longer or wider goes through the
// runtime's conversion. A null string is the empty string.
std::string ICallString::AsUTF8() const
{
    if (str == nullptr)
        return std::string();
    // The runtime's string: the two-word object header, the 32-bit length, the UTF-16 units.
    int32_t length;
    // With 8-byte pointers the header takes bytes 0 to 15, the length bytes 16 to 19, and the
    // units start at byte 20. Copying the length out avoids reading it through a pointer of
    // another type.
    std::memcpy(&length, reinterpret_cast<const char*>(str) + 2 * sizeof(void*), sizeof(length));
    const char16_t* units = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(str) +
                                                              2 * sizeof(void*) + sizeof(int32_t));
    // The limit is the size of the buffer below, so the loop cannot write past it. A negative
    // length fails the test as well and goes to the runtime's conversion.
    if (length >= 0 && length <= 256)
    {
        char ascii[256];
        int32_t i = 0;
        // Stops at the first unit outside ASCII. For "abé" it copies two units and leaves i at 2
        // with length 3, so the partial copy is dropped and the whole string is converted below.
        while (i < length && units[i] < 128)
        {
            ascii[i] = static_cast<char>(units[i]);
            ++i;
        }
        if (i == length)
            return std::string(ascii, static_cast<size_t>(length));
    }
    return scripting_cpp_string_for(str);
}

MonoArray* StringVectorToScriptingArray(const std::vector<std::string>& strings)
{
    MonoArray* array = Mono().mono_array_new(Mono().mono_domain_get(), Mono().mono_get_string_class(),
                                             static_cast<uintptr_t>(strings.size()));
    // An element that is not valid UTF-8 becomes an empty string instead of null, through the
    // fallback in scripting_string_new_len. When the array could not be made, the loop does not
    // run and null is returned.
    for (size_t i = 0; array != nullptr && i < strings.size(); ++i)
        scripting_array_set_object(array, static_cast<uint32_t>(i),
                                   reinterpret_cast<MonoObject*>(scripting_string_new_len(
                                       strings[i].data(), static_cast<uint32_t>(strings[i].size()))));
    return array;
}

// Gives the element array of a managed list with room for count elements, so that native code can
// fill it directly. The caller writes the elements and then calls ScriptingListSetCount, since the
// list's size is not changed here. Null means the list cannot be filled this way.
MonoArray* ScriptingListElementsFor(MonoObject* list, MonoClass* elementClass, int32_t elementSize,
                                    uint32_t count)
{
    if (list == nullptr || elementClass == nullptr)
        return nullptr;
    MonoClass* listClass = scripting_object_get_class(list);
    MonoClassField* items = scripting_class_get_field_from_name(listClass, "_items");
    // The size and version fields are not used here, but ScriptingListSetCount needs them. Testing
    // them first keeps the array from being replaced in a list whose count could not be set
    // afterwards.
    if (items == nullptr || scripting_class_get_field_from_name(listClass, "_size") == nullptr ||
        scripting_class_get_field_from_name(listClass, "_version") == nullptr)
        return nullptr;
    MonoArray* array = nullptr;
    gMonoFunctions.mono_field_get_value(list, items, &array);
    // The array is reused when it is long enough and of exactly the wanted element class. With 8
    // slots, a request for 5 keeps it, and slots 5 to 7 keep their old values. A request for 12
    // makes a new array of 12, and the old elements are not copied over.
    if (array == nullptr || scripting_array_length(array) < count ||
        scripting_object_get_class(reinterpret_cast<MonoObject*>(array)) !=
            scripting_array_class_get(elementClass, 1))
    {
        array = scripting_array_new(elementClass, elementSize, count);
        if (array == nullptr)
            return nullptr;
        // For a field of reference type the runtime expects the object pointer itself, not the
        // address of the variable. The integer fields in ScriptingListSetCount are passed by
        // address.
        gMonoFunctions.mono_field_set_value(list, items, array);
    }
    return array;
}

// Second half of filling a list, to be called after the elements are written. The count must not
// exceed the length of the array that ScriptingListElementsFor returned, because it is stored
// without being compared with it.
void ScriptingListSetCount(MonoObject* list, uint32_t count)
{
    MonoClass* listClass = scripting_object_get_class(list);
    MonoClassField* size = scripting_class_get_field_from_name(listClass, "_size");
    MonoClassField* version = scripting_class_get_field_from_name(listClass, "_version");
    if (size == nullptr || version == nullptr)
        return;
    int32_t value = 0;
    gMonoFunctions.mono_field_get_value(list, version, &value);
    // The list's enumerators compare this number with the one they started with, so a script that
    // is looping over the list gets an exception instead of reading changed elements.
    ++value;
    gMonoFunctions.mono_field_set_value(list, version, &value);
    value = static_cast<int32_t>(count);
    gMonoFunctions.mono_field_set_value(list, size, &value);
}

// Fills the array from start on, sets the slots left over to null and does not touch those before
// start. The result is the number of objects given, not the number stored, so a caller can tell
// that the array was too short. With length 4, start 1 and five objects, three are stored and 5 is
// returned.
int ObjectListToScriptingArray(MonoArray* array, const std::vector<Object*>& objects, uint32_t start)
{
    const uint32_t length = scripting_array_length_safe(array);
    uint32_t index = start;
    for (Object* object : objects)
        if (index < length)
            scripting_array_set_object(array, index++, Scripting::ScriptingWrapperFor(object));
    // Clears what an earlier fill of the same array may have left. With length 4, start 1 and two
    // objects, slots 1 and 2 are set and slot 3 becomes null.
    for (; index < length; ++index)
        scripting_array_set_object(array, index, nullptr);
    return static_cast<int>(objects.size());
}

std::string ICallString::ToUTF8() const
{
    return scripting_cpp_string_for(str);
}

namespace Scripting
{
// Returns the one managed wrapper of a native object and makes it on first use. Null comes back
// for a null object, or when no wrapper could be created.
MonoObject* ScriptingWrapperFor(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (MonoObject* cached = object->GetCachedScriptingObject())
        return cached;
    const int32_t classID = object->GetClassID();
    // An object with this class ID gets no wrapper made here; one that was already cached has been
    // returned above.
    if (classID == 114)
        return nullptr;
    MonoObject* wrapper = CreateScriptingObjectForClassID(classID);
    if (wrapper == nullptr)
        return nullptr;
    // Another thread may have connected its own wrapper since the cache was read. The returned
    // wrapper therefore counts, and it need not be the one created here.
    return ConnectScriptingWrapperToObject(wrapper, object);
}

// Ties a new wrapper to its object unless the object already has one. The cache is read again
// under the creation lock, so two threads that both made a wrapper end up with the same one; the
// loser's wrapper stays unconnected and is left to the collector.
MonoObject* ConnectScriptingWrapperToObject(MonoObject* wrapper, Object* object)
{
    LockObjectCreation();
    MonoObject* result = object->GetCachedScriptingObject();
    if (result == nullptr)
    {
        // Both fields are written before the wrapper is put in the cache, because
        // ScriptingWrapperFor reads the cache without this lock and could otherwise hand out a
        // wrapper with no native pointer.
        MonoSetCachedPtr(wrapper, object);
        MonoSetInstanceID(wrapper, object->GetInstanceID());
        object->SetCachedScriptingObject(wrapper);
        result = wrapper;
    }
    UnlockObjectCreation();
    return result;
}

// Instance ID 0 stands for no object. An object that is not in memory is asked of the persistent
// manager, so this call can load. If that finds nothing, the null passes through
// ScriptingWrapperFor and null is returned.
MonoObject* ScriptingWrapperForInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    return ScriptingWrapperFor(object);
}

// Gives 0 for a null wrapper or an unknown layout, the same value that
// ScriptingWrapperForInstanceID takes as no object.
int32_t GetInstanceIDFromScriptingWrapper(MonoObject* wrapper)
{
    if (wrapper == nullptr || s_WrapperLayout.instanceIDOffset < 0)
        return 0;
    int32_t instanceID;
    std::memcpy(&instanceID, reinterpret_cast<char*>(wrapper) + s_WrapperLayout.instanceIDOffset,
                sizeof(instanceID));
    return instanceID;
}

// Null can mean a null wrapper, an unknown layout or a wrapper with no native object, so the
// result alone does not tell these apart.
void* GetCachedPtrFromScriptingWrapper(MonoObject* wrapper)
{
    if (wrapper == nullptr || s_WrapperLayout.cachedPtrOffset < 0)
        return nullptr;
    void* pointer;
    std::memcpy(&pointer, reinterpret_cast<char*>(wrapper) + s_WrapperLayout.cachedPtrOffset,
                sizeof(pointer));
    return pointer;
}

// For native objects that keep a handle to their wrapper in a slot of their own. The wrapper
// stores the address of that slot, so the slot must not move while the wrapper is in use, and
// ReleaseWrapperForHandle has to be called before it goes away.
MonoObject* GetOrCreateWrapperForHandle(ScriptingGCHandle* slot, MonoClass* klass)
{
    if (slot == nullptr)
        return nullptr;
    if (*slot != 0)
    {
        // A handle that is set can still have lost its target. It is then freed and the slot
        // cleared before a new wrapper is made, so the old handle does not leak.
        if (MonoObject* target = scripting_gchandle_get_target(*slot))
            return target;
        scripting_gchandle_free(*slot);
        *slot = 0;
    }
    MonoObject* object = scripting_object_new(klass);
    if (object == nullptr)
        return nullptr;
    *slot = scripting_gchandle_new(object);
    // The first instance field holds the slot's address (pointer-sized).
    void* iter = nullptr;
    // The runtime keeps its place in iter, and null means start from the beginning, so one call
    // gives the first field. A class without fields gets no address stored.
    if (MonoClassField* first = Mono().mono_class_get_fields(klass, &iter))
    {
        void* address = slot;
        std::memcpy(reinterpret_cast<char*>(object) + Mono().mono_field_get_offset(first), &address,
                    sizeof(address));
    }
    return object;
}

// Cuts the link made by GetOrCreateWrapperForHandle. A slot that is already 0 is left alone, so a
// second call does nothing. A runtime table with no shutting_down entry is treated like a runtime
// that is shutting down.
void ReleaseWrapperForHandle(ScriptingGCHandle* slot)
{
    if (slot == nullptr || *slot == 0)
        return;
    // Owners also go away while the runtime shuts down (its threads detached) or on a loading
    // thread the runtime does not know: then the handle is let go with the runtime.
    if (!Thread::CurrentThreadIsMainThread() || Mono().mono_runtime_is_shutting_down == nullptr ||
        Mono().mono_runtime_is_shutting_down())
    {
        *slot = 0;
        return;
    }
    // The wrapper is reached through the handle, so this has to come before the handle is freed.
    if (MonoObject* object = scripting_gchandle_get_target(*slot))
    {
        void* iter = nullptr;
        if (MonoClassField* first = Mono().mono_class_get_fields(scripting_object_get_class(object), &iter))
        {
            // A script may hold the wrapper for longer than its native owner lives. With the field
            // set to null it finds no object, instead of the address of a slot that is gone.
            void* none = nullptr;
            std::memcpy(reinterpret_cast<char*>(object) + Mono().mono_field_get_offset(first), &none,
                        sizeof(none));
        }
    }
    scripting_gchandle_free(*slot);
    *slot = 0;
}

ZELVA_RAISE_PATH void RaiseNullException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFormatted(Mono().mono_get_corlib(), "System", "NullReferenceException", format, args);
}

// The object parameter is not used; the exception carries an empty message.
ZELVA_RAISE_PATH void RaiseNullExceptionObject(MonoObject*)
{
    RaiseException(Mono().mono_exception_from_name_msg(Mono().mono_get_corlib(), "System",
                                                       "NullReferenceException", ""));
}

// Returns to the caller when the pointer is not null; otherwise it leaves by the raise, so the
// code after the call can use the pointer.
ZELVA_RAISE_PATH void RaiseIfNull(const void* pointer)
{
    if (pointer == nullptr)
        RaiseException(Mono().mono_exception_from_name_msg(Mono().mono_get_corlib(), "System",
                                                           "NullReferenceException", "(null)"));
}

ZELVA_RAISE_PATH void RaiseArgumentException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFormatted(Mono().mono_get_corlib(), "System", "ArgumentException", format, args);
}

// Scripts see an IndexOutOfRangeException here, not an ArgumentOutOfRangeException, which matters
// to a script that catches by type.
ZELVA_RAISE_PATH void RaiseOutOfRangeException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFormatted(Mono().mono_get_corlib(), "System", "IndexOutOfRangeException", format, args);
}

ZELVA_RAISE_PATH void RaiseInvalidOperationException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFormatted(Mono().mono_get_corlib(), "System", "InvalidOperationException", format, args);
}

ZELVA_RAISE_PATH void RaiseSecurityException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFormatted(Mono().mono_get_corlib(), "System.Security", "SecurityException", format, args);
}

// This exception class is looked up in the engine's managed assembly and not in the core library,
// so it depends on EngineImage and on the assemblies being loaded.
ZELVA_RAISE_PATH void RaiseZelvaException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseFormatted(EngineImage(), "ZelvaEngine", "ZelvaException", format, args);
}

// Keeps the first maxFrames lines and replaces the rest with a count. For "a\nb\nc\nd\n" and a
// limit of 2, the first loop stops at offset 4, the second counts two lines, and the result is
// "a\nb\n... 2 more frames\n".
std::string CapStackTraceFrames(const std::string& trace, size_t maxFrames)
{
    size_t kept = 0;
    size_t at = 0;
    while (at < trace.size() && kept < maxFrames)
    {
        // A last line without a line break counts as a frame too; the position then moves to the
        // end of the text.
        const size_t end = trace.find('\n', at);
        at = end == std::string::npos ? trace.size() : end + 1;
        ++kept;
    }
    // Nothing was cut, so the text goes back unchanged. A trace of exactly maxFrames lines ends
    // here as well and gets no line saying that 0 more follow.
    if (at >= trace.size())
        return trace;
    size_t more = 0;
    for (size_t rest = at; rest < trace.size();)
    {
        const size_t end = trace.find('\n', rest);
        rest = end == std::string::npos ? trace.size() : end + 1;
        ++more;
    }
    std::string capped = trace.substr(0, at);
    if (!capped.empty() && capped.back() != '\n')
        capped += '\n';
    capped += "... " + std::to_string(more) + (more == 1 ? " more frame\n" : " more frames\n");
    return capped;
}

// Asks a managed helper for the message and stack trace, then works out file and line. On each
// early return info stays as the caller passed it, so LogException still writes an entry with the
// values it started with.
void ExtractExceptionInfo(MonoObject* exception, ScriptingExceptionInfo& info)
{
    ScriptingManager* manager = GetScriptingManager();
    if (manager == nullptr || exception == nullptr)
        return;
    const ScriptingMethodMono& extract = manager->GetCommonClasses().extractStringFromExceptionInternal;
    if (extract.IsEmpty())
        return;
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    // The runtime takes a reference argument as the object pointer itself and an out parameter as
    // the address of a variable, hence the mix of exception and &message.
    void* arguments[] = {exception, &message, &stackTrace};
    MonoObject* thrown = nullptr;
    Mono().mono_runtime_invoke(extract.method, exception, arguments, &thrown);
    // An exception thrown inside the helper lands in thrown and does not pass through the native
    // frames. Just its class name is logged; extracting its text would call the same helper again.
    if (thrown != nullptr)
    {
        std::string text = "Couldn't extract exception string from exception (another exception of class '";
        text += scripting_class_get_name(scripting_object_get_class(thrown));
        text += "' was thrown while processing the stack trace)";
        ErrorString(text.c_str());
        return;
    }
    info.message = scripting_cpp_string_for(message);
    info.stackTrace = scripting_cpp_string_for(stackTrace);
    // Line -1 and an empty file mean that the place is unknown; they stay so when there is no
    // stack trace.
    info.line = -1;
    info.file.clear();
    if (!info.stackTrace.empty())
    {
        PostprocessStacktrace(info.stackTrace.c_str(), info.processedStackTrace);
        // File and line are read before the traces are capped, so a place that lies beyond the
        // last kept frame is still found.
        ExtractFileAndLineFromStackTrace(info.processedStackTrace.c_str(), info.line, info.file);
        // A runaway recursion (a stack overflow) would log a thousand lines for one exception.
        info.stackTrace = CapStackTraceFrames(info.stackTrace, kLoggedStackTraceFrames);
        info.processedStackTrace = CapStackTraceFrames(info.processedStackTrace, kLoggedStackTraceFrames);
    }
    info.errorNum = 0;
}

// Writes a managed exception to the log, with the processed trace as its stack trace and the raw
// one in the field for the file. The prefix goes in front of the message.
void LogException(MonoObject* exception, int32_t instanceID, const std::string& prefix)
{
    ScriptingExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    if (!prefix.empty())
        info.message = prefix + info.message;
    CppLogEntry entry = {};
    // The entry holds bare pointers into the strings of info, so info must not change or go out of
    // scope until WriteLogEntry has returned.
    entry.message = info.message.c_str();
    entry.stackTrace = info.processedStackTrace.c_str();
    entry.fileStackTrace = info.stackTrace.c_str();
    entry.errorNum = info.errorNum;
    entry.file = info.file.c_str();
    entry.line = info.line;
    entry.mode = kLogModeManagedException;
    entry.instanceID = instanceID;
    WriteLogEntry(entry);
}
} // namespace Scripting

// Strings

MonoString* scripting_string_new(const char* text)
{
    // Text that is not UTF-8 (the path of a folder named in Latin-1) would give no string at
    // all: each byte outside a well-formed sequence is kept as a lone surrogate, which
    // scripting_cpp_string_for turns back into the byte, so the string still names that folder
    // when a script hands it back to the engine.
    if (text != nullptr && !IsValidUTF8(text, std::strlen(text)))
    {
        std::u16string units = UTF8ToUTF16KeepingInvalidBytes(text);
        // The runtime reads up to a zero unit, which std::u16string keeps after its last
        // character.
        MonoString* string = Mono().mono_string_from_utf16(reinterpret_cast<mono_unichar2*>(units.data()));
        if (string != nullptr)
            return string;
    }
    // Null text gives an empty string. The second attempt on the next line does the same when the
    // runtime makes no string from the text, so callers can normally count on getting an object.
    MonoString* string = Mono().mono_string_new_wrapper(text != nullptr ? text : "");
    return string != nullptr ? string : Mono().mono_string_new_wrapper("");
}

// Goes through the zero-ended form, so the text stops at the first zero byte inside it.
MonoString* scripting_string_new(const std::string& text)
{
    return scripting_string_new(text.c_str());
}

// The text needs no terminator, since the length is given in bytes. Text that is not valid UTF-8
// gives an empty string here, whereas scripting_string_new keeps the bytes.
MonoString* scripting_string_new_len(const char* text, uint32_t length)
{
    MonoString* string = Mono().mono_string_new_len(Mono().mono_domain_get(), text, length);
    return string != nullptr ? string : Mono().mono_string_new_wrapper("");
}

// The slot may lie inside a managed object, so the reference is stored through the write barrier.
// With a plain assignment a generational collector could miss the new string and free it while it
// is in use.
void scripting_string_set_empty(MonoString** slot)
{
    MonoString* empty = Mono().mono_string_new_wrapper("");
    Mono().mono_gc_wbarrier_generic_store(slot, reinterpret_cast<MonoObject*>(empty));
}

// Arrays

MonoArray* scripting_array_new(MonoClass* elementClass, int32_t, uint32_t length)
{
    // The element size the caller passes is not needed: the runtime takes it from the element
    // class.
    return Mono().mono_array_new(Mono().mono_domain_get(), elementClass, length);
}

MonoArray* scripting_array_new_2d(uint32_t length0, uint32_t length1, MonoClass* elementClass)
{
    // The runtime reads one pointer-sized length for each dimension, so the 32-bit values are
    // widened in this array. Its number of entries has to match the rank passed below; the null
    // stands for lower bounds of zero.
    uintptr_t lengths[] = {length0, length1};
    return Mono().mono_array_new_full(Mono().mono_domain_get(), Mono().mono_array_class_get(elementClass, 2),
                                      lengths, nullptr);
}

MonoArray* scripting_array_new_3d(uint32_t length0, uint32_t length1, uint32_t length2,
                                  MonoClass* elementClass)
{
    uintptr_t lengths[] = {length0, length1, length2};
    return Mono().mono_array_new_full(Mono().mono_domain_get(), Mono().mono_array_class_get(elementClass, 3),
                                      lengths, nullptr);
}

uint32_t scripting_array_length(MonoArray* array)
{
    return mono_array_length_safe_wrapper(array);
}

uint32_t scripting_array_length_safe(MonoArray* array)
{
    return mono_array_length_safe_wrapper(array);
}

// Computes an address without a bounds check, so index must be below the array's length, and
// elementSize must be the real element size or the address falls between elements. The pointer
// does not keep the array alive.
void* scripting_array_element_ptr(MonoArray* array, uint32_t index, int32_t elementSize)
{
    return Mono().mono_array_addr_with_size(array, elementSize, index);
}

MonoObject** scripting_array_object_ptr(MonoArray* array, uint32_t index)
{
    return reinterpret_cast<MonoObject**>(Mono().mono_array_addr_with_size(array, sizeof(void*), index));
}

MonoObject* scripting_array_get_object(MonoArray* array, uint32_t index)
{
    return *scripting_array_object_ptr(array, index);
}

// References have to be stored this way and not through the pointer of scripting_array_object_ptr,
// because the write barrier tells the collector about the new reference. The index must be in
// range.
void scripting_array_set_object(MonoArray* array, uint32_t index, MonoObject* value)
{
    Mono().mono_gc_wbarrier_generic_store(scripting_array_object_ptr(array, index), value);
}

MonoArray* scripting_array_from_objects(MonoObject* const* objects, uint32_t count, MonoClass* elementClass)
{
    MonoArray* array = scripting_array_new(elementClass, sizeof(void*), count);
    for (uint32_t i = 0; array != nullptr && i < count; ++i)
        scripting_array_set_object(array, i, objects[i]);
    return array;
}

MonoClass* scripting_array_class_get(MonoClass* elementClass, uint32_t rank)
{
    return Mono().mono_array_class_get(elementClass, rank);
}

int32_t scripting_array_element_size(MonoClass* arrayClass)
{
    return Mono().mono_array_element_size(arrayClass);
}

int32_t scripting_class_array_element_size(MonoClass* klass)
{
    return Mono().mono_class_array_element_size(klass);
}

// Methods

ScriptingMethodMono scripting_method_make(MonoMethod* method)
{
    // The empty handle is the answer for a null method and for one whose signature cannot be
    // loaded; callers test it with IsEmpty.
    ScriptingMethodMono handle;
    if (method == nullptr)
        return handle;
    MonoMethodSignature* signature = Mono().mono_method_signature(method);
    if (signature == nullptr)
    {
        // A signature usually fails to load because a type it names cannot be found. The loader's
        // own error says which one, so it is logged when there is one; otherwise the method's name
        // has to do.
        MonoLoaderError* error = Mono().mono_loader_get_last_error();
        MonoException* exception =
            error != nullptr ? Mono().mono_loader_error_prepare_exception(error) : nullptr;
        if (exception != nullptr)
            Scripting::LogException(exception, 0, "");
        else
        {
            std::string text = "Error looking up signature for method ";
            text += Mono().mono_method_get_name(method);
            ErrorString(text.c_str());
        }
        return handle;
    }
    handle.method = method;
    handle.instanceWord = Mono().mono_signature_is_instance(signature) ? 1 : 0;
    return handle;
}

// Searches the class and then its parents, so a method of the derived class is found before one of
// the same name further up. A paramCount of -1 accepts any number; among overloads that fit, the
// first one the runtime lists is taken.
ScriptingMethodMono scripting_class_get_method(MonoClass* klass, const char* name, int paramCount,
                                               int searchMode)
{
    MonoFunctionTable& mono = Mono();
    for (MonoClass* current = klass; current != nullptr; current = mono.mono_class_get_parent(current))
    {
        // Starts again at null for each class, because the runtime keeps its place in the current
        // class there.
        void* iter = nullptr;
        while (MonoMethod* method = mono.mono_class_get_methods(current, &iter))
        {
            if (std::strcmp(mono.mono_method_get_name(method), name) != 0)
                continue;
            MonoMethodSignature* signature = mono.mono_method_signature(method);
            // A method without a loadable signature cannot match a given count and is passed over.
            // With -1 it can still match by name; scripting_method_make then logs the problem and
            // returns an empty handle, which ends the search.
            if (paramCount != -1 &&
                (signature == nullptr ||
                 static_cast<int>(mono.mono_signature_get_param_count(signature)) != paramCount))
                continue;
            // An open generic method cannot be invoked until its type arguments are filled in, so
            // just its inflated forms are accepted.
            if (mono.zelva_mono_method_is_generic(method) && !mono.zelva_mono_method_is_inflated(method))
                continue;
            if ((searchMode & (kScriptingMethodInstanceOnly | kScriptingMethodStaticOnly |
                               kScriptingMethodNoParameters)) != 0 &&
                signature != nullptr)
            {
                const bool isInstance = mono.mono_signature_is_instance(signature) != 0;
                if ((searchMode & kScriptingMethodStaticOnly) && isInstance)
                    continue;
                if ((searchMode & kScriptingMethodInstanceOnly) && !isInstance)
                    continue;
                if ((searchMode & kScriptingMethodNoParameters) &&
                    mono.mono_signature_get_param_count(signature) != 0)
                    continue;
            }
            return scripting_method_make(method);
        }
        if (searchMode & kScriptingMethodThisClassOnly)
            break;
    }
    return ScriptingMethodMono();
}

ScriptingMethodMono scripting_class_get_method_from_name(MonoClass* klass, const char* name, int paramCount)
{
    return scripting_class_get_method(klass, name, paramCount, kScriptingMethodAny);
}

ScriptingMethodMono scripting_class_find_method(MonoClass* klass, const char* name, int searchMode)
{
    if (klass == nullptr)
        return ScriptingMethodMono();
    return scripting_class_get_method(klass, name, -1, searchMode);
}

// Looks from klass upwards and stops before stopClass. Each step searches a single class, since a
// normal lookup would climb past stopClass by itself. With C derived from B derived from A and A
// as the stop, C and B are searched and a method declared in A is not found.
ScriptingMethodMono scripting_class_find_method_below(const char* name, MonoClass* klass,
                                                      MonoClass* stopClass)
{
    for (MonoClass* current = klass; current != nullptr && current != stopClass;
         current = Mono().mono_class_get_parent(current))
    {
        ScriptingMethodMono method =
            scripting_class_get_method(current, name, -1, kScriptingMethodThisClassOnly);
        if (!method.IsEmpty())
            return method;
    }
    return ScriptingMethodMono();
}

ScriptingMethodMono scripting_method_find(const char* assemblyFileName, const char* nameSpace,
                                          const char* className, const char* methodName)
{
    MonoClass* klass = scripting_class_find(assemblyFileName, nameSpace, className);
    if (klass == nullptr)
        return ScriptingMethodMono();
    return scripting_class_get_method_from_name(klass, methodName, -1);
}

// Finds the override that the object's actual class uses for this method, as a virtual call would.
ScriptingMethodMono scripting_object_get_virtual_method(MonoObject* object, MonoMethod* method)
{
    return scripting_method_make(Mono().mono_object_get_virtual_method(object, method));
}

// Appends to out without clearing it and lists the methods this class declares, not those of its
// parents. A method whose signature cannot be loaded is logged by scripting_method_make and left
// out.
void scripting_class_get_methods(MonoClass* klass, std::vector<ScriptingMethodMono>& out)
{
    void* iter = nullptr;
    while (MonoMethod* method = Mono().mono_class_get_methods(klass, &iter))
    {
        ScriptingMethodMono handle = scripting_method_make(method);
        if (!handle.IsEmpty())
            out.push_back(handle);
    }
}

void scripting_class_get_fields(MonoClass* klass, std::vector<MonoClassField*>& out)
{
    void* iter = nullptr;
    while (MonoClassField* field = Mono().mono_class_get_fields(klass, &iter))
        out.push_back(field);
}

bool scripting_method_is_instance(const ScriptingMethodMono& method)
{
    return method.IsInstance();
}

MonoObject* scripting_method_invoke(MonoMethod* method, MonoObject* object, void** arguments,
                                    MonoObject** exception)
{
    // Has to come before the invoke, so that a class library initializer still pending has run by
    // the time the script code does.
    RunPendingClassLibraryInitializer();
    // An exception thrown by the method is stored through the exception pointer when one is given.
    // With null it is raised through the native caller instead.
    return Mono().mono_runtime_invoke(method, object, arguments, exception);
}

const char* scripting_method_get_name(MonoMethod* method)
{
    return Mono().mono_method_get_name(method);
}

MonoClass* scripting_method_get_class(MonoMethod* method)
{
    return Mono().mono_method_get_class(method);
}

// Gives 0 for a signature that cannot be loaded as well as for a method without parameters.
int scripting_method_get_param_count(MonoMethod* method)
{
    MonoMethodSignature* signature = Mono().mono_method_signature(method);
    return signature != nullptr ? static_cast<int>(Mono().mono_signature_get_param_count(signature)) : 0;
}

MonoType* scripting_method_get_return_type(MonoMethod* method)
{
    MonoMethodSignature* signature = Mono().mono_method_signature(method);
    return signature != nullptr ? Mono().mono_signature_get_return_type(signature) : nullptr;
}

MonoType* scripting_method_get_nth_param_type(MonoMethod* method, int n)
{
    MonoMethodSignature* signature = Mono().mono_method_signature(method);
    if (signature == nullptr)
        return nullptr;
    void* iter = nullptr;
    MonoType* type = nullptr;
    // The runtime's iterator can just step forward, so reaching parameter n takes n + 1 steps: for
    // n = 2 the loop runs three times and keeps the last type. An n past the last parameter gives
    // null.
    for (int i = 0; i <= n; ++i)
        type = Mono().mono_signature_get_params(signature, &iter);
    return type;
}

bool scripting_method_has_attribute(MonoMethod* method, MonoClass* attributeClass)
{
    return HasAttribute(Mono().mono_custom_attrs_from_method(method), attributeClass);
}

// Objects, classes, fields and types

MonoDomain* scripting_domain_get()
{
    return Mono().mono_domain_get();
}

// Allocates the object with its fields zeroed but does not run a constructor.
MonoObject* scripting_object_new(MonoClass* klass)
{
    return Mono().mono_object_new(Mono().mono_domain_get(), klass);
}

MonoClass* scripting_object_get_class(MonoObject* object)
{
    return Mono().mono_object_get_class(object);
}

MonoImage* scripting_get_corlib()
{
    return Mono().mono_get_corlib();
}

MonoClass* scripting_class_find(const char* assemblyFileName, const char* nameSpace, const char* className)
{
    MonoManager* manager = GetMonoManager();
    // The manager takes the class name first and the assembly last, the reverse of this function's
    // order. All three are C strings, so a mix-up would compile.
    return manager != nullptr ? manager->GetMonoClassWithAssemblyName(className, nameSpace, assemblyFileName)
                              : nullptr;
}

MonoClass* scripting_class_from_name(MonoImage* image, const char* nameSpace, const char* name)
{
    return Mono().mono_class_from_name(image, nameSpace, name);
}

const char* scripting_class_get_name(MonoClass* klass)
{
    return Mono().mono_class_get_name(klass);
}

const char* scripting_class_get_namespace(MonoClass* klass)
{
    return Mono().mono_class_get_namespace(klass);
}

const char* scripting_class_get_assembly_name(MonoClass* klass)
{
    return Mono().mono_image_get_name(Mono().mono_class_get_image(klass));
}

MonoImage* scripting_class_get_image(MonoClass* klass)
{
    return Mono().mono_class_get_image(klass);
}

MonoClass* scripting_class_get_parent(MonoClass* klass)
{
    return Mono().mono_class_get_parent(klass);
}

MonoClass* scripting_class_get_nesting_type(MonoClass* klass)
{
    return Mono().mono_class_get_nesting_type(klass);
}

MonoType* scripting_class_get_type(MonoClass* klass)
{
    return Mono().mono_class_get_type(klass);
}

uint32_t scripting_class_get_flags(MonoClass* klass)
{
    return Mono().mono_class_get_flags(klass);
}

int32_t scripting_class_instance_size(MonoClass* klass)
{
    return Mono().mono_class_instance_size(klass);
}

// The 1 makes interfaces count too, and a class counts as a subclass of itself.
bool scripting_class_is_subclass_of(MonoClass* klass, MonoClass* base)
{
    return Mono().mono_class_is_subclass_of(klass, base, 1) != 0;
}

bool scripting_class_is_valuetype(MonoClass* klass)
{
    return Mono().mono_class_is_valuetype(klass) != 0;
}

bool scripting_class_is_enum(MonoClass* klass)
{
    return Mono().mono_class_is_enum(klass) != 0;
}

bool scripting_class_is_generic(MonoClass* klass)
{
    return Mono().mono_class_is_generic(klass) != 0;
}

bool scripting_class_is_abstract(MonoClass* klass)
{
    return Mono().mono_zelva_class_is_abstract(klass) != 0;
}

bool scripting_class_is_interface(MonoClass* klass)
{
    return Mono().mono_zelva_class_is_interface(klass) != 0;
}

MonoType* scripting_class_enum_basetype(MonoClass* klass)
{
    return Mono().mono_class_enum_basetype(klass);
}

MonoClassField* scripting_class_get_field_from_name(MonoClass* klass, const char* name)
{
    return Mono().mono_class_get_field_from_name(klass, name);
}

// Climbs past open generic classes and their instantiations to a class that is neither. With Foo
// derived from Base<int> derived from Stop, Foo gives Foo and Base<int> gives Stop. The stop class
// is tested first, so it is returned even when it is generic itself, and a null klass gives it
// too.
MonoClass* scripting_class_first_non_generic_base(MonoClass* klass, MonoClass* stopClass)
{
    for (MonoClass* current = klass; current != nullptr; current = Mono().mono_class_get_parent(current))
    {
        if (current == stopClass)
            return stopClass;
        if (!Mono().mono_class_is_generic(current) && !Mono().mono_class_is_inflated(current))
            return current;
    }
    return stopClass;
}

bool scripting_class_has_attribute(MonoClass* klass, MonoClass* attributeClass)
{
    return HasAttribute(Mono().mono_custom_attrs_from_class(klass), attributeClass);
}

// The runtime returns no info for a class without attributes, so getting one is the answer; it
// still has to be freed.
bool scripting_class_has_any_attribute(MonoClass* klass)
{
    MonoCustomAttrInfo* info = Mono().mono_custom_attrs_from_class(klass);
    if (info == nullptr)
        return false;
    Mono().mono_custom_attrs_free(info);
    return true;
}

MonoObject* scripting_class_get_object(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoType* type = Mono().mono_class_get_type(klass);
    return type != nullptr ? Mono().mono_type_get_object(Mono().mono_domain_get(), type) : nullptr;
}

MonoClass* scripting_class_from_systemtype(MonoObject* typeObject)
{
    if (typeObject == nullptr)
        return nullptr;
    // The runtime type handle is the type object's first instance field. Type objects are
    // nearly always of the class library's one runtime type class, which lives as long as the
    // runtime: its field is looked up once per thread (no lock) and again for another class.
    thread_local MonoClass* t_TypeClass = nullptr;
    // Belongs to the class cached above: the field is valid for that class alone, so the two are
    // changed together. Each thread has its own pair.
    thread_local MonoClassField* t_ImplField = nullptr;
    MonoClass* typeClass = Mono().mono_object_get_class(typeObject);
    // A type object of another class misses the cache, and the search below runs again.
    MonoClassField* field = typeClass == t_TypeClass ? t_ImplField : nullptr;
    if (field == nullptr)
    {
        for (MonoClass* current = typeClass; current != nullptr && field == nullptr;
             current = Mono().mono_class_get_parent(current))
            field = Mono().mono_class_get_field_from_name(current, "_impl");
        // Without the field this is not a type object that can be read. The cache keeps its
        // earlier pair, because it is replaced after a successful search.
        if (field == nullptr)
            return nullptr;
        t_TypeClass = typeClass;
        t_ImplField = field;
    }
    MonoType* type = nullptr;
    // The field's value is a single pointer, the runtime's type handle, which is copied straight
    // into type.
    Mono().mono_field_get_value(typeObject, field, &type);
    return type != nullptr ? Mono().mono_class_from_mono_type(type) : nullptr;
}

void scripting_class_set_userdata(MonoClass* klass, int32_t classID, bool isSealed)
{
    // The user data pointer carries a number, not an address, so there is nothing to free and it
    // must not be followed.
    const intptr_t tag = MakeScriptingClassTag(classID, isSealed);
    Mono().mono_class_set_userdata(klass, reinterpret_cast<void*>(tag));
}

// Returns the tag as MakeScriptingClassTag built it, cut to 32 bits and not decoded. A class that
// was never tagged gives 0.
int32_t scripting_class_get_userdata(MonoClass* klass)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(Mono().mono_class_get_userdata(klass)));
}

MonoClass* scripting_class_for_class_id(int32_t classID)
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? manager->ClassIDToScriptingClass(classID) : nullptr;
}

const char* scripting_field_get_name(MonoClassField* field)
{
    return Mono().mono_field_get_name(field);
}

MonoType* scripting_field_get_type(MonoClassField* field)
{
    return Mono().mono_field_get_type(field);
}

int scripting_field_get_offset(MonoClassField* field)
{
    return Mono().mono_field_get_offset(field);
}

uint32_t scripting_field_get_flags(MonoClassField* field)
{
    return Mono().mono_field_get_flags(field);
}

MonoClass* scripting_field_get_parent(MonoClassField* field)
{
    return Mono().mono_field_get_parent(field);
}

bool scripting_field_has_attribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass)
{
    return HasAttribute(Mono().mono_custom_attrs_from_field(klass, field), attributeClass);
}

bool scripting_field_flags_is_public(uint32_t flags)
{
    // The access level is a number in the low bits, not a set of separate flags, so it is compared
    // whole. A public static field with flags 0x16 gives 0x16 & 0xF = 6 and passes; testing single
    // bits would let other levels through.
    return (flags & 0xF) == 6;
}

int scripting_type_get_type(MonoType* type)
{
    return Mono().mono_type_get_type(type);
}

// Meant for types that name a class or value type directly. For primitives, arrays and the rest
// use scripting_class_from_type, which handles each kind of type.
MonoClass* scripting_type_get_class(MonoType* type)
{
    return Mono().mono_type_get_class(type);
}

std::string scripting_type_get_name(MonoType* type)
{
    char* name = Mono().mono_type_get_name(type);
    // The runtime allocates the name for the caller, so it is copied before being freed with the
    // runtime's g_free. A null name becomes an empty string.
    std::string result = name != nullptr ? name : "";
    Mono().g_free(name);
    return result;
}

MonoClass* scripting_class_from_type(MonoType* type)
{
    return Mono().mono_class_from_mono_type(type);
}

MonoThread* scripting_thread_current()
{
    return Mono().mono_thread_current();
}

// A thread that the runtime did not start has to be attached before it runs managed code or
// touches managed objects; scripting_thread_detach undoes it.
MonoThread* scripting_thread_attach(MonoDomain* domain)
{
    return Mono().mono_thread_attach(domain);
}

void scripting_thread_detach(MonoThread* thread)
{
    Mono().mono_thread_detach(thread);
}

// Collects the given generation and the younger ones, so passing scripting_gc_max_generation()
// makes a full collection.
void scripting_gc_collect(int generation)
{
    Mono().mono_gc_collect(generation);
}

int scripting_gc_max_generation()
{
    return Mono().mono_gc_max_generation();
}

// Opens a liveness pass. The returned state goes to the from_root and from_statics calls and
// finally to scripting_liveness_calculation_end, after which it must not be used.
MonoLivenessState* scripting_liveness_calculation_begin(MonoClass* filter, uint32_t maxCount,
                                                        MonoLivenessRegisterCallback callback, void* userData)
{
    return Mono().mono_zelva_liveness_calculation_begin(filter, maxCount, callback, userData);
}

void scripting_liveness_calculation_end(MonoLivenessState* state)
{
    Mono().mono_zelva_liveness_calculation_end(state);
}

void scripting_liveness_calculation_from_root(MonoObject* root, MonoLivenessState* state)
{
    Mono().mono_zelva_liveness_calculation_from_root(root, state);
}

void scripting_liveness_calculation_from_statics(MonoLivenessState* state)
{
    Mono().mono_zelva_liveness_calculation_from_statics(state);
}

bool scripting_class_is_generic_list(MonoClass* klass)
{
    // The name is the same for the open definition and for instantiations such as List<int>. The
    // image is compared too, so a class of that name in a game's own assembly does not count.
    return klass != nullptr && std::strcmp(Mono().mono_class_get_name(klass), "List`1") == 0 &&
           Mono().mono_class_get_image(klass) == Mono().mono_get_corlib();
}

MonoClassField* scripting_generic_list_count_field(MonoClass* klass)
{
    if (!scripting_class_is_generic_list(klass))
        return nullptr;
    // The second instance field (after the element array): the system's class library
    // declares constants and statics among them, which are skipped.
    constexpr uint32_t kFieldAttributeStatic = 0x10;
    void* iter = nullptr;
    int instanceFields = 0;
    // Static fields fail the first test and do not raise the count. For a static field followed by
    // _items, _size and _version the count goes 0, 1, 2, and _size is returned.
    while (MonoClassField* field = Mono().mono_class_get_fields(klass, &iter))
        if ((Mono().mono_field_get_flags(field) & kFieldAttributeStatic) == 0 && ++instanceFields == 2)
            return field;
    return nullptr;
}

std::string FormatUnsupportedEnumTypeMessage(MonoClassField* field)
{
    MonoClass* fieldClass = Mono().mono_class_from_mono_type(Mono().mono_field_get_type(field));
    const std::string typeName = scripting_type_get_name(Mono().mono_class_get_type(fieldClass));
    char buffer[1024];
    // The message is cut at 1023 characters when the names are very long.
    std::snprintf(buffer, sizeof(buffer), "Unsupported enum type '%s' used for field '%s' in class '%s'",
                  typeName.c_str(), Mono().mono_field_get_name(field),
                  Mono().mono_class_get_name(Mono().mono_field_get_parent(field)));
    return buffer;
}
