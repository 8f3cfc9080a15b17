#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"

#include <cstring>
#include <new>

namespace
{
MonoFunctionTable& Mono()
{
    return gMonoFunctions;
}
} // namespace

bool IsValidScriptType(int scriptType)
{
    return scriptType == kScriptTypeMonoBehaviourDerived ||
           scriptType == kScriptTypeScriptableObjectDerived ||
           scriptType == kScriptTypeEditorScriptableObjectDerived;
}

uint32_t MurmurHash2(const void* key, size_t length, uint32_t seed)
{
    const uint32_t m = 0x5bd1e995u;
    const int r = 24;
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    const uint8_t* data = static_cast<const uint8_t*>(key);
    while (length >= 4)
    {
        uint32_t k;
        std::memcpy(&k, data, 4);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        length -= 4;
    }
    switch (length)
    {
    case 3:
        h ^= static_cast<uint32_t>(data[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= static_cast<uint32_t>(data[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= data[0];
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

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
    const char* nameSpace = scripting_class_get_namespace(outermost);
    return std::string(assembly != nullptr ? assembly : "") + ":" + (nameSpace != nullptr ? nameSpace : "") +
           ":" + name;
}

uint32_t GetScriptClassKey(const std::string& keyText)
{
    return MurmurHash2(keyText.data(), keyText.size(), kScriptCacheKeySeed);
}

MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, const std::string& keyText, MonoScript*)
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
    if (scripting_class_is_abstract(klass))
    {
        cache->scriptType = kScriptTypeClassIsAbstract;
        return cache;
    }
    if (scripting_class_is_generic(klass) || Mono().mono_class_is_inflated(klass))
    {
        cache->scriptType = kScriptTypeClassIsGeneric;
        return cache;
    }
    ScriptingManager* manager = GetScriptingManager();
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
    cache->isStateMachineBehaviour = common->stateMachineBehaviour != nullptr &&
                                     scripting_class_is_subclass_of(klass, common->stateMachineBehaviour);
    cache->isSharedBetweenAnimators =
        common->sharedBetweenAnimatorsAttribute != nullptr &&
        scripting_class_has_attribute(klass, common->sharedBetweenAnimatorsAttribute);
    return cache;
}

MonoScriptCache* GetOrCreateMonoScriptCache(MonoClass* klass, MonoScript* script)
{
    const std::string keyText = GetScriptClassKeyText(klass);
    ScriptingManager* manager = GetScriptingManager();
    MonoScriptCache* registered =
        manager != nullptr ? manager->GetMonoScriptCache(GetScriptClassKey(keyText)) : nullptr;
    // Two key texts may share a 32-bit key: a registered cache serves only its own class.
    if (registered != nullptr && registered->klass == klass)
        return registered;
    return CreateMonoScriptCache(klass, keyText, script);
}

void DestroyMonoScriptCache(MonoScriptCache* cache)
{
    // Script-field command lists are not built yet: a cache never owns one here.
    cache->~MonoScriptCache();
    free_alloc_internal(cache, kMemScriptManager);
}

void MonoScriptCache::Retain()
{
    refCount.fetch_add(1, std::memory_order_acq_rel);
    if (ScriptingManager* manager = GetScriptingManager())
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    const int32_t previous = refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (previous == 1)
    {
        DestroyMonoScriptCache(this);
        return;
    }
    ScriptingManager* manager = GetScriptingManager();
    if (manager != nullptr && manager->GetMonoScriptCache(key) == this)
        manager->NotifyScriptCacheRelease(key);
    else if (previous == 2)
        // A cache outside the registry (its key was taken by another class) is given its
        // creation reference back by its last holder.
        Release();
}

std::string FormatScriptTypeError(int scriptType, const std::string& className)
{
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
