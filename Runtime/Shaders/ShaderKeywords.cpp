/*
 * Gives each keyword text a small index while the registry lives, and converts between texts,
 * indices and bit sets. A text goes through FindOrCreateShaderKeyword, which looks it up in the
 * shared registry or appends it; parsing a keyword string is a run of such look-ups, setting one
 * bit per piece. The way back collects the texts of the set bits and sorts them. The registry is a
 * process-wide global that is built on first use and has no lock of its own.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Foundation/Log/LogAssert.h"

#include <algorithm>
#include <bit>
#include <map>

namespace
{
// The position in this table is the index, so the order has to agree with BuiltinShaderKeyword:
// SHADOWS_NATIVE stands at 11, as kShaderKeywordShadowsNative says. Inserting or moving a line
// shifts the indices behind it.
const char* const kBuiltinKeywordTexts[kBuiltinShaderKeywordCount] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_OFF",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_OFF",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_OFF",
    "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE",
    "DYNAMICLIGHTMAP_OFF",
    "DYNAMICLIGHTMAP_ON",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "HDR_LIGHT_PREPASS_ON",
    "ENABLE_LOD_FADE",
    "ZELVA_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
};

// Text to index in byte-wise order (the order the overflow message lists), and index to
// text for the reverse look-up.
struct ShaderKeywordRegistry
{
    std::map<std::string, int> byText;
    // Points at the keys stored inside byText. A std::map does not move its nodes on insertion, so
    // the pointers hold until the registry is deleted.
    std::vector<const std::string*> byIndex;
};

ShaderKeywordRegistry* g_ShaderKeywordRegistry = nullptr;
uint64_t g_ShaderKeywordTextLookups = 0;

ShaderKeywordRegistry& KeywordRegistry()
{
    InitializeShaderKeywords();
    return *g_ShaderKeywordRegistry;
}

// The text must not be registered yet: for a repeated text byText would keep the old index while
// byIndex still grew by one.
int RegisterShaderKeywordText(ShaderKeywordRegistry& registry, const std::string& text)
{
    const int index = int(registry.byIndex.size());
    auto inserted = registry.byText.emplace(text, index).first;
    registry.byIndex.push_back(&inserted->first);
    return index;
}

void JoinKeywordPieces(const std::vector<std::string>& names, std::string& out)
{
    out.clear();
    size_t total = 0;
    for (const std::string& name : names)
        total += name.size() + 1;
    out.reserve(total);
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i != 0)
            out += ' ';
        out += names[i];
    }
}
} // namespace

int ShaderKeywordSet::Count() const
{
    return std::popcount(words[0]) + std::popcount(words[1]) + std::popcount(words[2]) +
           std::popcount(words[3]);
}

int ShaderKeywordSet::CountShared(const ShaderKeywordSet& other) const
{
    int count = 0;
    for (int i = 0; i < 4; ++i)
        count += std::popcount(words[i] & other.words[i]);
    return count;
}

// Depends on the direction: with bits {0, 5, 6} here and {5} in the other the result is 2, and the
// other way round it is 0.
int ShaderKeywordSet::CountMissingFrom(const ShaderKeywordSet& other) const
{
    int count = 0;
    for (int i = 0; i < 4; ++i)
        count += std::popcount(words[i] & ~other.words[i]);
    return count;
}

// Reads nothing but the four words, so sets that compare equal hash equally. The running value
// feeds the next step, which makes a word's position count as well as its bits.
size_t ShaderKeywordSetHash::operator()(const ShaderKeywordSet& set) const
{
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t word : set.words)
        h = (h ^ word) * 0x100000001B3ull + (h >> 29);
    return size_t(h);
}

void InitializeShaderKeywords()
{
    if (g_ShaderKeywordRegistry)
        return;
    g_ShaderKeywordRegistry = new ShaderKeywordRegistry();
    g_ShaderKeywordRegistry->byIndex.reserve(kMaxShaderKeywords);
    for (const char* text : kBuiltinKeywordTexts)
        RegisterShaderKeywordText(*g_ShaderKeywordRegistry, text);
}

// Indices of texts beyond the built-ins must not be kept across this call, because they are handed
// out anew in the order of next use. The look-up counter keeps its value.
void CleanupShaderKeywords()
{
    delete g_ShaderKeywordRegistry;
    g_ShaderKeywordRegistry = nullptr;
}

int FindOrCreateShaderKeyword(const char* keyword)
{
    ShaderKeywordRegistry& registry = KeywordRegistry();
    ++g_ShaderKeywordTextLookups;
    const std::string text = keyword ? keyword : "";
    auto found = registry.byText.find(text);
    if (found != registry.byText.end())
        return found->second;
    if (registry.byIndex.size() < kMaxShaderKeywords)
        return RegisterShaderKeywordText(registry, text);

    // Mode 256 as the keyword registry has always logged it: an error without a script stack.
    std::string message =
        "Maximum number (" + std::to_string(int(kMaxShaderKeywords)) +
        ") of shader keywords exceeded, keyword " + text +
        " will be ignored.\nYou will have to delete some shaders or make them use less keywords.\n"
        "Keywords used in project now:";
    for (const auto& entry : registry.byText)
    {
        message += ' ';
        message += entry.first;
    }
    DebugStringToFileOnce(message.c_str(), kLogModeScriptError, 0);
    // Still a legal bit index, so a caller can pass the result to Enable without leaving words[].
    return kMaxShaderKeywords - 1;
}

uint64_t GetShaderKeywordTextLookups()
{
    return g_ShaderKeywordTextLookups;
}

std::string GetShaderKeywordName(int index)
{
    ShaderKeywordRegistry& registry = KeywordRegistry();
    if (index < 0 || size_t(index) >= registry.byIndex.size())
        return std::string();
    return *registry.byIndex[size_t(index)];
}

// The terminating zero takes the same branch as a blank, so the last piece needs no blank after
// it. "SPOT  FOG_EXP" with two blanks enables 0 and 21, the second blank finding an empty piece. A
// tab stays part of its piece.
void ParseShaderKeywordString(const char* text, ShaderKeywordSet& out)
{
    out.Reset();
    if (!text)
        return;
    const char* pieceBegin = text;
    for (const char* at = text;; ++at)
    {
        if (*at == ' ' || *at == '\0')
        {
            if (at != pieceBegin)
                out.Enable(FindOrCreateShaderKeyword(std::string(pieceBegin, at).c_str()));
            if (*at == '\0')
                break;
            pieceBegin = at + 1;
        }
    }
}

// Indices beyond the built-ins depend on which text was seen first. Sorting by text makes the
// result independent of that order.
void ShaderKeywordSetToNames(const ShaderKeywordSet& set, std::vector<std::string>& out)
{
    out.clear();
    out.reserve(size_t(set.Count()));
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (set.IsEnabled(i))
            out.push_back(GetShaderKeywordName(i));
    std::stable_sort(out.begin(), out.end());
}

void ShaderKeywordSetToString(const ShaderKeywordSet& set, std::string& out)
{
    std::vector<std::string> names;
    ShaderKeywordSetToNames(set, names);
    JoinKeywordPieces(names, out);
}

void ShaderKeywordNamesToString(const std::vector<std::string>& names, std::string& out)
{
    std::vector<std::string> sorted = names;
    std::stable_sort(sorted.begin(), sorted.end());
    JoinKeywordPieces(sorted, out);
}

void JoinKeywordNames(const std::vector<std::string>& names, std::string& out)
{
    JoinKeywordPieces(names, out);
}
