// Reads arbitrary script data into a managed object of a fixed script class (a field of every
// kind: plain numbers, strings, enums, value types, references, arrays and lists of each,
// nested classes and structures, class arrays, serialization callbacks, and the engine types
// whose wrappers own a native record: GUIStyle, RectOffset, AnimationCurve, Gradient, alone
// and in arrays and lists). Byte 0 picks the reader: the native or byte-swapped streamed
// reader over the rest, or the tolerant reader over the class's own type tree or over a stored
// type tree that the input carries (bytes 1-2 its length). Counts beyond the data must be
// refused before anything is allocated, and no reader may read outside the input.
//
// The managed runtime is started once, from the data folder the build lays out (the engine
// assembly, the fixed class's assembly and the runtime layer), with the scripting manager
// that has loaded them; every input makes one new managed object, which the collector frees.
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerialization.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialization/BuiltinTypeConversions.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/TypeTree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The runtime keeps its own allocations until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n";
}

namespace
{
struct Fixture
{
    MonoClass* klass = nullptr;
    MonoScriptCache cache;
    TypeTree tree;
};

Fixture* Start()
{
    const std::string folder = ZELVA_FUZZ_SCRIPT_DATA;
    if (!LoadMonoRuntime({folder + "/Managed", folder + "/Mono"}, folder + "/Mono/etc",
                         folder + "/Mono/libmono.so"))
        return nullptr;
    Object::StaticInitialize();
    TextAsset::RegisterClass();
    MonoScript::RegisterClass();
    MonoBehaviour::RegisterClass();
    MonoManager::RegisterClass();
    Object::InitializeAllClasses();
    SetMonoManagerDataFolder(folder);
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->GetAssemblyNames() = {"ZelvaEngine.dll", "", "Assembly-CSharp.dll"};
    if (manager->ReloadAssembly() != MonoManager::kAssembliesLoaded)
        return nullptr;
    RegisterBuiltinTypeConversions();
    Fixture* fixture = new Fixture();
    fixture->klass = manager->GetMonoClass("FuzzTarget", "");
    if (fixture->klass == nullptr)
        return nullptr;
    fixture->cache.klass = fixture->klass;
    MonoObject* probe = scripting_object_new(fixture->klass);
    ProxyTransfer proxy(fixture->tree, 0, nullptr, 0);
    proxy.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptData(proxy, probe, fixture->klass, &fixture->cache);
    proxy.EndTransfer();
    return fixture;
}

Fixture& Get()
{
    static Fixture* fixture = Start();
    if (fixture == nullptr)
    {
        std::fprintf(stderr, "ScriptFieldReadFuzzer: the managed runtime or the fixed class did not load\n");
        std::abort();
    }
    return *fixture;
}

// No array or list of the object may hold more elements than the input had bytes.
void CheckCounts(MonoObject* object, size_t limit)
{
    for (const char* name : {"flags", "letters", "shorts", "ints", "longs", "doubles", "names", "points",
                             "matrices", "colors", "others", "inners", "styles", "gradients"})
    {
        MonoClassField* field =
            gMonoFunctions.mono_class_get_field_from_name(scripting_object_get_class(object), name);
        MonoArray* array = nullptr;
        gMonoFunctions.mono_field_get_value(object, field, &array);
        if (array != nullptr && scripting_array_length(array) > limit)
            std::abort();
    }
    // Nor may the curve's native record hold more keys.
    MonoObject* curve = nullptr;
    gMonoFunctions.mono_field_get_value(
        object, gMonoFunctions.mono_class_get_field_from_name(scripting_object_get_class(object), "curve"),
        &curve);
    const auto* record =
        curve != nullptr ? static_cast<const AnimationCurve*>(GetStructuredRecord(curve)) : nullptr;
    if (record != nullptr && size_t(record->GetKeyCount()) > limit)
        std::abort();
}

template <class Reader>
void ReadStreamed(Fixture& fixture, MonoObject* object, const uint8_t* data, size_t size)
{
    MemoryCacheReader cacher(data, size);
    Reader reader;
    reader.Init(0).StartReading(cacher, 0, size);
    TransferScriptData(reader, object, fixture.klass, &fixture.cache);
    reader.GetCachedReader().End();
}

void ReadTolerant(Fixture& fixture, const TypeTree& tree, bool swap, MonoObject* object, const uint8_t* data,
                  size_t size)
{
    MemoryCacheReader cacher(data, size);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, size, swap ? kSwapEndianess : 0).StartReading(cacher, 0, size);
    ConversionFunction* converter = nullptr;
    if (reader.BeginTransfer("Base", "MonoBehaviour", &converter, false) != 0)
    {
        TransferScriptData(reader, object, fixture.klass, &fixture.cache);
        reader.EndTransfer();
    }
    reader.GetCachedReader().End();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& fixture = Get();
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* body = data + 1;
    size_t bodySize = size - 1;

    // The object is on this stack for the whole read, so the collector keeps it in place.
    MonoObject* object = scripting_object_new(fixture.klass);
    scripting_object_invoke_default_constructor_logged(object);
    switch (mode & 3)
    {
    case 0:
        ReadStreamed<StreamedBinaryRead<false>>(fixture, object, body, bodySize);
        break;
    case 1:
        ReadStreamed<StreamedBinaryRead<true>>(fixture, object, body, bodySize);
        break;
    case 2:
        ReadTolerant(fixture, fixture.tree, (mode & 4) != 0, object, body, bodySize);
        break;
    default:
    {
        // Bytes 1-2: the stored tree's length; the tree, then the object's data.
        if (bodySize < 2)
            return 0;
        const size_t treeLength = std::min<size_t>(bodySize - 2, size_t(body[0]) | size_t(body[1]) << 8);
        const uint8_t* cursor = body + 2;
        TypeTree stored;
        if (!ReadTypeTree(stored, cursor, body + 2 + treeLength, 17, (mode & 4) != 0))
            return 0;
        const uint8_t* objectData = body + 2 + treeLength;
        bodySize = bodySize - 2 - treeLength;
        ReadTolerant(fixture, stored, (mode & 4) != 0, object, objectData, bodySize);
        break;
    }
    }
    CheckCounts(object, size);
    return 0;
}
