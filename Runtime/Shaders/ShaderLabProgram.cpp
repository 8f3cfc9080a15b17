/*
 * Keeps the variants of a program stage and answers which one to draw with. GetMatchingSubProgram
 * scores the keyword sets, creates the winner's device program and caches the answer, or reports a
 * failure and blocks the set. Sub-programs and keyword sets lie in parallel vectors, so an index
 * from the scoring fits both. The recorded shader name must be set before a sub-program is
 * constructed, since it is copied then.
 */
#include "Runtime/Shaders/ShaderLabProgram.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <algorithm>
#include <climits>

namespace ShaderLab
{
namespace
{
std::string g_RecordedShaderName;

bool ProgramCountsAsUnsupported(const GpuProgram* program)
{
    // On the null device every variant counts as supported.
    return (program == nullptr || !program->IsSupported()) &&
           GetGfxDevice().GetRenderer() != kGfxRendererNull;
}
} // namespace

const std::string& GetRecordedShaderName()
{
    return g_RecordedShaderName;
}

void SetRecordedShaderName(const std::string& name)
{
    g_RecordedShaderName = name;
}

// The empty parameter object lets GetParams work before a device program exists. The usage list is
// borrowed and not deleted here, so it must still exist when EnsureCreated fills it.
SubProgram::SubProgram(const std::string& programText, SortedIntVector* propertyUsage)
    : m_Parameters(new GpuProgramParameters()), m_ProgramText(programText),
      m_ShaderName(g_RecordedShaderName), m_PropertyUsage(propertyUsage)
{
}

SubProgram::~SubProgram()
{
    if (m_GpuProgram)
        GetGfxDevice().DestroyGpuProgram(m_GpuProgram);
    delete m_Parameters;
}

// When creation fails, the program stays null and the text is kept, so a later call tries again. A
// creating call can replace the parameter object, which invalidates references from an earlier
// GetParams.
void SubProgram::EnsureCreated()
{
    if (m_GpuProgram)
        return;
    GfxDevice& device = GetGfxDevice();
    CreateGpuProgramOutput output;
    m_GpuProgram = device.CreateGpuProgram(m_ProgramText, output);
    if (m_GpuProgram)
        device.SetGpuProgramName(m_GpuProgram, m_ShaderName.c_str());
    if (output.params)
    {
        delete m_Parameters;
        m_Parameters = output.params;
        output.params = nullptr;
    }
    if (output.channelAssigns)
        m_Channels = *output.channelAssigns;
    // The property-usage list collects what the pass's programs read.
    if (m_PropertyUsage && m_Parameters)
    {
        for (const GpuProgramParameters::ValueParameter& value : m_Parameters->GetValueParams())
            if (value.nameId >= 0)
                m_PropertyUsage->Insert(value.nameId);
        for (const GpuProgramParameters::TextureParameter& texture : m_Parameters->GetTextureParams())
            if (texture.nameId >= 0)
                m_PropertyUsage->Insert(texture.nameId);
    }
    if (m_GpuProgram)
    {
        std::string().swap(m_ProgramText);
        std::string().swap(m_ShaderName);
    }
}

void DestroySubProgramOnDevice(SubProgram* subProgram)
{
    if (!subProgram)
        return;
    // The device's operation lets a threaded device finish with the program; no device
    // keeps the sub-program afterwards, so it is destroyed here.
    GetGfxDevice().DestroySubProgram(subProgram->GetGpuProgram());
    delete subProgram;
}

int FindBestMatchingVariant(const std::vector<ShaderKeywordSet>& variants, const ShaderKeywordSet& requested,
                            const std::vector<ShaderKeywordSet>& failed)
{
    int best = -1;
    int bestScore = INT_MIN;
    for (size_t i = 0; i < variants.size(); ++i)
    {
        const ShaderKeywordSet& keywords = variants[i];
        // For a request of A, B and C, the variant {A, B} scores 2, {} scores 0 and {A, D} scores
        // 1 - 16 = -15. Starting from INT_MIN lets even -15 win when nothing better is left.
        const int score = keywords.CountShared(requested) - 16 * keywords.CountMissingFrom(requested);
        if (score <= bestScore)
            continue;
        // Tested before bestScore is raised, so a failed set cannot shut out a working one with a
        // lower score.
        if (std::find(failed.begin(), failed.end(), keywords) != failed.end())
            continue;
        bestScore = score;
        best = int(i);
    }
    return best;
}

Program::Program(int variantCount, int slot) : m_Slot(slot)
{
    if (variantCount > 0)
    {
        m_SubPrograms.reserve(size_t(variantCount));
        m_KeywordSets.reserve(size_t(variantCount));
    }
}

Program::~Program()
{
    for (SubProgram* subProgram : m_SubPrograms)
        DestroySubProgramOnDevice(subProgram);
}

void Program::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means the last reference. The
    // acquire-release order makes writes of threads that released earlier visible before the
    // deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// The sub-program may already be destroyed on return, so the caller must not use the pointer
// again. One without a device program is accepted untested and judged when it is first matched.
void Program::AddSubProgram(SubProgram* subProgram)
{
    if (!subProgram)
        return;
    m_Offered = true;
    if (subProgram->GetGpuProgram() && ProgramCountsAsUnsupported(subProgram->GetGpuProgram()))
    {
        m_FailedKeywords.push_back(subProgram->GetKeywords());
        DestroySubProgramOnDevice(subProgram);
        return;
    }
    m_SubPrograms.push_back(subProgram);
    m_KeywordSets.push_back(subProgram->GetKeywords());
}

SubProgram* Program::GetMatchingSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& actual,
                                           int& status)
{
    status = kMatchOK;
    actual = requested;
    if (m_GpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    auto cached = m_VariantCache.find(requested);
    if (cached != m_VariantCache.end())
    {
        // A cached null is an answer too: no variant was found, and `actual` stays the requested
        // set.
        if (cached->second)
            actual = cached->second->GetKeywords();
        return cached->second;
    }
    SubProgram* result = nullptr;
    const int best = FindBestMatchingVariant(m_KeywordSets, requested, m_FailedKeywords);
    if (best >= 0)
    {
        result = m_SubPrograms[size_t(best)];
        actual = result->GetKeywords();
        result->EnsureCreated();
        if (ProgramCountsAsUnsupported(result->GetGpuProgram()))
        {
            AddFailedKeywords(requested);
            AddFailedKeywords(actual);
            m_Offered = true;
            status = kMatchFailedOnDevice;
            // The failed variant is returned, not null, so callers must check the status. Its set
            // is now blocked, so the next search moves on to another variant.
            return result;
        }
    }
    m_VariantCache.emplace(requested, result);
    return result;
}

void Program::AddFailedKeywords(const ShaderKeywordSet& keywords)
{
    if (std::find(m_FailedKeywords.begin(), m_FailedKeywords.end(), keywords) == m_FailedKeywords.end())
        m_FailedKeywords.push_back(keywords);
}

void Program::RemoveVariants(const std::vector<ShaderKeywordSet>& keywordSets)
{
    // The cache holds bare pointers to the variants destroyed below, so it must not outlive them.
    m_VariantCache.clear();
    for (const ShaderKeywordSet& removed : keywordSets)
    {
        for (size_t i = 0; i < m_KeywordSets.size();)
        {
            if (m_KeywordSets[i] != removed)
            {
                ++i;
                continue;
            }
            DestroySubProgramOnDevice(m_SubPrograms[i]);
            // The last element fills the gap and i stays put to test it next: removing X from [X,
            // Y, Z] leaves [Z, Y]. The changed order can decide which of two equally scored
            // variants wins.
            m_SubPrograms[i] = m_SubPrograms.back();
            m_KeywordSets[i] = m_KeywordSets.back();
            m_SubPrograms.pop_back();
            m_KeywordSets.pop_back();
        }
    }
}

// Neither AddSubProgram nor RemoveVariants calls this, so the flag reflects the variants held at
// the last call.
void Program::UpdateShadowFlag()
{
    m_HasShadowVariants = false;
    for (const ShaderKeywordSet& keywords : m_KeywordSets)
        if (keywords.IsEnabled(kShaderKeywordShadowsDepth) ||
            keywords.IsEnabled(kShaderKeywordShadowsScreen) || keywords.IsEnabled(kShaderKeywordShadowsCube))
            m_HasShadowVariants = true;
}
} // namespace ShaderLab
