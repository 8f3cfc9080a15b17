/*
 * Builds, copies, masks and blends arrays that keep each kind of value in its own part. Creation
 * counts the entries of a constant per kind and allocates the parts to match, and masks and
 * weights get the same counts without bools. A mixer passes its inputs one by one to
 * AccumulateValues and then calls FinishAccumulation once with the same weights and written mask,
 * while layers pass through BlendLayerValues and share one unwritten mask. Most blending loops run
 * through ForMasked and take their counts from the array being written, so the source, mask and
 * weights must have at least that many values.
 */
#include "Runtime/Animation/ValueArrayOperations.h"

#include "Runtime/Animation/XformMath.h"

#include <algorithm>
#include <cstring>

namespace
{
// Number of values of each kind in a constant, which becomes the length of each part of the
// records created from it.
struct KindCounts
{
    uint32_t boolCount = 0, intCount = 0, floatCount = 0, positionCount = 0, quaternionCount = 0,
             scaleCount = 0;
};

// Tallies the entries by type. Types 1, 9, 4 and 6, for example, give one float, two bools and one
// position.
KindCounts CountKinds(const ValueArrayConstant& constant)
{
    KindCounts counts;
    const ValueConstant* entries = constant.m_ValueArray.Get();
    // A constant without an entry array counts as empty, whatever size it states.
    for (uint32_t i = 0; entries != nullptr && i < constant.m_ValueArraySize; ++i)
        switch (entries[i].m_Type)
        {
        // Triggers share the bool part, so they must be counted here for their slots to exist.
        case kValueBool:
        case kValueTrigger:
            ++counts.boolCount;
            break;
        case kValueInt:
            ++counts.intCount;
            break;
        case kValueFloat:
            ++counts.floatCount;
            break;
        case kValuePosition:
            ++counts.positionCount;
            break;
        case kValueQuaternion:
            ++counts.quaternionCount;
            break;
        case kValueScale:
            ++counts.scaleCount;
            break;
        // An entry of another type gets no slot in any part, and CopyOneValue skips such types in
        // the same way.
        default:
            break;
        }
    return counts;
}

// Storage for `count` elements filled with `value`; false when it cannot be had.
template <class T>
bool AllocateFilled(uint32_t& countField, OffsetPtr<T>& data, uint32_t count, const T& value,
                    BlobAllocator& allocator)
{
    // The pointer is cleared together with setting the count, so an empty part ends as count 0 and
    // null data without an allocation.
    countField = count;
    data.Set(nullptr);
    if (count == 0)
        return true;
    // Bytes 1, 4-byte elements 4, float4 16.
    T* storage = static_cast<T*>(allocator.Allocate(size_t(count) * sizeof(T), alignof(T)));
    if (storage == nullptr)
    {
        // The count goes back to 0 so that a failed part does not claim elements it has no storage
        // for.
        countField = 0;
        return false;
    }
    std::fill(storage, storage + count, value);
    data.Set(storage);
    return true;
}

// Releases the five parts that value arrays, masks and weights have in common. The bool part is
// left to the caller, since only ValueArray allocates one.
template <class Record> void FreeNonBoolParts(Record& record, BlobAllocator& allocator)
{
    ReleaseBlob(record.m_IntValues.Get(), allocator);
    ReleaseBlob(record.m_FloatValues.Get(), allocator);
    ReleaseBlob(record.m_PositionValues.Get(), allocator);
    ReleaseBlob(record.m_QuaternionValues.Get(), allocator);
    ReleaseBlob(record.m_ScaleValues.Get(), allocator);
}

// Shared creation of masks and weights: every part gets the same fill value, and the element type
// T must match the record's parts. The bool part stays as the constructor leaves it, even when the
// constant has bools.
template <class Record, class T>
Record* CreateShaped(const ValueArrayConstant& constant, BlobAllocator& allocator, const T& value)
{
    const KindCounts counts = CountKinds(constant);
    void* memory = allocator.Allocate(sizeof(Record), alignof(Record));
    if (memory == nullptr)
        return nullptr;
    // Constructing the record before any part is allocated gives the parts a defined empty state,
    // which the cleanup below reads if an early allocation fails.
    Record* record = new (memory) Record();
    // The && chain stops at the first part that fails, so later parts are not attempted.
    const bool ok =
        AllocateFilled(record->m_IntCount, record->m_IntValues, counts.intCount, value, allocator) &&
        AllocateFilled(record->m_FloatCount, record->m_FloatValues, counts.floatCount, value, allocator) &&
        AllocateFilled(record->m_PositionCount, record->m_PositionValues, counts.positionCount, value,
                       allocator) &&
        AllocateFilled(record->m_QuaternionCount, record->m_QuaternionValues, counts.quaternionCount, value,
                       allocator) &&
        AllocateFilled(record->m_ScaleCount, record->m_ScaleValues, counts.scaleCount, value, allocator);
    if (!ok)
    {
        // The parts go before the record, because the record holds the only pointers to them.
        FreeNonBoolParts(*record, allocator);
        allocator.Free(record);
        return nullptr;
    }
    return record;
}

// Runs f(i) for every index of one part whose mask byte is set.
template <class F> void ForMasked(uint32_t count, const OffsetPtr<uint8_t>& mask, F f)
{
    // A null mask results in no calls at all, so a part without mask storage is skipped as a
    // whole. The data pointers are not tested here; a set byte promises that the value exists.
    const uint8_t* bytes = mask.Get();
    for (uint32_t i = 0; bytes != nullptr && i < count; ++i)
        if (bytes[i] != 0)
            f(i);
}

// Hands f the count and the byte pointer of each part except the bools. The pointer may be null,
// so f has to check it.
template <class F> void ForEachMaskPart(ValueArrayMask& mask, F f)
{
    f(mask.m_IntCount, mask.m_IntValues.Get());
    f(mask.m_FloatCount, mask.m_FloatValues.Get());
    f(mask.m_PositionCount, mask.m_PositionValues.Get());
    f(mask.m_QuaternionCount, mask.m_QuaternionValues.Get());
    f(mask.m_ScaleCount, mask.m_ScaleValues.Get());
}

// Gives null for an index past the count or for missing data, so callers test a single pointer
// instead of both conditions.
template <class T> T* ValueAt(const OffsetPtr<T>& data, uint32_t count, uint32_t index)
{
    return index < count && !data.IsNull() ? data.Get() + index : nullptr;
}

// Copies one value of the kind `type` between two arrays, when both indices are in range.
void CopyOneValue(uint32_t type, const ValueArray& source, uint32_t sourceIndex, ValueArray& destination,
                  uint32_t destinationIndex)
{
    // The parts are taken by const reference even for the destination: a const OffsetPtr still
    // gives a writable element through ValueAt. Source and destination are checked separately,
    // since their counts and indices can differ.
    auto copy = [&](const auto& from, uint32_t fromCount, const auto& to, uint32_t toCount)
    {
        auto* a = ValueAt(from, fromCount, sourceIndex);
        auto* b = ValueAt(to, toCount, destinationIndex);
        if (a != nullptr && b != nullptr)
            *b = *a;
    };
    switch (type)
    {
    // Both types read and write the bool part, in line with how CountKinds sizes it.
    case kValueBool:
    case kValueTrigger:
        copy(source.m_BoolValues, source.m_BoolCount, destination.m_BoolValues, destination.m_BoolCount);
        break;
    case kValueInt:
        copy(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
        break;
    case kValueFloat:
        copy(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
        break;
    case kValuePosition:
        copy(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues,
             destination.m_PositionCount);
        break;
    case kValueQuaternion:
        copy(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues,
             destination.m_QuaternionCount);
        break;
    case kValueScale:
        copy(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
        break;
    default:
        break;
    }
}

// Subtracts in double precision and narrows to float at the end; 0.25 gives 0.75.
float OneMinus(float w)
{
    return float(1.0 - double(w));
}
} // namespace

// Allocates the record first and then its six parts, each filled with the neutral value of its
// kind, so that an entry nothing writes still holds a usable value: the identity for rotations and
// 1 for scales.
ValueArray* CreateValueArray(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    const KindCounts counts = CountKinds(constant);
    void* memory = allocator.Allocate(sizeof(ValueArray), alignof(ValueArray));
    if (memory == nullptr)
        return nullptr;
    ValueArray* values = new (memory) ValueArray();
    const bool ok =
        AllocateFilled(values->m_BoolCount, values->m_BoolValues, counts.boolCount, false, allocator) &&
        AllocateFilled(values->m_IntCount, values->m_IntValues, counts.intCount, int32_t(0), allocator) &&
        AllocateFilled(values->m_FloatCount, values->m_FloatValues, counts.floatCount, 0.0f, allocator) &&
        AllocateFilled(values->m_PositionCount, values->m_PositionValues, counts.positionCount,
                       float4(0.0f, 0.0f, 0.0f, 0.0f), allocator) &&
        AllocateFilled(values->m_QuaternionCount, values->m_QuaternionValues, counts.quaternionCount,
                       QuatIdentity(), allocator) &&
        AllocateFilled(values->m_ScaleCount, values->m_ScaleValues, counts.scaleCount,
                       float4(1.0f, 1.0f, 1.0f, 1.0f), allocator);
    // If any part fails, the half-built record is torn down in full, so the caller gets either a
    // complete array or null.
    if (!ok)
    {
        DestroyValueArray(values, allocator);
        return nullptr;
    }
    return values;
}

// All bytes start at 0, meaning nothing is written yet. That is the state AccumulateValues expects
// of its written mask; BlendLayerValues needs SetMask with 1 first.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return CreateShaped<ValueArrayMask>(constant, allocator, uint8_t(0));
}

// The zeros are just a starting state: AccumulateValues resets a sum itself when it first writes
// that value.
ValueArrayWeights* CreateValueWeights(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return CreateShaped<ValueArrayWeights>(constant, allocator, 0.0f);
}

// Must be given the allocator the array was created with. The parts are released before the record
// that points to them.
void DestroyValueArray(ValueArray* values, BlobAllocator& allocator)
{
    if (values == nullptr)
        return;
    ReleaseBlob(values->m_BoolValues.Get(), allocator);
    FreeNonBoolParts(*values, allocator);
    allocator.Free(values);
}

// There is no bool part to release, as creation does not allocate one for masks.
void DestroyValueArrayMask(ValueArrayMask* mask, BlobAllocator& allocator)
{
    if (mask == nullptr)
        return;
    FreeNonBoolParts(*mask, allocator);
    allocator.Free(mask);
}

// Mirrors CreateValueWeights: five parts, then the record, through the same allocator.
void DestroyValueWeights(ValueArrayWeights* weights, BlobAllocator& allocator)
{
    if (weights == nullptr)
        return;
    FreeNonBoolParts(*weights, allocator);
    allocator.Free(weights);
}

void CopyValueArray(const ValueArray& source, ValueArray& destination)
{
    auto copy = [](const auto& from, uint32_t fromCount, auto& to, uint32_t toCount)
    {
        // The smaller count bounds the copy, so arrays of different shape are accepted: with 5
        // source floats and 3 destination floats the first 3 are copied, and the other way round
        // the last 2 destination floats keep their values.
        const uint32_t n = std::min(fromCount, toCount);
        if (n != 0 && !from.IsNull() && !to.IsNull())
            std::copy(from.Get(), from.Get() + n, to.Get());
    };
    copy(source.m_BoolValues, source.m_BoolCount, destination.m_BoolValues, destination.m_BoolCount);
    copy(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
    copy(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
    copy(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues,
         destination.m_PositionCount);
    copy(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues,
         destination.m_QuaternionCount);
    copy(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
}

// Unlike CopyValueArray this does not compare counts. The destination's count drives the loop, so
// source and mask must have the same shape. Values with a zero byte keep what the destination
// held.
void CopyValuesMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    auto copy = [](const auto& from, auto& to, uint32_t count, const OffsetPtr<uint8_t>& bytes)
    { ForMasked(count, bytes, [&](uint32_t i) { to.Get()[i] = from.Get()[i]; }); };
    copy(source.m_PositionValues, destination.m_PositionValues, destination.m_PositionCount,
         mask.m_PositionValues);
    copy(source.m_QuaternionValues, destination.m_QuaternionValues, destination.m_QuaternionCount,
         mask.m_QuaternionValues);
    copy(source.m_ScaleValues, destination.m_ScaleValues, destination.m_ScaleCount, mask.m_ScaleValues);
    copy(source.m_FloatValues, destination.m_FloatValues, destination.m_FloatCount, mask.m_FloatValues);
    copy(source.m_IntValues, destination.m_IntValues, destination.m_IntCount, mask.m_IntValues);
    // Bools are skipped: masks have no bool part, and no step marks bools as written.
}

// Stores the byte as given in every part. With 1 it prepares the unwritten mask for the first
// layer of BlendLayerValues.
void SetMask(ValueArrayMask& mask, uint8_t value)
{
    ForEachMaskPart(mask,
                    [value](uint32_t count, uint8_t* bytes)
                    {
                        // The count can serve as the byte length because each value has exactly
                        // one mask byte.
                        if (bytes != nullptr)
                            std::memset(bytes, value, count);
                    });
}

// Needed before a written mask is reused for another accumulation; otherwise the first input would
// be added to the old results instead of replacing them.
void ClearMask(ValueArrayMask& mask)
{
    SetMask(mask, 0);
}

// The destination's counts decide how many bytes are read, so the source must have at least as
// many in each part. A part that is null on either side is left alone.
void CopyMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    auto copy = [](uint32_t count, uint8_t* to, const uint8_t* from)
    {
        if (to != nullptr && from != nullptr)
            std::memcpy(to, from, count);
    };
    copy(destination.m_IntCount, destination.m_IntValues.Get(), source.m_IntValues.Get());
    copy(destination.m_FloatCount, destination.m_FloatValues.Get(), source.m_FloatValues.Get());
    copy(destination.m_PositionCount, destination.m_PositionValues.Get(), source.m_PositionValues.Get());
    copy(destination.m_QuaternionCount, destination.m_QuaternionValues.Get(),
         source.m_QuaternionValues.Get());
    copy(destination.m_ScaleCount, destination.m_ScaleValues.Get(), source.m_ScaleValues.Get());
}

// Keeps a value only where both masks have it. The result is brought to 0 or 1, so bytes 2 and 4
// give 1, where a bitwise and would give 0. If either part is null, the destination part stays
// unchanged.
void AndMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    auto both = [](uint32_t count, uint8_t* to, const uint8_t* from)
    {
        for (uint32_t i = 0; to != nullptr && from != nullptr && i < count; ++i)
            to[i] = uint8_t(to[i] != 0 && from[i] != 0);
    };
    both(destination.m_IntCount, destination.m_IntValues.Get(), source.m_IntValues.Get());
    both(destination.m_FloatCount, destination.m_FloatValues.Get(), source.m_FloatValues.Get());
    both(destination.m_PositionCount, destination.m_PositionValues.Get(), source.m_PositionValues.Get());
    both(destination.m_QuaternionCount, destination.m_QuaternionValues.Get(),
         source.m_QuaternionValues.Get());
    both(destination.m_ScaleCount, destination.m_ScaleValues.Get(), source.m_ScaleValues.Get());
}

// Turns 0 into 1 and any other byte into 0. Applied to the unwritten mask after the last layer, it
// gives the mask of the values some layer wrote.
void InvertMask(ValueArrayMask& mask)
{
    ForEachMaskPart(mask,
                    [](uint32_t count, uint8_t* bytes)
                    {
                        for (uint32_t i = 0; bytes != nullptr && i < count; ++i)
                            bytes[i] = uint8_t(bytes[i] == 0);
                    });
}

void SetWeights(ValueArrayWeights& weights, int32_t value)
{
    float asFloat;
    // Copies the bits and does not convert the number: 0 gives 0.0, but 1 gives the smallest
    // denormal float, and 1.0 needs the integer 0x3F800000.
    std::memcpy(&asFloat, &value, sizeof(asFloat));
    auto fill = [asFloat](uint32_t count, float* data)
    {
        if (data != nullptr)
            std::fill(data, data + count, asFloat);
    };
    fill(weights.m_IntCount, weights.m_IntValues.Get());
    fill(weights.m_FloatCount, weights.m_FloatValues.Get());
    fill(weights.m_PositionCount, weights.m_PositionValues.Get());
    fill(weights.m_QuaternionCount, weights.m_QuaternionValues.Get());
    fill(weights.m_ScaleCount, weights.m_ScaleValues.Get());
}

// The result is a position in the entry list, not a slot in a value part; to reach the value, read
// m_Type and m_Index of that entry. With duplicate IDs the later entries are not found.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr || constant->m_ValueArray.IsNull())
        return -1;
    for (uint32_t i = 0; i < constant->m_ValueArraySize; ++i)
        if (constant->m_ValueArray.Get()[i].m_ID == id)
            return int32_t(i);
    return -1;
}

// Walks the destination entries, so the map needs one element per destination entry. With map[2] =
// 5, source entry 5 supplies destination entry 2, and the value moves between the slots named by
// the two m_Index fields. One source entry may feed several destinations.
void CopyValuesByDestinationMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                                const ValueArrayConstant& destinationConstant, ValueArray& destination,
                                const int32_t* map)
{
    const ValueConstant* from = sourceConstant.m_ValueArray.Get();
    const ValueConstant* to = destinationConstant.m_ValueArray.Get();
    for (uint32_t d = 0; map != nullptr && to != nullptr && d < destinationConstant.m_ValueArraySize; ++d)
    {
        const int32_t s = map[d];
        // The sign is tested before the cast to unsigned, and both tests come before the entry is
        // read. A skipped destination value keeps its content.
        if (s < 0 || from == nullptr || uint32_t(s) >= sourceConstant.m_ValueArraySize)
            continue;
        // The types must be equal, so a bool and a trigger do not match here although both live in
        // the bool part.
        if (from[s].m_Type == to[d].m_Type)
            CopyOneValue(to[d].m_Type, source, from[s].m_Index, destination, to[d].m_Index);
    }
}

