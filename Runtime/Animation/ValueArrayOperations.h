#pragma once
// Operations on typed value arrays (bool, int, float, position, quaternion, scale), each
// indexed by the m_Index of a ValueConstant of the array's ValueArrayConstant: creation from a
// constant, copies, the per-value masks that tell which values a step wrote, and the blending
// arithmetic of mixers and layers. A mask and a weight record have the value array's shape
// with an empty bool part. Only the create operations allocate (through the BlobAllocator);
// apart from the map copies, both arrays of an operation come from the same constant. The
// records are owned by one evaluation at a time; constants are read-only.

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"

#include <cstdint>

// ValueConstant m_Type values of the value kinds.
enum ValueType : uint32_t
{
    kValueFloat = 1,
    kValueInt = 3,
    kValueBool = 4,
    kValuePosition = 6,
    kValueQuaternion = 7,
    kValueScale = 8,
    kValueTrigger = 9 // stored among the bools
};

// One byte per value (0 or 1); the bool part is empty.
struct ValueArrayMask
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<uint8_t> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<uint8_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<uint8_t> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<uint8_t> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<uint8_t> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<uint8_t> m_ScaleValues;
};

// One float per value: the weight sums of an accumulation; the bool part is empty.
struct ValueArrayWeights
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<float> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float> m_ScaleValues;
};

// Neutral values: false, 0, 0.0, position (0, 0, 0, 0), quaternion (0, 0, 0, 1), scale 1.
// Null when memory cannot be had.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, BlobAllocator& allocator);
ValueArrayWeights* CreateValueWeights(const ValueArrayConstant& constant, BlobAllocator& allocator);
// Null is ignored.
void DestroyValueArray(ValueArray* values, BlobAllocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, BlobAllocator& allocator);
void DestroyValueWeights(ValueArrayWeights* weights, BlobAllocator& allocator);

// Per kind the first min(source, destination) values.
void CopyValueArray(const ValueArray& source, ValueArray& destination);
// Values whose mask byte is set; bools are skipped (masks have no bool part).
void CopyValuesMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
void SetMask(ValueArrayMask& mask, uint8_t value);
void ClearMask(ValueArrayMask& mask);
void CopyMask(ValueArrayMask& destination, const ValueArrayMask& source);
void AndMask(ValueArrayMask& destination, const ValueArrayMask& source);
void InvertMask(ValueArrayMask& mask);
// Every entry set to the int32 `value` taken as the float's bits.
void SetWeights(ValueArrayWeights& weights, int32_t value);

// Position of the first entry with the ID, -1 when none or no constant.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);
// map[d] (or map[s]) names the entry of the other constant; entries of different types and -1
// are skipped, as are indices past the arrays.
void CopyValuesByDestinationMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                const ValueArrayConstant& destinationConstant, ValueArray& destination,
                                const int32_t* map);
void CopyValuesBySourceMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                           const ValueArrayConstant& destinationConstant, ValueArray& destination,
                           const int32_t* map);
// A new constant with the first `count` entries of `constant` (count held to its size).
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& constant, uint32_t count,
                                            BlobAllocator& allocator);
// A new constant of `count` entries {0, 0, type, i}.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, BlobAllocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, BlobAllocator& allocator);

// One weighted input (w > 0) of a mixer.
void AccumulateValues(ValueArray& out, ValueArrayWeights& weights, ValueArrayMask& written,
                      const ValueArray& source, const ValueArrayMask& sourceMask, float w);
// After the last input: the missing weight filled from `defaults` (may be null), quaternions
// normalised.
void FinishAccumulation(ValueArray& out, const ValueArrayMask& written, const ValueArrayWeights& weights,
                        const ValueArray* defaults);
// One layer of a layer mixer; `unwritten` starts with every byte 1 and is cleared per value.
void BlendLayerValues(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& sourceMask,
                      float w, bool additive, ValueArray& out, ValueArrayMask& unwritten);
float4 QuaternionNLerp(const float4& a, const float4& b, float w);
void SubtractReference(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
void AddWeightedDifference(const ValueArray& a, const ValueArray& b, ValueArray& out, float w,
                           const ValueArrayMask& mask);
