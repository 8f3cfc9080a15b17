#pragma once
// Keyed curves over float, Vector3f and Quaternionf: time-sorted keys joined by cubic
// Hermite segments, with a wrap mode before the first key and one after the last. Evaluation
// keeps the cubic coefficients of the segment used last, so playback whose time advances a
// little each frame evaluates a cubic without any search.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace curve_detail
{
// Per-component access to a curve's value type.
template <class T> struct Components;
template <> struct Components<float>
{
    static constexpr int kCount = 1;
    // Whether one stepped component steps the whole value.
    static constexpr bool kStepsWhole = false;
    static float* Ptr(float& v) { return &v; }
    static const float* Ptr(const float& v) { return &v; }
    static float Zero() { return 0.0f; }
};
template <> struct Components<Vector3f>
{
    static constexpr int kCount = 3;
    static constexpr bool kStepsWhole = false;
    static float* Ptr(Vector3f& v) { return v.GetPtr(); }
    static const float* Ptr(const Vector3f& v) { return v.GetPtr(); }
    static Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
};
template <> struct Components<Quaternionf>
{
    static constexpr int kCount = 4;
    static constexpr bool kStepsWhole = true;
    static float* Ptr(Quaternionf& v) { return v.GetPtr(); }
    static const float* Ptr(const Quaternionf& v) { return v.GetPtr(); }
    static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};

// The stored forms of the vector and rotation values: nodes "Vector3f" and "Quaternionf"
// with one float member per component.
struct Vector3Fields
{
    float x, y, z;
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};
struct QuaternionFields
{
    float x, y, z, w;
    static const char* GetTypeString() { return "Quaternionf"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

template <class TransferFunction>
void TransferValue(TransferFunction& transfer, float& value, const char* name)
{
    transfer.Transfer(value, name);
}
template <class TransferFunction>
void TransferValue(TransferFunction& transfer, Vector3f& value, const char* name)
{
    Vector3Fields fields{value.x, value.y, value.z};
    transfer.Transfer(fields, name);
    value = Vector3f(fields.x, fields.y, fields.z);
}
template <class TransferFunction>
void TransferValue(TransferFunction& transfer, Quaternionf& value, const char* name)
{
    QuaternionFields fields{value.x, value.y, value.z, value.w};
    transfer.Transfer(fields, name);
    value = Quaternionf(fields.x, fields.y, fields.z, fields.w);
}
} // namespace curve_detail

template <class T> struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;  // derivative arriving at the key
    T outSlope; // derivative leaving the key; +infinity marks a stepped segment

    KeyframeTpl()
        : time(0.0f), value(curve_detail::Components<T>::Zero()),
          inSlope(curve_detail::Components<T>::Zero()), outSlope(curve_detail::Components<T>::Zero())
    {
    }
    KeyframeTpl(float inTime, const T& inValue)
        : time(inTime), value(inValue), inSlope(curve_detail::Components<T>::Zero()),
          outSlope(curve_detail::Components<T>::Zero())
    {
    }

    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        curve_detail::TransferValue(transfer, value, "value");
        curve_detail::TransferValue(transfer, inSlope, "inSlope");
        curve_detail::TransferValue(transfer, outSlope, "outSlope");
    }
};

// Wrap modes as the curve stores them.
enum CurveWrapModeInternal : int32_t
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2
};

