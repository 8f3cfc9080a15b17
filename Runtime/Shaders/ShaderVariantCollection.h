#pragma once
// ShaderVariantCollection (class 200): per shader, the exact (pass type, keyword set)
// combinations a game uses, so that their device programs can be made ahead of the first
// frame that needs them; and the warm-up of every variant of every loaded shader.

#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Shader;
namespace ShaderLab
{
class Pass;
}

// One combination: ordered by pass type (signed), then by the keyword words from word 3
// down to word 0 (unsigned).
struct ShaderVariantInfo
{
    ShaderKeywordSet keywords;
    int32_t passType = 0;

    bool operator<(const ShaderVariantInfo& other) const;
    bool operator==(const ShaderVariantInfo& other) const
    {
        return passType == other.passType && keywords == other.keywords;
    }

    static const char* GetTypeString() { return "VariantInfo"; }
    // "keywords" as the sorted names joined by blanks (reading registers them), "passType".
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A shader's combinations, sorted and free of duplicates.
struct ShaderVariantShaderInfo
{
    std::vector<ShaderVariantInfo> variants;

    static const char* GetTypeString() { return "ShaderInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class ShaderVariantCollection : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(ShaderVariantCollection, "ShaderVariantCollection", NamedObject, 200, false,
                               false)
public:
    enum
    {
        kPassTypeLimit = 12 // pass types are light modes 0 .. 11
    };

    ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;

    // False for a null shader or a pass type of 12 or more; true when the variant was new.
    bool Add(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool Remove(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool Contains(Shader* shader, int passType, const ShaderKeywordSet& keywords) const;
    void Clear();
    int GetShaderCount() const { return static_cast<int>(m_Shaders.size()); }
    int GetVariantCount() const;
    bool IsWarmedUp() const { return m_WarmedUp; }
    // Keyed by the shader's instance ID.
    const std::map<int32_t, ShaderVariantShaderInfo>& GetShaders() const { return m_Shaders; }

    // For every listed variant whose shader is loaded and parsed, the first normal pass of
    // the variant's type among the sub-shaders within the global level of detail.
    using VariantCallback = void (*)(Shader& shader, int subShaderIndex, ShaderLab::Pass& pass,
                                     const ShaderKeywordSet& keywords, void* userData);
    void ForEachVariant(VariantCallback callback, void* userData) const;
    // Applies every listed variant's pass once (at most once per change of the collection).
    void WarmUp();

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    std::map<int32_t, ShaderVariantShaderInfo> m_Shaders;
    bool m_WarmedUp = false;
};

// The keyword set of script strings: blanks and tabs trimmed from both ends; every non-empty
// text sets its keyword's bit.
ShaderKeywordSet KeywordArrayToKeywordSet(const std::vector<std::string>& keywords);

// Applies every variant of every pass of every loaded shader once (a program shared by
// several passes once) and prints "Shader warmup: <shaders> shaders <combinations>
// combinations <seconds>s". Returns the combination count.
int WarmupAllShaders();

// What the warm-ups need of layers above the shaders to draw their invisible triangle after
// each applied pass: the mesh vertex-format cache's declaration for a channel assignment, and
// the device matrices saved (and a full-screen orthographic projection loaded) around the
// warm-up. The player installs them; without them the warm-ups only apply the passes, which
// already makes their device programs.
class ChannelAssigns;
class GfxDevice;
class VertexDeclaration;
struct ShaderWarmupHooks
{
    VertexDeclaration* (*declarationForChannels)(const ChannelAssigns& channels) = nullptr;
    // Returns a state that restoreMatrices takes back.
    void* (*saveMatricesAndLoadOrtho)(GfxDevice& device) = nullptr;
    void (*restoreMatrices)(void* state) = nullptr;
};
void SetShaderWarmupHooks(const ShaderWarmupHooks& hooks);
