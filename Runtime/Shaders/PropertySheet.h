#pragma once
// Property sheets: the named shader property values of a material, of a parsed shader (its
// declared defaults) or of the global shader state, as the pass application and the graphics
// device read them.
//
// A sheet keeps one value buffer addressed by byte offsets and the property names in five
// consecutive sections (floats, vectors, matrices, textures, compute buffers) with parallel
// arrays of offsets and flag bytes. A name is found by a linear scan of its section and
// compared as an integer; a missing name or a negative offset means "not present". Values are
// never removed: a sheet only grows.
//
// A texture property is a texture environment (TexEnv) owned by the sheet. Its value in the
// buffer is a TexEnvRecord: the environment's address and the offsets of three companion
// vectors that the sheet keeps beside it, named by the property's text followed by "_ST"
// (scale and offset), "_TexelSize" and "_HDR" (decode values). Offsets, not pointers, name
// the companions because the buffer moves when it grows.
//
// The storage, the plain setters and the look-ups by offset are inline; the texture
// operations, the property resolution and the reader through which the graphics device reads
// sheets for its display lists (installed with the global sheet) live in PropertySheet.cpp.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPassContext.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class Texture;
class BuiltinShaderParamValues;
struct BuiltinTexEnv;

namespace ShaderLab
{
class PropertySheet;

// The text of a texture dimension as error messages print it: "NONE", "1D", "2D", "3D",
// "cubemap", "any"; "unknown" outside 0..5.
const char* GetTextureDimensionName(int dimension);

// A texture environment: the texture bound to one texture property, its dimension, the
// scale and offset applied to its coordinates and the default texture named by the shader
// declaration.
class TexEnv
{
public:
    // Nothing bound, any dimension expected, scale (1, 1), offset (0, 0), no default.
    TexEnv() = default;
    // From a shader declaration: the default texture's name ("white", "bump" ...; null: none)
    // and the declared dimension, which is both the current and the expected one.
    TexEnv(const char* defaultTextureName, TextureDimension declaredDimension);
    // Copies every field except the owner and the "_ST" offset (null and -1): the copying
    // sheet sets the owner; the offset comes back with the next SetTexture.
    TexEnv(const TexEnv& other);
    TexEnv& operator=(const TexEnv&) = delete;

    // Binds a texture ID (0: none) of a dimension. The effective ID is the given one, else
    // the default texture's: a built-in environment's (device table) or the global sheet's
    // environment of the default name. Resets the texel scale; a texture whose dimension
    // the declaration does not accept is bound anyway after an error is logged.
    void SetTexture(TextureID textureID, TextureDimension dimension, const Texture* texture, int stOffset);
    // Scale and offset; values within 1e-6 of (1, 1) and (0, 0) snap to exactly those.
    void SetScale(float x, float y);
    void SetOffset(float x, float y);
    // Component 0/1 scale x/y, 2/3 offset x/y; stored as given.
    void SetScaleAndOffsetComponent(int component, float value);
    // Stores the texel scale and rewrites the owner's "_ST" vector; marks the owner's
    // material dirty.
    void SetTexelScale(float x, float y);
    // For free-standing environments of render loops: effective ID and texel scale, no "_ST".
    void SetTextureIDAndTexelScale(TextureID effectiveID, float texelScaleX, float texelScaleY);
    // Fills a built-in environment: binds the texture (no "_ST"), writes its texel size and
    // decode values to the outputs (either may be null) and, for slots other than -1, into
    // the device's built-in vectors. A null texture only clears the binding.
    void SetBuiltinTexture(const Texture* texture, Vector4f* texelSizeOut, int texelSizeSlot,
                           Vector4f* decodeOut, int decodeSlot);
    // Before binding: an environment without an effective ID takes the engine's default
    // texture of its expected dimension (2D when none or any was bound); the binding gets the
    // two indices and the effective ID.
    void PrepareData(int nameIndex, int samplerUnit, GfxTextureParam* binding);

    TextureDimension GetDimension() const { return m_Dimension; }
    TextureDimension GetExpectedDimension() const { return m_ExpectedDimension; }
    TextureID GetGivenTextureID() const { return m_GivenTextureID; }
    TextureID GetEffectiveTextureID() const { return m_EffectiveTextureID; }
    PropertySheet* GetOwner() const { return m_Owner; }
    int GetSTOffset() const { return m_STOffset; }
    float GetTexelScaleX() const { return m_TexelScale[0]; }
    float GetTexelScaleY() const { return m_TexelScale[1]; }
    float GetScaleX() const { return m_Scale[0]; }
    float GetScaleY() const { return m_Scale[1]; }
    float GetOffsetX() const { return m_Offset[0]; }
    float GetOffsetY() const { return m_Offset[1]; }
    FastPropertyName GetDefaultTextureName() const { return m_DefaultTextureName; }
    // (scale x * texel scale x, scale y * texel scale y, offset x, offset y).
    Vector4f GetScaleOffsetVector() const
    {
        return Vector4f(m_Scale[0] * m_TexelScale[0], m_Scale[1] * m_TexelScale[1], m_Offset[0], m_Offset[1]);
    }

