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
//   socket security, version-agnostic assembly matching, app-domain references, suspending
//   other threads, the thread-pool clean-up) keep the value they are given and do nothing
//   else; the runtime's own clean-up already stops its threads and pool;
// - the legacy unhandled-exception policy (0) reaches the system's runtime the one way its
//   embedding interface offers: a runtime configuration that asks for it, parsed from memory
//   (see mono_runtime_unhandled_exception_policy_set). Under it an exception that nothing caught on
//   a thread the runtime made (a script's own thread, the finalizer, the pool's workers) ends
//   that piece of work, not the process; the layer reports each such exception, with its
//   stack, to the handler the engine installs (mono_zelva_set_unhandled_exception_handler),
//   or prints it when there is none;
// - the object-liveness walk follows the reference fields (arrays included) of the static
//   fields of every loaded class, or of a given root, visiting each object once, and reports
//   the objects of the filter class to the register callback in batches. The older state
//   allocation interface answers null, as before;
// - mono_assembly_name_parse checks that the name parses and fills nothing (the runtime's
//   assembly-name record is private to it): callers look loaded assemblies up by name;
// - the loader keeps no last error that we can reach: mono_loader_get_last_error answers
//   null and mono_loader_error_prepare_exception null for it;
// - the native-plug-in callback is consulted through a fallback loader of our own;
// - after the runtime configuration is read, the class library's native helpers are mapped
//   to their files in the runtime package's library folder, and the system's runtime library
//   is made global so that they find its functions (see mono_config_parse below).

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
#include <mono/metadata/profiler.h>
#include <mono/metadata/threads.h>
#include <mono/metadata/tokentype.h>
#include <mono/utils/mono-dl-fallback.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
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

typedef void (*UnhandledExceptionHandler)(MonoObject* exception, void* userData);
std::atomic<UnhandledExceptionHandler> gUnhandledExceptionHandler{nullptr};
std::atomic<bool> gLegacyPolicyInForce{false};

// The runtime's clause events: a catch clause of the runtime's own invoke wrapper, on a thread
// the runtime made (a script's own thread, a thread-pool worker running a work item or a timer
// callback, the finalizer thread), is an exception that no managed frame of that thread caught. (Threads the
// engine attached, the main thread among them, are foreign: the engine reports what its own
// invocations catch.) Under the legacy policy the runtime drops such an exception silently, so it
// is reported here, while its stack is still whole. A thread abort or a domain unload is how the
// runtime ends threads, not a fault.
void ReportExceptionNothingCaught(MonoProfiler*, MonoMethod* method, uint32_t, MonoExceptionEnum type,
                                  MonoObject* exception)
{
    if (type != MONO_EXCEPTION_CLAUSE_NONE || exception == nullptr || method == nullptr ||
        !gLegacyPolicyInForce.load(std::memory_order_acquire))
        return;
    // The wrapper of an instance call is the object class's; that of a static one (the thread
    // pool's dispatch of work items and timer callbacks) the module's.
    const char* name = mono_method_get_name(method);
    MonoClass* wrapperClass = mono_method_get_class(method);
    const char* wrapperClassName = wrapperClass != nullptr ? mono_class_get_name(wrapperClass) : nullptr;
    if (name == nullptr || std::strncmp(name, "runtime_invoke_", 15) != 0 ||
        (wrapperClass != mono_get_object_class() &&
         (wrapperClassName == nullptr || std::strcmp(wrapperClassName, "<Module>") != 0)))
        return;
    MonoThread* thread = mono_thread_current();
    if (thread == nullptr || mono_thread_is_foreign(thread))
        return;
    MonoClass* klass = mono_object_get_class(exception);
    const char* className = klass != nullptr ? mono_class_get_name(klass) : nullptr;
    if (className != nullptr && (std::strcmp(className, "ThreadAbortException") == 0 ||
                                 std::strcmp(className, "AppDomainUnloadedException") == 0))
        return;
    if (UnhandledExceptionHandler handler = gUnhandledExceptionHandler.load(std::memory_order_acquire))
        handler(exception, nullptr);
    else
        mono_print_unhandled_exception(exception);
}

