/*
 * Turns ShaderLab source into a runtime form for the running device and manages that form until it
 * is deleted. AwakeFromLoad, ReplaceSource and ReparseShaders all run Parse and then
 * FindShadowCasterPass, which also recomputes the active sub-shader. A source that gives no form
 * leaves the shader on one shared error form, so code that deletes or swaps forms compares against
 * that pointer first. Statics hold the shared form, the cached built-in shaders, the parse stack,
 * the failure queues and the last immediate channels, with no locking around them. Failed shaders
 * are queued by instance ID and settled together in ProcessPendingShaderPassRemovals.
 */
#include "Runtime/Shaders/Shader.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabParser.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/Shaders/ShaderLabProgram.h"

#include <cctype>
#include <memory>

// FindShadowCasterPass reads entry 8, "SHADOWCASTER", by position, so a name inserted before it
// would change which passes count as shadow casters.
const char* const kShaderAssetLightModeNames[13] = {
    "ALWAYS",     "VERTEX",      "VERTEXLM",      "VERTEXLMRGBM", "FORWARDBASE",
    "FORWARDADD", "PREPASSBASE", "PREPASSFINAL",  "SHADOWCASTER", "SHADOWCOLLECTOR",
    "DEFERRED",   "META",        "SOFTVEGETATION"};

namespace
{
// Null until LoadErrorShader finds the built-in asset with a form. Many shaders may point here at
// once: DeleteParsedShader leaves it alone and UnloadErrorShaderLab is where it is deleted.
ShaderLab::ParsedShader* s_SharedErrorShaderLab = nullptr;
Shader* s_ErrorShaderAsset = nullptr;
bool s_ErrorShaderLookedUp = false;
Shader* s_ClearShaderAsset = nullptr;
bool s_ClearShaderLookedUp = false;
// Both queues hold instance IDs instead of pointers, so each entry is resolved again when it is
// processed and one that resolves to null is skipped.
std::vector<int32_t> s_PendingReplacements;
std::vector<int32_t> s_PendingPassRemovals;
// The ID outlives the assignment: dropping the channels only clears s_HasImmediateChannels, which
// alone says whether s_ImmediateChannels may be read.
int32_t s_ImmediateShaderID = 0;
bool s_HasImmediateChannels = false;
ChannelAssigns s_ImmediateChannels;
// The shaders being parsed, innermost last: a dependency named while parsing is looked up
// through the innermost one's dependency list.
std::vector<Shader*> s_ShaderParseStack;

void ResetMaterialsCachedPassesForShaders()
{
    Zelva::Material::ResetAllMaterialsCachedPasses();
}

// Every loaded material rebuilds its properties from its shader on next use.
void MarkAllMaterialsForRebuild()
{
    std::vector<Object*> materials;
    Object::FindObjectsOfType(Zelva::Material::GetClassIDStatic(), materials);
    for (Object* object : materials)
        if (auto* material = dynamic_zelva_object_cast<Zelva::Material>(object))
            material->SetPropertiesDirty();
}

// How materials reach their shader asset.
void InstallMaterialShaderAccess()
{
    // The material code passes plain Object pointers, so each lambda casts first; an object of
    // another class gives a null form and counts as unsupported.
    MaterialShaderAccess access;
    access.getParsedForm = [](Object* object) -> ShaderLab::ParsedShader*
    {
        Shader* shader = dynamic_zelva_object_cast<Shader>(object);
        return shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    };
    access.isSupported = [](Object* object)
    {
        Shader* shader = dynamic_zelva_object_cast<Shader>(object);
        return shader != nullptr && shader->IsSupported();
    };
    access.getDefaultShader = []() -> Object* { return Shader::GetDefault(); };
    SetMaterialShaderAccess(access);
}

// Both texts must end together: "ShadowCaster" equals "SHADOWCASTER", while "Shadow" stops with
// b[i] at 'C' and does not. The casts to unsigned char are needed because toupper is undefined for
// negative char values.
bool ShaderTagTextEqualsIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}

// The runtime form of a shader another shader names while it is parsed.
ShaderLab::ParsedShader* FindDependencyWhileParsing(const std::string& name, bool* found)
{
    // A baked shader passes true for searchListOnly, so only its stored list is searched. An
    // unbaked one searches by name and collects the result in its list. Outside a parse there is
    // no list to use.
    Shader* current = s_ShaderParseStack.empty() ? nullptr : s_ShaderParseStack.back();
    Shader* dependency = nullptr;
    if (current != nullptr)
        dependency = FindShaderDependency(name, &current->GetDependencies(), current->GetShaderIsBaked());
    else
        dependency = FindShaderDependency(name, nullptr, false);
    // Reported apart from the return value because a shader can be found and still have no runtime
    // form.
    if (found != nullptr)
        *found = dependency != nullptr;
    return dependency != nullptr ? dependency->GetShaderLabShader() : nullptr;
}