    void SetOwner(PropertySheet* owner) { m_Owner = owner; }
    void SetSTOffset(int offset) { m_STOffset = offset; }
    void SetExpectedDimension(TextureDimension dimension) { m_ExpectedDimension = dimension; }
    void SetDefaultTextureName(FastPropertyName name) { m_DefaultTextureName = name; }

private:
    TextureDimension m_Dimension = kTexDimNone;
    TextureDimension m_ExpectedDimension = kTexDimAny;
    TextureID m_GivenTextureID = 0;
    TextureID m_EffectiveTextureID = 0;
    PropertySheet* m_Owner = nullptr;
    int m_STOffset = -1;
    float m_TexelScale[2] = {1.0f, 1.0f};
    float m_Scale[2] = {1.0f, 1.0f};
    float m_Offset[2] = {0.0f, 0.0f};
    FastPropertyName m_DefaultTextureName;
};

// The value of a texture property in a sheet's buffer: 24 bytes on 64-bit (the pointer,
// three offsets, padding). It starts at a multiple of 4 only, so it is read and written
// with memcpy.
struct TexEnvRecord
{
    TexEnv* env = nullptr;
    int32_t stOffset = -1;
    int32_t texelSizeOffset = -1;
    int32_t hdrOffset = -1;
};
static_assert(sizeof(TexEnvRecord) == 24, "a texture record is a pointer and three offsets, padded");

// Where a resolved property value came from.
enum PropertySource
{
    kPropertySourceLocal = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceInvalidName = 3,
    kPropertySourceNotFound = 4,
};

// A resolved texture: the environment of a sheet or of the default table, or a built-in
// environment of the device, with the ID and dimension binding uses.
struct ResolvedTexEnv
{
    TexEnv* env = nullptr;                  // null for a built-in environment
    const BuiltinTexEnv* builtin = nullptr; // the device's environment, else null
    TextureID textureID = 0;
    TextureDimension dimension = kTexDimNone;
    int source = kPropertySourceNotFound;
};

class PropertySheet
{
public:
    enum Section
    {
        kFloats = 0,
        kVectors,
        kMatrices,
        kTexEnvs,
        kBuffers,
        kSectionCount
    };
    // Flag bytes: the value is given in gamma space / a companion vector of a texture.
    enum
    {
        kPropFlagGamma = 1,
        kPropFlagTextureCompanion = 2
    };

    explicit PropertySheet(MemLabelId label = kMemShader)
        : m_Names(label), m_Offsets(label), m_Values(label), m_Flags(label)
    {
    }
    // Copies; every environment is copied into one this sheet owns. No owner material.
    PropertySheet(MemLabelId label, const PropertySheet& source);
    PropertySheet& operator=(const PropertySheet& source);
    PropertySheet(const PropertySheet&) = delete;
    // Deletes the owned environments.
    virtual ~PropertySheet() { DeleteTexEnvs(); }

    // Shared ownership: the count starts at 1; the last Release deletes the sheet.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Plain setters: overwrite the value when the section holds the name, else append it.
    void SetFloat(int nameId, float value) { Store(kFloats, nameId, &value, sizeof(value)); }
    void SetVector(int nameId, const Vector4f& value) { Store(kVectors, nameId, &value, sizeof(value)); }
    void SetMatrix(int nameId, const Matrix4x4f& value)
    {
        Store(kMatrices, nameId, value.m_Data, sizeof(value.m_Data));
    }
    void SetComputeBuffer(int nameId, ComputeBufferID buffer)
    {
        Store(kBuffers, nameId, &buffer, sizeof(buffer));
    }
    void SetBuffer(int nameId, uint32_t buffer) { Store(kBuffers, nameId, &buffer, sizeof(buffer)); }