// The runtime's configuration that asks for the legacy policy: the system's runtime offers no
// call that sets its policy, but reads it from a configuration's runtime section.
const char kLegacyPolicyConfiguration[] =
    "<configuration><runtime><legacyUnhandledExceptionPolicy enabled=\"1\"/></runtime></configuration>";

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

// The native libraries the class library imports by these names, as the runtime package
// ships them. System.Native backs number formatting, time zones and files, among others.
struct NativeHelper
{
    const char* importName;
    const char* file;
};
constexpr NativeHelper kNativeHelpers[] = {
    {"System.Native", "libmono-native.so"},
    {"System.Net.Security.Native", "libmono-native.so"},
    {"MonoPosixHelper", "libMonoPosixHelper.so"},
    {"libmono-btls-shared", "libmono-btls-shared.so"},
};

// Maps each helper whose file is present in the runtime package's library folder (found when
// this layer was built) to that file. A mapping added later takes precedence over the
// configuration's, whose targets lie under "$mono_libdir": the runtime takes that relative to
// the assemblies folder, and the data folder's Managed folder has no library folder beside it.
void MapNativeHelpers()
{
    for (const NativeHelper& helper : kNativeHelpers)
    {
        const std::string path = std::string(ZELVA_MONO_NATIVE_HELPER_DIR) + "/" + helper.file;
        if (access(path.c_str(), R_OK) == 0)
            mono_dllmap_insert(nullptr, helper.importName, nullptr, path.c_str(), nullptr);
    }
}

// The native helpers are not linked against the runtime: they take its functions from the
// process. The player loads this layer, and with it the system's runtime library, into a
// local scope, so the runtime library is reopened into the global scope (it stays loaded
// for the life of the process anyway).
void OfferRuntimeFunctionsToNativeHelpers()
{
    Dl_info info;
    void* function = dlsym(RTLD_NEXT, "mono_jit_init_version");
    if (function != nullptr && dladdr(function, &info) != 0 && info.dli_fname != nullptr)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
}
} // namespace

// Reads the configuration as the system's runtime does, then makes the class library's
// native helpers loadable, wherever the data folder lies.
ZELVA_SHIM_EXPORT void mono_config_parse(const char* filename)
{
    using Function = void (*)(const char*);
    static const Function system = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "mono_config_parse"));
    if (system != nullptr)
        system(filename);
    MapNativeHelpers();
    OfferRuntimeFunctionsToNativeHelpers();
}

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
    gUnhandledExceptionHandler.store(reinterpret_cast<UnhandledExceptionHandler>(handler),
                                     std::memory_order_release);
}

// Before the runtime starts, the layer asks for its exception clause events: they are how an
// exception that nothing caught is reported under the legacy policy.
ZELVA_SHIM_EXPORT MonoDomain* mono_jit_init_version(const char* rootDomainName, const char* runtimeVersion)
{
    using Function = MonoDomain* (*)(const char*, const char*);
    static const Function system = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "mono_jit_init_version"));
    if (system == nullptr)
        return nullptr;
    static MonoProfilerHandle profiler = nullptr;
    if (profiler == nullptr)
    {
        profiler = mono_profiler_create(nullptr);
        mono_profiler_enable_clauses();
        mono_profiler_set_exception_clause_callback(profiler, &ReportExceptionNothingCaught);
    }
    return system(rootDomainName, runtimeVersion);
}

