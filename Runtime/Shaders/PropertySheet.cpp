/*
 * Stores shader textures in property sheets and resolves the names used by GPU programs to values.
 * A texture property is a heap-allocated TexEnv owned by its sheet, plus three companion vectors
 * (_ST, _TexelSize, _HDR) whose byte offsets sit in the property's record and which the setters
 * rewrite on each change. The static Resolve functions look a name up in the device's built-in
 * values, then a local sheet, then a global one, and report which source answered. The global
 * sheet is a file-level pointer created and destroyed by start-up callbacks, and an empty TexEnv
 * may borrow its default texture from it.
 */
#include "Runtime/Shaders/PropertySheet.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/DisplayList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureDecodeValues.h"

#include <cmath>
#include <string>

namespace ShaderLab
{
namespace
{
PropertySheet* g_GlobalPropertySheet = nullptr;
TextureID g_DefaultTextureIDs[6] = {};

// Word layout of the device's built-in environments (dimension, given ID, effective ID).
constexpr int kBuiltinEnvDimensionWord = 0;
constexpr int kBuiltinEnvGivenIDWord = 2;
constexpr int kBuiltinEnvEffectiveIDWord = 3;

// Returns null while no graphics device exists, so callers must check the result before reading or
// writing built-in slots.
BuiltinShaderParamValues* DeviceBuiltinValues()
{
    return IsGfxDevice() ? &GetGfxDevice().GetBuiltinParamValues() : nullptr;
}

// Strips the category bits from the name to get a table slot. A slot past the table gives null
// rather than a read beyond its end.
const BuiltinTexEnv* BuiltinEnvOfName(const BuiltinShaderParamValues& builtins, int nameId)
{
    const int slot = int(uint32_t(nameId) & FastPropertyName::kIndexMask);
    return slot < kBuiltinTexEnvParamCount ? &builtins.GetTexEnvParam(slot) : nullptr;
}

bool IsBuiltinPropertyName(int nameId)
{
    // The invalid name -1 has all its bits set and would pass the category test, so it is excluded
    // first.
    return nameId != -1 && (uint32_t(nameId) & FastPropertyName::kCategoryMask) != 0;
}

// The wildcard works only on the wanted side: a stored dimension of kTexDimAny does not satisfy a
// request for a 2D texture.
bool DimensionAccepts(TextureDimension wanted, int dimension)
{
    return wanted == kTexDimAny || dimension == wanted;
}

bool TexEnvNearlyEqual(float value, float target)
{
    return std::fabs(value - target) <= 1e-6f;
}

Vector4f NoTextureDecodeValues()
{
    return GetTextureDecodeValues(0, false);
}

Vector4f TextureDecodeValuesOf(const Texture& texture)
{
    // Stored sRGB matters only when rendering in linear space.
    const bool sRGB = GetActiveColorSpace() == 1 && texture.GetStoredColorSpace() != 0;
    return GetTextureDecodeValues(texture.GetUsageMode(), sRGB);
}

// Layout of the _TexelSize vector: texel size in x and y, width and height in pixels in z and w.
// SetTextureWithTexelSize builds the same layout by hand.
Vector4f TexelSizeOf(const Texture& texture)
{
    return Vector4f(texture.GetTexelSizeX(), texture.GetTexelSizeY(), float(texture.GetGLWidth()),
                    float(texture.GetGLHeight()));
}

struct DefaultTexEnvTable
{
    TexEnv envs[6];
    DefaultTexEnvTable()
    {
        for (int dimension = 0; dimension < 6; ++dimension)
        {
            envs[dimension].SetTexture(0, TextureDimension(dimension), nullptr, -1);
            envs[dimension].SetExpectedDimension(TextureDimension(dimension));
        }
    }
};
} // namespace

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension < 6 ? kNames[dimension] : "unknown";
}

// Null before CreateGlobalPropertySheet has run and again after DestroyGlobalPropertySheet.
PropertySheet* GetGlobalPropertySheet()
{
    return g_GlobalPropertySheet;
}