// Walks the source entries, so the map needs one element per source entry. When several source
// entries name the same destination, the last one in source order wins.
void CopyValuesBySourceMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                           const ValueArrayConstant& destinationConstant, ValueArray& destination,
                           const int32_t* map)
{
    const ValueConstant* from = sourceConstant.m_ValueArray.Get();
    const ValueConstant* to = destinationConstant.m_ValueArray.Get();
    for (uint32_t s = 0; map != nullptr && from != nullptr && s < sourceConstant.m_ValueArraySize; ++s)
    {
        const int32_t d = map[s];
        if (d < 0 || to == nullptr || uint32_t(d) >= destinationConstant.m_ValueArraySize)
            continue;
        if (from[s].m_Type == to[d].m_Type)
            CopyOneValue(from[s].m_Type, source, from[s].m_Index, destination, to[d].m_Index);
    }
}

namespace
{
// Allocates a constant and room for its entries but does not fill them; both callers must write
// every entry before handing the constant out. With a count of 0 no entry array is allocated.
ValueArrayConstant* NewValueArrayConstant(uint32_t count, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
    if (memory == nullptr)
        return nullptr;
    ValueArrayConstant* constant = new (memory) ValueArrayConstant();
    if (count == 0)
        return constant;
    void* entries = allocator.Allocate(size_t(count) * sizeof(ValueConstant), alignof(ValueConstant));
    if (entries == nullptr)
    {
        // The constant is freed here because the caller gets null and could not release it.
        allocator.Free(constant);
        return nullptr;
    }
    // Pointer and size are set together after the allocation succeeded, so a nonzero size implies
    // an entry array.
    constant->m_ValueArray.Set(static_cast<ValueConstant*>(entries));
    constant->m_ValueArraySize = count;
    return constant;
}
} // namespace

ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& constant, uint32_t count,
                                            BlobAllocator& allocator)
{
    // Asking for 10 entries of a constant with 4 yields 4, and a constant without entries yields a
    // valid empty clone rather than null.
    count = constant.m_ValueArray.IsNull() ? 0 : std::min(count, constant.m_ValueArraySize);
    ValueArrayConstant* clone = NewValueArrayConstant(count, allocator);
    if (clone != nullptr && count != 0)
        std::copy(constant.m_ValueArray.Get(), constant.m_ValueArray.Get() + count,
                  clone->m_ValueArray.Get());
    // Null here means the allocation failed. The entries are copied as they stand, and the caller
    // releases the clone with DestroyValueArrayConstant.
    return clone;
}

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, BlobAllocator& allocator)
{
    ValueArrayConstant* constant = NewValueArrayConstant(count, allocator);
    // The null test is part of the loop condition, so a failed allocation falls through and
    // returns null.
    for (uint32_t i = 0; constant != nullptr && i < count; ++i)
        constant->m_ValueArray.Get()[i] = ValueConstant{0, 0, type, i};
    return constant;
}