    // Texture setters; each creates the property and its companions when new and returns
    // the environment.
    TexEnv* SetTexture(int nameId, const Texture* texture);
    TexEnv* SetTextureWithScaleAndOffset(int nameId, const Texture* texture, float scaleX, float scaleY,
                                         float offsetX, float offsetY);
    TexEnv* SetTextureWithTexelSize(int nameId, TextureID textureID, int width, int height, float texelSizeX,
                                    float texelSizeY, float texelScaleX, float texelScaleY);
    void SetTextureScale(int nameId, float x, float y);
    void SetTextureOffset(int nameId, float x, float y);
    void SetTextureScaleAndOffsetComponent(int nameId, int component, float value);
    // Adds the three companions and the texture property with a copy of `prepared` (a
    // declaration's environment); an existing property gets nothing new and is returned.
    TexEnv* AddTexEnv(int nameId, const TexEnv& prepared);
    // The texture property's environment, created with its companions when missing.
    TexEnv* GetOrCreateTexEnv(int nameId);
    // The texture property's environment, or null.
    TexEnv* GetTexEnv(int nameId) const;
    // The texture record at a value offset; false when no record of the sheet lies there.
    bool GetTexEnvRecordAt(int offset, TexEnvRecord& record) const
    {
        for (int i = GetSectionBegin(kTexEnvs); i < m_SectionEnd[kTexEnvs]; ++i)
        {
            if (m_Offsets[size_t(i)] != offset)
                continue;
            std::memcpy(&record, m_Values.data() + offset, sizeof(record));
            return true;
        }
        return false;
    }

    // Look-ups.
    int GetPropertyIndex(int nameId) const;
    // The byte offset of the name's value in the section; -1 when the section lacks it.
    int FindOffset(Section section, int nameId) const
    {
        for (int i = GetSectionBegin(section); i < m_SectionEnd[section]; ++i)
            if (m_Names[size_t(i)] == nameId)
                return m_Offsets[size_t(i)];
        return -1;
    }
    int FindFloatOffset(int nameId) const { return FindOffset(kFloats, nameId); }
    int FindVectorOffset(int nameId) const { return FindOffset(kVectors, nameId); }
    int FindMatrixOffset(int nameId) const { return FindOffset(kMatrices, nameId); }
    int FindTexEnvOffset(int nameId) const { return FindOffset(kTexEnvs, nameId); }
    int FindBufferOffset(int nameId) const { return FindOffset(kBuffers, nameId); }
    // The `size` bytes at `offset` of the value buffer; null when they lie outside it.
    const void* GetValueBytes(int offset, size_t size) const
    {
        if (offset < 0 || size_t(offset) > m_Values.size() || m_Values.size() - size_t(offset) < size)
            return nullptr;
        return m_Values.data() + offset;
    }
    const dynamic_array<uint8_t>& GetValueStorage() const { return m_Values; }
    // Values by name (false when the section lacks it).
    bool GetFloat(int nameId, float& value) const { return Read(kFloats, nameId, &value, sizeof(value)); }
    bool GetVector(int nameId, Vector4f& value) const
    {
        return Read(kVectors, nameId, &value, sizeof(value));
    }
    bool GetMatrix(int nameId, Matrix4x4f& value) const
    {
        return Read(kMatrices, nameId, value.m_Data, sizeof(value.m_Data));
    }
    bool GetBuffer(int nameId, uint32_t& value) const
    {
        return Read(kBuffers, nameId, &value, sizeof(value));
    }

    // The properties in section order: [GetSectionBegin(s), GetSectionEnd(s)).
    int GetPropertyCount() const { return m_SectionEnd[kBuffers]; }
    int GetSectionBegin(Section section) const { return section == kFloats ? 0 : m_SectionEnd[section - 1]; }
    int GetSectionEnd(Section section) const { return m_SectionEnd[section]; }
    int GetPropertyName(int index) const { return m_Names[size_t(index)]; }
    int GetPropertyOffset(int index) const { return m_Offsets[size_t(index)]; }
    uint8_t GetPropertyFlags(int index) const { return m_Flags[size_t(index)]; }
    // Sets the gamma flag of a property.
    void SetPropertyFlag(int index)
    {
        if (index >= 0 && index < GetPropertyCount())
            m_Flags[size_t(index)] |= kPropFlagGamma;
    }

    // The four arrays' element counts plus 100.
    int GetMemoryUsage() const
    {
        return int(m_Names.size() + m_Offsets.size() + m_Values.size() + m_Flags.size()) + 100;
    }

    // This sheet's floats and vectors become b * t + a * (1 - t) for every float and vector
    // of a (missing in b: zero); added when missing.
    void LerpProperties(const PropertySheet& a, const PropertySheet& b, float t);

    // The material whose "properties dirty" flag a texel-scale change sets (null: none).
    void SetOwnerPropertiesDirtyFlag(bool* flag) { m_OwnerPropertiesDirty = flag; }
    bool* GetOwnerPropertiesDirtyFlag() const { return m_OwnerPropertiesDirty; }

