/*
 * Keeps a material's authored property values and turns them into a runtime property sheet with
 * which shader passes are applied and, where possible, recorded for replay. Two copies of the
 * values exist side by side: the saved properties, as given by callers, and the sheet, built on
 * demand from the shader's defaults with the saved values laid over them. Setters write to both
 * and raise flags; the pass set-up path reads those flags to rebuild hashes and drop outdated
 * recordings before it draws. Shaders are reached through a replaceable table of functions, and
 * materials holding recordings sit in one shared list so that their recordings can be dropped
 * together.
 */
#include "Runtime/Shaders/Material.h"

#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/DisplayList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstring>

namespace
{
// Each function pointer in this table may be null, so users test a pointer before calling it.
MaterialShaderAccess g_MaterialShaderAccess;
Zelva::Material::InstanceCloneFunction g_InstanceCloneFunction = nullptr;
// The root of the list of materials that hold recordings (null outside the class's life).
ListElement* g_AllCachedMaterials = nullptr;

// Asked anew at each conversion. Values already written to a sheet keep the form they were
// converted to until they are set again or the sheet is rebuilt.
bool MaterialRendersInLinearSpace()
{
    return GetActiveColorSpace() == 1;
}

// The index of the name in one section of the sheet, or -1.
int MaterialFindPropertyIndex(const ShaderLab::PropertySheet& sheet,
                              ShaderLab::PropertySheet::Section section, int nameId)
{
    // The end of a section is exclusive, so an empty section runs no iteration and yields -1.
    for (int i = sheet.GetSectionBegin(section); i < sheet.GetSectionEnd(section); ++i)
        if (sheet.GetPropertyName(i) == nameId)
            return i;
    return -1;
}

// An index of -1, the result of a failed lookup, counts as not gamma, so callers can pass a lookup
// result straight in and an undeclared property is stored unconverted.
bool MaterialPropertyIsGamma(const ShaderLab::PropertySheet& sheet, int index)
{
    return index >= 0 && (sheet.GetPropertyFlags(index) & ShaderLab::PropertySheet::kPropFlagGamma) != 0;
}

// The shader materials use when theirs does not resolve.
Object* MaterialDefaultShader()
{
    return g_MaterialShaderAccess.getDefaultShader != nullptr ? g_MaterialShaderAccess.getDefaultShader()
                                                              : LoadErrorShader();
}

// Hide flags of the shared default materials: bits 0, 2, 3, 4 and 5.
const int kMaterialDefaultHideFlags = 61;

// The shared context hashes are computed against: the global property sheet.
ShaderLab::ShaderPassContext& MaterialGlobalPassContext()
{
    static ShaderLab::ShaderPassContext context;
    // The pointer is fetched on each call although the context itself is static, so the context
    // follows the current global sheet.
    context.properties = ShaderLab::GetGlobalPropertySheet();
    return context;
}

void RegisterMaterialClassHook()
{
    Zelva::Material::RegisterClass();
}

// The static instance below registers the class callbacks during static initialisation, with no
// explicit call needed. The list root stays null until InitializeClass runs, and the code using it
// has to allow for that.
struct MaterialClassHooks
{
    MaterialClassHooks()
    {
        RegisterInitializeClassCallback(Zelva::Material::GetClassIDStatic(), &RegisterMaterialClassHook,
                                        &Zelva::Material::InitializeClass, nullptr,
                                        &Zelva::Material::CleanupClass);
    }
} s_MaterialClassHooks;
} // namespace

void Zelva::Material::SetInstanceCloneFunction(InstanceCloneFunction function)
{
    g_InstanceCloneFunction = function;
}

void SetMaterialShaderAccess(const MaterialShaderAccess& access)
{
    g_MaterialShaderAccess = access;
}

// Returns a reference to the live table, so a later SetMaterialShaderAccess shows through it.
const MaterialShaderAccess& GetMaterialShaderAccess()
{
    return g_MaterialShaderAccess;
}

// ---- ZelvaPropertySheet ----

bool ZelvaPropertySheet::AddNewShaderProperties(const ShaderLab::PropertySheet& defaults)
{
    typedef ShaderLab::PropertySheet Sheet;
    bool added = false;
    for (int i = defaults.GetSectionBegin(Sheet::kFloats); i < defaults.GetSectionEnd(Sheet::kFloats); ++i)
    {
        ShaderLab::FastPropertyName name;
        name.index = defaults.GetPropertyName(i);
        float value = 0.0f;
        defaults.GetFloat(name.index, value);
        // emplace leaves an existing entry alone and reports false in second, so a float already
        // saved as 0.3 survives a shader default of 1.0.
        added |= m_Floats.emplace(name, value).second;
    }
    for (int i = defaults.GetSectionBegin(Sheet::kVectors); i < defaults.GetSectionEnd(Sheet::kVectors); ++i)
    {
        // A vector flagged as a texture's companion is not saved as a colour of its own; scale and
        // offset are saved with the texture entry instead.
        if ((defaults.GetPropertyFlags(i) & Sheet::kPropFlagTextureCompanion) != 0)
            continue;
        ShaderLab::FastPropertyName name;
        name.index = defaults.GetPropertyName(i);
        Vector4f value(0.0f, 0.0f, 0.0f, 0.0f);
        defaults.GetVector(name.index, value);
        added |= m_Colors.emplace(name, ColorRGBAf(value.x, value.y, value.z, value.w)).second;
    }
    for (int i = defaults.GetSectionBegin(Sheet::kTexEnvs); i < defaults.GetSectionEnd(Sheet::kTexEnvs); ++i)
    {
        ShaderLab::FastPropertyName name;
        name.index = defaults.GetPropertyName(i);
        // Checked up front so that an existing entry keeps its texture, scale and offset together.
        if (m_TexEnvs.count(name) != 0)
            continue;
        ZelvaTexEnv env;
        // Only scale and offset come from the default; the entry's texture reference is left as
        // constructed.
        if (const ShaderLab::TexEnv* source = defaults.GetTexEnv(name.index))
        {
            env.m_Scale = Vector2f(source->GetScaleX(), source->GetScaleY());
            env.m_Offset = Vector2f(source->GetOffsetX(), source->GetOffsetY());
        }
        m_TexEnvs.emplace(name, env);
        added = true;
    }
    return added;
}

