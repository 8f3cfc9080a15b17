#pragma once
// The scripting object layer: the managed wrapper of an engine object, the exceptions that
// bindings raise, managed strings, arrays and gc handles, method handles and look-up, the
// logging of managed exceptions, and the scripting_ operations that forward to the
// runtime's function table. Engine code outside the runtime start-up reaches the managed
// runtime only through these.
//
// The gc-handle and wrapper-field operations that engine objects call go through one table
// of functions that the object model declares (ScriptingRuntimeFunctions.h): the started
// runtime installs its own; without a runtime there are no managed objects, the handle
// functions return 0 / null and the wrapper stores do nothing.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h"

#include <cstdint>
#include <string>
#include <vector>

class Object;
typedef MonoObject* ScriptingObjectPtr;
// The functions backed by the started managed runtime.
const ScriptingRuntimeFunctions& GetMonoScriptingRuntimeFunctions();

// A managed method and whether its signature has an implicit "this". Both words are
// pointer-sized; the flag is the low byte of the second.
struct ScriptingMethodMono
{
    MonoMethod* method = nullptr;
    uintptr_t instanceWord = 0;

    bool IsEmpty() const { return method == nullptr; }
    bool IsInstance() const { return (instanceWord & 0xFF) != 0; }
};

// Method search mode bits.
enum ScriptingMethodSearch
{
    kScriptingMethodAny = 0,
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodNoParameters = 4,
    kScriptingMethodThisClassOnly = 8
};

// What is extracted from a managed exception for the log.
struct ScriptingExceptionInfo
{
    std::string message;
    std::string processedStackTrace;
    std::string stackTrace;
    int32_t errorNum = 0;
    std::string file;
    int32_t line = -1;
};

// The string argument of an internal call (may be null).
struct ICallString
{
    MonoString* str = nullptr;

    bool IsNull() const { return str == nullptr; }
    int32_t Length() const;
    std::string AsUTF8() const;
    std::string ToUTF8() const;
};

// Where the wrapper's two fields lie in a managed "ZelvaEngine.Object", found by name on
// the 64-bit runtime (the object header is 16 bytes there). -1 while unknown.
struct ScriptingWrapperLayout
{
    int32_t instanceIDOffset = -1;
    int32_t cachedPtrOffset = -1;
};
const ScriptingWrapperLayout& GetScriptingWrapperLayout();
// Reads the two field offsets from the managed Object class (null forgets them).
void SetupScriptingWrapperLayout(MonoClass* objectClass);

namespace Scripting
{
MonoObject* ScriptingWrapperFor(Object* object);
MonoObject* ConnectScriptingWrapperToObject(MonoObject* wrapper, Object* object);
MonoObject* ScriptingWrapperForInstanceID(int32_t instanceID);
int32_t GetInstanceIDFromScriptingWrapper(MonoObject* wrapper);
void* GetCachedPtrFromScriptingWrapper(MonoObject* wrapper);
MonoObject* GetOrCreateWrapperForHandle(ScriptingGCHandle* slot, MonoClass* klass);
// The owner of a wrapper slot is going away: the wrapper's first field (the slot's address) is
// cleared, so a call through a wrapper that outlives its owner finds nothing, and the handle is
// freed. Nothing when the slot is empty; off the main thread or while the runtime shuts down
// the slot is only emptied.
void ReleaseWrapperForHandle(ScriptingGCHandle* slot);

// The functions of a raise leave by the runtime's restore of the managed handler's context,
// past their own returns: the thread checker would keep one frame of each on its shadow stack
// for every exception, until a thread that raises tens of thousands of them overflows it. The
// raise path is therefore not instrumented for it (it touches no engine state).
#define ZELVA_RAISE_PATH __attribute__((no_sanitize_thread))

// Raise into the managed caller; none of these returns.
[[noreturn]] void RaiseNullException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullExceptionObject(MonoObject* object);
void RaiseIfNull(const void* pointer);
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseZelvaException(const char* format, ...) __attribute__((format(printf, 1, 2)));

void LogException(MonoObject* exception, int32_t instanceID, const std::string& prefix);
// A stack trace of one frame a line, cut after maxFrames lines with a last line "... N more
// frames" (the trace as it is when it has no more). The logged traces of exceptions keep
// kLoggedStackTraceFrames.
std::string CapStackTraceFrames(const std::string& trace, size_t maxFrames);
constexpr size_t kLoggedStackTraceFrames = 64;
void ExtractExceptionInfo(MonoObject* exception, ScriptingExceptionInfo& info);
} // namespace Scripting

