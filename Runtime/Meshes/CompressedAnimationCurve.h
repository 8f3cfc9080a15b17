#pragma once
// A rotation curve in its compressed stored form: key times in hundredths of a unit, delta
// coded as packed integers; key values as packed 32-bit quaternions; key slopes as 6-bit
// packed floats (4 per key when every key's in- and out-slopes agree, else 8); the wrap modes
// and the curve's path. Compressed clips store their rotation curves this way.

#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Utilities/PackedBitVector.h"

#include <cstdint>
#include <string>

struct CompressedAnimationCurve
{
    std::string m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }

    // Key times below 0 are stored relative to the earliest key and come back from 0. Times
    // are quantised to hundredths in extended precision and truncated toward zero.
    void CompressQuatCurve(const std::string& path, const AnimationCurveQuat& curve);
    // A stored form whose parts do not fit together (a value or slope record shorter than
    // the keys need) logs an error and leaves the curve and path as they were (false).
    bool DecompressQuatCurve(std::string& path, AnimationCurveQuat& curve) const;
};
