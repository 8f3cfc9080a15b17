#pragma once
// Transfer of a script's serialized fields. A flat list of commands, one or more per
// serialized field, is built once per script class and transfer back end by walking the
// class through the runtime's reflection functions, kept in a cache owned by the script
// cache, and run against the managed instance and the back end for every transfer.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

struct CommonScriptingClasses;
struct MonoScriptCache;
template <bool kSwap> class StreamedBinaryRead;
template <bool kSwap> class StreamedBinaryWrite;
class SafeBinaryRead;
class ProxyTransfer;
class RemapPPtrTransfer;

// Low byte: the back end; high byte: flags (bit 0 of the high byte marks a list that keeps
// only the commands dealing with object references).
typedef uint16_t SerializationCommandKind;
enum : SerializationCommandKind
{
    kSerializationKindStreamedRead = 1,
    kSerializationKindStreamedReadSwapped = 2,
    kSerializationKindStreamedWrite = 3,
    kSerializationKindSafeRead = 5,
    kSerializationKindProxy = 6,
    kSerializationKindRemapPPtr = 0x107,
    kSerializationKindReferencesOnlyFlag = 0x100
};

// The size of the runtime's object header on this platform (vtable and sync words): raw
// value data of a structure lies this much before the field offset the runtime reports.
constexpr size_t kMonoObjectHeaderSize = 2 * sizeof(void*);

struct SerializationCommandState;
typedef uint32_t (*SerializationCommandFunction)(const void* payload, SerializationCommandState& state);

// The payload of a command that stands for one field.
struct FieldCommandData
{
    MonoClassField* field;
    const char* fieldName;
    // Name of the class of the field's declared type; names nested objects in type trees.
    const char* typeName;
    MonoClass* fieldClass;
    int32_t typeCode;
    // Counted from the start of a boxed object, header included.
    int32_t fieldOffset;
    uint32_t metaFlags;
    // The field's class for a single field, the element's for an array or list field.
    MonoClass* valueClass;
    int32_t valueTypeCode;
    // Arrays and lists of serializable classes only.
    const char* elementClassName;
    // Arrays and lists only: the per-element command the array wrapper calls.
    SerializationCommandFunction elementCommand;
    // Nested objects and arrays of classes: the commands directly following this one that
    // describe one object of the nested or element class.
    int32_t subListLength;
};

// The payload of an ISerializationCallbackReceiver command.
struct SerializationCallbackCommandData
{
    ScriptingMethodMono method;
    bool isBeforeSerialize;
    bool isAfterDeserialize;
};

// Room for the larger payload; holds pointers, so it is sized for 64-bit (pinned by tests).
constexpr size_t kSerializationCommandPayloadSize = 96;
static_assert(sizeof(FieldCommandData) <= kSerializationCommandPayloadSize);
static_assert(sizeof(SerializationCallbackCommandData) <= kSerializationCommandPayloadSize);

struct SerializationCommand
{
    SerializationCommandFunction function;
    alignas(8) unsigned char payload[kSerializationCommandPayloadSize];

    const FieldCommandData& Field() const { return *reinterpret_cast<const FieldCommandData*>(payload); }
};

struct SerializationCommandList
{
    dynamic_array<SerializationCommand> commands{kMemDynamicArray};
    // Set once the depth warning was logged while building this list (and the lists it
    // carries on from).
    bool depthWarningGiven = false;
};

struct SerializationCommandIterator
{
    const SerializationCommand* first;
    const SerializationCommand* current;
    const SerializationCommand* end;
};

// The managed array of an array or list field and its element count (-1: no array).
struct ScriptArraySlot
{
    MonoArray* array = nullptr;
    int32_t count = -1;
};

// What a command sees while a list runs.
struct SerializationCommandState
{
    // True when holder is a boxed object; false when it is raw value data of a structure.
    bool holderIsObject;
    // Null when there is no instance (type-tree generation without an object).
    void* holder;
    MonoClass* holderClass;
    SerializationCommandIterator* iterator;
    // The back end (StreamedBinaryRead<0>, ..., RemapPPtrTransfer).
    void* transfer;
    // Array and list element commands only.
    ScriptArraySlot* arraySlot;
};

// The address of a field of the running state's holder.
inline void* ScriptFieldAddress(const SerializationCommandState& state, const FieldCommandData& data)
{
    char* base = static_cast<char*>(state.holder) + data.fieldOffset;
    return state.holderIsObject ? base : base - kMonoObjectHeaderSize;
}

constexpr int kSerializationCommandCacheSlots = 7;

