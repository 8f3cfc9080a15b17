/*
 * Builds and frees the run-time records of an animation controller (memory, input, workspace, clip
 * memory) from its constant records, and also assembles those constants and looks things up in
 * them. Creation goes from the outer record down to its arrays and nested records; when an
 * allocation fails, what was already made is released and null comes back. Arrays in constants and
 * memory hang on self-relative offsets, while inputs, workspaces and animation sets use plain
 * pointers. That lets a ControllerMemory be written through BlobWrite into one flat block and used
 * from there. Every record has to be destroyed with the allocator that made it.
 */
#include "Runtime/Animation/ControllerMemory.h"

#include "Runtime/Animation/ValueArrayOperations.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/SafeBinaryRead.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Zeroed storage for `count` elements, null for 0 (and when it cannot be had).
template <class T> T* ZeroedArray(uint32_t count, BlobAllocator& allocator, size_t alignment = alignof(T))
{
    // Null has two meanings here, so callers that must tell an empty array from a failed
    // allocation also test the count, as in `machines == 0 || pointer != nullptr`.
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(size_t(count) * sizeof(T), alignment);
    if (memory != nullptr)
        std::memset(memory, 0, size_t(count) * sizeof(T));
    return static_cast<T*>(memory);
}

// An OffsetPtr array of `count` slots naming the given records (a null record gives a null
// offset); false when storage cannot be had.
template <class T>
bool FillRecordArray(OffsetPtr<OffsetPtr<T>>& data, uint32_t& countField, T* const* records, uint32_t count,
                     BlobAllocator& allocator)
{
    // The fields are reset first and filled last, so a failure leaves a null array with count 0, a
    // state the Destroy functions can handle without a special case.
    countField = 0;
    data.Set(nullptr);
    if (count == 0)
        return true;
    OffsetPtr<T>* slots = ZeroedArray<OffsetPtr<T>>(count, allocator);
    if (slots == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each slot is constructed and set at its final address because an offset is measured from
        // the slot itself; filling a temporary and copying its bytes here would make it point
        // elsewhere.
        new (slots + i) OffsetPtr<T>();
        slots[i].Set(records != nullptr ? records[i] : nullptr);
    }
    data.Set(slots);
    countField = count;
    return true;
}

// Single place where stored indices are checked: an index out of range, a null array and a null
// slot all come back as null. Callers rely on this and pass indices straight from the data,
// including negative ones cast to unsigned, which become too large for the count.
template <class T> const T* RecordAt(const OffsetPtr<OffsetPtr<T>>& data, uint32_t count, uint32_t index)
{
    return index < count && !data.IsNull() ? data.Get()[index].Get() : nullptr;
}

// Offset fields start on their own width in the running process's layout; the blob writer
// places fields at 4 bytes, so the gap after a 4-byte count is written out as padding.
void AlignOffsetField(BlobWrite& transfer)
{
    // With 8-byte pointers, a count written at offset 0 leaves the writer at 4, so four zero bytes
    // follow and the offset field starts at 8. With 4-byte pointers offset 4 already fits and
    // nothing is added.
    while (transfer.GetActiveOffset() % transfer.PointerSize() != 0)
    {
        uint8_t zero = 0;
        transfer.Transfer(zero, "pad");
    }
}

template <class T>
void TransferArrayField(BlobWrite& transfer, uint32_t& count, OffsetPtr<T>& data, size_t alignment)
{
    // Count, gap, then offset is the order in which the records hold these pairs. The array
    // transfer also takes its length from `count`, so both must agree before this is called.
    transfer.Transfer(count, "count");
    AlignOffsetField(transfer);
    transfer.TransferOffsetPtrArray(data, count, alignment);
}

// The parameter values as the blob writer lays them out.
struct ValueArrayBlob
{
    // A reference, so the wrapper must not outlive the array it describes; it is made on the stack
    // for one transfer.
    ValueArray& values;
    static constexpr size_t kBlobAlignment = alignof(ValueArray);
    static size_t BlobSize(size_t) { return sizeof(ValueArray); }
    void Transfer(BlobWrite& transfer)
    {
        // Bool values are packed at 1 byte, ints and floats at 4, and positions, quaternions and
        // scales at 16. The sequence has to follow the member order of ValueArray, since the
        // written bytes are later used as one in place.
        TransferArrayField(transfer, values.m_BoolCount, values.m_BoolValues, 1);
        TransferArrayField(transfer, values.m_IntCount, values.m_IntValues, 4);
        TransferArrayField(transfer, values.m_FloatCount, values.m_FloatValues, 4);
        TransferArrayField(transfer, values.m_PositionCount, values.m_PositionValues, 16);
        TransferArrayField(transfer, values.m_QuaternionCount, values.m_QuaternionValues, 16);
        TransferArrayField(transfer, values.m_ScaleCount, values.m_ScaleValues, 16);
    }
};

