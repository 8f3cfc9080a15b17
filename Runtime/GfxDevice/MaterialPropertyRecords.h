#pragma once
// The records of a material property block as the device reads them, and how they reach a
// device: the records and their floats become one property list for the device's
// ApplyShaderPropertyList (GfxDevice::SetMaterialProperties does this for a block, the device
// worker for the copy a SetMaterialProperties command carries). The block itself, with its
// setters, look-ups and hash, is the shaders layer's MaterialPropertyBlock, built on these.
// Main thread, or the device worker for its device.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;

// One value of a block: its name, its shape (rows x cols floats, arraySize times; a texture
// has its dimension in texDim and one float holding its ID's bits) and the index of its first
// float in the block's buffer.
struct MaterialPropertyRecord
{
    ShaderLab::FastPropertyName name;
    uint8_t rows;
    uint8_t cols;
    uint8_t texDim;
    uint32_t arraySize;
    uint32_t offset;
};

// A block's records, in insertion order, and the one float buffer they point into. Only a
// block (MaterialPropertyBlock) creates and fills them; the device reads them.
class MaterialPropertyRecords
{
public:
    typedef MaterialPropertyRecord Property;

    bool IsEmpty() const { return m_Properties.empty(); }
    const Property* GetPropertiesBegin() const { return m_Properties.begin(); }
    const Property* GetPropertiesEnd() const { return m_Properties.end(); }
    const float* GetBufferBegin() const { return m_Buffer.begin(); }
    const float* GetBufferEnd() const { return m_Buffer.end(); }
    size_t GetPropertyCount() const { return m_Properties.size(); }

protected:
    explicit MaterialPropertyRecords(MemLabelId label) : m_Properties(label), m_Buffer(label) {}
    MaterialPropertyRecords(const MaterialPropertyRecords& other) = default;
    MaterialPropertyRecords& operator=(const MaterialPropertyRecords&) = delete;
    ~MaterialPropertyRecords() = default;

    dynamic_array<Property> m_Properties;
    dynamic_array<float> m_Buffer;
};

// Each record gets a whole slot of its own in the list's values (four floats, sixteen for a
// 4 x 4 matrix, zero past the record's width); records of an array, of another shape, or whose
// floats lie past the given ones are left out. Nothing is applied when no record is left.
void ApplyMaterialPropertyRecords(GfxDevice& device, const MaterialPropertyRecord* records,
                                  size_t recordCount, const float* values, size_t valueCount);
