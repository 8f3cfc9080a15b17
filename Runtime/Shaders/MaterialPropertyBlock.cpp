/*
 * Stores shader property overrides as small records that point by offset into one flat float
 * array. The Add methods put a record and its floats at the end, while the Replace methods ask
 * FindForReplace for the first record of the name and either overwrite its floats in place or fall
 * back to adding. Look-ups scan the records from the front. Colours are converted on the way in
 * and converted back only by GetColor. Edits leave the hash stale, so ComputeHash has to run after
 * the last edit and before GetHash is relied on.
 */
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include "Runtime/FoundationHash/MurmurHash.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"

#include <algorithm>
#include <cstring>

namespace
{
// Shared by s_ZeroHash and ComputeHash, so that ComputeHash on a block without floats gives the
// same value as a cleared block.
const uint32_t kPropertyBlockHashSeed = 0x9747b28c;

bool PropertyBlockInLinearSpace()
{
    return GetActiveColorSpace() == 1;
}

// Both colour writers go through this, so an added and a replaced colour hold the same stored
// values.
ColorRGBAf PropertyBlockStoredColor(const ColorRGBAf& color)
{
    return PropertyBlockInLinearSpace() ? GammaToLinearSpace(color) : color;
}
} // namespace

const uint32_t MaterialPropertyBlock::s_ZeroHash = MurmurHash2A(nullptr, 0, kPropertyBlockHashSeed);

// Starting from the empty hash makes GetHash valid for a new block without a ComputeHash call.
MaterialPropertyBlock::MaterialPropertyBlock(MemLabelId label)
    : MaterialPropertyRecords(label), m_Hash(s_ZeroHash)
{
}

// Each record's offset must already fit the given floats, since nothing is checked or moved here.
// The hash says nothing about the contents until ComputeHash is called.
MaterialPropertyBlock::MaterialPropertyBlock(Property* properties, size_t propertyCount, float* values,
                                             size_t valueCount)
    : MaterialPropertyRecords(kMemDynamicArray), m_Hash(0)
{
    m_Properties.assign_external(properties, propertyCount);
    m_Buffer.assign_external(values, valueCount);
}

MaterialPropertyBlock::MaterialPropertyBlock(const MaterialPropertyBlock& other)
    : MaterialPropertyRecords(other), m_Hash(other.m_Hash)
{
}

MaterialPropertyBlock& MaterialPropertyBlock::operator=(const MaterialPropertyBlock& other)
{
    // Without this test, assigning a block to itself would clear the records before they are
    // copied.
    if (&other == this)
        return *this;
    m_Properties.clear();
    m_Properties.reserve(other.m_Properties.size());
    for (const Property& property : other.m_Properties)
        m_Properties.push_back(property);
    m_Buffer.resize_uninitialized(other.m_Buffer.size());
    // An empty buffer may have no storage, so memcpy is not called with its pointer.
    if (!other.m_Buffer.empty())
        std::memcpy(m_Buffer.data(), other.m_Buffer.data(), other.m_Buffer.size() * sizeof(float));
    // The hash is copied as it stands: if the other block was edited since its last ComputeHash,
    // this one is equally out of date.
    m_Hash = other.m_Hash;
    return *this;
}

void MaterialPropertyBlock::Clear()
{
    m_Properties.resize_uninitialized(0);
    m_Buffer.resize_uninitialized(0);
    m_Hash = s_ZeroHash;
}

// Names, shapes and texture dimensions do not enter the hash: a lone float 1.0 gives the same hash
// under two different names.
void MaterialPropertyBlock::ComputeHash()
{
    m_Hash = MurmurHash2A(m_Buffer.data(), m_Buffer.size() * sizeof(float), kPropertyBlockHashSeed);
}

// Every add ends here. With 5 floats stored, adding a 4x4 matrix makes a record with offset 5 and
// grows the buffer to 21 floats.
void MaterialPropertyBlock::AddProperty(ShaderLab::FastPropertyName name, const float* data, uint8_t rows,
                                        uint8_t cols, uint32_t arraySize)
{
    Property property;
    property.name = name;
    property.rows = rows;
    property.cols = cols;
    property.texDim = 0;
    property.arraySize = arraySize;
    // The offset is the buffer size before it grows, which is where the new floats start.
    property.offset = uint32_t(m_Buffer.size());
    m_Properties.push_back(property);
    // Widening the first factor makes the whole product a size_t, so a large array size is not
    // multiplied in a narrower type.
    const size_t count = size_t(rows) * cols * arraySize;
    const size_t at = m_Buffer.size();
    m_Buffer.resize_uninitialized(at + count);
    std::memcpy(m_Buffer.data() + at, data, count * sizeof(float));
}