// Keeps its own copy of the arguments and hands them to the runtime as the program's.
ZELVA_SHIM_EXPORT void mono_set_commandline_arguments(int argc, const char* argv[], const char*)
{
    ShimSettings& settings = Settings();
    settings.arguments.clear();
    settings.argumentPointers.clear();
    // The runtime refuses to start on an argument that is not UTF-8 (and names no encoding to
    // try): such an argument is handed on with each byte that is not part of a well-formed
    // sequence replaced by U+FFFD, and said so once on the standard error (the log).
    const auto wellFormedLength = [](const unsigned char* at, size_t left) -> size_t
    {
        const unsigned char lead = at[0];
        if (lead < 0x80)
            return 1;
        size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
        if (length == 0 || length > left)
            return 0;
        // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
        const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        if (at[1] < low || at[1] > high)
            return 0;
        for (size_t i = 2; i < length; ++i)
            if ((at[i] & 0xC0) != 0x80)
                return 0;
        return length;
    };
    for (int i = 0; i < argc && argv != nullptr; ++i)
    {
        const std::string given = argv[i] != nullptr ? argv[i] : "";
        std::string taken;
        bool replaced = false;
        for (size_t at = 0; at < given.size();)
        {
            const size_t length = wellFormedLength(reinterpret_cast<const unsigned char*>(given.data()) + at,
                                                   given.size() - at);
            if (length == 0)
            {
                taken += "\xEF\xBF\xBD";
                replaced = true;
                ++at;
                continue;
            }
            taken.append(given, at, length);
            at += length;
        }
        if (replaced)
            std::fprintf(stderr,
                         "Command-line argument %d is not UTF-8 text: it is handed to the scripts with each "
                         "stray byte replaced by U+FFFD\n",
                         i);
        settings.arguments.push_back(std::move(taken));
    }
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
// 0 is the legacy policy, the only one the engine asks for; the runtime's own (the current
// one, which ends the process) is in force until then.
ZELVA_SHIM_EXPORT void mono_runtime_unhandled_exception_policy_set(int policy)
{
    Settings().unhandledPolicy = policy;
    if (policy != 0 || gLegacyPolicyInForce.load(std::memory_order_acquire))
        return;
    mono_config_parse_memory(kLegacyPolicyConfiguration);
    gLegacyPolicyInForce.store(true, std::memory_order_release);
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
namespace
{
typedef void (*LivenessRegisterCallback)(MonoObject** objects, int count, void* userData);
constexpr size_t kLivenessBatchSize = 1024;
constexpr uint32_t kFieldAttributeStatic = 0x10;
constexpr uint32_t kFieldAttributeLiteral = 0x40;

// One walk: the objects seen, the ones still to follow, and the batch of filter-class
// objects not yet handed to the callback.
struct LivenessWalk
{
    MonoClass* filter = nullptr;
    uint32_t maxCount = 0;
    uint32_t reported = 0;
    LivenessRegisterCallback callback = nullptr;
    void* userData = nullptr;
    std::unordered_map<MonoObject*, bool> seen;
    std::vector<MonoObject*> pending;
    std::vector<MonoObject*> batch;
};

bool IsReferenceType(MonoType* type)
{
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_STRING:
    case MONO_TYPE_CLASS:
    case MONO_TYPE_OBJECT:
    case MONO_TYPE_SZARRAY:
    case MONO_TYPE_ARRAY:
        return true;
    case MONO_TYPE_GENERICINST:
        return !mono_class_is_valuetype(mono_class_from_mono_type(type));
    default:
        return false;
    }
}

void FlushLivenessBatch(LivenessWalk& walk)
{
    if (!walk.batch.empty() && walk.callback != nullptr)
        walk.callback(walk.batch.data(), static_cast<int>(walk.batch.size()), walk.userData);
    walk.batch.clear();
}

void NoteLivenessObject(LivenessWalk& walk, MonoObject* object)
{
    if (object == nullptr || !walk.seen.emplace(object, true).second)
        return;
    walk.pending.push_back(object);
    if (walk.reported < walk.maxCount && mono_object_isinst(object, walk.filter) != nullptr)
    {
        ++walk.reported;
        walk.batch.push_back(object);
        if (walk.batch.size() >= kLivenessBatchSize)
            FlushLivenessBatch(walk);
    }
}

// Follows the object's reference fields (its class's and its bases'), or, for an array of
// references, its elements. Strings hold no references.
void FollowLivenessObject(LivenessWalk& walk, MonoObject* object)
{
    MonoClass* klass = mono_object_get_class(object);
    if (klass == mono_get_string_class())
        return;
    if (mono_class_get_rank(klass) > 0)
    {
        MonoClass* element = mono_class_get_element_class(klass);
        if (mono_class_is_valuetype(element))
            return;
        MonoArray* array = reinterpret_cast<MonoArray*>(object);
        const uintptr_t length = mono_array_length(array);
        for (uintptr_t i = 0; i < length; ++i)
            NoteLivenessObject(walk, *reinterpret_cast<MonoObject**>(
                                         mono_array_addr_with_size(array, sizeof(MonoObject*), i)));
        return;
    }
    for (MonoClass* level = klass; level != nullptr; level = mono_class_get_parent(level))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(level, &iterator))
        {
            if ((mono_field_get_flags(field) & kFieldAttributeStatic) != 0 ||
                !IsReferenceType(mono_field_get_type(field)))
                continue;
            MonoObject* value = nullptr;
            mono_field_get_value(object, field, &value);
            NoteLivenessObject(walk, value);
        }
    }
}