// Frees the entry array first, since its pointer is stored in the constant.
void DestroyValueArrayConstant(ValueArrayConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    ReleaseBlob(constant->m_ValueArray.Get(), allocator);
    allocator.Free(constant);
}

void AccumulateValues(ValueArray& out, ValueArrayWeights& weights, ValueArrayMask& written,
                      const ValueArray& source, const ValueArrayMask& sourceMask, float w)
{
    auto vector4 = [&](const OffsetPtr<float4>& src, OffsetPtr<float4>& dst, uint32_t count,
                       const OffsetPtr<uint8_t>& mask, OffsetPtr<uint8_t>& writtenBytes,
                       OffsetPtr<float>& sums, bool quaternion)
    {
        ForMasked(count, mask,
                  [&](uint32_t i)
                  {
                      float4& o = dst.Get()[i];
                      // The first input to reach a value resets its sum and weight. Therefore only
                      // the written mask must be cleared beforehand, and out may hold old data.
                      if (writtenBytes.Get()[i] == 0)
                      {
                          sums.Get()[i] = 0.0f;
                          o = float4(0.0f, 0.0f, 0.0f, 0.0f);
                          writtenBytes.Get()[i] = 1;
                      }
                      sums.Get()[i] += w;
                      const float4& s = src.Get()[i];
                      // A quaternion and its negative are the same rotation, so an input pointing
                      // away from the sum is added negated. With sum (0, 0, 0, 0.5), input (0, 0,
                      // 0, -1) and w 0.5 the sum becomes (0, 0, 0, 1) instead of cancelling to
                      // zero. For the first input the sum is zero, the dot product is 0 and its
                      // sign is kept.
                      o = o + ((quaternion && Dot4(s, o) < 0.0f) ? s * -w : s * w);
                  });
    };
    vector4(source.m_PositionValues, out.m_PositionValues, out.m_PositionCount, sourceMask.m_PositionValues,
            written.m_PositionValues, weights.m_PositionValues, false);
    vector4(source.m_QuaternionValues, out.m_QuaternionValues, out.m_QuaternionCount,
            sourceMask.m_QuaternionValues, written.m_QuaternionValues, weights.m_QuaternionValues, true);
    vector4(source.m_ScaleValues, out.m_ScaleValues, out.m_ScaleCount, sourceMask.m_ScaleValues,
            written.m_ScaleValues, weights.m_ScaleValues, false);
    // Floats follow the same reset and sum as the vectors, without the sign test.
    ForMasked(out.m_FloatCount, sourceMask.m_FloatValues,
              [&](uint32_t i)
              {
                  if (written.m_FloatValues.Get()[i] == 0)
                  {
                      weights.m_FloatValues.Get()[i] = 0.0f;
                      out.m_FloatValues.Get()[i] = 0.0f;
                      written.m_FloatValues.Get()[i] = 1;
                  }
                  weights.m_FloatValues.Get()[i] += w;
                  out.m_FloatValues.Get()[i] += w * source.m_FloatValues.Get()[i];
              });
    ForMasked(out.m_IntCount, sourceMask.m_IntValues,
              [&](uint32_t i)
              {
                  if (written.m_IntValues.Get()[i] == 0)
                  {
                      // For ints this field holds the largest weight so far, not a sum. Starting
                      // at -1 lets the first input win even with a weight of 0.
                      weights.m_IntValues.Get()[i] = -1.0f;
                      out.m_IntValues.Get()[i] = 0;
                      written.m_IntValues.Get()[i] = 1;
                  }
                  // The input with the largest weight gives the int; on equal weights the earlier one keeps
                  // it.
                  if (w > weights.m_IntValues.Get()[i])
                  {
                      weights.m_IntValues.Get()[i] = w;
                      out.m_IntValues.Get()[i] = source.m_IntValues.Get()[i];
                  }
              });
}

