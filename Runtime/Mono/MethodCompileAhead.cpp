#include "Runtime/Mono/MethodCompileAhead.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/SceneLoading/PreloadManager.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace
{
// The runtime's calls beyond the engine's function table, looked up in its library.
struct CompileAheadCalls
{
    void* (*compileMethod)(MonoMethod* method) = nullptr;
    void* (*methodGetHeader)(MonoMethod* method) = nullptr;
    const unsigned char* (*headerGetCode)(void* header, uint32_t* codeSize, uint32_t* maxStack) = nullptr;
    void (*freeHeader)(void* header) = nullptr;
    MonoMethod* (*getMethod)(MonoImage* image, uint32_t token, MonoClass* klass) = nullptr;
    uint32_t (*methodGetFlags)(MonoMethod* method, uint32_t* implementationFlags) = nullptr;
    // What a static field's token names is read here rather than with the runtime's field
    // lookup, which ends the process on a token that does not resolve.
    const void* (*tableInfo)(MonoImage* image, int table) = nullptr;
    void (*decodeRow)(const void* table, int row, uint32_t* columns, int count) = nullptr;
    const char* (*stringHeap)(MonoImage* image, uint32_t index) = nullptr;
    uint32_t (*typedefFromField)(MonoImage* image, uint32_t fieldRow) = nullptr;
    MonoClass* (*classGetChecked)(MonoImage* image, uint32_t token, void* error) = nullptr;
    void (*errorInit)(void* error) = nullptr;
    int (*errorOk)(void* error) = nullptr;
    void (*errorCleanup)(void* error) = nullptr;
    // An image's references to other assemblies, read without loading them.
    void (*assemblyReference)(MonoImage* image, int index, MonoAssemblyName* name) = nullptr;
    const char* (*assemblyNameName)(MonoAssemblyName* name) = nullptr;
    const unsigned char* (*assemblyNameKeyToken)(MonoAssemblyName* name) = nullptr;
    const char* (*assemblyRoot)() = nullptr;
};
// The runtime's error record (its public layout).
struct RuntimeError
{
    unsigned short code;
    unsigned short hidden0;
    void* hidden1[12];
};
// Metadata tables a call's or a static field access's token may name.
constexpr uint32_t kTableTypeRef = 0x01;
constexpr uint32_t kTableTypeDef = 0x02;
constexpr uint32_t kTableField = 0x04;
constexpr uint32_t kTableMethod = 0x06;
constexpr uint32_t kTableMemberRef = 0x0A;
constexpr uint32_t kTableMethodSpec = 0x2B;
constexpr int kTableAssemblyRef = 0x23;
// A method's attribute flags: it has no body of its own, its body is a native library's
// function; its implementation flag: the engine provides it.
constexpr uint32_t kMethodAttributeAbstract = 0x0400;
constexpr uint32_t kMethodAttributePInvoke = 0x2000;
constexpr uint32_t kMethodImplementationInternalCall = 0x1000;
// The method asks to be inlined into its callers: the runtime runs its class's type
// initializer as it compiles a call it inlines.
constexpr uint32_t kMethodImplementationAggressiveInlining = 0x0100;
CompileAheadCalls s_Calls;

// The order the first frame needs a class's methods in: Awake and OnEnable while the scene is
// woken, Start and the updates in the first frame. The methods a compiled method calls come
// before both, depth first and in the order of their calls, as the call itself would reach them.
enum CompilePhase
{
    kPhaseCallees = 0,
    kPhaseWake = 1,
    kPhaseFirstFrame = 2,
    kPhaseCount = 3
};
struct MessagePhase
{
    int index;
    CompilePhase phase;
};
constexpr MessagePhase kFirstMessages[] = {
    {kScriptMethodAwake, kPhaseWake},        {kScriptMethodOnEnable, kPhaseWake},
    {kScriptMethodStart, kPhaseFirstFrame},  {kScriptMethodFixedUpdate, kPhaseFirstFrame},
    {kScriptMethodUpdate, kPhaseFirstFrame}, {kScriptMethodLateUpdate, kPhaseFirstFrame}};
// How far calls are followed from a message: the script's own helpers, the engine's methods
// they call and the internal calls behind those. Deeper, the wait compiles more that the
// first frame does not reach (measured: no gain past three).
constexpr int kCalleeDepth = 3;

struct QueuedMethod
{
    MonoMethod* method = nullptr;
    int depth = 0;
};

struct CompileAheadState
{
    std::mutex lock;
    bool enabled = false;
    std::deque<QueuedMethod> queues[kPhaseCount];
    // The images whose methods are followed as callees: the engine assembly's and those of the
    // queued script classes.
    std::unordered_set<MonoImage*> images;
    std::unordered_set<MonoClass*> queuedClasses;
    // Script classes whose type initializer has run: an instance was constructed.
    std::unordered_set<MonoClass*> initializedClasses;
    std::unordered_set<MonoMethod*> seen;
};
CompileAheadState& State()
{
    static CompileAheadState state;
    return state;
}
std::atomic<int> s_CompiledCount{0};

MonoImage* EngineImage()
{
    MonoManager* manager = GetMonoManager();
    MonoAssembly* engine = manager != nullptr ? manager->GetAssembly(MonoManager::kEngineAssembly) : nullptr;
    return engine != nullptr ? gMonoFunctions.mono_assembly_get_image(engine) : nullptr;
}

// Classes with a type initializer, as found so far (main thread only).
std::unordered_map<MonoClass*, bool> s_HasTypeInitializer;

// The public key tokens of the class libraries.
constexpr const char* kClassLibraryKeyTokens[] = {"b77a5c561934e089", "b03f5f7f11d50a3a", "31bf3856ad364e35",
                                                  "cc7b13ffcd2ddd51", "0738eb9f132ed756"};

bool HasAssemblyFile(const std::string& folder, const char* name)
{
    const std::string path = folder + "/" + name;
    return access((path + ".dll").c_str(), R_OK) == 0 || access((path + ".exe").c_str(), R_OK) == 0;
}

// Whether the runtime finds a referenced assembly by itself: it is loaded, it lies beside the
// assembly that names it, or it is a class library that the runtime's own folder holds.
bool ReferenceLoadsByItself(MonoImage* image, int index, const std::string& folder)
{
    // The runtime's assembly name record (its layout is the runtime's): pointers into the
    // image's heaps and a few numbers, nothing to free.
    alignas(16) unsigned char storage[512] = {};
    MonoAssemblyName* name = reinterpret_cast<MonoAssemblyName*>(storage);
    s_Calls.assemblyReference(image, index, name);
    if (gMonoFunctions.mono_assembly_loaded(name) != nullptr)
        return true;
    const char* simple = s_Calls.assemblyNameName(name);
    if (simple == nullptr || simple[0] == '\0' || std::strchr(simple, '/') != nullptr)
        return false;
    if (!folder.empty() && HasAssemblyFile(folder, simple))
        return true;
    const unsigned char* token = s_Calls.assemblyNameKeyToken(name);
    const char* root = s_Calls.assemblyRoot();
    if (token == nullptr || root == nullptr)
        return false;
    for (const char* known : kClassLibraryKeyTokens)
        if (std::strncmp(reinterpret_cast<const char*>(token), known, 16) == 0)
        {
            const std::string libraries = std::string(root) + "/mono/4.5";
            return HasAssemblyFile(libraries, simple) || HasAssemblyFile(libraries + "/Facades", simple);
        }
    return false;
}

// Images every assembly reference of which the runtime finds by itself (main thread only):
// loaded assemblies stay loaded while the domain runs.
std::unordered_set<MonoImage*> s_ImagesWhoseReferencesLoad;

// Whether compiling a method of the image can load no assembly but those the runtime finds by
// itself. A reference it would not find yet (a library a game's own resolver provides, set up in
// its Awake, or a file the game unpacks) must not be tried while the scene is read: the runtime
// remembers a failed reference for good, and the game's own call would fail later. A resolver
// is script code too.
bool ImageReferencesLoadByThemselves(MonoImage* image)
{
    if (image == nullptr)
        return false;
    if (s_ImagesWhoseReferencesLoad.count(image) != 0)
        return true;
    const char* file = gMonoFunctions.mono_image_get_filename(image);
    std::string folder = file != nullptr ? file : "";
    folder = folder.find('/') != std::string::npos ? folder.substr(0, folder.rfind('/')) : "";
    const int references = gMonoFunctions.mono_image_get_table_rows(image, kTableAssemblyRef);
    for (int index = 0; index < references; ++index)
        if (!ReferenceLoadsByItself(image, index, folder))
            return false;
    s_ImagesWhoseReferencesLoad.insert(image);
    return true;
}

bool HasTypeInitializer(MonoClass* klass)
{
    auto found = s_HasTypeInitializer.find(klass);
    if (found != s_HasTypeInitializer.end())
        return found->second;
    const bool has = gMonoFunctions.mono_class_get_method_from_name(klass, ".cctor", 0) != nullptr;
    s_HasTypeInitializer.emplace(klass, has);
    return has;
}

// Whether compiling code that touches the class could run its type initializer: it has one,
// and no instance of it has been constructed (which runs it, or fails it for good).
bool TypeInitializerMayRun(MonoClass* klass)
{
    if (!HasTypeInitializer(klass))
        return false;
    CompileAheadState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.initializedClasses.count(klass) == 0;
}

// Operand bytes of the one-byte opcodes; -1 for switch, -2 for an opcode that is not one.
int OperandSize(unsigned char opcode)
{
    if (opcode <= 0x0D)
        return 0; // nop, break, ldarg.0-3, ldloc.0-3, stloc.0-3
    if (opcode <= 0x13)
        return 1; // ldarg.s ... stloc.s
    if (opcode <= 0x1E)
        return 0; // ldnull, ldc.i4.m1 ... ldc.i4.8
    switch (opcode)
    {
    case 0x1F:
        return 1; // ldc.i4.s
    case 0x20:
        return 4; // ldc.i4
    case 0x21:
        return 8; // ldc.i8
    case 0x22:
        return 4; // ldc.r4
    case 0x23:
        return 8; // ldc.r8
    case 0x24:
        return -2;
    case 0x25:
    case 0x26:
        return 0; // dup, pop
    case 0x27:
    case 0x28:
    case 0x29:
        return 4; // jmp, call, calli
    case 0x2A:
        return 0; // ret
    case 0x45:
        return -1; // switch
    case 0x6F:
        return 4; // callvirt
    case 0xC2:
    case 0xC6:
        return 4; // refanyval, mkrefany
    case 0xD0:
        return 4; // ldtoken
    case 0xDD:
        return 4; // leave
    case 0xDE:
        return 1; // leave.s
    default:
        break;
    }
    if (opcode >= 0x2B && opcode <= 0x37)
        return 1; // short branches
    if (opcode >= 0x38 && opcode <= 0x44)
        return 4; // long branches
    if (opcode >= 0x46 && opcode <= 0x6E)
        return 0; // indirect loads and stores, arithmetic, conversions
    if (opcode >= 0x70 && opcode <= 0x75)
        return 4; // cpobj, ldobj, ldstr, newobj, castclass, isinst
    if (opcode == 0x76 || opcode == 0x7A)
        return 0; // conv.r.un, throw
    if (opcode == 0x77 || opcode == 0x78)
        return -2;
    if (opcode == 0x79 || (opcode >= 0x7B && opcode <= 0x81) || opcode == 0x8C || opcode == 0x8D ||
        opcode == 0x8F || (opcode >= 0xA3 && opcode <= 0xA5))
        return 4; // unbox, fields, stobj, box, newarr, ldelema, ldelem, stelem, unbox.any
    if ((opcode >= 0x82 && opcode <= 0x8B) || opcode == 0x8E || (opcode >= 0x90 && opcode <= 0xA2))
        return 0; // conversions, ldlen, element loads and stores
    if ((opcode >= 0xB3 && opcode <= 0xBA) || opcode == 0xC3 || (opcode >= 0xD1 && opcode <= 0xDC) ||
        opcode == 0xDF || opcode == 0xE0)
        return 0; // checked conversions, ckfinite, conversions, endfinally, stind.i, conv.u
    return -2;
}

// Operand bytes of the two-byte opcodes (0xFE xx); -2 for one that is not one.
int PrefixedOperandSize(unsigned char opcode)
{
    switch (opcode)
    {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
        return 0; // arglist, compares
    case 0x06:
    case 0x07:
        return 4; // ldftn, ldvirtftn
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
        return 2; // long argument and local forms
    case 0x0F:
    case 0x11:
    case 0x13:
    case 0x14:
    case 0x17:
    case 0x18:
    case 0x1A:
    case 0x1D:
    case 0x1E:
        return 0; // localloc, endfilter, volatile., tail., cpblk, initblk, rethrow, refanytype, readonly.
    case 0x12:
    case 0x19:
        return 1; // unaligned., no.
    case 0x15:
    case 0x16:
    case 0x1C:
        return 4; // initobj, constrained., sizeof
    default:
        return -2;
    }
}

uint32_t ReadToken(const unsigned char* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

bool IsGenericMethodOrClass(MonoMethod* method, MonoClass* klass)
{
    return gMonoFunctions.zelva_mono_method_is_generic(method) ||
           gMonoFunctions.zelva_mono_method_is_inflated(method) ||
           gMonoFunctions.mono_class_is_generic(klass) || gMonoFunctions.mono_class_is_inflated(klass);
}

// Whether the token names a row of its table, one of those given: the runtime's lookups end the
// process on a row past a table's end.
bool TokenNamesRowOf(MonoImage* image, uint32_t token, std::initializer_list<uint32_t> tables)
{
    const uint32_t table = token >> 24;
    const uint32_t row = token & 0xFFFFFF;
    return row != 0 && std::find(tables.begin(), tables.end(), table) != tables.end() &&
           row <= static_cast<uint32_t>(
                      std::max(0, gMonoFunctions.mono_image_get_table_rows(image, int(table))));
}

// The class of a type token of the image; null when it does not load.
MonoClass* ClassOfTypeToken(MonoImage* image, uint32_t token)
{
    if (!TokenNamesRowOf(image, token, {kTableTypeDef, kTableTypeRef}))
        return nullptr;
    RuntimeError error;
    s_Calls.errorInit(&error);
    MonoClass* klass = s_Calls.classGetChecked(image, token, &error);
    if (!s_Calls.errorOk(&error))
    {
        s_Calls.errorCleanup(&error);
        return nullptr;
    }
    return klass;
}

// The class that declares the static field a field access's token names; null when the token
// does not resolve (a row that is not there, a class or a field that does not load) or names a
// field of a generic class.
MonoClass* StaticFieldOwner(MonoImage* image, uint32_t token)
{
    if (TokenNamesRowOf(image, token, {kTableField}))
    {
        const uint32_t type = s_Calls.typedefFromField(image, token & 0xFFFFFF);
        return type != 0 ? ClassOfTypeToken(image, kTableTypeDef << 24 | type) : nullptr;
    }
    if (!TokenNamesRowOf(image, token, {kTableMemberRef}))
        return nullptr;
    // A member reference: its parent (a coded index of three tag bits: 0 a type definition, 1 a
    // type reference; the others, a generic instance among them, are not judged) and its name.
    uint32_t columns[3] = {};
    s_Calls.decodeRow(s_Calls.tableInfo(image, int(kTableMemberRef)), int((token & 0xFFFFFF) - 1), columns,
                      3);
    const uint32_t tag = columns[0] & 7;
    if (tag > 1)
        return nullptr;
    MonoClass* named =
        ClassOfTypeToken(image, (tag == 0 ? kTableTypeDef : kTableTypeRef) << 24 | columns[0] >> 3);
    const char* name = named != nullptr ? s_Calls.stringHeap(image, columns[1]) : nullptr;
    MonoClassField* field =
        name != nullptr ? gMonoFunctions.mono_class_get_field_from_name(named, name) : nullptr;
    return field != nullptr ? gMonoFunctions.mono_field_get_parent(field) : nullptr;
}

// Whether the static field of the token belongs to a class whose type initializer may run
// (true too when the token does not resolve).
bool StaticFieldMayRunTypeInitializer(MonoImage* image, uint32_t token)
{
    MonoClass* parent = StaticFieldOwner(image, token);
    return parent == nullptr || gMonoFunctions.mono_class_is_inflated(parent) ||
           TypeInitializerMayRun(parent);
}
} // namespace

bool MethodCompileMayRunTypeInitializer(MonoMethod* method, std::vector<MonoMethod*>* callees)
{
    if (method == nullptr || s_Calls.methodGetHeader == nullptr)
        return true;
    MonoClass* klass = gMonoFunctions.mono_method_get_class(method);
    if (klass == nullptr || IsGenericMethodOrClass(method, klass) || TypeInitializerMayRun(klass))
        return true;
    MonoImage* image = gMonoFunctions.mono_class_get_image(klass);
    // Abstract, internal-call, native and runtime methods have no body. Compiling an internal
    // call makes its wrapper: done for the engine assembly's, which the engine registers every
    // one of; the others are left to their first call (one missing from the table is reported
    // then, as before).
    void* header = s_Calls.methodGetHeader(method);
    if (header == nullptr)
    {
        uint32_t implementationFlags = 0;
        const uint32_t flags = s_Calls.methodGetFlags(method, &implementationFlags);
        return (implementationFlags & kMethodImplementationInternalCall) == 0 ||
               (flags & (kMethodAttributePInvoke | kMethodAttributeAbstract)) != 0 || image != EngineImage();
    }
    uint32_t size = 0;
    uint32_t maxStack = 0;
    const unsigned char* code = s_Calls.headerGetCode(header, &size, &maxStack);
    bool mayRun = code == nullptr;
    for (uint32_t at = 0; !mayRun && at < size;)
    {
        const unsigned char opcode = code[at++];
        int operand = 0;
        bool isCall = false;
        if (opcode == 0xFE)
        {
            if (at >= size)
            {
                mayRun = true;
                break;
            }
            const unsigned char second = code[at++];
            operand = PrefixedOperandSize(second);
            isCall = second == 0x06 || second == 0x07;
        }
        else if (opcode == 0x45)
        {
            if (size - at < 4)
            {
                mayRun = true;
                break;
            }
            const uint64_t targets = ReadToken(code + at);
            operand = targets * 4 + 4 <= size - at ? static_cast<int>(targets * 4 + 4) : -2;
        }
        else
        {
            operand = OperandSize(opcode);
            isCall = opcode == 0x28 || opcode == 0x6F || opcode == 0x73;
            // ldsfld, ldsflda, stsfld: the runtime runs the field's class's initializer as it
            // compiles the access when that class may be initialized at any time before it.
            if (operand == 4 && (opcode == 0x7E || opcode == 0x7F || opcode == 0x80) && size - at >= 4 &&
                StaticFieldMayRunTypeInitializer(image, ReadToken(code + at)))
                mayRun = true;
        }
        if (operand < 0 || static_cast<uint32_t>(operand) > size - at)
        {
            mayRun = true;
            break;
        }
        if (isCall)
        {
            // The runtime binds a call to a native library's function as it compiles the call,
            // loading the library (a native plug-in, whose load runs its code): left to the first
            // call, as before. So is a call the runtime inlines when the callee's class has an
            // initializer that may run. A call that does not resolve cannot be judged.
            const uint32_t token = ReadToken(code + at);
            MonoMethod* callee =
                TokenNamesRowOf(image, token, {kTableMethod, kTableMemberRef, kTableMethodSpec})
                    ? s_Calls.getMethod(image, token, nullptr)
                    : nullptr;
            uint32_t implementationFlags = 0;
            const uint32_t flags =
                callee != nullptr ? s_Calls.methodGetFlags(callee, &implementationFlags) : 0;
            MonoClass* calleeClass =
                callee != nullptr ? gMonoFunctions.mono_method_get_class(callee) : nullptr;
            if (callee == nullptr || (flags & kMethodAttributePInvoke) != 0 ||
                ((implementationFlags & kMethodImplementationAggressiveInlining) != 0 &&
                 (calleeClass == nullptr || TypeInitializerMayRun(calleeClass))))
                mayRun = true;
            else if (callees != nullptr)
                callees->push_back(callee);
        }
        at += static_cast<uint32_t>(operand);
    }
    s_Calls.freeHeader(header);
    return mayRun;
}

namespace
{
bool TakeNext(CompileAheadState& state, QueuedMethod& next)
{
    for (std::deque<QueuedMethod>& queue : state.queues)
        if (!queue.empty())
        {
            next = queue.front();
            queue.pop_front();
            return true;
        }
    return false;
}

void PushMethod(CompileAheadState& state, MonoMethod* method, CompilePhase phase)
{
    if (method != nullptr && state.seen.insert(method).second)
        state.queues[phase].push_back({method, 0});
}
// Sets `function` to the runtime's function of that name; false when the library has none.
template <typename Function> bool Resolve(void* module, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(module, name));
    return function != nullptr;
}
} // namespace

