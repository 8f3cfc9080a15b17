#pragma once
// MonoScript (class 115): the asset that names a script's managed class by assembly,
// namespace and class name, with its execution order. It holds one reference to the script
// cache of its class, rebuilt whenever the asset is awakened.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <cstdint>
#include <string>

struct MonoScriptCache;

class MonoScript : public TextAsset
{
    ZELVA_DECLARE_OBJECT_CLASS(MonoScript, "MonoScript", TextAsset, 115, false, false)
public:
    enum
    {
        kTransferVersion = 4,
        kScriptFieldMetaFlags = 0x10
    };

    MonoScript(MemLabelId label, ObjectCreationMode mode);
    ~MonoScript() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    std::string GetScriptClassName() const override { return m_ClassName; }

    // Sets the text, the names and the flag, clears the properties hash and adds the script
    // to the runtime script set.
    void Init(const std::string& scriptText, const std::string& className, const std::string& nameSpace,
              const std::string& assemblyName, bool isEditorScript);
    void InitFromClass(MonoClass* klass);
    // Resolves the class and takes a reference to its cache in place of the current one.
    void Rebuild();

    MonoClass* GetClass() const;
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // "Namespace.Class", or the class name alone when the namespace is empty.
    std::string GetScriptFullClassName() const;
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    const std::string& GetNameSpace() const { return m_Namespace; }
    const std::string& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void ReleaseScriptCache();

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    std::string m_ClassName;
    std::string m_Namespace;
    std::string m_AssemblyName;
    bool m_IsEditorScript;
};

// A new script asset for a class that has none (an instance ID, reset, the class's names,
// awakened as created from code).
MonoScript* CreateMonoScriptForClass(MonoClass* klass);

// Maps the assembly identifier of data of version 1 or older onto the assembly file name
// and, for the engine's own assemblies, the namespace.
void ConvertMonoScriptAssemblyIdentifier(const std::string& identifier, std::string& assemblyName,
                                         std::string& nameSpace);

template <class TransferFunction> void MonoScript::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kTransferVersion);
    // The text and the path of the text asset are not part of a script asset's record.
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kScriptFieldMetaFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kScriptFieldMetaFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kScriptFieldMetaFlags);
    transfer.Transfer(m_Namespace, "m_Namespace", kScriptFieldMetaFlags);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kScriptFieldMetaFlags);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        std::string identifier;
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
        ConvertMonoScriptAssemblyIdentifier(identifier, m_AssemblyName, m_Namespace);
    }
}