// Every motion set of a state machine belongs to a layer, so a machine claiming more motion
// sets than the controller has layers comes from broken data; its records are not made (the
// counts are stored values, and the arrays would be sized by them).
bool MotionSetCountsFit(const ControllerConstant& constant)
{
    for (uint32_t s = 0; s < constant.m_StateMachineCount; ++s)
    {
        const StateMachineConstant* machine =
            RecordAt(constant.m_StateMachineArray, constant.m_StateMachineCount, s);
        // The limit is at least 1, so a controller with no layers may still have machines with one
        // motion set. With 2 layers, a machine claiming 2 motion sets passes and one claiming 3
        // fails the whole controller. Null machine slots are passed over.
        if (machine != nullptr && machine->m_MotionSetCount > std::max(constant.m_LayerCount, 1u))
        {
            ErrorString(
                Format("Controller state machine %u claims %u motion sets for %u layers; its run-time "
                       "records are not made",
                       s, machine->m_MotionSetCount, constant.m_LayerCount)
                    .c_str());
            return false;
        }
    }
    return true;
}

// Counts bools and triggers together, so a table with one bool, two triggers and an int gives 3. A
// null table or a table without an array gives 0.
uint32_t TriggerCount(const ValueArrayConstant* values)
{
    uint32_t count = 0;
    for (uint32_t i = 0; values != nullptr && !values->m_ValueArray.IsNull() && i < values->m_ValueArraySize;
         ++i)
    {
        const uint32_t type = values->m_ValueArray.Get()[i].m_Type;
        count += (type == kValueBool || type == kValueTrigger) ? 1 : 0;
    }
    return count;
}
} // namespace