void MaterialPropertyBlock::AddPropertyFloat(ShaderLab::FastPropertyName name, float value)
{
    AddProperty(name, &value, 1, 1, 1);
}

void MaterialPropertyBlock::AddPropertyVector(ShaderLab::FastPropertyName name, const Vector4f& value)
{
    AddProperty(name, value.GetPtr(), 1, 4, 1);
}

// The record has the same shape as a vector, so FindVector also finds it, but returns the stored
// values without converting them back.
void MaterialPropertyBlock::AddPropertyColor(ShaderLab::FastPropertyName name, const ColorRGBAf& value)
{
    const ColorRGBAf stored = PropertyBlockStoredColor(value);
    AddProperty(name, stored.GetPtr(), 1, 4, 1);
}

void MaterialPropertyBlock::AddPropertyMatrix(ShaderLab::FastPropertyName name, const Matrix4x4f& value)
{
    AddProperty(name, value.m_Data, 4, 4, 1);
}

void MaterialPropertyBlock::AddPropertyTexture(ShaderLab::FastPropertyName name, TextureDimension dimension,
                                               TextureID texture)
{
    float bits;
    static_assert(sizeof(TextureID) == sizeof(float), "a texture ID takes one float slot");
    // The ID is copied bit for bit; a numeric conversion to float could change it.
    std::memcpy(&bits, &texture, sizeof(bits));
    AddProperty(name, &bits, 1, 1, 1);
    // AddProperty has just written 0 here. FindTexture skips records with a zero dimension, so the
    // real one must be set on the new last record.
    m_Properties.back().texDim = uint8_t(dimension);
}

// Has three outcomes: a record to overwrite, null with `mismatch` false (the caller adds one), or
// null with `mismatch` true (the caller must give up). Callers test `mismatch` first because both
// failures return null.
MaterialPropertyBlock::Property* MaterialPropertyBlock::FindForReplace(ShaderLab::FastPropertyName name,
                                                                       uint8_t rows, uint8_t cols,
                                                                       bool& mismatch)
{
    mismatch = false;
    // The index is that of the first record of the name whatever its shape, so a later record with
    // the right shape is not considered.
    const int index = GetPropertyIndex(name);
    if (index < 0)
        return nullptr;
    Property& property = m_Properties[size_t(index)];
    // An array record is refused even when rows and columns agree, because the callers write a
    // single element.
    if (property.rows != rows || property.cols != cols || property.arraySize != 1)
    {
        ErrorString("The material property is different from already stored property.");
        mismatch = true;
        return nullptr;
    }
    return &property;
}

void MaterialPropertyBlock::ReplacePropertyTexture(ShaderLab::FastPropertyName name,
                                                   TextureDimension dimension, TextureID texture)
{
    bool mismatch;
    Property* property = FindForReplace(name, 1, 1, mismatch);
    if (mismatch)
        return;
    if (property == nullptr)
    {
        AddPropertyTexture(name, dimension, texture);
        return;
    }
    // Overwriting in place keeps the record's offset, so no other record has to move.
    std::memcpy(&m_Buffer[property->offset], &texture, sizeof(float));
    property->texDim = uint8_t(dimension);
}

void MaterialPropertyBlock::ReplacePropertyVector(ShaderLab::FastPropertyName name, const Vector4f& value)
{
    bool mismatch;
    Property* property = FindForReplace(name, 1, 4, mismatch);
    if (mismatch)
        return;
    if (property == nullptr)
        AddPropertyVector(name, value);
    else
        std::memcpy(&m_Buffer[property->offset], value.GetPtr(), 4 * sizeof(float));
}

// The colour is converted before the vector path takes over, since that path stores its input
// unchanged both when adding and when overwriting.
void MaterialPropertyBlock::ReplacePropertyColor(ShaderLab::FastPropertyName name, const ColorRGBAf& value)
{
    const ColorRGBAf stored = PropertyBlockStoredColor(value);
    ReplacePropertyVector(name, Vector4f(stored.r, stored.g, stored.b, stored.a));
}

void MaterialPropertyBlock::ReplacePropertyMatrix(ShaderLab::FastPropertyName name, const Matrix4x4f& value)
{
    bool mismatch;
    Property* property = FindForReplace(name, 4, 4, mismatch);
    if (mismatch)
        return;
    if (property == nullptr)
        AddPropertyMatrix(name, value);
    else
        std::memcpy(&m_Buffer[property->offset], value.m_Data, 16 * sizeof(float));
}

