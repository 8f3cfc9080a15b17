/*
 * Holds the parsed form of a shader at run time: shaders own subshaders, subshaders hold counted
 * references to passes, and passes hold counted references to programs. Tags are kept as small
 * integer ids from a shared registry, where -1 stands for a missing tag. CheckDependencies
 * evaluates the passes' tags, drops what cannot run and gathers the properties the render state
 * depends on. ComputeActiveSubShader then derives flags from the surviving passes and picks a
 * subshader by LOD and rendering path, so it relies on light modes that have already been
 * evaluated. A change of the pass or subshader lists leaves those derived indices and flags stale
 * until they are computed again.
 */
#include "Runtime/Shaders/ShaderLabObjects.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <tuple>

namespace
{
// Orders texts without regard to case, so "Queue" and "QUEUE" are one key of the registry and
// share one id.
struct CaseInsensitiveTagLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        return StrICmp(a.c_str(), b.c_str()) < 0;
    }
};

// Two views of the same set of tags, which must grow together: an id is the position of its text
// in byID. Entries are not removed one by one, as that would shift the later ids.
struct ShaderTagRegistry
{
    std::map<std::string, int, CaseInsensitiveTagLess> byText;
    // Keeps the spelling that was registered first; later spellings of the same text get its id,
    // and reading the name back gives the first one.
    std::vector<std::string> byID;
};

ShaderTagRegistry* g_ShaderTagRegistry = nullptr;

// The position in this table becomes the id, since the table is registered first into an empty
// registry: "LIGHTMODE" gets 0, "QUEUE" gets 7. The kShaderTag constants have to agree with this
// order, so a new text belongs at the end, with its constant.
const char* const kBuiltinTagTexts[] = {
    "LIGHTMODE",       "SHADOWCASTER",  "SHADOWCOLLECTOR", "Vertex",         "VertexLM",
    "VertexLMRGBM",    "true",          "QUEUE",           "REQUIREOPTIONS", "FORCENOSHADOWCASTING",
    "IGNOREPROJECTOR", "SHADOWSUPPORT",
};

// Indexed by light mode, in step with kLightModePaths; EvaluateTags stores the index of the
// matching text as the pass's light mode.
const char* const kLightModeTexts[ShaderLab::kLightModeCount] = {
    "ALWAYS",      "VERTEX",       "VERTEXLM",     "VERTEXLMRGBM",    "FORWARDBASE", "FORWARDADD",
    "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED",    "META",
};
// Rendering path of each light mode, where 5 means that the mode belongs to no path. FORWARDBASE
// and FORWARDADD both give 2, for example, while ALWAYS and SHADOWCASTER give 5.
const int kLightModePaths[ShaderLab::kLightModeCount] = {5, 0, 1, 1, 2, 2, 3, 3, 5, 5, 4, 5};

// Starts at the largest int, so no subshader is excluded by its LOD until a limit is set.
int g_GlobalMaximumShaderLOD = 2147483647;
ShaderLab::ShaderDependencyFinder g_ShaderDependencyFinder = nullptr;

std::string UpperCaseCopy(const std::string& text)
{
    std::string upper = text;
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char above 127 can have.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Answers -1 for a missing tag. Registry ids start at 0, so -1 cannot be mistaken for a value.
int TagValue(const std::map<int, int>& tags, int name)
{
    auto found = tags.find(name);
    return found == tags.end() ? -1 : found->second;
}

// The comparison is exact, yet "True" in a shader still matches "true": both spellings share one
// id, and its name is the built-in spelling registered first. A text that is not built in has no
// such guarantee and needs StrICmp instead.
bool TagValueIs(const std::map<int, int>& tags, int name, const char* text)
{
    const int value = TagValue(tags, name);
    return value != -1 && GetShaderTagName(value) == text;
}
} // namespace

void InitializeShaderTags()
{
    if (g_ShaderTagRegistry)
        return;
    // The pointer must be set before the loop, because GetShaderTagID calls back into this
    // function while it is null.
    g_ShaderTagRegistry = new ShaderTagRegistry();
    for (const char* text : kBuiltinTagTexts)
        GetShaderTagID(text);
}

