#pragma once
// What the script-field serialization tests share: a script object written and read through
// the streamed back ends, its type tree, a tolerant read against a tree, and type-tree lookups.

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerialization.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace scriptfieldtest
{
typedef std::vector<uint8_t> Bytes;

// The object's script data through the native streamed writer.
inline Bytes WriteScriptData(MonoObject* object, MonoScriptCache* cache = nullptr)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    TransferScriptData(writer, object, scripting_object_get_class(object), cache);
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return Bytes(bytes.begin(), bytes.end());
}

// Reads into the object through the native streamed reader; answers whether the reader stayed
// in bounds.
inline bool ReadScriptData(const Bytes& bytes, MonoObject* object, MonoScriptCache* cache = nullptr)
{
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(cacher, 0, bytes.size());
    TransferScriptData(reader, object, scripting_object_get_class(object), cache);
    const bool inBounds = !reader.GetCachedReader().IsOutOfBounds();
    reader.GetCachedReader().End();
    return inBounds;
}

// The object's type tree below a "Base" MonoBehaviour node.
inline TypeTree ScriptDataTree(MonoObject* object)
{
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    proxy.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptData(proxy, object, scripting_object_get_class(object), nullptr);
    proxy.EndTransfer();
    return tree;
}

// Reads into the object through the tolerant reader against `tree`.
inline void SafeReadScriptData(const TypeTree& tree, const Bytes& bytes, MonoObject* object)
{
    MemoryCacheReader cacher(bytes.data(), bytes.size());
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0).StartReading(cacher, 0, bytes.size());
    ConversionFunction* converter = nullptr;
    ASSERT_NE(reader.BeginTransfer("Base", "MonoBehaviour", &converter, false), 0);
    TransferScriptData(reader, object, scripting_object_get_class(object), nullptr);
    reader.EndTransfer();
    reader.GetCachedReader().End();
}

inline std::vector<std::string> ChildNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}

inline TypeTreeIterator Child(const TypeTreeIterator& node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}
} // namespace scriptfieldtest
