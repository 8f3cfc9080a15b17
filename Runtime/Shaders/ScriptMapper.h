#pragma once
// ScriptMapper (class 94): the global manager that knows every shader by name. Looking a
// shader up by name goes through FindShader; legacy built-in names whose shaders now carry
// other names are translated through a fixed rename table.

#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Shader;

// The shader name map: the serialized relation (one name per shader, ordered by instance ID)
// and the look-up index rebuilt from it after every read (equal names keep insertion order).
struct NameToObjectMap
{
    std::map<int32_t, std::string> objectToName;
    std::multimap<std::string, int32_t> nameToObject;

    static const char* GetTypeString() { return "NameToObjectMap"; }
    static bool MightContainPPtr() { return true; }
    void RebuildIndex();
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class ScriptMapper : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(ScriptMapper, "ScriptMapper", GlobalGameManager, 94, false, false)
public:
    ScriptMapper(MemLabelId label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    // The shader of that exact name (a shader with all of hide flags 61 loses to another of
    // the same name), else the one of the name's new name in the rename table, else null.
    Shader* FindShader(const std::string& name);
    // Maps the shader under the name its source declares.
    void AddShader(Shader& shader);
    // A shader has at most one name: re-adding it under another name moves it.
    void AddBuiltinShader(const std::string& name, PPtr<Shader> shader);

    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    Shader* FindShaderExact(const std::string& name);

    bool m_PreloadShaders = false;
    NameToObjectMap m_Shaders;
};

// The current name of a legacy built-in shader name; false when the name is not in the table.
bool GetRenamedShaderName(const std::string& name, std::string& newName);

// The shader another shader names. With searchListOnly only the list's shaders are looked at
// (by declared name, or by the name's new name); otherwise the script mapper's FindShader
// answers and the found shader is appended to the list (when given and not in it yet). The
// result is parsed when its parse is pending.
Shader* FindShaderDependency(const std::string& name, std::vector<PPtr<Shader>>* list, bool searchListOnly);
// Parses a shader whose parse is still pending and finds its shadow-caster pass.
void EnsureShaderIsParsed(Shader& shader);
