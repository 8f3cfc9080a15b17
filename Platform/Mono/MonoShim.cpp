// The runtime library the player loads from "<data>/Mono/libmono.so". It links the system's
// managed runtime, whose exported embedding functions therefore resolve through this
// library's handle, and adds the functions the engine needs that the system's runtime
// does not export, each built over the public embedding interface:
//
// - class user data lives in a lock-guarded table keyed by the class pointer: the system's
//   classes have no word that belongs to us. mono_class_get_userdata_offset answers -1 and
//   nothing reads a class at an offset (that would read and overwrite the runtime's own
//   class data);
// - the genericity tests read the class's type and the method's metadata;
// - the interface and abstract tests read the class flags;
// - switches the system's runtime has no counterpart for (verifier and security modes,
//   socket security, unhandled-exception policy, version-agnostic assembly matching,
//   app-domain references, suspending other threads, the thread-pool clean-up) keep the
//   value they are given and do nothing else; the runtime's own clean-up already stops
//   its threads and pool;
// - the object-liveness walk is not available: the state allocation answers null and the
//   other liveness functions do nothing;
// - mono_assembly_name_parse checks that the name parses and fills nothing (the runtime's
//   assembly-name record is private to it): callers look loaded assemblies up by name;
// - the loader keeps no last error that we can reach: mono_loader_get_last_error answers
//   null and mono_loader_error_prepare_exception null for it;
// - the native-plug-in callback is consulted through a fallback loader of our own.

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/row-indexes.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>
#include <mono/utils/mono-dl-fallback.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#define ZELVA_SHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
std::mutex gUserDataLock;
std::unordered_map<MonoClass*, void*>& UserDataTable()
{
    static std::unordered_map<MonoClass*, void*> table;
    return table;
}

struct ShimSettings
{
    int verifierMode = 0;
    int securityMode = 0;
    int unhandledPolicy = 0;
    bool socketSecurity = false;
    bool ignoreVersionAndKey = false;
    std::string embeddingHostName;
    void* unhandledExceptionHandler = nullptr;
    const char* (*findPlugin)(const char*) = nullptr;
    std::vector<std::string> arguments;
    std::vector<char*> argumentPointers;
};
ShimSettings& Settings()
{
    static ShimSettings settings;
    return settings;
}

constexpr uint32_t kTypeAttributeInterface = 0x20;
constexpr uint32_t kTypeAttributeAbstract = 0x80;
constexpr int kTypeGenericInstance = 0x15;
constexpr int kTypeMethodVariable = 0x1e;
constexpr int kTypeVariable = 0x13;

// Loads a script's native library through the plug-in callback, which names the file.
void* PluginFallbackLoad(const char* name, int flags, char** error, void*)
{
    const char* (*callback)(const char*) = Settings().findPlugin;
    if (callback == nullptr || name == nullptr)
        return nullptr;
    const char* path = callback(name);
    if (path == nullptr || std::strcmp(path, name) == 0)
        return nullptr;
    return dlopen(path, RTLD_LAZY);
}
void* PluginFallbackSymbol(void* handle, const char* name, char**, void*)
{
    return dlsym(handle, name);
}
void* PluginFallbackClose(void* handle, void*)
{
    dlclose(handle);
    return nullptr;
}

bool TypeMentionsMethodVariable(MonoType* type)
{
    return type != nullptr && mono_type_get_type(type) == kTypeMethodVariable;
}
} // namespace

ZELVA_SHIM_EXPORT void mono_thread_suspend_all_other_threads() {}
ZELVA_SHIM_EXPORT void mono_thread_pool_cleanup() {}
ZELVA_SHIM_EXPORT void mono_threads_set_shutting_down()
{
    mono_runtime_set_shutting_down();
}
#ifndef ZELVA_MONO_SHIM_OMIT_THREE
ZELVA_SHIM_EXPORT void mono_verifier_set_mode(int mode)
{
    Settings().verifierMode = mode;
}
ZELVA_SHIM_EXPORT void mono_security_set_mode(int mode)
{
    Settings().securityMode = mode;
}
ZELVA_SHIM_EXPORT void mono_zelva_set_embeddinghostname(const char* name)
{
    Settings().embeddingHostName = name != nullptr ? name : "";
}
#endif