void MaterialPropertyBlock::ReplacePropertyFloat(ShaderLab::FastPropertyName name, float value)
{
    ReplacePartialFloatProperty(name, value, 1, 0);
}

void MaterialPropertyBlock::ReplacePartialFloatProperty(ShaderLab::FastPropertyName name, float value,
                                                        uint8_t cols, uint8_t component)
{
    // A component outside the width would write past the property.
    if (cols == 0 || component >= cols)
        return;
    bool mismatch;
    Property* property = FindForReplace(name, 1, cols, mismatch);
    if (mismatch)
        return;
    if (property == nullptr)
    {
        // 256 slots cover the largest width a uint8_t can give. Components not named start at 0:
        // width 4, component 2 and value 5 store 0, 0, 5, 0.
        float values[256] = {};
        values[component] = value;
        AddProperty(name, values, 1, cols, 1);
        return;
    }
    // Only one slot changes; the other components keep their values.
    m_Buffer[property->offset + component] = value;
}

void MaterialPropertyBlock::ReplacePartialFloatColorProperty(ShaderLab::FastPropertyName name, float value,
                                                             uint8_t cols, uint8_t component)
{
    ReplacePartialFloatProperty(name, PropertyBlockInLinearSpace() ? GammaToLinearSpace(value) : value, cols,
                                component);
}

// Names are not merged. If both blocks hold a name with the same shape, this block's record comes
// first and wins the look-ups. The hash is not updated.
void MaterialPropertyBlock::Append(const MaterialPropertyBlock& other)
{
    // Taken before any float is added. With 5 floats here, the other block's offsets 0 and 4
    // become 5 and 9.
    const uint32_t base = uint32_t(m_Buffer.size());
    const size_t records = m_Properties.size() + other.m_Properties.size();
    if (records > m_Properties.capacity())
        m_Properties.reserve(records);
    for (const Property& property : other.m_Properties)
    {
        Property moved = property;
        moved.offset += base;
        m_Properties.push_back(moved);
    }
    const size_t floats = m_Buffer.size() + other.m_Buffer.size();
    // Growing to at least twice the capacity keeps a run of small appends from reallocating each
    // time.
    if (floats > m_Buffer.capacity())
        m_Buffer.reserve(std::max(floats, m_Buffer.capacity() * 2));
    const size_t at = m_Buffer.size();
    m_Buffer.resize_uninitialized(floats);
    if (!other.m_Buffer.empty())
        std::memcpy(m_Buffer.data() + at, other.m_Buffer.data(), other.m_Buffer.size() * sizeof(float));
}

int MaterialPropertyBlock::GetPropertyIndex(ShaderLab::FastPropertyName name) const
{
    for (size_t i = 0; i < m_Properties.size(); ++i)
        if (m_Properties[i].name == name)
            return int(i);
    return -1;
}

// Unlike FindForReplace, this passes over a record of the name with another shape and keeps
// searching. The array size is not compared. The pointer leads into the buffer, so a later add can
// invalidate it.
const float* MaterialPropertyBlock::Find(ShaderLab::FastPropertyName name, int rows, int cols, int) const
{
    for (const Property& property : m_Properties)
        if (property.name == name && property.rows == rows && property.cols == cols)
            return &m_Buffer[property.offset];
    return nullptr;
}

TextureID MaterialPropertyBlock::FindTexture(ShaderLab::FastPropertyName name) const
{
    // A plain float of the same name has dimension 0 and is skipped, so its bits are not taken for
    // a texture ID.
    for (const Property& property : m_Properties)
        if (property.name == name && property.texDim != 0)
        {
            TextureID texture;
            std::memcpy(&texture, &m_Buffer[property.offset], sizeof(texture));
            return texture;
        }
    return TextureID();
}

// Leaves `out` untouched when no 1x4 record has the name. Alpha is returned as stored; only red,
// green and blue are converted back.
bool MaterialPropertyBlock::GetColor(ShaderLab::FastPropertyName name, ColorRGBAf& out) const
{
    const float* values = Find(name, 1, 4, 1);
    if (values == nullptr)
        return false;
    out = ColorRGBAf(values[0], values[1], values[2], values[3]);
    if (PropertyBlockInLinearSpace())
    {
        out.r = LinearToGammaSpace(out.r);
        out.g = LinearToGammaSpace(out.g);
        out.b = LinearToGammaSpace(out.b);
    }
    return true;
}
