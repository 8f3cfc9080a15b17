// Script fields of GUIStyle, RectOffset, AnimationCurve and Gradient: the serialized form of
// each native record and the per-field commands of every back end, for single fields and for
// array and list fields. The commands read and write the record the managed wrapper owns,
// through a temporary copy, and never free it.

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace
{
MonoFunctionTable& M()
{
    return gMonoFunctions;
}

template <class TF> constexpr bool kIsSafeRead = std::is_same_v<TF, SafeBinaryRead>;
template <class TF> constexpr bool kIsRemap = std::is_same_v<TF, RemapPPtrTransfer>;
template <class TF> constexpr bool kIsProxy = std::is_same_v<TF, ProxyTransfer>;
template <class TF> constexpr bool kIsWrite = std::is_same_v<TF, StreamedBinaryWrite<false>>;
template <class TF>
constexpr bool kIsStreamedRead =
    std::is_same_v<TF, StreamedBinaryRead<false>> || std::is_same_v<TF, StreamedBinaryRead<true>>;

// A member looked up by its name alone: the tolerant reader takes a stored member of that
// name whatever its stored type name and reads it member by member; the other back ends
// transfer it under the given type name.
template <class TF, class T>
void TransferByName(TF& transfer, T& data, const char* name, const char* typeName)
{
    if constexpr (kIsSafeRead<TF>)
    {
        ConversionFunction* converter = nullptr;
        if (transfer.BeginTransfer(name, typeName, &converter, true) == SafeBinaryRead::kNotFound)
            return;
        SerializeTraits<T>::Transfer(data, transfer);
        transfer.EndTransfer();
    }
    else
        transfer.TransferWithTypeString(data, name, typeName);
}

struct ColorFields
{
    float r, g, b, a;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TF> void Transfer(TF& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};
struct Vector2Fields
{
    float x, y;
    static const char* GetTypeString() { return "Vector2f"; }
    template <class TF> void Transfer(TF& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};
} // namespace

template <class TF> void GUIStyleState::Transfer(TF& transfer)
{
    TransferByName(transfer, m_Background, "m_Background", "PPtr<Texture2D>");
    ColorFields color{m_TextColor.r, m_TextColor.g, m_TextColor.b, m_TextColor.a};
    TransferByName(transfer, color, "m_TextColor", "ColorRGBA");
    m_TextColor = ColorRGBAf(color.r, color.g, color.b, color.a);
}

template <class TF> void RectOffset::Transfer(TF& transfer)
{
    transfer.Transfer(m_Left, "m_Left");
    transfer.Transfer(m_Right, "m_Right");
    transfer.Transfer(m_Top, "m_Top");
    transfer.Transfer(m_Bottom, "m_Bottom");
}

template <class TF> void GUIStyle::Transfer(TF& transfer)
{
    // Plain members compare their type names (a converter or a skip for another stored
    // type); structures and references are taken by name.
    transfer.Transfer(m_Name, "m_Name");
    GUIStyleState* const states[] = {&m_Normal,   &m_Hover,   &m_Active,   &m_Focused,
                                     &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
    static const char* const kStateNames[] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                              "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    for (int i = 0; i < 8; ++i)
        TransferByName(transfer, *states[i], kStateNames[i], "GUIStyleState");
    TransferByName(transfer, m_Border, "m_Border", "RectOffset");
    TransferByName(transfer, m_Margin, "m_Margin", "RectOffset");
    TransferByName(transfer, m_Padding, "m_Padding", "RectOffset");
    TransferByName(transfer, m_Overflow, "m_Overflow", "RectOffset");
    TransferByName(transfer, m_Font, "m_Font", "PPtr<Font>");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    Vector2Fields offset{m_ContentOffset[0], m_ContentOffset[1]};
    TransferByName(transfer, offset, "m_ContentOffset", "Vector2f");
    m_ContentOffset[0] = offset.x;
    m_ContentOffset[1] = offset.y;
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}

namespace
{
// The wrapper's record, through the class's "m_Ptr" field.
MonoClassField* RecordField(MonoClass* klass)
{
    return klass != nullptr ? M().mono_class_get_field_from_name(klass, "m_Ptr") : nullptr;
}

void** RecordSlot(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    MonoClassField* field = RecordField(scripting_object_get_class(wrapper));
    if (field == nullptr)
        return nullptr;
    return reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + M().mono_field_get_offset(field));
}

template <class T> T* RecordOf(MonoObject* wrapper)
{
    void** slot = RecordSlot(wrapper);
    return slot != nullptr ? static_cast<T*>(*slot) : nullptr;
}

MonoObject* NewWrapper(MonoClass* klass)
{
    MonoObject* wrapper = scripting_object_new(klass);
    if (wrapper != nullptr)
        scripting_object_invoke_default_constructor_logged(wrapper);
    return wrapper;
}

// The wrapper in the field; a new constructed one when the field holds none.
MonoObject* GetOrCreateWrapper(MonoObject** slot, MonoClass* klass)
{
    MonoObject* wrapper = slot != nullptr ? *slot : nullptr;
    return wrapper != nullptr ? wrapper : NewWrapper(klass);
}

void StoreReference(void* slot, MonoObject* value)
{
    M().mono_gc_wbarrier_generic_store(slot, value);
}

// Copies into the wrapper's record. A wrapper whose constructor was refused has no record;
// it keeps none and the value is dropped.
template <class T> void CopyIntoRecord(MonoObject* wrapper, const T& value)
{
    if (T* record = RecordOf<T>(wrapper))
        *record = value;
}
template <class T> void CopyFromRecord(MonoObject* wrapper, T& value)
{
    if (const T* record = RecordOf<T>(wrapper))
        value = *record;
}

void CallAfterDeserialize(MonoObject* style)
{
    MonoManager* manager = GetScriptingManager();
    if (manager == nullptr || style == nullptr)
        return;
    MonoClass* klass = manager->GetCommonClasses().guiStyle;
    if (klass == nullptr)
        return;
    ScriptingMethodMono method = scripting_class_find_method(klass, "InternalOnAfterDeserialize", 1);
    if (method.IsEmpty())
        return;
    ScriptingInvocationBase invocation(method);
    invocation.object = style;
    invocation.logException = true;
    invocation.Invoke();
}

template <class T> constexpr bool kIsStyle = std::is_same_v<T, GUIStyle>;

// The fewest bytes one value takes in the streams: a style with an empty name (eight states
// of a 12-byte reference and four floats, four offsets, the font reference, the numbers and
// the padded flags), a curve without keys, a gradient, an offset.
template <class T> constexpr uint64_t MinimumStreamedSize()
{
    if constexpr (kIsStyle<T>)
        return 4 + 8 * (12 + 16) + 4 * 16 + 12 + 3 * 4 + 4 + 6 * 4 + 4;
    else if constexpr (std::is_same_v<T, AnimationCurve>)
        return 12;
    else if constexpr (std::is_same_v<T, Gradient>)
        return 68;
    else
        return 16;
}

template <class T> void PrepareTemporary(T&) {}
void PrepareTemporary(AnimationCurve& curve)
{
    curve.InvalidateCache();
}

const FieldCommandData& Data(const void* payload)
{
    return *static_cast<const FieldCommandData*>(payload);
}

// --- Single fields ---

template <class TF, class T>
uint32_t StructuredFieldCommand(const void* payload, SerializationCommandState& state)
{
    const FieldCommandData& data = Data(payload);
    TF& transfer = *static_cast<TF*>(state.transfer);
    MonoObject** slot =
        state.holder != nullptr ? static_cast<MonoObject**>(ScriptFieldAddress(state, data)) : nullptr;
    T temporary;
    if constexpr (kIsWrite<TF>)
    {
        // A field without a wrapper writes the values of a freshly constructed one and
        // stays empty.
        CopyFromRecord(GetOrCreateWrapper(slot, data.valueClass), temporary);
        transfer.Transfer(temporary, data.fieldName, data.metaFlags);
    }
    else if constexpr (kIsStreamedRead<TF>)
    {
        transfer.Transfer(temporary, data.fieldName, data.metaFlags);
        PrepareTemporary(temporary);
        if (slot == nullptr)
            return 0;
        MonoObject* wrapper = GetOrCreateWrapper(slot, data.valueClass);
        CopyIntoRecord(wrapper, temporary);
        StoreReference(slot, wrapper);
        if constexpr (kIsStyle<T>)
            CallAfterDeserialize(wrapper);
    }
    else if constexpr (kIsSafeRead<TF>)
    {
        ConversionFunction* converter = nullptr;
        if (transfer.BeginTransfer(data.fieldName, T::GetTypeString(), &converter, true) ==
            SafeBinaryRead::kNotFound)
            return 0;
        SerializeTraits<T>::Transfer(temporary, transfer);
        transfer.EndTransfer();
        PrepareTemporary(temporary);
        if (!transfer.DidReadLastProperty() || slot == nullptr)
            return 0;
        MonoObject* wrapper = GetOrCreateWrapper(slot, data.valueClass);
        CopyIntoRecord(wrapper, temporary);
        StoreReference(slot, wrapper);
        if constexpr (kIsStyle<T>)
            CallAfterDeserialize(wrapper);
    }
    else if constexpr (kIsRemap<TF>)
    {
        if (slot == nullptr)
            return 0;
        MonoObject* wrapper = GetOrCreateWrapper(slot, data.valueClass);
        CopyFromRecord(wrapper, temporary);
        if constexpr (kIsStyle<T>)
        {
            if (data.metaFlags != 0)
                transfer.PushMetaFlag(data.metaFlags);
            temporary.Transfer(transfer);
            if (data.metaFlags != 0)
                transfer.PopMetaFlag();
        }
        CopyIntoRecord(wrapper, temporary);
        StoreReference(slot, wrapper);
        if constexpr (kIsStyle<T>)
            CallAfterDeserialize(wrapper);
    }
    else
    {
        static_assert(kIsProxy<TF>);
        transfer.TransferWithTypeString(temporary, data.fieldName, T::GetTypeString(), data.metaFlags);
    }
    return 0;
}

// --- Arrays and lists ---

// One entry per element: a copy of the element's record, a default value for a null one.
template <class T> void CopyOutOfArray(const ScriptArraySlot& slot, std::vector<T>& values)
{
    const int32_t count = slot.array != nullptr ? slot.count : 0;
    values.assign(static_cast<size_t>(count > 0 ? count : 0), T());
    for (int32_t i = 0; i < count; ++i)
        CopyFromRecord(scripting_array_get_object(slot.array, static_cast<uint32_t>(i)), values[i]);
}

// Writes the entries back: a new array when the length differs, a new wrapper for each null
// element, every record overwritten; then each style hears of the new data in index order.
template <class T>
void CopyIntoArray(ScriptArraySlot& slot, const std::vector<T>& values, MonoClass* elementClass)
{
    const int32_t count = static_cast<int32_t>(values.size());
    if (slot.array == nullptr || static_cast<int32_t>(scripting_array_length(slot.array)) != count)
        slot.array = scripting_array_new(elementClass, scripting_class_array_element_size(elementClass),
                                         static_cast<uint32_t>(count));
    slot.count = count;
    for (int32_t i = 0; i < count; ++i)
    {
        MonoObject* element = scripting_array_get_object(slot.array, static_cast<uint32_t>(i));
        if (element == nullptr)
        {
            element = NewWrapper(elementClass);
            scripting_array_set_object(slot.array, static_cast<uint32_t>(i), element);
        }
        CopyIntoRecord(element, values[i]);
    }
    if constexpr (kIsStyle<T>)
        for (int32_t i = 0; i < count; ++i)
            CallAfterDeserialize(scripting_array_get_object(slot.array, static_cast<uint32_t>(i)));
}

template <class TF, class T>
uint32_t StructuredArrayCommand(const void* payload, SerializationCommandState& state)
{
    const FieldCommandData& data = Data(payload);
    TF& transfer = *static_cast<TF*>(state.transfer);
    ScriptArraySlot& slot = *state.arraySlot;
    std::vector<T> values;
    if constexpr (kIsWrite<TF>)
    {
        CopyOutOfArray(slot, values);
        transfer.Transfer(values, data.fieldName, data.metaFlags);
    }
    else if constexpr (kIsStreamedRead<TF>)
    {
        // A count that cannot fit in the data left, at the fewest bytes one element takes,
        // is corrupt: nothing is allocated and the field keeps its array.
        int32_t count = 0;
        transfer.Transfer(count, "size");
        CachedReader& cache = transfer.GetCachedReader();
        if (count < 0 || static_cast<uint64_t>(count) * MinimumStreamedSize<T>() > cache.GetRemainingSize())
        {
            cache.ReportOutOfBounds();
            return 0;
        }
        values.resize(static_cast<size_t>(count));
        for (T& value : values)
        {
            transfer.Transfer(value, "data");
            PrepareTemporary(value);
        }
        if (state.holder != nullptr)
            CopyIntoArray(slot, values, data.valueClass);
    }
    else if constexpr (kIsSafeRead<TF>)
    {
        ConversionFunction* converter = nullptr;
        if (transfer.BeginTransfer(data.fieldName, "vector", &converter, true) == SafeBinaryRead::kNotFound)
            return 0;
        // A stored field without an array, or with a count that cannot fit in the data left,
        // leaves the field's array as it is.
        int32_t count = 0;
        bool read = false;
        if (transfer.BeginArrayTransfer("Array", "Array", count))
        {
            // Every stored element takes at least one byte.
            if (count >= 0 &&
                static_cast<uint64_t>(count) <= transfer.GetCachedReader().GetRemainingSize() + 1)
            {
                read = true;
                values.resize(static_cast<size_t>(count));
                for (T& value : values)
                {
                    // An element stored under another type name is still read by its members.
                    if (transfer.BeginTransfer("data", T::GetTypeString(), &converter, true) !=
                        SafeBinaryRead::kNotFound)
                    {
                        SerializeTraits<T>::Transfer(value, transfer);
                        transfer.EndTransfer();
                    }
                    PrepareTemporary(value);
                }
            }
            else
                transfer.GetCachedReader().ReportOutOfBounds();
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
        if (read && state.holder != nullptr)
            CopyIntoArray(slot, values, data.valueClass);
    }
    else if constexpr (kIsRemap<TF>)
    {
        CopyOutOfArray(slot, values);
        if constexpr (kIsStyle<T>)
        {
            if (data.metaFlags != 0)
                transfer.PushMetaFlag(data.metaFlags);
            for (T& value : values)
                value.Transfer(transfer);
            if (data.metaFlags != 0)
                transfer.PopMetaFlag();
        }
        if (state.holder != nullptr)
            CopyIntoArray(slot, values, data.valueClass);
    }
    else
    {
        static_assert(kIsProxy<TF>);
        int32_t size = 0;
        T element;
        transfer.BeginTransfer(data.fieldName, "vector", nullptr, data.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", size, 0);
        transfer.Transfer(element, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    return 0;
}

template <class T> SerializationCommandFunction CommandFor(SerializationCommandKind kind, bool arrayElement)
{
    switch (kind & 0xFF)
    {
    case kSerializationKindStreamedRead:
        return arrayElement ? &StructuredArrayCommand<StreamedBinaryRead<false>, T>
                            : &StructuredFieldCommand<StreamedBinaryRead<false>, T>;
    case kSerializationKindStreamedReadSwapped:
        return arrayElement ? &StructuredArrayCommand<StreamedBinaryRead<true>, T>
                            : &StructuredFieldCommand<StreamedBinaryRead<true>, T>;
    case kSerializationKindStreamedWrite:
        return arrayElement ? &StructuredArrayCommand<StreamedBinaryWrite<false>, T>
                            : &StructuredFieldCommand<StreamedBinaryWrite<false>, T>;
    case kSerializationKindSafeRead:
        return arrayElement ? &StructuredArrayCommand<SafeBinaryRead, T>
                            : &StructuredFieldCommand<SafeBinaryRead, T>;
    case kSerializationKindProxy:
        return arrayElement ? &StructuredArrayCommand<ProxyTransfer, T>
                            : &StructuredFieldCommand<ProxyTransfer, T>;
    case kSerializationKindRemapPPtr & 0xFF:
        return arrayElement ? &StructuredArrayCommand<RemapPPtrTransfer, T>
                            : &StructuredFieldCommand<RemapPPtrTransfer, T>;
    default:
        return nullptr;
    }
}

// --- Internal calls of the managed classes ---

// The record field's offset in each class, kept from the first construction: finalisers may
// run Cleanup while the runtime shuts down, and then it asks the runtime nothing.
template <class T> std::atomic<int32_t> gRecordOffset{-1};

template <class T> void** TypedRecordSlot(MonoObject* self)
{
    if (self == nullptr)
        return nullptr;
    int32_t offset = gRecordOffset<T>.load(std::memory_order_relaxed);
    if (offset < 0)
    {
        if (M().mono_class_get_field_from_name == nullptr)
            return nullptr;
        MonoClassField* field = RecordField(scripting_object_get_class(self));
        if (field == nullptr)
            return nullptr;
        offset = M().mono_field_get_offset(field);
        gRecordOffset<T>.store(offset, std::memory_order_relaxed);
    }
    return reinterpret_cast<void**>(reinterpret_cast<char*>(self) + offset);
}

// The records Init made and Cleanup has not freed. A wrapper may point into another record
// (an offset of a style): its Cleanup must not free that. Finalisers run Cleanup on the
// runtime's finaliser thread, hence the lock.
std::mutex gOwnedRecordsLock;
std::unordered_set<const void*>& OwnedRecords()
{
    static std::unordered_set<const void*> records;
    return records;
}

template <class T> void InitRecord(MonoObject* self)
{
    void** slot = TypedRecordSlot<T>(self);
    if (slot == nullptr || *slot != nullptr)
        return;
    T* record = new T();
    {
        std::lock_guard<std::mutex> lock(gOwnedRecordsLock);
        OwnedRecords().insert(record);
    }
    *slot = record;
}

template <class T> void CleanupRecord(MonoObject* self)
{
    void** slot = TypedRecordSlot<T>(self);
    if (slot == nullptr || *slot == nullptr)
        return;
    T* record = static_cast<T*>(*slot);
    *slot = nullptr;
    {
        std::lock_guard<std::mutex> lock(gOwnedRecordsLock);
        if (OwnedRecords().erase(record) == 0)
            return;
    }
    delete record;
}

// A new style with a copy of every field of the other one, its name included. The record is
// made before the source is tested; a null source or source record raises "GetRef".
void GUIStyle_InitCopy(MonoObject* self, MonoObject* other)
{
    InitRecord<GUIStyle>(self);
    const GUIStyle* source = RecordOf<GUIStyle>(other);
    if (source == nullptr)
        Scripting::RaiseNullException("GetRef");
    if (GUIStyle* target = RecordOf<GUIStyle>(self))
        *target = *source;
}

struct Binding
{
    const char* name;
    const void* function;
};
const Binding kStructuredBindings[] = {
    {"ZelvaEngine.AnimationCurve::Cleanup", reinterpret_cast<const void*>(&CleanupRecord<AnimationCurve>)},
    {"ZelvaEngine.GUIStyle::Init", reinterpret_cast<const void*>(&InitRecord<GUIStyle>)},
    {"ZelvaEngine.GUIStyle::InitCopy", reinterpret_cast<const void*>(&GUIStyle_InitCopy)},
    {"ZelvaEngine.GUIStyle::Cleanup", reinterpret_cast<const void*>(&CleanupRecord<GUIStyle>)},
    {"ZelvaEngine.RectOffset::Init", reinterpret_cast<const void*>(&InitRecord<RectOffset>)},
    {"ZelvaEngine.RectOffset::Cleanup", reinterpret_cast<const void*>(&CleanupRecord<RectOffset>)},
};

// The gradient's record calls open core table 7.
#define GRADIENT_RECORD_BINDINGS(X)                                                                          \
    X("ZelvaEngine.Gradient::Init", InitRecord<Gradient>)                                                    \
    X("ZelvaEngine.Gradient::Cleanup", CleanupRecord<Gradient>)
ZELVA_DEFINE_BINDING_TABLE(kGradientRecordBindings, GRADIENT_RECORD_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGradientRecordBindingTable, kGradientRecordBindings)

void InitAnimationCurveRecord(MonoObject* self)
{
    InitRecord<AnimationCurve>(self);
}

void* GetStructuredRecord(MonoObject* wrapper)
{
    void** slot = RecordSlot(wrapper);
    return slot != nullptr ? *slot : nullptr;
}

SerializationCommandFunction SelectStructuredFieldCommand(SerializationCommandKind kind, MonoClass* klass,
                                                          const CommonScriptingClasses& common,
                                                          bool arrayElement, bool& handlesReferences)
{
    handlesReferences = false;
    if (klass == nullptr)
        return nullptr;
    if (klass == common.animationCurve)
        return CommandFor<AnimationCurve>(kind, arrayElement);
    if (klass == common.gradient)
        return CommandFor<Gradient>(kind, arrayElement);
    if (klass == common.rectOffset)
        return CommandFor<RectOffset>(kind, arrayElement);
    if (klass == common.guiStyle)
    {
        handlesReferences = true;
        return CommandFor<GUIStyle>(kind, arrayElement);
    }
    return nullptr;
}

void RegisterStructuredTypeBindings()
{
    if (M().mono_add_internal_call == nullptr)
        return;
    for (const Binding& binding : kStructuredBindings)
        M().mono_add_internal_call(binding.name, binding.function);
}
