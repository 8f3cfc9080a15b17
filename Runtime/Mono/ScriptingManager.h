#pragma once
// ScriptingManager: the tables that map engine classes to managed classes and back, the
// class tag written into every managed class that stands for an engine class, and the
// record of frequently used managed classes and methods. MonoManager derives from it.

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct MonoScriptCache;

// Frequently used managed classes (null when missing) and methods (empty when missing),
// filled once per assembly load.
struct CommonScriptingClasses
{
#define CSC_CLASS(member, ns, name, assembly, logged) MonoClass* member;
#define CSC_METHOD(member, ns, klass, method, assembly, logged) ScriptingMethodMono member;
#define CSC_BUILTIN(member, ns, name) MonoClass* member;
#define CSC_UNUSED(member) MonoClass* member;
#define CSC_IMAGE(member) MonoImage* member;
#define CSC_ENUM(member) MonoClass* member;
#define CSC_FLOAT_ARRAY(member) MonoClass* member;
#include "Runtime/Mono/CommonScriptingClassList.h"
#undef CSC_CLASS
#undef CSC_METHOD
#undef CSC_BUILTIN
#undef CSC_UNUSED
#undef CSC_IMAGE
#undef CSC_ENUM
#undef CSC_FLOAT_ARRAY
};

void FillCommonScriptingClasses(CommonScriptingClasses& record);
void ClearCommonScriptingClasses(CommonScriptingClasses& record);

// Look-ups that log what they miss ("Unable to find type [%s]%s.%s" / "Unable to find
// method %s in [%s]%s.%s", mode 1).
MonoClass* GetScriptingClassLogged(const char* className, const char* nameSpace,
                                   const char* assemblyFileName);
ScriptingMethodMono GetScriptingMethodLogged(const char* methodName, const char* assemblyFileName,
                                             const char* nameSpace, const char* className);

// The tag of a managed class that stands for an engine class: class ID * 4 + 1, plus 2
// when the class ID is sealed.
int32_t MakeScriptingClassTag(int32_t classID, bool isSealed);

class ScriptingManager : public GlobalGameManager
{
public:
    ScriptingManager(MemLabelId label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }
    CommonScriptingClasses& GetCommonClassesMutable() { return m_CommonClasses; }

    // No bounds check: the class ID must lie within the table.
    MonoClass* ClassIDToScriptingClass(int32_t classID) const { return m_ClassIDToClass[classID]; }
    int32_t GetClassTableSize() const { return static_cast<int32_t>(m_ClassIDToClass.size()); }
    // Exact managed counterparts only; -1 for any other class.
    int32_t ClassIDForScriptingClass(MonoClass* klass) const;

    virtual void RebuildClassIDToScriptingClass();
    virtual bool IsTrustedToken(const std::string&) { return false; }

    MonoObject* CreateInstance(MonoClass* klass);

    // The runtime script set, serialized by MonoManager as "m_Scripts".
    MonoScriptManager& GetMonoScriptManager() { return m_MonoScriptManager; }

    // The registry of script caches by the key of their class. It holds no reference of
    // its own beyond a cache's creation reference; a lock guards it because script assets
    // also rebuild their caches on the loading thread.
    // Registers the cache unless its key already has a cache.
    void RegisterScriptCache(MonoScriptCache* cache);
    MonoScriptCache* GetMonoScriptCache(uint32_t key);
    MonoScriptCache* GetMonoScriptCache(const std::string& classKeyText);
    // Erases the entry and frees the cache when only its creation reference is left.
    void NotifyScriptCacheRelease(uint32_t key);
    // Every registered cache in key order.
    void GetAllMonoScriptCaches(std::vector<MonoScriptCache*>& caches);

    // What a script class's attributes say about the other components of its game object:
    // the classes it requires and the base class that allows one such component only. They
    // are read through the engine assembly's helpers once per class (attributes cannot change
    // while the class is loaded); the record names the helpers it was read with, so a change
    // of helpers reads it again. The records go with the class tables.
    struct ScriptComponentRules
    {
        std::vector<MonoClass*> required;
        MonoClass* singleInclusionBase = nullptr;
        MonoMethod* requiredHelper = nullptr;
        MonoMethod* singleInclusionHelper = nullptr;
    };
    // A copy of the class's record; false when none was stored.
    bool FindScriptComponentRules(MonoClass* klass, ScriptComponentRules& rules);
    void StoreScriptComponentRules(MonoClass* klass, const ScriptComponentRules& rules);

protected:
    void ClearClassTables();

    MonoScriptManager m_MonoScriptManager;
    std::map<uint32_t, MonoScriptCache*> m_ScriptCaches;
    Mutex m_ScriptCacheMutex;
    CommonScriptingClasses m_CommonClasses;
    std::vector<MonoClass*> m_ClassIDToClass;
    std::vector<std::pair<MonoClass*, int32_t>> m_ScriptingClassToClassID;
    std::unordered_map<MonoClass*, ScriptComponentRules> m_ScriptComponentRules;
    Mutex m_ScriptComponentRulesMutex;
};

namespace Scripting
{
// The engine class a managed class (also a script class) belongs to, or -1.
int32_t GetClassIDOfScriptingClass(MonoClass* klass);
} // namespace Scripting
