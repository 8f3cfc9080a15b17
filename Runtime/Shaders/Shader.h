#pragma once
// Shader (class 48): a text asset holding one shader as ShaderLab source, and the runtime
// form the source compiles into for the running device. A shader that cannot be used points
// to the parsed form of the built-in error shader (shared by all of them, never deleted by
// them); such a shader "is not supported" but still draws with the error shader's passes.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ShaderLab
{
class ParsedShader;
class Pass;
class PropertySheet;
class SubShader;
} // namespace ShaderLab

class Shader : public TextAsset
{
    ZELVA_DECLARE_OBJECT_CLASS(Shader, "Shader", TextAsset, 48, false, false)
public:
    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    void MainThreadCleanup() override;
    // Parses the source and finds the shadow-caster pass.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Worker thread: only marks the source as still to be parsed on the main thread.
    void AwakeFromLoadThreaded() override;
    // The name the source declares after "Shader" (not the asset's stored name).
    const char* GetName() const override;
    // Replacing the text re-parses it (ReplaceSource).
    bool SetScript(const std::string& text) override;
    // The declared shader name.
    std::string GetScriptClassName() const override;

    // Parses ShaderLab source into the runtime form; an unusable source leaves the shared
    // error form (true when the result is supported).
    bool Parse(const char* text, size_t length);
    // Resets the materials' cached passes, stores the text, parses it and finds the
    // shadow-caster pass; true when the result is supported.
    bool ReplaceSource(const std::string& text);
    // The declared name (GetNameFromSource).
    const std::string& GetNameFromSource() const { return m_ShaderName; }

    // The runtime form: the shared error form when unsupported; null only while a parse is
    // pending or when no error shader exists.
    ShaderLab::ParsedShader* GetShaderLabShader() const { return m_ParsedShader; }
    bool IsSupported() const;
    int GetActiveSubShaderIndex() const;
    // The active sub-shader's passes (0 and null without a runtime form).
    int GetPassCount() const;
    ShaderLab::Pass* GetPass(int passIndex) const;
    // The shader's render queue for its active sub-shader (2000 without a runtime form).
    int GetRenderQueue() const;

    // Recomputes the active sub-shader and the first shadow-caster pass of the shader.
    void FindShadowCasterPass();
    ShaderLab::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    // passIndex is set to 0 first; null when the sub-shader casts no shadows.
    ShaderLab::Pass* GetShadowCasterPassToUse(int subShaderIndex, int& passIndex) const;
    // Index of the first sub-shader whose tag map holds tagName with tagValue, else -1.
    int FindSubShaderWithTag(int tagName, int tagValue) const;
    // The shader a "Dependency" statement of the source names, or null.
    Shader* GetDependency(const std::string& name);
    // A new property sheet with the source's default property values (caller owns it).
    ShaderLab::PropertySheet* CreatePropertySheet(MemLabelId label) const;
    // 1: batching off; 2: off only when lodFade is set; otherwise on.
    bool IsBatchingDisabled(bool lodFade) const;

    // The shader's own level-of-detail limit (-1: the global one).
    int GetMaximumLOD() const;
    void SetMaximumLOD(int lod);
    static int GetGlobalMaximumLOD();
    // A different value re-evaluates the active sub-shader of every loaded shader.
    static void SetGlobalMaximumLOD(int lod);

    std::vector<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    bool GetShaderIsBaked() const { return m_ShaderIsBaked; }
    void SetShaderIsBaked(bool baked) { m_ShaderIsBaked = baked; }
    bool IsParsePending() const { return m_ParsePending; }

    // The built-in error shader (cached; its runtime form becomes the shared error form) and
    // the built-in clear shader; null when the built-in resource file lacks them.
    static Shader* LoadErrorShader();
    static Shader* LoadClearShader();
    // The shader materials fall back to: the error shader.
    static Shader* GetDefault() { return LoadErrorShader(); }
    // The shared error form (null before the error shader is loaded).
    static ShaderLab::ParsedShader* GetSharedErrorShaderLab();
    // Graphics shutdown: deletes the shared error form and forgets the cached shaders.
    static void UnloadErrorShaderLab();

    // Device reload: every runtime form is deleted and rebuilt from its source.
    static void ReloadAllShaders();
    static void DeleteAllParsedShaders(std::vector<Shader*>& shaders);
    static void ReparseShaders(const std::vector<Shader*>& shaders);

    // Shaders whose GPU programs failed: their unusable passes are removed, or the whole
    // shader falls back to the error form, at the next ProcessPendingShaderPassRemovals.
    static void QueueForReplacement(Shader* shader);
    static void QueueForPassRemoval(Shader* shader);
    static void ProcessPendingShaderPassRemovals();
    static size_t GetPendingReplacementCount();
    static size_t GetPendingPassRemovalCount();

    // The material side of shader changes, installed by the material code: dropping every
    // material's cached passes, and marking every material to rebuild its properties.
    using MaterialCallback = void (*)();
    static void SetMaterialCallbacks(MaterialCallback resetAllCachedPasses,
                                     MaterialCallback markAllForRebuild);

    // The immediate drawing state of Material.SetPass from scripts: the last shader set and
    // the channel assignment its pass returned. Deleting that shader's runtime form forgets
    // the assignment.
    static void RememberImmediateChannels(int32_t shaderInstanceID, const ChannelAssigns* channels);
    static const ChannelAssigns* GetRememberedImmediateChannels();
    static int32_t GetRememberedImmediateShaderID();

    // The byte-swapping writer writes nothing for a shader.
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // The text-asset fields, "m_Dependencies", then "m_ShaderIsBaked" aligned to 4.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        if (!transfer.IsRemapPPtrTransfer())
        {
            transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
            transfer.Align();
        }
    }

private:
    void DeleteParsedShader();
    void UseErrorShaderLab();

    ShaderLab::ParsedShader* m_ParsedShader = nullptr;
    ShaderLab::Pass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    std::string m_ShaderName;
    std::vector<PPtr<Shader>> m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_ParsePending = false;
};

// The upper-case light-mode names a pass's "LightMode" tag is matched against (13, the last
// "SOFTVEGETATION").
extern const char* const kShaderAssetLightModeNames[13];