// The lists of one script class, one per cached kind.
struct SerializationCommandCache
{
    struct Slot
    {
        SerializationCommandKind kind = 0;
        dynamic_array<SerializationCommand> commands{kMemDynamicArray};
    };
    int32_t count = 0;
    Slot slots[kSerializationCommandCacheSlots];
};

struct SerializationCommandBuildContext
{
    MonoClass* klass;
    const CommonScriptingClasses* common;
    int32_t depth;
    SerializationCommandKind kind;
};

// Entry points of the behaviour's transfer, after its native fields.
void TransferScriptData(StreamedBinaryRead<false>& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache);
void TransferScriptData(StreamedBinaryRead<true>& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache);
void TransferScriptData(StreamedBinaryWrite<false>& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache);
void TransferScriptData(SafeBinaryRead& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache);
void TransferScriptData(ProxyTransfer& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache);
void TransferScriptData(RemapPPtrTransfer& transfer, MonoObject* instance, MonoClass* klass,
                        MonoScriptCache* cache);

// The cached list of the kind (the cache is built on first use); null without a script
// cache or for a kind that is not cached.
const dynamic_array<SerializationCommand>* GetSerializationCommands(MonoScriptCache* cache,
                                                                    SerializationCommandKind kind);
SerializationCommandCache* BuildSerializationCommandCache(MonoClass* klass);
void DestroySerializationCommandCache(SerializationCommandCache* cache);

// Runs the commands from the iterator's current one to its end; the last command's result.
uint32_t ExecuteSerializationCommands(SerializationCommandIterator& iterator, void* transfer,
                                      bool holderIsObject, void* holder, MonoClass* holderClass);

void AppendSerializationCommand(SerializationCommandList& list, const SerializationCommand& command);
void AppendSerializationCommands(SerializationCommandList& list, const SerializationCommandList& other);

// Builders, one per back end: append the commands of the context's class and its bases.
template <class TransferFunction>
void BuildSerializationCommands(const SerializationCommandBuildContext& context,
                                SerializationCommandList& list, bool isBaseClass);

// --- Field selection rules ---

struct ScriptFieldCandidate
{
    MonoClassField* field = nullptr;
    MonoClass* fieldClass = nullptr;
    MonoType* type = nullptr;
    int32_t typeCode = 0;
    uint32_t attributes = 0;
    const char* name = nullptr;
    SerializationCommandKind kind = 0;
    uint32_t metaFlags = 0;
    int32_t depth = 0;
    const CommonScriptingClasses* common = nullptr;
    // Arrays and lists: the element's class and type code.
    MonoClass* elementClass = nullptr;
    int32_t elementTypeCode = 0;
};

// Managed type codes.
enum ScriptTypeCode
{
    kScriptTypeBoolean = 2,
    kScriptTypeChar = 3,
    kScriptTypeI1 = 4,
    kScriptTypeU1 = 5,
    kScriptTypeI2 = 6,
    kScriptTypeU2 = 7,
    kScriptTypeI4 = 8,
    kScriptTypeU4 = 9,
    kScriptTypeI8 = 10,
    kScriptTypeU8 = 11,
    kScriptTypeR4 = 12,
    kScriptTypeR8 = 13,
    kScriptTypeString = 14,
    kScriptTypeValueType = 17,
    kScriptTypeClass = 18,
    kScriptTypeGenericInstance = 21,
    kScriptTypeSZArray = 29
};

// Whether the field is serialized; sets the candidate's meta flags. The list carries the
// depth-warning flag.
bool IsSerializableScriptField(SerializationCommandList& list, MonoClass* declaringClass, int32_t depth,
                               ScriptFieldCandidate& candidate, const CommonScriptingClasses& common);
// Whether the class may be serialized by value as a nested object.
bool IsSerializableScriptClass(MonoClass* klass);
bool IsArrayOrGenericList(MonoClass* klass);
void LogSerializationDepthExceeded(MonoClass* declaringClass);

// Reads and writes a plain array field or a List field (backing array "_items", count
// "_size").
struct ArrayFieldAccessor
{
    MonoClassField* arrayField = nullptr;
    bool arrayHolderIsObject = true;
    void* arrayHolder = nullptr;
    MonoClass* elementClass = nullptr;
    bool isArray = true;
    MonoClassField* listField = nullptr;
    MonoClassField* listSizeField = nullptr;
    MonoClass* listClass = nullptr;
    const SerializationCommandState* outer = nullptr;
    MonoObject* list = nullptr;

    ArrayFieldAccessor(const SerializationCommandState* state, MonoClassField* field, MonoClass* fieldClass);
    ScriptArraySlot Get();
    void Set(const ScriptArraySlot& slot);
};
