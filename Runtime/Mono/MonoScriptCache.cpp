/*
 * Builds, shares and frees the record that tells the engine what kind of script a managed class is
 * and which of its methods to call. A request first looks for a registered cache under a hash of
 * the class's names; otherwise a new one is made, which classifies the class and, for a usable
 * one, fills the method table and reports its RPC methods. A method that breaks its callback's
 * rule leaves an empty entry. Retain registers the cache with the scripting manager, and Release
 * destroys it with the last reference. The checks read the manager's common classes, so the
 * manager has to exist before a class can be found usable.
 */
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptSerialization.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"

#include <cstring>
#include <map>
#include <new>

namespace
{
MonoFunctionTable& Mono()
{
    return gMonoFunctions;
}

// Null until a callback is set, and RPC methods are then not looked for at all.
ScriptRPCCallback s_ScriptRPCCallback = nullptr;

// The position of a name is its kScriptMethod index, so the order has to match that enumeration.
// "Start" and "Main" stand here twice on purpose: the first pair is for plain methods, and the
// second pair also admits coroutines.
const char* const kBuiltinMethodNames[kScriptMethodBuiltinCount] = {"Update",
                                                                    "LateUpdate",
                                                                    "FixedUpdate",
                                                                    "Awake",
                                                                    "Start",
                                                                    "Main",
                                                                    "OnRenderObject",
                                                                    "OnEnable",
                                                                    "OnDisable",
                                                                    "OnDisableINTERNAL",
                                                                    "Start",
                                                                    "Main",
                                                                    "OnRenderImage",
                                                                    "OnDrawGizmos",
                                                                    "OnGUI",
                                                                    "OnValidate",
                                                                    "OnSerializeNetworkView",
                                                                    "OnNetworkInstantiate",
                                                                    "OnDestroy",
                                                                    "OnAudioFilterRead",
                                                                    "OnDidApplyAnimationProperties",
                                                                    "OnStateEnter",
                                                                    "OnStateExit",
                                                                    "OnStateUpdate",
                                                                    "OnStateMove",
                                                                    "OnStateIK",
                                                                    "OnStateMachineEnter",
                                                                    "OnStateMachineExit"};

// Signature errors are script errors against the script, identified by the scripting
// manager.
void LogScriptCacheError(const std::string& message, MonoScript* script)
{
    // Both the manager and the script may be absent; an instance ID of 0 is then logged in their
    // place.
    ScriptingManager* manager = GetScriptingManager();
    ZELVA_LOG_NAMED_FILE(message.c_str(), "Runtime/Mono/MonoScriptCache", __LINE__, kScriptCacheErrorMode,
                         script != nullptr ? script->GetInstanceID() : 0,
                         manager != nullptr ? manager->GetInstanceID() : 0);
}

// Null when the runtime gives no type for the parameter; ParameterAccepts turns that into a
// refusal.
MonoClass* ParameterClass(MonoMethod* method, int index)
{
    MonoType* type = scripting_method_get_nth_param_type(method, index);
    return type != nullptr ? scripting_class_from_type(type) : nullptr;
}

MonoClass* ReturnClass(MonoMethod* method)
{
    MonoType* type = scripting_method_get_return_type(method);
    return type != nullptr ? scripting_class_from_type(type) : nullptr;
}

// A declared parameter class accepts the expected class when it is System.Object or the
// expected class derives from it (interfaces included). A missing expected class only
// matches System.Object.
bool ParameterAccepts(MonoClass* declared, MonoClass* expected, const CommonScriptingClasses& common)
{
    if (declared == nullptr)
        return false;
    if (declared == common.systemObject)
        return true;
    // The argument order matters: when the expected class D derives from B, a method that declares
    // B is accepted because it can take a D, while one that declares a class derived from D is
    // refused.
    return expected != nullptr && scripting_class_is_subclass_of(expected, declared);
}

// An expected class may be null, and appending a null pointer to a std::string is undefined
// behaviour, so the message gets an empty name instead.
const char* ClassNameOrEmpty(MonoClass* klass)
{
    return klass != nullptr ? scripting_class_get_name(klass) : "";
}
} // namespace