ZELVA_SHIM_EXPORT int mono_class_get_userdata_offset()
{
    return -1;
}
ZELVA_SHIM_EXPORT void* mono_class_get_userdata(MonoClass* klass)
{
    std::lock_guard<std::mutex> lock(gUserDataLock);
    auto found = UserDataTable().find(klass);
    return found == UserDataTable().end() ? nullptr : found->second;
}
ZELVA_SHIM_EXPORT void mono_class_set_userdata(MonoClass* klass, void* userdata)
{
    if (klass == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gUserDataLock);
    if (userdata == nullptr)
        UserDataTable().erase(klass);
    else
        UserDataTable()[klass] = userdata;
}

ZELVA_SHIM_EXPORT void mono_zelva_socket_security_enabled_set(mono_bool enabled)
{
    Settings().socketSecurity = enabled != 0;
}
// The engine's runtime hands the signals it does not handle itself on to the handlers that
// were there before it, crashes included: the system's runtime chains a native crash
// (SIGILL and the faults outside managed code) only when crash chaining is on as well, and
// otherwise prints its own report and aborts, so the player's crash report never ran.
ZELVA_SHIM_EXPORT void mono_set_signal_chaining(mono_bool chain)
{
    using Function = void (*)(mono_bool);
    static const Function system = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "mono_set_signal_chaining"));
    if (system != nullptr)
        system(chain);
    mono_set_crash_chaining(chain);
}

// No structured exceptions on this platform: nothing is ever handled here.
ZELVA_SHIM_EXPORT int mono_zelva_seh_handler(void*)
{
    return 0;
}
ZELVA_SHIM_EXPORT void mono_zelva_set_unhandled_exception_handler(void* handler)
{
    Settings().unhandledExceptionHandler = handler;
}

// Keeps its own copy of the arguments and hands them to the runtime as the program's.
ZELVA_SHIM_EXPORT void mono_set_commandline_arguments(int argc, const char* argv[], const char*)
{
    ShimSettings& settings = Settings();
    settings.arguments.clear();
    settings.argumentPointers.clear();
    for (int i = 0; i < argc && argv != nullptr; ++i)
        settings.arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    for (std::string& argument : settings.arguments)
        settings.argumentPointers.push_back(argument.data());
    settings.argumentPointers.push_back(nullptr);
    if (argc > 0)
        mono_runtime_set_main_args(argc, settings.argumentPointers.data());
}

// An instantiated generic class is a generic instance type; a generic definition is not,
// and carries the arity mark in its name.
ZELVA_SHIM_EXPORT mono_bool mono_class_is_inflated(MonoClass* klass)
{
    return klass != nullptr && mono_type_get_type(mono_class_get_type(klass)) == kTypeGenericInstance;
}
ZELVA_SHIM_EXPORT mono_bool mono_class_is_generic(MonoClass* klass)
{
    if (klass == nullptr || mono_class_is_inflated(klass))
        return 0;
    const char* name = mono_class_get_name(klass);
    return name != nullptr && std::strchr(name, '`') != nullptr;
}

// A method is generic when the GenericParam table names it as an owner.
ZELVA_SHIM_EXPORT mono_bool zelva_mono_method_is_generic(MonoMethod* method)
{
    if (method == nullptr)
        return 0;
    MonoClass* klass = mono_method_get_class(method);
    MonoImage* image = klass != nullptr ? mono_class_get_image(klass) : nullptr;
    if (image == nullptr)
        return 0;
    const uint32_t token = mono_method_get_token(method);
    if ((token >> 24) != MONO_TABLE_METHOD)
        return 0;
    // TypeOrMethodDef coded index: row << 1 | 1 for a method.
    const uint32_t owner = ((token & 0xffffff) << 1) | 1u;
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_GENERICPARAM);
    const int rows = table != nullptr ? mono_table_info_get_rows(table) : 0;
    for (int row = 0; row < rows; ++row)
        if (mono_metadata_decode_row_col(table, row, MONO_GENERICPARAM_OWNER) == owner)
            return 1;
    return 0;
}
// An inflated generic method has only closed types in its signature: no method type
// variable stands in its parameters or return type. (A generic method without any
// parameter or return of a type variable cannot be told apart and counts as inflated.)
ZELVA_SHIM_EXPORT mono_bool zelva_mono_method_is_inflated(MonoMethod* method)
{
    if (!zelva_mono_method_is_generic(method))
        return 0;
    MonoMethodSignature* signature = mono_method_signature(method);
    if (signature == nullptr)
        return 0;
    if (TypeMentionsMethodVariable(mono_signature_get_return_type(signature)))
        return 0;
    void* iter = nullptr;
    while (MonoType* type = mono_signature_get_params(signature, &iter))
        if (TypeMentionsMethodVariable(type))
            return 0;
    return 1;
}

