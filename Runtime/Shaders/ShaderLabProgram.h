#pragma once
// The variants of one program stage of a pass: a ShaderLab::Program holds one
// ShaderLab::SubProgram per keyword combination the stage was compiled for. At draw time
// the pass asks for the variant that best matches the requested keywords; device programs
// are made on first use, variants that fail on the device are remembered and removed, and
// the answer for each requested keyword set is cached.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

class GpuProgram;
class GpuProgramParameters;
struct SortedIntVector;

namespace ShaderLab
{
class SubProgram
{
public:
    // The text is copied; the shader name is the one being processed (the recorded name).
    SubProgram(const std::string& programText, SortedIntVector* propertyUsage);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Makes the device program from the text once (its parameters and channel bindings
    // replace the sub-program's when the device gives them); the texts are freed once a
    // device program exists.
    void EnsureCreated();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    // Hands in a device program made elsewhere (the sub-program releases it).
    void SetGpuProgram(GpuProgram* program) { m_GpuProgram = program; }
    const GpuProgramParameters& GetParams() const { return *m_Parameters; }
    GpuProgramParameters& GetParams() { return *m_Parameters; }
    const ChannelAssigns& GetChannels() const { return m_Channels; }
    ChannelAssigns& GetChannels() { return m_Channels; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    void SetKeywords(const ShaderKeywordSet& keywords) { m_Keywords = keywords; }
    const std::string& GetProgramText() const { return m_ProgramText; }
    const std::string& GetShaderName() const { return m_ShaderName; }

private:
    GpuProgramParameters* m_Parameters;
    ChannelAssigns m_Channels;
    GpuProgram* m_GpuProgram = nullptr;
    ShaderKeywordSet m_Keywords;
    std::string m_ProgramText;
    std::string m_ShaderName;
    SortedIntVector* m_PropertyUsage;
};

// Hands a sub-program to the device (a threaded device finishes its use first) and
// destroys it.
void DestroySubProgramOnDevice(SubProgram* subProgram);

// The index of the best variant for the requested set: score = shared keywords minus 16
// per keyword the variant has beyond the request; a later variant wins only with a
// strictly higher score, failed sets never win; -1 without a candidate.
int FindBestMatchingVariant(const std::vector<ShaderKeywordSet>& variants, const ShaderKeywordSet& requested,
                            const std::vector<ShaderKeywordSet>& failed);

class Program
{
public:
    enum
    {
        kMatchOK = 0,
        kMatchFailedOnDevice = 2
    };

    Program(int variantCount, int slot);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the program.
    void Release();

    // Takes ownership. A sub-program whose device program exists and reports itself
    // unsupported (on a real device) is destroyed and its keywords enter the failed list.
    void AddSubProgram(SubProgram* subProgram);
    // The variant for the requested keywords (null when none); `actual` receives its
    // keyword set. Status 2: the variant failed on the device (not cached, its sets are
    // now failed).
    SubProgram* GetMatchingSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& actual,
                                      int& status);
    void AddFailedKeywords(const ShaderKeywordSet& keywords);
    // Empties the cache and destroys every variant whose keyword set is in the list.
    void RemoveVariants(const std::vector<ShaderKeywordSet>& keywordSets);
    bool IsUsable() const { return m_Offered && !m_SubPrograms.empty(); }
    void UpdateShadowFlag();

    bool HasShadowVariants() const { return m_HasShadowVariants; }
    int GetSlot() const { return m_Slot; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int id) { m_GpuProgramID = id; }
    size_t GetSubProgramCount() const { return m_SubPrograms.size(); }
    SubProgram* GetSubProgram(size_t index) const { return m_SubPrograms[index]; }
    const std::vector<ShaderKeywordSet>& GetKeywordSets() const { return m_KeywordSets; }
    const std::vector<ShaderKeywordSet>& GetFailedKeywords() const { return m_FailedKeywords; }

private:
    std::atomic<int> m_RefCount{1};
    std::vector<SubProgram*> m_SubPrograms;
    std::vector<ShaderKeywordSet> m_KeywordSets;
    std::unordered_map<ShaderKeywordSet, SubProgram*, ShaderKeywordSetHash> m_VariantCache;
    int m_GpuProgramID = -1;
    int m_Slot;
    std::vector<ShaderKeywordSet> m_FailedKeywords;
    bool m_Offered = false;
    bool m_HasShadowVariants = false;
};

// The name of the shader being processed, printed in messages and copied into new
// sub-programs.
const std::string& GetRecordedShaderName();
void SetRecordedShaderName(const std::string& name);
} // namespace ShaderLab