// The callback is used only while a cache is being created, so classes cached before this call are
// not reported to it afterwards.
void SetScriptRPCCallback(ScriptRPCCallback callback)
{
    s_ScriptRPCCallback = callback;
}

ScriptRPCCallback GetScriptRPCCallback()
{
    return s_ScriptRPCCallback;
}

// `expected` must hold `count` entries. The number of parameters is compared before their types,
// so the type loop does not ask for a parameter the method lacks. A mismatch logs one error
// against the script and ends the check; the caller then leaves the method out of the table.
bool CheckMethodSignature(MonoMethod* method, const char* className, MonoClass* const* expected, int count,
                          MonoScript* script)
{
    const char* methodName = scripting_method_get_name(method);
    if (scripting_method_get_param_count(method) != count)
    {
        const std::string prefix = std::string("Script error (") + className + "): " + methodName + ".\n";
        char buffer[1024];
        // snprintf cuts the text to 1023 characters and a terminator, so a very long class name
        // shortens the message rather than overrunning the buffer.
        snprintf(buffer, sizeof(buffer), "%sThe function must have exactly %i parameters.\n%s",
                 prefix.c_str(), count, "The function will be ignored.");
        LogScriptCacheError(buffer, script);
        return false;
    }
    ScriptingManager* manager = GetScriptingManager();
    // Without the common classes no type can be judged: the method is refused, and nothing is
    // logged.
    if (manager == nullptr)
        return false;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    for (int i = 0; i < count; ++i)
    {
        if (ParameterAccepts(ParameterClass(method, i), expected[i], common))
            continue;
        std::string message = std::string("Script error(") + className + "): " + methodName + ".\n" +
                              "The function parameters have to be of type: ";
        // The message lists the whole expected signature, not just the parameter that failed: two
        // classes A and B read "A and B".
        for (int e = 0; e < count; ++e)
        {
            if (e > 0)
                message += " and ";
            message += ClassNameOrEmpty(expected[e]);
        }
        message += ".\nThe function will be ignored.";
        LogScriptCacheError(message, script);
        return false;
    }
    return true;
}

// This form fixes the count at 2, so a method with another number of parameters is refused before
// a type is looked at; the next one does the same for 3.
bool CheckMethodSignature(MonoMethod* method, const char* className, MonoClass* expected0,
                          MonoClass* expected1, MonoScript* script)
{
    MonoClass* const expected[] = {expected0, expected1};
    return CheckMethodSignature(method, className, expected, 2, script);
}

bool CheckMethodSignature(MonoMethod* method, const char* className, MonoClass* expected0,
                          MonoClass* expected1, MonoClass* expected2, MonoScript* script)
{
    MonoClass* const expected[] = {expected0, expected1, expected2};
    return CheckMethodSignature(method, className, expected, 3, script);
}