template <class T> class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe> KeyframeContainer;
    typedef Keyframe* iterator;
    typedef const Keyframe* const_iterator;

    // The cubic of one segment: value = ((coeff[0]·d + coeff[1])·d + coeff[2])·d + coeff[3]
    // with d = t − time, valid for time ≤ t < timeEnd.
    struct Cache
    {
        int32_t index; // left key of the segment, and the start hint of the next search; -1: none
        float time;
        float timeEnd;
        T coeff[4];

        Cache() : index(0), time(std::numeric_limits<float>::infinity()), timeEnd(0.0f)
        {
            for (T& c : coeff)
                c = curve_detail::Components<T>::Zero();
        }
        bool Serves(float t) const { return time <= t && t < timeEnd; }
        // No time hits an invalidated cache; timeEnd is left as it was.
        void Invalidate()
        {
            index = 0;
            time = std::numeric_limits<float>::infinity();
        }
    };

    // No keys, both caches invalidated, both wrap modes clamp.
    AnimationCurveTpl()
        : m_Curve(kMemDynamicArray), m_PreInfinity(kCurveWrapClamp), m_PostInfinity(kCurveWrapClamp)
    {
    }
    explicit AnimationCurveTpl(MemLabelId label)
        : m_Curve(label), m_PreInfinity(kCurveWrapClamp), m_PostInfinity(kCurveWrapClamp)
    {
    }
    AnimationCurveTpl(const AnimationCurveTpl& other) = default;
    // Keeps this curve's own memory label; grows its key array when it is too small.
    AnimationCurveTpl& operator=(const AnimationCurveTpl& other) = default;

    // Keys, values, slopes and wrap modes; the caches are ignored.
    bool operator==(const AnimationCurveTpl& other) const;
    bool operator!=(const AnimationCurveTpl& other) const { return !(*this == other); }

    bool IsValid() const { return !m_Curve.empty(); }
    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[static_cast<size_t>(index)]; }
    // Editing a key through this leaves the caches as they are; InvalidateCache afterwards.
    Keyframe& GetKey(int index) { return m_Curve[static_cast<size_t>(index)]; }
    iterator begin() { return m_Curve.begin(); }
    iterator end() { return m_Curve.end(); }
    const_iterator begin() const { return m_Curve.begin(); }
    const_iterator end() const { return m_Curve.end(); }
    KeyframeContainer& GetKeys() { return m_Curve; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }

    // (first key's time, last key's time); (+infinity, −infinity) without keys.
    std::pair<float, float> GetRange() const;

    // Inserts the key in time order and answers its index; −1 (nothing inserted) when a
    // key has that time already.
    int AddKey(const Keyframe& key);
    void RemoveKeys(iterator first, iterator last);
    void Assign(const_iterator first, const_iterator last);
    // Sets the key count; new keys are left for the caller to fill, who then invalidates.
    void ResizeUninitialized(int count);
    // Float curves: orders the keys by time (unstable); keys with a NaN time go last.
    void Sort();

    // The public wrap-mode values: 2 repeat, 4 ping-pong, 8 clamp (any other set value).
    void SetPreInfinity(int mode);
    int GetPreInfinity() const { return PublicWrapMode(m_PreInfinity); }
    void SetPostInfinity(int mode);
    int GetPostInfinity() const { return PublicWrapMode(m_PostInfinity); }
    void SetPreInfinityInternal(int mode);
    int GetPreInfinityInternal() const { return m_PreInfinity; }
    void SetPostInfinityInternal(int mode);
    int GetPostInfinityInternal() const { return m_PostInfinity; }

    void InvalidateCache();

    // The value at t with the wrap modes applied (updates the evaluation cache).
    T Evaluate(float t) const;
    // The value at t with t held inside the key range (updates the clamp cache).
    T EvaluateClamp(float t) const;

    // Fills the cache for the segment lhs..rhs with its window shifted by timeOffset.
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;

    // The segment ending at or containing t for key editing: −1 when t is not strictly
    // inside the key range; else the left key, in [0, key count − 2].
    int FindIndex(float t) const;
    int FindIndex(const Cache& hint, float t) const;

    const Cache& GetEvaluationCache() const { return m_EvaluationCache; }
    const Cache& GetClampCache() const { return m_ClampCache; }

    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    // Version 2: "m_Curve" (the keys), "m_PreInfinity", "m_PostInfinity" (internal values).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    static int PublicWrapMode(int internalMode);
    static int InternalWrapMode(int publicMode);

    void EvaluateWithoutCache(float t, T& output) const;
    float WrapTime(float t) const;
    void FindIndexForSampling(const Cache& hint, float t, int& lhs, int& rhs) const;
    int SearchForSegment(float t) const;

    mutable Cache m_EvaluationCache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
};

typedef KeyframeTpl<float> KeyframeFloat;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

// Multiplies every key's time by scale and divides its slopes by it.
void ScaleCurveTime(AnimationCurveTpl<float>& curve, float scale);

// Hermite blend of p0 and p1 with tangents m0 and m1 at s in [0, 1], per component.
float HermiteInterpolate(float s, float p0, float m0, float m1, float p1);

template <class T>
template <class TransferFunction>
void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    // The three members are hidden in editors (meta flag 1).
    constexpr uint32_t kHiddenMember = 1;
    transfer.SetVersion(2);
    transfer.Transfer(m_Curve, "m_Curve", kHiddenMember);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", kHiddenMember);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", kHiddenMember);
    if (transfer.IsReading())
        InvalidateCache();
}

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