namespace
{
// Render textures bind themselves as global shader textures through the global sheet, which
// lives in this layer: scale (1, 1), offset (0, 0).
TexEnv* SetGlobalSheetTexture(const FastPropertyName& name, Texture& texture)
{
    PropertySheet* sheet = GetGlobalPropertySheet();
    if (sheet == nullptr || name.index == -1)
        return nullptr;
    return sheet->SetTextureWithScaleAndOffset(name.index, &texture, 1.0f, 1.0f, 0.0f, 0.0f);
}

// The device's display lists read sheets through these: the section of a patch kind, the
// value bytes at an offset and the texture record at an offset (texture patches are read
// by offset only).
int FindOffsetForDisplayList(const PropertySheet& sheet, GpuProgramParamPatches::Kind kind, int nameId)
{
    switch (kind)
    {
    case GpuProgramParamPatches::kFloat:
        return sheet.FindOffset(PropertySheet::kFloats, nameId);
    case GpuProgramParamPatches::kVector:
        return sheet.FindOffset(PropertySheet::kVectors, nameId);
    case GpuProgramParamPatches::kMatrix:
        return sheet.FindOffset(PropertySheet::kMatrices, nameId);
    case GpuProgramParamPatches::kBuffer:
        return sheet.FindOffset(PropertySheet::kBuffers, nameId);
    default:
        return -1;
    }
}

const void* ValueBytesForDisplayList(const PropertySheet& sheet, int offset, uint32_t size)
{
    return sheet.GetValueBytes(offset, size);
}

bool TextureAtForDisplayList(const PropertySheet& sheet, int offset, TextureID& textureID)
{
    TexEnvRecord record;
    // On failure textureID is left as the caller set it, so only a true result makes it
    // meaningful.
    if (!sheet.GetTexEnvRecordAt(offset, record) || record.env == nullptr)
        return false;
    textureID = record.env->GetEffectiveTextureID();
    return true;
}

void CreateGlobalPropertySheetEntry(void*)
{
    CreateGlobalPropertySheet();
}

void DestroyGlobalPropertySheetEntry(void*)
{
    DestroyGlobalPropertySheet();
}

// The shared pass context's sheet lives from the first start-up entries (order -1, before
// the property-name table) to the clean-up.
const StartupCallbackRegistrar s_GlobalPropertySheetRegistrar(&CreateGlobalPropertySheetEntry,
                                                              &DestroyGlobalPropertySheetEntry, -1);
} // namespace

void CreateGlobalPropertySheet()
{
    // A second call keeps the existing sheet and its contents, and merely installs the callbacks
    // again.
    if (g_GlobalPropertySheet == nullptr)
        g_GlobalPropertySheet = new PropertySheet(kMemShader);
    SetGlobalTexturePropertySetter(&SetGlobalSheetTexture);
    // The reader serves every sheet a pass hands the device, not only this one, so it stays
    // installed after the global sheet is destroyed.
    DisplayListSheetReader reader;
    reader.findOffset = &FindOffsetForDisplayList;
    reader.valueBytes = &ValueBytesForDisplayList;
    reader.textureAt = &TextureAtForDisplayList;
    SetDisplayListSheetReader(reader);
}

void DestroyGlobalPropertySheet()
{
    // The setter is removed before the sheet is deleted, so render textures have no route to a
    // sheet that is going away.
    SetGlobalTexturePropertySetter(nullptr);
    delete g_GlobalPropertySheet;
    g_GlobalPropertySheet = nullptr;
}

// Swaps the pointer without deleting the sheet that was installed before. Whichever sheet is
// installed when DestroyGlobalPropertySheet runs is the one it deletes, so it must be
// heap-allocated or be replaced before then.
void SetGlobalPropertySheet(PropertySheet* sheet)
{
    g_GlobalPropertySheet = sheet;
}

TexEnv& GetDefaultTexEnv(int dimension)
{
    // Built on the first call and shared by every caller afterwards. The returned reference is
    // mutable, so a change such as the one PrepareData makes is seen by all later users of that
    // dimension. Dimensions outside 0 to 5 get entry 0.
    static DefaultTexEnvTable table;
    return table.envs[dimension >= 0 && dimension < 6 ? dimension : 0];
}

TextureID GetDefaultTextureID(int dimension)
{
    // An unknown dimension yields 0, the same value as a dimension whose default has not been
    // registered.
    return dimension >= 0 && dimension < 6 ? g_DefaultTextureIDs[dimension] : 0;
}

void SetDefaultTextureID(int dimension, TextureID textureID)
{
    if (dimension >= 0 && dimension < 6)
        g_DefaultTextureIDs[dimension] = textureID;
}

// ---------------------------------------------------------------------------------------
// TexEnv

TexEnv::TexEnv(const char* defaultTextureName, TextureDimension declaredDimension)
    : m_Dimension(declaredDimension), m_ExpectedDimension(declaredDimension)
{
    // Only the name is recorded here. It becomes a texture when SetTexture is called with ID 0.
    if (defaultTextureName != nullptr)
        m_DefaultTextureName.index = PropertyNameToID(defaultTextureName);
}