// Tests a method against the parameter its message carries. A method without parameters fits
// whatever the message sends, one with two or more is refused, and one with a single parameter is
// compared with the message's parameter kind. A missing message handler or scripting manager
// refuses the method without a log line.
bool CheckMessageSignature(MonoMethod* method, int messageID, MonoScript* script)
{
    MessageHandler* handler = Zelva::GameObject::GetMessageHandlerPtr();
    ScriptingManager* manager = GetScriptingManager();
    if (handler == nullptr || manager == nullptr)
        return false;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    const MessageIdentifier identifier = handler->MessageIDToMessageIdentifier(messageID);
    const std::string prefix = std::string("Script error: ") + identifier.messageName + "\n";
    const char* suffix = "The message will be ignored.";
    const int count = scripting_method_get_param_count(method);
    if (count == 0)
        return true;
    if (count >= 2)
    {
        LogScriptCacheError(prefix + "The message must have 0 or 1 parameters.\n" + suffix, script);
        return false;
    }
    // From here on the method has exactly one parameter, so a message of kind 0, which carries
    // none, has nothing to fill it with.
    const int32_t kind = identifier.parameterClassId;
    if (kind == 0)
    {
        LogScriptCacheError(prefix + "The message may not have any parameters.\n" + suffix, script);
        return false;
    }
    MonoClass* declared = ParameterClass(method, 0);
    const char* scriptName = identifier.scriptParamName;
    bool accepted = false;
    // The alternatives run from the message's own script type name to its kind, and one match is
    // enough. The name, Object, collision and number tests want the very same class, not a base of
    // it. A kMessageParamScriptObject message takes whatever the method declares. The last branch
    // is for kinds that are themselves engine class IDs, which lie below kMessageParamInt.
    if (scriptName != nullptr && scriptName[0] != '\0' && declared != nullptr &&
        common.engineImage != nullptr &&
        declared == scripting_class_from_name(common.engineImage, "ZelvaEngine", scriptName))
        accepted = true;
    else if (declared != nullptr && declared == common.systemObject)
        accepted = true;
    else if (kind == kMessageParamCollision && declared != nullptr && declared == common.collision)
        accepted = true;
    else if (kind == kMessageParamCollision2D && declared != nullptr && declared == common.collision2D)
        accepted = true;
    else if (kind == kMessageParamScriptObject)
        accepted = true;
    else if (kind == kMessageParamBool && declared != nullptr && declared == common.boolean)
        accepted = true;
    else if (kind == kMessageParamInt && declared != nullptr && declared == common.int32)
        accepted = true;
    else if (kind == kMessageParamFloat && declared != nullptr && declared == common.floatSingle)
        accepted = true;
    else if (kind >= 0 && kind < kMessageParamInt && Object::ClassIDToRTTI(kind) != nullptr &&
             declared != nullptr)
    {
        // The test runs from the class the message sends to the declared one, so a method may
        // declare an engine base class of what it receives. A negative ID means that the declared
        // class stands for no engine class, and the method is refused before the ID is used
        // further.
        const int32_t declaredID = Scripting::GetClassIDOfScriptingClass(declared);
        accepted = declaredID >= 0 && Object::ClassIDToRTTI(declaredID) != nullptr &&
                   Object::IsDerivedFromClassID(kind, declaredID);
    }
    if (accepted)
        return true;
    // This choice serves the error text alone. Kinds such as bool, int and float have no branch of
    // their own and take the message's script parameter name; when that is null too, the type is
    // left blank.
    std::string expectedName;
    if (kind == kMessageParamCollision)
        expectedName = "Collision";
    else if (kind == kMessageParamCollision2D)
        expectedName = "Collision2D";
    else if (kind >= 0 && kind < kMessageParamInt && Object::ClassIDToRTTI(kind) != nullptr)
        expectedName = Object::ClassIDToString(kind);
    else if (scriptName != nullptr)
        expectedName = scriptName;
    LogScriptCacheError(prefix + "This message parameter has to be of type: " + expectedName + "\n" + suffix,
                        script);
    return false;
}