// Ends the validity of the ids handed out so far. A later look-up builds a new registry in which
// the built-in texts get their old ids again, but other texts are numbered by their new order of
// arrival.
void CleanupShaderTags()
{
    delete g_ShaderTagRegistry;
    g_ShaderTagRegistry = nullptr;
}

void InitializeShaderLabRuntime(void*)
{
    InitializeShaderKeywords();
    InitializeShaderTags();
}

void CleanupShaderLabRuntime(void*)
{
    CleanupShaderKeywords();
    CleanupShaderTags();
}

namespace
{
// The keyword and tag registries exist from start-up (order 0) to clean-up, so that every
// index handed out in between stays valid.
StartupCallbackRegistrar s_ShaderLabRuntimeStartup(&InitializeShaderLabRuntime, &CleanupShaderLabRuntime, 0);
} // namespace

// Registers an unknown text on first use, so a look-up can grow the registry and does not fail.
// The new id is the size of byID before the push, which keeps the ids dense: after the twelve
// built-in texts the next one gets 12.
int GetShaderTagID(const std::string& text)
{
    if (!g_ShaderTagRegistry)
        InitializeShaderTags();
    ShaderTagRegistry& registry = *g_ShaderTagRegistry;
    auto found = registry.byText.find(text);
    if (found != registry.byText.end())
        return found->second;
    const int id = int(registry.byID.size());
    registry.byText.emplace(text, id);
    registry.byID.push_back(text);
    return id;
}

std::string GetShaderTagName(int id)
{
    if (!g_ShaderTagRegistry)
        InitializeShaderTags();
    if (id < 0 || size_t(id) >= g_ShaderTagRegistry->byID.size())
        return "<unknown tag>";
    return g_ShaderTagRegistry->byID[size_t(id)];
}

// Accepts a queue name in any case, alone or followed by a signed offset: "Geometry" gives 2000,
// "Geometry+10" gives 2010 and "Transparent-1" gives 2999. On failure `queue` is left as it was,
// so callers can preset a default.
bool ParseRenderQueue(const std::string& text, int& queue)
{
    static const struct
    {
        const char* name;
        int value;
    } kQueues[] = {{"BACKGROUND", 1000},
                   {"GEOMETRY", 2000},
                   {"ALPHATEST", 2450},
                   {"TRANSPARENT", 3000},
                   {"OVERLAY", 4000}};
    const std::string upper = UpperCaseCopy(text);
    for (const auto& entry : kQueues)
    {
        const size_t length = std::strlen(entry.name);
        // Compares only the first `length` characters. No queue name is the start of another, so
        // at most one entry gets past this test.
        if (upper.compare(0, length, entry.name) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = entry.value;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        errno = 0;
        const long offset = std::strtol(rest, &end, 10);
        // Text after the name that does not start with a number, as in "GeometryX", is no offset
        // and the whole text is refused. Characters behind a valid number are ignored.
        if (end == rest)
            continue;
        // Offsets beyond the int range are clamped rather than wrapped.
        const long long sum = (long long)entry.value + (long long)offset;
        queue = int(std::clamp<long long>(sum, -2147483647LL - 1, 2147483647LL));
        return true;
    }
    return false;
}

// `keep` takes no part in the order, so two messages that differ only in it count as equal. Errors
// sort before warnings, as their `warning` is 0.
bool ShaderError::operator<(const ShaderError& other) const
{
    return std::tie(warning, extra, line, spare, message) <
           std::tie(other.warning, other.extra, other.line, other.spare, other.message);
}

void ShaderErrors::AddError(const std::string& message, int line, bool warning, bool keep)
{
    ShaderError error;
    error.message = message;
    error.line = line;
    error.warning = warning ? 1 : 0;
    error.keep = keep ? 1 : 0;
    m_Errors.insert(error);
}

// Warnings alone do not count.
bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& error : m_Errors)
        if (error.warning == 0)
            return true;
    return false;
}

void ShaderErrors::Clear()
{
    // Messages added with `keep` survive. The iterator is taken from erase, since the erased one
    // is no longer valid.
    for (auto it = m_Errors.begin(); it != m_Errors.end();)
        it = it->keep ? std::next(it) : m_Errors.erase(it);
}