bool EnableMethodCompileAhead()
{
    void* module = gMonoFunctions.module;
    if (module == nullptr)
        return false;
    CompileAheadCalls calls;
    bool found = true;
    found &= Resolve(module, "mono_compile_method", calls.compileMethod);
    found &= Resolve(module, "mono_method_get_header", calls.methodGetHeader);
    found &= Resolve(module, "mono_method_header_get_code", calls.headerGetCode);
    found &= Resolve(module, "mono_metadata_free_mh", calls.freeHeader);
    found &= Resolve(module, "mono_get_method", calls.getMethod);
    found &= Resolve(module, "mono_method_get_flags", calls.methodGetFlags);
    found &= Resolve(module, "mono_image_get_table_info", calls.tableInfo);
    found &= Resolve(module, "mono_metadata_decode_row", calls.decodeRow);
    found &= Resolve(module, "mono_metadata_string_heap", calls.stringHeap);
    found &= Resolve(module, "mono_metadata_typedef_from_field", calls.typedefFromField);
    found &= Resolve(module, "mono_class_get_checked", calls.classGetChecked);
    found &= Resolve(module, "mono_error_init", calls.errorInit);
    found &= Resolve(module, "mono_error_ok", calls.errorOk);
    found &= Resolve(module, "mono_error_cleanup", calls.errorCleanup);
    found &= Resolve(module, "mono_assembly_get_assemblyref", calls.assemblyReference);
    found &= Resolve(module, "mono_assembly_name_get_name", calls.assemblyNameName);
    found &= Resolve(module, "mono_assembly_name_get_pubkeytoken", calls.assemblyNameKeyToken);
    found &= Resolve(module, "mono_assembly_getrootdir", calls.assemblyRoot);
    if (!found)
        return false;
    CompileAheadState& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        s_Calls = calls;
        state.enabled = true;
    }
    PreloadManager::SetWaitingThreadWork(&CompileQueuedMethodOnWaitingThread);
    return true;
}

