/*
 * Packs the values that a device program reads into one byte buffer, and decides from the prefix
 * of a source text what kind of program a renderer can make of it. The add methods collect
 * parameters and a running size, MakeReady sorts them, and PrepareValues writes values, then
 * textures, then buffers, which is the order binding code walks. For creation,
 * ChooseGpuProgramSource classifies the text, and CreateGpuProgramFromSource then reports a
 * problem, returns null quietly or calls the factory. Constant buffers must be added before the
 * parameters that refer to them by index. The remaining code splits source text, owns creation
 * results and caches vertex declarations.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
bool IsBuiltinName(int nameId)
{
    ShaderLab::FastPropertyName name;
    name.index = nameId;
    return name.IsBuiltin();
}

// Counts a name's bytes once however many parameters use it, because Insert comes last in the test
// and returns false for a repeat. Two programs that add the same vector to one set add 16 bytes
// here, while each program's own m_ValuesSize grows by 16. Built-in names are left out.
void RecordUsedName(SortedIntVector* usedNames, int nameId, int bytes)
{
    if (usedNames != nullptr && !IsBuiltinName(nameId) && usedNames->Insert(nameId))
        usedNames->byteCount += bytes;
}

// The legacy kGfxRendererOpenGL is not in this group: it takes only "!!GLSL" texts, and its buffer
// parameters are appended rather than placed by bind index.
bool IsGLRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}
} // namespace

bool SortedIntVector::Insert(int32_t id)
{
    // lower_bound finds the first id not less than the new one, which is both where a duplicate
    // would be and where an insertion keeps the order: 5 goes before 7 in {3, 7}. The search
    // relies on the ids being sorted, so nothing may append to them directly.
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it != ids.end() && *it == id)
        return false;
    ids.insert(it, id);
    return true;
}

// The returned reference points into a vector, so it holds only until the next add to the same
// list or the next MakeReady, which reorders the elements. The constant-buffer index is not
// range-checked: a non-negative one must belong to a buffer already added.
GpuProgramParameters::ValueParameter& GpuProgramParameters::AddValueParam(int index, int type, int columns,
                                                                          int nameId, int constantBufferIndex,
                                                                          SortedIntVector* usedNames)
{
    ValueParameter p;
    p.nameId = nameId;
    p.index = index;
    p.type = type;
    p.columns = uint8_t(columns);
    std::vector<ValueParameter>& list =
        constantBufferIndex < 0 ? m_ValueParams : m_ConstantBuffers[size_t(constantBufferIndex)].valueParams;
    list.push_back(p);
    // The size is the same for any column count, since a single float is packed as x, 0, 0, 0.
    m_ValuesSize += 16;
    // Makes the sorted order and the name index stale; the EnsureReady call in PrepareValues
    // rebuilds them.
    m_Status = kStatusChanged;
    RecordUsedName(usedNames, nameId, 16);
    return list.back();
}

GpuProgramParameters::ValueParameter*
GpuProgramParameters::AddMatrixParam(int index, int type, int nameId, int rows, int columns,
                                     int constantBufferIndex, SortedIntVector* usedNames, const char* name)
{
    // The key tells the instance-matrix bindings which constant buffer holds the matrix, and stays
    // 0 for the global list. A buffer of 64 bytes with name id 5 gives 0x00400005.
    int bufferKey = 0;
    if (constantBufferIndex >= 0)
    {
        const ConstantBuffer& cb = m_ConstantBuffers[size_t(constantBufferIndex)];
        bufferKey = int(uint32_t(cb.size) << 16 | uint32_t(cb.nameId));
    }
    // This comes before anything is stored, so a matrix taken by the instance bindings leaves the
    // packed size, the status and the used names as they were. Callers that pass a name must
    // therefore expect null.
    if (name != nullptr && m_InstanceMatrices.Set(name, index, rows, columns, bufferKey))
        return nullptr;
    ValueParameter p;
    p.nameId = nameId;
    p.index = index;
    p.type = type;
    p.rows = uint8_t(rows);
    p.columns = uint8_t(columns);
    p.isMatrix = 1;
    std::vector<ValueParameter>& list =
        constantBufferIndex < 0 ? m_ValueParams : m_ConstantBuffers[size_t(constantBufferIndex)].valueParams;
    list.push_back(p);
    // The 68 bytes are a 4-byte count word followed by the 64 bytes of a 4x4 matrix, even when
    // fewer rows or columns are declared.
    m_ValuesSize += 68;
    m_Status = kStatusChanged;
    RecordUsedName(usedNames, nameId, 68);
    return &list.back();
}

void GpuProgramParameters::AddTextureParam(int index, int samplerIndex, int nameId,
                                           TextureDimension dimension, SortedIntVector* usedNames)
{
    // Textures keep the order in which they were added: MakeReady does not sort them, and
    // PrepareValues writes their bindings in this order as one run for SetTextures.
    m_TextureParams.push_back({nameId, index, samplerIndex, dimension});
    m_ValuesSize += 12;
    m_Status = kStatusChanged;
    RecordUsedName(usedNames, nameId, 12);
}

void GpuProgramParameters::AddBufferParam(int index, int nameId, SortedIntVector* usedNames, int extra0,
                                          int extra1)
{
    const BufferParameter record{nameId, index, extra0, extra1};
    // A negative index cannot be a slot, so such a record is appended even on these renderers. The
    // choice depends on the device running at the time of the add; without a device, records are
    // appended.
    if (IsGfxDevice() && IsGLRenderer(GetGfxDevice().GetRenderer()) && index >= 0)
    {
        // Grows the list just far enough for the slot: bind index 3 on an empty list makes four
        // entries, of which 0 to 2 stay fillers with name id -1. A later add with the same bind
        // index replaces the record.
        if (m_BufferParams.size() <= size_t(index))
            m_BufferParams.resize(size_t(index) + 1, BufferParameter{-1, 0, -1, -1});
        m_BufferParams[size_t(index)] = record;
    }
    else
        m_BufferParams.push_back(record);
    m_ValuesSize += 4;
    m_Status = kStatusChanged;
    RecordUsedName(usedNames, nameId, 4);
}

// The position in m_ConstantBuffers is the index that the other adds and the name index use, so
// the buffers themselves are not sorted. A buffer without values packs no bytes, which is why
// neither the size nor the status changes here.
void GpuProgramParameters::AddConstantBuffer(int nameId, int size, int bindIndex)
{
    ConstantBuffer cb;
    cb.nameId = nameId;
    // Adding 15 and clearing the low four bits rounds up: 20 becomes 32, while 32 stays 32.
    cb.size = (size + 15) & ~15;
    cb.bindIndex = bindIndex;
    m_ConstantBuffers.push_back(std::move(cb));
}

void GpuProgramParameters::MakeReady()
{
    if (m_Status == kStatusChanged)
    {
        const auto byName = [](const ValueParameter& a, const ValueParameter& b)
        { return a.nameId < b.nameId; };
        // Sorting is stable, so parameters that share a name id keep the order in which they were
        // added and the packed layout is repeatable.
        std::stable_sort(m_ValueParams.begin(), m_ValueParams.end(), byName);
        for (ConstantBuffer& cb : m_ConstantBuffers)
            std::stable_sort(cb.valueParams.begin(), cb.valueParams.end(), byName);
        // The index stores positions, so it can be built only after the lists are sorted. Global
        // entries go in first and the stable sort below keeps them ahead of constant-buffer
        // entries with the same name.
        m_NameIndex.clear();
        for (size_t i = 0; i < m_ValueParams.size(); ++i)
            m_NameIndex.push_back({m_ValueParams[i].nameId, -1, uint16_t(i)});
        for (size_t b = 0; b < m_ConstantBuffers.size(); ++b)
            for (size_t i = 0; i < m_ConstantBuffers[b].valueParams.size(); ++i)
                m_NameIndex.push_back({m_ConstantBuffers[b].valueParams[i].nameId, int16_t(b), uint16_t(i)});
        std::stable_sort(m_NameIndex.begin(), m_NameIndex.end(),
                         [](const NameIndexEntry& a, const NameIndexEntry& b)
                         { return a.nameId < b.nameId; });
    }
    // A set with no parameters also becomes ready when this is called directly. EnsureReady calls
    // it only for a changed set, so a new one keeps its status there.
    m_Status = kStatusReady;
}

// Walks the index and returns the first match, so a global parameter wins over one of the same
// name in a constant buffer, and a lower buffer over a higher one. The index dates from the last
// MakeReady, so call EnsureReady after adding parameters. *constantBufferIndex is left untouched
// when nothing is found.
const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindParam(int nameId,
                                                                            int* constantBufferIndex) const
{
    for (const NameIndexEntry& e : m_NameIndex)
    {
        if (e.nameId != nameId)
            continue;
        if (constantBufferIndex != nullptr)
            *constantBufferIndex = e.constantBufferIndex;
        if (e.constantBufferIndex < 0)
            return &m_ValueParams[e.position];
        return &m_ConstantBuffers[size_t(e.constantBufferIndex)].valueParams[e.position];
    }
    return nullptr;
}

// Both name and dimension must match exactly; kTexDimAny is not treated as a wildcard here, unlike
// in PrepareValues.
const GpuProgramParameters::TextureParameter*
GpuProgramParameters::FindTextureParam(int nameId, TextureDimension dimension) const
{
    for (const TextureParameter& t : m_TextureParams)
        if (t.nameId == nameId && t.dim == dimension)
            return &t;
    return nullptr;
}

uint8_t* GpuProgramParameters::PrepareValues(const BuiltinShaderParamValues& builtins, uint8_t* buffer,
                                             const uint8_t* bufferStart, GpuProgramParamPatches* patches,
                                             bool* missing)
{
    typedef ShaderLab::FastPropertyName Name;
    typedef GpuProgramParamPatches Patches;
    EnsureReady();
    // Passing the start of a larger buffer makes patch offsets relative to it. If this program's
    // values begin at byte 84 of a shared buffer, its first vector gets offset 84 instead of 0.
    if (bufferStart == nullptr)
        bufferStart = buffer;
    const auto addPatch = [&](int kind, int source, int nameId, const uint8_t* at, int extra0, int extra1)
    {
        if (patches != nullptr)
            patches->lists[kind].push_back({source, nameId, int32_t(at - bufferStart), extra0, extra1});
    };
    const auto writeValues = [&](const std::vector<ValueParameter>& list)
    {
        for (const ValueParameter& p : list)
        {
            Name name;
            name.index = p.nameId;
            if (p.isMatrix || p.arraySize > 1)
            {
                const int32_t count = 16;
                Matrix4x4f value;
                // Zeroed first, so a matrix without a built-in source is packed as 64 zero bytes.
                std::memset(value.m_Data, 0, sizeof(value.m_Data));
                // The index is checked as well as the kind of name, so a built-in name beyond the
                // table is not looked up; it is packed as having no source, with -1 in its patch.
                const bool builtin = name.IsBuiltinMatrix() && name.BuiltinIndex() < kBuiltinMatrixParamCount;
                if (builtin)
                    value = builtins.GetMatrixParam(name.BuiltinIndex());
                std::memcpy(buffer, &count, 4);
                std::memcpy(buffer + 4, value.m_Data, 64);
                // The patch points past the count word, so a replay that writes 64 bytes at the
                // offset leaves the count intact.
                addPatch(Patches::kMatrix, builtin ? name.BuiltinIndex() : -1, p.nameId, buffer + 4, 0, 0);
                buffer += 68;
                continue;
            }
            Vector4f value;
            const bool builtin = name.IsBuiltinVector() && name.BuiltinIndex() < kBuiltinVectorParamCount;
            if (builtin)
                value = builtins.GetVectorParam(name.BuiltinIndex());
            // Only x means anything for a one-column value. Clearing the rest keeps the other
            // components of a built-in vector out of the buffer.
            if (p.columns == 1)
                value = Vector4f(value.x, 0.0f, 0.0f, 0.0f);
            std::memcpy(buffer, &value, 16);
            addPatch(p.columns == 1 ? Patches::kFloat : Patches::kVector, builtin ? name.BuiltinIndex() : -1,
                     p.nameId, buffer, 0, 0);
            buffer += 16;
        }
    };
    // These loops must follow the order that readers of the buffer expect: global values, each
    // constant buffer's values, textures, then buffer ids. Nothing in the buffer marks where a
    // section starts, so a change of order here must be made in the readers too.
    writeValues(m_ValueParams);
    for (const ConstantBuffer& cb : m_ConstantBuffers)
        writeValues(cb.valueParams);
    for (const TextureParameter& t : m_TextureParams)
    {
        GfxTextureParam binding;
        binding.nameIndex = t.bindIndex;
        binding.samplerUnit = t.samplerIndex;
        Name name;
        name.index = t.nameId;
        bool found = false;
        if (name.IsBuiltinTexEnv() && name.BuiltinIndex() < kBuiltinTexEnvParamCount)
        {
            const BuiltinTexEnv& env = builtins.GetTexEnvParam(name.BuiltinIndex());
            // A built-in environment serves the look-up when it holds a texture of the
            // requested dimension, or any dimension is requested (5).
            if (env.words[3] != 0 && (env.words[0] == int32_t(t.dim) || t.dim == kTexDimAny))
            {
                binding.textureID = env.words[3];
                found = true;
            }
            // The name id is rebuilt from the built-in bits and the slot, and the offset is that
            // of the whole binding, since the texture id is filled in above only for this draw's
            // values.
            if (found)
                addPatch(Patches::kTexture, name.BuiltinIndex(),
                         int32_t(Name::kBuiltinTexEnvBits) | name.BuiltinIndex(), buffer, t.bindIndex,
                         t.samplerIndex);
        }
        else
        {
            // A material's or the global sheet's texture: filled by name when the pass applies.
            addPatch(Patches::kTexture, -1, t.nameId, buffer, t.bindIndex, t.samplerIndex);
        }
        // A name that is not a built-in also counts as missing here, because only the built-in
        // branch sets `found`. The flag is never cleared, so the caller must set it to false
        // first; one flag can then collect the result of several programs. Without `patches` it is
        // not touched.
        if (!found && missing != nullptr && patches != nullptr)
            *missing = true;
        std::memcpy(buffer, &binding, sizeof(binding));
        buffer += sizeof(binding);
    }
    for (const BufferParameter& b : m_BufferParams)
    {
        // No buffer is looked up here: the id is written as 0 and the patch, with source -1,
        // carries the name to resolve later.
        const ComputeBufferID none = 0;
        std::memcpy(buffer, &none, 4);
        addPatch(Patches::kBuffer, -1, b.nameId, buffer, 0, 0);
        buffer += 4;
    }
    return buffer;
}

// `values` must already point at the first texture binding, past the value parameters. The return
// value is where the buffer ids begin, so a caller can go on reading from there.
const uint8_t* ApplyGpuProgramTextures(const uint8_t* values, GfxDevice& device, ShaderType stage,
                                       const GpuProgramParameters& params)
{
    const int count = int(params.GetTextureParams().size());
    if (count == 0)
        return values;
    // The packed bytes are handed over as an array without copying, which relies on
    // GfxTextureParam being the 12 bytes per texture that the size count and the return value
    // assume.
    device.SetTextures(stage, count, reinterpret_cast<const GfxTextureParam*>(values));
    return values + 12 * count;
}

namespace
{
// True when `text` starts with `prefix`; never reads past the end of `text`.
bool HasPrefix(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++prefix, ++text)
        if (*text != *prefix)
            return false;
    return true;
}

// A row of the tables below, which are searched from the top; the first prefix that matches
// settles the outcome, even when the renderer then refuses the text.
struct PrefixRule
{
    const char* prefix;
    GpuProgramSourceKind kind;
    int type;
};
} // namespace

GpuProgramTarget GetCurrentGpuProgramTarget()
{
    GpuProgramTarget target;
    const GraphicsCaps& caps = GetGraphicsCaps();
    target.renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
    target.glLevel = caps.glLevel;
    target.d3d11FeatureLevel = caps.d3d11FeatureLevel;
    target.acceptsES2 = caps.glAcceptsES2Programs;
    target.acceptsES3 = caps.glAcceptsES3Programs;
    target.acceptsES31 = caps.glAcceptsES31Programs;
    return target;
}

GpuProgramSourceChoice ChooseGpuProgramSource(const std::string& source, const GpuProgramTarget& t)
{
    GpuProgramSourceChoice choice;
    const char* text = source.c_str();
    const int R = t.renderer;
    const int L = t.glLevel;
    const int F = t.d3d11FeatureLevel;
    const bool gl = IsGLRenderer(R);
    // Finishes a match on an OpenGL prefix. When `keep` is false the choice stays kGpuSourceNone,
    // so the text is dropped quietly. Otherwise the body starts after the prefix, for example at
    // offset 7 for "!!GLES3".
    const auto glProgram = [&](const char* prefix, bool keep)
    {
        if (keep)
        {
            choice.kind = kGpuSourceGLCore;
            choice.programType = kShaderVertex;
            choice.bodyOffset = std::strlen(prefix);
        }
        return choice;
    };

    if (HasPrefix(text, "!!GLSL"))
    {
        if (R == kGfxRendererOpenGL)
        {
            choice.kind = kGpuSourceLegacyGLSL;
            choice.programType = 6;
            choice.bodyOffset = 6;
        }
        return choice;
    }
    // The longest of these prefixes must be tested first, because "!!GLES31AEP" also begins with
    // "!!GLES31", "!!GLES3" and "!!GLES". A refused match does not fall through: at OpenGL level 2
    // without the ES 3.1 flag, a "!!GLES31" text gives kGpuSourceNone although "!!GLES3" would be
    // accepted.
    if (HasPrefix(text, "!!GLES31AEP"))
        return glProgram("!!GLES31AEP", gl && (L == 4 || t.acceptsES31));
    if (HasPrefix(text, "!!GLES31"))
        return glProgram("!!GLES31", gl && (L == 3 || L == 4 || t.acceptsES31));
    if (HasPrefix(text, "!!GLES3"))
        return glProgram("!!GLES3", gl && ((L >= 2 && L <= 4) || t.acceptsES3));
    if (HasPrefix(text, "!!GLES"))
        return glProgram("!!GLES", gl && ((L >= 1 && L <= 4) || t.acceptsES2));
    // The level ranges overlap: at level 8 a "!!GL3x" text is kept and a "!!GL4x" text dropped,
    // while at level 12 both are kept.
    if (HasPrefix(text, "!!GL3x"))
        return glProgram("!!GL3x", gl && L >= 6 && L <= 13);
    if (HasPrefix(text, "!!GL4x"))
        return glProgram("!!GL4x", gl && L >= 11 && L <= 13);

    static const PrefixRule kD3D9[] = {{"vs_2_0", kGpuSourceD3D9, kShaderVertex},
                                       {"vs_3_0", kGpuSourceD3D9, kShaderVertex},
                                       {"ps_2_0", kGpuSourceD3D9, kShaderFragment},
                                       {"ps_3_0", kGpuSourceD3D9, kShaderFragment}};
    for (const PrefixRule& rule : kD3D9)
    {
        if (HasPrefix(text, rule.prefix))
        {
            if (R == kGfxRendererD3D9)
            {
                choice.kind = rule.kind;
                choice.programType = rule.type;
            }
            return choice;
        }
    }
    // Tested before the shader model 4 table, since "vs_4_0_level_9" also begins with "vs_4_0" and
    // would otherwise be held to the 10.0 requirement. On Direct3D 11 these texts serve feature
    // level indices 0 to 2, and plain "vs_4_0" texts serve 3 and up.
    static const PrefixRule kLevel9[] = {{"vs_4_0_level_9", kGpuSourceD3D11, kShaderVertex},
                                         {"ps_4_0_level_9", kGpuSourceD3D11, kShaderFragment}};
    for (const PrefixRule& rule : kLevel9)
    {
        if (HasPrefix(text, rule.prefix))
        {
            if ((R == kGfxRendererD3D11 && F <= 2) || R == kGfxRendererXboxOne)
                choice.kind = kGpuSourceD3D11;
            else if (R == kGfxRendererD3D12)
                choice.kind = kGpuSourceD3D12;
            if (choice.kind != kGpuSourceNone)
                choice.programType = rule.type;
            return choice;
        }
    }
    static const PrefixRule kShaderModel4[] = {
        {"vs_dx11", kGpuSourceD3D11, kShaderVertex},  {"vs_4_0", kGpuSourceD3D11, kShaderVertex},
        {"vs_5_0", kGpuSourceD3D11, kShaderVertex},   {"ps_dx11", kGpuSourceD3D11, kShaderFragment},
        {"ps_4_0", kGpuSourceD3D11, kShaderFragment}, {"ps_5_0", kGpuSourceD3D11, kShaderFragment},
        {"gs_4_0", kGpuSourceD3D11, kShaderGeometry}, {"gs_5_0", kGpuSourceD3D11, kShaderGeometry},
        {"hs_5_0", kGpuSourceD3D11, kShaderHull},     {"ds_5_0", kGpuSourceD3D11, kShaderDomain}};
    for (const PrefixRule& rule : kShaderModel4)
    {
        if (HasPrefix(text, rule.prefix))
        {
            // Vertex and fragment programs need a 10.0 or later feature level; the other
            // stages only the Direct3D 11 device.
            const bool needsLevel10 = rule.type == kShaderVertex || rule.type == kShaderFragment;
            if ((R == kGfxRendererD3D11 && (!needsLevel10 || F >= 3)) || R == kGfxRendererXboxOne)
                choice.kind = kGpuSourceD3D11;
            else if (R == kGfxRendererD3D12)
                choice.kind = kGpuSourceD3D12;
            if (choice.kind != kGpuSourceNone)
                choice.programType = rule.type;
            return choice;
        }
    }
    // Known prefixes for which no program is made here. Listing them keeps them from reaching the
    // unknown case, which would report an error.
    static const char* const kSilent[] = {"agal_vs", "agal_ps", "metal_vs", "metal_fs"};
    for (const char* prefix : kSilent)
        if (HasPrefix(text, prefix))
            return choice;
    // The whole text must equal "!!error"; with anything after it, the text counts as unknown.
    if (source == "!!error")
        choice.kind = kGpuSourceError;
    else if (source.empty())
        choice.kind = kGpuSourceEmpty;
    else
        choice.kind = kGpuSourceUnknown;
    return choice;
}

// Applies prefix tests like those of ChooseGpuProgramSource, but answers only whether to drop the
// text and reports nothing. The two functions hold separate copies of the rules, so a new prefix
// or level has to be added to both.
bool ShouldSkipGpuProgramSource(const char* source, const GpuProgramTarget& t)
{
    const int R = t.renderer;
    const int L = t.glLevel;
    const int F = t.d3d11FeatureLevel;
    const bool gl = IsGLRenderer(R);
    // Without a device there is nothing to judge the text against, so it is kept.
    if (R == kGfxRendererNull || source == nullptr)
        return false;
    // The first matching prefix decides; longer prefixes come before their own beginnings.
    if (HasPrefix(source, "!!GLSL"))
        return R != kGfxRendererOpenGL;
    if (HasPrefix(source, "!!GLES31AEP"))
        return !(gl && (L == 4 || t.acceptsES31));
    if (HasPrefix(source, "!!GLES31"))
        return !(gl && (L == 3 || L == 4 || t.acceptsES31));
    if (HasPrefix(source, "!!GLES3"))
        return !(gl && ((L >= 2 && L <= 4) || t.acceptsES3));
    if (HasPrefix(source, "!!GLES"))
        return !(gl && ((L >= 1 && L <= 4) || t.acceptsES2));
    if (HasPrefix(source, "!!GL3x"))
        return !(gl && L >= 6 && L <= 13);
    if (HasPrefix(source, "!!GL4x"))
        return !(gl && L >= 11 && L <= 13);
    static const char* const kD3D9[] = {"vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0"};
    for (const char* prefix : kD3D9)
        if (HasPrefix(source, prefix))
            return R != kGfxRendererD3D9;
    if (HasPrefix(source, "vs_4_0_level_9") || HasPrefix(source, "ps_4_0_level_9"))
        return !((R == kGfxRendererD3D11 && F < 3) || R == kGfxRendererD3D12);
    static const char* const kD3D11[] = {"vs_dx11", "vs_4_0", "vs_5_0", "ps_dx11", "ps_4_0",
                                         "ps_5_0",  "gs_4_0", "gs_5_0", "hs_5_0",  "ds_5_0"};
    for (const char* prefix : kD3D11)
        if (HasPrefix(source, prefix))
            return !((R == kGfxRendererD3D11 && F >= 3) || R == kGfxRendererXboxOne ||
                     R == kGfxRendererD3D12);
    // No renderer value lets these prefixes through, apart from the null renderer handled at the
    // top.
    static const char* const kNever[] = {"metal_vs",       "metal_fs",   "!!ARBvp1.0",
                                         "3.0-!!ARBvp1.0", "!!ARBfp1.0", "3.0-!!ARBfp1.0"};
    for (const char* prefix : kNever)
        if (HasPrefix(source, prefix))
            return true;
    return false; // anything else: creation reports it
}

bool ShouldSkipGpuProgramSource(const char* source)
{
    return ShouldSkipGpuProgramSource(source, GetCurrentGpuProgramTarget());
}

// Returns null for each outcome but a factory call, and only the error, empty and unknown kinds
// leave a message. A null result alone therefore does not mean that something went wrong: the text
// may simply be for another device.
GpuProgram* CreateGpuProgramFromSource(const std::string& source, CreateGpuProgramOutput& output,
                                       const GpuProgramTarget& target, const GpuProgramFactory& factory)
{
    const GpuProgramSourceChoice choice = ChooseGpuProgramSource(source, target);
    switch (choice.kind)
    {
    case kGpuSourceNone:
        return nullptr;
    case kGpuSourceError:
        printf_console("Shader had programs with errors, disabling subshader\n");
        return nullptr;
    case kGpuSourceEmpty:
        ErrorString("GpuProgram creation error: empty shader string");
        return nullptr;
    case kGpuSourceUnknown:
    {
        // Ten characters are enough to show the prefix; substr accepts a shorter text and returns
        // all of it.
        const std::string head = source.substr(0, 10);
        const std::string message =
            Format("Failed to create a shader variant (starts with '%s'). You probably "
                   "have precompiled shader asset from an old Zelva version.",
                   head.c_str());
        ErrorString(message.c_str());
        return nullptr;
    }
    default:
        break;
    }
    if (!factory)
        return nullptr;
    // OpenGL programs get the text without its prefix, while Direct3D texts have offset 0 and go
    // whole, profile name included. The string is a temporary, so the factory must copy whatever
    // the program needs after the call.
    return factory(choice.kind, choice.programType, source.substr(choice.bodyOffset), output);
}

// For the symbol X, "a\n#ifdef X\nb\n#endif\nc" returns "\nb\n" and leaves "a\nc" in `rest`: the
// marker is at 2, the block starts at 10, "#endif" is at 13 and `rest` goes on at 20. `rest` must
// not be the same string as `source`, because it is cleared before the scan.
std::string ExtractIfdefBlocks(const char* symbol, const std::string& source, std::string* rest)
{
    std::string result;
    const std::string marker = std::string("#ifdef ") + (symbol != nullptr ? symbol : "");
    if (rest != nullptr)
        rest->clear();
    size_t restFrom = 0; // start of the text not yet given to a block or to `rest`
    size_t searchFrom = 0;
    bool foundBlock = false;
    for (;;)
    {
        size_t at = source.find(marker, searchFrom);
        // Only a marker followed by a space or a control character from tab to carriage
        // return counts ("#ifdef FOO" must not match "#ifdef FOOBAR").
        while (at != std::string::npos)
        {
            const size_t after = at + marker.size();
            const char c = after < source.size() ? source[after] : '\0';
            if (c == ' ' || (c >= '\t' && c <= '\r'))
                break;
            at = source.find(marker, at + 1);
        }
        if (at == std::string::npos)
            break;
        const size_t blockStart = at + marker.size();
        size_t pos = blockStart;
        int depth = 1;
        size_t endifAt = std::string::npos;
        while (depth > 0)
        {
            const size_t nextEndif = source.find("#endif", pos);
            if (nextEndif == std::string::npos)
                break;
            // "#if" also matches "#ifdef" and "#ifndef", so each of them opens a level that needs
            // its own "#endif". "#else" and "#elif" are not looked at and stay in the block's
            // text. The search is plain text, so directives inside comments count too.
            const size_t nextIf = source.find("#if", pos);
            if (nextIf != std::string::npos && nextIf < nextEndif)
            {
                ++depth;
                pos = nextIf + 3;
                continue;
            }
            --depth;
            if (depth == 0)
                endifAt = nextEndif;
            pos = nextEndif + 6;
        }
        if (endifAt == std::string::npos)
            break; // no matching "#endif": the scan ends and the block stays in `rest`
        foundBlock = true;
        if (rest != nullptr && at > restFrom)
            rest->append(source, restFrom, at - restFrom);
        result.append(source, blockStart, endifAt - blockStart);
        // `rest` continues from the second character after the "#endif".
        restFrom = std::min(source.size(), endifAt + 6 + 1);
        // The search resumes after the whole block, so a nested "#ifdef" of the same symbol is not
        // extracted a second time; it stays as text within the outer block.
        searchFrom = restFrom;
    }
    if (rest != nullptr)
    {
        // When no block was completed, `rest` is the source unchanged. Otherwise the tail is
        // added, including a later block that had no matching "#endif".
        if (!foundBlock)
            *rest = source;
        else if (restFrom < source.size())
            rest->append(source, restFrom, std::string::npos);
    }
    return result;
}

bool IsArrayUniformName(const char* name, int length, int arraySize, bool* endsWithIndexZero)
{
    // `length` must be the name's real length, as the comparison starts three characters before
    // that end. "a[0]" with length 4 passes; a bare "[0]" has no name before the index and does
    // not.
    const bool indexZero = name != nullptr && length >= 4 && std::strncmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithIndexZero != nullptr)
        *endsWithIndexZero = indexZero;
    return arraySize > 1 || indexZero;
}

// Defined here, where ChannelAssigns is a complete type; the header only declares it, and deleting
// through an incomplete type could skip its destructor. Code that wants to keep either object must
// set the pointer to null before the output goes away.
CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    delete params;
    delete channelAssigns;
}

// Later calls return the object made by the first, so parameters gathered in several steps land in
// the same set.
GpuProgramParameters& CreateGpuProgramOutput::CreateParams()
{
    if (params == nullptr)
        params = new GpuProgramParameters();
    return *params;
}

ChannelAssigns& CreateGpuProgramOutput::CreateChannelAssigns()
{
    if (channelAssigns == nullptr)
        channelAssigns = new ChannelAssigns();
    return *channelAssigns;
}

// The key is a raw copy of the layout's first 32 bytes, so two layouts share a declaration only if
// all those bytes agree, including those of channels not in use. The cache keeps the pointer, and
// Clear destroys it, so callers must not.
VertexDeclaration* VertexDeclarationCache::GetVertexDecl(const VertexChannelsLayout& layout)
{
    std::array<uint8_t, kLayoutBytes> key;
    std::memcpy(key.data(), &layout, kLayoutBytes);
    const auto it = m_Declarations.find(key);
    if (it != m_Declarations.end())
        return it->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    // The result is stored even if it is null, so a layout whose creation failed is not tried
    // again until Clear.
    m_Declarations.emplace(key, declaration);
    return declaration;
}

// A derived class has to call this in its own destructor: DestroyVertexDeclaration is pure virtual
// here, its override is gone once the base destructor runs, and the map would then drop the
// pointers without destroying the declarations. Calling it twice is harmless, as the second call
// finds an empty map.
void VertexDeclarationCache::Clear()
{
    for (auto& entry : m_Declarations)
        DestroyVertexDeclaration(entry.second);
    m_Declarations.clear();
}