void DrainLivenessWalk(LivenessWalk& walk)
{
    while (!walk.pending.empty())
    {
        MonoObject* object = walk.pending.back();
        walk.pending.pop_back();
        FollowLivenessObject(walk, object);
    }
    FlushLivenessBatch(walk);
}

// The reference-typed static fields of the class (constants excluded); generic definitions
// have no statics of their own.
void NoteLivenessStatics(LivenessWalk& walk, MonoDomain* domain, MonoClass* klass)
{
    if (klass == nullptr || mono_type_get_type(mono_class_get_type(klass)) == MONO_TYPE_GENERICINST)
        return;
    MonoVTable* vtable = nullptr;
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        const uint32_t flags = mono_field_get_flags(field);
        if ((flags & kFieldAttributeStatic) == 0 || (flags & kFieldAttributeLiteral) != 0 ||
            !IsReferenceType(mono_field_get_type(field)))
            continue;
        if (vtable == nullptr && (vtable = mono_class_vtable(domain, klass)) == nullptr)
            return;
        MonoObject* value = nullptr;
        mono_field_static_get_value(vtable, field, &value);
        NoteLivenessObject(walk, value);
    }
}

// Whether a field's signature (a blob of the image) may name a reference type: a class, an
// interface, a string, an object, an array or an instance of a generic class, after any
// custom modifiers (a volatile field's). What cannot be read counts as a reference.
bool FieldSignatureMayHoldReference(MonoImage* image, uint32_t blobIndex)
{
    const char* cursor = mono_metadata_blob_heap(image, blobIndex);
    if (cursor == nullptr)
        return true;
    const uint32_t size = mono_metadata_decode_blob_size(cursor, &cursor);
    const char* const end = cursor + size;
    if (cursor >= end || static_cast<unsigned char>(*cursor) != 0x06) // a field signature
        return true;
    ++cursor;
    while (cursor < end && (static_cast<unsigned char>(*cursor) == MONO_TYPE_CMOD_REQD ||
                            static_cast<unsigned char>(*cursor) == MONO_TYPE_CMOD_OPT))
        mono_metadata_decode_value(cursor + 1, &cursor); // the modifier's type token
    if (cursor >= end)
        return true;
    switch (static_cast<unsigned char>(*cursor))
    {
    case MONO_TYPE_STRING:
    case MONO_TYPE_CLASS:
    case MONO_TYPE_OBJECT:
    case MONO_TYPE_SZARRAY:
    case MONO_TYPE_ARRAY:
    case MONO_TYPE_VAR:
    case MONO_TYPE_MVAR:
        return true;
    case MONO_TYPE_GENERICINST:
        return cursor + 1 >= end || static_cast<unsigned char>(cursor[1]) != MONO_TYPE_VALUETYPE;
    default:
        return false;
    }
}