namespace
{
// Rule for the plain callbacks: no parameters; a coroutine only where the engine starts
// one (the second "Start" and "Main" entries), silently skipped at the first ones.
ScriptingMethodMono ApplyNoParameterRule(const ScriptingMethodMono& method, int index, const char* className,
                                         const CommonScriptingClasses& common, MonoScript* script)
{
    // A callback the class does not declare is no error: the empty entry passes through without a
    // log line.
    if (method.IsEmpty())
        return method;
    const char* name = scripting_method_get_name(method.method);
    if (scripting_method_get_param_count(method.method) != 0)
    {
        LogScriptCacheError(
            std::string("Script error (") + className + "): " + name + "() can not take parameters.", script);
        return ScriptingMethodMono();
    }
    MonoClass* returned = ReturnClass(method.method);
    // Only a declared return type of exactly IEnumerator makes a coroutine; a method that returns
    // some other type implementing it is handled as a plain one.
    if (returned != nullptr && common.iEnumerator != nullptr && returned == common.iEnumerator)
    {
        // "IEnumerator Start()" leaves the kScriptMethodStart entry empty and fills
        // kScriptMethodCoroutineStart, whereas "void Start()" fills both. The first entry
        // therefore tells whether the method can be called directly. A coroutine under another
        // name, such as Update, reaches the error below.
        if (index == kScriptMethodStart || index == kScriptMethodMain)
            return ScriptingMethodMono();
        if (index == kScriptMethodCoroutineStart || index == kScriptMethodCoroutineMain)
            return method;
        LogScriptCacheError(
            std::string("Script error (") + className + "): " + name + "() can not be a coroutine.", script);
        return ScriptingMethodMono();
    }
    return method;
}

// The state-machine callbacks: found in the class or its bases below StateMachineBehaviour
// (so its own empty declarations do not count), then tested against the form of their
// parameter count.
ScriptingMethodMono ApplyStateMachineRule(MonoClass* klass, int index, const char* className,
                                          const CommonScriptingClasses& common, MonoScript* script)
{
    // The look-up by name that BuildMethodTable prepared is not used here, because it also holds
    // the methods StateMachineBehaviour itself declares.
    const ScriptingMethodMono method =
        scripting_class_find_method_below(kBuiltinMethodNames[index], klass, common.stateMachineBehaviour);
    if (method.IsEmpty())
        return method;
    const int count = scripting_method_get_param_count(method.method);
    bool accepted = true;
    // The index has to be tested before the count, since three parameters mean different things:
    // up to OnStateIK they are animator, state info and int, but for OnStateMachineEnter and
    // OnStateMachineExit they are animator, int and controller playable. In both groups the
    // playable is the optional last parameter.
    if (index <= kScriptMethodOnStateIK)
    {
        if (count == 3)
            accepted = CheckMethodSignature(method.method, className, common.animator,
                                            common.animatorStateInfo, common.int32, script);
        else if (count == 4)
        {
            MonoClass* const expected[] = {common.animator, common.animatorStateInfo, common.int32,
                                           common.animatorControllerPlayable};
            accepted = CheckMethodSignature(method.method, className, expected, 4, script);
        }
    }
    else
    {
        if (count == 2)
            accepted = CheckMethodSignature(method.method, className, common.animator, common.int32, script);
        else if (count == 3)
            accepted = CheckMethodSignature(method.method, className, common.animator, common.int32,
                                            common.animatorControllerPlayable, script);
    }
    return accepted ? method : ScriptingMethodMono();
}

// Lays out the table as the built-in callbacks followed by one entry for each message ID, so
// message 3 sits at kScriptMethodBuiltinCount + 3. An entry that stays empty means the class has
// no usable method for it. The script is needed only to attach errors to it.
void BuildMethodTable(MonoScriptCache& cache, MonoClass* klass, MonoScript* script,
                      const CommonScriptingClasses& common)
{
    MessageHandler* handler = Zelva::GameObject::GetMessageHandlerPtr();
    // Without a handler the count is 0, so the message loop at the end does not run and the null
    // handler is not touched.
    const int messageCount = handler != nullptr ? handler->GetMessageCount() : 0;
    cache.methods.assign(kScriptMethodBuiltinCount + messageCount, ScriptingMethodMono());

    // Every method of the class and its bases up to the engine's Object class; derived
    // classes hide their bases' methods of the same name, and within one class the first
    // declared of several methods with one name wins.
    std::vector<ScriptingMethodMono> collected;
    for (MonoClass* current = klass; current != nullptr; current = scripting_class_get_parent(current))
    {
        // The call adds to the list, which thus runs from the most derived class to the base. The
        // engine's Object class is still collected, as the test for it comes after.
        scripting_class_get_methods(current, collected);
        if (current == common.engineObject)
            break;
    }
    std::map<std::string, ScriptingMethodMono> byName;
    // Walking backwards lets later writes win. For a class with Update() and Update(int) over a
    // base with Update(), the writes are the base's, then Update(int), then the class's own
    // Update(), which stays. Static methods are left out first, so they do not hide an inherited
    // instance method of the same name.
    for (auto it = collected.rbegin(); it != collected.rend(); ++it)
        if (it->IsInstance())
            byName[scripting_method_get_name(it->method)] = *it;
    auto find = [&byName](const char* name)
    {
        auto found = byName.find(name);
        return found != byName.end() ? found->second : ScriptingMethodMono();
    };

    const char* className = scripting_class_get_name(klass);
    for (int index = 0; index < kScriptMethodBuiltinCount; ++index)
    {
        const ScriptingMethodMono method = find(kBuiltinMethodNames[index]);
        ScriptingMethodMono& entry = cache.methods[index];
        // Callbacks with fixed parameters have a case of their own. An entry is written there only
        // after its check has passed, so a refused method leaves it empty.
        switch (index)
        {
        case kScriptMethodOnRenderImage:
            if (!method.IsEmpty() && CheckMethodSignature(method.method, className, common.renderTexture,
                                                          common.renderTexture, script))
                entry = method;
            break;
        case kScriptMethodOnSerializeNetworkView:
            if (!method.IsEmpty())
            {
                // Two forms are allowed: the bit stream alone, or the stream and the message info.
                // Any count other than 1 goes to the two-parameter check, so a method with three
                // parameters is told that it must have exactly 2.
                if (scripting_method_get_param_count(method.method) == 1)
                {
                    MonoClass* const expected[] = {common.bitStream};
                    if (CheckMethodSignature(method.method, className, expected, 1, script))
                        entry = method;
                }
                else if (CheckMethodSignature(method.method, className, common.bitStream,
                                              common.networkMessageInfo, script))
                    entry = method;
            }
            break;
        case kScriptMethodOnNetworkInstantiate:
            if (!method.IsEmpty())
            {
                MonoClass* const expected[] = {common.networkMessageInfo};
                if (CheckMethodSignature(method.method, className, expected, 1, script))
                    entry = method;
            }
            break;
        case kScriptMethodOnAudioFilterRead:
            if (!method.IsEmpty() &&
                CheckMethodSignature(method.method, className, common.floatArray, common.int32, script))
                entry = method;
            break;
        default:
            // This comparison relies on the state-machine callbacks being the last built-in
            // entries; a plain callback added after them would be tested by the wrong rule.
            if (index >= kScriptMethodOnStateEnter)
                entry = ApplyStateMachineRule(klass, index, className, common, script);
            else
                entry = ApplyNoParameterRule(method, index, className, common, script);
            break;
        }
    }

    for (int messageID = 0; messageID < messageCount; ++messageID)
    {
        const MessageIdentifier identifier = handler->MessageIDToMessageIdentifier(messageID);
        // A message that is not meant for scripts keeps its empty entry, even when the class has a
        // method of that name.
        if (!identifier.HasOption(MessageIdentifier::kSendToScripts))
            continue;
        const ScriptingMethodMono method = find(identifier.messageName);
        if (!method.IsEmpty() && CheckMessageSignature(method.method, messageID, script))
            cache.methods[kScriptMethodBuiltinCount + messageID] = method;
    }
}

// Hands the name of every instance method carrying the RPC attribute to the networking
// module's callback, most derived class first.
void RegisterRPCMethods(MonoClass* klass, const CommonScriptingClasses& common)
{
    // Both the callback and the RPC attribute class are optional; without either one there is
    // nothing to report.
    if (s_ScriptRPCCallback == nullptr || common.rpc == nullptr)
        return;
    for (MonoClass* current = klass; current != nullptr; current = scripting_class_get_parent(current))
    {
        // A fresh list for each class keeps the methods of classes already walked from being
        // reported again. Names are not made unique, however: a method that carries the attribute
        // in both a class and its base is handed over twice.
        std::vector<ScriptingMethodMono> methods;
        scripting_class_get_methods(current, methods);
        for (const ScriptingMethodMono& method : methods)
            if (method.IsInstance() && scripting_method_has_attribute(method.method, common.rpc))
                s_ScriptRPCCallback(scripting_method_get_name(method.method));
        if (current == common.engineObject)
            break;
    }
}
} // namespace