// Strings.
std::string scripting_cpp_string_for(MonoString* string);
// A new array of the managed string class with one element per string, in order.
MonoArray* StringVectorToScriptingArray(const std::vector<std::string>& strings);
// Stores the wrappers of the objects into the array's elements from `start` on, then null into
// every remaining element; answers the objects' count. The caller creates the array long enough.
int ObjectListToScriptingArray(MonoArray* array, const std::vector<Object*>& objects, uint32_t start);
// A managed List<T> filled in place: the list's element array, replaced by a new one of the
// element class when it is shorter than `count` or of another class (null when the list lacks
// its fields or the array cannot be made); then the list's size set to `count` and its version
// stepped, as List<T> itself does.
MonoArray* ScriptingListElementsFor(MonoObject* list, MonoClass* elementClass, int32_t elementSize,
                                    uint32_t count);
void ScriptingListSetCount(MonoObject* list, uint32_t count);
MonoString* scripting_string_new(const char* text);
MonoString* scripting_string_new(const std::string& text);
MonoString* scripting_string_new_len(const char* text, uint32_t length);
void scripting_string_set_empty(MonoString** slot);

// Arrays.
MonoArray* scripting_array_new(MonoClass* elementClass, int32_t elementSize, uint32_t length);
MonoArray* scripting_array_new_2d(uint32_t length0, uint32_t length1, MonoClass* elementClass);
MonoArray* scripting_array_new_3d(uint32_t length0, uint32_t length1, uint32_t length2,
                                  MonoClass* elementClass);
uint32_t scripting_array_length(MonoArray* array);
uint32_t scripting_array_length_safe(MonoArray* array);
void* scripting_array_element_ptr(MonoArray* array, uint32_t index, int32_t elementSize);
MonoObject** scripting_array_object_ptr(MonoArray* array, uint32_t index);
MonoObject* scripting_array_get_object(MonoArray* array, uint32_t index);
void scripting_array_set_object(MonoArray* array, uint32_t index, MonoObject* value);
MonoArray* scripting_array_from_objects(MonoObject* const* objects, uint32_t count, MonoClass* elementClass);
MonoClass* scripting_array_class_get(MonoClass* elementClass, uint32_t rank);
int32_t scripting_array_element_size(MonoClass* arrayClass);
int32_t scripting_class_array_element_size(MonoClass* klass);

// Methods.
ScriptingMethodMono scripting_method_make(MonoMethod* method);
ScriptingMethodMono scripting_class_get_method(MonoClass* klass, const char* name, int paramCount,
                                               int searchMode);
ScriptingMethodMono scripting_class_get_method_from_name(MonoClass* klass, const char* name, int paramCount);
ScriptingMethodMono scripting_class_find_method(MonoClass* klass, const char* name, int searchMode);
ScriptingMethodMono scripting_class_find_method_below(const char* name, MonoClass* klass,
                                                      MonoClass* stopClass);
ScriptingMethodMono scripting_method_find(const char* assemblyFileName, const char* nameSpace,
                                          const char* className, const char* methodName);
ScriptingMethodMono scripting_object_get_virtual_method(MonoObject* object, MonoMethod* method);
void scripting_class_get_methods(MonoClass* klass, std::vector<ScriptingMethodMono>& out);
void scripting_class_get_fields(MonoClass* klass, std::vector<MonoClassField*>& out);
bool scripting_method_is_instance(const ScriptingMethodMono& method);
MonoObject* scripting_method_invoke(MonoMethod* method, MonoObject* object, void** arguments,
                                    MonoObject** exception);
const char* scripting_method_get_name(MonoMethod* method);
MonoClass* scripting_method_get_class(MonoMethod* method);
int scripting_method_get_param_count(MonoMethod* method);
MonoType* scripting_method_get_return_type(MonoMethod* method);
MonoType* scripting_method_get_nth_param_type(MonoMethod* method, int n);
bool scripting_method_has_attribute(MonoMethod* method, MonoClass* attributeClass);