// Writes the saved values into a sheet, but only for names the sheet already has in the matching
// section. Saved values left over from another shader are skipped here yet stay saved, so they
// apply again if a shader that declares them returns.
void ZelvaPropertySheet::AssignDefinedPropertiesTo(ShaderLab::PropertySheet& target) const
{
    typedef ShaderLab::PropertySheet Sheet;
    const bool linear = MaterialRendersInLinearSpace();
    for (const auto& entry : m_Floats)
    {
        const int index = MaterialFindPropertyIndex(target, Sheet::kFloats, entry.first.index);
        if (index < 0)
            continue;
        // Conversion needs both a linear colour space and the gamma flag on this property. The
        // saved value is not touched, so building another sheet does not convert it twice.
        const bool convert = linear && MaterialPropertyIsGamma(target, index);
        target.SetFloat(entry.first.index, convert ? GammaToLinearSpace(entry.second) : entry.second);
    }
    for (const auto& entry : m_Colors)
    {
        const int index = MaterialFindPropertyIndex(target, Sheet::kVectors, entry.first.index);
        if (index < 0)
            continue;
        const ColorRGBAf color = linear && MaterialPropertyIsGamma(target, index)
                                     ? GammaToLinearSpace(entry.second)
                                     : entry.second;
        target.SetVector(entry.first.index, Vector4f(color.r, color.g, color.b, color.a));
    }
    for (const auto& entry : m_TexEnvs)
    {
        if (MaterialFindPropertyIndex(target, Sheet::kTexEnvs, entry.first.index) < 0 ||
            target.FindTexEnvOffset(entry.first.index) < 0)
            continue;
        const Texture* texture = entry.second.m_Texture;
        target.SetTextureWithScaleAndOffset(entry.first.index, texture, entry.second.m_Scale.x,
                                            entry.second.m_Scale.y, entry.second.m_Offset.x,
                                            entry.second.m_Offset.y);
    }
}

// insert skips keys that exist, so on a shared name the receiver's own value wins.
void ZelvaPropertySheet::AddMissingFrom(const ZelvaPropertySheet& other)
{
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
}

// Makes a material that is ready for use, or returns null if none can be produced. Reset must come
// before AwakeFromLoad, which parses the keyword string and builds the sheet. No shader has been
// assigned at that point, so callers that set one afterwards call BuildProperties again.
Zelva::Material* NewMaterialObject(AwakeFromLoadMode mode, MemLabelId label)
{
    Zelva::Material* material = static_cast<Zelva::Material*>(
        Object::Produce(Zelva::Material::GetClassIDStatic(), 0, label, kCreateObjectDefault));
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->AwakeFromLoad(mode);
    return material;
}

