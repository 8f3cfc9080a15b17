// Command lists of script data: the cache, the runner, the builders and the per-field
// commands of every back end.

#include "Runtime/Mono/Serialization/ScriptSerialization.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Utilities/SwapEndianBytes.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
MonoFunctionTable& M()
{
    return gMonoFunctions;
}

// --- Native mirrors of the engine's managed value types: the same bytes as the managed
// structure, with the members, type names, versions and node flags the files use. ---

// On the node of a vector, quaternion or float colour value (not on rectangles, matrices or
// bounds).
constexpr uint32_t kScriptVectorNodeFlag = 0x200000;

// The commands treat a managed field's address as a pointer to these structures, and arrays of
// them are copied byte by byte. Size and member order therefore have to equal the managed layout;
// a member added here would make a field command reach into the field next to it.
struct ScriptVector2
{
    float x, y;
    static const char* GetTypeString() { return "Vector2f"; }
    template <class T> void Transfer(T& t)
    {
        t.AddMetaFlag(kScriptVectorNodeFlag);
        t.Transfer(x, "x");
        t.Transfer(y, "y");
    }
};
struct ScriptVector3
{
    float x, y, z;
    static const char* GetTypeString() { return "Vector3f"; }
    template <class T> void Transfer(T& t)
    {
        t.AddMetaFlag(kScriptVectorNodeFlag);
        t.Transfer(x, "x");
        t.Transfer(y, "y");
        t.Transfer(z, "z");
    }
};
struct ScriptVector4
{
    float x, y, z, w;
    static const char* GetTypeString() { return "Vector4f"; }
    template <class T> void Transfer(T& t)
    {
        t.AddMetaFlag(kScriptVectorNodeFlag);
        t.Transfer(x, "x");
        t.Transfer(y, "y");
        t.Transfer(z, "z");
        t.Transfer(w, "w");
    }
};
// Shares the four floats and the transfer of the vector, but stays a type of its own so that its
// node gets its own type name.
struct ScriptQuaternion : ScriptVector4
{
    static const char* GetTypeString() { return "Quaternionf"; }
};
struct ScriptRect
{
    float x, y, width, height;
    static const char* GetTypeString() { return "Rectf"; }
    template <class T> void Transfer(T& t)
    {
        t.SetVersion(2);
        t.Transfer(x, "x");
        t.Transfer(y, "y");
        t.Transfer(width, "width");
        t.Transfer(height, "height");
    }
};
struct ScriptColor
{
    float r, g, b, a;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class T> void Transfer(T& t)
    {
        t.AddMetaFlag(kScriptVectorNodeFlag);
        t.Transfer(r, "r");
        t.Transfer(g, "g");
        t.Transfer(b, "b");
        t.Transfer(a, "a");
    }
};
// Four bytes in r, g, b, a order; a byte-swapping back end keeps them in stored order.
struct ScriptColor32
{
    uint8_t bytes[4];
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class T> void Transfer(T& t)
    {
        t.SetVersion(2);
        // The swap before the transfer and the one after it cancel what a byte-swapping back end
        // does. Stored bytes 11 22 33 44 load as 0x44332211 on a little-endian machine, the reader
        // turns that into 0x11223344, and the second swap restores 0x44332211, so the bytes land
        // in their stored order. The copies through memcpy avoid reading a byte array as an
        // integer.
        uint32_t word;
        std::memcpy(&word, bytes, 4);
        if (t.ConvertEndianess())
            word = SwapEndianBytes32(word);
        t.Transfer(word, "rgba", kHideInEditorMask);
        if (t.ConvertEndianess())
            word = SwapEndianBytes32(word);
        std::memcpy(bytes, &word, 4);
    }
};
struct ScriptLayerMask
{
    uint32_t bits;
    static const char* GetTypeString() { return "BitField"; }
    template <class T> void Transfer(T& t)
    {
        t.SetVersion(2);
        t.Transfer(bits, "m_Bits", kHideInEditorMask | kEditorDisplaysCharacterMapMask);
    }
};
// The managed matrix keeps its elements column by column; element (row r, column c) is
// stored as "e<r><c>" row by row.
struct ScriptMatrix4x4
{
    float m[16];
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template <class T> void Transfer(T& t)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // Row 1, column 2 takes m[2 * 4 + 1], which is m[9], and the name at 1 * 4 + 2 = 6, which
        // is "e12". The names depend on the loops running in this order, row outside and column
        // inside.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                t.Transfer(m[c * 4 + r], kNames[r * 4 + c]);
    }
};
struct ScriptBounds
{
    ScriptVector3 center, extent;
    static const char* GetTypeString() { return "AABB"; }
    template <class T> void Transfer(T& t)
    {
        t.Transfer(center, "m_Center");
        t.Transfer(extent, "m_Extent");
    }
};

// These constants are tested with if constexpr, so a branch that calls methods of one back end is
// compiled for that back end only.
template <class TF> constexpr bool kIsRemap = std::is_same_v<TF, RemapPPtrTransfer>;
template <class TF> constexpr bool kIsProxy = std::is_same_v<TF, ProxyTransfer>;
template <class TF> constexpr bool kIsSafeRead = std::is_same_v<TF, SafeBinaryRead>;
template <class TF> constexpr bool kIsWrite = std::is_same_v<TF, StreamedBinaryWrite<false>>;
template <class TF>
constexpr bool kIsStreamedRead =
    std::is_same_v<TF, StreamedBinaryRead<false>> || std::is_same_v<TF, StreamedBinaryRead<true>>;
// The remap back end is not counted as a reader although it can hand back changed references.
// Commands that care about this ask its IsReadingPPtr at run time.
template <class TF> constexpr bool kIsRead = kIsStreamedRead<TF> || kIsSafeRead<TF>;

// The kind is the key of a list in the cache and travels in the build context. The last branch
// takes whatever is left, so another back end needs a branch of its own, or its lists would be
// filed under the remap kind.
template <class TF> SerializationCommandKind KindOf()
{
    if constexpr (std::is_same_v<TF, StreamedBinaryRead<false>>)
        return kSerializationKindStreamedRead;
    else if constexpr (std::is_same_v<TF, StreamedBinaryRead<true>>)
        return kSerializationKindStreamedReadSwapped;
    else if constexpr (kIsWrite<TF>)
        return kSerializationKindStreamedWrite;
    else if constexpr (kIsSafeRead<TF>)
        return kSerializationKindSafeRead;
    else if constexpr (kIsProxy<TF>)
        return kSerializationKindProxy;
    else
        return kSerializationKindRemapPPtr;
}

// Valid for commands built from FieldCommandData, whose bytes MakeCommand copied into the payload.
// Callback commands carry another structure and must not come through here.
const FieldCommandData& Data(const void* payload)
{
    return *static_cast<const FieldCommandData*>(payload);
}

// Managed references are stored through the collector's write barrier. A plain assignment could
// hide the new reference from a generational collector, which might then free or move the object
// behind it.
void StoreReference(void* slot, MonoObject* value)
{
    M().mono_gc_wbarrier_generic_store(slot, value);
}

// Stands for a type that is recognised but has nothing to do for the remap back end. A null
// function would mean an unknown type and send the builder on to treat the field as a nested
// class.
uint32_t EmptyCommand(const void*, SerializationCommandState&)
{
    return 0;
}

// --- Single fields of plain kinds and value types: the field's bytes as they lie in the
// managed object. ---
template <class TF, class T> uint32_t PlainFieldCommand(const void* payload, SerializationCommandState& state)
{
    const FieldCommandData& data = Data(payload);
    TF& transfer = *static_cast<TF*>(state.transfer);
    // Without a holder, as when a type tree is declared without an instance, a zeroed local takes
    // the field's place. The same node is transferred and no managed memory is touched.
    T local{};
    T* value = state.holder != nullptr ? static_cast<T*>(ScriptFieldAddress(state, data)) : &local;
    transfer.Transfer(*value, data.fieldName, data.metaFlags);
    // Values under four bytes are followed by padding: a bool takes one byte, and the stream then
    // moves to its next boundary. Reading and writing share this line, so both sides stay in step.
    // A ScriptColor32 is exactly four bytes and needs no padding.
    if constexpr (sizeof(T) < 4)
        transfer.Align();
    return 0;
}