namespace ShaderLab
{
int GetLightModeRenderingPath(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModePaths[lightMode] : 5;
}

const char* GetLightModeName(int lightMode)
{
    return lightMode >= 0 && lightMode < kLightModeCount ? kLightModeTexts[lightMode] : "";
}

int GetGlobalMaximumShaderLOD()
{
    return g_GlobalMaximumShaderLOD;
}

// Only stores the limit. A shader takes it into account at its next ComputeActiveSubShader, and
// only if it has no maximum of its own.
void SetGlobalMaximumShaderLOD(int lod)
{
    g_GlobalMaximumShaderLOD = lod;
}

void SetShaderDependencyFinder(ShaderDependencyFinder finder)
{
    g_ShaderDependencyFinder = finder;
}

// `found` is reported apart from the result, so a caller can tell an unknown name from a known one
// that yields no shader. Without a finder the answer is null and not found.
ParsedShader* FindShaderDependency(const std::string& name, bool* found)
{
    if (found)
        *found = false;
    if (!g_ShaderDependencyFinder)
        return nullptr;
    // The look-up may parse the named shader on demand, which records its own name: the
    // shader being converted gets its name back for its messages and program names.
    const std::string recordedName = GetRecordedShaderName();
    ParsedShader* shader = g_ShaderDependencyFinder(name, found);
    SetRecordedShaderName(recordedName);
    return shader;
}

// ---- Pass ----

Pass::Pass(Type type) : m_Type(type)
{
    // Passes may be created on several threads, so the counter is atomic. Relaxed order is enough
    // because only the uniqueness of the number matters, not its order against other memory.
    static std::atomic<uint32_t> s_NextPassSerial{1};
    m_Serial = s_NextPassSerial.fetch_add(1, std::memory_order_relaxed);
}

Pass::~Pass()
{
    for (Program*& program : m_Programs)
        if (program)
        {
            program->Release();
            program = nullptr;
        }
}

// The object may be gone on return, so a caller must not touch the pass after giving up its
// reference.
void Pass::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

void Pass::SetProgram(int slot, Program* program)
{
    if (!program || slot < 0 || slot >= kProgramSlotCount)
        return;
    // An unusable program is not stored and an earlier one stays in the slot, but the flag makes
    // IsBlendStateSupported, and through it IsSupported, refuse the pass.
    if (!program->IsUsable())
    {
        m_HasFailedStage = true;
        return;
    }
    // The new reference is taken before the old one is dropped, so setting the program a slot
    // already holds cannot delete it in between.
    program->AddReference();
    if (m_Programs[slot])
        m_Programs[slot]->Release();
    m_Programs[slot] = program;
    for (const ShaderKeywordSet& failed : program->GetFailedKeywords())
        m_FailedKeywords.push_back(failed);
    program->UpdateShadowFlag();
}

// A keyword set that failed in one stage is removed from the programs of all stages, so that no
// stage keeps a variant whose partner is missing. It sees only the sets gathered so far and
// therefore has to run after the last SetProgram.
void Pass::RemoveFailedVariants()
{
    if (m_FailedKeywords.empty())
        return;
    for (Program* program : m_Programs)
    {
        if (!program)
            continue;
        program->RemoveVariants(m_FailedKeywords);
        // Losing variants can leave a program with nothing to run, which fails the pass as a
        // whole.
        if (!program->IsUsable())
            m_HasFailedStage = true;
    }
}

int Pass::GetTag(int tagName) const
{
    return TagValue(m_Tags, tagName);
}

// Turns the light mode text into an index. A missing or unknown text gives kLightModeAlways, so
// after an invalid tag GetLightMode and the raw tag disagree; code that needs the written text has
// to read the tag.
void Pass::EvaluateTags()
{
    m_LightMode = kLightModeAlways;
    const int lightMode = GetTag(kShaderTagLightMode);
    if (lightMode != -1)
    {
        const std::string text = GetShaderTagName(lightMode);
        int found = -1;
        for (int i = 0; i < kLightModeCount && found < 0; ++i)
            if (StrICmp(text.c_str(), kLightModeTexts[i]) == 0)
                found = i;
        if (found < 0)
            ErrorString(("Invalid lightMode: " + text).c_str());
        else
            m_LightMode = found;
    }
    const int options = GetTag(kShaderTagRequireOptions);
    // Searches for the word inside the text, so it is also found among other options in the same
    // tag.
    if (options != -1 && UpperCaseCopy(GetShaderTagName(options)).find("SOFTVEGETATION") != std::string::npos)
        m_RequiresSoftVegetation = true;
}

// Looks at the first state entry only; a pass without entries or without a blend state has nothing
// to check and counts as supported.
bool Pass::IsBlendStateSupported() const
{
    if (m_HasFailedStage)
        return false;
    if (m_State.GetEntries().empty() || !m_State.GetEntries()[0].blend)
        return true;
    return IsBlendStateSupportedByCaps(m_State.GetEntries()[0].blend->sourceState, GetGraphicsCaps());
}

bool Pass::IsSupported() const
{
    // A grab copies the screen into a render texture of the screen's size.
    if (m_Type == kPassGrab)
        return RenderTexture::IsEnabled() && GetGraphicsCaps().npotRenderTextureSupport >= 1;
    // A pass of this type has no programs of its own to draw with, so one that is still in a
    // subshader counts as unsupported.
    if (m_Type == kPassUsePass)
        return false;
    if (!m_Programs[kProgramSlotVertex])
    {
        printf_console("WARNING: Shader Unsupported: '%s' - Pass '%s' has no vertex shader\n",
                       GetRecordedShaderName().c_str(), m_Name.c_str());
        return false;
    }
    if (!m_Programs[kProgramSlotFragment])
    {
        printf_console("WARNING: Shader Unsupported: '%s' - Pass '%s' has no fragment shader\n",
                       GetRecordedShaderName().c_str(), m_Name.c_str());
        return false;
    }
    return IsBlendStateSupported();
}

bool Pass::HasShadowVariants() const
{
    for (Program* program : m_Programs)
        if (program && program->HasShadowVariants())
            return true;
    return false;
}

// Refreshes the pass's own list of property ids and merges it into the shader's list, adding each
// id once however many passes use it.
void Pass::CollectStateProperties(const PropertySheet* defaults, std::vector<int32_t>& shaderList)
{
    m_State.CollectStateProperties(defaults, m_StatePropertyNames, m_UndeclaredStateProperty);
    for (int32_t id : m_StatePropertyNames)
        if (std::find(shaderList.begin(), shaderList.end(), id) == shaderList.end())
            shaderList.push_back(id);
}

// ---- SubShader ----

SubShader::SubShader(int passCapacity)
{
    if (passCapacity > 0)
        m_Passes.reserve(size_t(passCapacity));
}

// Shares the passes rather than copying them, which is why each gets another reference. The path
// mask and the render queue are not taken over; UpdateFlags derives them for the copy.
SubShader::SubShader(const SubShader& other)
    : m_Passes(other.m_Passes), m_ValidPassCount(other.m_ValidPassCount), m_Tags(other.m_Tags),
      m_LOD(other.m_LOD), m_CastsShadows(other.m_CastsShadows), m_ShadowCasterPass(other.m_ShadowCasterPass)
{
    for (Pass* pass : m_Passes)
        pass->AddReference();
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

// Takes over the caller's reference: none is added here, while the destructor releases one per
// pass. A caller that wants to go on using the pass needs a reference of its own.
void SubShader::AddPass(Pass* pass)
{
    if (!pass)
        return;
    m_Passes.push_back(pass);
    m_ValidPassCount = int(m_Passes.size());
}

int SubShader::GetTag(int tagName) const
{
    return TagValue(m_Tags, tagName);
}

// Derives the flags from the passes' light modes, so EvaluateTags must have run on them. For
// example, a FORWARDBASE and a DEFERRED pass give the mask (1 << 2) | (1 << 4) = 20.
void SubShader::UpdateFlags()
{
    m_RenderingPathMask = 0;
    m_ForwardAddSupportsShadows = false;
    m_HasLightingPasses = false;
    bool hasAlwaysPass = false;
    for (Pass* pass : m_Passes)
    {
        const int path = GetLightModeRenderingPath(pass->GetLightMode());
        if (path < 5)
            m_RenderingPathMask |= 1 << path;
        // Paths 0, 2 and 3 count as lighting; 1 and 4 do not.
        if (m_RenderingPathMask & ((1 << 0) | (1 << 2) | (1 << 3)))
            m_HasLightingPasses = true;
        if (pass->GetLightMode() == kLightModeForwardAdd)
        {
            m_HasForwardAddPass = true;
            if (pass->HasShadowVariants() || pass->GetTag(kShaderTagShadowSupport) != -1)
                m_ForwardAddSupportsShadows = true;
        }
        hasAlwaysPass |= pass->GetLightMode() == kLightModeAlways;
    }
    // A subshader with only ALWAYS passes would match no path and never be picked for one, so it
    // is offered to paths 0 and 2 (mask 5). This comes after the loop, so it does not set
    // m_HasLightingPasses.
    if (m_RenderingPathMask == 0 && hasAlwaysPass)
        m_RenderingPathMask = (1 << 0) | (1 << 2);
    m_ShadowCasterPass = FindPassWithLightMode(kLightModeShadowCaster);
    if (TagValueIs(m_Tags, kShaderTagForceNoShadowCasting, "true"))
        m_CastsShadows = false;
    m_RenderQueue = -1;
    const int queue = GetTag(kShaderTagQueue);
    if (queue != -1)
    {
        const std::string text = GetShaderTagName(queue);
        if (!ParseRenderQueue(text, m_RenderQueue))
        {
            m_RenderQueue = -1;
            ErrorString(("Undefined Queue: '" + text + "'").c_str());
        }
    }
}

// Compares the tag's text instead of the evaluated light mode, so it also works before
// EvaluateTags, and untagged passes do not match even though they evaluate to ALWAYS. Gives the
// first match or -1.
int SubShader::FindPassWithLightMode(int lightMode) const
{
    const char* wanted = GetLightModeName(lightMode);
    for (size_t i = 0; i < m_Passes.size(); ++i)
    {
        const int value = m_Passes[i]->GetTag(kShaderTagLightMode);
        if (value != -1 && StrICmp(GetShaderTagName(value).c_str(), wanted) == 0)
            return int(i);
    }
    return -1;
}

// Each pass put into `out` carries a reference that the receiver must release or hand on, for
// instance to AddPass. The name must match in case too.
void SubShader::CollectPassesNamed(const std::string& name, std::vector<Pass*>& out) const
{
    for (Pass* pass : m_Passes)
        if (pass->GetName() == name)
        {
            pass->AddReference();
            out.push_back(pass);
        }
}

// Moves the later passes down by one, so stored pass indices such as m_ShadowCasterPass must be
// looked up again afterwards.
void SubShader::RemovePassAt(size_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + std::ptrdiff_t(index));
    m_ValidPassCount = int(m_Passes.size());
}

// Answers false when the whole subshader has to go. That is the case as soon as an untagged or
// vertex-lit pass is unsupported; the passes may then be only partly processed, which is harmless
// as the caller deletes the subshader.
bool SubShader::RemoveUnsupportedPasses()
{
    int removedPaths = 0;
    bool removed = false;
    for (size_t i = 0; i < m_Passes.size();)
    {
        Pass* pass = m_Passes[i];
        pass->EvaluateTags();
        if (pass->IsSupported())
        {
            ++i;
            continue;
        }
        const int lightMode = pass->GetTag(kShaderTagLightMode);
        if (lightMode == -1 || lightMode == kShaderTagVertex || lightMode == kShaderTagVertexLM ||
            lightMode == kShaderTagVertexLMRGBM)
            return false;
        // The path has to be read before RemovePassAt, which may delete the pass. The index stays
        // put afterwards because the next pass has moved into its place.
        removedPaths |= 1 << GetLightModeRenderingPath(pass->GetLightMode());
        RemovePassAt(i);
        removed = true;
    }
    // A path cannot work with part of its passes, so the rest of it goes too: an unsupported
    // FORWARDADD pass sets bit 2 (value 4), and this loop then removes FORWARDBASE as well.
    if (removedPaths)
    {
        for (size_t i = 0; i < m_Passes.size();)
        {
            if (removedPaths & (1 << GetLightModeRenderingPath(m_Passes[i]->GetLightMode())))
                RemovePassAt(i);
            else
                ++i;
        }
    }
    if (removed && m_ShadowCasterPass != -1)
        m_ShadowCasterPass = FindPassWithLightMode(kLightModeShadowCaster);
    if (!m_Passes.empty())
        return true;
    printf_console("WARNING: Shader Unsupported: '%s' - All passes removed\n",
                   GetRecordedShaderName().c_str());
    return false;
}

// ---- ParsedShader ----

ParsedShader::ParsedShader() : m_DefaultProperties(new PropertySheet()) {}

ParsedShader::~ParsedShader()
{
    for (SubShader* subShader : m_SubShaders)
        delete subShader;
}

// Picks the first subshader that has passes and fits the LOD limit, then one for each rendering
// path. Must run again after any change to the subshaders or the limit, because the results are
// stored as indices.
void ParsedShader::ComputeActiveSubShader()
{
    m_HasLightingPasses = false;
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->UpdateFlags();
        m_HasLightingPasses |= subShader->HasLightingPasses();
    }
    // -1 means that the shader has no limit of its own and follows the global one.
    const int limit = m_MaximumLOD == -1 ? g_GlobalMaximumShaderLOD : m_MaximumLOD;
    auto qualifies = [&](const SubShader& subShader)
    { return subShader.GetPassCount() > 0 && subShader.GetLOD() <= limit; };

