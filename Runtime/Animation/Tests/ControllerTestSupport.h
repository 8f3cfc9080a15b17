#pragma once
// Set-up shared by the controller tests: TreeBuilder makes a small well-formed controller
// constant (one layer, one state machine of n states, each with one clip blend tree and one
// transition to the next state, and an entry selector) in a block allocator; ReadStoredLayout
// reads a record stored in an older layout through the tolerant reader.

#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstdint>

namespace
{
// A controller of one layer and one state machine with `states` states of one motion set,
// each with one blend tree of one clip node, and one entry selector.
struct TreeBuilder
{
    ChainedBlockAllocator ownAllocator{4096};
    ChainedBlockAllocator& allocator;
    ControllerConstant* constant = nullptr;

    template <class T> T& AddRecord(OffsetPtr<OffsetPtr<T>>& array, uint32_t index)
    {
        T* record = NewBlobRecord<T>(allocator);
        array.Get()[index].Set(record);
        return *record;
    }

    // In its own allocator, or in the one given (a controller's).
    explicit TreeBuilder(uint32_t states, ChainedBlockAllocator* into = nullptr)
        : allocator(into != nullptr ? *into : ownAllocator)
    {
        constant = NewBlobRecord<ControllerConstant>(allocator);
        AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
        AddRecord(constant->m_LayerArray, 0);
        AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
        StateMachineConstant& machine = AddRecord(constant->m_StateMachineArray, 0);
        machine.m_MotionSetCount = 1;
        AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, states, allocator);
        for (uint32_t s = 0; s < states; ++s)
        {
            StateConstant& state = AddRecord(machine.m_StateConstantArray, s);
            state.m_NameID = 100 + s;
            state.m_PathID = 200 + s;
            state.m_FullPathID = 300 + s;
            AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1,
                              allocator);
            AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
            BlendTreeConstant& tree = AddRecord(state.m_BlendTreeConstantArray, 0);
            AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
            AddRecord(tree.m_NodeArray, 0).m_ClipID = 0;
            AllocateBlobArray(state.m_TransitionConstantCount, state.m_TransitionConstantArray, 1, allocator);
            AddRecord(state.m_TransitionConstantArray, 0).m_DestinationState = (s + 1) % states;
        }
        AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1,
                          allocator);
        SelectorStateConstant& entry = AddRecord(machine.m_SelectorStateConstantArray, 0);
        entry.m_IsEntry = true;
        AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
        AddRecord(entry.m_TransitionConstantArray, 0).m_Destination = 0;
    }
    StateMachineConstant& Machine() { return BlobRecordAt(constant->m_StateMachineArray, 0); }
    StateConstant& State(uint32_t s) { return BlobRecordAt(Machine().m_StateConstantArray, s); }
    BlendTreeNodeConstant& Node(uint32_t s)
    {
        return BlobRecordAt(BlobRecordAt(State(s).m_BlendTreeConstantArray, 0).m_NodeArray, 0);
    }
};

// Writes the old record with its own type tree and reads it into the current record with the
// tolerant reader.
template <class Current, class Stored>
Current* ReadStoredLayout(Stored& stored, ChainedBlockAllocator& storedAllocator,
                          ChainedBlockAllocator& allocator)
{
    TypeTree tree;
    {
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        proxy.Transfer(stored, "value");
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(stored, bytes, 0, &storedAllocator);
    Current* current = NewBlobRecord<Current>(allocator);
    streamtest::ReadSafeBinary(*current, tree.Root(), bytes, 0, &allocator, "value");
    return current;
}
} // namespace