// The order and width of these transfers form the memory layout of the record:
// CopyControllerMemoryToBlock casts the written bytes back to the struct. A member that is added,
// moved or resized in the struct needs the same change here, or the fields after it are read from
// the wrong place.
void StateMachineMemory::Transfer(BlobWrite& transfer)
{
    TransferArrayField(transfer, m_MotionSetCount, m_MotionSetAutoWeightArray, 4);
    transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
    transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
    transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
    transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
    transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
    transfer.Transfer(m_TransitionType, "m_TransitionType");
    transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
    transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
    transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
    transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
    transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
    transfer.Transfer(m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
    transfer.Transfer(m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
    transfer.Transfer(m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
    transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
    transfer.Transfer(m_TransitionTime, "m_TransitionTime");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
    transfer.Transfer(m_InTransition, "m_InTransition");
    transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
    transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
    transfer.Transfer(m_FixedTransition, "m_FixedTransition");
}

// Bound to the struct layout in the same way as StateMachineMemory::Transfer. The nested machine
// records are reached through the offset array, so one call writes the whole tree.
void ControllerMemory::Transfer(BlobWrite& transfer)
{
    TransferArrayField(transfer, m_StateMachineCount, m_StateMachineMemory,
                       alignof(OffsetPtr<StateMachineMemory>));
    TransferArrayField(transfer, m_LayerCount, m_LayerWeights, 4);
    AlignOffsetField(transfer);
    // A missing value array is written as a null pointer with no data behind it. Otherwise the
    // pointer is followed by the values, written through the wrapper that supplies their layout.
    if (m_Values.IsNull())
        transfer.TransferPtrImpl(false, nullptr, ValueArrayBlob::kBlobAlignment);
    else
    {
        transfer.TransferPtrImpl(true, nullptr, ValueArrayBlob::kBlobAlignment);
        ValueArrayBlob values{*m_Values.Get()};
        transfer.Transfer(values, "data");
    }
    // Goes through a 32-bit local so that the field takes four bytes in the blob; the local is
    // only a copy, so the member is not touched by the transfer.
    uint32_t firstEval = m_FirstEval;
    transfer.Transfer(firstEval, "m_FirstEval");
    transfer.Transfer(m_InPlayback, "m_InPlayback");
}

// The goto requests form one zeroed array with an entry per layer, indexed by layer. A controller
// without layers gets an input whose request array is not allocated, which is no failure.
ControllerInput* CreateControllerInput(const ControllerConstant& constant, BlobAllocator& allocator)
{
    ControllerInput* input = NewBlobRecord<ControllerInput>(allocator);
    if (input == nullptr)
        return nullptr;
    // A multiplier of zero would stop playback, so the neutral value is set explicitly.
    input->m_SpeedMultiplier = 1.0f;
    if (constant.m_LayerCount != 0)
    {
        input->m_GotoStateRequests = ZeroedArray<GotoStateRequest>(constant.m_LayerCount, allocator);
        if (input->m_GotoStateRequests == nullptr)
        {
            // Nothing else hangs on the input at this point, so freeing the record alone is
            // enough.
            allocator.Free(input);
            return nullptr;
        }
    }
    return input;
}

// The request array goes first, because its pointer is read from the record that is freed after
// it.
void DestroyControllerInput(ControllerInput* input, BlobAllocator& allocator)
{
    if (input == nullptr)
        return;
    ReleaseBlob(input->m_GotoStateRequests, allocator);
    allocator.Free(input);
}

// Makes the memory in the state it has before the first evaluation: default parameter values,
// default layer weights and each machine in its default state. The constant is only read and no
// pointer to it is kept in the fields set here. The result is a tree of separate allocations, to
// be released with DestroyControllerMemory.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, BlobAllocator& allocator)
{
    // Checked before anything is allocated, so a rejected controller needs no cleanup.
    if (!MotionSetCountsFit(constant))
        return nullptr;
    ControllerMemory* memory = NewBlobRecord<ControllerMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    bool ok = true;
    if (constant.m_StateMachineCount != 0)
    {
        OffsetPtr<StateMachineMemory>* slots =
            ZeroedArray<OffsetPtr<StateMachineMemory>>(constant.m_StateMachineCount, allocator);
        ok = slots != nullptr;
        if (ok)
        {
            // The slots are attached while still zeroed, before any machine record exists. If a
            // later step fails, DestroyControllerMemory can walk them and finds null for the
            // machines that were not reached.
            memory->m_StateMachineMemory.Set(slots);
            memory->m_StateMachineCount = constant.m_StateMachineCount;
        }
    }
    if (ok && constant.m_LayerCount != 0)
    {
        float* weights = ZeroedArray<float>(constant.m_LayerCount, allocator);
        ok = weights != nullptr;
        if (ok)
        {
            memory->m_LayerWeights.Set(weights);
            memory->m_LayerCount = constant.m_LayerCount;
        }
    }
    // A controller without a parameter table gets a value array made from an empty table, so
    // m_Values is non-null in every memory that this function returns.
    const ValueArrayConstant empty;
    const ValueArrayConstant& table = constant.m_Values.IsNull() ? empty : *constant.m_Values.Get();
    ValueArray* values = ok ? CreateValueArray(table, allocator) : nullptr;
    ok = ok && values != nullptr;
    if (ok)
    {
        memory->m_Values.Set(values);
        // Defaults are optional; without them the values stay as CreateValueArray left them. The
        // copy needs both arrays to have the same shape, so the defaults must have been built for
        // this table.
        if (const ValueArray* defaults = constant.m_DefaultValues.Get())
            CopyValueArray(*defaults, *values);
        for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
        {
            const LayerConstant* layer = RecordAt(constant.m_LayerArray, constant.m_LayerCount, i);
            memory->m_LayerWeights.Get()[i] = layer != nullptr ? layer->m_DefaultWeight : 0.0f;
        }
        // Stops at the first record that cannot be made; its slot is set to null and the later
        // ones remain zeroed, which is what the cleanup below expects.
        for (uint32_t s = 0; ok && s < memory->m_StateMachineCount; ++s)
        {
            const StateMachineConstant* machine =
                RecordAt(constant.m_StateMachineArray, constant.m_StateMachineCount, s);
            // A null machine slot still gets a memory record, built from a default-constructed
            // constant, so index s names the same machine in the memory and in the constant and no
            // slot is null after success.
            const StateMachineConstant none;
            StateMachineMemory* record =
                CreateStateMachineMemory(machine != nullptr ? *machine : none, allocator);
            ok = record != nullptr;
            memory->m_StateMachineMemory.Get()[s].Set(record);
        }
    }
    if (!ok)
    {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

// Works on partly built memory as well, since CreateControllerMemory calls it on failure. It
// releases each array as its own allocation, so it must not be given a result of
// CopyControllerMemoryToBlock: there the arrays lie inside one block, which goes back with a
// single Free.
void DestroyControllerMemory(ControllerMemory* memory, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    // The machine records go before the slot array, as the slots hold the only way to reach them.
    for (uint32_t s = 0; !memory->m_StateMachineMemory.IsNull() && s < memory->m_StateMachineCount; ++s)
        DestroyStateMachineMemory(memory->m_StateMachineMemory.Get()[s].Get(), allocator);
    DestroyValueArray(memory->m_Values.Get(), allocator);
    ReleaseBlob(memory->m_LayerWeights.Get(), allocator);
    ReleaseBlob(memory->m_StateMachineMemory.Get(), allocator);
    allocator.Free(memory);
}

// Allocates the scratch storage for evaluating the controller, sized for the largest case in the
// constant so that evaluation can reuse it. The output and workspace arrays run parallel to the
// state machine array: entry s belongs to machine s.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, BlobAllocator& allocator)
{
    if (!MotionSetCountsFit(constant))
        return nullptr;
    ControllerWorkspace* workspace = NewBlobRecord<ControllerWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t machines = constant.m_StateMachineCount;
    // Stored before the two arrays are known to exist. DestroyControllerWorkspace therefore tests
    // each array for null inside its loop and does not trust the count alone.
    workspace->m_StateMachineCount = machines;
    workspace->m_StateMachineWorkspaces = ZeroedArray<StateMachineWorkspace*>(machines, allocator);
    workspace->m_StateMachineOutputs = ZeroedArray<StateMachineOutput*>(machines, allocator);
    bool ok = machines == 0 ||
              (workspace->m_StateMachineWorkspaces != nullptr && workspace->m_StateMachineOutputs != nullptr);
    // One weight buffer serves all machines, so it takes the largest motion set count: machines
    // with 1, 3 and 2 motion sets share a buffer of 3 floats. It holds the weights of one machine
    // at a time.
    uint32_t motionSets = 0;
    for (uint32_t s = 0; s < machines; ++s)
        if (const StateMachineConstant* machine = RecordAt(constant.m_StateMachineArray, machines, s))
            motionSets = std::max(motionSets, machine->m_MotionSetCount);
    workspace->m_MotionSetTimingWeights = ZeroedArray<float>(motionSets, allocator);
    ok = ok && (motionSets == 0 || workspace->m_MotionSetTimingWeights != nullptr);
    for (uint32_t s = 0; ok && s < machines; ++s)
    {
        const StateMachineConstant none;
        const StateMachineConstant* found = RecordAt(constant.m_StateMachineArray, machines, s);
        const StateMachineConstant& machine = found != nullptr ? *found : none;
        const uint32_t leaves = MaxBlendTreeNodeCount(machine);
        // Both results are stored before either is tested, so if only one of them could be made,
        // the cleanup still finds it through its slot.
        workspace->m_StateMachineOutputs[s] = CreateStateMachineOutput(machine, leaves, allocator);
        workspace->m_StateMachineWorkspaces[s] = CreateStateMachineWorkspace(machine, leaves, allocator);
        ok = workspace->m_StateMachineOutputs[s] != nullptr &&
             workspace->m_StateMachineWorkspaces[s] != nullptr;
    }
    // One byte per bool or trigger parameter, not per parameter of the table; an index into the
    // marks therefore counts only these two types.
    const uint32_t triggers = TriggerCount(constant.m_Values.Get());
    workspace->m_TriggerResetMarks = ZeroedArray<uint8_t>(triggers, allocator, 1);
    ok = ok && (triggers == 0 || workspace->m_TriggerResetMarks != nullptr);
    if (!ok)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// Accepts a workspace in which any of the arrays or nested records is missing. Nested records are
// released before the arrays that name them, and the workspace itself last.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    PrefetchBlobs({workspace->m_MotionSetTimingWeights, workspace->m_TriggerResetMarks,
                   workspace->m_StateMachineOutputs, workspace->m_StateMachineWorkspaces});
    for (uint32_t s = 0; s < workspace->m_StateMachineCount; ++s)
    {
        if (workspace->m_StateMachineOutputs != nullptr)
            DestroyStateMachineOutput(workspace->m_StateMachineOutputs[s], allocator);
        if (workspace->m_StateMachineWorkspaces != nullptr)
            DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspaces[s], allocator);
    }
    ReleaseBlob(workspace->m_MotionSetTimingWeights, allocator);
    ReleaseBlob(workspace->m_TriggerResetMarks, allocator);
    ReleaseBlob(workspace->m_StateMachineOutputs, allocator);
    ReleaseBlob(workspace->m_StateMachineWorkspaces, allocator);
    allocator.Free(workspace);
}

// Replaces whatever the container held. Writing starts at offset 0 for the running process's own
// layout, so the bytes suit use in this process and not storage for another platform. The memory
// is taken by non-const reference because Transfer is a non-const method.
void WriteControllerMemoryBlob(ControllerMemory& memory, BlobWrite::container& block)
{
    block.clear();
    BlobWrite writer(block, 0, BlobWrite::kRunningProcessTarget);
    writer.Transfer(memory, "Base");
}

// Flattens the tree of allocations into one block. The source keeps its own storage and stays
// valid, and the caller owns the returned block.
ControllerMemory* CopyControllerMemoryToBlock(ControllerMemory& memory, BlobAllocator& allocator)
{
    // Temporary storage that ends with this function, which is why the bytes are copied into a
    // block from the caller's allocator.
    BlobWrite::container block(kMemTempAlloc);
    WriteControllerMemoryBlob(memory, block);
    // 16 is the strictest alignment asked for in the transfers above (positions, quaternions,
    // scales). Data at a multiple of 16 inside the blob stays aligned only if the block itself
    // starts on such an address.
    void* copy = allocator.Allocate(block.size(), 16);
    if (copy == nullptr)
        return nullptr;
    // Every offset in the block is relative to its own field, so the copy is valid where it lies.
    std::memcpy(copy, block.data(), block.size());
    return static_cast<ControllerMemory*>(copy);
}

// Lets a field stored under one name be read into the field of the other name for the given type.
// The second name of each pair is the one used by the code here, so renaming such a member means
// changing its entry too.
void RegisterControllerConstantNameConversions()
{
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterAllowNameConversion("StateConstant", "m_ID", "m_PathID");
}

// Looks at every state in each motion set and returns the node count of the largest blend tree.
// Null states and motion sets without a tree add nothing, so a machine with no trees gives 0.
// Trees of 3, 7 and 5 nodes give 7.
uint32_t MaxBlendTreeNodeCount(const StateMachineConstant& machine)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
    {
        const StateConstant* state = RecordAt(machine.m_StateConstantArray, machine.m_StateConstantCount, s);
        for (uint32_t m = 0; state != nullptr && m < machine.m_MotionSetCount; ++m)
            if (const BlendTreeConstant* tree = GetStateBlendTree(*state, m))
                largest = std::max(largest, tree->m_NodeCount);
    }
    return largest;
}

// Starts the machine in its default state with all motion set weights at 0. The index is copied
// without a range check against the state count; lookups through RecordAt give null for an index
// that is too large.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& machine, BlobAllocator& allocator)
{
    StateMachineMemory* memory = NewBlobRecord<StateMachineMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_CurrentStateIndex = int32_t(machine.m_DefaultState);
    if (machine.m_MotionSetCount != 0)
    {
        float* weights = ZeroedArray<float>(machine.m_MotionSetCount, allocator);
        if (weights == nullptr)
        {
            allocator.Free(memory);
            return nullptr;
        }
        // Array and count are set together after the allocation succeeded, so the count never
        // claims weights that do not exist.
        memory->m_MotionSetAutoWeightArray.Set(weights);
        memory->m_MotionSetCount = machine.m_MotionSetCount;
    }
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, BlobAllocator& allocator)
{
    DestroyOneArrayBlob(memory, allocator);
}

// Releases the weight array and then the record. Only valid for a record whose array is a separate
// allocation, as CreateStateMachineMemory makes it.
void DestroyOneArrayBlob(StateMachineMemory* record, BlobAllocator& allocator)
{
    if (record == nullptr)
        return;
    ReleaseBlob(record->m_MotionSetAutoWeightArray.Get(), allocator);
    allocator.Free(record);
}

// The output is a single record without arrays of its own here, so the machine and the capacity do
// not affect its size, and one release is enough to undo it.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant&, uint32_t, BlobAllocator& allocator)
{
    return NewBlobRecord<StateMachineOutput>(allocator);
}

void DestroyStateMachineOutput(StateMachineOutput* output, BlobAllocator& allocator)
{
    ReleaseBlob(output, allocator);
}

// Its size follows from the machine's own trees and motion set count; the numeric argument has no
// influence on it.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& machine, uint32_t,
                                                   BlobAllocator& allocator)
{
    StateMachineWorkspace* workspace = NewBlobRecord<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    // Any state may become active, so each motion set gets room for the largest tree in the
    // machine. The same number serves as leaf capacity, because a tree cannot have more leaves
    // than nodes. With trees of 3 and 7 nodes and two motion sets, both get a capacity of 7.
    const uint32_t maxNodes = MaxBlendTreeNodeCount(machine);
    workspace->m_BlendTrees =
        CreateBlendTreeWorkspaceSet(machine.m_MotionSetCount, maxNodes, maxNodes, allocator);
    if (workspace->m_BlendTrees == nullptr)
    {
        // CreateBlendTreeWorkspaceSet has already released its own parts when it returns null, so
        // only the outer record is left to free.
        allocator.Free(workspace);
        return nullptr;
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyBlendTreeWorkspaceSet(workspace->m_BlendTrees, allocator);
    allocator.Free(workspace);
}

// Makes three parallel arrays with one input, output and workspace per motion set. For 0 motion
// sets the arrays are null and the set is still valid, so a null result means failure and nothing
// else.
BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t nodeCapacity,
                                                   uint32_t leafCapacity, BlobAllocator& allocator)
{
    BlendTreeWorkspaceSet* set = NewBlobRecord<BlendTreeWorkspaceSet>(allocator);
    if (set == nullptr)
        return nullptr;
    set->m_Count = motionSetCount;
    set->m_Inputs = ZeroedArray<BlendTreeInput*>(motionSetCount, allocator);
    set->m_Outputs = ZeroedArray<BlendTreeOutput*>(motionSetCount, allocator);
    set->m_Workspaces = ZeroedArray<BlendTreeWorkspace*>(motionSetCount, allocator);
    bool ok = motionSetCount == 0 ||
              (set->m_Inputs != nullptr && set->m_Outputs != nullptr && set->m_Workspaces != nullptr);
    for (uint32_t m = 0; ok && m < motionSetCount; ++m)
    {
        // All three are stored before the test, so a set that fails halfway through motion set m
        // leaves its finished parts where the cleanup can find them; later slots are still null
        // from the zeroed allocation.
        set->m_Inputs[m] = CreateBlendTreeInput(allocator);
        set->m_Outputs[m] = CreateBlendTreeOutput(leafCapacity, allocator);
        set->m_Workspaces[m] = CreateBlendTreeWorkspace(nodeCapacity, allocator);
        ok = set->m_Inputs[m] != nullptr && set->m_Outputs[m] != nullptr && set->m_Workspaces[m] != nullptr;
    }
    if (!ok)
    {
        DestroyBlendTreeWorkspaceSet(set, allocator);
        return nullptr;
    }
    return set;
}