// Call it once per accumulation: the weights are not updated, so a second call would add the
// default share again. Values that no input wrote are left as out had them, and ints need no step
// here because one input's int was taken whole.
void FinishAccumulation(ValueArray& out, const ValueArrayMask& written, const ValueArrayWeights& weights,
                        const ValueArray* defaults)
{
    if (defaults != nullptr)
    {
        auto fill4 = [&](OffsetPtr<float4>& dst, const OffsetPtr<float4>& def, uint32_t count,
                         const OffsetPtr<uint8_t>& mask, const OffsetPtr<float>& sums, bool quaternion)
        {
            ForMasked(count, mask,
                      [&](uint32_t i)
                      {
                          const float b = sums.Get()[i];
                          // With a full weight there is nothing to fill, and a sum above 1 is not
                          // scaled back.
                          if (b >= 1.0f)
                              return;
                          const float4& d = def.Get()[i];
                          float4& o = dst.Get()[i];
                          const float missing = OneMinus(b);
                          // The default counts as one more input with the missing weight,
                          // including the sign test for quaternions.
                          o = o + ((quaternion && Dot4(d, o) < 0.0f) ? d * -missing : d * missing);
                      });
        };
        fill4(out.m_PositionValues, defaults->m_PositionValues, out.m_PositionCount, written.m_PositionValues,
              weights.m_PositionValues, false);
        fill4(out.m_QuaternionValues, defaults->m_QuaternionValues, out.m_QuaternionCount,
              written.m_QuaternionValues, weights.m_QuaternionValues, true);
        fill4(out.m_ScaleValues, defaults->m_ScaleValues, out.m_ScaleCount, written.m_ScaleValues,
              weights.m_ScaleValues, false);
        ForMasked(out.m_FloatCount, written.m_FloatValues,
                  [&](uint32_t i)
                  {
                      const float b = weights.m_FloatValues.Get()[i];
                      // Continuing the example of 12.5 at weight 0.75, a default of 4 adds 0.25 *
                      // 4 and gives 13.5.
                      if (b < 1.0f)
                          out.m_FloatValues.Get()[i] += OneMinus(b) * defaults->m_FloatValues.Get()[i];
                  });
    }
    // This has to come last, because filling in the default changes the quaternion's length. It
    // runs without defaults too, since a weighted sum of unit quaternions is generally not of unit
    // length.
    ForMasked(out.m_QuaternionCount, written.m_QuaternionValues,
              [&](uint32_t i)
              { out.m_QuaternionValues.Get()[i] = FastNormalize(out.m_QuaternionValues.Get()[i]); });
}