// Objects, classes, fields and types.
MonoDomain* scripting_domain_get();
MonoObject* scripting_object_new(MonoClass* klass);
MonoClass* scripting_object_get_class(MonoObject* object);
inline void* scripting_object_to_pointer(MonoObject* object)
{
    return object;
}
MonoImage* scripting_get_corlib();
MonoClass* scripting_class_find(const char* assemblyFileName, const char* nameSpace, const char* className);
MonoClass* scripting_class_from_name(MonoImage* image, const char* nameSpace, const char* name);
const char* scripting_class_get_name(MonoClass* klass);
const char* scripting_class_get_namespace(MonoClass* klass);
const char* scripting_class_get_assembly_name(MonoClass* klass);
MonoImage* scripting_class_get_image(MonoClass* klass);
MonoClass* scripting_class_get_parent(MonoClass* klass);
MonoClass* scripting_class_get_nesting_type(MonoClass* klass);
MonoType* scripting_class_get_type(MonoClass* klass);
uint32_t scripting_class_get_flags(MonoClass* klass);
int32_t scripting_class_instance_size(MonoClass* klass);
bool scripting_class_is_subclass_of(MonoClass* klass, MonoClass* base);
bool scripting_class_is_valuetype(MonoClass* klass);
bool scripting_class_is_enum(MonoClass* klass);
bool scripting_class_is_generic(MonoClass* klass);
bool scripting_class_is_abstract(MonoClass* klass);
bool scripting_class_is_interface(MonoClass* klass);
MonoType* scripting_class_enum_basetype(MonoClass* klass);
MonoClassField* scripting_class_get_field_from_name(MonoClass* klass, const char* name);
MonoClass* scripting_class_first_non_generic_base(MonoClass* klass, MonoClass* stopClass);
bool scripting_class_has_attribute(MonoClass* klass, MonoClass* attributeClass);
// Whether the class itself (not its bases) carries any custom attribute.
bool scripting_class_has_any_attribute(MonoClass* klass);
MonoObject* scripting_class_get_object(MonoClass* klass);
MonoClass* scripting_class_from_systemtype(MonoObject* typeObject);
void scripting_class_set_userdata(MonoClass* klass, int32_t classID, bool isSealed);
// The class tag written by scripting_class_set_userdata (0 for a class without one).
int32_t scripting_class_get_userdata(MonoClass* klass);
MonoClass* scripting_class_for_class_id(int32_t classID);
const char* scripting_field_get_name(MonoClassField* field);
MonoType* scripting_field_get_type(MonoClassField* field);
int scripting_field_get_offset(MonoClassField* field);
uint32_t scripting_field_get_flags(MonoClassField* field);
MonoClass* scripting_field_get_parent(MonoClassField* field);
bool scripting_field_has_attribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass);
bool scripting_field_flags_is_public(uint32_t flags);
int scripting_type_get_type(MonoType* type);
MonoClass* scripting_type_get_class(MonoType* type);
std::string scripting_type_get_name(MonoType* type);
MonoClass* scripting_class_from_type(MonoType* type);
MonoThread* scripting_thread_current();
MonoThread* scripting_thread_attach(MonoDomain* domain);
void scripting_thread_detach(MonoThread* thread);
void scripting_gc_collect(int generation);
int scripting_gc_max_generation();

// The object-liveness walk (the system runtime offers none: begin answers null).
MonoLivenessState* scripting_liveness_calculation_begin(MonoClass* filter, uint32_t maxCount,
                                                        MonoLivenessRegisterCallback callback,
                                                        void* userData);
void scripting_liveness_calculation_end(MonoLivenessState* state);
void scripting_liveness_calculation_from_root(MonoObject* root, MonoLivenessState* state);
void scripting_liveness_calculation_from_statics(MonoLivenessState* state);

// Script-field serialization support.
bool scripting_class_is_generic_list(MonoClass* klass);
MonoClassField* scripting_generic_list_count_field(MonoClass* klass);
std::string FormatUnsupportedEnumTypeMessage(MonoClassField* field);
void scripting_object_invoke_default_constructor(MonoObject* object, MonoObject** exception);
// The class's own constructor without parameters (inherited ones are not looked at), or null;
// a method whose signature cannot be read is logged and passed over.
MonoMethod* scripting_class_find_default_constructor(MonoClass* klass);
// Runs a constructor found by the above on the object (nothing for a null constructor); the
// calling thread must be attached to the runtime, else the error is logged.
void scripting_object_invoke_constructor(MonoObject* object, MonoMethod* constructor, MonoObject** exception);
void scripting_object_invoke_default_constructor_logged(MonoObject* object);
