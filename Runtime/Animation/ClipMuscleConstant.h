#pragma once
// The muscle clip of an animation clip and the records inside it: the baked curves of the
// animator (streamed cubic segments, dense samples, constants), their binding table, the
// human delta pose, root-motion figures and loop settings. The constant and all its arrays
// live in the owning clip's ChainedBlockAllocator, which a reader finds as the transfer's
// user data; their arrays are self-relative offset arrays, and nothing in the blob is freed
// singly (the records are trivially destructible and never move). Fixed-capacity arrays ("staticvector") are
// written at full capacity and a stored count above the capacity is reduced to it on reading.

#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Serialization/Files/OffsetPtrArray.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    float4() = default;
    float4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    static const char* GetTypeString() { return "float4"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

// Translation (w ignored), rotation and scale; the default is the identity.
struct xform
{
    float4 t{0.0f, 0.0f, 0.0f, 0.0f};
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float4 s{1.0f, 1.0f, 1.0f, 1.0f};
    static const char* GetTypeString() { return "xform"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};

// A fixed-capacity array: count and elements in place.
template <class T, uint32_t kCapacity> struct StaticArray
{
    uint32_t count = kCapacity;
    T data[kCapacity];

    static constexpr uint32_t capacity() { return kCapacity; }
    uint32_t size() const { return count; }
    T& operator[](uint32_t i) { return data[i]; }
    const T& operator[](uint32_t i) const { return data[i]; }
    void Fill(const T& value)
    {
        for (T& element : data)
            element = value;
    }
};

template <class T, uint32_t kCapacity> struct SerializeTraits<StaticArray<T, kCapacity>>
{
    typedef T value_type;
    static const char* GetTypeString() { return "staticvector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction>
    static void Transfer(StaticArray<T, kCapacity>& array, TransferFunction& transfer)
    {
        // Written at full capacity; read through a vector whose stored count the back end
        // checks, then reduced to the capacity.
        std::vector<T> elements;
        if (transfer.IsReading())
            elements.assign(array.data, array.data + std::min(array.count, kCapacity));
        else
            elements.assign(array.data, array.data + kCapacity);
        transfer.TransferArray(elements, 0u);
        if (transfer.IsReading())
        {
            const uint32_t kept = uint32_t(std::min<size_t>(elements.size(), kCapacity));
            std::copy(elements.begin(), elements.begin() + kept, array.data);
            array.count = kept;
        }
    }
};

// The stream node of a blob pointer: type "OffsetPtr" with the pointee as its child "data".
template <class T> struct BlobPointee
{
    T* target;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if (target != nullptr)
            transfer.Transfer(*target, "data");
        else
        {
            T standIn;
            transfer.Transfer(standIn, "data");
        }
    }
};

// A blob pointer whose pointee follows inline in the stream (node "data"). A reader that
// meets a null pointer first gives it a zero-filled pointee from the blob allocator (the
// transfer's user data); a writer of a pointer never set writes a default record.
template <class T, class TransferFunction>
void TransferBlobPointee(OffsetPtr<T>& pointer, const char* name, TransferFunction& transfer)
{
    if (pointer.IsNull() && transfer.IsReading())
    {
        auto* allocator = static_cast<OffsetPtrArrayAllocator*>(transfer.GetUserData());
        void* memory = allocator != nullptr ? allocator->Allocate(sizeof(T), alignof(T)) : nullptr;
        if (memory != nullptr)
        {
            std::memset(memory, 0, sizeof(T));
            pointer.Set(new (memory) T());
        }
    }
    BlobPointee<T> pointee{pointer.Get()};
    transfer.Transfer(pointee, name);
}

// A blob array: offset pointer and count, transferred as a "vector" of the elements whose
// storage a reader takes from the blob allocator (zero-filled).
#define ZELVA_TRANSFER_BLOB_ARRAY(transfer, data, count, name)                                               \
    do                                                                                                       \
    {                                                                                                        \
        OffsetPtrArrayTransfer<std::remove_reference_t<decltype(*(data).Get())>> array##__LINE__(            \
            (data), (count), (transfer).GetUserData());                                                      \
        (transfer).Transfer(array##__LINE__, (name));                                                        \
    } while (0)

struct StreamedClip
{
    OffsetPtr<uint32_t> data;
    uint32_t dataSize = 0;
    uint32_t curveCount = 0;
    static const char* GetTypeString() { return "StreamedClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, data, dataSize, "data");
        transfer.Transfer(curveCount, "curveCount");
    }
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    OffsetPtr<float> m_SampleArray;
    uint32_t m_SampleArraySize = 0;
    static const char* GetTypeString() { return "DenseClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_SampleArray, m_SampleArraySize, "m_SampleArray");
    }
};

struct ConstantClip
{
    OffsetPtr<float> data;
    uint32_t dataSize = 0;
    static const char* GetTypeString() { return "ConstantClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, data, dataSize, "data");
    }
};

// One bound value: the CRC-32 of its name (transform path or attribute), of its type name
// ("PositionX", "QuaternionX", …), its value kind and its index among values of that kind.
struct ValueConstant
{
    // A new entry of a read table starts as {0, 0, 10, 0}.
    uint32_t m_ID = 0;
    uint32_t m_TypeID = 0;
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;
    static const char* GetTypeString() { return "ValueConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_TypeID, "m_TypeID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    OffsetPtr<ValueConstant> m_ValueArray;
    uint32_t m_ValueArraySize = 0;
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if (!transfer.IsReadingBackwardsCompatible())
        {
            ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ValueArray, m_ValueArraySize, "m_ValueArray");
            return;
        }
        // The tolerant reader may not find every field of an entry: new entries start as
        // {0, 0, 10, 0} rather than zero-filled, so they are read into a vector first.
        std::vector<ValueConstant> entries;
        if (!m_ValueArray.IsNull())
            entries.assign(m_ValueArray.Get(), m_ValueArray.Get() + m_ValueArraySize);
        transfer.Transfer(entries, "m_ValueArray");
        auto* allocator = static_cast<OffsetPtrArrayAllocator*>(transfer.GetUserData());
        void* storage = entries.empty() || allocator == nullptr
                            ? nullptr
                            : allocator->Allocate(entries.size() * sizeof(ValueConstant), 4);
        m_ValueArray.Set(static_cast<ValueConstant*>(storage));
        m_ValueArraySize = storage != nullptr ? uint32_t(entries.size()) : 0;
        if (storage != nullptr)
            std::copy(entries.begin(), entries.end(), m_ValueArray.Get());
    }
};

// The baked curves: streamed curves first, then dense, then constant ones.
struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;
    uint32_t GetCurveCount() const
    {
        return m_StreamedClip.curveCount + m_DenseClip.m_CurveCount + m_ConstantClip.dataSize;
    }
    static const char* GetTypeString() { return "Clip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(m_DenseClip, "m_DenseClip");
        transfer.Transfer(m_ConstantClip, "m_ConstantClip");
        TransferBlobPointee(m_Binding, "m_Binding", transfer);
    }
};

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
    static const char* GetTypeString() { return "ValueDelta"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float4 m_HintT;
    float m_HintWeightT = 0.0f;
    static const char* GetTypeString() { return "HumanGoal"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT");
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

enum
{
    kHumanGoalCapacity = 4,
    kHumanDoFCapacity = 52,
    kHumanTDoFCapacity = 7,
    kHandDoFCapacity = 20,
    kClipMuscleIndexCapacity = 155
};

struct HandPose
{
    xform m_GrabX;
    StaticArray<float, kHandDoFCapacity> m_DoFArray;
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;
    HandPose() { m_DoFArray.Fill(0.0f); }
    static const char* GetTypeString() { return "HandPose"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        transfer.Transfer(m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};

// The default human pose: identity transforms, every degree of freedom and weight 0.
struct HumanPose
{
    xform m_RootX;
    float4 m_LookAtPosition;
    float4 m_LookAtWeight;
    StaticArray<HumanGoal, kHumanGoalCapacity> m_GoalArray;
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    StaticArray<float, kHumanDoFCapacity> m_DoFArray;
    StaticArray<float4, kHumanTDoFCapacity> m_TDoFArray;
    HumanPose()
    {
        m_DoFArray.Fill(0.0f);
        m_TDoFArray.Fill(float4());
    }
    static const char* GetTypeString() { return "HumanPose"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
        transfer.Transfer(m_GoalArray, "m_GoalArray");
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        transfer.Transfer(m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_TDoFArray, "m_TDoFArray");
    }
};

struct ClipMuscleConstant
{
    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    StaticArray<int32_t, kClipMuscleIndexCapacity> m_IndexArray;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayDeltaSize = 0;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant() { m_IndexArray.Fill(-1); }

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(m_StartX, "m_StartX");
        transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
        transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
        TransferBlobPointee(m_Clip, "m_Clip", transfer);
        transfer.Transfer(m_StartTime, "m_StartTime");
        transfer.Transfer(m_StopTime, "m_StopTime");
        transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(m_Level, "m_Level");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
        transfer.Transfer(m_IndexArray, "m_IndexArray");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ValueArrayDelta, m_ValueArrayDeltaSize, "m_ValueArrayDelta");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Transfer(m_LoopTime, "m_LoopTime");
        transfer.Transfer(m_LoopBlend, "m_LoopBlend");
        // Version 1 kept the loop flag in "m_LoopBlend".
        if (transfer.IsOldVersion(1))
            m_LoopTime = m_LoopBlend;
        transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
        transfer.Align();
    }
};

// Samples every curve of the baked clip at `time` into `out` (GetCurveCount floats: the
// streamed curves, then the dense, then the constant ones). Streamed data is applied from its
// first frame on, every frame at or before the time; a frame that does not fit the data, or
// a key naming a curve past the streamed count, ends the walk (or is skipped), so nothing is
// read past the stored arrays; a dense array shorter than its frames leaves those curves 0.
void SampleClipCurves(const Clip& clip, float time, float* out);
// Words of one streamed frame of `keyCount` keys: time, count, five words per key.
constexpr uint32_t StreamedFrameWordCount(uint32_t keyCount)
{
    return 2 + 5 * keyCount;
}

// A default constant in the allocator (16-byte aligned), null when the allocation fails.
ClipMuscleConstant* CreateClipMuscleConstant(ChainedBlockAllocator& allocator);