// The copy keeps the textures, scales and default name but drops the owner and the _ST offset,
// because those point into the source's sheet. Without this, SetTexelScale on the copy would write
// into the other sheet. The new sheet calls SetOwner, and a later SetTexture supplies the offset.
TexEnv::TexEnv(const TexEnv& other)
    : m_Dimension(other.m_Dimension), m_ExpectedDimension(other.m_ExpectedDimension),
      m_GivenTextureID(other.m_GivenTextureID), m_EffectiveTextureID(other.m_EffectiveTextureID),
      m_Owner(nullptr), m_STOffset(-1), m_TexelScale{other.m_TexelScale[0], other.m_TexelScale[1]},
      m_Scale{other.m_Scale[0], other.m_Scale[1]}, m_Offset{other.m_Offset[0], other.m_Offset[1]},
      m_DefaultTextureName(other.m_DefaultTextureName)
{
}

// Records the given ID as passed and works out the effective ID that is really bound. A non-zero
// ID is used directly; ID 0 goes through the default texture name, to a built-in environment or to
// one in the global sheet. The lookup happens once, at this call, so a later change to the global
// texture does not reach this environment until SetTexture runs again.
void TexEnv::SetTexture(TextureID textureID, TextureDimension dimension, const Texture* texture, int stOffset)
{
    m_STOffset = stOffset;
    m_GivenTextureID = textureID;
    if (textureID != 0)
        m_EffectiveTextureID = textureID;
    else if (m_DefaultTextureName.index == -1)
        m_EffectiveTextureID = 0;
    else if (m_DefaultTextureName.IsBuiltin())
    {
        const BuiltinShaderParamValues* builtins = DeviceBuiltinValues();
        const BuiltinTexEnv* env =
            builtins != nullptr ? BuiltinEnvOfName(*builtins, m_DefaultTextureName.index) : nullptr;
        m_EffectiveTextureID = env != nullptr ? env->words[kBuiltinEnvEffectiveIDWord] : 0;
    }
    else
    {
        const TexEnv* global = g_GlobalPropertySheet != nullptr
                                   ? g_GlobalPropertySheet->GetTexEnv(m_DefaultTextureName.index)
                                   : nullptr;
        // Takes the other environment's effective ID, so a default that is itself standing on a
        // default still gives a texture.
        m_EffectiveTextureID = global != nullptr ? global->m_EffectiveTextureID : 0;
    }
    m_Dimension = dimension;
    // Each new texture starts with a texel scale of 1, so SetTexelScale has to be called after
    // SetTexture, not before.
    m_TexelScale[0] = 1.0f;
    m_TexelScale[1] = 1.0f;
    // A mismatch is only logged; the texture has already been assigned by this point. Callers that
    // pass an ID without a Texture object skip the check.
    if (texture != nullptr && m_ExpectedDimension != kTexDimAny && m_ExpectedDimension != dimension)
        ErrorString(Format("Error assigning %s texture to %s texture property: Dimensions must match",
                           GetTextureDimensionName(dimension), GetTextureDimensionName(m_ExpectedDimension))
                        .c_str());
}

void TexEnv::SetScale(float x, float y)
{
    // Snaps to exactly 1 only when both components are within 1e-6 of it. (1.0000005, 1) becomes
    // (1, 1), while (1.0000005, 2) is stored unchanged.
    if (TexEnvNearlyEqual(x, 1.0f) && TexEnvNearlyEqual(y, 1.0f))
        x = y = 1.0f;
    m_Scale[0] = x;
    m_Scale[1] = y;
}

void TexEnv::SetOffset(float x, float y)
{
    // The same pairwise snapping as in SetScale, but towards 0.
    if (TexEnvNearlyEqual(x, 0.0f) && TexEnvNearlyEqual(y, 0.0f))
        x = y = 0.0f;
    m_Offset[0] = x;
    m_Offset[1] = y;
}

// Components follow the order of the _ST vector: 0 and 1 are scale x and y, 2 and 3 are offset x
// and y, so component 3 lands in m_Offset[1]. Other indices are ignored, and values are stored
// without snapping.
void TexEnv::SetScaleAndOffsetComponent(int component, float value)
{
    if (component == 0 || component == 1)
        m_Scale[component] = value;
    else if (component == 2 || component == 3)
        m_Offset[component - 2] = value;
}

void TexEnv::SetTexelScale(float x, float y)
{
    m_TexelScale[0] = x;
    m_TexelScale[1] = y;
    // An environment outside any sheet has no _ST vector and no dirty flag to update.
    if (m_Owner == nullptr)
        return;
    // The _ST vector in the sheet depends on the texel scale, so it is rewritten at once. The
    // offset is negative when the environment is not tied to such a vector.
    if (m_STOffset >= 0)
        m_Owner->WriteVectorAt(m_STOffset, GetScaleOffsetVector());
    if (bool* dirty = m_Owner->GetOwnerPropertiesDirtyFlag())
        *dirty = true;
}