// Also used on a half-built set, where m_Count may be positive while an array is missing; hence
// the tests inside the loop.
void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    PrefetchBlobs({set->m_Inputs, set->m_Outputs, set->m_Workspaces});
    for (uint32_t m = 0; m < set->m_Count; ++m)
    {
        if (set->m_Inputs != nullptr)
            DestroyBlendTreeInput(set->m_Inputs[m], allocator);
        if (set->m_Outputs != nullptr)
            DestroyBlendTreeOutput(set->m_Outputs[m], allocator);
        if (set->m_Workspaces != nullptr)
            DestroyBlendTreeWorkspace(set->m_Workspaces[m], allocator);
    }
    ReleaseBlob(set->m_Inputs, allocator);
    ReleaseBlob(set->m_Outputs, allocator);
    ReleaseBlob(set->m_Workspaces, allocator);
    allocator.Free(set);
}

// The transitions and blend trees are linked, not copied: the caller still owns them and must keep
// them in place while the state is used, since the offsets point at their present addresses. A
// null transition list with a positive count gives that many null slots.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount,
                                   float speed, uint32_t speedParamID, bool ikOnFeet, bool writeDefaultValues,
                                   bool mirror, uint32_t mirrorParamID, float cycleOffset,
                                   uint32_t cycleOffsetParamID, BlendTreeConstant* const* blendTrees,
                                   uint32_t motionSetCount, uint32_t nameID, uint32_t pathID,
                                   uint32_t fullPathID, uint32_t tagID, bool loop, BlobAllocator& allocator)
{
    StateConstant* state = NewBlobRecord<StateConstant>(allocator);
    if (state == nullptr)
        return nullptr;
    bool ok = FillRecordArray(state->m_TransitionConstantArray, state->m_TransitionConstantCount, transitions,
                              transitionCount, allocator);
    // The non-null trees in motion-set order; each motion set's entry is its tree's position, or -1.
    uint32_t trees = 0;
    // Counted beforehand so that the tree array holds exactly the non-null trees. A null list
    // counts as no tree in any motion set.
    for (uint32_t m = 0; blendTrees != nullptr && m < motionSetCount; ++m)
        trees += blendTrees[m] != nullptr ? 1 : 0;
    if (ok && motionSetCount != 0)
    {
        int32_t* indices = ZeroedArray<int32_t>(motionSetCount, allocator);
        OffsetPtr<BlendTreeConstant>* slots = ZeroedArray<OffsetPtr<BlendTreeConstant>>(trees, allocator);
        ok = indices != nullptr && (trees == 0 || slots != nullptr);
        if (ok)
        {
            // For trees {A, null, B} the indices become {0, -1, 1} and the tree slots {A, B}.
            // GetStateBlendTree reads them the same way: motion set 2 gives index 1 and so B,
            // while motion set 1 gives -1 and so null.
            uint32_t next = 0;
            for (uint32_t m = 0; m < motionSetCount; ++m)
            {
                BlendTreeConstant* tree = blendTrees != nullptr ? blendTrees[m] : nullptr;
                indices[m] = tree != nullptr ? int32_t(next) : -1;
                if (tree != nullptr)
                    (new (slots + next++) OffsetPtr<BlendTreeConstant>())->Set(tree);
            }
            state->m_BlendTreeConstantIndexArray.Set(indices);
            state->m_BlendTreeConstantIndexCount = motionSetCount;
            state->m_BlendTreeConstantArray.Set(slots);
            state->m_BlendTreeConstantCount = trees;
        }
        else
        {
            // These two are not attached to the state yet, so DestroyStateConstant below cannot
            // reach them and they have to be released here.
            ReleaseBlob(indices, allocator);
            ReleaseBlob(slots, allocator);
        }
    }
    if (!ok)
    {
        DestroyStateConstant(state, allocator);
        return nullptr;
    }
    state->m_Speed = speed;
    state->m_SpeedParamID = speedParamID;
    state->m_IKOnFeet = ikOnFeet;
    state->m_WriteDefaultValues = writeDefaultValues;
    state->m_Mirror = mirror;
    state->m_MirrorParamID = mirrorParamID;
    state->m_CycleOffset = cycleOffset;
    state->m_CycleOffsetParamID = cycleOffsetParamID;
    state->m_NameID = nameID;
    state->m_PathID = pathID;
    state->m_FullPathID = fullPathID;
    state->m_TagID = tagID;
    state->m_Loop = loop;
    return state;
}

