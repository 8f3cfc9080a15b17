#pragma once
// A compact list of shader property values that overrides a material's values for one draw
// or one renderer without touching the material. Records keep insertion order (names may
// repeat; every look-up takes the first) and point into one float buffer; a texture takes
// one slot holding its ID's bits. Colours are stored in the active colour space. The hash
// covers the float values only and is recomputed on request. The records and the buffer are
// the device's MaterialPropertyRecords, which is all of a block the device reads.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyRecords.h"

#include <cstdint>

class MaterialPropertyBlock : public MaterialPropertyRecords
{
public:
    // The hash of an empty block (0xe37c4f59).
    static const uint32_t s_ZeroHash;

    explicit MaterialPropertyBlock(MemLabelId label = kMemDynamicArray);
    // A read-only view of storage the caller keeps (exactly these records and floats); hash 0.
    MaterialPropertyBlock(Property* properties, size_t propertyCount, float* values, size_t valueCount);
    MaterialPropertyBlock(const MaterialPropertyBlock& other);
    MaterialPropertyBlock& operator=(const MaterialPropertyBlock& other);
    ~MaterialPropertyBlock() = default;

    void Clear();
    uint32_t GetHash() const { return m_Hash; }
    void ComputeHash();
    void ComputeZeroHash() { m_Hash = s_ZeroHash; }

    // Adding: no duplicate check, the hash is not updated.
    void AddProperty(ShaderLab::FastPropertyName name, const float* data, uint8_t rows, uint8_t cols,
                     uint32_t arraySize);
    void AddPropertyFloat(ShaderLab::FastPropertyName name, float value);
    void AddPropertyVector(ShaderLab::FastPropertyName name, const Vector4f& value);
    void AddPropertyColor(ShaderLab::FastPropertyName name, const ColorRGBAf& value);
    void AddPropertyMatrix(ShaderLab::FastPropertyName name, const Matrix4x4f& value);
    void AddPropertyTexture(ShaderLab::FastPropertyName name, TextureDimension dimension, TextureID texture);

    // Replacing the first record of the name, or adding when there is none; a record of
    // another shape logs an error and is left unchanged.
    void ReplacePropertyTexture(ShaderLab::FastPropertyName name, TextureDimension dimension,
                                TextureID texture);
    void ReplacePropertyVector(ShaderLab::FastPropertyName name, const Vector4f& value);
    void ReplacePropertyColor(ShaderLab::FastPropertyName name, const ColorRGBAf& value);
    void ReplacePropertyMatrix(ShaderLab::FastPropertyName name, const Matrix4x4f& value);
    void ReplacePropertyFloat(ShaderLab::FastPropertyName name, float value);
    void ReplacePartialFloatProperty(ShaderLab::FastPropertyName name, float value, uint8_t cols,
                                     uint8_t component);
    void ReplacePartialFloatColorProperty(ShaderLab::FastPropertyName name, float value, uint8_t cols,
                                          uint8_t component);

    // Appends the other block's records (offsets moved past this block's floats) and floats.
    void Append(const MaterialPropertyBlock& other);

    // Look-ups (first record wins).
    int GetPropertyIndex(ShaderLab::FastPropertyName name) const;
    const float* Find(ShaderLab::FastPropertyName name, int rows, int cols, int arraySize) const;
    const float* FindFloat(ShaderLab::FastPropertyName name) const { return Find(name, 1, 1, 1); }
    const float* FindVector(ShaderLab::FastPropertyName name) const { return Find(name, 1, 4, 1); }
    const float* FindMatrix(ShaderLab::FastPropertyName name) const { return Find(name, 4, 4, 1); }
    TextureID FindTexture(ShaderLab::FastPropertyName name) const;
    bool GetColor(ShaderLab::FastPropertyName name, ColorRGBAf& out) const;

private:
    // The first record of the name with the shape, after the mismatch check; null when a
    // record of another shape holds the name (error logged), the end when there is none.
    Property* FindForReplace(ShaderLab::FastPropertyName name, uint8_t rows, uint8_t cols, bool& mismatch);

    uint32_t m_Hash;
};