// Linear blend followed by normalising. Flipping b onto a's side takes the shorter way round: for
// a (0, 0, 0, 1) and b (0, 0, 0, -1) the blend stays at a for any w instead of passing through
// zero.
float4 QuaternionNLerp(const float4& a, const float4& b, float w)
{
    const float4 aligned = Dot4(a, b) < 0.0f ? -b : b;
    return FastNormalize(a + (aligned - a) * w);
}

// Call it once per layer, in layer order, with the same out and unwritten. Each layer blends over
// the result of those before it, and the first layer to write a value blends over the default, so
// out needs no initial content. Values outside the source mask keep both their content and their
// unwritten byte.
void BlendLayerValues(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& sourceMask,
                      float w, bool additive, ValueArray& out, ValueArrayMask& unwritten)
{
    auto linear4 = [&](const OffsetPtr<float4>& def, const OffsetPtr<float4>& src, OffsetPtr<float4>& dst,
                       uint32_t count, const OffsetPtr<uint8_t>& mask, OffsetPtr<uint8_t>& fresh)
    {
        ForMasked(count, mask,
                  [&](uint32_t i)
                  {
                      const float4 base = fresh.Get()[i] != 0 ? def.Get()[i] : dst.Get()[i];
                      const float4& s = src.Get()[i];
                      // With base 10, source 4 and w 0.5 an additive layer gives 12 and an
                      // overriding one gives 7. At w of 1 or more an overriding layer takes the
                      // source exactly, without rounding from the base.
                      dst.Get()[i] = additive ? base + s * w : w < 1.0f ? base + (s - base) * w : s;
                      // Clearing the byte makes the next layer start from this result instead of
                      // from the default.
                      fresh.Get()[i] = 0;
                  });
    };
    linear4(defaults.m_PositionValues, source.m_PositionValues, out.m_PositionValues, out.m_PositionCount,
            sourceMask.m_PositionValues, unwritten.m_PositionValues);
    linear4(defaults.m_ScaleValues, source.m_ScaleValues, out.m_ScaleValues, out.m_ScaleCount,
            sourceMask.m_ScaleValues, unwritten.m_ScaleValues);
    ForMasked(out.m_QuaternionCount, sourceMask.m_QuaternionValues,
              [&](uint32_t i)
              {
                  uint8_t& fresh = unwritten.m_QuaternionValues.Get()[i];
                  const float4 base =
                      fresh != 0 ? defaults.m_QuaternionValues.Get()[i] : out.m_QuaternionValues.Get()[i];
                  const float4& s = source.m_QuaternionValues.Get()[i];
                  float4 result;
                  if (additive)
                      result = QuatMul(base, FastNormalize(float4(w * s.x, w * s.y, w * s.z, s.w)));
                  else
                      result = w < 1.0f ? QuaternionNLerp(base, s, w) : s;
                  out.m_QuaternionValues.Get()[i] = result;
                  fresh = 0;
              });
    ForMasked(
        out.m_FloatCount, sourceMask.m_FloatValues,
        [&](uint32_t i)
        {
            uint8_t& fresh = unwritten.m_FloatValues.Get()[i];
            const float base = fresh != 0 ? defaults.m_FloatValues.Get()[i] : out.m_FloatValues.Get()[i];
            const float s = source.m_FloatValues.Get()[i];
            // The same three cases as for vectors, with the overriding blend written as a weighted
            // sum of base and source.
            out.m_FloatValues.Get()[i] = additive ? w * s + base : w < 1.0f ? OneMinus(w) * base + w * s : s;
            fresh = 0;
        });
    ForMasked(out.m_IntCount, sourceMask.m_IntValues,
              [&](uint32_t i)
              {
                  uint8_t& fresh = unwritten.m_IntValues.Get()[i];
                  const int32_t base = fresh != 0 ? defaults.m_IntValues.Get()[i] : out.m_IntValues.Get()[i];
                  // Ints cannot be blended, so the source replaces the base above half weight, for
                  // additive layers as well; at exactly 0.5 the base stays.
                  out.m_IntValues.Get()[i] = w > 0.5f ? source.m_IntValues.Get()[i] : base;
                  fresh = 0;
              });
}