// Releases the three arrays and the state but not the transitions and trees they name, which may
// be shared and belong to whoever made them.
void DestroyStateConstant(StateConstant* state, BlobAllocator& allocator)
{
    if (state == nullptr)
        return;
    ReleaseBlob(state->m_TransitionConstantArray.Get(), allocator);
    ReleaseBlob(state->m_BlendTreeConstantIndexArray.Get(), allocator);
    ReleaseBlob(state->m_BlendTreeConstantArray.Get(), allocator);
    allocator.Free(state);
}

// Links existing state, transition and selector records into a new machine without taking
// ownership of them. The default state and motion set count are stored as given;
// MotionSetCountsFit compares the latter with the layer count when run-time records are made.
StateMachineConstant*
CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
                           TransitionConstant* const* anyStateTransitions, uint32_t anyStateTransitionCount,
                           SelectorStateConstant* const* selectorStates, uint32_t selectorStateCount,
                           uint32_t motionSetCount, BlobAllocator& allocator)
{
    StateMachineConstant* machine = NewBlobRecord<StateMachineConstant>(allocator);
    if (machine == nullptr)
        return nullptr;
    // The chain stops at the first array that fails. Arrays finished before that are already
    // attached to the machine, so destroying it releases them.
    const bool ok =
        FillRecordArray(machine->m_StateConstantArray, machine->m_StateConstantCount, states, stateCount,
                        allocator) &&
        FillRecordArray(machine->m_AnyStateTransitionConstantArray,
                        machine->m_AnyStateTransitionConstantCount, anyStateTransitions,
                        anyStateTransitionCount, allocator) &&
        FillRecordArray(machine->m_SelectorStateConstantArray, machine->m_SelectorStateConstantCount,
                        selectorStates, selectorStateCount, allocator);
    if (!ok)
    {
        DestroyStateMachineConstant(machine, allocator);
        return nullptr;
    }
    machine->m_DefaultState = defaultState;
    machine->m_MotionSetCount = motionSetCount;
    return machine;
}