    // Stays 0 when no subshader qualifies, so a shader with subshaders still has an active one.
    m_ActiveSubShader = 0;
    for (size_t i = 0; i < m_SubShaders.size(); ++i)
        if (qualifies(*m_SubShaders[i]))
        {
            m_ActiveSubShader = int(i);
            break;
        }
    for (int path = 0; path < kRenderingPathCount; ++path)
    {
        m_PathSubShader[path] = -1;
        for (size_t i = 0; i < m_SubShaders.size(); ++i)
            if (qualifies(*m_SubShaders[i]) && (m_SubShaders[i]->GetRenderingPathMask() & (1 << path)))
            {
                m_PathSubShader[path] = int(i);
                break;
            }
        // Path 1 is exempt from the check below and keeps its subshader whatever the lower path
        // found.
        if (path == 1 || m_PathSubShader[path] == -1)
            continue;
        // Subshaders are listed in order of preference, so a path loses its entry if a
        // lower-numbered path found an earlier subshader. With path 0 at subshader 0 and path 2 at
        // subshader 1, path 2 becomes -1; the other way round both are kept.
        for (int earlier = 0; earlier < path; ++earlier)
            if (m_PathSubShader[earlier] != -1 && m_PathSubShader[earlier] < m_PathSubShader[path])
            {
                m_PathSubShader[path] = -1;
                break;
            }
    }

