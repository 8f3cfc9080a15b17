#pragma once
// The runtime form of a shader: a ParsedShader is an ordered list of SubShader techniques,
// each an ordered list of Pass objects, with the shader's default properties, fallback,
// dependencies and tags. The objects decide by themselves which sub-shader is active for
// the level of detail, which serves each rendering path, which passes and sub-shaders the
// device cannot run, render queues, tags and light modes. Also here: the tag registry and
// the shader error list.

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/PassRenderState.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabProgram.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Tag registry: texts matched without regard to case; the first spelling registered stays.
enum BuiltinShaderTag
{
    kShaderTagLightMode = 0,
    kShaderTagShadowCaster = 1,
    kShaderTagShadowCollector = 2,
    kShaderTagVertex = 3,
    kShaderTagVertexLM = 4,
    kShaderTagVertexLMRGBM = 5,
    kShaderTagTrue = 6,
    kShaderTagQueue = 7,
    kShaderTagRequireOptions = 8,
    kShaderTagForceNoShadowCasting = 9,
    kShaderTagIgnoreProjector = 10,
    kShaderTagShadowSupport = 11,
};
void InitializeShaderTags();
void CleanupShaderTags();
// The start-up entry (order 0) of the shader runtime: creates the keyword and tag registries;
// its clean-up destroys them.
void InitializeShaderLabRuntime(void* userData);
void CleanupShaderLabRuntime(void* userData);
int GetShaderTagID(const std::string& text);
// "<unknown tag>" when no text has the ID.
std::string GetShaderTagName(int id);

// Queue names (matched in upper case) with an optional signed offset: "Geometry+1" 2001.
bool ParseRenderQueue(const std::string& text, int& queue);

struct ShaderError
{
    std::string message;
    std::string file;
    std::string extra;
    int32_t spare = -1;
    int line = 0;
    uint8_t warning = 0;
    uint8_t keep = 0;
    bool operator<(const ShaderError& other) const;
};

class ShaderErrors
{
public:
    void AddError(const std::string& message, int line, bool warning, bool keep = false);
    bool HasErrors() const;
    void Clear();
    const std::set<ShaderError>& GetErrors() const { return m_Errors; }

private:
    std::set<ShaderError> m_Errors;
};

namespace ShaderLab
{
enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrePassBase,
    kLightModePrePassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeDeferred,
    kLightModeMeta,
    kLightModeCount
};
// The rendering path of a light mode (5: none).
int GetLightModeRenderingPath(int lightMode);
const char* GetLightModeName(int lightMode);

enum ProgramSlot
{
    kProgramSlotVertex = 1,
    kProgramSlotFragment = 2,
    kProgramSlotCount = 6
};

class Pass
{
public:
    enum Type
    {
        kPassNormal = 0,
        kPassUsePass = 1,
        kPassGrab = 2
    };
    explicit Pass(Type type);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void AddReference() { ++m_RefCount; }
    // The last release deletes the pass.
    void Release();

    // A usable program is stored (one more reference) and its failed keyword sets are
    // gathered; an unusable one marks the pass as having a failed stage.
    void SetProgram(int slot, Program* program);
    void RemoveFailedVariants();
    void EvaluateTags();
    bool IsSupported() const;
    bool HasShadowVariants() const;
    bool IsBlendStateSupported() const;

    Program* GetProgram(int slot) const
    {
        return slot >= 0 && slot < kProgramSlotCount ? m_Programs[slot] : nullptr;
    }
    PassStateCache& GetState() { return m_State; }
    const PassStateCache& GetState() const { return m_State; }
    std::vector<ShaderKeywordSet>& GetFailedKeywords() { return m_FailedKeywords; }
    bool HasFailedStage() const { return m_HasFailedStage; }
    void SetFailedStage() { m_HasFailedStage = true; }
    int GetLightMode() const { return m_LightMode; }
    Type GetType() const { return m_Type; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    std::map<int, int>& GetTags() { return m_Tags; }
    const std::map<int, int>& GetTags() const { return m_Tags; }
    // -1 when absent.
    int GetTag(int tagName) const;
    bool RequiresSoftVegetation() const { return m_RequiresSoftVegetation; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int id) { m_GpuProgramID = id; }
    int GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int nameId) { m_GrabTextureName = nameId; }
    SortedIntVector& GetPropertyUsage() { return m_PropertyUsage; }
    std::vector<int32_t>& GetStatePropertyNames() { return m_StatePropertyNames; }
    bool HasUndeclaredStateProperties() const { return m_UndeclaredStateProperty; }
    void CollectStateProperties(const PropertySheet* defaults, std::vector<int32_t>& shaderList);
    // The pass's identity in parameter hashes: a 32-bit serial given at creation (an
    // address does not fit the hash's 4-byte field on a 64-bit build).
    uint32_t GetSerial() const { return m_Serial; }

private:
    ~Pass();

    PassStateCache m_State;
    Program* m_Programs[kProgramSlotCount] = {};
    std::vector<ShaderKeywordSet> m_FailedKeywords;
    bool m_HasFailedStage = false;
    std::vector<int32_t> m_StatePropertyNames;
    bool m_UndeclaredStateProperty = false;
    int m_LightMode = kLightModeAlways;
    int m_GpuProgramID = -1;
    std::string m_Name;
    Type m_Type;
    int m_RefCount = 1;
    bool m_RequiresSoftVegetation = false;
    std::map<int, int> m_Tags;
    int m_GrabTextureName = -1;
    SortedIntVector m_PropertyUsage;
    uint32_t m_Serial = 0;
};

