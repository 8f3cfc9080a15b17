/*
 * Holds two forms of an axis-aligned box: centre with half size, and a pair of corners. The corner
 * form is the one to grow, since points and boxes merge into it by component-wise minimum and
 * maximum, starting from an inverted infinite box. MinMaxToAABB turns the result into the centre
 * form, and the explicit constructor goes the other way.
 */
#pragma once

#include "Runtime/Foundation/Math/Vector3.h"

// Axis-aligned box by its centre and half size.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f& GetCenter() { return m_Center; }
    Vector3f& GetExtent() { return m_Extent; }
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent)
    {
        m_Center = center;
        m_Extent = extent;
    }
    // The corners are computed on each call: centre 1 and extent 2 on an axis give -1 here and 3
    // from GetMax.
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }

    bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }
    bool operator!=(const AABB& b) const { return !(*this == b); }

    static const char* GetTypeString() { return "AABB"; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }
};

// Axis-aligned box by its corners. The empty box (the default) has min = +infinity and
// max = -infinity in every component, so that the first Encapsulate sets both corners.
class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    constexpr MinMaxAABB() : m_Min(Vector3f::infinityVec), m_Max(-Vector3f::infinityVec) {}
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init()
    {
        m_Min = Vector3f::infinityVec;
        m_Max = -Vector3f::infinityVec;
    }
    // False for the empty box.
    bool IsValid() const { return !(m_Min == Vector3f::infinityVec || m_Max == -Vector3f::infinityVec); }

    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    // Meaningful only for a box that holds something: on the empty box the sum of opposite
    // infinities is NaN, and GetExtent gives -infinity.
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }

    // On an empty box both corners become p, since min(+infinity, 5) and max(-infinity, 5) are
    // both 5; the result is a valid box of zero size.
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    void Encapsulate(const AABB& box)
    {
        Encapsulate(box.m_Center - box.m_Extent);
        Encapsulate(box.m_Center + box.m_Extent);
    }
    // Merging an empty box changes nothing, because its infinities lose every comparison.
    void Encapsulate(const MinMaxAABB& box)
    {
        m_Min = Min(m_Min, box.m_Min);
        m_Max = Max(m_Max, box.m_Max);
    }
};

// Corners 0 and 4 on an axis become centre 2 and extent 2. An empty box has no centre form, so
// test IsValid first.
inline AABB MinMaxToAABB(const MinMaxAABB& box)
{
    return AABB(box.GetCenter(), box.GetExtent());
}