// True for the types whose class can be used as a script; a missing, abstract, generic, unrelated
// or not yet initialised one gives false.
bool IsValidScriptType(int scriptType)
{
    return scriptType == kScriptTypeMonoBehaviourDerived ||
           scriptType == kScriptTypeScriptableObjectDerived ||
           scriptType == kScriptTypeEditorScriptableObjectDerived;
}

// Builds "assembly:namespace:name", with the enclosing classes joined by "+". For Inner nested in
// Outer, in namespace Game of assembly Main, the text is "Main:Game:Outer+Inner". A null class
// gives one fixed text, so scripts with a missing class share a key.
std::string GetScriptClassKeyText(MonoClass* klass)
{
    if (klass == nullptr)
        return "ClassNotFound";
    std::string name = scripting_class_get_name(klass);
    MonoClass* outer = scripting_class_get_nesting_type(klass);
    MonoClass* outermost = klass;
    while (outer != nullptr)
    {
        name = std::string(scripting_class_get_name(outer)) + "+" + name;
        outermost = outer;
        outer = scripting_class_get_nesting_type(outer);
    }
    const char* assembly = scripting_class_get_assembly_name(klass);
    // A nested type has no namespace of its own in the metadata, so it is taken from the outermost
    // class.
    const char* nameSpace = scripting_class_get_namespace(outermost);
    return std::string(assembly != nullptr ? assembly : "") + ":" + (nameSpace != nullptr ? nameSpace : "") +
           ":" + name;
}