// The states, transitions and selector states outlive this call; only the slot arrays and the
// machine are released.
void DestroyStateMachineConstant(StateMachineConstant* machine, BlobAllocator& allocator)
{
    if (machine == nullptr)
        return;
    ReleaseBlob(machine->m_StateConstantArray.Get(), allocator);
    ReleaseBlob(machine->m_AnyStateTransitionConstantArray.Get(), allocator);
    ReleaseBlob(machine->m_SelectorStateConstantArray.Get(), allocator);
    allocator.Free(machine);
}

// The arguments only choose which machine and which of its motion sets the layer plays. The other
// settings get fixed starting values, so a layer that needs a different mask or blending mode has
// to be changed on the returned record.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex,
                                   BlobAllocator& allocator)
{
    LayerConstant* layer = NewBlobRecord<LayerConstant>(allocator);
    if (layer == nullptr)
        return nullptr;
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    layer->m_BodyMask = HumanPoseMask();
    layer->m_LayerBlendingMode = kLayerBlendingModeOverride;
    layer->m_IKPass = true;
    layer->m_SyncedLayerAffectsTiming = false;
    return layer;
}

// Top of the constant tree. Layers, machines, parameter table and default values are linked by
// offset and remain the caller's, also when null is returned. The table and the defaults may be
// null; CreateControllerMemory handles both cases.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers,
                                             uint32_t stateMachineCount,
                                             StateMachineConstant* const* stateMachines,
                                             ValueArrayConstant* values, ValueArray* defaultValues,
                                             BlobAllocator& allocator)
{
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    const bool ok =
        FillRecordArray(constant->m_LayerArray, constant->m_LayerCount, layers, layerCount, allocator) &&
        FillRecordArray(constant->m_StateMachineArray, constant->m_StateMachineCount, stateMachines,
                        stateMachineCount, allocator);
    if (!ok)
    {
        DestroyBuiltControllerConstant(constant, allocator);
        return nullptr;
    }
    constant->m_Values.Set(values);
    constant->m_DefaultValues.Set(defaultValues);
    return constant;
}