    // Resolution of GPU program parameters over the pass's local sheet (may be null), the
    // global sheet (may be null) and the device's built-in values; `source` (may be null)
    // receives a PropertySource.
    static float ResolveFloat(int nameId, const PropertySheet* local, const PropertySheet* global,
                              const BuiltinShaderParamValues& builtins, int* source);
    static Vector4f ResolveVector(int nameId, const PropertySheet* local, const PropertySheet* global,
                                  const BuiltinShaderParamValues& builtins, int* source);
    static Matrix4x4f ResolveMatrix(int nameId, const PropertySheet* local, const PropertySheet* global,
                                    const BuiltinShaderParamValues& builtins, int* source);
    static uint32_t ResolveBuffer(int nameId, const PropertySheet* local, const PropertySheet* global,
                                  int* source);
    // A texture of the wanted dimension (any: kTexDimAny); the default environment of that
    // dimension when nothing matches.
    static ResolvedTexEnv ResolveTexEnv(int nameId, TextureDimension wanted, const PropertySheet* local,
                                        const PropertySheet* global,
                                        const BuiltinShaderParamValues& builtins);

private:
    // Appends a property at the end of its section; returns its value offset.
    int AddProperty(Section section, int nameId, size_t size)
    {
        const size_t at = size_t(m_SectionEnd[section]);
        for (int later = section; later < kSectionCount; ++later)
            ++m_SectionEnd[later];
        const int offset = int((m_Values.size() + 3) & ~size_t(3));
        InsertAt(m_Names, at, int32_t(nameId));
        InsertAt(m_Offsets, at, int32_t(offset));
        InsertAt(m_Flags, at, uint8_t(0));
        m_Values.resize_initialized(size_t(offset) + size, 0);
        return offset;
    }
    void Store(Section section, int nameId, const void* value, size_t size)
    {
        int offset = FindOffset(section, nameId);
        if (offset < 0)
            offset = AddProperty(section, nameId, size);
        std::memcpy(m_Values.data() + offset, value, size);
    }
    bool Read(Section section, int nameId, void* value, size_t size) const
    {
        const void* bytes = GetValueBytes(FindOffset(section, nameId), size);
        if (bytes == nullptr)
            return false;
        std::memcpy(value, bytes, size);
        return true;
    }
    template <typename T> static void InsertAt(dynamic_array<T>& array, size_t at, T value)
    {
        array.push_back(value);
        for (size_t i = array.size() - 1; i > at; --i)
            array[i] = array[i - 1];
        array[at] = value;
    }
    TexEnv* AddTexEnvWithCompanions(int nameId, TexEnv* env);
    int AddCompanionVector(int nameId, const char* suffix, const Vector4f& value);
    TexEnv* SetTextureWithScaleAndOffsetChoice(int nameId, const Texture* texture, const float* scaleOffset);
    // Writes values (scale components times the texel scale) into the "_ST" companion.
    void UpdateSTComponents(int nameId, int firstComponent, const float* values, int count);
    void DeleteTexEnvs()
    {
        for (int i = GetSectionBegin(kTexEnvs); i < m_SectionEnd[kTexEnvs]; ++i)
        {
            TexEnvRecord record;
            std::memcpy(&record, m_Values.data() + m_Offsets[size_t(i)], sizeof(record));
            delete record.env;
        }
    }
    void CopyFrom(const PropertySheet& source);
    void WriteRecord(int offset, const TexEnvRecord& record)
    {
        std::memcpy(m_Values.data() + offset, &record, sizeof(record));
    }
    void WriteVectorAt(int offset, const Vector4f& value)
    {
        if (offset >= 0 && size_t(offset) + sizeof(value) <= m_Values.size())
            std::memcpy(m_Values.data() + offset, &value, sizeof(value));
    }
    bool GetRecordByName(int nameId, TexEnvRecord& record) const
    {
        return GetTexEnvRecordAt(FindOffset(kTexEnvs, nameId), record);
    }
    friend class TexEnv;

    std::atomic<int> m_RefCount{1};
    // The end of each section (the float section starts at 0; the last end is the count).
    int32_t m_SectionEnd[kSectionCount] = {};
    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_Offsets;
    dynamic_array<uint8_t> m_Values;
    dynamic_array<uint8_t> m_Flags;
    bool* m_OwnerPropertiesDirty = nullptr;
};

// The global sheet that default-texture fallbacks consult (the shared pass context installs
// it at start-up; null: none).
PropertySheet* GetGlobalPropertySheet();
void SetGlobalPropertySheet(PropertySheet* sheet);
// The shared pass context's sheet: the values of the global shader setters, cameras and
// lights, and the render textures bound as global textures. The start-up list creates it
// (once) and the clean-up destroys it. Creating it also installs the reader through which
// the device's display lists read every sheet (SetDisplayListSheetReader, DisplayList.h).
void CreateGlobalPropertySheet();
void DestroyGlobalPropertySheet();

// The six default environments, one per dimension 0..5: that dimension as current and
// expected, nothing bound. Other dimensions give the one of dimension 0.
TexEnv& GetDefaultTexEnv(int dimension);

// The engine's default texture of a dimension, which binding uses for environments without
// a texture (0 until the texture system registers one).
TextureID GetDefaultTextureID(int dimension);
void SetDefaultTextureID(int dimension, TextureID textureID);
} // namespace ShaderLab
