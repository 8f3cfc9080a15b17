#pragma once
// Material (class 21): a shader asset bound to concrete values of its properties, a set of
// enabled keywords, tag overrides, a custom render queue and global-illumination flags.
//
// The saved values (ZelvaPropertySheet) are the persistent record, kept exactly as the user
// gave them; the runtime property sheet is derived from the shader's defaults and the saved
// values (colours converted to the active colour space) and can be dropped at any time.
// Pass set-up keeps, per pass, the four most recently used display-list recordings keyed by
// the combined keyword set, so a draw on a recording device replays instead of applying the
// pass again.

#include "Runtime/Foundation/Containers/ListElement.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The shader tag registry (ShaderLabObjects.h).
int GetShaderTagID(const std::string& text);
std::string GetShaderTagName(int id);

class ChannelAssigns;
class GfxDisplayList;
class SafeBinaryRead;
namespace ShaderLab
{
class ParsedShader;
class Pass;
class PropertySheet;
class ShaderPassContext;
} // namespace ShaderLab

// The material's reference to its shader asset (class 48). It resolves to the loaded object
// like any reference; the type name is the shader's reference type.
class MaterialShaderPPtr : public PPtr<Object>
{
public:
    MaterialShaderPPtr() = default;
    explicit MaterialShaderPPtr(const Object* shader) : PPtr<Object>(shader) {}
    static const char* GetTypeString() { return "PPtr<Shader>"; }
};

// How a material reaches its shader asset: the shader class installs these when it
// registers. Without them no shader has a parsed form; the default shader is the built-in
// error shader (LoadErrorShader) unless a provider is installed.
struct MaterialShaderAccess
{
    // The shader's parsed form (null: none, or the object is no shader).
    ShaderLab::ParsedShader* (*getParsedForm)(Object* shader) = nullptr;
    // False when the shader's parsed form is the shared error fallback.
    bool (*isSupported)(Object* shader) = nullptr;
    // The shader materials use when theirs does not resolve (null: LoadErrorShader).
    Object* (*getDefaultShader)() = nullptr;
};
void SetMaterialShaderAccess(const MaterialShaderAccess& access);
const MaterialShaderAccess& GetMaterialShaderAccess();