// Replaces the effective ID but leaves the given ID alone, so resolution still judges the
// environment by the texture it was originally given. Clearing the _ST offset stops later
// SetTexelScale calls from rewriting the sheet's vector until SetTexture ties them together again.
void TexEnv::SetTextureIDAndTexelScale(TextureID effectiveID, float texelScaleX, float texelScaleY)
{
    m_EffectiveTextureID = effectiveID;
    m_TexelScale[0] = texelScaleX;
    m_TexelScale[1] = texelScaleY;
    m_STOffset = -1;
}

void TexEnv::SetBuiltinTexture(const Texture* texture, Vector4f* texelSizeOut, int texelSizeSlot,
                               Vector4f* decodeOut, int decodeSlot)
{
    // A null texture clears the environment only; the output vectors and the device's built-in
    // slots keep their previous values.
    if (texture == nullptr)
    {
        SetTexture(0, kTexDimNone, nullptr, -1);
        return;
    }
    SetTexture(texture->GetTextureID(), texture->GetDimension(), texture, -1);
    const Vector4f texelSize = TexelSizeOf(*texture);
    const Vector4f decode = TextureDecodeValuesOf(*texture);
    // The output vectors are filled even when there is no graphics device. Only the writes to the
    // built-in slots depend on one.
    if (texelSizeOut != nullptr)
        *texelSizeOut = texelSize;
    if (decodeOut != nullptr)
        *decodeOut = decode;
    BuiltinShaderParamValues* builtins = DeviceBuiltinValues();
    if (builtins == nullptr)
        return;
    // A slot of -1, or any other value outside the table, means the caller does not want that
    // vector published.
    if (texelSizeSlot >= 0 && texelSizeSlot < kBuiltinVectorParamCount)
        builtins->SetVectorParam(texelSizeSlot, texelSize);
    if (decodeSlot >= 0 && decodeSlot < kBuiltinVectorParamCount)
        builtins->SetVectorParam(decodeSlot, decode);
}

void TexEnv::PrepareData(int nameIndex, int samplerUnit, GfxTextureParam* binding)
{
    // The last fallback, for when neither a texture nor a default name gave an ID. The result is
    // stored in the environment and stays until the next SetTexture, but the given ID remains 0,
    // so the resolve functions still see it as having no texture.
    if (m_EffectiveTextureID == 0)
    {
        m_EffectiveTextureID = GetDefaultTextureID(m_ExpectedDimension);
        if (m_Dimension == kTexDimNone || m_Dimension == kTexDimAny)
            m_Dimension = kTexDim2D;
    }
    // A null binding is allowed and just settles the effective ID.
    if (binding != nullptr)
    {
        binding->nameIndex = nameIndex;
        binding->samplerUnit = samplerUnit;
        binding->textureID = m_EffectiveTextureID;
    }
}

// ---------------------------------------------------------------------------------------
// PropertySheet: copying

PropertySheet::PropertySheet(MemLabelId label, const PropertySheet& source)
    : m_Names(label), m_Offsets(label), m_Values(label), m_Flags(label)
{
    CopyFrom(source);
}

PropertySheet& PropertySheet::operator=(const PropertySheet& source)
{
    // Self-assignment must stop here, since DeleteTexEnvs would destroy the very environments that
    // are about to be copied.
    if (this == &source)
        return *this;
    // The old environments are reachable only through the current offsets and value bytes, so they
    // have to be deleted before CopyFrom overwrites those.
    DeleteTexEnvs();
    CopyFrom(source);
    return *this;
}

// Copies the arrays as they are, then replaces each environment by a clone. It does not release
// environments the sheet already holds; operator= does that first.
void PropertySheet::CopyFrom(const PropertySheet& source)
{
    for (int section = 0; section < kSectionCount; ++section)
        m_SectionEnd[section] = source.m_SectionEnd[section];
    m_Names.assign(source.m_Names.begin(), source.m_Names.end());
    m_Offsets.assign(source.m_Offsets.begin(), source.m_Offsets.end());
    // After this byte copy the records still hold the source's environment pointers, which the
    // loop below replaces. The companion offsets inside the records need no change, because both
    // sheets now have the same value layout.
    m_Values.assign(source.m_Values.begin(), source.m_Values.end());
    m_Flags.assign(source.m_Flags.begin(), source.m_Flags.end());
    // The flag belongs to whatever owns the source sheet, so a copy starts without one.
    m_OwnerPropertiesDirty = nullptr;
    // Two sheets never share an environment.
    for (int i = GetSectionBegin(kTexEnvs); i < m_SectionEnd[kTexEnvs]; ++i)
    {
        const int offset = m_Offsets[size_t(i)];
        TexEnvRecord record;
        std::memcpy(&record, m_Values.data() + offset, sizeof(record));
        if (record.env != nullptr)
        {
            record.env = new TexEnv(*record.env);
            record.env->SetOwner(this);
        }
        WriteRecord(offset, record);
    }
}

