#pragma once
// The block of built-in shader values every graphics device owns: 116 vectors, 17 matrices
// and 24 texture environments, addressed by the slots of the built-in parameter tables
// (Runtime/Shaders/BuiltinShaderParamNames.h). Renderers and cameras write it by slot; a
// bound program reads its built-in parameters from it.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

#include <cstdint>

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
