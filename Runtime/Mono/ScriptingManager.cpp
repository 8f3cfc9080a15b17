#include "Runtime/Mono/ScriptingManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
MonoFunctionTable& Mono()
{
    return gMonoFunctions;
}

const char* const kEngineNamespaces[] = {"ZelvaEngine", "ZelvaEngine.Audio",
                                         "ZelvaEngine.Experimental.Director"};

// The managed class named like the engine class in the engine assembly, when it derives
// from the managed Object class.
MonoClass* ExactManagedClass(int32_t classID, MonoClass* objectClass)
{
    const char* name = Object::ClassIDToString(classID);
    if (name == nullptr || objectClass == nullptr)
        return nullptr;
    for (const char* nameSpace : kEngineNamespaces)
    {
        MonoClass* klass = scripting_class_find("ZelvaEngine.dll", nameSpace, name);
        if (klass != nullptr)
            return scripting_class_is_subclass_of(klass, objectClass) ? klass : nullptr;
    }
    return nullptr;
}
} // namespace

int32_t MakeScriptingClassTag(int32_t classID, bool isSealed)
{
    return classID * 4 + 1 + (isSealed ? 2 : 0);
}

MonoClass* GetScriptingClassLogged(const char* className, const char* nameSpace, const char* assemblyFileName)
{
    MonoClass* klass = scripting_class_find(assemblyFileName, nameSpace, className);
    if (klass == nullptr)
    {
        char buffer[1024];
        std::snprintf(buffer, sizeof(buffer), "Unable to find type [%s]%s.%s", assemblyFileName, nameSpace,
                      className);
        ErrorString(buffer);
    }
    return klass;
}

ScriptingMethodMono GetScriptingMethodLogged(const char* methodName, const char* assemblyFileName,
                                             const char* nameSpace, const char* className)
{
    ScriptingMethodMono method = scripting_method_find(assemblyFileName, nameSpace, className, methodName);
    if (method.IsEmpty())
    {
        char buffer[1024];
        std::snprintf(buffer, sizeof(buffer), "Unable to find method %s in [%s]%s.%s", methodName,
                      assemblyFileName, nameSpace, className);
        ErrorString(buffer);
    }
    return method;
}

void ClearCommonScriptingClasses(CommonScriptingClasses& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
}

void FillCommonScriptingClasses(CommonScriptingClasses& record)
{
#define CSC_CLASS(member, ns, name, assembly, logged)                                                        \
    record.member =                                                                                          \
        (logged) ? GetScriptingClassLogged(name, ns, assembly) : scripting_class_find(assembly, ns, name);
#define CSC_METHOD(member, ns, klass, method, assembly, logged)                                              \
    record.member = (logged) ? GetScriptingMethodLogged(method, assembly, ns, klass)                         \
                             : scripting_method_find(assembly, ns, klass, method);
#define CSC_BUILTIN(member, ns, name) record.member = GetBuiltinMonoClass(name, ns, false);
#define CSC_UNUSED(member) record.member = nullptr;
#define CSC_IMAGE(member)
#define CSC_ENUM(member) record.member = Mono().mono_get_enum_class();
#define CSC_FLOAT_ARRAY(member)
#include "Runtime/Mono/CommonScriptingClassList.h"
#undef CSC_CLASS
#undef CSC_METHOD
#undef CSC_BUILTIN
#undef CSC_UNUSED
#undef CSC_IMAGE
#undef CSC_ENUM
#undef CSC_FLOAT_ARRAY
    record.engineImage =
        record.engineObject != nullptr ? Mono().mono_class_get_image(record.engineObject) : nullptr;
    record.floatArray =
        record.floatSingle != nullptr ? Mono().mono_array_class_get(record.floatSingle, 1) : nullptr;
}

ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    ClearCommonScriptingClasses(m_CommonClasses);
    StoreManagerInContext(ManagerContext::kMonoManager, this);
}

ScriptingManager::~ScriptingManager() = default;

int32_t ScriptingManager::ClassIDForScriptingClass(MonoClass* klass) const
{
    auto found = std::lower_bound(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), klass,
                                  [](const std::pair<MonoClass*, int32_t>& pair, MonoClass* key)
                                  { return pair.first < key; });
    return found != m_ScriptingClassToClassID.end() && found->first == klass ? found->second : -1;
}

void ScriptingManager::ClearClassTables()
{
    m_ClassIDToClass.clear();
    m_ScriptingClassToClassID.clear();
    Mutex::AutoLock lock(m_ScriptComponentRulesMutex);
    m_ScriptComponentRules.clear();
}

bool ScriptingManager::FindScriptComponentRules(MonoClass* klass, ScriptComponentRules& rules)
{
    Mutex::AutoLock lock(m_ScriptComponentRulesMutex);
    auto found = m_ScriptComponentRules.find(klass);
    if (found == m_ScriptComponentRules.end())
        return false;
    rules = found->second;
    return true;
}

void ScriptingManager::StoreScriptComponentRules(MonoClass* klass, const ScriptComponentRules& rules)
{
    Mutex::AutoLock lock(m_ScriptComponentRulesMutex);
    m_ScriptComponentRules[klass] = rules;
}