// ---------------------------------------------------------------------------------------
// PropertySheet: textures

TexEnv* PropertySheet::GetTexEnv(int nameId) const
{
    TexEnvRecord record;
    return GetRecordByName(nameId, record) ? record.env : nullptr;
}

// Gives an existing environment back untouched; a new one arrives with its companion vectors
// already in place.
TexEnv* PropertySheet::GetOrCreateTexEnv(int nameId)
{
    if (TexEnv* existing = GetTexEnv(nameId))
        return existing;
    return AddTexEnvWithCompanions(nameId, new TexEnv());
}

// The prepared environment is cloned, so the caller keeps its own. If the name is already present,
// the prepared settings are ignored and the existing environment is returned.
TexEnv* PropertySheet::AddTexEnv(int nameId, const TexEnv& prepared)
{
    if (TexEnv* existing = GetTexEnv(nameId))
        return existing;
    return AddTexEnvWithCompanions(nameId, new TexEnv(prepared));
}

// Stores a vector under the texture's name plus a suffix, for example _MainTex with _ST gives
// _MainTex_ST, and returns the byte offset of its value, not its index.
int PropertySheet::AddCompanionVector(int nameId, const char* suffix, const Vector4f& value)
{
    FastPropertyName name;
    name.index = nameId;
    const std::string text = std::string(name.GetName()) + suffix;
    const int companion = PropertyNameToID(text.c_str());
    SetVector(companion, value);
    // SetVector does not hand back a position, so the vector section is searched for the name to
    // reach its flags and offset.
    for (int i = GetSectionBegin(kVectors); i < m_SectionEnd[kVectors]; ++i)
    {
        if (m_Names[size_t(i)] != companion)
            continue;
        m_Flags[size_t(i)] |= kPropFlagTextureCompanion;
        return m_Offsets[size_t(i)];
    }
    return -1;
}