uint32_t GetScriptClassKey(const std::string& keyText)
{
    return MurmurHash2(keyText.data(), keyText.size(), kScriptCacheKeySeed);
}

// Classifies the class and stops at the first reason it cannot be a script, which leaves the
// method table unbuilt. The cache comes back unregistered; the caller's Retain registers it. It
// lives in labelled memory through placement new, so it has to go through DestroyMonoScriptCache
// and not through delete.
MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, const std::string& keyText, MonoScript* script)
{
    void* memory = malloc_internal(sizeof(MonoScriptCache), 16, kMemScriptManager, kAllocateOptionNone,
                                   __FILE__, __LINE__);
    MonoScriptCache* cache = new (memory) MonoScriptCache();
    cache->klass = klass;
    cache->key = GetScriptClassKey(keyText);
    if (klass == nullptr)
    {
        cache->scriptType = kScriptTypeScriptMissing;
        return cache;
    }
    // Tested before the generic case, so a class that is both abstract and generic is reported as
    // abstract.
    if (scripting_class_is_abstract(klass))
    {
        cache->scriptType = kScriptTypeClassIsAbstract;
        return cache;
    }
    // The first test is for an open definition such as Foo<T>, the second for a closed instance
    // such as Foo<int>.
    if (scripting_class_is_generic(klass) || Mono().mono_class_is_inflated(klass))
    {
        cache->scriptType = kScriptTypeClassIsGeneric;
        return cache;
    }
    ScriptingManager* manager = GetScriptingManager();
    // Without a scripting manager neither base class is known, and the class ends up as not
    // derived from MonoBehaviour.
    const CommonScriptingClasses* common = manager != nullptr ? &manager->GetCommonClasses() : nullptr;
    if (common != nullptr && common->monoBehaviour != nullptr &&
        scripting_class_is_subclass_of(klass, common->monoBehaviour))
        cache->scriptType = kScriptTypeMonoBehaviourDerived;
    else if (common != nullptr && common->scriptableObject != nullptr &&
             scripting_class_is_subclass_of(klass, common->scriptableObject))
        cache->scriptType = kScriptTypeScriptableObjectDerived;
    else
    {
        cache->scriptType = kScriptTypeClassNotDerivedFromMonoBehaviour;
        return cache;
    }
    // Reaching this line means one of the two base class tests succeeded, so `common` is not null
    // here.
    BuildMethodTable(*cache, klass, script, *common);
    cache->defaultConstructor = scripting_class_find_default_constructor(klass);
    RegisterRPCMethods(klass, *common);
    cache->isStateMachineBehaviour = common->stateMachineBehaviour != nullptr &&
                                     scripting_class_is_subclass_of(klass, common->stateMachineBehaviour);
    cache->isSharedBetweenAnimators =
        common->sharedBetweenAnimatorsAttribute != nullptr &&
        scripting_class_has_attribute(klass, common->sharedBetweenAnimatorsAttribute);
    return cache;
}

