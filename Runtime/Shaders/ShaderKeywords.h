#pragma once
// Shader keywords: the process-wide registry that gives every keyword text a small fixed
// index (the 31 built-in keywords first, then every new text in the order it is first
// seen, at most 128 in all), and the 128-bit set of enabled keyword indices that materials,
// pass contexts and sub-programs carry.

#include <cstdint>
#include <string>
#include <vector>

enum
{
    kMaxShaderKeywords = 128,
    kBuiltinShaderKeywordCount = 31,
};

// Indices of the built-in keywords the pass code relies on.
enum BuiltinShaderKeyword
{
    kShaderKeywordSpot = 0,
    kShaderKeywordShadowsOff = 5,
    kShaderKeywordShadowsDepth = 6,
    kShaderKeywordShadowsScreen = 7,
    kShaderKeywordShadowsCube = 8,
    kShaderKeywordShadowsSoft = 9,
    kShaderKeywordShadowsSplitSpheres = 10,
    kShaderKeywordShadowsNative = 11,
    kShaderKeywordShadowsSingleCascade = 12,
    kShaderKeywordLightmapOff = 13,
    kShaderKeywordLightmapOn = 14,
    kShaderKeywordDirLightmapOff = 15,
    kShaderKeywordDirLightmapCombined = 16,
    kShaderKeywordDirLightmapSeparate = 17,
    kShaderKeywordDynamicLightmapOff = 18,
    kShaderKeywordDynamicLightmapOn = 19,
    kShaderKeywordLodFadeCrossfade = 30,
};

// Keyword index i is bit (i mod 32) of word (i div 32).
struct ShaderKeywordSet
{
    uint32_t words[4] = {};

    void Enable(int index) { words[index >> 5] |= 1u << (index & 31); }
    void Disable(int index) { words[index >> 5] &= ~(1u << (index & 31)); }
    bool IsEnabled(int index) const { return (words[index >> 5] >> (index & 31)) & 1u; }
    void Reset() { words[0] = words[1] = words[2] = words[3] = 0; }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    // The number of set bits.
    int Count() const;
    // The number of keywords set in both.
    int CountShared(const ShaderKeywordSet& other) const;
    // The number of keywords set here but not in the other.
    int CountMissingFrom(const ShaderKeywordSet& other) const;

    bool operator==(const ShaderKeywordSet& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
               words[3] == other.words[3];
    }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }
};

struct ShaderKeywordSetHash
{
    size_t operator()(const ShaderKeywordSet& set) const;
};

// Creates the registry with the built-in keywords (nothing when it exists).
void InitializeShaderKeywords();
// Frees the registry; the next use creates it again with only the built-ins.
void CleanupShaderKeywords();

// The index of the text, registering a new text with the next index. With 128 keywords
// registered a new text is not registered: an error naming it and listing every
// registered keyword is logged once and 127 is returned.
int FindOrCreateShaderKeyword(const char* keyword);
// How many texts FindOrCreateShaderKeyword has looked up since the process started (for tests:
// code that runs per object or per draw should use the built-in indices above instead).
uint64_t GetShaderKeywordTextLookups();
// The text registered under the index; empty when nothing has it.
std::string GetShaderKeywordName(int index);

// Clears the set and enables every keyword of the text, which is split at single blanks
// (0x20 only; empty pieces are skipped).
void ParseShaderKeywordString(const char* text, ShaderKeywordSet& out);
// The texts of the set's keywords in byte-wise text order.
void ShaderKeywordSetToNames(const ShaderKeywordSet& set, std::vector<std::string>& out);
// The sorted names joined by single blanks; empty for the empty set.
void ShaderKeywordSetToString(const ShaderKeywordSet& set, std::string& out);
// A sorted copy of the names joined by single blanks.
void ShaderKeywordNamesToString(const std::vector<std::string>& names, std::string& out);
// The names in their order joined by single blanks.
void JoinKeywordNames(const std::vector<std::string>& names, std::string& out);