// Turns masked values into differences from a reference pose, in place, as an additive layer
// consumes them. Ints and bools are not changed. Running it twice on the same values would
// subtract the reference twice.
void SubtractReference(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    ForMasked(values.m_PositionCount, mask.m_PositionValues,
              [&](uint32_t i)
              {
                  values.m_PositionValues.Get()[i] =
                      values.m_PositionValues.Get()[i] - reference.m_PositionValues.Get()[i];
              });
    ForMasked(values.m_ScaleCount, mask.m_ScaleValues,
              [&](uint32_t i) {
                  values.m_ScaleValues.Get()[i] =
                      values.m_ScaleValues.Get()[i] - reference.m_ScaleValues.Get()[i];
              });
    ForMasked(values.m_QuaternionCount, mask.m_QuaternionValues,
              [&](uint32_t i)
              {
                  float4& q = values.m_QuaternionValues.Get()[i];
                  // The conjugate stands on the left, so for unit quaternions the reference times
                  // the result gives the original rotation back.
                  q = FastNormalize(QuatMul(QuatConj(reference.m_QuaternionValues.Get()[i]), q));
              });
    ForMasked(values.m_FloatCount, mask.m_FloatValues,
              [&](uint32_t i) { values.m_FloatValues.Get()[i] -= reference.m_FloatValues.Get()[i]; });
}