namespace Zelva
{
Material* Material::s_DefaultMaterial = nullptr;
Material* Material::s_DefaultDiffuseMaterial = nullptr;

// ---- Cached passes ----

int MaterialCachedPass::Find(const ShaderKeywordSet& keywords)
{
    for (int position = 0; position < kSlotCount; ++position)
    {
        // Filled entries always come before unfilled ones, so the first unfilled one ends the
        // search.
        if ((order[position] & kFilledBit) == 0)
            return -1;
        const int slot = order[position] & ~kFilledBit;
        if (slots[slot].keywords == keywords)
        {
            const uint8_t found = order[position];
            // Entries ahead of the match move back one place. With slots in the order 2, 0, 1, a
            // match on 1 gives 1, 2, 0.
            for (int i = position; i > 0; --i)
                order[i] = order[i - 1];
            order[0] = found;
            return slot;
        }
    }
    return -1;
}

// Takes over the caller's reference to the display list and releases it on replacement or Clear.
// The last position is either an unused slot or the least recently used one, so a full cache
// evicts the recording that has gone longest without a hit.
void MaterialCachedPass::Insert(GfxDisplayList* displayList, const ChannelAssigns* channels,
                                const ShaderKeywordSet& keywords)
{
    const int slot = order[kSlotCount - 1] & ~kFilledBit;
    if (slots[slot].displayList != nullptr)
        slots[slot].displayList->Release();
    slots[slot].displayList = displayList;
    slots[slot].channels = channels;
    slots[slot].keywords = keywords;
    for (int i = kSlotCount - 1; i > 0; --i)
        order[i] = order[i - 1];
    order[0] = uint8_t(slot | kFilledBit);
}

// Keywords are left in place because Find does not read a slot whose order byte lacks kFilledBit.
void MaterialCachedPass::Clear()
{
    for (Slot& slot : slots)
    {
        if (slot.displayList != nullptr)
            slot.displayList->Release();
        slot.displayList = nullptr;
        slot.channels = nullptr;
    }
    // Slots are listed in reverse because Insert takes from the end. With four slots the order
    // becomes 3, 2, 1, 0, so the next insertion uses slot 0 and turns it into 0, 3, 2, 1, after
    // which slot 1 is next.
    for (int i = 0; i < kSlotCount; ++i)
        order[i] = uint8_t(kSlotCount - 1 - i);
}

// ---- Life cycle ----

Material::Material(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_CachedMaterialsNode(this)
{
}

// The node must leave the shared list before its memory goes, or the neighbours would point at a
// destroyed material. MainThreadCleanup may already have detached it.
Material::~Material()
{
    ThreadedCleanup();
    m_CachedMaterialsNode.RemoveFromList();
}

void Material::InitializeClass()
{
    // A second call keeps the existing root; replacing it would orphan the materials already
    // linked.
    if (g_AllCachedMaterials != nullptr)
        return;
    g_AllCachedMaterials = new ListElement();
    g_AllCachedMaterials->InitializeAsRoot();
}

void Material::CleanupClass()
{
    // Clearing these pointers makes the next request for a default material create a new one
    // instead of returning an object from before the cleanup.
    s_DefaultDiffuseMaterial = nullptr;
    s_DefaultMaterial = nullptr;
    if (g_AllCachedMaterials == nullptr)
        return;
    // The members detach; the materials themselves are not destroyed here.
    while (g_AllCachedMaterials->GetNext() != g_AllCachedMaterials)
        g_AllCachedMaterials->GetNext()->RemoveFromList();
    // The root can go only once it is alone in the list; a node still linked would keep a pointer
    // to freed memory.
    delete g_AllCachedMaterials;
    g_AllCachedMaterials = nullptr;
}

// Leaves the list shared by materials, which is kept apart from ThreadedCleanup, where only this
// material's own recordings and sheet are released.
void Material::MainThreadCleanup()
{
    m_CachedMaterialsNode.RemoveFromList();
    NamedObject::MainThreadCleanup();
}

void Material::ThreadedCleanup()
{
    InvalidateDisplayLists();
    ReleaseProperties();
}

void Material::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    // The keyword set is rebuilt from its string form before BuildProperties, because that call
    // ends by hashing the shadow caster pass with the set.
    ParseShaderKeywordString(m_ShaderKeywords.c_str(), m_ShaderKeywordSet);
    ReleaseProperties();
    m_PropertiesDirty = true;
    BuildProperties();
}

// Passes the present shader back in, so a reset restores default values without unbinding the
// shader.
void Material::Reset()
{
    NamedObject::Reset();
    ResetWithShader(static_cast<Object*>(m_Shader));
}

// Discards the saved values and the custom queue, then refills the saved values from the shader's
// defaults. The keyword string is kept and parsed again.
void Material::ResetWithShader(Object* shader)
{
    // A negative queue means there is no custom one, and GetActualRenderQueue then asks the
    // shader.
    m_CustomRenderQueue = -1;
    ReleaseProperties();
    m_PropertiesDirty = true;
    m_SavedProperties = ZelvaPropertySheet();
    m_Shader = MaterialShaderPPtr(shader);
    // With neither a given shader nor a fallback there are no defaults to build from, so the
    // material stays without a sheet.
    if (shader == nullptr && GetShader() == nullptr)
        return;
    ParseShaderKeywordString(m_ShaderKeywords.c_str(), m_ShaderKeywordSet);
    BuildProperties();
}

int64_t Material::GetRuntimeMemorySize() const
{
    const int64_t base = NamedObject::GetRuntimeMemorySize();
    return m_Properties != nullptr ? base + m_Properties->GetMemoryUsage() : base;
}

// ---- Keywords ----

void Material::DidModifyShaderKeywordSet()
{
    ShaderKeywordSetToString(m_ShaderKeywordSet, m_ShaderKeywords);
    m_HashesDirty = true;
}

void Material::SetShaderKeywords(const ShaderKeywordSet& keywords)
{
    // An equal set returns early, which avoids rebuilding the string and recomputing the hashes.
    if (keywords == m_ShaderKeywordSet)
        return;
    m_ShaderKeywordSet = keywords;
    DidModifyShaderKeywordSet();
}

// Goes through the set form, so the stored string is the one generated from the set and may differ
// from the text passed in.
void Material::SetShaderKeywords(const std::string& keywords)
{
    ShaderKeywordSet set;
    ParseShaderKeywordString(keywords.c_str(), set);
    SetShaderKeywords(set);
}

void Material::SetShaderKeywordNames(const std::vector<std::string>& names)
{
    std::string text;
    ShaderKeywordNamesToString(names, text);
    SetShaderKeywords(text);
}

void Material::GetShaderKeywordNames(std::vector<std::string>& names) const
{
    names.clear();
    ShaderKeywordSetToNames(m_ShaderKeywordSet, names);
}

void Material::EnableKeyword(const std::string& name)
{
    const int index = FindOrCreateShaderKeyword(name.c_str());
    if (m_ShaderKeywordSet.IsEnabled(index))
        return;
    m_ShaderKeywordSet.Enable(index);
    DidModifyShaderKeywordSet();
}

void Material::DisableKeyword(const std::string& name)
{
    const int index = FindOrCreateShaderKeyword(name.c_str());
    if (!m_ShaderKeywordSet.IsEnabled(index))
        return;
    m_ShaderKeywordSet.Disable(index);
    DidModifyShaderKeywordSet();
}

bool Material::IsKeywordEnabled(const std::string& name) const
{
    return m_ShaderKeywordSet.IsEnabled(FindOrCreateShaderKeyword(name.c_str()));
}

// ---- Tags, queue, CRC ----

int Material::GetTag(int tagName, bool currentSubShaderOnly)
{
    auto found = m_TagOverrides.find(tagName);
    if (found != m_TagOverrides.end() && found->second >= 0)
        return found->second;
    ShaderLab::ParsedShader* parsed = GetParsedShaderOfShader();
    return parsed != nullptr ? parsed->GetTag(tagName, currentSubShaderOnly) : -1;
}

std::string Material::GetTag(const std::string& tagName, bool currentSubShaderOnly,
                             const std::string& defaultValue)
{
    const int value = GetTag(GetShaderTagID(tagName), currentSubShaderOnly);
    return value < 0 ? defaultValue : GetShaderTagName(value);
}

// A negative value removes the override instead of storing it, which lets the shader's own tag
// show through again.
void Material::SetOverrideTag(int tagName, int tagValue)
{
    if (tagValue < 0)
        m_TagOverrides.erase(tagName);
    else
        m_TagOverrides[tagName] = tagValue;
}

void Material::SetOverrideTag(const std::string& tagName, const std::string& tagValue)
{
    // Tag names and tag values are both turned into numbers by GetShaderTagID. An empty value maps
    // to -1 and so removes the override.
    const int name = GetShaderTagID(tagName);
    SetOverrideTag(name, tagValue.empty() ? -1 : GetShaderTagID(tagValue));
}

int Material::GetOverrideTag(int tagName) const
{
    auto found = m_TagOverrides.find(tagName);
    return found != m_TagOverrides.end() ? found->second : -1;
}

int Material::GetActualRenderQueue()
{
    // Zero is a valid custom queue; only negative values fall through to the shader.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Object* shader = GetShader();
    ShaderLab::ParsedShader* parsed = shader != nullptr && g_MaterialShaderAccess.getParsedForm != nullptr
                                          ? g_MaterialShaderAccess.getParsedForm(shader)
                                          : nullptr;
    // The queue of the active subshader is used; 2000 stands in when no parsed shader can be had.
    return parsed != nullptr ? parsed->GetRenderQueue(parsed->GetActiveSubShaderIndex()) : 2000;
}

// Covers the shader reference, the keyword set and the saved properties. The name, tag overrides,
// custom queue and lightmap flags are not included, so materials differing only in those give the
// same result.
uint32_t Material::ComputeCRC() const
{
    uint32_t crc = CRC32Finish(0);
    auto feed32 = [&crc](uint32_t value)
    {
        // Bytes are fed lowest first whatever the host's byte order: 0x01020304 goes in as 04, 03,
        // 02, 01.
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                                  uint8_t(value >> 24)};
        crc = CRC32Accumulate(crc, bytes, 4);
    };
    auto feedFloat = [&feed32](float value)
    {
        uint32_t word;
        // The float's bit pattern is hashed, not its numeric value, so 0.0 and -0.0 give different
        // input.
        std::memcpy(&word, &value, 4);
        feed32(word);
    };
    feed32(uint32_t(m_Shader.GetInstanceID()));
    for (uint32_t word : m_ShaderKeywordSet.words)
        feed32(word);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        feed32(uint32_t(entry.first.index));
        feedFloat(entry.second.m_Scale.x);
        feedFloat(entry.second.m_Scale.y);
        feedFloat(entry.second.m_Offset.x);
        feedFloat(entry.second.m_Offset.y);
        feed32(uint32_t(entry.second.m_Texture.GetInstanceID()));
    }
    for (const auto& entry : m_SavedProperties.m_Floats)
    {
        feed32(uint32_t(entry.first.index));
        feedFloat(entry.second);
    }
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        feed32(uint32_t(entry.first.index));
        feedFloat(entry.second.r);
        feedFloat(entry.second.g);
        feedFloat(entry.second.b);
        feedFloat(entry.second.a);
    }
    return CRC32Finish(crc);
}