ZELVA_SHIM_EXPORT void mono_set_find_plugin_callback(const char* (*callback)(const char*))
{
    const bool first = Settings().findPlugin == nullptr;
    Settings().findPlugin = callback;
    if (first && callback != nullptr)
        mono_dl_fallback_register(PluginFallbackLoad, PluginFallbackSymbol, PluginFallbackClose, nullptr);
}
ZELVA_SHIM_EXPORT void mono_runtime_unhandled_exception_policy_set(int policy)
{
    Settings().unhandledPolicy = policy;
}
ZELVA_SHIM_EXPORT void mono_set_ignore_version_and_key_when_finding_assemblies_already_loaded(mono_bool value)
{
    Settings().ignoreVersionAndKey = value != 0;
}

ZELVA_SHIM_EXPORT mono_bool mono_assembly_name_parse(const char* name, MonoAssemblyName*)
{
    if (name == nullptr || *name == '\0')
        return 0;
    MonoAssemblyName* parsed = mono_assembly_name_new(name);
    if (parsed == nullptr)
        return 0;
    mono_assembly_name_free(parsed);
    mono_free(parsed);
    return 1;
}

ZELVA_SHIM_EXPORT mono_bool mono_gchandle_is_in_domain(uint32_t handle, MonoDomain* domain)
{
    MonoObject* target = mono_gchandle_get_target(handle);
    return target != nullptr && mono_object_get_domain(target) == domain;
}

ZELVA_SHIM_EXPORT mono_bool mono_zelva_class_is_interface(MonoClass* klass)
{
    return klass != nullptr && (mono_class_get_flags(klass) & kTypeAttributeInterface) != 0;
}
ZELVA_SHIM_EXPORT mono_bool mono_zelva_class_is_abstract(MonoClass* klass)
{
    return klass != nullptr && (mono_class_get_flags(klass) & kTypeAttributeAbstract) != 0;
}

ZELVA_SHIM_EXPORT void mono_thread_push_appdomain_ref(MonoDomain*) {}
ZELVA_SHIM_EXPORT void mono_thread_pop_appdomain_ref() {}

ZELVA_SHIM_EXPORT void* mono_loader_get_last_error()
{
    return nullptr;
}
ZELVA_SHIM_EXPORT MonoException* mono_loader_error_prepare_exception(void*)
{
    return nullptr;
}

ZELVA_SHIM_EXPORT void* mono_zelva_liveness_allocate_struct(MonoClass*, uint32_t, void*, void*)
{
    return nullptr;
}
ZELVA_SHIM_EXPORT void mono_zelva_liveness_stop_gc_world() {}
ZELVA_SHIM_EXPORT void mono_zelva_liveness_finalize(void*) {}
ZELVA_SHIM_EXPORT void mono_zelva_liveness_start_gc_world() {}
ZELVA_SHIM_EXPORT void mono_zelva_liveness_free_struct(void*) {}
ZELVA_SHIM_EXPORT void* mono_zelva_liveness_calculation_begin(MonoClass*, uint32_t, void*, void*)
{
    return nullptr;
}
ZELVA_SHIM_EXPORT void mono_zelva_liveness_calculation_end(void*) {}
ZELVA_SHIM_EXPORT void mono_zelva_liveness_calculation_from_root(MonoObject*, void*) {}
ZELVA_SHIM_EXPORT void mono_zelva_liveness_calculation_from_statics(void*) {}

// The runtime's buffers (mono_string_to_utf8 and the like) are released by its own free.
ZELVA_SHIM_EXPORT void g_free(void* memory)
{
    if (memory != nullptr)
        mono_free(memory);
}