    // Defaults are restored first, so that nothing remains from a subshader that was active
    // before. The early return below is needed because index 0 is not valid in an empty list.
    m_RenderQueue = 2000;
    m_IgnoreProjector = false;
    m_DisableBatching = 0;
    if (m_SubShaders.empty())
        return;
    const SubShader& active = *m_SubShaders[size_t(m_ActiveSubShader)];
    const int queue = active.GetTag(kShaderTagQueue);
    if (queue != -1)
    {
        const std::string text = GetShaderTagName(queue);
        int value = 2000;
        if (ParseRenderQueue(text, value))
            m_RenderQueue = value;
        else
            ErrorString(("Undefined Queue: '" + text + "'").c_str());
    }
    m_IgnoreProjector = TagValueIs(active.GetTags(), kShaderTagIgnoreProjector, "true");
    // Looked up each time: the registry is rebuilt after a graphics clean-up.
    const int disableBatching = active.GetTag(GetShaderTagID("DisableBatching"));
    if (disableBatching != -1)
    {
        // Gives 1 for "true" and 2 for "LodFading" in any case; another text leaves 0.
        const std::string value = GetShaderTagName(disableBatching);
        if (StrICmp(value.c_str(), "true") == 0)
            m_DisableBatching = 1;
        else if (StrICmp(value.c_str(), "LodFading") == 0)
            m_DisableBatching = 2;
    }
}

