/*
 * Finds states and parameters by ID with linear scans, and checks a whole controller tree without
 * changing it. The check starts at the layers, then goes through each state machine down to its
 * states, transitions, selector nodes and blend tree nodes, and ends with the default values. At
 * each level the arrays are tested for storage and null elements before their records are
 * resolved, so the order of the tests matters. The first failed test ends the walk: its false is
 * handed straight up through the callers.
 */
#include "Runtime/Animation/ControllerConstant.h"

#include <cstdio>

// All three IDs of one state are tested before the next state is looked at, so position beats the
// kind of match. If state 0 has name ID 7 and state 2 has full path ID 7, looking up 7 gives 0.
int32_t FindStateIndex(const StateMachineConstant& stateMachine, uint32_t id)
{
    // The null test covers a count without storage. The elements themselves are resolved untested,
    // so none may be null.
    for (uint32_t i = 0; i < stateMachine.m_StateConstantCount && !stateMachine.m_StateConstantArray.IsNull();
         ++i)
    {
        const StateConstant& state = BlobRecordAt(stateMachine.m_StateConstantArray, i);
        if (state.m_FullPathID == id || state.m_PathID == id || state.m_NameID == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// The result is the position in the table, not the entry's m_Index, which counts within its own
// kind of value. Of entries with equal IDs the first is found.
int32_t FindParameterIndex(const ValueArrayConstant* values, uint32_t id)
{
    // An entry stored with ID 0 is never found, because 0 is turned away before the scan.
    if (values == nullptr || id == 0 || values->m_ValueArray.IsNull())
        return -1;
    for (uint32_t i = 0; i < values->m_ValueArraySize; ++i)
        if (values->m_ValueArray.Get()[i].m_ID == id)
            return static_cast<int32_t>(i);
    return -1;
}

namespace
{
// The tree check: every breach is described once, by the first one met.
class TreeCheck
{
public:
    TreeCheck(uint32_t clipCount, std::string* problem) : m_ClipCount(clipCount), m_Problem(problem) {}

    // The result is false in every case, so callers can write `test || Fail(...)` as one
    // expression. A format may use up to three %u and nothing else; arguments it doesn't use are
    // ignored.
    bool Fail(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0)
    {
        if (m_Problem != nullptr)
        {
            char text[200];
            // Longer text is cut to 199 characters and still terminated.
            std::snprintf(text, sizeof(text), format, a, b, c);
            *m_Problem = text;
        }
        return false;
    }

    // A record array whose count is not 0 has storage and no null element.
    template <class T> bool Records(const OffsetPtr<OffsetPtr<T>>& data, uint32_t count, const char* name)
    {
        // With a count of 0 the pointer doesn't matter, since there is no element to visit.
        if (count == 0)
            return true;
        if (data.IsNull())
            return FailName(name);
        // Every slot is tested because BlobRecordAt later dereferences it without a test of its
        // own.
        for (uint32_t i = 0; i < count; ++i)
            if (data.Get()[i].IsNull())
                return FailName(name);
        return true;
    }
    // For arrays of plain values: only the storage is tested, and whether the values are in range
    // is left to the caller.
    template <class T> bool Plain(const OffsetPtr<T>& data, uint32_t count, const char* name)
    {
        return count == 0 || !data.IsNull() || FailName(name);
    }
    // Separate from Fail because the text takes a name, while Fail's arguments are numbers. The
    // same wording serves missing storage and a null element.
    bool FailName(const char* name)
    {
        if (m_Problem != nullptr)
            *m_Problem = std::string(name) + " has a count but no elements";
        return false;
    }

    bool Destination(uint32_t destination, const StateMachineConstant& machine, uint32_t machineIndex)
    {
        // Without this early return, "none" would fall through to the selector branch as index
        // 0xFFFFFFFF - 30000 and be refused.
        if (destination == kNoDestination)
            return true;
        if (IsStateDestination(destination))
            return destination < machine.m_StateConstantCount ||
                   Fail("state machine %u: destination %u is not one of its %u states", machineIndex,
                        destination, machine.m_StateConstantCount);
        // 30002 means selector node 2, so the machine needs at least three of them.
        return SelectorIndexOf(destination) < machine.m_SelectorStateConstantCount ||
               Fail("state machine %u: destination %u names no selector node (it has %u)", machineIndex,
                    destination, machine.m_SelectorStateConstantCount);
    }

    // Shared by the transitions of states and the any-state transitions, which use the same record
    // type.
    bool Transition(const TransitionConstant& transition, const StateMachineConstant& machine,
                    uint32_t machineIndex)
    {
        return Records(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount,
                       "a transition's conditions") &&
               Destination(transition.m_DestinationState, machine, machineIndex);
    }

    bool Node(const BlendTreeNodeConstant& node, uint32_t nodeCount)
    {
        if (!Plain(node.m_ChildIndices, node.m_ChildCount, "a blend node's children"))
            return false;
        // Children are positions in the node array of the same tree, hence the comparison with
        // that tree's node count.
        for (uint32_t k = 0; k < node.m_ChildCount; ++k)
            if (node.m_ChildIndices.Get()[k] >= nodeCount)
                return Fail("blend tree: child index %u is past its %u nodes", node.m_ChildIndices.Get()[k],
                            nodeCount);
        // Only the data of the node's own blend type is read, and only for its children.
        const uint32_t children = node.m_ChildCount;
        // The clip is checked only on a node without children, and 0xFFFFFFFF stands for no clip.
        // With 4 clips, index 3 passes and 4 fails.
        if (node.m_ChildCount == 0 && node.m_ClipID != 0xFFFFFFFFu && node.m_ClipID >= m_ClipCount)
            return Fail("blend tree: clip %u is past the controller's %u clips", node.m_ClipID, m_ClipCount);
        // Thresholds pair with children one to one. Simple1D is also the default blend type, so
        // nodes without children often have it too; the test for children leaves them out.
        if (const Blend1dDataConstant* data = node.m_Blend1dData.Get();
            data != nullptr && node.m_BlendType == kBlendTreeSimple1D && children != 0)
            if (data->m_ChildThresholdCount != children ||
                !Plain(data->m_ChildThresholdArray, data->m_ChildThresholdCount, "thresholds"))
                return Fail("blend tree: %u thresholds for %u children", data->m_ChildThresholdCount,
                            children);
        // The range test relies on the three 2D types having consecutive values, 1 to 3. A new 2D
        // type numbered outside that range would go unchecked.
        if (const Blend2dDataConstant* data = node.m_Blend2dData.Get();
            data != nullptr && node.m_BlendType >= kBlendTreeSimpleDirectional2D &&
            node.m_BlendType <= kBlendTreeFreeformCartesian2D && children != 0)
        {
            // Each of these arrays is either empty or has one entry per child. With 4 children,
            // counts of 4, 0, 4 pass and 4, 3, 0 fail here.
            const uint32_t counts[] = {data->m_ChildPositionCount, data->m_ChildMagnitudeCount,
                                       data->m_ChildNeighborListCount};
            for (uint32_t count : counts)
                if (count != 0 && count != children)
                    return Fail("blend tree: a 2D array of %u entries for %u children", count, children);
            // Positions may not be empty, unlike the other two: counts of 0, 4, 4 get through the
            // loop and are refused here.
            if (data->m_ChildPositionCount != children)
                return Fail("blend tree: %u positions for %u children", data->m_ChildPositionCount, children);
            if (!Plain(data->m_ChildPositionArray, data->m_ChildPositionCount, "positions") ||
                !Plain(data->m_ChildMagnitudeArray, data->m_ChildMagnitudeCount, "magnitudes") ||
                !Plain(data->m_ChildNeighborListArray, data->m_ChildNeighborListCount, "neighbour lists"))
                return false;
        }
        if (const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
            data != nullptr && node.m_BlendType == kBlendTreeDirect && children != 0)
            if (data->m_ChildBlendEventIDCount != children ||
                !Plain(data->m_ChildBlendEventIDArray, data->m_ChildBlendEventIDCount, "direct parameters"))
                return Fail("blend tree: %u direct parameters for %u children",
                            data->m_ChildBlendEventIDCount, children);
        return true;
    }

    bool State(const StateConstant& state, const StateMachineConstant& machine, uint32_t machineIndex)
    {
        if (!Records(state.m_TransitionConstantArray, state.m_TransitionConstantCount,
                     "a state's transitions") ||
            !Records(state.m_BlendTreeConstantArray, state.m_BlendTreeConstantCount,
                     "a state's blend trees") ||
            !Plain(state.m_BlendTreeConstantIndexArray, state.m_BlendTreeConstantIndexCount,
                   "a state's motion sets"))
            return false;
        // Layers are checked against the same m_MotionSetCount, so a layer's motion set index is
        // in range for the array of every state in its machine.
        if (state.m_BlendTreeConstantIndexCount != machine.m_MotionSetCount)
            return Fail("state machine %u: a state has %u motion set entries for %u motion sets",
                        machineIndex, state.m_BlendTreeConstantIndexCount, machine.m_MotionSetCount);
        for (uint32_t m = 0; m < state.m_BlendTreeConstantIndexCount; ++m)
        {
            const int32_t tree = state.m_BlendTreeConstantIndexArray.Get()[m];
            // -1 means no tree for this motion set. The sign is tested before the cast: with 2
            // trees, 1 passes while 2 and -2 fail, and -2 is reported as 4294967294.
            if (tree != -1 && (tree < 0 || static_cast<uint32_t>(tree) >= state.m_BlendTreeConstantCount))
                return Fail("state machine %u: blend tree index %u is past the state's %u trees",
                            machineIndex, static_cast<uint32_t>(tree), state.m_BlendTreeConstantCount);
        }
        for (uint32_t t = 0; t < state.m_TransitionConstantCount; ++t)
            if (!Transition(BlobRecordAt(state.m_TransitionConstantArray, t), machine, machineIndex))
                return false;
        for (uint32_t b = 0; b < state.m_BlendTreeConstantCount; ++b)
        {
            const BlendTreeConstant& tree = BlobRecordAt(state.m_BlendTreeConstantArray, b);
            // The nodes must be known to exist before the loop below resolves them.
            if (!Records(tree.m_NodeArray, tree.m_NodeCount, "a blend tree's nodes"))
                return false;
            for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
                if (!Node(BlobRecordAt(tree.m_NodeArray, n), tree.m_NodeCount))
                    return false;
        }
        return true;
    }

    bool Machine(const StateMachineConstant& machine, uint32_t index)
    {
        if (!Records(machine.m_StateConstantArray, machine.m_StateConstantCount,
                     "a state machine's states") ||
            !Records(machine.m_AnyStateTransitionConstantArray, machine.m_AnyStateTransitionConstantCount,
                     "a state machine's any-state transitions") ||
            !Records(machine.m_SelectorStateConstantArray, machine.m_SelectorStateConstantCount,
                     "a state machine's selector nodes"))
            return false;
        // A machine without states has no valid default, so its m_DefaultState is not looked at.
        if (machine.m_StateConstantCount != 0 && machine.m_DefaultState >= machine.m_StateConstantCount)
            return Fail("state machine %u: default state %u is not one of its %u states", index,
                        machine.m_DefaultState, machine.m_StateConstantCount);
        for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
            if (!State(BlobRecordAt(machine.m_StateConstantArray, s), machine, index))
                return false;
        for (uint32_t t = 0; t < machine.m_AnyStateTransitionConstantCount; ++t)
            if (!Transition(BlobRecordAt(machine.m_AnyStateTransitionConstantArray, t), machine, index))
                return false;
        for (uint32_t n = 0; n < machine.m_SelectorStateConstantCount; ++n)
        {
            // Selector transitions are a record type of their own, so Transition can't take them,
            // but their destinations follow the same rule and may name another selector node.
            const SelectorStateConstant& selector = BlobRecordAt(machine.m_SelectorStateConstantArray, n);
            if (!Records(selector.m_TransitionConstantArray, selector.m_TransitionConstantCount,
                         "a selector node's transitions"))
                return false;
            for (uint32_t t = 0; t < selector.m_TransitionConstantCount; ++t)
            {
                const SelectorTransitionConstant& transition =
                    BlobRecordAt(selector.m_TransitionConstantArray, t);
                if (!Records(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount,
                             "a selector transition's conditions") ||
                    !Destination(transition.m_Destination, machine, index))
                    return false;
            }
        }
        return true;
    }

    bool DefaultValues(const ValueArrayConstant* values, const ValueArray* defaults)
    {
        // Per parameter kind, the highest index the table uses plus one.
        uint32_t bools = 0, ints = 0, floats = 0;
        if (values != nullptr && !values->m_ValueArray.IsNull())
            for (uint32_t i = 0; i < values->m_ValueArraySize; ++i)
            {
                const ValueConstant& value = values->m_ValueArray.Get()[i];
                // Bools and triggers share the bool array. Types other than these four need no
                // default here.
                uint32_t* slot = value.m_Type == kParameterFloat ? &floats
                                 : value.m_Type == kParameterInt ? &ints
                                 : value.m_Type == kParameterBool || value.m_Type == kParameterTrigger
                                     ? &bools
                                     : nullptr;
                // The highest index decides, not the number of parameters: floats at indices 0 and
                // 3 need 4 values.
                if (slot != nullptr && value.m_Index + 1 > *slot)
                    *slot = value.m_Index + 1;
            }
        // Missing defaults count as zero values of each kind, which is enough only when the table
        // needs none.
        const uint32_t haveBools = defaults != nullptr ? defaults->m_BoolCount : 0;
        const uint32_t haveInts = defaults != nullptr ? defaults->m_IntCount : 0;
        const uint32_t haveFloats = defaults != nullptr ? defaults->m_FloatCount : 0;
        // The subtraction can't wrap: a need greater than the count held is at least 1. More
        // values than needed are accepted.
        if (haveBools < bools)
            return Fail("default values: %u bools for parameters up to index %u", haveBools, bools - 1);
        if (haveInts < ints)
            return Fail("default values: %u ints for parameters up to index %u", haveInts, ints - 1);
        if (haveFloats < floats)
            return Fail("default values: %u floats for parameters up to index %u", haveFloats, floats - 1);
        if (defaults != nullptr &&
            (!Plain(defaults->m_BoolValues, defaults->m_BoolCount, "default bools") ||
             !Plain(defaults->m_IntValues, defaults->m_IntCount, "default ints") ||
             !Plain(defaults->m_FloatValues, defaults->m_FloatCount, "default floats")))
            return false;
        return true;
    }

private:
    // Exclusive upper bound for the clip index of a node without children.
    uint32_t m_ClipCount;
    // Owned by the caller and may be null, in which case only the result tells of the breach. It
    // is left untouched when everything passes.
    std::string* m_Problem;
};
} // namespace

bool CheckControllerConstant(const ControllerConstant& constant, uint32_t clipCount, std::string* problem)
{
    TreeCheck check(clipCount, problem);
    // Both arrays are tested before the first layer, because the loop below resolves a state
    // machine for each layer.
    if (!check.Records(constant.m_LayerArray, constant.m_LayerCount, "the layers") ||
        !check.Records(constant.m_StateMachineArray, constant.m_StateMachineCount, "the state machines"))
        return false;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = BlobRecordAt(constant.m_LayerArray, i);
        // Must come before the machine is resolved, as BlobRecordAt does no bounds check.
        if (layer.m_StateMachineIndex >= constant.m_StateMachineCount)
            return check.Fail("layer %u: state machine %u is past the %u state machines", i,
                              layer.m_StateMachineIndex, constant.m_StateMachineCount);
        const StateMachineConstant& machine =
            BlobRecordAt(constant.m_StateMachineArray, layer.m_StateMachineIndex);
        // A machine with no motion sets therefore fails for any layer that uses it.
        if (layer.m_StateMachineMotionSetIndex >= machine.m_MotionSetCount)
            return check.Fail("layer %u: motion set %u is past its state machine's %u", i,
                              layer.m_StateMachineMotionSetIndex, machine.m_MotionSetCount);
        // The mask is optional; a layer without one passes.
        if (const SkeletonMask* mask = layer.m_SkeletonMask.Get())
            if (!check.Plain(mask->m_Data, mask->m_DataCount, "a skeleton mask"))
                return false;
    }
    // Machines are walked by their own index rather than through the layers, so one shared by
    // several layers is checked once, and one that no layer uses is checked too.
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
        if (!check.Machine(BlobRecordAt(constant.m_StateMachineArray, i), i))
            return false;
    return check.DefaultValues(constant.m_Values.Get(), constant.m_DefaultValues.Get());
}