// --- Strings ---
template <class TF> uint32_t StringFieldCommand(const void* payload, SerializationCommandState& state)
{
    const FieldCommandData& data = Data(payload);
    TF& transfer = *static_cast<TF*>(state.transfer);
    MonoString** slot =
        state.holder != nullptr ? static_cast<MonoString**>(ScriptFieldAddress(state, data)) : nullptr;
    // Only the writer fills this in. A null managed string is written as an empty text, so it
    // reads back as an empty string and not as null.
    std::string text;
    if constexpr (kIsWrite<TF>)
        if (slot != nullptr && *slot != nullptr)
            text = scripting_cpp_string_for(*slot);
    bool read = true;
    if constexpr (kIsSafeRead<TF>)
    {
        // A stored field of another type is converted when a converter is registered and
        // skipped otherwise: the managed string then keeps its value.
        ConversionFunction* converter = nullptr;
        // There are three outcomes: not found leaves the field alone, a positive answer reads the
        // text directly, and any other needs a converter. Without a converter, or when it fails,
        // the read flag is false and nothing is stored.
        const int found = transfer.BeginTransfer(data.fieldName, "string", &converter, false);
        if (found == SafeBinaryRead::kNotFound)
            return 0;
        if (found > 0)
            SerializeTraits<std::string>::Transfer(text, transfer);
        else
            read = converter != nullptr && converter(&text, transfer);
        // Closes the field in both remaining cases, also when its value was skipped; otherwise the
        // reader would stay inside this field for the next command.
        transfer.EndTransfer();
    }
    else
        transfer.Transfer(text, data.fieldName, data.metaFlags);
    if constexpr (kIsRead<TF>)
    {
        // Without a slot the text is still read, which moves the stream past it, and is then
        // dropped.
        if (read && slot != nullptr)
            StoreReference(slot, reinterpret_cast<MonoObject*>(scripting_string_new_len(
                                     text.data(), static_cast<uint32_t>(text.size()))));
    }
    return 0;
}

// The wrapper of a read instance ID under the back end's flags; null for 0, for an object that
// cannot be found and for one that is not of the field's class. Inside a read the persistent
// manager runs on this thread (a scene load on the loading thread), an object of the files
// being read that is not integrated yet (the behaviour itself, or one read before it) is
// found through the manager: reading it from its file again would be a recursive read, which
// the manager refuses, and the reference would be lost.
MonoObject* WrapperForReference(int32_t instanceID, MonoClass* klass, uint32_t transferFlags)
{
    MonoObject* wrapper = nullptr;
    // Instance ID 0 is the null reference and is not looked up at all.
    if (instanceID != 0)
        wrapper = PersistentManager::IsReadingOnThisThread()
                      ? ScriptingWrapperForInstanceIDThreaded(instanceID)
                      : PPtrToScriptingObject(instanceID, transferFlags);
    // A field's class can change after the data was written. If a stored ID leads to an object
    // that is not of the field's present class, the field becomes null, because managed code
    // relies on a reference being of its declared type.
    if (wrapper != nullptr && !M().mono_class_is_subclass_of(M().mono_object_get_class(wrapper), klass, 0))
        wrapper = nullptr;
    return wrapper;
}

// The reference type name of a script class in type trees: "PPtr<$" + the class name + ">",
// built in a growing string, so no class name is too long for it. Only the type-tree
// builder needs it; the streamed back ends do not look at type names.
template <class TF> std::string MakePPtrTypeName(const char* className)
{
    if constexpr (kIsProxy<TF>)
        return std::string("PPtr<$") + className + ">";
    else
        return std::string();
}

// --- Engine-object references: an instance ID in the file, the wrapper in the field. ---
template <class TF> uint32_t ReferenceFieldCommand(const void* payload, SerializationCommandState& state)
{
    const FieldCommandData& data = Data(payload);
    TF& transfer = *static_cast<TF*>(state.transfer);
    MonoObject** slot =
        state.holder != nullptr ? static_cast<MonoObject**>(ScriptFieldAddress(state, data)) : nullptr;
    PPtr<Object> reference;
    // Every back end but the readers starts from the object now in the field. A null field leaves
    // the reference at its default.
    if (slot != nullptr && *slot != nullptr && !kIsRead<TF>)
        reference.SetInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(*slot));
    const int32_t before = reference.GetInstanceID();
    bool store = kIsRead<TF>;
    if constexpr (kIsSafeRead<TF>)
    {
        // Taken by name whatever the stored reference type name (the referenced class may have
        // been renamed since the data was written).
        ConversionFunction* converter = nullptr;
        const int found = transfer.BeginTransfer(data.fieldName, "PPtr<$>", &converter, true);
        if (found == SafeBinaryRead::kNotFound)
            return 0;
        SerializeTraits<PPtr<Object>>::Transfer(reference, transfer);
        transfer.EndTransfer();
        // A stored field can be present without a reference having been read from it. The managed
        // field then keeps its value instead of being cleared.
        store = transfer.DidReadLastPPtrProperty();
    }
    else
    {
        const std::string typeName = MakePPtrTypeName<TF>(data.typeName);
        transfer.TransferWithTypeString(reference, data.fieldName, typeName.c_str(), data.metaFlags);
    }
    // This test comes after the transfer, so that a run without an instance still declares the
    // node or moves the stream.
    if (slot == nullptr)
        return 0;
    // The remap back end stores only when it is handing IDs back and this one has changed. An
    // unchanged reference is not looked up again, so a look-up that would fail cannot clear it.
    if constexpr (kIsRemap<TF>)
        store = transfer.IsReadingPPtr() && reference.GetInstanceID() != before;
    if (store)
        StoreReference(slot,
                       WrapperForReference(reference.GetInstanceID(), data.valueClass, transfer.GetFlags()));
    return 0;
}

// --- Arrays of plain kinds, value types and strings, through a native vector. ---
template <class T> struct ElementOf
{
    typedef T type;
};

// The engine value types of script fields: their arrays' stored elements are taken by name.
template <class T>
constexpr bool kIsScriptValueType = !std::is_arithmetic_v<T> && !std::is_same_v<T, std::string>;

// Reads the stored array of the field the reader has opened into `values`; false when the
// stored field holds no array (the managed array is then left alone). Plain elements compare
// their stored type names (a converter per element, or a skip); value-type elements stored
// under another type name are read member by member, each member looked up by its name.
template <class T> bool ReadTolerantArray(SafeBinaryRead& transfer, std::vector<T>& values)
{
    // Searches the children of the opened field for the node marked as an array. In that node the
    // first child is the size and the second is the element, which is why the element is fetched
    // as the sibling of the size.
    TypeTreeIterator array = transfer.GetActiveOldTypeTreeIterator().Children();
    while (!array.IsNull() && !array.GetNode().m_IsArray)
        array = array.Next();
    if (array.IsNull())
        return false;
    const TypeTreeIterator size = array.Children();
    const TypeTreeIterator element = size.IsNull() ? TypeTreeIterator() : size.Next();
    // Only value types stored under another type name take this path. When the names agree, or the
    // elements are plain values or strings, TransferArray at the end does the work.
    if constexpr (kIsScriptValueType<T>)
        if (!element.IsNull() && std::strcmp(element.Type(), T::GetTypeString()) != 0)
        {
            int32_t count = 0;
            if (!transfer.BeginArrayTransfer("Array", "Array", count))
                return false;
            // The elements follow the count: more than the data left can hold is corrupt, and
            // nothing is allocated for it.
            if (count < 0 || static_cast<uint64_t>(count) > transfer.GetCachedReader().GetRemainingSize() /
                                                                SafeBinaryRead::MinimumStoredSize(element))
            {
                // With the count set to 0 the loop is skipped, yet the array is still closed
                // properly and the function answers true with no elements.
                transfer.GetCachedReader().ReportOutOfBounds();
                count = 0;
            }
            // The elements start zeroed, so one that is not found in the stored data stays zero
            // and does not shift the others.
            values.assign(static_cast<size_t>(count), T{});
            for (int32_t i = 0; i < count; ++i)
            {
                ConversionFunction* converter = nullptr;
                if (transfer.BeginTransfer("data", T::GetTypeString(), &converter, true) ==
                    SafeBinaryRead::kNotFound)
                    continue;
                SerializeTraits<T>::Transfer(values[i], transfer);
                transfer.EndTransfer();
            }
            transfer.EndArrayTransfer();
            return true;
        }
    transfer.TransferArray(values);
    return true;
}