// Meant for constants put together by CreateControllerConstant, whose slot arrays are separate
// allocations. The linked records are left alone, so the caller releases them itself.
void DestroyBuiltControllerConstant(ControllerConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    ReleaseBlob(constant->m_LayerArray.Get(), allocator);
    ReleaseBlob(constant->m_StateMachineArray.Get(), allocator);
    allocator.Free(constant);
}

// Resolves the transition index of the memory in one of two lists: the machine's any-state
// transitions or those of the source state. Index 2, for example, names a different transition in
// each, so the index means nothing without the source. Null comes back for a negative index or one
// that does not fit the list.
const TransitionConstant* GetActiveTransitionConstant(const StateMachineConstant& machine,
                                                      const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = uint32_t(memory.m_TransitionIndex);
    if (IsAnyStateTransition(memory))
        return RecordAt(machine.m_AnyStateTransitionConstantArray, machine.m_AnyStateTransitionConstantCount,
                        index);
    // The source index is not -1 here. Another negative value, such as -2, turns into 4294967294
    // as unsigned and is rejected by the range check in RecordAt.
    const StateConstant* source = RecordAt(machine.m_StateConstantArray, machine.m_StateConstantCount,
                                           uint32_t(memory.m_TransitionSourceStateIndex));
    return source != nullptr
               ? RecordAt(source->m_TransitionConstantArray, source->m_TransitionConstantCount, index)
               : nullptr;
}

// A source state index of exactly -1 says that the transition belongs to the machine and not to
// one state; other negative values do not count.
bool IsAnyStateTransition(const StateMachineMemory& memory)
{
    return memory.m_TransitionSourceStateIndex == -1;
}

// Goes from motion set to tree in two steps, through the index array and then the tree array that
// CreateStateConstant fills. Null means that the state has no tree for this motion set or that the
// stored index does not fit.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexCount || state.m_BlendTreeConstantIndexArray.IsNull())
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray.Get()[motionSet];
    // Tested before the cast to unsigned, since -1 is the regular mark for a motion set without a
    // tree.
    if (index < 0)
        return nullptr;
    return RecordAt(state.m_BlendTreeConstantArray, state.m_BlendTreeConstantCount, uint32_t(index));
}