class SubShader
{
public:
    explicit SubShader(int passCapacity = 0);
    // For fallbacks: shares the passes (one more reference each), copies tags, level of
    // detail, casts-shadows and the shadow-caster index; queue -1, path flags cleared.
    SubShader(const SubShader& other);
    SubShader& operator=(const SubShader&) = delete;
    ~SubShader();

    // Takes the caller's reference.
    void AddPass(Pass* pass);
    void UpdateFlags();
    // False: the whole sub-shader must go.
    bool RemoveUnsupportedPasses();
    int FindPassWithLightMode(int lightMode) const;
    void CollectPassesNamed(const std::string& name, std::vector<Pass*>& out) const;

    size_t GetPassCount() const { return m_Passes.size(); }
    Pass* GetPass(size_t index) const { return m_Passes[index]; }
    int GetValidPassCount() const { return m_ValidPassCount; }
    std::map<int, int>& GetTags() { return m_Tags; }
    const std::map<int, int>& GetTags() const { return m_Tags; }
    int GetTag(int tagName) const;
    int GetLOD() const { return m_LOD; }
    void SetLOD(int lod) { m_LOD = lod; }
    int GetRenderingPathMask() const { return m_RenderingPathMask; }
    bool HasForwardAddPass() const { return m_HasForwardAddPass; }
    bool ForwardAddSupportsShadows() const { return m_ForwardAddSupportsShadows; }
    bool HasLightingPasses() const { return m_HasLightingPasses; }
    bool CastsShadows() const { return m_CastsShadows; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPass; }
    int GetRenderQueue() const { return m_RenderQueue; }

private:
    void RemovePassAt(size_t index);

    std::vector<Pass*> m_Passes;
    int m_ValidPassCount = 0;
    std::map<int, int> m_Tags;
    int m_LOD = 0;
    int m_RenderingPathMask = 0;
    bool m_HasForwardAddPass = false;
    bool m_ForwardAddSupportsShadows = false;
    bool m_HasLightingPasses = false;
    bool m_CastsShadows = true;
    int m_ShadowCasterPass = -1;
    int m_RenderQueue = -1;
};

class ParsedShader
{
public:
    enum
    {
        kRenderingPathCount = 5
    };
    ParsedShader();
    ParsedShader(const ParsedShader&) = delete;
    ParsedShader& operator=(const ParsedShader&) = delete;
    ~ParsedShader();

    // Takes ownership.
    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }
    void ComputeActiveSubShader();
    void SetMaximumLOD(int lod);
    int GetMaximumLOD() const { return m_MaximumLOD; }
    int GetRenderQueue(int subShaderIndex) const;
    int GetTag(int tagName, bool activeOnly) const;
    void RemoveUnsupportedSubShaders();
    // The finishing steps of conversion: the fallback's sub-shaders are appended (a
    // missing fallback is reported); missing dependencies are reported, unsupported
    // sub-shaders removed and the state property names collected.
    void ResolveFallback();
    void CheckDependencies();
    // The shader name of the first dependency named exactly so; null when none.
    const char* FindDependency(const std::string& name) const;

    int ComputeStateKeyHash(const PropertySheet* local, const ShaderPassContext* context) const;
    void CreateStateEntries(int key, const PropertySheet* local, const ShaderPassContext* context);

    size_t GetSubShaderCount() const { return m_SubShaders.size(); }
    SubShader& GetSubShader(size_t index) const { return *m_SubShaders[index]; }
    int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    SubShader& GetActiveSubShader() const { return *m_SubShaders[size_t(m_ActiveSubShader)]; }
    int GetSubShaderForPath(int path) const { return m_PathSubShader[path]; }
    int GetShaderRenderQueue() const { return m_RenderQueue; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    int GetDisableBatching() const { return m_DisableBatching; }
    bool HasLightingPasses() const { return m_HasLightingPasses; }
    std::vector<int32_t>& GetStatePropertyNames() { return m_StatePropertyNames; }
    PropertySheet& GetDefaultProperties() { return *m_DefaultProperties; }
    const std::string& GetFallbackName() const { return m_FallbackName; }
    void SetFallbackName(const std::string& name) { m_FallbackName = name; }
    const std::string& GetCustomEditorName() const { return m_CustomEditorName; }
    void SetCustomEditorName(const std::string& name) { m_CustomEditorName = name; }
    std::vector<std::pair<std::string, std::string>>& GetDependencies() { return m_Dependencies; }

private:
    std::vector<SubShader*> m_SubShaders;
    int m_PathSubShader[kRenderingPathCount] = {-1, -1, -1, -1, -1};
    int m_ActiveSubShader = 0;
    int m_RenderQueue = 2000;
    int m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    int m_DisableBatching = 0;
    bool m_HasLightingPasses = false;
    std::vector<int32_t> m_StatePropertyNames;
    std::unique_ptr<PropertySheet> m_DefaultProperties;
    std::string m_CustomEditorName;
    std::string m_FallbackName;
    std::vector<std::pair<std::string, std::string>> m_Dependencies;
};

// The level of detail above which sub-shaders are skipped (2147483647 at first).
int GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int lod);

// The parsed shader of the loaded shader asset of that name (null when none); the shader
// asset registry installs it (none: every look-up fails).
using ShaderDependencyFinder = ParsedShader* (*)(const std::string& name, bool* found);
void SetShaderDependencyFinder(ShaderDependencyFinder finder);
ParsedShader* FindShaderDependency(const std::string& name, bool* found);
} // namespace ShaderLab