// Takes ownership of env. The companions' byte offsets are taken before the texture property
// itself is added, so this relies on AddProperty leaving the offsets of existing values valid.
TexEnv* PropertySheet::AddTexEnvWithCompanions(int nameId, TexEnv* env)
{
    env->SetOwner(this);
    TexEnvRecord record;
    record.env = env;
    record.stOffset = AddCompanionVector(nameId, "_ST", Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    record.texelSizeOffset = AddCompanionVector(nameId, "_TexelSize", Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    record.hdrOffset = AddCompanionVector(nameId, "_HDR", NoTextureDecodeValues());
    const int offset = AddProperty(kTexEnvs, nameId, sizeof(TexEnvRecord));
    WriteRecord(offset, record);
    return env;
}

TexEnv* PropertySheet::SetTexture(int nameId, const Texture* texture)
{
    // Passing no scale and offset keeps those the environment already has.
    return SetTextureWithScaleAndOffsetChoice(nameId, texture, nullptr);
}

TexEnv* PropertySheet::SetTextureWithScaleAndOffset(int nameId, const Texture* texture, float scaleX,
                                                    float scaleY, float offsetX, float offsetY)
{
    const float scaleOffset[4] = {scaleX, scaleY, offsetX, offsetY};
    return SetTextureWithScaleAndOffsetChoice(nameId, texture, scaleOffset);
}

// Shared body of the two setters above; scaleOffset is null or holds scale x, scale y, offset x,
// offset y. The environment and its three companion vectors are updated together so that shaders
// reading the vectors agree with the bound texture.
TexEnv* PropertySheet::SetTextureWithScaleAndOffsetChoice(int nameId, const Texture* texture,
                                                          const float* scaleOffset)
{
    TexEnv* env = GetOrCreateTexEnv(nameId);
    TexEnvRecord record;
    // Read only after GetOrCreateTexEnv, which guarantees that the record exists.
    GetRecordByName(nameId, record);
    if (scaleOffset != nullptr)
    {
        env->SetOffset(scaleOffset[2], scaleOffset[3]);
        env->SetScale(scaleOffset[0], scaleOffset[1]);
    }
    if (texture != nullptr)
    {
        const TextureDimension dimension = texture->GetDimension();
        env->SetTexture(texture->GetTextureID(), dimension, texture, record.stOffset);
        WriteVectorAt(record.texelSizeOffset, TexelSizeOf(*texture));
        WriteVectorAt(record.hdrOffset, TextureDecodeValuesOf(*texture));
        const TextureDimension expected = env->GetExpectedDimension();
        // TexEnv::SetTexture logs the mismatch without the property's name; this message includes
        // it. The texture stays assigned either way.
        if (expected != kTexDimAny && expected != dimension)
        {
            FastPropertyName name;
            name.index = nameId;
            ErrorString(
                Format("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                       GetTextureDimensionName(dimension), GetTextureDimensionName(expected), name.GetName())
                    .c_str());
        }
    }
    else
    {
        // With no texture, the size and decode vectors return to the values a new property starts
        // with, while the scale and offset are kept.
        env->SetTexture(0, kTexDimNone, nullptr, record.stOffset);
        WriteVectorAt(record.texelSizeOffset, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        WriteVectorAt(record.hdrOffset, NoTextureDecodeValues());
    }
    // Written last, once SetTexture has reset the texel scale that this vector takes into account.
    WriteVectorAt(record.stOffset, env->GetScaleOffsetVector());
    return env;
}

// For textures known only by ID, treated as 2D and given neutral decode values. The caller
// supplies the size data that is otherwise read from a Texture.
TexEnv* PropertySheet::SetTextureWithTexelSize(int nameId, TextureID textureID, int width, int height,
                                               float texelSizeX, float texelSizeY, float texelScaleX,
                                               float texelScaleY)
{
    TexEnv* env = GetOrCreateTexEnv(nameId);
    TexEnvRecord record;
    GetRecordByName(nameId, record);
    if (textureID != 0)
    {
        env->SetTexture(textureID, kTexDim2D, nullptr, record.stOffset);
        // Must follow SetTexture, which resets the texel scale to 1 and supplies the _ST offset
        // this call writes through.
        env->SetTexelScale(texelScaleX, texelScaleY);
        WriteVectorAt(record.texelSizeOffset, Vector4f(texelSizeX, texelSizeY, float(width), float(height)));
    }
    else
    {
        env->SetTexture(0, kTexDimNone, nullptr, record.stOffset);
        WriteVectorAt(record.texelSizeOffset, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    }
    WriteVectorAt(record.stOffset, env->GetScaleOffsetVector());
    WriteVectorAt(record.hdrOffset, NoTextureDecodeValues());
    return env;
}

// Changes count components of the stored _ST vector from firstComponent on and keeps the others.
// The range must stay within 0 to 3, because st is indexed without a check.
void PropertySheet::UpdateSTComponents(int nameId, int firstComponent, const float* values, int count)
{
    TexEnvRecord record;
    if (!GetRecordByName(nameId, record) || record.env == nullptr)
        return;
    const void* bytes = GetValueBytes(record.stOffset, sizeof(Vector4f));
    if (bytes == nullptr)
        return;
    float st[4];
    std::memcpy(st, bytes, sizeof(st));
    for (int i = 0; i < count; ++i)
    {
        const int component = firstComponent + i;
        // Only the scale components are multiplied by the texel scale. With a texel scale x of
        // 0.5, a texture scale of 2 is stored as 1, while an offset of 2 is stored as 2.
        const float texelScale = component == 0   ? record.env->GetTexelScaleX()
                                 : component == 1 ? record.env->GetTexelScaleY()
                                                  : 1.0f;
        st[component] = values[i] * texelScale;
    }
    WriteVectorAt(record.stOffset, Vector4f(st));
}

void PropertySheet::SetTextureScale(int nameId, float x, float y)
{
    GetOrCreateTexEnv(nameId)->SetScale(x, y);
    const float values[2] = {x, y};
    UpdateSTComponents(nameId, 0, values, 2);
}

void PropertySheet::SetTextureOffset(int nameId, float x, float y)
{
    GetOrCreateTexEnv(nameId)->SetOffset(x, y);
    const float values[2] = {x, y};
    UpdateSTComponents(nameId, 2, values, 2);
}

void PropertySheet::SetTextureScaleAndOffsetComponent(int nameId, int component, float value)
{
    // Checked before GetOrCreateTexEnv, so a bad component does not create a property as a side
    // effect. It also keeps the index valid for UpdateSTComponents.
    if (component < 0 || component > 3)
        return;
    GetOrCreateTexEnv(nameId)->SetScaleAndOffsetComponent(component, value);
    UpdateSTComponents(nameId, component, &value, 1);
}

// ---------------------------------------------------------------------------------------
// PropertySheet: queries

int PropertySheet::GetPropertyIndex(int nameId) const
{
    // Linear search through all sections, returning the first match. The index can change when
    // properties are added, unlike the name.
    for (int i = 0; i < GetPropertyCount(); ++i)
        if (m_Names[size_t(i)] == nameId)
            return i;
    return -1;
}

// Blends the floats and vectors that a holds into this sheet. Names found only in b are skipped,
// and matrices, buffers and textures are not touched. t is not clamped, so values outside 0 to 1
// extrapolate.
void PropertySheet::LerpProperties(const PropertySheet& a, const PropertySheet& b, float t)
{
    for (int i = a.GetSectionBegin(kFloats); i < a.GetSectionEnd(kFloats); ++i)
    {
        const int name = a.m_Names[size_t(i)];
        float from = 0.0f;
        std::memcpy(&from, a.m_Values.data() + a.m_Offsets[size_t(i)], sizeof(from));
        // Zero stands in for a name that b lacks: with from = 2 and t = 0.25 the result is 0 *
        // 0.25 + 2 * 0.75 = 1.5.
        float to = 0.0f;
        b.GetFloat(name, to);
        SetFloat(name, to * t + from * (1.0f - t));
    }
    for (int i = a.GetSectionBegin(kVectors); i < a.GetSectionEnd(kVectors); ++i)
    {
        const int name = a.m_Names[size_t(i)];
        Vector4f from;
        std::memcpy(&from, a.m_Values.data() + a.m_Offsets[size_t(i)], sizeof(from));
        Vector4f to(0.0f, 0.0f, 0.0f, 0.0f);
        b.GetVector(name, to);
        SetVector(name, Vector4f(to.x * t + from.x * (1.0f - t), to.y * t + from.y * (1.0f - t),
                                 to.z * t + from.z * (1.0f - t), to.w * t + from.w * (1.0f - t)));
    }
}

// ---------------------------------------------------------------------------------------
// Resolution for GPU program parameters

namespace
{
// The source output is optional; callers that need only the value pass null.
void ReportPropertySource(int* source, int value)
{
    if (source != nullptr)
        *source = value;
}
} // namespace

// A built-in name is settled by the built-in table alone and never reaches the sheets. Other names
// try the local sheet first, so it overrides the global one, and either sheet may be null.
float PropertySheet::ResolveFloat(int nameId, const PropertySheet* local, const PropertySheet* global,
                                  const BuiltinShaderParamValues& builtins, int* source)
{
    float value = 0.0f;
    if (nameId == -1)
        ReportPropertySource(source, kPropertySourceInvalidName);
    else if (IsBuiltinPropertyName(nameId))
    {
        const int slot = int(uint32_t(nameId) & FastPropertyName::kIndexMask);
        ReportPropertySource(source, kPropertySourceBuiltin);
        // Built-in scalars are kept in the vector table, in the x component. A slot outside the
        // table gives 0 but is still reported as built-in.
        if (slot < kBuiltinVectorParamCount)
            value = builtins.GetVectorParam(slot).x;
    }
    else if (local != nullptr && local->GetFloat(nameId, value))
        ReportPropertySource(source, kPropertySourceLocal);
    else if (global != nullptr && global->GetFloat(nameId, value))
        ReportPropertySource(source, kPropertySourceGlobal);
    else
    {
        value = 0.0f;
        ReportPropertySource(source, kPropertySourceNotFound);
    }
    return value;
}

// Same lookup order as ResolveFloat, with a zero vector when nothing matches.
Vector4f PropertySheet::ResolveVector(int nameId, const PropertySheet* local, const PropertySheet* global,
                                      const BuiltinShaderParamValues& builtins, int* source)
{
    Vector4f value(0.0f, 0.0f, 0.0f, 0.0f);
    if (nameId == -1)
        ReportPropertySource(source, kPropertySourceInvalidName);
    else if (IsBuiltinPropertyName(nameId))
    {
        const int slot = int(uint32_t(nameId) & FastPropertyName::kIndexMask);
        ReportPropertySource(source, kPropertySourceBuiltin);
        if (slot < kBuiltinVectorParamCount)
            value = builtins.GetVectorParam(slot);
    }
    else if (local != nullptr && local->GetVector(nameId, value))
        ReportPropertySource(source, kPropertySourceLocal);
    else if (global != nullptr && global->GetVector(nameId, value))
        ReportPropertySource(source, kPropertySourceGlobal);
    else
    {
        value = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        ReportPropertySource(source, kPropertySourceNotFound);
    }
    return value;
}

// Same lookup order as ResolveFloat, but a name that is invalid, not found or out of range gives
// the identity matrix instead of zero.
Matrix4x4f PropertySheet::ResolveMatrix(int nameId, const PropertySheet* local, const PropertySheet* global,
                                        const BuiltinShaderParamValues& builtins, int* source)
{
    Matrix4x4f value; // identity
    if (nameId == -1)
        ReportPropertySource(source, kPropertySourceInvalidName);
    else if (IsBuiltinPropertyName(nameId))
    {
        const int slot = int(uint32_t(nameId) & FastPropertyName::kIndexMask);
        ReportPropertySource(source, kPropertySourceBuiltin);
        if (slot < kBuiltinMatrixParamCount)
            value = builtins.GetMatrixParam(slot);
    }
    else if (local != nullptr && local->GetMatrix(nameId, value))
        ReportPropertySource(source, kPropertySourceLocal);
    else if (global != nullptr && global->GetMatrix(nameId, value))
        ReportPropertySource(source, kPropertySourceGlobal);
    else
    {
        value = Matrix4x4f();
        ReportPropertySource(source, kPropertySourceNotFound);
    }
    return value;
}

// Buffers have no built-in table, so only the sheets are searched. With a local handle of 0 and a
// global handle of 7, the result is 7 and the source is global.
uint32_t PropertySheet::ResolveBuffer(int nameId, const PropertySheet* local, const PropertySheet* global,
                                      int* source)
{
    uint32_t value = 0;
    if (nameId == -1)
    {
        ReportPropertySource(source, kPropertySourceInvalidName);
        return 0;
    }
    // A zero handle counts as absent.
    if (local != nullptr && local->GetBuffer(nameId, value) && value != 0)
        ReportPropertySource(source, kPropertySourceLocal);
    else if (global != nullptr && global->GetBuffer(nameId, value) && value != 0)
        ReportPropertySource(source, kPropertySourceGlobal);
    else
    {
        value = 0;
        ReportPropertySource(source, kPropertySourceNotFound);
    }
    return value;
}

namespace
{
bool AcceptBuiltinEnv(const BuiltinTexEnv* env, TextureDimension wanted, ResolvedTexEnv& out)
{
    // Acceptance depends on the given ID, but the effective ID is what gets returned. A rejected
    // environment leaves out unchanged, so the caller can go on to the next candidate.
    if (env == nullptr || env->words[kBuiltinEnvGivenIDWord] == 0 ||
        !DimensionAccepts(wanted, env->words[kBuiltinEnvDimensionWord]))
        return false;
    out.builtin = env;
    out.textureID = env->words[kBuiltinEnvEffectiveIDWord];
    out.dimension = TextureDimension(env->words[kBuiltinEnvDimensionWord]);
    out.source = kPropertySourceBuiltin;
    return true;
}

// A sheet's environment of the name: accepted when it has a texture of a fitting dimension,
// else through the built-in environment its default texture names.
bool AcceptSheetEnv(const PropertySheet* sheet, int nameId, TextureDimension wanted,
                    const BuiltinShaderParamValues& builtins, int source, ResolvedTexEnv& out)
{
    if (sheet == nullptr)
        return false;
    TexEnv* env = sheet->GetTexEnv(nameId);
    if (env == nullptr)
        return false;
    if (env->GetGivenTextureID() != 0 && DimensionAccepts(wanted, env->GetDimension()))
    {
        out.env = env;
        out.textureID = env->GetEffectiveTextureID();
        out.dimension = env->GetDimension();
        out.source = source;
        return true;
    }
    const FastPropertyName defaultName = env->GetDefaultTextureName();
    // The default is tried only when no texture was given. A texture of the wrong dimension makes
    // the sheet fail outright, and the search moves to the next one. A match here is reported as
    // built-in, not as the sheet's own source.
    return env->GetGivenTextureID() == 0 && defaultName.IsBuiltin() &&
           AcceptBuiltinEnv(BuiltinEnvOfName(builtins, defaultName.index), wanted, out);
}
} // namespace

// Finds the texture for a sampler in the order built-in, local sheet, global sheet, default. It
// always returns a filled result, though the texture ID may be 0.
ResolvedTexEnv PropertySheet::ResolveTexEnv(int nameId, TextureDimension wanted, const PropertySheet* local,
                                            const PropertySheet* global,
                                            const BuiltinShaderParamValues& builtins)
{
    ResolvedTexEnv out;
    if (nameId != -1)
    {
        const FastPropertyName name = [nameId]
        {
            FastPropertyName n;
            n.index = nameId;
            return n;
        }();
        // Unlike the numeric lookups, a built-in name that is empty or of the wrong dimension
        // still falls through to the sheets.
        if (name.IsBuiltinTexEnv() && AcceptBuiltinEnv(BuiltinEnvOfName(builtins, nameId), wanted, out))
            return out;
        if (AcceptSheetEnv(local, nameId, wanted, builtins, kPropertySourceLocal, out) ||
            AcceptSheetEnv(global, nameId, wanted, builtins, kPropertySourceGlobal, out))
            return out;
    }
    // The fallback is the shared default environment of the wanted dimension, so the result has an
    // environment even when the name is invalid. The source tells an invalid name from one that
    // was not found.
    TexEnv& fallback = GetDefaultTexEnv(wanted);
    out.env = &fallback;
    out.textureID = fallback.GetEffectiveTextureID();
    out.dimension = fallback.GetDimension();
    out.source = nameId == -1 ? kPropertySourceInvalidName : kPropertySourceNotFound;
    return out;
}
} // namespace ShaderLab