// Makes a set with empty clip entries and null layer masks for the caller to fill in. What is
// later put into the masks and clip bindings is released by DestroyAnimationSet, so it must come
// from the same allocator.
AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount,
                                 BlobAllocator& allocator)
{
    AnimationSet* set = NewBlobRecord<AnimationSet>(allocator);
    if (set == nullptr)
        return nullptr;
    set->m_ClipConstant = ZeroedArray<AnimationSetClip>(clipCount, allocator);
    set->m_ParameterMap = ZeroedArray<int32_t>(parameterCount, allocator);
    set->m_LayerMasks = ZeroedArray<ValueArrayMask*>(layerCount, allocator);
    if ((clipCount != 0 && set->m_ClipConstant == nullptr) ||
        (parameterCount != 0 && set->m_ParameterMap == nullptr) ||
        (layerCount != 0 && set->m_LayerMasks == nullptr))
    {
        DestroyAnimationSet(set, allocator);
        return nullptr;
    }
    // The counts are stored once all three arrays exist, so a reader of the finished set can index
    // each array up to its count.
    set->m_ClipCount = clipCount;
    set->m_LayerCount = layerCount;
    set->m_ParameterCount = parameterCount;
    // Zeroed bytes are not enough for the clip entries; constructing them in place gives their
    // members the defaults that the type declares.
    for (uint32_t i = 0; i < clipCount; ++i)
        new (set->m_ClipConstant + i) AnimationSetClip();
    // An entry that has not been filled can thus be told from one that maps to index 0.
    std::fill(set->m_ParameterMap, set->m_ParameterMap + parameterCount, -1);
    return set;
}

// The set owns its layer masks, clip bindings and m_OwnedRecord, and they go with it. The clips
// that the entries point to are not released.
void DestroyAnimationSet(AnimationSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t l = 0; set->m_LayerMasks != nullptr && l < set->m_LayerCount; ++l)
        DestroyValueArrayMask(set->m_LayerMasks[l], allocator);
    // Bindings are reached through the clip entries, so they have to go before the entry array is
    // released.
    for (uint32_t c = 0; set->m_ClipConstant != nullptr && c < set->m_ClipCount; ++c)
        for (int32_t* binding : set->m_ClipConstant[c].m_Bindings)
            ReleaseBlob(binding, allocator);
    ReleaseBlob(set->m_ClipConstant, allocator);
    ReleaseBlob(set->m_ParameterMap, allocator);
    ReleaseBlob(set->m_LayerMasks, allocator);
    ReleaseBlob(set->m_OwnedRecord, allocator);
    allocator.Free(set);
}

// Makes the playback memory for each clip of the set plus one output buffer shared by all of them.
// The flag chooses where the curve counts come from: the number stored in the set's entry or the
// clip's own count.
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool useStoredCurveCounts,
                                             BlobAllocator& allocator)
{
    AnimationSetMemory* memory = NewBlobRecord<AnimationSetMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_ClipMemory = ZeroedArray<ClipMemory*>(set.m_ClipCount, allocator);
    bool ok = set.m_ClipCount == 0 || memory->m_ClipMemory != nullptr;
    if (ok)
        memory->m_ClipCount = set.m_ClipCount;
    uint32_t largest = 0;
    for (uint32_t c = 0; ok && c < set.m_ClipCount; ++c)
    {
        const AnimationSetClip& entry = set.m_ClipConstant[c];
        const Clip* clip = entry.m_Clip != nullptr ? entry.m_Clip->m_Clip.Get() : nullptr;
        // An entry without a clip is no failure; its slot stays null, so users of m_ClipMemory
        // must expect null entries.
        if (clip == nullptr)
            continue;
        const uint32_t count =
            useStoredCurveCounts ? entry.m_TotalUsedOptimizedCurveCount : clip->GetCurveCount();
        memory->m_ClipMemory[c] = CreateClipMemory(*clip, int32_t(count), allocator);
        ok = memory->m_ClipMemory[c] != nullptr;
        // The shared output has to hold the result of any clip: counts of 12, 40 and 7 give an
        // output for 40 curves. With no clips it is still created, for 0 curves.
        largest = std::max(largest, count);
    }
    if (ok)
    {
        memory->m_ClipOutput = CreateClipOutput(largest, allocator);
        ok = memory->m_ClipOutput != nullptr;
    }
    if (!ok)
    {
        DestroyAnimationSetMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

// Takes the clip count from the memory record itself, so it does not read the animation set. Null
// slots, left by entries without a clip or by a creation that stopped early, are passed on to
// DestroyClipMemory.
void DestroyAnimationSetMemory(AnimationSetMemory* memory, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    for (uint32_t c = 0; memory->m_ClipMemory != nullptr && c < memory->m_ClipCount; ++c)
        DestroyClipMemory(memory->m_ClipMemory[c], allocator);
    ReleaseBlob(memory->m_ClipMemory, allocator);
    DestroyClipOutput(memory->m_ClipOutput, allocator);
    allocator.Free(memory);
}