// Marks, by type-definition row (1-based), the types that declare a static field (constants
// excluded) whose type may be a reference, read from the image's tables alone: the other
// types have nothing for the walk, and loading each of them (an engine assembly has hundreds)
// would cost more than the whole walk. Empty when the tables are laid out indirectly (an
// image that was edited in place): then every type is looked at.
std::vector<bool> TypesWithReferenceStatics(MonoImage* image, int typeRows)
{
    const MonoTableInfo* types = mono_image_get_table_info(image, MONO_TABLE_TYPEDEF);
    const MonoTableInfo* fields = mono_image_get_table_info(image, MONO_TABLE_FIELD);
    const MonoTableInfo* indirect = mono_image_get_table_info(image, MONO_TABLE_FIELD_POINTER);
    if (types == nullptr || fields == nullptr ||
        (indirect != nullptr && mono_table_info_get_rows(indirect) > 0))
        return {};
    const uint32_t fieldRows = static_cast<uint32_t>(mono_table_info_get_rows(fields));
    std::vector<bool> candidates(static_cast<size_t>(typeRows) + 1, false);
    for (int row = 1; row <= typeRows; ++row)
    {
        // A type's fields run from its field list to the next type's (1-based field rows).
        const uint32_t first = mono_metadata_decode_row_col(types, row - 1, MONO_TYPEDEF_FIELD_LIST);
        const uint32_t next = row < typeRows
                                  ? mono_metadata_decode_row_col(types, row, MONO_TYPEDEF_FIELD_LIST)
                                  : fieldRows + 1;
        for (uint32_t field = first; field < next && field >= 1 && field <= fieldRows; ++field)
        {
            const uint32_t flags = mono_metadata_decode_row_col(fields, field - 1, MONO_FIELD_FLAGS);
            if ((flags & kFieldAttributeStatic) == 0 || (flags & kFieldAttributeLiteral) != 0)
                continue;
            if (FieldSignatureMayHoldReference(
                    image, mono_metadata_decode_row_col(fields, field - 1, MONO_FIELD_SIGNATURE)))
            {
                candidates[row] = true;
                break;
            }
        }
    }
    return candidates;
}

void NoteLivenessAssemblyStatics(MonoAssembly* assembly, void* userData)
{
    LivenessWalk& walk = *static_cast<LivenessWalk*>(userData);
    MonoImage* image = mono_assembly_get_image(assembly);
    if (image == nullptr)
        return;
    // The class libraries hold no references to the game's objects; walking their thousands
    // of classes would also create their static storage.
    const char* name = mono_image_get_name(image);
    if (name != nullptr && (std::strcmp(name, "mscorlib") == 0 || std::strcmp(name, "System") == 0 ||
                            std::strncmp(name, "System.", 7) == 0 || std::strncmp(name, "Mono.", 5) == 0))
        return;
    MonoDomain* domain = mono_domain_get();
    const MonoTableInfo* types = mono_image_get_table_info(image, MONO_TABLE_TYPEDEF);
    const int rows = types != nullptr ? mono_table_info_get_rows(types) : 0;
    const std::vector<bool> candidates = TypesWithReferenceStatics(image, rows);
    // Row 1 is the module's pseudo-type.
    for (int row = 2; row <= rows; ++row)
    {
        if (!candidates.empty() && !candidates[row])
            continue;
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | static_cast<uint32_t>(row));
        if (klass == nullptr || mono_class_is_generic(klass))
            continue;
        NoteLivenessStatics(walk, domain, klass);
    }
}
} // namespace

ZELVA_SHIM_EXPORT void* mono_zelva_liveness_calculation_begin(MonoClass* filter, uint32_t maxCount,
                                                              void* registerCallback, void* userData)
{
    if (filter == nullptr || registerCallback == nullptr)
        return nullptr;
    LivenessWalk* walk = new LivenessWalk();
    walk->filter = filter;
    walk->maxCount = maxCount;
    walk->callback = reinterpret_cast<LivenessRegisterCallback>(registerCallback);
    walk->userData = userData;
    return walk;
}
ZELVA_SHIM_EXPORT void mono_zelva_liveness_calculation_end(void* state)
{
    LivenessWalk* walk = static_cast<LivenessWalk*>(state);
    if (walk == nullptr)
        return;
    FlushLivenessBatch(*walk);
    delete walk;
}
ZELVA_SHIM_EXPORT void mono_zelva_liveness_calculation_from_root(MonoObject* root, void* state)
{
    if (state == nullptr)
        return;
    LivenessWalk& walk = *static_cast<LivenessWalk*>(state);
    NoteLivenessObject(walk, root);
    DrainLivenessWalk(walk);
}
ZELVA_SHIM_EXPORT void mono_zelva_liveness_calculation_from_statics(void* state)
{
    if (state == nullptr)
        return;
    LivenessWalk& walk = *static_cast<LivenessWalk*>(state);
    mono_assembly_foreach(reinterpret_cast<MonoFunc>(&NoteLivenessAssemblyStatics), &walk);
    DrainLivenessWalk(walk);
}

// The runtime's buffers (mono_string_to_utf8 and the like) are released by its own free.
ZELVA_SHIM_EXPORT void g_free(void* memory)
{
    if (memory != nullptr)
        mono_free(memory);
}
