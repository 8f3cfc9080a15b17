#pragma once
// The property values a material (or a renderer's property block) gives a shader pass, as
// the graphics device reads them: one value storage addressed by byte offsets, and the
// property names in five consecutive sections (floats, vectors, matrices, texture
// environments, 4-byte buffer values) with a parallel array of offsets into the storage.
// A name is found by a linear search of its section; a missing name or a negative offset
// means "not present". Header only: the graphics device reads sheets without linking the
// shader runtime.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ShaderLab
{
// A texture environment record of thirteen 32-bit words: word 0 the texture dimension,
// word 2 the texture id as set (0: none), word 3 the id that binding uses (the set one,
// else a fallback).
struct TexEnv
{
    int32_t words[13] = {};
};
static_assert(sizeof(TexEnv) == 52, "a texture environment is thirteen 32-bit words");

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

    // Adds the property (or replaces its value when the name is in the section already).
    void SetFloat(int nameId, float value) { Store(kFloats, nameId, &value, sizeof(value)); }
    void SetVector(int nameId, const Vector4f& value) { Store(kVectors, nameId, &value, sizeof(value)); }
    void SetMatrix(int nameId, const Matrix4x4f& value)
    {
        Store(kMatrices, nameId, value.m_Data, sizeof(value.m_Data));
    }
    void SetTexEnv(int nameId, const TexEnv& value) { Store(kTexEnvs, nameId, &value, sizeof(value)); }
    void SetBuffer(int nameId, uint32_t value) { Store(kBuffers, nameId, &value, sizeof(value)); }

    // The byte offset of the name's value in the storage; -1 when the section lacks it.
    int FindOffset(Section section, int nameId) const
    {
        for (int i = m_SectionBegin[section]; i < m_SectionBegin[section + 1]; ++i)
            if (m_Names[i] == nameId)
                return m_Offsets[i];
        return -1;
    }
    // The `size` bytes at `offset` of the storage; null when they lie outside it.
    const void* GetValueBytes(int offset, size_t size) const
    {
        if (offset < 0 || size_t(offset) > m_Values.size() || m_Values.size() - size_t(offset) < size)
            return nullptr;
        return m_Values.data() + offset;
    }
    const std::vector<uint8_t>& GetValueStorage() const { return m_Values; }

private:
    void Store(Section section, int nameId, const void* value, size_t size)
    {
        int offset = FindOffset(section, nameId);
        if (offset < 0)
        {
            offset = int(m_Values.size());
            m_Values.resize(m_Values.size() + size);
            const int at = m_SectionBegin[section + 1];
            m_Names.insert(m_Names.begin() + at, nameId);
            m_Offsets.insert(m_Offsets.begin() + at, offset);
            for (int later = section + 1; later <= kSectionCount; ++later)
                ++m_SectionBegin[later];
        }
        std::memcpy(m_Values.data() + offset, value, size);
    }

    std::vector<uint8_t> m_Values;
    std::vector<int32_t> m_Names;
    std::vector<int32_t> m_Offsets;
    // Where each section starts in the name array; the last entry is the name count.
    int m_SectionBegin[kSectionCount + 1] = {};
};

// What applying a pass hands the device: the property sheet its values come from (null:
// no properties).
class ShaderPassContext
{
public:
    const PropertySheet* properties = nullptr;
};
} // namespace ShaderLab
