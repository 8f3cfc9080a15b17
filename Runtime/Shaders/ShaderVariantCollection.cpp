/*
 * Keeps the pass-type and keyword combinations of each shader, loads and saves them, and prepares
 * their device programs by applying the passes ahead of use. Both warm-ups open a frame if none is
 * open, set up one small triangle, then apply each chosen pass with its keywords and draw the
 * triangle where the hooks allow it. Adding, removing and searching all depend on the sorted order
 * of the variant lists. A collection warms up once until Add, Remove or Clear changes it.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/Shaders/ShaderLabProgram.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

namespace
{
// Wraps the map so that it gets its own SerializeTraits below, where the keys travel as
// PPtr<Shader> instead of raw instance IDs. It only borrows the map and must not outlive it.
struct VariantCollectionShadersField
{
    std::map<int32_t, ShaderVariantShaderInfo>& shaders;
};

// The file-level instance registers the class callback from its constructor, so no other code has
// to call it.
struct VariantCollectionClassHooks
{
    static void Register() { ShaderVariantCollection::RegisterClass(); }
    VariantCollectionClassHooks()
    {
        RegisterInitializeClassCallback(ShaderVariantCollection::GetClassIDStatic(), &Register, nullptr,
                                        nullptr, nullptr);
    }
} s_VariantCollectionClassHooks;

// A frame for the warm-up: begun when the device is outside one; false (and nothing to do)
// when the device is not in a valid state.
class WarmupFrameScope
{
public:
    WarmupFrameScope()
    {
        if (!IsGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        if (!device.IsInsideFrame())
        {
            // Remembered so that the destructor ends only a frame begun here; a frame the caller
            // had open stays open.
            device.BeginFrame();
            m_BegunHere = true;
        }
        // Asked once a frame is open. If the answer is no, the destructor still ends a frame begun
        // here, since the two flags are independent.
        m_Valid = device.IsValidState();
    }
    ~WarmupFrameScope()
    {
        if (m_BegunHere && IsGfxDevice())
            GetGfxDevice().EndFrame();
    }
    // A copy would end the same frame a second time.
    WarmupFrameScope(const WarmupFrameScope&) = delete;
    WarmupFrameScope& operator=(const WarmupFrameScope&) = delete;
    bool IsValid() const { return m_Valid; }

private:
    bool m_BegunHere = false;
    bool m_Valid = false;
};

// All null until SetShaderWarmupHooks; each hook is tested on its own before use.
ShaderWarmupHooks s_WarmupHooks;

// The invisible triangle every warm-up draw uses: three zeroed 60-byte vertices from the
// device's dynamic geometry buffer, none on the null device. While it exists the device
// matrices are saved and a full-screen orthographic projection is loaded.
class WarmupGeometry
{
public:
    // An early return leaves m_Made false, which turns Draw into a no-op, and leaves the device
    // matrices untouched.
    WarmupGeometry()
    {
        if (!IsGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull)
            return;
        GfxDevice& device = GetGfxDevice();
        DynamicVBO& vbo = device.GetDynamicVBO();
        if (!vbo.GetChunk(kStride, 3, 0, kPrimitiveTriangles, m_Chunk))
            return;
        // The 3 * 60 = 180 zero bytes make three identical vertices, so the triangle normally has
        // no area, whichever layout reads them.
        std::memset(m_Chunk.vbPtr, 0, kStride * 3);
        // The vertices are written before this call and drawn after it; the handle is kept until
        // the destructor frees the chunk.
        vbo.ReleaseChunk(m_Chunk, 3, 0);
        m_Made = true;
        if (s_WarmupHooks.saveMatricesAndLoadOrtho != nullptr)
            m_Matrices = s_WarmupHooks.saveMatricesAndLoadOrtho(device);
    }
    ~WarmupGeometry()
    {
        // A null state means that nothing was saved, so nothing is restored.
        if (m_Matrices != nullptr && s_WarmupHooks.restoreMatrices != nullptr)
            s_WarmupHooks.restoreMatrices(m_Matrices);
        if (m_Chunk.chunk != nullptr && IsGfxDevice())
            GetGfxDevice().GetDynamicVBO().FreeChunk(m_Chunk);
    }
    WarmupGeometry(const WarmupGeometry&) = delete;
    WarmupGeometry& operator=(const WarmupGeometry&) = delete;

    // Draws the triangle with the vertex layout the applied pass asks for; a pass without a
    // channel assignment draws nothing.
    void Draw(const ChannelAssigns* channels) const
    {
        if (!m_Made || channels == nullptr || s_WarmupHooks.declarationForChannels == nullptr)
            return;
        VertexDeclaration* declaration = s_WarmupHooks.declarationForChannels(*channels);
        if (declaration != nullptr)
            GetGfxDevice().GetDynamicVBO().DrawChunk(m_Chunk, *channels, declaration);
    }

private:
    static constexpr uint32_t kStride = 60;
    DynamicVBOChunkHandle m_Chunk;
    bool m_Made = false;
    void* m_Matrices = nullptr;
};

// Applies one pass without a material: the context carries the global property sheet, and the
// defaults come from the parsed shader, or are null without one.
void ApplyWarmupPass(Shader& shader, ShaderLab::Pass& pass, const ShaderKeywordSet& keywords,
                     const WarmupGeometry& geometry)
{
    ShaderLab::ParsedShader* parsed = shader.GetShaderLabShader();
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    const ShaderLab::PropertySheet* defaults = parsed != nullptr ? &parsed->GetDefaultProperties() : nullptr;
    // Applying creates the device programs of the chosen variants; the draw then makes the
    // device finish whatever it defers to the first use of a program and layout.
    geometry.Draw(ShaderLab::ApplyPass(pass, 0, defaults, &context, keywords, &shader));
}

// Fits ApplyWarmupPass to the VariantCallback signature. The user data must be the WarmupGeometry
// that WarmUp keeps on its stack during the walk.
void WarmupCollectionVariant(Shader& shader, int, ShaderLab::Pass& pass, const ShaderKeywordSet& keywords,
                             void* geometry)
{
    ApplyWarmupPass(shader, pass, keywords, *static_cast<const WarmupGeometry*>(geometry));
}

// Accepts 0 to 11, so -1 and 12 fail. ForEachVariant tests again because variants read from a file
// do not pass through Add.
bool IsValidVariantPassType(int passType)
{
    return passType >= 0 && passType < ShaderVariantCollection::kPassTypeLimit;
}
} // namespace

template <> struct SerializeTraits<VariantCollectionShadersField>
{
    typedef std::pair<PPtr<Shader>, ShaderVariantShaderInfo> value_type;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction>
    static void Transfer(VariantCollectionShadersField& data, TransferFunction& transfer)
    {
        // Stays empty before a read; otherwise it is a copy of the map in ascending instance-ID
        // order.
        std::vector<value_type> pairs;
        if (!transfer.IsReading())
            for (const auto& entry : data.shaders)
                pairs.emplace_back(PPtr<Shader>::FromInstanceID(entry.first), entry.second);
        transfer.TransferArray(pairs, 0u);
        // A remap that reads references may have changed the IDs in the pairs, so the map, which
        // is keyed by them, is rebuilt then too.
        if (transfer.IsReading() || (transfer.IsRemapPPtrTransfer() && transfer.IsReadingPPtr()))
        {
            data.shaders.clear();
            // emplace keeps the first entry for a key: if two references resolve to the same ID,
            // the later pair is dropped.
            for (value_type& pair : pairs)
                data.shaders.emplace(pair.first.GetInstanceID(), std::move(pair.second));
        }
    }
};

bool ShaderVariantInfo::operator<(const ShaderVariantInfo& other) const
{
    if (passType != other.passType)
        return passType < other.passType;
    // Word 3 weighs most: with equal pass types, a set with only word 3 = 1 sorts after one with
    // only word 0 = 500. The binary searches in Add, Remove and Contains rely on this order.
    for (int word = 3; word >= 0; --word)
        if (keywords.words[word] != other.keywords.words[word])
            return keywords.words[word] < other.keywords.words[word];
    return false;
}

template <class TransferFunction> void ShaderVariantInfo::Transfer(TransferFunction& transfer)
{
    // Keywords are stored by name because their indices hold only from the start of the keyword
    // registry to its clean-up.
    std::string names;
    if (!transfer.IsReading())
        ShaderKeywordSetToString(keywords, names);
    transfer.Transfer(names, "keywords");
    if (transfer.IsReading())
        ParseShaderKeywordString(names.c_str(), keywords);
    transfer.Transfer(passType, "passType");
}

template <class TransferFunction> void ShaderVariantShaderInfo::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(variants, "variants", "set");
}

ShaderVariantCollection::ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

ShaderVariantCollection::~ShaderVariantCollection() = default;

template <class TransferFunction> void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    VariantCollectionShadersField field{m_Shaders};
    transfer.Transfer(field, "m_Shaders");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)

bool ShaderVariantCollection::Add(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidVariantPassType(passType))
        return false;
    ShaderVariantInfo info;
    info.keywords = keywords;
    info.passType = passType;
    // Creates the shader's entry on its first variant.
    std::vector<ShaderVariantInfo>& variants = m_Shaders[shader->GetInstanceID()].variants;
    // Finds either the duplicate or the place to insert. With pass types 1, 4 and 9 and equal
    // keywords, adding 5 stops at 9 and goes in before it, which keeps the list sorted.
    auto at = std::lower_bound(variants.begin(), variants.end(), info);
    if (at != variants.end() && *at == info)
        return false;
    variants.insert(at, info);
    // The next WarmUp then walks the whole collection again, not just the new variant.
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::Remove(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !IsValidVariantPassType(passType))
        return false;
    // find, unlike the operator[] in Add, creates no entry for an unknown shader.
    auto entry = m_Shaders.find(shader->GetInstanceID());
    if (entry == m_Shaders.end())
        return false;
    ShaderVariantInfo info;
    info.keywords = keywords;
    info.passType = passType;
    std::vector<ShaderVariantInfo>& variants = entry->second.variants;
    auto at = std::lower_bound(variants.begin(), variants.end(), info);
    // The search can also stop at a larger neighbour, so equality has to be tested before erasing.
    if (at == variants.end() || !(*at == info))
        return false;
    // An emptied list keeps its map entry, so GetShaderCount still counts the shader.
    variants.erase(at);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::Contains(Shader* shader, int passType, const ShaderKeywordSet& keywords) const
{
    if (shader == nullptr || !IsValidVariantPassType(passType))
        return false;
    auto entry = m_Shaders.find(shader->GetInstanceID());
    if (entry == m_Shaders.end())
        return false;
    ShaderVariantInfo info;
    info.keywords = keywords;
    info.passType = passType;
    return std::binary_search(entry->second.variants.begin(), entry->second.variants.end(), info);
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

int ShaderVariantCollection::GetVariantCount() const
{
    size_t count = 0;
    // Counted per shader: the same combination listed under two shaders counts as 2.
    for (const auto& entry : m_Shaders)
        count += entry.second.variants.size();
    return static_cast<int>(count);
}

// The callback must not add to, remove from or clear this collection, as the loops hold iterators
// into the map and its lists.
void ShaderVariantCollection::ForEachVariant(VariantCallback callback, void* userData) const
{
    const int globalLOD = Shader::GetGlobalMaximumLOD();
    for (const auto& entry : m_Shaders)
    {
        Shader* shader = PPtr<Shader>::FromInstanceID(entry.first);
        if (shader == nullptr || shader->GetShaderLabShader() == nullptr)
            continue;
        ShaderLab::ParsedShader& parsed = *shader->GetShaderLabShader();
        for (const ShaderVariantInfo& variant : entry.second.variants)
        {
            if (!IsValidVariantPassType(variant.passType))
                continue;
            for (size_t s = 0; s < parsed.GetSubShaderCount(); ++s)
            {
                const ShaderLab::SubShader& subShader = parsed.GetSubShader(s);
                // A sub-shader above the global limit is passed over: with a limit of 200, one of
                // LOD 300 is skipped and the next one is tried.
                if (subShader.GetLOD() > globalLOD || subShader.GetPassCount() == 0)
                    continue;
                ShaderLab::Pass* found = nullptr;
                for (size_t p = 0; p < subShader.GetPassCount() && found == nullptr; ++p)
                    if (subShader.GetPass(p)->GetLightMode() == variant.passType)
                        found = subShader.GetPass(p);
                if (found == nullptr)
                    continue;
                // The first sub-shader with a pass of the right type ends the search, even if that
                // pass is not a normal one; the variant then gets no callback.
                if (found->GetType() == ShaderLab::Pass::kPassNormal)
                    callback(*shader, static_cast<int>(s), *found, variant.keywords, userData);
                break;
            }
        }
    }
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    // Set before any work, so a call that returns early below also counts as the one warm-up until
    // the collection changes.
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;
    WarmupFrameScope frame;
    if (!frame.IsValid())
        return;
    // Declared after the frame so that it is destroyed first: the matrices are restored and the
    // chunk is freed while the frame is still open.
    WarmupGeometry geometry;
    ForEachVariant(&WarmupCollectionVariant, &geometry);
}

// Replaces all three hooks, so a field left null switches that hook off. Call it while no warm-up
// runs, because a geometry looks up the restore hook only when it is destroyed.
void SetShaderWarmupHooks(const ShaderWarmupHooks& hooks)
{
    s_WarmupHooks = hooks;
}

ShaderKeywordSet KeywordArrayToKeywordSet(const std::vector<std::string>& keywords)
{
    ShaderKeywordSet set;
    for (const std::string& text : keywords)
    {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        // For two blanks, "FOG_ON" and a tab, first is 2 and last is 7, so 6 characters are kept.
        // Blanks inside the text stay part of the name, and an unknown name is registered.
        const size_t last = text.find_last_not_of(" \t");
        set.Enable(FindOrCreateShaderKeyword(text.substr(first, last - first + 1).c_str()));
    }
    return set;
}

int WarmupAllShaders()
{
    WarmupFrameScope frame;
    // Only a device in an invalid state stops the warm-up; with no device at all the walk still
    // runs and counts.
    if (IsGfxDevice() && !frame.IsValid())
        return 0;
    const auto start = std::chrono::steady_clock::now();
    WarmupGeometry geometry;
    // Both sets span all the shaders, so a pass or program met again under another shader is not
    // applied twice.
    std::set<const ShaderLab::Pass*> visitedPasses;
    std::set<const ShaderLab::Program*> visitedPrograms;
    int shaderCount = 0;
    int combinations = 0;

    std::vector<Object*> objects;
    Object::FindObjectsOfType(Shader::GetClassIDStatic(), objects);
    for (Object* object : objects)
    {
        Shader* shader = dynamic_zelva_object_cast<Shader>(object);
        if (shader == nullptr || shader->GetShaderLabShader() == nullptr)
            continue;
        ++shaderCount;
        ShaderLab::ParsedShader& parsed = *shader->GetShaderLabShader();
        // Takes every sub-shader whatever its level of detail, unlike ForEachVariant.
        for (size_t s = 0; s < parsed.GetSubShaderCount(); ++s)
        {
            const ShaderLab::SubShader& subShader = parsed.GetSubShader(s);
            for (size_t p = 0; p < subShader.GetPassCount(); ++p)
            {
                ShaderLab::Pass* pass = subShader.GetPass(p);
                if (pass->GetType() != ShaderLab::Pass::kPassNormal || !visitedPasses.insert(pass).second)
                    continue;
                ShaderLab::Program* program = pass->GetProgram(ShaderLab::kProgramSlotVertex);
                ShaderLab::Program* fragment = pass->GetProgram(ShaderLab::kProgramSlotFragment);
                // The program with more keyword sets drives the pass, and a tie goes to the
                // fragment program: 4 vertex and 8 fragment sets choose fragment, 8 and 4 choose
                // vertex.
                if (fragment != nullptr && (program == nullptr || fragment->GetKeywordSets().size() >=
                                                                      program->GetKeywordSets().size()))
                    program = fragment;
                if (program == nullptr)
                {
                    // A pass with neither program counts as one combination, although nothing is
                    // applied for it.
                    ++combinations;
                    continue;
                }
                if (!visitedPrograms.insert(program).second)
                    continue;
                // Copied: applying may remove failed variants from the program.
                const std::vector<ShaderKeywordSet> keywordSets = program->GetKeywordSets();
                for (const ShaderKeywordSet& keywords : keywordSets)
                {
                    ApplyWarmupPass(*shader, *pass, keywords, geometry);
                    // Counts applied keyword sets whether or not a variant succeeded.
                    ++combinations;
                }
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf_console("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinations, seconds);
    return combinations;
}