// ---- Creation and instances ----

void Material::CopySettingsFromOther(const Material& other)
{
    m_ShaderKeywords = other.m_ShaderKeywords;
    m_ShaderKeywordSet = other.m_ShaderKeywordSet;
    m_CustomRenderQueue = other.m_CustomRenderQueue;
    if (&other != this)
        m_TagOverrides = other.m_TagOverrides;
    m_LightmapFlags = other.m_LightmapFlags;
}

Material* Material::CreateMaterial(Object* shader, int hideFlags, bool)
{
    Material* material = NewMaterialObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // No material can be made (the class has no factory): the caller gets none.
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = MaterialShaderPPtr(shader);
    // The sheet made inside NewMaterialObject was built before this shader was assigned, so it has
    // to be built again.
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterial(const Material& source, int hideFlags, bool)
{
    Material* material = NewMaterialObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFromOther(source);
    return material;
}

// Produces a new shader object from the source text and a material that uses it. If no shader
// object can be made, the material is created with a null shader and so falls back to the default
// one.
Material* Material::CreateMaterialFromString(const std::string& source, int hideFlags, bool unused)
{
    Shader* shader = static_cast<Shader*>(
        Object::Produce(Shader::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (shader == nullptr)
        return CreateMaterial(static_cast<Object*>(nullptr), hideFlags, unused);
    shader->Reset();
    shader->SetHideFlags(hideFlags);
    // The source is put in place before AwakeFromLoad, so the shader has its text when it wakes.
    shader->ReplaceSource(source);
    shader->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return CreateMaterial(shader, hideFlags, unused);
}

// Created on first use and shared by later callers until CleanupClass forgets it.
Material* Material::GetDefault()
{
    if (s_DefaultMaterial == nullptr)
    {
        s_DefaultMaterial = NewMaterialObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
        s_DefaultMaterial->SetHideFlags(kMaterialDefaultHideFlags);
    }
    return s_DefaultMaterial;
}

// Prefers the mapper's "Standard" shader and falls back to the default shader when there is no
// mapper or it finds none. The result is cached, so a shader that becomes available later does not
// alter it.
Material* Material::GetDefaultDiffuseMaterial()
{
    if (s_DefaultDiffuseMaterial != nullptr)
        return s_DefaultDiffuseMaterial;
    Object* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader("Standard");
    if (shader == nullptr)
        shader = MaterialDefaultShader();
    Material* material = NewMaterialObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    material->SetHideFlags(kMaterialDefaultHideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = MaterialShaderPPtr(shader);
    material->BuildProperties();
    s_DefaultDiffuseMaterial = material;
    return material;
}

// Gives an owner its own copy of a material. A material already owned by that owner comes back
// unchanged, so repeated calls do not pile up copies. A null material is replaced by the default
// diffuse one.
Material* Material::GetInstantiatedMaterial(Material* material, Object* owner, bool allowInEditMode)
{
    if (material == nullptr)
        material = GetDefaultDiffuseMaterial();
    if (material == nullptr)
        return nullptr;
    // A null owner counts as ID 0, so a material without an owner asked for with a null owner is
    // returned as it is.
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (material->m_Owner.GetInstanceID() == ownerID)
        return material;
    // This only reports; the copy is still made afterwards.
    if (!allowInEditMode && !IsWorldPlaying())
        ErrorStringObject(
            "Instantiating material due to calling renderer.material during edit mode. This will leak "
            "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
            ownerID);
    // The sheet has to exist before it can be duplicated below.
    material->EnsurePropertiesExist();
    // Procedural materials clone themselves; every other copy is a plain material.
    Material* copy = nullptr;
    if (g_InstanceCloneFunction != nullptr && material->GetClassID() == 185)
        copy = g_InstanceCloneFunction(*material);
    if (copy == nullptr)
        copy = NewMaterialObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_Owner = PPtr<Object>::FromInstanceID(ownerID);
    // A newly made material has a sheet of its own already; it is released so that the duplicate
    // can take its place.
    copy->ReleaseProperties();
    if (material->m_Properties != nullptr)
    {
        // The sheet is duplicated instead of rebuilt because it can hold values that the saved
        // properties lack, such as matrices, which SetMatrix writes to the sheet alone.
        copy->m_Properties = new ShaderLab::PropertySheet(copy->GetMemoryLabel(), *material->m_Properties);
        // The duplicate must report changes to the copy's flag, not to the source material's.
        copy->m_Properties->SetOwnerPropertiesDirtyFlag(&copy->m_PropertiesDirty);
        copy->m_SheetTextureUnloadCount = material->m_SheetTextureUnloadCount;
    }
    copy->CopySettingsFromOther(*material);
    copy->m_SavedProperties = material->m_SavedProperties;
    // Sheet, keywords and shader match the source, so its hashes are taken over together with
    // their stale flag, which spares a recomputation.
    copy->m_ShadowCasterHash = material->m_ShadowCasterHash;
    copy->m_StateKeyHash = material->m_StateKeyHash;
    copy->m_HashesDirty = material->m_HashesDirty;
    return copy;
}

// Takes over values, sheet and settings but not the shader, so the sheet has the other material's
// layout until the next BuildProperties.
void Material::CopyPropertiesFromMaterial(Material& other)
{
    m_SavedProperties = other.m_SavedProperties;
    ReleaseProperties();
    other.EnsurePropertiesExist();
    if (other.m_Properties != nullptr)
    {
        m_Properties = new ShaderLab::PropertySheet(GetMemoryLabel(), *other.m_Properties);
        m_Properties->SetOwnerPropertiesDirtyFlag(&m_PropertiesDirty);
        // The copied texture IDs are as current as the other's.
        m_SheetTextureUnloadCount = other.m_SheetTextureUnloadCount;
    }
    m_PropertiesDirty = true;
    CopySettingsFromOther(other);
    // The hashes still describe the old sheet and keywords, so the next use has to recompute them.
    m_HashesDirty = true;
}

// BuildProperties merges the same defaults when it makes a sheet, so this has work to do only
// while no sheet exists.
void Material::AddDefaultShaderPropertiesToSavedProperties()
{
    if (m_Properties != nullptr)
        return;
    if (ShaderLab::ParsedShader* parsed = GetParsedShaderOfShader())
        m_SavedProperties.AddNewShaderProperties(parsed->GetDefaultProperties());
}

// ---- Shader binding ----

ShaderLab::ParsedShader* Material::GetParsedShaderOfShader() const
{
    Object* shader = m_Shader;
    if (shader == nullptr || g_MaterialShaderAccess.getParsedForm == nullptr)
        return nullptr;
    return g_MaterialShaderAccess.getParsedForm(shader);
}

Object* Material::GetShader() const
{
    if (Object* shader = m_Shader)
        return shader;
    return MaterialDefaultShader();
}

void Material::SetShader(Object* shader)
{
    m_Shader = MaterialShaderPPtr(shader);
    if (shader == nullptr)
        return;
    BuildProperties();
    ShaderLab::ParsedShader* parsed = GetParsedShaderOfShader();
    // The new shader's queue replaces a custom queue set earlier; a caller who wants its own queue
    // has to set it after the shader.
    m_CustomRenderQueue = parsed != nullptr ? parsed->GetRenderQueue(parsed->GetActiveSubShaderIndex()) : -1;
    // Recordings made under the previous shader must not be replayed with the new one.
    InvalidateDisplayLists();
}

// An unresolved shader counts as an error. Without an isSupported function nothing can be checked,
// and a resolved shader counts as having none.
bool Material::ShaderHasErrors() const
{
    Object* shader = m_Shader;
    if (shader == nullptr)
        return true;
    return g_MaterialShaderAccess.isSupported != nullptr && !g_MaterialShaderAccess.isSupported(shader);
}

// Counts the passes of the active subshader only, using the fallback shader if the material's own
// does not resolve.
int Material::GetPassCount()
{
    Object* shader = GetShader();
    ShaderLab::ParsedShader* parsed = shader != nullptr && g_MaterialShaderAccess.getParsedForm != nullptr
                                          ? g_MaterialShaderAccess.getParsedForm(shader)
                                          : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return 0;
    return int(parsed->GetActiveSubShader().GetPassCount());
}

// ---- Runtime sheet ----

void Material::ReleaseProperties()
{
    if (m_Properties != nullptr)
    {
        // The sheet holds a pointer to this material's flag. It is cut before the release so that
        // a sheet kept alive by another holder cannot write into this material later.
        m_Properties->SetOwnerPropertiesDirtyFlag(nullptr);
        m_Properties->Release();
    }
    m_Properties = nullptr;
}

// Discards the current sheet and makes a new one from the shader's defaults and the saved values.
// Values that were written only to the old sheet are lost. If there is no parsed shader, the
// material ends up without a sheet.
void Material::BuildProperties()
{
    ReleaseProperties();
    Object* shader = GetShader();
    ShaderLab::ParsedShader* parsed = shader != nullptr && g_MaterialShaderAccess.getParsedForm != nullptr
                                          ? g_MaterialShaderAccess.getParsedForm(shader)
                                          : nullptr;
    if (parsed == nullptr)
        return;
    m_Properties = new ShaderLab::PropertySheet(GetMemoryLabel(), parsed->GetDefaultProperties());
    m_Properties->SetOwnerPropertiesDirtyFlag(&m_PropertiesDirty);
    m_SheetTextureUnloadCount = Texture::GetStoredTextureUnloadCount();
    // Defaults are merged into the saved values first, so the next step passes them through the
    // same colour conversion as authored values.
    m_SavedProperties.AddNewShaderProperties(parsed->GetDefaultProperties());
    m_SavedProperties.AssignDefinedPropertiesTo(*m_Properties);
    // Comes last because the hashes are computed from the finished sheet.
    UpdateHashes();
}

// The sheet stores texture IDs, which can go out of date when textures are unloaded. Each saved
// reference is compared with the ID the sheet was given, and only those that differ are set again,
// so recordings are kept when nothing relevant changed.
void Material::RebindTexturesAfterUnloads()
{
    m_SheetTextureUnloadCount = Texture::GetStoredTextureUnloadCount();
    if (m_Properties == nullptr)
        return;
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        // An empty reference says nothing of what the sheet was given directly.
        if (entry.second.m_Texture.GetInstanceID() == 0)
            continue;
        const ShaderLab::TexEnv* env = m_Properties->GetTexEnv(entry.first.index);
        if (env == nullptr)
            continue;
        const Texture* texture = entry.second.m_Texture;
        // A reference that is set but no longer resolves counts as ID 0, so the old ID is replaced
        // in the sheet.
        if (env->GetGivenTextureID() == (texture != nullptr ? texture->GetTextureID() : 0))
            continue;
        m_Properties->SetTexture(entry.first.index, texture);
        m_PropertiesDirty = true;
        UpdateHashesOnPropertyChange(entry.first);
    }
}

void Material::EnsurePropertiesExist()
{
    if (m_Properties == nullptr)
        BuildProperties();
}

void Material::ClearProperties()
{
    ReleaseProperties();
    m_PropertiesDirty = true;
}

const ShaderLab::PropertySheet* Material::GetProperties()
{
    EnsurePropertiesExist();
    return m_Properties;
}

// The flag is raised before the caller writes, so recordings are dropped at the next pass set-up.
// Writes through this pointer do not reach the saved properties and vanish when the sheet is
// rebuilt.
ShaderLab::PropertySheet* Material::GetWritableProperties()
{
    EnsurePropertiesExist();
    m_PropertiesDirty = true;
    return m_Properties;
}

// Sheets are only dropped here; each material builds a new one when it is next used. The flag
// makes SetPassFast discard recordings that were made with the old sheet.
void Material::ReleaseAllMaterialsPropertySheets()
{
    std::vector<Object*> materials;
    Object::FindObjectsOfType(GetClassIDStatic(), materials);
    for (Object* object : materials)
    {
        Material* material = static_cast<Material*>(object);
        material->ReleaseProperties();
        material->m_PropertiesDirty = true;
    }
}

// ---- Setters and getters ----

void Material::SetFloat(ShaderLab::FastPropertyName name, float value)
{
    // Building the sheet also adds the shader's defaults to the saved properties, so this must
    // come before the lookup below, or a first write could find no entry to update. The other
    // setters rely on the same order.
    EnsurePropertiesExist();
    m_PropertiesDirty = true;
    auto saved = m_SavedProperties.m_Floats.find(name);
    // A name with no saved entry is written to the sheet alone and does not survive a rebuild.
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    if (m_Properties == nullptr)
        return;
    const int index = MaterialFindPropertyIndex(*m_Properties, ShaderLab::PropertySheet::kFloats, name.index);
    const bool convert = MaterialPropertyIsGamma(*m_Properties, index) && MaterialRendersInLinearSpace();
    // The saved copy keeps the caller's number while the sheet gets the converted one. For a gamma
    // property in linear space, 0.5 stays 0.5 in the saved properties and becomes roughly 0.2 in
    // the sheet.
    m_Properties->SetFloat(name.index, convert ? GammaToLinearSpace(value) : value);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColor(ShaderLab::FastPropertyName name, const ColorRGBAf& color)
{
    EnsurePropertiesExist();
    m_PropertiesDirty = true;
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    if (m_Properties == nullptr)
        return;
    const int index =
        MaterialFindPropertyIndex(*m_Properties, ShaderLab::PropertySheet::kVectors, name.index);
    const ColorRGBAf stored = MaterialPropertyIsGamma(*m_Properties, index) && MaterialRendersInLinearSpace()
                                  ? GammaToLinearSpace(color)
                                  : color;
    m_Properties->SetVector(name.index, Vector4f(stored.r, stored.g, stored.b, stored.a));
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColorIndexed(ShaderLab::FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    EnsurePropertiesExist();
    m_PropertiesDirty = true;
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second[component] = value;
    if (m_Properties == nullptr)
        return;
    const int index =
        MaterialFindPropertyIndex(*m_Properties, ShaderLab::PropertySheet::kVectors, name.index);
    Vector4f vector(0.0f, 0.0f, 0.0f, 0.0f);
    // SetVector writes the whole vector, so the current one is read first to preserve the other
    // three components, which are already in the sheet's form.
    m_Properties->GetVector(name.index, vector);
    const bool convert = MaterialPropertyIsGamma(*m_Properties, index) && MaterialRendersInLinearSpace();
    vector[component] = convert ? GammaToLinearSpace(value) : value;
    m_Properties->SetVector(name.index, vector);
    UpdateHashesOnPropertyChange(name);
}

// Matrices have no saved counterpart, so the value lives in the sheet alone and is gone after a
// rebuild.
void Material::SetMatrix(ShaderLab::FastPropertyName name, const Matrix4x4f& matrix)
{
    EnsurePropertiesExist();
    m_PropertiesDirty = true;
    if (m_Properties == nullptr)
        return;
    m_Properties->SetMatrix(name.index, matrix);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTexture(ShaderLab::FastPropertyName name, Texture* texture)
{
    EnsurePropertiesExist();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = PPtr<Texture>(texture);
    // When the material's own shader does not resolve, the new reference is only saved; a later
    // BuildProperties carries it into the sheet if the shader declares the name.
    if (m_Properties == nullptr || GetParsedShaderOfShader() == nullptr)
        return;
    m_PropertiesDirty = true;
    m_Properties->SetTexture(name.index, texture);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureOffset(ShaderLab::FastPropertyName name, const Vector2f& offset)
{
    EnsurePropertiesExist();
    m_PropertiesDirty = true;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Offset = offset;
    if (m_Properties == nullptr)
        return;
    m_Properties->SetTextureOffset(name.index, offset.x, offset.y);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScale(ShaderLab::FastPropertyName name, const Vector2f& scale)
{
    EnsurePropertiesExist();
    m_PropertiesDirty = true;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Scale = scale;
    if (m_Properties == nullptr)
        return;
    m_Properties->SetTextureScale(name.index, scale.x, scale.y);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScaleAndOffsetIndexed(ShaderLab::FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    EnsurePropertiesExist();
    m_PropertiesDirty = true;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        // Components 0 and 1 are scale x and y, 2 and 3 are offset x and y. For component 3 the
        // offset is chosen and 3 & 1 gives index 1, its y.
        Vector2f& target = component < 2 ? saved->second.m_Scale : saved->second.m_Offset;
        target[component & 1] = value;
    }
    if (m_Properties == nullptr)
        return;
    m_Properties->SetTextureScaleAndOffsetComponent(name.index, component, value);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetComputeBuffer(ShaderLab::FastPropertyName name, ComputeBufferID buffer)
{
    EnsurePropertiesExist();
    m_PropertiesDirty = true;
    if (m_Properties != nullptr)
        m_Properties->SetComputeBuffer(name.index, buffer);
}

// Undoes the conversion made by SetFloat, so callers get back the value in the space they set it
// in. An unknown name and a missing sheet both give 0.
float Material::GetFloat(ShaderLab::FastPropertyName name)
{
    EnsurePropertiesExist();
    float value = 0.0f;
    if (m_Properties == nullptr || !m_Properties->GetFloat(name.index, value))
        return 0.0f;
    const int index = MaterialFindPropertyIndex(*m_Properties, ShaderLab::PropertySheet::kFloats, name.index);
    return MaterialPropertyIsGamma(*m_Properties, index) && MaterialRendersInLinearSpace()
               ? LinearToGammaSpace(value)
               : value;
}

ColorRGBAf Material::GetColor(ShaderLab::FastPropertyName name)
{
    EnsurePropertiesExist();
    Vector4f value(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_Properties == nullptr || !m_Properties->GetVector(name.index, value))
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    ColorRGBAf color(value.x, value.y, value.z, value.w);
    const int index =
        MaterialFindPropertyIndex(*m_Properties, ShaderLab::PropertySheet::kVectors, name.index);
    if (MaterialPropertyIsGamma(*m_Properties, index) && MaterialRendersInLinearSpace())
    {
        // Only the three colour channels are converted back; alpha is returned as stored.
        color.r = LinearToGammaSpace(color.r);
        color.g = LinearToGammaSpace(color.g);
        color.b = LinearToGammaSpace(color.b);
    }
    return color;
}

// The result refers directly to the sheet's storage, or to a static identity if there is no such
// matrix. It must not be kept beyond a call that can release or rebuild the sheet.
const Matrix4x4f& Material::GetMatrix(ShaderLab::FastPropertyName name)
{
    static const Matrix4x4f identity = Matrix4x4f::identity;
    EnsurePropertiesExist();
    if (m_Properties == nullptr)
        return identity;
    const void* bytes =
        m_Properties->GetValueBytes(m_Properties->FindMatrixOffset(name.index), sizeof(Matrix4x4f));
    return bytes != nullptr ? *static_cast<const Matrix4x4f*>(bytes) : identity;
}

// Answers from the saved reference because the sheet holds texture IDs. A texture given for a name
// without a saved entry therefore comes back as null.
Texture* Material::GetTexture(ShaderLab::FastPropertyName name)
{
    EnsurePropertiesExist();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? static_cast<Texture*>(saved->second.m_Texture)
                                                      : nullptr;
}

Vector2f Material::GetTextureScale(ShaderLab::FastPropertyName name)
{
    EnsurePropertiesExist();
    // The sheet is asked first, as it also knows names that were never saved; the saved entry and
    // then a scale of 1 are the fallbacks.
    if (m_Properties != nullptr)
        if (const ShaderLab::TexEnv* env = m_Properties->GetTexEnv(name.index))
            return Vector2f(env->GetScaleX(), env->GetScaleY());
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Scale : Vector2f(1.0f, 1.0f);
}

Vector2f Material::GetTextureOffset(ShaderLab::FastPropertyName name)
{
    EnsurePropertiesExist();
    if (m_Properties != nullptr)
        if (const ShaderLab::TexEnv* env = m_Properties->GetTexEnv(name.index))
            return Vector2f(env->GetOffsetX(), env->GetOffsetY());
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Offset : Vector2f(0.0f, 0.0f);
}

bool Material::HasProperty(ShaderLab::FastPropertyName name)
{
    EnsurePropertiesExist();
    return m_Properties != nullptr && m_Properties->GetPropertyIndex(name.index) >= 0;
}

// ---- Hashes ----

void Material::UpdateHashesOnPropertyChange(ShaderLab::FastPropertyName name)
{
    ShaderLab::ParsedShader* parsed = GetParsedShaderOfShader();
    if (parsed == nullptr || m_Properties == nullptr || parsed->GetSubShaderCount() == 0)
        return;
    const ShaderLab::SubShader& subShader = parsed->GetActiveSubShader();
    const int casterIndex = subShader.GetShadowCasterPassIndex();
    if (casterIndex >= 0 && size_t(casterIndex) < subShader.GetPassCount())
    {
        const std::vector<int32_t>& usage = subShader.GetPass(size_t(casterIndex))->GetPropertyUsage().ids;
        // binary_search needs the usage IDs in ascending order; the state names below are searched
        // linearly and need no order.
        if (std::binary_search(usage.begin(), usage.end(), name.index))
        {
            m_HashesDirty = true;
            return;
        }
    }
    const std::vector<int32_t>& stateNames = parsed->GetStatePropertyNames();
    if (std::find(stateNames.begin(), stateNames.end(), name.index) != stateNames.end())
        m_HashesDirty = true;
}

void Material::UpdateHashes()
{
    // Cleared first, so that a material without a usable shader or sheet ends with both hashes at
    // 0 and not with old values. The stale flag is dropped in that case too.
    m_ShadowCasterHash = 0;
    m_StateKeyHash = 0;
    m_HashesDirty = false;
    ShaderLab::ParsedShader* parsed = GetParsedShaderOfShader();
    if (parsed == nullptr || m_Properties == nullptr || parsed->GetSubShaderCount() == 0)
        return;
    ShaderLab::ShaderPassContext& context = MaterialGlobalPassContext();
    const ShaderLab::SubShader& subShader = parsed->GetActiveSubShader();
    const int casterIndex = subShader.GetShadowCasterPassIndex();
    if (casterIndex >= 0 && size_t(casterIndex) < subShader.GetPassCount())
        m_ShadowCasterHash = uint32_t(ShaderLab::ComputePassParameterHash(
            *subShader.GetPass(size_t(casterIndex)), m_ShaderKeywordSet, m_Properties, &context));
    m_StateKeyHash = uint32_t(parsed->ComputeStateKeyHash(m_Properties, &context));
    // State entries are created under the hash just computed, the same number SetPassFast hands to
    // ApplyPass, so the hash has to be assigned before this call.
    parsed->CreateStateEntries(int(m_StateKeyHash), m_Properties, &context);
}

void Material::UpdateHashesIfNeeded()
{
    if (m_HashesDirty)
        UpdateHashes();
}

uint32_t Material::GetStateKeyHash()
{
    // Building a missing sheet already computes the hashes and clears the stale flag, so the next
    // call then has nothing left to do.
    EnsurePropertiesExist();
    UpdateHashesIfNeeded();
    return m_StateKeyHash;
}

uint32_t Material::GetShadowCasterHash()
{
    EnsurePropertiesExist();
    UpdateHashesIfNeeded();
    return m_ShadowCasterHash;
}

// ---- Pass set-up ----

const ChannelAssigns* Material::SetPassFast(ShaderLab::Pass* pass, ShaderLab::ShaderPassContext& context,
                                            const ShaderKeywordSet& drawKeywords, Object* shader,
                                            int passIndex, bool allowRecording)
{
    ShaderKeywordSet keywords = drawKeywords;
    // The draw's keywords and the material's are merged bit by bit: 0x1 from the draw and 0x4 from
    // the material give 0x5. This union is also the lookup key for recordings.
    for (int i = 0; i < 4; ++i)
        keywords.words[i] |= m_ShaderKeywordSet.words[i];

    // Sheet work comes before the two flag checks because rebinding a texture can raise both
    // flags. Checked earlier, they would let an outdated recording be replayed once more.
    if (m_Properties == nullptr)
        BuildProperties();
    else if (m_SheetTextureUnloadCount != Texture::GetStoredTextureUnloadCount())
        RebindTexturesAfterUnloads();
    if (m_HashesDirty)
        UpdateHashes();
    if (m_PropertiesDirty)
        InvalidateDisplayLists();

    GfxDevice& device = GetGfxDevice();
    device.IncrementFrameStatCounter();
    if (pass == nullptr)
        return nullptr;

    MaterialCachedPass* entry = nullptr;
    bool recording = false;
    if (allowRecording)
    {
        auto found = std::find(m_CachedPassKeys.begin(), m_CachedPassKeys.end(), pass);
        if (found == m_CachedPassKeys.end())
        {
            // The keys and the cached passes are parallel arrays, so each new key needs its entry
            // at the same index.
            m_CachedPassKeys.push_back(pass);
            m_CachedPasses.emplace_back();
            entry = &m_CachedPasses.back();
        }
        else
            entry = &m_CachedPasses[size_t(found - m_CachedPassKeys.begin())];

        const int slot = entry->Find(keywords);
        if (slot >= 0)
        {
            entry->slots[slot].displayList->Call(context);
            return entry->slots[slot].channels;
        }
        // Grab passes and passes with undeclared state properties are not recorded and are applied
        // directly each time. BeginRecording may also decline, and the pass is then applied
        // without a recording.
        if (pass->GetType() != ShaderLab::Pass::kPassGrab && !pass->HasUndeclaredStateProperties())
            recording = device.BeginRecording();
    }

    (void)passIndex;
    const ChannelAssigns* channels =
        ShaderLab::ApplyPass(*pass, int(m_StateKeyHash), m_Properties, &context, keywords, shader);

    if (recording)
    {
        GfxDisplayList* displayList = nullptr;
        if (device.EndRecording(&displayList, context) && displayList != nullptr)
        {
            // The entry now owns the display list. Joining the shared list lets
            // ResetAllMaterialsCachedPasses reach this material.
            entry->Insert(displayList, channels, keywords);
            AddToAllCachedMaterials();
        }
    }
    return channels;
}

// Finds the pass by its indices and hands over to SetPassFast. Null is returned, and nothing
// applied, when there is no parsed shader or an index is out of range.
const ChannelAssigns* Material::SetPassSlow(int passIndex, ShaderLab::ShaderPassContext& context,
                                            const ShaderKeywordSet& drawKeywords, int subShaderIndex,
                                            bool allowRecording)
{
    Object* shader = GetShader();
    ShaderLab::ParsedShader* parsed = shader != nullptr && g_MaterialShaderAccess.getParsedForm != nullptr
                                          ? g_MaterialShaderAccess.getParsedForm(shader)
                                          : nullptr;
    // The negative test must come first, since the cast to size_t would turn -1 into a huge
    // number.
    if (parsed == nullptr || subShaderIndex < 0 || size_t(subShaderIndex) >= parsed->GetSubShaderCount())
        return nullptr;
    ShaderLab::SubShader& subShader = parsed->GetSubShader(size_t(subShaderIndex));
    if (passIndex < 0 || size_t(passIndex) >= subShader.GetPassCount())
        return nullptr;
    return SetPassFast(subShader.GetPass(size_t(passIndex)), context, drawKeywords, shader, passIndex,
                       allowRecording);
}

void Material::InvalidateDisplayLists()
{
    for (MaterialCachedPass& entry : m_CachedPasses)
        entry.Clear();
    // With the recordings gone, nothing built from old values is left, so the flag can be cleared.
    // The pass keys stay, with their entries emptied.
    m_PropertiesDirty = false;
}

void Material::AddToAllCachedMaterials()
{
    // A material is linked at most once, however many passes it records. Without a root, before
    // InitializeClass or after CleanupClass, it is simply not listed.
    if (m_CachedMaterialsNode.IsInList() || g_AllCachedMaterials == nullptr)
        return;
    m_CachedMaterialsNode.InsertInList(g_AllCachedMaterials->GetNext());
}

void Material::ResetAllMaterialsCachedPasses()
{
    if (g_AllCachedMaterials == nullptr)
        return;
    while (g_AllCachedMaterials->GetNext() != g_AllCachedMaterials)
    {
        // The cast is valid because only MaterialListNode members are inserted, in
        // AddToAllCachedMaterials.
        MaterialListNode* node = static_cast<MaterialListNode*>(g_AllCachedMaterials->GetNext());
        node->GetOwner()->InvalidateDisplayLists();
        // Removing the node is what moves the loop forward; it ends when the root links to itself.
        // A material joins again with its next recording.
        node->RemoveFromList();
    }
}

// Returns a snapshot of plain pointers that keeps no material alive. It is empty when the class
// has no list.
std::vector<Material*> Material::GetAllCachedMaterials()
{
    std::vector<Material*> materials;
    if (g_AllCachedMaterials == nullptr)
        return materials;
    for (ListElement* node = g_AllCachedMaterials->GetNext(); node != g_AllCachedMaterials;
         node = node->GetNext())
        materials.push_back(static_cast<MaterialListNode*>(node)->GetOwner());
    return materials;
}

// A read-only lookup that, unlike MaterialCachedPass::Find, leaves the order of use alone. The
// pointer should not be held across SetPassFast, which may add an entry to the same container.
const MaterialCachedPass* Material::GetCachedPass(const ShaderLab::Pass* pass) const
{
    for (size_t i = 0; i < m_CachedPassKeys.size(); ++i)
        if (m_CachedPassKeys[i] == pass)
            return &m_CachedPasses[i];
    return nullptr;
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Material)
} // namespace Zelva