void RegisterShaderAssetClass()
{
    Shader::RegisterClass();
    InstallMaterialShaderAccess();
}

// The constructor of this static object registers the callback during static initialization, so
// the class and the material access are set up when the classes are initialized.
struct ShaderAssetClassHooks
{
    ShaderAssetClassHooks()
    {
        RegisterInitializeClassCallback(Shader::GetClassIDStatic(), &RegisterShaderAssetClass, nullptr,
                                        nullptr, nullptr);
    }
} s_ShaderAssetClassHooks;

Shader* ResolveShaderAssetByID(int32_t instanceID)
{
    return instanceID != 0 ? static_cast<Shader*>(PPtr<Shader>::FromInstanceID(instanceID)) : nullptr;
}

// Appends without clearing, so callers pass an empty vector when they want just the loaded
// shaders.
void CollectLoadedShaderAssets(std::vector<Shader*>& shaders)
{
    std::vector<Object*> objects;
    Object::FindObjectsOfType(Shader::GetClassIDStatic(), objects);
    for (Object* object : objects)
        if (Shader* shader = dynamic_zelva_object_cast<Shader>(object))
            shaders.push_back(shader);
}
} // namespace

Shader::Shader(MemLabelId label, ObjectCreationMode mode) : TextAsset(label, mode)
{
    // A new shader starts on the shared error form, which is null if the error shader is not
    // loaded yet.
    m_ParsedShader = s_SharedErrorShaderLab;
    if (GetMaterialShaderAccess().getParsedForm == nullptr)
        InstallMaterialShaderAccess();
    // FindShadowCasterPass calls ComputeActiveSubShader on a form that other shaders share, so a
    // shader created off the main thread leaves it alone.
    if (mode != kCreateObjectFromNonMainThread)
        FindShadowCasterPass();
}

Shader::~Shader()
{
    // Clearing the flag along with the pointer makes the next LoadErrorShader look the asset up
    // again instead of returning a destroyed object.
    if (s_ErrorShaderAsset == this)
    {
        s_ErrorShaderAsset = nullptr;
        s_ErrorShaderLookedUp = false;
    }
    if (s_ClearShaderAsset == this)
    {
        s_ClearShaderAsset = nullptr;
        s_ClearShaderLookedUp = false;
    }
    // A runtime form the clean-up did not reach (an object destroyed without it).
    DeleteParsedShader();
}

void Shader::MainThreadCleanup()
{
    // The shadow-caster pass lives inside the form, so its pointer is cleared too. Afterwards
    // m_ParsedShader is null or the shared form, and the destructor's own call has nothing to
    // delete.
    DeleteParsedShader();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    TextAsset::MainThreadCleanup();
}

void Shader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    TextAsset::AwakeFromLoad(mode);
    Parse(m_Script.data(), m_Script.size());
    FindShadowCasterPass();
}

void Shader::AwakeFromLoadThreaded()
{
    TextAsset::AwakeFromLoadThreaded();
    // Null plus m_ParsePending means "waiting", as opposed to the shared form, which means
    // "failed". A shader that already has its own form keeps it. With no error form loaded both
    // pointers are null and the test still holds.
    if (m_ParsedShader == s_SharedErrorShaderLab)
    {
        m_ParsedShader = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_ParsePending = true;
    }
}

const char* Shader::GetName() const
{
    // Parse assigns m_ShaderName anew, so the returned pointer must not be kept across a parse.
    return m_ShaderName.c_str();
}

bool Shader::SetScript(const std::string& text)
{
    return ReplaceSource(text);
}

std::string Shader::GetScriptClassName() const
{
    return m_ShaderName;
}

void Shader::DeleteParsedShader()
{
    // A shader on the shared form keeps its pointer; callers that need null set it themselves.
    if (m_ParsedShader == nullptr || m_ParsedShader == s_SharedErrorShaderLab)
        return;
    // The remembered channels came from a pass of this form, so they are dropped before it is
    // deleted.
    if (s_ImmediateShaderID == GetInstanceID())
        s_HasImmediateChannels = false;
    delete m_ParsedShader;
    m_ParsedShader = nullptr;
}

