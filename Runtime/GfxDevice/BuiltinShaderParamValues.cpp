/*
 * Sets the device's built-in shader values to their defaults, and records where a program reads
 * each per-object matrix. A matrix name is first turned into a slot from 0 to 5, which then
 * indexes the binding entries.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"

#include <cstring>

void BuiltinShaderParamValues::Reset()
{
    for (Vector4f& v : m_Vectors)
        v = Vector4f();
    // Must follow the loop above, which would clear these x values again.
    for (int i = 0; i < 8; ++i)
        m_Vectors[kShaderVecLightPosition0 + i].x = 1.0f;
    for (Matrix4x4f& m : m_Matrices)
        std::memset(m.m_Data, 0, sizeof(m.m_Data));
    const float one = 1.0f;
    const float zero = 0.0f;
    for (BuiltinTexEnv& t : m_TexEnvs)
    {
        const int32_t head[6] = {0, 5, 0, 0, 0, -1};
        std::memcpy(t.words, head, sizeof(head));
        // The words are integers, so the float's bits are copied; an assignment would convert 1.0
        // to the integer 1.
        for (int i = 6; i < 10; ++i)
            std::memcpy(&t.words[i], &one, 4);
        std::memcpy(&t.words[10], &zero, 4);
        std::memcpy(&t.words[11], &zero, 4);
        t.words[12] = -1;
    }
}

namespace
{
const char* const kInstanceMatrixNames[kBuiltinInstanceMatrixCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0",           "_Object2World",
    "_World2Object",      "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
};
} // namespace

bool FindBuiltinInstanceMatrixParam(const char* name, int* slot)
{
    if (name == nullptr)
        return false;
    // With six names a linear search is enough, and no table has to be built first.
    for (int i = 0; i < kBuiltinInstanceMatrixCount; ++i)
    {
        if (std::strcmp(kInstanceMatrixNames[i], name) == 0)
        {
            if (slot != nullptr)
                *slot = i;
            return true;
        }
    }
    return false;
}

const char* GetBuiltinInstanceMatrixName(int slot)
{
    return kInstanceMatrixNames[slot];
}

void BuiltinInstanceMatrixBindings::Clear()
{
    // Location -1 marks the matrix as not used by the program.
    for (Entry& e : entries)
        e = Entry{-1, 0, 0, 0};
}

bool BuiltinInstanceMatrixBindings::Set(const char* name, int location, int rows, int columns,
                                        int constantBufferKey)
{
    int slot = -1;
    if (!FindBuiltinInstanceMatrixParam(name, &slot))
        return false;
    // A second call for the same name replaces the entry. Rows and columns are narrowed to 16
    // bits.
    entries[slot] = Entry{location, int16_t(rows), int16_t(columns), constantBufferKey};
    return true;
}
