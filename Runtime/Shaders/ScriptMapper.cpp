/*
 * Keeps a relation between shader references and names, and finds shaders through it. The map from
 * instance ID to name is the one transferred; the index from name to ID is derived from it and
 * rebuilt after reading. A search by name tries the exact name first and then, once, the name the
 * rename tables give for it. Dependency searches go through the mapper or through a caller's list,
 * parse a shader before handing it out, and let the list collect what the mapper found.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cstring>

namespace
{
// Under this transfer instruction flag the shader map is transferred only when shaders are
// preloaded.
const uint32_t kScriptMapperShaderMapOptionalFlag = 0x2000000;
// Hide flags a shader must carry all of to lose to a later shader of the same name.
const int kScriptMapperHiddenShaderFlags = 61;

// Wraps the map by reference so that a transfer uses the traits below and fills the caller's map
// in place. The map must outlive the wrapper.
struct ShaderObjectToNameField
{
    std::map<int32_t, std::string>& objectToName;
};

struct ShaderRenamePair
{
    const char* oldName;
    const char* newName;
};

// Old names that map to "Legacy Shaders/" followed by the same name.
const char* const kScriptMapperLegacyNames[] = {
    "Diffuse",
    "Bumped Specular",
    "Bumped Diffuse",
    "VertexLit",
    "Parallax Specular",
    "Parallax Diffuse",
    "Specular",
    "Diffuse Detail",
    "Decal",
    "Reflective/Bumped Diffuse",
    "Reflective/VertexLit",
    "Reflective/Parallax Specular",
    "Reflective/Parallax Diffuse",
    "Reflective/Specular",
    "Reflective/Diffuse",
    "Reflective/Bumped VertexLit",
    "Reflective/Bumped Specular",
    "Reflective/Bumped Unlit",
    "Self-Illumin/Bumped Diffuse",
    "Self-Illumin/Parallax Specular",
    "Self-Illumin/Parallax Diffuse",
    "Self-Illumin/Specular",
    "Self-Illumin/Diffuse",
    "Self-Illumin/Bumped Specular",
    "Self-Illumin/VertexLit",
    "Transparent/Bumped Diffuse",
    "Transparent/VertexLit",
    "Transparent/Parallax Specular",
    "Transparent/Parallax Diffuse",
    "Transparent/Specular",
    "Transparent/Diffuse",
    "Transparent/Bumped Specular",
    "Transparent/Cutout/VertexLit",
    "Transparent/Cutout/Soft Edge Unlit",
    "Transparent/Cutout/Specular",
    "Transparent/Cutout/Diffuse",
    "Transparent/Cutout/Bumped Specular",
    "Transparent/Cutout/Bumped Diffuse",
    "Lightmapped/VertexLit",
    "Lightmapped/Diffuse",
    "Lightmapped/Specular",
    "Lightmapped/Bumped Diffuse",
    "Lightmapped/Bumped Specular",
    "Diffuse Fast",
};

// The other renames (a leading blank is part of the old name).
const ShaderRenamePair kScriptMapperRenames[] = {
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};

// The constructor runs during static initialization and only hands over a callback; the class
// itself is registered when that callback is called.
struct ScriptMapperClassHooks
{
    static void Register() { ScriptMapper::RegisterClass(); }
    ScriptMapperClassHooks()
    {
        RegisterInitializeClassCallback(ScriptMapper::GetClassIDStatic(), &Register, nullptr, nullptr,
                                        nullptr);
    }
} s_ScriptMapperClassHooks;
} // namespace

// "m_ObjectToName": a "map" of ("first": reference, "second": name) pairs in instance-ID
// order. Reading replaces the relation; a later pair for a reference already read is dropped.
template <> struct SerializeTraits<ShaderObjectToNameField>
{
    // Unlike the map's own elements, whose key is a const integer, these pairs can be read into,
    // and their key is transferred as a shader reference.
    typedef std::pair<PPtr<Shader>, std::string> value_type;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction>
    static void Transfer(ShaderObjectToNameField& data, TransferFunction& transfer)
    {
        std::vector<value_type> pairs;
        // When not reading, the pairs start as a copy of the map; when reading, they start empty
        // and the transfer fills them.
        if (!transfer.IsReading())
        {
            pairs.reserve(data.objectToName.size());
            for (const auto& entry : data.objectToName)
                pairs.emplace_back(PPtr<Shader>::FromInstanceID(entry.first), entry.second);
        }
        transfer.TransferArray(pairs, 0u);
        // A remap that reads references back may change the IDs. They are the map's keys and
        // cannot be altered in place, so the map is refilled from the pairs, as after a read.
        if (transfer.IsReading() || (transfer.IsRemapPPtrTransfer() && transfer.IsReadingPPtr()))
        {
            data.objectToName.clear();
            for (const value_type& pair : pairs)
                data.objectToName.emplace(pair.first.GetInstanceID(), pair.second);
        }
    }
};

// Starts from an empty index, as names from before the read would otherwise remain findable.
// Entries go in by ascending instance ID, the order of the source map.
void NameToObjectMap::RebuildIndex()
{
    nameToObject.clear();
    for (const auto& entry : objectToName)
        nameToObject.emplace(entry.second, entry.first);
}

// Transfers the map by ID alone and derives the name index from it after a read.
template <class TransferFunction> void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    ShaderObjectToNameField field{objectToName};
    transfer.Transfer(field, "m_ObjectToName");
    if (transfer.IsReading())
        RebuildIndex();
}

ScriptMapper::ScriptMapper(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

// The maps hold shader references only: the shaders themselves are left alone.
ScriptMapper::~ScriptMapper()
{
    m_Shaders.nameToObject.clear();
    m_Shaders.objectToName.clear();
}

// When the optional flag is set and preloading is off, the maps keep their present content. In
// streamed data the map precedes the preload flag, so a reader must reach the same decision as the
// writer did.
template <class TransferFunction> void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Decided with the value held before this transfer: the flag is stored after the map.
    if ((transfer.GetFlags() & kScriptMapperShaderMapOptionalFlag) == 0 || m_PreloadShaders)
        transfer.Transfer(m_Shaders, "m_Shaders");
    // The preload flag holds no reference, so a remap has nothing to do with it.
    if (!transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
        transfer.Align();
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

Shader* ScriptMapper::FindShaderExact(const std::string& name)
{
    Shader* result = nullptr;
    auto range = m_Shaders.nameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        // An ID in the index may resolve to no shader; such an entry is passed over, not removed.
        Shader* shader = PPtr<Shader>::FromInstanceID(it->second);
        if (shader == nullptr)
            continue;
        // The first shader that resolves is taken whatever its flags; a later one replaces it
        // unless TestHideFlag holds for that later one. With A plain and B hidden the result is A,
        // with A hidden and B plain it is B, with both plain B, with both hidden A.
        if (result == nullptr || !shader->TestHideFlag(kScriptMapperHiddenShaderFlags))
            result = shader;
    }
    return result;
}

// The exact name comes first, so a shader registered under an old name wins over its renamed
// successor. For "Diffuse" with no such shader, "Legacy Shaders/Diffuse" is tried. Null when
// neither is found.
Shader* ScriptMapper::FindShader(const std::string& name)
{
    if (Shader* shader = FindShaderExact(name))
        return shader;
    std::string newName;
    if (GetRenamedShaderName(name, newName))
        return FindShaderExact(newName);
    return nullptr;
}

void ScriptMapper::AddShader(Shader& shader)
{
    AddBuiltinShader(shader.GetNameFromSource(), PPtr<Shader>(&shader));
}

// Registering an ID again replaces its earlier name, while other shaders may share the same name.
// The name must not refer to a string stored in the maps for this ID, since those are erased
// before it is read.
void ScriptMapper::AddBuiltinShader(const std::string& name, PPtr<Shader> shader)
{
    const int32_t id = shader.GetInstanceID();
    // The index is keyed by name, so removing an ID means walking all of it.
    for (auto it = m_Shaders.nameToObject.begin(); it != m_Shaders.nameToObject.end();)
        it = it->second == id ? m_Shaders.nameToObject.erase(it) : std::next(it);
    // emplace leaves an existing key as it is, so without this erase the old name would stay.
    m_Shaders.objectToName.erase(id);
    m_Shaders.objectToName.emplace(id, name);
    m_Shaders.nameToObject.emplace(name, id);
}

// Compares whole names, case and blanks included: "Decal" matches the first table and " Decal" the
// second, both giving "Legacy Shaders/Decal". When nothing matches, newName is left untouched. No
// new name is itself an old one, so a single step is enough.
bool GetRenamedShaderName(const std::string& name, std::string& newName)
{
    static const std::string kLegacyPrefix = "Legacy Shaders/";
    for (const char* legacy : kScriptMapperLegacyNames)
        if (name == legacy)
        {
            newName = kLegacyPrefix + legacy;
            return true;
        }
    for (const ShaderRenamePair& pair : kScriptMapperRenames)
        if (name == pair.oldName)
        {
            newName = pair.newName;
            return true;
        }
    return false;
}

// Does nothing unless a parse is pending, so callers may call it freely before using a shader. The
// shadow caster pass is looked up after the parse, which supplies the passes.
void EnsureShaderIsParsed(Shader& shader)
{
    if (!shader.IsParsePending())
        return;
    const std::string& script = shader.GetScript();
    shader.Parse(script.data(), script.size());
    shader.FindShadowCasterPass();
}

// With searchListOnly the mapper is not consulted and the list is not changed; a null list then
// finds nothing. Otherwise the mapper searches, and a null list only means that the result is not
// recorded.
Shader* FindShaderDependency(const std::string& name, std::vector<PPtr<Shader>>* list, bool searchListOnly)
{
    Shader* result = nullptr;
    if (searchListOnly)
    {
        // The rename is worked out once for the whole list. Old and new name count equally, so
        // list order decides: for "Diffuse", a "Legacy Shaders/Diffuse" standing before a
        // "Diffuse" is returned, whereas FindShader would prefer the exact name.
        std::string newName;
        const bool renamed = GetRenamedShaderName(name, newName);
        if (list != nullptr)
            for (const PPtr<Shader>& reference : *list)
            {
                if (reference.IsNull())
                    continue;
                // A reference that is not null can still resolve to no shader.
                Shader* shader = reference;
                if (shader == nullptr)
                    continue;
                // Parsing comes before the name comparison, so each shader ahead of the match is
                // parsed too, even though it is not returned.
                EnsureShaderIsParsed(*shader);
                if (shader->GetNameFromSource() == name ||
                    (renamed && shader->GetNameFromSource() == newName))
                {
                    result = shader;
                    break;
                }
            }
    }
    else if (ScriptMapper* mapper = GetScriptMapper())
        result = mapper->FindShader(name);
    if (result == nullptr)
        return nullptr;
    // Needed for a shader from the mapper; one found in the list has already been through this
    // call.
    EnsureShaderIsParsed(*result);
    // Records each dependency once, so that a later list-only search can find it without the
    // mapper.
    if (!searchListOnly && list != nullptr &&
        std::find(list->begin(), list->end(), PPtr<Shader>(result)) == list->end())
        list->push_back(PPtr<Shader>(result));
    return result;
}