// Returns a cache without taking a reference for the caller, who has to call Retain to keep it.
// Until that call a newly made cache is not in the registry, and with no manager every call makes
// a new one.
MonoScriptCache* GetOrCreateMonoScriptCache(MonoClass* klass, MonoScript* script)
{
    ScriptingManager* manager = GetScriptingManager();
    // The script's own cache, while it is the registered one of its class, is what the key
    // look-up below would find: the key text need not be built for it.
    if (MonoScriptCache* own = script != nullptr ? script->GetScriptCache() : nullptr)
        if (own->klass == klass && klass != nullptr && manager != nullptr &&
            manager->GetMonoScriptCache(own->key) == own)
            return own;
    const std::string keyText = GetScriptClassKeyText(klass);
    MonoScriptCache* registered =
        manager != nullptr ? manager->GetMonoScriptCache(GetScriptClassKey(keyText)) : nullptr;
    // Two key texts may share a 32-bit key: a registered cache serves only its own class.
    if (registered != nullptr && registered->klass == klass)
        return registered;
    // Reached when the class has no registered cache, or when another class holds its key. In the
    // second case the new cache may live outside the registry, which Release allows for.
    return CreateMonoScriptCache(klass, keyText, script);
}

void DestroyMonoScriptCache(MonoScriptCache* cache)
{
    // The serialization commands are freed while the cache is still whole, and the pointer is
    // cleared so that the destructor does not see a freed one. The explicit destructor call and
    // the labelled free undo the placement new and the allocation in CreateMonoScriptCache.
    DestroySerializationCommandCache(cache->serializationCommands);
    cache->serializationCommands = nullptr;
    cache->~MonoScriptCache();
    free_alloc_internal(cache, kMemScriptManager);
}

void MonoScriptCache::Retain()
{
    // Counted first, so the registry is handed a cache that already includes this holder.
    // Registration is repeated with each Retain, not just the first.
    refCount.fetch_add(1, std::memory_order_acq_rel);
    if (ScriptingManager* manager = GetScriptingManager())
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    const int32_t previous = refCount.fetch_sub(1, std::memory_order_acq_rel);
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The return is essential: the lines below read `key`, which is gone once the cache is
    // destroyed.
    if (previous == 1)
    {
        DestroyMonoScriptCache(this);
        return;
    }
    ScriptingManager* manager = GetScriptingManager();
    // For a registered cache the manager is told of the release and decides what follows. An
    // unregistered one goes from 1 at creation to 2 with its holder's Retain; that holder's
    // Release sees 2 and calls itself once more, which sees 1 and destroys the cache.
    if (manager != nullptr && manager->GetMonoScriptCache(key) == this)
        manager->NotifyScriptCacheRelease(key);
    else if (previous == 2)
        // A cache outside the registry (its key was taken by another class) is given its
        // creation reference back by its last holder.
        Release();
}

// Usable script types, like any value without a case, give an empty text, so a caller can tell
// them from an error.
std::string FormatScriptTypeError(int scriptType, const std::string& className)
{
    // An empty class name is shown as 'Unknown', as in "The class named 'Unknown' is abstract."
    const std::string name = className.empty() ? "Unknown" : className;
    switch (scriptType)
    {
    case kScriptTypeNotInitialized:
        return "The class named '" + name + "' is not yet initialized!";
    case kScriptTypeClassNotDerivedFromMonoBehaviour:
        return "The class named '" + name + "' is not derived from MonoBehaviour or ScriptableObject!";
    case kScriptTypeClassMissing:
        return "The class named '" + name + "' does not exist!";
    case kScriptTypeClassIsAbstract:
        return "The class named '" + name + "' is abstract. The script class can't be abstract!";
    case kScriptTypeClassIsInterface:
        return "The class named '" + name + "' is an interface. The script can't be an interface!";
    case kScriptTypeClassIsGeneric:
        return "The class named '" + name + "' is generic. Generic MonoBehaviours are not supported!";
    case kScriptTypeScriptMissing:
        return "The referenced script on this Behaviour is missing!";
    default:
        return "";
    }
}