template <class TF, class T> uint32_t PlainArrayCommand(const void* payload, SerializationCommandState& state)
{
    const FieldCommandData& data = Data(payload);
    TF& transfer = *static_cast<TF*>(state.transfer);
    // The slot is set up by ArrayWrapperCommand, which also puts the result back into the field.
    // This command is not meant to run on its own.
    ScriptArraySlot& slot = *state.arraySlot;
    std::vector<T> values;
    if constexpr (!kIsRead<TF>)
        if (slot.array != nullptr && slot.count > 0)
        {
            // The slot's count is used, not the array's length: a List<int> holding 3 values may
            // sit on an array of 8, and only the first 3 belong to it.
            values.resize(static_cast<size_t>(slot.count));
            if constexpr (std::is_same_v<T, std::string>)
            {
                for (int32_t i = 0; i < slot.count; ++i)
                {
                    MonoObject* element = scripting_array_get_object(slot.array, static_cast<uint32_t>(i));
                    // A null string element stays an empty text here, so it comes back as an empty
                    // string.
                    if (element != nullptr)
                        values[i] = scripting_cpp_string_for(reinterpret_cast<MonoString*>(element));
                }
            }
            else
                std::memcpy(values.data(), scripting_array_element_ptr(slot.array, 0, sizeof(T)),
                            values.size() * sizeof(T));
        }
    if constexpr (kIsSafeRead<TF>)
    {
        // The field is taken by name; a stored field without an array is skipped.
        ConversionFunction* converter = nullptr;
        if (transfer.BeginTransfer(data.fieldName, "vector", &converter, true) == SafeBinaryRead::kNotFound)
            return 0;
        const bool read = ReadTolerantArray(transfer, values);
        transfer.EndTransfer();
        // Leaves the slot as the wrapper filled it, so the field keeps the array it had.
        if (!read)
            return 0;
    }
    else
    {
        transfer.Transfer(values, data.fieldName, data.metaFlags);
        // Padding follows the array as a whole, not each element: five bools are written as the
        // count, five bytes and then the padding. Strings are left out of this step.
        if constexpr (!std::is_same_v<T, std::string>)
            if constexpr (sizeof(T) < 4)
                transfer.Align();
    }
    if constexpr (kIsRead<TF>)
    {
        const int32_t count = static_cast<int32_t>(values.size());
        // An array of the right length is filled in place; any other is replaced by one of exactly
        // the stored length. Reading 3 values into a list on an array of 8 therefore leaves it
        // with an array of 3.
        if (slot.array == nullptr || static_cast<int32_t>(scripting_array_length(slot.array)) != count)
        {
            const int32_t elementSize =
                std::is_same_v<T, std::string> ? int32_t(sizeof(void*)) : int32_t(sizeof(T));
            slot.array = scripting_array_new(data.valueClass, elementSize, static_cast<uint32_t>(count));
        }
        slot.count = count;
        if constexpr (std::is_same_v<T, std::string>)
        {
            // Strings are managed objects and are set one by one through the runtime, while the
            // other element types hold no references and can be copied as one block.
            for (int32_t i = 0; i < count; ++i)
                scripting_array_set_object(slot.array, static_cast<uint32_t>(i),
                                           reinterpret_cast<MonoObject*>(scripting_string_new_len(
                                               values[i].data(), static_cast<uint32_t>(values[i].size()))));
        }
        else if (count > 0)
            std::memcpy(scripting_array_element_ptr(slot.array, 0, sizeof(T)), values.data(),
                        count * sizeof(T));
    }
    return 0;
}