// Adds w times the change from b to a on top of out. With out 5, a 3, b 1 and w 0.5 the result is
// 6. Ints and bools stay as they are.
void AddWeightedDifference(const ValueArray& a, const ValueArray& b, ValueArray& out, float w,
                           const ValueArrayMask& mask)
{
    ForMasked(out.m_PositionCount, mask.m_PositionValues,
              [&](uint32_t i)
              {
                  out.m_PositionValues.Get()[i] =
                      out.m_PositionValues.Get()[i] +
                      (a.m_PositionValues.Get()[i] - b.m_PositionValues.Get()[i]) * w;
              });
    ForMasked(out.m_ScaleCount, mask.m_ScaleValues,
              [&](uint32_t i)
              {
                  out.m_ScaleValues.Get()[i] =
                      out.m_ScaleValues.Get()[i] + (a.m_ScaleValues.Get()[i] - b.m_ScaleValues.Get()[i]) * w;
              });
    ForMasked(out.m_QuaternionCount, mask.m_QuaternionValues,
              [&](uint32_t i)
              {
                  // The rotation that leads from b to a, in the same order as in
                  // SubtractReference.
                  const float4 d =
                      QuatMul(QuatConj(b.m_QuaternionValues.Get()[i]), a.m_QuaternionValues.Get()[i]);
                  float4& o = out.m_QuaternionValues.Get()[i];
                  // The difference is weakened through x, y and z and normalised before it is
                  // applied; the outer normalise keeps rounding errors from building up over
                  // repeated calls.
                  o = FastNormalize(QuatMul(o, FastNormalize(float4(w * d.x, w * d.y, w * d.z, d.w))));
              });
    ForMasked(out.m_FloatCount, mask.m_FloatValues,
              [&](uint32_t i)
              { out.m_FloatValues.Get()[i] += (a.m_FloatValues.Get()[i] - b.m_FloatValues.Get()[i]) * w; });
}