// A texture property's saved values.
struct ZelvaTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "ZelvaTexEnv"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Serialized forms of the saved sheet's pieces: a property name as its text, a 2-vector and
// a colour as their float fields.
struct MaterialSerializedName
{
    std::string name;
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
    }
};
// A name takes at least its 4-byte length.
template <> struct SerializeTraits<MaterialSerializedName>
{
    typedef MaterialSerializedName value_type;
    static const char* GetTypeString() { return "FastPropertyName"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction>
    static void Transfer(MaterialSerializedName& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
struct MaterialSerializedVector2
{
    float x = 0.0f, y = 0.0f;
    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};
struct MaterialSerializedColor
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

template <class TransferFunction> void ZelvaTexEnv::Transfer(TransferFunction& transfer)
{
    MaterialSerializedVector2 scale{m_Scale.x, m_Scale.y};
    MaterialSerializedVector2 offset{m_Offset.x, m_Offset.y};
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(scale, "m_Scale");
    transfer.Transfer(offset, "m_Offset");
    m_Scale = Vector2f(scale.x, scale.y);
    m_Offset = Vector2f(offset.x, offset.y);
}

// The persistent property values: three maps ordered by the names' 32-bit IDs. Vector
// properties are saved among the colours.
class ZelvaPropertySheet
{
public:
    typedef std::map<ShaderLab::FastPropertyName, ZelvaTexEnv> TexEnvMap;
    typedef std::map<ShaderLab::FastPropertyName, float> FloatMap;
    typedef std::map<ShaderLab::FastPropertyName, ColorRGBAf> ColorMap;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    // Adds the defaults the sheet lacks (floats, vectors that are not texture companions,
    // texture scale and offset without a texture); true when anything was added.
    bool AddNewShaderProperties(const ShaderLab::PropertySheet& defaults);
    // Writes the saved values the runtime sheet defines into it (gamma properties converted
    // when the colour space is linear).
    void AssignDefinedPropertiesTo(ShaderLab::PropertySheet& target) const;
    // Adds the other sheet's entries whose names are missing here.
    void AddMissingFrom(const ZelvaPropertySheet& other);

    static const char* GetTypeString() { return "ZelvaPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

namespace Zelva
{
class Material;

// One pass's recordings: four slots and their usage order, most recent first; bit 7 of an
// order byte marks the slot it names as filled.
struct MaterialCachedPass
{
    enum
    {
        kSlotCount = 4,
        kFilledBit = 0x80
    };
    struct Slot
    {
        GfxDisplayList* displayList = nullptr;
        const ChannelAssigns* channels = nullptr;
        ShaderKeywordSet keywords;
    };
    Slot slots[kSlotCount];
    uint8_t order[kSlotCount] = {3, 2, 1, 0};

    // The filled slot recorded under the keywords (now the most recent), or -1.
    int Find(const ShaderKeywordSet& keywords);
    // Stores a recording in the least recently used slot (releasing what it held), taking
    // over the caller's reference; the slot becomes the most recent.
    void Insert(GfxDisplayList* displayList, const ChannelAssigns* channels,
                const ShaderKeywordSet& keywords);
    // Releases every recording and restores the initial order.
    void Clear();
};

// The list node that links a material holding recordings into the class-wide list.
class MaterialListNode : public ListElement
{
public:
    explicit MaterialListNode(Material* owner) : m_Owner(owner) {}
    Material* GetOwner() const { return m_Owner; }

private:
    Material* m_Owner;
};

class Material : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(Material, "Material", NamedObject, 21, false, false)
public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;

    static void InitializeClass();
    static void CleanupClass();
    static bool MightContainPPtr() { return true; }

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override;
    void ThreadedCleanup();
    void ResetWithShader(Object* shader);

    // Accessors.
    const MaterialShaderPPtr& GetShaderPPtr() const { return m_Shader; }
    ZelvaPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const ZelvaPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    PPtr<Object> GetOwner() const { return m_Owner; }
    void SetOwner(PPtr<Object> owner) { m_Owner = owner; }
    uint32_t GetGlobalIlluminationFlags() const { return m_LightmapFlags; }
    void SetGlobalIlluminationFlags(uint32_t flags) { m_LightmapFlags = flags; }
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    const std::map<int, int>& GetTagOverrides() const { return m_TagOverrides; }
    std::map<int, int>& GetTagOverrides() { return m_TagOverrides; }

    // Keywords: the text form is the sorted names joined by single blanks and always matches
    // the set. A change marks the hashes for recomputation; recordings stay valid (the draw's
    // combined keywords are their key).
    const std::string& GetShaderKeywords() const { return m_ShaderKeywords; }
    const ShaderKeywordSet& GetShaderKeywordSet() const { return m_ShaderKeywordSet; }
    void SetShaderKeywords(const ShaderKeywordSet& keywords);
    void SetShaderKeywords(const std::string& keywords);
    void SetShaderKeywordNames(const std::vector<std::string>& names);
    void GetShaderKeywordNames(std::vector<std::string>& names) const;
    void EnableKeyword(const std::string& name);
    void DisableKeyword(const std::string& name);
    // A name never used before is registered by the query.
    bool IsKeywordEnabled(const std::string& name) const;

    // Tags: the material's override, else the shader's tag (active sub-shader only, or the
    // first sub-shader having it), else -1 / the default text.
    int GetTag(int tagName, bool currentSubShaderOnly);
    std::string GetTag(const std::string& tagName, bool currentSubShaderOnly,
                       const std::string& defaultValue);
    // A negative value (an empty value text) removes the override.
    void SetOverrideTag(int tagName, int tagValue);
    void SetOverrideTag(const std::string& tagName, const std::string& tagValue);
    int GetOverrideTag(int tagName) const;

    // The custom queue when not negative, else the queue of GetShader's parsed form.
    int GetActualRenderQueue();
    // CRC-32 of the shader, keywords and saved values (comparable within one run only).
    uint32_t ComputeCRC() const;

    // Creation. The hide flags are set on the new material; the trailing flag is unused.
    static Material* CreateMaterial(Object* shader, int hideFlags, bool unused = false);
    static Material* CreateMaterial(const Material& source, int hideFlags, bool unused = false);
    // A new shader asset from the ShaderLab text (not destroyed with the material), then a
    // material for it.
    static Material* CreateMaterialFromString(const std::string& source, int hideFlags, bool unused = false);
    // The shared default materials, made on first use with hide flags 61.
    static Material* GetDefault();
    static Material* GetDefaultDiffuseMaterial();
    // The owner's private copy of the material (the default diffuse material for null): the
    // material itself when it already is that owner's copy, else a new "<name> (Instance)".
    static Material* GetInstantiatedMaterial(Material* material, Object* owner, bool allowInEditMode);
    // How a procedural material (class 185) makes its per-renderer copy; installed by the
    // procedural-material classes. Null or a null result: a plain material copy.
    typedef Material* (*InstanceCloneFunction)(Material& source);
    static void SetInstanceCloneFunction(InstanceCloneFunction function);
    // Saved values, runtime sheet and settings of the other; this material keeps its shader.
    void CopyPropertiesFromMaterial(Material& other);
    void AddDefaultShaderPropertiesToSavedProperties();
    // For the collection of unreferenced objects: marks the shader and every saved texture as
    // reachable. The marking state provides a static MarkInstanceID (instance ID, state) that
    // ignores 0.
    template <class MarkingState> void MarkDependencies(MarkingState& state) const
    {
        MarkingState::MarkInstanceID(m_Shader.GetInstanceID(), state);
        for (const auto& entry : m_SavedProperties.m_TexEnvs)
            MarkingState::MarkInstanceID(entry.second.m_Texture.GetInstanceID(), state);
    }

    // Runtime property sheet.
    void EnsurePropertiesExist();
    void ClearProperties();
    const ShaderLab::PropertySheet* GetProperties();
    ShaderLab::PropertySheet* GetWritableProperties();
    ShaderLab::PropertySheet* GetPropertiesIfBuilt() const { return m_Properties; }
    void SetPropertiesDirty() { m_PropertiesDirty = true; }
    bool ArePropertiesDirty() const { return m_PropertiesDirty; }

    // Shader binding. GetShader falls back to the default shader; the others do not.
    Object* GetShader() const;
    void SetShader(Object* shader);
    bool ShaderHasErrors() const;
    int GetPassCount();

    // Property access.
    void SetFloat(ShaderLab::FastPropertyName name, float value);
    void SetColor(ShaderLab::FastPropertyName name, const ColorRGBAf& color);
    void SetColorIndexed(ShaderLab::FastPropertyName name, int component, float value);
    void SetMatrix(ShaderLab::FastPropertyName name, const Matrix4x4f& matrix);
    void SetTexture(ShaderLab::FastPropertyName name, Texture* texture);
    void SetTextureOffset(ShaderLab::FastPropertyName name, const Vector2f& offset);
    void SetTextureScale(ShaderLab::FastPropertyName name, const Vector2f& scale);
    void SetTextureScaleAndOffsetIndexed(ShaderLab::FastPropertyName name, int component, float value);
    void SetComputeBuffer(ShaderLab::FastPropertyName name, ComputeBufferID buffer);
    float GetFloat(ShaderLab::FastPropertyName name);
    ColorRGBAf GetColor(ShaderLab::FastPropertyName name);
    const Matrix4x4f& GetMatrix(ShaderLab::FastPropertyName name);
    Texture* GetTexture(ShaderLab::FastPropertyName name);
    Vector2f GetTextureScale(ShaderLab::FastPropertyName name);
    Vector2f GetTextureOffset(ShaderLab::FastPropertyName name);
    bool HasProperty(ShaderLab::FastPropertyName name);

    // State hashes.
    void UpdateHashesIfNeeded();
    void InvalidateHashes() { m_HashesDirty = true; }
    bool AreHashesDirty() const { return m_HashesDirty; }
    uint32_t GetStateKeyHash();
    uint32_t GetShadowCasterHash();

    // Pass set-up for a draw with the draw's keywords; the channel assignment to draw with,
    // or null when the pass does not render. With recording allowed and a recording device,
    // the pass's commands are recorded and later replayed.
    const ChannelAssigns* SetPassFast(ShaderLab::Pass* pass, ShaderLab::ShaderPassContext& context,
                                      const ShaderKeywordSet& drawKeywords, Object* shader, int passIndex,
                                      bool allowRecording);
    // The pass of the sub-shader (used directly, not the active one) of GetShader.
    const ChannelAssigns* SetPassSlow(int passIndex, ShaderLab::ShaderPassContext& context,
                                      const ShaderKeywordSet& drawKeywords, int subShaderIndex,
                                      bool allowRecording);
    void InvalidateDisplayLists();
    static void ResetAllMaterialsCachedPasses();
    static void ReleaseAllMaterialsPropertySheets();

    // The cache as tests and diagnostics see it.
    size_t GetCachedPassCount() const { return m_CachedPassKeys.size(); }
    const MaterialCachedPass* GetCachedPass(const ShaderLab::Pass* pass) const;
    bool IsInCachedMaterialsList() const { return m_CachedMaterialsNode.IsInList(); }
    // The materials holding recordings, most recently linked first.
    static std::vector<Material*> GetAllCachedMaterials();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void BuildProperties();
    void ReleaseProperties();
    // After stored textures left memory: binds again each saved texture whose texture ID is
    // no longer the one the runtime sheet holds (reading it back from its file).
    void RebindTexturesAfterUnloads();
    void UpdateHashes();
    void UpdateHashesOnPropertyChange(ShaderLab::FastPropertyName name);
    ShaderLab::ParsedShader* GetParsedShaderOfShader() const;
    void AddToAllCachedMaterials();
    template <class TransferFunction> void TransferTagOverrides(TransferFunction& transfer);
    void CopySettingsFromOther(const Material& other);
    void DidModifyShaderKeywordSet();

    MaterialShaderPPtr m_Shader;
    ShaderLab::PropertySheet* m_Properties = nullptr;
    bool m_PropertiesDirty = false;
    // The stored-texture unload count the runtime sheet's texture IDs were taken at.
    uint32_t m_SheetTextureUnloadCount = 0;
    std::vector<ShaderLab::Pass*> m_CachedPassKeys;
    std::vector<MaterialCachedPass> m_CachedPasses;
    MaterialListNode m_CachedMaterialsNode;
    int32_t m_CustomRenderQueue = -1;
    PPtr<Object> m_Owner;
    ZelvaPropertySheet m_SavedProperties;
    std::string m_ShaderKeywords;
    ShaderKeywordSet m_ShaderKeywordSet;
    uint32_t m_ShadowCasterHash = 0;
    uint32_t m_StateKeyHash = 0;
    uint32_t m_LightmapFlags = 5;
    bool m_HashesDirty = false;
    std::map<int, int> m_TagOverrides;

    static Material* s_DefaultMaterial;
    static Material* s_DefaultDiffuseMaterial;
};
} // namespace Zelva

// A new material made from code: under the label, with an instance ID, Reset and then
// AwakeFromLoad with the mode.
Zelva::Material* NewMaterialObject(AwakeFromLoadMode mode, MemLabelId label = kMemBaseObject);

// ---- Serialized form ----

namespace materialserialize
{
template <class T> constexpr bool IsWriter()
{
    return std::is_same_v<T, StreamedBinaryWrite<0>> || std::is_same_v<T, StreamedBinaryWrite<1>>;
}
template <class T> constexpr bool IsReader()
{
    return std::is_same_v<T, StreamedBinaryRead<0>> || std::is_same_v<T, StreamedBinaryRead<1>> ||
           std::is_same_v<T, SafeBinaryRead>;
}
// Whether the last field was found in the stored data (streamed readers always find it).
template <class T> bool DidRead(T& transfer)
{
    if constexpr (std::is_same_v<T, SafeBinaryRead>)
        return transfer.DidReadLastProperty();
    else
        return true;
}

// One saved map as a "map" of (name, value) pairs. Written sorted by the names' text
// (unsigned bytes, a prefix first); read with the first of equal names kept; remapped in
// place.
template <class TransferFunction, class Map, class Serialized, class ToSerialized, class FromSerialized>
void TransferSavedMap(TransferFunction& transfer, Map& map, const char* name, ToSerialized toSerialized,
                      FromSerialized fromSerialized)
{
    std::vector<std::pair<MaterialSerializedName, Serialized>> pairs;
    if constexpr (!IsReader<TransferFunction>())
    {
        pairs.reserve(map.size());
        for (const auto& entry : map)
            pairs.emplace_back(MaterialSerializedName{entry.first.GetName()}, toSerialized(entry.second));
        if constexpr (IsWriter<TransferFunction>())
            std::sort(pairs.begin(), pairs.end(),
                      [](const auto& a, const auto& b) { return a.first.name < b.first.name; });
    }
    transfer.TransferWithTypeString(pairs, name, "map");
    if constexpr (IsReader<TransferFunction>())
    {
        if (!DidRead(transfer))
            return;
        map.clear();
        for (auto& pair : pairs)
        {
            ShaderLab::FastPropertyName key;
            key.Init(pair.first.name.c_str());
            map.emplace(key, fromSerialized(pair.second));
        }
    }
    else if constexpr (!IsWriter<TransferFunction>())
    {
        // Remapping: the references the remapper rewrote go back by name.
        for (auto& pair : pairs)
        {
            ShaderLab::FastPropertyName key;
            key.Init(pair.first.name.c_str());
            auto found = map.find(key);
            if (found != map.end())
                found->second = fromSerialized(pair.second);
        }
    }
}
} // namespace materialserialize

template <class TransferFunction> void ZelvaPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    materialserialize::TransferSavedMap<TransferFunction, TexEnvMap, ZelvaTexEnv>(
        transfer, m_TexEnvs, "m_TexEnvs", [](const ZelvaTexEnv& env) { return env; },
        [](const ZelvaTexEnv& env) { return env; });
    materialserialize::TransferSavedMap<TransferFunction, FloatMap, float>(
        transfer, m_Floats, "m_Floats", [](float value) { return value; }, [](float value) { return value; });
    materialserialize::TransferSavedMap<TransferFunction, ColorMap, MaterialSerializedColor>(
        transfer, m_Colors, "m_Colors",
        [](const ColorRGBAf& c) {
            return MaterialSerializedColor{c.r, c.g, c.b, c.a};
        },
        [](const MaterialSerializedColor& c) { return ColorRGBAf(c.r, c.g, c.b, c.a); });
}

template <class TransferFunction> void Zelva::Material::TransferTagOverrides(TransferFunction& transfer)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if constexpr (materialserialize::IsWriter<TransferFunction>())
    {
        std::map<std::string, std::string> texts;
        for (const auto& entry : m_TagOverrides)
            texts.emplace(GetShaderTagName(entry.first), GetShaderTagName(entry.second));
        pairs.assign(texts.begin(), texts.end());
    }
    transfer.TransferWithTypeString(pairs, "stringTagMap", "map");
    if constexpr (materialserialize::IsReader<TransferFunction>())
    {
        // Ordered by the name text, the first of equal names kept; data without the map
        // leaves no overrides.
        std::map<std::string, std::string> texts;
        if (materialserialize::DidRead(transfer))
            for (const auto& pair : pairs)
                texts.emplace(pair.first, pair.second);
        m_TagOverrides.clear();
        for (const auto& text : texts)
            m_TagOverrides[GetShaderTagID(text.first)] = GetShaderTagID(text.second);
    }
}

template <class TransferFunction> void Zelva::Material::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    if constexpr (materialserialize::IsWriter<TransferFunction>())
        AddDefaultShaderPropertiesToSavedProperties();
    Super::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
    TransferTagOverrides(transfer);
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}
