#pragma once
// Serialized forms the mesh's stored data needs beyond the shared small types: a 4x4 matrix
// as sixteen floats "e00" ... "e33" row by row (the matrix itself is column-major, so
// member "e<r><c>" is element (r, c)).

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Serialization/SerializeTraits.h"

template <> struct SerializeTraits<Matrix4x4f>
{
    typedef Matrix4x4f value_type;
    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 64;
    template <class TransferFunction> static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);
    }
};
