/*
 * Gives small math types and the constant string a SerializeTraits specialisation whose one
 * Transfer template serves whichever back end is passed, so writing and reading visit the same
 * fields in the same order. The order and names of those calls are the serialized layout; changing
 * either changes how stored data is understood. The box hands its two vectors to the back end,
 * which reaches their floats in turn. Back ends answer queries by hiding non-virtual members of
 * TransferBase, so TransferFunction has to be the concrete back end and not the base.
 */
#pragma once
// Serialized forms of small shared types, the same in every back end: quaternions as four
// floats, vectors as two, three or four, boxes as centre then extent, constant strings as strings.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Strings/ConstantString.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <string>

// A two-float vector: "x" then "y".
template <> struct SerializeTraits<Vector2f>
{
    typedef Vector2f value_type;
    static const char* GetTypeString() { return "Vector2f"; }
    static constexpr bool IsBasicType() { return false; }
    // The sum of the fields: two 4-byte floats make 8. A field added to Transfer has to be counted
    // here as well.
    static constexpr size_t kMinimumSerializedSize = 8;
    template <class TransferFunction> static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

// Three floats in the order x, y, z: 3 * 4 = 12 bytes, with no fourth float as padding.
template <> struct SerializeTraits<Vector3f>
{
    typedef Vector3f value_type;
    static const char* GetTypeString() { return "Vector3f"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 12;
    template <class TransferFunction> static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template <> struct SerializeTraits<Vector4f>
{
    typedef Vector4f value_type;
    static const char* GetTypeString() { return "Vector4f"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 16;
    template <class TransferFunction> static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

// The same four floats and 16 bytes as Vector4f; the type string is what tells the two apart.
template <> struct SerializeTraits<Quaternionf>
{
    typedef Quaternionf value_type;
    static const char* GetTypeString() { return "Quaternionf"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 16;
    template <class TransferFunction> static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

// A colour as four floats "r", "g", "b", "a".
template <> struct SerializeTraits<ColorRGBAf>
{
    typedef ColorRGBAf value_type;
    // Spelled without the trailing f of the C++ type, unlike the vector and quaternion strings
    // here.
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 16;
    template <class TransferFunction> static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

// A float rectangle, version 2: "x", "y", "width", "height".
template <> struct SerializeTraits<Rectf>
{
    typedef Rectf value_type;
    static const char* GetTypeString() { return "Rectf"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 16;
    template <class TransferFunction> static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        // Declared ahead of the fields; a back end that keeps TransferBase's empty SetVersion
        // ignores it.
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

template <> struct SerializeTraits<AABB>
{
    typedef AABB value_type;
    static const char* GetTypeString() { return "AABB"; }
    static constexpr bool IsBasicType() { return false; }
    // Two three-float vectors: 2 * 12 = 24.
    static constexpr size_t kMinimumSerializedSize = 24;
    template <class TransferFunction> static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};

// A constant string travels as a string (followed by Align); what is read is assigned under
// kMemString.
template <> struct SerializeTraits<ConstantString>
{
    typedef ConstantString value_type;
    static const char* GetTypeString() { return "string"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction> static void Transfer(ConstantString& data, TransferFunction& transfer)
    {
        // A std::string cannot be built from a null pointer, so a null text travels as an empty
        // one and the two are written alike.
        std::string text = data.c_str() != nullptr ? data.c_str() : "";
        SerializeTraits<std::string>::Transfer(text, transfer);
        // The transfer worked on a local copy, so a text that was read has to be carried back into
        // data. Back ends that do not read leave data untouched.
        if (transfer.IsReading())
            data.assign(text.c_str(), kMemString);
    }
};