void QueueScriptClassForCompileAhead(const MonoScriptCache& cache, bool instanceConstructed)
{
    if (cache.klass == nullptr || !IsValidScriptType(cache.scriptType))
        return;
    CompileAheadState& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (!state.enabled)
            return;
        if (instanceConstructed)
            state.initializedClasses.insert(cache.klass);
        if (!state.queuedClasses.insert(cache.klass).second)
            return;
        state.images.insert(gMonoFunctions.mono_class_get_image(cache.klass));
        if (MonoImage* engine = EngineImage())
            state.images.insert(engine);
        for (const MessagePhase& message : kFirstMessages)
            if (message.index < static_cast<int>(cache.methods.size()))
                PushMethod(state, cache.methods[message.index].method, message.phase);
    }
    // A main thread that waits for the load meanwhile turns to the queue.
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->WakeWaitingThread();
}

bool CompileQueuedMethodOnWaitingThread()
{
    CompileAheadState& state = State();
    QueuedMethod next;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (!state.enabled || !TakeNext(state, next))
            return false;
    }
    // Reading the method's tokens loads what they name: its image's references come first.
    MonoClass* klass = gMonoFunctions.mono_method_get_class(next.method);
    if (klass == nullptr || !ImageReferencesLoadByThemselves(gMonoFunctions.mono_class_get_image(klass)))
        return true;
    std::vector<MonoMethod*> callees;
    if (MethodCompileMayRunTypeInitializer(next.method, next.depth < kCalleeDepth ? &callees : nullptr))
        return true;
    if (s_Calls.compileMethod(next.method) != nullptr)
        s_CompiledCount.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(state.lock);
    std::deque<QueuedMethod>& stack = state.queues[kPhaseCallees];
    for (auto it = callees.rbegin(); it != callees.rend(); ++it)
    {
        MonoClass* owner = gMonoFunctions.mono_method_get_class(*it);
        if (owner == nullptr || state.images.count(gMonoFunctions.mono_class_get_image(owner)) == 0)
            continue;
        if (state.seen.insert(*it).second)
            stack.push_front({*it, next.depth + 1});
    }
    return true;
}

void StopMethodCompileAhead()
{
    CompileAheadState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    for (std::deque<QueuedMethod>& queue : state.queues)
        queue.clear();
    state.queuedClasses.clear();
    state.initializedClasses.clear();
    state.seen.clear();
    state.images.clear();
    s_HasTypeInitializer.clear();
    s_ImagesWhoseReferencesLoad.clear();
}

void DisableMethodCompileAhead()
{
    PreloadManager::SetWaitingThreadWork(nullptr);
    StopMethodCompileAhead();
    CompileAheadState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.enabled = false;
}

int GetMethodsCompiledAhead()
{
    return s_CompiledCount.load(std::memory_order_relaxed);
}
