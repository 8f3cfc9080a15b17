/*
 * Ties a script asset to its managed class and keeps the set of scripts that can be searched at
 * run time. Awakening an asset normally runs Rebuild, which resolves the stored names through the
 * MonoManager and takes a counted reference to the class's cache; the class and script type are
 * answered from that cache. Init enters a script into the set, and Find walks the set, loading
 * objects on demand and dropping entries that no longer lead to a script.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
void RegisterMonoScriptClass()
{
    MonoScript::RegisterClass();
}

// The constructor of this static object runs during static initialisation and enters the class
// callback, so no start-up code has to call it.
struct MonoScriptClassHooks
{
    MonoScriptClassHooks()
    {
        RegisterInitializeClassCallback(MonoScript::GetClassIDStatic(), &RegisterMonoScriptClass, nullptr,
                                        nullptr, nullptr);
    }
} s_MonoScriptClassHooks;
} // namespace

MonoScript::MonoScript(MemLabelId label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_ScriptCache(nullptr), m_IsEditorScript(false)
{
}

MonoScript::~MonoScript()
{
    ReleaseScriptCache();
}

void MonoScript::ReleaseScriptCache()
{
    if (m_ScriptCache != nullptr)
    {
        MonoScriptCache* cache = m_ScriptCache;
        // The field is cleared before the reference goes, so this script does not point at a
        // destroyed cache, and a second call, as from the destructor after MainThreadCleanup,
        // finds nothing to release.
        m_ScriptCache = nullptr;
        cache->Release();
    }
}

void MonoScript::MainThreadCleanup()
{
    ReleaseScriptCache();
    TextAsset::MainThreadCleanup();
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    TextAsset::AwakeFromLoad(mode);
    // A mode with bit 2 set keeps the current cache; the threaded awake has no such exception.
    if ((static_cast<int>(mode) & 2) == 0)
        Rebuild();
}

void MonoScript::AwakeFromLoadThreaded()
{
    TextAsset::AwakeFromLoadThreaded();
    Rebuild();
}

// The class is not resolved here: the cache stays as it was until the next Rebuild.
void MonoScript::Init(const std::string& scriptText, const std::string& className,
                      const std::string& nameSpace, const std::string& assemblyName, bool isEditorScript)
{
    SetScript(scriptText);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    if (ScriptingManager* manager = GetScriptingManager())
        manager->GetMonoScriptManager().RegisterRuntimeScript(*this);
}

void MonoScript::InitFromClass(MonoClass* klass)
{
    const char* assembly = scripting_class_get_assembly_name(klass);
    Init(std::string(), scripting_class_get_name(klass), scripting_class_get_namespace(klass),
         std::string(assembly != nullptr ? assembly : "") + ".dll", false);
}

void MonoScript::Rebuild()
{
    MonoManager* manager = GetMonoManager();
    const std::string className = GetScriptClassName();
    MonoClass* klass = manager != nullptr
                           ? manager->GetMonoClassWithAssemblyName(className.c_str(), m_Namespace.c_str(),
                                                                   m_AssemblyName.c_str())
                           : nullptr;
    ReleaseScriptCache();
    // A cache comes back even for a null class, marked as a missing script, but without a
    // reference for the caller; Retain takes it.
    m_ScriptCache = GetOrCreateMonoScriptCache(klass, this);
    m_ScriptCache->Retain();
}

MonoClass* MonoScript::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int MonoScript::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

std::string MonoScript::GetScriptFullClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

MonoScript* CreateMonoScriptForClass(MonoClass* klass)
{
    MonoScript* script = static_cast<MonoScript*>(
        Object::AllocateAndAssignInstanceID(MonoScript::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    script->Reset();
    script->InitFromClass(klass);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}

void ConvertMonoScriptAssemblyIdentifier(const std::string& identifier, std::string& assemblyName,
                                         std::string& nameSpace)
{
    // The two special identifiers also set the namespace; another one, such as "CSharp", gives
    // "Assembly - CSharp.dll" and leaves the namespace as it was read.
    if (identifier == "Zelva Engine Special")
    {
        assemblyName = "ZelvaEngine.dll";
        nameSpace = "ZelvaEngine";
    }
    else if (identifier == "Zelva Editor Special")
    {
        assemblyName = "ZelvaEditor.dll";
        nameSpace = "ZelvaEditor";
    }
    else
        assemblyName = "Assembly - " + identifier + ".dll";
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

// MonoScriptManager

void MonoScriptManager::RegisterRuntimeScript(MonoScript& script)
{
    m_RuntimeScripts.insert(PPtr<MonoScript>(&script));
}

template <class Match> MonoScript* MonoScriptManager::Find(Match match)
{
    for (Scripts::iterator it = m_RuntimeScripts.begin(); it != m_RuntimeScripts.end();)
    {
        const int32_t instanceID = it->GetInstanceID();
        Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
        if (object == nullptr && instanceID != 0)
            object = ReadObjectFromPersistentManager(instanceID);
        MonoScript* script = dynamic_zelva_object_cast<MonoScript>(object);
        if (script == nullptr)
        {
            // The entry leads to no script, even after an attempt to load it. erase returns the
            // following element, which is why the loop header does not advance.
            it = m_RuntimeScripts.erase(it);
            continue;
        }
        if (match(*script))
            return script;
        ++it;
    }
    return nullptr;
}

MonoScript* MonoScriptManager::FindRuntimeScript(const std::string& className)
{
    // Namespace and assembly are ignored: with A.Player and B.Player registered, "Player" gives
    // whichever comes first in the set.
    return Find([&](MonoScript& script) { return script.GetScriptClassName() == className; });
}

MonoScript* MonoScriptManager::FindRuntimeScript(MonoClass* klass)
{
    // Scripts whose class was not resolved report a null class, so a null argument would match the
    // first of them.
    if (klass == nullptr)
        return nullptr;
    return Find([&](MonoScript& script) { return script.GetClass() == klass; });
}