void ScriptingManager::RebuildClassIDToScriptingClass()
{
    std::vector<ClassIDType> classIDs;
    Object::FindAllDerivedClasses(0, classIDs, false);
    const int32_t largest = classIDs.empty() ? -1 : *std::max_element(classIDs.begin(), classIDs.end());
    m_ClassIDToClass.assign(static_cast<size_t>(largest + 1), nullptr);
    m_ScriptingClassToClassID.clear();
    {
        // The assemblies changed: the classes of the stored rules may be gone.
        Mutex::AutoLock lock(m_ScriptComponentRulesMutex);
        m_ScriptComponentRules.clear();
    }

    MonoClass* objectClass = scripting_class_find("ZelvaEngine.dll", "ZelvaEngine", "Object");
    if (objectClass == nullptr)
        return;
    for (ClassIDType classID : classIDs)
    {
        MonoClass* exact = ExactManagedClass(classID, objectClass);
        MonoClass* entry = exact;
        if (entry == nullptr && classID != 0)
            for (ClassIDType super = Object::GetSuperClassID(classID); entry == nullptr && super >= 0;
                 super = super == 0 ? -1 : Object::GetSuperClassID(super))
                entry = ExactManagedClass(super, objectClass);
        m_ClassIDToClass[classID] = entry;
        if (exact != nullptr)
        {
            m_ScriptingClassToClassID.emplace_back(exact, classID);
            scripting_class_set_userdata(exact, classID, Object::IsClassIDSealed(classID));
        }
    }
    std::stable_sort(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(),
                     [](const std::pair<MonoClass*, int32_t>& a, const std::pair<MonoClass*, int32_t>& b)
                     { return a.first < b.first; });
    m_ScriptingClassToClassID.erase(
        std::unique(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(),
                    [](const std::pair<MonoClass*, int32_t>& a, const std::pair<MonoClass*, int32_t>& b)
                    { return a.first == b.first; }),
        m_ScriptingClassToClassID.end());
}

void ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    Mutex::AutoLock lock(m_ScriptCacheMutex);
    MonoScriptCache*& entry = m_ScriptCaches[cache->key];
    if (entry == nullptr)
        entry = cache;
}

MonoScriptCache* ScriptingManager::GetMonoScriptCache(uint32_t key)
{
    Mutex::AutoLock lock(m_ScriptCacheMutex);
    std::map<uint32_t, MonoScriptCache*>::const_iterator found = m_ScriptCaches.find(key);
    return found != m_ScriptCaches.end() ? found->second : nullptr;
}

MonoScriptCache* ScriptingManager::GetMonoScriptCache(const std::string& classKeyText)
{
    return GetMonoScriptCache(GetScriptClassKey(classKeyText));
}

void ScriptingManager::NotifyScriptCacheRelease(uint32_t key)
{
    MonoScriptCache* released = nullptr;
    {
        Mutex::AutoLock lock(m_ScriptCacheMutex);
        std::map<uint32_t, MonoScriptCache*>::iterator found = m_ScriptCaches.find(key);
        if (found == m_ScriptCaches.end() || found->second == nullptr)
            return;
        if (found->second->refCount.load(std::memory_order_acquire) <= 1)
        {
            released = found->second;
            m_ScriptCaches.erase(found);
        }
    }
    if (released != nullptr)
        released->Release();
}

void ScriptingManager::GetAllMonoScriptCaches(std::vector<MonoScriptCache*>& caches)
{
    Mutex::AutoLock lock(m_ScriptCacheMutex);
    caches.reserve(caches.size() + m_ScriptCaches.size());
    for (const std::pair<const uint32_t, MonoScriptCache*>& entry : m_ScriptCaches)
        caches.push_back(entry.second);
}

MonoObject* ScriptingManager::CreateInstance(MonoClass* klass)
{
    return klass != nullptr ? scripting_object_new(klass) : nullptr;
}

namespace Scripting
{
int32_t GetClassIDOfScriptingClass(MonoClass* klass)
{
    ScriptingManager* manager = GetScriptingManager();
    if (manager == nullptr || klass == nullptr)
        return -1;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    if (common.engineObject == nullptr || !scripting_class_is_subclass_of(klass, common.engineObject))
        return -1;
    const bool isScript =
        (common.monoBehaviour != nullptr && scripting_class_is_subclass_of(klass, common.monoBehaviour)) ||
        (common.scriptableObject != nullptr &&
         scripting_class_is_subclass_of(klass, common.scriptableObject));
    int32_t classID = -1;
    for (MonoClass* current = klass; current != nullptr; current = scripting_class_get_parent(current))
    {
        const char* name = scripting_class_get_name(current);
        if (current == common.scriptableObject)
            name = "MonoBehaviour";
        classID = Object::StringToClassID(name);
        if (classID >= 0 && classID < Object::ms_MaxClassID)
        {
            if (Object::IsDerivedFromClassID(classID, 114) == isScript)
                return classID;
            classID = -1;
        }
    }
    return classID;
}
} // namespace Scripting