void ParsedShader::SetMaximumLOD(int lod)
{
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    ComputeActiveSubShader();
}

// An index outside the list, or a subshader without a usable queue tag (-1), falls back to the
// queue of the active subshader.
int ParsedShader::GetRenderQueue(int subShaderIndex) const
{
    if (subShaderIndex < 0 || size_t(subShaderIndex) >= m_SubShaders.size())
        return m_RenderQueue;
    const int queue = m_SubShaders[size_t(subShaderIndex)]->GetRenderQueue();
    return queue == -1 ? m_RenderQueue : queue;
}

// With `activeOnly` a tag missing from the active subshader gives -1 even if another has it;
// otherwise the first subshader that has the tag decides.
int ParsedShader::GetTag(int tagName, bool activeOnly) const
{
    if (m_SubShaders.empty())
        return -1;
    if (activeOnly)
        return m_SubShaders[size_t(m_ActiveSubShader)]->GetTag(tagName);
    for (const SubShader* subShader : m_SubShaders)
    {
        const int value = subShader->GetTag(tagName);
        if (value != -1)
            return value;
    }
    return -1;
}

void ParsedShader::RemoveUnsupportedSubShaders()
{
    // Runs backwards, so erasing an entry does not move the ones still to be visited.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (m_SubShaders[i]->RemoveUnsupportedPasses())
            continue;
        delete m_SubShaders[i];
        m_SubShaders.erase(m_SubShaders.begin() + std::ptrdiff_t(i));
    }
    // Only keeps the index in range. It may now name a different subshader, and
    // ComputeActiveSubShader has to make the real choice.
    if (size_t(m_ActiveSubShader) >= m_SubShaders.size())
        m_ActiveSubShader = 0;
}

