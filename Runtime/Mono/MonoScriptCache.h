#pragma once
// The script cache: one record per script class with the resolved managed class, the kind
// of script it is and its method table, shared by the script asset and every behaviour of
// that class and reference counted. The cache registry of ScriptingManager finds the cache
// of a class by the 32-bit key of its class key text.

#include "Runtime/FoundationHash/MurmurHash.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class MonoScript;

// Script type codes of a cache.
enum MonoScriptType
{
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeEditorScriptableObjectDerived = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassNotDerivedFromMonoBehaviour = -2,
    kScriptTypeClassMissing = -3,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeScriptMissing = -7
};

bool IsValidScriptType(int scriptType);

// The built-in entries of a cache's method table; entry kScriptMethodBuiltinCount + m is the
// script's method of engine message m.
enum ScriptMethodIndex
{
    kScriptMethodUpdate = 0,
    kScriptMethodLateUpdate = 1,
    kScriptMethodFixedUpdate = 2,
    kScriptMethodAwake = 3,
    kScriptMethodStart = 4,
    kScriptMethodMain = 5,
    kScriptMethodOnRenderObject = 6,
    kScriptMethodOnEnable = 7,
    kScriptMethodOnDisable = 8,
    kScriptMethodOnDisableINTERNAL = 9,
    kScriptMethodCoroutineStart = 10,
    kScriptMethodCoroutineMain = 11,
    kScriptMethodOnRenderImage = 12,
    kScriptMethodOnDrawGizmos = 13,
    kScriptMethodOnGUI = 14,
    kScriptMethodOnValidate = 15,
    kScriptMethodOnSerializeNetworkView = 16,
    kScriptMethodOnNetworkInstantiate = 17,
    kScriptMethodOnDestroy = 18,
    kScriptMethodOnAudioFilterRead = 19,
    kScriptMethodOnDidApplyAnimationProperties = 20,
    kScriptMethodOnStateEnter = 21,
    kScriptMethodOnStateIK = 25,
    kScriptMethodOnStateMachineEnter = 26,
    kScriptMethodOnStateMachineExit = 27,
    kScriptMethodBuiltinCount = 28
};

// Mode of the signature errors: a script compile error that is also logged.
constexpr int32_t kScriptCacheErrorMode = 0x804;

struct SerializationCommandCache;

struct MonoScriptCache
{
    std::atomic<int32_t> refCount{1};
    MonoClass* klass = nullptr;
    // Built-in entries followed by one per engine message; empty until the method table is
    // built for the class.
    std::vector<ScriptingMethodMono> methods;
    // The class's own parameterless constructor, looked up once with the method table: every
    // new instance of the class runs it (null when the class declares none).
    MonoMethod* defaultConstructor = nullptr;
    int32_t scriptType = kScriptTypeNotInitialized;
    uint32_t key = 0;
    bool isStateMachineBehaviour = false;
    bool isSharedBetweenAnimators = false;
    SerializationCommandCache* serializationCommands = nullptr;

    // Adds one reference and registers the cache with the scripting manager.
    void Retain();
    // Gives one reference back; the last holder's release destroys the cache.
    void Release();
};

enum
{
    kScriptCacheKeySeed = 0xd00dd00d
};
// "<assembly>:<namespace>:<name>" of the class (nested names joined with "+"), or
// "ClassNotFound" for null.
std::string GetScriptClassKeyText(MonoClass* klass);
uint32_t GetScriptClassKey(const std::string& keyText);

// The registered cache of the class, else a new one; neither adds a reference.
MonoScriptCache* GetOrCreateMonoScriptCache(MonoClass* klass, MonoScript* script);
MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, const std::string& keyText, MonoScript* script);
void DestroyMonoScriptCache(MonoScriptCache* cache);

// Tests a method against the classes the engine will call it with: the exact parameter
// count, then each declared parameter class must be System.Object or a base of the
// expected class. Logs the reason and answers false when it does not fit.
bool CheckMethodSignature(MonoMethod* method, const char* className, MonoClass* const* expected, int count,
                          MonoScript* script);
bool CheckMethodSignature(MonoMethod* method, const char* className, MonoClass* expected0,
                          MonoClass* expected1, MonoScript* script);
bool CheckMethodSignature(MonoMethod* method, const char* className, MonoClass* expected0,
                          MonoClass* expected1, MonoClass* expected2, MonoScript* script);
// Tests a script's method for an engine message: none or one parameter, of a class the
// message's argument converts to.
bool CheckMessageSignature(MonoMethod* method, int messageID, MonoScript* script);

// The legacy networking module's record of script methods carrying the RPC attribute; null
// while that module is absent.
typedef void (*ScriptRPCCallback)(const char* methodName);
void SetScriptRPCCallback(ScriptRPCCallback callback);
ScriptRPCCallback GetScriptRPCCallback();

// The failure text of a script type ("Unknown" for an empty class name).
std::string FormatScriptTypeError(int scriptType, const std::string& className);