void Shader::UseErrorShaderLab()
{
    // The own form has to go before the pointer is overwritten, or it would leak.
    DeleteParsedShader();
    m_ParsedShader = s_SharedErrorShaderLab;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

bool Shader::Parse(const char* text, size_t length)
{
    // Cleared before parsing starts: FindShaderDependency parses shaders that are still pending,
    // so a source naming itself would otherwise start its own parse again from inside this call.
    m_ParsePending = false;
    DeleteParsedShader();
    // Needed for a shader on the shared form, whose pointer DeleteParsedShader leaves in place.
    m_ParsedShader = nullptr;
    // An unbaked shader's dependency list is rebuilt by the look-ups of this parse.
    if (!m_ShaderIsBaked)
        m_Dependencies.clear();

    ShaderErrors errors;
    std::unique_ptr<ShaderLab::ParserShader> tree;
    // Without a graphics device the source is parsed for the null renderer.
    const int renderer = IsGfxDevice() ? static_cast<int>(GetGfxDevice().GetRenderer()) : kGfxRendererNull;
    ShaderLab::SetShaderDependencyFinder(&FindDependencyWhileParsing);
    // The push and pop must enclose ParseShader so that FindDependencyWhileParsing sees this
    // shader. If A names a pending B, the stack becomes A, B while B is parsed, and B's look-ups
    // fill B's list, not A's.
    s_ShaderParseStack.push_back(this);
    ShaderLab::ParsedShader* parsed = ShaderLab::ParseShader(
        text != nullptr ? text : "", text != nullptr ? length : 0, tree, errors, renderer);
    s_ShaderParseStack.pop_back();
    // Parse leaves no shadow-caster pass behind; callers run FindShadowCasterPass afterwards to
    // set it.
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    // Without a tree the name is the one the parser recorded, so the warning below can still name
    // the shader.
    m_ShaderName = tree != nullptr ? tree->name : ShaderLab::GetRecordedShaderName();
    tree.reset();

    if (parsed == nullptr)
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        parsed = s_SharedErrorShaderLab;
    }
    m_ParsedShader = parsed;
    // Parse errors and warnings go no further in the player.
    errors.Clear();
    return IsSupported();
}

bool Shader::ReplaceSource(const std::string& text)
{
    // Parse deletes the form whose passes the materials may have cached, so those caches are
    // dropped first.
    ResetMaterialsCachedPassesForShaders();
    m_Script = text;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    Parse(m_Script.data(), m_Script.size());
    FindShadowCasterPass();
    return IsSupported();
}

bool Shader::IsSupported() const
{
    // A plain pointer comparison. The built-in error shader itself is unsupported by this test,
    // since its own form is the shared one.
    return m_ParsedShader != s_SharedErrorShaderLab;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->GetActiveSubShaderIndex() : 0;
}

int Shader::GetPassCount() const
{
    // GetActiveSubShader needs at least one sub-shader, and RemoveUnsupportedSubShaders can leave
    // none.
    if (m_ParsedShader == nullptr || m_ParsedShader->GetSubShaderCount() == 0)
        return 0;
    return static_cast<int>(m_ParsedShader->GetActiveSubShader().GetPassCount());
}

ShaderLab::Pass* Shader::GetPass(int passIndex) const
{
    // GetPassCount returns 0 without a form, so this test also keeps the null pointer from being
    // used below.
    if (passIndex < 0 || passIndex >= GetPassCount())
        return nullptr;
    return m_ParsedShader->GetActiveSubShader().GetPass(size_t(passIndex));
}

int Shader::GetRenderQueue() const
{
    if (m_ParsedShader == nullptr || m_ParsedShader->GetSubShaderCount() == 0)
        return 2000;
    return m_ParsedShader->GetRenderQueue(m_ParsedShader->GetActiveSubShaderIndex());
}

void Shader::FindShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_ParsedShader == nullptr)
        return;
    m_ParsedShader->ComputeActiveSubShader();
    // Searches all sub-shaders, not just the active one, and stops at the first match. The stored
    // index counts within the sub-shader where the pass was found: pass 2 of sub-shader 1 gives 2.
    for (size_t s = 0; s < m_ParsedShader->GetSubShaderCount(); ++s)
    {
        const ShaderLab::SubShader& subShader = m_ParsedShader->GetSubShader(s);
        for (size_t p = 0; p < subShader.GetPassCount(); ++p)
        {
            ShaderLab::Pass* pass = subShader.GetPass(p);
            const int value = pass->GetTag(kShaderTagLightMode);
            // The tag value is a number for a tag name; a negative one is skipped before its text
            // is looked up.
            if (value >= 0 &&
                ShaderTagTextEqualsIgnoringCase(GetShaderTagName(value), kShaderAssetLightModeNames[8]))
            {
                m_ShadowCasterPass = pass;
                m_ShadowCasterPassIndex = static_cast<int32_t>(p);
                return;
            }
        }
    }
}