// --- Arrays and lists of engine-object references: one reference per element, an instance
// ID in between. A null element is written as instance ID 0 and reads back as null. ---
template <class TF> uint32_t ReferenceArrayCommand(const void* payload, SerializationCommandState& state)
{
    const FieldCommandData& data = Data(payload);
    TF& transfer = *static_cast<TF*>(state.transfer);
    ScriptArraySlot& slot = *state.arraySlot;
    const std::string typeName = MakePPtrTypeName<TF>(M().mono_class_get_name(data.valueClass));
    auto idAt = [&](int32_t i) -> int32_t
    {
        MonoObject* element = scripting_array_get_object(slot.array, static_cast<uint32_t>(i));
        return element != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(element) : 0;
    };
    // Puts the read instance IDs into the array, re-created only for another count.
    auto store = [&](const std::vector<int32_t>& ids)
    {
        const int32_t count = static_cast<int32_t>(ids.size());
        // The new array goes into the slot before the loop creates or looks up wrappers, and each
        // is put into the array at once instead of being collected in native memory.
        if (slot.array == nullptr || static_cast<int32_t>(scripting_array_length(slot.array)) != count)
            slot.array =
                scripting_array_new(data.valueClass, int32_t(sizeof(void*)), static_cast<uint32_t>(count));
        slot.count = count;
        for (int32_t i = 0; i < count; ++i)
            scripting_array_set_object(slot.array, static_cast<uint32_t>(i),
                                       WrapperForReference(ids[i], data.valueClass, transfer.GetFlags()));
    };
    // A null array counts as having no elements, so the back ends below need no null test of their
    // own.
    const int32_t held = slot.array != nullptr ? slot.count : 0;

    if constexpr (kIsProxy<TF>)
    {
        // A type tree describes one element whatever the array holds, so a single empty reference
        // is declared and the size stays 0.
        int32_t size = 0;
        PPtr<Object> element;
        transfer.BeginTransfer(data.fieldName, "vector", nullptr, data.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", size, 0);
        transfer.TransferWithTypeString(element, "data", typeName.c_str(), 0);
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (kIsWrite<TF>)
    {
        int32_t count = held;
        // The count and the elements are written one after the other, which is the layout the
        // streamed read below expects.
        transfer.Transfer(count, "size");
        for (int32_t i = 0; i < count; ++i)
        {
            PPtr<Object> element;
            element.SetInstanceID(idAt(i));
            transfer.TransferWithTypeString(element, "data", typeName.c_str(), 0);
        }
    }
    else if constexpr (kIsRemap<TF>)
    {
        std::vector<int32_t> ids(static_cast<size_t>(held));
        // The field's flags are pushed for the whole loop, so the elements are visited under them.
        // The pop after the loop has the same condition and must stay paired with this push.
        if (data.metaFlags != 0)
            transfer.PushMetaFlag(data.metaFlags);
        for (int32_t i = 0; i < held; ++i)
        {
            PPtr<Object> element;
            element.SetInstanceID(idAt(i));
            transfer.Transfer(element, "data");
            ids[i] = element.GetInstanceID();
        }
        if (data.metaFlags != 0)
            transfer.PopMetaFlag();
        // The IDs are put back after the loop has finished, so idAt reads the original array for
        // every element. When the back end only looks at references, the array is left as it was.
        if (transfer.IsReadingPPtr())
            store(ids);
    }
    else if constexpr (kIsStreamedRead<TF>)
    {
        int32_t count = 0;
        transfer.Transfer(count, "size");
        CachedReader& cache = transfer.GetCachedReader();
        // A stored reference takes at least 12 bytes (file ID and path ID).
        if (count < 0 || static_cast<uint64_t>(count) * 12u > cache.GetRemainingSize())
        {
            cache.ReportOutOfBounds();
            return 0;
        }
        std::vector<int32_t> ids(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
        {
            PPtr<Object> element;
            transfer.TransferWithTypeString(element, "data", typeName.c_str(), 0);
            ids[i] = element.GetInstanceID();
        }
        store(ids);
    }
    else
    {
        // Tolerant: the stored field and its elements are taken by name whatever their stored
        // type names; a stored element that is not there keeps instance ID 0.
        ConversionFunction* converter = nullptr;
        if (transfer.BeginTransfer(data.fieldName, "vector", &converter, true) == 0)
            return 0;
        int32_t count = 0;
        // Tells an empty stored array from an unusable one. A count of 0 sets it and stores an
        // empty array, while a field without an array or with an impossible count leaves the
        // managed array alone.
        bool read = false;
        std::vector<int32_t> ids;
        if (transfer.BeginArrayTransfer("Array", "Array", count))
        {
            if (count >= 0 &&
                static_cast<uint64_t>(count) * 12u <= transfer.GetCachedReader().GetRemainingSize())
            {
                read = true;
                ids.resize(static_cast<size_t>(count));
                for (int32_t i = 0; i < count; ++i)
                {
                    PPtr<Object> element;
                    const int found = transfer.BeginTransfer("data", "PPtr<$>", &converter, true);
                    if (found > 0)
                        SerializeTraits<PPtr<Object>>::Transfer(element, transfer);
                    // Any non-zero answer has opened the element and must be closed, even if no
                    // reference was transferred from it.
                    if (found != 0)
                        transfer.EndTransfer();
                    ids[i] = element.GetInstanceID();
                }
            }
            else
                transfer.GetCachedReader().ReportOutOfBounds();
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
        if (read)
            store(ids);
    }
    return 0;
}

// --- Structural commands ---

template <class TF> uint32_t CallbackCommand(const void* payload, SerializationCommandState& state)
{
    const SerializationCallbackCommandData& data =
        *static_cast<const SerializationCallbackCommandData*>(payload);
    // Writing runs the before-serialize callback and both kinds of reading run the
    // after-deserialize one. Remapping reads the fields and may change them, so it runs the first
    // every time and the second only when it hands IDs back. For the type-tree back end the flag
    // stays false and no script code runs.
    bool run = false;
    if constexpr (kIsWrite<TF>)
        run = data.isBeforeSerialize;
    else if constexpr (kIsRead<TF>)
        run = data.isAfterDeserialize;
    else if constexpr (kIsRemap<TF>)
        run = data.isBeforeSerialize ||
              (data.isAfterDeserialize && static_cast<TF*>(state.transfer)->IsReadingPPtr());
    // A structure's holder is a bare address inside another object, not a managed object, so there
    // is nothing a method could be invoked on.
    if (!run || state.holder == nullptr || !state.holderIsObject)
        return 0;
    ScriptingInvocationBase invocation(data.method);
    invocation.object = static_cast<MonoObject*>(state.holder);
    // An exception in the script's callback is logged and the command list goes on with the next
    // command.
    invocation.logException = true;
    invocation.Invoke();
    return 0;
}

MonoObject* NewConstructed(MonoClass* klass)
{
    // The constructor gives the fields their initial values, and those remain for members that the
    // stored data does not contain.
    MonoObject* object = scripting_object_new(klass);
    scripting_object_invoke_default_constructor_logged(object);
    return object;
}

template <class TF> uint32_t NestedObjectCommand(const void* payload, SerializationCommandState& state)
{
    const FieldCommandData& data = Data(payload);
    TF& transfer = *static_cast<TF*>(state.transfer);
    // The nested class's commands follow this one directly. With this command at index 4 and a
    // sub-list of 3, the iterator already stands at 5, the sub-list covers 5 to 7, and the outer
    // list resumes at 8.
    SerializationCommandIterator sub{state.iterator->current, state.iterator->current,
                                     state.iterator->current + data.subListLength};
    // Moved on before any early return, since the outer loop would otherwise run the nested
    // commands against the wrong holder.
    state.iterator->current = sub.end;

    bool holderIsObject = true;
    void* holder = nullptr;
    if (state.holder != nullptr)
    {
        void* address = ScriptFieldAddress(state, data);
        // A structure lies inside its parent, so its holder is an address there and not an object.
        // Field offsets then have to be taken without the object header, which is what the false
        // flag tells ScriptFieldAddress.
        if (data.typeCode == kScriptTypeValueType)
        {
            holderIsObject = false;
            holder = address;
        }
        else
        {
            MonoObject** slot = static_cast<MonoObject**>(address);
            // A null nested object is created and put into the field, also when writing. The
            // stream carries no mark for null, so the class's members have to be there in any
            // case.
            if (*slot == nullptr)
                StoreReference(slot, NewConstructed(data.fieldClass));
            holder = *slot;
        }
    }
    else if (data.typeCode != kScriptTypeValueType)
        holder = scripting_object_new(data.fieldClass);

    // The back ends differ only in how they open the field. Remapping pushes the field's flags,
    // the type tree and the tolerant read open a named node, and the plain streams hold no names,
    // so the members simply follow.
    if constexpr (kIsRemap<TF>)
    {
        if (data.metaFlags != 0)
            transfer.PushMetaFlag(data.metaFlags);
        ExecuteSerializationCommands(sub, &transfer, holderIsObject, holder, data.fieldClass);
        if (data.metaFlags != 0)
            transfer.PopMetaFlag();
    }
    else if constexpr (kIsProxy<TF>)
    {
        transfer.BeginTransfer(data.fieldName, data.typeName, nullptr, data.metaFlags);
        ExecuteSerializationCommands(sub, &transfer, holderIsObject, holder, data.fieldClass);
        transfer.EndTransfer();
    }
    else if constexpr (kIsSafeRead<TF>)
    {
        ConversionFunction* converter = nullptr;
        // When the stored data lacks the field, the members are not run and keep the values they
        // have; the outer iterator is already past them.
        if (transfer.BeginTransfer(data.fieldName, data.typeName, &converter, true) == 0)
            return 0;
        ExecuteSerializationCommands(sub, &transfer, holderIsObject, holder, data.fieldClass);
        transfer.EndTransfer();
    }
    else
        ExecuteSerializationCommands(sub, &transfer, holderIsObject, holder, data.fieldClass);
    return 0;
}

template <class TF> uint32_t ArrayWrapperCommand(const void* payload, SerializationCommandState& state)
{
    const FieldCommandData& data = Data(payload);
    // Hides the difference between an array and a List<T>. The element command sees only a slot
    // with an array and a count.
    ArrayFieldAccessor accessor(&state, data.field, data.fieldClass);
    ScriptArraySlot slot = state.holder != nullptr ? accessor.Get() : ScriptArraySlot();
    // Writing and remapping get an empty array in place of a null one, so the element command has
    // something to work on. The writer does not put it back, so writing leaves a null field null.
    if constexpr (kIsWrite<TF> || kIsRemap<TF>)
        if (slot.array == nullptr)
        {
            slot.array =
                scripting_array_new(data.valueClass, scripting_class_array_element_size(data.valueClass), 0);
            slot.count = 0;
        }
    // A copy of the state, so the slot pointer, which refers to a local variable, does not reach
    // later commands. The iterator in it is a pointer to the shared one, so an element command
    // that skips its sub-list still moves the outer loop on.
    SerializationCommandState elementState = state;
    elementState.arraySlot = &slot;
    const uint32_t result = data.elementCommand(payload, elementState);
    bool store = kIsRead<TF>;
    if constexpr (kIsRemap<TF>)
        store = static_cast<TF*>(state.transfer)->IsReadingPPtr();
    // A count of -1 means that there is no array to put back, so the field is not overwritten.
    if (store && state.holder != nullptr && slot.count != -1)
        accessor.Set(slot);
    return result;
}

// --- Arrays and lists of serializable classes: each element runs the sub-list that follows
// the array command. Class elements are objects in the array (null ones are constructed);
// structure elements lie in the array and are transferred in place. ---

void* ClassElementHolder(MonoArray* array, uint32_t index, const FieldCommandData& data, bool isValueType,
                         int32_t elementSize, bool construct)
{
    // A structure element is addressed inside the array. Fetching it as an object would give a
    // boxed copy, and what is read into that copy would be lost.
    if (isValueType)
        return scripting_array_element_ptr(array, index, elementSize);
    MonoObject* element = scripting_array_get_object(array, index);
    // A null class element is created and placed in the array first, so the array keeps it alive
    // while its fields are transferred.
    if (element == nullptr && construct)
    {
        element = NewConstructed(data.valueClass);
        scripting_array_set_object(array, index, element);
    }
    return element;
}

// The type name of the element node of an array or list of a serializable class.
constexpr const char* kScriptClassElementTypeName = "Generic Mono";

template <class TF> uint32_t ClassArrayCommand(const void* payload, SerializationCommandState& state)
{
    const FieldCommandData& data = Data(payload);
    TF& transfer = *static_cast<TF*>(state.transfer);
    SerializationCommandIterator& outer = *state.iterator;
    // The bounds of the sub-list are kept, because it is replayed once for each element: 3
    // elements of a class with 2 commands make 6 runs. The outer iterator passes the sub-list
    // once, up front, so each early return leaves it in the right place.
    const SerializationCommand* subBegin = outer.current;
    const SerializationCommand* subEnd = outer.current + data.subListLength;
    outer.current = subEnd;
    ScriptArraySlot& slot = *state.arraySlot;
    const bool isValueType = data.valueTypeCode == kScriptTypeValueType;
    const int32_t elementSize = scripting_class_array_element_size(data.valueClass);
    auto runElement = [&](void* holder)
    {
        // A fresh iterator for each element; running the list uses its iterator up.
        SerializationCommandIterator sub{subBegin, subBegin, subEnd};
        ExecuteSerializationCommands(sub, &transfer, !isValueType, holder, data.valueClass);
    };
    // A read of `count` elements: the array is re-created when its length differs.
    auto prepare = [&](int32_t count)
    {
        if (slot.array == nullptr || static_cast<int32_t>(scripting_array_length(slot.array)) != count)
            slot.array = scripting_array_new(data.valueClass, elementSize, static_cast<uint32_t>(count));
        slot.count = count;
    };

    if constexpr (kIsProxy<TF>)
    {
        // The field's node is typed by the element class; its one "data" element is the generic
        // script-object node, whose children the element class's commands declare without an
        // instance.
        int32_t size = 0;
        transfer.BeginTransfer(data.fieldName, data.elementClassName, nullptr, data.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", size, 0);
        transfer.BeginTransfer("data", kScriptClassElementTypeName, nullptr, 0);
        // One run with a null holder declares the members of the element class. The calls after it
        // close the nodes in the reverse of the order they were opened.
        runElement(nullptr);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (kIsWrite<TF> || kIsRemap<TF>)
    {
        int32_t count = slot.array != nullptr ? slot.count : 0;
        if constexpr (kIsWrite<TF>)
            transfer.Transfer(count, "size");
        // For class elements this also fills null slots of the managed array with new objects,
        // since each element must provide its members.
        for (int32_t i = 0; i < count; ++i)
            runElement(ClassElementHolder(slot.array, static_cast<uint32_t>(i), data, isValueType,
                                          elementSize, true));
    }
    else if constexpr (kIsStreamedRead<TF>)
    {
        int32_t count = 0;
        transfer.Transfer(count, "size");
        CachedReader& cache = transfer.GetCachedReader();
        // An element is taken to need at least one byte, so a count of 1000 with 200 bytes left is
        // reported as out of bounds before an array is allocated for it.
        if (count < 0 || static_cast<uint64_t>(count) > cache.GetRemainingSize())
        {
            cache.ReportOutOfBounds();
            return 0;
        }
        // The array gets its final length before the loop, because the elements are read straight
        // into it. Objects already in an array of the same length are reused.
        prepare(count);
        for (int32_t i = 0; i < count; ++i)
            runElement(ClassElementHolder(slot.array, static_cast<uint32_t>(i), data, isValueType,
                                          elementSize, true));
    }
    else
    {
        // Every look-up matches by name alone: a stored field or element of another type name
        // (an older "vector" field, a renamed class) is read all the same.
        ConversionFunction* converter = nullptr;
        if (transfer.BeginTransfer(data.fieldName, data.elementClassName, &converter, true) == 0)
            return 0;
        int32_t count = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", count))
        {
            if (count >= 0 &&
                static_cast<uint64_t>(count) <= transfer.GetCachedReader().GetRemainingSize() + 1)
            {
                prepare(count);
                for (int32_t i = 0; i < count; ++i)
                {
                    void* holder = ClassElementHolder(slot.array, static_cast<uint32_t>(i), data, isValueType,
                                                      elementSize, true);
                    // An element missing from the stored data is not run, so it keeps the values
                    // its holder already has.
                    if (transfer.BeginTransfer("data", data.elementClassName, &converter, true) != 0)
                    {
                        runElement(holder);
                        transfer.EndTransfer();
                    }
                }
            }
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
    return 0;
}

// --- Selection ---

struct Selection
{
    // A null function means that the type has no command of its own, and the builder then tries it
    // as a serializable class. The added flags are merged into the field's flags, and the last
    // member decides whether a references-only list keeps the command.
    SerializationCommandFunction function = nullptr;
    uint32_t addedMetaFlags = 0;
    bool handlesReferences = false;
};

// The plain type the managed bytes of a value class are transferred as; -1 when none.
enum ValueKind
{
    kValueNone,
    kValueVector2,
    kValueVector3,
    kValueVector4,
    kValueRect,
    kValueQuaternion,
    kValueMatrix,
    kValueBounds,
    kValueColor,
    kValueColor32,
    kValueLayerMask
};

ValueKind FindValueKind(MonoClass* klass, const CommonScriptingClasses& c)
{
    if (klass == nullptr)
        return kValueNone;
    // Classes are compared by identity, not by name, so a script's own structure called Vector3 is
    // not taken for the engine's. Entries whose class is not available are null and skipped.
    const std::pair<MonoClass*, ValueKind> table[] = {
        {c.vector3, kValueVector3},    {c.vector2, kValueVector2},       {c.vector4, kValueVector4},
        {c.rect, kValueRect},          {c.quaternion, kValueQuaternion}, {c.matrix4x4, kValueMatrix},
        {c.bounds, kValueBounds},      {c.color, kValueColor},           {c.color32, kValueColor32},
        {c.layerMask, kValueLayerMask}};
    for (const auto& entry : table)
        if (entry.first != nullptr && entry.first == klass)
            return entry.second;
    return kValueNone;
}

// Picks the command template for a type code or value class; `Command<T>` is the single or
// array command of the back end.
template <template <class> class Command>
Selection Select(int32_t typeCode, MonoClass* klass, const char* fieldName, MonoClass* holderClass,
                 const CommonScriptingClasses& common, SerializationCommandFunction stringCommand,
                 SerializationCommandFunction referenceCommand)
{
    Selection s;
    // The type code settles the primitive types and strings. Everything else falls through to
    // three tests in turn: the engine's value classes, enums, and classes derived from the engine
    // object.
    switch (typeCode)
    {
    case kScriptTypeBoolean:
        // A bool is transferred by the same command as a byte; this added flag is what tells their
        // nodes apart. The char case does the same with the 16-bit command.
        s.addedMetaFlags = 0x100;
        s.function = Command<uint8_t>::function;
        return s;
    case kScriptTypeChar:
        s.addedMetaFlags = 0x2000000;
        s.function = Command<uint16_t>::function;
        return s;
    case kScriptTypeI1:
        s.function = Command<int8_t>::function;
        return s;
    case kScriptTypeU1:
        s.function = Command<uint8_t>::function;
        return s;
    case kScriptTypeI2:
        s.function = Command<int16_t>::function;
        return s;
    case kScriptTypeU2:
        s.function = Command<uint16_t>::function;
        return s;
    case kScriptTypeI4:
        s.function = Command<int32_t>::function;
        return s;
    case kScriptTypeU4:
        s.function = Command<uint32_t>::function;
        return s;
    case kScriptTypeI8:
        s.function = Command<int64_t>::function;
        return s;
    case kScriptTypeU8:
        s.function = Command<uint64_t>::function;
        return s;
    case kScriptTypeR4:
        s.function = Command<float>::function;
        return s;
    case kScriptTypeR8:
        s.function = Command<double>::function;
        return s;
    case kScriptTypeString:
        s.function = stringCommand;
        return s;
    default:
        break;
    }
    switch (FindValueKind(klass, common))
    {
    case kValueVector2:
        s.function = Command<ScriptVector2>::function;
        return s;
    case kValueVector3:
        s.function = Command<ScriptVector3>::function;
        return s;
    case kValueVector4:
        s.function = Command<ScriptVector4>::function;
        return s;
    case kValueRect:
        s.function = Command<ScriptRect>::function;
        return s;
    case kValueQuaternion:
        s.function = Command<ScriptQuaternion>::function;
        return s;
    case kValueMatrix:
        s.function = Command<ScriptMatrix4x4>::function;
        return s;
    case kValueBounds:
        s.function = Command<ScriptBounds>::function;
        return s;
    case kValueColor:
        s.function = Command<ScriptColor>::function;
        return s;
    case kValueColor32:
        s.function = Command<ScriptColor32>::function;
        return s;
    case kValueLayerMask:
        s.function = Command<ScriptLayerMask>::function;
        return s;
    case kValueNone:
        break;
    }
    if (klass != nullptr && M().mono_class_is_enum(klass))
    {
        // An enum is transferred as its underlying integer, and only byte and 32-bit signed enums
        // are taken. An enum based on short logs the message and returns no function, so the field
        // is left out.
        const int32_t baseCode = M().mono_type_get_type(M().mono_class_enum_basetype(klass));
        if (baseCode == kScriptTypeU1)
            s.function = Command<uint8_t>::function;
        else if (baseCode == kScriptTypeI4)
            s.function = Command<int32_t>::function;
        else
        {
            char message[1024];
            std::snprintf(message, sizeof(message),
                          "Unsupported enum type '%s' used for field '%s' in class '%s'",
                          M().mono_class_get_name(klass), fieldName,
                          holderClass != nullptr ? M().mono_class_get_name(holderClass) : "");
            ZELVA_LOG_AT_LINE(message, 0, 1, 0);
        }
        return s;
    }
    // References come last. The class must derive from the engine object, and other classes leave
    // with a null function, which lets the caller look at them as nested data.
    if (typeCode == kScriptTypeClass && common.engineObject != nullptr &&
        M().mono_class_is_subclass_of(klass, common.engineObject, 0))
    {
        s.function = referenceCommand;
        s.handlesReferences = true;
    }
    return s;
}

// Wraps the choice of back end, so that Select only has to name the value type. For remapping
// every plain type yields the empty command, because such values hold no references.
template <class TF> struct SingleCommandOf
{
    template <class T> struct Command
    {
        static constexpr SerializationCommandFunction function =
            kIsRemap<TF> ? &EmptyCommand : &PlainFieldCommand<TF, T>;
    };
};
template <class TF> struct ArrayCommandOf
{
    template <class T> struct Command
    {
        static constexpr SerializationCommandFunction function =
            kIsRemap<TF> ? &EmptyCommand : &PlainArrayCommand<TF, T>;
    };
};

template <class TF>
Selection SelectSingleFieldCommand(const FieldCommandData& data, MonoClass* holderClass,
                                   const CommonScriptingClasses& common)
{
    // Types with a structured command are tried first and win over the general selection. The
    // false argument asks for the single-field form; the array version below passes true and the
    // element class.
    Selection structured;
    structured.function = SelectStructuredFieldCommand(KindOf<TF>(), data.fieldClass, common, false,
                                                       structured.handlesReferences);
    if (structured.function != nullptr)
        return structured;
    return Select<SingleCommandOf<TF>::template Command>(
        data.typeCode, data.fieldClass, data.fieldName, holderClass, common,
        kIsRemap<TF> ? &EmptyCommand : &StringFieldCommand<TF>, &ReferenceFieldCommand<TF>);
}

template <class TF>
Selection SelectArrayElementCommand(const FieldCommandData& data, MonoClass* holderClass,
                                    const CommonScriptingClasses& common)
{
    Selection structured;
    structured.function = SelectStructuredFieldCommand(KindOf<TF>(), data.valueClass, common, true,
                                                       structured.handlesReferences);
    if (structured.function != nullptr)
        return structured;
    return Select<ArrayCommandOf<TF>::template Command>(
        data.valueTypeCode, data.valueClass, data.fieldName, holderClass, common,
        kIsRemap<TF> ? &EmptyCommand : &PlainArrayCommand<TF, std::string>, &ReferenceArrayCommand<TF>);
}

// The kind carries this property as a bit, so the test works without a list of the kinds
// concerned.
bool IsReferencesOnly(SerializationCommandKind kind)
{
    return (kind & kSerializationKindReferencesOnlyFlag) != 0;
}

SerializationCommand MakeCommand(SerializationCommandFunction function, const void* payload, size_t size)
{
    SerializationCommand command;
    // The payload travels as raw bytes, so its structure has to fit into the command and survive a
    // byte copy. Clearing first gives the unused rest a defined value.
    std::memset(&command, 0, sizeof(command));
    command.function = function;
    std::memcpy(command.payload, payload, size);
    return command;
}

FieldCommandData MakeFieldData(const ScriptFieldCandidate& candidate)
{
    FieldCommandData data;
    std::memset(&data, 0, sizeof(data));
    data.field = candidate.field;
    // The name pointers come from the runtime and are not copied, so a command must not outlive
    // the script classes it was built from.
    data.fieldName = candidate.name;
    data.typeName = candidate.fieldClass != nullptr ? M().mono_class_get_name(candidate.fieldClass) : "";
    data.fieldClass = candidate.fieldClass;
    data.typeCode = candidate.typeCode;
    data.fieldOffset = M().mono_field_get_offset(candidate.field);
    data.metaFlags = candidate.metaFlags;
    // For an array or list these two describe the element, otherwise the field itself. A List<int>
    // has the list as its field class and int as its value class; for an int field both are int.
    data.valueClass = candidate.elementClass != nullptr ? candidate.elementClass : candidate.fieldClass;
    data.valueTypeCode = candidate.elementClass != nullptr ? candidate.elementTypeCode : candidate.typeCode;
    return data;
}

ScriptingMethodMono ResolveCallback(MonoClass* klass, const ScriptingMethodMono& interfaceMethod)
{
    // The interface method is turned into the method that implements it in this class. The virtual
    // look-up needs an object, so a bare one is allocated without running its constructor. Doing
    // this while the list is built spares each transfer the look-up.
    if (interfaceMethod.IsEmpty())
        return ScriptingMethodMono();
    MonoObject* probe = scripting_object_new(klass);
    if (probe == nullptr)
        return ScriptingMethodMono();
    return scripting_object_get_virtual_method(probe, interfaceMethod.method);
}

template <class TF>
void AppendCallback(SerializationCommandList& list, MonoClass* klass,
                    const ScriptingMethodMono& interfaceMethod, bool before)
{
    ScriptingMethodMono method = ResolveCallback(klass, interfaceMethod);
    // A class without a resolvable implementation gets no command, so the runner needs no test for
    // an empty method.
    if (method.IsEmpty())
        return;
    SerializationCallbackCommandData data{};
    data.method = method;
    // One flag is the opposite of the other, so a command stands for exactly one of the two
    // callbacks.
    data.isBeforeSerialize = before;
    data.isAfterDeserialize = !before;
    AppendSerializationCommand(list, MakeCommand(&CallbackCommand<TF>, &data, sizeof(data)));
}

template <class TF>
void EmitNestedObject(const SerializationCommandBuildContext& context, const ScriptFieldCandidate& candidate,
                      SerializationCommandList& list)
{
    if (!IsSerializableScriptClass(candidate.fieldClass))
        return;
    // The nested list is built first, because the command in front of it has to carry its length.
    SerializationCommandList sub;
    // The flag goes into the nested list and comes back out of it, so a warning about depth given
    // in there is not repeated by later fields.
    sub.depthWarningGiven = list.depthWarningGiven;
    // One level deeper than the parent. The depth is handed to the field filter with each field.
    SerializationCommandBuildContext subContext{candidate.fieldClass, context.common, context.depth + 1,
                                                context.kind};
    BuildSerializationCommands<TF>(subContext, sub, false);
    list.depthWarningGiven = list.depthWarningGiven || sub.depthWarningGiven;
    // A references-only list drops a nested class that yields no commands. The other kinds keep
    // the command, since even an empty class has its place in the data.
    if (IsReferencesOnly(context.kind) && sub.commands.empty())
        return;
    FieldCommandData data = MakeFieldData(candidate);
    data.subListLength = static_cast<int32_t>(sub.commands.size());
    // The sub-list has to follow its command directly, because the command finds it by position
    // and length.
    AppendSerializationCommand(list, MakeCommand(&NestedObjectCommand<TF>, &data, sizeof(data)));
    AppendSerializationCommands(list, sub);
}

template <class TF>
void EmitArrayField(const SerializationCommandBuildContext& context, ScriptFieldCandidate candidate,
                    SerializationCommandList& list, MonoClass* holderClass)
{
    // Built without a state, the accessor reads no instance and serves only to find the element
    // class. A field without one gets no command.
    ArrayFieldAccessor accessor(nullptr, candidate.field, candidate.fieldClass);
    if (accessor.elementClass == nullptr)
        return;
    candidate.elementClass = accessor.elementClass;
    candidate.elementTypeCode = M().mono_type_get_type(M().mono_class_get_type(accessor.elementClass));
    candidate.depth += 1;
    // Arrays whose elements are arrays or lists are not serialized.
    if (IsArrayOrGenericList(candidate.elementClass))
        return;
    FieldCommandData data = MakeFieldData(candidate);
    Selection s = SelectArrayElementCommand<TF>(data, holderClass, *context.common);
    // No direct command exists for the element. It is kept only if it is a serializable class or
    // structure; the enum test keeps out enums that Select has just refused.
    if (s.function == nullptr)
    {
        if (M().mono_class_is_enum(candidate.elementClass) ||
            (candidate.elementTypeCode != kScriptTypeClass &&
             candidate.elementTypeCode != kScriptTypeValueType) ||
            !IsSerializableScriptClass(candidate.elementClass))
            return;
        // The element class starts its own depth-warning flag and does not hand it back.
        SerializationCommandList sub;
        SerializationCommandBuildContext subContext{candidate.elementClass, context.common, candidate.depth,
                                                    context.kind};
        BuildSerializationCommands<TF>(subContext, sub, false);
        if (IsReferencesOnly(context.kind) && sub.commands.empty())
            return;
        // Two functions share one payload: the wrapper fetches and stores the array, and the class
        // command handles its content. A list of a class with two plain fields becomes the wrapper
        // followed by two commands, with a sub-list length of 2.
        data.elementCommand = &ClassArrayCommand<TF>;
        data.subListLength = static_cast<int32_t>(sub.commands.size());
        data.elementClassName = M().mono_class_get_name(candidate.elementClass);
        AppendSerializationCommand(list, MakeCommand(&ArrayWrapperCommand<TF>, &data, sizeof(data)));
        AppendSerializationCommands(list, sub);
        return;
    }
    // An int array has a command, but it holds no references, so the references-only list leaves
    // it out together with its wrapper.
    if (IsReferencesOnly(context.kind) && !s.handlesReferences)
        return;
    data.metaFlags |= s.addedMetaFlags;
    data.elementCommand = s.function;
    AppendSerializationCommand(list, MakeCommand(&ArrayWrapperCommand<TF>, &data, sizeof(data)));
}

template <class TF>
void EmitField(const SerializationCommandBuildContext& context, const ScriptFieldCandidate& candidate,
               SerializationCommandList& list)
{
    // Arrays and lists are split off first, since their commands depend on the element type and
    // not on the class of the field.
    if (IsArrayOrGenericList(candidate.fieldClass))
    {
        EmitArrayField<TF>(context, candidate, list, context.klass);
        return;
    }
    FieldCommandData data = MakeFieldData(candidate);
    Selection s = SelectSingleFieldCommand<TF>(data, context.klass, *context.common);
    if (s.function != nullptr)
    {
        // Plain fields are recognised but dropped here, so a references-only list is as short as
        // the references in the class allow.
        if (IsReferencesOnly(context.kind) && !s.handlesReferences)
            return;
        data.metaFlags |= s.addedMetaFlags;
        AppendSerializationCommand(list, MakeCommand(s.function, &data, sizeof(data)));
        return;
    }
    // An enum that reaches this point was refused by Select. It is also a value type, so without
    // this test it would be treated as a nested structure.
    if (M().mono_class_is_enum(candidate.fieldClass))
        return;
    if (candidate.typeCode == kScriptTypeClass || candidate.typeCode == kScriptTypeValueType)
        EmitNestedObject<TF>(context, candidate, list);
}

const CommonScriptingClasses* CommonClasses()
{
    MonoManager* manager = GetScriptingManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

template <class TF> void BuildList(MonoClass* klass, SerializationCommandList& list)
{
    // Without the manager's classes or a script class the list stays empty, and running an empty
    // list transfers nothing.
    const CommonScriptingClasses* common = CommonClasses();
    if (common == nullptr || klass == nullptr)
        return;
    SerializationCommandBuildContext context{klass, common, 0, KindOf<TF>()};
    BuildSerializationCommands<TF>(context, list, false);
}

template <class TF>
void TransferScriptDataT(TF& transfer, MonoObject* instance, MonoClass* klass, MonoScriptCache* cache)
{
    if (instance == nullptr || klass == nullptr)
        return;
    const dynamic_array<SerializationCommand>* commands = GetSerializationCommands(cache, KindOf<TF>());
    // Declared outside the branch because the command pointer may refer to its contents, which
    // must live until the run at the end.
    SerializationCommandList temporary;
    // No prepared list exists when there is no script cache or when the cache has none of this
    // kind; the commands are then built for this one transfer.
    if (commands == nullptr)
    {
        BuildList<TF>(klass, temporary);
        commands = &temporary.commands;
    }
    SerializationCommandIterator iterator{commands->begin(), commands->begin(), commands->end()};
    // The instance stays on this thread's stack for the whole run, so the collector, which
    // scans native stacks conservatively, keeps it in place.
    ExecuteSerializationCommands(iterator, &transfer, true, instance, klass);
}

template <class TF> void BuildSlot(SerializationCommandCache& cache, MonoClass* klass, bool& warned)
{
    SerializationCommandList list;
    // The flag is carried from one back end's list to the next, so a class nested too deeply is
    // not warned about again for each of them.
    list.depthWarningGiven = warned;
    BuildList<TF>(klass, list);
    // Takes the next free slot and raises the count. The cache needs at least as many slots as
    // there are calls in BuildSerializationCommandCache.
    SerializationCommandCache::Slot& slot = cache.slots[cache.count++];
    slot.kind = KindOf<TF>();
    slot.commands = list.commands;
    warned = warned || list.depthWarningGiven;
}
} // namespace

// --- Builder ---

template <class TransferFunction>
void BuildSerializationCommands(const SerializationCommandBuildContext& context,
                                SerializationCommandList& list, bool isBaseClass)
{
    const CommonScriptingClasses& common = *context.common;
    MonoClass* klass = context.klass;
    // Callbacks are added only for the class the build started from. Its base classes are walked
    // with isBaseClass set; without that test an inherited callback would run once per level.
    const bool receiver = !isBaseClass && common.iSerializationCallbackReceiver != nullptr &&
                          M().mono_class_is_subclass_of(klass, common.iSerializationCallbackReceiver, 1);
    // The order of commands is the order of the data. For Boss derived from Enemy it is the before
    // callback, Enemy's fields, Boss's fields, then the after callback. Streamed data holds no
    // names, so a change in this order would read values into the wrong fields.
    if (receiver)
        AppendCallback<TransferFunction>(list, klass, common.onBeforeSerialize, true);

    MonoClass* parent = M().mono_class_get_parent(klass);
    // The climb ends at the engine's script base classes and at System.Object, whose own fields
    // are not script data.
    if (parent != nullptr && parent != common.monoBehaviour && parent != common.scriptableObject &&
        parent != common.systemObject)
    {
        // Only the class changes in the copy. The depth stays the same, since inherited fields
        // belong to the same object.
        SerializationCommandBuildContext parentContext = context;
        parentContext.klass = parent;
        BuildSerializationCommands<TransferFunction>(parentContext, list, true);
    }

    // The runtime keeps its position in this variable; it has to start as null to begin with the
    // first field.
    void* iter = nullptr;
    while (MonoClassField* field = M().mono_class_get_fields(klass, &iter))
    {
        ScriptFieldCandidate candidate;
        candidate.field = field;
        candidate.type = M().mono_field_get_type(field);
        candidate.fieldClass = M().mono_class_from_mono_type(candidate.type);
        candidate.typeCode = M().mono_type_get_type(candidate.type);
        candidate.attributes = M().mono_field_get_flags(field);
        candidate.name = M().mono_field_get_name(field);
        candidate.kind = context.kind;
        candidate.depth = context.depth;
        candidate.common = context.common;
        if (IsSerializableScriptField(list, klass, context.depth, candidate, common))
            EmitField<TransferFunction>(context, candidate, list);
    }

    if (receiver)
        AppendCallback<TransferFunction>(list, klass, common.onAfterDeserialize, false);
}

// The template is defined in this source file, so other files can link only against the versions
// listed here. A further back end needs a line of its own.
template void BuildSerializationCommands<StreamedBinaryRead<false>>(const SerializationCommandBuildContext&,
                                                                    SerializationCommandList&, bool);
template void BuildSerializationCommands<StreamedBinaryRead<true>>(const SerializationCommandBuildContext&,
                                                                   SerializationCommandList&, bool);
template void BuildSerializationCommands<StreamedBinaryWrite<false>>(const SerializationCommandBuildContext&,
                                                                     SerializationCommandList&, bool);
template void BuildSerializationCommands<SafeBinaryRead>(const SerializationCommandBuildContext&,
                                                         SerializationCommandList&, bool);
template void BuildSerializationCommands<ProxyTransfer>(const SerializationCommandBuildContext&,
                                                        SerializationCommandList&, bool);
template void BuildSerializationCommands<RemapPPtrTransfer>(const SerializationCommandBuildContext&,
                                                            SerializationCommandList&, bool);

// --- Array accessor ---

ArrayFieldAccessor::ArrayFieldAccessor(const SerializationCommandState* state, MonoClassField* field,
                                       MonoClass* fieldClass)
{
    // Kept because Set must find the list's own field in the original holder again, while the
    // array holder below is the list object itself.
    outer = state;
    if (fieldClass == nullptr)
        return;
    // A plain array lives directly in the field, so the accessor works on the holder it was given.
    // A list adds one step: the field leads to the list object, and that object holds the array
    // and the size.
    if (M().mono_type_get_type(M().mono_class_get_type(fieldClass)) == kScriptTypeSZArray)
    {
        isArray = true;
        arrayField = field;
        elementClass = M().mono_class_get_element_class(fieldClass);
        if (state != nullptr)
        {
            arrayHolderIsObject = state->holderIsObject;
            arrayHolder = state->holder;
        }
        return;
    }
    isArray = false;
    listField = field;
    listClass = fieldClass;
    arrayField = M().mono_class_get_field_from_name(fieldClass, "_items");
    listSizeField = M().mono_class_get_field_from_name(fieldClass, "_size");
    if (arrayField == nullptr || listSizeField == nullptr)
    {
        // A generic class without these two members is not handled as a list. Clearing the array
        // field marks the accessor as unusable, and Get and Set test for that.
        arrayField = nullptr;
        return;
    }
    elementClass =
        M().mono_class_get_element_class(M().mono_class_from_mono_type(M().mono_field_get_type(arrayField)));
    if (state != nullptr && state->holder != nullptr)
    {
        // The runtime's field offsets include the object header, but the address of a structure
        // starts after it. With a header of 16 bytes, a field at offset 24 lies 8 bytes into the
        // bare structure.
        char* base = static_cast<char*>(state->holder) + M().mono_field_get_offset(field) -
                     (state->holderIsObject ? 0 : kMonoObjectHeaderSize);
        list = *reinterpret_cast<MonoObject**>(base);
        // A null list is replaced by a new one, which so far only the accessor knows. It reaches
        // the field when Set stores it, so a writer leaves the field null.
        if (list == nullptr)
            list = NewConstructed(fieldClass);
        arrayHolderIsObject = true;
        arrayHolder = list;
    }
}

ScriptArraySlot ArrayFieldAccessor::Get()
{
    ScriptArraySlot slot;
    if (arrayField == nullptr || arrayHolder == nullptr)
        return slot;
    char* base = static_cast<char*>(arrayHolder) + M().mono_field_get_offset(arrayField) -
                 (arrayHolderIsObject ? 0 : kMonoObjectHeaderSize);
    slot.array = *reinterpret_cast<MonoArray**>(base);
    if (slot.array == nullptr)
        return slot;
    // An array is used in full, while a list's array may have spare room at its end, so the count
    // comes from the list's size field.
    if (isArray)
        slot.count = static_cast<int32_t>(scripting_array_length(slot.array));
    else
        slot.count = *reinterpret_cast<int32_t*>(static_cast<char*>(arrayHolder) +
                                                 M().mono_field_get_offset(listSizeField));
    return slot;
}

void ArrayFieldAccessor::Set(const ScriptArraySlot& slot)
{
    if (arrayField == nullptr || arrayHolder == nullptr)
        return;
    char* base = static_cast<char*>(arrayHolder) + M().mono_field_get_offset(arrayField) -
                 (arrayHolderIsObject ? 0 : kMonoObjectHeaderSize);
    // Goes through the write barrier, as does the list below. The size between them is a plain
    // integer and can be assigned directly.
    StoreReference(base, reinterpret_cast<MonoObject*>(slot.array));
    if (isArray)
        return;
    *reinterpret_cast<int32_t*>(static_cast<char*>(arrayHolder) + M().mono_field_get_offset(listSizeField)) =
        slot.count;
    // Stores the list itself as well, because the constructor may have created it for a null
    // field.
    char* listSlot = static_cast<char*>(outer->holder) + M().mono_field_get_offset(listField) -
                     (outer->holderIsObject ? 0 : kMonoObjectHeaderSize);
    StoreReference(listSlot, list);
}

// --- Lists, cache and runner ---

void AppendSerializationCommand(SerializationCommandList& list, const SerializationCommand& command)
{
    list.commands.push_back(command);
}

void AppendSerializationCommands(SerializationCommandList& list, const SerializationCommandList& other)
{
    for (const SerializationCommand& command : other.commands)
        list.commands.push_back(command);
}

uint32_t ExecuteSerializationCommands(SerializationCommandIterator& iterator, void* transfer,
                                      bool holderIsObject, void* holder, MonoClass* holderClass)
{
    uint32_t result = 0;
    // The state holds a pointer to the caller's iterator, not a copy, which is how a nested or
    // array command can move this loop past its sub-list.
    SerializationCommandState state{holderIsObject, holder, holderClass, &iterator, transfer, nullptr};
    while (iterator.current != iterator.end)
    {
        const SerializationCommand* command = iterator.current;
        // Advanced before the call, so a command with a sub-list finds the iterator at the first
        // command of that list.
        ++iterator.current;
        result = command->function(command->payload, state);
    }
    return result;
}

SerializationCommandCache* BuildSerializationCommandCache(MonoClass* klass)
{
    // Aligned memory has to be released by the aligned delete with the same value, so
    // DestroySerializationCommandCache runs the destructor by hand and then frees it that way. A
    // plain delete would not match.
    void* memory = ::operator new(sizeof(SerializationCommandCache), std::align_val_t(16));
    SerializationCommandCache* cache = new (memory) SerializationCommandCache();
    bool warned = false;
    // The byte-swapped read has no slot here, so a look-up for it in this cache ends in null.
    BuildSlot<StreamedBinaryRead<false>>(*cache, klass, warned);
    BuildSlot<StreamedBinaryWrite<false>>(*cache, klass, warned);
    BuildSlot<ProxyTransfer>(*cache, klass, warned);
    BuildSlot<RemapPPtrTransfer>(*cache, klass, warned);
    BuildSlot<SafeBinaryRead>(*cache, klass, warned);
    return cache;
}

void DestroySerializationCommandCache(SerializationCommandCache* cache)
{
    if (cache == nullptr)
        return;
    cache->~SerializationCommandCache();
    ::operator delete(cache, std::align_val_t(16));
}

const dynamic_array<SerializationCommand>* GetSerializationCommands(MonoScriptCache* scriptCache,
                                                                    SerializationCommandKind kind)
{
    if (scriptCache == nullptr)
        return nullptr;
    // The cache is published without a lock. The acquire load makes sure that a thread which sees
    // the pointer also sees the finished lists behind it.
    std::atomic_ref<SerializationCommandCache*> published(scriptCache->serializationCommands);
    SerializationCommandCache* cache = published.load(std::memory_order_acquire);
    while (cache == nullptr)
    {
        // Several threads may get here together and each build a cache. That costs some work twice
        // but blocks nobody, and only one result is published.
        SerializationCommandCache* built = BuildSerializationCommandCache(scriptCache->klass);
        SerializationCommandCache* expected = nullptr;
        if (published.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
            cache = built;
        else
        {
            // Another thread was first. The failed exchange has put its pointer into "expected",
            // so this thread drops its own build and uses the published one, and both share the
            // same lists.
            DestroySerializationCommandCache(built);
            cache = expected;
        }
    }
    // The returned pointer leads into the cache, so it is good only as long as the script cache
    // keeps these lists.
    for (int i = 0; i < cache->count; ++i)
        if (cache->slots[i].kind == kind)
            return &cache->slots[i].commands;
    return nullptr;
}

// One overload per back end, so callers do not need the template, which is local to this source
// file.
void TransferScriptData(StreamedBinaryRead<false>& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache)
{
    TransferScriptDataT(transfer, instance, klass, cache);
}
void TransferScriptData(StreamedBinaryRead<true>& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache)
{
    // The byte-swapped read builds its list for each transfer.
    TransferScriptDataT(transfer, instance, klass, cache);
}
void TransferScriptData(StreamedBinaryWrite<false>& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache)
{
    TransferScriptDataT(transfer, instance, klass, cache);
}
void TransferScriptData(SafeBinaryRead& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache)
{
    TransferScriptDataT(transfer, instance, klass, cache);
}
void TransferScriptData(ProxyTransfer& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache)
{
    TransferScriptDataT(transfer, instance, klass, cache);
}
void TransferScriptData(RemapPPtrTransfer& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache)
{
    TransferScriptDataT(transfer, instance, klass, cache);
}