void ParsedShader::ResolveFallback()
{
    if (m_FallbackName.empty())
        return;
    bool found = false;
    ParsedShader* fallback = FindShaderDependency(m_FallbackName, &found);
    if (!found)
    {
        printf_console("Shader '%s': fallback shader '%s' not found\n", GetRecordedShaderName().c_str(),
                       m_FallbackName.c_str());
        return;
    }
    // A shader that falls back to itself is refused: the loop below would append to the very list
    // it walks, which invalidates its iterators.
    if (!fallback || fallback == this)
    {
        printf_console("Shader '%s': failed to set fallback shader '%s'\n", GetRecordedShaderName().c_str(),
                       m_FallbackName.c_str());
        return;
    }
    // Appended behind the shader's own subshaders, so these are preferred when both qualify. The
    // copies let this shader drop passes without changing the fallback's lists, while the passes
    // themselves are shared.
    for (const SubShader* subShader : fallback->m_SubShaders)
        m_SubShaders.push_back(new SubShader(*subShader));
}

// A missing dependency is only logged and its entry stays.
void ParsedShader::CheckDependencies()
{
    for (const auto& dependency : m_Dependencies)
    {
        bool found = false;
        FindShaderDependency(dependency.second, &found);
        if (!found)
            printf_console("Shader '%s': dependency '%s' shader '%s' not found\n",
                           GetRecordedShaderName().c_str(), dependency.first.c_str(),
                           dependency.second.c_str());
    }
    // Comes before the collection, so that properties used only by removed passes do not enter the
    // shader's list.
    RemoveUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
        for (size_t i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->CollectStateProperties(m_DefaultProperties.get(), m_StatePropertyNames);
}

// The pointer refers to text held by this shader and is valid only while its dependencies stay
// unchanged. With equal names the first entry wins.
const char* ParsedShader::FindDependency(const std::string& name) const
{
    for (const auto& dependency : m_Dependencies)
        if (dependency.first == name)
            return dependency.second.c_str();
    return nullptr;
}

int ParsedShader::ComputeStateKeyHash(const PropertySheet* local, const ShaderPassContext* context) const
{
    // The qualifier is needed, since the member's name hides the function of the namespace. The
    // list covers the state properties of all passes, so one hash serves the whole shader.
    return ShaderLab::ComputeStateKeyHash(m_StatePropertyNames, local, context);
}

// Stores an entry under the same key in the passes of all subshaders, not just the active one, so
// switching to another subshader needs no new key.
void ParsedShader::CreateStateEntries(int key, const PropertySheet* local, const ShaderPassContext* context)
{
    for (SubShader* subShader : m_SubShaders)
        for (size_t i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->GetState().CreateStateEntry(key, local, context);
}
} // namespace ShaderLab