// Prefers the sub-shader's own shadow-caster pass and falls back to the first one in the whole
// shader, which may be null.
ShaderLab::Pass* Shader::GetShadowCasterPassToUse(int subShaderIndex, int& passIndex) const
{
    passIndex = 0;
    if (m_ParsedShader == nullptr || subShaderIndex < 0 ||
        size_t(subShaderIndex) >= m_ParsedShader->GetSubShaderCount())
        return nullptr;
    const ShaderLab::SubShader& subShader = m_ParsedShader->GetSubShader(size_t(subShaderIndex));
    if (!subShader.CastsShadows())
        return nullptr;
    const int own = subShader.GetShadowCasterPassIndex();
    if (own >= 0 && size_t(own) < subShader.GetPassCount())
    {
        passIndex = own;
        return subShader.GetPass(size_t(own));
    }
    // This index belongs to the sub-shader that holds the fallback pass. If sub-shader 0 has none
    // and the match is pass 2 of sub-shader 1, the result is that pass with index 2, so use the
    // returned pointer and don't look the index up in sub-shader 0.
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::FindSubShaderWithTag(int tagName, int tagValue) const
{
    if (m_ParsedShader == nullptr)
        return -1;
    for (size_t i = 0; i < m_ParsedShader->GetSubShaderCount(); ++i)
    {
        const std::map<int, int>& tags = m_ParsedShader->GetSubShader(i).GetTags();
        auto found = tags.find(tagName);
        if (found != tags.end() && found->second == tagValue)
            return static_cast<int>(i);
    }
    return -1;
}

Shader* Shader::GetDependency(const std::string& name)
{
    if (m_ParsedShader == nullptr)
        return nullptr;
    // Translates the dependency's label into the shader name the source gives for it; an empty
    // name counts as no dependency.
    const char* shaderName = m_ParsedShader->FindDependency(name);
    if (shaderName == nullptr || shaderName[0] == '\0')
        return nullptr;
    // For an unbaked shader this look-up can also append the found shader to m_Dependencies.
    return FindShaderDependency(shaderName, &m_Dependencies, m_ShaderIsBaked);
}

ShaderLab::PropertySheet* Shader::CreatePropertySheet(MemLabelId label) const
{
    if (m_ParsedShader == nullptr)
        return new ShaderLab::PropertySheet(label);
    return new ShaderLab::PropertySheet(label, m_ParsedShader->GetDefaultProperties());
}

bool Shader::IsBatchingDisabled(bool lodFade) const
{
    if (m_ParsedShader == nullptr)
        return false;
    const int value = m_ParsedShader->GetDisableBatching();
    return value == 1 || (value == 2 && lodFade);
}

int Shader::GetMaximumLOD() const
{
    return m_ParsedShader != nullptr ? m_ParsedShader->GetMaximumLOD() : -1;
}

void Shader::SetMaximumLOD(int lod)
{
    if (m_ParsedShader == nullptr || m_ParsedShader->GetMaximumLOD() == lod)
        return;
    // The limit is stored in the runtime form, not in the shader. The shadow-caster pass needs no
    // new search, because that search covers all sub-shaders whichever is active.
    m_ParsedShader->SetMaximumLOD(lod);
    m_ParsedShader->ComputeActiveSubShader();
}

int Shader::GetGlobalMaximumLOD()
{
    return ShaderLab::GetGlobalMaximumShaderLOD();
}

void Shader::SetGlobalMaximumLOD(int lod)
{
    if (ShaderLab::GetGlobalMaximumShaderLOD() == lod)
        return;
    // The new limit is set before the loop so that each ComputeActiveSubShader call works with it.
    ShaderLab::SetGlobalMaximumShaderLOD(lod);
    std::vector<Shader*> shaders;
    CollectLoadedShaderAssets(shaders);
    for (Shader* shader : shaders)
        if (shader->m_ParsedShader != nullptr)
            shader->m_ParsedShader->ComputeActiveSubShader();
}

Shader* Shader::LoadErrorShader()
{
    if (s_ErrorShaderLookedUp)
        return s_ErrorShaderAsset;
    // Nothing is cached when the class is not registered yet, so a later call tries again.
    if (Object::ClassIDToRTTI(GetClassIDStatic()) == nullptr)
        return nullptr;
    s_ErrorShaderAsset = dynamic_zelva_object_cast<Shader>(
        GetBuiltinResourceManager().GetResource(GetClassIDStatic(), "Internal-ErrorShader.shader"));
    // Only a found shader is kept: an asking material made before the built-in resources are
    // there (a tool that builds data, an early reset) must not leave the player without it.
    s_ErrorShaderLookedUp = s_ErrorShaderAsset != nullptr;
    if (s_ErrorShaderAsset != nullptr && s_ErrorShaderAsset->m_ParsedShader != nullptr)
    {
        // From here the error asset's form doubles as the shared form, and shaders that later fail
        // to parse point to it.
        s_SharedErrorShaderLab = s_ErrorShaderAsset->m_ParsedShader;
        // Passes without usable programs stand in with the error shader's first pass.
        ShaderLab::SetErrorShaderProvider(&Shader::GetSharedErrorShaderLab);
    }
    return s_ErrorShaderAsset;
}

Shader* Shader::LoadClearShader()
{
    if (s_ClearShaderLookedUp)
        return s_ClearShaderAsset;
    if (Object::ClassIDToRTTI(GetClassIDStatic()) == nullptr)
        return nullptr;
    s_ClearShaderAsset = dynamic_zelva_object_cast<Shader>(
        GetBuiltinResourceManager().GetResource(GetClassIDStatic(), "Internal-Clear.shader"));
    // As with the error shader, a failed look-up is not remembered.
    s_ClearShaderLookedUp = s_ClearShaderAsset != nullptr;
    return s_ClearShaderAsset;
}

ShaderLab::ParsedShader* Shader::GetSharedErrorShaderLab()
{
    // Serves as the error shader provider and reads the static on each call, so after
    // UnloadErrorShaderLab it gives null instead of a deleted form.
    return s_SharedErrorShaderLab;
}

void Shader::UnloadErrorShaderLab()
{
    ShaderLab::ParsedShader* shared = s_SharedErrorShaderLab;
    if (shared == nullptr)
        return;
    // Every shader that pointed at the shared form forgets it before it goes.
    std::vector<Shader*> shaders;
    CollectLoadedShaderAssets(shaders);
    for (Shader* shader : shaders)
        if (shader->m_ParsedShader == shared)
        {
            shader->m_ParsedShader = nullptr;
            shader->m_ShadowCasterPass = nullptr;
            shader->m_ShadowCasterPassIndex = 0;
        }
    s_SharedErrorShaderLab = nullptr;
    // DeleteParsedShader refuses the shared form, so its check for remembered channels is repeated
    // here. It must come before s_ErrorShaderAsset is cleared below.
    if (s_ImmediateShaderID != 0 && s_ErrorShaderAsset != nullptr &&
        s_ImmediateShaderID == s_ErrorShaderAsset->GetInstanceID())
        s_HasImmediateChannels = false;
    delete shared;
    s_ErrorShaderAsset = nullptr;
    s_ErrorShaderLookedUp = false;
    s_ClearShaderAsset = nullptr;
    s_ClearShaderLookedUp = false;
}

void Shader::ReloadAllShaders()
{
    std::vector<Shader*> shaders;
    // Two full rounds: the old forms are deleted before the first new one is built.
    DeleteAllParsedShaders(shaders);
    ReparseShaders(shaders);
}

void Shader::DeleteAllParsedShaders(std::vector<Shader*>& shaders)
{
    CollectLoadedShaderAssets(shaders);
    for (Shader* shader : shaders)
    {
        // Shaders on the shared form stay in the list, so ReparseShaders gives their source
        // another try.
        if (shader->m_ParsedShader == s_SharedErrorShaderLab)
            continue;
        shader->DeleteParsedShader();
        shader->m_ParsedShader = nullptr;
        shader->m_ShadowCasterPass = nullptr;
        shader->m_ShadowCasterPassIndex = 0;
        shader->m_ParsePending = true;
    }
    // The cached passes belonged to the forms just deleted.
    ResetMaterialsCachedPassesForShaders();
}

void Shader::ReparseShaders(const std::vector<Shader*>& shaders)
{
    for (Shader* shader : shaders)
    {
        // The error shader keeps its form: every unusable shader points at it.
        if (shader == s_ErrorShaderAsset)
            continue;
        shader->Parse(shader->m_Script.data(), shader->m_Script.size());
        shader->FindShadowCasterPass();
    }
    // Done last, so that the materials rebuild from the new forms.
    MarkAllMaterialsForRebuild();
}

void Shader::QueueForReplacement(Shader* shader)
{
    // A null shader is queued as 0: it counts as pending but resolves to null and is skipped.
    s_PendingReplacements.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::QueueForPassRemoval(Shader* shader)
{
    s_PendingPassRemovals.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

size_t Shader::GetPendingReplacementCount()
{
    return s_PendingReplacements.size();
}

size_t Shader::GetPendingPassRemovalCount()
{
    return s_PendingPassRemovals.size();
}

void Shader::ProcessPendingShaderPassRemovals()
{
    // Failures the pass application queued name their shader by address; only addresses of
    // live shaders are taken.
    const std::vector<const void*> failedPasses = ShaderLab::TakeShadersQueuedForPassRemoval();
    const std::vector<const void*> failedShaders = ShaderLab::TakeShadersQueuedForReplacement();
    if (!failedPasses.empty() || !failedShaders.empty())
    {
        std::vector<Shader*> loaded;
        CollectLoadedShaderAssets(loaded);
        auto queueLive = [&loaded](const std::vector<const void*>& owners, std::vector<int32_t>& queue)
        {
            for (const void* owner : owners)
                for (Shader* shader : loaded)
                    if (shader == owner)
                        queue.push_back(shader->GetInstanceID());
        };
        queueLive(failedPasses, s_PendingPassRemovals);
        queueLive(failedShaders, s_PendingReplacements);
    }
    if (s_PendingPassRemovals.empty() && s_PendingReplacements.empty())
        return;
    std::vector<int32_t> removals;
    // Swapping empties the queue first, so anything queued during the loop waits for the next call
    // and cannot disturb the iteration.
    removals.swap(s_PendingPassRemovals);
    for (int32_t id : removals)
    {
        Shader* shader = ResolveShaderAssetByID(id);
        if (shader == nullptr || shader->m_ParsedShader == nullptr ||
            shader->m_ParsedShader == s_SharedErrorShaderLab)
            continue;
        shader->m_ParsedShader->RemoveUnsupportedSubShaders();
        // Removals run before replacements for this case: a shader with two sub-shaders, both
        // unsupported, drops to a count of 0, is queued here and gets the error form in the loop
        // below, within the same call.
        if (shader->m_ParsedShader->GetSubShaderCount() == 0)
            s_PendingReplacements.push_back(id);
        else
            shader->FindShadowCasterPass();
    }
    std::vector<int32_t> replacements;
    replacements.swap(s_PendingReplacements);
    for (int32_t id : replacements)
    {
        Shader* shader = ResolveShaderAssetByID(id);
        // An ID queued twice is harmless: the second time the shader is already on the shared
        // form. Unlike in the removal loop, a null form is not skipped, so such a shader gets the
        // error form too.
        if (shader == nullptr || shader->m_ParsedShader == s_SharedErrorShaderLab)
            continue;
        shader->UseErrorShaderLab();
    }
    ResetMaterialsCachedPassesForShaders();
}

void Shader::RememberImmediateChannels(int32_t shaderInstanceID, const ChannelAssigns* channels)
{
    s_ImmediateShaderID = shaderInstanceID;
    s_HasImmediateChannels = channels != nullptr;
    // Copied by value, so the caller's channels need not outlive the call. A null argument still
    // records the shader ID but drops the channels.
    if (channels != nullptr)
        s_ImmediateChannels = *channels;
}

const ChannelAssigns* Shader::GetRememberedImmediateChannels()
{
    // Points at the static copy, which the next RememberImmediateChannels call may overwrite.
    return s_HasImmediateChannels ? &s_ImmediateChannels : nullptr;
}

int32_t Shader::GetRememberedImmediateShaderID()
{
    return s_ImmediateShaderID;
}

void Shader::VirtualRedirectTransfer(StreamedBinaryWrite<1>&) {}
void Shader::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    TransferObjectRootTolerant(transfer, *this);
}
void Shader::VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer)
{
    Transfer(transfer);
}
void Shader::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    TransferObjectRootTypeTree(transfer, *this);
}
// Transfer leaves out m_ShaderIsBaked for this stream, as only object references matter when
// remapping.
void Shader::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)
{
    Transfer(transfer);
}
void Shader::VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer)
{
    Transfer(transfer);
}
void Shader::VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer)
{
    Transfer(transfer);
}
