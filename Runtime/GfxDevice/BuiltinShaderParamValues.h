#pragma once
// The block of built-in shader values every graphics device owns: 116 vectors, 17 matrices
// and 24 texture environments, addressed by the slots of the built-in parameter tables
// (Runtime/GfxDevice/BuiltinShaderParamNames.h). Renderers and cameras write it by slot; a
// bound program reads its built-in parameters from it.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

#include <cstdint>

// The six per-object matrices, computed per draw from the world, view and projection
// matrices. Programs bind them by name; they have no property name encoding.
enum
{
    kBuiltinInstanceMatrixCount = 6
};
// True, with the slot stored in *slot when it is not null, when `name` is one of the six
// per-object matrices (exact, case-sensitive match).
bool FindBuiltinInstanceMatrixParam(const char* name, int* slot);
// The name of an instance matrix slot; the slot must be in 0-5.
const char* GetBuiltinInstanceMatrixName(int slot);

// Where a program reads each per-object matrix: bind location (-1: not used), row and
// column counts, and the constant-buffer key (buffer size << 16 | buffer name id; 0 when
// the matrix is not in a constant buffer).
struct BuiltinInstanceMatrixBindings
{
    struct Entry
    {
        int32_t location;
        int16_t rows;
        int16_t columns;
        int32_t constantBufferKey;
    };

    BuiltinInstanceMatrixBindings() { Clear(); }
    void Clear();
    // Stores the entry of the named matrix and returns true when `name` is an instance
    // matrix; otherwise returns false and changes nothing.
    bool Set(const char* name, int location, int rows, int columns, int constantBufferKey);

    Entry entries[kBuiltinInstanceMatrixCount];
};
static_assert(sizeof(BuiltinInstanceMatrixBindings::Entry) == 12, "location, rows, columns, buffer key");

// The vector and matrix slots the device itself writes.
enum BuiltinShaderVectorParam
{
    kShaderVecLightPosition0 = 8,
    kShaderVecProjectionParams = 38,
    kShaderVecLODFade = 60,
};
enum BuiltinShaderMatrixParam
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
};

// A texture environment record of thirteen 32-bit words: word 0 the texture dimension,
// word 2 the texture id as set (0: none), word 3 the id that binding uses.
struct BuiltinTexEnv
{
    int32_t words[13];
};

class BuiltinShaderParamValues
{
public:
    // Every vector and matrix zero except the x of the eight light positions (1.0); every
    // texture environment 0, 5, 0, 0, 0, -1, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, -1.
    BuiltinShaderParamValues() { Reset(); }
    void Reset();

    const Vector4f& GetVectorParam(int slot) const { return m_Vectors[slot]; }
    Vector4f& GetWritableVectorParam(int slot) { return m_Vectors[slot]; }
    void SetVectorParam(int slot, const Vector4f& value) { m_Vectors[slot] = value; }

    const Matrix4x4f& GetMatrixParam(int slot) const { return m_Matrices[slot]; }
    Matrix4x4f& GetWritableMatrixParam(int slot) { return m_Matrices[slot]; }
    void SetMatrixParam(int slot, const Matrix4x4f& value) { m_Matrices[slot] = value; }

    const BuiltinTexEnv& GetTexEnvParam(int slot) const { return m_TexEnvs[slot]; }
    BuiltinTexEnv& GetWritableTexEnvParam(int slot) { return m_TexEnvs[slot]; }

private:
    Vector4f m_Vectors[kBuiltinVectorParamCount];
    Matrix4x4f m_Matrices[kBuiltinMatrixParamCount];
    BuiltinTexEnv m_TexEnvs[kBuiltinTexEnvParamCount];
};
